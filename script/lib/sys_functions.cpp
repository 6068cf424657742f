/*
 * Supplies the core module of the script library: basic types, constants, helper objects, the
 * TObject class and the built-in functions. A function has a text declaration in kDecls and a
 * callable entry in the table of Functions(), joined by the upper-case name. DeclareFunctions
 * links the two when the module is constructed, while CallSysFunction reaches the same entries by
 * name alone. An entry reads its arguments through helpers such as Param, Int, Str and View,
 * writes a function result into r and sends var parameters back through Put. The random generator
 * is kept per thread and lasts between calls.
 */
#include "script/lib/sys_functions.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <ctime>
#include <cmath>
#include <random>
#include <unordered_map>

#include "platform/date_format.h"
#include "platform/date_time.h"
#include "platform/exception.h"
#include "platform/number_format.h"
#include "platform/rtti.h"
#include "script/lib/lib_convert.h"
#include "script/lib/lib_dialogs.h"
#include "script/lib/lib_format.h"
#include "script/lib/lib_mask.h"
#include "script/lib/lib_strings.h"

namespace lib {
namespace {

// The name inside each declaration is the link to Functions(): in upper case it must be a key
// there. DeleteStr is the exception and shares the entry of Delete. The second text is a category
// key, which CategoryText turns into readable words.
const TfsFunctionDecl kDecls[] = {
    {"function IntToStr(i: Integer): String", "ctConv",
     "Converts an integer value to a string"},
    {"function FloatToStr(e: Extended): String", "ctConv",
     "Converts a float value to a string"},
    {"function DateToStr(e: Extended): String", "ctConv",
     "Converts a date value to a string"},
    {"function TimeToStr(e: Extended): String", "ctConv",
     "Converts a time value to a string"},
    {"function DateTimeToStr(e: Extended): String", "ctConv",
     "Converts a date-and-time value to a string"},
    {"function VarToStr(v: Variant): String", "ctConv",
     "Converts a variant value to a string"},
    {"function StrToInt(s: String): Integer", "ctConv",
     "Converts a string to an integer value"},
    {"function StrToFloat(s: String): Extended", "ctConv",
     "Converts a string to a float value"},
    {"function StrToDate(s: String): Extended", "ctConv",
     "Converts a string to a date value"},
    {"function StrToTime(s: String): Extended", "ctConv",
     "Converts a string to a time value"},
    {"function StrToDateTime(s: String): Extended", "ctConv",
     "Converts a string to a date-and-time value"},
    {"function Format(Fmt: String; Args: array): String", "ctFormat",
     "Returns a string formatted from a series of arguments"},
    {"function FormatFloat(Fmt: String; Value: Extended): String", "ctFormat",
     "Formats a float value by a numeric picture"},
    {"function FormatDateTime(Fmt: String; DateTime: TDateTime): String", "ctFormat",
     "Formats a date-and-time value by a date picture"},
    {"function FormatMaskText(EditMask: string; Value: string): string", "ctFormat",
     "Returns a string laid out by an edit mask"},
    {"function EncodeDate(Year, Month, Day: Word): TDateTime", "ctDate",
     "Returns a date value from a year, month and day"},
    {"procedure DecodeDate(Date: TDateTime; var Year, Month, Day: Word)", "ctDate",
     "Splits a date into its year, month and day"},
    {"function EncodeTime(Hour, Min, Sec, MSec: Word): TDateTime", "ctDate",
     "Returns a time value from hours, minutes, seconds and milliseconds"},
    {"procedure DecodeTime(Time: TDateTime; var Hour, Min, Sec, MSec: Word)", "ctDate",
     "Splits a time into hours, minutes, seconds and milliseconds"},
    {"function Date: TDateTime", "ctDate",
     "Returns the current date"},
    {"function Time: TDateTime", "ctDate",
     "Returns the current time"},
    {"function Now: TDateTime", "ctDate",
     "Returns the current date and time"},
    {"function DayOfWeek(aDate: TDateTime): Integer", "ctDate",
     "Returns the day of the week of a date"},
    {"function IsLeapYear(Year: Word): Boolean", "ctDate",
     "Tells whether a year is a leap year"},
    {"function DaysInMonth(nYear, nMonth: Integer): Integer", "ctDate",
     "Returns the number of days in a month"},
    {"function Length(s: Variant): Integer", "ctString",
     "Returns the length of a string or an array"},
    {"function Copy(s: String; from, count: Integer): String", "ctString",
     "Returns a part of a string"},
    {"function Pos(substr, s: String): Integer", "ctString",
     "Returns the position of a substring in a string"},
    {"procedure Delete(var s: String; from, count: Integer)", "ctString",
     "Removes a part of a string"},
    {"procedure DeleteStr(var s: String; from, count: Integer)", "ctString",
     "Removes a part of a string"},
    {"procedure Insert(s: String; var s2: String; pos: Integer)", "ctString",
     "Inserts a string into another string"},
    {"function Uppercase(s: String): String", "ctString",
     "Converts a string to upper case"},
    {"function Lowercase(s: String): String", "ctString",
     "Converts a string to lower case"},
    {"function Trim(s: String): String", "ctString",
     "Removes leading and trailing blanks from a string"},
    {"function NameCase(s: String): String", "ctString",
     "Capitalizes the first letter of each word of a string"},
    {"function CompareText(s, s1: String): Integer", "ctString",
     "Compares two strings ignoring case"},
    {"function Chr(i: Integer): Char", "ctString",
     "Returns the character of a code"},
    {"function Ord(ch: Char): Integer", "ctString",
     "Returns the code of a character"},
    {"procedure SetLength(var S: Variant; L: Integer)", "ctString",
     "Sets the length of a string or an array"},
    {"function Round(e: Extended): Integer", "ctMath",
     "Rounds a float value to the nearest integer"},
    {"function Trunc(e: Extended): Integer", "ctMath",
     "Cuts the fractional part off a float value"},
    {"function Int(e: Extended): Integer", "ctMath",
     "Returns the integral part of a float value"},
    {"function Frac(X: Extended): Extended", "ctMath",
     "Returns the fractional part of a float value"},
    {"function Sqrt(e: Extended): Extended", "ctMath",
     "Returns the square root of a value"},
    {"function Abs(e: Extended): Extended", "ctMath",
     "Returns the absolute value"},
    {"function Sin(e: Extended): Extended", "ctMath",
     "Returns the sine of an angle in radians"},
    {"function Cos(e: Extended): Extended", "ctMath",
     "Returns the cosine of an angle in radians"},
    {"function ArcTan(X: Extended): Extended", "ctMath",
     "Returns the arctangent"},
    {"function Tan(X: Extended): Extended", "ctMath",
     "Returns the tangent of an angle in radians"},
    {"function Exp(X: Extended): Extended", "ctMath",
     "Returns the exponential of a value"},
    {"function Ln(X: Extended): Extended", "ctMath",
     "Returns the natural logarithm of a value"},
    {"function Pi: Extended", "ctMath",
     "Returns the number Pi"},
    {"procedure Inc(var i: Integer; incr: Integer = 1)", "ctOther",
     "Increments a value"},
    {"procedure Dec(var i: Integer; decr: Integer = 1)", "ctOther",
     "Decrements a value"},
    {"procedure RaiseException(Param: String)", "ctOther",
     "Raises an exception with the given message"},
    {"procedure ShowMessage(Msg: Variant)", "ctOther",
     "Shows a message box"},
    {"procedure Randomize", "ctOther",
     "Starts the random number generator"},
    {"function Random: Extended", "ctOther",
     "Returns a random number from 0 up to 1"},
    {"function ValidInt(cInt: String): Boolean", "ctOther",
     "Tells whether a string holds a valid integer"},
    {"function ValidFloat(cFlt: String): Boolean", "ctOther",
     "Tells whether a string holds a valid float value"},
    {"function ValidDate(cDate: String): Boolean", "ctOther",
     "Tells whether a string holds a valid date"},
    {"function ExtractFilePath(const FileName: string): string;", "ctOther",
     "Returns the folder part of a file name"},
    {"function CreateOleObject(ClassName: String): Variant", "ctOther",
     "Creates an automation object"},
    {"function VarArrayCreate(Bounds: Array; Typ: Integer): Variant", "ctOther",
     "Creates a variant array"},
    {"function VarType(V: Variant): Integer", "ctOther",
     "Returns the kind code of a variant value"},
};

// Parameter i, or Empty when the caller passed fewer (defaults are the
// interpreter's business; this keeps a short call from reading past the end).
const Variant kNoParam;
// Returns a reference, either to the caller's argument or to the shared kNoParam, so nothing is
// copied. Because kNoParam serves every short call it must stay unchanged, and writing goes
// through Put instead.
inline const Variant& Param(const TfsArgs& p, size_t i) { return i < p.size() ? p[i] : kNoParam; }

// A 32-bit integer is read directly. Other kinds go through AsInt64 and keep only the low 32 bits,
// so 4294967297 arrives as 1; an entry that needs the wider range, such as INTTOSTR, reads the
// variant itself.
int32_t Int(const TfsArgs& p, size_t i) {
    const Variant& v = Param(p, i);
    if (const int32_t* n = v.IfInteger()) return *n;
    return static_cast<int32_t>(v.AsInt64());
}
// A value held as a double is taken without conversion; for integers, dates and texts the outcome
// is whatever AsDouble makes of them.
double Float(const TfsArgs& p, size_t i) {
    const Variant& v = Param(p, i);
    if (const double* d = v.IfDouble()) return *d;
    return v.AsDouble();
}
// Gives a copy that the entry may change, which DELETE and INSERT rely on. Where the text is only
// read, View can avoid that copy.
AnsiString Str(const TfsArgs& p, size_t i) { return Param(p, i).AsString(); }
// The text of parameter i, without a copy when it holds one already.
std::string_view ViewOfOther(const Variant& v, AnsiString& scratch) {
    // The converted text is kept in the caller's scratch, because a view of a local string would
    // dangle as soon as this function returned.
    scratch = v.AsString();
    return scratch;
}
// The view points either into the argument or into scratch, so scratch must live as long as the
// view and serve one parameter only. POS therefore has two of them: a second conversion into the
// same string would overwrite the first text while it is still needed.
inline std::string_view View(const TfsArgs& p, size_t i, AnsiString& scratch) {
    const Variant& v = Param(p, i);
    if (const AnsiString* s = v.IfString()) return *s;
    return ViewOfOther(v, scratch);
}

// The result's text, emptied: a result that holds text already (the
// variable assigned to) keeps its buffer. A result is never one of the
// call's own arguments.
inline AnsiString& TextOf(Variant& r) {
    // After this line the result surely holds text, so the pointer from IfString below can be
    // dereferenced.
    if (!r.IfString()) r = Variant(AnsiString());
    AnsiString& s = *r.IfString();
    s.clear();
    return s;
}
// Takes over a string that a library function has already built. TextOf is the counterpart for
// entries that append characters to the buffer the result already has.
void SetText(Variant& r, AnsiString&& text) {
    if (AnsiString* s = r.IfString()) *s = std::move(text);
    else r = Variant(std::move(text));
}

// Writes a var parameter back through the slot it arrived in, which is how DecodeDate, Inc and the
// other procedures with var parameters return their values. A position past the end is ignored, so
// a short call writes nowhere.
void Put(const TfsArgs& p, size_t i, Variant v) {
    if (i < p.size()) p[i] = std::move(v);
}

std::mt19937_64& Generator() {
    // One generator per thread: reports prepare on threads of their own.
    thread_local std::mt19937_64 generator(5489u);
    // The fixed starting seed means that a thread which does not call Randomize draws the same
    // sequence in each run. Randomize reseeds only the generator of the thread it runs on.
    return generator;
}

// Local date and time as one number: the whole part counts days and the fraction is the time of
// day, which is why DATE and TIME can split it with floor.
TDateTime Now() {
    using namespace std::chrono;
    // Seconds and milliseconds are both derived from this single reading; two readings could
    // straddle a second and combine parts of different moments.
    const auto now = system_clock::now();
    const time_t secs = system_clock::to_time_t(now);
    tm local{};
    localtime_r(&secs, &local);
    const auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    // The tm structure counts years from 1900 and months from 0, so 124 and 0 mean January 2024.
    // Its seconds may reach 60 in a leap second, hence the limit of 59.
    return ::EncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday) +
           ::EncodeTime(local.tm_hour, local.tm_min, std::min(local.tm_sec, 59), static_cast<int>(ms)) ;
}

// Kind codes of the script's variant constants.
int VarTypeCode(const Variant& v) {
    // The numbers agree with the constants that TfsSysFunctions declares, so a script can compare
    // VarType(x) with varInteger or varString. An array gives 8192 | 12 = 8204, which is varArray
    // together with varVariant, whatever its elements hold. Changing a number here means changing
    // the constant too.
    switch (v.Type()) {
    case TVarType::varEmpty: return 0;
    case TVarType::varNull: return 1;
    case TVarType::varInteger: return 3;
    case TVarType::varDouble: return 5;
    case TVarType::varCurrency: return 6;
    case TVarType::varDate: return 7;
    case TVarType::varOleStr: return 8;
    case TVarType::varDispatch: return 9;
    case TVarType::varBoolean: return 11;
    case TVarType::varObject: return 3;  // scripts hold object references as integers
    case TVarType::varInt64: return 20;
    case TVarType::varString: return 256;
    case TVarType::varArray: return 8192 | 12;
    }
    // Reached only for a kind that has no case above; it is reported like Empty.
    return 0;
}

// The first value of an element of a variant array of kind `typ`: a
// number kind starts at 0, a text kind empty, a Boolean False.
Variant ElementOfKind(int64_t typ) {
    // Keeps the low 12 bits, the same mask as the varTypeMask constant, so a code that carries the
    // array flag works too: 8192 + 3 = 8195 gives 3, an Integer element. Kinds without a case,
    // varVariant (12) among them, start as Empty.
    switch (typ & 4095) {
    case 2: case 3: case 16: case 17: case 18: case 19: return Variant(int32_t{0});
    case 20: return Variant(int64_t{0});
    case 4: case 5: return Variant(0.0);
    case 6: return Variant(Currency());
    case 7: return Variant::FromDate(0.0);
    case 8: return Variant(WideString());
    case 256: return Variant(AnsiString());
    case 11: return Variant(false);
    default: return Variant();
    }
}

// A variant array for each dimension's low and high bound in turn; the
// platform's arrays start at 0, so a dimension holds high - low + 1 items.
Variant MakeArray(const Variant& bounds, size_t dim, const Variant& element) {
    const size_t count = static_cast<size_t>(bounds.ArrayCount());
    // Dimension dim uses the bounds at dim * 2 and dim * 2 + 1. When that pair is not complete, as
    // with an empty list, the result is Empty and not an array.
    if (dim * 2 + 1 >= count) return Variant();
    const int64_t low = bounds[static_cast<int>(dim * 2)].AsInt64(), high = bounds[static_cast<int>(dim * 2 + 1)].AsInt64();
    // Tested before the items are created, so that a mistaken bound ends in a script error and not
    // in a huge allocation. The limit is 67108864 items in one dimension.
    if (high - low + 1 > (1 << 26)) throw EVariantError("Variant array bounds are too large");
    // A high bound below the low one means no items: 5 to 2 gives -2, which is raised to 0. The
    // items start as copies of element; in an outer dimension the loop below replaces them.
    Variant::Array items(static_cast<size_t>(std::max<int64_t>(high - low + 1, 0)), element);
    // Another full pair of bounds follows, so each item becomes an array itself. Bounds 0, 2, 1, 4
    // give 3 items of 4 elements each, and the element a script thinks of as number 1 in the
    // second dimension sits at index 0. A single bound left over adds no dimension.
    if (dim * 2 + 3 < count)
        for (Variant& item : items) item = MakeArray(bounds, dim + 1, element);
    return Variant(std::move(items));
}

// A result that is no number where the argument was one is the platform's
// floating point fault, not a value to print.
double Checked(double argument, double result) {
    // A NaN that came in is allowed to go out again; only a fault that the calculation itself
    // produced is raised below.
    if (std::isnan(argument) || std::isfinite(result)) return result;
    // Sqrt(-1) and Sin of infinity end here.
    if (std::isnan(result)) throw EInvalidOp(msg::InvalidOp);
    // An infinite argument may rightly have an infinite result, as with Exp and Ln of positive
    // infinity.
    if (std::isinf(argument)) return result;
    // What remains is an infinite result from a finite argument. Ln(0) is the zero case; Exp(1000)
    // is too large for a double and falls through to the overflow.
    if (argument == 0) throw EZeroDivide(msg::ZeroDivide);
    throw EOverflow(msg::FloatOverflow);
}

using Fn = TfsDirectCall;

// Maps upper-case names to entries that share one signature: arguments, result and format
// settings. The table is filled on the first call, during which C++ makes other threads wait, and
// is only read afterwards. Its keys are views of string literals, so they remain valid for the
// whole run.
const std::unordered_map<std::string_view, Fn>& Functions() {
    static const std::unordered_map<std::string_view, Fn> table = {
        {"INTTOSTR",
         [](const TfsArgs& p, Variant& r, const TFormatSettings&) {
             const Variant& v = Param(p, 0);
             const int32_t* i = v.IfInteger();
             // The longest 64-bit number, -9223372036854775808, takes 20 characters, so to_chars
             // has enough room and its error code need not be examined.
             char digits[24];
             // AsInt64 is used here instead of Int so that digits beyond the 32-bit range survive;
             // DeclareFunctions widens the declared parameter to match.
             const char* end = std::to_chars(digits, digits + sizeof digits, i ? int64_t{*i} : v.AsInt64()).ptr;
             TextOf(r).append(digits, static_cast<size_t>(end - digits));
         }},
        {"FLOATTOSTR", [](const TfsArgs& p, Variant& r, const TFormatSettings& fs) { SetText(r, FloatToStr(Float(p, 0), fs)); }},
        {"DATETOSTR", [](const TfsArgs& p, Variant& r, const TFormatSettings& fs) { SetText(r, DateToStr(Float(p, 0), fs)); }},
        {"TIMETOSTR", [](const TfsArgs& p, Variant& r, const TFormatSettings& fs) { SetText(r, TimeToStr(Float(p, 0), fs)); }},
        {"DATETIMETOSTR",
         [](const TfsArgs& p, Variant& r, const TFormatSettings& fs) { SetText(r, DateTimeToStr(Float(p, 0), fs)); }},
        {"VARTOSTR", [](const TfsArgs& p, Variant& r, const TFormatSettings&) { SetText(r, lib::VarToStr(Param(p, 0))); }},
        {"STRTOINT", [](const TfsArgs& p, Variant& r, const TFormatSettings&) { r = lib::StrToInt(Str(p, 0)); }},
        {"STRTOFLOAT", [](const TfsArgs& p, Variant& r, const TFormatSettings& fs) { r = lib::StrToFloat(Str(p, 0), fs); }},
        {"STRTODATE", [](const TfsArgs& p, Variant& r, const TFormatSettings& fs) { r = lib::StrToDate(Str(p, 0), fs); }},
        {"STRTOTIME", [](const TfsArgs& p, Variant& r, const TFormatSettings& fs) { r = lib::StrToTime(Str(p, 0), fs); }},
        {"STRTODATETIME",
         [](const TfsArgs& p, Variant& r, const TFormatSettings& fs) { r = lib::StrToDateTime(Str(p, 0), fs); }},
        {"FORMAT",
         [](const TfsArgs& p, Variant& r, const TFormatSettings& fs) {
             // Stands in when the second argument is absent or is no array, so the format text is
             // then processed with an empty argument list.
             static const Variant::Array kNone;
             const Variant& args = Param(p, 1);
             AnsiString f;
             SetText(r, lib::Format(View(p, 0, f), args.IsArray() ? args.AsArray() : kNone, fs));
         }},
        {"FORMATFLOAT",
         [](const TfsArgs& p, Variant& r, const TFormatSettings& fs) {
             AnsiString f;
             SetText(r, ::FormatFloat(View(p, 0, f), Float(p, 1), fs));
         }},
        {"FORMATDATETIME",
         [](const TfsArgs& p, Variant& r, const TFormatSettings& fs) {
             AnsiString f;
             SetText(r, ::FormatDateTime(View(p, 0, f), Float(p, 1), fs));
         }},
        {"FORMATMASKTEXT",
         [](const TfsArgs& p, Variant& r, const TFormatSettings& fs) { SetText(r, lib::FormatMaskText(Str(p, 0), Str(p, 1), fs)); }},
        {"ENCODEDATE",
         [](const TfsArgs& p, Variant& r, const TFormatSettings&) { r = ::EncodeDate(Int(p, 0), Int(p, 1), Int(p, 2)); }},
        {"DECODEDATE",
         [](const TfsArgs& p, Variant&, const TFormatSettings&) {
             // The platform function fills plain ints, while the script's variables are variants,
             // so the values pass through locals. The date is parameter 0 and the var parameters
             // follow it in the order of the declaration.
             int y, m, d;
             ::DecodeDate(Float(p, 0), y, m, d);
             Put(p, 1, y);
             Put(p, 2, m);
             Put(p, 3, d);
         }},
        {"ENCODETIME",
         [](const TfsArgs& p, Variant& r, const TFormatSettings&) {
             r = ::EncodeTime(Int(p, 0), Int(p, 1), Int(p, 2), Int(p, 3));
         }},
        {"DECODETIME",
         [](const TfsArgs& p, Variant&, const TFormatSettings&) {
             int h, n, s, ms;
             ::DecodeTime(Float(p, 0), h, n, s, ms);
             // Positions 1 to 4 must keep the declared order Hour, Min, Sec, MSec, because
             // arguments are matched by position alone.
             Put(p, 1, h);
             Put(p, 2, n);
             Put(p, 3, s);
             Put(p, 4, ms);
         }},
        {"DATE", [](const TfsArgs&, Variant& r, const TFormatSettings&) { r = std::floor(Now()); }},
        {"TIME",
         [](const TfsArgs&, Variant& r, const TFormatSettings&) {
             // Read once, so that the value and its floor belong to the same moment. With two
             // readings around midnight the difference could fall outside the range from 0 up to
             // 1.
             const double now = Now();
             r = now - std::floor(now);
         }},
        {"NOW", [](const TfsArgs&, Variant& r, const TFormatSettings&) { r = Now(); }},
        {"DAYOFWEEK", [](const TfsArgs& p, Variant& r, const TFormatSettings&) { r = ::DayOfWeek(Float(p, 0)); }},
        {"ISLEAPYEAR", [](const TfsArgs& p, Variant& r, const TFormatSettings&) { r = ::IsLeapYear(Int(p, 0)); }},
        {"DAYSINMONTH",
         [](const TfsArgs& p, Variant& r, const TFormatSettings&) { r = lib::DaysInMonth(Int(p, 0), Int(p, 1)); }},
        {"LENGTH", [](const TfsArgs& p, Variant& r, const TFormatSettings&) { r = lib::Length(Param(p, 0)); }},
        {"COPY", [](const TfsArgs& p, Variant& r, const TFormatSettings&) {
             AnsiString t;
             // The part may point straight into the argument's own text, with no string made in
             // between.
             const std::string_view part = lib::CopyView(View(p, 0, t), Int(p, 1), Int(p, 2));
             // TextOf clears r before append reads the part, so this order depends on r being a
             // different variable from parameter 0.
             TextOf(r).append(part);
         }},
        {"POS", [](const TfsArgs& p, Variant& r, const TFormatSettings&) {
             AnsiString a, b;
             r = lib::Pos(View(p, 0, a), View(p, 1, b));
         }},
        {"DELETE",
         [](const TfsArgs& p, Variant&, const TFormatSettings&) {
             // The change is made on a separate string and then moved back into the variable, so
             // an argument that held a number ends up holding text.
             AnsiString s = Str(p, 0);
             lib::Delete(s, Int(p, 1), Int(p, 2));
             Put(p, 0, std::move(s));
         }},
        {"INSERT",
         [](const TfsArgs& p, Variant&, const TFormatSettings&) {
             // The variable being changed is parameter 1 here; parameter 0 is the text to insert.
             AnsiString s = Str(p, 1);
             lib::Insert(Str(p, 0), s, Int(p, 2));
             Put(p, 1, std::move(s));
         }},
        {"UPPERCASE", [](const TfsArgs& p, Variant& r, const TFormatSettings&) {
             AnsiString t;
             SetText(r, lib::Uppercase(View(p, 0, t)));
         }},
        {"LOWERCASE", [](const TfsArgs& p, Variant& r, const TFormatSettings&) {
             AnsiString t;
             SetText(r, lib::Lowercase(View(p, 0, t)));
         }},
        {"TRIM", [](const TfsArgs& p, Variant& r, const TFormatSettings&) {
             AnsiString t;
             SetText(r, lib::Trim(View(p, 0, t)));
         }},
        {"NAMECASE", [](const TfsArgs& p, Variant& r, const TFormatSettings&) {
             AnsiString t;
             SetText(r, lib::NameCase(View(p, 0, t)));
         }},
        {"COMPARETEXT", [](const TfsArgs& p, Variant& r, const TFormatSettings&) { r = lib::CompareText(Str(p, 0), Str(p, 1)); }},
        {"CHR", [](const TfsArgs& p, Variant& r, const TFormatSettings&) { SetText(r, lib::Chr(Int(p, 0))); }},
        {"ORD", [](const TfsArgs& p, Variant& r, const TFormatSettings&) { r = lib::Ord(Str(p, 0)); }},
        {"SETLENGTH",
         [](const TfsArgs& p, Variant&, const TFormatSettings&) {
             // This refers to the script's variable itself, so it must not be read any more once
             // Put has replaced the value.
             const Variant& v = Param(p, 0);
             const int32_t length = Int(p, 1);
             // A String variable always holds text; an unassigned Variant is
             // no text, so it becomes an array.
             if (v.IsString()) {
                 AnsiString s = v.AsString();
                 lib::SetLength(s, length);
                 Put(p, 0, std::move(s));
             } else {
                 Variant::Array items = v.IsArray() ? v.AsArray() : Variant::Array{};
                 // Elements that fit the new length are kept and added ones are Empty. A negative
                 // length gives an empty array, just as it gives an empty text in the branch
                 // above.
                 items.resize(static_cast<size_t>(std::max(length, 0)));
                 Put(p, 0, std::move(items));
             }
         }},
        {"ROUND",
         [](const TfsArgs& p, Variant& r, const TFormatSettings&) {
             const int64_t v = lib::Round(Float(p, 0));
             // The result is a 32-bit integer where it fits and a 64-bit one otherwise: 2147483647
             // has VarType 3, while 2147483648 has VarType 20. Callers therefore get the ordinary
             // Integer kind for ordinary values and lose no digits for large ones.
             r = v >= INT32_MIN && v <= INT32_MAX ? Variant(static_cast<int32_t>(v)) : Variant(v);
         }},
        {"TRUNC",
         [](const TfsArgs& p, Variant& r, const TFormatSettings&) {
             const int64_t v = lib::Trunc(Float(p, 0));
             // The width is chosen as for ROUND, so the two functions return the same kind for the
             // same whole number.
             r = v >= INT32_MIN && v <= INT32_MAX ? Variant(static_cast<int32_t>(v)) : Variant(v);
         }},
        {"INT", [](const TfsArgs& p, Variant& r, const TFormatSettings&) { r = lib::Int(Float(p, 0)); }},
        {"FRAC", [](const TfsArgs& p, Variant& r, const TFormatSettings&) { r = lib::Frac(Float(p, 0)); }},
        {"SQRT", [](const TfsArgs& p, Variant& r, const TFormatSettings&) {
             const double x = Float(p, 0);
             // A negative argument makes sqrt return NaN, which Checked raises as EInvalidOp.
             r = Checked(x, std::sqrt(x));
         }},
        {"ABS", [](const TfsArgs& p, Variant& r, const TFormatSettings&) { r = std::fabs(Float(p, 0)); }},
        {"SIN", [](const TfsArgs& p, Variant& r, const TFormatSettings&) {
             const double x = Float(p, 0);
             r = Checked(x, std::sin(x));
         }},
        {"COS", [](const TfsArgs& p, Variant& r, const TFormatSettings&) {
             const double x = Float(p, 0);
             r = Checked(x, std::cos(x));
         }},
        {"ARCTAN", [](const TfsArgs& p, Variant& r, const TFormatSettings&) { r = std::atan(Float(p, 0)); }},
        {"TAN",
         [](const TfsArgs& p, Variant& r, const TFormatSettings&) {
             const double x = Float(p, 0);
             // For an infinite argument both sine and cosine are NaN, and so is the quotient,
             // which raises EInvalidOp.
             r = Checked(x, std::sin(x) / std::cos(x));
         }},
        {"EXP", [](const TfsArgs& p, Variant& r, const TFormatSettings&) {
             const double x = Float(p, 0);
             r = Checked(x, std::exp(x));
         }},
        {"LN", [](const TfsArgs& p, Variant& r, const TFormatSettings&) {
             const double x = Float(p, 0);
             // Zero gives minus infinity and so EZeroDivide; a negative argument gives NaN and so
             // EInvalidOp.
             r = Checked(x, std::log(x));
         }},
        {"PI", [](const TfsArgs&, Variant& r, const TFormatSettings&) { r = 3.1415926535897932385; }},
        {"INC",
         [](const TfsArgs& p, Variant&, const TFormatSettings&) {
             // VarAdd works on the variants themselves, so the variable is not first cut to 32
             // bits by Int. The step of 1 repeats the default in the declaration, because
             // CallSysFunction passes on just the parameters it was given.
             Put(p, 0, VarAdd(Param(p, 0), p.size() > 1 ? p[1] : Variant(1)));
         }},
        {"DEC",
         [](const TfsArgs& p, Variant&, const TFormatSettings&) {
             // Mirrors INC, with the same default step for a call that passes only the variable.
             Put(p, 0, VarSub(Param(p, 0), p.size() > 1 ? p[1] : Variant(1)));
         }},
        {"RAISEEXCEPTION", [](const TfsArgs& p, Variant&, const TFormatSettings&) { throw Exception(AnsiToUtf8(Str(p, 0))); }},
        {"SHOWMESSAGE",
         [](const TfsArgs& p, Variant&, const TFormatSettings&) { lib::ShowMessage(lib::VarToStr(Param(p, 0))); }},
        {"RANDOMIZE",
         [](const TfsArgs&, Variant&, const TFormatSettings&) {
             // Affects the calling thread's generator alone; a report prepared on another thread
             // keeps its own sequence.
             Generator().seed(static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
         }},
        {"RANDOM",
         [](const TfsArgs&, Variant& r, const TFormatSettings&) {
             // 53 random bits scaled exactly: never 1.
             r = static_cast<double>(Generator()() >> 11) * 0x1.0p-53;
         }},
        {"VALIDINT", [](const TfsArgs& p, Variant& r, const TFormatSettings&) { r = lib::ValidInt(Str(p, 0)); }},
        {"VALIDFLOAT", [](const TfsArgs& p, Variant& r, const TFormatSettings& fs) { r = lib::ValidFloat(Str(p, 0), fs); }},
        {"VALIDDATE", [](const TfsArgs& p, Variant& r, const TFormatSettings& fs) { r = lib::ValidDate(Param(p, 0), fs); }},
        {"EXTRACTFILEPATH", [](const TfsArgs& p, Variant& r, const TFormatSettings&) {
             AnsiString t;
             SetText(r, lib::ExtractFilePath(View(p, 0, t)));
         }},
        {"CREATEOLEOBJECT",
         [](const TfsArgs& p, Variant&, const TFormatSettings&) -> void {
             // Throws on every call, so r stays as it was. The class name is converted from the
             // script's 8-bit text to UTF-8 for the message, as RAISEEXCEPTION also does.
             throw Exception("Cannot create automation object " + AnsiToUtf8(Str(p, 0)) +
                             ": automation is not available on this system");
         }},
        {"VARARRAYCREATE", [](const TfsArgs& p, Variant& r, const TFormatSettings&) { r = MakeArray(Param(p, 0), 0, ElementOfKind(Int(p, 1))); }},
        {"VARTYPE", [](const TfsArgs& p, Variant& r, const TFormatSettings&) { r = VarTypeCode(Param(p, 0)); }},
    };
    return table;
}

}  // namespace

// The span covers a constant array that lasts for the whole run, so a caller may keep it.
std::span<const TfsFunctionDecl> SysFunctionDecls() { return kDecls; }

// Turns the category key of a kDecls row into readable text, so "ctConv" becomes "Conversions".
// Keys are compared exactly, including case; a new category needs a row in this list as well as
// its key in kDecls.
const char* CategoryText(std::string_view key) {
    static const std::pair<const char*, const char*> kTexts[] = {
        {"ctString", "String"}, {"ctDate", "Date and Time"}, {"ctConv", "Conversions"}, {"ctFormat", "Formatting"},
        {"ctMath", "Mathematical"}, {"ctOther", "Other"}, {"ctAggregate", "Aggregate"}};
    for (const auto& [k, text] : kTexts)
        if (key == k) return text;
    return key.data();
}

// Runs a built-in function by name, with no script object involved. The name must already be in
// upper case: "INTTOSTR" is found, whereas "IntToStr" returns false and leaves result untouched.
// Exceptions thrown by the function pass through to the caller.
bool CallSysFunction(std::string_view upperName, Variant::Array& params, Variant& result, const TFormatSettings& fs) {
    // DeleteStr has no table entry of its own, so the name is replaced before the lookup;
    // DeclareFunctions makes the same replacement.
    if (upperName == "DELETESTR") upperName = "DELETE";
    const auto& table = Functions();
    const auto it = table.find(upperName);
    if (it == table.end()) return false;
    // The entries work on pointers to the values, so whatever Put writes lands in params, where
    // the caller finds the changed var parameters. The pointers hold only as long as params is not
    // resized, and the slots are dropped when the call ends.
    std::vector<Variant*> slots;
    slots.reserve(params.size());
    for (Variant& v : params) slots.push_back(&v);
    it->second(TfsArgs(slots.data(), slots.size()), result, fs);
    return true;
}

}  // namespace lib

