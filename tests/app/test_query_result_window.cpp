/*
 * Drives the query result window through its named widgets and actions, and compares what the user
 * would see with what the tests expect. A fixture builds a new window for each test, writes small
 * data files into one scratch folder and points TMPDIR at another, where the exports land. The
 * window's error, warning and file opening hooks are replaced by lambdas that append to lists, so
 * a test loads files, triggers an action and then reads those lists, the tab texts and the labels.
 * Modal dialogs are answered by a timer that is set up before the click that opens them.
 */
#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <gtest/gtest.h>

#include "app/query_result_window.h"
#include "gridexport/grid_model.h"
#include "tests/app/app_fixture.h"
#include "tests/support/data_file_writer.h"

namespace {

// The hooks given to the window capture this and write to the lists below, so the window must not
// outlive them. Members declared later are destroyed first, which would take the lists before the
// window; the destructor therefore drops the window by hand.
struct WindowTest : ::testing::Test {
    QTemporaryDir data;     // data files
    QTemporaryDir temp;     // the temporary folder the exports go to
    // Read while the members are initialised, before the constructor body overwrites the variable.
    QByteArray oldTmp = qgetenv("TMPDIR");
    std::unique_ptr<TFrmQueryResult> w;
    QStringList errors;
    QStringList warnings;
    QStringList opened;
    bool openResult = true;

    WindowTest() {
        // Qt needs its application object before a widget is created, so this stays ahead of
        // make_unique.
        TestApp();
        qputenv("TMPDIR", temp.path().toLocal8Bit());
        w = std::make_unique<TFrmQueryResult>();
        w->ShowError = [this](const QString& text) { errors << text; };
        w->ShowWarning = [this](const QString& text) { warnings << text; };
        // openResult is read at each call, not when the hook is set, so a test can switch it to
        // false later and have the next opening fail.
        w->FileOpener = [this](const QString& path) {
            opened << path;
            return openResult;
        };
    }
    ~WindowTest() override {
        w.reset();
        // qgetenv gives a null array for an unset variable and an empty one for a variable set to
        // nothing. Testing isNull keeps the two apart and restores the exact former state.
        if (oldTmp.isNull()) qunsetenv("TMPDIR");
        else qputenv("TMPDIR", oldTmp);
    }

    // A small data file of `records` records: name (string) and qty (integer).
    QString MakeFile(const QString& fileName, int records, uint16_t secondType = 3) {
        // Record i holds "n" followed by i, and i * 10, so record 1 is "n1" and 10. secondType
        // changes just the type code announced for qty; the values are still written as integers,
        // and the one test that passes another code asks for 0 records.
        TDataFileFixtureWriter f({{"name", 1, 11}, {"qty", secondType, 4}});
        for (int i = 0; i < records; ++i)
            f.addRecord({FixtureValue::text("n" + std::to_string(i)), FixtureValue::integer(i * 10)});
        QString path = data.filePath(fileName);
        // Lets fileName carry a folder, as in "one/a.bin", so that two files can share a base
        // name.
        QDir().mkpath(QFileInfo(path).absolutePath());
        f.saveToFile(path.toStdString());
        return path;
    }
    // The macro is joined to the text beside it by the preprocessor, so it has to be a string
    // literal, not a variable.
    QString Sample(const char* name) { return QStringLiteral(QREP_SOURCE_DIR "/samples/save/") + name; }

