/*
 * Runs a select statement and keeps its fetched rows in memory as raw records, with a current row,
 * field objects bound to the columns, and observers that are told of changes. open() prepares the
 * statement, binds fields and parameters and fetches one row; later rows come through fetchMore()
 * as navigation asks for them. A master source feeds parameters: MasterLink turns its
 * notifications into masterChanged(), which closes and opens the detail when the parameter values
 * differ. m_state, m_current and m_records are shared by nearly all methods, and m_disableControls
 * holds back most notifications while it is above zero. Statements belong to one attachment, so
 * they are dropped when the database or the select text changes.
 */
#include "platform/db/data/dataset.h"

#include "platform/db/client/db_error.h"
#include "platform/db/client/sql_params.h"
#include "platform/db/data/data_source.h"
#include "platform/db/data/database.h"
#include "platform/db/data/dataset_unread_p.h"
#include "platform/db/data/transaction.h"

#include <algorithm>
#include <exception>

namespace vmo::db {

namespace {
// What a failed open tells the views: the server's own text for server errors.
QString errorText(const std::exception_ptr& e)
{
    // Rethrowing is how the type behind an exception_ptr is reached; the catch clauses are tried
    // in order, and the last one takes whatever is not an exception class known here.
    try {
        std::rethrow_exception(e);
    } catch (const DbError& d) {
        return d.text();
    } catch (const rtti::Error& r) {
        return r.message();
    } catch (const std::exception& x) {
        return QString::fromLocal8Bit(x.what());
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}
} // namespace

using client::Cell;

DataSetObserver::~DataSetObserver() = default;

// Follows the master source: a new current row in the master reopens the detail.
struct DataSet::MasterLink : DataSetObserver {
    explicit MasterLink(DataSet* d) : self(d) { }
    void dataSetActiveChanged(DataSet* m) override
    {
        // A master that is gone (freed, or taken off its source) closes the detail too.
        if (!m || !m->active()) {
            // A master that only reopens (a refresh) keeps its detail open.
            if (m && m->reopening())
                self->m_masterReopened = self->active();
            else if (self->active())
                self->close();
            // A closed master has no row to read parameters from, so the reload waits until it
            // reports itself active again.
            return;
        }
        // After a master's refresh the detail is read again whatever the key.
        self->masterChanged();
    }
    // A reset is often followed by a scroll for the same row; the second call costs little,
    // because masterChanged() returns when the parameter values are the same.
    void dataSetReset(DataSet*) override { self->masterChanged(); }
    void dataSetScrolled(DataSet*, int) override { self->masterChanged(); }
    void dataSetRowChanged(DataSet* m, int row, Field* f) override
    {
        // A posted (or refreshed) master row, not every keystroke of an edit.
        if (!f && row == m->currentRow())
            self->masterChanged();
    }
    // Coming back to browse ends an edit or insert in the master, so its values are settled and
    // can be compared again.
    void dataSetStateChanged(DataSet* m) override
    {
        if (m->state() == dsBrowse)
            self->masterChanged();
    }
    DataSet* self;
};

DataSet::DataSet(QObject* owner)
    : vcl::Component(owner)
    , m_selectSQL(new vcl::StringList(this))
    , m_insertSQL(new vcl::StringList(this))
    , m_updateSQL(new vcl::StringList(this))
    , m_deleteSQL(new vcl::StringList(this))
    , m_refreshSQL(new vcl::StringList(this))
    , m_autoUpdate(new AutoUpdateOptions(this))
{
    // Closing comes first, while the statement and the column bindings the open rows depend on
    // still exist.
    m_selectSQL->onChanged = [this] {
        // A new statement: an open data set closes, as the class library's did.
        if (active() && !m_reopening)
            close();
        // prepareSelect() compares only the attachment, so without this reset it would go on
        // running the statement of the old text.
        m_select.reset();
        m_generated = false;
        // Persistent fields outlive the statement, but their column numbers belong to the old
        // select list; the next bindFields() gives them new ones.
        for (QPointer<Field>& f : m_persistent)
            if (f)
                f->unbindColumn();
    };
    // These four texts do not affect the rows already read, so a change here clears the flag and
    // leaves the data set open.
    for (vcl::Strings* s : { m_insertSQL, m_updateSQL, m_deleteSQL, m_refreshSQL })
        s->onChanged = [this] { m_generated = false; };
}

DataSet::~DataSet()
{
    // Marked before close(), which then leaves out BeforeClose and AfterClose: handlers must not
    // run on an object that is being destroyed.
    markDestroying();
    // An exception leaving a destructor would end the program, so a failing close is swallowed and
    // the unregistering below still happens.
    try {
        close();
    } catch (...) {
    }
    // Observers are held as plain pointers and hear of the end while the list is intact; after
    // that nobody is called again.
    forObservers([this](DataSetObserver* o) { o->dataSetDestroyed(this); });
    m_observers.clear();
    // The link is owned here but known to the source by plain pointer, so it has to be taken off
    // before it is freed.
    if (m_masterSource && m_masterLink)
        m_masterSource->removeObserver(m_masterLink.get());
    if (m_database)
        m_database->unregisterDataSet(this);
    for (Transaction* t : { m_transaction.data(), m_updateTransaction.data() })
        if (t)
            t->unregisterDataSet(this);
    if (m_container)
        m_container->detach(this);
    for (QPointer<Field>& f : m_persistent)
        if (f)
            f->setDataSet(nullptr);
}

Database* DataSet::database() const
{
    return m_database.data();
}

DataSource* DataSet::masterSource() const
{
    return m_masterSource.data();
}

DataSetsContainer* DataSet::container() const
{
    return m_container.data();
}

// Gives only what was assigned to this data set; transaction() is the one that falls back to the
// database's default.
Transaction* DataSet::ownTransaction() const
{
    return m_transaction.data();
}

Transaction* DataSet::ownUpdateTransaction() const
{
    return m_updateTransaction.data();
}

void DataSet::setDatabase(Database* db)
{
    if (db == m_database)
        return;
    // The open cursor belongs to the old database's attachment, so it is closed before the
    // reference changes.
    if (active())
        close();
    if (m_database)
        m_database->unregisterDataSet(this);
    m_database = db;
    // Prepared statements cannot move to another attachment; the select and the modifying ones are
    // prepared again when next needed.
    m_select.reset();
    resetStatements();
    if (db) {
        db->registerDataSet(this);
        db->freeNotification(this);
    }
}

// The data set's own transaction wins over the database's default. The result is null when neither
// is set, which readTransaction() reports as an error.
Transaction* DataSet::transaction() const
{
    if (m_transaction)
        return m_transaction.data();
    return m_database ? m_database->defaultTransaction() : nullptr;
}

// Looks at the own update transaction, then the database's default one, then the read transaction.
// With only a read transaction assigned, writes therefore run in that same transaction.
Transaction* DataSet::updateTransaction() const
{
    if (m_updateTransaction)
        return m_updateTransaction.data();
    if (m_database && m_database->defaultUpdateTransaction())
        return m_database->defaultUpdateTransaction();
    return transaction();
}

void DataSet::setTransaction(Transaction* t)
{
    if (m_transaction)
        m_transaction->unregisterDataSet(this);
    m_transaction = t;
    if (t) {
        t->registerDataSet(this);
        t->freeNotification(this);
        // A data set without a database takes the transaction's; one that already has a database
        // keeps it.
        if (!m_database && t->defaultDatabase())
            setDatabase(t->defaultDatabase());
    }
}

void DataSet::setUpdateTransaction(Transaction* t)
{
    // When one transaction serves both roles it stays registered, because the data set still reads
    // through it.
    if (m_updateTransaction && m_updateTransaction != m_transaction)
        m_updateTransaction->unregisterDataSet(this);
    m_updateTransaction = t;
    if (t) {
        t->registerDataSet(this);
        t->freeNotification(this);
    }
}

void DataSet::setMasterSource(DataSource* ds)
{
    // A data set fed by itself would reopen itself on each of its own notifications.
    if (ds && ds->dataSet() == this)
        throw DbError(QStringLiteral("Circular data link is not allowed"));
    if (m_masterSource && m_masterLink)
        m_masterSource->removeObserver(m_masterLink.get());
    m_masterSource = ds;
    if (ds) {
        // The link is made once and reused for later sources; it holds only the detail, and learns
        // the master from each call.
        if (!m_masterLink)
            m_masterLink = std::make_unique<MasterLink>(this);
        ds->addObserver(m_masterLink.get());
        ds->freeNotification(this);
    }
}

void DataSet::setContainer(DataSetsContainer* c)
{
    if (m_container)
        m_container->detach(this);
    m_container = c;
    if (c) {
        c->attach(this);
        c->freeNotification(this);
    }
}

void DataSet::setCycleAction(vcl::Action* a)
{
    m_cycleAction = a;
    if (a)
        a->freeNotification(this);
}

// Without a database to ask, text of character set NONE is read as Windows-1251.
CodePage DataSet::legacyCodePage() const
{
    return m_database ? m_database->legacy() : CodePage::Windows1251;
}

void DataSet::notification(vcl::Component* component, vcl::Operation operation)
{
    vcl::Component::notification(component, operation);
    if (operation != vcl::Operation::Remove)
        return;
    // The database is already going away, so the rows and statements are dropped directly instead
    // of through close(), with no events fired.
    if (m_database.is(component)) {
        m_records.clear();
        m_state = dsInactive;
        m_select.reset();
        resetStatements();
        m_database = nullptr;
    }
    if (m_masterSource.is(component)) {
        m_masterSource = nullptr;
    }
    if (m_container.is(component))
        m_container = nullptr;
}

// Drops each modifying statement together with its text, so neither can be matched with the other
// after a new select or another attachment.
void DataSet::resetStatements()
{
    for (Prepared& p : m_modify) {
        p.st.reset();
        p.sql.clear();
    }
    m_generated = false;
}

// ---------------------------------------------------------------- events and observers

void DataSet::fire(DataSetEventKind kind)
{
    // Indexed by the event kind, so the order must match DataSetEventKind. Up to BeforeScroll (14)
    // and AfterScroll (15) the "before" kinds are even; OnNewRecord (16) breaks the pairing and
    // puts BeforeRefresh at 17, which is why that kind is tested by name below.
    static vcl::Event<QObject*> DataSet::*const events[] = {
        &DataSet::BeforeOpen,   &DataSet::AfterOpen,   &DataSet::BeforeClose,  &DataSet::AfterClose,    &DataSet::BeforeInsert,
        &DataSet::AfterInsert,  &DataSet::BeforeEdit,  &DataSet::AfterEdit,    &DataSet::BeforePost,    &DataSet::AfterPost,
        &DataSet::BeforeCancel, &DataSet::AfterCancel, &DataSet::BeforeDelete, &DataSet::AfterDelete,   &DataSet::BeforeScroll,
        &DataSet::AfterScroll,  &DataSet::OnNewRecord, &DataSet::BeforeRefresh, &DataSet::AfterRefresh,
    };
    // Containers hear a "before" event ahead of the data set's own handler (so a form-wide
    // hook can set parameters or refuse) and an "after" event behind it.
    const bool before = kind < deOnNewRecord ? kind % 2 == 0 : kind == deBeforeRefresh;
    auto containers = [&] {
        if (m_container && m_container->active())
            m_container->dispatch(this, kind);
        // A copy: a handler may make or free a global container.
        const std::vector<QPointer<DataSetsContainer>> globals = DataSetsContainer::globals();
        // The data set's own container may also be global; it is skipped here so that it does not
        // hear the same event twice. The pointers are checked because an earlier handler may have
        // freed one.
        for (const QPointer<DataSetsContainer>& c : globals)
            if (c && c != m_container && c->active())
                c->dispatch(this, kind);
    };
    // A container that throws here keeps the data set's own handler from running, and stops the
    // operation whose "before" event this is.
    if (before)
        containers();
    (this->*events[kind])(this);
    if (!before)
        containers();
}

void DataSet::addObserver(DataSetObserver* o)
{
    // Adding an observer twice has no effect, so each one is called once per notification and a
    // single removal is enough.
    if (std::find(m_observers.begin(), m_observers.end(), o) == m_observers.end())
        m_observers.push_back(o);
}

void DataSet::removeObserver(DataSetObserver* o)
{
    m_observers.erase(std::remove(m_observers.begin(), m_observers.end(), o), m_observers.end());
}

void DataSet::forObservers(const std::function<void(DataSetObserver*)>& fn)
{
    // Walks a copy, since an observer may add or remove others while being called. Each is looked
    // up again first: one removed meanwhile may already be freed and is skipped, and one added
    // meanwhile waits for the next notification.
    const std::vector<DataSetObserver*> list = m_observers;
    for (DataSetObserver* o : list)
        if (std::find(m_observers.begin(), m_observers.end(), o) != m_observers.end())
            fn(o);
}

void DataSet::disableControls()
{
    ++m_disableControls;
}

// Calls nest: after two disableControls() the first enableControls() only counts down, and the
// second sends one reset for all that happened in between. A surplus call at zero is ignored.
void DataSet::enableControls()
{
    if (m_disableControls == 0)
        return;
    if (--m_disableControls == 0)
        notifyReset();
}

// The reset goes out first so views know the rows before they are told the position; with no
// current row there is no scroll call.
void DataSet::notifyReset()
{
    if (m_disableControls > 0)
        return;
    forObservers([this](DataSetObserver* o) { o->dataSetReset(this); });
    if (m_current >= 0)
        forObservers([this](DataSetObserver* o) { o->dataSetScrolled(this, m_current); });
}

void DataSet::setState(DataSetState s)
{
    // Opening and closing are reported even while controls are disabled, because links such as a
    // detail's depend on them; changes between the other states are held back. The new state is
    // stored first so that observers can ask for it.
    const bool activeChanged = (s == dsInactive) != (m_state == dsInactive);
    m_state = s;
    if (activeChanged)
        forObservers([this](DataSetObserver* o) { o->dataSetActiveChanged(this); });
    if (m_disableControls == 0)
        forObservers([this](DataSetObserver* o) { o->dataSetStateChanged(this); });
}

void DataSet::fieldChanged(Field* f)
{
    // The row counts as modified even when controls are disabled and nobody is told. A null field
    // means more than one value changed, and is passed on as a reset.
    if (f)
        m_modified = true;
    if (m_disableControls > 0)
        return;
    if (!f) {
        forObservers([this](DataSetObserver* o) { o->dataSetReset(this); });
        return;
    }
    const int row = m_current;
    forObservers([this, row, f](DataSetObserver* o) { o->dataSetRowChanged(this, row, f); });
}

// ---------------------------------------------------------------- open and close

void DataSet::setActive(bool on)
{
    if (loading()) {
        m_streamedActive = on; // opened once the stream is read
        return;
    }
    if (on)
        open();
    else
        close();
}

void DataSet::loaded()
{
    vcl::Component::loaded();
    // The flag is cleared before opening, so it is used once. At design time it is dropped and the
    // data set stays closed.
    if (m_streamedActive) {
        m_streamedActive = false;
        if (!designing())
            open();
    }
}

client::Transaction& DataSet::readTransaction()
{
    Transaction* t = transaction();
    if (!t)
        throw DbError(QStringLiteral("%1: Transaction is not assigned").arg(name()));
    t->ensureStarted();
    t->touch();
    return t->handle();
}

// Registers on each use, because the transaction may be the database's default, which
// setUpdateTransaction() never saw.
client::Transaction& DataSet::writeTransaction()
{
    Transaction* t = updateTransaction();
    if (!t)
        throw DbError(QStringLiteral("%1: UpdateTransaction is not assigned").arg(name()));
    t->ensureStarted();
    t->touch();
    t->registerDataSet(this);
    return t->handle();
}

void DataSet::prepareSelect(client::Transaction& tra)
{
    const QString sql = m_selectSQL->text().trimmed();
    if (sql.isEmpty())
        throw DbError(QStringLiteral("%1: SelectSQL is empty").arg(name()));
    // A statement prepared on the current attachment is reused from one open to the next; after a
    // reconnect the attachment differs and it is prepared again.
    if (m_select && m_select->attachment() == m_database->attachment().get())
        return;
    m_select = std::make_unique<client::Statement>(m_database->attachment(), tra, m_selectSQL->text());
    // A statement such as an update prepares well but gives no cursor to read rows from; it is not
    // kept.
    if (!m_select->hasCursor()) {
        m_select.reset();
        throw DbError(QStringLiteral("%1: SelectSQL returns no rows").arg(name()));
    }
    resetStatements();
}

void DataSet::registerField(Field* f)
{
    if (std::find(m_persistent.begin(), m_persistent.end(), f) == m_persistent.end())
        m_persistent.emplace_back(f);
}

// Entries whose field has already been freed are removed on the same pass, and the field leaves
// the bound list as well.
void DataSet::unregisterField(Field* f)
{
    m_persistent.erase(std::remove_if(m_persistent.begin(), m_persistent.end(), [f](const QPointer<Field>& p) { return !p || p == f; }),
                       m_persistent.end());
    m_fields.erase(std::remove(m_fields.begin(), m_fields.end(), f), m_fields.end());
}

// Works in one of two ways: if any persistent field exists, only those are bound and the other
// columns get no field; otherwise one field is created per column. m_columns must already hold the
// new statement's columns.
void DataSet::bindFields()
{
    clearFields();
    // Output names, made unique the class library's way (ID, ID_1, ...).
    std::vector<QString> names;
    for (const client::Column& c : m_columns) {
        QString n = c.alias.isEmpty() ? c.name : c.alias;
        if (n.isEmpty())
            n = QStringLiteral("FIELD");
        const QString base = n;
        // Three columns called ID become ID, ID_1 and ID_2: the third finds ID taken, then ID_1,
        // and stops at the first free number. Unnamed columns become FIELD, FIELD_1 and so on.
        for (int k = 1; std::find(names.begin(), names.end(), n) != names.end(); ++k)
            n = QStringLiteral("%1_%2").arg(base).arg(k);
        names.push_back(n);
    }
    // An exact match is sought over all names before case is ignored, so a select with both "Name"
    // and "NAME" still gives each field its own column.
    auto columnOf = [&](const QString& fieldName) -> int {
        for (size_t i = 0; i < names.size(); ++i)
            if (names[i] == fieldName)
                return int(i);
        for (size_t i = 0; i < names.size(); ++i)
            if (names[i].compare(fieldName, Qt::CaseInsensitive) == 0)
                return int(i);
        return -1;
    };
    std::vector<Field*> persistent;
    for (const QPointer<Field>& f : m_persistent)
        if (f)
            persistent.push_back(f.data());
    if (!persistent.empty()) {
        for (Field* f : persistent) {
            const int c = columnOf(f->fieldName());
            // One persistent field without a column fails the whole open; the catch block in
            // open() then unbinds those bound so far.
            if (c < 0)
                throw DbError(QStringLiteral("%1: Field '%2' not found").arg(name(), f->fieldName()));
            f->bindColumn(m_columns[size_t(c)], c);
            m_fields.push_back(f);
        }
        return;
    }
    for (size_t i = 0; i < m_columns.size(); ++i) {
        Field* f = createField(m_columns[i].kind, this);
        f->setFieldName(names[i]);
        f->bindColumn(m_columns[i], int(i));
        f->setOwnDataSet(this);
        m_fields.push_back(f);
    }
}

void DataSet::clearFields()
{
    // The list is moved out first, because unregisterField() edits m_fields while the loop runs.
    // Persistent fields belong to others and are only unbound; those made by bindFields() are
    // deleted.
    const std::vector<Field*> old = std::move(m_fields);
    m_fields.clear();
    for (Field* f : old) {
        const bool persistent = std::any_of(m_persistent.begin(), m_persistent.end(), [f](const QPointer<Field>& p) { return p == f; });
        if (persistent) {
            f->unbindColumn();
        } else {
            unregisterField(f);
            delete f;
        }
    }
}

Cell DataSet::masterValue(const QString& field, bool* found) const
{
    // A null cell alone is ambiguous: the master may be closed, may lack the field, or may hold a
    // null. Only in the last case is found true.
    if (found)
        *found = false;
    DataSet* master = m_masterSource ? m_masterSource->dataSet() : nullptr;
    if (!master || !master->active())
        return Cell::null();
    Field* f = master->findField(field);
    if (!f)
        return Cell::null();
    if (found)
        *found = true;
    return f->cell();
}

std::vector<Cell> DataSet::selectParams(const client::Statement& st) const
{
    // Each parameter is looked up in order: MAS_ID reads the master's field ID and nothing else;
    // other names take a Param with a value, then the master's field of the same name, then null.
    // A Param that is null does not hide the master's value.
    return st.bind([this](const QString& name, int) -> Cell {
        if (name.isEmpty())
            return Cell::null();
        if (name.startsWith(QLatin1String("MAS_"), Qt::CaseInsensitive))
            return masterValue(name.mid(4));
        for (Param* p : m_params)
            if (p->name().compare(name, Qt::CaseInsensitive) == 0 && !p->isNull())
                return cellOf(p->value());
        bool found = false;
        Cell c = masterValue(name, &found);
        return c;
    });
}

void DataSet::open()
{
    if (active())
        return;
    if (!m_database)
        throw DbError(QStringLiteral("%1: Database is not assigned").arg(name()));
    // Fired outside the try block, so a handler that refuses the open leaves the data set as it
    // was and no failure is reported to observers.
    fire(deBeforeOpen);
    try {
        const auto listeners = m_openListeners; // a listener may remove itself
        // Listeners run before selectParams(), so parameter values they set take part in this
        // open.
        for (const auto& l : listeners)
            l.second(this);
        m_database->open();
        client::Transaction& tra = readTransaction();
        prepareSelect(tra);
        m_columns = m_select->columns();
        m_layout = client::RowLayout(m_columns);
        bindFields();
        const std::vector<Cell> params = selectParams(*m_select);
        // Kept for masterChanged(), which compares them with the master's later values to decide
        // whether to read again.
        m_masterValues.clear();
        for (size_t i = 0; i < params.size(); ++i)
            if (m_masterSource)
                m_masterValues.push_back(params[i]);
        m_select->open(tra, params);
        m_openParams = params;
        m_unread.reset();
        m_lastCursorRow.clear();
        if (Transaction* t = transaction())
            t->registerDataSet(this);
        m_records.clear();
        m_allFetched = false;
        m_current = -1;
        m_modified = false;
        m_state = dsBrowse; // rows may be fetched from here on; views hear of them below
        // The counter is raised by hand so that the first fetch stays silent; enableControls()
        // would send a reset before the position is set.
        ++m_disableControls;
        try {
            // One row is enough to tell an empty result from a filled one and to have a current
            // row; the rest is fetched on demand.
            fetchMore(1);
        } catch (...) {
            --m_disableControls;
            throw;
        }
        --m_disableControls;
        m_current = m_records.empty() ? -1 : 0;
        m_bof = true;
        m_eof = m_records.empty();
        // Put back to inactive for a moment so that setState() sees a change from closed to open
        // and tells observers the data set became active.
        m_state = dsInactive;
        setState(dsBrowse);
    } catch (...) {
        // A failure at any step ends in the closed state, without cursor, rows or bound fields.
        // Observers get the message, and the caller gets the original exception.
        if (m_select)
            m_select->closeCursor();
        m_records.clear();
        m_current = -1;
        m_state = dsInactive;
        clearFields();
        m_lastError = errorText(std::current_exception());
        const QString message = m_lastError;
        forObservers([this, &message](DataSetObserver* o) { o->dataSetOpenFailed(this, message); });
        throw;
    }
    // From here on the open has succeeded: an exception from an AfterOpen handler reaches the
    // caller but leaves the data set open.
    m_lastError.clear();
    notifyReset();
    fire(deAfterOpen);
    if (!m_records.empty())
        fire(deAfterScroll);
}

void DataSet::close()
{
    if (!active())
        return;
    if (!destroying())
        fire(deBeforeClose);
    // Closing throws a pending edit away without cancel events. An insert has already placed its
    // record in the list, so that record is taken out.
    if (m_state == dsEdit || m_state == dsInsert) {
        if (m_state == dsInsert && m_insertedAt >= 0 && m_insertedAt < int(m_records.size()))
            m_records.erase(m_records.begin() + m_insertedAt);
        m_insertedAt = -1;
        m_state = dsBrowse;
    }
    if (m_select)
        m_select->closeCursor();
    // Unread rows go with their snapshot: the next open sees the database as it is then.
    m_unread.reset();
    m_openParams.clear();
    m_lastCursorRow.clear();
    m_records.clear();
    m_records.shrink_to_fit();
    m_current = -1;
    m_bof = m_eof = true;
    m_allFetched = true;
    m_modified = false;
    // Fields go before the state change, so observers told of the closing find no field bound to a
    // column that no longer has rows.
    clearFields();
    setState(dsInactive);
    notifyReset();
    if (!destroying())
        fire(deAfterClose);
}

// Appends up to n rows from the cursor and returns how many came. Less than n means the end was
// reached, and m_allFetched then turns further calls into no-ops.
int DataSet::fetchMore(int n)
{
    if (!active() || m_allFetched || !m_select || n <= 0)
        return 0;
    const int first = int(m_records.size());
    QByteArray row;
    int got = 0;
    // After a search placed rows far down, the rest comes from the snapshot it read them in.
    client::Statement* cursor = tailCursor();
    while (got < n) {
        if (!cursor->cursorOpen() || !cursor->fetch(row)) {
            m_allFetched = true;
            releaseSnapshotWhenRead();
            break;
        }
        m_lastCursorRow = row;
        if (m_unread && m_unread->tailFrom && m_unread->tailSeen >= 0)
            ++m_unread->tailSeen;
        // The number comes from a counter that is not reset by close(), so records of a later open
        // do not repeat earlier ones.
        m_records.push_back(Record { std::move(row), m_nextId++ });
        ++got;
    }
    if (Transaction* t = transaction())
        t->touch();
    // Views get one call per batch: with 20 rows present and 50 fetched, they hear of 50 new rows
    // starting at index 20.
    if (got > 0 && m_disableControls == 0)
        forObservers([this, first, got](DataSetObserver* o) { o->dataSetRowsInserted(this, first, got); });
    return got;
}

void DataSet::fetchAll()
{
    // First the cursor is read to its end, then the rows that hold a place but were not read are
    // filled in. The active test is repeated because an observer may close the data set between
    // batches.
    while (!m_allFetched && active())
        fetchMore(4096);
    while (active() && readUnread(4096) > 0) {
    }
}

void DataSet::fullRefresh()
{
    if (!active())
        return;
    checkBrowseMode();
    fire(deBeforeRefresh);
    const int row = m_current;
    // The current row is found again by its values of the key (or of every field).
    std::vector<std::pair<int, Cell>> key;
    // Taken before close(), which clears both rows and fields. Without a usable name in keyFields
    // the key stays empty, and only the row number is used below.
    if (row >= 0) {
        const QStringList keys = m_autoUpdate->keyFields.split(u';', Qt::SkipEmptyParts);
        for (const QString& k : keys)
            if (Field* f = findField(k.trimmed()))
                key.emplace_back(f->columnIndex(), f->cell());
    }
    // Raised only around close(), so that details see a master that is just reopening and stay
    // open themselves.
    m_reopening = true;
    close();
    m_reopening = false;
    open();
    int target = -1;
    if (!key.empty())
        target = findRecord([&](int r) {
            for (const auto& [col, value] : key)
                if (!(cellAt(r, col) == value))
                    return false;
            return true;
        });
    // With no match the old position is used, limited to the rows there are: row 10 of a result
    // that now has 8 rows becomes row 7, and an empty result gives -1 and no move.
    if (target < 0 && row >= 0) {
        while (row >= int(m_records.size()) && !m_allFetched)
            fetchMore(m_fetchBatch);
        target = std::min(row, int(m_records.size()) - 1);
    }
    if (target >= 0)
        gotoRow(target);
    fire(deAfterRefresh);
}

void DataSet::masterChanged()
{
    // A detail being edited is left alone, since reopening would throw the user's input away.
    if (!active() || m_reopening || m_state == dsEdit || m_state == dsInsert)
        return;
    const std::vector<Cell> params = m_select ? selectParams(*m_select) : std::vector<Cell>();
    // If the master moves from ID 5 to ID 7 the values differ and the detail reopens; a posted
    // master row that keeps ID 5 changes nothing. m_masterReopened forces the reading even when
    // the values are equal, and counts once.
    bool same = params.size() == m_masterValues.size() && !m_masterReopened;
    m_masterReopened = false;
    for (size_t i = 0; same && i < params.size(); ++i)
        same = params[i] == m_masterValues[i];
    if (same)
        return;
    m_reopening = true;
    try {
        close();
        m_reopening = false;
        open();
    } catch (...) {
        // The flag must fall on failure too, or the test at the top would ignore every later
        // change of the master.
        m_reopening = false;
        throw;
    }
}

void DataSet::transactionEnding(Transaction* t, bool commit, bool retaining)
{
    Q_UNUSED(commit);
    // A retaining end keeps the cursor usable, so there is nothing to save.
    if (retaining || !active())
        return;
    // The cursor dies with its transaction: take the remaining rows first.
    if (t == transaction() && m_select && m_select->cursorOpen())
        fetchAll();
}

void DataSet::transactionEnded(Transaction* t, bool commit, bool retaining)
{
    Q_UNUSED(retaining);
    if (t != updateTransaction() || !m_postedInUpdate)
        return;
    // Cleared after commit and rollback alike, and before the refresh, so the next end of the
    // transaction counts only rows posted since.
    m_postedInUpdate = false;
    // Rows this data set posted were rolled back: show what the server holds.
    if (!commit && active() && m_state == dsBrowse)
        fullRefresh();
}

// ---------------------------------------------------------------- navigation

void DataSet::scrolled(int previous)
{
    if (previous == m_current)
        return;
    if (m_disableControls == 0)
        forObservers([this](DataSetObserver* o) { o->dataSetScrolled(this, m_current); });
    fire(deAfterScroll);
}

void DataSet::moveTo(int row)
{
    if (row == m_current)
        return;
    // The row is read before anything changes: if that or a BeforeScroll handler throws, the
    // current row stays where it was.
    readRow(row);
    fire(deBeforeScroll);
    const int previous = m_current;
    m_current = row;
    scrolled(previous);
}

void DataSet::first()
{
    if (!active())
        throw DbError(QStringLiteral("%1: Cannot perform this operation on a closed dataset").arg(name()));
    checkBrowseMode();
    if (!m_records.empty())
        moveTo(0);
    // Set after the move, and also when row 0 was already current. Only an empty result is at its
    // beginning and its end at once.
    m_bof = true;
    m_eof = m_records.empty();
}

void DataSet::last()
{
    if (!active())
        throw DbError(QStringLiteral("%1: Cannot perform this operation on a closed dataset").arg(name()));
    checkBrowseMode();
    // The last row is known only when all rows have been read, so this can take long on a large
    // result.
    fetchAll();
    if (!m_records.empty())
        moveTo(int(m_records.size()) - 1);
    m_eof = true;
    m_bof = m_records.empty();
}

void DataSet::next()
{
    moveBy(1);
}

void DataSet::prior()
{
    moveBy(-1);
}

int DataSet::moveBy(int distance)
{
    if (!active())
        throw DbError(QStringLiteral("%1: Cannot perform this operation on a closed dataset").arg(name()));
    checkBrowseMode();
    if (m_records.empty()) {
        m_bof = m_eof = true;
        return 0;
    }
    int target = m_current + distance;
    // Asks for at least a batch, or more if the jump needs it: with 1 row loaded, target 500
    // requests no less than 500 rows, which makes index 500 exist.
    while (target >= int(m_records.size()) && !m_allFetched)
        fetchMore(std::max(m_fetchBatch, target - int(m_records.size()) + 1));
    bool hitEnd = false;
    bool hitStart = false;
    // With 10 rows and row 8 current, a move by 5 aims at 13, stops at 9, sets m_eof and returns
    // 1. Landing exactly on the last row leaves m_eof false; only an attempt to pass it sets the
    // flag.
    if (target >= int(m_records.size())) {
        target = int(m_records.size()) - 1;
        hitEnd = true;
    }
    if (target < 0) {
        target = 0;
        hitStart = true;
    }
    const int moved = target - m_current;
    moveTo(target);
    m_eof = hitEnd;
    m_bof = hitStart;
    return moved;
}

void DataSet::gotoRow(int row)
{
    if (!active())
        throw DbError(QStringLiteral("%1: Cannot perform this operation on a closed dataset").arg(name()));
    // Going to the row that is being edited must not end the edit, so this comes before
    // checkBrowseMode().
    if (row == m_current && m_state != dsBrowse)
        return;
    checkBrowseMode();
    while (row >= int(m_records.size()) && !m_allFetched)
        fetchMore(std::max(m_fetchBatch, row - int(m_records.size()) + 1));
    if (m_records.empty())
        return;
    row = std::clamp(row, 0, int(m_records.size()) - 1);
    moveTo(row);
    m_bof = false;
    m_eof = false;
}

void DataSet::setRecNo(int n)
{
    // Record numbers start at 1 and rows at 0: record 3 is row 2. Numbers out of range are clamped
    // by gotoRow().
    gotoRow(n - 1);
}

// ---------------------------------------------------------------- values

const QByteArray* DataSet::activeRow() const
{
    // During an edit or insert the values live in m_editRow, and the stored record is not the one
    // to show. The pointer returned is good only until the rows change, so it should not be kept
    // over a fetch or close.
    if (m_state == dsEdit || m_state == dsInsert)
        return &m_editRow;
    if (m_current >= 0 && m_current < int(m_records.size())) {
        if (hasUnreadRows())
            readRowQuietly(m_current);
        return &m_records[size_t(m_current)].row;
    }
    return nullptr;
}

const QByteArray* DataSet::rowAt(int row) const
{
    // Only the current row can have an edit buffer; other rows come from their records even while
    // an edit is going on.
    if (row == m_current && (m_state == dsEdit || m_state == dsInsert))
        return &m_editRow;
    if (row >= 0 && row < int(m_records.size())) {
        if (hasUnreadRows())
            readRowQuietly(row);
        return &m_records[size_t(row)].row;
    }
    return nullptr;
}

// The values before the edit. An inserted row has none and gives null; outside an edit, old and
// current are the same row.
const QByteArray* DataSet::oldRow() const
{
    if (m_state == dsEdit)
        return &m_oldRow;
    if (m_state == dsInsert)
        return nullptr;
    return activeRow();
}

Cell DataSet::cellAt(int row, int column) const
{
    const QByteArray* r = rowAt(row);
    if (!r || column < 0 || column >= int(m_columns.size()))
        return Cell::null();
    // Values are decoded from the raw row on each call, so a column or row out of range can simply
    // give null above.
    return client::readCell(m_layout, *r, column, m_columns[size_t(column)], legacyCodePage());
}

Field* DataSet::field(int index) const
{
    if (index < 0 || index >= int(m_fields.size()))
        throw DbError(QStringLiteral("%1: Field index out of range (%2)").arg(name()).arg(index));
    return m_fields[size_t(index)];
}

Field* DataSet::findField(const QString& fieldName) const
{
    // Exact spelling is tried over all fields first, as in bindFields(), so names differing only
    // in case stay apart.
    for (Field* f : m_fields)
        if (f->fieldName() == fieldName)
            return f;
    for (Field* f : m_fields)
        if (f->fieldName().compare(fieldName, Qt::CaseInsensitive) == 0)
            return f;
    return nullptr;
}

Field* DataSet::fieldByName(const QString& fieldName) const
{
    Field* f = findField(fieldName);
    if (!f)
        throw DbError(QStringLiteral("%1: Field '%2' not found").arg(name(), fieldName));
    return f;
}

// Parses the text itself, so parameter names are known before the statement is prepared or the
// database is connected.
QStringList DataSet::paramNames() const
{
    return client::parseParams(m_selectSQL->text()).distinctNames();
}

Param* DataSet::paramByName(const QString& paramName)
{
    for (Param* p : m_params)
        if (p->name().compare(paramName, Qt::CaseInsensitive) == 0)
            return p;
    // Params are made at the first request, under the spelling used in the select text; a name the
    // text does not contain raises instead of making a Param that is never used.
    const QStringList names = paramNames();
    for (const QString& n : names)
        if (n.compare(paramName, Qt::CaseInsensitive) == 0) {
            m_params.push_back(new Param(n, this));
            return m_params.back();
        }
    throw DbError(QStringLiteral("%1: Parameter '%2' not found").arg(name(), paramName));
}

int DataSet::addOpenListener(OpenListener l)
{
    // The number is the listener's handle for removal, since std::function objects cannot be
    // compared with each other.
    const int id = m_nextOpenListener++;
    m_openListeners.emplace_back(id, std::move(l));
    return id;
}

void DataSet::removeOpenListener(int id)
{
    m_openListeners.erase(std::remove_if(m_openListeners.begin(), m_openListeners.end(),
                                         [id](const auto& l) { return l.first == id; }),
                          m_openListeners.end());
}

bool DataSet::setParamIfPresent(const QString& paramName, const Variant& value)
{
    const QStringList names = paramNames();
    // This test is case-sensitive, unlike paramByName(): with :ID in the text, "id" gives false
    // and sets nothing.
    if (!names.contains(paramName))
        return false;
    paramByName(paramName)->setValue(value);
    return true;
}

} // namespace vmo::db
