/*
 * Joins a switching controller on a serial port, the script's events and the network relay to one
 * queue, m_queue, which does the actual work. Frames reach its protocolIn from the port through
 * two packet readers, from the relay, or from the script. Two timers drive it as well: one runs
 * its pass and is turned on and off through setTimerRunning, the other runs its check from
 * construction on. Work started by a timer or a port line goes through safely(), so that an
 * exception ends in OnError or the application's handler.
 */
#include "devices/switch/switch_device.h"

#include "devices/common/device_lines.h"
#include "devices/common/held_port.h"
#include "devices/turnstile/turnstile_frames.h"

#include "platform/comport/com_port.h"
#include "platform/comport/data_packet.h"
#include "platform/rtti/registration.h"
#include "platform/vcl/application.h"
#include "platform/vcl/binding_types.h"

#include <QTimer>

namespace vmo::devices {

namespace {

// Clients forward controller frames (checked) and switching requests, which carry no
// checksum; the queue reads a request strictly and refuses what it cannot read.
bool acceptForwarded(const QByteArray& frame) { return checkFrame(frame, FrameForm::Checked) || (frame.startsWith('$') && frame.size() > 6); }

// The switch's errors carry no code, and its socket errors are left to the sockets.
MonitorRelay::Options switchRelayOptions()
{
    // Five status fields are what onRecord in the constructor reads, fields[0] to fields[4]; the
    // number and that code must change together.
    MonitorRelay::Options o;
    o.statusFields = 5;
    o.accept = acceptForwarded;
    o.lastToFirst = true;
    o.texts = { QString(), QStringLiteral("Client refused "), QString(), false };
    return o;
}

} // namespace

// The timers, packet readers and relay are created with this object as owner. The check timer
// starts here, while the queue timer just gets its interval and waits for setTimerRunning.
TSwitchDevice::TSwitchDevice(QObject* owner)
    : vcl::Component(owner), m_queue(*this, [] { return QDateTime::currentDateTime(); }), m_queueTimer(new QTimer(this)),
      m_checkTimer(new QTimer(this)), m_relay(new MonitorRelay(switchRelayOptions(), this))
{
    m_queueTimer->setInterval(3000);
    // Qt does not support exceptions leaving a slot, hence safely() around the timer's work.
    connect(m_queueTimer, &QTimer::timeout, this, [this] { safely([this] { m_queue.pass(); }); });
    m_checkTimer->setInterval(30000);
    connect(m_checkTimer, &QTimer::timeout, this, [this] { safely([this] { m_queue.check(); }); });
    m_checkTimer->start();
    m_dollar = new comport::TComDataPacket(this);
    m_dollar->setStartString(QStringLiteral("$"));
    m_dollar->setStopString(QStringLiteral("\r"));
    // The start character is put in front again, so that a frame from the line begins with the
    // same '$' that acceptForwarded looks for in a forwarded one.
    m_dollar->onPacketBytes = [this](const QByteArray& p) { frameFromLine('$' + p); };
    m_hash = new comport::TComDataPacket(this);
    m_hash->setStartString(QStringLiteral("#"));
    m_hash->setStopString(QStringLiteral("\r"));
    m_hash->onPacketBytes = [this](const QByteArray& p) { frameFromLine('#' + p); };
    m_relay->guard = [this](const std::function<void()>& fn) { safely(fn); };
    // m_port can be null, when no port is set, so it is tested before connected() is asked.
    m_relay->lineReady = [this] { return m_port && m_port->connected(); };
    m_relay->onError = [this](const QString& text) { error(text); };
    m_relay->onFrame = [this](const QByteArray& frame) { m_queue.protocolIn(frame); };
    m_relay->onRecord = [this](const MonitorRecord& r) {
        if (r.kind == MonitorRecord::Status)
            status(r.fields[0], r.fields[1], r.fields[2], r.fields[3], r.fields[4]);
        else
            log(r.text);
    };
}

// The order matters. The timers stop first, and the events are cleared before the relay shuts
// down, so whatever it still reports through onError or onRecord reaches no script handler of a
// half-destroyed device. Last, the port is told to forget this object, or it would keep a pointer
// to a freed component.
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
    m_relay->shutDown();
    if (m_port)
        m_port->removeFreeNotification(this);
}

comport::TComPort* TSwitchDevice::comPort() const { return m_port.data(); }

void TSwitchDevice::setComPort(comport::TComPort* port)
{
    // Taken before holdPort, which receives m_port itself and may change it; watchPort needs both
    // the old and the new port. When holdPort returns false nothing is rewired.
    comport::TComPort* previous = m_port;
    if (!holdPort(*this, m_port, port))
        return;
    watchPort(
        *this, previous, port, [this](const QString& reason) { error(portLostText(m_port, reason)); },
        [this] { log(portBackText(m_port)); });
    // Both readers must move together, or '$' and '#' frames would be read from different ports.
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
    // At least 1 ms: a QTimer with interval 0 fires on every turn of the event loop. An idle queue
    // timer is not started here, and a running check timer begins its new period now.
    m_queueTimer->setInterval(std::max(1, queueMs));
    m_checkTimer->setInterval(std::max(1, checkMs));
    if (m_checkTimer->isActive())
        m_checkTimer->start();
}

