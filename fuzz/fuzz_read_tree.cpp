// Any bytes read as a template into a small registered report model either
// load (with collected errors) or fail with "Invalid file format"; never a
// crash or a sanitizer report. What loads is written again, and a second
// round trip must give the same text as the first (but for trailing empty
// lines of lists).
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/binary_stream.h"
#include "platform/exception.h"
#include "platform/rtti.h"
#include "platform/stream.h"
#include "platform/string_list.h"
#include "platform/wide_strings.h"
#include "report/model/frx_component.h"
#include "report/storage/xml_serializer.h"

namespace {

enum TFzAlign : uint8_t { faLeft, faRight, faCenter, faBlock };
enum TFzSide : uint8_t { fsLeft, fsRight, fsTop, fsBottom };

class TFzFont : public TPersistent {
public:
    AnsiString Name = "Arial";
    int Size = 10;
    uint8_t Style = 0;
};

class TFzLine : public TPersistent {
public:
    int Color = 0;
    double Width = 1;
};

class TFzFrame : public TPersistent {
public:
    uint8_t Typ = 0;
    TFzLine Left;
    TFzLine* LeftLine() { return &Left; }
};

class TFzDataSet : public TfrxComponent {};

class TFzItem : public TPersistent {
public:
    TFzDataSet* DataSet = nullptr;
    AnsiString DataSetName;
    Variant Value;
};

class TFzReport : public TfrxComponent {
public:
    bool IsReport() const override { return true; }
    AnsiString Version = "4.12";
    TStringList ScriptText;
    std::vector<std::unique_ptr<TFzItem>> Items;
    TfrxXMLSerializer* Serializer = nullptr;
    TStringList* GetScriptText() { return &ScriptText; }

