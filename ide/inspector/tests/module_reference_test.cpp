// References across items: a grid on the main form bound through the object inspector to
// the data source of a data module (another item of the application), saved by the
// environment and run by the loader against an embedded database; and a database of that
// data module connected at design time by a name relative to the application's folder.

#include "ide/designer/tests/designer_env.h"

#include "ide/designer/part/form_designer_part.h"
#include "ide/inspector/object_inspector.h"
#include "ide/inspector/property_editors.h"
#include "ide/inspector/property_model.h"
#include "ide/shell/ide_form.h"

#include "framework/project/item_kinds.h"
#include "framework/project/kx_app.h"
#include "framework/project/projects.h"
#include "framework/project/root_item.h"
#include "framework/testing/app_file_builder.h"

#include "platform/base/prompter.h"
#include "platform/db/data/database.h"
#include "platform/db/data/transaction.h"
#include "platform/db/testing/firebird_sandbox.h"
#include "platform/storage/storage.h"

#include <QComboBox>
#include <QFile>
#include <QProcess>
#include <QStyleOptionViewItem>
#include <QTreeView>

namespace vmo::ide::test {
namespace {

// These tests follow a reference from the inspector to a running application. The fixture creates
// a database, writes an application file with a main form and a data module, and starts the
// environment on it. A test opens an item's designer, which brings its component into the
// inspector, and edits a row there. The first test then saves, closes the application and runs the
// loader as a separate process, reading the result from its output; the second connects the
// database inside the designer. The form's view has no data source in this text, because binding
// it is what the first test does.
const char* const MainForm = "object Main: TMainForm\n"
                             "  Caption = 'Goods'\n"
                             "  OnCreate = FormCreate\n"
                             "  object Grid: TcxGrid\n"
                             "    Align = alClient\n"
                             "    object GridView: TcxGridDBTableView\n"
                             "      object GridViewNAME: TcxGridDBColumn\n"
                             "        DataBinding.FieldName = 'NAME'\n"
                             "      end\n"
                             "    end\n"
                             "    object GridLevel: TcxGridLevel\n"
                             "      GridView = GridView\n"
                             "    end\n"
                             "  end\n"
                             "end\n";

// Last runs before the rows are counted. With the three rows of the fixture the line printed is
// "rows: 3, Bread, Tea", from Values[0, 0] in the first row and Values[2, 0] in the third.
const char* const MainScript = "procedure FormCreate(Sender: TObject);\n"
                               "begin\n"
                               "  Data.Goods.Open;\n"
                               "  Data.Goods.Last;\n"
                               "  Debug.Print('rows: ' + IntToStr(GridView.DataController.RecordCount) + ', ' +\n"
                               "    GridView.DataController.Values[0, 0] + ', ' + GridView.DataController.Values[2, 0]);\n"
                               "end;\n\nbegin\nend.";

// Db names Tr before Tr is declared, and Tr names Db back, so these references can only be
// resolved once both components exist. DBName is a bare file name, which makes both tests depend
// on how a relative name is resolved.
const char* const DataModule = "object Data: TKXDataModule\n"
                               "  object Db: TpFIBDatabase\n"
                               "    DBName = 'goods.fdb'\n"
                               "    DefaultTransaction = Tr\n"
                               "  end\n"
                               "  object Tr: TpFIBTransaction\n"
                               "    DefaultDatabase = Db\n"
                               "  end\n"
                               "  object Goods: TpFIBDataSet\n"
                               "    Database = Db\n"
                               "    Transaction = Tr\n"
                               "    SelectSQL = (\n"
                               "      'SELECT ID, NAME FROM GOODS ORDER BY ID')\n"
                               "  end\n"
                               "  object GoodsSrc: TDataSource\n"
                               "    DataSet = Goods\n"
                               "  end\n"
                               "end\n";

// Starts the whole environment with the designer part installed, rather than a designer alone. The
// inspector used is the part's own, so it follows the designer that is in front.
class ModuleReferences : public DesignerTest {
protected:
    void SetUp() override
    {
        DesignerTest::SetUp();
        stg::setLockWait(std::chrono::milliseconds(0));
        // The database lies beside the application and is named relative to it.
        db::testing::EmbeddedSandbox::instance()
            .createDatabase(path(QStringLiteral("goods.fdb")),
                            { QStringLiteral("CREATE TABLE GOODS (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(40))"),
                              QStringLiteral("INSERT INTO GOODS VALUES (1, 'Bread')"), QStringLiteral("INSERT INTO GOODS VALUES (2, 'Milk')"),
                              QStringLiteral("INSERT INTO GOODS VALUES (3, 'Tea')") })
            ->close();
        // The main form is the root item and the data module its child. autoLoad makes the module
        // load along with the application, which has to happen before its components can be
        // offered to the form.
        kx::testing::AppFileBuilder app(kx::ITEMID_MAINFORM, QStringLiteral("Goods"));
        app.root().title(QStringLiteral("Goods")).script(QString::fromLatin1(MainScript)).form(componentText(QString::fromLatin1(MainForm)));
        app.root().add(kx::ITEMID_DATAMODULE, QStringLiteral("Data")).name(QStringLiteral("Data")).autoLoad().form(
            componentText(QString::fromLatin1(DataModule)));
        ASSERT_EQ(app.write(path(QStringLiteral("goods.vlap"))), S_OK);
        form = std::make_unique<TIDEForm>(path(QStringLiteral("config/VelmoraIDE.opt")));
        // The designer part is installed before StartUp opens the application.
        part = installFormDesigner(*form);
        form->StartUp({ path(QStringLiteral("goods.vlap")) });
        form->resize(1280, 860);
        form->show();
        processEvents();
        // The helpers below dereference the current project, so a failed start has to stop here.
        ASSERT_TRUE(form->CurrentProject());
    }
    void TearDown() override
    {
        // A test may leave items modified, and the question on closing would wait for an answer.
        // The flag is global, so it is set back at the end for the tests that follow.
        kx::ConfirmOnClose = false;
        // SetUp can stop at an assertion before the form is made, and TearDown still runs then.
        if (form)
            form->FormClose();
        form.reset();
        kx::CloseProjects();
        processEvents();
        kx::ConfirmOnClose = true;
        DesignerTest::TearDown();
    }
    // An empty caption means the application's root item, which is the main form; any other
    // caption is looked up among the root's children.
    kx::TProjectItem* item(const QString& caption) const
    {
        kx::TRootItem* root = form->CurrentProject();
        return caption.isEmpty() ? root : root->ChildByCaption(caption);
    }
    // The designer of an item, in front, with the component selected in its model.
    DesignModel* design(kx::TProjectItem* it, const QString& component)
    {
        // Brings the item's designer to the front, which is also what points the part's inspector
        // at it.
        form->EditItem(it, true);
        processEvents();
        DesignerWidget* designer = part->currentDesigner();
        // Returns null when the designer in front belongs to another item, so callers assert on
        // the result before using it. The model belongs to the designer and must not be used once
        // the application is closed.
        if (!designer || designer->item() != it)
            return nullptr;
        designer->model()->select(componentByName(designer->root(), component));
        processEvents();
        return designer->model();
    }
    // The inspector's editor of a row, filled by typing into it and committed.
    void typeInto(const QString& property, const QString& text)
    {
        ObjectInspector* inspector = part->inspector();
        const QModelIndex index = inspector->properties()->indexOf(property);
        ASSERT_TRUE(index.isValid()) << property.toStdString();
        // The editor is made and committed through the delegate, without opening it in the view.
        QWidget* editor = inspector->delegate()->createEditor(inspector->propertyView()->viewport(), QStyleOptionViewItem(), index);
        auto* combo = qobject_cast<QComboBox*>(editor);
        // The editor has to be editable because the tests also enter names that are not in its
        // list.
        ASSERT_TRUE(combo && combo->isEditable()) << "a reference can be typed";
        inspector->delegate()->setEditorData(editor, index);
        // setEditText enters the text without choosing a list entry, so the name has to be
        // resolved when the value is committed.
        combo->setEditText(text);
        inspector->delegate()->setModelData(editor, inspector->properties(), index);
        delete editor;
        processEvents();
    }
    // The loader on the saved application, offscreen, until its main form is shown.
    QString runLoader()
    {
        // The child process gets a changed copy of this process's environment. Removing DISPLAY
        // and choosing the offscreen platform keeps it from opening windows on the desktop running
        // the tests.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("VELMORA_DEBUG_PRINT"), QStringLiteral("1"));
        env.insert(QStringLiteral("VELMORA_QUIT_WHEN_SHOWN"), QStringLiteral("1"));
        env.insert(QStringLiteral("VELMORA_DEBUG_AGENT"), QStringLiteral("0"));
        env.remove(QStringLiteral("DISPLAY"));
        QProcess p;
        p.setProcessEnvironment(env);
        // From this folder goods.fdb would not be found by the working directory, so rows in the
        // output prove that the name was resolved beside the application.
        p.setWorkingDirectory(QDir::tempPath()); // not the application's folder
        p.start(QStringLiteral(VELMORA_LOADER), { path(QStringLiteral("goods.vlap")) });
        // Failures are returned as text in place of output. The caller's search for the expected
        // line then fails and prints the reason.
        if (!p.waitForStarted(5000))
            return QStringLiteral("the loader did not start");
        if (!p.waitForFinished(30000)) {
            // The second wait collects the killed process before its QProcess object is destroyed.
            p.kill();
            p.waitForFinished(5000);
            return QStringLiteral("the loader did not end within 30 s");
        }
        // Both streams are joined because the caller only looks for a piece of text and need not
        // know which one carries it.
        return QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
    }

