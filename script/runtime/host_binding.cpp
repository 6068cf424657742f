/*
 * Connects host functions, classes, properties, components and events to a script, and turns
 * script reads, writes and calls into host actions. Declaration texts are parsed into cached
 * shapes, resolved against one script's types, and become helpers owned by a class variable or by
 * the script itself. When script code uses a helper, GetValue or SetValue takes the object from
 * ParentValue and goes to a host callback or to the property's runtime type information. Events
 * run the other way: an adapter packs the host's arguments, runs a script procedure and hands
 * changed values back. An ancestor class should be declared, with its default property, before its
 * descendants, because they copy that property when they are declared.
 */
#include "script/runtime/host_binding.h"

#include <cstdlib>
#include <mutex>
#include <unordered_map>

#include "platform/date_format.h"
#include "platform/format_settings.h"
#include "platform/number_format.h"
#include "platform/rtti.h"
#include "script/expr/expression.h"
#include "script/parser/parser.h"
#include "script/lib/modules.h"

namespace {
const char* const kNilObject = "Object reference is nil";

// Gives nullptr for a value that is not an object, so each caller decides whether a missing
// instance is an error.
TObject* Instance(const Variant& v) {
    return v.Type() == TVarType::varObject ? v.AsObject() : nullptr;
}

// Cuts a comma list into trimmed names and drops blank parts: " a, ,b " gives "a" and "b". The
// loop ends because a missing comma counts as one at list.size(), which puts start past the end.
void Split(const AnsiString& list, std::vector<AnsiString>& out) {
    size_t start = 0;
    while (start <= list.size()) {
        size_t comma = list.find(',', start);
        if (comma == AnsiString::npos) comma = list.size();
        AnsiString part = list.substr(start, comma - start);
        size_t b = part.find_first_not_of(" \t\r\n"), e = part.find_last_not_of(" \t\r\n");
        if (b != AnsiString::npos) out.push_back(part.substr(b, e - b + 1));
        start = comma + 1;
    }
}

// The type of a declared name; names not known count as classes.
void TypeOf(TfsScript* script, const AnsiString& name, TfsVarType& type, AnsiString& typeName) {
    // A parameter declared without a type arrives here with an empty name and becomes a Variant.
    if (name.empty()) {
        type = fvtVariant;
        typeName = "Variant";
        return;
    }
    // ResolveType leaves both outputs alone when it fails, so they are filled in here. This lets a
    // declaration mention a class that the script does not know yet.
    if (!script->ResolveType(name, type, typeName)) {
        type = fvtClass;
        typeName = name;
    }
}
}  // namespace

namespace {
// A variable of the named type; unknown type names count as classes.
std::unique_ptr<TfsVariable> NewTypedVariable(TfsScript* s, const AnsiString& name, const AnsiString& typeName) {
    TfsVarType t;
    AnsiString tn;
    TypeOf(s, typeName, t, tn);
    // Text and character types need the string variant of the variable class; the other types
    // share the plain one.
    if (t == fvtString || t == fvtChar) return std::make_unique<TfsStringVariable>(name, t, tn);
    return std::make_unique<TfsVariable>(name, t, tn);
}

// Shared by class methods and script-level methods. The caller still has to set OnCall or
// OnCallNew and pass the result on to an owner; an empty description falls back to the method
// name.
std::unique_ptr<TfsMethodHelper> NewMethod(TfsScript* s, const AnsiString& declaration, const AnsiString& category,
                                           const AnsiString& description) {
    auto m = fsParseDeclaration(declaration, s);
    m->Category = category;
    m->Description = description.empty() ? m->Name() : description;
    m->Script = s;
    return m;
}
}  // namespace

// ---- declaration texts ----

