/*
 * Turns dates, times and numbers into text and back, following a TFormatSettings that supplies
 * separators, names and pictures. Dates pass through DateTimeToTimeStamp, which rounds to whole
 * milliseconds, and DecodeDays, which splits the day number; DateFormatter then walks the picture.
 * Numbers become a Decimal, a short run of digits with a decimal exponent, rounded before a text
 * form is picked. Parsing leaves the caller's result untouched on failure. The last part repeats
 * the common formats with integer arithmetic into a TCharBuffer and falls back to the string route
 * for values it declines, so both routes must give the same text.
 */
#include "platform/format_settings.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <climits>
#include <cstring>
#include <vector>

#include "platform/exception.h"

namespace {

constexpr int kCyrillic = 1251;

AnsiString Cp1251(std::string_view utf8) { return Utf8ToAnsi(utf8, kCyrillic); }

// Folds ASCII letters only, so Cyrillic letters in the settings' am/pm words have to match in
// their exact case.
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

// The length test comes first, so a position near or past the end gives false instead of reading
// outside s. An empty word matches at a position inside s or at its end.
bool StartsWithNoCase(std::string_view s, size_t pos, std::string_view word) {
    if (pos + word.size() > s.size()) return false;
    for (size_t i = 0; i < word.size(); ++i)
        if (Lower(s[pos + i]) != Lower(word[i])) return false;
    return true;
}

// Digits are written backwards from the end of buf, then zeros, then the sign, so padding does not
// count the minus: -5 with 2 digits gives "-05". A number longer than the requested width is
// written whole.
void AppendNumber(AnsiString& out, int v, int digits) {
    // Zero-padded decimal; dates format many of these, so no printf.
    char buf[16];
    char* end = buf + sizeof buf;
    char* p = end;
    bool neg = v < 0;
    // Negating in unsigned arithmetic keeps INT_MIN defined, whose magnitude does not fit an int.
    unsigned u = neg ? 0u - static_cast<unsigned>(v) : static_cast<unsigned>(v);
    // The loop body runs before the test, so zero still yields one digit.
    do { *--p = static_cast<char>('0' + u % 10); u /= 10; } while (u);
    while (end - p < digits && p > buf + 1) *--p = '0';
    if (neg) *--p = '-';
    out.append(p, static_cast<size_t>(end - p));
}

// Month lengths: row 0 for common years, row 1 for leap years, picked by IsLeapYear.
const int kMonthDays[2][12] = {{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31},
                               {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31}};

// ---- dates ----

void DecodeDays(int t, int& year, int& month, int& day) {
    // Day 1 is 1 January of year 1; day numbers below that have no calendar date and give 0/0/0,
    // which callers must expect before using the month as an index.
    if (t <= 0) {
        year = month = day = 0;
        return;
    }
    // Days counted from 0000-03-01, so that the leap day ends each year;
    // then whole 400-year eras, years of the era, and months of 153 days
    // per five.
    const uint32_t z = static_cast<uint32_t>(t) - 1 + 306;
    // 146097 is the number of days in 400 Gregorian years; doe is the day within that era, from 0
    // to 146096.
    const uint32_t era = z / 146097, doe = z - era * 146097;
    // The three corrections take out the leap days passed so far (one per 4 years, none per 100,
    // one per 400), so that dividing by 365 gives the year of the era, 0 to 399.
    const uint32_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const uint32_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // mp counts months from March as 0. For t = 1, doy is 306, so mp is 10, the day is 306 - 306 +
    // 1 = 1, and the lines below make it January of year 1.
    const uint32_t mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    // January and February close a year that began in March, so they belong to the next calendar
    // year.
    year = static_cast<int>(era * 400 + yoe) + (month <= 2 ? 1 : 0);
}

// The year comes from the system clock in UTC, with no shift to local time.
int CurrentYear() {
    using namespace std::chrono;
    return static_cast<int>(year_month_day(floor<days>(system_clock::now())).year());
}

// Renders one moment through a picture. The constructor splits the value once and Append writes
// into FOut, calling itself for pictures nested in the settings. The settings are held by
// reference, so they must outlive the object.
class DateFormatter {
public:
    DateFormatter(TDateTime d, const TFormatSettings& fs) : FFs(fs) {
        // Rounding to milliseconds happens before the split, so date and time agree: a value 0.4
        // ms before midnight shows as 0:00 of the next day, not as 23:59:60 or the old date.
        TTimeStamp ts = DateTimeToTimeStamp(d);
        DecodeDays(ts.Date, FYear, FMonth, FDay);
        FHour = ts.Time / 3600000;
        FMin = ts.Time / 60000 % 60;
        FSec = ts.Time / 1000 % 60;
        FMSec = ts.Time % 1000;
        // Day 1 is a Monday, hence remainder 1. Adding 7 before the second remainder keeps the
        // index within 0 to 6 for negative day numbers.
        FDow = ((ts.Date % 7) + 7) % 7;  // 0 = Sunday
    }

    // level is the nesting depth, 0 for the caller's own picture. Specifiers that expand to a
    // picture from the settings do so only below level 2, so a ShortDateFormat that itself
    // contains "c" or "ddddd" ends instead of recursing forever.
    void Append(std::string_view f, int level) {
        char lastToken = 0;
        size_t i = 0;
        while (i < f.size()) {
            const char starter = f[i++];
            // token is the upper-case form used for the switch, while starter keeps the case as
            // written, for counting repeats and for copying the character out.
            char token = starter >= 'a' && starter <= 'z' ? static_cast<char>(starter - 32) : starter;
            if (token >= 'A' && token <= 'Z') {
                // An m whose preceding letter was an h means minutes. In "h:mm" the colon does not
                // touch lastToken, so mm becomes N; in "dd.mm" it stays the month.
                if (token == 'M' && lastToken == 'H') token = 'N';
                lastToken = token;
            }
            // Consumes the rest of a run and returns its length, counting the character already
            // taken. Case matters, so "Mm" is two runs of one.
            auto count = [&] {
                int n = 1;
                while (i < f.size() && f[i] == starter) { ++i; ++n; }
                return n;
            };
            switch (token) {
            case 'Y': {
                // One or two letters give the last two digits of the year, 2005 as "05"; three or
                // more give at least four.
                int n = count();
                if (n <= 2) AppendNumber(FOut, FYear % 100, 2);
                else AppendNumber(FOut, FYear, 4);
                break;
            }
            case 'M': {
                int n = count();
                // The month is 0 for day numbers without a calendar date. It still prints as a
                // number, but the name lookup is skipped because its index would be -1.
                if (n <= 2) AppendNumber(FOut, FMonth, n);
                else if (FMonth >= 1) FOut += n == 3 ? FFs.ShortMonthNames[FMonth - 1] : FFs.LongMonthNames[FMonth - 1];
                break;
            }
            case 'D': {
                // The run length selects the form: 1 or 2 a day number, 3 a short name, 4 a long
                // name, 5 the short date picture, 6 or more the long one.
                int n = count();
                if (n <= 2) AppendNumber(FOut, FDay, n);
                else if (n == 3) FOut += FFs.ShortDayNames[FDow];
                else if (n == 4) FOut += FFs.LongDayNames[FDow];
                else if (level < 2) Append(n == 5 ? FFs.ShortDateFormat : FFs.LongDateFormat, level + 1);
                break;
            }
            case 'H': {
                int n = count();
                int h = FHour;
                // The scan starts after the run of h's, where count left i. On the 12-hour clock 0
                // becomes 12, 13 becomes 1 and 12 stays.
                if (TwelveHourAhead(f, i)) h = h == 0 ? 12 : (h > 12 ? h - 12 : h);
                AppendNumber(FOut, h, n > 2 ? 2 : n);
                break;
            }
            case 'N': {
                int n = count();
                AppendNumber(FOut, FMin, n > 2 ? 2 : n);
                break;
            }
            case 'S': {
                int n = count();
                AppendNumber(FOut, FSec, n > 2 ? 2 : n);
                break;
            }
            case 'Z': {
                int n = count();
                AppendNumber(FOut, FMSec, n > 3 ? 3 : n);
                break;
            }
            case 'T': {
                int n = count();
                if (level < 2) Append(n == 1 ? FFs.ShortTimeFormat : FFs.LongTimeFormat, level + 1);
                break;
            }
            case 'A': {
                // i already stands past the first letter, so p steps back to it, and the skips
                // below are one less than the length of the marker matched. "aaaa" has to be tried
                // before "aaa", which is its prefix.
                size_t p = i - 1;
                if (StartsWithNoCase(f, p, "am/pm")) {
                    // The letters are copied from the picture, so their case is the picture's: at
                    // 15:00 "AM/PM" gives "PM" and "am/pm" gives "pm". The second half starts 3
                    // characters in.
                    FOut.append(f.substr(FHour >= 12 ? p + 3 : p, 2));
                    i += 4;
                } else if (StartsWithNoCase(f, p, "a/p")) {
                    FOut += f[FHour >= 12 ? p + 2 : p];
                    i += 2;
                } else if (StartsWithNoCase(f, p, "ampm")) {
                    // This form takes its words from the settings rather than from the picture.
                    FOut += FHour < 12 ? FFs.TimeAMString : FFs.TimePMString;
                    i += 3;
                } else if (StartsWithNoCase(f, p, "aaaa")) {
                    FOut += FFs.LongDayNames[FDow];
                    i += 3;
                } else if (StartsWithNoCase(f, p, "aaa")) {
                    FOut += FFs.ShortDayNames[FDow];
                    i += 2;
                } else {
                    FOut += starter;
                }
                break;
            }
            case 'C': {
                // Called for its side effect: it swallows a run such as "cc", which then expands
                // once.
                count();
                if (level < 2) {
                    Append(FFs.ShortDateFormat, level + 1);
                    // The time is left out when hours, minutes and seconds are all zero.
                    // Milliseconds do not count, so half a second past midnight shows the date
                    // alone.
                    if (FHour != 0 || FMin != 0 || FSec != 0) {
                        FOut += ' ';
                        Append(FFs.LongTimeFormat, level + 1);
                    }
                }
                break;
            }
            case '/':
                // A zero separator means none, and writes nothing instead of a NUL character.
                if (FFs.DateSeparator) FOut += FFs.DateSeparator;
                break;
            case ':':
                if (FFs.TimeSeparator) FOut += FFs.TimeSeparator;
                break;
            case '\'':
            case '"': {
                // Quoted text is copied without its quotes and ends at the same kind of quote, so
                // the other kind can appear inside. Without a closing quote it runs to the end of
                // the picture.
                size_t end = f.find(starter, i);
                if (end == std::string_view::npos) end = f.size();
                FOut.append(f.substr(i, end - i));
                i = end < f.size() ? end + 1 : end;
                break;
            }
            default:
                FOut += starter;
            }
        }
    }

