/*
 * Presents the rows of a DataSetTableModel filtered, sorted and grouped under caption rows,
 * leaving the source order alone. While mapped() holds, rebuild() reads the data set to its end
 * and fills m_entries (view row to source row or caption) and m_viewOf (source row to view row),
 * which the index, data and header methods look up. Otherwise rows pass through one to one and the
 * source's signals are forwarded. New sort keys, groups, filters or collapsed captions lead to a
 * full rebuild, during which m_rebuilding mutes the source's signals.
 */
#include "platform/db/models/grid_view_model.h"

#include "platform/vcl/component.h"

#include <QBrush>
#include <QFont>
#include <QHash>
#include <QRegularExpression>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace vmo::db {

using client::Cell;

namespace {

int sign(double d) { return d < 0 ? -1 : d > 0 ? 1 : 0; }

// Compares exactly by bringing both values to the smaller scale: 150 at scale -2 (1.50) against 2
// at scale 0 becomes 150 against 200, so the result is -1. When rescale() fails for either value,
// the comparison falls back to doubles, which may lose digits.
int compareInts(const Cell& a, const Cell& b)
{
    const int s = std::min(a.scale, b.scale);
    int64_t x = 0;
    int64_t y = 0;
    if (client::rescale(a.i, a.scale, s, x) && client::rescale(b.i, b.scale, s, y))
        return x < y ? -1 : x > y ? 1 : 0;
    return sign(double(a.i) * std::pow(10.0, a.scale) - double(b.i) * std::pow(10.0, b.scale));
}

double asReal(const Cell& c)
{
    return c.type == Cell::Float ? c.f : double(c.i) * std::pow(10.0, c.scale);
}

// SQL LIKE ('%' any run, '_' one character) as an anchored expression ignoring case.
QRegularExpression likeExpression(const QString& pattern)
{
    QString rx;
    for (QChar ch : pattern) {
        if (ch == u'%')
            rx += QStringLiteral(".*");
        else if (ch == u'_')
            rx += u'.';
        else
            rx += QRegularExpression::escape(QString(ch));
    }
    // Anchoring makes the pattern cover the whole text, so "a%" matches "abc" but not "bac". The
    // dot option lets '%' and '_' match line breaks too.
    return QRegularExpression(QRegularExpression::anchoredPattern(rx),
                              QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
}

} // namespace

// Gives the sort a total order over mixed cells: nulls come first and equal each other, integers
// and floats compare by value, and other cells of different types order by their type number. The
// sign of the result is what counts, not its size.
int compareCells(const Cell& a, const Cell& b)
{
    if (a.isNull() || b.isNull())
        return a.isNull() == b.isNull() ? 0 : a.isNull() ? -1 : 1;
    if ((a.type == Cell::Int || a.type == Cell::Float) && (b.type == Cell::Int || b.type == Cell::Float)) {
        if (a.type == Cell::Int && b.type == Cell::Int)
            return compareInts(a, b);
        return sign(asReal(a) - asReal(b));
    }
    if (a.type != b.type)
        return int(a.type) - int(b.type);
    switch (a.type) {
    case Cell::Text: {
        // Case decides only between texts that are otherwise equal. This keeps identical spellings
        // next to each other, which rebuild() needs to put them under one caption.
        const int c = a.text.compare(b.text, Qt::CaseInsensitive);
        return c != 0 ? c : a.text.compare(b.text, Qt::CaseSensitive);
    }
    case Cell::Bytes: return a.bytes < b.bytes ? -1 : b.bytes < a.bytes ? 1 : 0;
    default: return a.i < b.i ? -1 : a.i > b.i ? 1 : 0;
    }
}

// Tests one cell against one condition. The null operators are settled first, then null cells,
// then the text operators, which work on the display text; what remains is an ordering comparison.
bool filterMatches(const Cell& cell, client::ValueKind kind, const FilterCondition& c)
{
    if (c.op == foIsNull)
        return cell.isNull();
    if (c.op == foIsNotNull)
        return !cell.isNull();
    // A null cell passes only the negative operators: foNotLike, foNotContains, and foNotEqual
    // when the condition has a value. It is thus "not equal" to 5, but not "not equal" to an empty
    // value.
    if (cell.isNull())
        return c.op == foNotEqual ? !c.value.isEmptyOrNull() : c.op == foNotLike || c.op == foNotContains;
    const Variant v = variantOf(cell, kind);
    switch (c.op) {
    case foLike: return likeExpression(c.value.toString()).match(v.toDisplayString()).hasMatch();
    case foNotLike: return !likeExpression(c.value.toString()).match(v.toDisplayString()).hasMatch();
    case foContains: return v.toDisplayString().contains(c.value.toString(), Qt::CaseInsensitive);
    case foNotContains: return !v.toDisplayString().contains(c.value.toString(), Qt::CaseInsensitive);
    case foBeginsWith: return v.toDisplayString().startsWith(c.value.toString(), Qt::CaseInsensitive);
    case foEndsWith: return v.toDisplayString().endsWith(c.value.toString(), Qt::CaseInsensitive);
    default: break;
    }
    int cmp = 0;
    // The cell is not null here, so against an empty value it counts as different: foNotEqual
    // passes, while foEqual and the ordering operators fail.
    if (c.value.isEmptyOrNull())
        return c.op == foNotEqual;
    if (cell.type == Cell::Text) {
        // Ignores case, so a filter on "abc" also accepts "ABC", although compareCells() sorts the
        // two apart.
        cmp = cell.text.compare(c.value.toString(), Qt::CaseInsensitive);
    } else {
        try {
            cmp = Variant::compare(v, c.value);
        } catch (const std::exception&) {
            // A value that cannot be compared with the cell counts as different instead of
            // stopping the rebuild with an exception.
            return c.op == foNotEqual;
        }
    }
    switch (c.op) {
    case foEqual: return cmp == 0;
    case foNotEqual: return cmp != 0;
    case foLess: return cmp < 0;
    case foLessEqual: return cmp <= 0;
    case foGreater: return cmp > 0;
    case foGreaterEqual: return cmp >= 0;
    default: return false;
    }
}

GridViewModel::GridViewModel(QObject* parent) : QAbstractProxyModel(parent) { }

void GridViewModel::setSourceModel(QAbstractItemModel* model)
{
    for (const QMetaObject::Connection& c : m_connections)
        disconnect(c);
    m_connections.clear();
    beginResetModel();
    // A source of another class leaves m_table null, and the model then reports no rows and no
    // columns.
    m_table = qobject_cast<DataSetTableModel*>(model);
    QAbstractProxyModel::setSourceModel(model);
    m_entries.clear();
    m_viewOf.clear();
    m_captions.clear();
    endResetModel();
    if (!model)
        return;
    m_connections.push_back(connect(model, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        // rebuild() has its own reset open while fetchAll() may make the source signal. Forwarding
        // those signals would nest a second change inside that reset, hence the same test in the
        // handlers below.
        if (!m_rebuilding)
            beginResetModel();
    }));
    m_connections.push_back(connect(model, &QAbstractItemModel::modelReset, this, [this] {
        if (m_rebuilding)
            return;
        m_entries.clear();
        m_viewOf.clear();
        m_captions.clear();
        // The forwarded reset has to be closed before rebuild() opens its own.
        endResetModel();
        if (mapped())
            rebuild();
    }));
    m_connections.push_back(connect(model, &QAbstractItemModel::rowsAboutToBeInserted, this, [this](const QModelIndex&, int first, int last) {
        if (!m_rebuilding && !mapped())
            beginInsertRows(QModelIndex(), first, last);
    }));
    m_connections.push_back(connect(model, &QAbstractItemModel::rowsInserted, this, [this] {
        if (m_rebuilding)
            return;
        // A new row may belong anywhere in a mapped view or fail the filter, so the layout is
        // rebuilt. Unmapped, this closes the insertion that the handler above began with the same
        // row numbers.
        if (mapped())
            rebuild();
        else
            endInsertRows();
    }));
    m_connections.push_back(connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, this, [this](const QModelIndex&, int first, int last) {
        if (!m_rebuilding && !mapped())
            beginRemoveRows(QModelIndex(), first, last);
    }));
    m_connections.push_back(connect(model, &QAbstractItemModel::rowsRemoved, this, [this] {
        if (m_rebuilding)
            return;
        if (mapped())
            rebuild();
        else
            endRemoveRows();
    }));
    m_connections.push_back(connect(model, &QAbstractItemModel::dataChanged, this,
                                    [this](const QModelIndex& tl, const QModelIndex& br, const QList<int>& roles) {
                                        if (m_rebuilding)
                                            return;
                                        if (!mapped()) {
                                            emit dataChanged(index(tl.row(), tl.column()), index(br.row(), br.column()), roles);
                                            return;
                                        }
                                        // Neighbouring source rows may be scattered in the view,
                                        // so each visible row is reported by itself. Rows that are
                                        // filtered out or under a collapsed caption have view row
                                        // -1 and are skipped.
                                        for (int r = tl.row(); r <= br.row(); ++r) {
                                            const int v = viewRow(r);
                                            if (v >= 0)
                                                emit dataChanged(index(v, tl.column()), index(v, br.column()), roles);
                                        }
                                        // A changed value may move the row or leave the filter.
                                        rebuildLater();
                                    }));
    m_connections.push_back(connect(model, &QAbstractItemModel::headerDataChanged, this,
                                    [this](Qt::Orientation o, int first, int last) {
                                        if (o == Qt::Horizontal || !mapped()) {
                                            emit headerDataChanged(o, first, last);
                                            return;
                                        }
                                        for (int r = first; r <= last; ++r)
                                            if (const int v = viewRow(r); v >= 0)
                                                emit headerDataChanged(o, v, v);
                                    }));
}

