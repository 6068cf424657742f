/*
 * Keeps the item tree consistent while items are added, moved, searched and destroyed, and edits
 * their strings and raw attribute text. An item lies on the heap or in a counted arena, of which
 * it holds one share until it is deleted. The child list is an array that the item owns only when
 * FCapacity is above zero; one lent by an arena is copied to the heap before it grows. List and
 * parent pointer change together: AddChild detaches from the old parent before it appends, and a
 * dying item detaches itself. Attributes are found by scanning the text each time, so no index has
 * to follow a change.
 */
#include "xml/xml_item.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/exception.h"
#include "xml/xml_arena.h"

namespace {

const char* const kOutOfBounds = "List index out of bounds (%s)";

bool IsAsciiPrintable(std::string_view s) {
    for (unsigned char c : s)
        if (c < 0x20 || c > 0x7E) return false;
    return true;
}

// Names of children compare as the locale does, ignoring case. Printable
// ASCII has no ignorable characters, so the plain comparison is exact there.
bool SameName(std::string_view a, std::string_view b) {
    if (a.size() == b.size() && XMLSameText(a.data(), b.data(), a.size())) return true;
    if (IsAsciiPrintable(a) && IsAsciiPrintable(b)) return false;
    return AnsiCompareText(a, b) == 0;
}

}  // namespace

bool XMLSameText(const char* a, const char* b, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x == y) continue;
        if (x < 0x80 && y < 0x80) {
            if ((x | 0x20) != (y | 0x20)) return false;
            unsigned char l = x | 0x20;
            // Other pairs differ in this bit alone too, such as '@' (0x40) and '`' (0x60), so the
            // folded byte must be a letter.
            if (l < 'a' || l > 'z') return false;
            continue;
        }
        // The bytes before i have matched already; only the rest needs the code page.
        return SameText(std::string_view(a + i, n - i), std::string_view(b + i, n - i));
    }
    return true;
}

// ---------------------------------------------------------------------------

void TXMLString::Replace(size_t pos, size_t count, std::string_view s) {
    const std::string_view cur = View();
    const size_t size = cur.size();
    // A position past the end appends. Clamping pos first keeps size - pos below from wrapping.
    if (pos > size) pos = size;
    if (count > size - pos) count = size - pos;
    const size_t newSize = size - count + s.size();
    // The limit keeps the top bit of a capacity clear; that bit in the last byte marks an inline
    // string.
    if (newSize > INT32_MAX) throw EOutOfRange("Text too long");
    if (newSize == 0) {
        Release();
        return;
    }
    // s may point into this string: the new text is built apart first.
    if (newSize <= kInline) {
        char tmp[kInline];
        std::memcpy(tmp, cur.data(), pos);
        if (!s.empty()) std::memcpy(tmp + pos, s.data(), s.size());
        std::memcpy(tmp + pos + s.size(), cur.data() + pos + count, size - pos - count);
        Release();
        SetInline(tmp, newSize);
        return;
    }
    const uint32_t capacity = Owned() ? Field(12) : 0;
    // In place only when s lies outside this buffer: the memmove would shift its bytes before they
    // are copied.
    if (capacity && newSize <= capacity && !(s.data() >= cur.data() && s.data() < cur.data() + size)) {
        char* d = const_cast<char*>(cur.data());
        std::memmove(d + pos + s.size(), d + pos + count, size - pos - count);
        if (!s.empty()) std::memcpy(d + pos, s.data(), s.size());
        Set(d, static_cast<uint32_t>(newSize), capacity);
        return;
    }
    size_t cap = newSize;
    // The first heap buffer is an exact fit, later ones at least double: from a capacity of 40, a
    // new size of 45 takes 80 bytes and one of 100 takes 100.
    if (capacity && cap < size_t(capacity) * 2) cap = std::min<size_t>(size_t(capacity) * 2, INT32_MAX);
    char* d = static_cast<char*>(std::malloc(cap));
    if (!d) throw std::bad_alloc();
    std::memcpy(d, cur.data(), pos);
    if (!s.empty()) std::memcpy(d + pos, s.data(), s.size());
    std::memcpy(d + pos + s.size(), cur.data() + pos + count, size - pos - count);
    // Only now, since cur, and perhaps s, still pointed into the old buffer.
    Release();
    Set(d, static_cast<uint32_t>(newSize), static_cast<uint32_t>(cap));
}

// ---------------------------------------------------------------------------

// ---------------------------------------------------------------------------

TXMLItem::~TXMLItem() {
    DestroyChildren();
    if (FParent) FParent->Detach(this);
    if (FCapacity) std::free(FItems);
    delete FExtra;
}

