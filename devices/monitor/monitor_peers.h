#pragma once
// Who may join a device's monitor server. One rule for every device that relays its
// protocol: with no allowlist only this machine's clients are served (and the server listens
// on loopback only); otherwise the comma-separated addresses, compared tolerantly (IPv4 and
// its IPv6-mapped form are the same peer).

#include <QAbstractSocket>
#include <QHostAddress>
#include <QString>

class QTcpSocket;

namespace vmo::devices {

// Where the server listens for the given allowlist.
QHostAddress monitorListenAddress(const QString& allowlist);
// The peer's address as a user writes it: a dual-stack socket shows IPv4 peers as ::ffff:a.b.c.d.
QString monitorPeerAddress(const QTcpSocket& socket);
bool monitorClientAllowed(const QString& allowlist, const QString& address);
// "[12] Client Error Code N" for an error of the client socket, the listening server or one of
// its connections, N the number scripts written for the first software compare against;
// empty for a peer that closed its end, which is no error.
QString monitorSocketErrorText(QAbstractSocket::SocketError error);

} // namespace vmo::devices