void GridViewModel::configure(std::vector<SortKey> keys, QStringList groupFields, std::vector<FilterCondition> filter, bool filterActive)
{
    // Collapsed keys are built from group values, so they mean nothing for other group fields. The
    // comparison must come before m_groups is overwritten; with unchanged groups the collapsed
    // state survives.
    if (groupFields != m_groups)
        m_collapsed.clear();
    m_sort = std::move(keys);
    m_groups = std::move(groupFields);
    m_filter = std::move(filter);
    m_filterActive = filterActive;
    rebuild();
}

void GridViewModel::setSortKeys(std::vector<SortKey> keys)
{
    m_sort = std::move(keys);
    rebuild();
}

void GridViewModel::setGroupFields(QStringList fields)
{
    m_groups = std::move(fields);
    m_collapsed.clear();
    rebuild();
}

void GridViewModel::setFilter(std::vector<FilterCondition> conditions, bool active)
{
    m_filter = std::move(conditions);
    m_filterActive = active;
    rebuild();
}

// Identifies a caption by its whole path down to the level: for values "A", "B" level 0 gives "A"
// and level 1 gives both, joined by a separator. Equal values under different parents thus stay
// distinct, and the separator keeps "ab", "c" apart from "a", "bc".
QString GridViewModel::captionKey(int level, const std::vector<QString>& values) const
{
    QStringList parts;
    for (int i = 0; i <= level && i < int(values.size()); ++i)
        parts << values[size_t(i)];
    return parts.join(QChar(0x1F));
}

