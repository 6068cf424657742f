/*
 * Turns parsed expression elements into typed trees of operand and operator nodes, and evaluates
 * them. A builder reads the children left to right, places nodes by operator priority, then walks
 * the finished tree bottom-up to check operand types and to settle result types and evaluation
 * flags, which evaluation relies on. Evaluating recurses from the root: a node either fills the
 * caller's tmp or returns a reference to a value held elsewhere, so the result is good only while
 * both live. FNodes owns the nodes of an expression; Left, Right, Parent and FRoot are plain
 * pointers to them.
 */
#include "script/expr/expression.h"

#include <charconv>

#include "platform/rtti.h"
#include "script/parser/fs_xml.h"
#include "script/runtime/host_binding.h"
#include "script/runtime/script.h"

// ---- type rules ----

namespace {
// True when second is first or one of its descendants. The walk starts at second and climbs
// through its ancestors; 100 steps bound it, so a circular ancestor chain still ends. Without a
// script only equal names match.
bool ClassDescends(const AnsiString& first, const AnsiString& second, TfsScript* script) {
    if (SameText(first, second)) return true;
    TfsClassVariable* c = script ? script->FindClass(second) : nullptr;
    for (int guard = 0; c && guard < 100; ++guard) {
        if (SameText(c->Name(), first)) return true;
        c = c->AncestorClass();
    }
    return false;
}
}  // namespace

// t1 is the type expected and t2 the one given, and the relation is not symmetric: an integer
// accepts an enum but a float does not, and a class accepts its descendants but not its ancestors.
// Swapping the arguments changes the answer.
bool fsTypesCompatible(TfsVarType t1, const AnsiString& n1, TfsVarType t2, const AnsiString& n2, TfsScript* script) {
    if (t2 == fvtVariant) return true;
    switch (t1) {
        case fvtInt: case fvtInt64:
            return t2 == fvtInt || t2 == fvtFloat || t2 == fvtEnum || t2 == fvtInt64;
        case fvtBool: return t2 == fvtBool;
        case fvtFloat: return t2 == fvtInt || t2 == fvtFloat || t2 == fvtInt64;
        case fvtChar: case fvtString: return t2 == fvtChar || t2 == fvtString;
        case fvtClass: return t2 == fvtClass && ClassDescends(n1, n2, script);
        case fvtArray: return t2 == fvtArray;
        case fvtVariant: return true;
        case fvtEnum:
            return t2 == fvtInt || t2 == fvtInt64 || (t2 == fvtEnum && SameText(n1, n2));
        case fvtConstructor: return t2 == fvtClass || t2 == fvtConstructor;
    }
    return false;
}

bool fsAssignCompatible(const TfsCustomVariable& target, const TfsCustomVariable& source, TfsScript* script) {
    // Mixed arithmetic lets an integer stand beside a float, so fsTypesCompatible accepts that
    // pair. Storing is stricter, and without this line a fractional value could be assigned to an
    // integer variable.
    if ((target.Typ == fvtInt || target.Typ == fvtInt64 || target.Typ == fvtEnum) && source.Typ == fvtFloat) return false;
    return fsTypesCompatible(target.Typ, target.TypeName, source.Typ, source.TypeName, script);
}

AnsiString fsIncompatibleMessage(const TfsCustomVariable& target, const TfsCustomVariable& source) {
    return AnsiString(msg::IncompatibleTypes) + ": '" + fsTypeName(target.Typ, target.TypeName) + "', '" +
           fsTypeName(source.Typ, source.TypeName) + "'";
}

// ---- nodes ----

void TfsExpressionNode::AddNode(TfsExpressionNode* node) {
    // Left fills first, and the builder depends on it: a unary operator or bracket takes its
    // operand in Left, while a binary operator placed with Left already set gets the next operand
    // in Right. Linking passes no ownership.
    if (!Left) Left = node;
    else Right = node;
    if (node) node->Parent = this;
}

void TfsExpressionNode::RemoveNode(TfsExpressionNode* node) {
    if (Left == node) Left = nullptr;
    else if (Right == node) Right = nullptr;
}

namespace {
// Classifies a literal by its stored type. A quoted text of one character counts as a string too,
// which does no harm to checks since strings and chars accept each other.
TfsVarType TypeOfValue(const Variant& v) {
    switch (v.Type()) {
        case TVarType::varBoolean: return fvtBool;
        case TVarType::varDouble: case TVarType::varCurrency: case TVarType::varDate: return fvtFloat;
        case TVarType::varString: case TVarType::varOleStr: return fvtString;
        default: return fvtInt;
    }
}
}  // namespace

TfsOperandNode::TfsOperandNode(const Variant& value) {
    FValue = value;
    Typ = TypeOfValue(value);
    TypeName = fsTypeName(Typ);
}

