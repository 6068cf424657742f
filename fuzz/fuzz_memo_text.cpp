// Memo template texts and their delimiters (both come from templates): the
// expansion never crashes, literal parts come back unchanged in order, and
// every inline format suffix formats a few values without escaping errors.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/strings.h"
#include "report/model/frx_memo_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) return 0;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    // First line: the delimiters; the rest: the memo text.
    const size_t eol = input.find('\n');
    const AnsiString delimiters(eol == std::string_view::npos ? "[,]" : input.substr(0, eol));
    const WideString text = Utf8ToWide(eol == std::string_view::npos ? input : input.substr(eol + 1));

    WideString rebuilt;
    for (const TfrxTextPart& part : frxParseText(text, delimiters)) {
        if (!part.IsExpr) {
            rebuilt += part.Text;
            continue;
        }
        rebuilt += u"\x1";
        WideString body;
        TfrxFormat format;
        if (frxSplitInlineFormat(part.Text, body, format))
            for (const Variant& v : {Variant(3.25), Variant(-7), Variant(true), Variant::FromDate(45000.5),
                                     Variant(AnsiString("x")), Variant::Null()})
                (void)frxFormatValue(v, format);
    }
    const WideString expanded = frxExpandText(text, delimiters, [](const WideString&) { return WideString(u"\x1"); });
    if (expanded != rebuilt) std::abort();
    (void)frxApplyPageMacros(text, 3, u"c", true);
    return 0;
}
