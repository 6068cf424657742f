// Printing prepared pages from the window program: Qt's print dialog (CUPS
// printers), then each chosen page drawn and sent on its own paper size.
#pragma once

class QPrinter;
class QWidget;
class TfrxPreviewPages;
class TfrxReport;

// False when the user cancelled the dialog or the run; raises when there
// is no printer or the printer fails.
bool frxPrintWithDialog(QWidget* Parent, TfrxReport& Report, TfrxPreviewPages& Pages);
// The run itself on a set-up printer: pages From..To (1-based, 0 0: all).
bool frxPrintPages(QWidget* Parent, TfrxReport& Report, TfrxPreviewPages& Pages, QPrinter& Printer, int From,
                   int To);
