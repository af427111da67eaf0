/*
 * Holds the one attachment to the update database and keeps each wait for it short. connect()
 * probes the port, then attaches on a separate thread; selectOne() and execute() need that
 * attachment and run inside bounded(), which sets a deadline around the call. The flag m_failed
 * ties these together: a failed connect, an expired deadline or abort() from another thread sets
 * it, the waiting loops watch it, and connect() makes no new attempt while it is set.
 */
#include "framework/update/update_database.h"

#include "platform/db/client/attachment.h"
#include "platform/db/client/db_error.h"
#include "platform/db/client/operation_deadline.h"
#include "platform/db/client/statement.h"
#include "platform/db/client/transaction.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <thread>
#include <sys/socket.h>
#include <unistd.h>

namespace vmo::kx {

using db::client::Attachment;
using db::client::Cell;
using db::client::ConnectParams;
using db::client::Statement;
using db::client::Transaction;

// Tries the host's addresses in turn until one accepts a connection. The socket is closed again at
// once, as only the reachability matters; on failure error holds the reason.
bool probePort(const QString& host, int port, int timeoutMs, QString& error, const std::atomic<bool>* cancel)
{
    if (host.isEmpty()) {
        error = QStringLiteral("no update server is configured");
        return false;
    }
    addrinfo hints {};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    const QByteArray service = QByteArray::number(port);
    if (const int rc = getaddrinfo(host.toUtf8().constData(), service.constData(), &hints, &list); rc != 0) {
        error = QStringLiteral("%1: %2").arg(host, QString::fromLocal8Bit(gai_strerror(rc)));
        return false;
    }
    // One deadline for all addresses together, counted from the end of the name lookup.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    bool ok = false;
    error = QStringLiteral("%1:%2: no answer").arg(host).arg(port);
    for (addrinfo* a = list; a && !ok; a = a->ai_next) {
        const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0)
            continue;
        int rc = ::connect(fd, a->ai_addr, a->ai_addrlen);
        if (rc != 0 && errno == EINPROGRESS) {
            pollfd p { fd, POLLOUT, 0 };
            // In short slices, so that an abort need not wait for the whole time-out.
            do {
                // With 250 ms left the waits are about 100, 100 and 50 ms. Past the deadline the
                // remainder is negative and is raised to 0, since a negative time would make poll
                // wait without end.
                const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    deadline - std::chrono::steady_clock::now());
                rc = ::poll(&p, 1, int(std::clamp<long long>(left.count(), 0, 100)));
            } while (rc == 0 && std::chrono::steady_clock::now() < deadline && !(cancel && cancel->load()));
            // A refused connection also makes the socket ready, so only SO_ERROR tells whether the
            // connect succeeded.
            if (rc == 1) {
                int soError = 0;
                socklen_t len = sizeof soError;
                getsockopt(fd, SOL_SOCKET, SO_ERROR, &soError, &len);
                rc = soError == 0 ? 0 : -1;
                if (soError)
                    error = QStringLiteral("%1:%2: %3").arg(host).arg(port).arg(QString::fromLocal8Bit(std::strerror(soError)));
            } else {
                rc = -1;
            }
        } else if (rc != 0) {
            error = QStringLiteral("%1:%2: %3").arg(host).arg(port).arg(QString::fromLocal8Bit(std::strerror(errno)));
        }
        ok = rc == 0;
        ::close(fd);
    }
    freeaddrinfo(list);
    return ok;
}

