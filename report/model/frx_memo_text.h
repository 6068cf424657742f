// Memo text: expanding bracketed expressions, the inline format suffix,
// formatting values by TfrxFormat, and the page-count macros filled in at
// drawing time.
#pragma once

#include <functional>
#include <vector>

#include "platform/strings.h"
#include "platform/variant.h"
#include "report/model/frx_frame.h"

// The value as a memo shows it with that format; a format that fails gives
// the plain text.
// CodePage, when not 0, is the one 8-bit text values are read in.
WideString frxFormatValue(const Variant& Value, const TfrxFormat& Format, int CodePage = 0);

// The code page of a font character set: 1 (default) the ANSI code page,
// 77 Macintosh, 255 OEM, the others the one the character set stands for.
int frxCharsetCodePage(int Charset);

// Splits "expr #format" into the expression and the format its suffix gives
// (which starts as Base); false when there is no such suffix.
bool frxSplitInlineFormat(const WideString& Expr, WideString& Body, TfrxFormat& Format);

// One piece of a memo template: literal text, or a delimited expression
// with the format its inline suffix gives.
struct TfrxTextPart {
    WideString Text;  // the literal, or the expression as written
    bool IsExpr = false;
    WideString Body;  // the expression to evaluate (suffix removed)
    AnsiString Expr;  // Body in the ANSI code page
    bool HasFormat = false;
    TfrxFormat Format;
    int Macro = 0;  // 1 "TOTALPAGES#", 2 "COPYNAME#"
};
// The template cut into parts, as the expansion below reads it.
std::vector<TfrxTextPart> frxParseText(const WideString& Text, const AnsiString& Delimiters);

// Replaces every delimited expression of Text by Eval's answer. Delimiters
// are "open,close"; nested delimiters and those inside quotes stay in the
// expression; inserted text is not expanded again.
WideString frxExpandText(const WideString& Text, const AnsiString& Delimiters,
                         const std::function<WideString(const WideString& Expr)>& Eval);

// "[TOTALPAGES#]" (any letter case) becomes TotalPages, "[COPYNAME#]" the
// copy's name; with Ansi also "[TOTALPAGES]".
WideString frxApplyPageMacros(const WideString& Text, int TotalPages, const WideString& CopyName,
                              bool Ansi = false);

class TfrxCustomMemoView;
class TWideStrings;

// Fills the page macros of a memo's lines for one drawing and puts the
// template back when it ends, so that a later drawing with another page
// count fills them again. The count is the report's total page count and the
// copy name the global variable "CopyName" with the copy number (0 outside
// printing); nothing changes in the designer.
class TfrxPageMacroScope {
public:
    explicit TfrxPageMacroScope(TfrxCustomMemoView& Memo);
    ~TfrxPageMacroScope();
    TfrxPageMacroScope(const TfrxPageMacroScope&) = delete;
    TfrxPageMacroScope& operator=(const TfrxPageMacroScope&) = delete;

private:
    TWideStrings* FLines = nullptr;
    std::vector<std::pair<int, WideString>> FSaved;
};

// A non-string value that equals 0.
bool frxIsZero(const Variant& Value);
