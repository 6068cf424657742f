/*
 * Compiles single expressions as functions of a private script and runs them for their value. Calc
 * points that script at the caller's parent and looks the text up in FList; on a miss it wraps the
 * text in the language's function syntax, compiles it and stores the routine. Clear empties list
 * and script together, because the list holds routines found in that script.
 */
#include "script/expr/expression_cache.h"

#include "script/runtime/statements.h"

TfsExpressionCache::TfsExpressionCache(TfsScript* mainScript) : FMain(mainScript) {
    FScript.ExtendedIdentChars = true;
}

void TfsExpressionCache::Clear() {
    FList.clear();
    FScript.Clear();
}

namespace {
AnsiString FunctionText(const AnsiString& language, const AnsiString& name, const AnsiString& e) {
    AnsiString lang = AnsiLowerCase(language);
    if (lang == "r++edizor") return "Variant " + name + "() { return " + e + "; } {}";
    if (lang == "zezorazudav") return "function " + name + "\r\nreturn " + e + "\r\nend function";
    if (lang == "jscript") return "function " + name + "() { return " + e + "; }";
    return "function " + name + ": Variant; begin Result := " + e + " end; begin end.";
}
}  // namespace

Variant TfsExpressionCache::Calc(const AnsiString& expression, TfsScript* parent, AnsiString& error) {
    error.clear();
    FScript.SetParentScript(parent);
    FScript.RefreshLineHook();
    TfsProcVariable* fn;
    auto it = FList.find(expression);
    if (it != FList.end()) {
        fn = it->second;
    } else {
        // The number grows only when an entry is stored, so a failed expression leaves its name to
        // the next miss: with two entries, "fr3f2".
        AnsiString name = "fr3f" + std::to_string(FList.size());
        FScript.SyntaxType = FMain ? FMain->SyntaxType : parent->SyntaxType;
        FScript.Lines = FunctionText(FScript.SyntaxType, name, expression);
        bool ok = FScript.Compile();
        fn = dynamic_cast<TfsProcVariable*>(FScript.Find(name));
        if (!ok || !fn) {
            error = AnsiString(msg::ErrorInExpression) + " '" + expression + "': " + FScript.ErrorMessage;
            // The failed routine is taken out so that its name is free for that next attempt.
            if (fn) FScript.Remove(fn);
            return Variant::Null();
        }
        FList.emplace(expression, fn);
    }
    // Routines the expression calls must not become the main script's
    // current routine.
    const bool wasMain = FMain && FMain->IsMainProgram;
    if (FMain) FMain->IsMainProgram = false;
    Variant r;
    try {
        r = fn->GetValue();
    } catch (const Exception& e) {
        error = e.Message();
        r = Variant::Null();
    }
    // A value and a caught Exception both pass here, so the flag gets its old value back.
    if (FMain) FMain->IsMainProgram = wasMain;
    return r;
}
