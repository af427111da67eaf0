#pragma once

#include "platform/comport/com_port.h"
#include "platform/vcl/component.h"

#include <QPointer>

#include <functional>

namespace vmo::devices {

// A device holds its port without owning it: the port may be freed first, so the holder asks to be
// told and drops the pointer on removal. Returns false when `port` is already the one held.
bool holdPort(vcl::Component& holder, QPointer<comport::TComPort>& held, comport::TComPort* port);

// The holder hears at once when its port goes away (an adapter pulled, a simulator gone: the
// port closes itself and tries to open again every second) and when it is back, for as long
// as it holds that port. Called with the port held before and the one held now.
void watchPort(vcl::Component& holder, comport::TComPort* previous, comport::TComPort* port,
               const std::function<void(const QString& reason)>& lost, const std::function<void()>& back);

// What the line devices (turnstile, switch, connector) say of it, in their language.
QString portLostText(const comport::TComPort* port, const QString& reason);
QString portBackText(const comport::TComPort* port);

// Drops the held port when the component being removed is that port.
void releaseRemovedPort(QPointer<comport::TComPort>& held, vcl::Component* component,
                        vcl::Operation operation);

}  // namespace vmo::devices
