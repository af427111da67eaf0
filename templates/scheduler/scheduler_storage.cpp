/*
 * Gives scripts access to the events and keeps the inner storage, the file or back-end, the views
 * and the script objects in step. An event object is an edit copy: it follows the stored event
 * until a setter marks it changed, and Post writes it and makes it follow again. Post, Delete,
 * Clear and a stored dismissal end in changed(), which saves, signals the views and then tells the
 * script. wrap() hands out the script objects and finds an existing one again by its key. A timer
 * runs CheckReminders, which offers due reminders to the script and lists the unhandled ones in
 * the reminder window.
 */
#include "templates/scheduler/scheduler_storage.h"

#include "templates/reports/report_files.h"
#include "templates/scheduler/reminder_window.h"
#include "templates/scheduler/scheduler_control.h"

#include "platform/rtti/binding.h"

#include <QTimer>

namespace vmo::templates {

using scheduler::Event;
using scheduler::EventType;

namespace {

// The process clock as it is at each reading, so that a clock a test installs later counts.
class ProcessClock final : public Clock {
public:
    QDateTime now() const override { return Clock::current().now(); }
    std::chrono::milliseconds monotonic() const override { return Clock::current().monotonic(); }
};

const Clock& processClock()
{
    // Static, so the reference handed to each storage's reminder tracker stays valid after the
    // call.
    static const ProcessClock clock;
    return clock;
}

rtti::Error listIndexError(int index) { return rtti::Error(QStringLiteral("List index out of bounds (%1)").arg(index)); }

} // namespace

// ---- TcxSchedulerEvent ----

TcxSchedulerEvent::TcxSchedulerEvent(TcxSchedulerStorage* storage, const Event& e) : QObject(storage), m_storage(storage), m_event(e) { }

scheduler::Storage& TcxSchedulerEvent::need() const
{
    // Getters do without this check: event() falls back to the last copy when the storage is gone.
    if (!m_storage)
        throw rtti::Error(QStringLiteral("The event's storage is gone"));
    return m_storage->storage();
}

Event& TcxSchedulerEvent::event()
{
    // Occurrences are left out because they belong to a series and are not looked up by an id of
    // their own. If the stored event was removed, find gives null and the last copy stays.
    if (!m_changed && m_storage && m_event.id > 0 && m_event.type != EventType::Occurrence)
        if (const Event* stored = m_storage->storage().find(m_event.id))
            m_event = *stored;
    return m_event;
}

Event& TcxSchedulerEvent::change()
{
    // Must come before the flag: event() takes the stored state again only while m_changed is
    // false, so the edit starts from the current values.
    event();
    m_changed = true;
    return m_event;
}

void TcxSchedulerEvent::adopt(qint64 id)
{
    // Cleared first, since remember() calls event(), which would skip the stored state for a
    // changed copy.
    m_changed = false;
    if (!m_storage)
        return;
    if (const Event* stored = m_storage->storage().find(id)) {
        m_event = *stored;
        m_storage->remember(this); // FindEvent gives this object from now on
    }
}

void TcxSchedulerEvent::setStart(const QDateTime& v)
{
    if (!v.isValid())
        throw rtti::Error(QStringLiteral("Invalid start time"));
    // Keeps the date and clock time and replaces the zone without converting: 09:00 from a script
    // stays 09:00 in the storage's zone.
    change().start = QDateTime(v.date(), v.time(), need().timeZone());
}

void TcxSchedulerEvent::setFinish(const QDateTime& v)
{
    if (!v.isValid())
        throw rtti::Error(QStringLiteral("Invalid finish time"));
    change().finish = QDateTime(v.date(), v.time(), need().timeZone());
}

void TcxSchedulerEvent::setState(int v)
{
    if (v < 0 || v > 3)
        throw rtti::Error(QStringLiteral("Invalid event state %1").arg(v));
    change().state = scheduler::EventState(v);
}

void TcxSchedulerEvent::setReminderMinutes(int v)
{
    if (v < 0)
        throw rtti::Error(QStringLiteral("Invalid reminder time %1").arg(v));
    change().reminderMinutes = v;
}

void TcxSchedulerEvent::setResourceId(const QString& v)
{
    Event& e = change();
    e.resources.clear();
    if (!v.isEmpty())
        e.resources << v;
}

void TcxSchedulerEvent::ShareWithResource(const QString& id)
{
    Event& e = change();
    // An empty or already listed id adds nothing, though change() has marked the copy as changed
    // by then.
    if (!id.isEmpty() && !e.resources.contains(id))
        e.resources << id;
}

void TcxSchedulerEvent::SetRecurrence(int kind, int periodicity, int weekDays, int count)
{
    if (kind < 0 || kind > 3)
        throw rtti::Error(QStringLiteral("Invalid recurrence kind %1").arg(kind));
    Event& e = change();
    if (e.type == EventType::Occurrence || e.type == EventType::Custom)
        throw rtti::Error(QStringLiteral("An occurrence has no recurrence of its own; change its series"));
    scheduler::RecurrenceInfo r;
    r.kind = scheduler::RecurrenceKind(kind);
    r.periodicity = std::max(periodicity, 1);
    r.weekDays = uint8_t(weekDays & 0x7F);
    // A weekly series without days repeats on the weekday of its start: for a Wednesday,
    // dayOfWeek() is 3 and the mask becomes 1 << 2, which is 4.
    if (r.kind == scheduler::RecurrenceKind::Weekly && r.weekDays == 0 && e.start.isValid())
        r.weekDays = uint8_t(1 << (e.start.date().dayOfWeek() - 1));
    r.dayNumber = e.start.isValid() ? e.start.date().day() : 1;
    r.month = e.start.isValid() ? e.start.date().month() : 1;
    r.end = count > 0 ? scheduler::RecurrenceEnd::Count : scheduler::RecurrenceEnd::Forever;
    r.count = std::max(count, 0);
    // Validated before the event is touched, so a refused rule leaves its type and recurrence as
    // they were.
    if (const QString why = r.validate(e.start.date()); !why.isEmpty())
        throw rtti::Error(why);
    e.type = EventType::Pattern;
    e.recurrence = r;
}

void TcxSchedulerEvent::RemoveRecurrence()
{
    Event& e = change();
    if (e.type == EventType::Pattern)
        e.type = EventType::Normal;
    e.recurrence = {};
}

void TcxSchedulerEvent::Post()
{
    scheduler::Storage& s = need();
    Event& e = event();
    if (!e.start.isValid() || !e.finish.isValid())
        throw rtti::Error(QStringLiteral("The event has no start or finish"));
    // Equal times pass, so an event of zero length can be posted.
    if (e.finish < e.start)
        throw rtti::Error(QStringLiteral("The event finishes before it starts"));
    const qint64 id = s.post(e);
    // Before changed(), so that the views and scripts it calls see this object under its stored
    // id. An occurrence may have received a new id here.
    adopt(id);
    m_storage->changed();
}

void TcxSchedulerEvent::Delete()
{
    scheduler::Storage& s = need();
    const Event e = event();
    // An occurrence goes on whatever its id is, because deleting it is recorded in the storage as
    // a deleted occurrence.
    if (e.id <= 0 && e.type != EventType::Occurrence)
        return; // never stored
    s.remove(e);
    m_changed = false;
    m_storage->changed();
}

// ---- TcxSchedulerStorage ----

TcxSchedulerStorage::TcxSchedulerStorage(QObject* owner)
    : vcl::Component(owner), m_reminders(m_storage, processClock()), m_timer(new QTimer(this))
{
    // Often enough that a reminder shows within its minute.
    m_timer->setInterval(15000);
    connect(m_timer, &QTimer::timeout, this, [this] { vcl::guarded(this, [this] { CheckReminders(); }); });
    // Runs from the start, matching the initial value of m_remindersActive.
    m_timer->start();
}

TcxSchedulerStorage::~TcxSchedulerStorage() = default;

void TcxSchedulerStorage::setFileName(const QString& name)
{
    const QString path = scriptPath(name);
    // Kept even when the application's back-end stays in use, so fileName() reports the name that
    // was set.
    m_fileName = path;
    if (!m_ownBackend && m_backend)
        return; // the application's back-end stays
    m_backend = path.isEmpty() ? nullptr : std::make_unique<scheduler::FileBackend>(path);
    m_ownBackend = bool(m_backend);
    // While the component is loading, reading waits for loaded(). Otherwise the new file replaces
    // the events at once, and an empty name clears them.
    if (!loading())
        load();
}

void TcxSchedulerStorage::setBackend(std::unique_ptr<scheduler::Backend> backend)
{
    m_backend = std::move(backend);
    // Marks the back-end as the application's, so that a later setFileName does not replace it.
    m_ownBackend = false;
    if (!loading())
        load();
}

void TcxSchedulerStorage::setRemindersActive(bool on)
{
    m_remindersActive = on;
    if (on) {
        m_timer->start();
    } else {
        m_timer->stop();
        // Hiding keeps the window's list; the next add() shows it again.
        if (m_window)
            m_window->hide();
    }
}

void TcxSchedulerStorage::loaded()
{
    vcl::Component::loaded();
    // Without a back-end load() would clear the storage, so events held in memory are left alone.
    if (m_backend)
        load();
}

void TcxSchedulerStorage::load()
{
    if (m_backend)
        m_backend->load(m_storage);
    else
        m_storage.clear();
    // Reading is not a change made by the user or a script: nothing is saved and OnChanged does
    // not fire.
    emit eventsChanged();
}

void TcxSchedulerStorage::save()
{
    if (m_backend)
        m_backend->save(m_storage);
}

void TcxSchedulerStorage::changed()
{
    // Views follow even when writing fails; the failure reaches the caller.
    try {
        save();
    } catch (...) {
        emit eventsChanged();
        // Leaves before OnChanged, so scripts are told of a change only after it was saved.
        throw;
    }
    emit eventsChanged();
    OnChanged(static_cast<QObject*>(this));
}

TcxSchedulerEvent* TcxSchedulerStorage::wrap(const Event& e)
{
    if (e.id > 0 && e.type != EventType::Occurrence) {
        // The pointer turns null when the object is destroyed, and the next call makes a new one.
        // An object still alive is returned as it is, with any unsaved edits, and e is not copied
        // into it.
        QPointer<TcxSchedulerEvent>& slot = m_byId[e.id];
        if (!slot)
            slot = new TcxSchedulerEvent(this, e);
        return slot;
    }
    if (e.type == EventType::Occurrence) {
        QPointer<TcxSchedulerEvent>& slot = m_byOccurrence[qMakePair(e.parentId, e.recurrenceIndex)];
        // Once posted, an occurrence's object follows a stored event and is no longer of type
        // Occurrence, so the slot needs a fresh object.
        if (!slot || slot->event().type != EventType::Occurrence)
            slot = new TcxSchedulerEvent(this, e);
        return slot;
    }
    // An event without an id has no key to be found by: each call makes another object, owned by
    // the storage as its parent.
    return new TcxSchedulerEvent(this, e);
}

void TcxSchedulerStorage::remember(TcxSchedulerEvent* event)
{
    const Event& e = event->event();
    if (e.id <= 0)
        return;
    QPointer<TcxSchedulerEvent>& slot = m_byId[e.id];
    // An object already handed out for this id keeps its place, so references held by scripts stay
    // the ones FindEvent returns.
    if (!slot)
        slot = event;
}

TcxSchedulerEvent* TcxSchedulerStorage::Events(int index)
{
    if (index < 0 || index >= eventCount())
        throw listIndexError(index);
    return wrap(m_storage.events()[size_t(index)]);
}

TcxSchedulerEvent* TcxSchedulerStorage::FindEvent(int64_t id)
{
    const Event* e = m_storage.find(id);
    return e ? wrap(*e) : nullptr;
}

TcxSchedulerEvent* TcxSchedulerStorage::CreateEvent()
{
    Event e;
    const QDateTime now = Clock::current().now();
    // The next full hour: at 14:37 the event starts at 15:00 and finishes at 15:30. From 23:00 on,
    // addSecs carries it into the next day.
    e.start = QDateTime(now.date(), QTime(now.time().hour(), 0), m_storage.timeZone()).addSecs(3600);
    e.finish = e.start.addSecs(1800);
    return new TcxSchedulerEvent(this, e);
}

int TcxSchedulerStorage::GetOccurrences(const QDateTime& from, const QDateTime& to)
{
    const QTimeZone zone = m_storage.timeZone();
    // The result is a snapshot that Occurrences(index) reads until the next call. The bounds are
    // taken as clock times in the storage's zone, as in setStart.
    m_occurrences = m_storage.occurrences(QDateTime(from.date(), from.time(), zone), QDateTime(to.date(), to.time(), zone));
    return int(m_occurrences.size());
}

TcxSchedulerEvent* TcxSchedulerStorage::Occurrences(int index)
{
    if (index < 0 || index >= int(m_occurrences.size()))
        throw listIndexError(index);
    return wrap(m_occurrences[size_t(index)]);
}

void TcxSchedulerStorage::AddResource(const QString& id, const QString& name)
{
    if (id.isEmpty())
        throw rtti::Error(QStringLiteral("A resource needs an identifier"));
    // A known id gets the new name instead of a second entry.
    for (scheduler::Resource& r : m_storage.resources())
        if (r.id == id) {
            r.name = name;
            return;
        }
    m_storage.resources().push_back({ id, name, true, false });
}

void TcxSchedulerStorage::AddLabel(const QString& caption, int color) { m_storage.labels().push_back({ caption, color }); }

void TcxSchedulerStorage::Clear()
{
    m_storage.clear();
    // Drops what the tracker remembers of reminders for the removed events.
    m_reminders.reset();
    // Saves the emptied storage, so the events leave the file or back-end too.
    changed();
}

void TcxSchedulerStorage::Refresh()
{
    load();
}

void TcxSchedulerStorage::CheckReminders()
{
    // The designer shows the component, not its application's reminders.
    if (!m_remindersActive || designing())
        return;
    std::vector<scheduler::Reminder> shown;
    for (scheduler::Reminder& r : m_reminders.takeDue()) {
        bool handled = false;
        if (OnAlertReminder.assigned())
            OnAlertReminder(static_cast<QObject*>(this), static_cast<QObject*>(wrap(r.event)), handled);
        // A reminder the script handled stays out of the window; without a handler the flag
        // remains false and the window gets it.
        if (!handled)
            shown.push_back(std::move(r));
    }
    if (shown.empty())
        return;
    if (!m_window) {
        // Made at the first reminder that needs it and kept for later ones. The callbacks may
        // capture this because the storage owns the window.
        m_window = std::make_unique<ReminderWindow>();
        // Buttons of the window: errors go to the application's handler, never through Qt.
        m_window->onDismiss = [this](const scheduler::Reminder& r) { vcl::guarded(this, [&] { dismissed(r); }); };
        m_window->onSnooze = [this](const scheduler::Reminder& r, int minutes) { m_reminders.snooze(r, minutes); };
        m_window->onOpen = [this](const scheduler::Reminder& r) {
            vcl::guarded(this, [&] {
                TcxSchedulerEvent* e = wrap(r.event);
                // Set while a scheduler control is attached; its EditEvent then also fires the
                // script's editing events.
                if (openEvent) {
                    openEvent(e);
                    return;
                }
                // No view to edit it: the built-in event dialog.
                std::unique_ptr<TcxVmoSchedulerEventEditorForm> form(TcxVmoSchedulerEventEditorForm::create());
                TcxSchedulerEventEditInfo request;
                request.setEvent(e);
                bool modified = false;
                // With no scheduler there is no OnBeforeDeleting to ask, so a delete in the dialog
                // is allowed.
                ShowEventEditor(*form, nullptr, request, modified);
            });
        };
    }
    m_window->add(shown);
}

void TcxSchedulerStorage::dismissed(const scheduler::Reminder& r)
{
    m_reminders.dismiss(r);
    // A plain event keeps the dismissal in its stored flag, so that it is not reminded of
    // after the next start either; occurrences share their series' flag.
    if (r.event.type != EventType::Normal)
        return;
    // The start must still match the reminder's. If the event was moved from 10:00 to 15:00 while
    // the window listed it, its flag stays on for the new time.
    if (const Event* stored = m_storage.find(r.event.id); stored && stored->reminder && stored->start == r.event.start) {
        // Changes a copy and posts it, so the flag reaches the storage through the same call as
        // other edits.
        Event off = *stored;
        off.reminder = false;
        m_storage.post(off);
        changed();
    }
}

} // namespace vmo::templates
