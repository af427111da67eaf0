/*
 * Builds a Qt tree from a flat data set whose rows name their parent by key. rebuild() fetches all
 * rows, matches parent values to keys through the texts of keyText(), and fills the node lists
 * from which index(), parent() and rowCount() answer. Each model index carries its node number as
 * internal id, so it is good only until the next rebuild. Edits and drops are written to the data
 * set, never to the nodes; the shape changes when a notification leads to another rebuild. A drag
 * travels as data set row numbers, from mimeData() to dropMimeData() and on to moveNode().
 */
#include "platform/db/models/tree_model.h"

#include "platform/db/client/db_error.h"

#include "platform/vcl/component.h"

#include <QHash>

#include <cmath>
#include <QMimeData>

namespace vmo::db {

using client::Cell;

namespace {
const char* const mimeType = "application/x-velmora-tree-rows";
}

DataSetTreeModel::DataSetTreeModel(QObject* parent) : QAbstractItemModel(parent) { }

DataSet* DataSetTreeModel::dataSet() const
{
    return dataSource() ? dataSource()->activeDataSet() : nullptr;
}

// This setter and the three after it rebuild at once, and with an active data set each rebuild
// fetches all rows. Setting all four costs four rebuilds.
void DataSetTreeModel::setKeyField(const QString& f)
{
    m_keyField = f;
    rebuild();
}

void DataSetTreeModel::setParentField(const QString& f)
{
    m_parentField = f;
    rebuild();
}

void DataSetTreeModel::setRootValue(const Variant& v)
{
    m_rootValue = v;
    rebuild();
}

void DataSetTreeModel::setColumns(std::vector<ColumnSpec> columns)
{
    m_specs = std::move(columns);
    rebuild();
}

// With specs, hidden or unknown columns keep a null entry so that column numbers match spec
// positions. Without specs the tree has a single column: the first visible string field, or else
// the first visible field that is neither key nor parent. For an integer ID, an integer PARENT and
// a string NAME that is NAME.
void DataSetTreeModel::resolveColumns()
{
    m_fields.clear();
    DataSet* ds = dataSet();
    if (!ds)
        return;
    if (!m_specs.empty()) {
        for (const ColumnSpec& c : m_specs)
            m_fields.emplace_back(c.visible ? ds->findField(c.fieldName) : nullptr);
        return;
    }
    Field* chosen = nullptr;
    for (Field* f : ds->fields())
        if (f->visible() && f->kind() == client::ValueKind::String) {
            chosen = f;
            break;
        }
    if (!chosen)
        for (Field* f : ds->fields())
            if (f->visible() && f->fieldName().compare(m_keyField, Qt::CaseInsensitive) != 0
                && f->fieldName().compare(m_parentField, Qt::CaseInsensitive) != 0) {
                chosen = f;
                break;
            }
    if (chosen)
        m_fields.emplace_back(chosen);
}

// Gives keys a common text, so that a parent value matches a key held in another numeric type:
// integer 5, float 5.0 and decimal 5.00 all become "i:5". The prefix keeps kinds apart, so the
// text "5" becomes "t:5" and does not match them. An empty result means NULL, and rebuild() relies
// on that.
QString DataSetTreeModel::keyText(const Cell& c) const
{
    switch (c.type) {
    case Cell::Null:
        return QString();
    case Cell::Int: {
        // Built without QString::arg: every row's key and parent pass here at each rebuild.
        int64_t v = 0;
        // Scaling to a whole number and back shows whether a fraction was lost. 5.00 stored as 500
        // gives 5, then 500 again, and is written as "i:5"; 5.25 does not come back as 525 and
        // falls through to the "n:" form.
        if (c.scale != 0 && client::rescale(c.i, c.scale, 0, v)) {
            int64_t back = 0;
            if (client::rescale(v, 0, c.scale, back) && back == c.i)
                return QLatin1String("i:") + QString::number(v);
        }
        return c.scale == 0 ? QLatin1String("i:") + QString::number(c.i) : QStringLiteral("n:") + client::scaledToText(c.i, c.scale);
    }
    case Cell::Float:
        // Below 9e15 a double holds every whole number exactly and the cast to qint64 fits. NaN
        // fails the first test and infinity the second, so both take the "f:" form.
        if (c.f == std::floor(c.f) && std::fabs(c.f) < 9e15)
            return QStringLiteral("i:%1").arg(qint64(c.f));
        // 17 significant digits are enough to tell any two different doubles apart.
        return QStringLiteral("f:%1").arg(c.f, 0, 'g', 17);
    case Cell::Text:
        return QStringLiteral("t:") + c.text;
    case Cell::Bytes:
        return QStringLiteral("b:") + QString::fromLatin1(c.bytes.toHex());
    case Cell::Bool:
        return QStringLiteral("i:%1").arg(c.i);
    default:
        // The type number is part of the text, so the same stored integer in two such types gives
        // two different keys.
        return QStringLiteral("d:%1:%2").arg(int(c.type)).arg(c.i);
    }
}

// Works in three passes: index the rows by key, sort each row under its parent or into the top
// list, then walk from the top to place each row once. aboutToRebuild goes out while the old nodes
// can still be read, and rebuilt once the new ones are complete.
void DataSetTreeModel::rebuild()
{
    // Drops a nested call, such as one arriving while fetchAll() runs; it would otherwise start a
    // second reset inside the open one.
    if (m_rebuilding)
        return;
    m_rebuilding = true;
    emit aboutToRebuild();
    beginResetModel();
    m_nodes.clear();
    m_top.clear();
    m_nodeOfRow.clear();
    resolveColumns();
    DataSet* ds = dataSet();
    Field* key = ds && !m_keyField.isEmpty() ? ds->findField(m_keyField) : nullptr;
    Field* parent = ds && !m_parentField.isEmpty() ? ds->findField(m_parentField) : nullptr;
    if (ds) {
        // All rows are needed, since a parent may come later in the data set than its children. If
        // the fetch fails, the tree is built from the rows cached so far.
        vcl::guarded(dataSource(), [&] { ds->fetchAll(); });
        const int n = ds->recordCount();
        m_nodes.resize(size_t(n));
        m_nodeOfRow.assign(size_t(n), -1);
        const QString root = m_rootValue.isEmptyOrNull() ? QString() : keyText(cellOf(m_rootValue));
        QHash<QString, int> byKey;
        std::vector<QString> parents(static_cast<size_t>(n));
        for (int r = 0; r < n; ++r) {
            m_nodes[size_t(r)].row = r;
            // Node numbers equal data set row numbers here; the other methods still go through
            // m_nodeOfRow and Node::row.
            m_nodeOfRow[size_t(r)] = r;
            if (key) {
                const QString k = keyText(ds->cellAt(r, key->columnIndex()));
                // The first row with a key wins. A later duplicate still becomes a node but gets
                // no children, and a row with a NULL key can have none either.
                if (!k.isEmpty() && !byKey.contains(k))
                    byKey.insert(k, r);
            }
            if (parent)
                parents[size_t(r)] = keyText(ds->cellAt(r, parent->columnIndex()));
        }
        // Who hangs where, before the walk that guarantees each row once.
        std::vector<std::vector<int>> kids(static_cast<size_t>(n));
        std::vector<int> top;
        for (int r = 0; r < n; ++r) {
            const QString& p = parents[size_t(r)];
            // A row goes to the top when its parent is NULL, equals the root value, matches no
            // key, or is the row itself. With (key, parent) rows (1, NULL), (2, 1), (3, 9) and (4,
            // 4), keys 1, 3 and 4 are top nodes and 2 hangs under 1.
            const int pr = p.isEmpty() || p == root ? -1 : byKey.value(p, -1);
            if (pr < 0 || pr == r)
                top.push_back(r);
            else
                kids[size_t(pr)].push_back(r);
        }
        std::vector<char> placed(static_cast<size_t>(n), 0);
        auto place = [&](int start, int under) {
            // Depth-first without recursion, so deep or cyclic data cannot overflow the stack.
            std::vector<std::pair<int, int>> stack { { start, under } };
            while (!stack.empty()) {
                // Copied out of the stack, because pop_back() destroys the element.
                auto [r, p] = stack.back();
                stack.pop_back();
                if (placed[size_t(r)])
                    continue;
                placed[size_t(r)] = 1;
                Node& node = m_nodes[size_t(r)];
                node.parent = p;
                if (p < 0) {
                    // position must equal the node's place in its parent's list, as parent() and
                    // indexOfRow() build indexes from it without searching.
                    node.position = int(m_top.size());
                    m_top.push_back(r);
                } else {
                    node.position = int(m_nodes[size_t(p)].children.size());
                    m_nodes[size_t(p)].children.push_back(r);
                }
                const auto& ks = kids[size_t(r)];
                // Pushed in reverse so that they are popped, and therefore placed, in data set
                // order.
                for (auto it = ks.rbegin(); it != ks.rend(); ++it)
                    if (!placed[size_t(*it)])
                        stack.emplace_back(*it, r);
            }
        };
        for (int r : top)
            place(r, -1);
        // Rows still unplaced belong to a cycle or hang below one. If rows 0 and 1 name each other
        // as parent, row 0 becomes a top node here and row 1 its child; the link back to row 0 is
        // dropped because it is already placed.
        for (int r = 0; r < n; ++r)
            if (!placed[size_t(r)])
                place(r, -1);
    }
    endResetModel();
    // Cleared before the signals, so a listener may trigger a new rebuild.
    m_rebuilding = false;
    emit rebuilt();
    if (ds && ds->currentRow() >= 0)
        emit currentRowChanged(ds->currentRow());
}

const DataSetTreeModel::Node* DataSetTreeModel::nodeOf(const QModelIndex& index) const
{
    if (!index.isValid())
        return nullptr;
    const int n = int(index.internalId());
    return n >= 0 && n < int(m_nodes.size()) ? &m_nodes[size_t(n)] : nullptr;
}

QModelIndex DataSetTreeModel::index(int row, int column, const QModelIndex& parent) const
{
    if (row < 0 || column < 0 || column >= columnCount())
        return QModelIndex();
    const std::vector<int>* list = &m_top;
    if (parent.isValid()) {
        const Node* p = nodeOf(parent);
        if (!p)
            return QModelIndex();
        list = &p->children;
    }
    if (row >= int(list->size()))
        return QModelIndex();
    // The id is the node number, not the row within the parent; nodeOf() depends on it.
    return createIndex(row, column, quintptr((*list)[size_t(row)]));
}

QModelIndex DataSetTreeModel::parent(const QModelIndex& child) const
{
    const Node* n = nodeOf(child);
    if (!n || n->parent < 0)
        return QModelIndex();
    const Node& p = m_nodes[size_t(n->parent)];
    // Column 0 whatever the child's column, since only column 0 has children in rowCount().
    return createIndex(p.position, 0, quintptr(n->parent));
}

int DataSetTreeModel::rowCount(const QModelIndex& parent) const
{
    if (!parent.isValid())
        return int(m_top.size());
    if (parent.column() > 0)
        return 0;
    const Node* n = nodeOf(parent);
    return n ? int(n->children.size()) : 0;
}

int DataSetTreeModel::columnCount(const QModelIndex&) const
{
    // At least one column even when no field was found; otherwise index() would refuse every node.
    return std::max<int>(1, int(m_specs.empty() ? m_fields.size() : m_specs.size()));
}

QVariant DataSetTreeModel::data(const QModelIndex& index, int role) const
{
    const Node* n = nodeOf(index);
    DataSet* ds = dataSet();
    if (!n || !ds || index.column() >= int(m_fields.size()))
        return QVariant();
    Field* f = m_fields[size_t(index.column())].data();
    if (!f || f->columnIndex() < 0)
        return QVariant();
    if (role == Qt::DisplayRole)
        return f->displayTextOf(ds->cellAt(n->row, f->columnIndex()));
    if (role == Qt::EditRole)
        return f->editTextOf(ds->cellAt(n->row, f->columnIndex()));
    return QVariant();
}

QVariant DataSetTreeModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QVariant();
    if (section < int(m_specs.size()) && !m_specs[size_t(section)].caption.isEmpty())
        return m_specs[size_t(section)].caption;
    if (section < int(m_fields.size()) && m_fields[size_t(section)])
        return m_fields[size_t(section)]->displayLabel();
    return QVariant();
}

