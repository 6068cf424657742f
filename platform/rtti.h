// Run-time type information: a registry of classes (created by name, with
// their ancestor chain) and their published properties in declaration order,
// base-class properties first, each with its kind, type, declared default and
// stored rule, read and written by name. Classes are described once with a
// builder (DescribeClass), and those that streams may create by name are
// registered (RegisterClass, which describes them too):
//
//   RegisterClass<TFoo, TBase>("TFoo")
//       .Property("Left", &TFoo::GetLeft, &TFoo::SetLeft)
//       .Property("HAlign", &TFoo::FHAlign).Default(haLeft)
//       .Property("Style", &TFoo::GetStyle, &TFoo::SetStyle).AsSet(EnumInfoFor<TFontStyle>())
//       .Redeclare("Color").Default(clNone);
//
// The kind follows the getter's type: bool and enums are enumerations,
// other integers integers (64-bit ones their own kind), floating types
// floats, AnsiString (TSparseString too), WideString and Variant
// themselves; a pointer to a TStringList or TWideStrings is a string list,
// to a component a component reference, to any other object a nested
// persistent object.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "platform/component.h"
#include "platform/exception.h"
#include "platform/sparse_string.h"
#include "platform/strings.h"
#include "platform/variant.h"

class TStringList;
class TWideStrings;
class TClassInfo;
template <class C>
class TClassBuilder;

// Describes T (its name, Base as its parent class or void for none, its
// properties) so that its objects carry type information.
template <class T, class Base = void>
TClassBuilder<T> DescribeClass(std::string_view name);
// Describes T and makes it findable by name (FindClass), so that streams
// can create its objects. Describing or registering a class again only adds
// the name; the builder then discards what it is given.
template <class T, class Base = void>
TClassBuilder<T> RegisterClass(std::string_view name);

QREP_EXCEPTION(EPropertyError, Exception)

namespace msg {
inline constexpr const char* UnknownProperty = "Unknown property: %s";
inline constexpr const char* InvalidPropertyType = "Invalid property type: %s";
inline constexpr const char* ReadOnlyProperty = "Property %s is read-only";
inline constexpr const char* InvalidPropertyValue = "Invalid value %s of property %s";
}  // namespace msg

enum class TPropKind : uint8_t {
    pkInteger,
    pkChar,
    pkEnumeration,   // Booleans included
    pkSet,           // a bit mask, bit n for the n-th element
    pkFloat,         // dates and times too
    pkString,        // 8-bit
    pkWString,
    pkVariant,
    pkClass,         // a nested persistent object, held by its owner
    pkComponent,     // a reference to a component
    pkStrings,       // TStringList
    pkWideStrings,   // TWideStrings
    pkMethod,        // an event; no accessors
    pkInt64
};

// Value names of an enumeration (the ordinal is the index), or the element
// names of a set.
struct TEnumInfo {
    AnsiString Name;
    std::vector<AnsiString> Values;
    int Count() const { return static_cast<int>(Values.size()); }
    // Ordinal of a value name ignoring case; -1 when there is none.
    int ValueOf(std::string_view name) const;
    // Empty for an ordinal out of range.
    const AnsiString& NameOf(int64_t ordinal) const;
};

// One description per enumeration type, filled by RegisterEnum.
template <class E>
TEnumInfo& EnumInfoFor() {
    static TEnumInfo info;
    return info;
}
template <>
TEnumInfo& EnumInfoFor<bool>();  // "False", "True"

template <class E>
const TEnumInfo& RegisterEnum(std::string_view name, std::initializer_list<const char*> values) {
    TEnumInfo& info = EnumInfoFor<E>();
    if (info.Values.empty()) {
        info.Name = AnsiString(name);
        for (const char* v : values) info.Values.emplace_back(v);
    }
    return info;
}

class TPropInfo {
public:
    const AnsiString& Name() const { return FName; }
    TPropKind Kind() const { return FKind; }
    bool IsOrdinal() const;  // integer, character, enumeration, set, 64-bit
    // Value names of an enumeration, element names of a set.
    const TEnumInfo* EnumType() const { return FEnum; }
    // The class of a nested object or component reference.
    const TClassInfo* PropClass() const { return FClass; }
    bool HasDefault() const { return FDefault.has_value(); }
    int64_t Default() const { return FDefault.value_or(0); }
    bool IsStored(TObject& obj) const;
    bool CanRead() const;
    bool CanWrite() const;

