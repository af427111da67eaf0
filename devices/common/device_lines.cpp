/*
 * Masking comes before the check of the logging category, so the returned line and its logged copy
 * are both masked; a null source is logged as "?".
 */
#include "devices/common/device_lines.h"

#include "devices/common/card_masking.h"

#include <QMetaObject>
#include <QObject>

namespace vmo::devices {

Q_LOGGING_CATEGORY(deviceLines, "velmora.devices.lines", QtWarningMsg)

QString deviceLine(const QObject* source, const QString& text)
{
    QString line = maskCardsIn(text);
    if (deviceLines().isDebugEnabled())
        qCDebug(deviceLines).noquote() << (source ? QString::fromLatin1(source->metaObject()->className()) : QStringLiteral("?")) << line;
    return line;
}

} // namespace vmo::devices
