// Any bytes pasted into a report as a clipboard fragment either add objects
// or nothing; never a crash or a sanitizer report. What was added has names
// unique in the report, and is written out as a fragment again.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <unordered_set>

#include "platform/rtti.h"
#include "platform/strings.h"
#include "report/model/frx_band.h"
#include "report/model/frx_page.h"
#include "report/model/frx_report.h"
#include "report/model/frx_view.h"
#include "ui/designer/designer_clipboard.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    TfrxReport report;
    auto* page = TfrxComponent::Create<TfrxReportPage>(&report);
    page->SetName("Page1");
    auto* band = TfrxComponent::Create<TfrxMasterData>(page);
    band->SetName("MasterData1");
    auto* memo = TfrxComponent::Create<TfrxMemoView>(band);
    memo->SetName("Memo1");
    const std::vector<TfrxComponent*> pasted =
        frxReadObjects(report, input, [&](const TClassInfo& Class) -> TfrxComponent* {
            return Class.InheritsFrom(&ClassInfoFor<TfrxBand>()) ? static_cast<TfrxComponent*>(page) : band;
        });
    std::unordered_set<std::string> names;
    for (TfrxComponent* c : report.AllObjects())
        if (!c->Name().empty() && !names.insert(AnsiUpperCase(c->Name())).second) std::abort();
    if (!pasted.empty()) {
        const std::string again = frxWriteObjects(pasted);
        if (again.find(frxFragmentRoot) == std::string::npos) std::abort();
    }
    return 0;
}
