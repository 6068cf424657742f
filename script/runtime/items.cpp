/*
 * Holds the run-time values behind the names of a script and converts them on the way in. Each
 * item keeps its value in FValue; the setters of variables and parameters bring a new value to the
 * declared type first. A routine owns a program of its own and runs it when its value is read. The
 * array and string accessors keep no element themselves: the caller sets ParentRef or ParentValue
 * and the index parameters, then reads or writes, and the accessor works on the parent's value.
 */
#include "script/runtime/items.h"

#include <cstdint>

#include "script/runtime/script.h"
#include "script/runtime/statements.h"

AnsiString fsTypeName(TfsVarType type, const AnsiString& ownName) {
    switch (type) {
        case fvtInt: return "Integer";
        case fvtBool: return "Boolean";
        case fvtFloat: return "Extended";
        case fvtChar: return "Char";
        case fvtString: return "String";
        case fvtArray: return "Array";
        case fvtVariant: return "Variant";
        case fvtConstructor: return "Constructor";
        case fvtInt64: return "Int64";
        case fvtClass: case fvtEnum: return ownName;
    }
    return ownName;
}

// A value already of the right kind comes back unchanged. Class, enumeration, array and variant
// types take whatever is given, through the default branch.
Variant fsConvertToType(TfsVarType type, const Variant& v) {
    switch (type) {
        case fvtInt:
            if (v.IfInteger()) return v;
            if (v.Type() == TVarType::varInt64) {
                // An Int64 narrows only when it fits: 2147483647 passes, 2147483648 raises instead
                // of wrapping to a negative number.
                int64_t i = v.AsInt64();
                if (i < INT32_MIN || i > INT32_MAX) throw EIntOverflow(msg::IntOverflow);
                return Variant(static_cast<int32_t>(i));
            }
            return Variant(v.AsInteger());
        case fvtBool: return v.IfBoolean() ? v : Variant(v.AsBoolean());
        case fvtFloat: return v.IfDouble() ? v : Variant(v.AsDouble());
        case fvtChar: case fvtString: return v.IfString() ? v : Variant(v.AsString());
        case fvtInt64: return v.Type() == TVarType::varInt64 ? v : Variant(v.AsInt64());
        default: return v;
    }
}

TfsItemList::~TfsItemList() = default;
void TfsItemList::Clear() { FItems.clear(); }

TfsCustomVariable::TfsCustomVariable(AnsiString name, TfsVarType type, AnsiString typeName)
    : Typ(type), TypeName(std::move(typeName)), FName(std::move(name)) {}
TfsCustomVariable::~TfsCustomVariable() = default;

// Writing a read-only item is silently ignored, here and in the overrides below; nothing is
// raised. This base version stores the value without converting it.
void TfsCustomVariable::SetValue(const Variant& v) {
    if (!IsReadOnly) FValue = v;
}
Variant TfsCustomVariable::GetValue() { return FValue; }

TfsParamItem* TfsCustomVariable::Params(int i) const { return static_cast<TfsParamItem*>(Items(i)); }

TfsParamItem* TfsCustomVariable::AddParam(std::unique_ptr<TfsParamItem> p) {
    TfsParamItem* raw = p.get();
    Add(std::move(p));
    return raw;
}

int TfsCustomVariable::RequiredParamCount() const {
    int n = 0;
    for (int i = 0; i < Count(); ++i)
        if (!Params(i)->IsOptional) ++n;
    return n;
}

void TfsVariable::SetValue(const Variant& v) {
    if (IsReadOnly) return;
    // The common case, an integer into an Integer variable, sets the number inside the existing
    // variant and skips the conversion.
    if (Typ == fvtInt && v.IfInteger()) FValue.SetInt(*v.IfInteger());
    else FValue = fsConvertToType(Typ, v);
}

void TfsVariable::TakeValue(Variant&& v) {
    if (IsReadOnly) return;
    // These are the types fsConvertToType leaves alone, so moving the value skips no conversion.
    // Others still go through SetValue.
    if (Typ == fvtVariant || Typ == fvtClass || Typ == fvtArray || Typ == fvtEnum) FValue = std::move(v);
    else SetValue(v);
}

Variant TfsVariable::GetValue() {
    if (OnGetVarValue) {
        Variant r = OnGetVarValue(FName, Typ, FValue);
        // Null from the hook means "no answer", so the stored value is used.
        if (!r.IsNull()) return r;
    }
    return FValue;
}

void TfsStringVariable::SetValue(const Variant& v) {
    if (IsReadOnly) return;
    if (v.IfString()) FValue = v;
    else FValue = Variant(v.AsString());
}

void TfsStringVariable::TakeValue(Variant&& v) {
    if (IsReadOnly) return;
    if (AnsiString* s = v.IfString()) {
        // Moves the text into the string already held; the caller's string is left unspecified and
        // must not be read afterwards.
        if (AnsiString* mine = FValue.IfString()) *mine = std::move(*s);
        else FValue = std::move(v);
    } else {
        FValue = Variant(v.AsString());
    }
}

