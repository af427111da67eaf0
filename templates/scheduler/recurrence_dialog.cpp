/*
 * Lets the user view and edit the recurrence of one event. The constructor builds the controls and
 * load() fills them; from then on the widgets hold the settings, and info() rebuilds a
 * RecurrenceInfo from them at each call. OK goes through tryAccept(), which closes the dialog only
 * when the rebuilt pattern passes its checks, and run() then has applyTo() write the result into
 * the caller's event. m_start and m_finish keep the times the event came with, since its time zone
 * and its length in days have no control of their own.
 */
#include "templates/scheduler/recurrence_dialog.h"

#include "templates/scheduler/scheduler_texts.h"

#include "platform/base/prompter.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace vmo::templates {

using scheduler::RecurrenceEnd;
using scheduler::RecurrenceKind;

namespace {

// The range also guards load(): QSpinBox clamps what setValue() is given, so a stored periodicity
// of 0 shows as 1 in a spin box that starts at 1.
QSpinBox* recurrenceSpin(int lo, int hi, const char* name)
{
    auto* s = new QSpinBox;
    s->setRange(lo, hi);
    s->setObjectName(QString::fromLatin1(name));
    return s;
}

// Index 0 is Monday, because QLocale numbers the days from 1 (Monday) to 7 (Sunday). load() and
// info() turn the index into the bit 1 << index, so the items must stay in this order. The C
// locale gives English names whatever the user's locale is.
QComboBox* weekdayCombo(const char* name)
{
    auto* c = new QComboBox;
    c->setObjectName(QString::fromLatin1(name));
    for (int d = 1; d <= 7; ++d)
        c->addItem(QLocale::c().dayName(d));
    return c;
}

} // namespace

