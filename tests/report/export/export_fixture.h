// A prepared report made by hand as the engine would make it: three A4
// pages and one landscape page, a title and rows of text, a line, the same
// picture on two pages, memos with links, an outline and an anchor.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/file_io.h"
#include "platform/graphics/canvas.h"
#include "report/engine/frx_preview_pages.h"
#include "report/model/frx_band.h"
#include "report/model/frx_page.h"
#include "report/model/frx_report.h"
#include "report/model/frx_view.h"
#include "tests/report/model/model_fixture.h"

// A folder of its own for one test, removed at the end.
class ExportFolder {
public:
    ExportFolder() {
        // The counter separates folders within one process and the process id separates processes.
        static int n = 0;
        FPath = (std::filesystem::temp_directory_path() /
                 ("qrep-export-" + std::to_string(::getpid()) + "-" + std::to_string(++n)))
                    .string();
        // A process id can come round again, so a folder left by an earlier run is cleared before
        // use.
        std::filesystem::remove_all(FPath);
        std::filesystem::create_directories(FPath);
    }
    ~ExportFolder() {
        std::error_code ignored;
        // The error_code form keeps a failed removal from throwing out of the destructor.
        std::filesystem::remove_all(FPath, ignored);
    }
    std::string operator/(const std::string& name) const { return FPath + "/" + name; }
    const std::string& Path() const { return FPath; }

private:
    std::string FPath;
};

class ExportTest : public ModelTest {
protected:
    TfrxReport Report;
    // Declared after Report, and so destroyed before the report it was built on.
    std::unique_ptr<TfrxPreviewPages> Pages;
    ExportFolder Folder;

    static constexpr int kRowsPerPage = 5;

    // Designs two source pages, then plays the engine's part by hand: it registers both, starts a
    // pass, adds bands page by page and ends the preparation. The result is four prepared pages,
    // indexes 0 to 2 upright and 3 landscape, ready for a test to export.
    void SetUp() override {
        ModelTest::SetUp();
        Report.EngineOptions()->NewSilentMode = simSilent;
        auto* page = Add<TfrxReportPage>(&Report, "Page1");
        page->SetDefaults();
        auto* wide = Add<TfrxReportPage>(&Report, "Page2");
        wide->SetDefaults();
        wide->SetOrientation(poLandscape);

        auto* header = Add<TfrxPageHeader>(page, "PageHeader1");
        header->SetBounds(0, 0, 718, 40);
        auto* title = Add<TfrxMemoView>(header, "Title");
        title->SetBounds(0, 0, 400, 30);
        title->SetText(u"Sales report");
        auto* rule = Add<TfrxLineView>(header, "Rule");
        rule->SetBounds(0, 36, 718, 0);
        auto* logo = Add<TfrxPictureView>(header, "Logo");
        logo->SetBounds(600, 0, 40, 30);
        logo->Picture()->LoadFromBytes(LogoPng());

        auto* band = Add<TfrxMasterData>(page, "MasterData1");
        band->SetBounds(0, 0, 718, 20);
        auto* row = Add<TfrxMemoView>(band, "Row");
        row->SetBounds(0, 0, 300, 18);

        auto* links = Add<TfrxMasterData>(page, "MasterData2");
        links->SetBounds(0, 0, 718, 20);
        auto* site = Add<TfrxMemoView>(links, "Site");
        site->SetBounds(10, 0, 200, 18);
        site->SetText(u"Our site");
        // Letters outside ASCII and a query string give the filters an address that is more than
        // plain text.
        site->URL = Utf8ToAnsi("https://example.com/отчёт?a=1");
        auto* jump = Add<TfrxMemoView>(links, "Jump");
        jump->SetBounds(300, 0, 200, 18);
        jump->SetText(u"To the totals");
        // Written in lower case while the anchor added at the end is "Totals", so the link
        // resolves only if case is ignored.
        jump->URL = "#totals";

        auto* wideBand = Add<TfrxMasterData>(wide, "MasterData3");
        wideBand->SetBounds(0, 0, 1000, 20);
        auto* total = Add<TfrxMemoView>(wideBand, "Total");
        total->SetBounds(0, 0, 400, 18);
        total->SetText(u"Grand total");
        auto* back = Add<TfrxMemoView>(wideBand, "Back");
        back->SetBounds(500, 0, 200, 18);
        back->SetText(u"Back to the start");
        back->URL = "@1";

        Pages = std::make_unique<TfrxPreviewPages>(&Report);
        TfrxPreviewPages& p = *Pages;
        p.StartPreparation();
        p.RegisterSourcePage(page);
        p.RegisterSourcePage(wide);
        p.StartPass();
        // Runs on across the pages: rows 1 to 5, then 6 to 10, then 11 to 15.
        int n = 0;
        for (int pg = 0; pg < 3; ++pg) {
            p.NewPreparedPage(page);
            header->SetTop(0);
            // Pages 0 and 1 show the picture and page 2 does not, so the same image occurs exactly
            // twice.
            logo->SetVisible(pg < 2);
            p.AddBand(header);
            // Going back to the root first keeps each "Part" item from ending up below the
            // previous page's items.
            p.Outline()->LevelRoot();
            p.Outline()->AddItem("Part " + std::to_string(pg + 1), 0);
            for (int r = 0; r < kRowsPerPage; ++r) {
                // One band and one memo serve for every row, so position and text must be set
                // before AddBand. The tops run 40, 60, 80, 100, 120, starting right under the 40
                // high header.
                band->SetTop(40 + r * 20);
                row->SetText(u"Row " + Utf8ToWide(std::to_string(++n)));
                p.AddBand(band);
                // The third row of each page, numbers 3, 8 and 13, gets an outline item at its own
                // top, 80.
                if (r == 2) {
                    p.Outline()->AddItem("Row " + std::to_string(n), 40 + r * 20);
                    p.Outline()->LevelUp();
                }
            }
            if (pg == 0) {
                // 40 + 5 * 20 = 140, just where the last row ends.
                links->SetTop(40 + kRowsPerPage * 20);
                p.AddBand(links);
            }
        }
        p.NewPreparedPage(wide);
        p.Outline()->LevelRoot();
        p.Outline()->AddItem("Totals", 100);
        wideBand->SetTop(100);
        p.AddBand(wideBand);
        // No engine runs here, so the height AddAnchor records is set by hand, equal to the top of
        // the band with the total.
        p.Engine.CurY = 100;
        p.AddAnchor("Totals");
        p.EndPreparation();
    }

