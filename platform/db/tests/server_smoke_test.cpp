// The remote path: a Firebird server started by this test on a loopback port of its own,
// with its own security database and user; the basic operations over the wire.

#include "platform/db/client/db_error.h"
#include "platform/db/client/statement.h"
#include "platform/db/testing/firebird_sandbox.h"

#include <gtest/gtest.h>

using namespace vmo::db;
using namespace vmo::db::client;
using vmo::db::testing::ServerProcess;

namespace {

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

} // namespace

TEST_F(ServerSmoke, CreatesWritesReadsAndReportsErrors)
{
    CreateParams cp;
    cp.forcedWrites = false;
    auto att = Attachment::create(server->params(server->databaseUrl("smoke")), cp);
    EXPECT_TRUE(att->serverVersion().contains("Firebird")) << att->serverVersion().toStdString();
    {
        Transaction ddl(att);
        ddl.start();
        ddl.executeImmediate("CREATE TABLE GOODS (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(40) CHARACTER SET WIN1251,"
                             " LEGACY VARCHAR(40) CHARACTER SET NONE, PRICE NUMERIC(15,2))");
        ddl.commit();
    }
    Transaction tra(att);
    tra.start();
    Statement ins(att, tra, "INSERT INTO GOODS (ID, NAME, LEGACY, PRICE) VALUES (:ID, :NAME, :LEGACY, :PRICE)");
    for (int i = 1; i <= 3; ++i)
        ins.execute(tra, { Cell::integer(i), Cell::string(QStringLiteral("Товар %1").arg(i)), Cell::string("Ёлка"),
                           Cell::integer(1999 * i, -2) });
    tra.commit();

    Transaction reader(att);
    reader.start(TransactionParams::parse({ "read", "read_committed" }));
    Statement sel(att, reader, "SELECT ID, NAME, LEGACY, PRICE FROM GOODS WHERE NAME CONTAINING :SEARCHTEXT ORDER BY ID");
    sel.open(reader, { Cell::string("ТОВАР") });
    QByteArray row;
    int n = 0;
    while (sel.fetch(row)) {
        const auto c = sel.cells(row);
        ++n;
        EXPECT_EQ(c[1].text, QStringLiteral("Товар %1").arg(n));
        EXPECT_EQ(c[2].text, "Ёлка");
        EXPECT_EQ(scaledToText(c[3].i, c[3].scale), scaledToText(1999 * n, -2));
    }
    EXPECT_EQ(n, 3);
    EXPECT_EQ(sel.columns()[1].sqlName(), "GOODS.NAME");
    reader.commit();

    Transaction bad(att);
    bad.start();
    Statement dup(att, bad, "INSERT INTO GOODS (ID) VALUES (1)");
    try {
        dup.execute(bad);
        FAIL() << "no error";
    } catch (const DbError& e) {
        EXPECT_EQ(e.sqlCode(), -803);
        EXPECT_TRUE(e.message().contains("GOODS"));
    }
    bad.rollback();
    att->drop();
}

TEST_F(ServerSmoke, WrongPasswordIsRefused)
{
    ConnectParams p = server->params(server->databaseUrl("nosuch"));
    p.password = "wrong";
    try {
        Attachment::open(p);
        FAIL() << "no error";
    } catch (const DbError& e) {
        EXPECT_TRUE(e.fromServer());
        EXPECT_FALSE(e.message().contains("wrong")) << "the password never shows in a message";
    }
}
