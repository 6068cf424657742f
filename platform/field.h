// Fields and field definitions of the data-set model.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/bcd.h"
#include "platform/component.h"
#include "platform/date_format.h"
#include "platform/number_format.h"
#include "platform/variant.h"

class TDataSet;

// Ordinals are fixed: files store them.
enum TFieldType : uint8_t {
    ftUnknown = 0, ftString, ftSmallint, ftInteger, ftWord, ftBoolean, ftFloat, ftCurrency,
    ftBCD, ftDate, ftTime, ftDateTime, ftBytes, ftVarBytes, ftAutoInc, ftBlob, ftMemo,
    ftGraphic, ftFmtMemo, ftParadoxOle, ftDBaseOle, ftTypedBinary, ftCursor, ftFixedChar,
    ftWideString, ftLargeint
};
const char* FieldTypeName(TFieldType t);  // "ftString"
bool IsBlobType(TFieldType t);            // ftBlob .. ftTypedBinary

enum class TFieldKind { fkData, fkCalculated, fkLookup, fkInternalCalc };
enum class TAlignment { taLeftJustify, taRightJustify, taCenter };

class TField;

class TFieldDef {
public:
    AnsiString Name;
    TFieldType DataType() const { return FDataType; }
    // Also sets the type's default size (20 for ftString, 4 for ftBCD, else 0).
    void SetDataType(TFieldType t);
    int Size = 0;
    bool Required = false;
    int FieldNo = 0;
    // Creates the field of the definition's class, owned by `owner` and
    // joined to `dataSet`. "Field '%s' is of an unknown type" for types
    // with no field class.
    TField* CreateField(TComponent* owner, TDataSet* dataSet) const;
private:
    TFieldType FDataType = ftUnknown;
};

class TFieldDefs {
public:
    TFieldDef* AddFieldDef();
    void Add(const AnsiString& name, TFieldType type, int size = 0, bool required = false);
    void Clear() { FItems.clear(); }
    int Count() const { return static_cast<int>(FItems.size()); }
    TFieldDef* Items(int i) const { return FItems[static_cast<size_t>(i)].get(); }
private:
    std::vector<std::unique_ptr<TFieldDef>> FItems;
};

class TField : public TComponent {
public:
    using TFieldNotify = std::function<void(TField*)>;
    using TGetTextEvent = std::function<void(TField*, AnsiString& text, bool displayText)>;
    using TSetTextEvent = std::function<void(TField*, const AnsiString& text)>;

    explicit TField(TFieldType type);
    ~TField() override;
    const char* ClassName() const override { return "TField"; }

    TDataSet* DataSet() const { return FDataSet; }
    // Joins the data set's field list (at its end); nullptr leaves it.
    void SetDataSet(TDataSet* ds);
    const AnsiString& FieldName() const { return FFieldName; }
    void SetFieldName(const AnsiString& name);
    TFieldType DataType() const { return FDataType; }
    int Size() const { return FSize; }
    void SetSize(int size) { FSize = size < 0 ? 0 : size; }
    TFieldKind FieldKind() const { return FFieldKind; }
    void SetFieldKind(TFieldKind k) { FFieldKind = k; }
    bool Calculated() const { return FFieldKind == TFieldKind::fkCalculated; }
    bool Lookup() const { return FFieldKind == TFieldKind::fkLookup; }
    bool Visible() const { return FVisible; }
    void SetVisible(bool v) { FVisible = v; }
    bool IsBlob() const { return IsBlobType(FDataType); }
    // Bytes of the field's native value (its slot width in a record).
    virtual int DataSize() const;
    int Index() const;  // position in the data set's field list
    int FieldNo = 0;
    bool Required = false;
    bool ReadOnly = false;
    // Where the owning storage keeps this field (set by the data set on open).
    int StorageIndex = -1;
    AnsiString DisplayLabel() const { return FDisplayLabel.empty() ? FFieldName : FDisplayLabel; }
    void SetDisplayLabel(const AnsiString& s) { FDisplayLabel = s; }
    int DisplayWidth() const;
    TAlignment Alignment = TAlignment::taLeftJustify;

    TGetTextEvent OnGetText;
    TSetTextEvent OnSetText;
    TFieldNotify OnValidate;
    TFieldNotify OnChange;

    bool IsNull() const;
    virtual AnsiString AsString() const;
    virtual void SetAsString(const AnsiString& s);
    virtual WideString AsWideString() const { return AnsiToWide(AsString()); }
    virtual void SetAsWideString(const WideString& s) { SetAsString(WideToAnsi(s)); }
    virtual int32_t AsInteger() const;
    virtual void SetAsInteger(int32_t v);
    virtual int64_t AsLargeInt() const { return AsInteger(); }
    virtual void SetAsLargeInt(int64_t v);
    virtual double AsFloat() const;
    virtual void SetAsFloat(double v);
    virtual Currency AsCurrency() const { return Currency::FromDouble(AsFloat()); }
    virtual void SetAsCurrency(Currency v) { SetAsFloat(v.ToDouble()); }
    virtual bool AsBoolean() const;
    virtual void SetAsBoolean(bool v);
    virtual TDateTime AsDateTime() const;
    virtual void SetAsDateTime(TDateTime v);
    virtual Variant Value() const;          // Null when the field is null
    virtual void SetValue(const Variant& v); // Null or Empty clears
    void Clear();
    // The text the field shows, and the text it is edited with.
    AnsiString DisplayText() const { return GetTextValue(true); }
    // Appends the display text to `out`.
    void AppendDisplayText(AnsiString& out) const { out += GetTextValue(true); }
    AnsiString Text() const { return GetTextValue(false); }
    void SetText(const AnsiString& s);
    // Whether the field has a handler of its own for its text.
    bool HasTextHandler() const { return static_cast<bool>(OnGetText); }

