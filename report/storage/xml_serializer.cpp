/*
 * Turns trees of report objects into attribute text in a template XML document and back, guided by
 * the run-time type information of their properties. Writing walks the tree with a stack of its
 * own and lets WriteProps leave out many values that equal an ancestor's or a default. Reading
 * finds or creates an object for each item, splits its attribute text and sets the properties;
 * paths already walked are recorded as plans, so later attributes of the same class and name skip
 * the walk. References to components are queued and set once the whole tree exists, and only then
 * are the objects told that loading is over. FOwner, taken from the first object used unless
 * already set, is the scope for names in both directions. Errors in single attributes and items
 * gather in FErrors and the read goes on.
 */
#include "report/storage/xml_serializer.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <algorithm>
#include <array>
#include <cmath>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <unordered_set>

#include "platform/binary_stream.h"
#include "platform/component.h"
#include "platform/exception.h"
#include "platform/format_settings.h"
#include "platform/rtti.h"
#include "platform/stream.h"
#include "platform/string_list.h"
#include "platform/variant.h"
#include "platform/wide_strings.h"
#include "report/model/frx_component.h"
#include "report/storage/res_strings.h"
#include "report/storage/xml_document.h"

namespace {

// Nested objects deeper than this are a cycle, not a design.
constexpr int kMaxNesting = 32;

// The first C in T at or after From (From <= N), or N; sixteen bytes at a
// time where the processor allows.
size_t FindByte(const char* t, size_t from, size_t n, char c) {
#ifdef __SSE2__
    const __m128i v = _mm_set1_epi8(c);
    // The subtraction cannot wrap because From <= N. A tail shorter than sixteen bytes goes to the
    // plain loop, so no load reaches past N.
    while (n - from >= 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + from));
        const unsigned m = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, v)));
        // Bit k of the mask stands for byte k, so the lowest set bit is the first match: a mask of
        // 0x0020 gives from + 5.
        if (m) return from + static_cast<size_t>(__builtin_ctz(m));
        from += 16;
    }
#endif
    while (from < n && t[from] != c) ++from;
    return from;
}

// An optional sign and at least one digit, nothing else: "+7" and "-12" pass, "", "-" and "1 " do
// not. The length is not limited, so a text that passes may still be too large for an integer.
bool IsDecimal(std::string_view s) {
    size_t i = (!s.empty() && (s[0] == '-' || s[0] == '+')) ? 1 : 0;
    if (i == s.size()) return false;
    for (; i < s.size(); ++i)
        if (s[i] < '0' || s[i] > '9') return false;
    return true;
}

double ReadFloatSlow(std::string_view s);

// Either decimal separator, spaces ignored.
inline double ReadFloat(std::string_view s) {
    // Most values are short plain decimals. Up to 15 digits make an exact
    // integer and a power of ten up to 22 is exact, so one division gives
    // the correctly rounded value (the same as a full conversion).
    static constexpr double kPow10[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8,
                                        1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    // A sign, a separator and 15 digits make 17 characters, so a longer text could not pass the
    // digit test below. The limit also keeps m, at most 17 digits here, within 64 bits.
    if (!s.empty() && s.size() <= 17) {
        const char* p = s.data();
        const char* const e = p + s.size();
        const bool neg = *p == '-';
        if (neg) ++p;
        const char* const first = p;
        // In the digit loops a character below '0' wraps to a large unsigned number, so one
        // comparison refuses both sides of the digit range.
        uint64_t m = 0;
        while (p < e && static_cast<unsigned>(*p - '0') < 10) m = m * 10 + static_cast<unsigned>(*p++ - '0');
        // frac stays -1 when there is no separator and becomes 0 for "12.", which the test below
        // leaves to the slow path.
        ptrdiff_t digits = p - first, frac = -1;
        if (p < e && (*p == ',' || *p == '.') && digits > 0) {
            const char* const f = ++p;
            while (p < e && static_cast<unsigned>(*p - '0') < 10) m = m * 10 + static_cast<unsigned>(*p++ - '0');
            frac = p - f;
            digits += frac;
        }
        // For "-12,50" m is 1250, digits 4 and frac 2, so 1250 / 100 gives 12.5 and the sign makes
        // it -12.5. At least one digit stands before the separator, so frac is at most 14 and
        // stays inside the table.
        if (p == e && digits > 0 && digits <= 15 && frac != 0) {
            double v = static_cast<double>(m);
            if (frac > 0) v /= kPow10[frac];
            return neg ? -v : v;
        }
    }
    return ReadFloatSlow(s);
}

// Makes two more attempts at what the short path left. Plain numbers of up to 23 characters go
// through from_chars, which does not depend on the locale. Everything else, such as exponents,
// plus signs, inner spaces or malformed text, goes to StrToFloat with spaces dropped and either
// separator replaced by the one in the format settings; what that raises reaches the caller.
[[gnu::noinline]] double ReadFloatSlow(std::string_view s) {
    if (!s.empty() && s.size() < 24) {
        // Each character read adds at most one byte, so the 23 characters allowed above fit.
        char buf[32];
        size_t n = 0, seps = 0;
        bool plain = true;
        for (size_t i = 0; i < s.size() && plain; ++i) {
            const char c = s[i];
            if (c >= '0' && c <= '9') buf[n++] = c;
            else if ((c == ',' || c == '.') && n > 0 && ++seps == 1) buf[n++] = '.';
            else if (c == '-' && i == 0) buf[n++] = c;
            else plain = false;
        }
        // An empty result, a lone minus and a trailing separator are left to StrToFloat to judge.
        if (plain && n > 0 && buf[n - 1] != '.' && !(n == 1 && buf[0] == '-')) {
            double v = 0;
            if (std::from_chars(buf, buf + n, v).ec == std::errc()) return v;
        }
    }
    const char sep = FormatSettings().DecimalSeparator;
    std::string t;
    t.reserve(s.size());
    for (char c : s) {
        if (c == ' ') continue;
        t += (c == ',' || c == '.') ? sep : c;
    }
    return StrToFloat(t);
}

// Decimal as StrToInt reads it; short plain numbers, the usual values,
// without its general parse.
int64_t ReadInt(std::string_view s) {
    const size_t sign = !s.empty() && s[0] == '-' ? 1 : 0;
    // Nine digits at most, so v cannot overflow. Ten digits, a plus sign, an empty text or a stray
    // character go to StrToInt instead.
    if (s.size() > sign && s.size() - sign <= 9) {
        int64_t v = 0;
        size_t i = sign;
        for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) v = v * 10 + (s[i] - '0');
        if (i == s.size()) return sign ? -v : v;
    }
    return StrToInt(s);
}

// An enumeration's value written as a number or a value name.
int64_t EnumValue(const TPropInfo& Prop, std::string_view Value) {
    const TEnumInfo* e = Prop.EnumType();
    // Stays negative for a name when the property has no value table, and the range check then
    // refuses it. With a Count of 3 the values 0 to 2 pass and 3 raises; without a table only
    // negative numbers are refused.
    int64_t v = -1;
    if (IsDecimal(Value)) {
        v = ReadInt(Value);
    } else if (e) {
        v = e->ValueOf(UnescapeAttr(Value));
    }
    // Neither a value nor a name of one: the property keeps its value.
    if (v < 0 || (e && e->Count() > 0 && v >= e->Count()))
        throw EPropertyError(Format(msg::InvalidPropertyValue, {AnsiToUtf8(Value), Prop.Name()}));
    return v;
}

// One trailing line break removed.
template <class S>
S WithoutFinalBreak(S text) {
    // Only the pair CR LF counts, and only once: "a\r\n\r\n" becomes "a\r\n", so a last empty line
    // survives. A lone LF is left alone.
    if (text.size() >= 2 && text[text.size() - 2] == '\r' && text[text.size() - 1] == '\n') text.resize(text.size() - 2);
    return text;
}

// The value 0 to 15 for digits of either case, or -1, which FromHex takes as the end of the data.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