    // Typed access; EPropertyError when the kind has no such access or the
    // property no setter.
    int64_t GetOrd(TObject& obj) const;
    void SetOrd(TObject& obj, int64_t v) const;
    double GetFloat(TObject& obj) const;
    void SetFloat(TObject& obj, double v) const;
    AnsiString GetStr(TObject& obj) const;
    void SetStr(TObject& obj, const AnsiString& v) const;
    WideString GetWideStr(TObject& obj) const;
    void SetWideStr(TObject& obj, const WideString& v) const;
    Variant GetVariant(TObject& obj) const;
    void SetVariant(TObject& obj, const Variant& v) const;
    // Nested objects and component references; setting a reference to an
    // object of another class raises EPropertyError.
    TObject* GetObject(TObject& obj) const;
    void SetObject(TObject& obj, TObject* v) const;
    TStringList* GetStrings(TObject& obj) const;
    TWideStrings* GetWideStrings(TObject& obj) const;

private:
    template <class C>
    friend class TClassBuilder;
    friend class TClassInfo;
    [[noreturn]] void WrongType() const;
    [[noreturn]] void NoSetter() const;

    AnsiString FName;
    TPropKind FKind = TPropKind::pkInteger;
    const TEnumInfo* FEnum = nullptr;
    const TClassInfo* FClass = nullptr;
    std::optional<int64_t> FDefault;
    bool FStoredConst = true;
    std::function<bool(TObject&)> FStoredFn;

    std::function<int64_t(TObject&)> FGetOrd;
    std::function<void(TObject&, int64_t)> FSetOrd;
    std::function<double(TObject&)> FGetFloat;
    std::function<void(TObject&, double)> FSetFloat;
    std::function<AnsiString(TObject&)> FGetStr;
    std::function<void(TObject&, const AnsiString&)> FSetStr;
    std::function<WideString(TObject&)> FGetWideStr;
    std::function<void(TObject&, const WideString&)> FSetWideStr;
    std::function<Variant(TObject&)> FGetVariant;
    std::function<void(TObject&, const Variant&)> FSetVariant;
    std::function<TObject*(TObject&)> FGetObject;
    std::function<void(TObject&, TObject*)> FSetObject;
    std::function<TStringList*(TObject&)> FGetStrings;
    std::function<TWideStrings*(TObject&)> FGetWideStrings;

    // A redeclaration keeps the base's property and changes only these.
    bool FRedeclare = false;
    bool FOverrideDefault = false;
    bool FOverrideStored = false;
};

class TClassInfo {
public:
    TClassInfo() = default;
    TClassInfo(const TClassInfo&) = delete;
    TClassInfo& operator=(const TClassInfo&) = delete;

    const AnsiString& Name() const { return FName; }
    const TClassInfo* Parent() const { return FParent; }
    // This class or one of its ancestors.
    bool InheritsFrom(const TClassInfo* other) const;
    bool InheritsFrom(std::string_view name) const;  // ignoring case
    bool CanCreate() const { return FCreate != nullptr; }
    // A new object of the class; none for an abstract class.
    std::unique_ptr<TObject> Create() const;

    // Base-class properties first, each class's in declaration order; a
    // redeclared property keeps its base position.
    const std::vector<const TPropInfo*>& Properties() const {
        if (!FFrozen.load(std::memory_order_acquire)) Freeze();
        return FAll;
    }
    // By name ignoring case; none when the class has no such property.
    const TPropInfo* FindProperty(std::string_view name) const;

private:
    template <class C>
    friend class TClassBuilder;
    template <class T, class Base>
    friend TClassBuilder<T> DescribeClass(std::string_view name);
    template <class T, class Base>
    friend TClassBuilder<T> RegisterClass(std::string_view name);
    void Freeze() const;
    static void Describe(TClassInfo& info, std::type_index type);
    static void AddName(TClassInfo& info);