namespace {
// Parsers with the default settings, made once per thread: setting one up
// costs more than reading a declaration with it.
TfsParser& DeclarationParser(bool extended, int which) {
    // Two parsers of each sort exist so that a result type can be read with number 1 while number
    // 0 keeps its place in the parameter list.
    struct TParsers {
        TParsers() {
            // Extended parsers also accept the characters 128 to 255 in identifiers, so names with
            // national letters are read as one word.
            for (TfsParser* p : {&Extended[0], &Extended[1]})
                for (int c = 128; c < 256; ++c) p->IdentChars[c] = true;
        }
        TfsParser Plain[2], Extended[2];
    };
    thread_local TParsers parsers;
    return extended ? parsers.Extended[which] : parsers.Plain[which];
}

// What a declaration text says, before its type names mean anything in a
// script: read once per thread for each text.
struct TDeclParam {
    // Type names stay plain text here because the same shape serves scripts that may give a name
    // different meanings.
    AnsiString Name, TypeName;
    bool IsVar = false, HasDefault = false;
    Variant Literal = Variant::Null();  // a number or text default
    AnsiString DefaultName;             // or the item whose value it is
};
// Once cached, a shape is shared as const, so nothing that depends on a particular script may be
// stored in it.
struct TDeclShape {
    AnsiString Name, ResultType;
    bool IsMacro = false, IsFunc = false, IsCtor = false, HasResultType = false;
    std::vector<TDeclParam> Params;
};

// Reads the text in one pass. "function F(a, b: String; c: Integer = 1): Integer" gives Name "F",
// ResultType "Integer" and three parameters: a and b as String, c as Integer with the literal 1.
std::shared_ptr<const TDeclShape> ReadDeclaration(const AnsiString& syntax, bool extended) {
    auto d = std::make_shared<TDeclShape>();
    TfsParser& p = DeclarationParser(extended, 0);
    p.SetText(syntax);
    AnsiString kind = p.ReadWord();
    // The macro mark is glued to the kind word: "macrofunction" sets IsMacro and leaves "function"
    // for the tests below.
    if (kind.size() >= 5 && SameText(kind.substr(0, 5), "macro")) {
        d->IsMacro = true;
        kind = kind.substr(5);
    }
    d->Name = p.ReadWord();
    d->IsFunc = SameText(kind, "function");
    d->IsCtor = SameText(kind, "constructor");
    if (d->IsFunc) {
        // The result type follows the last colon, provided no closing bracket comes after it. In
        // "function F(a: Integer)" the colon belongs to the parameter, so there is no result type;
        // in "function F: Integer" there is no bracket and the colon counts.
        size_t colon = syntax.rfind(':');
        size_t close = syntax.rfind(')');
        if (colon != AnsiString::npos && (close == AnsiString::npos || colon > close)) {
            TfsParser& t = DeclarationParser(extended, 1);
            t.SetText(syntax.substr(colon + 1));
            d->HasResultType = true;
            d->ResultType = t.ReadWord();
        }
    }
    p.SkipBlanks();
    // Without an opening bracket there are no parameters, and the result type has been read
    // already.
    if (p.ReadSymbol() != "(") return d;
    for (;;) {
        p.SkipBlanks();
        bool varParam = false;
        AnsiString w = p.ReadWord();
        if (SameText(w, "var")) {
            varParam = true;
            w = p.ReadWord();
        } else if (SameText(w, "const")) {
            w = p.ReadWord();
        }
        // No word where a parameter name should be ends the list, which also covers empty brackets
        // as in "F()".
        if (w.empty()) break;
        std::vector<AnsiString> names{w};
        for (;;) {
            p.SkipBlanks();
            // ReadSymbol moves the parser on, so the position is kept and restored when the symbol
            // turns out not to be the expected one. Otherwise the colon after the last name would
            // be lost.
            int at = p.Position();
            if (p.ReadSymbol() != ",") {
                p.SetPosition(at);
                break;
            }
            names.push_back(p.ReadWord());
        }
        // Names listed together share this one description: type, var mark and default are read
        // once and then copied for each name.
        TDeclParam group;
        group.IsVar = varParam;
        p.SkipBlanks();
        int at = p.Position();
        if (p.ReadSymbol() == ":") group.TypeName = p.ReadWord();
        else p.SetPosition(at);
        p.SkipBlanks();
        at = p.Position();
        if (p.ReadSymbol() == "=") {
            group.HasDefault = true;
            p.SkipBlanks();
            AnsiString v;
            // The forms of a default are tried in turn: number, quoted text, minus sign with a
            // number, and finally the name of an item. An empty result means that the form did not
            // match.
            if (!(v = p.ReadNumber()).empty()) {
                int64_t i;
                if (TryStrToInt64(v, i)) group.Literal = Variant(static_cast<int32_t>(i));
                else group.Literal = Variant(std::strtod(v.c_str(), nullptr));
            } else if (!(v = p.ReadQuoted()).empty()) {
                // Drops the quote at each end, so a default of two quotes with nothing between
                // them becomes an empty string.
                group.Literal = Variant(v.substr(1, v.size() - 2));
            } else if (p.ReadSymbol() == "-") {
                v = p.ReadNumber();
                // A point or an exponent makes the value a floating-point one: "-5" becomes the
                // integer -5, "-1.5" the double -1.5.
                group.Literal = v.find_first_of(".eE") == AnsiString::npos
                                    ? Variant(-static_cast<int32_t>(std::atoi(v.c_str())))
                                    : Variant(-std::atof(v.c_str()));
            } else {
                // The name can't be looked up yet, as no script is involved here;
                // fsParseDeclaration replaces it with the item's value.
                group.DefaultName = p.ReadWord();
            }
        } else {
            p.SetPosition(at);
        }
        for (const AnsiString& n : names) {
            group.Name = n;
            d->Params.push_back(group);
        }
        p.SkipBlanks();
        AnsiString sep = p.ReadSymbol();
        // A semicolon leads to the next group. Another symbol, normally the closing bracket, ends
        // the list.
        if (sep != ";") break;
    }
    return d;
}

// Returns the parsed shape of a text, reading it on first use. The cache belongs to the thread and
// so needs no lock. Clearing a full cache does not harm shapes still in use, because callers hold
// them by shared_ptr.
std::shared_ptr<const TDeclShape> Declaration(const AnsiString& syntax, bool extended) {
    using TCache = std::unordered_map<AnsiString, std::shared_ptr<const TDeclShape>>;
    thread_local TCache cache[2];
    // The two modes have separate caches because the same text can split into different words once
    // extended characters count as letters.
    TCache& c = cache[extended ? 1 : 0];
    if (auto it = c.find(syntax); it != c.end()) return it->second;
    // Hosts declare a fixed set of texts; one that makes them up as it goes
    // must not make the cache grow without end.
    if (c.size() >= 8192) c.clear();
    std::shared_ptr<const TDeclShape> d = ReadDeclaration(syntax, extended);
    c.emplace(syntax, d);
    return d;
}
}  // namespace