namespace {

// Declares each row of kDecls in the script and attaches its entry from Functions(). The
// constructor calls it last, when the types that the declarations name have been declared.
void DeclareFunctions(TfsScript& s) {
    for (const lib::TfsFunctionDecl& d : lib::kDecls) {
        std::string_view decl = d.Declaration;
        // Drops the leading word "function" or "procedure", after which the name ends at the first
        // bracket, colon, semicolon or blank. "function Date: TDateTime" gives "Date" and then the
        // key DATE. "procedure Randomize" has no such character left, so the whole rest is the
        // name.
        decl.remove_prefix(decl.find(' ') + 1);
        AnsiString upper = AnsiUpperCase(AnsiString(decl.substr(0, decl.find_first_of("(:; "))));
        if (upper == "DELETESTR") upper = "DELETE";
        // Called straight from the call site, with the user's settings as
        // they are at the call.
        TfsMethodHelper* m = s.DeclareMethod(d.Declaration, TfsCallMethodNewEvent(), d.Category, d.Description);
        // A missing key makes at() throw, so a row added to kDecls without an entry fails as soon
        // as the module is created and not at the first call from a script.
        m->Direct = lib::Functions().at(upper);
    }
    // A 64-bit integer keeps its digits rather than overflowing the
    // declared Integer.
    if (auto* m = dynamic_cast<TfsCustomVariable*>(s.Find("IntToStr")); m && m->ParamCount() == 1) {
        m->Params(0)->Typ = fvtInt64;
    }
    // ValidDate takes a date value as it is, not as the date-and-time text
    // the String parameter would make of it, and never raises.
    if (auto* m = dynamic_cast<TfsCustomVariable*>(s.Find("ValidDate")); m && m->ParamCount() == 1) {
        // The VALIDDATE entry hands the variant on unconverted, which is useful only while the
        // declared type leaves the value as it is.
        m->Params(0)->Typ = fvtVariant;
    }
}

}  // namespace

