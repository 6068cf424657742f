// The display texts of field values, each kind's rule written once: the
// fields format their own values with these, and TFieldRowText formats
// the values it reads straight from stored rows with them.
#pragma once

#include <charconv>
#include <cstdint>
#include <cstring>

#include "platform/date_format.h"
#include "platform/field.h"
#include "platform/number_format.h"

struct TFieldText {
    // Inlined: exports write an integer per cell.
    template <class Int>
    [[gnu::always_inline]] static void Integer(TCharBuffer& out, Int v) {
        char* p = out.Room(21);
        out.Commit(std::to_chars(p, p + 21, v).ptr);
    }
    // Float, currency and BCD fields without a display format: the general
    // text of `precision` digits, or money with `decimals` decimals.
    static void Float(TCharBuffer& out, double v, bool currency, int precision, int decimals,
                      const TFormatSettings& fs) {
        if (currency) AppendFloatCurrency(out, v, precision, decimals, fs);
        else AppendFloatGeneral(out, v, precision, fs);
    }
    // The picture kind of a date or time field for the standard date text:
    // 'd' (ShortDateFormat), 't' (LongTimeFormat) or 'c'.
    static char DateKind(TFieldType t) { return t == ftDate ? 'd' : t == ftTime ? 't' : 'c'; }
    // The value of a date or time field's native form: a day number, the
    // milliseconds of the day, or milliseconds since day 1 (0 when invalid).
    static TDateTime StoredDateTime(TFieldType t, const char* value) {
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
    // Blobs other than memos show their kind, in capitals when they hold
    // something: "(BLOB)", "(graphic)".
    static AnsiString BlobKind(TFieldType t, bool hasData);
    // What `write` appends to a buffer, as a string; no allocation for a
    // short text.
    template <class Fn>
    static AnsiString Text(Fn&& write) {
        char small[64];
        TCharBuffer b(small, sizeof small);
        write(b);
        return AnsiString(b.View());
    }
};
