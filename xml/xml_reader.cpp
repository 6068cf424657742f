#include "xml/xml_reader.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <exception>

#include "platform/stream.h"
#include "xml/xml_arena.h"
#include "xml/xml_item.h"

namespace {

constexpr size_t kBlockSize = 64 * 1024;
constexpr std::string_view kMarker = " ld=\"0\"";

// The first '<' or '>' in [p, end), or end. The double quotes before it are
// folded into quotes by XOR (its parity is their count's parity), so that an
// attribute value left open is seen in the same pass.
const char* ScanTag(const char* p, const char* end, unsigned& quotes) {
#ifdef __SSE2__
    const __m128i lt = _mm_set1_epi8('<'), gt = _mm_set1_epi8('>'), dq = _mm_set1_epi8('"');
    // Per-lane parities of the quotes in whole blocks, gathered at the end.
    __m128i acc = _mm_setzero_si128();
    while (end - p >= 16) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        unsigned m = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, lt), _mm_cmpeq_epi8(v, gt))));
        if (m) {
            unsigned at = static_cast<unsigned>(__builtin_ctz(m));
            unsigned q = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, dq)));
            quotes ^= (q & ((1u << at) - 1)) ^ static_cast<unsigned>(_mm_movemask_epi8(acc));
            return p + at;
        }
        acc = _mm_xor_si128(acc, _mm_cmpeq_epi8(v, dq));
        p += 16;
    }
    quotes ^= static_cast<unsigned>(_mm_movemask_epi8(acc));
#endif
    for (; p < end; ++p) {
        if (*p == '<' || *p == '>') return p;
        if (*p == '"') quotes ^= 1;
    }
    return end;
}

bool OddParity(unsigned x) {
    x ^= x >> 16;
    x ^= x >> 8;
    x ^= x >> 4;
    x ^= x >> 2;
    x ^= x >> 1;
    return x & 1;
}

bool IsMarkerAt(const char* p, const char* s) {
    return s - p >= 3 && s[-3] == ' ' && (s[-2] | 0x20) == 'l' && (s[-1] | 0x20) == 'd';
}

// Offset of ` ld="0"` (the partial-loading marker, any case of "ld"), or npos.
[[gnu::always_inline]] inline size_t FindMarker(const char* p, size_t n) {
    if (n < kMarker.size()) return std::string_view::npos;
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

// A tag's name and attribute text once the markers and the empty-element
// slash are taken off.
struct TParsedTag {
    std::string_view Name;
    std::string_view Text;
    bool Complete = false;
    bool Marker = false;
};

// The markers a first one hid (" ld ld=\"0\"=\"0\"" holds two), all taken off.
[[gnu::noinline]] void StripMarkers(std::string& s) {
    size_t m;
    while ((m = FindMarker(s.data(), s.size())) != std::string::npos) s.erase(m, kMarker.size());
}

// Every marker goes before the slash is looked at, so that what is left
// reads the same when written again (a text never ends in "/" on an element
// with children, and holds no marker that a second reading would take off).
TParsedTag ParseTag(const char* data, size_t size, size_t nameLen, bool markers, std::string& scratch) {
    TParsedTag t;
    t.Name = std::string_view(data, nameLen);
    t.Text = nameLen < size ? std::string_view(data + nameLen + 1, size - nameLen - 1) : std::string_view();
    if (markers) {
        size_t m = FindMarker(t.Text.data(), t.Text.size());
        if (m != std::string_view::npos) {
            t.Marker = true;
            scratch.assign(t.Text.substr(0, m));
            scratch.append(t.Text.substr(m + kMarker.size()));
            StripMarkers(scratch);
            t.Text = scratch;
        }
    }
    if (!t.Name.empty() && t.Name.back() == '/') {
        t.Name.remove_suffix(1);
        t.Complete = true;
    } else if (!t.Text.empty() && t.Text.back() == '/') {
        t.Text.remove_suffix(1);
        t.Complete = true;
    }
    return t;
}

void AssignStrings(TXMLArena* arena, bool sameArena, const TParsedTag& t, TXMLString& name, TXMLString& text) {
    if (sameArena) {
        size_t n = t.Name.size(), a = t.Text.size();
        char* p = static_cast<char*>(arena->Allocate(n + a, 1));
        if (n) std::memcpy(p, t.Name.data(), n);
        if (a) std::memcpy(p + n, t.Text.data(), a);
        name.SetView(p, static_cast<uint32_t>(n));
        text.SetView(p + n, static_cast<uint32_t>(a));
    } else {
        name.Assign(t.Name);
        text.Assign(t.Text);
    }
}

}  // namespace

