// The library's text forms against the outputs of the reference Pascal
// compiler for the programs in programs/ (made by
// scripts/gen_library_expected.py). Each printed line is "call = result"
// or "call raises message"; every call of the programs is mirrored here by
// the platform function the library calls, so that each difference from
// the reference shows up now. Where we keep a different result on
// purpose, the table of deviations says what we give and why.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>

#include "platform/date_format.h"
#include "platform/exception.h"
#include "platform/number_format.h"
#include "platform/string_list.h"
#include "script/lib/lib_convert.h"
#include "script/lib/lib_format.h"
#include "script/lib/lib_mask.h"
#include "script/lib/lib_strings.h"
#include "script/runtime/host_binding.h"
#include "script/runtime/script.h"

namespace {

// Turns a UTF-8 literal into code page 1251, where a Cyrillic letter is one byte, so that
// positions and lengths count letters: Copy(A("привет"), 2, 3) gives "рив", and "где" has length
// 3. In UTF-8 each of these letters takes two bytes and the results would be cut in the middle.
// Plain ASCII literals are the same bytes in both encodings, so the cases pass them without A.
AnsiString A(std::string_view utf8) { return Utf8ToAnsi(utf8, 1251); }

// The helpers below hand these settings to the platform functions explicitly, so the direct calls
// do not depend on the process-wide FormatSettings(), which RunProgram changes and puts back. The
// object is built on the first call and shared from then on.
const TFormatSettings& Fs() {
    static const TFormatSettings fs = TFormatSettings::Russian();
    return fs;
}

AnsiString F(double v) { return FloatToStr(v, Fs()); }
// The parameter is 64 bits wide so that a result such as Round(1E10) keeps all its digits; plain
// int results simply widen.
AnsiString I(int64_t v) { return IntToStr(v); }
// Gives the words that the BoolText calls in the keys print.
AnsiString B(bool v) { return v ? "True" : "False"; }
// A braced list in a case becomes variants that keep the type of each literal, and the type
// decides the outcome: {2.5} suits '%.0f', while {1} given to '%f' raises, as the deviations table
// records. An integer beyond 32 bits is spelled int64_t{10000000000} for the same reason.
AnsiString Fmt(std::string_view f, Variant::Array args) { return lib::Format(f, args, Fs()); }
AnsiString FF(std::string_view f, double v) { return FormatFloat(f, v, Fs()); }
AnsiString FDT(std::string_view f, TDateTime d) { return FormatDateTime(f, d, Fs()); }
AnsiString Mask(std::string_view m, std::string_view v) { return lib::FormatMaskText(m, v, Fs()); }

// A date is a whole number of days and a time a fraction of a day, so the two add up to one value:
// 5 March 2024, 07:08:09.045. Single-digit parts show whether a picture pads: "d" against "dd" is
// 5 against 05, and the 45 milliseconds tell "z" from "zzz", 45 against 045.
const TDateTime d1 = EncodeDate(2024, 3, 5) + EncodeTime(7, 8, 9, 45);
// The counterpart of d1: two-digit day and month, the last day of a year, and an hour in the
// second half of the day for the am/pm pictures.
const TDateTime d2 = EncodeDate(1999, 12, 31) + EncodeTime(23, 59, 0, 0);

// Lets a procedure that changes its argument be checked like a function. The string comes in by
// value, op edits that copy, and the brackets make an empty result visible: Delete('abcdef', 2, 3)
// gives "[aef]" and SetLength('abcdef', 0) gives "[]".
AnsiString Edit(AnsiString s, const std::function<void(AnsiString&)>& op) {
    op(s);
    return "[" + s + "]";
}

// A comparison promises the sign of its result, not the size, so both sides are reduced to -1, 0
// or 1 before they are compared as text.
AnsiString Sign(int v) { return v < 0 ? "-1" : (v > 0 ? "1" : "0"); }

using Call = std::function<AnsiString()>;
// The call is kept as a function and not as a result, so it runs inside LineOf, where an exception
// becomes part of the line, and after OurLines has set the code page.
struct Case {
    // Has to equal, byte for byte, the part of the expected line before " = " or " raises ". It
    // therefore keeps Pascal's doubled quotes, ''zero'', while the function beside it receives the
    // plain text 'zero'. Two cases may not share a key: OurLines reports the second one.
    const char* Key;  // the call as the program writes it (UTF-8)
    // Returns text in the ANSI code page; LineOf turns it into UTF-8 to match the key and the
    // expected files.
    Call Fn;
};

// clang-format off
const Case kCases[] = {
    // strings.pas
    {"Copy('abcdef', 3, 2)", [] { return lib::Copy("abcdef", 3, 2); }},
    {"Copy('abcdef', 0, 2)", [] { return lib::Copy("abcdef", 0, 2); }},
    {"Copy('abcdef', -3, 2)", [] { return lib::Copy("abcdef", -3, 2); }},
    {"Copy('abcdef', 5, 10)", [] { return lib::Copy("abcdef", 5, 10); }},
    {"Copy('abcdef', 7, 1)", [] { return lib::Copy("abcdef", 7, 1); }},
    {"Copy('abcdef', 2, 0)", [] { return lib::Copy("abcdef", 2, 0); }},
    {"Copy('abcdef', 2, -1)", [] { return lib::Copy("abcdef", 2, -1); }},
    {"Copy('', 1, 1)", [] { return lib::Copy("", 1, 1); }},
    {"IntToStr(Pos('c', 'abc'))", [] { return I(lib::Pos("c", "abc")); }},
    {"IntToStr(Pos('x', 'abc'))", [] { return I(lib::Pos("x", "abc")); }},
    {"IntToStr(Pos('', 'abc'))", [] { return I(lib::Pos("", "abc")); }},
    {"IntToStr(Pos('bc', 'abcbc'))", [] { return I(lib::Pos("bc", "abcbc")); }},
    {"IntToStr(Pos('abcd', 'abc'))", [] { return I(lib::Pos("abcd", "abc")); }},
    {"IntToStr(Pos('B', 'abc'))", [] { return I(lib::Pos("B", "abc")); }},
    {"IntToStr(Pos('ж', 'уже'))", [] { return I(lib::Pos(A("ж"), A("уже"))); }},
    {"Copy('привет', 2, 3)", [] { return lib::Copy(A("привет"), 2, 3); }},
    {"Uppercase('ёлка Ёж')", [] { return lib::Uppercase(A("ёлка Ёж")); }},
    {"Lowercase('MiXeD 123')", [] { return lib::Lowercase("MiXeD 123"); }},
    {"NameCase('')", [] { return lib::NameCase(""); }},
    {"NameCase('x')", [] { return lib::NameCase("x"); }},
    {"Trim('a')", [] { return lib::Trim("a"); }},
    {"'[' + Trim('  a b  ') + ']'", [] { return "[" + lib::Trim("  a b  ") + "]"; }},
    {"'[' + Trim(#9 + 'x' + #13#10) + ']'", [] { return "[" + lib::Trim("\tx\r\n") + "]"; }},
    {"'[' + Trim('   ') + ']'", [] { return "[" + lib::Trim("   ") + "]"; }},
    {"Uppercase('abc xyz')", [] { return lib::Uppercase("abc xyz"); }},
    {"Uppercase('привет, мир ё')", [] { return lib::Uppercase(A("привет, мир ё")); }},
    {"Lowercase('ABC XYZ')", [] { return lib::Lowercase("ABC XYZ"); }},
    {"Lowercase('ПРИВЕТ Ё')", [] { return lib::Lowercase(A("ПРИВЕТ Ё")); }},
    {"NameCase('hELLO wORLD')", [] { return lib::NameCase("hELLO wORLD"); }},
    {"NameCase('иван иВАНОВ')", [] { return lib::NameCase(A("иван иВАНОВ")); }},
    {"NameCase(' a  b')", [] { return lib::NameCase(" a  b"); }},
    {"Chr(65)", [] { return lib::Chr(65); }},
    {"IntToStr(Ord('A'))", [] { return I(lib::Ord("A")); }},
    {"IntToStr(Ord('Я'))", [] { return I(lib::Ord(A("Я"))); }},
    {"IntToStr(Length('abcdef'))", [] { return I(lib::Length(Variant("abcdef"))); }},
    {"IntToStr(Length(''))", [] { return I(lib::Length(Variant(""))); }},
    {"IntToStr(Length('где'))", [] { return I(lib::Length(Variant(A("где")))); }},
    {"ExtractFilePath('/home/user/report.fr3')", [] { return lib::ExtractFilePath("/home/user/report.fr3"); }},
    {"ExtractFilePath('report.fr3')", [] { return lib::ExtractFilePath("report.fr3"); }},
    {"ExtractFilePath('/report.fr3')", [] { return lib::ExtractFilePath("/report.fr3"); }},
    {"ExtractFilePath('/home/user/')", [] { return lib::ExtractFilePath("/home/user/"); }},
    {"CompareText('abc', 'ABD')", [] { return Sign(lib::CompareText("abc", "ABD")); }},
    {"CompareText('abc', 'ABC')", [] { return Sign(lib::CompareText("abc", "ABC")); }},
    {"CompareText('b', 'A')", [] { return Sign(lib::CompareText("b", "A")); }},
    {"CompareText('zoo', 'арбуз')", [] { return Sign(lib::CompareText("zoo", A("арбуз"))); }},
    {"CompareText('Яблоко', 'apple')", [] { return Sign(lib::CompareText(A("Яблоко"), "apple")); }},
    {"CompareText('арбуз', 'Арбуз')", [] { return Sign(lib::CompareText(A("арбуз"), A("Арбуз"))); }},
    {"CompareText('ёж', 'ЁЖ')", [] { return Sign(lib::CompareText(A("ёж"), A("ЁЖ"))); }},
    {"CompareText('еж', 'ёж')", [] { return Sign(lib::CompareText(A("еж"), A("ёж"))); }},
    {"CompareText('', 'a')", [] { return Sign(lib::CompareText("", "a")); }},
    {"CompareText('ab', 'a')", [] { return Sign(lib::CompareText("ab", "a")); }},
    {"Delete('abcdef', 2, 3)", [] { return Edit("abcdef", [](AnsiString& s) { lib::Delete(s, 2, 3); }); }},
    {"Delete('abcdef', 0, 2)", [] { return Edit("abcdef", [](AnsiString& s) { lib::Delete(s, 0, 2); }); }},
    {"Delete('abcdef', 5, 10)", [] { return Edit("abcdef", [](AnsiString& s) { lib::Delete(s, 5, 10); }); }},
    {"Delete('abcdef', 7, 1)", [] { return Edit("abcdef", [](AnsiString& s) { lib::Delete(s, 7, 1); }); }},
    {"Delete('abcdef', 2, -1)", [] { return Edit("abcdef", [](AnsiString& s) { lib::Delete(s, 2, -1); }); }},
    {"Insert('X', 'abc', 2)", [] { return Edit("abc", [](AnsiString& s) { lib::Insert("X", s, 2); }); }},
    {"Insert('X', 'abc', 0)", [] { return Edit("abc", [](AnsiString& s) { lib::Insert("X", s, 0); }); }},
    {"Insert('X', 'abc', 4)", [] { return Edit("abc", [](AnsiString& s) { lib::Insert("X", s, 4); }); }},
    {"Insert('X', 'abc', 10)", [] { return Edit("abc", [](AnsiString& s) { lib::Insert("X", s, 10); }); }},
    {"Insert('X', '', 1)", [] { return Edit("", [](AnsiString& s) { lib::Insert("X", s, 1); }); }},
    {"SetLength('abcdef', 3)", [] { return Edit("abcdef", [](AnsiString& s) { lib::SetLength(s, 3); }); }},
    {"SetLength('abcdef', 0)", [] { return Edit("abcdef", [](AnsiString& s) { lib::SetLength(s, 0); }); }},

    // formatting.pas
    {"Format('%d', [12])", [] { return Fmt("%d", {12}); }},
    {"Format('%5d|%-5d|', [12, 12])", [] { return Fmt("%5d|%-5d|", {12, 12}); }},
    {"Format('%.4d', [-12])", [] { return Fmt("%.4d", {-12}); }},
    {"Format('%d', [-2147483647])", [] { return Fmt("%d", {-2147483647}); }},
    {"Format('%u', [-1])", [] { return Fmt("%u", {-1}); }},
    {"Format('%x', [255])", [] { return Fmt("%x", {255}); }},
    {"Format('%.4x', [255])", [] { return Fmt("%.4x", {255}); }},
    {"Format('%x', [-1])", [] { return Fmt("%x", {-1}); }},
    {"Format('%s and %s', ['one', 'two'])", [] { return Fmt("%s and %s", {"one", "two"}); }},
    {"Format('[%6s][%-6s]', ['ab', 'ab'])", [] { return Fmt("[%6s][%-6s]", {"ab", "ab"}); }},
    {"Format('%.2s', ['abcdef'])", [] { return Fmt("%.2s", {"abcdef"}); }},
    {"Format('%f', [3.14159])", [] { return Fmt("%f", {3.14159}); }},
    {"Format('%.3f', [2.5])", [] { return Fmt("%.3f", {2.5}); }},
    {"Format('%.0f', [2.5])", [] { return Fmt("%.0f", {2.5}); }},
    {"Format('%.2f', [-0.001])", [] { return Fmt("%.2f", {-0.001}); }},
    {"Format('%8.2f|', [3.14159])", [] { return Fmt("%8.2f|", {3.14159}); }},
    {"Format('%-8.2f|', [3.14159])", [] { return Fmt("%-8.2f|", {3.14159}); }},
    {"Format('%.2f', [1234567.891])", [] { return Fmt("%.2f", {1234567.891}); }},
    {"Format('%n', [1234567.891])", [] { return Fmt("%n", {1234567.891}); }},
    {"Format('%.0n', [1234567.891])", [] { return Fmt("%.0n", {1234567.891}); }},
    {"Format('%n', [-1234.5])", [] { return Fmt("%n", {-1234.5}); }},
    {"Format('%m', [1234.5])", [] { return Fmt("%m", {1234.5}); }},
    {"Format('%m', [-1234.5])", [] { return Fmt("%m", {-1234.5}); }},
    {"Format('%.0m', [12.0])", [] { return Fmt("%.0m", {12.0}); }},
    {"Format('%e', [1234.5])", [] { return Fmt("%e", {1234.5}); }},
    {"Format('%.3e', [1234.5])", [] { return Fmt("%.3e", {1234.5}); }},
    {"Format('%.3e', [-0.00012345])", [] { return Fmt("%.3e", {-0.00012345}); }},
    {"Format('%g', [1234.5])", [] { return Fmt("%g", {1234.5}); }},
    {"Format('%g', [0.0001])", [] { return Fmt("%g", {0.0001}); }},
    {"Format('%g', [1E20])", [] { return Fmt("%g", {1E20}); }},
    {"Format('%g', [1.5E-7])", [] { return Fmt("%g", {1.5E-7}); }},
    {"Format('%.3g', [1234.5])", [] { return Fmt("%.3g", {1234.5}); }},
    {"Format('%*d|', [6, 42])", [] { return Fmt("%*d|", {6, 42}); }},
    {"Format('%-*d|', [6, 42])", [] { return Fmt("%-*d|", {6, 42}); }},
    {"Format('%.*f', [3, 3.14159])", [] { return Fmt("%.*f", {3, 3.14159}); }},
    {"Format('%1:s %0:s %s', ['a', 'b'])", [] { return Fmt("%1:s %0:s %s", {"a", "b"}); }},
    {"Format('100%% %s', ['x'])", [] { return Fmt("100%% %s", {"x"}); }},
    {"Format('%D %S', [1, 'x'])", [] { return Fmt("%D %S", {1, "x"}); }},
    {"Format('no placeholders', [1])", [] { return Fmt("no placeholders", {1}); }},
    {"Format('%s', [''])", [] { return Fmt("%s", {""}); }},
    {"Format('%10.4f|', [-3.14159])", [] { return Fmt("%10.4f|", {-3.14159}); }},
    {"Format('%3s|', ['abcdef'])", [] { return Fmt("%3s|", {"abcdef"}); }},
    {"Format('%.10d', [42])", [] { return Fmt("%.10d", {42}); }},
    {"Format('%8x|', [48879])", [] { return Fmt("%8x|", {48879}); }},
    {"Format('%.0e', [15.0])", [] { return Fmt("%.0e", {15.0}); }},
    {"Format('%e', [0.0])", [] { return Fmt("%e", {0.0}); }},
    {"Format('%g', [1E15])", [] { return Fmt("%g", {1E15}); }},
    {"Format('%g', [123456789012345678.0])", [] { return Fmt("%g", {123456789012345678.0}); }},
    {"Format('%n', [0.0])", [] { return Fmt("%n", {0.0}); }},
    {"Format('%m', [0.0])", [] { return Fmt("%m", {0.0}); }},
    {"Format('%d', [10000000000])", [] { return Fmt("%d", {int64_t{10000000000}}); }},
    {"Format('%x', [10000000000])", [] { return Fmt("%x", {int64_t{10000000000}}); }},
    {"Format('%.1f', [0.05])", [] { return Fmt("%.1f", {0.05}); }},
    {"Format('%.1f', [0.15])", [] { return Fmt("%.1f", {0.15}); }},
    {"Format('%.2f', [1E20])", [] { return Fmt("%.2f", {1E20}); }},
    {"Format('%s=%d', ['n', 5])", [] { return Fmt("%s=%d", {"n", 5}); }},
    {"FormatFloat('#,##0.00', 1234567.891)", [] { return FF("#,##0.00", 1234567.891); }},
    {"FormatFloat('#,##0.00', -1234.5)", [] { return FF("#,##0.00", -1234.5); }},
    {"FormatFloat('#,##0.00', 0)", [] { return FF("#,##0.00", 0); }},
    {"FormatFloat('0.00', 2.675)", [] { return FF("0.00", 2.675); }},
    {"FormatFloat('0.00', 2.665)", [] { return FF("0.00", 2.665); }},
    {"FormatFloat('0.00', 0.125)", [] { return FF("0.00", 0.125); }},
    {"FormatFloat('0.##', 1.5)", [] { return FF("0.##", 1.5); }},
    {"FormatFloat('0.##', 2)", [] { return FF("0.##", 2); }},
    {"FormatFloat('#.##', 0.5)", [] { return FF("#.##", 0.5); }},
    {"FormatFloat('#', 0)", [] { return FF("#", 0); }},
    {"FormatFloat('000', 7)", [] { return FF("000", 7); }},
    {"FormatFloat('00.000', -1.5)", [] { return FF("00.000", -1.5); }},
    {"FormatFloat('#,##0', 1234567)", [] { return FF("#,##0", 1234567); }},
    {"FormatFloat('#,##0', 999)", [] { return FF("#,##0", 999); }},
    {"FormatFloat('0', 1234.5)", [] { return FF("0", 1234.5); }},
    {"FormatFloat('0', 1235.5)", [] { return FF("0", 1235.5); }},
    {"FormatFloat('0', -0.4)", [] { return FF("0", -0.4); }},
    {"FormatFloat('0.00E+00', 1234.5)", [] { return FF("0.00E+00", 1234.5); }},
    {"FormatFloat('0.00E-00', 1234.5)", [] { return FF("0.00E-00", 1234.5); }},
    {"FormatFloat('0.00E+00', 0.00012345)", [] { return FF("0.00E+00", 0.00012345); }},
    {"FormatFloat('0.00E-00', 0.00012345)", [] { return FF("0.00E-00", 0.00012345); }},
    {"FormatFloat('##0.0E+0', 12345)", [] { return FF("##0.0E+0", 12345); }},
    {"FormatFloat('0.0E+000', -5)", [] { return FF("0.0E+000", -5); }},
    {"FormatFloat('0.00;(0.00)', -12.5)", [] { return FF("0.00;(0.00)", -12.5); }},
    {"FormatFloat('0.00;(0.00)', 12.5)", [] { return FF("0.00;(0.00)", 12.5); }},
    {"FormatFloat('0.00;(0.00);''zero''', 0)", [] { return FF("0.00;(0.00);'zero'", 0); }},
    {"FormatFloat('0.0;-0.0;''nil''', 0.01)", [] { return FF("0.0;-0.0;'nil'", 0.01); }},
    {"FormatFloat('0.00;;''zero''', -3)", [] { return FF("0.00;;'zero'", -3); }},
    {"FormatFloat('''Sum: ''#,##0.00', 1234.5)", [] { return FF("'Sum: '#,##0.00", 1234.5); }},
    {"FormatFloat('\"Total\" 0', 7)", [] { return FF("\"Total\" 0", 7); }},
    {"FormatFloat('0.00 ''р.''', 15)", [] { return FF(A("0.00 'р.'"), 15); }},
    {"FormatFloat('#,##0.00', 1E15)", [] { return FF("#,##0.00", 1E15); }},
    {"FormatFloat('0.000000', 1E-7)", [] { return FF("0.000000", 1E-7); }},
    {"FormatFloat('', 1.5)", [] { return FF("", 1.5); }},
    {"FormatFloat('0%', 15)", [] { return FF("0%", 15); }},
    {"FormatFloat('0.0', 0.05)", [] { return FF("0.0", 0.05); }},
    {"FormatFloat('0.0', -0.05)", [] { return FF("0.0", -0.05); }},
    {"FormatFloat('#,##0.00', -0.001)", [] { return FF("#,##0.00", -0.001); }},
    {"FormatFloat('0.###E+0', 1234.5678)", [] { return FF("0.###E+0", 1234.5678); }},
    {"FormatFloat('#.###', 1234.5678)", [] { return FF("#.###", 1234.5678); }},
    {"FormatFloat('0,000', 1234567)", [] { return FF("0,000", 1234567); }},
    {"FormatFloat('#,###', 0)", [] { return FF("#,###", 0); }},
    {"FormatFloat('00', -3)", [] { return FF("00", -3); }},
    {"FormatFloat('#,##0.00', 1E20)", [] { return FF("#,##0.00", 1E20); }},
    {"FormatFloat('0.00', 1E-20)", [] { return FF("0.00", 1E-20); }},
    {"FormatFloat('#0.0#', 12.345)", [] { return FF("#0.0#", 12.345); }},
    {"FormatFloat('#,##0.###', 0.0005)", [] { return FF("#,##0.###", 0.0005); }},
    {"FormatFloat('0.0', 123456789012345678)", [] { return FF("0.0", 123456789012345678.0); }},
    {"FormatFloat('x0x', 5)", [] { return FF("x0x", 5); }},
    {"FormatFloat('0.00E+00', 0)", [] { return FF("0.00E+00", 0); }},
    {"FormatFloat('0.00E+00', -1234.5)", [] { return FF("0.00E+00", -1234.5); }},
    {"FormatFloat('#,##0;-#,##0;-', 0)", [] { return FF("#,##0;-#,##0;-", 0); }},
    {"FormatMaskText('!(999) 000-0000;0;_', '5551234567')", [] { return Mask("!(999) 000-0000;0;_", "5551234567"); }},
    {"FormatMaskText('(999) 000-0000;0;_', '5551234567')", [] { return Mask("(999) 000-0000;0;_", "5551234567"); }},
    {"FormatMaskText('000-000;0;_', '1234')", [] { return Mask("000-000;0;_", "1234"); }},
    {"FormatMaskText('!000-000;0;_', '1234')", [] { return Mask("!000-000;0;_", "1234"); }},
    {"FormatMaskText('00/00/0000;0;_', '05032024')", [] { return Mask("00/00/0000;0;_", "05032024"); }},
    {"FormatMaskText('00:00;0;_', '0930')", [] { return Mask("00:00;0;_", "0930"); }},
    {"FormatMaskText('00\\-00;0;_', '1234')", [] { return Mask("00\\-00;0;_", "1234"); }},
    {"FormatMaskText('>LL-0000;0;_', 'ab1234')", [] { return Mask(">LL-0000;0;_", "ab1234"); }},
    {"FormatMaskText('(999) 000-0000;1;_', '(555) 123-4567')", [] { return Mask("(999) 000-0000;1;_", "(555) 123-4567"); }},
    {"FormatMaskText('000-000;1;_', '12')", [] { return Mask("000-000;1;_", "12"); }},
    {"FormatMaskText('000-000', '123456')", [] { return Mask("000-000", "123456"); }},
    {"FormatMaskText('AAA;0;*', 'xy')", [] { return Mask("AAA;0;*", "xy"); }},
    {"Length(Format('%s', [300 x's]))", [] { return I(lib::Format("%s", {AnsiString(300, 'x')}, Fs()).size()); }},

    // dates.pas
    {"FormatDateTime('dd.mm.yyyy hh:nn', d1)", [] { return FDT("dd.mm.yyyy hh:nn", d1); }},
    {"FormatDateTime('d.m.yy', d1)", [] { return FDT("d.m.yy", d1); }},
    {"FormatDateTime('ddd dddd', d1)", [] { return FDT("ddd dddd", d1); }},
    {"FormatDateTime('mmm mmmm', d1)", [] { return FDT("mmm mmmm", d1); }},
    {"FormatDateTime('ddddd', d1)", [] { return FDT("ddddd", d1); }},
    {"FormatDateTime('dddddd', d1)", [] { return FDT("dddddd", d1); }},
    {"FormatDateTime('c', d1)", [] { return FDT("c", d1); }},
    {"FormatDateTime('t', d1)", [] { return FDT("t", d1); }},
    {"FormatDateTime('tt', d1)", [] { return FDT("tt", d1); }},
    {"FormatDateTime('h:n:s.z', d1)", [] { return FDT("h:n:s.z", d1); }},
    {"FormatDateTime('hh:nn:ss.zzz', d1)", [] { return FDT("hh:nn:ss.zzz", d1); }},
    {"FormatDateTime('hh:mm', d1)", [] { return FDT("hh:mm", d1); }},
    {"FormatDateTime('h am/pm', d1)", [] { return FDT("h am/pm", d1); }},
    {"FormatDateTime('hh a/p', d1)", [] { return FDT("hh a/p", d1); }},
    {"FormatDateTime('hh AM/PM', d1)", [] { return FDT("hh AM/PM", d1); }},
    {"FormatDateTime('yyyy-mm-dd', d1)", [] { return FDT("yyyy-mm-dd", d1); }},
    {"FormatDateTime('yy/mm/dd', d1)", [] { return FDT("yy/mm/dd", d1); }},
    {"FormatDateTime('''Date:'' dd \"of\" mmmm', d1)", [] { return FDT("'Date:' dd \"of\" mmmm", d1); }},
    {"FormatDateTime('dd/mm/yyyy hh:nn:ss', d1)", [] { return FDT("dd/mm/yyyy hh:nn:ss", d1); }},
    {"FormatDateTime('y yyy', d1)", [] { return FDT("y yyy", d1); }},
    {"FormatDateTime('m/d', d1)", [] { return FDT("m/d", d1); }},
    {"FormatDateTime('mmmmm', d1)", [] { return FDT("mmmmm", d1); }},
    {"FormatDateTime('hh\" h \"nn', d1)", [] { return FDT("hh\" h \"nn", d1); }},
    {"FormatDateTime('nn:ss', d1)", [] { return FDT("nn:ss", d1); }},
    {"FormatDateTime('mm:ss', d1)", [] { return FDT("mm:ss", d1); }},
    {"FormatDateTime('hh:mm:ss', d1)", [] { return FDT("hh:mm:ss", d1); }},
    {"FormatDateTime('h:m', d1)", [] { return FDT("h:m", d1); }},
    {"FormatDateTime('ampm', d1)", [] { return FDT("ampm", d1); }},
    {"FormatDateTime('hh ampm', d1)", [] { return FDT("hh ampm", d1); }},
    {"FormatDateTime('z zz zzz', d1)", [] { return FDT("z zz zzz", d1); }},
    {"FormatDateTime('dd.mm.yyyy\"T\"hh:nn:ss', d1)", [] { return FDT("dd.mm.yyyy\"T\"hh:nn:ss", d1); }},
    {"FormatDateTime('[h]', d1)", [] { return FDT("[h]", d1); }},
    {"FormatDateTime('d mmm yyyy, dddd', d1)", [] { return FDT("d mmm yyyy, dddd", d1); }},
    {"FormatDateTime('c', EncodeDate(2024, 3, 5) + EncodeTime(0, 0, 0, 500))",
     [] { return FDT("c", EncodeDate(2024, 3, 5) + EncodeTime(0, 0, 0, 500)); }},
    {"DateTimeToStr(EncodeDate(2024, 3, 5) + EncodeTime(0, 0, 1, 0))",
     [] { return DateTimeToStr(EncodeDate(2024, 3, 5) + EncodeTime(0, 0, 1, 0), Fs()); }},
    {"FormatDateTime('c', d2)", [] { return FDT("c", d2); }},
    {"FormatDateTime('dddd d mmmm yyyy', d2)", [] { return FDT("dddd d mmmm yyyy", d2); }},
    {"FormatDateTime('hh:nn am/pm', d2)", [] { return FDT("hh:nn am/pm", d2); }},
    {"FormatDateTime('h:nn a/p', d2)", [] { return FDT("h:nn a/p", d2); }},
    {"FormatDateTime('t', d2)", [] { return FDT("t", d2); }},
    {"DateToStr(d1)", [] { return DateToStr(d1, Fs()); }},
    {"TimeToStr(d1)", [] { return TimeToStr(d1, Fs()); }},
    {"DateTimeToStr(d1)", [] { return DateTimeToStr(d1, Fs()); }},
    {"DateTimeToStr(EncodeDate(2024, 3, 5))", [] { return DateTimeToStr(EncodeDate(2024, 3, 5), Fs()); }},
    {"DateTimeToStr(EncodeTime(12, 30, 0, 0))", [] { return DateTimeToStr(EncodeTime(12, 30, 0, 0), Fs()); }},
    {"DateToStr(0)", [] { return DateToStr(0, Fs()); }},
    {"DateToStr(-1)", [] { return DateToStr(-1, Fs()); }},
    {"DateToStr(2)", [] { return DateToStr(2, Fs()); }},
    {"DateToStr(EncodeDate(1, 1, 1))", [] { return DateToStr(EncodeDate(1, 1, 1), Fs()); }},
    {"DateToStr(EncodeDate(9999, 12, 31))", [] { return DateToStr(EncodeDate(9999, 12, 31), Fs()); }},
    {"TimeToStr(0.5)", [] { return TimeToStr(0.5, Fs()); }},
    {"FloatToStr(EncodeDate(2024, 3, 5))", [] { return F(EncodeDate(2024, 3, 5)); }},
    {"FloatToStr(EncodeTime(12, 0, 0, 0))", [] { return F(EncodeTime(12, 0, 0, 0)); }},
    {"FloatToStr(EncodeTime(6, 0, 0, 0))", [] { return F(EncodeTime(6, 0, 0, 0)); }},
    {"IntToStr(DayOfWeek(EncodeDate(2024, 3, 5)))", [] { return I(DayOfWeek(EncodeDate(2024, 3, 5))); }},
    {"IntToStr(DayOfWeek(EncodeDate(2024, 3, 10)))", [] { return I(DayOfWeek(EncodeDate(2024, 3, 10))); }},
    {"IntToStr(DayOfWeek(EncodeDate(2024, 3, 9)))", [] { return I(DayOfWeek(EncodeDate(2024, 3, 9))); }},
    {"BoolText(IsLeapYear(2000))", [] { return B(IsLeapYear(2000)); }},
    {"BoolText(IsLeapYear(1900))", [] { return B(IsLeapYear(1900)); }},
    {"BoolText(IsLeapYear(2024))", [] { return B(IsLeapYear(2024)); }},
    {"BoolText(IsLeapYear(2023))", [] { return B(IsLeapYear(2023)); }},
    {"IntToStr(DaysInMonth(2000, 2))", [] { return I(lib::DaysInMonth(2000, 2)); }},
    {"IntToStr(DaysInMonth(1900, 2))", [] { return I(lib::DaysInMonth(1900, 2)); }},
    {"IntToStr(DaysInMonth(2023, 12))", [] { return I(lib::DaysInMonth(2023, 12)); }},
    {"IntToStr(DaysInMonth(2023, 4))", [] { return I(lib::DaysInMonth(2023, 4)); }},
    {"DecodeDate(d1)", [] {
        // The parts come back through reference parameters and are joined with spaces, so d1 reads
        // "2024 3 5", without padding.
        int y, m, d;
        DecodeDate(d1, y, m, d);
        return I(y) + " " + I(m) + " " + I(d);
    }},
    {"DecodeTime(d1)", [] {
        // Checks that the time survives being stored as a fraction of a day: the milliseconds must
        // come back as exactly 45 and not 44, which a decoder that cuts the fraction instead of
        // rounding it could give.
        int h, n, s, ms;
        DecodeTime(d1, h, n, s, ms);
        return I(h) + " " + I(n) + " " + I(s) + " " + I(ms);
    }},
    {"DecodeDate(EncodeDate(2000, 2, 29))", [] {
        // Encodes and decodes 29 February 2000, a day that exists because a century year divisible
        // by 400 is a leap year; an error in that rule would raise or shift the day.
        int y, m, d;
        DecodeDate(EncodeDate(2000, 2, 29), y, m, d);
        return I(y) + " " + I(m) + " " + I(d);
    }},

    // conversions.pas
    {"IntToStr(0)", [] { return I(0); }},
    {"IntToStr(-2147483647)", [] { return I(-2147483647); }},
    {"IntToStr(2147483647)", [] { return I(2147483647); }},
    {"FloatToStr(0)", [] { return F(0); }},
    {"FloatToStr(1.5)", [] { return F(1.5); }},
    {"FloatToStr(-1.5)", [] { return F(-1.5); }},
    {"FloatToStr(0.1)", [] { return F(0.1); }},
    {"FloatToStr(1/3)", [] { return F(1.0 / 3); }},
    {"FloatToStr(2/3)", [] { return F(2.0 / 3); }},
    {"FloatToStr(100)", [] { return F(100); }},
    {"FloatToStr(1E15)", [] { return F(1E15); }},
    {"FloatToStr(1E16)", [] { return F(1E16); }},
    {"FloatToStr(123456789012345678)", [] { return F(123456789012345678.0); }},
    {"FloatToStr(1.23456789012345678)", [] { return F(1.23456789012345678); }},
    {"FloatToStr(0.0001)", [] { return F(0.0001); }},
    {"FloatToStr(0.00001)", [] { return F(0.00001); }},
    {"FloatToStr(1.5E-10)", [] { return F(1.5E-10); }},
    {"FloatToStr(-1.5E300)", [] { return F(-1.5E300); }},
    {"FloatToStr(12345.678)", [] { return F(12345.678); }},
    {"FloatToStr(0.1 + 0.2)", [] { return F(0.1 + 0.2); }},
    {"FloatToStr(1E100)", [] { return F(1E100); }},
    {"FloatToStr(999999999999999)", [] { return F(999999999999999.0); }},
    {"FloatToStr(9999999999999999)", [] { return F(9999999999999999.0); }},
    {"IntToStr(StrToInt('123'))", [] { return I(lib::StrToInt("123")); }},
    {"IntToStr(StrToInt('-42'))", [] { return I(lib::StrToInt("-42")); }},
    {"IntToStr(StrToInt(' 7'))", [] { return I(lib::StrToInt(" 7")); }},
    {"IntToStr(StrToInt('$FF'))", [] { return I(lib::StrToInt("$FF")); }},
    {"IntToStr(StrToInt('+5'))", [] { return I(lib::StrToInt("+5")); }},
    {"IntToStr(StrToInt('2147483647'))", [] { return I(lib::StrToInt("2147483647")); }},
    {"FloatToStr(StrToFloat('1,5'))", [] { return F(lib::StrToFloat("1,5", Fs())); }},
    {"FloatToStr(StrToFloat('-0,25'))", [] { return F(lib::StrToFloat("-0,25", Fs())); }},
    {"FloatToStr(StrToFloat('1E3'))", [] { return F(lib::StrToFloat("1E3", Fs())); }},
    {"FloatToStr(StrToFloat('12'))", [] { return F(lib::StrToFloat("12", Fs())); }},
    {"FloatToStr(StrToFloat(' 1,5 '))", [] { return F(lib::StrToFloat(" 1,5 ", Fs())); }},
    {"IntToStr(StrToInt('0x1F'))", [] { return I(lib::StrToInt("0x1F")); }},
    {"IntToStr(StrToInt('-$10'))", [] { return I(lib::StrToInt("-$10")); }},
    {"IntToStr(StrToInt('-2147483648'))", [] { return I(lib::StrToInt("-2147483648")); }},
    {"FloatToStr(StrToTime('7:08:09'))", [] { return F(lib::StrToTime("7:08:09", Fs())); }},
    {"FloatToStr(StrToFloat(',5'))", [] { return F(lib::StrToFloat(",5", Fs())); }},
    {"FloatToStr(StrToFloat('1,5e-3'))", [] { return F(lib::StrToFloat("1,5e-3", Fs())); }},
    {"FloatToStr(StrToDate('05.03.2024'))", [] { return F(lib::StrToDate("05.03.2024", Fs())); }},
    {"FloatToStr(StrToDate('5.3.2024'))", [] { return F(lib::StrToDate("5.3.2024", Fs())); }},
    {"FloatToStr(StrToDate('05.03.24'))", [] { return F(lib::StrToDate("05.03.24", Fs())); }},
    {"FloatToStr(StrToTime('12:00'))", [] { return F(lib::StrToTime("12:00", Fs())); }},
    {"FloatToStr(StrToTime('6:00:00'))", [] { return F(lib::StrToTime("6:00:00", Fs())); }},
    {"FloatToStr(StrToTime('18:30:15'))", [] { return F(lib::StrToTime("18:30:15", Fs())); }},
    {"FloatToStr(StrToDateTime('05.03.2024 12:00'))", [] { return F(lib::StrToDateTime("05.03.2024 12:00", Fs())); }},
    {"FloatToStr(StrToDateTime('05.03.2024'))", [] { return F(lib::StrToDateTime("05.03.2024", Fs())); }},
    {"BoolText(ValidInt('12'))", [] { return B(lib::ValidInt("12")); }},
    {"BoolText(ValidInt('12a'))", [] { return B(lib::ValidInt("12a")); }},
    {"BoolText(ValidInt(''))", [] { return B(lib::ValidInt("")); }},
    {"BoolText(ValidInt('$1F'))", [] { return B(lib::ValidInt("$1F")); }},
    {"BoolText(ValidInt('99999999999'))", [] { return B(lib::ValidInt("99999999999")); }},
    {"BoolText(ValidFloat('1,5'))", [] { return B(lib::ValidFloat("1,5", Fs())); }},
    {"BoolText(ValidFloat('1.5'))", [] { return B(lib::ValidFloat("1.5", Fs())); }},
    {"BoolText(ValidFloat('abc'))", [] { return B(lib::ValidFloat("abc", Fs())); }},
    {"BoolText(ValidFloat('-2E5'))", [] { return B(lib::ValidFloat("-2E5", Fs())); }},
    {"BoolText(ValidDate('05.03.2024'))", [] { return B(lib::ValidDate(Variant("05.03.2024"), Fs())); }},
    {"BoolText(ValidDate('31.02.2024'))", [] { return B(lib::ValidDate(Variant("31.02.2024"), Fs())); }},
    {"BoolText(ValidDate('hello'))", [] { return B(lib::ValidDate(Variant("hello"), Fs())); }},
    {"VarToStr(Null)", [] { return lib::VarToStr(Variant::Null()); }},
    {"VarToStr(12)", [] { return lib::VarToStr(Variant(12)); }},
    {"VarToStr('abc')", [] { return lib::VarToStr(Variant("abc")); }},
    {"VarToStr(True)", [] { return lib::VarToStr(Variant(true)); }},

    // math.pas
    {"IntToStr(Round(2.5))", [] { return I(lib::Round(2.5)); }},
    {"IntToStr(Round(3.5))", [] { return I(lib::Round(3.5)); }},
    {"IntToStr(Round(-2.5))", [] { return I(lib::Round(-2.5)); }},
    {"IntToStr(Round(-3.5))", [] { return I(lib::Round(-3.5)); }},
    {"IntToStr(Round(0.5))", [] { return I(lib::Round(0.5)); }},
    {"IntToStr(Round(1.5))", [] { return I(lib::Round(1.5)); }},
    {"IntToStr(Round(2.4999))", [] { return I(lib::Round(2.4999)); }},
    {"IntToStr(Round(-0.6))", [] { return I(lib::Round(-0.6)); }},
    {"IntToStr(Round(-0.5))", [] { return I(lib::Round(-0.5)); }},
    {"IntToStr(Round(2.5000001))", [] { return I(lib::Round(2.5000001)); }},
    {"IntToStr(Round(1E10))", [] { return I(lib::Round(1E10)); }},
    {"IntToStr(Round(4.5))", [] { return I(lib::Round(4.5)); }},
    {"IntToStr(Trunc(1E10))", [] { return I(lib::Trunc(1E10)); }},
    {"FloatToStr(Int(1E20))", [] { return F(lib::Int(1E20)); }},
    {"FloatToStr(Frac(1E20))", [] { return F(lib::Frac(1E20)); }},
    {"FloatToStr(Frac(0.1))", [] { return F(lib::Frac(0.1)); }},
    {"IntToStr(Trunc(-2.7))", [] { return I(lib::Trunc(-2.7)); }},
    {"IntToStr(Trunc(2.7))", [] { return I(lib::Trunc(2.7)); }},
    {"IntToStr(Trunc(0.999))", [] { return I(lib::Trunc(0.999)); }},
    {"FloatToStr(Int(2.7))", [] { return F(lib::Int(2.7)); }},
    {"FloatToStr(Int(-2.7))", [] { return F(lib::Int(-2.7)); }},
    {"FloatToStr(Frac(2.75))", [] { return F(lib::Frac(2.75)); }},
    {"FloatToStr(Frac(-2.75))", [] { return F(lib::Frac(-2.75)); }},
    {"FloatToStr(Sqrt(2))", [] { return F(std::sqrt(2.0)); }},
    {"FloatToStr(Sqrt(16))", [] { return F(std::sqrt(16.0)); }},
    {"FloatToStr(Abs(-2.5))", [] { return F(std::fabs(-2.5)); }},
    {"FloatToStr(Abs(3))", [] { return F(std::fabs(3.0)); }},
    {"FloatToStr(Sin(1))", [] { return F(std::sin(1.0)); }},
    {"FloatToStr(Cos(1))", [] { return F(std::cos(1.0)); }},
    {"FloatToStr(ArcTan(1))", [] { return F(std::atan(1.0)); }},
    {"FloatToStr(Tan(1))", [] { return F(std::sin(1.0) / std::cos(1.0)); }},
    {"FloatToStr(Exp(1))", [] { return F(std::exp(1.0)); }},
    {"FloatToStr(Ln(10))", [] { return F(std::log(10.0)); }},
    {"FloatToStr(Pi)", [] { return F(M_PI); }},
    {"FloatToStr(Sin(Pi))", [] { return F(std::sin(M_PI)); }},
    {"FloatToStr(Exp(0))", [] { return F(std::exp(0.0)); }},
    {"FloatToStr(Ln(1))", [] { return F(std::log(1.0)); }},

    // exceptions.pas
    {"IntToStr(StrToInt('12a'))", [] { return I(lib::StrToInt("12a")); }},
    {"IntToStr(StrToInt(''))", [] { return I(lib::StrToInt("")); }},
    {"IntToStr(StrToInt('99999999999'))", [] { return I(lib::StrToInt("99999999999")); }},
    {"FloatToStr(StrToFloat('1.5'))", [] { return F(lib::StrToFloat("1.5", Fs())); }},
    {"FloatToStr(StrToFloat('abc'))", [] { return F(lib::StrToFloat("abc", Fs())); }},
    {"FloatToStr(StrToDate('31.02.2024'))", [] { return F(lib::StrToDate("31.02.2024", Fs())); }},
    {"FloatToStr(StrToDate('hello'))", [] { return F(lib::StrToDate("hello", Fs())); }},
    {"FloatToStr(StrToTime('25:00'))", [] { return F(lib::StrToTime("25:00", Fs())); }},
    {"FloatToStr(StrToDateTime('x'))", [] { return F(lib::StrToDateTime("x", Fs())); }},
    {"FloatToStr(EncodeDate(2023, 2, 29))", [] { return F(EncodeDate(2023, 2, 29)); }},
    {"FloatToStr(EncodeTime(24, 0, 0, 0))", [] { return F(EncodeTime(24, 0, 0, 0)); }},
    {"Format('%d', ['x'])", [] { return Fmt("%d", {"x"}); }},
    {"Format('%d %d', [1])", [] { return Fmt("%d %d", {1}); }},
    {"Format('%s', [1])", [] { return Fmt("%s", {1}); }},
    {"Format('%f', [1])", [] { return Fmt("%f", {1}); }},
    {"Format('%d', [1.5])", [] { return Fmt("%d", {1.5}); }},
    {"Format('%q', [1])", [] { return Fmt("%q", {1}); }},
    {"Format('%', [1])", [] { return Fmt("%", {1}); }},
    {"RaiseException('Custom failure')", []() -> AnsiString { throw Exception("Custom failure"); }},

    // string_lists.pas, the parts the platform's list holds
    {"Count", [] {
        // Each of these cases builds its own list, so none depends on another. The calls that
        // change a list are order-dependent and live in AddStringListSteps.
        TStringList l{"pear", "apple", A("Плум"), A("банан")};
        return I(l.Count());
    }},
    {"Strings[1]", [] {
        // Indexes of a list start at 0, unlike positions in a string, so this is "apple".
        TStringList l{"pear", "apple", A("Плум"), A("банан")};
        return l.Strings(1);
    }},
    {"IndexOf('APPLE')", [] {
        // The list holds "apple" in small letters, so the answer shows how the lookup treats
        // letter case.
        TStringList l{"pear", "apple", A("Плум"), A("банан")};
        return I(l.IndexOf("APPLE"));
    }},
    {"IndexOf('fig')", [] {
        TStringList l{"pear", "apple", A("Плум"), A("банан")};
        return I(l.IndexOf("fig"));
    }},
};
// clang-format on

AnsiString Joined(const TStringList& l) {
    AnsiString s;
    // The comma goes in front of each item but the first, so an empty list gives an empty text and
    // one item stands alone.
    for (int i = 0; i < l.Count(); ++i) s += (i ? "," : "") + l.Strings(i);
    return s;
}

// The list's edits run in order, as the program does them.
void AddStringListSteps(std::map<std::string, std::string>& out) {
    // One list is carried through all the steps, and each recorded value depends on the steps
    // before it; moving or dropping one changes the results that follow. Inserting gives fig,
    // pear, apple, Плум, банан; Delete(2), counted from 0, then removes apple; Put replaces fig
    // with kiwi.
    TStringList l{"pear", "apple", A("Плум"), A("банан")};
    l.Insert(0, "fig");
    // The items hold code page 1251 text and the expected files UTF-8, so the joined text is
    // converted before it is stored.
    out["Insert(0, 'fig')"] = AnsiToUtf8(Joined(l));
    l.Delete(2);
    out["Delete(2)"] = AnsiToUtf8(Joined(l));
    l.Put(0, "kiwi");
    out["Strings[0] := 'kiwi'"] = AnsiToUtf8(Joined(l));
    // Counts bytes in the code page, line ends included. With kiwi, pear, Плум and банан that is 4
    // + 4 + 4 + 5 = 17 letters plus two bytes of CR LF after each of the four items, 25 in all,
    // the number in the deviations table.
    out["Length(Text)"] = std::to_string(l.Text().size());
    // The text mixes the three kinds of line end, CR LF, LF and a lone CR. Taken as one break
    // each, they give four items; a CR LF counted twice would add an empty one.
    l.SetText("one\r\ntwo\nthree\rfour");
    out["Text := ... Count"] = std::to_string(l.Count());
    out["Text := ..."] = Joined(l);
    l.Clear();
    out["Clear Count"] = std::to_string(l.Count());
}

// One accepted difference from the reference. An entry replaces the expected line for its key, so
// it also pins our own result: a change to that result fails the test just as an undocumented
// difference does.
struct Deviation {
    // Matches the key of a case and of a reference line. EveryReferenceLineIsChecked looks up the
    // keys of kDeviations in the expected files, so a misspelt one does not go unnoticed there.
    const char* Key;
    // Holds the part after the key. A text that starts with "raises " is taken as an error and
    // anything else as a value, see OursOf.
    const char* Ours;    // our whole result (after " = ", or "raises ...")
    // Shown when our result no longer equals Ours, so that whoever changed it sees what the entry
    // stands for.
    const char* Reason;
};

// Results we keep different from the reference compiler on purpose.
const Deviation kDeviations[] = {
    {"Format('%e', [1234.5])", "1,23450000000000E+003",
     "15 significant digits by default, as FloatToStr; the reference works in 80-bit floats and shows 17"},
    {"FormatFloat('0', -0.4)", "0", "a value that rounds to zero shows no minus sign"},
    {"FloatToStr(Sin(Pi))", "1,22464679914735E-16",
     "the library computes in double precision; the reference in 80-bit floats"},
    {"BoolText(ValidInt('99999999999'))", "False", "beyond 32 bits is no valid integer"},
    {"IntToStr(StrToInt('99999999999'))", "raises '99999999999' is not a valid integer value",
     "a value beyond 32 bits is an error, the reference wraps it silently"},
    {"IntToStr(StrToInt('12a'))", "raises '12a' is not a valid integer value", "the platform's message text"},
    {"IntToStr(StrToInt(''))", "raises '' is not a valid integer value", "the platform's message text"},
    {"FloatToStr(StrToFloat('1.5'))", "raises '1.5' is not a valid floating point value", "the platform's message text"},
    {"FloatToStr(StrToFloat('abc'))", "raises 'abc' is not a valid floating point value", "the platform's message text"},
    {"FloatToStr(StrToDate('31.02.2024'))", "raises '31.02.2024' is not a valid date", "the platform's message text"},
    {"FloatToStr(StrToDate('hello'))", "raises 'hello' is not a valid date", "the platform's message text"},
    {"FloatToStr(StrToTime('25:00'))", "raises '25:00' is not a valid time", "the platform's message text"},
    {"FloatToStr(StrToDateTime('x'))", "raises 'x' is not a valid date and time", "the platform's message text"},
    {"Format('%d', ['x'])", "raises Format '%d' invalid or incompatible with argument", "the platform's message text"},
    {"Format('%d %d', [1])", "raises No argument for format '%d %d'", "the platform's message text"},
    {"Format('%s', [1])", "raises Format '%s' invalid or incompatible with argument", "the platform's message text"},
    {"Format('%f', [1])", "raises Format '%f' invalid or incompatible with argument", "the platform's message text"},
    {"Format('%d', [1.5])", "raises Format '%d' invalid or incompatible with argument", "the platform's message text"},
    {"Format('%q', [1])", "raises Format '%q' invalid or incompatible with argument",
     "an unknown placeholder is an error; the reference drops it silently"},
    {"Format('%', [1])", "raises Format '%' invalid or incompatible with argument",
     "an unfinished placeholder is an error; the reference drops it silently"},
    {"CompareText('еж', 'ёж')", "-1",
     "the Russian collation puts е before ё; the reference, without that locale here, compares code points"},
    {"FormatFloat('0.0;-0.0;''nil''', 0.01)", "nil", "the zero section applies to a value that rounds to zero"},
    {"FormatFloat('0.00;;''zero''', -3)", "-3,00",
     "an empty negative section takes the first one whole; the reference drops its decimals"},
    {"Length(Text)", "25", "lines end in CR LF; the reference ends them in LF on Linux"},
    {"Length(Format('%s', [300 x's]))", "255", "a string argument gives at most its first 255 characters"},
    {"Format('%e', [0.0])", "0,00000000000000E+000", "15 significant digits by default, as for %e above"},
    {"Format('%.0e', [15.0])", "2E+001", "a precision below 1 shows one digit; the reference shows two"},
    {"Format('%g', [1E15])", "1E15", "15 significant digits, as FloatToStr; the reference shows 17"},
    {"Format('%g', [123456789012345678.0])", "1,23456789012346E17",
     "15 significant digits, as FloatToStr; the reference shows 17"},
    {"Format('%.2f', [1E20])", "1E20", "beyond 18 integer digits the fixed forms give the general form"},
    {"FormatFloat('#,##0.00', -0.001)", "0,00", "a value that rounds to zero shows no minus sign"},
    {"FormatDateTime('z zz zzz', d1)", "45 45 045", "zz is no picture of its own: two digits; the reference takes it as zzz"},
};

// Results that differ only when a program computes them: an integer
// literal beyond 32 bits keeps its low 32 bits in the script languages.
const Deviation kScriptDeviations[] = {
    {"FloatToStr(123456789012345678)", "-1506741426", "the literal keeps its low 32 bits"},
    {"FloatToStr(999999999999999)", "-1530494977", "the literal keeps its low 32 bits"},
    {"FloatToStr(9999999999999999)", "1874919423", "the literal keeps its low 32 bits"},
    {"FormatFloat('0.0', 123456789012345678)", "-1506741426,0", "the literal keeps its low 32 bits"},
    {"Format('%d', [10000000000])", "1410065408", "the literal keeps its low 32 bits"},
    {"Format('%x', [10000000000])", "540BE400", "the literal keeps its low 32 bits"},
};

// Lines only a whole program gives: control flow and the string list's
// sorting, checked by the program runs below.
bool ProgramOnlyLine(const std::string& key) {
    // Keys are matched in full. A line listed here is excused from having a case in kCases, yet it
    // still has to be printed when the whole program runs, because CheckLines does not consult
    // this list.
    static const std::set<std::string> kKeys = {
        "try body runs", "finally runs", "outer except gets inner", "no failure",
        "Sort", "Sorted dupIgnore", "Sorted IndexOf('beta')",
    };
    return kKeys.count(key) > 0;
}

// Program names the source a line came from, both for messages and to pick out one program's
// lines. Line keeps the whole text, key included, so that a comparison also covers whether the
// call gave a value or raised.
struct Expected {
    std::string Program;
    std::string Line;
};

// "call = result" and "call raises message" lines, keyed by the call.
std::map<std::string, Expected> LoadExpected() {
    // The lines of all seven programs go into one map, so a key has to be unique across the
    // programs and not just within one of them.
    std::map<std::string, Expected> out;
    for (const char* name : {"strings", "formatting", "dates", "conversions", "math", "exceptions", "string_lists"}) {
        // The path starts at the source directory fixed at build time, so the test can be run from
        // any working directory.
        const std::string path = std::string(QREP_SOURCE_DIR) + "/tests/script/lib/programs/" + name + ".expected";
        std::ifstream in(path, std::ios::binary);
        // A file that cannot be opened is reported here and adds no lines; loading goes on with
        // the next one.
        EXPECT_TRUE(in) << path;
        std::string line;
        while (std::getline(in, line)) {
            // The first " = " with a space on each side ends the key. An equals sign inside a call
            // does not count: neither '%s=%d' nor the ":=" in "Strings[0] := 'kiwi'" has a space
            // right before the "=". Only a line without such a mark is cut at " raises " instead.
            size_t at = line.find(" = ");
            if (at == std::string::npos) at = line.find(" raises ");
            // A line with neither mark is its own key; the control-flow prints such as "finally
            // runs" are of this kind.
            const std::string key = at == std::string::npos ? line : line.substr(0, at);
            // emplace keeps the first line and refuses the second, and the refusal is reported,
            // since one of the two would otherwise go unchecked.
            EXPECT_TRUE(out.emplace(key, Expected{name, line}).second) << "two lines for " << key;
        }
    }
    return out;
}

// Runs one case and writes its outcome in the form of the expected files, so lines can be compared
// as they are. Chr(65) gives "Chr(65) = A", while StrToInt('12a') throws and gives the key, "
// raises " and the message.
std::string LineOf(const Case& c) {
    try {
        return std::string(c.Key) + " = " + AnsiToUtf8(c.Fn());
    } catch (const Exception& e) {
        return std::string(c.Key) + " raises " + e.Message();
    }
}

std::string OursOf(const Deviation& d) {
    const std::string ours = d.Ours;
    // rfind with position 0 tests just the start of the text. "raises ..." follows the key after a
    // single space because it brings its own verb; a value such as "nil" gets " = " in front.
    return std::string(d.Key) + (ours.rfind("raises ", 0) == 0 ? " " : " = ") + ours;
}

// Our line for every checked call.
std::map<std::string, std::string> OurLines() {
    // Has to come before the cases run: AnsiToUtf8 is called without a code page and the case
    // results are bytes of page 1251, so under another page the Cyrillic letters would come out
    // wrong.
    SetAnsiCodePage(1251);
    std::map<std::string, std::string> out;
    // Two cases with one key would leave the second unchecked, so the failed emplace is reported.
    for (const Case& c : kCases) EXPECT_TRUE(out.emplace(c.Key, LineOf(c)).second) << "two cases for " << c.Key;
    // The list steps deliver bare values, so they are collected in a map of their own and get
    // their key and " = " while being copied into the result.
    std::map<std::string, std::string> lists;
    AddStringListSteps(lists);
    for (const auto& [key, value] : lists) out[key] = key + " = " + value;
    return out;
}

// Goes from our results to the reference. Each key needs a reference line; without a deviation the
// two lines must be equal, and with one, ours must equal the recorded text. The loop uses EXPECT
// and continue, so a single run lists all the differences.
TEST(ReferenceOutputs, EveryCallMatchesTheReferenceCompiler) {
    const auto expected = LoadExpected();
    std::map<std::string, const Deviation*> deviations;
    // kScriptDeviations is left out here: its differences come from how a script reads a long
    // literal, while the direct calls pass the full value.
    for (const Deviation& d : kDeviations) deviations[d.Key] = &d;
    for (const auto& [key, ours] : OurLines()) {
        const auto it = expected.find(key);
        if (it == expected.end()) {
            ADD_FAILURE() << "no reference line for " << key;
            continue;
        }
        const auto dev = deviations.find(key);
        if (dev != deviations.end()) {
            EXPECT_EQ(ours, OursOf(*dev->second)) << dev->second->Reason;
            // An entry is kept just as long as it is needed. Should the two lines become equal,
            // this fails and asks for the entry to go, so the table cannot fill up with
            // differences that no longer exist. For FormatFloat('0', -0.4), ours is "0" and the
            // reference line has to be something else.
            EXPECT_NE(ours, it->second.Line) << "no longer a deviation: " << key;
        } else {
            EXPECT_EQ(ours, it->second.Line) << "in " << it->second.Program << ".pas";
        }
    }
}

// The opposite direction of the test above: it starts from the reference lines, so a print added
// to a program without a case in kCases, a list step or an entry in ProgramOnlyLine is reported.
TEST(ReferenceOutputs, EveryReferenceLineIsChecked) {
    const auto expected = LoadExpected();
    const auto ours = OurLines();
    for (const auto& [key, e] : expected)
        EXPECT_TRUE(ours.count(key) || ProgramOnlyLine(key)) << "unchecked line of " << e.Program << ".pas: " << e.Line;
    // A deviation whose key matches no reference line would never be applied, so each key is
    // looked up.
    for (const Deviation& d : kDeviations) EXPECT_TRUE(expected.count(d.Key)) << d.Key;
}

// ---- the programs run through the interpreter ----

const char* const kPrograms[] = {"strings", "formatting", "dates", "conversions", "math", "exceptions", "string_lists"};

// Reads the file byte for byte, so a CR before a line end stays in the text and Translated has to
// strip it. A missing file is reported and gives an empty text.
std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in) << path;
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The extension is passed with its dot, as in ".pas".
std::string ProgramPath(const std::string& name, const char* ext) {
    return std::string(QREP_SOURCE_DIR) + "/tests/script/lib/programs/" + name + ext;
}