// The base gets an empty placeholder value, so the type it derives from that must be replaced by
// the designator's own.
TfsDesignatorNode::TfsDesignatorNode(std::unique_ptr<TfsDesignator> d) : TfsOperandNode(Variant()), FDesignator(std::move(d)) {
    Typ = FDesignator->Typ;
    TypeName = FDesignator->TypeName;
    // The hook is looked at once, here. With FVar set, Eval reads the variable's storage directly,
    // so a hook attached to the variable after this point is not seen by this node.
    if (FDesignator->Kind == 1 && !FDesignator->RefVar->OnGetVarValue) FVar = FDesignator->RefVar;
}
// Defined here and not in the header because unique_ptr needs the complete designator type to
// delete it, and the header only has a forward declaration at that point.
TfsDesignatorNode::~TfsDesignatorNode() = default;

const Variant& TfsDesignatorNode::Eval(Variant& tmp) {
    if (FVar) return FVar->FValue;
    return FDesignator->Eval(tmp);
}

// Scans every owned node, not only those reachable from FRoot, so a node left behind by
// ReduceOperator still counts. The answer can thus be no for a harmless tree, but errs only in
// that direction. Sets are refused outright because their entries are expressions that may make
// calls.
bool TfsExpression::CallsNothing() const {
    for (const auto& n : FNodes) {
        if (auto* d = dynamic_cast<const TfsDesignatorNode*>(n.get())) {
            if (!d->IsPlainVariable()) return false;
        } else if (dynamic_cast<const TfsSetNode*>(n.get())) {
            return false;
        }
    }
    return true;
}

// Typed as Variant so that the builder's type check accepts a set to the right of "in" whatever
// the left operand's type is.
TfsSetNode::TfsSetNode(std::unique_ptr<TfsSetExpression> s) : TfsOperandNode(Variant()), FSet(std::move(s)) {
    Typ = fvtVariant;
    TypeName = "Variant";
}
TfsSetNode::~TfsSetNode() = default;

const Variant& TfsSetNode::Eval(Variant& tmp) { return tmp = FSet->GetValue(); }

// A smaller number binds tighter; operands have 0. The two brackets and opNone lie above the real
// operators on purpose: climbing for an operator stops at an open bracket (6) or at the builder's
// root (7), and the search for a closing bracket's partner passes everything up to 5.
int TfsOperatorNode::Priority() const {
    switch (Code) {
        case opNone: return 7;
        case opGreat: case opLess: case opLessEq: case opGreatEq: case opNonEq: case opEq: case opIn: case opIs: return 4;
        case opPlus: case opStrCat: case opMinus: case opOr: case opXor: return 3;
        case opMul: case opDivFloat: case opDivInt: case opMod: case opAnd: case opShl: case opShr: return 2;
        case opLeftBracket: return 6;
        case opRightBracket: return 5;
        case opNot: case opUnMinus: return 1;
    }
    return 0;
}

namespace {
// "in" against a value: a variant array where an element followed by Null
// starts a range up to the element after the Null.
bool InArray(const Variant& x, const Variant& set) {
    if (!set.IsArray()) return VarSameValue(x, set);
    const Variant::Array& a = set.AsArray();
    const size_t n = a.size();
    // For [1, 3..5] the array is 1, 3, Null, 5. Testing 4 fails on 1, then finds the Null after 3
    // and matches 3 <= 4 <= 5. Testing 7 fails that range too, and the extra step of 2 keeps the
    // upper bound from being tried again as a single value. A range with its bounds reversed
    // matches nothing.
    for (size_t i = 0; i < n; ++i) {
        if (i + 2 < n && a[i + 1].IsNull()) {
            if (VarCompare(x, a[i]) >= 0 && VarCompare(x, a[i + 2]) <= 0) return true;
            i += 2;
            continue;
        }
        if (VarSameValue(x, a[i])) return true;
    }
    return false;
}

// Maps Empty and Null to integer 0, the form nil has here, before comparing. Two unassigned
// references are therefore equal, and each equals nil.
bool SameReference(const Variant& x, const Variant& y) {
    static const Variant nil(int32_t{0});
    return VarSameValue(x.IsEmptyOrNull() ? nil : x, y.IsEmptyOrNull() ? nil : y);
}

// Uses the best type information there is: the registered class reference, then the object's class
// info by name, and last the bare class name. That last test knows no ancestors, so it holds only
// for the exact class. Non-objects, null objects and a missing class give false.
bool IsInstanceOf(const Variant& v, TfsClassVariable* cls) {
    if (v.Type() != TVarType::varObject || !cls) return false;
    TObject* o = v.AsObject();
    if (!o) return false;
    if (cls->ClassRef) return IsA(*o, cls->ClassRef);
    if (const TClassInfo* ci = ClassInfoOf(*o)) return ci->InheritsFrom(cls->Name());
    return SameText(o->ClassName(), cls->Name());
}
}  // namespace

