// vmo_ADO against Debian's SQLite ODBC driver in a private ODBC configuration: tables and
// their listing, parameters bound (never spliced), statements that change rows, ODBC errors
// with their SQLSTATE, data sets saved and loaded, the connection editor, and a script.

#include "packages/ado/ado_components.h"
#include "packages/ado/ado_registration.h"
#include "packages/ado/conn_edit.h"
#include "packages/ado/dataset_file.h"
#include "packages/ado/sql_params.h"

#include "platform/rtti/native_object.h"
#include "platform/script/scripter.h"
#include "platform/vcl/binding_types.h"
#include "platform/vcl/stdctrls.h"
#include "platform/vcl/strings.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

#include <sqlext.h>

namespace vmo::ado {
namespace {

// Reuses an application that already runs in the process, since Qt allows only one. QApplication
// keeps references to argc and argv, so both are static, and the object is left alive until the
// process ends. The cast gives null if the running application is not a GUI one.
QApplication* adoGuiApp()
{
    static int argc = 1;
    static char name[] = "packages_tests";
    static char* argv[] = { name, nullptr };
    if (!QCoreApplication::instance())
        new QApplication(argc, argv);
    return qobject_cast<QApplication*>(QCoreApplication::instance());
}

TEST(AdoSqlParameters, MarkersBecomeBoundPlaceholders)
{
    // Each case gives the input, the text the driver should see and the marker names in order. The
    // last one checks two things: a repeated marker yields two "?" and two names, and a quote that
    // is never closed keeps the colon after it as text.
    struct Case {
        const char* sql;
        const char* text;
        QStringList names;
    } cases[] = {
        { "SELECT * FROM t WHERE a = :A AND b = :b_2", "SELECT * FROM t WHERE a = ? AND b = ?", { "A", "b_2" } },
        { "SELECT ':no', \":nor\", [x:y] FROM t -- :c\nWHERE d::int = :D /* :e */", "SELECT ':no', \":nor\", [x:y] FROM t -- :c\nWHERE d::int = ? /* :e */", { "D" } },
        { "UPDATE t SET n = 'it''s :x' WHERE id = :id", "UPDATE t SET n = 'it''s :x' WHERE id = ?", { "id" } },
        { "SELECT :a + :a, ':", "SELECT ? + ?, ':", { "a", "a" } },
    };
    for (const Case& c : cases) {
        const ParsedSql p = parseSqlParameters(QString::fromUtf8(c.sql));
        EXPECT_EQ(p.text, QString::fromUtf8(c.text)) << c.sql;
        EXPECT_EQ(p.names, c.names) << c.sql;
    }
    EXPECT_EQ(quoteIdentifier(QStringLiteral("we\"ird")), QStringLiteral("\"we\"\"ird\""));
    // The value in braces holds a semicolon. The mask has to cover {p;w} as a whole, because
    // stopping at the semicolon would leave "w}" readable. The user name stays visible.
    EXPECT_EQ(maskConnectionSecrets(QStringLiteral("DSN=x;UID=a;PWD=secret;Password={p;w}")), QStringLiteral("DSN=x;UID=a;PWD=***;Password=***"));
}

// Gives each test an open connection to a new SQLite file with the same three goods. The
// configuration folder is shared by the whole process, while dir belongs to one test and takes the
// files it saves.
class AdoOnSqlite : public ::testing::Test {
protected:
    // The order matters: both configuration files and the environment variables that point to them
    // must be in place before the connection opens, because the DSN is looked up through them.
    void SetUp() override
    {
        adoGuiApp();
        // The driver manager keeps the configuration folder it saw first: one for the process.
        static QTemporaryDir config;
        // A fatal failure in SetUp makes the test framework skip the test body but still run
        // TearDown, which copes with a connection that was never made.
        ASSERT_TRUE(config.isValid() && dir.isValid());
        const QString driver = QStringLiteral("/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so");
        ASSERT_TRUE(QFile::exists(driver)) << "libsqliteodbc is not installed";
        // The section name is what the rest of the tests refer to: the DSN names it as its driver,
        // and connection strings without a DSN use it as DRIVER={VelmoraSQLite3}.
        write(config.path(), QStringLiteral("odbcinst.ini"), QStringLiteral("[VelmoraSQLite3]\nDescription=SQLite 3 for the tests\nDriver=%1\n").arg(driver));
        db = config.path() + QStringLiteral("/shop.db");
        // The path is the same for every test of the process, so the file of the previous test has
        // to go or CREATE TABLE would fail on an existing table.
        QFile::remove(db);
        write(config.path(), QStringLiteral("odbc.ini"), QStringLiteral("[VelmoraTestDSN]\nDriver=VelmoraSQLite3\nDatabase=%1\n").arg(db));
        // ODBCSYSINI names the folder where odbcinst.ini is looked for, while ODBCINI names the
        // data source file itself.
        qputenv("ODBCSYSINI", config.path().toLocal8Bit());
        qputenv("ODBCINI", (config.path() + QStringLiteral("/odbc.ini")).toLocal8Bit());
        connection = std::make_unique<TADOConnection>();
        connection->setName(QStringLiteral("Conn"));
        connection->setConnectionString(QStringLiteral("DSN=VelmoraTestDSN"));
        connection->open();
        connection->execute(QStringLiteral("CREATE TABLE goods (id INTEGER PRIMARY KEY, name VARCHAR(60), price DOUBLE, note TEXT)"));
        // Later checks count on these values: prices on both sides of 20, 30 and 40, a NULL note
        // in row 1 and an empty but present note in row 3. The Cyrillic names show that text
        // survives the way to the driver and back.
        connection->execute(QStringLiteral("INSERT INTO goods VALUES (1, 'Хлеб', 12.5, NULL), (2, 'Молоко', 30.25, 'fresh'), (3, 'Sugar', 45, '')"));
    }
    void TearDown() override
    {
        // The connection closes while the environment it was opened under is still set.
        connection.reset();
        qunsetenv("ODBCSYSINI");
        qunsetenv("ODBCINI");
    }
    // The assertion leaves only this helper, not SetUp, which goes on to its next step. The
    // failure is still recorded as fatal, so the test body does not run.
    void write(const QString& folder, const QString& name, const QString& text)
    {
        QFile f(folder + u'/' + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text.toUtf8());
    }
    QTemporaryDir dir;
    QString db;
    std::unique_ptr<TADOConnection> connection;
};

TEST_F(AdoOnSqlite, TableOpensWithFieldsAndNavigation)
{
    // Only the user's table is expected, so any system table of the database in the list would
    // fail this.
    EXPECT_EQ(connection->tableNames(), QStringList{ "goods" });
    EXPECT_TRUE(GetProviderNames().contains(QStringLiteral("VelmoraSQLite3")));
    TADOTable t;
    t.setConnection(connection.get());
    t.setTableName(QStringLiteral("goods"));
    t.open();
    ASSERT_EQ(t.recordCount(), 3);
    ASSERT_EQ(t.fieldCount(), 4);
    // The column was created as "name", so finding it as "NAME" shows that the lookup ignores
    // case. No call to first() is needed: an opened data set stands on its first row.
    EXPECT_EQ(t.fieldByName(QStringLiteral("NAME"))->asString(), QStringLiteral("Хлеб"));
    EXPECT_TRUE(t.fieldByName(QStringLiteral("note"))->isNull());
    QStringList seen;
    for (t.first(); !t.eof(); t.next())
        seen << QStringLiteral("%1:%2").arg(t.field(0)->asInteger()).arg(t.field(2)->asFloat());
    // The default number format drops trailing zeros, so the price 45 reads "45" and not "45.0".
    EXPECT_EQ(seen, (QStringList{ "1:12.5", "2:30.25", "3:45" }));
    t.last();
    // Record numbers count from 1, so the last of three rows is 3.
    EXPECT_EQ(t.recNo(), 3);
    // An unknown field raises instead of returning null, so callers may chain on the result
    // without a check.
    EXPECT_THROW(t.fieldByName(QStringLiteral("missing")), rtti::Error);
    connection->close();
    EXPECT_FALSE(t.active()) << "closing the connection closes its data sets";
}

TEST_F(AdoOnSqlite, ParametersAreBoundAndStatementsCountRows)
{
    TADOQuery q;
    q.setConnection(connection.get());
    q.sql()->setText(QStringLiteral("SELECT id, name FROM goods WHERE price > :Min AND name <> :Name ORDER BY id"));
    // Setting the text is enough to create the parameters; the query has not been opened yet.
    // Values can therefore be assigned by name before open().
    ASSERT_EQ(q.parameters()->count(), 2);
    q.parameters()->paramByName(QStringLiteral("min"))->setValue(Variant(20));
    // Bound as a value, this is just a name that no row has, so the condition holds for all goods.
    // Spliced into the text, its quote would end the literal and the rest would run as SQL.
    q.parameters()->paramByName(QStringLiteral("Name"))->setValue(Variant(QStringLiteral("x'; DROP TABLE goods; --")));
    q.open();
    // Prices above 20 are 30.25 and 45, so rows 2 and 3 remain, in id order.
    ASSERT_EQ(q.recordCount(), 2);
    EXPECT_EQ(q.fieldByName(QStringLiteral("name"))->asString(), QStringLiteral("Молоко"));
    q.close();

    TADOCommand cmd;
    cmd.setConnection(connection.get());
    cmd.setCommandText(QStringLiteral("UPDATE goods SET note = :Note WHERE price < :Limit"));
    cmd.parameters()->paramByName(QStringLiteral("Note"))->setValue(Variant(QStringLiteral("it's cheap")));
    cmd.parameters()->paramByName(QStringLiteral("Limit"))->setValue(Variant(40.0));
    // Prices below 40 are 12.5 and 30.25, which makes two changed rows. The same two then carry
    // the note that the DELETE below looks for.
    EXPECT_EQ(cmd.execute(), 2);
    EXPECT_EQ(connection->tableNames(), QStringList{ "goods" }) << "the value was never spliced into the text";

    // The query object is used again with another text. Its parameter list follows the new text,
    // so Note can be found although the first statement had only Min and Name.
    q.sql()->setText(QStringLiteral("DELETE FROM goods WHERE note = :Note"));
    q.parameters()->paramByName(QStringLiteral("Note"))->setValue(Variant(QStringLiteral("it's cheap")));
    EXPECT_EQ(q.execSQL(), 2);

    // An ODBC error reaches the caller with its SQLSTATE.
    q.sql()->setText(QStringLiteral("SELECT * FROM no_such_table"));
    // The message itself is checked, which EXPECT_THROW cannot do. FAIL covers the case where
    // nothing is raised.
    try {
        q.open();
        FAIL() << "opened a missing table";
    } catch (const rtti::Error& e) {
        // The pattern wants the five-character SQLSTATE in brackets first, then the driver's own
        // text, which has to name the table.
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\[[0-9A-Z]{5}\\] .*no_such_table")).match(e.message()).hasMatch())
            << e.message().toStdString();
    }
}

TEST_F(AdoOnSqlite, DataSetSavesAndLoadsItsRows)
{
    TADODataSet ds;
    // This data set has a connection string of its own and does not use the fixture's connection.
    // It names the driver and the file directly, so no DSN is involved.
    ds.setConnectionString(QStringLiteral("DRIVER={VelmoraSQLite3};DATABASE=%1").arg(db));
    ds.setCommandText(QStringLiteral("SELECT id, name, price, note FROM goods ORDER BY id"));
    ds.open();
    const QString file = dir.path() + QStringLiteral("/goods.ads");
    ds.saveToFile(file);
    TADODataSet loaded;
    loaded.loadFromFile(file);
    ASSERT_EQ(loaded.recordCount(), 3);
    // Both data sets step together and are compared field by field as text. The count was asserted
    // before, so the loaded one cannot run out of rows first.
    for (ds.first(), loaded.first(); !ds.eof(); ds.next(), loaded.next())
        for (int i = 0; i < ds.fieldCount(); ++i)
            EXPECT_EQ(loaded.field(i)->asString(), ds.field(i)->asString()) << i;
    // The loop left the cursor at the end. Back on row 1, the NULL note is checked by itself,
    // because a comparison of texts does not show whether a value is NULL.
    loaded.first();
    EXPECT_TRUE(loaded.fieldByName(QStringLiteral("note"))->isNull());
    EXPECT_EQ(loaded.fieldByName(QStringLiteral("price"))->asFloat(), 12.5);

    // Wrong shapes, and integers no 64-bit value holds (they loaded as garbage or 0).
    const auto integerRows = [](const char* rows) {
        return QByteArray(
                   R"({"format":"velmora-ado-dataset","version":1,"fields":[{"name":"a","type":"integer"}],"rows":)")
            + rows + '}';
    };
    // The first three are no data set at all: an empty file, an object without its parts and an
    // array. Then come a row with two cells for one field, a number far beyond the range, and
    // twenty nines as text, about 1e20 where the limit is about 9.2e18.
    for (const QByteArray& bad : { QByteArray(""), QByteArray("{}"), QByteArray("[1]"),
             integerRows("[[1,2]]"), integerRows("[[2e75]]"), integerRows(R"([["99999999999999999999"]])") })
        EXPECT_THROW(readDataSetFile(bad), DataSetFileError) << bad.toStdString();

    // The ends of the 64-bit range go out as text and come back exactly.
    OdbcColumn wide;
    wide.name = QStringLiteral("a");
    wide.sqlType = SQL_BIGINT;
    const DataSetFile back = readDataSetFile(
        writeDataSetFile({ wide }, { { Variant(int64_t(INT64_MIN)) }, { Variant(int64_t(INT64_MAX)) } }));
    ASSERT_EQ(back.rows.size(), 2u);
    // A double holds every integer exactly only up to 2^53. Had INT64_MAX passed through one, it
    // would have been rounded to 2^63, which no longer fits.
    EXPECT_EQ(back.rows[0][0].toInt64(), INT64_MIN);
    EXPECT_EQ(back.rows[1][0].toInt64(), INT64_MAX);
}

// The rows of a statement as "a|b|c" lines, read back through a connection of its own.
QStringList tableRows(TADOConnection* c, const QString& sql)
{
    // A new query reads what the database holds now, not the rows that a test's open data set
    // keeps in memory. That is what lets the tests tell a real write from a change in memory.
    TADOQuery q;
    q.setConnection(c);
    q.sql()->setText(sql);
    q.open();
    QStringList out;
    for (; !q.eof(); q.next()) {
        QStringList cells;
        // NULL gets a text of its own, because an empty string also shows as nothing:
        // "someday||<null>" has an empty second cell and a NULL third one.
        for (int i = 0; i < q.fieldCount(); ++i)
            cells << (q.field(i)->isNull() ? QStringLiteral("<null>") : q.field(i)->asString());
        out << cells.join(u'|');
    }
    return out;
}

// Returns the message of the error that f raises, or an empty string when it raises none. A search
// for words in the result therefore also fails if no error came. Exceptions of other types pass
// through and end the test.
QString errorOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const rtti::Error& e) {
        return e.message();
    }
    return QString();
}

