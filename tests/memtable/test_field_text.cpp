/*
 * Checks that AppendDisplayText adds exactly the text DisplayText returns, for a range of field
 * types, a field with a number picture and a field with its own text handler. A table gets one
 * field per case and a few records of ordinary, null and extreme values. Each field of each record
 * is then rendered both ways and compared.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "memtable/mem_data.h"
#include "tests/support/table_fixture.h"

namespace {
// The append form of display texts must give exactly DisplayText.
TEST(FieldText, AppendedTextEqualsDisplayText) {
    TdxMemData t;
    const TFieldType types[] = {ftString, ftSmallint, ftInteger, ftWord, ftBoolean, ftFloat, ftCurrency,
                                ftBCD, ftDate, ftTime, ftDateTime, ftAutoInc, ftMemo, ftWideString, ftLargeint};
    // Field order matters: the values in the records below are matched to fields by position, 15
    // for these types and then one each for the two special fields.
    for (TFieldType type : types) AddField(t, FieldTypeName(type), type, type == ftString || type == ftWideString ? 12 : 0);
    TField* formatted = AddField(t, "formatted", ftFloat);
    // With this picture 1234.5 needs grouping, -0.005 lies on a rounding edge, and the last record
    // holds a NaN.
    static_cast<TFloatField*>(formatted)->DisplayFormat = "#,##0.00";
    TField* handled = AddField(t, "handled", ftInteger);
    // The handler builds its text from AsString, so 3 becomes "#3". Both forms must go through it.
    handled->OnGetText = [](TField* f, AnsiString& text, bool) { text = "#" + f->AsString(); };
    t.Open();
    const std::vector<std::vector<Variant>> rows = {
        {Variant(AnsiString("abc")), Variant(-5), Variant(123456), Variant(65535), Variant(true), Variant(1.0 / 3),
         Variant(Currency{12345}), Variant(Currency{-99999}), Variant::FromDate(45000), Variant::FromDate(0.75),
         Variant::FromDate(45000.5), Variant(7), Variant(AnsiString("memo")), Variant(WideString(u"Жук")),
         Variant(int64_t(1) << 40), Variant(1234.5), Variant(3)},
        {Variant::Null(), Variant::Null(), Variant(0), Variant::Null(), Variant(false), Variant(1e20), Variant(0.0),
         Variant::Null(), Variant::Null(), Variant::Null(), Variant::Null(), Variant::Null(), Variant::Null(),
         Variant::Null(), Variant::Null(), Variant(-0.005), Variant::Null()},
        {Variant(AnsiString(12, 'x')), Variant(32767), Variant(-2147483647), Variant(1), Variant(true), Variant(-2.5e-7),
         Variant(123456789.125), Variant(Currency{1}), Variant::FromDate(-700), Variant::FromDate(0.0),
         Variant::FromDate(1.0), Variant(2147483647), Variant(AnsiString("")), Variant(WideString(u"a")),
         Variant(int64_t(-1)), Variant(std::nan("")), Variant(-1)},
    };
    for (const auto& r : rows) AddRecord(t, r);
    for (t.First(); !t.Eof(); t.Next()) {
        for (int i = 0; i < t.FieldCount(); ++i) {
            TField* f = t.Fields(i);
            // Starting from a non-empty string shows that the text is appended and that what was
            // there is kept.
            AnsiString out = "prefix";
            f->AppendDisplayText(out);
            EXPECT_EQ(out, "prefix" + f->DisplayText()) << f->FieldName() << " record " << t.RecNo();
        }
    }
}
}  // namespace
