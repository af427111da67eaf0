#pragma once
// CreateOleObject for automation servers in other processes: the ProgID is looked up in
// the registry layer, the server's class factory is asked (the bus starts the server when
// it is not running) and the new object is bound to that server process.

#include "platform/automation/automation_object.h"

#include <QDBusConnection>
#include <QString>

#include <functional>

namespace vmo::automation {

// Throws AutomationError: "Invalid class string" for an unknown ProgID, the bus's message
// when the server cannot be reached or started.
AutomationObjectPtr CreateOleObject(const QString& progId);
AutomationObjectPtr CreateOleObject(const QString& progId, const QDBusConnection& bus);

} // namespace vmo::automation