TEST_F(AdoOnSqlite, EditedRowsAreWrittenBackByKey)
{
    // NOT NULL UNIQUE on name is there to provoke a refusal later, when a second "bolt" is posted.
    connection->execute(QStringLiteral("CREATE TABLE stock (id INTEGER PRIMARY KEY, name VARCHAR(60) NOT NULL UNIQUE, qty INTEGER)"));
    connection->execute(QStringLiteral("INSERT INTO stock VALUES (1, 'bolt', 10), (2, 'nut', 20), (3, 'washer', 30)"));
    TADOTable t;
    t.setName(QStringLiteral("Stock"));
    t.setConnection(connection.get());
    t.setTableName(QStringLiteral("stock"));
    t.open();
    EXPECT_EQ(t.state(), dsBrowse);
    // A field may be set only after edit, insert or append; in browse state the setter raises.
    EXPECT_NE(errorOf([&] { t.fieldByName(QStringLiteral("qty"))->setAsInteger(1); }).indexOf(QStringLiteral("not in edit or insert mode")), -1);

    // Edit: only the changed column is set, the value bound (a quote stays a quote).
    t.next();
    // The cursor is on row 2, and the post below leaves it there, so the cancel and refusal steps
    // work on the same row.
    t.edit();
    EXPECT_EQ(t.state(), dsEdit);
    t.fieldByName(QStringLiteral("name"))->setAsString(QStringLiteral("nut'; DROP TABLE stock; --"));
    EXPECT_EQ(t.fieldByName(QStringLiteral("name"))->asString(), QStringLiteral("nut'; DROP TABLE stock; --"));
    t.post();
    EXPECT_EQ(t.state(), dsBrowse);
    EXPECT_EQ(tableRows(connection.get(), QStringLiteral("SELECT id, name, qty FROM stock ORDER BY id")),
              (QStringList { "1|bolt|10", "2|nut'; DROP TABLE stock; --|20", "3|washer|30" }));

    // Cancel leaves the table and the row as they were.
    t.edit();
    t.fieldByName(QStringLiteral("qty"))->setAsInteger(99);
    EXPECT_TRUE(t.modified());
    t.cancel();
    // The value from before the edit is back: 20, not the 99 that was typed in.
    EXPECT_EQ(t.fieldByName(QStringLiteral("qty"))->asInteger(), 20);

    // A refused post raises with the SQLSTATE and keeps the row in edit with its values;
    // once mended it posts.
    t.edit();
    // Row 1 already has this name, so the UNIQUE constraint makes the database refuse the update.
    t.fieldByName(QStringLiteral("name"))->setAsString(QStringLiteral("bolt"));
    const QString refused = errorOf([&] { t.post(); });
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\[[0-9A-Z]{5}\\] ")).match(refused).hasMatch()) << refused.toStdString();
    EXPECT_EQ(t.state(), dsEdit);
    EXPECT_EQ(t.fieldByName(QStringLiteral("name"))->asString(), QStringLiteral("bolt"));
    EXPECT_NE(errorOf([&] { t.next(); }), QString()) << "moving on posts, and the post fails again";
    EXPECT_EQ(t.state(), dsEdit);
    // Any free name mends the row. The edit is still open from before, so no second edit() is
    // needed, and next() posts the row and then moves to washer.
    t.fieldByName(QStringLiteral("name"))->setAsString(QStringLiteral("nut"));
    t.next();
    EXPECT_EQ(t.state(), dsBrowse) << "moving on posted the mended row";
    EXPECT_EQ(t.fieldByName(QStringLiteral("name"))->asString(), QStringLiteral("washer"));

    // Insert before the current row, append at the end; unassigned columns keep defaults.
    t.insert();
    // The new row takes the place of washer, the third one, and pushes it down. That is why the
    // record number is still 3 after the post.
    t.fieldByName(QStringLiteral("id"))->setAsInteger(7);
    t.fieldByName(QStringLiteral("name"))->setAsString(QStringLiteral("screw"));
    t.post();
    EXPECT_EQ(t.recNo(), 3);
    t.append();
    t.fieldByName(QStringLiteral("id"))->setValue(Variant(8));
    t.fieldByName(QStringLiteral("name"))->setAsString(QStringLiteral("nail"));
    // A float is assigned to an INTEGER column, and the table is then expected to show "8|nail|5".
    t.fieldByName(QStringLiteral("qty"))->setAsFloat(5);
    t.post();
    // The order is now bolt, nut, screw, washer, nail: an appended row goes to the end whatever
    // row was current.
    EXPECT_EQ(t.recNo(), 5);
    EXPECT_EQ(t.recordCount(), 5);
    // The qty of screw was never assigned, so the INSERT leaves the column out and the table's
    // default applies, here NULL.
    EXPECT_EQ(tableRows(connection.get(), QStringLiteral("SELECT id, name, qty FROM stock WHERE id > 3 ORDER BY id")),
              (QStringList { "7|screw|<null>", "8|nail|5" }));

    // Delete by key; a row deleted meanwhile by someone else is reported, not ignored.
    t.first();
    t.deleteRecord();
    // After bolt is deleted, the row that followed it becomes the current one.
    EXPECT_EQ(t.fieldByName(QStringLiteral("name"))->asString(), QStringLiteral("nut"));
    // This goes past the data set, which still shows nut. Its own DELETE then matches no row, and
    // that has to be raised as an error.
    connection->execute(QStringLiteral("DELETE FROM stock WHERE id = 2"));
    EXPECT_NE(errorOf([&] { t.deleteRecord(); }).indexOf(QStringLiteral("Row cannot be located")), -1);
    // The failed delete kept the row in the data set, so it can still be edited. The post finds no
    // row either and stays in edit state until cancel.
    t.edit();
    t.fieldByName(QStringLiteral("qty"))->setAsInteger(1);
    EXPECT_NE(errorOf([&] { t.post(); }).indexOf(QStringLiteral("Row cannot be located")), -1);
    EXPECT_EQ(t.state(), dsEdit);
    t.cancel();
    EXPECT_EQ(tableRows(connection.get(), QStringLiteral("SELECT id FROM stock ORDER BY id")), (QStringList { "3", "7", "8" }));
}

