/*
 * Builds a new database and the components on it before each test and frees the components
 * afterwards. The database and transactions, as well as each data set made by dataSet, are owned
 * by one component, so releasing it ends them together. exec and peek go around these components:
 * each opens its own attachment and transaction, so they change or see only committed data. A test
 * must therefore commit its update transaction before it can check a write with peek.
 */
#include "platform/db/tests/db_fixture.h"

#include "platform/db/client/statement.h"

namespace vmo::db::test {

using testing::EmbeddedSandbox;

// GOODS has a column for each kind of field the tests cover. Its trigger fills ID only when it is
// null, so tests may either give keys or let the generator number them from 1.
void DbFixture::SetUp()
{
    path = EmbeddedSandbox::instance().databasePath("components");
    EmbeddedSandbox::instance()
        .createDatabase(path,
            {
                "CREATE TABLE GROUPS (IDKEY INTEGER NOT NULL PRIMARY KEY, IDPARENT INTEGER, NAME VARCHAR(60) CHARACTER SET WIN1251)",
                "CREATE GENERATOR GEN_GOODS",
                "CREATE TABLE GOODS (ID INTEGER NOT NULL PRIMARY KEY, IDGROUP INTEGER, NAME VARCHAR(60), \"Name2\" VARCHAR(20),"
                " LEGACY VARCHAR(40) CHARACTER SET NONE, CODE INTEGER, PRICE NUMERIC(15,2), MADE DATE, STAMP TIMESTAMP,"
                " ACTIVE BOOLEAN, QTY DOUBLE PRECISION, BIG BIGINT, NOTE BLOB SUB_TYPE TEXT, PHOTO BLOB SUB_TYPE BINARY,"
                " CREATED DATE DEFAULT CURRENT_DATE, TOTAL COMPUTED BY (PRICE * 2), CONSTRAINT UQ_GOODS_CODE UNIQUE (CODE))",
                "CREATE TRIGGER GOODS_BI FOR GOODS BEFORE INSERT AS BEGIN IF (NEW.ID IS NULL) THEN NEW.ID = GEN_ID(GEN_GOODS, 1); END",
                "CREATE TABLE DOCS (ID INTEGER NOT NULL PRIMARY KEY, NUM VARCHAR(20), DOCDATE DATE)",
                "CREATE TABLE LINES (ID INTEGER NOT NULL PRIMARY KEY, DOCID INTEGER NOT NULL REFERENCES DOCS(ID),"
                " GOODS VARCHAR(60), QTY NUMERIC(15,3), PRICE NUMERIC(15,2), CHECK (QTY > 0))",
            })
        ->close();
    owner = std::make_unique<vcl::Component>();
    db = new Database(owner.get());
    db->setName("DB");
    db->setDatabaseName(path);
    db->connectParams()->userName = "SYSDBA";
    read = new Transaction(owner.get());
    read->setName("pFIBTransaction1");
    read->setDefaultDatabase(db);
    // Read committed with rec_version shows the latest committed rows, so a long-open read
    // transaction still sees what other attachments commit. With nowait, a lock conflict is an
    // error at once and not a hang.
    read->trParams()->setStringList({ "read", "read_committed", "rec_version", "nowait" });
    update = new Transaction(owner.get());
    update->setName("pFIBTransaction2");
    update->setDefaultDatabase(db);
    update->trParams()->setStringList({ "write", "read_committed", "rec_version", "nowait" });
    db->setDefaultTransaction(read);
    db->setDefaultUpdateTransaction(update);
    // Opened last, when both default transactions are in place.
    db->open();
}

void DbFixture::TearDown()
{
    // Also frees data sets a test left open; the raw pointers of the fixture are not valid after
    // this.
    owner.reset();
}

DataSet* DbFixture::dataSet(const QString& select, const QString& name)
{
    auto* ds = new DataSet(owner.get());
    // A name is needed only where a test or a component looks for it.
    if (!name.isEmpty())
        ds->setName(name);
    ds->setDatabase(db);
    ds->setTransaction(read);
    ds->setUpdateTransaction(update);
    ds->selectSQL()->setText(select);
    return ds;
}

void DbFixture::exec(const QString& sql)
{
    auto att = client::Attachment::open(EmbeddedSandbox::instance().params(path));
    client::Transaction tra(att);
    tra.start();
    tra.executeImmediate(sql);
    tra.commit();
}

Variant DbFixture::peek(const QString& sql)
{
    auto att = client::Attachment::open(EmbeddedSandbox::instance().params(path));
    client::Transaction tra(att);
    tra.start();
    client::Statement st(att, tra, sql);
    st.open(tra);
    QByteArray row;
    // Stays null when the query returns no row.
    Variant v = Variant::null();
    if (st.fetch(row))
        v = variantOf(st.cells(row)[0], st.columns()[0].kind);
    tra.commit();
    return v;
}

} // namespace vmo::db::test
