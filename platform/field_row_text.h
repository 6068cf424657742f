// Display texts of fields made straight from a data set's stored rows,
// and the access to those rows that a data set may offer.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/field.h"
#include "platform/format_settings.h"

// Where a field's value lies in a data set's stored rows.
struct TFieldSlot {
    enum class TStore : uint8_t { Inline, WideText, Blob };
    TStore Store = TStore::Inline;
    int PresenceOffset = 0;  // Inline and WideText: a zero byte there means null
    int ValueOffset = 0;     // Inline: the value; WideText and Blob: its reference
    int Size = 0;            // Inline: bytes of the value
};

// Read access to the rows of a data set that keeps its records as fixed
// byte rows: exports read millions of values this way, without moving the
// cursor or asking each field. Reading is safe from several threads once
// the rows have been found.
class TRowAccess {
public:
    // The stored row of a record handle, as PeekRecord finds it; nullptr
    // when there is none.
    virtual const char* RowOfHandle(int64_t handle) const = 0;
    // Where `field` lies in the rows; false when it is not stored there.
    virtual bool FieldSlot(const TField& field, TFieldSlot& slot) const = 0;
    // The wide text or the blob bytes a slot of `row` refers to.
    virtual std::u16string_view WideTextAt(const char* row, const TFieldSlot& slot) const = 0;
    virtual std::string_view BlobAt(const char* row, const TFieldSlot& slot) const = 0;

protected:
    ~TRowAccess() = default;
};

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
