// Editors a run-time package registers for the development environment, with vmo_ADO
// loaded as the IDE loads it and Debian's SQLite ODBC driver behind it: the inspector
// offers a package's value lists (table names, drivers) and its connection-string dialog,
// a connection that fails is shown, the designer's context menu carries the data-set
// actions, and unloading the package takes its editors away.

#include "ide/designer/tests/designer_env.h"

#include "ide/inspector/object_inspector.h"
#include "ide/inspector/property_editors.h"
#include "ide/inspector/property_model.h"

#include "platform/vcl/application.h"
#include "platform/vcl/design_editors.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/package_loader.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QStyleOptionViewItem>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>

#include <functional>

namespace vmo::ide::test {
namespace {

// A design-time package is loaded and its editors are used through the inspector and the
// designer's menu, with a real database behind them. The fixture writes an ODBC configuration and
// a SQLite file, loads the package, and only then builds a form from the package's classes.
// Selecting a component fills the inspector, whose rows ask the package for lists or dialogs.
// Teardown runs in the opposite order, because components and editors made by the package need its
// code to be in memory. The driver's path is fixed, so the tests need that file on the machine.
const QString SqliteDriver = QStringLiteral("/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so");

// Answers the data-set actions' file dialogs with a fixed file.
struct FixedFile : vcl::FileDialogProvider {
    QString file;
    vcl::FileDialogRequest last;
    bool choose(const vcl::FileDialogRequest& request, QStringList& files, int&) override
    {
        last = request;
        files = QStringList { file };
        return !file.isEmpty();
    }
};

// The order of SetUp matters: environment variables, then the package, then the form that uses its
// classes, then the inspector. TearDown undoes this from the other end.
class PackageEditors : public DesignerTest {
protected:
    void SetUp() override
    {
        DesignerTest::SetUp();
        // An application run by an earlier test leaves the framework terminated, and modal
        // dialogs would close at once.
        if (vcl::Application* app = vcl::Application::instance())
            app->resetTerminated();
        // Without the driver no connection could succeed, so a missing file stops the test here
        // with a plain reason.
        ASSERT_TRUE(QFile::exists(SqliteDriver)) << "libsqliteodbc is not installed";
        // A private ODBC configuration, one for the process (the driver manager keeps the
        // folder it saw first): one driver, one data source, a database with two tables.
        static QTemporaryDir config;
        ASSERT_TRUE(config.isValid());
        // The folder is static and outlives a single test, but the files in it are written again
        // by every SetUp. That is why the script below creates its tables with IF NOT EXISTS.
        m_config = config.path();
        const QString db = m_config + QStringLiteral("/shop.db");
        write(m_config + QStringLiteral("/odbcinst.ini"), QStringLiteral("[VelmoraSQLite3]\nDriver=%1\n").arg(SqliteDriver));
        write(m_config + QStringLiteral("/odbc.ini"), QStringLiteral("[ShopDSN]\nDriver=VelmoraSQLite3\nDatabase=%1\n").arg(db));
        // The variables are set before the package is loaded, so that the driver manager finds
        // this configuration the first time it looks.
        qputenv("ODBCSYSINI", QFile::encodeName(m_config));
        qputenv("ODBCINI", QFile::encodeName(m_config + QStringLiteral("/odbc.ini")));
        // The exit code is compared with 0, so a missing interpreter or an SQL error ends SetUp.
        // One table name starts with a capital and the other does not, which gives the list test a
        // fixed order to check.
        ASSERT_EQ(QProcess::execute(QStringLiteral("python3"),
                                    { QStringLiteral("-c"),
                                      QStringLiteral("import sqlite3,sys; c=sqlite3.connect(sys.argv[1]); "
                                                     "c.executescript('CREATE TABLE IF NOT EXISTS goods(id INTEGER PRIMARY KEY, name TEXT); "
                                                     "CREATE TABLE IF NOT EXISTS Clients(id INTEGER PRIMARY KEY)'); c.commit()"),
                                      db }),
                  0);
        m_loader.addTrustedFolder(QStringLiteral(RUNTIME_PACKAGE_DIR));
        // Design mode is switched on before the package is registered, so that it is already set
        // when the package loads.
        m_loader.setDesignMode(true);
        m_package = m_loader.RegisterPackage(QStringLiteral(RUNTIME_PACKAGE_DIR "/vmo_ADO.so"), true);
        ASSERT_TRUE(m_loader.GetPackageLoaded(m_package));
        // The ADO classes come from the package, so this text can be read only after it is loaded.
        // Goods reaches the database through Conn, Broken has a connection string of its own
        // naming an unknown source, and Saved has no connection.
        openDesigner(makeRoot(QStringLiteral("TForm"),
                              QStringLiteral("object Shop: TForm\n"
                                             "  object Conn: TADOConnection\n    ConnectionString = 'DSN=ShopDSN'\n    Left = 8\n    Top = 8\n  end\n"
                                             "  object Goods: TADOTable\n    Connection = Conn\n    Left = 48\n    Top = 8\n  end\n"
                                             "  object Broken: TADOTable\n    ConnectionString = 'DSN=NoSuchSource'\n    Left = 88\n    Top = 8\n  end\n"
                                             "  object Saved: TADODataSet\n    Left = 128\n    Top = 8\n  end\n"
                                             "end\n")));
        m_inspector = std::make_unique<ObjectInspector>();
        m_inspector->setDesigner(model(), m_designer->code());
        m_inspector->resize(340, 460);
        m_inspector->show();
        processEvents();
    }
    void TearDown() override
    {
        // Inspector, designer and components are destroyed before the package is unloaded. Their
        // destructors may run code from the library, which would no longer be mapped after
        // unloading.
        m_inspector.reset();
        m_designer.reset();
        m_roots.clear();
        processEvents();
        // The index is still -1 if SetUp stopped before registering the package.
        if (m_package >= 0 && m_loader.GetPackageLoaded(m_package))
            m_loader.SetPackageLoaded(m_package, false);
        qunsetenv("ODBCSYSINI");
        qunsetenv("ODBCINI");
        DesignerTest::TearDown();
    }
    // name: a full path, or a file of the test's folder.
    void write(const QString& name, const QString& text)
    {
        // A name with a leading slash is used as it is; any other is placed in the test's own
        // folder. The file is closed when f goes out of scope, so its content is on disk when the
        // caller continues.
        QFile f(name.startsWith(u'/') ? name : path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text.toUtf8());
    }
    vcl::Component* c(const QString& name) const { return componentByName(model()->root(), name); }
    // Selects the component first, because the rows are those of the selection. The index returned
    // is good only until another component is selected.
    QModelIndex row(const QString& component, const QString& property)
    {
        model()->select(c(component));
        processEvents();
        return m_inspector->properties()->indexOf(property);
    }
    // The result may be null if the row has no editor; otherwise the editor already shows the
    // current value. The caller owns it.
    std::unique_ptr<QWidget> editorOf(const QModelIndex& index)
    {
        QStyleOptionViewItem option;
        std::unique_ptr<QWidget> editor(m_inspector->delegate()->createEditor(m_inspector->propertyView()->viewport(), option, index));
        if (editor)
            m_inspector->delegate()->setEditorData(editor.get(), index);
        return editor;
    }