// Runs a UTF-8 source as `qrep-cli script run` does; the printed lines,
// then "!" and the message of a compile or run-time error.
std::vector<std::string> RunProgram(const std::string& language, const std::string& source) {
    // Set first because the two conversions below and the library's own text work use the current
    // code page.
    SetAnsiCodePage(1251);
    // FormatSettings() gives access to the shared settings, so this has to be a copy: a reference
    // would follow the change on the next line and there would be nothing to restore. Scripts
    // cannot be handed Fs() as the direct calls are, which is why the shared settings are switched
    // for the run.
    const TFormatSettings saved = FormatSettings();
    FormatSettings() = TFormatSettings::Russian();
    std::vector<std::string> lines;
    // Declared after lines, and so destroyed before it: the WriteLn handler stored in the script
    // refers to that vector.
    TfsScript script;
    script.SyntaxType = Utf8ToAnsi(language);
    script.Lines = Utf8ToAnsi(source);
    // The library's names have to be in the engine before the source is compiled, and so does
    // WriteLn, declared next.
    script.LoadModules();
    // Each call of WriteLn becomes one element of lines, whatever the type of its argument, since
    // VarToStr makes text of it. The text is turned back into UTF-8 here, so CheckLines can
    // compare it with the expected files directly.
    script.DeclareMethod("procedure WriteLn(S: Variant)",
                         [&lines](TObject*, TfsClassVariable*, const AnsiString&, Variant::Array& a) {
                             lines.push_back(AnsiToUtf8(a.empty() ? AnsiString() : VarToStr(a[0])));
                             return Variant::Null();
                         });
    if (!script.Compile()) {
        // The leading "!" marks the line as an error for CheckLines, which stops at it. Nothing
        // has run at this point, so it is the only line.
        lines.push_back("!" + AnsiToUtf8(script.ErrorMessage) + " at " + AnsiToUtf8(script.ErrorPosition));
    } else {
        try {
            script.Execute();
        } catch (const Exception& e) {
            // Lines printed before the error stay in front of this one, so they are still checked
            // before the error is reported. An exception that the script itself handles does not
            // get here.
            lines.push_back("!" + AnsiToUtf8(e.Message()));
        }
    }
    // Reached after a compile error and after a caught run-time error as well, so later tests find
    // the settings they had before.
    FormatSettings() = saved;
    return lines;
}

