// The scheduler storage component over a Firebird table, in an application opened and run as
// the loader does: the form names the database, the table and a field of the application's
// own; a DelphiScript books, a second storage over the same table sees it after Refresh and
// deletes it; a subject too long for its field is refused; the script switches the storage
// between its file and the table (the database closed and opened again meanwhile); the
// settings are streamed with the form and read back; a storage in the designer leaves the
// database closed.

#include "templates/scheduler/scheduler_storage.h"
#include "templates/scheduler/scheduler_table_settings.h"
#include "templates/tests/template_env.h"

#include "framework/project/root_item.h"
#include "framework/run/item_script.h"

#include "platform/db/client/statement.h"
#include "platform/db/testing/firebird_sandbox.h"

using namespace vmo;
using namespace vmo::kx;
using namespace vmo::templates;
using namespace vmo::templates::test;
using vmo::db::testing::EmbeddedSandbox;

namespace {

const char* const kBookingsScript = R"(function Book(Subject: String): Integer;
var E;
begin
  E := Storage.CreateEvent;
  E.Caption := Subject;
  E.Start := EncodeDate(2026, 3, 2) + EncodeTime(10, 0, 0, 0);
  E.Finish := EncodeDate(2026, 3, 2) + EncodeTime(11, 0, 0, 0);
  E.ResourceID := 'R1';
  E.Reminder := True;
  E.ReminderMinutesBeforeStart := 10;
  E.Post;
  Result := E.ID;
end;

procedure UseFile;
begin
  Storage.Backend := sbFile;
  DB.Connected := False;
end;

procedure MoveOther;
begin
  Other.TableName := 'OTHER_VISITS';
  Other.FieldNames.Location := '';
end;

procedure UseTable;
begin
  Storage.Backend := sbTable;
end;

begin
end.)";

QByteArray bookingsForm(const QString& database, const QString& eventsFile)
{
    QString storages;
    for (const char* name : { "Storage", "Other" })
        storages += QStringLiteral("  object %1: TcxSchedulerStorage\n    FileName = '%2'\n    Backend = sbTable\n"
                                   "    Database = DB\n    TableName = 'visits'\n    FieldNames.Subject = 'TEMA'\n"
                                   "    RemindersActive = False\n  end\n")
                        .arg(QLatin1String(name), eventsFile);
    return QStringLiteral("component-text 1\nobject Bookings: TMainForm\n  Caption = 'Bookings'\n"
                          "  object DB: TpFIBDatabase\n    DBName = '%1'\n    Connected = True\n  end\n%2end\n")
        .arg(database, storages)
        .toUtf8();
}

class SchedulerTableStorageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        database = EmbeddedSandbox::instance().databasePath(QStringLiteral("bookings"));
        EmbeddedSandbox::instance().createDatabase(database, {})->close();
        kx::testing::AppFileBuilder app(ITEMID_MAINFORM, QStringLiteral("Bookings"));
        app.root().title(QStringLiteral("Bookings")).language(QStringLiteral("DelphiScript")).script(QString::fromUtf8(kBookingsScript));
        app.root().form(bookingsForm(database, dir.filePath(QStringLiteral("events.txt"))));
        ASSERT_EQ(app.write(dir.filePath(QStringLiteral("bookings.vlap"))), S_OK);
    }
    void TearDown() override
    {
        CloseProjects();
        processPosted();
    }
    TRootItem* open()
    {
        root = LoadProject(dir.filePath(QStringLiteral("bookings.vlap")), false);
        EXPECT_TRUE(root);
        if (root) {
            EXPECT_EQ(root->Run(), S_OK);
        }
        return root;
    }
    Variant eval(const QString& expression) { return root->Designer->scripter().Evaluate(expression); }
    QString errorOf(const QString& expression)
    {
        try {
            eval(expression);
        } catch (const std::exception& e) {
            return QString::fromUtf8(e.what());
        }
        return QString();
    }
    // What another user of the database sees.
    qint64 count(const QString& where = QString())
    {
        auto att = db::client::Attachment::open(EmbeddedSandbox::instance().params(database));
        db::client::Transaction tra(att);
        tra.start();
        db::client::Statement st(att, tra, QStringLiteral("SELECT COUNT(*) FROM VISITS ") + where);
        st.open(tra);
        QByteArray row;
        EXPECT_TRUE(st.fetch(row));
        const qint64 n = st.cells(row)[0].i;
        st.closeCursor();
        tra.commit();
        att->close();
        return n;
    }
    TcxSchedulerStorage* storage() const
    {
        return qobject_cast<vcl::Form*>(root->VCLObject.data())->comp<TcxSchedulerStorage>(QStringLiteral("Storage"));
    }

    QTemporaryDir dir;
    QString database;
    TRootItem* root = nullptr;
};

} // namespace

