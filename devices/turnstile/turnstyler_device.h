#pragma once
// TTurnStylerDevice: the entrance component over TurnstileQueue. It reads the controllers'
// "$" and "#" frames through two packet objects on its ComPort, runs the queue on a 100 ms
// timer and asks the script through OnCheckSQL. Nothing thrown by a handler leaves through
// the event loop: it is reported through OnError (or the application's handler).

#include "devices/monitor/monitor_relay.h"
#include "devices/turnstile/turnstile_queue.h"

#include "platform/base/variant.h"
#include "platform/vcl/component.h"
#include "platform/vcl/event.h"

#include <QPointer>

class QTimer;

namespace vmo::vcl {
class StringList;
}

namespace vmo::comport {
class TComPort;
class TComDataPacket;
}

namespace vmo::devices {

class TTurnStylerDevice : public vcl::Component, private TurnstileHost {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TTurnStylerDevice(QObject* owner = nullptr);
    ~TTurnStylerDevice() override;

    comport::TComPort* comPort() const;
    void setComPort(comport::TComPort* port);
    vcl::StringList* deviceList() const { return m_deviceList; }
    void setDeviceList(vcl::StringList* list);
    int relayOpen() const { return m_queue.settings().relayOpen; }
    void setRelayOpen(int v) { m_queue.settings().relayOpen = v; }
    int relayClose() const { return m_queue.settings().relayClose; }
    void setRelayClose(int v) { m_queue.settings().relayClose = v; }
    int relayOpenDoor() const { return m_queue.settings().relayOpenDoor; }
    void setRelayOpenDoor(int v) { m_queue.settings().relayOpenDoor = v; }
    int relayCloseDoor() const { return m_queue.settings().relayCloseDoor; }
    void setRelayCloseDoor(int v) { m_queue.settings().relayCloseDoor = v; }
    int timeDelayOpen() const { return m_queue.settings().timeDelayOpen; }
    void setTimeDelayOpen(int v) { m_queue.settings().timeDelayOpen = v; }
    int timeOut() const { return m_queue.settings().timeOut; }
    void setTimeOut(int v) { m_queue.settings().timeOut = v; }
    QString doorIndex() const { return m_queue.settings().doorIndex; }
    void setDoorIndex(const QString& v) { m_queue.settings().doorIndex = v; }
    // The controllers end every "$" frame with a checksum (a setting of theirs); by default
    // card and passage frames carry none.
    bool incomingCRC() const { return m_queue.settings().incomingChecksum; }
    void setIncomingCRC(bool v) { m_queue.settings().incomingChecksum = v; }
    QString server() const { return m_relay->server(); }
    void setServer(const QString& v) { m_relay->setServer(v, !loading()); }
    int port() const { return m_relay->port(); }
    void setPort(int v) { m_relay->setPort(v, !loading()); }
    int remoutDevice() const { return m_relay->role(); }
    void setRemoutDevice(int v) { m_relay->setRole(v, !loading()); }
    // Server role: the client addresses accepted, comma-separated. Empty: the server listens
    // on loopback only and accepts local clients.
    QString allowedClients() const { return m_relay->allowedClients(); }
    void setAllowedClients(const QString& v) { m_relay->setAllowedClients(v, !loading()); }
    // The TCP port the server listens on (Port, or the one the system chose for Port 0).
    int listeningPort() const { return m_relay->listeningPort(); }
    void setTimerInterval(int ms);
    int timerInterval() const;
    bool timerActive() const;
    // The monotonic milliseconds the queue's timeouts count; tests hold it still.
    void setClock(TurnstileQueue::Clock clock) { m_queue.setClock(std::move(clock)); }

    // Script methods.
    int findDevice(const QString& device);
    int findDeviceByRelay(const QString& device, const QString& card);
    bool sendComCommand(int index, int mode);
    QString checkStatus(const QString& device, const QString& card, const QString& command);
    void protocolIn(const QString& frame);
    bool relay(const QString& device, const QString& relay, int mode);
    bool checkStatusAll();
    bool connected();

    const TurnstileQueue& queue() const { return m_queue; }
    // The queue item's fields for scripts (TRFidInfo), by index.
    QStringList itemFields(int index) const;

    vcl::Event<QObject*, QString> OnLog;
    vcl::Event<QObject*, QString> OnError;
    vcl::Event<QObject*, Variant, Variant, Variant, Variant, Variant> OnCheckStatus;
    vcl::Event<QObject*, Variant, Variant, Variant, QObject*, Variant, Variant> OnCheckSQL;
    vcl::Event<QObject*, QString, QObject*> OnGetImg;

private:
    bool writeFrame(const QByteArray& frame, QString& error) override;
    void log(const QString& text) override;
    void error(const QString& text) override;
    void status(const QString& name, const QString& device, const QString& card, const QString& s1, const QString& s2) override;
    bool ask(QueueItem& item, int index, int step, int& answer) override;
    std::unique_ptr<QObject> newPicture(const QString& device) override;
    void setTimerRunning(bool on) override;
    void record(const QString& text) override;
    bool forwardToServer(const QByteArray& frame) override;

    MonitorRelay::Options relayOptions();
    void notification(vcl::Component* component, vcl::Operation operation) override;
    void frameFromLine(const QByteArray& frame);
    void pullDevices();
    void pushDevices();
    // Runs fn; a failure goes to OnError or, failing that, to the application's handler.
    void safely(const std::function<void()>& fn);

    TurnstileQueue m_queue;
    QPointer<comport::TComPort> m_port;
    comport::TComDataPacket* m_dollar = nullptr;
    comport::TComDataPacket* m_hash = nullptr;
    vcl::StringList* m_deviceList;
    QTimer* m_timer;
    MonitorRelay* m_relay;
};

// Registers TTurnStylerDevice, its event types and constants for scripts and form streams.
void registerTurnStylerDevice();

} // namespace vmo::devices
