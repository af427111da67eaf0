#pragma once
// The progress window's speed line: "Скорость загрузки Осталось времени  0: 1: 5; 12.50 KB/s".

#include <QString>

namespace vmo::indy {

// download: the "загрузки" prefix, else "выгрузки"; done and total in bytes; elapsed in
// seconds since the transfer began. The remaining time is left out while the speed is 0.
QString speedLine(bool download, qint64 done, qint64 total, double elapsedSeconds);

} // namespace vmo::indy
