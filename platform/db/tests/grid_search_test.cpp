// Where the grid's incremental search lands, as a table of cases: the focused row and column,
// case rules for Cyrillic and Ё, texts as shown (numbers, a NONE column in the legacy code
// page, OnGetDisplayText), rows still to be fetched, the wrap to the top, sorted and grouped
// views, and searches that find nothing.

#include "platform/db/controls/grid.h"
#include "platform/db/tests/db_fixture.h"

#include <QTableView>

using namespace vmo;
using namespace vmo::db;
using vmo::db::test::DbFixture;

namespace {

class GridSearchTest : public DbFixture {
protected:
    void SetUp() override
    {
        DbFixture::SetUp();
        // "Товар 1".."Товар 12" priced 1.10 .. 13.20 in groups 2, 1, 2, 1, ...; then a few
        // names whose case and letters matter, one without a name and one without a price.
        exec("EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= 12) DO BEGIN"
             " INSERT INTO GOODS (ID, IDGROUP, NAME, PRICE) VALUES (:I, 1 + MOD(:I, 2), 'Товар ' || :I, 1.10 * :I);"
             " I = I + 1; END END");
        exec("INSERT INTO GOODS (ID, IDGROUP, NAME, PRICE) VALUES (13, 1, 'ТОВАРИЩ', NULL)");
        exec("INSERT INTO GOODS (ID, IDGROUP, NAME, PRICE) VALUES (14, 2, NULL, 0.5)");
        exec("INSERT INTO GOODS (ID, IDGROUP, NAME, PRICE) VALUES (15, 1, 'Ёжик в тумане', 7)");
        exec("INSERT INTO GOODS (ID, IDGROUP, NAME, PRICE) VALUES (16, 2, 'ёлка', 100)");
        // The NONE column holds Windows-1251 bytes: "Ежик", "abc", "ЁЛКА".
        exec("UPDATE GOODS SET LEGACY = x'C5E6E8EA' WHERE ID = 1");
        exec("UPDATE GOODS SET LEGACY = 'abc' WHERE ID = 2");
        exec("UPDATE GOODS SET LEGACY = x'A8CBCAC0' WHERE ID = 3");
        goods = dataSet("SELECT G.ID, G.IDGROUP, G.NAME, G.PRICE, G.LEGACY FROM GOODS G ORDER BY G.ID", "ListDataSet");
        goods->setFetchBatch(2);
        source = new DataSource(owner.get());
        source->setDataSet(goods);
        grid = new Grid(owner.get());
        view = new GridTableView(owner.get());
        view->setGrid(grid);
        view->dataController()->setDataSource(source);
        view->model()->setFetchBatch(2);
        for (const char* f : { "NAME", "PRICE", "IDGROUP", "LEGACY" }) {
            GridColumn* c = view->createColumn();
            c->dataBinding()->fieldName = QString::fromLatin1(f);
            c->setCaption(QString::fromLatin1(f).toLower());
        }
        view->layoutChanged();
        view->optionsBehavior()->incSearch = true;
        view->optionsBehavior()->notify();
        grid->widget()->resize(700, 400);
        setDisplaySettings(FormatSettings::invariant());
    }
    int columnOf(const char* field) { return view->shownColumnOf(view->columnByFieldName(QString::fromLatin1(field))); }
    int currentId() { return goods->fieldByName("ID")->asInteger(); }
    // Focuses the cell of the row with this ID (0: the first shown row) in the column; the
    // rows up to it are fetched, as scrolling there would.
    void focus(int id, const char* field)
    {
        if (id > 0)
            goods->gotoRow(id - 1);
        const int shown = id > 0 ? view->shownRowOf(id - 1) : 0;
        ASSERT_GE(shown, 0) << id;
        view->tableView()->setCurrentIndex(view->shownModel()->index(shown, columnOf(field)));
    }

    struct Case {
        const char* field; // the focused column
        int startId;       // the focused row
        const char* typed;
        bool found;
        int id; // the current row afterwards
    };
    void check(const Case& c)
    {
        view->cancelIncSearch();
        focus(c.startId, c.field);
        EXPECT_EQ(view->incSearch(QString::fromUtf8(c.typed)), c.found) << c.field << " from " << c.startId << ": " << c.typed;
        EXPECT_EQ(currentId(), c.id) << c.field << " from " << c.startId << ": " << c.typed;
        EXPECT_EQ(view->tableView()->currentIndex().column(), columnOf(c.field)) << c.typed;
        EXPECT_EQ(view->incSearchingText(), c.found ? QString::fromUtf8(c.typed) : QString()) << c.typed;
    }

