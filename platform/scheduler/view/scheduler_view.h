#pragma once
// The scheduler view control: a day, work week, week or month of a storage's events, painted
// as a time grid (hours down, days across) or a month of day cells. Dragging an event moves
// it, dragging its lower edge changes its finish; a double click asks the owner to open the
// event dialog (for an event or for a new one at the clicked time).

#include "platform/scheduler/storage.h"

#include <QDate>
#include <QWidget>

#include <functional>
#include <optional>

namespace vmo::scheduler {

enum class ViewMode { Day, WorkWeek, Week, Month };

class SchedulerView : public QWidget {
    Q_OBJECT
public:
    explicit SchedulerView(QWidget* parent = nullptr);

    void setStorage(Storage* storage);
    Storage* storage() const { return m_storage; }
    void setViewMode(ViewMode mode);
    ViewMode viewMode() const { return m_mode; }
    // A date inside the shown span; the span starts on its Monday (month: the Monday on or
    // before the first of the month).
    void setDate(const QDate& date);
    QDate date() const { return m_date; }
    QDate firstDay() const;
    int dayCount() const;
    // Hours shown in the time grid.
    void setHours(int first, int last);

    // The events shown, as the last paint or layout read them.
    const std::vector<Event>& shownEvents() const { return m_shown; }
    // Where an event of the shown span lies (empty when it is not shown).
    QRect eventRect(const Event& e) const;
    // The time at a point of the grid (a day cell's start in the month view).
    QDateTime timeAt(const QPoint& p) const;

    // Reloads the occurrences of the span (after the storage changed).
    void refresh();

    // The owner opens the event dialog: a shown event, or a new one at the time.
    std::function<void(const Event& event)> onEditEvent;
    std::function<void(const QDateTime& start)> onNewEvent;
    // A drag moved or resized an event; the storage holds it (an occurrence as a changed one).
    std::function<void(const Event& stored)> onEventMoved;

    QSize sizeHint() const override { return { 900, 640 }; }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void mouseDoubleClickEvent(QMouseEvent*) override;

private:
    QRect gridRect() const;
    QRect dayColumn(int day) const;
    QRect monthCell(int index) const;
    int yOf(const QTime& t) const;
    void paintTimeGrid(QPainter& p);
    void paintMonth(QPainter& p);
    void paintEventBox(QPainter& p, const Event& e, const QRect& r, bool compact);
    std::optional<size_t> eventAt(const QPoint& p) const;
    QDateTime endOfSpan() const;
    // Where each shown event lies, computed once per change of events, mode or size.
    const std::vector<QRect>& layout() const;
    QRect computeRect(size_t index, const std::vector<int>& stackPlaces, const std::vector<int>& lanes,
                      const std::vector<int>& laneCounts) const;

    Storage* m_storage = nullptr;
    ViewMode m_mode = ViewMode::Week;
    QDate m_date = QDate::currentDate();
    int m_firstHour = 7;
    int m_lastHour = 20;
    std::vector<Event> m_shown;
    mutable std::vector<QRect> m_layout;
    mutable bool m_layoutValid = false;

    // A drag in progress: the event, how (move or resize), and where it began.
    enum class Drag { None, Move, Resize };
    Drag m_drag = Drag::None;
    std::optional<size_t> m_dragIndex;
    QPoint m_dragFrom;
    QDateTime m_dragStart;
    QDateTime m_dragFinish;
};

} // namespace vmo::scheduler