struct TXMLReader::TTag {
    const char* Data = nullptr;
    size_t Size = 0;
    size_t NameLen = 0;
    int64_t Start = 0;
    bool Eof = false;  // the stream ended outside a tag or inside a comment
    bool IsEnd() const { return NameLen == 0 || Data[0] == '/'; }
};

TXMLReader::TXMLReader(TStream& Stream, const TXMLDialect& Dialect) : FStream(&Stream), FDialect(Dialect) {
    FBufStart = Stream.Position();
    // In-memory streams are read in place, without block copies.
    const char* memory = nullptr;
    int64_t size = 0;
    if (auto* a = dynamic_cast<TXMLArrivingBytes*>(&Stream)) {
        FArriving = a;
        FData = a->ArrivingMemory();
        FEnd = a->Arrived(0);
        FInPlace = true;
        // A reread of an element starts where it was, once that is there.
        const size_t start = static_cast<size_t>(std::max<int64_t>(FBufStart, 0));
        while (FEnd < start && Fill()) {
        }
        FPos = std::min(start, FEnd);
        FBufStart = 0;
        return;
    }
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
        FInPlace = true;
    } else {
        FBuffer.resize(kBlockSize);
        FData = FBuffer.data();
    }
}

TXMLReader::TXMLReader(std::string_view Text, const TXMLDialect& Dialect) : FDialect(Dialect) {
    FData = Text.data();
    FEnd = Text.size();
    FEof = true;
    FInPlace = true;
}

TXMLReader::~TXMLReader() {
    if (FStream) {
        try {
            FStream->SetPosition(Position());
        } catch (...) {
        }
    }
    if (FArena) FArena->Release();
}

// Keeps the unread tail and appends what the stream gives; data read in
// place only grows while it arrives.
bool TXMLReader::Fill() {
    if (FEof) return false;
    if (FInPlace) {
        const size_t n = FArriving->Arrived(FEnd);
        if (n <= FEnd) {
            FEof = true;
            return false;
        }
        FEnd = n;
        return true;
    }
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
    int64_t n = FStream->Read(FBuffer.data() + FEnd, static_cast<int64_t>(FBuffer.size() - FEnd));
    if (n <= 0) {
        FEof = true;
        return false;
    }
    FEnd += static_cast<size_t>(n);
    return true;
}

void TXMLReader::Fail() const {
    FDialect.Invalid();
    std::terminate();  // a dialect's Invalid always throws
}

void TXMLReader::CheckSkipped(const char* p, size_t n) const {
    if (std::memchr(p, 0, n)) Fail();
}

void TXMLReader::EndOfStream(TTag& Tag) {
    Tag.Data = "";
    Tag.Size = Tag.NameLen = 0;
    Tag.Eof = true;
}

// Past the "-->" that ends a comment; false when the data ends first.
bool TXMLReader::SkipComment() {
    int dashes = 0;
    for (;;) {
        if (FPos == FEnd && !Fill()) return false;
        char c = FData[FPos++];
        if (c == '-') {
            dashes = dashes < 2 ? dashes + 1 : 0;
        } else if (c == '>' && dashes == 2) {
            return true;
        } else {
            if (c == 0 && FStrict) Fail();
            dashes = 0;
        }
    }
}

