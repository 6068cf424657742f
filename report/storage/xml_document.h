// The template XML document: the element tree of templates, style sheets
// and prepared pages, in the template dialect (six escaped characters, the
// partial-loading marker). Character data between tags is ignored on
// reading. Marked elements can keep their children on disk (partial
// loading) and elements can be swapped out to a temporary file, both read
// back on demand. A document and its items are used by one thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/exception.h"
#include "platform/strings.h"
#include "xml/xml_escape.h"
#include "xml/xml_item.h"
#include "xml/xml_reader.h"
#include "xml/xml_writer.h"

class TStream;
class TfrxXMLDocument;

// "Invalid file format" (the message table's text for xrInvalidFile).
class TfrxInvalidXMLException : public Exception {
public:
    TfrxInvalidXMLException();
};

class TfrxXMLItem final : public TXMLItem {
public:
    TfrxXMLItem() = default;

    AnsiString Name() const { return AnsiString(NameView()); }
    // The raw attribute text: values escaped, never split.
    AnsiString Text() const { return AnsiString(TextView()); }
    // Written between start and end tag when there are no children.
    AnsiString Content() const { return AnsiString(ContentView()); }

    TfrxXMLItem* Items(int Index) const { return static_cast<TfrxXMLItem*>(ItemAt(Index)); }  // EOutOfRange
    TfrxXMLItem* operator[](int Index) const { return Items(Index); }
    TfrxXMLItem* Parent() const { return static_cast<TfrxXMLItem*>(ParentItem()); }

    TfrxXMLItem* Add();
    // Takes Item from its previous parent; an item cannot become its own
    // descendant (EOutOfRange).
    void AddItem(TfrxXMLItem* Item) { AddChild(Item); }
    void InsertItem(int Index, TfrxXMLItem* Item) { InsertChild(Index, Item); }
    // The first child named Name, added when there is none.
    TfrxXMLItem* FindItem(std::string_view Name);
    // Destroys all children; a Swappable item is no longer InMemory.
    void Clear();

    // Unescaped value of attribute Name, or "".
    AnsiString Prop(std::string_view Name) const { return PropAs(Name, TXMLEscaping::xeTemplate); }
    void SetProp(std::string_view Name, std::string_view Value) { SetPropAs(Name, Value, TXMLEscaping::xeTemplate); }

    // How readers of this document make items and report errors.
    static const TXMLDialect Dialect;

private:
    friend class TfrxXMLDocument;
    explicit TfrxXMLItem(TXMLArena* Arena) : TXMLItem(Arena, true) {}
    static TXMLItem* NewInArena(TXMLArena* Arena);
};

class TfrxXMLReader : public TXMLReader {
public:
    explicit TfrxXMLReader(TStream& Stream) : TXMLReader(Stream, TfrxXMLItem::Dialect) {}
    bool ReadRootItem(TfrxXMLItem* Item) { return TXMLReader::ReadRootItem(Item); }
};

class TfrxXMLWriter : public TXMLWriter {
public:
    explicit TfrxXMLWriter(TStream& Stream) : TXMLWriter(Stream, true) {}
    // Unloaded items are read back through this document as they are written.
    void SetDocument(TfrxXMLDocument* Document);
    void WriteHeader() { WriteLine("<?xml version=\"1.0\" encoding=\"utf-8\"?>"); }
    void WriteRootItem(TfrxXMLItem* Item) { TXMLWriter::WriteRootItem(Item); }
};

class TfrxXMLDocument {
public:
    TfrxXMLDocument();
    ~TfrxXMLDocument();
    TfrxXMLDocument(const TfrxXMLDocument&) = delete;
    TfrxXMLDocument& operator=(const TfrxXMLDocument&) = delete;

    TfrxXMLItem* Root() const { return FRoot.get(); }
    bool Indented() const { return FIndented; }
    void SetIndented(bool Value) { FIndented = Value; }
    // The reader's old-format verdict of the last load; True at creation.
    bool LegacyHeader() const { return FLegacyHeader; }
    void SetLegacyHeader(bool Value) { FLegacyHeader = Value; }
    // Loads also refuse elements still open at the end of the stream and NUL
    // bytes (a check of a file rather than a tolerant read).
    bool Strict() const { return FStrict; }
    void SetStrict(bool Value) { FStrict = Value; }
    // Partial loading refuses a marked element whose descendants nest more
    // than this many levels below it (they are not there to be checked later).
    size_t SkipDepthLimit() const { return FSkipDepthLimit; }
    void SetSkipDepthLimit(size_t Value) { FSkipDepthLimit = Value; }
    // Folder of the swap file; empty or missing: the system's temporary folder.
    const std::string& TempDir() const { return FTempDir; }
    void SetTempDir(std::string Value) { FTempDir = std::move(Value); }
    // The swap file's name once created, else "".
    const std::string& TempFileName() const { return FTempFileName; }

    // Clears Root and drops the temporary streams (the swap file is deleted).
    void Clear();
    // Reads without partial loading; keeps no stream.
    void LoadFromStream(TStream& Stream);
    // With PartialLoading the document keeps and owns Stream; otherwise it is
    // freed after reading.
    void LoadFromStream(std::unique_ptr<TStream> Stream, bool PartialLoading);
    // Partial loading; the file stays open until cleared, reloaded or destroyed.
    void LoadFromFile(const std::string& FileName);
    void SaveToStream(TStream& Stream);
    // EFCreateError when FileName is the file held open by LoadFromFile.
    void SaveToFile(const std::string& FileName);
    void ReloadItem(TfrxXMLItem* Item);
    void SwapOutItem(TfrxXMLItem* Item);

private:
    void DropStreams();
    void Read(TStream& Stream, bool PartialLoading);
    TStream* StreamOf(const TfrxXMLItem* Item) const;

    std::unique_ptr<TfrxXMLItem> FRoot;
    bool FIndented = false;
    bool FLegacyHeader = true;
    bool FStrict = false;
    size_t FSkipDepthLimit = SIZE_MAX;
    std::string FTempDir;
    std::unique_ptr<TStream> FSourceStream;  // kept by partial loading
    std::string FSourceFileName;
    std::unique_ptr<TStream> FTempStream;    // the swap file
    std::string FTempFileName;
    bool FTempFileCreated = false;
};
