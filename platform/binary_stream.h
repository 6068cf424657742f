// The platform's binary property stream: values tagged with a type byte,
// little-endian, as objects store the data that has no published property
// (design-time position, pictures, a report's collections).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/strings.h"

class TStream;
class TPersistent;

enum class TValueType : uint8_t {
    vaNull = 0, vaList = 1, vaInt8 = 2, vaInt16 = 3, vaInt32 = 4, vaExtended = 5,
    vaString = 6, vaIdent = 7, vaFalse = 8, vaTrue = 9, vaBinary = 10, vaSet = 11,
    vaLString = 12, vaNil = 13, vaCollection = 14, vaSingle = 15, vaCurrency = 16,
    vaDate = 17, vaWString = 18, vaInt64 = 19, vaUTF8String = 20
};

class TBinaryWriter {
public:
    explicit TBinaryWriter(TStream& stream) : FStream(stream) {}
    void WriteValue(TValueType t);
    void WriteListBegin() { WriteValue(TValueType::vaList); }
    void WriteListEnd() { WriteValue(TValueType::vaNull); }
    void WriteCollectionBegin() { WriteValue(TValueType::vaCollection); }
    // The smallest of the 1, 2 and 4 byte forms that holds the value.
    void WriteInteger(int32_t v);
    void WriteBoolean(bool v) { WriteValue(v ? TValueType::vaTrue : TValueType::vaFalse); }
    // Always the long form (type 12, 4-byte length).
    void WriteLString(std::string_view s);
    // The short form (type 6) when it fits, else the long one.
    void WriteString(std::string_view s);
    void WriteBinary(const void* data, int32_t size);
    // A length byte and the characters (property names); at most 255.
    void WriteStr(std::string_view s);
    TStream& Stream() { return FStream; }

private:
    void Raw(const void* p, int64_t n);
    TStream& FStream;
};

// Raises EReadError: "Stream read error" when the data ends early,
// "Invalid property value" when a value has an unexpected type.
class TBinaryReader {
public:
    explicit TBinaryReader(TStream& stream) : FStream(stream) {}
    TValueType ReadValue();
    TValueType NextValue();  // without consuming it
    void CheckValue(TValueType expected);
    void ReadListBegin() { CheckValue(TValueType::vaList); }
    void ReadListEnd() { CheckValue(TValueType::vaNull); }
    bool EndOfList() { return NextValue() == TValueType::vaNull; }
    int32_t ReadInteger();
    bool ReadBoolean();
    AnsiString ReadString();   // types 6, 12 and 20 (bytes as stored)
    std::string ReadBinary();  // type 10
    AnsiString ReadStr();      // length byte and characters
    AnsiString ReadIdent();    // identifiers, False, True, nil
    // Skips one value of any type, nested lists and collections included.
    void SkipValue();
    bool AtEnd();
    TStream& Stream() { return FStream; }

private:
    void Raw(void* p, int64_t n);
    uint32_t ReadLength();
    void SkipBytes(int64_t n);
    void SkipValue(int depth);
    TStream& FStream;
};

// Handed to TPersistent::DefineProperties: the object declares each binary
// property with a reader, a writer and whether it has anything to write.
class TFiler {
public:
    virtual ~TFiler() = default;
    virtual void DefineProperty(std::string_view name, const std::function<void(TBinaryReader&)>& read,
                                const std::function<void(TBinaryWriter&)>& write, bool hasData) = 0;
    // The value is a block of bytes (type 10) that the functions read and write
    // as a stream of their own.
    virtual void DefineBinaryProperty(std::string_view name, const std::function<void(TStream&)>& read,
                                      const std::function<void(TStream&)>& write, bool hasData) = 0;
};

// Every property obj declares with data: its name (WriteStr), then its value.
void WriteBinaryProperties(TPersistent& obj, TStream& out);
// Reads one property name and value into obj. EReadError when obj declares
// no such property or the value is malformed.
void ReadBinaryProperty(TPersistent& obj, TBinaryReader& reader);