    // Moves the text out, so it can be called only on an expiring object, as FormatDateTime does
    // with std::move.
    AnsiString Result() && { return std::move(FOut); }

private:
    // An hour shows on the 12-hour clock when an am/pm marker follows it
    // before the next hour specifier.
    static bool TwelveHourAhead(std::string_view f, size_t i) {
        // The first unquoted h or a decides. For "h:mm am/pm" the a starts a marker and the answer
        // is true; an a that starts a day name such as "aaa" gives false.
        bool quoted = false;
        for (; i < f.size(); ++i) {
            char c = f[i];
            if (c == '\'' || c == '"') quoted = !quoted;
            else if (quoted) continue;
            else if (c == 'h' || c == 'H') return false;
            else if (c == 'a' || c == 'A')
                return StartsWithNoCase(f, i, "am/pm") || StartsWithNoCase(f, i, "a/p") ||
                       StartsWithNoCase(f, i, "ampm");
        }
        return false;
    }

    const TFormatSettings& FFs;
    int FYear, FMonth, FDay, FHour, FMin, FSec, FMSec, FDow;
    AnsiString FOut;
};

// ---- date and time parsing ----

struct Scanner {
    // A cursor over text that it does not own. The readers skip spaces first; one that fails has
    // moved Pos past those spaces and nothing else, so another reader can be tried at the same
    // place.
    std::string_view S;
    size_t Pos = 0;

    void Blanks() {
        while (Pos < S.size() && S[Pos] == ' ') ++Pos;
    }
    bool Char(char c) {
        Blanks();
        if (Pos < S.size() && S[Pos] == c) { ++Pos; return true; }
        return false;
    }
    bool Word(std::string_view w) {
        Blanks();
        // An empty word is refused because StartsWithNoCase would accept it, and an empty am/pm
        // text in the settings would then match everywhere.
        if (w.empty() || !StartsWithNoCase(S, Pos, w)) return false;
        Pos += w.size();
        return true;
    }
    // Reads at most nine digits, so v stays below 1,000,000,000 and cannot overflow an int;
    // further digits stay unread for the caller to trip over. len tells callers how the number was
    // written, which "05" and "5" do not show by value.
    bool Number(int& v, int& len) {
        Blanks();
        size_t start = Pos;
        v = 0;
        while (Pos < S.size() && S[Pos] >= '0' && S[Pos] <= '9' && Pos - start < 9) v = v * 10 + (S[Pos++] - '0');
        len = static_cast<int>(Pos - start);
        return len > 0;
    }
    bool AtEnd() {
        Blanks();
        return Pos >= S.size();
    }
};

enum class DateOrder { DMY, MDY, YMD };

// The first d, m or y in the picture fixes the order in which typed numbers are read: "dd.mm.yyyy"
// gives DMY. A picture with none of these letters counts as DMY.
DateOrder OrderOf(std::string_view f) {
    for (char c : f) {
        switch (Lower(c)) {
        case 'd': return DateOrder::DMY;
        case 'm': return DateOrder::MDY;
        case 'y': return DateOrder::YMD;
        default: break;
        }
    }
    return DateOrder::DMY;
}

// Reads two or three numbers joined by the date separator and stops there. Whatever follows is
// left in the scanner, so a caller that wants a date alone must check AtEnd.
bool ScanDate(Scanner& sc, TDateTime& out, const TFormatSettings& fs) {
    int n1, n2, n3 = 0, l1, l2, l3 = 0;
    if (!sc.Number(n1, l1) || !sc.Char(fs.DateSeparator) || !sc.Number(n2, l2)) return false;
    bool three = false;
    if (sc.Char(fs.DateSeparator)) {
        if (!sc.Number(n3, l3)) return false;
        three = true;
    }
    DateOrder order = OrderOf(fs.ShortDateFormat);
    int y, m, d, yearLen;
    if (!three) {
        // With two numbers the current year is assumed. Setting yearLen to 4 keeps it out of the
        // two-digit rule below.
        y = CurrentYear();
        yearLen = 4;
        if (order == DateOrder::MDY) { m = n1; d = n2; }
        else if (order == DateOrder::DMY) { d = n1; m = n2; }
        else { m = n1; d = n2; }
    } else if (order == DateOrder::MDY) {
        m = n1; d = n2; y = n3; yearLen = l3;
    } else if (order == DateOrder::DMY) {
        d = n1; m = n2; y = n3; yearLen = l3;
    } else {
        y = n1; m = n2; d = n3; yearLen = l1;
    }
    // A year typed with one or two digits falls in the hundred years that begin 50 years back. If
    // the current year is 2024, base is 1974: "80" becomes 1980, while "30" becomes 1930, lies
    // below base and moves to 2030. The test is on digits typed, so "0030" stays year 30.
    if (yearLen <= 2) {
        const int base = CurrentYear() - 50;
        y += base / 100 * 100;
        if (y < base) y += 100;
    }
    // Month and day ranges are checked here, including 29 February, and out is written only if
    // they hold.
    return TryEncodeDate(y, m, d, out);
}

// The am/pm marker may stand before or after the numbers. Minutes, seconds and milliseconds may be
// missing and count as zero, so "9" alone is 9:00.
bool ScanTime(Scanner& sc, TDateTime& out, const TFormatSettings& fs) {
    // -1 means no marker was seen; otherwise this is the number of hours the marker adds, 0 or 12.
    int baseHour = -1;
    auto ampm = [&] {
        if (sc.Word(fs.TimeAMString) || sc.Word("AM")) baseHour = 0;
        else if (sc.Word(fs.TimePMString) || sc.Word("PM")) baseHour = 12;
    };
    ampm();
    int h, m = 0, s = 0, ms = 0, len;
    if (!sc.Number(h, len)) return false;
    if (sc.Char(fs.TimeSeparator)) {
        if (!sc.Number(m, len)) return false;
        if (sc.Char(fs.TimeSeparator)) {
            if (!sc.Number(s, len)) return false;
            // The digits after the decimal separator are taken as a count of milliseconds, not as
            // a fraction: "1.250" and "1.25" are 250 and 25 ms.
            if (sc.Char(fs.DecimalSeparator) && !sc.Number(ms, len)) return false;
        }
    }
    if (baseHour < 0) ampm();
    if (baseHour >= 0) {
        // With a marker the hour must be 1 to 12. Turning 12 into 0 before adding makes 12 am hour
        // 0, 12 pm hour 12 and 1 pm hour 13.
        if (h == 0 || h > 12) return false;
        if (h == 12) h = 0;
        h += baseHour;
    }
    return TryEncodeTime(h, m, s, ms, out);
}

// ---- numbers ----

// A decimal value: 0.D1D2... x 10^Exp, without trailing zero digits; zero has no digits.
// Up to 40 decimal digits held inline: number formatting runs per grid cell.
class DigitBuf {
public:
    bool empty() const { return FLen == 0; }
    size_t size() const { return FLen; }
    // Neither this nor pop_back checks for an empty buffer, so callers test empty() first.
    char back() const { return FData[FLen - 1]; }
    void pop_back() { --FLen; }
    void clear() { FLen = 0; }
    // Sets the length alone. Bytes gained by growing would be undefined, so it is meant for
    // cutting digits off.
    void resize(size_t n) { FLen = std::min(n, sizeof FData); }
    char& operator[](size_t i) { return FData[i]; }
    char operator[](size_t i) const { return FData[i]; }
    // Digits beyond the 40th are dropped silently; the Exp of the owning Decimal is not adjusted
    // for them.
    DigitBuf& operator+=(char c) { if (FLen < sizeof FData) FData[FLen++] = c; return *this; }
    DigitBuf& operator=(std::string_view s) { FLen = std::min(s.size(), sizeof FData); std::memcpy(FData, s.data(), FLen); return *this; }
    // A full buffer gives up its last, least significant digit to make room in front.
    void insert_front(char c) {
        if (FLen == sizeof FData) --FLen;
        std::memmove(FData + 1, FData, FLen);
        FData[0] = c;
        ++FLen;
    }
    // The view points into this object, so it is good only while the buffer lives and keeps its
    // digits.
    operator std::string_view() const { return std::string_view(FData, FLen); }
private:
    char FData[40];
    size_t FLen = 0;
};

// By this rule 123.45 has Digits "12345" and Exp 3, and 0.00123 has Digits "123" and Exp -2. Exp
// is thus the number of digits before the point when it is positive, and minus the number of zeros
// after it when it is not.
struct Decimal {
    bool Negative = false;
    DigitBuf Digits;
    int Exp = 0;