bool TSwitchDevice::queueTimerActive() const { return m_queueTimer->isActive(); }

// Runs fn and keeps its exceptions from the caller. The text of a std::exception goes to OnError,
// and that is enough if a handler is assigned. With no handler, or one that throws, the exception
// goes to the application's handler, as does one of another type, which has no text to show.
void TSwitchDevice::safely(const std::function<void()>& fn)
{
    try {
        fn();
    } catch (const std::exception& e) {
        try {
            OnError(this, deviceLine(this, QString::fromUtf8(e.what())));
            if (OnError.assigned())
                return;
        } catch (...) {
        }
        // The inner catch has ended by now, so current_exception() is again the one fn threw, not
        // one from OnError.
        vcl::Application::handleException(this, std::current_exception());
    } catch (...) {
        vcl::Application::handleException(this, std::current_exception());
    }
}

void TSwitchDevice::frameFromLine(const QByteArray& frame)
{
    safely([&] { m_queue.protocolIn(frame); });
}

// False has two meanings that the error text tells apart: with no open port it is left untouched,
// and after a failed write it is not empty. The substitute text keeps that true when the exception
// has no message.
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
        OnLog(this, deviceLine(this, text));
    } catch (...) {
    }
}

void TSwitchDevice::error(const QString& text)
{
    // An exception from the handler stops here and so does not reach safely(), which would report
    // it to OnError once more.
    try {
        OnError(this, deviceLine(this, text));
    } catch (...) {
    }
}

// Unlike log and error this has no catch, so an exception from the script's handler goes on to the
// caller.
void TSwitchDevice::status(const QString& name, const QString& device, const QString& relay, const QString& s1, const QString& s2)
{
    OnCheckStatus(this, Variant(name), Variant(device), Variant(relay), Variant(s1), Variant(s2), Variant(QString()));
}

// Returns false and leaves answer alone when the script has no handler. Otherwise the result
// starts at 1, so a handler that does not set AResult answers 1.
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
    // The handler starts from the proposed status and may replace it. newStatus is written after
    // the handler returns, so one that throws leaves it as it was.
    Variant wanted(newStatus);
    OnNewItem(this, Variant(item.device), Variant(item.relay), Variant(item.status), Variant(item.statusDevice), wanted);
    newStatus = wanted.toString();
}

// Starting a QTimer that already runs restarts its count, so the next pass comes a full interval
// after the latest call.
void TSwitchDevice::setTimerRunning(bool on)
{
    if (on)
        m_queueTimer->start();
    else
        m_queueTimer->stop();
}

// These script methods hand over to the queue without safely(), so an exception from it reaches
// the calling script.
int TSwitchDevice::checkTimeout(const QDateTime& t1, const QDateTime& t2) { return m_queue.checkTimeout(t1, t2); }
int TSwitchDevice::findDevice(const QString& device, const QString& relayDigit) { return m_queue.findDevice(device, relayDigit); }
bool TSwitchDevice::sendComCommand(int index, int mode) { return m_queue.sendCommand(index, mode); }

QString TSwitchDevice::checkStatus(const QString& device, const QString& relayDigit, const QString& s, const QDateTime& offTime)
{
    return m_queue.checkStatus(device, relayDigit, s, offTime);
}

// The frame needs its leading character, as frames from the line have it. Conversion gives one
// byte per character, so text outside Latin-1 does not survive.
void TSwitchDevice::protocolIn(const QString& frame) { m_queue.protocolIn(frame.toLatin1()); }
bool TSwitchDevice::relay(const QString& device, const QString& relayDigit) { return m_queue.relay(device, relayDigit); }
bool TSwitchDevice::checkStatusAll() { return m_queue.pollAll(); }

Variant TSwitchDevice::stackItemGetValue(int, const QString&) const { return Variant::null(); }
bool TSwitchDevice::stackItemSetValue(int, const QString&, const Variant&) { return false; }

// Tells the state of the network relay, not of the serial port, which lineReady and writeFrame ask
// about through m_port.
bool TSwitchDevice::connected() { return m_relay->connected(); }

void TSwitchDevice::record(const QString& text) { m_relay->toClients(text); }

bool TSwitchDevice::forwardToServer(const QByteArray& frame) { return m_relay->toServer(frame); }

void registerSwitchDevice()
{
    using rtti::ClassBinding;
    // The parameter lists must match the calls in status, ask and newItem in order and number; for
    // example, AIndex is the step that ask passes. The var parameters are the ones read back after
    // the call.
    vcl::registerEventType("TCheckStatusSwitch", "Sender: TObject; AName, ADevice, ARelay, AStatus1, AStatus2, AStr: Variant");
    vcl::registerEventType("TCheckSQL", "Sender: TObject; ADevice, ARelay, AStatus, AStatusDevice, AIndex: Variant; var AResult: Variant");
    vcl::registerEventType("TCheckEvent", "Sender: TObject; ADevice, ARelay, AStatus, AStatusDevice: Variant; var NewStatus: Variant");

    using T = TSwitchDevice;
    // The quoted names are what scripts see, so they stay as spelled even where the C++ name
    // differs: p_hw_relay is T::relay. A C++ method can be renamed by changing its pointer alone.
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
