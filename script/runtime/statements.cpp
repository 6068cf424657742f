/*
 * Runs the compiled statement tree: an Execute evaluates expressions, stores values and runs
 * nested lists through RunList. Break, continue, exit and termination travel as bits in the
 * script's Flags: RunList stops at the first one set, loops consume break and continue, and
 * fsRunRoutine settles what is left when a routine ends. Errors travel as C++ exceptions, while
 * RunList notes the innermost source position in a thread-local record. Assignments rely on
 * Prepare having run after their fields were set, since Execute trusts the shortcuts it found.
 */
#include "script/runtime/statements.h"

#include <cxxabi.h>

#include <cstdlib>
#include <typeinfo>

#include "script/expr/expression.h"
#include "script/runtime/script.h"

namespace {
// Noted tells a recorded position from an empty one, so the first RunList to see an error wins
// over the outer ones.
struct TRunError {
    bool Noted = false;
    AnsiString Pos, Unit;
};
thread_local TRunError gRunError;
// Counts nested fsRunRoutine calls on this thread, whichever scripts they belong to.
thread_local int gCallDepth = 0;

// Gives the dynamic type's readable name, or the raw typeid name when demangling fails. The
// demangled buffer comes from malloc, hence free; freeing null is harmless.
AnsiString ExceptionClassName(const std::exception& e) {
    int status = 0;
    char* name = abi::__cxa_demangle(typeid(e).name(), nullptr, nullptr, &status);
    AnsiString r = status == 0 && name ? AnsiString(name) : AnsiString(typeid(e).name());
    std::free(name);
    return r;
}

// sfContinue is left out because it ends a pass, not the loop.
constexpr uint8_t kLeaveLoop = TfsScript::sfBreak | TfsScript::sfExit | TfsScript::sfTerminated;

// After one pass of a loop body: true when the loop ends.
inline bool LeaveLoop(TfsScript* s) {
    uint8_t f = s->Flags;
    if (!f) return false;
    if (f & kLeaveLoop) return true;
    // A continue has done its work once the body stopped. Left set, it would stop the next list
    // after its first statement.
    s->Flags = static_cast<uint8_t>(f & ~TfsScript::sfContinue);
    return false;
}

// A loop tells the line hook of every further pass, so that a host can stop
// even a loop whose body is empty.
#define QREP_NEXT_PASS() \
    if (Script->LineHook && !Enter()) break

// sfExit and sfTerminated stay set, so the lists around the loop stop as well.
inline void EndLoop(TfsScript* s) { s->Flags = static_cast<uint8_t>(s->Flags & ~(TfsScript::sfBreak | TfsScript::sfContinue)); }
}  // namespace

void fsResetRuntimeError() { gRunError = TRunError{}; }

// Leaves both arguments untouched when no position was noted, so the caller's defaults survive.
// The record itself stays until it is reset.
void fsTakeRuntimeError(AnsiString& pos, AnsiString& unit) {
    if (!gRunError.Noted) return;
    pos = gRunError.Pos;
    unit = gRunError.Unit;
}

void TfsStatement::RunList() {
    TfsScript* s = Script;
    // Only termination is tested on entry, so after it even else, except and finally lists do
    // nothing. Other bits are looked at after each statement.
    if (s->Flags & TfsScript::sfTerminated) return;
    TfsStatement* st = nullptr;
    try {
        for (const auto& item : FItems) {
            st = static_cast<TfsStatement*>(item.get());
            st->Execute();
            if (s->Flags) return;
        }
    } catch (...) {
        // Inner lists unwind first. For an error inside an if body, the body's list notes the
        // failing statement, and the list holding the if then finds Noted set and keeps that
        // position.
        if (!gRunError.Noted && st) gRunError = TRunError{true, st->SourcePos, st->SourceUnit};
        throw;
    }
}

// Termination is tested after the notification because the hook itself may request it. Without a
// hook this costs one test.
bool TfsStatement::Enter() {
    if (!Script->LineHook) return true;
    Script->NotifyLine(SourceUnit, SourcePos);
    return !(Script->Flags & TfsScript::sfTerminated);
}

