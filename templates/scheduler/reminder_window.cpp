/*
 * Shows due reminders in a tool window that stays on top, where each can be dismissed, snoozed or
 * opened. Row i of the tree belongs to m_reminders[i], so both must be changed together: add()
 * appends to both and takeCurrent() removes from both. What the user chooses goes out through the
 * onDismiss, onSnooze and onOpen callbacks, each of which may be unset. A timer keeps the due
 * times current, and the window hides itself when its last reminder is taken.
 */
#include "templates/scheduler/reminder_window.h"

#include "templates/scheduler/event_editor.h"
#include "templates/scheduler/scheduler_texts.h"

#include "platform/base/clock.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace vmo::templates {

namespace {

// The index tells the occurrences of one series apart. The start is compared too, so an event
// moved to another time counts as a new reminder.
bool sameReminder(const scheduler::Reminder& a, const scheduler::Reminder& b)
{
    return a.ownerId() == b.ownerId() && a.event.recurrenceIndex == b.event.recurrenceIndex && a.event.start == b.event.start;
}

// Rounds down to whole hours from 60 minutes and to whole days from 1440: 135 gives 120, and 1500
// gives 1440.
QString spanText(qint64 minutes)
{
    if (minutes < 60)
        return minutesToText(int(minutes));
    if (minutes < 1440)
        return minutesToText(int(minutes / 60 * 60));
    return minutesToText(int(minutes / 1440 * 1440));
}

} // namespace

// Less than a minute either way counts as now. Time left is rounded up, time overdue down: 61
// seconds ahead gives (61 + 59) / 60 = 2 minutes, 119 seconds past gives 1.
QString dueInText(const QDateTime& start, const QDateTime& now)
{
    const qint64 secs = now.secsTo(start);
    if (secs > -60 && secs < 60)
        return schedulerText("scxNow");
    if (secs > 0)
        return spanText((secs + 59) / 60);
    return schedulerText("scxOverdue").arg(spanText(-secs / 60));
}

ReminderWindow::ReminderWindow(QWidget* parent) : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("cxSchedulerReminderForm"));
    m_subject = new QLabel(this);
    m_subject->setObjectName(QStringLiteral("lbSubject"));
    QFont bold = m_subject->font();
    bold.setBold(true);
    m_subject->setFont(bold);
    m_start = new QLabel(this);
    m_start->setObjectName(QStringLiteral("lbStart"));
    m_list = new QTreeWidget(this);
    m_list->setObjectName(QStringLiteral("lvReminders"));
    m_list->setRootIsDecorated(false);
    m_list->setColumnCount(2);
    m_list->setHeaderLabels({ schedulerText("scxSubjectColumn"), schedulerText("scxDueInColumn") });
    m_list->header()->setStretchLastSection(false);
    m_list->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_list->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    auto button = [this](const char* name, const char* text) {
        auto* b = new QPushButton(schedulerText(text), this);
        b->setObjectName(QString::fromLatin1(name));
        return b;
    };
    m_dismissAll = button("btnDismissAll", "scxDismissAll");
    m_open = button("btnOpenItem", "scxOpenItem");
    m_dismiss = button("btnDismiss", "scxDismiss");
    m_snooze = button("btnSnooze", "scxSnooze");
    m_snoozeTime = new QComboBox(this);
    m_snoozeTime->setObjectName(QStringLiteral("cbSnoozeTime"));
    // Of the standard times only those from 5 minutes to 10080, seven days, are offered. The
    // minutes are kept as item data, which snoozeMinutes() reads and setSnoozeMinutes() searches,
    // so the list must be filled before the default is set.
    for (int m : standardReminderMinutes())
        if (m >= 5 && m <= 10080)
            m_snoozeTime->addItem(minutesToText(m), m);
    setSnoozeMinutes(5);

    auto* top = new QVBoxLayout(this);
    top->addWidget(m_subject);
    top->addWidget(m_start);
    top->addWidget(m_list, 1);
    auto* row = new QHBoxLayout();
    row->addWidget(m_dismissAll);
    row->addStretch();
    row->addWidget(m_open);
    row->addWidget(m_dismiss);
    top->addLayout(row);
    top->addWidget(new QLabel(schedulerText("scxSnoozeHint"), this));
    auto* snoozeRow = new QHBoxLayout();
    snoozeRow->addWidget(m_snoozeTime, 1);
    snoozeRow->addWidget(m_snooze);
    top->addLayout(snoozeRow);
    resize(420, 300);

    connect(m_dismiss, &QPushButton::clicked, this, &ReminderWindow::dismiss);
    connect(m_dismissAll, &QPushButton::clicked, this, &ReminderWindow::dismissAll);
    connect(m_snooze, &QPushButton::clicked, this, &ReminderWindow::snooze);
    connect(m_open, &QPushButton::clicked, this, &ReminderWindow::openItem);
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, &ReminderWindow::openItem);
    connect(m_list, &QTreeWidget::currentItemChanged, this, &ReminderWindow::showCurrent);
    // The column counts in minutes at the finest, so a tick every 30 seconds keeps it close
    // enough. The timer belongs to the window and also runs while it is hidden.
    auto* ticker = new QTimer(this);
    ticker->setInterval(30000);
    connect(ticker, &QTimer::timeout, this, &ReminderWindow::refreshTimes);
    ticker->start();
    updateCaption();
}