    QString m_config;
    vcl::TDCPackageLoader m_loader;
    int m_package = -1;
    std::unique_ptr<ObjectInspector> m_inspector;
};

TEST_F(PackageEditors, TheInspectorOffersThePackagesValueLists)
{
    struct Case {
        const char* component;
        const char* property;
        QStringList expected; // contained, in this order
        const char* choose;
        const char* line; // in the saved text
    };
    // The order of these cases matters. Goods lists its tables through Conn, which needs the
    // original DSN=ShopDSN; choosing a provider then replaces Conn's whole string with
    // DRIVER={VelmoraSQLite3}.
    const Case cases[] = {
        { "Goods", "TableName", { "Clients", "goods" }, "goods", "TableName = 'goods'" },
        { "Conn", "Provider", { "VelmoraSQLite3" }, "VelmoraSQLite3", "ConnectionString = 'DRIVER={VelmoraSQLite3}'" },
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.property);
        const QModelIndex index = row(QString::fromLatin1(k.component), QString::fromLatin1(k.property));
        ASSERT_TRUE(index.isValid());
        EXPECT_EQ(m_inspector->properties()->editorKind(index), EditorKind::ValueList);
        std::unique_ptr<QWidget> editor = editorOf(index);
        auto* combo = qobject_cast<QComboBox*>(editor.get());
        ASSERT_TRUE(combo);
        QStringList items;
        for (int i = 0; i < combo->count(); ++i)
            items << combo->itemText(i);
        // Containment is checked and not equality, since the machine may have further drivers
        // installed.
        for (const QString& e : k.expected)
            EXPECT_TRUE(items.contains(e)) << items.join(u',').toStdString();
        // With one expected value there is no order to check. For the tables, Clients must come
        // before goods.
        if (k.expected.size() > 1) {
            EXPECT_LT(items.indexOf(k.expected.front()), items.indexOf(k.expected.back())) << "sorted";
        }
        const int steps = model()->undoStack()->count();
        combo->setCurrentIndex(combo->findText(QString::fromLatin1(k.choose)));
        m_inspector->delegate()->setModelData(combo, m_inspector->properties(), index);
        EXPECT_TRUE(QString::fromUtf8(model()->save()).contains(QString::fromLatin1(k.line))) << model()->save().toStdString();
        // Choosing a provider changes another property, ConnectionString, and must still be a
        // single undo step.
        EXPECT_EQ(model()->undoStack()->count(), steps + 1);
    }

