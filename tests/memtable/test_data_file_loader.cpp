/*
 * Checks how a memory table loads its binary data format, from well-formed streams to cut,
 * oversized and malformed ones. A test defines fields, opens the table and passes bytes to Load;
 * the bytes come from a fixed example, from the fixture writer or from single put calls. File
 * columns are matched to fields by name, and every load replaces the earlier records. Data that
 * ends early keeps the whole records, whereas an incorrect catalogue raises an error and leaves
 * the table open but empty.
 */
#include <gtest/gtest.h>

#include "memtable/data_file_format.h"
#include "memtable/mem_data.h"
#include "platform/exception.h"
#include "tests/support/data_file_writer.h"
#include "tests/support/table_fixture.h"

namespace {
using V = FixtureValue;

// The 71-byte example: two string columns, records (1,2), (3,3), (4,4).
std::string Example71() {
    // Other tests cut this array at fixed offsets: the header takes 11 bytes, the records begin at
    // 35 and each takes 12. A change here has to be carried over to them.
    const unsigned char b[] = {
        0x56, 0x65, 0x72, 0xCD, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xFC, 0x3F, 0x02, 0x00, 0x00, 0x00,
        0x15, 0x00, 0x00, 0x00, 0x01, 0x00, 0x02, 0x00, 0x61, 0x00,
        0x15, 0x00, 0x00, 0x00, 0x01, 0x00, 0x02, 0x00, 0x62, 0x00,
        0x02, 0x00, 0x00, 0x00, 0x31, 0x00, 0x02, 0x00, 0x00, 0x00, 0x32, 0x00,
        0x02, 0x00, 0x00, 0x00, 0x33, 0x00, 0x02, 0x00, 0x00, 0x00, 0x33, 0x00,
        0x02, 0x00, 0x00, 0x00, 0x34, 0x00, 0x02, 0x00, 0x00, 0x00, 0x34, 0x00};
    // The length is passed explicitly because the data contains zero bytes, at which a plain C
    // string would end.
    return std::string(reinterpret_cast<const char*>(b), sizeof b);
}

void Load(TdxMemData& t, const std::string& bytes) {
    TMemoryStream s(bytes);
    t.LoadFromDataStream(s);
}

struct TwoStrings : ::testing::Test {
    void SetUp() override {
        AddField(t, "a", ftString, 20);
        AddField(t, "b", ftString, 20);
        t.Open();
    }
    TdxMemData t;
};

TEST_F(TwoStrings, WorkedExampleLoadsThreeRecords) {
    ASSERT_EQ(Example71().size(), 71u);
    Load(t, Example71());
    EXPECT_EQ(t.RecordCount(), 3);
    EXPECT_EQ(RecIds(t), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(Column(t, "a"), (std::vector<std::string>{"1", "3", "4"}));
    EXPECT_EQ(Column(t, "b"), (std::vector<std::string>{"2", "3", "4"}));
}

TEST_F(TwoStrings, NoHeaderReadsTheSame) {
    // Dropping the first 11 bytes removes the header and leaves the catalogue at the start, which
    // must still be recognised.
    Load(t, Example71().substr(11));
    EXPECT_EQ(Column(t, "a"), (std::vector<std::string>{"1", "3", "4"}));
}

TEST_F(TwoStrings, CutRecordsAreDroppedWholeOnesStay) {
    std::string full = Example71();
    // The range starts where the first record is complete and stops one byte short of the full
    // data. A cut at 58 gives (58 - 35) / 12 = 1 record, and cuts from 59 to 70 give 2.
    for (size_t cut = 47; cut < full.size(); ++cut) {
        Load(t, full.substr(0, cut));
        int whole = static_cast<int>((cut - 35) / 12);
        EXPECT_EQ(t.RecordCount(), whole) << "cut at " << cut;
    }
}

TEST_F(TwoStrings, TheLoadTellsWhereTheDataEndsInsideARecord) {
    const std::string full = Example71();
    // The offset is the start of the record that was cut, and 0 when the data ends between
    // records. With 60 bytes, one byte of the third record is present, so the offset is 59 and two
    // records count.
    struct Case { size_t size; bool inside; int64_t recordOffset; int64_t records; };
    // Records begin at 35, 47 and 59.
    const Case cases[] = {{71, false, 0, 3}, {70, true, 59, 2}, {60, true, 59, 2}, {59, false, 0, 2},
                          {36, true, 35, 0}, {35, false, 0, 0}};
    for (const Case& c : cases) {
        Load(t, full.substr(0, c.size));
        const TdxDataEnd& end = t.LastLoadEnd();
        EXPECT_EQ(end.InsideRecord, c.inside) << c.size;
        EXPECT_EQ(end.Size, static_cast<int64_t>(c.size));
        EXPECT_EQ(end.Records, c.records) << c.size;
        EXPECT_EQ(end.RecordOffset, c.recordOffset) << c.size;
        EXPECT_EQ(IncompleteRecordWarning(t, "f.bin").empty(), !c.inside);
    }
    Load(t, full.substr(0, 60));
    // The message names the size of the data, 60, and not the offset 59 at which the cut record
    // starts.
    EXPECT_EQ(IncompleteRecordWarning(t, "f.bin"), "f.bin: the file ends inside a record at byte 60; 2 records loaded");
}

TEST_F(TwoStrings, CaseInsensitiveNameMatchAndUnboundColumns) {
    // Apart from A, these columns have no field in the table, yet their bytes must be consumed by
    // the right amount. One wrong width would shift everything after it, and the second record's y
    // would not be found.
    TDataFileFixtureWriter w({{"A", 1, 21}, {"skip_s", 1, 10}, {"skip_i", 3, 4}, {"skip_w", 20, 5},
                              {"skip_m", 14, 0}, {"skip_u", 99, 3}});
    w.addRecord({V::text("x"), V::text("zzz"), V::integer(5), V::wide(u"ab"), V::text("memo"), V::bytes("abc")});
    w.addRecord({V::text("y"), V::null(), V::null(), V::null(), V::null(), V::bytes("def")});
    Load(t, w.bytes());
    EXPECT_EQ(Column(t, "a"), (std::vector<std::string>{"x", "y"}));
    t.First();
    EXPECT_TRUE(t.FieldByName("b")->IsNull());  // no column for b
}

TEST_F(TwoStrings, EmptyStringsAreNullAndLongOnesAreCut) {
    TDataFileFixtureWriter w({{"a", 1, 31}, {"b", 1, 21}});
    // Thirty letters meet a field of size 20 and lose the last ten. A string made of one zero byte
    // and one of length zero both load as null.
    w.addRecord({V::text(std::string(30, 'q')), V::bytes(std::string(1, '\0'))});
    w.addRecord({V::bytes(""), V::text("ok")});
    Load(t, w.bytes());
    t.First();
    EXPECT_EQ(t.FieldByName("a")->AsString(), std::string(20, 'q'));
    EXPECT_TRUE(t.FieldByName("b")->IsNull());
    t.Next();
    EXPECT_TRUE(t.FieldByName("a")->IsNull());
    EXPECT_EQ(t.FieldByName("b")->AsString(), "ok");
}

TEST_F(TwoStrings, HeaderAndCatalogueOnlyGiveEmptyTable) {
    // 35 bytes end exactly where the first record would begin, which is a valid file without
    // records and not an error.
    Load(t, Example71().substr(0, 35));
    EXPECT_EQ(t.RecordCount(), 0);
    EXPECT_TRUE(t.Active());
}

TEST_F(TwoStrings, NameLengthAbove255IsIncorrect) {
    std::string bytes = Example71().substr(0, 11);
    TDataFileFixtureWriter::putI32(bytes, 1);
    TDataFileFixtureWriter::putI32(bytes, 21);
    TDataFileFixtureWriter::putI16(bytes, 1);
    // All 256 letters of the name follow, so the refusal is due to the length itself and not to
    // missing data.
    TDataFileFixtureWriter::putI16(bytes, 256);
    bytes += std::string(256, 'a');
    // Good data goes in first, so the final count of 0 shows that the failed load has cleared the
    // table.
    Load(t, Example71());
    try {
        Load(t, bytes);
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), "The data is incorrect");
    }
    EXPECT_TRUE(t.Active());
    EXPECT_EQ(t.RecordCount(), 0);
}

