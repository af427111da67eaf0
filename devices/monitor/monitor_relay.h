#pragma once
// The monitor relay of the line devices (TTurnStylerDevice, TSwitchDevice,
// TTurnStylerDeviceD24): several application instances share one line. In the server role the
// instance that owns the line listens (on loopback, or for the clients of an allowlist),
// repeats its records to every client and hands the frames a client forwards to its device; in
// the client role it reads the server's records and forwards the frames it is given.
//
// The owner keeps the device logic; the relay owns the sockets. Every entry from the event
// loop runs through the owner's guard, so nothing thrown by a handler leaves through it.

#include "devices/monitor/monitor_records.h"

#include <QAbstractSocket>
#include <QObject>
#include <QString>

#include <functional>
#include <map>
#include <vector>

class QTcpServer;
class QTcpSocket;

namespace vmo::devices {

enum ConState { vmoNone, vmoServer, VmoClient };

class MonitorRelay : public QObject {
public:
    // What the owner's errors say; each device's Part has its own texts.
    struct Texts {
        QString listenFailed;  // + the socket's reason
        QString refused;       // + the peer's address
        QString forwardFailed; // + the socket's reason
        bool socketErrors = true; // "[12] Client Error Code N" for errors of the sockets
    };
    struct Options {
        int statusFields = 5;                        // fields of a STATUS record
        ForwardedFrameReader::Accept accept = nullptr; // which forwarded frames are taken
        bool lastToFirst = true;                     // order the clients are sent to
        Texts texts { QStringLiteral("[06] "), QStringLiteral("[06] Client refused "), QStringLiteral("[01] "), true };
    };

    MonitorRelay(Options options, QObject* parent);
    ~MonitorRelay() override;

    // Wiring, set by the owner.
    std::function<void(const MonitorRecord&)> onRecord; // client: a record of the server
    std::function<void(const QByteArray&)> onFrame;     // server: a frame a client forwarded
    std::function<void(const QString&)> onError;
    std::function<bool()> lineReady;                    // the owner's line is open
    std::function<void(const std::function<void()>&)> guard;

    // The owner is going: no socket event reaches it any more.
    void shutDown();

    QString server() const { return m_server; }
    int port() const { return m_port; }
    int role() const { return m_role; }
    QString allowedClients() const { return m_allowed; }
    // The setters act on the sockets unless the owner is loading (live false).
    void setServer(const QString& v, bool live);
    void setPort(int v, bool live);
    void setRole(int v, bool live);
    void setAllowedClients(const QString& v, bool live);
    int listeningPort() const;

    // Connected as the Parts say: none, the line; server, the line and a listening socket
    // (opened when needed); client, a connection to the server (opened when needed).
    bool connected();
    // Server role with the line open: the record goes to every client.
    void toClients(const QString& record);
    // Client role while connected: the text goes to the server (a CR added); false otherwise.
    bool toServer(const QByteArray& text);

private:
    bool startServer();
    bool startClient();
    void stopServer();
    void stopClient();
    void acceptClients();
    void socketError(QAbstractSocket::SocketError error);
    void run(const std::function<void()>& fn);
    void reportError(const QString& text);

    Options m_options;
    QString m_server;
    int m_port = 0;
    int m_role = vmoNone;
    QString m_allowed;
    QTcpServer* m_tcpServer = nullptr;
    QTcpSocket* m_client = nullptr;
    std::vector<QTcpSocket*> m_connections; // in the order they came
    std::map<QTcpSocket*, ForwardedFrameReader> m_forwarded;
    MonitorRecordReader m_records;
};

} // namespace vmo::devices