    // A connection that cannot list its tables says why, and offers nothing.
    const QModelIndex broken = row(QStringLiteral("Broken"), QStringLiteral("TableName"));
    // Asking for the choices is what tries the connection, so this has to come before the message
    // is read. ODBC messages open with their source in square brackets, hence the check for the
    // first character.
    EXPECT_TRUE(m_inspector->properties()->choices(broken).isEmpty());
    EXPECT_TRUE(m_inspector->message().startsWith(u'[')) << m_inspector->message().toStdString();
}

TEST_F(PackageEditors, TheConnectionStringDialogIsOneUndoStepAndCancelChangesNothing)
{
    const QModelIndex index = row(QStringLiteral("Conn"), QStringLiteral("ConnectionString"));
    ASSERT_TRUE(index.isValid());
    EXPECT_EQ(m_inspector->properties()->editorKind(index), EditorKind::Dialog);
    struct Case {
        bool ok;
        const char* typed;
        const char* after;
        int newSteps;
    } cases[] = {
        { true, "DSN=ShopDSN;UID=clerk", "DSN=ShopDSN;UID=clerk", 1 },
        { false, "DSN=Other", "DSN=ShopDSN;UID=clerk", 0 },
        { true, "DSN=ShopDSN;UID=clerk", "DSN=ShopDSN;UID=clerk", 0 }, // the same string: nothing to store
    };
    bool shot = false;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.typed);
        const int steps = model()->undoStack()->count();
        std::unique_ptr<QWidget> editor = editorOf(m_inspector->properties()->indexOf(QStringLiteral("ConnectionString")));
        ASSERT_TRUE(editor);
        auto* button = editor->findChild<QAbstractButton*>(QStringLiteral("DialogButton"));
        ASSERT_TRUE(button);
        bool answered = false;
        // click() below does not return while the modal dialog is open, so the dialog has to be
        // filled in by a timer that fires inside its event loop. The captures by reference hold
        // because click() returns only after the dialog has closed.
        QTimer::singleShot(50, [&] {
            QWidget* dialog = QApplication::activeModalWidget();
            ASSERT_TRUE(dialog);
            EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Настройка подключения к базе данных"));
            QLineEdit* line = nullptr;
            // The first enabled line edit is taken to be the field for the connection string.
            for (QLineEdit* l : dialog->findChildren<QLineEdit*>())
                if (l->isEnabled() && !line)
                    line = l;
            ASSERT_TRUE(line);
            line->setText(QString::fromLatin1(k.typed));
            if (!shot) {
                saveArtifact(dialog, QStringLiteral("inspector_ado_connection_dialog.png"));
                shot = true;
            }
            // The button is found by its caption, OK to confirm or the Russian word for Cancel, so
            // the dialog ends the way a user would end it.
            for (QPushButton* b : dialog->findChildren<QPushButton*>())
                if (b->text() == (k.ok ? QStringLiteral("OK") : QStringLiteral("Отмена")))
                    b->click();
            answered = true;
        });
        button->click();
        processEvents();
        // Proves that the timer ran and worked through the dialog; without this a dialog that
        // never opened could pass the cancelled case.
        EXPECT_TRUE(answered);
        EXPECT_EQ(m_inspector->properties()->valueText(m_inspector->properties()->indexOf(QStringLiteral("ConnectionString"))),
                  QString::fromLatin1(k.after));
        EXPECT_EQ(model()->undoStack()->count(), steps + k.newSteps);
    }
    // Three passes left one step, so a single undo must bring back the original string. An extra
    // step from the second or third pass would leave the longer string in place.
    model()->undoStack()->undo();
    EXPECT_EQ(m_inspector->properties()->valueText(m_inspector->properties()->indexOf(QStringLiteral("ConnectionString"))), QStringLiteral("DSN=ShopDSN"));

    // The current row opens its editor: the value and the dialog's "..." button.
    m_inspector->propertyView()->setCurrentIndex(m_inspector->properties()->indexOf(QStringLiteral("ConnectionString")));
    processEvents();
    saveArtifact(m_inspector.get(), QStringLiteral("inspector_ado_connection.png"));
}