    AnsiString FName;
    const TClassInfo* FParent = nullptr;
    TObject* (*FCreate)() = nullptr;
    bool FDescribed = false;
    bool FRegistered = false;  // findable by name
    std::vector<std::unique_ptr<TPropInfo>> FOwn;

    mutable std::once_flag FFrozenOnce;
    mutable std::atomic<bool> FFrozen{false};
    mutable std::vector<const TPropInfo*> FAll;
    mutable std::vector<std::unique_ptr<TPropInfo>> FMerged;  // redeclarations made whole
    mutable std::unordered_map<std::string, const TPropInfo*, TIdentHash, TIdentEqual> FIndex;

    friend const TClassInfo* FindClass(std::string_view name);
};

// One description per C++ class; registered ones carry a name.
template <class T>
TClassInfo& ClassInfoFor() {
    static TClassInfo info;
    return info;
}

// A registered class by name ignoring case, or none.
const TClassInfo* FindClass(std::string_view name);
// The registered class of an object's dynamic type, or none.
const TClassInfo* ClassInfoOf(const TObject& obj);
// The registered name of the object's class, else its ClassName().
AnsiString ClassNameOf(const TObject& obj);
bool IsA(const TObject& obj, const TClassInfo* cls);
const TPropInfo* GetPropInfo(const TObject& obj, std::string_view name);

// Typed access by name; EPropertyError ("Unknown property: X") when the
// object's class has no such property.
int64_t GetOrdProp(TObject& obj, std::string_view name);
void SetOrdProp(TObject& obj, std::string_view name, int64_t v);
double GetFloatProp(TObject& obj, std::string_view name);
void SetFloatProp(TObject& obj, std::string_view name, double v);
AnsiString GetStrProp(TObject& obj, std::string_view name);
void SetStrProp(TObject& obj, std::string_view name, const AnsiString& v);
WideString GetWideStrProp(TObject& obj, std::string_view name);
void SetWideStrProp(TObject& obj, std::string_view name, const WideString& v);
Variant GetVariantProp(TObject& obj, std::string_view name);
void SetVariantProp(TObject& obj, std::string_view name, const Variant& v);
TObject* GetObjectProp(TObject& obj, std::string_view name);
void SetObjectProp(TObject& obj, std::string_view name, TObject* v);
// Enumerations by value name.
AnsiString GetEnumProp(TObject& obj, std::string_view name);
void SetEnumProp(TObject& obj, std::string_view name, std::string_view value);

namespace rtti_detail {

template <class R>
constexpr bool kIsPointer = std::is_pointer_v<R>;
template <class R>
using Pointee = std::remove_cv_t<std::remove_pointer_t<R>>;

template <class C, class S, class V>
void Store(S set, C& obj, V&& v) {
    if constexpr (std::is_member_object_pointer_v<S>) obj.*set = std::forward<V>(v);
    else std::invoke(set, obj, std::forward<V>(v));
}

}  // namespace rtti_detail

template <class C>
class TClassBuilder {
public:
    explicit TClassBuilder(TClassInfo* info) : FInfo(info) {}

    // A getter and a setter (member functions or fields); the setter may be
    // nullptr for a read-only property.
    template <class G, class S>
    TClassBuilder& Property(std::string_view name, G get, S set) {
        auto p = std::make_unique<TPropInfo>();
        p->FName = AnsiString(name);
        Bind(*p, get, set);
        return Add(std::move(p));
    }
    // A field read and written directly, or a getter alone (read-only).
    template <class G>
    TClassBuilder& Property(std::string_view name, G get) {
        if constexpr (std::is_member_object_pointer_v<G>) return Property(name, get, get);
        else return Property(name, get, nullptr);
    }
    // An event property: listed, never read or written.
    TClassBuilder& Method(std::string_view name) {
        auto p = std::make_unique<TPropInfo>();
        p->FName = AnsiString(name);
        p->FKind = TPropKind::pkMethod;
        return Add(std::move(p));
    }
    // The base's property again, with the default or stored rule that
    // follows changed.
    TClassBuilder& Redeclare(std::string_view name) {
        auto p = std::make_unique<TPropInfo>();
        p->FName = AnsiString(name);
        p->FRedeclare = true;
        return Add(std::move(p));
    }

