/*
 * Holds the run-time class registry and the property access built on it. ClassInfoOf leads from an
 * object's type to its TClassInfo, FindProperty finds a property there by name, and TPropInfo
 * calls the accessor kept for it; the functions ending in Prop chain these steps for callers that
 * have only a name. Describe enters a class by C++ type and AddName enters it by name, both under
 * one lock. A class flattens its property list once, at the first lookup, so its properties must
 * be declared before then.
 */
#include "platform/rtti.h"

#include <shared_mutex>

#include "platform/string_list.h"
#include "platform/wide_strings.h"

namespace {

// The maps hold plain pointers and own nothing, so each TClassInfo must outlive its use here. Lock
// guards both maps: shared for lookups, exclusive for additions.
struct Registry {
    std::shared_mutex Lock;
    std::unordered_map<std::string, const TClassInfo*, TIdentHash, TIdentEqual> ByName;
    std::unordered_map<std::type_index, const TClassInfo*> ByType;
};

// A function-local static, so that static initializers such as kPlatformClasses find the registry
// built whenever they run.
Registry& Classes() {
    static Registry r;
    return r;
}

// GetPropInfo gives null for an undescribed class as well as for an unknown name, so both end in
// the same exception.
const TPropInfo& Prop(const TObject& obj, std::string_view name) {
    const TPropInfo* p = GetPropInfo(obj, name);
    if (!p) throw EPropertyError(Format(msg::UnknownProperty, {name}));
    return *p;
}

}  // namespace

// The position in the list is the ordinal, so "False" must come first to match 0.
template <>
TEnumInfo& EnumInfoFor<bool>() {
    static TEnumInfo info{"Boolean", {"False", "True"}};
    return info;
}

int TEnumInfo::ValueOf(std::string_view name) const {
    for (size_t i = 0; i < Values.size(); ++i)
        if (SameIdent(Values[i], name)) return static_cast<int>(i);
    return -1;
}

// An ordinal out of range gives an empty name instead of an error; GetEnumProp relies on this to
// fall back to the number. The static string keeps the returned reference valid.
const AnsiString& TEnumInfo::NameOf(int64_t ordinal) const {
    static const AnsiString kNone;
    if (ordinal < 0 || ordinal >= static_cast<int64_t>(Values.size())) return kNone;
    return Values[static_cast<size_t>(ordinal)];
}

// --- TPropInfo ---

bool TPropInfo::IsOrdinal() const {
    switch (FKind) {
    case TPropKind::pkInteger:
    case TPropKind::pkChar:
    case TPropKind::pkEnumeration:
    case TPropKind::pkSet:
    case TPropKind::pkInt64: return true;
    default: return false;
    }
}

// A stored function, when set, takes precedence over the constant.
bool TPropInfo::IsStored(TObject& obj) const {
    if (FStoredFn) return FStoredFn(obj);
    return FStoredConst;
}

bool TPropInfo::CanRead() const {
    return FGetOrd || FGetFloat || FGetStr || FGetWideStr || FGetVariant || FGetObject || FGetStrings ||
           FGetWideStrings;
}

// String lists have getters only, so a property that is a list reads as not writable here.
bool TPropInfo::CanWrite() const {
    return FSetOrd || FSetFloat || FSetStr || FSetWideStr || FSetVariant || FSetObject;
}

// Both helpers must throw and never return: the accessors go straight on to call the function they
// have just found empty.
void TPropInfo::WrongType() const { throw EPropertyError(Format(msg::InvalidPropertyType, {FName})); }
void TPropInfo::NoSetter() const { throw EPropertyError(Format(msg::ReadOnlyProperty, {FName})); }

// The getter that is filled in tells the property's type, so an empty one means the caller asked
// for the wrong type.
int64_t TPropInfo::GetOrd(TObject& obj) const {
    if (!FGetOrd) WrongType();
    return FGetOrd(obj);
}

void TPropInfo::SetOrd(TObject& obj, int64_t v) const {
    // The getter is tested first, even for writing: without it the property is of another type,
    // and only with it does a missing setter mean read-only. Swapping the tests would report a
    // type mismatch as a read-only property. The other setters keep this order.
    if (!FGetOrd) WrongType();
    if (!FSetOrd) NoSetter();
    FSetOrd(obj, v);
}

double TPropInfo::GetFloat(TObject& obj) const {
    if (!FGetFloat) WrongType();
    return FGetFloat(obj);
}

void TPropInfo::SetFloat(TObject& obj, double v) const {
    if (!FGetFloat) WrongType();
    if (!FSetFloat) NoSetter();
    FSetFloat(obj, v);
}

AnsiString TPropInfo::GetStr(TObject& obj) const {
    if (!FGetStr) WrongType();
    return FGetStr(obj);
}

void TPropInfo::SetStr(TObject& obj, const AnsiString& v) const {
    if (!FGetStr) WrongType();
    if (!FSetStr) NoSetter();
    FSetStr(obj, v);
}

WideString TPropInfo::GetWideStr(TObject& obj) const {
    if (!FGetWideStr) WrongType();
    return FGetWideStr(obj);
}