    std::unique_ptr<TIDEForm> form;
    FormDesignerPart* part = nullptr;
};

TEST_F(ModuleReferences, AGridBoundThroughTheInspectorToADataModulesSourceShowsItsRowsInTheLoader)
{
    kx::TProjectItem* main = item(QString());
    // The module was never opened by the test; it must be loaded through autoLoad alone.
    ASSERT_TRUE(item(QStringLiteral("Data"))->Loaded) << "a data module loads with its application";
    DesignModel* model = design(main, QStringLiteral("GridView"));
    ASSERT_TRUE(model);
    PropertyModel* properties = part->inspector()->properties();
    const QModelIndex source = properties->indexOf(QStringLiteral("DataController.DataSource"));
    ASSERT_EQ(properties->editorKind(source), EditorKind::Reference);
    // The choices use the item's name and the component's name, joined by a dot. Data.Goods is a
    // data set and not a data source, so it must be missing from the list.
    EXPECT_TRUE(properties->choices(source).contains(QStringLiteral("Data.GoodsSrc")))
        << properties->choices(source).join(u' ').toStdString();
    EXPECT_FALSE(properties->choices(source).contains(QStringLiteral("Data.Goods"))) << "only what fits the property";

    // A name that is nowhere is refused; one typed in another case is taken.
    ScriptedPrompter prompter;
    // One answer is queued for the message box expected from the bad name. The inner scope limits
    // the scripted prompter to that edit.
    prompter.answer(mrOk);
    {
        PrompterScope scope(prompter);
        typeInto(QStringLiteral("DataController.DataSource"), QStringLiteral("Data.NoSuchSource"));
    }
    ASSERT_EQ(prompter.calls().size(), 1u);
    EXPECT_TRUE(prompter.calls().front().text.contains(QStringLiteral("Data.NoSuchSource"))) << prompter.calls().front().text.toStdString();
    // The refused name leaves the reference empty, as it was, and not half set.
    EXPECT_EQ(properties->valueText(properties->indexOf(QStringLiteral("DataController.DataSource"))), QString());
    typeInto(QStringLiteral("DataController.DataSource"), QStringLiteral("data.goodssrc"));
    // The value shown takes the spelling of the declared names: data.goodssrc becomes
    // Data.GoodsSrc, and that is also what gets saved.
    EXPECT_EQ(properties->valueText(properties->indexOf(QStringLiteral("DataController.DataSource"))), QStringLiteral("Data.GoodsSrc"));
    EXPECT_TRUE(QString::fromUtf8(model->save()).contains(QStringLiteral("DataController.DataSource = Data.GoodsSrc")))
        << model->save().toStdString();
    // Editing a component has to mark the project item as modified; saving the item clears the
    // mark again below.
    EXPECT_TRUE(main->Modified);
    QTreeView* view = part->inspector()->propertyView();
    view->expand(properties->indexOf(QStringLiteral("DataController")).siblingAtColumn(0));
    view->scrollTo(properties->indexOf(QStringLiteral("DataController.DataSource")));
    view->setCurrentIndex(properties->indexOf(QStringLiteral("DataController.DataSource")).siblingAtColumn(0));
    saveArtifact(form.get(), QStringLiteral("inspector_module_reference.png"));

    form->SaveProjectItem(main);
    processEvents();
    EXPECT_FALSE(main->Modified);
    // The application is closed before the loader starts, so the loader works from what was saved.
    // The model pointer from above is not used after this.
    ASSERT_TRUE(form->CloseApplication(form->CurrentProject()));
    processEvents();

    const QString out = runLoader();
    EXPECT_TRUE(out.contains(QStringLiteral("rows: 3, Bread, Tea"))) << out.toStdString();
}

TEST_F(ModuleReferences, ADatabaseConnectedAtDesignTimeIsFoundBesideTheApplication)
{
    DesignModel* model = design(item(QStringLiteral("Data")), QStringLiteral("Db"));
    ASSERT_TRUE(model);
    auto* db = qobject_cast<db::Database*>(componentByName(model->root(), QStringLiteral("Db")));
    ASSERT_TRUE(db);
    PropertyModel* properties = part->inspector()->properties();
    // No answer is queued yet, and the empty call list checked below shows that a successful
    // connection asks and reports nothing.
    ScriptedPrompter prompter;
    PrompterScope scope(prompter);
    ASSERT_TRUE(properties->setValueText(properties->indexOf(QStringLiteral("Connected")), QStringLiteral("True")))
        << properties->lastError().toStdString();
    EXPECT_TRUE(db->connected());
    // The full path is worked out only for connecting. Were it written back to the property, the
    // saved application would be tied to this folder.
    EXPECT_EQ(db->databaseName(), QStringLiteral("goods.fdb")) << "the stored name stays as it was";
    EXPECT_TRUE(prompter.calls().empty());
    // Disconnected first, so that the name is changed on a closed database and the next connection
    // starts afresh.
    ASSERT_TRUE(properties->setValueText(properties->indexOf(QStringLiteral("Connected")), QStringLiteral("False")));

    // A database that is not there: the engine's reason in a message box, nothing left
    // under the inspector, the value unchanged.
    ASSERT_TRUE(properties->setValueText(properties->indexOf(QStringLiteral("DBName")), QStringLiteral("missing.fdb")));
    // The earlier check found no calls, so the single call counted below belongs to this failed
    // attempt.
    prompter.answer(mrOk);
    EXPECT_FALSE(properties->setValueText(properties->indexOf(QStringLiteral("Connected")), QStringLiteral("True")));
    processEvents();
    EXPECT_FALSE(db->connected());
    ASSERT_EQ(prompter.calls().size(), 1u);
    EXPECT_EQ(prompter.calls().front().type, MsgDlgType::mtError);
    EXPECT_TRUE(prompter.calls().front().text.contains(QStringLiteral("missing.fdb"))) << prompter.calls().front().text.toStdString();
    EXPECT_FALSE(part->inspector()->findChild<QWidget*>(QStringLiteral("InspectorMessage"))) << "no label left under the inspector";
    // The row must go on showing False, in step with the component, which reports that it is not
    // connected.
    EXPECT_EQ(properties->valueText(properties->indexOf(QStringLiteral("Connected"))), QStringLiteral("False"));
}

} // namespace
} // namespace vmo::ide::test
