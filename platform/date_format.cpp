/*
 * Formatting walks a picture letter by letter and turns each run of one letter into text,
 * expanding pictures held in the settings by recursion into the same output string. The default
 * pictures also have a direct route that fills a raw buffer and has to give the same characters.
 * Reading goes the other way: a scanner keeps one position in the text, the date and time scanners
 * take numbers and separators from it in turn, and TryEncodeDate and TryEncodeTime make the final
 * range checks. The direct writer does not look at the pictures, so IsStandardDateTime has to be
 * asked first.
 */
#include "platform/date_format.h"

#include <chrono>
#include <cstring>

namespace {

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

// A word that would run past the end is a mismatch, so callers can probe near the end of s. An
// empty word matches, which is why Scanner::Word turns it away itself.
bool StartsWithNoCase(std::string_view s, size_t pos, std::string_view word) {
    if (pos + word.size() > s.size()) return false;
    for (size_t i = 0; i < word.size(); ++i)
        if (Lower(s[pos + i]) != Lower(word[i])) return false;
    return true;
}

void AppendNumber(AnsiString& out, int v, int digits) {
    // Zero-padded decimal; dates format many of these, so no printf.
    char buf[16];
    char* end = buf + sizeof buf;
    char* p = end;
    bool neg = v < 0;
    // Negating in unsigned arithmetic is defined even for the lowest int, where -v would overflow.
    unsigned u = neg ? 0u - static_cast<unsigned>(v) : static_cast<unsigned>(v);
    do { *--p = static_cast<char>('0' + u % 10); u /= 10; } while (u);
    while (end - p < digits && p > buf + 1) *--p = '0';
    // The padding loop stops one byte short of the start of buf, which leaves room for this sign.
    // The sign is not counted in digits: -5 with two digits gives "-05".
    if (neg) *--p = '-';
    out.append(p, static_cast<size_t>(end - p));
}

// Returns the new end so that calls can be chained. A uint32_t has at most 10 digits; digits must
// not exceed the 12 bytes of buf, since nothing else bounds the padding.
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

int CurrentYear() {
    using namespace std::chrono;
    return static_cast<int>(year_month_day(floor<days>(system_clock::now())).year());
}

class DateFormatter {
public:
    DateFormatter(TDateTime d, const TFormatSettings& fs) : FFs(fs) {
        TTimeStamp ts = DateTimeToTimeStamp(d);
        DecodeDayNumber(ts.Date, FYear, FMonth, FDay);
        FHour = ts.Time / 3600000;
        FMin = ts.Time / 60000 % 60;
        FSec = ts.Time / 1000 % 60;
        FMSec = ts.Time % 1000;
        // Adding 7 brings a negative remainder back into 0 to 6, which FDow needs as an index into
        // the day names: day number -1 gives 6.
        FDow = ((ts.Date % 7) + 7) % 7;  // 0 = Sunday
    }

