// TfrxEvaluator: how a report answers expressions. It owns the report's
// script and the cache of compiled expressions, resolves bare names (data
// fields, system variables, report, global and script variables), declares
// the report into its script before a preparation and calls the script
// routines that objects name as event handlers.
#pragma once

#include <functional>
#include <memory>

#include "platform/date_time.h"
#include "platform/variant.h"
#include "script/expr/expression_cache.h"
#include "script/runtime/script.h"

class TfrxReport;
class TfrxComponent;
class TClassInfo;
class TfrxOutlineObject;
class TfrxVariablesObject;

// What the engine tells the system variables.
struct TfrxEngineState {
    TDateTime StartDate = 0, StartTime = 0;
    int Page = 1;         // logical page number
    int PageIndex = 0;    // physical page index (0-based)
    int TotalPages = 0;   // logical page count
    int TotalPagesPhys = 0;
    int Line = 1;         // line of the innermost data band
    int LineThrough = 1;  // running line number
    bool Running = false;
};

class TfrxEvaluator {
public:
    explicit TfrxEvaluator(TfrxReport* Report);
    ~TfrxEvaluator();

    TfsScript* Script() { return &FScript; }
    TfsExpressionCache& Cache() { return FCache; }
    TfrxEngineState Engine;

    // The value of a name the report resolves by itself; false when it
    // does not.
    bool GetValue(const AnsiString& Name, Variant& Value);
    // The value of Expr. Errors raise: "Error in Calc expression: ..." for a
    // direct call, "<object>: ..." (also put into the report's errors) while
    // an object is being processed. Local is the routine's script, if any.
    Variant Calc(const AnsiString& Expr, TfsScript* Local = nullptr);
    // Declarations and compilation before a preparation; a compile error
    // goes into the report's errors and gives false.
    bool PrepareScript();
    // Forgets the declarations and compiled expressions (the report's
    // objects are about to go).
    void Reset();
    // PrepareScript, then the main block; errors go into the report's errors.
    bool RunScript();

    // Calls the routine an event property names with the object as its one
    // argument; an empty name calls nothing. Only while the engine runs,
    // unless forced.
    void DoNotifyEvent(TObject* Obj, const AnsiString& Routine, bool Force = false);
    // For events with parameters: var values are read back into Params.
    void DoParamEvent(const AnsiString& Routine, Variant::Array& Params, bool Force = false);

    // Before and after an object prints: the host's event, then the script
    // routine the object's OnBeforePrint (OnAfterPrint) names.
    void DoBeforePrint(TObject* Obj);
    void DoAfterPrint(TObject* Obj);
    std::function<void(TObject* Obj)> OnBeforePrint, OnAfterPrint;

    // The script variables "Value" and "Self" (after PrepareScript).
    void SetValueVariable(const Variant& Value);
    void SetSelfVariable(TObject* Obj);

    // Host hooks: the first is asked before anything else; the report's
    // get-value events come after the system variables.
    std::function<bool(const AnsiString& Name, Variant& Value)> OnGetValueHook;
    std::function<void(const AnsiString& Name, Variant& Value)> OnGetValue;
    std::function<void(TObject* Sender, const AnsiString& Name, Variant& Value)> OnNewGetValue;
    // Declares more into the report's script, after the report's own
    // declarations and before the compilation.
    std::function<void(TfsScript& Script)> OnDeclareScript;
    // The engine's totals; until one is installed an aggregate gives 0 and
    // says so in the errors. Expr is empty for COUNT.
    std::function<Variant(const AnsiString& Func, const AnsiString& Expr, const Variant& Band, int Flags)> OnAggregate;

private:
    Variant GetForScript(const AnsiString& Name);
    bool MadeByExpression(TfsCustomVariable* V);
    class TfrxDataSet* FindDataset(std::string_view Name) const;
    Variant CalcText(const AnsiString& Text);
    Variant Aggregate(const AnsiString& Func, Variant::Array& Params);
    void DeclareReport();
    void DeclareClassOf(const TObject& Obj);
    void DeclareClassInfo(const TClassInfo* Info);

    TfrxReport* FReport;
    // Outlives the script that holds it.
    std::unique_ptr<TfrxOutlineObject> FOutlineObject;
    std::unique_ptr<TfrxVariablesObject> FVariablesObject, FGlobalVariablesObject;
    TfsScript FScript;
    TfsExpressionCache FCache;
    TfsCustomVariable* FValueVar = nullptr;
    TfsCustomVariable* FSelfVar = nullptr;
    bool FModulesLoaded = false;
    int FQuiet = 0;  // inside IIF
    // Report variables being evaluated inside each other.
    int FVariableDepth = 0;
    static constexpr int kMaxVariableDepth = 64;
    char FProgramTag = 0;  // tags the compiled program's items
};

namespace msg {
inline constexpr const char* frxErrorInCalc = "Error in Calc expression: ";
inline constexpr const char* frxUnknownVariable = "Unknown variable or datafield:";
inline constexpr const char* frxScriptError = "Script error at %s: %s";
inline constexpr const char* frxNoAggregates = "Aggregate functions are not available until the report engine runs";
}  // namespace msg
