// The data-aware controls and the data-set actions on real data sets, offscreen: the grid's
// footer summaries (money exact), its selection and the delete action over it; the group
// tree with add-root and add-sub-root; editors bound to fields; the document actions; and
// a form of these controls written and read back with the events the project model binds.

#include "platform/base/testing/header_drag.h"
#include "platform/db/controls/dataset_actions.h"
#include "platform/db/controls/db_editors.h"
#include "platform/db/controls/grid.h"
#include "platform/db/controls/tree_list.h"
#include "platform/db/tests/db_fixture.h"
#include "platform/db/tests/group_tree.h"

#include "platform/base/prompter.h"
#include "platform/vcl/stream/component_text.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QTableView>
#include <QTest>
#include <QTreeView>

using namespace vmo;
using namespace vmo::db;
using vmo::db::test::DbFixture;

namespace {

// The sample data set and its source are made anew for each test, on top of the database the base
// fixture prepares.
class ControlsTest : public DbFixture {
protected:
    void SetUp() override
    {
        // The base comes first because the statements and objects below need its connection and
        // its owner.
        DbFixture::SetUp();
        // Rows 1 to 10 cost 0.10 to 1.00, and only the first four are active. MADE and CODE are
        // not filled in, so they start as null unless the table sets a default.
        exec("EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= 10) DO BEGIN"
             " INSERT INTO GOODS (ID, IDGROUP, NAME, PRICE, ACTIVE) VALUES (:I, 1, 'Item ' || :I, 0.10 * :I, :I < 5);"
             " I = I + 1; END END");
        goods = dataSet("SELECT G.ID, G.NAME, G.PRICE, G.ACTIVE, G.MADE, G.CODE FROM GOODS G ORDER BY G.ID", "ListDataSet");
        goods->autoUpdateOptions()->updateTableName = "GOODS";
        source = new DataSource(owner.get());
        // The form streaming test looks the source up by this name in the copy.
        source->setName("DSListDataSet");
        source->setDataSet(goods);
    }
    // Runs the event loop several times, since handling one event can queue another. Needed before
    // reading anything that is refreshed through the queue.
    void settle()
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
    // Builds a banded view with the columns NAME and PRICE on the shared source. It can be called
    // before the data set is open; the names given here are what the streaming test searches for.
    GridTableView* makeGrid()
    {
        auto* grid = new Grid(owner.get());
        grid->setName("cxGrid1");
        auto* view = new GridBandedTableView(owner.get());
        view->setName("GridList");
        view->setGrid(grid);
        view->dataController()->setDataSource(source);
        for (const char* f : { "NAME", "PRICE" }) {
            GridColumn* c = view->createColumn();
            c->setName(QStringLiteral("GridList%1").arg(QLatin1String(f)));
            c->dataBinding()->fieldName = QString::fromLatin1(f);
            c->setCaption(QString::fromLatin1(f).toLower());
        }
        // The field names were assigned directly to the bindings, so the view is told once, after
        // the last column, to rebuild its layout.
        view->layoutChanged();
        return view;
    }

    // SetUp leaves it closed, so a test can attach views, summaries and handlers before it calls
    // open.
    DataSet* goods = nullptr;
    DataSource* source = nullptr;
};

} // namespace

