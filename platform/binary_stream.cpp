/*
 * Writes and reads values as a type byte followed by their data, with multi-byte numbers assembled
 * byte by byte so the host's byte order does not matter. An object's DefineProperties is called
 * with one of two filers: the writing one emits a name and value for each property that has data,
 * the reading one looks for a single name already taken from the stream and runs its read
 * function. Both directions work at the stream's current position, so each value must be consumed
 * exactly for the next one to be found.
 */
#include "platform/binary_stream.h"

#include <cstring>

#include "platform/component.h"
#include "platform/exception.h"
#include "platform/stream.h"

namespace {

constexpr const char* kInvalidPropertyValue = "Invalid property value";
// Nesting deeper than this is no data an object writes.
constexpr int kMaxDepth = 64;

// Being noreturn, it can end a switch in a function that must return a value, or before a variable
// is set, without a dummy result.
[[noreturn]] void Invalid() { throw EReadError(kInvalidPropertyValue); }

class TWriteFiler final : public TFiler {
public:
    explicit TWriteFiler(TBinaryWriter& w) : FWriter(w) {}
    void DefineProperty(std::string_view name, const std::function<void(TBinaryReader&)>&,
                        const std::function<void(TBinaryWriter&)>& write, bool hasData) override {
        // Checked before the name goes out, so a name never stands in the stream without a value.
        if (!hasData || !write) return;
        FWriter.WriteStr(name);
        write(FWriter);
    }
    void DefineBinaryProperty(std::string_view name, const std::function<void(TStream&)>&,
                              const std::function<void(TStream&)>& write, bool hasData) override {
        if (!hasData || !write) return;
        // The block's length precedes its bytes and is known only once write has finished, hence
        // the buffer.
        TMemoryStream data;
        write(data);
        FWriter.WriteStr(name);
        FWriter.WriteBinary(data.Memory(), static_cast<int32_t>(data.Size()));
    }

private:
    TBinaryWriter& FWriter;
};

// Answers one name during a DefineProperties call. The name is held as a view, so the string
// behind it must outlive the filer.
class TReadFiler final : public TFiler {
public:
    TReadFiler(TBinaryReader& r, std::string_view name) : FReader(r), FName(name) {}
    void DefineProperty(std::string_view name, const std::function<void(TBinaryReader&)>& read,
                        const std::function<void(TBinaryWriter&)>&, bool) override {
        if (FDone || !read || !SameText(name, FName)) return;
        // The first match wins; a second declaration of the same name in this pass is ignored.
        FDone = true;
        read(FReader);
    }
    void DefineBinaryProperty(std::string_view name, const std::function<void(TStream&)>& read,
                              const std::function<void(TStream&)>&, bool) override {
        if (FDone || !read || !SameText(name, FName)) return;
        FDone = true;
        // The whole block leaves the main stream before read sees it, so a read function that
        // stops early cannot misplace the next property.
        TMemoryStream data(FReader.ReadBinary());
        read(data);
    }
    bool Done() const { return FDone; }

private:
    TBinaryReader& FReader;
    std::string_view FName;
    bool FDone = false;
};

}  // namespace

void TBinaryWriter::Raw(const void* p, int64_t n) { FStream.WriteBuffer(p, n); }

void TBinaryWriter::WriteValue(TValueType t) {
    const auto b = static_cast<uint8_t>(t);
    Raw(&b, 1);
}

// The ranges are signed: 127 takes one data byte, but 200 goes out as vaInt16 with bytes C8 00.
void TBinaryWriter::WriteInteger(int32_t v) {
    if (v >= -128 && v <= 127) {
        WriteValue(TValueType::vaInt8);
        const auto b = static_cast<int8_t>(v);
        Raw(&b, 1);
    } else if (v >= -32768 && v <= 32767) {
        WriteValue(TValueType::vaInt16);
        const auto u = static_cast<uint16_t>(v);
        const uint8_t b[2] = {static_cast<uint8_t>(u), static_cast<uint8_t>(u >> 8)};
        Raw(b, 2);
    } else {
        WriteValue(TValueType::vaInt32);
        const auto u = static_cast<uint32_t>(v);
        const uint8_t b[4] = {static_cast<uint8_t>(u), static_cast<uint8_t>(u >> 8),
                              static_cast<uint8_t>(u >> 16), static_cast<uint8_t>(u >> 24)};
        Raw(b, 4);
    }
}