void TPropInfo::SetWideStr(TObject& obj, const WideString& v) const {
    if (!FGetWideStr) WrongType();
    if (!FSetWideStr) NoSetter();
    FSetWideStr(obj, v);
}

Variant TPropInfo::GetVariant(TObject& obj) const {
    if (!FGetVariant) WrongType();
    return FGetVariant(obj);
}

void TPropInfo::SetVariant(TObject& obj, const Variant& v) const {
    if (!FGetVariant) WrongType();
    if (!FSetVariant) NoSetter();
    FSetVariant(obj, v);
}

TObject* TPropInfo::GetObject(TObject& obj) const {
    if (!FGetObject) WrongType();
    return FGetObject(obj);
}

void TPropInfo::SetObject(TObject& obj, TObject* v) const {
    if (!FGetObject) WrongType();
    if (!FSetObject) NoSetter();
    FSetObject(obj, v);
}

TStringList* TPropInfo::GetStrings(TObject& obj) const {
    if (!FGetStrings) WrongType();
    return FGetStrings(obj);
}

TWideStrings* TPropInfo::GetWideStrings(TObject& obj) const {
    if (!FGetWideStrings) WrongType();
    return FGetWideStrings(obj);
}

// --- TClassInfo ---


bool TClassInfo::InheritsFrom(const TClassInfo* other) const {
    for (const TClassInfo* c = this; c; c = c->FParent)
        if (c == other) return true;
    return false;
}

bool TClassInfo::InheritsFrom(std::string_view name) const {
    for (const TClassInfo* c = this; c; c = c->FParent)
        if (SameIdent(c->FName, name)) return true;
    return false;
}

// Null for a class without a creator function; otherwise the caller owns the new object.
std::unique_ptr<TObject> TClassInfo::Create() const {
    if (!FCreate) return nullptr;
    return std::unique_ptr<TObject>(FCreate());
}

// Builds the full property list: the parent's properties first, then this class's own. A property
// whose name is already there takes over that slot, so the inherited order is kept. call_once lets
// threads race to the first lookup while one of them does the work.
void TClassInfo::Freeze() const {
    std::call_once(FFrozenOnce, [this] {
        if (FParent) FAll = FParent->Properties();
        auto indexOf = [this](std::string_view name) {
            for (size_t i = 0; i < FAll.size(); ++i)
                if (SameIdent(FAll[i]->FName, name)) return static_cast<int>(i);
            return -1;
        };
        for (const auto& own : FOwn) {
            const TPropInfo* p = own.get();
            const int at = indexOf(own->FName);
            if (own->FRedeclare) {
                if (at < 0) continue;  // nothing of that name to redeclare
                // A redeclaration copies the inherited entry, accessors included, and changes only
                // the default or stored rule it names. The parent's entry stays as it was.
                auto merged = std::make_unique<TPropInfo>(*FAll[static_cast<size_t>(at)]);
                if (own->FOverrideDefault) merged->FDefault = own->FDefault;
                if (own->FOverrideStored) {
                    merged->FStoredConst = own->FStoredConst;
                    merged->FStoredFn = own->FStoredFn;
                }
                p = merged.get();
                // Moving the unique_ptr does not move the object, so p stays valid while FMerged
                // owns it.
                FMerged.push_back(std::move(merged));
            }
            if (at >= 0) FAll[static_cast<size_t>(at)] = p;
            else FAll.push_back(p);
        }
        FIndex.reserve(FAll.size());
        for (const TPropInfo* p : FAll) FIndex.emplace(p->FName, p);
        // Must come last: the release store pairs with the acquire load in FindProperty, so a
        // thread that reads true also sees the finished FAll and FIndex.
        FFrozen.store(true, std::memory_order_release);
    });
}

const TPropInfo* TClassInfo::FindProperty(std::string_view name) const {
    if (!FFrozen.load(std::memory_order_acquire)) Freeze();
    auto it = FIndex.find(name);
    return it == FIndex.end() ? nullptr : it->second;
}

void TClassInfo::Describe(TClassInfo& info, std::type_index type) {
    Registry& r = Classes();
    std::unique_lock lock(r.Lock);
    // emplace keeps an existing entry, so a type never changes its class; the per-thread cache in
    // ClassInfoOf depends on that.
    r.ByType.emplace(type, &info);
    info.FDescribed = true;
}

void TClassInfo::AddName(TClassInfo& info) {
    Registry& r = Classes();
    std::unique_lock lock(r.Lock);
    // Adding the same class again does nothing. A different class under a taken name throws before
    // the map is touched.
    if (info.FRegistered) return;
    auto it = r.ByName.find(std::string_view(info.FName));
    if (it != r.ByName.end() && it->second != &info)
        throw EPropertyError("Class " + info.FName + " is already registered");
    r.ByName.emplace(info.FName, &info);
    info.FRegistered = true;
}

// Finds only classes entered through AddName; a class that was merely described gives null.
const TClassInfo* FindClass(std::string_view name) {
    Registry& r = Classes();
    std::shared_lock lock(r.Lock);
    auto it = r.ByName.find(name);
    return it == r.ByName.end() ? nullptr : it->second;
}

