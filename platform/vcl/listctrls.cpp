/*
 * Wraps Qt's tree and table widgets so that nodes, list items and grid cells can be used through
 * objects, indexes, text forms and events. Each tree node is paired with its QTreeWidgetItem in a
 * hash, and each list item sits in a vector kept in the same order as the widget's rows, so
 * entries have to be added and removed through TreeNodes and ListItems, which change both sides
 * together. The constructors of the three controls turn Qt signals into events. The flags
 * m_changing and m_syncing mute those handlers while the code makes changes that must not be
 * reported.
 */
#include "platform/vcl/listctrls.h"

#include "platform/rtti/dispatch.h"

#include <QHeaderView>
#include <QRegularExpression>
#include <QTableWidget>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <algorithm>
#include <functional>

namespace vmo::vcl {

namespace {
// Only builds the error; the callers throw it.
rtti::Error indexError(int i) { return rtti::Error(QStringLiteral("List index out of bounds (%1)").arg(i)); }
} // namespace

// ---- TreeNode

TreeNode::TreeNode(TreeNodes* owner, QTreeWidgetItem* item) : Persistent(owner), m_item(item) { }

// The cast holds because the constructor takes a TreeNodes as owner and passes it on as the
// parent.
TreeNodes* TreeNode::nodes() const { return static_cast<TreeNodes*>(parent()); }
QString TreeNode::text() const { return m_item->text(0); }
void TreeNode::setText(const QString& t) { m_item->setText(0, t); }

void TreeNode::setImageIndex(int i)
{
    m_imageIndex = i;
    nodes()->view()->refreshIcon(this);
}

bool TreeNode::expanded() const { return m_item->isExpanded(); }
void TreeNode::setExpanded(bool on) { m_item->setExpanded(on); }
bool TreeNode::selected() const { return m_item->isSelected(); }

// Selecting goes through the view, so OnChanging can refuse it and the node also becomes the
// current one. Deselecting only drops the highlight and asks nobody.
void TreeNode::setSelected(bool on)
{
    if (on)
        nodes()->view()->setSelected(this);
    else
        m_item->setSelected(false);
}

// A top-level item has no parent item, and nodeOf turns that null into a null node.
TreeNode* TreeNode::parentNode() const { return nodes()->nodeOf(m_item->parent()); }
int TreeNode::count() const { return m_item->childCount(); }

TreeNode* TreeNode::item(int index) const
{
    if (index < 0 || index >= count())
        throw indexError(index);
    return nodes()->nodeOf(m_item->child(index));
}

// Counts the ancestors, so a top-level node has level 0 and its child level 1.
int TreeNode::level() const
{
    int l = 0;
    for (QTreeWidgetItem* p = m_item->parent(); p; p = p->parent())
        ++l;
    return l;
}

// Position among the siblings. Top-level items have no parent item to ask, so the tree widget
// gives their position.
int TreeNode::index() const
{
    if (QTreeWidgetItem* p = m_item->parent())
        return p->indexOfChild(m_item);
    return m_item->treeWidget()->indexOfTopLevelItem(m_item);
}

// Position in depth-first order over the whole tree, the same numbering that TreeNodes::item
// takes. It walks from the first item each time, so the cost grows with the size of the tree.
int TreeNode::absoluteIndex() const
{
    int i = 0;
    for (QTreeWidgetItemIterator it(m_item->treeWidget()); *it; ++it, ++i)
        if (*it == m_item)
            return i;
    return -1;
}

TreeNode* TreeNode::getFirstChild() const { return count() ? nodes()->nodeOf(m_item->child(0)) : nullptr; }

TreeNode* TreeNode::getNextSibling() const
{
    const int i = index() + 1;
    QTreeWidgetItem* p = m_item->parent();
    // Under a parent the end is tested here; at top level topLevelItem itself returns null past
    // the last item. Either way nodeOf gives null for the last sibling.
    QTreeWidgetItem* s = p ? (i < p->childCount() ? p->child(i) : nullptr) : m_item->treeWidget()->topLevelItem(i);
    return nodes()->nodeOf(s);
}

TreeNode* TreeNode::getPrevSibling() const
{
    const int i = index() - 1;
    // The first sibling has index 0, so i is -1 here and there is nothing before it.
    if (i < 0)
        return nullptr;
    QTreeWidgetItem* p = m_item->parent();
    return nodes()->nodeOf(p ? p->child(i) : m_item->treeWidget()->topLevelItem(i));
}

TreeNode* TreeNode::getNext() const
{
    // Starting the iterator on this item and stepping once gives the first child if there is one,
    // otherwise the next sibling, otherwise the next sibling of the nearest ancestor that has one.
    // At the end of the tree it yields null.
    QTreeWidgetItemIterator it(m_item);
    ++it;
    return nodes()->nodeOf(*it);
}

// Expanding can raise OnExpanding for a node. The recursion does not look at the outcome, so the
// children are still expanded when a handler keeps this node closed.
void TreeNode::expand(bool recursive)
{
    m_item->setExpanded(true);
    if (recursive)
        for (int i = 0; i < count(); ++i)
            item(i)->expand(true);
}

void TreeNode::collapse(bool recursive)
{
    m_item->setExpanded(false);
    if (recursive)
        for (int i = 0; i < count(); ++i)
            item(i)->collapse(true);
}

// Deletes this very object, so neither the node nor pointers to its descendants may be used after
// the call.
void TreeNode::remove() { nodes()->remove(this); }

void TreeNode::deleteChildren()
{
    // Each removal lowers count(), which ends the loop. Taking the last child first means the
    // others keep their indexes.
    while (count())
        nodes()->remove(item(count() - 1));
}

// ---- TreeNodes

TreeNodes::TreeNodes(TreeView* view) : Persistent(view), m_view(view) { }

// Null and items without a registered node both give null, which lets callers pass the results of
// Qt lookups straight in.
TreeNode* TreeNodes::nodeOf(QTreeWidgetItem* item) const { return item ? m_nodes.value(item) : nullptr; }

int TreeNodes::count() const { return int(m_nodes.size()); }

TreeNode* TreeNodes::item(int absoluteIndex) const
{
    int i = 0;
    // Walks depth-first and counts, so a loop over all indexes takes quadratic time; getNext is
    // the cheaper way to visit each node. A negative index matches nothing and ends in the throw
    // below.
    for (QTreeWidgetItemIterator it(m_view->tree()); *it; ++it, ++i)
        if (i == absoluteIndex)
            return nodeOf(*it);
    throw indexError(absoluteIndex);
}

// The single place where nodes are created. It inserts the widget item, wraps it and records the
// pair in m_nodes. A null parent means top level, and an index outside the range is moved to the
// nearest end.
TreeNode* TreeNodes::make(QTreeWidgetItem* parent, int index, const QString& text)
{
    auto* it = new QTreeWidgetItem(QStringList(text));
    // Qt items are not editable by default. The flag is set before insertion, while the item
    // belongs to no tree and so cannot raise itemChanged.
    if (!m_view->m_readOnly)
        it->setFlags(it->flags() | Qt::ItemIsEditable);
    if (parent)
        parent->insertChild(std::clamp(index, 0, parent->childCount()), it);
    else
        m_view->tree()->insertTopLevelItem(std::clamp(index, 0, m_view->tree()->topLevelItemCount()), it);
    auto* n = new TreeNode(this, it);
    m_nodes.insert(it, n);
    return n;
}

// Appends at the end of the level on which sibling stands, not directly behind sibling. Without a
// sibling the node goes to the end of the top level.
TreeNode* TreeNodes::add(TreeNode* sibling, const QString& text)
{
    QTreeWidgetItem* p = sibling ? sibling->m_item->parent() : nullptr;
    return make(p, p ? p->childCount() : m_view->tree()->topLevelItemCount(), text);
}

TreeNode* TreeNodes::addFirst(TreeNode* sibling, const QString& text) { return make(sibling ? sibling->m_item->parent() : nullptr, 0, text); }

TreeNode* TreeNodes::addChild(TreeNode* parent, const QString& text)
{
    if (!parent)
        return add(nullptr, text);
    return make(parent->m_item, parent->count(), text);
}

TreeNode* TreeNodes::addChildFirst(TreeNode* parent, const QString& text)
{
    return parent ? make(parent->m_item, 0, text) : make(nullptr, 0, text);
}

// The new node takes the index of sibling, which moves up by one: inserting before the node at
// index 2 puts the new one at 2 and sibling at 3.
TreeNode* TreeNodes::insert(TreeNode* sibling, const QString& text)
{
    if (!sibling)
        return add(nullptr, text);
    return make(sibling->m_item->parent(), sibling->index(), text);
}

// Deletes the node objects of a whole subtree, children first, and takes them out of the hash. The
// widget items are left alone, as the recursion still needs them to find the children.
void TreeNodes::forget(QTreeWidgetItem* item)
{
    for (int i = 0; i < item->childCount(); ++i)
        forget(item->child(i));
    if (TreeNode* n = m_nodes.take(item))
        delete n;
}

void TreeNodes::remove(TreeNode* node)
{
    if (!node)
        return;
    // Read before forget, which deletes node.
    QTreeWidgetItem* item = node->m_item;
    forget(item);
    // Deleting the item also deletes its child items and detaches it from its parent. It comes
    // last because forget walks those children, and because a signal raised here then finds no
    // entry for a dead node.
    delete item;
}

void TreeNodes::clear()
{
    for (TreeNode* n : std::as_const(m_nodes))
        delete n;
    // Emptied before the widget is cleared, so that handlers triggered by tree()->clear() get null
    // from nodeOf and not a deleted node.
    m_nodes.clear();
    m_view->tree()->clear();
}

TreeNode* TreeNodes::getFirstNode() const { return nodeOf(m_view->tree()->topLevelItem(0)); }
// Switches repainting off with a plain flag, not a counter: after nested calls the first endUpdate
// turns it on again.
void TreeNodes::beginUpdate() { m_view->tree()->setUpdatesEnabled(false); }
void TreeNodes::endUpdate() { m_view->tree()->setUpdatesEnabled(true); }

// Writes the nodes in depth-first order, so each parent stands before its children. A node A with
// a child B gives "A", a line break, a tab, "B" and another line break.
QString TreeNodes::nodesText() const
{
    QString out;
    for (QTreeWidgetItemIterator it(m_view->tree()); *it; ++it) {
        int level = 0;
        for (QTreeWidgetItem* p = (*it)->parent(); p; p = p->parent())
            ++level;
        out += QString(level, u'\t') + (*it)->text(0) + QLatin1String("\r\n");
    }
    return out;
}

// Replaces the whole tree, so node pointers held from before the call are dead afterwards. Empty
// lines are skipped.
void TreeNodes::setNodesText(const QString& text)
{
    clear();
    std::vector<TreeNode*> path; // the last node of each level
    for (const QString& raw : text.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")), Qt::SkipEmptyParts)) {
        int level = 0;
        while (level < raw.size() && raw[level] == u'\t')
            ++level;
        // A line can be at most one level deeper than the line before it. If the path holds nodes
        // for levels 0 and 1, its size is 2, and a line with three tabs is placed at level 2.
        level = std::min(level, int(path.size()));
        TreeNode* parent = level > 0 ? path[size_t(level - 1)] : nullptr;
        TreeNode* n = addChild(parent, raw.mid(level));
        // Drops the nodes of this level and deeper, which belong to a finished branch, and then
        // puts the new node at this level. After A with child B, a line C without tabs shrinks the
        // path from two entries to none and leaves just C.
        path.resize(size_t(level));
        path.push_back(n);
    }
}

// ---- TreeView

TreeView::TreeView(QObject* owner) : Control(owner, new QTreeWidget())
{
    m_widget->resize(121, 97);
    m_color = clWindow;
    tree()->setHeaderHidden(true);
    tree()->setColumnCount(1);
    // Qt item views get their mouse events on the viewport, a child widget, and not on the view
    // itself.
    watch(tree()->viewport());
    // Has to exist before the signals are connected, since the handlers below look up nodes in it.
    m_items = new TreeNodes(this);
    connect(tree(), &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* now) {
        if (!m_changing && !loading())
            guarded(this, [&] { OnChange(this, m_items->nodeOf(now)); });
    });
    // Qt sends this signal when the item is already open, so a refusal in OnExpanding is carried
    // out by closing it again. Without a handler allow stays true and OnExpanded follows.
    connect(tree(), &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* it) {
        if (m_changing)
            return;
        guarded(this, [&] {
            TreeNode* n = m_items->nodeOf(it);
            bool allow = true;
            OnExpanding(this, n, allow);
            if (!allow) {
                // The flag keeps the closing from being reported through itemCollapsed as a
                // collapse of its own.
                m_changing = true;
                it->setExpanded(false);
                m_changing = false;
                return;
            }
            OnExpanded(this, n);
        });
    });
    // Mirror of the expanding handler: a refused collapse opens the item again with the flag set.
    connect(tree(), &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem* it) {
        if (m_changing)
            return;
        guarded(this, [&] {
            TreeNode* n = m_items->nodeOf(it);
            bool allow = true;
            OnCollapsing(this, n, allow);
            if (!allow) {
                m_changing = true;
                it->setExpanded(true);
                m_changing = false;
                return;
            }
            OnCollapsed(this, n);
        });
    });
    connect(tree(), &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* it) {
        if (m_changing || !OnEdited)
            return;
        guarded(this, [&] {
            QString s = it->text(0);
            OnEdited(this, m_items->nodeOf(it), s);
            // The handler may alter s. Only a changed text is written back, and under the flag,
            // because setText raises itemChanged and would call OnEdited again.
            if (s != it->text(0)) {
                m_changing = true;
                it->setText(0, s);
                m_changing = false;
            }
        });
    });
}