    bool IsZero() const { return Digits.empty(); }

    void Trim() {
        while (!Digits.empty() && Digits.back() == '0') Digits.pop_back();
        // Resetting Exp gives zero a single form, on which the code that indexes by Exp relies.
        if (Digits.empty()) Exp = 0;
    }

    // Keeps the first n digits, rounding half away from zero.
    void RoundTo(int n) {
        if (n >= static_cast<int>(Digits.size())) return;
        // A negative n means that the first digit lies at least two places below the last one
        // kept, so the value rounds to zero: 0.004 at one decimal has Exp -2 and n = -1.
        if (n < 0) { Digits.clear(); Trim(); return; }
        // n may be 0, when the first digit alone decides: 0.05 at one decimal has Exp -1 and n =
        // 0, the 5 rounds up, and the carry below turns the empty digits into "1" with Exp 0,
        // which is 0.1.
        bool up = Digits[n] >= '5';
        Digits.resize(n);
        if (up) {
            // The carry runs left through nines. "995" cut to two digits becomes "00" and then
            // "100" with Exp one higher, which Trim shortens to "1".
            int i = n - 1;
            while (i >= 0 && Digits[i] == '9') Digits[i--] = '0';
            if (i >= 0) ++Digits[i];
            else { Digits.insert_front('1'); ++Exp; }
        }
        Trim();
    }

    // Rounds to `decimals` digits after the point.
    void RoundDecimals(int decimals) { RoundTo(Exp + decimals); }

    // Positions outside the stored digits read as '0' on both sides. Formatters rely on this for
    // the zeros after the point in 0.05, where the index starts at -1, and for the tail of 1200,
    // stored as "12".
    char DigitAt(int i) const { return i >= 0 && i < static_cast<int>(Digits.size()) ? Digits[i] : '0'; }
};

// 17 significant digits identify any double; they are rounded half away
// from zero to the precision asked for. The shortest digits that identify
// the value give the same answer cheaply when they fit the precision, when
// there are 17 of them (then they are the 17-digit form), or when there are
// 16 whose last digit does not sit next to 0 or 5 (then the 17-digit form
// agrees on the first 15 digits and rounds the same way).
Decimal ToDecimal(double v, int precision) {
    Decimal d;
    d.Negative = std::signbit(v);
    // Minus zero loses its sign here, so it never prints as "-0".
    if (v == 0) { d.Negative = false; return d; }
    char buf[48];
    if (precision <= 15) {
        // One byte is held back because to_chars writes no terminator and strchr and atoi below
        // need one.
        auto res = std::to_chars(buf, buf + sizeof buf - 1, std::fabs(v), std::chars_format::scientific);
        if (res.ec == std::errc()) {
            *res.ptr = 0;
            const char* e = std::strchr(buf, 'e');
            DigitBuf digits;
            for (const char* p = buf; e && p < e; ++p)
                if (*p != '.') digits += *p;
            size_t n = digits.size();
            char last = n ? digits[n - 1] : '0';
            bool exact = static_cast<int>(n) <= precision || n == 17 ||
                         (n == 16 && last != '0' && last != '4' && last != '5' && last != '9');
            if (e && exact) {
                d.Digits = digits;
                // The text has one digit before the point, whereas Decimal has none, so the
                // exponent is one higher: 1234.5 is written 1.2345e+03 and gets Exp 4.
                d.Exp = std::atoi(e + 1) + 1;
                d.Trim();
                d.RoundTo(precision);
                return d;
            }
        }
    }
    // Sixteen decimals plus the leading digit make the 17 significant digits.
    auto res = std::to_chars(buf, buf + sizeof buf - 1, std::fabs(v), std::chars_format::scientific, 16);
    *res.ptr = 0;
    const char* e = std::strchr(buf, 'e');
    for (const char* p = buf; p < e; ++p)
        if (*p >= '0' && *p <= '9') d.Digits += *p;
    d.Exp = std::atoi(e + 1) + 1;
    d.Trim();
    d.RoundTo(precision);
    return d;
}

// Takes an amount counted in ten-thousandths: 125000 has six digits, so Exp is 6 - 4 = 2, and
// after Trim the digits "125" stand for 12.5.
Decimal ToDecimal(int64_t tenThousandths) {
    Decimal d;
    d.Negative = tenThousandths < 0;
    // The unsigned negation also covers INT64_MIN, whose magnitude has no int64_t form.
    uint64_t u = d.Negative ? 0 - static_cast<uint64_t>(tenThousandths) : static_cast<uint64_t>(tenThousandths);
    d.Digits = std::to_string(u);
    // Exp has to be taken before Trim, which shortens Digits.
    d.Exp = static_cast<int>(d.Digits.size()) - 4;
    d.Trim();
    if (d.IsZero()) d.Negative = false;
    return d;
}

// Meant for values that failed isfinite; a finite value would come out as an infinity.
AnsiString Special(double v) {
    if (std::isnan(v)) return "NAN";
    return v < 0 ? "-INF" : "INF";
}

// minDigits pads the digits and not the sign: 5 with a forced sign and three digits gives "+005".
AnsiString ExponentText(int e, bool alwaysSign, int minDigits) {
    AnsiString s;
    if (e < 0) s += '-';
    else if (alwaysSign) s += '+';
    std::string digits = std::to_string(e < 0 ? -e : e);
    if (static_cast<int>(digits.size()) < minDigits) s.append(minDigits - digits.size(), '0');
    return s + digits;
}

// Integer part of d, with thousand separators when sep is non-zero.
AnsiString IntegerPart(const Decimal& d, char sep) {
    AnsiString s;
    // Values below 1 have no integer digits of their own and show a single zero.
    if (d.Exp <= 0) return "0";
    for (int i = 0; i < d.Exp; ++i) {
        s += d.DigitAt(i);
        // left is the number of integer digits still to come, so a separator falls after 1 and
        // after 4 in 1234567.
        int left = d.Exp - 1 - i;
        if (sep && left > 0 && left % 3 == 0) s += sep;
    }
    return s;
}

// Writes neither a sign nor any rounding. The value must already be rounded to the wanted
// decimals, since further digits are simply cut off.
AnsiString FixedText(const Decimal& d, int decimals, char thousands, const TFormatSettings& fs) {
    AnsiString s = IntegerPart(d, thousands);
    if (decimals > 0) {
        s += fs.DecimalSeparator;
        for (int i = 0; i < decimals; ++i) s += d.DigitAt(d.Exp + i);
    }
    return s;
}

AnsiString GeneralText(const Decimal& d, int precision, int expDigits, const TFormatSettings& fs) {
    if (d.IsZero()) return "0";
    AnsiString s = d.Negative ? "-" : "";
    const int n = static_cast<int>(d.Digits.size());
    // Positional form is kept while the integer digits fit the precision and at most three zeros
    // follow the point: 0.00012 stays as it is, while 0.000012 has Exp -4 and becomes 1.2E-5.
    // AppendGeneral and GeneralTo use the same limits and have to change together with these.
    if (d.Exp > precision || d.Exp < -3) {
        s += d.Digits[0];
        if (n > 1) {
            s += fs.DecimalSeparator;
            s.append(std::string_view(d.Digits).substr(1));
        }
        s += 'E';
        s += ExponentText(d.Exp - 1, false, expDigits);
        return s;
    }
    if (d.Exp <= 0) {
        s += '0';
        s += fs.DecimalSeparator;
        // Exp is zero or negative here, and its magnitude is the number of zeros between the point
        // and the first digit.
        s.append(-d.Exp, '0');
        s += std::string_view(d.Digits);
        return s;
    }
    s += IntegerPart(d, 0);
    if (n > d.Exp) {
        s += fs.DecimalSeparator;
        s.append(std::string_view(d.Digits).substr(static_cast<size_t>(d.Exp)));
    }
    return s;
}

// precision counts significant digits, the one before the point included: 1234.5 at 3 gives
// 1.23E+3. The value is taken by copy because it is rounded here.
AnsiString ExponentFormText(Decimal d, int precision, int expDigits, const TFormatSettings& fs) {
    d.RoundTo(precision);
    AnsiString s = d.Negative && !d.IsZero() ? "-" : "";
    s += d.DigitAt(0);
    if (precision > 1) {
        s += fs.DecimalSeparator;
        for (int i = 1; i < precision; ++i) s += d.DigitAt(i);
    }
    s += 'E';
    // Zero has Exp 0, which would otherwise show as an exponent of -1.
    s += ExponentText(d.IsZero() ? 0 : d.Exp - 1, true, expDigits);
    return s;
}

// In the patterns $ stands for the currency text and * for the number, and other characters are
// copied. FixedText writes no sign, so the negative pattern supplies the minus or brackets:
// NegCurrFormat 5 puts a minus, the number, then the currency text.
AnsiString CurrencyText(const Decimal& d, int decimals, const TFormatSettings& fs) {
    static const char* const kPos[4] = {"$*", "*$", "$ *", "* $"};
    static const char* const kNeg[16] = {"($*)", "-$*", "$-*", "$*-", "(*$)", "-*$", "*-$", "*$-",
                                         "-* $", "-$ *", "* $-", "$ *-", "$ -*", "*- $", "($ *)", "(* $)"};
    const bool negative = d.Negative && !d.IsZero();
    // Masking keeps the indexes inside the tables of 16 and 4 whatever the settings hold.
    const char* pattern = negative ? kNeg[fs.NegCurrFormat & 15] : kPos[fs.CurrencyFormat & 3];
    AnsiString number = FixedText(d, decimals, fs.ThousandSeparator, fs);
    AnsiString s;
    for (const char* p = pattern; *p; ++p) {
        if (*p == '$') s += fs.CurrencyString;
        else if (*p == '*') s += number;
        else s += *p;
    }
    return s;
}

AnsiString FormatDecimal(Decimal d, TFloatFormat format, int precision, int digits, const TFormatSettings& fs) {
    switch (format) {
    case TFloatFormat::ffGeneral:
        return GeneralText(d, precision, std::clamp(digits, 0, 4), fs);
    case TFloatFormat::ffExponent:
        return ExponentFormText(d, precision, std::clamp(digits, 0, 4), fs);
    case TFloatFormat::ffFixed:
    case TFloatFormat::ffNumber:
    case TFloatFormat::ffCurrency: {
        // With more integer digits than the precision covers, the positional forms would fill up
        // with invented zeros, so the general form takes over.
        if (d.Exp > precision) return GeneralText(d, precision, 0, fs);
        digits = std::clamp(digits, 0, 18);
        d.RoundDecimals(digits);
        if (format == TFloatFormat::ffCurrency) return CurrencyText(d, digits, fs);
        // The sign is chosen after rounding: -0.001 with two decimals prints as 0.00 without a
        // minus.
        AnsiString s = d.Negative && !d.IsZero() ? "-" : "";
        return s + FixedText(d, digits, format == TFloatFormat::ffNumber ? fs.ThousandSeparator : 0, fs);
    }
    }
    return {};
}

// One section of a FormatFloat picture.
struct Picture {
    // A view into the caller's format string, read again by Render, so that string must outlive
    // the picture.
    std::string_view Text;
    int IntPlaces = 0;      // '0'/'#' before the point (or before E)
    int MinInt = 0;         // placeholders from the first '0' to the point
    int MaxDecimals = 0;    // placeholders after the point
    int MinDecimals = 0;    // up to the last '0' after the point
    bool Thousands = false;
    bool Scientific = false;
    bool ExpSign = false;
    int ExpDigits = 0;

