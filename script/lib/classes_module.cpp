// Basic classes: persistent objects, lists, string lists, streams and
// components, with the file-mode and seek constants.
#include <algorithm>
#include <type_traits>

#include "platform/exception.h"
#include "platform/rtti.h"
#include "platform/stream.h"
#include "script/lib/lib_collection.h"
#include "platform/string_list.h"
#include "script/lib/lib_string_list.h"
#include "script/lib/modules.h"

namespace lib {
namespace {

using Args = Variant::Array;

// A list of object references (TList).
class TfsList : public TObject {
public:
    const char* ClassName() const override { return "TList"; }
    std::vector<Variant> Items;
};

// A stream a script made: the platform stream it owns.
class TfsStreamObject : public TObject {
public:
    // The stream moves in and belongs to this object from then on. The class name is kept as a
    // bare pointer, so it must outlive the object; the constructors below pass string literals.
    explicit TfsStreamObject(std::unique_ptr<TStream> s, const char* cls) : Stream(std::move(s)), FClass(cls) {}
    const char* ClassName() const override { return FClass; }
    std::unique_ptr<TStream> Stream;

private:
    const char* FClass;
};

// Turns a script's object into a reference to the wanted class. dynamic_cast gives null for a null
// instance as well as for a wrong class, so both end in the exception and the caller never sees a
// null.
template <class T>
T& Self(TObject* instance, const char* cls) {
    if (auto* t = dynamic_cast<T*>(instance)) return *t;
    throw Exception(std::string("Object is not a ") + cls);
}

// Accepts script-made lists alone. Members that call List directly, such as Find, Sort and Sorted,
// throw for a host list, while those that go through OnList take both kinds.
TfsStringList& List(TObject* o) { return Self<TfsStringList>(o, "TStrings"); }

// Host objects publish the platform's string list (the items of a list box,
// the lines of a memo): a TStrings member works on a copy of it that is
// written back afterwards.
template <class F>
auto OnList(TObject* o, F&& fn) {
    // A script-made list goes straight to fn and is changed in place. A host list takes the copy
    // route, and only the text of its lines is carried each way.
    auto* host = dynamic_cast<::TStringList*>(o);
    if (!host) return fn(List(o));
    TfsStringList copy;
    for (const AnsiString& line : host->Lines()) copy.Add(line);
    // The host is emptied and then refilled: after fn has added 'c' to a host list of 'a' and 'b',
    // the host is cleared and gets three lines. This runs after fn returns, so if fn throws, the
    // host keeps its lines untouched.
    auto writeBack = [&] {
        host->Clear();
        for (int i = 0; i < copy.Count(); ++i) host->Add(copy.Get(i));
    };
    // A void result cannot be stored in a variable, so property setters, whose lambdas return
    // nothing, need a branch of their own.
    if constexpr (std::is_void_v<decltype(fn(copy))>) {
        fn(copy);
        writeBack();
    } else {
        auto result = fn(copy);
        writeBack();
        return result;
    }
}

// The lines of either kind of list, for reading.
TfsStringList SourceList(TObject* o) {
    // Returns an independent copy, so a list can be added or assigned to itself without being read
    // while it changes. A nil source reaches List and throws.
    TfsStringList out;
    OnList(o, [&](TfsStringList& l) { out.Assign(l); });
    return out;
}
TStream& Stream(TObject* o) { return *Self<TfsStreamObject>(o, "TStream").Stream; }

// A missing argument reads as 0, and a number too large for 32 bits is cut down to them. S gives
// an empty string for a missing argument.
int32_t I(const Args& a, size_t i) { return i < a.size() ? static_cast<int32_t>(a[i].AsInt64()) : 0; }
AnsiString S(const Args& a, size_t i) { return i < a.size() ? a[i].AsString() : AnsiString(); }
// Gives null both for a missing argument and for a value that is not an object, so callers either
// get the error from Self or treat it as nil.
TObject* O(const Args& a, size_t i) { return i < a.size() && a[i].Type() == TVarType::varObject ? a[i].AsObject() : nullptr; }
std::string Path(const Args& a, size_t i) { return AnsiToUtf8(S(a, i)); }

// Script numbers 0, 1 and 2 match the soFrom constants declared below; any other number, 7 for
// instance, counts from the beginning.
TSeekOrigin Origin(int32_t v) { return v == 1 ? TSeekOrigin::soCurrent : v == 2 ? TSeekOrigin::soEnd : TSeekOrigin::soBeginning; }

// Registers TStrings with members that work on either kind of list, then TStringList with the
// constructor and the members that need the script's own class. The helper lambdas method, prop
// and index put OnList around the plain handlers passed to them.
void DeclareStrings(TfsScript& s) {
    TfsClassVariable* c = s.DeclareClass("TStrings", "TPersistent");
    auto method = [c](const char* decl, auto fn) {
        c->AddMethod(decl, [fn](TObject* o, TfsClassVariable*, const AnsiString&, Args& a) { return OnList(o, [&](TfsStringList& l) { return fn(l, a); }); });
    };
    method("function Add(const S: string): Integer", [](TfsStringList& l, Args& a) { return Variant(l.Add(S(a, 0))); });
    method("function AddObject(const S: string; AObject: TObject): Integer",
           [](TfsStringList& l, Args& a) { return Variant(l.Add(S(a, 0), O(a, 1))); });
    method("procedure AddStrings(Strings: TStrings)", [](TfsStringList& l, Args& a) {
        l.AddStrings(SourceList(O(a, 0)));
        return Variant();
    });
    method("procedure Assign(Source: TPersistent)", [](TfsStringList& l, Args& a) {
        l.Assign(SourceList(O(a, 0)));
        return Variant();
    });
    method("procedure Clear", [](TfsStringList& l, Args&) {
        l.Clear();
        return Variant();
    });
    method("procedure Delete(Index: Integer)", [](TfsStringList& l, Args& a) {
        l.Delete(I(a, 0));
        return Variant();
    });
    method("procedure Exchange(Index1, Index2: Integer)", [](TfsStringList& l, Args& a) {
        l.Exchange(I(a, 0), I(a, 1));
        return Variant();
    });
    method("procedure Move(CurIndex, NewIndex: Integer)", [](TfsStringList& l, Args& a) {
        l.Move(I(a, 0), I(a, 1));
        return Variant();
    });
    method("function IndexOf(const S: string): Integer", [](TfsStringList& l, Args& a) { return Variant(l.IndexOf(S(a, 0))); });
    method("function IndexOfName(const Name: string): Integer",
           [](TfsStringList& l, Args& a) { return Variant(l.IndexOfName(S(a, 0))); });
    method("function IndexOfObject(AObject: TObject): Integer",
           [](TfsStringList& l, Args& a) { return Variant(l.IndexOfObject(O(a, 0))); });
    method("procedure Insert(Index: Integer; const S: string)", [](TfsStringList& l, Args& a) {
        l.Insert(I(a, 0), S(a, 1));
        return Variant();
    });
    method("procedure LoadFromFile(const FileName: string)", [](TfsStringList& l, Args& a) {
        l.LoadFromFile(Path(a, 0));
        return Variant();
    });
    method("procedure SaveToFile(const FileName: string)", [](TfsStringList& l, Args& a) {
        l.SaveToFile(Path(a, 0));
        return Variant();
    });
    method("procedure LoadFromStream(Stream: TStream)", [](TfsStringList& l, Args& a) {
        TStream& st = Stream(O(a, 0));
        // Reads from the current position to the end: a size of 100 at position 40 gives 60 bytes.
        // A position past the end would give a negative difference, which as size_t would be
        // enormous, so it is held at 0.
        std::string bytes(static_cast<size_t>(std::max<int64_t>(st.Size() - st.Position(), 0)), '\0');
        // Read may deliver fewer bytes than asked for; the buffer is cut to its count so that no
        // zero padding ends up in the text.
        bytes.resize(static_cast<size_t>(st.Read(bytes.data(), static_cast<int64_t>(bytes.size()))));
        l.SetText(bytes);
        return Variant();
    });
    method("procedure SaveToStream(Stream: TStream)", [](TfsStringList& l, Args& a) {
        Stream(O(a, 0)).WriteString(l.Text());
        return Variant();
    });
    auto prop = [c](const char* name, const char* type, auto get, auto set) {
        c->AddProperty(name, type, [get](TObject* o, TfsClassVariable*, const AnsiString&) { return OnList(o, get); },
                       [set](TObject* o, TfsClassVariable*, const AnsiString&, const Variant& v) {
                           OnList(o, [&](TfsStringList& l) { set(l, v); });
                       });
    };
    // Given as the setter of Count, so an assignment from a script is accepted and changes
    // nothing.
    auto readOnly = [](TfsStringList&, const Variant&) {};
    prop("Count", "Integer", [](TfsStringList& l) { return Variant(l.Count()); }, readOnly);
    prop("Text", "string", [](TfsStringList& l) { return Variant(l.Text()); },
         [](TfsStringList& l, const Variant& v) { l.SetText(v.AsString()); });
    prop("CommaText", "string", [](TfsStringList& l) { return Variant(l.CommaText()); },
         [](TfsStringList& l, const Variant& v) { l.SetCommaText(v.AsString()); });
    prop("DelimitedText", "string", [](TfsStringList& l) { return Variant(l.DelimitedText()); },
         [](TfsStringList& l, const Variant& v) { l.SetDelimitedText(v.AsString()); });
    prop("Delimiter", "Char", [](TfsStringList& l) { return Variant(AnsiString(1, l.Delimiter)); },
         [](TfsStringList& l, const Variant& v) {
             // The script sees a one-character string. Of a longer one the first character counts,
             // so ';,' sets ';', and an empty string keeps the old delimiter because it has no
             // character to take.
             const AnsiString t = v.AsString();
             if (!t.empty()) l.Delimiter = t[0];
         });
    prop("QuoteChar", "Char", [](TfsStringList& l) { return Variant(AnsiString(1, l.QuoteChar)); },
         [](TfsStringList& l, const Variant& v) {
             const AnsiString t = v.AsString();
             if (!t.empty()) l.QuoteChar = t[0];
         });
    // One callback serves both directions of an indexed property. On a read a[0] is the index; on
    // a write the new value follows as a[1].
    auto index = [c](const char* name, const char* type, bool isDefault, auto get, auto set) {
        TfsCallMethodEvent call = [get, set](TObject* o, TfsClassVariable*, const AnsiString& m, Args& a) {
            // Writes are told by the name's ending: 'Strings.SET' has 11 characters and is
            // compared from position 7. The size test comes first because with a shorter name the
            // unsigned subtraction would wrap and compare would throw.
            if (m.size() > 4 && m.compare(m.size() - 4, 4, ".SET") == 0) {
                OnList(o, [&](TfsStringList& l) { set(l, a); });
                return Variant();
            }
            return OnList(o, [&](TfsStringList& l) { return get(l, a); });
        };
        // The index is an Integer except for Values, which is looked up by name and so takes a
        // String.
        if (isDefault) c->AddDefaultProperty(name, "Integer", type, call);
        else c->AddIndexProperty(name, std::string(type) == "string" && std::string(name) == "Values" ? "String" : "Integer",
                                 type, call);
    };
    index("Strings", "string", true, [](TfsStringList& l, Args& a) { return Variant(l.Get(I(a, 0))); },
          [](TfsStringList& l, Args& a) { l.Put(I(a, 0), S(a, 1)); });
    index("Objects", "TObject", false, [](TfsStringList& l, Args& a) { return Variant(l.GetObject(I(a, 0))); },
          [](TfsStringList& l, Args& a) { l.PutObject(I(a, 0), O(a, 1)); });
    // Writes to Names and ValueFromIndex land in an empty setter and are ignored.
    index("Names", "string", false, [](TfsStringList& l, Args& a) { return Variant(l.Name(I(a, 0))); },
          [](TfsStringList&, Args&) {});
    index("ValueFromIndex", "string", false, [](TfsStringList& l, Args& a) { return Variant(l.ValueFromIndex(I(a, 0))); },
          [](TfsStringList&, Args&) {});
    index("Values", "string", false, [](TfsStringList& l, Args& a) { return Variant(l.Value(S(a, 0))); },
          [](TfsStringList& l, Args& a) { l.SetValue(S(a, 0), S(a, 1)); });

    // The descendant reuses the callback held by the default property of c, so Strings must be
    // registered before this point; with no default property there it would get an empty callback.
    TfsClassVariable* sl = s.DeclareClass("TStringList", "TStrings");
    sl->AddConstructor("constructor Create", [](TObject*, TfsClassVariable*, const AnsiString&, Args&) {
        return Variant(static_cast<TObject*>(new TfsStringList));
    });
    // The default property is the class's own: one more for the descendant.
    sl->AddDefaultProperty("Strings", "Integer", "string", c->DefProperty ? static_cast<TfsMethodHelper*>(c->DefProperty)->OnCall
                                                                          : TfsCallMethodEvent());
    sl->AddMethod("function Find(s: String; var Index: Integer): Boolean",
                  [](TObject* o, TfsClassVariable*, const AnsiString&, Args& a) {
                      int index = 0;
                      const bool found = List(o).Find(S(a, 0), index);
                      // Index is written whether or not the text was found, since it is a var
                      // parameter that the script can read after the call.
                      if (a.size() > 1) a[1] = Variant(index);
                      return Variant(found);
                  });
    sl->AddMethod("procedure Sort", [](TObject* o, TfsClassVariable*, const AnsiString&, Args&) {
        List(o).Sort();
        return Variant();
    });
    sl->AddProperty(
        "Duplicates", "TDuplicates",
        [](TObject* o, TfsClassVariable*, const AnsiString&) { return Variant(static_cast<int32_t>(List(o).Duplicates)); },
        [](TObject* o, TfsClassVariable*, const AnsiString&, const Variant& v) {
            // The number is matched against the known values instead of being cast. Anything other
            // than dupIgnore or dupError falls to dupAccept, so the field never gets a value
            // outside the enum.
            const int64_t d = v.AsInt64();
            List(o).Duplicates = d == dupIgnore ? dupIgnore : d == dupError ? dupError : dupAccept;
        });
    sl->AddProperty(
        "Sorted", "Boolean", [](TObject* o, TfsClassVariable*, const AnsiString&) { return Variant(List(o).Sorted()); },
        [](TObject* o, TfsClassVariable*, const AnsiString&, const Variant& v) { List(o).SetSorted(v.AsBoolean()); });
    sl->AddProperty(
        "CaseSensitive", "Boolean",
        [](TObject* o, TfsClassVariable*, const AnsiString&) { return Variant(List(o).CaseSensitive); },
        [](TObject* o, TfsClassVariable*, const AnsiString&, const Variant& v) { List(o).CaseSensitive = v.AsBoolean(); });
}

// Registers TStream and its two descendants. The base members reach the platform stream through
// Stream(), so they work for file and memory streams alike; the descendants add constructors, and
// TMemoryStream also some operations of its own.
void DeclareStreams(TfsScript& s) {
    TfsClassVariable* st = s.DeclareClass("TStream", "TObject");
    st->AddMethod("function Read(var Buffer: string; Count: Longint): Longint",
                  [](TObject* o, TfsClassVariable*, const AnsiString&, Args& a) {
                      // The count is held between 0 and 1 << 26, or 67108864 bytes, so a negative
                      // or huge number from a script cannot turn into a huge allocation.
                      std::string bytes(static_cast<size_t>(std::clamp(I(a, 1), 0, 1 << 26)), '\0');
                      bytes.resize(static_cast<size_t>(Stream(o).Read(bytes.data(), static_cast<int64_t>(bytes.size()))));
                      // The length is taken before bytes is moved from, as its size cannot be
                      // relied on afterwards. If 100 bytes are asked for and Read delivers 30, the
                      // script gets a 30-byte Buffer and the result 30.
                      const int32_t n = static_cast<int32_t>(bytes.size());
                      a[0] = Variant(AnsiString(std::move(bytes)));
                      return Variant(n);
                  });
    st->AddMethod("function Write(const Buffer: string; Count: Longint): Longint",
                  [](TObject* o, TfsClassVariable*, const AnsiString&, Args& a) {
                      const AnsiString b = S(a, 0);
                      // Count may not exceed the string: 10 with a Buffer of 'abc' passes 3 to
                      // Write, and a negative count passes 0. Without the limit, Write would be
                      // told to read past the end of b.
                      const int64_t n = std::clamp<int64_t>(I(a, 1), 0, static_cast<int64_t>(b.size()));
                      return Variant(static_cast<int32_t>(Stream(o).Write(b.data(), n)));
                  });
    st->AddMethod("function Seek(Offset: Longint; Origin: Word): Longint",
                  [](TObject* o, TfsClassVariable*, const AnsiString&, Args& a) {
                      return Variant(static_cast<int32_t>(Stream(o).Seek(I(a, 0), Origin(I(a, 1)))));
                  });
    st->AddMethod("function CopyFrom(Source: TStream; Count: Longint): Longint",
                  [](TObject* o, TfsClassVariable*, const AnsiString&, Args& a) {
                      return Variant(static_cast<int32_t>(Stream(o).CopyFrom(Stream(O(a, 0)), I(a, 1))));
                  });
    st->AddProperty(
        "Position", "Longint",
        [](TObject* o, TfsClassVariable*, const AnsiString&) { return Variant(static_cast<int32_t>(Stream(o).Position())); },
        [](TObject* o, TfsClassVariable*, const AnsiString&, const Variant& v) { Stream(o).SetPosition(v.AsInt64()); });
    st->AddProperty(
        "Size", "Longint",
        [](TObject* o, TfsClassVariable*, const AnsiString&) { return Variant(static_cast<int32_t>(Stream(o).Size())); },
        [](TObject* o, TfsClassVariable*, const AnsiString&, const Variant& v) { Stream(o).SetSize(v.AsInt64()); });

    TfsClassVariable* fs = s.DeclareClass("TFileStream", "TStream");
    fs->AddConstructor("constructor Create(Filename: String; Mode: Word)",
                       [](TObject*, TfsClassVariable*, const AnsiString&, Args& a) {
                           // Mode combines the fm constants declared below. fmOpenReadWrite with
                           // fmShareDenyNone is 0x42, and & 3 leaves 2; fmCreate with
                           // fmShareDenyWrite is 0xFF20, which has the whole high byte and is
                           // passed on as plain fmCreate. A missing mode reads as 0, the value of
                           // fmOpenRead.
                           const int32_t mode = I(a, 1);
                           // Sharing bits mean nothing here; fmCreate is the whole high byte.
                           auto f = std::make_unique<TFileStream>(Path(a, 0), (mode & fmCreate) == fmCreate ? int{fmCreate} : mode & 3);
                           return Variant(static_cast<TObject*>(new TfsStreamObject(std::move(f), "TFileStream")));
                       });
    TfsClassVariable* ms = s.DeclareClass("TMemoryStream", "TStream");
    ms->AddConstructor("constructor Create", [](TObject*, TfsClassVariable*, const AnsiString&, Args&) {
        return Variant(static_cast<TObject*>(new TfsStreamObject(std::make_unique<TMemoryStream>(), "TMemoryStream")));
    });
    // Unwraps twice: Stream() checks the script object, then the cast checks the platform stream
    // inside it. A TFileStream object passes the first test and fails the second, which keeps the
    // memory stream calls below from reaching it.
    auto memory = [](TObject* o) -> TMemoryStream& {
        if (auto* m = dynamic_cast<TMemoryStream*>(&Stream(o))) return *m;
        throw Exception("Object is not a TMemoryStream");
    };
    ms->AddMethod("procedure Clear", [memory](TObject* o, TfsClassVariable*, const AnsiString&, Args&) {
        memory(o).Clear();
        return Variant();
    });
    ms->AddMethod("procedure LoadFromStream(Stream: TStream)", [memory](TObject* o, TfsClassVariable*, const AnsiString&, Args& a) {
        memory(o).LoadFromStream(Stream(O(a, 0)));
        return Variant();
    });
    ms->AddMethod("procedure LoadFromFile(Filename: String)", [memory](TObject* o, TfsClassVariable*, const AnsiString&, Args& a) {
        memory(o).LoadFromFile(Path(a, 0));
        return Variant();
    });
    ms->AddMethod("procedure SaveToStream(Stream: TStream)", [](TObject* o, TfsClassVariable*, const AnsiString&, Args& a) {
        TStream& from = Stream(o);
        // Copying starts from the beginning wherever the script has left the stream; the old
        // position is put back afterwards, so saving does not move it for the script.
        const int64_t pos = from.Position();
        from.SetPosition(0);
        Stream(O(a, 0)).CopyFrom(from, 0);
        from.SetPosition(pos);
        return Variant();
    });
    ms->AddMethod("procedure SaveToFile(Filename: String)", [memory](TObject* o, TfsClassVariable*, const AnsiString&, Args& a) {
        memory(o).SaveToFile(Path(a, 0));
        return Variant();
    });
}

// Registers TList over the vector in TfsList. Handlers that take an index run check before they
// use it, apart from Insert at the end, since erase and operator[] have undefined behaviour
// outside the range.
void DeclareList(TfsScript& s) {
    TfsClassVariable* l = s.DeclareClass("TList", "TObject");
    auto list = [](TObject* o) -> std::vector<Variant>& { return Self<TfsList>(o, "TList").Items; };
    auto check = [](const std::vector<Variant>& items, int32_t i) {
        if (i < 0 || i >= static_cast<int32_t>(items.size()))
            throw EStringListError("List index out of bounds (" + std::to_string(i) + ")");
    };
    l->AddConstructor("constructor Create", [](TObject*, TfsClassVariable*, const AnsiString&, Args&) {
        return Variant(static_cast<TObject*>(new TfsList));
    });
    l->AddMethod("function Add(Item: TObject): Integer", [list](TObject* o, TfsClassVariable*, const AnsiString&, Args& a) {
        list(o).push_back(a.empty() ? Variant() : a[0]);
        return Variant(static_cast<int32_t>(list(o).size() - 1));
    });
    l->AddMethod("procedure Clear", [list](TObject* o, TfsClassVariable*, const AnsiString&, Args&) {
        list(o).clear();
        return Variant();
    });
    l->AddMethod("procedure Delete(Index: Integer)", [list, check](TObject* o, TfsClassVariable*, const AnsiString&, Args& a) {
        check(list(o), I(a, 0));
        list(o).erase(list(o).begin() + I(a, 0));
        return Variant();
    });
    l->AddMethod("function IndexOf(Item: TObject): Integer", [list](TObject* o, TfsClassVariable*, const AnsiString&, Args& a) {
        // Compares object pointers, not contents, and returns the first match or -1. The type test
        // comes first so that AsObject is called only on entries that hold an object.
        const auto& items = list(o);
        for (size_t i = 0; i < items.size(); ++i)
            if (items[i].Type() == TVarType::varObject && items[i].AsObject() == O(a, 0)) return Variant(static_cast<int32_t>(i));
        return Variant(int32_t{-1});
    });
    l->AddMethod("procedure Insert(Index: Integer; Item: TObject)",
                 [list, check](TObject* o, TfsClassVariable*, const AnsiString&, Args& a) {
                     auto& items = list(o);
                     // An index equal to the size is let through without check, because inserting
                     // there appends: with three entries, 0 to 3 are accepted, while 4 and -1
                     // throw.
                     if (I(a, 0) != static_cast<int32_t>(items.size())) check(items, I(a, 0));
                     items.insert(items.begin() + I(a, 0), a.size() > 1 ? a[1] : Variant());
                     return Variant();
                 });
    l->AddMethod("function Remove(Item: TObject): Integer", [list](TObject* o, TfsClassVariable*, const AnsiString&, Args& a) {
        auto& items = list(o);
        for (size_t i = 0; i < items.size(); ++i)
            if (items[i].Type() == TVarType::varObject && items[i].AsObject() == O(a, 0)) {
                // Only the first match goes: Remove(A) on A, B, A returns 0 and leaves B, A.
                // Returning at once also avoids using indexes that the erase has shifted.
                items.erase(items.begin() + static_cast<std::ptrdiff_t>(i));
                return Variant(static_cast<int32_t>(i));
            }
        return Variant(int32_t{-1});
    });
    l->AddProperty("Count", "Integer", [list](TObject* o, TfsClassVariable*, const AnsiString&) {
        return Variant(static_cast<int32_t>(list(o).size()));
    });
    l->AddDefaultProperty("Items", "Integer", "TObject",
                          [list, check](TObject* o, TfsClassVariable*, const AnsiString& m, Args& a) {
                              auto& items = list(o);
                              // Runs for reads and writes alike, so an assignment can replace an
                              // entry but never extend the list.
                              check(items, I(a, 0));
                              if (m.size() > 4 && m.compare(m.size() - 4, 4, ".SET") == 0) {
                                  items[static_cast<size_t>(I(a, 0))] = a.size() > 1 ? a[1] : Variant();
                                  return Variant();
                              }
                              return items[static_cast<size_t>(I(a, 0))];
                          });
}

void DeclareCollections(TfsScript& s) {
    auto item = [](TObject* o) -> TfsCollectionItem& { return Self<TfsCollectionItem>(o, "TCollectionItem"); };
    auto collection = [](TObject* o) -> TfsCollection& { return Self<TfsCollection>(o, "TCollection"); };
    auto ref = [](TObject* o) { return Variant(o); };
    // Nil and values that are not objects mean no collection and give null, while an object of
    // another class throws through collection().
    auto collectionOf = [collection](const Variant& v) -> TfsCollection* {
        TObject* o = v.Type() == TVarType::varObject ? v.AsObject() : nullptr;
        return o ? &collection(o) : nullptr;
    };

    TfsClassVariable* ci = s.DeclareClass("TCollectionItem", "TPersistent");
    ci->AddConstructor("constructor Create(Collection: TCollection = nil)",
                       [collectionOf](TObject*, TfsClassVariable*, const AnsiString&, Args& a) {
                           // The owner is worked out before the item is allocated, so a Collection
                           // argument of the wrong class throws without leaving an item behind.
                           TfsCollection* owner = a.empty() ? nullptr : collectionOf(a[0]);
                           auto* made = new TfsCollectionItem;
                           made->SetCollection(owner);
                           return Variant(static_cast<TObject*>(made));
                       });
    ci->AddProperty(
        "Collection", "TCollection",
        [item, ref](TObject* o, TfsClassVariable*, const AnsiString&) { return ref(item(o).Collection()); },
        [item, collectionOf](TObject* o, TfsClassVariable*, const AnsiString&, const Variant& v) {
            item(o).SetCollection(collectionOf(v));
        });
    ci->AddProperty(
        "Index", "Integer", [item](TObject* o, TfsClassVariable*, const AnsiString&) { return Variant(item(o).Index()); },
        [item](TObject* o, TfsClassVariable*, const AnsiString&, const Variant& v) {
            item(o).SetIndex(static_cast<int32_t>(v.AsInt64()));
        });
    ci->AddProperty("ID", "Integer",
                    [item](TObject* o, TfsClassVariable*, const AnsiString&) { return Variant(item(o).ID()); });
    ci->AddProperty("DisplayName", "String", [item](TObject* o, TfsClassVariable*, const AnsiString&) {
        return Variant(AnsiString(item(o).ClassName()));
    });

    TfsClassVariable* c = s.DeclareClass("TCollection", "TPersistent");
    // The item class a script may name is always TCollectionItem here.
    c->AddConstructor("constructor Create(ItemClass: Variant = nil)", [](TObject*, TfsClassVariable*, const AnsiString&, Args&) {
        // The argument list is not read, so whatever ItemClass was passed has no effect.
        return Variant(static_cast<TObject*>(new TfsCollection));
    });
    c->AddMethod("function Add: TCollectionItem", [collection, ref](TObject* o, TfsClassVariable*, const AnsiString&, Args&) {
        return ref(collection(o).Add());
    });
    c->AddMethod("function Insert(Index: Integer): TCollectionItem",
                 [collection, ref](TObject* o, TfsClassVariable*, const AnsiString&, Args& a) {
                     return ref(collection(o).Insert(I(a, 0)));
                 });
    c->AddMethod("procedure Delete(Index: Integer)", [collection](TObject* o, TfsClassVariable*, const AnsiString&, Args& a) {
        collection(o).Delete(I(a, 0));
        return Variant();
    });
    c->AddMethod("procedure Clear", [collection](TObject* o, TfsClassVariable*, const AnsiString&, Args&) {
        collection(o).Clear();
        return Variant();
    });
    c->AddMethod("procedure BeginUpdate", [collection](TObject* o, TfsClassVariable*, const AnsiString&, Args&) {
        collection(o).BeginUpdate();
        return Variant();
    });
    c->AddMethod("procedure EndUpdate", [collection](TObject* o, TfsClassVariable*, const AnsiString&, Args&) {
        collection(o).EndUpdate();
        return Variant();
    });
    c->AddMethod("function FindItemID(ID: Integer): TCollectionItem",
                 [collection, ref](TObject* o, TfsClassVariable*, const AnsiString&, Args& a) {
                     return ref(collection(o).FindItemID(I(a, 0)));
                 });
    c->AddProperty("Count", "Integer", [collection](TObject* o, TfsClassVariable*, const AnsiString&) {
        return Variant(collection(o).Count());
    });
    c->AddDefaultProperty("Items", "Integer", "TCollectionItem",
                          [collection, ref](TObject* o, TfsClassVariable*, const AnsiString& m, Args& a) {
                              // The item is fetched before the write test, so an assignment also
                              // goes through Items() with its index before it is refused.
                              TfsCollectionItem* at = collection(o).Items(I(a, 0));
                              // A plain item has nothing to copy, as TPersistent.Assign says.
                              if (m.size() > 4 && m.compare(m.size() - 4, 4, ".SET") == 0)
                                  throw Exception("Cannot assign a TCollectionItem to a TCollectionItem");
                              return ref(at);
                          });
}

// All the work is done in the constructor, which registers constants, enums and classes in the
// given script. The handlers capture no pointer to this object.
class TFunctions : public TfsRTTIModule {
public:
    explicit TFunctions(TfsScript* script) : TfsRTTIModule(script) {
        TfsScript& s = *script;
        // The open modes fit in the low two bits, the sharing values start at 0x10 and fmCreate
        // takes the high byte, so they can be added together and picked apart again by the
        // TFileStream constructor.
        s.DeclareConstant("fmCreate", "Integer", Variant(int32_t{0xFF00}));
        s.DeclareConstant("fmOpenRead", "Integer", Variant(int32_t{0}));
        s.DeclareConstant("fmOpenWrite", "Integer", Variant(int32_t{1}));
        s.DeclareConstant("fmOpenReadWrite", "Integer", Variant(int32_t{2}));
        s.DeclareConstant("fmShareExclusive", "Integer", Variant(int32_t{0x10}));
        s.DeclareConstant("fmShareDenyWrite", "Integer", Variant(int32_t{0x20}));
        s.DeclareConstant("fmShareDenyNone", "Integer", Variant(int32_t{0x40}));
        // Origin() depends on these three numbers: changing one here means changing it there.
        s.DeclareConstant("soFromBeginning", "Integer", Variant(int32_t{0}));
        s.DeclareConstant("soFromCurrent", "Integer", Variant(int32_t{1}));
        s.DeclareConstant("soFromEnd", "Integer", Variant(int32_t{2}));
        // The Duplicates property exchanges these values with the C++ enum as plain numbers, so
        // the two must stay numbered alike.
        s.DeclareEnum("TDuplicates", "dupIgnore, dupAccept, dupError");
        s.DeclareEnum("TPrinterOrientation", "poPortrait, poLandscape");

        // TPersistent comes before the classes below that name it as ancestor. Its own Assign
        // refuses any source; TStrings registers one that copies.
        s.DeclareClass("TPersistent", "TObject")->AddMethod(
            "procedure Assign(Source: TPersistent)", [](TObject*, TfsClassVariable*, const AnsiString&, Args&) {
                // The return after the throw is never reached but gives the lambda its Variant
                // result type.
                throw Exception("Cannot assign");
                return Variant();
            });
        DeclareCollections(s);
        DeclareList(s);
        DeclareStrings(s);
        DeclareStreams(s);
        TfsClassVariable* component = s.DeclareClass("TComponent", "TPersistent");
        component->AddConstructor("constructor Create(AOwner: TComponent = nil)",
                                  [](TObject*, TfsClassVariable* cls, const AnsiString&, Args& a) {
                                      // A class the host registered for creation by name; others give nil.
                                      const TClassInfo* info = cls ? cls->ClassRef : nullptr;
                                      if (!info || !info->CanCreate()) return Variant(static_cast<TObject*>(nullptr));
                                      std::unique_ptr<TObject> made = info->Create();
                                      auto* c = dynamic_cast<TComponent*>(made.get());
                                      auto* owner = dynamic_cast<TComponent*>(O(a, 0));
                                      if (c && owner) {
                                          // c and made point at the same object. It must be
                                          // released before the second unique_ptr takes it, or
                                          // both would delete it. After that the owner component
                                          // holds it and the script gets a plain pointer.
                                          made.release();
                                          owner->InsertComponent(std::unique_ptr<TComponent>(c));
                                          return Variant(static_cast<TObject*>(c));
                                      }
                                      // Without an owner, or when the object is not a TComponent,
                                      // the unique_ptr lets go and the plain pointer passes to the
                                      // script.
                                      return Variant(made.release());
                                  });
        component->AddProperty("Name", "String", [](TObject* o, TfsClassVariable*, const AnsiString&) {
            // Name, Owner and ComponentCount answer with an empty string, nil or 0 for an object
            // that is not a TComponent, where Self would throw.
            auto* c = dynamic_cast<TComponent*>(o);
            return Variant(c ? c->Name() : AnsiString());
        });
        component->AddProperty("Owner", "TComponent", [](TObject* o, TfsClassVariable*, const AnsiString&) {
            auto* c = dynamic_cast<TComponent*>(o);
            return Variant(static_cast<TObject*>(c ? c->Owner() : nullptr));
        });
        component->AddProperty("ComponentCount", "Integer", [](TObject* o, TfsClassVariable*, const AnsiString&) {
            auto* c = dynamic_cast<TComponent*>(o);
            return Variant(static_cast<int32_t>(c ? c->ComponentCount() : 0));
        });
    }
};

}  // namespace

// Making the module is enough to fill the script, since the constructor does the registering. The
// script must not be null, because the constructor dereferences it.
std::unique_ptr<TfsRTTIModule> CreateClassesModule(TfsScript* script) { return std::make_unique<TFunctions>(script); }

}  // namespace lib
