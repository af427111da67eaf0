#pragma once
// Automation values across D-Bus: a late-bound caller passes whatever its script holds
// (a number for a text parameter, a text for a number); these convert it to the type the
// interface declares, as the OLE variant rules would, or fail with a type mismatch.

#include <QString>
#include <QVariant>

namespace vmo::automation {

// The value as the D-Bus type `signature` (one complete type); throws AutomationError
// (DISP_E_TYPEMISMATCH or DISP_E_OVERFLOW) when it cannot be converted.
QVariant toDBusValue(const QVariant& value, const QString& signature);
// A received value as a plain QVariant: variants unwrapped, object paths as text.
QVariant fromDBusValue(const QVariant& value);

} // namespace vmo::automation
