/*
 * Wraps, measures, cuts and draws memo text. Lines are broken in layout pixels, kDefScale to a
 * report unit, so the breaks do not depend on the output device; drawing then computes device
 * advances and, in WYSIWYG mode, stretches them to the layout's widths. Font, options, gaps and
 * rectangle must be set before the text, because SetText and CutText wrap with them at once. The
 * wrapped lines are records pointing into one text buffer, and each character's tag leads back to
 * its place in the plain text, which is how a cut finds where the rest begins. Long texts wrap
 * lazily, so methods that need the whole text call WrapAll first.
 */
#include "report/model/frx_draw_text.h"

#include "report/model/frx_memo_text.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <type_traits>

#include "platform/graphics/canvas.h"
#include "platform/graphics/font_advances.h"
#include "report/model/frx_report.h"

namespace {

// Nearest integer, a half to the even neighbour.
int RoundEven(double v) { return static_cast<int>(std::nearbyint(v)); }

// Includes the no-break space: it widens in justified lines like any other space, though WrapLine
// breaks only at an ordinary one.
bool IsSpace(char16_t c) { return c == u' ' || c == 0xA0; }

// Covers Russian letters only; ё lies outside the main run and needs its own case. Other
// characters come back unchanged, and since they are neither vowel nor consonant below, a Latin
// word gets no hyphen.
char16_t Upper(char16_t c) {
    if (c >= 0x430 && c <= 0x44F) return c - 0x20;
    if (c == 0x451) return 0x401;
    return c;
}
bool IsVowel(char16_t c) { return std::u16string_view(u"АЕЁИОУЫЭЮЯ").find(c) != std::u16string_view::npos; }
// The two signs count as consonants here, so a break may follow a sign; IsSign is what stops a
// break in front of one.
bool IsConsonant(char16_t c) {
    return std::u16string_view(u"БВГДЖЗЙКЛМНПРСТФХЦЧШЩЬЪ").find(c) != std::u16string_view::npos;
}
bool IsSign(char16_t c) { return c == u'Ь' || c == u'Ъ'; }

// Increments fall evenly when the range is halved again and again.
void Spread(int* A, int N, int D) {
    // Adds exactly D in total, whatever the rounding, because the second half gets what the first
    // did not take. With N = 3 and D = 5 the items get 2, 1 and 2. A negative D narrows the items
    // in the same way.
    if (N <= 0 || D == 0) return;
    if (N == 1) {
        A[0] += D;
        return;
    }
    const int h = N / 2, dh = D / 2;
    Spread(A, h, dh);
    Spread(A + h, N - h, D - dh);
}

// Values are in blue-green-red order with red in the low byte, as clRed 0x0000FF shows.
struct TNamedColor {
    const char* Name;
    TColor Color;
};
constexpr TNamedColor kColors[] = {
    {"clBlack", 0x000000}, {"clMaroon", 0x000080}, {"clGreen", 0x008000}, {"clOlive", 0x008080},
    {"clNavy", 0x800000},  {"clPurple", 0x800080}, {"clTeal", 0x808000},  {"clGray", 0x808080},
    {"clSilver", 0xC0C0C0}, {"clRed", 0x0000FF},   {"clLime", 0x00FF00},  {"clYellow", 0x00FFFF},
    {"clBlue", 0xFF0000},  {"clFuchsia", 0xFF00FF}, {"clAqua", 0xFFFF00}, {"clWhite", 0xFFFFFF},
    {"clMoneyGreen", 0xC0DCC0}, {"clSkyBlue", 0xF0CAA6}, {"clCream", 0xF0FBFF}, {"clMedGray", 0xA4A0A0},
    {"clLtGray", 0xC0C0C0}, {"clDkGray", 0x808080}, {"clNone", clNone}, {"clDefault", clDefault},
    {"clScrollBar", clScrollBar}, {"clBackground", clBackground}, {"clWindow", clWindow},
    {"clWindowFrame", clWindowFrame}, {"clWindowText", clWindowText}, {"clHighlight", clHighlight},
    {"clHighlightText", clHighlightText}, {"clBtnFace", clBtnFace}, {"clBtnShadow", clBtnShadow},
    {"clGrayText", clGrayText}, {"clBtnText", clBtnText}, {"clInfoBk", clInfoBk},
};

// Leaves Out untouched when the name is unknown, so the caller must look at the result before
// using the colour.
bool ColorByName(const AnsiString& Name, TColor& Out) {
    for (const TNamedColor& c : kColors)
        if (SameText(Name, c.Name)) {
            Out = c.Color;
            return true;
        }
    return false;
}

// Matches Word (lower case) at S[At], ignoring case.
bool MatchAt(std::u16string_view S, size_t At, std::u16string_view Word) {
    // The length check comes first so that a tag cut off by the end of the text is a mismatch and
    // not a read past it.
    if (At + Word.size() > S.size()) return false;
    for (size_t k = 0; k < Word.size(); ++k) {
        char16_t c = S[At + k];
        // Folds only ASCII letters, which is enough for tag names.
        if (c >= u'A' && c <= u'Z') c += 32;
        if (c != Word[k]) return false;
    }
    return true;
}

// The code page of a character set, among those the platform converts
// through; 0 for the others, whose text is drawn as it is rather than
// turned into the letters of another alphabet. The memo's own conversion
// of its texts uses the same table.
int CodePageOfCharset(int Charset) {
    if (Charset == 1) return 0;
    const int cp = frxCharsetCodePage(Charset);
    return IsSupportedCodePage(cp) ? cp : 0;
}

// Gives red, green, blue as six digits, the order ParseTags reads back, so a colour written by
// CutBefore survives another parse. System colours are resolved to plain ones first. Six digits
// and the terminator fit the buffer.
AnsiString ColorHex(TColor c) {
    const uint32_t rgb = ColorToRGB(c);
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02X%02X%02X", GetRValue(rgb), GetGValue(rgb), GetBValue(rgb));
    return buf;
}

}  // namespace

