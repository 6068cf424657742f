/*
 * Turns the stored bytes of a data set's column into typed values and text, and back. Fields keep
 * no value of their own: reads go through GetData, or GetBlobData for blobs, and writes through
 * SetData or SetBlobData, while the typed accessors encode and decode the buffer in between. A
 * false result from GetData stands for null, and SetData(nullptr) stores null. The base class
 * refuses conversions, and subclasses override those their type supports. Definitions build a
 * field of the fitting class, then name and size it before it joins its data set.
 */
#include "platform/field.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "platform/dataset.h"
#include "platform/exception.h"
#include "platform/field_text.h"

namespace {
// Indexed directly by the TFieldType value, so the order must follow the enumeration, with
// ftLargeint last at index 25.
const char* const kTypeNames[] = {
    "ftUnknown", "ftString", "ftSmallint", "ftInteger", "ftWord", "ftBoolean", "ftFloat",
    "ftCurrency", "ftBCD", "ftDate", "ftTime", "ftDateTime", "ftBytes", "ftVarBytes",
    "ftAutoInc", "ftBlob", "ftMemo", "ftGraphic", "ftFmtMemo", "ftParadoxOle", "ftDBaseOle",
    "ftTypedBinary", "ftCursor", "ftFixedChar", "ftWideString", "ftLargeint"};

std::string U8(const AnsiString& s) { return AnsiToUtf8(s); }
}  // namespace

const char* FieldTypeName(TFieldType t) {
    // Values past ftLargeint would index beyond the table, so they get the name of the unknown
    // type.
    return t <= ftLargeint ? kTypeNames[t] : "ftUnknown";
}

// Relies on the blob types being contiguous in the enumeration; they are the same seven that
// CreateFieldOfType maps to TBlobField.
bool IsBlobType(TFieldType t) { return t >= ftBlob && t <= ftTypedBinary; }

// Returns null for types without a field class, such as ftUnknown and ftCursor.
// TFieldDef::CreateField turns that into an exception, and other callers must test for it.
std::unique_ptr<TField> CreateFieldOfType(TFieldType t) {
    switch (t) {
        case ftString: case ftFixedChar: return std::make_unique<TStringField>(t);
        case ftWideString: return std::make_unique<TWideStringField>();
        case ftSmallint: case ftInteger: case ftWord: case ftAutoInc:
            return std::make_unique<TIntegerField>(t);
        case ftLargeint: return std::make_unique<TLargeintField>();
        case ftBoolean: return std::make_unique<TBooleanField>();
        case ftFloat: case ftCurrency: return std::make_unique<TFloatField>(t);
        case ftBCD: return std::make_unique<TBCDField>();
        case ftDate: case ftTime: case ftDateTime: return std::make_unique<TDateTimeField>(t);
        case ftBytes: case ftVarBytes: return std::make_unique<TBytesField>(t);
        case ftBlob: case ftMemo: case ftGraphic: case ftFmtMemo: case ftParadoxOle:
        case ftDBaseOle: case ftTypedBinary: return std::make_unique<TBlobField>(t);
        default: return nullptr;
    }
}

// ---- definitions

void TFieldDef::SetDataType(TFieldType t) {
    FDataType = t;
    // Changing the type discards the previous Size: 20 for a string, 4 for BCD, otherwise 0. A
    // size of one's own must therefore be assigned after this call.
    Size = t == ftString ? 20 : t == ftBCD ? 4 : 0;
}

// With an owner, the field belongs to that component; without one, the caller receives a field
// that nothing here will delete.
TField* TFieldDef::CreateField(TComponent* owner, TDataSet* dataSet) const {
    std::unique_ptr<TField> f = CreateFieldOfType(FDataType);
    if (!f) throw EDatabaseError(Format(msg::UnknownFieldType, {U8(Name)}));
    f->SetFieldName(Name);
    // Only these types take their size from the definition; the others keep what their constructor
    // set.
    if (f->DataType() == ftString || f->DataType() == ftFixedChar || f->DataType() == ftWideString ||
        f->DataType() == ftBCD || f->DataType() == ftBytes || f->DataType() == ftVarBytes)
        f->SetSize(Size);
    f->Required = Required;
    f->FieldNo = FieldNo;
    // The plain pointer is taken first because f is empty once ownership has moved on.
    TField* raw = f.get();
    if (owner) owner->InsertComponent(std::move(f));
    else f.release();
    // Joining comes last, so the data set receives a field that already has its name, size and
    // number.
    raw->SetDataSet(dataSet);
    return raw;
}