    DataSet* goods = nullptr;
    DataSource* source = nullptr;
    Grid* grid = nullptr;
    GridTableView* view = nullptr;
};

} // namespace

TEST_F(GridSearchTest, LandsOnTheFirstMatchFromTheFocusedRow)
{
    const Case cases[] = {
        { "NAME", 1, "товар 1", true, 1 },        // the focused row itself
        { "NAME", 2, "товар 1", true, 10 },       // the next one below it
        { "NAME", 12, "ТОВАР 1", true, 12 },
        { "NAME", 13, "товар 1", true, 1 },       // past the last row: from the top
        { "NAME", 1, "товари", true, 13 },        // capitals in the data
        { "NAME", 1, "ЁЖ", true, 15 },            // Ё and ё are one letter in two cases
        { "NAME", 1, "ёлка", true, 16 },          // the last row, fetched on the way
        { "NAME", 1, "Ёлка зелёная", false, 1 },  // longer than the value
        { "NAME", 5, "товар 99", false, 5 },
        { "NAME", 1, " товар", false, 1 },        // spaces count
        { "PRICE", 1, "13.2", true, 12 },         // numbers as shown
        { "PRICE", 1, "0.5", true, 14 },
        { "PRICE", 3, "1", true, 10 },            // 11.00; the row without a price is passed
        { "IDGROUP", 2, "2", true, 3 },
        { "LEGACY", 1, "еж", true, 1 },           // a NONE column in the legacy code page
        { "LEGACY", 2, "ёлк", true, 3 },
        { "LEGACY", 4, "AB", true, 2 },
    };
    for (const Case& c : cases) {
        // Each search starts on a fresh data set: the rows below come as the search needs them.
        goods->close();
        goods->open();
        ASSERT_LT(goods->recordCount(), 16);
        check(c);
    }
}

TEST_F(GridSearchTest, FollowsSortedAndGroupedViewsAndTheShownText)
{
    goods->open();
    // Prices descending: 16, 12, 11, 10, 9, 8, 7, 15, 6, 5, 4, 3, 2, 1, 14, 13 (no price last).
    view->sortBy(view->columnByFieldName("PRICE"), 2);
    const Case sorted[] = {
        { "NAME", 16, "товар 1", true, 12 },
        { "NAME", 9, "товар 1", true, 1 },
        { "NAME", 14, "товар", true, 13 },
        { "NAME", 13, "ёлк", true, 16 }, // from the bottom to the top of the view
        { "PRICE", 16, "7", true, 7 },
    };
    for (const Case& c : sorted)
        check(c);

    // Grouped by IDGROUP, prices ascending in each group; caption rows never match.
    // Group 1: 13, 2, 4, 6, 15, 8, 10, 12; group 2: 14, 1, 3, 5, 7, 9, 11, 16.
    view->sortBy(view->columnByFieldName("PRICE"), 1);
    view->groupBy(view->columnByFieldName("IDGROUP"), 0);
    ASSERT_TRUE(view->viewModel()->isGroupRow(0));
    const Case grouped[] = {
        { "NAME", 0, "товар 1", true, 10 }, // from the first caption row
        { "NAME", 12, "товар 3", true, 3 }, // over the next caption
        { "NAME", 16, "товар 2", true, 2 }, // and around to the top
        { "NAME", 1, "idgroup", false, 1 },
    };
    for (const Case& c : grouped)
        check(c);
    view->groupBy(view->columnByFieldName("IDGROUP"), -1);
    view->sortBy(view->columnByFieldName("PRICE"), 0);

    // The application's text is what the search reads.
    view->columnByFieldName("NAME")->OnGetDisplayText = [](QObject*&, QObject*&, QString& text) { text = QStringLiteral("№") + text; };
    const Case shown[] = {
        { "NAME", 1, "№товар 4", true, 4 },
        { "NAME", 1, "товар", false, 1 },
        { "NAME", 5, "№", true, 5 },
    };
    for (const Case& c : shown)
        check(c);
}
