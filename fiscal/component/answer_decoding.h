#pragma once
// Reading the numbers, sums and dates out of the items of a printer's answer. The items come
// off a serial line, so anything may stand in them: every function says "not readable"
// instead of guessing, and the caller decides what that means.

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <optional>

namespace vmo::fiscal {

// A whole number such as a receipt number; spaces around it are allowed.
std::optional<int> decodeAnswerInteger(const QString& item);

// A sum in hundredths behind its one-letter tag, as in "P12345" or "O-500".
std::optional<int64_t> decodeAnswerSum(const QString& item);

// The printer's clock: the date as dd-MM-yy (this century), the time as HH:mm:ss or HH:mm.
std::optional<QDateTime> decodeAnswerDateTime(const QString& date, const QString& time);

} // namespace vmo::fiscal
