// The memo text drawer: the measuring formulas, tags, wrapping, word break,
// cutting, per-report state, and the line breaks compared with ones worked
// out from the font files by an independent reader.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <thread>

#include <unistd.h>

#include "platform/graphics/canvas.h"
#include "platform/graphics/font_advances.h"
#include "report/model/frx_draw_text.h"

namespace {

// The values one drawer is prepared with. A test changes only the fields it is about; the defaults
// give Arial 10 in an area of 200 by 100 with a line height of 15.28.
struct TSetup {
    const char* Font = "Arial";
    int Size = 10;
    uint8_t Style = 0;
    Extended Width = 200, Height = 100;
    bool WordWrap = true, Tags = false, WordBreak = false;
    int Rotation = 0;
    Extended ParagraphGap = 0, CharSpacing = 0, LineSpacing = 2;
};

// Puts a drawer into a complete state, so the same drawer can be prepared again and again within a
// test. The text goes in last, after the font, options, gaps and dimensions its wrapping depends
// on.
void Prepare(TfrxDrawText& d, const TSetup& s, const std::u16string& text) {
    TGraphicFont f;
    f.SetName(s.Font);
    f.SetSize(s.Size);
    f.SetStyle(s.Style);
    d.SetFont(f);
    d.SetOptions(s.WordWrap, s.Tags, s.Rotation, true, true, s.WordBreak, false);
    d.SetGaps(s.ParagraphGap, s.CharSpacing, s.LineSpacing);
    const TfrxRect r{0, 0, s.Width, s.Height};
    d.SetDimensions(1, 1, 1, r, r);
    TWideStrings t;
    t.SetText(text);
    d.SetText(t);
}

// Copies the lines out, so the result stays valid for comparison after the drawer has been given
// another text.
std::vector<std::u16string> Lines(TfrxDrawText& d) {
    std::vector<std::u16string> out;
    for (int i = 0; i < d.WrappedLines().Count(); ++i) out.push_back(d.WrappedLines().Get(i));
    return out;
}

// Layout pixels of a text in one font, from the shared advance table.
int LayoutWidth(const std::u16string& s, int size = 10, uint8_t style = 0, const char* font = "Arial") {
    // The size is converted at 600/72 layout pixels per point and rounded: 10 gives 83.3 and so
    // 83. Tests compare these sums with widths times 6.25, the number of layout pixels in one unit
    // of the drawer's dimensions.
    TFontAdvances& a = TFontAdvances::Get(font, static_cast<int>(std::nearbyint(size * 600.0 / 72)), style);
    int w = 0;
    for (char16_t c : s) w += a.Advance(c);
    return w;
}

// The line height is the rounded font height divided by 6.25 plus the line spacing. For size 10
// that is 83 / 6.25 + 2 = 15.28, for size 9 with spacing -1 it is 75 / 6.25 - 1 = 11.
TEST(DrawText, FontAndLineHeights) {
    struct Row {
        int Size;
        Extended LineSpacing;
        int FontHeight;
        double LineHeight;
    };
    for (const Row& r : {Row{10, 2, -83, 15.28}, Row{8, 2, -67, 12.72}, Row{12, 0, -100, 16}, Row{7, 1, -58, 10.28},
                         Row{9, -1, -75, 11}}) {
        TfrxDrawText d;
        TSetup s;
        s.Size = r.Size;
        s.LineSpacing = r.LineSpacing;
        Prepare(d, s, u"a\r\nb\r\nc");
        EXPECT_EQ(d.FontHeight(), r.FontHeight) << r.Size;
        EXPECT_NEAR(static_cast<double>(d.LineHeight()), r.LineHeight, 1e-9) << r.Size;
        // A negative spacing is given back once for the whole text.
        const double extra = r.LineSpacing < 0 ? -static_cast<double>(r.LineSpacing) : 0;
        // For size 9 the three lines take 33 and the single extra unit makes 34, so the last line
        // is not shortened by the negative spacing.
        EXPECT_NEAR(static_cast<double>(d.CalcHeight()), 3 * r.LineHeight + extra, 1e-9) << r.Size;
    }
    TfrxDrawText d;
    Prepare(d, {}, u"one\r\ntwo\r\nthree");
    EXPECT_NEAR(static_cast<double>(d.CalcHeight()), 45.84, 1e-9);
}

// The free space is what remains of height + 1 after its whole lines: 21 - 15.28 = 5.72 for a
// height of 20, and 41 - 30.56 = 10.44 for 40.
TEST(DrawText, UnusedSpace) {
    struct Row {
        Extended Height;
        // An exact fit gives 0.0001, because zero is the answer for a height that holds no line at
        // all, as with 10. The tolerance of the check is small enough to tell the two apart.
        double Free;
    };
    // Line height 15.28: height + 1 holds n whole lines.
    for (const Row& r : {Row{10, 0}, Row{14.28, 0.0001}, Row{20, 5.72}, Row{29.56, 0.0001}, Row{40, 10.44}}) {
        TfrxDrawText d;
        TSetup s;
        s.Height = r.Height;
        Prepare(d, s, u"x");
        EXPECT_NEAR(static_cast<double>(d.UnusedSpace()), r.Free, 1e-6) << static_cast<double>(r.Height);
    }
}

// An empty source line is stored as a single space. That space is also visible in PlainText, so
// the plain text is not always identical to the source.
TEST(DrawText, EmptyLinesTakeOneLineHeight) {
    TfrxDrawText d;
    Prepare(d, {}, u"a\r\n\r\nb");
    ASSERT_EQ(d.WrappedLines().Count(), 3);
    EXPECT_EQ(d.WrappedLines().Get(1), u" ");
    EXPECT_NEAR(static_cast<double>(d.CalcHeight()), 3 * 15.28, 1e-9);
    EXPECT_EQ(d.PlainText(), u"a\r\n \r\nb");
}

TEST(DrawText, CalcWidthIsTheWidestLine) {
    TfrxDrawText d;
    TSetup s;
    s.WordWrap = false;
    s.ParagraphGap = 4;
    s.CharSpacing = 1;
    Prepare(d, s, u"short\r\nthe longest line");
    // The line has 16 characters, so a character spacing of 1 adds 16 units, and the paragraph gap
    // adds 4 more. Both are scaled to layout pixels before the sum is divided back.
    const double expected = (LayoutWidth(u"the longest line") + 16 * 6.25 + 4 * 6.25) / 6.25;
    EXPECT_NEAR(static_cast<double>(d.CalcWidth()), expected, 1e-9);
}

// A word wider than the area is split between characters. Joining the pieces must give the word
// back, so no character is lost, repeated or added at a cut.
TEST(DrawText, LongWordWithoutWordBreakIsCutWithoutHyphen) {
    TfrxDrawText d;
    TSetup s;
    s.Width = 40;
    const std::u16string word = u"abcdefghijklmnopqrstuvwxyz";
    Prepare(d, s, word);
    const auto lines = Lines(d);
    ASSERT_GT(lines.size(), 1u);
    const double room = 40 * 6.25;
    std::u16string joined;
    for (size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i].find(u'-'), std::u16string::npos);
        if (i + 1 < lines.size()) {
            // A line with the first character of the next one added must be too wide, which shows
            // that each cut is made as late as possible.
            EXPECT_GT(LayoutWidth(lines[i] + lines[i + 1].substr(0, 1)), room);
        }
        if (i + 1 < lines.size()) {
            EXPECT_GT(LayoutWidth(lines[i] + lines[i + 1].substr(0, 1)), room);
        }
        joined += lines[i];
    }
    EXPECT_EQ(joined, word);
}

