#include "script/runtime/script.h"

AnsiString TfsLines::Text() const {
    size_t n = 0;
    for (const AnsiString& l : FLines) n += l.size() + 2;
    AnsiString s;
    s.reserve(n);
    for (const AnsiString& l : FLines) {
        s += l;
        s += "\r\n";
    }
    return s;
}

void TfsLines::SetText(std::string_view text) {
    FLines.clear();
    size_t start = 0, i = 0;
    while (i < text.size()) {
        char c = text[i];
        if (c == '\r' || c == '\n') {
            FLines.emplace_back(text.substr(start, i - start));
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            start = ++i;
        } else {
            ++i;
        }
    }
    if (start < text.size()) FLines.emplace_back(text.substr(start));
}
