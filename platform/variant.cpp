#include "platform/variant.h"

#include <cmath>
#include <limits>

#include "platform/exception.h"
#include "platform/format_settings.h"

namespace {
[[noreturn]] void CastError() { throw EVariantError(msg::InvalidVarCast); }

double StrToDoubleOrFail(const AnsiString& s) {
    double d;
    if (TryStrToFloat(s, d)) return d;
    int64_t i;
    if (TryStrToInt64(s, i)) return static_cast<double>(i);
    CastError();
}

int64_t RoundToInt64(double d) {
    // Banker's rounding, as the platform rounds floats to integers.
    double r = std::nearbyint(d);
    if (!(r >= -9.2233720368547758e18 && r < 9.2233720368547758e18)) CastError();
    return static_cast<int64_t>(r);
}
}  // namespace

bool Variant::IsNumeric() const {
    switch (Type()) {
        case TVarType::varBoolean: case TVarType::varInteger: case TVarType::varInt64:
        case TVarType::varDouble: case TVarType::varDate: case TVarType::varCurrency:
            return true;
        default: return false;
    }
}

bool Variant::IsOrdinal() const {
    switch (Type()) {
        case TVarType::varBoolean: case TVarType::varInteger: case TVarType::varInt64: return true;
        default: return false;
    }
}

bool Variant::AsBoolean() const {
    switch (Type()) {
        case TVarType::varEmpty: return false;
        case TVarType::varBoolean: return std::get<bool>(FData);
        case TVarType::varString: case TVarType::varOleStr: {
            AnsiString s = AsString();
            if (SameText(s, "true")) return true;
            if (SameText(s, "false")) return false;
            return AsDouble() != 0;
        }
        case TVarType::varNull: case TVarType::varObject: case TVarType::varDispatch:
        case TVarType::varArray: CastError();
        default: return AsDouble() != 0;
    }
}

int64_t Variant::AsInt64() const {
    switch (Type()) {
        case TVarType::varEmpty: return 0;
        case TVarType::varBoolean: return std::get<bool>(FData) ? -1 : 0;
        case TVarType::varInteger: return std::get<int32_t>(FData);
        case TVarType::varInt64: return std::get<int64_t>(FData);
        case TVarType::varDouble: return RoundToInt64(std::get<double>(FData));
        case TVarType::varDate: return RoundToInt64(std::get<DateTag>(FData).Value);
        case TVarType::varCurrency: return RoundToInt64(std::get<Currency>(FData).ToDouble());
        case TVarType::varString: case TVarType::varOleStr: {
            AnsiString s = AsString();
            int64_t i;
            if (TryStrToInt64(s, i)) return i;
            return RoundToInt64(StrToDoubleOrFail(s));
        }
        default: CastError();
    }
}

int32_t Variant::AsInteger() const {
    int64_t v = AsInt64();
    if (Type() == TVarType::varBoolean) return static_cast<int32_t>(v);
    if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()) CastError();
    return static_cast<int32_t>(v);
}

double Variant::AsDouble() const {
    switch (Type()) {
        case TVarType::varEmpty: return 0;
        case TVarType::varBoolean: return std::get<bool>(FData) ? -1 : 0;
        case TVarType::varInteger: return std::get<int32_t>(FData);
        case TVarType::varInt64: return static_cast<double>(std::get<int64_t>(FData));
        case TVarType::varDouble: return std::get<double>(FData);
        case TVarType::varDate: return std::get<DateTag>(FData).Value;
        case TVarType::varCurrency: return std::get<Currency>(FData).ToDouble();
        case TVarType::varString: case TVarType::varOleStr: {
            AnsiString s = AsString();
            TDateTime d;
            double f;
            if (TryStrToFloat(s, f)) return f;
            int64_t i;
            if (TryStrToInt64(s, i)) return static_cast<double>(i);
            if (TryStrToDateTime(s, d)) return d;
            CastError();
        }
        default: CastError();
    }
}

double Variant::AsDate() const {
    if (IsString()) {
        TDateTime d;
        if (TryStrToDateTime(AsString(), d)) return d;
        CastError();
    }
    return AsDouble();
}

Currency Variant::AsCurrency() const {
    if (Type() == TVarType::varCurrency) return std::get<Currency>(FData);
    if (Type() == TVarType::varInteger || Type() == TVarType::varInt64)
        return Currency{AsInt64() * 10000};
    return Currency::FromDouble(AsDouble());
}

AnsiString Variant::AsString() const {
    switch (Type()) {
        case TVarType::varEmpty: case TVarType::varNull: return {};
        case TVarType::varBoolean: return std::get<bool>(FData) ? "True" : "False";
        case TVarType::varInteger: return IntToStr(std::get<int32_t>(FData));
        case TVarType::varInt64: return IntToStr(std::get<int64_t>(FData));
        case TVarType::varDouble: return FloatToStr(std::get<double>(FData));
        case TVarType::varDate: return DateTimeToStr(std::get<DateTag>(FData).Value);
        case TVarType::varCurrency:
            return FloatToStr(std::get<Currency>(FData).ToDouble());
        case TVarType::varString: return std::get<AnsiString>(FData);
        case TVarType::varOleStr: return WideToAnsi(std::get<WideString>(FData));
        default: CastError();
    }
}

WideString Variant::AsWideString() const {
    if (Type() == TVarType::varOleStr) return std::get<WideString>(FData);
    return AnsiToWide(AsString());
}

TObject* Variant::AsObject() const {
    if (Type() == TVarType::varObject) return std::get<TObject*>(FData);
    if (IsEmptyOrNull()) return nullptr;
    CastError();
}

const Variant::Array& Variant::AsArray() const {
    if (Type() != TVarType::varArray) CastError();
    return *std::get<std::shared_ptr<Array>>(FData);
}

bool Variant::operator==(const Variant& o) const {
    if (Type() != o.Type()) return false;
    if (IsArray()) return AsArray() == o.AsArray();
    switch (Type()) {
        case TVarType::varEmpty: case TVarType::varNull: return true;
        case TVarType::varDate: return std::get<DateTag>(FData).Value == std::get<DateTag>(o.FData).Value;
        case TVarType::varDispatch: return std::get<DispatchTag>(FData).Ptr == std::get<DispatchTag>(o.FData).Ptr;
        default: return FData == o.FData;
    }
}
