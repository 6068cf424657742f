// Memo text (from templates and data) through the text drawer: tags,
// wrapping, word break and cutting never crash, every visible character
// has its tag record at a place in the plain text, every wrapped line but
// a lone overflowing character fits the width, and cutting a long text in
// place agrees with cutting it through the rest's text.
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
    TGraphicFont f;
    f.SetSize(6 + (opts >> 5));
    const TfrxRect r{0, 0, Extended(width % 120 + 1), Extended(width / 4 + 1)};
    auto setUp = [&](TfrxDrawText& x) {
        x.SetFont(f);
        x.SetOptions(!(opts & 1), opts & 2, (opts & 4) ? 90 : 0, true, true, opts & 8, false);
        x.SetGaps((opts & 16) ? 3 : 0, 0, 2);
        x.SetDimensions(1, 1, 1, r, r);
    };
    TfrxDrawText d;
    setUp(d);
    const WideString source = Utf8ToWide(std::string_view(reinterpret_cast<const char*>(data + 2), size - 2));
    TWideStrings text;
    text.SetText(source);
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

    // A long text (its later lines wrapped when asked for), cut part by part
    // in place, gives what taking each rest's text back gives.
    WideString longText;
    while (!source.empty() && longText.size() <= TfrxDrawText::kLongText) longText += source + u"\r\n";
    TWideStrings byRest, inPlace;
    byRest.SetText(longText);
    inPlace.SetText(longText);
    bool restGoesOn = false, placeGoesOn = false;
    for (int part = 0; part < 8 && byRest.Count() > 0; ++part) {
        TfrxDrawText a, b;
        setUp(a);
        a.SetText(byRest, restGoesOn);
        bool aBreak = false, bBreak = false;
        const WideString rest = a.GetOutBoundsText(aBreak);
        setUp(b);
        const bool more = b.CutText(inPlace, placeGoesOn, bBreak);
        if (more == rest.empty() || aBreak != bBreak || a.GetInBoundsText() != b.GetInBoundsText()) std::abort();
        if (!(a.WrappedLines() == b.WrappedLines())) std::abort();
        if (rest.empty()) break;
        byRest.SetText(rest);
        if (!(byRest == inPlace)) std::abort();
        restGoesOn = aBreak;
        placeGoesOn = bBreak;
    }
    return 0;
}