TfrxDrawText::TfrxDrawText() {
    FWidths.resize(kWidthBuffer);
    FLastSpace.resize(kWidthBuffer);
}
TfrxDrawText::~TfrxDrawText() = default;

// Call before the text is set. Tables are cached by size and style alone, so a new font name must
// empty the cache; a new size or style may keep it. FPlainAdvances belongs to the former font and
// is looked up again by the next plain wrap.
void TfrxDrawText::ChangeFont(const TGraphicFont& Font) {
    FHaveFont = true;
    FFont = Font;
    FPlainAdvances = nullptr;
    FFontHeight = LayoutFontHeightOf(Font.Size());
    FLineHeight = -FFontHeight / kDefScale + FLineSpacing;
    if (FCachedName != Font.Name()) {
        FCachedName = Font.Name();
        FCached.clear();
    }
}

void TfrxDrawText::SetRotation(int Rotation) {
    // The second remainder brings negative angles into range: -90 becomes 270, and 450 becomes 90.
    const int r = ((Rotation % 360) + 360) % 360;
    if (r != FRotation) {
        // The wrap width follows because a turn can swap the side of the rectangle that the lines
        // run along.
        FRotation = r;
        UpdateWrapWidth();
    }
}

void TfrxDrawText::ChangeGaps(Extended ParagraphGap, Extended CharSpacing, Extended LineSpacing) {
    FParagraphGap = ParagraphGap;
    FCharSpacing = CharSpacing;
    FLineSpacing = LineSpacing;
    // Repeats the formula of ChangeFont, so font and gaps may be set in either order.
    FLineHeight = -FFontHeight / kDefScale + FLineSpacing;
    FSpacingPx = static_cast<double>(kDefScale * CharSpacing);
    FParagraphGapPx = static_cast<double>(kDefScale * ParagraphGap);
    UpdateRoom();
}

void TfrxDrawText::ChangeLayoutRect(const TfrxRect& LayoutRect) {
    FLayoutRect = LayoutRect;
    UpdateWrapWidth();
}

// Sideways text runs along the rectangle's height, so that side limits its lines.
void TfrxDrawText::UpdateWrapWidth() {
    const Extended extent =
        IsRotatedSideways() ? FLayoutRect.Bottom - FLayoutRect.Top : FLayoutRect.Right - FLayoutRect.Left;
    FWrapWidth = static_cast<double>(kDefScale * extent);
    UpdateRoom();
}

void TfrxDrawText::UpdateRoom() {
    // With whole spacing the sums of a line are whole pixels, and comparing them with the floor of
    // the room gives the same answer as with the room itself: in 100.7 a sum of 100 fits and 101
    // does not.
    FWholeSpacing = FSpacingPx == std::floor(FSpacingPx);
    FFullRoom = static_cast<int64_t>(std::floor(FWrapWidth));
    // The first line of a paragraph loses the paragraph gap.
    FFirstRoom = static_cast<int64_t>(std::floor(FWrapWidth - FParagraphGapPx));
}

// Negative, as Windows font heights are when they mean the character height; callers that need a
// pixel size negate it. Size is in points, 72 to the inch.
int TfrxDrawText::LayoutFontHeightOf(int Size) const { return -RoundEven(Size * kLayoutPPI / 72); }

int TfrxDrawText::OutFontHeightOf(int Size) const {
    // With a device resolution the print scale applies; otherwise the vertical scale at screen
    // resolution does. DrawText sets FOutPPI before it asks.
    if (FOutPPI > 0) return -RoundEven(FOutPPI * Size * static_cast<double>(FPrintScale) / 72);
    return -RoundEven(Size * static_cast<double>(FScaleY) * kScreenPPI / 72);
}

TFontAdvances& TfrxDrawText::AdvancesFor(int PixelSize, uint8_t Style) {
    // Keeps the bold and italic bits. Underline (4) and strikeout (8) do not count for the widths,
    // so they share a table.
    Style &= 3;
    for (const TCached& c : FCached)
        if (c.PixelSize == PixelSize && c.Style == Style) return *c.Table;
    TFontAdvances& t = TFontAdvances::Get(FFont.Name(), PixelSize, Style);
    // Drops the oldest entry once there are 16. The entries only point to tables, so a reference
    // handed out earlier, or FPlainAdvances, does not depend on the entry staying.
    if (FCached.size() >= 16) FCached.erase(FCached.begin());
    FCached.push_back({PixelSize, Style, &t});
    return t;
}

// In layout pixels and with the character spacing included, so a sum over a line needs no further
// correction.
double TfrxDrawText::CharWidth(char16_t C, const TfrxHTMLTag& Tag) {
    return AdvancesFor(-LayoutFontHeightOf(Tag.Size), Tag.Style).Advance(C) +
           kDefScale * static_cast<double>(FCharSpacing);
}

// Angles from 90 to 179 and from 270 to 359 count as sideways; the others, 45 among them, lay out
// along the width.
bool TfrxDrawText::IsRotatedSideways() const {
    return (FRotation >= 90 && FRotation <= 179) || (FRotation >= 270 && FRotation <= 359);
}

// --- tags ---