TEST_F(TwoStrings, HugeLengthIsAShortReadNotAnAllocation) {
    std::string bytes = Example71().substr(0, 35);
    // The first record's length field claims far more than the three bytes that follow. The record
    // must be treated as cut, without an exception.
    TDataFileFixtureWriter::putI32(bytes, 0x7FFFFFFF);
    bytes += "abc";
    Load(t, bytes);
    EXPECT_EQ(t.RecordCount(), 0);
}

TEST(DataFileLoader, EveryFixedTypeRoundTrips) {
    TDataFileFixtureWriter w({{"si", 2, 2}, {"i", 3, 4}, {"wd", 4, 2}, {"bo", 5, 2}, {"fl", 6, 8},
                              {"cu", 7, 8}, {"bcd", 8, 34}, {"d", 9, 4}, {"tm", 10, 4}, {"dt", 11, 8},
                              {"ai", 12, 4}, {"li", 21, 8}, {"ws", 20, 10}, {"bl", 13, 0}});
    // Some values expose a wrong width or sign: 65535 read as a signed 16-bit number would be -1,
    // and 1 shifted left by 40 does not fit in 32 bits. The zero byte in the blob shows that its
    // length is used and not a terminator.
    w.addRecord({V::integer(-5), V::integer(123456), V::integer(65535), V::integer(1), V::real(2.5),
                 V::real(10.25), V::real(-12.3456), V::real(45000), V::real(0.5), V::real(45000.75),
                 V::integer(7), V::integer(1LL << 40), V::wide(u"Жук"), V::bytes(std::string("\0\1\2", 3))});
    // One null for each of the 14 columns; the count has to grow with the column list.
    w.addRecord(std::vector<V>(14, V::null()));
    TdxMemData t;
    const TFieldType types[] = {ftSmallint, ftInteger, ftWord, ftBoolean, ftFloat, ftCurrency, ftBCD,
                                ftDate, ftTime, ftDateTime, ftAutoInc, ftLargeint, ftWideString, ftBlob};
    const char* names[] = {"si", "i", "wd", "bo", "fl", "cu", "bcd", "d", "tm", "dt", "ai", "li", "ws", "bl"};
    // Names and types are parallel arrays, so their order must stay in step. Only the wide string
    // needs a size.
    for (int i = 0; i < 14; ++i) AddField(t, names[i], types[i], types[i] == ftWideString ? 10 : 0);
    t.Open();
    Load(t, w.bytes());
    ASSERT_EQ(t.RecordCount(), 2);
    t.First();
    EXPECT_EQ(t.FieldByName("si")->AsInteger(), -5);
    EXPECT_EQ(t.FieldByName("i")->AsInteger(), 123456);
    EXPECT_EQ(t.FieldByName("wd")->AsInteger(), 65535);
    EXPECT_TRUE(t.FieldByName("bo")->AsBoolean());
    EXPECT_DOUBLE_EQ(t.FieldByName("fl")->AsFloat(), 2.5);
    EXPECT_DOUBLE_EQ(t.FieldByName("cu")->AsFloat(), 10.25);
    // A currency value is a whole number of ten-thousandths, so -12.3456 is held as -123456.
    EXPECT_EQ(t.FieldByName("bcd")->AsCurrency().Value, -123456);
    EXPECT_DOUBLE_EQ(t.FieldByName("d")->AsDateTime(), 45000);
    EXPECT_DOUBLE_EQ(t.FieldByName("tm")->AsDateTime(), 0.5);
    EXPECT_DOUBLE_EQ(t.FieldByName("dt")->AsDateTime(), 45000.75);
    EXPECT_EQ(t.FieldByName("ai")->AsInteger(), 7);
    EXPECT_EQ(t.FieldByName("li")->AsLargeInt(), 1LL << 40);
    EXPECT_EQ(t.FieldByName("ws")->AsWideString(), u"Жук");
    EXPECT_EQ(t.FieldByName("bl")->AsString(), std::string("\0\1\2", 3));
    t.Next();
    for (const char* n : names)
        if (std::string(n) != "ai") {
            EXPECT_TRUE(t.FieldByName(n)->IsNull()) << n;
        }
    // A null automatic number gets the next one.
    EXPECT_EQ(t.FieldByName("ai")->AsInteger(), 8);
}

