// The table and tree models against real data sets: rows arriving as the view asks,
// the current row followed both ways, edits through the model, and trees over bad data
// (a key equal to the root value, a parent cycle, a missing parent) that neither hang nor
// hide rows.

#include "platform/db/client/db_error.h"
#include "platform/db/models/table_model.h"
#include "platform/db/models/tree_model.h"
#include "platform/db/tests/db_fixture.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <functional>

using namespace vmo;
using namespace vmo::db;
using vmo::db::test::DbFixture;

namespace {

class ModelTest : public DbFixture {
protected:
    DataSource* sourceOf(DataSet* ds)
    {
        auto* s = new DataSource(owner.get());
        s->setDataSet(ds);
        return s;
    }
    // Node texts as "name(children...)" in view order.
    QString shape(const QAbstractItemModel& m, const QModelIndex& parent = QModelIndex())
    {
        QStringList parts;
        for (int r = 0; r < m.rowCount(parent); ++r) {
            const QModelIndex i = m.index(r, 0, parent);
            QString s = i.data().toString();
            if (m.rowCount(i) > 0)
                s += u'(' + shape(m, i) + u')';
            parts << s;
        }
        return parts.join(u' ');
    }
};

} // namespace

TEST_F(ModelTest, TableFollowsTheDataSet)
{
    exec("EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= 500) DO BEGIN"
         " INSERT INTO GOODS (ID, NAME, PRICE, MADE) VALUES (:I, 'Item ' || :I, :I * 0.5, DATEADD(:I DAY TO DATE '2024-01-01'));"
         " I = I + 1; END END");
    DataSet* ds = dataSet("SELECT ID, NAME, PRICE, MADE FROM GOODS ORDER BY ID");
    ds->autoUpdateOptions()->updateTableName = "GOODS";
    // (QAbstractItemModelTester of Qt 6.4 calls fetchMore while it still counts a reset as
    // running, so it cannot watch a model that fetches; the row signals are checked here.)
    DataSetTableModel model;
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    model.setFetchBatch(100);
    model.setDataSource(sourceOf(ds));
    EXPECT_EQ(model.rowCount(), 0);
    ds->open();
    ds->fieldByName("MADE")->setDisplayFormat("dd.mm.yyyy");
    EXPECT_EQ(model.rowCount(), 1);
    EXPECT_EQ(model.columnCount(), 4);
    EXPECT_TRUE(model.canFetchMore(QModelIndex()));
    model.fetchMore(QModelIndex());
    EXPECT_EQ(model.rowCount(), 101);
    ASSERT_EQ(inserted.count(), 1);
    EXPECT_EQ(inserted[0].at(1).toInt(), 1);
    EXPECT_EQ(inserted[0].at(2).toInt(), 100);
    EXPECT_EQ(model.index(100, 1).data().toString(), "Item 101");
    EXPECT_EQ(model.index(1, 2).data().toString(), "1.00");
    EXPECT_EQ(model.index(0, 3).data().toString(), "02.01.2024");
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), "NAME");

    QSignalSpy current(&model, &DataSetTableModel::currentRowChanged);
    ds->moveBy(5);
    ASSERT_EQ(current.count(), 1);
    EXPECT_EQ(current.takeFirst().at(0).toInt(), 5);
    EXPECT_TRUE(model.setCurrentRow(42));
    EXPECT_EQ(ds->recNo(), 43);

    // An edit through the model stays pending until the row changes.
    ASSERT_TRUE(model.setData(model.index(42, 1), "Changed"));
    EXPECT_EQ(ds->state(), dsEdit);
    EXPECT_EQ(model.index(42, 1).data().toString(), "Changed");
    model.setCurrentRow(0);
    EXPECT_EQ(ds->state(), dsBrowse);
    update->commit();
    EXPECT_EQ(peek("SELECT NAME FROM GOODS WHERE ID = 43").toString(), "Changed");

    ds->last();
    EXPECT_EQ(model.rowCount(), 500);
    ds->append();
    EXPECT_EQ(model.rowCount(), 501);
    ds->cancel();
    EXPECT_EQ(model.rowCount(), 500);
    ds->first();
    ds->remove();
    EXPECT_EQ(model.rowCount(), 499);
    EXPECT_EQ(model.index(0, 0).data().toString(), "2");

    model.setColumns({ { "NAME", "Наименование" }, { "NOSUCH", "" } });
    EXPECT_EQ(model.columnCount(), 2);
    EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), "Наименование");
    EXPECT_FALSE(model.index(0, 1).data().isValid());
    ds->close();
    EXPECT_EQ(model.rowCount(), 0);
}

