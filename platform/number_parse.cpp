/*
 * Reads numbers from text, accepting a string only if all of it fits the syntax. The Try functions
 * return false on failure and leave out untouched; StrToFloat and StrToInt wrap them and throw
 * EConvertError instead. TryStrToInt narrows the result of TryStrToInt64.
 */
#include "platform/number_format.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <string>

#include "platform/exception.h"

namespace {
std::string_view Trim(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}
}  // namespace

bool TryStrToFloat(std::string_view s, double& out, const TFormatSettings& fs) {
    s = Trim(s);
    // Rebuilds the number as std::from_chars wants it, without a leading plus and with '.' as the
    // point: "+1,5e3" becomes "1.5e3" when the separator is a comma.
    std::string buf;
    size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        if (s[i] == '-') buf += '-';
        ++i;
    }
    // Counts digits on both sides of the separator, so "5," and ",5" pass while a lone "," or "-"
    // fails.
    int mantissa = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') { buf += s[i++]; ++mantissa; }
    if (i < s.size() && s[i] == fs.DecimalSeparator) {
        buf += '.';
        ++i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') { buf += s[i++]; ++mantissa; }
    }
    if (mantissa == 0) return false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        buf += 'e';
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) buf += s[i++];
        int expDigits = 0;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') { buf += s[i++]; ++expDigits; }
        if (expDigits == 0) return false;
    }
    // Anything left over fails the parse, thousand separators included.
    if (i != s.size()) return false;
    double v;
    auto r = std::from_chars(buf.data(), buf.data() + buf.size(), v);
    // A value beyond the range of double, such as 1e999, is refused rather than returned as
    // infinity.
    if (r.ec != std::errc() || r.ptr != buf.data() + buf.size() || !std::isfinite(v)) return false;
    out = v;
    return true;
}

// Only leading spaces are skipped; a trailing one fails the end check below.
bool TryStrToInt64(std::string_view s, int64_t& out) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    bool negative = false;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    int base = 10;
    if (!s.empty() && s.front() == '$') {
        base = 16;
        s.remove_prefix(1);
    } else if (s.size() > 1 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        base = 16;
        s.remove_prefix(2);
    }
    if (s.empty()) return false;
    // The magnitude is read unsigned, so that of INT64_MIN fits and a second sign is refused.
    uint64_t u = 0;
    auto r = std::from_chars(s.data(), s.data() + s.size(), u, base);
    if (r.ec != std::errc() || r.ptr != s.data() + s.size()) return false;
    if (base == 16) {
        // Hex gives the bit pattern, as in "$FFFFFFFFFFFFFFFF" = -1.
        auto v = static_cast<int64_t>(u);
        out = negative ? static_cast<int64_t>(0 - u) : v;
        return true;
    }
    if (negative) {
        // The negative side reaches one further: 9223372036854775808 is valid only after a minus.
        if (u > static_cast<uint64_t>(INT64_MAX) + 1) return false;
        out = static_cast<int64_t>(0 - u);
    } else {
        if (u > static_cast<uint64_t>(INT64_MAX)) return false;
        out = static_cast<int64_t>(u);
    }
    return true;
}

bool TryStrToInt(std::string_view s, int32_t& out) {
    int64_t v;
    if (!TryStrToInt64(s, v)) return false;
    // The text has already parsed, so a '$' or 'x' can only be the hex prefix.
    const bool hex = s.find('$') != std::string_view::npos || s.find('x') != std::string_view::npos ||
                     s.find('X') != std::string_view::npos;
    // Hex gives the 32-bit pattern: "$FFFFFFFF" reads as -1, while decimal 4294967295 fails the
    // range check below.
    if (hex && v >= 0 && v <= static_cast<int64_t>(UINT32_MAX)) {
        out = static_cast<int32_t>(static_cast<uint32_t>(v));
        return true;
    }
    if (v < INT32_MIN || v > INT32_MAX) return false;
    out = static_cast<int32_t>(v);
    return true;
}

double StrToFloat(std::string_view s, const TFormatSettings& fs) {
    double v;
    if (!TryStrToFloat(s, v, fs)) throw EConvertError(Format(msg::InvalidFloat, {AnsiToUtf8(s)}));
    return v;
}

int32_t StrToInt(std::string_view s) {
    int32_t v;
    if (!TryStrToInt(s, v)) throw EConvertError(Format(msg::InvalidInteger, {AnsiToUtf8(s)}));
    return v;
}