// The table covers words with and without syllables to break at; the cases after it pin down the
// exact places.
TEST(DrawText, WordBreakSplitsRussianWordsAfterASyllable) {
    struct Row {
        const char16_t* Text;
        Extended Width;
        bool Hyphenated;  // the first line ends in a syllable and "-"
    };
    // Break candidates: after a consonant not followed by a vowel or a
    // sign, after a vowel not followed by Й; two letters and a vowel on
    // each side.
    const Row rows[] = {
        {u"Мама программирование", 110, true},
        {u"программирование", 60, true},
        {u"Hello wonderful world", 40, false},
        {u"Supercalifragilistic", 40, false},  // no Cyrillic letters, no syllables
    };
    for (const Row& r : rows) {
        TfrxDrawText d;
        TSetup s;
        s.Width = r.Width;
        s.WordBreak = true;
        Prepare(d, s, r.Text);
        const auto lines = Lines(d);
        ASSERT_GE(lines.size(), 2u);
        // The added hyphen is part of the line and is measured with it, so a break whose hyphen
        // would overflow does not count as fitting.
        for (const auto& l : lines) EXPECT_LE(LayoutWidth(l), r.Width * 6.25);
        // None of the source texts contains a hyphen, so one at the end of the first line can only
        // come from a syllable break.
        EXPECT_EQ(lines[0].back() == u'-', r.Hyphenated) << WideToUtf8(lines[0]);
    }
    // The exact place: the largest allowed break that fits.
    TfrxDrawText d;
    TSetup s;
    s.WordBreak = true;
    // The width is derived from the wanted line plus two layout pixels of slack, so the expected
    // break does not depend on the metrics of the installed font.
    s.Width = (LayoutWidth(u"програм-") + 2) / 6.25;
    Prepare(d, s, u"программирование");
    EXPECT_EQ(Lines(d), (std::vector<std::u16string>{u"програм-", u"мирова-", u"ние"}));
    // With slightly more room the break moves on by one letter: it may also fall after the vowel
    // "и", since the next letter is not "Й", and the later of two fitting places is taken.
    s.Width = (LayoutWidth(u"программи-") + 2) / 6.25;
    Prepare(d, s, u"программирование");
    EXPECT_EQ(Lines(d).at(0), u"программи-");
    // Latin words have no syllables: cut before the overflowing character.
    s.Width = (LayoutWidth(u"abcdef") + 2) / 6.25;
    Prepare(d, s, u"abcdefghij");
    EXPECT_EQ(Lines(d).at(0), u"abcdef");
}

