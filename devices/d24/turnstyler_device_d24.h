/*
 * Ties the entrance queue to a connector, a timer and a monitor relay behind one component with
 * accessors and events. The component is itself the queue's host: the queue calls back through the
 * private D24Host overrides for line traffic, logging, status and script answers. Queue settings
 * live in m_queue and relay settings in m_relay, so the accessors keep no copies that could drift
 * apart.
 */
#pragma once
// TTurnStylerDeviceD24: the second-generation entrance over D24Queue, bound to a
// TDeviceConnector that owns the line. Runs the queue on a 10 ms timer, asks the script
// through OnCheckSQL (which may attach a message to the card), and repeats its log and
// status over the monitor relay (loopback, or the clients in AllowedClients).

#include "devices/d24/d24_queue.h"
#include "devices/monitor/monitor_relay.h"

#include "platform/base/variant.h"
#include "platform/vcl/component.h"
#include "platform/vcl/event.h"

#include <QPointer>

class QTimer;

namespace vmo::vcl {
class StringList;
}

namespace vmo::devices {

class TDeviceConnector;

// Private inheritance keeps the queue's callbacks off the public interface; only code inside this
// class can pass the object on as a D24Host.
class TTurnStylerDeviceD24 : public vcl::Component, private D24Host {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TTurnStylerDeviceD24(QObject* owner = nullptr);
    ~TTurnStylerDeviceD24() override;

    TDeviceConnector* connector() const { return m_connector.data(); }
    void setConnector(TDeviceConnector* c);
    vcl::StringList* deviceList() const { return m_deviceList; }
    void setDeviceList(vcl::StringList* list);
    int relayOpen() const { return m_queue.settings().relayOpen; }
    // Writes straight into the queue's own settings, as the setters down to setCheckET do, so
    // there is no second value to keep in step.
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
    bool checkET() const { return m_queue.settings().checkET; }
    void setCheckET(bool v) { m_queue.settings().checkET = v; }
    QString server() const { return m_relay->server(); }
    // The second argument is false while loading() is true, which lets the relay tell values
    // arriving during loading from changes made later.
    void setServer(const QString& v) { m_relay->setServer(v, !loading()); }
    int port() const { return m_relay->port(); }
    void setPort(int v) { m_relay->setPort(v, !loading()); }
    int remoutDevice() const { return m_relay->role(); }
    void setRemoutDevice(int v) { m_relay->setRole(v, !loading()); }
    // Server role: client addresses accepted, comma-separated; empty: loopback only.
    QString allowedClients() const { return m_relay->allowedClients(); }
    void setAllowedClients(const QString& v) { m_relay->setAllowedClients(v, !loading()); }
    int listeningPort() const { return m_relay->listeningPort(); }
    void setTimerInterval(int ms);
    bool timerActive() const;

    int findDevice(const QString& ip, const QString& device) { return m_queue.findDevice(ip, device); }
    int findDeviceByRelay(const QString& ip, const QString& device, const QString& kind, const QString& card);
    bool sendComCommand(int index, int mode);
    QString checkStatus(const QString& ip, const QString& device, const QString& kind, const QString& card, const QString& command);
    void protocolIn(const QString& frame);
    bool relay(const QString& ip, const QString& device, const QString& relay, int mode);
    bool checkStatusAll();
    bool connected();
    void sendToMonitor(const QString& text);

    // Read-only view of the live queue, not a snapshot; the reference lasts only as long as the
    // device.
    const D24Queue& queue() const { return m_queue; }

    vcl::Event<QObject*, QString> OnLog;
    vcl::Event<QObject*, QString> OnError;
    // (Sender; AName, IP, Device, DeviceType, Cardnumber, Status1, Status2)
    vcl::Event<QObject*, Variant, Variant, Variant, Variant, Variant, Variant, Variant> OnCheckStatus;
    // (Sender; IP, Device, DeviceType, Cardnumber, Status; Img; AIndex; var Mess; var AResult)
    vcl::Event<QObject*, Variant, Variant, Variant, Variant, Variant, QObject*, Variant, Variant, Variant> OnCheckSQL;
    vcl::Event<QObject*, QString, QObject*> OnGetImg;

protected:
    void notification(vcl::Component* component, vcl::Operation operation) override;

private:
    bool connectorReady() override;
    // The reply is the return value, so the queue's step cannot go on until this call returns.
    QString sendToConnector(const QString& command) override;
    void log(const QString& text) override;
    void error(const QString& text) override;
    // Seven strings, so a MonitorRecordReader for these records needs 7 as its field count; the
    // default of 5 would cut off the last two.
    void status(const QString& name, const QString& ip, const QString& device, const QString& kind, const QString& card,
                const QString& s1, const QString& s2) override;
    bool ask(D24Item& item, int step, int& answer, QString& mess) override;
    void record(const QString& text) override;
    // Ownership passes to the caller with the returned pointer.
    std::unique_ptr<QObject> newPicture(const QString& device) override;
    void setTimerRunning(bool on) override;
    bool forwardToServer(const QByteArray& frame) override;

    void frameIn(const QByteArray& frame);
    void pullDevices();
    void pushDevices();
    void safely(const std::function<void()>& fn);

    D24Queue m_queue;
    QPointer<TDeviceConnector> m_connector;
    // Unlike m_connector, which turns null by itself when its object is destroyed, this raw
    // pointer keeps its old value until code here resets it.
    vcl::StringList* m_deviceList;
    QTimer* m_timer;
    // The server, port, role and client-list accessors dereference this without a null test, so it
    // must be set before any of them runs.
    MonitorRelay* m_relay;
};

void registerTurnStylerDeviceD24();

} // namespace vmo::devices
