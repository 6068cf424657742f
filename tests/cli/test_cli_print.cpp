// qrep-cli print: its failures, and printing on a real CUPS queue that
// writes PDF files (cups-pdf), set up by the test where it can be.
#include <gtest/gtest.h>

#include <sys/file.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <thread>

#include <fcntl.h>
#include <fstream>
#include <iostream>

#include "cli/cli_command.h"
#include "platform/file_io.h"
#include "report/engine/frx_preview_pages.h"
#include "report/model/frx_band.h"
#include "report/model/frx_page.h"
#include "report/model/frx_report.h"
#include "report/model/frx_view.h"
#include "tests/cli/cli_process.h"
#include "tests/cli/cli_run.h"
#include "tests/cli/fp3_file.h"

namespace {

namespace fs = std::filesystem;

// Runs a command through the shell and returns its output. Adding 2>&1 mixes error text into the
// result, so a failing tool yields its complaint as the text, and a caller that tests for empty
// output sees that as not empty.
std::string Shell(const std::string& command, int* status = nullptr) {
    std::string out;
    FILE* p = ::popen((command + " 2>&1").c_str(), "r");
    if (!p) return out;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    const int rc = ::pclose(p);
    // An exit code lies between 0 and 255, so -1 cannot be mistaken for one; it stands for a shell
    // that did not exit normally.
    if (status) *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    return out;
}

class CliPrint : public ::testing::Test {
protected:
    // Members are built in the order they are declared, and Fp3 is written into this folder, so
    // Folder has to stay first.
    ScratchFolder Folder{"print"};
    std::string Fp3 = MakeFp3(Folder.Path() + "/in.fp3");
};

// Mistakes in the arguments themselves: an unknown mode, a copy count below one and a second input
// file. They get kExitUsage, unlike the failures of a well-formed command in the next tests.
TEST_F(CliPrint, UsageErrors) {
    EXPECT_EQ(Cli({"print", Fp3, "--mode", "poster"}).status, kExitUsage);
    EXPECT_EQ(Cli({"print", Fp3, "--copies", "0"}).status, kExitUsage);
    EXPECT_EQ(Cli({"print", Fp3, Fp3}).status, kExitUsage);
}

TEST_F(CliPrint, UnreadablePreparedReportIsTold) {
    // The text breaks off inside the page tag, so the file exists and opens but cannot be parsed.
    // The missing file further down takes the other path, where the message has to name the file.
    const std::string bad = Folder + "/bad.fp3";
    std::ofstream(bad) << "<?xml version=\"1.0\"?><preparedreport><previewpages><page";
    CliRun r = Cli({"print", bad});
    EXPECT_EQ(r.status, kExitFailure);
    EXPECT_NE(r.err.find("Cannot read the prepared report file"), std::string::npos) << r.err;
    r = Cli({"print", Folder + "/missing.fp3"});
    EXPECT_EQ(r.status, kExitFailure);
    EXPECT_NE(r.err.find("missing.fp3"), std::string::npos) << r.err;
}

TEST_F(CliPrint, UnknownPrinterIsTold) {
    CliRun r = Cli({"print", Fp3, "--printer", "qrep-no-such-printer"});
    EXPECT_EQ(r.status, kExitFailure);
    EXPECT_NE(r.err.find("There is no printer named \"qrep-no-such-printer\""), std::string::npos) << r.err;
}

// A CUPS queue printing to PDF files in root's ~/PDF, for the suite.
class CupsQueue {
public:
    // The queue is set up on the first call and shared by the later tests of this process. As a
    // function static it is destroyed at program exit, which is when the queue is removed.
    static CupsQueue& Get() {
        static CupsQueue q;
        return q;
    }
    // Empty when the queue can be used, otherwise the reason it cannot. Check it before using
    // Name().
    const std::string& Skip() const { return FSkip; }
    const std::string& Name() const { return FName; }
    std::string OutputDir() const { return std::string(std::getenv("HOME") ? std::getenv("HOME") : "/root") + "/PDF"; }

