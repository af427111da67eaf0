#include "devices/switch/switch_device.h"

#include "devices/common/held_port.h"
#include "devices/monitor/monitor_peers.h"
#include "devices/turnstile/turnstile_frames.h"

#include "platform/comport/com_port.h"
#include "platform/comport/data_packet.h"
#include "platform/rtti/registration.h"
#include "platform/vcl/application.h"
#include "platform/vcl/binding_types.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace vmo::devices {

namespace {

// Clients forward controller frames (checked) and switching requests, which carry no
// checksum; the queue reads a request strictly and refuses what it cannot read.
bool acceptForwarded(const QByteArray& frame) { return checkFrame(frame) || (frame.startsWith('$') && frame.size() > 6); }

} // namespace

TSwitchDevice::TSwitchDevice(QObject* owner)
    : vcl::Component(owner), m_queue(*this, [] { return QDateTime::currentDateTime(); }), m_queueTimer(new QTimer(this)),
      m_checkTimer(new QTimer(this))
{
    m_queueTimer->setInterval(3000);
    connect(m_queueTimer, &QTimer::timeout, this, [this] { safely([this] { m_queue.pass(); }); });
    m_checkTimer->setInterval(30000);
    connect(m_checkTimer, &QTimer::timeout, this, [this] { safely([this] { m_queue.check(); }); });
    m_checkTimer->start();
    m_dollar = new comport::TComDataPacket(this);
    m_dollar->setStartString(QStringLiteral("$"));
    m_dollar->setStopString(QStringLiteral("\r"));
    m_dollar->onPacketBytes = [this](const QByteArray& p) { frameFromLine('$' + p); };
    m_hash = new comport::TComDataPacket(this);
    m_hash->setStartString(QStringLiteral("#"));
    m_hash->setStopString(QStringLiteral("\r"));
    m_hash->onPacketBytes = [this](const QByteArray& p) { frameFromLine('#' + p); };
    m_tcpServer = new QTcpServer(this);
    connect(m_tcpServer, &QTcpServer::newConnection, this, [this] { safely([this] { acceptClients(); }); });
    m_client = new QTcpSocket(this);
    connect(m_client, &QTcpSocket::readyRead, this, [this] {
        safely([this] {
            for (const MonitorRecord& r : m_records.feed(m_client->readAll())) {
                if (r.kind == MonitorRecord::Status)
                    status(r.fields[0], r.fields[1], r.fields[2], r.fields[3], r.fields[4]);
                else
                    log(r.text);
            }
        });
    });
}

TSwitchDevice::~TSwitchDevice()
{
    markDestroying();
    m_queueTimer->stop();
    m_checkTimer->stop();
    OnLog.clear();
    OnError.clear();
    OnCheckStatus.clear();
    OnCheckSQL.clear();
    OnNewItem.clear();
    m_client->disconnect(this);
    m_tcpServer->disconnect(this);
    for (QTcpSocket* c : m_connections)
        c->disconnect(this);
    if (m_port)
        m_port->removeFreeNotification(this);
}

comport::TComPort* TSwitchDevice::comPort() const { return m_port.data(); }

void TSwitchDevice::setComPort(comport::TComPort* port)
{
    if (!holdPort(*this, m_port, port))
        return;
    m_dollar->setComPort(port);
    m_hash->setComPort(port);
}

void TSwitchDevice::notification(vcl::Component* component, vcl::Operation operation)
{
    vcl::Component::notification(component, operation);
    releaseRemovedPort(m_port, component, operation);
}

void TSwitchDevice::setTimerIntervals(int queueMs, int checkMs)
{
    m_queueTimer->setInterval(std::max(1, queueMs));
    m_checkTimer->setInterval(std::max(1, checkMs));
    if (m_checkTimer->isActive())
        m_checkTimer->start();
}

bool TSwitchDevice::queueTimerActive() const { return m_queueTimer->isActive(); }

void TSwitchDevice::safely(const std::function<void()>& fn)
{
    try {
        fn();
    } catch (const std::exception& e) {
        try {
            OnError(this, QString::fromUtf8(e.what()));
            if (OnError.assigned())
                return;
        } catch (...) {
        }
        vcl::Application::handleException(this, std::current_exception());
    } catch (...) {
        vcl::Application::handleException(this, std::current_exception());
    }
}

void TSwitchDevice::frameFromLine(const QByteArray& frame)
{
    safely([&] { m_queue.protocolIn(frame); });
}

bool TSwitchDevice::writeFrame(const QByteArray& frame, QString& error)
{
    if (!m_port || !m_port->connected())
        return false;
    try {
        m_port->write(frame);
        return true;
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
        if (error.isEmpty())
            error = QStringLiteral("write failed");
        return false;
    }
}

