/*
 * Turns attribute values into text that can stand between double quotes and back, for two dialects
 * chosen by the Escaping argument. Writing copies whole runs of bytes and stops only at those
 * flagged in a constant table. Reading jumps from ampersand to ampersand and copies what lies
 * between. It never looks again at what it has decoded, so each level of escaping takes a call of
 * its own.
 */
#include "xml/xml_escape.h"

#include "platform/exception.h"
#include "platform/date_format.h"
#include "platform/number_format.h"

namespace {
// Bytes that stop the copy loop; the ampersand needs a look at what follows.
struct TEscapeTable {
    // Indexed by the byte as unsigned: a plain char above 127 may be negative, hence the casts at
    // the lookups.
    bool Special[256] = {};
    TEscapeTable() {
        for (unsigned char c : {'\n', '\r', '"', '&', '<', '>'}) Special[c] = true;
    }
};
const TEscapeTable kEscape;

// Takes only bytes flagged in kEscape, which is why the default case can stand for '>'.
void AppendReference(AnsiString& out, unsigned char c) {
    switch (c) {
    case '\n': out += "&#10;"; break;
    case '\r': out += "&#13;"; break;
    case '"': out += "&#34;"; break;
    case '&': out += "&#38;"; break;
    case '<': out += "&#60;"; break;
    default: out += "&#62;"; break;
    }
}

// Decimal digits only: the platform's conversion error for anything else.
int32_t ParseReference(std::string_view digits) {
    // Nine digits reach at most 999999999, which fits int32_t, so the loop needs no overflow
    // check. Longer, empty or odd texts go on to the checks below.
    if (!digits.empty() && digits.size() <= 9) {
        int32_t v = 0;
        size_t i = 0;
        for (; i < digits.size() && digits[i] >= '0' && digits[i] <= '9'; ++i) v = v * 10 + (digits[i] - '0');
        if (i == digits.size()) return v;
    }
    if (digits.find_first_of("$xX") != std::string_view::npos)
        throw EConvertError(Format(msg::InvalidInteger, {AnsiToUtf8(digits)}));
    return StrToInt(digits);
}

// Digits up to a semicolon as the script dialect reads them; false leaves
// the ampersand as it is.
bool ScriptReference(std::string_view s, size_t amp, size_t& semi, unsigned& code) {
    if (amp + 3 >= s.size()) return false;
    semi = s.find(';', amp + 2);
    if (semi == std::string_view::npos || semi == amp + 2) return false;
    code = 0;
    for (size_t k = amp + 2; k < semi; ++k) {
        if (s[k] < '0' || s[k] > '9') return false;
        // A long number wraps modulo 2^32, which leaves its low 8 bits right, and the caller uses
        // no others.
        code = code * 10 + static_cast<unsigned>(s[k] - '0');
    }
    return true;
}
}  // namespace

void XMLAppendEscaped(AnsiString& out, std::string_view s, TXMLEscaping Escaping) {
    const size_t n = s.size();
    size_t i = 0;
    while (i < n) {
        size_t from = i;
        while (i < n && !kEscape.Special[static_cast<unsigned char>(s[i])]) ++i;
        out.append(s.data() + from, i - from);
        if (i == n) break;
        const char c = s[i];
        // Without this case the template dialect would write "&#38;quot;", which reads back as
        // "&quot;" and not as the quote.
        if (c == '&' && s.substr(i + 1, 5) == "quot;") {
            out += "&#34;";
            i += 6;
            continue;
        }
        if (c == '&' && Escaping == TXMLEscaping::xeScript)
            out += '&';
        else
            AppendReference(out, static_cast<unsigned char>(c));
        ++i;
    }
}

AnsiString XMLEscapeAttr(std::string_view s, TXMLEscaping Escaping) {
    size_t i = 0;
    while (i < s.size() && !kEscape.Special[static_cast<unsigned char>(s[i])]) ++i;
    if (i == s.size()) return AnsiString(s);
    AnsiString out;
    out.reserve(s.size() + 16);
    XMLAppendEscaped(out, s, Escaping);
    return out;
}

AnsiString XMLUnescapeAttr(std::string_view s, TXMLEscaping Escaping) {
    size_t amp = s.find('&');
    if (amp == std::string_view::npos) return AnsiString(s);
    const bool script = Escaping == TXMLEscaping::xeScript;
    AnsiString out;
    out.reserve(s.size());
    // The first byte not yet copied. A branch that decodes a reference moves it past the
    // semicolon; the others write "&" and leave it right after the ampersand, so that the rest
    // follows as plain text. In "a&lt;b" the ampersand is at 1, from becomes 5 and "b" is copied
    // last.
    size_t from = 0;
    while (amp != std::string_view::npos) {
        out.append(s.data() + from, amp - from);
        from = amp + 1;
        if (amp + 1 >= s.size()) {
            out += '&';
            break;
        }
        const char next = s[amp + 1];
        if (script && next == '#') {
            size_t semi = 0;
            unsigned code = 0;
            if (ScriptReference(s, amp, semi, code)) {
                out += static_cast<char>(code & 0xFF);
                from = semi + 1;
            } else {
                out += '&';
            }
        } else if (!script && next == '#' && amp + 2 < s.size() && s[amp + 2] != 'x' && s[amp + 2] != 'X') {
            // A hexadecimal form such as "&#x41;" is kept out by the condition above and stays as
            // text.
            size_t semi = s.find(';', amp + 2);
            if (semi == std::string_view::npos) {
                out += '&';  // no semicolon to the end: left as it is
            } else {
                int32_t code = ParseReference(s.substr(amp + 2, semi - amp - 2));
                out += static_cast<char>(static_cast<uint32_t>(code) & 0xFF);
                from = semi + 1;
            }
        } else if (s.substr(amp + 1, 5) == "quot;") {
            out += '"';
            from = amp + 6;
        } else if (script) {
            out += '&';
        } else if (s.substr(amp + 1, 4) == "amp;") {
            out += '&';
            from = amp + 5;
        } else if (s.substr(amp + 1, 3) == "lt;") {
            out += '<';
            from = amp + 4;
        } else if (s.substr(amp + 1, 3) == "gt;") {
            out += '>';
            from = amp + 4;
        } else {
            out += '&';
        }
        // Searching on from behind the decoded part turns "&amp;lt;" into "&lt;", not into "<".
        amp = s.find('&', from);
    }
    if (from < s.size()) out.append(s.data() + from, s.size() - from);
    return out;
}

// Strings come back escaped already ("a&b" as "a&#38;b"); escaping the result again would give
// "a&#38;#38;b".
AnsiString VariantToAttr(const Variant& Value) {
    switch (Value.Type()) {
    case TVarType::varBoolean: return Value.AsBoolean() ? "1" : "0";
    case TVarType::varInteger:
    case TVarType::varInt64: return IntToStr(Value.AsInt64());
    case TVarType::varDouble:
    case TVarType::varCurrency: return FloatToStr(Value.AsDouble());
    case TVarType::varDate: return DateToStr(Value.AsDate());
    case TVarType::varString:
    case TVarType::varOleStr: return EscapeAttr(Value.AsString());
    default: return AnsiString();
    }
}
