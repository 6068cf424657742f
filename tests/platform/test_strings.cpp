/*
 * Checks conversion between 8-bit code pages, UTF-8 and UTF-16, and on top of it case mapping,
 * collation, identifier checks and formatting. Calls without a code page argument use the
 * process-wide page, which these tests expect to be 1251 unless a CodePageGuard is in scope.
 * Expected bytes come from escapes or from the helper A, which converts UTF-8 literals to 1251.
 * The collation tests hold the free functions, TTextCollator and the sort keys to one and the same
 * order.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/strings.h"

namespace {

// ANSI (1251) bytes of a UTF-8 literal, independent of the process code page.
AnsiString A(std::string_view utf8) { return Utf8ToAnsi(utf8, 1251); }

// Switches the process-wide code page for one scope. The old page is read in the initializer list,
// before the constructor body replaces it, and the destructor restores it even when an ASSERT
// leaves the test early. Without that, later tests would run under the wrong page.
class CodePageGuard {
public:
    explicit CodePageGuard(int cp) : FOld(AnsiCodePage()) { SetAnsiCodePage(cp); }
    ~CodePageGuard() { SetAnsiCodePage(FOld); }
private:
    int FOld;
};

TEST(CodePage, Cp1251LettersRoundTripAndMapToCyrillicBlock) {
    for (int b = 0xC0; b <= 0xFF; ++b) {
        const AnsiString s(1, static_cast<char>(b));
        const WideString w = AnsiToWide(s);
        // ASSERT rather than EXPECT, because the next line reads w[0] and needs it to exist.
        ASSERT_EQ(w.size(), 1u);
        // The 64 bytes map in a straight run: 0xE0 gives 0x0410 + 0x20 = 0x0430, the small "а".
        EXPECT_EQ(w[0], 0x0410 + (b - 0xC0)) << b;
        EXPECT_EQ(WideToAnsi(w), s);
        EXPECT_EQ(Utf8ToAnsi(AnsiToUtf8(s)), s);
    }
    // Ё and ё lie outside the straight run checked above, so they get their own check.
    EXPECT_EQ(AnsiToWide("\xA8\xB8"), u"Ёё");
    EXPECT_EQ(AnsiToUtf8("\xB9"), "№");
}

TEST(CodePage, EveryByteRoundTripsInBothPages) {
    for (int cp : {1251, 1252}) {
        CodePageGuard guard(cp);
        for (int b = 0; b < 256; ++b) {
            const AnsiString s(1, static_cast<char>(b));
            // This includes bytes the page leaves undefined: they too must become a character that
            // leads back to the same byte.
            EXPECT_EQ(WideToAnsi(AnsiToWide(s)), s) << cp << " " << b;
        }
    }
}

TEST(CodePage, SpecialMappings) {
    EXPECT_EQ(AnsiCharToUnicode(0x98), U'\u0098');  // undefined in 1251
    EXPECT_EQ(AnsiCharToUnicode(0x88), U'€');
    {
        CodePageGuard guard(1252);
        EXPECT_EQ(AnsiCharToUnicode(0x80), U'€');
        EXPECT_EQ(AnsiCharToUnicode(0xE9), U'é');
        EXPECT_EQ(AnsiCharToUnicode(0x9F), U'Ÿ');
        // 1252 has é but no Ж, so the first character turns into "?" and the second into its byte.
        EXPECT_EQ(WideToAnsi(u"Жé"), "?\xE9");
    }
    // The guard's scope has ended and 1251 is back, so the result is reversed: Ж has a byte and é
    // does not.
    EXPECT_EQ(WideToAnsi(u"Жé"), "\xC6?");
    EXPECT_EQ(WideToAnsi(u"a\U0001F600b"), "a?b");  // one '?' per character, not per code unit
}

TEST(CodePage, SingleBytePagesOfFontCharsets) {
    struct TCase { int CodePage; unsigned char Byte; char16_t Char; };
    // Byte 0xE0 appears under several pages and must read as а in 1251, à in 1252, א in 1255 and р
    // in 866, which shows that the page argument decides and not the process page.
    for (TCase c : {TCase{1250, 0xE8, u'č'}, {1250, 0x8A, u'Š'}, {1251, 0xE0, u'а'}, {1252, 0xE0, u'à'},
                    {1253, 0xE1, u'α'}, {1253, 0xA2, u'Ά'}, {1254, 0xFD, u'ı'}, {1255, 0xE0, u'א'},
                    {1255, 0xCA, u'\u05BA'}, {1256, 0xC7, u'ا'}, {1257, 0xE8, u'č'}, {1258, 0xF0, u'đ'},
                    {1258, 0xCC, u'\u0300'}, {874, 0xA1, u'ก'}, {874, 0x80, u'€'}, {866, 0xE0, u'р'},
                    {866, 0xFF, u'\u00A0'}, {10000, 0x8A, u'ä'},
                    // undefined: the C1 control below 0xA0, the replacement character above
                    {1253, 0x81, u'\u0081'}, {1253, 0xAA, u'\uFFFD'}, {874, 0xFC, u'\uFFFD'},
                    // a page the platform does not know reads as 1251
                    {932, 0xE0, u'а'}}) {
        const AnsiString s(1, static_cast<char>(c.Byte));
        EXPECT_EQ(AnsiToWide(s, c.CodePage), WideString(1, c.Char)) << c.CodePage << " " << int(c.Byte);
        // U+FFFD has no byte and comes back as "?", while an undefined byte read as a C1 control
        // does return: 0x81 in 1253 becomes U+0081 and then 0x81 again.
        EXPECT_EQ(WideToAnsi(WideString(1, c.Char), c.CodePage), c.Char == u'\uFFFD' ? "?" : s) << c.CodePage;
    }
    for (int cp : {1250, 1251, 1252, 1253, 1254, 1255, 1256, 1257, 1258, 874, 866, 10000}) {
        EXPECT_TRUE(IsSupportedCodePage(cp)) << cp;
        for (int b = 0; b < 256; ++b) {
            const AnsiString s(1, static_cast<char>(b));
            const WideString w = AnsiToWide(s, cp);
            ASSERT_EQ(w.size(), 1u);
            if (b < 0x80) {
                EXPECT_EQ(w[0], b) << cp << " " << b;
            }
            // U+FFFD does not tell which byte it came from, so the round trip is asked only of
            // bytes that have a character of their own.
            if (w[0] != u'\uFFFD') {
                EXPECT_EQ(WideToAnsi(w, cp), s) << cp << " " << b;
            }
        }
        EXPECT_EQ(Utf8ToAnsi("\xE2\x98\x83", cp), "?") << cp;  // a snowman is in none of them
    }
    // Unsupported does not mean that conversion fails: 932 is refused here, yet the table above
    // reads its byte 0xE0 as 1251 does.
    for (int cp : {0, 932, 936, 65001}) EXPECT_FALSE(IsSupportedCodePage(cp)) << cp;
}

TEST(Utf8, MalformedInputBecomesReplacementCharacters) {
    struct Case { std::string in; std::u16string out; };
    // The number of replacements depends on where a sequence breaks. If the second byte cannot
    // follow the first, each byte is replaced alone, so ED A0 80 gives three; a correct beginning
    // that is merely cut short, such as E2 82, gives one.
    const Case cases[] = {
        {"ok", u"ok"},
        {"\xD0\x96", u"Ж"},
        {"\xF0\x9F\x98\x80", u"\U0001F600"},
        {"\xFF", u"\uFFFD"},
        {"a\x80z", u"a\uFFFDz"},
        {"\xC0\xAF", u"\uFFFD\uFFFD"},            // overlong '/'
        {"\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD"},  // overlong, second byte out of range
        {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},  // encoded surrogate
        {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
        {"\xE2\x82", u"\uFFFD"},                  // truncated at the end
        {"\xE2\x82x", u"\uFFFDx"},                // truncated before ASCII
        {std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
    };
    for (const auto& c : cases) EXPECT_EQ(Utf8ToWide(c.in), c.out) << c.in;
}

TEST(Utf8, LoneSurrogatesAreReplacedOnOutput) {
    EXPECT_EQ(WideToUtf8(u"Ж\U0001F600"), "Ж\xF0\x9F\x98\x80");
    // The unpaired high surrogate becomes EF BF BD, the UTF-8 form of U+FFFD, and must not swallow
    // the "x" after it.
    EXPECT_EQ(WideToUtf8(std::u16string(1, u'\xD800') + u"x"), "\xEF\xBF\xBDx");
    EXPECT_EQ(WideToUtf8(std::u16string(1, u'\xDC00')), "\xEF\xBF\xBD");
}

TEST(CaseMapping, CyrillicAndLatinThroughTheCodePage) {
    EXPECT_EQ(AnsiUpperCase(A("привет, ёж! abc 123")), A("ПРИВЕТ, ЁЖ! ABC 123"));
    EXPECT_EQ(AnsiLowerCase(A("ПРИВЕТ, ЁЖ! ABC")), A("привет, ёж! abc"));
    EXPECT_EQ(AnsiUpperCase("\xB9\x98\xB5"), "\xB9\x98\xB5");  // №, undefined byte, µ stay
    for (int b = 0xE0; b <= 0xFF; ++b) {
        // In this range the two cases lie 0x20 apart, so 0xE0 pairs with 0xC0. Ё and ё do not
        // follow that rule and are covered by the phrases above.
        const AnsiString lo(1, static_cast<char>(b)), up(1, static_cast<char>(b - 0x20));
        EXPECT_EQ(AnsiUpperCase(lo), up);
        EXPECT_EQ(AnsiLowerCase(up), lo);
    }
    EXPECT_TRUE(SameText(A("Ёлка"), A("ёЛКА")));
    // Only case is ignored: ё and е remain different letters.
    EXPECT_FALSE(SameText(A("Ёлка"), A("елка")));
    EXPECT_FALSE(SameText("ab", "abc"));
    EXPECT_EQ(WideUpperCase(u"ёжik"), u"ЁЖIK");
    EXPECT_EQ(WideLowerCase(u"ЁЖIK"), u"ёжik");
    EXPECT_TRUE(SameWideText(u"Привет", u"пРИВЕТ"));
    EXPECT_FALSE(SameWideText(u"Привет", u"Привед"));
}

TEST(Collation, RussianOrder) {
    // Latin letters come before Cyrillic ones, unlike ICU's own "ru" order.
    const char* ordered[] = {"1", "10", "2", "a", "b", "z", "а", "б", "е", "ё", "ж", "я"};
    // Each string is compared with its neighbour in both directions. "10" before "2" shows that
    // digits are ordered as characters and not by numeric value.
    for (size_t i = 0; i + 1 < std::size(ordered); ++i) {
        const AnsiString a = A(ordered[i]), b = A(ordered[i + 1]);
        EXPECT_EQ(AnsiCompareStr(a, b), -1) << ordered[i] << " " << ordered[i + 1];
        EXPECT_EQ(AnsiCompareStr(b, a), 1);
        EXPECT_EQ(AnsiCompareText(a, b), -1);
    }
}

TEST(Collation, CaseSensitivity) {
    const AnsiString lower = A("привет"), upper = A("ПРИВЕТ"), mixed = A("Привет");
    EXPECT_EQ(AnsiCompareText(mixed, upper), 0);
    EXPECT_EQ(AnsiCompareText(lower, upper), 0);
    EXPECT_NE(AnsiCompareStr(mixed, upper), 0);
    EXPECT_EQ(AnsiCompareStr(lower, upper), -1);  // lower case first
    EXPECT_EQ(AnsiCompareStr(mixed, mixed), 0);
    // Case decides only among otherwise equal strings.
    EXPECT_EQ(AnsiCompareStr(A("Ааа"), A("абб")), -1);
    // At secondary strength accents still count.
    EXPECT_NE(AnsiCompareText(A("е"), A("ё")), 0);
    EXPECT_EQ(WideCompareText(u"Привет", u"ПРИВЕТ"), 0);
    EXPECT_EQ(WideCompareStr(u"а", u"б"), -1);
    EXPECT_EQ(WideCompareStr(u"", u"а"), -1);
}

TEST(Collation, CollatorAgreesWithFreeFunctionsAndSortKeys) {
    // The flag means "ignore case", so cs is matched with AnsiCompareStr and ci with
    // AnsiCompareText.
    TTextCollator cs(false), ci(true);
    const char* words[] = {"", "0", "007", "7", "10", "abc", "ABC", "Abc", "ёж", "Ёж", "еж", "ель",
                           "яма", "Яма", "a-b", "ab", "long long long long long long text"};
    for (const char* x : words)
        for (const char* y : words) {
            const AnsiString a = A(x), b = A(y);
            EXPECT_EQ(cs.Compare(a, b), AnsiCompareStr(a, b)) << x << " " << y;
            EXPECT_EQ(ci.Compare(a, b), AnsiCompareText(a, b)) << x << " " << y;
            EXPECT_EQ(cs.Compare(a, b), cs.CompareWide(AnsiToWide(a), AnsiToWide(b)));
            const int keyOrder = cs.SortKey(a).compare(cs.SortKey(b));
            // string::compare promises only a sign, so its result is reduced to -1, 0 or 1 before
            // it is held against Compare.
            EXPECT_EQ(keyOrder < 0 ? -1 : (keyOrder > 0 ? 1 : 0), cs.Compare(a, b)) << x << " " << y;
            EXPECT_EQ(ci.SortKey(a) == ci.SortKey(b), ci.Compare(a, b) == 0) << x << " " << y;
        }
    // A key contains no zero byte, not even as a terminator at its end.
    EXPECT_EQ(ci.SortKey(A("абв")).find('\0'), std::string::npos);
}

TEST(Collation, LongStringsBeyondTheStackBuffer) {
    // The strings agree for 1000 characters and differ only in the one after, so a comparison that
    // cut its input would report them equal.
    const AnsiString a(1000, '\xE0'), b = a + "\xE1";
    EXPECT_EQ(AnsiCompareStr(a, b), -1);
    EXPECT_EQ(AnsiCompareText(AnsiUpperCase(a), a), 0);
}

TEST(Collation, SafeFromSeveralThreads) {
    std::vector<std::thread> threads;
    std::atomic<int> wrong{0};
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            // The bytes are "аб" and "АВ" in 1251: the first letters match apart from case, and б
            // before В gives -1. Threads only count mismatches, and the total is read after all of
            // them have joined.
            for (int i = 0; i < 2000; ++i)
                if (AnsiCompareText("\xE0\xE1", "\xC0\xC2") != -1) ++wrong;
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(wrong, 0);
}

TEST(Identifiers, IsValidIdent) {
    for (const char* ok : {"a", "_", "Field1", "_x_9", "Z"}) EXPECT_TRUE(IsValidIdent(ok)) << ok;
    // The last entry is a letter in 1251, but an identifier takes only ASCII letters.
    for (const char* bad : {"", "1a", "a b", "a-b", "a.b", "\xC0"}) EXPECT_FALSE(IsValidIdent(bad)) << bad;
}

TEST(Formatting, IntToStrAndFormat) {
    EXPECT_EQ(IntToStr(0), "0");
    // The smallest value has no positive counterpart in 64 bits, so negating it before printing
    // would overflow.
    EXPECT_EQ(IntToStr(INT64_MIN), "-9223372036854775808");
    EXPECT_EQ(Format("Field '%s' not found", {"Name"}), "Field 'Name' not found");
    // Arguments arrive as text, so %d inserts its string just as %s does, and %% leaves one
    // percent sign.
    EXPECT_EQ(Format("%s of %d: 100%%", {"1", "2"}), "1 of 2: 100%");
    EXPECT_EQ(Format("%s-%s", {"a"}), "a-");  // missing arguments leave nothing
    // An unknown specifier and a lone percent sign at the end are copied through unchanged.
    EXPECT_EQ(Format("%x %", {"a"}), "%x %");
}

}  // namespace

TEST(Collation, LatinBeforeCyrillicInEveryComparer) {
    // Words as a sorted Russian table shows them: Latin first, then Cyrillic,
    // case deciding only among equal letters.
    const char* ordered[] = {"Apple", "apples", "Zebra", "zoo", "Абрикос", "арбуз", "Ёж", "Яблоко"};
    std::vector<AnsiString> words;
    for (const char* w : ordered) words.push_back(A(w));
    // The views point into the strings of words, so words must be filled before this line and stay
    // unchanged while the views are in use.
    std::vector<std::string_view> views(words.begin(), words.end());
    // The same order must hold with and without case: "Apple" precedes "apples" because it is
    // shorter, not because of its capital.
    for (bool ci : {false, true}) {
        TSortKeys keys = MakeSortKeys(views, ci);
        TTextCollator coll(ci);
        for (size_t i = 0; i + 1 < words.size(); ++i) {
            EXPECT_EQ(coll.Compare(words[i], words[i + 1]), -1) << ordered[i] << " " << ordered[i + 1];
            EXPECT_LT(keys.Key(i).compare(keys.Key(i + 1)), 0) << ordered[i] << " " << ordered[i + 1];
        }
    }
    EXPECT_EQ(AnsiCompareText(A("z"), A("А")), -1);
    EXPECT_EQ(WideCompareText(u"Я", u"a"), 1);
}