// Gathers a burst of changes into one rebuild on the next turn of the event loop. mapped() is
// asked again there because the configuration may have changed meanwhile.
void GridViewModel::rebuildLater()
{
    if (m_pending)
        return;
    m_pending = true;
    QTimer::singleShot(0, this, [this] {
        m_pending = false;
        if (mapped())
            rebuild();
    });
}

void GridViewModel::rebuild()
{
    if (m_rebuilding)
        return;
    m_rebuilding = true;
    beginResetModel();
    m_entries.clear();
    m_viewOf.clear();
    m_captions.clear();
    m_filtered = 0;
    DataSet* ds = m_table ? m_table->dataSet() : nullptr;
    // Unmapped, the lookup tables stay empty and the row methods go straight to the source.
    if (ds && mapped()) {
        // Every row takes part; the data set is read to its end once.
        vcl::guarded(m_table->dataSource(), [&] { ds->fetchAll(); });
        const int n = ds->recordCount();
        // Resolves a field name to its column and kind. Column -1 stands for an unknown field or
        // one without a column: a filter condition on it is passed over, and a sort or group field
        // is left out.
        auto columnOf = [&](const QString& name) -> std::pair<int, client::ValueKind> {
            Field* f = ds->findField(name);
            return f && f->columnIndex() >= 0 ? std::make_pair(f->columnIndex(), f->kind()) : std::make_pair(-1, client::ValueKind::String);
        };
        std::vector<std::pair<int, client::ValueKind>> filterCols;
        // Stays parallel to m_filter, unknown fields included, because the row loop uses one index
        // for both.
        for (const FilterCondition& c : m_filter)
            filterCols.push_back(columnOf(c.fieldName));
        std::vector<int> rows;
        rows.reserve(size_t(n));
        for (int r = 0; r < n; ++r) {
            bool pass = true;
            // The conditions are joined by AND, and the loop stops at the first one that fails.
            if (filterActive())
                for (size_t i = 0; pass && i < m_filter.size(); ++i)
                    pass = filterCols[i].first < 0 || filterMatches(ds->cellAt(r, filterCols[i].first), filterCols[i].second, m_filter[i]);
            if (pass)
                rows.push_back(r);
        }
        m_filtered = int(rows.size());
        // Grouping columns order first, then the sort columns.
        std::vector<std::pair<int, bool>> keys;
        for (const QString& g : m_groups)
            if (const int c = columnOf(g).first; c >= 0)
                keys.emplace_back(c, false);
        for (const SortKey& k : m_sort)
            if (const int c = columnOf(k.fieldName).first; c >= 0)
                keys.emplace_back(c, k.descending);
        if (!keys.empty())
            std::stable_sort(rows.begin(), rows.end(), [&](int a, int b) {
                for (const auto& [col, desc] : keys) {
                    const int c = compareCells(ds->cellAt(a, col), ds->cellAt(b, col));
                    if (c != 0)
                        return desc ? c > 0 : c < 0;
                }
                return false;
            });
        // Captions: the path of group values of each row.
        std::vector<Field*> groupFields;
        for (const QString& g : m_groups)
            if (Field* f = ds->findField(g); f && f->columnIndex() >= 0)
                groupFields.push_back(f);
        const int levels = int(groupFields.size());
        std::vector<std::vector<QString>> paths(rows.size());
        QHash<QString, int> counts;
        for (size_t i = 0; i < rows.size(); ++i) {
            for (Field* f : groupFields)
                paths[i].push_back(f->displayTextOf(ds->cellAt(rows[i], f->columnIndex())));
            // Counts the row once at each level of its path. Rows Paris/A, Paris/B and Rome/A give
            // Paris 2, Paris/A 1, Paris/B 1, Rome 1 and Rome/A 1. Counting precedes the layout
            // because a caption shows its total before its rows are visited.
            for (int l = 0; l < levels; ++l)
                ++counts[captionKey(l, paths[i])];
        }
        m_viewOf.assign(size_t(n), -1);
        std::vector<QString> previous;
        for (size_t i = 0; i < rows.size(); ++i) {
            // Finds the outermost level whose value differs from the previous row; captions are
            // due from there inwards. After Paris/A, the row Paris/B gives 1 and needs one
            // caption, while Rome/A gives 0 and needs two, although A repeats. For the first row
            // previous is empty, so it gives 0.
            int firstNew = levels;
            for (int l = 0; l < levels; ++l)
                if (previous.size() != size_t(levels) || previous[size_t(l)] != paths[i][size_t(l)]) {
                    firstNew = l;
                    break;
                }
            bool hidden = false;
            for (int l = 0; l < levels; ++l) {
                const QString key = captionKey(l, paths[i]);
                if (l >= firstNew && !hidden) {
                    Caption cap;
                    cap.level = l;
                    cap.key = key;
                    cap.count = counts.value(key);
                    const QString label = groupCaption ? groupCaption(groupFields[size_t(l)]->fieldName()) : groupFields[size_t(l)]->displayLabel();
                    cap.text = QStringLiteral("%1: %2 (%3)").arg(label, paths[i][size_t(l)]).arg(cap.count);
                    m_captions.push_back(cap);
                    m_entries.push_back({ -1, int(m_captions.size()) - 1 });
                }
                // Set only after the caption itself was added, so a collapsed caption stays
                // visible and hides the deeper captions and rows.
                if (m_collapsed.contains(key))
                    hidden = true;
            }
            // Must also happen for hidden rows, or the next row of a collapsed group would look
            // like a new group and get a second caption.
            previous = paths[i];
            if (hidden)
                continue;
            // Taken before the push, so the size is the index the new entry receives. Rows that
            // never get here keep -1.
            m_viewOf[size_t(rows[i])] = int(m_entries.size());
            m_entries.push_back({ rows[i], -1 });
        }
    }
    endResetModel();
    // Cleared before the signal, so a slot on groupsRebuilt can change the layout again and have
    // its rebuild() run.
    m_rebuilding = false;
    emit groupsRebuilt();
}