// Cuts a line exactly as LoadExpected does. The two have to stay alike: if one rule changes alone,
// printed lines no longer find their reference line.
std::string KeyOf(const std::string& line) {
    size_t at = line.find(" = ");
    if (at == std::string::npos) at = line.find(" raises ");
    return at == std::string::npos ? line : line.substr(0, at);
}

// Checks printed lines against the program's expected file.
void CheckLines(const std::string& program, const std::string& language, const std::vector<std::string>& lines,
                bool whole) {
    // Loaded on the first call and kept for the later ones, so a missing file or a doubled key is
    // reported once and not for each program and language.
    static const auto expected = LoadExpected();
    std::map<std::string, std::string> deviations;
    for (const Deviation& d : kDeviations) deviations[d.Key] = OursOf(d);
    // These are added because a script is running. The literal 10000000000 loses its upper bits:
    // 10000000000 - 2 * 4294967296 = 1410065408, and read as a signed 32-bit number others turn
    // negative. Added last, an entry here would win over one with the same key in kDeviations.
    for (const Deviation& d : kScriptDeviations) deviations[d.Key] = OursOf(d);
    std::set<std::string> seen;
    for (const std::string& line : lines) {
        // An empty line passes this test, since index 0 of an empty std::string reads as the zero
        // character. ASSERT leaves the function at once, which it can do only in a function
        // returning void; the caller goes on with its next program.
        ASSERT_NE(line[0], '!') << language << " " << program << ": " << line;
        const std::string key = KeyOf(line);
        // Recorded before the lookup, so that seen holds the keys of all printed lines up to here.
        seen.insert(key);
        const auto it = expected.find(key);
        if (it == expected.end()) {
            ADD_FAILURE() << language << " " << program << ": no reference line for " << line;
            continue;
        }
        const auto dev = deviations.find(key);
        EXPECT_EQ(line, dev != deviations.end() ? dev->second : it->second.Line) << language << " " << program;
    }
    // Translated programs carry over just a part of the prints, so for them a line that was not
    // printed is no error.
    if (!whole) return;
    // The map covers all the programs, hence the filter. This part notices a program that ends
    // early without an error, for which the loop above has nothing to complain about.
    for (const auto& [key, e] : expected)
        if (e.Program == program) {
            EXPECT_TRUE(seen.count(key)) << program << ": not printed: " << e.Line;
        }
}