Qt::ItemFlags DataSetTreeModel::flags(const QModelIndex& index) const
{
    // The invalid index accepts drops too: dropping on the empty area moves a node to the top
    // level.
    Qt::ItemFlags fl = Qt::ItemIsDropEnabled;
    if (!index.isValid())
        return fl;
    fl |= Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsDragEnabled;
    Field* f = index.column() < int(m_fields.size()) ? m_fields[size_t(index.column())].data() : nullptr;
    if (f && !f->readOnly() && dataSource() && dataSource()->autoEdit())
        fl |= Qt::ItemIsEditable;
    return fl;
}

int DataSetTreeModel::dataRow(const QModelIndex& index) const
{
    const Node* n = nodeOf(index);
    return n ? n->row : -1;
}

// Takes a data set row, not a position under a parent, and gives an invalid index when the row has
// no node.
QModelIndex DataSetTreeModel::indexOfRow(int dataRow, int column) const
{
    if (dataRow < 0 || dataRow >= int(m_nodeOfRow.size()))
        return QModelIndex();
    const int n = m_nodeOfRow[size_t(dataRow)];
    if (n < 0)
        return QModelIndex();
    return createIndex(m_nodes[size_t(n)].position, column, quintptr(n));
}

// Returns the key's real value, not the matching text of keyText(); null when the index has no
// node or the key field is not found.
Variant DataSetTreeModel::keyOf(const QModelIndex& index) const
{
    DataSet* ds = dataSet();
    const Node* n = nodeOf(index);
    Field* key = ds ? ds->findField(m_keyField) : nullptr;
    if (!n || !key)
        return Variant::null();
    return variantOf(ds->cellAt(n->row, key->columnIndex()), key->kind());
}

