// The project administrator on real application files: its commands as a table whose results
// are read back by a process of its own, drag and drop refusals, the folder tree, settings
// and the edit commands, and a screenshot.

#include "ide/admin/tests/admin_env.h"

#include "ide/admin/admin_item_model.h"
#include "ide/admin/folder_tree.h"
#include "ide/admin/folder_tree_model.h"
#include "ide/newdlg/new_item_dialogs.h"
#include "ide/shell/project_tree.h"

#include "framework/dialogs/dialog_runner.h"
#include "framework/dialogs/item_props.h"
#include "framework/dialogs/project_dialog.h"
#include "framework/dialogs/project_props.h"
#include "framework/project/item_factory.h"
#include "framework/project/kx_app.h"
#include "framework/project/root_item.h"

#include "platform/base/testing/qt_printers.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QDockWidget>
#include <QFont>
#include <QKeyEvent>
#include <QListView>
#include <QMenu>
#include <QMimeData>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardItem>
#include <QStandardItemModel>
#include <QTest>
#include <QTreeView>

#include <functional>

namespace vmo::ide::test {

// The order of the add calls is the creation order, and the tests rely on it: Orders, Broken,
// Reports, and inside Reports first Totals, then Archive. A change here also has to be made in
// FixtureTree and in the expected rows and counts below.
AppFileBuilder adminApp()
{
    AppFileBuilder app(kx::ITEMID_MAINFORM, QStringLiteral("Shop"));
    app.root().title(QStringLiteral("Shop")).language(QStringLiteral("DelphiScript")).script(QStringLiteral("begin\nend."));
    app.root().add(kx::ITEMID_FORM, QStringLiteral("Orders")).name(QStringLiteral("Orders")).script(QStringLiteral("begin\nend."));
    app.root().add(kx::ITEMID_UNIT, QStringLiteral("Broken")).name(QStringLiteral("Broken")).script(QStringLiteral("begin\nend."));
    // add returns the new item's builder, so Totals and Archive are added to Reports and not to
    // the application.
    ItemBuilder& reports = app.root().add(kx::ITEMID_FOLDER, QStringLiteral("Reports")).name(QStringLiteral("Reports"));
    reports.add(kx::ITEMID_UNIT, QStringLiteral("Totals")).name(QStringLiteral("Totals")).script(QStringLiteral("begin\nend."));
    reports.add(kx::ITEMID_FOLDER, QStringLiteral("Archive")).name(QStringLiteral("Archive"));
    return app;
}

// Failures come back as text, so that a comparison with the expected tree fails and shows the
// reason: a marker when the process does not finish within 30 seconds, or its output followed by
// its error output when the exit code is not 0.
QString storedTree(const QString& file)
{
    QProcess p;
    p.start(QStringLiteral(APP_TREE_DUMP), { file });
    if (!p.waitForFinished(30000)) {
        // After the kill, up to 5 seconds are allowed for the process to end before its QProcess
        // object is destroyed.
        p.kill();
        p.waitForFinished(5000);
        return QStringLiteral("<timed out>");
    }
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    return p.exitCode() == 0 ? out : out + QString::fromUtf8(p.readAllStandardError());
}

// The dialogs for new items need the administrator, so it is installed first, and StartUp runs
// last with nothing to open. A test may call this again for a second window on the same settings
// file; admin then points to the new administrator, and the old pointer must not be used.
void AdminTest::startAdmin()
{
    form = std::make_unique<TIDEForm>(settingsFile());
    admin = installAdministrator(*form);
    installNewItemDialogs(*form, *admin);
    form->StartUp({});
}

// An empty path stands for the application itself; deeper items are written with backslashes, as
// in Reports\Archive.
kx::TProjectItem* AdminTest::item(kx::TRootItem* root, const QString& path) const
{
    return path.isEmpty() ? root : root->GetItem(path);
}

// CreateNewItem takes a kind by its position among the registered factories, so the key is looked
// up at run time instead of fixing a number. The comparison is exact, and -1 means that no factory
// has the key.
int AdminTest::kindIndex(const QString& key) const
{
    kx::TItemClassManager& m = kx::ProjectItemManager();
    for (int i = 0; i < m.GetFactoryCount(); ++i)
        if (m.GetFactory(i)->Key == key)
            return i;
    return -1;
}

namespace {

// The dump of adminApp as storedTree returns it. The cases derive their expected trees from this
// text by appending or replacing whole lines, so the indentation and the line ends matter.
const char* const FixtureTree = "Shop [PROJECT] Shop\n"
                                "  Orders [FORM] Orders\n"
                                "  Broken [UNIT] Broken\n"
                                "  Reports [FOLDER] Reports\n"
                                "    Totals [UNIT] Totals\n"
                                "    Archive [FOLDER] Archive\n";

} // namespace

// Runs each case on an application file of its own: open it, run the commands, compare the
// questions asked, close, and compare the stored tree as another process reads it. Checking the
// file instead of the objects in memory proves that the change was stored.
TEST_F(AdminTest, CommandsAsATableReadBackByAnotherProcess)
{
    using Run = std::function<void(AdminTest&, TAppDesigner&, kx::TRootItem*)>;
    struct Case {
        const char* name;
        Run run;
        std::vector<int> answers;  // message answers, in order
        QStringList questions;     // the message texts asked, in order
        QString tree;              // what the file holds afterwards
    };
    // Lists a folder and selects rows in it by caption; an empty folder means the application.
    // With folder Reports and row Totals, the item looked up is Reports\Totals. A failed assertion
    // returns only from this lambda, so the calling case still goes on to its next command.
    auto select = [](TAppDesigner& a, kx::TRootItem* root, const QString& folder, const QStringList& rows) {
        a.SetFolder(folder.isEmpty() ? root : root->GetItem(folder));
        QList<kx::TProjectItem*> items;
        for (const QString& r : rows)
            items << root->GetItem(folder.isEmpty() ? r : folder + u'\\' + r);
        ASSERT_TRUE(a.SelectRows(items));
    };
    const QString fixture = QString::fromUtf8(FixtureTree);
    const Case cases[] = {
        { "a new folder in the application",
            [](AdminTest& t, TAppDesigner& a, kx::TRootItem* root) {
                a.SetFolder(root);
                kx::TProjectItem* made = a.commands().CreateNewItem(t.kindIndex(QStringLiteral("FOLDER")));
                // A failed assertion leaves only the case's lambda; the loop below still closes
                // the application and compares the file.
                ASSERT_TRUE(made);
                EXPECT_EQ(a.RowOf(made) != nullptr, true);
                EXPECT_TRUE(a.TreeView()->FindItemNode(made)) << "a new folder joins the tree";
            },
            {}, {}, fixture + QStringLiteral("  Папка [FOLDER] Folder\n") },
        { "a new form and a second one in a folder: numbered caption and name",
            [](AdminTest& t, TAppDesigner& a, kx::TRootItem* root) {
                a.SetFolder(root->GetItem(QStringLiteral("Reports")));
                // Two forms made in a row must not share a caption or a name: the first becomes
                // Форма with the name Form, the second Форма1 with the name Form1. Both go to the
                // end of Reports, after Archive.
                ASSERT_TRUE(a.commands().CreateNewItem(t.kindIndex(QStringLiteral("FORM"))));
                ASSERT_TRUE(a.commands().CreateNewItem(t.kindIndex(QStringLiteral("FORM"))));
            },
            {}, {},
            QString(fixture).replace(QStringLiteral("    Archive [FOLDER] Archive\n"),
                QStringLiteral("    Archive [FOLDER] Archive\n    Форма [FORM] Form\n    Форма1 [FORM] Form1\n")) },
        { "copy and paste in the same folder makes a copy caption",
            [select](AdminTest&, TAppDesigner& a, kx::TRootItem* root) {
                // Pasting twice from one copy shows that the clipboard survives a paste and that
                // the numbering goes on: Копия Orders with the name Orders1, then Копия Orders (2)
                // with the name Orders2. In the expected text the copies follow the line of
                // Archive but are indented by one level, because they belong to the application
                // and come after the whole of Reports.
                select(a, root, QString(), { QStringLiteral("Orders") });
                a.commands().Copy();
                a.commands().Paste();
                a.commands().Paste();
            },
            {}, {},
            QString(fixture).replace(QStringLiteral("    Archive [FOLDER] Archive\n"),
                QStringLiteral("    Archive [FOLDER] Archive\n  Копия Orders [FORM] Orders1\n  Копия Orders (2) [FORM] Orders2\n")) },
        { "cut in a folder, paste in another: the source goes",
            [select](AdminTest&, TAppDesigner& a, kx::TRootItem* root) {
                select(a, root, QStringLiteral("Reports"), { QStringLiteral("Totals") });
                a.commands().Cut();
                // Cutting only marks the item; the move happens at the paste, which also ends the
                // cut mode. Totals therefore leaves Reports and becomes the last item of the
                // application.
                EXPECT_TRUE(a.commands().CutMode);
                a.SetFolder(root);
                a.commands().Paste();
                EXPECT_FALSE(a.commands().CutMode);
            },
            {}, {},
            QStringLiteral("Shop [PROJECT] Shop\n  Orders [FORM] Orders\n  Broken [UNIT] Broken\n  Reports [FOLDER] Reports\n"
                           "    Archive [FOLDER] Archive\n  Totals [UNIT] Totals\n") },
        { "cut a folder and paste it into its own subfolder: refused, nothing changes",
            [select](AdminTest&, TAppDesigner& a, kx::TRootItem* root) {
                select(a, root, QString(), { QStringLiteral("Reports") });
                a.commands().Cut();
                // Archive lies inside the folder that was cut, so the paste would put Reports
                // below itself. The refusal arrives as an exception and not as a question, which
                // is why the case expects no messages.
                a.SetFolder(root->GetItem(QStringLiteral("Reports\\Archive")));
                EXPECT_THROW(a.commands().Paste(), std::exception);
            },
            {}, {}, fixture },
        { "deleting three rows asks once",
            [select](AdminTest&, TAppDesigner& a, kx::TRootItem* root) {
                // With several rows selected, the question speaks of the selected elements and
                // comes once, so a single answer is enough. Reports takes its contents with it,
                // leaving only the line of the application in the file.
                select(a, root, QString(), { QStringLiteral("Orders"), QStringLiteral("Broken"), QStringLiteral("Reports") });
                a.commands().DeleteItem();
                EXPECT_EQ(a.ListModel()->rowCount(), 0);
            },
            { mrOk }, { QStringLiteral("Удалить выбранные элементы?") }, QStringLiteral("Shop [PROJECT] Shop\n") },
        { "delete cancelled",
            [select](AdminTest&, TAppDesigner& a, kx::TRootItem* root) {
                select(a, root, QString(), { QStringLiteral("Broken") });
                // The answer is Cancel, so the file must still equal the fixture. For a single row
                // the question names the item.
                a.commands().DeleteItem();
            },
            { mrCancel }, { QStringLiteral("Удалить элемент 'Broken'?") }, fixture },
        { "deleting the folder shown, from the tree, shows its parent",
            [](AdminTest&, TAppDesigner& a, kx::TRootItem* root) {
                // Sets by hand the property that the tree sets when it gets the focus, so that the
                // test does not depend on real keyboard focus.
                a.TreeView()->setProperty("vmoLastFocused", true);
                ASSERT_TRUE(a.TreeView()->SelectNode(root->GetItem(QStringLiteral("Reports"))));
                // Selecting the node has to list the folder by itself, through the tree's
                // selection handler; the deletion below then removes the very folder being shown.
                ASSERT_EQ(a.CurrentFolder(), root->GetItem(QStringLiteral("Reports")));
                a.commands().DeleteItem();
                EXPECT_EQ(a.CurrentFolder(), root);
                EXPECT_EQ(a.RowCaptions().size(), 2);
                // After the deletion the main window may have no current item, but if it has one,
                // it must belong to the application that is still open.
                EXPECT_EQ(a.ide().CurrentItem() == nullptr || a.ide().CurrentItem()->GetRoot() == root, true);
            },
            { mrOk }, { QStringLiteral("Удалить элемент 'Reports'?") },
            QStringLiteral("Shop [PROJECT] Shop\n  Orders [FORM] Orders\n  Broken [UNIT] Broken\n") },
        { "rename, and three refused renames",
            [](AdminTest&, TAppDesigner& a, kx::TRootItem* root) {
                a.SetFolder(root);
                kx::TProjectItem* broken = root->GetItem(QStringLiteral("Broken"));
                // The caption differs from the existing Reports only in case and is still refused
                // as taken. Each of the three refusals shows one message, hence three answers; the
                // last rename succeeds without one.
                EXPECT_FALSE(a.commands().RenameTo(broken, QStringLiteral("reports")));
                EXPECT_FALSE(a.commands().RenameTo(broken, QStringLiteral("a\\b")));
                EXPECT_FALSE(a.commands().RenameTo(broken, QString()));
                EXPECT_TRUE(a.commands().RenameTo(broken, QStringLiteral("Fixed")));
                EXPECT_TRUE(a.RowCaptions().contains(QStringLiteral("Fixed")));
            },
            { mrOk, mrOk, mrOk },
            { QStringLiteral("Элемент 'reports' уже существует."),
                QStringLiteral("Название элемента не может содержать символы / \\ : ! и управляющие символы."),
                QStringLiteral("Название элемента не может быть пустым.") },
            QString(fixture).replace(QStringLiteral("  Broken [UNIT]"), QStringLiteral("  Fixed [UNIT]")) },
        { "creation order",
            [](AdminTest&, TAppDesigner& a, kx::TRootItem* root) {
                a.SetFolder(root);
                // The captions are given in the wanted order. Sorting by psIndex makes the list
                // show it, and the stored tree shows that Reports moved to the front together with
                // its contents.
                a.commands().ApplyCreationOrder(
                    { QStringLiteral("Reports"), QStringLiteral("Orders"), QStringLiteral("Broken") });
                a.SetSortType(kx::psIndex);
                EXPECT_EQ(a.RowCaptions(), QStringList({ QStringLiteral("Reports"), QStringLiteral("Orders"), QStringLiteral("Broken") }));
            },
            {}, {},
            QStringLiteral("Shop [PROJECT] Shop\n  Reports [FOLDER] Reports\n    Totals [UNIT] Totals\n    Archive [FOLDER] Archive\n"
                           "  Orders [FORM] Orders\n  Broken [UNIT] Broken\n") },
    };
    startAdmin();
    // Checks the builder and the dump program before any command runs, so that a fault there is
    // not mistaken for a failing case.
    ASSERT_EQ(storedTree(write(adminApp(), QStringLiteral("fixture.vlap"))).toStdString(), fixture.toStdString()) << "the fixture as written";
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = write(adminApp(), QStringLiteral("case%1.vlap").arg(++n));
        // The answers are queued before the application is opened, and the scope lasts to the end
        // of the pass, so that messages during opening and closing are recorded as well.
        ScriptedPrompter answers;
        const PrompterScope scope(answers);
        for (int a : c.answers)
            answers.answer(a);
        kx::TRootItem* root = form->OpenProjectFile(file);
        ASSERT_TRUE(root);
        form->ShowProject(root);
        c.run(*this, *admin, root);
        // Only message boxes are compared, in the order asked. Anything the prompter had no answer
        // for is caught by the check of unexpected calls after that.
        QStringList asked;
        for (const auto& call : answers.calls())
            if (call.kind == ScriptedPrompter::Kind::Message)
                asked << call.text;
        EXPECT_EQ(asked, c.questions);
        EXPECT_TRUE(answers.unexpected().empty());
        // Closing must not ask about the application, since no answer is queued for that. The
        // switch is global and is turned on again for the next case.
        kx::ConfirmOnClose = false;
        ASSERT_TRUE(form->CloseAllProjects());
        kx::ConfirmOnClose = true;
        // Once its application is closed, the administrator must not keep pointing to a folder of
        // it.
        EXPECT_EQ(admin->CurrentFolder(), nullptr);
        EXPECT_EQ(storedTree(file).toStdString(), c.tree.toStdString());
    }
}

