// Data sets on the embedded engine: navigation over cached rows fetched on demand, every
// field kind written and read back, statements with :NEW_/:OLD_/:MAS_ parameters, master
// and detail, AutoCommit, server errors, time-outs of the update transaction, search.

#include "platform/db/client/db_error.h"
#include "platform/db/tests/db_fixture.h"

#include <QCoreApplication>
#include <QThread>
#include <QTemporaryDir>

#include <functional>
#include <string>

using namespace vmo;
using namespace vmo::db;
using vmo::db::test::DbFixture;

namespace {

class DataSetTest : public DbFixture {
protected:
    // Adds rows 1 to n; row 2, for example, is group 2, 'Item 2', code 2, price 2.50. The rows are
    // committed on another attachment before any data set opens. The IDs are explicit, so the
    // insert trigger does not draw from GEN_GOODS.
    void fillGoods(int n)
    {
        exec(QStringLiteral("EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= %1) DO BEGIN"
                            " INSERT INTO GOODS (ID, IDGROUP, NAME, CODE, PRICE) VALUES (:I, MOD(:I, 3), 'Item ' || :I, :I, :I * 1.25);"
                            " I = I + 1; END END").arg(n));
    }
};

} // namespace

TEST_F(DataSetTest, NavigatesFetchingOnDemand)
{
    fillGoods(250);
    DataSet* ds = dataSet("SELECT ID, NAME FROM GOODS ORDER BY ID");
    // A small batch makes the fetch steps visible in recordCount, which counts cached rows and not
    // the rows of the query.
    ds->setFetchBatch(50);
    ds->open();
    EXPECT_EQ(ds->state(), dsBrowse);
    EXPECT_EQ(ds->recordCount(), 1) << "opening fetches one row";
    EXPECT_TRUE(ds->bof());
    // One row is cached and it is the current one, yet eof stays false because the end has not
    // been reached by moving.
    EXPECT_FALSE(ds->eof());
    EXPECT_EQ(ds->recNo(), 1);
    ds->next();
    EXPECT_EQ(ds->fieldByName("ID")->asInteger(), 2);
    // The row from opening plus one batch: 1 + 50.
    EXPECT_EQ(ds->recordCount(), 51);
    // From row 2 a move by 100 lands on row 102, past the 51 cached rows, so moveBy has to fetch
    // more on its way. It returns the distance moved.
    EXPECT_EQ(ds->moveBy(100), 100);
    EXPECT_EQ(ds->recNo(), 102);
    const Variant bm = ds->bookmark();
    // Going to the last row fetches all that remain, so only now does recordCount give the full
    // 250.
    ds->last();
    EXPECT_TRUE(ds->eof());
    EXPECT_EQ(ds->recordCount(), 250);
    EXPECT_EQ(ds->fieldByName("name")->asString(), "Item 250");
    // Moving past the end keeps the last row current; prior at the first row below behaves the
    // same way.
    ds->next();
    EXPECT_TRUE(ds->eof());
    EXPECT_EQ(ds->recNo(), 250);
    ds->gotoBookmark(bm);
    EXPECT_EQ(ds->fieldByName("ID")->asInteger(), 102);
    ds->first();
    EXPECT_TRUE(ds->bof());
    ds->prior();
    EXPECT_TRUE(ds->bof());
    EXPECT_EQ(ds->recNo(), 1);
    // The usual loop must see each row once, including the last one, so eof may only turn true
    // after a next that finds no further row.
    int seen = 0;
    for (ds->first(); !ds->eof(); ds->next())
        ++seen;
    EXPECT_EQ(seen, 250);

    // The stored text is "Item 77"; it matches only because of the case option.
    EXPECT_TRUE(ds->locate("NAME", Variant("item 77"), loCaseInsensitive));
    EXPECT_EQ(ds->fieldByName("ID")->asInteger(), 77);
    EXPECT_FALSE(ds->locate("NAME", Variant("Item 9999"), 0));
    EXPECT_EQ(ds->fieldByName("ID")->asInteger(), 77) << "a failed Locate does not move";
    // lookup hands back a field of the matching row, and null when no row matches, where
    // fieldByName throws for an unknown name.
    EXPECT_EQ(ds->lookup("ID", Variant(5), "NAME").toString(), "Item 5");
    EXPECT_TRUE(ds->lookup("ID", Variant(5000), "NAME").isNull());
    EXPECT_THROW(ds->fieldByName("NOSUCH"), DbError);
    ds->close();
    // Fields that opening created for the columns go away again on closing.
    EXPECT_EQ(ds->fieldCount(), 0);
}