bool DataSetTreeModel::setCurrent(const QModelIndex& index)
{
    DataSet* ds = dataSet();
    const int row = dataRow(index);
    const bool ok = gotoRowFromView(dataSource(), row);
    // An invalid index gives row -1, for which no move is tried and no signal sent.
    if (!ok && ds && row >= 0)
        emit currentRowChanged(ds->currentRow()); // the view goes back where the data set is
    return ok;
}

bool DataSetTreeModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    DataSet* ds = dataSet();
    const int row = dataRow(index);
    if (role != Qt::EditRole || !ds || row < 0 || index.column() >= int(m_fields.size()))
        return false;
    Field* f = m_fields[size_t(index.column())].data();
    if (!f)
        return false;
    return editFromView(dataSource(), row, f, value.toString(), m_immediatePost);
}

// Lists every descendant before its ancestor, with the node's own row last. Each node is pushed
// twice: the first pop queues its children, the second writes its row. For A with children B and C
// the result is C, B, A, as siblings come out in reverse.
std::vector<int> DataSetTreeModel::subtreeRows(int dataRow) const
{
    std::vector<int> out;
    if (dataRow < 0 || dataRow >= int(m_nodeOfRow.size()) || m_nodeOfRow[size_t(dataRow)] < 0)
        return out;
    // Without recursion: deep trees cannot overflow the stack.
    std::vector<std::pair<int, bool>> stack { { m_nodeOfRow[size_t(dataRow)], false } };
    while (!stack.empty()) {
        const auto [node, childrenDone] = stack.back();
        stack.pop_back();
        if (childrenDone) {
            out.push_back(m_nodes[size_t(node)].row);
            continue;
        }
        stack.emplace_back(node, true);
        for (int child : m_nodes[size_t(node)].children)
            stack.emplace_back(child, false);
    }
    return out;
}