TEST_F(AdoOnSqlite, RowsWithoutKeyAreFoundByAllTheirValues)
{
    // There is no primary key, and two rows are equal on purpose, so the stored values cannot tell
    // those two apart.
    connection->execute(QStringLiteral("CREATE TABLE log (at VARCHAR(20), text VARCHAR(40))"));
    connection->execute(QStringLiteral("INSERT INTO log VALUES ('09:00', 'open'), ('09:00', 'open'), ('10:00', NULL)"));
    TADOQuery q;
    q.setConnection(connection.get());
    // A query over one table: its columns name the table; an expression is not written.
    q.sql()->setText(QStringLiteral("SELECT at, text, length(at) AS n FROM log ORDER BY at"));
    q.open();
    // Two equal rows: changing one would change both, so nothing changes.
    q.edit();
    q.fieldByName(QStringLiteral("text"))->setAsString(QStringLiteral("opened"));
    // The WHERE asks for at = '09:00' and text = 'open', which fits two rows. The error alone
    // would not be enough: the check after the cancel shows that neither row kept a change.
    EXPECT_NE(errorOf([&] { q.post(); }).indexOf(QStringLiteral("Too many rows")), -1);
    q.cancel();
    EXPECT_EQ(tableRows(connection.get(), QStringLiteral("SELECT text FROM log WHERE at = '09:00'")), (QStringList { "open", "open" }));
    // A NULL is matched as NULL.
    q.last();
    q.edit();
    q.fieldByName(QStringLiteral("text"))->setAsString(QStringLiteral("close"));
    // n is computed by length(at) and has no table column behind it. The 42 must reach neither the
    // SET list nor the WHERE, or the post would fail.
    q.fieldByName(QStringLiteral("n"))->setAsInteger(42);
    // The old text is NULL, so the row is found with "text" IS NULL; a bound "= ?" would find
    // nothing.
    q.post();
    // The delete looks for the values as posted, '10:00' and 'close'. It works only if the post
    // has replaced the remembered original values with the new ones.
    q.deleteRecord();
    EXPECT_EQ(tableRows(connection.get(), QStringLiteral("SELECT at, text FROM log ORDER BY at")), (QStringList { "09:00|open", "09:00|open" }));

    // Rows from two tables have no one table to go back to.
    TADOQuery both;
    both.setConnection(connection.get());
    both.sql()->setText(QStringLiteral("SELECT l.text, g.name FROM log l, goods g"));
    both.open();
    // Opening and editing rows from two tables is allowed; the refusal comes at the post, when a
    // target table is needed.
    both.edit();
    both.field(0)->setAsString(QStringLiteral("x"));
    EXPECT_NE(errorOf([&] { both.post(); }).indexOf(QStringLiteral("more than one table")), -1);
}

