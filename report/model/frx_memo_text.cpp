/*
 * Turns a memo's template or data field into the text to print. frxParseText cuts a template into
 * literal and expression parts, EvaluatePart calculates each expression, and frxFormatValue makes
 * text of the value. GetData runs these steps, then settles the highlight, blanks repeated text
 * and passes what does not fit to a linked memo. Page count and copy name stay in the text as
 * bracketed tokens until a TfrxPageMacroScope fills them in for as long as it lives. The cut
 * template, the last value and the last printed text are kept in PrintState between calls.
 */
#include "report/model/frx_memo_text.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cmath>
#include <mutex>

#include "platform/date_format.h"
#include "platform/exception.h"
#include "platform/format_settings.h"
#include "platform/number_format.h"
#include "platform/stream.h"
#include "report/engine/frx_dataset.h"
#include "report/model/frx_draw_text.h"
#include "report/model/frx_evaluator.h"
#include "report/model/frx_report.h"
#include "report/model/frx_variables.h"
#include "report/model/frx_view.h"
#include "script/lib/lib_format.h"

namespace {
AnsiString FormatNumber(const Variant& v, const TfrxFormat& f) {
    const AnsiString& fs = f.FormatStr;
    AnsiString s;
    if (fs.find('#') != AnsiString::npos || (!fs.empty() && fs[0] == '0'))
        s = FormatFloat(fs, v.AsDouble());
    else if (fs.find('d') != AnsiString::npos || fs.find('u') != AnsiString::npos)
        s = lib::Format(fs, {Variant(v.AsInteger())});
    else
        s = lib::Format(fs, {Variant(v.AsDouble())});
    const char sysDec = FormatSettings().DecimalSeparator;
    const char sysTh = FormatSettings().ThousandSeparator;
    // The decimal separator is located before the thousand separators change. With "," for
    // thousands and "." for decimals swapped, "1,234" first becomes "1.234"; searching only then
    // would take that "." for the decimal separator and turn it back.
    size_t decAt = AnsiString::npos;
    if (f.DecimalSeparator.size() == 1 && f.DecimalSeparator[0] != sysDec) decAt = s.rfind(sysDec);
    if (f.ThousandSeparator.size() == 1 && f.ThousandSeparator[0] != sysTh)
        for (char& c : s)
            if (c == sysTh) c = f.ThousandSeparator[0];
    if (decAt != AnsiString::npos) s[decAt] = f.DecimalSeparator[0];
    return s;
}

// Whether the text breaks into lines (CR, LF or the line separator); eight
// units at a time where the processor allows.
bool HasLineBreak(const WideString& text) {
    const char16_t* p = text.data();
    const size_t n = text.size();
    size_t i = 0;
#ifdef __SSE2__
    const __m128i cr = _mm_set1_epi16(u'\r'), lf = _mm_set1_epi16(u'\n'), ls = _mm_set1_epi16(static_cast<short>(0x2028));
    // Unaligned loads let the text start anywhere. As i never exceeds n, the subtraction cannot
    // wrap.
    for (; n - i >= 8; i += 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(v, cr), _mm_cmpeq_epi16(v, lf)), _mm_cmpeq_epi16(v, ls));
        if (_mm_movemask_epi8(hit)) return true;
    }
#endif
    // Takes the units left over, such as the last 3 of 19, or the whole text where there is no
    // SSE2.
    for (; i < n; ++i)
        if (p[i] == u'\r' || p[i] == u'\n' || p[i] == u'\u2028') return true;
    return false;
}

// Needs a position inside the text and a non-empty delimiter; frxParseText ensures both. Testing
// one unit first spares most positions the full comparison.
bool StartsAt(const WideString& text, size_t at, const WideString& what) {
    return text[at] == what[0] && text.compare(at, what.size(), what) == 0;
}

