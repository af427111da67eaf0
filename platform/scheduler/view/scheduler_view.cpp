/*
 * Keeps a copy of the storage's occurrences for the visible span in m_shown and turns it into
 * rectangles, pixels and edits. Changing the storage, mode or date runs refresh, which reloads
 * that copy and drops the cached rectangles; layout rebuilds them on the next request, so painting
 * and hit testing share one geometry. A drag alters just the copy until the button is released,
 * when the event is posted to the storage and the span is read again. Indexes and references into
 * m_shown therefore hold only until the next refresh.
 */
#include "platform/scheduler/view/scheduler_view.h"

#include <QLocale>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace vmo::scheduler {

namespace {

constexpr int kHeaderHeight = 24;
constexpr int kTimeColumn = 48;
constexpr int kAllDayHeight = 22;
constexpr int kMonthLine = 16;
// Step in minutes for clicked times and for drags, and also the shortest duration a resize can
// leave.
constexpr int kSnapMinutes = 15;
constexpr int kResizeGrip = 5;

// The low byte is red: 0x9FD4FF gives red 0xFF, green 0xD4 and blue 0x9F. A negative value means
// no colour was chosen and falls back to pale blue.
QColor labelColor(const Event& e)
{
    if (e.labelColor >= 0) // stored as 0xBBGGRR, the class library's TColor
        return QColor(e.labelColor & 0xFF, (e.labelColor >> 8) & 0xFF, (e.labelColor >> 16) & 0xFF);
    return QColor(205, 224, 247);
}

} // namespace

