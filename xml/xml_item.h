// The element both XML documents are made of: a name, the raw attribute
// text of its start tag (values still escaped, never split), content and
// children. TfrxXMLItem and TfsXMLItem are this item seen through their
// dialect: they add no data, only typed access and their escaping.
//
// Items a reader builds live in an arena shared by the whole load, and
// children made by code in their parent's (a swappable parent's children
// in one of their own); an arena lives as long as any of its items.
// Strings returned as views stay valid until the item is changed or
// destroyed. An item and its tree are used by one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>

#include "platform/strings.h"
#include "xml/xml_arena.h"
#include "xml/xml_escape.h"

class TXMLReader;
class TXMLWriter;

// A string of an item: short ones (up to 15 bytes) held inline, longer
// ones a view into the item's arena or a heap buffer of its own (after a
// change). Internal to the item. The last byte tells: 0x80 and the length
// when inline; else the top byte of a capacity kept below 2^31.
class TXMLString {
public:
    static constexpr size_t kInline = 15;
    TXMLString() { SetInline(nullptr, 0); }
    ~TXMLString() { Release(); }
    TXMLString(const TXMLString&) = delete;
    TXMLString& operator=(const TXMLString&) = delete;
    std::string_view View() const {
        if (IsInline()) return std::string_view(reinterpret_cast<const char*>(FRaw), FRaw[15] & 0x7F);
        return std::string_view(Ptr(), Field(8));
    }
    bool Empty() const { return Size() == 0; }
    uint32_t Size() const { return IsInline() ? FRaw[15] & 0x7Fu : Field(8); }
    // A heap buffer of its own.
    bool Owned() const { return !IsInline() && Field(12) != 0; }
    void Assign(std::string_view s) { Replace(0, Size(), s); }
    // Arena text, not owned.
    void SetView(const char* p, uint32_t n) {
        Release();
        if (n) Set(p, n, 0);
    }
    void Release() {
        if (Owned()) std::free(const_cast<char*>(Ptr()));
        SetInline(nullptr, 0);
    }
    // Replaces [pos, pos + count) by s.
    void Replace(size_t pos, size_t count, std::string_view s);

private:
    bool IsInline() const { return FRaw[15] & 0x80; }
    const char* Ptr() const {
        const char* p;
        std::memcpy(&p, FRaw, sizeof p);
        return p;
    }
    uint32_t Field(size_t at) const {
        uint32_t v;
        std::memcpy(&v, FRaw + at, sizeof v);
        return v;
    }
    void Set(const char* p, uint32_t size, uint32_t capacity) {
        std::memcpy(FRaw, &p, sizeof p);
        std::memcpy(FRaw + 8, &size, sizeof size);
        std::memcpy(FRaw + 12, &capacity, sizeof capacity);
    }
    void SetInline(const char* p, size_t n) {
        if (n) std::memcpy(FRaw, p, n);
        FRaw[15] = static_cast<unsigned char>(0x80 | n);
    }

    static_assert(sizeof(const char*) == 8, "the inline layout assumes 64-bit pointers");
    alignas(8) unsigned char FRaw[16];
};

class TXMLItem {
public:
    // Destroys the children and takes the item out of its parent's list.
    virtual ~TXMLItem();
    TXMLItem(const TXMLItem&) = delete;
    TXMLItem& operator=(const TXMLItem&) = delete;
    // Items read from a stream sit in an arena; `delete` works for all: it
    // looks at the item before destroying it, so no header is needed.
    static void* operator new(std::size_t Size) { return ::operator new(Size); }
    static void operator delete(TXMLItem* p, std::destroying_delete_t);
    // Only for a heap item whose construction failed.
    static void operator delete(void* p) noexcept { ::operator delete(p); }

    std::string_view NameView() const { return FName.View(); }
    std::string_view TextView() const { return FText.View(); }
    std::string_view ContentView() const { return FExtra ? FExtra->Content.View() : std::string_view(); }
    // The first name and text of an item in an arena go there too.
    void SetName(std::string_view Value) { SetString(FName, Value); }
    void SetText(std::string_view Value) { SetString(FText, Value); }
    void SetContent(std::string_view Value) {
        if (FExtra || !Value.empty()) Extra().Content.Assign(Value);
    }

