// Where a command writes its one output file: standard output for "-" (or
// no -o at all), else a file that appears only when complete.
#pragma once

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "cli/cli_command.h"
#include "platform/file_io.h"
#include "platform/stream.h"

// A write-only stream onto a std::ostream; EWriteError when the ostream fails.
class TOStreamAdapter : public TStream {
public:
    explicit TOStreamAdapter(std::ostream& out) : FOut(out) {}
    int64_t Read(void*, int64_t) override { return 0; }
    int64_t Write(const void* buffer, int64_t count) override;
    // Only to where it is: standard output may be a pipe.
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
private:
    std::ostream& FOut;
    int64_t FPos = 0;
};

// The -o option of a command that writes one file, for TCliOutput.
TCliOption OutputOption(const std::string& help = "write to OUT (\"-\": standard output)");

class TCliOutput {
public:
    // `path` "" or "-" is `out`. The file is refused when it is one of the
    // inputs (EFCreateError) and created at once, so that a folder that
    // cannot take it is reported before any work.
    TCliOutput(const std::string& path, std::ostream& out, const std::vector<std::string>& inputs);
    bool IsStandardOutput() const { return !FFile; }
    TStream& Stream() { return FFile ? static_cast<TStream&>(*FFile) : FOut; }
    // The file into place, or standard output flushed; EWriteError.
    void Commit();

private:
    std::unique_ptr<TAtomicFileStream> FFile;
    TOStreamAdapter FOut;
    std::ostream& FStdout;
};