SchedulerView::SchedulerView(QWidget* parent) : QWidget(parent)
{
    // Without tracking, Qt sends move events only while a button is down, and the cursor could not
    // change over a resize grip.
    setMouseTracking(true);
    // Qt no longer clears the background, so paintEvent has to fill the whole widget itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

// The view keeps the pointer without owning it; null gives an empty view.
void SchedulerView::setStorage(Storage* storage)
{
    m_storage = storage;
    refresh();
}

void SchedulerView::setViewMode(ViewMode mode)
{
    m_mode = mode;
    refresh();
}

void SchedulerView::setDate(const QDate& date)
{
    m_date = date;
    refresh();
}

// The clamps leave at least one hour, so yOf never divides by zero: (22, 10) becomes 22 to 23. The
// span of days is unchanged, so the events need no reload, just new rectangles.
void SchedulerView::setHours(int first, int last)
{
    m_firstHour = std::clamp(first, 0, 23);
    m_lastHour = std::clamp(last, m_firstHour + 1, 24);
    m_layoutValid = false;
    update();
}

// dayOfWeek counts from Monday as 1, so Wednesday 3 June 2026 moves back 1 - 3 = -2 days to 1
// June. In month mode the same step starts from the first of the month: 1 July 2026, a Wednesday,
// gives 29 June.
QDate SchedulerView::firstDay() const
{
    switch (m_mode) {
    case ViewMode::Day:
        return m_date;
    case ViewMode::WorkWeek:
    case ViewMode::Week:
        return m_date.addDays(1 - m_date.dayOfWeek());
    case ViewMode::Month: {
        const QDate first(m_date.year(), m_date.month(), 1);
        return first.addDays(1 - first.dayOfWeek());
    }
    }
    return m_date;
}

int SchedulerView::dayCount() const
{
    switch (m_mode) {
    case ViewMode::Day:
        return 1;
    case ViewMode::WorkWeek:
        return 5;
    case ViewMode::Week:
        return 7;
    case ViewMode::Month:
        // Six full weeks hold every month: at most 6 leading days plus 31 make 37 cells.
        return 42;
    }
    return 7;
}

// Midnight after the last day, built from the date rather than by adding hours, so a clock change
// inside the span does not shift it.
QDateTime SchedulerView::endOfSpan() const
{
    const QTimeZone zone = m_storage ? m_storage->timeZone() : QTimeZone::systemTimeZone();
    return QDateTime(firstDay().addDays(dayCount()), QTime(0, 0), zone);
}

void SchedulerView::refresh()
{
    // Needed even if the new list has the same length, because layout can notice by itself only a
    // changed count.
    m_layoutValid = false;
    m_shown.clear();
    if (m_storage) {
        const QDateTime from(firstDay(), QTime(0, 0), m_storage->timeZone());
        m_shown = m_storage->occurrences(from, endOfSpan());
    }
    update();
}

// The month view has neither hour column nor all-day strip. At 900 by 640 the time grid starts at
// (48, 46) and measures 851 by 593 pixels.
QRect SchedulerView::gridRect() const
{
    if (m_mode == ViewMode::Month)
        return rect().adjusted(0, kHeaderHeight, -1, -1);
    return rect().adjusted(kTimeColumn, kHeaderHeight + kAllDayHeight, -1, -1);
}

// Both edges come from the full width, so neighbours meet without gaps and the leftover pixels are
// spread out. With 851 pixels and 7 days the first columns are 121 and 122 wide.
QRect SchedulerView::dayColumn(int day) const
{
    const QRect g = gridRect();
    const int n = dayCount();
    const int x0 = g.left() + g.width() * day / n;
    const int x1 = g.left() + g.width() * (day + 1) / n;
    return QRect(x0, g.top(), x1 - x0, g.height());
}

// Cells run row by row from 0 to 41; index 9 is row 1, column 2.
QRect SchedulerView::monthCell(int index) const
{
    const QRect g = gridRect();
    const int col = index % 7;
    const int row = index / 7;
    const int x0 = g.left() + g.width() * col / 7;
    const int x1 = g.left() + g.width() * (col + 1) / 7;
    const int y0 = g.top() + g.height() * row / 6;
    const int y1 = g.top() + g.height() * (row + 1) / 6;
    return QRect(x0, y0, x1 - x0, y1 - y0);
}

// Times outside the shown hours land on the grid's top or bottom edge. With 7 to 20 shown on 593
// pixels, 13:00 is 360 of 780 minutes, so 274 pixels below the top.
int SchedulerView::yOf(const QTime& t) const
{
    const QRect g = gridRect();
    const double minutes = t.hour() * 60 + t.minute() - m_firstHour * 60;
    const double span = (m_lastHour - m_firstHour) * 60.0;
    return g.top() + int(std::lround(std::clamp(minutes / span, 0.0, 1.0) * g.height()));
}

QRect SchedulerView::eventRect(const Event& e) const
{
    const std::vector<QRect>& rects = layout();
    // An element of m_shown is recognised by its address and needs no search, which serves
    // painting and hit testing. Other events, such as copies, are matched by the fields below, so
    // a copy with an outdated start finds nothing.
    if (!m_shown.empty() && &e >= &m_shown.front() && &e <= &m_shown.back())
        return rects[size_t(&e - &m_shown.front())];
    for (size_t i = 0; i < m_shown.size(); ++i) {
        const Event& o = m_shown[i];
        if (o.id == e.id && o.parentId == e.parentId && o.recurrenceIndex == e.recurrenceIndex && o.start == e.start)
            return rects[i];
    }
    return {};
}

const std::vector<QRect>& SchedulerView::layout() const
{
    // Rebuilt lazily from const callers, hence the mutable members. Code that changes an event in
    // place must clear m_layoutValid itself.
    if (m_layoutValid && m_layout.size() == m_shown.size())
        return m_layout;
    const QDate first = firstDay();
    const size_t n = m_shown.size();
    // Month: the place of each event in its day's stack. Time grid: side-by-side lanes of
    // events that overlap within a day.
    std::vector<int> stackPlaces(n, 0);
    std::vector<int> lanes(n, 0);
    std::vector<int> laneCounts(n, 1);
    std::vector<int> perDay(static_cast<size_t>(dayCount()), 0);
    std::vector<std::vector<size_t>> timedOfDay(static_cast<size_t>(dayCount()));
    for (size_t i = 0; i < n; ++i) {
        const qint64 day = first.daysTo(m_shown[i].start.date());
        // An event that starts outside the span gets no place here and an empty rectangle in
        // computeRect.
        if (day < 0 || day >= dayCount())
            continue;
        stackPlaces[i] = perDay[size_t(day)]++;
        if (!m_shown[i].allDay)
            timedOfDay[size_t(day)].push_back(i);
    }
    if (m_mode != ViewMode::Month)
        for (const std::vector<size_t>& day : timedOfDay)
            for (size_t a = 0; a < day.size(); ++a) {
                // Each event is compared with the others of its day: the overlaps plus itself give
                // the number of lanes, the overlaps earlier in the list give its own lane.
                // Delivery 9:00 to 10:30 and Overlap 10:00 to 11:00 thus get two lanes each.
                const Event& e = m_shown[day[a]];
                int before = 0;
                int count = 1;
                for (size_t b = 0; b < day.size(); ++b) {
                    if (a == b)
                        continue;
                    const Event& o = m_shown[day[b]];
                    // Strict on both sides, so an event ending at 10:00 and one starting at 10:00
                    // keep the full width.
                    if (o.start < e.finish && o.finish > e.start) {
                        ++count;
                        if (b < a)
                            ++before;
                    }
                }
                lanes[day[a]] = before;
                laneCounts[day[a]] = count;
            }
    m_layout.resize(n);
    for (size_t i = 0; i < n; ++i)
        m_layout[i] = computeRect(i, stackPlaces, lanes, laneCounts);
    m_layoutValid = true;
    return m_layout;
}

QRect SchedulerView::computeRect(size_t index, const std::vector<int>& stackPlaces, const std::vector<int>& lanes,
                                 const std::vector<int>& laneCounts) const
{
    const Event& e = m_shown[index];
    const qint64 day = firstDay().daysTo(e.start.date());
    if (m_mode == ViewMode::Month) {
        if (day < 0 || day >= 42)
            return {};
        const QRect cell = monthCell(int(day));
        const QRect r(cell.left() + 2, cell.top() + kMonthLine + 2 + stackPlaces[index] * kMonthLine, cell.width() - 4, kMonthLine - 2);
        // A line that would run past the cell's bottom is dropped, and an empty rectangle is
        // neither painted nor hit.
        return r.bottom() <= cell.bottom() ? r : QRect();
    }
    if (day < 0 || day >= dayCount())
        return {};
    const QRect col = dayColumn(int(day));
    if (e.allDay)
        return QRect(col.left() + 2, kHeaderHeight + 2, col.width() - 4, kAllDayHeight - 4);
    const int y0 = yOf(e.start.time());
    // When the finish falls on a later date, its time of day says nothing about this column, so
    // the box runs to the bottom. A finish at midnight would otherwise map to the top.
    const int y1 = e.finish.date() > e.start.date() ? gridRect().bottom() : yOf(e.finish.time());
    const int count = std::max(1, laneCounts[index]);
    const int lane = std::min(lanes[index], count - 1);
    // Three pixels stay free on either side: a 121 pixel column with two lanes gives (121 - 6) / 2
    // = 57 per lane.
    const int w = (col.width() - 6) / count;
    // The minimum height leaves room for one line of text; a quarter hour may be only about 11
    // pixels tall.
    return QRect(col.left() + 3 + lane * w, y0, std::max(w - 1, 4), std::max(y1 - y0, fontMetrics().height() + 3));
}

// Points outside the grid are clamped to the nearest day and time, so a click in the header or
// hour column still yields a result.
QDateTime SchedulerView::timeAt(const QPoint& pos) const
{
    const QTimeZone zone = m_storage ? m_storage->timeZone() : QTimeZone::systemTimeZone();
    const QRect g = gridRect();
    if (m_mode == ViewMode::Month) {
        const int col = std::clamp((pos.x() - g.left()) * 7 / std::max(g.width(), 1), 0, 6);
        const int row = std::clamp((pos.y() - g.top()) * 6 / std::max(g.height(), 1), 0, 5);
        return QDateTime(firstDay().addDays(row * 7 + col), QTime(0, 0), zone);
    }
    const int day = std::clamp((pos.x() - g.left()) * dayCount() / std::max(g.width(), 1), 0, dayCount() - 1);
    const double frac = std::clamp(double(pos.y() - g.top()) / std::max(g.height(), 1), 0.0, 1.0);
    int minutes = m_firstHour * 60 + int(frac * (m_lastHour - m_firstHour) * 60);
    // Rounds down to the step: 275 of 593 pixels is 361 minutes after 7:00, or 781, which becomes
    // 780, 13:00.
    minutes = minutes / kSnapMinutes * kSnapMinutes;
    return QDateTime(firstDay().addDays(day), QTime(0, 0).addSecs(minutes * 60), zone);
}

void SchedulerView::resizeEvent(QResizeEvent*)
{
    m_layoutValid = false;
    update();
}

void SchedulerView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), palette().base());
    if (m_mode == ViewMode::Month)
        paintMonth(p);
    else
        paintTimeGrid(p);
}

