/*
 * Edits one scheduler event in a modal dialog and writes the outcome to the storage.
 * cxShowEventEditorEx picks the event or a copy of its series, SetDefault loads it into the
 * controls, and user edits are recorded by control name so that UpdateEventValuesFromControls
 * writes back just the touched fields. Conflict checks put the control values into the event for a
 * moment and then restore it. The close query saves while the dialog can still stay open;
 * ApplyChanges then finishes according to the modal result. Displayed times are the event's times
 * minus m_biasSecs.
 */
#include "templates/scheduler/event_editor.h"

#include "templates/scheduler/recurrence_dialog.h"
#include "templates/scheduler/scheduler_texts.h"

#include "platform/base/prompter.h"
#include "platform/vcl/comctrls.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/stdctrls.h"
#include "platform/vcl/stream/component_text.h"

#include <QFile>
#include <QPlainTextEdit>
#include <QRegularExpression>

#include <algorithm>

namespace vmo::templates {

using scheduler::EventState;
using scheduler::EventType;

namespace {

constexpr qint64 kDaySecs = 86400;

int askEventQuestion(const QString& text, MsgDlgType type, MsgDlgButtons buttons)
{
    MessageRequest r;
    r.text = text;
    r.type = type;
    r.buttons = buttons;
    return Prompter::current().message(r);
}

// Keeps the date and clock digits but drops the time zone, so a picker shows the wall-clock time
// of the event's own zone without converting it.
QDateTime naive(const QDateTime& t)
{
    return QDateTime(t.date(), t.time());
}

// True for an event that belongs to a series and names it in parentId. The series itself, type
// Pattern, gives false.
bool hasPattern(const scheduler::Event& e)
{
    return e.parentId > 0 && (e.type == EventType::Occurrence || e.type == EventType::Custom || e.type == EventType::Exception);
}

} // namespace

// ---- reminder intervals ----

const std::vector<int>& standardReminderMinutes()
{
    // Runs from 0 minutes to 20160, which is two weeks; InitializeControls turns each value into a
    // line of the reminder list through minutesToText.
    static const std::vector<int> minutes = { 0, 5, 10, 15, 30, 60, 120, 180, 240, 480, 720, 1440, 2880, 4320, 10080, 20160 };
    return minutes;
}

// Picks the largest unit that divides the minutes without a remainder: 10080 gives "1 week", 120
// gives "2 hours", and 90 stays "90 minutes". The unit words start with the letters textToMinutes
// looks for, so the text can be read back.
QString minutesToText(int minutes)
{
    auto unit = [](int n, const char* one, const char* many) {
        return QStringLiteral("%1 %2").arg(n).arg(QLatin1String(n == 1 ? one : many));
    };
    // Zero divides by everything, so without the test for a positive value it would come out as "0
    // weeks" rather than "0 minutes".
    if (minutes > 0 && minutes % 10080 == 0)
        return unit(minutes / 10080, "week", "weeks");
    if (minutes > 0 && minutes % 1440 == 0)
        return unit(minutes / 1440, "day", "days");
    if (minutes > 0 && minutes % 60 == 0)
        return unit(minutes / 60, "hour", "hours");
    return unit(minutes, "minute", "minutes");
}

// Reads a number with an optional fraction and unit, and gives nullopt for text it cannot read,
// which lets callers keep the old value or complain.
std::optional<int> textToMinutes(const QString& text)
{
    static const QRegularExpression re(QStringLiteral("^\\s*(\\d{1,6})(?:[.,](\\d+))?\\s*([a-zA-Z]*)\\s*$"));
    const QRegularExpressionMatch m = re.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    const double value = (m.captured(1) + u'.' + (m.captured(2).isEmpty() ? QStringLiteral("0") : m.captured(2))).toDouble();
    const QString unit = m.captured(3).toLower();
    double factor = 1;
    // The first letter alone decides the unit and no unit means minutes, so "2 h" and "2 hours"
    // both give 120.
    if (unit.isEmpty() || unit.startsWith(u'm'))
        factor = 1;
    else if (unit.startsWith(u'h'))
        factor = 60;
    else if (unit.startsWith(u'd'))
        factor = 1440;
    else if (unit.startsWith(u'w'))
        factor = 10080;
    else
        return std::nullopt;
    const double minutes = value * factor;
    // The cap of 5256000 minutes also keeps the cast to int in range: six digits of weeks, 999999
    // times 10080, would exceed it.
    if (minutes > 525600.0 * 10)
        return std::nullopt;
    // Adding 0.5 before the cut rounds to the nearest minute, so "0.5" gives 1 and "1.5 h" gives
    // exactly 90.
    return int(minutes + 0.5);
}

QString recurrenceText(const scheduler::Event& e)
{
    QString text = scheduler::describeRecurrence(e.recurrence);
    if (!e.allDay)
        text += QStringLiteral(", from %1 to %2").arg(e.start.time().toString(QStringLiteral("HH:mm")),
                                                       e.finish.time().toString(QStringLiteral("HH:mm")));
    return text;
}

// ---- the custom editor form ----

TcxVmoSchedulerCustomEditorForm::TcxVmoSchedulerCustomEditorForm(QObject* owner) : vcl::Form(owner) { }

// Runs the modal loop first and applies the outcome after it, so ApplyChanges sees the final modal
// result.
int TcxVmoSchedulerCustomEditorForm::ShowModal()
{
    const int result = showModal();
    ApplyChanges();
    return result;
}

// ---- the custom event editor ----

TcxVmoSchedulerCustomEventEditor::TcxVmoSchedulerCustomEventEditor(QObject* owner) : TcxVmoSchedulerCustomEditorForm(owner) { }

// Finds the stored event that the edited one would overwrite, or null when it is new. An
// occurrence gives null whatever its id, since it comes from its series and has no stored entry of
// its own. The pointer leads into the storage, not to a copy.
const scheduler::Event* TcxVmoSchedulerCustomEventEditor::storedCounterpart() const
{
    if (!m_storage || !m_event || m_event->id <= 0 || m_event->type == EventType::Occurrence)
        return nullptr;
    return m_storage->find(m_event->id);
}

// Finds the stored series: through parentId for a member of a series, through its own id for a
// pattern. A plain event, or a pattern not yet stored, gives null. The answer depends on the
// event's current type, so it can change once that type is changed.
const scheduler::Event* TcxVmoSchedulerCustomEventEditor::pattern() const
{
    if (!m_storage || !m_event)
        return nullptr;
    if (hasPattern(*m_event))
        return m_storage->find(m_event->parentId);
    if (m_event->type == EventType::Pattern && m_event->id > 0)
        return m_storage->find(m_event->id);
    return nullptr;
}

// Puts the control values into the event so that the storage can test them, after taking a
// snapshot. Each call needs one RestoreEventTime.
void TcxVmoSchedulerCustomEventEditor::SetEventTime()
{
    // The level is raised before the null test so that the matching restore stays balanced, and
    // just the outermost call takes the snapshot; a nested one would save values already replaced.
    if (++m_previewLevel != 1 || !m_event)
        return;
    m_saved = *m_event;
    QDateTime start;
    QDateTime finish;
    int state = -1;
    GetEditingEventTime(start, finish, state);
    m_event->start = start;
    m_event->finish = finish;
    // A state of -1 means nothing is selected in the list, and the event keeps its own.
    if (state >= 0)
        m_event->state = EventState(state);
    if (GetResourcesPanelVisible())
        SaveResourceID();
}

void TcxVmoSchedulerCustomEventEditor::RestoreEventTime()
{
    if (--m_previewLevel != 0 || !m_event)
        return;
    // Just the four fields that SetEventTime may change are put back, so other edits made to the
    // event meanwhile survive.
    m_event->start = m_saved.start;
    m_event->finish = m_saved.finish;
    m_event->state = m_saved.state;
    m_event->resources = m_saved.resources;
}

// Returns true when there is no obstacle: overlaps are allowed, there is nothing to test against,
// or the storage finds no conflict for the times now in the controls. The event's times, state and
// resources are the same afterwards as before.
bool TcxVmoSchedulerCustomEventEditor::CheckIntersection()
{
    if (m_allowIntersection || !m_storage || !m_event)
        return true;
    SetEventTime();
    const bool conflict = m_storage->hasConflict(*m_event, m_allowHiddenEvents);
    RestoreEventTime();
    return !conflict;
}

bool TcxVmoSchedulerCustomEventEditor::FindAvailableTime()
{
    if (!m_storage || !m_event)
        return false;
    SetEventTime();
    // Within the day the event starts on (an all-day event: within a year).
    const QDateTime limit = m_event->allDay ? m_event->start.addYears(1)
                                            : QDateTime(m_event->start.date().addDays(1), QTime(0, 0), m_event->start.timeZone());
    const auto found = m_storage->findAvailableTime(*m_event, m_allowHiddenEvents, limit);
    const bool allDay = m_event->allDay;
    RestoreEventTime();
    // The preview is already undone at this point, so a failed search leaves both event and
    // controls as they were.
    if (!found) {
        askEventQuestion(schedulerText("scxNoAvailableFreeTime"), MsgDlgType::mtInformation, mbOK);
        return false;
    }
    // The storage answers in its own times, so the bias is taken off for display just as when the
    // event is first loaded.
    LoadValuesIntoTimeControls(allDay, found->first.addSecs(-m_biasSecs), found->second.addSecs(-m_biasSecs));
    if (m_event->type == EventType::Pattern) {
        m_event->start = found->first;
        m_event->finish = found->second;
    }
    m_modified = true;
    return true;
}

// Copies the controls into the event before posting. If the first step throws, from a script for
// instance, nothing is posted.
void TcxVmoSchedulerCustomEventEditor::SaveChanges()
{
    UpdateEventValuesFromControls();
    PostEvent();
}

// Writes the edited event as one of three kinds: a plain event, a series or the change of one
// occurrence. The kind follows from the event's type and from whether the series is being edited.
// The work is done on a copy; of the edited event just the id is updated.
void TcxVmoSchedulerCustomEventEditor::PostEvent()
{
    if (!m_storage || !m_event)
        return;
    const scheduler::Event* p = pattern();
    // Stored changes to single occurrences refer to positions in the old recurrence, so they are
    // removed before a new one is posted.
    if (m_recurrenceChanged && p)
        m_storage->removeExceptions(p->id);
    const scheduler::Event* counterpart = storedCounterpart();
    if (!m_modified && counterpart) {
        m_postedId = counterpart->id; // nothing to write: the stored event stays exactly as it was
        return;
    }
    scheduler::Event target = *m_event;
    // An occurrence or a custom event counts as recurring here only if the whole series is edited
    // and its pattern is in the storage.
    const bool recurring = target.type == EventType::Pattern || (m_editSeries && p);
    if (!recurring && (target.type == EventType::Normal || target.type == EventType::Pattern)) {
        target.type = EventType::Normal;
        if (p)
            target.id = p->id; // the series became a plain event
    } else if (recurring && (m_editSeries || target.type == EventType::Pattern)) {
        if (p)
            target.id = p->id;
        // A series stands on its own: no parent, index -1, and the recurrence last accepted in the
        // recurrence dialog rather than the one in the event.
        target.type = EventType::Pattern;
        target.parentId = 0;
        target.recurrenceIndex = -1;
        target.recurrence = m_recurrence;
    } else {
        // One occurrence: its change, linked to the series by the pattern's id and its index.
        target.type = EventType::Custom;
        // A generated occurrence has no stored entry, so its first change is posted with id 0; a
        // custom event already stored keeps its id and replaces itself.
        if (!counterpart)
            target.id = 0;
    }
    m_postedId = m_storage->post(target);
    // With the new id in the event, storedCounterpart can find it from now on, unless the event is
    // still of type Occurrence.
    m_event->id = m_postedId;
}

void TcxVmoSchedulerCustomEventEditor::DeleteEvent()
{
    if (!m_storage || !m_event)
        return;
    // btnDeleteClick has decided between series and occurrence earlier. For the series the pattern
    // is removed, and if it is no longer stored nothing happens.
    if (m_deleteSeries) {
        if (const scheduler::Event* p = pattern())
            m_storage->remove(*p);
        return;
    }
    // An occurrence can be removed without an id because the storage gets the whole event; another
    // kind with no id was never stored, so there is nothing to remove.
    if (m_event->type == EventType::Occurrence || m_event->id > 0)
        m_storage->remove(*m_event);
}

// ---- the dialog ----

TcxVmoSchedulerEventEditorForm::TcxVmoSchedulerEventEditorForm(QObject* owner) : TcxVmoSchedulerCustomEventEditor(owner)
{
    // This is a replaceable default. An empty function is allowed too: cxShowEventEditorEx then
    // hides the recurrence panel and btnRecurrenceClick does nothing.
    recurrenceEditor = &RecurrenceDialog::run;
}

QByteArray TcxVmoSchedulerEventEditorForm::initialLayout()
{
    QFile layout(QStringLiteral(":/velmora/templates/TCXVMOSCHEDULEREVENTEDITORFORM.dfm"));
    // An unreadable resource gives an empty layout rather than an error.
    return layout.open(QIODevice::ReadOnly) ? layout.readAll() : QByteArray();
}

TcxVmoSchedulerEventEditorForm* TcxVmoSchedulerEventEditorForm::create(QObject* owner)
{
    auto* form = new TcxVmoSchedulerEventEditorForm(owner);
    vcl::readComponent(initialLayout(), form);
    return form;
}

// The controls are bound once the layout (the built-in one or the item's own) is read.
void TcxVmoSchedulerEventEditorForm::loaded()
{
    TcxVmoSchedulerCustomEventEditor::loaded();
    // At design time the handlers stay unbound, so working on the layout does not run the editor's
    // logic.
    if (!designing())
        wire();
}

// Binds the controls to the editor. Controls are looked up by name and skipped when the layout
// lacks them. The handlers for values first test m_initialising, because setting a control from
// code may fire the same event as the user does.
void TcxVmoSchedulerEventEditorForm::wire()
{
    auto changed = [this](const char* name) {
        return [this, n = QString::fromLatin1(name)](QObject*& s) {
            if (m_initialising)
                return;
            // This name is what UpdateEventValuesFromControls later looks for; a control that
            // changes without being recorded here is not written back.
            m_changedControls.insert(n);
            OnChanged(s);
        };
    };
    auto timeChanged = [this](const char* name) {
        return [this, n = QString::fromLatin1(name)](QObject*& s) {
            if (m_initialising)
                return;
            m_changedControls.insert(n);
            OnEventTimeChanged(s);
        };
    };
    for (const char* name : { "teSubject", "teLocation" })
        if (auto* e = comp<vcl::Edit>(QString::fromLatin1(name)))
            e->OnChange = changed(name);
    if (auto* c = comp<vcl::ComboBox>(QStringLiteral("icbLabel")))
        c->OnChange = changed("icbLabel");
    if (auto* c = comp<vcl::ComboBox>(QStringLiteral("cbReminderMinutesBeforeStart")))
        c->OnChange = changed("cbReminderMinutesBeforeStart");
    if (auto* m = comp<vcl::Memo>(QStringLiteral("meMessage")))
        m->OnChange = changed("meMessage");
    if (auto* d = comp<vcl::DateTimePicker>(QStringLiteral("deStart")))
        d->OnChange = [this, f = changed("deStart")](QObject*& s) {
            // The change is recorded first and the end date moved afterwards. The conflict test
            // therefore runs again at the end of StartDateChanged, with both dates in place.
            f(s);
            if (!m_initialising)
                StartDateChanged(s);
        };
    if (auto* d = comp<vcl::DateTimePicker>(QStringLiteral("deEnd")))
        d->OnChange = changed("deEnd");
    for (const char* name : { "teStart", "teEnd" })
        if (auto* d = comp<vcl::DateTimePicker>(QString::fromLatin1(name)))
            d->OnChange = timeChanged(name);
    if (auto* c = comp<vcl::ComboBox>(QStringLiteral("icbShowTimeAs")))
        c->OnChange = timeChanged("icbShowTimeAs");
    if (auto* c = comp<vcl::CheckBox>(QStringLiteral("cbAllDayEvent")))
        c->OnClick = [this](QObject*& s) {
            if (!m_initialising) {
                m_changedControls.insert(QStringLiteral("cbAllDayEvent"));
                cbAllDayEventPropertiesChange(s);
            }
        };
    if (auto* c = comp<vcl::CheckBox>(QStringLiteral("cbReminder")))
        c->OnClick = [this](QObject*& s) {
            if (!m_initialising) {
                m_changedControls.insert(QStringLiteral("cbReminder"));
                cbReminderClick(s);
            }
        };
    if (auto* l = comp<vcl::ListBox>(QStringLiteral("cbResources")))
        l->OnClick = [this](QObject*& s) {
            if (!m_initialising) {
                m_changedControls.insert(QStringLiteral("cbResources"));
                OnResourceIDChanged(s);
            }
        };
    if (auto* b = comp<vcl::Button>(QStringLiteral("btnRecurrence")))
        b->OnClick = [this](QObject*& s) { btnRecurrenceClick(s); };
    if (auto* b = comp<vcl::Button>(QStringLiteral("btnDelete")))
        b->OnClick = [this](QObject*& s) { btnDeleteClick(s); };
    if (auto* b = comp<vcl::Button>(QStringLiteral("btnFindTime")))
        b->OnClick = [this](QObject*& s) { btnFindTimeClick(s); };
    OnActivate = [this](QObject*& s) { FormActivate(s); };
}

// Prepares the form for one event: clears the flags of the last call, loads the controls, then
// derives the series data. It must run after m_storage and m_biasSecs are set, because loading
// uses both, and before the caller's options, because it resets some of them.
void TcxVmoSchedulerEventEditorForm::SetDefault(scheduler::Event* event)
{
    // A form may serve several calls: nothing of the last one carries over.
    m_deleteSeries = false;
    m_recurrenceChanged = false;
    m_editSeries = false;
    m_activatedOnce = false;
    m_posted = false;
    // Held until loading is done, so that filling the controls neither counts as an edit nor
    // triggers conflict tests on half-loaded values.
    m_initialising = true;
    m_event = event;
    InitializeControls();
    LoadEventValuesIntoControls();
    m_modified = false;
    m_initialising = false;
    m_allowIntersection = true;
    const scheduler::Event* counterpart = storedCounterpart();
    m_eventExists = counterpart && event && event->type != EventType::Occurrence;
    const scheduler::Event* p = pattern();
    // For a member of a series the pattern supplies times and recurrence, so the description shows
    // the series' hours even if this occurrence was moved.
    const scheduler::Event& source = p ? *p : *event;
    m_patternStart = source.start;
    m_patternFinish = source.finish;
    m_recurrence = source.recurrence;
    m_hasExceptions = false;
    if (p && m_storage)
        for (const scheduler::Event& x : m_storage->events())
            if ((x.type == EventType::Exception || x.type == EventType::Custom) && x.parentId == p->id)
                m_hasExceptions = true;
    // The length is kept so that StartDateChanged can move the end date along with the start date.
    m_durationSecs = event ? event->durationSecs() : 0;
    if (auto* info = comp<vcl::Panel>(QStringLiteral("pnlInformation")))
        info->setVisible(false);
    ClearModifiedFlag();
}

// Runs a whole editing session and returns true only when it ends with OK. modified is true only
// if something changed and was not discarded; a missing event or storage ends the call at once.
bool TcxVmoSchedulerEventEditorForm::cxShowEventEditorEx(EventEditInfo& info, bool& modified)
{
    modified = false;
    if (!info.event || !info.storage)
        return false;
    m_storage = info.storage;
    bool force = info.forcePatternEditing;
    scheduler::Event* target = info.event;
    if (hasPattern(*target) && !force) {
        const int answer = askEventQuestion(schedulerText("scxOpenOccurrenceOrSeries").arg(target->subject), MsgDlgType::mtConfirmation,
                               mbYesNoCancel);
        if (answer != mrYes && answer != mrNo)
            return false;
        // Yes opens this occurrence and No opens the whole series; other answers leave without
        // showing the dialog.
        force = answer == mrNo;
    }
    // Must be set before the next test, since storedCounterpart reads m_event and not target.
    m_event = target;
    if (info.newRecurringEvent && !storedCounterpart()) {
        target->type = EventType::Pattern;
        force = true;
    }
    std::optional<scheduler::Event> patternCopy;
    // The series is edited as a local copy, so the stored pattern stays as it is until the post.
    // If the pattern cannot be found, the given event is edited instead.
    if (force && hasPattern(*target))
        if (const scheduler::Event* p = info.storage->find(target->parentId)) {
            patternCopy = *p;
            target = &*patternCopy;
        }
    m_biasSecs = info.biasSecs;
    SetDefault(target);
    m_resourcesPanelVisible = info.showResources;
    // Set only now because SetDefault clears it.
    m_editSeries = force;
    m_openRecurrenceFirst = info.newRecurringEvent;
    SetIntersection(info.allowIntersection);
    // Deleting needs something to delete: a stored event or a member of a series. This goes before
    // SetReadOnly, which merely takes the button away from the state it finds; in the reverse
    // order this call could enable it again.
    SetAllowDelete(info.allowDelete && (storedCounterpart() || hasPattern(*target)));
    m_allowHiddenEvents = info.allowHiddenEvents;
    SetAllowRecurrence(info.allowRecurrence && bool(recurrenceEditor));
    SetReadOnly(info.readOnly);
    m_deleteCallback = info.onDelete;
    const bool ok = ShowModal() == mrOk;
    // Read after ShowModal because ApplyChanges clears the flag on cancel.
    modified = m_modified;
    if (patternCopy)
        m_event = nullptr; // the copy dies here; the caller's event is untouched
    return ok;
}

// Fills the lists before the event's values are loaded. Each list is cleared first, since the form
// may be used for several events and the entries would otherwise pile up.
void TcxVmoSchedulerEventEditorForm::InitializeControls()
{
    if (auto* panel = comp<vcl::Panel>(QStringLiteral("pnlReminder")))
        panel->setVisible(true);
    if (auto* c = comp<vcl::ComboBox>(QStringLiteral("cbReminderMinutesBeforeStart"))) {
        c->items()->clear();
        for (int m : standardReminderMinutes())
            c->items()->add(minutesToText(m));
    }
    if (auto* c = comp<vcl::ComboBox>(QStringLiteral("icbLabel"))) {
        c->items()->clear();
        if (m_storage)
            for (const scheduler::Label& l : m_storage->labels())
                c->items()->add(l.caption);
        c->setEnabled(m_storage && !m_storage->labels().empty());
    }
    SetCaptions();
}

void TcxVmoSchedulerEventEditorForm::SetCaptions()
{
    const QString name = m_event && !m_event->subject.isEmpty() ? m_event->subject : schedulerText("scxUntitled");
    setText(schedulerText("scxEvent") + QStringLiteral(" - ") + name);
    static const std::pair<const char*, const char*> captions[] = {
        { "lbInformation", "scxEventsConflict" }, { "lbResource", "scxResource" },   { "lbSubject", "scxSubject" },
        { "lbLocation", "scxLocation" },          { "lbLabel", "scxLabel" },         { "lbShowTimeAs", "scxShowTimeAs" },
        { "lbStartTime", "scxStartTime" },        { "lbEndTime", "scxEndTime" },     { "cbAllDayEvent", "scxAllDayEvent" },
        { "cbReminder", "scxReminder" },          { "lbRecurrence", "scxRecurrenceLabel" },
        { "btnFindTime", "scxFindAvailableTime" }, { "btnOk", "scxOk" },             { "btnCancel", "scxCancel" },
        { "btnDelete", "scxDelete" },             { "btnRecurrence", "scxRecurrence" },
    };
    for (const auto& [control, text] : captions)
        if (auto* c = comp<vcl::Control>(QString::fromLatin1(control)))
            c->setText(schedulerText(text));
}

// Events store a label's colour, not its position, so the row is found by colour. With two labels
// of one colour the first wins; an unknown colour gives -1, which leaves the list without a
// selection.
int TcxVmoSchedulerEventEditorForm::labelIndexOf(int color) const
{
    if (!m_storage)
        return -1;
    const auto& labels = m_storage->labels();
    for (size_t i = 0; i < labels.size(); ++i)
        if (labels[i].color == color)
            return int(i);
    return -1;
}

void TcxVmoSchedulerEventEditorForm::LoadEventValuesIntoControls()
{
    if (!m_event)
        return;
    // The old value is restored later instead of false, because SetDefault calls this while its
    // own loading is still under way.
    const bool was = m_initialising;
    m_initialising = true;
    comp<vcl::Edit>(QStringLiteral("teSubject"))->setText(m_event->subject);
    comp<vcl::Edit>(QStringLiteral("teLocation"))->setText(m_event->location);
    comp<vcl::Memo>(QStringLiteral("meMessage"))->setText(m_event->message);
    comp<vcl::ComboBox>(QStringLiteral("icbLabel"))->setItemIndex(labelIndexOf(m_event->labelColor));
    // With a bias of 3600 an event stored at 10:00 is shown as 09:00; controlStart and
    // controlFinish add the bias again when reading.
    LoadValuesIntoTimeControls(m_event->allDay, m_event->start.addSecs(-m_biasSecs), m_event->finish.addSecs(-m_biasSecs));
    auto* states = comp<vcl::ComboBox>(QStringLiteral("icbShowTimeAs"));
    // A state beyond the layout's list is shown as no selection.
    states->setItemIndex(int(m_event->state) < states->items()->count() ? int(m_event->state) : -1);
    comp<vcl::CheckBox>(QStringLiteral("cbReminder"))->setChecked(m_event->reminder);
    auto* minutes = comp<vcl::ComboBox>(QStringLiteral("cbReminderMinutesBeforeStart"));
    minutes->setText(minutesToText(m_event->reminderMinutes));
    minutes->setEnabled(m_event->reminder);
    fillResources();
    m_initialising = was;
    try {
        OnLoadEvent(eventSender());
    } catch (const std::exception& e) {
        qWarning("OnLoadEvent: %s", e.what()); // the dialog still opens with what it loaded
    }
}

void TcxVmoSchedulerEventEditorForm::fillResources()
{
    auto* list = comp<vcl::ListBox>(QStringLiteral("cbResources"));
    list->clear();
    m_resourceIds.clear();
    if (!m_storage)
        return;
    for (const scheduler::Resource& r : m_storage->resources()) {
        if (r.id.isEmpty())
            continue;
        const bool used = m_event->resources.contains(r.id);
        // Hidden and read-only resources are left out unless the event already uses them. Those
        // must have a row, or SaveResourceID would drop them from the event.
        if ((!r.visible || r.readOnly) && !used)
            continue;
        list->items()->add(r.name.isEmpty() ? r.id : r.name);
        // Grows in step with the list, so row i of the control always belongs to id i;
        // SaveResourceID depends on this.
        m_resourceIds << r.id;
        if (used)
            list->setSelected(list->items()->count() - 1, true);
    }
}

void TcxVmoSchedulerEventEditorForm::LoadValuesIntoTimeControls(bool allDay, const QDateTime& start, const QDateTime& finish)
{
    const bool was = m_initialising;
    m_initialising = true;
    comp<vcl::DateTimePicker>(QStringLiteral("deStart"))->setDate(naive(start));
    comp<vcl::DateTimePicker>(QStringLiteral("teStart"))->setTime(naive(start));
    // An all-day event ends at midnight after its last day: one that covers 3 May finishes on 4
    // May at 00:00, and the picker shows 3 May. controlFinish adds the day back.
    comp<vcl::DateTimePicker>(QStringLiteral("deEnd"))->setDate(naive(allDay ? finish.addDays(-1) : finish));
    comp<vcl::DateTimePicker>(QStringLiteral("teEnd"))->setTime(naive(finish));
    comp<vcl::CheckBox>(QStringLiteral("cbAllDayEvent"))->setChecked(allDay);
    m_initialising = was;
}

QDateTime TcxVmoSchedulerEventEditorForm::controlStart() const
{
    const QTimeZone zone = m_storage ? m_storage->timeZone() : QTimeZone::systemTimeZone();
    const bool allDay = comp<vcl::CheckBox>(QStringLiteral("cbAllDayEvent"))->checked();
    const QDate d = comp<vcl::DateTimePicker>(QStringLiteral("deStart"))->date().date();
    const QTime t = allDay ? QTime(0, 0) : comp<vcl::DateTimePicker>(QStringLiteral("teStart"))->time().time();
    // Seconds are dropped, so times are edited to the minute. The digits are read in the storage's
    // time zone, or the system's without a storage, before the bias is added.
    return QDateTime(d, QTime(t.hour(), t.minute()), zone).addSecs(m_biasSecs);
}

QDateTime TcxVmoSchedulerEventEditorForm::controlFinish() const
{
    const QTimeZone zone = m_storage ? m_storage->timeZone() : QTimeZone::systemTimeZone();
    const bool allDay = comp<vcl::CheckBox>(QStringLiteral("cbAllDayEvent"))->checked();
    QDate d = comp<vcl::DateTimePicker>(QStringLiteral("deEnd"))->date().date();
    const QTime t = allDay ? QTime(0, 0) : comp<vcl::DateTimePicker>(QStringLiteral("teEnd"))->time().time();
    // The picker holds the last day covered, while the event needs the midnight after it.
    if (allDay)
        d = d.addDays(1);
    return QDateTime(d, QTime(t.hour(), t.minute()), zone).addSecs(m_biasSecs);
}

void TcxVmoSchedulerEventEditorForm::GetEditingEventTime(QDateTime& start, QDateTime& finish, int& state)
{
    start = controlStart();
    finish = controlFinish();
    state = comp<vcl::ComboBox>(QStringLiteral("icbShowTimeAs"))->itemIndex();
}

void TcxVmoSchedulerEventEditorForm::SaveResourceID()
{
    auto* list = comp<vcl::ListBox>(QStringLiteral("cbResources"));
    // The list is rebuilt from the selected rows, so each resource to be kept needs its row.
    m_event->resources.clear();
    for (int i = 0; i < m_resourceIds.size(); ++i)
        if (list->selected(i))
            m_event->resources << m_resourceIds[i];
}

// Copies only the fields whose controls the user touched. An untouched value keeps what the event
// holds, including details a control cannot show, such as seconds or a label colour without a
// label.
void TcxVmoSchedulerEventEditorForm::UpdateEventValuesFromControls()
{
    auto changed = [this](const char* name) { return m_changedControls.contains(QString::fromLatin1(name)); };
    if (changed("teSubject"))
        m_event->subject = comp<vcl::Edit>(QStringLiteral("teSubject"))->text();
    if (changed("teLocation"))
        m_event->location = comp<vcl::Edit>(QStringLiteral("teLocation"))->text();
    if (changed("meMessage"))
        m_event->message = comp<vcl::Memo>(QStringLiteral("meMessage"))->editor()->toPlainText();
    const bool timesChanged = changed("deStart") || changed("teStart") || changed("deEnd") || changed("teEnd")
        || changed("cbAllDayEvent");
    // After a series' recurrence was changed, the event already carries the times from the
    // recurrence dialog, and the controls must not overwrite them.
    if (timesChanged && (m_event->type != EventType::Pattern || !m_editSeries || !m_recurrenceChanged)) {
        // One touched date or time control is enough to take both ends, since moving one may have
        // moved the other.
        m_event->start = controlStart();
        m_event->finish = controlFinish();
        if (changed("cbAllDayEvent"))
            m_event->allDay = comp<vcl::CheckBox>(QStringLiteral("cbAllDayEvent"))->checked();
    }
    if (changed("icbShowTimeAs")) {
        const int state = comp<vcl::ComboBox>(QStringLiteral("icbShowTimeAs"))->itemIndex();
        // The list index is cast straight to the state, so -1 for no selection and rows past 3 are
        // kept out.
        if (state >= 0 && state <= 3)
            m_event->state = EventState(state);
    }
    if (changed("icbLabel")) {
        const int i = comp<vcl::ComboBox>(QStringLiteral("icbLabel"))->itemIndex();
        // The list rows follow the storage's labels in order; no valid row is stored as colour -1.
        m_event->labelColor = m_storage && i >= 0 && i < int(m_storage->labels().size()) ? m_storage->labels()[size_t(i)].color : -1;
    }
    if (GetResourcesPanelVisible() && changed("cbResources"))
        SaveResourceID();
    if (comp<vcl::Panel>(QStringLiteral("pnlReminder"))->isVisible()) {
        if (changed("cbReminder"))
            m_event->reminder = comp<vcl::CheckBox>(QStringLiteral("cbReminder"))->checked();
        if (changed("cbReminderMinutesBeforeStart"))
            if (const auto m = textToMinutes(comp<vcl::ComboBox>(QStringLiteral("cbReminderMinutesBeforeStart"))->text()))
                m_event->reminderMinutes = *m;
    }
    OnUpdateEvent(eventSender()); // an error here stops the save and keeps the dialog open (see closeQuery)
}

void TcxVmoSchedulerEventEditorForm::SetReadOnly(bool value)
{
    if (value == m_readOnly)
        return;
    m_readOnly = value;
    for (const char* name : { "pnlCaption", "pnlReminder", "pnlTime", "pnlResource", "btnCancel", "icbShowTimeAs", "icbLabel" })
        if (auto* c = comp<vcl::Control>(QString::fromLatin1(name)))
            c->setEnabled(!value);
    comp<vcl::Memo>(QStringLiteral("meMessage"))->setReadOnly(value);
    auto* del = comp<vcl::Button>(QStringLiteral("btnDelete"));
    // Turning read-only off does not bring the button back; that takes another SetAllowDelete.
    del->setEnabled(del->isEnabled() && !value);
}

void TcxVmoSchedulerEventEditorForm::SetAllowDelete(bool value)
{
    TcxVmoSchedulerCustomEventEditor::SetAllowDelete(value);
    comp<vcl::Button>(QStringLiteral("btnDelete"))->setEnabled(value);
}

void TcxVmoSchedulerEventEditorForm::SetAllowRecurrence(bool value)
{
    TcxVmoSchedulerCustomEventEditor::SetAllowRecurrence(value);
    comp<vcl::Panel>(QStringLiteral("pnlRecurrence"))->setVisible(value);
}

QString TcxVmoSchedulerEventEditorForm::GetRecurrenceDescription() const
{
    if (!m_event)
        return {};
    // The pattern's times and the pending recurrence go into a copy, so describing a series never
    // alters the event being edited.
    scheduler::Event e = *m_event;
    e.start = m_patternStart;
    e.finish = m_patternFinish;
    e.recurrence = m_recurrence;
    return recurrenceText(e);
}

void TcxVmoSchedulerEventEditorForm::RefreshRecurrenceInfo()
{
    comp<vcl::Label>(QStringLiteral("lbRecurrencePattern"))->setText(GetRecurrenceDescription());
}

// Brings panels and buttons in line with the current values after each edit that may affect them.
// While loading it does nothing.
void TcxVmoSchedulerEventEditorForm::CheckVisible()
{
    if (m_initialising || !m_event)
        return;
    comp<vcl::Panel>(QStringLiteral("pnlResource"))->setVisible(m_resourcesPanelVisible);
    // Editing a single event or occurrence shows the time controls; editing a series shows the
    // recurrence description in their place.
    const bool plain = m_event->type == EventType::Normal
        || ((m_event->type == EventType::Occurrence || m_event->type == EventType::Custom) && !m_editSeries);
    comp<vcl::Panel>(QStringLiteral("pnlTime"))->setVisible(plain);
    if (!plain)
        RefreshRecurrenceInfo();
    comp<vcl::Panel>(QStringLiteral("pnlRecurrenceInfo"))->setVisible(!plain);
    const bool allDay = comp<vcl::CheckBox>(QStringLiteral("cbAllDayEvent"))->checked();
    comp<vcl::DateTimePicker>(QStringLiteral("teStart"))->setVisible(!allDay);
    comp<vcl::DateTimePicker>(QStringLiteral("teEnd"))->setVisible(!allDay);
    const bool clear = CheckIntersection();
    comp<vcl::Panel>(QStringLiteral("pnlInformation"))->setVisible(!clear);
    // A conflict blocks OK and shows the information panel. FormCloseQuery relies on this button
    // state as well.
    comp<vcl::Button>(QStringLiteral("btnOk"))->setEnabled(clear);
}

void TcxVmoSchedulerEventEditorForm::ClearModifiedFlag()
{
    m_changedControls.clear();
    m_modified = false;
}

// Accepts an end equal to the start. An all-day event on a single date passes too, since
// controlFinish places its end one day later.
bool TcxVmoSchedulerEventEditorForm::IsValid()
{
    if (controlFinish() >= controlStart())
        return true;
    askEventQuestion(schedulerText("scxWrongTimeBounds"), MsgDlgType::mtWarning, mbOK);
    setActiveControl(comp<vcl::Control>(QStringLiteral("deEnd")));
    return false;
}

void TcxVmoSchedulerEventEditorForm::SetActiveControl()
{
    // An occurrence has no stored id of its own but is not new, so it does not start in the
    // subject field.
    const bool isNew = !m_event || (m_event->id <= 0 && m_event->type != EventType::Occurrence);
    const char* name = isNew ? "teSubject" : (comp<vcl::Memo>(QStringLiteral("meMessage"))->isEnabled() ? "meMessage" : "deStart");
    if (auto* c = comp<vcl::Control>(QString::fromLatin1(name)); c && c->isEnabled() && c->isVisible())
        setActiveControl(c);
}

int TcxVmoSchedulerEventEditorForm::ShowModal()
{
    // The options set after SetDefault take effect here, and focus is chosen afterwards because a
    // hidden or disabled control is not given it.
    CheckVisible();
    SetActiveControl();
    return TcxVmoSchedulerCustomEventEditor::ShowModal();
}

void TcxVmoSchedulerEventEditorForm::OnChanged(QObject*)
{
    m_modified = true;
    CheckVisible();
}

void TcxVmoSchedulerEventEditorForm::OnEventTimeChanged(QObject* sender)
{
    OnChanged(sender);
}

void TcxVmoSchedulerEventEditorForm::OnResourceIDChanged(QObject* sender)
{
    OnChanged(sender);
}

// Moves the end date by the event's whole days. An all-day event on 5 and 6 May lasts 2 days; with
// the start moved to 8 May, the end picker gets 8 + 2 - 1, that is 9 May.
void TcxVmoSchedulerEventEditorForm::StartDateChanged(QObject*)
{
    const bool allDay = comp<vcl::CheckBox>(QStringLiteral("cbAllDayEvent"))->checked();
    const QDate start = comp<vcl::DateTimePicker>(QStringLiteral("deStart"))->date().date();
    const qint64 days = m_durationSecs / kDaySecs;
    m_initialising = true;
    comp<vcl::DateTimePicker>(QStringLiteral("deEnd"))->setDate(QDateTime(start.addDays(days - (allDay ? 1 : 0)), QTime(0, 0)));
    m_initialising = false;
    // The flag above kept the end date's handler from recording the change, so its name is added
    // by hand.
    m_changedControls.insert(QStringLiteral("deEnd"));
    m_durationSecs = controlStart().secsTo(controlFinish());
    CheckVisible();
}

void TcxVmoSchedulerEventEditorForm::cbAllDayEventPropertiesChange(QObject*)
{
    const bool allDay = comp<vcl::CheckBox>(QStringLiteral("cbAllDayEvent"))->checked();
    if (m_event)
        m_event->allDay = allDay;
    m_modified = true;
    CheckVisible();
}

void TcxVmoSchedulerEventEditorForm::cbReminderClick(QObject*)
{
    // A reminder has no bearing on conflicts or panels, so CheckVisible is not needed.
    m_modified = true;
    comp<vcl::ComboBox>(QStringLiteral("cbReminderMinutesBeforeStart"))
        ->setEnabled(comp<vcl::CheckBox>(QStringLiteral("cbReminder"))->checked());
}

bool TcxVmoSchedulerEventEditorForm::cbReminderMinutesBeforeStartPropertiesValidate(QString& text)
{
    const auto minutes = textToMinutes(text);
    if (!minutes) {
        askEventQuestion(schedulerText("scxInvalidNumber"), MsgDlgType::mtError, mbOK);
        return false;
    }
    // Replaces what was typed with the standard form: "1.5 h" becomes "90 minutes" and "60"
    // becomes "1 hour".
    text = minutesToText(*minutes);
    return true;
}

// Hands the event to the recurrence dialog, which edits it in place, and acts on the result: 1
// makes it a series with the new recurrence, 3 makes it a plain event, and 0 counts as no change.
void TcxVmoSchedulerEventEditorForm::btnRecurrenceClick(QObject*)
{
    if (!recurrenceEditor || !m_event)
        return;
    if (m_event->type != EventType::Normal) {
        m_event->start = m_patternStart;
        m_event->finish = m_patternFinish;
    } else {
        m_event->allDay = comp<vcl::CheckBox>(QStringLiteral("cbAllDayEvent"))->checked();
        m_event->start = controlStart().addSecs(-m_biasSecs);
        m_event->finish = controlFinish().addSecs(-m_biasSecs);
    }
    m_event->recurrence = m_recurrence;
    // Asked before the dialog because pattern() goes by the event's type, which changes below.
    const bool hadPattern = pattern() != nullptr;
    const int result = recurrenceEditor(*m_event, m_readOnly);
    if (result == 1) {
        m_event->type = EventType::Pattern;
        LoadValuesIntoTimeControls(m_event->allDay, m_event->start.addSecs(-m_biasSecs), m_event->finish.addSecs(-m_biasSecs));
        m_patternStart = m_event->start;
        m_patternFinish = m_event->finish;
        m_recurrence = m_event->recurrence;
        m_recurrenceChanged = true;
        m_hasExceptions = false;
        m_editSeries = true;
    } else if (result == 3) {
        m_event->type = EventType::Normal;
        m_recurrence = {};
        m_editSeries = false;
        // Marks the times as touched, so that the plain event takes its start and finish from the
        // controls even if the user changed no date.
        m_changedControls.insert(QStringLiteral("deStart"));
        if (hadPattern)
            m_recurrenceChanged = true;
    }
    m_modified = !m_readOnly && (m_modified || result != 0);
    CheckVisible();
}

// Only notes what to delete and ends the dialog with result 3; DeleteEvent does the work after the
// dialog has closed. A callback that returns false stops it here.
void TcxVmoSchedulerEventEditorForm::btnDeleteClick(QObject*)
{
    if (!m_event || (m_deleteCallback && !m_deleteCallback(*m_event)))
        return;
    if (m_event->type == EventType::Pattern) {
        m_deleteSeries = true;
    } else if (hasPattern(*m_event)) {
        if (m_editSeries) {
            m_deleteSeries = true;
        } else {
            const int answer = askEventQuestion(schedulerText("scxDeleteOccurrenceOrSeries").arg(m_event->subject), MsgDlgType::mtConfirmation,
                                   mbYesNoCancel);
            if (answer != mrYes && answer != mrNo)
                return;
            // No means the whole series, Yes just this occurrence, in line with the question asked
            // on opening.
            m_deleteSeries = answer == mrNo;
        }
    }
    setModalResult(3);
}

void TcxVmoSchedulerEventEditorForm::btnFindTimeClick(QObject*)
{
    FindAvailableTime();
    CheckVisible();
}

void TcxVmoSchedulerEventEditorForm::FormActivate(QObject*)
{
    if (m_openRecurrenceFirst && !m_activatedOnce) {
        // Set before the click because the form may be activated again when the recurrence dialog
        // closes, which would open it a second time.
        m_activatedOnce = true;
        btnRecurrenceClick(this);
    }
}

void TcxVmoSchedulerEventEditorForm::FormCloseQuery(QObject*, bool& canClose)
{
    const int mr = modalResult();
    // No question is asked for OK, when nothing was changed, or on cancel while a conflict has
    // disabled OK and saving is not possible anyway.
    canClose = mr == mrOk || !m_modified || (mr == mrCancel && !comp<vcl::Button>(QStringLiteral("btnOk"))->isEnabled());
    if (!canClose) {
        if (mr == 3) {
            canClose = askEventQuestion(schedulerText("scxDeleteConfirmation"), MsgDlgType::mtWarning, mbYesNo) == mrYes;
        } else if (mr == mrCancel) {
            const int answer = askEventQuestion(schedulerText("scxExitConfirmation"), MsgDlgType::mtWarning, mbYesNoCancel);
            // Yes saves, No discards, and Cancel stays in the dialog. Yes turns the result into
            // OK, so closeQuery then saves as if OK had been pressed.
            canClose = answer == mrYes || answer == mrNo;
            if (answer == mrYes) {
                if (m_event && m_event->type == EventType::Normal && pattern())
                    m_recurrenceChanged = true;
                setModalResult(mrOk);
            }
        }
        if (!canClose)
            setModalResult(mrNone);
    }
    // Tested after the questions, so that an OK that came from answering Yes has its times checked
    // too.
    if (canClose && modalResult() == mrOk)
        canClose = IsValid();
}

bool TcxVmoSchedulerEventEditorForm::closeQuery()
{
    bool canClose = true;
    FormCloseQuery(this, canClose);
    if (!canClose)
        return false;
    if (modalResult() == mrOk) {
        // A script's write-back that fails keeps the dialog open, nothing posted.
        try {
            SaveChanges();
            // Tells ApplyChanges that the save is done; without it the event would be posted
            // twice.
            m_posted = true;
        } catch (const std::exception& e) {
            askEventQuestion(QString::fromUtf8(e.what()), MsgDlgType::mtError, mbOK);
            return false;
        }
    }
    return vcl::Form::closeQuery();
}

void TcxVmoSchedulerEventEditorForm::ApplyChanges()
{
    switch (modalResult()) {
    case mrOk:
        // Covers an OK result for which closeQuery has not already saved.
        if (!m_posted)
            SaveChanges();
        break;
    case mrCancel:
        // Makes cxShowEventEditorEx report discarded edits as no change.
        m_modified = false;
        break;
    case 3:
        DeleteEvent();
        break;
    default:
        break;
    }
    // Cleared for the next showing of the same form.
    m_posted = false;
}

} // namespace vmo::templates
