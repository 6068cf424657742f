#include "xml/xml_writer.h"

#include <algorithm>
#include <vector>

#include "platform/stream.h"
#include "xml/xml_item.h"

namespace {
constexpr size_t kFlushSize = 64 * 1024;
// Deeper levels keep this indentation: a document nested a million levels
// deep would otherwise be written as terabytes of spaces.
constexpr size_t kMaxIndentLevel = 256;
}  // namespace

TXMLWriter::TXMLWriter(TStream& Stream, bool Seeks)
    : FStream(Stream), FWritePos(Seeks ? Stream.Position() : -1), FSeeks(Seeks) {
    FBuffer.reserve(kFlushSize + 4096);
}

TXMLWriter::~TXMLWriter() {
    try {
        Flush();
    } catch (...) {
    }
}

void TXMLWriter::Flush() {
    if (FBuffer.empty()) return;
    if (FSeeks) FStream.SetPosition(FWritePos);
    FStream.WriteBuffer(FBuffer.data(), static_cast<int64_t>(FBuffer.size()));
    if (FSeeks) FWritePos += static_cast<int64_t>(FBuffer.size());
    FBuffer.clear();
}

void TXMLWriter::WriteLine(std::string_view s) {
    FBuffer.append(s);
    if (FIndented) FBuffer += "\r\n";
    if (FBuffer.size() > kFlushSize) Flush();
}

void TXMLWriter::Indent(size_t Level) {
    if (FIndented) FBuffer.append(std::min(Level, kMaxIndentLevel) * 2, ' ');
}

// What was read back for writing goes again.
void TXMLWriter::Unload(TXMLItem* Item) {
    Item->DestroyChildren();
    if (Item->FSwappable) Item->FInMemory = false;
}

void TXMLWriter::WriteRootItem(TXMLItem* Item) {
    if (!Item) return;
    if (Item->FName.Empty() && Item->FText.Empty() && Item->ContentView().empty() && !Item->FCount && !Item->FSwappable) {
        Flush();
        return;
    }
    struct Frame {
        TXMLItem* Item;
        uint32_t Next;
        bool Reloaded;
    };
    std::vector<Frame> stack;
    auto open = [&](TXMLItem* item) {
        bool reloaded = false;
        if (item->FSwappable && !item->FInMemory && FReload) {
            FReload(FReloadContext, item);
            reloaded = item->FInMemory;
        }
        Indent(stack.size());
        FBuffer += '<';
        FBuffer.append(item->NameView());
        // A name ending in "/" marks the element empty when read, so the
        // reader takes that slash off: one more is written, and no "/>".
        const bool nameSlash = !item->FName.Empty() && item->NameView().back() == '/' && !item->FCount &&
                               item->ContentView().empty();
        if (nameSlash) FBuffer += '/';
        std::string_view text = item->TextView();
        if (!text.empty() || item->FSwappable) {
            if (text.empty() || text[0] != ' ') FBuffer += ' ';
            FBuffer.append(text);
            if (item->FSwappable) {
                FBuffer += " ld=\"0\"";
                text = "\"";
            }
        }
        // The reader takes one space off before '>'; "/>" keeps it.
        const bool spaceLast = !text.empty() && text.back() == ' ';
        if (item->FCount) {
            WriteLine(spaceLast ? " >" : ">");
            stack.push_back({item, 0, reloaded});
            return;
        }
        if (!item->ContentView().empty()) {
            FBuffer += spaceLast ? " >" : ">";
            FBuffer.append(item->ContentView());
            FBuffer += "</";
            FBuffer.append(item->NameView());
            WriteLine(">");
        } else if (nameSlash) {
            WriteLine(spaceLast ? " >" : ">");
        } else {
            WriteLine("/>");
        }
        if (reloaded) Unload(item);
    };
    open(Item);
    while (!stack.empty()) {
        Frame& f = stack.back();
        if (f.Next < f.Item->FCount) {
            TXMLItem* child = f.Item->FItems[f.Next++];
            open(child);
            continue;
        }
        Frame done = f;
        stack.pop_back();
        Indent(stack.size());
        FBuffer += "</";
        FBuffer.append(done.Item->NameView());
        WriteLine(">");
        if (done.Reloaded) Unload(done.Item);
    }
    Flush();
}
