#include "platform/strings.h"

#include <algorithm>
#include <cstring>
#include <thread>
#include <array>
#include <atomic>
#include <memory>

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/uscript.h>
#include <unicode/ustring.h>

namespace {

// The upper halves (0x80..0xFF) of the supported code pages. Undefined bytes
// map to the C1 control of the same value, as the system converter does.
constexpr std::array<char16_t, 128> kHigh1251 = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,
};

constexpr std::array<char16_t, 32> kC1252 = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

struct CodePage {
    std::array<char16_t, 256> ToWide{};
    // (code unit, byte) for the upper half, sorted by code unit.
    std::array<unsigned char, 256> Upper{};
    std::array<unsigned char, 256> Lower{};

    // Byte of every UTF-16 unit; 0 marks one the page lacks (U+0000 aside).
    std::vector<unsigned char> ByteTable = std::vector<unsigned char>(65536, 0);

    int ByteOf(char16_t c) const {
        if (c < 0x80) return c;
        unsigned char b = ByteTable[c];
        return b ? b : -1;
    }

    explicit CodePage(int cp) {
        for (int i = 0; i < 128; ++i) ToWide[i] = static_cast<char16_t>(i);
        for (int i = 128; i < 256; ++i) {
            if (cp == 1252)
                ToWide[i] = i < 0xA0 ? kC1252[i - 0x80] : static_cast<char16_t>(i);
            else
                ToWide[i] = kHigh1251[i - 0x80];
            if (ToWide[i] >= 0x80 && !ByteTable[ToWide[i]]) ByteTable[ToWide[i]] = static_cast<unsigned char>(i);
        }
        // A byte changes case only when its counterpart exists in the page.
        for (int i = 0; i < 256; ++i) {
            Upper[i] = Lower[i] = static_cast<unsigned char>(i);
            if (!u_isalpha(ToWide[i])) continue;
            int up = ByteOf(static_cast<char16_t>(u_toupper(ToWide[i])));
            int lo = ByteOf(static_cast<char16_t>(u_tolower(ToWide[i])));
            if (up >= 0) Upper[i] = static_cast<unsigned char>(up);
            if (lo >= 0) Lower[i] = static_cast<unsigned char>(lo);
        }
    }
};

const CodePage& Page(int cp) {
    static const CodePage p1251(1251);
    static const CodePage p1252(1252);
    return cp == 1252 ? p1252 : p1251;
}

std::atomic<int> gCodePage{1251};

const CodePage& CurrentPage() { return Page(gCodePage.load(std::memory_order_relaxed)); }

void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

void AppendUtf16(WideString& out, char32_t c) {
    if (c < 0x10000) {
        out += static_cast<char16_t>(c);
    } else {
        c -= 0x10000;
        out += static_cast<char16_t>(0xD800 + (c >> 10));
        out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    }
}

// Applies a simple (length-keeping per code point) case mapping.
template <typename Map>
WideString MapWide(std::u16string_view s, Map map) {
    WideString out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        UChar32 c;
        U16_NEXT(s.data(), i, s.size(), c);
        AppendUtf16(out, static_cast<char32_t>(map(c)));
    }
    return out;
}

int Sign(int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

bool AllDigits(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// ANSI text widened into a stack buffer; only long strings touch the heap.
class WideBuf {
public:
    explicit WideBuf(std::string_view s) {
        const auto& page = CurrentPage();
        char16_t* p = FFixed;
        if (s.size() > std::size(FFixed)) {
            FHeap.resize(s.size());
            p = FHeap.data();
        }
        for (size_t i = 0; i < s.size(); ++i) p[i] = page.ToWide[static_cast<unsigned char>(s[i])];
        FData = p;
        FSize = static_cast<int32_t>(s.size());
    }
    const char16_t* Data() const { return FData; }
    int32_t Size() const { return FSize; }
private:
    char16_t FFixed[256];
    std::u16string FHeap;
    const char16_t* FData;
    int32_t FSize;
};

icu::Collator* Coll(void* p) { return static_cast<icu::Collator*>(p); }

const TTextCollator& ThreadCollator(bool caseInsensitive) {
    thread_local TTextCollator ci(true);
    thread_local TTextCollator cs(false);
    return caseInsensitive ? ci : cs;
}

}  // namespace

int AnsiCodePage() { return gCodePage.load(std::memory_order_relaxed); }

void SetAnsiCodePage(int codePage) {
    gCodePage.store(codePage == 1252 ? 1252 : 1251, std::memory_order_relaxed);
}

WideString AnsiToWide(std::string_view s) { return AnsiToWide(s, AnsiCodePage()); }
AnsiString WideToAnsi(std::u16string_view s) { return WideToAnsi(s, AnsiCodePage()); }

WideString AnsiToWide(std::string_view s, int codePage) {
    const auto& page = Page(codePage);
    WideString out(s.size(), u'\0');
    for (size_t i = 0; i < s.size(); ++i) out[i] = page.ToWide[static_cast<unsigned char>(s[i])];
    return out;
}

AnsiString WideToAnsi(std::u16string_view s, int codePage) {
    const auto& page = Page(codePage);
    AnsiString out(s.size(), '\0');
    size_t n = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        char16_t c = s[i];
        // A surrogate pair is one character, so it becomes one '?'.
        if (U16_IS_LEAD(c) && i + 1 < s.size() && U16_IS_TRAIL(s[i + 1])) ++i;
        int b = page.ByteOf(c);
        out[n++] = b >= 0 ? static_cast<char>(b) : '?';
    }
    out.resize(n);
    return out;
}