namespace {

// Attaches on a thread of its own and waits at most `limit`, or until `cancel` is set: the
// connect time-out covers only the client's connecting, and a server that stops answering
// between that and the attachment's answer would hold the caller without end. A late
// attachment of an abandoned attempt is closed by that thread.
std::shared_ptr<Attachment> openBounded(const ConnectParams& params, std::chrono::milliseconds limit, const std::atomic<bool>& cancel)
{
    // Shared by the caller and the thread, whichever lives longer. Under the mutex only one of
    // finished and abandoned gets set, and that decides who owns the attachment.
    struct Attempt {
        std::mutex mutex;
        std::condition_variable done;
        bool finished = false;
        bool abandoned = false;
        std::shared_ptr<Attachment> attachment;
        std::exception_ptr error;
    };
    const auto attempt = std::make_shared<Attempt>();
    // The thread is detached and may outlive the caller, so it takes its own copies of the
    // parameters and of the shared pointer.
    std::thread([attempt, params] {
        std::shared_ptr<Attachment> a;
        std::exception_ptr error;
        try {
            a = Attachment::open(params);
        } catch (...) {
            error = std::current_exception();
        }
        std::unique_lock lock(attempt->mutex);
        if (attempt->abandoned) {
            // The attachment now belongs to this thread alone, so closing it, which may take long,
            // needs no lock.
            lock.unlock();
            if (a) {
                try {
                    a->close();
                } catch (const std::exception&) {
                }
            }
            return;
        }
        attempt->attachment = std::move(a);
        attempt->error = error;
        attempt->finished = true;
        attempt->done.notify_all();
    }).detach();
    const auto until = std::chrono::steady_clock::now() + limit;
    std::unique_lock lock(attempt->mutex);
    // Setting cancel does not wake the condition variable, so the wait runs in slices of 100 ms
    // and notices a cancel after about that time.
    while (!attempt->finished && !cancel && std::chrono::steady_clock::now() < until)
        attempt->done.wait_for(lock, std::chrono::milliseconds(100));
    // Still under the lock: an attachment that arrived at the last moment is taken rather than
    // abandoned.
    if (!attempt->finished) {
        attempt->abandoned = true;
        throw db::DbError(cancel ? QStringLiteral("cancelled")
                                 : QStringLiteral("The update server did not answer the connection within %1 ms").arg(limit.count()));
    }
    if (attempt->error)
        std::rethrow_exception(attempt->error);
    return attempt->attachment;
}

} // namespace

// Names are stored in upper case, so the lookup ignores case. An unknown column and a cell that is
// neither text nor integer both give an empty text.
QString UpdateDatabase::Row::text(const QString& name) const
{
    const int i = names.indexOf(name.toUpper());
    if (i < 0 || size_t(i) >= cells.size())
        return QString();
    const Cell& c = cells[size_t(i)];
    if (c.type == Cell::Text)
        return c.text;
    if (c.type == Cell::Int)
        return QString::number(c.i);
    return QString();
}

UpdateDatabase::UpdateDatabase() = default;

UpdateDatabase::~UpdateDatabase()
{
    close();
}

bool UpdateDatabase::connected() const
{
    return m_attachment && m_attachment->connected();
}

void UpdateDatabase::close()
{
    // The statements were prepared on this attachment and have to go before it.
    m_statements.clear();
    {
        // Waits for an abort() in progress; a later one finds no attachment and only sets the
        // flag.
        const std::lock_guard lock(m_mutex);
        m_watched.reset();
    }
    if (m_attachment) {
        try {
            m_attachment->close();
        } catch (const std::exception&) {
            // a lost server: nothing left to release on its side
        }
        m_attachment.reset();
    }
}

void UpdateDatabase::abort()
{
    // connect() tests the flag and publishes the attachment under this same mutex, so an abort
    // either reaches the attachment or is seen by connect().
    const std::lock_guard lock(m_mutex);
    m_failed = true;
    if (m_watched)
        m_watched->abort();
}