TEST_F(SchedulerTableStorageTest, ScriptsBookIntoTheTableAndASecondStorageFollows)
{
    ASSERT_TRUE(open());
    EXPECT_EQ(eval("Storage.EventCount").toInt(), 0) << "the table is created empty";
    const qint64 id = eval("Book('Fitting')").toInt64();
    ASSERT_GT(id, 0);
    EXPECT_EQ(count("WHERE TEMA = 'Fitting' AND RESOURCE_ID = 'R1' AND REMINDER_MINUTES = 10"), 1)
        << "posting writes the row into the application's field";

    EXPECT_EQ(eval("Other.EventCount").toInt(), 0) << "the other storage read the table before the booking";
    eval("Other.Refresh");
    EXPECT_EQ(eval("Other.EventCount").toInt(), 1);
    EXPECT_EQ(eval(QStringLiteral("Other.FindEvent(%1).Caption").arg(id)).toString(), "Fitting");
    eval(QStringLiteral("Other.FindEvent(%1).Delete").arg(id));
    EXPECT_EQ(count(), 0);
    eval("Storage.Refresh");
    EXPECT_EQ(eval("Storage.EventCount").toInt(), 0);

    // A subject longer than the field is refused with the field named, not cut.
    const QString error = errorOf(QStringLiteral("Book('%1')").arg(QString(300, u'x')));
    EXPECT_TRUE(error.contains("TEMA has 300 characters; the field holds at most 255")) << error.toStdString();
    EXPECT_EQ(count(), 0);

    // The script moves the storage to its file and back.
    eval("Storage.Refresh");
    eval("Book('In the table')");
    eval("UseFile");
    EXPECT_EQ(eval("Storage.EventCount").toInt(), 0) << "the file holds nothing yet";
    // With the database closed: new ids no longer come from its generator.
    EXPECT_EQ(errorOf("Book('In the file')"), QString());
    EXPECT_EQ(count(), 1);
    eval("UseTable");
    EXPECT_EQ(eval("Storage.EventCount").toInt(), 1) << "the database is connected again";
    EXPECT_EQ(eval("Storage.Events[0].Caption").toString(), "In the table");
    eval("Book('After reconnecting')");
    EXPECT_EQ(count(), 2);
}

TEST_F(SchedulerTableStorageTest, SettingsAreStreamedWithTheForm)
{
    ASSERT_TRUE(open());
    eval("Book('Fitting')");
    eval("MoveOther");
    root->Modified = true;
    ASSERT_EQ(root->Save(), S_OK);
    CloseProjects();
    processPosted();

    ASSERT_TRUE(open());
    SchedulerTableSettings* settings = SchedulerTableSettings::of(storage());
    EXPECT_EQ(settings->backend(), StorageBackend::Table);
    ASSERT_TRUE(settings->database());
    EXPECT_EQ(settings->database()->name(), "DB") << "the reference is fixed up after loading";
    EXPECT_EQ(eval("Storage.FieldNames.Subject").toString(), "TEMA");
    EXPECT_EQ(eval("Storage.FieldNames.Message").toString(), "MESSAGE");
    EXPECT_EQ(eval("Other.TableName").toString(), "OTHER_VISITS");
    EXPECT_EQ(eval("Other.FieldNames.Location").toString(), "");
    EXPECT_EQ(eval("Storage.EventCount").toInt(), 1) << "the events come back from the table";
    EXPECT_EQ(eval("Other.EventCount").toInt(), 0) << "the other table was created empty";
}

TEST(SchedulerTableStorageDesign, TheDesignerDoesNotConnectTheDatabase)
{
    vcl::Component owner;
    auto* database = new db::Database(&owner);
    database->setDatabaseName(QStringLiteral("/nonexistent/folder/bookings.fdb"));
    auto* storage = new TcxSchedulerStorage(&owner);
    storage->setDesigning(true);
    SchedulerTableSettings* settings = SchedulerTableSettings::of(storage);
    settings->setDatabase(database);
    settings->setBackend(StorageBackend::Table);
    EXPECT_FALSE(database->connected());
    EXPECT_TRUE(storage->storage().events().empty());
    // At run time the same settings connect, and a database that cannot be opened says so.
    storage->setDesigning(false);
    EXPECT_ANY_THROW(storage->Refresh());
}
