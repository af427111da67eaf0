// The remote path: a Firebird server started by this test on a loopback port of its own,
// with its own security database and user; the basic operations over the wire.

#include "platform/db/client/db_error.h"
#include "platform/db/client/statement.h"
#include "platform/db/data/database.h"
#include "platform/db/data/dataset.h"
#include "platform/db/data/transaction.h"
#include "platform/db/testing/firebird_sandbox.h"

#include <gtest/gtest.h>

using namespace vmo::db::client;
using vmo::db::DbError;
using vmo::db::testing::ServerProcess;
using vmo::db::Database;
using vmo::db::DataSet;
using vmo::db::dsEdit;
namespace vcl = vmo::vcl;

namespace {

// Holds one server for the whole suite: the static pointer is set before the first test and
// cleared after the last, and the test body passes it to the helpers as an argument.
class ServerSmoke : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        server = new ServerProcess();
        server->start();
    }
    static void TearDownTestSuite()
    {
        delete server;
        server = nullptr;
    }
    static ServerProcess* server;
};
ServerProcess* ServerSmoke::server = nullptr;

// Declared ahead so the test can name them; the unnamed namespace reopened below is the same one,
// so the definitions match.
void createsWritesReadsAndReportsErrors(ServerProcess* server);
void wrongPasswordIsRefused(ServerProcess* server);
void dataSetsWithCredentialsFromSettings(ServerProcess* server);

} // namespace

// One case, so the suite starts one server (each case runs in a process of its own).
TEST_F(ServerSmoke, RemoteOperations)
{
    {
        // The label lasts until the end of its block, so failures reported inside the helper say
        // which part they belong to.
        SCOPED_TRACE("client layer");
        createsWritesReadsAndReportsErrors(server);
    }
    {
        SCOPED_TRACE("authentication");
        wrongPasswordIsRefused(server);
    }
    {
        SCOPED_TRACE("data components");
        dataSetsWithCredentialsFromSettings(server);
    }
}

