/*
 * Connects the card queue to the outside: it is the queue's host and turns the queue's calls into
 * connector commands, script events and monitor traffic. Frames arrive from the connector's
 * listener, from the monitor relay or from a script, and end in the queue's protocolIn, with the
 * device list copied in before and new names copied out after. A timer that the queue switches on
 * and off drives its passes. Work begun by the event loop runs inside safely, whereas direct
 * script calls let exceptions reach the script.
 */
#include "devices/d24/turnstyler_device_d24.h"

#include "devices/d24/d24_frames.h"
#include "devices/d24/device_connector.h"
#include "devices/d24/rfid_info.h"
#include "devices/common/device_lines.h"

#include "platform/rtti/dispatch.h"
#include "platform/rtti/registration.h"
#include "platform/rtti/registry.h"
#include "platform/vcl/application.h"
#include "platform/vcl/binding_types.h"
#include "platform/vcl/graphics.h"
#include "platform/vcl/strings.h"

#include <QElapsedTimer>
#include <QTimer>

namespace vmo::devices {

namespace {

// The clock starts at the first call and is shared by all devices in the process. Its values have
// a meaning only as differences; unlike the time of day, they do not jump when the system clock is
// set.
int64_t d24MonotonicMs()
{
    static QElapsedTimer timer = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return timer.elapsed();
}

MonitorRelay::Options d24RelayOptions()
{
    MonitorRelay::Options o;
    // This must agree with the onRecord handler in the constructor, which reads fields 0 to 6 of a
    // status record without checking their number.
    o.statusFields = 7;
    o.accept = checkLineFrame;
    o.lastToFirst = false; // SendToMonitor goes to the clients from the first to the last
    return o;
}

} // namespace

TTurnStylerDeviceD24::TTurnStylerDeviceD24(QObject* owner)
    : vcl::Component(owner), m_queue(*this, d24MonotonicMs, [] { return QTime::currentTime(); }),
      m_deviceList(new vcl::StringList(this)), m_timer(new QTimer(this)), m_relay(new MonitorRelay(d24RelayOptions(), this))
{
    m_timer->setInterval(10);
    // The timer is set up but not started; the queue does that through setTimerRunning. Each tick
    // is guarded because an exception must not leave through the Qt event loop.
    connect(m_timer, &QTimer::timeout, this, [this] { safely([this] { m_queue.pass(); }); });
    m_relay->guard = [this](const std::function<void()>& fn) { safely(fn); };
    m_relay->lineReady = [this] { return connectorReady(); };
    m_relay->onError = [this](const QString& text) { error(text); };
    // A frame from the relay takes the same way as one passed by a script, so the device list is
    // synchronised for it too.
    m_relay->onFrame = [this](const QByteArray& frame) { protocolIn(QString::fromLatin1(frame)); };
    // A status record from the relay raises the same event as a local one, so a script handler
    // serves both. Other records end up as log lines.
    m_relay->onRecord = [this](const MonitorRecord& r) {
        if (r.kind == MonitorRecord::Status) {
            const QStringList& f = r.fields;
            status(f[0], f[1], f[2], f[3], f[4], f[5], f[6]);
        } else {
            log(r.text);
        }
    };
}

TTurnStylerDeviceD24::~TTurnStylerDeviceD24()
{
    // The order matters. The timer stops first so no pass begins, the script events are emptied so
    // the relay's shutdown cannot reach a handler, and last the connector is unbound, because its
    // listener holds a pointer to this object and the connector may live on.
    markDestroying();
    m_timer->stop();
    OnLog.clear();
    OnError.clear();
    OnCheckStatus.clear();
    OnCheckSQL.clear();
    OnGetImg.clear();
    m_relay->shutDown();
    setConnector(nullptr);
}

// The connector is not owned. Unbinding undoes both ties, the listener and the free notification,
// before the new connector gets them; setting the same one again changes nothing.
void TTurnStylerDeviceD24::setConnector(TDeviceConnector* c)
{
    if (c == m_connector)
        return;
    if (m_connector) {
        m_connector->listener = nullptr;
        m_connector->removeFreeNotification(this);
    }
    m_connector = c;
    if (c) {
        c->freeNotification(this);
        c->listener = [this](const QByteArray& frame) { frameIn(frame); };
    }
}

void TTurnStylerDeviceD24::notification(vcl::Component* component, vcl::Operation operation)
{
    vcl::Component::notification(component, operation);
    // The connector is going away, so just the pointer is dropped. Until another is set,
    // connectorReady answers false.
    if (operation == vcl::Operation::Remove && component == m_connector)
        m_connector = nullptr;
}

// The contents are copied and the list object stays the same, so the caller keeps its own list.
// Null empties the list.
void TTurnStylerDeviceD24::setDeviceList(vcl::StringList* list)
{
    if (list)
        m_deviceList->assign(list);
    else
        m_deviceList->clear();
}

void TTurnStylerDeviceD24::setTimerInterval(int ms)
{
    const bool active = m_timer->isActive();
    // Values below 1 become 1, since a QTimer with interval 0 fires on every turn of the event
    // loop. A stopped timer stays stopped, as the queue decides when it runs.
    m_timer->setInterval(std::max(1, ms));
    if (active)
        m_timer->start();
}

bool TTurnStylerDeviceD24::timerActive() const { return m_timer->isActive(); }

// Replaces the queue's whole list, so changes a script made to DeviceList take effect with the
// next frame. Names are trimmed in the queue's copy while the visible list keeps its spelling.
void TTurnStylerDeviceD24::pullDevices()
{
    QStringList list;
    for (int i = 0; i < m_deviceList->count(); ++i)
        list << m_deviceList->get(i).trimmed();
    m_queue.deviceList() = list;
}

// Relies on the queue adding new names at the end. With 3 names in the visible list and 5 in the
// queue, entries 3 and 4 are added; the first three are not compared or rewritten.
void TTurnStylerDeviceD24::pushDevices()
{
    const QStringList& list = m_queue.deviceList();
    for (int i = m_deviceList->count(); i < list.size(); ++i)
        m_deviceList->add(list[i]);
}

// Errors go to OnError when it has a handler, otherwise to the application's handler. If the
// OnError handler itself throws, its exception is swallowed and current_exception refers to the
// first error again, so that is the one the application gets to see.
void TTurnStylerDeviceD24::safely(const std::function<void()>& fn)
{
    try {
        fn();
    } catch (const std::exception& e) {
        if (OnError.assigned()) {
            try {
                OnError(this, deviceLine(this, QString::fromUtf8(e.what())));
                return;
            } catch (...) {
            }
        }
        vcl::Application::handleException(this, std::current_exception());
    } catch (...) {
        vcl::Application::handleException(this, std::current_exception());
    }
}

// The entry for frames from the line, the guarded twin of protocolIn. The list has to be pulled
// before the queue looks up the device and pushed after it may have added one.
void TTurnStylerDeviceD24::frameIn(const QByteArray& frame)
{
    safely([&] {
        pullDevices();
        m_queue.protocolIn(frame);
        pushDevices();
    });
}

// Not a plain query: the connector tries to open a closed port when asked.
bool TTurnStylerDeviceD24::connectorReady() { return m_connector && m_connector->isConnected(); }

// Without a connector the answer is empty, the same as for a text the connector does not take as a
// command.
QString TTurnStylerDeviceD24::sendToConnector(const QString& command) { return m_connector ? m_connector->sendCommand(command) : QString(); }

void TTurnStylerDeviceD24::log(const QString& text) { OnLog(this, deviceLine(this, text)); }
void TTurnStylerDeviceD24::error(const QString& text) { OnError(this, deviceLine(this, text)); }

void TTurnStylerDeviceD24::status(const QString& name, const QString& ip, const QString& device, const QString& kind,
                                  const QString& card, const QString& s1, const QString& s2)
{
    OnCheckStatus(this, Variant(name), Variant(ip), Variant(device), Variant(kind), Variant(card), Variant(s1), Variant(s2));
}

// Without a handler this answers false and leaves answer and mess as they were. The arguments
// follow the order of the TCheckSQLDeviceD24 signature registered below, and have to change
// together with it.
bool TTurnStylerDeviceD24::ask(D24Item& item, int step, int& answer, QString& mess)
{
    if (!OnCheckSQL.assigned())
        return false;
    // A handler that sets no result thus answers -1, which differs from an explicit 0. Both
    // variants are var parameters, read back after the call.
    Variant result(-1);
    Variant message { QString() };
    OnCheckSQL(this, Variant(item.ip), Variant(item.device), Variant(item.deviceType), Variant(item.card), Variant(item.status),
               item.picture.get(), Variant(step), message, result);
    answer = result.toInt();
    mess = message.toString();
    return true;
}

// The handler draws into the bitmap through a plain pointer while ownership passes to the caller,
// so a script must not free it.
std::unique_ptr<QObject> TTurnStylerDeviceD24::newPicture(const QString& device)
{
    auto picture = std::make_unique<vcl::Bitmap>();
    OnGetImg(this, device, static_cast<QObject*>(picture.get()));
    return picture;
}

void TTurnStylerDeviceD24::setTimerRunning(bool on)
{
    // Starting a QTimer that is already running begins its interval anew.
    if (on)
        m_timer->start();
    else
        m_timer->stop();
}

int TTurnStylerDeviceD24::findDeviceByRelay(const QString& ip, const QString& device, const QString& kind, const QString& card)
{
    return m_queue.findDeviceByRelay(ip, device, kind, card);
}

bool TTurnStylerDeviceD24::sendComCommand(int index, int mode) { return m_queue.sendCommand(index, mode); }

QString TTurnStylerDeviceD24::checkStatus(const QString& ip, const QString& device, const QString& kind, const QString& card,
                                          const QString& command)
{
    return m_queue.checkStatus(ip, device, kind, card, command);
}

// Unlike frameIn this does not catch, so a script that passes a frame sees the error itself.
void TTurnStylerDeviceD24::protocolIn(const QString& frame)
{
    pullDevices();
    m_queue.protocolIn(frame.toLatin1());
    pushDevices();
}

bool TTurnStylerDeviceD24::relay(const QString& ip, const QString& device, const QString& relayDigit, int mode)
{
    // This relay is an output of the controller; m_relay is the network link to the monitors.
    return m_queue.relay(ip, device, relayDigit, mode);
}

bool TTurnStylerDeviceD24::checkStatusAll() { return m_queue.pollAll(); }

bool TTurnStylerDeviceD24::connected() { return m_relay->connected(); }

// A record goes out in the server role and is dropped in the others.
void TTurnStylerDeviceD24::record(const QString& text)
{
    if (m_relay->role() == vmoServer)
        m_relay->toClients(text);
}

void TTurnStylerDeviceD24::sendToMonitor(const QString& text)
{
    // Every role but the server's takes the second branch. What toServer answers is ignored, so
    // the caller does not learn whether the text was sent.
    if (m_relay->role() == vmoServer)
        m_relay->toClients(text);
    else
        m_relay->toServer(text.toLatin1());
}

// The answer tells the queue whether the server has taken the frame over.
bool TTurnStylerDeviceD24::forwardToServer(const QByteArray& frame) { return m_relay->toServer(frame); }

void registerTurnStylerDeviceD24()
{
    using rtti::ClassBinding;
    // TLogEvent, used by the events below, is registered by registerDeviceConnector.
    rtti::Registry& r = rtti::Registry::instance();
    r.registerConst(QStringLiteral("DoorDelay"), Variant(2));
    r.registerConst(QStringLiteral("ByTimer"), Variant(false));
    registerRFidInfoType();
    vcl::registerEventType("TCheckStatusDeviceD24",
                           "Sender: TObject; AName, IP, Device, DeviceType, Cardnumber, Status1, Status2: Variant");
    vcl::registerEventType("TCheckSQLDeviceD24", "Sender: TObject; IP, Device, DeviceType, Cardnumber, Status: Variant; Img: TBitmap; "
                                                 "AIndex: Variant; var Mess: Variant; var AResult: Variant");

    using T = TTurnStylerDeviceD24;
    // The defaults from RelayOpen to CheckET repeat the initial values in D24Settings, so a change
    // there has to be made here as well.
    ClassBinding<T>("TTurnStylerDeviceD24", "TComponent")
        .factory()
        .property("Connector", &T::connector, &T::setConnector)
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
        .property("CheckET", &T::checkET, &T::setCheckET)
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
        .method("SetTimerInterval", &T::setTimerInterval)
        .method("SendToMonitor", &T::sendToMonitor)
        .event("OnLog", "TLogEvent", vcl::eventSlot(&T::OnLog))
        .event("OnError", "TLogEvent", vcl::eventSlot(&T::OnError))
        .event("OnCheckStatus", "TCheckStatusDeviceD24", vcl::eventSlot(&T::OnCheckStatus))
        .event("OnCheckSQL", "TCheckSQLDeviceD24", vcl::eventSlot(&T::OnCheckSQL))
        .event("OnGetImg", "TGetImg", vcl::eventSlot(&T::OnGetImg));
}

} // namespace vmo::devices