// Checks the reasons for refusing a drop, then one refused and one successful drop, and finally
// the stored file. The table only asks DropRefusal and CanDrop, so its cases change nothing and
// can share one application.
TEST_F(AdminTest, DragAndDropRefusalsAndAMove)
{
    startAdmin();
    kx::TRootItem* root = form->OpenProjectFile(write(adminApp()));
    ASSERT_TRUE(root);
    kx::TProjectItem* reports = item(root, QStringLiteral("Reports"));
    kx::TProjectItem* archive = item(root, QStringLiteral("Reports\\Archive"));
    kx::TProjectItem* totals = item(root, QStringLiteral("Reports\\Totals"));
    kx::TProjectItem* orders = item(root, QStringLiteral("Orders"));
    struct Case {
        const char* name;
        QList<kx::TProjectItem*> items;
        kx::TProjectItem* target;
        bool copy;
        const char* refusal; // a part of the reason; empty: allowed
    };
    // The copy flag matters in only some of the cases: Reports cannot go below itself even as a
    // copy, while Totals is refused in its own folder as a move but allowed there as a copy.
    const Case cases[] = {
        { "a folder into itself", { reports }, reports, false, "в самого себя" },
        { "a folder into its own subfolder", { reports }, archive, true, "в самого себя" },
        { "onto an item that is not a folder", { totals }, orders, false, "не папка" },
        { "the application", { root }, archive, true, "нельзя перенести" },
        { "moved where it is", { totals }, reports, false, "уже в папке" },
        { "copied where it is", { totals }, reports, true, "" },
        { "a unit into another folder", { totals }, root, false, "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An empty text means that the drop is allowed; otherwise only a part of the reason is
        // compared, so its wording around that part may change.
        const QString refusal = admin->commands().DropRefusal(c.items, c.target, c.copy);
        if (QLatin1String(c.refusal).isEmpty())
            EXPECT_TRUE(refusal.isEmpty()) << refusal.toStdString();
        else
            EXPECT_TRUE(refusal.contains(QString::fromUtf8(c.refusal))) << refusal.toStdString();
        // The models of both views ask the same question.
        EXPECT_EQ(admin->ListModel()->CanDrop(c.items, c.target, c.copy), refusal.isEmpty());
    }
    // A refused drop says why and changes nothing.
    ScriptedPrompter answers;
    {
        const PrompterScope scope(answers);
        answers.answer(mrOk);
        EXPECT_FALSE(admin->commands().DropItems({ reports }, archive, false));
    }
    // Exactly one prompt: the refusal is reported once and no further question follows.
    ASSERT_EQ(answers.calls().size(), 1u);
    // The drag carries item ids; a drop on the tree's node of the application moves the unit.
    std::unique_ptr<QMimeData> data(
        admin->TreeView()->model()->mimeData({ admin->TreeView()->IndexOf(archive) }));
    ASSERT_TRUE(data);
    // Turns the dragged data back into items and expects the same object, so the ids written by
    // the tree's model can be read by the administrator's item model.
    EXPECT_EQ(AdminItemModel::itemsOf(data.get()), QList<kx::TProjectItem*>({ archive }));
    EXPECT_TRUE(admin->commands().DropItems({ totals }, root, false));
    // The file name is copied while the application is open, because root must not be used after
    // CloseAllProjects.
    const QString file = root->FileName;
    kx::ConfirmOnClose = false;
    ASSERT_TRUE(form->CloseAllProjects());
    // Totals stands last in the application after its move, and Archive is still inside Reports,
    // as the refused drop must have left it.
    EXPECT_EQ(storedTree(file).toStdString(),
        std::string("Shop [PROJECT] Shop\n  Orders [FORM] Orders\n  Broken [UNIT] Broken\n  Reports [FOLDER] Reports\n"
                       "    Archive [FOLDER] Archive\n  Totals [UNIT] Totals\n"));
}

// Walks one window through its defaults, the folder tree, the sorting, the edit commands, keys and
// opening folders, then restarts it to see the settings again. The steps build on each other: the
// row Orders selected for the status bar is also the one that is cut and that Shift+Del asks
// about.
TEST_F(AdminTest, TreeMenusSettingsAndEditCommands)
{
    startAdmin();
    // Defaults: the tree shown, large icons, sorted by object name.
    EXPECT_TRUE(admin->TreeVisible());
    EXPECT_EQ(admin->ViewStyle, 0);
    EXPECT_EQ(admin->SortType, int(kx::psType));
    // "Создать" never offers the folder kind itself; "Папку" is its fixed first entry.
    const QList<QAction*> entries = admin->CreateMenu()->actions();
    ASSERT_FALSE(entries.isEmpty());
    EXPECT_EQ(entries.first()->text(), QStringLiteral("Папку"));
    for (QAction* a : entries)
        EXPECT_NE(a->objectName(), QStringLiteral("Create_FOLDER"));
    kx::TRootItem* root = form->OpenProjectFile(write(adminApp()));
    ASSERT_TRUE(root);
    form->ShowProject(root);
    // The tree: "Проекты", the application, its folders only.
    const QAbstractItemModel* tree = admin->TreeView()->view()->model();
    ASSERT_EQ(tree->rowCount(), 1);
    const QModelIndex top = tree->index(0, 0);
    EXPECT_EQ(top.data().toString(), QStringLiteral("Проекты"));
    ASSERT_EQ(tree->rowCount(top), 1);
    const QModelIndex app = tree->index(0, 0, top);
    EXPECT_EQ(app.data().toString(), QStringLiteral("Shop"));
    // The application has three children, but only Reports is a container, so the tree shows one
    // row; Archive then appears below it, while Totals does not.
    ASSERT_EQ(tree->rowCount(app), 1);
    EXPECT_EQ(tree->index(0, 0, app).data().toString(), QStringLiteral("Reports"));
    EXPECT_EQ(tree->index(0, 0, tree->index(0, 0, app)).data().toString(), QStringLiteral("Archive"));
    EXPECT_TRUE(app.data(Qt::FontRole).value<QFont>().bold()) << "the current application is bold";
    // Selecting a node lists that folder; folders come first.
    ASSERT_TRUE(admin->TreeView()->SelectNode(root));
    EXPECT_EQ(admin->CurrentFolder(), root);
    // By type and by name the rows come out alike, with Broken before Orders. Only psIndex puts
    // Orders before Broken, as they were created, so that check is the one that shows the sort
    // type taking effect.
    EXPECT_EQ(admin->RowCaptions(), QStringList({ QStringLiteral("Reports"), QStringLiteral("Broken"), QStringLiteral("Orders") }));
    EXPECT_EQ(admin->StatusText(3), root->FileName);
    admin->SetSortType(kx::psName);
    EXPECT_EQ(admin->RowCaptions(), QStringList({ QStringLiteral("Reports"), QStringLiteral("Broken"), QStringLiteral("Orders") }));
    admin->SetSortType(kx::psIndex);
    EXPECT_EQ(admin->RowCaptions(), QStringList({ QStringLiteral("Reports"), QStringLiteral("Orders"), QStringLiteral("Broken") }));
    // One selected row: its position and name in the status bar; the item actions follow.
    ASSERT_TRUE(admin->SelectRows({ item(root, QStringLiteral("Orders")) }));
    EXPECT_EQ(admin->SelectedItem(), item(root, QStringLiteral("Orders")));
    EXPECT_EQ(form->CurrentItem(), item(root, QStringLiteral("Orders")));
    EXPECT_EQ(admin->StatusText(1), QStringLiteral("1"));
    EXPECT_EQ(admin->StatusText(2), QStringLiteral("Orders"));
    // No events are processed here, so the actions are updated by hand before their state is read.
    form->updateActions();
    EXPECT_TRUE(form->action(QStringLiteral("DeleteItem"))->isEnabled());
    EXPECT_TRUE(form->action(QStringLiteral("RenameItem"))->isEnabled());
    EXPECT_TRUE(form->action(QStringLiteral("Upper"))->isEnabled() == false) << "the application has no parent";
    // The edit commands: copy, then a pending cut can be undone.
    const unsigned bits = admin->editCommands();
    EXPECT_TRUE(bits & ecCopy);
    EXPECT_TRUE(bits & ecCut);
    EXPECT_FALSE(bits & ecRedo);
    admin->runEditCommand(ecCut);
    EXPECT_TRUE(admin->editCommands() & ecUndo);
    // The clipboard text is the file name, two colons and the item's path. The undo that follows
    // must end the cut mode and also empty the administrator's own clipboard list.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), root->FileName + QStringLiteral("::Orders"));
    admin->runEditCommand(ecUndo);
    EXPECT_FALSE(admin->commands().CutMode);
    EXPECT_TRUE(admin->commands().Clipboard.isEmpty());
    // The administrator's keys win over the main window's (F2 there stops debugging): the
    // view takes the shortcut override, and Shift+Del deletes.
    {
        QKeyEvent override(QEvent::ShortcutOverride, Qt::Key_F2, Qt::NoModifier);
        // A new event counts as accepted, so it is ignored first; otherwise the check below would
        // pass even if the view did nothing with it.
        override.ignore();
        QApplication::sendEvent(admin->ListView(), &override);
        EXPECT_TRUE(override.isAccepted());
        ScriptedPrompter answers;
        const PrompterScope scope(answers);
        // Cancel keeps Orders in place: the point is that the key reaches the delete command and
        // asks once, with the right item in the question.
        answers.answer(mrCancel);
        QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::ShiftModifier);
        QApplication::sendEvent(admin->ListView(), &del);
        ASSERT_EQ(answers.calls().size(), 1u);
        EXPECT_EQ(answers.calls()[0].text, QStringLiteral("Удалить элемент 'Orders'?"));
    }
    // Opening a folder row lists it; up goes back.
    ASSERT_TRUE(admin->SelectRows({ item(root, QStringLiteral("Reports")) }));
    admin->commands().OpenItem();
    EXPECT_EQ(admin->CurrentFolder(), item(root, QStringLiteral("Reports")));
    form->updateActions();
    EXPECT_TRUE(form->action(QStringLiteral("Upper"))->isEnabled());
    admin->commands().Upper();
    EXPECT_EQ(admin->CurrentFolder(), root);
    // Changed settings come back with the next window.
    admin->SetViewStyle(3);
    admin->SetSortType(kx::psDate);
    admin->SetTreeVisible(false);
    kx::ConfirmOnClose = false;
    ASSERT_TRUE(closeForm());
    startAdmin();
    EXPECT_EQ(admin->ViewStyle, 3);
    EXPECT_EQ(admin->SortType, int(kx::psDate));
    EXPECT_FALSE(admin->TreeVisible());
}