namespace {

void createsWritesReadsAndReportsErrors(ServerProcess* server)
{
    CreateParams cp;
    cp.forcedWrites = false;
    auto att = Attachment::create(server->params(server->databaseUrl("smoke")), cp);
    EXPECT_TRUE(att->serverVersion().contains("Firebird")) << att->serverVersion().toStdString();
    {
        // The table is committed in a transaction of its own before the INSERT that names it is
        // prepared.
        Transaction ddl(att);
        ddl.start();
        ddl.executeImmediate("CREATE TABLE GOODS (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(40) CHARACTER SET WIN1251,"
                             " LEGACY VARCHAR(40) CHARACTER SET NONE, PRICE NUMERIC(15,2))");
        ddl.commit();
    }
    Transaction tra(att);
    tra.start();
    // Prepared once and run three times; the cells follow the order of the markers. Prices are
    // scaled integers: for i = 3, 5997 with scale -2 is 59.97.
    Statement ins(att, tra, "INSERT INTO GOODS (ID, NAME, LEGACY, PRICE) VALUES (:ID, :NAME, :LEGACY, :PRICE)");
    for (int i = 1; i <= 3; ++i)
        ins.execute(tra, { Cell::integer(i), Cell::string(QStringLiteral("Товар %1").arg(i)), Cell::string("Ёлка"),
                           Cell::integer(1999 * i, -2) });
    tra.commit();

    Transaction reader(att);
    reader.start(TransactionParams::parse({ "read", "read_committed" }));
    // CONTAINING ignores case, so "ТОВАР" finds "Товар 1" to "Товар 3".
    Statement sel(att, reader, "SELECT ID, NAME, LEGACY, PRICE FROM GOODS WHERE NAME CONTAINING :SEARCHTEXT ORDER BY ID");
    sel.open(reader, { Cell::string("ТОВАР") });
    QByteArray row;
    int n = 0;
    while (sel.fetch(row)) {
        const auto c = sel.cells(row);
        // Counts the rows and, thanks to ORDER BY ID, also gives the ID expected next: the second
        // row must read "Товар 2" and 39.98.
        ++n;
        EXPECT_EQ(c[1].text, QStringLiteral("Товар %1").arg(n));
        EXPECT_EQ(c[2].text, "Ёлка");
        EXPECT_EQ(scaledToText(c[3].i, c[3].scale), scaledToText(1999 * n, -2));
    }
    // Without this an empty result would pass, since the checks in the loop would never run.
    EXPECT_EQ(n, 3);
    EXPECT_EQ(sel.columns()[1].sqlName(), "GOODS.NAME");
    reader.commit();

    Transaction bad(att);
    bad.start();
    // ID 1 is taken and the other columns accept NULL, so only the primary key can refuse the row;
    // -803 is Firebird's code for a duplicate key.
    Statement dup(att, bad, "INSERT INTO GOODS (ID) VALUES (1)");
    try {
        dup.execute(bad);
        // FAIL returns from this helper only, which must therefore return void; the later parts of
        // the test still run.
        FAIL() << "no error";
    } catch (const DbError& e) {
        EXPECT_EQ(e.sqlCode(), -803);
        EXPECT_TRUE(e.message().contains("GOODS"));
    }
    bad.rollback();
    att->drop();
}

void wrongPasswordIsRefused(ServerProcess* server)
{
    ConnectParams p = server->params(server->databaseUrl("nosuch"));
    // The check below looks for this same word in the message, so change both together.
    p.password = "wrong";
    try {
        Attachment::open(p);
        FAIL() << "no error";
    } catch (const DbError& e) {
        EXPECT_TRUE(e.fromServer());
        EXPECT_FALSE(e.message().contains("wrong")) << "the password never shows in a message";
    }
}

void dataSetsWithCredentialsFromSettings(ServerProcess* server)
{
    // The password comes from the program's settings, never from the form.
    Database::setCredentialSource([&](const QString& database, QString& user, QString& password) {
        // Returning false declines the database; user and password are filled in only for loopback
        // addresses.
        if (!database.startsWith("127.0.0.1/"))
            return false;
        user = server->user();
        password = server->password();
        return true;
    });
    vcl::Component owner;
    auto* db = new Database(&owner);
    db->setDatabaseName(server->databaseUrl("components"));
    // Written in full because the plain name means the client layer's Transaction here.
    auto* read = new vmo::db::Transaction(&owner);
    read->setDefaultDatabase(db);
    read->trParams()->setStringList({ "read", "read_committed", "rec_version", "nowait" });
    auto* write = new vmo::db::Transaction(&owner);
    write->setDefaultDatabase(db);
    db->setDefaultTransaction(read);
    db->setDefaultUpdateTransaction(write);
    db->createDatabase();
    // The unique name is what makes the post of the edited row fail further down.
    db->execute("CREATE TABLE GOODS (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(40), PRICE NUMERIC(15,2),"
                " CONSTRAINT UQ_NAME UNIQUE (NAME))");

    auto* ds = new DataSet(&owner);
    ds->setDatabase(db);
    ds->selectSQL()->setText("SELECT G.ID, G.NAME, G.PRICE FROM GOODS G ORDER BY G.ID");
    ds->autoUpdateOptions()->updateTableName = "GOODS";
    // Nothing below commits by hand; the posts and the removal rely on this.
    ds->setAutoCommit(true);
    ds->open();
    for (int i = 1; i <= 3; ++i) {
        ds->append();
        ds->fieldByName("ID")->setAsInteger(i);
        ds->fieldByName("NAME")->setAsString(QStringLiteral("Товар %1").arg(i));
        ds->fieldByName("PRICE")->setAsString("0.10");
        ds->post();
    }
    ds->first();
    ds->edit();
    // The second row already has this name, so the post breaks UQ_NAME. The data set stays in edit
    // state, and the edit has to be cancelled before moving to another row.
    ds->fieldByName("NAME")->setAsString("Товар 2");
    EXPECT_THROW(ds->post(), DbError);
    EXPECT_EQ(ds->state(), dsEdit);
    ds->cancel();
    ds->last();
    ds->remove();
    ds->fullRefresh();
    // Rows arrive in batches, so all are fetched before they are counted; removing ID 3 leaves
    // two.
    ds->fetchAll();
    EXPECT_EQ(ds->recordCount(), 2);
    // Two rows at 0.10 make 0.20, which is 2000 in Currency's ten-thousandths.
    EXPECT_EQ(db->queryValue("SELECT SUM(PRICE) FROM GOODS").toCurrency(), vmo::Currency::fromScaled(2000));
    db->dropDatabase();
    // The callback captures this function's parameter by reference, so it must not outlive the
    // call.
    Database::setCredentialSource(nullptr);
}

} // namespace
