/*
 * Runs record operations on one data set, and treats a master and a detail set as one document.
 * For the single-set actions, execute() goes from canRun() through BeforeExecuteAsk to run(),
 * whose true result means that a row is left in edit state; that row is then cancelled, left in
 * place or passed to finishEdit() for a dialog. The master-detail actions skip this path: they
 * settle pending edits in both sets first, and apply and cancel then end the transactions.
 */
#include "platform/db/controls/dataset_actions.h"

#include "platform/db/client/db_error.h"
#include "platform/db/controls/grid.h"
#include "platform/db/controls/record_dialog.h"
#include "platform/db/controls/tree_list.h"
#include "platform/db/data/transaction.h"

#include "platform/base/prompter.h"

#include <QTreeView>

#include <algorithm>

namespace vmo::db {

namespace {
// One runner is shared by all actions; as a function-local static it exists from the first call,
// however early that comes.
DataSetAction::DialogRunner& dialogRunner()
{
    static DataSetAction::DialogRunner runner;
    return runner;
}
} // namespace

void DataSetAction::setDialogRunner(DialogRunner runner)
{
    dialogRunner() = std::move(runner);
}

bool DataSetAction::runDialog(DataSetAction* action, DataSet* ds)
{
    // An empty runner, also one set on purpose, falls back to the built-in record dialog.
    if (dialogRunner())
        return dialogRunner()(action, ds);
    return runRecordDialog(ds, action ? action->caption() : QString(), action ? action->gridView() : nullptr);
}

DataSetAction::DataSetAction(QObject* owner) : vcl::Action(owner) { }

void DataSetAction::setDataSource(DataSource* s)
{
    m_source = s;
    // Asks for word of the source's removal, so that notification() can drop the reference.
    if (s)
        s->freeNotification(this);
}

void DataSetAction::setGridView(vcl::Component* v)
{
    m_gridView = v;
    if (v)
        v->freeNotification(this);
}

void DataSetAction::notification(vcl::Component* component, vcl::Operation operation)
{
    vcl::Action::notification(component, operation);
    if (operation == vcl::Operation::Remove) {
        if (m_source.is(component))
            m_source = nullptr;
        if (m_gridView.is(component))
            m_gridView = nullptr;
    }
}

// Refuses while a row is being edited or inserted, so no action starts on top of a pending edit.
bool DataSetAction::canRun(DataSet* ds) const
{
    return ds && ds->state() == dsBrowse;
}

bool DataSetAction::update()
{
    setEnabled(canRun(dataSet()));
    vcl::Action::update();
    return true;
}

bool DataSetAction::execute()
{
    // A handler of the application replaces the built-in work.
    if (OnExecute.assigned() || (actionList() && actionList()->OnExecute.assigned()))
        return vcl::Action::execute();
    DataSet* ds = dataSet();
    // Checked again here, since execute() can be called without an update() before it.
    if (!ds || !canRun(ds))
        return false;
    bool allow = true;
    BeforeExecuteAsk(this, allow);
    // A refusal counts as handled, hence true; false means that nothing could run.
    if (!allow)
        return true;
    const bool editing = run(ds);
    if (editing) {
        bool accept = true;
        AfterExecuteAsk(this, accept);
        if (!accept)
            ds->cancel();
        else if (m_showDialog)
            finishEdit(ds);
    }
    AfterExecute(this);
    return true;
}

void DataSetAction::finishEdit(DataSet* ds)
{
    // An AfterExecuteAsk handler may already have posted or cancelled the row; then no dialog is
    // shown.
    if (ds->state() != dsEdit && ds->state() != dsInsert)
        return;
    if (!runDialog(this, ds)) {
        ds->cancel();
        return;
    }
    // The dialog runner may have posted the row itself.
    if (ds->state() == dsEdit || ds->state() == dsInsert)
        ds->post();
}

bool DataSetAppendAction::run(DataSet* ds)
{
    ds->append();
    return true;
}

bool DataSetEditAction::canRun(DataSet* ds) const
{
    return DataSetAction::canRun(ds) && !ds->isEmpty();
}

bool DataSetEditAction::run(DataSet* ds)
{
    ds->edit();
    return true;
}

DataSetDeleteAction::DataSetDeleteAction(QObject* owner)
    : DataSetAction(owner), m_confirmText(QStringLiteral("Удалить выделенные записи?"))
{
}

bool DataSetDeleteAction::canRun(DataSet* ds) const
{
    return DataSetAction::canRun(ds) && !ds->isEmpty();
}

// Collects row numbers, asks once, turns the rows into bookmarks and deletes them one by one. The
// result is false because no row is left in edit state, so execute() skips AfterExecuteAsk and the
// dialog.
bool DataSetDeleteAction::run(DataSet* ds)
{
    std::vector<int> rows;
    bool tree = false;
    if (auto* view = qobject_cast<GridTableView*>(gridView())) {
        if (view->model()->dataSet() == ds)
            rows = view->selectedRows();
    } else if (auto* list = qobject_cast<DBTreeList*>(gridView()); list && list->model()->dataSet() == ds) {
        tree = true;
        // With group 1 and its subgroup 3 both selected, row 3 comes up twice, under 1 and by
        // itself; the search in rows keeps it once.
        std::vector<int> chosen;
        for (const QModelIndex& i : list->treeView()->selectionModel()->selectedRows())
            chosen.push_back(list->model()->dataRow(i));
        if (chosen.empty())
            chosen.push_back(ds->currentRow());
        // A group goes with its subgroups, the deepest first: no group is left without its
        // parent, also when a delete fails half way.
        for (int r : chosen)
            for (int s : list->model()->subtreeRows(r))
                if (std::find(rows.begin(), rows.end(), s) == rows.end())
                    rows.push_back(s);
    }
    // Nothing selected, or a view on another data set: the current row is taken, and canRun() has
    // ruled out an empty set.
    if (rows.empty())
        rows.push_back(ds->currentRow());
    if (m_confirm && Prompter::current().MessageDlg(m_confirmText, MsgDlgType::mtConfirmation, mbYesNo) != mrYes)
        return false;
    // Bookmarks stay valid while rows before them go.
    std::vector<Variant> marks;
    // Deleting row 2 turns row 5 into row 4, so the bookmarks are all taken before the first
    // delete.
    for (int r : rows)
        marks.push_back(ds->bookmarkOfRow(r));
    for (const Variant& bm : marks) {
        if (!ds->bookmarkValid(bm))
            continue;
        ds->gotoBookmark(bm);
        ds->remove();
    }
    // Subgroups the server removed with their group go from the tree too.
    if (tree)
        ds->fullRefresh();
    return false;
}

Variant DataSetAddRootAction::effectiveRootValue() const
{
    if (!m_rootValue.isEmpty())
        return m_rootValue;
    if (auto* list = qobject_cast<DBTreeList*>(gridView()))
        return list->rootValue();
    // The tree list on the same data source, looked up among the owner's components.
    if (vcl::Component* o = owner())
        for (vcl::Component* c : o->components())
            if (auto* list = qobject_cast<DBTreeList*>(c))
                if (list->dataController()->dataSource() == dataSource())
                    return list->rootValue();
    return Variant::null();
}

bool DataSetAddRootAction::run(DataSet* ds)
{
    Field* parent = ds->fieldByName(parentField());
    const Variant root = effectiveRootValue();
    ds->append();
    parent->setValue(root);
    return true;
}

bool DataSetAddSubRootAction::canRun(DataSet* ds) const
{
    return DataSetAction::canRun(ds) && !ds->isEmpty();
}

bool DataSetAddSubRootAction::run(DataSet* ds)
{
    Field* parent = ds->fieldByName(parentField());
    // Read before append(), which makes the new row current; afterwards the field would give the
    // new row's key.
    const Variant key = ds->fieldByName(keyField())->value();
    // Without a key the new row could not point at its parent. Throwing before append() leaves no
    // row open.
    if (key.isNull())
        throw DbError(QStringLiteral("%1: the current group has no key yet").arg(name()));
    ds->append();
    parent->setValue(key);
    return true;
}

// ---------------------------------------------------------------- master-detail

bool MasterDetailAction::update()
{
    DataSet* m = masterSet();
    setEnabled(m != nullptr);
    vcl::Action::update();
    return true;
}

// When header and lines share a transaction it is listed once, so it is not committed or rolled
// back twice.
std::vector<Transaction*> MasterDetailAction::transactions() const
{
    std::vector<Transaction*> out;
    for (DataSet* ds : { masterSet(), detailSet() })
        if (ds && ds->updateTransaction() && std::find(out.begin(), out.end(), ds->updateTransaction()) == out.end())
            out.push_back(ds->updateTransaction());
    return out;
}

bool MasterDetailApplyAction::execute()
{
    if (OnExecute.assigned())
        return vcl::Action::execute();
    DataSet* m = masterSet();
    if (!m)
        return false;
    // Both sets are posted before any commit, so an exception from either one leaves the commit
    // loop unreached.
    m->checkBrowseMode();
    if (DataSet* d = detailSet())
        d->checkBrowseMode();
    for (Transaction* t : transactions())
        if (t->active())
            t->commit();
    return true;
}

bool MasterDetailCancelAction::execute()
{
    if (OnExecute.assigned())
        return vcl::Action::execute();
    DataSet* m = masterSet();
    if (!m)
        return false;
    if (DataSet* d = detailSet())
        d->cancel();
    m->cancel();
    bool rolledBack = false;
    for (Transaction* t : transactions())
        if (t->active()) {
            t->rollback();
            rolledBack = true;
        }
    // With no active transaction nothing was rolled back, so the header is read again here.
    if (!rolledBack)
        m->fullRefresh();
    return true;
}

bool MasterDetailPrintAction::execute()
{
    // Pending edits are settled before the print handler runs; nothing is committed here.
    if (DataSet* m = masterSet())
        m->checkBrowseMode();
    if (DataSet* d = detailSet())
        d->checkBrowseMode();
    return vcl::Action::execute();
}

} // namespace vmo::db