TFieldDef* TFieldDefs::AddFieldDef() {
    FItems.push_back(std::make_unique<TFieldDef>());
    // Count() is read after the new item is in the list, so field numbers start at 1, not 0.
    FItems.back()->FieldNo = Count();
    return FItems.back().get();
}

void TFieldDefs::Add(const AnsiString& name, TFieldType type, int size, bool required) {
    TFieldDef* d = AddFieldDef();
    d->Name = name;
    d->SetDataType(type);
    // A size of 0 means the type's default, already set by SetDataType: a string added with 0 gets
    // 20, one added with 35 gets 35.
    if (size) d->Size = size;
    d->Required = required;
}

// ---- TField

TField::TField(TFieldType type) : FDataType(type) {}

TField::~TField() {
    // Takes the field off its data set's list so that no pointer to a destroyed field stays there.
    // The data set must still be alive at this point.
    if (FDataSet) FDataSet->RemoveField(this);
}

// Moves the field between data sets; null detaches it, and setting the current data set again does
// nothing.
void TField::SetDataSet(TDataSet* ds) {
    if (ds == FDataSet) return;
    if (FDataSet) FDataSet->RemoveField(this);
    // Cleared before the new data set is asked, so if AddField throws, the field is left detached
    // rather than pointing at the old one.
    FDataSet = nullptr;
    if (ds) {
        ds->AddField(this);
        FDataSet = ds;
    }
}

void TField::SetFieldName(const AnsiString& name) {
    FFieldName = name;
    // The data set is told because it may look fields up by name; a field not yet attached has
    // nobody to tell.
    if (FDataSet) FDataSet->FieldRenamed();
}

int TField::DataSize() const { return 0; }

// Position in the data set's list, found by a linear search on each call; -1 when detached or not
// listed.
int TField::Index() const {
    if (!FDataSet) return -1;
    const auto& l = FDataSet->FieldList();
    for (size_t i = 0; i < l.size(); ++i)
        if (l[i] == this) return static_cast<int>(i);
    return -1;
}

// Width in characters. The small integer types are sized for their longest value: -32768 takes 6,
// -2147483648 takes 11, and 65535 takes 5.
int TField::DisplayWidth() const {
    switch (FDataType) {
        case ftString: case ftFixedChar: case ftWideString: return FSize;
        case ftSmallint: return 6;
        case ftInteger: case ftAutoInc: return 11;
        case ftWord: return 5;
        case ftLargeint: return 15;
        case ftBoolean: return 5;
        case ftDate: case ftTime: return 10;
        case ftDateTime: return 18;
        default: return 10;
    }
}

// The buffer must have the layout of the field's type, and at least DataSize() bytes where that is
// used. A null buffer only asks whether there is a value, as IsNull does. A detached field reads
// as null.
bool TField::GetData(void* buffer) const {
    if (!FDataSet) return false;
    return FDataSet->GetFieldData(this, buffer);
}

// A null buffer stores null. Unlike reading, writing through a detached field is an error.
void TField::SetData(const void* buffer) {
    if (!FDataSet) throw EDatabaseError(Format(msg::NotEditing, {}));
    FDataSet->SetFieldData(this, buffer);
}

void TField::Validate(const void*) {
    if (OnValidate) OnValidate(this);
}

bool TField::IsNull() const {
    if (!FDataSet) return true;
    // An empty blob counts as null, which matches Clear storing an empty string for blobs. The
    // test fetches the whole content.
    if (IsBlob()) {
        std::string s;
        return !FDataSet->GetBlobData(this, s) || s.empty();
    }
    return !GetData(nullptr);
}

// Always throws, which is why the accessors below that call it need no return statement.
void TField::ConvertError(const char* toType) const {
    throw EDatabaseError("Cannot access field '" + U8(FFieldName) + "' as type " + toType);
}

// Both bounds are inclusive. They are doubles so that one check serves integers and rounded
// floating values before they are narrowed.
void TField::CheckRange(double v, double lo, double hi) const {
    if (v < lo || v > hi)
        throw EDatabaseError(Format(msg::FieldRangeError,
            {FloatToStr(v), U8(FFieldName), FloatToStr(lo), FloatToStr(hi)}));
}

