/*
 * Makes display texts straight from stored row bytes, without asking the field object again for
 * each row. Bind does the checks once: it finds the value's slot, picks the kind of formatting and
 * copies the settings that kind needs. Append then switches on the kind for each row it is given.
 * The rows object and the format settings are held by pointer, so both must outlive the binding,
 * and changes made to the field after Bind show only when it is bound again.
 */
#include "platform/field_row_text.h"

#include <cstring>
#include <typeinfo>

#include "platform/field_text.h"

bool TFieldRowText::Bind(const TField& field, const TRowAccess& rows, const TFormatSettings& fs) {
    // Resetting FKind first means that any refusal leaves the object unbound, and Append then
    // writes nothing.
    FKind = TKind::None;
    if (field.HasTextHandler() || !rows.FieldSlot(field, FSlot)) return false;
    const TFieldType t = field.DataType();
    // typeid on a reference gives the object's real class, so a class derived from TStringField,
    // which might override GetText, fails the exact comparisons below and is refused.
    const std::type_info& cls = typeid(field);
    // Append copies fixed byte counts, such as 8 for a double, so a slot whose width differs from
    // DataSize must be refused.
    const bool inlineSlot = FSlot.Store == TFieldSlot::TStore::Inline && FSlot.Size == field.DataSize();
    TKind kind = TKind::None;
    switch (t) {
        case ftString: case ftFixedChar:
            if (cls == typeid(TStringField) && inlineSlot) kind = TKind::String;
            break;
        case ftWideString:
            if (cls == typeid(TWideStringField) && FSlot.Store == TFieldSlot::TStore::WideText) kind = TKind::Wide;
            break;
        case ftSmallint: case ftWord: case ftInteger: case ftAutoInc:
            if (cls == typeid(TIntegerField) && inlineSlot &&
                static_cast<const TIntegerField&>(field).DisplayFormat.empty())
                kind = t == ftSmallint ? TKind::Smallint : t == ftWord ? TKind::Word : TKind::Integer;
            break;
        case ftLargeint:
            if (cls == typeid(TLargeintField) && inlineSlot &&
                static_cast<const TLargeintField&>(field).DisplayFormat.empty())
                kind = TKind::Largeint;
            break;
        case ftFloat: case ftCurrency:
            if (cls == typeid(TFloatField) && inlineSlot) {
                const auto& f = static_cast<const TFloatField&>(field);
                // This break leaves the switch with kind still None, so the field is refused.
                if (!f.DisplayFormat.empty()) break;
                kind = f.Currency_ ? TKind::Currency : TKind::Float;
                FPrecision = f.Precision;
                FDecimals = fs.CurrencyDecimals;
            }
            break;
        case ftBoolean:
            if (cls == typeid(TBooleanField) && inlineSlot) {
                const auto& f = static_cast<const TBooleanField&>(field);
                kind = TKind::Boolean;
                FTrue = f.TrueText();
                FFalse = f.FalseText();
            }
            break;
        case ftDate: case ftTime: case ftDateTime:
            if (cls == typeid(TDateTimeField) && inlineSlot &&
                static_cast<const TDateTimeField&>(field).DisplayFormat.empty() &&
                IsStandardDateTime(TFieldText::DateKind(t), fs))
                kind = t == ftDate ? TKind::Date : t == ftTime ? TKind::Time : TKind::DateTime;
            break;
        case ftBlob: case ftMemo: case ftGraphic: case ftFmtMemo: case ftParadoxOle: case ftDBaseOle:
        case ftTypedBinary:
            if (cls == typeid(TBlobField) && FSlot.Store == TFieldSlot::TStore::Blob) {
                if (static_cast<const TBlobField&>(field).IsMemo()) {
                    kind = TKind::Memo;
                } else {
                    kind = TKind::Blob;
                    FTrue = TFieldText::BlobKind(t, true);
                    FFalse = TFieldText::BlobKind(t, false);
                }
            }
            break;
        default:
            break;
    }
    FKind = kind;
    FType = t;
    FRows = &rows;
    FFs = &fs;
    return kind != TKind::None;
}

// Call it only when IsDateTime() holds: StoredDateTime takes every type other than ftDate and
// ftTime for an 8-byte double. A stored time of 21600000 ms gives 0.25.
bool TFieldRowText::ReadDateTime(const char* row, TDateTime& v) const {
    if (!Present(row)) return false;
    v = TFieldText::StoredDateTime(FType, row + FSlot.ValueOffset);
    return true;
}

void TFieldRowText::Append(TCharBuffer& out, const char* row) const {
    if (!row) return;
    const char* value = row + FSlot.ValueOffset;
    // Blobs are handled before the presence test, since one without bytes still shows a text, such
    // as (graphic).
    switch (FKind) {
        case TKind::None:
            return;
        case TKind::Memo:
            out.Append(FRows->BlobAt(row, FSlot));
            return;
        case TKind::Blob:
            out.Append(FRows->BlobAt(row, FSlot).empty() ? FFalse : FTrue);
            return;
        default:
            break;
    }
    if (!Present(row)) return;
    switch (FKind) {
        case TKind::String:
            // strnlen stops at the slot's end, so a value without a terminator does not run into
            // the bytes after it.
            out.Append(std::string_view(value, strnlen(value, static_cast<size_t>(FSlot.Size))));
            return;
        case TKind::Wide: {
            std::u16string_view w = FRows->WideTextAt(row, FSlot);
            out.Commit(WideToAnsiTo(w, out.Room(w.size())));
            return;
        }
        case TKind::Smallint: case TKind::Word: case TKind::Integer: {
            int32_t v;
            // Copied with memcpy since a slot need not be aligned. The bytes FF FF show as 65535
            // in a word field and as -1 in a smallint.
            if (FKind == TKind::Smallint) { int16_t x; std::memcpy(&x, value, 2); v = x; }
            else if (FKind == TKind::Word) { uint16_t x; std::memcpy(&x, value, 2); v = x; }
            else std::memcpy(&v, value, 4);
            TFieldText::Integer(out, v);
            return;
        }
        case TKind::Largeint: {
            int64_t x;
            std::memcpy(&x, value, 8);
            TFieldText::Integer(out, x);
            return;
        }
        case TKind::Float: case TKind::Currency: {
            double v;
            std::memcpy(&v, value, 8);
            TFieldText::Float(out, v, FKind == TKind::Currency, FPrecision, FDecimals, *FFs);
            return;
        }
        case TKind::Boolean: {
            int16_t v;
            std::memcpy(&v, value, 2);
            // Any nonzero value counts as true, -1 as well as 1.
            out.Append(v ? FTrue : FFalse);
            return;
        }
        case TKind::Date: case TKind::Time: case TKind::DateTime:
            AppendStandardDateTime(out, TFieldText::StoredDateTime(FType, value), TFieldText::DateKind(FType), *FFs);
            return;
        default:
            return;
    }
}
