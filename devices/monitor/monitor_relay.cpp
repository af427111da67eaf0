/*
 * Shares one device line between program instances over TCP, acting as server, client or neither
 * depending on m_role. connected() is more than a query: it opens the listener or starts the
 * client connection when that is missing. The live setters only close sockets, so the next
 * connected() call brings them back with the new values. Incoming bytes pass through a record
 * reader on the client side, or through one frame reader per connection on the server side, and
 * reach the owner through onRecord and onFrame. toClients and toServer carry data the other way.
 */
#include "devices/monitor/monitor_relay.h"

#include "devices/common/device_lines.h"
#include "devices/monitor/monitor_peers.h"

#include <QTcpServer>
#include <QTcpSocket>

#include <algorithm>

namespace vmo::devices {

MonitorRelay::MonitorRelay(Options options, QObject* parent)
    : QObject(parent), m_options(std::move(options)), m_tcpServer(new QTcpServer(this)), m_client(new QTcpSocket(this)),
      m_records(m_options.statusFields)
{
    connect(m_tcpServer, &QTcpServer::newConnection, this, [this] { run([this] { acceptClients(); }); });
    connect(m_client, &QTcpSocket::readyRead, this, [this] {
        run([this] {
            for (const MonitorRecord& r : m_records.feed(m_client->readAll()))
                if (onRecord)
                    onRecord(r);
        });
    });
    if (m_options.texts.socketErrors) {
        connect(m_tcpServer, &QTcpServer::acceptError, this, [this](QAbstractSocket::SocketError e) { run([&] { socketError(e); }); });
        connect(m_client, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError e) { run([&] { socketError(e); }); });
    }
}

MonitorRelay::~MonitorRelay() { shutDown(); }

void MonitorRelay::shutDown()
{
    // Both ends are cut: with the callbacks empty and the signals disconnected, data or an error
    // arriving before the sockets are destroyed finds nothing to call. The destructor runs this
    // again, which then has nothing left to cut.
    onRecord = nullptr;
    onFrame = nullptr;
    onError = nullptr;
    lineReady = nullptr;
    guard = nullptr;
    m_client->disconnect(this);
    m_tcpServer->disconnect(this);
    for (QTcpSocket* c : m_connections)
        c->disconnect(this);
}

void MonitorRelay::run(const std::function<void()>& fn)
{
    if (guard)
        guard(fn);
    else
        fn();
}

void MonitorRelay::reportError(const QString& text)
{
    if (onError)
        onError(text);
}

void MonitorRelay::setServer(const QString& v, bool live)
{
    m_server = v;
    if (live)
        stopClient();
}

// The port serves both roles, so a live change drops the listener and the client connection alike.
void MonitorRelay::setPort(int v, bool live)
{
    m_port = v;
    if (live) {
        stopServer();
        stopClient();
    }
}

void MonitorRelay::setRole(int v, bool live)
{
    m_role = v;
    if (!live)
        return;
    if (v == vmoServer)
        stopClient();
    else
        stopServer();
}

// Closing the listener also drops the clients already accepted, so they must connect again and
// pass the new list. The listening address is derived from the list as well.
void MonitorRelay::setAllowedClients(const QString& v, bool live)
{
    m_allowed = v;
    if (live)
        stopServer();
}

// Gives the port really bound: if m_port is 0 the system picks a free one, and that number is
// returned. 0 means not listening.
int MonitorRelay::listeningPort() const { return m_tcpServer->isListening() ? m_tcpServer->serverPort() : 0; }

bool MonitorRelay::connected()
{
    // An unset lineReady counts as a closed line. The client role leaves this value out of its
    // result.
    const bool line = lineReady && lineReady();
    if (m_role == vmoServer)
        return line && startServer();
    if (m_role == VmoClient)
        return startClient();
    return line;
}

void MonitorRelay::stopServer()
{
    m_tcpServer->close();
    for (QTcpSocket* c : m_connections) {
        // abort() can emit disconnected, whose handler erases from m_connections. Unlinking first
        // keeps this loop's iterators valid.
        c->disconnect(this);
        c->abort();
        c->deleteLater();
    }
    m_connections.clear();
    m_forwarded.clear();
}