TEST(DataFileLoader, VersionBelowOneExpectsPresenceBytes) {
    TDataFileFixtureWriter w({{"i", 3, 4}}, true, 0.5);
    w.addRecord({V::integer(42)});
    // The null comes second, so it also shows that the first record was read to its exact end.
    w.addRecord({V::null()});
    TdxMemData t;
    TField* i = AddField(t, "i", ftInteger);
    t.Open();
    Load(t, w.bytes());
    ASSERT_EQ(t.RecordCount(), 2);
    t.First();
    EXPECT_EQ(i->AsInteger(), 42);
    t.Next();
    EXPECT_TRUE(i->IsNull());
}

TEST(DataFileLoader, SizeSmallerOrLargerThanValueWidth) {
    TDataFileFixtureWriter w({{"small", 3, 2}, {"large", 3, 6}});
    // The two-byte value is little-endian and its missing high bytes become zero, giving 0x0201.
    // Of the six-byte value the first four bytes give 3, and the last two are consumed but
    // ignored.
    w.addRecord({V::bytes("\x01\x02"), V::bytes(std::string("\x03\x00\x00\x00\xff\xff", 6))});
    TdxMemData t;
    AddField(t, "small", ftInteger);
    AddField(t, "large", ftInteger);
    t.Open();
    Load(t, w.bytes());
    t.First();
    EXPECT_EQ(t.FieldByName("small")->AsInteger(), 0x0201);
    EXPECT_EQ(t.FieldByName("large")->AsInteger(), 3);
}

