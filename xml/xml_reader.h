// Reads the header and elements of an XML document through a block buffer
// (or in place from memory), touching each byte once. The dialect says how
// items are made, which error is raised and whether partial-loading markers
// mean anything. On destruction a stream is left just after the last
// character consumed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class TStream;
class TXMLArena;
class TXMLItem;

// How many bytes at a time skipped elements are checked, by instruction
// set. The best this processor has is used unless lowered (tests compare
// the levels); a level it lacks is never taken.
enum class TXMLScan { Scalar, SSE2, AVX2, AVX512 };
TXMLScan XMLBestScan();
TXMLScan XMLScan();
void SetXMLScan(TXMLScan Scan);

// Memory that another thread is still filling with a stream's bytes (a file
// read ahead of its reader): read in place as far as the bytes are there.
class TXMLArrivingBytes {
public:
    virtual const char* ArrivingMemory() const = 0;
    // How many bytes are there, once more than Have are or no more will
    // come (then it may be Have).
    virtual size_t Arrived(size_t Have) = 0;

protected:
    ~TXMLArrivingBytes() = default;
};

struct TXMLDialect {
    // Makes a child in the reader's arena, of the document's item class.
    TXMLItem* (*NewItem)(TXMLArena* Arena);
    // Raises the document's "Invalid file format"; never returns.
    void (*Invalid)();
    // ` ld="0"` is taken off start tags (and marks elements under partial loading).
    bool Markers;
    // Told when the reader has set an item's name and text, or nullptr.
    void (*Named)(TXMLItem* Item);
};

class TXMLReader {
public:
    TXMLReader(TStream& Stream, const TXMLDialect& Dialect);
    TXMLReader(std::string_view Text, const TXMLDialect& Dialect);
    ~TXMLReader();
    TXMLReader(const TXMLReader&) = delete;
    TXMLReader& operator=(const TXMLReader&) = delete;

    // Marked elements (ld="0") drop their children and become Swappable.
    bool PartialLoading() const { return FPartialLoading; }
    void SetPartialLoading(bool Value) { FPartialLoading = Value; }
    // Also refuses elements still open at the end of the stream and NUL bytes.
    bool Strict() const { return FStrict; }
    void SetStrict(bool Value) { FStrict = Value; }
    // Under partial loading, a skipped element whose descendants nest more
    // than this many levels below it is refused as invalid.
    size_t SkipDepthLimit() const { return FSkipDepthLimit; }
    void SetSkipDepthLimit(size_t Value) { FSkipDepthLimit = Value; }
    // The first tag must be the declaration; sets the old-format verdict.
    void ReadHeader();
    bool LegacyHeader() const { return FLegacyHeader; }
    // Reads one element with its descendants into Item. Returns false when
    // the tag read was an end tag (or the stream had ended); Item then holds
    // that tag's name and text.
    bool ReadRootItem(TXMLItem* Item);

private:
    struct TTag;
    void ReadTag(TTag& Tag);
    // Consumes what follows a skipped element's start tag through its end
    // tag, or to the end of the data; only for data read in place.
    void SkipInPlace(std::string_view Name);
    void SkipInPlaceAVX2(std::string_view Name);
    void SkipInPlaceAVX512(std::string_view Name);
    template <int Level>
    [[gnu::always_inline]] inline void SkipInPlaceWith(std::string_view Name);
    [[gnu::always_inline]] inline bool SkipTag(const char* From, const char* At, bool OddQuotes, std::string_view& Open);
    bool SkipTagRest(const char* Data, size_t Size, const char* At, bool OddQuotes, std::string_view& Open);
    bool SkipComment();
    static void EndOfStream(TTag& Tag);
    bool Fill();
    void CheckSkipped(const char* p, size_t n) const;
    [[noreturn]] void Fail() const;
    void Named(TXMLItem* Item) const {
        if (FDialect.Named) FDialect.Named(Item);
    }
    int64_t Position() const { return FBufStart + static_cast<int64_t>(FPos); }

    TStream* FStream = nullptr;
    TXMLArrivingBytes* FArriving = nullptr;
    const TXMLDialect& FDialect;
    std::vector<char> FBuffer;
    const char* FData = nullptr;  // FBuffer, or memory read in place
    size_t FPos = 0;
    size_t FEnd = 0;
    int64_t FBufStart = 0;
    bool FEof = false;
    bool FPartialLoading = false;
    bool FStrict = false;
    bool FLegacyHeader = false;
    bool FInPlace = false;  // the data is in memory: FData[0, FEnd), more while arriving
    size_t FSkipDepthLimit = SIZE_MAX;
    std::vector<std::string_view> FSkipNames;
    std::string FTagBuffer;  // a tag that spans buffer blocks
    std::string FScratch;    // attribute text with markers taken off
    TXMLArena* FArena = nullptr;
};