    template <class V>
    TClassBuilder& Default(V v) {
        Last().FDefault = static_cast<int64_t>(v);
        Last().FOverrideDefault = true;
        return *this;
    }
    TClassBuilder& NoDefault() {
        Last().FDefault.reset();
        Last().FOverrideDefault = true;
        return *this;
    }
    TClassBuilder& Stored(bool stored) {
        Last().FStoredConst = stored;
        Last().FStoredFn = nullptr;
        Last().FOverrideStored = true;
        return *this;
    }
    TClassBuilder& Stored(bool (C::*fn)() const) {
        Last().FStoredConst = true;
        Last().FStoredFn = [fn](TObject& o) { return (static_cast<C&>(o).*fn)(); };
        Last().FOverrideStored = true;
        return *this;
    }
    // An integer property that is a set of the given elements.
    TClassBuilder& AsSet(const TEnumInfo& elements) {
        Ordinal().FKind = TPropKind::pkSet;
        Last().FEnum = &elements;
        return *this;
    }
    // An integer property whose values are named.
    TClassBuilder& AsEnum(const TEnumInfo& values) {
        Ordinal().FKind = TPropKind::pkEnumeration;
        Last().FEnum = &values;
        return *this;
    }

private:
    TClassBuilder& Add(std::unique_ptr<TPropInfo> p) {
        if (FInfo->FFrozen) throw EPropertyError("Class " + FInfo->FName + " is in use; register its properties first");
        FInfo->FOwn.push_back(std::move(p));
        return *this;
    }
    TPropInfo& Last() {
        if (FInfo->FOwn.empty()) throw EPropertyError("No property to modify");
        return *FInfo->FOwn.back();
    }
    TPropInfo& Ordinal() {
        TPropInfo& p = Last();
        if (!p.FGetOrd) throw EPropertyError(Format(msg::InvalidPropertyType, {p.FName}));
        return p;
    }