RecurrenceDialog::RecurrenceDialog(const scheduler::Event& event, bool readOnly, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("RecurrenceDialog"));
    setWindowTitle(schedulerText("scxRecurrenceCaption"));
    auto* root = new QVBoxLayout(this);

    auto* times = new QGroupBox(QStringLiteral("Appointment time"));
    auto* timesRow = new QHBoxLayout(times);
    m_startTime = new QTimeEdit;
    m_startTime->setObjectName(QStringLiteral("teStart"));
    m_startTime->setDisplayFormat(QStringLiteral("HH:mm"));
    m_endTime = new QTimeEdit;
    m_endTime->setObjectName(QStringLiteral("teEnd"));
    m_endTime->setDisplayFormat(QStringLiteral("HH:mm"));
    timesRow->addWidget(new QLabel(QStringLiteral("Start:")));
    timesRow->addWidget(m_startTime);
    timesRow->addWidget(new QLabel(QStringLiteral("End:")));
    timesRow->addWidget(m_endTime);
    timesRow->addStretch();
    root->addWidget(times);

    auto* pattern = new QGroupBox(QStringLiteral("Recurrence pattern"));
    auto* patternRow = new QHBoxLayout(pattern);
    auto* kinds = new QVBoxLayout;
    m_kind = new QButtonGroup(this);
    const char* const kindNames[] = { "Daily", "Weekly", "Monthly", "Yearly" };
    // The ids 0 to 3 serve twice: info() casts them to RecurrenceKind, and the stacked widget
    // takes them as page numbers. The names here, the order of the addWidget() calls on m_pages
    // and the enum values must therefore agree.
    for (int i = 0; i < 4; ++i) {
        auto* b = new QRadioButton(QString::fromLatin1(kindNames[i]));
        b->setObjectName(QStringLiteral("rb%1").arg(QLatin1String(kindNames[i])));
        m_kind->addButton(b, i);
        kinds->addWidget(b);
    }
    kinds->addStretch();
    patternRow->addLayout(kinds);
    m_pages = new QStackedWidget;
    patternRow->addWidget(m_pages, 1);

    auto* daily = new QWidget;
    auto* dailyForm = new QFormLayout(daily);
    m_dailyPeriod = recurrenceSpin(1, 999, "seDailyPeriod");
    dailyForm->addRow(QStringLiteral("Every (days):"), m_dailyPeriod);
    m_workDays = new QCheckBox(QStringLiteral("Every weekday"));
    m_workDays->setObjectName(QStringLiteral("cbWorkDays"));
    dailyForm->addRow(m_workDays);
    m_pages->addWidget(daily);

    auto* weekly = new QWidget;
    auto* weeklyForm = new QFormLayout(weekly);
    m_weeklyPeriod = recurrenceSpin(1, 99, "seWeeklyPeriod");
    weeklyForm->addRow(QStringLiteral("Every (weeks):"), m_weeklyPeriod);
    auto* dayRow = new QHBoxLayout;
    for (int d = 0; d < 7; ++d) {
        m_days[d] = new QCheckBox(QLocale::c().dayName(d + 1, QLocale::ShortFormat));
        m_days[d]->setObjectName(QStringLiteral("cbDay%1").arg(d + 1));
        dayRow->addWidget(m_days[d]);
    }
    weeklyForm->addRow(dayRow);
    m_pages->addWidget(weekly);

    auto* monthly = new QWidget;
    auto* monthlyForm = new QFormLayout(monthly);
    m_monthlyPeriod = recurrenceSpin(1, 99, "seMonthlyPeriod");
    monthlyForm->addRow(QStringLiteral("Every (months):"), m_monthlyPeriod);
    m_monthlyWeek = new QComboBox;
    m_monthlyWeek->setObjectName(QStringLiteral("cbMonthlyWeek"));
    // The index is stored as weekOfMonth: 0 uses the day number, 1 to 4 the first to fourth chosen
    // weekday, 5 the last one. Inserting or reordering items would change the meaning of stored
    // patterns.
    m_monthlyWeek->addItems({ QStringLiteral("on day"), QStringLiteral("first"), QStringLiteral("second"), QStringLiteral("third"),
                              QStringLiteral("fourth"), QStringLiteral("last") });
    m_monthlyDay = recurrenceSpin(1, 31, "seMonthlyDay");
    m_monthlyWeekday = weekdayCombo("cbMonthlyWeekday");
    auto* whichRow = new QHBoxLayout;
    whichRow->addWidget(m_monthlyWeek);
    whichRow->addWidget(m_monthlyDay);
    whichRow->addWidget(m_monthlyWeekday);
    monthlyForm->addRow(whichRow);
    m_pages->addWidget(monthly);

    auto* yearly = new QWidget;
    auto* yearlyForm = new QFormLayout(yearly);
    m_yearlyMonth = new QComboBox;
    m_yearlyMonth->setObjectName(QStringLiteral("cbYearlyMonth"));
    for (int m = 1; m <= 12; ++m)
        m_yearlyMonth->addItem(QLocale::c().monthName(m));
    m_yearlyDay = recurrenceSpin(1, 31, "seYearlyDay");
    auto* yearRow = new QHBoxLayout;
    yearRow->addWidget(m_yearlyMonth);
    yearRow->addWidget(m_yearlyDay);
    yearlyForm->addRow(QStringLiteral("Every year on:"), yearRow);
    m_pages->addWidget(yearly);
    // idClicked comes from clicks and not from setChecked(), so load() has to select the page
    // itself.
    connect(m_kind, &QButtonGroup::idClicked, m_pages, &QStackedWidget::setCurrentIndex);
    root->addWidget(pattern);

    auto* range = new QGroupBox(QStringLiteral("Range of recurrence"));
    auto* rangeForm = new QFormLayout(range);
    m_rangeStart = new QDateEdit;
    m_rangeStart->setObjectName(QStringLiteral("deRangeStart"));
    m_rangeStart->setCalendarPopup(true);
    rangeForm->addRow(QStringLiteral("Start:"), m_rangeStart);
    m_end = new QButtonGroup(this);
    auto* noEnd = new QRadioButton(QStringLiteral("No end date"));
    noEnd->setObjectName(QStringLiteral("rbNoEnd"));
    auto* byCount = new QRadioButton(QStringLiteral("End after (occurrences):"));
    byCount->setObjectName(QStringLiteral("rbEndAfter"));
    auto* byDate = new QRadioButton(QStringLiteral("End by:"));
    byDate->setObjectName(QStringLiteral("rbEndBy"));
    // The ids are the enum values themselves, which lets load() find the button from r.end and
    // info() cast the checked id back.
    m_end->addButton(noEnd, int(RecurrenceEnd::Forever));
    m_end->addButton(byCount, int(RecurrenceEnd::Count));
    m_end->addButton(byDate, int(RecurrenceEnd::Date));
    // Unlike the periods, the count may be 0 here; such a pattern is left for tryAccept() to turn
    // down.
    m_count = recurrenceSpin(0, 999, "seCount");
    m_endDate = new QDateEdit;
    m_endDate->setObjectName(QStringLiteral("deEndBy"));
    m_endDate->setCalendarPopup(true);
    rangeForm->addRow(noEnd);
    rangeForm->addRow(byCount, m_count);
    rangeForm->addRow(byDate, m_endDate);
    root->addWidget(range);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    QPushButton* remove = buttons->addButton(QStringLiteral("Remove recurrence"), QDialogButtonBox::DestructiveRole);
    remove->setObjectName(QStringLiteral("btnRemove"));
    // Removing makes sense only for an event that already has a recurrence role, and a read-only
    // dialog offers neither this button nor OK.
    remove->setEnabled(event.type != scheduler::EventType::Normal && !readOnly);
    buttons->button(QDialogButtonBox::Ok)->setEnabled(!readOnly);
    // When tryAccept() refuses, the dialog stays open with the entries as they were, so the user
    // can correct them.
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        if (tryAccept())
            accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Ends exec() with 3, which differs from QDialog's own 0 and 1. run() passes it on without
    // calling applyTo(), so the event keeps its pattern and the caller has to act on the result.
    connect(remove, &QPushButton::clicked, this, [this] {
        m_removed = true;
        done(Removed);
    });
    root->addWidget(buttons);
    // Has to come last, as it sets values on the controls created above.
    load(event);
}