TreeView::~TreeView()
{
    markDestroying();
    // Silences the four signal handlers above, so that tearing down the widget and its items
    // raises no events on a half-destroyed view.
    m_changing = true;
}

QTreeWidget* TreeView::tree() const { return static_cast<QTreeWidget*>(m_widget.data()); }

// Copies the other tree's nodes by way of their text form, so texts and levels carry over, while
// data and image indexes do not. The view keeps its own TreeNodes object.
void TreeView::setItems(TreeNodes* n)
{
    if (n && n != m_items)
        m_items->setNodesText(n->nodesText());
}

TreeNode* TreeView::selected() const { return m_items->nodeOf(tree()->currentItem()); }

// Null clears the current item without asking OnChanging. For a node the handler is asked first,
// and a refusal leaves the current item as it was.
void TreeView::setSelected(TreeNode* n)
{
    if (!n) {
        tree()->setCurrentItem(nullptr);
        return;
    }
    bool allow = true;
    OnChanging(this, n, allow);
    if (allow)
        tree()->setCurrentItem(n->qitem());
}

void TreeView::setImages(ImageList* l)
{
    m_images = l;
    for (QTreeWidgetItemIterator it(tree()); *it; ++it)
        refreshIcon(m_items->nodeOf(*it));
}

// Without an image list the node gets an empty icon, which also removes an earlier one. Null nodes
// are ignored, so callers need not test the lookup.
void TreeView::refreshIcon(TreeNode* node)
{
    if (node)
        node->qitem()->setIcon(0, m_images ? m_images->icon(node->imageIndex()) : QIcon());
}

