#include "report/storage/xml_document.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstddef>
#include <cstring>

#include "platform/format_settings.h"
#include "platform/stream.h"
#include "report/storage/res_strings.h"

// ---------------------------------------------------------------------------
// Arena: bump allocation in blocks, freed as a whole when the last item made
// in it (and its reader or document) lets go of it.

class TfrxXMLArena {
    static constexpr size_t kMaxBlock = size_t(1) << 20;

public:
    TfrxXMLArena() = default;
    ~TfrxXMLArena() {
        while (FHead) {
            Block* next = FHead->Next;
            std::free(FHead);
            FHead = next;
        }
    }
    TfrxXMLArena(const TfrxXMLArena&) = delete;
    TfrxXMLArena& operator=(const TfrxXMLArena&) = delete;

    void AddRef() { ++FRefs; }
    void Release() {
        if (--FRefs == 0) delete this;
    }

    void* Allocate(size_t size, size_t align) {
        uintptr_t cur = (reinterpret_cast<uintptr_t>(FCur) + (align - 1)) & ~(uintptr_t)(align - 1);
        if (FCur && cur + size <= reinterpret_cast<uintptr_t>(FLimit)) {
            FCur = reinterpret_cast<char*>(cur + size);
            return reinterpret_cast<void*>(cur);
        }
        return AllocateSlow(size, align);
    }

    char* CopyString(const char* p, size_t n) {
        char* d = static_cast<char*>(Allocate(n, 1));
        if (n) std::memcpy(d, p, n);
        return d;
    }

private:
    struct Block {
        Block* Next;
        size_t Size;
    };

    void* AllocateSlow(size_t size, size_t align) {
        size_t need = size + align + sizeof(Block);
        // A large piece gets a block of its own, so the current one stays usable.
        if (need > FNextSize / 4) return NewBlock(need, size, align, FCur == nullptr);
        size_t blockSize = FNextSize;
        if (FNextSize < kMaxBlock) FNextSize *= 2;
        return NewBlock(blockSize, size, align, true);
    }

    void* NewBlock(size_t blockSize, size_t size, size_t align, bool makeCurrent) {
        auto* b = static_cast<Block*>(std::malloc(blockSize));
        if (!b) throw std::bad_alloc();
        b->Next = FHead;
        b->Size = blockSize;
        FHead = b;
        char* start = reinterpret_cast<char*>(b + 1);
        uintptr_t cur = (reinterpret_cast<uintptr_t>(start) + (align - 1)) & ~(uintptr_t)(align - 1);
        if (makeCurrent) {
            FCur = reinterpret_cast<char*>(cur + size);
            FLimit = reinterpret_cast<char*>(b) + blockSize;
        }
        return reinterpret_cast<void*>(cur);
    }

    Block* FHead = nullptr;
    char* FCur = nullptr;
    char* FLimit = nullptr;
    size_t FNextSize = 64 * 1024;
    size_t FRefs = 1;
};

namespace {

const char* const kOutOfBounds = "List index out of bounds (%s)";

bool IsAsciiPrintable(std::string_view s) {
    for (unsigned char c : s)
        if (c < 0x20 || c > 0x7E) return false;
    return true;
}

// Case-insensitive equality through the code page, with an ASCII fast path.
bool SameTextFast(const char* a, const char* b, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x == y) continue;
        if (x < 0x80 && y < 0x80) {
            if ((x | 0x20) != (y | 0x20)) return false;
            unsigned char l = x | 0x20;
            if (l < 'a' || l > 'z') return false;
            continue;
        }
        return SameText(std::string_view(a + i, n - i), std::string_view(b + i, n - i));
    }
    return true;
}

// Names of children compare as the locale does, ignoring case. Printable
// ASCII has no ignorable characters, so the plain comparison is exact there.
bool SameName(std::string_view a, std::string_view b) {
    if (a.size() == b.size() && SameTextFast(a.data(), b.data(), a.size())) return true;
    if (IsAsciiPrintable(a) && IsAsciiPrintable(b)) return false;
    return AnsiCompareText(a, b) == 0;
}

constexpr size_t kMarkerSize = 7;

// The first '<' or '>' in [p, end), or end.
const char* FindAngle(const char* p, const char* end) {
#ifdef __SSE2__
    const __m128i lt = _mm_set1_epi8('<'), gt = _mm_set1_epi8('>');
    while (end - p >= 16) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        int m = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, lt), _mm_cmpeq_epi8(v, gt)));
        if (m) return p + __builtin_ctz(static_cast<unsigned>(m));
        p += 16;
    }
#endif
    for (; p < end; ++p)
        if (*p == '<' || *p == '>') return p;
    return end;
}

bool IsMarkerAt(const char* p, const char* s) {
    return s - p >= 3 && s[-3] == ' ' && (s[-2] | 0x20) == 'l' && (s[-1] | 0x20) == 'd';
}

