/*
 * Gives commands one stream to write to, be it standard output or a file. Commit() must come last,
 * after all writes, as it puts the file in place or flushes.
 */
#include "cli/cli_output.h"

#include <cerrno>

#include "platform/exception.h"

TCliOption OutputOption(const std::string& help) { return {"--output", "-o", "OUT", help}; }

int64_t TOStreamAdapter::Write(const void* buffer, int64_t count) {
    if (count <= 0) return 0;
    FOut.write(static_cast<const char*>(buffer), count);
    if (!FOut) throw EWriteError(msg::WriteError);
    FPos += count;
    return count;
}

int64_t TOStreamAdapter::Seek(int64_t offset, TSeekOrigin origin) {
    const int64_t to = origin == TSeekOrigin::soBeginning ? offset : FPos + offset;
    // Passes only moves to the current position, such as asking where the stream is.
    if (to != FPos) ThrowWriteError(ESPIPE);
    return FPos;
}

TCliOutput::TCliOutput(const std::string& path, std::ostream& out, const std::vector<std::string>& inputs)
    : FOut(out), FStdout(out) {
    if (path.empty() || path == "-") return;
    // Comes before the file is created, so an input is never touched.
    CheckNotInput(path, inputs);
    FFile = std::make_unique<TAtomicFileStream>(path);
}

void TCliOutput::Commit() {
    if (FFile) {
        FFile->Commit();
        return;
    }
    FStdout.flush();
    if (!FStdout) throw EWriteError(msg::WriteError);
}
