/*
 * Lets report scripts build the outline of the prepared pages through an object called "Outline".
 * The script holds a TfrxOutlineObject, and each method goes through OutlineOf to reach the
 * outline of the store behind it, so the calls move the same cursor the engine uses.
 */
#include "report/engine/frx_outline_script.h"

#include <mutex>

#include "platform/rtti.h"
#include "report/engine/frx_preview_pages.h"
#include "script/runtime/host_binding.h"
#include "script/runtime/script.h"

namespace {

// Null when the object is of another class or has no store; the methods below then do nothing and
// Count gives 0.
TfrxOutline* OutlineOf(TObject* O) {
    auto* o = dynamic_cast<TfrxOutlineObject*>(O);
    return o && o->Pages() ? o->Pages()->Outline() : nullptr;
}

}  // namespace

void frxDeclareOutline(TfsScript& Script, TfrxPreviewPages* Pages, std::unique_ptr<TfrxOutlineObject>& Holder) {
    // The class description is shared by all scripts of the process, so it is made once even when
    // several threads declare the outline.
    static std::once_flag once;
    std::call_once(once, [] { DescribeClass<TfrxOutlineObject, TPersistent>("TfrxOutline"); });
    // An object for another store is replaced, which destroys the one an earlier declaration
    // pointed to. DeclareObject below therefore runs on each call, while the class is declared
    // once per script.
    if (!Holder || Holder->Pages() != Pages) Holder = std::make_unique<TfrxOutlineObject>(Pages);
    if (!Script.FindClass("TfrxOutline")) {
        TfsClassVariable* c = Script.DeclareClass(&ClassInfoFor<TfrxOutlineObject>(), "TPersistent");
        using TArgs = Variant::Array;
        // Adding also moves the cursor into the new item, so two calls in a row nest; a LevelUp
        // between them makes siblings.
        c->AddMethod("procedure AddItem(const Text: String; Top: Integer)",
                     [](TObject* o, TfsClassVariable*, const AnsiString&, TArgs& p) {
                         if (TfrxOutline* ol = OutlineOf(o)) ol->AddItem(p[0].AsString(), p[1].AsInteger());
                         return Variant::Null();
                     });
        c->AddMethod("procedure LevelDown(Index: Integer)",
                     [](TObject* o, TfsClassVariable*, const AnsiString&, TArgs& p) {
                         TfrxOutline* ol = OutlineOf(o);
                         // An index the current level does not have changes nothing.
                         if (ol && p[0].AsInteger() >= 0 && p[0].AsInteger() < ol->Count()) ol->LevelDown(p[0].AsInteger());
                         return Variant::Null();
                     });
        c->AddMethod("procedure LevelRoot", [](TObject* o, TfsClassVariable*, const AnsiString&, TArgs&) {
            if (TfrxOutline* ol = OutlineOf(o)) ol->LevelRoot();
            return Variant::Null();
        });
        c->AddMethod("procedure LevelUp", [](TObject* o, TfsClassVariable*, const AnsiString&, TArgs&) {
            if (TfrxOutline* ol = OutlineOf(o)) ol->LevelUp();
            return Variant::Null();
        });
        c->AddProperty(
            "Count", "Integer",
            [](TObject* o, TfsClassVariable*, const AnsiString&) {
                TfrxOutline* ol = OutlineOf(o);
                return Variant(ol ? ol->Count() : 0);
            },
            nullptr);
    }
    Script.DeclareObject("Outline", Holder.get());
}
