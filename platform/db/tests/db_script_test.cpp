// The data components as scripts and form streams see them: registered names, properties,
// methods and events; server errors as catchable script exceptions with Firebird's message
// and SQL code; a form of data components written and read back without its password.

#include "platform/db/client/db_error.h"
#include "platform/db/register_db.h"
#include "platform/db/tests/db_fixture.h"

#include "platform/script/scripter.h"
#include "platform/vcl/stream/component_text.h"

using namespace vmo;
using namespace vmo::db;
using vmo::db::test::DbFixture;

namespace {

// Drives the data components through a script engine and through a text stream, against a real
// table holding two goods. SetUp builds the module the scripts see: a list data set and its data
// source, owned by owner and reached from a script by component name. Tests of script results hand
// their text to run(), which executes it and returns the script's global R, so a script packs what
// is to be checked into that one string. The event test keeps a scripter of its own, because its
// handlers are called after the main block has ended.
class DbScriptTest : public DbFixture {
protected:
    // The classes are registered before the components are built. Goods 1 and 2 get codes 1 and 2,
    // which the duplicate-code test relies on.
    void SetUp() override
    {
        registerDataClasses();
        DbFixture::SetUp();
        exec("INSERT INTO GOODS (ID, NAME, CODE, PRICE) VALUES (1, 'Хлеб', 1, 10.50)");
        exec("INSERT INTO GOODS (ID, NAME, CODE, PRICE) VALUES (2, 'Соль', 2, 3.20)");
        list = dataSet("SELECT G.ID, G.NAME, G.CODE, G.PRICE FROM GOODS G ORDER BY G.ID", "ListDataSet");
        // Names the table that edits are written to, since the list itself is given just a SELECT.
        list->autoUpdateOptions()->updateTableName = "GOODS";
        source = new DataSource(owner.get());
        source->setName("DSListDataSet");
        source->setDataSet(list);
    }

    // Each call uses a new scripter, so script variables do not carry over, while the data
    // components keep their state from one call to the next. A script that runs to its end must
    // declare R; one that fails leaves by the exception before R is read.
    Variant run(const QString& text)
    {
        script::Scripter s;
        s.setName("Test");
        s.SetModule(owner.get());
        s.setScriptText(text);
        s.Run();
        return s.Evaluate("R");
    }

    DataSet* list = nullptr;
    DataSource* source = nullptr;
};

} // namespace

TEST_F(DbScriptTest, ScriptsNavigateReadAndWrite)
{
    const Variant r = run(R"(
var R, Total;
begin
  ListDataSet.Open;
  Total := 0;
  while not ListDataSet.Eof do
  begin
    Total := Total + ListDataSet.FieldByName('PRICE').AsCurrency;
    ListDataSet.Next;
  end;
  if ListDataSet.Locate('NAME', 'соль', [loCaseInsensitive]) then
  begin
    ListDataSet.Edit;
    ListDataSet.FieldValues['NAME'] := ListDataSet.FieldByName('NAME').AsString + ' йодированная';
    ListDataSet.Post;
  end;
  R := FloatToStr(Total) + '|' + ListDataSet.FieldByName('NAME').AsString + '|' + IntToStr(ListDataSet.RecNo) + '|'
    + DSListDataSet.DataSet.Name;
end.)");
    // 10.50 + 3.20 gives 13.7. Locate was asked for the lower-case name and still stopped on row
    // 2, whose name and number follow.
    EXPECT_EQ(r.toString(), "13.7|Соль йодированная|2|ListDataSet");
    update->commit();
    EXPECT_EQ(peek("SELECT NAME FROM GOODS WHERE ID = 2").toString(), "Соль йодированная");
}

