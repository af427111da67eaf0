/*
 * Ties a scheduler view to an event storage. The view's callbacks turn double clicks and drags
 * into script events, dialog runs and storage writes, and the storage's eventsChanged signal makes
 * the view refresh. Double clicks, new events and opened reminders meet in EditEvent, which asks
 * the script and then hands over to ShowEventEditor. That function runs the dialog and afterwards
 * brings the event object back in line with the storage. The storage can go away before the
 * control, so its pointer is checked before use.
 */
#include "templates/scheduler/scheduler_control.h"

#include <memory>

namespace vmo::templates {

using scheduler::Event;

TcxScheduler::TcxScheduler(QObject* owner) : vcl::Control(owner, new scheduler::SchedulerView()), m_view(static_cast<scheduler::SchedulerView*>(widget()))
{
    m_view->resize(400, 300);
    m_view->setHours(m_firstHour, m_lastHour);
    m_view->onEditEvent = [this](const Event& e) {
        if (designing() || !m_storage)
            return;
        vcl::guarded(this, [&] { EditEvent(m_storage->wrap(e)); });
    };
    m_view->onNewEvent = [this](const QDateTime& start) {
        if (designing() || !m_storage)
            return;
        vcl::guarded(this, [&] {
            TcxSchedulerEvent* e = m_storage->CreateEvent();
            e->setStart(start);
            // A double click at 10:00 gives an event until 11:00 in the month view and until 10:30
            // in the others.
            e->setFinish(start.addSecs(m_view->viewMode() == scheduler::ViewMode::Month ? 3600 : 1800));
            EditEvent(e);
            if (e->id() <= 0)
                e->deleteLater(); // not stored: nobody holds it
        });
    };
    m_view->onEventMoved = [this](const Event& e) {
        if (!m_storage)
            return;
        vcl::guarded(this, [&] {
            // changed() saves and signals but alters no event, so the move must already be in the
            // storage here. If saving throws, OnAfterDragEvent does not fire.
            m_storage->changed();
            OnAfterDragEvent(static_cast<QObject*>(this), static_cast<QObject*>(m_storage->wrap(e)));
        });
    };
}

TcxScheduler::~TcxScheduler()
{
    // The callback captured this control; left in place, a later "Open Item" would call into a
    // destroyed object.
    if (m_storage)
        m_storage->openEvent = nullptr;
}

void TcxScheduler::setStorage(TcxSchedulerStorage* storage)
{
    if (storage == m_storage)
        return;
    if (m_storage) {
        disconnect(m_storageConn);
        m_storage->openEvent = nullptr;
    }
    m_storage = storage;
    if (storage) {
        // Asks for the Remove notification, on which the view lets go of the storage.
        storage->freeNotification(this);
        m_storageConn = connect(storage, &TcxSchedulerStorage::eventsChanged, m_view, &scheduler::SchedulerView::refresh);
        // "Open Item" of a reminder edits the event as a double click here would.
        storage->openEvent = [this](TcxSchedulerEvent* e) { EditEvent(e); };
    }
    m_view->setStorage(storage ? &storage->storage() : nullptr);
}

void TcxScheduler::notification(vcl::Component* component, vcl::Operation operation)
{
    vcl::Control::notification(component, operation);
    if (operation == vcl::Operation::Remove && component == m_storage) {
        m_storage = nullptr;
        m_view->setStorage(nullptr);
    }
}

void TcxScheduler::setViewMode(int mode)
{
    // Checked before the cast, so that no number outside 0 to 3 becomes a ViewMode.
    if (mode < 0 || mode > 3)
        throw rtti::Error(QStringLiteral("Invalid view mode %1").arg(mode));
    m_view->setViewMode(scheduler::ViewMode(mode));
}

QDateTime TcxScheduler::selectedDate() const { return QDateTime(m_view->date(), QTime(0, 0)); }

void TcxScheduler::setSelectedDate(const QDateTime& date)
{
    if (date.isValid())
        m_view->setDate(date.date());
}

void TcxScheduler::setFirstHour(int hour)
{
    m_firstHour = std::clamp(hour, 0, 23);
    // The shown span keeps at least one hour: with 7 to 20, a first hour of 21 moves the last one
    // to 22.
    m_lastHour = std::max(m_lastHour, m_firstHour + 1);
    m_view->setHours(m_firstHour, m_lastHour);
}

void TcxScheduler::setLastHour(int hour)
{
    // Limited by the current first hour: with 7, a last hour of 5 becomes 8. As the first hour is
    // at most 23, the lower bound cannot pass 24.
    m_lastHour = std::clamp(hour, m_firstHour + 1, 24);
    m_view->setHours(m_firstHour, m_lastHour);
}

void TcxScheduler::Refresh() { m_view->refresh(); }

bool TcxScheduler::EditEvent(TcxSchedulerEvent* event)
{
    if (!event || !m_storage)
        return false;
    bool allow = true;
    OnBeforeEditing(static_cast<QObject*>(this), static_cast<QObject*>(event), allow);
    if (!allow)
        return false; // the script edits it itself, or not at all
    std::unique_ptr<TcxVmoSchedulerEventEditorForm> form(TcxVmoSchedulerEventEditorForm::create());
    TcxSchedulerEventEditInfo info;
    info.setEvent(event);
    bool modified = false;
    const bool ok = ShowEventEditor(*form, this, info, modified);
    // Fires after a cancelled dialog too, but not when the script refused the editing or the
    // dialog threw.
    OnAfterEditing(static_cast<QObject*>(this), static_cast<QObject*>(event));
    return ok;
}

bool ShowEventEditor(TcxVmoSchedulerEventEditorForm& form, TcxScheduler* scheduler, TcxSchedulerEventEditInfo& request,
                     bool& modified)
{
    modified = false;
    // Without an event of a storage there is nothing to edit: the dialog does not open.
    TcxSchedulerEvent* event = request.event();
    TcxSchedulerStorage* storage = event ? event->storage() : nullptr;
    if (!storage)
        return false;
    EventEditInfo info;
    info.event = &event->edit(); // the dialog's copy: not taken from the storage meanwhile
    info.storage = &storage->storage();
    info.allowDelete = request.allowDelete;
    info.allowHiddenEvents = request.allowHiddenEvents;
    // Days to whole seconds. The cast cuts off the fraction, so half a second is added away from
    // zero first: 0.5 gives 43200 and -0.5 gives -43200.
    info.biasSecs = qint64(request.biasTime * 86400.0 + (request.biasTime < 0 ? -0.5 : 0.5));
    info.allowIntersection = request.intersection;
    info.forcePatternEditing = request.forcePatternEditing;
    info.readOnly = request.readOnly;
    info.newRecurringEvent = request.recurrenceNewEvent;
    info.allowRecurrence = request.recurrenceButton;
    info.showResources = request.showResources;
    // Script handlers run while the dialog is open and may destroy these objects; the guarded
    // pointers then turn null.
    QPointer<TcxScheduler> askFirst(scheduler);
    QPointer<TcxSchedulerEvent> asked(event);
    info.onDelete = [askFirst, asked](const Event&) {
        bool allow = true;
        if (askFirst && asked)
            askFirst->OnBeforeDeleting(static_cast<QObject*>(askFirst.data()), static_cast<QObject*>(asked.data()), allow);
        return allow;
    };
    QPointer<TcxSchedulerStorage> written(storage);
    form.setEventObject(event);
    bool ok = false;
    try {
        ok = form.cxShowEventEditorEx(info, modified);
    } catch (...) {
        // A storage error while posting or deleting: the copy follows the storage again.
        if (asked)
            asked->Cancel();
        if (written)
            emit written->eventsChanged();
        throw;
    }
    if (asked) {
        // A positive id means the dialog stored the event, possibly under a new id. Otherwise the
        // edits are dropped, and an event that was not stored before keeps its non-positive id, by
        // which onNewEvent knows to delete it.
        if (form.postedId() > 0)
            asked->adopt(form.postedId());
        else
            asked->Cancel();
    }
    // Comes after adopt, so that handlers run by changed() find the event object already following
    // the stored event.
    if (written && (form.modalResult() == vcl::mrOk || form.modalResult() == 3))
        written->changed();
    return ok;
}

} // namespace vmo::templates
