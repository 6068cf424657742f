/*
 * Expands a format text in one pass from left to right, copying plain stretches and replacing
 * placeholders by converted arguments. Run finds the percent signs, Placeholder reads index, width
 * and precision, and Convert takes the argument and makes its text, which Placeholder then pads.
 * They share FNext, the number of the next argument, so the order in which the parts are read
 * decides which argument each one gets. An error leaves by exception, and the text built so far is
 * lost.
 */
#include "script/lib/lib_format.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>

#include "platform/exception.h"
#include "platform/number_format.h"

namespace lib {
namespace {

constexpr size_t kMaxStringArg = 255;

[[noreturn]] void Fail(const char* message, std::string_view fmt) {
    throw EConvertError(::Format(message, {AnsiToUtf8(fmt)}));
}

bool IsIntegerArg(const Variant& v) {
    return v.Type() == TVarType::varInteger || v.Type() == TVarType::varInt64;
}

bool IsFloatArg(const Variant& v) {
    switch (v.Type()) {
    case TVarType::varDouble: case TVarType::varDate: case TVarType::varCurrency: return true;
    default: return false;
    }
}

AnsiString Hex(uint64_t u) {
    // 64 bits need at most 16 hexadecimal digits, so to_chars cannot run out of room. It writes no
    // terminator, hence the end taken from r.ptr.
    char buf[20];
    auto r = std::to_chars(buf, buf + sizeof buf, u, 16);
    AnsiString s(buf, r.ptr);
    for (char& c : s) c = static_cast<char>(c >= 'a' ? c - 32 : c);
    return s;
}

// Digits padded with zeros to `precision`, the sign in front.
AnsiString PadDigits(AnsiString digits, bool negative, int precision) {
    // The sign does not count towards the precision: -42 with precision 5 gives "-00042". A
    // precision of -1 adds nothing.
    if (static_cast<int>(digits.size()) < precision) digits.insert(0, precision - digits.size(), '0');
    return negative ? "-" + digits : digits;
}

class Formatter {
public:
    Formatter(std::string_view fmt, const Variant::Array& args, const TFormatSettings& fs)
        : FFmt(fmt), FArgs(args), FFs(fs) {}

    AnsiString Run() {
        AnsiString out;
        out.reserve(FFmt.size() + 16);
        size_t i = 0;
        while (i < FFmt.size()) {
            const size_t pct = FFmt.find('%', i);
            if (pct == std::string_view::npos) {
                out.append(FFmt.substr(i));
                break;
            }
            out.append(FFmt.substr(i, pct - i));
            i = pct + 1;
            // A doubled percent sign is recognised only when the two are adjacent. In "%5%" the
            // second one is read as the type and raises.
            if (i < FFmt.size() && FFmt[i] == '%') {
                out += '%';
                ++i;
                continue;
            }
            Placeholder(i, out);
        }
        return out;
    }

private:
    const Variant& NextArg() {
        if (FNext >= FArgs.size()) Fail(msg::ArgumentMissing, FFmt);
        return FArgs[FNext++];
    }

    // A number of the placeholder, or '*' for the next (integer) argument;
    // -1 when none is written.
    int Number(size_t& i) {
        if (i < FFmt.size() && FFmt[i] == '*') {
            ++i;
            const Variant& v = NextArg();
            if (!IsIntegerArg(v)) Fail(msg::InvalidFormat, FFmt);
            // Clamped as 64 bits before the cast, so a huge Int64 argument cannot wrap round to a
            // small width.
            return static_cast<int>(std::clamp<int64_t>(v.AsInt64(), -1000000, 1000000));
        }
        if (i >= FFmt.size() || FFmt[i] < '0' || FFmt[i] > '9') return -1;
        int n = 0;
        while (i < FFmt.size() && FFmt[i] >= '0' && FFmt[i] <= '9') {
            // Capping at each digit keeps n * 10 within int however many digits are written.
            n = std::min(n * 10 + (FFmt[i] - '0'), 1000000);
            ++i;
        }
        return n;
    }