// Returns -1 for caption rows and for rows out of range; callers take any negative result as "no
// source row".
int GridViewModel::sourceRow(int viewRow) const
{
    if (!mapped())
        return viewRow >= 0 && m_table && viewRow < m_table->rowCount() ? viewRow : -1;
    return viewRow >= 0 && viewRow < int(m_entries.size()) ? m_entries[size_t(viewRow)].source : -1;
}

int GridViewModel::viewRow(int sourceRow) const
{
    if (!mapped())
        return sourceRow >= 0 && m_table && sourceRow < m_table->rowCount() ? sourceRow : -1;
    return sourceRow >= 0 && sourceRow < int(m_viewOf.size()) ? m_viewOf[size_t(sourceRow)] : -1;
}

bool GridViewModel::isGroupRow(int viewRow) const
{
    return mapped() && viewRow >= 0 && viewRow < int(m_entries.size()) && m_entries[size_t(viewRow)].source < 0;
}

int GridViewModel::groupLevel(int viewRow) const
{
    return isGroupRow(viewRow) ? m_captions[size_t(m_entries[size_t(viewRow)].group)].level : -1;
}

bool GridViewModel::groupExpanded(int viewRow) const
{
    return isGroupRow(viewRow) && !m_collapsed.contains(m_captions[size_t(m_entries[size_t(viewRow)].group)].key);
}

