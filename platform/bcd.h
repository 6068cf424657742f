// The platform's packed decimal (34 bytes), as data files store ftBCD values.
#pragma once

#include <cstdint>
#include <string>

#pragma pack(push, 1)
struct TBcd {
    uint8_t Precision = 0;         // 1..64 digits
    uint8_t SignSpecialPlaces = 0; // bit 7 sign, bit 6 special, bits 0-5 decimal places
    uint8_t Fraction[32] = {};     // digits, two per byte, high nibble first
};
#pragma pack(pop)
static_assert(sizeof(TBcd) == 34);

// Currency is a 64-bit count of ten-thousandths.
struct Currency {
    int64_t Value = 0;
    static Currency FromDouble(double d);
    double ToDouble() const { return static_cast<double>(Value) / 10000.0; }
    friend bool operator==(Currency a, Currency b) { return a.Value == b.Value; }
    friend auto operator<=>(Currency a, Currency b) { return a.Value <=> b.Value; }
};

// False when the value does not fit (or is malformed).
bool BCDToCurr(const TBcd& bcd, Currency& out);
TBcd CurrToBCD(Currency c, int precision = 32, int decimals = 4);
double BcdToDouble(const TBcd& bcd);
std::string BcdToStr(const TBcd& bcd);  // plain digits, '.' as separator
