/*
 * Keeps named values in one flat ordered list, where an entry whose name starts with a space is a
 * category heading and the entries after it, up to the next heading, belong to it. Lookups go
 * through one linear search, and adding, listing and deleting by category work from the position
 * it returns. Saving writes the list in order to an XML document and loading rebuilds it in that
 * order, so the grouping survives without being stored separately. One shared list and a mutex are
 * also provided.
 */
#include "report/model/frx_variables.h"

#include "platform/stream.h"
#include "report/storage/xml_document.h"
#include "xml/xml_escape.h"

int TfrxVariables::IndexOf(std::string_view Name) const {
    for (size_t i = 0; i < FItems->size(); ++i)
        // Letter case keeps a name's length in the 8-bit code page.
        if ((*FItems)[i]->Name.size() == Name.size() && AnsiCompareText((*FItems)[i]->Name, Name) == 0)
            return static_cast<int>(i);
    return -1;
}

TfrxVariable* TfrxVariables::Find(std::string_view Name) const {
    const int i = IndexOf(Name);
    return i < 0 ? nullptr : Items(i);
}

// An unknown name gives Null, the same as a variable holding Null; Find tells the two apart.
Variant TfrxVariables::Get(std::string_view Name) const {
    TfrxVariable* v = Find(Name);
    return v ? v->Value : Variant::Null();
}

// Does not look for an existing name: a duplicate goes to the end, where lookups stop at the
// earlier entry.
TfrxVariable* TfrxVariables::Add(const AnsiString& Name, const Variant& Value) {
    auto v = std::make_unique<TfrxVariable>();
    v->Name = Name;
    v->Value = Value;
    FItems->push_back(std::move(v));
    return FItems->back().get();
}

void TfrxVariables::Set(const AnsiString& Name, const Variant& Value) {
    if (TfrxVariable* v = Find(Name)) v->Value = Value;
    else Add(Name, Value);
}

void TfrxVariables::AddVariable(const AnsiString& Category, const AnsiString& Name, const Variant& Value) {
    // A known name is updated where it stands, even under another category.
    if (TfrxVariable* v = Find(Name)) {
        v->Value = Value;
        return;
    }
    const int cat = IndexOf(" " + Category);
    if (cat < 0) {
        // Appended bare, it would join whatever category comes last.
        if (!Category.empty()) Add(" " + Category);
        Add(Name, Value);
        return;
    }
    // With " A", x, " B", y and a new z for A, the scan starts at 1 and stops at 2, so z lands
    // before " B".
    size_t at = static_cast<size_t>(cat) + 1;
    while (at < FItems->size() && !(*FItems)[at]->Name.starts_with(' ')) ++at;
    auto v = std::make_unique<TfrxVariable>();
    v->Name = Name;
    v->Value = Value;
    FItems->insert(FItems->begin() + static_cast<std::ptrdiff_t>(at), std::move(v));
}

std::vector<AnsiString> TfrxVariables::GetCategoriesList() const {
    std::vector<AnsiString> out;
    for (auto& v : *FItems)
        if (v->Name.starts_with(' ')) out.push_back(v->Name.substr(1));
    return out;
}

std::vector<AnsiString> TfrxVariables::GetVariablesList(const AnsiString& Category) const {
    std::vector<AnsiString> out;
    const int cat = IndexOf(" " + Category);
    if (cat < 0) return out;
    for (size_t i = static_cast<size_t>(cat) + 1; i < FItems->size() && !(*FItems)[i]->Name.starts_with(' '); ++i)
        out.push_back((*FItems)[i]->Name);
    return out;
}

// A name given with its leading space removes just the heading, and its variables then fall to the
// category before it.
void TfrxVariables::DeleteVariable(const AnsiString& Name) {
    const int i = IndexOf(Name);
    if (i >= 0) FItems->erase(FItems->begin() + i);
}

void TfrxVariables::DeleteCategory(const AnsiString& Name) {
    const int cat = IndexOf(" " + Name);
    if (cat < 0) return;
    auto first = FItems->begin() + cat;
    // The range starts at the heading itself, so it goes together with its variables.
    auto last = first + 1;
    while (last != FItems->end() && !(*last)->Name.starts_with(' ')) ++last;
    FItems->erase(first, last);
}

namespace {
void Fill(TfrxXMLItem* root, const TfrxVariables::TItems& items) {
    root->SetName("variables");
    for (auto& v : items) {
        TfrxXMLItem* item = root->Add();
        item->SetName("item");
        // Written in one piece: setting Value after Name would search the
        // text for ' Value="' and find it inside a name ending in " Value=",
        // leaving an item that no longer reads.
        item->SetText("Name=\"" + EscapeAttr(v->Name) + "\" Value=\"" + EscapeAttr(v->Value.AsString()) + "\"");
    }
}

void Read(TfrxXMLItem* root, TfrxVariables& vars) {
    vars.Clear();
    for (int i = 0; i < root->Count(); ++i) {
        TfrxXMLItem* item = root->Items(i);
        if (!SameText(item->Name(), "item")) continue;
        // Add keeps headings and order as stored; values come back as text, whatever type they had
        // when saved.
        vars.Add(item->Prop("Name"), Variant(item->Prop("Value")));
    }
}
}  // namespace

void TfrxVariables::SaveToFile(const std::string& FileName) const {
    TfrxXMLDocument doc;
    Fill(doc.Root(), *FItems);
    doc.SaveToFile(FileName);
}

void TfrxVariables::LoadFromFile(const std::string& FileName) {
    TfrxXMLDocument doc;
    doc.LoadFromFile(FileName);
    // Reached after parsing has finished, so an exception while loading leaves the old list in
    // place.
    Read(doc.Root(), *this);
}

std::string TfrxVariables::SaveToText() const {
    TfrxXMLDocument doc;
    Fill(doc.Root(), *FItems);
    TMemoryStream s;
    doc.SaveToStream(s);
    return std::string(static_cast<const char*>(s.Memory()), static_cast<size_t>(s.Size()));
}

void TfrxVariables::LoadFromText(std::string_view Text) {
    TfrxXMLDocument doc;
    TBufferStream s(Text.data(), Text.size());
    doc.LoadFromStream(s);
    Read(doc.Root(), *this);
}

TfrxVariables& frxGlobalVariables() {
    static TfrxVariables vars;
    return vars;
}

// Callers must do the locking themselves, and hold it while they use a pointer obtained from the
// list.
std::mutex& frxGlobalVariablesLock() {
    static std::mutex lock;
    return lock;
}