// The character sets that have a locale of their own.
bool HasCharsetLocale(int Charset) {
    // These are the sets that frxCharsetCodePage lists, except 0, 1, 77 and 255. Keep the two
    // lists in step.
    switch (Charset) {
    case 128: case 129: case 130: case 134: case 136: case 161: case 162: case 163:
    case 177: case 178: case 186: case 204: case 222: case 238:
        return true;
    default:
        return false;
    }
}

// The search text must already be upper case. Both strings get the same replacement so that a
// position found in one is valid in the other, which relies on upper-casing keeping the length.
void ReplaceNoCase(WideString& text, const WideString& upperWhat, const WideString& by) {
    WideString upper = WideUpperCase(text);
    size_t at = 0;
    while ((at = upper.find(upperWhat, at)) != WideString::npos) {
        text.replace(at, upperWhat.size(), by);
        upper.replace(at, upperWhat.size(), by);
        // Steps over the inserted text, so a replacement that contains the token is not replaced
        // again.
        at += by.size();
    }
}
}  // namespace

// Only numbers, dates and booleans can be zero. False counts as zero, while the string "0" and
// null do not.
bool frxIsZero(const Variant& Value) {
    switch (Value.Type()) {
    case TVarType::varInteger: case TVarType::varInt64: case TVarType::varDouble:
    case TVarType::varCurrency: case TVarType::varDate: case TVarType::varBoolean:
        return Value.AsDouble() == 0;
    default:
        return false;
    }
}

// Sets not listed fall back to the ANSI page, as set 1 does; 204, for example, gives 1251.
int frxCharsetCodePage(int Charset) {
    switch (Charset) {
    case 1: return AnsiCodePage();
    case 77: return 10000;
    case 255: return 866;
    case 0: return 1252;
    case 128: return 932;
    case 129: return 949;
    case 130: return 1361;
    case 134: return 936;
    case 136: return 950;
    case 161: return 1253;
    case 162: return 1254;
    case 163: return 1258;
    case 177: return 1255;
    case 178: return 1256;
    case 186: return 1257;
    case 204: return 1251;
    case 222: return 874;
    case 238: return 1250;
    default: return AnsiCodePage();
    }
}

// Null gives empty text. When a format fails on the value, the exception is swallowed and the
// value is shown as plain text instead.
WideString frxFormatValue(const Variant& Value, const TfrxFormat& Format, int CodePage) {
    if (Value.IsNull()) return {};
    try {
        switch (Format.Kind) {
        case fkNumeric: return AnsiToWide(FormatNumber(Value, Format));
        case fkDateTime: return AnsiToWide(FormatDateTime(Format.FormatStr, Value.AsDouble()));
        case fkBoolean: {
            // The word for false comes first: "No,Yes" prints "Yes" for true. A value that is not
            // a boolean gets the first word too, and without a comma true prints nothing.
            const size_t comma = Format.FormatStr.find(',');
            const AnsiString no = Format.FormatStr.substr(0, comma);
            const AnsiString yes = comma == AnsiString::npos ? AnsiString() : Format.FormatStr.substr(comma + 1);
            const bool isTrue = Value.Type() == TVarType::varBoolean && Value.AsBoolean();
            return AnsiToWide(isTrue ? yes : no);
        }
        case fkText: break;
        }
    } catch (const std::exception&) {
    }
    try {
        // Only strings depend on the font's code page; other types convert directly.
        if (CodePage && Value.Type() == TVarType::varString) return AnsiToWide(Value.AsString(), CodePage);
        return Value.AsWideString();
    } catch (const std::exception&) {
        return {};
    }
}

