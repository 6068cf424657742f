/*
 * Turns a name or an expression text into a Variant. Calc first offers the whole text to GetValue,
 * which walks a fixed chain of sources and stops at the first answer; a text no source knows goes
 * to CalcText, which compiles and evaluates it. Names met inside that text come back through the
 * OnGetVarValue hook to GetForScript and so to GetValue, which means evaluations nest and the
 * depth and quiet counters have to be unwound on errors too. PrepareScript clears the old
 * declarations, declares the report's classes, objects and functions into FScript and compiles the
 * script text. Event calls and the Value and Self setters work on what it left there.
 */
#include "report/model/frx_evaluator.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "platform/date_format.h"
#include "platform/exception.h"
#include "platform/number_format.h"
#include "platform/rtti.h"
#include "report/engine/frx_dataset.h"
#include "report/engine/frx_outline_script.h"
#include "report/model/frx_variables_script.h"
#include "report/engine/frx_engine.h"
#include "report/model/frx_page.h"
#include "report/model/frx_report.h"
#include "report/model/frx_variables.h"
#include "report/model/frx_view.h"
#include "script/runtime/host_binding.h"

namespace {
// The position of a name is its case number in GetValue's switch, so the two must change together,
// as must the loop's bound of 9 and its length limit of 11, the size of "TotalPages#".
constexpr const char* kSysVariables[] = {"Date", "Time", "Page", "Page#", "TotalPages", "TotalPages#",
                                         "Line", "Line#", "CopyName#"};

// GetValue uses this to tell a report variable that holds plain multi-line text from one that
// holds an expression.
bool HasLineBreak(const Variant& v) {
    // Wide text is searched as it is, without a detour through the 8-bit code page.
    if (v.Type() == TVarType::varOleStr) {
        const WideString w = v.AsWideString();
        return w.find(u'\r') != WideString::npos || w.find(u'\n') != WideString::npos;
    }
    const AnsiString s = v.AsString();
    return s.find('\r') != AnsiString::npos || s.find('\n') != AnsiString::npos;
}

// which is 0 for the day, 1 for the month and anything else for the year, the order in which
// DeclareReport lists DayOf, MonthOf and YearOf.
int DatePart(const Variant& v, int which) {
    int y, m, d;
    DecodeDate(v.AsDouble(), y, m, d);
    return which == 0 ? d : which == 1 ? m : y;
}
}  // namespace

// The cache is built on FScript, so FScript has to stay declared before it in the class. Both
// scripts get the same hook, so a name resolves alike in the report's script and in a cached
// expression. The hook captures this, which ties it to the evaluator's address.
TfrxEvaluator::TfrxEvaluator(TfrxReport* Report) : FReport(Report), FCache(&FScript) {
    FScript.ExtendedIdentChars = true;
    auto hook = [this](const AnsiString& name, TfsVarType, const Variant&) { return GetForScript(name); };
    FScript.OnGetVarValue = hook;
    FCache.Script().OnGetVarValue = hook;
}

// Defined here because the header only forward-declares the outline and variables objects, and
// unique_ptr needs their complete types to delete them.
TfrxEvaluator::~TfrxEvaluator() = default;

