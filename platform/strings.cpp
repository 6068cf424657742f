/*
 * Converts text between single-byte code pages, UTF-16 and UTF-8, and compares, hashes and formats
 * it. One process-wide page number picks a set of tables built on first use, and 8-bit
 * conversions, case changes and case-blind hashes look their bytes up there. Collation widens ANSI
 * text to UTF-16 and asks an ICU collator, or falls back to code-unit order when none could be
 * made. Sort keys come from the same collator class, using several threads for long lists. The
 * page has to be chosen before hashes or keys are stored, since both depend on it.
 */
#include "platform/strings.h"

#include <algorithm>
#include <cstring>
#include <thread>
#include <array>
#include <atomic>
#include <memory>

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/uscript.h>
#include <unicode/ustring.h>

namespace {

// The upper halves (0x80..0xFF) of the supported code pages. Undefined bytes
// map to the C1 control of the same value, as the system converter does.
constexpr std::array<char16_t, 128> kHigh1251 = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,
};

// Holds bytes 0x80..0x9F alone; from 0xA0 up this page equals Unicode, so MakeHigh1252 computes
// the rest.
constexpr std::array<char16_t, 32> kC1252 = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Index i stands for byte 0x80 + i: 0 is read from kC1252 and gives U+20AC, while 105 is past the
// 32 listed entries and gives 0x80 + 105 = U+00E9.
constexpr std::array<char16_t, 128> MakeHigh1252() {
    std::array<char16_t, 128> a{};
    for (int i = 0; i < 128; ++i) a[i] = i < 32 ? kC1252[i] : static_cast<char16_t>(0x80 + i);
    return a;
}
// The name has to be kHigh plus the page number, because QREP_PAGE pastes the two together.
constexpr std::array<char16_t, 128> kHigh1252 = MakeHigh1252();

// The other single-byte pages a font's character set can name, from the
// published tables. Bytes a page leaves undefined: C1 controls below 0xA0,
// U+FFFD above (never converted back to that byte).
constexpr std::array<char16_t, 128> kHigh1250 = {
    0x20AC, 0x0081, 0x201A, 0x0083, 0x201E, 0x2026, 0x2020, 0x2021,
    0x0088, 0x2030, 0x0160, 0x2039, 0x015A, 0x0164, 0x017D, 0x0179,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x0098, 0x2122, 0x0161, 0x203A, 0x015B, 0x0165, 0x017E, 0x017A,
    0x00A0, 0x02C7, 0x02D8, 0x0141, 0x00A4, 0x0104, 0x00A6, 0x00A7,
    0x00A8, 0x00A9, 0x015E, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x017B,
    0x00B0, 0x00B1, 0x02DB, 0x0142, 0x00B4, 0x00B5, 0x00B6, 0x00B7,
    0x00B8, 0x0105, 0x015F, 0x00BB, 0x013D, 0x02DD, 0x013E, 0x017C,
    0x0154, 0x00C1, 0x00C2, 0x0102, 0x00C4, 0x0139, 0x0106, 0x00C7,
    0x010C, 0x00C9, 0x0118, 0x00CB, 0x011A, 0x00CD, 0x00CE, 0x010E,
    0x0110, 0x0143, 0x0147, 0x00D3, 0x00D4, 0x0150, 0x00D6, 0x00D7,
    0x0158, 0x016E, 0x00DA, 0x0170, 0x00DC, 0x00DD, 0x0162, 0x00DF,
    0x0155, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x013A, 0x0107, 0x00E7,
    0x010D, 0x00E9, 0x0119, 0x00EB, 0x011B, 0x00ED, 0x00EE, 0x010F,
    0x0111, 0x0144, 0x0148, 0x00F3, 0x00F4, 0x0151, 0x00F6, 0x00F7,
    0x0159, 0x016F, 0x00FA, 0x0171, 0x00FC, 0x00FD, 0x0163, 0x02D9,
};

constexpr std::array<char16_t, 128> kHigh1253 = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x0088, 0x2030, 0x008A, 0x2039, 0x008C, 0x008D, 0x008E, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x0098, 0x2122, 0x009A, 0x203A, 0x009C, 0x009D, 0x009E, 0x009F,
    0x00A0, 0x0385, 0x0386, 0x00A3, 0x00A4, 0x00A5, 0x00A6, 0x00A7,
    0x00A8, 0x00A9, 0xFFFD, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x2015,
    0x00B0, 0x00B1, 0x00B2, 0x00B3, 0x0384, 0x00B5, 0x00B6, 0x00B7,
    0x0388, 0x0389, 0x038A, 0x00BB, 0x038C, 0x00BD, 0x038E, 0x038F,
    0x0390, 0x0391, 0x0392, 0x0393, 0x0394, 0x0395, 0x0396, 0x0397,
    0x0398, 0x0399, 0x039A, 0x039B, 0x039C, 0x039D, 0x039E, 0x039F,
    0x03A0, 0x03A1, 0xFFFD, 0x03A3, 0x03A4, 0x03A5, 0x03A6, 0x03A7,
    0x03A8, 0x03A9, 0x03AA, 0x03AB, 0x03AC, 0x03AD, 0x03AE, 0x03AF,
    0x03B0, 0x03B1, 0x03B2, 0x03B3, 0x03B4, 0x03B5, 0x03B6, 0x03B7,
    0x03B8, 0x03B9, 0x03BA, 0x03BB, 0x03BC, 0x03BD, 0x03BE, 0x03BF,
    0x03C0, 0x03C1, 0x03C2, 0x03C3, 0x03C4, 0x03C5, 0x03C6, 0x03C7,
    0x03C8, 0x03C9, 0x03CA, 0x03CB, 0x03CC, 0x03CD, 0x03CE, 0xFFFD,
};

