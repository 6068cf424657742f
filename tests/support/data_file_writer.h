// TDataFileFixtureWriter: builds data-file images (*.bin) for tests, samples
// and benchmarks. QRep itself only reads this format.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One value of a record; null by default.
struct FixtureValue {
    enum Kind { Null, Int, Float, Text, Wide, Bytes } kind = Null;
    int64_t i = 0;
    double f = 0;
    std::string s;     // ANSI text, or raw bytes
    std::u16string w;

    static FixtureValue null();
    static FixtureValue integer(int64_t v);
    static FixtureValue real(double v);  // also a TDateTime for date and time columns
    static FixtureValue text(std::string ansi);
    static FixtureValue wide(std::u16string v);
    static FixtureValue bytes(std::string raw);
};

struct FixtureColumn {
    std::string name;  // ANSI
    uint16_t typeCode;
    int32_t size;      // the descriptor's size; fixed values take exactly this many bytes
};

// Values by column type code:
//  1 (string): text() gets its terminating zero added; bytes() is stored as
//    given (its length is the stored length); null stores length 0.
//  13..19 (blobs): text() or bytes() as they are; null is an empty value.
//  20 (wide string): wide(); null stores the length 0 and presence byte 0.
//  fixed codes (2..12, 21, and codes the format does not know): integer() or
//    real() in the type's encoding, or bytes() as raw value bytes; the value is
//    cut or zero-padded to the column's size. A real() for 9, 10 and 11 is a
//    TDateTime; for 8 (BCD) it is packed with 4 decimal places.
// A file with a header always gets presence bytes before fixed values, since
// the loader takes any header version below 1 as 1; without a header there are
// none, and a null fixed value is stored as zeros.
// Throws std::invalid_argument for a value of the wrong kind or count.
class TDataFileFixtureWriter {
public:
    explicit TDataFileFixtureWriter(std::vector<FixtureColumn> cols, bool withHeader = true,
                                    double version = 1.0);

    void addRecord(const std::vector<FixtureValue>& values);  // one per column
    const std::string& bytes() const { return FData; }       // header + catalogue + records so far
    void saveToFile(const std::string& path) const;

    // Raw little-endian helpers for hand-made broken files.
    static void putI32(std::string& out, int32_t v);
    static void putI16(std::string& out, int16_t v);
    static void putF64(std::string& out, double v);

private:
    void putFixed(const FixtureColumn& col, const FixtureValue& v);

    std::vector<FixtureColumn> FColumns;
    bool FPresenceBytes;
    std::string FData;
};
