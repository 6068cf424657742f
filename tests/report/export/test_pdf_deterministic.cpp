// Qt's PDF file copied with its date, identifier and font names fixed:
// small files laid out as Qt lays them out, and the export's own files read
// back with qpdf.
#define POINTERHOLDER_TRANSITION 4
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include <cstdio>
#include <thread>

#include "platform/stream.h"
#include "report/export/frx_pdf_export.h"
#include "report/export/pdf_deterministic.h"
#include "tests/report/export/export_fixture.h"

namespace {

// The position in Bodies is binding: entry i becomes object i + 1, and the trailer built by
// MakePdf names object 1 as the information dictionary and object 2 as the catalog. TrailerExtra
// is put in before the closing ">>" and brings its own line end.
struct TTestPdf {
    std::vector<std::string> Bodies;  // objects 1, 2, ...
    std::string TrailerExtra;
};

// A file as Qt's writer lays it out: objects in order of their numbers, one
// table, a trailer naming the information dictionary.
std::string MakePdf(const TTestPdf& Pdf) {
    // The second line holds bytes above 127, the usual mark that tells tools the file is binary.
    std::string s = "%PDF-1.4\n%\xE2\xE3\n";
    std::vector<size_t> at;
    for (size_t i = 0; i < Pdf.Bodies.size(); ++i) {
        // Taken before the object is appended, so the offset points at the first digit of its "N 0
        // obj" line.
        at.push_back(s.size());
        s += std::to_string(i + 1) + " 0 obj\n" + Pdf.Bodies[i] + "\nendobj\n";
    }
    const size_t xref = s.size();
    // The count includes entry 0, the head of the free list, so ten objects give "0 11".
    s += "xref\n0 " + std::to_string(at.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t a : at) {
        char entry[32];
        // Each entry is exactly 20 bytes: ten digits, a space, five digits, a space, the letter, a
        // space and the line feed. Tests below compute positions in the table from that length.
        std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", a);
        s += entry;
    }
    s += "trailer\n<<\n/Size " + std::to_string(at.size() + 1) + " \n/Info 1 0 R\n/Root 2 0 R\n" + Pdf.TrailerExtra +
         ">>\nstartxref\n" + std::to_string(xref) + " \n%%EOF\n";
    return s;
}

// One page in one font, with the three font objects in Qt's order and
// spacing: descriptor, CID font, composite font.
TTestPdf OneFontPdf() {
    // The bodies refer to each other by number: the page uses font 7, which leads to CID font 6,
    // descriptor 5 and font file 8. The tag "QABCDE+" stands in the descriptor alone, and both
    // fonts carry the plain name. Inserting or moving a body breaks these references.
    return {{
        "<<\n/Title (A \\(quoted\\) (nested) title)\n/Creator (QRep)\n/CreationDate (D:20261218200524+03'00')\n>>",
        "<<\n/Type /Catalog\n/Pages 3 0 R\n>>",
        "<<\n/Type /Pages\n/Kids \n[\n4 0 R\n]\n/Count 1\n>>",
        "<<\n/Type /Page\n/Parent 3 0 R\n/Contents 9 0 R\n/Resources << /Font << /F7 7 0 R >> >>\n"
        "/MediaBox [0 0 200 200]\n>>",
        "<< /Type /FontDescriptor\n/FontName /QABCDE+LiberationSans\n/Flags 4 \n/FontFile2 8 0 R\n>>",
        "<< /Type /Font\n/Subtype /CIDFontType2\n/BaseFont /LiberationSans\n"
        "/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >>\n/FontDescriptor 5 0 R\n"
        "/CIDToGIDMap /Identity\n/W [0 [750 722 ]\n]\n>>",
        "<< /Type /Font\n/Subtype /Type0\n/BaseFont /LiberationSans\n/Encoding /Identity-H\n"
        "/DescendantFonts [6 0 R]\n/ToUnicode 10 0 R>>",
        "<<\n/Length1 4 \n/Length 4\n>>\nstream\ntrue\nendstream",
        "<<\n/Length 34\n>>\nstream\nBT /F7 12 Tf 10 10 Td <0001> Tj ET\nendstream",
        "<< /Length 0 >>\nstream\n\nendstream",
    }, ""};
}

class PdfCopyTest : public ::testing::Test {
protected:
    ExportFolder Folder;

    // The copy of Pdf; Done tells whether it was made.
    std::string Copy(const std::string& Pdf, bool* Done = nullptr) {
        const std::string path = Folder / "in.pdf";
        // The copy reads from a path and writes to a stream, so the input goes through a file in
        // the test's own folder. If the copy is refused, the result is whatever reached the
        // stream, which should be nothing.
        TMemoryStream(Pdf).SaveToFile(path);
        TMemoryStream out;
        const bool done = CopyPdfDeterministic(path, out);
        if (Done) *Done = done;
        return out.Data();
    }

