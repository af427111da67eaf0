// Changes of a data set: edit, insert, post, cancel, delete, refresh; the statements that
// write them (given, or written from the server's metadata of the table).

#include "platform/db/client/db_error.h"
#include "platform/db/client/sql_params.h"
#include "platform/db/data/database.h"
#include "platform/db/data/dataset.h"
#include "platform/db/data/transaction.h"

#include <QSet>

#include <algorithm>
#include <optional>

namespace vmo::db {

using client::Cell;
using client::quoteIdentifier;

namespace {

// Writes a named parameter as a quoted name, doubling quotes inside it, so field names with spaces
// or lower case survive: OLD_ with A"B gives :"OLD_A""B". paramValue later splits off the prefix
// again.
QString paramRef(const QString& prefix, const QString& fieldName)
{
    QString n = prefix + fieldName;
    n.replace(u'"', QStringLiteral("\"\""));
    return QStringLiteral(":\"%1\"").arg(n);
}

// Rows of a metadata query in the given transaction.
std::vector<std::vector<Cell>> metaRows(const std::shared_ptr<client::Attachment>& att, client::Transaction& tra, const QString& sql,
                                        const std::vector<Cell>& params)
{
    // The statement lives only for this call, so the rows are turned into cells before it goes.
    client::Statement st(att, tra, sql);
    st.open(tra, params);
    std::vector<std::vector<Cell>> rows;
    QByteArray row;
    while (st.fetch(row))
        rows.push_back(st.cells(row));
    return rows;
}

} // namespace

bool DataSet::canModify() const
{
    // Tests only that the data set is open. Whether a change can be written shows later, when
    // prepared finds no statement text and throws.
    return active() && m_state != dsInactive;
}

// Settles a pending edit before a move, a refresh or a new row. If post throws, the data set stays
// in its edit state and the caller gets no further.
void DataSet::checkBrowseMode()
{
    if (m_state != dsEdit && m_state != dsInsert)
        return;
    // The observers are asked before m_modified is read, so a value still held in an editor can
    // count as a change instead of being cancelled.
    forObservers([this](DataSetObserver* o) { o->dataSetUpdateData(this); });
    if (m_modified)
        post();
    else
        cancel();
}

QString DataSet::sqlOf(Which which)
{
    // The order must match the enum Which (Insert, Update, Delete, Refresh), because which is used
    // as the index.
    vcl::Strings* given[] = { m_insertSQL, m_updateSQL, m_deleteSQL, m_refreshSQL };
    const QString text = given[which]->text().trimmed();
    // A given statement wins unless autoReWriteSqls is set; the trimmed text only decides whether
    // there is one.
    if (!text.isEmpty() && !m_autoUpdate->autoReWriteSqls)
        return given[which]->text();
    ensureGenerated();
    // The insert slot holds "field TAB column" lines, not SQL. The text is built from the active
    // row at each call, so it differs between rows with different null fields: with ID null and
    // NAME set, the statement lists NAME alone, with :"NEW_NAME" as its value.
    if (which == Insert && !m_generatedSql[Insert].isEmpty()) {
        // Only the columns that have a value, so the table's defaults apply to the others.
        QStringList cols;
        QStringList values;
        for (const QString& line : m_generatedSql[Insert].split(u'\n')) {
            const QString fieldName = line.section(u'\t', 0, 0);
            Field* f = findField(fieldName);
            if (!f || f->isNull())
                continue;
            cols << line.section(u'\t', 1, 1);
            values << paramRef(QStringLiteral("NEW_"), fieldName);
        }
        const QString& table = m_generatedSql[Refresh].section(u'\n', 0, 0);
        const QString returning = m_generatedSql[Refresh].section(u'\n', 1, 1);
        // SQL allows no empty column list, so a row without a single value needs the DEFAULT
        // VALUES form.
        QString sql = cols.isEmpty() ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(table)
                                     : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(table, cols.join(QStringLiteral(", ")), values.join(QStringLiteral(", ")));
        if (!returning.isEmpty())
            sql += QStringLiteral(" RETURNING ") + returning;
        return sql;
    }
    // Skips the two lines kept for the insert. Without a key nothing follows them, so the result
    // is empty and refresh falls back to reopening the data set.
    if (which == Refresh)
        return m_generatedSql[Refresh].section(u'\n', 2);
    return text.isEmpty() || m_autoUpdate->autoReWriteSqls ? m_generatedSql[which] : given[which]->text();
}

// Takes the names in either case; a name other than these four answers the select statement. The
// insert text shows the columns that have a value in the active row at this moment.
QString DataSet::effectiveSql(const QString& which)
{
    const QString w = which.toLower();
    if (w == QLatin1String("insert"))
        return sqlOf(Insert);
    if (w == QLatin1String("update"))
        return sqlOf(Update);
    if (w == QLatin1String("delete"))
        return sqlOf(Delete);
    if (w == QLatin1String("refresh"))
        return sqlOf(Refresh);
    return m_selectSQL->text();
}

// Statements from the table's metadata: columns that belong to the table and can be
// written (not COMPUTED BY), keyed by KeyFields or the primary key. Every name comes from
// the server; values are parameters.
void DataSet::ensureGenerated()
{
    if (m_generated)
        return;
    for (QString& s : m_generatedSql)
        s.clear();
    // Returns before m_generated is set, so a call made while closed or disconnected does not stop
    // a later one from writing the statements.
    if (!active() || !m_database || !m_database->connected())
        return;
    // Set before the work, so an attempt that ends early below leaves its slots empty and is not
    // repeated until the flag is cleared.
    m_generated = true;
    QString table = client::identifierName(m_autoUpdate->updateTableName);
    // Without a given table name, the columns must all come from one table. Expressions have no
    // relation and are passed over; a join selecting from both A and B clears the name, and
    // nothing is generated.
    if (table.isEmpty()) {
        for (const client::Column& c : m_columns) {
            if (c.relation.isEmpty())
                continue;
            if (table.isEmpty())
                table = c.relation;
            else if (table != c.relation) {
                table.clear();
                break;
            }
        }
    }
    if (table.isEmpty())
        return;
    client::Transaction& tra = readTransaction();
    const auto att = m_database->attachment();
    // A column's computed expression is stored with its domain in RDB$FIELDS, hence the join
    // through RDB$FIELD_SOURCE. TRIM removes the blank padding of system names, which would spoil
    // the comparison with the column names below.
    const auto writable = metaRows(att, tra,
                                   "SELECT TRIM(RF.RDB$FIELD_NAME) FROM RDB$RELATION_FIELDS RF JOIN RDB$FIELDS F"
                                   " ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE WHERE RF.RDB$RELATION_NAME = ?"
                                   " AND F.RDB$COMPUTED_BLR IS NULL",
                                   { Cell::string(table) });
    QSet<QString> writableNames;
    for (const auto& r : writable)
        writableNames.insert(r[0].text);
    if (writableNames.isEmpty())
        return;
    struct Mapped {
        QString field;
        QString column;
    };
    std::vector<Mapped> cols;
    // Leaves out fields of other tables, computed columns and read-only fields, so none of these
    // reaches the insert, the SET list, RETURNING or the refresh.
    for (Field* f : m_fields) {
        const client::Column& c = f->column();
        if (c.relation == table && writableNames.contains(c.name) && !f->readOnly())
            cols.push_back({ f->fieldName(), c.name });
    }
    if (cols.empty())
        return;
    std::vector<Mapped> keys;
    const QStringList keyFields = m_autoUpdate->keyFields.split(u';', Qt::SkipEmptyParts);
    if (!keyFields.isEmpty()) {
        for (const QString& k : keyFields) {
            Field* f = findField(k.trimmed());
            // A key field given by name need only be a column of the table. It may be read-only,
            // since it is used in the WHERE clause and not necessarily written.
            if (!f || f->column().relation != table || f->column().name.isEmpty())
                throw DbError(QStringLiteral("%1: key field '%2' is not a column of %3").arg(name(), k.trimmed(), table));
            keys.push_back({ f->fieldName(), f->column().name });
        }
    } else {
        const auto pk = metaRows(att, tra,
                                 "SELECT TRIM(S.RDB$FIELD_NAME) FROM RDB$RELATION_CONSTRAINTS C JOIN RDB$INDEX_SEGMENTS S"
                                 " ON S.RDB$INDEX_NAME = C.RDB$INDEX_NAME WHERE C.RDB$RELATION_NAME = ?"
                                 " AND C.RDB$CONSTRAINT_TYPE = 'PRIMARY KEY' ORDER BY S.RDB$FIELD_POSITION",
                                 { Cell::string(table) });
        // The primary key counts only when all its columns are among the mapped ones. With key (A,
        // B) and B not selected, A alone could match several rows, so the keys are cleared and no
        // update or delete is written.
        for (const auto& r : pk) {
            auto it = std::find_if(cols.begin(), cols.end(), [&](const Mapped& m) { return m.column == r[0].text; });
            if (it == cols.end()) {
                keys.clear();
                break;
            }
            keys.push_back(*it);
        }
        // The key that was found is stored as field names, "A;B" for two columns, because
        // fillGeneratorKey reads the field to fill from keyFields.
        if (!keys.empty() && m_autoUpdate->keyFields.isEmpty()) {
            QStringList names;
            for (const Mapped& k : keys)
                names << k.field;
            m_autoUpdate->keyFields = names.join(u';');
        }
    }
    const QString qt = quoteIdentifier(table);
    // Insert: "field TAB column" lines; the statement is made per row from those with a value.
    QStringList insertLines;
    QStringList returning;
    QStringList selectList;
    for (const Mapped& m : cols) {
        insertLines << m.field + u'\t' + quoteIdentifier(m.column);
        returning << quoteIdentifier(m.column);
        // Each column is renamed to its field's name, because runRefresh matches the answer to the
        // fields by alias alone.
        selectList << QStringLiteral("%1 AS %2").arg(quoteIdentifier(m.column), quoteIdentifier(m.field));
    }
    m_generatedSql[Insert] = insertLines.join(u'\n');
    // With no key a single row cannot be addressed: the update and delete slots stay empty, and
    // the refresh slot gets its two leading lines with nothing after them.
    if (keys.empty()) {
        m_generatedSql[Refresh] = qt + u'\n' + returning.join(QStringLiteral(", ")) + u'\n';
        return;
    }
    QStringList where;
    // The key is compared with its old value, so a row whose key was edited from 5 to 7 is still
    // found as 5 and then set to 7.
    for (const Mapped& k : keys)
        where << QStringLiteral("%1 = %2").arg(quoteIdentifier(k.column), paramRef(QStringLiteral("OLD_"), k.field));
    const QString whereText = where.join(QStringLiteral(" AND "));
    // All mapped columns are set, changed or not, so the text stays the same from row to row and
    // the prepared update can be reused.
    QStringList set;
    for (const Mapped& m : cols)
        set << QStringLiteral("%1 = %2").arg(quoteIdentifier(m.column), paramRef(QStringLiteral("NEW_"), m.field));
    // The texts go in through one arg call, which substitutes in a single pass; a %1 inside a name
    // is therefore not taken for a placeholder.
    m_generatedSql[Update] = QStringLiteral("UPDATE %1 SET %2 WHERE %3 RETURNING %4")
                                 .arg(qt, set.join(QStringLiteral(", ")), whereText, returning.join(QStringLiteral(", ")));
    m_generatedSql[Delete] = QStringLiteral("DELETE FROM %1 WHERE %2").arg(qt, whereText);
    // Refresh slot: table, RETURNING list, then the refresh statement.
    m_generatedSql[Refresh] = qt + u'\n' + returning.join(QStringLiteral(", ")) + u'\n'
        + QStringLiteral("SELECT %1 FROM %2 WHERE %3").arg(selectList.join(QStringLiteral(", ")), qt, whereText);
}

// Looks a parameter up by prefix first, then as a plain field, then among the select parameters,
// then in the master. A prefix counts only if the rest names a field: NEW_PRICE is the new value
// of PRICE, but with no PRICE field it can still mean a field called NEW_PRICE. With forModify the
// values come from m_editRow and m_oldRow, which the caller must have filled.
Cell DataSet::paramValue(const QString& paramName, bool forModify) const
{
    // Nothing returned means there is no such field and the search goes on; a null cell means the
    // field exists but there is no row to read, and ends the search.
    auto fieldCell = [&](const QString& fieldName, const QByteArray* row) -> std::optional<Cell> {
        Field* f = findField(fieldName);
        if (!f || f->columnIndex() < 0)
            return std::nullopt;
        if (!row)
            return Cell::null();
        return client::readCell(m_layout, *row, f->columnIndex(), f->column(), legacyCodePage());
    };
    const QByteArray* newRow = forModify ? &m_editRow : activeRow();
    const QByteArray* old = forModify ? (m_oldRow.isEmpty() ? nullptr : &m_oldRow) : oldRow();
    if (paramName.startsWith(QLatin1String("NEW_"), Qt::CaseInsensitive))
        if (auto c = fieldCell(paramName.mid(4), newRow))
            return *c;
    if (paramName.startsWith(QLatin1String("OLD_"), Qt::CaseInsensitive))
        if (auto c = fieldCell(paramName.mid(4), old))
            return *c;
    if (paramName.startsWith(QLatin1String("MAS_"), Qt::CaseInsensitive)) {
        // The flag tells a master field that is null from one that does not exist; only the second
        // lets the lookup continue.
        bool found = false;
        const Cell c = masterValue(paramName.mid(4), &found);
        if (found)
            return c;
    }
    if (auto c = fieldCell(paramName, newRow))
        return *c;
    for (Param* p : m_params)
        if (p->name().compare(paramName, Qt::CaseInsensitive) == 0)
            return cellOf(p->value());
    bool found = false;
    const Cell c = masterValue(paramName, &found);
    if (found)
        return c;
    // A misspelt name would otherwise write NULL or match no row and look like success.
    throw DbError(QStringLiteral("%1: parameter '%2' matches no field").arg(name(), paramName));
}

// Keeps one statement per kind and prepares it anew when its text or the attachment changes, such
// as an insert with another set of filled columns or a new connection. The reference holds until
// the next call for the same kind replaces the statement.
client::Statement& DataSet::prepared(Which which, client::Transaction& tra)
{
    const QString sql = sqlOf(which);
    static const char* names[] = { "InsertSQL", "UpdateSQL", "DeleteSQL", "RefreshSQL" };
    if (sql.trimmed().isEmpty())
        throw DbError(QStringLiteral("%1: %2 is empty and cannot be written from the table's metadata").arg(name(), QLatin1String(names[which])));
    Prepared& p = m_modify[which];
    if (!p.st || p.sql != sql || p.st->attachment() != m_database->attachment().get()) {
        // The old statement is dropped first and the text stored last, so a failed preparation
        // leaves the slot empty and the next call tries again.
        p.st.reset();
        p.st = std::make_unique<client::Statement>(m_database->attachment(), tra, sql);
        p.sql = sql;
    }
    return *p.st;
}

// Runs a write for the row in m_editRow and m_oldRow and puts returned values into m_editRow. It
// leaves the cached records alone: post copies the result there, and remove erases the row.
std::vector<Cell> DataSet::runModify(Which which, client::Transaction& tra)
{
    client::Statement& st = prepared(which, tra);
    const std::vector<Cell> params = st.bind([this](const QString& n, int position) {
        if (n.isEmpty())
            throw DbError(QStringLiteral("%1: positional parameter %2 has no value; name the parameters").arg(name()).arg(position + 1));
        return paramValue(n, true);
    });
    std::vector<Cell> out = st.execute(tra, params);
    // Firebird can report an UPDATE with RETURNING as another statement type, so a generated
    // statement is also recognised by its text. Inserts are exempt, as they look for no existing
    // row.
    if (st.type() == client::StatementType::Update || st.type() == client::StatementType::Delete
        || (which != Insert && m_generated && st.sql() == m_generatedSql[which])) {
        if (st.affectedRows() == 0)
            throw DbError(QStringLiteral("%1: the row was not found on the server; someone else changed or deleted it").arg(name()));
    }
    // Values the statement gave back (RETURNING) go into the row.
    for (size_t i = 0; i < out.size() && i < st.columns().size(); ++i) {
        // RETURNING names table columns while a field carries its alias in the select. For NAME AS
        // TITLE no field is called NAME, so the second search compares column and relation.
        const client::Column& c = st.columns()[i];
        Field* f = findField(c.alias);
        if (!f)
            for (Field* g : m_fields)
                if (g->column().name == c.name && g->column().relation == c.relation && !c.name.isEmpty())
                    f = g;
        if (f && f->columnIndex() >= 0) {
            // The returned value is converted to the select column's type, because m_editRow has
            // the layout of the select statement and not of this one.
            const Cell stored = client::coerce(f->column(), out[i], legacyCodePage());
            m_editRow = client::replaceCell(m_layout, m_editRow, f->columnIndex(), f->column(), stored, legacyCodePage());
        }
    }
    return out;
}

// Re-reads one cached row. False means that nothing was run; true also covers a row that was gone
// and has been removed, so callers must check m_current afterwards. It overwrites m_editRow and
// m_oldRow, so no edit may be pending.
bool DataSet::runRefresh(int row)
{
    if (row < 0 || row >= int(m_records.size()) || sqlOf(Refresh).trimmed().isEmpty())
        return false;
    // The row may be a placeholder not read yet, and its key values are needed for the parameters.
    readRow(row);
    // An active update transaction is preferred because it sees its own uncommitted writes, which
    // a separate read transaction would not show.
    Transaction* ut = updateTransaction();
    client::Transaction& tra = ut && ut->active() ? ut->handle() : readTransaction();
    client::Statement& st = prepared(Refresh, tra);
    m_editRow = m_oldRow = m_records[size_t(row)].row;
    const std::vector<Cell> params = st.bind([this](const QString& n, int) { return paramValue(n, true); });
    QByteArray fetched;
    bool found = false;
    if (st.hasCursor()) {
        st.open(tra, params);
        found = st.fetch(fetched);
        st.closeCursor();
    }
    if (!found) {
        // The row is gone on the server.
        m_records.erase(m_records.begin() + row);
        // The first argument is the old number of the first row that moves. Positions of unread
        // stretches are row numbers, so they must follow each erase and insert in m_records.
        unreadRowsMoved(row + 1, -1);
        // If the last of 5 rows goes, m_current drops from 4 to 3; if the only row goes, it
        // becomes -1.
        if (m_current >= int(m_records.size()))
            m_current = int(m_records.size()) - 1;
        if (m_disableControls == 0)
            forObservers([this, row](DataSetObserver* o) { o->dataSetRowRemoved(this, row); });
        return true;
    }
    const std::vector<Cell> cells = st.cells(fetched);
    // Starts from the cached row, so fields the refresh statement does not return, such as those
    // of a joined table, keep their values.
    QByteArray updated = m_records[size_t(row)].row;
    for (size_t j = 0; j < st.columns().size(); ++j) {
        Field* f = findField(st.columns()[j].alias);
        if (!f || f->columnIndex() < 0)
            continue;
        updated = client::replaceCell(m_layout, updated, f->columnIndex(), f->column(),
                                      client::coerce(f->column(), cells[j], legacyCodePage()), legacyCodePage());
    }
    m_records[size_t(row)].row = updated;
    if (m_disableControls == 0)
        forObservers([this, row](DataSetObserver* o) { o->dataSetRowChanged(this, row, nullptr); });
    return true;
}

void DataSet::refresh()
{
    if (!active())
        throw DbError(QStringLiteral("%1: Cannot perform this operation on a closed dataset").arg(name()));
    // Must come before the re-read, which uses the edit buffers for its parameters.
    checkBrowseMode();
    if (m_current < 0)
        return;
    if (sqlOf(Refresh).trimmed().isEmpty()) {
        fullRefresh();
        return;
    }
    fire(deBeforeRefresh);
    const int before = m_current;
    runRefresh(m_current);
    if (before != m_current || m_current >= int(m_records.size()))
        scrolled(-2);
    fire(deAfterRefresh);
}

void DataSet::fillGeneratorKey()
{
    if (m_autoUpdate->generatorName.trimmed().isEmpty())
        return;
    // Called first because it may supply keyFields from the primary key. Only the first key field
    // gets the number, and a value already there is kept. Generators stand outside transactions,
    // so a row cancelled later leaves a gap.
    ensureGenerated();
    const QString keyName = m_autoUpdate->keyFields.section(u';', 0, 0).trimmed();
    Field* key = keyName.isEmpty() ? nullptr : findField(keyName);
    if (!key || !key->isNull())
        return;
    key->setAsInt64(m_database->genId(m_autoUpdate->generatorName, m_autoUpdate->generatorStep));
}

void DataSet::edit()
{
    if (!active())
        throw DbError(QStringLiteral("%1: Cannot perform this operation on a closed dataset").arg(name()));
    if (m_state == dsEdit || m_state == dsInsert)
        return;
    // There is no row to edit in an empty data set, so editing starts a new one.
    if (m_records.empty()) {
        insert();
        return;
    }
    fire(deBeforeEdit);
    // Both buffers start equal: fields write to m_editRow, while m_oldRow keeps the values for the
    // OLD_ parameters. The cached record stays untouched until post succeeds.
    m_oldRow = m_editRow = m_records[size_t(m_current)].row;
    m_modified = false;
    setState(dsEdit);
    if (m_disableControls == 0)
        forObservers([this](DataSetObserver* o) { o->dataSetRowChanged(this, m_current, nullptr); });
    fire(deAfterEdit);
}

void DataSet::append()
{
    beginInsert(true);
}

void DataSet::insert()
{
    beginInsert(false);
}

// A new row at the end (append: every row is fetched first) or before the current one.
void DataSet::beginInsert(bool atEnd)
{
    if (!active())
        throw DbError(QStringLiteral("%1: Cannot perform this operation on a closed dataset").arg(name()));
    checkBrowseMode();
    fire(deBeforeInsert);
    fire(deBeforeScroll);
    // Without this, rows fetched later would be added behind the new row and it would no longer be
    // the last.
    if (atEnd)
        fetchAll();
    // Taken after fetching, for cancel to return to. With 3 rows and row 1 current, insert places
    // the new row at 1 and append at 3; in an empty data set m_current is -1 and the row goes to
    // 0.
    m_beforeInsert = m_current;
    m_insertedAt = atEnd ? int(m_records.size()) : std::max(0, m_current);
    m_records.insert(m_records.begin() + m_insertedAt, Record { client::emptyRow(m_layout), m_nextId++ });
    unreadRowsMoved(m_insertedAt, 1);
    m_editRow = m_records[size_t(m_insertedAt)].row;
    m_oldRow.clear();
    m_current = m_insertedAt;
    setState(dsInsert);
    if (m_disableControls == 0) {
        forObservers([this](DataSetObserver* o) { o->dataSetRowsInserted(this, m_insertedAt, 1); });
        forObservers([this](DataSetObserver* o) { o->dataSetScrolled(this, m_current); });
    }
    // Follows setState because editRow gives out the buffer only while editing or inserting, and
    // precedes OnNewRecord so that its handlers find the key filled.
    if (m_autoUpdate->whenGetGenId == wgOnNewRecord)
        fillGeneratorKey();
    // With m_modified cleared after this event, checkBrowseMode cancels a new row that nobody
    // filled in instead of posting its defaults.
    fire(deOnNewRecord);
    // Values OnNewRecord gives are defaults, not a change.
    m_modified = false;
    m_bof = m_eof = false;
    fire(deAfterInsert);
    fire(deAfterScroll);
}

void DataSet::post()
{
    if (m_state != dsEdit && m_state != dsInsert)
        throw DbError(QStringLiteral("%1: Dataset not in edit or insert mode").arg(name()));
    // Editors hand over their values first, so BeforePost handlers see what will be written. The
    // generator comes after that event and leaves a key set by a handler alone.
    forObservers([this](DataSetObserver* o) { o->dataSetUpdateData(this); });
    fire(deBeforePost);
    const bool inserting = m_state == dsInsert;
    if (inserting && m_autoUpdate->whenGetGenId == wgBeforePost)
        fillGeneratorKey();
    // A failure leaves the data set in its state with the user's values, to fix and post again.
    const QByteArray before = m_editRow;
    // The saved row already contains a key taken from the generator, so posting again after a
    // failure does not use up another number. For an insert, an empty old row stands in during the
    // run and is cleared again on failure.
    try {
        client::Transaction& tra = writeTransaction();
        if (inserting)
            m_oldRow = client::emptyRow(m_layout);
        runModify(inserting ? Insert : Update, tra);
    } catch (...) {
        m_editRow = before;
        if (inserting)
            m_oldRow.clear();
        throw;
    }
    m_records[size_t(m_current)].row = m_editRow;
    m_insertedAt = -1;
    m_modified = false;
    // Set directly, ahead of setState, so observers told of a change by runRefresh already find
    // the data set browsing.
    m_state = dsBrowse;
    // Only a given RefreshSQL is run here; the generated insert and update bring their columns
    // back through RETURNING. It runs before afterWrite, so the row is read before an automatic
    // commit ends the transaction.
    if (m_refreshAfterPost && !m_refreshSQL->text().trimmed().isEmpty())
        runRefresh(m_current);
    afterWrite();
    setState(dsBrowse);
    // The refresh may have removed the only row, leaving m_current at -1.
    if (m_disableControls == 0 && m_current >= 0)
        forObservers([this](DataSetObserver* o) { o->dataSetRowChanged(this, m_current, nullptr); });
    fire(deAfterPost);
    // Starts the next new row once AfterPost is done; a cycle action, while it exists, takes the
    // place of append.
    if (inserting && m_cycleAppend) {
        if (m_cycleAction)
            m_cycleAction->execute();
        else
            append();
    }
}

void DataSet::afterWrite()
{
    Transaction* t = updateTransaction();
    if (!t)
        return;
    t->markPending();
    m_postedInUpdate = true;
    // A plain commit closes the cursors of its transaction. When reading and writing share one,
    // commitRetaining keeps the select cursor open for rows still to be fetched; a separate update
    // transaction can simply end.
    if (m_autoCommit) {
        if (t == transaction())
            t->commitRetaining();
        else
            t->commit();
    }
}

// An edit is undone by dropping the buffers, as the cached record was never changed. A new row has
// its own record, which must be taken out.
void DataSet::cancel()
{
    if (m_state != dsEdit && m_state != dsInsert)
        return;
    fire(deBeforeCancel);
    const bool inserting = m_state == dsInsert;
    if (inserting) {
        fire(deBeforeScroll); // the new row goes
        const int row = m_insertedAt;
        m_records.erase(m_records.begin() + row);
        unreadRowsMoved(row + 1, -1);
        m_insertedAt = -1;
        // Returns to the row that was current before the insert, kept within the remaining rows,
        // or to -1 when none is left.
        m_current = m_records.empty() ? -1 : std::clamp(m_beforeInsert, 0, int(m_records.size()) - 1);
        m_state = dsBrowse;
        if (m_disableControls == 0)
            forObservers([this, row](DataSetObserver* o) { o->dataSetRowRemoved(this, row); });
    }
    m_modified = false;
    m_editRow.clear();
    m_oldRow.clear();
    setState(dsBrowse);
    // Views may still show the edited values, so they are told to read the row again.
    if (m_disableControls == 0 && m_current >= 0) {
        forObservers([this](DataSetObserver* o) { o->dataSetRowChanged(this, m_current, nullptr); });
        if (inserting)
            forObservers([this](DataSetObserver* o) { o->dataSetScrolled(this, m_current); });
    }
    m_eof = m_records.empty();
    fire(deAfterCancel);
    if (inserting)
        fire(deAfterScroll);
}

void DataSet::remove()
{
    if (!active())
        throw DbError(QStringLiteral("%1: Cannot perform this operation on a closed dataset").arg(name()));
    // A new row is not on the server yet, so deleting it means only cancelling it. A pending edit
    // is dropped below, and the row is then deleted by its stored values.
    if (m_state == dsInsert) {
        cancel();
        return;
    }
    if (m_state == dsEdit)
        cancel();
    if (m_records.empty())
        throw DbError(QStringLiteral("%1: Cannot perform this operation on an empty dataset").arg(name()));
    fire(deBeforeDelete);
    fire(deBeforeScroll);
    const int row = m_current;
    // Both buffers get the stored row, so a delete statement may name its key as OLD_x, NEW_x or
    // plain x.
    m_oldRow = m_editRow = m_records[size_t(row)].row;
    try {
        client::Transaction& tra = writeTransaction();
        runModify(Delete, tra);
    } catch (...) {
        m_oldRow.clear();
        m_editRow.clear();
        throw;
    }
    m_oldRow.clear();
    m_editRow.clear();
    // Reached only after the server accepted the delete; on failure the row stays in the list. The
    // number in m_current is kept, so the row that followed becomes current, or the new last one
    // if the end was deleted.
    m_records.erase(m_records.begin() + row);
    unreadRowsMoved(row + 1, -1);
    if (m_current >= int(m_records.size()))
        m_current = int(m_records.size()) - 1;
    if (m_disableControls == 0)
        forObservers([this, row](DataSetObserver* o) { o->dataSetRowRemoved(this, row); });
    m_eof = m_records.empty();
    m_bof = m_records.empty();
    afterWrite();
    fire(deAfterDelete);
    if (m_disableControls == 0 && m_current >= 0)
        forObservers([this](DataSetObserver* o) { o->dataSetScrolled(this, m_current); });
    fire(deAfterScroll);
}

} // namespace vmo::db