// Goes through Stream() because Raw is private to the writer.
static void PutLength(TBinaryWriter& w, uint32_t n) {
    const uint8_t b[4] = {static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n >> 16),
                          static_cast<uint8_t>(n >> 24)};
    w.Stream().WriteBuffer(b, 4);
}

void TBinaryWriter::WriteLString(std::string_view s) {
    WriteValue(TValueType::vaLString);
    PutLength(*this, static_cast<uint32_t>(s.size()));
    Raw(s.data(), static_cast<int64_t>(s.size()));
}

void TBinaryWriter::WriteString(std::string_view s) {
    // The short form has a single length byte, so 256 characters already need the long form; the
    // cut in WriteStr is never reached from here.
    if (s.size() > 255) return WriteLString(s);
    WriteValue(TValueType::vaString);
    WriteStr(s);
}

void TBinaryWriter::WriteBinary(const void* data, int32_t size) {
    WriteValue(TValueType::vaBinary);
    PutLength(*this, static_cast<uint32_t>(size));
    Raw(data, size);
}

void TBinaryWriter::WriteStr(std::string_view s) {
    // Longer text is cut without an error. No type byte is written, so the reader must know from
    // context that a bare string comes next.
    if (s.size() > 255) s = s.substr(0, 255);
    const auto n = static_cast<uint8_t>(s.size());
    Raw(&n, 1);
    Raw(s.data(), n);
}

void TBinaryReader::Raw(void* p, int64_t n) { FStream.ReadBuffer(p, n); }

bool TBinaryReader::AtEnd() { return FStream.Position() >= FStream.Size(); }

TValueType TBinaryReader::ReadValue() {
    uint8_t b;
    Raw(&b, 1);
    // An unknown byte is passed on as it is; the switches that use it reject it in their default
    // branch.
    return static_cast<TValueType>(b);
}

TValueType TBinaryReader::NextValue() {
    const TValueType t = ReadValue();
    // Peeking is a read and a step back, so the stream must be able to seek.
    FStream.Seek(-1, TSeekOrigin::soCurrent);
    return t;
}

void TBinaryReader::CheckValue(TValueType expected) {
    if (ReadValue() != expected) Invalid();
}

uint32_t TBinaryReader::ReadLength() {
    uint8_t b[4];
    Raw(b, 4);
    const uint32_t n = b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24);
    // A length past the end is a damaged stream, not an allocation to try.
    if (static_cast<int64_t>(n) > FStream.Size() - FStream.Position()) throw EReadError(msg::ReadError);
    return n;
}

void TBinaryReader::SkipBytes(int64_t n) {
    // Checked here because a seek, unlike a read, need not fail when it goes past the end.
    if (n > FStream.Size() - FStream.Position()) throw EReadError(msg::ReadError);
    FStream.Seek(n, TSeekOrigin::soCurrent);
}

int32_t TBinaryReader::ReadInteger() {
    switch (ReadValue()) {
    case TValueType::vaInt8: {
        int8_t v;
        Raw(&v, 1);
        return v;
    }
    case TValueType::vaInt16: {
        uint8_t b[2];
        Raw(b, 2);
        // The narrowing cast restores the sign: bytes FF FF combine to 65535 and become -1.
        return static_cast<int16_t>(b[0] | (b[1] << 8));
    }
    case TValueType::vaInt32: {
        uint8_t b[4];
        Raw(b, 4);
        return static_cast<int32_t>(b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24));
    }
    default:
        Invalid();
    }
}

bool TBinaryReader::ReadBoolean() {
    const TValueType t = ReadValue();
    if (t == TValueType::vaTrue) return true;
    if (t == TValueType::vaFalse) return false;
    Invalid();
}

AnsiString TBinaryReader::ReadString() {
    uint32_t n;
    switch (ReadValue()) {
    case TValueType::vaString: {
        // No check against the end is needed for the short form: at most 255 bytes are allocated,
        // and Raw then reads them or raises.
        uint8_t b;
        Raw(&b, 1);
        n = b;
        break;
    }
    case TValueType::vaLString:
    case TValueType::vaUTF8String:
        n = ReadLength();
        break;
    default:
        Invalid();
    }
    AnsiString s(n, '\0');
    Raw(s.data(), n);
    return s;
}

