// Prepared pages of chosen paper sizes, each holding one data band with a
// memo "Page N", and a recording printer to print them on.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/graphics/printer.h"
#include "report/engine/frx_preview_pages.h"
#include "report/model/frx_band.h"
#include "report/model/frx_page.h"
#include "report/model/frx_report.h"
#include "report/model/frx_view.h"
#include "tests/report/model/model_fixture.h"

// MakePages fills Pages, a test prints them on Printer, and Placed tells from Printer.Sheets where
// the pages landed. Pages is built on Report and declared after it, so it is destroyed first.
class PrintTest : public ModelTest {
protected:
    TfrxReport Report;
    std::unique_ptr<TfrxPreviewPages> Pages;
    TRecordingPrinter Printer;
    std::vector<AnsiString> Messages;

    void SetUp() override {
        ModelTest::SetUp();
        Report.EngineOptions()->NewSilentMode = simMessageBoxes;
        Report.OnShowMessage = [this](const AnsiString& Text) { Messages.push_back(Text); };
        Report.PrintOptions()->ShowDialog = false;
    }

    // Count A4 portrait pages.
    void MakePages(int Count) { MakePages(std::vector<std::pair<double, double>>(Count, {210, 297})); }

    // One page for each paper size (millimetres, width by height).
    // Adjust sees each source page once its band and memo are made.
    void MakePages(const std::vector<std::pair<double, double>>& Sizes,
                   const std::function<void(TfrxReportPage*)>& Adjust = {}) {
        Pages = std::make_unique<TfrxPreviewPages>(&Report);
        TfrxPreviewPages& p = *Pages;
        // One entry for each distinct size, while "of" holds the source page of each prepared page
        // by index. Sizes A, B, A make two source pages, and "of" becomes Page1, Page2, Page1.
        std::vector<std::pair<std::pair<double, double>, TfrxReportPage*>> sources;
        std::vector<TfrxReportPage*> of;
        for (const auto& s : Sizes) {
            TfrxReportPage* page = nullptr;
            for (auto& [size, src] : sources)
                if (size == s) page = src;
            if (!page) {
                const std::string n = std::to_string(sources.size() + 1);
                page = TfrxComponent::Create<TfrxReportPage>(&Report);
                page->SetName(("Page" + n).c_str());
                page->SetDefaults();
                page->SetPaperSize(256);
                page->SetPaperWidth(s.first);
                page->SetPaperHeight(s.second);
                if (s.first > s.second) page->SetOrientation(poLandscape);
                // Written again after the orientation, so that the width and height of s are the
                // last values set.
                page->SetPaperWidth(s.first);
                page->SetPaperHeight(s.second);
                auto* band = TfrxComponent::Create<TfrxMasterData>(page);
                band->SetName(("MasterData" + n).c_str());
                band->SetBounds(0, 0, 300, 20);
                auto* memo = TfrxComponent::Create<TfrxMemoView>(band);
                memo->SetName(("Memo" + n).c_str());
                memo->SetBounds(0, 0, 200, 18);
                if (Adjust) Adjust(page);
                sources.push_back({s, page});
            }
            of.push_back(page);
        }
        // Source pages are registered before the pass starts, so NewPreparedPage below gets only
        // pages p already knows.
        p.StartPreparation();
        for (auto& [size, src] : sources) p.RegisterSourcePage(src);
        p.StartPass();
        for (size_t i = 0; i < of.size(); ++i) {
            p.NewPreparedPage(of[i]);
            // The casts rely on the band being the page's first child and the memo the band's
            // first, so Adjust must leave them there.
            auto* band = static_cast<TfrxBand*>(of[i]->Children()[0]);
            // Pages of one size share this memo, so its text is set just before AddBand: the third
            // page, i = 2, gets "Page 3".
            static_cast<TfrxMemoView*>(band->Children()[0])->SetText(u"Page " + Utf8ToWide(std::to_string(i + 1)));
            band->SetTop(0);
            p.AddBand(band);
        }
        p.EndPreparation();
    }

    // The 1-based page numbers placed, sheet by sheet ("1 2 | 3").
    std::string Placed() const {
        // Entries are written with a leading space, and the first one is dropped at the end.
        // Indexes 0 and 1 on one sheet and 2 on the next give "1 2 | 3"; a sheet without pages
        // shows "-".
        std::string s;
        for (const auto& sheet : Printer.Sheets) {
            if (!s.empty()) s += " |";
            if (sheet.Pages.empty()) s += " -";
            for (const auto& pl : sheet.Pages) s += " " + std::to_string(pl.PageIndex + 1);
        }
        return s.empty() ? s : s.substr(1);
    }
};