// The flags follow from the three lines: 1 marks the first line of a paragraph, 2 its last, and 3
// a line that is both, like "four".
TEST(DrawText, BreaksAtTheLastSpaceAndSetsParagraphFlags) {
    TfrxDrawText d;
    TSetup s;
    s.Width = (LayoutWidth(u"one two") + 3) / 6.25;
    Prepare(d, s, u"one two three\r\nfour");
    EXPECT_EQ(Lines(d), (std::vector<std::u16string>{u"one two", u"three", u"four"}));
    const TWideStrings& w = d.WrappedLines();
    EXPECT_EQ(w.Flags(0), 1);
    EXPECT_EQ(w.Flags(1), 2);
    EXPECT_EQ(w.Flags(2), 3);
    TWideStrings t;
    t.SetText(u"one two three");
    // The second argument says that the text continues a paragraph begun earlier, so its first
    // line does not get the flag of a paragraph start.
    d.SetText(t, true);
    EXPECT_EQ(d.WrappedLines().Flags(0), 0);
    // Takes the end flag off the last line, for a paragraph that goes on beyond this text: "three"
    // drops from 2 to 0.
    d.SetLastParaBreak();
    EXPECT_EQ(d.WrappedLines().Flags(1), 0);
}

// The width holds two words with 3 layout pixels to spare. The gap takes 10 * 6.25 = 62.5 of them
// from the first line, which is left with one word, while the second line has its full width
// again.
TEST(DrawText, ParagraphGapNarrowsTheFirstLineOnly) {
    TfrxDrawText d;
    TSetup s;
    s.Width = (LayoutWidth(u"aaa aaa") + 3) / 6.25;
    s.ParagraphGap = 10;
    Prepare(d, s, u"aaa aaa aaa aaa");
    EXPECT_EQ(Lines(d), (std::vector<std::u16string>{u"aaa", u"aaa aaa", u"aaa"}));
}

// "aa bb" would fit, but the space after "bb" is protected by the tag, so the break goes back to
// the space before it and "bb cc" moves down as one piece.
TEST(DrawText, NoWrapSpacesAreNoCandidates) {
    TfrxDrawText d;
    TSetup s;
    s.Tags = true;
    s.Width = (LayoutWidth(u"aa bb") + 3) / 6.25;
    Prepare(d, s, u"aa <nowrap>bb cc</nowrap> dd");
    EXPECT_EQ(Lines(d), (std::vector<std::u16string>{u"aa", u"bb cc", u"dd"}));
}

// A width of 2 is 12.5 layout pixels, less than one W. Each line still takes one character, since
// otherwise the wrapping would never get to the end of the text.
TEST(DrawText, FirstCharacterThatDoesNotFitStandsAlone) {
    TfrxDrawText d;
    TSetup s;
    s.Width = 2;
    Prepare(d, s, u"WW");
    EXPECT_EQ(Lines(d), (std::vector<std::u16string>{u"W", u"W"}));
}

// Wraps one paragraph of 36000 characters and accounts for all of them.
TEST(DrawText, LinesLongerThanTheWidthBufferGrowIt) {
    TfrxDrawText d;
    TSetup s;
    std::u16string text;
    for (int i = 0; i < 12000; ++i) text += u"ab ";
    Prepare(d, s, text);
    // One is added per line for the space dropped at its break. The last line has no such break,
    // hence the one extra in the expected total.
    size_t total = 0;
    for (const auto& l : Lines(d)) total += l.size() + 1;
    EXPECT_EQ(total, text.size() + 1);  // the last line keeps the closing space
    EXPECT_GT(d.WrappedLines().Count(), 100);
}