// What code changes (a row selected by a command, the clipboard filled by another program)
// reaches the actions once the events are processed: nobody calls updateActions.
TEST_F(AdminTest, ActionsFollowSelectionsAndTheClipboardChangedByCode)
{
    startAdmin();
    kx::TRootItem* root = form->OpenProjectFile(write(adminApp()));
    ASSERT_TRUE(root);
    form->ShowProject(root);
    admin->SetFolder(root);
    // The clipboard may hold text from elsewhere, so it is emptied to give the paste action a
    // known start.
    QGuiApplication::clipboard()->clear();
    processEvents();
    QAction* remove = form->action(QStringLiteral("DeleteItem"));
    QAction* paste = admin->action(QStringLiteral("AdminPaste"));
    ASSERT_TRUE(remove && paste);
    EXPECT_FALSE(paste->isEnabled());
    ASSERT_TRUE(admin->SelectRows({ item(root, QStringLiteral("Orders")) }));
    processEvents();
    EXPECT_TRUE(remove->isEnabled());
    admin->SelectRows({});
    processEvents();
    EXPECT_FALSE(remove->isEnabled()) << "no row selected";
    // The same form of text that cutting a row leaves on the clipboard, but set from outside the
    // administrator's commands.
    QGuiApplication::clipboard()->setText(root->FileName + QStringLiteral("::Orders"));
    processEvents();
    EXPECT_TRUE(paste->isEnabled()) << "the tool bar's button follows the clipboard";
    QGuiApplication::clipboard()->clear();
    processEvents();
    EXPECT_FALSE(paste->isEnabled());
}