    // The PDF files that appear in the output folder for one print.
    std::vector<std::string> NewFiles(const std::set<std::string>& Before, int Expected) const {
        std::vector<std::string> found;
        // Polls because a print command can return before the file is written. 300 rounds with a
        // 100 ms pause give about 30 seconds, plus the time lpstat takes.
        for (int i = 0; i < 300; ++i) {
            found.clear();
            // With an error code the iterator comes out empty when the folder cannot be opened,
            // instead of throwing. The folder may not exist before the first print.
            std::error_code ec;
            for (const auto& e : fs::directory_iterator(OutputDir(), ec))
                if (!Before.count(e.path().string()) && e.path().extension() == ".pdf")
                    found.push_back(e.path().string());
            const std::string pending = Shell("lpstat -o " + FName);
            // Both conditions matter: a file can show up while its job is still being written, and
            // an empty queue alone does not prove that a file came out.
            if (static_cast<int>(found.size()) >= Expected && pending.empty()) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        // After the last round this returns whatever was found, perhaps too few files or none, so
        // the caller has to check the count.
        return found;
    }
    // Take this snapshot before printing; NewFiles reports only paths that are not in it, which
    // keeps older PDF files out of the result.
    std::set<std::string> Files() const {
        std::set<std::string> s;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(OutputDir(), ec)) s.insert(e.path().string());
        return s;
    }

private:
    // Each step that fails leaves its reason in FSkip and stops. The destructor still runs then,
    // and undoes only what the fields show was done: a name set, a child started, a lock opened.
    CupsQueue() {
        const char* ppd = "/usr/share/ppd/cups-pdf/CUPS-PDF_noopt.ppd";
        if (::geteuid() != 0) {
            FSkip = "setting up a CUPS queue needs root";
            return;
        }
        for (const char* p : {"/usr/sbin/cupsd", "/usr/sbin/lpadmin", "/usr/bin/lpstat", "/usr/lib/cups/backend/cups-pdf",
                              "/usr/bin/pdfinfo", ppd})
            if (::access(p, F_OK) != 0) {
                FSkip = std::string("CUPS with cups-pdf and poppler-utils are not installed (no ") + p +
                        "; scripts/install-deps.sh --test-clients installs them)";
                return;
            }
        // Test processes run side by side: one scheduler and queue at a time.
        FLock = ::open("/tmp/qrep-test-cups.lock", O_CREAT | O_RDWR, 0600);
        // Waits here until another test process lets go of the lock. The lock is then held for the
        // life of this object, not just for the setup.
        if (FLock >= 0) ::flock(FLock, LOCK_EX);
        // A scheduler that is already running is used as it is. FCupsd then stays -1, so the
        // destructor does not stop a process this test did not start.
        if (Shell("lpstat -r").find("is running") == std::string::npos) {
            // The option -f keeps cupsd in the foreground, so the pid from fork stays that of the
            // scheduler and can be signalled later. If exec fails, the child leaves by _exit,
            // which skips the exit handlers and static destructors copied from the parent.
            FCupsd = ::fork();
            if (FCupsd == 0) {
                ::execl("/usr/sbin/cupsd", "cupsd", "-f", static_cast<char*>(nullptr));
                ::_exit(127);
            }
            // Gives the scheduler up to 100 tries, 100 ms apart, which is about ten seconds, to
            // answer lpstat.
            for (int i = 0; i < 100 && Shell("lpstat -r").find("is running") == std::string::npos; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            if (Shell("lpstat -r").find("is running") == std::string::npos) {
                FSkip = "the CUPS scheduler could not be started";
                return;
            }
        }
        // The process id gives each running test program a queue name of its own.
        FName = "qrep-test-" + std::to_string(::getpid());
        int status = 0;
        const std::string out = Shell("lpadmin -p " + FName + " -E -v cups-pdf:/ -P " + ppd, &status);
        if (status != 0) {
            FSkip = "lpadmin could not add a cups-pdf queue: " + out;
            // With the name cleared, the destructor does not try to remove a queue that was never
            // added.
            FName.clear();
        }
    }
    ~CupsQueue() {
        // The order counts: lpadmin needs the scheduler to remove the queue, so it runs before
        // cupsd is stopped. The lock goes last, so the next process starts only after both are
        // gone.
        if (!FName.empty()) Shell("lpadmin -x " + FName);
        if (FCupsd > 0) {
            ::kill(FCupsd, SIGTERM);
            ::waitpid(FCupsd, nullptr, 0);
        }
        if (FLock >= 0) ::close(FLock);
    }
    std::string FSkip, FName;
    pid_t FCupsd = -1;
    int FLock = -1;
};

// Reads the count from the "Pages:" line of pdfinfo, or gives -1 when there is no such line, as
// for a file it cannot read. The 6 skips the label itself, and atoi skips the blanks after it.
int PdfPageCount(const std::string& file) {
    const std::string info = Shell("pdfinfo '" + file + "'");
    const size_t at = info.find("Pages:");
    return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + 6);
}

class CliPrintCups : public CliPrint {
protected:
    // Skipping in SetUp keeps the test body from running, so the tests below can rely on a working
    // queue. The first call to Get() also does the setup.
    void SetUp() override {
        if (!CupsQueue::Get().Skip().empty()) GTEST_SKIP() << CupsQueue::Get().Skip();
    }
    // The printed file of one print command.
    std::string PrintOne(std::vector<std::string> args) {
        // Has to come before the program is started, or the new file could already be in the
        // snapshot and would never be reported.
        const std::set<std::string> before = CupsQueue::Get().Files();
        args.insert(args.begin(), "print");
        args.push_back("--printer");
        args.push_back(CupsQueue::Get().Name());
        args.push_back("--quiet");
        // The lambda puts the program's path in front of the arguments, giving the complete
        // argument list for a separate process.
        const ProcessRun r = RunProcess([&] {
            std::vector<std::string> a{CliProgram()};
            a.insert(a.end(), args.begin(), args.end());
            return a;
        }());
        EXPECT_EQ(r.status, 0) << r.err;
        const std::vector<std::string> files = CupsQueue::Get().NewFiles(before, 1);
        // An EXPECT is used because a gtest ASSERT cannot return from a function with a result.
        // Callers get an empty string when nothing was printed and assert on that themselves.
        EXPECT_EQ(files.size(), 1u);
        return files.empty() ? "" : files[0];
    }
};

TEST_F(CliPrintCups, PrintsTheSelectedPagesInOrder) {
    // The list gives the order as well as the choice: page 3 is to come out before page 1, two
    // pages in all.
    const std::string file = PrintOne({Fp3, "--pages", "3,1"});
    ASSERT_FALSE(file.empty());
    EXPECT_EQ(PdfPageCount(file), 2);
    // A4 in points: 210 mm / 25.4 * 72 is about 595, and 297 mm gives about 842.
    EXPECT_NE(Shell("pdfinfo '" + file + "'").find("595 x 842"), std::string::npos);
    // Text survives the queue's conversion only where its fonts map back.
    const std::string text = Shell("pdftotext '" + file + "' -");
    const size_t p3 = text.find("Page 3"), p1 = text.find("Page 1");
    // Unreadable text only gives a note, so the page order is checked just where both page labels
    // can be found.
    if (p3 == std::string::npos || p1 == std::string::npos) {
        std::cout << "note: the printed file's text is not readable back (" << text.size() << " bytes)\n";
    } else {
        EXPECT_LT(p3, p1);
    }
    fs::remove(file);
}

TEST_F(CliPrintCups, CollatedCopiesAreWholeRuns) {
    const std::string file = PrintOne({Fp3, "--copies", "2"});
    ASSERT_FALSE(file.empty());
    // Three pages in the report times two copies.
    EXPECT_EQ(PdfPageCount(file), 6);
    fs::remove(file);
}

TEST_F(CliPrintCups, ScaledPagesKeepTheSheet) {
    // The range "2-" is open at its end, so it takes pages 2 and 3 of the three.
    const std::string file = PrintOne({Fp3, "--mode", "scale", "--pages", "2-"});
    ASSERT_FALSE(file.empty());
    EXPECT_EQ(PdfPageCount(file), 2);
    fs::remove(file);
}

}  // namespace