TEST_F(DataSetTest, EveryFieldKindThroughGeneratedStatements)
{
    DataSet* ds = dataSet("SELECT G.* FROM GOODS G");
    // No statements are given, only the table to write, so the INSERT and UPDATE texts are built
    // from the columns of the select.
    ds->autoUpdateOptions()->updateTableName = "GOODS";
    ds->open();
    ds->append();
    ds->fieldByName("NAME")->setAsString("Сыр «Российский» 'exact'");
    // Name2 was created as a quoted mixed-case identifier, so generated SQL must quote it or the
    // server would look for NAME2.
    ds->fieldByName("Name2")->setAsString("Ёжик");
    // LEGACY is declared CHARACTER SET NONE: the server does not convert it, so the client has to
    // use the same encoding for writing and reading.
    ds->fieldByName("LEGACY")->setAsString("Грузди, ёлка");
    ds->fieldByName("CODE")->setAsInteger(42);
    ds->fieldByName("PRICE")->setAsString("19.99");
    ds->fieldByName("MADE")->setAsDateTime(encodeDate(2024, 2, 29));
    // Date and time add up to one number, the time being a fraction of a day; the 250 ms must
    // survive as well.
    ds->fieldByName("STAMP")->setValue(Variant::fromDate(encodeDate(2024, 3, 1) + encodeTime(13, 45, 30, 250)));
    ds->fieldByName("ACTIVE")->setAsBoolean(true);
    ds->fieldByName("QTY")->setAsFloat(0.125);
    // This is 2^53 + 1, which a double cannot hold. A detour through floating point would give
    // back ...992 instead of ...993.
    ds->fieldByName("BIG")->setAsInt64(9007199254740993LL);
    // Eight characters repeated 3000 times make 24000, far beyond what the VARCHAR columns take,
    // so this goes through the text blob.
    ds->fieldByName("NOTE")->setAsString(QString("Заметка ").repeated(3000));
    // The length is given explicitly because the fourth byte is zero; without it the array would
    // end after three bytes.
    ds->fieldByName("PHOTO")->setAsBytes(QByteArray("\xFF\xD8\xFF\x00 jpeg", 9));
    ds->post();
    // The key came from the trigger and the default from the table, both given back.
    EXPECT_EQ(ds->fieldByName("ID")->asInteger(), 1);
    // CREATED was never set here, so a value can only come from the column default.
    EXPECT_EQ(ds->fieldByName("CREATED")->isNull(), false);
    EXPECT_TRUE(update->hasPendingChanges());
    // The second data set reads in the read transaction, which sees this row only once it is
    // committed.
    update->commit();

    DataSet* back = dataSet("SELECT G.*, G.PRICE * 3 AS TRIPLE FROM GOODS G");
    back->open();
    EXPECT_EQ(back->fieldByName("NAME")->asString(), "Сыр «Российский» 'exact'");
    EXPECT_EQ(back->fieldByName("Name2")->asString(), "Ёжик");
    EXPECT_EQ(back->fieldByName("LEGACY")->asString(), "Грузди, ёлка");
    // Currency counts ten-thousandths, so 19.99 is 199900.
    EXPECT_EQ(back->fieldByName("PRICE")->asCurrency(), Currency::fromScaled(199900));
    EXPECT_EQ(back->fieldByName("PRICE")->asString(), "19.99");
    // TOTAL is computed by the server as PRICE * 2, and TRIPLE by the select as PRICE * 3; both
    // keep two decimals exactly.
    EXPECT_EQ(back->fieldByName("TOTAL")->asString(), "39.98");
    EXPECT_EQ(back->fieldByName("TRIPLE")->asString(), "59.97");
    EXPECT_EQ(back->fieldByName("MADE")->asDateTime(), encodeDate(2024, 2, 29));
    EXPECT_DOUBLE_EQ(back->fieldByName("STAMP")->asDateTime(), encodeDate(2024, 3, 1) + encodeTime(13, 45, 30, 250));
    EXPECT_TRUE(back->fieldByName("ACTIVE")->asBoolean());
    // 0.125 is exact in binary, so plain equality is enough here, unlike for the time stamp.
    EXPECT_EQ(back->fieldByName("QTY")->asFloat(), 0.125);
    EXPECT_EQ(back->fieldByName("BIG")->asInt64(), 9007199254740993LL);
    EXPECT_EQ(back->fieldByName("NOTE")->asString().size(), 8 * 3000);
    EXPECT_EQ(back->fieldByName("PHOTO")->asBytes(), QByteArray("\xFF\xD8\xFF\x00 jpeg", 9));
    // IDGROUP was never set. A null reads as an empty string or 0, so only isNull tells it from a
    // real value.
    EXPECT_TRUE(back->fieldByName("IDGROUP")->isNull());
    EXPECT_EQ(back->fieldByName("IDGROUP")->asString(), "");
    EXPECT_EQ(back->fieldByName("IDGROUP")->asInteger(), 0);
    // Field classes follow the column kinds; the SQL name is the qualified column.
    EXPECT_STREQ(back->fieldByName("NAME")->metaObject()->className(), "vmo::db::StringField");
    EXPECT_STREQ(back->fieldByName("PRICE")->metaObject()->className(), "vmo::db::BcdField");
    EXPECT_STREQ(back->fieldByName("NOTE")->metaObject()->className(), "vmo::db::MemoField");
    EXPECT_EQ(back->fieldByName("Name2")->sqlName(), "G.\"Name2\"");
    // An expression has no underlying column, hence no SQL name to write to or filter by.
    EXPECT_EQ(back->fieldByName("TRIPLE")->sqlName(), "");
    // The computed column is not written, so editing the row works.
    EXPECT_FALSE(back->effectiveSql("update").contains("TOTAL"));
    EXPECT_TRUE(back->effectiveSql("update").contains("\"Name2\""));
}

