/*
 * Checks finding the fields of a data set by name without regard to case. TFieldsOnly fills in the
 * abstract parts of TDataSet with empty bodies, and Add creates a field through a TFieldDef.
 * Lookups must stay right with forty thousand columns, after renames and removals, among duplicate
 * names, and when the ANSI code page changes.
 */
#include <gtest/gtest.h>

#include "platform/dataset.h"
#include "platform/exception.h"

namespace {

// A data set with fields only: lookups by name need no records.
class TFieldsOnly : public TDataSet {
public:
    bool GetFieldData(const TField*, void*) const override { return false; }
    void SetFieldData(TField*, const void*) override {}
protected:
    void InternalOpen() override {}
    void InternalClose() override {}
    bool IsCursorOpen() const override { return false; }
    void InternalFirst() override {}
    void InternalLast() override {}
    TGetResult GetRecord(TGetMode, bool) override { return TGetResult::grEOF; }
    void InternalInitRecord() override {}
    void InternalEdit() override {}
    void InternalPost() override {}
    void InternalDelete() override {}
    void InternalGotoBookmark(const TBookmark&) override {}
    TBookmark GetBookmarkData() override { return {}; }
};

// Returns the field itself, so that a test can compare addresses and tell two fields of the same
// name apart.
TField* Add(TDataSet& ds, const AnsiString& name) {
    TFieldDef d;
    d.Name = name;
    d.SetDataType(ftInteger);
    return d.CreateField(&ds, &ds);
}

// Each lookup used to scan the whole list: 40,000 columns took seconds.
TEST(FieldLookup, FortyThousandFieldsAreEachFoundByName) {
    constexpr int kFields = 40000;
    TFieldsOnly ds;
    std::vector<TField*> fields;
    fields.reserve(kFields);
    for (int i = 0; i < kFields; ++i) fields.push_back(Add(ds, "Column" + IntToStr(i)));
    ASSERT_EQ(ds.FieldCount(), kFields);
    // The names were stored as "Column7" and are asked for as "column7" and "COLUMN7", so neither
    // query matches by its bytes alone.
    for (int i = 0; i < kFields; ++i) {
        ASSERT_EQ(ds.FindField("column" + IntToStr(i)), fields[static_cast<size_t>(i)]) << i;
        ASSERT_EQ(ds.FieldByName("COLUMN" + IntToStr(i)), fields[static_cast<size_t>(i)]) << i;
    }
    EXPECT_EQ(ds.FindField("Column" + IntToStr(kFields)), nullptr);
}

TEST(FieldLookup, FollowsRenamesRemovalsAndTheFirstOfNamesakes) {
    TFieldsOnly ds;
    TField* a = Add(ds, "Amount");
    TField* b = Add(ds, "amount");  // namesake: the first one is found
    EXPECT_EQ(ds.FindField("AMOUNT"), a);
    a->SetFieldName("Total");
    EXPECT_EQ(ds.FindField("total"), a);
    // With the first namesake renamed, the second must come to light; an index that had kept only
    // the first would find nothing.
    EXPECT_EQ(ds.FindField("amount"), b);
    b->SetDataSet(nullptr);
    EXPECT_EQ(ds.FindField("amount"), nullptr);
    TField* c = Add(ds, "Amount");
    EXPECT_EQ(ds.FindField("amount"), c);
    // a is still at index 0, and the removal of b has closed the gap, so the new field stands at
    // 1.
    EXPECT_EQ(ds.Fields(1), c);
    try {
        ds.FieldByName("missing");
        FAIL() << "no error";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), "Field 'missing' not found");
    }
}

TEST(FieldLookup, CyrillicNamesIgnoreCaseInTheCodePage) {
    TFieldsOnly ds;
    const AnsiString upper = Utf8ToAnsi("СУММА", 1251), lower = Utf8ToAnsi("сумма", 1251);
    TField* f = Add(ds, upper);
    EXPECT_EQ(ds.FindField(lower), f);
    // 0xA8 and 0xB8 are one letter in two cases in 1251, two signs in 1252.
    TField* yo = Add(ds, "\xA8x");
    EXPECT_EQ(ds.FindField("\xB8x"), yo);
    // The code page decides which bytes are the same letter, so names folded under the old page
    // cannot be reused. x and X still match under both.
    SetAnsiCodePage(1252);
    EXPECT_EQ(ds.FindField("\xB8x"), nullptr);
    EXPECT_EQ(ds.FindField("\xA8X"), yo);
    SetAnsiCodePage(1251);
    EXPECT_EQ(ds.FindField("\xB8x"), yo);
}

}  // namespace