// Builds a new helper on each call, since types and named defaults depend on the script; just the
// parsing is shared. The caller owns the result.
std::unique_ptr<TfsMethodHelper> fsParseDeclaration(const AnsiString& syntax, TfsScript* script) {
    const std::shared_ptr<const TDeclShape> d = Declaration(syntax, script && script->ExtendedIdentChars);
    TfsVarType type = fvtVariant;
    AnsiString typeName = "Variant";
    if (d->HasResultType) TypeOf(script, d->ResultType, type, typeName);
    // This overrides the result type found above. AddConstructor later replaces the type name with
    // that of the class.
    if (d->IsCtor) {
        type = fvtConstructor;
        typeName = "Constructor";
    }
    auto m = std::make_unique<TfsMethodHelper>(d->Name, type, typeName);
    m->Syntax = syntax;
    m->IsFunction = d->IsFunc;
    m->IsMacro = d->IsMacro;
    // Plain methods can't be assigned to: SetValue passes a write on just for an index property
    // that is not read-only.
    m->IsReadOnly = true;
    for (const TDeclParam& dp : d->Params) {
        TfsVarType t;
        AnsiString tn;
        TypeOf(script, dp.TypeName, t, tn);
        // The word "array" denotes the built-in array type here, whatever TypeOf made of it.
        if (SameText(dp.TypeName, "array")) {
            t = fvtArray;
            tn = "Array";
        }
        Variant def = dp.Literal;
        // A named default is read now, not at call time, so a later change of that item does not
        // reach DefValue. If the name is unknown, the default stays Null.
        if (!dp.DefaultName.empty())
            if (TfsCustomVariable* item = script ? script->FindVariable(dp.DefaultName) : nullptr) def = item->GetValue();
        auto param = std::make_unique<TfsParamItem>(dp.Name, t, tn, dp.HasDefault, dp.IsVar);
        param->DefValue = def;
        m->AddParam(std::move(param));
    }
    return m;
}

// ---- accessors ----

Variant fsGetPublished(const TPropInfo& p, TObject& obj, bool boolean) {
    // The caller passes boolean as true when the script type is Boolean; an enumeration property
    // then reads as True or False instead of as its ordinal. Characters become strings of length
    // one, and kinds without a case give Null.
    switch (p.Kind()) {
        case TPropKind::pkInteger: return Variant(static_cast<int32_t>(p.GetOrd(obj)));
        case TPropKind::pkEnumeration:
            if (boolean) return Variant(p.GetOrd(obj) != 0);
            return Variant(static_cast<int32_t>(p.GetOrd(obj)));
        case TPropKind::pkSet: return Variant(static_cast<int32_t>(p.GetOrd(obj)));
        case TPropKind::pkChar: return Variant(AnsiString(1, static_cast<char>(p.GetOrd(obj))));
        case TPropKind::pkFloat: return Variant(p.GetFloat(obj));
        case TPropKind::pkString: return Variant(p.GetStr(obj));
        case TPropKind::pkWString: return Variant(WideToAnsi(p.GetWideStr(obj)));
        case TPropKind::pkVariant: return p.GetVariant(obj);
        case TPropKind::pkClass: case TPropKind::pkComponent: return Variant(p.GetObject(obj));
        case TPropKind::pkStrings: return Variant(reinterpret_cast<TObject*>(p.GetStrings(obj)));
        default: return Variant::Null();
    }
}

// Counterpart of fsGetPublished that converts the script value to what the property kind needs.
// Kinds without a case here, such as pkStrings, are left unchanged without an error.
void fsSetPublished(const TPropInfo& p, TObject& obj, const Variant& v, bool boolean) {
    switch (p.Kind()) {
        case TPropKind::pkInteger: p.SetOrd(obj, v.AsInt64()); break;
        // Sets may come as a number or as a script array, and fsSetMask accepts both.
        case TPropKind::pkSet: p.SetOrd(obj, fsSetMask(v)); break;
        case TPropKind::pkEnumeration:
            if (boolean) p.SetOrd(obj, v.AsBoolean() ? 1 : 0);
            else p.SetOrd(obj, v.AsInt64());
            break;
        case TPropKind::pkChar: {
            AnsiString s = v.AsString();
            // The cast keeps characters above 127 from becoming negative ordinals where char is
            // signed. Empty text writes 0.
            p.SetOrd(obj, s.empty() ? 0 : static_cast<unsigned char>(s[0]));
            break;
        }
        case TPropKind::pkFloat: p.SetFloat(obj, v.AsDouble()); break;
        case TPropKind::pkString: p.SetStr(obj, v.AsString()); break;
        case TPropKind::pkWString: p.SetWideStr(obj, v.AsWideString()); break;
        case TPropKind::pkVariant: p.SetVariant(obj, v); break;
        case TPropKind::pkClass: case TPropKind::pkComponent: p.SetObject(obj, v.AsObject()); break;
        default: break;
    }
}

// Turns a script set into a bit mask. The array [1, 4] gives 5; [1, Null, 8] is a range and gives
// 1 + 2 + 4 + 8 = 15. A single number is used as the mask itself, and an empty or Null value is
// the empty set.
int64_t fsSetMask(const Variant& v) {
    if (!v.IsArray()) return v.IsEmptyOrNull() ? 0 : v.AsInt64();
    // Elements are their own bits (1, 2, 4, ...); a Null entry is a range
    // between its neighbours.
    const Variant::Array& a = v.AsArray();
    int64_t mask = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        // Reached for a Null that is not in the middle of a range, for instance at the start of
        // the array.
        if (a[i].IsNull()) continue;
        if (i + 2 < a.size() && a[i + 1].IsNull() && !a[i + 2].IsNull()) {
            const int64_t low = a[i].AsInt64(), high = a[i + 2].AsInt64();
            // Tests bits 0 to 62, which stay positive in a signed 64-bit number. A range whose low
            // end is above its high end adds nothing.
            for (int b = 0; b < 63; ++b)
                if (const int64_t bit = int64_t{1} << b; bit >= low && bit <= high) mask |= bit;
            // Together with the loop's own step this moves past the upper bound, which is already
            // in the mask.
            i += 2;
            continue;
        }
        mask |= a[i].AsInt64();
    }
    return mask;
}