// Tags that are understood vanish from the visible text and set the style and colour of its
// characters. Unknown tags, a space after the bracket and a missing or unknown colour leave the
// source visible as it stands.
TEST(DrawText, Tags) {
    struct Row {
        const char16_t* Source;
        const char16_t* Visible;
        uint8_t FirstStyle;
        TColor FirstColor;
    };
    // The style is a sum of bits: bold 1, italic and underline together 6, strikeout 8. Colours
    // are stored with red in the lowest byte, so "#FF0000" becomes 0x0000FF. A pair of tags around
    // nothing leaves an empty line, stored as one space without style.
    const Row rows[] = {
        {u"<b>bold</b> plain", u"bold plain", 1, clBlack},
        {u"<B>Bold</B>", u"Bold", 1, clBlack},
        {u"<i><u>x</u></i>", u"x", 6, clBlack},
        {u"<strike>s</strike>", u"s", 8, clBlack},
        {u"<x>y</x>", u"<x>y</x>", 0, clBlack},
        {u"< b>z", u"< b>z", 0, clBlack},
        {u"<font color=\"#FF0000\">r</font>", u"r", 0, 0x0000FF},
        {u"<font color=red>r</font>", u"r", 0, 0x0000FF},
        {u"<font color  =  \"#0000FF\">b</font>", u"b", 0, 0xFF0000},
        {u"<font color=nocolour>n", u"<font color=nocolour>n", 0, clBlack},
        {u"<font color=>n", u"<font color=>n", 0, clBlack},
        {u"<b></b>", u" ", 0, clBlack},
    };
    for (const Row& r : rows) {
        TfrxDrawText d;
        TSetup s;
        s.Tags = true;
        Prepare(d, s, r.Source);
        ASSERT_EQ(d.WrappedLines().Count(), 1);
        EXPECT_EQ(d.WrappedLines().Get(0), r.Visible);
        const TfrxHTMLTags& tags = d.Tags().at(0);
        // There is one entry for each visible character, which is why the entries can be indexed
        // with the position in the line.
        ASSERT_EQ(tags.size(), d.WrappedLines().Get(0).size());
        EXPECT_EQ(tags[0].Style, r.FirstStyle);
        EXPECT_EQ(tags[0].Color, r.FirstColor);
    }
    TfrxDrawText d;
    TSetup s;
    s.Tags = true;
    Prepare(d, s, u"<b>ab</b>c<sub>1</sub><sup>2</sup>");
    const TfrxHTMLTags& t = d.Tags().at(0);
    // The visible text is "abc12". Position counts from zero in the source, tags included, so "a"
    // is at 3. Default is true on "b", which keeps the style of "a", and false on "c", where bold
    // ends: it marks an unchanged style, not a plain one.
    ASSERT_EQ(t.size(), 5u);
    EXPECT_EQ(t[0].Position, 3);
    EXPECT_TRUE(t[1].Default);
    EXPECT_EQ(t[2].Style, 0);
    EXPECT_FALSE(t[2].Default);
    // Both script tags reduce size 10 to 7; AddY is what tells the subscript from the superscript.
    EXPECT_EQ(t[3].Size, 7);
    EXPECT_TRUE(t[3].AddY && t[3].Small);
    EXPECT_EQ(t[4].Size, 7);
    EXPECT_FALSE(t[4].AddY);
    // Without tags allowed the text is shown as it is.
    s.Tags = false;
    Prepare(d, s, u"<b>ab</b>");
    EXPECT_EQ(d.WrappedLines().Get(0), u"<b>ab</b>");
}

