/*
 * Implements a value that carries its own type tag: reading it as another type, owning its
 * storage, and computing with and comparing values of mixed kinds. The tag says which union member
 * is live, so the storage methods build and destroy that member by hand and must keep tag and
 * payload in step. Operators check for Null first, then reduce both operands to a small numeric
 * record, pick a common kind and wrap the result again. Conversions that have no meaning throw
 * instead of yielding a default.
 */
#include "platform/variant.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

#include "platform/exception.h"
#include "platform/format_settings.h"

namespace {
[[noreturn]] void CastError() { throw EVariantError(msg::InvalidVarCast); }

// Unlike AsDouble, this does not try the text as a date, so AsInt64 rejects date texts that
// AsDouble accepts.
double StrToDoubleOrFail(const AnsiString& s) {
    double d;
    if (TryStrToFloat(s, d)) return d;
    int64_t i;
    if (TryStrToInt64(s, i)) return static_cast<double>(i);
    CastError();
}

// In the default rounding mode halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
int64_t RoundToInt64(double d) {
    // Banker's rounding, as the platform rounds floats to integers.
    double r = std::nearbyint(d);
    // Casting a double outside the int64 range is undefined, so it is checked first. The upper
    // bound is exclusive because 2^63 itself does not fit, and the negated form also catches NaN,
    // for which both comparisons are false.
    if (!(r >= -9.2233720368547758e18 && r < 9.2233720368547758e18)) CastError();
    return static_cast<int64_t>(r);
}
}  // namespace

bool Variant::IsOrdinal() const {
    switch (Type()) {
        case TVarType::varBoolean: case TVarType::varInteger: case TVarType::varInt64: return true;
        default: return false;
    }
}

// Text is matched against "true" and "false" in any case, then read as a number or date, so "0" is
// false and "abc" throws. Empty is false, but Null throws.
bool Variant::AsBoolean() const {
    switch (Type()) {
        case TVarType::varEmpty: return false;
        case TVarType::varBoolean: return FU.B;
        case TVarType::varString: case TVarType::varOleStr: {
            AnsiString s = AsString();
            if (SameText(s, "true")) return true;
            if (SameText(s, "false")) return false;
            return AsDouble() != 0;
        }
        case TVarType::varNull: case TVarType::varObject: case TVarType::varDispatch:
        case TVarType::varArray: CastError();
        default: return AsDouble() != 0;
    }
}

int64_t Variant::AsInt64() const {
    switch (Type()) {
        case TVarType::varEmpty: return 0;
        // True is -1 (all bits set) here, in AsDouble and in ToNum; the three must agree, or
        // conversion and arithmetic would give different answers.
        case TVarType::varBoolean: return FU.B ? -1 : 0;
        case TVarType::varInteger: return FU.I;
        case TVarType::varInt64: return FU.L;
        case TVarType::varDouble: return RoundToInt64(FU.D);
        case TVarType::varDate: return RoundToInt64(FU.D);
        case TVarType::varCurrency: return RoundToInt64(FU.C.ToDouble());
        case TVarType::varString: case TVarType::varOleStr: {
            AnsiString s = AsString();
            int64_t i;
            // The integer parse comes first to keep every digit: 9007199254740993 read through a
            // double would come back as 9007199254740992.
            if (TryStrToInt64(s, i)) return i;
            return RoundToInt64(StrToDoubleOrFail(s));
        }
        default: CastError();
    }
}

int32_t Variant::AsInteger() const {
    int64_t v = AsInt64();
    if (Type() == TVarType::varBoolean) return static_cast<int32_t>(v);
    // Values that do not fit 32 bits throw instead of wrapping.
    if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()) CastError();
    return static_cast<int32_t>(v);
}