// The main window's "Проекты" and the administrator's "Папки" show one tree of the open
// applications: what changes in it shows in both, each showing its own part of it.
TEST_F(AdminTest, TheProjectTreeAndTheFolderTreeShowOneTree)
{
    startAdmin();
    kx::TRootItem* root = form->OpenProjectFile(write(adminApp()));
    ASSERT_TRUE(root);
    form->ShowProject(root);
    auto texts = [](const QAbstractItemModel* model, const QModelIndex& parent) {
        QStringList out;
        for (int r = 0; r < model->rowCount(parent); ++r)
            out << model->index(r, 0, parent).data().toString();
        return out;
    };
    const QAbstractItemModel* projects = form->projectTree()->model();
    const QAbstractItemModel* folders = admin->TreeView()->view()->model();
    const QModelIndex projectsRoot = form->projectTree()->view()->rootIndex();
    ASSERT_EQ(projects->rowCount(projectsRoot), 1);
    // Both indexes are used again after the later changes. Those take place below the
    // application's node, which stays the only application in either tree.
    const QModelIndex shellApp = projects->index(0, 0, projectsRoot);
    const QModelIndex adminApp = admin->TreeView()->IndexOf(root);
    EXPECT_EQ(shellApp.data().toString(), QStringLiteral("app.vlap")) << "the file's name";
    EXPECT_EQ(adminApp.data().toString(), QStringLiteral("Shop")) << "the caption";
    EXPECT_EQ(texts(projects, shellApp),
        QStringList({ QStringLiteral("Orders"), QStringLiteral("Broken"), QStringLiteral("Reports") }));
    EXPECT_EQ(texts(folders, adminApp), QStringList({ QStringLiteral("Reports") }));
    // One node per item: a rename, a new folder and a delete show in both at once.
    kx::TProjectItem* reports = item(root, QStringLiteral("Reports"));
    ASSERT_TRUE(admin->commands().RenameTo(reports, QStringLiteral("Отчёты")));
    // value(2) picks the third child and gives an empty text when there are fewer, so a missing
    // row fails the comparison instead of reading past the end.
    EXPECT_EQ(texts(projects, shellApp).value(2), QStringLiteral("Отчёты"));
    EXPECT_EQ(texts(folders, adminApp), QStringList({ QStringLiteral("Отчёты") }));
    admin->SetFolder(root);
    ASSERT_TRUE(admin->commands().CreateNewItem(kindIndex(QStringLiteral("FOLDER"))));
    // The new folder is a container and therefore counts in both trees: from 3 to 4 in the project
    // tree and from 1 to 2 in the folder tree. Deleting the renamed folder takes one from each
    // again.
    EXPECT_EQ(projects->rowCount(shellApp), 4);
    EXPECT_EQ(folders->rowCount(adminApp), 2);
    ScriptedPrompter answers;
    const PrompterScope scope(answers);
    answers.answer(mrOk);
    admin->SetFolder(root);
    ASSERT_TRUE(admin->SelectRows({ reports }));
    admin->commands().DeleteItem();
    EXPECT_EQ(projects->rowCount(shellApp), 3);
    EXPECT_EQ(folders->rowCount(adminApp), 1);
    EXPECT_FALSE(texts(projects, shellApp).contains(QStringLiteral("Отчёты")));
}