// Here the calls pass through the compiler, argument conversion and method lookup, which the
// direct calls of kCases skip. A line that fails here but not in ReferenceOutputs therefore points
// at the engine and not at the library function.
TEST(LibraryPrograms, EveryProgramPrintsTheReferenceLines) {
    for (const char* name : kPrograms) {
        SCOPED_TRACE(name);
        CheckLines(name, "RiroreVazuru", RunProgram("RiroreVazuru", ReadText(ProgramPath(name, ".pas"))), true);
    }
}

// The other languages get the programs' one-line prints translated: a
// print of a text and one expression made of literals, library calls and
// arrays. Variables the main block sets first are replaced by their
// expressions; any other line stays with the program's own language.
struct TLanguage {
    // Given to the engine as its SyntaxType and used in messages.
    const char* Name;
    bool BackslashEscapes;  // "\"" rather than """"
    // Opens the program before the first statement; empty where a language needs no block around
    // its main code.
    const char* Begin;
    // Ends each statement. ZezorAzudav ends one with the line itself, the other two with a
    // semicolon.
    const char* LineEnd;
    const char* End;
};

// The print 'Chr(65) = ' + Chr(65) becomes WriteLn("Chr(65) = " + Chr(65)) in all three. They
// differ in the braces around it, the end of the statement, and how a double quote inside a text
// is written.
const TLanguage kLanguages[] = {
    {"R++Edizor", true, "{\n", ";\n", "}\n"},
    {"JScript", true, "", ";\n", ""},
    {"ZezorAzudav", false, "", "\n", ""},
};

