/*
 * Formats a number by a picture of up to three sections: positive, negative and zero. FormatFloat
 * splits the picture, picks a section by sign, and has Picture count its placeholders; Round then
 * fits the value to those counts and Render walks the same text again, putting digits in place of
 * placeholders. The constructor and Render must read quotes, points and exponents alike, or the
 * counts no longer match the text being filled.
 */
#include "platform/number_format.h"

#include <cmath>
#include <vector>

#include "platform/decimal.h"

namespace {

// One section of a FormatFloat picture.
struct Picture {
    // A view into the caller's format string, which must outlive the Picture.
    std::string_view Text;
    int IntPlaces = 0;      // '0'/'#' before the point (or before E)
    int MinInt = 0;         // placeholders from the first '0' to the point
    int MaxDecimals = 0;    // placeholders after the point
    int MinDecimals = 0;    // up to the last '0' after the point
    bool Thousands = false;
    bool Scientific = false;
    bool ExpSign = false;
    int ExpDigits = 0;

    explicit Picture(std::string_view t) : Text(t) {
        bool point = false;
        int firstZero = -1;
        for (size_t i = 0; i < t.size(); ++i) {
            char c = t[i];
            if (c == '\'' || c == '"') {
                size_t end = t.find(c, i + 1);
                // Quoted text holds no placeholders. An unclosed quote runs to the end of the
                // section.
                i = end == std::string_view::npos ? t.size() : end;
            } else if (c == '0' || c == '#') {
                if (point) {
                    ++MaxDecimals;
                    if (c == '0') MinDecimals = MaxDecimals;
                } else {
                    // In "#,##0" the first '0' comes after three places of four, so firstZero is 3
                    // and MinInt becomes 1.
                    if (c == '0' && firstZero < 0) firstZero = IntPlaces;
                    ++IntPlaces;
                }
            } else if (c == '.') {
                point = true;
            } else if (c == ',') {
                if (!point) Thousands = true;
            } else if ((c == 'E' || c == 'e') && i + 1 < t.size() && (t[i + 1] == '+' || t[i + 1] == '-')) {
                Scientific = true;
                ExpSign = t[i + 1] == '+';
                i += 2;
                while (i < t.size() && t[i] == '0') { ++ExpDigits; ++i; }
                --i;
                // Render writes the exponent into an eight-byte buffer, so the width asked for has
                // to stay small.
                if (ExpDigits > 4) ExpDigits = 4;
                // The mantissa ends here; the rest is literal text.
                break;
            }
        }
        if (firstZero >= 0) MinInt = IntPlaces - firstZero;
    }

    // The value rounded as this section shows it; Exponent is set for scientific form.
    Decimal Round(double v, int& exponent) const {
        Decimal d = ToDecimal(v, 15);
        exponent = 0;
        if (Scientific) {
            // Rounded to as many digits as there are placeholders, before Exp is read, because a
            // carry can raise Exp.
            d.RoundTo(IntPlaces + MaxDecimals);
            if (!d.IsZero()) {
                // Moves the point so that IntPlaces digits stand before it: 12345 in "0.00E+00"
                // rounds to 123 with Exp 5, giving exponent 4 and a mantissa of 1.23.
                exponent = d.Exp - IntPlaces;
                d.Exp = IntPlaces;
            }
        } else {
            d.RoundDecimals(MaxDecimals);
        }
        return d;
    }

