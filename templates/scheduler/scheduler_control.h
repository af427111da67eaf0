#pragma once
// TcxScheduler: the scheduler view control on a form, over a TcxSchedulerStorage. A double
// click opens the event dialog on an event (or a new one at the clicked time) unless the
// script's OnBeforeEditing takes it over (it may open its own event dialog item with
// cxShowEventEditorEx); dragging moves or resizes an event and fires OnAfterDragEvent.

#include "templates/scheduler/event_editor.h"
#include "templates/scheduler/scheduler_storage.h"

#include "platform/scheduler/view/scheduler_view.h"
#include "platform/vcl/control.h"

namespace vmo::templates {

class TcxScheduler : public vcl::Control {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TcxScheduler(QObject* owner = nullptr);
    ~TcxScheduler() override;

    scheduler::SchedulerView* view() const { return m_view; }
    TcxSchedulerStorage* storage() const { return m_storage.data(); }
    void setStorage(TcxSchedulerStorage* storage);
    int viewMode() const { return int(m_view->viewMode()); }
    void setViewMode(int mode);
    QDateTime selectedDate() const;
    void setSelectedDate(const QDateTime& date);
    int firstHour() const { return m_firstHour; }
    void setFirstHour(int hour);
    int lastHour() const { return m_lastHour; }
    void setLastHour(int hour);

    // Opens the event as a double click does: OnBeforeEditing, the dialog, OnAfterEditing.
    // True when the dialog was closed with OK.
    bool EditEvent(TcxSchedulerEvent* event);
    void Refresh();

    vcl::Event<QObject*, QObject*, bool> OnBeforeEditing;  // (Sender; Event; var Allow)
    vcl::Event<QObject*, QObject*> OnAfterEditing;         // (Sender; Event)
    vcl::Event<QObject*, QObject*, bool> OnBeforeDeleting; // (Sender; Event; var Allow)
    vcl::Event<QObject*, QObject*> OnAfterDragEvent;       // (Sender; Event)

protected:
    void notification(vcl::Component* component, vcl::Operation operation) override;

private:
    scheduler::SchedulerView* m_view;
    QPointer<TcxSchedulerStorage> m_storage;
    QMetaObject::Connection m_storageConn;
    int m_firstHour = 7;
    int m_lastHour = 20;
};

// Opens the event dialog on the request's event: the common part of the event dialog
// item's cxShowEventEditorEx and of the scheduler's own editing. The scheduler (may be
// null) is asked before a delete; the storage is written after a change. True on OK.
bool ShowEventEditor(TcxVmoSchedulerEventEditorForm& form, TcxScheduler* scheduler, TcxSchedulerEventEditInfo& info,
                     bool& modified);

} // namespace vmo::templates