// Starts a window once per interface language on the same application file and matches the text of
// the time column against a pattern. The time itself depends on when the file was written, so only
// its form is checked.
TEST_F(AdminTest, DatesReadInTheInterfaceLanguage)
{
    // The table's time column speaks the interface language, whatever the system's is.
    const QString file = write(adminApp());
    // RUS wants two-digit day and month and a four-digit year, separated by dots. ENU wants
    // slashes, a two-digit year and one or two digits for the other parts; AM or PM may follow the
    // time.
    const struct {
        const char* language;
        const char* pattern;
    } rows[] = {
        { "RUS", "^\\d{2}\\.\\d{2}\\.\\d{4} \\d{1,2}:\\d{2}:\\d{2}$" },
        { "ENU", "^\\d{1,2}/\\d{1,2}/\\d{2} \\d{1,2}:\\d{2}:\\d{2}( [AP]M)?$" },
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.language);
        {
            // The block closes the store after writing, before the window reads its settings from
            // the same file. The language has to be there before startAdmin.
            SettingsStore store(settingsFile());
            store.write(QStringLiteral("IDE/Language"), QLatin1String(r.language));
            store.flush();
        }
        startAdmin();
        kx::TRootItem* root = form->OpenProjectFile(file);
        ASSERT_TRUE(root);
        form->ShowProject(root);
        admin->SetViewStyle(3);
        admin->SetFolder(root);
        processEvents();
        QString modified;
        // The row is found by its caption, so the sorting does not matter. If Orders were missing,
        // modified would stay empty and match neither pattern.
        for (int row = 0; row < admin->ListModel()->rowCount(); ++row)
            if (admin->ListModel()->item(row, 0)->text() == QLatin1String("Orders"))
                modified = admin->ListModel()->item(row, 3)->text();
        EXPECT_TRUE(QRegularExpression(QLatin1String(r.pattern)).match(modified).hasMatch()) << modified.toStdString();
        // The window goes before the next language is written, and the applications are closed
        // with it, so that the next pass opens the same file afresh.
        form->FormClose();
        form.reset();
        kx::CloseProjects();
    }
}

