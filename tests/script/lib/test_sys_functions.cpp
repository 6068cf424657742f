// The core module's functions called as the interpreter will call them:
// by upper-case name over variant parameters, var parameters written back.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "platform/exception.h"
#include "script/lib/sys_functions.h"

namespace {

// One object built on the first call serves every test, so the returned reference stays valid. The
// Russian settings matter to the expected values: FLOATTOSTR is given "1,5" and must give it back
// with a decimal comma.
const TFormatSettings& Fs() {
    static const TFormatSettings fs = TFormatSettings::Russian();
    return fs;
}

// The parameters come by value, so anything a routine writes back into them is lost with the copy;
// tests of var parameters call CallSysFunction directly. An unknown name is reported by
// EXPECT_TRUE and the untouched result is still returned, because ASSERT_TRUE cannot be used in a
// function that returns a value.
Variant Call(std::string_view name, Variant::Array params) {
    Variant result;
    EXPECT_TRUE(lib::CallSysFunction(name, params, result, Fs())) << name;
    return result;
}

// The routine's name in a declaration text, in upper case.
std::string NameOf(std::string_view decl) {
    // Drops the leading word: "function IntToStr(i: Integer): String" becomes "IntToStr(i:
    // Integer): String", which the next cut shortens to "IntToStr". With no blank at all, npos + 1
    // wraps to 0 and nothing is removed.
    decl.remove_prefix(decl.find(' ') + 1);
    std::string name(decl.substr(0, decl.find_first_of("(:; ")));
    // The cast to unsigned char is needed because toupper is undefined for negative char values.
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return name;
}

TEST(SysFunctions, DeclarationsInRegistrationOrder) {
    const auto decls = lib::SysFunctionDecls();
    // Must stop the test on a wrong count, since front() and back() below are undefined on an
    // empty list.
    ASSERT_EQ(decls.size(), 65u);
    EXPECT_STREQ(decls.front().Declaration, "function IntToStr(i: Integer): String");
    EXPECT_STREQ(decls.back().Declaration, "function VarType(V: Variant): Integer");
    const std::set<std::string> categories = {"ctString", "ctDate", "ctConv", "ctFormat", "ctMath", "ctOther"};
    std::set<std::string> names;
    for (const auto& d : decls) {
        EXPECT_TRUE(categories.count(d.Category)) << d.Declaration;
        // The names are compared in upper case, so two declarations that differ only in case count
        // as a duplicate and insert reports false.
        EXPECT_TRUE(names.insert(NameOf(d.Declaration)).second) << d.Declaration;
    }
}

TEST(SysFunctions, EveryDeclaredFunctionAnswersItsName) {
    for (const auto& d : lib::SysFunctionDecls()) {
        const std::string name = NameOf(d.Declaration);
        // The same five values go to every routine, whatever it declares, because only the
        // recognition of the name is tested. The test fails when the call returns false or throws
        // something other than Exception.
        Variant::Array params = {Variant("1"), Variant(1), Variant(1), Variant(1), Variant(1)};
        Variant result;
        try {
            EXPECT_TRUE(lib::CallSysFunction(name, params, result, Fs())) << name;
        } catch (const Exception&) {
            // Raising the library's error is an answer too.
        }
    }
    // An unknown name is answered with false, not with an exception.
    Variant::Array none;
    Variant result;
    EXPECT_FALSE(lib::CallSysFunction("NOSUCHFUNCTION", none, result, Fs()));
}

TEST(SysFunctions, ResultsOfTheEdgeCases) {
    struct Case { const char* name; Variant::Array params; Variant expected; };
    // Halves round to the even neighbour: 2.5 gives 2, 3.5 gives 4 and -2.5 gives -2, while TRUNC
    // cuts towards zero. Day 45356 is 5 March 2024, a Tuesday, and DAYOFWEEK gives 3 because it
    // counts from Sunday as 1. FORMAT cuts a %s argument of 300 characters to 255.
    const Case cases[] = {
        {"ROUND", {2.5}, Variant(2)},
        {"ROUND", {3.5}, Variant(4)},
        {"ROUND", {-2.5}, Variant(-2)},
        {"ROUND", {1e10}, Variant(int64_t{10000000000})},
        {"TRUNC", {-2.7}, Variant(-2)},
        {"INT", {2.7}, Variant(2.0)},
        {"ABS", {-3}, Variant(3.0)},
        {"COPY", {"abcdef", 3, 2}, Variant("cd")},
        {"POS", {"c", "abc"}, Variant(3)},
        {"POS", {"x", "abc"}, Variant(0)},
        {"NAMECASE", {"hELLO wORLD"}, Variant("Hello World")},
        {"DAYSINMONTH", {2000, 2}, Variant(29)},
        {"DAYSINMONTH", {1900, 2}, Variant(28)},
        {"VALIDINT", {"12a"}, Variant(false)},
        {"INTTOSTR", {int64_t{4294967297}}, Variant("4294967297")},  // a 64-bit integer keeps its digits
        {"INTTOSTR", {2.5}, Variant("2")},
        {"FLOATTOSTR", {"1,5"}, Variant("1,5")},
        {"CHR", {65}, Variant("A")},
        {"ORD", {""}, Variant(0)},
        {"LENGTH", {Variant::Array(10)}, Variant(10)},
        {"FORMAT", {"%d-%s", Variant::Array{7, "x"}}, Variant("7-x")},
        {"FORMAT", {"%s", Variant::Array{AnsiString(300, 'z')}}, Variant(AnsiString(255, 'z'))},
        {"ENCODEDATE", {2024, 3, 5}, Variant(45356.0)},
        {"DAYOFWEEK", {45356.0}, Variant(3)},
        {"VARTYPE", {Variant::Null()}, Variant(1)},
        {"VARTYPE", {"s"}, Variant(256)},
        {"VARTYPE", {1.5}, Variant(5)},
        {"PI", {}, Variant(3.1415926535897932385)},
        {"VARTOSTR", {Variant::Null()}, Variant("")},
    };
    for (const Case& c : cases) EXPECT_EQ(Call(c.name, c.params), c.expected) << c.name;
}

TEST(SysFunctions, VarParametersAreWrittenBack) {
    Variant result;
    Variant::Array p = {45356.25, 0, 0, 0};
    ASSERT_TRUE(lib::CallSysFunction("DECODEDATE", p, result, Fs()));
    // The whole part of 45356.25 is the date and the fraction the time: a quarter of 24 hours is
    // 6:00, which DECODETIME gives below.
    EXPECT_EQ(p, (Variant::Array{45356.25, 2024, 3, 5}));
    p = {45356.25, 0, 0, 0, 0};
    ASSERT_TRUE(lib::CallSysFunction("DECODETIME", p, result, Fs()));
    EXPECT_EQ(p, (Variant::Array{45356.25, 6, 0, 0, 0}));
    // Positions count from 1: removing 3 characters from position 2 of "abcdef" takes out "bcd".
    p = {"abcdef", 2, 3};
    ASSERT_TRUE(lib::CallSysFunction("DELETESTR", p, result, Fs()));
    EXPECT_EQ(p[0], Variant("aef"));
    p = {"X", "abc", 2};
    ASSERT_TRUE(lib::CallSysFunction("INSERT", p, result, Fs()));
    // The var parameter of INSERT is the second one, so the result is looked for in p[1].
    EXPECT_EQ(p[1], Variant("aXbc"));
    p = {5};
    ASSERT_TRUE(lib::CallSysFunction("INC", p, result, Fs()));
    EXPECT_EQ(p[0], Variant(6));  // one argument adds 1
    p = {5, 10};
    ASSERT_TRUE(lib::CallSysFunction("DEC", p, result, Fs()));
    EXPECT_EQ(p[0], Variant(-5));
    // The largest 32-bit integer: adding 1 has to move to a 64-bit value instead of wrapping to a
    // negative one.
    p = {2147483647};
    ASSERT_TRUE(lib::CallSysFunction("INC", p, result, Fs()));
    EXPECT_EQ(p[0], Variant(int64_t{2147483648}));
    p = {1.5, 1};
    ASSERT_TRUE(lib::CallSysFunction("INC", p, result, Fs()));
    EXPECT_EQ(p[0], Variant(2.5));
    p = {"abc", 5};
    ASSERT_TRUE(lib::CallSysFunction("SETLENGTH", p, result, Fs()));
    // A string made longer is filled with blanks at its end, here from 3 characters to 5.
    EXPECT_EQ(p[0], Variant("abc  "));
    p = {Variant::Array(3), 5};
    ASSERT_TRUE(lib::CallSysFunction("SETLENGTH", p, result, Fs()));
    EXPECT_EQ(p[0].ArrayCount(), 5);  // high bound L - 1
}

TEST(SysFunctions, ArraysClockAndRandom) {
    const Variant a = Call("VARARRAYCREATE", {Variant::Array{1, 10}, 12});
    EXPECT_EQ(Call("LENGTH", {a}), Variant(10));
    // Bounds come in low and high pairs, one for each dimension. The pairs 0..2 and 1..4 give an
    // outer array of 3 elements, each an array of 4.
    const Variant grid = Call("VARARRAYCREATE", {Variant::Array{0, 2, 1, 4}, 12});
    ASSERT_EQ(grid.ArrayCount(), 3);
    EXPECT_EQ(grid[0].ArrayCount(), 4);
    // A single draw could hit the range by luck, so many are checked; 0 is allowed and 1 is not.
    for (int i = 0; i < 100; ++i) {
        const double r = Call("RANDOM", {}).AsDouble();
        EXPECT_TRUE(r >= 0 && r < 1) << r;
    }
    // Days are whole numbers and the time of day is the fraction, so DATE must equal its own
    // floor. The lower limit 45000 is 15 March 2023; a machine clock set earlier than that fails
    // here.
    const double now = Call("NOW", {}).AsDouble(), date = Call("DATE", {}).AsDouble();
    EXPECT_GT(now, 45000);
    EXPECT_EQ(date, std::floor(date));
    EXPECT_LE(date, now);
    const double time = Call("TIME", {}).AsDouble();
    EXPECT_TRUE(time >= 0 && time < 1);
}

TEST(SysFunctions, FailuresRaiseTheirTexts) {
    struct Case { const char* name; Variant::Array params; const char* message; };
    // 2023 is not a leap year, so 29 February must be refused rather than carried over to March.
    // The bounds 0..1000000000 ask for 1000000001 elements and must raise before such an array is
    // made.
    const Case cases[] = {
        {"STRTOINT", {"12a"}, "'12a' is not a valid integer value"},
        {"STRTOFLOAT", {"x"}, "'x' is not a valid floating point value"},
        {"STRTODATE", {"x"}, "'x' is not a valid date"},
        {"ENCODEDATE", {2023, 2, 29}, "Invalid argument to date encode"},
        {"ENCODETIME", {25, 0, 0, 0}, "Invalid argument to time encode"},
        {"RAISEEXCEPTION", {"boom"}, "boom"},
        {"FORMAT", {"%d", Variant::Array{}}, "No argument for format '%d'"},
        {"CREATEOLEOBJECT", {"Excel.Application"},
         "Cannot create automation object Excel.Application: automation is not available on this system"},
        {"VARARRAYCREATE", {Variant::Array{0, 1000000000}, 12}, "Variant array bounds are too large"},
    };
    for (const Case& c : cases) {
        // The table is const and CallSysFunction may write to its parameters, so each case works
        // on a copy.
        Variant::Array params = c.params;
        Variant result;
        try {
            lib::CallSysFunction(c.name, params, result, Fs());
            // Reached when the call returns normally, which includes the false returned for an
            // unknown name.
            ADD_FAILURE() << c.name << " raised nothing";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), c.message) << c.name;
        }
    }
}

}  // namespace