    // Raw value exchange with the data set, in the field's native form.
    bool GetData(void* buffer) const;
    void SetData(const void* buffer);  // nullptr makes the field null
    void Validate(const void* buffer);

protected:
    virtual void GetText(AnsiString& text, bool displayText) const;
    [[noreturn]] void ConvertError(const char* toType) const;
    void CheckRange(double v, double lo, double hi) const;
    AnsiString GetTextValue(bool displayText) const;

    TFieldType FDataType;
    int FSize = 0;

private:
    TDataSet* FDataSet = nullptr;
    AnsiString FFieldName;
    AnsiString FDisplayLabel;
    TFieldKind FFieldKind = TFieldKind::fkData;
    bool FVisible = true;
    friend class TDataSet;
};

class TStringField : public TField {
public:
    explicit TStringField(TFieldType t = ftString) : TField(t) { FSize = 20; }
    const char* ClassName() const override { return "TStringField"; }
    int DataSize() const override { return std::max(FSize, 0) + 1; }
    AnsiString AsString() const override;
    void SetAsString(const AnsiString& s) override;
    int32_t AsInteger() const override;
    void SetAsInteger(int32_t v) override { SetAsString(IntToStr(v)); }
    double AsFloat() const override;
    void SetAsFloat(double v) override { SetAsString(FloatToStr(v)); }
    bool AsBoolean() const override;
    void SetAsBoolean(bool v) override { SetAsString(v ? "T" : "F"); }
    TDateTime AsDateTime() const override;
    void SetAsDateTime(TDateTime v) override { SetAsString(DateTimeToStr(v)); }
    Variant Value() const override;
};

class TWideStringField : public TField {
public:
    TWideStringField() : TField(ftWideString) { FSize = 20; }
    const char* ClassName() const override { return "TWideStringField"; }
    int DataSize() const override { return static_cast<int>(sizeof(void*)); }
    WideString AsWideString() const override;
    void SetAsWideString(const WideString& s) override;
    AnsiString AsString() const override { return WideToAnsi(AsWideString()); }
    void SetAsString(const AnsiString& s) override { SetAsWideString(AnsiToWide(s)); }
    int32_t AsInteger() const override;
    double AsFloat() const override;
    Variant Value() const override;
};

class TNumericField : public TField {
public:
    using TField::TField;
    AnsiString DisplayFormat;
    AnsiString EditFormat;
protected:
    // The picture the text is made with; empty for the field kind's own text.
    const AnsiString& TextFormat(bool displayText) const {
        return (displayText || EditFormat.empty()) ? DisplayFormat : EditFormat;
    }
    // The text of an integer, or of a float, currency or BCD value.
    AnsiString IntegerText(int64_t v, bool displayText) const;
    AnsiString NumberText(double v, bool currency, int precision, bool displayText) const;
};

// 16-bit signed, 32-bit signed, 16-bit unsigned and auto-increment fields.
class TIntegerField : public TNumericField {
public:
    explicit TIntegerField(TFieldType t = ftInteger);
    const char* ClassName() const override;
    int DataSize() const override;
    int32_t AsInteger() const override;
    void SetAsInteger(int32_t v) override;
    int64_t AsLargeInt() const override { return AsInteger(); }
    AnsiString AsString() const override;
    void SetAsString(const AnsiString& s) override;
    double AsFloat() const override { return AsInteger(); }
    void SetAsFloat(double v) override;
    Variant Value() const override;
    int32_t MinValue() const { return FMin; }
    int32_t MaxValue() const { return FMax; }
protected:
    void GetText(AnsiString& text, bool displayText) const override;
private:
    bool ReadValue(int32_t& v) const;
    int32_t FMin, FMax;
};
using TSmallintField = TIntegerField;
using TWordField = TIntegerField;
using TAutoIncField = TIntegerField;

class TLargeintField : public TNumericField {
public:
    TLargeintField() : TNumericField(ftLargeint) { Alignment = TAlignment::taRightJustify; }
    const char* ClassName() const override { return "TLargeintField"; }
    int DataSize() const override { return 8; }
    int64_t AsLargeInt() const override;
    void SetAsLargeInt(int64_t v) override;
    int32_t AsInteger() const override;
    void SetAsInteger(int32_t v) override { SetAsLargeInt(v); }
    AnsiString AsString() const override;
    void SetAsString(const AnsiString& s) override;
    double AsFloat() const override { return static_cast<double>(AsLargeInt()); }
    void SetAsFloat(double v) override;
    Variant Value() const override;
protected:
    void GetText(AnsiString& text, bool displayText) const override;
};