// Saves a picture of the administrator in view style 3 and another in style 0. The pictures are
// not compared with anything; the test checks the status text, the selected row and that both
// files could be written.
TEST_F(AdminTest, Screenshot)
{
    startAdmin();
    kx::TRootItem* root = form->OpenProjectFile(write(adminApp()));
    ASSERT_TRUE(root);
    form->ShowProject(root);
    admin->SetViewStyle(3);
    admin->SetFolder(root);
    ASSERT_TRUE(admin->SelectRows({ item(root, QStringLiteral("Orders")) }));
    QDockWidget* dock = form->toolWindows().find(QStringLiteral("AppDesigner"));
    ASSERT_TRUE(dock);
    // A floating dock can be given a size of its own, so the pictures do not depend on the layout
    // of the main window.
    dock->setFloating(true);
    dock->resize(720, 360);
    dock->show();
    processEvents();
    EXPECT_EQ(admin->StatusText(2).toStdString(), "Orders");
    EXPECT_EQ(admin->SelectedRows(), QList<kx::TProjectItem*>({ item(root, QStringLiteral("Orders")) }));
    // Saving a picture does not create missing folders, so the target folder is made first.
    QDir().mkpath(QStringLiteral(ARTIFACTS_DIR));
    EXPECT_TRUE(dock->grab().save(QStringLiteral(ARTIFACTS_DIR "/ide_administrator.png")));
    admin->SetViewStyle(0);
    processEvents();
    EXPECT_TRUE(dock->grab().save(QStringLiteral(ARTIFACTS_DIR "/ide_administrator_icons.png")));
}