// A host callback takes precedence over the published property and receives the name in upper
// case.
Variant TfsPropertyHelper::GetValue() {
    TObject* obj = Instance(ParentValue);
    // The object may be nullptr here; the nil check below guards just the published route, which
    // needs a real instance.
    if (OnGetValue) return OnGetValue(obj, ParentClass, AnsiUpperCase(Name()));
    if (!PropInfo) return Variant::Null();
    if (!obj) throw EfsError(kNilObject);
    return fsGetPublished(*PropInfo, *obj, Typ == fvtBool);
}

void TfsPropertyHelper::SetValue(const Variant& v) {
    // Writing to a read-only property is ignored without an error.
    if (IsReadOnly) return;
    TObject* obj = Instance(ParentValue);
    if (OnSetValue) {
        OnSetValue(obj, ParentClass, AnsiUpperCase(Name()), v);
        return;
    }
    if (!PropInfo) return;
    if (!obj) throw EfsError(kNilObject);
    fsSetPublished(*PropInfo, *obj, v, Typ == fvtBool);
}

// Runs the host callback of a method or an index property. OnCallNew takes precedence and gets the
// helper itself, from which it can fetch the arguments; OnCall gets them as an array. With neither
// set, the result is the integer 0.
Variant TfsMethodHelper::Call(bool write, const Variant& v) {
    TObject* obj = Instance(ParentValue);
    // Called on a class (a constructor): that class, not the one declaring it.
    TfsClassVariable* cls = dynamic_cast<TfsClassVariable*>(ParentRef);
    if (!cls) cls = ParentClass;
    // The upper-case names are built at the first call and kept, so that later calls convert
    // nothing.
    if (FUpperName.empty()) {
        FUpperName = AnsiUpperCase(Name());
        FUpperGet = FUpperName + ".GET";
        FUpperSet = FUpperName + ".SET";
    }
    // One callback serves both directions of an index property and tells them apart by name:
    // "Cells" arrives as "CELLS.GET" or "CELLS.SET".
    const AnsiString& name = !IndexMethod ? FUpperName : write ? FUpperSet : FUpperGet;
    if (OnCallNew) return OnCallNew(obj, cls, name, this);
    if (!OnCall) return Variant(int32_t{0});
    Variant::Array own;
    // The kept array saves an allocation per call. If the callback calls the same method again,
    // FArgs is still in use, so the inner call works with an array of its own.
    const bool reuse = !FArgsBusy;
    Variant::Array& args = reuse ? FArgs : own;
    // The values move to the callback and back (var parameters with what it
    // wrote), so that a call copies no text.
    const int n = ParamCount();
    args.clear();
    for (int i = 0; i < n; ++i) args.push_back(std::move(Params(i)->FValue));
    // The value to be written follows the index values: with two indexes it is args[2].
    if (write) args.push_back(v);
    // An inner call leaves the flag as it is, and since its reuse is false it does not clear it
    // either; the outermost call does that.
    FArgsBusy = FArgsBusy || reuse;
    // Restores the parameters that were there before the call. The written value at the end is not
    // one of them, and the size test covers a callback that has shortened the array.
    auto giveBack = [&] {
        if (reuse) FArgsBusy = false;
        for (int i = 0; i < n && i < static_cast<int>(args.size()); ++i)
            Params(i)->FValue = std::move(args[static_cast<size_t>(i)]);
    };
    Variant r;
    // The parameter values were moved out above, so they must also go back when the callback
    // throws, before the error travels on.
    try {
        r = OnCall(obj, cls, name, args);
    } catch (...) {
        giveBack();
        throw;
    }
    giveBack();
    return r;
}

// Lets the callback work on the parameter values in place, through pointers. These are rebuilt
// when the number of parameters changes and at no other time, so after the first call the
// parameter items must stay where they are.
void TfsMethodHelper::CallDirect(Variant& result) {
    const size_t n = static_cast<size_t>(ParamCount());
    if (FSlots.size() != n) {
        FSlots.clear();
        for (size_t i = 0; i < n; ++i) FSlots.push_back(&Params(static_cast<int>(i))->FValue);
    }
    Direct(TfsArgs(FSlots.data(), n), result, FormatSettings());
}



Variant TfsMethodHelper::GetValue() {
    // A direct function takes precedence over OnCallNew and OnCall when the method is called.
    if (Direct) {
        Variant r;
        CallDirect(r);
        return r;
    }
    return Call(false, Variant());
}
void TfsMethodHelper::SetValue(const Variant& v) {
    if (IndexMethod && !IsReadOnly) Call(true, v);
}

Variant TfsComponentHelper::GetValue() {
    // Looks the child up by name in the object at hand, so that a second instance of the same form
    // yields its own child. Without such an instance or child, the component recorded by
    // AddComponent is returned.
    if (TObject* obj = Instance(ParentValue))
        if (auto* c = dynamic_cast<TComponent*>(obj))
            if (TComponent* child = c->FindComponent(Name())) return Variant(static_cast<TObject*>(child));
    return FValue;
}

