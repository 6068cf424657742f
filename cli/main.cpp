// qrep-cli: headless commands over data files, templates and scripts.
#include <cerrno>
#include <iostream>
#include <streambuf>
#include <string>
#include <unistd.h>
#include <vector>

#include "cli/commands.h"
#include "platform/exception.h"
#include "platform/file_io.h"

namespace {
// Standard output that keeps the system's reason for the first failed write,
// so that a full disk or a closed pipe ends with that reason and status 1.
class TStdoutBuf : public std::streambuf {
public:
    TStdoutBuf() { setp(FBuf, FBuf + sizeof FBuf); }
    int Error() const { return FError; }
    bool Close() {
        if (sync() != 0) return false;
        if (::close(1) != 0 && errno != EBADF) FError = errno;
        return FError == 0;
    }

protected:
    int_type overflow(int_type c) override {
        if (!Drain()) return traits_type::eof();
        if (c != traits_type::eof()) {
            *pptr() = traits_type::to_char_type(c);
            pbump(1);
        }
        return traits_type::not_eof(c);
    }
    int sync() override { return Drain() ? 0 : -1; }

private:
    bool Drain() {
        const char* p = pbase();
        size_t n = static_cast<size_t>(pptr() - pbase());
        while (n > 0 && FError == 0) {
            const ssize_t w = ::write(1, p, n);
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) FError = w < 0 ? errno : EIO;
            else {
                p += w;
                n -= static_cast<size_t>(w);
            }
        }
        setp(FBuf, FBuf + sizeof FBuf);
        return FError == 0;
    }
    char FBuf[1 << 16];
    int FError = 0;
};
}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    TStdoutBuf buf;
    std::ostream out(&buf);
    int status = 1;
    std::string failure;
    try {
        status = RunCliCommand(args, out, std::cerr);
    } catch (const Exception& e) {
        failure = e.Message();
    } catch (const std::bad_alloc&) {
        failure = "Out of memory";
    } catch (const std::exception& e) {
        failure = e.what();
    }
    const bool closed = buf.Close();
    // A failed standard output is told once, with the system's reason.
    if (!failure.empty() && (closed || failure != msg::WriteError)) std::cerr << failure << "\n";
    if (!closed) {
        std::cerr << msg::WriteError << ": " << SystemReason(buf.Error()) << "\n";
        return 1;
    }
    return failure.empty() ? status : 1;
}
