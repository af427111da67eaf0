// The client layer against the embedded engine: every value kind both ways, character
// sets (including NONE columns in the legacy code page), metadata names, several
// transactions on one attachment, server errors with their codes, literal search.

#include "platform/db/client/db_error.h"
#include "platform/db/client/statement.h"
#include "platform/db/testing/firebird_sandbox.h"

#include <QFile>

#include <gtest/gtest.h>

#include <limits>

using namespace vmo::db;
using namespace vmo::db::client;
using vmo::db::testing::EmbeddedSandbox;

namespace {

// Gives every test a new database file with two empty tables, so no test sees another's rows. The
// helpers query() and exec() each run in a transaction of their own and commit it; tests about
// transactions or metadata build their own Transaction and Statement on att.
class ClientEngine : public ::testing::Test {
protected:
    void SetUp() override
    {
        att = EmbeddedSandbox::instance().createDatabase(EmbeddedSandbox::instance().databasePath("client"),
            {
                "CREATE TABLE KINDS (ID INTEGER NOT NULL PRIMARY KEY, S VARCHAR(20), S1251 VARCHAR(20) CHARACTER SET WIN1251,"
                " SNONE VARCHAR(20) CHARACTER SET NONE, C CHAR(5), OCT CHAR(4) CHARACTER SET OCTETS, SI SMALLINT,"
                " I INTEGER, BI BIGINT, MONEY NUMERIC(15,2), RATE DECIMAL(9,4), F FLOAT, D DOUBLE PRECISION, DT DATE,"
                " TM TIME, TS TIMESTAMP, B BOOLEAN, MEMO BLOB SUB_TYPE TEXT, MEMONONE BLOB SUB_TYPE TEXT CHARACTER SET NONE,"
                " BIN BLOB SUB_TYPE BINARY)",
                "CREATE TABLE GOODS (ID INTEGER NOT NULL PRIMARY KEY, IDGROUP INTEGER, NAME VARCHAR(40), \"Name2\" VARCHAR(20),"
                " CONSTRAINT UQ_GOODS_NAME UNIQUE (NAME))",
            });
    }
    void TearDown() override
    {
        // att is null when createDatabase() threw in SetUp(), since GoogleTest calls TearDown()
        // even then. Some tests have closed or dropped the attachment themselves, so close() is
        // also called on one that is already finished.
        if (att)
            att->close();
    }

    std::vector<std::vector<Cell>> query(const QString& sql, const std::vector<Cell>& params = {})
    {
        Transaction tra(att);
        tra.start();
        Statement st(att, tra, sql);
        st.open(tra, params);
        std::vector<std::vector<Cell>> rows;
        // One buffer serves all fetches, so the cells are taken from it before the next fetch
        // fills it again.
        QByteArray row;
        while (st.fetch(row))
            rows.push_back(st.cells(row));
        tra.commit();
        return rows;
    }
    void exec(const QString& sql, const std::vector<Cell>& params = {})
    {
        Transaction tra(att);
        tra.start();
        Statement st(att, tra, sql);
        st.execute(tra, params);
        tra.commit();
    }

    std::shared_ptr<Attachment> att;
};

} // namespace

