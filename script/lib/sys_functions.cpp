#include "script/lib/sys_functions.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cmath>
#include <random>
#include <unordered_map>

#include "platform/date_format.h"
#include "platform/date_time.h"
#include "platform/exception.h"
#include "platform/number_format.h"
#include "script/lib/lib_convert.h"
#include "script/lib/lib_format.h"
#include "script/lib/lib_mask.h"
#include "script/lib/lib_strings.h"

namespace lib {
namespace {

const TfsFunctionDecl kDecls[] = {
    {"function IntToStr(i: Integer): String", "ctConv"},
    {"function FloatToStr(e: Extended): String", "ctConv"},
    {"function DateToStr(e: Extended): String", "ctConv"},
    {"function TimeToStr(e: Extended): String", "ctConv"},
    {"function DateTimeToStr(e: Extended): String", "ctConv"},
    {"function VarToStr(v: Variant): String", "ctConv"},
    {"function StrToInt(s: String): Integer", "ctConv"},
    {"function StrToFloat(s: String): Extended", "ctConv"},
    {"function StrToDate(s: String): Extended", "ctConv"},
    {"function StrToTime(s: String): Extended", "ctConv"},
    {"function StrToDateTime(s: String): Extended", "ctConv"},
    {"function Format(Fmt: String; Args: array): String", "ctFormat"},
    {"function FormatFloat(Fmt: String; Value: Extended): String", "ctFormat"},
    {"function FormatDateTime(Fmt: String; DateTime: TDateTime): String", "ctFormat"},
    {"function FormatMaskText(EditMask: string; Value: string): string", "ctFormat"},
    {"function EncodeDate(Year, Month, Day: Word): TDateTime", "ctDate"},
    {"procedure DecodeDate(Date: TDateTime; var Year, Month, Day: Word)", "ctDate"},
    {"function EncodeTime(Hour, Min, Sec, MSec: Word): TDateTime", "ctDate"},
    {"procedure DecodeTime(Time: TDateTime; var Hour, Min, Sec, MSec: Word)", "ctDate"},
    {"function Date: TDateTime", "ctDate"},
    {"function Time: TDateTime", "ctDate"},
    {"function Now: TDateTime", "ctDate"},
    {"function DayOfWeek(aDate: TDateTime): Integer", "ctDate"},
    {"function IsLeapYear(Year: Word): Boolean", "ctDate"},
    {"function DaysInMonth(nYear, nMonth: Integer): Integer", "ctDate"},
    {"function Length(s: Variant): Integer", "ctString"},
    {"function Copy(s: String; from, count: Integer): String", "ctString"},
    {"function Pos(substr, s: String): Integer", "ctString"},
    {"procedure Delete(var s: String; from, count: Integer)", "ctString"},
    {"procedure DeleteStr(var s: String; from, count: Integer)", "ctString"},
    {"procedure Insert(s: String; var s2: String; pos: Integer)", "ctString"},
    {"function Uppercase(s: String): String", "ctString"},
    {"function Lowercase(s: String): String", "ctString"},
    {"function Trim(s: String): String", "ctString"},
    {"function NameCase(s: String): String", "ctString"},
    {"function CompareText(s, s1: String): Integer", "ctString"},
    {"function Chr(i: Integer): Char", "ctString"},
    {"function Ord(ch: Char): Integer", "ctString"},
    {"procedure SetLength(var S: Variant; L: Integer)", "ctString"},
    {"function Round(e: Extended): Integer", "ctMath"},
    {"function Trunc(e: Extended): Integer", "ctMath"},
    {"function Int(e: Extended): Integer", "ctMath"},
    {"function Frac(X: Extended): Extended", "ctMath"},
    {"function Sqrt(e: Extended): Extended", "ctMath"},
    {"function Abs(e: Extended): Extended", "ctMath"},
    {"function Sin(e: Extended): Extended", "ctMath"},
    {"function Cos(e: Extended): Extended", "ctMath"},
    {"function ArcTan(X: Extended): Extended", "ctMath"},
    {"function Tan(X: Extended): Extended", "ctMath"},
    {"function Exp(X: Extended): Extended", "ctMath"},
    {"function Ln(X: Extended): Extended", "ctMath"},
    {"function Pi: Extended", "ctMath"},
    {"procedure Inc(var i: Integer; incr: Integer = 1)", "ctOther"},
    {"procedure Dec(var i: Integer; decr: Integer = 1)", "ctOther"},
    {"procedure RaiseException(Param: String)", "ctOther"},
    {"procedure ShowMessage(Msg: Variant)", "ctOther"},
    {"procedure Randomize", "ctOther"},
    {"function Random: Extended", "ctOther"},
    {"function ValidInt(cInt: String): Boolean", "ctOther"},
    {"function ValidFloat(cFlt: String): Boolean", "ctOther"},
    {"function ValidDate(cDate: String): Boolean", "ctOther"},
    {"function ExtractFilePath(const FileName: string): string;", "ctOther"},
    {"function CreateOleObject(ClassName: String): Variant", "ctOther"},
    {"function VarArrayCreate(Bounds: Array; Typ: Integer): Variant", "ctOther"},
    {"function VarType(V: Variant): Integer", "ctOther"},
};

// Parameter i, or Empty when the caller passed fewer (defaults are the
// interpreter's business; this keeps a short call from reading past the end).
const Variant& Param(const Variant::Array& p, size_t i) {
    static const Variant kEmpty;
    return i < p.size() ? p[i] : kEmpty;
}

int32_t Int(const Variant::Array& p, size_t i) { return static_cast<int32_t>(Param(p, i).AsInt64()); }
double Float(const Variant::Array& p, size_t i) { return Param(p, i).AsDouble(); }
AnsiString Str(const Variant::Array& p, size_t i) { return Param(p, i).AsString(); }

void Put(Variant::Array& p, size_t i, Variant v) {
    if (i < p.size()) p[i] = std::move(v);
}

std::mt19937_64& Generator() {
    // One generator per thread: reports prepare on threads of their own.
    thread_local std::mt19937_64 generator(5489u);
    return generator;
}

TDateTime Now() {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const time_t secs = system_clock::to_time_t(now);
    tm local{};
    localtime_r(&secs, &local);
    const auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    return ::EncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday) +
           ::EncodeTime(local.tm_hour, local.tm_min, std::min(local.tm_sec, 59), static_cast<int>(ms)) ;
}

// Kind codes of the script's variant constants.
int VarTypeCode(const Variant& v) {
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
    case TVarType::varObject: return 13;  // an object reference is no automation interface
    case TVarType::varInt64: return 20;
    case TVarType::varString: return 256;
    case TVarType::varArray: return 8192 | 12;
    }
    return 0;
}