// Handles operators that must not evaluate both operands up front, then a fast path for two 32-bit
// integers, then the general Variant routines. Each operand gets its own temporary, since x and y
// may refer into a and b until the result is written.
const Variant& TfsOperatorNode::Eval(Variant& tmp) {
    Variant a, b;
    switch (Code) {
        case opNot: return tmp = VarNot(Left->Eval(a));
        case opUnMinus: return tmp = VarNeg(Left->Eval(a));
        case opAnd:
            // Set only when both operands are Boolean. Then "False and F" returns without
            // evaluating F. Otherwise both sides are evaluated and VarAnd receives them, as for
            // integer operands.
            if (OptimizeBool) {
                const Variant& x = Left->Eval(a);
                if (!x.AsBoolean()) return tmp = Variant(false);
                return tmp = Right->Eval(b);
            }
            break;
        case opOr:
            if (OptimizeBool) {
                const Variant& x = Left->Eval(a);
                if (x.AsBoolean()) return tmp = Variant(true);
                return tmp = Right->Eval(b);
            }
            break;
        case opIn: {
            const Variant& x = Left->Eval(a);
            // A literal set is tested entry by entry, so no array is built and entries after a
            // match are not evaluated. Another right operand is evaluated first and searched as an
            // array or single value.
            if (auto* s = dynamic_cast<TfsSetNode*>(Right)) return tmp = Variant(s->SetExpression()->Check(x));
            return tmp = Variant(InArray(x, Right->Eval(b)));
        }
        // The right operand is never evaluated: the type check has already stored the class it
        // names in IsClass.
        case opIs: return tmp = Variant(IsInstanceOf(Left->Eval(a), IsClass));
        default: break;
    }
    const Variant& x = Left ? Left->Eval(a) : a;
    const Variant& y = Right ? Right->Eval(b) : b;
    const int32_t *xi = x.IfInteger(), *yi = y.IfInteger();
    if (xi && yi) {
        const int32_t p = *xi, q = *yi;
        int32_t r;
        switch (Code) {
            case opGreat: tmp.SetBool(p > q); return tmp;
            case opLess: tmp.SetBool(p < q); return tmp;
            case opLessEq: tmp.SetBool(p <= q); return tmp;
            case opGreatEq: tmp.SetBool(p >= q); return tmp;
            case opNonEq: tmp.SetBool(p != q); return tmp;
            case opEq: tmp.SetBool(p == q); return tmp;
            case opPlus: case opStrCat:
                // This break leaves only the inner switch, so an overflowing sum goes on to VarAdd
                // below. The same holds for the other breaks in this block.
                if (__builtin_add_overflow(p, q, &r)) break;
                tmp.SetInt(r);
                return tmp;
            case opMinus:
                if (__builtin_sub_overflow(p, q, &r)) break;
                tmp.SetInt(r);
                return tmp;
            case opMul:
                if (__builtin_mul_overflow(p, q, &r)) break;
                tmp.SetInt(r);
                return tmp;
            case opMod:
                if (q == 0 || q == -1) break;
                tmp.SetInt(p % q);
                return tmp;
            case opDivInt:
                if (q == 0 || q == -1) break;
                tmp.SetInt(p / q);
                return tmp;
            default: break;
        }
    }
    switch (Code) {
        case opGreat: return tmp = Variant(VarCompare(x, y) > 0);
        case opLess: return tmp = Variant(VarCompare(x, y) < 0);
        case opLessEq: return tmp = Variant(VarCompare(x, y) <= 0);
        case opGreatEq: return tmp = Variant(VarCompare(x, y) >= 0);
        case opNonEq: return tmp = Variant(CompareReferences ? !SameReference(x, y) : !VarSameValue(x, y));
        case opEq: return tmp = Variant(CompareReferences ? SameReference(x, y) : VarSameValue(x, y));
        case opPlus: return tmp = VarAdd(x, y);
        case opStrCat: return tmp = VarStrCat(x, y);
        case opMinus: return tmp = VarSub(x, y);
        case opOr: return tmp = VarOr(x, y);
        case opXor: return tmp = VarXor(x, y);
        case opMul: return tmp = VarMul(x, y);
        case opDivFloat: return tmp = VarDivFloat(x, y);
        case opDivInt: return tmp = VarIntDiv(x, y);
        case opMod: return tmp = VarMod(x, y);
        case opAnd: return tmp = VarAnd(x, y);
        case opShl: return tmp = VarShl(x, y);
        case opShr: return tmp = VarShr(x, y);
        default: return tmp = x;
    }
}