    int Count() const { return static_cast<int>(FCount); }
    // Locale-aware, ignoring case; -1 when absent.
    int Find(std::string_view Name) const;
    int IndexOf(const TXMLItem* Item) const;
    bool HasProp(std::string_view Name) const;

    void* Data() const { return FExtra ? FExtra->Data : nullptr; }
    void SetData(void* Value) {
        if (FExtra || Value) Extra().Data = Value;
    }
    int64_t StreamPos() const { return FExtra ? FExtra->StreamPos : 0; }
    void SetStreamPos(int64_t Value) {
        if (FExtra || Value) Extra().StreamPos = Value;
    }
    bool InMemory() const { return FInMemory; }
    void SetInMemory(bool Value) { FInMemory = Value; }
    bool Swappable() const { return FSwappable; }
    void SetSwappable(bool Value) { FSwappable = Value; }

protected:
    TXMLItem() = default;
    // Plain: the item class adds nothing that needs its destructor, so an
    // item of it read into an arena is freed by giving back its share.
    TXMLItem(TXMLArena* Arena, bool Plain) : FArena(Arena), FPlain(Plain) { Arena->AddRef(); }
    static void* operator new(std::size_t Size, TXMLArena* Arena) { return Arena->Allocate(Size, alignof(TXMLItem*)); }
    static void operator delete(void*, TXMLArena*) noexcept {}

    TXMLItem* ParentItem() const { return FParent; }
    TXMLItem* ItemAt(int Index) const;  // EOutOfRange outside 0..Count-1
    // Room for one more child, so that nothing can fail once it is made.
    void MakeRoom();
    // Where a child made by code goes: this item's arena, its last child's,
    // or a new small one. The caller holds one reference to it.
    TXMLArena* ArenaForChild();
    void Reserve(uint32_t Count);
    // Takes Item from its previous parent; an item cannot become its own
    // descendant (EOutOfRange).
    void AddChild(TXMLItem* Item);
    // AddChild, then Item moves to Index (EOutOfRange outside the list).
    void InsertChild(int Index, TXMLItem* Item);
    // The last child moves to Index.
    void MoveLastTo(int Index);
    void Detach(TXMLItem* Child);
    void DestroyChildren();
    AnsiString PropAs(std::string_view Name, TXMLEscaping Escaping) const {
        size_t start, value, end;
        if (!FindProp(Name, start, value, end)) return AnsiString();
        return XMLUnescapeAttr(FText.View().substr(value, end - value), Escaping);
    }
    void SetPropAs(std::string_view Name, std::string_view Value, TXMLEscaping Escaping);
    // Name or text kept by the caller (an item class's own strings).
    void SetNameView(std::string_view Value) { FName.SetView(Value.data(), static_cast<uint32_t>(Value.size())); }
    void SetTextView(std::string_view Value) { FText.SetView(Value.data(), static_cast<uint32_t>(Value.size())); }
    bool InTempFile() const { return FInTempFile; }
    void SetInTempFile(bool Value) { FInTempFile = Value; }

private:
    friend class TXMLReader;
    friend class TXMLWriter;
    // What few items have, kept apart so that the many stay small.
    struct TExtra {
        TXMLString Content;
        void* Data = nullptr;
        int64_t StreamPos = 0;
    };
    TExtra& Extra() {
        if (!FExtra) FExtra = new TExtra();
        return *FExtra;
    }
    void SetString(TXMLString& S, std::string_view Value);
    // Owns nothing beyond its share of the arena.
    bool OwnsNothing() const { return !FCapacity && !FName.Owned() && !FText.Owned() && !FExtra; }
    void Append(TXMLItem* Child);
    // Start of attribute Name in Text and the end of its value, or false.
    bool FindProp(std::string_view Name, size_t& Start, size_t& ValueStart, size_t& End) const;

    TXMLArena* FArena = nullptr;  // owner of this item's memory, or heap
    TXMLItem* FParent = nullptr;
    TXMLItem** FItems = nullptr;
    uint32_t FCount = 0;
    uint32_t FCapacity = 0;  // > 0: FItems is an owned heap array
    TXMLString FName;
    TXMLString FText;
    TExtra* FExtra = nullptr;
    bool FInMemory = true;
    bool FSwappable = false;
    bool FInTempFile = false;  // StreamPos refers to the swap file
    bool FPlain = false;
};

// Case-insensitive equality through the code page, with an ASCII fast path.
bool XMLSameText(const char* a, const char* b, size_t n);