// i + delta by the variant rules: integers stay integers while they fit.
Variant Add(const Variant& v, const Variant& delta) {
    if ((v.IsOrdinal() || v.IsEmpty()) && delta.IsOrdinal()) {
        const int64_t a = v.AsInt64(), b = delta.AsInt64();
        int64_t r;
        if (!__builtin_add_overflow(a, b, &r)) {
            if (r >= INT32_MIN && r <= INT32_MAX && v.Type() != TVarType::varInt64) return Variant(static_cast<int32_t>(r));
            return Variant(r);
        }
    }
    return Variant(v.AsDouble() + delta.AsDouble());
}

// A variant array for each dimension's low and high bound in turn; the
// platform's arrays start at 0, so a dimension holds high - low + 1 items.
Variant MakeArray(const Variant& bounds, size_t dim) {
    const size_t count = static_cast<size_t>(bounds.ArrayCount());
    if (dim * 2 + 1 >= count) return Variant();
    const int64_t low = bounds[static_cast<int>(dim * 2)].AsInt64(), high = bounds[static_cast<int>(dim * 2 + 1)].AsInt64();
    if (high - low + 1 > (1 << 26)) throw EVariantError("Variant array bounds are too large");
    Variant::Array items(static_cast<size_t>(std::max<int64_t>(high - low + 1, 0)));
    if (dim * 2 + 3 < count)
        for (Variant& item : items) item = MakeArray(bounds, dim + 1);
    return Variant(std::move(items));
}

using Fn = void (*)(Variant::Array& p, Variant& r, const TFormatSettings& fs);

