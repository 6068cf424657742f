// Compiled statements. A statement holds direct pointers to the items and
// expressions it uses; running one walks those pointers.
#pragma once

#include <memory>

#include "script/runtime/items.h"

class TfsScript;
class TfsExpression;
class TfsDesignator;
class TfsSetExpression;
class TfsHostCallDesignator;

// The base is a plain statement list (a compound statement).
class TfsStatement : public TfsItemList {
public:
    TfsStatement(TfsScript* script, AnsiString pos, AnsiString unit)
        : Script(script), SourcePos(std::move(pos)), SourceUnit(std::move(unit)) {}
    virtual void Execute() { RunList(); }
    void RunList();
    TfsStatement* Statement(int i) const { return static_cast<TfsStatement*>(Items(i)); }
    void AddStatement(std::unique_ptr<TfsStatement> s) { Add(std::move(s)); }

    TfsScript* Script;
    AnsiString SourcePos, SourceUnit;

protected:
    // NotifyLine when the script has a line hook; false when the run stops.
    bool Enter();
};

class TfsAssignmentStmt : public TfsStatement {
public:
    using TfsStatement::TfsStatement;
    void Execute() override;
    std::unique_ptr<TfsDesignator> Designator;
    std::unique_ptr<TfsExpression> Expression;
    // Shortcuts: the target variable itself (plain variable), the source
    // item itself (a single constant or variable operand).
    TfsCustomVariable* Target = nullptr;
    const Variant* SourceValue = nullptr;
    // The target is a plain Integer variable: integers are stored directly.
    bool IntTarget = false;
    // A library function called for the value; its result goes straight
    // into the target variable when that is a plain String or Variant one.
    TfsHostCallDesignator* DirectCall = nullptr;
    bool DirectIntoTarget = false;
    // Finds the shortcuts once the fields above are set.
    void Prepare();

protected:
    // target := target op source, reading and writing the target once each.
    void Compound(Variant (*op)(const Variant&, const Variant&));
    void Write(const Variant& v);
    const Variant& Source(Variant& tmp);
    const Variant& Current(Variant& tmp);
};

class TfsAssignPlusStmt : public TfsAssignmentStmt {
public:
    using TfsAssignmentStmt::TfsAssignmentStmt;
    void Execute() override;
};
class TfsAssignMinusStmt : public TfsAssignmentStmt {
public:
    using TfsAssignmentStmt::TfsAssignmentStmt;
    void Execute() override;
};
class TfsAssignMulStmt : public TfsAssignmentStmt {
public:
    using TfsAssignmentStmt::TfsAssignmentStmt;
    void Execute() override;
};
class TfsAssignDivStmt : public TfsAssignmentStmt {
public:
    using TfsAssignmentStmt::TfsAssignmentStmt;
    void Execute() override;
};

class TfsCallStmt : public TfsStatement {
public:
    using TfsStatement::TfsStatement;
    void Execute() override;
    std::unique_ptr<TfsDesignator> Designator;
    AnsiString Modificator;  // "+", "-" or empty
};

class TfsIfStmt : public TfsStatement {
public:
    TfsIfStmt(TfsScript* script, AnsiString pos, AnsiString unit);
    ~TfsIfStmt() override;
    void Execute() override;
    std::unique_ptr<TfsExpression> Condition;
    std::unique_ptr<TfsStatement> ElseStmt;
};

class TfsCaseSelector : public TfsStatement {
public:
    using TfsStatement::TfsStatement;
    ~TfsCaseSelector() override;
    bool Check(const Variant& value);
    std::unique_ptr<TfsSetExpression> SetExpression;
};

class TfsCaseStmt : public TfsStatement {
public:
    TfsCaseStmt(TfsScript* script, AnsiString pos, AnsiString unit);
    ~TfsCaseStmt() override;
    void Execute() override;
    std::unique_ptr<TfsExpression> Condition;
    std::unique_ptr<TfsStatement> ElseStmt;
};

class TfsRepeatStmt : public TfsStatement {
public:
    using TfsStatement::TfsStatement;
    ~TfsRepeatStmt() override;
    void Execute() override;
    std::unique_ptr<TfsExpression> Condition;
    bool InverseCondition = false;
};

class TfsWhileStmt : public TfsStatement {
public:
    using TfsStatement::TfsStatement;
    ~TfsWhileStmt() override;
    void Execute() override;
    std::unique_ptr<TfsExpression> Condition;
};

class TfsForStmt : public TfsStatement {
public:
    using TfsStatement::TfsStatement;
    ~TfsForStmt() override;
    void Execute() override;
    TfsCustomVariable* Variable = nullptr;
    std::unique_ptr<TfsExpression> BeginValue, EndValue;
    bool Down = false;
};

class TfsVbForStmt : public TfsStatement {
public:
    using TfsStatement::TfsStatement;
    ~TfsVbForStmt() override;
    void Execute() override;
    TfsCustomVariable* Variable = nullptr;
    std::unique_ptr<TfsExpression> BeginValue, EndValue, Step;
};

class TfsCppForStmt : public TfsStatement {
public:
    TfsCppForStmt(TfsScript* script, AnsiString pos, AnsiString unit);
    ~TfsCppForStmt() override;
    void Execute() override;
    std::unique_ptr<TfsStatement> FirstStmt, SecondStmt;
    std::unique_ptr<TfsExpression> Condition;
};

class TfsTryStmt : public TfsStatement {
public:
    TfsTryStmt(TfsScript* script, AnsiString pos, AnsiString unit);
    void Execute() override;
    bool IsExcept = false;
    std::unique_ptr<TfsStatement> ExceptStmt;
};

class TfsBreakStmt : public TfsStatement {
public:
    using TfsStatement::TfsStatement;
    void Execute() override;
};
class TfsContinueStmt : public TfsStatement {
public:
    using TfsStatement::TfsStatement;
    void Execute() override;
};
class TfsExitStmt : public TfsStatement {
public:
    using TfsStatement::TfsStatement;
    void Execute() override;
};

class TfsWithStmt : public TfsStatement {
public:
    using TfsStatement::TfsStatement;
    ~TfsWithStmt() override;
    void Execute() override;
    std::unique_ptr<TfsDesignator> Designator;
    TfsCustomVariable* Variable = nullptr;
};

// Runs a routine's program: flags cleared before and after, the routine
// made current in the main program, the call depth checked.
void fsRunRoutine(TfsProcVariable* proc);

// Where the innermost statement that an exception left was: noted once per
// error, forgotten when a try statement handles it.
void fsResetRuntimeError();
void fsTakeRuntimeError(AnsiString& pos, AnsiString& unit);
