/*
 * Database components for scripts, built on ODBC. A data set gets its text and parameters from
 * statementText() and statementParams(), which derived classes adapt, and runStatement() copies
 * the whole result into memory. Navigation and fields then work on m_rows, while edits collect in
 * m_buffer until post() writes them to the table and then to memory. A shared connection announces
 * that it is closing, and its data sets close with it. ODBC errors pass through odbcCall() to
 * become script errors.
 */
#include "packages/ado/ado_components.h"

#include "packages/ado/conn_edit.h"
#include "packages/ado/dataset_file.h"
#include "packages/ado/row_writer.h"
#include "packages/ado/sql_params.h"

#include "platform/rtti/dispatch.h"
#include "platform/vcl/strings.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <algorithm>

#include <sql.h>
#include <sqlext.h>

namespace vmo::ado {

namespace {

// Never returns, so callers use a pointer or index straight after the check that guards it.
[[noreturn]] void adoFail(const QString& text) { throw rtti::Error(text); }

// ODBC errors reach scripts as script errors with the SQLSTATE in front.
template <typename F>
auto odbcCall(F&& f) -> decltype(f())
{
    // Only OdbcError is translated. A script error raised inside f, for example by a nested
    // odbcCall(), passes through unchanged.
    try {
        return f();
    } catch (const OdbcError& e) {
        adoFail(e.display());
    }
}

// Drivers without output parameters answer with a row instead (a SELECT, RETURNING, the
// single row of a procedure): its columns fill the output parameters of the same names.
void outputsFromRow(TParameters* params, const std::vector<OdbcColumn>& columns, const std::vector<Variant>& row)
{
    for (int i = 0; i < params->count(); ++i) {
        TParameter* p = params->item(i);
        // Input parameters keep the value the script gave them, and so do those whose direction is
        // unknown.
        if (p->direction() == pdInput || p->direction() == pdUnknown)
            continue;
        // Bounded by both sizes, so an empty row changes nothing. There is no break: of two
        // columns with the same name the later one wins.
        for (size_t c = 0; c < columns.size() && c < row.size(); ++c)
            if (columns[c].name.compare(p->name(), Qt::CaseInsensitive) == 0)
                p->setValue(row[c]);
    }
}

} // namespace

// --- TADOConnection ---------------------------------------------------------------------

TADOConnection::TADOConnection(QObject* owner) : vcl::Component(owner) { }

// Closing here lets the data sets that listen for closing() drop their rows while the connection
// still exists.
TADOConnection::~TADOConnection() { close(); }

void TADOConnection::setConnectionString(const QString& s)
{
    // Assigning the same text again keeps an open connection, and the data sets on it, open.
    if (s == m_connectionString)
        return;
    close();
    m_connectionString = s;
}

void TADOConnection::setProvider(const QString& driver)
{
    if (driver == provider())
        return;
    setConnectionString(applyConnectionSource(m_connectionString, QStringLiteral("DRIVER={%1}").arg(driver)));
}

bool TADOConnection::connected() const { return m_odbc && m_odbc->isOpen(); }

void TADOConnection::setConnected(bool on)
{
    if (on)
        open();
    else
        close();
}

void TADOConnection::open()
{
    if (connected())
        return;
    // Opened in a local first and stored only on success, so a failed attempt leaves m_odbc as it
    // was.
    auto c = std::make_unique<OdbcConnection>();
    odbcCall([&] { c->open(m_connectionString, m_timeout); });
    m_odbc = std::move(c);
}

void TADOConnection::close()
{
    if (!m_odbc)
        return;
    // Sent before the reset, so that listeners clean up while the ODBC connection is still there.
    emit closing();
    m_odbc.reset();
}

// Opens the connection on demand. The reference is good only until close() or a changed connection
// string destroys the object.
OdbcConnection& TADOConnection::odbc()
{
    open();
    return *m_odbc;
}

QStringList TADOConnection::tableNames()
{
    return odbcCall([&] { return odbc().tableNames(); });
}

QStringList TADOConnection::procedureNames()
{
    return odbcCall([&] { return odbc().procedureNames(); });
}

qint64 TADOConnection::execute(const QString& sql)
{
    // The text runs as given with an empty parameter list; names in it are not parsed, unlike in
    // TADOCommand::execute(). The row count is read before the statement object goes.
    return odbcCall([&] {
        OdbcStatement st(odbc());
        std::vector<OdbcParam> none;
        st.execute(sql, none);
        return st.rowsAffected();
    });
}

int TADOConnection::beginTrans()
{
    // Starting a transaction opens a closed connection. A second one is refused, so the result is
    // always 1.
    OdbcConnection& c = odbc();
    if (c.inTransaction())
        adoFail(QStringLiteral("%1: Nested transactions are not supported").arg(name().isEmpty() ? QStringLiteral("TADOConnection") : name()));
    odbcCall([&] { c.beginTransaction(); });
    return 1;
}

void TADOConnection::commitTrans()
{
    if (!inTransaction())
        adoFail(QStringLiteral("%1: No transaction is active").arg(name().isEmpty() ? QStringLiteral("TADOConnection") : name()));
    odbcCall([&] { m_odbc->endTransaction(true); });
}

void TADOConnection::rollbackTrans()
{
    if (!inTransaction())
        adoFail(QStringLiteral("%1: No transaction is active").arg(name().isEmpty() ? QStringLiteral("TADOConnection") : name()));
    odbcCall([&] { m_odbc->endTransaction(false); });
}

// --- Parameters -------------------------------------------------------------------------

TParameter* TParameters::item(int index) const
{
    if (index < 0 || index >= count())
        adoFail(QStringLiteral("List index out of bounds (%1)").arg(index));
    return m_items[size_t(index)];
}

TParameter* TParameters::findParam(const QString& name) const
{
    for (TParameter* p : m_items)
        if (p->name().compare(name, Qt::CaseInsensitive) == 0)
            return p;
    return nullptr;
}

TParameter* TParameters::paramByName(const QString& name) const
{
    TParameter* p = findParam(name);
    if (!p)
        adoFail(QStringLiteral("Parameter '%1' not found").arg(name));
    return p;
}

// Duplicates are not checked: a name already present is added again, and findParam() goes on
// returning the earlier one.
TParameter* TParameters::addParameter(const QString& name, int direction, const Variant& value)
{
    auto* p = new TParameter(this);
    p->setName(name);
    p->setDirection(direction);
    p->setValue(value);
    m_items.push_back(p);
    return p;
}

void TParameters::clear()
{
    for (TParameter* p : m_items)
        delete p;
    m_items.clear();
}

// Brings the list in line with the names in a statement while surviving parameters keep their
// objects, values and directions. With a and b present, the names b, c, B give b and c: b is kept,
// c is new, B is a repeat and a is deleted.
void TParameters::refreshFrom(const QStringList& names)
{
    std::vector<TParameter*> kept;
    QStringList seen;
    for (const QString& n : names) {
        if (seen.contains(n, Qt::CaseInsensitive))
            continue;
        seen << n;
        TParameter* old = findParam(n);
        if (old) {
            // Taken out of m_items so that the clear() below deletes only the parameters that were
            // not kept.
            m_items.erase(std::find(m_items.begin(), m_items.end(), old));
            kept.push_back(old);
        } else {
            auto* p = new TParameter(this);
            p->setName(n);
            kept.push_back(p);
        }
    }
    clear();
    m_items = std::move(kept);
}

// --- Fields -----------------------------------------------------------------------------

TADOField::TADOField(TCustomADODataSet* dataSet, int index, QObject* parent)
    : vcl::Persistent(parent), m_dataSet(dataSet), m_index(index)
{
}

// The index is used unchecked. It fits because fields are made from the columns and close()
// deletes both together, which also means a field pointer must not be kept past close().
QString TADOField::fieldName() const { return m_dataSet->columns()[size_t(m_index)].name; }
Variant TADOField::value() const { return m_dataSet->fieldValue(m_index); }
// The accessors read the value in place: a loop over every field of every row copies nothing.
QString TADOField::asString() const
{
    const Variant& v = m_dataSet->fieldRef(m_index);
    if (v.isString())
        return v.rawString();
    return v.isEmptyOrNull() ? QString() : v.toString();
}
int TADOField::asInteger() const
{
    const Variant& v = m_dataSet->fieldRef(m_index);
    // Null reads as zero here, and as empty text or false in the other accessors; isNull() is the
    // way to tell the difference.
    return v.isEmptyOrNull() ? 0 : v.toInt();
}
double TADOField::asFloat() const
{
    const Variant& v = m_dataSet->fieldRef(m_index);
    return v.isEmptyOrNull() ? 0.0 : v.toDouble();
}
double TADOField::asDateTime() const
{
    const Variant& v = m_dataSet->fieldRef(m_index);
    return v.isEmptyOrNull() ? 0.0 : v.toDate();
}
bool TADOField::asBoolean() const
{
    const Variant& v = m_dataSet->fieldRef(m_index);
    return !v.isEmptyOrNull() && v.toBool();
}
bool TADOField::isNull() const { return m_dataSet->fieldRef(m_index).isEmptyOrNull(); }
void TADOField::setValue(const Variant& v) { m_dataSet->setFieldValue(m_index, v); }

// --- Data sets --------------------------------------------------------------------------

TCustomADODataSet::TCustomADODataSet(QObject* owner) : vcl::Component(owner), m_parameters(new TParameters(this)) { }

TCustomADODataSet::~TCustomADODataSet() = default;

void TCustomADODataSet::notification(vcl::Component* component, vcl::Operation operation)
{
    vcl::Component::notification(component, operation);
    // Only addresses are compared, so nothing here relies on the component still being a complete
    // TADOConnection.
    if (operation == vcl::Operation::Remove && m_connectionObject && static_cast<const QObject*>(component) == m_connectionObject) {
        close();
        m_connection = nullptr;
        m_connectionObject = nullptr;
    }
}

void TCustomADODataSet::setConnection(TADOConnection* c)
{
    if (c == m_connection.data())
        return;
    close();
    m_connection = c;
    m_connectionObject = c;
    if (c) {
        // Asks the connection to report its removal, which arrives in notification() above.
        c->freeNotification(this);
        // Earlier connections are never disconnected from this signal, so the handler checks that
        // the sender is still the current one. Setting the same connection again later adds a
        // second handler, whose extra close() changes nothing.
        connect(c, &TADOConnection::closing, this, [this, c] {
            if (m_connectionObject == c)
                close();
        });
    }
}

void TCustomADODataSet::setConnectionString(const QString& s)
{
    if (s == m_connectionString)
        return;
    close();
    m_connectionString = s;
    // The private connection was opened with the old text; dropping it makes the next
    // openConnection() use the new one.
    m_ownConnection.reset();
}

void TCustomADODataSet::setCommandText(const QString& s)
{
    close();
    m_commandText = s;
    // Parameters whose names also occur in the new text keep their values.
    m_parameters->refreshFrom(parseSqlParameters(s).names);
}

void TCustomADODataSet::setActive(bool on)
{
    if (on)
        open();
    else
        close();
}

OdbcConnection& TCustomADODataSet::openConnection()
{
    // An assigned connection takes precedence over the data set's own connection string.
    if (m_connection)
        return m_connection->odbc();
    if (m_connectionString.isEmpty())
        adoFail(QStringLiteral("%1: missing Connection or ConnectionString").arg(name()));
    // The private connection survives close() of the data set and is opened again only when it is
    // missing or has dropped.
    if (!m_ownConnection || !m_ownConnection->isOpen()) {
        auto c = std::make_unique<OdbcConnection>();
        odbcCall([&] { c->open(m_connectionString); });
        m_ownConnection = std::move(c);
    }
    return *m_ownConnection;
}

QString TCustomADODataSet::statementText() const { return parseSqlParameters(commandText()).text; }

// One entry for each name the parser returns, repeats included, so the list lines up with the
// markers in the text. A name without a parameter object is bound as null.
std::vector<OdbcParam> TCustomADODataSet::statementParams() const
{
    std::vector<OdbcParam> out;
    for (const QString& n : parseSqlParameters(commandText()).names) {
        const TParameter* p = m_parameters->findParam(n);
        out.push_back({ n, p ? p->value() : Variant::null(), ParamDirection::Input });
    }
    return out;
}

// Runs the statement for open(), which needs rows, and for execProc(), which does not. Everything
// is gathered in locals first, so an error part way through the fetch leaves the data set's rows
// untouched.
void TCustomADODataSet::runStatement(bool wantRows)
{
    OdbcConnection& c = openConnection();
    const QString sql = statementText();
    if (sql.trimmed().isEmpty())
        adoFail(QStringLiteral("%1: no command text").arg(name()));
    std::vector<OdbcParam> params = statementParams();
    std::vector<OdbcColumn> columns;
    std::vector<std::vector<Variant>> rows;
    odbcCall([&] {
        OdbcStatement st(c);
        const bool hasRows = st.execute(sql, params);
        if (hasRows) {
            columns = st.columns();
            for (;;) {
                std::vector<Variant> row;
                if (!st.fetch(row))
                    break;
                rows.push_back(std::move(row));
            }
        }
        return 0;
    });
    paramsReturned(params);
    if (!wantRows) {
        // Follows paramsReturned(), so a column of the first row overrides a returned parameter of
        // the same name.
        if (!rows.empty())
            outputsFromRow(m_parameters, columns, rows.front());
        return;
    }
    // No columns means there was no result set at all. A query that finds nothing still has
    // columns and opens as an empty data set.
    if (columns.empty())
        adoFail(QStringLiteral("%1: the command returned no rows").arg(name()));
    m_columns = std::move(columns);
    m_rows = std::move(rows);
    makeFields();
    m_active = true;
    setCursor(0);
}

void TCustomADODataSet::open()
{
    if (m_active)
        return;
    runStatement(true);
}

// An edit that was not posted is lost here. Parameters and the private connection stay, so the
// data set can be opened again; closing twice changes nothing.
void TCustomADODataSet::close()
{
    m_active = false;
    m_editState = dsBrowse;
    m_buffer.clear();
    m_modified = false;
    m_fromFile = false;
    // The write-back target was worked out from the columns dropped below and would not fit the
    // next result.
    m_target.reset();
    for (TADOField* f : m_fields)
        delete f;
    m_fields.clear();
    m_columns.clear();
    m_rows.clear();
    m_cursor = 0;
    m_eof = m_bof = true;
}

void TCustomADODataSet::makeFields()
{
    for (TADOField* f : m_fields)
        delete f;
    m_fields.clear();
    for (int i = 0; i < int(m_columns.size()); ++i)
        m_fields.push_back(new TADOField(this, i, this));
}

// Accepts positions one step outside the rows and turns them into flags. With 3 rows, position 3
// leaves the cursor on 2 and sets m_eof; position 0 sets m_bof. With no rows the cursor is 0 and
// both flags are set.
void TCustomADODataSet::setCursor(int row)
{
    const int n = recordCount();
    m_cursor = std::clamp(row, 0, n > 0 ? n - 1 : 0);
    m_bof = n == 0 || row < 0 || (row == 0);
    m_eof = n == 0 || row >= n;
}

void TCustomADODataSet::first()
{
    checkActive();
    // Moving posts a pending edit first. If that raises, the cursor stays where it is and the edit
    // remains open.
    checkBrowseMode();
    setCursor(0);
}

// Stands on the last row with m_eof still false, so a loop that runs until the end visits that
// row; only another next() sets the flag.
void TCustomADODataSet::last()
{
    checkActive();
    checkBrowseMode();
    setCursor(recordCount() - 1);
    m_eof = recordCount() == 0;
}

void TCustomADODataSet::next()
{
    checkActive();
    checkBrowseMode();
    if (m_eof)
        return;
    const int to = m_cursor + 1;
    setCursor(to);
    m_bof = false;
}

void TCustomADODataSet::prior()
{
    checkActive();
    checkBrowseMode();
    if (m_cursor == 0) {
        m_bof = true;
        return;
    }
    setCursor(m_cursor - 1);
    // Going from row 1 to row 0 makes setCursor() set the flag. It is cleared again so that a
    // backward loop still visits row 0 and ends on the following call.
    m_bof = false;
}

TADOField* TCustomADODataSet::field(int index) const
{
    if (index < 0 || index >= int(m_fields.size()))
        adoFail(QStringLiteral("List index out of bounds (%1)").arg(index));
    return m_fields[size_t(index)];
}

TADOField* TCustomADODataSet::findField(const QString& name) const
{
    for (TADOField* f : m_fields)
        if (f->fieldName().compare(name, Qt::CaseInsensitive) == 0)
            return f;
    return nullptr;
}

TADOField* TCustomADODataSet::fieldByName(const QString& name) const
{
    TADOField* f = findField(name);
    if (!f)
        adoFail(QStringLiteral("%1: Field '%2' not found").arg(this->name(), name));
    return f;
}

// Returns a reference into the edit buffer or the rows, valid only until either changes. A closed
// data set, a bad column or an empty set refers to one static null, so callers need no check of
// their own.
const Variant& TCustomADODataSet::fieldRef(int column) const
{
    static const Variant null = Variant::null();
    if (!m_active || column < 0 || column >= int(m_columns.size()))
        return null;
    // While editing, fields show the buffer. A column not yet filled in a new row is empty there
    // and reads as null.
    if (m_editState != dsBrowse) {
        const Variant& v = m_buffer[size_t(column)];
        return v.isEmpty() ? null : v;
    }
    if (m_rows.empty())
        return null;
    return m_rows[size_t(m_cursor)][size_t(column)];
}

// --- Editing ----------------------------------------------------------------------------

void TCustomADODataSet::checkActive() const
{
    if (!m_active)
        adoFail(QStringLiteral("%1: Cannot perform this operation on a closed dataset").arg(name()));
}

void TCustomADODataSet::checkBrowseMode()
{
    // Leaves edit mode by saving, not by discarding, and does so even when no field was changed.
    if (m_editState != dsBrowse)
        post();
}

TDataSetState TCustomADODataSet::state() const { return m_active ? m_editState : dsInactive; }

void TCustomADODataSet::setFieldValue(int column, const Variant& value)
{
    if (!m_active || m_editState == dsBrowse)
        adoFail(QStringLiteral("%1: Dataset not in edit or insert mode").arg(name()));
    if (column < 0 || column >= int(m_buffer.size()))
        adoFail(QStringLiteral("List index out of bounds (%1)").arg(column));
    // Empty marks a column of a new row that was never assigned, so an empty value set by the
    // script is stored as null to keep the two apart.
    m_buffer[size_t(column)] = value.isEmpty() ? Variant::null() : value;
    m_modified = true;
}

// Editing copies the current row, so the rows must not be empty; inserting starts with an empty
// value for each column. m_rows stays unchanged until post().
void TCustomADODataSet::startEditing(TDataSetState state, int insertAt)
{
    m_editState = state;
    m_insertAt = insertAt;
    m_modified = false;
    if (state == dsEdit)
        m_buffer = m_rows[size_t(m_cursor)];
    else
        m_buffer.assign(m_columns.size(), Variant());
}

void TCustomADODataSet::edit()
{
    checkActive();
    if (m_editState != dsBrowse)
        return;
    // There is no row to copy, so editing an empty data set starts a new one.
    if (m_rows.empty()) {
        insert();
        return;
    }
    startEditing(dsEdit, m_cursor);
}

void TCustomADODataSet::insert()
{
    checkActive();
    checkBrowseMode();
    // The cursor is read after checkBrowseMode(), which may have posted a row and moved it.
    startEditing(dsInsert, m_rows.empty() ? 0 : m_cursor);
}

void TCustomADODataSet::append()
{
    checkActive();
    checkBrowseMode();
    startEditing(dsInsert, recordCount());
}

void TCustomADODataSet::cancel()
{
    if (m_editState == dsBrowse)
        return;
    m_editState = dsBrowse;
    m_buffer.clear();
    m_modified = false;
}

// Works out the table, columns and key for writing back once, and keeps the result until close().
const RowTarget& TCustomADODataSet::rowTarget()
{
    if (m_target)
        return *m_target;
    auto t = std::make_unique<RowTarget>();
    t->table = updateTable();
    if (t->table.isEmpty()) {
        // Without a named table the columns must agree on one. Two columns from ORDERS and a
        // computed one give ORDERS; a further column from CUSTOMERS raises an error.
        for (const OdbcColumn& c : m_columns) {
            if (c.baseTable.isEmpty())
                continue;
            if (!t->table.isEmpty() && t->table.compare(c.baseTable, Qt::CaseInsensitive) != 0)
                adoFail(QStringLiteral("%1: the rows come from more than one table and cannot be written back").arg(name()));
            t->table = c.baseTable;
        }
        if (t->table.isEmpty())
            adoFail(QStringLiteral("%1: the rows come from no table and cannot be written back").arg(name()));
    }
    for (const OdbcColumn& c : m_columns) {
        // A column that reports no base table is accepted only when the table was named
        // explicitly.
        const bool fromTable = c.baseTable.isEmpty() ? !updateTable().isEmpty() : c.baseTable.compare(t->table, Qt::CaseInsensitive) == 0;
        // A column from elsewhere gets an empty name instead of being left out, so positions here
        // match those in m_columns and in the rows.
        t->columns << (fromTable ? (c.baseColumn.isEmpty() ? c.name : c.baseColumn) : QString());
        t->types.push_back(c.sqlType);
    }
    const QStringList keys = odbcCall([&] { return openConnection().primaryKeyColumns(t->table); });
    for (const QString& k : keys) {
        const auto it = std::find_if(t->columns.begin(), t->columns.end(), [&](const QString& c) { return c.compare(k, Qt::CaseInsensitive) == 0; });
        if (it == t->columns.end()) {
            // Without every key column the row is found by all its values.
            t->keyColumns.clear();
            break;
        }
        // Keys are kept as positions, which serve for the name list and for the values of a row
        // alike.
        t->keyColumns.push_back(int(it - t->columns.begin()));
    }
    // Stored only when complete, so a failure above leaves nothing half built for the next call.
    m_target = std::move(t);
    return *m_target;
}

void TCustomADODataSet::writeBack(const QString& sql, std::vector<OdbcParam>& params, bool mustLocateOne)
{
    OdbcConnection& c = openConnection();
    const auto located = [&](qint64 n) {
        // One row passes, and so does a negative count, which ODBC uses when the number is not
        // known. Zero and anything above one are errors.
        if (!mustLocateOne || (n != 0 && n <= 1))
            return;
        if (n == 0)
            adoFail(QStringLiteral("%1: Row cannot be located for updating. Some values may have been changed since it was last read.").arg(name()));
        adoFail(QStringLiteral("%1: Key column information is insufficient or incorrect. Too many rows were affected by update.").arg(name()));
    };
    if (c.inTransaction()) {
        // The script's own transaction holds the change; it commits or rolls back the lot.
        const qint64 n = odbcCall([&] {
            OdbcStatement st(c);
            st.execute(sql, params);
            return st.rowsAffected();
        });
        located(n);
        return;
    }
    odbcCall([&] {
        c.beginTransaction();
        qint64 n = -1;
        try {
            OdbcStatement st(c);
            st.execute(sql, params);
            n = st.rowsAffected();
        } catch (...) {
            // A failed rollback is ignored so that the script sees the error that caused it.
            try {
                c.endTransaction(false);
            } catch (const OdbcError&) {
            }
            throw;
        }
        // The same condition under which located() raises, so the commit below is not reached
        // after this rollback.
        if (mustLocateOne && (n == 0 || n > 1)) {
            c.endTransaction(false);
            located(n);
        }
        c.endTransaction(true);
        return 0;
    });
}

// Writes to the database first and to memory afterwards. If the write raises, the buffer and the
// edit state remain, so the script can correct the values or cancel.
void TCustomADODataSet::post()
{
    if (!m_active || m_editState == dsBrowse)
        adoFail(QStringLiteral("%1: Dataset not in edit or insert mode").arg(name()));
    std::vector<Variant> row = m_buffer;
    if (!m_fromFile) {
        const RowTarget& t = rowTarget();
        // The update gets both the old row, to find the record by, and the new values.
        RowStatement st = m_editState == dsEdit ? updateStatement(t, m_rows[size_t(m_cursor)], row) : insertStatement(t, row);
        // Empty text means there is nothing to send; the row in memory is still replaced or
        // inserted.
        if (!st.sql.isEmpty())
            writeBack(st.sql, st.params, m_editState == dsEdit);
    }
    // Done after the statement is built, so insertStatement() could still tell unset columns
    // apart. The row is not read back, so a value the database fills in itself shows as null until
    // the data set is reopened.
    for (Variant& v : row)
        if (v.isEmpty())
            v = Variant::null();
    if (m_editState == dsEdit) {
        m_rows[size_t(m_cursor)] = std::move(row);
    } else {
        const int at = std::clamp(m_insertAt, 0, recordCount());
        m_rows.insert(m_rows.begin() + at, std::move(row));
        m_cursor = at;
    }
    cancel();
    // The row count may have changed, so the begin and end flags are worked out again.
    setCursor(m_cursor);
}

void TCustomADODataSet::deleteRecord()
{
    checkActive();
    // The new row exists only in the buffer, so discarding it is the whole deletion. In edit mode
    // the changes are dropped and the stored row is then deleted.
    if (m_editState == dsInsert) {
        cancel();
        return;
    }
    cancel();
    if (m_rows.empty())
        adoFail(QStringLiteral("%1: Cannot perform this operation on an empty dataset").arg(name()));
    if (!m_fromFile) {
        RowStatement st = deleteStatement(rowTarget(), m_rows[size_t(m_cursor)]);
        if (st.sql.isEmpty())
            adoFail(QStringLiteral("%1: the row has no values to find it by").arg(name()));
        writeBack(st.sql, st.params, true);
    }
    m_rows.erase(m_rows.begin() + m_cursor);
    // Deleting row 2 of 3 leaves 2 rows, and the cursor goes to 1. Deleting the only row passes
    // -1, which setCursor() turns into 0 with both flags set.
    setCursor(std::min(m_cursor, recordCount() - 1));
}

void TCustomADODataSet::saveToFile(const QString& fileName)
{
    checkActive();
    checkBrowseMode();
    // QSaveFile writes to a temporary file and replaces the old one only in commit(), so a failure
    // keeps the previous contents. Errors from write() also surface there.
    QSaveFile f(fileName);
    if (!f.open(QIODevice::WriteOnly))
        adoFail(QStringLiteral("Cannot create file \"%1\". %2").arg(fileName, f.errorString()));
    f.write(writeDataSetFile(m_columns, m_rows));
    if (!f.commit())
        adoFail(QStringLiteral("Cannot write file \"%1\". %2").arg(fileName, f.errorString()));
}

void TCustomADODataSet::loadFromFile(const QString& fileName)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        adoFail(QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, f.errorString()));
    // Parsed completely before close(), so a bad file leaves the current rows in place.
    DataSetFile file;
    try {
        file = readDataSetFile(f.readAll());
    } catch (const DataSetFileError& e) {
        adoFail(QStringLiteral("\"%1\" is not a data set file: %2").arg(fileName, e.text));
    }
    close();
    m_columns = file.columns;
    m_rows = file.rows;
    makeFields();
    m_active = true;
    // Set after close(), which clears it. From here on edits and deletions change only memory and
    // are kept by saveToFile().
    m_fromFile = true;
    setCursor(0);
}