TEST(DataFileLoader, ZeroWidthRecordsDoNotLoopForever) {
    // Version 0 and a fixed column of size 0: records take no bytes.
    std::string bytes;
    TDataFileFixtureWriter::putI32(bytes, 1);
    TDataFileFixtureWriter::putI32(bytes, 0);
    TDataFileFixtureWriter::putI16(bytes, 3);
    TDataFileFixtureWriter::putI16(bytes, 2);
    bytes += std::string("i\0", 2);
    // Records of no width would never use up these bytes, so a loader that reads until the end of
    // the data would not stop.
    bytes += "trailing";
    TdxMemData t;
    AddField(t, "i", ftInteger);
    t.Open();
    Load(t, bytes);
    // Either no record or a single one is acceptable; what matters is that the load returns.
    EXPECT_LE(t.RecordCount(), 1);
}

TEST(DataFileLoader, MissingFileRaisesBeforeTouchingTable) {
    TdxMemData t;
    AddField(t, "a", ftString, 5);
    t.Open();
    AddRecord(t, {Variant(AnsiString("keep"))});
    EXPECT_THROW(t.LoadFromDataFile("/nonexistent/file.bin"), EFOpenError);
    // The file is opened before the table is cleared, so the existing record survives, unlike
    // after a load that fails on its content.
    EXPECT_EQ(t.RecordCount(), 1);
}

TEST(DataFileLoader, PersistentImageLoadsOnOpen) {
    TdxMemData t;
    AddField(t, "a", ftString, 20);
    AddField(t, "b", ftString, 20);
    // The image has to be set before Open, which loads it without a separate call.
    t.Persistent().Data = Example71();
    t.Open();
    EXPECT_EQ(t.RecordCount(), 3);
}
}  // namespace
