/*
 * Formats a transfer's average speed and estimated remaining time as one Russian status line.
 */
#include "packages/indy/speed_line.h"

namespace vmo::indy {

QString speedLine(bool download, qint64 done, qint64 total, double elapsedSeconds)
{
    double speed = 0;
    if (elapsedSeconds > 0)
        speed = double(done) / 1024.0 / elapsedSeconds;
    QString text;
    if (speed > 0) {
        // With 10240 of 675840 bytes done in 1 s, speed is 10 KB/s and 650 KB remain, so 65 s
        // shows as " 0: 1: 5". Hours wrap at 24.
        const qint64 rest = qint64(double(total - done) / 1024.0 / speed);
        const qint64 left = rest < 0 ? 0 : rest;
        // "%2d:%2d:%2d": blanks, not zeros, before one-digit values.
        text = QStringLiteral("Осталось времени ")
            + QStringLiteral("%1:%2:%3").arg(left / 3600 % 24, 2).arg(left / 60 % 60, 2).arg(left % 60, 2);
    }
    text += QStringLiteral("; ") + QString::number(speed, 'f', 2) + QStringLiteral(" KB/s");
    return (download ? QStringLiteral("Скорость загрузки ") : QStringLiteral("Скорость выгрузки ")) + text;
}

} // namespace vmo::indy
