#pragma once
// The scheduler's script side: TcxSchedulerStorage, the component that holds a storage of
// events (kept in a file, or in the back-end the application sets) and fires its reminders;
// TcxSchedulerEvent, one event of it as scripts see it (an edit copy, written back by Post);
// TcxSchedulerEventEditInfo, the request to open the event dialog on such an event.

#include "platform/scheduler/event_text.h"
#include "platform/scheduler/reminders.h"
#include "platform/scheduler/storage.h"
#include "platform/vcl/component.h"
#include "platform/vcl/event.h"

#include <QHash>
#include <QPointer>

#include <memory>

class QTimer;

namespace vmo::templates {

class TcxSchedulerStorage;
class ReminderWindow;

class TcxSchedulerEvent : public QObject {
    Q_OBJECT
public:
    TcxSchedulerEvent(TcxSchedulerStorage* storage, const scheduler::Event& e);

    TcxSchedulerStorage* storage() const { return m_storage.data(); }
    // The edit copy, taken again from the storage while nothing was changed in it.
    scheduler::Event& event();
    // The copy for an editor: it stays as the editor leaves it until Post, Cancel or adopt.
    scheduler::Event& edit() { return change(); }
    // The dialog or a script wrote it into the storage under that id: follow the stored event.
    void adopt(qint64 id);

    qint64 id() { return event().id; }
    int eventType() { return int(event().type); }
    qint64 parentId() { return event().parentId; }
    int recurrenceIndex() { return event().recurrenceIndex; }
    bool isRecurring() { return event().isRecurring(); }
    QString caption() { return event().subject; }
    void setCaption(const QString& v) { change().subject = v; }
    QString location() { return event().location; }
    void setLocation(const QString& v) { change().location = v; }
    QString message() { return event().message; }
    void setMessage(const QString& v) { change().message = v; }
    QDateTime start() { return event().start; }
    void setStart(const QDateTime& v);
    QDateTime finish() { return event().finish; }
    void setFinish(const QDateTime& v);
    bool allDay() { return event().allDay; }
    void setAllDay(bool v) { change().allDay = v; }
    int state() { return int(event().state); }
    void setState(int v);
    int labelColor() { return event().labelColor; }
    void setLabelColor(int v) { change().labelColor = v; }
    bool reminder() { return event().reminder; }
    void setReminder(bool v) { change().reminder = v; }
    int reminderMinutes() { return event().reminderMinutes; }
    void setReminderMinutes(int v);
    // The first resource (empty: none); setting one replaces them all.
    QString resourceId() { return event().resources.value(0); }
    void setResourceId(const QString& v);
    void ShareWithResource(const QString& id);
    bool IsSharedWithResource(const QString& id) { return event().resources.contains(id); }
    // Kind 0 daily, 1 weekly (WeekDays: Monday 1 ... Sunday 64), 2 monthly, 3 yearly on the
    // start's day; Count 0 repeats without end. A plain event becomes a series.
    void SetRecurrence(int kind, int periodicity, int weekDays, int count);
    void RemoveRecurrence();

    // Writes the copy into the storage (an occurrence becomes a changed occurrence).
    void Post();
    // Removes it (a series with its occurrences; an occurrence becomes a deleted one).
    void Delete();
    // Drops the changes of the copy.
    void Cancel() { m_changed = false; }

private:
    scheduler::Event& change();
    scheduler::Storage& need() const;

    QPointer<TcxSchedulerStorage> m_storage;
    scheduler::Event m_event;
    bool m_changed = false;
};

class TcxSchedulerEventEditInfo : public QObject {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TcxSchedulerEventEditInfo(QObject* parent = nullptr) : QObject(parent) { }

    TcxSchedulerEvent* event() const { return m_event.data(); }
    void setEvent(TcxSchedulerEvent* e) { m_event = e; }

    bool allowDelete = true;
    bool allowHiddenEvents = false;
    double biasTime = 0; // days, as a date-time difference
    bool intersection = true;
    bool forcePatternEditing = false;
    bool readOnly = false;
    bool recurrenceNewEvent = false;
    bool recurrenceButton = true;
    bool showResources = true;

private:
    QPointer<TcxSchedulerEvent> m_event;
};

class TcxSchedulerStorage : public vcl::Component {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TcxSchedulerStorage(QObject* owner = nullptr);
    ~TcxSchedulerStorage() override;

    scheduler::Storage& storage() { return m_storage; }

    // A file keeps the events (loaded when set, written after every change); empty: the
    // events live in memory only, unless the application set a back-end.
    QString fileName() const { return m_fileName; }
    void setFileName(const QString& name);
    // Another place for the events (a database table); replaces the file.
    void setBackend(std::unique_ptr<scheduler::Backend> backend);

    bool remindersActive() const { return m_remindersActive; }
    void setRemindersActive(bool on);

    // Scripts.
    int eventCount() const { return int(m_storage.events().size()); }
    TcxSchedulerEvent* Events(int index);
    TcxSchedulerEvent* FindEvent(int64_t id);
    // A new event, stored once posted.
    TcxSchedulerEvent* CreateEvent();
    // The events shown between the two times (occurrences of series included); their count.
    int GetOccurrences(const QDateTime& from, const QDateTime& to);
    TcxSchedulerEvent* Occurrences(int index);
    void AddResource(const QString& id, const QString& name);
    int resourceCount() const { return int(m_storage.resources().size()); }
    void AddLabel(const QString& caption, int color);
    void Clear();
    // Reads the events again from the file or back-end.
    void Refresh();
    // Shows the reminders due now (the reminder window, unless OnAlertReminder handles one).
    void CheckReminders();

    // A script object for the event (one per stored event or occurrence).
    TcxSchedulerEvent* wrap(const scheduler::Event& e);
    // The object stands for its stored event from now on (unless another already does).
    void remember(TcxSchedulerEvent* event);
    // After a change of the events: written to the file or back-end, views repaint,
    // reminders are checked.
    void changed();

    scheduler::ReminderTracker& reminders() { return m_reminders; }
    ReminderWindow* reminderWindow() const { return m_window.get(); }
    // Opens the event of a reminder ("Open Item"): the views' editing, else the dialog.
    std::function<void(TcxSchedulerEvent*)> openEvent;

    vcl::Event<QObject*, QObject*, bool> OnAlertReminder; // (Sender; Event; var Handled)
    vcl::Event<QObject*> OnChanged;

    void loaded() override;

signals:
    void eventsChanged();

private:
    void load();
    void save();
    void dismissed(const scheduler::Reminder& r);

    scheduler::Storage m_storage;
    QString m_fileName;
    std::unique_ptr<scheduler::Backend> m_backend;
    bool m_ownBackend = false; // the file's, not the application's
    bool m_remindersActive = true;
    scheduler::ReminderTracker m_reminders;
    QTimer* m_timer = nullptr;
    std::unique_ptr<ReminderWindow> m_window;
    QHash<qint64, QPointer<TcxSchedulerEvent>> m_byId;
    QHash<QPair<qint64, int>, QPointer<TcxSchedulerEvent>> m_byOccurrence;
    std::vector<scheduler::Event> m_occurrences;
};

} // namespace vmo::templates