char* WideToAnsiTo(std::u16string_view s, char* out) {
    const auto& page = CurrentPage();
    const char16_t* p = s.data();
    const size_t n = s.size();
    size_t i = 0;
    while (i < n) {
        // Runs of ASCII go four units at a time.
        while (i + 4 <= n) {
            uint64_t w;
            std::memcpy(&w, p + i, 8);
            if (w & 0xFF80FF80FF80FF80ULL) break;
            out[0] = static_cast<char>(w);
            out[1] = static_cast<char>(w >> 16);
            out[2] = static_cast<char>(w >> 32);
            out[3] = static_cast<char>(w >> 48);
            out += 4;
            i += 4;
        }
        // Then non-ASCII text (Cyrillic) unit by unit until ASCII returns.
        for (; i < n; ++i) {
            const char16_t c = p[i];
            if (c < 0x80) {
                *out++ = static_cast<char>(c);
                if (i + 1 < n && p[i + 1] < 0x80) {
                    ++i;
                    break;
                }
                continue;
            }
            const unsigned char b = page.ByteTable[c];
            if (b) {
                *out++ = static_cast<char>(b);
                continue;
            }
            // A surrogate pair is one character, so it becomes one '?'.
            if (U16_IS_LEAD(c) && i + 1 < n && U16_IS_TRAIL(p[i + 1])) ++i;
            *out++ = '?';
        }
    }
    return out;
}

void TCharBuffer::Grow(size_t n) {
    const size_t used = Size();
    const size_t capacity = static_cast<size_t>(FEnd - FBegin);
    size_t want = std::max<size_t>(capacity * 2, 4096);
    while (want - used < n) want *= 2;
    std::unique_ptr<char[]> data(new char[want]);
    if (used) std::memcpy(data.get(), FBegin, used);
    FData = std::move(data);
    FBegin = FData.get();
    FPos = FBegin + used;
    FEnd = FData.get() + want;
}

WideString Utf8ToWide(std::string_view s) {
    WideString out;
    out.reserve(s.size());
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const size_t n = s.size();
    size_t i = 0;
    while (i < n) {
        unsigned char b = p[i];
        if (b < 0x80) {
            out += static_cast<char16_t>(b);
            ++i;
            continue;
        }
        int len;
        char32_t c;
        unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
        if (b >= 0xC2 && b <= 0xDF) {
            len = 2; c = b & 0x1F;
        } else if (b >= 0xE0 && b <= 0xEF) {
            len = 3; c = b & 0x0F;
            if (b == 0xE0) lo = 0xA0;        // overlong
            if (b == 0xED) hi = 0x9F;        // surrogates
        } else if (b >= 0xF0 && b <= 0xF4) {
            len = 4; c = b & 0x07;
            if (b == 0xF0) lo = 0x90;        // overlong
            if (b == 0xF4) hi = 0x8F;        // above U+10FFFF
        } else {
            out += u'\uFFFD';
            ++i;
            continue;
        }
        // Each maximal invalid subsequence becomes a single U+FFFD.
        size_t j = i + 1;
        bool ok = true;
        for (int k = 1; k < len; ++k, ++j) {
            unsigned char t = j < n ? p[j] : 0;
            unsigned char tlo = k == 1 ? lo : 0x80, thi = k == 1 ? hi : 0xBF;
            if (j >= n || t < tlo || t > thi) { ok = false; break; }
            c = (c << 6) | (t & 0x3F);
        }
        if (ok) AppendUtf16(out, c);
        else out += u'\uFFFD';
        i = j;
    }
    return out;
}

