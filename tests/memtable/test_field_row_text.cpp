// Display texts read straight from the table's rows (the exports' fast
// path) against DisplayText, for every field type and awkward values.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>

#include "memtable/mem_data.h"
#include "platform/field_row_text.h"
#include "tests/support/table_fixture.h"

namespace {

const double kInf = std::numeric_limits<double>::infinity();

// Holds the table and puts back the process-wide format settings and code page afterwards, since
// tests here change both and later tests would otherwise see the changes.
struct RowText : ::testing::Test {
    TdxMemData t;
    // Copied when the fixture is built, so before a test body can assign new settings.
    TFormatSettings saved = FormatSettings();
    ~RowText() override {
        FormatSettings() = saved;
        SetAnsiCodePage(1251);
    }

    // A field of every type the table stores, then records of awkward values.
    void Fill() {
        const TFieldType types[] = {ftString, ftSmallint, ftInteger, ftWord, ftBoolean, ftFloat,
                                    ftCurrency, ftDate, ftTime, ftDateTime, ftAutoInc, ftMemo, ftGraphic,
                                    ftWideString, ftLargeint};
        // Only the two text types get a length (12). The fields are named after their types, which
        // is how raw() and the tests find them again.
        for (TFieldType type : types)
            AddField(t, FieldTypeName(type), type, type == ftString || type == ftWideString ? 12 : 0);
        // The last four fields repeat types from the list but carry settings of their own, so the
        // row texts must honour per-field options as well as the type.
        auto* precise = static_cast<TFloatField*>(AddField(t, "precise", ftFloat));
        precise->Precision = 7;
        auto* money = static_cast<TFloatField*>(AddField(t, "money", ftFloat));
        money->Currency_ = true;
        auto* yesNo = static_cast<TBooleanField*>(AddField(t, "yesno", ftBoolean));
        // The display values are stored in the ANSI code page, hence the conversion from the UTF-8
        // source text.
        yesNo->SetDisplayValues(Utf8ToAnsi("Да;Нет"));
        auto* onlyTrue = static_cast<TBooleanField*>(AddField(t, "onlytrue", ftBoolean));
        // Only the text for True is given, so the False values in the rows check what is shown
        // when the second part is absent.
        onlyTrue->SetDisplayValues("Y");
        t.Open();
        using V = Variant;
        const V null = V::Null();
        // Per record: string, smallint, integer, word, Boolean, float, currency,
        // date, time, date-time, auto-increment, memo, graphic, wide string,
        // large integer, then the four fields with settings of their own.
        const std::vector<std::vector<Variant>> rows = {
            {V(AnsiString("x\ty|")), V(-5), V(123456), V(65535), V(true), V(1.0 / 3), V(1234.565), V::FromDate(45000),
             V::FromDate(0.75), V::FromDate(45000.5), null, V(AnsiString("memo\r\n")), V(AnsiString("\x89PNG")),
             V(WideString(u"Жук €")), V(int64_t(1) << 40), V(1.0 / 3), V(-0.005), V(true), V(false)},
            {null, null, null, null, null, null, null, null, null, null, null, null, null, null, null, null, null, null,
             null},
            {V(AnsiString(12, 'x')), V(-32768), V(INT32_MIN), V(0), V(false), V(-0.0), V(0.0), V::FromDate(-700),
             V::FromDate(0.0), V::FromDate(-700.25), null, V(AnsiString(std::string("a\0b", 3))), null,
             V(WideString(u"中\U0001F600a")), V(INT64_MIN), V(-0.0), V(0.0), V(false), V(true)},
            {V(AnsiString("<&\"'>\xFF\x98\xA0")), V(32767), V(INT32_MAX), V(1), V(true), V(1e20), V(-1e20),
             V::FromDate(2958465), V::FromDate(0.999999), V::FromDate(2958465.99999), null, null, V(AnsiString("x")),
             V(WideString(std::u16string(1, u'\xD800') + u"é")), V(INT64_MAX), V(1e15), V(1e15), null, null},
            {V(AnsiString("z")), V(7), V(-1), V(40000), V(true), V(std::nan("")), V(kInf), V::FromDate(-693593),
             V::FromDate(0.5), V::FromDate(-693593.5), null, null, null, V(WideString(u"plain ascii text")), V(int64_t(0)),
             V(-kInf), V(std::nan("")), null, null},
            {V(AnsiString("q")), V(0), V(0), V(1), V(false), V(5e-324), V(999999.995), V::FromDate(1e6),
             V::FromDate(0.0000001), V::FromDate(36526.000011574), null, null, null, null, null, V(DBL_MAX),
             V(-123456789012.345), null, null},
            {V(AnsiString("r")), V(1), V(2), V(3), V(true), V(0.1 + 0.2), V(2.675), V::FromDate(-1), V::FromDate(0.25),
             V::FromDate(-0.5), null, null, null, V(WideString(u"ЁёЄєЇї")), null, V(1e-5), V(1e-7), null, null},
        };
        for (const auto& r : rows) AddRecord(t, r);
        // Stored values no setter makes: days before year 1, bad time stamps.
        auto raw = [&](const char* field, const void* value) {
            // SetData takes a pointer to the value as the row stores it, so the variable's type
            // must match the slot: a 4-byte integer for dates and times, an 8-byte double for
            // date-times. The remaining fields of these records are not set.
            t.Append();
            t.FieldByName(field)->SetData(value);
            t.Post();
        };
        const int32_t badDay = -5, hugeDay = INT32_MAX, negativeMs = -1000;
        const double badStamp = -1.0, nanStamp = std::nan(""), farStamp = 1e300;
        raw("ftDate", &badDay);
        raw("ftDate", &hugeDay);
        raw("ftTime", &negativeMs);
        raw("ftDateTime", &badStamp);
        raw("ftDateTime", &nanStamp);
        raw("ftDateTime", &farStamp);
    }

