// The tagged value in which field values, expression results and property
// values travel. Scalars are held inline; strings and arrays on the heap.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "platform/bcd.h"
#include "platform/strings.h"

class TObject;

enum class TVarType : uint8_t {
    varEmpty, varNull, varBoolean, varInteger, varInt64, varDouble, varDate,
    varCurrency, varString, varOleStr, varObject, varDispatch, varArray
};

class Variant {
public:
    struct NullTag { bool operator==(const NullTag&) const = default; };
    struct DateTag { double Value; bool operator==(const DateTag&) const = default; };
    struct DispatchTag { void* Ptr; bool operator==(const DispatchTag&) const = default; };
    using Array = std::vector<Variant>;

    Variant() = default;
    Variant(NullTag) : FData(NullTag{}) {}
    Variant(bool v) : FData(v) {}
    Variant(int32_t v) : FData(v) {}
    Variant(int64_t v) : FData(v) {}
    Variant(double v) : FData(v) {}
    Variant(Currency v) : FData(v) {}
    Variant(const char* v) : FData(AnsiString(v)) {}
    Variant(AnsiString v) : FData(std::move(v)) {}
    Variant(WideString v) : FData(std::move(v)) {}
    Variant(TObject* v) : FData(v) {}
    Variant(Array v) : FData(std::make_shared<Array>(std::move(v))) {}

    static Variant Null() { return Variant(NullTag{}); }
    static Variant FromDate(double d) { Variant v; v.FData = DateTag{d}; return v; }
    static Variant FromDispatch(void* p) { Variant v; v.FData = DispatchTag{p}; return v; }

    TVarType Type() const { return static_cast<TVarType>(FData.index()); }
    bool IsEmpty() const { return Type() == TVarType::varEmpty; }
    bool IsNull() const { return Type() == TVarType::varNull; }
    bool IsEmptyOrNull() const { return IsEmpty() || IsNull(); }
    bool IsString() const { return Type() == TVarType::varString || Type() == TVarType::varOleStr; }
    bool IsNumeric() const;  // integer, double, currency, date, boolean
    bool IsOrdinal() const;  // boolean and integers
    bool IsArray() const { return Type() == TVarType::varArray; }

    // Conversions; EVariantError ("Invalid variant type conversion") when a
    // value cannot become the target type. Null converts to nothing but text.
    bool AsBoolean() const;
    int32_t AsInteger() const;
    int64_t AsInt64() const;
    double AsDouble() const;
    double AsDate() const;
    Currency AsCurrency() const;
    AnsiString AsString() const;     // Empty and Null give ""
    WideString AsWideString() const;
    TObject* AsObject() const;
    const Array& AsArray() const;
    int ArrayCount() const { return IsArray() ? static_cast<int>(AsArray().size()) : 0; }
    const Variant& operator[](int i) const { return AsArray().at(static_cast<size_t>(i)); }

    bool operator==(const Variant& o) const;

private:
    std::variant<std::monostate, NullTag, bool, int32_t, int64_t, double, DateTag, Currency,
                 AnsiString, WideString, TObject*, DispatchTag, std::shared_ptr<Array>>
        FData;
};

// Text of a value the way the platform shows it (dates per FormatSettings).
inline AnsiString VarToStr(const Variant& v) { return v.AsString(); }