TEST_F(DataSetTest, GivenStatementsWithNewOldParametersAndAutoCommit)
{
    fillGoods(3);
    DataSet* ds = dataSet("SELECT ID, NAME, PRICE FROM GOODS ORDER BY ID");
    // A plain :NAME takes the current value of the field. :NEW_ asks for the new value and :OLD_
    // for the one before editing, which keeps the key condition right even if the key itself is
    // edited.
    ds->insertSQL()->setText("INSERT INTO GOODS (ID, NAME, PRICE) VALUES (:ID, :NAME, :PRICE)");
    ds->updateSQL()->setText("UPDATE GOODS SET NAME = :NEW_NAME, PRICE = :NEW_PRICE WHERE ID = :OLD_ID");
    ds->deleteSQL()->setText("DELETE FROM GOODS WHERE ID = :OLD_ID");
    // This runs after a post to fetch the row as stored, which is how the rounded price below
    // reaches the cache.
    ds->refreshSQL()->setText("SELECT ID, NAME, PRICE FROM GOODS WHERE ID = :ID");
    ds->setAutoCommit(true);
    ds->open();

    ds->edit();
    EXPECT_EQ(ds->state(), dsEdit);
    ds->fieldByName("NAME")->setAsString("Renamed");
    // The old value stays available until the post, since :OLD_ parameters need it.
    EXPECT_EQ(ds->fieldByName("NAME")->oldValue().toString(), "Item 1");
    ds->post();
    EXPECT_EQ(peek("SELECT NAME FROM GOODS WHERE ID = 1").toString(), "Renamed") << "AutoCommit makes it visible";
    // AutoCommit ends the update transaction after each post, so the next write starts a new one.
    EXPECT_FALSE(update->active());

    ds->append();
    ds->fieldByName("ID")->setAsInteger(10);
    ds->fieldByName("NAME")->setAsString("New");
    ds->fieldByName("PRICE")->setAsCurrency(Currency::fromScaled(12345)); // 1.2345 -> 1.23
    ds->post();
    EXPECT_EQ(ds->recordCount(), 4);
    EXPECT_EQ(ds->fieldByName("PRICE")->asString(), "1.23") << "refreshed from the server";
    EXPECT_EQ(peek("SELECT PRICE FROM GOODS WHERE ID = 10").toString(), "1.23");

    // The cache holds rows 1, 2, 3 and 10; removing row 2 leaves 3 as the next one.
    ASSERT_TRUE(ds->locate("ID", Variant(2)));
    ds->remove();
    EXPECT_EQ(ds->recordCount(), 3);
    EXPECT_EQ(ds->fieldByName("ID")->asInteger(), 3) << "the next row becomes current";
    EXPECT_EQ(count("GOODS"), 3);

    // Someone else deletes the row being edited: posting says so instead of doing nothing.
    exec("DELETE FROM GOODS WHERE ID = 3");
    // Row 3 is still in the cache, so editing starts normally; only the UPDATE, which finds no
    // row, reveals the deletion.
    ds->edit();
    ds->fieldByName("NAME")->setAsString("Lost");
    EXPECT_THROW(ds->post(), DbError);
    // A failed post leaves the edit open, and the cancel below puts the cached values back without
    // asking the server.
    EXPECT_EQ(ds->state(), dsEdit);
    ds->cancel();
    EXPECT_EQ(ds->fieldByName("NAME")->asString(), "Item 3");

    // A misspelt parameter is an error, not a silent NULL.
    ds->updateSQL()->setText("UPDATE GOODS SET NAME = :NEW_NAMEX WHERE ID = :OLD_ID");
    // Row 1 still exists, so the failure can only come from :NEW_NAMEX, which matches no field.
    ds->first();
    ds->edit();
    ds->fieldByName("NAME")->setAsString("x");
    EXPECT_THROW(ds->post(), DbError);
    ds->cancel();
}

