// Splitting a text into lines and joining lines into a text, for every
// list of lines (8-bit and wide string lists, script sources).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Calls add(line) for each line of `text`. A line ends at CR LF, a lone CR
// or a lone LF, and in wide text also at the line separator U+2028; a last
// line without an end counts, an empty text has no lines.
template <class Char, class Add>
void SplitLines(std::basic_string_view<Char> text, Add&& add) {
    auto separator = [](Char c) {
        if constexpr (sizeof(Char) > 1) return c == Char(0x2028);
        else return false;
    };
    size_t start = 0, i = 0;
    while (i < text.size()) {
        const Char c = text[i];
        if (c == Char('\r') || c == Char('\n') || separator(c)) {
            add(text.substr(start, i - start));
            i += (c == Char('\r') && i + 1 < text.size() && text[i + 1] == Char('\n')) ? 2 : 1;
            start = i;
        } else {
            ++i;
        }
    }
    if (start < text.size()) add(text.substr(start));
}

// Every line of `lines` (line(item) gives its text) followed by CR LF.
template <class Char, class Lines, class Line>
std::basic_string<Char> JoinLines(const Lines& lines, Line&& line) {
    size_t n = 0;
    for (const auto& item : lines) n += line(item).size() + 2;
    std::basic_string<Char> out;
    out.reserve(n);
    for (const auto& item : lines) {
        out += line(item);
        out += Char('\r');
        out += Char('\n');
    }
    return out;
}