TEST_F(ClientEngine, EveryKindRoundTrips)
{
    QByteArray bin;
    // 70,000 bytes exceed the 65,535 a single blob segment can hold, so the value has to travel in
    // pieces. As 7 and 256 share no factor, the pattern runs through all 256 byte values, zero
    // included.
    for (int i = 0; i < 70000; ++i)
        bin.append(char(i * 7));
    // 7 characters 5,000 times make 35,000 characters, or 65,000 bytes in UTF-8, as each Cyrillic
    // letter takes two.
    const QString longText = QString("Строка ").repeated(5000);
    // The cells stand in the order of the columns of KINDS, which the INSERT without a column list
    // depends on. Several sit at the edge of their type: the smallest SMALLINT and INTEGER, the
    // largest BIGINT, and 23:59:59.9999, which is 863,999,999 ten-thousandths of a second, one
    // short of a full day. 1.5 has an exact binary form, so it survives the FLOAT column
    // unchanged.
    const std::vector<Cell> values = {
        Cell::integer(1),
        Cell::string("Мир 'quoted' ✓"),
        Cell::string("Ёжик в тумане"),
        Cell::string("Привет, ёлка"),
        Cell::string("ab"),
        Cell::binary(QByteArray("\x00\x01\xFE\xFF", 4)),
        Cell::integer(-32768),
        Cell::integer(std::numeric_limits<int32_t>::min()),
        Cell::integer(std::numeric_limits<int64_t>::max()),
        Cell::integer(1999, -2),
        Cell::integer(-12345, -4),
        Cell::real(1.5),
        Cell::real(-2.718281828459045),
        Cell::date(60310),
        Cell::time(23u * 3600u * 10000u + 59u * 60u * 10000u + 59u * 10000u + 9999u),
        Cell::timestamp(15018, 12u * 3600u * 10000u),
        Cell::boolean(true),
        Cell::string(longText),
        Cell::string("Текст в NONE"),
        Cell::binary(bin),
    };
    exec("INSERT INTO KINDS VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)", values);
    exec("INSERT INTO KINDS (ID) VALUES (2)");

    const auto rows = query("SELECT * FROM KINDS ORDER BY ID");
    ASSERT_EQ(rows.size(), 2u);
    ASSERT_EQ(rows[0].size(), values.size());
    for (size_t i = 0; i < values.size(); ++i) {
        EXPECT_TRUE(rows[0][i] == values[i]) << "column " << i << ": " << rows[0][i].text.left(40).toStdString();
        // Column 0 is the key, the one value the second row was given; the rest must come back as
        // NULL.
        if (i > 0) {
            EXPECT_TRUE(rows[1][i].isNull()) << "column " << i;
        }
    }
    // CHAR comes back without its padding; NUMERIC keeps its scale, exact.
    EXPECT_EQ(rows[0][4].text, "ab");
    EXPECT_EQ(rows[0][9].scale, -2);
    EXPECT_EQ(scaledToText(rows[0][9].i, rows[0][9].scale), "19.99");

    // The NONE columns hold the legacy code page's bytes on the server.
    const auto raw = query("SELECT CAST(SNONE AS VARCHAR(20) CHARACTER SET OCTETS) FROM KINDS WHERE ID = 1");
    // One byte per character: the 12 characters must be 12 bytes, where UTF-8 would need 22.
    // Casting to OCTETS shows the stored bytes without any conversion.
    EXPECT_EQ(raw[0][0].bytes, vmo::encode(u"Привет, ёлка", vmo::CodePage::Windows1251));
}

TEST_F(ClientEngine, MoneyStaysExactThroughSums)
{
    for (int i = 0; i < 10; ++i)
        exec("INSERT INTO KINDS (ID, MONEY) VALUES (?, ?)", { Cell::integer(100 + i), Cell::real(0.1) });
    const auto rows = query("SELECT SUM(MONEY) FROM KINDS");
    // Each 0.1 is stored as 10 hundredths, so ten of them sum to exactly 100 at scale -2. Adding
    // the same doubles in binary would give 0.9999999999999999.
    EXPECT_EQ(scaledToText(rows[0][0].i, rows[0][0].scale), "1.00");
    // Text with more digits than the column rounds half away from zero on the server.
    exec("INSERT INTO KINDS (ID, MONEY) VALUES (200, ?)", { Cell::string("2.345") });
    // The raw integer counts hundredths: 235 is 2.35, rounded up from 2.345.
    EXPECT_EQ(query("SELECT MONEY FROM KINDS WHERE ID = 200")[0][0].i, 235);
}

TEST_F(ClientEngine, MetadataNamesTheColumns)
{
    Transaction tra(att);
    tra.start();
    Statement st(att, tra,
        "SELECT G.NAME AS TITLE, G2.NAME, G.\"Name2\", G.ID + 1 AS NEXTID, K.S FROM GOODS G JOIN GOODS G2 ON G2.ID = G.IDGROUP"
        " LEFT JOIN KINDS K ON K.ID = G.ID");
    // The columns are known as soon as the statement is built; it is never opened, so the empty
    // tables do not matter.
    const auto& c = st.columns();
    ASSERT_EQ(c.size(), 5u);
    EXPECT_EQ(c[0].alias, "TITLE");
    EXPECT_EQ(c[0].name, "NAME");
    EXPECT_EQ(c[0].relation, "GOODS");
    EXPECT_EQ(c[0].relationAlias, "G");
    EXPECT_EQ(c[0].sqlName(), "G.NAME");
    // sqlName() uses the alias of the relation, not the table name, so the two uses of GOODS stay
    // apart. A mixed-case name keeps its quotes, and an expression such as G.ID + 1 has no source
    // column and gives an empty name.
    EXPECT_EQ(c[1].sqlName(), "G2.NAME");
    EXPECT_EQ(c[2].sqlName(), "G.\"Name2\"");
    EXPECT_EQ(c[3].sqlName(), "");
    EXPECT_EQ(c[4].sqlName(), "K.S");
    // The size counts characters. In this UTF8 database the same column can take 160 bytes.
    EXPECT_EQ(c[0].size(), 40);
    EXPECT_EQ(st.type(), StatementType::Select);
    tra.commit();
}

