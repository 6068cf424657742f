// Printing prepared pages from the window program: the shared print run
// (report/engine/frx_print.h) with Qt's print dialog over the system's
// printers and a progress window whose cancel stops the run.
#pragma once

#include <functional>

#include "report/model/frx_page.h"

class QWidget;
class TPrinter;
class TfrxPreviewPages;
class TfrxPrintOptions;

// Qt's print dialog on the options: printer, copies, collation, page range
// and duplex. False when cancelled.
bool frxQtPrintDialog(QWidget* Parent, TfrxPrintOptions& Options, TfrxDuplexMode& Duplex, int PageCount);

// Prints the pages on Printer (the system's printers when none). False when
// cancelled or failed; failures are told through the report's messages.
// Dialog replaces the print dialog (tests).
bool frxPrintWithDialog(QWidget* Parent, TfrxPreviewPages& Pages, TPrinter* Printer = nullptr,
                        std::function<bool(TfrxPrintOptions&, TfrxDuplexMode&)> Dialog = nullptr);