// Good 2 is given code 1, which good 1 already has, so Post breaks the unique key. The handler
// puts class and message into R, and the state is added after it to show that the failed Post did
// not end the edit.
TEST_F(DbScriptTest, ServerErrorsAreScriptExceptionsWithTheSqlCode)
{
    const Variant r = run(R"(
var R;
begin
  R := '';
  ListDataSet.Open;
  ListDataSet.Next;
  ListDataSet.Edit;
  ListDataSet.FieldByName('CODE').AsInteger := 1;
  try
    ListDataSet.Post;
  except
    on E: EFIBInterBaseError do R := E.ClassName + ': ' + E.Message;
  end;
  R := R + '|' + IntToStr(ListDataSet.State);
end.)");
    const QString text = r.toString();
    EXPECT_TRUE(text.startsWith("EFIBInterBaseError: ")) << text.toStdString();
    EXPECT_TRUE(text.contains("UQ_GOODS_CODE")) << text.toStdString();
    EXPECT_TRUE(text.contains("SQLCODE: -803")) << text.toStdString();
    EXPECT_TRUE(text.endsWith("|2")) << "still dsEdit: " << text.toStdString();

    // Uncaught, it reaches the caller as a script error of that class.
    try {
        // The list is still in the edit that failed above, with code 1 in the record, so a bare
        // Post meets the same key again. This run depends on the first one.
        run("begin ListDataSet.Post; end.");
        FAIL() << "no error";
    } catch (const script::ScriptError& e) {
        EXPECT_EQ(e.className(), "EFIBInterBaseError");
        EXPECT_TRUE(e.message().contains("-803"));
    }
}

// Procedures are bound by name, then the main block runs to empty Log, then the events are hooked,
// all before the list opens, so the first scroll is already logged.
TEST_F(DbScriptTest, EventsBindToScriptProcedures)
{
    script::Scripter s;
    s.setName("Events");
    s.SetModule(owner.get());
    s.setScriptText(R"(
var Log;
procedure ListAfterScroll(DataSet: TDataSet);
begin
  Log := Log + DataSet.FieldByName('ID').AsString + ';';
end;
procedure ListNewRecord(DataSet: TDataSet);
begin
  DataSet.FieldByName('PRICE').AsFloat := 1.005;
end;
begin
  Log := '';
end.)");
    s.bindEvent(list, "AfterScroll", "ListAfterScroll", true);
    s.bindEvent(list, "OnNewRecord", "ListNewRecord", true);
    s.Run();
    s.HookAllEvents();
    list->open();
    list->next();
    list->append();
    // As a double 1.005 lies slightly below its decimal value, so rounding the binary number would
    // give 1.00; the expected 1.01 needs the decimal reading.
    EXPECT_EQ(list->fieldByName("PRICE")->asString(), "1.01") << "half away from zero to the column's scale";
    list->cancel();
    // Opening logs 1, next logs 2, the appended record has no ID yet and logs an empty entry, and
    // cancel returns to row 2.
    EXPECT_EQ(s.Evaluate("Log").toString(), "1;2;;2;");
}