// Fills the script in a fixed sequence: types first, then constants, helpers and variables, the
// TObject class and finally the functions. A new type belongs at the top, ahead of the
// declarations that name it. The script must not be null, as it is dereferenced at once.
TfsSysFunctions::TfsSysFunctions(TfsScript* script) : TfsRTTIModule(script) {
    TfsScript& s = *script;
    // These names share one integer type, and nothing here gives Byte or Word a narrower range
    // than Integer.
    for (const char* n : {"Byte", "Word", "Integer", "Longint", "Cardinal", "TColor"}) s.DeclareType(n, fvtInt);
    s.DeclareType("Boolean", fvtBool);
    // Date types are declared as plain floats, so date arithmetic is number arithmetic: Now - 1 is
    // the same time one day earlier.
    for (const char* n : {"Real", "Single", "Double", "Extended", "Currency", "TDate", "TTime", "TDateTime"})
        s.DeclareType(n, fvtFloat);
    s.DeclareType("Char", fvtChar);
    s.DeclareType("String", fvtString);
    s.DeclareType("Variant", fvtVariant);
    s.DeclareType("Pointer", fvtVariant);
    s.DeclareType("Array", fvtArray);
    s.DeclareType("Constructor", fvtConstructor);
    s.DeclareType("Int64", fvtInt64);

    s.DeclareConstant("True", "Boolean", Variant(true));
    s.DeclareConstant("False", "Boolean", Variant(false));
    // Zero fits the way VarTypeCode reports object references, namely as integers, so VarType
    // gives 3 for nil as well.
    s.DeclareConstant("nil", "Variant", Variant(int32_t{0}));
    s.DeclareConstant("Null", "Variant", Variant::Null());
    // The values must stay in step with VarTypeCode, which returns some of them, and with
    // ElementOfKind, which accepts some as the Typ of VarArrayCreate. Others, such as varByRef,
    // are declared here but are not returned by VarType.
    static const std::pair<const char*, int32_t> kinds[] = {
        {"varEmpty", 0}, {"varNull", 1}, {"varSmallint", 2}, {"varInteger", 3}, {"varSingle", 4},
        {"varDouble", 5}, {"varCurrency", 6}, {"varDate", 7}, {"varOleStr", 8}, {"varDispatch", 9},
        {"varError", 10}, {"varBoolean", 11}, {"varVariant", 12}, {"varUnknown", 13}, {"varShortInt", 16},
        {"varByte", 17}, {"varWord", 18}, {"varLongWord", 19}, {"varInt64", 20}, {"varStrArg", 72},
        {"varString", 256}, {"varAny", 257}, {"varTypeMask", 4095}, {"varArray", 8192}, {"varByRef", 16384}};
    for (const auto& [name, value] : kinds) s.DeclareConstant(name, "Integer", Variant(value));

    s.Add("__StringHelper", std::make_unique<TfsStringHelper>());
    auto array = std::make_unique<TfsArrayHelper>("__ArrayHelper", fvtVariant, "Variant",
                                                  std::vector<std::pair<int32_t, int32_t>>{{0, 0}, {0, 0}, {0, 0}});
    array->Free = true;
    // An index may be any variant, and only the first is required; the others can be left out for
    // an array with fewer dimensions.
    for (int i = 0; i < array->ParamCount(); ++i) {
        array->Params(i)->Typ = fvtVariant;
        array->Params(i)->TypeName = "Variant";
        array->Params(i)->IsOptional = i > 0;
    }
    // The pointer is empty after this move, so all settings of the helper have to be made before
    // it.
    s.Add("__ArrayHelper", std::move(array));
    s.DeclareVariable("ExceptionClassName", "String", AnsiString());
    s.DeclareVariable("ExceptionMessage", "String", AnsiString());

    TfsClassVariable* obj = s.DeclareClass("TObject", "");
    // What gets created depends on the ClassRef of the class passed in as cls; the instance
    // argument is left unnamed because it is not needed.
    obj->AddConstructor("constructor Create", [](TObject*, TfsClassVariable* cls, const AnsiString&, Variant::Array&) {
        // A class the host registered for creation by name; others give nil.
        const TClassInfo* info = cls && cls->ClassRef ? cls->ClassRef : nullptr;
        // Covers both a class without a ClassRef and one whose class information does not allow
        // creation; the script receives a null object and no exception.
        if (!info || !info->CanCreate()) return Variant(static_cast<TObject*>(nullptr));
        // Releasing gives up the smart pointer's ownership, so the object lives on behind the bare
        // pointer in the result until something such as Free below destroys it.
        return Variant(info->Create().release());
    });
    obj->AddMethod("procedure Free", [](TObject* instance, TfsClassVariable*, const AnsiString&, Variant::Array&) {
        // A component is ended through its own Free, any other object by delete. A null instance
        // fails the cast and reaches delete, which does nothing for null, so freeing nil is
        // harmless.
        if (auto* c = dynamic_cast<TComponent*>(instance)) c->Free();
        else delete instance;
        // A procedure has no value of its own; Null fills the return type that methods share.
        return Variant::Null();
    });
    DeclareFunctions(s);
}

// Has the factory form that LibraryModules() collects; ownership of the new module passes to the
// caller, while the script is only referred to.
std::unique_ptr<TfsRTTIModule> fsCreateSysFunctions(TfsScript* script) {
    return std::make_unique<TfsSysFunctions>(script);
}