std::string WideToUtf8(std::u16string_view s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        char32_t c = s[i];
        if (U16_IS_LEAD(c) && i + 1 < s.size() && U16_IS_TRAIL(s[i + 1])) {
            c = U16_GET_SUPPLEMENTARY(c, s[i + 1]);
            ++i;
        } else if (U16_IS_SURROGATE(c)) {
            c = 0xFFFD;
        }
        AppendUtf8(out, c);
    }
    return out;
}

std::string AnsiToUtf8(std::string_view s) {
    const auto& page = CurrentPage();
    std::string out;
    out.reserve(s.size());
    for (unsigned char b : s) AppendUtf8(out, page.ToWide[b]);
    return out;
}

AnsiString Utf8ToAnsi(std::string_view s) { return WideToAnsi(Utf8ToWide(s)); }
AnsiString Utf8ToAnsi(std::string_view s, int codePage) { return WideToAnsi(Utf8ToWide(s), codePage); }

char32_t AnsiCharToUnicode(unsigned char c) { return CurrentPage().ToWide[c]; }

AnsiString AnsiUpperCase(std::string_view s) {
    const auto& page = CurrentPage();
    AnsiString out(s);
    for (auto& c : out) c = static_cast<char>(page.Upper[static_cast<unsigned char>(c)]);
    return out;
}

AnsiString AnsiLowerCase(std::string_view s) {
    const auto& page = CurrentPage();
    AnsiString out(s);
    for (auto& c : out) c = static_cast<char>(page.Lower[static_cast<unsigned char>(c)]);
    return out;
}

WideString WideUpperCase(std::u16string_view s) { return MapWide(s, u_toupper); }
WideString WideLowerCase(std::u16string_view s) { return MapWide(s, u_tolower); }

size_t TextHash(std::string_view s) noexcept {
    const auto& page = CurrentPage();
    uint64_t h = 1469598103934665603ull;  // FNV-1a over the upper-case bytes
    for (char c : s) {
        h ^= page.Upper[static_cast<unsigned char>(c)];
        h *= 1099511628211ull;
    }
    return static_cast<size_t>(h);
}

bool SameText(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    const auto& page = CurrentPage();
    for (size_t i = 0; i < a.size(); ++i)
        if (page.Upper[static_cast<unsigned char>(a[i])] != page.Upper[static_cast<unsigned char>(b[i])])
            return false;
    return true;
}

bool SameWideText(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size()) return false;
    return WideUpperCase(a) == WideUpperCase(b);
}

int AnsiCompareStr(std::string_view a, std::string_view b) { return ThreadCollator(false).Compare(a, b); }
int AnsiCompareText(std::string_view a, std::string_view b) { return ThreadCollator(true).Compare(a, b); }
int WideCompareStr(std::u16string_view a, std::u16string_view b) { return ThreadCollator(false).CompareWide(a, b); }
int WideCompareText(std::u16string_view a, std::u16string_view b) { return ThreadCollator(true).CompareWide(a, b); }

TTextCollator::TTextCollator(bool caseInsensitive) : FCollator(nullptr), FCaseInsensitive(caseInsensitive) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Collator> c(icu::Collator::createInstance(icu::Locale("ru"), status));
    if (U_FAILURE(status) || !c) return;  // falls back to code-unit order
    c->setStrength(caseInsensitive ? icu::Collator::SECONDARY : icu::Collator::TERTIARY);
    // The "ru" tailoring puts Cyrillic first; our users' sorted tables and
    // exports have always shown Latin letters before Cyrillic ones.
    const int32_t order[] = {USCRIPT_LATIN, USCRIPT_CYRILLIC};
    c->setReorderCodes(order, 2, status);
    if (U_FAILURE(status)) return;
    FCollator = c.release();
}

TTextCollator::~TTextCollator() { delete Coll(FCollator); }

int TTextCollator::Compare(std::string_view a, std::string_view b) const {
    if (a == b) return 0;
    // Digits have ascending primary weights and nothing else, so code order
    // is the collation order for them.
    if (AllDigits(a) && AllDigits(b)) return Sign(a.compare(b));
    WideBuf wa(a), wb(b);
    return CompareWide({wa.Data(), static_cast<size_t>(wa.Size())},
                       {wb.Data(), static_cast<size_t>(wb.Size())});
}

int TTextCollator::CompareWide(std::u16string_view a, std::u16string_view b) const {
    if (!FCollator) {
        if (FCaseInsensitive) return Sign(WideUpperCase(a).compare(WideUpperCase(b)));
        return Sign(a.compare(b));
    }
    UErrorCode status = U_ZERO_ERROR;
    UCollationResult r = Coll(FCollator)->compare(a.data(), static_cast<int32_t>(a.size()), b.data(),
                                                  static_cast<int32_t>(b.size()), status);
    return r == UCOL_LESS ? -1 : (r == UCOL_GREATER ? 1 : 0);
}

