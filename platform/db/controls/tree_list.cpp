/*
 * Shows dataset rows as a tree in a Qt view and keeps focus, expansion, columns and widths in step
 * with the model. Settings flow one way: a change on a column, its caption or binding, the
 * controller or an options object fires a `changed` callback or calls the tree directly, and the
 * tree pushes the values into the model or the view. Focus flows both ways, with `m_following`
 * stopping the echo. Column layout is held back while the control loads and is built once in
 * `loaded()`. Both destructors mark themselves as destroying and clear callbacks first, so
 * teardown never triggers a relayout.
 */
#include "platform/db/controls/tree_list.h"

#include "platform/db/client/db_error.h"

#include "platform/vcl/header_size_watch.h"

#include <QHeaderView>
#include <QTreeView>

#include <algorithm>
#include <functional>

namespace vmo::db {

namespace {
// The tree view with its editing state readable.
class TreeViewWidget : public QTreeView {
public:
    // `state()` is protected in Qt, so only a subclass can expose it.
    bool editing() const { return state() == QAbstractItemView::EditingState; }
};
} // namespace

void TreeListDataController::setDataSource(DataSource* s)
{
    m_source = s;
    notify();
}

TreeListColumn::TreeListColumn(QObject* owner)
    : vcl::Component(owner), m_caption(new TreeListCaption(this)), m_binding(new ColumnDataBinding(this))
{
    // `m_tree` is tested when the callback runs, so one lambda serves the column before, during
    // and after its time in a tree.
    auto relayout = [this] {
        if (m_tree)
            m_tree->layoutChanged();
    };
    m_caption->changed = relayout;
    m_binding->changed = relayout;
}

TreeListColumn::~TreeListColumn()
{
    markDestroying();
    m_caption->changed = nullptr;
    m_binding->changed = nullptr;
    // A tree that is itself being destroyed detaches its columns in its own destructor, so its
    // list must not be touched from here.
    if (m_tree && !m_tree.component()->destroying())
        m_tree->removeColumn(this);
}

void TreeListColumn::setTreeList(DBTreeList* t)
{
    if (m_tree == t)
        return;
    if (m_tree && !m_tree.component()->destroying())
        m_tree->removeColumn(this);
    // Set before `addColumn`, which lays the tree out at once. The old tree has already dropped
    // the column, so it is never listed in two trees.
    m_tree = t;
    if (t)
        t->addColumn(this);
}

void TreeListColumn::setVisible(bool on)
{
    m_visible = on;
    if (m_tree)
        m_tree->layoutChanged();
}

void TreeListColumn::setWidth(int w)
{
    m_width = w;
    if (m_tree)
        m_tree->layoutChanged();
}

vcl::Component* TreeListColumn::streamParent() const
{
    return m_tree.data();
}

DBTreeList::DBTreeList(QObject* owner)
    : vcl::Control(owner, new TreeViewWidget)
    , m_model(new DataSetTreeModel(this))
    , m_controller(new TreeListDataController(this))
    , m_optionsView(new GridOptions(this))
    , m_optionsSelection(new GridOptions(this))
    , m_optionsBehavior(new GridOptions(this))
    , m_optionsData(new GridOptions(this))
{
    m_widget->resize(250, 150);
    QTreeView* tv = treeView();
    tv->setModel(m_model);
    tv->setUniformRowHeights(true);
    watch(tv->viewport());
    // A column the user sizes by its header keeps that width.
    QObject::connect(new vcl::HeaderSizeWatch(tv->header()), &vcl::HeaderSizeWatch::sized, this, [this](int section, int size) {
        // Header sections count visible columns only. With A visible, B hidden and C visible,
        // section 1 skips B without advancing `shown` and lands on C.
        int shown = 0;
        for (const QPointer<TreeListColumn>& c : m_columns)
            if (c && c->visible() && shown++ == section) {
                // Written to the field directly, because `setWidth` would rebuild the model's
                // columns in the middle of a resize.
                c->m_width = size;
                break;
            }
    });
    m_controller->changed = [this] {
        m_model->setKeyField(m_controller->keyField);
        m_model->setParentField(m_controller->parentField);
        m_model->setImmediatePost(m_controller->immediatePost());
        // The source goes last, so the model already has the key and parent fields when it
        // receives it.
        m_model->setDataSource(m_controller->dataSource());
    };
    for (GridOptions* o : { m_optionsView, m_optionsSelection, m_optionsBehavior, m_optionsData })
        o->changed = [this] { applyOptions(); };
    m_model->allowDrag = [this](int row) {
        bool allow = true;
        const Variant key = m_model->keyOf(m_model->indexOfRow(row));
        vcl::guarded(this, [&] { OnBeginDragNode(this, key, allow); });
        return allow;
    };
    m_model->allowMove = [this](int row, int parentRow) {
        bool allow = true;
        const Variant key = m_model->keyOf(m_model->indexOfRow(row));
        // A negative parent row means a drop at the top level, which has no node to take a key
        // from, so the root value is reported instead.
        const Variant parent = parentRow < 0 ? m_rootValue : m_model->keyOf(m_model->indexOfRow(parentRow));
        vcl::guarded(this, [&] { OnMoveTo(this, key, parent, allow); });
        return allow;
    };
    // Must come after `setModel`, which gives the view a new selection model; an earlier
    // connection would listen to the old one.
    QObject::connect(tv->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& current) {
        if (m_following || !current.isValid())
            return;
        m_model->setCurrent(current);
        vcl::guarded(this, [this] { OnFocusedNodeChanged(this, nullptr, nullptr); });
    });
    QObject::connect(m_model, &DataSetTreeModel::currentRowChanged, this, [this](int row) { follow(row); });
    QObject::connect(m_model, &DataSetTreeModel::aboutToRebuild, this, [this] {
        // Keys of the expanded nodes, so a rebuild opens them again.
        m_expanded.clear();
        // Descends only into expanded nodes, so a node left open beneath a collapsed parent is not
        // remembered.
        std::function<void(const QModelIndex&)> walk = [&](const QModelIndex& parent) {
            for (int r = 0; r < m_model->rowCount(parent); ++r) {
                const QModelIndex i = m_model->index(r, 0, parent);
                if (treeView()->isExpanded(i)) {
                    m_expanded.push_back(m_model->keyOf(i).toDisplayString());
                    walk(i);
                }
            }
        };
        walk(QModelIndex());
    });
    QObject::connect(m_model, &DataSetTreeModel::rebuilt, this, [this] {
        std::function<void(const QModelIndex&)> walk = [&](const QModelIndex& parent) {
            for (int r = 0; r < m_model->rowCount(parent); ++r) {
                const QModelIndex i = m_model->index(r, 0, parent);
                // Matches by the key's display text, as indexes do not outlive a rebuild. Keys
                // that have gone simply find no node.
                if (std::find(m_expanded.begin(), m_expanded.end(), m_model->keyOf(i).toDisplayString()) != m_expanded.end()) {
                    treeView()->expand(i);
                    walk(i);
                }
            }
        };
        walk(QModelIndex());
    });
    applyOptions();
}