// ---- assignments ----

const Variant& TfsAssignmentStmt::Source(Variant& tmp) {
    // The result may refer to tmp or to a value stored elsewhere, so tmp must outlive it and the
    // caller must not assume it owns the value.
    return SourceValue ? *SourceValue : Expression->Eval(tmp);
}

const Variant& TfsAssignmentStmt::Current(Variant& tmp) {
    if (Target) {
        // A variable with a getter has to be asked for its value, which then lives in tmp; any
        // other is read in place without a copy.
        if (Target->OnGetVarValue) return tmp = Target->GetValue();
        return Target->FValue;
    }
    return Designator->Eval(tmp);
}

void TfsAssignmentStmt::Write(const Variant& v) {
    // Only an integer value takes the short way past SetValue; anything else bound for an Integer
    // variable still goes through it.
    if (IntTarget)
        if (const int32_t* i = v.IfInteger()) {
            Target->FValue.SetInt(*i);
            return;
        }
    if (Target) Target->SetValue(v);
    else Designator->Write(v);
}

void TfsAssignmentStmt::Prepare() {
    // The exact type is compared, so a subclass with its own storing rules keeps going through
    // SetValue. Target is tested first because typeid on a null pointer's target throws.
    IntTarget = Target && typeid(*Target) == typeid(TfsVariable) && Target->Typ == fvtInt && !Target->IsReadOnly &&
                !Target->OnGetVarValue;
    SourceValue = Expression ? Expression->DirectValue() : nullptr;
    // Cleared before the early return, so running Prepare again after a change leaves no stale
    // shortcut.
    DirectCall = nullptr;
    DirectIntoTarget = false;
    if (!Target || SourceValue || !Expression) return;
    if (auto* node = dynamic_cast<TfsDesignatorNode*>(Expression->Root()))
        if (auto* call = dynamic_cast<TfsHostCallDesignator*>(node->Designator()); call && call->CallsDirect())
            DirectCall = call;
    // Variables that keep what TakeValue gives them as it is (a String one
    // only when it is text: checked after the call).
    DirectIntoTarget = DirectCall && !Target->IsReadOnly && !Target->OnGetVarValue &&
                       ((typeid(*Target) == typeid(TfsStringVariable) && Target->Typ == fvtString) ||
                        (typeid(*Target) == typeid(TfsVariable) && Target->Typ == fvtVariant));
}

void TfsAssignmentStmt::Execute() {
    if (!Enter()) return;
    // The result lands in FValue without a temporary. A String variable must hold text, so a call
    // that returned a number has its result converted afterwards.
    if (DirectIntoTarget) {
        DirectCall->EvalInto(Target->FValue);
        if (Target->Typ == fvtString && !Target->FValue.IfString()) Target->FValue = Variant(Target->FValue.AsString());
        return;
    }
    Variant tmp;
    // DirectCall is set only when Target is, so Target needs no test here.
    if (DirectCall) {
        DirectCall->EvalInto(tmp);
        if (IntTarget && tmp.IfInteger()) Write(tmp);
        else Target->TakeValue(std::move(tmp));
        return;
    }
    // The address comparison below tells a temporary from a stored value. Moving from a stored
    // value would empty the variable it belongs to, as in a := b.
    const Variant& v = Source(tmp);
    // A value computed for this statement alone moves into the variable.
    if (Target && &v == &tmp && !(IntTarget && v.IfInteger())) {
        Target->TakeValue(std::move(tmp));
        return;
    }
    Write(v);
}

