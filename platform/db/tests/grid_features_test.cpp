// What the grid does with the flags and options stored for it, on real data sets offscreen:
// incremental search, sorting, filtering and grouping (rows mapped, never reordered in the
// data set), the insert, delete and append keys, the columns' editors and OnGetDisplayText,
// summaries under their columns, the server's message in place of the rows, printing, and
// the group tree's drag and drop with the application's say.

#include "platform/db/client/db_error.h"
#include "platform/db/controls/grid.h"
#include "platform/db/controls/grid_report_link.h"
#include "platform/db/controls/tree_list.h"
#include "platform/db/tests/db_fixture.h"
#include "platform/db/tests/group_tree.h"

#include "platform/base/prompter.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <QProcess>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

using namespace vmo;
using namespace vmo::db;
using vmo::db::test::DbFixture;

namespace {

// Checks a grid view against the data set beneath it and, where something is written, against the
// database itself. SetUp links goods, source, view and grid and binds five columns by field name,
// but leaves goods closed, so that a test can choose fetch size, statement or options before
// opening it. Tests then change options, call notify() and act through keys, clicks or the view's
// methods. Shown rows and data set rows are numbered separately once the view sorts, filters or
// groups; dataRowOf leads from the first to the second, and shownIds uses it to turn the view into
// a list of IDs.
class GridFeaturesTest : public DbFixture {
protected:
    void SetUp() override
    {
        // The language is remembered before it is changed, for TearDown to put back.
        DbFixture::SetUp();
        // The cases read the grid's own texts in English (grid_look_test.cpp has the others).
        language = Prompter::language();
        Prompter::setLanguage(2);
        exec("INSERT INTO GROUPS VALUES (1, 255, 'Молочные')");
        exec("INSERT INTO GROUPS VALUES (2, 255, 'Хлеб')");
        // Twelve goods: names "Товар 1".."Товар 12", prices 1.10 .. 13.20, every third inactive.
        exec("EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= 12) DO BEGIN"
             " INSERT INTO GOODS (ID, IDGROUP, NAME, PRICE, ACTIVE, MADE) VALUES (:I, 1 + MOD(:I, 2), 'Товар ' || :I, 1.10 * :I,"
             " MOD(:I, 3) <> 0, DATEADD(:I DAY TO DATE '2024-01-31'));"
             " I = I + 1; END END");
        // Ordered by ID, so data set row r holds good r + 1. Odd IDs fall into group 2 and even
        // ones into group 1.
        goods = dataSet("SELECT G.ID, G.IDGROUP, G.NAME, G.PRICE, G.ACTIVE, G.MADE FROM GOODS G ORDER BY G.ID", "ListDataSet");
        goods->autoUpdateOptions()->updateTableName = "GOODS";
        source = new DataSource(owner.get());
        source->setName("DSListDataSet");
        source->setDataSet(goods);
        grid = new Grid(owner.get());
        grid->setName("cxGrid1");
        view = new GridTableView(owner.get());
        view->setName("GridList");
        view->setGrid(grid);
        view->dataController()->setDataSource(source);
        // The order here fixes the column numbers used below: NAME 0, PRICE 1, ACTIVE 2, MADE 3,
        // IDGROUP 4. ID is left out on purpose of these columns, so tests read it from the data
        // set.
        for (const char* f : { "NAME", "PRICE", "ACTIVE", "MADE", "IDGROUP" }) {
            GridColumn* c = view->createColumn();
            c->setName(QStringLiteral("col%1").arg(QLatin1String(f)));
            c->dataBinding()->fieldName = QString::fromLatin1(f);
            // The lower-case captions tell a caption from a field name in the filter, group and
            // print texts.
            c->setCaption(QString::fromLatin1(f).toLower());
        }
        view->layoutChanged();
        grid->widget()->resize(700, 400);
    }
    // The prompter's language is shared by the whole process, so it must not stay changed for the
    // tests that follow.
    void TearDown() override
    {
        Prompter::setLanguage(language);
        DbFixture::TearDown();
    }
    GridColumn* col(const char* field) { return view->columnByFieldName(QString::fromLatin1(field)); }
    // The data set's IDs in the order the view shows them (caption rows as 0).
    std::vector<int> shownIds()
    {
        std::vector<int> ids;
        QAbstractItemModel* m = view->shownModel();
        for (int r = 0; r < m->rowCount(); ++r) {
            // A caption row has no data set row and gives a negative number here.
            const int row = view->dataRowOf(r);
            ids.push_back(row < 0 ? 0 : goods->cellAt(row, goods->fieldByName("ID")->columnIndex()).i);
        }
        return ids;
    }
    // The ID of the data set's current row, which tells whether an action in the view moved the
    // data set too.
    int currentId() { return goods->fieldByName("ID")->asInteger(); }
    // Types text into the table (any letters, as a keyboard layout gives them).
    void type(const QString& text)
    {
        for (QChar ch : text) {
            // The key code is unknown, so the event's text alone carries the letter. sendEvent
            // returns after the event is handled, so results can be checked right after type().
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
            QCoreApplication::sendEvent(view->tableView(), &press);
        }
    }