void MonitorRelay::stopClient()
{
    m_client->abort();
    m_records = MonitorRecordReader(m_options.statusFields);
}

bool MonitorRelay::startServer()
{
    if (m_tcpServer->isListening())
        return true;
    if (!m_tcpServer->listen(monitorListenAddress(m_allowed), quint16(m_port))) {
        reportError(m_options.texts.listenFailed + m_tcpServer->errorString());
        return false;
    }
    return true;
}

bool MonitorRelay::startClient()
{
    if (m_client->state() == QAbstractSocket::ConnectedState)
        return true;
    // connectToHost only starts the attempt, so the call that begins it normally returns false and
    // a later one finds ConnectedState. An attempt already under way is left to run. The fresh
    // reader keeps remains of a broken connection out of the new one.
    if (m_client->state() == QAbstractSocket::UnconnectedState) {
        m_records = MonitorRecordReader(m_options.statusFields);
        m_client->connectToHost(m_server.isEmpty() ? QStringLiteral("127.0.0.1") : m_server, quint16(m_port));
    }
    return m_client->state() == QAbstractSocket::ConnectedState;
}

void MonitorRelay::acceptClients()
{
    while (QTcpSocket* c = m_tcpServer->nextPendingConnection()) {
        const QString peer = monitorPeerAddress(*c);
        if (!monitorClientAllowed(m_allowed, peer)) {
            c->abort();
            c->deleteLater();
            reportError(m_options.texts.refused + peer);
            continue;
        }
        m_connections.push_back(c);
        // Each client has its own reader, so the bytes of two clients are never fed into the same
        // one.
        m_forwarded.try_emplace(c, m_options.accept);
        connect(c, &QTcpSocket::readyRead, this, [this, c] {
            run([this, c] {
                const auto it = m_forwarded.find(c);
                if (it == m_forwarded.end())
                    return;
                for (const QByteArray& frame : it->second.feed(c->readAll()))
                    if (onFrame)
                        onFrame(frame);
            });
        });
        if (m_options.texts.socketErrors)
            connect(c, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError e) { run([&] { socketError(e); }); });
        connect(c, &QTcpSocket::disconnected, this, [this, c] {
            // Erase-remove keeps the order of the remaining clients, which toClients depends on.
            // The socket is still emitting here, hence deleteLater instead of delete.
            m_connections.erase(std::remove(m_connections.begin(), m_connections.end(), c), m_connections.end());
            m_forwarded.erase(c);
            c->deleteLater();
        });
    }
}

void MonitorRelay::socketError(QAbstractSocket::SocketError error)
{
    // Handled here: an error of a monitor socket never raises out of the event loop.
    if (const QString text = monitorSocketErrorText(error); !text.isEmpty())
        reportError(text);
}

void MonitorRelay::toClients(const QString& record)
{
    if (m_role != vmoServer || m_connections.empty() || !m_tcpServer->isListening() || !(lineReady && lineReady()))
        return;
    // Records leave the machine: they pass the card masking of every device line.
    const QByteArray bytes = encodeRecord(deviceLine(parent(), record));
    if (m_options.lastToFirst) {
        for (auto it = m_connections.rbegin(); it != m_connections.rend(); ++it)
            (*it)->write(bytes);
    } else {
        for (QTcpSocket* c : m_connections)
            c->write(bytes);
    }
}

bool MonitorRelay::toServer(const QByteArray& text)
{
    if (m_role != VmoClient || m_client->state() != QAbstractSocket::ConnectedState)
        return false;
    // A CR is added only when missing: "A" goes out as "A\r", "A\r" stays as it is, and empty text
    // becomes a lone CR.
    QByteArray bytes = text;
    if (!bytes.endsWith('\r'))
        bytes += '\r';
    if (m_client->write(bytes) < 0)
        reportError(m_options.texts.forwardFailed + m_client->errorString());
    return true;
}

} // namespace vmo::devices
