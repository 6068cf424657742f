/*
 * Exposes lists of report variables and the report's styles to scripts. frxDeclareVariables is the
 * way in: it fills the two holders, declares the classes the script lacks and hangs the objects on
 * TfrxReport or on the script itself. A script call on a variables list arrives as a plain TObject
 * and goes through WithVars, which finds the list and locks it when it is the process-wide one;
 * calls on styles go through StylesOf and take no lock. The getters capture raw pointers, so the
 * holders and the report's styles must outlive the script's declarations.
 */
#include "report/model/frx_variables_script.h"

#include <mutex>

#include "platform/rtti.h"
#include "report/model/frx_report.h"
#include "script/runtime/host_binding.h"
#include "script/runtime/script.h"

namespace {

using TArgs = Variant::Array;

// Runs Fn on the object's list, under the process-wide lock for the
// global one; nothing for an object of another class.
template <class F>
Variant WithVars(TObject* O, F&& Fn) {
    auto* o = dynamic_cast<TfrxVariablesObject*>(O);
    // A foreign or null object makes reads give Null and drops writes without an error.
    if (!o) return Variant::Null();
    if (!o->Global()) return Fn(o->Vars());
    // The lock is held until the result of Fn has been built. std::mutex is not recursive, so Fn
    // must not take this lock again, for instance through a nested WithVars on the global object.
    std::lock_guard<std::mutex> lock(frxGlobalVariablesLock());
    return Fn(o->Vars());
}

// A missing argument reads as an empty string, so the handlers need not check the argument count
// for names.
AnsiString Text(const TArgs& P, size_t I) { return I < P.size() ? P[I].AsString() : AnsiString(); }

void DeclareClass(TfsScript& Script) {
    TfsClassVariable* c = Script.DeclareClass(&ClassInfoFor<TfrxVariablesObject>(), "TPersistent");
    c->AddDefaultProperty("Variables", "String", "Variant",
                          [](TObject* o, TfsClassVariable*, const AnsiString& m, TArgs& p) {
                              // One handler serves reads and writes, told apart by the end of the
                              // method name: in "VARIABLES.SET", 13 characters, the four from
                              // position 9 match, so it is a write. The test is case-sensitive,
                              // and a bare ".SET" counts as a read.
                              const bool set = m.size() > 4 && m.compare(m.size() - 4, 4, ".SET") == 0;
                              return WithVars(o, [&](TfrxVariables& v) {
                                  if (!set) return v.Get(Text(p, 0));
                                  // The index is the variable's name, not a number. Writing an
                                  // unknown name adds it, and a write without a value stores Null.
                                  v.Set(Text(p, 0), p.size() > 1 ? p[1] : Variant::Null());
                                  return Variant::Null();
                              });
                          });
    c->AddProperty(
        "Count", "Integer",
        [](TObject* o, TfsClassVariable*, const AnsiString&) {
            return WithVars(o, [](TfrxVariables& v) { return Variant(v.Count()); });
        },
        nullptr);
    c->AddMethod("function IndexOf(const Name: String): Integer",
                 [](TObject* o, TfsClassVariable*, const AnsiString&, TArgs& p) {
                     return WithVars(o, [&](TfrxVariables& v) { return Variant(v.IndexOf(Text(p, 0))); });
                 });
    c->AddMethod("procedure AddVariable(const ACategory, AName: String; const AValue: Variant)",
                 [](TObject* o, TfsClassVariable*, const AnsiString&, TArgs& p) {
                     return WithVars(o, [&](TfrxVariables& v) {
                         // The value may be left out by the caller; Null is stored then.
                         v.AddVariable(Text(p, 0), Text(p, 1), p.size() > 2 ? p[2] : Variant::Null());
                         return Variant::Null();
                     });
                 });
    c->AddMethod("procedure DeleteVariable(const Name: String)",
                 [](TObject* o, TfsClassVariable*, const AnsiString&, TArgs& p) {
                     return WithVars(o, [&](TfrxVariables& v) {
                         v.DeleteVariable(Text(p, 0));
                         return Variant::Null();
                     });
                 });
    c->AddMethod("procedure DeleteCategory(const Name: String)",
                 [](TObject* o, TfsClassVariable*, const AnsiString&, TArgs& p) {
                     return WithVars(o, [&](TfrxVariables& v) {
                         v.DeleteCategory(Text(p, 0));
                         return Variant::Null();
                     });
                 });
    c->AddMethod("procedure Clear", [](TObject* o, TfsClassVariable*, const AnsiString&, TArgs&) {
        return WithVars(o, [](TfrxVariables& v) {
            // The list owns its variables, so this frees them: pointers taken earlier from Items
            // or Find dangle afterwards.
            v.Clear();
            return Variant::Null();
        });
    });
}

// Null for an object of another class. The handlers below then act as on an empty collection:
// counts are 0, names empty and methods do nothing; only the indexed Items raises an error.
TfrxStyles* StylesOf(TObject* O) { return dynamic_cast<TfrxStyles*>(O); }

void DeclareStyles(TfsScript& Script) {
    // The item class goes first because Items, Add and Find below name it as their type. It is
    // skipped when the script already has it or the runtime knows no such class.
    if (!Script.FindClass("TfrxStyleItem"))
        if (const TClassInfo* item = FindClass("TfrxStyleItem")) Script.DeclareClass(item, "TPersistent");
    TfsClassVariable* c = Script.DeclareClass("TfrxStyles", "TPersistent");
    c->AddProperty(
        "Count", "Integer",
        [](TObject* o, TfsClassVariable*, const AnsiString&) {
            TfrxStyles* st = StylesOf(o);
            return Variant(st ? st->Count() : 0);
        },
        nullptr);
    c->AddProperty(
        "Name", "String",
        [](TObject* o, TfsClassVariable*, const AnsiString&) {
            TfrxStyles* st = StylesOf(o);
            return Variant(st ? st->Name : AnsiString());
        },
        [](TObject* o, TfsClassVariable*, const AnsiString&, const Variant& v) {
            if (TfrxStyles* st = StylesOf(o)) st->Name = v.AsString();
        });
    c->AddDefaultProperty(
        "Items", "Integer", "TfrxStyleItem",
        [](TObject* o, TfsClassVariable*, const AnsiString&, TArgs& p) {
            TfrxStyles* st = StylesOf(o);
            // A missing index becomes -1 and so ends in the same error as a bad one. With three
            // styles, 0 to 2 pass and 3 raises "List index out of bounds (3)". The null test comes
            // first, as Count needs an object.
            const int i = p.empty() ? -1 : p[0].AsInteger();
            if (!st || i < 0 || i >= st->Count())
                throw Exception("List index out of bounds (" + std::to_string(i) + ")");
            return Variant(static_cast<TObject*>(st->Items(i)));
        },
        true);
    c->AddMethod("function Add: TfrxStyleItem", [](TObject* o, TfsClassVariable*, const AnsiString&, TArgs&) {
        TfrxStyles* st = StylesOf(o);
        return Variant(static_cast<TObject*>(st ? st->Add() : nullptr));
    });
    c->AddMethod("function Find(const Name: String): TfrxStyleItem",
                 [](TObject* o, TfsClassVariable*, const AnsiString&, TArgs& p) {
                     TfrxStyles* st = StylesOf(o);
                     return Variant(static_cast<TObject*>(st ? st->Find(Text(p, 0)) : nullptr));
                 });
    c->AddMethod("procedure Apply", [](TObject* o, TfsClassVariable*, const AnsiString&, TArgs&) {
        if (TfrxStyles* st = StylesOf(o)) st->Apply();
        return Variant::Null();
    });
    c->AddMethod("procedure Clear", [](TObject* o, TfsClassVariable*, const AnsiString&, TArgs&) {
        if (TfrxStyles* st = StylesOf(o)) st->Clear();
        return Variant::Null();
    });
    c->AddMethod("procedure LoadFromFile(const FileName: String)",
                 [](TObject* o, TfsClassVariable*, const AnsiString&, TArgs& p) {
                     // Script strings are AnsiString; the path is converted to UTF-8 before it is
                     // handed on.
                     if (TfrxStyles* st = StylesOf(o)) st->LoadFromFile(AnsiToUtf8(Text(p, 0)));
                     return Variant::Null();
                 });
    c->AddMethod("procedure SaveToFile(const FileName: String)",
                 [](TObject* o, TfsClassVariable*, const AnsiString&, TArgs& p) {
                     if (TfrxStyles* st = StylesOf(o)) st->SaveToFile(AnsiToUtf8(Text(p, 0)));
                     return Variant::Null();
                 });
}

}  // namespace