// Offset of ` ld="0"` (the partial-loading marker, any case of "ld"), or npos.
size_t FindMarker(const char* p, size_t n) {
    if (n < kMarkerSize) return std::string_view::npos;
    const char* end = p + n;
    const char* s = p + 3;
#ifdef __SSE2__
    // Candidates for `="0"` sixteen at a time.
    const __m128i eq = _mm_set1_epi8('='), quote = _mm_set1_epi8('"'), zero = _mm_set1_epi8('0');
    while (end - s >= 19) {
        __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
        __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 1));
        __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 2));
        __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 3));
        __m128i hit = _mm_and_si128(_mm_and_si128(_mm_cmpeq_epi8(a, eq), _mm_cmpeq_epi8(b, quote)),
                                    _mm_and_si128(_mm_cmpeq_epi8(c, zero), _mm_cmpeq_epi8(d, quote)));
        unsigned m = static_cast<unsigned>(_mm_movemask_epi8(hit));
        while (m) {
            const char* q = s + __builtin_ctz(m);
            if (IsMarkerAt(p, q)) return static_cast<size_t>(q - 3 - p);
            m &= m - 1;
        }
        s += 16;
    }
#endif
    for (; s + 4 <= end; ++s)
        if (s[0] == '=' && s[1] == '"' && s[2] == '0' && s[3] == '"' && IsMarkerAt(p, s))
            return static_cast<size_t>(s - 3 - p);
    return std::string_view::npos;
}

constexpr std::string_view kMarker = " ld=\"0\"";

// A stream over a file descriptor, for the swap file made by mkstemp.
class TFdStream : public TStream {
public:
    explicit TFdStream(int fd) : FFd(fd) {}
    ~TFdStream() override { ::close(FFd); }
    int64_t Read(void* buffer, int64_t count) override {
        int64_t done = 0;
        while (done < count) {
            ssize_t n = ::read(FFd, static_cast<char*>(buffer) + done, static_cast<size_t>(count - done));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            done += n;
        }
        return done;
    }
    int64_t Write(const void* buffer, int64_t count) override {
        int64_t done = 0;
        while (done < count) {
            ssize_t n = ::write(FFd, static_cast<const char*>(buffer) + done, static_cast<size_t>(count - done));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            done += n;
        }
        return done;
    }
    int64_t Seek(int64_t offset, TSeekOrigin origin) override {
        int whence = origin == TSeekOrigin::soBeginning ? SEEK_SET : origin == TSeekOrigin::soCurrent ? SEEK_CUR : SEEK_END;
        return static_cast<int64_t>(::lseek(FFd, static_cast<off_t>(offset), whence));
    }

private:
    int FFd;
};

