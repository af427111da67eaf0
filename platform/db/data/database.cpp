/*
 * Manages one connection to a Firebird database and runs single statements over it. Opening
 * gathers the connection parameters from the component, its parameter lines, a credential source
 * and the environment, then creates the attachment that transactions and data sets share. Those
 * register themselves here, so that closing can release them before the attachment goes. The
 * execute() methods connect on demand and use an assigned transaction or one of their own, while
 * the query methods read a single value in a short read-only transaction. The credential source
 * and the design folder are shared by the whole process.
 */
#include "platform/db/data/database.h"

#include "platform/db/client/db_error.h"
#include "platform/db/client/sql_params.h"
#include "platform/db/client/statement.h"
#include "platform/db/data/dataset.h"
#include "platform/db/data/transaction.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>

#include <algorithm>

namespace vmo::db {

namespace {

// Empty until setCredentialSource() is called, which effectiveParams() tests for. As a
// function-local static it is ready whenever it is first used, even during the start-up of other
// statics.
Database::CredentialSource& credentialSource()
{
    static Database::CredentialSource source;
    return source;
}

Database::DesignFolder& designFolder()
{
    static Database::DesignFolder folder;
    return folder;
}

// A local file name without a folder of its own: "goods.fdb", "data/goods.fdb"; not a
// server's "host:path" nor an absolute path. A bare word is taken from the folder only when
// the file is there, since the engine may know it as an alias.
QString inFolder(const QString& name, const QString& folder)
{
    // With folder "/srv/app", "data/goods.fdb" becomes "/srv/app/data/goods.fdb" whether or not
    // the file exists, while "goods.fdb" changes only if it is there. A name that is not resolved
    // is returned as it came, untrimmed.
    const QString n = name.trimmed();
    if (folder.isEmpty() || n.isEmpty() || n.contains(u':') || !QDir::isRelativePath(n))
        return name;
    const QString path = QDir(folder).filePath(n);
    if (!n.contains(u'/') && !QFileInfo::exists(path))
        return name;
    return QDir::cleanPath(path);
}

template <class T>
void removeFrom(std::vector<QPointer<T>>& list, T* item)
{
    // Entries whose object is gone are swept out along the way.
    list.erase(std::remove_if(list.begin(), list.end(), [item](const QPointer<T>& p) { return !p || p == item; }), list.end());
}

// Cells for a statement's markers from values given in order: each distinct name takes the
// next value where it is first used, each "?" the next one.
std::vector<client::Cell> cellsInOrder(const client::Statement& st, const std::vector<Variant>& values)
{
    // For markers :a, :b, :a and values 10, 20 the slots are 0, 1, 0, which gives the cells 10,
    // 20, 10.
    QHash<QString, int> byName;
    std::vector<int> slot;
    int next = 0;
    for (const QString& name : st.paramNames()) {
        if (name.isEmpty()) {
            slot.push_back(next++);
            continue;
        }
        auto it = byName.find(name);
        if (it == byName.end())
            it = byName.insert(name, next++);
        slot.push_back(it.value());
    }
    // `next` now counts the distinct values needed, not the markers. Too many values are refused
    // as well as too few, and this check keeps the indexing below within range.
    if (next != int(values.size()))
        throw DbError(QStringLiteral("The statement takes %1 parameter values, %2 were given").arg(next).arg(values.size()));
    std::vector<client::Cell> cells;
    cells.reserve(slot.size());
    for (int s : slot)
        cells.push_back(cellOf(values[size_t(s)]));
    return cells;
}

// The first column of the first row a statement gives (its output values when it has no
// cursor); Null when there is none.
Variant firstValue(client::Statement& st, client::Transaction& tra, const std::vector<client::Cell>& cells)
{
    if (st.hasCursor()) {
        st.open(tra, cells);
        QByteArray row;
        // The column's kind is needed to turn the raw cell into a Variant, so cell and column are
        // taken at the same index.
        if (st.fetch(row) && !st.columns().empty())
            return variantOf(st.cells(row)[0], st.columns()[0].kind);
        return Variant::null();
    }
    // Without a cursor the output comes back from the execution itself, as with a RETURNING clause
    // that gives one row.
    const auto out = st.execute(tra, cells);
    return out.empty() ? Variant::null() : variantOf(out[0], st.columns()[0].kind);
}

} // namespace

void Database::setCredentialSource(CredentialSource source)
{
    credentialSource() = std::move(source);
}

void Database::setDesignFolder(DesignFolder folder)
{
    designFolder() = std::move(folder);
}

Database::Database(QObject* owner)
    : vcl::Component(owner), m_connectParams(new ConnectParams(this)), m_dbParams(new vcl::StringList(this))
{
    // Runs at each change of the lines, so a password is taken out however it was put there.
    m_dbParams->onChanged = [this] { takePasswordFromParams(); };
}

Database::~Database()
{
    markDestroying();
    // The detach can throw, and an exception leaving a destructor would end the process.
    try {
        close();
    } catch (...) {
        // Nothing more can be done for a failing detach while the component goes.
    }
}

void Database::setDatabaseName(const QString& name)
{
    if (name == m_databaseName)
        return;
    // Setting the same name again has already returned above, so only a real change is refused
    // while connected.
    if (connected())
        throw DbError(QStringLiteral("Cannot change the database name while connected"));
    m_databaseName = name;
}

void Database::setLegacyCodePage(int cp)
{
    // legacy() knows just these two pages and treats whatever is not 1250 as 1251, so other values
    // have to be stopped here.
    if (cp != 1251 && cp != 1250)
        throw DbError(QStringLiteral("Code page %1 is not supported for NONE columns; use 1251 or 1250").arg(cp));
    if (connected())
        throw DbError(QStringLiteral("Cannot change the code page while connected"));
    m_legacyCodePage = cp;
}

CodePage Database::legacy() const
{
    return m_legacyCodePage == 1250 ? CodePage::Windows1250 : CodePage::Windows1251;
}

void Database::setDefaultTransaction(Transaction* t)
{
    m_defaultTransaction = t;
    adoptTransaction(t);
}

void Database::setDefaultUpdateTransaction(Transaction* t)
{
    m_defaultUpdateTransaction = t;
    adoptTransaction(t);
}

void Database::adoptTransaction(Transaction* t)
{
    if (!t)
        return;
    // The free notification lets notification() clear the default when the transaction is
    // destroyed. A transaction that already has a database keeps it.
    t->freeNotification(this);
    if (!t->defaultDatabase())
        t->setDefaultDatabase(this);
}

void Database::takePasswordFromParams()
{
    // The class library kept "password=..." among these lines; it must not reach a form
    // file, so it moves into the run-time password at once.
    QStringList lines = m_dbParams->toStringList();
    bool found = false;
    // Walking backwards keeps the indexes still to be visited valid after a removal. If several
    // lines hold a password, the topmost one is assigned last and wins.
    for (qsizetype i = lines.size() - 1; i >= 0; --i) {
        const QString key = lines[i].section(u'=', 0, 0).trimmed().toLower();
        if (key == QLatin1String("password") || key == QLatin1String("isc_dpb_password")) {
            // Everything after the first "=" is taken, untrimmed, so "password=a=b" gives "a=b".
            m_connectParams->password = lines[i].section(u'=', 1);
            lines.removeAt(i);
            found = true;
        }
    }
    if (found) {
        // The handler is off while the lines are written back, since the write would otherwise
        // call this method again from within itself.
        m_dbParams->onChanged = nullptr;
        m_dbParams->setStringList(lines);
        m_dbParams->onChanged = [this] { takePasswordFromParams(); };
    }
}

client::ConnectParams Database::effectiveParams() const
{
    // The component's own settings come first, then the parameter lines, and last the credential
    // source or the environment. Nothing is written back, so a password found here does not end up
    // in the component's properties.
    client::ConnectParams p;
    p.database = m_databaseName;
    if (designing() && designFolder())
        p.database = inFolder(m_databaseName, designFolder()(this));
    p.user = m_connectParams->userName;
    p.password = m_connectParams->password;
    p.role = m_connectParams->roleName;
    p.charset = m_connectParams->charSet.isEmpty() ? QStringLiteral("UTF8") : m_connectParams->charSet;
    p.legacy = legacy();
    p.dialect = m_dialect;
    for (const QString& line : m_dbParams->toStringList()) {
        // Keys count with or without the prefix: "isc_dpb_lc_ctype=WIN1251" and "lc_ctype=WIN1251"
        // do the same. For user and role the first line wins, for the character set the last.
        const QString key = line.section(u'=', 0, 0).trimmed().toLower().remove(QLatin1String("isc_dpb_"));
        const QString value = line.section(u'=', 1).trimmed();
        if (key == QLatin1String("user_name") && p.user.isEmpty())
            p.user = value;
        else if (key == QLatin1String("lc_ctype") && m_connectParams->charSet.isEmpty())
            p.charset = value;
        else if (key == QLatin1String("sql_role_name") && p.role.isEmpty())
            p.role = value;
    }
    // A password set on the component ends the search. The source is asked with the database name
    // as it was set, not as resolved against the design folder, so its entries must use that form.
    if (p.password.isEmpty()) {
        QString user = p.user;
        QString password;
        if (credentialSource() && credentialSource()(m_databaseName, user, password)) {
            if (p.user.isEmpty())
                p.user = user;
            p.password = password;
        } else {
            // The environment is read only when no source is set or the source has no answer; a
            // source that answers with an empty password still settles the matter.
            if (p.user.isEmpty())
                p.user = qEnvironmentVariable("ISC_USER");
            p.password = qEnvironmentVariable("ISC_PASSWORD");
        }
    }
    return p;
}

bool Database::connected() const
{
    return m_attachment && m_attachment->connected();
}

void Database::setConnected(bool on)
{
    // While the form is loading, other properties may not have been read yet, so the wish is kept
    // for loaded() to carry out.
    if (loading()) {
        m_streamedConnected = on;
        return;
    }
    if (on)
        open();
    else
        close();
}

void Database::open()
{
    if (connected())
        return;
    if (m_databaseName.trimmed().isEmpty())
        throw DbError(QStringLiteral("Database name is missing"));
    // Raised before the parameters are gathered, so a handler can still set the user or password.
    // If connecting throws, AfterConnect is not raised and the database stays unconnected.
    BeforeConnect(this);
    m_attachment = client::Attachment::open(effectiveParams());
    AfterConnect(this);
}

void Database::createDatabase(int pageSize, const QString& defaultCharset)
{
    if (connected())
        throw DbError(QStringLiteral("Cannot create a database while connected"));
    if (m_databaseName.trimmed().isEmpty())
        throw DbError(QStringLiteral("Database name is missing"));
    client::CreateParams cp;
    cp.pageSize = pageSize;
    cp.defaultCharset = defaultCharset;
    // As in open(), the handler runs before the parameters are read. On success the database is
    // left connected to the new file.
    BeforeConnect(this);
    m_attachment = client::Attachment::create(effectiveParams(), cp);
    AfterConnect(this);
}

void Database::close()
{
    // Tests the attachment and not connected(), so that one whose connection has been lost is
    // cleaned up too.
    if (!m_attachment)
        return;
    if (!destroying())
        BeforeDisconnect(this);
    releaseUsers();
    // Taken out of the member before the detach, so the database already counts as unconnected
    // even if close() throws. The local copy keeps the attachment alive until the end.
    std::shared_ptr<client::Attachment> a = std::move(m_attachment);
    m_attachment.reset();
    a->close();
    if (!destroying())
        AfterDisconnect(this);
}

void Database::dropDatabase()
{
    if (!connected())
        throw DbError(QStringLiteral("The database is not connected"));
    // Data sets and transactions have to let go first, as in close(). The disconnect events are
    // not raised on this path.
    releaseUsers();
    std::shared_ptr<client::Attachment> a = std::move(m_attachment);
    a->drop();
}

// Data sets close and transactions end before the attachment goes.
void Database::releaseUsers()
{
    // Both loops walk copies, because an object may unregister itself while it closes and so
    // change the list. The weak pointers turn null if closing one object destroys another.
    for (const QPointer<DataSet>& d : std::vector<QPointer<DataSet>>(m_dataSets))
        if (d && d->active())
            d->close();
    for (const QPointer<Transaction>& t : std::vector<QPointer<Transaction>>(m_transactions))
        if (t)
            t->databaseClosing();
}

client::Attachment& Database::liveAttachment() const
{
    if (!connected())
        throw DbError(QStringLiteral("Database %1 is not connected").arg(name().isEmpty() ? m_databaseName : name()));
    return *m_attachment;
}

QString Database::serverVersion()
{
    return liveAttachment().serverVersion();
}

void Database::execute(const QString& sql)
{
    open();
    // The update transaction is preferred, then the default one; with neither, the statement gets
    // a transaction of its own.
    Transaction* t = m_defaultUpdateTransaction ? m_defaultUpdateTransaction.data() : m_defaultTransaction.data();
    if (t) {
        // Must be noted before ensureStarted(), after which the transaction is active either way.
        // Only a transaction started here is committed or rolled back here; one that was already
        // running is left to whoever began it.
        const bool started = !t->active();
        t->ensureStarted();
        try {
            t->handle().executeImmediate(sql);
            t->touch();
        } catch (...) {
            if (started)
                t->rollback();
            throw;
        }
        if (started)
            t->commit();
        return;
    }
    client::Transaction tra(m_attachment);
    tra.start();
    tra.executeImmediate(sql);
    tra.commit();
}

void Database::execute(const QString& sql, const std::vector<Variant>& values)
{
    open();
    Transaction* t = m_defaultUpdateTransaction ? m_defaultUpdateTransaction.data() : m_defaultTransaction.data();
    std::unique_ptr<client::Transaction> own;
    bool started = false;
    if (t) {
        started = !t->active();
        t->ensureStarted();
    } else {
        own = std::make_unique<client::Transaction>(m_attachment);
        own->start();
    }
    // From here on the code is the same for an assigned transaction and for its own; only the
    // ending below tells them apart.
    client::Transaction& tra = t ? t->handle() : *own;
    try {
        // Declared inside the try block so that the statement is destroyed before the transaction
        // is committed or rolled back.
        client::Statement st(m_attachment, tra, sql);
        const std::vector<client::Cell> cells = cellsInOrder(st, values);
        // A statement with a cursor is opened and closed again without fetching, so its rows are
        // discarded.
        if (st.hasCursor()) {
            st.open(tra, cells);
            st.closeCursor();
        } else {
            st.execute(tra, cells);
        }
        if (t)
            t->touch();
    } catch (...) {
        if (own)
            own->rollback();
        else if (started)
            t->rollback();
        throw;
    }
    if (own)
        own->commit();
    else if (started)
        t->commit();
}

Variant Database::queryValueOf(const QString& sql, const std::vector<Variant>& values)
{
    open();
    client::Transaction tra(m_attachment);
    // Read-only, sees what others have committed, and fails at once instead of waiting on a lock.
    // It is separate from the assigned transactions, so their uncommitted changes do not show in
    // the result.
    tra.start(client::TransactionParams::parse({ "read", "read_committed", "rec_version", "nowait" }));
    client::Statement st(m_attachment, tra, sql);
    const std::vector<client::Cell> cells = cellsInOrder(st, values);
    const Variant result = firstValue(st, tra, cells);
    tra.commit();
    return result;
}

Variant Database::queryValue(const QString& sql, const std::vector<std::pair<QString, Variant>>& params)
{
    open();
    client::Transaction tra(m_attachment);
    tra.start(client::TransactionParams::parse({ "read", "read_committed", "rec_version", "nowait" }));
    client::Statement st(m_attachment, tra, sql);
    const auto cells = st.bind([&](const QString& name, int position) {
        // A "?" takes its value by position and becomes NULL when the list is too short. A named
        // parameter is looked up without regard to case, the first match winning, and a missing
        // one throws.
        if (position >= 0)
            return position < int(params.size()) ? cellOf(params[size_t(position)].second) : client::Cell::null();
        for (const auto& p : params)
            if (p.first.compare(name, Qt::CaseInsensitive) == 0)
                return cellOf(p.second);
        throw DbError(QStringLiteral("Parameter '%1' has no value").arg(name));
    });
    const Variant result = firstValue(st, tra, cells);
    tra.commit();
    return result;
}

int64_t Database::genId(const QString& generator, int step)
{
    // The generator's name goes into the text quoted; the step is a bound parameter.
    const QString sql = QStringLiteral("SELECT GEN_ID(%1, CAST(? AS BIGINT)) FROM RDB$DATABASE")
                            .arg(client::quoteIdentifier(client::identifierName(generator)));
    // Generators work outside transaction control, so the step holds although queryValue() uses a
    // read-only transaction. Step 0 reads the current value without changing it.
    return queryValue(sql, { { QString(), Variant(step) } }).toInt64();
}

void Database::registerTransaction(Transaction* t)
{
    // Removing first keeps a single entry per transaction, however often it registers.
    removeFrom(m_transactions, t);
    m_transactions.emplace_back(t);
}

void Database::unregisterTransaction(Transaction* t)
{
    removeFrom(m_transactions, t);
}

void Database::registerDataSet(DataSet* d)
{
    removeFrom(m_dataSets, d);
    m_dataSets.emplace_back(d);
}

void Database::unregisterDataSet(DataSet* d)
{
    removeFrom(m_dataSets, d);
}

void Database::notification(vcl::Component* component, vcl::Operation operation)
{
    vcl::Component::notification(component, operation);
    if (operation == vcl::Operation::Remove) {
        // The component is being destroyed, so it is compared by address without a cast. Both
        // members are tested because one transaction may fill both roles.
        if (m_defaultTransaction.is(component))
            m_defaultTransaction = nullptr;
        if (m_defaultUpdateTransaction.is(component))
            m_defaultUpdateTransaction = nullptr;
    }
}

} // namespace vmo::db

namespace vmo::db {

void Database::loaded()
{
    vcl::Component::loaded();
    // In the designer a form saved as connected does not connect on loading. The flag is cleared
    // before open(), so it is used up even if connecting throws.
    if (m_streamedConnected && !designing()) {
        m_streamedConnected = false;
        open();
    }
}

} // namespace vmo::db