// Binds an event to the script procedure whose name is assigned; the text "0" unbinds it by
// passing nullptr to the binder.
void TfsEventHelper::SetValue(const Variant& v) {
    TObject* obj = Instance(ParentValue);
    AnsiString name = v.AsString();
    if (name == "0") {
        if (Binder) Binder(obj, nullptr);
        return;
    }
    auto* proc = Script ? dynamic_cast<TfsProcVariable*>(Script->FindVariable(name)) : nullptr;
    if (!proc) throw EfsError(msg::EventHandlerMustBeProcedure);
    // The name has been checked by now, so a wrong one raises an error even for an event without a
    // factory.
    if (!Factory) return;
    std::unique_ptr<TfsCustomEvent> adapter = Factory(obj, proc);
    // The plain pointer must be taken before the script becomes the owner of the adapter; the
    // binder needs it afterwards.
    TfsCustomEvent* raw = adapter.get();
    Script->Add("", std::move(adapter));
    if (Binder) Binder(obj, raw);
}

Variant TfsOLEHelper::GetValue() { throw EfsError(msg::NoAutomation); }
void TfsOLEHelper::SetValue(const Variant&) { throw EfsError(msg::NoAutomation); }

// ---- classes ----

TfsClassVariable::TfsClassVariable(const AnsiString& name, const TClassInfo* cls, const AnsiString& ancestor,
                                   TfsScript* script)
    : TfsCustomVariable(name, fvtClass, name), ClassRef(cls), Ancestor(ancestor), Script(script) {
    // A class name used like a function takes one value, held by the nameless optional parameter
    // added below and returned by GetValue.
    IsReadOnly = true;
    AddParam(std::make_unique<TfsParamItem>("", fvtVariant, "Variant", true, false));
}

TfsClassVariable::~TfsClassVariable() = default;

// The ancestor is looked up by name at each call, not kept as a pointer. A class that names itself
// as its ancestor counts as having none.
TfsClassVariable* TfsClassVariable::AncestorClass() const {
    if (Ancestor.empty() || !Script) return nullptr;
    TfsClassVariable* a = Script->FindClass(Ancestor);
    return a == this ? nullptr : a;
}

// Searches this class first and then its ancestors, so a member hides an inherited one of the same
// name, whatever the letter case. The limit of 100 steps ends the search if classes name each
// other as ancestors in a circle.
TfsCustomHelper* TfsClassVariable::Find(std::string_view name) const {
    const TfsClassVariable* c = this;
    for (int guard = 0; c && guard < 100; ++guard) {
        for (const auto& m : c->FMembers)
            if (SameText(m->Name(), name)) return m.get();
        c = c->AncestorClass();
    }
    // Every class descends from TObject, declared or not in between.
    if (Script && !SameText(Name(), "TObject"))
        if (TfsClassVariable* root = Script->FindClass("TObject"); root && root != this) return root->Find(name);
    return nullptr;
}

Variant TfsClassVariable::GetValue() {
    // The value is handed out once and then cleared, so the class variable does not hold on to it
    // after the call.
    Variant v = Params(0)->FValue;
    Params(0)->FValue = Variant::Null();
    return v;
}

// Takes ownership and links the member to this class and its script. The returned pointer stays
// valid when the list grows, because the list holds pointers. Names are not checked for
// duplicates: Find returns the one added first.
TfsCustomHelper* TfsClassVariable::AddMember(std::unique_ptr<TfsCustomHelper> m) {
    m->ParentClass = this;
    m->Script = Script;
    FMembers.push_back(std::move(m));
    return FMembers.back().get();
}

TfsMethodHelper* TfsClassVariable::AddMethod(const AnsiString& syntax, TfsCallMethodEvent call,
                                             const AnsiString& category, const AnsiString& description) {
    auto m = NewMethod(Script, syntax, category, description);
    m->OnCall = std::move(call);
    return static_cast<TfsMethodHelper*>(AddMember(std::move(m)));
}

TfsMethodHelper* TfsClassVariable::AddMethod(const AnsiString& syntax, TfsCallMethodNewEvent call,
                                             const AnsiString& category, const AnsiString& description) {
    auto m = NewMethod(Script, syntax, category, description);
    m->OnCallNew = std::move(call);
    return static_cast<TfsMethodHelper*>(AddMember(std::move(m)));
}

TfsMethodHelper* TfsClassVariable::AddConstructor(const AnsiString& syntax, TfsCallMethodEvent call) {
    TfsMethodHelper* m = AddMethod(syntax, std::move(call));
    // The type name becomes that of the class, so the result of the call is typed as an instance
    // of it.
    m->Typ = fvtConstructor;
    m->TypeName = Name();
    return m;
}

TfsPropertyHelper* TfsClassVariable::AddProperty(const AnsiString& name, const AnsiString& typeName,
                                                 TfsGetValueEvent get, TfsSetValueEvent set) {
    TfsVarType t;
    AnsiString tn;
    TypeOf(Script, typeName, t, tn);
    auto p = std::make_unique<TfsPropertyHelper>(name, t, tn);
    p->OnGetValue = std::move(get);
    p->OnSetValue = std::move(set);
    // Without a setter the property is read-only. The test has to use the member, as the parameter
    // was moved from above.
    p->IsReadOnly = !p->OnSetValue;
    return static_cast<TfsPropertyHelper*>(AddMember(std::move(p)));
}

