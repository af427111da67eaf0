#pragma once
// Every text a device component reports (OnLog, OnError, OnStatus) and every record its monitor
// relay sends goes out through deviceLine: a bank-card number still whole in it is masked, and a
// copy goes to the logging category "velmora.devices.lines" (off unless QT_LOGGING_RULES turns
// it on), so that what a line said can be followed without a script. Card fields in a known
// place (a frame's card number, a status record's card) are masked by whoever builds the text.

#include <QLoggingCategory>
#include <QString>

class QObject;

namespace vmo::devices {

Q_DECLARE_LOGGING_CATEGORY(deviceLines)

QString deviceLine(const QObject* source, const QString& text);

} // namespace vmo::devices