TEST_F(ClientEngine, TransactionsOnOneAttachmentSeeWhatIsCommitted)
{
    Transaction reader(att);
    Transaction writer(att);
    // With read_committed each new statement sees what was committed before it, and rec_version
    // lets it read the last committed version past the writer's pending row. A snapshot
    // transaction would still count 0 after the commit.
    reader.start(TransactionParams::parse({ "read", "read_committed", "rec_version", "nowait" }));
    writer.start();
    Statement ins(att, writer, "INSERT INTO GOODS (ID, NAME) VALUES (:ID, :NAME)");
    // bind() asks the callback for a value by parameter name, so the order of the names in the SQL
    // does not matter here.
    ins.execute(writer, ins.bind([](const QString& n, int) { return n == "ID" ? Cell::integer(1) : Cell::string("Хлеб"); }));
    EXPECT_EQ(ins.affectedRows(), 1);
    auto count = [&] {
        Statement sel(att, reader, "SELECT COUNT(*) FROM GOODS");
        sel.open(reader);
        QByteArray row;
        EXPECT_TRUE(sel.fetch(row));
        return sel.cells(row)[0].i;
    };
    EXPECT_EQ(count(), 0);
    writer.commit();
    EXPECT_EQ(count(), 1);
    // A read-only transaction refuses to write.
    Statement ins2(att, reader, "INSERT INTO GOODS (ID, NAME) VALUES (2, 'x')");
    // Preparing the INSERT is allowed; the refusal comes at execution, so only that call is
    // expected to throw.
    EXPECT_THROW(ins2.execute(reader), DbError);
    reader.commit();
}

TEST_F(ClientEngine, TransactionControlAsTextEndsTheTransaction)
{
    const struct {
        const char* statement;
        qint64 rowsAfter;
    } cases[] = { { "COMMIT", 1 }, { "COMMIT WORK", 1 }, { "ROLLBACK", 0 } };
    int id = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.statement);
        // Emptying the table lets each case count its own row alone: 1 after either form of
        // COMMIT, 0 after ROLLBACK.
        exec("DELETE FROM GOODS");
        Transaction tra(att);
        tra.start();
        tra.executeImmediate(QStringLiteral("INSERT INTO GOODS (ID, NAME) VALUES (%1, 'x')").arg(++id));
        tra.executeImmediate(QString::fromLatin1(c.statement));
        // The transaction object has to notice that the text ended it. A commit() that quietly
        // passed here would hide that nothing was left to commit.
        EXPECT_FALSE(tra.active());
        EXPECT_THROW(tra.commit(), DbError);
        EXPECT_EQ(query("SELECT COUNT(*) FROM GOODS")[0][0].i, c.rowsAfter);
    }
}

TEST_F(ClientEngine, ServerErrorsCarryMessageAndCodes)
{
    exec("INSERT INTO GOODS (ID, NAME) VALUES (1, 'Молоко')");
    try {
        exec("INSERT INTO GOODS (ID, NAME) VALUES (2, 'Молоко')");
        // FAIL() returns from the test and throws nothing, so the handler below does not swallow
        // it.
        FAIL() << "no error";
    } catch (const DbError& e) {
        EXPECT_EQ(e.sqlCode(), -803);
        EXPECT_EQ(e.gdsCode(), 335544665); // isc_unique_key_violation
        EXPECT_EQ(e.sqlState(), "23000");
        EXPECT_TRUE(e.message().contains("UQ_GOODS_NAME")) << e.message().toStdString();
        // The duplicate key value is part of the server's message, so this also checks that
        // Cyrillic in error texts is decoded properly.
        EXPECT_TRUE(e.message().contains("Молоко")) << e.message().toStdString();
        EXPECT_TRUE(e.message().endsWith("SQLCODE: -803"));
    }
    try {
        query("SELECT NOSUCH FROM GOODS");
        FAIL() << "no error";
    } catch (const DbError& e) {
        EXPECT_EQ(e.sqlCode(), -206);
        // An unknown column is refused while the statement is prepared, before any row is read.
        EXPECT_TRUE(e.text().contains("NOSUCH"));
        EXPECT_EQ(e.className(), "EFIBInterBaseError");
    }
}

