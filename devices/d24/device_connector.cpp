/*
 * Two packet cutters listen on one serial port and feed a single path: frameFromLine, then
 * getCommand, then the bound listener and the script event. In the other direction sendCommand
 * turns text into a line and writes it to the same port. The port is not owned and can be removed
 * at any time, so sendCommand, isConnected and setIsConnected check for it first. isConnected is
 * also what opens the port, while sendCommand expects to find it open.
 */
#include "devices/d24/device_connector.h"

#include "devices/common/device_lines.h"
#include "devices/common/held_port.h"
#include "devices/d24/d24_frames.h"

#include "platform/comport/com_port.h"
#include "platform/comport/data_packet.h"
#include "platform/rtti/dispatch.h"
#include "platform/rtti/registration.h"
#include "platform/vcl/application.h"
#include "platform/vcl/binding_types.h"

namespace vmo::devices {

TDeviceConnector::TDeviceConnector(QObject* owner) : vcl::Component(owner)
{
    m_dollar = new comport::TComDataPacket(this);
    m_dollar->setStartString(QStringLiteral("$"));
    m_dollar->setStopString(QStringLiteral("\r"));
    // The cutter hands over the bytes without the start character, so it is put back here. From
    // this point both kinds of frame share one path and the first character tells them apart.
    m_dollar->onPacketBytes = [this](const QByteArray& p) { frameFromLine('$' + p); };
    m_hash = new comport::TComDataPacket(this);
    m_hash->setStartString(QStringLiteral("#"));
    m_hash->setStopString(QStringLiteral("\r"));
    m_hash->onPacketBytes = [this](const QByteArray& p) { frameFromLine('#' + p); };
}

TDeviceConnector::~TDeviceConnector()
{
    // The callbacks are emptied before the port is let go, so nothing raised during teardown runs
    // a script handler or a controller against a half-destroyed connector.
    markDestroying();
    listener = nullptr;
    OnGetData.clear();
    OnError.clear();
    OnLog.clear();
    if (m_port)
        m_port->removeFreeNotification(this);
}

comport::TComPort* TDeviceConnector::comPort() const { return m_port.data(); }

void TDeviceConnector::setComPort(comport::TComPort* port)
{
    // The old port is remembered before holdPort updates m_port, because watchPort needs both
    // ports. When holdPort answers false the two cutters stay on the port they had.
    comport::TComPort* previous = m_port;
    if (!holdPort(*this, m_port, port))
        return;
    watchPort(
        *this, previous, port,
        [this](const QString& reason) { OnError(this, deviceLine(this, QStringLiteral("[03] ") + portLostText(m_port, reason))); },
        [this] { OnLog(this, deviceLine(this, portBackText(m_port))); });
    m_dollar->setComPort(port);
    m_hash->setComPort(port);
}

void TDeviceConnector::notification(vcl::Component* component, vcl::Operation operation)
{
    vcl::Component::notification(component, operation);
    releaseRemovedPort(m_port, component, operation);
}

void TDeviceConnector::frameFromLine(const QByteArray& frame)
{
    // Packet events come from the event loop: nothing may leave through it.
    try {
        getCommand(QString::fromLatin1(frame));
    } catch (...) {
        vcl::Application::handleException(this, std::current_exception());
    }
}

void TDeviceConnector::getCommand(const QString& data)
{
    if (listener)
        listener(data.toLatin1());
    OnGetData(this, data);
}

// An empty answer has two meanings: a "$" frame was written and has no checksum to wait for, or
// the text was no command and nothing was written. The text is judged before the port, so an
// unknown text answers empty even on a closed port, where a valid one raises.
QString TDeviceConnector::sendCommand(const QString& command)
{
    QByteArray line;
    QString answer;
    if (command.startsWith(QLatin1Char('$'))) {
        // A ready-made frame (relay, poll): written as it is.
        line = command.toLatin1();
        if (!line.endsWith('\r'))
            line += '\r';
    } else if (const std::optional<QByteArray> body = commandLineBody(command)) {
        // The checksum is taken over the body without the carriage return. The same characters go
        // on the line and back to the caller, who can match them with the acknowledgement.
        const QByteArray crc = lineChecksum(*body);
        line = *body + crc + '\r';
        answer = QString::fromLatin1(crc);
    } else {
        return QString();
    }
    if (m_type != vmoComPort || !m_port || !m_port->connected())
        throw rtti::Error(QStringLiteral("Порт не открыт или не назначен"));
    m_port->write(line);
    return answer;
}

void TDeviceConnector::sendDirectCommand(const QString&, const QString&) {}
void TDeviceConnector::closeAll() {}

// Asking has a side effect: a closed port is opened. A failed open goes to OnError and is answered
// with false, so a caller that asks repeatedly also retries the open each time.
bool TDeviceConnector::isConnected()
{
    if (m_type != vmoComPort || !m_port)
        return false;
    try {
        if (!m_port->connected())
            m_port->open();
        return m_port->connected();
    } catch (const std::exception& e) {
        OnError(this, deviceLine(this, QStringLiteral("[03] ") + QString::fromUtf8(e.what())));
        return false;
    }
}

void TDeviceConnector::setIsConnected(bool on)
{
    if (on) {
        // isConnected does the opening and reports a failure. Its answer is dropped here, so a
        // script has to read the property to learn the outcome.
        isConnected();
        return;
    }
    if (m_type != vmoComPort || !m_port)
        return;
    try {
        m_port->close();
    } catch (const std::exception& e) {
        OnError(this, deviceLine(this, QStringLiteral("[03] ") + QString::fromUtf8(e.what())));
    }
}

void registerDeviceConnector()
{
    using rtti::ClassBinding;
    vcl::registerEnum("TConnectorType", { "vmoEmpty", "vmoComPort", "vmoNet" });
    vcl::registerEventType("TLogEvent", "Sender: TObject; const Str: String");
    using T = TDeviceConnector;
    ClassBinding<T>("TDeviceConnector", "TComponent")
        .factory()
        .property("ComPort", &T::comPort, &T::setComPort)
        .property("ConnectorType", &T::connectorType, &T::setConnectorType)
        .type(vcl::enumType("TConnectorType"))
        .defaultValue(int(vmoEmpty))
        .property("IsConnected", &T::isConnected, &T::setIsConnected)
        .unpublished()
        .method("GetCommand", &T::getCommand)
        .method("SendCommand", &T::sendCommand)
        .method("SendDirectCommand", &T::sendDirectCommand)
        .method("CloseAll", &T::closeAll)
        .event("OnError", "TLogEvent", vcl::eventSlot(&T::OnError))
        .event("OnLog", "TLogEvent", vcl::eventSlot(&T::OnLog))
        .event("OnGetData", "TLogEvent", vcl::eventSlot(&T::OnGetData));
}

} // namespace vmo::devices