    // Every bound field of every record against its DisplayText; returns
    // the number of fields bound.
    int Compare() {
        const TRowAccess& rows = t;
        // One reader per field, at the same index as the field. They are bound once and then
        // reused for each record, as a row text depends only on the row pointer passed in.
        std::vector<TFieldRowText> texts(static_cast<size_t>(t.FieldCount()));
        int bound = 0;
        // The readers are bound afresh on each call, so a second Compare after a change of
        // settings or code page does not reuse old bindings.
        for (int i = 0; i < t.FieldCount(); ++i) bound += texts[static_cast<size_t>(i)].Bind(*t.Fields(i), rows) ? 1 : 0;
        for (t.First(); !t.Eof(); t.Next()) {
            // The row is looked up again for each record, from the handle of the current one.
            // DisplayText reads through the cursor, so both sides describe the same record.
            const char* row = rows.RowOfHandle(t.CurrentRecordHandle());
            EXPECT_NE(row, nullptr);
            for (int i = 0; i < t.FieldCount(); ++i) {
                const TFieldRowText& text = texts[static_cast<size_t>(i)];
                if (!text.Bound()) continue;
                TCharBuffer out;
                // Text already in the buffer must survive: Append adds to it and does not replace
                // it.
                out.Append("prefix");
                text.Append(out, row);
                EXPECT_EQ(std::string(out.View()), "prefix" + t.Fields(i)->DisplayText())
                    << t.Fields(i)->FieldName() << " record " << t.RecNo();
                if (text.IsDateTime()) {
                    TDateTime v = 0;
                    // The return value tells a null from a real date. The value itself is compared
                    // only when present, because a null has none to compare.
                    const bool present = text.ReadDateTime(row, v);
                    EXPECT_EQ(present, !t.Fields(i)->IsNull());
                    if (present) {
                        EXPECT_EQ(v, t.Fields(i)->AsDateTime()) << t.Fields(i)->FieldName();
                    }
                }
            }
        }
        return bound;
    }
};

TEST_F(RowText, EveryTypeGivesDisplayText) {
    FormatSettings() = TFormatSettings::Russian();
    Fill();
    // Equality with the field count matters as much as the texts: a field that failed to bind
    // would be skipped by Compare and never compared.
    EXPECT_EQ(Compare(), t.FieldCount());  // RecId and every field above
    // No row (a record that is gone): no text.
    TFieldRowText text;
    ASSERT_TRUE(text.Bind(*t.FieldByName("ftInteger"), t));
    TCharBuffer out;
    text.Append(out, nullptr);
    EXPECT_EQ(out.Size(), 0u);
    // Handle 0 and a handle far above the number of records both name no record, and the answer is
    // a null row, which Append accepts as shown above.
    EXPECT_EQ(static_cast<const TRowAccess&>(t).RowOfHandle(0), nullptr);
    EXPECT_EQ(static_cast<const TRowAccess&>(t).RowOfHandle(int64_t(1) << 40), nullptr);
}

// Runs the same records under settings that differ from the Russian ones in separators, currency
// layout and decimals, so a text built with fixed assumptions would differ from DisplayText.
TEST_F(RowText, OtherSettingsAndCodePages) {
    TFormatSettings fs = TFormatSettings::Russian();
    fs.DecimalSeparator = '.';
    fs.ThousandSeparator = ',';
    fs.CurrencyString = "$";
    fs.CurrencyFormat = 0;
    fs.NegCurrFormat = 0;
    fs.CurrencyDecimals = 4;
    // Zero stands for no separator character here, an edge case for code that writes the separator
    // without checking.
    fs.TimeSeparator = 0;
    FormatSettings() = fs;
    Fill();
    EXPECT_EQ(Compare(), t.FieldCount());
    // The records stay as they were stored and only the code page changes, so the same bytes, such
    // as 0xFF or the Да;Нет display values, must be read under the new page by both paths.
    SetAnsiCodePage(1252);
    EXPECT_EQ(Compare(), t.FieldCount());
}

// Bind returns false when the fast path cannot promise the same text as DisplayText, and the
// caller then has to use the general path. Each of the first four fields has one setting that
// causes this; the BCD field is refused for its type alone.
TEST_F(RowText, FieldsNeedingTheGeneralPathAreRefused) {
    TField* handled = AddField(t, "handled", ftInteger);
    // A handler can produce any text it likes, here "#" before the number, so the row alone does
    // not determine the result.
    handled->OnGetText = [](TField* f, AnsiString& text, bool) { text = "#" + f->AsString(); };
    static_cast<TIntegerField*>(AddField(t, "formatted", ftInteger))->DisplayFormat = "0000";
    static_cast<TFloatField*>(AddField(t, "money", ftCurrency))->DisplayFormat = "#,##0.00";
    static_cast<TDateTimeField*>(AddField(t, "day", ftDate))->DisplayFormat = "yyyy";
    AddField(t, "bcd", ftBCD);
    AddField(t, "stamp", ftDateTime);
    AddField(t, "time", ftTime);
    t.Open();
    for (const char* name : {"handled", "formatted", "money", "day", "bcd"}) {
        TFieldRowText text;
        EXPECT_FALSE(text.Bind(*t.FieldByName(name), t)) << name;
    }
    // Pictures other than the usual ones are left to the picture language.
    TFormatSettings fs = TFormatSettings::Russian();
    fs.ShortDateFormat = "yyyy-mm-dd";
    TFieldRowText stamp, time;
    // The settings are passed in directly, so the global ones stay untouched. A changed short date
    // picture rules out the date-time field but not the time field, whose text has no date part.
    EXPECT_FALSE(stamp.Bind(*t.FieldByName("stamp"), t, fs));
    EXPECT_TRUE(time.Bind(*t.FieldByName("time"), t, fs));
    // A field of another data set is not in these rows.
    TdxMemData other;
    // The type is one the fast path handles, so the refusal can only come from the field belonging
    // to another table.
    TField* foreign = AddField(other, "v", ftInteger);
    other.Open();
    TFieldRowText text;
    EXPECT_FALSE(text.Bind(*foreign, t));
}

}  // namespace
