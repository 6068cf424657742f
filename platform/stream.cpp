/*
 * Implements sequential and positioned byte access over growable memory, a fixed buffer and a C
 * file handle. Each kind supplies its own Read and Seek, which may deliver less than asked, and
 * the shared TStream methods are built on these: Size from Seek, and the exact-count transfers and
 * stream copying from Read and Write. Loading and saving whole files goes through the file
 * helpers, with the memory stream holding the entire contents.
 */
#include "platform/stream.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>

#include "platform/exception.h"
#include "platform/file_io.h"
#include "platform/strings.h"

int64_t TStream::Size() {
    // The end is found by seeking there, so the old position is saved first and restored
    // afterwards.
    int64_t pos = Seek(0, TSeekOrigin::soCurrent);
    int64_t end = Seek(0, TSeekOrigin::soEnd);
    Seek(pos, TSeekOrigin::soBeginning);
    return end;
}

void TStream::SetSize(int64_t) {}

void TStream::ReadBuffer(void* buffer, int64_t count) {
    // A short read throws, but the bytes it did deliver are already consumed and the position has
    // moved. A zero count never reaches Read.
    if (count != 0 && Read(buffer, count) != count) throw EReadError(msg::ReadError);
}

void TStream::WriteBuffer(const void* buffer, int64_t count) {
    if (count != 0 && Write(buffer, count) != count) throw EWriteError(msg::WriteError);
}

int64_t TStream::CopyFrom(TStream& source, int64_t count) {
    // Zero means the whole source from its start; any other count copies from the source's current
    // position.
    if (count == 0) {
        source.SetPosition(0);
        count = source.Size();
    }
    char buf[65536];
    int64_t left = count;
    while (left > 0) {
        // Copying 150000 bytes takes chunks of 65536, 65536 and 18928. If the source runs short,
        // ReadBuffer throws and the chunks already written stay in the target.
        int64_t n = std::min<int64_t>(left, sizeof buf);
        source.ReadBuffer(buf, n);
        WriteBuffer(buf, n);
        left -= n;
    }
    return count;
}

int64_t TMemoryStream::Read(void* buffer, int64_t count) {
    if (count <= 0 || FPos >= Size()) return 0;
    int64_t n = std::min(count, Size() - FPos);
    std::memcpy(buffer, FData.data() + FPos, static_cast<size_t>(n));
    FPos += n;
    return n;
}

int64_t TMemoryStream::Write(const void* buffer, int64_t count) {
    if (count <= 0) return 0;
    // Seek may leave the position past the end, and the gap is then zero-filled: with 4 bytes held
    // and position 10, writing 2 bytes gives size 12.
    if (FPos + count > Size()) FData.resize(static_cast<size_t>(FPos + count));
    std::memcpy(FData.data() + FPos, buffer, static_cast<size_t>(count));
    FPos += count;
    return count;
}

int64_t TMemoryStream::Seek(int64_t offset, TSeekOrigin origin) {
    int64_t base = origin == TSeekOrigin::soBeginning ? 0 : origin == TSeekOrigin::soCurrent ? FPos : Size();
    FPos = std::max<int64_t>(0, base + offset);
    return FPos;
}

void TMemoryStream::SetSize(int64_t size) {
    FData.resize(static_cast<size_t>(std::max<int64_t>(0, size)));
    FPos = std::min(FPos, size);
}

void TMemoryStream::LoadFromFile(const std::string& fileName) {
    FData = ReadFileBytes(fileName);
    FPos = 0;
}

void TMemoryStream::SaveToFile(const std::string& fileName) {
    TAtomicFileStream f(fileName);
    f.WriteBuffer(FData.data(), Size());
    // Reached only when every byte was accepted, since a short write throws first.
    f.Commit();
}

void TMemoryStream::LoadFromStream(TStream& s) {
    s.SetPosition(0);
    int64_t n = s.Size();
    FData.resize(static_cast<size_t>(n));
    s.ReadBuffer(FData.data(), n);
    FPos = 0;
}

int64_t TBufferStream::Read(void* buffer, int64_t count) {
    if (count <= 0 || FPos >= FSize) return 0;
    int64_t n = std::min(count, FSize - FPos);
    std::memcpy(buffer, FData + FPos, static_cast<size_t>(n));
    FPos += n;
    return n;
}

int64_t TBufferStream::Seek(int64_t offset, TSeekOrigin origin) {
    int64_t base = origin == TSeekOrigin::soBeginning ? 0 : origin == TSeekOrigin::soCurrent ? FPos : FSize;
    FPos = std::max<int64_t>(0, base + offset);
    return FPos;
}

TFileStream::TFileStream(const std::string& fileName, int mode) : FFileName(fileName) {
    const char* m = mode == fmCreate ? "wb" : mode == fmOpenRead ? "rb" : "r+b";
    struct stat st;
    int error = EISDIR;
    // Opening a directory for reading can succeed in fopen, so directories are refused here and
    // reported as EISDIR. A failed stat still goes on to fopen, which lets fmCreate make a new
    // file and otherwise yields the errno to report.
    if (::stat(fileName.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        FFile = std::fopen(fileName.c_str(), m);
        error = errno;
    }
    if (!FFile) {
        if (mode == fmCreate) ThrowCreateError(fileName, error);
        ThrowOpenError(fileName, error);
    }
}

TFileStream::~TFileStream() {
    if (FFile) std::fclose(FFile);
}

int64_t TFileStream::Read(void* buffer, int64_t count) {
    if (count <= 0) return 0;
    return static_cast<int64_t>(std::fread(buffer, 1, static_cast<size_t>(count), FFile));
}

int64_t TFileStream::Write(const void* buffer, int64_t count) {
    if (count <= 0) return 0;
    return static_cast<int64_t>(std::fwrite(buffer, 1, static_cast<size_t>(count), FFile));
}

int64_t TFileStream::Seek(int64_t offset, TSeekOrigin origin) {
    int whence = origin == TSeekOrigin::soBeginning ? SEEK_SET : origin == TSeekOrigin::soCurrent ? SEEK_CUR : SEEK_END;
    std::fseek(FFile, static_cast<long>(offset), whence);
    return std::ftell(FFile);
}

std::string ReadFileBytes(const std::string& fileName) { return ReadFileBytes(fileName, kTextFileLimit); }

std::string ReadFileBytes(const std::string& fileName, int64_t limit) {
    TFileBytes bytes(fileName, limit);
    return std::string(bytes.View());
}