    template <class G, class S>
    static void Bind(TPropInfo& p, G get, S set) {
        using R = std::remove_cvref_t<std::invoke_result_t<G, C&>>;
        constexpr bool kHasSetter = !std::is_null_pointer_v<S>;
        auto self = [](TObject& o) -> C& { return static_cast<C&>(o); };
        if constexpr (std::is_same_v<R, bool> || std::is_enum_v<R> || std::is_integral_v<R>) {
            if constexpr (std::is_same_v<R, bool> || std::is_enum_v<R>) {
                p.FKind = TPropKind::pkEnumeration;
                p.FEnum = &EnumInfoFor<R>();
            } else if constexpr (std::is_same_v<R, char> || std::is_same_v<R, char16_t>) {
                p.FKind = TPropKind::pkChar;
            } else if constexpr (sizeof(R) == 8) {
                p.FKind = TPropKind::pkInt64;
            } else {
                p.FKind = TPropKind::pkInteger;
            }
            p.FGetOrd = [get, self](TObject& o) { return static_cast<int64_t>(std::invoke(get, self(o))); };
            if constexpr (kHasSetter)
                p.FSetOrd = [set, self](TObject& o, int64_t v) { rtti_detail::Store(set, self(o), static_cast<R>(v)); };
        } else if constexpr (std::is_floating_point_v<R>) {
            p.FKind = TPropKind::pkFloat;
            p.FGetFloat = [get, self](TObject& o) { return static_cast<double>(std::invoke(get, self(o))); };
            if constexpr (kHasSetter)
                p.FSetFloat = [set, self](TObject& o, double v) { rtti_detail::Store(set, self(o), static_cast<R>(v)); };
        } else if constexpr (std::is_same_v<R, AnsiString>) {
            p.FKind = TPropKind::pkString;
            p.FGetStr = [get, self](TObject& o) { return AnsiString(std::invoke(get, self(o))); };
            if constexpr (kHasSetter)
                p.FSetStr = [set, self](TObject& o, const AnsiString& v) { rtti_detail::Store(set, self(o), v); };
        } else if constexpr (std::is_same_v<R, TSparseString>) {
            // Read and written as an AnsiString field is.
            p.FKind = TPropKind::pkString;
            p.FGetStr = [get, self](TObject& o) { return std::invoke(get, self(o)).Str(); };
            if constexpr (kHasSetter)
                p.FSetStr = [set, self](TObject& o, const AnsiString& v) { rtti_detail::Store(set, self(o), v); };
        } else if constexpr (std::is_same_v<R, WideString>) {
            p.FKind = TPropKind::pkWString;
            p.FGetWideStr = [get, self](TObject& o) { return WideString(std::invoke(get, self(o))); };
            if constexpr (kHasSetter)
                p.FSetWideStr = [set, self](TObject& o, const WideString& v) { rtti_detail::Store(set, self(o), v); };
        } else if constexpr (std::is_same_v<R, Variant>) {
            p.FKind = TPropKind::pkVariant;
            p.FGetVariant = [get, self](TObject& o) { return Variant(std::invoke(get, self(o))); };
            if constexpr (kHasSetter)
                p.FSetVariant = [set, self](TObject& o, const Variant& v) { rtti_detail::Store(set, self(o), v); };
        } else if constexpr (rtti_detail::kIsPointer<R>) {
            using P = rtti_detail::Pointee<R>;
            if constexpr (std::is_base_of_v<TWideStrings, P>) {
                p.FKind = TPropKind::pkWideStrings;
                p.FGetWideStrings = [get, self](TObject& o) -> TWideStrings* { return std::invoke(get, self(o)); };
            } else {
                static_assert(std::is_base_of_v<TObject, P>, "unsupported property type");
                if constexpr (std::is_base_of_v<TStringList, P>) {
                    p.FKind = TPropKind::pkStrings;
                    p.FGetStrings = [get, self](TObject& o) -> TStringList* { return std::invoke(get, self(o)); };
                } else if constexpr (std::is_base_of_v<TComponent, P>) {
                    p.FKind = TPropKind::pkComponent;
                } else {
                    p.FKind = TPropKind::pkClass;
                }
                p.FClass = &ClassInfoFor<P>();
                p.FGetObject = [get, self](TObject& o) -> TObject* { return std::invoke(get, self(o)); };
                if constexpr (kHasSetter)
                    p.FSetObject = [set, self](TObject& o, TObject* v) {
                        P* typed = nullptr;
                        if (v && !(typed = dynamic_cast<P*>(v)))
                            throw EPropertyError(Format(msg::InvalidPropertyType, {ClassNameOf(*v)}));
                        rtti_detail::Store(set, self(o), typed);
                    };
            }
        } else {
            static_assert(sizeof(R) == 0, "unsupported property type");
        }
    }

    TClassInfo* FInfo;
    std::unique_ptr<TClassInfo> FDiscard;

    template <class T, class Base>
    friend TClassBuilder<T> DescribeClass(std::string_view name);
};

template <class T, class Base>
TClassBuilder<T> DescribeClass(std::string_view name) {
    static_assert(std::is_base_of_v<TObject, T>, "described classes derive from TObject");
    TClassInfo& info = ClassInfoFor<T>();
    if (info.FDescribed) {
        TClassBuilder<T> b(nullptr);
        b.FDiscard = std::make_unique<TClassInfo>();
        b.FInfo = b.FDiscard.get();
        return b;
    }
    info.FName = AnsiString(name);
    if constexpr (!std::is_void_v<Base>) {
        static_assert(std::is_base_of_v<Base, T>, "Base must be a base class of T");
        info.FParent = &ClassInfoFor<Base>();
    }
    if constexpr (std::is_default_constructible_v<T> && !std::is_abstract_v<T>)
        info.FCreate = +[]() -> TObject* { return new T(); };
    TClassInfo::Describe(info, std::type_index(typeid(T)));
    return TClassBuilder<T>(&info);
}

template <class T, class Base>
TClassBuilder<T> RegisterClass(std::string_view name) {
    TClassBuilder<T> b = DescribeClass<T, Base>(name);
    TClassInfo::AddName(ClassInfoFor<T>());
    return b;
}
