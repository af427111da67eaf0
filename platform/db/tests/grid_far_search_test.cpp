// Incremental search to rows far below the fetched ones, as a table of cases over several
// statements (ascending, descending, their own WHERE and ORDER BY, a parameter, a trailing
// comment, a common table expression): where the search lands, the case rules, duplicates,
// NULLs, non-ASCII text, wildcards typed as text, and that every row of the data set reads
// the same afterwards as a data set fetched from the top.

#include "platform/db/controls/grid.h"
#include "platform/db/data/transaction.h"
#include "platform/db/tests/db_fixture.h"

#include <QDir>
#include <QTableView>
#include <QTest>

using namespace vmo;
using namespace vmo::db;
using vmo::db::test::DbFixture;

namespace {

const char* const byId = "SELECT G.ID, G.IDGROUP, G.NAME, G.LEGACY FROM GOODS G ORDER BY G.ID";
const char* const byIdDesc = "SELECT G.ID, G.IDGROUP, G.NAME, G.LEGACY FROM GOODS G ORDER BY G.ID DESC";
const char* const ownWhere = "SELECT G.NAME, G.ID, G.LEGACY FROM GOODS G WHERE G.IDGROUP = 2 ORDER BY G.NAME DESC, G.ID";
const char* const withParam = "SELECT G.ID, G.NAME, G.LEGACY FROM GOODS G WHERE G.IDGROUP = :GRP ORDER BY G.ID";
const char* const withComment = "SELECT G.ID, G.NAME, G.LEGACY FROM GOODS G\nORDER BY G.ID -- oldest first";
const char* const withCte = "WITH T AS (SELECT ID, NAME, LEGACY FROM GOODS) SELECT T.ID, T.NAME, T.LEGACY FROM T ORDER BY T.ID";

class GridFarSearchTest : public DbFixture {
protected:
    void SetUp() override
    {
        DbFixture::SetUp();
        // "Article 0001".."Article 0400" in groups 1 + ID mod 3, then names whose case,
        // letters, duplicates and wildcards matter.
        exec("EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= 400) DO BEGIN"
             " INSERT INTO GOODS (ID, IDGROUP, NAME) VALUES (:I, 1 + MOD(:I, 3), 'Article ' || LPAD(:I, 4, '0'));"
             " I = I + 1; END END");
        exec("UPDATE GOODS SET NAME = 'Ёлка 350' WHERE ID = 350");
        exec("UPDATE GOODS SET NAME = 'ёлка 350' WHERE ID = 360");
        exec("UPDATE GOODS SET NAME = 'Twin 77' WHERE ID IN (370, 380)");
        exec("UPDATE GOODS SET NAME = NULL WHERE ID = 390");
        exec(QStringLiteral("UPDATE GOODS SET NAME = '%1-391' WHERE ID = 391").arg(QChar(0x212A))); // Kelvin sign: folds to k
        exec("UPDATE GOODS SET NAME = 'Deal 100% off' WHERE ID = 333");
        exec("UPDATE GOODS SET NAME = 'Deal 100 off' WHERE ID = 334");
        // The NONE column holds Windows-1251 bytes: "Ежик 300".
        exec("UPDATE GOODS SET LEGACY = x'C5E6E8EA20333030' WHERE ID = 300");
    }

    // A grid over `sql` with the data set fetching as little as it can.
    void openGrid(const char* sql, int group = 0)
    {
        goods = dataSet(QString::fromUtf8(sql), "ListDataSet");
        if (group)
            goods->paramByName("GRP")->setValue(Variant(group));
        goods->setFetchBatch(2);
        auto* source = new DataSource(owner.get());
        source->setDataSet(goods);
        grid = new Grid(owner.get());
        view = new GridTableView(owner.get());
        view->setGrid(grid);
        view->dataController()->setDataSource(source);
        view->model()->setFetchBatch(2);
        for (const char* f : { "NAME", "LEGACY" }) {
            GridColumn* c = view->createColumn();
            c->dataBinding()->fieldName = QString::fromLatin1(f);
        }
        view->layoutChanged();
        view->optionsBehavior()->incSearch = true;
        view->optionsBehavior()->notify();
        grid->widget()->resize(700, 400);
        goods->open();
    }

    // The rows of `sql` as a data set fetched from the top reads them: ID and NAME.
    std::vector<std::pair<int, QString>> expectedRows(const char* sql, int group)
    {
        DataSet* all = dataSet(QString::fromUtf8(sql));
        if (group)
            all->paramByName("GRP")->setValue(Variant(group));
        all->open();
        all->fetchAll();
        std::vector<std::pair<int, QString>> rows;
        for (int r = 0; r < all->recordCount(); ++r) {
            all->gotoRow(r);
            rows.emplace_back(all->fieldByName("ID")->asInteger(), all->fieldByName("NAME")->asString());
        }
        delete all;
        return rows;
    }

