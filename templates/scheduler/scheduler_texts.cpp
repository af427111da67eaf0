/*
 * Looks up the scheduler dialogs' English texts by resource name. schedulerText() walks a constant
 * table from the top and returns the first match as a new QString, so no state is kept between
 * calls. A name missing from the table comes back as its own text.
 */
#include "templates/scheduler/scheduler_texts.h"

#include <cstring>

namespace vmo::templates {

namespace {

struct SchedulerText {
    const char* name;
    const char* text;
};

// Texts with %1 are returned with the marker still in place for the caller to fill: "%1 Reminders"
// becomes "3 Reminders" after arg(3). Names must stay unique, since a second entry with the same
// name would never be reached.
const SchedulerText kSchedulerTexts[] = {
    { "scxEvent", "Event" },
    { "scxUntitled", "Untitled" },
    { "scxEventsConflict", "Conflicts with another event in your schedule." },
    { "scxResource", "Resource(s):" },
    { "scxSubject", "Subject:" },
    { "scxLocation", "Location:" },
    { "scxLabel", "Label:" },
    { "scxShowTimeAs", "Show time as:" },
    { "scxStartTime", "Start time:" },
    { "scxEndTime", "End time:" },
    { "scxAllDayEvent", "All day event" },
    { "scxReminder", "Reminder:" },
    { "scxRecurrenceLabel", "Recurrence:" },
    { "scxFindAvailableTime", "Find available time" },
    { "scxOk", "OK" },
    { "scxCancel", "Cancel" },
    { "scxDelete", "&Delete" },
    { "scxRecurrence", "&Recurrence" },
    { "scxNoAvailableFreeTime", "No free time is available." },
    { "scxDeleteConfirmation", "This item has been changed. Are you sure you want to delete it?" },
    { "scxExitConfirmation", "Do you want to save changes?" },
    { "scxWrongTimeBounds", "The end date you entered occurs before the start date." },
    { "scxInvalidNumber", "Invalid number" },
    { "scxOpenOccurrenceOrSeries",
      "\"%1\" is a recurring event. Do you want to open only this occurrence (Yes) or the series (No)?" },
    { "scxDeleteOccurrenceOrSeries",
      "\"%1\" is a recurring event. Do you want to delete only this occurrence (Yes) or the series (No)?" },
    { "scxRecurrenceCaption", "Appointment Recurrence" },
    { "scxNoOccurrences", "The recurrence pattern makes no occurrences." },
    { "scxOneReminder", "1 Reminder" },
    { "scxReminders", "%1 Reminders" },
    { "scxSubjectColumn", "Subject" },
    { "scxDueInColumn", "Due in" },
    { "scxStartTimeText", "Start time: %1" },
    { "scxNow", "Now" },
    { "scxOverdue", "%1 overdue" },
    { "scxDismiss", "&Dismiss" },
    { "scxDismissAll", "Dismiss &All" },
    { "scxOpenItem", "&Open Item" },
    { "scxSnooze", "&Snooze" },
    { "scxSnoozeHint", "Click Snooze to be reminded again in:" },
};

} // namespace

QString schedulerText(const char* name)
{
    // strcmp compares the characters, so the caller's name need not be the same literal, but it
    // must not be null.
    for (const SchedulerText& t : kSchedulerTexts)
        if (std::strcmp(t.name, name) == 0)
            return QString::fromUtf8(t.text);
    // A mistyped name shows up on screen as itself instead of as an empty text.
    return QString::fromLatin1(name);
}

} // namespace vmo::templates
