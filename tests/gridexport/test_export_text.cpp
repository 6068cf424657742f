/*
 * Compares the text export with literal output, using a tab between values and a bar on each side
 * of them. The tests cover a grid that walks its loaded nodes and one that walks the table itself
 * when LoadAllRecords is off. They also check that the selection limits the rows and that the walk
 * leaves position and focus as they were.
 */
#include <gtest/gtest.h>

#include "platform/exception.h"
#include "tests/gridexport/grid_fixture.h"

namespace {

struct TextExport : GridFixture {
    std::string Text(bool exportAll = true) {
        TdxDBGridExportText w;
        w.Separator = "\t";
        w.ValueBegin = "|";
        w.ValueEnd = "|";
        return Run(w, exportAll);
    }
};

TEST_F(TextExport, WorkbenchGridThroughFileKeepsValuesUnchanged) {
    AddField(table, "a", ftString, 20);
    AddField(table, "b", ftString, 20);
    table.Open();
    AddRecord(table, {"x\ty", "p|q"});
    AddRecord(table, {Cp("Ж"), Variant::Null()});
    Bind();
    Col("b")->DisableCaption = true;
    const std::string path = Temp("workbench.txt");
    // Separators and bars inside values are not escaped, so p|q gives |p|q|. The disabled caption
    // leaves an empty place but keeps its tab, and a null gives two bars with nothing between.
    ExportToText(grid, path, true, "\t", "|", "|");
    EXPECT_EQ(ReadFileBytes(path),
              "RecId\ta\t\r\n\r\n"
              "|1|\t|x\ty|\t|p|q|\r\n"
              "|2|\t|\xC6|\t||\r\n");
}

TEST_F(TextExport, EmptyTableGivesHeaderAndBlankLine) {
    AddField(table, "a", ftString, 20);
    Bind();
    EXPECT_EQ(Text(), "RecId\ta\r\n\r\n");
}

TEST_F(TextExport, GroupRowsAreTheirCaptionOnly) {
    AddField(table, "g", ftString, 10);
    AddField(table, "v", ftInteger);
    table.Open();
    AddRecord(table, {"B", 1});
    AddRecord(table, {"A", 2});
    AddRecord(table, {"B", 3});
    Bind();
    grid.GroupBy({Col("g")});
    EXPECT_EQ(Text(),
              "RecId\tg\tv\r\n\r\n"
              "A\r\n|2|\t|A|\t|2|\r\n"
              "B\r\n|1|\t|B|\t|1|\r\n|3|\t|B|\t|3|\r\n");

    // Without export-all: a selected row brings its group; others stay out.
    grid.SelectedNodes = {2};  // the record node with RecId 3
    EXPECT_EQ(Text(false), "RecId\tg\tv\r\n\r\nB\r\n|3|\t|B|\t|3|\r\n");
    // A selected group brings all its rows; export-all ignores selection.
    grid.SelectedNodes = {grid.RecordNodeCount()};  // group A
    EXPECT_EQ(Text(false), "RecId\tg\tv\r\n\r\nA\r\n|2|\t|A|\t|2|\r\n");
    EXPECT_EQ(Text(true), "RecId\tg\tv\r\n\r\nA\r\n|2|\t|A|\t|2|\r\nB\r\n|1|\t|B|\t|1|\r\n|3|\t|B|\t|3|\r\n");
}

TEST_F(TextExport, DataSetWalkReadsFieldsAndRestoresPosition) {
    AddField(table, "v", ftInteger);
    table.Open();
    for (int i = 1; i <= 3; ++i) AddRecord(table, {i * 10});
    Bind();
    grid.LoadAllRecords = false;
    grid.FocusedIndex = 1;
    // Puts the table on record 2, away from both ends, so a walk that did not restore the position
    // would show.
    table.First();
    table.Next();
    EXPECT_EQ(Text(), "RecId\tv\r\n\r\n|1|\t|10|\r\n|2|\t|20|\r\n|3|\t|30|\r\n");
    EXPECT_EQ(table.RecNo(), 2);
    EXPECT_FALSE(table.ControlsDisabled());
    EXPECT_EQ(grid.FocusedIndex, 1);

    // Rows come out in the order selected and not in table order: index 2 is record 3.
    grid.SelectedNodes = {2, 0};  // selection order
    EXPECT_EQ(Text(false), "RecId\tv\r\n\r\n|3|\t|30|\r\n|1|\t|10|\r\n");
    EXPECT_EQ(table.RecNo(), 2);
}

TEST_F(TextExport, UncreatableFileFailsBeforeTouchingTheData) {
    AddField(table, "v", ftInteger);
    table.Open();
    AddRecord(table, {1});
    Bind();
    grid.LoadAllRecords = false;
    EXPECT_THROW(ExportToText(grid, Temp("no/such/dir/x.txt"), true, "\t", "|", "|"), EFCreateError);
    // The failed call must not leave the table's controls disabled.
    EXPECT_FALSE(table.ControlsDisabled());
}

}  // namespace