// GetOutBoundsText returns the lines beyond the height and also removes them from the drawer, so
// GetInBoundsText and the line count afterwards describe only the part that was kept.
TEST(DrawText, CuttingKeepsTheLinesThatFit) {
    TfrxDrawText d;
    TSetup s;
    s.Height = 2 * 15.28;  // + 1 fits two whole lines
    Prepare(d, s, u"one\r\ntwo\r\nthree\r\nfour\r\nfive");
    // Starts as true so that the false expected below must have been written by the call. The cut
    // falls between two paragraphs and breaks none.
    bool paraBreak = true;
    EXPECT_EQ(d.GetOutBoundsText(paraBreak), u"three\r\nfour\r\nfive");
    EXPECT_FALSE(paraBreak);
    EXPECT_EQ(d.GetInBoundsText(), u"one\r\ntwo");
    EXPECT_EQ(d.WrappedLines().Count(), 2);

    // A paragraph going on in the rest: its leading space is dropped.
    s.Width = (LayoutWidth(u"aaa bbb") + 3) / 6.25;
    s.Height = 15.28;
    Prepare(d, s, u"aaa bbb ccc ddd");
    EXPECT_EQ(d.GetOutBoundsText(paraBreak), u"ccc ddd");
    EXPECT_TRUE(paraBreak);
    // The space at the cut stays with the kept part, so the kept text and the rest together still
    // spell the source.
    EXPECT_EQ(d.GetInBoundsText(), u"aaa bbb ");

    // Everything fits: no rest.
    s.Height = 100;
    Prepare(d, s, u"aaa");
    EXPECT_EQ(d.GetOutBoundsText(paraBreak), u"");
    EXPECT_EQ(d.GetInBoundsText(), u"aaa");
}

// The hyphen belongs to the kept line and not to the rest, which starts with the next letter. The
// height of 15 is enough for the line of 15.28 because of the unit that is added to it.
TEST(DrawText, CuttingAHyphenatedLineKeepsTheHyphen) {
    TfrxDrawText d;
    TSetup s;
    s.WordBreak = true;
    s.Width = (LayoutWidth(u"програм-") + 2) / 6.25;
    s.Height = 15;
    Prepare(d, s, u"программирование");
    bool paraBreak = false;
    EXPECT_EQ(d.GetOutBoundsText(paraBreak), u"мирование");
    EXPECT_TRUE(paraBreak);
    EXPECT_EQ(d.GetInBoundsText(), u"програм-");
}

// One line fits, so the cut falls just before the tags. The rest has to be a tagged text in its
// own right, with its style and colour both opened and closed, because it will be drawn by itself.
TEST(DrawText, RestOfATaggedMemoRestoresItsStyle) {
    TfrxDrawText d;
    TSetup s;
    s.Tags = true;
    s.Height = 15.28;
    Prepare(d, s, u"plain\r\n<b><font color=\"#00FF00\">green</font></b>");
    bool paraBreak = false;
    EXPECT_EQ(d.GetOutBoundsText(paraBreak), u"<b><font color=\"#00FF00\">green</font></b>");
}

// Paragraphs of words, some empty, long enough that the later ones wrap
// only when their lines are asked for.
std::vector<std::u16string> LongParagraphs() {
    const char16_t* words[] = {u"отчёт", u"сумма", u"итого", u"report", u"total", u"12 345,67", u"накладная"};
    // The seed is fixed and the numbers are reduced with the remainder operator instead of a
    // library distribution, so the same paragraphs come out on every run and with every standard
    // library.
    std::mt19937 rng(3);
    std::vector<std::u16string> out;
    size_t total = 0;
    while (total < 30000) {
        std::u16string p;
        // About one paragraph in seven is empty; the others aim at 50 to 449 characters and may
        // run over by part of a word.
        const size_t len = rng() % 7 == 0 ? 0 : 50 + rng() % 400;
        while (p.size() < len) {
            if (!p.empty()) p += u' ';
            p += words[rng() % std::size(words)];
        }
        total += p.size() + 2;
        out.push_back(p);
    }
    return out;
}

// Puts line ends between the paragraphs but none after the last, so the text has exactly as many
// paragraphs as the list.
std::u16string Joined(const std::vector<std::u16string>& Paragraphs) {
    std::u16string s;
    for (size_t i = 0; i < Paragraphs.size(); ++i) s += (i ? u"\r\n" : u"") + Paragraphs[i];
    return s;
}

// Lines with their flags, so that a comparison also notices a paragraph start or end in the wrong
// place.
std::vector<std::pair<std::u16string, int>> LinesAndFlags(TfrxDrawText& d) {
    std::vector<std::pair<std::u16string, int>> out;
    const TWideStrings& w = d.WrappedLines();
    for (int i = 0; i < w.Count(); ++i) out.emplace_back(w.Get(i), w.Flags(i));
    return out;
}

