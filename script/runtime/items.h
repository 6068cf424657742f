// The items a script refers to: variables, constants, types, parameters,
// routines and the accessors of strings and arrays. Everything a compiled
// program names is resolved to one of these at compile time.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/strings.h"
#include "platform/variant.h"

class TfsScript;
class TfsStatement;

// Script value types; the ordinals are fixed.
enum TfsVarType : uint8_t {
    fvtInt = 0, fvtBool = 1, fvtFloat = 2, fvtChar = 3, fvtString = 4, fvtClass = 5,
    fvtArray = 6, fvtVariant = 7, fvtEnum = 8, fvtConstructor = 9, fvtInt64 = 10
};

// The name shown for a type: "Integer", "Extended"...; class and enumeration
// types show their own name.
AnsiString fsTypeName(TfsVarType type, const AnsiString& ownName = {});
// The value as a variable of that type holds it.
Variant fsConvertToType(TfsVarType type, const Variant& value);

QREP_EXCEPTION(EfsError, Exception)

// VarName, VarTyp, OldValue -> the value read (Null keeps the old one).
using TfsGetVariableValueEvent = std::function<Variant(const AnsiString&, TfsVarType, const Variant&)>;

class TfsItemList {
public:
    TfsItemList() = default;
    virtual ~TfsItemList();
    TfsItemList(const TfsItemList&) = delete;
    TfsItemList& operator=(const TfsItemList&) = delete;
    virtual void Clear();

    int Count() const { return static_cast<int>(FItems.size()); }
    TfsItemList* Items(int i) const { return FItems[static_cast<size_t>(i)].get(); }
    void Add(std::unique_ptr<TfsItemList> item) { FItems.push_back(std::move(item)); }

protected:
    std::vector<std::unique_ptr<TfsItemList>> FItems;
};

class TfsParamItem;

class TfsCustomVariable : public TfsItemList {
public:
    TfsCustomVariable(AnsiString name, TfsVarType type, AnsiString typeName);
    ~TfsCustomVariable() override;

    const AnsiString& Name() const { return FName; }
    TfsVarType Typ = fvtVariant;
    AnsiString TypeName;
    bool IsReadOnly = false;
    bool NeedResult = true;
    // Meaning by class: a routine's "Result", an array's element accessor...
    TfsCustomVariable* RefItem = nullptr;
    AnsiString SourcePos, SourceUnit;
    void* OwnerTag = nullptr;
    TfsGetVariableValueEvent OnGetVarValue;
    // Set on routines, methods and accessors that take arguments as text.
    bool IsMacro = false;

    virtual void SetValue(const Variant& v);
    // SetValue of a value the caller no longer needs: kept without a copy
    // where the stored kind allows.
    virtual void TakeValue(Variant&& v) { SetValue(v); }
    virtual Variant GetValue();
    // The stored value itself, for readers that need no conversion or hook.
    Variant FValue = Variant::Null();

    int ParamCount() const { return Count(); }
    TfsParamItem* Params(int i) const;
    TfsParamItem* AddParam(std::unique_ptr<TfsParamItem> p);
    // Parameters without a default.
    int RequiredParamCount() const;

protected:
    AnsiString FName;
};

class TfsVariable : public TfsCustomVariable {
public:
    using TfsCustomVariable::TfsCustomVariable;
    void SetValue(const Variant& v) override;
    void TakeValue(Variant&& v) override;
    Variant GetValue() override;
};

// A string or character variable, held as 8-bit text.
class TfsStringVariable : public TfsVariable {
public:
    using TfsVariable::TfsVariable;
    void SetValue(const Variant& v) override;
    void TakeValue(Variant&& v) override;
};

class TfsTypeVariable : public TfsCustomVariable {
public:
    using TfsCustomVariable::TfsCustomVariable;
};

