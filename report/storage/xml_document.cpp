/*
 * Keeps an XML tree whose swappable elements can leave memory and be parsed back on demand. Each
 * such element records a stream position and whether it refers to the temporary file or the source
 * stream. Swapping out writes the element to the temporary file and drops its children; reloading
 * parses them back from the recorded position. Both streams must therefore outlive the elements
 * that still depend on them, and every new load drops them first.
 */
#include "report/storage/xml_document.h"

#include <sys/stat.h>
#include <unistd.h>

#include "platform/file_io.h"
#include "platform/stream.h"
#include "report/storage/res_strings.h"
#include "report/storage/xml_swap_file.h"

TfrxInvalidXMLException::TfrxInvalidXMLException()
    : Exception([] {
          // The lookup returns the key itself when the table has no such text, so equality means
          // missing and the built-in English text is used.
          AnsiString s = frxResourceText("xrInvalidFile");
          return s == "xrInvalidFile" ? std::string("Invalid file format") : AnsiToUtf8(s);
      }()) {}

namespace {
[[noreturn]] void RaiseInvalid() { throw TfrxInvalidXMLException(); }
}  // namespace

const TXMLDialect TfrxXMLItem::Dialect = {&TfrxXMLItem::NewInArena, &RaiseInvalid, true, nullptr};

TXMLItem* TfrxXMLItem::NewInArena(TXMLArena* Arena) { return new (Arena) TfrxXMLItem(Arena); }

// Children made by code sit in arenas as read ones do: a page's many small
// elements come and go together.
TfrxXMLItem* TfrxXMLItem::Add() {
    MakeRoom();  // so that nothing can fail after `new`
    // The arena arrives with a reference held for this call, given back on both the failing and
    // the normal path.
    TXMLArena* arena = ArenaForChild();
    TfrxXMLItem* item;
    try {
        item = new (arena) TfrxXMLItem(arena);
    } catch (...) {
        arena->Release();
        throw;
    }
    arena->Release();  // the item holds its own reference
    AddChild(item);
    return item;
}

// Never returns null: a missing name is added as a new child, so a mere lookup can change the
// tree.
TfrxXMLItem* TfrxXMLItem::FindItem(std::string_view Name) {
    int i = Find(Name);
    if (i >= 0) return Items(i);
    TfrxXMLItem* item = Add();
    item->SetName(Name);
    return item;
}

void TfrxXMLItem::Clear() {
    // Name and text stay. A swappable element is then marked absent, which is what lets ReloadItem
    // fetch its children again.
    DestroyChildren();
    if (Swappable()) SetInMemory(false);
}

void TfrxXMLWriter::SetDocument(TfrxXMLDocument* Document) {
    if (!Document) {
        SetReload(nullptr, nullptr);
        return;
    }
    SetReload([](void* doc, TXMLItem* item) { static_cast<TfrxXMLDocument*>(doc)->ReloadItem(static_cast<TfrxXMLItem*>(item)); },
              Document);
}

// ---------------------------------------------------------------------------

TfrxXMLDocument::TfrxXMLDocument() : FRoot(new TfrxXMLItem()) {}

TfrxXMLDocument::~TfrxXMLDocument() {
    FRoot.reset();
    DropStreams();
}

void TfrxXMLDocument::DropStreams() {
    FSourceStream.reset();
    FSourceFileName.clear();
    // The stream is closed before its file is removed, and the flag limits the removal to a file
    // made by SwapOutItem.
    FTempStream.reset();
    if (FTempFileCreated) ::unlink(FTempFileName.c_str());
    FTempFileCreated = false;
    FTempFileName.clear();
}

void TfrxXMLDocument::Clear() {
    FRoot->Clear();
    DropStreams();
}

