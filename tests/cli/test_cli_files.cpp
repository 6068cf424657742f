// qrep-cli as a whole process: inputs that are not regular files, outputs
// that fail, and files that must survive a failed write.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <thread>

#include "tests/cli/cli_process.h"
#include "tests/cli/cli_run.h"
#include "tests/support/data_file_writer.h"

namespace {
using V = FixtureValue;

// A data file whose text export is well over 64 KB.
std::string BigImage() {
    // The longest text has 34 characters and fits the 41 declared. Dumped, a typical line takes
    // about 40 bytes, so 3000 of them come to roughly 120 KB.
    TDataFileFixtureWriter w({{"name", 1, 41}, {"qty", 3, 4}});
    for (int i = 0; i < 3000; ++i) w.addRecord({V::text("record number " + std::to_string(i) + " of the big file"), V::integer(i)});
    return w.bytes();
}

// Sample data files by absolute path, so they are found even when the program is started in
// another folder.
std::string Sample(const char* name) { return std::string(QREP_SOURCE_DIR "/samples/save/") + name; }

// The stream is a temporary destroyed at the end of its statement, so the bytes are flushed and
// the file closed before another process gets the path. An existing file is truncated.
std::string WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

TEST(CliProcess, HelpAndErrorsGoToTheirStreamsWithTheirStatus) {
    struct Case { std::vector<std::string> args; int status; const char* out; const char* err; };
    // A text given for a stream has to occur somewhere in it, while an empty one means that the
    // stream must be empty. This catches help that goes to the error stream and errors that leak
    // into the output.
    const Case cases[] = {
        {{"--help"}, 0, "usage: qrep-cli COMMAND", ""},
        {{"-h"}, 0, "Exit status: 0 success, 1 failure, 2 bad command line.", ""},
        {{"--version"}, 0, "qrep-cli ", ""},
        {{"dump", "--help"}, 0, "usage: qrep-cli dump FILE.bin [-o OUT]", ""},
        {{"xml", "check", "-h"}, 0, "usage: qrep-cli xml check FILE", ""},
        {{}, 2, "", "usage:"},
        {{"info", "/nonexistent.bin"}, 1, "", "Cannot open file /nonexistent.bin: No such file or directory\n"},
        {{"dump", Sample("clients.bin"), "-o"}, 2, "", "qrep-cli: option -o needs a value (OUT)\n"},
    };
    for (const Case& c : cases) {
        ProcessRun r = RunCli(c.args);
        const std::string line = c.args.empty() ? "(none)" : c.args[0];
        EXPECT_EQ(r.status, c.status) << line << r.err;
        if (*c.out) EXPECT_NE(r.out.find(c.out), std::string::npos) << line << r.out;
        else EXPECT_EQ(r.out, "") << line;
        if (*c.err) EXPECT_NE(r.err.find(c.err), std::string::npos) << line << r.err;
        else EXPECT_EQ(r.err, "") << line;
    }
}

TEST(CliProcess, PipesAndFifosAreReadOnce) {
    const std::string file = Sample("clients.bin");
    const std::string bytes = ReadWhole(file);
    for (const char* command : {"dump", "info"}) {
        SCOPED_TRACE(command);
        // The run on the regular file is the reference; reading the same bytes from a pipe must
        // print exactly the same.
        ProcessRun direct = RunCli({command, file});
        ASSERT_EQ(direct.status, 0) << direct.err;
        ProcessOptions piped;
        piped.input = bytes;
        // A pipe cannot be rewound or opened again for its contents, so the command has to manage
        // with one pass over the bytes.
        ProcessRun r = RunCli({command, "/dev/stdin"}, piped);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, direct.out);

        // A FIFO with a writer that writes once and goes away.
        const ScratchFolder fifoDir("fifo");
        const std::string fifo = fifoDir + "/data.bin";
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        // The writer runs beside the command because a FIFO needs both ends open. Opening it
        // without blocking and trying again until a deadline lets the thread finish even if the
        // command never opens its end; a blocking open would then hang the test.
        std::thread writer([&] {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            int fd = -1;
            while (fd < 0 && std::chrono::steady_clock::now() < deadline) {
                fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);  // fails until the reader is there
                if (fd < 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            if (fd < 0) return;
            ::fcntl(fd, F_SETFL, 0);
            // The descriptor is blocking again by now, so a full pipe makes the write wait instead
            // of failing. One call may still take only part of the data, hence the loop.
            for (size_t done = 0; done < bytes.size();) {
                const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
                if (n <= 0) break;
                done += static_cast<size_t>(n);
            }
            ::close(fd);
        });
        // A command that opened the FIFO a second time would wait for a writer that is gone; the
        // time limit turns that hang into a failure.
        ProcessOptions limited;
        limited.timeoutSeconds = 30;
        ProcessRun f = RunCli({command, fifo}, limited);
        // The thread uses local variables by reference and has to be joined before they go out of
        // scope; destroying a thread that was not joined would end the test program.
        writer.join();
        EXPECT_EQ(f.status, 0) << f.err;
        EXPECT_EQ(f.out, direct.out);
    }
}

TEST(CliProcess, AFullStandardOutputFails) {
    const ScratchFolder dir("full");
    const std::string data = WriteFile(dir + "/big.bin", BigImage());
    const std::string xml = WriteFile(dir + "/t.fr3", "<?xml version=\"1.0\"?><a b=\"1\"/>");
    const std::string script = WriteFile(dir + "/s.pas", "begin end.");
    // Writing to /dev/full always fails for lack of space. The list mixes long outputs with very
    // short ones such as --help, which may sit in a buffer until the end, so an error in the last
    // flush has to be reported too.
    const std::vector<std::string> cases[] = {
        {"dump", data},
        {"info", data},
        {"export", "--format", "txt", data, "-o", "-"},
        {"xml", "format", xml},
        {"script", "tree", script},
        {"--help"},
        {"dump", data, "-o", "/dev/full"},
        {"export", "--format", "html", data, "-o", "/dev/full"},
        {"xml", "format", xml, "-o", "/dev/full"},
    };
    for (const auto& args : cases) {
        ProcessOptions o;
        o.stdoutPath = "/dev/full";
        ProcessRun r = RunCli(args, o);
        EXPECT_EQ(r.status, 1) << args[0] << " " << args.back();
        EXPECT_EQ(r.err, "Stream write error: No space left on device\n") << args[0] << " " << args.back();
    }
}

// Each case writes OUT over an old file and fails midway.
const std::vector<std::vector<std::string>>& FailingWrites() {
    // IN and OUT stand for the real paths, which Filled puts in for each test.
    static const std::vector<std::vector<std::string>> cases = {
        {"export", "--format", "txt", "IN", "-o", "OUT"},
        {"export", "--format", "html", "IN", "-o", "OUT"},
        {"export", "--format", "xls", "IN", "-o", "OUT"},
        {"dump", "IN", "-o", "OUT"},
    };
    return cases;
}

std::vector<std::string> Filled(std::vector<std::string> args, const std::string& in, const std::string& out) {
    // The list was passed by value, so the shared templates keep their placeholders. Only an
    // argument that is exactly IN or OUT is replaced.
    for (std::string& a : args) a = a == "IN" ? in : a == "OUT" ? out : a;
    return args;
}

TEST(CliProcess, AFileSizeLimitLeavesTheOldFileAndNoFragment) {
    const ScratchFolder dir("fsize");
    const std::string in = WriteFile(dir + "/big.bin", BigImage());
    const std::string out = dir + "/out.txt";
    for (const auto& args : FailingWrites()) {
        // Each round starts again from known contents, so a file damaged by one command cannot
        // hide what the next one does.
        WriteFile(out, "old");
        ProcessOptions o;
        o.fileSizeLimit = 50000;  // below each output
        ProcessRun r = RunCli(Filled(args, in, out), o);
        EXPECT_EQ(r.status, 1) << args[2];
        EXPECT_EQ(r.err, "Stream write error: File too large\n") << args[2];
        EXPECT_EQ(ReadWhole(out), "old") << args[2];
        // The listing would show a temporary file left behind by the failed write, which the check
        // of the old contents cannot.
        EXPECT_EQ(FolderNames(dir), (std::vector<std::string>{"big.bin", "out.txt"})) << args[2];
    }
    // Without the limit the same lines replace the file.
    for (const auto& args : FailingWrites()) {
        WriteFile(out, "old");
        ProcessRun r = RunCli(Filled(args, in, out));
        EXPECT_EQ(r.status, 0) << r.err;
        // This also proves that the limit of 50000 bytes above really cut each output short.
        EXPECT_GT(ReadWhole(out).size(), 65536u) << args[2];
    }
}

TEST(CliProcess, AFullFileSystemLeavesTheOldFileAndNoFragment) {
    // A 64 KB file system of its own, where the system allows making one.
    const ScratchFolder dir("tmpfs");
    const std::string in = WriteFile(dir + "/big.bin", BigImage());
    const std::string mount = dir + "/small";
    std::filesystem::create_directories(mount);
    for (const auto& args : FailingWrites()) {
        std::string line;
        for (const std::string& a : Filled(args, in, mount + "/out.txt")) line += " '" + a + "'";
        // The script prints all that is checked: the command's message, its status, the old file
        // and the folder listing. Errors are joined to the output to keep them in order. The bare
        // echo ends the line after "old", which has no line break of its own, and ls -A would also
        // show a hidden leftover file.
        const std::string script = "mount -t tmpfs -o size=64k qrep-test '" + mount + "' 2>/dev/null || exit 77\n"
                                   "printf old > '" + mount + "/out.txt'\n"
                                   "'" + CliProgram() + "'" + line + " 2>&1\n"
                                   "echo \"status $?\"; cat '" + mount + "/out.txt'; echo; ls -A '" + mount + "'\n";
        // A mount namespace of its own; a user that is not root maps itself to root in a user namespace.
        ProcessRun r = ::geteuid() == 0
                           ? RunProcess({"/usr/bin/unshare", "-m", "--propagation", "private", "/bin/sh", "-c", script})
                           : RunProcess({"/usr/bin/unshare", "-r", "-m", "/bin/sh", "-c", script});
        // 77 comes from the script when the mount fails; the others mean that unshare was refused
        // or a program was not found. A failing qrep-cli is not mistaken for these, because its
        // status is only printed and the script goes on.
        if (r.status == 77 || r.status == 1 || r.status == 127)
            GTEST_SKIP() << "no small file system can be mounted here; the file size limit test covers this";
        EXPECT_EQ(r.out, "Stream write error: No space left on device\nstatus 1\nold\nout.txt\n") << args[2];
    }
}

TEST(CliProcess, AReadOnlyFolderIsReportedAndKeepsItsFile) {
    // Permission bits do not stop root, so under root the commands have to run as another user for
    // the folder to be read-only at all.
    const bool root = ::geteuid() == 0;
    const ScratchFolder dir("readonly");
    const std::string in = WriteFile(dir + "/big.bin", BigImage());
    const std::string locked = dir + "/locked";
    std::filesystem::create_directories(locked);
    WriteFile(locked + "/out.txt", "old");
    ::chmod(in.c_str(), 0644);
    ::chmod(dir.Path().c_str(), 0755);
    ::chmod(locked.c_str(), 0555);
    ProcessOptions o;
    o.asNobody = root;  // root may write anywhere: the test runs as nobody then
    // This run only reads, so its failure means that the user cannot be switched or cannot reach
    // the files. The test is then skipped instead of blaming the write checks.
    ProcessRun probe = RunCli({"info", in}, o);
    if (probe.status != 0) GTEST_SKIP() << "cannot run qrep-cli as another user here: " << probe.err;
    for (const auto& args : FailingWrites()) {
        ProcessRun r = RunCli(Filled(args, in, locked + "/out.txt"), o);
        EXPECT_EQ(r.status, 1) << args[2];
        EXPECT_EQ(r.err, "Cannot create file " + locked + "/out.txt: Permission denied\n") << args[2];
        EXPECT_EQ(ReadWhole(locked + "/out.txt"), "old");
        // Neither the old file nor its folder may change: no temporary file is left beside it.
        EXPECT_EQ(FolderNames(locked), (std::vector<std::string>{"out.txt"}));
    }
    // A file that may not be written is not replaced through its folder.
    ::chmod(locked.c_str(), 0777);
    ::chmod((locked + "/out.txt").c_str(), 0444);
    // The folder now allows replacing the file by a rename although the file itself is read-only,
    // so the command has to respect the file's own permissions.
    ProcessRun r = RunCli({"dump", in, "-o", locked + "/out.txt"}, o);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Cannot create file " + locked + "/out.txt: Permission denied\n");
    EXPECT_EQ(ReadWhole(locked + "/out.txt"), "old");
    ::chmod(locked.c_str(), 0755);
}

TEST(CliProcess, DoubleDashEndsTheOptions) {
    const ScratchFolder dir("dash");
    WriteFile(dir + "/-x.bin", ReadWhole(Sample("goods.bin")));
    ProcessOptions o;
    // The file has to be named relative to its folder, since only a bare name starts with the dash
    // under test.
    o.cwd = dir;
    // Without the double dash the name is read as an option, which makes the command line invalid.
    EXPECT_EQ(RunCli({"info", "-x.bin"}, o).status, 2);
    ProcessRun r = RunCli({"info", "--", "-x.bin"}, o);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, RunCli({"info", Sample("goods.bin")}).out);
}
}  // namespace

namespace {
TEST(CliProcess, AnEndlessUnitStopsAtTheLimit) {
    const ScratchFolder dir("endless");
    // The link looks like an ordinary unit but never reaches an end, so the limit has to apply to
    // the bytes read while reading. Waiting for the end of the file would use up memory.
    std::filesystem::create_symlink("/dev/zero", dir + "/zero.pas");
    const std::string script = WriteFile(dir + "/main.pas", "uses 'zero.pas';\nbegin end.\n");
    ProcessRun r = RunCli({"script", "check", script});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("/zero.pas: it is longer than 256 MB"), std::string::npos) << r.err;
}
}  // namespace