    // One pass counts the placeholders, because rounding and the placing of integer digits need
    // the totals before anything is written. Render walks the same text again and must skip quotes
    // and exponents in the same way.
    explicit Picture(std::string_view t) : Text(t) {
        bool point = false;
        int firstZero = -1;
        for (size_t i = 0; i < t.size(); ++i) {
            char c = t[i];
            if (c == '\'' || c == '"') {
                size_t end = t.find(c, i + 1);
                // An unclosed quote makes the rest of the section literal and ends the scan.
                i = end == std::string_view::npos ? t.size() : end;
            } else if (c == '0' || c == '#') {
                if (point) {
                    ++MaxDecimals;
                    if (c == '0') MinDecimals = MaxDecimals;
                } else {
                    if (c == '0' && firstZero < 0) firstZero = IntPlaces;
                    ++IntPlaces;
                }
            } else if (c == '.') {
                point = true;
            } else if (c == ',') {
                // A comma before the point switches thousand separators on wherever it stands; one
                // after the point has no effect.
                if (!point) Thousands = true;
            } else if ((c == 'E' || c == 'e') && i + 1 < t.size() && (t[i + 1] == '+' || t[i + 1] == '-')) {
                Scientific = true;
                ExpSign = t[i + 1] == '+';
                i += 2;
                while (i < t.size() && t[i] == '0') { ++ExpDigits; ++i; }
                --i;
                if (ExpDigits > 4) ExpDigits = 4;
                // The mantissa ends here; the rest is literal text.
                break;
            }
        }
        // From the first '0' on, every integer placeholder forces a digit. "#,##0" has four places
        // with the first zero at index 3, so MinInt is 1; "00#" gives 3.
        if (firstZero >= 0) MinInt = IntPlaces - firstZero;
    }

    // The value rounded as this section shows it; Exponent is set for scientific form.
    Decimal Round(double v, int& exponent) const {
        Decimal d = ToDecimal(v, 15);
        exponent = 0;
        if (Scientific) {
            // Scientific form keeps as many digits as there are placeholders, then moves the point
            // behind the integer places. With "0.00E+00", 12345 is cut to "123" with Exp 5, so the
            // exponent is 5 - 1 = 4 and the text 1.23E+04. Rounding comes first so that a carry,
            // as in 9999, is already in Exp.
            d.RoundTo(IntPlaces + MaxDecimals);
            if (!d.IsZero()) {
                exponent = d.Exp - IntPlaces;
                d.Exp = IntPlaces;
            }
        } else {
            d.RoundDecimals(MaxDecimals);
        }
        return d;
    }