void SchedulerView::paintTimeGrid(QPainter& p)
{
    const QRect g = gridRect();
    const QLocale locale;
    const QColor line(218, 220, 224);
    const QColor hourText(96, 100, 108);
    // Work hours tinted, the rest of the day grey.
    p.fillRect(QRect(g.left(), g.top(), g.width(), g.height()), QColor(255, 255, 245));
    // Includes the last hour for the closing line, which gets no label. QTime has no 24:00, so
    // that line is placed at 23:59.
    for (int h = m_firstHour; h <= m_lastHour; ++h) {
        const int y = yOf(QTime(std::min(h, 23), h == 24 ? 59 : 0));
        p.setPen(line);
        p.drawLine(g.left(), y, g.right(), y);
        if (h < m_lastHour) {
            p.setPen(hourText);
            p.drawText(QRect(0, y, kTimeColumn - 4, 16), Qt::AlignRight | Qt::AlignTop, QStringLiteral("%1:00").arg(h, 2, 10, QLatin1Char('0')));
        }
    }
    for (int d = 0; d < dayCount(); ++d) {
        const QRect col = dayColumn(d);
        const QDate date = firstDay().addDays(d);
        p.setPen(line);
        p.drawLine(col.left(), 0, col.left(), height());
        // Starts one pixel to the right, so the fill does not cover the day line just drawn.
        p.fillRect(QRect(col.left() + 1, 0, col.width() - 1, kHeaderHeight - 1),
                   date == QDate::currentDate() ? QColor(255, 232, 160) : QColor(238, 240, 244));
        p.setPen(Qt::black);
        p.drawText(QRect(col.left(), 0, col.width(), kHeaderHeight), Qt::AlignCenter,
                   locale.toString(date, QStringLiteral("ddd d MMM")));
    }
    p.setPen(line);
    p.drawLine(0, kHeaderHeight + kAllDayHeight - 1, width(), kHeaderHeight + kAllDayHeight - 1);
    for (const Event& e : m_shown) {
        const QRect r = eventRect(e);
        if (!r.isEmpty())
            paintEventBox(p, e, r, e.allDay);
    }
}

