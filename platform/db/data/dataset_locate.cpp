// Finding rows of a data set: bookmarks, Locate and Lookup.

#include "platform/db/client/db_error.h"
#include "platform/db/data/dataset.h"

namespace vmo::db {

using client::Cell;

Variant DataSet::bookmark() const
{
    return bookmarkOfRow(m_current);
}

Variant DataSet::bookmarkOfRow(int row) const
{
    if (row < 0 || row >= int(m_records.size()))
        return Variant::null();
    return Variant(int64_t(m_records[size_t(row)].id));
}

int DataSet::rowOfBookmark(const Variant& bm) const
{
    if (bm.isEmptyOrNull())
        return -1;
    int64_t id = 0;
    try {
        id = bm.toInt64();
    } catch (const VariantError&) {
        return -1;
    }
    // Rows keep their order, so ids only grow along the cache except for inserted rows.
    for (size_t i = 0; i < m_records.size(); ++i)
        if (int64_t(m_records[i].id) == id)
            return int(i);
    return -1;
}

bool DataSet::bookmarkValid(const Variant& bm) const
{
    return rowOfBookmark(bm) >= 0;
}

void DataSet::gotoBookmark(const Variant& bm)
{
    const int row = rowOfBookmark(bm);
    if (row < 0)
        throw DbError(QStringLiteral("%1: Record not found").arg(name()));
    gotoRow(row);
}

int DataSet::findRecord(const std::function<bool(int)>& match)
{
    for (int r = 0;; ++r) {
        if (r >= int(m_records.size())) {
            if (m_allFetched || fetchMore(m_fetchBatch) == 0)
                return -1;
        }
        if (match(r))
            return r;
    }
}

namespace {

struct Criteria {
    std::vector<int> columns;
    std::vector<Variant> values;
};

bool matches(const Variant& actual, const Variant& wanted, int options)
{
    if (wanted.isEmptyOrNull() || actual.isEmptyOrNull())
        return wanted.isEmptyOrNull() && actual.isEmptyOrNull();
    if (actual.isString() || wanted.isString()) {
        const QString a = actual.toString();
        const QString w = wanted.toString();
        const Qt::CaseSensitivity cs = options & loCaseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive;
        if (options & loPartialKey)
            return a.startsWith(w, cs);
        return a.compare(w, cs) == 0;
    }
    try {
        return Variant::compare(actual, wanted) == 0;
    } catch (const VariantError&) {
        return false;
    }
}

} // namespace

// The first row whose key fields (separated by ';') hold the values (one, or an array of
// one per field); fetches as far as needed.
int DataSet::findMatch(const QString& keyFields, const Variant& keyValues, int options)
{
    std::vector<Field*> fs;
    for (const QString& n : keyFields.split(u';', Qt::SkipEmptyParts))
        fs.push_back(fieldByName(n.trimmed()));
    std::vector<Variant> wanted;
    if (fs.size() == 1)
        wanted.push_back(keyValues.isArray() && keyValues.array().items().size() == 1 ? keyValues.array().items()[0] : keyValues);
    else if (keyValues.isArray() && keyValues.array().items().size() == fs.size())
        wanted = keyValues.array().items();
    else
        throw DbError(QStringLiteral("%1: one value is needed per key field (%2)").arg(name(), keyFields));
    return findRecord([&](int r) {
        for (size_t i = 0; i < fs.size(); ++i)
            if (!matches(variantOf(cellAt(r, fs[i]->columnIndex()), fs[i]->kind()), wanted[i], options))
                return false;
        return true;
    });
}

bool DataSet::locate(const QString& keyFields, const Variant& keyValues, int options)
{
    if (!active())
        throw DbError(QStringLiteral("%1: Cannot perform this operation on a closed dataset").arg(name()));
    checkBrowseMode();
    const int row = findMatch(keyFields, keyValues, options);
    if (row < 0)
        return false;
    gotoRow(row);
    return true;
}

Variant DataSet::lookup(const QString& keyFields, const Variant& keyValues, const QString& resultFields)
{
    if (!active())
        return Variant::null();
    const int row = findMatch(keyFields, keyValues, 0);
    if (row < 0)
        return Variant::null();
    const QStringList results = resultFields.split(u';', Qt::SkipEmptyParts);
    std::vector<Variant> out;
    for (const QString& n : results) {
        Field* f = fieldByName(n.trimmed());
        out.push_back(variantOf(cellAt(row, f->columnIndex()), f->kind()));
    }
    if (out.size() == 1)
        return out[0];
    return Variant::arrayOf(std::move(out));
}

} // namespace vmo::db