    void Placeholder(size_t& i, AnsiString& out) {
        // The first number may be an index or a width, which shows only at the next character. In
        // "%1:8.3f" the 1 is followed by ':' and becomes the index; in "%8.3f" the 8 is kept as
        // the width.
        int n = Number(i);
        if (i < FFmt.size() && FFmt[i] == ':') {
            ++i;
            if (n < 0) Fail(msg::InvalidFormat, FFmt);
            // The index moves the running position, so later placeholders go on from there: "%1:s
            // %s" takes arguments 1 and 2. An index past the end is caught by NextArg.
            FNext = static_cast<size_t>(n);
            n = -1;
        }
        bool left = false;
        if (n < 0 && i < FFmt.size() && FFmt[i] == '-') {
            left = true;
            ++i;
        }
        // With stars the arguments are used up in the order width, precision, value: "%*.*f" with
        // 8, 2 and 3.14159 gives "3.14" behind four blanks.
        const int width = n >= 0 ? n : Number(i);
        int precision = -1;
        if (i < FFmt.size() && FFmt[i] == '.') {
            ++i;
            // A point without digits, or a negative star, means precision 0; -1 is kept for "no
            // precision written", where Convert applies its defaults.
            precision = std::max(Number(i), 0);
        }
        if (i >= FFmt.size()) Fail(msg::InvalidFormat, FFmt);
        const char type = static_cast<char>(FFmt[i] >= 'a' && FFmt[i] <= 'z' ? FFmt[i] - 32 : FFmt[i]);
        ++i;
        AnsiString text = Convert(type, precision);
        // Width is a minimum; a longer text is never cut.
        if (width > static_cast<int>(text.size())) {
            const size_t pad = static_cast<size_t>(width) - text.size();
            if (left) text.append(pad, ' ');
            else text.insert(0, pad, ' ');
        }
        out += text;
    }

    AnsiString Convert(char type, int precision) {
        switch (type) {
        case 'D': case 'U': case 'X': case 'P': {
            const Variant& v = NextArg();
            if (!IsIntegerArg(v)) Fail(msg::InvalidFormat, FFmt);
            const bool wide = v.Type() == TVarType::varInt64;
            const int64_t x = v.AsInt64();
            if (type == 'D') {
                // Negating in unsigned arithmetic also works for the lowest Int64, whose magnitude
                // 9223372036854775808 does not fit a signed one.
                const uint64_t mag = x < 0 ? 0 - static_cast<uint64_t>(x) : static_cast<uint64_t>(x);
                return PadDigits(std::to_string(mag), x < 0, precision);
            }
            // Unsigned forms show the bit pattern of the value's own width.
            const uint64_t bits = wide ? static_cast<uint64_t>(x) : static_cast<uint32_t>(x);
            if (type == 'U') return PadDigits(std::to_string(bits), false, precision);
            if (type == 'X') return PadDigits(Hex(bits), false, precision);
            // A written precision is ignored here: 255 gives "000000FF", and a wide value may take
            // more than 8 digits.
            return PadDigits(Hex(bits), false, 8);
        }
        case 'E': case 'F': case 'G': case 'N': case 'M': {
            const Variant& v = NextArg();
            if (!IsFloatArg(v)) Fail(msg::InvalidFormat, FFmt);
            const double x = v.AsDouble();
            // Fixed forms round the 15 digits a double holds (0.15 shows as
            // 0.2 with one decimal), and stay fixed up to 18 integer digits.
            const int fixedPrecision = std::fabs(x) < 1e15 ? 15 : 18;
            switch (type) {
            case 'E': return FloatToStrF(x, TFloatFormat::ffExponent, precision < 0 ? 15 : precision, 3, FFs);
            case 'F':
                return FloatToStrF(x, TFloatFormat::ffFixed, fixedPrecision, precision < 0 ? 2 : precision, FFs);
            case 'G': return FloatToStrF(x, TFloatFormat::ffGeneral, precision < 0 ? 15 : precision, 0, FFs);
            case 'N':
                return FloatToStrF(x, TFloatFormat::ffNumber, fixedPrecision, precision < 0 ? 2 : precision, FFs);
            default:
                return FloatToStrF(x, TFloatFormat::ffCurrency, fixedPrecision,
                                   precision < 0 ? FFs.CurrencyDecimals : precision, FFs);
            }
        }
        case 'S': {
            const Variant& v = NextArg();
            if (!v.IsString() && !v.IsEmptyOrNull()) Fail(msg::InvalidFormat, FFmt);
            AnsiString s = v.AsString();
            // This cut comes before the precision, so "%.300s" still gives at most 255 characters.
            if (s.size() > kMaxStringArg) s.resize(kMaxStringArg);
            if (precision >= 0 && static_cast<size_t>(precision) < s.size()) s.resize(static_cast<size_t>(precision));
            return s;
        }
        default:
            Fail(msg::InvalidFormat, FFmt);
        }
    }

    std::string_view FFmt;
    // A reference to the caller's array, as FFmt is a view of its text; both must outlive the
    // object, which Format builds and runs in one expression.
    const Variant::Array& FArgs;
    const TFormatSettings& FFs;
    size_t FNext = 0;
};

}  // namespace

AnsiString Format(std::string_view fmt, const Variant::Array& args, const TFormatSettings& fs) {
    return Formatter(fmt, args, fs).Run();
}

}  // namespace lib
