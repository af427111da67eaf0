/*
 * Holds the debugger's side of a connection on a non-blocking Unix socket, with poll doing the
 * waiting. Received bytes go into m_reader, each frame it yields is decoded, and the messages
 * collect in m_queue, from which waitFor and take hand them out. connectTo comes first and starts
 * from a closed socket and an empty queue. An error on the open connection goes through fail,
 * which closes it; messages queued before that can still be taken until the next connectTo.
 */
#include "platform/script/debug/client.h"

#include "platform/script/debug/sockets.h"

#include <QElapsedTimer>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace vmo::dbg {

namespace {

// A negative timeoutMs means no limit and gives -1, which poll takes as waiting forever. Otherwise
// the result stops at 0: with a limit of 500 and 620 ms gone it is 0, since -120 would make poll
// wait without end.
int remaining(const QElapsedTimer& t, int timeoutMs)
{
    return timeoutMs < 0 ? -1 : int(std::max<qint64>(0, timeoutMs - t.elapsed()));
}

QString errnoText() { return QString::fromLocal8Bit(std::strerror(errno)); }

} // namespace

Client::~Client() { close(); }

void Client::close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    // A half-received frame must not be joined to the first bytes of the next connection.
    m_reader.clear();
}

bool Client::fail(const QString& why)
{
    // The first reason stays until connectTo clears it, so a later failure does not hide the
    // cause.
    if (m_error.isEmpty())
        m_error = why;
    close();
    return false;
}

Client::ConnectResult Client::connectTo(const QString& socketPath, int timeoutMs)
{
    close();
    m_error.clear();
    m_queue.clear();
    const QByteArray path = QFile::encodeName(socketPath);
    sockaddr_un addr {};
    addr.sun_family = AF_UNIX;
    // The comparison leaves room for the terminating zero that the zeroed addr supplies: on Linux,
    // with 108 bytes in sun_path, a path of 107 bytes fits and one of 108 is refused.
    if (size_t(path.size()) >= sizeof addr.sun_path) {
        fail(QStringLiteral("socket path too long: %1").arg(socketPath));
        return ConnectResult::Failed;
    }
    std::memcpy(addr.sun_path, path.constData(), size_t(path.size()));
    m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (m_fd < 0) {
        fail(QStringLiteral("socket: %1").arg(errnoText()));
        return ConnectResult::Failed;
    }
    if (::connect(m_fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
        if (errno == ECONNREFUSED || errno == ENOENT) {
            fail(QStringLiteral("nobody listens on %1").arg(socketPath));
            return ConnectResult::Refused;
        }
        if (errno != EINPROGRESS && errno != EAGAIN) {
            fail(QStringLiteral("connect %1: %2").arg(socketPath, errnoText()));
            return ConnectResult::Failed;
        }
        pollfd p { m_fd, POLLOUT, 0 };
        int r;
        do
            r = ::poll(&p, 1, timeoutMs);
        while (r < 0 && errno == EINTR);
        int err = 0;
        socklen_t len = sizeof err;
        // When poll itself fails or times out, getsockopt is not reached and err stays 0, so the
        // message below falls back to errno or to "timed out".
        if (r <= 0 || ::getsockopt(m_fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0 || err != 0) {
            fail(QStringLiteral("connect %1: %2").arg(socketPath, r == 0 ? QStringLiteral("timed out") : QString::fromLocal8Bit(std::strerror(err ? err : errno))));
            return ConnectResult::Failed;
        }
    }
    QString why;
    if (!peerIsSameUser(m_fd, &why)) {
        fail(why);
        return ConnectResult::Failed;
    }
    return ConnectResult::Ok;
}

bool Client::send(const Message& m, int timeoutMs)
{
    if (m_fd < 0)
        return false;
    const QByteArray bytes = encode(m);
    QElapsedTimer t;
    t.start();
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::send(m_fd, bytes.constData() + done, size_t(bytes.size() - done), MSG_NOSIGNAL);
        if (n > 0) {
            done += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            const int left = remaining(t, timeoutMs);
            // Part of the line may already be written, so the connection is closed; another
            // message sent after it would be read as the rest of this one.
            if (left == 0)
                return fail(QStringLiteral("the agent does not read"));
            pollfd p { m_fd, POLLOUT, 0 };
            ::poll(&p, 1, left);
            continue;
        }
        return fail(QStringLiteral("connection lost: %1").arg(errnoText()));
    }
    return true;
}

// Reads once; with timeoutMs > 0 waits for data first. False when the connection ended.
bool Client::readOnce(int timeoutMs)
{
    if (m_fd < 0)
        return false;
    if (timeoutMs != 0) {
        pollfd p { m_fd, POLLIN, 0 };
        int r;
        do
            r = ::poll(&p, 1, timeoutMs);
        while (r < 0 && errno == EINTR);
        if (r == 0)
            return true;
    }
    char buf[65536];
    for (;;) {
        const ssize_t n = ::recv(m_fd, buf, sizeof buf, 0);
        if (n > 0) {
            if (!m_reader.append(buf, n))
                return fail(QStringLiteral("the agent sent a frame over %1 bytes").arg(MaxFrameBytes));
            QByteArray frame;
            while (m_reader.next(frame)) {
                QString why;
                std::optional<Message> m = decode(frame, Reader::Debugger, &why);
                if (!m)
                    return fail(QStringLiteral("the agent sent a malformed message: %1").arg(why));
                m_queue.push_back(std::move(*m));
            }
            if (m_reader.failed())
                return fail(QStringLiteral("the agent sent a frame over %1 bytes").arg(MaxFrameBytes));
            // A short read means the socket was emptied, which saves a recv that would only report
            // EAGAIN. A full buffer may have more behind it, so the loop reads again.
            if (size_t(n) < sizeof buf)
                return true;
            continue;
        }
        if (n == 0)
            return fail(QStringLiteral("the agent closed the connection"));
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return true;
        return fail(QStringLiteral("connection lost: %1").arg(errnoText()));
    }
}

bool Client::readAvailable() { return readOnce(0); }

std::optional<Message> Client::waitFor(const std::function<bool(const Message&)>& match, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    size_t checked = 0;
    for (;;) {
        for (; checked < m_queue.size(); ++checked)
            if (match(m_queue[checked])) {
                Message m = std::move(m_queue[checked]);
                m_queue.erase(m_queue.begin() + qsizetype(checked));
                return m;
            }
        const int left = remaining(t, timeoutMs);
        if (m_fd < 0 || left == 0)
            return std::nullopt;
        // A read can queue messages and then find the connection ended. In that case the loop runs
        // once more to offer them to match, and the closed m_fd ends it.
        if (!readOnce(left) && m_queue.size() == checked)
            return std::nullopt;
    }
}

std::optional<Message> Client::take()
{
    if (m_queue.empty())
        return std::nullopt;
    Message m = std::move(m_queue.front());
    m_queue.pop_front();
    return m;
}

} // namespace vmo::dbg