bool IsDirectory(const std::string& path) {
    struct stat st;
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

// ---------------------------------------------------------------------------

TfrxInvalidXMLException::TfrxInvalidXMLException()
    : Exception([] {
          AnsiString s = frxResourceText("xrInvalidFile");
          return s == "xrInvalidFile" ? std::string("Invalid file format") : AnsiToUtf8(s);
      }()) {}

namespace {
// Bytes EscapeAttr replaces.
struct TEscapeTable {
    bool Special[256] = {};
    TEscapeTable() {
        for (unsigned char c : {'\n', '\r', '"', '&', '<', '>'}) Special[c] = true;
    }
};
const TEscapeTable kEscape;
}  // namespace

AnsiString EscapeAttr(std::string_view s) {
    size_t i = 0;
    const size_t n = s.size();
    while (i < n && !kEscape.Special[static_cast<unsigned char>(s[i])]) ++i;
    if (i == n) return AnsiString(s);
    AnsiString out;
    out.reserve(n + 16);
    out.append(s.data(), i);
    for (; i < n; ++i) {
        char c = s[i];
        switch (c) {
        case '\n': out += "&#10;"; break;
        case '\r': out += "&#13;"; break;
        case '"': out += "&#34;"; break;
        case '<': out += "&#60;"; break;
        case '>': out += "&#62;"; break;
        case '&':
            if (s.substr(i + 1, 5) == "quot;") {
                out += "&#34;";
                i += 5;
            } else {
                out += "&#38;";
            }
            break;
        default: out += c;
        }
    }
    return out;
}

namespace {
// Decimal digits only: the platform's conversion error for anything else.
int32_t ParseReference(std::string_view digits) {
    if (!digits.empty() && digits.size() <= 9) {
        int32_t v = 0;
        size_t i = 0;
        for (; i < digits.size() && digits[i] >= '0' && digits[i] <= '9'; ++i) v = v * 10 + (digits[i] - '0');
        if (i == digits.size()) return v;
    }
    if (digits.find_first_of("$xX") != std::string_view::npos)
        throw EConvertError(Format(msg::InvalidInteger, {AnsiToUtf8(digits)}));
    return StrToInt(digits);
}
}  // namespace

AnsiString UnescapeAttr(std::string_view s) {
    size_t amp = s.find('&');
    if (amp == std::string_view::npos) return AnsiString(s);
    AnsiString out;
    out.reserve(s.size());
    size_t from = 0;
    while (amp != std::string_view::npos) {
        out.append(s.data() + from, amp - from);
        from = amp + 1;
        if (amp + 1 >= s.size()) {
            out += '&';
            break;
        }
        char next = s[amp + 1];
        if (next == '#' && amp + 2 < s.size() && s[amp + 2] != 'x' && s[amp + 2] != 'X') {
            size_t semi = s.find(';', amp + 2);
            if (semi == std::string_view::npos) {
                out += '&';  // no semicolon to the end: left as it is
            } else {
                int32_t code = ParseReference(s.substr(amp + 2, semi - amp - 2));
                out += static_cast<char>(static_cast<uint32_t>(code) & 0xFF);
                from = semi + 1;
            }
        } else if (s.substr(amp + 1, 5) == "quot;") {
            out += '"';
            from = amp + 6;
        } else if (s.substr(amp + 1, 4) == "amp;") {
            out += '&';
            from = amp + 5;
        } else if (s.substr(amp + 1, 3) == "lt;") {
            out += '<';
            from = amp + 4;
        } else if (s.substr(amp + 1, 3) == "gt;") {
            out += '>';
            from = amp + 4;
        } else {
            out += '&';
        }
        amp = s.find('&', from);
    }
    if (from < s.size()) out.append(s.data() + from, s.size() - from);
    return out;
}

AnsiString VariantToAttr(const Variant& Value) {
    switch (Value.Type()) {
    case TVarType::varBoolean: return Value.AsBoolean() ? "1" : "0";
    case TVarType::varInteger:
    case TVarType::varInt64: return IntToStr(Value.AsInt64());
    case TVarType::varDouble:
    case TVarType::varCurrency: return FloatToStr(Value.AsDouble());
    case TVarType::varDate: return DateToStr(Value.AsDate());
    case TVarType::varString:
    case TVarType::varOleStr: return EscapeAttr(Value.AsString());
    default: return AnsiString();
    }
}

// ---------------------------------------------------------------------------

void TfrxXMLString::Release() {
    if (FCapacity) std::free(const_cast<char*>(FData));
    FData = "";
    FSize = 0;
    FCapacity = 0;
}

void TfrxXMLString::SetView(const char* p, uint32_t n) {
    Release();
    FData = p;
    FSize = n;
}

void TfrxXMLString::Assign(std::string_view s) { Replace(0, FSize, s); }

void TfrxXMLString::Replace(size_t pos, size_t count, std::string_view s) {
    if (pos > FSize) pos = FSize;
    if (count > FSize - pos) count = FSize - pos;
    const size_t newSize = FSize - count + s.size();
    if (newSize > UINT32_MAX) throw EOutOfRange("Text too long");
    if (newSize == 0) {
        Release();
        return;
    }
    // s may point into this string: build in a fresh buffer when it must move.
    if (FCapacity && newSize <= FCapacity && !(s.data() >= FData && s.data() < FData + FSize)) {
        char* d = const_cast<char*>(FData);
        std::memmove(d + pos + s.size(), d + pos + count, FSize - pos - count);
        if (!s.empty()) std::memcpy(d + pos, s.data(), s.size());
        FSize = static_cast<uint32_t>(newSize);
        return;
    }
    size_t cap = newSize < 16 ? 16 : newSize;
    if (FCapacity && cap < size_t(FCapacity) * 2) cap = std::min<size_t>(size_t(FCapacity) * 2, UINT32_MAX);
    char* d = static_cast<char*>(std::malloc(cap));
    if (!d) throw std::bad_alloc();
    std::memcpy(d, FData, pos);
    if (!s.empty()) std::memcpy(d + pos, s.data(), s.size());
    std::memcpy(d + pos + s.size(), FData + pos + count, FSize - pos - count);
    Release();
    FData = d;
    FSize = static_cast<uint32_t>(newSize);
    FCapacity = static_cast<uint32_t>(cap);
}

// ---------------------------------------------------------------------------

TfrxXMLItem::TfrxXMLItem() = default;

TfrxXMLItem::TfrxXMLItem(TfrxXMLArena* Arena) : FArena(Arena) { Arena->AddRef(); }

TfrxXMLItem::~TfrxXMLItem() {
    DestroyChildren();
    if (FParent) FParent->Detach(this);
    if (FCapacity) std::free(FItems);
}

// Every item allocated by `new` carries the arena it came from (or none) just
// before it, so that `delete` can tell after the destructor has run.
namespace {
constexpr size_t kItemHeader = alignof(std::max_align_t) > 8 ? 16 : 8;
}

void* TfrxXMLItem::operator new(std::size_t Size) {
    char* p = static_cast<char*>(::operator new(Size + kItemHeader));
    *reinterpret_cast<TfrxXMLArena**>(p + kItemHeader - sizeof(void*)) = nullptr;
    return p + kItemHeader;
}

void* TfrxXMLItem::operator new(std::size_t Size, TfrxXMLArena* Arena) {
    char* p = static_cast<char*>(Arena->Allocate(Size + sizeof(void*), alignof(void*)));
    *reinterpret_cast<TfrxXMLArena**>(p) = Arena;
    return p + sizeof(void*);
}

void TfrxXMLItem::operator delete(void* p) noexcept {
    if (!p) return;
    char* c = static_cast<char*>(p);
    TfrxXMLArena* arena = *reinterpret_cast<TfrxXMLArena**>(c - sizeof(void*));
    if (arena)
        arena->Release();
    else
        ::operator delete(c - kItemHeader);
}

void TfrxXMLItem::operator delete(void*, TfrxXMLArena*) noexcept {}

// Iterative, so that deep trees cannot exhaust the stack.
void TfrxXMLItem::DestroyChildren() {
    if (!FCount) return;
    std::vector<TfrxXMLItem*> pending(FItems, FItems + FCount);
    FCount = 0;
    if (!FCapacity) FItems = nullptr;
    while (!pending.empty()) {
        TfrxXMLItem* x = pending.back();
        pending.pop_back();
        if (x->FCount) {
            pending.insert(pending.end(), x->FItems, x->FItems + x->FCount);
            x->FCount = 0;
        }
        x->FParent = nullptr;
        delete x;
    }
}

void TfrxXMLItem::Detach(TfrxXMLItem* Child) {
    for (uint32_t i = FCount; i-- > 0;) {
        if (FItems[i] == Child) {
            std::memmove(FItems + i, FItems + i + 1, (FCount - i - 1) * sizeof(TfrxXMLItem*));
            --FCount;
            break;
        }
    }
    Child->FParent = nullptr;
}

void TfrxXMLItem::Append(TfrxXMLItem* Child) {
    if (FCount == FCapacity || !FCapacity) {
        if (FCount >= UINT32_MAX / 2) throw EOutOfRange("Too many items");
        uint32_t cap = FCapacity ? FCapacity * 2 : std::max<uint32_t>(4, FCount * 2);
        auto** a = static_cast<TfrxXMLItem**>(std::malloc(cap * sizeof(TfrxXMLItem*)));
        if (!a) throw std::bad_alloc();
        if (FCount) std::memcpy(a, FItems, FCount * sizeof(TfrxXMLItem*));
        if (FCapacity) std::free(FItems);
        FItems = a;
        FCapacity = cap;
    }
    FItems[FCount++] = Child;
    if (Child) Child->FParent = this;
}

TfrxXMLItem* TfrxXMLItem::Items(int Index) const {
    if (Index < 0 || static_cast<uint32_t>(Index) >= FCount)
        throw EOutOfRange(Format(kOutOfBounds, {IntToStr(Index)}));
    return FItems[Index];
}

TfrxXMLItem* TfrxXMLItem::Add() {
    Append(nullptr);  // makes room first, so that nothing can fail after `new`
    --FCount;
    auto* item = new TfrxXMLItem();
    Append(item);
    return item;
}

void TfrxXMLItem::AddItem(TfrxXMLItem* Item) {
    if (!Item) return;
    for (const TfrxXMLItem* p = this; p; p = p->FParent)
        if (p == Item) throw EOutOfRange("An item cannot hold itself");
    if (Item->FParent) Item->FParent->Detach(Item);
    Append(Item);
}

void TfrxXMLItem::InsertItem(int Index, TfrxXMLItem* Item) {
    if (!Item) return;
    int count = Count() + (Item->FParent == this ? 0 : 1);
    if (Index < 0 || Index >= count) throw EOutOfRange(Format(kOutOfBounds, {IntToStr(Index)}));
    AddItem(Item);
    std::memmove(FItems + Index + 1, FItems + Index, (FCount - 1 - Index) * sizeof(TfrxXMLItem*));
    FItems[Index] = Item;
}

int TfrxXMLItem::Find(std::string_view Name) const {
    for (uint32_t i = 0; i < FCount; ++i)
        if (SameName(FItems[i]->NameView(), Name)) return static_cast<int>(i);
    return -1;
}

TfrxXMLItem* TfrxXMLItem::FindItem(std::string_view Name) {
    int i = Find(Name);
    if (i >= 0) return FItems[i];
    TfrxXMLItem* item = Add();
    item->SetName(Name);
    return item;
}

int TfrxXMLItem::IndexOf(const TfrxXMLItem* Item) const {
    for (uint32_t i = 0; i < FCount; ++i)
        if (FItems[i] == Item) return static_cast<int>(i);
    return -1;
}

void TfrxXMLItem::Clear() {
    DestroyChildren();
    if (FSwappable) FInMemory = false;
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
    while (i + 17 <= t.size()) {
        __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 1));
        unsigned m = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, eq), _mm_cmpeq_epi8(b, quote))));
        while (m) {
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
bool TfrxXMLItem::FindProp(std::string_view Name, size_t& Start, size_t& ValueStart, size_t& End) const {
    const std::string_view t = FText.View();
    const size_t n = Name.size();
    return ForEachValueStart(t, n, [&](size_t i) {
        if ((i != n && t[i - n - 1] != ' ') || !SameTextFast(t.data() + i - n, Name.data(), n)) return false;
        Start = i - n;
        ValueStart = i + 2;
        const void* q = std::memchr(t.data() + ValueStart, '"', t.size() - ValueStart);
        End = q ? static_cast<size_t>(static_cast<const char*>(q) - t.data()) : t.size();
        return true;
    });
}

AnsiString TfrxXMLItem::Prop(std::string_view Name) const {
    size_t start, value, end;
    if (!FindProp(Name, start, value, end)) return AnsiString();
    return UnescapeAttr(FText.View().substr(value, end - value));
}

bool TfrxXMLItem::HasProp(std::string_view Name) const {
    size_t start, value, end;
    return FindProp(Name, start, value, end);
}

void TfrxXMLItem::SetProp(std::string_view Name, std::string_view Value) {
    AnsiString attr;
    attr.reserve(Name.size() + Value.size() + 4);
    attr.append(Name);
    attr += "=\"";
    attr += EscapeAttr(Value);
    attr += '"';
    size_t start, value, end, removed = 0;
    size_t pos = FText.Size();
    if (FindProp(Name, start, value, end)) {
        pos = start;
        removed = (end < FText.Size() ? end + 1 : end) - start;
    }
    if (pos > 0 && FText.View()[pos - 1] != ' ') attr.insert(attr.begin(), ' ');
    FText.Replace(pos, removed, attr);
}

// ---------------------------------------------------------------------------

namespace {
constexpr size_t kBlockSize = 64 * 1024;
constexpr size_t kFlushSize = 64 * 1024;
}  // namespace

struct TfrxXMLReader::TTag {
    const char* Data = nullptr;
    size_t Size = 0;
    size_t NameLen = 0;
    int64_t Start = 0;
    bool IsEnd() const { return NameLen == 0 || Data[0] == '/'; }
};

TfrxXMLReader::TfrxXMLReader(TStream& Stream) : FStream(Stream) {
    FBufStart = FStream.Position();
    // In-memory streams are read in place, without block copies.
    const char* memory = nullptr;
    int64_t size = 0;
    if (auto* m = dynamic_cast<TMemoryStream*>(&Stream)) {
        memory = m->Memory();
        size = m->Size();
    } else if (auto* b = dynamic_cast<TBufferStream*>(&Stream)) {
        memory = b->Memory();
        size = b->Size();
    }
    if (memory) {
        FData = memory;
        FEnd = static_cast<size_t>(size);
        FPos = static_cast<size_t>(std::clamp<int64_t>(FBufStart, 0, size));
        FBufStart = 0;
        FEof = true;
    } else {
        FBuffer.resize(kBlockSize);
        FData = FBuffer.data();
    }
}

TfrxXMLReader::~TfrxXMLReader() {
    try {
        FStream.SetPosition(Position());
    } catch (...) {
    }
    if (FArena) FArena->Release();
}

// Keeps the unread tail and appends what the stream gives.
bool TfrxXMLReader::Fill() {
    if (FEof) return false;
    if (FPos > 0) {
        std::memmove(FBuffer.data(), FBuffer.data() + FPos, FEnd - FPos);
        FBufStart += static_cast<int64_t>(FPos);
        FEnd -= FPos;
        FPos = 0;
    }
    if (FEnd == FBuffer.size()) {
        FBuffer.resize(FBuffer.size() * 2);
        FData = FBuffer.data();
    }
    int64_t n = FStream.Read(FBuffer.data() + FEnd, static_cast<int64_t>(FBuffer.size() - FEnd));
    if (n <= 0) {
        FEof = true;
        return false;
    }
    FEnd += static_cast<size_t>(n);
    return true;
}

bool TfrxXMLReader::ReadTag(TTag& Tag) {
    Tag.Start = Position();
    for (;;) {
        // Outside a tag: skip to '<'.
        for (;;) {
            if (FPos == FEnd && !Fill()) {
                Tag.Data = "";
                Tag.Size = Tag.NameLen = 0;
                return false;
            }
            const void* p = std::memchr(FData + FPos, '<', FEnd - FPos);
            if (p) {
                FPos = static_cast<size_t>(static_cast<const char*>(p) - FData) + 1;
                break;
            }
            FPos = FEnd;
        }
        // A comment is known by its first three characters.
        while (FEnd - FPos < 3 && Fill()) {
        }
        if (FEnd - FPos >= 3 && std::memcmp(FData + FPos, "!--", 3) == 0) {
            FPos += 3;
            int dashes = 0;
            for (;;) {
                if (FPos == FEnd && !Fill()) {
                    Tag.Data = "";
                    Tag.Size = Tag.NameLen = 0;
                    return false;
                }
                char c = FData[FPos++];
                if (c == '-') {
                    dashes = dashes < 2 ? dashes + 1 : 0;
                } else if (c == '>' && dashes == 2) {
                    break;
                } else {
                    dashes = 0;
                }
            }
            continue;
        }
        // Inside a tag: collect to '>'; '<' is an error.
        const char* b = FData + FPos;
        const char* stop = FindAngle(b, FData + FEnd);
        size_t size;
        const char* data;
        if (stop != FData + FEnd) {
            if (*stop == '<') throw TfrxInvalidXMLException();
            size = static_cast<size_t>(stop - b);
            data = b;
            FPos += size + 1;
        } else {
            FTagBuffer.assign(b, FEnd - FPos);
            FPos = FEnd;
            for (;;) {
                if (!Fill()) throw TfrxInvalidXMLException();
                const char* s = FData + FPos;
                const char* g = FindAngle(s, FData + FEnd);
                if (g != FData + FEnd && *g == '<') throw TfrxInvalidXMLException();
                size_t seg = static_cast<size_t>(g - s);
                if (FTagBuffer.size() + seg > INT32_MAX) throw TfrxInvalidXMLException();
                FTagBuffer.append(s, seg);
                FPos += seg;
                if (g != FData + FEnd) {
                    ++FPos;
                    break;
                }
            }
            data = FTagBuffer.data();
            size = FTagBuffer.size();
        }
        if (size && data[size - 1] == ' ') --size;
        const void* sp = std::memchr(data, ' ', size);
        Tag.Data = data;
        Tag.Size = size;
        Tag.NameLen = sp ? static_cast<size_t>(static_cast<const char*>(sp) - data) : size;
        return true;
    }
}

void TfrxXMLReader::ReadHeader() {
    TTag tag;
    ReadTag(tag);
    std::string_view all(tag.Data, tag.Size);
    if (tag.NameLen < 4 || all.substr(0, 4) != "?xml") throw TfrxInvalidXMLException();
    std::string_view version;
    size_t v = all.find("version=");
    if (v != std::string_view::npos && v + 9 <= all.size()) version = all.substr(v + 9, 3);
    FOldVersion = version == "1.0" && all.find("standalone=") == std::string_view::npos;
}

namespace {
// A tag's name and attribute text after the empty-element slash and the
// partial-loading marker are taken off.
struct TParsedTag {
    std::string_view Name;
    std::string_view Text1, Text2;  // Text without the marker, in two parts
    bool Complete = false;
    bool Marker = false;
};

TParsedTag ParseTag(const char* data, size_t size, size_t nameLen) {
    TParsedTag t;
    t.Name = std::string_view(data, nameLen);
    std::string_view text = nameLen < size ? std::string_view(data + nameLen + 1, size - nameLen - 1) : std::string_view();
    if (!t.Name.empty() && t.Name.back() == '/') {
        t.Name.remove_suffix(1);
        t.Complete = true;
    } else if (!text.empty() && text.back() == '/') {
        text.remove_suffix(1);
        t.Complete = true;
    }
    size_t m = FindMarker(text.data(), text.size());
    if (m != std::string_view::npos) {
        t.Marker = true;
        t.Text1 = text.substr(0, m);
        t.Text2 = text.substr(m + kMarker.size());
    } else {
        t.Text1 = text;
    }
    return t;
}
}  // namespace

bool TfrxXMLReader::ReadRootItem(TfrxXMLItem* Item) { return ReadElement(Item); }

namespace {
void AssignStrings(TfrxXMLArena* arena, bool sameArena, const TParsedTag& t, TfrxXMLString& name,
                   TfrxXMLString& text) {
    if (sameArena) {
        size_t n = t.Name.size(), a = t.Text1.size(), b = t.Text2.size();
        char* p = static_cast<char*>(arena->Allocate(n + a + b, 1));
        if (n) std::memcpy(p, t.Name.data(), n);
        if (a) std::memcpy(p + n, t.Text1.data(), a);
        if (b) std::memcpy(p + n + a, t.Text2.data(), b);
        name.SetView(p, static_cast<uint32_t>(n));
        text.SetView(p + n, static_cast<uint32_t>(a + b));
    } else {
        name.Assign(t.Name);
        if (t.Text2.empty()) {
            text.Assign(t.Text1);
        } else {
            std::string s(t.Text1);
            s.append(t.Text2);
            text.Assign(s);
        }
    }
}
}  // namespace

// Reads an element and its descendants with an explicit stack. Under partial
// loading the children of a marked element are only checked, never built:
// they would be freed at its end anyway.
bool TfrxXMLReader::ReadElement(TfrxXMLItem* Item) {
    if (!FArena) FArena = new TfrxXMLArena();
    struct Frame {
        TfrxXMLItem* Item;     // nullptr inside a skipped subtree
        size_t ChildStart;     // first child in `children`
        size_t NameStart;      // name of a skipped element in `names`
        size_t NameLen;
        int64_t Start;
        bool Skip;             // children are checked, not built
    };
    std::vector<Frame> stack;
    std::vector<TfrxXMLItem*> children;
    std::string names;

    // Children get their parent when made; here they move into its list.
    auto finish = [&](TfrxXMLItem* item, bool marker, int64_t start, size_t childStart) {
        size_t n = children.size() - childStart;
        if (n) {
            if (item->FCount == 0) {
                TfrxXMLItem** a;
                if (item->FArena == FArena) {
                    a = static_cast<TfrxXMLItem**>(FArena->Allocate(n * sizeof(TfrxXMLItem*), alignof(TfrxXMLItem*)));
                    if (item->FCapacity) std::free(item->FItems);
                    item->FCapacity = 0;
                } else if (item->FCapacity < n) {
                    a = static_cast<TfrxXMLItem**>(std::malloc(n * sizeof(TfrxXMLItem*)));
                    if (!a) throw std::bad_alloc();
                    if (item->FCapacity) std::free(item->FItems);
                    item->FCapacity = static_cast<uint32_t>(n);
                } else {
                    a = item->FItems;
                }
                std::memcpy(a, children.data() + childStart, n * sizeof(TfrxXMLItem*));
                item->FItems = a;
                item->FCount = static_cast<uint32_t>(n);
            } else {
                for (size_t i = childStart; i < children.size(); ++i) item->Append(children[i]);
            }
            children.resize(childStart);
        }
        if (marker && FPartialLoading) {
            item->DestroyChildren();
            item->FStreamPos = start;
            item->FSwappable = true;
            item->FInMemory = false;
            item->FInTempFile = FInTempFile;
        }
    };
    // On an error the items read so far hang in the tree, as the caller sees them.
    auto unwind = [&]() {
        while (!stack.empty()) {
            Frame f = stack.back();
            stack.pop_back();
            if (!f.Item) continue;
            for (size_t i = f.ChildStart; i < children.size(); ++i) f.Item->Append(children[i]);
            children.resize(f.ChildStart);
            if (f.Item != Item) children.push_back(f.Item);
        }
    };

    TTag tag;
    ReadTag(tag);
    if (tag.IsEnd()) {
        // An end tag (or the end of the stream) where an element was expected.
        Item->SetName(std::string_view(tag.Data, tag.NameLen));
        Item->SetText(tag.NameLen < tag.Size ? std::string_view(tag.Data + tag.NameLen + 1, tag.Size - tag.NameLen - 1)
                                             : std::string_view());
        return false;
    }
    {
        TParsedTag t = ParseTag(tag.Data, tag.Size, tag.NameLen);
        AssignStrings(FArena, Item->FArena == FArena, t, Item->FName, Item->FText);
        if (t.Complete) {
            finish(Item, t.Marker, tag.Start, 0);
            return true;
        }
        stack.push_back({Item, 0, 0, 0, tag.Start, t.Marker && FPartialLoading});
    }
    try {
        while (!stack.empty()) {
            ReadTag(tag);
            Frame& f = stack.back();
            if (tag.IsEnd()) {
                if (tag.NameLen != 0) {
                    std::string_view want = f.Item ? f.Item->NameView() : std::string_view(names.data() + f.NameStart, f.NameLen);
                    if (tag.NameLen != want.size() + 1 || !SameTextFast(tag.Data + 1, want.data(), want.size()))
                        throw TfrxInvalidXMLException();
                }
                Frame done = f;
                stack.pop_back();
                if (done.Item) {
                    // The marker was taken off already; only its effect is left.
                    bool marker = done.Skip;
                    finish(done.Item, marker, done.Start, done.ChildStart);
                    if (done.Item != Item) children.push_back(done.Item);
                } else {
                    names.resize(done.NameStart);
                }
                continue;
            }
            TParsedTag t = ParseTag(tag.Data, tag.Size, tag.NameLen);
            if (f.Skip) {
                if (!t.Complete) {
                    size_t at = names.size();
                    names.append(t.Name);
                    stack.push_back({nullptr, children.size(), at, t.Name.size(), tag.Start, true});
                }
                continue;
            }
            TfrxXMLItem* child = new (FArena) TfrxXMLItem(FArena);
            child->FParent = f.Item;
            AssignStrings(FArena, true, t, child->FName, child->FText);
            if (t.Complete) {
                finish(child, t.Marker, tag.Start, children.size());
                children.push_back(child);
            } else {
                stack.push_back({child, children.size(), 0, 0, tag.Start, t.Marker && FPartialLoading});
            }
        }
    } catch (...) {
        unwind();
        throw;
    }
    return true;
}

// ---------------------------------------------------------------------------

TfrxXMLWriter::TfrxXMLWriter(TStream& Stream) : FStream(Stream), FWritePos(Stream.Position()) {
    FBuffer.reserve(kFlushSize + 4096);
}

TfrxXMLWriter::~TfrxXMLWriter() {
    try {
        Flush();
    } catch (...) {
    }
}

void TfrxXMLWriter::Flush() {
    if (FBuffer.empty()) return;
    // Reading unloaded items back may have moved the stream.
    FStream.SetPosition(FWritePos);
    FStream.WriteBuffer(FBuffer.data(), static_cast<int64_t>(FBuffer.size()));
    FWritePos += static_cast<int64_t>(FBuffer.size());
    FBuffer.clear();
}

void TfrxXMLWriter::WriteLine(std::string_view s) {
    FBuffer.append(s);
    if (FIndented) FBuffer += "\r\n";
    if (FBuffer.size() > kFlushSize) Flush();
}

void TfrxXMLWriter::WriteHeader() { WriteLine("<?xml version=\"1.0\" encoding=\"utf-8\"?>"); }

void TfrxXMLWriter::WriteRootItem(TfrxXMLItem* Item) {
    if (!Item) return;
    struct Frame {
        TfrxXMLItem* Item;
        uint32_t Next;
        bool Reloaded;
    };
    std::vector<Frame> stack;
    auto open = [&](TfrxXMLItem* item) {
        bool reloaded = false;
        if (item->FSwappable && !item->FInMemory && FDocument) {
            FDocument->ReloadItem(item);
            reloaded = item->FInMemory;
        }
        if (FIndented) FBuffer.append(stack.size() * 2, ' ');
        FBuffer += '<';
        FBuffer.append(item->NameView());
        std::string_view text = item->TextView();
        if (!text.empty() || item->FSwappable) {
            if (text.empty() || text[0] != ' ') FBuffer += ' ';
            FBuffer.append(text);
            if (item->FSwappable) FBuffer += " ld=\"0\"";
        }
        if (item->FCount) {
            WriteLine(">");
            stack.push_back({item, 0, reloaded});
            return;
        }
        if (!item->FContent.Empty()) {
            FBuffer += '>';
            FBuffer.append(item->ContentView());
            FBuffer += "</";
            FBuffer.append(item->NameView());
            WriteLine(">");
        } else {
            WriteLine("/>");
        }
        if (reloaded) item->Clear();
    };
    open(Item);
    while (!stack.empty()) {
        Frame& f = stack.back();
        if (f.Next < f.Item->FCount) {
            TfrxXMLItem* child = f.Item->FItems[f.Next++];
            open(child);
            continue;
        }
        Frame done = f;
        stack.pop_back();
        if (FIndented) FBuffer.append(stack.size() * 2, ' ');
        FBuffer += "</";
        FBuffer.append(done.Item->NameView());
        WriteLine(">");
        if (done.Reloaded) done.Item->Clear();
    }
    Flush();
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
    FTempStream.reset();
    if (FTempFileCreated) ::unlink(FTempFileName.c_str());
    FTempFileCreated = false;
    FTempFileName.clear();
}

void TfrxXMLDocument::Clear() {
    FRoot->Clear();
    DropStreams();
}

void TfrxXMLDocument::LoadFromStream(TStream& Stream) {
    DropStreams();
    FRoot->Clear();
    FRoot->FSwappable = false;
    FRoot->FInMemory = true;
    FRoot->FStreamPos = 0;
    TfrxXMLReader reader(Stream);
    reader.ReadHeader();
    FLegacyHeader = reader.OldVersion();
    reader.ReadRootItem(FRoot.get());
}

void TfrxXMLDocument::LoadFromStream(std::unique_ptr<TStream> Stream, bool PartialLoading) {
    if (!PartialLoading) {
        LoadFromStream(*Stream);
        return;
    }
    DropStreams();
    FRoot->Clear();
    FRoot->FSwappable = false;
    FRoot->FInMemory = true;
    FRoot->FStreamPos = 0;
    FSourceStream = std::move(Stream);
    TfrxXMLReader reader(*FSourceStream);
    reader.SetPartialLoading(true);
    reader.ReadHeader();
    FLegacyHeader = reader.OldVersion();
    reader.ReadRootItem(FRoot.get());
}

void TfrxXMLDocument::LoadFromFile(const std::string& FileName) {
    auto stream = std::make_unique<TFileStream>(FileName, fmOpenRead);
    try {
        LoadFromStream(std::move(stream), true);
    } catch (...) {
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
    if (FSourceStream && !FSourceFileName.empty()) {
        struct stat a, b;
        if (::stat(FSourceFileName.c_str(), &a) == 0 && ::stat(FileName.c_str(), &b) == 0 &&
            a.st_dev == b.st_dev && a.st_ino == b.st_ino)
            throw EFCreateError(Format(msg::FCreateError, {FileName}));
    }
    TFileStream stream(FileName, fmCreate);
    SaveToStream(stream);
}

TStream* TfrxXMLDocument::StreamOf(const TfrxXMLItem* Item) const {
    return Item->FInTempFile ? FTempStream.get() : FSourceStream.get();
}

void TfrxXMLDocument::ReloadItem(TfrxXMLItem* Item) {
    if (!Item || !Item->FSwappable || Item->FInMemory) return;
    TStream* stream = StreamOf(Item);
    if (!stream) return;
    AnsiString name = Item->Name(), text = Item->Text();
    try {
        stream->SetPosition(Item->FStreamPos);
        TfrxXMLReader reader(*stream);
        reader.ReadRootItem(Item);
    } catch (...) {
        Item->DestroyChildren();
        Item->SetName(name);
        Item->SetText(text);
        throw;
    }
    Item->SetName(name);
    Item->SetText(text);
    Item->FInMemory = true;
}

void TfrxXMLDocument::CreateTempFile() {
    if (FTempStream) return;
    std::string dir = FTempDir;
    if (!IsDirectory(dir)) {
        const char* env = std::getenv("TMPDIR");
        dir = env && IsDirectory(env) ? env : "/tmp";
    }
    if (dir.back() != '/') dir += '/';
    std::string name = dir + "qrepxmlXXXXXX";
    int fd = ::mkstemp(name.data());
    if (fd < 0) throw EFCreateError(Format(msg::FCreateError, {name}));
    FTempStream = std::make_unique<TFdStream>(fd);
    FTempFileName = name;
    FTempFileCreated = true;
}

void TfrxXMLDocument::SwapOutItem(TfrxXMLItem* Item) {
    if (!Item || !Item->FInMemory || !Item->FSwappable) return;
    CreateTempFile();
    int64_t pos = FTempStream->Seek(0, TSeekOrigin::soEnd);
    {
        TfrxXMLWriter writer(*FTempStream);
        writer.SetDocument(this);
        writer.WriteRootItem(Item);
    }
    Item->FStreamPos = pos;
    Item->FInTempFile = true;
    Item->Clear();
}
