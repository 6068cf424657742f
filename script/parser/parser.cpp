/*
 * Cuts tokens out of one text held in memory with a NUL behind it, at a 0-based index that the
 * public interface shows as 1-based. The End helpers compute where a token would stop without
 * moving; the Scan functions use them from the current index, and most Read functions skip blanks
 * first and go back if nothing fits. Blanks, identifiers, quoted strings and bracketed texts each
 * have a one-entry cache, so grammar alternatives tried at the same place cost one scan. Line
 * starts collected by SetText turn positions into line and column.
 */
#include "script/parser/parser.h"

#include <algorithm>
#include <cstring>

namespace {
bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }
int HexValue(unsigned char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}
bool IsLineEnd(unsigned char c) { return c == 10 || c == 13; }
// Printable ASCII except the space, letters and digits. The underscore is included, even while it
// also counts as an identifier character.
bool IsPunctuation(unsigned char c) {
    return (c >= 33 && c <= 47) || (c >= 58 && c <= 64) || (c >= 91 && c <= 96) || (c >= 123 && c <= 126);
}
}  // namespace

TfsParser::TfsParser() {
    ResetDefaults();
    SetText({});
}

// Has to run before AddKeyword, which folds case through FLower. Lower-casing a string of all 256
// byte values in order gives the table in one call: entry i is the lower case of byte i.
void TfsParser::ResetDefaults() {
    ClearKeywords();
    CommentLine1 = "//";
    CommentLine2.clear();
    CommentBlock1Open = "{";
    CommentBlock1Close = "}";
    CommentBlock2Open = "(*";
    CommentBlock2Close = "*)";
    StringQuotes = "'";
    HexSequence = "$";
    SkipChar.clear();
    SkipEOL = true;
    SpecStrChar = false;
    SetIdentChars("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ_abcdefghijklmnopqrstuvwxyz");
    std::string all(256, '\0');
    for (int i = 0; i < 256; ++i) all[static_cast<size_t>(i)] = static_cast<char>(i);
    std::string lower = AnsiLowerCase(all);
    std::memcpy(FLower, lower.data(), 256);
    ClearCache();
}

// The caches are keyed by position alone, so a result found under other settings would be reused
// at the same place. SetText and ResetDefaults call this; SetIdentChars and AddKeyword do not.
void TfsParser::ClearCache() {
    FSkipFrom = FQuotedFrom = FBracketFrom = FWordFrom = -1;
}

void TfsParser::SplitCommentBlock(std::string_view text, AnsiString& open, AnsiString& close) {
    size_t comma = text.find(',');
    if (comma == std::string_view::npos) {
        open.assign(text);
        close.clear();
    } else {
        open.assign(text.substr(0, comma));
        close.assign(text.substr(comma + 1));
    }
}

void TfsParser::SetIdentChars(std::string_view chars) {
    std::fill(std::begin(IdentChars), std::end(IdentChars), false);
    for (char c : chars) IdentChars[static_cast<unsigned char>(c)] = true;
    IdentChars[0] = false;  // the terminating NUL ends every word
}

// Inserts at the sorted place, which the binary search in IsKeyword relies on. The exact spelling
// is kept separately for case-sensitive languages. A repeated word is stored twice, which does not
// disturb lookups but counts in KeywordCount.
void TfsParser::AddKeyword(std::string_view word) {
    FKeywordsExact.emplace_back(word);
    AnsiString low(word);
    for (char& c : low) c = static_cast<char>(FLower[static_cast<unsigned char>(c)]);
    FKeywords.insert(std::lower_bound(FKeywords.begin(), FKeywords.end(), low), low);
    FMaxKeyword = std::max(FMaxKeyword, word.size());
}

void TfsParser::ClearKeywords() {
    FKeywords.clear();
    FKeywordsExact.clear();
    FMaxKeyword = 0;
}

bool TfsParser::IsKeyword(std::string_view word) const {
    // Most long identifiers are rejected here by length, before any folding or search.
    if (word.empty() || word.size() > FMaxKeyword) return false;
    if (CaseSensitive) {
        for (const AnsiString& k : FKeywordsExact)
            if (k == word) return true;
        return false;
    }
    char buf[256];
    size_t n = std::min(word.size(), sizeof buf);
    for (size_t i = 0; i < n; ++i) buf[i] = static_cast<char>(FLower[static_cast<unsigned char>(word[i])]);
    std::string_view low(buf, n);
    auto it = std::lower_bound(FKeywords.begin(), FKeywords.end(), low,
                               [](const AnsiString& a, std::string_view b) { return std::string_view(a) < b; });
    return it != FKeywords.end() && *it == low;
}