// May run more than once for a script: filled holders are kept, and classes and properties that
// are found are not declared again; only DeclareObject is repeated. TfrxReport must be declared in
// the script beforehand, otherwise its two properties are left out silently.
void frxDeclareVariables(TfsScript& Script, TfrxReport* Report, std::unique_ptr<TfrxVariablesObject>& Own,
                         std::unique_ptr<TfrxVariablesObject>& Global) {
    static std::once_flag once;
    // The description is shared by the whole process, hence the once flag for scripts set up on
    // several threads. It must precede DeclareClass, which asks for this class's info.
    std::call_once(once, [] { DescribeClass<TfrxVariablesObject, TPersistent>("TfrxVariables"); });
    if (!Own) Own = std::make_unique<TfrxVariablesObject>(&Report->Variables());
    // A null list is what marks the object as global: Vars() then returns the process-wide list
    // and WithVars takes the lock.
    if (!Global) Global = std::make_unique<TfrxVariablesObject>(nullptr);
    if (!Script.FindClass("TfrxVariables")) DeclareClass(Script);
    if (TfsClassVariable* rc = Script.FindClass("TfrxReport"); rc && !rc->Find("Variables")) {
        // The getter ignores the object it is called on, so within this script each TfrxReport
        // yields this one list.
        TObject* own = Own.get();
        rc->AddProperty(
            "Variables", "TfrxVariables",
            [own](TObject*, TfsClassVariable*, const AnsiString&) { return Variant(own); }, nullptr);
    }
    Script.DeclareObject("frxGlobalVariables", Global.get());
    if (!Script.FindClass("TfrxStyles")) DeclareStyles(Script);
    if (TfsClassVariable* rc = Script.FindClass("TfrxReport"); rc && !rc->Find("Styles")) {
        // Read once, here: the getter keeps returning this pointer, so the report must not replace
        // its styles object while the script is in use.
        TObject* styles = Report->Styles();
        rc->AddProperty(
            "Styles", "TfrxStyles", [styles](TObject*, TfsClassVariable*, const AnsiString&) { return Variant(styles); },
            nullptr);
    }
}
