#pragma once
// One scheduler event as a row of its table: the cells in the order of the layout's fields in
// use, and back. The series' pattern is kept as short key=value text (event_text.h).

#include "platform/db/client/column.h"
#include "platform/scheduler/storage.h"
#include "platform/scheduler/table/event_table_layout.h"

#include <optional>
#include <vector>

namespace vmo::scheduler {

// The cells of the event for layout.usedFields(), times as wall-clock times of the zone.
// Raises DbError for a value no row can hold (a resource id with a line break).
std::vector<db::client::Cell> eventToCells(const Event& e, const EventTableLayout& layout, const QTimeZone& zone);
// The event of a row read with layout.usedFields(); null (with why) when the row cannot be read.
std::optional<Event> eventFromCells(const std::vector<db::client::Cell>& cells, const EventTableLayout& layout,
                                    const QTimeZone& zone, QString* why = nullptr);

} // namespace vmo::scheduler
