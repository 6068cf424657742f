#include "script/parser/fs_xml.h"

#include <vector>

#include "platform/file_io.h"

namespace {
[[noreturn]] void RaiseInvalid() { throw TfsInvalidXMLException("Invalid file format"); }
}  // namespace

const TXMLDialect TfsXMLItem::Dialect = {&TfsXMLItem::NewInArena, &RaiseInvalid, false, &TfsXMLItem::Named};

TXMLItem* TfsXMLItem::NewInArena(TXMLArena* arena) { return new (arena) TfsXMLItem(arena); }

void TfsXMLItem::Named(TXMLItem* item) {
    auto* self = static_cast<TfsXMLItem*>(item);
    self->SetName(AnsiString(self->NameView()));
    self->SetText(AnsiString(self->TextView()));
}

// Trees built by code sit in arenas as read ones do: a parse builds many
// small items and frees them together.
TfsXMLItem* TfsXMLItem::Add(AnsiString name, AnsiString text) {
    MakeRoom();
    TXMLArena* arena = ArenaForChild();
    TfsXMLItem* item;
    try {
        item = new (arena) TfsXMLItem(arena);
    } catch (...) {
        arena->Release();
        throw;
    }
    arena->Release();  // the item holds its own reference
    AddChild(item);
    item->SetName(std::move(name));
    item->SetText(std::move(text));
    return item;
}

TfsXMLItem* TfsXMLItem::AddItem(std::unique_ptr<TfsXMLItem> item) {
    MakeRoom();  // so that nothing can fail once the item is released
    TfsXMLItem* p = item.release();
    AddChild(p);
    return p;
}

void TfsXMLItem::AddItem(TfsXMLItem* item) {
    if (!item || !item->Parent()) return;
    AddChild(item);
}

void TfsXMLItem::InsertItem(int index, TfsXMLItem* item) {
    AddItem(item);
    if (Count() == 0 || Items(Count() - 1) != item) return;
    MoveLastTo(index < 0 ? 0 : index);
}

std::unique_ptr<TfsXMLItem> TfsXMLItem::Extract(TfsXMLItem* item) {
    if (!item || IndexOf(item) < 0) return nullptr;
    Detach(item);
    return std::unique_ptr<TfsXMLItem>(item);
}

TfsXMLItem* TfsXMLItem::FindItem(std::string_view name) {
    int i = Find(name);
    if (i >= 0) return Items(i);
    return Add(AnsiString(name));
}

AnsiString TfsXMLItem::Prop(std::string_view name) const {
    if (name.empty()) return {};
    return PropAs(name, TXMLEscaping::xeScript);
}

void TfsXMLItem::SetProp(std::string_view name, std::string_view value) {
    if (!name.empty()) {
        SetPropAs(name, value, TXMLEscaping::xeScript);
        SetText(AnsiString(TextView()));
        return;
    }
    // No attribute has an empty name: one is only ever appended.
    AnsiString text(TextView());
    if (!text.empty() && text.back() != ' ') text += ' ';
    text += "=\"";
    fsAppendEscaped(text, value);
    text += '"';
    SetText(std::move(text));
}

void TfsXMLItem::Assign(const TfsXMLItem& source) {
    if (&source == this) return;
    // Clearing would free a source that lies below this item: copy it out first.
    for (const TfsXMLItem* p = source.Parent(); p; p = p->Parent())
        if (p == this) {
            TfsXMLItem copy;
            copy.Assign(source);
            Assign(copy);
            return;
        }
    Clear();
    SetName(source.FName);
    SetText(source.FText);
    SetData(source.Data());
    // Copy level by level through a work list: (copy, original) pairs.
    std::vector<std::pair<TfsXMLItem*, const TfsXMLItem*>> work{{this, &source}};
    while (!work.empty()) {
        auto [dst, src] = work.back();
        work.pop_back();
        dst->Reserve(src->Count());
        for (int i = 0; i < src->Count(); ++i) {
            const TfsXMLItem* c = src->Items(i);
            TfsXMLItem* n = dst->Add(c->FName, c->FText);
            n->SetData(c->Data());
            if (c->Count()) work.push_back({n, c});
        }
    }
}

TfsXMLItem* TfsXMLItem::Root() {
    TfsXMLItem* r = this;
    while (r->Parent()) r = r->Parent();
    return r;
}

void TfsXMLWriter::WriteHeader() {
    FWriter.SetIndented(Indented);
    FWriter.WriteLine("<?xml version=\"1.0\"?>");
}

void TfsXMLWriter::WriteRootItem(const TfsXMLItem& item) {
    FWriter.SetIndented(Indented);
    // Script items are never unloaded, so writing leaves them as they are.
    FWriter.WriteRootItem(const_cast<TfsXMLItem*>(&item));
}

// Document ---------------------------------------------------------------

namespace {
void ReadDocument(TXMLReader& reader, TfsXMLItem& root) {
    reader.ReadHeader();
    // A stray end tag where the first element belongs.
    if (!reader.ReadRootItem(&root) && (!root.NameView().empty() || !root.TextView().empty()))
        RaiseInvalid();
}
}  // namespace

void TfsXMLDocument::LoadFromStream(TStream& stream) {
    Clear();
    TXMLReader r(stream, TfsXMLItem::Dialect);
    ReadDocument(r, *FRoot);
}

void TfsXMLDocument::LoadFromString(std::string_view text) {
    Clear();
    TXMLReader r(text, TfsXMLItem::Dialect);
    ReadDocument(r, *FRoot);
}

void TfsXMLDocument::LoadFromFile(const std::string& fileName) {
    TFileStream f(fileName, fmOpenRead);
    LoadFromStream(f);
}

void TfsXMLDocument::SaveToStream(TStream& stream) const {
    TfsXMLWriter w(stream);
    w.Indented = Indented;
    w.WriteHeader();
    w.WriteRootItem(*FRoot);
    w.Flush();
}

void TfsXMLDocument::SaveToFile(const std::string& fileName) const {
    TAtomicFileStream f(fileName);
    SaveToStream(f);
    f.Commit();
}

AnsiString TfsXMLDocument::SaveToString() const {
    TMemoryStream m;
    SaveToStream(m);
    return std::move(m.Data());
}