    // The settings' pictures may themselves hold c, t or ddddd and so refer back to each other.
    // Such letters expand only while level is below 2, which ends the recursion.
    void Append(std::string_view f, int level) {
        char lastToken = 0;
        size_t i = 0;
        while (i < f.size()) {
            const char starter = f[i++];
            char token = starter >= 'a' && starter <= 'z' ? static_cast<char>(starter - 32) : starter;
            if (token >= 'A' && token <= 'Z') {
                // In "hh:mm" the second run means minutes. The ':' between them does not disturb
                // lastToken, because only letters set it. Once M has become N, lastToken is N too,
                // so a later M is a month again.
                if (token == 'M' && lastToken == 'H') token = 'N';
                lastToken = token;
            }
            // i already stands past the first letter, so n starts at 1. The run is matched in the
            // exact case of that letter: "Dd" is two runs of one.
            auto count = [&] {
                int n = 1;
                while (i < f.size() && f[i] == starter) { ++i; ++n; }
                return n;
            };
            switch (token) {
            case 'Y': {
                int n = count();
                if (n <= 2) AppendNumber(FOut, FYear % 100, 2);
                else AppendNumber(FOut, FYear, 4);
                break;
            }
            case 'M': {
                int n = count();
                // FMonth is 0 for a day number below 1. The numeric forms print that zero; the
                // name forms print nothing, as FMonth - 1 would index before the array.
                if (n <= 2) AppendNumber(FOut, FMonth, n);
                else if (FMonth >= 1) FOut += n == 3 ? FFs.ShortMonthNames[FMonth - 1] : FFs.LongMonthNames[FMonth - 1];
                break;
            }
            case 'D': {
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
                // i is already past this hour's own run, otherwise the search would stop at its
                // letters. Hour 0 shows as 12 and hour 15 as 3.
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
                size_t p = i - 1;
                // The marker is copied out of the picture, so its letter case is kept: at 15:00
                // "AM/PM" yields the two letters at p + 3, "PM". The first letter is already
                // consumed, so i moves on by the marker's length less one.
                if (StartsWithNoCase(f, p, "am/pm")) {
                    FOut.append(f.substr(FHour >= 12 ? p + 3 : p, 2));
                    i += 4;
                } else if (StartsWithNoCase(f, p, "a/p")) {
                    FOut += f[FHour >= 12 ? p + 2 : p];
                    i += 2;
                } else if (StartsWithNoCase(f, p, "ampm")) {
                    FOut += FHour < 12 ? FFs.TimeAMString : FFs.TimePMString;
                    i += 3;
                } else if (StartsWithNoCase(f, p, "aaaa")) {
                    // Four letters are tested before three; the other way round "aaaa" would match
                    // as "aaa" and leave a stray letter behind.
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
                count();
                if (level < 2) {
                    Append(FFs.ShortDateFormat, level + 1);
                    // Milliseconds do not count here: half a second past midnight still shows the
                    // date alone. StandardDateTimeTo has to keep the same condition.
                    if (FHour != 0 || FMin != 0 || FSec != 0) {
                        FOut += ' ';
                        Append(FFs.LongTimeFormat, level + 1);
                    }
                }
                break;
            }
            case '/':
                // A zero separator means none, and nothing is written for it.
                if (FFs.DateSeparator) FOut += FFs.DateSeparator;
                break;
            case ':':
                if (FFs.TimeSeparator) FOut += FFs.TimeSeparator;
                break;
            case '\'':
            case '"': {
                size_t end = f.find(starter, i);
                // A quote that is never closed takes the rest of the picture as literal text.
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

    // Callable only on an rvalue, because it moves the text out and leaves the formatter spent.
    AnsiString Result() && { return std::move(FOut); }

private:
    // An hour shows on the 12-hour clock when an am/pm marker follows it
    // before the next hour specifier.
    static bool TwelveHourAhead(std::string_view f, size_t i) {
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

    // Held by reference, so the settings must outlive the formatter.
    const TFormatSettings& FFs;
    int FYear, FMonth, FDay, FHour, FMin, FSec, FMSec, FDow;
    AnsiString FOut;
};

// ---- date and time parsing ----

struct Scanner {
    std::string_view S;
    // A scan that fails part-way does not put this back, so a second attempt needs a fresh
    // Scanner.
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
        if (w.empty() || !StartsWithNoCase(S, Pos, w)) return false;
        Pos += w.size();
        return true;
    }
    // Stopping at nine digits keeps v within int, as 999999999 still fits. len reports the digits
    // read, leading zeros included, which lets ScanDate tell the year 24 from 0024.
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

// The first d, m or y in the picture settles the order: "dd.mm.yyyy" is DMY and "yyyy-mm-dd" is
// YMD. A picture with none of them counts as DMY.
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

bool ScanDate(Scanner& sc, TDateTime& out, const TFormatSettings& fs) {
    int n1, n2, n3 = 0, l1, l2, l3 = 0;
    if (!sc.Number(n1, l1) || !sc.Char(fs.DateSeparator) || !sc.Number(n2, l2)) return false;
    bool three = false;
    // A second separator makes the third number compulsory: with '.' as separator "12.05" takes
    // the current year, but "12.05." is refused.
    if (sc.Char(fs.DateSeparator)) {
        if (!sc.Number(n3, l3)) return false;
        three = true;
    }
    DateOrder order = OrderOf(fs.ShortDateFormat);
    int y, m, d, yearLen;
    if (!three) {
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
    if (yearLen <= 2) {
        // One- and two-digit years fall in the hundred years that start 50 years back. If the
        // current year is 2025, base is 1975: 80 becomes 1980, while 30 first becomes 1930, lies
        // below base and moves to 2030.
        const int base = CurrentYear() - 50;
        y += base / 100 * 100;
        if (y < base) y += 100;
    }
    return TryEncodeDate(y, m, d, out);
}

bool ScanTime(Scanner& sc, TDateTime& out, const TFormatSettings& fs) {
    int baseHour = -1;
    // Tried before the number and, if nothing was found, again after it; baseHour stays -1 for the
    // 24-hour clock.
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
            if (sc.Char(fs.DecimalSeparator) && !sc.Number(ms, len)) return false;
        }
    }
    if (baseHour < 0) ampm();
    if (baseHour >= 0) {
        // With a marker the hour must be 1 to 12, and 12 counts as 0 before the half-day is added:
        // 12 AM gives 0, 12 PM gives 12, 3 PM gives 15.
        if (h == 0 || h > 12) return false;
        if (h == 12) h = 0;
        h += baseHour;
    }
    return TryEncodeTime(h, m, s, ms, out);
}

}  // namespace

AnsiString FormatDateTime(std::string_view format, TDateTime d, const TFormatSettings& fs) {
    DateFormatter f(d, fs);
    f.Append(format.empty() ? std::string_view("c") : format, 0);
    return std::move(f).Result();
}

AnsiString DateToStr(TDateTime d, const TFormatSettings& fs) { return FormatDateTime(fs.ShortDateFormat, d, fs); }
AnsiString TimeToStr(TDateTime d, const TFormatSettings& fs) { return FormatDateTime(fs.LongTimeFormat, d, fs); }
AnsiString DateTimeToStr(TDateTime d, const TFormatSettings& fs) { return FormatDateTime("c", d, fs); }

bool IsStandardDateTime(char kind, const TFormatSettings& fs) {
    const bool wantDate = kind == 'd' || kind == 'c', wantTime = kind == 't' || kind == 'c';
    if (!wantDate && !wantTime) return false;
    // The comparison is exact, so "DD.MM.YYYY" goes the long way. DateSeparator need not be
    // checked, because '.' is a plain literal in a picture; ':' is not, so the direct writer takes
    // TimeSeparator from fs.
    if (wantDate && fs.ShortDateFormat != "dd.mm.yyyy") return false;
    if (wantTime && fs.LongTimeFormat != "h:mm:ss") return false;
    return true;
}

// Grids show a date per cell: the pictures used by default are done
// directly, exactly as the picture language would do them.
char* StandardDateTimeTo(char* p, TDateTime d, char kind, const TFormatSettings& fs) {
    const TTimeStamp ts = DateTimeToTimeStamp(d);
    const uint32_t time = static_cast<uint32_t>(ts.Time);
    const uint32_t hour = time / 3600000, min = time / 60000 % 60, sec = time / 1000 % 60;
    if (kind != 't') {
        int year, month, day;
        DecodeDayNumber(ts.Date, year, month, day);
        // Day and month never exceed two digits. A day number below 1 decodes to zeros and gives
        // "00.00.0000", just as the picture would.
        p[0] = static_cast<char>('0' + day / 10);
        p[1] = static_cast<char>('0' + day % 10);
        p[2] = '.';
        p[3] = static_cast<char>('0' + month / 10);
        p[4] = static_cast<char>('0' + month % 10);
        p[5] = '.';
        p = FormatDecimalTo(p + 6, static_cast<uint32_t>(year), 4);
        if (kind == 'd') return p;
        if (kind == 'c') {
            if (hour == 0 && min == 0 && sec == 0) return p;
            *p++ = ' ';
        }
    }
    p = FormatDecimalTo(p, hour, 1);
    if (fs.TimeSeparator) *p++ = fs.TimeSeparator;
    p[0] = static_cast<char>('0' + min / 10);
    p[1] = static_cast<char>('0' + min % 10);
    p += 2;
    if (fs.TimeSeparator) *p++ = fs.TimeSeparator;
    p[0] = static_cast<char>('0' + sec / 10);
    p[1] = static_cast<char>('0' + sec % 10);
    return p + 2;
}

// Unlike the string overload, this one does not check the pictures; the caller must already have
// had true from IsStandardDateTime.
void AppendStandardDateTime(TCharBuffer& out, TDateTime d, char kind, const TFormatSettings& fs) {
    out.Commit(StandardDateTimeTo(out.Room(40), d, kind, fs));
}

bool AppendStandardDateTime(AnsiString& out, TDateTime d, char kind, const TFormatSettings& fs) {
    if (!IsStandardDateTime(kind, fs)) return false;
    char text[40];
    out.append(text, static_cast<size_t>(StandardDateTimeTo(text, d, kind, fs) - text));
    return true;
}

namespace {
// The whole of s read by `scan`, blanks around it allowed; out stays as it
// was on failure.
bool ScanWhole(std::string_view s, TDateTime& out, const TFormatSettings& fs,
               bool (*scan)(Scanner&, TDateTime&, const TFormatSettings&)) {
    Scanner sc{s};
    TDateTime v;
    // Text left over after a good date or time makes the whole reading fail.
    if (!scan(sc, v, fs) || !sc.AtEnd()) return false;
    out = v;
    return true;
}
}  // namespace

bool TryStrToDate(std::string_view s, TDateTime& out, const TFormatSettings& fs) {
    return ScanWhole(s, out, fs, ScanDate);
}

bool TryStrToTime(std::string_view s, TDateTime& out, const TFormatSettings& fs) {
    return ScanWhole(s, out, fs, ScanTime);
}

bool TryStrToDateTime(std::string_view s, TDateTime& out, const TFormatSettings& fs) {
    Scanner sc{s};
    TDateTime d, t = 0;
    // The failed date scan may have consumed digits, so the time is read again from the start of
    // s. A time alone leaves the day part at 0.
    if (!ScanDate(sc, d, fs)) return TryStrToTime(s, out, fs);
    if (!sc.AtEnd() && (!ScanTime(sc, t, fs) || !sc.AtEnd())) return false;
    // Before day 0 the time is counted away from zero: day -2 at 18:00 is -2.75, not -1.25.
    out = d < 0 ? d - t : d + t;
    return true;
}