// Tries integer addition, then appending text in place, then the general VarAdd. The source is
// evaluated before the target is read, so changes it makes to the target count.
void TfsAssignPlusStmt::Execute() {
    if (!Enter()) return;
    Variant t1, t2;
    const Variant& src = Source(t1);
    if (Target && !Target->OnGetVarValue) {
        Variant& cur = Target->FValue;
        if (Target->Typ == fvtInt) {
            const int32_t *c = cur.IfInteger(), *a = src.IfInteger();
            int32_t r;
            // 5 plus 3 stores 8 directly. 2147483647 plus 1 overflows 32 bits, so it falls through
            // to VarAdd with the target unchanged.
            if (c && a && !__builtin_add_overflow(*c, *a, &r)) {
                cur.SetInt(r);
                return;
            }
        }
        AnsiString* s = cur.IfString();
        const AnsiString* add = src.IfString();
        // A Variant target qualifies while it holds text. The length is checked before appending,
        // so a refused append leaves the text as it was; a result of exactly MaxStringLength
        // passes.
        if (s && add && (Target->Typ == fvtString || Target->Typ == fvtVariant) && !Target->IsReadOnly) {
            // Appending in place keeps a growing string linear.
            if (s->size() + add->size() > TfsScript::MaxStringLength) throw EfsError(msg::OutOfMemory);
            s->append(*add);
            return;
        }
        Target->SetValue(VarAdd(cur, src));
        return;
    }
    Write(VarAdd(Current(t2), src));
}

// The target's value is the left operand, which matters for subtraction and division: 10 with a
// source of 3 gives op(10, 3). Both temporaries must live until op returns, as its arguments may
// refer to them.
void TfsAssignmentStmt::Compound(Variant (*op)(const Variant&, const Variant&)) {
    if (!Enter()) return;
    Variant t1, t2;
    const Variant& src = Source(t1);
    Write(op(Current(t2), src));
}

void TfsAssignMinusStmt::Execute() { Compound(VarSub); }
void TfsAssignMulStmt::Execute() { Compound(VarMul); }
void TfsAssignDivStmt::Execute() { Compound(VarDivFloat); }

void TfsCallStmt::Execute() {
    if (!Enter()) return;
    Variant tmp;
    if (Modificator.empty()) {
        // A plain call discards its value, and the designator is told so before it runs.
        Designator->SetNeedResult(false);
        Designator->Eval(tmp);
        return;
    }
    // With "+" a value of 4 is written back as 5; any other non-empty text subtracts 1.
    Variant v = Designator->Eval(tmp);
    Designator->Write(Modificator == "+" ? VarAdd(v, Variant(int32_t{1})) : VarSub(v, Variant(int32_t{1})));
}

// ---- conditionals ----

TfsIfStmt::TfsIfStmt(TfsScript* script, AnsiString pos, AnsiString unit)
    : TfsStatement(script, pos, unit), ElseStmt(std::make_unique<TfsStatement>(script, pos, unit)) {}
// Defined here, where TfsExpression is complete: the header only declares it, and unique_ptr needs
// the full type to delete it. The same goes for the destructors below.
TfsIfStmt::~TfsIfStmt() = default;

void TfsIfStmt::Execute() {
    if (!Enter()) return;
    Variant tmp;
    const Variant& c = Condition->Eval(tmp);
    const bool* b = c.IfBoolean();
    // A real Boolean is read without conversion. ElseStmt starts as an empty list, so a missing
    // else part needs no test.
    if (b ? *b : c.AsBoolean()) RunList();
    else ElseStmt->RunList();
}

TfsCaseSelector::~TfsCaseSelector() = default;
bool TfsCaseSelector::Check(const Variant& value) { return SetExpression->Check(value); }

TfsCaseStmt::TfsCaseStmt(TfsScript* script, AnsiString pos, AnsiString unit)
    : TfsStatement(script, pos, unit), ElseStmt(std::make_unique<TfsStatement>(script, pos, unit)) {}
TfsCaseStmt::~TfsCaseStmt() = default;

void TfsCaseStmt::Execute() {
    Variant tmp;
    // Copied, so that evaluating selectors cannot disturb the value being compared. The condition
    // is evaluated before the line hook is told.
    Variant value = Condition->Eval(tmp);
    if (!Enter()) return;
    for (int i = 0; i < Count(); ++i) {
        // The cast is unchecked: only TfsCaseSelector items may be added to this list.
        auto* sel = static_cast<TfsCaseSelector*>(Statement(i));
        if (sel->Check(value)) {
            // The first match wins and nothing falls through: with selectors 1..5 and 3, the value
            // 3 runs only the first. A break inside stays set for the enclosing loop.
            sel->RunList();
            return;
        }
    }
    ElseStmt->RunList();
}