// Splits "Price #N%2,2f" into the body "Price" and a numeric format with the string "%2.2f" and
// "," as decimal separator. When it returns false, Body and Format are untouched.
bool frxSplitInlineFormat(const WideString& Expr, WideString& Body, TfrxFormat& Format) {
    const size_t at = Expr.find(u" #");
    if (at == WideString::npos) return false;
    WideString spec = Expr.substr(at + 2);
    // A closing parenthesis after the mark suggests that " #" is inside a call, as in Copy(A, '
    // #', 1), and not a format.
    if (spec.find(u')') != WideString::npos) return false;
    Body = Expr.substr(0, at);
    Format = TfrxFormat();
    const char16_t kind = spec.empty() ? u'\0' : spec[0];
    switch (kind) {
    case u'N': case u'n': {
        Format.Kind = fkNumeric;
        char16_t last = 0;
        // The formatter needs a "." in its pattern, so each separator becomes one, and the last
        // one found is remembered as the character to print.
        for (char16_t& c : spec)
            if (c == u',' || c == u'-' || c == u'.') {
                last = c;
                c = u'.';
            }
        if (last) Format.DecimalSeparator = AnsiString(1, static_cast<char>(last));
        break;
    }
    case u'D': case u'd': case u'T': case u't': Format.Kind = fkDateTime; break;
    case u'B': case u'b': Format.Kind = fkBoolean; break;
    default: Format.Kind = fkText; break;
    }
    Format.FormatStr = spec.empty() ? AnsiString() : WideToAnsi(spec.substr(1));
    return true;
}

// Returns the parts in text order, with no empty literals. With delimiters "[,]" the text "Sum:
// [A] pcs" gives "Sum: ", the expression "A" and " pcs".
std::vector<TfrxTextPart> frxParseText(const WideString& Text, const AnsiString& Delimiters) {
    std::vector<TfrxTextPart> parts;
    auto literal = [&](WideString t) {
        if (t.empty()) return;
        TfrxTextPart part;
        part.Text = std::move(t);
        parts.push_back(std::move(part));
    };
    const size_t comma = Delimiters.find(',');
    WideString open = AnsiToWide(comma == AnsiString::npos ? Delimiters : Delimiters.substr(0, comma));
    WideString close = AnsiToWide(comma == AnsiString::npos ? AnsiString() : Delimiters.substr(comma + 1, 255));
    // Without both delimiters, or with no opening one in the text, everything is a single literal.
    if (open.empty() || close.empty() || Text.find(open) == WideString::npos) {
        literal(Text);
        return parts;
    }
    const WideString& s = Text;
    size_t p = 0;
    for (;;) {
        const size_t a = s.find(open, p);
        if (a == WideString::npos) break;
        // Depth lets delimiters nest, so "[a[1]]" is the one expression "a[1]". Delimiters inside
        // quotes are not counted, and a quote of one kind inside the other is an ordinary
        // character.
        int depth = 0;
        bool dq = false, sq = false;
        size_t i = a, start = a + open.size();
        while (i < s.size()) {
            if (!dq && !sq && StartsAt(s, i, open)) {
                ++depth;
                i += open.size();
                continue;
            }
            if (!dq && !sq && StartsAt(s, i, close)) {
                --depth;
                i += close.size();
                if (depth == 0) break;
                continue;
            }
            if (s[i] == u'"' && !sq) dq = !dq;
            else if (s[i] == u'\'' && !dq) sq = !sq;
            ++i;
        }
        TfrxTextPart part;
        part.IsExpr = true;
        // If an unclosed delimiter ends the text, the loop stops with p unmoved, and the literal
        // after the loop then includes that delimiter.
        if (depth == 0) {
            part.Text = s.substr(start, i - close.size() - start);
        } else {
            // Unbalanced: the rest is one expression, less its final character.
            if (start >= s.size()) break;
            part.Text = s.substr(start, s.size() - start - 1);
            i = s.size();
        }
        // The text before an expression is added only now, once the expression is certain;
        // otherwise the early exit above would output it twice.
        literal(s.substr(p, a - p));
        WideString body = part.Text;
        WideString inlineBody;
        if (frxSplitInlineFormat(part.Text, inlineBody, part.Format)) {
            body = inlineBody;
            part.HasFormat = true;
        }
        // 11 and 9 are the lengths of the two macro names, so other expressions are spared the
        // upper-casing.
        if (body.size() == 11 || body.size() == 9) {
            const WideString upper = WideUpperCase(body);
            if (upper == u"TOTALPAGES#") part.Macro = 1;
            if (upper == u"COPYNAME#") part.Macro = 2;
        }
        // Both forms are kept because EvaluatePart uses the wide one when the font needs a code
        // page and the ANSI one otherwise. Expr is made first, since body is moved away next.
        part.Expr = WideToAnsi(body);
        part.Body = std::move(body);
        parts.push_back(std::move(part));
        p = i;
    }
    literal(s.substr(p));
    return parts;
}

