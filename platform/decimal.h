// Decimal digits of numbers, the common ground of every number text: a
// value as 0.D1D2... x 10^Exp, rounded as the texts need it.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

#include "platform/strings.h"

// A decimal value: 0.D1D2... x 10^Exp, without trailing zero digits; zero has no digits.
// Up to 40 decimal digits held inline: number formatting runs per grid cell.
class DigitBuf {
public:
    bool empty() const { return FLen == 0; }
    size_t size() const { return FLen; }
    char back() const { return FData[FLen - 1]; }
    void pop_back() { --FLen; }
    void clear() { FLen = 0; }
    void resize(size_t n) { FLen = std::min(n, sizeof FData); }
    char& operator[](size_t i) { return FData[i]; }
    char operator[](size_t i) const { return FData[i]; }
    DigitBuf& operator+=(char c) { if (FLen < sizeof FData) FData[FLen++] = c; return *this; }
    DigitBuf& operator=(std::string_view s) { FLen = std::min(s.size(), sizeof FData); std::memcpy(FData, s.data(), FLen); return *this; }
    void insert_front(char c) {
        if (FLen == sizeof FData) --FLen;
        std::memmove(FData + 1, FData, FLen);
        FData[0] = c;
        ++FLen;
    }
    operator std::string_view() const { return std::string_view(FData, FLen); }
private:
    char FData[40];
    size_t FLen = 0;
};

struct Decimal {
    bool Negative = false;
    DigitBuf Digits;
    int Exp = 0;

    bool IsZero() const { return Digits.empty(); }

    void Trim() {
        while (!Digits.empty() && Digits.back() == '0') Digits.pop_back();
        if (Digits.empty()) Exp = 0;
    }

    // Keeps the first n digits, rounding half away from zero.
    void RoundTo(int n) {
        if (n >= static_cast<int>(Digits.size())) return;
        if (n < 0) { Digits.clear(); Trim(); return; }
        bool up = Digits[n] >= '5';
        Digits.resize(n);
        if (up) {
            int i = n - 1;
            while (i >= 0 && Digits[i] == '9') Digits[i--] = '0';
            if (i >= 0) ++Digits[i];
            else { Digits.insert_front('1'); ++Exp; }
        }
        Trim();
    }

    // Rounds to `decimals` digits after the point.
    void RoundDecimals(int decimals) { RoundTo(Exp + decimals); }

    char DigitAt(int i) const { return i >= 0 && i < static_cast<int>(Digits.size()) ? Digits[i] : '0'; }
};

// The digits of v rounded half away from zero to `precision` significant
// digits (1 to 18).
Decimal ToDecimal(double v, int precision);
// A currency amount given in ten-thousandths, exactly.
Decimal ToDecimal(int64_t tenThousandths);
// "NAN", "INF" or "-INF" for a value that is not finite.
AnsiString SpecialText(double v);
// A decimal exponent: its sign ('+' only when alwaysSign) and at least
// minDigits digits; at most 6 bytes.
char* ExponentTo(char* p, int e, bool alwaysSign, int minDigits);
