// Compile errors: message and the line:column where they are reported.
#include <gtest/gtest.h>

#include "tests/script/runtime/script_support.h"

namespace {
// One faulty program with the exact message and the place expected for it, as "line:column" with
// both counted from 1.
struct Case {
    const char* language;
    const char* source;
    const char* message;
    const char* pos;
};


TEST(CompileErrors, MessagesAndPositions) {
    // The place depends on the kind of error. A wrong assignment is reported at the value, so "  i
    // := 2.5" gives column 8, and its message names the target type before the value type. A wrong
    // argument count is reported at the routine name, a redeclaration at the second name, and an
    // index on a plain variable at the bracket. Operands that do not fit are reported one column
    // past the operator: in "begin if 'a' = 1" the "=" is in column 14 and the error in 15.
    const Case cases[] = {
        {P, "begin\n  x := 1\nend.", "Undeclared identifier: 'x'", "2:3"},
        {C, "{ y = 2; }", "Undeclared identifier: 'y'", "1:3"},
        {P, "var i: Integer;\nbegin\n  i := 2.5\nend.", "Incompatible types: 'Integer', 'Extended'", "3:8"},
        {P, "var s: String;\nbegin s := 1 end.", "Incompatible types: 'String', 'Integer'", "2:12"},
        {P, "var b: Boolean;\nbegin if 'a' = 1 then b := True end.", "Incompatible types", "2:15"},
        {P, "var i: Integer; i: String;\nbegin end.", "Identifier redeclared: 'i'", "1:17"},
        {P, "var i: TNoSuchType;\nbegin end.", "Unknown type: 'TNoSuchType'", "1:8"},
        {P, "const c = 1;\nbegin c := 2 end.", "Left side cannot be assigned to", "2:7"},
        {P, "function f: Integer; begin f := 1 end;\nbegin end.", "Left side cannot be assigned to", "1:28"},
        {P, "var s: String;\nbegin for s := 1 to 2 do end.", "For loop variable must be numeric variable", "2:11"},
        {P, "procedure p(a: Integer); begin end;\nbegin p end.", "Not enough actual parameters", "2:7"},
        {P, "procedure p(a: Integer); begin end;\nbegin p(1, 2) end.", "Too many actual parameters", "2:7"},
        {P, "procedure p(a: String); begin end;\nbegin p(1) end.", "Incompatible types: 'String', 'Integer'", "2:7"},
        {P, "var i: Integer;\nbegin i[1] := 2 end.", "Array type required", "2:8"},
        {P, "var s: String;\nbegin s.x := 2 end.", "Strings doesn't have properties or methods", "2:9"},
        {P, "procedure p; begin end;\nprocedure p; begin end;\nbegin end.", "Identifier redeclared: 'p'", "2:11"},
        {P, "var i: Integer;\nbegin i := @ end.", "Expression expected", "2:12"},
        {C, "{ int i; i = \"s\"; }", "Incompatible types: 'Integer', 'String'", "1:14"},
        {B, "Dim i As Integer\ni = \"x\"\n", "Incompatible types: 'Integer', 'String'", "2:5"},
        {J, "var a = 1; a = a + ; ", "Statement expected", "1:18"},
        {C, "int i; int i; { }", "Identifier redeclared: 'i'", "1:12"},
        {J, "function f(a) { } function f(b) { }", "Identifier redeclared: 'f'", "1:28"},
        {B, "Sub P\nEnd Sub\nSub P\nEnd Sub\n", "Identifier redeclared: 'P'", "3:5"},
        {C, "void p(int a) { } { p(); }", "Not enough actual parameters", "1:21"},
        {B, "Sub P(a)\nEnd Sub\nP(1, 2)\n", "Too many actual parameters", "3:1"},
        {J, "function f(a) { } f(1, 2, 3);", "Too many actual parameters", "1:19"},
        {C, "#define K 1\n{ K = 2; }", "Left side cannot be assigned to", "2:3"},
        {B, "Dim s As String\nFor s = 1 To 2\nNext\n", "For loop variable must be numeric variable", "2:5"},
        {C, "{ int i; i[0] = 1; }", "Array type required", "1:11"},
        {J, "var s = \"ab\" - \"a\";", "Incompatible types", "1:15"},
        {C, "{ float f; int i; i = f; }", "Incompatible types: 'Integer', 'Extended'", "1:23"},
        {B, "Dim t As TNope\n", "Unknown type: 'TNope'", "1:10"},
        // Text the start rule never reaches is an error where it begins.
        {B, "x = 1\nDim 1\ny = 2\n", "Statement expected", "2:1"},
        {J, "x = 1; ) y = 2;", "Statement expected", "1:8"},
        {C, "{ } x = 1;", "Statement expected", "1:5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.language) + ": " + c.source);
        // No script is passed in, so every program gets a new one and its names cannot collide
        // with those of an earlier row. RunScript returns before executing when compilation fails,
        // so none of these programs runs.
        ScriptRun r = RunScript(c.language, c.source);
        EXPECT_FALSE(r.compiled);
        EXPECT_EQ(r.error, c.message);
        EXPECT_EQ(r.pos, c.pos);
    }
}

// In this language the program is complete at "end.", and even unbalanced brackets behind it do no
// harm. The last rows of the table above show the opposite for the other three languages, where
// leftover text is an error.
TEST(CompileErrors, TextAfterTheFinalEndStaysIgnored) {
    ScriptRun r = RunScript(P, "begin WriteLn(1) end. this is not read )))");
    EXPECT_TRUE(r.compiled) << r.error;
    EXPECT_EQ(r.out, "1\n");
}

// The same assignment to an unknown name is an error in the first two languages, as the table
// shows. Here it creates the variable, and the later read finds the value 4.
TEST(CompileErrors, UndeclaredTargetsCreateVariablesWhereDeclarationsAreOptional) {
    for (const char* lang : {B, J}) {
        SCOPED_TRACE(lang);
        // The comparison goes through std::string to compare the text and not the pointers. The
        // two sources differ because one language ends a statement at the line end and the other
        // at a semicolon.
        ScriptRun r = RunScript(lang, std::string(lang) == B ? "x = 4\nWriteLn(x)\n" : "x = 4; WriteLn(x);");
        EXPECT_TRUE(r.compiled) << r.error;
        EXPECT_EQ(r.out, "4\n");
    }
}

TEST(CompileErrors, CompileNeverRaisesForProgramErrors) {
    TfsScript s;
    s.LoadModules();
    s.Lines = "begin WriteLn(1) end.";
    // WriteLn is unknown here because it comes from the test helper, not from the loaded modules.
    // The failure shows in the return value and the error fields, without an exception.
    EXPECT_FALSE(s.Compile());
    EXPECT_EQ(s.ErrorMessage, "Undeclared identifier: 'WriteLn'");
    s.Lines = "var x: Integer; begin x := 1 end.";
    // The same script object compiles again after a failure, and success must clear both the old
    // message and the old position.
    EXPECT_TRUE(s.Compile());
    EXPECT_EQ(s.ErrorMessage, "");
    EXPECT_EQ(s.ErrorPosition, "");
}
}  // namespace
