/*
 * Presents a QTreeWidget as a scriptable tree with columns, typed values, events and in-place
 * editing. The Qt items hold the structure and the shown text; a hash maps an item to its node
 * object, which is created on request and deleted with the item. Columns reach the widget through
 * layoutChanged(), which ends in a sort, and Qt's sorting comes back through the items' operator<
 * into compare(). Edits pass from the delegate to beginEdit() and endEdit(). Layout and sorting
 * wait for loaded() while streaming, and sorting also waits for the last endUpdate().
 */
#include "platform/vcl/tree_list.h"

#include "platform/vcl/header_size_watch.h"
#include "platform/vcl/imagelist.h"
#include "platform/vcl/stdctrls.h"

#include "platform/rtti/dispatch.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>
#include <functional>

namespace vmo::vcl {

namespace {

// The tree widget with its editing state readable.
class TreeWidget : public QTreeWidget {
public:
    // state() is protected in QAbstractItemView, so it takes a subclass to read it.
    bool editing() const { return state() == QAbstractItemView::EditingState; }
};

// An item that sorts through its tree list's compare.
class NodeItem : public QTreeWidgetItem {
public:
    explicit NodeItem(TreeList* tree) : m_tree(tree) { }
    // Qt calls this while sorting and deals with descending order itself, so compare() describes
    // the ascending order. Items without a node object fall back on Qt's own comparison.
    bool operator<(const QTreeWidgetItem& other) const override
    {
        TreeListNode* a = m_tree ? m_tree->nodeOf(const_cast<NodeItem*>(this)) : nullptr;
        TreeListNode* b = m_tree ? m_tree->nodeOf(const_cast<QTreeWidgetItem*>(&other)) : nullptr;
        if (!a || !b)
            return QTreeWidgetItem::operator<(other);
        return m_tree->compare(a, b) < 0;
    }

private:
    QPointer<TreeList> m_tree;
};

} // namespace

// Editing: the application may refuse to start it and may correct or refuse the text.
class TreeListDelegate : public QStyledItemDelegate {
public:
    explicit TreeListDelegate(TreeList* tree) : QStyledItemDelegate(tree), m_tree(tree) { }

    // Returning null cancels the edit. The tree is asked here as well as through the edit
    // triggers, since showEdit() starts an edit without going through them.
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        if (!m_tree || !m_tree->beginEdit(index.column()))
            return nullptr;
        return QStyledItemDelegate::createEditor(parent, option, index);
    }

    // Text from a line editor bypasses the model: endEdit() lets the application validate it and
    // then stores it through the node, which keeps the node's value in step. Other editors take
    // Qt's default path.
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override
    {
        auto* line = qobject_cast<QLineEdit*>(editor);
        if (!line || !m_tree) {
            QStyledItemDelegate::setModelData(editor, model, index);
            return;
        }
        QTreeWidgetItem* item = m_tree->tree()->itemFromIndex(index);
        TreeListNode* node = item ? m_tree->nodeOf(item) : nullptr;
        QString text = line->text();
        if (node)
            m_tree->endEdit(node, index.column(), text);
    }

    // The alignment is read from the column when a cell is drawn, so setAlignment() has only to
    // repaint. A widget column beyond columnCount(), such as the single one shown when none are
    // defined, keeps Qt's default.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        if (m_tree && index.column() < m_tree->columnCount())
            if (TreeListColumn* c = m_tree->column(index.column()))
                option->displayAlignment = toQtAlignment(c->alignment());
    }

private:
    QPointer<TreeList> m_tree;
};

// ---- columns

TreeListColumn::TreeListColumn(QObject* owner)
    : Component(owner), m_caption(new TreeListCaption(this)), m_options(new TreeListColumnOptions(this))
{
    m_caption->changed = [this] {
        if (m_tree)
            m_tree->layoutChanged();
    };
}

TreeListColumn::~TreeListColumn()
{
    markDestroying();
    m_caption->changed = nullptr;
    if (m_tree && !m_tree->destroying())
        m_tree->removeColumn(this);
}

