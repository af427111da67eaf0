// The reference-book forms over a database of goods in groups: the search condition and the
// fragment bound at every open, the field list, the search panel's modes, the pick-mode
// close rules, the actions on groups and rows (with their questions), drag and drop, quick
// print, a failing statement, and how the forms look.

#include "templates/tests/template_env.h"

#include "templates/guides/guide_form.h"

#include "platform/db/client/db_error.h"
#include "platform/db/controls/dataset_actions.h"
#include "platform/db/controls/grid.h"
#include "platform/db/controls/tree_list.h"
#include "platform/db/data/data_source.h"
#include "platform/db/data/transaction.h"
#include "platform/script/error.h"
#include "platform/script/scripter.h"
#include "platform/vcl/edit_controls.h"
#include "platform/vcl/imagelist.h"
#include "platform/vcl/layout.h"
#include "platform/vcl/printing/component_printer.h"
#include "platform/vcl/stdctrls.h"

#include <QDir>
#include <QLineEdit>
#include <QMimeData>
#include <QProcess>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QTreeView>

using namespace vmo;
using namespace vmo::templates;
using namespace vmo::templates::test;

namespace {

class GuidesTest : public TemplateTest {
protected:
    TGuideForm* guide(const QString& cls) { return static_cast<TGuideForm*>(makeForm(cls)); }
    template <class T>
    T* part(kx::TKXForm* f, const char* name)
    {
        T* c = f->comp<T>(QString::fromLatin1(name));
        EXPECT_TRUE(c) << name;
        return c;
    }
    static std::vector<int> ids(db::DataSet* ds)
    {
        std::vector<int> out;
        ds->fetchAll();
        const int col = ds->fieldByName("ID")->columnIndex();
        for (int r = 0; r < ds->recordCount(); ++r)
            out.push_back(int(ds->cellAt(r, col).i));
        return out;
    }
    static QStringList entries(kx::TKXForm* f)
    {
        return f->comp<vcl::CxComboBox>("cxFieldsComboBox")->properties()->items()->toStringList();
    }
    // Types into the tree's in-place editor and closes it (the view commits afterwards).
    static void typeIntoEditor(db::DBTreeList* tree, const QString& text)
    {
        auto* editor = tree->treeView()->findChild<QLineEdit*>();
        ASSERT_TRUE(editor);
        editor->setText(text);
        QTest::keyClick(editor, Qt::Key_Return);
        processPosted();
    }
};

} // namespace

TEST_F(GuidesTest, TheSearchConditionNamesTheFieldAndTheFragmentIsBound)
{
    TGuideForm* f = guide("Tfrmtreeguide");
    auto* search = part<db::DataSet>(f, "Searchdataset");
    auto* text = part<vcl::CxTextEdit>(f, "cxSearchText");
    search->open();
    EXPECT_TRUE(f->GetSearchtext().isEmpty()) << "no field list yet";
    f->ShowSearchPanel(1);
    // Visible string columns only, by their captions.
    ASSERT_EQ(entries(f), QStringList({ "Наименование", "Name2" }));
    auto* combo = part<vcl::CxComboBox>(f, "cxFieldsComboBox");
    EXPECT_EQ(combo->itemIndex(), 0);
    combo->setItemIndex(1);
    EXPECT_EQ(f->GetSearchtext(), "G.\"Name2\" CONTAINING :SEARCHTEXT") << "a mixed-case column is quoted";
    combo->setItemIndex(0);
    const QString condition = f->GetSearchtext();
    ASSERT_EQ(condition, "G.NAME CONTAINING :SEARCHTEXT");

    struct Case {
        const char* fragment;
        std::vector<int> found;
    };
    const Case cases[] = {
        { "молоко", { 1, 2 } },
        { "МОЛОКО", { 1, 2 } },
        { "ёлка", { 3 } },
        { "'свежий';", { 4 } },
        { "50%", { 6 } },
        { "_", { 7 } },
        { "CONTAINING", { 8 } },
        { "", { 1, 2, 3, 4, 5, 6, 7, 8, 9 } }, // every name that is not NULL
        { "  мол  ", { 1, 2 } },               // trimmed
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fragment);
        search->close();
        text->setText(QString::fromUtf8(c.fragment));
        EXPECT_EQ(f->GetSearchtext(), condition) << "the fragment never goes into the text";
        search->selectSQL()->setText("SELECT G.ID, G.NAME FROM GOODS G WHERE " + f->GetSearchtext() + " ORDER BY G.ID");
        search->open();
        EXPECT_EQ(ids(search), c.found);
    }
    // Every data set of the form that names the parameter gets the fragment, the list too.
    auto* list = part<db::DataSet>(f, "ListDataSet");
    list->close();
    list->selectSQL()->setText("SELECT G.ID FROM GOODS G WHERE G.NAME CONTAINING :searchtext AND G.ID > :MINID ORDER BY G.ID");
    list->paramByName("MINID")->setValue(Variant(1));
    text->setText("молоко");
    list->open();
    EXPECT_EQ(ids(list), std::vector<int> { 2 });
}