// The cast is needed because isalnum is undefined for negative values, and bytes of UTF-8 letters
// are negative where char is signed.
bool IsIdent(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// The expression in the target language, or "" when it uses something
// beyond literals, calls and arrays.
std::string Translate(const std::string& expr, const TLanguage& lang,
                      const std::vector<std::pair<std::string, std::string>>& vars,
                      const std::set<std::string>& ownRoutines = {}) {
    std::string out;
    for (size_t i = 0; i < expr.size();) {
        const char c = expr[i];
        if (c == '\'') {
            std::string text;
            ++i;
            while (i < expr.size()) {
                // Inside a Pascal text a quote is written twice. Such a pair adds one quote and
                // the scan goes on; a single quote ends the text. So '''nil''' is read as 'nil'
                // with its quotes.
                if (expr[i] == '\'') {
                    if (i + 1 < expr.size() && expr[i + 1] == '\'') {
                        text += '\'';
                        i += 2;
                        continue;
                    }
                    break;
                }
                text += expr[i++];
            }
            // The text ran to the end of the expression without a closing quote, so the expression
            // is refused.
            if (i >= expr.size()) return "";
            ++i;
            out += '"';
            for (char t : text) {
                // The text "Total" 0 becomes \"Total\" 0 where a backslash escapes, and ""Total""
                // 0 where a quote is doubled. Backslashes are doubled just in the first group; in
                // the other they are ordinary characters and doubling would change the mask
                // '00\-00'.
                if (t == '"') out += lang.BackslashEscapes ? "\\\"" : "\"\"";
                else if (t == '\\' && lang.BackslashEscapes) out += "\\\\";
                else out += t;
            }
            out += '"';
            continue;
        }
        if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
            size_t j = i;
            while (j < expr.size() && IsIdent(expr[j])) ++j;
            const std::string word = expr.substr(i, j - i);
            i = j;
            bool replaced = false;
            for (const auto& [name, value] : vars)
                if (word == name) {
                    // The parentheses keep the value together inside a larger expression, for
                    // instance when it is itself a sum such as a date plus a time.
                    out += "(" + value + ")";
                    replaced = true;
                }
            if (replaced) continue;
            // A word is kept only as the name of a call, with "(" directly after it. This refuses
            // operators written as words, constants such as Pi, and variables whose value was not
            // recorded.
            if (i >= expr.size() || expr[i] != '(') return "";  // operators, constants, variables
            // A routine declared in the Pascal source does not exist in the translated program,
            // which carries over nothing but prints.
            if (ownRoutines.count(word)) return "";
            out += word;
            continue;
        }
        if (std::isdigit(static_cast<unsigned char>(c))) {
            const bool prevIdent = !out.empty() && IsIdent(out.back());
            if (prevIdent) return "";
            // Letters and dots are taken along so that 1.5E-10 is copied in one piece. A sign
            // belongs to the number only right after E or e; in 3-2 the minus ends it. The first
            // character is known to be a digit, so expr[i - 1] is looked at from the second one
            // on.
            while (i < expr.size() && (std::isalnum(static_cast<unsigned char>(expr[i])) || expr[i] == '.' ||
                                       ((expr[i] == '+' || expr[i] == '-') && (expr[i - 1] == 'E' || expr[i - 1] == 'e'))))
                out += expr[i++];
            continue;
        }
        // Other signs refuse the whole expression. A division such as 1/3 or a character code such
        // as #9 stays with the Pascal run, as its form or meaning can differ between languages.
        if (std::string_view("()[],+-* ").find(c) == std::string_view::npos) return "";
        out += c;
        ++i;
    }
    return out;
}

