/*
 * Checks the Qt item model and tree view laid over a grid that reads a small in-memory table. The
 * fixture builds table, source, columns and nodes anew for each test, and the tests then compare
 * what the model reports with the grid's state after grouping, sorting, deleting or focusing.
 * Column 0 is RecId, so city, name and n are columns 1, 2 and 3.
 */
#include <QAbstractItemModelTester>
#include <QHeaderView>

#include <gtest/gtest.h>

#include "app/grid_view.h"
#include "platform/format_settings.h"
#include "tests/app/app_fixture.h"
#include "tests/support/table_fixture.h"

namespace {

// Members are destroyed in reverse order, so the grid goes before the source and table it refers
// to.
struct GridModelTest : ::testing::Test {
    TdxMemData table;
    TDataSource source;
    TdxDBGrid grid;

    GridModelTest() {
        TestApp();
        FormatSettings() = TFormatSettings::Russian();
        AddField(table, "city", ftString, 20);
        AddField(table, "name", ftString, 20);
        AddField(table, "n", ftInteger);
        table.Open();
        // Cities out of order so that grouping has to sort.
        const std::vector<std::vector<Variant>> rows = {
            {Variant(Utf8ToAnsi("Омск")), Variant(std::string("b")), Variant(3)},
            {Variant(Utf8ToAnsi("Пермь")), Variant(std::string("a")), Variant(1)},
            {Variant(Utf8ToAnsi("Омск")), Variant(std::string("c")), Variant(5)},
            {Variant(Utf8ToAnsi("Казань")), Variant(std::string("d")), Variant(2)},
            {Variant(Utf8ToAnsi("Омск")), Variant(std::string("e")), Variant(4)},
        };
        for (const auto& r : rows) AddRecord(table, r);
        source.SetDataSet(&table);
        grid.SetDataSource(&source);
        // The list also holds RecId, which the table adds by itself: three fields added above,
        // four columns here.
        for (TField* f : table.FieldList()) {
            TdxDBGridColumn* c = grid.CreateColumn();
            c->SetFieldName(f->FieldName());
            c->Caption = f->FieldName();
            c->Width = 200;
        }
        // Comes last, when the columns and data that the nodes are built from exist.
        grid.LoadNodes();
    }

    // Reads one column of the direct children of parent; the default parent is the root, which
    // gives the top-level rows.
    static QStringList ColumnTexts(const QAbstractItemModel& m, int column, const QModelIndex& parent = {}) {
        QStringList out;
        for (int r = 0; r < m.rowCount(parent); ++r) out << m.index(r, column, parent).data().toString();
        return out;
    }
};

TEST_F(GridModelTest, ShowsColumnsAndRecordsInGridOrder) {
    TGridItemModel model(&grid);
    // The tester listens to the model's signals and aborts on the first inconsistency, so it is
    // created before the model changes.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    ASSERT_EQ(model.columnCount(), 4);
    EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), "RecId");
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), "city");
    EXPECT_EQ(model.rowCount(), 5);
    EXPECT_EQ(ColumnTexts(model, 1), QStringList({"Омск", "Пермь", "Омск", "Казань", "Омск"}));
    EXPECT_FALSE(model.hasChildren(model.index(0, 0)));
    EXPECT_FALSE(model.parent(model.index(2, 1)).isValid());
}

TEST_F(GridModelTest, FollowsAlignmentOfTheColumn) {
    // Only column 3 is changed; column 2 shows that the default stays left.
    grid.Columns(3)->Alignment = TAlignment::taRightJustify;
    TGridItemModel model(&grid);
    auto a = model.index(0, 3).data(Qt::TextAlignmentRole).value<Qt::Alignment>();
    EXPECT_TRUE(a & Qt::AlignRight);
    a = model.index(0, 2).data(Qt::TextAlignmentRole).value<Qt::Alignment>();
    EXPECT_TRUE(a & Qt::AlignLeft);
}