TEST_F(GuidesTest, TheFieldListTakesVisibleStringColumnsWithAnSqlName)
{
    TGuideForm* f = guide("Tfrmtreeguide");
    auto* view = part<db::GridTableView>(f, "GridList");
    auto* search = part<db::DataSet>(f, "Searchdataset");
    // An expression, an OCTETS column and a hidden string column are not offered.
    for (const char* field : { "SHOUT", "TAG" }) {
        db::GridColumn* c = view->createColumn();
        c->dataBinding()->fieldName = QString::fromLatin1(field);
        c->setCaption(QString::fromLatin1(field));
    }
    view->columnByFieldName("Name2")->setVisible(false);
    search->open();
    f->ShowSearchPanel(2);
    EXPECT_EQ(entries(f), QStringList({ "Наименование" }));
    // Built once per form: a later call keeps the list.
    view->columnByFieldName("Name2")->setVisible(true);
    f->ShowSearchPanel(0);
    f->ShowSearchPanel(1);
    EXPECT_EQ(entries(f), QStringList({ "Наименование" }));
    // The entry finds its field again after the data set made new field objects.
    search->close();
    search->open();
    EXPECT_EQ(f->GetSearchtext(), "G.NAME CONTAINING :SEARCHTEXT");

    // TfrmGuideExt builds it at every call; a column without its field stops the build with
    // the data set's error, the entries before it staying.
    TGuideForm* ext = guide("TfrmGuideExt");
    auto* extView = part<db::GridTableView>(ext, "GridList");
    extView->dataController()->setDataSource(part<db::DataSource>(ext, "DSSearchdataset"));
    part<db::DataSet>(ext, "Searchdataset")->open();
    ext->ShowSearchPanel(0);
    EXPECT_EQ(entries(ext), QStringList({ "Наименование", "Name2" }));
    db::GridColumn* missing = extView->createColumn();
    missing->dataBinding()->fieldName = "NO_SUCH_FIELD";
    extView->moveColumn(missing, 1);
    EXPECT_THROW(ext->ShowSearchPanel(0), rtti::Error);
    EXPECT_EQ(entries(ext), QStringList({ "Наименование" }));
    // A grid without a data set behind it gives an empty list.
    extView->dataController()->setDataSource(nullptr);
    ext->ShowSearchPanel(0);
    EXPECT_TRUE(entries(ext).isEmpty());
    EXPECT_TRUE(ext->GetSearchtext().isEmpty());
}