    // d has to come from Round of the same picture. The text is walked once, with integer digits
    // addressed by their distance from the point and fraction digits from left to right.
    AnsiString Render(const Decimal& d, int exponent, bool minus, const TFormatSettings& fs) const {
        // Integer digits, padded with zeros up to MinInt.
        std::string intDigits;
        // A value below 1 leaves this empty, so "#.##" shows 0.5 as ".5", while a '0' before the
        // point brings the zero back through MinInt.
        for (int i = 0; i < d.Exp; ++i) intDigits += d.DigitAt(i);
        if (static_cast<int>(intDigits.size()) < MinInt) intDigits.insert(0, MinInt - intDigits.size(), '0');
        std::string frac;
        // One digit per decimal placeholder is taken, then trailing zeros go until MinDecimals is
        // reached: with "0.0##", 1.5 stays "1.5" and 1 becomes "1.0".
        for (int i = 0; i < MaxDecimals; ++i) frac += d.DigitAt(d.Exp + i);
        while (static_cast<int>(frac.size()) > MinDecimals && frac.back() == '0') frac.pop_back();

        AnsiString out = minus ? "-" : "";
        const int nInt = static_cast<int>(intDigits.size());
        int placeholder = 0, fracPos = 0;
        bool point = false;
        // Writes the digit that has fromRight integer digits after it, followed by a separator
        // when that count is a multiple of three.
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
            } else if (c == '0' || c == '#') {
                if (point) {
                    // A dropped trailing zero leaves its placeholder without a digit, and nothing
                    // is written for it.
                    if (fracPos < static_cast<int>(frac.size())) out += frac[fracPos];
                    ++fracPos;
                    continue;
                }
                // When there are more digits than places, the first placeholder also writes the
                // surplus: 12345 in "#0" puts 1, 2 and 3 before the 4 that belongs to that place.
                // A place to the left of the number's first digit writes nothing.
                int fromRight = IntPlaces - 1 - placeholder;
                if (placeholder == 0)
                    for (int j = nInt - 1; j > fromRight; --j) putInt(j);
                if (fromRight < nInt) putInt(fromRight);
                ++placeholder;
            } else if (c == '.') {
                // Without fraction digits left the separator is dropped too, so "0.##" shows 5 as
                // "5".
                if (!point && !frac.empty()) out += fs.DecimalSeparator;
                point = true;
            } else if (c == ',') {
                // marks thousand separators only
            } else if (Scientific && (c == 'E' || c == 'e') && i + 1 < Text.size() &&
                       (Text[i + 1] == '+' || Text[i + 1] == '-')) {
                if (IntPlaces == 0 && placeholder == 0)
                    for (int j = nInt - 1; j >= 0; --j) putInt(j);
                out += c;
                out += ExponentText(exponent, ExpSign, ExpDigits);
                // Skips the sign and zeros that the constructor counted, then steps back one for
                // the loop's own increment.
                i += 2;
                while (i < Text.size() && Text[i] == '0') ++i;
                --i;
            } else {
                out += c;
            }
        }
        // A picture without integer places still shows the whole part: ".00" turns 12.5 into
        // "12.50". The digits go in front, after the minus if there is one.
        if (IntPlaces == 0 && !Scientific && placeholder == 0 && nInt > 0 && !(nInt == 1 && intDigits[0] == '0'))
            out.insert(minus ? 1 : 0, intDigits);
        return out;
    }
};

// Splits at semicolons outside quotes into at most three parts, and a further semicolon stays in
// the third. The result has at least one part, so callers may use the first without a test.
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

std::string_view Trim(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

}  // namespace

// Sets the fields that hold Russian text, which need conversion to code page 1251 at run time. The
// remaining fields keep the defaults of the class.
TFormatSettings::TFormatSettings() {
    LongDateFormat = Cp1251("d MMMM yyyy 'г.'");
    CurrencyString = Cp1251("р.");
    static const char* const kLongMonths[12] = {"Январь", "Февраль", "Март",     "Апрель",  "Май",    "Июнь",
                                                "Июль",   "Август",  "Сентябрь", "Октябрь", "Ноябрь", "Декабрь"};
    static const char* const kShortMonths[12] = {"янв", "фев", "мар", "апр", "май", "июн",
                                                 "июл", "авг", "сен", "окт", "ноя", "дек"};
    // Both day lists start with Sunday, as the 0-based weekday index in DateFormatter does; the
    // order must not change.
    static const char* const kLongDays[7] = {"воскресенье", "понедельник", "вторник", "среда",
                                             "четверг",     "пятница",     "суббота"};
    static const char* const kShortDays[7] = {"Вс", "Пн", "Вт", "Ср", "Чт", "Пт", "Сб"};
    for (int i = 0; i < 12; ++i) {
        LongMonthNames[i] = Cp1251(kLongMonths[i]);
        ShortMonthNames[i] = Cp1251(kShortMonths[i]);
    }
    for (int i = 0; i < 7; ++i) {
        LongDayNames[i] = Cp1251(kLongDays[i]);
        ShortDayNames[i] = Cp1251(kShortDays[i]);
    }
}

TFormatSettings TFormatSettings::Russian() { return TFormatSettings(); }

// One instance for the whole process, built on the first call. It is returned by mutable
// reference, so a change shows in later calls that use it, and access is not locked here.
TFormatSettings& FormatSettings() {
    static TFormatSettings settings;
    return settings;
}

