#pragma once
// The scheduler dialogs' texts by their resource names (scxSubject, scxEventsConflict, ...).

#include <QString>

namespace vmo::templates {

// The text of the name; the name itself when it is unknown.
QString schedulerText(const char* name);

} // namespace vmo::templates
