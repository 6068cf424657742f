#include "xml/xml_writer.h"

#include <algorithm>
#include <cstring>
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
    : FStream(Stream), FWritePos(Seeks ? Stream.Position() : -1), FSeeks(Seeks) {}

TXMLWriter::~TXMLWriter() {
    try {
        Flush();
    } catch (...) {
    }
}

void TXMLWriter::Flush() {
    if (!FLen) return;
    if (FSeeks) FStream.SetPosition(FWritePos);
    FStream.WriteBuffer(FBuf.get(), static_cast<int64_t>(FLen));
    if (FSeeks) FWritePos += static_cast<int64_t>(FLen);
    FLen = 0;
}

// Room for n more bytes at the end of the buffer; FLen is left as it was.
char* TXMLWriter::Room(size_t n) {
    if (FLen + n > FCap) {
        size_t cap = std::max(FCap ? FCap * 2 : kFlushSize + 4096, FLen + n);
        std::unique_ptr<char[]> b(new char[cap]);
        if (FLen) std::memcpy(b.get(), FBuf.get(), FLen);
        FBuf = std::move(b);
        FCap = cap;
    }
    return FBuf.get() + FLen;
}

void TXMLWriter::WriteLine(std::string_view s) {
    char* o = Room(s.size() + 2);
    std::memcpy(o, s.data(), s.size());
    o += s.size();
    if (FIndented) {
        *o++ = '\r';
        *o++ = '\n';
    }
    FLen = static_cast<size_t>(o - FBuf.get());
    if (FLen > kFlushSize) Flush();
}

// What was read back for writing goes again.
void TXMLWriter::Unload(TXMLItem* Item) {
    Item->DestroyChildren();
    if (Item->FSwappable) Item->FInMemory = false;
}

void TXMLWriter::WriteRootItem(TXMLItem* Item) {
    if (!Item) return;
    if (Item->FName.Empty() && Item->FText.Empty() && Item->ContentView().empty() && !Item->FCount &&
        !Item->FSwappable) {
        Flush();
        return;
    }
    struct Frame {
        TXMLItem* Item;
        uint32_t Next;
        bool Reloaded;
    };
    std::vector<Frame> stack;
    // Each element is written into room made for it at once, then the
    // buffer is flushed when it is full enough.
    auto room = [&](size_t n) { return Room(n); };
    auto done = [&](char* end) {
        FLen = static_cast<size_t>(end - FBuf.get());
        if (FLen > kFlushSize) Flush();
    };
    auto put = [](char* o, std::string_view s) {
        std::memcpy(o, s.data(), s.size());
        return o + s.size();
    };
    auto lineEnd = [&](char* o) {
        if (FIndented) {
            *o++ = '\r';
            *o++ = '\n';
        }
        return o;
    };
    auto indent = [&](char* o, size_t level) {
        if (!FIndented) return o;
        const size_t n = std::min(level, kMaxIndentLevel) * 2;
        std::memset(o, ' ', n);
        return o + n;
    };
    auto open = [&](TXMLItem* item) {
        bool reloaded = false;
        if (item->FSwappable && !item->FInMemory && FReload) {
            FReload(FReloadContext, item);
            reloaded = item->FInMemory;
        }
        const std::string_view name = item->NameView(), content = item->ContentView();
        std::string_view text = item->TextView();
        char* o = room(std::min(stack.size(), kMaxIndentLevel) * 2 + 2 * name.size() + text.size() + content.size() + 24);
        o = indent(o, stack.size());
        *o++ = '<';
        o = put(o, name);
        // A name ending in "/" marks the element empty when read, so the
        // reader takes that slash off: one more is written, and no "/>".
        const bool nameSlash = !name.empty() && name.back() == '/' && !item->FCount && content.empty();
        if (nameSlash) *o++ = '/';
        if (!text.empty() || item->FSwappable) {
            if (text.empty() || text[0] != ' ') *o++ = ' ';
            o = put(o, text);
            if (item->FSwappable) {
                o = put(o, " ld=\"0\"");
                text = "\"";
            }
        }
        // The reader takes one space off before '>'; "/>" keeps it.
        const bool spaceLast = !text.empty() && text.back() == ' ';
        if (item->FCount) {
            o = put(o, spaceLast ? " >" : ">");
            done(lineEnd(o));
            stack.push_back({item, 0, reloaded});
            return;
        }
        if (!content.empty()) {
            o = put(o, spaceLast ? " >" : ">");
            o = put(o, content);
            o = put(o, "</");
            o = put(o, name);
            *o++ = '>';
        } else if (nameSlash) {
            o = put(o, spaceLast ? " >" : ">");
        } else {
            o = put(o, "/>");
        }
        done(lineEnd(o));
        if (reloaded) Unload(item);
    };
    open(Item);
    while (!stack.empty()) {
        Frame& f = stack.back();
        if (f.Next < f.Item->FCount) {
            TXMLItem* child = f.Item->FItems[f.Next++];
            // Elements made in order sit in order in their arena: the memory
            // a few elements on is asked for early.
            __builtin_prefetch(reinterpret_cast<const char*>(child) + 768);
            open(child);
            continue;
        }
        Frame last = f;
        stack.pop_back();
        const std::string_view name = last.Item->NameView();
        char* o = room(std::min(stack.size(), kMaxIndentLevel) * 2 + name.size() + 5);
        o = indent(o, stack.size());
        o = put(o, "</");
        o = put(o, name);
        *o++ = '>';
        done(lineEnd(o));
        if (last.Reloaded) Unload(last.Item);
    }
    Flush();
}
