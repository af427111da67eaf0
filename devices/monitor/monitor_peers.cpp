/*
 * Decides where a monitor server listens and which peers it serves, and turns socket errors into
 * text. The listening address and the client test both treat a blank allowlist as loopback only,
 * so they must change together.
 */
#include "devices/monitor/monitor_peers.h"

#include <QTcpSocket>

namespace vmo::devices {

QHostAddress monitorListenAddress(const QString& allowlist)
{
    return allowlist.trimmed().isEmpty() ? QHostAddress(QHostAddress::LocalHost) : QHostAddress(QHostAddress::Any);
}

QString monitorPeerAddress(const QTcpSocket& socket)
{
    QHostAddress address = socket.peerAddress();
    bool v4 = false;
    const quint32 ipv4 = address.toIPv4Address(&v4);
    if (v4)
        address = QHostAddress(ipv4);
    return address.toString();
}

bool monitorClientAllowed(const QString& allowlist, const QString& address)
{
    const QHostAddress peer(address);
    if (allowlist.trimmed().isEmpty())
        return peer.isLoopback();
    // Once the list is not blank, loopback has no special treatment and must be listed too; a list
    // of just "," admits nobody.
    for (const QString& one : allowlist.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QHostAddress a(one.trimmed());
        // An entry that does not parse is null and is skipped; otherwise it could equal a peer
        // text that also failed to parse.
        if (!a.isNull() && a.isEqual(peer, QHostAddress::TolerantConversion))
            return true;
    }
    return false;
}

QString monitorSocketErrorText(QAbstractSocket::SocketError error)
{
    // Errors without a case keep this sum: DatagramTooLargeError is 6 and gives 10006.
    // UnknownSocketError is -1 and would give 9999, hence its own case.
    int number = 10000 + int(error);
    switch (error) {
    case QAbstractSocket::RemoteHostClosedError: return QString();
    case QAbstractSocket::ConnectionRefusedError: number = 10061; break;
    case QAbstractSocket::SocketTimeoutError: number = 10060; break;
    case QAbstractSocket::HostNotFoundError: number = 11001; break;
    case QAbstractSocket::NetworkError: number = 10054; break;
    case QAbstractSocket::SocketAccessError: number = 10013; break;
    case QAbstractSocket::SocketResourceError: number = 10024; break;
    case QAbstractSocket::AddressInUseError: number = 10048; break;
    case QAbstractSocket::SocketAddressNotAvailableError: number = 10049; break;
    case QAbstractSocket::UnknownSocketError: number = 10000; break;
    default: break;
    }
    return QStringLiteral("[12] Client Error Code %1").arg(number);
}

} // namespace vmo::devices
