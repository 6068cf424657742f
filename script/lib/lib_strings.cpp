/*
 * Implements the script library's string functions over 8-bit text by turning 1-based positions
 * into the 0-based offsets of the underlying string. Functions that return text build a new
 * string, except CopyView, whose result points into the caller's text; Delete, Insert and
 * SetLength change their argument in place. Case changes and comparison are handed to the
 * platform's Ansi functions.
 */
#include "script/lib/lib_strings.h"

#include <algorithm>
#include <cctype>

namespace lib {

// The view is valid only while the text behind s lives unchanged. For "abcdef", from 5 with count
// 10 is cut to 6 - 5 + 1 = 2 characters, "ef"; from 0 with count 2 gives "ab", since moving the
// start does not shorten the count.
std::string_view CopyView(std::string_view s, int64_t from, int64_t count) {
    if (from < 1) from = 1;
    const auto len = static_cast<int64_t>(s.size());
    if (from > len || count <= 0) return {};
    count = std::min(count, len - from + 1);
    return s.substr(static_cast<size_t>(from - 1), static_cast<size_t>(count));
}

AnsiString Copy(std::string_view s, int64_t from, int64_t count) { return AnsiString(CopyView(s, from, count)); }

int Pos(std::string_view sub, std::string_view s) {
    if (sub.empty()) return 0;
    const size_t at = s.find(sub);
    return at == std::string_view::npos ? 0 : static_cast<int>(at) + 1;
}

void Delete(AnsiString& s, int64_t from, int64_t count) {
    const auto len = static_cast<int64_t>(s.size());
    // Unlike CopyView, a start below 1 is not moved to 1: nothing is removed.
    if (from < 1 || from > len || count <= 0) return;
    count = std::min(count, len - from + 1);
    s.erase(static_cast<size_t>(from - 1), static_cast<size_t>(count));
}

void Insert(std::string_view sub, AnsiString& s, int64_t pos) {
    // For "abc", any position above 4 becomes 4 and appends.
    pos = std::clamp<int64_t>(pos, 1, static_cast<int64_t>(s.size()) + 1);
    s.insert(static_cast<size_t>(pos - 1), sub);
}

namespace {
bool Blank(char c) { return static_cast<unsigned char>(c) <= 32; }
}  // namespace

AnsiString TrimLeft(std::string_view s) {
    size_t a = 0;
    while (a < s.size() && Blank(s[a])) ++a;
    return AnsiString(s.substr(a));
}

AnsiString TrimRight(std::string_view s) {
    size_t b = s.size();
    while (b > 0 && Blank(s[b - 1])) --b;
    return AnsiString(s.substr(0, b));
}

AnsiString Trim(std::string_view s) { return TrimLeft(TrimRight(s)); }

AnsiString Uppercase(std::string_view s) { return AnsiUpperCase(s); }
AnsiString Lowercase(std::string_view s) { return AnsiLowerCase(s); }

AnsiString NameCase(std::string_view s) {
    AnsiString out = AnsiLowerCase(s);
    for (size_t i = 0; i < out.size(); ++i)
        if (i == 0 || out[i - 1] == ' ') out[i] = AnsiUpperCase(std::string_view(&out[i], 1))[0];
    return out;
}

int CompareText(std::string_view a, std::string_view b) { return AnsiCompareText(a, b); }

AnsiString Chr(int64_t code) { return AnsiString(1, static_cast<char>(code & 0xFF)); }

// An empty text has no first character; 0 stands for it.
int Ord(std::string_view s) { return s.empty() ? 0 : static_cast<unsigned char>(s[0]); }

// The added characters are blanks, so that the text stays printable.
void SetLength(AnsiString& s, int64_t length) {
    s.resize(static_cast<size_t>(std::max<int64_t>(length, 0)), ' ');
}

int Length(const Variant& v) {
    if (v.IsArray()) return v.ArrayCount();
    return static_cast<int>(v.AsString().size());
}

AnsiString ExtractFilePath(std::string_view fileName) {
    // Either separator counts: in "c:\a/b.fr3" the last one is at offset 4, so "c:\a/" is
    // returned.
    size_t at = fileName.find_last_of("/\\");
    // A drive named in front ("c:temp.fr3") is part of the path too.
    if (at == std::string_view::npos && fileName.size() >= 2 && fileName[1] == ':' &&
        std::isalpha(static_cast<unsigned char>(fileName[0])))
        at = 1;
    return at == std::string_view::npos ? AnsiString() : AnsiString(fileName.substr(0, at + 1));
}

AnsiString VarToStr(const Variant& v) { return v.AsString(); }

}  // namespace lib