TEST_F(DbScriptTest, FormStreamsKeepTheSetupButNeverThePassword)
{
    db->connectParams()->password = "secret";
    db->dbParams()->setStringList({ "lc_ctype=UTF8", "password=also-secret" });
    // The list is set after the field, so its password replaces the earlier one.
    EXPECT_EQ(db->connectParams()->password, "also-secret") << "taken out of the list";
    EXPECT_EQ(db->dbParams()->toStringList(), QStringList { "lc_ctype=UTF8" });
    list->setMasterSource(nullptr);
    list->refreshSQL()->setText("SELECT ID, NAME FROM GOODS WHERE ID = :OLD_ID");
    list->setAutoCommit(true);
    list->setContainer(new DataSetsContainer(owner.get()));
    list->container()->setName("DataSetsContainer");
    auto* price = new BcdField(owner.get());
    price->setName("ListDataSetPRICE");
    price->setFieldName("PRICE");
    price->setDisplayFormat("0.00");
    price->setDataSet(list);
    owner->setName("Form1");
    const QByteArray text = vcl::writeComponent(owner.get());
    // Searching for the shorter word covers both passwords, as "also-secret" contains it.
    EXPECT_FALSE(text.contains("secret")) << text.toStdString();
    EXPECT_TRUE(text.contains("TpFIBDataSet")) << text.toStdString();

    vcl::Component copy;
    vcl::readComponent(text, &copy);
    auto* ds = copy.comp<DataSet>("ListDataSet");
    ASSERT_TRUE(ds);
    EXPECT_EQ(ds->selectSQL()->text().trimmed(), list->selectSQL()->text().trimmed());
    EXPECT_EQ(ds->refreshSQL()->text().trimmed(), "SELECT ID, NAME FROM GOODS WHERE ID = :OLD_ID");
    EXPECT_TRUE(ds->autoCommit());
    EXPECT_EQ(ds->autoUpdateOptions()->updateTableName, "GOODS");
    // References must lead to the components read into the copy, not back to the originals they
    // were written from.
    EXPECT_EQ(ds->database(), copy.comp<Database>("DB"));
    EXPECT_EQ(ds->ownUpdateTransaction(), copy.comp<Transaction>("pFIBTransaction2"));
    EXPECT_EQ(ds->container(), copy.comp<DataSetsContainer>("DataSetsContainer"));
    EXPECT_EQ(copy.comp<DataSource>("DSListDataSet")->dataSet(), ds);
    EXPECT_EQ(copy.comp<Field>("ListDataSetPRICE")->dataSet(), ds);
    EXPECT_EQ(copy.comp<Database>("DB")->connectParams()->userName, "SYSDBA");
    EXPECT_TRUE(copy.comp<Database>("DB")->connectParams()->password.isEmpty());
    // The copy works on its own once it has the password (not needed by the embedded engine).
    ds->open();
    EXPECT_EQ(ds->fieldByName("PRICE")->displayText(), "10.50");
}

// Scripts pass values to statements as parameters: a value with quotes, a semicolon or SQL
// words is stored and matched as it stands, never spliced into the statement's text.
TEST_F(DbScriptTest, ExecuteAndQueryValueBindTheirValuesInOrder)
{
    struct Case {
        const char* name;
        const char* code;
        const char* expected;
    };
    // The cases share one database and run in order: the first adds good 10, which the count of 3
    // in a later case includes. Its :ID stands twice in the statement but takes one value, so two
    // values fill three places.
    const Case cases[] = {
        { "named parameters, one reused",
          "DB.Execute('INSERT INTO GOODS (ID, NAME, CODE) VALUES (:ID, :NAME, :ID)', 10, 'O''Hara; DROP TABLE GOODS');"
          "R := DB.QueryValue('SELECT NAME || ''/'' || CODE FROM GOODS WHERE ID = :ID', 10);",
          "O'Hara; DROP TABLE GOODS/10" },
        { "question marks",
          "DB.Execute('UPDATE GOODS SET PRICE = ? WHERE NAME = ?', 7.25, 'Соль');"
          "R := DB.QueryValue('SELECT PRICE FROM GOODS WHERE NAME = ?', 'Соль');",
          "7.25" },
        { "values as one array",
          "R := DB.QueryValue('SELECT COUNT(*) FROM GOODS WHERE PRICE > :LOW AND PRICE < :HIGH', [3, 11]);", "2" },
        { "no parameters",
          "R := DB.QueryValue('SELECT COUNT(*) FROM GOODS');", "3" },
        { "too few values",
          "try DB.QueryValue('SELECT 1 FROM GOODS WHERE ID = :A AND CODE = :B', 1); R := 'ran'; "
          "except on E: Exception do R := E.Message; end;",
          "The statement takes 2 parameter values, 1 were given" },
    };
    for (const Case& c : cases) {
        const Variant r = run(QStringLiteral("var R; begin %1 end.").arg(QString::fromUtf8(c.code)));
        // Compares the beginning only, so an expected text may stop short of the whole message.
        EXPECT_TRUE(r.toString().startsWith(QString::fromUtf8(c.expected))) << c.name << ": " << r.toString().toStdString();
    }
    EXPECT_EQ(count("GOODS"), 3) << "the table is still there";
}
