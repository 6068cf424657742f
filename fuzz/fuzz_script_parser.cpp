// The script front end on any source: the first byte picks the language,
// the rest is the text. BuildIL must return (true or false) and leave a
// consistent error or document.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "script/parser/il_parser.h"
#include "script/runtime/script.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    static const char* const kLanguages[] = {"RiroreVazuru", "R++Edizor", "ZezorAzudav", "JScript"};
    TfsScript script;
    script.SyntaxType = kLanguages[data[0] % 4];
    // Units come from the source itself: a used unit named "self" is the text again.
    std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    script.OnGetUnit = [&](TfsScript*, const AnsiString& name, AnsiString& unit) {
        if (name == "self") unit = text;
    };
    script.ExtendedIdentChars = (data[0] & 4) != 0;
    script.Lines = text;
    TfsILParser parser(&script);
    bool ok = false;
    try {
        ok = parser.BuildIL();
    } catch (const Exception&) {
        // "#language" naming an unknown language raises by design.
        return 0;
    }
    if (ok && !script.ErrorMessage.empty()) std::abort();
    if (ok) (void)parser.ILText(true);
    return 0;
}
