#include "platform/field_text.h"

#include <charconv>
#include <cstring>

void TFieldText::Integer(TCharBuffer& out, int64_t v) {
    char* p = out.Room(21);
    out.Commit(std::to_chars(p, p + 21, v).ptr);
}

void TFieldText::Float(TCharBuffer& out, double v, bool currency, int precision, int decimals,
                       const TFormatSettings& fs) {
    if (currency) AppendFloatCurrency(out, v, precision, decimals, fs);
    else AppendFloatGeneral(out, v, precision, fs);
}

TDateTime TFieldText::StoredDateTime(TFieldType t, const char* value) {
    if (t == ftDate) {
        int32_t d;
        std::memcpy(&d, value, 4);
        return static_cast<double>(d) - DateDelta;
    }
    if (t == ftTime) {
        int32_t ms;
        std::memcpy(&ms, value, 4);
        return static_cast<double>(ms) / MSecsPerDay;
    }
    double ms;
    std::memcpy(&ms, value, 8);
    TDateTime v;
    return TryMSecsToDateTime(ms, v) ? v : 0;
}

AnsiString TFieldText::BlobKind(TFieldType t, bool hasData) {
    const std::string name = FieldTypeName(t) + 2;  // without "ft"
    return "(" + (hasData ? AnsiUpperCase(name) : AnsiLowerCase(name)) + ")";
}
