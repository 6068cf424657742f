// Expressions: trees of operand and operator nodes with their types settled
// at compile time, and designators, the chains of references (variable,
// member, index, call) that operands and assignment targets are made of.
#pragma once

#include <memory>
#include <vector>

#include "script/runtime/items.h"

class TfsScript;
class TfsXMLItem;
class TfsDesignator;
class TfsSetExpression;
class TfsMethodHelper;

// What building needs from the program being compiled.
class TfsCompileContext {
public:
    virtual ~TfsCompileContext() = default;
    TfsScript* Script = nullptr;   // names resolve here
    TfsScript* Program = nullptr;  // the script being compiled
    bool DeclareVars = true;
    // Objects of the enclosing with statements, innermost last.
    std::vector<TfsCustomVariable*> WithStack;
    // Position of the element being compiled, for error messages.
    virtual void NotePos(const AnsiString& pos) = 0;
    // Source text between two "line:col" positions of the current unit.
    virtual AnsiString SourceBetween(const AnsiString& from, const AnsiString& to) const = 0;
    virtual AnsiString UnitName() const = 0;
    // A type name of the source to its engine type; raises "Unknown type".
    virtual void ResolveType(const AnsiString& name, TfsVarType& type, AnsiString& typeName) = 0;
};

// Raises the compile error "Incompatible types: 'T1', 'T2'" unless a value
// of the second type may go where the first is expected.
bool fsTypesCompatible(TfsVarType t1, const AnsiString& n1, TfsVarType t2, const AnsiString& n2,
                       TfsScript* script);
bool fsAssignCompatible(const TfsCustomVariable& target, const TfsCustomVariable& source, TfsScript* script);
AnsiString fsIncompatibleMessage(const TfsCustomVariable& target, const TfsCustomVariable& source);

class TfsExpressionNode : public TfsCustomVariable {
public:
    TfsExpressionNode() : TfsCustomVariable({}, fvtVariant, "Variant") {}
    TfsExpressionNode* Left = nullptr;
    TfsExpressionNode* Right = nullptr;
    TfsExpressionNode* Parent = nullptr;
    virtual int Priority() const { return 0; }
    // The value, computed into tmp or referring to a value held elsewhere.
    virtual const Variant& Eval(Variant& tmp) = 0;
    Variant GetValue() override { Variant t; return Eval(t); }
    void AddNode(TfsExpressionNode* node);
    void RemoveNode(TfsExpressionNode* node);
};

class TfsOperandNode : public TfsExpressionNode {
public:
    explicit TfsOperandNode(const Variant& value);
    const Variant& Eval(Variant&) override { return FValue; }
};

class TfsDesignatorNode : public TfsOperandNode {
public:
    explicit TfsDesignatorNode(std::unique_ptr<TfsDesignator> d);
    ~TfsDesignatorNode() override;
    const Variant& Eval(Variant& tmp) override;
    TfsDesignator* Designator() const { return FDesignator.get(); }
    bool IsPlainVariable() const { return FVar != nullptr; }

private:
    std::unique_ptr<TfsDesignator> FDesignator;
    TfsCustomVariable* FVar = nullptr;  // plain variable without a hook
};

class TfsSetNode : public TfsOperandNode {
public:
    explicit TfsSetNode(std::unique_ptr<TfsSetExpression> s);
    ~TfsSetNode() override;
    const Variant& Eval(Variant& tmp) override;
    TfsSetExpression* SetExpression() const { return FSet.get(); }

private:
    std::unique_ptr<TfsSetExpression> FSet;
};

enum TfsOperatorCode : uint8_t {
    opNone, opGreat, opLess, opLessEq, opGreatEq, opNonEq, opEq, opPlus, opMinus, opOr, opXor,
    opMul, opDivFloat, opDivInt, opMod, opAnd, opShl, opShr, opLeftBracket, opRightBracket,
    opNot, opUnMinus, opIn, opIs, opStrCat
};

class TfsOperatorNode : public TfsExpressionNode {
public:
    explicit TfsOperatorNode(TfsOperatorCode code) : Code(code) {}
    int Priority() const override;
    TfsOperatorCode Code;
    bool OptimizeBool = false;  // both operands Boolean: and/or short-circuit
    // "=" or "<>" with an object operand: an unassigned (Null) reference is
    // nil too.
    bool CompareReferences = false;
    const Variant& Eval(Variant& tmp) override;
    // "is": the class the right operand names.
    TfsClassVariable* IsClass = nullptr;
};