    DataSet* goods = nullptr;
    DataSource* source = nullptr;
    Grid* grid = nullptr;
    int language = 0;
    GridTableView* view = nullptr;
};

} // namespace

TEST_F(GridFeaturesTest, IncrementalSearchMovesToTheFirstMatchFetchingAsItGoes)
{
    // Small batches in both the data set and the view's model keep the later rows unread at the
    // start.
    goods->setFetchBatch(2);
    goods->open();
    view->model()->setFetchBatch(2);
    view->optionsBehavior()->incSearch = true;
    view->optionsBehavior()->notify();
    // If the twelve rows were already here, finding "Товар 12" would prove nothing about fetching
    // during a search.
    ASSERT_LT(goods->recordCount(), 12) << "rows come as the view asks for them";
    struct Case {
        const char* typed;
        bool found;
        int id; // where the row is afterwards
    };
    // Each case starts from the row the one before it left: 1, then 12, then round to 5, where the
    // failed search stays.
    const Case cases[] = {
        { "товар 1", true, 1 },   // ignoring case, from the focused row on
        { "Товар 12", true, 12 }, // beyond the rows fetched so far
        { "Товар 5", true, 5 },   // from the last row it wraps to the top
        { "Товар 9x", false, 5 }, // no match: the row stays
    };
    for (const Case& c : cases) {
        EXPECT_EQ(view->incSearch(QString::fromUtf8(c.typed)), c.found) << c.typed;
        EXPECT_EQ(currentId(), c.id) << c.typed;
    }
    // The failed "Товар 9x" is not kept; the text goes back to the last one that matched.
    EXPECT_EQ(view->incSearchingText(), "Товар 5");

    // Typing into the grid searches instead of starting the editor; Esc ends the search.
    view->cancelIncSearch();
    // Back to the top, so that the prefixes up to "товар " match row 1 and the final 7 has to move
    // the row.
    goods->first();
    type(QStringLiteral("товар 7"));
    EXPECT_EQ(currentId(), 7);
    EXPECT_EQ(goods->state(), dsBrowse);
    QTest::keyClick(view->tableView(), Qt::Key_Backspace);
    EXPECT_EQ(view->incSearchingText(), "товар ");
    QTest::keyClick(view->tableView(), Qt::Key_Escape);
    EXPECT_TRUE(view->incSearchingText().isEmpty());
}