void TXMLItem::SetString(TXMLString& S, std::string_view Value) {
    // Only a first value: one changed again and again goes to the heap, so
    // that the arena does not grow with every change.
    if (FArena && S.Empty() && Value.size() > TXMLString::kInline && Value.size() <= INT32_MAX) {
        char* p = static_cast<char*>(FArena->Allocate(Value.size(), 1));
        std::memcpy(p, Value.data(), Value.size());
        S.SetView(p, static_cast<uint32_t>(Value.size()));
        return;
    }
    S.Assign(Value);
}

void TXMLItem::operator delete(TXMLItem* p, std::destroying_delete_t) {
    if (!p) return;
    // Read before the destructor ends the item's life. Giving back the last share frees the block
    // that p lies in, so nothing may touch p after that.
    TXMLArena* arena = p->FArena;
    p->~TXMLItem();
    if (arena)
        arena->Release();
    else
        ::operator delete(p);
}

// Iterative, so that deep trees cannot exhaust the stack.
void TXMLItem::DestroyChildren() {
    if (!FCount) return;
    std::vector<TXMLItem*> pending(FItems, FItems + FCount);
    // Children are copied to the pending list and the count is cleared first, here and for each x
    // below, so a destructor run by delete finds no children and does not recurse.
    FCount = 0;
    if (!FCapacity) FItems = nullptr;
    while (!pending.empty()) {
        TXMLItem* x = pending.back();
        pending.pop_back();
        if (x->FCount) {
            pending.insert(pending.end(), x->FItems, x->FItems + x->FCount);
            x->FCount = 0;
        }
        // Without a parent the destructor skips Detach, which would search a list that is already
        // given up.
        x->FParent = nullptr;
        // A plain item that owns nothing needs no destructor run.
        if (x->FPlain && x->OwnsNothing())
            x->FArena->Release();
        else
            delete x;
    }
}

void TXMLItem::Detach(TXMLItem* Child) {
    // From the back, so that removing the newest child is quick; the order of the others is kept.
    for (uint32_t i = FCount; i-- > 0;) {
        if (FItems[i] == Child) {
            std::memmove(FItems + i, FItems + i + 1, (FCount - i - 1) * sizeof(TXMLItem*));
            --FCount;
            break;
        }
    }
    Child->FParent = nullptr;
}

void TXMLItem::Reserve(uint32_t Count) {
    if (Count <= FCapacity || Count <= FCount) return;
    auto** a = static_cast<TXMLItem**>(std::malloc(size_t(Count) * sizeof(TXMLItem*)));
    if (!a) throw std::bad_alloc();
    if (FCount) std::memcpy(a, FItems, FCount * sizeof(TXMLItem*));
    // At capacity zero the old array, if there is one, belongs to an arena and is left to it.
    if (FCapacity) std::free(FItems);
    FItems = a;
    FCapacity = Count;
}

void TXMLItem::Append(TXMLItem* Child) {
    // Capacity zero means no array or a lent one without spare room, so both move to an owned
    // array: no children gives room for 4, ten lent ones give room for 20.
    if (FCount == FCapacity || !FCapacity) {
        if (FCount >= UINT32_MAX / 2) throw EOutOfRange("Too many items");
        Reserve(FCapacity ? FCapacity * 2 : std::max<uint32_t>(4, FCount * 2));
    }
    FItems[FCount++] = Child;
    if (Child) Child->FParent = this;
}

TXMLItem* TXMLItem::ItemAt(int Index) const {
    if (Index < 0 || static_cast<uint32_t>(Index) >= FCount)
        throw EOutOfRange(Format(kOutOfBounds, {IntToStr(Index)}));
    return FItems[Index];
}

void TXMLItem::MakeRoom() {
    // The null entry only makes the list grow; once the count is taken back, its slot is free and
    // the next Append cannot fail for want of memory.
    Append(nullptr);
    --FCount;
}

TXMLArena* TXMLItem::ArenaForChild() {
    // The children of a swappable item leave together: they get an arena of
    // their own, given back when they go.
    TXMLArena* arena = FArena && !FSwappable ? FArena : nullptr;
    if (!arena && FCount && FItems[FCount - 1]) arena = FItems[FCount - 1]->FArena;
    // A new arena starts with a count of 1, which is the caller's reference, so only a shared one
    // needs AddRef.
    if (!arena) return new TXMLArena(4096, 4096);
    arena->AddRef();
    return arena;
}

void TXMLItem::AddChild(TXMLItem* Item) {
    if (!Item) return;
    // Only an item with children can be an ancestor: new items cost no walk.
    if (Item == this || Item->FCount)
        for (const TXMLItem* p = this; p; p = p->FParent)
            if (p == Item) throw EOutOfRange("An item cannot hold itself");
    if (Item->FParent) Item->FParent->Detach(Item);
    Append(Item);
}