namespace {
// The general path of the two-operand node classes. Codes without a case, such as opAnd, opOr,
// opIn and opIs, just return x, so they must not be given a TfsBinaryNode; fsNewOperatorNode keeps
// to that.
Variant Generic(TfsOperatorCode code, const Variant& x, const Variant& y) {
    switch (code) {
        case opGreat: return Variant(VarCompare(x, y) > 0);
        case opLess: return Variant(VarCompare(x, y) < 0);
        case opLessEq: return Variant(VarCompare(x, y) <= 0);
        case opGreatEq: return Variant(VarCompare(x, y) >= 0);
        case opNonEq: return Variant(!VarSameValue(x, y));
        case opEq: return Variant(VarSameValue(x, y));
        case opPlus: return VarAdd(x, y);
        case opStrCat: return VarStrCat(x, y);
        case opMinus: return VarSub(x, y);
        case opXor: return VarXor(x, y);
        case opMul: return VarMul(x, y);
        case opDivFloat: return VarDivFloat(x, y);
        case opDivInt: return VarIntDiv(x, y);
        case opMod: return VarMod(x, y);
        case opShl: return VarShl(x, y);
        case opShr: return VarShr(x, y);
        default: return x;
    }
}
}  // namespace

// C is known at compile time, so each instance keeps only its own branch. Both operands are
// evaluated before anything is decided, which rules this class out for short-circuiting operators.
template <TfsOperatorCode C>
const Variant& TfsBinaryNode<C>::Eval(Variant& tmp) {
    // With an operand missing, the base version takes over and puts an empty Variant in its place.
    if (!Left || !Right) return TfsOperatorNode::Eval(tmp);
    Variant a, b;
    const Variant& x = Left->Eval(a);
    const Variant& y = Right->Eval(b);
    const int32_t *xi = x.IfInteger(), *yi = y.IfInteger();
    if (xi && yi) {
        const int32_t p = *xi, q = *yi;
        int32_t r;
        if constexpr (C == opGreat) { tmp.SetBool(p > q); return tmp; }
        if constexpr (C == opLess) { tmp.SetBool(p < q); return tmp; }
        if constexpr (C == opLessEq) { tmp.SetBool(p <= q); return tmp; }
        if constexpr (C == opGreatEq) { tmp.SetBool(p >= q); return tmp; }
        if constexpr (C == opNonEq) { tmp.SetBool(p != q); return tmp; }
        if constexpr (C == opEq) { tmp.SetBool(p == q); return tmp; }
        // Past 32 bits the result is a 64-bit integer, which always holds it.
        if constexpr (C == opPlus || C == opStrCat) {
            if (!__builtin_add_overflow(p, q, &r)) { tmp.SetInt(r); return tmp; }
            return tmp = Variant(int64_t{p} + q);
        }
        if constexpr (C == opMinus) {
            if (!__builtin_sub_overflow(p, q, &r)) { tmp.SetInt(r); return tmp; }
            return tmp = Variant(int64_t{p} - q);
        }
        if constexpr (C == opMul) {
            // For instance 65536 * 65536 does not fit and gives the 64-bit 4294967296.
            if (!__builtin_mul_overflow(p, q, &r)) { tmp.SetInt(r); return tmp; }
            return tmp = Variant(int64_t{p} * q);
        }
        if constexpr (C == opMod) {
            // Zero and -1 go to VarMod. In C++ a zero divisor is undefined, and so is -2147483648
            // with -1, whose quotient does not fit 32 bits. For the rest the sign follows the
            // dividend: -7 mod 2 is -1.
            if (q != 0 && q != -1) { tmp.SetInt(p % q); return tmp; }
        }
        if constexpr (C == opDivInt) {
            // The quotient is cut toward zero, so -7 div 2 is -3. The two excluded divisors go to
            // VarIntDiv for the same reason as in mod.
            if (q != 0 && q != -1) { tmp.SetInt(p / q); return tmp; }
        }
        (void)r;
    }
    if constexpr (C == opEq || C == opNonEq) {
        if (CompareReferences) {
            // One expression serves both operators. For Null against nil SameReference is true, so
            // "=" gives true == true, which is true, and "<>" gives true == false, which is false.
            tmp.SetBool(SameReference(x, y) == (C == opEq));
            return tmp;
        }
    }
    if constexpr (C == opPlus || C == opStrCat) {
        // The combined length is tested before joining, so a result over the limit raises an error
        // instead of being allocated first. Only a pair of strings is measured.
        const AnsiString *xs = x.IfString(), *ys = y.IfString();
        if (xs && ys && xs->size() + ys->size() > TfsScript::MaxStringLength) throw EfsError(msg::OutOfMemory);
    }
    return tmp = Generic(C, x, y);
}