void TreeView::setReadOnly(bool on)
{
    m_readOnly = on;
    // Qt keeps editability per item, so existing items are switched one by one; make gives later
    // nodes the matching flag.
    for (QTreeWidgetItemIterator it(tree()); *it; ++it)
        (*it)->setFlags(on ? (*it)->flags() & ~Qt::ItemIsEditable : (*it)->flags() | Qt::ItemIsEditable);
}

bool TreeView::showRoot() const { return tree()->rootIsDecorated(); }
void TreeView::setShowRoot(bool on) { tree()->setRootIsDecorated(on); }

void TreeView::setShowButtons(bool on)
{
    m_showButtons = on;
    tree()->setItemsExpandable(true);
}

void TreeView::fullExpand() { tree()->expandAll(); }
void TreeView::fullCollapse() { tree()->collapseAll(); }
// The coordinates are those of the viewport. Empty space gives null.
TreeNode* TreeView::getNodeAt(int x, int y) const { return m_items->nodeOf(tree()->itemAt(x, y)); }

// ---- ListItem

ListItem::ListItem(ListItems* owner, QTreeWidgetItem* item) : Persistent(owner), m_item(item)
{
    m_subItems = new Strings(this);
    // Changes to the sub items reach the row only through this hook.
    m_subItems->onChanged = [this] { syncSubItems(); };
}