double Variant::AsDouble() const {
    switch (Type()) {
        case TVarType::varEmpty: return 0;
        case TVarType::varBoolean: return FU.B ? -1 : 0;
        case TVarType::varInteger: return FU.I;
        case TVarType::varInt64: return static_cast<double>(FU.L);
        case TVarType::varDouble: return FU.D;
        case TVarType::varDate: return FU.D;
        case TVarType::varCurrency: return FU.C.ToDouble();
        case TVarType::varString: case TVarType::varOleStr: {
            AnsiString s = AsString();
            TDateTime d;
            double f;
            // The order matters: a text that reads both as a number and as a date counts as the
            // number.
            if (TryStrToFloat(s, f)) return f;
            int64_t i;
            if (TryStrToInt64(s, i)) return static_cast<double>(i);
            if (TryStrToDateTime(s, d)) return d;
            CastError();
        }
        default: CastError();
    }
}

double Variant::AsDate() const {
    // Text must parse as a date here, with no fallback to a plain number. Other kinds go through
    // AsDouble, so the integer 2 is the date value 2.0.
    if (IsString()) {
        TDateTime d;
        if (TryStrToDateTime(AsString(), d)) return d;
        CastError();
    }
    return AsDouble();
}

Currency Variant::AsCurrency() const {
    if (Type() == TVarType::varCurrency) return FU.C;
    // Currency counts ten-thousandths, so integers are scaled directly, 5 becoming 50000, without
    // a detour through double.
    if (Type() == TVarType::varInteger || Type() == TVarType::varInt64)
        return Currency{AsInt64() * 10000};
    return Currency::FromDouble(AsDouble());
}

// Empty and Null both give an empty text, so a caller that must tell them apart has to check the
// type. Objects, arrays and dispatch references throw.
AnsiString Variant::AsString() const {
    switch (Type()) {
        case TVarType::varEmpty: case TVarType::varNull: return {};
        case TVarType::varBoolean: return FU.B ? "True" : "False";
        case TVarType::varInteger: return IntToStr(FU.I);
        case TVarType::varInt64: return IntToStr(FU.L);
        case TVarType::varDouble: return FloatToStr(FU.D);
        case TVarType::varDate: return DateTimeToStr(FU.D);
        case TVarType::varCurrency:
            return FloatToStr(FU.C.ToDouble());
        case TVarType::varString: return FU.S;
        case TVarType::varOleStr: return WideToAnsi(FU.W);
        default: CastError();
    }
}

WideString Variant::AsWideString() const {
    // Wide text is returned directly, since going through AsString would turn characters outside
    // the code page into '?'.
    if (Type() == TVarType::varOleStr) return FU.W;
    return AnsiToWide(AsString());
}

TObject* Variant::AsObject() const {
    if (Type() == TVarType::varObject) return FU.O;
    // nil is the integer 0 in scripts.
    if (IsEmptyOrNull() || (Type() == TVarType::varInteger && FU.I == 0) ||
        (Type() == TVarType::varInt64 && FU.L == 0))
        return nullptr;
    // A nonzero integer is not turned into a reference here, although VarCompareSlow does compare
    // such integers with objects.
    CastError();
}

const Variant::Array& Variant::AsArray() const {
    // The returned reference points into a block that may be shared, and is valid only while some
    // Variant still holds that block.
    if (Type() != TVarType::varArray) CastError();
    return *FU.A;
}

bool Variant::operator==(const Variant& o) const {
    // Strict equality without conversion: an Integer 1 and an Int64 1 differ here, while
    // VarCompareSlow finds them equal. Arrays are compared by contents, not by block.
    if (Type() != o.Type()) return false;
    if (IsArray()) return AsArray() == o.AsArray();
    switch (Type()) {
        case TVarType::varEmpty: case TVarType::varNull: return true;
        case TVarType::varBoolean: return FU.B == o.FU.B;
        case TVarType::varInteger: return FU.I == o.FU.I;
        case TVarType::varInt64: return FU.L == o.FU.L;
        case TVarType::varDouble: case TVarType::varDate: return FU.D == o.FU.D;
        case TVarType::varCurrency: return FU.C == o.FU.C;
        case TVarType::varString: return FU.S == o.FU.S;
        case TVarType::varOleStr: return FU.W == o.FU.W;
        case TVarType::varObject: return FU.O == o.FU.O;
        case TVarType::varDispatch: return FU.P == o.FU.P;
        default: return false;
    }
}

