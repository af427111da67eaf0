/*
 * Ties one client transaction handle to a database component, the data sets that work in it and an
 * inactivity timer. startTransaction() opens the database and creates the handle; the commit and
 * rollback calls go through end(), which tells the data sets before and after the handle acts.
 * m_handle decides whether the transaction is active, and m_pending marks posted rows so that a
 * time-out does not roll them back. touch() has to follow a change of time-out or state, because
 * it is what arms the timer.
 */
#include "platform/db/data/transaction.h"

#include "platform/db/client/db_error.h"
#include "platform/db/data/database.h"
#include "platform/db/data/dataset.h"

#include <QTimer>

#include <algorithm>

namespace vmo::db {

Transaction::Transaction(QObject* owner) : vcl::Component(owner), m_trParams(new vcl::StringList(this))
{
    m_timer = new QTimer(this);
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, [this] { vcl::guarded(this, [this] { timeoutNow(); }); });
}

Transaction::~Transaction()
{
    markDestroying();
    if (m_handle) {
        try {
            // A transaction freed while active ends like one whose database closes.
            databaseClosing();
        } catch (...) {
        }
    }
    if (m_database)
        m_database->unregisterTransaction(this);
}

Database* Transaction::defaultDatabase() const
{
    return m_database.data();
}

void Transaction::setDefaultDatabase(Database* db)
{
    if (db == m_database)
        return;
    if (active())
        throw DbError(QStringLiteral("Cannot change the database of an active transaction"));
    if (m_database)
        m_database->unregisterTransaction(this);
    m_database = db;
    if (db) {
        db->registerTransaction(this);
        // Asks for the Remove notification on which notification() drops the pointer when the
        // database component goes.
        db->freeNotification(this);
    }
}

void Transaction::setTimeout(int ms)
{
    // Negative values become 0, which turns the time-out off: -5 is stored as 0 and touch() then
    // stops the timer.
    m_timeout = std::max(0, ms);
    touch();
}

client::TransactionParams Transaction::params() const
{
    client::TransactionParams p;
    switch (m_tpbMode) {
    case tpbReadCommitted:
        p.isolation = client::TransactionParams::ReadCommitted;
        p.recordVersion = true;
        break;
    case tpbRepeatableRead:
        p.isolation = client::TransactionParams::Snapshot;
        break;
    default:
        break;
    }
    const QStringList lines = m_trParams->toStringList();
    // tpbDefault takes everything from the lines, even when there are none. With another mode and
    // no lines, the settings made above stand. Lines naming a different isolation under
    // tpbReadCommitted still end as ReadCommitted with recordVersion set.
    if (m_tpbMode == tpbDefault || !lines.isEmpty()) {
        client::TransactionParams given = client::TransactionParams::parse(lines);
        // With a mode set, the lines add access and lock behaviour to its isolation.
        if (m_tpbMode != tpbDefault) {
            given.isolation = p.isolation;
            if (m_tpbMode == tpbReadCommitted)
                given.recordVersion = true;
        }
        p = given;
    }
    return p;
}

bool Transaction::active() const
{
    return m_handle && m_handle->active();
}

void Transaction::setActive(bool on)
{
    if (loading()) {
        m_streamedActive = on;
        return;
    }
    if (on)
        startTransaction();
    else if (active())
        commit();
}

void Transaction::startTransaction()
{
    if (!m_database)
        throw DbError(QStringLiteral("Transaction %1 has no database").arg(name()));
    if (active())
        throw DbError(QStringLiteral("Transaction %1 is already active").arg(name()));
    m_database->open();
    auto h = std::make_unique<client::Transaction>(m_database->attachment());
    h->start(params());
    // The member takes the handle only after start() has returned, so a start that throws leaves
    // m_handle as it was.
    m_handle = std::move(h);
    m_pending = false;
    touch();
    AfterStart(this);
}

void Transaction::ensureStarted()
{
    if (!active())
        startTransaction();
}

client::Transaction& Transaction::handle()
{
    if (!active())
        throw DbError(QStringLiteral("Transaction %1 is not active").arg(name()));
    return *m_handle;
}

void Transaction::touch()
{
    if (m_timeout > 0 && active())
        m_timer->start(m_timeout);
    else
        m_timer->stop();
}

void Transaction::end(bool commit, bool retaining)
{
    if (!active())
        throw DbError(QStringLiteral("Transaction %1 is not active").arg(name()));
    BeforeEnd(this);
    // Works on a copy, since a data set may register or unregister while it is being told, and
    // tests each guarded pointer, since one may be destroyed in between.
    const std::vector<QPointer<DataSet>> sets = m_dataSets;
    for (const QPointer<DataSet>& d : sets)
        if (d)
            d->transactionEnding(this, commit, retaining);
    if (commit && retaining)
        m_handle->commitRetaining();
    else if (commit)
        m_handle->commit();
    else if (retaining)
        m_handle->rollbackRetaining();
    else
        m_handle->rollback();
    // A retaining end keeps the handle, so touch() below restarts the count. After a plain end
    // touch() finds nothing active and stops the timer. If the handle call above throws, the
    // handle and the pending mark stay as they were.
    if (!retaining)
        m_handle.reset();
    m_pending = false;
    touch();
    for (const QPointer<DataSet>& d : sets)
        if (d)
            d->transactionEnded(this, commit, retaining);
    AfterEnd(this);
}

void Transaction::commit()
{
    end(true, false);
}

void Transaction::commitRetaining()
{
    end(true, true);
}

void Transaction::rollback()
{
    end(false, false);
}

void Transaction::rollbackRetaining()
{
    end(false, true);
}

void Transaction::timeoutNow()
{
    if (!active())
        return;
    const bool rollingBack = m_timeoutAction == TARollback || m_timeoutAction == TARollbackRetaining;
    // The timer is single-shot, so a postponed rollback needs touch() to arm it again for another
    // try after m_timeout milliseconds.
    if (rollingBack && m_pending) {
        // Posted rows nobody committed yet: a rollback now would lose them silently.
        touch();
        OnTimeoutPostponed(this);
        return;
    }
    switch (m_timeoutAction) {
    case TACommit:
        commit();
        break;
    case TACommitRetaining:
        commitRetaining();
        break;
    case TARollbackRetaining:
        rollbackRetaining();
        break;
    default:
        rollback();
        break;
    }
}

void Transaction::registerDataSet(DataSet* d)
{
    if (std::find(m_dataSets.begin(), m_dataSets.end(), d) == m_dataSets.end())
        m_dataSets.emplace_back(d);
}

void Transaction::unregisterDataSet(DataSet* d)
{
    // Also drops entries whose data set has already been destroyed.
    m_dataSets.erase(std::remove_if(m_dataSets.begin(), m_dataSets.end(), [d](const QPointer<DataSet>& p) { return !p || p == d; }),
                     m_dataSets.end());
}

// Unlike end(), this raises no events and tells no data sets. A DbError from the rollback is
// swallowed so that the handle is still released.
void Transaction::databaseClosing()
{
    if (!m_handle)
        return;
    m_timer->stop();
    // The database goes: the transaction ends the way the server would end it.
    try {
        if (m_handle->active())
            m_handle->rollback();
    } catch (const DbError&) {
    }
    m_handle.reset();
    m_pending = false;
}

void Transaction::notification(vcl::Component* component, vcl::Operation operation)
{
    vcl::Component::notification(component, operation);
    if (operation == vcl::Operation::Remove && m_database.is(component)) {
        m_handle.reset();
        m_database = nullptr;
    }
}

} // namespace vmo::db