// Column 0 holds the caption, so sub item i goes to column i + 1.
void ListItem::syncSubItems()
{
    for (int i = 0; i < m_subItems->count(); ++i)
        m_item->setText(i + 1, m_subItems->get(i));
    // Blanks cells left over from a longer list. If three sub items shrink to one, the row still
    // has four cells, and columns 2 and 3 are emptied.
    for (int i = m_subItems->count() + 1; i < m_item->columnCount(); ++i)
        m_item->setText(i, QString());
}

QString ListItem::caption() const { return m_item->text(0); }
void ListItem::setCaption(const QString& c) { m_item->setText(0, c); }

// The icon is looked up at the moment of the call, from the large images in vsIcon and from the
// small images in the other styles.
void ListItem::setImageIndex(int i)
{
    m_imageIndex = i;
    auto* v = static_cast<ListItems*>(parent())->view();
    ImageList* l = v->viewStyle() == vsIcon ? v->largeImages() : v->smallImages();
    m_item->setIcon(0, l ? l->icon(i) : QIcon());
}

bool ListItem::checked() const { return m_item->checkState(0) == Qt::Checked; }
void ListItem::setChecked(bool on) { m_item->setCheckState(0, on ? Qt::Checked : Qt::Unchecked); }
bool ListItem::selected() const { return m_item->isSelected(); }
void ListItem::setSelected(bool on) { m_item->setSelected(on); }
// An item outside a tree gives -1, which ListItems::item rejects with an index error.
int ListItem::index() const { return m_item->treeWidget() ? m_item->treeWidget()->indexOfTopLevelItem(m_item) : -1; }
// Deletes this object; the pointer is dead after the call.
void ListItem::remove() { static_cast<ListItems*>(parent())->remove(index()); }