TEST_F(AdoOnSqlite, ScriptsEditAndSeeRefusals)
{
    // The component and ADO classes have to be registered before a script can create them by name.
    // The guard undoes the ADO part on each way out, including a failed assertion. It is declared
    // before the scripter, so the scripter is destroyed first.
    vcl::registerComponentClasses();
    initializeAdoUnits();
    struct Units {
        ~Units() { finalizeAdoUnits(); }
    } units;
    connection->execute(QStringLiteral("CREATE TABLE client (id INTEGER PRIMARY KEY, name VARCHAR(40) NOT NULL)"));
    connection->execute(QStringLiteral("INSERT INTO client VALUES (1, 'Анна')"));
    script::Scripter s;
    ASSERT_TRUE(s.SetLanguage(QStringLiteral("DelphiScript")));
    // The script makes one good post and one that must fail: the appended row has a Null name in a
    // NOT NULL column. It catches the error, notes the state before Cancel, and works over its own
    // connection through the same DSN.
    s.setScriptText(QStringLiteral("var Err, StateAfter, T;\n"
                                   "begin\n"
                                   "  T := TADOTable.Create(nil);\n"
                                   "  T.ConnectionString := 'DSN=VelmoraTestDSN';\n"
                                   "  T.TableName := 'client';\n"
                                   "  T.Open;\n"
                                   "  T.Edit;\n"
                                   "  T.FieldByName('name').AsString := 'Анна Петровна';\n"
                                   "  T.Post;\n"
                                   "  T.Append;\n"
                                   "  T.FieldByName('id').Value := 2;\n"
                                   "  T.FieldByName('name').Value := Null;\n"
                                   "  try T.Post; except on E: Exception do Err := E.Message; end;\n"
                                   "  StateAfter := T.State;\n"
                                   "  T.Cancel;\n"
                                   "end."));
    s.Run();
    EXPECT_TRUE(s.Evaluate(QStringLiteral("Err")).toString().startsWith(u'[')) << s.Evaluate(QStringLiteral("Err")).toString().toStdString();
    // The failed post of a new row keeps the insert state, just as a failed update keeps the edit
    // state.
    EXPECT_EQ(s.Evaluate(QStringLiteral("StateAfter")).toInt(), int(dsInsert));
    // Read through the fixture's connection: the first post arrived, and the row with id 2 was
    // never stored.
    EXPECT_EQ(tableRows(connection.get(), QStringLiteral("SELECT id, name FROM client")), QStringList { "1|Анна Петровна" });
}