namespace {

// Where the bytes the skipping looks at are in 64 bytes, one bit per byte.
struct TBlockMasks {
    uint64_t Lt, Gt, Quote, Slash, Break, Bang;  // Break: '/' or ' '
};

inline TBlockMasks ClassifyScalar(const char* p) {
    TBlockMasks m{0, 0, 0, 0, 0, 0};
    for (int i = 0; i < 64; ++i) {
        const char c = p[i];
        m.Lt |= static_cast<uint64_t>(c == '<') << i;
        m.Gt |= static_cast<uint64_t>(c == '>') << i;
        m.Quote |= static_cast<uint64_t>(c == '"') << i;
        m.Slash |= static_cast<uint64_t>(c == '/') << i;
        m.Break |= static_cast<uint64_t>(c == '/' || c == ' ') << i;
        m.Bang |= static_cast<uint64_t>(c == '!') << i;
    }
    return m;
}

#ifdef __SSE2__
inline TBlockMasks ClassifySSE2(const char* p) {
    TBlockMasks m{0, 0, 0, 0, 0, 0};
    const __m128i lt = _mm_set1_epi8('<'), gt = _mm_set1_epi8('>'), dq = _mm_set1_epi8('"');
    const __m128i sl = _mm_set1_epi8('/'), sp = _mm_set1_epi8(' '), bang = _mm_set1_epi8('!');
    auto mask = [](__m128i x) { return static_cast<uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(x))); };
#define QREP_CLASSIFY_16(k)                                                                  \
    {                                                                                        \
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * (k)));  \
        const __m128i s = _mm_cmpeq_epi8(v, sl);                                             \
        m.Lt |= mask(_mm_cmpeq_epi8(v, lt)) << (16 * (k));                                   \
        m.Gt |= mask(_mm_cmpeq_epi8(v, gt)) << (16 * (k));                                   \
        m.Quote |= mask(_mm_cmpeq_epi8(v, dq)) << (16 * (k));                                \
        m.Slash |= mask(s) << (16 * (k));                                                    \
        m.Break |= mask(_mm_or_si128(s, _mm_cmpeq_epi8(v, sp))) << (16 * (k));               \
        m.Bang |= mask(_mm_cmpeq_epi8(v, bang)) << (16 * (k));                               \
    }
    QREP_CLASSIFY_16(0)
    QREP_CLASSIFY_16(1)
    QREP_CLASSIFY_16(2)
    QREP_CLASSIFY_16(3)
#undef QREP_CLASSIFY_16
    return m;
}
#endif

#if defined(__x86_64__) && defined(__GNUC__)
#define QREP_WIDE_SCAN 1
#define QREP_TARGET_AVX2 __attribute__((target("avx2,bmi,bmi2,popcnt,pclmul")))
#define QREP_TARGET_AVX512 __attribute__((target("avx512f,avx512bw,avx2,bmi,bmi2,popcnt,pclmul")))

QREP_TARGET_AVX2 inline TBlockMasks ClassifyAVX2(const char* p) {
    const __m256i lt = _mm256_set1_epi8('<'), gt = _mm256_set1_epi8('>'), dq = _mm256_set1_epi8('"');
    const __m256i sl = _mm256_set1_epi8('/'), sp = _mm256_set1_epi8(' '), bang = _mm256_set1_epi8('!');
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
    auto mask = [](__m256i x, __m256i y) QREP_TARGET_AVX2 {
        return static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(x))) |
               static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(y))) << 32;
    };
    const __m256i sa = _mm256_cmpeq_epi8(a, sl), sb = _mm256_cmpeq_epi8(b, sl);
    TBlockMasks m;
    m.Lt = mask(_mm256_cmpeq_epi8(a, lt), _mm256_cmpeq_epi8(b, lt));
    m.Gt = mask(_mm256_cmpeq_epi8(a, gt), _mm256_cmpeq_epi8(b, gt));
    m.Quote = mask(_mm256_cmpeq_epi8(a, dq), _mm256_cmpeq_epi8(b, dq));
    m.Slash = mask(sa, sb);
    m.Break = mask(_mm256_or_si256(sa, _mm256_cmpeq_epi8(a, sp)), _mm256_or_si256(sb, _mm256_cmpeq_epi8(b, sp)));
    m.Bang = mask(_mm256_cmpeq_epi8(a, bang), _mm256_cmpeq_epi8(b, bang));
    return m;
}

QREP_TARGET_AVX512 inline TBlockMasks ClassifyAVX512(const char* p) {
    const __m512i v = _mm512_loadu_si512(p);
    TBlockMasks m;
    m.Lt = _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8('<'));
    m.Gt = _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8('>'));
    m.Quote = _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8('"'));
    m.Slash = _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8('/'));
    m.Break = m.Slash | _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8(' '));
    m.Bang = _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8('!'));
    return m;
}