AnsiString ToHex(std::string_view bytes) {
    static const char kDigits[] = "0123456789ABCDEF";
    AnsiString out;
    out.resize(bytes.size() * 2);
    for (size_t i = 0; i < bytes.size(); ++i) {
        // Without the cast a byte above 127 could be negative where char is signed, and the shift
        // would index outside the table. Byte 0x3C gives "3C", high half first.
        const auto b = static_cast<unsigned char>(bytes[i]);
        out[2 * i] = kDigits[b >> 4];
        out[2 * i + 1] = kDigits[b & 15];
    }
    return out;
}

// Decodes pairs up to the first character that is no hex digit and returns the bytes before it:
// "0AFFz1" gives 0A FF. An odd last digit is dropped.
std::string FromHex(std::string_view hex) {
    std::string out;
    out.reserve(hex.size() / 2);
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
        const int hi = HexDigit(hex[i]), lo = HexDigit(hex[i + 1]);
        if (hi < 0 || lo < 0) break;
        out += static_cast<char>(hi * 16 + lo);
    }
    return out;
}

// The object's binary properties as one byte string. An empty result tells WriteProps that there
// is nothing to store.
std::string BinaryProperties(TPersistent& obj) {
    TMemoryStream ms;
    WriteBinaryProperties(obj, ms);
    return std::move(ms.Data());
}

// Appends one attribute with a space before it: prefix "Font." and name "Size" give
// Font.Size="10". The value must already be escaped, since a quote in it would end the attribute
// early. The leading space lets callers join the result directly to a class name or to another
// attribute.
void Attr(AnsiString& out, const AnsiString& prefix, std::string_view name, std::string_view value) {
    out += ' ';
    out += prefix;
    out += name;
    out += "=\"";
    out += value;
    out += '"';
}

// Clears the serializing flag however the writing ends.
struct TSerializingGuard {
    // Null for an object that is no report object; the guard then does nothing.
    TfrxComponent* Obj;
    explicit TSerializingGuard(TfrxComponent* o) : Obj(o) {
        if (Obj) Obj->SetIsSerializing(true);
    }
    ~TSerializingGuard() {
        if (Obj) Obj->SetIsSerializing(false);
    }
    // A copy would clear the flag at its own end, while the writing may still be going on.
    TSerializingGuard(const TSerializingGuard&) = delete;
    TSerializingGuard& operator=(const TSerializingGuard&) = delete;
};

// A property by name ignoring case. Templates we wrote name the properties
// of a class in their declaration order with their declared spelling, so
// the search first goes on from the last one found (Cursor, none for a
// search from the start) comparing the exact text, and only a miss hashes
// the name.
const TPropInfo* LookupProperty(const TClassInfo& cls, std::string_view name, size_t* cursor) {
    const std::vector<const TPropInfo*>& props = cls.Properties();
    // The loop below compares first characters, which an empty name does not have.
    if (name.empty()) return cls.FindProperty(name);
    // The cursor stays on the property found, not behind it, so the same name asked again matches
    // at once. With properties A, B, C, reading A and then C leaves the cursor at 2; a later B is
    // missed by the loop, found by FindProperty, and the cursor stays at 2.
    for (size_t i = cursor ? *cursor : 0; i < props.size(); ++i) {
        const AnsiString& n = props[i]->Name();
        if (n.size() == name.size() && n[0] == name[0] && std::memcmp(n.data(), name.data(), name.size()) == 0) {
            if (cursor) *cursor = i;
            return props[i];
        }
    }
    return cls.FindProperty(name);
}

}  // namespace

// Decodes UTF-8 and the template entities to UTF-16 in one pass and notes whether a line break
// occurred. It returns false, with Out unfinished and Breaks untouched, when an entity may stand
// for part of a multi-byte sequence; the caller must then unescape first and decode afterwards.
// Invalid UTF-8 is no failure, it turns into U+FFFD.
bool frxDecodeMemoText(std::string_view v, WideString& out, bool* Breaks) {
    const auto* p = reinterpret_cast<const unsigned char*>(v.data());
    const size_t n = v.size();
    bool breaks = false;
    // Every byte gives at most one unit; a four-byte sequence gives two.
    out.resize(n);
    // This pointer holds until the final resize, so nothing in the loop may change the size of
    // Out.
    char16_t* w = out.data();
    size_t k = 0, i = 0;
    while (i < n) {
        const unsigned char b = p[i];
        if (b < 0x80 && b != '&') {
#ifdef __SSE2__
            // A run of plain ASCII above the line break codes widened
            // sixteen bytes at a time: the units past the run are written
            // over next (the output never runs ahead of the input, so all
            // sixteen fit).
            if (n - i >= 16) {
                const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
                // Signed: bytes above 127 count as below 14 too.
                const unsigned special =
                    static_cast<unsigned>(_mm_movemask_epi8(_mm_cmplt_epi8(block, _mm_set1_epi8(14))) |
                                          _mm_movemask_epi8(_mm_cmpeq_epi8(block, _mm_set1_epi8('&'))));
                const __m128i zero = _mm_setzero_si128();
                // Pairing each byte with a zero byte makes little-endian UTF-16 units: 0x41
                // becomes 0x0041.
                _mm_storeu_si128(reinterpret_cast<__m128i*>(w + k), _mm_unpacklo_epi8(block, zero));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(w + k + 8), _mm_unpackhi_epi8(block, zero));
                // Only the units before the first special byte count: with an ampersand at offset
                // 5, i and k move on by 5 and the rest is written over. A run of 0 means that a
                // control code below 14 stands here, and it must fall through to the
                // single-character step or the loop would not advance.
                const size_t run = special ? static_cast<size_t>(__builtin_ctz(special)) : 16;
                if (run) {
                    i += run;
                    k += run;
                    continue;
                }
            }
#endif
            // The block step stops before every code below 14, so no raw line break gets past this
            // test.
            if (b == '\r' || b == '\n') breaks = true;
            w[k++] = b;
            ++i;
            continue;
        }
        // D0 96 gives (0x10 << 6) | 0x16 = 0x0416. A pair that fails the test goes on to the
        // general decoding below, which sorts out the error.
        if (b >= 0xC2 && b <= 0xDF && i + 1 < n && (p[i + 1] & 0xC0) == 0x80) {
            // Two bytes, the Cyrillic and Latin letters.
            w[k++] = static_cast<char16_t>(((b & 0x1F) << 6) | (p[i + 1] & 0x3F));
            i += 2;
            continue;
        }
        if (b == '&') {
            // The entity rules of the template escaping.
            char c = '&';
            // An ampersand that starts no known entity stands for itself and takes up one byte.
            size_t used = 1;
            size_t j = i + 2;
            // The loop below takes nine digits at most, so code cannot overflow. For "&#13;" it
            // stops with j at i + 4 and code 13, and used becomes 5.
            uint32_t code = 0;
            if (i + 1 < n && p[i + 1] == '#')
                while (j < n && j < i + 11 && p[j] >= '0' && p[j] <= '9') code = code * 10 + (p[j++] - '0');
            // The number names a byte of the encoded text, not a character, and only its low eight
            // bits count: 321 gives 65, an 'A'. A byte from 128 up belongs to a multi-byte
            // sequence that has to be put together before decoding, hence the return of false.
            if (j > i + 2 && j < n && p[j] == ';') {
                // Plain digits, as this program writes them.
                if ((code & 0xFF) >= 0x80) return false;
                c = static_cast<char>(code & 0xFF);
                used = j - i + 1;
            } else if (i + 1 < n) {
                const std::string_view rest = v.substr(i + 1);
                // Reached when the digits did not run straight into a semicolon, as with ten
                // digits or a sign. Forms with an x match none of these branches, so their
                // ampersand stays as it is.
                if (rest[0] == '#' && i + 2 < n && rest[1] != 'x' && rest[1] != 'X') {
                    const size_t semi = v.find(';', i + 2);
                    if (semi != std::string_view::npos) {
                        // Up to nine plain digits, as written; other forms as
                        // the unescaping reads them.
                        const std::string_view digits = v.substr(i + 2, semi - i - 2);
                        code = 0;
                        // A long run of digits may wrap code. That value is then dropped, because
                        // more than nine digits are read again by UnescapeAttr below.
                        size_t d = 0;
                        while (d < digits.size() && digits[d] >= '0' && digits[d] <= '9')
                            code = code * 10 + static_cast<uint32_t>(digits[d++] - '0');
                        if (digits.empty() || digits.size() > 9 || d != digits.size()) {
                            const AnsiString one = UnescapeAttr(v.substr(i, semi - i + 1));
                            // Anything but one character back means this was not read as a single
                            // entity, so the whole value takes the caller's other way.
                            if (one.size() != 1) return false;
                            code = static_cast<unsigned char>(one[0]);
                        }
                        if ((code & 0xFF) >= 0x80) return false;
                        c = static_cast<char>(code & 0xFF);
                        used = semi - i + 1;
                    }
                } else if (rest.substr(0, 5) == "quot;") {
                    c = '"';
                    used = 6;
                } else if (rest.substr(0, 4) == "amp;") {
                    used = 5;
                } else if (rest.substr(0, 3) == "lt;") {
                    c = '<';
                    used = 4;
                } else if (rest.substr(0, 3) == "gt;") {
                    c = '>';
                    used = 4;
                }
            }
            // A break written as "&#13;" or "&#10;" counts like a raw one, or SetMemoText would
            // add the text as a single line.
            if (c == '\r' || c == '\n') breaks = true;
            w[k++] = static_cast<unsigned char>(c);
            i += used;
            continue;
        }
        int len;
        char32_t c;
        unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
        // Two-byte leads arrive here only when the shorter test above refused their second byte.
        if (b >= 0xC2 && b <= 0xDF) {
            len = 2;
            c = b & 0x1F;
        } else if (b >= 0xE0 && b <= 0xEF) {
            len = 3;
            c = b & 0x0F;
            if (b == 0xE0) lo = 0xA0;  // overlong
            if (b == 0xED) hi = 0x9F;  // surrogates
        } else if (b >= 0xF0 && b <= 0xF4) {
            len = 4;
            c = b & 0x07;
            if (b == 0xF0) lo = 0x90;  // overlong
            if (b == 0xF4) hi = 0x8F;  // above U+10FFFF
        } else {
            // A continuation byte without a lead, or one of C0, C1 and F5 to FF, which start no
            // valid sequence.
            w[k++] = u'\uFFFD';
            ++i;
            continue;
        }
        // Each maximal invalid subsequence becomes a single U+FFFD.
        size_t j = i + 1;
        // j stops at the first byte that does not fit, and decoding goes on from there, so that
        // byte is not lost: E2 82 41 gives one U+FFFD for the first two bytes and then an 'A'.
        bool ok = true;
        for (int m = 1; m < len; ++m, ++j) {
            if (j < n && p[j] == '&') return false;  // an entity may continue it
            const unsigned char t = j < n ? p[j] : 0;
            const unsigned char tlo = m == 1 ? lo : 0x80, thi = m == 1 ? hi : 0xBF;
            if (j >= n || t < tlo || t > thi) {
                ok = false;
                break;
            }
            c = (c << 6) | (t & 0x3F);
        }
        if (!ok) {
            w[k++] = u'\uFFFD';
        } else if (c < 0x10000) {
            // The Unicode line separator also sends the text through SetText instead of adding it
            // as one line.
            if (c == 0x2028) breaks = true;
            w[k++] = static_cast<char16_t>(c);
        } else {
            // For U+1F600 this leaves 0xF600: the upper ten bits, 0x3D, give D83D and the lower
            // ten, 0x200, give DE00.
            c -= 0x10000;
            w[k++] = static_cast<char16_t>(0xD800 + (c >> 10));
            w[k++] = static_cast<char16_t>(0xDC00 + (c & 0x3FF));
        }
        i = j;
    }
    out.resize(k);
    if (Breaks) *Breaks = breaks;
    return true;
}