// SQLite has no stored procedures and its driver no output parameters (nor the rows of
// INSERT ... RETURNING): a statement that answers with a row fills the output parameters
// of the same names.
TEST_F(AdoOnSqlite, AStatementsRowFillsTheOutputParameters)
{
    // AUTOINCREMENT numbers the rows 1 and 2, which are the values the loop expects; the state
    // comes from its default, since the INSERT gives only the total.
    connection->execute(QStringLiteral("CREATE TABLE receipt (no INTEGER PRIMARY KEY AUTOINCREMENT, total DOUBLE, state VARCHAR(10) DEFAULT 'open')"));
    TADOCommand insert;
    insert.setConnection(connection.get());
    insert.setCommandText(QStringLiteral("INSERT INTO receipt (total) VALUES (:Total)"));
    TADOCommand made;
    // The SELECT uses last_insert_rowid(), which SQLite keeps per connection, so both commands
    // must share this one.
    made.setConnection(connection.get());
    made.setCommandText(QStringLiteral("SELECT no AS NewNo, state, total FROM receipt WHERE no = last_insert_rowid() AND total = :Total"));
    // Only Total has a marker in the text. NewNo and State are added by hand and get their values
    // from the result columns of the same name; State finds the column "state" although the case
    // differs.
    made.parameters()->addParameter(QStringLiteral("NewNo"), pdOutput, Variant());
    made.parameters()->addParameter(QStringLiteral("State"), pdInputOutput, Variant(QStringLiteral("unset")));
    // The second round shows that the outputs are filled anew by each execution: NewNo has to go
    // from 1 to 2.
    for (int expected = 1; expected <= 2; ++expected) {
        insert.parameters()->paramByName(QStringLiteral("Total"))->setValue(Variant(12.5 * expected));
        EXPECT_EQ(insert.execute(), 1);
        made.parameters()->paramByName(QStringLiteral("Total"))->setValue(Variant(12.5 * expected));
        made.execute();
        EXPECT_EQ(made.parameters()->paramByName(QStringLiteral("NewNo"))->value().toInt(), expected);
        // The "unset" given at the start must be gone, because an input-output parameter takes the
        // row's value.
        EXPECT_EQ(made.parameters()->paramByName(QStringLiteral("State"))->value().toString(), QStringLiteral("open"));
        EXPECT_EQ(made.parameters()->paramByName(QStringLiteral("Total"))->value().toDouble(), 12.5 * expected) << "an input stays as given";
    }
    EXPECT_EQ(tableRows(connection.get(), QStringLiteral("SELECT no, total FROM receipt")), (QStringList { "1|12.5", "2|25" }));

    // A procedure the database does not have fails with the driver's SQLSTATE.
    TADOStoredProc proc;
    proc.setConnection(connection.get());
    proc.setProcedureName(QStringLiteral("close_receipt"));
    // The parameter is added by hand, as there is no procedure in the database whose parameters
    // could be read.
    proc.parameters()->addParameter(QStringLiteral("No"), pdInput, Variant(1));
    EXPECT_TRUE(errorOf([&] { proc.execProc(); }).startsWith(u'['));
}

