// Compiles any source and runs what compiles, with a step limit: the first
// byte picks the language, the rest is the text. Nothing may crash, leak
// or grow without bound; run-time errors are expected.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "script/runtime/host_binding.h"
#include "script/runtime/script.h"

namespace {
// Scripts reach the file and settings classes: whatever they write lands in
// a folder of their own, not beside the sources or the build.
void EnterScratchFolder() {
    static const bool entered = [] {
        std::string dir = (std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + std::string("/qrep-fuzz-XXXXXX");
        return ::mkdtemp(dir.data()) && ::chdir(dir.c_str()) == 0;
    }();
    (void)entered;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    EnterScratchFolder();
    if (size == 0) return 0;
    static const char* const kLanguages[] = {"RiroreVazuru", "R++Edizor", "ZezorAzudav", "JScript"};
    TfsScript::MaxCallDepth = 48;
    TfsScript::MaxArrayElements = 1 << 16;
    TfsScript::MaxStringLength = 1 << 16;
    TfsScript script;
    script.SyntaxType = kLanguages[data[0] % 4];
    script.ExtendedIdentChars = (data[0] & 4) != 0;
    script.Lines = std::string(reinterpret_cast<const char*>(data + 1), size - 1);
    script.OnGetUnit = [](TfsScript*, const AnsiString&, AnsiString&) {};
    script.LoadModules();
    std::string out;
    script.DeclareMethod("procedure WriteLn(S: Variant)", [&out](TObject*, TfsClassVariable*, const AnsiString&, Variant::Array& a) {
        if (out.size() < 4096) out += a.empty() ? AnsiString() : VarToStr(a[0]);
        return Variant::Null();
    });
    try {
        if (!script.Compile()) return 0;
    } catch (const Exception&) {
        return 0;  // an unknown "#language" raises by design
    }
    int steps = 0;
    script.OnRunLine = [&](TfsScript*, const AnsiString&, const AnsiString&) {
        if (++steps >= 5000) script.Terminate();
    };
    try {
        script.Execute();
        script.CallFunction("f", Variant(Variant::Array{Variant(int32_t{1})}));
    } catch (const Exception&) {
    }
    return 0;
}
