// String functions of the script library over 8-bit text. Positions are
// 1-based; out-of-range positions and counts are clamped, never an error.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/strings.h"
#include "platform/variant.h"

namespace lib {

// count characters from `from`; a start below 1 counts from 1.
AnsiString Copy(std::string_view s, int64_t from, int64_t count);
std::string_view CopyView(std::string_view s, int64_t from, int64_t count);  // the same, within s
// 1-based position of the first sub in s; 0 when absent or sub is empty.
int Pos(std::string_view sub, std::string_view s);
// Removes count characters from `from`; nothing when from is outside s.
void Delete(AnsiString& s, int64_t from, int64_t count);
// Inserts sub before position pos, clamped to 1 .. length + 1.
void Insert(std::string_view sub, AnsiString& s, int64_t pos);
AnsiString Trim(std::string_view s);  // drops codes up to 32 at both ends
AnsiString TrimLeft(std::string_view s);
AnsiString TrimRight(std::string_view s);
// Case by the code page's letters (Cyrillic included).
AnsiString Uppercase(std::string_view s);
AnsiString Lowercase(std::string_view s);
// Lower case, then upper case for the first character and each one after a blank.
AnsiString NameCase(std::string_view s);
// -1, 0 or 1, ignoring case, in the collation order of the shared text comparer.
int CompareText(std::string_view a, std::string_view b);
AnsiString Chr(int64_t code);  // the low 8 bits
// The code of the first character; 0 for the empty text.
int Ord(std::string_view s);
// Cut to length, or extended with blanks; a negative length empties.
void SetLength(AnsiString& s, int64_t length);
// Element count of an array, otherwise the length of the value's text.
int Length(const Variant& v);
// The drive and folder part of a file name, up to and with its last
// separator ('/' or '\') or the drive's ':'.
AnsiString ExtractFilePath(std::string_view fileName);
// The text of a value; Null and empty give "".
AnsiString VarToStr(const Variant& v);

}  // namespace lib
