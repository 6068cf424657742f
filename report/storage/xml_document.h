// The template XML document: a lean element tree that keeps each element's
// attribute text raw (values still escaped), with its reader and writer.
// Character data between tags is ignored on reading. Marked elements can
// keep their children on disk (partial loading) and elements can be swapped
// out to a temporary file, both read back on demand.
//
// Items read from a stream live in an arena shared by the whole load; the
// arena lives as long as any of its items. Strings returned as views stay
// valid until the item is changed or destroyed. A document and its items are
// used by one thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/exception.h"
#include "platform/strings.h"
#include "platform/variant.h"

class TStream;
class TfrxXMLDocument;
class TfrxXMLReader;
class TfrxXMLWriter;
class TfrxXMLArena;

// "Invalid file format" (the message table's text for xrInvalidFile).
class TfrxInvalidXMLException : public Exception {
public:
    TfrxInvalidXMLException();
};

// Replaces line feed, carriage return, double quote, ampersand, less-than
// and greater-than by decimal references ("&#10;" ...); "&quot;" becomes
// "&#34;" as a whole.
AnsiString EscapeAttr(std::string_view s);
// Decimal references (low 8 bits of the code) and &quot; &amp; &lt; &gt;;
// anything else is left as it is. Digits that are no number: EConvertError.
AnsiString UnescapeAttr(std::string_view s);
// Attribute text of a value: integers as digits, floats in the general form
// with the locale's decimal separator, dates in the short date form, strings
// escaped, Boolean as "1"/"0", anything else empty.
AnsiString VariantToAttr(const Variant& Value);

// A string that is either a view into its item's arena or a heap buffer of
// its own (after a change). Internal to the item.
class TfrxXMLString {
public:
    TfrxXMLString() = default;
    ~TfrxXMLString() { Release(); }
    TfrxXMLString(const TfrxXMLString&) = delete;
    TfrxXMLString& operator=(const TfrxXMLString&) = delete;
    std::string_view View() const { return std::string_view(FData, FSize); }
    bool Empty() const { return FSize == 0; }
    uint32_t Size() const { return FSize; }
    void Assign(std::string_view s);          // copies into an owned buffer
    void SetView(const char* p, uint32_t n);  // arena text, not owned
    void Release();
    // Replaces [pos, pos + count) by s (owned afterwards).
    void Replace(size_t pos, size_t count, std::string_view s);

private:
    const char* FData = "";
    uint32_t FSize = 0;
    uint32_t FCapacity = 0;  // > 0: FData is an owned heap buffer
};

class TfrxXMLItem {
public:
    TfrxXMLItem();
    // Destroys the children and takes the item out of its parent's list.
    ~TfrxXMLItem();
    TfrxXMLItem(const TfrxXMLItem&) = delete;
    TfrxXMLItem& operator=(const TfrxXMLItem&) = delete;
    // Items read from a stream sit in an arena; `delete` works for all.
    static void* operator new(std::size_t Size);
    static void operator delete(void* p) noexcept;

    AnsiString Name() const { return AnsiString(FName.View()); }
    std::string_view NameView() const { return FName.View(); }
    void SetName(std::string_view Value) { FName.Assign(Value); }
    // The raw attribute text: values escaped, never split.
    AnsiString Text() const { return AnsiString(FText.View()); }
    std::string_view TextView() const { return FText.View(); }
    void SetText(std::string_view Value) { FText.Assign(Value); }
    // Written between start and end tag when there are no children.
    AnsiString Content() const { return AnsiString(FContent.View()); }
    std::string_view ContentView() const { return FContent.View(); }
    void SetContent(std::string_view Value) { FContent.Assign(Value); }

    int Count() const { return static_cast<int>(FCount); }
    TfrxXMLItem* Items(int Index) const;  // EOutOfRange outside 0..Count-1
    TfrxXMLItem* operator[](int Index) const { return Items(Index); }
    TfrxXMLItem* Parent() const { return FParent; }

    TfrxXMLItem* Add();
    // Takes Item from its previous parent; an item cannot become its own
    // descendant (EOutOfRange).
    void AddItem(TfrxXMLItem* Item);
    void InsertItem(int Index, TfrxXMLItem* Item);
    // Locale-aware, ignoring case; -1 when absent.
    int Find(std::string_view Name) const;
    // The first child named Name, added when there is none.
    TfrxXMLItem* FindItem(std::string_view Name);
    int IndexOf(const TfrxXMLItem* Item) const;
    // Destroys all children; a Swappable item is no longer InMemory.
    void Clear();

    // Unescaped value of attribute Name, or "".
    AnsiString Prop(std::string_view Name) const;
    void SetProp(std::string_view Name, std::string_view Value);
    bool HasProp(std::string_view Name) const;

