// Templates prepared: whatever loads is prepared over a few small data
// sources, a few pages at most, without crashing or hanging.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/stream.h"
#include "report/engine/frx_dataset.h"
#include "report/engine/frx_preview_pages.h"
#include "report/model/frx_band.h"
#include "report/model/frx_evaluator.h"
#include "report/model/frx_report.h"

// fontconfig keeps its configuration for the life of the process.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace {

// Twenty records of any field a template asks for: numbers and texts.
std::unique_ptr<TfrxUserDataSet> MakeSource(const char* Name) {
    auto ds = std::make_unique<TfrxUserDataSet>();
    ds->SetUserName(Name);
    ds->RangeEnd = reCount;
    ds->RangeEndCount = 20;
    TfrxUserDataSet* raw = ds.get();
    ds->OnGetValue = [raw](const AnsiString& Field, Variant& Value) {
        const int r = raw->RecNo();
        if (Field.size() % 2) Value = Variant(r / 3);
        else Value = Variant(AnsiString("v") + IntToStr(r / 2));
    };
    return ds;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::unique_ptr<TfrxUserDataSet>> sources;
    for (const char* n : {"Dset_clients", "Dset_orders", "Dset_goods", "D"}) sources.push_back(MakeSource(n));
    TfrxReport report;
    report.EngineOptions()->NewSilentMode = simSilent;
    TMemoryStream in(std::string(reinterpret_cast<const char*>(data), size));
    report.LoadFromStream(in);
    for (auto& s : sources)
        if (!report.GetDataset(s->UserName())) report.AddDataset(s.get());
    // Bounded work: few rows, few pages, few bands, few script lines.
    for (TfrxComponent* c : report.AllObjects())
        if (auto* b = dynamic_cast<TfrxDataBand*>(c); b && b->RowCount() > 50) b->SetRowCount(50);
    report.OnProgress = [&report](const AnsiString&) {
        if (report.PreviewPages()->Count() > 6) report.Terminated = true;
    };
    int bands = 0;
    report.Evaluator()->OnBeforePrint = [&report, &bands](TObject*) {
        if (++bands > 5000) report.Terminated = true;
    };
    int64_t lines = 0;
    TfsScript* script = report.Evaluator()->Script();
    script->OnRunLine = [&lines, &report, script](TfsScript*, const AnsiString&, const AnsiString&) {
        if (++lines > 200000) {
            report.Terminated = true;
            script->Terminate();
        }
    };
    report.BuildReport();
    for (int i = 0; i < report.PreviewPages()->Count() && i < 3; ++i) report.PreviewPages()->PageAt(i);
    return 0;
}
