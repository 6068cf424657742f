// Text types and code-page conversions.
// AnsiString holds bytes in the process ANSI code page (1251 unless changed);
// WideString holds UTF-16. Conversions happen at the program's edges.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

using AnsiString = std::string;
using WideString = std::u16string;

// The process-wide ANSI code page. Supported: 1251 (default) and 1252.
int AnsiCodePage();
void SetAnsiCodePage(int codePage);
// Whether the conversions below with a code page know that page.
bool IsSupportedCodePage(int codePage);

WideString AnsiToWide(std::string_view s);
// Characters the code page cannot hold become '?'.
AnsiString WideToAnsi(std::u16string_view s);
WideString Utf8ToWide(std::string_view s);
std::string WideToUtf8(std::u16string_view s);
std::string AnsiToUtf8(std::string_view s);
AnsiString Utf8ToAnsi(std::string_view s);
// The same through a given single-byte code page instead of the process
// one: 1250 to 1258, 874, 866 and 10000 (others read as 1251).
WideString AnsiToWide(std::string_view s, int codePage);
AnsiString WideToAnsi(std::u16string_view s, int codePage);
AnsiString Utf8ToAnsi(std::string_view s, int codePage);

// WideToAnsi written to `out`, which has room for s.size() bytes; returns
// the end of what was written. For code that converts millions of values.
char* WideToAnsiTo(std::u16string_view s, char* out);

// Unicode code point of one ANSI byte in the current code page.
char32_t AnsiCharToUnicode(unsigned char c);

// Case mapping and comparison of ANSI text through the code page (all letters,
// Cyrillic included).
AnsiString AnsiUpperCase(std::string_view s);
AnsiString AnsiLowerCase(std::string_view s);
WideString WideUpperCase(std::u16string_view s);
WideString WideLowerCase(std::u16string_view s);
bool SameText(std::string_view a, std::string_view b);  // ignoring case
// A hash that SameText-equal texts share (in the current code page).
size_t TextHash(std::string_view s) noexcept;

// Identifiers (names of components, classes and properties) compared and
// hashed ignoring ASCII letter case; for maps keyed by name.
bool SameIdent(std::string_view a, std::string_view b) noexcept;
size_t IdentHash(std::string_view s) noexcept;
struct TIdentHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const noexcept { return IdentHash(s); }
};
struct TIdentEqual {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const noexcept { return SameIdent(a, b); }
};
bool SameWideText(std::u16string_view a, std::u16string_view b);

// Locale-aware comparison (ICU collator for the Russian locale).
// Results are -1, 0 or 1.
int AnsiCompareStr(std::string_view a, std::string_view b);
int AnsiCompareText(std::string_view a, std::string_view b);  // ignoring case
int WideCompareStr(std::u16string_view a, std::u16string_view b);
int WideCompareText(std::u16string_view a, std::u16string_view b);

// A reusable comparer; keeps its collator, so sorting many keys is cheap.
// Not thread-safe: one per thread.
class TTextCollator {
public:
    explicit TTextCollator(bool caseInsensitive);
    ~TTextCollator();
    TTextCollator(const TTextCollator&) = delete;
    TTextCollator& operator=(const TTextCollator&) = delete;
    int Compare(std::string_view a, std::string_view b) const;      // ANSI
    int CompareWide(std::u16string_view a, std::u16string_view b) const;
    // A sort key: comparing keys bytewise gives the same order as Compare.
    std::string SortKey(std::string_view ansi) const;
private:
    void* FCollator;
    bool FCaseInsensitive;
};

// Collation sort keys of many ANSI texts, made on several threads when
// there are many: key i is Arena[Start[i], Start[i] + Length[i]).
struct TSortKeys {
    std::string Arena;
    std::vector<uint32_t> Start;
    std::vector<uint32_t> Length;
    std::string_view Key(size_t i) const { return std::string_view(Arena.data() + Start[i], Length[i]); }
};
TSortKeys MakeSortKeys(const std::vector<std::string_view>& texts, bool caseInsensitive);

// A valid identifier: letters, digits and underscore, not starting with a digit.
bool IsValidIdent(std::string_view s);

std::string IntToStr(int64_t v);
// printf-like formatting of "%s" and "%d" placeholders (as the messages use).
std::string Format(std::string_view fmt, std::initializer_list<std::string_view> args);

// A growing byte buffer written through a cursor: formatting code makes
// room once per value and then stores bytes without checks per byte.
class TCharBuffer {
public:
    TCharBuffer() = default;
    // Starts on the caller's bytes and moves to its own when they are full,
    // so that short texts cost no allocation.
    TCharBuffer(char* initial, size_t size) : FBegin(initial), FPos(initial), FEnd(initial + size) {}
    TCharBuffer(TCharBuffer&&) = default;
    TCharBuffer& operator=(TCharBuffer&&) = default;
    // At least n writable bytes at the cursor; store them, then Commit.
    char* Room(size_t n) {
        if (static_cast<size_t>(FEnd - FPos) < n) Grow(n);
        return FPos;
    }
    void Commit(char* end) { FPos = end; }
    void Append(std::string_view s) {
        const size_t n = s.size();
        char* p = Room(n);
        // Most pieces are a few bytes: a call to memcpy would cost more.
        if (n <= 16) {
            for (size_t i = 0; i < n; ++i) p[i] = s[i];
        } else {
            std::memcpy(p, s.data(), n);
        }
        FPos = p + n;
    }
    void Append(char c) {
        *Room(1) = c;
        ++FPos;
    }
    const char* Data() const { return FBegin; }
    size_t Size() const { return static_cast<size_t>(FPos - FBegin); }
    std::string_view View() const { return std::string_view(FBegin, Size()); }
    void Clear() { FPos = FBegin; }
    void Truncate(size_t n) { if (n < Size()) FPos = FBegin + n; }

private:
    void Grow(size_t n);
    std::unique_ptr<char[]> FData;
    char* FBegin = nullptr;
    char* FPos = nullptr;
    char* FEnd = nullptr;
};