// An index property is a method helper marked with IndexMethod. The index types "Integer, String"
// give it two parameters, p0 and p1, and the same callback serves reading and writing.
TfsMethodHelper* TfsClassVariable::AddIndexProperty(const AnsiString& name, const AnsiString& indexTypes,
                                                    const AnsiString& typeName, TfsCallMethodEvent call,
                                                    bool readOnly) {
    TfsVarType t;
    AnsiString tn;
    TypeOf(Script, typeName, t, tn);
    auto m = std::make_unique<TfsMethodHelper>(name, t, tn);
    std::vector<AnsiString> types;
    Split(indexTypes, types);
    for (size_t i = 0; i < types.size(); ++i) {
        TfsVarType pt;
        AnsiString ptn;
        TypeOf(Script, types[i], pt, ptn);
        m->AddParam(std::make_unique<TfsParamItem>("p" + std::to_string(i), pt, ptn, false, false));
    }
    m->IndexMethod = true;
    m->IsReadOnly = readOnly;
    m->OnCall = std::move(call);
    return static_cast<TfsMethodHelper*>(AddMember(std::move(m)));
}

TfsMethodHelper* TfsClassVariable::AddDefaultProperty(const AnsiString& name, const AnsiString& indexTypes,
                                                      const AnsiString& typeName, TfsCallMethodEvent call,
                                                      bool readOnly) {
    TfsMethodHelper* m = AddIndexProperty(name, indexTypes, typeName, std::move(call), readOnly);
    // Classes declared earlier have already copied their ancestor's DefProperty and won't see this
    // one.
    DefProperty = m;
    return m;
}

TfsEventHelper* TfsClassVariable::AddEvent(const AnsiString& name, TfsEventFactory factory, TfsEventBinder binder) {
    auto e = std::make_unique<TfsEventHelper>(name, fvtVariant, "Variant");
    e->Factory = std::move(factory);
    e->Binder = std::move(binder);
    return static_cast<TfsEventHelper*>(AddMember(std::move(e)));
}

// The component is kept as a fallback value for TfsComponentHelper::GetValue, which prefers the
// child of the actual instance.
TfsComponentHelper* TfsClassVariable::AddComponent(TComponent* c) {
    auto h = std::make_unique<TfsComponentHelper>(c->Name(), fvtClass, ClassNameOf(*c));
    h->FValue = Variant(static_cast<TObject*>(c));
    h->IsReadOnly = true;
    return static_cast<TfsComponentHelper*>(AddMember(std::move(h)));
}

// Creates one property helper for each published property of the class, with a script type chosen
// by kind. A kind without a case of its own keeps the Integer type set at the top of the loop.
void TfsClassVariable::AddPublishedProperties(const TClassInfo* cls) {
    if (!cls) return;
    for (const TPropInfo* p : cls->Properties()) {
        TfsVarType t = fvtInt;
        AnsiString tn = "Integer";
        switch (p->Kind()) {
            // Leaves the switch and goes on with the next property: event properties get no helper
            // here and are declared through AddEvent.
            case TPropKind::pkMethod: continue;
            case TPropKind::pkChar: t = fvtChar; tn = "Char"; break;
            case TPropKind::pkEnumeration: case TPropKind::pkSet:
                // Boolean is an enumeration in the type information and is recognised by its name.
                // The fvtBool set here is what later makes the accessors convert to and from True
                // and False.
                if (p->EnumType() && (SameText(p->EnumType()->Name, "Boolean") || SameText(p->EnumType()->Name, "bool"))) {
                    t = fvtBool;
                    tn = "Boolean";
                } else {
                    t = fvtEnum;
                    tn = p->EnumType() ? p->EnumType()->Name : AnsiString("Integer");
                }
                break;
            case TPropKind::pkFloat: t = fvtFloat; tn = "Extended"; break;
            case TPropKind::pkString: case TPropKind::pkWString: t = fvtString; tn = "String"; break;
            case TPropKind::pkClass: case TPropKind::pkComponent:
                t = fvtClass;
                tn = p->PropClass() ? p->PropClass()->Name() : AnsiString("TObject");
                break;
            case TPropKind::pkStrings: t = fvtClass; tn = "TStrings"; break;
            case TPropKind::pkWideStrings: t = fvtClass; tn = "TWideStrings"; break;
            case TPropKind::pkVariant: t = fvtVariant; tn = "Variant"; break;
            default: break;
        }
        auto h = std::make_unique<TfsPropertyHelper>(p->Name(), t, tn);
        h->IsPublished = true;
        h->PropInfo = p;
        // SetValue checks this flag first, so a property without write access is not touched.
        h->IsReadOnly = !p->CanWrite();
        AddMember(std::move(h));
    }
}

// ---- declare operations ----

bool TfsScript::ResolveType(const AnsiString& name, TfsVarType& type, AnsiString& typeName) const {
    // An enumeration keeps its own name while other simple types get the standard name of their
    // type. A name that is neither a type nor a class gives false and leaves the outputs alone.
    TfsCustomVariable* v = FindVariable(name);
    if (auto* t = dynamic_cast<TfsTypeVariable*>(v)) {
        type = t->Typ;
        typeName = type == fvtEnum ? t->Name() : fsTypeName(type);
        return true;
    }
    if (auto* c = dynamic_cast<TfsClassVariable*>(v)) {
        type = fvtClass;
        typeName = c->Name();
        return true;
    }
    return false;
}

TfsTypeVariable* TfsScript::DeclareType(const AnsiString& name, TfsVarType type) {
    // An existing item of the name stays as it is, whatever it is.
    if (TfsItemList* found = Find(name)) return dynamic_cast<TfsTypeVariable*>(found);
    auto t = std::make_unique<TfsTypeVariable>(name, type, name);
    return static_cast<TfsTypeVariable*>(Add(name, std::move(t)));
}