    QTabWidget* Tabs() { return w->findChild<QTabWidget*>("pcA"); }
    // The lookup goes by object name and the result is used at once: a misspelt name crashes the
    // test instead of failing an expectation.
    QString Label(const char* name) { return w->findChild<QLabel*>(name)->text(); }
    QStringList TabTexts() {
        QStringList out;
        for (int i = 0; i < Tabs()->count(); ++i) out << Tabs()->tabText(i);
        return out;
    }
    QAction* Action(const char* name) { return w->findChild<QAction*>(name); }
    // Lists plain files alone; a folder made inside the temporary folder does not show up here.
    QStringList TempFiles() { return QDir(temp.path()).entryList(QDir::Files); }
};

TEST_F(WindowTest, StartsEmptyWithItsBarsAndActions) {
    EXPECT_EQ(w->windowTitle(), "Редактор отчетов");
    EXPECT_EQ(w->size(), QSize(774, 480));
    EXPECT_EQ(Label("Lpat"), "Шаблон:");
    EXPECT_EQ(Label("Ldat"), "Данные:");
    EXPECT_EQ(Label("bsCount"), "Количество найденных:");
    // The text the label carries before any tab exists; loading a file replaces it with the record
    // count of the active tab.
    EXPECT_EQ(Label("bsTotal"), "260000");
    EXPECT_EQ(Tabs()->count(), 0);

    struct Expected { const char* name; const char* caption; const char* hint; bool enabled; };
    const Expected actions[] = {
        {"aSaveToHTML", "HTML файл", "HTML файл", true},
        {"aSaveToText", "Текстовый файл", "Текстовый файл", true},
        {"aSaveToXLS", "Microsoft &Excel(r) файл", "Microsoft Excel(r) файл", true},
        {"aSaveToXML", " XML файл", " XML файл", true},
        {"AClose", "&Закрыть", "Закрыть", true},
        {"aShowReport", "Отчет", "Отчет", true},
        {"aEditReport", "Редактировать отчет", "Редактировать отчет", true},
        {"aSave", "Сохранить", "Сохранить", false},
        {"aPreview", "Просмотр", "", true},
        {"aUnsave", "Отменить", "Отменить сохранение", false},
    };
    // The captions are UTF-8 literals and go through fromUtf8 on both comparisons. An action that
    // is not found ends the whole test, since the lines after it use the pointer.
    for (const Expected& e : actions) {
        SCOPED_TRACE(e.name);
        QAction* a = Action(e.name);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->text(), QString::fromUtf8(e.caption));
        EXPECT_EQ(a->statusTip(), QString::fromUtf8(e.hint));
        EXPECT_EQ(a->isEnabled(), e.enabled);
        EXPECT_EQ(a->property("category").toString(), "Exports");
    }

    // The tool bar in order, "|" for a group separator.
    auto* bar = w->findChild<QToolBar*>("ToolBar");
    ASSERT_NE(bar, nullptr);
    EXPECT_FALSE(bar->isMovable());
    QStringList items;
    for (QAction* a : bar->actions()) {
        // Widgets without an object name are skipped, so the expected string covers the named
        // buttons and the separators only.
        if (a->isSeparator()) items << "|";
        else if (QWidget* b = bar->widgetForAction(a); b && !b->objectName().isEmpty()) items << b->objectName();
    }
    EXPECT_EQ(items.join(' '), "dxBarButton10 dxBarButton11 | dxBarButton7 dxBarButton6 | dxBarButton1 "
                               "dxBarButton2 dxBarButton3 | dxBarButton5");
    auto* excel = w->findChild<QToolButton*>("dxBarButton3");
    EXPECT_EQ(excel->text(), "MS &Excel файл");
    EXPECT_EQ(excel->toolTip(), "MS Excel файл");
    EXPECT_EQ(w->findChild<QToolButton*>("dxBarButton5")->defaultAction(), Action("AClose"));
    // The XML export has a button, but on no bar.
    auto* xml = w->findChild<QToolButton*>("dxBarButton4");
    ASSERT_NE(xml, nullptr);
    EXPECT_EQ(xml->defaultAction(), Action("aSaveToXML"));
    // The button exists and is bound to its action, yet its parent is not the tool bar; the item
    // list above lacks it for the same reason.
    EXPECT_NE(xml->parentWidget(), bar);
}