void SchedulerView::paintMonth(QPainter& p)
{
    const QLocale locale;
    const QColor line(218, 220, 224);
    for (int d = 0; d < 7; ++d) {
        const QRect cell = monthCell(d);
        p.fillRect(QRect(cell.left(), 0, cell.width(), kHeaderHeight), QColor(238, 240, 244));
        p.setPen(Qt::black);
        p.drawText(QRect(cell.left(), 0, cell.width(), kHeaderHeight), Qt::AlignCenter,
                   locale.dayName(d + 1, QLocale::ShortFormat));
    }
    // Counted before the cells are painted, because each cell also shows how many events did not
    // fit.
    std::vector<int> perDay(42, 0);
    const QDate first = firstDay();
    for (const Event& e : m_shown) {
        const qint64 day = first.daysTo(e.start.date());
        if (day >= 0 && day < 42)
            ++perDay[size_t(day)];
    }
    for (int i = 0; i < 42; ++i) {
        const QRect cell = monthCell(i);
        const QDate date = first.addDays(i);
        p.fillRect(cell, date.month() == m_date.month() ? QColor(255, 255, 245) : QColor(246, 246, 246));
        p.setPen(line);
        p.drawRect(cell);
        p.setPen(date == QDate::currentDate() ? QColor(200, 80, 0) : Qt::black);
        p.drawText(cell.adjusted(4, 1, -4, 0), Qt::AlignLeft | Qt::AlignTop, QString::number(date.day()));
        // A 102 pixel cell fits (102 - 16 - 2) / 16 = 5 lines, so seven events show "+2".
        const int fits = std::max(0, (cell.height() - kMonthLine - 2) / kMonthLine);
        if (perDay[size_t(i)] > fits) {
            p.setPen(QColor(96, 100, 108));
            p.drawText(cell.adjusted(4, 1, -4, 0), Qt::AlignRight | Qt::AlignTop,
                       QStringLiteral("+%1").arg(perDay[size_t(i)] - fits));
        }
    }
    // Events go on last, since filling a cell would paint over them.
    for (const Event& e : m_shown) {
        const QRect r = eventRect(e);
        if (!r.isEmpty())
            paintEventBox(p, e, r, true);
    }
}