// The order of the rules is the precedence: host hook, data field, system variable, get-value
// events, report variable, global variable, script variable. A report variable named "Page" is
// therefore hidden by the system variable. False means that no rule knew the name; Value may be
// Null even when the result is true.
bool TfrxEvaluator::GetValue(const AnsiString& Name, Variant& Value) {
    Value = Variant::Null();
    if (OnGetValueHook) {
        // The hook has to return true and also give a value that is neither empty nor Null;
        // otherwise the search goes on.
        if (OnGetValueHook(Name, Value) && !Value.IsEmptyOrNull()) return true;
        Value = Variant::Null();  // a refused answer reaches no later rule
    }
    // data source, period, quoted field
    const size_t split = Name.find(".\"");
    // For Customers."City" the split is at 9: the name before it is Customers, the rest is City"
    // and pop_back drops the closing quote. The last character is taken to be that quote. An
    // unknown dataset or an empty field name falls through to the later rules.
    if (split != AnsiString::npos) {
        const std::string_view dsName = std::string_view(Name).substr(0, split);
        if (TfrxDataSet* ds = FindDataset(dsName)) {
            AnsiString field = Name.substr(split + 2);
            if (!field.empty()) field.pop_back();
            if (!field.empty()) {
                Value = ds->Value(field);
                // With ConvertNulls a Null turns into 0, empty text or False by the field's type;
                // a field of another type stays Null. Either way the field has answered, and no
                // later rule is asked.
                if (Value.IsNull() && FReport->EngineOptions()->ConvertNulls) {
                    switch (ds->FieldType(field)) {
                    case fftNumeric: Value = Variant(0); break;
                    case fftString: Value = Variant(AnsiString()); break;
                    case fftBoolean: Value = Variant(false); break;
                    }
                }
                return true;
            }
        }
    }
    // The names are ASCII, so an ASCII comparison decides.
    for (int i = 0; Name.size() <= 11 && i < 9; ++i) {
        // The length test in the loop's condition spares longer texts, such as whole expressions,
        // the nine comparisons.
        if (!SameText(Name, kSysVariables[i])) continue;
        switch (i) {
        case 0: Value = Variant::FromDate(Engine.StartDate); break;
        case 1: Value = Variant::FromDate(Engine.StartTime); break;
        case 2: Value = Variant(Engine.Page); break;
        // PageIndex counts from 0, so the first physical page, index 0, shows as 1.
        case 3: Value = Variant(Engine.PageIndex + 1); break;
        case 4: Value = Variant(Engine.TotalPages); break;
        case 5: Value = Variant(Engine.TotalPagesPhys); break;
        case 6: Value = Variant(Engine.Line); break;
        case 7: Value = Variant(Engine.LineThrough); break;
        // Index 8, "CopyName#", is stored among the global variables as "CopyName0". They are
        // shared, so the value is copied out while the lock is held.
        default: {
            std::lock_guard<std::mutex> lock(frxGlobalVariablesLock());
            Value = frxGlobalVariables().Get("CopyName0");
        }
        }
        return true;
    }
    // The two events return nothing, so a Value that is neither empty nor Null is the sign that
    // they answered. OnNewGetValue is asked when OnGetValue did not.
    if (OnGetValue) {
        OnGetValue(Name, Value);
        if (!Value.IsEmptyOrNull()) return true;
    }
    if (OnNewGetValue) {
        OnNewGetValue(FReport, Name, Value);
        if (!Value.IsEmptyOrNull()) return true;
    }
    TfrxVariables vars(&FReport->Variables());
    // A string in a report variable is an expression: "2+3" answers 5. Blank strings, strings with
    // a line break and values of other types are returned as stored.
    if (TfrxVariable* v = vars.Find(Name)) {
        // A blank value is no expression: a variable left empty (a Null
        // value reads back from a template as "") shows as empty text.
        if (v->Value.IsString() && !HasLineBreak(v->Value) &&
            v->Value.AsString().find_first_not_of(" \t") != AnsiString::npos) {
            // A variable that reaches itself would nest until the stack ends.
            if (FVariableDepth >= kMaxVariableDepth)
                throw Exception("Report variable " + Name + " refers to itself");
            // Counted after the check, so 64 evaluations may be open at once and the next one
            // throws. The limit goes by nesting alone, so a chain of that many different variables
            // is stopped as well.
            ++FVariableDepth;
            // Lowers the depth on an exception too. Without that, failed evaluations would use up
            // the limit for good.
            struct TLeave {
                int& Depth;
                ~TLeave() { --Depth; }
            } leave{FVariableDepth};
            // CalcText rather than Calc: the text is compiled at once, and the names in it return
            // here through the hook.
            Value = CalcText(v->Value.AsString());
        } else {
            Value = v->Value;
        }
        return true;
    }
    {
        // Unlike a report variable, a global one is not evaluated: a string comes back as text.
        // The lock covers just the search and the copy.
        std::lock_guard<std::mutex> lock(frxGlobalVariablesLock());
        if (TfrxVariable* v = frxGlobalVariables().Find(Name)) {
            Value = v->Value;
            return true;
        }
    }
    // Calc passes whole expressions through here, so only texts made of letters, digits and
    // underscores are looked up in the script. Bytes from 128 up count as letters, for names in an
    // 8-bit code page.
    const bool identifier = !Name.empty() && std::all_of(Name.begin(), Name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
               static_cast<unsigned char>(c) >= 128;
    });
    // While a routine's program is current, the lookup starts there, so that the routine's own
    // variables can be found.
    TfsScript* scope = FScript.CurrentRoutineProgram ? FScript.CurrentRoutineProgram : &FScript;
    if (TfsCustomVariable* v = identifier ? scope->FindVariable(Name) : nullptr) {
        // Procedures and methods are left to the compiler, which can call them. A variable that an
        // expression's compilation created is no answer either: accepting it would hide an unknown
        // name.
        if (!dynamic_cast<TfsProcVariable*>(v) && !dynamic_cast<TfsMethodHelper*>(v) && !MadeByExpression(v)) {
            // A variable's value hook is this very resolution, so its stored
            // value is the current one.
            Value = v->OnGetVarValue ? v->FValue : v->GetValue();
            return true;
        }
    }
    // Calc takes this as "evaluate it as an expression"; GetForScript goes on to its own checks
    // and may report the name as unknown.
    return false;
}

// Where undeclared names are allowed, compiling an expression makes a
// variable of every unknown name in the cache's script: nobody declared it.
bool TfrxEvaluator::MadeByExpression(TfsCustomVariable* V) {
    // Compares the variable itself and not just its name, so a declared variable that shares its
    // name with one in the cache's script is not mistaken for it.
    return FCache.Script().FindLocal(V->Name()) == V;
}

