// The export run: what a filter is handed, in which order, and how stops,
// failures and a full disk end it.
#define POINTERHOLDER_TRANSITION 4
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <sys/resource.h>

#include <csignal>

#include "report/export/frx_export_filter.h"
#include "report/export/frx_image_export.h"
#include "report/export/frx_pdf_export.h"
#include "tests/report/export/export_fixture.h"

namespace {

// Keeps every call as a line: "start", "page 0", "Title", "end 0", "finish".
class TRecordingFilter : public TfrxCustomExportFilter {
public:
    std::vector<std::string> Calls;
    // Start logs its call before it returns StartResult, so a filter that refuses to start still
    // shows "start". A false ModalResult plays a cancelled dialog, after which the log is expected
    // to stay empty.
    bool StartResult = true, ModalResult = true;
    std::string FailAt;  // an object name whose export fails
    // Runs after the object has been logged, so Calls.size() read inside it already counts the
    // current object. The stop test picks its moment by that count.
    std::function<void()> OnObject;
    bool ShowModal() override { return ModalResult; }
    bool Start() override {
        Calls.push_back("start");
        return StartResult;
    }
    void StartPage(TfrxReportPage*, int Index) override { Calls.push_back("page " + std::to_string(Index)); }
    void ExportObject(TfrxComponent* Obj) override {
        // Throws before the push, so the failing object never appears in Calls and the log ends
        // with the last object that went out well.
        if (!FailAt.empty() && Obj->Name() == FailAt) throw EWriteError("Disk full while writing " + Obj->Name());
        Calls.push_back(Obj->Name());
        if (OnObject) OnObject();
    }
    void FinishPage(TfrxReportPage*, int Index) override { Calls.push_back("end " + std::to_string(Index)); }
    // Asks Failed() at the moment of the call, so the log shows whether the run had marked the
    // filter as failed before finishing it.
    void Finish() override { Calls.push_back("finish" + std::string(Failed() ? " failed" : "")); }
    std::string Joined() const {
        std::string s;
        // An object without a name adds an empty entry and leaves two commas in a row, as in
        // "Row,,Row".
        for (const auto& c : Calls) s += (s.empty() ? "" : ",") + c;
        return s;
    }
};

class ExportFilterTest : public ExportTest {
protected:
    // Texts that would have been message boxes, in order. Tests check its size as well, so that
    // one failure is told once and a stop not at all.
    std::vector<AnsiString> Shown;
    void SetUp() override {
        ExportTest::SetUp();
        Report.EngineOptions()->NewSilentMode = simMessageBoxes;
        Report.OnShowMessage = [this](const AnsiString& t) { Shown.push_back(t); };
    }
};

TEST_F(ExportFilterTest, PagesGoOutWithBackgroundThenBandsAndTheirObjects) {
    TRecordingFilter f;
    // The selection counts pages from 1 while StartPage gets indexes from 0, so "4,1,1" comes out
    // as page 0 and page 3: in document order, with the repeated page handed out once.
    f.PageNumbers = "4,1,1";
    ASSERT_TRUE(frxExportPages(*Pages, &f)) << (Shown.empty() ? "" : Shown[0]);
    EXPECT_EQ(f.Joined(),
              // Bands placed again on a page carry no name of their own.
              "start,page 0,_pagebackground,PageHeader1,Title,Rule,Logo,MasterData1,Row,,Row,,Row,,Row,,Row,"
              "MasterData2,Site,Jump,end 0,"
              "page 3,_pagebackground,MasterData3,Total,Back,end 3,finish");
    // A lower bound is enough here, since the exact time differs from run to run.
    EXPECT_GT(f.CreationTime, 40000);
    EXPECT_EQ(f.Report(), &Report);
}

TEST_F(ExportFilterTest, DataOnlyHandsOnlyWhatLiesInDataBands) {
    TRecordingFilter f;
    f.DataOnly = true;
    f.PageNumbers = "1";
    ASSERT_TRUE(frxExportPages(*Pages, &f));
    // Compared with the full run of page 1, the background, the page header with its objects, the
    // bands themselves and the unnamed entries are all gone. What stays is the content of
    // MasterData1 and MasterData2, still between start, page, end and finish.
    EXPECT_EQ(f.Joined(), "start,page 0,Row,Row,Row,Row,Row,Site,Jump,end 0,finish");
}

TEST_F(ExportFilterTest, PageHeadersOnlyOnTheFirstPageWhenSuppressed) {
    TRecordingFilter f;
    f.SuppressPageHeadersFooters = true;
    // PageNumbers is left empty, which selects the whole report, so later pages had their chance
    // to bring the header again.
    ASSERT_TRUE(frxExportPages(*Pages, &f));
    int headers = 0;
    for (const auto& c : f.Calls) headers += c == "PageHeader1";
    EXPECT_EQ(headers, 1);
    // Entries 0 and 1 are "start" and "page 0", so these two positions prove that the one header
    // counted above belongs to the first page.
    EXPECT_EQ(f.Calls[2], "_pagebackground");
    EXPECT_EQ(f.Calls[3], "PageHeader1");
}

TEST_F(ExportFilterTest, CurrentPageOnly) {
    TRecordingFilter f;
    f.CurPage = true;
    TfrxExportHooks h;
    h.HasPreview = true;
    // Counted from 0, unlike PageNumbers: the value 2 arrives in StartPage as index 2, the third
    // page.
    h.PreviewPage = 2;
    ASSERT_TRUE(frxExportPages(*Pages, &f, h));
    EXPECT_EQ(f.Calls.at(1), "page 2");
    EXPECT_EQ(f.Calls.back(), "finish");
    // rfind with position 0 is a prefix test. "_pagebackground" starts with an underscore and "end
    // 2" with another word, so just the StartPage lines are counted.
    EXPECT_EQ(std::count_if(f.Calls.begin(), f.Calls.end(), [](const std::string& c) { return c.rfind("page", 0) == 0; }),
              1);
}

TEST_F(ExportFilterTest, NoFilterCancelledDialogAndFilterThatDoesNotStart) {
    EXPECT_FALSE(frxExportPages(*Pages, nullptr));
    TRecordingFilter cancelled;
    cancelled.ModalResult = false;
    // A cancelled dialog gives false and not a single call. A filter whose Start returns false is
    // a different case: the run gives true, and neither pages nor Finish follow.
    EXPECT_FALSE(frxExportPages(*Pages, &cancelled));
    EXPECT_TRUE(cancelled.Calls.empty());
    TRecordingFilter idle;
    idle.StartResult = false;
    EXPECT_TRUE(frxExportPages(*Pages, &idle));
    EXPECT_EQ(idle.Joined(), "start");
}

TEST_F(ExportFilterTest, StopEndsAtTheNextObjectAndFinishes) {
    TRecordingFilter f;
    // The fourth entry is "PageHeader1", after "start", "page 0" and "_pagebackground". The flag
    // goes up while that object is being handed out, so Title, the next one, must not come.
    f.OnObject = [&] { Report.Terminated = f.Calls.size() == 4; };
    EXPECT_TRUE(frxExportPages(*Pages, &f));
    // The page that was open is still closed and the filter still finished, so a filter can rely
    // on the pairs of StartPage with FinishPage and Start with Finish after a stop.
    EXPECT_EQ(f.Joined(), "start,page 0,_pagebackground,PageHeader1,end 0,finish");
    // A stop asked for by the user is no failure: the result is true and nothing is shown.
    EXPECT_TRUE(Shown.empty());
}

TEST_F(ExportFilterTest, FailureIsToldAndTheFilterFinishesAsFailed) {
    TRecordingFilter f;
    f.FailAt = "Rule";
    EXPECT_FALSE(frxExportPages(*Pages, &f));
    // The exception leaves ExportObject, yet FinishPage and Finish are still called. "finish
    // failed" shows that the failure was recorded before Finish ran, which lets a filter drop its
    // output there.
    EXPECT_EQ(f.Joined(), "start,page 0,_pagebackground,PageHeader1,Title,end 0,finish failed");
    ASSERT_EQ(Report.Errors().size(), 1u);
    // The report keeps the bare exception text, while the message shown puts a heading line in
    // front of it.
    EXPECT_EQ(Report.Errors()[0], "Disk full while writing Rule");
    ASSERT_EQ(Shown.size(), 1u);
    EXPECT_EQ(Shown[0], "The following error(s) have occured:\nDisk full while writing Rule");
}

TEST_F(ExportFilterTest, BadSelectionIsTold) {
    TRecordingFilter f;
    // The first part is valid and the second is not. The selection is refused as a whole and
    // before Start, hence the empty log.
    f.PageNumbers = "2,a";
    EXPECT_FALSE(frxExportPages(*Pages, &f));
    EXPECT_TRUE(f.Calls.empty());
    EXPECT_EQ(Shown.size(), 1u);
}

// Counts through qpdf, so the result does not rest on the code that wrote the file.
int PdfPageCount(const std::string& path) {
    QPDF pdf;
    pdf.processFile(path.c_str());
    return static_cast<int>(QPDFPageDocumentHelper(pdf).getAllPages().size());
}

TEST_F(ExportFilterTest, PdfFilterWritesTheSelectedPages) {
    TfrxPDFExportFilter f(*Pages);
    f.FileName = Folder / "out.pdf";
    f.PageNumbers = "2-3";
    ASSERT_TRUE(frxExportPages(*Pages, &f));
    EXPECT_EQ(PdfPageCount(f.FileName), 2);
}

TEST_F(ExportFilterTest, PdfFilterStoppedLeavesNoFile) {
    TfrxPDFExportFilter f(*Pages);
    f.FileName = Folder / "stopped.pdf";
    // The first progress report already raises the flag. The run returns true, as for other stops,
    // so the missing file is the sign that nothing was completed.
    Report.OnProgress = [&](const AnsiString&) { Report.Terminated = true; };
    EXPECT_TRUE(frxExportPages(*Pages, &f));
    EXPECT_FALSE(std::filesystem::exists(f.FileName));
}

TEST_F(ExportFilterTest, PdfFilterIntoAMissingFolderIsTold) {
    TfrxPDFExportFilter f(*Pages);
    f.FileName = Folder / "no/such/folder/out.pdf";
    EXPECT_FALSE(frxExportPages(*Pages, &f));
    ASSERT_EQ(Shown.size(), 1u);
    // Looks for the file name alone, because the rest of the text may depend on the system.
    EXPECT_NE(Shown[0].find("out.pdf"), std::string::npos) << Shown[0];
}

// Files may grow only so far while it lives: writes past the limit fail as
// on a full disk.
class TFileSizeLimit {
public:
    explicit TFileSizeLimit(rlim_t Bytes) {
        // The default action of SIGXFSZ ends the process. Ignored, it lets the write fail with an
        // error code instead, which is what the export has to handle. This must come before the
        // limit is lowered.
        FOldHandler = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &FOld);
        rlimit l = FOld;
        // Lowers the soft limit and leaves the hard one alone, since a process without privileges
        // may raise the soft limit again up to the hard one.
        l.rlim_cur = Bytes;
        ::setrlimit(RLIMIT_FSIZE, &l);
    }
    // Undoes the steps in reverse: the limit goes back first, so there is no moment with a low
    // limit and the deadly default action together.
    ~TFileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &FOld);
        std::signal(SIGXFSZ, FOldHandler);
    }