// Carry-less multiplication by all ones: the prefix XOR in one instruction.
QREP_TARGET_AVX2 inline uint64_t PrefixXorClmul(uint64_t x) {
    return static_cast<uint64_t>(
        _mm_cvtsi128_si64(_mm_clmulepi64_si128(_mm_cvtsi64_si128(static_cast<int64_t>(x)), _mm_set1_epi8(-1), 0)));
}
#endif

// Bit i: the parity of the set bits at or below i.
inline uint64_t PrefixXorShifts(uint64_t x) {
    x ^= x << 1;
    x ^= x << 2;
    x ^= x << 4;
    x ^= x << 8;
    x ^= x << 16;
    x ^= x << 32;
    return x;
}

// Without a popcount instruction in the target, the builtin is a call.
inline size_t BitCountShifts(uint64_t x) {
    x -= (x >> 1) & 0x5555555555555555ull;
    x = (x & 0x3333333333333333ull) + ((x >> 2) & 0x3333333333333333ull);
    x = (x + (x >> 4)) & 0x0f0f0f0f0f0f0f0full;
    return static_cast<size_t>((x * 0x0101010101010101ull) >> 56);
}

// The levels of TXMLScan, as template arguments.
constexpr int kScalar = 0, kSSE2 = 1, kAVX2 = 2, kAVX512 = 3;

template <int Level>
[[gnu::always_inline]] inline TBlockMasks Classify(const char* p) {
#ifdef QREP_WIDE_SCAN
    if constexpr (Level == kAVX512) return ClassifyAVX512(p);
    if constexpr (Level == kAVX2) return ClassifyAVX2(p);
#endif
#ifdef __SSE2__
    if constexpr (Level == kSSE2) return ClassifySSE2(p);
#endif
    return ClassifyScalar(p);
}

template <int Level>
[[gnu::always_inline]] inline uint64_t PrefixXor(uint64_t x) {
#ifdef QREP_WIDE_SCAN
    if constexpr (Level >= kAVX2) return PrefixXorClmul(x);
#endif
    return PrefixXorShifts(x);
}

template <int Level>
[[gnu::always_inline]] inline size_t BitCount(uint64_t x) {
    if constexpr (Level >= kAVX2) return static_cast<size_t>(__builtin_popcountll(x));
    return BitCountShifts(x);
}

TXMLScan BestScan() {
#ifdef QREP_WIDE_SCAN
    __builtin_cpu_init();
    const bool avx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
                      __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("popcnt") &&
                      __builtin_cpu_supports("pclmul");
    if (avx2 && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw")) return TXMLScan::AVX512;
    if (avx2) return TXMLScan::AVX2;
#endif
#ifdef __SSE2__
    return TXMLScan::SSE2;
#else
    return TXMLScan::Scalar;
#endif
}

// -1 until lowered: the best level.
std::atomic<int> gScan{-1};

}  // namespace

TXMLScan XMLBestScan() {
    static const TXMLScan best = BestScan();
    return best;
}

TXMLScan XMLScan() {
    const int scan = gScan.load(std::memory_order_relaxed);
    return scan < 0 ? XMLBestScan() : static_cast<TXMLScan>(scan);
}

void SetXMLScan(TXMLScan Scan) { gScan.store(static_cast<int>(std::min(Scan, XMLBestScan())), std::memory_order_relaxed); }

namespace {
// Names are short: a call to memcmp costs more than the loop.
[[gnu::always_inline]] inline bool SameBytes(const char* a, const char* b, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (a[i] != b[i]) return false;
    return true;
}
}  // namespace