void TfrxXMLDocument::Read(TStream& Stream, bool PartialLoading) {
    // Clearing comes before the flags: it would mark a swappable root as absent, and the new
    // content is read straight into it.
    FRoot->Clear();
    FRoot->SetSwappable(false);
    FRoot->SetInMemory(true);
    FRoot->SetStreamPos(0);
    TfrxXMLReader reader(Stream);
    reader.SetPartialLoading(PartialLoading);
    reader.SetStrict(FStrict);
    reader.SetSkipDepthLimit(FSkipDepthLimit);
    reader.ReadHeader();
    FLegacyHeader = reader.LegacyHeader();
    // A stray end tag where the first element belongs; the end of the
    // stream right after the header leaves an empty document.
    if (!reader.ReadRootItem(FRoot.get()) && (!FRoot->NameView().empty() || !FRoot->TextView().empty()))
        throw TfrxInvalidXMLException();
}

void TfrxXMLDocument::LoadFromStream(TStream& Stream) {
    DropStreams();
    Read(Stream, false);
}

void TfrxXMLDocument::LoadFromStream(std::unique_ptr<TStream> Stream, bool PartialLoading) {
    if (!PartialLoading) {
        LoadFromStream(*Stream);
        return;
    }
    DropStreams();
    // Kept open, because elements left unread are parsed from it later.
    FSourceStream = std::move(Stream);
    Read(*FSourceStream, true);
}

void TfrxXMLDocument::LoadFromFile(const std::string& FileName) {
    auto stream = std::make_unique<TFileStream>(FileName, fmOpenRead);
    try {
        LoadFromStream(std::move(stream), true);
    } catch (...) {
        // Set even on failure, since the source stream may still be open and SaveToFile compares
        // against this name. Loading clears the name, so it can't be set earlier.
        FSourceFileName = FileName;
        throw;
    }
    FSourceFileName = FileName;
}

void TfrxXMLDocument::SaveToStream(TStream& Stream) {
    TfrxXMLWriter writer(Stream);
    writer.SetIndented(FIndented);
    writer.SetDocument(this);
    writer.WriteHeader();
    writer.WriteRootItem(FRoot.get());
}

void TfrxXMLDocument::SaveToFile(const std::string& FileName) {
    // The file held open for partial loading cannot be written over.
    if (FSourceStream && !FSourceFileName.empty()) CheckNotInput(FileName, {FSourceFileName});
    TAtomicFileStream stream(FileName);
    SaveToStream(stream);
    stream.Commit();
}

TStream* TfrxXMLDocument::StreamOf(const TfrxXMLItem* Item) const {
    return Item->InTempFile() ? FTempStream.get() : FSourceStream.get();
}

void TfrxXMLDocument::ReloadItem(TfrxXMLItem* Item) {
    if (!Item || !Item->Swappable() || Item->InMemory()) return;
    TStream* stream = StreamOf(Item);
    if (!stream) return;
    // Parsing overwrites both, so the values held in memory, perhaps changed since, are put back
    // afterwards.
    AnsiString name = Item->Name(), text = Item->Text();
    try {
        stream->SetPosition(Item->StreamPos());
        TfrxXMLReader reader(*stream);
        reader.ReadRootItem(Item);
    } catch (...) {
        // Half-read children go and the element stays marked absent, so a later call can try
        // again.
        Item->DestroyChildren();
        Item->SetName(name);
        Item->SetText(text);
        throw;
    }
    Item->SetName(name);
    Item->SetText(text);
    Item->SetInMemory(true);
}

void TfrxXMLDocument::SwapOutItem(TfrxXMLItem* Item) {
    if (!Item || !Item->InMemory() || !Item->Swappable()) return;
    if (!FTempStream) {
        FTempStream = CreateXMLSwapFile(FTempDir, FTempFileName);
        FTempFileCreated = true;
    }
    // Appended at the end: with 500 bytes already in the file, the element's position becomes 500.
    int64_t pos = FTempStream->Seek(0, TSeekOrigin::soEnd);
    {
        TfrxXMLWriter writer(*FTempStream);
        writer.SetDocument(this);
        writer.WriteRootItem(Item);
    }
    // Updated only after the write succeeds; if it throws, the element keeps its children and its
    // old position.
    Item->SetStreamPos(pos);
    Item->SetInTempFile(true);
    Item->Clear();
}