void TXMLItem::InsertChild(int Index, TXMLItem* Item) {
    if (!Item) return;
    // The length the list will have: with three children a new item may go to 0..3, one already
    // here to 0..2. Checking first leaves the tree unchanged when the index is refused.
    int count = Count() + (Item->FParent == this ? 0 : 1);
    if (Index < 0 || Index >= count) throw EOutOfRange(Format(kOutOfBounds, {IntToStr(Index)}));
    AddChild(Item);
    MoveLastTo(Index);
}

void TXMLItem::MoveLastTo(int Index) {
    if (Index < 0 || static_cast<uint32_t>(Index) >= FCount) return;
    TXMLItem* last = FItems[FCount - 1];
    // The shift overwrites the last slot, hence the saved pointer: A B C D with Index 1 becomes A
    // D B C.
    std::memmove(FItems + Index + 1, FItems + Index, (FCount - 1 - Index) * sizeof(TXMLItem*));
    FItems[Index] = last;
}

int TXMLItem::Find(std::string_view Name) const {
    for (uint32_t i = 0; i < FCount; ++i)
        if (SameName(FItems[i]->NameView(), Name)) return static_cast<int>(i);
    return -1;
}

int TXMLItem::IndexOf(const TXMLItem* Item) const {
    for (uint32_t i = 0; i < FCount; ++i)
        if (FItems[i] == Item) return static_cast<int>(i);
    return -1;
}

namespace {
// Positions of `="` in [from, size - 1) of t, in order, sixteen at a time.
template <class F>
bool ForEachValueStart(std::string_view t, size_t from, F&& f) {
    const char* p = t.data();
    size_t i = from;
    const size_t last = t.size() > 0 ? t.size() - 1 : 0;  // '=' needs a quote after it
#ifdef __SSE2__
    const __m128i eq = _mm_set1_epi8('='), quote = _mm_set1_epi8('"');
    // The second load starts one byte later, so a step reads 17 bytes; the plain loop below takes
    // the remainder.
    while (i + 17 <= t.size()) {
        __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 1));
        unsigned m = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, eq), _mm_cmpeq_epi8(b, quote))));
        while (m) {
            // The lowest set bit is the earliest position, which keeps the order; a true from f
            // stops the search.
            if (f(i + static_cast<size_t>(__builtin_ctz(m)))) return true;
            m &= m - 1;
        }
        i += 16;
    }
#endif
    for (; i < last; ++i)
        if (p[i] == '=' && p[i + 1] == '"' && f(i)) return true;
    return false;
}
}  // namespace

// The text searched is Text with a space in front: " Name=\"".
bool TXMLItem::FindProp(std::string_view Name, size_t& Start, size_t& ValueStart, size_t& End) const {
    const std::string_view t = FText.View();
    const size_t n = Name.size();
    // The scan starts at n because the name must fit before the '='. In `Left="1" Top="2"` a
    // search for Top skips the '=' at 4, as no space stands before the three bytes in front of it,
    // and accepts the one at 12: Start 9, ValueStart 14, End 15. A value without a closing quote
    // runs to the end of the text.
    return ForEachValueStart(t, n, [&](size_t i) {
        if ((i != n && t[i - n - 1] != ' ') || !XMLSameText(t.data() + i - n, Name.data(), n)) return false;
        Start = i - n;
        ValueStart = i + 2;
        const void* q = std::memchr(t.data() + ValueStart, '"', t.size() - ValueStart);
        End = q ? static_cast<size_t>(static_cast<const char*>(q) - t.data()) : t.size();
        return true;
    });
}

bool TXMLItem::HasProp(std::string_view Name) const {
    size_t start, value, end;
    return FindProp(Name, start, value, end);
}

void TXMLItem::SetPropAs(std::string_view Name, std::string_view Value, TXMLEscaping Escaping) {
    AnsiString attr;
    attr.reserve(Name.size() + Value.size() + 4);
    attr.append(Name);
    attr += "=\"";
    XMLAppendEscaped(attr, Value, Escaping);
    attr += '"';
    size_t start, value, end, removed = 0;
    size_t pos = FText.Size();
    if (FindProp(Name, start, value, end)) {
        pos = start;
        // Counts the closing quote if there is one: for `Top="2"` at 9 with its value ending at
        // 15, 7 bytes go.
        removed = (end < FText.Size() ? end + 1 : end) - start;
    }
    // An attribute replaced inside the text has its space already; this serves one appended to a
    // text that does not end in a space.
    if (pos > 0 && FText.View()[pos - 1] != ' ') attr.insert(attr.begin(), ' ');
    FText.Replace(pos, removed, attr);
}