constexpr std::array<char16_t, 128> kHigh1254 = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x008E, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x009E, 0x0178,
    0x00A0, 0x00A1, 0x00A2, 0x00A3, 0x00A4, 0x00A5, 0x00A6, 0x00A7,
    0x00A8, 0x00A9, 0x00AA, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x00AF,
    0x00B0, 0x00B1, 0x00B2, 0x00B3, 0x00B4, 0x00B5, 0x00B6, 0x00B7,
    0x00B8, 0x00B9, 0x00BA, 0x00BB, 0x00BC, 0x00BD, 0x00BE, 0x00BF,
    0x00C0, 0x00C1, 0x00C2, 0x00C3, 0x00C4, 0x00C5, 0x00C6, 0x00C7,
    0x00C8, 0x00C9, 0x00CA, 0x00CB, 0x00CC, 0x00CD, 0x00CE, 0x00CF,
    0x011E, 0x00D1, 0x00D2, 0x00D3, 0x00D4, 0x00D5, 0x00D6, 0x00D7,
    0x00D8, 0x00D9, 0x00DA, 0x00DB, 0x00DC, 0x0130, 0x015E, 0x00DF,
    0x00E0, 0x00E1, 0x00E2, 0x00E3, 0x00E4, 0x00E5, 0x00E6, 0x00E7,
    0x00E8, 0x00E9, 0x00EA, 0x00EB, 0x00EC, 0x00ED, 0x00EE, 0x00EF,
    0x011F, 0x00F1, 0x00F2, 0x00F3, 0x00F4, 0x00F5, 0x00F6, 0x00F7,
    0x00F8, 0x00F9, 0x00FA, 0x00FB, 0x00FC, 0x0131, 0x015F, 0x00FF,
};

constexpr std::array<char16_t, 128> kHigh1255 = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x008A, 0x2039, 0x008C, 0x008D, 0x008E, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x009A, 0x203A, 0x009C, 0x009D, 0x009E, 0x009F,
    0x00A0, 0x00A1, 0x00A2, 0x00A3, 0x20AA, 0x00A5, 0x00A6, 0x00A7,
    0x00A8, 0x00A9, 0x00D7, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x00AF,
    0x00B0, 0x00B1, 0x00B2, 0x00B3, 0x00B4, 0x00B5, 0x00B6, 0x00B7,
    0x00B8, 0x00B9, 0x00F7, 0x00BB, 0x00BC, 0x00BD, 0x00BE, 0x00BF,
    0x05B0, 0x05B1, 0x05B2, 0x05B3, 0x05B4, 0x05B5, 0x05B6, 0x05B7,
    0x05B8, 0x05B9, 0x05BA, 0x05BB, 0x05BC, 0x05BD, 0x05BE, 0x05BF,
    0x05C0, 0x05C1, 0x05C2, 0x05C3, 0x05F0, 0x05F1, 0x05F2, 0x05F3,
    0x05F4, 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD,
    0x05D0, 0x05D1, 0x05D2, 0x05D3, 0x05D4, 0x05D5, 0x05D6, 0x05D7,
    0x05D8, 0x05D9, 0x05DA, 0x05DB, 0x05DC, 0x05DD, 0x05DE, 0x05DF,
    0x05E0, 0x05E1, 0x05E2, 0x05E3, 0x05E4, 0x05E5, 0x05E6, 0x05E7,
    0x05E8, 0x05E9, 0x05EA, 0xFFFD, 0xFFFD, 0x200E, 0x200F, 0xFFFD,
};

constexpr std::array<char16_t, 128> kHigh1256 = {
    0x20AC, 0x067E, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0679, 0x2039, 0x0152, 0x0686, 0x0698, 0x0688,
    0x06AF, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x06A9, 0x2122, 0x0691, 0x203A, 0x0153, 0x200C, 0x200D, 0x06BA,
    0x00A0, 0x060C, 0x00A2, 0x00A3, 0x00A4, 0x00A5, 0x00A6, 0x00A7,
    0x00A8, 0x00A9, 0x06BE, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x00AF,
    0x00B0, 0x00B1, 0x00B2, 0x00B3, 0x00B4, 0x00B5, 0x00B6, 0x00B7,
    0x00B8, 0x00B9, 0x061B, 0x00BB, 0x00BC, 0x00BD, 0x00BE, 0x061F,
    0x06C1, 0x0621, 0x0622, 0x0623, 0x0624, 0x0625, 0x0626, 0x0627,
    0x0628, 0x0629, 0x062A, 0x062B, 0x062C, 0x062D, 0x062E, 0x062F,
    0x0630, 0x0631, 0x0632, 0x0633, 0x0634, 0x0635, 0x0636, 0x00D7,
    0x0637, 0x0638, 0x0639, 0x063A, 0x0640, 0x0641, 0x0642, 0x0643,
    0x00E0, 0x0644, 0x00E2, 0x0645, 0x0646, 0x0647, 0x0648, 0x00E7,
    0x00E8, 0x00E9, 0x00EA, 0x00EB, 0x0649, 0x064A, 0x00EE, 0x00EF,
    0x064B, 0x064C, 0x064D, 0x064E, 0x00F4, 0x064F, 0x0650, 0x00F7,
    0x0651, 0x00F9, 0x0652, 0x00FB, 0x00FC, 0x200E, 0x200F, 0x06D2,
};

