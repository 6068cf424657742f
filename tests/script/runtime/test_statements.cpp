// Every statement kind of the four languages, run.
#include <gtest/gtest.h>

#include "tests/script/runtime/script_support.h"

namespace {


// Each case gives a language, a source and the exact text it must write. The Pascal line runs 2,
// 5, 10 - 5 = 5, then 20, so the subtraction must keep its operand order. The script variable in
// the J case starts as an integer, yet 9 divided by 4 gives 2,25: the division does not truncate,
// and the decimal separator is a comma.
TEST(Statements, AssignmentsAndTheirShortForms) {
    RunScriptCases({
        {P, "var i: Integer; s: String; begin i := 2; i := i + 3; i := 10 - i; i := i * 4; WriteLn(i); "
            "s := 'a'; s := s + 'b'; s := 'c' + s; WriteLn(s) end.", "20\ncab\n"},
        {P, "var x: Extended; begin x := 3; x := x / 2; WriteLn(x) end.", "1,5\n"},
        {C, "{ int i = 1; i += 4; i -= 2; i *= 6; WriteLn(i); i++; WriteLn(i); i--; i--; WriteLn(i); }", "18\n19\n17\n"},
        {C, "{ float f = 3; f /= 2; WriteLn(f); }", "1,5\n"},
        {B, "x = 5\nx += 1 : x *= 2\nx -= 2\nx++\nWriteLn(x)\nSet y = x\nWriteLn(y)\n", "11\n11\n"},
        {J, "var a = 1; a += 2; a *= 3; a -= 1; a++; WriteLn(a); a /= 4; WriteLn(a);", "9\n2,25\n"},
    });
}

// The Basic case holds both forms of If: a block with ElseIf closed by End If, and a one-line form
// that needs no End If. The J case uses a bare number as the condition, where 0 counts as false.
TEST(Statements, Conditionals) {
    RunScriptCases({
        {P, "var i: Integer; begin i := 3; if i > 2 then WriteLn('big') else WriteLn('small'); "
            "if i > 5 then WriteLn('no'); if not (i = 3) then WriteLn('x') else WriteLn('three') end.",
         "big\nthree\n"},
        {C, "{ int i = 1; if (i == 1) WriteLn(\"one\"); else WriteLn(\"other\"); if (i != 1) { WriteLn(\"no\"); } }", "one\n"},
        {B, "i = 2\nIf i = 1 Then\n WriteLn(1)\nElseIf i = 2 Then\n WriteLn(2)\nElse\n WriteLn(3)\nEnd If\n"
            "If i > 0 Then WriteLn(\"pos\")\n", "2\npos\n"},
        {J, "var i = 0; if (i) WriteLn(\"t\"); else WriteLn(\"f\"); if (i == 0) { WriteLn(\"zero\"); }", "f\nzero\n"},
    });
}

// The loop from 1 to 6 hits both ends of the range 4..5, both members of the list 2, 3, and one
// value past them all. The C and J switches have no break, and still only the matching branch
// writes: 3 gives 23 without falling through to default.
TEST(Statements, CaseWithRangesListsAndElse) {
    RunScriptCases({
        {P, "var i: Integer; begin for i := 1 to 6 do case i of 1: WriteLn('one'); 2, 3: WriteLn('two-three'); "
            "4..5: WriteLn('four-five'); else WriteLn('else') end end.",
         "one\ntwo-three\ntwo-three\nfour-five\nfour-five\nelse\n"},
        // A selector without a statement is dropped: its value runs the else part.
        {P, "begin case 2 of 1: WriteLn('one'); 2: ; else WriteLn('else') end end.", "else\n"},
        {P, "begin case 'b' of 'a': WriteLn('a'); 'b': WriteLn('b') end end.", "b\n"},
        {C, "{ switch (3) { case 1: WriteLn(1); case 2, 3: WriteLn(23); default: WriteLn(0); } }", "23\n"},
        {C, "{ switch (9) { case 1: WriteLn(1); default: WriteLn(0); } }", "0\n"},
        {B, "x = 4\nSelect Case x\nCase 1: WriteLn(1)\nCase 3..5: WriteLn(35)\nCase Else: WriteLn(0)\nEnd Select\n", "35\n"},
        {J, "switch (\"b\") { case \"a\": WriteLn(1); case \"b\": WriteLn(2); }", "2\n"},
    });
}

// After a Pascal for loop the variable keeps the last value used, 4 and not 5, and a loop whose
// range is empty leaves it alone: the final 1 comes from the downto loop, not from the start value
// 5. In the C case continue must still run i++, and the sum is 0 + 2 + 3 = 5 before break leaves i
// at 4.
TEST(Statements, Loops) {
    RunScriptCases({
        {P, "var i, s: Integer; begin s := 0; for i := 1 to 4 do s := s + i; WriteLn(s); WriteLn(i); "
            "for i := 3 downto 1 do WriteLn(i); for i := 5 to 1 do WriteLn('never'); WriteLn(i) end.",
         "10\n4\n3\n2\n1\n1\n"},
        // The end is evaluated once.
        {P, "var i, n: Integer; begin n := 3; for i := 1 to n do n := 10; WriteLn(i) end.", "3\n"},
        {P, "var i: Integer; begin i := 0; while i < 3 do i := i + 1; WriteLn(i); "
            "repeat i := i - 1 until i = 0; WriteLn(i) end.", "3\n0\n"},
        {C, "{ int i, s = 0; for (i = 0; i < 5; i++) { if (i == 1) continue; if (i == 4) break; s += i; } WriteLn(s); "
            "while (i > 0) i--; WriteLn(i); do { i++; } while (i < 3); WriteLn(i); }", "5\n0\n3\n"},
        {B, "For i = 1 To 10 Step 4\n WriteLn(i)\nNext\nFor j = 3 To 1 Step -1\n WriteLn(j)\nNext\n"
            "k = 0\nWhile k < 2\n k = k + 1\nWend\nWriteLn(k)\nDo\n k = k - 1\nLoop Until k = 0\nWriteLn(k)\n"
            "Do\n k = k + 1\nLoop While k < 3\nWriteLn(k)\n",
         "1\n5\n9\n3\n2\n1\n2\n0\n3\n"},
        {J, "var s = 0; for (var i = 1; i <= 3; i++) s = s + i; WriteLn(s); var k = 5; do k--; while (k > 2); WriteLn(k); "
            "while (k) { k--; } WriteLn(k);", "6\n2\n0\n"},
    });
}

// The counts tell the inner loop from the outer one. The inner body adds 1 per outer pass in
// Pascal and 2 per pass in the other two, over three passes, giving 3, 6 and 6. A break that left
// both loops would give 1, 2 and 2.
TEST(Statements, BreakLeavesOnlyTheInnerLoop) {
    RunScriptCases({
        {P, "var i, j, n: Integer; begin n := 0; for i := 1 to 3 do for j := 1 to 3 do begin if j = 2 then break; "
            "n := n + 1 end; WriteLn(n) end.", "3\n"},
        {J, "var n = 0; for (var i = 0; i < 3; i++) { var j = 0; while (true) { j++; if (j > 2) break; n++; } } WriteLn(n);", "6\n"},
        {B, "n = 0\nFor i = 1 To 3\n For j = 1 To 3\n  If j = 3 Then Break\n  n = n + 1\n Next\nNext\nWriteLn(n)\n", "6\n"},
    });
}

// A finally block runs whether or not the body fails, but it does not swallow the error: with no
// error the outer except stays silent, and after 1 mod 0 the text f comes before caught.
// Statements after the failing one in the body are skipped, and the script goes on after the
// handler.
TEST(Statements, TryExceptAndFinally) {
    RunScriptCases({
        {P, "var i: Integer; begin try i := 1 div 0; WriteLn('no') except WriteLn(ExceptionMessage); "
            "WriteLn(ExceptionClassName) end; WriteLn('after') end.",
         "Division by zero\nEDivByZero\nafter\n"},
        {P, "begin try try WriteLn('body') finally WriteLn('finally') end except WriteLn('outer') end end.", "body\nfinally\n"},
        {P, "var i: Integer; begin try try i := 1 mod 0 finally WriteLn('f') end except WriteLn('caught') end end.",
         "f\ncaught\n"},
        {C, "{ try { int i = 1 div 0; } except { WriteLn(ExceptionMessage); } }", "Division by zero\n"},
        {B, "Try\n x = 1 \\ 0\nCatch\n WriteLn(ExceptionMessage)\nEnd Try\nTry\n WriteLn(1)\nFinally\n WriteLn(2)\nEnd Try\n",
         "Division by zero\n1\n2\n"},
        {J, "try { var a = 5 % 0; } except { WriteLn(ExceptionMessage); } try { WriteLn(1); } finally { WriteLn(2); }",
         "Division by zero\n1\n2\n"},
    });
}

// Leaving a try body by exit, break or return runs its finally part first. In the loop, i = 2
// writes only f and ends the loop, so f appears twice and 3 is never reached. The J function keeps
// its return value 1 while finally runs, so fin is written before it.
TEST(Statements, ExitInsideFinallyStillRunsIt) {
    RunScriptCases({
        {P, "procedure p; begin try WriteLn('a'); exit; WriteLn('b') finally WriteLn('c') end; WriteLn('d') end; "
            "begin p; WriteLn('e') end.", "a\nc\ne\n"},
        {P, "var i: Integer; begin for i := 1 to 3 do try if i = 2 then break; WriteLn(i) finally WriteLn('f') end end.",
         "1\nf\nf\n"},
        {J, "function f() { try { return 1; } finally { WriteLn(\"fin\"); } WriteLn(\"no\"); } WriteLn(f());", "fin\n1\n"},
    });
}

// With no procedure around it, exit ends the script itself without an error, and the output
// written so far stays.
TEST(Statements, ExitEndsTheMainBlock) {
    RunScriptCases({
        {P, "begin WriteLn(1); exit; WriteLn(2) end.", "1\n"},
        {B, "WriteLn(1)\nExit\nWriteLn(2)\n", "1\n"},
    });
}
}  // namespace
