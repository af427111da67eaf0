/*
 * Connects the turnstile queue to a serial port, a timer, script events and the monitor relay, and
 * publishes the result as a component for scripts. Two packets, one for each leading sign, cut the
 * port's bytes into frames, which reach the queue through frameFromLine; the queue calls back
 * through the host methods to write, report and ask. The device list exists twice, in the script's
 * list and in the queue, so frames are handled between pullDevices and pushDevices. Work started
 * by the timer or the line runs inside safely, which turns exceptions into reports.
 */
#include "devices/turnstile/turnstyler_device.h"

#include "devices/common/device_lines.h"
#include "devices/common/held_port.h"
#include "platform/comport/com_port.h"
#include "platform/comport/data_packet.h"
#include "platform/rtti/dispatch.h"
#include "platform/rtti/registration.h"
#include "platform/vcl/application.h"
#include "platform/vcl/binding_types.h"
#include "platform/vcl/graphics.h"
#include "platform/vcl/strings.h"

#include <QElapsedTimer>
#include <QTimer>

namespace vmo::devices {

namespace {

int64_t monotonicMs()
{
    // The clock starts at the first call, so its values mean something only as differences, not as
    // a time of day.
    static QElapsedTimer timer = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return timer.elapsed();
}

} // namespace

TTurnStylerDevice::TTurnStylerDevice(QObject* owner)
    : vcl::Component(owner), m_queue(*this, monotonicMs, [] { return QTime::currentTime(); }),
      m_deviceList(new vcl::StringList(this)), m_timer(new QTimer(this)), m_relay(new MonitorRelay(relayOptions(), this))
{
    m_timer->setInterval(100);
    connect(m_timer, &QTimer::timeout, this, [this] { safely([this] { m_queue.pass(); }); });
    m_dollar = new comport::TComDataPacket(this);
    m_dollar->setStartString(QStringLiteral("$"));
    m_dollar->setStopString(QStringLiteral("\r"));
    // The packet hands over the bytes after its start sign, so the sign is put back: the frame
    // functions count positions from it.
    m_dollar->onPacketBytes = [this](const QByteArray& p) { frameFromLine('$' + p); };
    m_hash = new comport::TComDataPacket(this);
    m_hash->setStartString(QStringLiteral("#"));
    m_hash->setStopString(QStringLiteral("\r"));
    m_hash->onPacketBytes = [this](const QByteArray& p) { frameFromLine('#' + p); };
    m_relay->guard = [this](const std::function<void()>& fn) { safely(fn); };
    m_relay->lineReady = [this] { return m_port && m_port->connected(); };
    m_relay->onError = [this](const QString& text) { error(text); };
    m_relay->onFrame = [this](const QByteArray& frame) { protocolIn(QString::fromLatin1(frame)); };
    m_relay->onRecord = [this](const MonitorRecord& r) {
        // Five fields can be read because relayOptions asks for statusFields = 5. status and log
        // only raise events here, so a record received from the relay is not sent on to it again.
        if (r.kind == MonitorRecord::Status)
            status(r.fields[0], r.fields[1], r.fields[2], r.fields[3], r.fields[4]);
        else
            log(r.text);
    };
}

MonitorRelay::Options TTurnStylerDevice::relayOptions()
{
    MonitorRelay::Options o;
    o.statusFields = 5;
    o.lastToFirst = true;
    // The form is looked up for each frame instead of being fixed when the options are made, so
    // IncomingCRC can change while the relay exists.
    o.accept = [this](const QByteArray& frame) {
        return acceptableLineFrame(frame, incomingCRC() ? FrameForm::Checked : FrameForm::Plain);
    };
    return o;
}

TTurnStylerDevice::~TTurnStylerDevice()
{
    // The order matters: the timer stops so that no further pass begins, and the events are
    // cleared before the relay shuts down, so that nothing it reports meanwhile reaches a script
    // handler. The port may outlive this object, so its notification is removed last.
    markDestroying();
    m_timer->stop();
    OnLog.clear();
    OnError.clear();
    OnCheckStatus.clear();
    OnCheckSQL.clear();
    OnGetImg.clear();
    m_relay->shutDown();
    if (m_port)
        m_port->removeFreeNotification(this);
}

comport::TComPort* TTurnStylerDevice::comPort() const { return m_port.data(); }

void TTurnStylerDevice::setComPort(comport::TComPort* port)
{
    // Kept before holdPort can replace m_port, since watchPort needs the old port as well as the
    // new one.
    comport::TComPort* previous = m_port;
    if (!holdPort(*this, m_port, port))
        return;
    // Told at once, not when the next command finds the port closed.
    watchPort(
        *this, previous, port,
        [this](const QString& reason) {
            // A lost port goes to OnError and to the monitor clients; its return is only logged.
            const QString text = QStringLiteral("[04] ") + portLostText(m_port, reason);
            error(text);
            record(QStringLiteral("ERROR!") + text + QLatin1Char('&'));
        },
        [this] { log(portBackText(m_port)); });
    m_dollar->setComPort(port);
    m_hash->setComPort(port);
}

void TTurnStylerDevice::notification(vcl::Component* component, vcl::Operation operation)
{
    vcl::Component::notification(component, operation);
    releaseRemovedPort(m_port, component, operation);
}

void TTurnStylerDevice::setDeviceList(vcl::StringList* list)
{
    if (list)
        m_deviceList->assign(list);
    else
        m_deviceList->clear();
}

void TTurnStylerDevice::setTimerInterval(int ms)
{
    const bool active = m_timer->isActive();
    // At least 1 ms, because a QTimer with interval 0 fires on every turn of the event loop. A
    // stopped timer stays stopped: starting it is the queue's decision.
    m_timer->setInterval(std::max(1, ms));
    if (active)
        m_timer->start();
}

int TTurnStylerDevice::timerInterval() const { return m_timer->interval(); }
bool TTurnStylerDevice::timerActive() const { return m_timer->isActive(); }

void TTurnStylerDevice::pullDevices()
{
    QStringList list;
    for (int i = 0; i < m_deviceList->count(); ++i)
        list << m_deviceList->get(i).trimmed();
    m_queue.deviceList() = list;
}

void TTurnStylerDevice::pushDevices()
{
    // Only the tail is copied back, because the queue does nothing but append to its list: with 2
    // entries here and 3 there, just the entry at index 2 is added. This relies on pullDevices
    // having run before the frame was handled.
    const QStringList& list = m_queue.deviceList();
    for (int i = m_deviceList->count(); i < list.size(); ++i)
        m_deviceList->add(list[i]);
}

// An exception goes to OnError when a handler is assigned. It goes to the application when there
// is none, when that handler throws too, or when it is not a std::exception.
void TTurnStylerDevice::safely(const std::function<void()>& fn)
{
    try {
        fn();
    } catch (const std::exception& e) {
        // A handler of OnLog or OnGetImg failed inside an event of the line or the timer.
        if (OnError.assigned()) {
            try {
                OnError(this, deviceLine(this, QString::fromUtf8(e.what())));
                return;
            } catch (...) {
            }
        }
        // The inner catch has ended by now, so current_exception is again the one from fn, not the
        // one OnError threw.
        vcl::Application::handleException(this, std::current_exception());
    } catch (...) {
        vcl::Application::handleException(this, std::current_exception());
    }
}

void TTurnStylerDevice::frameFromLine(const QByteArray& frame)
{
    safely([&] {
        pullDevices();
        m_queue.protocolIn(frame);
        pushDevices();
    });
}

bool TTurnStylerDevice::writeFrame(const QByteArray& frame, QString& error)
{
    // error stays untouched here, and the queue reads an empty reason as no open port. That is why
    // an empty exception text is replaced below.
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

void TTurnStylerDevice::log(const QString& text) { OnLog(this, deviceLine(this, text)); }
void TTurnStylerDevice::error(const QString& text) { OnError(this, deviceLine(this, text)); }

void TTurnStylerDevice::status(const QString& name, const QString& device, const QString& card, const QString& s1, const QString& s2)
{
    OnCheckStatus(this, Variant(name), Variant(device), Variant(card), Variant(s1), Variant(s2));
}

bool TTurnStylerDevice::ask(QueueItem& item, int, int step, int& answer)
{
    if (!OnCheckSQL.assigned())
        return false;
    // A handler that leaves AResult alone answers -1, which visit treats as undecided for a NEW
    // item, so it stays NEW and is asked about again.
    Variant result(-1);
    OnCheckSQL(this, Variant(item.device), Variant(item.card), Variant(item.status), item.picture.get(), Variant(step), result);
    answer = result.toInt();
    return true;
}

std::unique_ptr<QObject> TTurnStylerDevice::newPicture(const QString& device)
{
    auto picture = std::make_unique<vcl::Bitmap>();
    // The picture is still owned here while the handler fills it, so it is freed if the handler
    // throws.
    OnGetImg(this, device, static_cast<QObject*>(picture.get()));
    return picture;
}

void TTurnStylerDevice::setTimerRunning(bool on)
{
    if (on)
        m_timer->start();
    else
        m_timer->stop();
}

int TTurnStylerDevice::findDevice(const QString& device) { return m_queue.findDevice(device); }
int TTurnStylerDevice::findDeviceByRelay(const QString& device, const QString& card) { return m_queue.findDeviceByRelay(device, card); }
bool TTurnStylerDevice::sendComCommand(int index, int mode) { return m_queue.sendCommand(index, mode); }

QString TTurnStylerDevice::checkStatus(const QString& device, const QString& card, const QString& command)
{
    return m_queue.checkStatus(device, card, command);
}

// Entry for scripts and for frames from the relay. It does the same as frameFromLine but without
// safely, so exceptions reach the caller; characters outside Latin-1 do not survive the
// conversion.
void TTurnStylerDevice::protocolIn(const QString& frame)
{
    pullDevices();
    m_queue.protocolIn(frame.toLatin1());
    pushDevices();
}

bool TTurnStylerDevice::relay(const QString& device, const QString& relayDigit, int mode) { return m_queue.relay(device, relayDigit, mode); }
bool TTurnStylerDevice::checkStatusAll() { return m_queue.pollAll(); }

bool TTurnStylerDevice::connected() { return m_relay->connected(); }

void TTurnStylerDevice::record(const QString& text) { m_relay->toClients(text); }

bool TTurnStylerDevice::forwardToServer(const QByteArray& frame) { return m_relay->toServer(frame); }

QStringList TTurnStylerDevice::itemFields(int index) const
{
    const auto& items = m_queue.items();
    // A bad index throws instead of giving an empty row. The fields come as copies in the order
    // card, device, status, hardware event, time.
    if (index < 0 || index >= int(items.size()))
        throw rtti::Error(QStringLiteral("List index out of bounds (%1)").arg(index));
    const QueueItem& it = *items[size_t(index)];
    return { it.card, it.device, it.status, it.statusHard, it.startTime.toString(QStringLiteral("hh:mm:ss")) };
}

void registerTurnStylerDevice()
{
    using rtti::ClassBinding;
    rtti::Registry& r = rtti::Registry::instance();
    vcl::registerEnum("TConState", { "vmoNone", "vmoServer", "VmoClient" });
    r.registerConst(QStringLiteral("vmolog"), Variant(0));
    r.registerConst(QStringLiteral("vmoError"), Variant(1));
    r.registerConst(QStringLiteral("VmoState"), Variant(2));
    vcl::registerEventType("TLogEvent", "Sender: TObject; const Str: String");
    vcl::registerEventType("TCheckStatusDevice", "Sender: TObject; AName, Device, Cardnumber, Status1, Status2: Variant");
    vcl::registerEventType("TCheckSQLDevice",
                           "Sender: TObject; Device, Cardnumber, Status: Variant; Img: TBitmap; AIndex: Variant; var AResult: Variant");
    vcl::registerEventType("TGetImg", "Sender: TObject; Device: String; Img: TBitmap");

    using T = TTurnStylerDevice;
    // Each defaultValue belongs to the property before it. Those of the relay, time, door and
    // checksum properties repeat the initial values in TurnstileSettings, such as 3 for
    // RelayOpenDoor, so both must change together. Scripts call the methods by the p_hw_ names,
    // which must stay even if the C++ methods are renamed.
    ClassBinding<T>("TTurnStylerDevice", "TComponent")
        .factory()
        .property("ComPort", &T::comPort, &T::setComPort)
        .property("DeviceList", &T::deviceList, &T::setDeviceList)
        .property("RelayOpen", &T::relayOpen, &T::setRelayOpen)
        .defaultValue(1)
        .property("RelayClose", &T::relayClose, &T::setRelayClose)
        .defaultValue(0)
        .property("RelayOpenDoor", &T::relayOpenDoor, &T::setRelayOpenDoor)
        .defaultValue(3)
        .property("RelayCloseDoor", &T::relayCloseDoor, &T::setRelayCloseDoor)
        .defaultValue(0)
        .property("TimeDelayOpen", &T::timeDelayOpen, &T::setTimeDelayOpen)
        .defaultValue(2)
        .property("TimeOut", &T::timeOut, &T::setTimeOut)
        .defaultValue(5)
        .property("DoorIndex", &T::doorIndex, &T::setDoorIndex)
        .defaultValue(QStringLiteral("D"))
        .property("IncomingCRC", &T::incomingCRC, &T::setIncomingCRC)
        .defaultValue(false)
        .property("Server", &T::server, &T::setServer)
        .defaultValue(QString())
        .property("Port", &T::port, &T::setPort)
        .defaultValue(0)
        .property("RemoutDevice", &T::remoutDevice, &T::setRemoutDevice)
        .type(vcl::enumType("TConState"))
        .defaultValue(int(vmoNone))
        .property("AllowedClients", &T::allowedClients, &T::setAllowedClients)
        .defaultValue(QString())
        .method("p_hw_FindDevice", &T::findDevice)
        .method("p_hw_FindDeviceByRelay", &T::findDeviceByRelay)
        .method("p_hw_SendComCommand", &T::sendComCommand)
        .method("p_hw_CheckStatus", &T::checkStatus)
        .method("p_hw_ProtocolIn", &T::protocolIn)
        .method("p_hw_relay", &T::relay)
        .method("p_hw_CheckStatusAll", &T::checkStatusAll)
        .method("Connected", &T::connected)
        .event("OnLog", "TLogEvent", vcl::eventSlot(&T::OnLog))
        .event("OnError", "TLogEvent", vcl::eventSlot(&T::OnError))
        .event("OnCheckStatus", "TCheckStatusDevice", vcl::eventSlot(&T::OnCheckStatus))
        .event("OnCheckSQL", "TCheckSQLDevice", vcl::eventSlot(&T::OnCheckSQL))
        .event("OnGetImg", "TGetImg", vcl::eventSlot(&T::OnGetImg));
}

} // namespace vmo::devices
