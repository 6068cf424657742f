// The system printer class writing its document as a PDF file: paper sizes,
// orientation and margins as the print run sets them, checked with pdfinfo.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/graphics/canvas.h"
#include "platform/graphics/printer.h"

namespace {

// Returns what the command writes to standard output; error output is not captured. If the command
// can't be started the result is empty, and the searches in it then fail.
std::string Output(const std::string& command) {
    std::string out;
    FILE* p = ::popen(command.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    ::pclose(p);
    return out;
}

TEST(QtPrinter, WritesEachSheetOnItsPaper) {
    if (::access("/usr/bin/pdfinfo", X_OK) != 0) GTEST_SKIP() << "pdfinfo (poppler-utils) is not installed";
    // The process id keeps test runs going on at the same time from writing to one file.
    const std::string file =
        (std::filesystem::temp_directory_path() / ("qrep-qtprinter-" + std::to_string(::getpid()) + ".pdf")).string();
    {
        // The printer lives in a block of its own, so it is destroyed before pdfinfo opens the
        // file.
        TQtPrinter p;
        p.FileName = file;
        p.Title = "Sheets";
        p.SetPrintParams({9, 210, 297, false, 7, 0, 1});
        p.BeginDoc();
        p.BeginPage();
        p.Canvas().Brush = {clBlack, bsSolid};
        p.Canvas().FillRect(0, 0, 100, 100);
        p.EndPage();
        // Paper is set between pages, after EndPage and before the next BeginPage. Width and
        // height are given upright and the true flag turns them, so 148 by 210 reads back as 210
        // by 148.
        p.SetPrintParams({11, 148, 210, true, 7, 0, 1});
        EXPECT_DOUBLE_EQ(p.PaperWidth(), 210);
        EXPECT_DOUBLE_EQ(p.PaperHeight(), 148);
        p.BeginPage();
        p.EndPage();
        p.SetPrintParams({256, 100, 50, false, 7, 0, 1});
        p.BeginPage();
        p.EndPage();
        p.EndDoc();
        EXPECT_GT(p.DpiX(), 0);
        EXPECT_GE(p.LeftMargin(), 0);
    }
    const std::string info = Output("pdfinfo -f 1 -l 3 '" + file + "'");
    EXPECT_NE(info.find("Pages:           3"), std::string::npos) << info;
    EXPECT_NE(info.find("Page    1 size:  595 x 842 pts (A4)"), std::string::npos) << info;
    EXPECT_NE(info.find("Page    2 size:  595 x 420 pts (A5)"), std::string::npos) << info;
    // Sizes are in points, 72 to the inch: 100 mm / 25.4 * 72 is about 283, and 50 mm about 142.
    EXPECT_NE(info.find("Page    3 size:  283 x 142 pts"), std::string::npos) << info;
    EXPECT_NE(info.find("Title:           Sheets"), std::string::npos) << info;
    std::filesystem::remove(file);
}

TEST(QtPrinter, AbortLeavesNoDocumentOpen) {
    const std::string file =
        (std::filesystem::temp_directory_path() / ("qrep-qtprinter-abort-" + std::to_string(::getpid()) + ".pdf"))
            .string();
    TQtPrinter p;
    p.FileName = file;
    p.BeginDoc();
    p.BeginPage();
    p.Abort();
    // Abort closes the document, so both the canvas and a new page are refused with EPrinterError.
    EXPECT_THROW(p.Canvas(), EPrinterError);
    EXPECT_THROW(p.BeginPage(), EPrinterError);
    std::filesystem::remove(file);
}

}  // namespace