std::string TBinaryReader::ReadBinary() {
    CheckValue(TValueType::vaBinary);
    const uint32_t n = ReadLength();
    std::string s(n, '\0');
    Raw(s.data(), n);
    return s;
}

AnsiString TBinaryReader::ReadStr() {
    uint8_t n;
    Raw(&n, 1);
    AnsiString s(n, '\0');
    Raw(s.data(), n);
    return s;
}

AnsiString TBinaryReader::ReadIdent() {
    switch (ReadValue()) {
    case TValueType::vaIdent: return ReadStr();
    case TValueType::vaFalse: return "False";
    case TValueType::vaTrue: return "True";
    case TValueType::vaNil: return "nil";
    // The same byte closes a list, so inside one test EndOfList first, or the terminator is taken
    // for an identifier.
    case TValueType::vaNull: return "Null";
    default: Invalid();
    }
}

void TBinaryReader::SkipValue() { SkipValue(0); }

void TBinaryReader::SkipValue(int depth) {
    // Bounds the recursion on nested data: depths 0 to 64 are accepted, the next level raises.
    if (depth > kMaxDepth) Invalid();
    switch (ReadValue()) {
    case TValueType::vaNull:
    case TValueType::vaFalse:
    case TValueType::vaTrue:
    case TValueType::vaNil: return;
    case TValueType::vaList:
        while (!EndOfList()) SkipValue(depth + 1);
        // EndOfList only peeks, so the terminator still has to be consumed here.
        ReadListEnd();
        return;
    case TValueType::vaInt8: return SkipBytes(1);
    case TValueType::vaInt16: return SkipBytes(2);
    case TValueType::vaInt32:
    case TValueType::vaSingle: return SkipBytes(4);
    case TValueType::vaInt64:
    case TValueType::vaCurrency:
    case TValueType::vaDate: return SkipBytes(8);
    case TValueType::vaExtended: return SkipBytes(10);
    case TValueType::vaString:
    case TValueType::vaIdent: {
        uint8_t n;
        Raw(&n, 1);
        return SkipBytes(n);
    }
    case TValueType::vaBinary:
    case TValueType::vaLString:
    case TValueType::vaUTF8String: return SkipBytes(ReadLength());
    case TValueType::vaWString: {
        const uint32_t n = ReadLength();
        // The length counts two-byte units, so 10 means 20 bytes. Widening first keeps the
        // doubling from overflowing 32 bits, and SkipBytes checks the doubled size.
        return SkipBytes(2 * static_cast<int64_t>(n));
    }
    case TValueType::vaSet:
        // A set is a run of bare names closed by an empty one, not by a type byte.
        while (!ReadStr().empty()) {
        }
        return;
    case TValueType::vaCollection:
        // Items: an optional order value, then a list of name and value pairs.
        while (!EndOfList()) {
            const TValueType t = NextValue();
            // The order value is dropped, which leaves the stream at the item's list tag.
            if (t == TValueType::vaInt8 || t == TValueType::vaInt16 || t == TValueType::vaInt32) ReadInteger();
            ReadListBegin();
            // An empty name and the list end are both a zero byte, so a property name here cannot
            // be empty.
            while (!EndOfList()) {
                ReadStr();
                SkipValue(depth + 1);
            }
            // This closes one item; the call after the loop closes the collection.
            ReadListEnd();
        }
        ReadListEnd();
        return;
    default:
        Invalid();
    }
}

// Adds no count or terminator after the last property; an object with no data writes nothing.
void WriteBinaryProperties(TPersistent& obj, TStream& out) {
    TBinaryWriter w(out);
    TWriteFiler filer(w);
    obj.DefineProperties(filer);
}

void ReadBinaryProperty(TPersistent& obj, TBinaryReader& reader) {
    const AnsiString name = reader.ReadStr();
    TReadFiler filer(reader, name);
    obj.DefineProperties(filer);
    // When no declaration matches, the name has been consumed but its value is still unread in the
    // stream.
    if (!filer.Done()) throw EReadError(Format("Property %s does not exist", {AnsiToUtf8(name)}));
}
