/*
 * Builds a data file in memory as one growing byte string and writes it to disk on request. The
 * constructor puts down the optional header and the column catalogue, and each added record is
 * appended straight after, so the column list is settled before the first record. Values with a
 * length of their own (strings, blobs, wide strings) are encoded while the record is walked, and
 * the others go through a fixed-size path that encodes by type code and then fits the bytes to the
 * column. Numbers pass through one little-endian routine, so the output does not depend on the
 * host's byte order.
 */
#include "tests/support/data_file_writer.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>

FixtureValue FixtureValue::null() { return {}; }

FixtureValue FixtureValue::integer(int64_t v) {
    FixtureValue r;
    r.kind = Int;
    r.i = v;
    return r;
}

FixtureValue FixtureValue::real(double v) {
    FixtureValue r;
    r.kind = Float;
    r.f = v;
    return r;
}

FixtureValue FixtureValue::text(std::string ansi) {
    FixtureValue r;
    r.kind = Text;
    r.s = std::move(ansi);
    return r;
}

FixtureValue FixtureValue::wide(std::u16string v) {
    FixtureValue r;
    r.kind = Wide;
    r.w = std::move(v);
    return r;
}

// Shares the field s with text(); only the kind tells the two apart, and for strings it decides
// whether a terminating zero is added.
FixtureValue FixtureValue::bytes(std::string raw) {
    FixtureValue r;
    r.kind = Bytes;
    r.s = std::move(raw);
    return r;
}

namespace {

constexpr int32_t kDateDelta = 693594;  // day number of 1899-12-30
constexpr int64_t kMSecsPerDay = 86400000;

template <typename U>
void putLE(std::string& out, U v) {
    // Lowest byte first: the 16-bit value 0x0102 becomes 02 01. Callers cast to an unsigned type,
    // so negative numbers go out in two's complement, -1 as FF FF.
    for (size_t k = 0; k < sizeof(U); ++k)
        out.push_back(static_cast<char>((v >> (8 * k)) & 0xFF));
}

[[noreturn]] void wrongKind(const FixtureColumn& col) {
    throw std::invalid_argument("fixture value of the wrong kind for column '" + col.name +
                                "' (type code " + std::to_string(col.typeCode) + ")");
}

// Accepts a real for an integer column and rounds it to nearest, halves away from zero: 2.5 is
// stored as 3.
int64_t asInt(const FixtureColumn& col, const FixtureValue& v) {
    if (v.kind == FixtureValue::Int) return v.i;
    if (v.kind == FixtureValue::Float) return std::llround(v.f);
    wrongKind(col);
}

double asReal(const FixtureColumn& col, const FixtureValue& v) {
    if (v.kind == FixtureValue::Float) return v.f;
    if (v.kind == FixtureValue::Int) return static_cast<double>(v.i);
    wrongKind(col);
}

// Rounds to whole milliseconds first so that 23:59:59.9999 carries into the
// next day; before 1899-12-30 the fraction counts forward from the date's
// midnight, as TDateTime has it.
void toTimeStamp(double dt, int32_t& date, int32_t& time) {
    const int64_t ms = std::llround(dt * static_cast<double>(kMSecsPerDay));
    // Division truncates toward zero while the time uses the absolute value. For -1.25 the date is
    // 693594 - 1 = 693593 and the time 21600000 ms, which is 06:00.
    date = static_cast<int32_t>(kDateDelta + ms / kMSecsPerDay);
    time = static_cast<int32_t>(std::llabs(ms) % kMSecsPerDay);
}

// Precision is the digit count, at least one digit before the 4 places.
std::string packBcd(double v) {
    // Works on the value times 10000 as a whole number: 12.5 becomes the digits 125000, and 0.05
    // becomes 500, padded to 00500.
    const unsigned long long scaled = std::llround(std::fabs(v) * 10000.0);
    std::string digits = std::to_string(scaled);
    if (digits.size() < 5) digits.insert(0, 5 - digits.size(), '0');
    // Two leading bytes, then room for 64 digits at two per byte.
    std::string out(34, '\0');
    out[0] = static_cast<char>(digits.size());
    // The low bits hold the 4 decimal places and the top bit the sign. A negative value that
    // rounds to zero gets no sign.
    out[1] = static_cast<char>(((v < 0 && scaled != 0) ? 0x80 : 0) | 4);
    for (size_t k = 0; k < digits.size(); ++k) {
        const int d = digits[k] - '0';
        // The first digit of a pair goes into the high half of the byte, so 125000 is stored as 12
        // 50 00. With an odd count the last low half stays zero.
        out[2 + k / 2] = static_cast<char>(static_cast<unsigned char>(out[2 + k / 2]) |
                                           (k % 2 == 0 ? d << 4 : d));
    }
    return out;
}

}  // namespace

void TDataFileFixtureWriter::putI32(std::string& out, int32_t v) {
    putLE(out, static_cast<uint32_t>(v));
}

void TDataFileFixtureWriter::putI16(std::string& out, int16_t v) {
    putLE(out, static_cast<uint16_t>(v));
}

