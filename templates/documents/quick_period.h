#pragma once
// The quick periods of the document lists: entry 1 today, 2 yesterday, 3 tomorrow, 4-6 the
// last, current and next week (Monday to Sunday), 7-9 the last, current and next month
// (a one-month shift stops at the end of a shorter month), 10-12 the last, current and next
// year. Entry 0 and anything else give no period.

#include <QDate>

#include <optional>
#include <utility>

namespace vmo::templates {

using Period = std::pair<QDate, QDate>;

std::optional<Period> quickPeriod(int entry, const QDate& today);

} // namespace vmo::templates