TEST_F(GridModelTest, GroupedTreeKeepsParentsAndRowsConsistent) {
    TGridItemModel model(&grid);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.GroupBy({grid.Columns(1)});
    ASSERT_EQ(model.rowCount(), 3);
    // Groups are sorted by city, not by first appearance: Казань has one record, Омск three and
    // Пермь one, so Омск is row 1.
    EXPECT_EQ(ColumnTexts(model, 0), QStringList({"city: Казань", "city: Омск", "city: Пермь"}));
    QModelIndex omsk = model.index(1, 0);
    ASSERT_EQ(model.rowCount(omsk), 3);
    EXPECT_EQ(ColumnTexts(model, 2, omsk), QStringList({"b", "c", "e"}));
    for (int r = 0; r < 3; ++r) {
        QModelIndex child = model.index(r, 2, omsk);
        EXPECT_EQ(model.parent(child), omsk);
        EXPECT_EQ(model.Node(child).Parent().Index, model.Node(omsk).Index);
        // Round trip: an index gives a node, and that node with the same column must give the same
        // index back.
        EXPECT_EQ(model.IndexOfNode(model.Node(child).Index, 2), child);
    }
    // Two levels: a group's row within its parent group.
    model.GroupBy({grid.Columns(1), grid.Columns(2)});
    // Fetched again because regrouping rebuilds the tree and the old index no longer counts.
    omsk = model.index(1, 0);
    ASSERT_EQ(model.rowCount(omsk), 3);
    // Names b, c and e each form a group under Омск, so e is row 2; its single record has n = 4.
    QModelIndex e = model.index(2, 0, omsk);
    EXPECT_EQ(e.data().toString(), "name: e");
    EXPECT_EQ(model.parent(e), omsk);
    EXPECT_EQ(model.parent(model.index(0, 3, e)), e);
    EXPECT_EQ(model.index(0, 3, e).data().toString(), "4");
    EXPECT_EQ(model.IndexOfNode(model.Node(e).Index), e);
}

TEST_F(GridModelTest, ExternalRebuildResetsTheModel) {
    TGridItemModel model(&grid);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    table.Last();
    table.Delete();
    // The model is never told directly: reloading the grid's nodes must reach it and take the rows
    // from 5 to 4.
    grid.LoadNodes();
    EXPECT_EQ(model.rowCount(), 4);
}

TEST_F(GridModelTest, HeaderClicksSortAndReverse) {
    TGridView view(&grid);
    // The table holds n as 3, 1, 5, 2, 4, so the first sort has to reorder it and the second call
    // on the same section reverses it.
    view.SortBySection(3);
    EXPECT_EQ(ColumnTexts(*view.model(), 3), QStringList({"1", "2", "3", "4", "5"}));
    EXPECT_TRUE(view.header()->isSortIndicatorShown());
    EXPECT_EQ(view.header()->sortIndicatorSection(), 3);
    EXPECT_EQ(view.header()->sortIndicatorOrder(), Qt::AscendingOrder);
    view.SortBySection(3);
    EXPECT_EQ(ColumnTexts(*view.model(), 3), QStringList({"5", "4", "3", "2", "1"}));
    EXPECT_EQ(view.header()->sortIndicatorOrder(), Qt::DescendingOrder);
    // Another column starts ascending again.
    view.SortBySection(2);
    EXPECT_EQ(ColumnTexts(*view.model(), 2), QStringList({"a", "b", "c", "d", "e"}));
    EXPECT_FALSE(grid.SortDescending());
}

TEST_F(GridModelTest, GroupingFromTheViewDecoratesTheRoot) {
    TGridView view(&grid);
    EXPECT_FALSE(view.rootIsDecorated());
    // The width of 200 set on the grid column carries over to the header section.
    EXPECT_EQ(view.header()->sectionSize(1), 200);
    view.GroupBySection(1);
    EXPECT_TRUE(grid.IsGrouped());
    EXPECT_TRUE(view.rootIsDecorated());
    EXPECT_EQ(view.model()->rowCount(), 3);
    // Must undo both effects of grouping: the root decoration and the three top-level rows, which
    // become five records again.
    view.Ungroup();
    EXPECT_FALSE(grid.IsGrouped());
    EXPECT_FALSE(view.rootIsDecorated());
    EXPECT_EQ(view.model()->rowCount(), 5);
}

TEST_F(GridModelTest, CurrentRowIsTheFocusedNode) {
    TGridView view(&grid);
    view.GroupBySection(1);
    QModelIndex omsk = view.model()->index(1, 0);
    // Row 1 under Омск, column 2, is the record named c.
    QModelIndex c = view.model()->index(1, 2, omsk);
    view.setCurrentIndex(c);
    EXPECT_EQ(grid.FocusedIndex, view.GridModel()->Node(c).Index);
    EXPECT_EQ(AnsiToUtf8(view.GridModel()->Node(c).DisplayText(grid.Columns(2))), "c");
    view.selectionModel()->select(c, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // The whole row is selected across its columns, yet the grid must list its node once.
    EXPECT_EQ(grid.SelectedNodes, std::vector<int32_t>({view.GridModel()->Node(c).Index}));
    // A rebuild keeps the focused node current in the view.
    const int focused = grid.FocusedIndex;
    // Grouping by the same column rebuilds an equal tree, so c must still be current at row 1
    // under the group at row 1.
    view.GroupBySection(1);
    EXPECT_EQ(view.GridModel()->Node(view.currentIndex()).Index, focused);
    EXPECT_EQ(view.currentIndex().row(), 1);
    EXPECT_EQ(view.currentIndex().parent().row(), 1);
}

}  // namespace