std::unique_ptr<TfsOperatorNode> fsNewOperatorNode(TfsOperatorCode code) {
    switch (code) {
        case opGreat: return std::make_unique<TGreatNode>();
        case opLess: return std::make_unique<TLessNode>();
        case opLessEq: return std::make_unique<TLessEqNode>();
        case opGreatEq: return std::make_unique<TGreatEqNode>();
        case opNonEq: return std::make_unique<TNonEqNode>();
        case opEq: return std::make_unique<TEqNode>();
        case opPlus: return std::make_unique<TPlusNode>();
        case opStrCat: return std::make_unique<TStrCatNode>();
        case opMinus: return std::make_unique<TMinusNode>();
        case opXor: return std::make_unique<TXorNode>();
        case opMul: return std::make_unique<TMulNode>();
        case opDivFloat: return std::make_unique<TDivFloatNode>();
        case opDivInt: return std::make_unique<TDivIntNode>();
        case opMod: return std::make_unique<TModNode>();
        case opShl: return std::make_unique<TShlNode>();
        case opShr: return std::make_unique<TShrNode>();
        // Codes such as and, or, in, is, not and brackets land here. They need the base Eval,
        // which can skip an operand or treat the right one specially.
        default: return std::make_unique<TfsOperatorNode>(code);
    }
}

// ---- sets ----

TfsSetExpression::~TfsSetExpression() = default;

// Follows the same rules as InArray but evaluates entries as it goes, on every call. A range's
// upper bound is evaluated only if the value reaches the lower one.
bool TfsSetExpression::Check(const Variant& value) {
    Variant a, b;
    const size_t n = Entries.size();
    for (size_t i = 0; i < n; ++i) {
        // Skips a range marker that has no entry before it to pair with; evaluating it would
        // dereference null.
        if (!Entries[i]) continue;
        if (i + 2 < n && !Entries[i + 1] && Entries[i + 2]) {
            if (VarCompare(value, Entries[i]->Eval(a)) >= 0 && VarCompare(value, Entries[i + 2]->Eval(b)) <= 0)
                return true;
            i += 2;
            continue;
        }
        if (VarSameValue(value, Entries[i]->Eval(a))) return true;
    }
    return false;
}

Variant TfsSetExpression::GetValue() {
    Variant::Array a;
    a.reserve(Entries.size());
    // The marker becomes Null in the array, which is the form InArray reads as a range.
    for (auto& e : Entries) a.push_back(e ? e->GetValue() : Variant::Null());
    return Variant(std::move(a));
}

// ---- expressions ----

TfsExpression::TfsExpression(TfsScript* script) : TfsCustomExpression({}, fvtVariant, "Variant"), FScript(script) {}
TfsExpression::~TfsExpression() = default;

TfsDesignator* TfsExpression::AsDesignator() const {
    auto* d = dynamic_cast<TfsDesignatorNode*>(FRoot);
    return d ? d->Designator() : nullptr;
}

bool TfsExpression::IsConstant() const {
    // The exact type is compared because designator and set nodes derive from TfsOperandNode and a
    // dynamic_cast would accept them. A signed literal such as -1 is an operator over an operand,
    // hence not constant here.
    return FRoot && typeid(*FRoot) == typeid(TfsOperandNode);
}

// The pointer leads to live storage, so a later assignment to the variable shows through it. Null
// means the value has to be obtained with Eval. Unlike the designator node, this looks at the
// variable's hook on each call.
const Variant* TfsExpression::DirectValue() const {
    if (IsConstant()) return &FRoot->FValue;
    if (TfsDesignator* d = AsDesignator())
        if (d->Kind == 1 && !d->RefVar->OnGetVarValue && !dynamic_cast<TfsProcVariable*>(d->RefVar) &&
            !dynamic_cast<TfsCustomHelper*>(d->RefVar))
            return &d->RefVar->FValue;
    return nullptr;
}

// A write to anything but a writable designator is silently ignored; callers that need an error
// must check IsReadOnly themselves.
void TfsExpression::SetValue(const Variant& v) {
    if (TfsDesignator* d = AsDesignator())
        if (!d->IsReadOnly) d->Write(v);
}

// Sets up by hand what the builder would otherwise do: the node goes into FNodes for ownership
// before FRoot points to it, and the type is copied up from it.
std::unique_ptr<TfsExpression> TfsExpression::Constant(TfsScript* script, const Variant& value) {
    auto e = std::make_unique<TfsExpression>(script);
    e->FNodes.push_back(std::make_unique<TfsOperandNode>(value));
    e->FRoot = e->FNodes.back().get();
    e->Typ = e->FRoot->Typ;
    e->TypeName = e->FRoot->TypeName;
    e->IsReadOnly = true;
    return e;
}