// Builds a program from the translatable prints of a Pascal source and reports their number
// through count. Routine headers are read first, then the assignments at the top of the main
// block, then the prints, so each print can use the names gathered before it.
std::string Translated(const std::string& source, const TLanguage& lang, int& count) {
    // Ends with the opening quote, so a print that does not start with a literal text is not
    // picked up.
    static const std::string kPrint = "  WriteLn('";
    std::vector<std::pair<std::string, std::string>> vars;
    std::string body = lang.Begin;
    std::istringstream in(source);
    std::string line;
    bool started = false;
    std::set<std::string> own;
    count = 0;
    while (std::getline(in, line)) {
        // The source was read in binary, so with CR LF line ends the CR is still here and would
        // spoil the comparisons with "begin" and ");".
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Remembers the routines the source declares at the start of a line: "function Twice(n:
        // Integer): Integer;" records "Twice". This stands before the check of started because
        // such headers come ahead of the main block.
        for (const char* kind : {"function ", "procedure "})
            if (line.rfind(kind, 0) == 0) {
                const size_t from = std::strlen(kind);
                own.insert(line.substr(from, line.find_first_of("(:;", from) - from));
            }
        if (line == "begin") started = true;
        if (!started) continue;
        const size_t assign = line.find(" := ");
        // Assignments are gathered until the first print has been translated. From then on the
        // count is above 0 and such a line falls through to the print test, which drops it.
        if (count == 0 && line.rfind("  ", 0) == 0 && assign != std::string::npos && line.back() == ';') {
            // Skips the four characters of " := " and leaves off the final semicolon: "  d :=
            // EncodeDate(2024, 3, 5);" records d with the value EncodeDate(2024, 3, 5). No
            // variables are passed, so a value that uses an earlier variable is refused and not
            // recorded, and prints that need it are then refused as well.
            const std::string value = Translate(line.substr(assign + 4, line.size() - assign - 5), lang, {});
            if (!value.empty()) vars.emplace_back(line.substr(2, assign - 2), value);
            continue;
        }
        // A print continued on the next line does not end in ");" here and is passed over.
        if (line.rfind(kPrint, 0) != 0 || line.size() < 3 || line.compare(line.size() - 2, 2, ");") != 0) continue;
        // The ten characters of "  WriteLn(" are cut off in front and the two of ");" at the end,
        // twelve in all, so the rest starts with the opening quote of the key text.
        const std::string inner = line.substr(10, line.size() - 12);  // 'KEY = ' + EXPR
        const std::string expr = Translate(inner, lang, vars, own);
        if (expr.empty()) continue;
        body += "WriteLn(" + expr + ")" + lang.LineEnd;
        // Counts just the prints that were written out, since the caller expects exactly this many
        // lines from the run.
        ++count;
    }
    return body + lang.End;
}