// Reminders already listed are skipped, as are repeats within one batch, since each accepted one
// joins the list before the next is compared. The first new one becomes current; with none new the
// selection stays, but a non-empty window is still shown and raised.
void ReminderWindow::add(const std::vector<scheduler::Reminder>& reminders)
{
    int firstNew = -1;
    for (const scheduler::Reminder& r : reminders) {
        if (std::any_of(m_reminders.begin(), m_reminders.end(), [&](const scheduler::Reminder& x) { return sameReminder(x, r); }))
            continue;
        m_reminders.push_back(r);
        auto* item = new QTreeWidgetItem(m_list);
        item->setText(0, r.event.subject.isEmpty() ? schedulerText("scxUntitled") : r.event.subject);
        if (firstNew < 0)
            firstNew = count() - 1;
    }
    // New rows have only their subject so far; this fills in their due column.
    refreshTimes();
    updateCaption();
    if (firstNew >= 0)
        setCurrentRow(firstNew);
    if (count() > 0) {
        show();
        raise();
    }
}

int ReminderWindow::currentRow() const { return m_list->currentItem() ? m_list->indexOfTopLevelItem(m_list->currentItem()) : -1; }

void ReminderWindow::setCurrentRow(int row)
{
    if (row >= 0 && row < count())
        m_list->setCurrentItem(m_list->topLevelItem(row));
    // Called directly because selecting the row that is already current emits no
    // currentItemChanged, and a row out of range still needs the buttons brought up to date.
    showCurrent();
}

int ReminderWindow::snoozeMinutes() const { return m_snoozeTime->currentData().toInt(); }

void ReminderWindow::setSnoozeMinutes(int minutes)
{
    // A value that is not in the list leaves the present choice as it is.
    const int i = m_snoozeTime->findData(minutes);
    if (i >= 0)
        m_snoozeTime->setCurrentIndex(i);
}

void ReminderWindow::refreshTimes()
{
    const QDateTime now = Clock::current().now();
    for (int i = 0; i < count(); ++i)
        m_list->topLevelItem(i)->setText(1, dueInText(m_reminders[size_t(i)].event.start, now));
}

void ReminderWindow::showCurrent()
{
    const int row = currentRow();
    const bool any = row >= 0;
    for (QPushButton* b : { m_dismiss, m_open, m_snooze })
        b->setEnabled(any);
    // Depends on the list and not on the selection, unlike the other three buttons.
    m_dismissAll->setEnabled(count() > 0);
    if (!any) {
        m_subject->clear();
        m_start->clear();
        return;
    }
    const scheduler::Event& e = m_reminders[size_t(row)].event;
    m_subject->setText(e.subject.isEmpty() ? schedulerText("scxUntitled") : e.subject);
    QString when = QLocale().toString(e.start.date(), QLocale::LongFormat);
    if (!e.allDay)
        when += u' ' + e.start.time().toString(QStringLiteral("HH:mm"));
    m_start->setText(schedulerText("scxStartTimeText").arg(when));
}

void ReminderWindow::updateCaption()
{
    setWindowTitle(count() == 1 ? schedulerText("scxOneReminder") : schedulerText("scxReminders").arg(count()));
}

// Needs a current row, which callers check first, because erase() has no meaning for row -1.
// takeTopLevelItem() hands ownership over, hence the delete. It may also change the current item
// before the reminder is erased, so the labels are set again at the end. The row that moves up
// becomes current, or the new last one: taking row 2 of 3 gives min(2, 1) = 1.
void ReminderWindow::takeCurrent()
{
    const int row = currentRow();
    delete m_list->takeTopLevelItem(row);
    m_reminders.erase(m_reminders.begin() + row);
    updateCaption();
    if (count() == 0) {
        hide();
        showCurrent();
        return;
    }
    setCurrentRow(std::min(row, count() - 1));
}

void ReminderWindow::dismiss()
{
    const int row = currentRow();
    if (row < 0)
        return;
    // A copy, because takeCurrent() erases the original. The callback comes last and so finds the
    // window already without this reminder.
    const scheduler::Reminder r = m_reminders[size_t(row)];
    takeCurrent();
    if (onDismiss)
        onDismiss(r);
}

// Goes from the top through dismiss(), so onDismiss is called once for each reminder. The loop
// ends because every pass takes one out.
void ReminderWindow::dismissAll()
{
    while (count() > 0) {
        setCurrentRow(0);
        dismiss();
    }
}

void ReminderWindow::snooze()
{
    const int row = currentRow();
    if (row < 0)
        return;
    const scheduler::Reminder r = m_reminders[size_t(row)];
    const int minutes = snoozeMinutes();
    takeCurrent();
    if (onSnooze)
        onSnooze(r, minutes);
}

// Opening does not take the reminder off the list; it can still be dismissed or snoozed
// afterwards.
void ReminderWindow::openItem()
{
    const int row = currentRow();
    if (row >= 0 && onOpen)
        onOpen(m_reminders[size_t(row)]);
}

} // namespace vmo::templates