// One whole tag of a skipped element, from its '<' to its '>'; true when it
// ended the skipped element. The usual tags are seen to here; the rest go
// to SkipTagRest.
[[gnu::always_inline]] inline bool TXMLReader::SkipTag(const char* From, const char* At, bool OddQuotes,
                                                       std::string_view& Open) {
    const char* data = From + 1;
    size_t size = static_cast<size_t>(At - data);
    if (size && data[size - 1] == ' ') --size;
    if (size > 1 && !OddQuotes) {
        if (data[0] == '/') {
            // The end tag of the open element, spelled as its start tag.
            if (size == Open.size() + 1 && SameBytes(data + 1, Open.data(), Open.size())) {
                if (FSkipNames.empty()) {
                    FPos = static_cast<size_t>(At + 1 - FData);
                    return true;
                }
                Open = FSkipNames.back();
                FSkipNames.pop_back();
                return false;
            }
        } else if (data[0] != ' ') {
            if (FSkipNames.size() + 1 > FSkipDepthLimit) Fail();
            // Most tags are elements without children: nothing to remember.
            if (data[size - 1] == '/') return false;
            size_t nameLen = 1;
            while (nameLen < size && data[nameLen] != ' ') ++nameLen;
            // Taking a marker off the end may leave a slash last.
            if (data[nameLen - 1] != '/' && (size < kMarker.size() || std::memcmp(data + size - 4, "=\"0\"", 4) != 0)) {
                FSkipNames.push_back(Open);
                Open = std::string_view(data, nameLen);
                return false;
            }
        }
    }
    return SkipTagRest(data, size, At, OddQuotes, Open);
}

[[gnu::noinline]] bool TXMLReader::SkipTagRest(const char* data, size_t size, const char* At, bool OddQuotes,
                                               std::string_view& Open) {
    if (size > 1 && data[size - 1] == '/' && data[0] != '/' && data[0] != ' ' && !OddQuotes) {
        if (FSkipNames.size() + 1 > FSkipDepthLimit) Fail();
        return false;
    }
    size_t nameLen = 0;
    while (nameLen < size && data[nameLen] != ' ') ++nameLen;
    if (OddQuotes) {
        unsigned quotes = 1;
        for (size_t k = 0; k < nameLen; ++k) quotes ^= data[k] == '"';
        if (quotes & 1) Fail();
    }
    if (nameLen == 0 || data[0] == '/') {
        if (nameLen != 0 && (nameLen != Open.size() + 1 || !XMLSameText(data + 1, Open.data(), Open.size()))) Fail();
        if (FSkipNames.empty()) {
            FPos = static_cast<size_t>(At + 1 - FData);
            return true;
        }
        Open = FSkipNames.back();
        FSkipNames.pop_back();
        return false;
    }
    if (FSkipNames.size() + 1 > FSkipDepthLimit) Fail();
    bool complete = data[size - 1] == '/' || data[nameLen - 1] == '/';
    // Taking a marker off the end may leave a slash last.
    if (!complete && size >= kMarker.size() && std::memcmp(data + size - 4, "=\"0\"", 4) == 0 && FDialect.Markers)
        complete = ParseTag(data, size, nameLen, true, FScratch).Complete;
    if (!complete) {
        FSkipNames.push_back(Open);
        Open = std::string_view(data, nameLen);
    }
    return false;
}