// This and the following accessors are the defaults for conversions a type does not support; a
// subclass that leaves one alone reports the error with the field's name.
AnsiString TField::AsString() const { ConvertError("String"); }
void TField::SetAsString(const AnsiString&) { ConvertError("String"); }
int32_t TField::AsInteger() const { ConvertError("Integer"); }
void TField::SetAsInteger(int32_t) { ConvertError("Integer"); }
void TField::SetAsLargeInt(int64_t v) {
    // Values that do not fit 32 bits are refused rather than cut: 3000000000 raises the error.
    // TLargeintField overrides this to store all 64 bits.
    if (v < INT32_MIN || v > INT32_MAX) ConvertError("Integer");
    SetAsInteger(static_cast<int32_t>(v));
}
double TField::AsFloat() const { ConvertError("Float"); }
void TField::SetAsFloat(double) { ConvertError("Float"); }
bool TField::AsBoolean() const { ConvertError("Boolean"); }
void TField::SetAsBoolean(bool) { ConvertError("Boolean"); }
TDateTime TField::AsDateTime() const { ConvertError("DateTime"); }
void TField::SetAsDateTime(TDateTime) { ConvertError("DateTime"); }
Variant TField::Value() const { ConvertError("Variant"); }

// The variant's own type picks the setter, and the field's class then converts or refuses.
// Unassigned and null both clear the field.
void TField::SetValue(const Variant& v) {
    switch (v.Type()) {
        case TVarType::varEmpty: case TVarType::varNull: Clear(); break;
        case TVarType::varBoolean: SetAsBoolean(v.AsBoolean()); break;
        case TVarType::varInteger: SetAsInteger(v.AsInteger()); break;
        case TVarType::varInt64: SetAsLargeInt(v.AsInt64()); break;
        case TVarType::varDouble: SetAsFloat(v.AsDouble()); break;
        case TVarType::varCurrency: SetAsCurrency(v.AsCurrency()); break;
        case TVarType::varDate: SetAsDateTime(v.AsDate()); break;
        case TVarType::varString: SetAsString(v.AsString()); break;
        case TVarType::varOleStr: SetAsWideString(v.AsWideString()); break;
        default: ConvertError("Variant");
    }
}

void TField::Clear() {
    if (IsBlob()) FDataSet->SetBlobData(this, std::string());
    else SetData(nullptr);
}

void TField::GetText(AnsiString& text, bool) const { text = AsString(); }

AnsiString TField::GetTextValue(bool displayText) const {
    AnsiString t;
    // A handler replaces the standard text entirely and starts from an empty string. The cast is
    // needed because events take a non-const field while reading text is const.
    if (OnGetText) OnGetText(const_cast<TField*>(this), t, displayText);
    else GetText(t, displayText);
    return t;
}

void TField::SetText(const AnsiString& s) {
    // With a handler set, nothing is stored here; the handler has to assign the value itself.
    if (OnSetText) OnSetText(this, s);
    else SetAsString(s);
}

// ---- strings

AnsiString TStringField::AsString() const {
    // The stored form is padded with zero bytes, so the text ends at the first one. c_str() adds a
    // terminator, so strlen also stops when the buffer is completely full.
    std::string buf(static_cast<size_t>(DataSize()), '\0');
    if (!GetData(buf.data())) return {};
    buf.resize(std::strlen(buf.c_str()));
    return buf;
}

void TStringField::SetAsString(const AnsiString& s) {
    std::string buf(static_cast<size_t>(DataSize()), '\0');
    // Text beyond FSize bytes is dropped: ABCDEF in a field of size 4 becomes ABCD. DataSize()
    // must not be smaller than FSize for this copy to fit.
    std::memcpy(buf.data(), s.data(), std::min<size_t>(s.size(), static_cast<size_t>(FSize)));
    // Empty text is stored as null, so the two cannot be told apart afterwards.
    SetData(s.empty() ? nullptr : buf.data());
}