void GridViewModel::setGroupExpanded(int viewRow, bool on)
{
    if (!isGroupRow(viewRow))
        return;
    // Copied because rebuild() empties m_captions. The key, unlike the view row, still names the
    // same group afterwards.
    const QString key = m_captions[size_t(m_entries[size_t(viewRow)].group)].key;
    if (on == !m_collapsed.contains(key))
        return;
    if (on)
        m_collapsed.remove(key);
    else
        m_collapsed.insert(key);
    rebuild();
}

void GridViewModel::toggleGroup(int viewRow)
{
    // On a data row groupExpanded() is false, but setGroupExpanded() returns at once for such a
    // row, so nothing happens.
    setGroupExpanded(viewRow, !groupExpanded(viewRow));
}

void GridViewModel::expandAll(bool on)
{
    if (on) {
        m_collapsed.clear();
    } else {
        for (const Caption& c : m_captions)
            m_collapsed.insert(c.key);
    }
    rebuild();
}

int GridViewModel::filteredCount() const
{
    // With a filter this counts the rows that passed in the last rebuild, including those under
    // collapsed captions but not the captions themselves.
    return filterActive() ? m_filtered : (m_table ? m_table->rowCount() : 0);
}

QModelIndex GridViewModel::mapToSource(const QModelIndex& proxy) const
{
    if (!proxy.isValid() || !m_table)
        return QModelIndex();
    const int r = sourceRow(proxy.row());
    return r >= 0 ? m_table->index(r, proxy.column()) : QModelIndex();
}