// Gives the first match in the order of the report's dataset list, or null. Entries without a
// dataset behind them are passed over.
TfrxDataSet* TfrxEvaluator::FindDataset(std::string_view Name) const {
    // Letter case keeps the length of a name in the 8-bit code page, so
    // lengths rule out most entries before the locale-aware comparison.
    for (auto& item : FReport->Datasets()) {
        TfrxDataSet* ds = item->DataSet();
        if (ds && ds->UserName().size() == Name.size() && AnsiCompareText(ds->UserName(), Name) == 0) return ds;
    }
    return nullptr;
}

// Serves the hook of both scripts and the script function Get. An unknown name gives Null and an
// entry in the report's errors instead of an exception, so the calling script carries on.
Variant TfrxEvaluator::GetForScript(const AnsiString& Name) {
    Variant v;
    if (GetValue(Name, v)) return v;
    // Get may be handed a whole total, such as "Sum(<x>,1)". Upper-casing is just for the prefix
    // test; the original text is what gets evaluated.
    const AnsiString upper = AnsiUpperCase(Name);
    for (const char* f : {"SUM(", "MIN(", "MAX(", "AVG(", "COUNT("})
        if (upper.starts_with(f)) return CalcText(Name);
    // A variable the script or the report declared answers with its own
    // value; only a name nobody declared is an error.
    for (TfsScript* s : {FScript.CurrentRoutineProgram, &FScript}) {
        // The routine's program is searched before the main script. Declared means tagged with the
        // report, as PrepareScript does for DeclareReport, or carrying a source position.
        TfsCustomVariable* own = s ? s->FindVariable(Name) : nullptr;
        if (own && !MadeByExpression(own) && (own->OwnerTag == FReport || !own->SourcePos.empty()))
            return Variant::Null();
    }
    FReport->AddError(AnsiString(msg::frxUnknownVariable) + " " + Name);
    return Variant::Null();
}

namespace {

// Ignores letter case by raising W alone, so the entries of kNames must stay in upper case. The
// length test makes "Sum" match and "SUMX" not.
bool IsTotalName(std::string_view W) {
    static constexpr std::string_view kNames[] = {"SUM", "AVG", "MIN", "MAX", "COUNT"};
    for (std::string_view n : kNames)
        if (W.size() == n.size() && std::equal(W.begin(), W.end(), n.begin(), [](char a, char b) {
                return std::toupper(static_cast<unsigned char>(a)) == b;
            }))
            return true;
    return false;
}

// "(,", ",," or ",)" outside quotes: the only texts that can hold a blank
// argument.
bool MayHaveBlankArgument(std::string_view T) {
    // last is the latest character outside quotes that is no space or tab, so "(<x>, ,2)" is found
    // like "(<x>,,2)". An opening quote is stored in it as well, which keeps a quoted argument,
    // even '', from looking blank.
    char last = 0, quote = 0;
    for (char c : T) {
        if (quote) {
            if (c == quote) quote = 0;
            continue;
        }
        if (c == '\'' || c == '"') quote = c;
        else if (c == ',' && (last == '(' || last == ',')) return true;
        else if (c == ')' && last == ',') return true;
        if (c != ' ' && c != '\t') last = c;
    }
    return false;
}

// Templates write "SUM(<x>,,2)" and "COUNT(,1)": a blank band or flags
// argument of a total means 0, but the expression grammar has no empty
// arguments, so the blanks are filled in before compiling.
AnsiString FillBlankTotalArguments(std::string_view T) {
    // "SUM(<x>,,2)" becomes "SUM(<x>,0,2)", "COUNT(,1)" becomes "COUNT(0,1)" and "SUM(<x>,)"
    // becomes "SUM(<x>,0)", while "COUNT()" stays as it is. Calls to other functions keep their
    // blanks.
    AnsiString out;
    out.reserve(T.size() + 4);
    size_t i = 0;
    auto isWord = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
    while (i < T.size()) {
        const char c = T[i];
        // Quoted text is copied whole, so a "SUM(" inside a string literal is left alone. A quote
        // that is never closed runs to the end of the text.
        if (c == '\'' || c == '"') {
            const size_t e = T.find(c, i + 1);
            const size_t end = e == std::string_view::npos ? T.size() : e + 1;
            out.append(T.substr(i, end - i));
            i = end;
            continue;
        }
        if (!isWord(c) || (i > 0 && isWord(T[i - 1]))) {
            out += c;
            ++i;
            continue;
        }
        size_t j = i;
        while (j < T.size() && isWord(T[j])) ++j;
        const std::string_view word = T.substr(i, j - i);
        out.append(word);
        i = j;
        // Spaces between the name and its parenthesis are allowed and copied along. A word that is
        // no total, or has no parenthesis after it, is already in out, and the scan resumes right
        // behind it.
        size_t k = j;
        while (k < T.size() && (T[k] == ' ' || T[k] == '\t')) ++k;
        if (!IsTotalName(word) || k >= T.size() || T[k] != '(') continue;
        out.append(T.substr(j, k + 1 - j));
        i = k + 1;
        // The arguments at the outermost level; an empty call stays empty.
        size_t start = i;
        // Depth keeps the commas of an inner call from splitting: in "SUM(F(a,b),,1)" the first
        // argument is "F(a,b)", and the result is "SUM(F(a,b),0,1)".
        int depth = 0;
        bool any = false;
        while (i < T.size()) {
            const char d = T[i];
            if (d == '\'' || d == '"') {
                const size_t e = T.find(d, i + 1);
                i = e == std::string_view::npos ? T.size() : e + 1;
                continue;
            }
            if (d == '(') ++depth;
            if ((d == ',' || d == ')') && depth == 0) {
                const std::string_view arg = T.substr(start, i - start);
                const bool blank = arg.find_first_not_of(" \t") == std::string_view::npos;
                // A blank before a comma is always an argument. A blank before the closing
                // parenthesis is one only when a comma came earlier, which any records; otherwise
                // the call is empty.
                if (blank && (d == ',' || any)) out += '0';
                out.append(arg);
                out += d;
                any = true;
                ++i;
                start = i;
                if (d == ')') break;
                continue;
            }
            if (d == ')') --depth;
            ++i;
        }
        // Does something only when the text ended before the closing parenthesis: the unfinished
        // last argument is copied unchanged, and the compiler gets to see the text as written.
        if (start < i || (i >= T.size() && start < T.size())) out.append(T.substr(start, i - start));
    }
    return out;
}

}  // namespace

