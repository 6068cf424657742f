// The script engine's own XML tree: grammar texts and intermediate documents.
// Like the template document it keeps each element's attribute text raw and
// ignores character data; it escapes fewer characters (the ampersand stays)
// and has no partial loading: ` ld="0"` is ordinary attribute text here.
#pragma once

#include <memory>
#include <string_view>

#include "platform/exception.h"
#include "platform/stream.h"
#include "platform/strings.h"
#include "xml/xml_escape.h"
#include "xml/xml_item.h"
#include "xml/xml_reader.h"
#include "xml/xml_writer.h"

QREP_EXCEPTION(TfsInvalidXMLException, Exception)

class TfsXMLItem final : public TXMLItem {
public:
    TfsXMLItem() = default;
    explicit TfsXMLItem(AnsiString name, AnsiString text = {}) {
        SetName(std::move(name));
        SetText(std::move(text));
    }

    const AnsiString& Name() const { return FName; }
    void SetName(AnsiString name) {
        FName = std::move(name);
        SetNameView(FName);
    }
    // The raw attribute text of the start tag, values still escaped.
    const AnsiString& Text() const { return FText; }
    void SetText(AnsiString text) {
        FText = std::move(text);
        SetTextView(FText);
    }
    TfsXMLItem* Parent() const { return static_cast<TfsXMLItem*>(ParentItem()); }

    TfsXMLItem* Items(int index) const { return static_cast<TfsXMLItem*>(ItemAt(index)); }  // EOutOfRange
    TfsXMLItem* operator[](int index) const { return Items(index); }

    TfsXMLItem* Add() { return Add(AnsiString()); }
    TfsXMLItem* Add(AnsiString name, AnsiString text = {});
    // Takes a free item, or moves an item from its present parent.
    TfsXMLItem* AddItem(std::unique_ptr<TfsXMLItem> item);
    // An item without a parent is left alone: a free item is handed over as
    // unique_ptr. EOutOfRange when item would become its own descendant.
    void AddItem(TfsXMLItem* item);
    // AddItem, then the item moves to index (clamped at 0; past the end it
    // stays last).
    void InsertItem(int index, TfsXMLItem* item);
    // Removes the child from this item without freeing it.
    std::unique_ptr<TfsXMLItem> Extract(TfsXMLItem* item);
    // First child with that name (ignoring case), or a new child.
    TfsXMLItem* FindItem(std::string_view name);

    AnsiString Prop(std::string_view name) const;
    void SetProp(std::string_view name, std::string_view value);
    bool HasProp(std::string_view name) const { return !name.empty() && TXMLItem::HasProp(name); }

    void Clear() { DestroyChildren(); }
    // Clears this item, then copies Name, Text, Data and all descendants of source.
    void Assign(const TfsXMLItem& source);
    TfsXMLItem* Root();

    void Reserve(int count) { TXMLItem::Reserve(count > 0 ? static_cast<uint32_t>(count) : 0); }

    // How readers of this document make items and report errors.
    static const TXMLDialect Dialect;

private:
    explicit TfsXMLItem(TXMLArena* arena) : TXMLItem(arena, false) {}
    static TXMLItem* NewInArena(TXMLArena* arena);
    static void Named(TXMLItem* item);

    // The item's name and text; the shared item views them, so that the
    // references handed out stay valid as long as the item does.
    AnsiString FName;
    AnsiString FText;
};

class TfsXMLDocument {
public:
    TfsXMLDocument() : FRoot(std::make_unique<TfsXMLItem>()) {}
    TfsXMLItem* Root() const { return FRoot.get(); }
    bool Indented = false;

    void Clear() { FRoot->Clear(); FRoot->SetName({}); FRoot->SetText({}); }
    void LoadFromStream(TStream& stream);
    void LoadFromFile(const std::string& fileName);
    void LoadFromString(std::string_view text);
    void SaveToStream(TStream& stream) const;
    void SaveToFile(const std::string& fileName) const;
    AnsiString SaveToString() const;

private:
    std::unique_ptr<TfsXMLItem> FRoot;
};

// Reads from a stream or a text; on destruction the stream stands just
// after the last character consumed.
class TfsXMLReader {
public:
    explicit TfsXMLReader(TStream& stream) : FReader(stream, TfsXMLItem::Dialect) {}
    explicit TfsXMLReader(std::string_view text) : FReader(text, TfsXMLItem::Dialect) {}
    // The first tag must begin with "?xml".
    void ReadHeader() { FReader.ReadHeader(); }
    // Reads one element with all its descendants into item.
    void ReadRootItem(TfsXMLItem& item) { FReader.ReadRootItem(&item); }

private:
    TXMLReader FReader;
};

class TfsXMLWriter {
public:
    explicit TfsXMLWriter(TStream& stream) : FWriter(stream, false) {}
    bool Indented = false;
    void WriteHeader();
    void WriteRootItem(const TfsXMLItem& item);
    void Flush() { FWriter.Flush(); }

private:
    TXMLWriter FWriter;
};