// Copies of an array share one block, so it is cloned before the first write if anyone else holds
// it. Fetch the reference anew after copying the Variant, or writes through the old one would show
// in the copy as well.
Variant::Array& Variant::MutableArray() {
    if (FType != TVarType::varArray) CastError();
    if (FU.A.use_count() > 1) FU.A = std::make_shared<Array>(*FU.A);
    return *FU.A;
}

// Destroys the member the tag names, so the tag must be right on entry. Leaving the value Empty
// makes a second call harmless.
void Variant::Reset() noexcept {
    switch (FType) {
        case TVarType::varString: FU.S.~AnsiString(); break;
        case TVarType::varOleStr: FU.W.~WideString(); break;
        case TVarType::varArray: FU.A.~shared_ptr(); break;
        default: break;
    }
    FType = TVarType::varEmpty;
    FU.L = 0;
}

void Variant::AssignSlow(const Variant& o) {
    // Text into text reuses the buffer already held.
    if (FType == o.FType && FType == TVarType::varString) {
        FU.S = o.FU.S;
        return;
    }
    // The copy is taken before Reset because o may live in storage that Reset releases. If copying
    // throws, the old value is still intact.
    Variant copy(o);
    Reset();
    // MoveFrom fills only the payload, so the tag is set here; as MoveFrom cannot throw, the two
    // cannot get out of step.
    FType = copy.FType;
    if (Trivial(FType)) FU.L = copy.FU.L;
    else MoveFrom(std::move(copy));
}

// Builds the payload in raw storage: the caller must have no live text or array in FU, and must
// set FType itself. Arrays share their block and are cloned later by MutableArray.
void Variant::CopyFrom(const Variant& o) {
    switch (o.FType) {
        case TVarType::varString: new (&FU.S) AnsiString(o.FU.S); break;
        case TVarType::varOleStr: new (&FU.W) WideString(o.FU.W); break;
        case TVarType::varArray: new (&FU.A) std::shared_ptr<Array>(o.FU.A); break;
        default: FU.L = o.FU.L; break;
    }
}

// Has the same preconditions as CopyFrom. The source keeps its tag and a moved-from member, which
// still has to be destroyed.
void Variant::MoveFrom(Variant&& o) noexcept {
    switch (o.FType) {
        case TVarType::varString: new (&FU.S) AnsiString(std::move(o.FU.S)); break;
        case TVarType::varOleStr: new (&FU.W) WideString(std::move(o.FU.W)); break;
        case TVarType::varArray: new (&FU.A) std::shared_ptr<Array>(std::move(o.FU.A)); break;
        default: FU.L = o.FU.L; break;
    }
}

