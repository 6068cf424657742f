/*
 * Checks reading whole files, writing files that take effect only at Commit, and telling whether
 * two paths name one file. Folder gives a test its own directory, Put and Get write and read
 * contents, and Names lists what is there, which exposes leftover temporary files. Devices such as
 * /dev/zero and /dev/full supply endless input and failing writes.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/exception.h"
#include "platform/file_io.h"

namespace {
namespace fs = std::filesystem;

// A fresh folder, removed at the end of the test.
class Folder {
public:
    // The process id keeps test programs running side by side apart, and the name does the same
    // for tests within one. An old folder of the same name is cleared first.
    explicit Folder(const std::string& name)
        : FPath((fs::temp_directory_path() / ("qrep-file-io-" + std::to_string(::getpid()) + "-" + name)).string()) {
        fs::remove_all(FPath);
        fs::create_directories(FPath);
    }
    ~Folder() {
        // With an error code, remove_all reports file system errors without throwing; an exception
        // leaving a destructor would end the program.
        std::error_code ignored;
        fs::remove_all(FPath, ignored);
    }
    operator const std::string&() const { return FPath; }
    const std::string& Path() const { return FPath; }
    std::string operator+(const char* tail) const { return FPath + tail; }

private:
    std::string FPath;
};

std::string Put(const std::string& path, const std::string& bytes) {
    // The temporary stream closes at the end of this statement, so the bytes are in the file
    // before the path is returned.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

// The view belongs to a temporary TFileBytes, so its bytes are copied out before that object is
// gone.
std::string Get(const std::string& path) { return std::string(TFileBytes(path).View()); }

std::vector<std::string> Names(const std::string& dir) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
    // The directory iterator promises no order, and the tests compare whole lists.
    std::sort(out.begin(), out.end());
    return out;
}

TEST(FileBytes, ReadsRegularFilesAndStreamsWhole) {
    const Folder dir("read");
    const std::string big(300000, 'x');
    EXPECT_TRUE(TFileBytes(Put(dir + "/big", big)).Mapped());
    EXPECT_EQ(Get(dir + "/big"), big);
    EXPECT_EQ(Get(Put(dir + "/empty", "")), "");
    // Files of the /proc kind have the size 0 and yet content.
    EXPECT_NE(Get("/proc/self/status").find("Name:"), std::string::npos);
}

TEST(FileBytes, StopsAStreamAtItsLimit) {
    try {
        // /dev/zero never ends, so only the limit stops the reading. 1 << 20 bytes is the 1 MB in
        // the message.
        TFileBytes bytes("/dev/zero", int64_t(1) << 20);
        FAIL();
    } catch (const EReadError& e) {
        EXPECT_EQ(e.Message(), "Cannot read file /dev/zero: it is longer than 1 MB, the limit for a file that is "
                               "not a regular file");
    }
    // /dev/null ends at once, so even a limit of 0 is not exceeded.
    EXPECT_EQ(TFileBytes("/dev/null", 0).Size(), 0);
}

// The message of the E that f raises; "" when it raises none.
template <class E, class F>
std::string MessageOf(F&& f) {
    // Only E is caught: an exception of another type passes through and fails the calling test.
    try {
        f();
    } catch (const E& e) {
        return e.Message();
    }
    return "";
}

TEST(FileBytes, OpenAndCreateErrorsCarryTheReason) {
    const Folder dir("errors");
    struct Case { std::string path; std::string reason; };
    // The second path is the folder itself, which can be neither read nor replaced as a file.
    for (const Case& c : {Case{dir + "/no/such/x", "No such file or directory"}, Case{dir, "Is a directory"}}) {
        EXPECT_EQ(MessageOf<EFOpenError>([&] { TFileBytes bytes(c.path); }),
                  "Cannot open file " + c.path + ": " + c.reason);
        EXPECT_EQ(MessageOf<EFCreateError>([&] { TAtomicFileStream s(c.path); }),
                  "Cannot create file " + c.path + ": " + c.reason);
    }
}

TEST(AtomicFileStream, TheTargetChangesOnlyAtCommit) {
    const Folder dir("commit");
    const std::string target = Put(dir + "/out.txt", "old");
    {
        // The inner block ends without Commit, so the destructor has to discard the new text and
        // the temporary file.
        TAtomicFileStream s(target);
        s.WriteString("new text");
        EXPECT_EQ(Get(target), "old");
        EXPECT_EQ(Names(dir).size(), 2u);  // the target and the temporary file beside it
    }
    // Abandoned: the old file and nothing else.
    EXPECT_EQ(Get(target), "old");
    EXPECT_EQ(Names(dir), std::vector<std::string>{"out.txt"});

    TAtomicFileStream s(target);
    s.WriteString(std::string(100000, 'a'));  // past the buffer
    s.WriteString("b");
    // The position includes bytes still in the buffer: 100000 + 1.
    EXPECT_EQ(s.Seek(0, TSeekOrigin::soCurrent), 100001);
    s.Seek(1, TSeekOrigin::soBeginning);
    // Overwrites the second byte, so the size stays at 100001 although the position has moved
    // back.
    s.WriteString("Z");
    EXPECT_EQ(s.Size(), 100001);
    s.Commit();
    const std::string written = Get(target);
    EXPECT_EQ(written.size(), 100001u);
    EXPECT_EQ(written.substr(0, 3), "aZa");
    EXPECT_EQ(written.back(), 'b');
    EXPECT_EQ(Names(dir), std::vector<std::string>{"out.txt"});
}

TEST(AtomicFileStream, KeepsModeAndLinksAndWritesDevicesDirectly) {
    const Folder dir("keep");
    const std::string real = Put(dir + "/real.txt", "old");
    ::chmod(real.c_str(), 0640);
    fs::create_symlink(real, dir + "/link.txt");
    // Writing through the link must replace the file it points to; replacing the link itself would
    // leave real.txt with the old text.
    TAtomicFileStream s(dir + "/link.txt");
    s.WriteString("new");
    s.Commit();
    EXPECT_TRUE(fs::is_symlink(dir + "/link.txt"));
    EXPECT_EQ(Get(real), "new");
    struct stat st;
    ASSERT_EQ(::stat(real.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);

    // A device stays a device.
    TAtomicFileStream null("/dev/null");
    null.WriteString("x");
    null.Commit();
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
    TAtomicFileStream full("/dev/full");
    // /dev/full can be opened, but writing to it fails for lack of space. One byte stays in the
    // buffer, so the error appears at Commit.
    full.WriteString("x");
    try {
        full.Commit();
        FAIL();
    } catch (const EWriteError& e) {
        EXPECT_EQ(e.Message(), "Stream write error: No space left on device");
    }
}

TEST(SameFile, ComparesDeviceAndInode) {
    const Folder dir("same");
    const std::string a = Put(dir + "/a", "1"), b = Put(dir + "/b", "1");
    fs::create_hard_link(a, dir + "/hard");
    EXPECT_TRUE(SameFile(a, dir + "/hard"));
    // The same file by a detour: out of the folder and back in by its name.
    EXPECT_TRUE(SameFile(a, dir + "/../" + fs::path(dir.Path()).filename().string() + "/a"));
    EXPECT_FALSE(SameFile(a, b));
    EXPECT_FALSE(SameFile(a, dir + "/missing"));
    // The hard link has another name but is the same file as the second input, so writing to it
    // would destroy that input.
    EXPECT_THROW(CheckNotInput(dir + "/hard", {b, a}), EFCreateError);
    EXPECT_NO_THROW(CheckNotInput(dir + "/new", {a}));
}
}  // namespace

namespace {
TEST(AtomicFileStream, AFailedWriteFailsTheCommitToo) {
    // A writer that swallows the error of a write (a destructor's flush)
    // must not end with a file that misses those bytes.
    TAtomicFileStream full("/dev/full");
    // 128 KB is more than the stream holds back, so this write itself reaches the device and
    // throws.
    EXPECT_THROW(full.Write(std::string(1 << 17, 'x').data(), 1 << 17), EWriteError);
    EXPECT_THROW(full.Commit(), EWriteError);
}
}  // namespace
