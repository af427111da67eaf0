/*
 * Prepares the process once for the whole run, then gives each test its own database file and
 * destroys the forms it made. The environment set up before the tests creates the widget
 * application and registers the units that form classes come from, which form creation relies on.
 * A test's forms are built from their layouts, kept in the fixture's list and pointed at its
 * database by wiring. SQL helpers reach the same file through separate connections, so they see
 * committed data and not what a form still holds in an open transaction.
 */
#include "templates/tests/template_env.h"

#include "framework/project/form_classes.h"
#include "framework/project/kx_app.h"
#include "framework/run/kx_std_run.h"

#include "platform/db/client/statement.h"
#include "platform/db/controls/grid.h"
#include "platform/db/data/data_source.h"
#include "platform/db/data/transaction.h"
#include "platform/db/testing/firebird_sandbox.h"
#include "platform/rtti/registry.h"
#include "platform/storage/storage.h"
#include "platform/vcl/application.h"
#include "platform/vcl/stream/component_text.h"

#include <QApplication>
#include <QFile>

namespace vmo::templates::test {

using db::testing::EmbeddedSandbox;

namespace {

// QApplication keeps a reference to the count and the pointer to the array, so these live at
// namespace scope and outlast it.
int g_argc = 1;
char g_name[] = "templates_tests";
char* g_argv[] = { g_name, nullptr };

// Process-wide state shared by the tests; teardown undoes the setup in reverse order.
class Environment : public ::testing::Environment {
public:
    void SetUp() override
    {
        EmbeddedSandbox::instance(); // the engine reads its root once, before any client call
        // Qt reads the platform name while QApplication is being constructed, so this has to come
        // before that; the tests then need no display.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        qputenv("VELMORA_DEBUG_LOG", "0");
        qputenv("ISC_USER", "SYSDBA");
        // The configuration, data and runtime folders all point into the temporary folder, which
        // keeps a run away from the user's own settings.
        qputenv("VELMORA_SYSCONFDIR", QFile::encodeName(m_config.filePath(QStringLiteral("etc"))));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config.filePath(QStringLiteral("config"))));
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_config.filePath(QStringLiteral("data"))));
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_config.filePath(QStringLiteral("run"))));
        QDir().mkpath(m_config.filePath(QStringLiteral("run")));
        // Qt expects the runtime folder to be accessible to its owner alone and warns about wider
        // permissions.
        QFile::setPermissions(m_config.filePath(QStringLiteral("run")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        m_app = new QApplication(g_argc, g_argv);
        // Tests close forms freely; with Qt's default, closing the last visible window would ask
        // the application to quit.
        QGuiApplication::setQuitOnLastWindowClosed(false);
        kx::InitKXAppUnit();
        kx::InitKXRun();
    }
    void TearDown() override
    {
        // The units and the VCL application go while QApplication still exists, since widgets must
        // not outlive it.
        kx::DoneKXRun();
        kx::DoneKXAppUnit();
        vcl::Application::shutdown();
        delete m_app;
        m_app = nullptr;
    }

private:
    QApplication* m_app = nullptr;
    QTemporaryDir m_config;
};

// Runs during static initialization, ahead of RUN_ALL_TESTS. GoogleTest takes ownership of the
// environment, so nothing here deletes it; the variable exists only to make the call happen.
[[maybe_unused]] auto* g_env = ::testing::AddGlobalTestEnvironment(new Environment());

} // namespace