// ---- arithmetic ----
namespace {
// Numeric kinds in widening order; an operation takes the wider of its two.
enum TNumKind { nkInt, nkInt64, nkCurrency, nkDouble, nkDate };

struct TNum {
    TNumKind Kind;
    int64_t I;
    double D;
};

// Null throws here, so operators deal with it beforehand. Integer text takes the narrowest kind
// that fits: "5" is nkInt, "3000000000" is nkInt64. Other text becomes nkDouble, even when it is a
// date.
TNum ToNum(const Variant& v) {
    switch (v.Type()) {
        case TVarType::varEmpty: return {nkInt, 0, 0};
        case TVarType::varBoolean: return {nkInt, v.AsBoolean() ? -1 : 0, 0};
        case TVarType::varInteger: return {nkInt, *v.IfInteger(), 0};
        case TVarType::varInt64: return {nkInt64, v.AsInt64(), 0};
        case TVarType::varDouble: return {nkDouble, 0, *v.IfDouble()};
        case TVarType::varDate: return {nkDate, 0, v.AsDouble()};
        case TVarType::varCurrency: return {nkCurrency, 0, v.AsDouble()};
        case TVarType::varString: case TVarType::varOleStr: {
            AnsiString s = v.AsString();
            int64_t i;
            if (TryStrToInt64(s, i)) return {i >= INT32_MIN && i <= INT32_MAX ? nkInt : nkInt64, i, 0};
            return {nkDouble, 0, v.AsDouble()};
        }
        default: CastError();
    }
}

double AsD(const TNum& n) { return n.Kind <= nkInt64 ? static_cast<double>(n.I) : n.D; }

// nkInt is only a preference: 2147483647 + 1 comes back as an Int64 2147483648. A result of kind
// nkInt64 stays Int64 however small it is.
Variant FromInt(int64_t v, TNumKind kind) {
    if (kind == nkInt && v >= INT32_MIN && v <= INT32_MAX) return Variant(static_cast<int32_t>(v));
    return Variant(v);
}

enum TArith { opAdd, opSub, opMul };

bool Integral(TVarType t) { return t == TVarType::varInteger || t == TVarType::varInt64; }

Variant Arith(TArith op, const Variant& a, const Variant& b) {
    if (Integral(a.Type()) && Integral(b.Type())) {
        // Past 32 bits: the common case of integers gets no conversions.
        const int64_t x = a.IfInteger() ? *a.IfInteger() : a.AsInt64();
        const int64_t y = b.IfInteger() ? *b.IfInteger() : b.AsInt64();
        int64_t r;
        bool over = op == opAdd ? __builtin_add_overflow(x, y, &r)
                  : op == opSub ? __builtin_sub_overflow(x, y, &r)
                                : __builtin_mul_overflow(x, y, &r);
        if (over) throw EIntOverflow(msg::IntOverflow);
        const bool narrow = a.Type() == TVarType::varInteger && b.Type() == TVarType::varInteger;
        return FromInt(r, narrow ? nkInt : nkInt64);
    }
    // Null absorbs the other operand, whatever it is, before ToNum could throw on it.
    if (a.IsNull() || b.IsNull()) return Variant::Null();
    TNum x = ToNum(a), y = ToNum(b);
    TNumKind k = std::max(x.Kind, y.Kind);
    // Reached when Empty, Boolean or integer text takes part: True + 1 is -1 + 1, that is 0.
    if (k <= nkInt64) {
        int64_t r;
        bool over = op == opAdd ? __builtin_add_overflow(x.I, y.I, &r)
                  : op == opSub ? __builtin_sub_overflow(x.I, y.I, &r)
                                : __builtin_mul_overflow(x.I, y.I, &r);
        if (over) throw EIntOverflow(msg::IntOverflow);
        return FromInt(r, k);
    }
    double p = AsD(x), q = AsD(y);
    double r = op == opAdd ? p + q : op == opSub ? p - q : p * q;
    if (k == nkCurrency) return Variant(Currency::FromDouble(r));
    // A date plus or minus a number stays a date, but the difference of two dates is a plain count
    // of days: 45000 - 44990 gives 10. Products are plain numbers too.
    if (k == nkDate && op != opMul && !(op == opSub && x.Kind == nkDate && y.Kind == nkDate))
        return Variant::FromDate(r);
    return Variant(r);
}

bool Textual(const Variant& v) { return v.IsString() || v.IsEmpty(); }

// Rounds like RoundToInt64, but reports a value out of range as an integer overflow, not as a
// failed cast.
int64_t AsBits(const TNum& n) {
    if (n.Kind <= nkInt64) return n.I;
    double r = std::nearbyint(n.D);
    if (!(r >= -9.2233720368547758e18 && r < 9.2233720368547758e18)) throw EIntOverflow(msg::IntOverflow);
    return static_cast<int64_t>(r);
}
}  // namespace

// Two texts are joined, while a text beside a number is added as a number: "5" + 1 is 6, and "abc"
// + 1 throws.
Variant VarAddSlow(const Variant& a, const Variant& b) {
    if (a.IsString() && Textual(b)) return Variant(a.AsString() + b.AsString());
    // Returning b itself keeps wide text wide; the join above yields ANSI text.
    if (a.IsEmpty() && b.IsString()) return b;
    return Arith(opAdd, a, b);
}
Variant VarSubSlow(const Variant& a, const Variant& b) { return Arith(opSub, a, b); }
Variant VarMulSlow(const Variant& a, const Variant& b) { return Arith(opMul, a, b); }

