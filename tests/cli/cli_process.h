// Runs the qrep-cli program as a process of its own, for what only a whole
// process shows: exit status, standard output at exit, pipes, FIFOs, file
// size limits and another user's rights.
#pragma once

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <grp.h>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

struct ProcessRun {
    int status = -1;  // exit status; -1 killed by a signal, -2 timed out
    std::string out, err;
};

struct ProcessOptions {
    std::string input;         // fed to standard input through a pipe
    std::string stdoutPath;    // standard output to this file (not captured)
    std::string cwd;           // working folder
    long fileSizeLimit = -1;   // RLIMIT_FSIZE in bytes
    bool asNobody = false;     // run as user and group 65534 (needs root)
    int timeoutSeconds = 60;
};

inline std::string CliProgram() { return QREP_BINARY_DIR "/qrep-cli"; }

// A fresh empty folder for one test, removed with what it holds at the end.
class ScratchFolder {
public:
    explicit ScratchFolder(const std::string& name)
        : FPath((std::filesystem::temp_directory_path() / ("qrep-cli-" + std::to_string(::getpid()) + "-" + name))
                    .string()) {
        std::filesystem::remove_all(FPath);
        std::filesystem::create_directories(FPath);
        std::filesystem::permissions(FPath, std::filesystem::perms::all);
    }
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(FPath, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    operator const std::string&() const { return FPath; }
    const std::string& Path() const { return FPath; }
    std::string operator+(const std::string& tail) const { return FPath + tail; }

private:
    std::string FPath;
};

inline std::string ReadWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline std::vector<std::string> FolderNames(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Runs argv (argv[0] is the program's path) and waits for it.
inline ProcessRun RunProcess(const std::vector<std::string>& argv, const ProcessOptions& o = {}) {
    ProcessRun r;
    std::signal(SIGPIPE, SIG_IGN);  // a child that stops reading must not end the test
    char outName[] = "/tmp/qrep-cli-out-XXXXXX";
    char errName[] = "/tmp/qrep-cli-err-XXXXXX";
    const int outFd = o.stdoutPath.empty() ? ::mkstemp(outName) : ::open(o.stdoutPath.c_str(), O_WRONLY);
    const int errFd = ::mkstemp(errName);
    int in[2] = {-1, -1};
    if (outFd < 0 || errFd < 0 || ::pipe(in) != 0) return r;
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Only calls that are safe between fork and exec.
        ::dup2(in[0], 0);
        ::dup2(outFd, 1);
        ::dup2(errFd, 2);
        ::close(in[1]);
        if (!o.cwd.empty() && ::chdir(o.cwd.c_str()) != 0) ::_exit(126);
        if (o.fileSizeLimit >= 0) {
            std::signal(SIGXFSZ, SIG_IGN);  // a write past the limit then fails with EFBIG
            rlimit lim{static_cast<rlim_t>(o.fileSizeLimit), static_cast<rlim_t>(o.fileSizeLimit)};
            ::setrlimit(RLIMIT_FSIZE, &lim);
        }
        if (o.asNobody && (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(125);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    ::close(in[0]);
    for (size_t done = 0; done < o.input.size();) {
        const ssize_t n = ::write(in[1], o.input.data() + done, o.input.size() - done);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    ::close(in[1]);
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(o.timeoutSeconds);
    for (;;) {
        const pid_t w = ::waitpid(pid, &status, WNOHANG);
        if (w == pid) {
            r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            break;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            r.status = -2;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ::close(outFd);
    ::close(errFd);
    if (o.stdoutPath.empty()) {
        r.out = ReadWhole(outName);
        ::unlink(outName);
    }
    r.err = ReadWhole(errName);
    ::unlink(errName);
    return r;
}

inline ProcessRun RunCli(std::vector<std::string> args, const ProcessOptions& o = {}) {
    args.insert(args.begin(), CliProgram());
    return RunProcess(args, o);
}