void SchedulerView::paintEventBox(QPainter& p, const Event& e, const QRect& r, bool compact)
{
    p.setPen(QColor(90, 120, 160));
    p.setBrush(labelColor(e));
    p.drawRect(r);
    if (e.state != EventState::Busy) // the state bar on the left, as in appointment books
        p.fillRect(QRect(r.left() + 1, r.top() + 1, 4, r.height() - 1),
                   e.state == EventState::Free ? QColor(255, 255, 255) : e.state == EventState::Tentative ? QColor(150, 180, 230)
                                                                                                      : QColor(130, 60, 150));
    p.setPen(Qt::black);
    // Too low for two lines of text, so the box is treated as compact: one centred line without
    // the location.
    compact = compact || r.height() < 2 * p.fontMetrics().height() + 2;
    QString text = e.subject;
    if (!e.allDay)
        text = e.start.time().toString(QStringLiteral("HH:mm")) + u' ' + text;
    if (!compact && !e.location.isEmpty())
        text += QStringLiteral("\n") + e.location;
    if (e.type == EventType::Occurrence || e.type == EventType::Custom)
        text += QStringLiteral(" ⟳");
    // The clip keeps long text inside its box; without the restore it would also cut off the boxes
    // painted next.
    p.save();
    p.setClipRect(r.adjusted(1, 1, 0, 0));
    p.drawText(r.adjusted(7, 1, -2, -1), compact ? (Qt::AlignVCenter | Qt::AlignLeft) : (Qt::AlignTop | Qt::AlignLeft | Qt::TextWordWrap),
               compact ? text.section(u'\n', 0, 0) : text);
    p.restore();
}

std::optional<size_t> SchedulerView::eventAt(const QPoint& pos) const
{
    // Backwards, because later events are painted over earlier ones and the click should reach the
    // one on top.
    for (size_t i = m_shown.size(); i-- > 0;)
        if (eventRect(m_shown[i]).contains(pos))
            return i;
    return std::nullopt;
}

void SchedulerView::mousePressEvent(QMouseEvent* ev)
{
    // Reset first, so a press with another button or on empty space leaves no drag active.
    m_drag = Drag::None;
    m_dragIndex = eventAt(ev->position().toPoint());
    if (ev->button() != Qt::LeftButton || !m_dragIndex || !m_storage)
        return;
    const Event& e = m_shown[*m_dragIndex];
    const QRect r = eventRect(e);
    // Month lines and all-day events have no grip and can only be moved.
    m_drag = (m_mode != ViewMode::Month && !e.allDay && ev->position().y() >= r.bottom() - kResizeGrip) ? Drag::Resize : Drag::Move;
    m_dragFrom = ev->position().toPoint();
    // The times at the press are kept because each move is worked out from them, not from the
    // previous move, so rounding does not add up.
    m_dragStart = e.start;
    m_dragFinish = e.finish;
}