// Each line start is the index just after an LF, so "ab\ncd" gives 0 and 3. The appended NUL lets
// the scanners look one character ahead without a bounds check.
void TfsParser::SetText(std::string_view text) {
    FText.assign(text);
    FSize = static_cast<int>(text.size());
    FText.push_back('\0');
    FPos = FLastPos = 0;
    FLineStarts.assign(1, 0);
    FOpenComment = FOpenString = -1;
    for (int i = 0; i < FSize; ++i)
        if (FText[static_cast<size_t>(i)] == '\n') FLineStarts.push_back(i + 1);
    ClearCache();
}

// An empty delimiter never matches, which is how an unset comment style or hex prefix is switched
// off.
bool TfsParser::StartsWith(int i, const AnsiString& s) const {
    if (s.empty() || FText[static_cast<size_t>(i)] != s[0] || i + static_cast<int>(s.size()) > FSize) return false;
    for (size_t k = 1; k < s.size(); ++k)
        if (FText[static_cast<size_t>(i) + k] != s[k]) return false;
    return true;
}

// Where blanks, continuations and comments that begin at i end. A
// continuation also takes the line end that follows it; `pending` counts
// those still owed, so that nested continuations need no recursion.
int TfsParser::BlanksEnd(int i) const {
    const unsigned char* t = reinterpret_cast<const unsigned char*>(FText.data());
    const bool hasSkip = !SkipChar.empty();
    const unsigned char skip = hasSkip ? static_cast<unsigned char>(SkipChar[0]) : 0;
    int pending = 0;
    // Each pass removes one kind of blank and starts over, since a comment may be followed by
    // spaces or another comment. With SkipEOL off only a CR stops the blanks; an LF is still
    // skipped, so line ends are recognised by their CR.
    for (;;) {
        while (i < FSize && t[i] <= 32 && !(t[i] == 13 && !SkipEOL)) ++i;
        // With SkipEOL off and "_" as the skip character, "a _", CR LF, "b" reads as one line: the
        // "_" raises pending, and the line end met next is consumed instead of returned. A comment
        // may stand between the two. If no line end follows, the character is simply a blank.
        if (hasSkip && i < FSize && t[i] == skip) {
            ++i;
            ++pending;
            continue;
        }
        if (i < FSize - 1) {
            if (StartsWith(i, CommentLine1) || StartsWith(i, CommentLine2)) {
                // When line ends matter, a comment after code stops at the CR so that the line end
                // still closes the statement. A comment that starts its line runs on to the LF and
                // takes the CR with it, so a line holding only a comment yields no line end.
                bool lineStart = i == 0 || t[i - 1] == 10;
                unsigned char stop = (!SkipEOL && !lineStart) ? 13 : 10;
                while (i < FSize && t[i] != stop) ++i;
                continue;
            }
            const AnsiString* close = nullptr;
            const int open = i;
            if (StartsWith(i, CommentBlock1Open)) {
                i += static_cast<int>(CommentBlock1Open.size());
                close = &CommentBlock1Close;
            } else if (StartsWith(i, CommentBlock2Open)) {
                i += static_cast<int>(CommentBlock2Open.size());
                close = &CommentBlock2Close;
            }
            // Block comments do not nest: the first closing delimiter ends one. An unclosed
            // comment swallows the rest of the text, and the earliest such opening is kept for
            // OpenCommentPosition.
            if (close) {
                if (close->empty()) continue;
                while (i < FSize && !StartsWith(i, *close)) ++i;
                if (i < FSize) i += static_cast<int>(close->size());
                else if (FOpenComment < 0 || open < FOpenComment) FOpenComment = open;
                continue;
            }
        }
        if (pending > 0) {
            if (i < FSize && IsLineEnd(t[i])) {
                while (i < FSize && IsLineEnd(t[i])) ++i;
                --pending;
                continue;
            }
            pending = 0;
        }
        return i;
    }
}

void TfsParser::SkipBlanks() {
    FPos = BlanksEnd(FPos);
    FLastPos = FPos;
}