// An expression's value without the name shortcut; errors raise as Calc's.
Variant TfrxEvaluator::CalcText(const AnsiString& Text) {
    AnsiString error;
    TfsScript* local = FScript.CurrentRoutineProgram;
    Variant v;
    // The cache compiles against the main script, so a text that may use a running routine's own
    // names goes through Evaluate instead. Both ways leave a failure in error, so that the rules
    // below treat them alike.
    if (local && FScript.Running) {
        // Names of the running routine: compiled for this one use.
        try {
            local->SyntaxType = FScript.SyntaxType;
            v = FScript.Evaluate(Text);
            // Evaluate can fail without throwing; its result then holds the message.
            if (FScript.EvaluationFailed) error = AnsiString(msg::ErrorInExpression) + " '" + Text + "': " + v.AsString();
        } catch (const Exception& e) {
            error = e.Message();
        }
    } else {
        if (MayHaveBlankArgument(Text)) v = FCache.Calc(FillBlankTotalArguments(Text), &FScript, error);
        else v = FCache.Calc(Text, &FScript, error);
    }
    if (error.empty()) return v;
    // The comparison is with the bare message, so it has to come before a prefix is added. With
    // the option set, v is returned as the evaluation left it.
    if ((error == msg::ZeroDivide || error == msg::DivByZero) && FReport->EngineOptions()->IgnoreDevByZero) return v;
    if (!FReport->CurObject.empty()) {
        // A nested evaluation (a report variable, an IIF argument) has prefixed it already.
        const AnsiString prefix = FReport->CurObject + ": ";
        const AnsiString text = error.starts_with(prefix) ? error : prefix + error;
        // Inside IIF the error is not recorded, but it is still thrown, because IIF needs it to
        // give up the evaluation.
        if (FQuiet == 0) FReport->AddError(text);
        throw Exception(text);
    }
    // A report variable's own evaluation has prefixed it already.
    throw Exception(error.starts_with(msg::frxErrorInCalc) ? error : msg::frxErrorInCalc + error);
}

// Tries the text as a plain name before compiling it. That lookup comes before Local is installed,
// so it sees the routine program that was current until then. Local matters to CalcText only while
// FScript is running.
Variant TfrxEvaluator::Calc(const AnsiString& Expr, TfsScript* Local) {
    Variant v;
    if (GetValue(Expr, v)) return v;
    if (!Local) return CalcText(Expr);
    TfsScript* saved = FScript.CurrentRoutineProgram;
    FScript.CurrentRoutineProgram = Local;
    try {
        v = CalcText(Expr);
    } catch (...) {
        // IIF and other callers may catch the error and go on, so the earlier routine program has
        // to be back in place on this path too.
        FScript.CurrentRoutineProgram = saved;
        throw;
    }
    FScript.CurrentRoutineProgram = saved;
    return v;
}

// Does nothing before DeclareReport has created the variable and after Reset. The pointer leads
// into FScript, so whoever clears the declarations must null it as well.
void TfrxEvaluator::SetValueVariable(const Variant& Value) {
    if (FValueVar) FValueVar->FValue = Value;
}

// Follows the same rule as SetValueVariable: without a declared Self the call has no effect.
void TfrxEvaluator::SetSelfVariable(TObject* Obj) {
    if (FSelfVar) FSelfVar->FValue = Variant(Obj);
}