const TClassInfo* ClassInfoOf(const TObject& obj) {
    // A type once described keeps its class, so what this thread has found
    // is remembered by the address of the type's description: the registry's
    // lock and the hash of the type's name are then spared.
    struct TCached {
        const std::type_info* Type = nullptr;
        const TClassInfo* Class = nullptr;
    };
    // One cache per thread, so reading and filling it needs no lock.
    thread_local TCached cache[64];
    const std::type_info& type = typeid(obj);
    // The low four bits of the address say little because of alignment, so they are dropped, and
    // the next six choose among 64 slots. Types that share a slot merely replace each other, as
    // the full address is compared below.
    TCached& slot = cache[(reinterpret_cast<uintptr_t>(&type) >> 4) & 63];
    if (slot.Type == &type) return slot.Class;
    Registry& r = Classes();
    std::shared_lock lock(r.Lock);
    auto it = r.ByType.find(std::type_index(type));
    // A miss is not cached, so a type described later is still found.
    if (it == r.ByType.end()) return nullptr;
    slot = {&type, it->second};
    return it->second;
}

// An undescribed class falls back to the name the object itself reports.
AnsiString ClassNameOf(const TObject& obj) {
    const TClassInfo* c = ClassInfoOf(obj);
    return c ? c->Name() : AnsiString(obj.ClassName());
}

// False when the object's class is undescribed or cls is null.
bool IsA(const TObject& obj, const TClassInfo* cls) {
    const TClassInfo* c = ClassInfoOf(obj);
    return c && cls && c->InheritsFrom(cls);
}

const TPropInfo* GetPropInfo(const TObject& obj, std::string_view name) {
    const TClassInfo* c = ClassInfoOf(obj);
    return c ? c->FindProperty(name) : nullptr;
}

// Each of these looks the property up by name on every call. Code that visits one property many
// times can keep the pointer from GetPropInfo instead.
int64_t GetOrdProp(TObject& obj, std::string_view name) { return Prop(obj, name).GetOrd(obj); }
void SetOrdProp(TObject& obj, std::string_view name, int64_t v) { Prop(obj, name).SetOrd(obj, v); }
double GetFloatProp(TObject& obj, std::string_view name) { return Prop(obj, name).GetFloat(obj); }
void SetFloatProp(TObject& obj, std::string_view name, double v) { Prop(obj, name).SetFloat(obj, v); }
AnsiString GetStrProp(TObject& obj, std::string_view name) { return Prop(obj, name).GetStr(obj); }
void SetStrProp(TObject& obj, std::string_view name, const AnsiString& v) { Prop(obj, name).SetStr(obj, v); }
WideString GetWideStrProp(TObject& obj, std::string_view name) { return Prop(obj, name).GetWideStr(obj); }
void SetWideStrProp(TObject& obj, std::string_view name, const WideString& v) {
    Prop(obj, name).SetWideStr(obj, v);
}
Variant GetVariantProp(TObject& obj, std::string_view name) { return Prop(obj, name).GetVariant(obj); }
void SetVariantProp(TObject& obj, std::string_view name, const Variant& v) { Prop(obj, name).SetVariant(obj, v); }
TObject* GetObjectProp(TObject& obj, std::string_view name) { return Prop(obj, name).GetObject(obj); }
void SetObjectProp(TObject& obj, std::string_view name, TObject* v) { Prop(obj, name).SetObject(obj, v); }

AnsiString GetEnumProp(TObject& obj, std::string_view name) {
    const TPropInfo& p = Prop(obj, name);
    if (p.Kind() != TPropKind::pkEnumeration || !p.EnumType())
        throw EPropertyError(Format(msg::InvalidPropertyType, {name}));
    const int64_t v = p.GetOrd(obj);
    const AnsiString& s = p.EnumType()->NameOf(v);
    // An ordinal without a name is returned as its number in text.
    return s.empty() ? IntToStr(v) : s;
}

// Takes the name of a value, not its number; an unknown name throws before the object is changed.
void SetEnumProp(TObject& obj, std::string_view name, std::string_view value) {
    const TPropInfo& p = Prop(obj, name);
    if (p.Kind() != TPropKind::pkEnumeration || !p.EnumType())
        throw EPropertyError(Format(msg::InvalidPropertyType, {name}));
    const int v = p.EnumType()->ValueOf(value);
    if (v < 0) throw EPropertyError(Format(msg::InvalidPropertyValue, {value, name}));
    p.SetOrd(obj, v);
}

namespace {
// Runs during static initialization for its side effects; the constant only gives the lambda
// something to initialize. Name is marked as not stored, so IsStored answers false for it, and Tag
// has the default 0.
const bool kPlatformClasses = [] {
    DescribeClass<TObject>("TObject");
    DescribeClass<TPersistent, TObject>("TPersistent");
    DescribeClass<TComponent, TPersistent>("TComponent")
        .Property("Name", &TComponent::Name, &TComponent::SetName).Stored(false)
        .Property("Tag", &TComponent::Tag).Default(0);
    DescribeClass<TStringList, TPersistent>("TStringList");
    return true;
}();
}  // namespace
