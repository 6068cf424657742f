// Display texts of fields made straight from a data set's stored rows.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/field.h"
#include "platform/locale_settings.h"
#include "platform/row_access.h"

// A field's display text made straight from stored rows: bound once to a
// field, then asked for many rows. It gives exactly the field's
// DisplayText for the record of the row. Bind refuses a field whose text
// needs the general path: a text handler, a display format, pictures
// other than the usual ones, a field class of its own, or a value the
// rows do not hold.
class TFieldRowText {
public:
    bool Bind(const TField& field, const TRowAccess& rows, const TFormatSettings& fs = FormatSettings());
    bool Bound() const { return FKind != TKind::None; }
    // Appends the text of the field in `row`; nothing for no row.
    void Append(TCharBuffer& out, const char* row) const;
    // Date and time fields: the value as the field reads it; false when null.
    bool IsDateTime() const { return FKind == TKind::Date || FKind == TKind::Time || FKind == TKind::DateTime; }
    bool ReadDateTime(const char* row, TDateTime& v) const;

private:
    enum class TKind : uint8_t {
        None, String, Wide, Smallint, Word, Integer, Largeint, Float, Currency, Boolean,
        Date, Time, DateTime, Memo, Blob
    };
    bool Present(const char* row) const { return row && row[FSlot.PresenceOffset] != 0; }
    TKind FKind = TKind::None;
    TFieldType FType = ftUnknown;
    TFieldSlot FSlot;
    const TRowAccess* FRows = nullptr;
    const TFormatSettings* FFs = nullptr;
    int FPrecision = 15;
    int FDecimals = 2;
    // Boolean: the two words; other blobs: the texts with and without bytes.
    AnsiString FTrue, FFalse;
};