// For "x := 5 + x" with commutative set, the right operand is the target, so 5 becomes the root
// and opPlus is returned; the caller must then apply the operator itself. "x := x + 1 + 2" parses
// as (x + 1) + 2, whose left side is no plain variable, so it returns opNone. On opNone the tree
// is unchanged.
TfsOperatorCode TfsExpression::ReduceOperator(TfsCustomVariable* target, bool commutative) {
    auto* op = dynamic_cast<TfsOperatorNode*>(FRoot);
    if (!op || !op->Left || !op->Right) return opNone;
    if (op->Code != opPlus && op->Code != opMinus && op->Code != opMul && op->Code != opDivFloat) return opNone;
    auto isTarget = [target](TfsExpressionNode* n) {
        auto* d = dynamic_cast<TfsDesignatorNode*>(n);
        return d && d->Designator()->Kind == 1 && d->Designator()->RefVar == target;
    };
    TfsExpressionNode* rest = nullptr;
    // Minus and division accept the target on the left only. The caller clears commutative where
    // order matters for plus too, as in joining strings: s + e is not e + s.
    if (isTarget(op->Left)) rest = op->Right;
    else if (commutative && (op->Code == opPlus || op->Code == opMul) && isTarget(op->Right)) rest = op->Left;
    if (!rest) return opNone;
    // The operator and target nodes stay in FNodes, unreachable but still owned, so no pointer
    // dangles.
    rest->Parent = nullptr;
    FRoot = rest;
    return op->Code;
}

// ---- building ----

class TfsExpressionBuilder {
public:
    TfsExpressionBuilder(TfsExpression& e, TfsCompileContext& ctx) : E(e), C(ctx) {}

    void Build(const TfsXMLItem& el) {
        // A sentinel above the whole tree. Its priority of 7 exceeds that of any operator, so
        // climbing ends here and the real top always hangs in its Left.
        Root = New<TfsOperatorNode>(opNone);
        Current = Root;
        AddChildren(el);
        TfsExpressionNode* top = Root->Left;
        if (!top) throw EfsError("Expression expected");
        top->Parent = nullptr;
        E.FRoot = top;
        // Must come before the types are copied below, since operator nodes receive theirs in this
        // pass. FRoot is set earlier because AsDesignator reads it.
        Check(top);
        E.Typ = top->Typ;
        E.TypeName = top->TypeName;
        TfsDesignator* d = E.AsDesignator();
        // Only an expression that is a single writable designator can be assigned to.
        E.IsReadOnly = !d || d->IsReadOnly;
        if (el.HasProp("pos1")) E.FSource = C.SourceBetween(el.Prop("pos"), el.Prop("pos1"));
    }

private:
    TfsExpression& E;
    TfsCompileContext& C;
    TfsOperatorNode* Root = nullptr;
    // The node added last, or the content of the bracket closed last; the next token is attached
    // relative to it.
    TfsExpressionNode* Current = nullptr;
    // Position of the element being read. New nodes copy it, so that Check can report an error at
    // the operator although the reading has moved on.
    AnsiString Pos;

    TfsOperatorNode* NewOperator(TfsOperatorCode code) {
        std::unique_ptr<TfsOperatorNode> n = fsNewOperatorNode(code);
        TfsOperatorNode* raw = n.get();
        raw->SourcePos = Pos;
        E.FNodes.push_back(std::move(n));
        return raw;
    }

    // The node enters FNodes at once, so if building throws later, the expression frees all nodes
    // made so far.
    template <class T, class... A>
    T* New(A&&... a) {
        auto n = std::make_unique<T>(std::forward<A>(a)...);
        T* raw = n.get();
        raw->SourcePos = Pos;
        E.FNodes.push_back(std::move(n));
        return raw;
    }

    void AddChildren(const TfsXMLItem& el) {
        const int count = el.Count();
        for (int i = 0; i < count; ++i) {
            const TfsXMLItem& c = *el.Items(i);
            Pos = c.Prop("pos");
            C.NotePos(Pos);
            const AnsiString& name = c.Name();
            if (name == "op") {
                AnsiString t = AnsiLowerCase(c.Prop("text"));
                // An operator that ends the element has no operand after it here and is dropped. A
                // closing bracket needs none and must still be handled, or its group would stay
                // open.
                if (i == count - 1 && t != ")") continue;
                AddOperator(t);
            } else if (name == "number" || name == "string") {
                AddOperand(New<TfsOperandNode>(ConstantOf(c.Prop("text"))));
            } else if (name == "dsgn") {
                AddOperand(New<TfsDesignatorNode>(TfsDesignator::Build(c, C)));
            } else if (name == "set") {
                AddOperand(New<TfsSetNode>(BuildSet(c, C)));
            } else if (name == "new") {
                if (c.Count() < 1) throw EfsError(msg::ClassTypeRequired);
                AddOperand(New<TfsDesignatorNode>(TfsDesignator::Build(*c.Items(0), C, dmConstructor)));
            } else if (name == "expr") {
                // The nested element's tokens join the same tree without grouping of their own;
                // only bracket operators group.
                AddChildren(c);
            }
        }
    }

    void AddOperand(TfsExpressionNode* n) {
        Current->AddNode(n);
        Current = n;
    }