void TfsParamItem::Assign(const Variant& v) {
    if (IsReadOnly) return;
    // Unlike a variable, a parameter of any type keeps Null as Null. TakesAsIs in the header must
    // agree with these branches, because callers may skip SetValue on its word.
    if (Typ == fvtVariant || Typ == fvtClass || Typ == fvtArray || Typ == fvtEnum || v.IsNull()) FValue = v;
    else if ((Typ == fvtString || Typ == fvtChar) && v.IfString()) FValue = v;  // in place, no new buffer
    else if (Typ == fvtInt64 && v.IfInteger()) FValue = Variant(int64_t{*v.IfInteger()});
    else FValue = fsConvertToType(Typ, v);
}

// ---- routines ----

TfsProcVariable::TfsProcVariable(AnsiString name, TfsVarType type, AnsiString typeName, TfsScript* parent,
                                 bool isFunc)
    : TfsCustomVariable(std::move(name), type, std::move(typeName)), IsFunc(isFunc),
      FProgram(std::make_unique<TfsScript>()) {
    // The inherited SetValue therefore ignores a write to the routine itself; a function's result
    // goes through its Result variable.
    IsReadOnly = true;
    FProgram->SetParentScript(parent);
    FProgram->SyntaxType = parent ? parent->SyntaxType : AnsiString("RiroreVazuru");
}

TfsProcVariable::~TfsProcVariable() = default;

// Runs the body, then takes the result straight from the Result variable's FValue, so no read hook
// is asked. A procedure gives Null.
Variant TfsProcVariable::GetValue() {
    fsRunRoutine(this);
    if (IsFunc && RefItem) return RefItem->FValue;
    return Variant::Null();
}

// Picks the items whose values belong to one call. Nested routines, types and accessors are left
// out. The list is built once, so an item added to the program after the first SaveLocals is not
// saved.
void TfsProcVariable::CollectLocals() {
    FLocals.clear();
    TfsScript* p = FProgram.get();
    for (int i = 0; i < p->ItemCount(); ++i) {
        auto* v = dynamic_cast<TfsCustomVariable*>(p->ItemAt(i));
        if (!v || dynamic_cast<TfsProcVariable*>(v) || dynamic_cast<TfsTypeVariable*>(v)) continue;
        if (dynamic_cast<TfsCustomHelper*>(v)) continue;
        FLocals.push_back(v);
    }
    FLocalsKnown = true;
}

// FSaved is a stack shared by all nested calls: with 3 locals, two saves in a row leave 6 values.
// Each save needs exactly one RestoreLocals, in reverse order of the saves.
void TfsProcVariable::SaveLocals() {
    if (!FLocalsKnown) CollectLocals();
    for (TfsCustomVariable* v : FLocals) FSaved.push_back(v->FValue);
}

void TfsProcVariable::RestoreLocals() {
    // Walks backwards because the last local saved is on top of the stack.
    for (size_t i = FLocals.size(); i-- > 0;) {
        FLocals[i]->FValue = std::move(FSaved.back());
        FSaved.pop_back();
    }
}

// ---- accessors ----

TfsArrayHelper::TfsArrayHelper(AnsiString name, TfsVarType elementType, AnsiString elementTypeName,
                               std::vector<std::pair<int32_t, int32_t>> bounds)
    : TfsCustomHelper(std::move(name), elementType, std::move(elementTypeName)), FBounds(std::move(bounds)) {
    for (size_t i = 0; i < FBounds.size(); ++i)
        AddParam(std::make_unique<TfsParamItem>("p" + std::to_string(i), fvtInt, "Integer", false, false));
}

// Multiplies the dimension sizes: 1..3 by 0..4 gives 3 * 5 = 15. A high bound below the low one
// counts as 0, and an overflow gives SIZE_MAX so that a size limit still refuses it.
size_t TfsArrayHelper::ElementCount() const {
    size_t n = 1;
    for (const auto& [lo, hi] : FBounds) {
        size_t d = hi >= lo ? static_cast<size_t>(static_cast<int64_t>(hi) - lo + 1) : 0;
        if (__builtin_mul_overflow(n, d, &n)) return SIZE_MAX;
    }
    return n;
}

// The last index varies fastest. With bounds 1..3 and 0..4, indexes (2, 3) give 1 after the first
// step, then 1 * 5 + 3 = 8.
size_t TfsArrayHelper::FlatIndex(const Variant* indexes, int count) const {
    if (count != static_cast<int>(FBounds.size())) throw EVariantError(msg::ArrayIndexOutOfBounds);
    size_t flat = 0;
    for (int i = 0; i < count; ++i) {
        const auto& [lo, hi] = FBounds[static_cast<size_t>(i)];
        const int32_t* p = indexes[i].IfInteger();
        int64_t k = p ? *p : indexes[i].AsInt64();
        if (k < lo || k > hi) throw EVariantError(msg::ArrayIndexOutOfBounds);
        flat = flat * static_cast<size_t>(static_cast<int64_t>(hi) - lo + 1) + static_cast<size_t>(k - lo);
    }
    return flat;
}

