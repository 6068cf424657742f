// The engine's XML tree for scripts (TfsXMLDocument, TfsXMLItem). A script
// holds items through wrapper objects that the tree keeps; an item removed
// from the tree leaves its wrapper behind, dead, so a script still holding
// it gets an error rather than freed memory.
#include <unordered_map>

#include "platform/exception.h"
#include "script/lib/modules.h"
#include "script/parser/fs_xml.h"

namespace lib {
namespace {

using Args = Variant::Array;

// Gives scripts two classes over the engine's XML tree: an item, and a document that holds a root
// item. Each handler gets a plain object, turns it into its wrapper with ItemOf or DocOf, works on
// the item behind it and hands out other items through Wrap of the same tree. A tree keeps one map
// from item to wrapper, so asking twice for an item gives the same object. Whatever frees items
// must first call Forget, while the items can still be walked.
class TfsXMLItemObject;

struct TXmlTree {
    std::unordered_map<TfsXMLItem*, std::unique_ptr<TfsXMLItemObject>> Wrappers;
    // Forgotten wrappers stay here until the tree itself is destroyed, so this list grows with
    // each Clear or load that drops wrapped items.
    std::vector<std::unique_ptr<TfsXMLItemObject>> Dead;
    TfsXMLItemObject* Wrap(TfsXMLItem* item);
    // Every wrapper below item (and of item itself when `self`) goes dead.
    void Forget(TfsXMLItem* item, bool self);
};

class TfsXMLItemObject : public TObject {
public:
    TfsXMLItemObject(TXmlTree* tree, TfsXMLItem* item) : Tree(tree), FItem(item) {}
    const char* ClassName() const override { return "TfsXMLItem"; }
    TXmlTree* Tree;
    // Null once Forget has run; handlers reach it through Item(), which turns null into a script
    // error.
    TfsXMLItem* FItem;
    TfsXMLItem& Item() const {
        if (!FItem) throw Exception("The XML item was removed from its document");
        return *FItem;
    }
};

// An item a script created on its own: it owns its tree.
class TfsFreeXMLItem : public TfsXMLItemObject {
public:
    // The base is built before both members, so it can only store the address of FOwnTree, and
    // FItem has to wait for the body, when FRoot exists.
    TfsFreeXMLItem() : TfsXMLItemObject(&FOwnTree, nullptr), FRoot(std::make_unique<TfsXMLItem>()) { FItem = FRoot.get(); }

private:
    TXmlTree FOwnTree;
    std::unique_ptr<TfsXMLItem> FRoot;
};

class TfsXMLDocumentObject : public TObject {
public:
    const char* ClassName() const override { return "TfsXMLDocument"; }
    TfsXMLDocument Doc;
    TXmlTree Tree;
};

// Wrappers are made on first request. A null item gives null, which is how Parent of a root item
// reaches the script.
TfsXMLItemObject* TXmlTree::Wrap(TfsXMLItem* item) {
    if (!item) return nullptr;
    // The lookup inserts an empty slot for a new item, and the reference lets the next line fill
    // it without a second search.
    auto& w = Wrappers[item];
    if (!w) w = std::make_unique<TfsXMLItemObject>(this, item);
    return w.get();
}

// Goes through the children before the item itself and reads Count and Items as it goes, so it
// must run before they are freed. Items that were never wrapped are passed over.
void TXmlTree::Forget(TfsXMLItem* item, bool self) {
    for (int i = 0; i < item->Count(); ++i) Forget(item->Items(i), true);
    if (!self) return;
    const auto it = Wrappers.find(item);
    if (it == Wrappers.end()) return;
    it->second->FItem = nullptr;
    // The wrapper moves out before the erase, which would otherwise destroy an object the script
    // may still hold.
    Dead.push_back(std::move(it->second));
    Wrappers.erase(it);
}

// A null object fails the cast too, so it raises the same error as an object of another class.
TfsXMLItemObject& ItemOf(TObject* o) {
    if (auto* i = dynamic_cast<TfsXMLItemObject*>(o)) return *i;
    throw Exception("Object is not a TfsXMLItem");
}

TfsXMLDocumentObject& DocOf(TObject* o) {
    if (auto* d = dynamic_cast<TfsXMLDocumentObject*>(o)) return *d;
    throw Exception("Object is not a TfsXMLDocument");
}

Variant Obj(TObject* o) { return Variant(o); }
// A missing argument reads as an empty string.
AnsiString S(const Args& a, size_t i) { return i < a.size() ? a[i].AsString() : AnsiString(); }
// Tells a write from a read by the method name: "PROP.SET" is a write, while "PROP" or a bare
// ".SET" is not. The comparison is case-sensitive.
bool IsSet(const AnsiString& m) { return m.size() > 4 && m.compare(m.size() - 4, 4, ".SET") == 0; }

class TFunctions : public TfsRTTIModule {
public:
    explicit TFunctions(TfsScript* script) : TfsRTTIModule(script) {
        TfsScript& s = *script;
        TfsClassVariable* item = s.DeclareClass("TfsXMLItem", "TObject");
        item->AddConstructor("constructor Create", [](TObject*, TfsClassVariable*, const AnsiString&, Args&) {
            return Obj(new TfsFreeXMLItem);
        });
        // Items of a document belong to it; only an item made on its own is freed.
        item->AddMethod("procedure Free", [](TObject* o, TfsClassVariable*, const AnsiString&, Args&) {
            // For an item of a document the cast gives null and nothing happens. Otherwise the
            // item goes together with its descendants and the wrappers in its own tree.
            if (auto* own = dynamic_cast<TfsFreeXMLItem*>(o)) delete own;
            return Variant();
        });
        item->AddMethod("function Add: TfsXMLItem", [](TObject* o, TfsClassVariable*, const AnsiString&, Args&) {
            TfsXMLItemObject& w = ItemOf(o);
            return Obj(w.Tree->Wrap(w.Item().Add()));
        });
        item->AddMethod("procedure Clear", [](TObject* o, TfsClassVariable*, const AnsiString&, Args&) {
            TfsXMLItemObject& w = ItemOf(o);
            // Must come before Clear, which frees the children. The item itself survives, so its
            // own wrapper stays live.
            w.Tree->Forget(&w.Item(), false);
            w.Item().Clear();
            return Variant();
        });
        item->AddMethod("function Find(const Name: String): Integer", [](TObject* o, TfsClassVariable*, const AnsiString&, Args& a) {
            TfsXMLItem& it = ItemOf(o).Item();
            // The first match wins, ignoring case; -1 means no child has the name.
            for (int i = 0; i < it.Count(); ++i)
                if (AnsiCompareText(it.Items(i)->Name(), S(a, 0)) == 0) return Variant(i);
            return Variant(int32_t{-1});
        });
        // Changes the tree when no child matches: a new child with that name is added and
        // returned, so a script that only wants to test for a name should use Find.
        item->AddMethod("function FindItem(const Name: String): TfsXMLItem",
                        [](TObject* o, TfsClassVariable*, const AnsiString&, Args& a) {
                            TfsXMLItemObject& w = ItemOf(o);
                            return Obj(w.Tree->Wrap(w.Item().FindItem(S(a, 0))));
                        });
        item->AddMethod("function Root: TfsXMLItem", [](TObject* o, TfsClassVariable*, const AnsiString&, Args&) {
            TfsXMLItemObject& w = ItemOf(o);
            return Obj(w.Tree->Wrap(w.Item().Root()));
        });
        item->AddProperty("Count", "Integer", [](TObject* o, TfsClassVariable*, const AnsiString&) {
            return Variant(ItemOf(o).Item().Count());
        });
        item->AddProperty("Parent", "TfsXMLItem", [](TObject* o, TfsClassVariable*, const AnsiString&) {
            TfsXMLItemObject& w = ItemOf(o);
            return Obj(w.Tree->Wrap(w.Item().Parent()));
        });
        item->AddProperty(
            "Name", "String", [](TObject* o, TfsClassVariable*, const AnsiString&) { return Variant(ItemOf(o).Item().Name()); },
            [](TObject* o, TfsClassVariable*, const AnsiString&, const Variant& v) { ItemOf(o).Item().SetName(v.AsString()); });
        // The raw attribute text of the tag. Writing it replaces all attributes at once and
        // escapes nothing, unlike Prop.
        item->AddProperty(
            "Text", "String", [](TObject* o, TfsClassVariable*, const AnsiString&) { return Variant(ItemOf(o).Item().Text()); },
            [](TObject* o, TfsClassVariable*, const AnsiString&, const Variant& v) { ItemOf(o).Item().SetText(v.AsString()); });
        item->AddDefaultProperty("Items", "Integer", "TfsXMLItem",
                                 [](TObject* o, TfsClassVariable*, const AnsiString&, Args& a) {
                                     TfsXMLItemObject& w = ItemOf(o);
                                     // The index stays 64 bits wide until it is checked:
                                     // 4294967296 cut to 32 bits would become 0 and pass. A
                                     // missing index counts as -1 and raises the error.
                                     const int64_t i = a.empty() ? -1 : a[0].AsInt64();
                                     if (i < 0 || i >= w.Item().Count())
                                         throw Exception("List index out of bounds (" + std::to_string(i) + ")");
                                     return Obj(w.Tree->Wrap(w.Item().Items(static_cast<int>(i))));
                                 },
                                 true);
        // One handler serves both directions: a[0] is the attribute name, and on a write a[1] is
        // the value.
        item->AddIndexProperty("Prop", "String", "String", [](TObject* o, TfsClassVariable*, const AnsiString& m, Args& a) {
            TfsXMLItem& it = ItemOf(o).Item();
            if (IsSet(m)) {
                it.SetProp(S(a, 0), S(a, 1));
                return Variant();
            }
            return Variant(it.Prop(S(a, 0)));
        });

        TfsClassVariable* doc = s.DeclareClass("TfsXMLDocument", "TPersistent");
        doc->AddConstructor("constructor Create", [](TObject*, TfsClassVariable*, const AnsiString&, Args&) {
            return Obj(new TfsXMLDocumentObject);
        });
        doc->AddMethod("procedure LoadFromFile(const FileName: String)", [](TObject* o, TfsClassVariable*, const AnsiString&, Args& a) {
            TfsXMLDocumentObject& d = DocOf(o);
            // Loading clears the document, so wrappers below the root go dead first. The root item
            // is emptied and refilled, not replaced, so a root the script already holds shows the
            // new content.
            d.Tree.Forget(d.Doc.Root(), false);
            d.Doc.LoadFromFile(AnsiToUtf8(S(a, 0)));
            return Variant();
        });
        doc->AddMethod("procedure SaveToFile(const FileName: String)", [](TObject* o, TfsClassVariable*, const AnsiString&, Args& a) {
            DocOf(o).Doc.SaveToFile(AnsiToUtf8(S(a, 0)));
            return Variant();
        });
        doc->AddProperty("Root", "TfsXMLItem", [](TObject* o, TfsClassVariable*, const AnsiString&) {
            TfsXMLDocumentObject& d = DocOf(o);
            return Obj(d.Tree.Wrap(d.Doc.Root()));
        });
        // Only saving reads this flag; loading neither uses nor changes it.
        doc->AddProperty(
            "AutoIndent", "Boolean", [](TObject* o, TfsClassVariable*, const AnsiString&) { return Variant(DocOf(o).Doc.Indented); },
            [](TObject* o, TfsClassVariable*, const AnsiString&, const Variant& v) { DocOf(o).Doc.Indented = v.AsBoolean(); });
    }
};

}  // namespace

// Everything else here sits in the unnamed namespace, so this is the only way to reach the module
// from outside.
std::unique_ptr<TfsRTTIModule> CreateXMLModule(TfsScript* script) { return std::make_unique<TFunctions>(script); }

}  // namespace lib