TEST_F(AdoOnSqlite, RdsConnectionSaysItCannotConnect)
{
    // As in the other script tests, registration comes before the scripter and the guard outlives
    // it.
    vcl::registerComponentClasses();
    initializeAdoUnits();
    struct Units {
        ~Units() { finalizeAdoUnits(); }
    } units;
    script::Scripter s;
    ASSERT_TRUE(s.SetLanguage(QStringLiteral("DelphiScript")));
    // The object can be created, configured and freed like any other; only setting Connected to
    // True raises. The script catches that and reads Connected afterwards, to show that a failed
    // attempt does not leave it True.
    s.setScriptText(QStringLiteral("var Err, Server, Connected, R;\n"
                                   "begin\n"
                                   "  R := TRDSConnection.Create(nil);\n"
                                   "  R.ComputerName := 'http://server';\n"
                                   "  Server := R.ServerName;\n"
                                   "  try R.Connected := True; except on E: Exception do Err := E.Message; end;\n"
                                   "  Connected := R.Connected;\n"
                                   "  R.Free;\n"
                                   "end."));
    s.Run();
    const QString error = s.Evaluate(QStringLiteral("Err")).toString();
    EXPECT_NE(error.indexOf(QStringLiteral("Remote Data Services are not available")), -1) << error.toStdString();
    // The message has to name the computer that was asked for as well as the reason.
    EXPECT_NE(error.indexOf(QStringLiteral("http://server")), -1);
    // The script never sets ServerName, so this is its default.
    EXPECT_EQ(s.Evaluate(QStringLiteral("Server")).toString(), QStringLiteral("RDSServer.DataFactory"));
    EXPECT_FALSE(s.Evaluate(QStringLiteral("Connected")).toBool());
}

// Dates, times and booleans go to the driver as ODBC types and come back as such: a DATE
// column keeps no time, a text literal finds the date, True is stored as 1.
TEST_F(AdoOnSqlite, DatesTimesAndBooleansTravelAsTheirTypes)
{
    // Each column has a declared type of its own, and the checks below expect values to be bound
    // and read back by that type.
    connection->execute(QStringLiteral("CREATE TABLE visit (id INTEGER PRIMARY KEY, d DATE, ts TIMESTAMP, tm TIME, paid BOOLEAN)"));
    const double day = encodeDate(2026, 1, 2);
    // A date-time is one double: whole days plus the time as a fraction of a day. Adding the two
    // parts therefore gives 13:45:06.250 on that day.
    const double stamp = day + encodeTime(13, 45, 6, 250);
    TADOCommand insert;
    insert.setConnection(connection.get());
    insert.setCommandText(QStringLiteral("INSERT INTO visit VALUES (:Id, :D, :Ts, :Tm, :Paid)"));
    // One command serves for all rows. Each call sets all five parameters, so no value from the
    // previous row can slip into the next.
    const auto add = [&](int id, const Variant& d, const Variant& ts, const Variant& tm, const Variant& paid) {
        insert.parameters()->paramByName(QStringLiteral("Id"))->setValue(Variant(id));
        insert.parameters()->paramByName(QStringLiteral("D"))->setValue(d);
        insert.parameters()->paramByName(QStringLiteral("Ts"))->setValue(ts);
        insert.parameters()->paramByName(QStringLiteral("Tm"))->setValue(tm);
        insert.parameters()->paramByName(QStringLiteral("Paid"))->setValue(paid);
        EXPECT_EQ(insert.execute(), 1);
    };
    add(1, Variant::fromDate(day), Variant::fromDate(stamp), Variant::fromDate(encodeTime(8, 30, 0, 0)), Variant(true));
    // The second row has no dates at all and False, to check that NULL can be bound for each of
    // the three date and time types.
    add(2, Variant::null(), Variant::null(), Variant::null(), Variant(false));
    // What the table holds, as text: no time in the DATE column, 1 for True.
    EXPECT_EQ(tableRows(connection.get(), QStringLiteral("SELECT d || '', tm || '', paid + 0 FROM visit ORDER BY id")),
              (QStringList { "2026-01-02|08:30:00|1", "<null>|<null>|0" }));
    // The literal has no time part, so the match also proves that the DATE column was stored
    // without one.
    EXPECT_EQ(tableRows(connection.get(), QStringLiteral("SELECT id FROM visit WHERE d = '2026-01-02'")), QStringList { "1" });

    TADOTable t;
    t.setConnection(connection.get());
    t.setTableName(QStringLiteral("visit"));
    t.open();
    // The value has to come back as a date and not as the text SQLite keeps; Boolean is checked
    // the same way below.
    EXPECT_EQ(t.fieldByName(QStringLiteral("d"))->value().kind(), Variant::Kind::Date);
    EXPECT_EQ(t.fieldByName(QStringLiteral("d"))->asDateTime(), day);
    // Values with a time of day are fractions, so they are compared with a tolerance for rounding.
    // The plain date above is a whole number and is compared exactly.
    EXPECT_DOUBLE_EQ(t.fieldByName(QStringLiteral("ts"))->asDateTime(), stamp);
    EXPECT_DOUBLE_EQ(t.fieldByName(QStringLiteral("tm"))->asDateTime(), encodeTime(8, 30, 0, 0));
    EXPECT_EQ(t.fieldByName(QStringLiteral("paid"))->value().kind(), Variant::Kind::Boolean);
    EXPECT_TRUE(t.fieldByName(QStringLiteral("paid"))->asBoolean());

    // Written back: a date with a time of day goes into the DATE column as the date alone,
    // and the row is found by it again.
    t.edit();
    // One minute before midnight is a hard case: the date must stay 4 March, neither rounded up to
    // the next day nor stored with its time.
    t.fieldByName(QStringLiteral("d"))->setAsDateTime(encodeDate(2026, 3, 4) + encodeTime(23, 59, 0, 0));
    t.fieldByName(QStringLiteral("paid"))->setAsBoolean(false);
    t.post();
    t.next();
    t.edit();
    // In row 2 the timestamp goes from NULL to a value, while d is left alone and must still be
    // NULL in the table.
    t.fieldByName(QStringLiteral("ts"))->setAsDateTime(stamp);
    t.fieldByName(QStringLiteral("paid"))->setAsBoolean(true);
    t.post();
    // Joining NULL with '' gives NULL in SQL, so the untouched date of row 2 shows as <null> and
    // not as an empty text.
    EXPECT_EQ(tableRows(connection.get(), QStringLiteral("SELECT d || '', paid + 0, ts IS NOT NULL FROM visit ORDER BY id")),
              (QStringList { "2026-03-04|0|1", "<null>|1|1" }));

    // Saved and loaded, the values keep their kinds.
    const QString file = dir.path() + QStringLiteral("/visits.ads");
    t.saveToFile(file);
    TADODataSet loaded;
    loaded.loadFromFile(file);
    EXPECT_EQ(loaded.fieldByName(QStringLiteral("d"))->value().kind(), Variant::Kind::Date);
    EXPECT_EQ(loaded.fieldByName(QStringLiteral("d"))->asDateTime(), encodeDate(2026, 3, 4));
    EXPECT_DOUBLE_EQ(loaded.fieldByName(QStringLiteral("tm"))->asDateTime(), encodeTime(8, 30, 0, 0));
    // The second row holds the timestamp posted above, so the file carries the edited rows and not
    // the ones first read.
    loaded.next();
    EXPECT_DOUBLE_EQ(loaded.fieldByName(QStringLiteral("ts"))->asDateTime(), stamp);
    EXPECT_TRUE(loaded.fieldByName(QStringLiteral("paid"))->asBoolean());

    // A database without types may hold text no date reads as: it stays text.
    connection->execute(QStringLiteral("INSERT INTO visit (id, d, ts) VALUES (3, 'someday', '')"));
    // The empty string in ts stays an empty text and is kept apart from tm, which was not given
    // and is NULL.
    EXPECT_EQ(tableRows(connection.get(), QStringLiteral("SELECT d, ts, tm FROM visit WHERE id = 3")), QStringList { "someday||<null>" });
}

