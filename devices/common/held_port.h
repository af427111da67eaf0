#pragma once

#include "platform/comport/com_port.h"
#include "platform/vcl/component.h"

#include <QPointer>

namespace vmo::devices {

// A device holds its port without owning it: the port may be freed first, so the holder asks to be
// told and drops the pointer on removal. Returns false when `port` is already the one held.
bool holdPort(vcl::Component& holder, QPointer<comport::TComPort>& held, comport::TComPort* port);

// Drops the held port when the component being removed is that port.
void releaseRemovedPort(QPointer<comport::TComPort>& held, vcl::Component* component,
                        vcl::Operation operation);

}  // namespace vmo::devices
