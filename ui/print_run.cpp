/*
 * Prints a report's prepared pages after a print dialog, with an optional progress window. The
 * dialog step, the caller's own or Qt's, goes to the engine's print run as a hook and fills in the
 * options and duplex mode. The progress window exists only once the dialog is accepted, and is fed
 * through the report's OnProgress, which is borrowed for the run. A cancel comes back through the
 * report's Terminated flag.
 */
#include "ui/print_run.h"

#include <QPrintDialog>
#include <QPrinter>

#include <algorithm>
#include <memory>

#include "app/ansi_qstring.h"
#include "platform/graphics/printer.h"
#include "report/engine/frx_preview_pages.h"
#include "report/engine/frx_print.h"
#include "report/model/frx_report.h"
#include "ui/progress_window.h"

// Options and Duplex set the dialog's starting state and are written back only after it is
// accepted, so a cancel leaves both as they were.
bool frxQtPrintDialog(QWidget* Parent, TfrxPrintOptions& Options, TfrxDuplexMode& Duplex, int PageCount) {
    QPrinter printer;
    if (!Options.Printer.empty()) printer.setPrinterName(AnsiToQString(Options.Printer));
    printer.setCopyCount(std::max(1, Options.Copies));
    printer.setCollateCopies(Options.Collate);
    printer.setDuplex(Duplex == dmVertical     ? QPrinter::DuplexLongSide
                      : Duplex == dmHorizontal ? QPrinter::DuplexShortSide
                                               : QPrinter::DuplexNone);
    QPrintDialog dialog(&printer, Parent);
    // With no pages the upper limit would be 0, below the lower one; it is raised to give 1 to 1.
    dialog.setMinMax(1, std::max(1, PageCount));
    dialog.setOption(QAbstractPrintDialog::PrintCurrentPage, false);
    if (dialog.exec() != QDialog::Accepted) return false;
    Options.Printer = Utf8ToAnsi(printer.printerName().toStdString());
    Options.Copies = std::max(1, printer.copyCount());
    Options.Collate = printer.collateCopies();
    // Pages 2 to 5 become "2-5"; without a chosen range PageNumbers keeps the text it came in
    // with.
    if (printer.printRange() == QPrinter::PageRange)
        Options.PageNumbers = std::to_string(printer.fromPage()) + "-" + std::to_string(printer.toPage());
    switch (printer.duplex()) {
    case QPrinter::DuplexLongSide: Duplex = dmVertical; break;
    case QPrinter::DuplexShortSide: Duplex = dmHorizontal; break;
    case QPrinter::DuplexNone: Duplex = dmSimplex; break;
    // Another mode, such as DuplexAuto, keeps the incoming Duplex.
    default: break;
    }
    return true;
}

bool frxPrintWithDialog(QWidget* Parent, TfrxPreviewPages& Pages, TPrinter* Printer,
                        std::function<bool(TfrxPrintOptions&, TfrxDuplexMode&)> Dialog) {
    TfrxReport& report = *Pages.Report();
    // Owns the fallback printer until the function returns; a printer passed in stays the
    // caller's.
    std::unique_ptr<TQtPrinter> system;
    if (!Printer) {
        system = std::make_unique<TQtPrinter>();
        Printer = system.get();
    }
    Printer->Title = AnsiToUtf8(report.ReportOptions()->Name);
    std::unique_ptr<TfrxProgressWindow> progress;
    TfrxPrintHooks hooks;
    hooks.ShowDialog = [&](TfrxPrintOptions& options, TfrxDuplexMode& duplex) {
        const bool ok = Dialog ? Dialog(options, duplex) : frxQtPrintDialog(Parent, options, duplex, Pages.Count());
        if (ok && report.ShowProgress) {
            progress = std::make_unique<TfrxProgressWindow>(report, QStringLiteral("Печать"), Parent);
            progress->show();
        }
        return ok;
    };
    // The run names each page by its own number ("Printing page 5").
    auto oldProgress = report.OnProgress;
    // This handler refers to locals of this function, so the old one must be put back on both ways
    // out, the exception included.
    report.OnProgress = [&](const AnsiString& text) {
        if (progress) progress->Step(AnsiToQString(text));
    };
    hooks.ProcessMessages = [&] {
        if (progress) progress->ProcessEvents();
    };
    report.Terminated = false;
    bool ok = false;
    try {
        ok = frxPrintPreparedPages(Pages, *Printer, hooks);
    } catch (...) {
        report.OnProgress = oldProgress;
        throw;
    }
    report.OnProgress = oldProgress;
    // Read before the flag is cleared, because a cancelled run must return false even when ok is
    // true.
    const bool stopped = report.Terminated;
    report.Terminated = false;
    return ok && !stopped;
}
