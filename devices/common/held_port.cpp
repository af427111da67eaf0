/*
 * Keeps a device's pointer to a port it does not own in step with the port's lifetime, and passes
 * the port's loss and return on to the device. holdPort moves the removal notice from the old port
 * to the new one, and releaseRemovedPort clears the pointer when that notice arrives.
 */
#include "devices/common/held_port.h"

namespace vmo::devices {

bool holdPort(vcl::Component& holder, QPointer<comport::TComPort>& held, comport::TComPort* port)
{
    if (port == held)
        return false;
    if (held)
        held->removeFreeNotification(&holder);
    held = port;
    if (port)
        port->freeNotification(&holder);
    return true;
}

void watchPort(vcl::Component& holder, comport::TComPort* previous, comport::TComPort* port,
               const std::function<void(const QString& reason)>& lost, const std::function<void()>& back)
{
    // This drops every connection from the old port to the holder, so watching the same port again
    // does not deliver its signals twice.
    if (previous)
        QObject::disconnect(previous, nullptr, &holder, nullptr);
    if (!port)
        return;
    // The holder is the context object, so the connection ends with it; the callback is copied
    // because the caller's reference may not outlive this call.
    QObject::connect(port, &comport::TComPort::lost, &holder, [&holder, lost](const QString& reason) {
        vcl::guarded(&holder, [&] { lost(reason); });
    });
    QObject::connect(port, &comport::TComPort::reopened, &holder, [&holder, back] { vcl::guarded(&holder, [&] { back(); }); });
}

QString portLostText(const comport::TComPort* port, const QString& reason)
{
    return QStringLiteral("Порт отключен: ") + (port ? port->port() : QString()) + QStringLiteral(" (") + reason + QLatin1Char(')');
}

QString portBackText(const comport::TComPort* port) { return QStringLiteral("Порт снова открыт: ") + (port ? port->port() : QString()); }

void releaseRemovedPort(QPointer<comport::TComPort>& held, vcl::Component* component,
                        vcl::Operation operation)
{
    if (operation == vcl::Operation::Remove && component == held)
        held = nullptr;
}

}  // namespace vmo::devices
