// Shared helpers of the engine tests: a report built in code over small
// data sources fed from vectors, and the prepared pages read back as
// "Band@Top:text|text" lines.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "platform/strings.h"
#include "report/engine/frx_dataset.h"
#include "report/engine/frx_engine.h"
#include "report/engine/frx_preview_pages.h"
#include "report/model/frx_band.h"
#include "report/model/frx_classes.h"
#include "report/model/frx_evaluator.h"
#include "report/model/frx_page.h"
#include "report/model/frx_report.h"
#include "report/model/frx_view.h"
#include "tests/support/locale_guard.h"

// A data source over rows of values, one column per field.
class TTestData {
public:
    TTestData(const AnsiString& Name, std::vector<AnsiString> Fields, std::vector<std::vector<Variant>> Rows)
        : FFields(std::move(Fields)), FRows(std::move(Rows)) {
        DS = std::make_unique<TfrxUserDataSet>();
        DS->SetUserName(Name);
        for (const AnsiString& f : FFields) DS->Fields.Add(f);
        DS->OnCheckEOF = [this](TObject*, bool& Eof) { Eof = DS->RecNo() >= static_cast<int>(FRows.size()); };
        DS->OnGetValue = [this](const AnsiString& Field, Variant& Value) {
            // Past the end a table stays on its last record.
            const int r = std::min(DS->RecNo(), static_cast<int>(FRows.size()) - 1);
            if (r < 0) return;
            for (size_t i = 0; i < FFields.size(); ++i)
                if (SameText(FFields[i], Field)) Value = FRows[static_cast<size_t>(r)][i];
        };
        DS->OnFirst = [this](TObject*) { ++Firsts; };
    }
    std::unique_ptr<TfrxUserDataSet> DS;
    int Firsts = 0;

private:
    std::vector<AnsiString> FFields;
    std::vector<std::vector<Variant>> FRows;
};

class EngineTest : public ::testing::Test {
public:
    TLocaleGuard FLocale;
    std::unique_ptr<TfrxReport> R;
    TfrxReportPage* Page = nullptr;
    std::vector<std::unique_ptr<TTestData>> Data;

    void SetUp() override {
        frxRegisterClasses();
        R = std::make_unique<TfrxReport>();
        R->EngineOptions()->NewSilentMode = simSilent;
        Page = AddPage("Page1");
    }
    void TearDown() override { R.reset(); }

    // A page 100 mm high and 100 mm wide without margins: 377.95 units.
    TfrxReportPage* AddPage(const char* Name) {
        auto* p = TfrxComponent::Create<TfrxReportPage>(R.get());
        p->SetName(Name);
        p->SetDefaults();
        p->SetPaperWidth(100);
        p->SetPaperHeight(100);
        p->LeftMargin = p->RightMargin = p->TopMargin = p->BottomMargin = 0;
        return p;
    }
    template <class T>
    T* Band(const char* Name, Extended Top, Extended Height, TfrxReportPage* On = nullptr) {
        auto* b = TfrxComponent::Create<T>(On ? On : Page);
        b->SetName(Name);
        b->SetBounds(0, Top, 377, Height);
        return b;
    }
    TfrxMemoView* Memo(TfrxComponent* Parent, const char* Name, const std::string& Text, Extended Top = 0,
                       Extended Height = 10, Extended Left = 0, Extended Width = 100) {
        auto* m = TfrxComponent::Create<TfrxMemoView>(Parent);
        m->SetName(Name);
        m->SetBounds(Left, Top, Width, Height);
        m->SetText(Utf8ToWide(Text));
        return m;
    }
    // A data source the report lists; rows hold one value per field.
    TfrxDataSet* Source(const AnsiString& Name, std::vector<AnsiString> Fields, std::vector<std::vector<Variant>> Rows) {
        Data.push_back(std::make_unique<TTestData>(Name, std::move(Fields), std::move(Rows)));
        R->AddDataset(Data.back()->DS.get());
        return Data.back()->DS.get();
    }
    // Rows of one field "n" with the values 1..Count.
    TfrxDataSet* Numbers(const AnsiString& Name, int Count) {
        std::vector<std::vector<Variant>> rows;
        for (int i = 1; i <= Count; ++i) rows.push_back({Variant(i)});
        return Source(Name, {"n"}, rows);
    }
    void Script(const std::vector<std::string>& Lines) {
        R->ScriptText()->Clear();
        for (const std::string& l : Lines) R->ScriptText()->Add(l);
    }
    bool Build() { return R->BuildReport(); }

    int Pages() { return R->PreviewPages()->Count(); }
    // The bands of prepared page I: "Name@Top:text|text" (Top rounded).
    std::vector<std::string> Dump(int I) {
        std::vector<std::string> out;
        TfrxPreviewPages* pp = R->PreviewPages();
        TfrxReportPage* p = pp->PageAt(I);
        if (!p) return out;
        // Copies of one band share a name, which the rebuilt page gives only
        // to the first: the names come from the page's own elements.
        TfrxXMLItem* item = pp->Document()->Root()->FindItem("previewpages")->Items(I);
        for (size_t k = 0; k < p->Children().size(); ++k) {
            auto* b = dynamic_cast<TfrxBand*>(p->Children()[k]);
            if (!b) continue;
            AnsiString name = k < static_cast<size_t>(item->Count())
                                  ? pp->Dictionary()->GetSourceName(item->Items(static_cast<int>(k))->NameView())
                                  : AnsiString();
            name = name.substr(name.find('.') == AnsiString::npos ? name.size() : name.find('.') + 1);
            std::string line = name + "@" + std::to_string(std::lround(static_cast<double>(b->Top())));
            char sep = ':';
            for (TfrxComponent* o : b->Children())
                if (auto* m = dynamic_cast<TfrxCustomMemoView*>(o)) {
                    std::string t = WideToUtf8(m->Text());
                    while (!t.empty() && (t.back() == '\n' || t.back() == '\r')) t.pop_back();
                    line += sep + t;
                    sep = '|';
                }
            out.push_back(line);
        }
        return out;
    }
    // Every page's dump, pages separated by "--".
    std::vector<std::string> DumpAll() {
        std::vector<std::string> out;
        for (int i = 0; i < Pages(); ++i) {
            if (i) out.push_back("--");
            for (auto& l : Dump(i)) out.push_back(l);
        }
        return out;
    }
    // Only the memo texts of all pages, in order.
    std::vector<std::string> Texts() {
        std::vector<std::string> out;
        for (const std::string& l : DumpAll()) {
            const size_t c = l.find(':');
            if (c != std::string::npos) out.push_back(l.substr(c + 1));
        }
        return out;
    }
    bool HasError(const std::string& Text) {
        for (const AnsiString& e : R->Errors())
            if (e.find(Text) != AnsiString::npos) return true;
        return false;
    }
    std::string Errors() {
        std::string s;
        for (const AnsiString& e : R->Errors()) s += e + "\n";
        return s;
    }
};