bool IsLeapYear(int year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

bool TryEncodeDate(int year, int month, int day, TDateTime& out) {
    if (year < 1 || year > 9999 || month < 1 || month > 12) return false;
    const int* md = kMonthDays[IsLeapYear(year) ? 1 : 0];
    if (day < 1 || day > md[month - 1]) return false;
    // Adding the lengths of the earlier months turns day into the day of the year: 1 March of a
    // leap year becomes 61.
    for (int i = 0; i < month - 1; ++i) day += md[i];
    const int y = year - 1;
    // Counts the days of the full years before this one with their leap days, the inverse of
    // DecodeDays: 1 January of year 1 is day number 1. DateDelta then shifts from that numbering
    // to the zero day of TDateTime.
    out = static_cast<TDateTime>(y * 365 + y / 4 - y / 100 + y / 400 + day - DateDelta);
    return true;
}

TDateTime EncodeDate(int year, int month, int day) {
    TDateTime d;
    if (!TryEncodeDate(year, month, day, d)) throw EConvertError("Invalid argument to date encode");
    return d;
}

bool TryEncodeTime(int hour, int min, int sec, int msec, TDateTime& out) {
    if (hour < 0 || hour >= 24 || min < 0 || min >= 60 || sec < 0 || sec >= 60 || msec < 0 || msec >= 1000)
        return false;
    // The first product is a double, so the sum is formed without integer overflow. The range test
    // above keeps the result below one day.
    out = (hour * 3600000.0 + min * 60000.0 + sec * 1000.0 + msec) / MSecsPerDay;
    return true;
}

TDateTime EncodeTime(int hour, int min, int sec, int msec) {
    TDateTime d;
    if (!TryEncodeTime(hour, min, sec, msec, d)) throw EConvertError("Invalid argument to time encode");
    return d;
}

// Like DecodeDays, gives 0/0/0 for moments before year 1.
void DecodeDate(TDateTime d, int& year, int& month, int& day) {
    DecodeDays(DateTimeToTimeStamp(d).Date, year, month, day);
}

void DecodeTime(TDateTime d, int& hour, int& min, int& sec, int& msec) {
    const int t = DateTimeToTimeStamp(d).Time;
    hour = t / 3600000;
    min = t / 60000 % 60;
    sec = t / 1000 % 60;
    msec = t % 1000;
}

int DayOfWeek(TDateTime d) {
    const int days = DateTimeToTimeStamp(d).Date;
    // The result is 1 for Sunday to 7 for Saturday, one more than the index used for the day
    // names.
    return ((days % 7) + 7) % 7 + 1;
}

TTimeStamp DateTimeToTimeStamp(TDateTime d) {
    // Out-of-range input saturates instead of overflowing.
    double ms = std::round(d * MSecsPerDay);
    constexpr double kMax = 9.0e15;
    // The negated comparison is also true for NaN, which becomes 0, the zero day of TDateTime. The
    // limits keep the cast to int64_t below defined.
    if (!(ms >= -kMax)) ms = std::isnan(ms) ? 0 : -kMax;
    if (ms > kMax) ms = kMax;
    const auto t = static_cast<int64_t>(ms);
    // Division cuts toward zero and the time is taken from the magnitude, because a negative
    // TDateTime counts its fraction forward in the day: -1.25 is day -1 at 6:00, not day -2 at
    // 18:00.
    int64_t days = t / MSecsPerDay + DateDelta;
    days = std::clamp<int64_t>(days, INT32_MIN, INT32_MAX);
    const int64_t a = t < 0 ? -t : t;
    return {static_cast<int32_t>(a % MSecsPerDay), static_cast<int32_t>(days)};
}

TDateTime TimeStampToDateTime(const TTimeStamp& t) {
    const double days = static_cast<double>(t.Date) - DateDelta;
    const double frac = static_cast<double>(t.Time) / MSecsPerDay;
    // Mirrors the split above: day -1 at 6:00 goes back to -1.25, so the fraction moves away from
    // zero.
    return days < 0 ? days - frac : days + frac;
}

// msecs counts from day 0 of the TTimeStamp numbering, as TimeStampToMSecs produces it. Values
// before day 1 or beyond an int32_t day number are refused, and a part of a millisecond is cut
// off.
bool TryMSecsToDateTime(double msecs, TDateTime& out) {
    if (!std::isfinite(msecs)) return false;
    const double date = std::trunc(msecs / MSecsPerDay);
    if (date <= 0 || date > INT32_MAX) return false;
    const double time = msecs - date * MSecsPerDay;
    if (time < 0 || time >= MSecsPerDay) return false;
    out = TimeStampToDateTime({static_cast<int32_t>(time), static_cast<int32_t>(date)});
    return true;
}

double TimeStampToMSecs(const TTimeStamp& t) { return static_cast<double>(t.Date) * MSecsPerDay + t.Time; }

// Expects kind 'd', 't' or 'c'. The picture tests come before the first append, so false means
// that out is unchanged and the caller can still use FormatDateTime.
bool AppendStandardDateTime(AnsiString& out, TDateTime d, char kind, const TFormatSettings& fs) {
    // Grids show a date per cell: the pictures used by default are done
    // directly, exactly as the picture language would do them.
    const bool wantDate = kind == 'd' || kind == 'c', wantTime = kind == 't' || kind == 'c';
    if (wantDate && fs.ShortDateFormat != "dd.mm.yyyy") return false;
    if (wantTime && fs.LongTimeFormat != "h:mm:ss") return false;
    TTimeStamp ts = DateTimeToTimeStamp(d);
    const int hour = ts.Time / 3600000, min = ts.Time / 60000 % 60, sec = ts.Time / 1000 % 60;
    if (wantDate) {
        int year, month, day;
        DecodeDays(ts.Date, year, month, day);
        AppendNumber(out, day, 2);
        // The dots are literal characters of the picture "dd.mm.yyyy", so DateSeparator plays no
        // part, whereas the colons of the time picture stand for TimeSeparator.
        out += '.';
        AppendNumber(out, month, 2);
        out += '.';
        AppendNumber(out, year, 4);
    }
    // Same rule as the 'c' specifier: a time of zero is left out along with its blank.
    if (kind == 'c' && hour == 0 && min == 0 && sec == 0) return true;
    if (wantTime) {
        if (kind == 'c') out += ' ';
        AppendNumber(out, hour, 1);
        if (fs.TimeSeparator) out += fs.TimeSeparator;
        AppendNumber(out, min, 2);
        if (fs.TimeSeparator) out += fs.TimeSeparator;
        AppendNumber(out, sec, 2);
    }
    return true;
}

AnsiString FormatDateTime(std::string_view format, TDateTime d, const TFormatSettings& fs) {
    DateFormatter f(d, fs);
    // An empty picture means "c", the date with the time when there is one.
    f.Append(format.empty() ? std::string_view("c") : format, 0);
    return std::move(f).Result();
}

AnsiString DateToStr(TDateTime d, const TFormatSettings& fs) { return FormatDateTime(fs.ShortDateFormat, d, fs); }
AnsiString TimeToStr(TDateTime d, const TFormatSettings& fs) { return FormatDateTime(fs.LongTimeFormat, d, fs); }
AnsiString DateTimeToStr(TDateTime d, const TFormatSettings& fs) { return FormatDateTime("c", d, fs); }

bool TryStrToDate(std::string_view s, TDateTime& out, const TFormatSettings& fs) {
    Scanner sc{s};
    TDateTime d;
    // Trailing blanks are allowed, but other text after the date makes the whole input invalid.
    if (!ScanDate(sc, d, fs) || !sc.AtEnd()) return false;
    out = d;
    return true;
}

bool TryStrToTime(std::string_view s, TDateTime& out, const TFormatSettings& fs) {
    Scanner sc{s};
    TDateTime t;
    if (!ScanTime(sc, t, fs) || !sc.AtEnd()) return false;
    out = t;
    return true;
}

bool TryStrToDateTime(std::string_view s, TDateTime& out, const TFormatSettings& fs) {
    Scanner sc{s};
    TDateTime d, t = 0;
    // Text that does not start with a date is read again from its beginning as a bare time, since
    // sc may have moved on. The result then has day 0.
    if (!ScanDate(sc, d, fs)) return TryStrToTime(s, out, fs);
    if (!sc.AtEnd() && (!ScanTime(sc, t, fs) || !sc.AtEnd())) return false;
    // For dates before the zero day the time is subtracted, in line with DateTimeToTimeStamp.
    out = d < 0 ? d - t : d + t;
    return true;
}

// General format of a value that needs no exponent, in one pass over a
// stack buffer (grids format a number per cell): appends d's digits
// positionally; false, with nothing appended, when the general format wants
// the exponent form.
static bool AppendGeneral(const Decimal& d, int precision, const TFormatSettings& fs, AnsiString& out) {
    const bool negative = d.Negative;
    // The temporary view goes away, but the pointer leads into d itself, which lives through the
    // call.
    const char* digits = std::string_view(d.Digits).data();
    int n = static_cast<int>(d.Digits.size());
    const int exp10 = d.Exp - 1;
    while (n > 0 && digits[n - 1] == '0') --n;
    if (n == 0) { out += '0'; return true; }
    int point = exp10 + 1;  // digits before the decimal separator
    // These are the limits of GeneralText. The test precedes the first append of digits, which is
    // what lets callers fall back after false.
    if (point > precision || point < -3) return false;
    char text[64];
    char* p = text;
    if (negative) *p++ = '-';
    if (point <= 0) {
        *p++ = '0';
        *p++ = fs.DecimalSeparator;
        for (int i = 0; i < -point; ++i) *p++ = '0';
        std::memcpy(p, digits, static_cast<size_t>(n));
        p += n;
    } else {
        // Integer places beyond the stored digits are zeros: "12" with point 4 gives 1200.
        for (int i = 0; i < point; ++i) *p++ = i < n ? digits[i] : '0';
        if (n > point) {
            *p++ = fs.DecimalSeparator;
            std::memcpy(p, digits + point, static_cast<size_t>(n - point));
            p += n - point;
        }
    }
    out.append(text, static_cast<size_t>(p - text));
    return true;
}

AnsiString FloatToStrF(double v, TFloatFormat format, int precision, int digits, const TFormatSettings& fs) {
    if (!std::isfinite(v)) return Special(v);
    // Holds the precision within what a double can fill and what the fixed buffers below are sized
    // for.
    precision = std::clamp(precision, 1, 18);
    Decimal d = ToDecimal(v, precision);
    if (format == TFloatFormat::ffGeneral) {
        AnsiString out;
        // The quick route covers the positional form; when it declines, FormatDecimal writes the
        // exponent form, with digits as the least number of exponent digits.
        if (AppendGeneral(d, precision, fs, out)) return out;
    }
    return FormatDecimal(d, format, precision, digits, fs);
}

void AppendFloatGeneral(AnsiString& out, double v, int precision, const TFormatSettings& fs) {
    if (!std::isfinite(v)) {
        out += Special(v);
        return;
    }
    precision = std::clamp(precision, 1, 18);
    Decimal d = ToDecimal(v, precision);
    if (!AppendGeneral(d, precision, fs, out)) out += FormatDecimal(d, TFloatFormat::ffGeneral, precision, 0, fs);
}

AnsiString FloatToStr(double v, const TFormatSettings& fs) {
    // Fifteen digits hide binary noise: 0.1 + 0.2 prints as 0.3 and not 0.30000000000000004.
    return FloatToStrF(v, TFloatFormat::ffGeneral, 15, 0, fs);
}

AnsiString FormatFloat(std::string_view format, double v, const TFormatSettings& fs) {
    if (!std::isfinite(v)) return Special(v);
    if (format.empty()) return FloatToStr(v, fs);
    const auto sections = Sections(format);
    size_t index = 0;
    // Sections are for positive, negative and zero values in that order. A missing or empty second
    // section leaves negative values to the first one.
    if (v < 0 && sections.size() >= 2 && !sections[1].empty()) index = 1;
    Picture pic(sections[index]);
    int exponent;
    Decimal d = pic.Round(v, exponent);
    // Zero is judged after rounding, so 0.001 in a picture with two decimals uses the third
    // section.
    if (d.IsZero() && sections.size() >= 3 && !sections[2].empty()) {
        Picture zero(sections[2]);
        Decimal z = zero.Round(0, exponent);
        return zero.Render(z, exponent, false, fs);
    }
    // The automatic minus goes with the first section alone; a negative section of its own shows
    // the sign through its literal text, if at all.
    const bool minus = index == 0 && d.Negative && !d.IsZero();
    return pic.Render(d, exponent, minus, fs);
}

AnsiString CurrToStrF(double v, TFloatFormat format, int digits, const TFormatSettings& fs) {
    if (!std::isfinite(v)) return Special(v);
    // Currency holds four decimals exactly; format from those digits.
    double scaled = std::round(v * 10000.0);
    // Close to the int64_t limit of about 9.22e18 the cast would overflow, so such amounts go
    // through the floating route.
    if (std::fabs(scaled) >= 9.2e18) return FloatToStrF(v, format, 18, digits, fs);
    Decimal d = ToDecimal(static_cast<int64_t>(scaled));
    // An int64_t has at most 19 digits, four of them decimals, so precision 19 never forces the
    // general form.
    return FormatDecimal(d, format, 19, digits, fs);
}

// Copies the number into buf in the form from_chars reads, with a point for the decimal separator
// and no leading plus, which from_chars rejects. Thousand separators are not accepted.
bool TryStrToFloat(std::string_view s, double& out, const TFormatSettings& fs) {
    s = Trim(s);
    std::string buf;
    size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        if (s[i] == '-') buf += '-';
        ++i;
    }
    // Counts digits on both sides of the separator; one on either side is enough, while a lone
    // sign or separator fails.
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
        // An e without digits has to be refused here, since from_chars would stop before it.
        if (expDigits == 0) return false;
    }
    if (i != s.size()) return false;
    double v;
    auto r = std::from_chars(buf.data(), buf.data() + buf.size(), v);
    // Values too large or too small for a double are reported by from_chars as errors and fail as
    // well.
    if (r.ec != std::errc() || r.ptr != buf.data() + buf.size() || !std::isfinite(v)) return false;
    out = v;
    return true;
}