// One class per two-operand operator, so that evaluating one runs straight
// code for its operator; integers take a path of their own.
template <TfsOperatorCode C>
class TfsBinaryNode final : public TfsOperatorNode {
public:
    TfsBinaryNode() : TfsOperatorNode(C) {}
    const Variant& Eval(Variant& tmp) override;
};

using TGreatNode = TfsBinaryNode<opGreat>;
using TLessNode = TfsBinaryNode<opLess>;
using TLessEqNode = TfsBinaryNode<opLessEq>;
using TGreatEqNode = TfsBinaryNode<opGreatEq>;
using TNonEqNode = TfsBinaryNode<opNonEq>;
using TEqNode = TfsBinaryNode<opEq>;
using TPlusNode = TfsBinaryNode<opPlus>;
using TStrCatNode = TfsBinaryNode<opStrCat>;
using TMinusNode = TfsBinaryNode<opMinus>;
using TXorNode = TfsBinaryNode<opXor>;
using TMulNode = TfsBinaryNode<opMul>;
using TDivFloatNode = TfsBinaryNode<opDivFloat>;
using TDivIntNode = TfsBinaryNode<opDivInt>;
using TModNode = TfsBinaryNode<opMod>;
using TShlNode = TfsBinaryNode<opShl>;
using TShrNode = TfsBinaryNode<opShr>;

// A node for the operator: the class of its own where there is one.
std::unique_ptr<TfsOperatorNode> fsNewOperatorNode(TfsOperatorCode code);

class TfsExpression : public TfsCustomExpression {
public:
    explicit TfsExpression(TfsScript* script);
    ~TfsExpression() override;
    const Variant& Eval(Variant& tmp) { return FRoot->Eval(tmp); }
    Variant GetValue() override { Variant t; return FRoot->Eval(t); }
    void SetValue(const Variant& v) override;
    // The designator when the whole expression is one, else null.
    TfsDesignator* AsDesignator() const;
    // The value itself when the expression is one constant or plain variable.
    const Variant* DirectValue() const;
    bool IsConstant() const;
    // Evaluating runs no routine or host code: only constants, plain
    // variables and operators.
    bool CallsNothing() const;
    TfsExpressionNode* Root() const { return FRoot; }
    const AnsiString& Source() const { return FSource; }
    // For the assignment shortcuts: when the tree is `v op e` (or `e op v`
    // for "+" and "*"), detaches e as the new root and returns op.
    TfsOperatorCode ReduceOperator(TfsCustomVariable* target, bool commutative);

    static std::unique_ptr<TfsExpression> Build(const TfsXMLItem& expr, TfsCompileContext& ctx);
    // A constant expression holding the value (default arguments).
    static std::unique_ptr<TfsExpression> Constant(TfsScript* script, const Variant& value);

private:
    friend class TfsExpressionBuilder;
    TfsScript* FScript;
    TfsExpressionNode* FRoot = nullptr;
    std::vector<std::unique_ptr<TfsExpressionNode>> FNodes;
    AnsiString FSource;
};

// Set constructor: entries, a null entry marking a range between its
// neighbours.
class TfsSetExpression : public TfsCustomVariable {
public:
    TfsSetExpression() : TfsCustomVariable({}, fvtVariant, "Variant") {}
    ~TfsSetExpression() override;
    std::vector<std::unique_ptr<TfsExpression>> Entries;
    bool Check(const Variant& value);
    Variant GetValue() override;
};

std::unique_ptr<TfsSetExpression> fsBuildSet(const TfsXMLItem& set, TfsCompileContext& ctx);

struct TfsDesignatorItem {
    TfsCustomVariable* Ref = nullptr;
    std::vector<std::unique_ptr<TfsExpression>> Args;
    bool IsIndex = false;
    AnsiString SourcePos;
    // What the reference is, found once when building.
    TfsCustomHelper* Helper = nullptr;
    TfsProcVariable* Proc = nullptr;
    TfsMethodHelper* Method = nullptr;
    bool RefIsDesignator = false;
    bool HasVarParams = false;
};

enum TfsDesignatorMode { dmPlain, dmConstructor, dmDestructor };

class TfsDesignator : public TfsCustomVariable {
public:
    explicit TfsDesignator(TfsScript* script);
    ~TfsDesignator() override;
    // 0 general, 1 plain variable, 2 character of a string variable,
    // 3 element of an array variable, 4 call of a host function.
    int Kind = 0;
    TfsCustomVariable* RefVar = nullptr;
    std::vector<TfsDesignatorItem> Items;