int32_t TStringField::AsInteger() const { return StrToInt(AsString()); }
double TStringField::AsFloat() const { return StrToFloat(AsString()); }
// Only the first letter counts, in either case: yes and T are true, no is false. Null or empty
// text is false, and other text raises an error.
bool TStringField::AsBoolean() const {
    AnsiString s = AsString();
    if (s.empty()) return false;
    // The cast to unsigned char keeps bytes above 127 from reaching toupper as negative values,
    // which is undefined.
    char c = static_cast<char>(std::toupper(static_cast<unsigned char>(s[0])));
    if (c == 'T' || c == 'Y') return true;
    if (c == 'F' || c == 'N') return false;
    throw EConvertError(Format(msg::InvalidBoolean, {U8(s)}));
}
TDateTime TStringField::AsDateTime() const {
    TDateTime d;
    AnsiString s = AsString();
    if (!TryStrToDateTime(s, d)) throw EConvertError(Format(msg::InvalidDateTime, {U8(s)}));
    return d;
}
Variant TStringField::Value() const {
    if (IsNull()) return Variant::Null();
    return Variant(AsString());
}

WideString TWideStringField::AsWideString() const {
    WideString w;
    // For this type the buffer is a WideString object, not a character array, so the data set must
    // read and write it as such.
    if (!GetData(&w)) return {};
    return w;
}
void TWideStringField::SetAsWideString(const WideString& s) {
    if (s.empty()) SetData(nullptr);
    else SetData(&s);
}
int32_t TWideStringField::AsInteger() const { return StrToInt(AsString()); }
double TWideStringField::AsFloat() const { return StrToFloat(AsString()); }
Variant TWideStringField::Value() const {
    WideString w;
    if (!GetData(&w)) return Variant::Null();
    return Variant(std::move(w));
}

// ---- numbers

TIntegerField::TIntegerField(TFieldType t) : TNumericField(t) {
    Alignment = TAlignment::taRightJustify;
    switch (t) {
        // The range follows from the storage width and sign; SetAsInteger and SetAsFloat check
        // against it.
        case ftSmallint: FMin = INT16_MIN; FMax = INT16_MAX; break;
        case ftWord: FMin = 0; FMax = UINT16_MAX; break;
        default: FMin = INT32_MIN; FMax = INT32_MAX; break;
    }
}

const char* TIntegerField::ClassName() const {
    switch (FDataType) {
        case ftSmallint: return "TSmallintField";
        case ftWord: return "TWordField";
        case ftAutoInc: return "TAutoIncField";
        default: return "TIntegerField";
    }
}

// Must agree with the widths copied in ReadValue and SetAsInteger.
int TIntegerField::DataSize() const { return FDataType == ftSmallint || FDataType == ftWord ? 2 : 4; }

// Returns false for null and leaves v untouched, so callers preset v or test the result.
bool TIntegerField::ReadValue(int32_t& v) const {
    char buf[4] = {};
    if (!GetData(buf)) return false;
    // Copying through the exact type widens correctly: two bytes of 0xFF give -1 for a smallint
    // and 65535 for a word.
    if (FDataType == ftSmallint) { int16_t x; std::memcpy(&x, buf, 2); v = x; }
    else if (FDataType == ftWord) { uint16_t x; std::memcpy(&x, buf, 2); v = x; }
    else std::memcpy(&v, buf, 4);
    return true;
}

int32_t TIntegerField::AsInteger() const {
    int32_t v = 0;
    ReadValue(v);
    return v;
}

void TIntegerField::SetAsInteger(int32_t v) {
    // Checked before narrowing; otherwise 40000 in a smallint would wrap to -25536.
    CheckRange(v, FMin, FMax);
    char buf[4];
    if (FDataType == ftSmallint) { int16_t x = static_cast<int16_t>(v); std::memcpy(buf, &x, 2); }
    else if (FDataType == ftWord) { uint16_t x = static_cast<uint16_t>(v); std::memcpy(buf, &x, 2); }
    else std::memcpy(buf, &v, 4);
    SetData(buf);
}

AnsiString TIntegerField::AsString() const {
    int32_t v;
    return ReadValue(v) ? IntToStr(v) : AnsiString();
}

void TIntegerField::SetAsString(const AnsiString& s) {
    if (s.empty()) { Clear(); return; }
    int32_t v;
    if (!TryStrToInt(s, v)) throw EConvertError(Format(msg::InvalidInteger, {U8(s)}));
    // Going through SetAsInteger applies the range of the field's type to parsed text too.
    SetAsInteger(v);
}