// The same checks as reading the tags one by one (ReadTag and the element
// loop) without making anything: a '<' inside a tag, a value left open, a
// data end inside a tag, an end tag that is not the open element's. The
// tags are found 64 bytes at a time, the quotes counted by their parity.
template <int Level>
[[gnu::always_inline]] inline void TXMLReader::SkipInPlaceWith(std::string_view Name) {
    const char* const base = FData;
    const char* end = FData + FEnd;
    const size_t limit = FSkipDepthLimit;
    FSkipNames.clear();
    std::string_view open = Name;
    const char* block = FData + FPos;
    uint64_t inTag = 0;  // 0 or 1
    const char* tagStart = nullptr;
    // While in a tag, at a block's start: the parity of its quotes so far; else 0.
    uint64_t tagQuotes = 0;
    // A '/' just before the block: the byte before the first is a start tag's '>'.
    uint64_t slashBefore = 0;
    // The last bytes, padded with zeros, and the byte after them.
    alignas(64) char tail[65];
    for (;;) {
        // While the data arrives, a block, the byte after it and a comment's
        // start are there before it is looked at.
        while (static_cast<size_t>(end - block) < 128 && Fill()) end = base + FEnd;
        if (block >= end) break;
        const char* p = block;
        if (static_cast<size_t>(end - block) < 65) {
            const size_t avail = static_cast<size_t>(end - block);
            std::memcpy(tail, block, avail);
            std::memset(tail + avail, 0, sizeof tail - avail);
            p = tail;
        }
        const TBlockMasks m = Classify<Level>(p);
        const char after = p[64];
        const uint64_t events = m.Lt | m.Gt;
        // Bits inside tags, each '<' through the byte before its '>'.
        const uint64_t inside = PrefixXor<Level>(events) ^ (0 - inTag);
        const uint64_t oddInside = PrefixXor<Level>(m.Quote & inside) ^ (0 - tagQuotes);
        const uint64_t bangAfter = (m.Bang >> 1) | (static_cast<uint64_t>(after == '!') << 63);
        // Blocks of plain tags, '<' and '>' taking turns, no comment, every
        // value closed, are checked by bits; the rest tag by tag.
        if ((((events & inside) ^ m.Lt) | (m.Lt & bangAfter) | (oddInside & m.Gt)) == 0) {
            // Tags left to look at: all but the elements without children,
            // known by a slash before '>' and a name after '<'.
            const uint64_t breakAfter = (m.Break >> 1) | (static_cast<uint64_t>(after == '/' || after == ' ') << 63);
            uint64_t pick = (m.Gt & ~((m.Slash << 1) | slashBefore)) | ((inside + (m.Lt & breakAfter)) & m.Gt);
            if (inTag && m.Gt && (tagStart[1] == '/' || tagStart[1] == ' ')) pick |= m.Gt & (0 - m.Gt);
            if (!pick || FSkipNames.size() + BitCount<Level>(pick) + 1 <= limit) {
                while (pick) {
                    const unsigned i = static_cast<unsigned>(__builtin_ctzll(pick));
                    pick &= pick - 1;
                    const uint64_t below = m.Lt & ((uint64_t(1) << i) - 1);
                    const char* from = below ? block + 63 - __builtin_clzll(below) : tagStart;
                    if (SkipTag(from, block + i, false, open)) return;
                }
                // Elements without children still nest one level down.
                if (m.Gt && FSkipNames.size() + 1 > limit) Fail();
                inTag = (inside >> 63) & 1;
                if (m.Lt) tagStart = block + 63 - __builtin_clzll(m.Lt);
                tagQuotes = (oddInside >> 63) & 1;
                slashBefore = m.Slash >> 63;
                block += 64;
                continue;
            }
        }
        const uint64_t parity = PrefixXor<Level>(m.Quote);
        uint64_t pending = events;
        const char* restart = nullptr;
        while (pending) {
            const unsigned i = static_cast<unsigned>(__builtin_ctzll(pending));
            pending &= pending - 1;
            const uint64_t bit = uint64_t(1) << i;
            const char* at = block + i;
            if (!inTag) {
                if (!(m.Lt & bit)) continue;  // a '>' between tags is text
                if (end - at >= 4 && at[1] == '!' && at[2] == '-' && at[3] == '-') {
                    FPos = static_cast<size_t>(at + 4 - base);
                    if (!SkipComment()) return;
                    restart = base + FPos;
                    break;
                }
                inTag = 1;
                tagStart = at;
                tagQuotes = (parity >> i) & 1;
                continue;
            }
            if (m.Lt & bit) Fail();
            inTag = 0;
            if (SkipTag(tagStart, at, ((parity >> i) & 1) != tagQuotes, open)) return;
        }
        if (restart) {
            end = base + FEnd;  // the comment may have waited for more
            block = restart;
            tagQuotes = 0;
            slashBefore = 0;  // the byte before is the comment's '>'
        } else {
            tagQuotes = inTag ? tagQuotes ^ ((parity >> 63) & 1) : 0;
            slashBefore = m.Slash >> 63;
            block += 64;
        }
    }
    if (inTag) Fail();  // the data ends inside a tag
    FPos = FEnd;
}

void TXMLReader::SkipInPlace(std::string_view Name) {
    switch (XMLScan()) {
#ifdef QREP_WIDE_SCAN
        case TXMLScan::AVX512:
            return SkipInPlaceAVX512(Name);
        case TXMLScan::AVX2:
            return SkipInPlaceAVX2(Name);
#endif
#ifdef __SSE2__
        case TXMLScan::SSE2:
            return SkipInPlaceWith<kSSE2>(Name);
#endif
        default:
            return SkipInPlaceWith<kScalar>(Name);
    }
}