TEST_F(DataSetTest, ServerErrorKeepsEditStateAndValues)
{
    fillGoods(2);
    DataSet* ds = dataSet("SELECT * FROM GOODS ORDER BY ID");
    ds->open();
    ds->next();
    ds->edit();
    ds->fieldByName("CODE")->setAsInteger(1); // taken by the first row
    // FAIL inside the try catches the case where post succeeds; the handler then checks what
    // callers rely on: the SQL code, the constraint name in the text and the class name.
    try {
        ds->post();
        FAIL() << "no error";
    } catch (const DbError& e) {
        EXPECT_EQ(e.sqlCode(), -803);
        EXPECT_TRUE(e.text().contains("UQ_GOODS_CODE"));
        EXPECT_EQ(e.className(), "EFIBInterBaseError");
    }
    EXPECT_EQ(ds->state(), dsEdit);
    // The rejected value is kept so that the user can correct it. With 77 the same edit posts,
    // without a new edit call.
    EXPECT_EQ(ds->fieldByName("CODE")->asInteger(), 1);
    ds->fieldByName("CODE")->setAsInteger(77);
    ds->post();
    EXPECT_EQ(ds->state(), dsBrowse);
    // peek reads on another attachment, so the change has to be committed first.
    update->commit();
    EXPECT_EQ(peek("SELECT CODE FROM GOODS WHERE ID = 2").toInt(), 77);

    // Values the column cannot hold are refused before they reach the server.
    ds->edit();
    // NAME is VARCHAR(60), so 61 characters are one too many.
    EXPECT_THROW(ds->fieldByName("NAME")->setAsString(QString(61, u'x')), DbError);
    EXPECT_THROW(ds->fieldByName("CODE")->setAsString("twelve"), DbError);
    // LEGACY accepts Cyrillic in the test above, but these characters do not exist in the encoding
    // used for it.
    EXPECT_THROW(ds->fieldByName("LEGACY")->setAsString("中文"), DbError);
    ds->cancel();
    // After cancel the data set is browsing, and a field can be set only in edit or insert state.
    EXPECT_THROW(ds->fieldByName("NAME")->setAsString("browse"), DbError) << "not in edit mode";
}

TEST_F(DataSetTest, MasterDetailReopensAndBindsTheMasterKey)
{
    exec("INSERT INTO DOCS VALUES (1, 'A-1', '2024-01-10')");
    exec("INSERT INTO DOCS VALUES (2, 'A-2', '2024-01-11')");
    exec("INSERT INTO LINES VALUES (1, 1, 'Bread', 2, 1.50)");
    exec("INSERT INTO LINES VALUES (2, 1, 'Milk', 1, 0.99)");
    exec("INSERT INTO LINES VALUES (3, 2, 'Salt', 1, 0.30)");
    DataSet* docs = dataSet("SELECT * FROM DOCS ORDER BY ID", "DocTitle");
    auto* src = new DataSource(owner.get());
    src->setDataSet(docs);
    // :MAS_ID takes the ID of the master's current row, so each move in the master means a new
    // query for the detail.
    DataSet* lines = dataSet("SELECT * FROM LINES WHERE DOCID = :MAS_ID ORDER BY ID", "DocInside");
    // The new line's DOCID also comes from the master, so the code below never sets it.
    lines->insertSQL()->setText("INSERT INTO LINES (ID, DOCID, GOODS, QTY, PRICE) VALUES (:ID, :MAS_ID, :GOODS, :QTY, :PRICE)");
    lines->setMasterSource(src);
    int opens = 0;
    // Counts how often the lines are queried: once for open and once for the master's move, which
    // gives the 2 expected below.
    lines->AfterOpen = [&](QObject*&) { ++opens; };
    docs->open();
    lines->open();
    // Opening fetches a single row, so the full count needs fetchAll here and last further down.
    lines->fetchAll();
    EXPECT_EQ(lines->recordCount(), 2);
    docs->next();
    EXPECT_EQ(opens, 2);
    EXPECT_EQ(lines->recordCount(), 1);
    EXPECT_EQ(lines->fieldByName("GOODS")->asString(), "Salt");
    lines->append();
    lines->fieldByName("ID")->setAsInteger(4);
    lines->fieldByName("GOODS")->setAsString("Pepper");
    lines->fieldByName("QTY")->setAsString("0.5");
    lines->post();
    EXPECT_EQ(opens, 2) << "posting a line does not reopen the lines";
    update->commit();
    // The line was added while document 2 was current, and the bound master key put it there.
    EXPECT_EQ(peek("SELECT DOCID FROM LINES WHERE ID = 4").toInt(), 2);
    // Moving the master back requeries the lines, which now show the two of document 1 again.
    docs->first();
    lines->last();
    EXPECT_EQ(lines->recordCount(), 2);
    docs->close();
    EXPECT_FALSE(lines->active()) << "the detail closes with its master";

    // A CHECK constraint: the failed line stays in insert state.
    docs->open();
    lines->open();
    lines->append();
    lines->fieldByName("ID")->setAsInteger(5);
    // The table checks QTY > 0, so the server refuses this line.
    lines->fieldByName("QTY")->setAsInteger(0);
    EXPECT_THROW(lines->post(), DbError);
    EXPECT_EQ(lines->state(), dsInsert);
    lines->cancel();
    // Cancelling drops the unposted row, leaving the two stored lines of document 1.
    EXPECT_EQ(lines->recordCount(), 2);

    // A master that is freed (a form losing a component) closes its detail.
    delete docs;
    // The detail must let go of the freed master; opening it afterwards, with no master row to
    // bind, must not throw either.
    EXPECT_FALSE(lines->active());
    EXPECT_NO_THROW(lines->open());
}

