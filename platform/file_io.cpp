/*
 * Loads whole files into memory, and writes files so that a regular target is replaced only once
 * its new content is complete. TFileBytes maps a regular file and falls back to reading in chunks.
 * TAtomicFileStream gathers writes in a buffer and a temporary file beside the target; Commit puts
 * that file in the target's place, and destruction without Commit deletes it. Devices and FIFOs
 * are written directly, with no temporary file. System failures become exceptions that carry the
 * reason for the errno.
 */
#include "platform/file_io.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

#include "platform/exception.h"
#include "platform/strings.h"

std::string SystemReason(int error) { return std::error_code(error, std::generic_category()).message(); }

void ThrowOpenError(const std::string& fileName, int error) {
    throw EFOpenError(Format(msg::FOpenError, {fileName}) + ": " + SystemReason(error));
}

void ThrowCreateError(const std::string& fileName, int error) {
    throw EFCreateError(Format(msg::FCreateError, {fileName}) + ": " + SystemReason(error));
}

void ThrowWriteError(int error) { throw EWriteError(std::string(msg::WriteError) + ": " + SystemReason(error)); }

namespace {
// Closes the descriptor on every way out of the TFileBytes constructor, throws included. A mapping
// stays valid after its descriptor is closed.
struct TFdCloser {
    int Fd;
    ~TFdCloser() { ::close(Fd); }
};

// Uses a larger unit only when it divides the size evenly: 1048576 gives 1 MB, but 1572864 stays
// 1572864 bytes.
std::string SizeText(int64_t bytes) {
    if (bytes % (int64_t(1) << 30) == 0) return std::to_string(bytes >> 30) + " GB";
    if (bytes % (int64_t(1) << 20) == 0) return std::to_string(bytes >> 20) + " MB";
    return std::to_string(bytes) + " bytes";
}
}  // namespace

TFileBytes::TFileBytes(const std::string& fileName, int64_t limit) : FFileName(fileName) {
    const int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) ThrowOpenError(fileName, errno);
    TFdCloser closer{fd};
    struct stat st;
    if (::fstat(fd, &st) != 0) ThrowOpenError(fileName, errno);
    if (S_ISDIR(st.st_mode)) ThrowOpenError(fileName, EISDIR);
    // Files of the /proc kind say 0 and have content: those are read.
    if (S_ISREG(st.st_mode) && st.st_size > 0) {
        const auto size = static_cast<size_t>(st.st_size);
        // Populated at once: one call instead of a fault per page.
        void* p = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
        if (p != MAP_FAILED) {
            FMap = p;
            FData = static_cast<const char*>(p);
            FSize = size;
            return;
        }
        // The limit is meant for files whose size is not known beforehand. When mapping fails it
        // is raised to the known size, so a regular file is not refused for being large.
        limit = std::max<int64_t>(limit, st.st_size);
    }
    std::string data;
    if (S_ISREG(st.st_mode)) data.reserve(static_cast<size_t>(st.st_size));
    static thread_local char chunk[1 << 16];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw EReadError("Cannot read file " + fileName + ": " + SystemReason(errno));
        }
        if (n == 0) break;
        if (static_cast<int64_t>(data.size()) + n > limit)
            throw EReadError("Cannot read file " + fileName + ": it is longer than " + SizeText(limit) +
                             ", the limit for a file that is not a regular file");
        data.append(chunk, static_cast<size_t>(n));
    }
    FBuffer = std::move(data);
    // Taken after the move, because a short string keeps its characters inside the object and they
    // change address with it.
    FData = FBuffer.data();
    FSize = FBuffer.size();
}

TFileBytes::~TFileBytes() {
    if (FMap) ::munmap(FMap, FSize);
}