    static TfsOperatorCode CodeOf(const AnsiString& t) {
        static const std::pair<const char*, TfsOperatorCode> codes[] = {
            {">", opGreat}, {"<", opLess}, {"<=", opLessEq}, {">=", opGreatEq}, {"<>", opNonEq}, {"=", opEq},
            {"+", opPlus}, {"strcat", opStrCat}, {"-", opMinus}, {"or", opOr}, {"xor", opXor}, {"*", opMul},
            {"/", opDivFloat}, {"div", opDivInt}, {"mod", opMod}, {"and", opAnd}, {"shl", opShl}, {"shr", opShr},
            {"(", opLeftBracket}, {")", opRightBracket}, {"not", opNot}, {"unminus", opUnMinus}, {"in", opIn},
            {"is", opIs}};
        for (const auto& [text, code] : codes)
            if (t == text) return code;
        return opNone;
    }

    // Prefix operators and "(" are attached like operands and wait for their content. Binary
    // operators are inserted above what they take as left operand. Text that is no known operator
    // is ignored.
    void AddOperator(const AnsiString& t) {
        TfsOperatorCode code = CodeOf(t);
        if (code == opNone) return;
        if (code == opLeftBracket || code == opNot || code == opUnMinus) {
            AddOperand(New<TfsOperatorNode>(code));
            return;
        }
        if (code == opRightBracket) {
            // Climbs to the nearest open bracket and replaces it with its content. In "(a + b) *
            // c" the plus takes the bracket's place and becomes Current, so the following "*"
            // starts climbing above it and takes the whole sum as its left operand. With no open
            // bracket the climb ends at Root and nothing changes.
            TfsExpressionNode* n = Current;
            while (n && n->Priority() <= 5) n = n->Parent;
            if (!n || n == Root) return;
            TfsExpressionNode* p = n->Parent;
            TfsExpressionNode* inner = n->Left;
            if (p->Left == n) p->Left = inner;
            else p->Right = inner;
            if (inner) inner->Parent = p;
            Current = inner ? inner : p;
            return;
        }
        TfsOperatorNode* node = NewOperator(code);
        if (Current == Root) {
            Root->AddNode(node);
            Current = node;
            return;
        }
        TfsExpressionNode* candidate = Current;
        TfsExpressionNode* place = Current->Parent;
        // Right after an open bracket the operator must go inside it; the climb below starts at
        // the parent and would place it outside.
        if (auto* op = dynamic_cast<TfsOperatorNode*>(Current); op && op->Code == opLeftBracket) {
            Current->AddNode(node);
            Current = node;
            return;
        }
        // Climbs past operators that bind at least as tightly. In "a + b * c" the "*" (2) stops
        // below "+" (3) and takes only b. In "a - b - c" the second minus passes the first, as 3
        // >= 3, giving (a - b) - c. With > instead of >= equal operators would group from the
        // right.
        while (place && node->Priority() >= place->Priority()) {
            candidate = place;
            place = place->Parent;
        }
        if (!place) place = Root;
        if (place->Left == candidate) place->Left = node;
        else place->Right = node;
        node->Parent = place;
        node->Left = candidate;
        candidate->Parent = node;
        Current = node;
    }

    static Variant ConstantOf(const AnsiString& text) {
        // Drops the first and last character and keeps what is between as it stands: a text of 5
        // characters yields 3. A lone quote gives an empty string.
        if (!text.empty() && text[0] == '\'') return Variant(text.size() >= 2 ? text.substr(1, text.size() - 2) : AnsiString());
        const char* b = text.data();
        const char* e = b + text.size();
        // Decimal texts are signed 64-bit: past that they are floating. Hex
        // ones may use all 64 bits.
        const bool hex = !text.empty() && text[0] == '$';
        uint64_t u = 0;
        std::from_chars_result r{};
        if (hex) {
            r = std::from_chars(b + 1, e, u, 16);
        } else {
            int64_t s = 0;
            r = std::from_chars(b, e, s, 10);
            u = static_cast<uint64_t>(s);
        }
        if (r.ec == std::errc() && r.ptr == e && (hex ? text.size() > 1 : true))
            return Variant(static_cast<int32_t>(static_cast<uint32_t>(u)));
        // Reached when the integer parse did not use up the text, as with 1.5, where it stops at
        // the dot. Leftover characters here raise the conversion error, so no literal is accepted
        // in part.
        double d = 0;
        auto f = std::from_chars(b, e, d);
        if ((f.ec != std::errc() && f.ec != std::errc::result_out_of_range) || f.ptr != e)
            throw EConvertError(Format(msg::InvalidFloat, {text}));
        return Variant(d);
    }

    // A chain of a few thousand operators nests its tree that deep; checking
    // and evaluating it recurse, so the depth is bounded.
    static constexpr int kMaxDepth = 1000;