// --- TADOQuery, TADOTable, TADOStoredProc -----------------------------------------------

TADOQuery::TADOQuery(QObject* owner) : TCustomADODataSet(owner), m_sql(new vcl::StringList(this))
{
    // A change to the text closes the data set and refreshes the parameters, just as
    // setCommandText() does elsewhere.
    m_sql->onChanged = [this] {
        close();
        m_parameters->refreshFrom(parseSqlParameters(commandText()).names);
    };
}

void TADOQuery::setSql(vcl::Strings* s) { m_sql->assign(s); }

QString TADOQuery::commandText() const { return m_sql->text(); }

// Runs the text without opening the data set: rows it might return are not fetched, only the
// affected count is kept.
qint64 TADOQuery::execSQL()
{
    close();
    OdbcConnection& c = openConnection();
    std::vector<OdbcParam> params = statementParams();
    const QString sql = statementText();
    m_rowsAffected = odbcCall([&] {
        OdbcStatement st(c);
        st.execute(sql, params);
        return st.rowsAffected();
    });
    return m_rowsAffected;
}

void TADOTable::setTableName(const QString& name)
{
    close();
    m_tableName = name;
}

QString TADOTable::statementText() const
{
    if (m_tableName.isEmpty())
        adoFail(QStringLiteral("%1: missing TableName").arg(name()));
    return QStringLiteral("SELECT * FROM ") + quoteIdentifier(m_tableName);
}