QModelIndex GridViewModel::mapFromSource(const QModelIndex& source) const
{
    if (!source.isValid())
        return QModelIndex();
    const int r = viewRow(source.row());
    return r >= 0 ? index(r, source.column()) : QModelIndex();
}

QModelIndex GridViewModel::index(int row, int column, const QModelIndex& parent) const
{
    // The model is flat: captions are ordinary rows and groups have no child indexes, so a valid
    // parent yields nothing.
    if (parent.isValid() || row < 0 || column < 0 || row >= rowCount() || column >= columnCount())
        return QModelIndex();
    return createIndex(row, column);
}

QModelIndex GridViewModel::parent(const QModelIndex&) const
{
    return QModelIndex();
}

int GridViewModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid() || !m_table)
        return 0;
    return mapped() ? int(m_entries.size()) : m_table->rowCount();
}

int GridViewModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() || !m_table ? 0 : m_table->columnCount();
}

QVariant GridViewModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || !m_table)
        return QVariant();
    if (isGroupRow(index.row())) {
        const Caption& c = m_captions[size_t(m_entries[size_t(index.row())].group)];
        switch (role) {
        case Qt::DisplayRole:
            // The caption text stands in the first column only, indented by four spaces per level;
            // the font and background below apply across the whole row.
            if (index.column() != 0)
                return QVariant();
            return QString(QStringLiteral("    ").repeated(c.level) + (m_collapsed.contains(c.key) ? QStringLiteral("▸ ") : QStringLiteral("▾ "))
                           + c.text);
        case Qt::FontRole: {
            QFont f;
            f.setBold(true);
            return f;
        }
        case Qt::BackgroundRole: return QBrush(QColor(236, 236, 236));
        default: return QVariant();
        }
    }
    const int r = sourceRow(index.row());
    if (r < 0)
        return QVariant();
    return m_table->data(m_table->index(r, index.column()), role);
}

Qt::ItemFlags GridViewModel::flags(const QModelIndex& index) const
{
    if (!index.isValid() || !m_table)
        return Qt::NoItemFlags;
    // Captions can be selected but not edited, as no source cell lies behind them.
    if (isGroupRow(index.row()))
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    const int r = sourceRow(index.row());
    return r >= 0 ? m_table->flags(m_table->index(r, index.column())) : Qt::NoItemFlags;
}

bool GridViewModel::canFetchMore(const QModelIndex& parent) const
{
    // A mapped view has already asked for the whole data set in rebuild(), so fetching in steps is
    // left to the unmapped case.
    return !mapped() && m_table && m_table->canFetchMore(parent);
}

void GridViewModel::fetchMore(const QModelIndex& parent)
{
    if (!mapped() && m_table)
        m_table->fetchMore(parent);
}

QVariant GridViewModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (!m_table)
        return QVariant();
    // Vertical sections are view rows and need translating, with nothing shown for captions.
    // Columns keep the source's order, so horizontal sections pass unchanged.
    if (orientation == Qt::Vertical) {
        const int r = sourceRow(section);
        return r >= 0 ? m_table->headerData(r, orientation, role) : QVariant();
    }
    return m_table->headerData(section, orientation, role);
}

} // namespace vmo::db