// Wraps each paragraph in a drawer of its own and expects the joined text to give the same lines
// in the same order, with and without tags.
TEST(DrawText, LongTextsWrapAsTheirParagraphsAlone) {
    const std::vector<std::u16string> paragraphs = LongParagraphs();
    for (const bool tags : {false, true}) {
        TSetup s;
        s.Width = 150;
        s.Tags = tags;
        std::vector<std::pair<std::u16string, int>> expected;
        for (const std::u16string& p : paragraphs) {
            // An empty line of a text takes one line (a text of none has none).
            if (p.empty()) {
                // Flag 3, because the single line is both the start and the end of its paragraph.
                expected.emplace_back(u" ", 3);
                continue;
            }
            TfrxDrawText one;
            Prepare(one, s, p);
            const auto lines = LinesAndFlags(one);
            expected.insert(expected.end(), lines.begin(), lines.end());
        }
        TfrxDrawText whole;
        Prepare(whole, s, Joined(paragraphs));
        EXPECT_EQ(whole.LineCount(), static_cast<int>(expected.size())) << tags;
        EXPECT_EQ(LinesAndFlags(whole), expected) << tags;
        // Prepared afresh, so that the height is asked of a text whose lines have not been fetched
        // yet.
        Prepare(whole, s, Joined(paragraphs));
        EXPECT_NEAR(static_cast<double>(whole.CalcHeight()), expected.size() * 15.28, 1e-6) << tags;
    }
}

// Cuts a long text as a report does when a memo runs over many pages, and expects the kept lines
// of all pages to equal the lines of the uncut text.
TEST(DrawText, CuttingALongTextPageByPageKeepsEveryLine) {
    const std::u16string text = Joined(LongParagraphs());
    TSetup s;
    s.Width = 150;
    TfrxDrawText reference;
    Prepare(reference, s, text);
    const auto expected = LinesAndFlags(reference);
    ASSERT_GT(expected.size(), 500u);

    TfrxDrawText d;
    s.Height = 20 * 15.28;
    // The font keeps its initial name and size, while the reference is set to Arial 10 by Prepare;
    // the comparison holds only as long as both lay out alike.
    TGraphicFont f;
    TWideStrings memo;
    memo.SetText(text);
    bool continues = false;
    std::vector<std::pair<std::u16string, int>> kept;
    int pages = 0;
    for (;;) {
        d.SetFont(f);
        d.SetOptions(true, false, 0, true, true, false, false);
        d.SetGaps(0, 0, 2);
        const TfrxRect r{0, 0, s.Width, s.Height};
        d.SetDimensions(1, 1, 1, r, r);
        // Whether the last page ended inside a paragraph is passed on here; without it the first
        // line of the rest would be flagged as a new paragraph and differ from the reference.
        d.SetText(memo, continues);
        bool lastParaBreak = false;
        const WideString rest = d.GetOutBoundsText(lastParaBreak);
        const auto lines = LinesAndFlags(d);
        ++pages;
        // A page that leaves a rest must be full: 20 * 15.28 + 1 holds exactly 20 lines. Only the
        // last page may have fewer.
        if (!rest.empty()) {
            ASSERT_EQ(lines.size(), 20u) << pages;
        }
        kept.insert(kept.end(), lines.begin(), lines.end());
        if (rest.empty()) break;
        memo.SetText(rest);
        continues = lastParaBreak;
    }
    // Rounds up: 501 lines would need (501 + 19) / 20 = 26 pages.
    EXPECT_EQ(pages, static_cast<int>((expected.size() + 19) / 20));
    EXPECT_EQ(kept, expected);
}

