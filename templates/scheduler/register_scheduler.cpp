// The scheduler for scripts and form streams: the storage component, its events, the edit
// request, the scheduler view control, and the event dialog item's cxShowEventEditorEx.
// Registered when the running side starts; the classes stay for the life of the process.

#include "templates/scheduler/scheduler_control.h"

#include "framework/project/form_classes.h"
#include "framework/project/form_items.h"
#include "framework/run/item_script.h"

#include "platform/rtti/binding.h"
#include "platform/vcl/binding_types.h"

namespace vmo::templates {

namespace {

// The event dialog item's method: runs the item as Show does, opens its dialog on the
// request's event and releases the form (the item loads it again for the next call).
bool itemShowEventEditor(kx::TEventItem* item, TcxScheduler* scheduler, TcxSchedulerEventEditInfo* info, bool& modified)
{
    // Cleared before anything can return or throw, so the caller's variable never keeps an old
    // true when no dialog was shown.
    modified = false;
    if (!item)
        throw rtti::Error(rtti::objectDestroyedText());
    // A second call before the event loop ran finds the form of the first one released but
    // not yet gone: it goes now (closing the item), so that it cannot vanish in mid-dialog.
    static const char* const kReleased = "velmoraEditorReleased";
    // Only a form that carries the mark set below is freed. A form of this item that is open for
    // another reason has no such mark and is left alone. free() acts at once, whereas release()
    // waits for the event loop, which is why a marked form can still be found here.
    if (auto* stale = qobject_cast<vcl::Form*>(item->VCLObject.data()); stale && stale->property(kReleased).toBool())
        stale->free();
    // Running the item yields whatever form it holds. The cast accepts only one derived from the
    // event editor form; anything else ends the call with false and modified still false.
    auto* form = qobject_cast<TcxVmoSchedulerEventEditorForm*>(kx::RunItemForm(*item));
    if (!form)
        return false;
    if (!info)
        return false;
    // Releases the form on every way out of the dialog, an exception from ShowEventEditor()
    // included. The QPointer becomes null if the form is destroyed while the dialog runs, and the
    // destructor then leaves it alone.
    struct Release {
        QPointer<TcxVmoSchedulerEventEditorForm> form;
        ~Release()
        {
            if (form) {
                // The mark must be set before release(): the form lives on until the event loop
                // gets to it, and a second call in that time recognises it by this property.
                form->setProperty(kReleased, true);
                form->release();
            }
        }
    } release { form };
    // The guard's destructor runs after this call has produced its result, so the form is still
    // there for as long as ShowEventEditor() needs it.
    return ShowEventEditor(*form, scheduler, *info, modified);
}

// Runs as a unit initialization. The enum and the event types come first because the class
// bindings below refer to them by name.
void registerSchedulerClasses()
{
    using rtti::ClassBinding;
    vcl::registerEnum("TcxSchedulerViewMode", { "vmDay", "vmWorkWeek", "vmWeek", "vmMonth" });
    // The parameter lists are written as in Pascal. A var parameter, such as Allow or Handled, is
    // how a script handler passes its answer back. The type names must match, letter for letter,
    // the strings given to event() further down.
    vcl::registerEventType("TcxSchedulerEventAllowEvent", "Sender: TObject; Event: TcxSchedulerEvent; var Allow: Boolean");
    vcl::registerEventType("TcxSchedulerEventNotifyEvent", "Sender: TObject; Event: TcxSchedulerEvent");
    vcl::registerEventType("TcxSchedulerReminderEvent", "Sender: TObject; Event: TcxSchedulerEvent; var Handled: Boolean");

    // This binding has no factory, unlike the three after it, so it offers scripts no way to
    // construct an event directly. Properties given a getter only, such as ID, EventType and
    // IsRecurring, are read-only. ID and ParentID go through lambdas to hand the value over as
    // int64_t.
    ClassBinding<TcxSchedulerEvent>(QStringLiteral("TcxSchedulerEvent"), QStringLiteral("TObject"))
        .property("ID", [](TcxSchedulerEvent* e) { return int64_t(e->id()); })
        .property("EventType", &TcxSchedulerEvent::eventType)
        .property("ParentID", [](TcxSchedulerEvent* e) { return int64_t(e->parentId()); })
        .property("RecurrenceIndex", &TcxSchedulerEvent::recurrenceIndex)
        .property("IsRecurring", &TcxSchedulerEvent::isRecurring)
        .property("Caption", &TcxSchedulerEvent::caption, &TcxSchedulerEvent::setCaption)
        .property("Location", &TcxSchedulerEvent::location, &TcxSchedulerEvent::setLocation)
        .property("Message", &TcxSchedulerEvent::message, &TcxSchedulerEvent::setMessage)
        .property("Start", &TcxSchedulerEvent::start, &TcxSchedulerEvent::setStart)
        .property("Finish", &TcxSchedulerEvent::finish, &TcxSchedulerEvent::setFinish)
        .property("AllDayEvent", &TcxSchedulerEvent::allDay, &TcxSchedulerEvent::setAllDay)
        .property("State", &TcxSchedulerEvent::state, &TcxSchedulerEvent::setState)
        .property("LabelColor", &TcxSchedulerEvent::labelColor, &TcxSchedulerEvent::setLabelColor)
        .property("Reminder", &TcxSchedulerEvent::reminder, &TcxSchedulerEvent::setReminder)
        .property("ReminderMinutesBeforeStart", &TcxSchedulerEvent::reminderMinutes, &TcxSchedulerEvent::setReminderMinutes)
        .property("ResourceID", &TcxSchedulerEvent::resourceId, &TcxSchedulerEvent::setResourceId)
        .method("ShareWithResource", &TcxSchedulerEvent::ShareWithResource)
        .method("IsSharedWithResource", &TcxSchedulerEvent::IsSharedWithResource)
        .method("SetRecurrence", &TcxSchedulerEvent::SetRecurrence)
        .method("RemoveRecurrence", &TcxSchedulerEvent::RemoveRecurrence)
        .method("Post", &TcxSchedulerEvent::Post)
        .method("Delete", &TcxSchedulerEvent::Delete)
        .method("Cancel", &TcxSchedulerEvent::Cancel);

    using Info = TcxSchedulerEventEditInfo;
    // The edit request that a script creates, fills and passes to cxShowEventEditorEx. The factory
    // ignores its arguments, so the new object gets no QObject parent here. The options are plain
    // data members and need a pair of lambdas each, while Event goes through its accessor
    // functions.
    ClassBinding<Info>(QStringLiteral("TcxSchedulerEventEditInfo"), QStringLiteral("TObject"))
        .factory([](QObject*, rtti::CallArgs&) -> QObject* { return new Info(); })
        .property("Event", &Info::event, &Info::setEvent)
        .property("AllowDelete", [](Info* i) { return i->allowDelete; }, [](Info* i, bool v) { i->allowDelete = v; })
        .property("AllowHiddenEvents", [](Info* i) { return i->allowHiddenEvents; }, [](Info* i, bool v) { i->allowHiddenEvents = v; })
        .property("BiasTime", [](Info* i) { return i->biasTime; }, [](Info* i, double v) { i->biasTime = v; })
        .property("Intersection", [](Info* i) { return i->intersection; }, [](Info* i, bool v) { i->intersection = v; })
        .property("ForcePatternEditing", [](Info* i) { return i->forcePatternEditing; },
                  [](Info* i, bool v) { i->forcePatternEditing = v; })
        .property("ReadOnly", [](Info* i) { return i->readOnly; }, [](Info* i, bool v) { i->readOnly = v; })
        .property("RecurrenceNewEvent", [](Info* i) { return i->recurrenceNewEvent; }, [](Info* i, bool v) { i->recurrenceNewEvent = v; })
        .property("RecurrenceButton", [](Info* i) { return i->recurrenceButton; }, [](Info* i, bool v) { i->recurrenceButton = v; })
        .property("ShowResources", [](Info* i) { return i->showResources; }, [](Info* i, bool v) { i->showResources = v; });

    // Calls in the chain apply to what stands before them: defaultValue(true) belongs to
    // RemindersActive. A new property therefore goes after such a qualifier, not between it and
    // its property. EventCount and ResourceCount have no setter, so scripts cannot assign them.
    ClassBinding<TcxSchedulerStorage>(QStringLiteral("TcxSchedulerStorage"), QStringLiteral("TComponent"))
        .factory()
        .property("FileName", &TcxSchedulerStorage::fileName, &TcxSchedulerStorage::setFileName)
        .defaultValue(QString())
        .property("RemindersActive", &TcxSchedulerStorage::remindersActive, &TcxSchedulerStorage::setRemindersActive)
        .defaultValue(true)
        .property("EventCount", &TcxSchedulerStorage::eventCount)
        .property("ResourceCount", &TcxSchedulerStorage::resourceCount)
        .indexed("Events", &TcxSchedulerStorage::Events)
        .indexed("Occurrences", &TcxSchedulerStorage::Occurrences)
        .method("FindEvent", &TcxSchedulerStorage::FindEvent)
        .method("CreateEvent", &TcxSchedulerStorage::CreateEvent)
        .method("GetOccurrences", &TcxSchedulerStorage::GetOccurrences)
        .method("AddResource", &TcxSchedulerStorage::AddResource)
        .method("AddLabel", &TcxSchedulerStorage::AddLabel)
        .method("Clear", &TcxSchedulerStorage::Clear)
        .method("Refresh", &TcxSchedulerStorage::Refresh)
        .method("CheckReminders", &TcxSchedulerStorage::CheckReminders)
        .event("OnAlertReminder", "TcxSchedulerReminderEvent", vcl::eventSlot(&TcxSchedulerStorage::OnAlertReminder))
        .event("OnChanged", "TNotifyEvent", vcl::eventSlot(&TcxSchedulerStorage::OnChanged));

    // type() ties ViewMode to the enum registered at the top, and its default is given as the
    // enum's integer value. SelectedDate is the one property here marked unpublished. The string
    // after each event name selects the handler signature: the two "Before" events can refuse
    // through Allow, the two "After" events only notify.
    ClassBinding<TcxScheduler>(QStringLiteral("TcxScheduler"), QStringLiteral("TWinControl"))
        .factory()
        .property("Storage", &TcxScheduler::storage, &TcxScheduler::setStorage)
        .property("ViewMode", &TcxScheduler::viewMode, &TcxScheduler::setViewMode)
        .type(vcl::enumType("TcxSchedulerViewMode"))
        .defaultValue(int(scheduler::ViewMode::Week))
        .property("FirstHour", &TcxScheduler::firstHour, &TcxScheduler::setFirstHour)
        .defaultValue(7)
        .property("LastHour", &TcxScheduler::lastHour, &TcxScheduler::setLastHour)
        .defaultValue(20)
        .property("SelectedDate", &TcxScheduler::selectedDate, &TcxScheduler::setSelectedDate)
        .unpublished()
        .method("EditEvent", &TcxScheduler::EditEvent)
        .method("Refresh", &TcxScheduler::Refresh)
        .event("OnBeforeEditing", "TcxSchedulerEventAllowEvent", vcl::eventSlot(&TcxScheduler::OnBeforeEditing))
        .event("OnAfterEditing", "TcxSchedulerEventNotifyEvent", vcl::eventSlot(&TcxScheduler::OnAfterEditing))
        .event("OnBeforeDeleting", "TcxSchedulerEventAllowEvent", vcl::eventSlot(&TcxScheduler::OnBeforeDeleting))
        .event("OnAfterDragEvent", "TcxSchedulerEventNotifyEvent", vcl::eventSlot(&TcxScheduler::OnAfterDragEvent));

    // extend() adds to the binding TEventItem already has instead of declaring the class anew. The
    // free function receives the item as its first argument, so a script passes only the other
    // three, and modified, being a reference, carries a result back.
    rtti::ClassBinding<kx::TEventItem>::extend(QStringLiteral("TEventItem"))
        .method("cxShowEventEditorEx", &itemShowEventEditor);
}

// Initializing this constant at program start queues the function; the classes are registered
// later, when the unit initializations run. The comma expression only supplies a bool to store.
// Nothing refers to the constant, so if this code is linked from a static library, the linker must
// be told to keep it.
[[maybe_unused]] const bool schedulerRegistered = (kx::AddUnitInitialization(&registerSchedulerClasses), true);

} // namespace

} // namespace vmo::templates
