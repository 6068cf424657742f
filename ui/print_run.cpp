#include "ui/print_run.h"

#include <QPageSize>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>

#include <algorithm>
#include <cmath>

#include "platform/exception.h"
#include "platform/graphics/qt_image.h"
#include "report/engine/frx_preview_pages.h"
#include "report/model/frx_report.h"
#include "ui/progress_window.h"

namespace {
// Pages are drawn as pictures at no more than this, which keeps a page's
// memory small and the text sharp on paper.
constexpr int kMaxPrintDpi = 300;

void SetPaper(QPrinter& Printer, TfrxPreviewPages& Pages, int Index) {
    Extended w = 0, h = 0;
    if (!Pages.PaperSizeMM(Index, w, h) || w <= 0 || h <= 0) return;
    const bool landscape = w > h;
    QPageSize size(QSizeF(static_cast<double>(std::min(w, h)), static_cast<double>(std::max(w, h))),
                   QPageSize::Millimeter);
    Printer.setPageSize(size);
    Printer.setPageOrientation(landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
}
}  // namespace

bool frxPrintPages(QWidget* Parent, TfrxReport& Report, TfrxPreviewPages& Pages, QPrinter& Printer, int From,
                   int To) {
    const int count = Pages.Count();
    if (count == 0) return false;
    From = From <= 0 ? 1 : std::min(From, count);
    To = To <= 0 ? count : std::min(To, count);
    if (From > To) std::swap(From, To);
    Printer.setFullPage(true);
    SetPaper(Printer, Pages, From - 1);
    TfrxProgressWindow progress(Report, QStringLiteral("Печать"), Parent);
    Report.Terminated = false;
    progress.show();
    QPainter painter;
    if (!painter.begin(&Printer)) throw Exception("Printer selected is not valid");
    const int dpi = std::min(Printer.resolution(), kMaxPrintDpi);
    for (int i = From - 1; i < To; ++i) {
        progress.Step(QStringLiteral("Printing page %1").arg(i + 1), i - From + 1, To - From + 1);
        if (Report.Terminated) {
            Printer.abort();
            return false;
        }
        if (i > From - 1) {
            SetPaper(Printer, Pages, i);
            if (!Printer.newPage()) throw Exception("Printer selected is not valid");
        }
        const auto [w, h] = Pages.PageSize(i);
        const double scale = dpi / 96.0;
        TBitmap bitmap(std::max(1, static_cast<int>(std::lround(w * scale))),
                       std::max(1, static_cast<int>(std::lround(h * scale))));
        Pages.DrawPageTo(i, bitmap.Canvas(), scale, scale, 0, 0, true);
        const QImage image = bitmap.Data().Image;
        const double device = Printer.resolution() / 96.0;
        painter.drawImage(QRectF(0, 0, w * device, h * device), image);
    }
    painter.end();
    return true;
}

bool frxPrintWithDialog(QWidget* Parent, TfrxReport& Report, TfrxPreviewPages& Pages) {
    if (QPrinterInfo::availablePrinterNames().isEmpty()) throw Exception("No printers installed on your system");
    QPrinter printer(QPrinter::HighResolution);
    const TfrxPrintOptions& o = *Report.PrintOptions();
    if (!o.Printer.empty()) printer.setPrinterName(QString::fromStdString(AnsiToUtf8(o.Printer)));
    printer.setCopyCount(std::max(1, o.Copies));
    printer.setCollateCopies(o.Collate);
    printer.setDocName(QString::fromStdString(AnsiToUtf8(Report.ReportOptions()->Name)));
    QPrintDialog dialog(&printer, Parent);
    dialog.setMinMax(1, Pages.Count());
    if (dialog.exec() != QDialog::Accepted) return false;
    int from = 0, to = 0;
    if (printer.printRange() == QPrinter::PageRange) {
        from = printer.fromPage();
        to = printer.toPage();
    }
    if (!printer.isValid()) throw Exception("Printer selected is not valid");
    return frxPrintPages(Parent, Report, Pages, printer, from, to);
}
