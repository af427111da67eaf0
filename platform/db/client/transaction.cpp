/*
 * Turns parameter lines into Firebird transaction options and manages one server transaction from
 * start to commit or rollback. A non-null m_tra means active: start sets it, and the ending paths
 * clear it. The four public commit and rollback methods all go through end. Statements with open
 * cursors register in m_cursors, and they are closed before a full end or a release, since each
 * holds a plain pointer back to this object.
 */
#include "platform/db/client/transaction.h"

#include "platform/db/client/handles_p.h"
#include "platform/db/client/statement.h"

#include <ibase.h>

namespace vmo::db::client {

using namespace Firebird;

// Lines are applied in order onto the defaults, so a later line overrides an earlier one. Case,
// outer blanks and the isc_tpb_ prefix do not matter, and empty lines are skipped.
TransactionParams TransactionParams::parse(const QStringList& lines)
{
    TransactionParams p;
    bool readCommitted = false;
    for (const QString& raw : lines) {
        QString line = raw.trimmed().toLower();
        if (line.isEmpty())
            continue;
        if (line.startsWith(QLatin1String("isc_tpb_")))
            line = line.mid(8);
        QString value;
        // Splits "lock_timeout = 10" into the word "lock_timeout" and the value "10". The value is
        // read for lock_timeout alone.
        const qsizetype eq = line.indexOf(u'=');
        if (eq >= 0) {
            value = line.mid(eq + 1).trimmed();
            line = line.left(eq).trimmed();
        }
        if (line == QLatin1String("read_committed")) {
            p.isolation = ReadCommitted;
            readCommitted = true;
        } else if (line == QLatin1String("concurrency")) {
            p.isolation = Snapshot;
        } else if (line == QLatin1String("consistency")) {
            p.isolation = SnapshotTableStability;
        } else if (line == QLatin1String("rec_version")) {
            p.recordVersion = true;
        } else if (line == QLatin1String("no_rec_version")) {
            p.recordVersion = false;
        } else if (line == QLatin1String("read")) {
            p.readOnly = true;
        } else if (line == QLatin1String("write")) {
            p.readOnly = false;
        } else if (line == QLatin1String("wait")) {
            p.wait = true;
        } else if (line == QLatin1String("nowait")) {
            p.wait = false;
        } else if (line == QLatin1String("lock_timeout")) {
            bool ok = false;
            // A missing, non-numeric or negative value raises an error that quotes the line as
            // written. Zero is accepted and later acts as a plain wait without a limit.
            p.lockTimeout = value.toInt(&ok);
            if (!ok || p.lockTimeout < 0)
                throw DbError(QStringLiteral("Bad transaction parameter: %1").arg(raw));
            // A timeout makes sense just while waiting, so it switches waiting on. A later nowait
            // switches it off again, and start then leaves the timeout out.
            p.wait = true;
        } else if (line == QLatin1String("version3") || line == QLatin1String("shared") || line == QLatin1String("protected")) {
            // Defaults of the server; accepted for old parameter lists.
        } else {
            throw DbError(QStringLiteral("Unknown transaction parameter: %1").arg(raw));
        }
    }
    Q_UNUSED(readCommitted);
    return p;
}

QStringList TransactionParams::toLines() const
{
    // Writes words that parse accepts. The record version appears just under read committed, where
    // start uses it too.
    QStringList out;
    out << (readOnly ? QStringLiteral("read") : QStringLiteral("write"));
    switch (isolation) {
    case ReadCommitted:
        out << QStringLiteral("read_committed") << (recordVersion ? QStringLiteral("rec_version") : QStringLiteral("no_rec_version"));
        break;
    case Snapshot:
        out << QStringLiteral("concurrency");
        break;
    case SnapshotTableStability:
        out << QStringLiteral("consistency");
        break;
    }
    // The timeout line replaces "wait", because parse turns waiting on when it reads it: wait with
    // 5 seconds gives the single line "lock_timeout=5".
    if (wait && lockTimeout > 0)
        out << QStringLiteral("lock_timeout=%1").arg(lockTimeout);
    else
        out << (wait ? QStringLiteral("wait") : QStringLiteral("nowait"));
    return out;
}

Transaction::Transaction(std::shared_ptr<Attachment> attachment)
{
    bind(std::move(attachment));
}

Transaction::~Transaction()
{
    // Destroying an active transaction rolls it back through release. Exceptions are dropped
    // because they must not leave a destructor.
    try {
        release();
    } catch (...) {
    }
}

void Transaction::start(const TransactionParams& p)
{
    Attachment& a = live();
    if (m_tra)
        throw DbError(QStringLiteral("The transaction is already active"));
    // The member is assigned from the finished call, so a failed start leaves it null and start
    // can be tried again.
    m_tra = fb::call(
        [&](ThrowStatusWrapper* st) {
            IXpbBuilder* tpb = fb::util()->getXpbBuilder(st, IXpbBuilder::TPB, nullptr, 0);
            // Disposes of the parameter builder on success and on error alike. It lives until the
            // return expression is evaluated, so the buffer passed to startTransaction is still
            // valid.
            struct Dispose {
                IXpbBuilder* b;
                ~Dispose() { b->dispose(); }
            } guard { tpb };
            tpb->insertTag(st, p.readOnly ? isc_tpb_read : isc_tpb_write);
            switch (p.isolation) {
            case TransactionParams::ReadCommitted:
                tpb->insertTag(st, isc_tpb_read_committed);
                tpb->insertTag(st, p.recordVersion ? isc_tpb_rec_version : isc_tpb_no_rec_version);
                break;
            case TransactionParams::Snapshot:
                tpb->insertTag(st, isc_tpb_concurrency);
                break;
            case TransactionParams::SnapshotTableStability:
                tpb->insertTag(st, isc_tpb_consistency);
                break;
            }
            tpb->insertTag(st, p.wait ? isc_tpb_wait : isc_tpb_nowait);
            // The server refuses a lock timeout together with nowait, so the tag is sent only with
            // waiting and a positive number.
            if (p.wait && p.lockTimeout > 0)
                tpb->insertInt(st, isc_tpb_lock_timeout, p.lockTimeout);
            return static_cast<void*>(
                nativeOf(a)->startTransaction(st, tpb->getBufferLength(st), tpb->getBuffer(st)));
        },
        a.legacy());
}

void Transaction::end(bool commit, bool retaining)
{
    Attachment& a = live();
    if (!m_tra)
        throw DbError(QStringLiteral("The transaction is not active"));
    if (!retaining) {
        // Cursors do not survive the end of their transaction.
        const std::vector<Statement*> cursors = m_cursors;
        // The loop walks a copy, because closeCursor removes the statement from m_cursors and
        // would upset a loop over the list itself.
        for (Statement* s : cursors)
            s->closeCursor();
    }
    ITransaction* t = static_cast<ITransaction*>(m_tra);
    // A retaining end keeps the same transaction context, so m_tra and the open cursors stay
    // usable. If the server refuses a full commit, the error leaves before m_tra is cleared, and
    // the caller can still roll back.
    fb::call(
        [&](ThrowStatusWrapper* st) {
            if (commit && retaining)
                t->commitRetaining(st);
            else if (commit)
                t->commit(st);
            else if (retaining)
                t->rollbackRetaining(st);
            else
                t->rollback(st);
        },
        a.legacy());
    if (!retaining)
        m_tra = nullptr; // the interface released itself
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

void Transaction::executeImmediate(const QString& sql)
{
    Attachment& a = live();
    if (!m_tra)
        throw DbError(QStringLiteral("The transaction is not active"));
    const QByteArray text = sql.toUtf8();
    // Receives the transaction that is in force after the statement: the same pointer for ordinary
    // statements, null when the text ended it.
    ITransaction* after = nullptr;
    fb::call(
        [&](ThrowStatusWrapper* st) {
            after = nativeOf(a)->execute(st, static_cast<ITransaction*>(m_tra), unsigned(text.size()), text.constData(),
                                         unsigned(a.dialect()), nullptr, nullptr, nullptr, nullptr);
        },
        a.legacy());
    // COMMIT or ROLLBACK as text end the transaction, and its interface with it: the old
    // pointer must not be used again.
    if (after != static_cast<ITransaction*>(m_tra)) {
        // Copied for the same reason as in end. Closing also removes the statements' links to the
        // transaction that has gone.
        const std::vector<Statement*> cursors = m_cursors;
        for (Statement* s : cursors)
            s->closeCursor();
        // With null stored here, later calls report that the transaction is not active, and
        // release has nothing to roll back.
        m_tra = after;
    }
}

void Transaction::release()
{
    // Cursors go first, then the transaction, then the attachment, each before the thing it
    // depends on. Work not committed by now is rolled back.
    const std::vector<Statement*> cursors = m_cursors;
    for (Statement* s : cursors)
        s->closeCursor();
    if (m_tra) {
        ITransaction* t = static_cast<ITransaction*>(m_tra);
        // Cleared before the rollback so that no stale pointer remains if it fails. A successful
        // rollback also drops the interface; after an error its reference is released here, and
        // the error is not reported.
        m_tra = nullptr;
        fb::Status st;
        try {
            t->rollback(st.get());
        } catch (const FbException&) {
            t->release();
        }
    }
    unbind();
}

} // namespace vmo::db::client