// Failures of the log, error and new-item handlers are swallowed: they must not stop a pass.
void TSwitchDevice::log(const QString& text)
{
    try {
        OnLog(this, text);
    } catch (...) {
    }
}

void TSwitchDevice::error(const QString& text)
{
    try {
        OnError(this, text);
    } catch (...) {
    }
}

void TSwitchDevice::status(const QString& name, const QString& device, const QString& relay, const QString& s1, const QString& s2)
{
    OnCheckStatus(this, Variant(name), Variant(device), Variant(relay), Variant(s1), Variant(s2), Variant(QString()));
}

bool TSwitchDevice::ask(const SwitchItem& item, int step, int& answer)
{
    if (!OnCheckSQL.assigned())
        return false;
    Variant result(1);
    OnCheckSQL(this, Variant(item.device), Variant(item.relay), Variant(item.status), Variant(item.statusDevice), Variant(step), result);
    answer = result.toInt();
    return true;
}

void TSwitchDevice::newItem(const SwitchItem& item, QString& newStatus)
{
    if (!OnNewItem.assigned())
        return;
    Variant wanted(newStatus);
    OnNewItem(this, Variant(item.device), Variant(item.relay), Variant(item.status), Variant(item.statusDevice), wanted);
    newStatus = wanted.toString();
}

void TSwitchDevice::setTimerRunning(bool on)
{
    if (on)
        m_queueTimer->start();
    else
        m_queueTimer->stop();
}

int TSwitchDevice::checkTimeout(const QDateTime& t1, const QDateTime& t2) { return m_queue.checkTimeout(t1, t2); }
int TSwitchDevice::findDevice(const QString& device, const QString& relayDigit) { return m_queue.findDevice(device, relayDigit); }
bool TSwitchDevice::sendComCommand(int index, int mode) { return m_queue.sendCommand(index, mode); }

QString TSwitchDevice::checkStatus(const QString& device, const QString& relayDigit, const QString& s, const QDateTime& offTime)
{
    return m_queue.checkStatus(device, relayDigit, s, offTime);
}

void TSwitchDevice::protocolIn(const QString& frame) { m_queue.protocolIn(frame.toLatin1()); }
bool TSwitchDevice::relay(const QString& device, const QString& relayDigit) { return m_queue.relay(device, relayDigit); }
bool TSwitchDevice::checkStatusAll() { return m_queue.pollAll(); }

Variant TSwitchDevice::stackItemGetValue(int, const QString&) const { return Variant::null(); }
bool TSwitchDevice::stackItemSetValue(int, const QString&, const Variant&) { return false; }

bool TSwitchDevice::connected()
{
    const bool portOpen = m_port && m_port->connected();
    try {
        if (m_role == vmoServer)
            return portOpen && startServer();
        if (m_role == VmoClient)
            return startClient();
    } catch (const std::exception& e) {
        error(QString::fromUtf8(e.what()));
        return false;
    }
    return portOpen;
}

void TSwitchDevice::setServer(const QString& v)
{
    m_server = v;
    if (!loading())
        stopClient();
}

void TSwitchDevice::setPort(int v)
{
    m_tcpPort = v;
    if (!loading()) {
        stopServer();
        stopClient();
    }
}

void TSwitchDevice::setRemoutDevice(int v)
{
    m_role = v;
    if (loading())
        return;
    if (v == vmoServer)
        stopClient();
    else
        stopServer();
}

void TSwitchDevice::setAllowedClients(const QString& v)
{
    m_allowed = v;
    if (!loading())
        stopServer();
}

int TSwitchDevice::listeningPort() const { return m_tcpServer->isListening() ? m_tcpServer->serverPort() : 0; }

void TSwitchDevice::stopServer()
{
    m_tcpServer->close();
    for (QTcpSocket* c : m_connections) {
        c->disconnect(this);
        c->abort();
        c->deleteLater();
    }
    m_connections.clear();
    m_forwarded.clear();
}

void TSwitchDevice::stopClient()
{
    m_client->abort();
    m_records = MonitorRecordReader();
}

bool TSwitchDevice::startServer()
{
    if (m_tcpServer->isListening())
        return true;
    if (!m_tcpServer->listen(monitorListenAddress(m_allowed), quint16(m_tcpPort))) {
        error(m_tcpServer->errorString());
        return false;
    }
    return true;
}

