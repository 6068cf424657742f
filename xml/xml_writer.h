// Writes elements of an XML document to a stream through an output buffer,
// so that what is written reads back to the same tree.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

class TStream;
class TXMLItem;

class TXMLWriter {
public:
    // Seeks: every flush goes to where the last one ended, since reading
    // unloaded items back may move the same stream.
    TXMLWriter(TStream& Stream, bool Seeks);
    ~TXMLWriter();  // flushes what is left
    TXMLWriter(const TXMLWriter&) = delete;
    TXMLWriter& operator=(const TXMLWriter&) = delete;

    // Two spaces per level and CR LF after each line.
    bool Indented() const { return FIndented; }
    void SetIndented(bool Value) { FIndented = Value; }
    // Called for a Swappable item not in memory before it is written; the
    // writer clears the item again afterwards when it came back.
    using TReload = void (*)(void* Context, TXMLItem* Item);
    void SetReload(TReload Reload, void* Context) {
        FReload = Reload;
        FReloadContext = Context;
    }
    void WriteLine(std::string_view s);
    // Item with all descendants, the item at level 0; flushes at the end.
    // An item with no name, text, content or children (an empty document)
    // writes nothing: "</>" would not read back.
    void WriteRootItem(TXMLItem* Item);
    void Flush();

private:
    static void Unload(TXMLItem* Item);

    TStream& FStream;
    TReload FReload = nullptr;
    void* FReloadContext = nullptr;
    // The output buffer: FLen bytes in FBuf of FCap.
    char* Room(size_t n);
    std::unique_ptr<char[]> FBuf;
    size_t FLen = 0;
    size_t FCap = 0;
    int64_t FWritePos = -1;
    bool FSeeks = false;
    bool FIndented = false;
};
