#pragma once
// TSwitchDevice: the relay switch component over SwitchQueue. It reads the controllers' "$"
// and "#" frames through two packet objects on its ComPort, runs the queue on a 3 s timer and
// a 30 s check, and asks the script through OnCheckSQL and OnNewItem. Several instances share
// one line through the monitor relay, as TTurnStylerDevice does. Nothing thrown by a handler
// leaves through the event loop.

#include "devices/monitor/monitor_relay.h"
#include "devices/switch/switch_queue.h"

#include "platform/base/variant.h"
#include "platform/vcl/component.h"
#include "platform/vcl/event.h"

#include <QPointer>

class QTimer;

namespace vmo::comport {
class TComPort;
class TComDataPacket;
}

namespace vmo::devices {

class TSwitchDevice : public vcl::Component, private SwitchHost {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TSwitchDevice(QObject* owner = nullptr);
    ~TSwitchDevice() override;

    comport::TComPort* comPort() const;
    void setComPort(comport::TComPort* port);
    int timeDelayOpen() const { return m_queue.settings().timeDelayOpen; }
    void setTimeDelayOpen(int v) { m_queue.settings().timeDelayOpen = v; }
    int timeOut() const { return m_queue.settings().timeOut; }
    void setTimeOut(int v) { m_queue.settings().timeOut = v; }
    QString server() const { return m_relay->server(); }
    void setServer(const QString& v) { m_relay->setServer(v, !loading()); }
    int port() const { return m_relay->port(); }
    void setPort(int v) { m_relay->setPort(v, !loading()); }
    int remoutDevice() const { return m_relay->role(); }
    void setRemoutDevice(int v) { m_relay->setRole(v, !loading()); }
    // Server role: the client addresses accepted, comma-separated; empty: loopback only.
    QString allowedClients() const { return m_relay->allowedClients(); }
    void setAllowedClients(const QString& v) { m_relay->setAllowedClients(v, !loading()); }
    int listeningPort() const { return m_relay->listeningPort(); }
    // The queue pass (3000 ms) and the check (30000 ms); tests shorten them.
    void setTimerIntervals(int queueMs, int checkMs);
    // The clock of switch-off times and report waits; tests set their own.
    void setClock(SwitchQueue::Clock clock) { m_queue.setClock(std::move(clock)); }
    bool queueTimerActive() const;

    // Script methods.
    int checkTimeout(const QDateTime& t1, const QDateTime& t2);
    int findDevice(const QString& device, const QString& relay);
    bool sendComCommand(int index, int mode);
    QString checkStatus(const QString& device, const QString& relay, const QString& status, const QDateTime& offTime);
    void protocolIn(const QString& frame);
    bool relay(const QString& device, const QString& relay);
    bool checkStatusAll();
    bool connected();
    int stackItemsCount() const { return int(m_queue.items().size()); }
    Variant stackItemGetValue(int index, const QString& name) const;
    bool stackItemSetValue(int index, const QString& name, const Variant& value);

    const SwitchQueue& queue() const { return m_queue; }

    vcl::Event<QObject*, QString> OnLog;
    vcl::Event<QObject*, QString> OnError;
    vcl::Event<QObject*, Variant, Variant, Variant, Variant, Variant, Variant> OnCheckStatus;
    vcl::Event<QObject*, Variant, Variant, Variant, Variant, Variant, Variant> OnCheckSQL;
    vcl::Event<QObject*, Variant, Variant, Variant, Variant, Variant> OnNewItem;

private:
    bool writeFrame(const QByteArray& frame, QString& error) override;
    void log(const QString& text) override;
    void error(const QString& text) override;
    void status(const QString& name, const QString& device, const QString& relay, const QString& s1, const QString& s2) override;
    bool ask(const SwitchItem& item, int step, int& answer) override;
    void newItem(const SwitchItem& item, QString& newStatus) override;
    void record(const QString& text) override;
    void setTimerRunning(bool on) override;
    bool forwardToServer(const QByteArray& frame) override;

    void notification(vcl::Component* component, vcl::Operation operation) override;
    void frameFromLine(const QByteArray& frame);
    // Runs fn; a failure goes to OnError or, failing that, to the application's handler.
    void safely(const std::function<void()>& fn);

    SwitchQueue m_queue;
    QPointer<comport::TComPort> m_port;
    comport::TComDataPacket* m_dollar = nullptr;
    comport::TComDataPacket* m_hash = nullptr;
    QTimer* m_queueTimer;
    QTimer* m_checkTimer;
    MonitorRelay* m_relay;
};

// Registers TSwitchDevice and its event types (after the turnstile's, whose constants and
// TConState it shares).
void registerSwitchDevice();

} // namespace vmo::devices