std::string TTextCollator::SortKey(std::string_view ansi) const {
    WideBuf w(ansi);
    if (!FCollator) {
        std::string key;
        WideString up = FCaseInsensitive ? WideUpperCase({w.Data(), static_cast<size_t>(w.Size())})
                                         : WideString(w.Data(), static_cast<size_t>(w.Size()));
        for (char16_t c : up) {
            key += static_cast<char>(c >> 8);
            key += static_cast<char>(c & 0xFF);
        }
        return key;
    }
    std::string key(64, '\0');
    auto* coll = Coll(FCollator);
    int32_t need = coll->getSortKey(w.Data(), w.Size(), reinterpret_cast<uint8_t*>(key.data()),
                                    static_cast<int32_t>(key.size()));
    if (need > static_cast<int32_t>(key.size())) {
        key.resize(need);
        need = coll->getSortKey(w.Data(), w.Size(), reinterpret_cast<uint8_t*>(key.data()), need);
    }
    key.resize(need > 0 ? need - 1 : 0);  // without the terminating zero
    return key;
}

bool IsValidIdent(std::string_view s) {
    auto alpha = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; };
    if (s.empty() || !alpha(s[0])) return false;
    return std::all_of(s.begin(), s.end(), [&](char c) { return alpha(c) || (c >= '0' && c <= '9'); });
}

std::string IntToStr(int64_t v) { return std::to_string(v); }

std::string Format(std::string_view fmt, std::initializer_list<std::string_view> args) {
    std::string out;
    out.reserve(fmt.size() + 16);
    auto next = args.begin();
    for (size_t i = 0; i < fmt.size(); ++i) {
        char c = fmt[i];
        if (c == '%' && i + 1 < fmt.size()) {
            char k = fmt[i + 1];
            if (k == '%') {
                out += '%';
                ++i;
                continue;
            }
            if (k == 's' || k == 'd') {
                if (next != args.end()) out += *next++;
                ++i;
                continue;
            }
        }
        out += c;
    }
    return out;
}

TSortKeys MakeSortKeys(const std::vector<std::string_view>& texts, bool caseInsensitive) {
    const size_t n = texts.size();
    unsigned hw = std::max(1u, std::thread::hardware_concurrency());
    size_t parts = n < 20000 ? 1 : std::min<size_t>(std::min(hw, 8u), n / 10000);
    std::vector<TSortKeys> chunks(parts);
    auto work = [&](size_t part) {
        TTextCollator coll(caseInsensitive);
        size_t from = n * part / parts, to = n * (part + 1) / parts;
        TSortKeys& c = chunks[part];
        c.Start.resize(to - from);
        c.Length.resize(to - from);
        for (size_t i = from; i < to; ++i) {
            std::string key = coll.SortKey(texts[i]);
            c.Start[i - from] = static_cast<uint32_t>(c.Arena.size());
            c.Length[i - from] = static_cast<uint32_t>(key.size());
            c.Arena += key;
        }
    };
    if (parts == 1) {
        work(0);
        return std::move(chunks[0]);
    }
    std::vector<std::thread> threads;
    for (size_t p = 1; p < parts; ++p) threads.emplace_back(work, p);
    work(0);
    for (std::thread& t : threads) t.join();
    TSortKeys out;
    size_t total = 0;
    for (const TSortKeys& c : chunks) total += c.Arena.size();
    out.Arena.reserve(total);
    out.Start.reserve(n);
    out.Length.reserve(n);
    for (const TSortKeys& c : chunks) {
        uint32_t base = static_cast<uint32_t>(out.Arena.size());
        out.Arena += c.Arena;
        for (uint32_t s0 : c.Start) out.Start.push_back(base + s0);
        out.Length.insert(out.Length.end(), c.Length.begin(), c.Length.end());
    }
    return out;
}

namespace {
char FoldIdentChar(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }
}  // namespace

bool SameIdent(std::string_view a, std::string_view b) noexcept {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (FoldIdentChar(a[i]) != FoldIdentChar(b[i])) return false;
    return true;
}

size_t IdentHash(std::string_view s) noexcept {
    uint64_t h = 1469598103934665603ull;  // FNV-1a
    for (char c : s) {
        h ^= static_cast<unsigned char>(FoldIdentChar(c));
        h *= 1099511628211ull;
    }
    return static_cast<size_t>(h);
}
