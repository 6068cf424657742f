// Aggregate calls found in memo texts of a template's footers (the texts,
// delimiters and report variables come from templates): scanning never
// crashes or hangs, every call found starts with its function's name and
// ends at its closing parenthesis, and reading it before any row gives 0.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/exception.h"
#include "platform/strings.h"
#include "report/engine/frx_aggregate.h"
#include "report/model/frx_band.h"
#include "report/model/frx_page.h"
#include "report/model/frx_report.h"
#include "report/model/frx_variables.h"
#include "report/model/frx_view.h"

namespace {
struct TFixture {
    TfrxReport Report;
    TfrxReportPage* Page;
    TfrxMasterData* Master;
    TfrxFooter* Footer;
    TfrxCustomMemoView* Memo;
    TFixture() {
        Page = TfrxComponent::Create<TfrxReportPage>(&Report);
        Page->SetName("Page1");
        Master = TfrxComponent::Create<TfrxMasterData>(Page);
        Master->SetName("MasterData1");
        Footer = TfrxComponent::Create<TfrxFooter>(Page);
        Footer->SetName("Footer1");
        Memo = TfrxComponent::Create<TfrxMemoView>(Footer);
        Memo->SetName("Memo1");
        Page->SubBands = {Master};
        Master->EditState().Footer = Footer;
        TfrxVariables vars(&Report.Variables());
        vars.Set("V", Variant(AnsiString("SUM(1) + V")));
        vars.Set("W", Variant(AnsiString("V")));
    }
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) return 0;
    static TFixture f;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    // First line: the delimiters; the rest: the memo text.
    const size_t eol = input.find('\n');
    f.Memo->SetExpressionDelimiters(AnsiString(eol == std::string_view::npos ? "[,]" : input.substr(0, eol)));
    f.Memo->SetText(Utf8ToWide(eol == std::string_view::npos ? input : input.substr(eol + 1)));
    TfrxAggregateList list(&f.Report);
    try {
        list.CollectPage(f.Page);
    } catch (const EConvertError&) {
        return 0;  // a Flags text that is not an integer
    }
    for (int i = 0; i < list.Count(); ++i) {
        TfrxAggregateItem& item = list.Items(i);
        const AnsiString& call = item.CallText;
        const AnsiString name = AnsiUpperCase(call.substr(0, call.find('(')));
        if (call.empty() || call.back() != ')' ||
            (name != "SUM" && name != "AVG" && name != "MIN" && name != "MAX" && name != "COUNT"))
            std::abort();
        const int flags = (item.CountInvisibleBands ? 1 : 0) | (item.IsRunningTotal ? 2 : 0);
        const Variant v = list.FindValue(item.ParentBand, 0, name, item.Expression, item.DataBand, flags);
        if (v.IsNull() || v.AsDouble() != 0) std::abort();
    }
    return 0;
}
