#include "report/engine/frx_engine.h"

#include "report/engine/frx_preview_pages.h"
#include "report/model/frx_report.h"

TfrxCustomEngine::TfrxCustomEngine(TfrxReport* Report, TfrxPreviewPages* PreviewPages)
    : FReport(Report), FPreviewPages(PreviewPages) {}
TfrxCustomEngine::~TfrxCustomEngine() = default;

bool TfrxCustomEngine::DoublePass() const { return FReport->EngineOptions()->DoublePass; }
void TfrxCustomEngine::StopReport() { FReport->Terminated = true; }
void TfrxCustomEngine::AddAnchor(const AnsiString& Text) { FPreviewPages->AddAnchor(Text); }
int TfrxCustomEngine::GetAnchorPage(const AnsiString& Text) { return FPreviewPages->GetAnchorPage(Text); }

namespace {
// Stands in until the engine is built: prepares nothing.
class TfrxNoEngine : public TfrxCustomEngine {
public:
    using TfrxCustomEngine::TfrxCustomEngine;
    void FinishPage() override {}
    void CancelKeeping() override {}
    void NewColumn() override {}
    void NewPage() override {}
    void ShowBand(TfrxBand*) override {}
    void ShowBand(const AnsiString&) override {}
    Extended HeadersHeight() override { return 0; }
    Extended FootersHeight() override { return 0; }
    Extended FreeSpace() override { return 0; }
    Variant AggregateValue(const AnsiString&, const AnsiString&, TfrxBand*, int) override { return Variant::Null(); }
    bool RunReport() override { return false; }
};
}  // namespace

std::unique_ptr<TfrxCustomEngine> frxCreateEngine(TfrxReport* Report, TfrxPreviewPages* PreviewPages) {
    return std::make_unique<TfrxNoEngine>(Report, PreviewPages);
}