// Declares a host class together with its published properties. A name already in use is not
// declared again: the existing class is returned unchanged, or nullptr if the name belongs to
// something else.
TfsClassVariable* TfsScript::DeclareClass(const TClassInfo* cls, const AnsiString& ancestor) {
    if (!cls) return nullptr;
    if (Find(cls->Name())) return dynamic_cast<TfsClassVariable*>(Find(cls->Name()));
    auto c = std::make_unique<TfsClassVariable>(cls->Name(), cls, ancestor, this);
    c->AddPublishedProperties(cls);
    // The default property is copied, not looked up through the ancestors, so the ancestor must
    // have its own by now.
    if (TfsClassVariable* a = c->AncestorClass()) c->DefProperty = a->DefProperty;
    return static_cast<TfsClassVariable*>(Add(cls->Name(), std::move(c)));
}

// For classes without type information: no published properties are added, and members have to be
// declared one by one.
TfsClassVariable* TfsScript::DeclareClass(const AnsiString& name, const AnsiString& ancestor) {
    if (Find(name)) return dynamic_cast<TfsClassVariable*>(Find(name));
    auto c = std::make_unique<TfsClassVariable>(name, nullptr, ancestor, this);
    if (TfsClassVariable* a = c->AncestorClass()) c->DefProperty = a->DefProperty;
    return static_cast<TfsClassVariable*>(Add(name, std::move(c)));
}

TfsCustomVariable* TfsScript::DeclareConstant(const AnsiString& name, const AnsiString& typeName, const Variant& value) {
    // An item that already exists locally wins: it is returned with its old value, and the new
    // value is dropped.
    if (auto* v = FindLocal(name)) return v;
    std::unique_ptr<TfsVariable> v = NewTypedVariable(this, name, typeName);
    v->SetValue(value);
    v->IsReadOnly = true;
    return static_cast<TfsCustomVariable*>(Add(name, std::move(v)));
}

namespace {
// Declares the type and one read-only constant per name. "a,b,c" gives 0, 1, 2 for an enumeration
// and 1, 2, 4 for a set, which is the form fsSetMask expects of set elements.
void DeclareEnumValues(TfsScript& s, const AnsiString& typeName, const AnsiString& names, bool set) {
    s.DeclareType(typeName, fvtEnum);
    std::vector<AnsiString> list;
    Split(names, list);
    for (size_t i = 0; i < list.size(); ++i) {
        // A name in use keeps its item but still takes up its place, so the names after it get the
        // same numbers as otherwise.
        if (s.FindLocal(list[i])) continue;
        auto v = std::make_unique<TfsVariable>(list[i], fvtEnum, typeName);
        // The mask keeps the shift count between 0 and 31, the range in which shifting a 32-bit
        // number is defined.
        v->FValue = Variant(static_cast<int32_t>(set ? (1u << (i & 31)) : i));
        v->IsReadOnly = true;
        s.Add(list[i], std::move(v));
    }
}
}  // namespace

void TfsScript::DeclareEnum(const AnsiString& typeName, const AnsiString& names) {
    DeclareEnumValues(*this, typeName, names, false);
}
void TfsScript::DeclareEnumSet(const AnsiString& typeName, const AnsiString& names) {
    DeclareEnumValues(*this, typeName, names, true);
}

TfsMethodHelper* TfsScript::DeclareMethod(const AnsiString& declaration, TfsCallMethodEvent callback,
                                          const AnsiString& category, const AnsiString& description) {
    auto m = NewMethod(this, declaration, category, description);
    m->OnCall = std::move(callback);
    // The name is copied first, because the next line gives the helper away in the same call that
    // needs its name.
    AnsiString name = m->Name();
    return static_cast<TfsMethodHelper*>(Add(name, std::move(m)));
}

TfsMethodHelper* TfsScript::DeclareMethod(const AnsiString& declaration, TfsCallMethodNewEvent callback,
                                          const AnsiString& category, const AnsiString& description) {
    auto m = NewMethod(this, declaration, category, description);
    m->OnCallNew = std::move(callback);
    AnsiString name = m->Name();
    return static_cast<TfsMethodHelper*>(Add(name, std::move(m)));
}

TfsCustomVariable* TfsScript::DeclareVariable(const AnsiString& name, const AnsiString& typeName, const Variant& value) {
    // As with constants, declaring a name twice returns the first variable and does not change its
    // value.
    if (auto* v = FindLocal(name)) return v;
    std::unique_ptr<TfsVariable> v = NewTypedVariable(this, name, typeName);
    v->OnGetVarValue = OnGetVarValue;
    v->SetValue(value);
    return static_cast<TfsCustomVariable*>(Add(name, std::move(v)));
}

// The variable is typed by the object's actual class; nil is typed as TObject. Declaring another
// object under the same name keeps the first one.
TfsCustomVariable* TfsScript::DeclareObject(const AnsiString& name, TObject* object) {
    AnsiString cls = object ? ClassNameOf(*object) : AnsiString("TObject");
    return DeclareVariable(name, cls, Variant(object));
}

// Makes a form-like component and its named children known to the script. Its class is declared on
// demand if it descends from TForm, TDataModule or TFrame; a component of another class that the
// script doesn't know is skipped.
void TfsScript::DeclareComponent(TComponent* component) {
    if (!component) return;
    AnsiString name = ClassNameOf(*component);
    auto* cls = dynamic_cast<TfsClassVariable*>(FindVariable(name));
    if (!cls) {
        const TClassInfo* info = ClassInfoOf(*component);
        AnsiString ancestor;
        for (const char* a : {"TForm", "TDataModule", "TFrame"})
            if (info && info->InheritsFrom(a)) ancestor = a;
        if (ancestor.empty()) return;
        cls = DeclareClass(info, ancestor);
    }
    if (!cls) return;
    for (int i = 0; i < component->ComponentCount(); ++i) {
        TComponent* c = component->Components(i);
        // Unnamed children can't be addressed from a script. The check by name lets a second
        // instance of the class pass through here without adding its children twice.
        if (!c->Name().empty() && !cls->Find(c->Name())) cls->AddComponent(c);
    }
    DeclareObject(component->Name(), component);
}

