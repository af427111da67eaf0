// Rows placed in the list before they are read. A search typed in a long list would
// otherwise wait for every row before its match to come from the server: instead the server
// finds the match (by an index on the searched column), counts the rows before it, and the
// list holds that many unread rows, read when someone looks at them. Every row placed this
// way comes from one snapshot of the database, started at the first such search and ended
// when the data set closes, so the counts and the rows read later agree.

#include "platform/db/data/dataset_unread_p.h"

#include "platform/db/client/db_error.h"
#include "platform/db/client/sql_params.h"
#include "platform/db/data/case_variants.h"
#include "platform/db/data/database.h"
#include "platform/db/data/transaction.h"

#include <QDebug>

#include <algorithm>
#include <climits>
#include <map>

namespace vmo::db {

using client::Cell;

namespace {
// An unread row this close to the start of its stretch is read with the rows before it, in
// order; farther down a window around it is read.
constexpr int kForwardReach = 512;
constexpr int kReadMargin = 64; // rows read past the one asked for
constexpr int kWindowBefore = 32;
constexpr int kWindow = 256;
// Rows between two are counted up to this many; beyond it, from the far end.
constexpr int kCountCap = 1024;
// Ways of writing a searched prefix looked up at most.
constexpr int kSpellings = 64;

[[noreturn]] void rowsChanged(const QString& dataSet)
{
    throw DbError(
        QStringLiteral("%1: the rows not read yet are no longer where they were counted").arg(dataSet));
}

} // namespace

DataSet::Unread::~Unread()
{
    gaps.clear();
    tail.reset();
    if (snapshot && snapshot->active()) {
        try {
            snapshot->commit();
        } catch (...) {
        }
    }
}

bool DataSet::hasUnreadRows() const
{
    return m_unread && !m_unread->gaps.empty();
}

int DataSet::unreadEnd(int row) const
{
    if (m_unread)
        for (const Unread::Gap& g : m_unread->gaps)
            if (row >= g.begin && row < g.end)
                return g.end;
    return row;
}

void DataSet::dropUnread()
{
    // What could not be read stays in the list as empty rows (they read as NULL).
    if (m_unread)
        m_unread->gaps.clear();
    releaseSnapshotWhenRead();
}

// Once every row is read the snapshot has nothing left to give: it ends rather than hold the
// server's old record versions for as long as the list stays open.
void DataSet::releaseSnapshotWhenRead()
{
    if (!m_unread || !m_unread->snapshot || !m_unread->gaps.empty() || !m_allFetched)
        return;
    Unread& u = *m_unread;
    u.tail.reset();
    if (u.snapshot->active()) {
        try {
            u.snapshot->commit();
        } catch (const DbError& e) {
            qWarning("%s: %s", qPrintable(name()), qPrintable(e.text()));
        }
    }
    u.snapshot.reset();
}

void DataSet::unreadRowsMoved(int at, int delta)
{
    if (!m_unread)
        return;
    for (Unread::Gap& g : m_unread->gaps)
        if (g.begin >= at) {
            g.begin += delta;
            g.end += delta;
        }
}

std::vector<Cell> DataSet::sortKeyOf(const QByteArray& row) const
{
    std::vector<Cell> key;
    for (const OrderKey& k : m_unread->select->keys())
        key.push_back(
            client::readCell(m_layout, row, k.column, m_columns[size_t(k.column)], legacyCodePage()));
    return key;
}

// The statement must be one table in the order of its columns, ending in a unique key the rows
// cannot share: the place of a row is then the count of the rows before it.
bool DataSet::unreadSupported()
{
    if (!m_unread)
        m_unread = std::make_unique<Unread>();
    Unread& u = *m_unread;
    if (u.shape != Unread::Shape::Unknown)
        return u.shape == Unread::Shape::Supported;
    u.shape = Unread::Shape::Unsupported;
    if (!m_select || !m_database || !m_database->attachment())
        return false;
    std::optional<OrderedSelect> select = OrderedSelect::analyse(m_select->sql(), m_columns);
    if (!select || select->markers() != int(m_select->paramNames().size()))
        return false;
    std::map<QString, QStringList> uniques;
    QSet<QString> leaders;
    try {
        client::Transaction& tra = readTransaction();
        client::Statement indexes(m_database->attachment(), tra,
            QStringLiteral(
                "SELECT TRIM(I.RDB$INDEX_NAME), TRIM(S.RDB$FIELD_NAME), COALESCE(I.RDB$UNIQUE_FLAG, 0),"
                " S.RDB$FIELD_POSITION FROM RDB$INDICES I JOIN RDB$INDEX_SEGMENTS S"
                " ON S.RDB$INDEX_NAME = I.RDB$INDEX_NAME WHERE I.RDB$RELATION_NAME = ?"
                " AND COALESCE(I.RDB$INDEX_INACTIVE, 0) = 0 AND I.RDB$EXPRESSION_BLR IS NULL ORDER BY 1, 4"));
        indexes.open(tra, { Cell::string(select->table()) });
        QByteArray row;
        while (indexes.fetch(row)) {
            const std::vector<Cell> c = indexes.cells(row);
            if (c[3].i == 0)
                leaders.insert(c[1].text);
            if (c[2].i == 1)
                uniques[c[0].text] << c[1].text;
        }
    } catch (const DbError& e) {
        qWarning("%s: rows far down are fetched in order: %s", qPrintable(name()), qPrintable(e.text()));
        return false;
    }
    QSet<QString> keyColumns;
    for (const OrderKey& k : select->keys()) {
        const client::Column& c = m_columns[size_t(k.column)];
        if (c.relation == select->table() && !c.name.isEmpty() && !c.nullable)
            keyColumns.insert(c.name);
    }
    const bool unique = std::any_of(uniques.begin(), uniques.end(), [&](const auto& index) {
        return std::all_of(index.second.begin(), index.second.end(),
            [&](const QString& f) { return keyColumns.contains(f); });
    });
    if (!unique)
        return false;
    u.indexLeaders = leaders;
    u.select = std::move(select);
    u.shape = Unread::Shape::Supported;
    return true;
}

client::Transaction& DataSet::unreadSnapshot()
{
    Unread& u = *m_unread;
    if (!u.snapshot) {
        u.snapshot = std::make_unique<client::Transaction>(m_database->attachment());
        client::TransactionParams p;
        p.isolation = client::TransactionParams::Snapshot;
        p.readOnly = true;
        u.snapshot->start(p);
    }
    // A new snapshot would not agree with the rows counted in the old one.
    if (!u.snapshot->active())
        throw DbError(QStringLiteral("%1: the snapshot of the rows not read yet has ended").arg(name()));
    return *u.snapshot;
}

// The statement's own parameters take the values it was opened with (counting leaves out
// those of the select list); ours follow them.
std::unique_ptr<client::Statement> DataSet::openUnread(
    const QString& sql, const std::vector<Cell>& params, bool counting)
{
    client::Transaction& tra = unreadSnapshot();
    auto st = std::make_unique<client::Statement>(m_database->attachment(), tra, sql);
    const int skipped = counting ? m_unread->select->selectListMarkers() : 0;
    const int own = m_unread->select->markers() - skipped;
    int marker = 0;
    const std::vector<Cell> cells = st->bind([&](const QString&, int) -> Cell {
        const int i = marker++;
        if (i < own)
            return size_t(i + skipped) < m_openParams.size() ? m_openParams[size_t(i + skipped)]
                                                             : Cell::null();
        return size_t(i - own) < params.size() ? params[size_t(i - own)] : Cell::null();
    });
    st->open(tra, cells);
    return st;
}

qint64 DataSet::countUnread(const QString& condition, const std::vector<Cell>& params, int cap)
{
    std::unique_ptr<client::Statement> st
        = openUnread(m_unread->select->countSql(condition, cap), params, true);
    QByteArray row;
    qint64 n = 0;
    if (st->fetch(row))
        n = st->cells(row).front().i;
    st->closeCursor();
    return n;
}

QString DataSet::gapCondition(const std::optional<Unread::Key>& lo, const std::optional<Unread::Key>& hi,
    std::vector<Cell>& params) const
{
    const OrderedSelect& select = *m_unread->select;
    QStringList parts;
    if (lo)
        parts << select.afterRow(*lo, params);
    if (hi)
        parts << select.beforeRow(*hi, params);
    return parts.join(QStringLiteral(" AND "));
}

client::Statement* DataSet::tailCursor()
{
    if (!m_unread || !m_unread->tailFrom)
        return m_select.get();
    Unread& u = *m_unread;
    if (!u.tail) {
        std::vector<Cell> params;
        const QString condition = u.select->afterRow(*u.tailFrom, params);
        u.tail = openUnread(u.select->rowsSql(condition), params);
    }
    return u.tail.get();
}

void DataSet::readGapForward(size_t gap, int upTo)
{
    Unread& u = *m_unread;
    Unread::Gap& g = u.gaps[gap];
    upTo = std::min(upTo, g.end);
    if (!g.forward) {
        std::vector<Cell> params;
        const QString condition = gapCondition(g.lo, g.hi, params);
        g.forward = openUnread(u.select->rowsSql(condition), params);
    }
    QByteArray row;
    while (g.begin < upTo) {
        if (!g.forward->fetch(row))
            rowsChanged(name());
        m_records[size_t(g.begin)].row = std::move(row);
        ++g.begin;
    }
    if (g.begin >= g.end) {
        u.gaps.erase(u.gaps.begin() + qsizetype(gap));
        releaseSnapshotWhenRead();
    }
}

// Reads rows [from, from + count) of a stretch at once (the server skips the rows before
// them); what is left of the stretch before and after goes on as two.
void DataSet::readGapWindow(size_t gap, int from, int count)
{
    Unread& u = *m_unread;
    Unread::Gap& g = u.gaps[gap];
    std::vector<Cell> params;
    const QString condition = gapCondition(g.lo, g.hi, params);
    std::unique_ptr<client::Statement> st
        = openUnread(u.select->rowsSql(condition, count, from - g.begin), params);
    QByteArray row;
    for (int r = from; r < from + count; ++r) {
        if (!st->fetch(row))
            rowsChanged(name());
        m_records[size_t(r)].row = std::move(row);
    }
    st->closeCursor();
    Unread::Gap after;
    after.begin = from + count;
    after.end = g.end;
    after.lo = sortKeyOf(m_records[size_t(from + count - 1)].row);
    after.hi = g.hi;
    g.end = from;
    g.hi = sortKeyOf(m_records[size_t(from)].row);
    const bool keepBefore = g.begin < g.end;
    if (after.begin < after.end)
        u.gaps.insert(u.gaps.begin() + qsizetype(gap) + 1, std::move(after));
    if (!keepBefore)
        u.gaps.erase(u.gaps.begin() + qsizetype(gap));
    releaseSnapshotWhenRead();
}

void DataSet::readRow(int row)
{
    if (!m_unread)
        return;
    auto& gaps = m_unread->gaps;
    const auto it = std::find_if(
        gaps.begin(), gaps.end(), [row](const Unread::Gap& g) { return row >= g.begin && row < g.end; });
    if (it == gaps.end())
        return;
    const size_t gap = size_t(it - gaps.begin());
    Unread::Gap& g = *it;
    if (row - g.begin < kForwardReach) {
        readGapForward(gap, row + kReadMargin);
    } else if (g.end - row <= kWindow) {
        // Near the end (the rows above a match): read back from the end, twice as many each
        // time, so that scrolling up costs few trips.
        const int step = std::min(std::max(kWindow, g.backStep * 2), g.end - g.begin);
        const int from = std::max(g.begin, std::min(row - kWindowBefore, g.end - step));
        g.backStep = g.end - from;
        readGapWindow(gap, from, g.end - from);
    } else {
        const int from = row - kWindowBefore;
        readGapWindow(gap, from, std::min(kWindow, g.end - from));
    }
}

void DataSet::readRowQuietly(int row) const
{
    auto* self = const_cast<DataSet*>(this);
    try {
        self->readRow(row);
    } catch (const std::exception& e) {
        qWarning("%s: rows could not be read: %s", qPrintable(name()), e.what());
        self->dropUnread();
    }
}

int DataSet::readUnread(int n)
{
    if (!hasUnreadRows() || n <= 0)
        return 0;
    const Unread::Gap& g = m_unread->gaps.front();
    const int take = std::min(n, g.end - g.begin);
    readGapForward(0, g.begin + take);
    return take;
}

int DataSet::placeFoundInTail(const QByteArray& found)
{
    Unread& u = *m_unread;
    const OrderedSelect& select = *u.select;
    const Unread::Key key = sortKeyOf(found);
    std::optional<Unread::Key> lo;
    if (!m_lastCursorRow.isEmpty())
        lo = sortKeyOf(m_lastCursorRow);
    std::vector<Cell> params;
    qint64 gap = countUnread(gapCondition(lo, key, params), params, kCountCap);
    if (gap >= kCountCap) {
        // Far down: the rows of the list less those up to the last one read and those from
        // the match on.
        if (u.total < 0)
            u.total = countUnread(QString(), {});
        if (u.tailSeen < 0) {
            std::vector<Cell> seen;
            u.tailSeen = lo
                ? countUnread(
                    QStringLiteral("(%1 OR %2)").arg(select.beforeRow(*lo, seen), select.sameRow(*lo, seen)),
                    seen)
                : 0;
        }
        std::vector<Cell> rest;
        const qint64 fromMatch = countUnread(
            QStringLiteral("(%1 OR %2)").arg(select.afterRow(key, rest), select.sameRow(key, rest)), rest);
        gap = u.total - u.tailSeen - fromMatch;
    }
    const qint64 first = qint64(m_records.size());
    if (gap < 0 || first + gap + 1 > INT_MAX)
        rowsChanged(name());
    m_records.reserve(size_t(first + gap + 1));
    for (qint64 i = 0; i < gap; ++i)
        m_records.push_back(Record { QByteArray(), m_nextId++ });
    m_records.push_back(Record { found, m_nextId++ });
    if (gap > 0) {
        Unread::Gap g;
        g.begin = int(first);
        g.end = int(first + gap);
        g.lo = lo;
        g.hi = key;
        u.gaps.push_back(std::move(g));
    }
    // The rows after the match come from the snapshot too.
    if (m_select)
        m_select->closeCursor();
    u.tail.reset();
    u.tailFrom = key;
    if (u.tailSeen >= 0)
        u.tailSeen += gap + 1;
    m_lastCursorRow = found;
    if (m_disableControls == 0)
        forObservers([this, first, gap](
                         DataSetObserver* o) { o->dataSetRowsInserted(this, int(first), int(gap + 1)); });
    return int(first + gap);
}

int DataSet::placeFoundInGap(size_t gap, const QByteArray& found)
{
    Unread& u = *m_unread;
    Unread::Gap& g = u.gaps[gap];
    const Unread::Key key = sortKeyOf(found);
    std::vector<Cell> params;
    qint64 before = countUnread(gapCondition(g.lo, key, params), params, kCountCap);
    if (before >= kCountCap) {
        std::vector<Cell> rest;
        before = qint64(g.end - g.begin) - 1 - countUnread(gapCondition(key, g.hi, rest), rest);
    }
    if (before < 0 || before >= g.end - g.begin)
        rowsChanged(name());
    const int at = g.begin + int(before);
    m_records[size_t(at)].row = found;
    Unread::Gap after;
    after.begin = at + 1;
    after.end = g.end;
    after.lo = key;
    after.hi = g.hi;
    g.end = at;
    g.hi = key;
    const bool keepBefore = g.begin < g.end;
    if (after.begin < after.end)
        u.gaps.insert(u.gaps.begin() + qsizetype(gap) + 1, std::move(after));
    if (!keepBefore)
        u.gaps.erase(u.gaps.begin() + qsizetype(gap));
    return at;
}

int DataSet::searchUnread(int row, int column, const QString& prefix, const RowTest& accept)
{
    if (!active() || column < 0 || column >= int(m_columns.size()) || prefix.isEmpty())
        return -2;
    const bool inTail = row >= int(m_records.size());
    if (inTail && m_allFetched)
        return -1;
    size_t gap = 0;
    if (!inTail) {
        if (!m_unread)
            return -2;
        const auto& gaps = m_unread->gaps;
        const auto it
            = std::find_if(gaps.begin(), gaps.end(), [row](const Unread::Gap& g) { return g.begin == row; });
        if (it == gaps.end())
            return -2;
        gap = size_t(it - gaps.begin());
    }
    if (!unreadSupported())
        return -2;
    Unread& u = *m_unread;
    const client::Column& col = m_columns[size_t(column)];
    if (col.kind != client::ValueKind::String || col.relation != u.select->table() || col.name.isEmpty()
        || !u.indexLeaders.contains(col.name))
        return -2;

    client::Transaction& tra = unreadSnapshot();
    // The ways of writing the prefix some row of the table starts with, looked up in the index
    // (in its order, so that the server walks it to the first such row and no further).
    client::Statement exists(m_database->attachment(), tra,
        QStringLiteral("SELECT FIRST 1 1 FROM %1 WHERE %2 STARTING WITH ? ORDER BY %2")
            .arg(client::quoteIdentifier(u.select->table()), client::quoteIdentifier(col.name)));
    const CodePage legacy = legacyCodePage();
    const PrefixSpellings spellings = prefixSpellings(
        prefix, kSpellings,
        [&](QChar c) {
            bool ok = false;
            client::encodeText(QStringView(&c, 1), col.charset, legacy, &ok);
            return ok;
        },
        [&](const QString& s) {
            exists.open(tra, { Cell::string(s) });
            QByteArray r;
            const bool any = exists.fetch(r);
            exists.closeCursor();
            return any;
        });
    if (spellings.spellings.isEmpty())
        return -1;

    std::optional<Unread::Key> lo, hi;
    if (inTail) {
        if (!m_lastCursorRow.isEmpty())
            lo = sortKeyOf(m_lastCursorRow);
    } else {
        lo = u.gaps[gap].lo;
        hi = u.gaps[gap].hi;
    }
    std::vector<Cell> params;
    QStringList conditions;
    const QString region = gapCondition(lo, hi, params);
    if (!region.isEmpty())
        conditions << region;
    const QString c = u.select->column(column);
    QStringList starts;
    for (const QString& s : spellings.spellings) {
        starts << c + QStringLiteral(" STARTING WITH ?");
        params.push_back(Cell::string(s));
    }
    conditions << QStringLiteral("(%1)").arg(starts.join(QStringLiteral(" OR ")));
    if (spellings.length < prefix.size()) {
        conditions << c + QStringLiteral(" LIKE ? ESCAPE '\\'");
        params.push_back(Cell::string(spellings.likePattern));
    }
    std::unique_ptr<client::Statement> candidates
        = openUnread(u.select->rowsSql(conditions.join(QStringLiteral(" AND "))), params);
    QByteArray found;
    bool hit = false;
    while (!hit && candidates->fetch(found))
        hit = accept(found);
    candidates->closeCursor();
    if (!hit)
        return -1;
    return inTail ? placeFoundInTail(found) : placeFoundInGap(gap, found);
}

} // namespace vmo::db