    void closeGrid()
    {
        delete view;
        delete grid;
        goods->close();
        delete goods;
        view = nullptr;
        grid = nullptr;
        goods = nullptr;
    }

    int landInEachCase(const std::vector<struct FarCase>& cases);

    std::vector<std::pair<int, QString>> rowsRead()
    {
        std::vector<std::pair<int, QString>> rows;
        goods->fetchAll();
        for (int r = 0; r < goods->recordCount(); ++r)
            rows.emplace_back(goods->cellAt(r, goods->fieldByName("ID")->columnIndex()).i,
                              goods->cellAt(r, goods->fieldByName("NAME")->columnIndex()).text);
        return rows;
    }

    DataSet* goods = nullptr;
    Grid* grid = nullptr;
    GridTableView* view = nullptr;
};

struct FarCase {
    const char* sql;
    int group;         // the :GRP parameter, 0 when the statement has none
    const char* field; // the focused column
    int startId;       // the focused row (0: the first row)
    const char* typed;
    bool found;
    int id; // the current row afterwards
};

const std::vector<FarCase> kFarCases = {
    { byId, 0, "NAME", 0, "article 0399", true, 399 },
    { byId, 0, "NAME", 0, "ARTICLE 04", true, 400 },        // the last row
    { byId, 0, "NAME", 0, "article 0999", false, 1 },       // nothing: the row stays
    { byId, 0, "NAME", 200, "article 0100", true, 100 },    // below finds nothing: from the top
    { byId, 0, "NAME", 200, "article 02", true, 200 },      // the focused row itself
    { byId, 0, "NAME", 0, "ёлка 35", true, 350 },           // Ё in two cases
    { byId, 0, "NAME", 351, "ЁЛКА 350", true, 360 },
    { byId, 0, "NAME", 0, "twin 7", true, 370 },            // the first of two equal names
    { byId, 0, "NAME", 371, "twin 77", true, 380 },
    { byId, 0, "NAME", 0, "k-39", true, 391 },              // a sign that folds to a Latin letter
    { byId, 0, "NAME", 0, "deal 100%", true, 333 },         // % and _ are typed text
    { byId, 0, "NAME", 0, "deal 100 ", true, 334 },
    { byId, 0, "NAME", 0, "article_0", false, 1 },
    { byId, 0, "NAME", 0, "article 039", true, 392 },              // 390 has no name, 391 another
    { byId, 0, "LEGACY", 0, "ежик 3", true, 300 },          // a NONE column in the legacy code page
    { byIdDesc, 0, "NAME", 0, "twin", true, 380 },
    { byIdDesc, 0, "NAME", 0, "article 000", true, 9 },
    { byIdDesc, 0, "NAME", 0, "article 0001", true, 1 },
    { ownWhere, 0, "NAME", 0, "article 0001", true, 1 },    // the last row of its order
    { ownWhere, 0, "NAME", 0, "twin", true, 370 },
    { ownWhere, 0, "NAME", 0, "article 0002", false, 391 }, // another group's row; the first row stays
    { withParam, 3, "NAME", 0, "article 0398", true, 398 },
    { withParam, 3, "NAME", 0, "article 0399", false, 2 },
    { withComment, 0, "NAME", 0, "article 0300", true, 300 },
    { withCte, 0, "NAME", 0, "article 0300", true, 300 },
};

// Orders where the row without a name (390) stands first or last.
const char* const nullsFirst = "SELECT G.ID, G.NAME, G.LEGACY FROM GOODS G ORDER BY G.NAME, G.ID";
const char* const nullsLast = "SELECT G.ID, G.NAME, G.LEGACY FROM GOODS G ORDER BY G.NAME NULLS LAST, G.ID";
const char* const descNullsFirst = "SELECT G.ID, G.NAME, G.LEGACY FROM GOODS G ORDER BY G.NAME DESC NULLS FIRST, G.ID DESC";
const std::vector<FarCase> kNullOrderCases = {
    { nullsFirst, 0, "NAME", 0, "twin 77", true, 370 },
    { nullsLast, 0, "NAME", 0, "twin 77", true, 370 },
    { nullsLast, 0, "NAME", 0, "ёлка", true, 350 },  // Ё sorts before ё
    { descNullsFirst, 0, "NAME", 0, "article 0001", true, 1 },
    { descNullsFirst, 0, "NAME", 0, "deal 100 ", true, 334 }, // close to the top: read here
};

} // namespace