namespace {

// Sets memo lines from a memo text attribute.
void SetMemoText(TWideStrings& lines, std::string_view escaped) {
    // One buffer for each thread, reused from call to call so that a usual memo needs no new
    // allocation here.
    thread_local WideString buffer;
    bool breaks = false;
    if (!frxDecodeMemoText(escaped, buffer, &breaks)) {
        // Entities are replaced first and the bytes decoded afterwards, which joins sequences that
        // an entity had split.
        lines.SetText(Utf8ToWide(UnescapeAttr(escaped)));
    } else if (!breaks) {
        // One line, the usual memo: no splitting.
        lines.Clear();
        // An empty text leaves the memo with no lines rather than with one empty line.
        if (!buffer.empty()) lines.Add(buffer);
    } else {
        lines.SetText(buffer);
    }
    // A long text leaves no large buffer behind.
    if (buffer.capacity() > 4096) WideString().swap(buffer);
}

// The same name gives the same text each time, so AddError lists a missing class once however
// often it occurs.
AnsiString CantFindClass(std::string_view name) {
    return frxResourceText("xrCantFindClass") + " " + AnsiString(name);
}

}  // namespace

// The common reflected CRC-32: "123456789" gives 0xCBF43926 and empty data gives 0. The table is
// built on the first call; the language makes that initialisation happen once even with several
// threads.
uint32_t frxCrc32(std::string_view Data) {
    static const std::array<uint32_t, 256> kTable = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    uint32_t crc = 0xFFFFFFFFu;
    for (char ch : Data) crc = kTable[(crc ^ static_cast<unsigned char>(ch)) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

// Stream may be null as long as WriteTree and ReadTree are given an Item; without either they
// throw EStreamError.
TfrxXMLSerializer::TfrxXMLSerializer(TStream* Stream) : FStream(Stream) {}

TfrxXMLSerializer::~TfrxXMLSerializer() = default;

// FErrors stays sorted by AnsiCompareText, so one binary search finds both a duplicate and the
// place to insert. Texts that differ only in case count as one, and the list is in alphabetical
// order, not in the order of the errors.
void TfrxXMLSerializer::AddError(const AnsiString& Text) {
    auto less = [](const AnsiString& a, const AnsiString& b) { return AnsiCompareText(a, b) < 0; };
    auto it = std::lower_bound(FErrors.begin(), FErrors.end(), Text, less);
    if (it != FErrors.end() && AnsiCompareText(*it, Text) == 0) return;
    FErrors.insert(it, Text);
}

// ---------------------------------------------------------------------------
// Writing

AnsiString TfrxXMLSerializer::WriteAttributes(TPersistent* Obj, const AnsiString& Prefix, TPersistent* Ancestor) {
    AnsiString out;
    if (!Obj) return out;
    auto* frx = TfrxComponent::Cast(Obj);
    // Unless one was set before, the first report object written becomes the owner against which
    // ReferenceName judges references. It stays set for later calls.
    if (frx && !FOwner) FOwner = frx;
    TSerializingGuard guard(frx);
    // An ancestor passed in goes before the callback, which is asked by name and only for report
    // objects.
    if (frx && !Ancestor && OnGetAncestor) Ancestor = OnGetAncestor(frx->Name());
    WriteProps(out, *Obj, Prefix, Ancestor, 0);
    return out;
}

// Appends the attributes of one object and, by calling itself for pkClass properties, of the
// objects nested in it; Prefix grows on the way, so Size inside Font comes out as Font.Size. Anc
// is the object to compare with and may be null; then a declared default or an empty text decides
// for some kinds, and the others are written as they are. Memo lines and binary data follow the
// declared properties.
void TfrxXMLSerializer::WriteProps(AnsiString& Out, TObject& Obj, const AnsiString& Prefix, TObject* Anc, int Depth) {
    const TClassInfo* cls = ClassInfoOf(Obj);
    // An ancestor of another class cannot be read through these properties.
    if (Anc && !(cls && IsA(*Anc, cls))) Anc = nullptr;
    // When set, ordinals, floats and strings are written whatever the ancestor or the default
    // holds. Variants, references, string lists, memo lines and binary data do not ask this flag.
    const bool all = FSerializeDefaultValues;
    if (cls) {
        for (const TPropInfo* p : cls->Properties()) {
            if (!p->CanRead() || !p->IsStored(Obj)) continue;
            const AnsiString& name = p->Name();
            switch (p->Kind()) {
            case TPropKind::pkInteger:
            case TPropKind::pkChar:
            case TPropKind::pkEnumeration:
            case TPropKind::pkSet: {
                const int64_t v = p->GetOrd(Obj);
                // With an ancestor the default plays no part: a value at its default is still
                // written when the ancestor's differs, and one off its default is left out when
                // the ancestor has the same.
                const bool write = all || (Anc ? v != p->GetOrd(*Anc) : (!p->HasDefault() || v != p->Default()));
                if (!write) break;
                AnsiString text;
                if (p->Kind() == TPropKind::pkEnumeration && p->EnumType()) text = p->EnumType()->NameOf(v);
                // When no name comes back the number is written instead; EnumValue reads both
                // forms.
                if (text.empty()) text = IntToStr(v);
                Attr(Out, Prefix, name, text);
                break;
            }
            case TPropKind::pkFloat: {
                const double v = p->GetFloat(Obj);
                // The comparison is negated so that a NaN, for which every comparison is false, is
                // written too. Against an ancestor of 1, 1.0000001 is left out. Without an
                // ancestor a float is written even at its default.
                if (all || !Anc || !(std::fabs(v - p->GetFloat(*Anc)) < 0.000001))
                    Attr(Out, Prefix, name, FloatToStr(v));
                break;
            }
            case TPropKind::pkString: {
                const AnsiString v = p->GetStr(Obj);
                if (all || (Anc ? v != p->GetStr(*Anc) : !v.empty())) Attr(Out, Prefix, name, EscapeAttr(v));
                break;
            }
            case TPropKind::pkWString: {
                const WideString v = p->GetWideStr(Obj);
                if (all || (Anc ? v != p->GetWideStr(*Anc) : !v.empty()))
                    Attr(Out, Prefix, name, EscapeAttr(WideToAnsi(v)));
                break;
            }
            case TPropKind::pkVariant: {
                const Variant v = p->GetVariant(Obj);
                if (Anc && v == p->GetVariant(*Anc)) break;
                AnsiString text;
                // A variant that has no text form is written as an empty attribute instead of
                // ending the whole write.
                try {
                    text = v.AsString();
                } catch (const EVariantError&) {
                }
                Attr(Out, Prefix, name, EscapeAttr(text));
                break;
            }
            case TPropKind::pkComponent: {
                auto* ref = dynamic_cast<TComponent*>(p->GetObject(Obj));
                AnsiString a;
                // Components of other kinds of owner are not written.
                const bool named = ref && ReferenceName(ref, a);
                // Names are compared, not pointers, so objects of the same name in two different
                // trees count as equal. A changed reference is written by name, or as "nil" when
                // it is null; one that ReferenceName refuses is left out.
                if (Anc) {
                    auto* ancRef = dynamic_cast<TComponent*>(p->GetObject(*Anc));
                    AnsiString b;
                    if (ancRef) ReferenceName(ancRef, b);
                    if (a == b) break;
                    if (!ref) Attr(Out, Prefix, name, "nil");
                    else if (named) Attr(Out, Prefix, name, EscapeAttr(a));
                } else if (named) {
                    Attr(Out, Prefix, name, EscapeAttr(a));
                } else if (!ref) {
                    // A name that found no object when it was read.
                    if (auto* kept = dynamic_cast<TfrxKeptReferences*>(&Obj))
                        if (const AnsiString* n = kept->KeptReference(name)) Attr(Out, Prefix, name, EscapeAttr(*n));
                }
                break;
            }
            case TPropKind::pkStrings: {
                TStringList* list = p->GetStrings(Obj);
                if (!list) break;
                const AnsiString text = WithoutFinalBreak(list->Text());
                // Without an ancestor the list is written even when it is empty.
                if (Anc) {
                    TStringList* ancList = p->GetStrings(*Anc);
                    if (ancList && text == WithoutFinalBreak(ancList->Text())) break;
                }
                Attr(Out, Prefix, name + ".Text", EscapeAttr(text));
                break;
            }
            case TPropKind::pkClass: {
                TObject* nested = p->GetObject(Obj);
                if (!nested || Depth >= kMaxNesting) break;
                // This may be null or of another class; the check at the start of the nested call
                // deals with both.
                TObject* ancNested = Anc ? p->GetObject(*Anc) : nullptr;
                WriteProps(Out, *nested, Prefix + name + ".", ancNested, Depth + 1);
                break;
            }
            // Nothing is written here for these kinds. The lines of a memo are written below, as
            // Text.
            case TPropKind::pkWideStrings:
            case TPropKind::pkMethod:
            case TPropKind::pkInt64: break;
            }
        }
    }

    if (auto* frx = TfrxComponent::Cast(&Obj)) {
        // Kept attributes are stored under their full dotted names, so they are written once, for
        // the object itself, and not again for nested levels.
        if (Depth == 0) frx->WriteKeptAttributes(Out);
        if (TWideStrings* lines = frx->MemoLines()) {
            const WideString text = WithoutFinalBreak(lines->Text());
            auto* ancFrx = TfrxComponent::Cast(Anc);
            TWideStrings* ancLines = ancFrx ? ancFrx->MemoLines() : nullptr;
            if (!ancLines || WithoutFinalBreak(ancLines->Text()) != text)
                Attr(Out, Prefix, "Text", EscapeAttr(WideToUtf8(text)));
        }
    }

    if (auto* pers = dynamic_cast<TPersistent*>(&Obj)) {
        const std::string data = BinaryProperties(*pers);
        if (!data.empty()) {
            // The ancestor's data is gathered only when this object has some of its own, and the
            // two are compared by checksum.
            bool write = true;
            if (auto* ancPers = dynamic_cast<TPersistent*>(Anc))
                write = frxCrc32(data) != frxCrc32(BinaryProperties(*ancPers));
            if (write) Attr(Out, Prefix, "PropData", ToHex(data));
        }
    }
}

// Gives Ref's name in the form FindReference expects: plain for objects of the report tree or of
// the report's own owner, and dotted, as in Form1.Table1, for those of another top-level owner.
// Returns false and leaves Name alone when the owner is none of these.
bool TfrxXMLSerializer::ReferenceName(TComponent* Ref, AnsiString& Name) const {
    TComponent* o = Ref->Owner();
    // Objects of a report tree are owned by the report or, without one, by
    // their parent; both are names within the tree.
    if (!o || o == FOwner || TfrxComponent::Cast(o) ||
        (FOwner && FOwner->IsReport() && o == FOwner->Owner())) {
        Name = Ref->Name();
        return true;
    }
    if (!o->Owner()) {  // a form or data module
        // A nameless owner cannot be looked up: ".X" would never resolve.
        Name = o->Name().empty() ? Ref->Name() : o->Name() + "." + Ref->Name();
        return true;
    }
    return false;
}

// Writes Root, and its descendants when SaveChildren is set, into Item. Without an Item it builds
// a document of its own and saves that to the stream.
void TfrxXMLSerializer::WriteTree(TfrxComponent* Root, bool SaveChildren, bool ForceClassNames, TfrxXMLItem* Item) {
    if (!Root) return;
    if (!FOwner) FOwner = Root;
    std::unique_ptr<TfrxXMLDocument> doc;
    if (!Item) {
        doc = std::make_unique<TfrxXMLDocument>();
        doc->SetIndented(true);
        Item = doc->Root();
    }
    struct TNode {
        TfrxComponent* Obj;
        TfrxXMLItem* Item;
    };
    // An explicit stack instead of recursion, so a deeply nested tree does not use up the call
    // stack.
    std::vector<TNode> stack{{Root, Item}};
    while (!stack.empty()) {
        // Taken as a copy, because the element is popped at once and the pushes below may move the
        // vector's storage.
        const TNode n = stack.back();
        stack.pop_back();
        n.Item->SetName(n.Obj->IsInherited() && !ForceClassNames ? AnsiString("inherited") : ClassNameOf(*n.Obj));
        // Only objects below Root get their name added here. It comes first, which is the form
        // ReadTree can read in place, and the attributes bring their own leading space.
        if (n.Obj == Root) n.Item->SetText(WriteAttributes(n.Obj));
        else n.Item->SetText("Name=\"" + n.Obj->Name() + "\"" + WriteAttributes(n.Obj));
        if (!SaveChildren) continue;
        const auto& children = n.Obj->Children();
        const size_t first = stack.size();
        for (TfrxComponent* c : children) stack.push_back({c, n.Item->Add()});
        // The items were added in order, but a stack gives back the last one first: A, B, C turned
        // into C, B, A makes A the next to be written.
        std::reverse(stack.begin() + static_cast<std::ptrdiff_t>(first), stack.end());
    }
    if (doc) {
        if (!FStream) throw EStreamError("No stream to write to");
        doc->SaveToStream(*FStream);
    }
}

AnsiString TfrxXMLSerializer::WriteComponentText(TPersistent* Obj) {
    if (!Obj) return AnsiString();
    // The space that Attr puts before the first attribute is the one at which ReadComponentText
    // splits the text.
    return ClassNameOf(*Obj) + WriteAttributes(Obj);
}

// ---------------------------------------------------------------------------
// Reading

AnsiString TfrxXMLSerializer::Text8(std::string_view Escaped) const {
    // Plain ASCII, most values, reads as it stands in every code page.
    bool plain = true;
    for (char c : Escaped)
        if (c == '&' || static_cast<unsigned char>(c) >= 0x80) {
            plain = false;
            break;
        }
    if (plain) return AnsiString(Escaped);
    AnsiString s = UnescapeAttr(Escaped);
    // In the old format the bytes are taken as they stand; otherwise they are UTF-8. Entities are
    // replaced before the conversion, so "&#208;&#150;" becomes one character and not two.
    return FOldFormat ? s : Utf8ToAnsi(s);
}

namespace {
// The class, the length and the first and last eight bytes of the name:
// names that share them only share a chain.
size_t PlanHash(const TClassInfo* Class, std::string_view Name) {
    uint64_t a = 0, b = 0;
    const size_t n = Name.size();
    // Up to 16 characters the two words, overlapping or not, cover every byte. A name of 20
    // characters leaves out its middle four, so names differing only there get the same hash, and
    // the full comparison in FindPlan tells them apart.
    if (n >= 8) {
        std::memcpy(&a, Name.data(), 8);
        std::memcpy(&b, Name.data() + n - 8, 8);
    } else if (n >= 4) {
        uint32_t x, y;
        std::memcpy(&x, Name.data(), 4);
        std::memcpy(&y, Name.data() + n - 4, 4);
        a = x;
        b = y;
    } else {
        // Up to three characters are packed whole.
        for (char c : Name) a = (a << 8) | static_cast<unsigned char>(c);
    }
    // The class counts by its address, so these hashes mean nothing outside the running program.
    uint64_t h = reinterpret_cast<uintptr_t>(Class) * 0x9E3779B97F4A7C15ull;
    h ^= (a * 0xC2B2AE3D27D4EB4Full) ^ (b * 0x165667B19E3779F9ull) ^ n;
    // The table uses the low bits as the slot number, so the high bits are folded down into them.
    h ^= h >> 31;
    h *= 0x94D049BB133111EBull;
    return static_cast<size_t>(h ^ (h >> 29));
}
// Equal bytes; names are short, so two overlapping words compare most.
[[gnu::always_inline]] inline bool SameBytes(const char* x, const char* y, size_t n) {
    // For n = 10 the words cover bytes 0 to 7 and 2 to 9, together all ten. Both texts must have n
    // bytes, so callers compare the sizes first. The copies through memcpy allow any alignment.
    if (n >= 8 && n <= 16) {
        uint64_t a, b, c, d;
        std::memcpy(&a, x, 8);
        std::memcpy(&b, y, 8);
        std::memcpy(&c, x + n - 8, 8);
        std::memcpy(&d, y + n - 8, 8);
        return a == b && c == d;
    }
    if (n >= 4 && n < 8) {
        uint32_t a, b, c, d;
        std::memcpy(&a, x, 4);
        std::memcpy(&b, y, 4);
        std::memcpy(&c, x + n - 4, 4);
        std::memcpy(&d, y + n - 4, 4);
        return a == b && c == d;
    }
    return std::memcmp(x, y, n) == 0;
}
}  // namespace

// Splits raw attribute text into names and values and sets each one on Obj. Plans are chained
// through Next in the order last seen, and FFirstPlans holds the start of the chain for some
// classes. When the next name is the expected one, neither a hash nor a walk is needed. A missing
// equals sign or opening quote ends the reading without an error.
void TfrxXMLSerializer::ReadAttributes(std::string_view Text, TPersistent* Obj) {
    if (!Obj) return;
    const TClassInfo* cls = ClassInfoOf(*Obj);
    auto* top = TfrxComponent::Cast(Obj);
    size_t i = 0, cursor = 0;
    const size_t n = Text.size();
    const char* t = Text.data();
    auto next = [t, n](size_t from, char c) { return FindByte(t, from, n, c); };
    // The plan of the previous attribute, and the one expected next.
    TAttrPlan* prev = nullptr;
    TAttrPlan* guess = nullptr;
    // The size of the array stands for "no chain for this class yet".
    size_t first = FFirstPlans.size();
    if (cls)
        for (size_t k = 0; k < FFirstPlans.size(); ++k)
            if (FFirstPlans[k] && FFirstPlans[k]->Class == cls) {
                guess = FFirstPlans[first = k];
                break;
            }
    while (i < n) {
        while (i < n && static_cast<unsigned char>(t[i]) <= ' ') ++i;
        const size_t eq = next(i, '=');
        if (eq == n) break;
        std::string_view name(t + i, eq - i);
        while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
        if (name.empty()) break;
        // As written here, the value's quote follows the sign.
        const size_t q1 = eq + 1 < n && t[eq + 1] == '"' ? eq + 1 : next(eq + 1, '"');
        if (q1 == n) break;
        // Without a closing quote q2 is n: the value runs to the end of the text, i becomes n + 1
        // and the loop ends.
        const size_t q2 = next(q1 + 1, '"');
        const std::string_view value(t + q1 + 1, q2 - q1 - 1);
        // Moved on before the value is set, so an attribute that raises is listed once and reading
        // goes on behind it.
        i = q2 + 1;
        try {
            TAttrPlan* plan = nullptr;
            if (guess && guess->Name.size() == name.size() && guess->Class == cls &&
                SameBytes(guess->Name.data(), name.data(), name.size())) {
                // A plan that does not fit this object, because of a null or differently typed
                // nested object or the name of a report, is walked without recording. The plan
                // itself stays for objects it does fit.
                plan = guess;
                if (!RunPlan(*plan, Obj, top, value)) WalkAttribute(name, value, Obj, cls, top, cursor, false, 0);
            } else {
                plan = ReadAttribute(name, value, Obj, cls, top, cursor);
            }
            // Names without a plan, such as a memo's Text, leave prev and guess alone, so the
            // following name is still compared with the same guess.
            if (plan) {
                if (prev) {
                    // Linked anew on each pass, so the chain follows the latest text: after Left,
                    // Top, Width has been read once, finding Left predicts Top.
                    prev->Next = plan;
                } else if (first == FFirstPlans.size() || FFirstPlans[first] != plan) {
                    if (first == FFirstPlans.size()) {
                        // Places are handed out in turn, so once all are taken a new class
                        // displaces the one that got its place longest ago. Only the start of that
                        // chain is lost, the plans stay in the table.
                        first = FNextFirst;
                        FNextFirst = (FNextFirst + 1) % FFirstPlans.size();
                    }
                    FFirstPlans[first] = plan;
                }
                prev = plan;
                guess = plan->Next;
            }
        } catch (const Exception& e) {
            AddError(Utf8ToAnsi(e.Message()));
        }
    }
}


// Goes from the slot of the hash to the next ones until it meets the plan or an empty slot.
// AddPlan keeps at least half of the slots empty; in a full table the search for an unknown name
// would not end. The mask needs a table size that is a power of two.
TfrxXMLSerializer::TAttrPlan* TfrxXMLSerializer::FindPlan(const TClassInfo* Class, std::string_view Name,
                                                           size_t Hash) const {
    if (FPlans.empty()) return nullptr;
    const size_t mask = FPlanMask;
    for (size_t i = Hash & mask;; i = (i + 1) & mask) {
        const TPlanSlot& s = FPlans[i];
        if (!s.Plan) return nullptr;
        if (s.Hash == Hash && s.Plan->Class == Class && s.Plan->Name.size() == Name.size() &&
            SameBytes(s.Plan->Name.data(), Name.data(), Name.size()))
            return s.Plan;
    }
}

// Takes the first free slot from the hash on and does not look for duplicates, so a plan may be
// added only after FindPlan has missed it.
void TfrxXMLSerializer::AddSlot(TAttrPlan* Plan, size_t Hash) {
    const size_t mask = FPlans.size() - 1;
    size_t i = Hash & mask;
    while (FPlans[i].Plan) i = (i + 1) & mask;
    FPlans[i] = {Hash, Plan};
}

TfrxXMLSerializer::TAttrPlan* TfrxXMLSerializer::AddPlan(TAttrPlan Plan, size_t Hash) {
    // The table grows when it would be more than half full: 64 slots hold 32 plans and the 33rd
    // doubles them to 128. The old slots go back in by their stored hashes, as every position
    // depends on the mask.
    if (2 * (FPlanCount + 1) > FPlans.size()) {
        std::vector<TPlanSlot> old(FPlans.empty() ? 64 : 2 * FPlans.size());
        old.swap(FPlans);
        FPlanMask = FPlans.size() - 1;
        for (const TPlanSlot& s : old)
            if (s.Plan) AddSlot(s.Plan, s.Hash);
    }
    // Slots, Next and FFirstPlans all keep this address, so FPlanStore must be a container that
    // does not move its elements when it grows.
    TAttrPlan* plan = &FPlanStore.emplace_back(std::move(Plan));
    AddSlot(plan, Hash);
    ++FPlanCount;
    return plan;
}

// Sets a value by a recorded path: follows the nested objects, then sets the property at the end.
// Returns false with nothing set when the path does not hold for this object, and the caller then
// walks the name.
[[gnu::always_inline]] inline bool TfrxXMLSerializer::RunPlan(TAttrPlan& Plan, TObject* Obj, TfrxComponent* Top,
                                       std::string_view Value) {
    // The walk ignores the name of a report, so a plan recorded from another object must not set
    // it.
    if (Plan.NotOnReport && Top && Top->IsReport()) return false;
    TObject* at = Obj;
    for (int h = 0; h < Plan.Hops; ++h) {
        TObject* next = Plan.Hop[h]->GetObject(*at);
        // The recorded property belongs to the recorded type and must not be used on an object of
        // another one. Comparing addresses can at worst miss an equal type, which only costs a
        // walk.
        if (!next || &typeid(*next) != Plan.HopType[h]) return false;
        at = next;
    }
    // Numbers, the bulk of the values, are set here without the general
    // setter's frame.
    switch (Plan.Prop->Kind()) {
    case TPropKind::pkFloat: Plan.Prop->SetFloat(*at, ReadFloat(Value)); break;
    case TPropKind::pkInteger:
    case TPropKind::pkChar:
    case TPropKind::pkSet: Plan.Prop->SetOrd(*at, ReadInt(Value)); break;
    case TPropKind::pkEnumeration: SetEnum(Plan, *at, Value); break;
    default: SetProp(*at, *Plan.Prop, Value); break;
    }
    return true;
}

// Each plan remembers the last value name and its number, so a run of equal names is looked up
// once. Numbers are read directly and do not disturb the remembered pair.
void TfrxXMLSerializer::SetEnum(TAttrPlan& Plan, TObject& Obj, std::string_view Value) {
    const TPropInfo& prop = *Plan.Prop;
    if (IsDecimal(Value)) return prop.SetOrd(Obj, EnumValue(prop, Value));
    // The value is found before the text is stored, so a name that raises leaves the old pair
    // intact.
    if (Plan.EnumText.empty() || Value != Plan.EnumText) {
        // Raises for a name that is none of the values, which is not kept.
        Plan.EnumValue = EnumValue(prop, Value);
        Plan.EnumText = AnsiString(Value);
    }
    prop.SetOrd(Obj, Plan.EnumValue);
}

// Tries three ways in turn: the lines of a memo, a recorded plan, and the walk, which records a
// plan only when none is known. The plan returned is what ReadAttributes links into its chain;
// null means that the name has none.
TfrxXMLSerializer::TAttrPlan* TfrxXMLSerializer::ReadAttribute(std::string_view Name, std::string_view Value,
                                                               TObject* Obj, const TClassInfo* Class,
                                                               TfrxComponent* Top, size_t& Cursor) {
    // A memo's text, on every memo: as the walk below reads it, without it.
    if (Top && Name.size() == 4 && std::memcmp(Name.data(), "Text", 4) == 0)
        if (TWideStrings* lines = Top->MemoLines()) {
            SetMemoText(*lines, Value);
            return nullptr;
        }
    const size_t hash = Class ? PlanHash(Class, Name) : 0;
    TAttrPlan* known = Class ? FindPlan(Class, Name, hash) : nullptr;
    if (known && RunPlan(*known, Obj, Top, Value)) return known;
    TAttrPlan* made = WalkAttribute(Name, Value, Obj, Class, Top, Cursor, Class && !known, hash);
    // A known plan that did not fit this object is still returned, since it may fit the next one.
    return known ? known : made;
}

// Follows a dotted name from object to object and sets the value at its end: Font.Size goes to the
// object in Font and sets Size there. The special names are tried in a fixed order before the
// declared properties, and a name nothing takes is offered to the report object to keep. With
// Record set, a plain path becomes a plan for the next object of the class.
TfrxXMLSerializer::TAttrPlan* TfrxXMLSerializer::WalkAttribute(std::string_view Name, std::string_view Value,
                                                               TObject* Obj, const TClassInfo* Class,
                                                               TfrxComponent* Top, size_t& Cursor, bool Record,
                                                               size_t Hash) {
    // The walk below, recorded for the next attribute of the name.
    TAttrPlan plan;
    bool cacheable = Record;
    const size_t hash = Hash;

    TObject* cur = Obj;
    const TClassInfo* curClass = Class;
    TWideStrings* wide = nullptr;
    std::string_view rest = Name;
    // Names are short: a plain loop finds the period.
    auto period = [](std::string_view v) {
        for (size_t k = 0; k < v.size(); ++k)
            if (v[k] == '.') return k;
        return std::string_view::npos;
    };
    // When a step cannot be taken the loop ends with the period still in rest. The name is then
    // not recorded, and if the last lookup finds no property for it, it is kept whole.
    for (size_t dot; (dot = period(rest)) != std::string_view::npos;) {
        const TPropInfo* p =
            curClass ? LookupProperty(*curClass, rest.substr(0, dot), cur == Obj ? &Cursor : nullptr) : nullptr;
        if (!p) break;
        const TPropKind k = p->Kind();
        if (k == TPropKind::pkWideStrings) {
            wide = p->GetWideStrings(*cur);
            rest.remove_prefix(dot + 1);
            break;
        }
        if (k != TPropKind::pkClass && k != TPropKind::pkComponent && k != TPropKind::pkStrings) break;
        TObject* next = p->GetObject(*cur);
        if (!next) break;
        cur = next;
        curClass = ClassInfoOf(*cur);
        rest.remove_prefix(dot + 1);
        // Only objects a property owns stay the same from one object to
        // the next; references and lists are walked every time.
        if (k != TPropKind::pkClass || plan.Hops == 3 || !curClass) {
            // A path through more than three nested objects is not recorded either. The flag never
            // turns true again, so no plan is made with a step missing.
            cacheable = false;
        } else {
            plan.Hop[plan.Hops] = p;
            plan.HopType[plan.Hops++] = &typeid(*cur);
        }
    }

    if (wide) {
        // Only Text is known for wide lines; any other name below them is dropped.
        if (SameText(rest, "Text")) wide->SetText(AnsiToWide(UnescapeAttr(Value)));
        return nullptr;
    }

    // Nested objects are never report objects; only a walk that ended
    // early leaves cur at the object itself.
    auto* frx = cur == Obj ? Top : nullptr;
    // Short forms for position, size and text. They are lower case only, and other single letters
    // go on to the property lookup.
    if (frx && rest.size() == 1) {
        switch (rest[0]) {
        case 'l': frx->SetLeft(ReadFloat(Value)); return nullptr;
        case 't': frx->SetTop(ReadFloat(Value)); return nullptr;
        case 'w': frx->SetWidth(ReadFloat(Value)); return nullptr;
        case 'h': frx->SetHeight(ReadFloat(Value)); return nullptr;
        case 'u':
            if (TWideStrings* lines = frx->MemoLines()) SetMemoText(*lines, Value);
            return nullptr;
        // Here the bytes are in the ANSI code page, while 'u' above takes them as UTF-8.
        case 'x':
            if (TWideStrings* lines = frx->MemoLines()) lines->SetText(AnsiToWide(UnescapeAttr(Value)));
            return nullptr;
        default: break;
        }
    }

    if (rest.size() == 4 && SameText(rest, "Text")) {
        // A report object is never a string list: its lines come first.
        if (TWideStrings* lines = frx ? frx->MemoLines() : nullptr) {
            SetMemoText(*lines, Value);
            return nullptr;
        }
        if (auto* list = frx ? nullptr : dynamic_cast<TStringList*>(cur)) {
            // The writer dropped one final line break; putting it back keeps
            // a last empty line (a text with no lines stays empty).
            AnsiString text = Text8(Value);
            if (!text.empty()) text += "\r\n";
            list->SetText(text);
            return nullptr;
        }
    }

    auto* top = Top;
    if (rest.size() == 8 && SameText(rest, "PropData")) {
        // The object itself may keep its binary data unread; the data of a nested object goes
        // straight to ReadPropData.
        if (cur == Obj && top && top->KeepAttribute(Name, Value)) return nullptr;
        if (auto* pers = dynamic_cast<TPersistent*>(cur)) ReadPropData(*pers, Value);
        return nullptr;
    }

    // A report keeps the name it already has. RunPlan upholds the same rule through NotOnReport.
    if (frx && rest.size() == 4 && frx->IsReport() && SameText(rest, "Name")) return nullptr;

    // The cursor counts within the properties of Obj's own class, so a nested object is searched
    // without it.
    const TPropInfo* p = curClass ? LookupProperty(*curClass, rest, cur == Obj ? &Cursor : nullptr) : nullptr;
    if (!p || !p->CanWrite()) {
        // A class known only by name keeps what it cannot read.
        if (top) top->KeepAttribute(Name, Value);
        return nullptr;
    }
    // Names the steps above may take for themselves are not recorded.
    const bool special = rest.find('.') != std::string_view::npos || (rest.size() == 1 && cur == Obj) ||
                         (rest.size() == 4 && SameText(rest, "Text")) || (rest.size() == 8 && SameText(rest, "PropData"));
    if (cacheable && !special) {
        plan.Class = Class;
        plan.Name = AnsiString(Name);
        plan.Prop = p;
        // Concerns only the object's own name; a nested one such as Font.Name may also be set on a
        // report.
        plan.NotOnReport = cur == Obj && rest.size() == 4 && SameText(rest, "Name");
        // Added before the value is set, so a value that raises still leaves the plan for the next
        // object.
        TAttrPlan* made = AddPlan(std::move(plan), hash);
        SetProp(*cur, *p, Value);
        return made;
    }
    SetProp(*cur, *p, Value);
    return nullptr;
}

// Converts the text by the kind of the property and sets it. Kinds not listed are passed over
// without an error.
void TfrxXMLSerializer::SetProp(TObject& Obj, const TPropInfo& Prop, std::string_view Value) {
    switch (Prop.Kind()) {
    case TPropKind::pkEnumeration: Prop.SetOrd(Obj, EnumValue(Prop, Value)); break;
    case TPropKind::pkInteger:
    case TPropKind::pkChar:
    case TPropKind::pkSet: Prop.SetOrd(Obj, ReadInt(Value)); break;
    case TPropKind::pkFloat: Prop.SetFloat(Obj, ReadFloat(Value)); break;
    case TPropKind::pkString: Prop.SetStr(Obj, Text8(Value)); break;
    case TPropKind::pkWString: Prop.SetWideStr(Obj, AnsiToWide(Text8(Value))); break;
    case TPropKind::pkVariant: Prop.SetVariant(Obj, Variant(UnescapeAttr(Value))); break;
    // The component named may not have been read yet, so the reference waits for
    // ResolveReferences. The queue holds Obj's bare address, so Obj must live until then or be
    // taken out with ForgetReferences.
    case TPropKind::pkComponent: FPending.push_back({&Obj, &Prop, UnescapeAttr(Value)}); break;
    default: break;
    }
}

// Reads property after property until the data ends or one fails; those set before the failure
// stay set.
void TfrxXMLSerializer::ReadPropData(TPersistent& Obj, std::string_view Hex) {
    TMemoryStream data(FromHex(Hex));
    TBinaryReader reader(data);
    try {
        while (!reader.AtEnd()) ReadBinaryProperty(Obj, reader);
    } catch (const Exception&) {
        // A property that cannot be read ends the data, silently.
    }
}

// Reads a template into Root in four stages: create or find the objects and set their attributes,
// set the references, clear the loading flags, call Loaded. The order matters: references need
// every object in place, and no Loaded runs while another object of this read still counts as
// loading.
void TfrxXMLSerializer::ReadTree(TfrxComponent* Root, TfrxXMLItem* Item) {
    if (!Root) return;
    std::unique_ptr<TfrxXMLDocument> doc;
    if (!Item) {
        if (!FStream) throw EStreamError("No stream to read from");
        doc = std::make_unique<TfrxXMLDocument>();
        doc->LoadFromStream(*FStream);
        // Tells Text8 whether the bytes need converting. With an Item from the caller the flag
        // stays as it was.
        FOldFormat = doc->LegacyHeader();
        Item = doc->Root();
    }
    if (!FOwner) FOwner = Root;

    std::vector<TfrxComponent*> loaded;
    // A template holds few classes, in runs and alternating ones (a band,
    // its memos, the next band): the last few found are asked first.
    struct TKnownClass {
        // A view into an item's name, so the items must not be renamed or freed during the read.
        std::string_view Name;
        const TClassInfo* Class = nullptr;
    };
    TKnownClass known[4];
    size_t nextKnown = 0, lastKnown = 0;
    const TClassInfo* holdClass = nullptr;
    const TfrxComponent* holdParent = nullptr;
    bool holds = false;
    struct TNode {
        TfrxXMLItem* Item;
        TfrxComponent* Parent;
    };
    std::vector<TNode> stack;
    // The top element names a class too: a document of anything else is
    // no template, and reading it into Root would pass for success.
    const std::string_view top = Item->NameView();
    if (SameText(top, "inherited") || FindClass(top))
        stack.push_back({Item, nullptr});
    else
        AddError(CantFindClass(top));
    while (!stack.empty()) {
        const TNode n = stack.back();
        stack.pop_back();
        TfrxComponent* obj = nullptr;
        std::string_view attrs = n.Item->TextView();
        if (n.Item == Item) {
            // The attributes of the top item go to Root whatever class the item names; it is
            // neither looked up nor asked of CanHold.
            obj = Root;
        } else {
            const std::string_view cname = n.Item->NameView();
            const bool inherited = SameText(cname, "inherited");
            const TClassInfo* cls = nullptr;
            if (!inherited) {
                auto same = [cname](const TKnownClass& k) {
                    return k.Name.size() == cname.size() && std::memcmp(k.Name.data(), cname.data(), cname.size()) == 0;
                };
                if (known[lastKnown].Class && same(known[lastKnown])) cls = known[lastKnown].Class;
                // Entries fill from the front, so the first empty one ends the search. A hit
                // becomes the first to be asked next time.
                for (size_t k = 0; !cls && k < std::size(known) && known[k].Class; ++k)
                    if (same(known[k])) cls = known[lastKnown = k].Class;
                if (!cls && (cls = FindClass(cname))) {
                    known[lastKnown = nextKnown] = {cname, cls};
                    nextKnown = (nextKnown + 1) % std::size(known);
                }
            }
            if (!inherited && !cls) {
                AddError(CantFindClass(cname));
                // Its children are not pushed, so everything below the item is left out as well.
                continue;
            }
            // Reports are roots and pages sit on reports: anything else
            // would look its objects up among the wrong ones. Siblings of
            // one class ask once.
            if (cls && n.Parent && (cls != holdClass || n.Parent != holdParent)) {
                holdClass = cls;
                holdParent = n.Parent;
                holds = n.Parent->CanHold(*cls);
            }
            if (cls && n.Parent && !holds) {
                AddError("Cannot place " + AnsiString(cname) + " inside " + ClassNameOf(*n.Parent));
                continue;
            }
            // Written first and plain, as this program writes it, the name
            // is read in place.
            const std::string_view text = n.Item->TextView();
            std::string_view name;
            // Declared out here because name may point into it until the object is created.
            AnsiString unescaped;
            bool plain = false;
            // In Name="Memo1" Left="8" the closing quote is found at 11 and the name is Memo1. A
            // name with an entity or without a closing quote is read through Prop instead, which
            // unescapes it.
            if (text.substr(0, 6) == "Name=\"") {
                const size_t end = text.find('"', 6);
                name = text.substr(6, end == std::string_view::npos ? std::string_view::npos : end - 6);
                if (end == std::string_view::npos || name.find('&') != std::string_view::npos) name = {};
                else plain = true;
            }
            if (name.empty()) {
                plain = false;
                unescaped = n.Item->Prop("Name");
                name = unescaped;
            }
            // Computed once, for the search and for the creation.
            const size_t hash = IdentHash(name);
            TComponent* found = name.empty() ? nullptr : FOwner->FindComponent(name, hash);
            // An existing report object of this name is read into instead of creating a second
            // one. Another kind of component gives null here, but found remains set and is passed
            // on to the creation below.
            obj = TfrxComponent::Cast(found);
            if (!obj) {
                // An inherited item only changes an object that exists. Without one there is no
                // class to create, so it is skipped with its children and without an error.
                if (inherited) continue;
                bool named = false;
                if (plain) obj = TfrxComponent::CreateByClass(*cls, n.Parent, AnsiString(name), hash, FOwner, named, !found);
                else obj = TfrxComponent::CreateByClass(*cls, n.Parent);
                if (!obj) {
                    AddError(CantFindClass(cname));
                    continue;
                }
                // The name attribute has done its work.
                if (named) attrs = text.substr(6 + name.size() + 1);
            }
        }
        // An object already loading was recorded by its first element (or by
        // the read this one runs inside).
        if (!obj->IsLoading()) {
            obj->SetIsLoading(true);
            // Each object enters the list once, so two items for one object still lead to a single
            // call of Loaded.
            loaded.push_back(obj);
        }
        ReadAttributes(attrs, obj);
        if (n.Item->Count() > 1) obj->ReserveChildren(static_cast<size_t>(n.Item->Count()));
        const size_t first = stack.size();
        for (int i = 0; i < n.Item->Count(); ++i) stack.push_back({n.Item->Items(i), obj});
        // Reversed so that the children are popped, and so created, in the order of the document.
        std::reverse(stack.begin() + static_cast<std::ptrdiff_t>(first), stack.end());
    }

    ResolveReferences();
    // The objects read outgrow the caches: each pass over them asks for
    // the memory of those a few places on (their first lines hold the
    // class and the flags).
    auto ahead = [&loaded](size_t i) {
        if (i + 8 >= loaded.size()) return;
        const char* p = reinterpret_cast<const char*>(loaded[i + 8]);
        // A prefetch is only a hint and cannot fault, so the address may lie past a small object
        // or belong to one already freed.
        for (int line = 0; line < 8; ++line) __builtin_prefetch(p + 64 * line, 1, 3);
    };
    for (size_t i = 0; i < loaded.size(); ++i) {
        ahead(i);
        loaded[i]->SetIsLoading(false);
    }
    // An object may free others while it completes itself; then only those
    // still in the tree are called.
    const uint64_t destroyed = TfrxComponent::DestroyedCount();
    std::unordered_set<TfrxComponent*> live;
    bool checkLive = false;
    for (size_t i = 0; i < loaded.size(); ++i) {
        TfrxComponent* obj = loaded[i];
        ahead(i);
        if (!checkLive && TfrxComponent::DestroyedCount() != destroyed) {
            // Collecting the whole tree is costly, so it waits until an object has really been
            // destroyed.
            checkLive = true;
            live.insert(Root);
            for (TfrxComponent* c : Root->AllObjects()) live.insert(c);
        }
        // Until this test obj is only an address that may point to a freed object, so it must not
        // be used before it.
        if (checkLive && !live.count(obj)) continue;
        if (obj->IsReport()) continue;
        try {
            obj->Loaded();
        } catch (const Exception& e) {
            AddError(Utf8ToAnsi(e.Message()));
        }
        // The starting count is not brought up to date, so once something has been destroyed the
        // set is built again after every call, each of which may free more.
        if (checkLive && TfrxComponent::DestroyedCount() != destroyed) {
            live.clear();
            live.insert(Root);
            for (TfrxComponent* c : Root->AllObjects()) live.insert(c);
        }
    }
}

// The counterpart of ReferenceName; the first match wins. A dotted name not found among the
// owner's objects goes only to the callback, and without one gives null. A plain name is looked
// for among the owner's components and then among those of its own owner.
TComponent* TfrxXMLSerializer::FindReference(std::string_view Name) const {
    if (Name.empty()) return nullptr;
    if (FOwner)
        if (TComponent* c = FOwner->FindObject(Name)) return c;
    if (Name.find('.') != std::string_view::npos) return OnFindGlobalComponent ? OnFindGlobalComponent(Name) : nullptr;
    if (!FOwner) return nullptr;
    if (TComponent* c = FOwner->FindComponent(Name)) return c;
    if (TComponent* o = FOwner->Owner()) return o->FindComponent(Name);
    return nullptr;
}

void TfrxXMLSerializer::ResolveReferences() {
    std::vector<TPending> pending;
    // The queue is taken over first, so a setter that queues more references does not change the
    // list being walked.
    pending.swap(FPending);
    for (const TPending& r : pending) {
        TComponent* c = FindReference(r.Name);
        auto* kept = dynamic_cast<TfrxKeptReferences*>(r.Obj);
        if (!c) {
            // The name stays with the object, so WriteProps can write it again as long as the
            // reference is null. An empty name and "nil" name nothing and are not kept.
            if (kept && !r.Name.empty() && r.Name != "nil") kept->KeepReference(r.Prop->Name(), r.Name);
            continue;
        }
        if (kept) kept->ForgetReference(r.Prop->Name());
        try {
            r.Prop->SetObject(*r.Obj, c);
        } catch (const EPropertyError&) {
            // An object of another class is no reference to this property.
        } catch (const Exception& e) {
            AddError(Utf8ToAnsi(e.Message()));
        }
    }
}

// Must run before an object with queued references is destroyed, or ResolveReferences would use
// its old address.
void TfrxXMLSerializer::ForgetReferences(const TObject* Obj) {
    std::erase_if(FPending, [Obj](const TPending& r) { return r.Obj == Obj; });
}

// Reads what WriteComponentText wrote: the class up to the first space, then the attributes. The
// steps are those of ReadTree for one object, with the loading flag set until its references are
// resolved. Empty text gives null without an error, an unknown class null with one.
TfrxComponent* TfrxXMLSerializer::ReadComponentText(TComponent* Owner, std::string_view Text) {
    if (Text.empty()) return nullptr;
    const size_t sp = Text.find(' ');
    const std::string_view cname = Text.substr(0, sp);
    const std::string_view attrs = sp == std::string_view::npos ? std::string_view() : Text.substr(sp + 1);
    const TClassInfo* cls = FindClass(cname);
    TfrxComponent* obj = cls ? TfrxComponent::CreateByClass(*cls, Owner) : nullptr;
    if (!obj) {
        AddError(CantFindClass(cname));
        return nullptr;
    }
    // Set only when there is no owner yet, and it remains for later reads, whose names are then
    // looked up in this object.
    if (!FOwner) FOwner = obj;
    obj->SetIsLoading(true);
    ReadAttributes(attrs, obj);
    ResolveReferences();
    obj->SetIsLoading(false);
    if (!obj->IsReport()) obj->Loaded();
    return obj;
}