// ftFloat and ftCurrency (a double shown as money).
class TFloatField : public TNumericField {
public:
    explicit TFloatField(TFieldType t = ftFloat);
    const char* ClassName() const override { return FDataType == ftCurrency ? "TCurrencyField" : "TFloatField"; }
    int DataSize() const override { return 8; }
    double AsFloat() const override;
    void SetAsFloat(double v) override;
    int32_t AsInteger() const override;
    void SetAsInteger(int32_t v) override { SetAsFloat(v); }
    AnsiString AsString() const override;
    void SetAsString(const AnsiString& s) override;
    Variant Value() const override;
    bool Currency_ = false;
    int Precision = 15;
protected:
    void GetText(AnsiString& text, bool displayText) const override;
};
using TCurrencyField = TFloatField;

class TBCDField : public TNumericField {
public:
    TBCDField() : TNumericField(ftBCD) { FSize = 4; Alignment = TAlignment::taRightJustify; }
    const char* ClassName() const override { return "TBCDField"; }
    int DataSize() const override { return static_cast<int>(sizeof(TBcd)); }
    Currency AsCurrency() const override;
    void SetAsCurrency(Currency v) override;
    double AsFloat() const override { return AsCurrency().ToDouble(); }
    void SetAsFloat(double v) override { SetAsCurrency(Currency::FromDouble(v)); }
    int32_t AsInteger() const override;
    void SetAsInteger(int32_t v) override { SetAsCurrency(Currency{int64_t(v) * 10000}); }
    AnsiString AsString() const override;
    void SetAsString(const AnsiString& s) override;
    Variant Value() const override;
    bool Currency_ = false;
    int Precision = 0;
protected:
    void GetText(AnsiString& text, bool displayText) const override;
};

class TBooleanField : public TField {
public:
    TBooleanField() : TField(ftBoolean) {}
    const char* ClassName() const override { return "TBooleanField"; }
    int DataSize() const override { return 2; }
    bool AsBoolean() const override;
    void SetAsBoolean(bool v) override;
    AnsiString AsString() const override;
    void SetAsString(const AnsiString& s) override;
    int32_t AsInteger() const override { return AsBoolean() ? 1 : 0; }
    Variant Value() const override;
    // "True;False" unless set.
    void SetDisplayValues(const AnsiString& v);
    const AnsiString& DisplayValues() const { return FDisplayValues; }
    const AnsiString& TrueText() const { return FTrue; }
    const AnsiString& FalseText() const { return FFalse; }
protected:
    void GetText(AnsiString& text, bool displayText) const override;
private:
    AnsiString FDisplayValues = "True;False";
    AnsiString FTrue = "True", FFalse = "False";
};

// ftDate (day number), ftTime (ms of the day), ftDateTime (ms since day 1).
class TDateTimeField : public TField {
public:
    explicit TDateTimeField(TFieldType t = ftDateTime) : TField(t) {}
    const char* ClassName() const override;
    int DataSize() const override { return FDataType == ftDateTime ? 8 : 4; }
    TDateTime AsDateTime() const override;
    void SetAsDateTime(TDateTime v) override;
    double AsFloat() const override { return AsDateTime(); }
    void SetAsFloat(double v) override { SetAsDateTime(v); }
    AnsiString AsString() const override;
    void SetAsString(const AnsiString& s) override;
    Variant Value() const override;
    AnsiString DisplayFormat;
    // Reads the stored value; false when null. An unconvertible stored
    // value reads as 0.
    bool ReadDateTime(TDateTime& v) const;
protected:
    void GetText(AnsiString& text, bool displayText) const override;
};
using TDateField = TDateTimeField;
using TTimeField = TDateTimeField;

// Byte arrays the memory table cannot store; they exist so that such a
// definition makes a field and opening then fails.
class TBytesField : public TField {
public:
    explicit TBytesField(TFieldType t = ftBytes) : TField(t) { FSize = 16; }
    const char* ClassName() const override { return FDataType == ftVarBytes ? "TVarBytesField" : "TBytesField"; }
    int DataSize() const override { return FSize + (FDataType == ftVarBytes ? 2 : 0); }
};

// Blobs: ftBlob, ftMemo, ftGraphic, ftFmtMemo, ftParadoxOle, ftDBaseOle,
// ftTypedBinary. Values go through the data set's blob access.
class TBlobField : public TField {
public:
    explicit TBlobField(TFieldType t = ftBlob) : TField(t) {}
    const char* ClassName() const override;
    int DataSize() const override { return 0; }
    AnsiString AsString() const override;     // the bytes
    void SetAsString(const AnsiString& s) override;
    Variant Value() const override;
    int BlobSize() const;
    bool IsMemo() const { return FDataType == ftMemo || FDataType == ftFmtMemo; }
protected:
    void GetText(AnsiString& text, bool displayText) const override;
};
using TMemoField = TBlobField;
using TGraphicField = TBlobField;

// The field class for a type; nullptr when none exists.
std::unique_ptr<TField> CreateFieldOfType(TFieldType t);