// ---- loops ----

TfsRepeatStmt::~TfsRepeatStmt() = default;

void TfsRepeatStmt::Execute() {
    if (!Enter()) return;
    Variant tmp;
    for (bool first = true;; first = false) {
        if (!first) {
            QREP_NEXT_PASS();
        }
        RunList();
        if (LeaveLoop(Script)) break;
        bool c = Condition->Eval(tmp).AsBoolean();
        // Without InverseCondition the loop ends once the condition is true (repeat until); with
        // it, once the condition is false (do while).
        if (InverseCondition ? !c : c) break;
    }
    EndLoop(Script);
}

TfsWhileStmt::~TfsWhileStmt() = default;

void TfsWhileStmt::Execute() {
    if (!Enter()) return;
    Variant tmp;
    while (Condition->Eval(tmp).AsBoolean()) {
        RunList();
        if (LeaveLoop(Script)) break;
        QREP_NEXT_PASS();
    }
    EndLoop(Script);
}

TfsForStmt::~TfsForStmt() = default;

void TfsForStmt::Execute() {
    Variant t1, t2;
    // Both bounds are read once, before the line hook, so the body cannot move them.
    const int32_t from = BeginValue->Eval(t1).AsInteger();
    const int32_t to = EndValue->Eval(t2).AsInteger();
    if (!Enter()) return;
    if (!Down) {
        // The 64-bit counter can step past the 32-bit limit; with an int32_t and an end of
        // 2147483647 the test could never fail.
        for (int64_t i = from; i <= to; ++i) {
            // The variable is a copy of the counter: assigning to it in the body does not alter
            // the number of passes. After 1 to 3 it is left at 3, and an empty range does not
            // touch it.
            Variable->FValue.SetInt(static_cast<int32_t>(i));
            RunList();
            if (LeaveLoop(Script)) break;
            QREP_NEXT_PASS();
        }
    } else {
        for (int64_t i = from; i >= to; --i) {
            Variable->FValue.SetInt(static_cast<int32_t>(i));
            RunList();
            if (LeaveLoop(Script)) break;
            QREP_NEXT_PASS();
        }
    }
    EndLoop(Script);
}

TfsVbForStmt::~TfsVbForStmt() = default;

void TfsVbForStmt::Execute() {
    Variant t1, t2, t3;
    Variant counter = BeginValue->Eval(t1);
    const Variant to = EndValue->Eval(t2);
    const Variant step = Step ? Step->Eval(t3) : Variant(int32_t{1});
    if (!Enter()) return;
    // The direction is fixed once from the sign of the step. Zero counts as upward, so from 1 to 2
    // with step 0 the counter never moves and only a flag or an error ends the loop.
    const bool up = VarCompare(step, Variant(int32_t{0})) >= 0;
    while (up ? VarCompare(counter, to) <= 0 : VarCompare(counter, to) >= 0) {
        Variable->FValue = counter;
        RunList();
        if (LeaveLoop(Script)) break;
        QREP_NEXT_PASS();
        // The counter keeps its Variant type, so 1 to 2 with step 0.5 runs for 1, 1.5 and 2.
        counter = VarAdd(counter, step);
    }
    EndLoop(Script);
}

TfsCppForStmt::TfsCppForStmt(TfsScript* script, AnsiString pos, AnsiString unit)
    : TfsStatement(script, pos, unit), FirstStmt(std::make_unique<TfsStatement>(script, pos, unit)),
      SecondStmt(std::make_unique<TfsStatement>(script, pos, unit)) {}
TfsCppForStmt::~TfsCppForStmt() = default;

void TfsCppForStmt::Execute() {
    if (!Enter()) return;
    FirstStmt->RunList();
    Variant tmp;
    // FirstStmt and SecondStmt may terminate the script without LeaveLoop seeing it, so the flag
    // is tested before the condition is evaluated again.
    while (!(Script->Flags & TfsScript::sfTerminated) && Condition->Eval(tmp).AsBoolean()) {
        RunList();
        if (LeaveLoop(Script)) break;
        // Also reached after a continue, whose bit LeaveLoop has just cleared; otherwise this list
        // would stop after its first statement.
        SecondStmt->RunList();
        QREP_NEXT_PASS();
    }
    EndLoop(Script);
}