TEST_F(GridFeaturesTest, SortingFilteringAndGroupingMapTheRows)
{
    goods->open();
    goods->fetchAll();
    const std::vector<int> natural = { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12 };
    EXPECT_EQ(shownIds(), natural);
    EXPECT_EQ(view->shownModel(), static_cast<QAbstractItemModel*>(view->model())) << "nothing mapped: the table model itself";

    // The second argument is the direction: 2 sorts descending, 1 ascending and 0 takes the
    // sorting off. Prices grow with the ID, so descending prices turn the IDs round.
    view->sortBy(col("PRICE"), 2);
    EXPECT_EQ(shownIds(), (std::vector<int> { 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1 }));
    EXPECT_EQ(goods->cellAt(0, 0).i, 1) << "the data set keeps its order";

    // A row chosen in the sorted view is the data set's row.
    view->tableView()->setCurrentIndex(view->shownModel()->index(0, 0));
    EXPECT_EQ(currentId(), 12);
    goods->locate("ID", Variant(3));
    // Good 12 is shown in row 0, so good 3 stands in row 12 - 3 = 9.
    EXPECT_EQ(view->tableView()->currentIndex().row(), 9);

    // A filter: rows whose name contains "1", then only active ones too.
    DataFilter* filter = view->dataController()->filter();
    // The digit 1 occurs in the names of 1, 10, 11 and 12. The sorting stays in force under the
    // filter.
    filter->addItem("NAME", foContains, Variant(QStringLiteral("1")), QString());
    EXPECT_EQ(shownIds(), (std::vector<int> { 12, 11, 10, 1 }));
    // Good 12 is divisible by 3, hence inactive, and drops out. The last argument is the text
    // shown for the value in filterText.
    filter->addItem("ACTIVE", foEqual, Variant(true), QStringLiteral("True"));
    EXPECT_EQ(shownIds(), (std::vector<int> { 11, 10, 1 }));
    EXPECT_EQ(filter->filterText(), "name contains '1' and active = True");
    // Switching the filter off brings back the twelve rows; clear() then removes its conditions,
    // so they cannot affect the grouping below.
    filter->setActive(false);
    EXPECT_EQ(shownIds().size(), 12u);
    filter->clear();

    // Grouping: a caption row before each group, sorted within it; a group collapses.
    view->sortBy(col("PRICE"), 1);
    view->groupBy(col("IDGROUP"), 0);
    // Each 0 is a caption: first group 1 with the six even IDs, then group 2 with the six odd
    // ones, by ascending price.
    EXPECT_EQ(shownIds(), (std::vector<int> { 0, 2, 4, 6, 8, 10, 12, 0, 1, 3, 5, 7, 9, 11 }));
    EXPECT_TRUE(view->viewModel()->isGroupRow(0));
    // The caption text is made of the column's caption, the group's value and the number of its
    // rows.
    EXPECT_TRUE(view->shownModel()->data(view->shownModel()->index(0, 0)).toString().contains("idgroup: 1 (6)"));
    view->viewModel()->toggleGroup(0);
    // With group 1 collapsed, the second caption follows the first directly.
    EXPECT_EQ(shownIds(), (std::vector<int> { 0, 0, 1, 3, 5, 7, 9, 11 }));
    // Selected rows are data set rows, captions left out.
    view->optionsSelection()->multiSelect = true;
    view->optionsSelection()->notify();
    view->tableView()->selectAll();
    // Eight rows are shown and selected, two of them captions, which leaves the six goods of the
    // open group.
    EXPECT_EQ(view->selectedRows().size(), 6u);

    // A level of -1 takes the column out of the grouping. With the sorting gone as well, the view
    // must return to the plain table model.
    view->groupBy(col("IDGROUP"), -1);
    view->sortBy(col("PRICE"), 0);
    EXPECT_EQ(shownIds(), natural);
    EXPECT_EQ(view->shownModel(), static_cast<QAbstractItemModel*>(view->model()));
}

TEST_F(GridFeaturesTest, FilterConditionsCompareValuesOfEveryKind)
{
    using client::Cell;
    using client::ValueKind;
    struct Case {
        Cell cell;
        ValueKind kind;
        int op;
        Variant value;
        bool matches;
    };
    // Cell::integer(1050, -2) is 1050 scaled by two decimals, or 10.50: greater than 10.4 and not
    // at most 10. In the pattern "мол_к%" the underscore stands for one letter and the percent
    // sign for the rest. An empty cell is not equal to 0, yet it does count as not containing "x".
    const Case cases[] = {
        { Cell::string("Молоко 3.2%"), ValueKind::String, foContains, Variant(QStringLiteral("МОЛОКО")), true },
        { Cell::string("Молоко"), ValueKind::String, foLike, Variant(QStringLiteral("мол_к%")), true },
        { Cell::string("50%"), ValueKind::String, foLike, Variant(QStringLiteral("50%")), true },
        { Cell::string("Хлеб"), ValueKind::String, foBeginsWith, Variant(QStringLiteral("хл")), true },
        { Cell::string("Хлеб"), ValueKind::String, foEqual, Variant(QStringLiteral("хлеб")), true },
        { Cell::integer(1050, -2), ValueKind::Numeric, foGreater, Variant(10.4), true },
        { Cell::integer(1050, -2), ValueKind::Numeric, foLessEqual, Variant(10), false },
        { Cell::integer(7), ValueKind::Integer, foNotEqual, Variant(7), false },
        { Cell(), ValueKind::Integer, foIsNull, Variant(), true },
        { Cell(), ValueKind::Integer, foEqual, Variant(0), false },
        { Cell(), ValueKind::String, foNotContains, Variant(QStringLiteral("x")), true },
    };
    for (const Case& c : cases)
        EXPECT_EQ(filterMatches(c.cell, c.kind, FilterCondition { "F", c.op, c.value, QString() }), c.matches)
            << c.cell.text.toStdString() << " op " << c.op;
    EXPECT_LT(compareCells(Cell(), Cell::integer(0)), 0) << "NULL first";
    // 105 at scale -2 is 1.05, compared by value with the real 1.06; in the same way 1.00 equals 1
    // below.
    EXPECT_LT(compareCells(Cell::integer(105, -2), Cell::real(1.06)), 0);
    EXPECT_EQ(compareCells(Cell::integer(100, -2), Cell::integer(1)), 0);
    // By character codes the capital letters would come first; ignoring case, the second letters
    // decide.
    EXPECT_LT(compareCells(Cell::string("аб"), Cell::string("АВ")), 0) << "texts ignore case";
}