namespace {
// The values of a class's enumerations and sets, and of those of the
// objects it holds (a memo's frame), so that scripts can write
// Memo1.HAlign := haCenter.
void DeclareEnumsOf(TfsScript& S, const TClassInfo* Cls, int Depth) {
    for (const TPropInfo* p : Cls->Properties()) {
        // Held objects are followed two levels below the starting class. The limit also ends the
        // recursion for classes that hold each other; at the limit such a property fails the kind
        // test below and is skipped.
        if ((p->Kind() == TPropKind::pkClass || p->Kind() == TPropKind::pkComponent) && p->PropClass() && Depth < 2) {
            DeclareEnumsOf(S, p->PropClass(), Depth + 1);
            continue;
        }
        const TEnumInfo* e = p->EnumType();
        // Booleans are left out. Several classes may use the same enumeration, so a name the
        // script already knows is not declared again.
        if ((p->Kind() != TPropKind::pkEnumeration && p->Kind() != TPropKind::pkSet) || !e || e->Name.empty() ||
            e->Values.empty() || SameText(e->Name, "Boolean") || SameText(e->Name, "bool") || S.FindVariable(e->Name))
            continue;
        AnsiString names;
        // Joins the value names with commas and no spaces, as in "haLeft,haRight".
        for (const AnsiString& v : e->Values) names += (names.empty() ? "" : ",") + v;
        if (p->Kind() == TPropKind::pkSet) S.DeclareEnumSet(e->Name, names);
        else S.DeclareEnum(e->Name, names);
    }
}
}  // namespace

void TfrxEvaluator::DeclareClassOf(const TObject& Obj) { DeclareClassInfo(ClassInfoOf(Obj)); }

// Collects the class and its ancestors from the bottom up, then declares them from the top down,
// so that an ancestor is known before its descendants. For C derived from B derived from A, the
// order is A under TObject, B under A, C under B. Classes without a name are left out, and known
// ones are skipped.
void TfrxEvaluator::DeclareClassInfo(const TClassInfo* info) {
    std::vector<const TClassInfo*> chain;
    for (const TClassInfo* c = info; c; c = c->Parent())
        if (!c->Name().empty()) chain.push_back(c);
    for (size_t i = chain.size(); i-- > 0;)
        if (!FScript.FindClass(chain[i]->Name())) {
            FScript.DeclareClass(chain[i], i + 1 < chain.size() ? chain[i + 1]->Name() : AnsiString("TObject"));
            DeclareEnumsOf(FScript, chain[i], 0);
        }
}

// The parameters arrive as unevaluated texts. The expression is handed on as text, while band and
// flags are evaluated here. COUNT has no expression, so its band is parameter 0 and its flags
// parameter 1; for the other totals they are 1 and 2.
Variant TfrxEvaluator::Aggregate(const AnsiString& Func, Variant::Array& Params) {
    const bool count = Func == "COUNT";
    const AnsiString expr = count ? AnsiString() : Params[0].AsString();
    auto text = [&](size_t i) { return i < Params.size() ? Params[i].AsString() : AnsiString(); };
    // A missing parameter reads as empty text through the lambda above, and empty or blank text
    // counts as 0.
    auto eval = [&](const AnsiString& t) { return t.find_first_not_of(' ') == AnsiString::npos ? Variant(0) : CalcText(t); };
    const size_t first = count ? 0 : 1;
    const Variant band = eval(text(first));
    const int flags = eval(text(first + 1)).AsInteger();
    if (OnAggregate) return OnAggregate(Func, expr, band, flags);
    FReport->AddError(msg::frxNoAggregates);
    return Variant(0);
}

