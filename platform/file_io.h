// Whole-file reading and all-or-nothing file writing: the one way the system
// reads its input files and writes its output files.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/stream.h"

// How much is read from a file whose size is not known beforehand (a pipe,
// a FIFO, a device). Regular files are read at the size they have.
inline constexpr int64_t kDataFileLimit = int64_t(4) << 30;    // data files
inline constexpr int64_t kTextFileLimit = int64_t(256) << 20;  // scripts, templates

// The system's reason for the last failed call (errno), as a sentence part.
std::string SystemReason(int error);
// "Cannot open file X: reason" and friends.
[[noreturn]] void ThrowOpenError(const std::string& fileName, int error);
[[noreturn]] void ThrowCreateError(const std::string& fileName, int error);
[[noreturn]] void ThrowWriteError(int error);

// The bytes of a whole file, read once. A regular file is mapped, so that
// its pages are shared with the system's cache instead of copied; anything
// else (pipes, FIFOs, devices) is read to its end, at most `limit` bytes.
class TFileBytes {
public:
    explicit TFileBytes(const std::string& fileName, int64_t limit = kTextFileLimit);
    ~TFileBytes();
    TFileBytes(const TFileBytes&) = delete;
    TFileBytes& operator=(const TFileBytes&) = delete;

    const char* Data() const { return FData; }
    int64_t Size() const { return static_cast<int64_t>(FSize); }
    std::string_view View() const { return {FData, FSize}; }
    const std::string& FileName() const { return FFileName; }
    bool Mapped() const { return FMap != nullptr; }

private:
    std::string FFileName;
    const char* FData = "";
    size_t FSize = 0;
    void* FMap = nullptr;
    std::string FBuffer;
};

// True when both names lead to one existing file (device and inode).
bool SameFile(const std::string& a, const std::string& b);
// EFCreateError "Cannot create file OUT: it is the input file" when the
// output is one of the inputs.
void CheckNotInput(const std::string& output, const std::vector<std::string>& inputs);

// Writes a file under a temporary name in the target's folder and puts it
// in place of the target only in Commit, so that a failed or abandoned
// write leaves the old file as it was and no fragment behind. A target that
// exists and is not a regular file (a device, a FIFO) is written directly.
// Every failure raises with the system's reason.
class TAtomicFileStream : public TStream {
public:
    explicit TAtomicFileStream(const std::string& fileName);  // EFCreateError
    ~TAtomicFileStream() override;                            // removes an uncommitted file
    TAtomicFileStream(const TAtomicFileStream&) = delete;
    TAtomicFileStream& operator=(const TAtomicFileStream&) = delete;

    int64_t Read(void*, int64_t) override { return 0; }
    int64_t Write(const void* buffer, int64_t count) override;  // EWriteError
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    int64_t Size() override;
    // Writes out, syncs, closes and renames over the target. EWriteError.
    void Commit();
    const std::string& FileName() const { return FFileName; }

private:
    void Put(const char* p, size_t n);
    void FlushBuffer();
    void Discard() noexcept;
    std::string FFileName;
    std::string FTarget;    // the file replaced: links resolved
    std::string FTempName;  // empty when writing the target directly
    int FFd = -1;
    bool FCommitted = false;
    int64_t FPos = 0;      // logical position
    int64_t FFilePos = 0;  // where the descriptor is (buffer start)
    int64_t FSize = 0;
    std::string FBuffer;
    int FError = 0;  // a failed write fails the commit, even if the caller went on
};