// Fills the pages of all four kinds, not just the current one, so that switching the kind shows
// usable values. What the pattern leaves unset comes from the event's start: for Wednesday 15 May
// that is Wednesday, day 15 and May.
void RecurrenceDialog::load(const scheduler::Event& e)
{
    m_start = e.start;
    m_finish = e.finish;
    const scheduler::RecurrenceInfo& r = e.recurrence;
    m_startTime->setTime(e.start.time());
    m_endTime->setTime(e.finish.time());
    m_kind->button(int(r.kind))->setChecked(true);
    m_pages->setCurrentIndex(int(r.kind));
    // One periodicity feeds three spin boxes, each clamping it to its own range: 150 stays 150 for
    // days but becomes 99 for weeks and months.
    m_dailyPeriod->setValue(r.periodicity);
    // "Every weekday" has no field of its own: it is a daily pattern whose day mask equals
    // WorkDays, and info() writes it the same way.
    m_workDays->setChecked(r.kind == RecurrenceKind::Daily && r.weekDays == scheduler::WorkDays);
    m_weeklyPeriod->setValue(r.periodicity);
    // Bit 0 is Monday. With an empty mask the start's weekday is ticked: Wednesday is day 3,
    // giving 1 << 2 = 4, which checks m_days[2].
    const uint8_t days = r.weekDays ? r.weekDays : uint8_t(1 << (e.start.date().dayOfWeek() - 1));
    for (int d = 0; d < 7; ++d)
        m_days[d]->setChecked(days & (1 << d));
    m_monthlyPeriod->setValue(r.periodicity);
    m_monthlyWeek->setCurrentIndex(std::clamp(r.weekOfMonth, 0, 5));
    m_monthlyDay->setValue(r.dayNumber > 0 ? r.dayNumber : e.start.date().day());
    // Finds the lowest set bit, as the combo can show one day only: a mask of 16 gives 4, Friday.
    // An empty mask runs to 7 and falls back to the start's weekday.
    int weekday = 0;
    while (weekday < 7 && !(r.weekDay & (1 << weekday)))
        ++weekday;
    m_monthlyWeekday->setCurrentIndex(weekday < 7 ? weekday : e.start.date().dayOfWeek() - 1);
    m_yearlyMonth->setCurrentIndex((r.month > 0 ? r.month : e.start.date().month()) - 1);
    m_yearlyDay->setValue(r.dayNumber > 0 ? r.dayNumber : e.start.date().day());
    m_rangeStart->setDate(e.start.date());
    m_end->button(int(r.end))->setChecked(true);
    m_count->setValue(r.end == RecurrenceEnd::Count ? r.count : 10);
    m_endDate->setDate(r.finish.isValid() ? r.finish : e.start.date().addMonths(3));
}