constexpr std::array<char16_t, 128> kHigh1257 = {
    0x20AC, 0x0081, 0x201A, 0x0083, 0x201E, 0x2026, 0x2020, 0x2021,
    0x0088, 0x2030, 0x008A, 0x2039, 0x008C, 0x00A8, 0x02C7, 0x00B8,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x0098, 0x2122, 0x009A, 0x203A, 0x009C, 0x00AF, 0x02DB, 0x009F,
    0x00A0, 0xFFFD, 0x00A2, 0x00A3, 0x00A4, 0xFFFD, 0x00A6, 0x00A7,
    0x00D8, 0x00A9, 0x0156, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x00C6,
    0x00B0, 0x00B1, 0x00B2, 0x00B3, 0x00B4, 0x00B5, 0x00B6, 0x00B7,
    0x00F8, 0x00B9, 0x0157, 0x00BB, 0x00BC, 0x00BD, 0x00BE, 0x00E6,
    0x0104, 0x012E, 0x0100, 0x0106, 0x00C4, 0x00C5, 0x0118, 0x0112,
    0x010C, 0x00C9, 0x0179, 0x0116, 0x0122, 0x0136, 0x012A, 0x013B,
    0x0160, 0x0143, 0x0145, 0x00D3, 0x014C, 0x00D5, 0x00D6, 0x00D7,
    0x0172, 0x0141, 0x015A, 0x016A, 0x00DC, 0x017B, 0x017D, 0x00DF,
    0x0105, 0x012F, 0x0101, 0x0107, 0x00E4, 0x00E5, 0x0119, 0x0113,
    0x010D, 0x00E9, 0x017A, 0x0117, 0x0123, 0x0137, 0x012B, 0x013C,
    0x0161, 0x0144, 0x0146, 0x00F3, 0x014D, 0x00F5, 0x00F6, 0x00F7,
    0x0173, 0x0142, 0x015B, 0x016B, 0x00FC, 0x017C, 0x017E, 0x02D9,
};

constexpr std::array<char16_t, 128> kHigh1258 = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x008A, 0x2039, 0x0152, 0x008D, 0x008E, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x009A, 0x203A, 0x0153, 0x009D, 0x009E, 0x0178,
    0x00A0, 0x00A1, 0x00A2, 0x00A3, 0x00A4, 0x00A5, 0x00A6, 0x00A7,
    0x00A8, 0x00A9, 0x00AA, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x00AF,
    0x00B0, 0x00B1, 0x00B2, 0x00B3, 0x00B4, 0x00B5, 0x00B6, 0x00B7,
    0x00B8, 0x00B9, 0x00BA, 0x00BB, 0x00BC, 0x00BD, 0x00BE, 0x00BF,
    0x00C0, 0x00C1, 0x00C2, 0x0102, 0x00C4, 0x00C5, 0x00C6, 0x00C7,
    0x00C8, 0x00C9, 0x00CA, 0x00CB, 0x0300, 0x00CD, 0x00CE, 0x00CF,
    0x0110, 0x00D1, 0x0309, 0x00D3, 0x00D4, 0x01A0, 0x00D6, 0x00D7,
    0x00D8, 0x00D9, 0x00DA, 0x00DB, 0x00DC, 0x01AF, 0x0303, 0x00DF,
    0x00E0, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x00E5, 0x00E6, 0x00E7,
    0x00E8, 0x00E9, 0x00EA, 0x00EB, 0x0301, 0x00ED, 0x00EE, 0x00EF,
    0x0111, 0x00F1, 0x0323, 0x00F3, 0x00F4, 0x01A1, 0x00F6, 0x00F7,
    0x00F8, 0x00F9, 0x00FA, 0x00FB, 0x00FC, 0x01B0, 0x20AB, 0x00FF,
};

constexpr std::array<char16_t, 128> kHigh874 = {
    0x20AC, 0x0081, 0x0082, 0x0083, 0x0084, 0x2026, 0x0086, 0x0087,
    0x0088, 0x0089, 0x008A, 0x008B, 0x008C, 0x008D, 0x008E, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x0098, 0x0099, 0x009A, 0x009B, 0x009C, 0x009D, 0x009E, 0x009F,
    0x00A0, 0x0E01, 0x0E02, 0x0E03, 0x0E04, 0x0E05, 0x0E06, 0x0E07,
    0x0E08, 0x0E09, 0x0E0A, 0x0E0B, 0x0E0C, 0x0E0D, 0x0E0E, 0x0E0F,
    0x0E10, 0x0E11, 0x0E12, 0x0E13, 0x0E14, 0x0E15, 0x0E16, 0x0E17,
    0x0E18, 0x0E19, 0x0E1A, 0x0E1B, 0x0E1C, 0x0E1D, 0x0E1E, 0x0E1F,
    0x0E20, 0x0E21, 0x0E22, 0x0E23, 0x0E24, 0x0E25, 0x0E26, 0x0E27,
    0x0E28, 0x0E29, 0x0E2A, 0x0E2B, 0x0E2C, 0x0E2D, 0x0E2E, 0x0E2F,
    0x0E30, 0x0E31, 0x0E32, 0x0E33, 0x0E34, 0x0E35, 0x0E36, 0x0E37,
    0x0E38, 0x0E39, 0x0E3A, 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD, 0x0E3F,
    0x0E40, 0x0E41, 0x0E42, 0x0E43, 0x0E44, 0x0E45, 0x0E46, 0x0E47,
    0x0E48, 0x0E49, 0x0E4A, 0x0E4B, 0x0E4C, 0x0E4D, 0x0E4E, 0x0E4F,
    0x0E50, 0x0E51, 0x0E52, 0x0E53, 0x0E54, 0x0E55, 0x0E56, 0x0E57,
    0x0E58, 0x0E59, 0x0E5A, 0x0E5B, 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD,
};

// Small letters do not stand at one fixed distance from their capitals here: U+0430 is byte 0xA0
// and its capital 0x80, but U+0440 is 0xE0 and its capital 0x90. Case therefore has to come from
// the Upper and Lower tables and not from arithmetic on bytes.
constexpr std::array<char16_t, 128> kHigh866 = {
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,
    0x0401, 0x0451, 0x0404, 0x0454, 0x0407, 0x0457, 0x040E, 0x045E,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x2116, 0x00A4, 0x25A0, 0x00A0,
};

