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
    for (const QString& one : allowlist.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QHostAddress a(one.trimmed());
        if (!a.isNull() && a.isEqual(peer, QHostAddress::TolerantConversion))
            return true;
    }
    return false;
}

} // namespace vmo::devices