private:
    rlimit FOld{};
    void (*FOldHandler)(int) = nullptr;
};

TEST_F(ExportFilterTest, FullDiskLeavesNothingHalfWritten) {
    TfrxPDFExportFilter f(*Pages);
    f.FileName = Folder / "full.pdf";
    bool ok = true;
    {
        // The inner block ends the limit before the checks below, so that output written by the
        // test run itself is not cut off at 4096 bytes.
        TFileSizeLimit limit(4096);
        ok = frxExportPages(*Pages, &f);
    }
    EXPECT_FALSE(ok);
    ASSERT_EQ(Shown.size(), 1u);
    EXPECT_NE(Shown[0].find("The following error(s) have occured:"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(f.FileName));
    // Stricter than the line above: a temporary file under another name would fail the test too.
    EXPECT_TRUE(std::filesystem::is_empty(Folder.Path()));
}

TEST_F(ExportFilterTest, PictureFilterWritesAFilePerPage) {
    TfrxImageExportFilter f;
    f.FileName = Folder / "p.png";
    f.PageNumbers = "3,1";
    ASSERT_TRUE(frxExportPages(*Pages, &f));
    // Names carry the page number in the report, not a running count, and "3,1" is written in
    // ascending order.
    EXPECT_EQ(f.Written, (std::vector<std::string>{Folder / "p-1.png", Folder / "p-3.png"}));
    for (const auto& n : f.Written) EXPECT_TRUE(std::filesystem::exists(n));
}

}  // namespace