// ---- ListItems

ListItems::ListItems(ListView* view) : Persistent(view), m_view(view) { }

int ListItems::count() const { return int(m_list.size()); }

ListItem* ListItems::item(int index) const
{
    if (index < 0 || index >= count())
        throw indexError(index);
    return m_list[size_t(index)];
}

ListItem* ListItems::add() { return insert(count()); }

// Puts the entry at the same index in the widget and in m_list, since the other methods rely on
// both having the same order. An index outside the range is moved to the nearest end.
ListItem* ListItems::insert(int index)
{
    index = std::clamp(index, 0, count());
    auto* it = new QTreeWidgetItem();
    // Qt draws a check box only for items that have a check state, so a new item needs one from
    // the start.
    if (m_view->checkboxes())
        it->setCheckState(0, Qt::Unchecked);
    m_view->tree()->insertTopLevelItem(index, it);
    auto* li = new ListItem(this, it);
    m_list.insert(m_list.begin() + index, li);
    return li;
}

void ListItems::remove(int index)
{
    // Raises on a bad index before anything is changed.
    ListItem* li = item(index);
    m_list.erase(m_list.begin() + index);
    // The list entry is already gone here, so a signal raised by the deletion cannot find the
    // wrapper. The wrapper itself is deleted last because it supplies the item pointer.
    delete li->qitem();
    delete li;
}

void ListItems::clear()
{
    for (ListItem* li : m_list)
        delete li;
    // Has to precede tree()->clear(), whose signals may search the list through itemOf and would
    // read deleted items.
    m_list.clear();
    m_view->tree()->clear();
}

// Searches linearly and compares only pointers; null or a foreign item gives null.
ListItem* ListItems::itemOf(QTreeWidgetItem* item) const
{
    for (ListItem* li : m_list)
        if (li->qitem() == item)
            return li;
    return nullptr;
}

// A caption "a" with sub items "b" and "c" becomes "a", "b" and "c" joined by tabs. Tabs and line
// breaks are separators, so a cell that contains one does not come back whole.
QString ListItems::itemsText() const
{
    QString out;
    for (ListItem* li : m_list) {
        QStringList cells { li->caption() };
        cells += li->subItems()->toStringList();
        out += cells.join(u'\t') + QLatin1String("\r\n");
    }
    return out;
}

// Replaces all items, so earlier item pointers are dead. The first cell becomes the caption and
// the rest the sub items; a line without tabs gives an item with none.
void ListItems::setItemsText(const QString& text)
{
    clear();
    for (const QString& line : text.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")), Qt::SkipEmptyParts)) {
        const QStringList cells = line.split(u'\t');
        ListItem* li = add();
        li->setCaption(cells.value(0));
        li->subItems()->setStringList(cells.mid(1));
    }
}

// ---- ListView