void TfrxDrawText::ParseTags(std::u16string_view Source, int Base, WideString& Visible, TfrxHTMLTags& Tags,
                             TfrxHTMLTag& State) const {
    // Splits Source into visible characters and one tag for each. State is carried by the caller
    // from one source line to the next, so a tag opened in one line still holds in the following
    // ones.
    const int defSize = FFont.Size();
    TfrxHTMLTag prev;
    bool havePrev = false;
    auto add = [&](size_t i) {
        TfrxHTMLTag t = State;
        // Counts the markup too: this is the place in the plain text, not in Visible.
        t.Position = Base + static_cast<int>(i);
        t.Small = t.Size != defSize;
        // True when the character looks like the one before it; the first of a source line has
        // none before it and gets false.
        t.Default = havePrev && prev.Size == t.Size && prev.AddY == t.AddY && prev.Style == t.Style &&
                    prev.Color == t.Color && prev.DontWrap == t.DontWrap;
        prev = t;
        havePrev = true;
        Visible.push_back(Source[i]);
        Tags.push_back(t);
    };
    for (size_t i = 0; i < Source.size(); ++i) {
        if (!FHTMLTags || Source[i] != u'<') {
            add(i);
            continue;
        }
        const bool closing = i + 1 < Source.size() && Source[i + 1] == u'/';
        // Index of the tag name, after "<" or "</".
        const size_t w = i + 1 + (closing ? 1 : 0);
        // Length of the tag from w through its ">". While it stays 0 the "<" is no known tag and
        // is kept as text.
        size_t len = 0;
        auto style = [&](uint8_t bit) {
            if (closing) State.Style &= static_cast<uint8_t>(~bit);
            else State.Style |= bit;
        };
        if (MatchAt(Source, w, u"b>")) {
            style(1);
            len = 2;
        } else if (MatchAt(Source, w, u"i>")) {
            style(2);
            len = 2;
        } else if (MatchAt(Source, w, u"u>")) {
            style(4);
            len = 2;
        } else if (MatchAt(Source, w, u"strike>")) {
            style(8);
            len = 7;
        } else if (MatchAt(Source, w, u"sub>") || MatchAt(Source, w, u"sup>")) {
            // Small text is the default size over 1.5, so 10 points become 7. The closing tag
            // returns to the font's own size, not to an enclosing one.
            State.Size = closing ? defSize : RoundEven(defSize / 1.5);
            // The third letter tells sub from sup; only sub is moved down when drawn.
            State.AddY = !closing && (Source[w + 2] == u'b' || Source[w + 2] == u'B');
            len = 4;
        } else if (MatchAt(Source, w, u"nowrap>")) {
            State.DontWrap = !closing;
            len = 7;
        } else if (closing && MatchAt(Source, w, u"font>")) {
            // Returns to the memo font's colour, so nested font tags do not restore the outer
            // colour.
            State.Color = FFont.Color();
            len = 5;
        } else if (!closing && MatchAt(Source, w, u"font color")) {
            const size_t eq = Source.find(u'=', w + 10);
            const size_t gt = eq == std::u16string_view::npos ? eq : Source.find(u'>', eq);
            if (gt != std::u16string_view::npos) {
                size_t v = eq + 1;
                while (v < gt && Source[v] == u' ') ++v;
                // The value runs up to the ">" with its quotes still on; both forms below deal
                // with them.
                const AnsiString value = WideToAnsi(Source.substr(v, gt - v));
                TColor c;
                bool ok = false;
                // The numeric form needs its quotes: from "#FF0000", nine characters with them,
                // the six digits are taken.
                if (value.size() > 3 && value[0] == '"' && value[1] == '#' && value.back() == '"') {
                    const std::string hex = value.substr(2, value.size() - 3);
                    char* end = nullptr;
                    const unsigned long rgb = std::strtoul(hex.c_str(), &end, 16);
                    if (!hex.empty() && end && *end == 0 && hex.size() <= 6) {
                        // Swaps red and blue, since the tag has red first and TColor has it in the
                        // low byte: FF0000 becomes 0x0000FF.
                        c = static_cast<TColor>(((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF));
                        ok = true;
                    }
                } else if (!value.empty()) {
                    AnsiString name = value;
                    // Quotes are optional around a name. The prefix is added after they are
                    // removed, so red is looked up as clred and matches clRed.
                    if (name.size() >= 2 && name.front() == '"' && name.back() == '"') name = name.substr(1, name.size() - 2);
                    ok = ColorByName("cl" + name, c);
                }
                // An unreadable colour leaves len at 0, and the tag then shows as text.
                if (ok) {
                    State.Color = c;
                    len = gt - w + 1;
                }
            }
        }
        if (len == 0) {
            add(i);
            continue;
        }
        // Stops on the ">", which the loop's own step passes. In "<b>x" w is 1 and len 2, so i
        // becomes 2 and the next character read is x.
        i = w + len - 1;
    }
}

// --- wrapping ---

namespace {

// The number of the word's letters before the last syllable break that
// fits Room with a hyphen; 0 when there is none.
template <class T>
int HyphenBreak(std::u16string_view S, int Start, int Overflow, const T* P, T Room, T HyphenW) {
    // Overflow may lie inside the word, so its end is looked up first: the syllable rules need the
    // letters that no longer fit as well.
    int end = Overflow;
    const int n = static_cast<int>(S.size());
    while (end < n && std::u16string_view(u" .,-;").find(S[end]) == std::u16string_view::npos) ++end;
    const int len = end - Start;
    if (len < 4) return 0;
    WideString w(S.begin() + Start, S.begin() + end);
    for (char16_t& c : w) c = Upper(c);
    auto hasVowel = [&](int from, int to) {
        for (int k = from; k < to; ++k)
            if (IsVowel(w[k])) return true;
        return false;
    };
    int best = 0;
    // p is the last letter before the hyphen. The bounds leave at least two letters on each side,
    // and as sums grow along the word the search ends at the first break that is too wide.
    for (int p = 0; p + 2 < len; ++p) {
        // P holds running sums: P[k] is the width of the characters before k.
        if (HyphenW + (P[Start + p + 1] - P[Start]) > Room) break;
        if (p < 1) continue;
        const char16_t c = w[p], next = w[p + 1];
        bool ok = false;
        // After a consonant a break is allowed unless a vowel or a sign follows, as those stay
        // with it.
        if (IsConsonant(c)) {
            ok = !IsVowel(next) && !IsSign(next);
        } else if (IsVowel(c) && next != u'Й') {
            // After a vowel a doubled consonant that leads to another vowel is not kept together:
            // ВАННА is refused after ВА and broken as ВАН-НА, which returns 3.
            ok = !(p + 2 < len && next == w[p + 2] && IsConsonant(next) && p + 3 < len && IsVowel(w[p + 3]));
        }
        // Both parts need a vowel. Later breaks overwrite earlier ones, so the longest part that
        // fits wins.
        if (ok && hasVowel(0, p + 1) && hasVowel(p + 1, len)) best = p + 1;
    }
    return best;
}

}  // namespace

// Appends a record and returns the one at FCount, so it is meant for when FCount has reached the
// size of FLines. BeginText resets FCount alone and leaves the records in place.
TfrxDrawText::TLine& TfrxDrawText::GrowLines() {
    FLines.emplace_back();
    return FLines[FCount++];
}

// K may be one past the line's characters, for the added hyphen. Tagged lines have an extra tag
// stored for it; plain lines build tags from the default one and give the hyphen the last
// character's position.
TfrxHTMLTag TfrxDrawText::TagAt(int Line, int K) const {
    const TLine& l = FLines[Line];
    if (FTagged) return FTagPool[l.TagStart + K];
    TfrxHTMLTag t = FDefaultTag;
    const int last = l.Len - 1;
    t.Position = l.Source + std::min(K, std::max(0, last));
    t.Default = K > 0;
    return t;
}

void TfrxDrawText::WrapLine(std::u16string_view Source, int Base, TfrxHTMLTag& State) {
    // An empty line still takes up a line, so it is wrapped as one space.
    std::u16string_view s = Source.empty() ? std::u16string_view(u" ") : Source;
    if (FTagged) {
        FVisible.clear();
        FVisTags.clear();
        ParseTags(Source, Base, FVisible, FVisTags, State);
        // A line of markup only, such as "<b></b>", has nothing visible and becomes a space too,
        // in the format the markup left behind.
        if (FVisible.empty()) {
            FVisible.assign(1, u' ');
            TfrxHTMLTag t = State;
            t.Position = Base;
            t.Small = t.Size != FFont.Size();
            FVisTags.push_back(t);
        }
        s = FVisible;
    }
    const TfrxHTMLTag* tags = FTagged ? FVisTags.data() : nullptr;
    // Start counts in FVisibleAll for tagged text and in FPlainText otherwise; LineText must
    // choose the same buffer.
    const int charBase = FTagged ? static_cast<int>(FVisibleAll.size()) : Base;
    if (FTagged) FVisibleAll += FVisible;
    // Records characters From up to, not including, To. In Flags, 1 marks the first line of a
    // paragraph and 2 the last, so a paragraph of one line has 3.
    auto emit = [&](int From, int To, bool Hyphen, int Flags) {
        TLine& l = NextLine();
        l.Start = charBase + From;
        l.Len = To - From;
        l.Flags = Flags;
        l.Hyphen = Hyphen;
        l.Source = tags ? tags[From].Position : Base + From;
        if (tags) {
            l.TagStart = static_cast<int>(FTagPool.size());
            FTagPool.insert(FTagPool.end(), tags + From, tags + To);
            if (Hyphen) {
                // The hyphen is not in the source, so it takes a copy of the last character's tag.
                FTagPool.push_back(FTagPool.back());
                FTagPool.back().Default = true;
            }
            // Each line starts a new run, even when its format continues from the line above.
            FTagPool[l.TagStart].Default = false;
        }
    };
    const int n = static_cast<int>(s.size());
    if (!FWordWrap || n <= 1) {
        emit(0, n, false, 3);
        return;
    }
    // Lines longer than the buffer grow it rather than overrun it.
    if (FWidths.size() < static_cast<size_t>(n) + 1) {
        FWidths.resize(n + 1);
        FLastSpace.resize(n + 1);
    }
    const double spacing = FSpacingPx;
    const TfrxHTMLTag& plain = FDefaultTag;
    auto tagOf = [&](int i) -> const TfrxHTMLTag& { return tags ? tags[i] : plain; };
    // P[k]: the width of the characters before k, so any run's width is one
    // subtraction and each line costs one forward and one backward search.
    auto scan = [&](auto* P, auto full, auto avail) {
        using T = std::remove_reference_t<decltype(*P)>;
        P[0] = 0;
        // L[i]: the last space that may break the line, at or before i (-1
        // none), so a break needs no search back for it.
        int* L = FLastSpace.data();
        // A space at or before a character is where the line can end; spaces inside nowrap are
        // passed over in the tagged branch.
        int last = -1;
        int firstOverflow = -1;
        if (tags) {
            for (int i = 0; i < n; ++i) {
                P[i + 1] = P[i] + static_cast<T>(CharWidth(s[i], tags[i]));
                last = s[i] == u' ' && !tags[i].DontWrap ? i : last;
                L[i] = last;
            }
        } else {
            if (!FPlainAdvances) FPlainAdvances = &AdvancesFor(-FFontHeight, FDefaultTag.Style);
            TFontAdvances& a = *FPlainAdvances;
            const T sp = static_cast<T>(spacing);
            // The sum and the text in locals: the stores to P cannot make
            // the compiler read them again.
            const char16_t* str = s.data();
            T sum = 0;
            // Where the first line overflows, counted on the way: sums that
            // never shrink fit up to there. Saves one search of the sums.
            int fitting = 0;
            for (int i = 0; i < n; ++i) {
                sum = sum + a.Advance(str[i]) + sp;
                P[i + 1] = sum;
                fitting += sum <= avail;
                last = str[i] == u' ' ? i : last;
                L[i] = last;
            }
            // With negative spacing the sums may shrink, so the count of fitting characters no
            // longer tells where the overflow is, and the search below finds it.
            if (sp >= 0) firstOverflow = fitting;
        }
        int start = 0;
        bool first = true;
        while (start < n) {
            const T limit = P[start] + avail;
            // What is left fits and is emitted after the loop. Past this point P[n] exceeds the
            // limit, so the search for i stays inside the sums.
            if (P[n] <= limit) break;
            // i: the first character that overflows.
            int i = start;
            if (start == 0 && firstOverflow >= 0) i = firstOverflow;
            else
                while (P[i + 1] <= limit) ++i;
            // A space at the very start is no candidate, as it would give an empty line.
            const int cand = L[i] > start ? L[i] : -1;
            int end, next, k = 0;
            if (i == start) {
                // Not even one character fits; it is taken all the same, or the loop would never
                // advance.
                end = next = i + 1;
            } else if (cand > start) {
                if (FWordBreak)
                    k = HyphenBreak<T>(s, cand + 1, i, P, avail - (P[cand + 1] - P[start]),
                                       static_cast<T>(CharWidth(u'-', tagOf(cand))));
                if (k > 0) {
                    end = next = cand + 1 + k;
                } else {
                    // The space at the break belongs to neither line. With characters 10 wide and
                    // room for 35, "ab cd" overflows at c, index 3; the space at 2 ends the first
                    // line as "ab" and the second starts at 3.
                    end = cand;
                    next = cand + 1;
                }
            } else {
                if (FWordBreak) k = HyphenBreak<T>(s, start, i, P, avail, static_cast<T>(CharWidth(u'-', tagOf(start))));
                // A word without a space before it is cut at a syllable if that is allowed, else
                // right where it overflows.
                end = next = k > 0 ? start + k : i;
            }
            emit(start, end, k > 0, first ? 1 : 0);
            first = false;
            start = next;
            avail = full;
        }
        // The tail closes the paragraph. When the last break consumed the final character, such as
        // a trailing space, there is no tail and the line already emitted gets the closing flag.
        if (start < n) emit(start, n, false, first ? 3 : 2);
        else FLines[FCount - 1].Flags |= 2;
    };
    const double full = FWrapWidth, avail = full - FParagraphGapPx;
    if (FWholeSpacing) {
        // Whole pixels: integer sums, compared with the whole part of the room.
        if (FWidthsI.size() < FWidths.size()) FWidthsI.resize(FWidths.size());
        scan(FWidthsI.data(), FFullRoom, FFirstRoom);
    } else {
        scan(FWidths.data(), full, avail);
    }
}

inline void TfrxDrawText::BeginText() {
    // Only the count is reset, so a line beyond FCount may still hold old data and must not be
    // read.
    FCount = 0;
    FTagPool.clear();
    FVisibleAll.clear();
    FPlainText.clear();
    FInBounds.clear();
    FViewsDirty = true;
    // Fixed for the whole text: the line records and buffers are read differently with and without
    // tags.
    FTagged = FHTMLTags;
    // Field by field, both: copying a record just written field by field
    // stalls on reading it back whole.
    auto byDefault = [this](TfrxHTMLTag& t) {
        t.Position = 0;
        t.Size = FFont.Size();
        t.AddY = false;
        t.Style = static_cast<uint8_t>(FFont.Style());
        t.Color = FFont.Color();
        t.Default = t.Small = t.DontWrap = false;
    };
    byDefault(FDefaultTag);
    byDefault(FWrapState);
    FSources.clear();
    FNextSource = 0;
}

void TfrxDrawText::SetText(const TWideStrings& Text, bool FirstParaBreak) {
    BeginText();
    for (int i = 0; i < Text.Count(); ++i) {
        const WideString& src = Text.Get(i);
        if (i > 0) FPlainText += u"\r\n";
        // Lines join with CR LF and an empty one is stored as a space: "ab", "" and "c" start at
        // 0, 4 and 7.
        const int base = static_cast<int>(FPlainText.size());
        if (src.empty()) FPlainText.push_back(u' ');
        else FPlainText += src;
        // The lines of a long text wrap when asked for: cutting it into
        // pages then costs the lines of one page, not of all the rest.
        if (base < kLongText && FSources.empty()) WrapLine(src, base, FWrapState);
        else FSources.push_back({base, static_cast<int>(src.size())});
    }
    // The text continues a paragraph begun elsewhere, so its first line is drawn without the
    // paragraph gap.
    if (FirstParaBreak && FCount > 0) FLines[0].Flags &= ~1;
}

// Wraps pending source lines until there are more than Lines wrapped ones or none are pending.
// FWrapState goes on from the last line wrapped, so they must be taken in order.
void TfrxDrawText::WrapUntil(int Lines) {
    while (FNextSource < FSources.size() && FCount <= Lines) {
        const TSource src = FSources[FNextSource++];
        WrapLine(std::u16string_view(FPlainText).substr(src.Base, src.Len), src.Base, FWrapState);
    }
}

void TfrxDrawText::SetLastParaBreak() {
    // The last line is known only once everything is wrapped.
    WrapAll();
    // Without the closing flag a justified memo stretches this line as well, since its paragraph
    // goes on in another part.
    if (FCount > 0) FLines[FCount - 1].Flags &= ~2;
    FViewsDirty = true;
}

WideString TfrxDrawText::LineText(int Line) const {
    const TLine& l = FLines[Line];
    WideString s((FTagged ? FVisibleAll : FPlainText).data() + l.Start, l.Len);
    if (l.Hyphen) s.push_back(u'-');
    return s;
}

// The list is rebuilt in place when the text changes, so a reference to it shows the later text,
// not a copy of this one.
const TWideStrings& TfrxDrawText::WrappedLines() {
    WrapAll();
    BuildViews();
    return FText;
}

const TfrxHTMLTagsList& TfrxDrawText::Tags() {
    WrapAll();
    BuildViews();
    return FTags;
}

// Turns the line records into the list and tag forms, only when something changed since the last
// time. Callers wrap first, as it covers the FCount lines present.
void TfrxDrawText::BuildViews() const {
    if (!FViewsDirty) return;
    FText.Clear();
    FTags.assign(FCount, {});
    for (int i = 0; i < FCount; ++i) {
        const WideString text = LineText(i);
        FText.Add(text, FLines[i].Flags);
        for (size_t k = 0; k < text.size(); ++k) FTags[i].push_back(TagAt(i, static_cast<int>(k)));
    }
    FViewsDirty = false;
}

// --- measuring ---

Extended TfrxDrawText::LineHeight() const { return FLineHeight; }

Extended TfrxDrawText::CalcHeight() {
    WrapAll();
    Extended h = LineHeight() * FCount;
    // Negative spacing overlaps neighbouring lines but must not shorten the last one. With a font
    // height of 20 and spacing -4, three lines take 3 * 16 + 4 = 52.
    if (FLineSpacing < 0) h -= FLineSpacing;
    return h;
}

Extended TfrxDrawText::CalcWidth() {
    WrapAll();
    double widest = 0;
    for (int i = 0; i < FCount; ++i) {
        const WideString s = LineText(i);
        // Only lines that begin a paragraph include the gap.
        double w = (FLines[i].Flags & 1) ? static_cast<double>(kDefScale * FParagraphGap) : 0;
        for (size_t k = 0; k < s.size(); ++k) w += CharWidth(s[k], TagAt(i, static_cast<int>(k)));
        widest = std::max(widest, w);
    }
    return widest / kDefScale;
}

// Height left below the last whole line. 0 means that no line fits or the line height is not
// positive, so an exact fit returns 0.0001 to stay distinct. A height of 99 counts as 100: lines
// of 30 leave 10, lines of 25 leave 0.0001.
Extended TfrxDrawText::UnusedSpace() const {
    const Extended h =
        (IsRotatedSideways() ? FLayoutRect.Right - FLayoutRect.Left : FLayoutRect.Bottom - FLayoutRect.Top) + 1;
    const Extended lh = LineHeight();
    if (lh <= 0) return 0;
    const int n = static_cast<int>(std::floor(static_cast<double>(h / lh)));
    if (n <= 0) return 0;
    const Extended free = h - n * lh;
    return free == 0 ? Extended(0.0001) : free;
}

int TfrxDrawText::FittingLines() const {
    const Extended h =
        (IsRotatedSideways() ? FLayoutRect.Right - FLayoutRect.Left : FLayoutRect.Bottom - FLayoutRect.Top) + 1;
    const Extended lh = LineHeight();
    // Lines without height cannot fill the rectangle, so there is no limit.
    if (lh <= 0) return INT_MAX;
    return std::max(0, static_cast<int>(std::floor(static_cast<double>(h / lh))));
}

// Splits the text before line N, which must exist. The kept part goes to FInBounds; the result is
// where the rest starts in FPlainText, and Prefix is the markup to put before it.
size_t TfrxDrawText::CutBefore(int N, bool& LastParaBreak, WideString& Prefix) {
    const TfrxHTMLTag first = TagAt(N, 0);
    size_t pos = static_cast<size_t>(first.Position);
    FInBounds = FPlainText.substr(0, pos);
    // The kept part ends with its own line, not with the break before the rest.
    while (!FInBounds.empty() && (FInBounds.back() == u'\n' || FInBounds.back() == u'\r')) FInBounds.pop_back();
    // A hyphen that wrapping added is not in the plain text, so the kept part gets it here.
    if (N > 0 && FLines[N - 1].Hyphen) FInBounds.push_back(u'-');
    // The line before does not end its paragraph, so the cut falls inside one: the caller is told,
    // and a space left at the break is skipped.
    if (N > 0 && !(FLines[N - 1].Flags & 2)) {
        LastParaBreak = true;
        if (pos < FPlainText.size() && FPlainText[pos] == u' ') ++pos;
    }
    Prefix.clear();
    // Tags opened in the kept part do not reach the rest, so bold, italic, underline and the
    // colour in force at the cut are opened again.
    if (FHTMLTags) {
        AnsiString prefix;
        if (first.Style & 1) prefix += "<b>";
        if (first.Style & 2) prefix += "<i>";
        if (first.Style & 4) prefix += "<u>";
        prefix += "<font color=\"#" + ColorHex(first.Color) + "\">";
        Prefix = AnsiToWide(prefix);
    }
    // From here on the drawer holds the kept lines only. Pending source lines are dropped, or a
    // later WrapAll would bring the rest back.
    FCount = N;
    FViewsDirty = true;
    FSources.clear();
    FNextSource = 0;
    return pos;
}

// Returns the text that does not fit, empty when everything does, and leaves the drawer with the
// part that fits. The kept text is in FInBounds.
WideString TfrxDrawText::GetOutBoundsText(bool& LastParaBreak) {
    LastParaBreak = false;
    int n = FittingLines();
    // The lines that fit and one more tell whether any remain.
    WrapUntil(n);
    n = std::min(n, FCount);
    if (n >= FCount) {
        FInBounds = FPlainText;
        return WideString();
    }
    WideString rest;
    const size_t pos = CutBefore(n, LastParaBreak, rest);
    rest.append(FPlainText, pos, WideString::npos);
    return rest;
}

// Keeps the part that fits in the drawer and leaves the rest in Text. Returns false, with Text
// emptied, when nothing remains. Unlike GetOutBoundsText it takes its text from the list and wraps
// it itself, so SetText is not needed before it.
bool TfrxDrawText::CutText(TWideStrings& Text, bool FirstParaBreak, bool& LastParaBreak) {
    LastParaBreak = false;
    const int fit = FittingLines();
    BeginText();
    // Only the source lines of this part and the line after it are read.
    FCutBases.clear();
    int src = 0;
    for (; src < Text.Count() && FCount <= fit; ++src) {
        const WideString& line = Text.Get(src);
        if (src > 0) FPlainText += u"\r\n";
        const int base = static_cast<int>(FPlainText.size());
        // Bases ascend, which the binary search for the cut's source line relies on.
        FCutBases.push_back(base);
        if (line.empty()) FPlainText.push_back(u' ');
        else FPlainText += line;
        WrapLine(line, base, FWrapState);
        if (src == 0 && FirstParaBreak) FLines[0].Flags &= ~1;
    }
    const int n = std::min(fit, FCount);
    if (n >= FCount) {
        FInBounds = FPlainText;
        Text.Clear();
        return false;
    }
    WideString first;
    const size_t pos = CutBefore(n, LastParaBreak, first);
    // The source line holding the rest's first character.
    const int at = static_cast<int>(std::upper_bound(FCutBases.begin(), FCutBases.end(), static_cast<int>(pos)) -
                                    FCutBases.begin()) - 1;
    // An empty source line occupies one space in the plain text, hence at least 1.
    const size_t end = FCutBases[at] + std::max<size_t>(1, Text.Get(at).size());
    // Skipping the space at the break can move pos to the end of the line; the min keeps the
    // unsigned difference from wrapping around.
    first.append(FPlainText, pos, end - std::min(end, pos));
    // The rest as the memo would hold it from the rest's text: empty lines
    // as one space (as the plain text has them), no flags.
    Text.Delete(0, at);
    // After the deletion the split line is at index 0 and is replaced by its remaining piece, with
    // the reopened tags in front.
    Text.Put(0, first);
    for (int i = 0; i < Text.Count(); ++i) {
        if (Text.Get(i).empty()) Text.Put(i, u" ");
        if (Text.Flags(i)) Text.SetFlags(i, 0);
    }
    return true;
}

// --- drawing ---

void TfrxDrawText::DrawText(TCanvas& Canvas, TfrxHAlign HAlign, TfrxVAlign VAlign) {
    WrapAll();
    // A printer or a PDF file fine enough for the layout's own resolution
    // takes its font heights from the device's resolution.
    FOutPPI = FPrinterPPI;
    if (FOutPPI == 0 && Canvas.IsPrinter() && Canvas.PixelsPerInch() >= kLayoutPPI) FOutPPI = Canvas.PixelsPerInch();
    const int n = FCount;
    if (n == 0) return;
    const double sy = static_cast<double>(FScaleY);
    const int devFont = -OutFontHeightOf(FFont.Size());
    const int step = RoundEven(devFont + static_cast<double>(FLineSpacing) * sy);
    std::vector<int> steps(n, step);
    // Rounding each step adds up over many lines, so the difference from the layout's height is
    // spread over them. Three steps of 13 against a layout height of 40 become 13, 13 and 14.
    if (FWysiwyg) {
        const double layoutTotal =
            n * (-FFontHeight + static_cast<double>(kDefScale * FLineSpacing)) * sy / static_cast<double>(kDefScale);
        Spread(steps.data(), n, RoundEven(layoutTotal) - n * step);
    }
    int textH = 0;
    for (int s : steps) textH += s;

    const double left = static_cast<double>(FOutRect.Left), top = static_cast<double>(FOutRect.Top);
    const double width = static_cast<double>(FOutRect.Right - FOutRect.Left);
    const double height = static_cast<double>(FOutRect.Bottom - FOutRect.Top);
    const bool sideways = IsRotatedSideways();
    // The text has its own axes: along the line and across the lines. For sideways text they swap
    // the rectangle's sides.
    const double along = sideways ? height : width, across = sideways ? width : height;
    const double a = FRotation * M_PI / 180;
    double ca = std::cos(a), sa = std::sin(a);
    // Exact quarter turns keep whole pixels.
    if (FRotation % 90 == 0) {
        // cos 90° comes out as a tiny number instead of 0 and would shift positions by fractions.
        ca = std::round(ca);
        sa = std::round(sa);
    }
    // The first pair is the step along a line, the second the step to the next line. As y grows
    // downward, the angle turns counter-clockwise: at 90 a line runs up and the next one lies to
    // its right.
    FDir[0] = ca;
    FDir[1] = -sa;
    FDir[2] = sa;
    FDir[3] = ca;
    // The turned text block is moved so that its bounding box starts at the
    // rectangle's top-left corner: at quarter turns it then covers the
    // rectangle exactly.
    const double cx[4] = {0, along * FDir[0], across * FDir[2], along * FDir[0] + across * FDir[2]};
    const double cy[4] = {0, along * FDir[1], across * FDir[3], along * FDir[1] + across * FDir[3]};
    // At 90 degrees in a rectangle 40 wide and 100 high the corners reach from y = -100 to 0, so
    // the origin moves to the bottom-left corner.
    FOrigin[0] = left - *std::min_element(cx, cx + 4);
    FOrigin[1] = top - *std::min_element(cy, cy + 4);

    double v = 0;
    // Text higher than the room gives a negative offset and starts before the rectangle; with
    // FClipped that part is cut off.
    if (VAlign == vaBottom) v = across - textH;
    else if (VAlign == vaCenter) v = (across - textH) / 2;
    if (FClipped) Canvas.SetClipRect(left, top, left + width, top + height);
    for (int i = 0; i < n; ++i) {
        DrawLine(Canvas, i, v, along, HAlign);
        v += steps[i];
    }
    if (FClipped) Canvas.ResetClip();
}

// V is the line's offset across the text block, Room the length available along it.
void TfrxDrawText::DrawLine(TCanvas& Canvas, int Index, double V, double Room, TfrxHAlign HAlign) {
    const double sx = static_cast<double>(FScaleX), sy = static_cast<double>(FScaleY);
    WideString s = LineText(Index);
    TfrxHTMLTags tags(s.size());
    for (size_t k = 0; k < s.size(); ++k) tags[k] = TagAt(Index, static_cast<int>(k));
    const int flags = FLines[Index].Flags;
    const size_t n = s.size();
    std::vector<int> adv(n);
    double layoutW = 0;
    int devW = 0;
    for (size_t k = 0; k < n; ++k) {
        layoutW += CharWidth(s[k], tags[k]);
        const int px = -OutFontHeightOf(tags[k].Size);
        adv[k] = TFontAdvances::Get(FFont.Name(), px, tags[k].Style).Advance(s[k]) +
                 RoundEven(static_cast<double>(FCharSpacing) * sx);
        devW += adv[k];
    }
    // Brings the line to its layout width scaled to the device, so the lines end where the layout
    // had them although device advances round differently.
    if (FWysiwyg) Spread(adv.data(), static_cast<int>(n), RoundEven(layoutW * sx / static_cast<double>(kDefScale)) - devW);
    int lineW = 0;
    for (int x : adv) lineW += x;

    TfrxHAlign h = HAlign;
    // A paragraph's last line is not stretched; it falls back to the side where reading starts.
    if (h == haBlock && (flags & 2)) h = FRTLReading ? haRight : haLeft;
    else if (FRTLReading && h == haLeft) h = haRight;
    double u = 0;
    if ((flags & 1) && (HAlign == haLeft || HAlign == haBlock)) u += static_cast<double>(FParagraphGap) * sx;
    if (h == haBlock) {
        int spaces = 0;
        for (char16_t c : s) spaces += IsSpace(c);
        const int free = static_cast<int>(std::floor(Room - u - lineW));
        if (spaces > 0 && free > 0) {
            // The pixels that do not divide go to the first spaces: 7 free pixels over 3 spaces
            // add 3, 2 and 2.
            int extra = free % spaces, seen = 0;
            for (size_t k = 0; k < n; ++k)
                if (IsSpace(s[k])) {
                    adv[k] += free / spaces + (seen++ < extra ? 1 : 0);
                }
        }
    } else if (h == haRight) {
        // In right-to-left text the paragraph gap is taken off at the right, where the line
        // starts.
        u = Room - lineW - ((flags & 1) && FRTLReading ? static_cast<double>(FParagraphGap) * sx : 0);
    } else if (h == haCenter) {
        u = (Room - lineW) / 2;
    }
    // Output goes from left to right, so the characters are reversed, and their tags and advances
    // with them to stay paired. This comes after justification, which works in reading order.
    if (FRTLReading) {
        std::reverse(s.begin(), s.end());
        std::reverse(tags.begin(), tags.end());
        std::reverse(adv.begin(), adv.end());
    }

    const int cp = CodePageOfCharset(FFont.Charset());
    const bool eightBit = cp != 0 && !FUseDefaultCharset;
    size_t k = 0;
    double x = u;
    while (k < n) {
        size_t e = k + 1;
        // Characters that look alike are drawn in one call. DontWrap is left out, as it matters
        // for wrapping only.
        while (e < n && tags[e].Style == tags[k].Style && tags[e].Color == tags[k].Color && tags[e].Size == tags[k].Size &&
               tags[e].AddY == tags[k].AddY)
            ++e;
        WideString run = s.substr(k, e - k);
        if (eightBit) run = AnsiToWide(WideToAnsi(run, cp), cp);
        // The computed advances are passed along, so the canvas places the characters by them and
        // the fitting above shows in the output.
        std::vector<double> runAdv(adv.begin() + k, adv.begin() + e);
        TCanvasFont f;
        f.Name = FFont.Name();
        f.PixelSize = -OutFontHeightOf(tags[k].Size);
        f.Style = tags[k].Style;
        f.Color = tags[k].Color;
        f.Charset = FFont.Charset();
        f.Angle = FRotation;
        Canvas.Font = f;
        // Subscript moves across the line by its own size, in the turned axes, so it also works
        // for rotated text.
        const double vv = V + (tags[k].AddY ? tags[k].Size * sy : 0);
        Canvas.TextOutAdvances(FOrigin[0] + x * FDir[0] + vv * FDir[2], FOrigin[1] + x * FDir[1] + vv * FDir[3], run,
                               runAdv);
        for (size_t j = k; j < e; ++j) x += adv[j];
        k = e;
    }
}

void TfrxDrawText::SetMemo(const TfrxCustomMemoView& Memo, const TGraphicFont& Font, const TWideStrings& Text,
                           Extended ScaleX, Extended ScaleY, const TfrxRect& OutRect, const TfrxRect* Layout) {
    // Without a layout rectangle the memo's own size less its insets is used; wrapping depends on
    // this, while OutRect only places the result.
    const TfrxRect layout =
        Layout ? *Layout : TfrxRect{0, 0, Memo.Width() - Memo.InsetX(), Memo.Height() - Memo.InsetY()};
    SetFont(Font);
    SetOptions(Memo.WordWrap, Memo.AllowHTMLTags, Memo.Rotation(), Memo.Wysiwyg, Memo.Clipped, Memo.WordBreak,
               Memo.RTLReading);
    SetGaps(Memo.ParagraphGap, Memo.CharSpacing, Memo.LineSpacing);
    SetDimensions(ScaleX, ScaleY, Memo.DrawPrintScale(), OutRect, layout);
    SetUseDefaultCharset(Memo.UseDefaultCharset);
    // Must follow the settings above, because the text starts wrapping inside this call.
    SetText(Text, Memo.FirstParaBreak);
    // Comes last since it needs the wrapped lines, and it wraps the whole text, even one SetText
    // would have left for later.
    if (Memo.LastParaBreak) SetLastParaBreak();
}

// --- per report ---

TfrxDrawText& frxDrawText() {
    // One instance for every caller, created on first use. It holds the settings and text of
    // whoever used it last, so each user sets it up anew.
    static TfrxDrawText drawer;
    return drawer;
}

// Prefers the drawer of the component's report, so that reports do not overwrite each other's
// state; without a report the shared one serves.
TfrxDrawText& frxDrawTextOf(TfrxComponent* Component) {
    TfrxComponent* r = Component ? Component->Report() : nullptr;
    if (r && r->IsReport()) return static_cast<TfrxReport*>(r)->DrawText();
    return frxDrawText();
}

TfrxDrawText& TfrxReport::DrawText() {
    // Created when first asked for, then kept by the report.
    if (!FDrawText) FDrawText = std::make_shared<TfrxDrawText>();
    return *FDrawText;
}