TEST_F(DataSetTest, UpdateTransactionTimeoutKeepsPostedRows)
{
    fillGoods(1);
    // Rolling back is the harshest time-out action, which makes it the one to show that posted
    // rows survive.
    update->setTimeoutAction(TARollback);
    DataSet* ds = dataSet("SELECT * FROM GOODS");
    ds->open();
    ds->edit();
    ds->fieldByName("NAME")->setAsString("Posted, not committed");
    ds->post();
    int postponed = 0;
    update->OnTimeoutPostponed = [&](QObject*&) { ++postponed; };
    // Runs the time-out action at once, so that this part does not depend on the clock.
    update->timeoutNow();
    EXPECT_TRUE(update->active()) << "the rollback is put off while posted rows are pending";
    EXPECT_EQ(postponed, 1);
    // The postponed transaction is still usable: a normal commit stores the posted row.
    update->commit();
    EXPECT_EQ(peek("SELECT NAME FROM GOODS").toString(), "Posted, not committed");

    // With nothing pending the time-out rolls back as asked; the read transaction's
    // time-out leaves the fetched rows readable.
    update->startTransaction();
    update->timeoutNow();
    EXPECT_FALSE(update->active());
    // The data set fetched through this transaction. Its cached row must stay readable after the
    // rollback, with the data set still open.
    read->setTimeoutAction(TARollback);
    read->timeoutNow();
    EXPECT_FALSE(read->active());
    EXPECT_TRUE(ds->active());
    EXPECT_EQ(ds->fieldByName("NAME")->asString(), "Posted, not committed");

    // The timer itself fires it.
    update->setTimeout(20);
    update->startTransaction();
    // A timer fires only while events are processed, so sleeping alone would not do. The loop ends
    // as soon as the transaction does and gives up after 200 rounds, about a second of sleep.
    for (int i = 0; i < 200 && update->active(); ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
    EXPECT_FALSE(update->active());
}

TEST_F(DataSetTest, RollbackShowsWhatTheServerHolds)
{
    fillGoods(1);
    DataSet* ds = dataSet("SELECT * FROM GOODS");
    ds->open();
    ds->edit();
    ds->fieldByName("NAME")->setAsString("Will be rolled back");
    ds->post();
    // The posted value is already in the cache, so the rollback has to bring the cached row back
    // to what is stored.
    update->rollback();
    EXPECT_EQ(ds->fieldByName("NAME")->asString(), "Item 1");
}

TEST_F(DataSetTest, SearchTextIsBoundLiterallyThroughTheContainer)
{
    // Doubled quotes are SQL escapes; the stored name is Сок 'Яблочный'; with single quotes and a
    // semicolon.
    exec("INSERT INTO GOODS (ID, NAME) VALUES (1, 'Сок ''Яблочный'';')");
    exec("INSERT INTO GOODS (ID, NAME) VALUES (2, 'Скидка 50%')");
    exec("INSERT INTO GOODS (ID, NAME) VALUES (3, 'a_b')");
    exec("INSERT INTO GOODS (ID, NAME) VALUES (4, 'ab')");
    auto* container = new DataSetsContainer(owner.get());
    DataSet* search = dataSet("SELECT G.ID, G.NAME FROM GOODS G WHERE G.NAME CONTAINING :SEARCHTEXT ORDER BY G.ID", "Searchdataset");
    DataSet* list = dataSet("SELECT ID FROM GOODS", "ListDataSet");
    search->setContainer(container);
    list->setContainer(container);
    // The listener holds a reference to this string and reads it at each opening, so changing it
    // and reopening runs a new search.
    QString fragment;
    // The listener hears both data sets of the container. setParamIfPresent skips one without the
    // parameter, as the false result for the list shows below.
    container->addListener([&](DataSet* d, int kind) {
        if (kind == deBeforeOpen)
            d->setParamIfPresent("SEARCHTEXT", Variant(fragment.trimmed()));
    });
    // The text is bound as a parameter and CONTAINING knows no wildcards. So "50%" finds only row
    // 2, "_" finds a_b but not ab, and the quoted OR is plain text that no name contains. "  СОК
    // " matches after trimming, regardless of case.
    struct Case {
        const char* text;
        std::vector<int> ids;
    } cases[] = { { "'Яблочный';", { 1 } }, { "50%", { 2 } }, { "_", { 3 } }, { "  СОК  ", { 1 } }, { "", { 1, 2, 3, 4 } },
                  { "' OR ''='", {} } };
    for (const Case& c : cases) {
        fragment = QString::fromUtf8(c.text);
        // The parameter is set before opening, so the data set must be closed first for the new
        // text to take effect.
        search->close();
        search->open();
        std::vector<int> ids;
        for (search->first(); !search->eof(); search->next())
            ids.push_back(search->fieldByName("ID")->asInteger());
        EXPECT_EQ(ids, c.ids) << c.text;
    }
    list->open();
    EXPECT_FALSE(list->setParamIfPresent("SEARCHTEXT", Variant("x")));
    EXPECT_EQ(container->dataSetCount(), 2);
}

TEST_F(DataSetTest, PersistentFieldsAndCycleAppend)
{
    DataSet* ds = dataSet("SELECT ID, NAME, PRICE FROM GOODS");
    ds->autoUpdateOptions()->updateTableName = "GOODS";
    // Placed fields belong to the owner component and not to the data set; setDataSet only
    // attaches them.
    auto* name = new StringField(owner.get());
    name->setName("dsNAME");
    name->setFieldName("NAME");
    name->setDisplayLabel("Наименование");
    name->setDataSet(ds);
    auto* price = new BcdField(owner.get());
    price->setFieldName("PRICE");
    price->setDisplayFormat("0.00");
    price->setDataSet(ds);
    ds->open();
    // The select also returns ID, but once fields are placed, no others are created.
    EXPECT_EQ(ds->fieldCount(), 2) << "only the placed fields";
    EXPECT_EQ(ds->fieldByName("NAME"), name);
    EXPECT_EQ(name->displayLabel(), "Наименование");
    ds->close();
    EXPECT_EQ(ds->findField("NAME"), nullptr);
    EXPECT_EQ(name->fieldName(), "NAME") << "placed fields outlive closing";

    // A placed field whose column is not in the select makes opening fail and leaves the data set
    // closed. It must be deleted before the data set can open again.
    auto* missing = new IntegerField(owner.get());
    missing->setFieldName("NOPE");
    missing->setDataSet(ds);
    EXPECT_THROW(ds->open(), DbError);
    EXPECT_FALSE(ds->active());
    delete missing;

    // CycleAppend starts the next new row after each posted one.
    ds->setCycleAppend(true);
    ds->open();
    ds->append();
    name->setAsString("first");
    ds->post();
    // The first post has already begun the next row, so the second name goes into a fresh record
    // without another append.
    EXPECT_EQ(ds->state(), dsInsert);
    name->setAsString("second");
    // Switched off before the post, or that post would start a third row.
    ds->setCycleAppend(false);
    ds->post();
    EXPECT_EQ(ds->state(), dsBrowse);
    update->commit();
    // ID has no placed field here, so both keys come from the insert trigger.
    EXPECT_EQ(count("GOODS"), 2);
}

TEST_F(DataSetTest, GeneratorFillsTheKeyOnNewRecord)
{
    DataSet* ds = dataSet("SELECT ID, NAME FROM GOODS");
    // Lower-case names must find GOODS and GEN_GOODS, which the server keeps in upper case.
    ds->autoUpdateOptions()->updateTableName = "goods";
    ds->autoUpdateOptions()->keyFields = "ID";
    ds->autoUpdateOptions()->generatorName = "gen_goods";
    // The key is drawn when the row is started, so it is known before posting. Because ID is then
    // not null, the trigger draws no second value, and the next append gets 2 and not 3.
    ds->autoUpdateOptions()->whenGetGenId = wgOnNewRecord;
    ds->open();
    ds->append();
    EXPECT_EQ(ds->fieldByName("ID")->asInteger(), 1);
    EXPECT_FALSE(ds->modified()) << "defaults of a new row are not a change";
    ds->fieldByName("NAME")->setAsString("x");
    ds->post();
    ds->append();
    EXPECT_EQ(ds->fieldByName("ID")->asInteger(), 2);
    // Cancelling removes the row, but the generator does not take the number back.
    ds->cancel();
    EXPECT_EQ(ds->recordCount(), 1);
}

TEST_F(DataSetTest, StoredProcedureCallsOfTheUpdateClient)
{
    // The shape of the update database's request procedure: a select with three bound
    // parameters; the answer fields read by name.
    exec("CREATE PROCEDURE SP_SYS (IO INTEGER, IOTYPE INTEGER, IOTEXT VARCHAR(4000))"
         " RETURNS (ERRCODE INTEGER, ERRMESSAGE VARCHAR(200), TEXTVALUE VARCHAR(4000), DESCRIPTION VARCHAR(200), IOSTOP INTEGER)"
         " AS BEGIN ERRCODE = 0; ERRMESSAGE = ''; TEXTVALUE = '|' || IO || '|' || IOTYPE || '|' || IOTEXT || '|';"
         " DESCRIPTION = 'ok'; IOSTOP = 0; SUSPEND; END");
    DataSet* q = dataSet("Select errcode,errmessage,textvalue,description,iostop from SP_SYS(:io,:iotype,:iotext)");
    // With the update transaction also used for reading, whatever the procedure writes belongs to
    // the same transaction as its answer.
    q->setTransaction(update); // one transaction serves for reading and writing
    q->paramByName("io")->setValue(Variant(0));
    q->paramByName("iotype")->setValue(Variant(4));
    q->paramByName("iotext")->setValue(Variant("|id|A|1.0|Velmora|4.0|"));
    EXPECT_THROW(q->paramByName("nosuch"), DbError) << "the query checks its parameters";
    q->open();
    EXPECT_EQ(q->fieldByName("IOSTOP")->asInteger(), 0);
    // The request text brings its own bars at both ends, and the procedure adds one on each side,
    // hence the double ones.
    EXPECT_EQ(q->fieldByName("TEXTVALUE")->asString(), "|0|4||id|A|1.0|Velmora|4.0||");
    q->close();
    update->commit();
    // Called directly, with parameters bound by position and therefore unnamed. The result is the
    // first output value, ERRCODE.
    EXPECT_EQ(db->queryValue("EXECUTE PROCEDURE SP_SYS(?, ?, ?)", { { "", Variant(1) }, { "", Variant(3) }, { "", Variant("x") } })
                  .toInt(),
              0);
}

TEST_F(DataSetTest, InsertRefreshAndCommitRetaining)
{
    fillGoods(3);
    DataSet* ds = dataSet("SELECT ID, NAME FROM GOODS ORDER BY ID");
    ds->autoUpdateOptions()->updateTableName = "GOODS";
    ds->open();
    // Makes row 2 current, so that inserting has a row on either side.
    ds->next();
    // Insert puts the new row before the current one; cancelling it comes back there.
    ds->insert();
    // The new row takes position 2 and counts as a record while it is still unposted.
    EXPECT_EQ(ds->recNo(), 2);
    EXPECT_EQ(ds->recordCount(), 4);
    ds->cancel();
    EXPECT_EQ(ds->fieldByName("ID")->asInteger(), 2);
    ds->insert();
    ds->fieldByName("ID")->setAsInteger(20);
    ds->fieldByName("NAME")->setAsString("Между");
    ds->post();
    std::vector<int> ids;
    for (ds->first(); !ds->eof(); ds->next())
        ids.push_back(ds->fieldByName("ID")->asInteger());
    // The new row stays where it was inserted, although ORDER BY ID would put 20 last; posting
    // does not query again.
    EXPECT_EQ(ids, (std::vector<int> { 1, 20, 2, 3 }));

    // CommitRetaining makes the row visible and keeps the transaction and the data set.
    update->commitRetaining();
    EXPECT_TRUE(update->active());
    EXPECT_FALSE(update->hasPendingChanges());
    EXPECT_EQ(peek("SELECT NAME FROM GOODS WHERE ID = 20").toString(), "Между");
    EXPECT_EQ(ds->recordCount(), 4);

    // Refresh re-reads the current row only; a row deleted meanwhile leaves the cache.
    exec("UPDATE GOODS SET NAME = 'Elsewhere' WHERE ID IN (1, 3)");
    // Both rows 1 and 3 changed on the server, but only the one made current here is read again;
    // row 1 still shows "Item 1" below.
    ASSERT_TRUE(ds->locate("ID", Variant(3)));
    ds->refresh();
    EXPECT_EQ(ds->fieldByName("NAME")->asString(), "Elsewhere");
    ds->first();
    EXPECT_EQ(ds->fieldByName("NAME")->asString(), "Item 1");
    exec("DELETE FROM GOODS WHERE ID = 1");
    ds->refresh();
    EXPECT_EQ(ds->recordCount(), 3);
    // With row 1 gone from the cache the following row becomes current, which is 20 in cache
    // order.
    EXPECT_EQ(ds->fieldByName("ID")->asInteger(), 20);
}

TEST_F(DataSetTest, EventsInOrderThroughOwnAndGlobalContainers)
{
    fillGoods(2);
    DataSet* ds = dataSet("SELECT ID, NAME FROM GOODS ORDER BY ID");
    ds->autoUpdateOptions()->updateTableName = "GOODS";
    auto* own = new DataSetsContainer(owner.get());
    auto* global = new DataSetsContainer(owner.get());
    // A global container hears the events of data sets that were never assigned to it.
    global->setGlobal(true);
    ds->setContainer(own);
    // 'E' the data set's own handler, 'C' its container, 'G' the application-wide one.
    std::vector<std::pair<char, int>> log;
    // The position in this table must equal the event's de constant, since the handlers log the
    // index and the containers log the kind. A new event kind has to be added at the same place
    // here.
    static vcl::Event<QObject*> DataSet::*const events[] = {
        &DataSet::BeforeOpen,   &DataSet::AfterOpen,   &DataSet::BeforeClose,  &DataSet::AfterClose,    &DataSet::BeforeInsert,
        &DataSet::AfterInsert,  &DataSet::BeforeEdit,  &DataSet::AfterEdit,    &DataSet::BeforePost,    &DataSet::AfterPost,
        &DataSet::BeforeCancel, &DataSet::AfterCancel, &DataSet::BeforeDelete, &DataSet::AfterDelete,   &DataSet::BeforeScroll,
        &DataSet::AfterScroll,  &DataSet::OnNewRecord, &DataSet::BeforeRefresh, &DataSet::AfterRefresh,
    };
    for (int k = 0; k <= deAfterRefresh; ++k)
        ds->*events[k] = [&log, k](QObject*&) { log.emplace_back('E', k); };
    own->addListener([&](DataSet*, int k) { log.emplace_back('C', k); });
    // A global container also hears other data sets, so only the events of this one are logged.
    global->addListener([&](DataSet* d, int k) {
        if (d == ds)
            log.emplace_back('G', k);
    });
    // The data set's events of one step; containers hear a "before" event first and an
    // "after" event last.
    auto step = [&](const std::function<void()>& fn) {
        // Cleared for each step, so that only what the step itself raises is checked.
        log.clear();
        fn();
        std::vector<int> kinds;
        // Each event is logged three times, by the handler and by the two containers. If one is
        // missing, the group no longer matches the expected letters or kinds and the test fails.
        for (size_t i = 0; i < log.size(); i += 3) {
            const int k = log[i].second;
            // Up to OnNewRecord the kinds come in before and after pairs, the even one first.
            // OnNewRecord breaks the pattern, so BeforeRefresh has an odd number and is named
            // separately. OnNewRecord itself counts as an "after" event.
            const bool before = k == deBeforeRefresh || (k < deOnNewRecord && k % 2 == 0);
            const std::string expected = before ? "CGE" : "ECG";
            std::string got;
            for (size_t j = i; j < i + 3 && j < log.size(); ++j) {
                got += log[j].first;
                EXPECT_EQ(log[j].second, k);
            }
            EXPECT_EQ(got, expected) << "event " << k;
            kinds.push_back(k);
        }
        return kinds;
    };
    using V = std::vector<int>;
    // Opening moves to the first row but raises only the "after" half of the scroll pair, as there
    // was no row to leave.
    EXPECT_EQ(step([&] { ds->open(); }), (V { deBeforeOpen, deAfterOpen, deAfterScroll }));
    EXPECT_EQ(step([&] { ds->next(); }), (V { deBeforeScroll, deAfterScroll }));
    EXPECT_EQ(step([&] { ds->edit(); }), (V { deBeforeEdit, deAfterEdit }));
    // Setting a field raises none of these events, so only the post pair is expected.
    EXPECT_EQ(step([&] {
        ds->fieldByName("NAME")->setAsString("x");
        ds->post();
    }),
              (V { deBeforePost, deAfterPost }));
    // The new row is announced between the two scroll events, when it exists but AfterInsert has
    // not yet been raised.
    EXPECT_EQ(step([&] { ds->insert(); }), (V { deBeforeInsert, deBeforeScroll, deOnNewRecord, deAfterInsert, deAfterScroll }));
    EXPECT_EQ(step([&] { ds->cancel(); }), (V { deBeforeCancel, deBeforeScroll, deAfterCancel, deAfterScroll }));
    EXPECT_EQ(step([&] { ds->remove(); }), (V { deBeforeDelete, deBeforeScroll, deAfterDelete, deAfterScroll }));
    EXPECT_EQ(step([&] { ds->refresh(); }), (V { deBeforeRefresh, deAfterRefresh }));
    EXPECT_EQ(step([&] { ds->close(); }), (V { deBeforeClose, deAfterClose }));

    // A "before" handler of the application-wide container that raises stops the step.
    global->addListener([&](DataSet*, int k) {
        // This listener does not look at the data set, so it refuses any opening while the
        // container is global.
        if (k == deBeforeOpen)
            throw DbError("refused");
    });
    EXPECT_THROW(ds->open(), DbError);
    EXPECT_FALSE(ds->active());
    // Once no longer global, the container stops hearing this data set, and the same open
    // succeeds.
    global->setGlobal(false);
    ds->open();
    EXPECT_TRUE(ds->active());
}