TEST_F(PackageEditors, DataSetActionsSaveAndLoadThroughTheDesignersMenu)
{
    // A data set file as vmo_ADO writes it (docs/packages.md).
    write(QStringLiteral("in.ads"), QStringLiteral("{\"format\":\"velmora-ado-dataset\",\"version\":1,"
                                                   "\"fields\":[{\"name\":\"id\",\"type\":\"integer\"},{\"name\":\"name\",\"type\":\"string\"}],"
                                                   "\"rows\":[[1,\"Хлеб\"],[2,\"Молоко\"]]}"));
    write(QStringLiteral("junk.ads"), QStringLiteral("not a data set"));
    FixedFile files;
    vcl::FileDialogProvider* previous = vcl::setFileDialogProvider(&files);
    // Puts the previous provider back however the test ends, even at a failed assertion. It is
    // declared after files and so destroyed before it, which means the global never points at a
    // dead object.
    struct Restore {
        vcl::FileDialogProvider* p;
        ~Restore() { vcl::setFileDialogProvider(p); }
    } restore { previous };
    QSignalSpy refused(m_designer.get(), &DesignerWidget::refused);

    model()->select(c(QStringLiteral("Saved")));
    // Each call builds a new menu, because the enabled state is worked out when the actions are
    // added. The actions belong to the menu, so pointers to them die with it.
    const auto actions = [&] {
        auto menu = std::make_unique<QMenu>();
        m_designer->addComponentActions(*menu);
        return menu;
    };
    std::unique_ptr<QMenu> menu = actions();
    // The size is asserted before the actions are taken by position: saving first, loading second.
    ASSERT_EQ(menu->actions().size(), 2);
    QAction* save = menu->actions().at(0);
    QAction* load = menu->actions().at(1);
    EXPECT_EQ(save->text(), QStringLiteral("Сохранить в файл..."));
    EXPECT_FALSE(save->isEnabled()) << "only an open data set saves";
    EXPECT_TRUE(load->isEnabled());

    // The failed load comes first, so the successful one after it also shows that a refusal leaves
    // the data set usable.
    files.file = path(QStringLiteral("junk.ads"));
    load->trigger();
    ASSERT_EQ(refused.count(), 1);
    EXPECT_TRUE(refused.front().front().toString().contains(QStringLiteral("is not a data set file")));

    files.file = path(QStringLiteral("in.ads"));
    load->trigger();
    EXPECT_EQ(files.last.filter, vcl::filterToQt(QStringLiteral("Ado datasets (*.ads)|*.ads|All files (*.*)|*.*")));
    EXPECT_EQ(files.last.fileName, QStringLiteral("*.ads"));
    EXPECT_FALSE(files.last.save);
    // Replacing the menu destroys the old actions, so save is fetched again from the new one. It
    // was disabled before because the data set was closed; loading a file has opened it.
    menu = actions();
    save = menu->actions().at(0);
    EXPECT_TRUE(save->isEnabled()) << "the loaded data set is open";
    files.file = path(QStringLiteral("out.ads"));
    save->trigger();
    EXPECT_TRUE(files.last.save);
    QFile out(files.file);
    ASSERT_TRUE(out.open(QIODevice::ReadOnly));
    // The text looked for is the name in the second row of the loaded file, so the rows went in
    // from one file and out to the other.
    EXPECT_TRUE(QString::fromUtf8(out.readAll()).contains(QStringLiteral("Молоко")));
    // The count is still the one from the junk file, which means neither the good load nor the
    // save was refused.
    EXPECT_EQ(refused.count(), 1);

    // Other classes get no such actions.
    model()->select(c(QStringLiteral("Conn")));
    EXPECT_TRUE(actions()->actions().isEmpty());
}

TEST_F(PackageEditors, UnloadingThePackageTakesItsEditorsAway)
{
    EXPECT_EQ(m_inspector->properties()->editorKind(row(QStringLiteral("Conn"), QStringLiteral("ConnectionString"))), EditorKind::Dialog);
    // Everything made from the package goes before the unloading, as in TearDown, which accepts
    // these pointers being empty already.
    m_inspector.reset();
    m_designer.reset();
    m_roots.clear();
    processEvents();
    QSignalSpy changed(&vcl::DesignEditors::instance(), &vcl::DesignEditors::changed);
    m_loader.SetPackageLoaded(m_package, false);
    // One signal is expected for the whole package, however many editors it had registered.
    EXPECT_EQ(changed.count(), 1);
    // Loaded again, they are back once, not twice.
    m_loader.SetPackageLoaded(m_package, true);
    vcl::Component* root = makeRoot(QStringLiteral("TForm"), QStringLiteral("object Shop: TForm\n  object DS: TADODataSet\n  end\nend\n"));
    // The registry is asked directly, without a designer. Entries left over from the first load
    // would add to the new ones and give four actions instead of two.
    EXPECT_EQ(vcl::DesignEditors::instance().componentActions(componentByName(root, QStringLiteral("DS"))).size(), 2u);
}

} // namespace
} // namespace vmo::ide::test