void TIntegerField::SetAsFloat(double v) {
    // Rounds to the nearest integer, with halves to the even one in the default rounding mode: 2.5
    // gives 2, 3.5 gives 4. Checking the rounded value lets 32767.4 into a smallint as 32767.
    double r = std::nearbyint(v);
    CheckRange(r, FMin, FMax);
    SetAsInteger(static_cast<int32_t>(r));
}

Variant TIntegerField::Value() const {
    int32_t v;
    return ReadValue(v) ? Variant(v) : Variant::Null();
}

void TIntegerField::GetText(AnsiString& text, bool displayText) const {
    int32_t v;
    text = ReadValue(v) ? IntegerText(v, displayText) : AnsiString();
}

int64_t TLargeintField::AsLargeInt() const {
    int64_t v = 0;
    GetData(&v);
    return v;
}
void TLargeintField::SetAsLargeInt(int64_t v) { SetData(&v); }
int32_t TLargeintField::AsInteger() const {
    int64_t v = AsLargeInt();
    // Refuses a value that would lose its upper bits instead of returning the rest.
    if (v < INT32_MIN || v > INT32_MAX) ConvertError("Integer");
    return static_cast<int32_t>(v);
}
AnsiString TLargeintField::AsString() const {
    int64_t v;
    return GetData(&v) ? IntToStr(v) : AnsiString();
}
void TLargeintField::SetAsString(const AnsiString& s) {
    if (s.empty()) { Clear(); return; }
    int64_t v;
    if (!TryStrToInt64(s, v)) throw EConvertError(Format(msg::InvalidInteger, {U8(s)}));
    SetAsLargeInt(v);
}
void TLargeintField::SetAsFloat(double v) { SetAsLargeInt(static_cast<int64_t>(std::nearbyint(v))); }
Variant TLargeintField::Value() const {
    int64_t v;
    return GetData(&v) ? Variant(v) : Variant::Null();
}
void TLargeintField::GetText(AnsiString& text, bool displayText) const {
    int64_t v;
    text = GetData(&v) ? IntegerText(v, displayText) : AnsiString();
}

TFloatField::TFloatField(TFieldType t) : TNumericField(t) {
    Alignment = TAlignment::taRightJustify;
    // Only the ftCurrency type starts as money; NumberText uses the flag to choose the form.
    Currency_ = t == ftCurrency;
}

double TFloatField::AsFloat() const {
    double v = 0;
    GetData(&v);
    return v;
}
void TFloatField::SetAsFloat(double v) { SetData(&v); }
int32_t TFloatField::AsInteger() const {
    double r = std::nearbyint(AsFloat());
    // Written as a negated test so that NaN, for which both comparisons are false, also ends in
    // the error. Rounding comes first: 2147483647.5 becomes 2147483648 and is refused.
    if (!(r >= INT32_MIN && r <= INT32_MAX)) ConvertError("Integer");
    return static_cast<int32_t>(r);
}
AnsiString TFloatField::AsString() const {
    double v;
    return GetData(&v) ? FloatToStr(v) : AnsiString();
}
void TFloatField::SetAsString(const AnsiString& s) {
    if (s.empty()) { Clear(); return; }
    double v;
    if (!TryStrToFloat(s, v)) throw EConvertError(Format(msg::InvalidFloat, {U8(s)}));
    SetAsFloat(v);
}
Variant TFloatField::Value() const {
    double v;
    return GetData(&v) ? Variant(v) : Variant::Null();
}
void TFloatField::GetText(AnsiString& text, bool displayText) const {
    double v;
    if (!GetData(&v)) { text.clear(); return; }
    text = NumberText(v, Currency_, Precision, displayText);
}

AnsiString TNumericField::IntegerText(int64_t v, bool displayText) const {
    const AnsiString& format = TextFormat(displayText);
    // A picture formats the value as a double, which holds integers exactly up to 2^53; without
    // one, the 64-bit value is written directly.
    if (!format.empty()) return FormatFloat(format, static_cast<double>(v));
    return TFieldText::Text([&](TCharBuffer& b) { TFieldText::Integer(b, v); });
}

