// The library as scripts see it: registered into the engine by LoadModules,
// with its declaration texts, categories and descriptions, callable from
// every language, and its message boxes answering without a display.
#include <gtest/gtest.h>

#include "script/lib/lib_dialogs.h"
#include "script/lib/sys_functions.h"
#include "tests/script/runtime/script_support.h"

namespace {

// The name is cut out of the declaration text: the first word goes, then all from the first "(",
// ":", ";" or space. A declaration such as "function Trim(s: String): String" leaves "Trim", which
// must be a name the engine can find.
TEST(LibraryModule, EveryCoreFunctionIsRegisteredAsDeclared) {
    TfsScript s;
    s.LoadModules();
    for (const lib::TfsFunctionDecl& d : lib::SysFunctionDecls()) {
        std::string_view decl = d.Declaration;
        // With no space in the text, find gives npos, and npos + 1 wraps to 0, so nothing is
        // removed.
        decl.remove_prefix(decl.find(' ') + 1);
        const std::string name(decl.substr(0, decl.find_first_of("(:; ")));
        // The cast gives null both for an unknown name and for an item that is no method, so the
        // ASSERT below must come before m is used.
        auto* m = dynamic_cast<TfsMethodHelper*>(s.Find(name));
        ASSERT_NE(m, nullptr) << name;
        EXPECT_EQ(m->Syntax, d.Declaration);
        EXPECT_EQ(m->Category, d.Category);
        EXPECT_EQ(m->Description, d.Description);
        EXPECT_FALSE(m->Description.empty());
    }
    EXPECT_STREQ(lib::CategoryText("ctDate"), "Date and Time");
    EXPECT_STREQ(lib::CategoryText("ctAggregate"), "Aggregate");
    // A code without a text of its own comes back as it was passed.
    EXPECT_STREQ(lib::CategoryText("ctNone"), "ctNone");
}

TEST(LibraryModule, CallsFromEveryLanguage) {
    struct Case {
        const char* language;
        const char* source;
        const char* out;
    };
    // First case traced: Delete(s, 2, 2) takes "bc" out and leaves "adef"; i goes 1, 2, 7; Format
    // writes 1.5 with a decimal comma. In the second, the literal is split after \xA0 because a
    // hex escape would otherwise swallow the digits "234" as well.
    const Case cases[] = {
        {"RiroreVazuru",
         "var s: String; i: Integer; begin s := 'abcdef'; Delete(s, 2, 2); i := 1; Inc(i); Inc(i, 5);"
         " WriteLn(s + ' ' + IntToStr(i) + ' ' + Format('%.2f|%s', [1.5, 'x'])); end.",
         "adef 7 1,50|x\n"},
        {"R++Edizor",
         "{ String s = \"abcdef\"; Insert(\"XY\", s, 3); WriteLn(s + \" \" + FormatFloat(\"#,##0.00\", 1234.5)); }",
         "abXYcdef 1\xA0" "234,50\n"},
        {"ZezorAzudav", "dim s\ns = UpperCase(\"abc\") & Copy(\"hello\", 2, 3)\nWriteLn(s)\n", "ABCell\n"},
        {"JScript", "var d = EncodeDate(2024, 3, 5); WriteLn(FormatDateTime(\"dd.mm.yyyy\", d));", "05.03.2024\n"},
    };
    for (const Case& c : cases) {
        ScriptRun r = RunScript(c.language, c.source);
        // A script that did not compile has no output worth comparing, so the test stops here with
        // the error and its position.
        ASSERT_TRUE(r.compiled) << c.language << ": " << r.error << " @ " << r.pos;
        EXPECT_EQ(r.raised, "") << c.language;
        EXPECT_EQ(r.out, c.out) << c.language;
    }
}

// Library functions read their arguments where they are and may write
// their result straight into the variable assigned: what an argument sees
// and what the variable ends with must be as if each were copied.
TEST(LibraryModule, DirectCallsKeepValueSemantics) {
    struct Case {
        const char* what;
        const char* source;
        const char* out;
    };
    // Bump sets s to 'zz' while the arguments of Copy(s, Bump, 2) are being gathered; s must still
    // count as 'abcdef' there, so t is "ab" and only the later print sees "zz". In the failed call
    // StrToInt raises before the assignment, so 'keep' survives the empty except.
    const Case cases[] = {
        {"result over its own argument", "s := 'abcdef'; s := Copy(s, 2, 3); WriteLn(s)", "bcd"},
        {"argument and result the same variable twice", "s := 'ab'; s := Format('%s-%s', [s, s]); WriteLn(s)", "ab-ab"},
        {"nested calls of one function", "WriteLn(Copy(Copy('abcdef', 2, 4), 2, 2))", "cd"},
        {"same function inside an argument of an assignment", "s := Copy('xyz', Pos('y', Copy('ayb', 1, 3)), 2); WriteLn(s)", "yz"},
        {"a later argument changes an earlier one", "s := 'abcdef'; t := Copy(s, Bump, 2); WriteLn(t + ' ' + s)", "ab zz"},
        {"integer argument to a 64-bit parameter", "s := IntToStr(41 + 1); WriteLn(s)", "42"},
        {"64-bit argument", "s := IntToStr(65536 * 65536); WriteLn(s)", "4294967296"},
        {"a character into a String variable", "s := 'x'; s := Chr(65); WriteLn(s + '!')", "A!"},
        {"text into a Variant variable", "v := 5; v := IntToStr(12); WriteLn(v + v)", "1212"},
        {"a failed call leaves the variable", "s := 'keep'; try s := IntToStr(StrToInt('x')); except end; WriteLn(s)", "keep"},
        {"long texts reuse the buffer", "s := Copy('0123456789012345678901234567890123456789', 3, 30); s := Copy(s, 2, 25); WriteLn(s)",
         "3456789012345678901234567"},
    };
    for (const Case& c : cases) {
        // The variables are global so that Bump can change s behind the back of a call that is
        // using it.
        const std::string source = std::string("var s, t: String; v: Variant;\n"
                                               "function Bump: Integer; begin s := 'zz'; Result := 1; end;\n"
                                               "begin ") + c.source + "; end.";
        ScriptRun r = RunScript("RiroreVazuru", source);
        ASSERT_TRUE(r.compiled) << c.what << ": " << r.error << " @ " << r.pos;
        EXPECT_EQ(r.raised, "") << c.what;
        EXPECT_EQ(r.out, std::string(c.out) + "\n") << c.what;
    }
}

TEST(LibraryModule, AScriptsOwnRoutineHidesALibraryOne) {
    // The library's Trim would print "a"; the angle brackets and kept spaces show that the
    // script's own function ran.
    ScriptRun r = RunScript("RiroreVazuru",
                            "function Trim(s: String): String; begin Result := '<' + s + '>'; end;"
                            " begin WriteLn(Trim(' a ')); end.");
    ASSERT_TRUE(r.compiled) << r.error;
    EXPECT_EQ(r.out, "< a >\n");
    // Hiding works between a script and the library, not inside one script: declaring x twice must
    // fail to compile.
    ScriptRun twice = RunScript("RiroreVazuru", "var x: Integer; x: Integer; begin end.");
    EXPECT_FALSE(twice.compiled);
}

TEST(LibraryModule, DefaultButtonsWithoutADisplay) {
    using namespace lib;
    struct Case {
        unsigned buttons;
        int result;
    };
    // Each set has one bit per button, at the button's number. The expected answers show the order
    // of preference: Yes before No, No before Cancel, Retry before Abort and Ignore. An empty set
    // answers mrOk.
    const Case cases[] = {
        {1u << mbOK | 1u << mbCancel, mrOk},
        {1u << mbYes | 1u << mbNo | 1u << mbCancel, mrYes},
        {1u << mbAbort | 1u << mbRetry | 1u << mbIgnore, mrRetry},
        {1u << mbNo | 1u << mbCancel, mrNo},
        {1u << mbIgnore, mrIgnore},
        {0u, mrOk},
    };
    for (const Case& c : cases) EXPECT_EQ(DefaultDialogResult(c.buttons), c.result) << c.buttons;
    AnsiString value = "kept";
    // With no host set, the query reports success and leaves the value as the caller passed it.
    EXPECT_TRUE(InputQuery("Caption", "Prompt", value));
    EXPECT_EQ(value, "kept");
    EXPECT_EQ(InputBox("Caption", "Prompt", "default"), "default");
}

TEST(LibraryModule, AHostReplacesTheMessageBoxes) {
    std::string shown;
    // The three callbacks serve ShowMessage, MessageDlg and the input boxes, in that order. The
    // first two hold a reference to the local string shown.
    lib::SetDialogHost({[&](const AnsiString& m) { shown += m + ";"; },
                        [&](const AnsiString& m, int, unsigned) { shown += m + "?"; return int(lib::mrNo); },
                        [&](const AnsiString&, const AnsiString&, AnsiString& v) { v = "typed"; return true; }});
    ScriptRun r = RunScript("RiroreVazuru",
                            "begin ShowMessage(42); WriteLn(MessageDlg('Sure', mtConfirmation, [mbYes, mbNo], 0));"
                            " WriteLn(InputBox('c', 'p', 'd')); end.");
    // The host is taken out before the ASSERT, because a failing ASSERT leaves the test at once
    // and the callbacks would then refer to a string that is gone.
    lib::SetDialogHost({});
    ASSERT_TRUE(r.compiled) << r.error;
    EXPECT_EQ(r.raised, "");
    EXPECT_EQ(shown, "42;Sure?");
    // MessageDlg hands the callback's mrNo to the script, which prints it as 7; InputBox gives the
    // typed text because its callback returned true.
    EXPECT_EQ(r.out, "7\ntyped\n");
}

}  // namespace