// ---- exceptions ----

TfsTryStmt::TfsTryStmt(TfsScript* script, AnsiString pos, AnsiString unit)
    : TfsStatement(script, pos, unit), ExceptStmt(std::make_unique<TfsStatement>(script, pos, unit)) {}

void TfsTryStmt::Execute() {
    if (!Enter()) return;
    if (IsExcept) {
        try {
            RunList();
        } catch (const Exception& e) {
            // The error counts as handled from here, so one raised by the handler gets its own
            // position.
            gRunError = TRunError{};
            Script->SetVariableValue("ExceptionClassName", ExceptionClassName(e));
            Script->SetVariableValue("ExceptionMessage", AnsiString(e.Message()));
            ExceptStmt->RunList();
        }
        return;
    }
    // The finally part runs whatever the protected part requested; the
    // requests stand again afterwards.
    auto runFinally = [this] {
        // With an exit pending, the finally list would stop after its first statement, so the
        // requests are lifted. sfTerminated is not among them and still keeps the list from
        // running.
        const uint8_t saved = Script->Flags & (TfsScript::sfBreak | TfsScript::sfContinue | TfsScript::sfExit);
        Script->Flags = static_cast<uint8_t>(Script->Flags & ~saved);
        ExceptStmt->RunList();
        // Or-ed in, so a request made by the finally part itself stands beside the saved ones.
        Script->Flags |= saved;
    };
    try {
        RunList();
    } catch (...) {
        runFinally();
        throw;
    }
    runFinally();
}

// Break and continue skip Enter, so the line hook does not hear of them; exit does notify it.
void TfsBreakStmt::Execute() { Script->Flags |= TfsScript::sfBreak; }
void TfsContinueStmt::Execute() { Script->Flags |= TfsScript::sfContinue; }
void TfsExitStmt::Execute() {
    if (!Enter()) return;
    Script->Flags |= TfsScript::sfExit;
}

TfsWithStmt::~TfsWithStmt() = default;

void TfsWithStmt::Execute() {
    Variant tmp;
    // Evaluates the designator once and keeps the result in the variable; no nested list is run
    // here.
    Variable->FValue = Designator->Eval(tmp);
}

// ---- routine calls ----

void fsRunRoutine(TfsProcVariable* proc) {
    TfsScript* local = proc->Program();
    // Checked before any state changes, so the throw has nothing to undo.
    if (gCallDepth >= TfsScript::MaxCallDepth) throw EfsError(msg::StackOverflow);
    TfsScript* main = local->MainProgram();
    if (main->Flags & TfsScript::sfTerminated) return;
    ++gCallDepth;
    // In a recursive call the outer run is still going, so its value is put back instead of false.
    const bool wasExecuting = proc->Executing;
    proc->Executing = true;
    // Clears the result left by the previous call, so a function that assigns none returns an
    // empty value.
    if (proc->IsFunc && proc->RefItem) proc->RefItem->FValue = Variant();
    TfsScript* savedCurrent = main->CurrentRoutineProgram;
    main->CurrentRoutineProgram = local;
    local->Flags = 0;
    local->Running = true;
    // The declaring script knows whether a line hook is up its chain.
    TfsScript* parent = local->ParentScript();
    local->LineHook = local->OnRunLine || (parent && parent->LineHook);
    auto done = [&] {
        // A terminated main program keeps every routine above this one stopping too.
        local->Flags = (main->Flags & TfsScript::sfTerminated) ? (TfsScript::sfExit | TfsScript::sfTerminated) : 0;
        local->Running = false;
        main->CurrentRoutineProgram = savedCurrent;
        proc->Executing = wasExecuting;
        --gCallDepth;
    };
    try {
        if (TfsStatement* s = local->MainStatement()) s->RunList();
    } catch (...) {
        // Runs on the error path too, or the depth and the current routine would stay wrong for
        // later calls.
        done();
        throw;
    }
    done();
}