// Float, currency and BCD text: a picture, the fixed form of money for
// editing, or the kind's own display text.
AnsiString TNumericField::NumberText(double v, bool currency, int precision, bool displayText) const {
    const AnsiString& format = TextFormat(displayText);
    // A picture takes precedence over the money form as well.
    if (!format.empty()) return FormatFloat(format, v);
    const int decimals = FormatSettings().CurrencyDecimals;
    // While editing, money shows plain digits with the set number of decimals: 1234.5 with two
    // decimals gives 1234.50, using a point as separator.
    if (currency && !displayText) return FloatToStrF(v, TFloatFormat::ffFixed, precision, decimals);
    return TFieldText::Text([&](TCharBuffer& b) { TFieldText::Float(b, v, currency, precision, decimals, FormatSettings()); });
}

// The other BCD reads here build on this one, so they see the value as Currency, in
// ten-thousandths. Null and a BCD that does not convert both give zero; use Value or IsNull to
// recognize null.
Currency TBCDField::AsCurrency() const {
    TBcd b;
    Currency c;
    if (!GetData(&b) || !BCDToCurr(b, c)) return Currency{};
    return c;
}
void TBCDField::SetAsCurrency(Currency v) {
    // Four decimals keep every digit a Currency can hold.
    TBcd b = CurrToBCD(v, 32, 4);
    SetData(&b);
}
int32_t TBCDField::AsInteger() const {
    double r = std::nearbyint(AsFloat());
    if (!(r >= INT32_MIN && r <= INT32_MAX)) ConvertError("Integer");
    return static_cast<int32_t>(r);
}
AnsiString TBCDField::AsString() const {
    TBcd b;
    // The first read only tests for null; AsCurrency then reads the field again and converts.
    return GetData(&b) ? FloatToStr(AsCurrency().ToDouble()) : AnsiString();
}
void TBCDField::SetAsString(const AnsiString& s) {
    if (s.empty()) { Clear(); return; }
    double v;
    if (!TryStrToFloat(s, v)) throw EConvertError(Format(msg::InvalidFloat, {U8(s)}));
    SetAsFloat(v);
}
Variant TBCDField::Value() const {
    TBcd b;
    return GetData(&b) ? Variant(AsCurrency()) : Variant::Null();
}
void TBCDField::GetText(AnsiString& text, bool displayText) const {
    TBcd b;
    if (!GetData(&b)) { text.clear(); return; }
    text = NumberText(AsCurrency().ToDouble(), Currency_, 15, displayText);
}

// ---- Boolean

bool TBooleanField::AsBoolean() const {
    int16_t v = 0;
    GetData(&v);
    // Anything nonzero counts as true, not just the -1 that SetAsBoolean writes. Null reads as
    // false.
    return v != 0;
}
void TBooleanField::SetAsBoolean(bool v) {
    int16_t x = v ? -1 : 0;  // WordBool true
    SetData(&x);
}
AnsiString TBooleanField::AsString() const {
    int16_t v;
    if (!GetData(&v)) return {};
    return v ? FTrue : FFalse;
}
void TBooleanField::SetAsString(const AnsiString& s) {
    if (s.empty()) { Clear(); return; }
    // Accepts a beginning of the display word in either case: t and TR match True, but Trues is
    // too long. An empty word matches nothing.
    auto starts = [&](const AnsiString& word) {
        return !word.empty() && s.size() <= word.size() && SameText(word.substr(0, s.size()), s);
    };
    // The true word is tried first, so a beginning shared by both words means true.
    if (starts(FTrue)) SetAsBoolean(true);
    else if (starts(FFalse)) SetAsBoolean(false);
    else throw EConvertError(Format(msg::InvalidBoolean, {U8(s)}));
}
Variant TBooleanField::Value() const {
    int16_t v;
    return GetData(&v) ? Variant(v != 0) : Variant::Null();
}
// Splits at the first semicolon: Yes;No gives Yes and No. Without one, the whole text is the true
// word and the false word is empty.
void TBooleanField::SetDisplayValues(const AnsiString& v) {
    FDisplayValues = v;
    auto p = v.find(';');
    FTrue = p == AnsiString::npos ? v : v.substr(0, p);
    FFalse = p == AnsiString::npos ? AnsiString() : v.substr(p + 1);
}
void TBooleanField::GetText(AnsiString& text, bool) const { text = AsString(); }

// ---- dates

const char* TDateTimeField::ClassName() const {
    return FDataType == ftDate ? "TDateField" : FDataType == ftTime ? "TTimeField" : "TDateTimeField";
}