void TADOStoredProc::setProcedureName(const QString& name)
{
    close();
    m_procedureName = name;
}

// Builds the ODBC call form. A return value and two arguments give {? = call P(?,?)}, and no
// parameters give {call P()}, with the name quoted. The markers must follow the order used by
// statementParams().
QString TADOStoredProc::statementText() const
{
    if (m_procedureName.isEmpty())
        adoFail(QStringLiteral("%1: missing ProcedureName").arg(name()));
    // The procedure's name as an identifier; every argument a bound marker.
    QStringList marks;
    bool returns = false;
    for (int i = 0; i < m_parameters->count(); ++i) {
        if (m_parameters->item(i)->direction() == pdReturnValue)
            returns = true;
        else
            marks << QStringLiteral("?");
    }
    return QStringLiteral("{%1call %2(%3)}").arg(returns ? QStringLiteral("? = ") : QString(), quoteIdentifier(m_procedureName), marks.join(u','));
}

std::vector<OdbcParam> TADOStoredProc::statementParams() const
{
    std::vector<OdbcParam> out;
    // The return value's marker stands first in the call, so the first pass takes it and the
    // second takes the rest in order. Parameters a, result, b are bound as result, a, b.
    for (int pass = 0; pass < 2; ++pass)
        for (int i = 0; i < m_parameters->count(); ++i) {
            const TParameter* p = m_parameters->item(i);
            const bool ret = p->direction() == pdReturnValue;
            if ((pass == 0) != ret)
                continue;
            ParamDirection d = ParamDirection::Input;
            switch (p->direction()) {
            case pdOutput: d = ParamDirection::Output; break;
            case pdInputOutput: d = ParamDirection::InputOutput; break;
            case pdReturnValue: d = ParamDirection::ReturnValue; break;
            default: break;
            }
            out.push_back({ p->name(), p->value(), d });
        }
    return out;
}