// Eval receives the text between the delimiters with an inline format still attached, and literals
// are copied as they are. Nothing is cached here, unlike in GetData.
WideString frxExpandText(const WideString& Text, const AnsiString& Delimiters,
                         const std::function<WideString(const WideString& Expr)>& Eval) {
    WideString out;
    for (const TfrxTextPart& part : frxParseText(Text, Delimiters)) out += part.IsExpr ? Eval(part.Text) : part.Text;
    return out;
}

// Tokens are matched in square brackets whatever delimiters the memo uses, which is the form
// EvaluatePart leaves them in. Ansi also accepts the page count without the "#".
WideString frxApplyPageMacros(const WideString& Text, int TotalPages, const WideString& CopyName, bool Ansi) {
    if (Text.find(u'[') == WideString::npos) return Text;
    WideString s = Text;
    const WideString total = AnsiToWide(std::to_string(TotalPages));
    ReplaceNoCase(s, u"[TOTALPAGES#]", total);
    ReplaceNoCase(s, u"[COPYNAME#]", CopyName);
    if (Ansi) ReplaceNoCase(s, u"[TOTALPAGES]", total);
    return s;
}

// Changes the memo's own lines and keeps the originals for the destructor, so the memo must
// outlive the scope. While designing, the tokens stay visible.
TfrxPageMacroScope::TfrxPageMacroScope(TfrxCustomMemoView& Memo) {
    if (Memo.IsDesigning()) return;
    TWideStrings& lines = *Memo.Memo();
    int total = 0;
    WideString copyName;
    bool known = false;
    for (int i = 0; i < lines.Count(); ++i) {
        const WideString& line = lines.Get(i);
        if (line.find(u'[') == WideString::npos) continue;
        // The values are looked up once, at the first line with a bracket; a memo without any
        // takes no lock. A page total of 0 or more set on the memo goes before the engine's.
        if (!known) {
            known = true;
            if (Memo.DrawTotalPages() >= 0) total = Memo.DrawTotalPages();
            else if (TfrxReport* report = Memo.OwnerReport()) total = report->Evaluator()->Engine.TotalPages;
            std::lock_guard<std::mutex> lock(frxGlobalVariablesLock());
            // Copy 2 reads the variable "CopyName2"; if it is not set, the token is replaced by
            // nothing.
            const Variant v = frxGlobalVariables().Get("CopyName" + std::to_string(Memo.DrawCopyNo()));
            if (!v.IsEmptyOrNull()) copyName = v.AsWideString();
        }
        WideString filled = frxApplyPageMacros(line, total, copyName);
        if (filled == line) continue;
        // Saved before Put, because line may refer to the very string that Put replaces.
        FSaved.emplace_back(i, line);
        lines.Put(i, filled);
    }
    if (!FSaved.empty()) FLines = &lines;
}

TfrxPageMacroScope::~TfrxPageMacroScope() {
    if (!FLines) return;
    // The index check covers a memo that has become shorter since the lines were saved.
    for (auto& [index, line] : FSaved)
        if (index < FLines->Count()) FLines->Put(index, line);
}

// --- the memo's get-data step ---

