// PDF export of prepared pages: what the file holds, read back with qpdf
// and checked with poppler's own tools where they are installed.
#define POINTERHOLDER_TRANSITION 4
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFAnnotationObjectHelper.hh>
#include <qpdf/QPDFOutlineDocumentHelper.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <cmath>
#include <filesystem>
#include <set>
#include <thread>

#include "platform/stream.h"
#include "report/export/frx_pdf_export.h"
#include "report/export/pdf_navigation.h"
#include "tests/report/export/export_fixture.h"

namespace {

// What a PDF file holds, read back through qpdf.
struct PdfFacts {
    std::vector<std::string> Sizes;      // "595x842" in whole points
    std::vector<std::string> Bookmarks;  // "  title: page N" indented by level
    std::vector<std::string> Links;      // "page N: URI" or "page N: to page M"
    size_t Images = 0;                   // distinct image objects the pages use
    // Counts an image again for each page that uses it. More uses than Images means that pages
    // share an object.
    size_t ImageUses = 0;
};

// Rounds to whole points, so A4 with 595.28 by 841.89 reads "595x842" whatever fractions the
// writer kept.
std::string Points(double w, double h) {
    return std::to_string(std::lround(w)) + "x" + std::to_string(std::lround(h));
}

PdfFacts ReadPdf(const std::string& path) {
    PdfFacts f;
    QPDF pdf;
    pdf.processFile(path.c_str());
    std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(pdf).getAllPages();
    // Finds a page by the identity of its object and returns its number from 1. A target that is
    // not among the pages gives 0, which then shows up in the text compared.
    auto pageNo = [&](QPDFObjectHandle page) {
        for (size_t i = 0; i < pages.size(); ++i)
            if (pages[i].getObjectHandle().getObjGen() == page.getObjGen()) return static_cast<int>(i) + 1;
        return 0;
    };
    std::set<QPDFObjGen> images;
    for (size_t i = 0; i < pages.size(); ++i) {
        // Size is the difference of the corners, since a media box need not start at the origin.
        const auto box = pages[i].getMediaBox().getArrayAsRectangle();
        f.Sizes.push_back(Points(box.urx - box.llx, box.ury - box.lly));
        for (auto& [name, image] : pages[i].getImages()) {
            images.insert(image.getObjGen());
            ++f.ImageUses;
        }
        for (QPDFAnnotationObjectHelper& a : pages[i].getAnnotations("/Link")) {
            QPDFObjectHandle o = a.getObjectHandle();
            std::string text = "page " + std::to_string(i + 1) + ": ";
            // A link to an address carries an action with a URI. One within the document has a
            // destination array instead, whose first item is the page object.
            if (o.getKey("/A").isDictionary()) text += o.getKey("/A").getKey("/URI").getStringValue();
            else text += "to page " + std::to_string(pageNo(o.getKey("/Dest").getArrayItem(0)));
            f.Links.push_back(text);
        }
    }
    f.Images = images.size();
    QPDFOutlineDocumentHelper outlines(pdf);
    // A std::function, because the lambda has to call itself for the children. Each level adds two
    // spaces, which lets a flat list of strings show the tree.
    std::function<void(std::vector<QPDFOutlineObjectHelper>, int)> walk = [&](auto items, int depth) {
        for (QPDFOutlineObjectHelper& o : items) {
            f.Bookmarks.push_back(std::string(static_cast<size_t>(depth) * 2, ' ') + o.getTitle() + ": page " +
                                  std::to_string(pageNo(o.getDestPage())));
            walk(o.getKids(), depth + 1);
        }
    };
    walk(outlines.getTopLevelOutlines(), 0);
    return f;
}

class PdfExportTest : public ExportTest {
protected:
    // An empty selection exports the whole report. The name "out.pdf" matters: the anchors
    // "out.html#4" and "out.html#1" expected from pdftohtml follow it. A second call in the same
    // test writes to the same path.
    std::string Export(const std::string& selection = "") {
        const std::string path = Folder / "out.pdf";
        TfrxPDFExport pdf(*Pages);
        pdf.PageNumbers = selection;
        EXPECT_TRUE(pdf.Export(path));
        return path;
    }
};

TEST_F(PdfExportTest, PagesKeepTheirPaper) {
    const PdfFacts f = ReadPdf(Export());
    EXPECT_EQ(f.Sizes, (std::vector<std::string>{"595x842", "595x842", "595x842", "842x595"}));
}

TEST_F(PdfExportTest, OutlineBecomesBookmarks) {
    EXPECT_EQ(ReadPdf(Export()).Bookmarks, (std::vector<std::string>{
                                               "Part 1: page 1",
                                               "  Row 3: page 1",
                                               "Part 2: page 2",
                                               "  Row 8: page 2",
                                               "Part 3: page 3",
                                               "  Row 13: page 3",
                                               "Totals: page 4",
                                           }));
}

TEST_F(PdfExportTest, UrlsBecomeLinks) {
    // Letters outside ASCII arrive as percent codes of their UTF-8 bytes, while "?" and "=" keep
    // their meaning. Links inside the report come out as page targets, not as addresses.
    EXPECT_EQ(ReadPdf(Export()).Links, (std::vector<std::string>{
                                           "page 1: https://example.com/%D0%BE%D1%82%D1%87%D1%91%D1%82?a=1",
                                           "page 1: to page 4",
                                           "page 4: to page 1",
                                       }));
}

TEST_F(PdfExportTest, EachPictureIsWrittenOnce) {
    const PdfFacts f = ReadPdf(Export());
    // Two uses of one object: the picture data is stored a single time and referred to again.
    EXPECT_EQ(f.ImageUses, 2u);
    EXPECT_EQ(f.Images, 1u);
}

TEST_F(PdfExportTest, SelectionChoosesPagesAndDropsWhatPointsElsewhere) {
    // The order asked for is kept, so report page 4 becomes page 1 of the file, unlike the filter
    // run, which goes in document order. Bookmarks keep the order of the outline but point to the
    // new numbers, and Part 1 and Part 3 go with their pages.
    const PdfFacts f = ReadPdf(Export("4,2"));
    EXPECT_EQ(f.Sizes, (std::vector<std::string>{"842x595", "595x842"}));
    EXPECT_EQ(f.Bookmarks, (std::vector<std::string>{"Part 2: page 2", "  Row 8: page 2", "Totals: page 1"}));
    // The link back to page 1 has nowhere to go.
    EXPECT_TRUE(f.Links.empty());
}

TEST_F(PdfExportTest, BadSelectionsAreRefusedBeforeAnythingIsWritten) {
    // In turn: past the four pages, below the first, not a number, a range running backwards, and
    // empty parts.
    const char* cases[] = {"5", "0", "x", "3-2", "1,,"};
    for (const char* c : cases) {
        TfrxPDFExport pdf(*Pages);
        pdf.PageNumbers = c;
        EXPECT_THROW(pdf.Export(Folder / "bad.pdf"), EfrxExportError) << c;
        EXPECT_FALSE(std::filesystem::exists(Folder / "bad.pdf")) << c;
    }
}

TEST_F(PdfExportTest, ProgressIsToldOncePerPage) {
    std::vector<std::string> seen;
    TfrxPDFExport pdf(*Pages);
    // An open range runs to the last page. The progress call gets the page's number in the report,
    // then how many are done and how many were selected, so the first call reads "2 1/3".
    pdf.PageNumbers = "2-";
    pdf.OnProgress = [&](int page, int done, int total) {
        seen.push_back(std::to_string(page) + " " + std::to_string(done) + "/" + std::to_string(total));
    };
    ASSERT_TRUE(pdf.Export(Folder / "p.pdf"));
    EXPECT_EQ(seen, (std::vector<std::string>{"2 1/3", "3 2/3", "4 3/3"}));
}

TEST_F(PdfExportTest, TerminatedStopsAndLeavesTheOldFile) {
    const std::string path = Folder / "old.pdf";
    {
        // The block closes the stream before the export starts, so the old file is complete and in
        // place when the new one might replace it.
        TAtomicFileStream f(path);
        f.WriteString("old");
        f.Commit();
    }
    TfrxPDFExport pdf(*Pages);
    pdf.OnProgress = [&](int page, int, int) {
        if (page == 2) Report.Terminated = true;
    };
    EXPECT_FALSE(pdf.Export(path));
    EXPECT_TRUE(pdf.Cancelled());
    EXPECT_EQ(ReadFileBytes(path), "old");
    // One entry in the folder is the old file itself, so the stopped export has left no temporary
    // file beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Folder.Path()), {}), 1);
}

TEST_F(PdfExportTest, AFolderThatCannotTakeTheFileIsAnError) {
    TfrxPDFExport pdf(*Pages);
    EXPECT_THROW(pdf.Export(Folder / "no/such/folder.pdf"), EFCreateError);
}

TEST_F(PdfExportTest, AnEmptyReportIsAnError) {
    TfrxReport empty;
    // Nothing was prepared, so there are no pages at all. An export without pages raises an
    // exception and does not produce an empty document.
    TfrxPreviewPages none(&empty);
    TfrxPDFExport pdf(none);
    EXPECT_THROW(pdf.Export(Folder / "none.pdf"), EfrxExportError);
}

TEST_F(PdfExportTest, SameReportSameBytesAlsoOnTwoThreads) {
    const std::string fp3 = Folder / "r.fp3";
    Pages->WriteToFile(fp3);
    // The reference comes from the pages in memory and went to a file. The threads export pages
    // read back from disk into a stream, so equal bytes also show that neither the way in nor the
    // way out matters.
    const std::string first = ReadFileBytes(Export());
    std::string bytes[2];
    std::thread threads[2];
    for (int i = 0; i < 2; ++i)
        threads[i] = std::thread([&, i] {
            TfrxReport r;
            // Holds a pointer to r, so the report is declared first and destroyed last.
            TfrxPreviewPages p(&r);
            p.ReadFromFile(fp3, true);
            TMemoryStream out;
            TfrxPDFExport pdf(p);
            pdf.Export(out);
            bytes[i] = out.Data();
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(bytes[0], first);
    EXPECT_EQ(bytes[1], first);
}

TEST(PdfURIText, EncodesWhatAUriCannotCarry) {
    // Characters with a role in an address stay as they are. A space becomes %20, a tab %09, and a
    // Cyrillic letter one code for each of its two UTF-8 bytes.
    struct {
        const char* In;
        const char* Out;
    } cases[] = {
        {"https://example.com/a?b=c#d", "https://example.com/a?b=c#d"},
        {"a b", "a%20b"},
        {"ю", "%D1%8E"},
        {"tab\there", "tab%09here"},
    };
    for (auto& c : cases) EXPECT_EQ(PdfURIText(c.In), c.Out) << c.In;
}

// --- with poppler ---

class PopplerTest : public PdfExportTest {
protected:
    void SetUp() override {
        // Checked before the base SetUp: GTEST_SKIP returns from here, so neither the report is
        // prepared nor the test body run when a tool is missing.
        for (const char* tool : {"pdftotext", "pdfinfo", "pdffonts", "pdftohtml"})
            if (FindProgram(tool).empty()) GTEST_SKIP() << "poppler-utils (" << tool << ") is not installed";
        PdfExportTest::SetUp();
    }
};

TEST_F(PopplerTest, TextsAreFoundInOrder) {
    const std::string text = RunProgram("pdftotext -layout '" + Export() + "' -");
    // A selection of the texts, in reading order. The heading is listed twice, and its second
    // match has to lie after the link texts.
    std::vector<std::string> expected{"Sales report", "Row 1", "Row 2", "Our site", "To the totals", "Sales report"};
    for (int n = 6; n <= 15; ++n) expected.push_back("Row " + std::to_string(n));
    expected.push_back("Grand total");
    expected.push_back("Back to the start");
    size_t at = 0;
    for (const std::string& e : expected) {
        const size_t found = text.find(e, at);
        ASSERT_NE(found, std::string::npos) << "\"" << e << "\" after offset " << at << " in:\n" << text;
        // Goes on behind the match. Starting at the match itself would let a repeated text be
        // found twice in the same place.
        at = found + e.size();
    }
    // Row 15 is the last one.
    EXPECT_EQ(text.find("Row 16"), std::string::npos);
}

TEST_F(PopplerTest, PageCountAndSizes) {
    // With a page range pdfinfo prints a size line for each page; the lookups below depend on
    // those lines.
    const std::string info = RunProgram("pdfinfo -f 1 -l 4 '" + Export() + "'");
    EXPECT_NE(info.find("Pages:           4\n"), std::string::npos) << info;
    // "Page    4 size:  842 x 595 pts (A4)", in whole points or not.
    auto size = [&](int page) {
        const std::string key = "Page    " + std::to_string(page) + " size:";
        const size_t at = info.find(key);
        double w = 0, h = 0;
        // If the line is missing, both numbers stay 0 and the result "0x0" fails the comparison,
        // with the whole output shown.
        if (at != std::string::npos) std::sscanf(info.c_str() + at + key.size(), " %lf x %lf", &w, &h);
        return Points(w, h);
    };
    EXPECT_EQ(size(1), "595x842") << info;
    EXPECT_EQ(size(3), "595x842") << info;
    EXPECT_EQ(size(4), "842x595") << info;
}

TEST_F(PopplerTest, FontsAreEmbeddedSubsets) {
    const std::string fonts = RunProgram("pdffonts '" + Export() + "'");
    // Two heading lines, then one per font: "name type encoding emb sub uni object".
    std::istringstream lines(fonts);
    std::string line;
    int count = 0;
    for (int i = 0; std::getline(lines, line); ++i) {
        // The heading lines hold no font and would fail the checks below.
        if (i < 2) continue;
        ++count;
        EXPECT_NE(line.find("+"), std::string::npos) << line;  // a subset's name: ABCDEF+Family
        EXPECT_NE(line.find(" yes yes "), std::string::npos) << line;
    }
    EXPECT_GE(count, 1) << fonts;
}

TEST_F(PopplerTest, LinksAndBookmarksAreSeen) {
    // Links as anchors around their texts, the outline at the end.
    const std::string xml = RunProgram("pdftohtml -xml -i -stdout '" + Export() + "'");
    // The nested outline element proves that Row 3 lies below Part 1 and not beside it. The
    // address must match byte for byte, percent codes included.
    for (const char* e : {"<a href=\"https://example.com/%D0%BE%D1%82%D1%87%D1%91%D1%82?a=1\">Our site</a>",
                          "<a href=\"out.html#4\">To the totals</a>", "<a href=\"out.html#1\">Back to the start</a>",
                          "<item page=\"1\">Part 1</item>\n<outline>\n<item page=\"1\">Row 3</item>\n</outline>",
                          "<item page=\"4\">Totals</item>"})
        EXPECT_NE(xml.find(e), std::string::npos) << e << " in:\n" << xml;
}

}  // namespace