    virtual const Variant& Eval(Variant& tmp);
    virtual void Write(const Variant& v);
    Variant GetValue() override { Variant t; return Eval(t); }
    void SetValue(const Variant& v) override { Write(v); }
    // The value read is not used (call statements).
    void SetNeedResult(bool need) { FNeedResult = need; }

    static std::unique_ptr<TfsDesignator> Build(const TfsXMLItem& dsgn, TfsCompileContext& ctx,
                                                TfsDesignatorMode mode = dmPlain);

protected:
    friend class TfsDesignatorBuilder;
    void Walk(Variant& current, const Variant* write);
    void Bind();  // late binding, at the first evaluation
    TfsScript* FScript;
    bool FNeedResult = true;
    // Items the designator made for itself (constants of names, components).
    std::vector<std::unique_ptr<TfsCustomVariable>> FOwnItems;
    // Late binding: the element kept, and the script names resolve in.
    std::unique_ptr<TfsXMLItem> FLateElement;
    std::unique_ptr<TfsDesignator> FLate;
    TfsScript* FLateScript = nullptr;
    AnsiString FLateUnit;
};

class TfsVariableDesignator : public TfsDesignator {
public:
    using TfsDesignator::TfsDesignator;
    const Variant& Eval(Variant& tmp) override;
    void Write(const Variant& v) override;
};

class TfsStringDesignator : public TfsDesignator {
public:
    using TfsDesignator::TfsDesignator;
    const Variant& Eval(Variant& tmp) override;
    void Write(const Variant& v) override;
};

// A host function or method called without an object, with no var
// parameters: the arguments are read straight into its parameters.
class TfsHostCallDesignator : public TfsDesignator {
public:
    using TfsDesignator::TfsDesignator;
    const Variant& Eval(Variant& tmp) override;
    // Calls of library functions with up to this many arguments pass the
    // arguments' values where they are.
    static constexpr size_t kDirectArgs = 4;
    // A library function with a result, called directly.
    bool CallsDirect() const;
    // Calls it, its result written over `out` (an assignment's target).
    void EvalInto(Variant& out) { RunDirect(out); }

private:
    void RunDirect(Variant& out);
    void PlanDirect();
    struct TDirectArg {
        const Variant* Fixed = nullptr;  // a constant's or plain variable's own value
        TfsParamItem* Param = nullptr;
        bool Constant = false;
        bool Takes = false;    // a constant that the parameter takes as it is
        bool InPlace = false;  // no later argument runs code that could change it
    };
    TDirectArg FArgs[kDirectArgs];
    bool FPlanned = false;
};

class TfsArrayDesignator : public TfsDesignator {
public:
    using TfsDesignator::TfsDesignator;
    const Variant& Eval(Variant& tmp) override;
    void Write(const Variant& v) override;

private:
    size_t Index();
};

// The compile errors of expressions and designators.
namespace msg {
inline constexpr const char* IncompatibleTypes = "Incompatible types";
inline constexpr const char* UndeclaredIdentifier = "Undeclared identifier: ";
inline constexpr const char* UnknownType = "Unknown type: ";
inline constexpr const char* ClassTypeRequired = "Class type required";
inline constexpr const char* IndexRequired = "Index required";
inline constexpr const char* StringsNoMembers = "Strings doesn't have properties or methods";
inline constexpr const char* NoDefaultProperty = "Class %s does not have a default property";
inline constexpr const char* ArrayTypeRequired = "Array type required";
inline constexpr const char* VariableRequired = "Variable required";
inline constexpr const char* NotEnoughParams = "Not enough actual parameters";
inline constexpr const char* TooManyParams = "Too many actual parameters";
inline constexpr const char* IdentifierRedeclared = "Identifier redeclared: ";
inline constexpr const char* LeftSideCannotBeAssigned = "Left side cannot be assigned to";
inline constexpr const char* ForLoopVariable = "For loop variable must be numeric variable";
inline constexpr const char* EventHandlerMustBeProcedure = "Event handler must be a procedure";
inline constexpr const char* NoAutomation = "Automation objects are not available on this platform";
}  // namespace msg

// A leaf's position is just after its token: where the token starts.
AnsiString fsTokenStart(const TfsXMLItem& leaf);

inline AnsiString fsQuoted(const AnsiString& s) { return "'" + s + "'"; }