const Variant& TfsArrayHelper::ReadElement(const Variant& array, size_t index) const {
    const Variant::Array& a = array.AsArray();
    // FlatIndex checks only the declared bounds; the array actually held may be shorter.
    if (index >= a.size()) throw EVariantError(msg::ArrayIndexOutOfBounds);
    return a[index];
}

void TfsArrayHelper::WriteElement(Variant& array, size_t index, const Variant& v) const {
    Variant::Array& a = array.MutableArray();
    if (index >= a.size()) throw EVariantError(msg::ArrayIndexOutOfBounds);
    if (Typ == fvtInt && v.IfInteger()) a[index].SetInt(*v.IfInteger());
    else a[index] = fsConvertToType(Typ, v);
}

namespace {
// A variant array reached without declared bounds: zero-based, nested for
// further indexes.
const Variant& FreeElement(const Variant& array, const Variant& index) {
    const Variant::Array& a = array.AsArray();
    int64_t k = index.AsInt64();
    if (k < 0 || k >= static_cast<int64_t>(a.size())) throw EVariantError(msg::ArrayIndexOutOfBounds);
    return a[static_cast<size_t>(k)];
}

// Counts the leading parameters that hold a value and stops at the first empty one, so a value
// left from an earlier use would count as an index.
int GivenIndexes(const TfsCustomVariable& h) {
    int n = 0;
    while (n < h.ParamCount() && !h.Params(n)->FValue.IsEmptyOrNull()) ++n;
    return n;
}
}  // namespace

Variant TfsArrayHelper::GetValue() {
    const Variant& array = ParentRef && !Free ? ParentRef->FValue : ParentValue;
    if (Free) {
        int n = GivenIndexes(*this);
        if (n < 1) return Variant::Null();
        const Variant* v = &FreeElement(array, Params(0)->FValue);
        // Each further index goes one level deeper into the nested arrays.
        for (int i = 1; i < n; ++i) v = &FreeElement(*v, Params(i)->FValue);
        return *v;
    }
    Variant idx[3];
    int n = ParamCount();
    if (n < 1 || n > 3) return Variant::Null();
    for (int i = 0; i < n; ++i) idx[i] = Params(i)->FValue;
    return ReadElement(array, FlatIndex(idx, n));
}

void TfsArrayHelper::SetValue(const Variant& v) {
    if (!ParentRef) return;
    if (Free) {
        int n = GivenIndexes(*this);
        if (n < 1) return;
        // Changes one element in a copy of the whole value and then assigns the copy back, so an
        // index out of range raises before the parent is written.
        Variant whole = ParentValue;
        Variant* cur = &whole;
        for (int i = 0; i < n; ++i) {
            Variant::Array& a = cur->MutableArray();
            int64_t k = Params(i)->FValue.AsInt64();
            if (k < 0 || k >= static_cast<int64_t>(a.size())) throw EVariantError(msg::ArrayIndexOutOfBounds);
            cur = &a[static_cast<size_t>(k)];
        }
        *cur = v;
        ParentRef->SetValue(whole);
        return;
    }
    int n = ParamCount();
    if (n < 1 || n > 3) return;
    Variant idx[3];
    for (int i = 0; i < n; ++i) idx[i] = Params(i)->FValue;
    // With known bounds the element is written directly in the parent's stored array, without
    // copying it or calling its SetValue.
    WriteElement(ParentRef->FValue, FlatIndex(idx, n), v);
}

TfsStringHelper::TfsStringHelper() : TfsCustomHelper("__StringHelper", fvtChar, "Char") {
    AddParam(std::make_unique<TfsParamItem>("p0", fvtInt, "Integer", false, false));
}

Variant TfsStringHelper::GetValue() {
    AnsiString s = ParentValue.AsString();
    int64_t k = Params(0)->FValue.AsInt64();
    if (k < 1 || k > static_cast<int64_t>(s.size())) return AnsiString();
    return AnsiString(1, s[static_cast<size_t>(k - 1)]);
}

void TfsStringHelper::SetValue(const Variant& v) {
    AnsiString s = ParentValue.AsString();
    int64_t k = Params(0)->FValue.AsInt64();
    AnsiString c = v.AsString();
    if (k < 1 || k > static_cast<int64_t>(s.size()) || c.empty()) return;
    // Only the first character of the new text is used: writing "xy" at 1 in "abc" gives "xbc".
    s[static_cast<size_t>(k - 1)] = c[0];
    if (ParentRef) ParentRef->SetValue(s);
}