// CutText shortens the given strings themselves instead of returning the rest. Both ways are run
// side by side, and after every page the kept text, the lines, the flags and the remaining text
// must agree.
TEST(DrawText, CuttingInPlaceGivesWhatTheRestWouldGive) {
    struct Row {
        const char* What;
        bool Tags, WordBreak;
        Extended ParagraphGap;
        std::u16string Text;
    };
    std::u16string tagged, words, mixed;
    for (int i = 0; i < 40; ++i) {
        // The bold and italic tags overlap instead of nesting, so cuts can fall where either or
        // both styles are open.
        tagged += u"plain <b>bold <i>both</b> italic</i> <font color=\"#FF0000\">red</font> text ";
        if (i % 7 == 6) tagged += u"\r\n\r\n";
        words += u"программирование отчётов ";
        if (i % 9 == 8) words += u"\r\n";
    }
    mixed = Joined(LongParagraphs());
    const Row rows[] = {
        {"plain", false, false, 0, mixed},
        {"paragraph gap", false, false, 4, mixed},
        {"tags", true, false, 0, tagged},
        {"word break", false, true, 0, words},
        {"one long word", false, false, 0, std::u16string(3000, u'x')},
        {"empty lines", false, false, 0, u"a\r\n\r\n\r\nb b b b b b b b b b b b b b b b\r\n\r\n"},
    };
    for (const Row& r : rows) {
        TSetup s;
        s.Width = 120;
        s.Height = 6 * 15.28;
        s.Tags = r.Tags;
        s.WordBreak = r.WordBreak;
        s.ParagraphGap = r.ParagraphGap;
        TGraphicFont f;
        auto setUp = [&](TfrxDrawText& d) {
            d.SetFont(f);
            d.SetOptions(true, s.Tags, 0, true, true, s.WordBreak, false);
            d.SetGaps(s.ParagraphGap, 0, 2);
            const TfrxRect rect{0, 0, s.Width, s.Height};
            d.SetDimensions(1, 1, 1, rect, rect);
        };
        TWideStrings byRest, inPlace;
        byRest.SetText(r.Text);
        inPlace.SetText(r.Text);
        bool restContinues = false, placeContinues = false;
        for (int page = 0;; ++page) {
            // A cut that made no progress would repeat the same page forever; the limit turns that
            // into a failure.
            ASSERT_LT(page, 10000) << r.What;
            TfrxDrawText a, b;
            setUp(a);
            a.SetText(byRest, restContinues);
            // The two flags start out different, so on a page where the result is false CutText
            // must have written its own.
            bool aBreak = false, bBreak = true;
            const WideString rest = a.GetOutBoundsText(aBreak);
            setUp(b);
            const bool more = b.CutText(inPlace, placeContinues, bBreak);
            ASSERT_EQ(b.GetInBoundsText(), a.GetInBoundsText()) << r.What << " page " << page;
            ASSERT_EQ(LinesAndFlags(b), LinesAndFlags(a)) << r.What << " page " << page;
            ASSERT_EQ(bBreak, aBreak) << r.What << " page " << page;
            ASSERT_EQ(more, !rest.empty()) << r.What << " page " << page;
            // The last page has no rest. The strings cut in place must then be empty, and no
            // further text is set.
            if (rest.empty()) {
                EXPECT_EQ(inPlace.Count(), 0) << r.What;
                break;
            }
            byRest.SetText(rest);
            ASSERT_TRUE(inPlace == byRest) << r.What << " page " << page;
            restContinues = aBreak;
            placeContinues = bBreak;
        }
    }
}

// Each thread prepares its own drawer twenty times and must arrive at the lines worked out
// beforehand on one thread.
TEST(DrawText, TwoReportsOnTwoThreadsGiveTheSameLines) {
    std::u16string text;
    for (int i = 0; i < 200; ++i) text += u"слово word ";
    TSetup s;
    s.Width = 90;
    TfrxDrawText alone;
    Prepare(alone, s, text);
    const auto expected = Lines(alone);
    std::vector<std::u16string> got[2];
    auto run = [&](int k) {
        TfrxDrawText d;
        for (int rep = 0; rep < 20; ++rep) {
            // The lock is held from the preparation until the lines have been copied out, so the
            // drawer is not read outside it.
            std::lock_guard<std::mutex> g(d.Lock());
            Prepare(d, s, text);
            // Each thread writes only its own element, and the elements are read after both joins,
            // so the results need no lock.
            got[k] = Lines(d);
        }
    };
    std::thread a(run, 0), b(run, 1);
    a.join();
    b.join();
    EXPECT_EQ(got[0], expected);
    EXPECT_EQ(got[1], expected);
}

// --- checked against the font files ---

std::string FontFile(const std::string& pattern) {
    // Asks fontconfig for the file of the best match. The pattern is placed between single quotes
    // in a shell command and must not contain one itself. If the command cannot be started the
    // result is empty, which the caller checks.
    FILE* p = popen(("fc-match -f '%{file}' '" + pattern + "' 2>/dev/null").c_str(), "r");
    if (!p) return {};
    char buf[512];
    std::string out;
    while (fgets(buf, sizeof buf, p)) out += buf;
    pclose(p);
    return out;
}

