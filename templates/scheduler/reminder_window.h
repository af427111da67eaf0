#pragma once
// The reminder window: the reminders that came due (subject and how long until the start, or
// how long overdue), with Dismiss, Dismiss All, Open Item and Snooze for a chosen time. It
// stays on top and hides when its list is empty. What each button means for the storage is
// its owner's (the callbacks).

#include "platform/scheduler/reminders.h"

#include <QWidget>

#include <functional>
#include <vector>

class QComboBox;
class QLabel;
class QPushButton;
class QTreeWidget;

namespace vmo::templates {

class ReminderWindow : public QWidget {
    Q_OBJECT
public:
    explicit ReminderWindow(QWidget* parent = nullptr);

    // Lists the reminders not listed yet, selects the first of them and shows the window.
    void add(const std::vector<scheduler::Reminder>& reminders);
    int count() const { return int(m_reminders.size()); }
    const scheduler::Reminder& reminder(int row) const { return m_reminders.at(size_t(row)); }
    int currentRow() const;
    void setCurrentRow(int row);
    // The snooze times offered, in minutes; the chosen one.
    int snoozeMinutes() const;
    void setSnoozeMinutes(int minutes);

    // The buttons.
    void dismiss();
    void dismissAll();
    void snooze();
    void openItem();
    // The "due in" texts follow the clock (also on a timer).
    void refreshTimes();

    std::function<void(const scheduler::Reminder&)> onDismiss;
    std::function<void(const scheduler::Reminder&, int minutes)> onSnooze;
    std::function<void(const scheduler::Reminder&)> onOpen;

private:
    void takeCurrent();
    void updateCaption();
    void showCurrent();

    std::vector<scheduler::Reminder> m_reminders;
    QLabel* m_subject;
    QLabel* m_start;
    QTreeWidget* m_list;
    QComboBox* m_snoozeTime;
    QPushButton* m_dismiss;
    QPushButton* m_dismissAll;
    QPushButton* m_open;
    QPushButton* m_snooze;
};

// "15 minutes", "2 hours", "3 days" (rounded down); "Now" within a minute; "... overdue"
// after the start.
QString dueInText(const QDateTime& start, const QDateTime& now);

} // namespace vmo::templates