ListView::ListView(QObject* owner) : Control(owner, new QTreeWidget())
{
    m_widget->resize(250, 150);
    m_color = clWindow;
    tree()->setRootIsDecorated(false);
    tree()->setColumnCount(1);
    watch(tree()->viewport());
    m_columns = new Collection(this, QStringLiteral("TListColumn"));
    // Changes to the column collection rebuild the header through this hook.
    m_columns->onChanged = [this](CollectionItem*) { syncColumns(); };
    m_items = new ListItems(this);
    setViewStyle(vsIcon);
    connect(tree(), &QTreeWidget::itemSelectionChanged, this, [this] {
        if (m_syncing || loading())
            return;
        guarded(this, [this] {
            // With several rows selected the event gets the first one Qt lists. An emptied
            // selection is reported as a null item and false.
            ListItem* s = selected();
            OnSelectItem(this, s, s != nullptr);
        });
    });
    connect(tree(), &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* it) {
        if (!m_syncing && !loading())
            guarded(this, [&] { OnChange(this, m_items->itemOf(it)); });
    });
}

ListView::~ListView()
{
    markDestroying();
    m_syncing = true;
}

QTreeWidget* ListView::tree() const { return static_cast<QTreeWidget*>(m_widget.data()); }

void ListView::setItems(ListItems* i)
{
    // Only captions and sub items are copied, as text; check states, images and data stay behind.
    if (i && i != m_items)
        m_items->setItemsText(i->itemsText());
}

void ListView::syncColumns()
{
    // Captions live in column 0, so one column remains even when none is defined.
    const int n = std::max(1, m_columns->count());
    tree()->setColumnCount(n);
    QStringList headers;
    for (int i = 0; i < m_columns->count(); ++i) {
        auto* c = qobject_cast<ListColumn*>(m_columns->item(i));
        headers << (c ? c->caption() : QString());
        if (c) {
            tree()->setColumnWidth(i, c->width());
            tree()->headerItem()->setTextAlignment(i, c->alignment() == 1 ? Qt::AlignRight : c->alignment() == 2 ? Qt::AlignHCenter : Qt::AlignLeft);
        }
    }
    // With no columns defined, a single empty label replaces the caption a deleted column may have
    // left in the header.
    tree()->setHeaderLabels(headers.isEmpty() ? QStringList(QString()) : headers);
}

void ListView::setViewStyle(int s)
{
    m_viewStyle = s;
    // The header shows only when both hold: the style is vsReport and headers are wanted.
    tree()->setHeaderHidden(s != vsReport || !m_showHeaders);
}

void ListView::setCheckboxes(bool on)
{
    m_checkboxes = on;
    for (int i = 0; i < m_items->count(); ++i) {
        QTreeWidgetItem* it = m_items->item(i)->qitem();
        // Reading the state of an item without one gives Unchecked, and writing that back stores a
        // real value, which makes the box appear. Items already checked stay checked.
        if (on)
            it->setCheckState(0, it->checkState(0));
        else
            it->setData(0, Qt::CheckStateRole, QVariant());
    }
}

