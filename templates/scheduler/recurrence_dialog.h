#pragma once
// The recurrence dialog: the pattern (daily, weekly, monthly, yearly) with its settings, the
// times of the series and its range (no end, after N occurrences, by a date). A pattern that
// makes no occurrences (an end before the start, zero occurrences) is refused with a message.

#include "platform/scheduler/storage.h"

#include <QDialog>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QSpinBox;
class QStackedWidget;
class QTimeEdit;

namespace vmo::templates {

class RecurrenceDialog : public QDialog {
    Q_OBJECT
public:
    // Results of run(): confirmed, removed the recurrence, cancelled.
    enum Outcome { Cancelled = 0, Confirmed = 1, Removed = 3 };

    RecurrenceDialog(const scheduler::Event& event, bool readOnly, QWidget* parent = nullptr);

    // The settings as the controls say; refuses (with a message) what makes no occurrences.
    bool tryAccept();
    // Writes the confirmed settings into the event (pattern, start, finish).
    void applyTo(scheduler::Event& event) const;
    scheduler::RecurrenceInfo info() const;

    // Shows the dialog modally; the outcome as above. Fits TcxVmoSchedulerEventEditorForm's
    // recurrenceEditor.
    static int run(scheduler::Event& event, bool readOnly);

private:
    void load(const scheduler::Event& event);

    QDateTime m_start;
    QDateTime m_finish;
    QTimeEdit* m_startTime;
    QTimeEdit* m_endTime;
    QButtonGroup* m_kind;
    QStackedWidget* m_pages;
    QSpinBox* m_dailyPeriod;
    QCheckBox* m_workDays;
    QSpinBox* m_weeklyPeriod;
    QCheckBox* m_days[7];
    QSpinBox* m_monthlyPeriod;
    QComboBox* m_monthlyWeek; // "day N" or first..last
    QSpinBox* m_monthlyDay;
    QComboBox* m_monthlyWeekday;
    QComboBox* m_yearlyMonth;
    QSpinBox* m_yearlyDay;
    QDateEdit* m_rangeStart;
    QButtonGroup* m_end;
    QSpinBox* m_count;
    QDateEdit* m_endDate;
    bool m_removed = false;
};

} // namespace vmo::templates