bool TSwitchDevice::startClient()
{
    if (m_client->state() == QAbstractSocket::ConnectedState)
        return true;
    if (m_client->state() == QAbstractSocket::UnconnectedState) {
        m_records = MonitorRecordReader();
        m_client->connectToHost(m_server.isEmpty() ? QStringLiteral("127.0.0.1") : m_server, quint16(m_tcpPort));
    }
    return m_client->state() == QAbstractSocket::ConnectedState;
}

void TSwitchDevice::acceptClients()
{
    while (QTcpSocket* c = m_tcpServer->nextPendingConnection()) {
        const QString peer = monitorPeerAddress(*c);
        if (!monitorClientAllowed(m_allowed, peer)) {
            c->abort();
            c->deleteLater();
            error(QStringLiteral("Client refused ") + peer);
            continue;
        }
        m_connections.push_back(c);
        m_forwarded.emplace(c, ForwardedFrameReader(acceptForwarded));
        connect(c, &QTcpSocket::readyRead, this, [this, c] {
            safely([this, c] {
                const auto it = m_forwarded.find(c);
                if (it == m_forwarded.end())
                    return;
                for (const QByteArray& frame : it->second.feed(c->readAll()))
                    m_queue.protocolIn(frame);
            });
        });
        connect(c, &QTcpSocket::disconnected, this, [this, c] {
            m_connections.erase(std::remove(m_connections.begin(), m_connections.end(), c), m_connections.end());
            m_forwarded.erase(c);
            c->deleteLater();
        });
    }
}

void TSwitchDevice::record(const QString& text)
{
    if (m_role != vmoServer || m_connections.empty() || !(m_port && m_port->connected()) || !m_tcpServer->isListening())
        return;
    const QByteArray bytes = encodeRecord(text);
    for (auto it = m_connections.rbegin(); it != m_connections.rend(); ++it)
        (*it)->write(bytes);
}

bool TSwitchDevice::forwardToServer(const QByteArray& frame)
{
    if (m_role != VmoClient || m_client->state() != QAbstractSocket::ConnectedState)
        return false;
    if (m_client->write(frame + '\r') < 0)
        error(m_client->errorString());
    return true;
}

void registerSwitchDevice()
{
    using rtti::ClassBinding;
    vcl::registerEventType("TCheckStatusSwitch", "Sender: TObject; AName, ADevice, ARelay, AStatus1, AStatus2, AStr: Variant");
    vcl::registerEventType("TCheckSQL", "Sender: TObject; ADevice, ARelay, AStatus, AStatusDevice, AIndex: Variant; var AResult: Variant");
    vcl::registerEventType("TCheckEvent", "Sender: TObject; ADevice, ARelay, AStatus, AStatusDevice: Variant; var NewStatus: Variant");

    using T = TSwitchDevice;
    ClassBinding<T>("TSwitchDevice", "TComponent")
        .factory()
        .property("ComPort", &T::comPort, &T::setComPort)
        .property("TimeDelayOpen", &T::timeDelayOpen, &T::setTimeDelayOpen)
        .defaultValue(2)
        .property("TimeOut", &T::timeOut, &T::setTimeOut)
        .defaultValue(5)
        .property("Server", &T::server, &T::setServer)
        .defaultValue(QString())
        .property("Port", &T::port, &T::setPort)
        .defaultValue(0)
        .property("RemoutDevice", &T::remoutDevice, &T::setRemoutDevice)
        .type(vcl::enumType("TConState"))
        .defaultValue(int(vmoNone))
        .property("AllowedClients", &T::allowedClients, &T::setAllowedClients)
        .defaultValue(QString())
        .method("p_hw_checktimeout", &T::checkTimeout)
        .method("p_hw_FindDevice", &T::findDevice)
        .method("p_hw_SendComCommand", &T::sendComCommand)
        .method("p_hw_CheckStatus", &T::checkStatus)
        .method("p_hw_ProtocolIn", &T::protocolIn)
        .method("p_hw_relay", &T::relay)
        .method("p_hw_CheckStatusAll", &T::checkStatusAll)
        .method("Connected", &T::connected)
        .method("StackItemsCount", &T::stackItemsCount)
        .method("StackItemGetValue", &T::stackItemGetValue)
        .method("StackItemSetValue", &T::stackItemSetValue)
        .event("OnLog", "TLogEvent", vcl::eventSlot(&T::OnLog))
        .event("OnError", "TLogEvent", vcl::eventSlot(&T::OnError))
        .event("OnCheckStatus", "TCheckStatusSwitch", vcl::eventSlot(&T::OnCheckStatus))
        .event("OnCheckSQL", "TCheckSQL", vcl::eventSlot(&T::OnCheckSQL))
        .event("OnNewItem", "TCheckEvent", vcl::eventSlot(&T::OnNewItem));
}

} // namespace vmo::devices