void SchedulerView::mouseMoveEvent(QMouseEvent* ev)
{
    if (m_drag == Drag::None || !m_dragIndex) {
        const auto hit = eventAt(ev->position().toPoint());
        const bool onGrip = hit && m_mode != ViewMode::Month && !m_shown[*hit].allDay
            && ev->position().y() >= eventRect(m_shown[*hit]).bottom() - kResizeGrip;
        setCursor(onGrip ? Qt::SizeVerCursor : Qt::ArrowCursor);
        return;
    }
    // Edits the view's copy alone; the storage does not change until the release.
    Event& e = m_shown[*m_dragIndex];
    // The pointer's travel: whole days across (wall-clock days, whatever the zone does),
    // whole snap steps down.
    const QRect g = gridRect();
    const QPoint travel = ev->position().toPoint() - m_dragFrom;
    qint64 days = 0;
    qint64 secs = 0;
    if (m_mode == ViewMode::Month) {
        // Compares the cells under both points, so one row down counts as seven days.
        days = timeAt(m_dragFrom).date().daysTo(timeAt(ev->position().toPoint()).date());
    } else {
        const int dayWidth = std::max(1, g.width() / dayCount());
        days = std::lround(double(travel.x()) / dayWidth);
        const double minutes = double(travel.y()) / std::max(g.height(), 1) * (m_lastHour - m_firstHour) * 60;
        // Rounds to the nearest step: 47 of 593 pixels over 13 hours is 61.8 minutes, four steps,
        // 3600 seconds.
        secs = std::lround(minutes / kSnapMinutes) * kSnapMinutes * 60;
    }
    if (m_drag == Drag::Move) {
        e.start = m_dragStart.addDays(days).addSecs(secs);
        e.finish = m_dragFinish.addDays(days).addSecs(secs);
    } else {
        // Sideways travel is ignored, and the finish stops one step after the start: 13:00 to
        // 16:00 dragged far up ends at 13:15.
        e.finish = std::max(m_dragStart.addSecs(kSnapMinutes * 60), m_dragFinish.addSecs(secs));
    }
    m_layoutValid = false;
    update();
}

void SchedulerView::mouseReleaseEvent(QMouseEvent*)
{
    std::optional<Event> moved;
    if (m_drag != Drag::None && m_dragIndex && m_storage) {
        const Event e = m_shown[*m_dragIndex];
        // A plain click changes neither time and so posts nothing.
        if (e.start != m_dragStart || e.finish != m_dragFinish) {
            if (e.type == EventType::Pattern || e.type == EventType::Normal || e.type == EventType::Custom
                || e.type == EventType::Occurrence) {
                const qint64 id = m_storage->post(e); // an occurrence becomes a changed occurrence
                // Copied out, so the callback gets the event as stored, independent of the reload
                // below.
                moved = *m_storage->find(id);
            }
        }
    }
    // The drag ends before refresh replaces the list its index points into. The callback comes
    // last, when the view already shows the stored state.
    m_drag = Drag::None;
    m_dragIndex.reset();
    refresh();
    if (moved && onEventMoved)
        onEventMoved(*moved);
}

void SchedulerView::mouseDoubleClickEvent(QMouseEvent* ev)
{
    // The second release of a double click follows this event and must not find a drag to post.
    m_drag = Drag::None;
    if (const auto hit = eventAt(ev->position().toPoint())) {
        if (onEditEvent)
            onEditEvent(m_shown[*hit]);
    } else if (onNewEvent) {
        onNewEvent(timeAt(ev->position().toPoint()));
    }
    // Shows what the owner changed before its callback returned; a dialog that stays open longer
    // needs its own call to refresh.
    refresh();
}

} // namespace vmo::scheduler
