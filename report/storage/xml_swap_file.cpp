/*
 * Makes a uniquely named temporary file with mkstemp and returns it as a stream that reads and
 * writes through the POSIX descriptor. The folder is settled first, then the file is created, and
 * the descriptor passes to the stream, whose destructor closes it. Closing does not delete the
 * file, so its removal falls to whoever holds the reported name.
 */
#include "report/storage/xml_swap_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/exception.h"
#include "platform/file_io.h"
#include "platform/stream.h"
#include "platform/strings.h"

namespace {

// A stream over a file descriptor, for the file made by mkstemp.
class TFdStream : public TStream {
public:
    explicit TFdStream(int fd) : FFd(fd) {}
    ~TFdStream() override { ::close(FFd); }
    // read may return fewer bytes than asked, so it is repeated. End of file and an error both end
    // the loop, and a short count is their only sign.
    int64_t Read(void* buffer, int64_t count) override {
        int64_t done = 0;
        while (done < count) {
            ssize_t n = ::read(FFd, static_cast<char*>(buffer) + done, static_cast<size_t>(count - done));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            done += n;
        }
        return done;
    }
    int64_t Write(const void* buffer, int64_t count) override {
        int64_t done = 0;
        while (done < count) {
            ssize_t n = ::write(FFd, static_cast<const char*>(buffer) + done, static_cast<size_t>(count - done));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            done += n;
        }
        return done;
    }
    int64_t Seek(int64_t offset, TSeekOrigin origin) override {
        int whence = origin == TSeekOrigin::soBeginning ? SEEK_SET : origin == TSeekOrigin::soCurrent ? SEEK_CUR : SEEK_END;
        return static_cast<int64_t>(::lseek(FFd, static_cast<off_t>(offset), whence));
    }

private:
    int FFd;
};

bool IsDirectory(const std::string& path) {
    struct stat st;
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

std::unique_ptr<TStream> CreateXMLSwapFile(const std::string& Folder, std::string& FileName) {
    std::string dir = Folder;
    if (!IsDirectory(dir)) {
        const char* env = std::getenv("TMPDIR");
        dir = env && IsDirectory(env) ? env : "/tmp";
    }
    if (dir.back() != '/') dir += '/';
    std::string name = dir + "qrepxmlXXXXXX";
    // mkstemp overwrites the six X's in place, so name needs a writable buffer and holds the real
    // name only afterwards.
    int fd = ::mkstemp(name.data());
    if (fd < 0) ThrowCreateError(name, errno);
    FileName = name;
    return std::make_unique<TFdStream>(fd);
}