    // qpdf must read the copy through its table, without repairs.
    static void Open(QPDF& Pdf, const std::string& Bytes) {
        // This silences the printing of warnings; they are still collected, which anyWarnings
        // below relies on. qpdf reads from the caller's buffer without copying it, so Bytes has to
        // outlive Pdf.
        Pdf.setSuppressWarnings(true);
        Pdf.processMemoryFile("copy", Bytes.data(), Bytes.size());
        // Objects are otherwise loaded on demand. Loading all of them makes a wrong table offset
        // show up as a warning here.
        Pdf.getAllObjects();
        EXPECT_FALSE(Pdf.anyWarnings());
    }

    static std::string BaseFont(QPDF& Pdf, int Object) {
        return Pdf.getObjectByID(Object, 0).getKey("/BaseFont").getName();
    }
};

TEST_F(PdfCopyTest, DateGoesFontsGetTheirTagAndTheFileItsIdentifier) {
    const std::string in = MakePdf(OneFontPdf());
    bool done = false;
    const std::string out = Copy(in, &done);
    ASSERT_TRUE(done);
    QPDF pdf;
    Open(pdf, out);
    QPDFObjectHandle info = pdf.getTrailer().getKey("/Info");
    EXPECT_FALSE(info.hasKey("/CreationDate"));
    // The title holds both escaped and nested parentheses. A scan that ended the string at the
    // first ")" would damage it or what follows.
    EXPECT_EQ(info.getKey("/Title").getUTF8Value(), "A (quoted) (nested) title");
    EXPECT_EQ(info.getKey("/Creator").getUTF8Value(), "QRep");
    // The CID font and the composite font both take over the descriptor's tagged name, so the
    // three agree.
    EXPECT_EQ(BaseFont(pdf, 6), "/QABCDE+LiberationSans");
    EXPECT_EQ(BaseFont(pdf, 7), "/QABCDE+LiberationSans");
    // The rest of the dictionaries as they were.
    QPDFObjectHandle cid = pdf.getObjectByID(6, 0);
    EXPECT_EQ(cid.getKey("/CIDSystemInfo").getKey("/Ordering").getUTF8Value(), "Identity");
    // unparse writes its own spacing, so this compares the values and not the bytes of the array.
    EXPECT_EQ(cid.getKey("/W").unparse(), "[ 0 [ 750 722 ] ]");
    EXPECT_EQ(pdf.getObjectByID(7, 0).getKey("/ToUnicode").getObjectID(), 10);
    EXPECT_EQ(pdf.getObjectByID(8, 0).getRawStreamData()->getSize(), 4u);

    QPDFObjectHandle id = pdf.getTrailer().getKey("/ID");
    ASSERT_TRUE(id.isArray());
    // Sixteen raw bytes, with both halves of the identifier the same.
    EXPECT_EQ(id.getArrayItem(0).getStringValue().size(), 16u);
    EXPECT_EQ(id.getArrayItem(0).getStringValue(), id.getArrayItem(1).getStringValue());
    // Every object where it was: the table is the same, only the trailer grew.
    const size_t xref = in.find("xref\n"), trailer = in.rfind("trailer");
    // Removing the date and adding seven bytes of tag to each font name moved nothing, so the
    // changes must fit into the space their own objects already had. That is why the old offsets
    // can be kept.
    EXPECT_EQ(out.rfind("trailer"), trailer);
    EXPECT_EQ(out.substr(xref, trailer - xref), in.substr(xref, trailer - xref));
}

TEST_F(PdfCopyTest, TheIdentifierFollowsTheContents) {
    TTestPdf other = OneFontPdf();
    other.Bodies[0] = "<<\n/Title (Another title)\n>>";
    const std::string a = Copy(MakePdf(OneFontPdf())), b = Copy(MakePdf(OneFontPdf())), c = Copy(MakePdf(other));
    // Two separate files with equal contents give equal copies, so nothing of the moment of
    // writing gets in.
    EXPECT_EQ(a, b);
    const auto id = [](const std::string& s) { return s.substr(s.rfind("/ID")); };
    EXPECT_NE(id(a), id(c));
}

TEST_F(PdfCopyTest, FontsThatCannotBeRenamedSafelyStayAsTheyAre) {
    struct {
        const char* What;
        int Object;
        std::string Body;
    } cases[] = {
        {"no white space to spare", 6,
         "<</Type/Font/Subtype/CIDFontType2/BaseFont/LiberationSans/FontDescriptor 5 0 R>>"},
        {"a descriptor without a tag", 5, "<< /Type /FontDescriptor\n/FontName /LiberationSans\n/FontFile2 8 0 R\n>>"},
        {"a descriptor of another font", 5,
         "<< /Type /FontDescriptor\n/FontName /QABCDE+LiberationSerif\n/FontFile2 8 0 R\n>>"},
        {"a descriptor without its font file", 5, "<< /Type /FontDescriptor\n/FontName /QABCDE+LiberationSans\n>>"},
        {"a comment in the dictionary", 6,
         "<< /Type /Font\n/Subtype /CIDFontType2 % a comment\n/BaseFont /LiberationSans\n/FontDescriptor 5 0 R\n>>"},
    };
    // Every case changes one object of a file that is otherwise fit for renaming. The copy as a
    // whole must still succeed; only the new names are given up.
    for (const auto& c : cases) {
        TTestPdf p = OneFontPdf();
        // Object numbers start at 1, positions in Bodies at 0.
        p.Bodies[static_cast<size_t>(c.Object - 1)] = c.Body;
        bool done = false;
        const std::string out = Copy(MakePdf(p), &done);
        ASSERT_TRUE(done) << c.What;
        QPDF pdf;
        Open(pdf, out);
        // Both fonts are checked although one object was changed: renaming one of them alone would
        // leave names that do not match.
        EXPECT_EQ(BaseFont(pdf, 6), "/LiberationSans") << c.What;
        EXPECT_EQ(BaseFont(pdf, 7), "/LiberationSans") << c.What;
    }
}

TEST_F(PdfCopyTest, FilesNotLaidOutAsQtWritesThemAreLeftToTheFullRewrite) {
    const std::string good = MakePdf(OneFontPdf());
    const size_t xref = good.find("xref\n");
    TTestPdf withPrev = OneFontPdf(), withId = OneFontPdf();
    withPrev.TrailerExtra = "/Prev 20\n";
    withId.TrailerExtra = "/ID [<00> <00>]\n";
    std::string pastTheEnd = good;
    // Searches from the end, so the digits replaced are those after startxref and not equal digits
    // elsewhere in the file.
    pastTheEnd.replace(pastTheEnd.rfind(std::to_string(xref)), std::to_string(xref).size(), "99999999");
    std::string badEntry = good;
    // "xref", its line end and "0 11" with its line end take 10 bytes and entry 0 takes 20, so
    // offset 30 is the first digit of the entry for object 1.
    badEntry.replace(xref + 30, 1, "x");
    std::string twoSections = good;
    // Replaces seven characters by seven, so the table stays where startxref says and only its
    // first object number is wrong.
    twoSections.replace(xref, 7, "xref\n1 ");
    struct {
        const char* What;
        std::string Bytes;
    } cases[] = {
        {"empty", ""},
        {"not a PDF file", "hello"},
        {"an update of an earlier file", MakePdf(withPrev)},
        {"an identifier of its own", MakePdf(withId)},
        {"a table past the end", pastTheEnd},
        {"a damaged table entry", badEntry},
        {"a table not from object 0", twoSections},
        {"cut short", good.substr(0, xref + 40)},
    };
    for (const auto& c : cases) {
        bool done = true;
        // Refusal means false and an untouched output stream, so a caller can still write the file
        // another way. The last case is cut right after the ten digits of object 1's entry.
        EXPECT_EQ(Copy(c.Bytes, &done), "") << c.What;
        EXPECT_FALSE(done) << c.What;
    }
}

TEST_F(PdfCopyTest, AnObjectNotWhereTheTableSaysIsAnError) {
    std::string moved = MakePdf(OneFontPdf());
    const size_t xref = moved.find("xref\n");
    // The entry of object 3 one byte early.
    const size_t entry = xref + std::string("xref\n0 11\n").size() + 3 * 20;
    // The header line lengths and three entries of 20 bytes, for objects 0 to 2, lead to the entry
    // of object 3. One byte less points at the line end before "3 0 obj".
    const long place = std::stol(moved.substr(entry, 10)) - 1;
    const std::string digits = std::to_string(place);
    // Padded with zeros back to ten digits; a shorter number would shift the rest of the table.
    moved.replace(entry, 10, std::string(10 - digits.size(), '0') + digits);
    const std::string path = Folder / "in.pdf";
    TMemoryStream(moved).SaveToFile(path);
    TMemoryStream out;
    // The table itself is well formed here, so the layout is accepted and the mismatch is met at
    // the object. That raises an exception, where a layout that does not fit gives false.
    EXPECT_THROW(CopyPdfDeterministic(path, out), EWriteError);
}

// --- the export's own files ---

class PlainPdfExportTest : public ExportTest {
protected:
    // Bookmarks and links are off, so the file holds the pages alone. The caller gives the name
    // because the thread test has several files in the folder at once.
    std::string Export(TfrxPreviewPages& From, const std::string& Name) {
        const std::string path = Folder / Name;
        TfrxPDFExport pdf(From);
        pdf.Outline = false;
        pdf.Links = false;
        EXPECT_TRUE(pdf.Export(path));
        return path;
    }
};

TEST_F(PlainPdfExportTest, TheFileIsSoundAndNamesItsFontsAsSubsets) {
    const std::string path = Export(*Pages, "plain.pdf");
    QPDF pdf;
    pdf.setSuppressWarnings(true);
    pdf.processFile(path.c_str());
    EXPECT_EQ(QPDFPageDocumentHelper(pdf).getAllPages().size(), 4u);
    EXPECT_FALSE(pdf.getTrailer().getKey("/Info").hasKey("/CreationDate"));
    EXPECT_TRUE(pdf.getTrailer().getKey("/ID").isArray());
    EXPECT_FALSE(pdf.getRoot().hasKey("/Outlines"));
    int fonts = 0;
    for (QPDFObjectHandle o : pdf.getAllObjects()) {
        if (!o.isDictionary() || !o.getKey("/Type").isNameAndEquals("/Font")) continue;
        QPDFObjectHandle descriptor = o.getKey("/FontDescriptor");
        // A composite font has no descriptor of its own, and getKey gives a null object for a
        // missing key. This leaves the fonts that can be compared with their descriptor.
        if (!descriptor.isDictionary()) continue;
        ++fonts;
        EXPECT_EQ(o.getKey("/BaseFont").getName(), descriptor.getKey("/FontName").getName());
        // The name includes its slash: one character plus the six letters of the tag put the "+"
        // at index 7.
        EXPECT_EQ(o.getKey("/BaseFont").getName()[7], '+') << o.getKey("/BaseFont").getName();
    }
    // Without this, a file with no matching fonts would pass the loop unchecked.
    EXPECT_GE(fonts, 1);
    EXPECT_FALSE(pdf.anyWarnings());
    if (!FindProgram("qpdf").empty()) {
        int status = -1;
        const std::string check = RunProgram("qpdf --check '" + path + "' 2>&1", &status);
        EXPECT_EQ(status, 0) << check;
    }
}

TEST_F(PlainPdfExportTest, SameReportSameBytesAlsoOnTwoThreads) {
    const std::string fp3 = Folder / "r.fp3";
    // The prepared pages go to a file so that each thread can load a report of its own and share
    // no objects with the others.
    Pages->WriteToFile(fp3);
    const std::string first = ReadFileBytes(Export(*Pages, "a.pdf"));
    EXPECT_EQ(ReadFileBytes(Export(*Pages, "b.pdf")), first);
    std::string bytes[2];
    std::thread threads[2];
    for (int i = 0; i < 2; ++i)
        threads[i] = std::thread([&, i] {
            TfrxReport r;
            TfrxPreviewPages p(&r);
            p.ReadFromFile(fp3, true);
            // Each thread writes its own element and its own file name, and the main thread reads
            // the elements after join, so no lock is needed.
            bytes[i] = ReadFileBytes(Export(p, "t" + std::to_string(i) + ".pdf"));
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(bytes[0], first);
    EXPECT_EQ(bytes[1], first);
}

TEST_F(PlainPdfExportTest, PopplerReadsTheTextsAndSubsets) {
    for (const char* tool : {"pdftotext", "pdffonts"})
        if (FindProgram(tool).empty()) GTEST_SKIP() << "poppler-utils (" << tool << ") is not installed";
    const std::string path = Export(*Pages, "plain.pdf");
    const std::string text = RunProgram("pdftotext -layout '" + path + "' -");
    size_t at = 0;
    for (const char* e : {"Sales report", "Row 1", "Our site", "Row 15", "Grand total"}) {
        const size_t found = text.find(e, at);
        ASSERT_NE(found, std::string::npos) << e << " in:\n" << text;
        // The next search starts at this match, so the texts must appear in the listed order,
        // across the pages.
        at = found;
    }
    const std::string fonts = RunProgram("pdffonts '" + path + "'");
    std::istringstream lines(fonts);
    std::string line;
    int count = 0;
    for (int i = 0; std::getline(lines, line); ++i) {
        // pdffonts prints two heading lines before the fonts.
        if (i < 2) continue;
        ++count;
        EXPECT_NE(line.find("+"), std::string::npos) << line;
        // The two columns side by side tell that the font is embedded and that it is a subset.
        EXPECT_NE(line.find(" yes yes "), std::string::npos) << line;
    }
    EXPECT_GE(count, 1) << fonts;
}

}  // namespace