// Checks the sum and the count after opening and again after a posted change, then the link
// between the current row of the view and that of the data set.
TEST_F(ControlsTest, GridFooterSumsExactlyAndFollowsChanges)
{
    GridTableView* view = makeGrid();
    view->optionsView()->footer = true;
    // The flag is set directly on the options object; notify makes the view take it up. The same
    // pair appears wherever a test changes such options.
    view->optionsView()->notify();
    DataSummary* summary = view->dataController()->summary();
    auto* sum = qobject_cast<SummaryItem*>(summary->footerSummaryItems()->add());
    sum->setFieldName("PRICE");
    sum->setKind(skSum);
    sum->setFormat("Сумма: 0.00");
    // ID has no column in the grid, so a summary must read its field from the data set and not
    // from a visible column.
    auto* cnt = qobject_cast<SummaryItem*>(summary->footerSummaryItems()->add());
    cnt->setFieldName("ID");
    cnt->setKind(skCount);
    // The handler gets the raw count and replaces the formatted text; the footer must then show
    // the handler's text.
    cnt->OnGetText = [](QObject*&, Variant& value, bool& footer, QString& text) {
        EXPECT_TRUE(footer);
        text = QStringLiteral("%1 шт.").arg(value.toInt());
    };
    int summaries = 0;
    summary->OnAfterSummary = [&](QObject*&) { ++summaries; };
    goods->open();
    EXPECT_EQ(view->model()->columnCount(), 2);
    EXPECT_EQ(view->model()->headerData(0, Qt::Horizontal).toString(), "name");
    // 0.10 + 0.20 + ... + 1.00 is exactly 5.50.
    EXPECT_EQ(summary->footerSummaryValue(0).toCurrency(), Currency::fromScaled(55000));
    EXPECT_EQ(summary->footerSummaryText(0), "Сумма: 5.50");
    EXPECT_EQ(summary->footerSummaryText(1), "10 шт.");
    // How often the summary is recalculated is left open, so the test asks only for at least one
    // call.
    EXPECT_GE(summaries, 1);

    goods->first();
    goods->edit();
    goods->fieldByName("PRICE")->setAsString("100");
    goods->post();
    settle();
    // The first price goes from 0.10 to 100: 5.50 - 0.10 + 100.00 = 105.40. The row count does not
    // change.
    EXPECT_EQ(view->footerText(), "Сумма: 105.40    10 шт.");

    // The view's current row follows the data set and the other way round.
    goods->moveBy(3);
    // The data set stood on its first row, so three steps on is index 3.
    EXPECT_EQ(view->tableView()->currentIndex().row(), 3);
    view->tableView()->setCurrentIndex(view->model()->index(6, 0));
    // Record numbers start at one and view rows at zero, so row 6 is record 7.
    EXPECT_EQ(goods->recNo(), 7);
    EXPECT_EQ(view->controller()->focusedRowIndex(), 6);
}