// Keeps both sides in step: the old tree drops the column before the new one lists it. Null just
// detaches the column.
void TreeListColumn::setTreeList(TreeList* t)
{
    if (m_tree == t)
        return;
    // A tree being destroyed is not asked to remove the column: its destructor calls this in a
    // loop over m_columns, and an erase there would invalidate the loop's iterators.
    if (m_tree && !m_tree->destroying())
        m_tree->removeColumn(this);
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

void TreeListColumn::setSortOrder(int s)
{
    // Out-of-range orders go to the nearest valid one: -1 becomes soNone (0) and 5 becomes
    // soDescending (2).
    m_sortOrder = std::clamp(s, 0, 2);
    // While loading the order is just stored; loaded() sorts later through layoutChanged().
    if (m_tree && !loading())
        m_tree->sort();
}

void TreeListColumn::setAlignment(int a)
{
    m_alignment = a;
    if (m_tree)
        m_tree->tree()->viewport()->update();
}

int TreeListColumn::itemIndex() const
{
    if (!m_tree)
        return -1;
    for (int i = 0; i < m_tree->columnCount(); ++i)
        if (m_tree->column(i) == this)
            return i;
    return -1;
}

Component* TreeListColumn::streamParent() const
{
    return m_tree.data();
}

// ---- nodes

TreeListNode::TreeListNode(TreeList* tree, QTreeWidgetItem* item) : Persistent(tree), m_tree(tree), m_item(item) { }

QString TreeListNode::text(int column) const
{
    return column >= 0 ? m_item->text(column) : QString();
}

void TreeListNode::setText(int column, const QString& t)
{
    if (column < 0)
        throw rtti::Error(QStringLiteral("List index out of bounds (%1)").arg(column));
    m_item->setText(column, t);
    // A value already stored for the column is replaced, or value() would go on returning the old
    // one. Without a slot nothing is added, since value() then reads the item's text.
    if (size_t(column) < m_values.size())
        m_values[size_t(column)] = Variant(t);
}

Variant TreeListNode::value(int column) const
{
    if (column < 0)
        throw rtti::Error(QStringLiteral("List index out of bounds (%1)").arg(column));
    // An empty slot counts as unset and falls through to the item's text.
    if (size_t(column) < m_values.size() && !m_values[size_t(column)].isEmpty())
        return m_values[size_t(column)];
    const QString t = m_item->text(column);
    return t.isEmpty() ? Variant::null() : Variant(t);
}

void TreeListNode::setValue(int column, const Variant& v)
{
    // Checked before the cast to size_t, where -1 would turn into a huge index.
    if (column < 0)
        throw rtti::Error(QStringLiteral("List index out of bounds (%1)").arg(column));
    // For example, setting column 2 on a node without values grows the vector to three slots;
    // slots 0 and 1 stay unset and still read as text.
    if (size_t(column) >= m_values.size())
        m_values.resize(size_t(column) + 1);
    m_values[size_t(column)] = v;
    // Written to the item directly, because setText() would overwrite the typed value with its
    // display string.
    m_item->setText(column, v.isEmptyOrNull() ? QString() : v.toDisplayString());
}

void TreeListNode::setImageIndex(int i)
{
    m_imageIndex = i;
    m_tree->refreshImages();
}

void TreeListNode::setSelectedIndex(int i)
{
    m_selectedIndex = i;
    m_tree->refreshImages();
}

bool TreeListNode::hasChildren() const
{
    return m_item->childCount() > 0 || m_hasChildren;
}

void TreeListNode::setHasChildren(bool on)
{
    m_hasChildren = on;
    // ShowIndicator draws the expand mark even without child items, so the user can open the node
    // and OnExpanding can fill it.
    m_item->setChildIndicatorPolicy(on ? QTreeWidgetItem::ShowIndicator : QTreeWidgetItem::DontShowIndicatorWhenChildless);
}

bool TreeListNode::expanded() const { return m_item->isExpanded(); }

void TreeListNode::setExpanded(bool on)
{
    if (on)
        expand(false);
    else
        collapse(false);
}

bool TreeListNode::focused() const { return m_tree->tree()->currentItem() == m_item; }

void TreeListNode::setFocused(bool on)
{
    if (on)
        m_tree->setFocusedNode(this);
}

bool TreeListNode::selected() const { return m_item->isSelected(); }

void TreeListNode::setSelected(bool on) { m_item->setSelected(on); }

TreeListNode* TreeListNode::parentNode() const
{
    return m_item->parent() ? m_tree->wrap(m_item->parent()) : nullptr;
}

int TreeListNode::count() const { return m_item->childCount(); }

TreeListNode* TreeListNode::item(int index) const
{
    if (index < 0 || index >= count())
        throw rtti::Error(QStringLiteral("List index out of bounds (%1)").arg(index));
    return m_tree->wrap(m_item->child(index));
}

int TreeListNode::level() const
{
    // Counts the ancestors: a top-level node gives 0, its grandchild 2.
    int l = 0;
    for (QTreeWidgetItem* p = m_item->parent(); p; p = p->parent())
        ++l;
    return l;
}

int TreeListNode::index() const
{
    // Top-level items have no parent item, so their position comes from the widget.
    return m_item->parent() ? m_item->parent()->indexOfChild(m_item) : m_tree->tree()->indexOfTopLevelItem(m_item);
}

TreeListNode* TreeListNode::addChild() { return m_tree->addChild(this); }

// Unlike addChild(), this schedules no sort, so the node stays first until something else sorts
// the tree.
TreeListNode* TreeListNode::addChildFirst()
{
    auto* item = new NodeItem(m_tree);
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    m_item->insertChild(0, item);
    return m_tree->wrap(item);
}

TreeListNode* TreeListNode::getFirstChild() const
{
    return count() > 0 ? m_tree->wrap(m_item->child(0)) : nullptr;
}

TreeListNode* TreeListNode::getNextSibling() const
{
    QTreeWidgetItem* p = m_item->parent();
    const int i = index() + 1;
    QTreeWidgetItem* next = p ? (i < p->childCount() ? p->child(i) : nullptr)
                              : (i < m_tree->tree()->topLevelItemCount() ? m_tree->tree()->topLevelItem(i) : nullptr);
    return next ? m_tree->wrap(next) : nullptr;
}

TreeListNode* TreeListNode::getPrevSibling() const
{
    QTreeWidgetItem* p = m_item->parent();
    const int i = index() - 1;
    if (i < 0)
        return nullptr;
    return m_tree->wrap(p ? p->child(i) : m_tree->tree()->topLevelItem(i));
}

void TreeListNode::expand(bool recursive)
{
    // Opening the node comes first: an OnExpanding handler runs inside this call and may add
    // children, which the loop then visits because it reads childCount() on each pass.
    m_item->setExpanded(true);
    if (recursive)
        for (int i = 0; i < m_item->childCount(); ++i)
            m_tree->wrap(m_item->child(i))->expand(true);
}

void TreeListNode::collapse(bool recursive)
{
    if (recursive)
        for (int i = 0; i < m_item->childCount(); ++i)
            m_tree->wrap(m_item->child(i))->collapse(true);
    m_item->setExpanded(false);
}

void TreeListNode::deleteChildren()
{
    while (m_item->childCount() > 0) {
        QTreeWidgetItem* c = m_item->child(m_item->childCount() - 1);
        // Must come before the delete, since it walks the item's children to free their node
        // objects too.
        m_tree->forget(c);
        delete c;
    }
    setHasChildren(false);
}

void TreeListNode::remove()
{
    // Both members are copied because they can't be read once forget() has deleted this node.
    TreeList* tree = m_tree;
    QTreeWidgetItem* item = m_item;
    tree->forget(item); // frees this object
    delete item;
}

// ---- the tree list

TreeList::TreeList(QObject* owner)
    : Control(owner, new TreeWidget())
    , m_optionsView(new TreeListOptions(this))
    , m_optionsSelection(new TreeListOptions(this))
    , m_optionsData(new TreeListOptions(this))
    , m_optionsBehavior(new TreeListOptions(this))
{
    QTreeWidget* tw = tree();
    tw->setColumnCount(1);
    tw->setHeaderLabels({ QString() });
    tw->setItemDelegate(new TreeListDelegate(this));
    tw->setUniformRowHeights(true);
    m_widget->resize(250, 150);
    watch(tw->viewport());
    // A column the user sizes by its header keeps that width.
    connect(new HeaderSizeWatch(tw->header()), &HeaderSizeWatch::sized, this, [this](int section, int size) {
        // Written straight to m_width, because setWidth() would run layoutChanged() and so set the
        // widths and sort again. The bounds check covers the widget's single column when none are
        // defined.
        if (section < columnCount() && m_columns[size_t(section)])
            m_columns[size_t(section)]->m_width = size;
    });
    for (TreeListOptions* o : { m_optionsView, m_optionsSelection, m_optionsData, m_optionsBehavior })
        o->changed = [this] { applyOptions(); };
    // Qt reports the expansion after it has happened, so a refusal is carried out by collapsing
    // the item again. m_inExpand keeps that undo from raising OnCollapsing.
    connect(tw, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) {
        if (m_inExpand || destroying())
            return;
        guarded(this, [this, item] {
            TreeListNode* node = wrap(item);
            bool allow = true;
            OnExpanding(this, node, allow);
            if (!allow) {
                m_inExpand = true;
                item->setExpanded(false);
                m_inExpand = false;
                return;
            }
            OnExpanded(this, node);
            refreshImages();
        });
    });
    // The mirror case: a refused collapse is undone by expanding, and m_inExpand keeps OnExpanding
    // from firing.
    connect(tw, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem* item) {
        if (m_inExpand || destroying())
            return;
        guarded(this, [this, item] {
            TreeListNode* node = wrap(item);
            bool allow = true;
            OnCollapsing(this, node, allow);
            if (!allow) {
                m_inExpand = true;
                item->setExpanded(true);
                m_inExpand = false;
                return;
            }
            OnCollapsed(this, node);
            refreshImages();
        });
    });
    connect(tw, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* current) {
        if (destroying())
            return;
        guarded(this, [this, current] {
            // Held weakly, since the previous node may have been deleted; the handler then gets
            // null. m_lastFocused moves on before the events, so a handler that changes the focus
            // again reports the right predecessor.
            QPointer<TreeListNode> previous = m_lastFocused;
            TreeListNode* now = current ? wrap(current) : nullptr;
            m_lastFocused = now;
            refreshImages();
            OnFocusedNodeChanged(this, previous.data(), now);
            OnChange(this);
        });
    });
    applyOptions();
}