constexpr std::array<char16_t, 128> kHigh10000 = {
    0x00C4, 0x00C5, 0x00C7, 0x00C9, 0x00D1, 0x00D6, 0x00DC, 0x00E1,
    0x00E0, 0x00E2, 0x00E4, 0x00E3, 0x00E5, 0x00E7, 0x00E9, 0x00E8,
    0x00EA, 0x00EB, 0x00ED, 0x00EC, 0x00EE, 0x00EF, 0x00F1, 0x00F3,
    0x00F2, 0x00F4, 0x00F6, 0x00F5, 0x00FA, 0x00F9, 0x00FB, 0x00FC,
    0x2020, 0x00B0, 0x00A2, 0x00A3, 0x00A7, 0x2022, 0x00B6, 0x00DF,
    0x00AE, 0x00A9, 0x2122, 0x00B4, 0x00A8, 0x2260, 0x00C6, 0x00D8,
    0x221E, 0x00B1, 0x2264, 0x2265, 0x00A5, 0x00B5, 0x2202, 0x2211,
    0x220F, 0x03C0, 0x222B, 0x00AA, 0x00BA, 0x03A9, 0x00E6, 0x00F8,
    0x00BF, 0x00A1, 0x00AC, 0x221A, 0x0192, 0x2248, 0x2206, 0x00AB,
    0x00BB, 0x2026, 0x00A0, 0x00C0, 0x00C3, 0x00D5, 0x0152, 0x0153,
    0x2013, 0x2014, 0x201C, 0x201D, 0x2018, 0x2019, 0x00F7, 0x25CA,
    0x00FF, 0x0178, 0x2044, 0x20AC, 0x2039, 0x203A, 0xFB01, 0xFB02,
    0x2021, 0x00B7, 0x201A, 0x201E, 0x2030, 0x00C2, 0x00CA, 0x00C1,
    0x00CB, 0x00C8, 0x00CD, 0x00CE, 0x00CF, 0x00CC, 0x00D3, 0x00D4,
    0xF8FF, 0x00D2, 0x00DA, 0x00DB, 0x00D9, 0x0131, 0x02C6, 0x02DC,
    0x00AF, 0x02D8, 0x02D9, 0x02DA, 0x00B8, 0x02DD, 0x02DB, 0x02C7,
};

// All lookups for one page: byte to UTF-16 unit, unit back to byte, and byte to byte for case. It
// is filled by the constructor and only read afterwards, so threads can share one object.
struct CodePage {
    std::array<char16_t, 256> ToWide{};
    // (code unit, byte) for the upper half, sorted by code unit.
    std::array<unsigned char, 256> Upper{};
    // Like Upper, this maps a byte to a byte of the same page, so changing case keeps a string's
    // length.
    std::array<unsigned char, 256> Lower{};

    // Byte of every UTF-16 unit; 0 marks one the page lacks (U+0000 aside).
    std::vector<unsigned char> ByteTable = std::vector<unsigned char>(65536, 0);

    // ASCII is answered without the table, which also settles U+0000; from 0x80 up a stored 0
    // means the page has no such character and becomes -1. In page 1251, U+0410 gives 0xC0.
    int ByteOf(char16_t c) const {
        if (c < 0x80) return c;
        unsigned char b = ByteTable[c];
        return b ? b : -1;
    }

    // ToWide and ByteTable must be complete before the case loop starts, because that loop calls
    // ByteOf to find counterparts that may lie at higher bytes.
    explicit CodePage(const std::array<char16_t, 128>& high) {
        for (int i = 0; i < 128; ++i) ToWide[i] = static_cast<char16_t>(i);
        for (int i = 128; i < 256; ++i) {
            ToWide[i] = high[i - 0x80];
            // U+FFFD is left out so that an undefined byte does not become its encoding. If two
            // bytes share a unit, the lower byte keeps it, since a filled entry is not
            // overwritten.
            if (ToWide[i] >= 0x80 && ToWide[i] != 0xFFFD && !ByteTable[ToWide[i]])
                ByteTable[ToWide[i]] = static_cast<unsigned char>(i);
        }
        // A byte changes case only when its counterpart exists in the page.
        for (int i = 0; i < 256; ++i) {
            // Both tables start as the identity, so digits, signs and letters without a
            // counterpart come through unchanged.
            Upper[i] = Lower[i] = static_cast<unsigned char>(i);
            if (!u_isalpha(ToWide[i])) continue;
            // In page 1251 byte 0xE0 is U+0430, its capital U+0410 is byte 0xC0, so Upper[0xE0]
            // becomes 0xC0. In page 1252 byte 0xB5 has its capital at U+039C, which the page
            // lacks; ByteOf returns -1 and the byte keeps its own value.
            int up = ByteOf(static_cast<char16_t>(u_toupper(ToWide[i])));
            int lo = ByteOf(static_cast<char16_t>(u_tolower(ToWide[i])));
            if (up >= 0) Upper[i] = static_cast<unsigned char>(up);
            if (lo >= 0) Lower[i] = static_cast<unsigned char>(lo);
        }
    }
};

// Each page's tables are made on first use.
#define QREP_PAGE(N)                            \
    case N: {                                   \
        static const CodePage page(kHigh##N);   \
        return page;                            \
    }
// Each page is a function-local static: the language lets one thread build it while others wait,
// and the reference stays good until the program's statics are destroyed. A number without a case
// gets page 1251.
const CodePage& Page(int cp) {
    switch (cp) {
    // 1251 has no entry in this list because the default branch serves it. A page added here also
    // belongs in IsSupportedCodePage.
    QREP_PAGE(1252)
    QREP_PAGE(1250)
    QREP_PAGE(1253)
    QREP_PAGE(1254)
    QREP_PAGE(1255)
    QREP_PAGE(1256)
    QREP_PAGE(1257)
    QREP_PAGE(1258)
    QREP_PAGE(874)
    QREP_PAGE(866)
    QREP_PAGE(10000)
    default: {
        static const CodePage page(kHigh1251);
        return page;
    }
    }
}
#undef QREP_PAGE

// Shared by all threads. Relaxed order is enough because the number carries no other data with it;
// the tables are published by the initialisation of the statics in Page.
std::atomic<int> gCodePage{1251};

// Callers fetch the page once and keep the reference through their loop, so a string is not
// converted half with one page and half with another if the setting changes meanwhile.
const CodePage& CurrentPage() { return Page(gCodePage.load(std::memory_order_relaxed)); }

// Encodes whatever value it is given without checking it. WideToUtf8 replaces lone surrogates
// beforehand, and the page tables contain none.
void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        // Two bytes carry 5 + 6 bits: U+0410 gives 0xC0 | 0x10 = 0xD0 and 0x80 | 0x10 = 0x90.
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        // Three bytes carry 4 + 6 + 6 bits: U+20AC becomes E2 82 AC.
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

void AppendUtf16(WideString& out, char32_t c) {
    if (c < 0x10000) {
        out += static_cast<char16_t>(c);
    } else {
        // The remaining 20 bits are split in halves: U+1F600 leaves 0xF600, whose top part 0x3D
        // gives 0xD83D and whose low part 0x200 gives 0xDE00.
        c -= 0x10000;
        out += static_cast<char16_t>(0xD800 + (c >> 10));
        out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    }
}

// Applies a simple (length-keeping per code point) case mapping.
template <typename Map>
WideString MapWide(std::u16string_view s, Map map) {
    WideString out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        UChar32 c;
        // U16_NEXT moves i past the whole character, one unit or two, which is why the loop header
        // has no increment. An unpaired surrogate is handed on as its own value.
        U16_NEXT(s.data(), i, s.size(), c);
        AppendUtf16(out, static_cast<char32_t>(map(c)));
    }
    return out;
}

