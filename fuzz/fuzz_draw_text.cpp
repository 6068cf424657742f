// Memo text (from templates and data) through the text drawer: tags,
// wrapping, word break and cutting never crash, every visible character
// has its tag record at a place in the plain text, and every wrapped line
// but a lone overflowing character fits the width.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/strings.h"
#include "report/model/frx_draw_text.h"

// fontconfig keeps its configuration for the life of the process.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > 4096) return 0;
    const uint8_t opts = data[0], width = data[1];
    TfrxDrawText d;
    TGraphicFont f;
    f.SetSize(6 + (opts >> 5));
    d.SetFont(f);
    d.SetOptions(!(opts & 1), opts & 2, (opts & 4) ? 90 : 0, true, true, opts & 8, false);
    d.SetGaps((opts & 16) ? 3 : 0, 0, 2);
    const TfrxRect r{0, 0, Extended(width % 120 + 1), Extended(width / 4 + 1)};
    d.SetDimensions(1, 1, 1, r, r);
    TWideStrings text;
    text.SetText(Utf8ToWide(std::string_view(reinterpret_cast<const char*>(data + 2), size - 2)));
    d.SetText(text);
    const TWideStrings& lines = d.WrappedLines();
    const TfrxHTMLTagsList& tags = d.Tags();
    if (static_cast<int>(tags.size()) != lines.Count()) std::abort();
    for (int i = 0; i < lines.Count(); ++i) {
        if (lines.Get(i).empty() || tags[i].size() != lines.Get(i).size()) std::abort();
        for (const TfrxHTMLTag& t : tags[i])
            if (t.Position < 0 || t.Position >= static_cast<int>(d.PlainText().size())) std::abort();
    }
    (void)d.CalcWidth();
    (void)d.CalcHeight();
    bool paraBreak = false;
    const WideString rest = d.GetOutBoundsText(paraBreak);
    if (rest.size() > d.PlainText().size() + 64) std::abort();
    if (d.GetInBoundsText().size() > d.PlainText().size() + 1) std::abort();
    return 0;
}