TEST_F(WindowTest, LoadsFilesIntoTabsInListOrder) {
    w->LoadDataFiles({MakeFile("a.bin", 3), MakeFile("b.bin", 7), MakeFile("c.bin", 0)});
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    EXPECT_EQ(TabTexts(), QStringList({"a", "b", "c"}));
    // Each name is followed by a comma, the last one included.
    EXPECT_EQ(Label("Ldat"), "Данные: a,b,c,");
    EXPECT_EQ(Label("bsTotal"), "3");  // the first tab is the active one
    // The component's name is "mData_" plus the file's base name, which is why base names must be
    // unique within a window and valid in a component name.
    ASSERT_NE(w->Components().FindComponent("mData_b"), nullptr);

    Tabs()->setCurrentIndex(1);
    EXPECT_EQ(Label("bsTotal"), "7");
    TdxDBGrid* grid = w->ActiveGrid();
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->KeyFieldName, "RecId");
    EXPECT_TRUE(grid->LoadAllRecords);
    EXPECT_EQ(grid->RecordNodeCount(), 7);
    // The file has two fields; RecId is added in front of them and serves as the key, which makes
    // three columns.
    ASSERT_EQ(grid->ColumnCount(), 3);
    const char* names[] = {"RecId", "name", "qty"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(grid->Columns(i)->FieldName(), names[i]);
        EXPECT_EQ(grid->Columns(i)->Caption, names[i]);
        EXPECT_EQ(grid->Columns(i)->Width, 200);
    }
    // A file without records still gets its tab and its component, with a total of 0.
    Tabs()->setCurrentIndex(2);
    EXPECT_EQ(Label("bsTotal"), "0");

    // A later load replaces the list of names and adds tabs behind.
    w->LoadDataFiles({MakeFile("d.bin", 1)});
    EXPECT_EQ(Label("Ldat"), "Данные: d,");
    EXPECT_EQ(TabTexts(), QStringList({"a", "b", "c", "d"}));
    // Adding a tab does not switch to it: the empty "c" stays current, so the total is still 0 and
    // not the 1 of "d".
    EXPECT_EQ(Label("bsTotal"), "0");
    EXPECT_TRUE(warnings.isEmpty());
}

TEST_F(WindowTest, FilesEndingInsideARecordAreToldOnceAfterLoading) {
    // Shortens a good file by a few bytes, less than one record, so just its last record is
    // damaged. Returns the path with the size after the cut, which is the byte position the
    // warning has to name.
    auto cut = [&](const char* name, int records, size_t cutBytes) {
        const QString path = MakeFile(name, records);
        QFile f(path);
        f.resize(f.size() - static_cast<qint64>(cutBytes));
        return std::make_pair(path, f.size());
    };
    const auto [x, xSize] = cut("x.bin", 4, 3);
    const auto [y, ySize] = cut("y.bin", 2, 1);
    // The undamaged file between the two must add no line to the warning, and both damaged ones
    // must share a single message.
    w->LoadDataFiles({x, MakeFile("whole.bin", 2), y});
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    ASSERT_EQ(warnings.size(), 1);
    // Four records less the damaged one gives "3 records", two less one gives "1 record": the
    // plural and the singular form are both covered.
    EXPECT_EQ(warnings[0], x + ": the file ends inside a record at byte " + QString::number(xSize) + "; 3 records loaded\n" +
                               y + ": the file ends inside a record at byte " + QString::number(ySize) + "; 1 record loaded");
    EXPECT_EQ(Label("bsTotal"), "3");
}

TEST_F(WindowTest, LoadsTheSamples) {
    w->LoadDataFiles({Sample("clients.bin"), Sample("orders.bin"), Sample("goods.bin")});
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    EXPECT_EQ(TabTexts(), QStringList({"clients", "orders", "goods"}));
    Tabs()->setCurrentIndex(1);
    EXPECT_EQ(Label("bsTotal"), "500");
    Tabs()->setCurrentIndex(0);
    EXPECT_EQ(Label("bsTotal"), "300");
}

TEST_F(WindowTest, EmptyListChangesNothing) {
    w->LoadDataFiles({});
    EXPECT_EQ(Label("Ldat"), "Данные:");
    EXPECT_EQ(Tabs()->count(), 0);
}