// String comparison promises only the sign of its result, so it is reduced to -1, 0 or 1 to match
// what the collator branch returns.
int Sign(int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

// True for an empty string as well. Compare can live with that: an empty string sorts before any
// digits in code order too.
bool AllDigits(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// ANSI text widened into a stack buffer; only long strings touch the heap.
class WideBuf {
public:
    // FData points into this same object, at the array or the heap string, so the pointer from
    // Data() is good only while the WideBuf lives where it was built.
    explicit WideBuf(std::string_view s) {
        const auto& page = CurrentPage();
        char16_t* p = FFixed;
        // 256 bytes still fit the array; 257 go to the heap. One byte becomes exactly one unit, so
        // the byte count is the unit count.
        if (s.size() > std::size(FFixed)) {
            FHeap.resize(s.size());
            p = FHeap.data();
        }
        // The cast matters where char is signed: a byte such as 0xC0 would otherwise be a negative
        // index.
        for (size_t i = 0; i < s.size(); ++i) p[i] = page.ToWide[static_cast<unsigned char>(s[i])];
        FData = p;
        FSize = static_cast<int32_t>(s.size());
    }
    const char16_t* Data() const { return FData; }
    int32_t Size() const { return FSize; }
private:
    // Left uninitialised to keep construction cheap; only the first FSize units are set, and there
    // is no terminator, so readers must go by Size().
    char16_t FFixed[256];
    std::u16string FHeap;
    const char16_t* FData;
    int32_t FSize;
};

icu::Collator* Coll(void* p) { return static_cast<icu::Collator*>(p); }

// One pair per thread spares the comparisons any locking. Both collators are built on a thread's
// first call, whichever one is asked for, and are freed when the thread ends.
const TTextCollator& ThreadCollator(bool caseInsensitive) {
    thread_local TTextCollator ci(true);
    thread_local TTextCollator cs(false);
    return caseInsensitive ? ci : cs;
}

}  // namespace

int AnsiCodePage() { return gCodePage.load(std::memory_order_relaxed); }

// Mirrors the pages Page can return. Testing here first tells a caller whether a number would be
// served by its own table or by the 1251 default.
bool IsSupportedCodePage(int codePage) {
    switch (codePage) {
    case 1250: case 1251: case 1252: case 1253: case 1254: case 1255: case 1256: case 1257: case 1258:
    case 874: case 866: case 10000:
        return true;
    default:
        return false;
    }
}

// Only 1251 and 1252 can be the process-wide page; any other number, even a supported one such as
// 1250, selects 1251. The remaining pages are reached through the overloads that take a code page.
void SetAnsiCodePage(int codePage) {
    gCodePage.store(codePage == 1252 ? 1252 : 1251, std::memory_order_relaxed);
}

WideString AnsiToWide(std::string_view s) { return AnsiToWide(s, AnsiCodePage()); }
AnsiString WideToAnsi(std::u16string_view s) { return WideToAnsi(s, AnsiCodePage()); }

WideString AnsiToWide(std::string_view s, int codePage) {
    const auto& page = Page(codePage);
    // Each byte yields one UTF-16 unit, so the final length is known at once and the loop can
    // assign by index.
    WideString out(s.size(), u'\0');
    for (size_t i = 0; i < s.size(); ++i) out[i] = page.ToWide[static_cast<unsigned char>(s[i])];
    return out;
}

AnsiString WideToAnsi(std::u16string_view s, int codePage) {
    const auto& page = Page(codePage);
    // The unit count is the upper bound; surrogate pairs shrink the result, so n counts what was
    // really written and the string is cut to it at the end.
    AnsiString out(s.size(), '\0');
    size_t n = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        char16_t c = s[i];
        // A surrogate pair is one character, so it becomes one '?'.
        if (U16_IS_LEAD(c) && i + 1 < s.size() && U16_IS_TRAIL(s[i + 1])) ++i;
        // c still holds the lead unit after i has skipped the trail. No page contains surrogates,
        // so ByteOf returns -1 and the pair gives its single question mark.
        int b = page.ByteOf(c);
        out[n++] = b >= 0 ? static_cast<char>(b) : '?';
    }
    out.resize(n);
    return out;
}

