// The tagged value in which field values, expression results and property
// values travel. Scalars are held inline; strings and arrays on the heap.
#pragma once

#include <climits>
#include <cstdint>
#include <memory>
#include <string>
#include <new>
#include <vector>

#include "platform/bcd.h"
#include "platform/exception.h"
#include "platform/strings.h"

class TObject;

enum class TVarType : uint8_t {
    varEmpty, varNull, varBoolean, varInteger, varInt64, varDouble, varDate,
    varCurrency, varString, varOleStr, varObject, varDispatch, varArray
};

class Variant {
public:
    struct NullTag { bool operator==(const NullTag&) const = default; };
    struct DateTag { double Value; bool operator==(const DateTag&) const = default; };
    struct DispatchTag { void* Ptr; bool operator==(const DispatchTag&) const = default; };
    using Array = std::vector<Variant>;

    Variant() { FU.L = 0; }
    Variant(NullTag) : FType(TVarType::varNull) { FU.L = 0; }
    Variant(bool v) : FType(TVarType::varBoolean) { FU.L = 0; FU.B = v; }
    Variant(int32_t v) : FType(TVarType::varInteger) { FU.L = 0; FU.I = v; }
    Variant(int64_t v) : FType(TVarType::varInt64) { FU.L = v; }
    Variant(double v) : FType(TVarType::varDouble) { FU.D = v; }
    Variant(Currency v) : FType(TVarType::varCurrency) { FU.C = v; }
    Variant(const char* v) : FType(TVarType::varString) { new (&FU.S) AnsiString(v); }
    Variant(AnsiString v) : FType(TVarType::varString) { new (&FU.S) AnsiString(std::move(v)); }
    Variant(WideString v) : FType(TVarType::varOleStr) { new (&FU.W) WideString(std::move(v)); }
    Variant(TObject* v) : FType(TVarType::varObject) { FU.L = 0; FU.O = v; }
    Variant(Array v) : FType(TVarType::varArray) { new (&FU.A) std::shared_ptr<Array>(std::make_shared<Array>(std::move(v))); }

    Variant(const Variant& o) : FType(o.FType) {
        if (Trivial(o.FType)) FU.L = o.FU.L;
        else CopyFrom(o);
    }
    Variant(Variant&& o) noexcept : FType(o.FType) {
        if (Trivial(o.FType)) FU.L = o.FU.L;
        else MoveFrom(std::move(o));
    }
    Variant& operator=(const Variant& o) {
        if (this == &o) return *this;
        if (Trivial(FType) && Trivial(o.FType)) {
            FType = o.FType;
            FU.L = o.FU.L;
            return *this;
        }
        AssignSlow(o);
        return *this;
    }
    Variant& operator=(Variant&& o) noexcept {
        if (this == &o) return *this;
        if (!Trivial(FType)) Reset();
        FType = o.FType;
        if (Trivial(FType)) FU.L = o.FU.L;
        else MoveFrom(std::move(o));
        return *this;
    }
    ~Variant() {
        if (!Trivial(FType)) Reset();
    }

    static Variant Null() { return Variant(NullTag{}); }
    static Variant FromDate(double d) { Variant v; v.FType = TVarType::varDate; v.FU.D = d; return v; }
    static Variant FromDispatch(void* p) { Variant v; v.FType = TVarType::varDispatch; v.FU.P = p; return v; }

    TVarType Type() const { return FType; }
    bool IsEmpty() const { return Type() == TVarType::varEmpty; }
    bool IsNull() const { return Type() == TVarType::varNull; }
    bool IsEmptyOrNull() const { return IsEmpty() || IsNull(); }
    bool IsString() const { return Type() == TVarType::varString || Type() == TVarType::varOleStr; }
    bool IsOrdinal() const;  // boolean and integers
    bool IsArray() const { return Type() == TVarType::varArray; }

    // Conversions; EVariantError ("Invalid variant type conversion") when a
    // value cannot become the target type. Null converts to nothing but text.
    bool AsBoolean() const;
    int32_t AsInteger() const;
    int64_t AsInt64() const;
    double AsDouble() const;
    double AsDate() const;
    Currency AsCurrency() const;
    AnsiString AsString() const;     // Empty and Null give ""
    WideString AsWideString() const;
    TObject* AsObject() const;
    const Array& AsArray() const;
    int ArrayCount() const { return IsArray() ? static_cast<int>(AsArray().size()) : 0; }
    const Variant& operator[](int i) const { return AsArray().at(static_cast<size_t>(i)); }

    bool operator==(const Variant& o) const;