TreeList::~TreeList()
{
    // Set first, because the signal handlers, layoutChanged(), sort() and refreshImages() test
    // destroying(). Clearing the widget below therefore raises no focus events.
    markDestroying();
    for (TreeListOptions* o : { m_optionsView, m_optionsSelection, m_optionsData, m_optionsBehavior })
        o->changed = nullptr;
    // Columns can outlive the tree, as createColumn() gives them the tree's owner rather than the
    // tree, so they are detached here.
    for (const QPointer<TreeListColumn>& c : m_columns)
        if (c)
            c->setTreeList(nullptr);
    tree()->clear();
    qDeleteAll(m_nodes);
    m_nodes.clear();
}

QTreeWidget* TreeList::tree() const { return static_cast<QTreeWidget*>(m_widget.data()); }

void TreeList::setImages(ImageList* l)
{
    m_images = l;
    refreshImages();
}

void TreeList::applyOptions()
{
    QTreeWidget* tw = tree();
    if (!tw)
        return;
    tw->setHeaderHidden(!m_optionsView->headers);
    tw->setRootIsDecorated(m_optionsView->showRoot);
    tw->header()->setStretchLastSection(true);
    // Stretch shares the width among the columns and stops the user from sizing them; Interactive
    // lets the header be dragged.
    tw->header()->setSectionResizeMode(m_optionsView->columnAutoWidth ? QHeaderView::Stretch : QHeaderView::Interactive);
    tw->setSelectionMode(m_optionsSelection->multiSelect ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
    tw->setEditTriggers(m_optionsData->editing ? QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                                                     | QAbstractItemView::SelectedClicked
                                               : QAbstractItemView::NoEditTriggers);
}

TreeListColumn* TreeList::column(int index) const
{
    if (index < 0 || index >= columnCount())
        throw rtti::Error(QStringLiteral("List index out of bounds (%1)").arg(index));
    return m_columns[size_t(index)].data();
}

TreeListColumn* TreeList::createColumn()
{
    auto* c = new TreeListColumn(owner());
    c->setTreeList(this);
    return c;
}

void TreeList::addColumn(TreeListColumn* c)
{
    // A column added twice is listed once, though the layout is still refreshed.
    if (std::find(m_columns.begin(), m_columns.end(), c) == m_columns.end())
        m_columns.emplace_back(c);
    layoutChanged();
}

void TreeList::removeColumn(TreeListColumn* c)
{
    // Entries whose column object has already been deleted are swept out as well.
    m_columns.erase(std::remove_if(m_columns.begin(), m_columns.end(), [c](const QPointer<TreeListColumn>& p) { return !p || p == c; }),
                    m_columns.end());
    if (!destroying())
        layoutChanged();
}

void TreeList::layoutChanged()
{
    if (loading() || destroying())
        return;
    QTreeWidget* tw = tree();
    // The widget keeps at least one column, so nodes have somewhere to show when no columns are
    // defined.
    const int n = std::max(1, columnCount());
    tw->setColumnCount(n);
    QStringList labels;
    for (int i = 0; i < n; ++i)
        labels << (i < columnCount() && m_columns[size_t(i)] ? m_columns[size_t(i)]->caption()->text : QString());
    tw->setHeaderLabels(labels);
    for (int i = 0; i < columnCount(); ++i) {
        TreeListColumn* c = m_columns[size_t(i)];
        if (!c)
            continue;
        tw->setColumnHidden(i, !c->visible());
        // A width of 0 or less leaves the widget's current width alone.
        if (c->width() > 0)
            tw->setColumnWidth(i, c->width());
    }
    sort();
}

int TreeList::count() const { return tree()->topLevelItemCount(); }

TreeListNode* TreeList::item(int index) const
{
    if (index < 0 || index >= count())
        throw rtti::Error(QStringLiteral("List index out of bounds (%1)").arg(index));
    // wrap() may create the node and add it to the hash, hence the const_cast.
    return const_cast<TreeList*>(this)->wrap(tree()->topLevelItem(index));
}

TreeListNode* TreeList::add() { return addChild(nullptr); }

TreeListNode* TreeList::addChild(TreeListNode* parent)
{
    auto* item = new NodeItem(this);
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    if (parent)
        parent->m_item->addChild(item);
    else
        tree()->addTopLevelItem(item);
    TreeListNode* node = wrap(item);
    // Nodes added in one go share a single sort: the first starts the timer and the rest find
    // m_sortPending set. Inside beginUpdate() no timer is needed, as endUpdate() sorts.
    if (!m_sortPending && !m_updating) {
        // Sorted once the caller has filled the node in.
        m_sortPending = true;
        // With the tree as context, the call is dropped if the tree is destroyed before the timer
        // fires.
        QTimer::singleShot(0, this, [this] {
            m_sortPending = false;
            sort();
        });
    }
    return node;
}

void TreeList::clear()
{
    tree()->clear();
    // The node objects now point at deleted items, so they are freed straight away and the hash
    // emptied.
    qDeleteAll(m_nodes);
    m_nodes.clear();
    m_lastFocused = nullptr;
}

int TreeList::absoluteCount() const
{
    // Counts Qt items at any depth, collapsed ones included, instead of m_nodes, which is filled
    // on request. One root with two children gives 3.
    int n = 0;
    std::function<void(QTreeWidgetItem*)> walk = [&](QTreeWidgetItem* i) {
        ++n;
        for (int c = 0; c < i->childCount(); ++c)
            walk(i->child(c));
    };
    for (int t = 0; t < tree()->topLevelItemCount(); ++t)
        walk(tree()->topLevelItem(t));
    return n;
}

TreeListNode* TreeList::focusedNode() const
{
    QTreeWidgetItem* i = tree()->currentItem();
    return i ? const_cast<TreeList*>(this)->wrap(i) : nullptr;
}

void TreeList::setFocusedNode(TreeListNode* n)
{
    // Changing the current item raises the focus events through the currentItemChanged handler.
    // Null clears the focus.
    tree()->setCurrentItem(n ? n->m_item : nullptr);
    if (n)
        tree()->scrollToItem(n->m_item);
}

int TreeList::selectionCount() const { return int(tree()->selectedItems().size()); }

TreeListNode* TreeList::selection(int index) const
{
    const QList<QTreeWidgetItem*> sel = tree()->selectedItems();
    if (index < 0 || index >= sel.size())
        throw rtti::Error(QStringLiteral("List index out of bounds (%1)").arg(index));
    return const_cast<TreeList*>(this)->wrap(sel[index]);
}

void TreeList::fullExpand() { tree()->expandAll(); }
void TreeList::fullCollapse() { tree()->collapseAll(); }

void TreeList::beginUpdate()
{
    ++m_updating;
    tree()->setUpdatesEnabled(false);
}

void TreeList::endUpdate()
{
    // Calls nest: after two beginUpdate() calls, the second endUpdate() turns painting back on and
    // sorts. A surplus call is ignored, so the counter can't drop below zero.
    if (m_updating > 0 && --m_updating == 0) {
        tree()->setUpdatesEnabled(true);
        sort();
    }
}

void TreeList::sort()
{
    if (m_updating || loading() || destroying())
        return;
    // The first column with a sort order wins and later ones are ignored. compare() has to pick
    // its column by the same rule, because operator< isn't given the column index.
    for (int i = 0; i < columnCount(); ++i) {
        TreeListColumn* c = m_columns[size_t(i)];
        if (c && c->sortOrder() != soNone) {
            tree()->sortItems(i, c->sortOrder() == soAscending ? Qt::AscendingOrder : Qt::DescendingOrder);
            return;
        }
    }
}

int TreeList::compare(TreeListNode* a, TreeListNode* b)
{
    // Column 0 is compared when no column has a sort order.
    int col = 0;
    for (int i = 0; i < columnCount(); ++i)
        if (m_columns[size_t(i)] && m_columns[size_t(i)]->sortOrder() != soNone) {
            col = i;
            break;
        }
    // This is the starting value OnCompare receives, so a handler that leaves it alone keeps the
    // text order. Negative puts a before b.
    int result = QString::localeAwareCompare(a->text(col), b->text(col));
    if (OnCompare.assigned()) {
        // Errors of the handler count as "equal": Qt's sort must not unwind.
        guarded(this, [&] { OnCompare(this, a, b, result); });
    }
    return result;
}

int TreeList::imageIndexOf(TreeListNode* node, int type)
{
    // Types other than tlitSelectedIndex start from the normal image; the handler is told the type
    // and can choose another index.
    int index = type == tlitSelectedIndex ? node->selectedIndex() : node->imageIndex();
    if (OnGetNodeImageIndex.assigned())
        guarded(this, [&] { OnGetNodeImageIndex(this, node, type, index); });
    return index;
}

void TreeList::refreshImages()
{
    if (destroying() || !m_images || !(OnGetNodeImageIndex.assigned() || !m_nodes.isEmpty()))
        return;
    QTreeWidgetItem* current = tree()->currentItem();
    // Walks the whole tree and creates node objects where needed, so the cost grows with the
    // number of items. It is a std::function because the lambda has to call itself.
    std::function<void(QTreeWidgetItem*)> walk = [&](QTreeWidgetItem* i) {
        TreeListNode* n = wrap(i);
        // The focused item shows its selected image, which is why a focus change refreshes the
        // images.
        const int index = imageIndexOf(n, i == current ? tlitSelectedIndex : tlitImageIndex);
        // A negative index, the default for a new node, clears the icon.
        i->setIcon(0, index >= 0 ? m_images->icon(index) : QIcon());
        for (int c = 0; c < i->childCount(); ++c)
            walk(i->child(c));
    };
    for (int t = 0; t < tree()->topLevelItemCount(); ++t)
        walk(tree()->topLevelItem(t));
}

void TreeList::showEdit(int column)
{
    // Nothing happens without a focused node. The column is clamped: with three columns 7 becomes
    // 2, and with none defined the result is 0.
    if (QTreeWidgetItem* i = tree()->currentItem())
        tree()->editItem(i, std::clamp(column, 0, std::max(0, columnCount() - 1)));
}

bool TreeList::isEditing() const
{
    // The constructor creates the widget as a TreeWidget, which is what makes this downcast valid.
    return static_cast<TreeWidget*>(tree())->editing();
}

bool TreeList::beginEdit(int column)
{
    if (!m_optionsData->editing)
        return false;
    // With no columns defined c is null: the tree's own option decides, and OnEditing gets a null
    // column.
    TreeListColumn* c = column < columnCount() ? m_columns[size_t(column)].data() : nullptr;
    if (c && !c->options()->editing)
        return false;
    bool allow = true;
    guarded(this, [&] { OnEditing(this, c, allow); });
    return allow;
}

void TreeList::endEdit(TreeListNode* node, int column, QString& text)
{
    TreeListColumn* c = column < columnCount() ? m_columns[size_t(column)].data() : nullptr;
    bool accept = true;
    // The handler may correct the text, and setText() below stores its version. A refusal returns
    // before anything is written, so the node keeps its old text.
    guarded(this, [&] { OnEditValidate(this, c, text, accept); });
    if (!accept)
        return;
    node->setText(column, text);
    guarded(this, [&] {
        OnEdited(this, c);
        OnChange(this);
    });
}

TreeListNode* TreeList::nodeOf(QTreeWidgetItem* item) const
{
    // Lookup only: an item without a node object gives null, where wrap() would create one.
    return m_nodes.value(item, nullptr);
}

TreeListNode* TreeList::wrap(QTreeWidgetItem* item)
{
    if (!item)
        return nullptr;
    // operator[] inserts a null entry for a new item and the reference fills it in place, so
    // nothing may change m_nodes before n is assigned.
    TreeListNode*& n = m_nodes[item];
    if (!n)
        n = new TreeListNode(this, item);
    return n;
}

void TreeList::forget(QTreeWidgetItem* item)
{
    // Children go first, while the item still leads to them. Deleting the item later deletes its
    // child items too, and their addresses would otherwise stay in m_nodes as dead keys.
    for (int i = 0; i < item->childCount(); ++i)
        forget(item->child(i));
    if (TreeListNode* n = m_nodes.take(item)) {
        if (m_lastFocused == n)
            m_lastFocused = nullptr;
        delete n;
    }
}

void TreeList::insertStreamChild(Component* child)
{
    if (auto* c = qobject_cast<TreeListColumn*>(child))
        c->setTreeList(this);
    else
        Control::insertStreamChild(child);
}

void TreeList::loaded()
{
    Control::loaded();
    // layoutChanged() returns early while loading, so headers, widths and sorting are brought up
    // to date here in one pass.
    layoutChanged();
}

} // namespace vmo::vcl