// Runs inside PrepareScript while OwnerTag is the report, which is how the next preparation finds
// and removes these items. The steps that add methods look for one of them first, so a class that
// already has them is not extended twice.
void TfrxEvaluator::DeclareReport() {
    TfsScript& s = FScript;
    DeclareClassOf(*FReport);
    if (TfsClassVariable* rc = s.FindClass("TfrxReport")) {
        if (!rc->Find("Calc")) {
            rc->AddMethod("function Calc(const Expr: String): Variant",
                          [this](TObject*, TfsClassVariable*, const AnsiString&, Variant::Array& p) {
                              return Calc(p[0].AsString());
                          });
            rc->AddMethod("function GetDataset(const Alias: String): TfrxDataset",
                          [this](TObject*, TfsClassVariable*, const AnsiString&, Variant::Array& p) {
                              return Variant(static_cast<TObject*>(FReport->GetDataset(p[0].AsString())));
                          });
            // For another report (one the script created): the report whose
            // script runs would free the objects the script is using.
            auto other = [this](TObject* o) {
                // An object that is no report gives null here; LoadFromFile then answers False and
                // ShowReport does nothing.
                auto* r = dynamic_cast<TfrxReport*>(o);
                if (r == FReport) throw Exception("A report cannot load or show itself from its own script");
                return r;
            };
            rc->AddMethod("function LoadFromFile(const FileName: String): Boolean",
                          [other](TObject* o, TfsClassVariable*, const AnsiString&, Variant::Array& p) {
                              TfrxReport* r = other(o);
                              // Script strings are in the 8-bit code page, so the file name is
                              // converted to UTF-8 before it reaches the report.
                              return Variant(r && r->LoadFromFile(AnsiToUtf8(p[0].AsString())));
                          });
            rc->AddMethod("procedure ShowReport",
                          [other](TObject* o, TfsClassVariable*, const AnsiString&, Variant::Array&) {
                              if (TfrxReport* r = other(o)) r->ShowReport();
                              return Variant::Null();
                          });
        }
    }
    // Declared by itself so that the base class is known even in a report without objects.
    DeclareClassInfo(&ClassInfoFor<TfrxComponent>());
    // Their ancestors come with them. Scripts name these classes (casts,
    // "is") also where the report holds no object of them.
    for (const char* name :
         {"TfrxMemoView", "TfrxPictureView", "TfrxMasterData", "TfrxReportPage", "TfrxUserDataSet", "TfrxDBDataset",
          "TfrxLabelControl", "TfrxEditControl", "TfrxMemoControl", "TfrxButtonControl", "TfrxCheckBoxControl",
          "TfrxRadioButtonControl", "TfrxListBoxControl", "TfrxComboBoxControl", "TfrxDateEditControl",
          "TfrxImageControl", "TfrxBevelControl", "TfrxPanelControl", "TfrxGroupBoxControl", "TfrxBitBtnControl",
          "TfrxSpeedButtonControl", "TfrxMaskEditControl", "TfrxCheckListBoxControl", "TfrxChartView",
          "TfrxRichView", "TfrxBarCodeView", "TfrxOLEView", "TfrxCustomCrossView", "TfrxCrossView", "TfrxDBCrossView",
          "TfrxCheckBoxView", "TfrxCustomDatabase", "TfrxCustomDataset", "TfrxCustomTable", "TfrxCustomQuery",
          "TfrxDBLookupComboBox"})
        if (const TClassInfo* info = FindClass(name)) DeclareClassInfo(info);
    // Chart and database classes this system has no objects of: named, so
    // that scripts naming them still compile.
    for (auto [name, ancestor] : {std::pair{"TfrxCustomCrossView", "TfrxView"}, {"TfrxSeriesItem", "TCollectionItem"},
                                  {"TfrxSeriesData", "TPersistent"}, {"TfrxCustomDatabase", "TfrxComponent"},
                                  {"TfrxCustomTable", "TfrxCustomDataset"}, {"TfrxCustomQuery", "TfrxCustomDataset"},
                                  {"TfrxParamItem", "TCollectionItem"}, {"TfrxParams", "TCollection"}})
        if (!s.FindClass(name)) s.DeclareClass(name, ancestor);
    // Methods added to the base dataset class. With an object that is no dataset, moves do
    // nothing, numbers read as 0 and Value gives Null.
    if (TfsClassVariable* dc = s.FindClass("TfrxDataSet"); dc && !dc->Find("First")) {
        auto ds = [](TObject* o) { return dynamic_cast<TfrxDataSet*>(o); };
        dc->AddMethod("procedure First", [ds](TObject* o, TfsClassVariable*, const AnsiString&, Variant::Array&) {
            if (auto* d = ds(o)) d->First();
            return Variant::Null();
        });
        dc->AddMethod("procedure Next", [ds](TObject* o, TfsClassVariable*, const AnsiString&, Variant::Array&) {
            if (auto* d = ds(o)) d->Next();
            return Variant::Null();
        });
        dc->AddMethod("procedure Prior", [ds](TObject* o, TfsClassVariable*, const AnsiString&, Variant::Array&) {
            if (auto* d = ds(o)) d->Prior();
            return Variant::Null();
        });
        dc->AddMethod("function Eof: Boolean", [ds](TObject* o, TfsClassVariable*, const AnsiString&, Variant::Array&) {
            auto* d = ds(o);
            // True without a dataset, so that a script's "while not Eof" loop ends.
            return Variant(!d || d->Eof());
        });
        dc->AddProperty("RecNo", "Integer", [ds](TObject* o, TfsClassVariable*, const AnsiString&) {
            auto* d = ds(o);
            return Variant(d ? d->RecNo() : 0);
        });
        dc->AddMethod("function RecordCount: Integer",
                      [ds](TObject* o, TfsClassVariable*, const AnsiString&, Variant::Array&) {
                          auto* d = ds(o);
                          return Variant(d ? d->RecordCount() : 0);
                      });
        dc->AddMethod("function Value(const FieldName: String): Variant",
                      [ds](TObject* o, TfsClassVariable*, const AnsiString&, Variant::Array& p) {
                          auto* d = ds(o);
                          return d ? d->Value(p[0].AsString()) : Variant::Null();
                      });
    }
    if (TfsClassVariable* mc = s.FindClass("TfrxCustomMemoView"); mc && !mc->Find("Text")) {
        auto memo = [](TObject* o) { return dynamic_cast<TfrxCustomMemoView*>(o); };
        // Text is read and written as wide text. Assigning it on an object that is no memo is
        // ignored.
        mc->AddProperty(
            "Text", "String",
            [memo](TObject* o, TfsClassVariable*, const AnsiString&) {
                auto* m = memo(o);
                return m ? Variant(m->Text()) : Variant(WideString());
            },
            [memo](TObject* o, TfsClassVariable*, const AnsiString&, const Variant& v) {
                if (auto* m = memo(o)) m->SetText(v.AsWideString());
            });
    }
    // An object without a name gets its class declared but cannot be reached by name from the
    // script.
    for (TfrxComponent* c : FReport->AllObjects()) {
        DeclareClassOf(*c);
        if (!c->Name().empty()) s.DeclareObject(c->Name(), c);
    }
    s.DeclareObject("Report", FReport);
    frxDeclareEngine(s, FReport->Engine());
    frxDeclareOutline(s, FReport->PreviewPages(), FOutlineObject);
    frxDeclareVariables(s, FReport, FVariablesObject, FGlobalVariablesObject);
    // The pointers are kept so that the setters can write the two variables without a lookup by
    // name.
    FValueVar = s.DeclareVariable("Value", "Variant", Variant::Null());
    FSelfVar = s.DeclareVariable("Self", "TfrxView", Variant::Null());
    // These fit 96 units to the inch: 96 / 2.54 = 37.7953 for a centimetre, and a tenth of each
    // for the "01" names.
    for (auto [name, value] : {std::pair{"fr01cm", 3.77953}, {"fr1cm", 37.7953}, {"fr01in", 9.6}, {"fr1in", 96.0},
                               {"fr1CharX", 9.6}, {"fr1CharY", 17.0}})
        s.DeclareConstant(name, "Extended", Variant(value));

    int which = 0;
    for (const char* decl : {"function DayOf(Date: TDateTime): Integer", "function MonthOf(Date: TDateTime): Integer",
                             "function YearOf(Date: TDateTime): Integer"}) {
        // which is captured by value, so the three functions keep 0, 1 and 2 although the counter
        // moves on.
        s.DeclareMethod(decl, [which](TObject*, TfsClassVariable*, const AnsiString&, Variant::Array& p) {
            return Variant(DatePart(p[0], which));
        }, "ctDate");
        ++which;
    }
    // Until the library registers them itself.
    if (!s.FindVariable("FormatFloat"))
        s.DeclareMethod("function FormatFloat(const Format: String; Value: Extended): String",
                        [](TObject*, TfsClassVariable*, const AnsiString&, Variant::Array& p) {
                            return Variant(FormatFloat(p[0].AsString(), p[1].AsDouble()));
                        }, "ctConv");
    if (!s.FindVariable("FormatDateTime"))
        s.DeclareMethod("function FormatDateTime(const Format: String; Value: TDateTime): String",
                        [](TObject*, TfsClassVariable*, const AnsiString&, Variant::Array& p) {
                            return Variant(FormatDateTime(p[0].AsString(), p[1].AsDouble()));
                        }, "ctConv");
    s.DeclareMethod("function Get(Name: String): Variant",
                    [this](TObject*, TfsClassVariable*, const AnsiString&, Variant::Array& p) {
                        return GetForScript(p[0].AsString());
                    }, "ctOther", "For internal use only");
    // Writes to the report's variables. A string stored here is treated as an expression when
    // GetValue finds it under its name.
    s.DeclareMethod("procedure Set(Name: String; Value: Variant)",
                    [this](TObject*, TfsClassVariable*, const AnsiString&, Variant::Array& p) {
                        TfrxVariables(&FReport->Variables()).Set(p[0].AsString(), p[1]);
                        return Variant::Null();
                    }, "ctOther", "For internal use only");
    // A macrofunction gets its arguments as texts, so just the chosen branch is evaluated: IIF(<x>
    // = 0, 0, 1 / <x>) does not divide when x is 0.
    s.DeclareMethod("macrofunction IIF(Expr: Boolean; TrueValue, FalseValue: Variant): Variant",
                    [this](TObject*, TfsClassVariable*, const AnsiString&, Variant::Array& p) {
                        // Its errors are swallowed, so they are not the report's either.
                        struct TQuiet {
                            // A counter rather than a flag, because IIF calls nest: leaving the
                            // inner one must not end the silence of the outer one.
                            int& N;
                            explicit TQuiet(int& n) : N(n) { ++N; }
                            ~TQuiet() { --N; }
                        } quiet(FQuiet);
                        try {
                            const Variant cond = Calc(p[0].AsString());
                            // An empty or Null condition counts as False and so picks the third
                            // argument.
                            const bool yes = cond.Type() == TVarType::varBoolean ? cond.AsBoolean()
                                             : cond.IsEmptyOrNull()              ? false
                                                                                 : cond.AsBoolean();
                            return Calc(p[yes ? 1 : 2].AsString());
                        } catch (const std::exception&) {
                            return Variant::Null();
                        }
                    }, "ctOther");
    for (const char* f : {"SUM", "AVG", "MIN", "MAX"}) {
        // The handler needs its own copy of the name, since Aggregate tells the functions apart by
        // it.
        const AnsiString name = f;
        s.DeclareMethod("macrofunction " + name + "(Expr: Variant; Band: Variant = 0; Flags: Integer = 0): Variant",
                        [this, name](TObject*, TfsClassVariable*, const AnsiString&, Variant::Array& p) {
                            return Aggregate(name, p);
                        }, "ctAggregate");
    }
    s.DeclareMethod("macrofunction COUNT(Band: Variant = 0; Flags: Integer = 0): Variant",
                    [this](TObject*, TfsClassVariable*, const AnsiString&, Variant::Array& p) {
                        return Aggregate("COUNT", p);
                    }, "ctAggregate");
}