    // Direct access for the interpreter's hot paths; null when the value
    // is of another kind.
    const int32_t* IfInteger() const { return FType == TVarType::varInteger ? &FU.I : nullptr; }
    const double* IfDouble() const { return FType == TVarType::varDouble ? &FU.D : nullptr; }
    const bool* IfBoolean() const { return FType == TVarType::varBoolean ? &FU.B : nullptr; }
    const AnsiString* IfString() const { return FType == TVarType::varString ? &FU.S : nullptr; }
    AnsiString* IfString() { return FType == TVarType::varString ? &FU.S : nullptr; }
    // Stores without a change of kind when the value already is of that kind.
    void SetInt(int32_t v) {
        if (!Trivial(FType)) Reset();
        FType = TVarType::varInteger;
        FU.L = 0;
        FU.I = v;
    }
    void SetBool(bool v) {
        if (!Trivial(FType)) Reset();
        FType = TVarType::varBoolean;
        FU.L = 0;
        FU.B = v;
    }
    // The array to change in place; a shared array is copied first, so
    // variants keep value semantics.
    Array& MutableArray();

private:
    static bool Trivial(TVarType t) {
        return t != TVarType::varString && t != TVarType::varOleStr && t != TVarType::varArray;
    }
    void AssignSlow(const Variant& o);
    void Reset() noexcept;
    void CopyFrom(const Variant& o);
    void MoveFrom(Variant&& o) noexcept;

    TVarType FType = TVarType::varEmpty;
    union U {
        U() {}
        ~U() {}
        bool B;
        int32_t I;
        int64_t L;
        double D;
        Currency C;
        TObject* O;
        void* P;
        AnsiString S;
        WideString W;
        std::shared_ptr<Array> A;
    } FU;
};

// Text of a value the way the platform shows it (dates per FormatSettings).
inline AnsiString VarToStr(const Variant& v) { return v.AsString(); }

QREP_EXCEPTION(EIntOverflow, Exception)
QREP_EXCEPTION(EDivByZero, Exception)
QREP_EXCEPTION(EZeroDivide, Exception)
QREP_EXCEPTION(EInvalidOp, Exception)

namespace msg {
inline constexpr const char* IntOverflow = "Integer overflow";
inline constexpr const char* DivByZero = "Division by zero";
inline constexpr const char* ZeroDivide = "Floating point division by zero";
inline constexpr const char* InvalidOp = "Invalid floating point operation";
}  // namespace msg

// Variant arithmetic and comparison, as scripts and expressions compute.
// Null in an operation gives Null (comparisons excepted); Empty counts as
// 0 or the empty text; integers widen to 64 bits on overflow, and 64-bit
// overflow raises EIntOverflow; two strings add by concatenation, a string
// with a number converts to a number.
Variant VarAddSlow(const Variant& a, const Variant& b);
Variant VarSubSlow(const Variant& a, const Variant& b);
Variant VarMulSlow(const Variant& a, const Variant& b);
inline Variant VarAdd(const Variant& a, const Variant& b) {
    const int32_t *x = a.IfInteger(), *y = b.IfInteger();
    int32_t r;
    if (x && y && !__builtin_add_overflow(*x, *y, &r)) return Variant(r);
    return VarAddSlow(a, b);
}
inline Variant VarSub(const Variant& a, const Variant& b) {
    const int32_t *x = a.IfInteger(), *y = b.IfInteger();
    int32_t r;
    if (x && y && !__builtin_sub_overflow(*x, *y, &r)) return Variant(r);
    return VarSubSlow(a, b);
}
inline Variant VarMul(const Variant& a, const Variant& b) {
    const int32_t *x = a.IfInteger(), *y = b.IfInteger();
    int32_t r;
    if (x && y && !__builtin_mul_overflow(*x, *y, &r)) return Variant(r);
    return VarMulSlow(a, b);
}
Variant VarDivFloat(const Variant& a, const Variant& b);  // always floating
Variant VarIntDivSlow(const Variant& a, const Variant& b);
Variant VarModSlow(const Variant& a, const Variant& b);
inline Variant VarIntDiv(const Variant& a, const Variant& b) {
    const int32_t *x = a.IfInteger(), *y = b.IfInteger();
    if (x && y && *y != 0 && !(*y == -1 && *x == INT32_MIN)) return Variant(*x / *y);
    return VarIntDivSlow(a, b);
}
inline Variant VarMod(const Variant& a, const Variant& b) {
    const int32_t *x = a.IfInteger(), *y = b.IfInteger();
    if (x && y && *y != 0 && *y != -1) return Variant(*x % *y);
    return VarModSlow(a, b);
}
// Logical for two Booleans, bitwise for integers.
Variant VarAnd(const Variant& a, const Variant& b);
Variant VarOr(const Variant& a, const Variant& b);
Variant VarXor(const Variant& a, const Variant& b);
Variant VarNot(const Variant& a);
Variant VarNeg(const Variant& a);
Variant VarShl(const Variant& a, const Variant& b);
Variant VarShr(const Variant& a, const Variant& b);
// Concatenation of both texts when a is a string, else VarAdd.
Variant VarStrCat(const Variant& a, const Variant& b);

// -1, 0 or 1. Null and Empty are equal to each other and below every other
// value; strings order by the locale; a string and a number compare as numbers.
int VarCompareSlow(const Variant& a, const Variant& b);
inline int VarCompare(const Variant& a, const Variant& b) {
    const int32_t *x = a.IfInteger(), *y = b.IfInteger();
    if (x && y) return *x < *y ? -1 : *x > *y;
    return VarCompareSlow(a, b);
}
bool VarSameValue(const Variant& a, const Variant& b);  // the "=" of scripts