namespace {

// Hands out the memo texts and widths as they reach the filter.
class TMemoFilter : public TfrxCustomExportFilter {
public:
    std::vector<std::string> Texts;
    std::vector<double> Widths;
    void ExportObject(TfrxComponent* Obj) override {
        if (auto* m = dynamic_cast<TfrxCustomMemoView*>(Obj)) {
            // Line ends at the end of the text are cut below, so the expected string can be
            // compared without them.
            std::string t = WideToUtf8(m->Text());
            while (!t.empty() && (t.back() == '\n' || t.back() == '\r')) t.pop_back();
            Texts.push_back(t);
            Widths.push_back(static_cast<double>(m->Width()));
        }
    }
};

TEST_F(ExportFilterTest, MemosGetTheirMacrosFilledAndTheirWidth) {
    TfrxPreviewPages pages(&Report);
    auto* page = Add<TfrxReportPage>(&Report, "PageM");
    page->SetDefaults();
    auto* band = Add<TfrxMasterData>(page, "DataM");
    band->SetBounds(0, 0, 700, 20);
    auto* memo = Add<TfrxMemoView>(band, "MemoM");
    // The width of 500 is far more than the text needs. Only if AutoWidth has been applied by the
    // time the filter sees the memo does the width drop below it.
    memo->SetBounds(0, 0, 500, 18);
    memo->SetText(u"Page 1 of [TotalPages#], [copyname#]done");
    memo->AutoWidth = true;
    pages.StartPreparation();
    pages.RegisterSourcePage(page);
    pages.StartPass();
    pages.NewPreparedPage(page);
    pages.AddBand(band);
    // A second, empty page makes the total 2. The memo went out on page 1 before this was known,
    // so [TotalPages#] has to be filled in later than AddBand, and [copyname#] turns into nothing.
    pages.NewPreparedPage(page);
    pages.EndPreparation();
    TMemoFilter f;
    f.PageNumbers = "1";
    ASSERT_TRUE(frxExportPages(pages, &f));
    ASSERT_EQ(f.Texts.size(), 1u);
    EXPECT_EQ(f.Texts[0], "Page 1 of 2, done");
    // Loose bounds, since the measured width depends on the fonts at hand.
    EXPECT_GT(f.Widths[0], 20);
    EXPECT_LT(f.Widths[0], 500);
}

}  // namespace