bool UpdateDatabase::connect(const UpdateSettings& settings, int probeTimeoutMs, QString& error)
{
    error.clear();
    if (connected())
        return true;
    // Clears away what a lost connection left, above all statements tied to the old attachment.
    close();
    if (m_failed)
        return false;
    m_queryTimeoutMs = settings.queryTimeoutMs;
    if (!probePort(settings.server, settings.port, probeTimeoutMs, error, &m_failed)) {
        m_failed = true;
        return false;
    }
    // The client counts in whole seconds, so the connect time-out is rounded up: 2500 ms become 3
    // seconds, and 0 becomes 1.
    ConnectParams p;
    p.database = settings.databaseName();
    p.user = settings.userName;
    p.password = settings.password;
    p.dialect = 3;
    // A server that takes the connection and then says nothing (stopped, wedged) is given up
    // after the connect time-out instead of the client's three minutes.
    p.connectTimeoutSeconds = std::max(1, (settings.connectTimeoutMs + 999) / 1000);
    try {
        // The limit is the sum of both time-outs: with 5000 and 10000 ms the attachment may take
        // 15 seconds.
        auto attachment = openBounded(p, std::chrono::milliseconds(settings.connectTimeoutMs + settings.queryTimeoutMs), m_failed);
        const std::lock_guard lock(m_mutex);
        if (m_failed) {
            // Aborted while connecting.
            error = QStringLiteral("cancelled");
            return false;
        }
        m_attachment = attachment;
        m_watched = attachment;
        return true;
    } catch (const std::exception& e) {
        // Database errors never carry the password (db_error.h).
        error = QString::fromUtf8(e.what());
        m_failed = true;
        return false;
    }
}

// Finds statements by their exact SQL text. They are held through pointers, so a returned
// reference stays valid when the list grows, but only until close() empties it.
Statement& UpdateDatabase::prepared(const QString& sql, Transaction& tra)
{
    for (auto& [text, st] : m_statements) {
        if (text == sql)
            return *st;
    }
    m_statements.emplace_back(sql, std::make_unique<Statement>(m_attachment, tra, sql));
    return *m_statements.back().second;
}

template <typename F> auto UpdateDatabase::bounded(F&& call)
{
    if (!connected())
        throw db::DbError(QStringLiteral("not connected"));
    bool expired = false;
    try {
        const db::client::OperationDeadline deadline(
            m_attachment, std::chrono::milliseconds(m_queryTimeoutMs));
        // Declared after the deadline and so destroyed before it, even when an exception passes
        // through. That is how the handler below still learns whether the time ran out after the
        // deadline object is gone.
        struct Expired {
            const db::client::OperationDeadline& deadline;
            bool& expired;
            ~Expired() { expired = deadline.expired(); }
        } note { deadline, expired };
        return call();
    } catch (const std::exception&) {
        // An ordinary database error goes to the caller unchanged and the connection stays usable.
        if (!expired && !m_failed)
            throw;
        // The attachment was dropped under the call: nothing more is asked of this server
        // until the failure is cleared.
        m_failed = true;
        close();
        if (expired)
            throw db::DbError(
                QStringLiteral("The update server did not answer within %1 ms").arg(m_queryTimeoutMs));
        throw db::DbError(QStringLiteral("Cancelled"));
    }
}

std::optional<UpdateDatabase::Row> UpdateDatabase::selectOne(
    const QString& sql, const std::vector<Cell>& params)
{
    return bounded([&] {
        Transaction tra(m_attachment);
        tra.start();
        std::optional<Row> row;
        {
            Statement& st = prepared(sql, tra);
            st.open(tra, params);
            QByteArray bytes;
            if (st.fetch(bytes)) {
                Row r;
                // Upper case here is what Row::text relies on.
                for (const auto& c : st.columns())
                    r.names << c.alias.toUpper();
                r.cells = st.cells(bytes);
                row = std::move(r);
            }
            // Only one row is read, so the cursor may still be open; it is closed before the
            // commit because the statement is kept and opened again for the next question.
            if (st.cursorOpen())
                st.closeCursor();
        }
        tra.commit();
        return row;
    });
}

void UpdateDatabase::execute(const QString& sql, const std::vector<Cell>& params)
{
    bounded([&] {
        Transaction tra(m_attachment);
        tra.start();
        prepared(sql, tra).execute(tra, params);
        tra.commit();
    });
}

bool UpdateDatabase::isConnectionLost(const std::exception& e)
{
    // Exceptions of other types never count as a lost connection.
    const auto* d = dynamic_cast<const db::DbError*>(&e);
    if (!d)
        return false;
    switch (d->gdsCode()) {
    case 335544721: // network error
    case 335544726: // error reading data from the connection
    case 335544727: // error writing data to the connection
    case 335544741: // connection lost to database
    case 335544856: // connection shutdown
    case 335545016:
    case 335544528: // database shutdown
        return true;
    default:
        return false;
    }
}

} // namespace vmo::kx