DBTreeList::~DBTreeList()
{
    // Must precede the column loop: with the flag set, `setTreeList(nullptr)` skips
    // `removeColumn`, which would otherwise erase from `m_columns` while it is being iterated.
    markDestroying();
    m_model->allowDrag = nullptr;
    m_model->allowMove = nullptr;
    m_controller->changed = nullptr;
    for (GridOptions* o : { m_optionsView, m_optionsSelection, m_optionsBehavior, m_optionsData })
        o->changed = nullptr;
    for (const QPointer<TreeListColumn>& c : m_columns)
        if (c)
            c->setTreeList(nullptr);
    if (treeView())
        treeView()->setModel(nullptr);
}

QTreeView* DBTreeList::treeView() const
{
    return static_cast<QTreeView*>(widget());
}

void DBTreeList::setRootValue(const Variant& v)
{
    // Kept here as well as in the model, because `allowMove` passes it to `OnMoveTo`.
    m_rootValue = v;
    m_model->setRootValue(v);
}

void DBTreeList::setDragMode(int m)
{
    m_dragMode = m;
    applyOptions();
}

void DBTreeList::applyOptions()
{
    QTreeView* tv = treeView();
    if (!tv)
        return;
    tv->setHeaderHidden(!m_optionsView->headers);
    tv->setRootIsDecorated(m_optionsView->showRoot);
    tv->setSelectionMode(m_optionsSelection->multiSelect ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
    tv->setEditTriggers(m_optionsData->editing ? QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                                               : QAbstractItemView::NoEditTriggers);
    const bool drag = m_dragMode == 1;
    tv->setDragEnabled(drag);
    tv->setAcceptDrops(drag);
    tv->setDropIndicatorShown(drag);
    tv->setDragDropMode(drag ? QAbstractItemView::InternalMove : QAbstractItemView::NoDragDrop);
    if (tv->header())
        tv->header()->setStretchLastSection(true);
}

TreeListColumn* DBTreeList::column(int index) const
{
    // The index counts hidden columns too, unlike a header section number.
    if (index < 0 || index >= int(m_columns.size()))
        throw DbError(QStringLiteral("List index out of bounds (%1)").arg(index));
    return m_columns[size_t(index)].data();
}

void DBTreeList::addColumn(TreeListColumn* c)
{
    if (std::find(m_columns.begin(), m_columns.end(), c) == m_columns.end())
        m_columns.emplace_back(c);
    layoutChanged();
}

void DBTreeList::removeColumn(TreeListColumn* c)
{
    // Also sweeps out entries whose column no longer exists.
    m_columns.erase(std::remove_if(m_columns.begin(), m_columns.end(), [c](const QPointer<TreeListColumn>& p) { return !p || p == c; }),
                    m_columns.end());
    if (!destroying())
        layoutChanged();
}

void DBTreeList::layoutChanged()
{
    if (loading() || destroying())
        return;
    std::vector<ColumnSpec> specs;
    for (const QPointer<TreeListColumn>& c : m_columns)
        if (c && c->visible())
            specs.push_back({ c->dataBinding()->fieldName, c->caption()->text, true });
    // The model needs its columns before the widths below can apply to their sections.
    m_model->setColumns(specs);
    int i = 0;
    for (const QPointer<TreeListColumn>& c : m_columns)
        if (c && c->visible()) {
            // Width 0 means none was set, so the header's own size stands.
            if (c->width() > 0 && treeView()->header())
                treeView()->header()->resizeSection(i, c->width());
            // Advances for a column without a width too, as it still occupies a section.
            ++i;
        }
}

void DBTreeList::insertStreamChild(vcl::Component* child)
{
    if (auto* c = qobject_cast<TreeListColumn*>(child))
        c->setTreeList(this);
    else
        vcl::Control::insertStreamChild(child);
}

void DBTreeList::loaded()
{
    vcl::Control::loaded();
    layoutChanged();
}

// Moves the view to the dataset's current row. The flag keeps the selection handler from sending
// that row back to the model and raising the focus event a second time.
void DBTreeList::follow(int dataRow)
{
    const QModelIndex target = m_model->indexOfRow(dataRow);
    if (!target.isValid() || treeView()->currentIndex() == target)
        return;
    m_following = true;
    for (QModelIndex p = target.parent(); p.isValid(); p = p.parent())
        treeView()->expand(p);
    treeView()->selectionModel()->setCurrentIndex(target, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    treeView()->scrollTo(target);
    m_following = false;
    // Raised after the flag is cleared, so a handler that moves the focus again is treated like a
    // user's move.
    vcl::guarded(this, [this] { OnFocusedNodeChanged(this, nullptr, nullptr); });
}

Variant DBTreeList::focusedKey() const
{
    return m_model->keyOf(treeView()->currentIndex());
}

void DBTreeList::showEdit()
{
    const QModelIndex i = treeView()->currentIndex();
    // Editing opens in the first column, whichever column has the focus.
    if (i.isValid())
        treeView()->edit(i.siblingAtColumn(0));
}

void DBTreeList::hideEdit()
{
    // Closing the editor commits what it holds (the model posts with immediate post).
    if (QWidget* editor = treeView()->indexWidget(treeView()->currentIndex()))
        editor->clearFocus();
    treeView()->setFocus();
}

bool DBTreeList::isEditing() const
{
    // The cast holds because the constructor always creates a `TreeViewWidget`.
    return static_cast<TreeViewWidget*>(treeView())->editing();
}

void DBTreeList::fullExpand()
{
    treeView()->expandAll();
}

void DBTreeList::fullCollapse()
{
    treeView()->collapseAll();
}

int DBTreeList::selectionCount() const
{
    // `selectedRows` gives one index per fully selected row, so a selected row with three columns
    // counts once.
    return int(treeView()->selectionModel()->selectedRows().size());
}

} // namespace vmo::db
