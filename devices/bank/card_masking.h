#pragma once
// Card data in log and status texts: card numbers keep their first six and last four digits,
// card-holder names are hidden. The raw values go only where a script is handed them.

#include <QString>

namespace vmo::devices {

// "4111111111111111" → "411111******1111"; a shorter number keeps only its last four.
QString maskPan(const QString& pan);
// Every run of 13 or more digits in a text masked as a card number.
QString maskPansIn(const QString& text);

} // namespace vmo::devices