// BeginTrans, CommitTrans and RollbackTrans span the connection's statements and the rows
// its data sets post.
TEST_F(AdoOnSqlite, TransactionsCommitOrUndoTheConnectionsChanges)
{
    TADOTable t;
    t.setName(QStringLiteral("Goods"));
    t.setConnection(connection.get());
    t.setTableName(QStringLiteral("goods"));
    t.open();
    EXPECT_FALSE(connection->inTransaction());
    // The result is the nesting level. It can only be 1, since a second beginTrans is refused
    // while the first is open.
    EXPECT_EQ(connection->beginTrans(), 1);
    EXPECT_TRUE(connection->inTransaction());
    EXPECT_NE(errorOf([&] { connection->beginTrans(); }).indexOf(QStringLiteral("Nested transactions")), -1);
    // One change goes through the connection and one through the data set's post. The rollback has
    // to undo both, which shows that they share the transaction.
    connection->execute(QStringLiteral("DELETE FROM goods WHERE id = 3"));
    t.edit();
    t.fieldByName(QStringLiteral("price"))->setAsFloat(99);
    t.post();
    connection->rollbackTrans();
    EXPECT_FALSE(connection->inTransaction());
    EXPECT_EQ(tableRows(connection.get(), QStringLiteral("SELECT id, price FROM goods ORDER BY id")),
              (QStringList { "1|12.5", "2|30.25", "3|45" }));

    connection->beginTrans();
    connection->execute(QStringLiteral("DELETE FROM goods WHERE id = 3"));
    // The data set stays open across the rollback and goes on editing the same row, now with a
    // change that will be committed.
    t.edit();
    t.fieldByName(QStringLiteral("price"))->setAsFloat(13);
    t.post();
    // A refused post inside the transaction raises and leaves the transaction open.
    t.next();
    t.edit();
    // The id 1 belongs to the first row, so the primary key refuses this update.
    t.fieldByName(QStringLiteral("id"))->setAsInteger(1);
    EXPECT_TRUE(errorOf([&] { t.post(); }).startsWith(u'['));
    // Cancel ends only the edit of the row. The transaction is the connection's and is still there
    // to be committed.
    t.cancel();
    EXPECT_TRUE(connection->inTransaction());
    connection->commitTrans();
    // Both earlier changes are in: row 3 is gone and row 1 costs 13. Row 2 is as it was, since its
    // post was refused.
    EXPECT_EQ(tableRows(connection.get(), QStringLiteral("SELECT id, price FROM goods ORDER BY id")), (QStringList { "1|13", "2|30.25" }));
    // Commit and rollback without an open transaction raise instead of doing nothing.
    EXPECT_NE(errorOf([&] { connection->commitTrans(); }).indexOf(QStringLiteral("No transaction is active")), -1);
    EXPECT_NE(errorOf([&] { connection->rollbackTrans(); }).indexOf(QStringLiteral("No transaction is active")), -1);

    // Closing the connection undoes a transaction left open.
    connection->beginTrans();
    connection->execute(QStringLiteral("DELETE FROM goods"));
    connection->close();
    connection->open();
    EXPECT_FALSE(connection->inTransaction());
    // The rows are the two committed before; the DELETE of all goods was lost with the connection.
    EXPECT_EQ(tableRows(connection.get(), QStringLiteral("SELECT id FROM goods ORDER BY id")), (QStringList { "1", "2" }));
}

