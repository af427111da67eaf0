/*
 * Reads weights from scales on a serial port. Chunks from the port pass through m_packet into
 * m_session, which is set up with the scales type and profile, and setLastWeight stores a weight
 * and raises OnWeight. getWeight asks the scales or listens to their stream and can wait in a
 * nested event loop; m_timer repeats an immediate request at the send interval. Because event
 * handlers run during that wait, m_waiting blocks a second one and QPointer guards notice when the
 * component has been freed.
 */
#include "devices/scales/scales_device.h"

#include "devices/common/device_lines.h"
#include "devices/common/held_port.h"

#include "platform/comport/com_port.h"
#include "platform/comport/data_packet.h"
#include "platform/rtti/registration.h"
#include "platform/vcl/application.h"
#include "platform/vcl/binding_types.h"
#include "platform/vcl/strings.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

namespace vmo::devices {

namespace {

ScalesProfile g_registeredProfile = ScalesProfile::Full;

// Milliseconds since the first call. It is unaffected by changes to the system time, and the
// session and the wait deadline share it.
int64_t scalesMonotonicMs()
{
    static QElapsedTimer t = [] {
        QElapsedTimer e;
        e.start();
        return e;
    }();
    return t.elapsed();
}

} // namespace

void TScalesDevice::setRegisteredProfile(ScalesProfile profile) { g_registeredProfile = profile; }

// The profile is read once, when the object is created; a later setRegisteredProfile does not
// change existing devices.
TScalesDevice::TScalesDevice(QObject* owner) : TScalesDevice(g_registeredProfile, owner) { }

TScalesDevice::TScalesDevice(ScalesProfile profile, QObject* owner)
    : vcl::Component(owner), m_session(*this, scalesMonotonicMs, profile), m_timer(new QTimer(this))
{
    connect(m_timer, &QTimer::timeout, this, [this] { tick(); });
    m_packet = new comport::TComDataPacket(this);
    // Every chunk the line delivers is one packet here; the session frames it by type.
    m_packet->OnCustomStart = [this](QObject*, QString& text, int& pos) {
        log(QStringLiteral("[01] Start read from port ") + text);
        pos = text.isEmpty() ? 0 : 1;
    };
    // Positions count from 1 and 0 means no start, so a chunk of 12 characters starts at 1 and
    // stops at 12.
    m_packet->OnCustomStop = [this](QObject*, QString& text, int& pos) {
        log(QStringLiteral("[02] Stop read from port ") + text);
        pos = int(text.size());
    };
    m_packet->onPacketBytes = [this](const QByteArray& bytes) {
        QPointer<TScalesDevice> self(this); // an OnWeight handler may free the component
        vcl::guarded(this, [&] { m_session.feed(bytes); });
        // Ends a waiting getWeight at once instead of at its next 20 ms check.
        if (self && m_waitLoop && m_lastWeight > 0)
            m_waitLoop->quit();
    };
}

TScalesDevice::~TScalesDevice()
{
    markDestroying();
    m_timer->stop();
    if (m_waitLoop)
        m_waitLoop->quit(); // a GetWeight waiting in it returns -1 without touching this object
    OnLog.clear();
    OnError.clear();
    OnWeight.clear();
    if (m_port)
        m_port->removeFreeNotification(this);
}

comport::TComPort* TScalesDevice::comPort() const { return m_port.data(); }

void TScalesDevice::setComPort(comport::TComPort* port)
{
    // Taken before holdPort, which receives m_port by reference, because watchPort needs both the
    // old and the new port.
    comport::TComPort* previous = m_port;
    if (!holdPort(*this, m_port, port))
        return;
    watchPort(*this, previous, port, [this](const QString& reason) { portLost(reason); }, [this] { portBack(); });
    bindPacket(port);
}

// Ends a running wait first; getWeight then finds the port closed and returns -1.
void TScalesDevice::portLost(const QString& reason)
{
    if (m_waitLoop)
        m_waitLoop->quit();
    error(getMessage(8) + (m_port ? m_port->port() : QString()) + QStringLiteral(" (") + reason + QLatin1Char(')'));
}

void TScalesDevice::portBack() { log(getMessage(9) + (m_port ? m_port->port() : QString())); }

// The packet is detached while the session is reset, so no bytes reach it halfway and a partial
// reading from the earlier port or settings is dropped.
void TScalesDevice::bindPacket(comport::TComPort* port)
{
    m_packet->setComPort(nullptr);
    m_session.resetState();
    m_packet->setComPort(port);
}

void TScalesDevice::notification(vcl::Component* component, vcl::Operation operation)
{
    vcl::Component::notification(component, operation);
    releaseRemovedPort(m_port, component, operation);
}

// Only types 7 and 8 of the full profile set the packet's strings; the others leave them
// unchanged.
void TScalesDevice::setScalesType(int type)
{
    m_session.setType(type);
    if (profile() == ScalesProfile::Full && (type == 7 || type == 8)) {
        m_packet->setStartString(type == 7 ? QStringLiteral("\x02") : QStringLiteral("W"));
        m_packet->setStopString(type == 7 ? QStringLiteral("\r\n") : QStringLiteral("kg"));
    }
}

void TScalesDevice::setSendInterval(int ms)
{
    if (ms == m_sendInterval)
        return;
    m_sendInterval = ms;
    // While designing or loading, only the value is kept and the timer is not touched.
    if (designing() || loading())
        return;
    m_timer->stop();
    // A negative interval leaves the timer stopped. 0 is valid and makes Qt fire whenever the
    // event loop has no other work.
    if (ms >= 0) {
        m_timer->setInterval(ms);
        m_timer->start();
    }
}

// OnWeight is raised for a positive value that differs from the stored one, and not from inside
// its own handler. Going 0, 500, 500, 0, 500 raises it twice: the repeated 500 and the 0 are just
// stored. getWeight sets the field to 0 directly, so an unchanged load is reported again at the
// next reading.
void TScalesDevice::setLastWeight(int weight)
{
    if (weight != m_lastWeight && weight > 0 && OnWeight.assigned() && !m_notifying) {
        // Stored before the event so that a handler reading LastWeight sees the new value.
        m_lastWeight = weight;
        m_notifying = true;
        try {
            OnWeight(this, weight);
        } catch (...) {
            m_notifying = false;
            m_lastWeight = weight;
            throw;
        }
        m_notifying = false;
    }
    m_lastWeight = weight;
}

bool TScalesDevice::isConnected() const { return m_port && m_port->connected(); }

// Failures do not throw: a missing port or an error from the port goes to OnError and gives false.
bool TScalesDevice::setConnection(bool open)
{
    if (!m_port) {
        error(getMessage(1));
        return false;
    }
    try {
        if (open)
            m_port->open();
        else
            m_port->close();
    } catch (const std::exception& e) {
        error(QString::fromUtf8(e.what()));
        return false;
    }
    return true;
}

void TScalesDevice::getScalesList(vcl::Strings* list) const
{
    if (!list)
        return;
    list->clear();
    for (const QString& name : scalesTypeNames(profile()))
        list->add(name);
}

// Port settings change only when the type asks for it, and a baud rate other than 4800 is set as
// 9600. The packet is bound again in either case, which clears the session's state.
void TScalesDevice::setUpComport()
{
    if (!m_port)
        return;
    const ScalesPortSettings s = scalesPortSettings(scalesType(), profile());
    if (s.change) {
        m_port->setBaudRate(s.baud == 4800 ? comport::br4800 : comport::br9600);
        m_port->setDataBits(comport::dbEight);
        m_port->setStopBits(comport::sbOneStopBit);
        m_port->parity()->setBits(s.evenParity ? comport::prEven : comport::prNone);
    }
    bindPacket(m_port);
}

void TScalesDevice::writeToPort(const QByteArray& bytes)
{
    // On a closed port nothing is sent or logged.
    if (!isConnected())
        return;
    try {
        m_port->write(bytes);
    } catch (const std::exception& e) {
        error(QString::fromUtf8(e.what()));
    }
    log(QStringLiteral("[05] Send to port ") + QString::fromLatin1(bytes));
}

// Timer and packet are stopped before the state is cleared, so neither a tick nor incoming bytes
// interfere. The timer runs again only if it ran before and the port opened.
void TScalesDevice::reset()
{
    const bool running = m_timer->isActive();
    m_timer->stop();
    m_packet->setComPort(nullptr);
    m_session.resetState();
    if (profile() == ScalesProfile::Old && m_port) {
        // The older driver closed the port first, unless a modal window was up.
        const auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
        if (!app || !QApplication::activeModalWidget())
            m_port->close();
    }
    m_packet->setComPort(m_port);
    if (setConnection(true) && running)
        m_timer->start();
    log(QStringLiteral("[07] Reset port ") + (m_port ? m_port->port() : QString()));
}

// Returns -1 when the port is closed or lost, or when the type neither answers requests nor
// streams. If the wait runs out on an open port, the result is the 0 stored at the start.
// immediate skips the wait only for types that are asked; streaming types wait regardless.
int TScalesDevice::getWeight(bool immediate)
{
    // Not re-entrant: an OnWeight handler or a tick during a wait gets the last weight.
    if (m_waiting)
        return m_lastWeight;
    m_lastWeight = 0;
    if (!isConnected())
        return -1;
    try {
        // Taken before the request, so sending counts towards the window: a start at 1000 with a
        // window of 500 gives a deadline of 1500.
        const int64_t start = scalesMonotonicMs();
        if (m_session.asks()) {
            m_session.request();
            if (immediate)
                return m_lastWeight;
        } else if (!m_session.streams()) {
            return -1;
        }
        if (!waitForWeight(start + m_session.windowMs()))
            return -1; // freed while waiting: nothing of it may be read any more
        // A port lost meanwhile is no weight, not an empty platform.
        return isConnected() ? m_lastWeight : -1;
    } catch (const std::exception& e) {
        error(QString::fromUtf8(e.what()));
        return -1;
    }
}

// Runs a nested event loop so that port data and timers keep being handled. The result is false
// only if the component was freed meanwhile, and the caller must then not touch a member.
bool TScalesDevice::waitForWeight(int64_t deadlineMs)
{
    m_waiting = true;
    QEventLoop loop;
    m_waitLoop = &loop;
    QTimer pace;
    pace.setInterval(20);
    QPointer<TScalesDevice> self(this);
    // Checked every 20 ms, so a wait can pass its deadline by about that much. The freed test
    // comes first because the other conditions read members.
    connect(&pace, &QTimer::timeout, &loop, [&] {
        if (!self || self->m_lastWeight > 0 || scalesMonotonicMs() >= deadlineMs || !self->isConnected())
            loop.quit();
    });
    pace.start();
    loop.exec();
    // The loop and timer are locals and outlive the component, but m_waiting and m_waitLoop may be
    // written only if it still exists.
    if (!self)
        return false;
    m_waiting = false;
    m_waitLoop = nullptr;
    return true;
}

void TScalesDevice::tick()
{
    // A tick during a wait is skipped instead of sending another request.
    if (m_waiting || !isConnected())
        return;
    try {
        getWeight(true);
    } catch (...) {
    }
}

// Exceptions from an OnLog handler end here, so logging cannot break off the exchange with the
// scales. error() treats OnError the same way.
void TScalesDevice::log(const QString& text)
{
    try {
        OnLog(this, deviceLine(this, text));
    } catch (...) {
    }
}

void TScalesDevice::error(const QString& text)
{
    try {
        OnError(this, deviceLine(this, text));
    } catch (...) {
    }
}

void registerScalesDevice()
{
    using rtti::ClassBinding;
    vcl::registerEventType("TLogEvent", "Sender: TObject; const Str: String");
    vcl::registerEventType("TWeightEvent", "Sender: TObject; const Weight: Integer");
    using T = TScalesDevice;
    // The defaults match the state of a new device: a send interval of -1 means no periodic
    // requests.
    ClassBinding<T>("TScalesDevice", "TComponent")
        .factory()
        .property("ComPort", &T::comPort, &T::setComPort)
        .property("ScalesType", &T::scalesType, &T::setScalesType)
        .defaultValue(0)
        .property("SendInterval", &T::sendInterval, &T::setSendInterval)
        .defaultValue(-1)
        .property("LastWeight", &T::lastWeight, &T::setLastWeight)
        .defaultValue(0)
        .property("IDLang", &T::idLang, &T::setIdLang)
        .defaultValue(0)
        .method("IsConnected", &T::isConnected)
        .method("SetConnection", &T::setConnection)
        .method("GetScalesList", &T::getScalesList)
        .method("GetWeight", &T::getWeight)
        .method("SetUpComport", &T::setUpComport)
        .event("OnLog", "TLogEvent", vcl::eventSlot(&T::OnLog))
        .event("OnError", "TLogEvent", vcl::eventSlot(&T::OnError))
        .event("OnWeight", "TWeightEvent", vcl::eventSlot(&T::OnWeight));
}

} // namespace vmo::devices