// Writes into the caller's memory, which must have room for s.size() bytes, and returns the
// position after the last one written. No terminator is added. The result matches WideToAnsi for
// the current page.
char* WideToAnsiTo(std::u16string_view s, char* out) {
    const auto& page = CurrentPage();
    const char16_t* p = s.data();
    const size_t n = s.size();
    size_t i = 0;
    while (i < n) {
        // Runs of ASCII go four units at a time.
        while (i + 4 <= n) {
            uint64_t w;
            // memcpy reads the four units without requiring 8-byte alignment of the source.
            std::memcpy(&w, p + i, 8);
            // The mask keeps bits 7 to 15 of each unit, so the test passes only when all four are
            // below 0x80. A unit such as 0x0410 leaves 0x0400 and ends the fast run before
            // anything is written.
            if (w & 0xFF80FF80FF80FF80ULL) break;
            // The shifts take the lowest unit first, which is the order in memory on a
            // little-endian machine.
            out[0] = static_cast<char>(w);
            out[1] = static_cast<char>(w >> 16);
            out[2] = static_cast<char>(w >> 32);
            out[3] = static_cast<char>(w >> 48);
            out += 4;
            i += 4;
        }
        // Then non-ASCII text (Cyrillic) unit by unit until ASCII returns.
        for (; i < n; ++i) {
            const char16_t c = p[i];
            if (c < 0x80) {
                *out++ = static_cast<char>(c);
                // Only two ASCII units in a row lead back to the fast loop. A lone space between
                // Cyrillic words is followed by a non-ASCII unit, so the scan stays here and
                // avoids a fast attempt that would fail at once.
                if (i + 1 < n && p[i + 1] < 0x80) {
                    // The break skips the loop's own increment, so the unit just written has to be
                    // stepped over here or it would be written twice.
                    ++i;
                    break;
                }
                continue;
            }
            // ASCII was dealt with above, so a zero can only mean that the page lacks the
            // character.
            const unsigned char b = page.ByteTable[c];
            if (b) {
                *out++ = static_cast<char>(b);
                continue;
            }
            // A surrogate pair is one character, so it becomes one '?'.
            if (U16_IS_LEAD(c) && i + 1 < n && U16_IS_TRAIL(p[i + 1])) ++i;
            *out++ = '?';
        }
    }
    return out;
}

// Makes room for at least n more bytes, keeping what is already written. Capacity doubles from a
// minimum of 4096: with 4096 allocated, 4000 used and n = 5000, 8192 leaves only 4192 free, so
// 16384 is taken.
void TCharBuffer::Grow(size_t n) {
    const size_t used = Size();
    const size_t capacity = static_cast<size_t>(FEnd - FBegin);
    size_t want = std::max<size_t>(capacity * 2, 4096);
    while (want - used < n) want *= 2;
    // The new block is allocated before any member changes, so a failed allocation leaves the
    // buffer as it was.
    std::unique_ptr<char[]> data(new char[want]);
    if (used) std::memcpy(data.get(), FBegin, used);
    // This frees the block held until now, so the copy has to come first. Pointers into the old
    // block are dead from here on, and the three position pointers are set anew.
    FData = std::move(data);
    FBegin = FData.get();
    FPos = FBegin + used;
    FEnd = FData.get() + want;
}

WideString Utf8ToWide(std::string_view s) {
    WideString out;
    // Enough for any input: no byte yields more than one unit, as a four-byte sequence gives two
    // and an invalid byte at most one U+FFFD.
    out.reserve(s.size());
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const size_t n = s.size();
    size_t i = 0;
    while (i < n) {
        unsigned char b = p[i];
        if (b < 0x80) {
            out += static_cast<char16_t>(b);
            ++i;
            continue;
        }
        int len;
        char32_t c;
        unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
        // 0xC0 and 0xC1 could only start overlong forms, so they fall through to the last branch
        // together with stray continuation bytes and 0xF5 and above.
        if (b >= 0xC2 && b <= 0xDF) {
            len = 2; c = b & 0x1F;
        } else if (b >= 0xE0 && b <= 0xEF) {
            len = 3; c = b & 0x0F;
            if (b == 0xE0) lo = 0xA0;        // overlong
            if (b == 0xED) hi = 0x9F;        // surrogates
        } else if (b >= 0xF0 && b <= 0xF4) {
            len = 4; c = b & 0x07;
            if (b == 0xF0) lo = 0x90;        // overlong
            if (b == 0xF4) hi = 0x8F;        // above U+10FFFF
        } else {
            out += u'\uFFFD';
            ++i;
            continue;
        }
        // Each maximal invalid subsequence becomes a single U+FFFD.
        size_t j = i + 1;
        // j stops on the byte that did not fit, and that byte is then read again as a possible
        // start. E2 82 41 gives one U+FFFD followed by A. ED A0 80 gives three, because A0 already
        // breaks the range after ED and the two leftovers are each invalid alone.
        bool ok = true;
        for (int k = 1; k < len; ++k, ++j) {
            // The zero stands in past the end so that nothing beyond the input is read; the test
            // on j then reports the sequence as cut short.
            unsigned char t = j < n ? p[j] : 0;
            unsigned char tlo = k == 1 ? lo : 0x80, thi = k == 1 ? hi : 0xBF;
            if (j >= n || t < tlo || t > thi) { ok = false; break; }
            c = (c << 6) | (t & 0x3F);
        }
        if (ok) AppendUtf16(out, c);
        else out += u'\uFFFD';
        i = j;
    }
    return out;
}

std::string WideToUtf8(std::u16string_view s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        char32_t c = s[i];
        // Proper pairs are joined into one code point and take four bytes. A surrogate without its
        // partner becomes U+FFFD, so the output is well-formed UTF-8 for any input.
        if (U16_IS_LEAD(c) && i + 1 < s.size() && U16_IS_TRAIL(s[i + 1])) {
            c = U16_GET_SUPPLEMENTARY(c, s[i + 1]);
            ++i;
        } else if (U16_IS_SURROGATE(c)) {
            c = 0xFFFD;
        }
        AppendUtf8(out, c);
    }
    return out;
}

std::string AnsiToUtf8(std::string_view s) {
    const auto& page = CurrentPage();
    std::string out;
    out.reserve(s.size());
    for (unsigned char b : s) AppendUtf8(out, page.ToWide[b]);
    return out;
}

// Goes through UTF-16. Malformed input turns into U+FFFD on the way, which no page can encode, so
// it arrives as a question mark.
AnsiString Utf8ToAnsi(std::string_view s) { return WideToAnsi(Utf8ToWide(s)); }
AnsiString Utf8ToAnsi(std::string_view s, int codePage) { return WideToAnsi(Utf8ToWide(s), codePage); }

char32_t AnsiCharToUnicode(unsigned char c) { return CurrentPage().ToWide[c]; }