// Translates each program for each language, runs it and checks what it printed against the same
// expected lines as the Pascal original, so one set of reference results serves all the languages.
TEST(LibraryPrograms, OneLinePrintsInTheOtherLanguages) {
    for (const TLanguage& lang : kLanguages) {
        int total = 0;
        for (const char* name : kPrograms) {
            SCOPED_TRACE(std::string(lang.Name) + " " + name);
            int count = 0;
            const std::string source = Translated(ReadText(ProgramPath(name, ".pas")), lang, count);
            // Added before the check for 0, and summed over the programs of one language, because
            // a single program may have few prints that translate.
            total += count;
            if (count == 0) continue;  // an empty program is no program in every language
            const auto lines = RunProgram(lang.Name, source);
            // A script that stops early without an error would print fewer lines, each of them
            // right; the count is what gives it away. The translated source is shown so the
            // failure can be read without rerunning it.
            EXPECT_EQ(static_cast<int>(lines.size()), count) << source;
            // Passes false because the untranslated lines of the program are missing here as a
            // matter of course.
            CheckLines(name, lang.Name, lines, false);
        }
        // Most of the prints are one-liners; a translator that drops them
        // all would pass the loop above.
        EXPECT_GT(total, 300) << lang.Name;
    }
}

}  // namespace