// Reads only the page of the chosen kind; the fields that belong to other kinds keep the defaults
// of a new RecurrenceInfo. checkedId() is -1 when nothing is checked, which max() turns into 0.
scheduler::RecurrenceInfo RecurrenceDialog::info() const
{
    scheduler::RecurrenceInfo r;
    r.kind = RecurrenceKind(std::max(0, m_kind->checkedId()));
    switch (r.kind) {
    case RecurrenceKind::Daily:
        r.periodicity = m_dailyPeriod->value();
        r.weekDays = m_workDays->isChecked() ? scheduler::WorkDays : 0;
        break;
    case RecurrenceKind::Weekly:
        r.periodicity = m_weeklyPeriod->value();
        for (int d = 0; d < 7; ++d)
            if (m_days[d]->isChecked())
                r.weekDays |= uint8_t(1 << d);
        break;
    case RecurrenceKind::Monthly:
        r.periodicity = m_monthlyPeriod->value();
        r.weekOfMonth = m_monthlyWeek->currentIndex();
        // Either the weekday mask or the day number is set, never both, depending on whether the
        // combo stands at "on day".
        if (r.weekOfMonth > 0)
            r.weekDay = uint8_t(1 << m_monthlyWeekday->currentIndex());
        else
            r.dayNumber = m_monthlyDay->value();
        break;
    case RecurrenceKind::Yearly:
        r.month = m_yearlyMonth->currentIndex() + 1;
        r.dayNumber = m_yearlyDay->value();
        break;
    }
    r.end = RecurrenceEnd(std::max(0, m_end->checkedId()));
    r.count = m_count->value();
    if (r.end == RecurrenceEnd::Date)
        r.finish = m_endDate->date();
    return r;
}

// The checks run in order and the first complaint is kept, since each later one is tried only
// while why is empty. The costlier trial expansion thus sees only patterns that passed the others.
bool RecurrenceDialog::tryAccept()
{
    const scheduler::RecurrenceInfo r = info();
    QString why = r.validate(m_rangeStart->date());
    if (why.isEmpty() && r.kind == RecurrenceKind::Weekly && !r.weekDays)
        why = QStringLiteral("Choose at least one day of the week.");
    // An end time before the start time is wrong only within one day. An event from 22:00 to 06:00
    // the next day has different dates in m_start and m_finish and passes.
    if (why.isEmpty() && m_endTime->time() < m_startTime->time() && m_start.date() == m_finish.date())
        why = schedulerText("scxWrongTimeBounds");
    if (why.isEmpty()) {
        // Tries the pattern on a scratch event, so the caller's event is untouched if it fails.
        // The search covers 200 years from the first start, and only whether it finds anything
        // matters.
        scheduler::Event probe;
        applyTo(probe);
        if (scheduler::expandRecurrence(r, probe.start, probe.finish, probe.start, probe.start.addYears(200), 1).empty())
            why = schedulerText("scxNoOccurrences");
    }
    if (why.isEmpty())
        return true;
    MessageRequest m;
    m.text = why;
    m.type = MsgDlgType::mtWarning;
    Prompter::current().message(m);
    return false;
}

// Moves the series to the range start and keeps the original span in days: 3 May 22:00 to 4 May
// 06:00 with a range start of 10 May becomes 10 May 22:00 to 11 May 06:00. The target's own allDay
// is read, so it must be set before the call.
void RecurrenceDialog::applyTo(scheduler::Event& event) const
{
    const QTimeZone zone = m_start.timeZone();
    const qint64 days = m_start.date().daysTo(m_finish.date());
    event.start = QDateTime(m_rangeStart->date(), event.allDay ? QTime(0, 0) : m_startTime->time(), zone);
    event.finish = QDateTime(m_rangeStart->date().addDays(days), event.allDay ? QTime(0, 0) : m_endTime->time(), zone);
    // If either end is no valid time in the zone, the finish is taken as the start plus the
    // original length in seconds, 5400 for 09:00 to 10:30, and the end time in the control is not
    // used.
    if (!event.start.isValid() || !event.finish.isValid()) {
        event.start = QDateTime(m_rangeStart->date(), m_startTime->time(), zone);
        event.finish = event.start.addSecs(m_start.secsTo(m_finish));
    }
    event.recurrence = info();
}

// The event is written only for Confirmed. Any result other than Removed or Accepted, such as
// closing the window, counts as Cancelled.
int RecurrenceDialog::run(scheduler::Event& event, bool readOnly)
{
    RecurrenceDialog dialog(event, readOnly);
    const int result = dialog.exec();
    if (result == Removed)
        return Removed;
    if (result != QDialog::Accepted)
        return Cancelled;
    dialog.applyTo(event);
    return Confirmed;
}

} // namespace vmo::templates