// The order matters: compiled expressions go before the variables they may use, old items go
// before new ones are declared, and declarations come before the compilation that refers to them.
// A failed compilation leaves the declarations in place.
bool TfrxEvaluator::PrepareScript() {
    FCache.Clear();
    FScript.SyntaxType = FReport->ScriptLanguage;
    FCache.Script().SyntaxType = FReport->ScriptLanguage;
    // Done once, and before OwnerTag is set to the report, so that clearing the report's items
    // leaves the library modules alone.
    if (!FModulesLoaded) {
        FScript.LoadModules();
        FModulesLoaded = true;
    }
    FScript.ClearItemsOf(FReport);
    // The routines and variables of the last compilation go too, so that a
    // report prepared again does not meet its own declarations.
    FScript.ClearItemsOf(&FProgramTag);
    FScript.OwnerTag = FReport;
    // The variables they pointed to went with the cleared items; DeclareReport sets both again.
    FValueVar = FSelfVar = nullptr;
    DeclareReport();
    if (OnDeclareScript) OnDeclareScript(FScript);
    // From here on items belong to the compiled program. The address of FProgramTag serves as the
    // tag; its content does not matter.
    FScript.OwnerTag = &FProgramTag;
    FScript.Lines = FReport->ScriptText()->Text();
    const bool compiled = FScript.Compile();
    // Taken back before the result is looked at, so that neither outcome leaves later declarations
    // tagged as the program's.
    FScript.OwnerTag = nullptr;
    if (!compiled) {
        FReport->AddError(Format(msg::frxScriptError, {FScript.ErrorPosition, FScript.ErrorMessage}));
        return false;
    }
    return true;
}

