#pragma once

#include <QString>

class QObject;

namespace vmo::templates {

// The object a published property of the given name (any case) holds, or null when the
// object has no such object property or reading it fails.
QObject* objectProperty(QObject* object, const QString& name);

} // namespace vmo::templates