void TfsParser::SkipBlanksCached() {
    if (FPos != FSkipFrom) {
        FSkipFrom = FPos;
        FSkipTo = BlanksEnd(FPos);
    }
    FPos = FLastPos = FSkipTo;
}

bool TfsParser::ScanLineEnd() {
    int i = FPos;
    if (i >= FSize || !IsLineEnd(static_cast<unsigned char>(FText[static_cast<size_t>(i)]))) return false;
    while (i < FSize && IsLineEnd(static_cast<unsigned char>(FText[static_cast<size_t>(i)]))) ++i;
    FPos = i;
    return true;
}

// Can succeed only with SkipEOL off, since otherwise SkipBlanks has already consumed the line end.
// On failure FPos goes back before the blanks, but FLastPos stays after them.
bool TfsParser::ReadLineEnd() {
    int save = FPos;
    SkipBlanks();
    if (ScanLineEnd()) return true;
    FPos = save;
    return false;
}

// The view points into FText and is valid until the next SetText. At the end of the text the NUL,
// which is no identifier character, makes this fail.
bool TfsParser::ScanWord(std::string_view& word) {
    const unsigned char* t = reinterpret_cast<const unsigned char*>(FText.data());
    int i = FPos;
    if (!IdentChars[t[i]] || IsDigit(t[i])) return false;
    int j = i + 1;
    while (j < FSize && IdentChars[t[j]]) ++j;
    word = std::string_view(FText.data() + i, static_cast<size_t>(j - i));
    FPos = j;
    return true;
}

// Remembers failures too: FWordTo is -1 when no word starts here, and a keyword is refused again
// without another lookup.
bool TfsParser::ScanIdentifier(std::string_view& word) {
    if (FPos == FWordFrom) {
        if (FWordTo < 0) return false;
        if (FWordKeyword < 0) FWordKeyword = IsKeyword(std::string_view(FText.data() + FWordFrom, static_cast<size_t>(FWordTo - FWordFrom)));
        if (FWordKeyword) return false;
        word = std::string_view(FText.data() + FWordFrom, static_cast<size_t>(FWordTo - FWordFrom));
        FPos = FWordTo;
        return true;
    }
    FWordFrom = FPos;
    FWordKeyword = -1;
    if (!ScanWord(word)) {
        FWordTo = -1;
        return false;
    }
    FWordTo = FPos;
    FWordKeyword = IsKeyword(word);
    if (!FWordKeyword) return true;
    FPos = FWordFrom;
    return false;
}

AnsiString TfsParser::ReadWord() {
    int save = FPos;
    SkipBlanks();
    std::string_view w;
    if (ScanWord(w)) return AnsiString(w);
    FPos = save;
    return {};
}

AnsiString TfsParser::ReadIdentifier() {
    int save = FPos;
    SkipBlanks();
    std::string_view w;
    if (ScanWord(w) && !IsKeyword(w)) return AnsiString(w);
    FPos = save;
    return {};
}

bool TfsParser::ScanSymbol(char& c) {
    unsigned char u = static_cast<unsigned char>(FText[static_cast<size_t>(FPos)]);
    if (FPos >= FSize || !IsPunctuation(u)) return false;
    c = static_cast<char>(u);
    ++FPos;
    return true;
}

// Unlike the other token reads, this one skips no blanks, so a blank before the symbol makes it
// return an empty string.
AnsiString TfsParser::ReadSymbol() {
    char c;
    if (!ScanSymbol(c)) return {};
    return AnsiString(1, c);
}

int TfsParser::ScanDigits(int i, bool hex) const {
    const unsigned char* t = reinterpret_cast<const unsigned char*>(FText.data());
    if (hex)
        while (i < FSize && HexValue(t[i]) >= 0) ++i;
    else
        while (i < FSize && IsDigit(t[i])) ++i;
    return i;
}