    void* Data() const { return FData; }
    void SetData(void* Value) { FData = Value; }
    int64_t StreamPos() const { return FStreamPos; }
    void SetStreamPos(int64_t Value) { FStreamPos = Value; }
    bool InMemory() const { return FInMemory; }
    void SetInMemory(bool Value) { FInMemory = Value; }
    bool Swappable() const { return FSwappable; }
    void SetSwappable(bool Value) { FSwappable = Value; }

private:
    friend class TfrxXMLReader;
    friend class TfrxXMLDocument;
    friend class TfrxXMLWriter;
    explicit TfrxXMLItem(TfrxXMLArena* Arena);
    static void* operator new(std::size_t Size, TfrxXMLArena* Arena);
    static void operator delete(void* p, TfrxXMLArena* Arena) noexcept;
    void Detach(TfrxXMLItem* Child);
    void Append(TfrxXMLItem* Child);
    void DestroyChildren();
    // Start of attribute Name in Text and the end of its value, or false.
    bool FindProp(std::string_view Name, size_t& Start, size_t& ValueStart, size_t& End) const;

    TfrxXMLArena* FArena = nullptr;  // owner of this item's memory, or heap
    TfrxXMLItem* FParent = nullptr;
    TfrxXMLItem** FItems = nullptr;
    uint32_t FCount = 0;
    uint32_t FCapacity = 0;  // > 0: FItems is an owned heap array
    TfrxXMLString FName;
    TfrxXMLString FText;
    TfrxXMLString FContent;
    void* FData = nullptr;
    int64_t FStreamPos = 0;
    bool FInMemory = true;
    bool FSwappable = false;
    bool FInTempFile = false;  // StreamPos refers to the swap file
};

// Reads the header and elements from a stream through a block buffer. On
// destruction the stream is left just after the last character consumed.
class TfrxXMLReader {
public:
    explicit TfrxXMLReader(TStream& Stream);
    ~TfrxXMLReader();
    TfrxXMLReader(const TfrxXMLReader&) = delete;
    TfrxXMLReader& operator=(const TfrxXMLReader&) = delete;

    // Marked elements (ld="0") drop their children and become Swappable.
    bool PartialLoading() const { return FPartialLoading; }
    void SetPartialLoading(bool Value) { FPartialLoading = Value; }
    // The first tag must be the declaration; sets the old-format verdict.
    void ReadHeader();
    bool OldVersion() const { return FOldVersion; }
    bool LegacyHeader() const { return FOldVersion; }
    // Reads one element with its descendants into Item. Returns false when
    // the tag read was an end tag (or the stream had ended).
    bool ReadRootItem(TfrxXMLItem* Item);

private:
    friend class TfrxXMLDocument;
    struct TTag;
    bool ReadTag(TTag& Tag);
    bool Fill();
    bool ReadElement(TfrxXMLItem* Item);
    int64_t Position() const { return FBufStart + static_cast<int64_t>(FPos); }

    TStream& FStream;
    std::vector<char> FBuffer;
    const char* FData = nullptr;  // FBuffer, or the memory of an in-memory stream
    size_t FPos = 0;
    size_t FEnd = 0;
    int64_t FBufStart = 0;
    bool FEof = false;
    bool FPartialLoading = false;
    bool FOldVersion = false;
    bool FInTempFile = false;
    std::string FTagBuffer;  // a tag that spans buffer blocks
    TfrxXMLArena* FArena = nullptr;
};

// Writes elements to a stream through an output buffer.
class TfrxXMLWriter {
public:
    explicit TfrxXMLWriter(TStream& Stream);
    ~TfrxXMLWriter();  // flushes what is left
    TfrxXMLWriter(const TfrxXMLWriter&) = delete;
    TfrxXMLWriter& operator=(const TfrxXMLWriter&) = delete;

    // Two spaces per level and CR LF after each line.
    bool Indented() const { return FIndented; }
    void SetIndented(bool Value) { FIndented = Value; }
    // Unloaded items are read back through this document as they are written.
    void SetDocument(TfrxXMLDocument* Document) { FDocument = Document; }
    void WriteHeader();
    // Item with all descendants, the item at level 0; flushes at the end.
    void WriteRootItem(TfrxXMLItem* Item);
    void Flush();

private:
    void WriteLine(std::string_view s);

    TStream& FStream;
    TfrxXMLDocument* FDocument = nullptr;
    std::string FBuffer;
    int64_t FWritePos = -1;
    bool FIndented = false;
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
    bool AutoIndent() const { return FIndented; }
    void SetAutoIndent(bool Value) { FIndented = Value; }
    // The reader's old-format verdict of the last load; True at creation.
    bool LegacyHeader() const { return FLegacyHeader; }
    bool OldVersion() const { return FLegacyHeader; }
    void SetOldVersion(bool Value) { FLegacyHeader = Value; }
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
    void CreateTempFile();
    TStream* StreamOf(const TfrxXMLItem* Item) const;

    std::unique_ptr<TfrxXMLItem> FRoot;
    bool FIndented = false;
    bool FLegacyHeader = true;
    std::string FTempDir;
    std::unique_ptr<TStream> FSourceStream;  // kept by partial loading
    std::string FSourceFileName;
    std::unique_ptr<TStream> FTempStream;    // the swap file
    std::string FTempFileName;
    bool FTempFileCreated = false;
};