// "Свойства..." of the row menu, picked with the mouse, shows the properties of the row's
// item: the item dialog for a data module, not the application's.
TEST_F(AdminTest, RowPropertiesOpenTheItemsDialog)
{
    startAdmin();
    AppFileBuilder app = adminApp();
    app.root()
        .add(kx::ITEMID_DATAMODULE, QStringLiteral("Goods"))
        .name(QStringLiteral("Goods"))
        .script(QStringLiteral("begin\nend."));
    kx::TRootItem* root = form->OpenProjectFile(write(app));
    ASSERT_TRUE(root);
    form->ShowProject(root);
    admin->SetViewStyle(3);
    admin->SetFolder(root);
    QDockWidget* dock = form->toolWindows().find(QStringLiteral("AppDesigner"));
    ASSERT_TRUE(dock);
    dock->setFloating(true);
    dock->resize(720, 360);
    dock->show();
    form->show();
    processEvents();
    kx::TProjectItem* goods = item(root, QStringLiteral("Goods"));
    ASSERT_TRUE(goods);
    for (int style = 0; style < 4; ++style) {
        admin->SetViewStyle(style);
        processEvents();
        QStringList shown;
        // Stands in for showing dialogs: it notes which kind was asked for and answers Rejected at
        // once, so no dialog waits for input. An unforeseen dialog is noted by its class name,
        // which then appears in the failed comparison.
        const kx::DialogRunnerScope runner([&](QDialog& d) {
            if (qobject_cast<kx::TItemPropsForm*>(&d))
                shown << QStringLiteral("item");
            else if (qobject_cast<kx::TProjectPropsForm*>(&d))
                shown << QStringLiteral("project");
            else
                shown << d.metaObject()->className();
            return int(QDialog::Rejected);
        });
        // The view is asked for again in each pass, after the style has changed. If its model is
        // not a standard item model, the search loop does not run and the assertion on the index
        // reports it.
        QAbstractItemView* view = admin->ListView();
        const auto* rows = qobject_cast<const QStandardItemModel*>(view->model());
        QModelIndex at;
        for (int r = 0; rows && r < rows->rowCount(); ++r)
            if (kx::NodeItem(rows->item(r, 0)) == goods)
                at = view->model()->index(r, 0);
        ASSERT_TRUE(at.isValid());
        const QPoint point = view->visualRect(at).center();
        // The right button selects the row and asks for the menu (the menu takes the release).
        view->clearSelection();
        QTest::mousePress(view->viewport(), Qt::RightButton, {}, point);
        // The context menu event is built by hand at the same point as the press, with the global
        // position from which the menu is placed.
        QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, point, view->viewport()->mapToGlobal(point));
        QApplication::sendEvent(view->viewport(), &menuEvent);
        processEvents();
        QMenu* menu = admin->ItemsPopupMenu();
        ASSERT_TRUE(menu->isVisible()) << style;
        QAction* props = admin->action(QStringLiteral("AdminItemProps"));
        ASSERT_TRUE(props && props->isEnabled());
        // The click goes to the middle of the entry's rectangle inside the menu, which is only
        // meaningful while the menu is visible, as asserted above.
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(props).center());
        processEvents();
        EXPECT_EQ(shown, QStringList { QStringLiteral("item") }) << style;
        // Closes the menu in case it is still open, so that the next style starts without one.
        menu->hide();
    }
    QStringList shown;
    // The runner of the loop has ended with its last pass, so a new one is needed. It knows only
    // two answers: a dialog that is not the item dialog counts as the project's.
    const kx::DialogRunnerScope runner([&](QDialog& d) {
        shown << (qobject_cast<kx::TItemPropsForm*>(&d) ? QStringLiteral("item") : QStringLiteral("project"));
        return int(QDialog::Rejected);
    });
    // The same from the main window's File > "Свойства..." and "Свойства проекта".
    shown.clear();
    // Nothing is selected anew here: the first action relies on Goods still being the current item
    // from the last pass, while the second must open the project dialog regardless of it.
    form->action(QStringLiteral("FileItemProps"))->trigger();
    form->action(QStringLiteral("ProjectProps"))->trigger();
    EXPECT_EQ(shown, (QStringList { QStringLiteral("item"), QStringLiteral("project") }));
}