TEST_F(WindowTest, AFailureStopsTheListAndIsShown) {
    // The file and the message are functions because their paths depend on the fixture's scratch
    // folder, which differs from run to run.
    struct Case {
        const char* what;
        std::function<QString(WindowTest&)> bad;  // the failing file
        std::function<QString(WindowTest&)> message;
        const char* ldat;
    };
    const Case cases[] = {
        {"missing file", [](WindowTest& t) { return t.data.filePath("none.bin"); },
         [](WindowTest& t) { return "Cannot open file " + t.data.filePath("none.bin") + ": No such file or directory"; }, "Данные: none,"},
        {"two dots", [](WindowTest& t) { return t.MakeFile("a.b.bin", 1); },
         [](WindowTest&) { return QString("'mData_a.b' is not a valid component name"); }, "Данные: a.b,"},
        {"cut short",
         [](WindowTest& t) {
             // A header that promises three columns and then ends, so reading has to stop before
             // the first column description.
             std::string bytes = "Ver";
             TDataFileFixtureWriter::putF64(bytes, 1.0);
             TDataFileFixtureWriter::putI32(bytes, 3);  // three columns announced, none there
             QString path = t.data.filePath("short.bin");
             QFile f(path);
             f.open(QIODevice::WriteOnly);
             f.write(bytes.data(), static_cast<qint64>(bytes.size()));
             return path;
         },
         [](WindowTest&) { return QString("The data is incorrect"); }, "Данные: short,"},
        {"type code 20", [](WindowTest& t) { return t.MakeFile("wide.bin", 0, 20); },
         [](WindowTest&) { return QString("Field 'qty' is of an unknown type"); }, "Данные: wide,"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new window for each case, so that tabs and components of the case before cannot affect
        // the counts. Its hooks start out unset again; of them only ShowError is needed here.
        w = std::make_unique<TFrmQueryResult>();
        w->ShowError = [this](const QString& text) { errors << text; };
        errors.clear();
        QString good = MakeFile("good.bin", 2);
        // The failing file comes first, so the good one behind it must not be reached: no tab, no
        // component and no entry in the label, which names files as they are tried.
        w->LoadDataFiles({c.bad(*this), good});
        EXPECT_EQ(errors, QStringList({c.message(*this)}));
        EXPECT_EQ(Tabs()->count(), 0);
        EXPECT_EQ(Label("Ldat"), QString::fromUtf8(c.ldat));
        EXPECT_EQ(w->Components().FindComponent("mData_good"), nullptr);
        // The window stays usable.
        errors.clear();
        w->LoadDataFiles({good});
        EXPECT_TRUE(errors.isEmpty());
        EXPECT_EQ(TabTexts(), QStringList({"good"}));
    }
}

TEST_F(WindowTest, SameBaseNameTwiceFailsAtTheSecond) {
    QString first = MakeFile("one/a.bin", 1);
    QString second = MakeFile("two/a.bin", 2);
    // The folder plays no part in the component name, so the second file collides with the first.
    // The first tab stays, the third file is not tried, and the label already holds the second
    // "a".
    w->LoadDataFiles({first, second, MakeFile("c.bin", 1)});
    EXPECT_EQ(errors, QStringList({"A component named mData_a already exists"}));
    EXPECT_EQ(TabTexts(), QStringList({"a"}));
    EXPECT_EQ(Label("Ldat"), "Данные: a,a,");
}

TEST_F(WindowTest, BaseNameDropsOnlyTheLastExtension) {
    EXPECT_EQ(TFrmQueryResult::BaseName("/x/y.z/a.b.bin"), "a.b");
    EXPECT_EQ(TFrmQueryResult::BaseName("/x/y.z/abc"), "abc");
    EXPECT_EQ(TFrmQueryResult::BaseName("rel/Otchet.fr3"), "Otchet");
}

// Runs fn once the modal dialog is up.
void WhenDialogShows(std::function<void(QFileDialog*)> fn) {
    // The click that opens the dialog blocks in the dialog's own event loop, and this timer fires
    // inside that loop. It must therefore be set before the click. fn is captured by value because
    // this function has returned by then.
    QTimer::singleShot(0, [fn] {
        auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        fn(d);
    });
}

TEST_F(WindowTest, LoadDialogCancelAndAccept) {
    WhenDialogShows([](QFileDialog* d) {
        EXPECT_EQ(d->windowTitle(), "Выбрать файлы");
        EXPECT_EQ(d->nameFilters(), QStringList({"Все файлы (*.bin)"}));
        EXPECT_EQ(d->fileMode(), QFileDialog::ExistingFiles);
        d->reject();
    });
    w->dxBarButton10Click();
    EXPECT_EQ(Label("Ldat"), "Данные:");
    EXPECT_EQ(Tabs()->count(), 0);

    MakeFile("p.bin", 1);
    MakeFile("q.bin", 2);
    WhenDialogShows([this](QFileDialog* d) {
        d->setDirectory(data.path());
        // Quoted names separated by a space are how the file name field takes several files at
        // once.
        d->selectFile("\"p.bin\" \"q.bin\"");
        // QFileDialog declares accept as protected while QDialog has it public. The cast only gets
        // past the access check; the call is virtual and still runs the file dialog's version.
        static_cast<QDialog*>(d)->accept();
    });
    w->dxBarButton10Click();
    EXPECT_EQ(TabTexts(), QStringList({"p", "q"}));
}

TEST_F(WindowTest, TemplateDialogSetsTheTemplate) {
    // Opening for writing creates the empty file, which the dialog needs because it accepts
    // existing files only.
    QFile(data.filePath("Otchet.fr3")).open(QIODevice::WriteOnly);
    WhenDialogShows([](QFileDialog* d) { d->reject(); });
    w->dxBarButton11Click();
    EXPECT_EQ(Label("Lpat"), "Шаблон:");
    EXPECT_TRUE(w->TemplateName().isEmpty());

    WhenDialogShows([this](QFileDialog* d) {
        EXPECT_EQ(d->nameFilters(), QStringList({"Все файлы (*.fr3)"}));
        d->setDirectory(data.path());
        d->selectFile("Otchet.fr3");
        static_cast<QDialog*>(d)->accept();
    });
    w->dxBarButton11Click();
    EXPECT_EQ(w->TemplateName(), "Otchet");
    EXPECT_EQ(w->TemplatePath(), data.filePath("Otchet.fr3"));
    EXPECT_EQ(Label("Lpat"), "Шаблон: " + data.filePath("Otchet.fr3"));
}

TEST_F(WindowTest, ExportsGoToTheTemporaryFolderByTemplateAndTab) {
    w->LoadDataFiles({MakeFile("a.bin", 2), MakeFile("b.bin", 3)});
    // The export's name is the template's base name, the tab's index and the extension: "Otchet"
    // on tab 1 as HTML gives "Otchet1.HTM", and no template on tab 0 as text gives "0.txt".
    struct Case { const char* templ; int tab; const char* action; const char* file; };
    const Case cases[] = {
        {"", 0, "aSaveToText", "0.txt"},
        {"Otchet", 1, "aSaveToHTML", "Otchet1.HTM"},
        {"Otchet", 0, "aSaveToXLS", "Otchet0.XLS"},
        {"Другой", 1, "aSaveToXML", "Другой1.xml"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // A template stays set for the cases that follow, so the case without one has to come
        // first. The template file itself is not created; only its name matters for exports.
        if (*c.templ) w->SetTemplate(data.filePath(QString::fromUtf8(c.templ) + ".fr3"));
        Tabs()->setCurrentIndex(c.tab);
        opened.clear();
        Action(c.action)->trigger();
        const QString path = temp.path() + "/" + QString::fromUtf8(c.file);
        EXPECT_TRUE(QFile::exists(path));
        EXPECT_EQ(opened, QStringList({path}));
    }
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();

    // The text export: values between bars, TAB between them.
    QFile text(temp.path() + "/0.txt");
    // Written by the first case from a.bin, whose second record is "n1" and 10. Only this part of
    // the line is checked, not the columns around it.
    ASSERT_TRUE(text.open(QIODevice::ReadOnly));
    EXPECT_TRUE(text.readAll().contains("|n1|\t|10|")) << "line of record 2";
}

TEST_F(WindowTest, ExcelButtonRunsTheExcelExport) {
    w->LoadDataFiles({MakeFile("a.bin", 1)});
    w->findChild<QToolButton*>("dxBarButton3")->click();
    EXPECT_EQ(opened, QStringList({temp.path() + "/0.XLS"}));
}

TEST_F(WindowTest, ExportsWithoutDataDoNothing) {
    // Without a tab there is no grid to export, and that counts as nothing to do, not as an error.
    for (const char* a : {"aSaveToHTML", "aSaveToText", "aSaveToXLS", "aSaveToXML"}) Action(a)->trigger();
    EXPECT_TRUE(TempFiles().isEmpty()) << TempFiles().join(' ').toStdString();
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(WindowTest, AFileThatDoesNotOpenIsReportedAndKept) {
    w->LoadDataFiles({MakeFile("a.bin", 1)});
    openResult = false;
    Action("aSaveToHTML")->trigger();
    EXPECT_EQ(errors, QStringList({"Файл не открывается !"}));
    EXPECT_TRUE(QFile::exists(temp.path() + "/0.HTM"));
}

TEST_F(WindowTest, AWriterErrorIsShownAndNothingOpens) {
    w->LoadDataFiles({MakeFile("a.bin", 1)});
    // A folder of that name blocks the writer even when the tests run as root, which removing
    // write permission would not do.
    QDir(temp.path()).mkdir("0.txt");  // a folder where the file should go
    Action("aSaveToText")->trigger();
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].startsWith("Cannot create file ")) << errors[0].toStdString();
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(WindowTest, UnsaveDisablesTheSaveActions) {
    // Both actions start disabled, and triggering a disabled QAction has no effect, so they are
    // enabled first.
    Action("aSave")->setEnabled(true);
    Action("aUnsave")->setEnabled(true);
    Action("aUnsave")->trigger();
    EXPECT_FALSE(Action("aSave")->isEnabled());
    EXPECT_FALSE(Action("aUnsave")->isEnabled());
}

}  // namespace

#include <QHeaderView>
#include <QTabBar>
#include <QTest>
#include <QTreeView>

namespace {
// Driven with real mouse clicks, as a user would.
TEST_F(WindowTest, ClicksSwitchTabsAndSortTheGrid) {
    w->LoadDataFiles({MakeFile("a.bin", 3), MakeFile("b.bin", 5)});
    // The clicks below are aimed by tab and header geometry, which needs a window that is shown
    // and laid out.
    w->show();
    QTabBar* bar = Tabs()->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(1).center());
    EXPECT_EQ(Tabs()->currentIndex(), 1);
    EXPECT_EQ(Label("bsTotal"), "5");
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(0).center());
    EXPECT_EQ(Label("bsTotal"), "3");

    auto* view = Tabs()->currentWidget()->findChild<QTreeView*>();
    ASSERT_NE(view, nullptr);
    QHeaderView* header = view->header();
    // The middle of section 2, which is qty after RecId and name, in the coordinates of the
    // header's viewport; the click has to go to that viewport, not to the header itself.
    QPoint qty(header->sectionViewportPosition(2) + header->sectionSize(2) / 2, header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, qty);
    EXPECT_EQ(w->ActiveGrid()->SortColumn()->FieldName(), "qty");
    EXPECT_FALSE(w->ActiveGrid()->SortDescending());
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, qty);
    EXPECT_TRUE(w->ActiveGrid()->SortDescending());
    // The three records hold 0, 10 and 20 in qty, so descending order puts 20 in the first row.
    EXPECT_EQ(view->model()->index(0, 2).data().toString(), "20");
}
}  // namespace
