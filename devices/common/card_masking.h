#pragma once
// The one masking of card data for logs, status texts and monitor records. Card numbers keep
// their last four characters; numbers as long as a bank card's (13 or more digits) keep their
// first six and last four digits. The raw values go only where a script is handed them.

#include <QString>

namespace vmo::devices {

// A card number field: "12345678" → "****5678", "4111111111111111" → "411111******1111",
// "4111 1111 1111 1111" → "4111 11** **** 1111". Four characters or fewer stay as they are.
QString maskCard(const QString& card);
// Every bank-card number in a free text masked: a run of 13 or more digits, or 13 to 19 digits
// written in groups of three to six joined by single blanks or dashes.
QString maskCardsIn(const QString& text);

} // namespace vmo::devices