TEST_F(GuidesTest, SearchPanelModesPerTemplate)
{
    struct Case {
        const char* cls;
        int mode;
        bool box;      // SearchGroupBox shown
        int left;      // PanelLeft shown (-1: the template has none)
        bool checked;  // Search's check mark
        const char* behind; // the data set behind the switched source
        int page;      // TfrmTreeGuidsim's page (-1 otherwise)
    };
    const Case cases[] = {
        { "Tfrmtreeguide", 2, true, 1, true, "Searchdataset", -1 },
        { "Tfrmtreeguide", 1, true, 0, true, "Searchdataset", -1 },
        { "Tfrmtreeguide", 0, false, 1, false, "ListDataSet", -1 },
        { "TfrmGuide", 1, true, -1, true, "SearchDataSet", -1 },
        { "TfrmGuide", 0, false, -1, false, "ListDataSet", -1 },
        { "TfrmTreeGuidsim", 1, true, -1, true, "SearchDataSet", 1 },
        { "TfrmTreeGuidsim", 0, true, -1, false, "GroupsDataSet", 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 mode %2").arg(QLatin1String(c.cls)).arg(c.mode).toStdString());
        TGuideForm* f = guide(QString::fromLatin1(c.cls));
        f->show();
        for (const char* ds : { "SearchDataSet", "GroupsDataSet" })
            if (auto* d = f->comp<db::DataSet>(QString::fromLatin1(ds)))
                d->open();
        if (c.mode == 0)
            f->ShowSearchPanel(1);
        f->ShowSearchPanel(c.mode);
        EXPECT_EQ(part<vcl::Control>(f, "SearchGroupBox")->isVisible(), c.box);
        if (c.left >= 0) {
            EXPECT_EQ(part<vcl::Control>(f, "PanelLeft")->isVisible(), c.left == 1);
        }
        EXPECT_EQ(part<vcl::Action>(f, "Search")->checked(), c.checked);
        const char* sourceName = QLatin1String(c.cls) == QLatin1String("TfrmTreeGuidsim") ? "DSGroupsDataSet" : "DSListDataSet";
        EXPECT_EQ(part<db::DataSource>(f, sourceName)->dataSet()->name(), QString::fromLatin1(c.behind));
        if (c.page >= 0) {
            EXPECT_EQ(part<vcl::PageControl>(f, "cxPageControl1")->activePageIndex(), c.page);
        }
        if (c.box && (c.page < 0 || c.page == 1)) {
            EXPECT_EQ(f->activeControl(), f->findComponent("cxSearchText"));
        }
        if (QLatin1String(c.cls) == QLatin1String("TfrmGuide") && c.mode == 0) {
            EXPECT_EQ(f->activeControl(), f->findComponent("cxGrid1"));
        }
    }
}

TEST_F(GuidesTest, OkInPickModeNeedsRowsAndTheLockKeepsTheFormOpen)
{
    struct Case {
        int list;        // 0 closed, 1 open and empty, 2 with rows
        bool locked;     // CheckOnTop
        int stayOnTop;   // 0 none, 1 an action without handler, 2 with one
        bool refuse;     // the form's own OnCloseQuery refuses
        bool result;
        bool actionRan;
    };
    const Case cases[] = {
        { 2, false, 0, false, true, false },  { 1, false, 0, false, false, false }, { 0, false, 0, false, false, false },
        { 2, true, 0, false, true, false },   { 2, true, 1, false, false, false },  { 2, true, 2, false, false, true },
        { 1, true, 2, false, false, false },  { 2, false, 2, false, true, false },  { 2, true, 2, true, false, false },
        { 2, false, 0, true, false, false },
    };
    for (const char* cls : { "TfrmGuide", "Tfrmtreeguide", "TfrmGuideExt" })
        for (const Case& c : cases) {
            SCOPED_TRACE(QStringLiteral("%1 list %2 locked %3 action %4 refuse %5")
                             .arg(QLatin1String(cls)).arg(c.list).arg(c.locked).arg(c.stayOnTop).arg(c.refuse).toStdString());
            TGuideForm* f = guide(QString::fromLatin1(cls));
            auto* list = part<db::DataSet>(f, "ListDataSet");
            part<db::GridTableView>(f, "GridList")->dataController()->setDataSource(part<db::DataSource>(f, "DSListDataSet"));
            if (auto* groups = f->comp<db::DataSet>("GroupsDataSet")) {
                groups->open();
                groups->locate("IDKEY", Variant(c.list == 1 ? 1 : 2)); // group 1 has no goods of its own
            } else if (c.list == 1) {
                list->selectSQL()->setText("SELECT G.ID, G.NAME FROM GOODS G WHERE 1 = 0");
            }
            if (c.list > 0)
                list->open();
            part<vcl::CheckBox>(f, "CheckOnTop")->setChecked(c.locked);
            bool ran = false;
            if (c.stayOnTop) {
                auto* action = new vcl::Action(f);
                if (c.stayOnTop == 2)
                    action->OnExecute = [&](QObject*& sender) {
                        ran = true;
                        EXPECT_EQ(sender, f) << "the form is the sender";
                    };
                f->SetStayonTopAction(action);
            }
            if (c.refuse)
                f->OnCloseQuery = [](QObject*&, bool& canClose) { canClose = false; };
            f->setModalResult(vcl::mrOk);
            EXPECT_EQ(f->closeQuery(), c.result);
            EXPECT_EQ(ran, c.actionRan);
            f->setModalResult(vcl::mrCancel);
            EXPECT_EQ(f->closeQuery(), !c.refuse) << "Cancel needs nothing of the list";
        }
}

TEST_F(GuidesTest, PickModeEndsTheModalLoopByDoubleClickEnterOrTheButtons)
{
    // Tfrmtreeguide: a double click on a row picks it; outside pick mode it does nothing.
    TGuideForm* tree = guide("Tfrmtreeguide");
    part<db::DataSet>(tree, "GroupsDataSet")->open();
    part<db::DataSet>(tree, "GroupsDataSet")->locate("IDKEY", Variant(3));
    part<db::DataSet>(tree, "ListDataSet")->open();
    tree->GridListDblClick(tree);
    EXPECT_EQ(tree->modalResult(), vcl::mrNone);
    part<vcl::Control>(tree, "ModalPanel")->show();
    QTimer::singleShot(0, tree, [tree] { tree->GridListDblClick(tree); });
    EXPECT_EQ(tree->showModal(), vcl::mrOk);
    EXPECT_EQ(part<db::DataSet>(tree, "ListDataSet")->fieldByName("NAME")->asString(), "Ёлка шоколадная");

    // An empty list refuses OK; Cancel ends the loop.
    part<db::DataSet>(tree, "GroupsDataSet")->locate("IDKEY", Variant(1));
    QTimer::singleShot(0, tree, [tree, this] {
        tree->GridListDblClick(tree);
        QTimer::singleShot(0, tree, [tree, this] {
            EXPECT_TRUE(tree->isModal()) << "OK over an empty list keeps the form";
            part<vcl::Button>(tree, "b_cancel")->click();
        });
    });
    EXPECT_EQ(tree->showModal(), vcl::mrCancel);

    // TfrmGuide: Enter and Esc through the form's key preview.
    TGuideForm* g = guide("TfrmGuide");
    part<db::DataSet>(g, "ListDataSet")->open();
    part<vcl::Control>(g, "ModalPanel")->show();
    auto* table = part<db::GridTableView>(g, "GridList")->tableView();
    QTimer::singleShot(0, g, [table] { QTest::keyClick(table, Qt::Key_Return); });
    EXPECT_EQ(g->showModal(), vcl::mrOk);
    QTimer::singleShot(0, g, [table] { QTest::keyClick(table, Qt::Key_Escape); });
    EXPECT_EQ(g->showModal(), vcl::mrCancel);

    // The lock keeps the form open after OK and hands the row to the application.
    std::vector<int> taken;
    auto* take = new vcl::Action(g);
    take->OnExecute = [&](QObject*&) { taken.push_back(part<db::DataSet>(g, "ListDataSet")->fieldByName("ID")->asInteger()); };
    g->SetStayonTopAction(take);
    part<vcl::CheckBox>(g, "CheckOnTop")->setChecked(true);
    QTimer::singleShot(0, g, [g, this] {
        part<db::DataSet>(g, "ListDataSet")->locate("ID", Variant(5));
        part<vcl::Button>(g, "B_ok")->click();
        QTimer::singleShot(0, g, [g, this] {
            part<db::DataSet>(g, "ListDataSet")->locate("ID", Variant(7));
            g->GridListDblClick(g);
            QTimer::singleShot(0, g, [g, this] { part<vcl::Button>(g, "b_cancel")->click(); });
        });
    });
    EXPECT_EQ(g->showModal(), vcl::mrCancel);
    EXPECT_EQ(taken, (std::vector<int> { 5, 7 }));

    // TfrmTreeGuidsim picks a group only while the groups are browsed.
    TGuideForm* sim = guide("TfrmTreeGuidsim");
    auto* groups = part<db::DataSet>(sim, "GroupsDataSet");
    groups->open();
    part<vcl::Control>(sim, "ModalPanel")->show();
    groups->edit();
    sim->GroupsTreeListDblClick(sim);
    EXPECT_EQ(sim->modalResult(), vcl::mrNone);
    groups->cancel();
    sim->GroupsTreeListDblClick(sim);
    EXPECT_EQ(sim->modalResult(), vcl::mrOk);
    // Its new groups come only while the tree's page is shown.
    bool allow = true;
    part<vcl::PageControl>(sim, "cxPageControl1")->setActivePageIndex(1);
    sim->AddRootBeforeExecuteAsk(sim, allow);
    EXPECT_FALSE(allow);
}

TEST_F(GuidesTest, GroupActionsWriteTheTreeAndNeverLeaveOrphans)
{
    TGuideForm* f = guide("Tfrmtreeguide");
    f->show();
    auto* groups = part<db::DataSet>(f, "GroupsDataSet");
    auto* tree = part<db::DBTreeList>(f, "GroupsTreeList");
    groups->open();
    part<db::DataSet>(f, "ListDataSet")->open();
    vcl::Action* addRoot = part<vcl::Action>(f, "AddRoot");
    addRoot->update();
    ASSERT_TRUE(addRoot->isEnabled());

    // A new top-level group: its name typed into the tree's editor is written at once.
    addRoot->execute();
    ASSERT_TRUE(tree->isEditing()) << "AddRootAfterExecute opened the editor";
    typeIntoEditor(tree, "Напитки");
    EXPECT_EQ(peek("SELECT IDPARENT FROM GROUPS WHERE NAME = 'Напитки'").toInt(), 255) << "committed: another attachment sees it";
    // A subgroup of it, then renamed in place.
    part<vcl::Action>(f, "Addsub")->execute();
    typeIntoEditor(tree, "Соки");
    const int drinks = peek("SELECT IDKEY FROM GROUPS WHERE NAME = 'Напитки'").toInt();
    EXPECT_EQ(peek("SELECT IDPARENT FROM GROUPS WHERE NAME = 'Соки'").toInt(), drinks);
    part<vcl::Action>(f, "EditNode")->execute();
    typeIntoEditor(tree, "Соки и нектары");
    EXPECT_EQ(count("GROUPS WHERE NAME = 'Соки и нектары'"), 1);

    // Moving the current group shows its goods.
    groups->locate("IDKEY", Variant(3));
    EXPECT_EQ(ids(part<db::DataSet>(f, "ListDataSet")), (std::vector<int> { 3, 4, 5 }));

    // Drag and drop gives a group another parent in the database.
    db::DataSetTreeModel* model = tree->model();
    auto rowOf = [&](int key) {
        groups->locate("IDKEY", Variant(key));
        return groups->currentRow();
    };
    std::unique_ptr<QMimeData> data(model->mimeData({ model->indexOfRow(rowOf(3)) }));
    model->dropMimeData(data.get(), Qt::MoveAction, -1, -1, model->indexOfRow(rowOf(4)));
    EXPECT_EQ(peek("SELECT IDPARENT FROM GROUPS WHERE IDKEY = 3").toInt(), 4);

    // Deleting a group takes its subgroups (after the question; No keeps them).
    prompter.answer(mrNo).answer(mrYes);
    groups->locate("IDKEY", Variant(4)); // 4 holds 5 and, now, 3
    part<vcl::Action>(f, "DeleteNode")->execute();
    EXPECT_EQ(count("GROUPS"), 7);
    groups->locate("IDKEY", Variant(4));
    part<vcl::Action>(f, "DeleteNode")->execute();
    EXPECT_EQ(count("GROUPS"), 4);
    EXPECT_EQ(count("GROUPS G WHERE G.IDPARENT <> 255 AND NOT EXISTS (SELECT 1 FROM GROUPS P WHERE P.IDKEY = G.IDPARENT)"), 0);
    EXPECT_EQ(prompter.calls().size(), 2u);
}

TEST_F(GuidesTest, ListActionsAddEditAndDeleteModalAndNot)
{
    TGuideForm* g = guide("TfrmGuide");
    auto* list = part<db::DataSet>(g, "ListDataSet");
    list->open();
    // The editing dialog of the actions, answered by the test.
    int dialogs = 0;
    db::DataSetAction::setDialogRunner([&](db::DataSetAction*, db::DataSet* ds) {
        ++dialogs;
        ds->fieldByName("NAME")->setAsString(ds->state() == db::dsInsert ? "Кефир" : "Кефир 1%");
        ds->fieldByName("PRICE")->setAsString("39.90");
        return true;
    });
    auto run = [&](const char* action) {
        auto* a = part<vcl::Action>(g, action);
        a->update();
        ASSERT_TRUE(a->isEnabled()) << action;
        a->execute();
    };
    run("Addlist");
    EXPECT_EQ(peek("SELECT PRICE FROM GOODS WHERE NAME = 'Кефир'").toString(), "39.9");
    run("EditList");
    EXPECT_EQ(count("GOODS WHERE NAME = 'Кефир 1%'"), 1);
    // Delete asks once for the selected rows; No keeps them.
    prompter.answer(mrNo).answer(mrYes);
    run("DeleteList");
    EXPECT_EQ(count("GOODS WHERE NAME = 'Кефир 1%'"), 1);
    run("DeleteList");
    EXPECT_EQ(count("GOODS WHERE NAME = 'Кефир 1%'"), 0);
    EXPECT_EQ(prompter.calls().front().type, MsgDlgType::mtConfirmation);

    // The same inside the modal pick loop.
    part<vcl::Control>(g, "ModalPanel")->show();
    QTimer::singleShot(0, g, [&] {
        run("Addlist");
        prompter.answer(mrYes);
        list->locate("NAME", Variant(QStringLiteral("Порошок")));
        run("DeleteList");
        part<vcl::Button>(g, "b_cancel")->click();
    });
    EXPECT_EQ(g->showModal(), vcl::mrCancel);
    db::DataSetAction::setDialogRunner(nullptr);
    EXPECT_EQ(dialogs, 3);
    EXPECT_EQ(count("GOODS WHERE NAME = 'Кефир'"), 1);
    EXPECT_EQ(count("GOODS WHERE NAME = 'Порошок'"), 0);
}

TEST_F(GuidesTest, QuickPrintHoldsTheVisibleColumnsAndRows)
{
    TGuideForm* f = guide("Tfrmtreeguide");
    part<db::DataSet>(f, "GroupsDataSet")->open();
    part<db::DataSet>(f, "GroupsDataSet")->locate("IDKEY", Variant(3));
    part<db::DataSet>(f, "ListDataSet")->open();
    part<db::GridTableView>(f, "GridList")->columnByFieldName("CODE")->setVisible(false);
    const QString pdf = path("print.pdf");
    vcl::ComponentPrinter::setPreviewRunner([&](vcl::ReportLink* link) {
        link->exportToPdf(pdf);
        return true;
    });
    part<vcl::Action>(f, "Print")->execute();
    vcl::ComponentPrinter::setPreviewRunner(nullptr);
    QProcess p;
    p.start("pdftotext", { "-layout", pdf, "-" });
    ASSERT_TRUE(p.waitForFinished(30000));
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    for (const char* expected : { "Наименование", "Name2", "Цена", "Ёлка шоколадная", "'Свежий'; хлеб", "Батон нарезной", "bread", "120.00" })
        EXPECT_TRUE(out.contains(QString::fromUtf8(expected))) << expected;
    EXPECT_FALSE(out.contains("Код")) << "a hidden column is not printed";
    EXPECT_FALSE(out.contains("Молоко")) << "only the rows shown";
}

TEST_F(GuidesTest, AFailingStatementShowsTheServersMessageAndDisablesTheActions)
{
    TGuideForm* f = guide("TfrmGuide");
    auto* list = part<db::DataSet>(f, "ListDataSet");
    list->selectSQL()->setText("SELECT G.ID, G.NAME FROM GOODZ G");
    EXPECT_THROW(list->open(), db::DbError);
    auto* view = part<db::GridTableView>(f, "GridList");
    EXPECT_TRUE(view->errorText().contains("GOODZ")) << view->errorText().toStdString();
    f->updateActions();
    for (const char* action : { "Addlist", "EditList", "DeleteList" })
        EXPECT_FALSE(part<vcl::Action>(f, action)->isEnabled()) << action;
    f->SetResources(2);
    // The search data set is closed, so its fields are unknown: the list cannot be built and
    // says which field it missed.
    try {
        f->ShowSearchPanel(1);
        ADD_FAILURE() << "no error";
    } catch (const rtti::Error& e) {
        EXPECT_TRUE(e.message().contains("NAME")) << e.message().toStdString();
    }
    EXPECT_TRUE(f->GetSearchtext().isEmpty());

    // A script that touches a member the form does not have is told its name.
    script::Scripter s;
    s.setName("Guide");
    s.SetModule(f);
    s.setScriptText("begin GridList.NoSuchMember := 1; end.");
    try {
        s.Run();
        ADD_FAILURE() << "no error";
    } catch (const script::ScriptError& e) {
        EXPECT_TRUE(e.message().contains("NoSuchMember")) << e.message().toStdString();
    }
}

TEST_F(GuidesTest, ScreenshotsInRussianAndEnglish)
{
    TGuideForm* f = guide("Tfrmtreeguide");
    f->setBounds(0, 0, 1000, 640);
    part<db::DataSet>(f, "GroupsDataSet")->open();
    part<db::DBTreeList>(f, "GroupsTreeList")->fullExpand();
    part<db::DataSet>(f, "GroupsDataSet")->locate("IDKEY", Variant(3));
    part<db::DataSet>(f, "ListDataSet")->open();
    auto* search = part<db::DataSet>(f, "Searchdataset");
    f->show();
    QDir().mkpath(ARTIFACTS_DIR);
    auto shoot = [&](const QString& file) {
        processPosted();
        EXPECT_TRUE(f->widget()->grab().toImage().save(QStringLiteral(ARTIFACTS_DIR "/") + file));
    };
    for (const auto& [lang, name] : { std::pair { 0, "ru" }, std::pair { 2, "en" } }) {
        f->SetResources(lang);
        shoot(QStringLiteral("templates_treeguide_%1.png").arg(QLatin1String(name)));
        // The search panel over the results of a search.
        search->open();
        f->ShowSearchPanel(2);
        part<vcl::CxTextEdit>(f, "cxSearchText")->setText(QStringLiteral("мол"));
        search->close();
        search->selectSQL()->setText("SELECT G.ID, G.IDGROUP, G.NAME, G.\"Name2\", G.CODE, G.PRICE FROM GOODS G WHERE " + f->GetSearchtext());
        search->open();
        shoot(QStringLiteral("templates_treeguide_search_%1.png").arg(QLatin1String(name)));
        f->ShowSearchPanel(0);
    }
    EXPECT_EQ(part<vcl::Action>(f, "AddRoot")->caption(), "Create group");
    EXPECT_EQ(part<vcl::ImageList>(f, "ToolsImages")->count(), 12) << "the built-in tool images";
}