AnsiString AnsiUpperCase(std::string_view s) {
    const auto& page = CurrentPage();
    AnsiString out(s);
    for (auto& c : out) c = static_cast<char>(page.Upper[static_cast<unsigned char>(c)]);
    return out;
}

AnsiString AnsiLowerCase(std::string_view s) {
    const auto& page = CurrentPage();
    AnsiString out(s);
    for (auto& c : out) c = static_cast<char>(page.Lower[static_cast<unsigned char>(c)]);
    return out;
}

WideString WideUpperCase(std::u16string_view s) { return MapWide(s, u_toupper); }
WideString WideLowerCase(std::u16string_view s) { return MapWide(s, u_tolower); }

// Hashes the same Upper bytes that SameText compares, so texts equal there have equal hashes under
// the same page. A change of the current page can change the hash of text with bytes above 0x7F,
// which would break a table filled earlier.
size_t TextHash(std::string_view s) noexcept {
    const auto& page = CurrentPage();
    uint64_t h = 1469598103934665603ull;  // FNV-1a over the upper-case bytes
    for (char c : s) {
        h ^= page.Upper[static_cast<unsigned char>(c)];
        h *= 1099511628211ull;
    }
    return static_cast<size_t>(h);
}

bool SameText(std::string_view a, std::string_view b) {
    // Case changes go byte for byte, so strings of different length can never match and the loop
    // may index both.
    if (a.size() != b.size()) return false;
    const auto& page = CurrentPage();
    for (size_t i = 0; i < a.size(); ++i)
        if (page.Upper[static_cast<unsigned char>(a[i])] != page.Upper[static_cast<unsigned char>(b[i])])
            return false;
    return true;
}

bool SameWideText(std::u16string_view a, std::u16string_view b) {
    // Simple mappings do not expand characters: a sharp s is not equal to SS, as the lengths
    // already differ.
    if (a.size() != b.size()) return false;
    return WideUpperCase(a) == WideUpperCase(b);
}

int AnsiCompareStr(std::string_view a, std::string_view b) { return ThreadCollator(false).Compare(a, b); }
int AnsiCompareText(std::string_view a, std::string_view b) { return ThreadCollator(true).Compare(a, b); }
int WideCompareStr(std::u16string_view a, std::u16string_view b) { return ThreadCollator(false).CompareWide(a, b); }
int WideCompareText(std::u16string_view a, std::u16string_view b) { return ThreadCollator(true).CompareWide(a, b); }

// If any ICU step fails, FCollator stays null. The object is still usable, because CompareWide and
// SortKey both test for that and use their own fallback order.
TTextCollator::TTextCollator(bool caseInsensitive) : FCollator(nullptr), FCaseInsensitive(caseInsensitive) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Collator> c(icu::Collator::createInstance(icu::Locale("ru"), status));
    if (U_FAILURE(status) || !c) return;  // falls back to code-unit order
    // Secondary strength ignores case but still tells accented letters apart; tertiary strength
    // counts case as well.
    c->setStrength(caseInsensitive ? icu::Collator::SECONDARY : icu::Collator::TERTIARY);
    // The "ru" tailoring puts Cyrillic first; our users' sorted tables and
    // exports have always shown Latin letters before Cyrillic ones.
    const int32_t order[] = {USCRIPT_LATIN, USCRIPT_CYRILLIC};
    c->setReorderCodes(order, 2, status);
    if (U_FAILURE(status)) return;
    // Ownership passes to FCollator only now, after every step has succeeded; on the early returns
    // the unique_ptr deletes the collator.
    FCollator = c.release();
}

TTextCollator::~TTextCollator() { delete Coll(FCollator); }

int TTextCollator::Compare(std::string_view a, std::string_view b) const {
    if (a == b) return 0;
    // Digits have ascending primary weights and nothing else, so code order
    // is the collation order for them.
    if (AllDigits(a) && AllDigits(b)) return Sign(a.compare(b));
    WideBuf wa(a), wb(b);
    return CompareWide({wa.Data(), static_cast<size_t>(wa.Size())},
                       {wb.Data(), static_cast<size_t>(wb.Size())});
}

int TTextCollator::CompareWide(std::u16string_view a, std::u16string_view b) const {
    if (!FCollator) {
        // Upper-casing both sides makes the fallback ignore case too, like the secondary strength
        // it replaces.
        if (FCaseInsensitive) return Sign(WideUpperCase(a).compare(WideUpperCase(b)));
        return Sign(a.compare(b));
    }
    UErrorCode status = U_ZERO_ERROR;
    UCollationResult r = Coll(FCollator)->compare(a.data(), static_cast<int32_t>(a.size()), b.data(),
                                                  static_cast<int32_t>(b.size()), status);
    return r == UCOL_LESS ? -1 : (r == UCOL_GREATER ? 1 : 0);
}

// Returns bytes whose plain order follows this collator's comparison order, so many texts can be
// sorted without calling the collator for each pair. Keys are comparable only with keys made under
// the same strength and code page.
std::string TTextCollator::SortKey(std::string_view ansi) const {
    WideBuf w(ansi);
    if (!FCollator) {
        std::string key;
        WideString up = FCaseInsensitive ? WideUpperCase({w.Data(), static_cast<size_t>(w.Size())})
                                         : WideString(w.Data(), static_cast<size_t>(w.Size()));
        for (char16_t c : up) {
            // The high byte goes first so that comparing bytes gives the order of the units:
            // U+0410 is stored as 04 10 and sorts before U+044F, stored as 04 4F.
            key += static_cast<char>(c >> 8);
            key += static_cast<char>(c & 0xFF);
        }
        return key;
    }
    std::string key(64, '\0');
    auto* coll = Coll(FCollator);
    // getSortKey returns the size it needs even when the buffer is too small, so 64 bytes serve
    // short texts in one call and longer ones are made again at the exact size.
    int32_t need = coll->getSortKey(w.Data(), w.Size(), reinterpret_cast<uint8_t*>(key.data()),
                                    static_cast<int32_t>(key.size()));
    if (need > static_cast<int32_t>(key.size())) {
        key.resize(need);
        need = coll->getSortKey(w.Data(), w.Size(), reinterpret_cast<uint8_t*>(key.data()), need);
    }
    // ICU counts the terminating zero in the size, hence the minus one. A size of 0 signals
    // failure and yields an empty key.
    key.resize(need > 0 ? need - 1 : 0);  // without the terminating zero
    return key;
}

