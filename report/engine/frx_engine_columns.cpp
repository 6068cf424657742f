// Data bands in columns: rows of records side by side, a row that does not
// fit moving to the next column or page as a whole.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "report/engine/frx_aggregate.h"
#include "report/engine/frx_engine.h"
#include "report/engine/frx_preview_pages.h"
#include "report/model/frx_band.h"
#include "report/model/frx_page.h"
#include "report/model/frx_report.h"

namespace {
constexpr Extended kEps = 0.0001L;
}

Extended TfrxEngine::BandColumnWidth(TfrxDataBand* Band) const {
    if (Band->ColumnWidth > 0 && std::isfinite(static_cast<double>(Band->ColumnWidth))) return Band->ColumnWidth;
    // No width given: the band's width shared among its columns.
    const int n = std::max(Band->Columns, 1);
    const Extended gap = std::isfinite(static_cast<double>(Band->ColumnGap)) ? Band->ColumnGap : 0;
    const Extended w = (Band->Width() - (n - 1) * gap) / n;
    return w > 0 ? w : Band->Width() / n;
}

int TfrxEngine::BandColumns(TfrxDataBand* Band) const {
    if (Band->Columns <= 1) return 1;
    // Columns that would start beyond the page's right edge begin a new row.
    const Extended step = BandColumnWidth(Band) + std::max<Extended>(Band->ColumnGap, 0);
    if (!(step > 0) || !(PageWidth > 0)) return Band->Columns;
    const Extended fit = std::floor(static_cast<double>((PageWidth - BandColumnWidth(Band)) / step)) + 1;
    if (!(fit >= 1)) return 1;
    return fit >= Band->Columns ? Band->Columns : static_cast<int>(fit);
}

void TfrxEngine::SetBandColumn(TfrxDataBand* Band, int Column) {
    if (Column > BandColumns(Band) || Column < 1) Column = 1;
    Band->SetCurColumn(Column);
    if (Column == 1) Band->EditState().ColumnBottom = 0;
    Band->SetLeft((Column - 1) * (BandColumnWidth(Band) + std::max<Extended>(Band->ColumnGap, 0)));
}

void TfrxEngine::StartBandColumns(TfrxDataBand* Band) {
    FColumnRowDone.erase(Band);
    FColumnRowStart.erase(Band);
    SetBandColumn(Band, 1);
}

bool TfrxEngine::NextPageColumnOnPage() const {
    TStringList* pos = FPage->ColumnPositions();
    if (CurColumn < 0 || CurColumn >= pos->Count()) return true;
    const Extended x = ColumnX(CurColumn + 1);
    return !(x >= PageWidth - kEps) || !(PageWidth > 0);
}

void TfrxEngine::BandColumnStep(TfrxDataBand* Band, int FooterStartPosition, Extended RowStartY) {
    if (Band->Columns <= 1) return;
    TfrxPreviewPages* pp = FPreviewPages;
    if (FooterStartPosition < 0) {
        // Finishing a begun row that does not fit moves all of it, not nothing.
        auto begun = FColumnRowStart.find(Band);
        FooterStartPosition = begun != FColumnRowStart.end() ? begun->second.first : pp->CurrentPosition();
        if (begun != FColumnRowStart.end()) RowStartY = begun->second.second;
    } else if (Band->CurColumn() == 1) {
        FColumnRowStart[Band] = std::make_pair(FooterStartPosition, RowStartY);
    }
    if (CurY > Band->State().ColumnBottom) Band->EditState().ColumnBottom = CurY;
    const auto here = std::make_pair(pp->CurPage, pp->CurrentPosition());
    if (Band->CurColumn() < BandColumns(Band)) {
        CurY = RowStartY;
    } else {
        // Finishing a row that is complete already places nothing again.
        auto done = FColumnRowDone.find(Band);
        const bool again =
            done != FColumnRowDone.end() && done->second == here && Band->State().ColumnBottom <= CurY + kEps;
        if (!again) {
            // A row that starts at the top of its column would not fit the next
            // one either: moving it would only leave an empty page behind.
            if (PageHeight() - FootersHeight() - Band->State().ColumnBottom > -kEps || FPage->EndlessHeight ||
                RowStartY <= FFirstColumnY + kEps) {
                CurY = Band->State().ColumnBottom;
            } else if (FKeeping) {
                FCurBand = Band;
                NewColumn();
            } else {
                pp->CutFrom(FooterStartPosition);
                FCurBand = Band;
                NewColumn();
                pp->PasteAt(CurX, CurY);
                CurY += Band->State().ColumnBottom - RowStartY;
            }
        }
        FColumnRowDone[Band] = std::make_pair(pp->CurPage, pp->CurrentPosition());
        FColumnRowStart.erase(Band);
        if (FRowKeeping) {
            FRowKeeping = false;
            FAggregates->EndKeeping();
        }
    }
    if (Band->Visible()) SetBandColumn(Band, Band->CurColumn() >= BandColumns(Band) ? 1 : Band->CurColumn() + 1);
}