WideString TfrxCustomMemoView::EvaluatePart(const TfrxTextPart& Part) {
    // Macros come back as tokens, to be filled in by frxApplyPageMacros when the memo is drawn.
    if (Part.Macro == 1) return u"[TotalPages#]";
    if (Part.Macro == 2) return u"[CopyName#]";
    TfrxReport* report = OwnerReport();
    if (!report) return {};
    // With a code page, the expression goes to the script in that page, and a string result is
    // converted back from it by frxFormatValue.
    const int cp = ConversionCodePage();
    Variant& value = PrintState().Value;
    value = report->Calc(cp ? WideToAnsi(Part.Body, cp) : Part.Expr);
    // Tested on the value, before formatting, so a zero leaves no "0.00" behind.
    if (HideZeros && frxIsZero(value)) return {};
    return frxFormatValue(value, Part.HasFormat ? Part.Format : FDisplayFormat, cp);
}

// The order matters: the text and value come first, then the highlight condition that may use the
// value, then the check for repeats, and last the split into the linked memo, which needs the
// final text.
void TfrxCustomMemoView::GetData() {
    TfrxView::GetData();
    TfrxReport* report = OwnerReport();
    // Usually no other object is current: then clearing puts it back.
    AnsiString savedObject;
    const bool noneCurrent = report && report->CurObject.empty();
    if (report) {
        if (!noneCurrent) savedObject = std::move(report->CurObject);
        report->CurObject = Name();
    }
    // A destructor does the restoring so that CurObject is put back even when a calculation
    // throws.
    struct TRestore {
        TfrxReport* R;
        AnsiString& Saved;
        bool NoneCurrent;
        ~TRestore() {
            if (!R) return;
            if (NoneCurrent) R->CurObject.clear();
            else R->CurObject = std::move(Saved);
        }
    } restore{report, savedObject, noneCurrent};

    if (IsDataField()) {
        TfrxDataSet* ds = DataSet();
        if (ds->IsBlobField(DataField)) {
            // Large texts are read in the code page of the locale that the
            // font's character set stands for; sets with no such locale
            // read in the ANSI page, as the plain copy does.
            const int cp = ConversionCodePage();
            if (cp && HasCharsetLocale(GetFont().Charset())) {
                TMemoryStream bytes;
                ds->CopyBlobTo(DataField, bytes);
                FMemo.SetText(AnsiToWide(bytes.Data(), cp));
            } else {
                ds->CopyBlobTo(DataField, FMemo);
            }
        } else {
            // One buffer a thread, so that a line of the usual length costs
            // no allocation at each record.
            thread_local WideString text;
            text.clear();
            Variant& value = PrintState().Value;
            if (FDisplayFormat.Kind != fkText) {
                value = ds->Value(DataField);
                text = frxFormatValue(value, FDisplayFormat, ConversionCodePage());
            } else {
                ds->GetValueAndText(DataField, value, text);
            }
            // Plain text has been converted by the ANSI page, so it is turned back into bytes and
            // read in the font's page. Formatted text was given the code page already.
            if (const int cp = ConversionCodePage(); cp && FDisplayFormat.Kind == fkText)
                text = AnsiToWide(WideToAnsi(text), cp);
            if (HideZeros && frxIsZero(value)) text.clear();
            SetOneText(text);
        }
    } else if (AllowExpressions) {
        // The template is the same at every printing: cut it once.
        TPrintState& state = PrintState();
        // Comparing both the lines and the delimiters makes a changed template be cut again.
        if (!(FMemo == state.PartsLines) || ExpressionDelimiters != state.PartsDelimiters) {
            state.Parts = frxParseText(StripFinalBreak(FMemo.Text()), ExpressionDelimiters);
            state.PartsLines = FMemo;
            state.PartsDelimiters = ExpressionDelimiters;
        }
        // A template that is one literal is already its own result, so the memo is left as it is.
        if (state.Parts.size() != 1 || state.Parts[0].IsExpr) {
            WideString expanded;
            for (const TfrxTextPart& part : state.Parts) expanded += part.IsExpr ? EvaluatePart(part) : part.Text;
            SetOneText(expanded);
        }
    }
    if (report) report->Evaluator()->SetValueVariable(Value());
    if (FHighlight) {
        // Reset at each call, so a highlight from the previous record does not linger when there
        // is no condition.
        FHighlight->Active = false;
        if (report && !FHighlight->Condition.empty()) FHighlight->Active = report->Calc(FHighlight->Condition).AsBoolean();
    }
    if (SuppressRepeated) {
        const WideString text = FMemo.Text();
        WideString& last = PrintState().LastPrinted;
        // The remembered text survives the blanking: A, A, A, B prints A, nothing, nothing, B.
        if (text == last) FMemo.SetText(WideString());
        else last = text;
    }
    if (FFlowTo && FFlowTo != this) {
        // Cut where the layout breaks the lines, as a page end cuts a memo
        // that splits, so a word or paragraph goes on in the next memo.
        TfrxDrawText& d = frxDrawTextOf(this);
        // CutText works on this copy and leaves in it what did not fit; the fitting part is then
        // fetched from the drawing object. The lock spans the settings and the cut, so that no
        // other user changes them in between.
        TWideStrings rest = FMemo;
        bool lastParaBreak = false, more = false;
        {
            std::lock_guard<std::mutex> g(d.Lock());
            d.SetFont(GetFont());
            d.SetOptions(WordWrap, AllowHTMLTags, Rotation(), Wysiwyg, Clipped, WordBreak, RTLReading);
            d.SetGaps(ParagraphGap, CharSpacing, LineSpacing);
            d.SetDimensions(1, 1, 1, TfrxRect{}, TfrxRect{0, 0, Width() - InsetX(), Height() - InsetY()});
            d.SetUseDefaultCharset(UseDefaultCharset);
            more = d.CutText(rest, FirstParaBreak, lastParaBreak);
            if (more) FMemo.SetText(d.GetInBoundsText());
        }
        if (more) {
            LastParaBreak = lastParaBreak;
            // The paragraph flag travels with the text, telling the next memo whether it begins at
            // a paragraph break. If everything fitted, the next memo is emptied instead.
            FFlowTo->FMemo = rest;
            FFlowTo->FirstParaBreak = lastParaBreak;
        } else {
            FFlowTo->FMemo.Clear();
        }
        // The passed text is already expanded; evaluating it again would treat brackets in the
        // data as expressions.
        FFlowTo->AllowExpressions = false;
    }
}

