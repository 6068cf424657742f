/*
 * Writes small data-file images to temporary files, loads them into a TdxMemData, and checks
 * either the fields the load creates or the exact error text. The images come from
 * TDataFileFixtureWriter, where each column is a name, a type code and a size. Damaged files are
 * made by cutting or extending the bytes of a good one.
 */
#include <gtest/gtest.h>

#include "memtable/data_file_format.h"
#include "memtable/mem_data.h"
#include "platform/exception.h"
#include "tests/support/data_file_writer.h"
#include "tests/support/table_fixture.h"

namespace {
using V = FixtureValue;

TEST(FieldCatalogue, BuildsFieldsInFileOrderAfterRecId) {
    TDataFileFixtureWriter w({{"name", 1, 21}, {"big", 1, 5000}, {"qty", 3, 77}, {"price", 6, 8},
                              {"amount", 8, 34}, {"note", 14, 0}, {"when", 11, 8}});
    w.addRecord({V::text("a"), V::text("b"), V::integer(1), V::real(1.5), V::real(2), V::text("m"), V::real(3)});
    std::string path = WriteTempFile("catalogue.bin", w.bytes());
    TdxMemData t;
    // This field must be gone after the load: the count of 8 is RecId plus the seven columns in
    // the file.
    AddField(t, "old", ftInteger);
    LoadTable(t, path);
    struct Expect { const char* name; TFieldType type; int size; };
    // A size of 5000 comes back as 2000, and the number, memo and date-time fields report 0
    // whatever the file says (77 for qty), while BCD keeps its 34.
    const Expect e[] = {{"RecId", ftInteger, 0}, {"name", ftString, 21}, {"big", ftString, 2000},
                        {"qty", ftInteger, 0}, {"price", ftFloat, 0}, {"amount", ftBCD, 34},
                        {"note", ftMemo, 0}, {"when", ftDateTime, 0}};
    ASSERT_EQ(t.FieldCount(), 8);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(t.Fields(i)->FieldName(), e[i].name);
        EXPECT_EQ(t.Fields(i)->DataType(), e[i].type) << e[i].name;
        EXPECT_EQ(t.Fields(i)->Size(), e[i].size) << e[i].name;
    }
    EXPECT_EQ(t.RecordCount(), 1);
    t.First();
    EXPECT_EQ(t.FieldByName("note")->AsString(), "m");
}

TEST(FieldCatalogue, CodesTheWorkbenchDoesNotKnowFail) {
    for (uint16_t code : {uint16_t(0), uint16_t(20), uint16_t(21), uint16_t(300)}) {
        TDataFileFixtureWriter w({{"odd", code, 8}});
        std::string path = WriteTempFile("odd.bin", w.bytes());
        TdxMemData t;
        try {
            LoadTable(t, path);
            FAIL() << code;
        } catch (const EDatabaseError& e) {
            EXPECT_EQ(e.Message(), "Field 'odd' is of an unknown type");
        }
    }
    // The data-file mapping knows codes 20 and 21, yet a load that has to create fields from them
    // still fails above.
    EXPECT_EQ(TypeCodeToFieldType(19), ftTypedBinary);
    EXPECT_EQ(DataFileTypeCodeToFieldType(20), ftWideString);
    EXPECT_EQ(DataFileTypeCodeToFieldType(21), ftLargeint);
}

TEST(FieldCatalogue, BrokenCataloguesAreRefused) {
    TDataFileFixtureWriter ok({{"a", 1, 21}});
    std::string good = ok.bytes();
    // The first 15 bytes are the header: 3 letters, an 8-byte version and a 4-byte column count. A
    // single column with a 200-byte name follows.
    std::string longName = good.substr(0, 15);
    TDataFileFixtureWriter::putI32(longName, 21);
    TDataFileFixtureWriter::putI16(longName, 1);
    TDataFileFixtureWriter::putI16(longName, 200);
    longName += std::string(200, 'n');
    // In turn: cut inside the header, cut one byte short of the end, and the overlong name.
    for (const std::string& bytes : {good.substr(0, 5), good.substr(0, good.size() - 1), longName}) {
        TdxMemData t;
        std::string path = WriteTempFile("broken.bin", bytes);
        try {
            LoadTable(t, path);
            FAIL();
        } catch (const EDatabaseError& e) {
            EXPECT_EQ(e.Message(), "The data is incorrect");
        }
    }
}

TEST(FieldCatalogue, MissingFileNamesThePath) {
    TdxMemData t;
    try {
        LoadTable(t, "/nonexistent/x.bin");
        FAIL();
    } catch (const EFOpenError& e) {
        EXPECT_EQ(e.Message(), "Cannot open file /nonexistent/x.bin: No such file or directory");
    }
}
}  // namespace
