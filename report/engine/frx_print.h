// Printing the prepared pages: which pages go out, in which order and how
// often (selection, odd/even, reverse, copies and collation), where each
// lands on the sheet (one page a sheet, a large page split over sheets,
// several pages joined on one sheet, a page scaled to the sheet), the
// paper, paper source and duplex settings sent to the printer, and the
// host's and script's print events.
//
// The window's print command and `qrep-cli print` both call
// frxPrintPreparedPages with the report's prepared pages and a printer
// (TQtPrinter for the system's printers).
#pragma once

#include <functional>

#include "platform/strings.h"
#include "report/model/frx_page.h"

class TPrinter;
class TfrxPreviewPages;
class TfrxPrintOptions;

struct TfrxPrintHooks {
    // The print dialog: true when closed with OK. It may change the print
    // options; the duplex mode it chooses is kept in them.
    std::function<bool(TfrxPrintOptions& Options, TfrxDuplexMode& Duplex)> ShowDialog;
    std::function<void()> OnPrintReport, OnAfterPrintReport;
    std::function<void(TfrxReportPage* Page, int CopyNo)> OnPrintPage;
    // Between pages: the window processes its pending messages (the cancel
    // button sets the report's Terminated).
    std::function<void()> ProcessMessages;
    // The script routine called with the report before printing (when the
    // report is not restored after preparation).
    AnsiString OnReportPrint;
    // Given to the printer as its output file.
    std::string OutputFileName;
};

// Prints as the report's print options say. False, with the message shown
// as the report's NewSilentMode says, when there is no printer, the
// selected one is not valid or it failed during the run (the document is
// then aborted); false without a message when the dialog was cancelled.
// The print options are the same afterwards as before.
bool frxPrintPreparedPages(TfrxPreviewPages& Pages, TPrinter& Printer, const TfrxPrintHooks& Hooks = {});

// How many pieces of length S cover the length P (millimetres): up to 11 mm
// left over cost no further piece.
int frxPieceCount(Extended P, Extended S);

// The page index that position Position of a run selects (-1: none), for a
// selection list of 1-based numbers (empty: every page) and Count pages.
int frxSelectedPage(const std::vector<int>& List, int Position, int Count);