// Zero means that no conversion is needed or possible, and callers then take the ANSI path.
int TfrxCustomMemoView::ConversionCodePage() const {
    // Only the single-byte pages the platform converts; the others
    // (double-byte Asian sets) read as ANSI.
    if (UseDefaultCharset || GetFont().Charset() == 1) return 0;
    const int cp = frxCharsetCodePage(GetFont().Charset());
    return IsSupportedCodePage(cp) ? cp : 0;
}

// The shortcut needs a line with no flags and a new text that is neither empty nor broken; SetText
// handles the rest and splits lines.
void TfrxCustomMemoView::SetOneText(const WideString& Text) {
    // One line, the usual case, reuses the line's buffer.
    if (FMemo.Count() == 1 && FMemo.Flags(0) == 0 && !Text.empty() && !HasLineBreak(Text))
        FMemo.Put(0, Text);
    else
        FMemo.SetText(Text);
}

// Takes off one pair only, so an empty last line survives: "a", CR LF, CR LF keeps its first CR
// LF.
WideString TfrxCustomMemoView::StripFinalBreak(const WideString& Text) {
    // The memo's text ends each line with CR LF; setting it back must not add a line.
    if (Text.size() >= 2 && Text.compare(Text.size() - 2, 2, u"\r\n") == 0) return Text.substr(0, Text.size() - 2);
    return Text;
}