// The current row and the selected rows are kept different, which shows that the action works on
// the selection.
TEST_F(ControlsTest, DeleteActionRemovesTheSelectedRowsAfterOneQuestion)
{
    GridTableView* view = makeGrid();
    view->optionsSelection()->multiSelect = true;
    view->optionsSelection()->notify();
    // Deletes are committed at once, so the counts below see them without an explicit commit.
    goods->setAutoCommit(true);
    goods->open();
    // All ten rows must be loaded before rows are picked by index.
    goods->fetchAll();
    view->model()->setCurrentRow(0);
    auto* del = new DataSetDeleteAction(owner.get());
    del->setDataSource(source);
    del->setGridView(view);
    QItemSelectionModel* sel = view->tableView()->selectionModel();
    // Moving the current row may have selected it; clearing leaves just the rows chosen below.
    sel->clearSelection();
    for (int r : { 1, 3, 5 })
        sel->select(view->model()->index(r, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    EXPECT_EQ(view->controller()->selectedRowCount(), 3);

    ScriptedPrompter no;
    // The answer is scripted in advance, so no dialog has to appear.
    no.answer(mrNo);
    {
        // The inner block ends this prompter's scope before the one that answers Yes is installed.
        PrompterScope scope(no);
        // The action reports true even when the user declines, so the result does not tell whether
        // anything was deleted.
        EXPECT_TRUE(del->execute());
    }
    EXPECT_EQ(count("GOODS"), 10) << "answered No";

    ScriptedPrompter yes;
    yes.answer(mrYes);
    PrompterScope scope(yes);
    EXPECT_TRUE(del->execute());
    EXPECT_EQ(yes.calls().size(), 1u) << "one question for all rows";
    EXPECT_EQ(count("GOODS"), 7);
    // View rows 1, 3 and 5 hold IDs 2, 4 and 6, since IDs start at one.
    EXPECT_EQ(peek("SELECT COUNT(*) FROM GOODS WHERE ID IN (2, 4, 6)").toInt(), 0);

    // An empty data set disables it; an edit in progress too.
    del->update();
    EXPECT_TRUE(del->isEnabled());
    // Putting the row into edit state is enough to disable deletion at the next update.
    goods->edit();
    del->update();
    EXPECT_FALSE(del->isEnabled());
    goods->cancel();
}

// Walks through adding a root group, adding a sub-group and editing, each with handlers that
// accept or refuse.
TEST_F(ControlsTest, TreeListAndGroupActions)
{
    // 255 marks a group without a parent and must match the root value given to the tree below.
    // The second group hangs under the first.
    exec("INSERT INTO GROUPS VALUES (1, 255, 'Продукты')");
    exec("INSERT INTO GROUPS VALUES (2, 1, 'Молочные')");
    DataSet* groups = dataSet("SELECT IDKEY, IDPARENT, NAME FROM GROUPS ORDER BY IDKEY", "GroupsDataSet");
    groups->autoUpdateOptions()->updateTableName = "GROUPS";
    groups->autoUpdateOptions()->keyFields = "IDKEY";
    groups->setAutoCommit(true);
    // Runs for edits as well as inserts, so it assigns a key only where there is none. With keys 1
    // and 2 present, the first new group gets 3.
    groups->BeforePost = [](QObject*& sender) {
        // Keys of new groups come from the application; here the largest plus one.
        auto* ds = qobject_cast<DataSet*>(sender);
        if (ds->fieldByName("IDKEY")->isNull())
            ds->fieldByName("IDKEY")->setAsInteger(ds->database()->queryValue("SELECT COALESCE(MAX(IDKEY), 0) + 1 FROM GROUPS").toInt());
    };
    auto* ds = new DataSource(owner.get());
    ds->setName("DSGroupsDataSet");
    ds->setDataSet(groups);
    auto* tree = new DBTreeList(owner.get());
    tree->setName("GroupsTreeList");
    tree->setRootValue(Variant(255));
    tree->dataController()->keyField = "IDKEY";
    tree->dataController()->parentField = "IDPARENT";
    // dcoImmediatePost is a bit position, not a mask, hence the shift.
    tree->dataController()->options |= 1 << dcoImmediatePost;
    tree->dataController()->setDataSource(ds);
    groups->open();
    // Only the top level is counted; group 2 is a child of group 1.
    EXPECT_EQ(tree->model()->rowCount(), 1);
    tree->fullExpand();

    auto* addRoot = new DataSetAddRootAction(owner.get());
    addRoot->setName("AddRoot");
    addRoot->setDataSource(ds);
    addRoot->setKeyField("IDKEY");
    addRoot->setParentField("IDPARENT");
    bool opened = false;
    // The action has already inserted the row and set its parent when this runs, so the handler
    // only needs to add the name and post.
    addRoot->AfterExecute = [&](QObject*&) {
        opened = true;
        groups->fieldByName("NAME")->setAsString("Хозтовары");
        groups->post();
    };
    EXPECT_TRUE(addRoot->execute());
    EXPECT_TRUE(opened);
    EXPECT_EQ(peek("SELECT IDPARENT FROM GROUPS WHERE NAME = 'Хозтовары'").toInt(), 255) << "the tree's root value";
    EXPECT_EQ(tree->model()->rowCount(), 2);
    EXPECT_TRUE(tree->treeView()->isExpanded(tree->model()->indexOfRow(0))) << "expanded groups stay open";

    // A sub-group under the current one; a refusal in BeforeExecuteAsk does nothing.
    ASSERT_TRUE(groups->locate("IDKEY", Variant(2)));
    auto* addSub = new DataSetAddSubRootAction(owner.get());
    addSub->setDataSource(ds);
    addSub->setKeyField("IDKEY");
    addSub->setParentField("IDPARENT");
    addSub->BeforeExecuteAsk = [](QObject*&, bool& allow) { allow = false; };
    // A refusal still returns true, so the state is checked to prove that no row was inserted.
    EXPECT_TRUE(addSub->execute());
    EXPECT_EQ(groups->state(), dsBrowse);
    // The refusing handler has to go, or the second run would stop at the same point.
    addSub->BeforeExecuteAsk.clear();
    // The name is filled in while the new row is still pending. Accepting it keeps the row, and
    // the test posts it after the action returns.
    addSub->AfterExecuteAsk = [&](QObject*&, bool& accept) {
        groups->fieldByName("NAME")->setAsString("Сыры");
        accept = true;
    };
    EXPECT_TRUE(addSub->execute());
    groups->post();
    // The parent is group 2, the row that was current when the action ran.
    EXPECT_EQ(peek("SELECT IDPARENT FROM GROUPS WHERE NAME = 'Сыры'").toInt(), 2);
    // The tree's focus must have followed the data set to the new group.
    EXPECT_EQ(tree->focusedKey().toInt(), peek("SELECT IDKEY FROM GROUPS WHERE NAME = 'Сыры'").toInt());

    // An edit the ask handler refuses is cancelled.
    auto* editNode = new DataSetEditAction(owner.get());
    editNode->setDataSource(ds);
    // The action has already started the edit when this is asked, so refusing must bring the data
    // set back to browse state.
    editNode->AfterExecuteAsk = [](QObject*&, bool& accept) { accept = false; };
    EXPECT_TRUE(editNode->execute());
    EXPECT_EQ(groups->state(), dsBrowse);
}

// A tree list column sized by the user at its header keeps that width as its Width; sizes the
// tree sets itself do not change it.
TEST_F(ControlsTest, TreeListColumnSizedAtItsHeaderKeepsItsWidth)
{
    exec("INSERT INTO GROUPS VALUES (1, 255, 'Продукты')");
    DataSet* groups = dataSet("SELECT IDKEY, IDPARENT, NAME FROM GROUPS ORDER BY IDKEY", "GroupsDataSet");
    auto* tree = test::groupTree(owner.get(), groups);
    for (const char* f : { "NAME", "IDKEY" }) {
        auto* column = new TreeListColumn(owner.get());
        column->dataBinding()->fieldName = QString::fromLatin1(f);
        // The width is set before the column joins the tree, and the header must pick it up from
        // there.
        column->setWidth(90);
        column->setTreeList(tree);
    }
    groups->open();
    tree->widget()->resize(400, 200);
    // The drag works on the header's real geometry, so the tree has to be laid out and shown
    // first.
    tree->widget()->show();
    QHeaderView* h = tree->treeView()->header();
    ASSERT_TRUE(h->isVisible());
    ASSERT_EQ(h->sectionSize(0), 90);

    // Dragging the edge 30 pixels to the right turns 90 into 120, in the header and in the
    // column's own width.
    test_events::dragSectionEdge(h, 0, 30);
    EXPECT_EQ(h->sectionSize(0), 120);
    EXPECT_EQ(tree->column(0)->width(), 120);

    // Resizing from code changes the section but is no action of the user, so the column keeps its
    // 90.
    h->resizeSection(1, 150);
    EXPECT_EQ(tree->column(1)->width(), 90);
    tree->widget()->hide();
}

TEST_F(ControlsTest, AppendAndEditActionsThroughTheRecordDialog)
{
    goods->open();
    auto* append = new DataSetAppendAction(owner.get());
    append->setDataSource(source);
    append->setShowDialog(true);
    auto* edit = new DataSetEditAction(owner.get());
    edit->setDataSource(source);
    edit->setShowDialog(true);
    // The dialog fills the row and answers; the action posts what was accepted.
    bool accept = true;
    int shown = 0;
    // The runner is static and shared by all these actions. It captures local variables by
    // reference, so it must be removed before the test ends.
    DataSetAction::setDialogRunner([&](DataSetAction*, DataSet* ds) {
        ++shown;
        // An insert needs a key of its own; 100 stays clear of the sample IDs 1 to 10.
        if (ds->state() == dsInsert)
            ds->fieldByName("ID")->setAsInteger(100);
        ds->fieldByName("NAME")->setAsString("Из диалога");
        // accept is read at each call, so assigning the variable later changes the next answer.
        return accept;
    });
    EXPECT_TRUE(append->execute());
    EXPECT_EQ(goods->state(), dsBrowse);
    // Auto-commit is off here, and peek sees the new row only once the update transaction is
    // committed.
    update->commit();
    EXPECT_EQ(peek("SELECT NAME FROM GOODS WHERE ID = 100").toString(), "Из диалога");

    accept = false;
    EXPECT_TRUE(append->execute());
    EXPECT_EQ(goods->state(), dsBrowse);
    // Ten sample rows plus the one accepted before.
    EXPECT_EQ(goods->recordCount(), 11) << "the refused new row is gone";
    ASSERT_TRUE(goods->locate("ID", Variant(1)));
    EXPECT_TRUE(edit->execute());
    // The dialog did write another name before refusing, so the old one shows that the edit was
    // undone.
    EXPECT_EQ(goods->fieldByName("NAME")->asString(), "Item 1");
    // Two appends and one edit, each opening the dialog once.
    EXPECT_EQ(shown, 3);

    // Nothing to edit on a data set in edit state: the actions are disabled.
    goods->edit();
    edit->update();
    append->update();
    EXPECT_FALSE(edit->isEnabled());
    EXPECT_FALSE(append->isEnabled());
    goods->cancel();
    // Clears the shared runner so that later tests do not call into variables that no longer
    // exist.
    DataSetAction::setDialogRunner(nullptr);
}

// Two of the editors share the field NAME, which shows how a text box and a fixed list treat the
// same value.
TEST_F(ControlsTest, EditorsFollowAndWriteTheirFields)
{
    goods->open();
    auto* name = new DBTextEdit(owner.get());
    name->dataBinding()->setDataSource(source);
    name->dataBinding()->setDataField("NAME");
    auto* active = new DBCheckBox(owner.get());
    active->dataBinding()->setDataSource(source);
    active->dataBinding()->setDataField("ACTIVE");
    auto* made = new DBDateEdit(owner.get());
    made->dataBinding()->setDataSource(source);
    made->dataBinding()->setDataField("MADE");
    auto* kind = new DBComboBox(owner.get());
    kind->properties()->items->setStringList({ "Item 1", "Штучный", "Весовой" });
    kind->properties()->dropDownListStyle = 2;
    // The properties were assigned directly, so the combo box has to be told to apply them before
    // it is bound.
    kind->properties()->changed();
    kind->dataBinding()->setDataSource(source);
    kind->dataBinding()->setDataField("NAME");

    EXPECT_EQ(name->text(), "Item 1");
    // Row 1 is active because the sample data sets ACTIVE for IDs below 5.
    EXPECT_EQ(active->state(), 1);
    EXPECT_TRUE(made->editValue().isNull());
    EXPECT_EQ(kind->itemIndex(), 0);
    goods->next();
    EXPECT_EQ(name->text(), "Item 2");
    // The second row's name is not in the list, so no item is chosen and the field itself stays as
    // it is.
    EXPECT_EQ(kind->itemIndex(), -1);

    // Typing starts the edit; the value goes into the field before posting.
    name->lineEdit()->setFocus();
    name->setText("Хлеб ржаной");
    EXPECT_EQ(goods->state(), dsEdit);
    EXPECT_EQ(goods->fieldByName("NAME")->asString(), "Item 2") << "not written before the post";
    // Posting first collects the text still waiting in the editors, then stores the row.
    goods->post();
    EXPECT_EQ(goods->fieldByName("NAME")->asString(), "Хлеб ржаной");

    // Escape takes the field's value back.
    name->setText("typo");
    name->reset();
    EXPECT_EQ(name->text(), "Хлеб ржаной");
    goods->cancel();

    // A check box writes at once; a fixed list too; a date with its calendar.
    active->checkBox()->click();
    // Unlike typed text, the click reaches the field without waiting for a post.
    EXPECT_EQ(goods->state(), dsEdit);
    EXPECT_FALSE(goods->fieldByName("ACTIVE")->asBoolean());
    kind->setItemIndex(2);
    EXPECT_EQ(goods->fieldByName("NAME")->asString(), "Весовой");
    made->setEditValue(Variant::fromDate(encodeDate(2024, 5, 9)));
    EXPECT_EQ(goods->fieldByName("MADE")->asDateTime(), encodeDate(2024, 5, 9));
    goods->post();
    // The commit makes the posted name visible to peek, which reads the database and not the data
    // set.
    update->commit();
    EXPECT_EQ(peek("SELECT NAME FROM GOODS WHERE ID = 2").toString(), "Весовой");

    // A source without AutoEdit keeps the editors from starting an edit.
    source->setAutoEdit(false);
    name->setText("refused");
    EXPECT_EQ(goods->state(), dsBrowse);
    // The typed text is dropped and the editor shows the field's value again.
    EXPECT_EQ(name->text(), "Весовой");
    source->setAutoEdit(true);

    // A value the field refuses: the post fails with the message, the row stays in edit.
    auto* code = new DBTextEdit(owner.get());
    code->dataBinding()->setDataSource(source);
    code->dataBinding()->setDataField("CODE");
    code->setText("not a number");
    // Setting the text raised nothing; the conversion happens only when the post moves the text
    // into the field.
    EXPECT_THROW(goods->post(), vmo::rtti::Error);
    EXPECT_EQ(goods->state(), dsEdit);
    goods->cancel();
}

// Document and lines share one update transaction, so they are stored or dropped together. Three
// rounds check a good save, a refused one and the cancel.
TEST_F(ControlsTest, DocumentActionsSaveOrDropHeaderAndLinesTogether)
{
    exec("INSERT INTO DOCS VALUES (1, 'A-1', '2024-01-10')");
    DataSet* title = dataSet("SELECT * FROM DOCS", "DocTitle");
    title->autoUpdateOptions()->updateTableName = "DOCS";
    auto* dsTitle = new DataSource(owner.get());
    dsTitle->setDataSet(title);
    // MAS_ID is supplied through the master source, so the lines shown belong to the master's
    // current document.
    DataSet* lines = dataSet("SELECT * FROM LINES WHERE DOCID = :MAS_ID ORDER BY ID", "DocInside");
    // The insert uses the same parameter for DOCID, which is why a new line needs no document
    // number of its own.
    lines->insertSQL()->setText("INSERT INTO LINES (ID, DOCID, GOODS, QTY, PRICE) VALUES (:ID, :MAS_ID, :GOODS, :QTY, :PRICE)");
    lines->setMasterSource(dsTitle);
    auto* dsLines = new DataSource(owner.get());
    dsLines->setDataSet(lines);
    auto* save = new MasterDetailApplyAction(owner.get());
    save->setMaster(dsTitle);
    save->setDetail(dsLines);
    auto* cancel = new MasterDetailCancelAction(owner.get());
    cancel->setMaster(dsTitle);
    cancel->setDetail(dsLines);
    title->open();
    // The lines are opened second because their query needs the ID of an open document.
    lines->open();

    // Leaves the new row in insert state; the caller decides whether to post it or leave that to
    // the action.
    auto addLine = [&](int id, const char* qty) {
        lines->append();
        lines->fieldByName("ID")->setAsInteger(id);
        lines->fieldByName("GOODS")->setAsString("x");
        lines->fieldByName("QTY")->setAsString(qty);
        lines->fieldByName("PRICE")->setAsString("1.10");
    };
    title->edit();
    title->fieldByName("NUM")->setAsString("A-1/corrected");
    // This post only writes within the open transaction; the save below commits it.
    title->post();
    addLine(1, "1");
    lines->post();
    addLine(2, "2");
    EXPECT_TRUE(save->execute());
    EXPECT_EQ(count("LINES"), 2);
    EXPECT_EQ(peek("SELECT NUM FROM DOCS").toString(), "A-1/corrected");

    // A line the server refuses: nothing of this round is committed, the line stays.
    title->edit();
    title->fieldByName("NUM")->setAsString("never saved");
    title->post();
    addLine(3, "0");
    EXPECT_THROW(save->execute(), vmo::rtti::Error);
    // The rejected line is kept open, so its values can be corrected and saved again.
    EXPECT_EQ(lines->state(), dsInsert);
    // The title was posted before the line failed, yet other transactions still see the old number
    // because nothing was committed.
    EXPECT_EQ(peek("SELECT NUM FROM DOCS").toString(), "A-1/corrected");

    // Cancel drops the pending line and what was posted, and shows the server's document.
    EXPECT_TRUE(cancel->execute());
    EXPECT_EQ(title->fieldByName("NUM")->asString(), "A-1/corrected");
    lines->fetchAll();
    // The two lines of the first round remain; the refused third one is gone.
    EXPECT_EQ(lines->recordCount(), 2);
    EXPECT_TRUE(lines->active());
    // Cancel has ended the update transaction, so nothing from this round stays open.
    EXPECT_FALSE(update->active());
}

// Writes the form to text, reads it into an empty component and checks classes, references between
// components, nested settings and event names.
TEST_F(ControlsTest, FormsOfControlsStreamWithTheirEventBindings)
{
    GridTableView* view = makeGrid();
    auto* item = qobject_cast<SummaryItem*>(view->dataController()->summary()->footerSummaryItems()->add());
    item->setFieldName("PRICE");
    item->setFormat("0.00");
    // Bindings are stored as handler names only, so no handler has to exist for them to be written
    // and read.
    view->dataController()->summary()->setEventBinding("OnAfterSummary", "GridListAfterSummary");
    view->setEventBinding("OnDblClick", "GridListDblClick");
    view->optionsSelection()->multiSelect = true;
    auto* tree = new DBTreeList(owner.get());
    tree->setName("GroupsTreeList");
    tree->setRootValue(Variant(255));
    tree->dataController()->keyField = "IDKEY";
    tree->dataController()->options |= 1 << dcoImmediatePost;
    auto* column = new TreeListColumn(owner.get());
    column->setName("GroupsTreeListNAME");
    column->caption()->text = "Группа";
    column->dataBinding()->fieldName = "NAME";
    column->setTreeList(tree);
    auto* addRoot = new DataSetAddRootAction(owner.get());
    addRoot->setName("AddRoot");
    addRoot->setDataSource(source);
    addRoot->setParentField("IDPARENT");
    // The action gets no root value itself; it must find the 255 through this link to the tree.
    addRoot->setGridView(tree);
    owner->setName("Form1");
    const QByteArray text = vcl::writeComponent(owner.get());

    // An empty component as the root, so whatever is found in it below must have come from the
    // text.
    vcl::Component copy;
    vcl::readComponent(text, &copy);
    auto* view2 = copy.comp<GridTableView>("GridList");
    ASSERT_TRUE(view2) << text.toStdString();
    // The lookup asks for the base class, but the object must have been created as the class that
    // was written.
    EXPECT_STREQ(view2->metaObject()->className(), "vmo::db::GridBandedTableView");
    // References have to lead to the components of the copy, not back to those of the original
    // form.
    EXPECT_EQ(view2->grid(), copy.comp<Grid>("cxGrid1"));
    EXPECT_EQ(view2->columnCount(), 2);
    EXPECT_EQ(view2->column(1)->fieldName(), "PRICE");
    EXPECT_EQ(view2->dataController()->dataSource(), copy.comp<DataSource>("DSListDataSet"));
    EXPECT_TRUE(view2->optionsSelection()->multiSelect);
    DataSummary* s = view2->dataController()->summary();
    EXPECT_EQ(s->footerSummaryItems()->count(), 1);
    EXPECT_EQ(s->eventBinding("OnAfterSummary"), "GridListAfterSummary") << "the event walk finds it below DataController.Summary";
    EXPECT_EQ(view2->eventBinding("OnDblClick"), "GridListDblClick");
    auto* tree2 = copy.comp<DBTreeList>("GroupsTreeList");
    ASSERT_TRUE(tree2);
    EXPECT_EQ(tree2->rootValue().toInt(), 255);
    // The option bit must survive as part of the stored options.
    EXPECT_TRUE(tree2->dataController()->immediatePost());
    EXPECT_EQ(tree2->columnCount(), 1);
    EXPECT_EQ(tree2->column(0)->caption()->text, "Группа");
    auto* addRoot2 = copy.comp<DataSetAddRootAction>("AddRoot");
    ASSERT_TRUE(addRoot2);
    EXPECT_EQ(addRoot2->gridView(), tree2);
    // Both the link to the tree and the tree's root value must have been restored for this to give
    // 255.
    EXPECT_EQ(addRoot2->effectiveRootValue().toInt(), 255);
}