#ifdef QREP_WIDE_SCAN
QREP_TARGET_AVX2 void TXMLReader::SkipInPlaceAVX2(std::string_view Name) { SkipInPlaceWith<kAVX2>(Name); }
QREP_TARGET_AVX512 void TXMLReader::SkipInPlaceAVX512(std::string_view Name) { SkipInPlaceWith<kAVX512>(Name); }
#else
void TXMLReader::SkipInPlaceAVX2(std::string_view Name) { SkipInPlaceWith<kScalar>(Name); }
void TXMLReader::SkipInPlaceAVX512(std::string_view Name) { SkipInPlaceWith<kScalar>(Name); }
#endif

void TXMLReader::ReadTag(TTag& Tag) {
    Tag.Start = Position();
    Tag.Eof = false;
    for (;;) {
        // Outside a tag: skip to '<'.
        for (;;) {
            if (FPos == FEnd && !Fill()) return EndOfStream(Tag);
            const void* p = std::memchr(FData + FPos, '<', FEnd - FPos);
            if (p) {
                size_t at = static_cast<size_t>(static_cast<const char*>(p) - FData);
                if (FStrict) CheckSkipped(FData + FPos, at - FPos);
                FPos = at + 1;
                break;
            }
            if (FStrict) CheckSkipped(FData + FPos, FEnd - FPos);
            FPos = FEnd;
        }
        // A comment is known by its first three characters.
        while (FEnd - FPos < 3 && Fill()) {
        }
        if (FEnd - FPos >= 3 && std::memcmp(FData + FPos, "!--", 3) == 0) {
            FPos += 3;
            if (!SkipComment()) return EndOfStream(Tag);
            continue;
        }
        // Inside a tag: collect to '>'; '<' is an error, and so is an odd
        // number of double quotes (an attribute value never closed).
        unsigned quotes = 0;
        const char* b = FData + FPos;
        const char* stop = ScanTag(b, FData + FEnd, quotes);
        size_t size;
        const char* data;
        if (stop != FData + FEnd) {
            if (*stop == '<') Fail();
            size = static_cast<size_t>(stop - b);
            data = b;
            FPos += size + 1;
        } else {
            FTagBuffer.assign(b, FEnd - FPos);
            FPos = FEnd;
            for (;;) {
                if (!Fill()) Fail();
                const char* s = FData + FPos;
                const char* g = ScanTag(s, FData + FEnd, quotes);
                if (g != FData + FEnd && *g == '<') Fail();
                size_t seg = static_cast<size_t>(g - s);
                if (FTagBuffer.size() + seg > INT32_MAX) Fail();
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
        if (FStrict) CheckSkipped(data, size);
        if (size && data[size - 1] == ' ') --size;
        const void* sp = std::memchr(data, ' ', size);
        Tag.Data = data;
        Tag.Size = size;
        Tag.NameLen = sp ? static_cast<size_t>(static_cast<const char*>(sp) - data) : size;
        // Only the attribute text has values; a quote in a name is a character.
        if (OddParity(quotes)) {
            for (size_t i = 0; i < Tag.NameLen; ++i) quotes ^= data[i] == '"';
            if (OddParity(quotes)) Fail();
        }
        return;
    }
}

void TXMLReader::ReadHeader() {
    TTag tag;
    ReadTag(tag);
    std::string_view all(tag.Data, tag.Size);
    if (tag.NameLen < 4 || all.substr(0, 4) != "?xml") Fail();
    std::string_view version;
    size_t v = all.find("version=");
    if (v != std::string_view::npos && v + 9 <= all.size()) version = all.substr(v + 9, 3);
    FLegacyHeader = version == "1.0" && all.find("standalone=") == std::string_view::npos;
}

// Reads an element and its descendants with an explicit stack. Under partial
// loading the children of a marked element are only checked, never built:
// they would be freed at its end anyway.
bool TXMLReader::ReadRootItem(TXMLItem* Item) {
    if (!FArena) FArena = new TXMLArena();
    struct Frame {
        TXMLItem* Item;     // nullptr inside a skipped subtree
        size_t ChildStart;  // first child in `children`
        size_t NameStart;   // name of a skipped element in `names`
        size_t NameLen;
        int64_t Start;
        bool Skip;          // children are checked, not built
    };
    std::vector<Frame> stack;
    std::vector<TXMLItem*> children;
    std::string names;

    // Children get their parent when made; here they move into its list.
    auto finish = [&](TXMLItem* item, bool marker, int64_t start, size_t childStart) {
        size_t n = children.size() - childStart;
        if (n) {
            if (item->FCount == 0) {
                TXMLItem** a;
                if (item->FArena == FArena) {
                    a = static_cast<TXMLItem**>(FArena->Allocate(n * sizeof(TXMLItem*), alignof(TXMLItem*)));
                    if (item->FCapacity) std::free(item->FItems);
                    item->FCapacity = 0;
                } else if (item->FCapacity < n) {
                    a = static_cast<TXMLItem**>(std::malloc(n * sizeof(TXMLItem*)));
                    if (!a) throw std::bad_alloc();
                    if (item->FCapacity) std::free(item->FItems);
                    item->FCapacity = static_cast<uint32_t>(n);
                } else {
                    a = item->FItems;
                }
                std::memcpy(a, children.data() + childStart, n * sizeof(TXMLItem*));
                item->FItems = a;
                item->FCount = static_cast<uint32_t>(n);
            } else {
                for (size_t i = childStart; i < children.size(); ++i) item->Append(children[i]);
            }
            children.resize(childStart);
        }
        if (marker && FPartialLoading) {
            item->DestroyChildren();
            item->SetStreamPos(start);
            item->FSwappable = true;
            item->FInMemory = false;
            item->FInTempFile = false;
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
        Named(Item);
        return false;
    }
    {
        TParsedTag t = ParseTag(tag.Data, tag.Size, tag.NameLen, FDialect.Markers, FScratch);
        AssignStrings(FArena, Item->FArena == FArena, t, Item->FName, Item->FText);
        Named(Item);
        if (t.Complete) {
            finish(Item, t.Marker, tag.Start, 0);
            return true;
        }
        stack.push_back({Item, 0, 0, 0, tag.Start, t.Marker && FPartialLoading});
    }
    size_t skipped = 0;  // open elements inside a skipped one
    try {
        while (!stack.empty()) {
            if (stack.back().Skip && stack.back().Item && FInPlace && !FStrict) {
                Frame done = stack.back();
                SkipInPlace(done.Item->NameView());
                stack.pop_back();
                finish(done.Item, true, done.Start, done.ChildStart);
                if (done.Item != Item) children.push_back(done.Item);
                continue;
            }
            ReadTag(tag);
            Frame& f = stack.back();
            if (tag.IsEnd()) {
                if (tag.Eof && FStrict) Fail();
                if (tag.NameLen != 0) {
                    std::string_view want = f.Item ? f.Item->NameView() : std::string_view(names.data() + f.NameStart, f.NameLen);
                    if (tag.NameLen != want.size() + 1 || !XMLSameText(tag.Data + 1, want.data(), want.size()))
                        Fail();
                }
                Frame done = f;
                stack.pop_back();
                if (done.Item) {
                    // The marker was taken off already; only its effect is left.
                    finish(done.Item, done.Skip, done.Start, done.ChildStart);
                    if (done.Item != Item) children.push_back(done.Item);
                } else {
                    names.resize(done.NameStart);
                    --skipped;
                }
                continue;
            }
            TParsedTag t = ParseTag(tag.Data, tag.Size, tag.NameLen, FDialect.Markers, FScratch);
            if (f.Skip) {
                if (skipped + 1 > FSkipDepthLimit) Fail();
                if (!t.Complete) {
                    size_t at = names.size();
                    names.append(t.Name);
                    stack.push_back({nullptr, children.size(), at, t.Name.size(), tag.Start, true});
                    ++skipped;
                }
                continue;
            }
            TXMLItem* child = FDialect.NewItem(FArena);
            child->FParent = f.Item;
            AssignStrings(FArena, true, t, child->FName, child->FText);
            Named(child);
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