// ---- modules ----

namespace {
std::mutex gModulesLock;
// The list starts with the library's own modules and is created at first use, so it does not
// depend on the order in which static objects are set up. Both callers hold gModulesLock.
std::vector<TfsModuleFactory>& Registry() {
    static std::vector<TfsModuleFactory> modules = lib::LibraryModules();
    return modules;
}
}  // namespace

// A new module reaches a script at its next LoadModules; one that has loaded its modules must
// unload them first.
void fsRegisterModule(TfsModuleFactory factory) {
    std::lock_guard<std::mutex> lock(gModulesLock);
    Registry().push_back(std::move(factory));
}

const std::vector<TfsModuleFactory>& fsModules() {
    std::lock_guard<std::mutex> lock(gModulesLock);
    return Registry();
}

// Runs the module factories once per script. OwnerTag holds the module tag meanwhile, and
// UnloadModules picks the entries to remove by that same tag.
void TfsScript::LoadModules() {
    if (FModulesLoaded) return;
    void* saved = OwnerTag;
    OwnerTag = fsModuleOwnerTag();
    try {
        for (const TfsModuleFactory& f : fsModules()) Add("", f(this));
    } catch (...) {
        // The host's own tag must come back even after a failure, or later items would be taken
        // for module items. The loaded flag stays false, so another call tries again.
        OwnerTag = saved;
        throw;
    }
    OwnerTag = saved;
    FModulesLoaded = true;
}

void TfsScript::UnloadModules() {
    void* tag = fsModuleOwnerTag();
    ClearItems([tag](const TEntry& e) { return e.Tag == tag; });
    // Allows LoadModules to run again, which then also picks up modules registered in the
    // meantime.
    FModulesLoaded = false;
}

// ---- event adapters ----

void TfsCustomEvent::CallHandler(Variant::Array& params) {
    // An event that arrives while its handler is still running is dropped, so a handler that
    // triggers its own event does not recurse. The arguments then stay as they were, and the
    // adapters read back what they put in.
    if (!Handler || Handler->Executing) return;
    // A handler may declare fewer parameters than the event supplies; it gets the first ones.
    for (int i = 0; i < Handler->ParamCount() && i < static_cast<int>(params.size()); ++i)
        Handler->Params(i)->SetValue(params[static_cast<size_t>(i)]);
    Handler->GetValue();
    // Changes travel back just for var parameters; what the handler does to its other parameters
    // stays inside it.
    for (int i = 0; i < Handler->ParamCount() && i < static_cast<int>(params.size()); ++i)
        if (Handler->Params(i)->IsVarParam) params[static_cast<size_t>(i)] = Handler->Params(i)->FValue;
}

void TfsNotifyEvent::DoEvent(TObject* sender) {
    Variant::Array a{Variant(sender)};
    CallHandler(a);
}

// The order of the array is the order in which the script procedure receives its parameters, here
// sender, button, shift, x and y.
void TfsMouseEvent::DoEvent(TObject* sender, int button, int shift, int x, int y) {
    Variant::Array a{Variant(sender), Variant(int32_t{button}), Variant(int32_t{shift}), Variant(int32_t{x}),
                     Variant(int32_t{y})};
    CallHandler(a);
}

void TfsMouseMoveEvent::DoEvent(TObject* sender, int shift, int x, int y) {
    Variant::Array a{Variant(sender), Variant(int32_t{shift}), Variant(int32_t{x}), Variant(int32_t{y})};
    CallHandler(a);
}

void TfsKeyEvent::DoEvent(TObject* sender, int& key, int shift) {
    Variant::Array a{Variant(sender), Variant(int32_t{key}), Variant(int32_t{shift})};
    CallHandler(a);
    // Index 0 is the sender, so the key is entry 1. It differs from the original if the handler
    // declares it as var and assigns to it.
    key = a[1].AsInteger();
}

void TfsKeyPressEvent::DoEvent(TObject* sender, char& key) {
    Variant::Array a{Variant(sender), Variant(AnsiString(1, key))};
    CallHandler(a);
    AnsiString s = a[1].AsString();
    // A handler that sets its var parameter to empty text gives the null character; from longer
    // text the first character is taken.
    key = s.empty() ? '\0' : s[0];
}

void TfsCloseEvent::DoEvent(TObject* sender, int& action) {
    Variant::Array a{Variant(sender), Variant(int32_t{action})};
    CallHandler(a);
    // Without a handler this is the action the host passed in, so its default stands.
    action = a[1].AsInteger();
}

void TfsCloseQueryEvent::DoEvent(TObject* sender, bool& canClose) {
    Variant::Array a{Variant(sender), Variant(canClose)};
    CallHandler(a);
    // The host's own answer stands unless the handler changes it through a var parameter.
    canClose = a[1].AsBoolean();
}

void TfsCanResizeEvent::DoEvent(TObject* sender, int& newWidth, int& newHeight, bool& resize) {
    Variant::Array a{Variant(sender), Variant(int32_t{newWidth}), Variant(int32_t{newHeight}), Variant(resize)};
    CallHandler(a);
    // Width, height and the permission are read back one by one, so a handler can correct the
    // size, refuse the change, or both.
    newWidth = a[1].AsInteger();
    newHeight = a[2].AsInteger();
    resize = a[3].AsBoolean();
}