// Matched by name and not by position, because the bound order can differ from the order in
// m_parameters.
void TADOStoredProc::paramsReturned(const std::vector<OdbcParam>& params)
{
    for (const OdbcParam& p : params)
        if (p.direction != ParamDirection::Input)
            if (TParameter* t = m_parameters->findParam(p.name))
                t->setValue(p.value);
}

void TADOStoredProc::execProc()
{
    close();
    // Called without wanting rows, so the data set stays closed and a first row, if there is one,
    // only fills output parameters.
    runStatement(false);
}

// --- TADOCommand ------------------------------------------------------------------------

TADOCommand::TADOCommand(QObject* owner) : vcl::Component(owner), m_parameters(new TParameters(this)) { }

void TADOCommand::setCommandText(const QString& s)
{
    m_commandText = s;
    m_parameters->refreshFrom(parseSqlParameters(s).names);
}

qint64 TADOCommand::execute()
{
    // Unlike a data set, a command has no connection string to fall back on.
    if (!m_connection)
        adoFail(QStringLiteral("%1: missing Connection").arg(name()));
    const ParsedSql parsed = parseSqlParameters(m_commandText);
    std::vector<OdbcParam> params;
    for (const QString& n : parsed.names) {
        const TParameter* p = m_parameters->findParam(n);
        ParamDirection d = ParamDirection::Input;
        if (p && p->direction() == pdOutput)
            d = ParamDirection::Output;
        else if (p && p->direction() == pdInputOutput)
            d = ParamDirection::InputOutput;
        params.push_back({ n, p ? p->value() : Variant::null(), d });
    }
    OdbcConnection& c = m_connection->odbc();
    std::vector<OdbcColumn> columns;
    std::vector<Variant> first;
    const qint64 n = odbcCall([&] {
        OdbcStatement st(c);
        if (st.execute(parsed.text, params)) {
            columns = st.columns();
            // Only the first row is wanted, and only for output parameters; cleared when there is
            // none, so that nothing is copied below.
            if (!st.fetch(first))
                first.clear();
        }
        return st.rowsAffected();
    });
    for (const OdbcParam& p : params)
        if (p.direction != ParamDirection::Input)
            if (TParameter* t = m_parameters->findParam(p.name))
                t->setValue(p.value);
    outputsFromRow(m_parameters, columns, first);
    return n;
}

// --- TRDSConnection ---------------------------------------------------------------------

void TRDSConnection::setConnected(bool on)
{
    // Switching off needs no action, since open() always raises and no connection can exist.
    if (on)
        open();
}

void TRDSConnection::open()
{
    adoFail(QStringLiteral("%1: Remote Data Services are not available on this platform; cannot reach %2 on \"%3\". "
                           "Use TADOConnection with an ODBC connection string instead.")
                .arg(name().isEmpty() ? QStringLiteral("TRDSConnection") : name(), m_serverName, m_computerName));
}

QStringList GetProviderNames()
{
    return odbcCall([] { return odbcDrivers(); });
}

} // namespace vmo::ado