void TDataFileFixtureWriter::putF64(std::string& out, double v) {
    uint64_t bits;
    // The bits are copied into an integer because putLE shifts its argument, which a double does
    // not allow.
    std::memcpy(&bits, &v, sizeof bits);
    putLE(out, bits);
}

TDataFileFixtureWriter::TDataFileFixtureWriter(std::vector<FixtureColumn> cols, bool withHeader,
                                               double version)
    : FColumns(std::move(cols)), FPresenceBytes(withHeader) {
    if (withHeader) {
        FData += "Ver";
        putF64(FData, version);
    }
    // From here on the member must be used, since the parameter was moved from.
    putI32(FData, static_cast<int32_t>(FColumns.size()));
    for (const FixtureColumn& c : FColumns) {
        putI32(FData, c.size);
        putI16(FData, static_cast<int16_t>(c.typeCode));
        // The stored name length counts the terminating zero: "id" is written with length 3.
        putI16(FData, static_cast<int16_t>(c.name.size() + 1));
        FData += c.name;
        FData.push_back('\0');
    }
}

void TDataFileFixtureWriter::addRecord(const std::vector<FixtureValue>& values) {
    // Checked before anything is appended, so a record with the wrong count leaves the data as it
    // was.
    if (values.size() != FColumns.size())
        throw std::invalid_argument("fixture record has " + std::to_string(values.size()) +
                                    " values for " + std::to_string(FColumns.size()) + " columns");
    for (size_t k = 0; k < FColumns.size(); ++k) {
        const FixtureColumn& col = FColumns[k];
        const FixtureValue& v = values[k];
        const uint16_t code = col.typeCode;
        if (code == 1) {
            if (v.kind == FixtureValue::Null) {
                putI32(FData, 0);
            } else if (v.kind == FixtureValue::Text) {
                putI32(FData, static_cast<int32_t>(v.s.size() + 1));
                FData += v.s;
                FData.push_back('\0');
            } else if (v.kind == FixtureValue::Bytes) {
                putI32(FData, static_cast<int32_t>(v.s.size()));
                FData += v.s;
            } else {
                wrongKind(col);
            }
        } else if (code >= 13 && code <= 19) {
            if (v.kind == FixtureValue::Null) {
                putI32(FData, 0);
            } else if (v.kind == FixtureValue::Text || v.kind == FixtureValue::Bytes) {
                putI32(FData, static_cast<int32_t>(v.s.size()));
                FData += v.s;
            } else {
                wrongKind(col);
            }
        } else if (code == 20) {
            if (v.kind == FixtureValue::Null) {
                putI32(FData, 0);
                FData.push_back('\0');
            } else if (v.kind == FixtureValue::Wide) {
                // The length counts 16-bit units, not bytes. The presence byte that follows
                // belongs to this type and is written with or without a file header.
                putI32(FData, static_cast<int32_t>(v.w.size()));
                FData.push_back('\1');
                for (char16_t c : v.w) putLE(FData, static_cast<uint16_t>(c));
            } else {
                wrongKind(col);
            }
        } else {
            putFixed(col, v);
        }
    }
}

void TDataFileFixtureWriter::putFixed(const FixtureColumn& col, const FixtureValue& v) {
    if (FPresenceBytes) FData.push_back(v.kind == FixtureValue::Null ? '\0' : '\1');
    std::string value;
    // Raw bytes skip the encoding, and a null leaves the value empty; both are still brought to
    // the column's size below.
    if (v.kind == FixtureValue::Bytes) {
        value = v.s;
    } else if (v.kind != FixtureValue::Null) {
        switch (col.typeCode) {
        case 2:  // smallint
        case 4:  // word
        case 5:  // boolean
            putLE(value, static_cast<uint16_t>(asInt(col, v)));
            break;
        case 3:   // integer
        case 12:  // autoinc
            putLE(value, static_cast<uint32_t>(asInt(col, v)));
            break;
        case 6:  // float
        case 7:  // currency
            putF64(value, asReal(col, v));
            break;
        case 8:
            value = v.kind == FixtureValue::Int ? packBcd(static_cast<double>(v.i))
                                                : packBcd(asReal(col, v));
            break;
        case 9:
        case 10:
        case 11: {
            int32_t date, time;
            toTimeStamp(asReal(col, v), date, time);
            if (col.typeCode == 9)
                putI32(value, date);
            else if (col.typeCode == 10)
                putI32(value, time);
            else
                putF64(value, static_cast<double>(date) * kMSecsPerDay + time);
            break;
        }
        default:  // largeint, and codes with no type: a 64-bit integer
            putLE(value, static_cast<uint64_t>(asInt(col, v)));
            break;
        }
    }
    // Cutting keeps the first bytes, which for the little-endian integers are the low ones. A size
    // of zero or less writes no value bytes.
    value.resize(col.size > 0 ? static_cast<size_t>(col.size) : 0, '\0');
    FData += value;
}

void TDataFileFixtureWriter::saveToFile(const std::string& path) const {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(FData.data(), static_cast<std::streamsize>(FData.size()));
    // Closing flushes the buffer, so the check below also sees a failure that only shows up on the
    // last write, as well as a failed open.
    out.close();
    if (!out) throw std::runtime_error("cannot write fixture file " + path);
}