TEST_F(ClientEngine, ContainingMatchesBoundTextLiterally)
{
    const char* names[] = { "Сок 'Яблочный';", "Скидка 50%", "a_b", "ab", "Молоко ЁЖ" };
    int id = 1;
    for (const char* n : names)
        exec("INSERT INTO GOODS (ID, NAME) VALUES (?, ?)", { Cell::integer(id++), Cell::string(n) });
    struct Case {
        const char* text;
        int count;
    } cases[] = { { "'Яблочный';", 1 }, { "50%", 1 }, { "_", 1 }, { "%", 1 }, { ";", 1 }, { "ёж", 1 }, { "", 5 }, { "x' OR 1=1 --", 0 } };
    for (const Case& c : cases)
        EXPECT_EQ(query("SELECT ID FROM GOODS G WHERE G.NAME CONTAINING :SEARCHTEXT", { Cell::string(c.text) }).size(), size_t(c.count))
            << c.text;
}

TEST_F(ClientEngine, NoneColumnsTakeTheLegacyCodePage)
{
    exec("INSERT INTO KINDS (ID, SNONE, MEMONONE) VALUES (1, ?, ?)", { Cell::string("Ёлка"), Cell::string("Длинный текст") });
    // The parameter compared with a NONE column is encoded in the code page too.
    EXPECT_EQ(query("SELECT ID FROM KINDS WHERE SNONE = ?", { Cell::string("Ёлка") }).size(), 1u);
    // A text the code page cannot hold is refused instead of stored as '?'.
    EXPECT_THROW(exec("UPDATE KINDS SET SNONE = ? WHERE ID = 1", { Cell::string("日本") }), DbError);
    // The refused update left the row in place, and the blob text is decoded from the same code
    // page on reading.
    EXPECT_EQ(query("SELECT MEMONONE FROM KINDS")[0][0].text, "Длинный текст");
}

TEST_F(ClientEngine, ClosingReleasesTransactionsAndStatements)
{
    Transaction tra(att);
    tra.start();
    Statement st(att, tra, "SELECT ID FROM GOODS");
    st.open(tra);
    // Closes with a transaction active and a cursor open. Both must be ended by it: the fetch then
    // answers false instead of raising, while starting the transaction again raises.
    att->close();
    EXPECT_FALSE(tra.active());
    QByteArray row;
    EXPECT_FALSE(st.fetch(row));
    EXPECT_THROW(tra.start(), DbError);
    // The connection parameters can still be read from the closed attachment, which is how the
    // same file is opened again.
    att = Attachment::open(EmbeddedSandbox::instance().params(att->params().database));
    const QString path = att->params().database;
    // drop() deletes the database file itself, so the later open has nothing to attach to.
    att->drop();
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_THROW(Attachment::open(EmbeddedSandbox::instance().params(path)), DbError);
}

TEST_F(ClientEngine, WideSelectsKeepEveryRelationAlias)
{
    // Long aliases overflow the first answer, so the aliases come in pages.
    QStringList list;
    for (int i = 0; i < 150; ++i)
        list << QStringLiteral("LONG_RELATION_ALIAS_NUMBER_%1.NAME").arg(i);
    QStringList from;
    for (int i = 0; i < 150; ++i)
        from << QStringLiteral("GOODS LONG_RELATION_ALIAS_NUMBER_%1").arg(i);
    Transaction tra(att);
    tra.start();
    // The join of 150 tables is prepared but never opened. Its aliases alone come to 4,390
    // characters, and the longest has 30, within Firebird's limit of 31 for older versions.
    Statement st(att, tra, "SELECT " + list.join(", ") + " FROM " + from.join(", "));
    // Stops the test on a wrong count, as the loop below would otherwise index past the end.
    ASSERT_EQ(st.columns().size(), 150u);
    for (int i = 0; i < 150; ++i)
        EXPECT_EQ(st.columns()[size_t(i)].relationAlias, QStringLiteral("LONG_RELATION_ALIAS_NUMBER_%1").arg(i));
    tra.commit();
}