int TfsParser::NumberEnd(int i) const {
    const unsigned char* t = reinterpret_cast<const unsigned char*>(FText.data());
    int j;
    if (StartsWith(i, HexSequence)) {
        int d = i + static_cast<int>(HexSequence.size());
        j = ScanDigits(d, true);
        if (j == d) return -1;
    } else {
        j = ScanDigits(i, false);
        if (j == i) return -1;
    }
    // The point counts only with a digit behind it, so "1..5" stops after the "1" and leaves the
    // range dots. In the same way an exponent needs digits: "2e+" is read as "2".
    if (t[j] == '.' && IsDigit(t[j + 1])) j = ScanDigits(j + 1, false);
    if (t[j] == 'e' || t[j] == 'E') {
        int k = j + 1;
        if (t[k] == '+' || t[k] == '-') ++k;
        int m = ScanDigits(k, false);
        if (m > k) j = m;
    }
    return j;
}

bool TfsParser::ScanNumber(AnsiString& token) {
    int end = NumberEnd(FPos);
    if (end < 0) return false;
    token.assign(FText, static_cast<size_t>(FPos), static_cast<size_t>(end - FPos));
    // Tokens carry "$" as the hex prefix whatever the language writes: with "0x" as HexSequence,
    // "0x1F" becomes "$1F".
    if (HexSequence != "$" && !HexSequence.empty()) {
        for (size_t at = token.find(HexSequence); at != AnsiString::npos; at = token.find(HexSequence, at + 1))
            token.replace(at, HexSequence.size(), "$");
    }
    FPos = end;
    return true;
}

AnsiString TfsParser::ReadNumber() {
    int save = FPos;
    SkipBlanks();
    AnsiString s;
    if (ScanNumber(s)) return s;
    FPos = save;
    return {};
}

// Pieces (quoted, or "#" and a code) joined while they follow each other
// directly; returns the end, or -1 when no piece stands at i.
int TfsParser::QuotedEnd(int i, AnsiString& body) const {
    const unsigned char* t = reinterpret_cast<const unsigned char*>(FText.data());
    const bool hasQuote = !StringQuotes.empty() && StringQuotes[0] != '\0';
    const unsigned char q = hasQuote ? static_cast<unsigned char>(StringQuotes[0]) : 0;
    // Control characters other than tab cut a string short. The NUL is one of them, so the inner
    // loop cannot run past the text.
    auto ends = [](unsigned char c) { return c <= 31 && c != 9; };
    body.clear();
    bool any = false;
    for (;;) {
        if (hasQuote && i < FSize && t[i] == q) {
            size_t mark = body.size();
            int k = i + 1;
            bool closed = false;
            for (;;) {
                unsigned char c = t[k];
                if (ends(c)) break;
                if (SpecStrChar && c == '\\') {
                    unsigned char e = t[k + 1];
                    if (ends(e)) break;
                    if (e == 'n' || e == 'N') {
                        body += '\n';
                        k += 2;
                    } else if (e == 'r' || e == 'R') {
                        body += '\r';
                        k += 2;
                    } else if (e == 'x' || e == 'X') {
                        // Takes as many hex digits as follow and keeps the low byte: \x141 gives
                        // 0x41, the letter A.
                        int m = k + 2;
                        unsigned code = 0;
                        while (HexValue(t[m]) >= 0) code = (code * 16 + static_cast<unsigned>(HexValue(t[m++]))) & 0xFF;
                        if (m > k + 2) body += static_cast<char>(code);
                        k = m;
                    } else {
                        body += static_cast<char>(e);
                        k += 2;
                    }
                    continue;
                }
                if (c == q) {
                    // Without escapes a doubled quote is one quote character: 'it''s' gives it's.
                    // With escapes on, the first quote closes the piece and the next opens
                    // another, so 'a''b' gives ab.
                    if (!SpecStrChar && t[k + 1] == q) {
                        body += static_cast<char>(q);
                        k += 2;
                        continue;
                    }
                    closed = true;
                    ++k;
                    break;
                }
                body += static_cast<char>(c);
                ++k;
            }
            // Only the unclosed piece is dropped from the body; pieces completed before it still
            // form a token that ends where it begins.
            if (!closed) {
                if (FOpenString < 0 || i < FOpenString) FOpenString = i;
                body.resize(mark);
                break;
            }
            any = true;
            i = k;
            continue;
        }
        if (i < FSize && t[i] == '#') {
            int d = i + 1;
            bool hex = StartsWith(d, HexSequence);
            if (hex) d += static_cast<int>(HexSequence.size());
            int j = ScanDigits(d, hex);
            if (j == d) break;
            // Codes wrap to one byte: #321 goes 3, 32, then 321 & 0xFF = 65, the letter A.
            unsigned code = 0;
            for (int k = d; k < j; ++k)
                code = (code * (hex ? 16 : 10) + static_cast<unsigned>(HexValue(t[k]))) & 0xFF;
            body += static_cast<char>(code);
            any = true;
            i = j;
            continue;
        }
        break;
    }
    return any ? i : -1;
}