Variant VarDivFloat(const Variant& a, const Variant& b) {
    if (a.IsNull() || b.IsNull()) return Variant::Null();
    double p = AsD(ToNum(a)), q = AsD(ToNum(b));
    // Zero or NaN over zero is an invalid operation; any other value over zero is a division by
    // zero.
    if (q == 0) {
        if (p == 0 || std::isnan(p)) throw EInvalidOp(msg::InvalidOp);
        throw EZeroDivide(msg::ZeroDivide);
    }
    return Variant(p / q);
}

namespace {
// Operands are rounded to integers before dividing, so 7.5 div 2 is 8 div 2, or 4. The quotient
// truncates toward zero and the remainder takes the sign of the dividend: -7 gives -3 and -1 for
// divisor 2.
Variant IntDivMod(const Variant& a, const Variant& b, bool mod) {
    if (a.IsNull() || b.IsNull()) return Variant::Null();
    TNum x = ToNum(a), y = ToNum(b);
    int64_t p = AsBits(x), q = AsBits(y);
    if (q == 0) throw EDivByZero(msg::DivByZero);
    // INT64_MIN divided by -1 does not fit, and in C++ even its remainder is undefined. The
    // remainder by -1 is therefore answered as 0 without dividing.
    if (q == -1) {
        if (mod) return FromInt(0, std::max(x.Kind, y.Kind) <= nkInt ? nkInt : nkInt64);
        if (p == INT64_MIN) throw EIntOverflow(msg::IntOverflow);
    }
    TNumKind k = x.Kind == nkInt && y.Kind == nkInt ? nkInt : nkInt64;
    return FromInt(mod ? p % q : p / q, k);
}

enum TBitOp { boAnd, boOr, boXor };
// Two Booleans give a Boolean. Otherwise the operation is bitwise with True as -1, so True and 6
// is 6. Null wins even against False.
Variant BitOp(TBitOp op, const Variant& a, const Variant& b) {
    if (a.IsNull() || b.IsNull()) return Variant::Null();
    const bool *x = a.IfBoolean(), *y = b.IfBoolean();
    if (x && y) return Variant(op == boAnd ? (*x && *y) : op == boOr ? (*x || *y) : (*x != *y));
    TNum n = ToNum(a), m = ToNum(b);
    int64_t p = AsBits(n), q = AsBits(m);
    int64_t r = op == boAnd ? (p & q) : op == boOr ? (p | q) : (p ^ q);
    return FromInt(r, n.Kind == nkInt && m.Kind == nkInt ? nkInt : nkInt64);
}
}  // namespace

Variant VarIntDivSlow(const Variant& a, const Variant& b) { return IntDivMod(a, b, false); }
Variant VarModSlow(const Variant& a, const Variant& b) { return IntDivMod(a, b, true); }
Variant VarAnd(const Variant& a, const Variant& b) { return BitOp(boAnd, a, b); }
Variant VarOr(const Variant& a, const Variant& b) { return BitOp(boOr, a, b); }
Variant VarXor(const Variant& a, const Variant& b) { return BitOp(boXor, a, b); }

Variant VarNot(const Variant& a) {
    if (a.IsNull()) return Variant::Null();
    if (const bool* x = a.IfBoolean()) return Variant(!*x);
    TNum n = ToNum(a);
    return FromInt(~AsBits(n), n.Kind == nkInt ? nkInt : nkInt64);
}

Variant VarNeg(const Variant& a) {
    if (a.IsNull()) return Variant::Null();
    TNum n = ToNum(a);
    switch (n.Kind) {
        case nkInt: case nkInt64:
            // INT64_MIN has no positive counterpart in 64 bits.
            if (n.I == INT64_MIN) throw EIntOverflow(msg::IntOverflow);
            return FromInt(-n.I, n.Kind);
        case nkCurrency: return Variant(Currency::FromDouble(-n.D));
        case nkDate: return Variant::FromDate(-n.D);
        default: return Variant(-n.D);
    }
}