bool TryStrToInt64(std::string_view s, int64_t& out) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    // Blanks are dropped in front only; a trailing one stops from_chars early and fails the end
    // test.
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
    // Catches a sign or a hex prefix with nothing behind it.
    if (s.empty()) return false;
    uint64_t u = 0;
    // The sign is already gone and the target is unsigned, so a second minus is refused here.
    auto r = std::from_chars(s.data(), s.data() + s.size(), u, base);
    if (r.ec != std::errc() || r.ptr != s.data() + s.size()) return false;
    if (base == 16) {
        // Hex gives the bit pattern, as in "$FFFFFFFFFFFFFFFF" = -1.
        auto v = static_cast<int64_t>(u);
        // Unsigned negation wraps in a defined way, so "-$1" gives -1.
        out = negative ? static_cast<int64_t>(0 - u) : v;
        return true;
    }
    if (negative) {
        // The negative range reaches one further than the positive one, so -9223372036854775808
        // passes while the same digits without the minus fail.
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
    // The text has parsed by now, so a $ or x can only come from a hex prefix.
    const bool hex = s.find('$') != std::string_view::npos || s.find('x') != std::string_view::npos ||
                     s.find('X') != std::string_view::npos;
    // A hex number of up to 32 bits is a bit pattern: "$FFFFFFFF" is read as 4294967295 and
    // becomes -1, where the decimal 4294967295 is out of range.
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

// ---- formatting into buffers (grid exports format a value per cell)

namespace {

// kPow10[i] is 10 to the power i; 10^18 still fits uint64_t.
constexpr uint64_t kPow10[19] = {1ULL,
                                 10ULL,
                                 100ULL,
                                 1000ULL,
                                 10000ULL,
                                 100000ULL,
                                 1000000ULL,
                                 10000000ULL,
                                 100000000ULL,
                                 1000000000ULL,
                                 10000000000ULL,
                                 100000000000ULL,
                                 1000000000000ULL,
                                 10000000000000ULL,
                                 100000000000000ULL,
                                 1000000000000000ULL,
                                 10000000000000000ULL,
                                 100000000000000000ULL,
                                 1000000000000000000ULL};

// Builds 5^0 to 5^27. The last, about 7.5e18, fits uint64_t; the multiplication after it wraps,
// but its result is not stored.
constexpr std::array<uint64_t, 28> Pow5Table() {
    std::array<uint64_t, 28> t{};
    uint64_t v = 1;
    for (size_t i = 0; i < t.size(); ++i, v *= 5) t[i] = v;
    return t;
}
constexpr std::array<uint64_t, 28> kPow5 = Pow5Table();

// The 17 significant digits of a > 0, correctly rounded, as an integer in
// [1e16, 1e17), with the decimal exponent of the first digit. a = m * 2^e2
// times 10^k = m * 5^k * 2^(e2 + k) is exact in 128 bits for 0 <= k <= 27,
// which covers 1e-11 .. 1e17; false outside that, for subnormals and for
// exact ties (whose rounding the general route decides).
bool Digits17(double a, uint64_t& digits, int& exp10) {
    uint64_t bits;
    std::memcpy(&bits, &a, sizeof bits);
    const int biased = static_cast<int>(bits >> 52) & 0x7FF;
    // A zero exponent field marks zero and subnormals, and 0x7FF infinities and NaN; neither has
    // the hidden leading bit added below.
    if (biased == 0 || biased == 0x7FF) return false;
    const uint64_t m = (bits & ((1ULL << 52) - 1)) | (1ULL << 52);
    // 1075 is the exponent bias 1023 plus the 52 fraction bits, since m is a whole number.
    const int e2 = biased - 1075;
    const int log2 = e2 + 52;  // a lies in [2^log2, 2^(log2 + 1))
    if (log2 < -64 || log2 > 64) return false;
    // floor(log2 * log10(2)): the first digit's exponent or one below it.
    const int estimate = (log2 * 78913) >> 18;
    // Scaling by 10^k is to leave 17 integer digits. For 1234.5, log2 is 10 and the estimate 3, so
    // k is 13 and the scaled value 12345000000000000 lies in range.
    int k = 16 - estimate;
    // The retries correct an estimate that was off, one step of k at a time.
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (k < 0 || k > 27) return false;
        // m is below 2^53 and 5^27 below 2^63, so the product stays below 2^116. That leaves room
        // for the left shift of up to 8 bits allowed below.
        const unsigned __int128 product = static_cast<unsigned __int128>(m) * kPow5[static_cast<size_t>(k)];
        const int shift = e2 + k;
        unsigned __int128 whole;
        bool up = false;
        if (shift >= 0) {
            if (shift > 8) return false;
            whole = product << shift;
        } else {
            const int t = -shift;
            if (t > 120) return false;
            whole = product >> t;
            // The bits shifted out decide the rounding: above half goes up, below half goes down.
            const unsigned __int128 rest = product - (whole << t);
            const unsigned __int128 half = static_cast<unsigned __int128>(1) << (t - 1);
            if (rest == half) return false;
            up = rest > half;
        }
        // The range test uses the unrounded value, so a carry to 10^17 is not taken for a wrong k;
        // it is put right after the rounding.
        if (whole >= kPow10[17]) { --k; continue; }
        if (whole < kPow10[16]) { ++k; continue; }
        digits = static_cast<uint64_t>(whole) + (up ? 1 : 0);
        exp10 = 16 - k;
        if (digits == kPow10[17]) {
            digits = kPow10[16];
            ++exp10;
        }
        return true;
    }
    return false;
}

// ToDecimal(v, precision) without going through digit strings: its result
// is always the 17 correctly rounded digits rounded half away from zero to
// the precision (its shortest-digit shortcuts agree with that except,
// possibly, for powers of two, whose rounding interval is lopsided; they
// are left to ToDecimal, as is whatever Digits17 declines).
bool FastDecimal(double v, int precision, Decimal& d) {
    // Also true for minus zero, which thereby loses its sign as in ToDecimal.
    if (v == 0) {
        d = Decimal{};
        return true;
    }
    if (!std::isfinite(v)) return false;
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    if ((bits & ((1ULL << 52) - 1)) == 0) return false;
    uint64_t n;
    int exp10;
    if (!Digits17(std::fabs(v), n, exp10)) return false;
    int count = 17;
    if (precision < 17) {
        // Fifteen digits, the usual case, divide by a constant.
        const uint64_t div = precision == 15 ? 100 : kPow10[17 - precision];
        const uint64_t rest = precision == 15 ? n % 100 : n % div;
        n = precision == 15 ? n / 100 : n / div;
        // n holds the magnitude, so rounding half up here is rounding half away from zero for both
        // signs.
        if (rest >= div / 2) ++n;
        count = precision;
        // A carry through nines gives one digit too many: at precision 3, 999.7 becomes 1000,
        // which is stored as 100 with the exponent raised by one.
        if (n == kPow10[precision]) {
            n = kPow10[precision - 1];
            ++exp10;
        }
    }
    // Trailing zeros go eight, four, two and one at a time.
    while (n % 100000000 == 0) {
        // count follows the number of digits left in n. n is not zero here, so the loop ends.
        n /= 100000000;
        count -= 8;
    }
    if (n % 10000 == 0) {
        n /= 10000;
        count -= 4;
    }
    if (n % 100 == 0) {
        n /= 100;
        count -= 2;
    }
    if (n % 10 == 0) {
        n /= 10;
        count -= 1;
    }
    static constexpr char kPairs[] =
        "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
        "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
        "8081828384858687888990919293949596979899";
    char text[24];
    int i = count;
    // Takes two digits per division and fills text from the right; an odd count leaves one digit
    // for the first place.
    while (i >= 2) {
        const auto pair = static_cast<size_t>(n % 100) * 2;
        n /= 100;
        text[--i] = kPairs[pair + 1];
        text[--i] = kPairs[pair];
    }
    if (i == 1) text[0] = static_cast<char>('0' + n);
    d.Negative = std::signbit(v);
    // The assignment copies the bytes into d, so nothing refers to text after the return.
    d.Digits = std::string_view(text, static_cast<size_t>(count));
    // exp10 belongs to the first digit, while Exp counts from a point in front of it, hence one
    // more.
    d.Exp = exp10 + 1;
    return true;
}

// GeneralText(d, precision, 0, fs) at p; at most 30 bytes.
char* GeneralTo(char* p, const Decimal& d, int precision, const TFormatSettings& fs) {
    if (d.IsZero()) {
        *p++ = '0';
        return p;
    }
    if (d.Negative) *p++ = '-';
    const std::string_view digits = d.Digits;
    const int n = static_cast<int>(digits.size());
    // Same limits as GeneralText; a difference would make the text depend on which route a value
    // takes.
    if (d.Exp > precision || d.Exp < -3) {
        *p++ = digits[0];
        if (n > 1) {
            *p++ = fs.DecimalSeparator;
            std::memcpy(p, digits.data() + 1, static_cast<size_t>(n - 1));
            p += n - 1;
        }
        *p++ = 'E';
        int e = d.Exp - 1;
        if (e < 0) {
            *p++ = '-';
            e = -e;
        }
        // The exponent of a double has at most three digits, so eight bytes suffice and no error
        // has to be checked.
        auto r = std::to_chars(p, p + 8, e);
        return r.ptr;
    }
    if (d.Exp <= 0) {
        *p++ = '0';
        *p++ = fs.DecimalSeparator;
        for (int i = 0; i < -d.Exp; ++i) *p++ = '0';
        std::memcpy(p, digits.data(), static_cast<size_t>(n));
        return p + n;
    }
    for (int i = 0; i < d.Exp; ++i) *p++ = i < n ? digits[static_cast<size_t>(i)] : '0';
    if (n > d.Exp) {
        *p++ = fs.DecimalSeparator;
        std::memcpy(p, digits.data() + d.Exp, static_cast<size_t>(n - d.Exp));
        p += n - d.Exp;
    }
    return p;
}

// CurrencyText(d, decimals, fs) at p, d already rounded to the decimals.
char* CurrencyTo(char* p, const Decimal& d, int decimals, const TFormatSettings& fs) {
    // These patterns must stay equal to those in CurrencyText, which serves the values that
    // FastDecimal declines.
    static const char* const kPos[4] = {"$*", "*$", "$ *", "* $"};
    static const char* const kNeg[16] = {"($*)", "-$*", "$-*", "$*-", "(*$)", "-*$", "*-$", "*$-",
                                         "-* $", "-$ *", "* $-", "$ *-", "$ -*", "*- $", "($ *)", "(* $)"};
    const bool negative = d.Negative && !d.IsZero();
    const char* pattern = negative ? kNeg[fs.NegCurrFormat & 15] : kPos[fs.CurrencyFormat & 3];
    for (const char* c = pattern; *c; ++c) {
        if (*c == '$') {
            // Nothing here checks for space; the caller has reserved it for the number, the
            // separators and the currency text.
            std::memcpy(p, fs.CurrencyString.data(), fs.CurrencyString.size());
            p += fs.CurrencyString.size();
        } else if (*c == '*') {
            // FixedText with thousand separators.
            if (d.Exp <= 0) {
                *p++ = '0';
            } else {
                const char sep = fs.ThousandSeparator;
                for (int i = 0; i < d.Exp; ++i) {
                    *p++ = d.DigitAt(i);
                    const int left = d.Exp - 1 - i;
                    if (sep && left > 0 && left % 3 == 0) *p++ = sep;
                }
            }
            if (decimals > 0) {
                *p++ = fs.DecimalSeparator;
                for (int i = 0; i < decimals; ++i) *p++ = d.DigitAt(d.Exp + i);
            }
        } else {
            *p++ = *c;
        }
    }
    return p;
}

void AppendText(TCharBuffer& out, std::string_view s) { out.Append(s); }

// Writes at least digits characters and returns the position after them. A uint32_t has up to 10
// digits and buf holds 12, so digits must not exceed 12.
char* FormatDecimalTo(char* p, uint32_t v, int digits) {
    char buf[12];
    char* end = buf + sizeof buf;
    char* q = end;
    do {
        *--q = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v);
    while (end - q < digits) *--q = '0';
    const size_t n = static_cast<size_t>(end - q);
    std::memcpy(p, q, n);
    return p + n;
}

}  // namespace