// Runs the cases; answers in how many the rows before the match were placed unread.
int GridFarSearchTest::landInEachCase(const std::vector<FarCase>& cases)
{
    int placedUnread = 0;
    for (const FarCase& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 | %2 from %3: %4").arg(QString::fromUtf8(c.sql), c.field).arg(c.startId).arg(QString::fromUtf8(c.typed)).toStdString());
        const std::vector<std::pair<int, QString>> expected = expectedRows(c.sql, c.group);
        openGrid(c.sql, c.group);
        EXPECT_LT(goods->recordCount(), 10);
        const int column = view->shownColumnOf(view->columnByFieldName(QString::fromLatin1(c.field)));
        int start = 0;
        if (c.startId > 0) {
            EXPECT_TRUE(goods->locate("ID", Variant(c.startId)));
            start = goods->currentRow();
        }
        view->tableView()->setCurrentIndex(view->shownModel()->index(start, column));

        EXPECT_EQ(view->incSearch(QString::fromUtf8(c.typed)), c.found);
        placedUnread += goods->hasUnreadRows() ? 1 : 0;
        EXPECT_EQ(goods->fieldByName("ID")->asInteger(), c.id);
        // The row's place is its place in the statement's order.
        const auto at = std::find_if(expected.begin(), expected.end(), [&](const auto& r) { return r.first == c.id; });
        EXPECT_NE(at, expected.end());
        if (at != expected.end()) {
            EXPECT_EQ(goods->recNo(), int(at - expected.begin()) + 1);
            const QModelIndex current = view->tableView()->currentIndex();
            EXPECT_EQ(current.row(), goods->currentRow());
            EXPECT_EQ(current.column(), column);
            EXPECT_EQ(view->cellText(current.row(), view->shownColumnOf(view->columnByFieldName("NAME"))), at->second);
        }
        // Every row reads as it does from the top, the ones passed over included.
        EXPECT_EQ(rowsRead(), expected);
        EXPECT_EQ(goods->recordCount(), int(expected.size()));
        closeGrid();
    }
    return placedUnread;
}

TEST_F(GridFarSearchTest, LandsWhereAScanFromTheTopWould)
{
    EXPECT_EQ(landInEachCase(kFarCases), 0) << "without an index every row before a match is read";
}

// With an index on the searched column the server finds the match and counts the rows before
// it; they are read when looked at. The same cases land in the same places.
TEST_F(GridFarSearchTest, WithAnIndexTheServerFindsTheMatchAndPlacesTheRowsBefore)
{
    exec("CREATE INDEX GOODS_NAME ON GOODS (NAME)");
    exec("CREATE INDEX GOODS_LEGACY ON GOODS (LEGACY)");
    EXPECT_GE(landInEachCase(kFarCases), 12) << "most far matches are found by the server";
    EXPECT_GE(landInEachCase(kNullOrderCases), 3);
}