// A node counts as its own descendant, so moveNode() also refuses a drop on itself. The climb ends
// because rebuild() places each node once, which leaves no cycle in the parent links.
bool DataSetTreeModel::isDescendant(int node, int ancestor) const
{
    for (int n = node; n >= 0; n = m_nodes[size_t(n)].parent)
        if (n == ancestor)
            return true;
    return false;
}

// Both arguments are data set rows; a negative new parent means the top level and writes the root
// value. Failures are thrown, so a call from Qt has to be wrapped as in dropMimeData(). All checks
// come before the first change to the data set.
void DataSetTreeModel::moveNode(int dataRow, int newParentDataRow)
{
    DataSet* ds = dataSet();
    if (!ds || dataRow < 0 || dataRow >= int(m_nodes.size()))
        throw DbError(QStringLiteral("No such node"));
    Field* key = ds->findField(m_keyField);
    Field* parent = ds->findField(m_parentField);
    if (!key || !parent)
        throw DbError(QStringLiteral("The tree has no key or parent field"));
    if (newParentDataRow >= 0 && isDescendant(m_nodeOfRow[size_t(newParentDataRow)], m_nodeOfRow[size_t(dataRow)]))
        throw DbError(QStringLiteral("A group cannot be moved into itself or its own subgroups"));
    // Copied before gotoRow(), which may post a pending edit and so change rows or rebuild the
    // tree.
    const Cell newParent = newParentDataRow < 0 ? cellOf(m_rootValue) : ds->cellAt(newParentDataRow, key->columnIndex());
    ds->gotoRow(dataRow);
    ds->edit();
    parent->setCell(newParent);
    // The nodes are left alone; the tree follows when the data set reports the posted row to
    // dataSetRowChanged().
    ds->post();
}