class TfsParamItem final : public TfsCustomVariable {
public:
    TfsParamItem(AnsiString name, TfsVarType type, AnsiString typeName, bool isOptional, bool isVarParam)
        : TfsCustomVariable(std::move(name), type, std::move(typeName)), IsOptional(isOptional), IsVarParam(isVarParam) {}
    void SetValue(const Variant& v) override {
        const int32_t* i = v.IfInteger();
        if (i && Typ == fvtInt && !IsReadOnly) FValue.SetInt(*i);
        else Assign(v);
    }
    // SetValue(v) would store v unchanged: a caller may pass v itself.
    bool TakesAsIs(const Variant& v) const {
        if (IsReadOnly) return false;
        if (v.IsNull()) return true;
        switch (Typ) {
            case fvtInt: return v.IfInteger() != nullptr;
            case fvtBool: return v.IfBoolean() != nullptr;
            case fvtFloat: return v.IfDouble() != nullptr;
            case fvtChar: case fvtString: return v.IfString() != nullptr;
            case fvtInt64: return v.Type() == TVarType::varInt64;
            default: return true;
        }
    }
    bool IsOptional;
    bool IsVarParam;
    Variant DefValue = Variant::Null();

private:
    void Assign(const Variant& v);
};

class TfsProcVariable : public TfsCustomVariable {
public:
    TfsProcVariable(AnsiString name, TfsVarType type, AnsiString typeName, TfsScript* parent, bool isFunc);
    ~TfsProcVariable() override;
    bool IsFunc;
    bool Executing = false;
    TfsScript* Program() const { return FProgram.get(); }
    Variant GetValue() override;
    // Saving and restoring the locals around a recursive call.
    void SaveLocals();
    void RestoreLocals();

private:
    void CollectLocals();
    std::unique_ptr<TfsScript> FProgram;
    std::vector<TfsCustomVariable*> FLocals;
    bool FLocalsKnown = false;
    std::vector<Variant> FSaved;
};

class TfsClassVariable;

// Member accessors get the item and value they apply to before each use.
class TfsCustomHelper : public TfsCustomVariable {
public:
    using TfsCustomVariable::TfsCustomVariable;
    TfsClassVariable* ParentClass = nullptr;
    TfsCustomVariable* ParentRef = nullptr;
    Variant ParentValue;
    TfsScript* Script = nullptr;
};

// Element access of an array variable with up to three indexes; the bounds
// are those the variable was declared with.
class TfsArrayHelper : public TfsCustomHelper {
public:
    TfsArrayHelper(AnsiString name, TfsVarType elementType, AnsiString elementTypeName,
                   std::vector<std::pair<int32_t, int32_t>> bounds);
    Variant GetValue() override;
    void SetValue(const Variant& v) override;
    // Flat index into the value for the index values given; raises for an
    // index out of bounds.
    size_t FlatIndex(const Variant* indexes, int count) const;
    size_t ElementCount() const;
    const std::vector<std::pair<int32_t, int32_t>>& Bounds() const { return FBounds; }
    // Reading and writing the value of an array variable directly.
    const Variant& ReadElement(const Variant& array, size_t index) const;
    void WriteElement(Variant& array, size_t index, const Variant& v) const;
    // Bounds are unknown: the parent value is any variant array (0-based).
    bool Free = false;

private:
    std::vector<std::pair<int32_t, int32_t>> FBounds;
};

// Character access of a string value (1-based). Outside the string a read
// gives the empty text and a write does nothing.
class TfsStringHelper : public TfsCustomHelper {
public:
    TfsStringHelper();
    Variant GetValue() override;
    void SetValue(const Variant& v) override;
};

class TfsCustomExpression : public TfsCustomVariable {
public:
    using TfsCustomVariable::TfsCustomVariable;
};

namespace msg {
inline constexpr const char* ArrayIndexOutOfBounds = "Variant or safe array index out of bounds";
inline constexpr const char* StackOverflow = "Stack overflow";
inline constexpr const char* OutOfMemory = "Out of memory";
}  // namespace msg