    // A 4 by 3 picture in two colours.
    static std::string LogoPng() {
        // Made once per process, so every Logo in the run is loaded from identical bytes.
        static const std::string bytes = [] {
            TBitmap b(4, 3);
            b.Canvas().Brush = {0x0000FF, bsSolid};
            // Fills the left half only; the other two columns keep the bitmap's initial colour,
            // which gives the second colour.
            b.Canvas().FillRect(0, 0, 2, 3);
            const std::string name = (std::filesystem::temp_directory_path() /
                                      ("qrep-logo-" + std::to_string(::getpid()) + ".png"))
                                         .string();
            // The PNG goes through a temporary file, which is read back and then deleted at once.
            b.SaveToFile(name);
            std::string s = ReadFileBytes(name);
            std::remove(name.c_str());
            return s;
        }();
        return bytes;
    }
};

// The path of an outside program, or "" when it is not installed.
inline std::string FindProgram(const char* name) {
    // Looks in these folders in order and takes the first executable match; PATH is not searched.
    for (const char* dir : {"/usr/bin/", "/usr/local/bin/", "/bin/"}) {
        const std::string path = std::string(dir) + name;
        if (::access(path.c_str(), X_OK) == 0) return path;
    }
    return "";
}

// Standard output of a command line, and its exit status.
inline std::string RunProgram(const std::string& command, int* status = nullptr) {
    std::string out;
    FILE* p = ::popen(command.c_str(), "r");
    // When the command can't be started, status is left as the caller set it, so give it a value
    // beforehand.
    if (!p) return out;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    const int rc = ::pclose(p);
    // Only a normal exit has an exit code; a program ended by a signal is reported as -1.
    if (status) *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    return out;
}