QStringList DataSetTreeModel::mimeTypes() const
{
    return { QString::fromLatin1(mimeType) };
}

QMimeData* DataSetTreeModel::mimeData(const QModelIndexList& indexes) const
{
    QStringList rows;
    // A selected row can supply one index per column, so only column 0 counts and no row is listed
    // twice. Rows 3 and 7 travel as "3,7". Without an allowDrag callback every node may be
    // dragged.
    for (const QModelIndex& i : indexes)
        if (i.column() == 0 && dataRow(i) >= 0 && (!allowDrag || allowDrag(dataRow(i))))
            rows << QString::number(dataRow(i));
    if (rows.isEmpty())
        return nullptr; // nothing may be dragged: no drag starts
    auto* m = new QMimeData;
    m->setData(QString::fromLatin1(mimeType), rows.join(u',').toLatin1());
    return m;
}

// The position between siblings is ignored, as order comes from the data set; only the parent
// matters, and an invalid one gives target -1, the top level. The target is held as a row number
// because each move can rebuild the tree and make the parent index stale.
bool DataSetTreeModel::dropMimeData(const QMimeData* data, Qt::DropAction action, int, int, const QModelIndex& parent)
{
    if (action != Qt::MoveAction || !data->hasFormat(QString::fromLatin1(mimeType)))
        return false;
    const QList<QByteArray> rows = data->data(QString::fromLatin1(mimeType)).split(',');
    // Keys first: moving a row rebuilds the tree and renumbers nothing in the data set.
    const int target = dataRow(parent);
    bool ok = true;
    for (const QByteArray& r : rows) {
        bool numeric = false;
        const int row = r.toInt(&numeric);
        if (!numeric)
            continue;
        if (allowMove && !allowMove(row, target))
            continue;
        vcl::guarded(dataSource(), [&] {
            // Set to false first, so an error thrown by moveNode() leaves it false and ends the
            // loop. Rows moved before that stay moved, while rows refused by allowMove are merely
            // skipped.
            ok = false;
            moveNode(row, target);
            ok = true;
        });
        if (!ok)
            break;
    }
    // The model rebuilt itself from the data set; Qt must not remove the dragged rows.
    return false;
}

// A null field stands for the whole row. In browse state that rebuilds the tree, since key or
// parent may have changed; in another state it only repaints. A change to the key or parent field
// alone does nothing yet, so a node does not jump while its row is being edited.
void DataSetTreeModel::dataSetRowChanged(DataSet* ds, int row, Field* field)
{
    if (ds != dataSet())
        return;
    // A new parent or key moves nodes; other values only repaint.
    if (!field || field->fieldName().compare(m_parentField, Qt::CaseInsensitive) == 0
        || field->fieldName().compare(m_keyField, Qt::CaseInsensitive) == 0) {
        if (!field && ds->state() == dsBrowse) {
            rebuild();
            return;
        }
        if (field)
            return; // applied when the row is posted
    }
    // Repaints all columns of the row, even when a single field changed.
    const QModelIndex first = indexOfRow(row, 0);
    if (first.isValid())
        emit dataChanged(first, indexOfRow(row, columnCount() - 1));
}

void DataSetTreeModel::dataSetScrolled(DataSet* ds, int row)
{
    // Passes on a data set row; indexOfRow() turns it into a tree index.
    if (ds == dataSet())
        emit currentRowChanged(row);
}

} // namespace vmo::db