// The item browser of "Открыть...", "Выбрать форму" and "Выбрать модуль" shows the kinds'
// pictures: folders look like folders.
TEST_F(AdminTest, TheItemBrowserShowsTheKindsPictures)
{
    startAdmin();
    kx::TRootItem* root = form->OpenProjectFile(write(adminApp()));
    ASSERT_TRUE(root);
    kx::TProjectDialogForm* browser = form->ProjectDialogForm();
    ASSERT_TRUE(browser);
    // Indexes 0 to 2 are the fixed pictures, so fewer than three would mean that the browser did
    // not receive the administrator's images.
    ASSERT_GT(browser->Images.size(), 2);
    browser->Prepare(root);
    // A caption that is not listed gives a null icon, which the assertions below report before any
    // pixels are compared.
    const auto iconOf = [&](const QString& caption) {
        for (int r = 0; r < browser->ListModel->rowCount(); ++r)
            if (browser->ListModel->item(r, 0)->text() == caption)
                return browser->ListModel->item(r, 0)->icon();
        return QIcon();
    };
    const QIcon folder = iconOf(QStringLiteral("Reports"));
    // This local name hides the main window's member form for the rest of the test.
    const QIcon form = iconOf(QStringLiteral("Orders"));
    ASSERT_FALSE(folder.isNull());
    ASSERT_FALSE(form.isNull());
    // Both icons are drawn at 16 pixels, so the same size is compared. The form's picture must
    // differ from it; otherwise one picture used for everything would pass.
    EXPECT_EQ(folder.pixmap(16).toImage(), admin->Images().icon(1).pixmap(16).toImage()) << "a closed folder";
    EXPECT_NE(form.pixmap(16).toImage(), folder.pixmap(16).toImage());
    browser->resize(520, 320);
    browser->show();
    processEvents();
    QDir().mkpath(QStringLiteral(ARTIFACTS_DIR));
    EXPECT_TRUE(browser->grab().save(QStringLiteral(ARTIFACTS_DIR "/ide_item_browser.png")));
    browser->hide();
}

} // namespace vmo::ide::test