// The rows a search passes over come from the snapshot it counted them in: what others change
// meanwhile moves no row and reads no row twice. Reading them in the middle, from their end, a
// second search into them and a row inserted meanwhile keep every row in its place.
TEST_F(GridFarSearchTest, RowsPassedOverComeFromOneSnapshot)
{
    // 9,000 more rows: "Bulk 01001".."Bulk 10000", IDs 1001..10000.
    exec("EXECUTE BLOCK AS DECLARE I INTEGER = 1001; BEGIN WHILE (I <= 10000) DO BEGIN"
         " INSERT INTO GOODS (ID, IDGROUP, NAME) VALUES (:I, 1, 'Bulk ' || LPAD(:I, 5, '0')); I = I + 1; END END");
    exec("CREATE INDEX GOODS_NAME ON GOODS (NAME)");
    const std::vector<std::pair<int, QString>> expected = expectedRows(byId, 0);
    const auto rowOf = [&](int id) {
        return int(std::find_if(expected.begin(), expected.end(), [&](const auto& r) { return r.first == id; }) - expected.begin());
    };
    openGrid(byId);
    const int column = view->shownColumnOf(view->columnByFieldName("NAME"));
    view->tableView()->setCurrentIndex(view->shownModel()->index(0, column));
    ASSERT_TRUE(view->incSearch(QStringLiteral("bulk 0999")));
    EXPECT_EQ(goods->fieldByName("ID")->asInteger(), 9990);
    EXPECT_EQ(goods->currentRow(), rowOf(9990));
    EXPECT_TRUE(goods->hasUnreadRows());
    // The snapshot the rows come from: a transaction of the grid's attachment.
    auto* monitor = new Transaction(owner.get());
    monitor->setDefaultDatabase(db);
    DataSet* snapshots = dataSet(QStringLiteral("SELECT COUNT(*) AS N FROM MON$TRANSACTIONS"
                                                " WHERE MON$ATTACHMENT_ID = CURRENT_CONNECTION AND MON$ISOLATION_MODE = 1"));
    snapshots->setTransaction(monitor);
    const auto openSnapshots = [&] {
        snapshots->open();
        const int n = snapshots->fieldByName("N")->asInteger();
        snapshots->close();
        monitor->commit();
        return n;
    };
    EXPECT_EQ(openSnapshots(), 1);

    // Shown, the match sits at the foot of the list with the rows above it read for painting.
    grid->widget()->show();
    const QString artifacts = qEnvironmentVariable("VELMORA_BINARY_DIR") + QStringLiteral("/artifacts");
    QDir().mkpath(artifacts);
    grid->widget()->grab().save(artifacts + QStringLiteral("/grid_far_search.png"));
    const int nameColumn = goods->fieldByName("NAME")->columnIndex();
    EXPECT_EQ(goods->cellAt(rowOf(9985), nameColumn).text, QStringLiteral("Bulk 09985"));

    exec("DELETE FROM GOODS WHERE ID IN (5000, 9989)");
    exec("UPDATE GOODS SET NAME = 'Changed' WHERE ID = 7000");
    exec("INSERT INTO GOODS (ID, IDGROUP, NAME) VALUES (6000000, 1, 'Bulk 05000x')");
    const auto idAt = [&](int row) { return goods->cellAt(row, goods->fieldByName("ID")->columnIndex()).i; };
    // The row above the match, then one in the middle.
    EXPECT_EQ(idAt(rowOf(9989)), 9989);
    EXPECT_EQ(idAt(rowOf(7000)), 7000);
    EXPECT_EQ(goods->cellAt(rowOf(7000), nameColumn).text, QStringLiteral("Bulk 07000"));
    // From the match on nothing else fits: the search comes round through the rows not read yet.
    view->tableView()->setCurrentIndex(view->shownModel()->index(goods->currentRow(), column));
    ASSERT_TRUE(view->incSearch(QStringLiteral("bulk 05")));
    EXPECT_EQ(goods->fieldByName("ID")->asInteger(), 5000);
    EXPECT_EQ(goods->currentRow(), rowOf(5000));
    EXPECT_TRUE(goods->hasUnreadRows());
    // A row inserted (and given up) meanwhile.
    goods->insert();
    goods->cancel();
    ASSERT_TRUE(view->incSearch(QStringLiteral("bulk 0300")));
    EXPECT_EQ(goods->currentRow(), rowOf(3000));
    EXPECT_EQ(rowsRead(), expected);
    EXPECT_EQ(openSnapshots(), 0) << "every row read: the snapshot ended";
    closeGrid();
}

// A list with incremental search reads its remaining rows while the program is idle (never
// while a row is being edited), so a later search finds far rows without fetching.
TEST_F(GridFarSearchTest, ListReadsAheadWhileIdleAndSearchesInMemory)
{
    const std::vector<std::pair<int, QString>> expected = expectedRows(byId, 0);
    openGrid(byId);
    EXPECT_TRUE(view->readingAhead());

    // The view fetches what its window shows; nothing more while the row is edited.
    goods->edit();
    QTest::qWait(400);
    EXPECT_FALSE(goods->allFetched());
    EXPECT_LT(goods->recordCount(), 100) << "read on while a row was edited";
    EXPECT_TRUE(view->readingAhead());
    goods->cancel();

    QTRY_VERIFY_WITH_TIMEOUT(!view->readingAhead(), 10000);
    EXPECT_TRUE(goods->allFetched());
    EXPECT_EQ(view->shownModel()->rowCount(), int(expected.size()));
    EXPECT_EQ(rowsRead(), expected);

    view->tableView()->setCurrentIndex(view->shownModel()->index(0, 0));
    EXPECT_TRUE(view->incSearch(QStringLiteral("article 0399")));
    EXPECT_EQ(goods->fieldByName("ID")->asInteger(), 399);
    EXPECT_EQ(view->tableView()->currentIndex().row(), goods->currentRow());
}

TEST_F(GridFarSearchTest, ListWithoutIncrementalSearchDoesNotReadAhead)
{
    openGrid(byId);
    view->optionsBehavior()->incSearch = false;
    view->optionsBehavior()->notify();
    EXPECT_FALSE(view->readingAhead());
    QTest::qWait(300);
    EXPECT_FALSE(goods->allFetched());
    EXPECT_LT(goods->recordCount(), 100);
}