    AnsiString Render(const Decimal& d, int exponent, bool minus, const TFormatSettings& fs) const {
        // Integer digits, padded with zeros up to MinInt.
        std::string intDigits;
        // A value below one yields no integer digits, so 0.5 in "#.##" starts with the separator;
        // a '0' placeholder brings the zero back through MinInt.
        for (int i = 0; i < d.Exp; ++i) intDigits += d.DigitAt(i);
        if (static_cast<int>(intDigits.size()) < MinInt) intDigits.insert(0, MinInt - intDigits.size(), '0');
        std::string frac;
        // Decimals are taken to the maximum, then zeros past the last '0' placeholder are dropped:
        // 1.5 in "0.0#" goes from "50" to "5".
        for (int i = 0; i < MaxDecimals; ++i) frac += d.DigitAt(d.Exp + i);
        while (static_cast<int>(frac.size()) > MinDecimals && frac.back() == '0') frac.pop_back();

        AnsiString out = minus ? "-" : "";
        const int nInt = static_cast<int>(intDigits.size());
        int placeholder = 0, fracPos = 0;
        bool point = false;
        bool literal = false;  // past the exponent: placeholders are text there too
        // Takes a digit by its distance from the units place, so a thousand separator follows
        // distances 3, 6 and so on.
        auto putInt = [&](int fromRight) {
            out += intDigits[nInt - 1 - fromRight];
            if (Thousands && fromRight > 0 && fromRight % 3 == 0) out += fs.ThousandSeparator;
        };
        for (size_t i = 0; i < Text.size(); ++i) {
            char c = Text[i];
            if (c == '\'' || c == '"') {
                size_t end = Text.find(c, i + 1);
                if (end == std::string_view::npos) end = Text.size();
                out.append(Text.substr(i + 1, end - i - 1));
                i = end;
            } else if (literal) {
                out += c;
            } else if (c == '0' || c == '#') {
                if (point) {
                    if (fracPos < static_cast<int>(frac.size())) out += frac[fracPos];
                    ++fracPos;
                    continue;
                }
                int fromRight = IntPlaces - 1 - placeholder;
                // The first placeholder also takes the digits for which the picture has no place:
                // 1234 in "#-##" has three places, so '1' and '2' both go before the dash, giving
                // "12-34".
                if (placeholder == 0)
                    for (int j = nInt - 1; j > fromRight; --j) putInt(j);
                // A place to the left of the number's first digit writes nothing; zeros wanted
                // there were already added for MinInt.
                if (fromRight < nInt) putInt(fromRight);
                ++placeholder;
            } else if (c == '.') {
                // The separator appears only if decimals are left, so 2 in "0.##" is just "2".
                if (!point && !frac.empty()) out += fs.DecimalSeparator;
                point = true;
            } else if (c == ',') {
                // marks thousand separators only
            } else if (Scientific && (c == 'E' || c == 'e') && i + 1 < Text.size() &&
                       (Text[i + 1] == '+' || Text[i + 1] == '-')) {
                if (IntPlaces == 0 && placeholder == 0)
                    for (int j = nInt - 1; j >= 0; --j) putInt(j);
                out += c;
                char e[8];
                out.append(e, static_cast<size_t>(ExponentTo(e, exponent, ExpSign, ExpDigits) - e));
                i += 2;
                while (i < Text.size() && Text[i] == '0') ++i;
                // Steps back onto the last character consumed, since the loop adds one.
                --i;
                literal = true;
            } else {
                out += c;
            }
        }
        // Without integer placeholders, as in ".00", the integer digits go in front, after any
        // minus: 12.5 gives 12 and then the decimals. A lone zero is left out.
        if (IntPlaces == 0 && !Scientific && placeholder == 0 && nInt > 0 && !(nInt == 1 && intDigits[0] == '0'))
            out.insert(minus ? 1 : 0, intDigits);
        return out;
    }
};

// Splits at semicolons outside quotes. Empty sections are kept so that positions hold their
// meaning, and after the second semicolon the rest is all one section.
std::vector<std::string_view> Sections(std::string_view f) {
    std::vector<std::string_view> out;
    size_t start = 0;
    for (size_t i = 0; i < f.size(); ++i) {
        char c = f[i];
        if (c == '\'' || c == '"') {
            size_t end = f.find(c, i + 1);
            i = end == std::string_view::npos ? f.size() - 1 : end;
        } else if (c == ';') {
            out.push_back(f.substr(start, i - start));
            start = i + 1;
            if (out.size() == 2) break;
        }
    }
    out.push_back(f.substr(start));
    return out;
}
}  // namespace

AnsiString FormatFloat(std::string_view format, double v, const TFormatSettings& fs) {
    if (!std::isfinite(v)) return SpecialText(v);
    if (format.empty()) return FloatToStr(v, fs);
    // Beyond 18 integer digits a picture has no sensible digits to show.
    if (ToDecimal(v, 15).Exp >= 18) return FloatToStr(v, fs);
    const auto sections = Sections(format);
    size_t index = 0;
    // An empty negative section falls back to the first one, which then gets a minus sign.
    if (v < 0 && sections.size() >= 2 && !sections[1].empty()) index = 1;
    Picture pic(sections[index]);
    int exponent;
    Decimal d = pic.Round(v, exponent);
    // Tested after rounding, so 0.004 in "0.00;;'-'" takes the zero section and shows "-".
    if (d.IsZero() && sections.size() >= 3 && !sections[2].empty()) {
        Picture zero(sections[2]);
        Decimal z = zero.Round(0, exponent);
        return zero.Render(z, exponent, false, fs);
    }
    // The negative section shows the sign in its own way: -5 in "0;(0)" is "(5)" with no minus
    // added.
    const bool minus = index == 0 && d.Negative && !d.IsZero();
    return pic.Render(d, exponent, minus, fs);
}