void AppendFloatGeneral(TCharBuffer& out, double v, int precision, const TFormatSettings& fs) {
    precision = std::clamp(precision, 1, 18);
    Decimal d;
    // Infinities, NaN, powers of two and values outside the range of Digits17 take the string
    // route.
    if (!FastDecimal(v, precision, d)) {
        AppendText(out, FloatToStrF(v, TFloatFormat::ffGeneral, precision, 0, fs));
        return;
    }
    // 32 bytes cover the 30 that GeneralTo may write. Commit gets the end position, so the text
    // must be written between the two calls.
    char* p = out.Room(32);
    out.Commit(GeneralTo(p, d, precision, fs));
}

void AppendFloatCurrency(TCharBuffer& out, double v, int precision, int digits, const TFormatSettings& fs) {
    precision = std::clamp(precision, 1, 18);
    Decimal d;
    if (!FastDecimal(v, precision, d)) {
        AppendText(out, FloatToStrF(v, TFloatFormat::ffCurrency, precision, digits, fs));
        return;
    }
    // As in FormatDecimal, too many integer digits for the precision mean the general form,
    // without currency text.
    if (d.Exp > precision) {
        char* p = out.Room(32);
        out.Commit(GeneralTo(p, d, precision, fs));
        return;
    }
    digits = std::clamp(digits, 0, 18);
    // Has to come before the space is reserved, since a carry can raise Exp by one, and before
    // CurrencyTo, which cuts digits off without rounding.
    d.RoundDecimals(digits);
    // Digits, a separator per three, the sign, brackets and blanks.
    char* p = out.Room(static_cast<size_t>(2 * std::max(d.Exp, 1) + digits + 8) + 2 * fs.CurrencyString.size());
    out.Commit(CurrencyTo(p, d, digits, fs));
}

// Tells whether the TCharBuffer version of AppendStandardDateTime may be used. The test stands
// apart so that it can be made once for many values.
bool IsStandardDateTime(char kind, const TFormatSettings& fs) {
    const bool wantDate = kind == 'd' || kind == 'c', wantTime = kind == 't' || kind == 'c';
    if (!wantDate && !wantTime) return false;
    if (wantDate && fs.ShortDateFormat != "dd.mm.yyyy") return false;
    if (wantTime && fs.LongTimeFormat != "h:mm:ss") return false;
    return true;
}

void DecodeDayNumber(int32_t dayNumber, int& year, int& month, int& day) { DecodeDays(dayNumber, year, month, day); }

// Checks neither kind nor the pictures, so IsStandardDateTime must have accepted them for the same
// settings.
void AppendStandardDateTime(TCharBuffer& out, TDateTime d, char kind, const TFormatSettings& fs) {
    const TTimeStamp ts = DateTimeToTimeStamp(d);
    const uint32_t time = static_cast<uint32_t>(ts.Time);
    const uint32_t hour = time / 3600000, min = time / 60000 % 60, sec = time / 1000 % 60;
    // The usual full text, such as "31.12.2024 23:59:59", takes 19 characters; the rest leaves
    // room for longer years.
    char* p = out.Room(40);
    if (kind != 't') {
        int year, month, day;
        DecodeDays(ts.Date, year, month, day);
        p[0] = static_cast<char>('0' + day / 10);
        p[1] = static_cast<char>('0' + day % 10);
        p[2] = '.';
        p[3] = static_cast<char>('0' + month / 10);
        p[4] = static_cast<char>('0' + month % 10);
        p[5] = '.';
        p = FormatDecimalTo(p + 6, static_cast<uint32_t>(year), 4);
        // A date alone ends here, and so does a date with time at exactly midnight below;
        // otherwise 'c' goes on to the time code that 't' enters directly.
        if (kind == 'd') {
            out.Commit(p);
            return;
        }
        if (kind == 'c') {
            if (hour == 0 && min == 0 && sec == 0) {
                out.Commit(p);
                return;
            }
            *p++ = ' ';
        }
    }
    // The hour has no leading zero, matching the single h of the picture, so p moves by one or two
    // characters.
    p = FormatDecimalTo(p, hour, 1);
    if (fs.TimeSeparator) *p++ = fs.TimeSeparator;
    p[0] = static_cast<char>('0' + min / 10);
    p[1] = static_cast<char>('0' + min % 10);
    p += 2;
    if (fs.TimeSeparator) *p++ = fs.TimeSeparator;
    p[0] = static_cast<char>('0' + sec / 10);
    p[1] = static_cast<char>('0' + sec % 10);
    out.Commit(p + 2);
}