TEST_F(ModelTest, TreeShowsEveryRowOnceWhateverTheData)
{
    // 255 is the root value; a group whose own key is 255; a two-node cycle (7 <-> 8); a
    // group under a missing parent; a group that is its own parent.
    const char* rows[] = {
        "1, 255, 'Food'",   "2, 1, 'Dairy'",   "3, 2, 'Cheese'", "4, 255, 'Tools'", "255, 4, 'Key 255'",
        "6, 255, 'Fruit'",  "7, 8, 'Loop A'",  "8, 7, 'Loop B'", "9, 99, 'Orphan'", "10, 10, 'Self'",
        "11, 255, 'Empty'",
    };
    for (const char* r : rows)
        exec(QStringLiteral("INSERT INTO GROUPS (IDKEY, IDPARENT, NAME) VALUES (%1)").arg(QLatin1String(r)));
    DataSet* ds = dataSet("SELECT IDKEY, IDPARENT, NAME FROM GROUPS ORDER BY IDKEY");
    ds->autoUpdateOptions()->updateTableName = "GROUPS";
    DataSetTreeModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.setKeyField("IDKEY");
    model.setParentField("IDPARENT");
    model.setRootValue(Variant(255));
    model.setDataSource(sourceOf(ds));
    ds->open();
    EXPECT_EQ(model.nodeCount(), 11);
    // The cycle is broken at its first row and hung at the top after the reachable rows.
    EXPECT_EQ(shape(model), "Food(Dairy(Cheese)) Tools(Key 255) Fruit Orphan Self Empty Loop A(Loop B)");

    // The current node follows the data set and the other way round.
    QSignalSpy current(&model, &DataSetTreeModel::currentRowChanged);
    ds->locate("IDKEY", Variant(3));
    ASSERT_FALSE(current.isEmpty());
    const QModelIndex cheese = model.indexOfRow(current.last().at(0).toInt());
    EXPECT_EQ(cheese.data().toString(), "Cheese");
    EXPECT_EQ(cheese.parent().data().toString(), "Dairy");
    EXPECT_TRUE(model.setCurrent(model.index(2, 0)));
    EXPECT_EQ(ds->fieldByName("NAME")->asString(), "Fruit");

    // Moving a group under its own subgroup is refused; to the top writes the root value.
    const int food = ds->lookup("IDKEY", Variant(1), "IDKEY").toInt() == 1 ? 0 : -1;
    ASSERT_EQ(food, 0);
    EXPECT_THROW(model.moveNode(0, 2), vmo::rtti::Error);
    model.moveNode(2, -1); // Cheese to the top
    EXPECT_EQ(shape(model), "Food(Dairy) Cheese Tools(Key 255) Fruit Orphan Self Empty Loop A(Loop B)");
    update->commit();
    EXPECT_EQ(peek("SELECT IDPARENT FROM GROUPS WHERE IDKEY = 3").toInt(), 255);

    // Renaming in place posts at once with immediate posting.
    model.setImmediatePost(true);
    ASSERT_TRUE(model.setData(model.index(0, 0), "Продукты"));
    EXPECT_EQ(ds->state(), dsBrowse);
    update->commit();
    EXPECT_EQ(peek("SELECT NAME FROM GROUPS WHERE IDKEY = 1").toString(), "Продукты");

    // A move the data set refuses (its pending edit cannot be posted) puts the view back.
    ds->BeforePost = [](QObject*&) { throw DbError("refused"); };
    ds->edit();
    ds->fieldByName("NAME")->setAsString("Pending");
    const int stuck = ds->currentRow();
    current.clear();
    EXPECT_FALSE(model.setCurrent(model.index(1, 0)));
    ASSERT_EQ(current.count(), 1);
    EXPECT_EQ(current.takeFirst().at(0).toInt(), stuck);
    EXPECT_EQ(ds->state(), dsEdit);
    ds->cancel();
}
