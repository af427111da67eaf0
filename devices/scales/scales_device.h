#pragma once
// TScalesDevice: reads weights from a retail scale on a ComPort through ScalesSession. The
// script asks with GetWeight or lets SendInterval poll; new weights arrive through OnWeight.
// A blocking GetWeight waits in a local event loop (no busy spin) for at most the answer
// window, and is not re-entered: a call while one waits answers LastWeight at once, and
// poll ticks are skipped meanwhile. Nothing thrown by a handler leaves through the event loop.

#include "devices/scales/scales_protocol.h"

#include "platform/vcl/component.h"
#include "platform/vcl/event.h"

#include <QPointer>

class QEventLoop;
class QTimer;

namespace vmo::vcl {
class Strings;
}
namespace vmo::comport {
class TComPort;
class TComDataPacket;
}

namespace vmo::devices {

class TScalesDevice : public vcl::Component, private ScalesHost {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TScalesDevice(QObject* owner = nullptr);
    TScalesDevice(ScalesProfile profile, QObject* owner);
    ~TScalesDevice() override;

    // The build the registered class makes (vmo_devices: full; vmi_devices: old).
    static void setRegisteredProfile(ScalesProfile profile);

    comport::TComPort* comPort() const;
    void setComPort(comport::TComPort* port);
    int scalesType() const { return m_session.type(); }
    void setScalesType(int type);
    int sendInterval() const { return m_sendInterval; }
    void setSendInterval(int ms);
    int lastWeight() const override { return m_lastWeight; }
    void setLastWeight(int weight) override;
    int idLang() const { return m_session.language(); }
    void setIdLang(int lang) { m_session.setLanguage(lang); }
    ScalesProfile profile() const { return m_session.profile(); }

    // Script methods.
    bool isConnected() const;
    bool setConnection(bool open);
    void getScalesList(vcl::Strings* list) const;
    int getWeight(bool immediate);
    void setUpComport();

    // Public operations for native callers.
    void writeToPort(const QByteArray& bytes) override;
    void reset();
    QString getMessage(int number) const { return scalesMessage(number, idLang()); }
    bool waiting() const { return m_waiting; }

    vcl::Event<QObject*, QString> OnLog;
    vcl::Event<QObject*, QString> OnError;
    vcl::Event<QObject*, int> OnWeight;

protected:
    void notification(vcl::Component* component, vcl::Operation operation) override;

private:
    void resetPort() override { reset(); }
    void log(const QString& text) override;
    void error(const QString& text) override;
    void bindPacket(comport::TComPort* port);
    void tick();
    // False when the component was freed during the wait (from a handler or a timer).
    bool waitForWeight(int64_t deadlineMs);
    void portLost(const QString& reason);
    void portBack();

    ScalesSession m_session;
    QPointer<comport::TComPort> m_port;
    comport::TComDataPacket* m_packet = nullptr;
    QTimer* m_timer = nullptr;
    int m_sendInterval = -1;
    int m_lastWeight = 0;
    bool m_notifying = false;
    bool m_waiting = false;
    QEventLoop* m_waitLoop = nullptr; // the running wait, ended as soon as a weight comes
};

void registerScalesDevice();

} // namespace vmo::devices