// PrepareScript has to run again before script routines or the Value and Self variables can be
// used.
void TfrxEvaluator::Reset() {
    FCache.Clear();
    FScript.Clear();
    FValueVar = FSelfVar = nullptr;
}

// Gives false both when the compilation fails and when the main block throws; in either case the
// message is in the report's errors.
bool TfrxEvaluator::RunScript() {
    if (!PrepareScript()) return false;
    try {
        FScript.Execute();
    } catch (const std::exception& e) {
        FReport->AddError(e.what());
        return false;
    }
    return true;
}

void TfrxEvaluator::DoNotifyEvent(TObject* Obj, const AnsiString& Routine, bool Force) {
    if (Routine.empty() || (!Engine.Running && !Force)) return;
    Variant::Array args{Variant(Obj)};
    // Passes true because the test above has already decided; asking again would add nothing.
    DoParamEvent(Routine, args, true);
}

void TfrxEvaluator::DoParamEvent(const AnsiString& Routine, Variant::Array& Params, bool Force) {
    if (Routine.empty() || (!Engine.Running && !Force)) return;
    // The call works on an array made from Params, and the var values are copied back when the
    // result is still an array. If the call throws, Params keeps its old values.
    Variant args{Params};
    FScript.CallFunctionByRef(Routine, args);
    if (args.IsArray()) Params = args.AsArray();
}

namespace {
// A null object or one without the property gives an empty name, which DoNotifyEvent takes as
// nothing to call.
AnsiString EventOf(TObject* Obj, const char* Name) {
    if (!Obj || !GetPropInfo(*Obj, Name)) return {};
    return GetStrProp(*Obj, Name);
}
}  // namespace

// The host's event fires whether or not the engine runs; the script routine is called only while
// Engine.Running is set, since Force is left at false.
void TfrxEvaluator::DoBeforePrint(TObject* Obj) {
    if (OnBeforePrint) OnBeforePrint(Obj);
    DoNotifyEvent(Obj, EventOf(Obj, "OnBeforePrint"));
}

// The host comes first here as well, so a script routine sees whatever the host's event has
// changed.
void TfrxEvaluator::DoAfterPrint(TObject* Obj) {
    if (OnAfterPrint) OnAfterPrint(Obj);
    DoNotifyEvent(Obj, EventOf(Obj, "OnAfterPrint"));
}