    // Only operators are counted: in a left-nested chain of sums the top is at depth 0, so 1001
    // operators pass and 1002 raise the error.
    void Check(TfsExpressionNode* n, int depth = 0) {
        auto* op = dynamic_cast<TfsOperatorNode*>(n);
        if (!op) return;
        if (depth > kMaxDepth) {
            C.NotePos(op->SourcePos);
            throw EfsError("Expression too complex");
        }
        // Children go first because the rules below read their Typ, which for an operator is set
        // only at the end of its own check.
        if (op->Left) Check(op->Left, depth + 1);
        if (op->Right) Check(op->Right, depth + 1);
        // An absent operand counts as Variant, which is compatible with everything. This lets
        // unary operators through the common compatibility test.
        const TfsVarType l = op->Left ? op->Left->Typ : fvtVariant;
        const TfsVarType r = op->Right ? op->Right->Typ : fvtVariant;
        const AnsiString ln = op->Left ? op->Left->TypeName : AnsiString("Variant");
        const AnsiString rn = op->Right ? op->Right->TypeName : AnsiString("Variant");
        op->OptimizeBool = l == fvtBool && r == fvtBool;
        op->CompareReferences = (op->Code == opEq || op->Code == opNonEq) && (l == fvtClass || r == fvtClass);
        const TfsOperatorCode c = op->Code;
        bool ok;
        if (c == opIs) {
            ok = (l == fvtClass || l == fvtVariant) && (r == fvtClass);
            // The class is the last item of the right operand's designator. If that is no class
            // variable, IsClass stays null and the test yields false at run time.
            if (ok)
                if (auto* d = dynamic_cast<TfsDesignatorNode*>(op->Right))
                    if (!d->Designator()->Items.empty())
                        op->IsClass = dynamic_cast<TfsClassVariable*>(d->Designator()->Items.back().Ref);
        } else {
            ok = fsTypesCompatible(l, ln, r, rn, C.Script);
            if (ok && (c == opNot || c == opUnMinus)) ok = !(c == opUnMinus && (l == fvtBool || l == fvtString || l == fvtChar));
            const bool cmp = c == opGreat || c == opLess || c == opLessEq || c == opGreatEq || c == opNonEq || c == opEq;
            // From here each left operand type narrows the operators allowed: Booleans take
            // equality and logic, strings comparison, joining and "in", objects and arrays
            // equality only.
            if (ok && l == fvtBool)
                ok = c == opNonEq || c == opEq || c == opOr || c == opXor || c == opAnd || c == opNot;
            if (ok && (l == fvtChar || l == fvtString)) ok = cmp || c == opPlus || c == opStrCat || c == opIn;
            if (ok && (l == fvtClass || l == fvtArray)) ok = c == opNonEq || c == opEq;
        }
        if (!ok) {
            C.NotePos(op->SourcePos);
            throw EfsError(msg::IncompatibleTypes);
        }
        // The left type is the starting point; the cases after it override it. Thus Integer +
        // Float becomes Float, 7 / 2 is Float although both sides are integers, and 7 div 2 stays
        // Integer.
        op->Typ = l;
        op->TypeName = ln;
        // A 64-bit integer is an integer here too: its quotient or its sum
        // with a floating value is no integer.
        const bool li = l == fvtInt || l == fvtInt64, ri = r == fvtInt || r == fvtInt64;
        if ((li && r == fvtFloat) || (l == fvtFloat && ri) || (c == opDivFloat && li && ri)) {
            op->Typ = fvtFloat;
            op->TypeName = "Extended";
        }
        if (c == opGreat || c == opLess || c == opLessEq || c == opGreatEq || c == opNonEq || c == opEq || c == opIn || c == opIs) {
            op->Typ = fvtBool;
            op->TypeName = "Boolean";
        }
    }

public:
    // For [1, 3..5] the entries become 1, 3, null, 5. Each one is built as an expression of its
    // own, with its own nodes and type check.
    static std::unique_ptr<TfsSetExpression> BuildSet(const TfsXMLItem& el, TfsCompileContext& ctx) {
        auto s = std::make_unique<TfsSetExpression>();
        for (int i = 0; i < el.Count(); ++i) {
            const TfsXMLItem& c = *el.Items(i);
            if (c.Name() == "expr") s->Entries.push_back(TfsExpression::Build(c, ctx));
            else if (c.Name() == "range") s->Entries.push_back(nullptr);
        }
        return s;
    }
};

std::unique_ptr<TfsExpression> TfsExpression::Build(const TfsXMLItem& expr, TfsCompileContext& ctx) {
    auto e = std::make_unique<TfsExpression>(ctx.Script);
    e->SourcePos = expr.Prop("pos");
    TfsExpressionBuilder(*e, ctx).Build(expr);
    return e;
}

std::unique_ptr<TfsSetExpression> fsBuildSet(const TfsXMLItem& el, TfsCompileContext& ctx) {
    return TfsExpressionBuilder::BuildSet(el, ctx);
}
