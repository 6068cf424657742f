// The script engine's own XML tree: grammar texts and intermediate documents.
// Like the template document it keeps each element's attribute text raw and
// ignores character data; it escapes fewer characters (the ampersand stays)
// and has no partial loading.
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "platform/exception.h"
#include "platform/stream.h"
#include "platform/strings.h"

QREP_EXCEPTION(TfsInvalidXMLException, Exception)

// LF, CR, '"', '<' and '>' as decimal references; "&quot;" as "&#34;".
AnsiString fsEscapeAttr(std::string_view s);
void fsAppendEscaped(AnsiString& out, std::string_view s);
// "&#NNN;" (low 8 bits of the code) and "&quot;"; anything else is left.
AnsiString fsUnescapeAttr(std::string_view s);

class TfsXMLItem {
public:
    TfsXMLItem() = default;
    explicit TfsXMLItem(AnsiString name, AnsiString text = {}) : FName(std::move(name)), FText(std::move(text)) {}
    ~TfsXMLItem();
    TfsXMLItem(const TfsXMLItem&) = delete;
    TfsXMLItem& operator=(const TfsXMLItem&) = delete;

    const AnsiString& Name() const { return FName; }
    void SetName(AnsiString name) { FName = std::move(name); }
    // The raw attribute text of the start tag, values still escaped.
    const AnsiString& Text() const { return FText; }
    void SetText(AnsiString text) { FText = std::move(text); }
    TfsXMLItem* Parent() const { return FParent; }
    void* Data() const { return FData; }
    void SetData(void* data) { FData = data; }

    int Count() const { return static_cast<int>(FItems.size()); }
    TfsXMLItem* Items(int index) const { return FItems[static_cast<size_t>(index)].get(); }
    TfsXMLItem* operator[](int index) const { return Items(index); }

    TfsXMLItem* Add();
    TfsXMLItem* Add(AnsiString name, AnsiString text = {});
    // Takes a free item, or moves an item from its present parent.
    TfsXMLItem* AddItem(std::unique_ptr<TfsXMLItem> item);
    void AddItem(TfsXMLItem* item);
    void InsertItem(int index, TfsXMLItem* item);
    // Removes the child from this item without freeing it.
    std::unique_ptr<TfsXMLItem> Extract(TfsXMLItem* item);
    int IndexOf(const TfsXMLItem* item) const;
    // First child with that name (ignoring case), or -1 / a new child.
    int Find(std::string_view name) const;
    TfsXMLItem* FindItem(std::string_view name);

    AnsiString Prop(std::string_view name) const;
    void SetProp(std::string_view name, std::string_view value);
    bool HasProp(std::string_view name) const;

    void Clear();
    // Clears this item, then copies Name, Text, Data and all descendants of source.
    void Assign(const TfsXMLItem& source);
    TfsXMLItem* Root();

    void Reserve(int count) { FItems.reserve(static_cast<size_t>(count)); }

private:
    AnsiString FName;
    AnsiString FText;
    TfsXMLItem* FParent = nullptr;
    void* FData = nullptr;
    std::vector<std::unique_ptr<TfsXMLItem>> FItems;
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

// Reads from a stream held in memory; on destruction the stream stands just
// after the last character consumed.
class TfsXMLReader {
public:
    explicit TfsXMLReader(TStream& stream);
    explicit TfsXMLReader(std::string_view text);
    ~TfsXMLReader();
    TfsXMLReader(const TfsXMLReader&) = delete;
    TfsXMLReader& operator=(const TfsXMLReader&) = delete;
    // The first tag must begin with "?xml".
    void ReadHeader();
    // Reads one element with all its descendants into item.
    void ReadRootItem(TfsXMLItem& item);

private:
    bool ReadTag(AnsiString& name, AnsiString& text);

    TStream* FStream = nullptr;
    int64_t FStreamStart = 0;
    std::string FOwned;
    std::string_view FBuf;
    size_t FPos = 0;
};

class TfsXMLWriter {
public:
    explicit TfsXMLWriter(TStream& stream) : FStream(stream) {}
    ~TfsXMLWriter();
    TfsXMLWriter(const TfsXMLWriter&) = delete;
    TfsXMLWriter& operator=(const TfsXMLWriter&) = delete;
    bool Indented = false;
    void WriteHeader();
    void WriteRootItem(const TfsXMLItem& item);
    void Flush();

private:
    void WriteLine(std::string_view s);
    TStream& FStream;
    std::string FBuf;
};
