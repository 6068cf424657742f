// A prepared report file for the command tests.
#pragma once

#include <string>

#include "platform/strings.h"
#include "report/engine/frx_preview_pages.h"
#include "report/model/frx_band.h"
#include "report/model/frx_page.h"
#include "report/model/frx_report.h"
#include "report/model/frx_view.h"

// Count A4 pages (three by default), each with a memo "Page N", and an
// outline item on each.
inline std::string MakeFp3(const std::string& name, int count = 3) {
    TfrxReport report;
    auto* page = TfrxComponent::Create<TfrxReportPage>(&report);
    page->SetName("Page1");
    page->SetDefaults();
    auto* band = TfrxComponent::Create<TfrxMasterData>(page);
    band->SetName("MasterData1");
    band->SetBounds(0, 0, 700, 20);
    auto* memo = TfrxComponent::Create<TfrxMemoView>(band);
    memo->SetName("Memo1");
    memo->SetBounds(0, 0, 200, 20);
    TfrxPreviewPages pages(&report);
    pages.StartPreparation();
    pages.RegisterSourcePage(page);
    pages.StartPass();
    for (int i = 1; i <= count; ++i) {
        pages.NewPreparedPage(page);
        memo->SetText(u"Page " + Utf8ToWide(std::to_string(i)));
        pages.AddBand(band);
        pages.Outline()->LevelRoot();
        pages.Outline()->AddItem("Part " + std::to_string(i), 0);
    }
    pages.EndPreparation();
    pages.WriteToFile(name);
    return name;
}