// The dialog's rules, driven as a user would: edits before OK or Cancel.
TEST_F(AdoOnSqlite, ConnectionEditorKeepsOrReplacesTheString)
{
    // Each case starts the dialog with source, lets edit act on it, presses OK or Cancel as ok
    // says, and compares the returned string with result. A string with a file name comes back as
    // that part alone, even beside a DSN. Choosing another source replaces the DSN and keeps
    // UID=clerk. After Cancel the source returns unchanged, whatever was typed.
    struct Case {
        const char* source;
        std::function<void(TConnectionEditor*)> edit;
        bool ok;
        const char* result;
    } cases[] = {
        { "Provider=MSDASQL;File Name=/a/b.dsn", [](TConnectionEditor* e) { EXPECT_EQ(e->fileNameEdit()->text(), QStringLiteral("/a/b.dsn")); }, true, "FILE NAME=/a/b.dsn" },
        { "DSN=old;UID=clerk", [](TConnectionEditor* e) {
              EXPECT_EQ(e->connectionStrEdit()->text(), QStringLiteral("DSN=old;UID=clerk"));
              e->connectionStrEdit()->setText(QStringLiteral("DSN=old;UID=clerk"));
              e->sourceCombo()->setItemIndex(e->sourceCombo()->items()->indexOf(QStringLiteral("DSN=VelmoraTestDSN")));
              e->buildButton()->click();
          }, true, "DSN=VelmoraTestDSN;UID=clerk" },
        { "DSN=keep", [](TConnectionEditor* e) {
              e->dataLinkRadioButton()->setChecked(true);
              e->dataLinkRadioButton()->click();
              EXPECT_TRUE(e->connectionStrEdit()->text().isEmpty());
              EXPECT_TRUE(e->fileNameEdit()->text().isEmpty());
              EXPECT_FALSE(e->connectionStrEdit()->isEnabled());
              e->fileNameEdit()->setText(QStringLiteral("/x.dsn"));
          }, false, "DSN=keep" },
        { "dsn=a;file name=/b.dsn", [](TConnectionEditor* e) { EXPECT_TRUE(e->usesDataLink()); }, true, "FILE NAME=/b.dsn" },
    };
    for (const Case& c : cases) {
        QString shot;
        // EditConnectionString does not return until the dialog closes, so the user's part is
        // queued beforehand and runs from the timer while the dialog is open.
        QTimer::singleShot(50, [&] {
            TConnectionEditor* e = currentConnectionEditor();
            ASSERT_NE(e, nullptr);
            // The source list has to offer installed drivers as well as named data sources.
            EXPECT_TRUE(e->sourceCombo()->items()->indexOf(QStringLiteral("DRIVER={VelmoraSQLite3}")) >= 0);
            c.edit(e);
            if (shot.isEmpty()) {
                const QString artifacts = qEnvironmentVariable("VELMORA_BINARY_DIR") + QStringLiteral("/artifacts/packages");
                QDir().mkpath(artifacts);
                // The picture shows the dialog after the edits and is only kept for people to look
                // at; no check depends on it.
                e->widget()->grab().save(artifacts + QStringLiteral("/connection_editor.png"));
                shot = artifacts;
            }
            (c.ok ? e->okButton() : e->cancelButton())->click();
        });
        // The call returns once the timer's click has closed the dialog. The callback holds
        // references to c and shot, which is fine because it runs before this pass of the loop
        // ends.
        EXPECT_EQ(EditConnectionString(QString::fromUtf8(c.source)), QString::fromUtf8(c.result)) << c.source;
    }
}

TEST_F(AdoOnSqlite, ScriptsQueryThroughTheRegisteredClasses)
{
    vcl::registerComponentClasses();
    initializeAdoUnits();
    struct Units {
        ~Units() { finalizeAdoUnits(); }
    } units;
    script::Scripter s;
    ASSERT_TRUE(s.SetLanguage(QStringLiteral("DelphiScript")));
    // The script covers a query with a parameter, the table list, a failed statement and a
    // transaction, and leaves its results in variables that are read after Run. InTrans is taken
    // between ExecSQL and CommitTrans, the only stretch where it has to be true along with a row
    // written.
    s.setScriptText(QStringLiteral("var Total, Names, Err, C, Q, L, InTrans, Day, Ok;\n"
                                   "begin\n"
                                   "  C := TADOConnection.Create(nil);\n"
                                   "  C.ConnectionString := 'DSN=VelmoraTestDSN';\n"
                                   "  C.Connected := True;\n"
                                   "  Q := TADOQuery.Create(nil);\n"
                                   "  Q.Connection := C;\n"
                                   "  Q.SQL.Text := 'SELECT name, price FROM goods WHERE price >= :P ORDER BY price';\n"
                                   "  Q.Parameters.ParamByName('P').Value := 30;\n"
                                   "  Q.Open;\n"
                                   "  Total := 0; Names := '';\n"
                                   "  while not Q.Eof do begin\n"
                                   "    Total := Total + Q.FieldByName('price').AsFloat;\n"
                                   "    Names := Names + Q.FieldByName('name').AsString + ';';\n"
                                   "    Q.Next;\n"
                                   "  end;\n"
                                   "  L := TStringList.Create;\n"
                                   "  C.GetTableNames(L);\n"
                                   "  Names := Names + L.Text;\n"
                                   "  try Q.Close; Q.SQL.Text := 'SELEKT'; Q.Open; except on E: Exception do Err := E.Message; end;\n"
                                   "  C.BeginTrans;\n"
                                   "  C.Execute('CREATE TABLE stamp (d DATE, ok BOOLEAN)');\n"
                                   "  Q.SQL.Text := 'INSERT INTO stamp VALUES (:D, :Ok)';\n"
                                   "  Q.Parameters.ParamByName('D').Value := EncodeDate(2026, 1, 2);\n"
                                   "  Q.Parameters.ParamByName('Ok').Value := True;\n"
                                   "  Q.ExecSQL;\n"
                                   "  InTrans := C.InTransaction;\n"
                                   "  C.CommitTrans;\n"
                                   "  Q.SQL.Text := 'SELECT d, ok FROM stamp WHERE d = ''2026-01-02'' AND ok = 1';\n"
                                   "  Q.Open;\n"
                                   "  Day := Q.FieldByName('d').AsDateTime;\n"
                                   "  Ok := Q.FieldByName('ok').AsBoolean;\n"
                                   "end."));
    s.Run();
    EXPECT_TRUE(s.Evaluate(QStringLiteral("InTrans")).toBool());
    // The date was bound from the script, found again by a text literal and read as a date, so it
    // has to equal the day given, with no time added.
    EXPECT_EQ(s.Evaluate(QStringLiteral("Day")).toDate(), encodeDate(2026, 1, 2));
    EXPECT_TRUE(s.Evaluate(QStringLiteral("Ok")).toBool());
    // Prices from 30 up are 30.25 and 45, and their sum is 75.25.
    EXPECT_DOUBLE_EQ(s.Evaluate(QStringLiteral("Total")).toDouble(), 75.25);
    // The names come in price order, followed by the table list as text, where each line ends in
    // CR LF. The list was read before the script created "stamp", so it holds goods alone.
    EXPECT_EQ(s.Evaluate(QStringLiteral("Names")).toString(), QStringLiteral("Молоко;Sugar;goods\r\n"));
    // The misspelt statement must reach the script as an exception it can catch, again with the
    // SQLSTATE in front. The script then goes on using the same query and connection.
    EXPECT_TRUE(s.Evaluate(QStringLiteral("Err")).toString().startsWith(u'[')) << s.Evaluate(QStringLiteral("Err")).toString().toStdString();
}

} // namespace
} // namespace vmo::ado