// The token is wrapped in single quotes whatever quote the language uses. Quotes inside are not
// doubled again, so the value is exactly what lies between the first and last character.
bool TfsParser::ScanQuoted(AnsiString& token) {
    if (FPos != FQuotedFrom) {
        FQuotedFrom = FPos;
        AnsiString body;
        FQuotedTo = QuotedEnd(FPos, body);
        if (FQuotedTo >= 0) {
            FQuotedToken.assign(1, '\'');
            FQuotedToken += body;
            FQuotedToken += '\'';
        }
    }
    if (FQuotedTo < 0) return false;
    token = FQuotedToken;
    FPos = FQuotedTo;
    return true;
}

AnsiString TfsParser::ReadQuoted() {
    int save = FPos;
    SkipBlanks();
    AnsiString body;
    int end = QuotedEnd(FPos, body);
    if (end < 0) {
        FPos = save;
        return {};
    }
    FPos = end;
    return "'" + body + "'";
}

// Depth starts at 1 for the bracket already consumed. Both bracket kinds share one count: in
// "a[1]>" it goes 2, 1, 0 and the result is the index of ">". Brackets inside quotes do not count,
// and without a match the result is the end of the text.
int TfsParser::BracketEnd(int i) const {
    const unsigned char* t = reinterpret_cast<const unsigned char*>(FText.data());
    int depth = 1;
    bool dq = false, sq = false;
    for (; i < FSize; ++i) {
        unsigned char c = t[i];
        if (!dq && !sq) {
            if (c == '<' || c == '[') ++depth;
            else if ((c == '>' || c == ']') && --depth == 0) break;
        }
        if (c == '"' && !sq) dq = !dq;
        else if (c == '\'' && !dq) sq = !sq;
    }
    return i;
}

void TfsParser::ScanBracketed(std::string_view& text) {
    if (FPos != FBracketFrom) {
        FBracketFrom = FPos;
        FBracketTo = BracketEnd(FPos);
    }
    text = std::string_view(FText.data() + FPos, static_cast<size_t>(FBracketTo - FPos));
    FPos = FBracketTo;
}

AnsiString TfsParser::ReadBracketed() {
    int end = BracketEnd(FPos);
    AnsiString s(FText, static_cast<size_t>(FPos), static_cast<size_t>(end - FPos));
    FPos = end;
    return s;
}

AnsiString TfsParser::LineColumnAt(int position) const {
    AnsiString s;
    AppendLineColumn(s, position);
    return s;
}

namespace {
// Digits come out lowest first, so they are buffered and appended in reverse; the do loop makes
// zero print as "0".
void AppendInt(AnsiString& out, int64_t v) {
    char buf[24];
    int n = 0;
    bool neg = v < 0;
    uint64_t u = neg ? static_cast<uint64_t>(-v) : static_cast<uint64_t>(v);
    do {
        buf[n++] = static_cast<char>('0' + u % 10);
        u /= 10;
    } while (u);
    if (neg) out += '-';
    while (n) out += buf[--n];
}
}  // namespace

// The line is the number of line starts below the position. Positions come
// mostly in order, so the line of the previous call is tried first.
void TfsParser::AppendLineColumn(AnsiString& out, int position) const {
    const size_t n = FLineStarts.size();
    size_t line = FLineHint;  // 1-based
    if (!(line >= 1 && line <= n && FLineStarts[line - 1] < position && (line == n || FLineStarts[line] >= position))) {
        line = static_cast<size_t>(std::lower_bound(FLineStarts.begin(), FLineStarts.end(), position) - FLineStarts.begin());
        if (line == 0) line = 1;
        FLineHint = line;
    }
    AppendInt(out, static_cast<int64_t>(line));
    out += ':';
    AppendInt(out, position - FLineStarts[line - 1]);
}

int TfsParser::LineColumnToPosition(int column, int line) const {
    if (line < 1 || line > static_cast<int>(FLineStarts.size())) return -1;
    return FLineStarts[static_cast<size_t>(line - 1)] + column;
}