// Wraps each row with the drawer, hands the same font file, sizes and text to a Python script that
// reads the font itself, and compares the breaks. Without fontTools the test is skipped and does
// not fail.
TEST(DrawText, LineBreaksMatchTheFontFiles) {
    // Debian's own interpreter: that is where python3-fonttools installs.
    const std::string python = std::system("test -x /usr/bin/python3") == 0 ? "/usr/bin/python3" : "python3";
    if (std::system((python + " -c 'import fontTools' >/dev/null 2>&1").c_str()) != 0)
        GTEST_SKIP() << "python3 with fontTools (python3-fonttools) is not installed";
    struct Row {
        const char* Font;
        // Must name the same face as Font and Style together, so a row with style 1 has a bold
        // pattern; otherwise the two sides would measure different fonts.
        const char* Pattern;
        int Size;
        uint8_t Style;
        Extended Width;
        bool WordBreak;
        const char16_t* Text;
    };
    const char16_t* latin = u"The quick brown fox jumps over the lazy dog while the report keeps on printing";
    const char16_t* cyr = u"Съешь же ещё этих мягких французских булок, да выпей чаю; широкая электрификация";
    const Row rows[] = {
        {"Arial", "Arial", 10, 0, 120, false, latin},
        {"Arial", "Arial", 8, 0, 75, false, latin},
        {"Arial", "Arial:bold", 12, 1, 150, false, latin},
        {"Times New Roman", "Times New Roman", 10, 0, 100, false, cyr},
        {"Times New Roman", "Times New Roman", 14, 0, 130, true, cyr},
        {"Courier New", "Courier New", 9, 0, 90, false, cyr},
        {"Arial", "Arial:bold", 11, 1, 95, true, cyr},
        {"Arial", "Arial", 10, 0, 50, false, u"Supercalifragilisticexpialidocious words"},
        {"Arial", "Arial", 10, 0, 50, true, u"электрификация индустриализация"},
        {"Arial", "Arial", 16, 0, 140, true, u"Достопримечательности железнодорожного вокзала"},
    };
    const std::string script = QREP_SOURCE_DIR "/tests/report/model/draw_text_breaks.py";
    // One file per process: other test runs may be at this point at once.
    const std::string input = ::testing::TempDir() + "draw_text_breaks_" + std::to_string(getpid()) + ".txt";
    std::vector<std::vector<std::u16string>> ours;
    {
        // The stream belongs to the inner block, so the file is flushed and closed before the
        // script is started.
        std::ofstream f(input);
        for (const Row& r : rows) {
            const std::string file = FontFile(r.Pattern);
            ASSERT_FALSE(file.empty()) << r.Pattern;
            // One line per row, separated by tabs: font file, pixel size, width in layout pixels,
            // word break and text. The first row gives size 83 and width 120 * 6.25 = 750.
            f << file << '\t' << static_cast<int>(std::nearbyint(r.Size * 600.0 / 72)) << '\t'
              << static_cast<double>(r.Width * 6.25) << '\t' << (r.WordBreak ? 1 : 0) << '\t'
              << WideToUtf8(r.Text) << '\n';
            TfrxDrawText d;
            TSetup s;
            s.Font = r.Font;
            s.Size = r.Size;
            s.Style = r.Style;
            s.Width = r.Width;
            s.WordBreak = r.WordBreak;
            Prepare(d, s, r.Text);
            ours.push_back(Lines(d));
            // Justified painting leaves the breaks alone.
            d.SetDimensions(1, 1, 1, {0, 0, r.Width, 200}, {0, 0, r.Width, 200});
            TBitmap b(static_cast<int>(r.Width) + 2, 200);
            d.DrawText(b.Canvas(), haBlock, vaTop);
            EXPECT_EQ(Lines(d), ours.back());
        }
    }
    FILE* p = popen((python + " '" + script + "' '" + input + "'").c_str(), "r");
    ASSERT_TRUE(p);
    std::string out;
    char buf[4096];
    while (fgets(buf, sizeof buf, p)) out += buf;
    ASSERT_EQ(pclose(p), 0) << out;
    // Begins with one open row, and each "--" line closes a row by opening the next. As the script
    // also ends its last row that way, an empty one is left over and removed below.
    std::vector<std::vector<std::u16string>> theirs(1);
    size_t at = 0;
    while (at < out.size()) {
        size_t nl = out.find('\n', at);
        // A last line without a line end is still taken whole.
        if (nl == std::string::npos) nl = out.size();
        const std::string line = out.substr(at, nl - at);
        at = nl + 1;
        if (line == "--") theirs.emplace_back();
        else theirs.back().push_back(Utf8ToWide(line));
    }
    theirs.pop_back();
    // Stops the test on a different number of rows, since the loop below uses one index for both
    // lists.
    ASSERT_EQ(theirs.size(), ours.size());
    for (size_t i = 0; i < ours.size(); ++i) {
        EXPECT_EQ(ours[i], theirs[i]) << "row " << i;
        // A text that fits on one line would agree without testing any break, so each row must
        // really wrap.
        EXPECT_GT(ours[i].size(), 1u) << "row " << i;
    }
}

}  // namespace
