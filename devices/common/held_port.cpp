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

void releaseRemovedPort(QPointer<comport::TComPort>& held, vcl::Component* component,
                        vcl::Operation operation)
{
    if (operation == vcl::Operation::Remove && component == held)
        held = nullptr;
}

}  // namespace vmo::devices