bool IsValidIdent(std::string_view s) {
    // Bit 1: may begin a name; bit 2: may follow. Names are checked at
    // every object a template names, so by table.
    static constexpr auto kIdent = [] {
        std::array<uint8_t, 256> t{};
        // Adding 32 gives the small letter, so one pass marks both cases. The value 3 sets both
        // bits, while digits get 2 and may only follow: "_a1" passes and "1a" does not.
        for (int c = 'A'; c <= 'Z'; ++c) t[c] = t[c + 32] = 3;
        t['_'] = 3;
        for (int c = '0'; c <= '9'; ++c) t[c] = 2;
        return t;
    }();
    // The empty test has to come first, because s[0] is read right after it.
    if (s.empty() || !(kIdent[static_cast<unsigned char>(s[0])] & 1)) return false;
    for (size_t i = 1; i < s.size(); ++i)
        if (!(kIdent[static_cast<unsigned char>(s[i])] & 2)) return false;
    return true;
}

std::string IntToStr(int64_t v) { return std::to_string(v); }

// Inserts ready-made text: %s and %d act alike, and numbers must be turned into strings by the
// caller. %% gives one percent sign. A placeholder with no argument left prints nothing, and
// surplus arguments are ignored.
std::string Format(std::string_view fmt, std::initializer_list<std::string_view> args) {
    std::string out;
    out.reserve(fmt.size() + 16);
    auto next = args.begin();
    for (size_t i = 0; i < fmt.size(); ++i) {
        char c = fmt[i];
        if (c == '%' && i + 1 < fmt.size()) {
            char k = fmt[i + 1];
            if (k == '%') {
                out += '%';
                ++i;
                continue;
            }
            if (k == 's' || k == 'd') {
                if (next != args.end()) out += *next++;
                ++i;
                continue;
            }
        }
        // Also reached by a percent sign that ends the format or precedes another letter, so such
        // text is copied as it stands.
        out += c;
    }
    return out;
}

// Builds one key per text, in input order, packed into a single arena with a start and length for
// each. The views must stay valid until it returns.
TSortKeys MakeSortKeys(const std::vector<std::string_view>& texts, bool caseInsensitive) {
    const size_t n = texts.size();
    // hardware_concurrency may return 0 when the count is unknown, so at least 1 is assumed.
    unsigned hw = std::max(1u, std::thread::hardware_concurrency());
    // A thread is used only for 10000 texts or more, with eight at most: 35000 texts on eight
    // cores give min(8, 3) = 3 parts.
    size_t parts = n < 20000 ? 1 : std::min<size_t>(std::min(hw, 8u), n / 10000);
    std::vector<TSortKeys> chunks(parts);
    auto work = [&](size_t part) {
        // Each part makes its own collator and writes only its own chunk, so the threads need no
        // lock. The chunk vector is sized beforehand and does not move while they run.
        TTextCollator coll(caseInsensitive);
        // Neighbouring parts share their border, so no text is lost or done twice: 35000 texts in
        // three parts split at 11666 and 23333.
        size_t from = n * part / parts, to = n * (part + 1) / parts;
        TSortKeys& c = chunks[part];
        c.Start.resize(to - from);
        c.Length.resize(to - from);
        for (size_t i = from; i < to; ++i) {
            std::string key = coll.SortKey(texts[i]);
            c.Start[i - from] = static_cast<uint32_t>(c.Arena.size());
            c.Length[i - from] = static_cast<uint32_t>(key.size());
            c.Arena += key;
        }
    };
    if (parts == 1) {
        work(0);
        // An element of a vector is not moved by a plain return, so without std::move the whole
        // arena would be copied.
        return std::move(chunks[0]);
    }
    std::vector<std::thread> threads;
    for (size_t p = 1; p < parts; ++p) threads.emplace_back(work, p);
    // The calling thread does part 0 itself, so one thread fewer is started than there are parts.
    work(0);
    // The threads use local variables by reference, and the merge below reads their chunks, so all
    // must have ended first.
    for (std::thread& t : threads) t.join();
    TSortKeys out;
    size_t total = 0;
    for (const TSortKeys& c : chunks) total += c.Arena.size();
    out.Arena.reserve(total);
    out.Start.reserve(n);
    out.Length.reserve(n);
    for (const TSortKeys& c : chunks) {
        // Taken before the chunk is appended, as its offsets count from the chunk's own beginning.
        // If the first arena holds 500 bytes, a start of 0 in the second becomes 500. Merging in
        // part order keeps entry i with texts[i].
        uint32_t base = static_cast<uint32_t>(out.Arena.size());
        out.Arena += c.Arena;
        for (uint32_t s0 : c.Start) out.Start.push_back(base + s0);
        out.Length.insert(out.Length.end(), c.Length.begin(), c.Length.end());
    }
    return out;
}

namespace {
// Folds ASCII letters only and ignores the code page, so identifier matches do not change with
// SetAnsiCodePage as SameText results can.
char FoldIdentChar(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }
}  // namespace

bool SameIdent(std::string_view a, std::string_view b) noexcept {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (FoldIdentChar(a[i]) != FoldIdentChar(b[i])) return false;
    return true;
}

// Uses the same folding as SameIdent, so names that are equal there also have equal hashes. The
// two must be changed together.
size_t IdentHash(std::string_view s) noexcept {
    uint64_t h = 1469598103934665603ull;  // FNV-1a
    for (char c : s) {
        h ^= static_cast<unsigned char>(FoldIdentChar(c));
        h *= 1099511628211ull;
    }
    return static_cast<size_t>(h);
}
