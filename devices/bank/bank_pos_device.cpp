/*
 * Joins a serial port, a timer and script events to an EcrSession, which holds the dialogue
 * itself. Bytes from the port pass through m_packet into the session's feed, and the session calls
 * back through the EcrHost methods to write answers, log, ask the script and switch the timer. The
 * timer calls tick, which ends a wait that has lasted too long. Both paths run inside
 * vcl::guarded, so what a script handler throws stops there. A port has to be set before
 * setConnection can open it.
 */
#include "devices/bank/bank_pos_device.h"

#include "devices/common/device_lines.h"
#include "devices/common/held_port.h"

#include "platform/comport/com_port.h"
#include "platform/comport/data_packet.h"
#include "platform/rtti/registration.h"
#include "platform/vcl/binding_types.h"
#include "platform/vcl/strings.h"

#include <QElapsedTimer>
#include <QTimer>

namespace vmo::devices {

namespace {

// Milliseconds since the first call, from a clock that changes of the system time do not move;
// only the difference between two readings means anything.
int64_t ecrMonotonicMs()
{
    static QElapsedTimer t = [] {
        QElapsedTimer e;
        e.start();
        return e;
    }();
    return t.elapsed();
}

} // namespace

TBankPos::TBankPos(QObject* owner) : vcl::Component(owner), m_session(*this, ecrMonotonicMs), m_timer(new QTimer(this))
{
    // The timer is set up but not started: the session does that through setTimerRunning once an
    // amount has been sent.
    m_timer->setInterval(1000);
    connect(m_timer, &QTimer::timeout, this, [this] {
        if (isConnected())
            vcl::guarded(this, [this] { m_session.tick(); });
    });
    m_packet = new comport::TComDataPacket(this);
    // Each chunk goes to the session's frame cutter as it comes.
    m_packet->OnCustomStart = [](QObject*, QString& text, int& pos) { pos = text.isEmpty() ? 0 : 1; };
    // The stop is the end of the text, so a packet is whatever has arrived; a frame split over two
    // chunks is joined by EcrFramer, which keeps its state between calls.
    m_packet->OnCustomStop = [](QObject*, QString& text, int& pos) { pos = int(text.size()); };
    m_packet->onPacketBytes = [this](const QByteArray& bytes) {
        vcl::guarded(this, [&] { m_session.feed(bytes); });
    };
}

// The timer is stopped and the handlers cleared before the members go, so no script is called with
// a half-destroyed sender.
TBankPos::~TBankPos()
{
    markDestroying();
    m_timer->stop();
    OnLog.clear();
    OnError.clear();
    OnRequestAmount.clear();
    OnRequestOperation.clear();
    if (m_port)
        m_port->removeFreeNotification(this);
}

// The reset comes even when the value is unchanged: a dialogue under way is dropped without an
// event, and a result that arrives later is not taken.
void TBankPos::setPosType(int v)
{
    m_session.setPosType(v);
    m_session.reset();
}

comport::TComPort* TBankPos::comPort() const { return m_port.data(); }

void TBankPos::setComPort(comport::TComPort* port)
{
    // Read before holdPort is handed m_port, since watchPort needs the old port as well as the new
    // one.
    comport::TComPort* previous = m_port;
    if (!holdPort(*this, m_port, port))
        return;
    // A terminal unplugged in the middle of a payment is told at once, not at the time-out.
    watchPort(
        *this, previous, port,
        [this](const QString& reason) {
            error(ecrMessage(8, idLang()) + (m_port ? m_port->port() : QString()) + QStringLiteral(" (") + reason + QLatin1Char(')'));
        },
        [this] { log(ecrMessage(9, idLang()) + (m_port ? m_port->port() : QString())); });
    if (!designing())
        m_packet->setComPort(port);
}

void TBankPos::notification(vcl::Component* component, vcl::Operation operation)
{
    vcl::Component::notification(component, operation);
    releaseRemovedPort(m_port, component, operation);
}

// At least 1 ms, because a QTimer with interval 0 fires on every pass of the event loop.
void TBankPos::setTimerInterval(int ms) { m_timer->setInterval(std::max(1, ms)); }

bool TBankPos::isConnected() const { return m_port && m_port->connected(); }

bool TBankPos::setConnection(bool open)
{
    if (!m_port) {
        error(ecrMessage(0, idLang()));
        return false;
    }
    if (!open) {
        m_port->close();
        return true;
    }
    // Comes before open, so that the port starts with the terminal's line settings.
    setUpComport();
    m_port->open();
    log(ecrMessage(7, idLang()));
    return true;
}

// Without a port or an active session nothing is changed, and the port opens with the settings it
// already has.
void TBankPos::setUpComport()
{
    if (!m_port || !m_session.active())
        return;
    m_packet->setComPort(m_port);
    m_port->setBaudRate(comport::br9600);
    m_port->parity()->setBits(comport::prNone);
    m_port->setStopBits(comport::sbOneStopBit);
    m_port->setDataBits(comport::dbEight);
}

void TBankPos::getPosList(vcl::Strings* list) const
{
    if (!list)
        return;
    list->clear();
    for (const QString& name : ecrPosTypeNames())
        list->add(name);
}

// Bytes for a closed port are dropped without a message, and a std::exception from the port
// becomes an error event, so the session goes on to its next step either way.
void TBankPos::write(const QByteArray& bytes)
{
    if (!isConnected())
        return;
    try {
        m_port->write(bytes);
    } catch (const std::exception& e) {
        error(QString::fromUtf8(e.what()));
    }
}

// Whatever a handler throws is dropped, so a failing log cannot break off the session between an
// event and its answer to the terminal.
void TBankPos::log(const QString& text)
{
    try {
        OnLog(this, deviceLine(this, text));
    } catch (...) {
    }
}

void TBankPos::error(const QString& text)
{
    try {
        OnError(this, deviceLine(this, text));
    } catch (...) {
    }
}

void TBankPos::requestAmount(int& amount, int& discount, bool& apply) { OnRequestAmount(this, amount, discount, apply); }

// Only Apply is read back, by EcrSession::raise. Exceptions are not caught here, unlike in log:
// they end the session's current step.
void TBankPos::requestOperation(EcrOperation& op)
{
    OnRequestOperation(this, op.cardNo, op.cardType, op.cardHolder, op.operation, op.answer, op.bankType, op.apply, op.status,
                       op.discountType, op.discount);
}

void TBankPos::setTimerRunning(bool on)
{
    if (on)
        m_timer->start();
    else
        m_timer->stop();
}

void registerBankPos()
{
    using rtti::ClassBinding;
    // The signatures must keep the order and types of the Event members in the header; "var" marks
    // the arguments a handler may change.
    vcl::registerEventType("TLogEvent", "Sender: TObject; const Str: String");
    vcl::registerEventType("TRequestAmount", "Sender: TObject; var Amount: Integer; var Discount: Integer; var Apply: Boolean");
    vcl::registerEventType("TRequestOperation", "Sender: TObject; const CardNo, CardType, CardHolder, Operation, Answer, BankType: String; "
                                                "var Apply: Boolean; Status, DiscountType, Discount: String");
    using T = TBankPos;
    ClassBinding<T>("TBankPos", "TComponent")
        .factory()
        .property("IDLang", &T::idLang, &T::setIdLang)
        .defaultValue(0)
        .property("PosType", &T::posType, &T::setPosType)
        .defaultValue(0)
        .property("ComPort", &T::comPort, &T::setComPort)
        .property("TimeOut", &T::timeOut, &T::setTimeOut)
        .defaultValue(0)
        .property("CodeError", &T::codeError, &T::setCodeError)
        .defaultValue(QString())
        .property("CodeOk", &T::codeOk, &T::setCodeOk)
        .defaultValue(QString())
        .method("IsConnected", &T::isConnected)
        .method("SetConnection", &T::setConnection)
        .method("GetPosList", &T::getPosList)
        .method("SetUpComport", &T::setUpComport)
        .event("OnLog", "TLogEvent", vcl::eventSlot(&T::OnLog))
        .event("OnError", "TLogEvent", vcl::eventSlot(&T::OnError))
        .event("OnRequestAmount", "TRequestAmount", vcl::eventSlot(&T::OnRequestAmount))
        .event("OnRequestOperation", "TRequestOperation", vcl::eventSlot(&T::OnRequestOperation));
}

} // namespace vmo::devices