void processPosted()
{
    // Handling one event may post another, so a single pass may not be enough; the fixed count
    // also keeps events that repost themselves from looping forever. Deferred deletions are sent
    // explicitly because processEvents does not deliver them outside a running event loop.
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

// Returns null when the class is not registered, has no factory or does not produce a TKXForm. The
// layout is read into the finished object, so its components exist only after that step.
kx::TKXForm* newTemplateForm(const QString& className)
{
    const rtti::ClassInfo* cls = rtti::Registry::instance().findClass(className);
    if (!cls || !cls->factory)
        return nullptr;
    rtti::CallArgs none;
    auto* form = qobject_cast<kx::TKXForm*>(cls->factory(nullptr, none));
    if (form)
        vcl::readComponent(kx::InitialLayout(className), form);
    return form;
}

std::vector<QString> fixtureStatements()
{
    // One statement per entry, so the semicolon inside a name cannot end it. Both generators start
    // at 100, above the inserted keys, so the next value, 101, collides with nothing. Names hold
    // the LIKE wildcards % and _, doubled quotes, an SQL keyword, differing case and a NULL. Top
    // groups point to parent 255, which has no row.
    return {
        "CREATE TABLE GROUPS (IDKEY INTEGER NOT NULL PRIMARY KEY, IDPARENT INTEGER, NAME VARCHAR(60) CHARACTER SET WIN1251)",
        "CREATE GENERATOR GEN_GROUPS",
        "SET GENERATOR GEN_GROUPS TO 100",
        "CREATE TABLE GOODS (ID INTEGER NOT NULL PRIMARY KEY, IDGROUP INTEGER, NAME VARCHAR(60) CHARACTER SET WIN1251,"
        " \"Name2\" VARCHAR(30), CODE INTEGER, PRICE NUMERIC(15,2), MADE DATE, TAG CHAR(4) CHARACTER SET OCTETS)",
        "CREATE GENERATOR GEN_GOODS",
        "SET GENERATOR GEN_GOODS TO 100",
        "INSERT INTO GROUPS VALUES (1, 255, 'Продукты')",
        "INSERT INTO GROUPS VALUES (2, 1, 'Молочные')",
        "INSERT INTO GROUPS VALUES (3, 1, 'Хлеб')",
        "INSERT INTO GROUPS VALUES (4, 255, 'Хозтовары')",
        "INSERT INTO GROUPS VALUES (5, 4, 'Бытовая химия')",
        "INSERT INTO GOODS VALUES (1, 2, 'Молоко 3.2%', 'milk', 101, 42.50, '2024-03-01', 'AB01')",
        "INSERT INTO GOODS VALUES (2, 2, 'молоко козье', 'goat', 102, 95.00, '2024-03-02', NULL)",
        "INSERT INTO GOODS VALUES (3, 3, 'Ёлка шоколадная', NULL, 103, 120.00, NULL, NULL)",
        "INSERT INTO GOODS VALUES (4, 3, '''Свежий''; хлеб', 'bread', 104, 28.40, NULL, NULL)",
        "INSERT INTO GOODS VALUES (5, 3, 'Батон нарезной', NULL, 105, 31.00, NULL, NULL)",
        "INSERT INTO GOODS VALUES (6, 5, 'Скидка 50% на мыло', NULL, 106, 60.00, NULL, NULL)",
        "INSERT INTO GOODS VALUES (7, 5, 'snake_case средство', NULL, 107, 75.10, NULL, NULL)",
        "INSERT INTO GOODS VALUES (8, 5, 'CONTAINING test', NULL, 108, 12.00, NULL, NULL)",
        "INSERT INTO GOODS VALUES (9, 5, 'Порошок', NULL, 109, 250.00, NULL, NULL)",
        "INSERT INTO GOODS VALUES (10, 4, NULL, NULL, 110, 1.00, NULL, NULL)",
    };
}

void TemplateTest::SetUp()
{
    ASSERT_TRUE(dir.isValid());
    stg::setLockWait(std::chrono::milliseconds(0));
    prompterScope = std::make_unique<PrompterScope>(prompter);
    // The application object outlives each test, so a terminated state left by an earlier one is
    // cleared here.
    vcl::Application::instance()->resetTerminated();
    database = EmbeddedSandbox::instance().databasePath(QStringLiteral("goods"));
    EmbeddedSandbox::instance().createDatabase(database, fixtureStatements())->close();
}

void TemplateTest::TearDown()
{
    // Forms go first, while the prompter is still in place, then the projects and whatever
    // deletions they queued. The check for unexpected prompts comes last so that prompts raised
    // during closing count too.
    forms.clear();
    kx::CloseProjects();
    processPosted();
    vcl::Application::instance()->setMainForm(nullptr);
    prompterScope.reset();
    EXPECT_TRUE(prompter.unexpected().empty()) << (prompter.unexpected().empty() ? std::string() : prompter.unexpected().front().toStdString());
}

kx::TKXForm* TemplateTest::makeForm(const QString& className)
{
    kx::TKXForm* form = newTemplateForm(className);
    if (!form)
        return nullptr;
    // The list owns the form before wiring starts, so it is freed even if wiring throws; callers
    // get a borrowed pointer, good until teardown.
    forms.emplace_back(form);
    wire(form);
    return form;
}

void TemplateTest::wire(kx::TKXForm* form)
{
    // The form owns the database component and destroys it with itself.
    auto* db = new db::Database(form);
    db->setName(QStringLiteral("DB"));
    db->setDatabaseName(database);
    db->connectParams()->userName = QStringLiteral("SYSDBA");
    for (const char* t : { "pFIBTransaction1", "pFIBTransaction2" })
        if (auto* tr = form->comp<db::Transaction>(QString::fromLatin1(t)))
            tr->setDefaultDatabase(db);
    db->setDefaultTransaction(form->comp<db::Transaction>(QStringLiteral("pFIBTransaction1")));
    db->setDefaultUpdateTransaction(form->comp<db::Transaction>(QStringLiteral("pFIBTransaction2")));
    // The list is filtered by group only when the layout has both the list and the groups' data
    // source. With IDKEY 3 the query gives goods 3, 4 and 5; without a master it gives all ten.
    const bool listHasMaster = form->comp<db::DataSet>(QStringLiteral("ListDataSet")) && form->comp<db::DataSource>(QStringLiteral("DSGroupsDataSet"));
    for (vcl::Component* c : form->components()) {
        auto* ds = qobject_cast<db::DataSet*>(c);
        if (!ds)
            continue;
        ds->setDatabase(db);
        // Lower-cased so that the match does not depend on how a layout spells the name.
        const QString name = ds->name().toLower();
        if (name == QLatin1String("groupsdataset")) {
            ds->selectSQL()->setText(QStringLiteral("SELECT IDKEY, IDPARENT, NAME FROM GROUPS ORDER BY IDKEY"));
            ds->autoUpdateOptions()->updateTableName = QStringLiteral("GROUPS");
            ds->autoUpdateOptions()->keyFields = QStringLiteral("IDKEY");
            ds->autoUpdateOptions()->generatorName = QStringLiteral("GEN_GROUPS");
            ds->autoUpdateOptions()->whenGetGenId = db::wgOnNewRecord;
        } else if (name == QLatin1String("listdataset")) {
            ds->selectSQL()->setText(QStringLiteral("SELECT G.ID, G.IDGROUP, G.NAME, G.\"Name2\", G.CODE, G.PRICE FROM GOODS G")
                                     + (listHasMaster ? QStringLiteral(" WHERE G.IDGROUP = :IDKEY") : QString())
                                     + QStringLiteral(" ORDER BY G.ID"));
            ds->autoUpdateOptions()->updateTableName = QStringLiteral("GOODS");
            ds->autoUpdateOptions()->keyFields = QStringLiteral("ID");
            ds->autoUpdateOptions()->generatorName = QStringLiteral("GEN_GOODS");
            ds->autoUpdateOptions()->whenGetGenId = db::wgOnNewRecord;
        } else if (name == QLatin1String("searchdataset")) {
            // The false condition returns no rows, yet the column set is still described,
            // including the computed SHOUT and the binary TAG.
            ds->selectSQL()->setText(QStringLiteral("SELECT G.ID, G.IDGROUP, G.NAME, G.\"Name2\", G.CODE, G.PRICE,"
                                                    " G.NAME || '!' AS SHOUT, G.TAG FROM GOODS G WHERE 1 = 0"));
        }
    }
    // The list's columns, as the developer adds them.
    if (auto* view = form->comp<db::GridTableView>(QStringLiteral("GridList"))) {
        struct ColumnSpec {
            const char* field;
            const char* caption;
        };
        for (const ColumnSpec& c : { ColumnSpec { "NAME", "Наименование" }, ColumnSpec { "Name2", "Name2" }, ColumnSpec { "CODE", "Код" },
                                     ColumnSpec { "PRICE", "Цена" } }) {
            db::GridColumn* col = view->createColumn();
            col->setName(QStringLiteral("GridList%1").arg(QString::fromLatin1(c.field)));
            col->dataBinding()->fieldName = QString::fromLatin1(c.field);
            col->setCaption(QString::fromUtf8(c.caption));
            // Only NAME gets 220: Name2 has a lower-case second letter, so it falls to 90 with
            // CODE and PRICE.
            col->setWidth(c.field[0] == 'N' && c.field[1] == 'A' ? 220 : 90);
        }
        // Called once, after the columns have their fields, captions and widths.
        view->layoutChanged();
    }
}

// Gives the first cell of the first row, or a null Variant when the query returns no rows.
Variant TemplateTest::peek(const QString& sql)
{
    auto att = db::client::Attachment::open(EmbeddedSandbox::instance().params(database));
    db::client::Transaction tra(att);
    tra.start();
    db::client::Statement st(att, tra, sql);
    st.open(tra);
    QByteArray row;
    Variant v = Variant::null();
    if (st.fetch(row))
        v = db::variantOf(st.cells(row)[0], st.columns()[0].kind);
    tra.commit();
    return v;
}

// Commits before returning, so connections that start a transaction afterwards see the change.
void TemplateTest::exec(const QString& sql)
{
    auto att = db::client::Attachment::open(EmbeddedSandbox::instance().params(database));
    db::client::Transaction tra(att);
    tra.start();
    db::client::Statement(att, tra, sql).execute(tra);
    tra.commit();
}

} // namespace vmo::templates::test