const std::unordered_map<std::string_view, Fn>& Functions() {
    static const std::unordered_map<std::string_view, Fn> table = {
        {"INTTOSTR", [](Variant::Array& p, Variant& r, const TFormatSettings&) { r = IntToStr(Int(p, 0)); }},
        {"FLOATTOSTR", [](Variant::Array& p, Variant& r, const TFormatSettings& fs) { r = FloatToStr(Float(p, 0), fs); }},
        {"DATETOSTR", [](Variant::Array& p, Variant& r, const TFormatSettings& fs) { r = DateToStr(Float(p, 0), fs); }},
        {"TIMETOSTR", [](Variant::Array& p, Variant& r, const TFormatSettings& fs) { r = TimeToStr(Float(p, 0), fs); }},
        {"DATETIMETOSTR",
         [](Variant::Array& p, Variant& r, const TFormatSettings& fs) { r = DateTimeToStr(Float(p, 0), fs); }},
        {"VARTOSTR", [](Variant::Array& p, Variant& r, const TFormatSettings&) { r = lib::VarToStr(Param(p, 0)); }},
        {"STRTOINT", [](Variant::Array& p, Variant& r, const TFormatSettings&) { r = lib::StrToInt(Str(p, 0)); }},
        {"STRTOFLOAT", [](Variant::Array& p, Variant& r, const TFormatSettings& fs) { r = lib::StrToFloat(Str(p, 0), fs); }},
        {"STRTODATE", [](Variant::Array& p, Variant& r, const TFormatSettings& fs) { r = lib::StrToDate(Str(p, 0), fs); }},
        {"STRTOTIME", [](Variant::Array& p, Variant& r, const TFormatSettings& fs) { r = lib::StrToTime(Str(p, 0), fs); }},
        {"STRTODATETIME",
         [](Variant::Array& p, Variant& r, const TFormatSettings& fs) { r = lib::StrToDateTime(Str(p, 0), fs); }},
        {"FORMAT",
         [](Variant::Array& p, Variant& r, const TFormatSettings& fs) {
             const Variant& args = Param(p, 1);
             r = lib::Format(Str(p, 0), args.IsArray() ? args.AsArray() : Variant::Array{}, fs);
         }},
        {"FORMATFLOAT",
         [](Variant::Array& p, Variant& r, const TFormatSettings& fs) { r = ::FormatFloat(Str(p, 0), Float(p, 1), fs); }},
        {"FORMATDATETIME",
         [](Variant::Array& p, Variant& r, const TFormatSettings& fs) {
             r = ::FormatDateTime(Str(p, 0), Float(p, 1), fs);
         }},
        {"FORMATMASKTEXT",
         [](Variant::Array& p, Variant& r, const TFormatSettings& fs) { r = lib::FormatMaskText(Str(p, 0), Str(p, 1), fs); }},
        {"ENCODEDATE",
         [](Variant::Array& p, Variant& r, const TFormatSettings&) { r = ::EncodeDate(Int(p, 0), Int(p, 1), Int(p, 2)); }},
        {"DECODEDATE",
         [](Variant::Array& p, Variant&, const TFormatSettings&) {
             int y, m, d;
             ::DecodeDate(Float(p, 0), y, m, d);
             Put(p, 1, y);
             Put(p, 2, m);
             Put(p, 3, d);
         }},
        {"ENCODETIME",
         [](Variant::Array& p, Variant& r, const TFormatSettings&) {
             r = ::EncodeTime(Int(p, 0), Int(p, 1), Int(p, 2), Int(p, 3));
         }},
        {"DECODETIME",
         [](Variant::Array& p, Variant&, const TFormatSettings&) {
             int h, n, s, ms;
             ::DecodeTime(Float(p, 0), h, n, s, ms);
             Put(p, 1, h);
             Put(p, 2, n);
             Put(p, 3, s);
             Put(p, 4, ms);
         }},
        {"DATE", [](Variant::Array&, Variant& r, const TFormatSettings&) { r = std::floor(Now()); }},
        {"TIME",
         [](Variant::Array&, Variant& r, const TFormatSettings&) {
             const double now = Now();
             r = now - std::floor(now);
         }},
        {"NOW", [](Variant::Array&, Variant& r, const TFormatSettings&) { r = Now(); }},
        {"DAYOFWEEK", [](Variant::Array& p, Variant& r, const TFormatSettings&) { r = ::DayOfWeek(Float(p, 0)); }},
        {"ISLEAPYEAR", [](Variant::Array& p, Variant& r, const TFormatSettings&) { r = ::IsLeapYear(Int(p, 0)); }},
        {"DAYSINMONTH",
         [](Variant::Array& p, Variant& r, const TFormatSettings&) { r = lib::DaysInMonth(Int(p, 0), Int(p, 1)); }},
        {"LENGTH", [](Variant::Array& p, Variant& r, const TFormatSettings&) { r = lib::Length(Param(p, 0)); }},
        {"COPY", [](Variant::Array& p, Variant& r, const TFormatSettings&) { r = lib::Copy(Str(p, 0), Int(p, 1), Int(p, 2)); }},
        {"POS", [](Variant::Array& p, Variant& r, const TFormatSettings&) { r = lib::Pos(Str(p, 0), Str(p, 1)); }},
        {"DELETE",
         [](Variant::Array& p, Variant&, const TFormatSettings&) {
             AnsiString s = Str(p, 0);
             lib::Delete(s, Int(p, 1), Int(p, 2));
             Put(p, 0, std::move(s));
         }},
        {"INSERT",
         [](Variant::Array& p, Variant&, const TFormatSettings&) {
             AnsiString s = Str(p, 1);
             lib::Insert(Str(p, 0), s, Int(p, 2));
             Put(p, 1, std::move(s));
         }},
        {"UPPERCASE", [](Variant::Array& p, Variant& r, const TFormatSettings&) { r = lib::Uppercase(Str(p, 0)); }},
        {"LOWERCASE", [](Variant::Array& p, Variant& r, const TFormatSettings&) { r = lib::Lowercase(Str(p, 0)); }},
        {"TRIM", [](Variant::Array& p, Variant& r, const TFormatSettings&) { r = lib::Trim(Str(p, 0)); }},
        {"NAMECASE", [](Variant::Array& p, Variant& r, const TFormatSettings&) { r = lib::NameCase(Str(p, 0)); }},
        {"COMPARETEXT", [](Variant::Array& p, Variant& r, const TFormatSettings&) { r = lib::CompareText(Str(p, 0), Str(p, 1)); }},
        {"CHR", [](Variant::Array& p, Variant& r, const TFormatSettings&) { r = lib::Chr(Int(p, 0)); }},
        {"ORD", [](Variant::Array& p, Variant& r, const TFormatSettings&) { r = lib::Ord(Str(p, 0)); }},
        {"SETLENGTH",
         [](Variant::Array& p, Variant&, const TFormatSettings&) {
             const Variant& v = Param(p, 0);
             const int32_t length = Int(p, 1);
             if (v.IsString() || v.IsEmptyOrNull()) {
                 AnsiString s = v.AsString();
                 lib::SetLength(s, length);
                 Put(p, 0, std::move(s));
             } else {
                 Variant::Array items = v.IsArray() ? v.AsArray() : Variant::Array{};
                 items.resize(static_cast<size_t>(std::max(length, 0)));
                 Put(p, 0, std::move(items));
             }
         }},
        {"ROUND",
         [](Variant::Array& p, Variant& r, const TFormatSettings&) {
             const int64_t v = lib::Round(Float(p, 0));
             r = v >= INT32_MIN && v <= INT32_MAX ? Variant(static_cast<int32_t>(v)) : Variant(v);
         }},
        {"TRUNC",
         [](Variant::Array& p, Variant& r, const TFormatSettings&) {
             const int64_t v = lib::Trunc(Float(p, 0));
             r = v >= INT32_MIN && v <= INT32_MAX ? Variant(static_cast<int32_t>(v)) : Variant(v);
         }},
        {"INT", [](Variant::Array& p, Variant& r, const TFormatSettings&) { r = lib::Int(Float(p, 0)); }},
        {"FRAC", [](Variant::Array& p, Variant& r, const TFormatSettings&) { r = lib::Frac(Float(p, 0)); }},
        {"SQRT", [](Variant::Array& p, Variant& r, const TFormatSettings&) { r = std::sqrt(Float(p, 0)); }},
        {"ABS", [](Variant::Array& p, Variant& r, const TFormatSettings&) { r = std::fabs(Float(p, 0)); }},
        {"SIN", [](Variant::Array& p, Variant& r, const TFormatSettings&) { r = std::sin(Float(p, 0)); }},
        {"COS", [](Variant::Array& p, Variant& r, const TFormatSettings&) { r = std::cos(Float(p, 0)); }},
        {"ARCTAN", [](Variant::Array& p, Variant& r, const TFormatSettings&) { r = std::atan(Float(p, 0)); }},
        {"TAN",
         [](Variant::Array& p, Variant& r, const TFormatSettings&) { r = std::sin(Float(p, 0)) / std::cos(Float(p, 0)); }},
        {"EXP", [](Variant::Array& p, Variant& r, const TFormatSettings&) { r = std::exp(Float(p, 0)); }},
        {"LN", [](Variant::Array& p, Variant& r, const TFormatSettings&) { r = std::log(Float(p, 0)); }},
        {"PI", [](Variant::Array&, Variant& r, const TFormatSettings&) { r = 3.1415926535897932385; }},
        {"INC",
         [](Variant::Array& p, Variant&, const TFormatSettings&) {
             Put(p, 0, Add(Param(p, 0), p.size() > 1 ? p[1] : Variant(1)));
         }},
        {"DEC",
         [](Variant::Array& p, Variant&, const TFormatSettings&) {
             const Variant delta = p.size() > 1 ? p[1] : Variant(1);
             Put(p, 0, Add(Param(p, 0), delta.IsOrdinal() ? Variant(-delta.AsInt64()) : Variant(-delta.AsDouble())));
         }},
        {"RAISEEXCEPTION", [](Variant::Array& p, Variant&, const TFormatSettings&) { throw Exception(AnsiToUtf8(Str(p, 0))); }},
        {"RANDOMIZE",
         [](Variant::Array&, Variant&, const TFormatSettings&) {
             Generator().seed(static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
         }},
        {"RANDOM",
         [](Variant::Array&, Variant& r, const TFormatSettings&) {
             r = std::uniform_real_distribution<double>(0.0, 1.0)(Generator());
         }},
        {"VALIDINT", [](Variant::Array& p, Variant& r, const TFormatSettings&) { r = lib::ValidInt(Str(p, 0)); }},
        {"VALIDFLOAT", [](Variant::Array& p, Variant& r, const TFormatSettings& fs) { r = lib::ValidFloat(Str(p, 0), fs); }},
        {"VALIDDATE", [](Variant::Array& p, Variant& r, const TFormatSettings& fs) { r = lib::ValidDate(Param(p, 0), fs); }},
        {"EXTRACTFILEPATH", [](Variant::Array& p, Variant& r, const TFormatSettings&) { r = lib::ExtractFilePath(Str(p, 0)); }},
        {"CREATEOLEOBJECT",
         [](Variant::Array& p, Variant&, const TFormatSettings&) -> void {
             throw Exception("Cannot create automation object " + AnsiToUtf8(Str(p, 0)) +
                             ": automation is not available on this system");
         }},
        {"VARARRAYCREATE", [](Variant::Array& p, Variant& r, const TFormatSettings&) { r = MakeArray(Param(p, 0), 0); }},
        {"VARTYPE", [](Variant::Array& p, Variant& r, const TFormatSettings&) { r = VarTypeCode(Param(p, 0)); }},
    };
    return table;
}

}  // namespace

std::span<const TfsFunctionDecl> SysFunctionDecls() { return kDecls; }

bool CallSysFunction(std::string_view upperName, Variant::Array& params, Variant& result, const TFormatSettings& fs) {
    if (upperName == "DELETESTR") upperName = "DELETE";
    const auto& table = Functions();
    const auto it = table.find(upperName);
    if (it == table.end()) return false;
    it->second(params, result, fs);
    return true;
}

}  // namespace lib
