// A small report model registered the way the real one is: fonts and
// frames as nested objects, collections written as PropData (forgetting the
// references of their old items before they are cleared), references between
// objects, objects that complete themselves on loading. Shared by the
// serializer tests, the template fuzz target and the serializer benchmark.
// Its options are process-wide and meant to be set once, before loading.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/binary_stream.h"
#include "platform/exception.h"
#include "platform/rtti.h"
#include "platform/string_list.h"
#include "platform/variant.h"
#include "platform/wide_strings.h"
#include "report/model/frx_component.h"
#include "report/storage/xml_serializer.h"
#include "xml/xml_escape.h"

namespace testmodel {

enum THAlign : uint8_t { haLeft, haRight, haCenter, haBlock };
enum TFrameSide : uint8_t { ftLeft, ftRight, ftTop, ftBottom };
enum TStyleBit : uint8_t { fsBold, fsItalic, fsUnderline, fsStrikeOut };

class TTestFont : public TPersistent {
public:
    AnsiString Name = "Arial";
    int Size = 10;
    int Color = 0;
    uint8_t Style = 0;
};

class TTestFrameLine : public TPersistent {
public:
    int Color = 0;
    double Width = 1;
    bool WidthStored() const { return Width != 1; }
};

class TTestFrame : public TPersistent {
public:
    uint8_t Typ = 0;
    int Color = 0;
    TTestFrameLine Left;
    TTestFrameLine* LeftLine() { return &Left; }
};

// Counts end-of-loading calls so tests can see who got one.
class TTestObject : public TfrxComponent {
public:
    int LoadedCalls = 0;
    bool WasLoadingInLoaded = false;
    void Loaded() override {
        ++LoadedCalls;
        WasLoadingInLoaded = IsLoading();
    }
};

class TTestDataSet : public TTestObject {};

class TTestDataSetItem : public TPersistent {
public:
    TTestDataSet* DataSet = nullptr;
    AnsiString DataSetName;
};

class TTestVariable : public TPersistent {
public:
    AnsiString Name;
    Variant Value;
};

class TTestStyleItem : public TPersistent {
public:
    AnsiString Name;
    int Color = 0;
    TTestFont Font;
    TTestFont* GetFont() { return &Font; }
};

class TTestReport : public TTestObject {
public:
    bool IsReport() const override { return true; }
    AnsiString Version = "4.12";
    bool DotMatrixReport = false;
    TStringList ScriptText{"begin", "", "end."};
    std::vector<std::unique_ptr<TTestDataSetItem>> Datasets;
    std::vector<std::unique_ptr<TTestVariable>> Variables;
    std::vector<std::unique_ptr<TTestStyleItem>> Styles;
    TfrxXMLSerializer* Serializer = nullptr;  // the one reading or writing us

    TStringList* GetScriptText() { return &ScriptText; }

    void DefineProperties(TFiler& filer) override {
        TTestObject::DefineProperties(filer);
        Define(filer, "Datasets", Datasets);
        Define(filer, "Variables", Variables);
        Define(filer, "Style", Styles);
    }

private:
    template <class T>
    void Define(TFiler& filer, const char* name, std::vector<std::unique_ptr<T>>& items) {
        filer.DefineProperty(
            name,
            [this, &items](TBinaryReader& r) {
                for (auto& item : items)
                    if (Serializer) Serializer->ForgetReferences(item.get());
                items.clear();
                // The platform's own collection form: name and value pairs.
                if (r.NextValue() == TValueType::vaCollection) {
                    r.ReadValue();
                    while (!r.EndOfList()) {
                        r.ReadListBegin();
                        auto item = std::make_unique<T>();
                        while (!r.EndOfList()) {
                            const TPropInfo* p = GetPropInfo(*item, r.ReadStr());
                            if (!p) throw EReadError("no such item property");
                            if (p->Kind() == TPropKind::pkVariant) p->SetVariant(*item, Variant(r.ReadString()));
                            else p->SetStr(*item, r.ReadString());
                        }
                        r.ReadListEnd();
                        items.push_back(std::move(item));
                    }
                    r.ReadListEnd();
                    return;
                }
                r.ReadListBegin();
                while (!r.EndOfList()) {
                    r.ReadListBegin();
                    // In the collection before its references are pending.
                    T* item = items.emplace_back(std::make_unique<T>()).get();
                    if (Serializer) Serializer->ReadAttributes(r.ReadString(), item);
                    r.ReadListEnd();
                }
                r.ReadListEnd();
            },
            [this, &items](TBinaryWriter& w) {
                TfrxXMLSerializer local;
                TfrxXMLSerializer& s = Serializer ? *Serializer : local;
                w.WriteListBegin();
                for (auto& item : items) {
                    w.WriteListBegin();
                    w.WriteLString(s.WriteAttributes(item.get()));
                    w.WriteListEnd();
                }
                w.WriteListEnd();
            },
            true);
    }
};

class TTestPage : public TTestObject {
public:
    TStringList HGuides;
    TStringList* GetHGuides() { return &HGuides; }
};

class TTestBand : public TTestObject {
public:
    TTestDataSet* DataSet = nullptr;
    bool DiffAlwaysTop() const override { return true; }
    // With BandsDropObjects, a band tagged 13 frees its parent's last child
    // and one tagged 14 its first child, as some report objects complete
    // themselves; the victim may be the band itself.
    void Loaded() override;
};

class TTestMemo : public TTestObject {
public:
    TTestFont Font;
    TTestFrame Frame;
    THAlign HAlign = haLeft;
    bool WordWrap = true;
    bool Clipped = true;  // declared without a default
    bool AutoWidth = false;
    AnsiString DataField;
    WideString URL;
    Variant Value;
    int64_t Big = 0;
    TWideStrings Memo;
    TTestDataSet* DataSet = nullptr;

    TTestFont* GetFont() { return &Font; }
    TTestFrame* GetFrame() { return &Frame; }
    TWideStrings* GetMemo() { return &Memo; }
    TWideStrings* MemoLines() override { return &Memo; }
    bool DiffSkipsWidth() const override { return AutoWidth; }
    AnsiString Diff(TfrxComponent* AObj) override {
        AnsiString s = TTestObject::Diff(AObj);
        auto* ref = dynamic_cast<TTestMemo*>(AObj);
        DiffOrd(s, "HAlign", HAlign, ref ? ref->HAlign : -1);
        DiffBool(s, "WordWrap", WordWrap, ref ? ref->WordWrap : !WordWrap);
        WideString text = Memo.Text();
        if (text.size() >= 2) text.resize(text.size() - 2);
        AddAttr(s, "u", EscapeAttr(WideToUtf8(text)));
        return s;
    }
    // With MemosRefuse, a block-aligned memo without word wrap fails like a
    // setter that refuses a value.
    void Loaded() override;
};

// Completes itself by freeing the object named Victim.
class TTestSweeper : public TTestObject {
public:
    void Loaded() override;
};

struct TTestModelOptions {
    bool BandsDropObjects = false;
    bool MemosRefuse = false;
};
TTestModelOptions& TestModelOptions();

// Registers the classes and enumerations above (once).
void RegisterTestClasses();

// The model's reference holders are plain pointers, so an object that goes
// is first taken out of every reference to it or to what it holds (real
// report classes do this through free notification).
void ForgetReferencesTo(TfrxComponent* victim);

}  // namespace testmodel