TEST_F(GridFeaturesTest, InsertDeleteAndAppendKeysFollowTheOptions)
{
    // Deletions are committed at once, so count() can follow them in the database.
    goods->setAutoCommit(true);
    goods->open();
    goods->fetchAll();
    view->tableView()->setFocus();
    QTableView* table = view->tableView();

    // Options are plain fields, so notify() has to follow an assignment for the view to act on it.
    view->optionsData()->inserting = false;
    view->optionsData()->notify();
    QTest::keyClick(table, Qt::Key_Insert);
    EXPECT_EQ(goods->state(), dsBrowse) << "inserting is off";
    view->optionsData()->inserting = true;
    view->optionsData()->notify();
    QTest::keyClick(table, Qt::Key_Insert);
    EXPECT_EQ(goods->state(), dsInsert);
    QTest::keyClick(table, Qt::Key_Escape);
    EXPECT_EQ(goods->state(), dsBrowse);

    // Ctrl+Delete asks, then deletes; a refusal keeps the row.
    goods->locate("ID", Variant(4));
    ScriptedPrompter answers;
    // Answers are used up in order: the first Ctrl+Delete is refused, the second accepted.
    answers.answer(mrCancel).answer(mrOk);
    {
        // The scripted answers hold inside this block only.
        PrompterScope scope(answers);
        QTest::keyClick(table, Qt::Key_Delete, Qt::ControlModifier);
        EXPECT_EQ(count("GOODS"), 12);
        QTest::keyClick(table, Qt::Key_Delete, Qt::ControlModifier);
        EXPECT_EQ(count("GOODS"), 11);
    }
    EXPECT_EQ(answers.calls().size(), 2u);
    EXPECT_EQ(answers.calls()[0].text, "Delete record?");
    // The question is switched off too, so the unchanged count is due to the deleting option and
    // not to a refusal.
    view->optionsData()->deletingConfirmation = false;
    view->optionsData()->deleting = false;
    view->optionsData()->notify();
    QTest::keyClick(table, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(count("GOODS"), 11) << "deleting is off";

    // Down on the last row appends only when appending is on.
    goods->last();
    QTest::keyClick(table, Qt::Key_Down);
    EXPECT_EQ(goods->state(), dsBrowse);
    view->optionsData()->appending = true;
    view->optionsData()->notify();
    QTest::keyClick(table, Qt::Key_Down);
    EXPECT_EQ(goods->state(), dsInsert);
    // Gives up the appended record, so the test ends without an open edit.
    goods->cancel();
}

TEST_F(GridFeaturesTest, ColumnEditorsAndOnGetDisplayTextShapeTheTexts)
{
    DataSet* groups = dataSet("SELECT IDKEY, NAME FROM GROUPS", "GroupsDataSet");
    auto* groupsSource = new DataSource(owner.get());
    groupsSource->setDataSet(groups);
    groups->open();
    goods->open();
    goods->fetchAll();
    col("ACTIVE")->setPropertiesClassName("TcxCheckBoxProperties");
    col("ACTIVE")->properties()->displayChecked = "да";
    col("ACTIVE")->properties()->displayUnchecked = "нет";
    col("MADE")->setPropertiesClassName("TcxDateEditProperties");
    col("MADE")->properties()->displayFormat = "dd mmm yyyy";
    col("PRICE")->setPropertiesClassName("TcxCurrencyEditProperties");
    col("PRICE")->properties()->currencySymbol = "грн";
    // The cell holds a group number; the editor looks it up in IDKEY of the list source and shows
    // NAME from the row found.
    col("IDGROUP")->setPropertiesClassName("TcxLookupComboBoxProperties");
    col("IDGROUP")->properties()->setListSource(groupsSource);
    col("IDGROUP")->properties()->keyFieldNames = "IDKEY";
    col("IDGROUP")->properties()->listFieldNames = "NAME";
    // Fixes the decimal point and the month names, which the expected texts depend on.
    setDisplaySettings(FormatSettings::invariant());
    // Row 0 is "Товар 1": price 1.10, active, made 1 Feb 2024, group 2.
    EXPECT_EQ(view->cellText(0, 1), "1.10 грн");
    EXPECT_EQ(view->cellText(0, 2), "да");
    EXPECT_EQ(view->cellText(2, 2), "нет");
    EXPECT_EQ(view->cellText(0, 3), "01 Feb 2024");
    EXPECT_EQ(view->cellText(0, 4), "Хлеб");
    // cellText gives the word for the state, while the model hands the painter none, as the box
    // itself shows it.
    EXPECT_FALSE(view->shownModel()->data(view->shownModel()->index(0, 2)).isValid()) << "a check box paints no text";

    // The application's text comes last and may read the row.
    col("NAME")->OnGetDisplayText = [](QObject*&, QObject*& record, QString& text) {
        auto* r = qobject_cast<GridRecord*>(record);
        text = QStringLiteral("%1 (#%2)").arg(text).arg(r->value(4).toInt()); // the group column, hidden or not
    };
    col("IDGROUP")->setVisible(false);
    // Row 1 is good 2, whose group is 1 + 2 mod 2 = 1. IDGROUP is the last column, so hiding it
    // shifts no other number.
    EXPECT_EQ(view->cellText(1, 0), "Товар 2 (#1)");
    EXPECT_EQ(view->shownModel()->data(view->shownModel()->index(1, 0)).toString(), "Товар 2 (#1)");

    // A click on a check box changes the value.
    goods->setAutoCommit(true);
    // With immediate posting and auto-commit, one click is enough for the new value to reach the
    // database, where it is checked.
    view->model()->setImmediatePost(true);
    // Shown first, so that the cell has a place on the screen to click.
    grid->widget()->show();
    // Row 2 is good 3, which starts out inactive, so the click has to turn it on.
    const QRect cell = view->tableView()->visualRect(view->shownModel()->index(2, 2));
    QTest::mouseClick(view->tableView()->viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_EQ(peek("SELECT ACTIVE FROM GOODS WHERE ID = 3").toBool(), true);
}

TEST_F(GridFeaturesTest, SummariesShowUnderTheirColumns)
{
    view->optionsView()->footer = true;
    view->optionsView()->notify();
    DataSummary* summary = view->dataController()->summary();
    auto* sum = qobject_cast<SummaryItem*>(summary->footerSummaryItems()->add());
    sum->setColumn(col("PRICE"));
    sum->setFormat("0.00");
    auto* cnt = qobject_cast<SummaryItem*>(summary->footerSummaryItems()->add());
    cnt->setFieldName("ID"); // not shown: it goes to the first column
    cnt->setKind(skCount);
    goods->open();
    // 1.10 times the sum of 1 to 12, which is 78, gives 85.80.
    EXPECT_EQ(view->footerTextOf(1), "85.80");
    EXPECT_EQ(view->footerTextOf(0), "12");
    EXPECT_TRUE(view->footerTextOf(2).isEmpty());
    col("PRICE")->setVisible(false);
    // With its column hidden, the price total moves to the first column and stands before the
    // count, in the order the items were added.
    EXPECT_EQ(view->footerTextOf(0), "85.80  12");
}

TEST_F(GridFeaturesTest, ServerMessageShowsWhereTheRowsWouldBe)
{
    goods->selectSQL()->setText("SELECT NO_SUCH_COLUMN FROM GOODS");
    // The failed open reaches the caller as an exception and also leaves its message in the view;
    // the next successful open clears it.
    EXPECT_THROW(goods->open(), DbError);
    EXPECT_TRUE(view->errorText().contains("NO_SUCH_COLUMN")) << view->errorText().toStdString();
    goods->selectSQL()->setText("SELECT G.ID, G.NAME FROM GOODS G");
    goods->open();
    EXPECT_TRUE(view->errorText().isEmpty());
    EXPECT_EQ(view->shownModel()->rowCount() > 0, true);
}

TEST_F(GridFeaturesTest, TheReportLinkPrintsTheVisibleColumnsAndEveryRow)
{
    // Opening reads a small batch, so the table of twelve rows cannot come from the first rows
    // alone.
    goods->setFetchBatch(3);
    goods->open();
    col("IDGROUP")->setVisible(false);
    view->sortBy(col("PRICE"), 2);
    auto* printer = new vcl::ComponentPrinter(owner.get());
    auto* link = new GridReportLink(owner.get());
    link->setComponent(grid);
    link->setComponentPrinter(printer);
    link->reportTitle()->text = QStringLiteral("Товары");
    const vcl::ReportTable table = link->buildTable();
    // Five columns less the hidden IDGROUP.
    ASSERT_EQ(table.columns.size(), 4u);
    EXPECT_EQ(table.rows.size(), 12u);
    EXPECT_EQ(table.rows.front().first(), "Товар 12");

    QTemporaryDir dir;
    const QString pdf = dir.filePath("goods.pdf");
    // The preview goes through the runner that tests and programs without a screen set.
    vcl::ComponentPrinter::setPreviewRunner([&](vcl::ReportLink* l) {
        l->exportToPdf(pdf);
        return true;
    });
    EXPECT_TRUE(printer->preview());
    // The runner is set for the class, not for this printer, and refers to the local pdf path, so
    // it has to be removed before the test ends.
    vcl::ComponentPrinter::setPreviewRunner(nullptr);
    QProcess p;
    // Needs the pdftotext program; "-" sends the text to standard output, where it is read back.
    p.start("pdftotext", { "-layout", pdf, "-" });
    ASSERT_TRUE(p.waitForFinished(30000));
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    // The space after "Товар 1 " keeps it from being satisfied by 10, 11 or 12.
    for (const char* expected : { "Товары", "name", "price", "Товар 12", "Товар 1 ", "13.20" })
        EXPECT_TRUE(out.contains(QString::fromUtf8(expected))) << expected;
    EXPECT_FALSE(out.contains("idgroup")) << "a hidden column is not printed";
}

TEST_F(GridFeaturesTest, GroupTreeAsksBeforeDraggingAndMoving)
{
    // Group 3 starts under group 1; groups 1 and 2 have the parent 255, the value that stands for
    // the top level.
    exec("INSERT INTO GROUPS VALUES (3, 1, 'Сыры')");
    DataSet* groups = dataSet("SELECT IDKEY, IDPARENT, NAME FROM GROUPS ORDER BY IDKEY", "GroupsDataSet");
    groups->autoUpdateOptions()->updateTableName = "GROUPS";
    groups->autoUpdateOptions()->keyFields = "IDKEY";
    groups->setAutoCommit(true);
    auto* tree = test::groupTree(owner.get(), groups);
    tree->setDragMode(1);
    groups->open();
    DataSetTreeModel* model = tree->model();
    // Finds the data set row of a key, or -1 when it is not among the rows read. It is called anew
    // for each drag instead of keeping row numbers across a move.
    auto rowOfKey = [&](int key) {
        for (int r = 0; r < groups->recordCount(); ++r)
            if (groups->cellAt(r, 0).i == key)
                return r;
        return -1;
    };
    std::vector<std::pair<int, int>> asked;
    tree->OnBeginDragNode = [](QObject*&, Variant& key, bool& allow) { allow = key.toInt() != 2; };
    // Notes each question before answering it, so refused moves are recorded too.
    tree->OnMoveTo = [&](QObject*&, Variant& key, Variant& parent, bool& allow) {
        asked.emplace_back(key.toInt(), parent.toInt());
        allow = parent.toInt() != 255;
    };
    EXPECT_EQ(model->mimeData({ model->indexOfRow(rowOfKey(2)) }), nullptr) << "refused before the drag";
    // Cheese to the top: refused, nothing changes.
    std::unique_ptr<QMimeData> data(model->mimeData({ model->indexOfRow(rowOfKey(3)) }));
    ASSERT_TRUE(data);
    // An invalid index means a drop on no node; the handler gets it as parent 255 and refuses.
    model->dropMimeData(data.get(), Qt::MoveAction, -1, -1, QModelIndex());
    EXPECT_EQ(peek("SELECT IDPARENT FROM GROUPS WHERE IDKEY = 3").toInt(), 1);
    // Cheese under bread: allowed and written.
    model->dropMimeData(data.get(), Qt::MoveAction, -1, -1, model->indexOfRow(rowOfKey(2)));
    EXPECT_EQ(peek("SELECT IDPARENT FROM GROUPS WHERE IDKEY = 3").toInt(), 2);
    // Two drops, two questions. Group 2 is missing from the list because its drag was refused
    // before any move was asked about.
    EXPECT_EQ(asked, (std::vector<std::pair<int, int>> { { 3, 255 }, { 3, 2 } }));
}