namespace {
// The left operand alone sets the width: 32 bits for nkInt, 64 for the rest. Right shifts bring in
// zeros, so -8 shr 1 is 2147483644. Counts are masked, as C++ leaves shifts by the full width
// undefined: shifting a 32-bit value by 33 shifts it by 1.
Variant Shift(const Variant& a, const Variant& b, bool left) {
    if (a.IsNull() || b.IsNull()) return Variant::Null();
    TNum n = ToNum(a);
    int64_t v = AsBits(n), s = AsBits(ToNum(b));
    if (n.Kind == nkInt) {
        uint32_t u = static_cast<uint32_t>(v);
        unsigned c = static_cast<unsigned>(s) & 31u;
        return Variant(static_cast<int32_t>(left ? u << c : u >> c));
    }
    uint64_t u = static_cast<uint64_t>(v);
    unsigned c = static_cast<unsigned>(s) & 63u;
    return Variant(static_cast<int64_t>(left ? u << c : u >> c));
}
}  // namespace

Variant VarShl(const Variant& a, const Variant& b) { return Shift(a, b, true); }
Variant VarShr(const Variant& a, const Variant& b) { return Shift(a, b, false); }

Variant VarStrCat(const Variant& a, const Variant& b) {
    // A text on the left always joins: "5" with 1 gives "51", where VarAddSlow gives 6. Null on
    // the right adds nothing.
    if (a.IsString()) return Variant(a.AsString() + b.AsString());
    return VarAdd(a, b);
}

int VarCompareSlow(const Variant& a, const Variant& b) {
    const bool an = a.IsNull(), bn = b.IsNull();
    // Null equals Null and sorts before everything else, so comparing with it never throws.
    if (an || bn) return an && bn ? 0 : an ? -1 : 1;
    // Empty counts as an empty text here. Identical bytes are answered before the costlier
    // collator is asked.
    if (Textual(a) && Textual(b)) {
        const AnsiString *x = a.IfString(), *y = b.IfString();
        if (x && y) {
            if (*x == *y) return 0;
            return AnsiCompareStr(*x, *y);
        }
        AnsiString p = a.AsString(), q = b.AsString();
        return p == q ? 0 : AnsiCompareStr(p, q);
    }
    if (a.Type() == TVarType::varObject || b.Type() == TVarType::varObject) {
        // A reference compares as the integer it is held as, so that nil (0)
        // and references from integer casts meet objects.
        auto address = [](const Variant& v) -> uint64_t {
            switch (v.Type()) {
                case TVarType::varObject: return reinterpret_cast<uintptr_t>(v.AsObject());
                case TVarType::varEmpty: return 0;
                // Going through uint32_t extends with zeros, so a negative 32-bit integer stands
                // for an address below 2^32 instead of one near 2^64.
                case TVarType::varInteger: return static_cast<uint64_t>(static_cast<uint32_t>(*v.IfInteger()));
                case TVarType::varInt64: return static_cast<uint64_t>(v.AsInt64());
                default: CastError();
            }
        };
        const uint64_t p = address(a), q = address(b);
        return p == q ? 0 : p < q ? -1 : 1;
    }
    if (a.IsArray() || b.IsArray() || a.Type() == TVarType::varDispatch || b.Type() == TVarType::varDispatch) {
        // Arrays and dispatch references have no order: equal ones give 0, anything else throws.
        if (a == b) return 0;
        CastError();
    }
    const bool *x = a.IfBoolean(), *y = b.IfBoolean();
    // Two Booleans compare as 0 and 1, putting False before True; as numbers True would be -1 and
    // come first.
    if (x && y) return static_cast<int>(*x) - static_cast<int>(*y);
    TNum n = ToNum(a), m = ToNum(b);
    // Integers are compared as such, because large neighbours could become equal as doubles. A
    // text beside a number also gets here as a number, so "10" is greater than 9.
    if (n.Kind <= nkInt64 && m.Kind <= nkInt64) return n.I < m.I ? -1 : n.I > m.I;
    double p = AsD(n), q = AsD(m);
    return p < q ? -1 : p > q;
}

bool VarSameValue(const Variant& a, const Variant& b) {
    // VarCompareSlow throws for arrays that differ; this way the answer is simply false, also for
    // an array beside a number.
    if (a.IsArray() || b.IsArray()) return a == b;
    return VarCompare(a, b) == 0;
}