// The buffer has room for the widest form, 8 bytes; date and time fields use the first 4.
// StoredDateTime decodes by type and must mirror what SetAsDateTime writes.
bool TDateTimeField::ReadDateTime(TDateTime& v) const {
    char buf[8] = {};
    if (!GetData(buf)) return false;
    v = TFieldText::StoredDateTime(FDataType, buf);
    return true;
}

TDateTime TDateTimeField::AsDateTime() const {
    TDateTime v = 0;
    ReadDateTime(v);
    return v;
}

void TDateTimeField::SetAsDateTime(TDateTime v) {
    TTimeStamp ts = DateTimeToTimeStamp(v);
    char buf[8] = {};
    // A date field keeps only the day and a time field only the time of day; the other part of v
    // is dropped. Date-time fields store both as one count of milliseconds in a double.
    if (FDataType == ftDate) std::memcpy(buf, &ts.Date, 4);
    else if (FDataType == ftTime) std::memcpy(buf, &ts.Time, 4);
    else { double ms = TimeStampToMSecs(ts); std::memcpy(buf, &ms, 8); }
    SetData(buf);
}

AnsiString TDateTimeField::AsString() const { return Text(); }

void TDateTimeField::SetAsString(const AnsiString& s) {
    if (s.empty()) { Clear(); return; }
    TDateTime d;
    // The parser follows the field's type, and so does the error text below.
    bool ok = FDataType == ftDate ? TryStrToDate(s, d)
            : FDataType == ftTime ? TryStrToTime(s, d) : TryStrToDateTime(s, d);
    if (!ok) {
        const char* m = FDataType == ftDate ? msg::InvalidDate : FDataType == ftTime ? msg::InvalidTime : msg::InvalidDateTime;
        throw EConvertError(Format(m, {U8(s)}));
    }
    SetAsDateTime(d);
}

Variant TDateTimeField::Value() const {
    TDateTime v;
    return ReadDateTime(v) ? Variant::FromDate(v) : Variant::Null();
}

void TDateTimeField::GetText(AnsiString& text, bool displayText) const {
    TDateTime v;
    if (!ReadDateTime(v)) { text.clear(); return; }
    const TFormatSettings& fs = FormatSettings();
    const char kind = TFieldText::DateKind(FDataType);
    // AppendStandardDateTime adds to the string, so the caller's old content has to go first.
    text.clear();
    // DisplayFormat applies to display only, so editing gets a standard form. If the standard
    // writer declines, the general formatter does the work with the matching pattern and replaces
    // the text.
    if (displayText && !DisplayFormat.empty()) text = FormatDateTime(DisplayFormat, v, fs);
    else if (AppendStandardDateTime(text, v, kind, fs)) return;
    else text = FormatDateTime(kind == 'd' ? std::string_view(fs.ShortDateFormat)
                               : kind == 't' ? std::string_view(fs.LongTimeFormat) : std::string_view("c"), v, fs);
}

// ---- blobs

const char* TBlobField::ClassName() const {
    switch (FDataType) {
        case ftMemo: case ftFmtMemo: return "TMemoField";
        case ftGraphic: return "TGraphicField";
        default: return "TBlobField";
    }
}

// Null, a detached field and an empty blob all give empty text.
AnsiString TBlobField::AsString() const {
    std::string s;
    if (!DataSet() || !DataSet()->GetBlobData(this, s)) return {};
    return s;
}

void TBlobField::SetAsString(const AnsiString& s) {
    if (!DataSet()) throw EDatabaseError(msg::NotEditing);
    DataSet()->SetBlobData(this, s);
}

Variant TBlobField::Value() const {
    std::string s;
    // Empty content becomes Null here, in line with IsNull.
    if (!DataSet() || !DataSet()->GetBlobData(this, s) || s.empty()) return Variant::Null();
    return Variant(std::move(s));
}

// Fetches the whole content just to measure it, so calling it per row costs as much as reading the
// blob.
int TBlobField::BlobSize() const {
    std::string s;
    if (!DataSet() || !DataSet()->GetBlobData(this, s)) return 0;
    return static_cast<int>(s.size());
}

void TBlobField::GetText(AnsiString& text, bool displayText) const {
    // Memos show their text; other blobs show their kind, in capitals when
    // they hold something.
    if (IsMemo()) { text = AsString(); return; }
    (void)displayText;
    // IsNull treats a zero-length blob as null, so such a blob is shown like one without a value.
    text = TFieldText::BlobKind(FDataType, !IsNull());
}