    void DefineProperties(TFiler& filer) override {
        TfrxComponent::DefineProperties(filer);
        filer.DefineProperty(
            "Datasets",
            [this](TBinaryReader& r) {
                for (auto& item : Items)
                    if (Serializer) Serializer->ForgetReferences(item.get());
                Items.clear();
                if (r.NextValue() == TValueType::vaCollection) {
                    r.SkipValue();
                    return;
                }
                r.ReadListBegin();
                while (!r.EndOfList()) {
                    r.ReadListBegin();
                    // In the collection before its references are pending.
                    TFzItem* item = Items.emplace_back(std::make_unique<TFzItem>()).get();
                    const AnsiString text = r.ReadString();
                    if (Serializer) Serializer->ReadAttributes(text, item);
                    r.ReadListEnd();
                }
                r.ReadListEnd();
            },
            [this](TBinaryWriter& w) {
                w.WriteListBegin();
                for (auto& item : Items) {
                    w.WriteListBegin();
                    w.WriteLString(Serializer ? Serializer->WriteAttributes(item.get()) : AnsiString());
                    w.WriteListEnd();
                }
                w.WriteListEnd();
            },
            true);
    }
};

class TFzPage : public TfrxComponent {
public:
    TStringList HGuides;
    TStringList* GetHGuides() { return &HGuides; }
};

// Only the first load of an input lets bands drop objects, so that the
// round trips after it can be compared.
bool gDropOnLoad = false;

void Unreference(TfrxComponent* victim);

class TFzBand : public TfrxComponent {
public:
    TFzDataSet* DataSet = nullptr;
    bool DiffAlwaysTop() const override { return true; }
    // Completes itself by dropping objects, as some report objects do.
    void Loaded() override {
        if (!gDropOnLoad) return;
        TfrxComponent* victim = nullptr;
        if (Tag == 13 && Parent() && Parent()->Children().size() > 1) victim = Parent()->Children().back();
        else if (Tag == 14 && !Children().empty()) victim = Children().front();
        if (!victim) return;
        Unreference(victim);
        victim->Free();  // may be this band
    }
};

class TFzMemo : public TfrxComponent {
public:
    TFzFont Font;
    TFzFrame Frame;
    TFzAlign HAlign = faLeft;
    bool WordWrap = true;
    AnsiString DataField;
    WideString URL;
    TWideStrings Memo;
    TFzMemo* FlowTo = nullptr;
    TFzFont* GetFont() { return &Font; }
    TFzFrame* GetFrame() { return &Frame; }
    TWideStrings* GetMemo() { return &Memo; }
    TWideStrings* MemoLines() override { return &Memo; }
    // Fails like a setter that refuses a value.
    void Loaded() override {
        if (HAlign == faBlock && !WordWrap) throw Exception("refused");
    }
};

// The model's reference holders are plain pointers, so an object that goes
// is first taken out of every reference to it or to what it holds (real
// report classes do this through free notification).
void Unreference(TfrxComponent* victim) {
    std::vector<TfrxComponent*> gone = victim->AllObjects();
    gone.push_back(victim);
    auto isGone = [&](const TObject* o) { return o && std::find(gone.begin(), gone.end(), o) != gone.end(); };
    TfrxComponent* top = victim;
    while (top->Parent()) top = top->Parent();
    std::vector<TfrxComponent*> all = top->AllObjects();
    all.push_back(top);
    for (TfrxComponent* o : all) {
        if (auto* b = dynamic_cast<TFzBand*>(o); b && isGone(b->DataSet)) b->DataSet = nullptr;
        if (auto* m = dynamic_cast<TFzMemo*>(o); m && isGone(m->FlowTo)) m->FlowTo = nullptr;
        if (auto* r = dynamic_cast<TFzReport*>(o))
            for (auto& item : r->Items)
                if (isGone(item->DataSet)) item->DataSet = nullptr;
    }
}

void Register() {
    static const bool once = [] {
        RegisterEnum<TFzAlign>("TFzAlign", {"faLeft", "faRight", "faCenter", "faBlock"});
        RegisterEnum<TFzSide>("TFzSide", {"fsLeft", "fsRight", "fsTop", "fsBottom"});
        DescribeClass<TFzFont, TPersistent>("TFzFont")
            .Property("Name", &TFzFont::Name)
            .Property("Size", &TFzFont::Size).Default(10)
            .Property("Style", &TFzFont::Style).AsSet(EnumInfoFor<TFzSide>()).Default(0);
        DescribeClass<TFzLine, TPersistent>("TFzLine")
            .Property("Color", &TFzLine::Color).Default(0)
            .Property("Width", &TFzLine::Width);
        DescribeClass<TFzFrame, TPersistent>("TFzFrame")
            .Property("Typ", &TFzFrame::Typ).AsSet(EnumInfoFor<TFzSide>()).Default(0)
            .Property("LeftLine", &TFzFrame::LeftLine);
        DescribeClass<TFzItem, TPersistent>("TFzItem")
            .Property("DataSet", &TFzItem::DataSet)
            .Property("DataSetName", &TFzItem::DataSetName)
            .Property("Value", &TFzItem::Value);
        RegisterClass<TFzDataSet, TfrxComponent>("TFzDataSet");
        RegisterClass<TFzReport, TfrxComponent>("TFzReport")
            .Property("Version", &TFzReport::Version)
            .Property("ScriptText", &TFzReport::GetScriptText);
        RegisterClass<TFzPage, TfrxComponent>("TFzPage").Property("HGuides", &TFzPage::GetHGuides);
        RegisterClass<TFzBand, TfrxComponent>("TFzBand").Property("DataSet", &TFzBand::DataSet);
        RegisterClass<TFzMemo, TfrxComponent>("TFzMemo")
            .Property("DataField", &TFzMemo::DataField)
            .Property("FlowTo", &TFzMemo::FlowTo)
            .Property("Font", &TFzMemo::GetFont)
            .Property("Frame", &TFzMemo::GetFrame)
            .Property("HAlign", &TFzMemo::HAlign).Default(faLeft)
            .Property("Memo", &TFzMemo::GetMemo)
            .Property("URL", &TFzMemo::URL)
            .Property("Visible", &TfrxComponent::Visible, &TfrxComponent::SetVisible).Default(true)
            .Property("WordWrap", &TFzMemo::WordWrap).Default(true);
        return true;
    }();
    (void)once;
}

// Reads a template into a new report; false when the XML is malformed.
bool Load(const std::string& data, std::unique_ptr<TFzReport>& report) {
    report = std::make_unique<TFzReport>();
    TMemoryStream in(data);
    TfrxXMLSerializer s(&in);
    report->Serializer = &s;
    try {
        s.ReadTree(report.get());
    } catch (const Exception&) {
        report->Serializer = nullptr;
        return false;
    }
    report->Serializer = nullptr;
    return true;
}

// Lists lose one trailing empty line per round trip (the final line break
// is not written, and reading adds no line after a final break); the rest
// must come back unchanged.
std::string WithoutTrailingBreaks(std::string s) {
    static const std::string kBreak = "&#13;&#10;";
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        size_t j = i;
        while (s.compare(j, kBreak.size(), kBreak) == 0) j += kBreak.size();
        if (j > i && j < s.size() && s[j] == '"') {
            i = j;
            continue;
        }
        out.append(s, i, j > i ? j - i : 1);
        i = j > i ? j : i + 1;
    }
    return out;
}

std::string Save(TFzReport& report) {
    TMemoryStream out;
    TfrxXMLSerializer s(&out);
    report.Serializer = &s;
    s.WriteTree(&report);
    report.Serializer = nullptr;
    return out.Data();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Register();
    const std::string input(reinterpret_cast<const char*>(data), size);
    std::unique_ptr<TFzReport> report;
    gDropOnLoad = true;
    const bool loaded = Load(input, report);
    gDropOnLoad = false;
    if (!loaded) return 0;

    // Every object's full text and difference text read back into a copy,
    // which stays in the report (its end of loading may free it).
    for (TfrxComponent* obj : report->AllObjects()) {
        TfrxXMLSerializer s;
        s.SetOwner(report.get());
        const AnsiString text = s.WriteComponentText(obj) + obj->Diff(nullptr);
        try {
            s.ReadComponentText(report.get(), text);
        } catch (const Exception&) {
        }
    }

    const std::string first = Save(*report);
    std::unique_ptr<TFzReport> again;
    if (!Load(first, again)) std::abort();  // our own output must be well-formed
    const std::string second = Save(*again);
    std::unique_ptr<TFzReport> third;
    if (!Load(second, third)) std::abort();
    if (WithoutTrailingBreaks(Save(*third)) != WithoutTrailingBreaks(second)) std::abort();
    return 0;
}