// Compares device and inode, so links and different spellings of one path match. A path that stat
// cannot reach, such as an output not yet created, matches nothing.
bool SameFile(const std::string& a, const std::string& b) {
    struct stat sa, sb;
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

void CheckNotInput(const std::string& output, const std::vector<std::string>& inputs) {
    for (const std::string& in : inputs)
        if (SameFile(output, in))
            throw EFCreateError(Format(msg::FCreateError, {output}) + ": it is the input file");
}

// ---- writing

namespace {
constexpr size_t kWriteBuffer = 1 << 16;

// 0, or the system's error.
int WriteAll(int fd, const char* p, size_t n) {
    while (n > 0) {
        const ssize_t w = ::write(fd, p, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        // A write of 0 bytes sets no errno, so EIO is returned instead of looping without
        // progress.
        if (w == 0) return EIO;
        p += w;
        n -= static_cast<size_t>(w);
    }
    return 0;
}

std::atomic<unsigned> gTempCounter{0};
}  // namespace

TAtomicFileStream::TAtomicFileStream(const std::string& fileName) : FFileName(fileName) {
    std::string target = fileName;
    bool keepMode = false;
    mode_t mode = 0;
    struct stat st;
    if (::stat(fileName.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) ThrowCreateError(fileName, EISDIR);
        if (!S_ISREG(st.st_mode)) {
            // Renaming over a device or a FIFO would replace it with a file.
            FFd = ::open(fileName.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
            if (FFd < 0) ThrowCreateError(fileName, errno);
            return;
        }
        // A file that could not be written over is not replaced either.
        if (::faccessat(AT_FDCWD, fileName.c_str(), W_OK, AT_EACCESS) != 0) ThrowCreateError(fileName, errno);
        // A link stays a link: the file it leads to is replaced.
        if (char* real = ::realpath(fileName.c_str(), nullptr)) {
            target = real;
            std::free(real);
        }
        keepMode = true;
        // 07777 keeps setuid, setgid and sticky along with the permissions. They are applied by
        // fchmod later, since the umask would trim a mode passed to open.
        mode = st.st_mode & 07777;
    }
    const size_t slash = target.find_last_of('/');
    // The temporary file shares the target's folder because rename cannot cross file systems.
    const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    if (base.size() > 200) base.resize(200);  // room for the suffix within a name's 255 bytes
    for (int attempt = 0; attempt < 100 && FFd < 0; ++attempt) {
        char suffix[48];
        std::snprintf(suffix, sizeof suffix, ".%ld.%u.tmp", static_cast<long>(::getpid()), gTempCounter++);
        // For /data/out.csv, process 812 and counter 3 this gives /data/.out.csv.812.3.tmp.
        FTempName = folder + "." + base + suffix;
        // 0666 before the umask, as for any new file.
        FFd = ::open(FTempName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (FFd < 0 && errno != EEXIST) break;
    }
    if (FFd < 0) {
        const int error = errno;
        FTempName.clear();
        ThrowCreateError(fileName, error);
    }
    FTarget = target;
    if (keepMode) (void)::fchmod(FFd, mode);
    FBuffer.reserve(kWriteBuffer);
}

TAtomicFileStream::~TAtomicFileStream() {
    if (!FCommitted) Discard();
}

// Can be repeated, since both members are reset. A directly written device has no temporary name,
// so it is only closed.
void TAtomicFileStream::Discard() noexcept {
    if (FFd >= 0) ::close(FFd);
    FFd = -1;
    if (!FTempName.empty()) ::unlink(FTempName.c_str());
    FTempName.clear();
}

// A failure is remembered in FError, which makes each later FlushBuffer throw. Commit therefore
// cannot publish a file with a gap in it.
void TAtomicFileStream::Put(const char* p, size_t n) {
    if (const int error = WriteAll(FFd, p, n)) {
        FError = error;
        ThrowWriteError(error);
    }
    FFilePos += static_cast<int64_t>(n);
}

void TAtomicFileStream::FlushBuffer() {
    if (FError) ThrowWriteError(FError);
    if (FBuffer.empty()) return;
    Put(FBuffer.data(), FBuffer.size());
    FBuffer.clear();
}

int64_t TAtomicFileStream::Write(const void* buffer, int64_t count) {
    if (count <= 0) return 0;
    if (FFd < 0) ThrowWriteError(EBADF);
    const auto n = static_cast<size_t>(count);
    // Buffered bytes go out before a large block is written directly, which keeps the order. With
    // 60000 bytes buffered and 10000 arriving, 70000 exceeds 65536, so the buffer is written and
    // the new bytes start the next one.
    if (FBuffer.size() + n > kWriteBuffer) FlushBuffer();
    if (n >= kWriteBuffer) Put(static_cast<const char*>(buffer), n);
    else FBuffer.append(static_cast<const char*>(buffer), n);
    FPos += count;
    FSize = std::max(FSize, FPos);
    return count;
}

// Targets before the start become 0. Seeking to the current position returns without a flush;
// otherwise the buffer goes out first, because its bytes belong at the old offset. Moving past the
// end leaves FSize alone until something is written there.
int64_t TAtomicFileStream::Seek(int64_t offset, TSeekOrigin origin) {
    const int64_t base = origin == TSeekOrigin::soBeginning ? 0 : origin == TSeekOrigin::soCurrent ? FPos : FSize;
    const int64_t to = std::max<int64_t>(0, base + offset);
    if (to == FPos) return FPos;
    FlushBuffer();
    if (::lseek(FFd, to, SEEK_SET) < 0) {
        FError = errno;
        ThrowWriteError(FError);
    }
    FPos = FFilePos = to;
    return FPos;
}

int64_t TAtomicFileStream::Size() { return FSize; }

// The data is synced before the rename, so that a crash does not leave the target's name on
// content that never reached the disk. If a step fails, the temporary file is removed and the old
// target stays. A second call after success does nothing.
void TAtomicFileStream::Commit() {
    if (FCommitted) return;
    if (FFd < 0) ThrowWriteError(EBADF);
    try {
        FlushBuffer();
        if (!FTempName.empty() && ::fsync(FFd) != 0) ThrowWriteError(errno);
    } catch (...) {
        Discard();
        throw;
    }
    const int fd = FFd;
    // Cleared before close is checked, so that Discard does not close the same number again when
    // another file may already have it.
    FFd = -1;
    if (::close(fd) != 0) {
        // Saved first, because the unlink in Discard can overwrite errno.
        const int error = errno;
        Discard();
        ThrowWriteError(error);
    }
    if (!FTempName.empty() && ::rename(FTempName.c_str(), FTarget.c_str()) != 0) {
        const int error = errno;
        Discard();
        ThrowCreateError(FFileName, error);
    }
    FTempName.clear();
    FCommitted = true;
}