void ListView::setMultiSelect(bool on)
{
    m_multiSelect = on;
    tree()->setSelectionMode(on ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
}

void ListView::setShowColumnHeaders(bool on)
{
    m_showHeaders = on;
    // Lets setViewStyle decide again, as the header depends on the style too.
    setViewStyle(m_viewStyle);
}

ListItem* ListView::selected() const
{
    const auto sel = tree()->selectedItems();
    return sel.isEmpty() ? nullptr : m_items->itemOf(sel.first());
}

void ListView::setSelected(ListItem* i)
{
    // Muted so that moving from one item to another does not first report an empty selection. The
    // new selection below is made with the flag off and is reported.
    m_syncing = true;
    tree()->clearSelection();
    m_syncing = false;
    if (i) {
        tree()->setCurrentItem(i->qitem());
        i->setSelected(true);
    }
}

int ListView::itemIndex() const
{
    ListItem* s = selected();
    return s ? s->index() : -1;
}

// A negative index clears the selection. An index past the end raises before the old selection is
// touched.
void ListView::setItemIndex(int i) { setSelected(i < 0 ? nullptr : m_items->item(i)); }
int ListView::selCount() const { return int(tree()->selectedItems().size()); }

// ---- StringGrid

StringGrid::StringGrid(QObject* owner) : Control(owner, new QTableWidget(5, 5))
{
    m_widget->resize(320, 120);
    m_color = clWindow;
    // Qt's own headers are hidden because the fixed rows and columns are ordinary cells that
    // styleFixed colours.
    table()->horizontalHeader()->hide();
    table()->verticalHeader()->hide();
    table()->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table()->setSelectionMode(QAbstractItemView::SingleSelection);
    watch(table()->viewport());
    setDefaultColWidth(64);
    setDefaultRowHeight(24);
    styleFixed();
    // Qt passes row before column, while the events take column before row. Rows or columns below
    // zero mean that no cell is current, and nothing is asked.
    connect(table(), &QTableWidget::currentCellChanged, this, [this](int r, int c, int pr, int pc) {
        if (m_syncing || loading() || r < 0 || c < 0)
            return;
        guarded(this, [&] {
            bool can = true;
            OnSelectCell(this, c, r, can);
            // The move has already happened, so a refusal goes back to the previous cell, with the
            // flag set so that the way back is not asked about. If there was no previous cell, the
            // new one stays current.
            if (!can && pr >= 0 && pc >= 0) {
                m_syncing = true;
                table()->setCurrentCell(pr, pc);
                m_syncing = false;
            }
        });
    });
    connect(table(), &QTableWidget::cellChanged, this, [this](int r, int c) {
        // Cells written by setCell or styled by styleFixed run under the flag and are not
        // reported.
        if (!m_syncing && !loading())
            guarded(this, [&] { OnSetEditText(this, c, r, cell(c, r)); });
    });
}

QTableWidget* StringGrid::table() const { return static_cast<QTableWidget*>(m_widget.data()); }
int StringGrid::colCount() const { return table()->columnCount(); }
int StringGrid::rowCount() const { return table()->rowCount(); }

void StringGrid::setColCount(int n)
{
    table()->setColumnCount(std::max(0, n));
    for (int c = 0; c < colCount(); ++c)
        if (table()->columnWidth(c) == 0 || table()->columnWidth(c) == 100)
            table()->setColumnWidth(c, m_defaultColWidth);
    // Restyles at the end, because added columns bring cells that do not yet look or behave as
    // fixed.
    styleFixed();
}

void StringGrid::setRowCount(int n)
{
    table()->setRowCount(std::max(0, n));
    // Rows of height 0 get the default height; other heights are kept.
    for (int r = 0; r < rowCount(); ++r)
        table()->setRowHeight(r, table()->rowHeight(r) ? table()->rowHeight(r) : m_defaultRowHeight);
    styleFixed();
}

void StringGrid::setFixedCols(int n)
{
    m_fixedCols = std::max(0, n);
    styleFixed();
}

void StringGrid::setFixedRows(int n)
{
    m_fixedRows = std::max(0, n);
    styleFixed();
}

// Applies the width to existing columns as well, overwriting widths set one by one.
void StringGrid::setDefaultColWidth(int w)
{
    m_defaultColWidth = w;
    table()->horizontalHeader()->setDefaultSectionSize(w);
    for (int c = 0; c < colCount(); ++c)
        table()->setColumnWidth(c, w);
}

void StringGrid::setDefaultRowHeight(int h)
{
    m_defaultRowHeight = h;
    // Lowered before the default is set, so that Qt's usual minimum does not stand against a small
    // height.
    table()->verticalHeader()->setMinimumSectionSize(1);
    table()->verticalHeader()->setDefaultSectionSize(h);
    for (int r = 0; r < rowCount(); ++r)
        table()->setRowHeight(r, h);
}

// Translates option bits into table settings. For example, goEditing with goRowSelect is 1024 +
// 4096 = 5120, which gives editing, whole-row selection of one row at a time and no grid lines.
// Fixed cells stay uneditable, as styleFixed withholds the flag from them.
void StringGrid::setOptions(int o)
{
    m_options = o;
    table()->setEditTriggers(o & goEditing ? QAbstractItemView::AllEditTriggers : QAbstractItemView::NoEditTriggers);
    table()->setSelectionBehavior(o & goRowSelect ? QAbstractItemView::SelectRows : QAbstractItemView::SelectItems);
    table()->setSelectionMode(o & goRangeSelect ? QAbstractItemView::ContiguousSelection : QAbstractItemView::SingleSelection);
    // Qt has one switch for both directions, so either line bit turns the whole grid on.
    table()->setShowGrid(o & (goVertLine | goHorzLine));
}

// Gives the cells in fixed rows and columns the button colour and takes selection and editing from
// them; other cells that have an item get the normal look back. In a 5 by 5 grid with one fixed
// row and column, 9 cells are fixed. The flag is cleared at the end, not restored, so do not call
// this while relying on it being set.
void StringGrid::styleFixed()
{
    m_syncing = true;
    const QBrush face(toQColor(clBtnFace));
    for (int r = 0; r < rowCount(); ++r)
        for (int c = 0; c < colCount(); ++c) {
            const bool fixed = r < m_fixedRows || c < m_fixedCols;
            QTableWidgetItem* it = table()->item(r, c);
            // A missing item already looks and behaves as a normal cell, so none is created for
            // it.
            if (!fixed && !it)
                continue;
            if (!it) {
                it = new QTableWidgetItem();
                table()->setItem(r, c, it);
            }
            it->setBackground(fixed ? face : QBrush());
            it->setFlags(fixed ? Qt::ItemIsEnabled : Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable);
        }
    m_syncing = false;
}

// Takes the column first, unlike the Qt table calls, which take the row first.
void StringGrid::check(int col, int row) const
{
    if (col < 0 || row < 0 || col >= colCount() || row >= rowCount())
        throw rtti::Error(QStringLiteral("Grid index out of range"), QStringLiteral("EInvalidGridOperation"));
}

QString StringGrid::cell(int col, int row) const
{
    check(col, row);
    const QTableWidgetItem* it = table()->item(row, col);
    // Cells that were never filled have no item and read as empty text.
    return it ? it->text() : QString();
}

void StringGrid::setCell(int col, int row, const QString& s)
{
    check(col, row);
    m_syncing = true;
    QTableWidgetItem* it = table()->item(row, col);
    if (!it) {
        it = new QTableWidgetItem();
        // The table takes ownership of the item.
        table()->setItem(row, col, it);
    }
    it->setText(s);
    m_syncing = false;
}

int StringGrid::colWidth(int col) const
{
    if (col < 0 || col >= colCount())
        throw rtti::Error(QStringLiteral("Grid index out of range"), QStringLiteral("EInvalidGridOperation"));
    return table()->columnWidth(col);
}

void StringGrid::setColWidth(int col, int w)
{
    if (col < 0 || col >= colCount())
        throw rtti::Error(QStringLiteral("Grid index out of range"), QStringLiteral("EInvalidGridOperation"));
    table()->setColumnWidth(col, w);
}

int StringGrid::rowHeight(int row) const
{
    if (row < 0 || row >= rowCount())
        throw rtti::Error(QStringLiteral("Grid index out of range"), QStringLiteral("EInvalidGridOperation"));
    return table()->rowHeight(row);
}

void StringGrid::setRowHeight(int row, int h)
{
    if (row < 0 || row >= rowCount())
        throw rtti::Error(QStringLiteral("Grid index out of range"), QStringLiteral("EInvalidGridOperation"));
    table()->setRowHeight(row, h);
}

int StringGrid::col() const { return table()->currentColumn(); }
int StringGrid::row() const { return table()->currentRow(); }

void StringGrid::setCol(int c)
{
    // With no current cell row() is -1, so row 0 stands in for the test. A grid without rows
    // therefore raises.
    check(c, std::max(0, row()));
    // Keeps the row out of the fixed area: with one fixed row and no current cell, max(1, -1)
    // selects row 1. The move can still be refused by OnSelectCell.
    table()->setCurrentCell(std::max(m_fixedRows, row()), c);
}

void StringGrid::setRow(int r)
{
    check(std::max(0, col()), r);
    // Mirror of setCol: the column is raised to the first one that is not fixed.
    table()->setCurrentCell(r, std::max(m_fixedCols, col()));
}

QStringList StringGrid::rowCells(int row) const
{
    QStringList out;
    for (int c = 0; c < colCount(); ++c)
        out << cell(c, row);
    return out;
}

void StringGrid::setRowCells(int row, const QStringList& cells)
{
    // The grid's width decides: surplus cells are ignored and missing ones blank their column.
    // Three cells for five columns leave the last two empty.
    for (int c = 0; c < colCount(); ++c)
        setCell(c, row, cells.value(c));
}

} // namespace vmo::vcl
