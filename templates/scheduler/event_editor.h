#pragma once
// The scheduler event dialog (the form class of FORMEVENT items): subject, location, label,
// start and end, all-day, how the time shows, reminder, resources, message and recurrence,
// with the conflict warning, the free-time search and delete. Three classes: the custom
// editor form (event, flags, modal show, applying the result), the custom event editor (rules
// that need no controls: conflict test with time preview, posting, delete, free time) and the
// dialog with its controls and the entry operations SetDefault and cxShowEventEditorEx.

#include "platform/scheduler/storage.h"
#include "platform/vcl/form.h"

#include <QSet>

#include <functional>
#include <optional>

namespace vmo::templates {

// The scheduler control's edit request: the event copy being edited and how to edit it.
struct EventEditInfo {
    scheduler::Event* event = nullptr;
    scheduler::Storage* storage = nullptr;
    bool allowDelete = true;
    bool allowHiddenEvents = false;
    qint64 biasSecs = 0; // added to the controls' times when written into the event
    bool allowIntersection = true;
    bool forcePatternEditing = false;
    bool readOnly = false;
    bool newRecurringEvent = false;
    bool allowRecurrence = true;
    bool showResources = true;
    std::function<bool(const scheduler::Event&)> onDelete; // asked before a delete; false stops it
};

class TcxVmoSchedulerCustomEditorForm : public vcl::Form {
    Q_OBJECT
public:
    explicit TcxVmoSchedulerCustomEditorForm(QObject* owner = nullptr);

    scheduler::Event* editedEvent() const { return m_event; }
    scheduler::Storage* storage() const { return m_storage; }
    void setStorage(scheduler::Storage* s) { m_storage = s; }
    bool readOnly() const { return m_readOnly; }
    bool modified() const { return m_modified; }
    void setModified(bool on) { m_modified = on; }

    // The modal loop, then ApplyChanges; returns the modal result.
    virtual int ShowModal();
    virtual void ApplyChanges() { }
    virtual void InitializeControls() { }
    virtual void LoadEventValuesIntoControls() { }
    virtual void LoadValuesIntoTimeControls(bool, const QDateTime&, const QDateTime&) { }
    virtual void SetReadOnly(bool value) { m_readOnly = value; }
    virtual void UpdateEventValuesFromControls() { }

protected:
    scheduler::Event* m_event = nullptr;
    scheduler::Storage* m_storage = nullptr;
    bool m_initialising = false;
    bool m_readOnly = false;
    bool m_modified = false;
};

class TcxVmoSchedulerCustomEventEditor : public TcxVmoSchedulerCustomEditorForm {
    Q_OBJECT
public:
    explicit TcxVmoSchedulerCustomEventEditor(QObject* owner = nullptr);

    virtual bool CheckIntersection();
    virtual void DeleteEvent();
    virtual bool FindAvailableTime();
    virtual void GetEditingEventTime(QDateTime& start, QDateTime& finish, int& state) = 0;
    virtual bool GetResourcesPanelVisible() { return m_resourcesPanelVisible; }
    virtual void PostEvent();
    virtual void SaveChanges();
    virtual void SaveResourceID() { }
    virtual void SetAllowDelete(bool value) { m_allowDelete = value; }
    virtual void SetAllowRecurrence(bool value) { m_allowRecurrence = value; }
    virtual void SetIntersection(bool value) { m_allowIntersection = value; }

    bool allowIntersection() const { return m_allowIntersection; }
    bool deleteSeries() const { return m_deleteSeries; }
    bool editSeries() const { return m_editSeries; }
    bool recurrenceChanged() const { return m_recurrenceChanged; }
    const scheduler::RecurrenceInfo& recurrenceCopy() const { return m_recurrence; }

    // The ids the dialog's work left in the storage (the posted target; 0 when none).
    qint64 postedId() const { return m_postedId; }

protected:
    // Applies the edited times to the event for a storage question, and takes them back.
    void SetEventTime();
    void RestoreEventTime();
    // The stored counterpart of the event: the pattern when the series is edited, the stored
    // change or plain event, else none.
    const scheduler::Event* storedCounterpart() const;
    const scheduler::Event* pattern() const;

    bool m_allowDelete = true;
    bool m_allowHiddenEvents = false;
    bool m_allowRecurrence = true;
    qint64 m_biasSecs = 0;
    bool m_deleteSeries = false;
    bool m_recurrenceChanged = false;
    bool m_editSeries = false;
    bool m_eventExists = false;
    bool m_allowIntersection = true;
    bool m_openRecurrenceFirst = false;
    QDateTime m_patternStart;
    QDateTime m_patternFinish;
    scheduler::RecurrenceInfo m_recurrence;
    bool m_resourcesPanelVisible = true;
    bool m_hasExceptions = false;
    qint64 m_durationSecs = 0;
    std::function<bool(const scheduler::Event&)> m_deleteCallback;
    qint64 m_postedId = 0;

private:
    int m_previewLevel = 0;
    scheduler::Event m_saved;
};

class TcxVmoSchedulerEventEditorForm : public TcxVmoSchedulerCustomEventEditor {
    Q_OBJECT
public:
    // Empty; the controls come from a stored layout (the item's, or initialLayout()).
    Q_INVOKABLE explicit TcxVmoSchedulerEventEditorForm(QObject* owner = nullptr);
    // A dialog from the built-in layout, without an event; SetDefault binds one.
    static TcxVmoSchedulerEventEditorForm* create(QObject* owner = nullptr);
    static QByteArray initialLayout();
    void loaded() override;

    void SetDefault(scheduler::Event* event);
    // Opens the dialog for the request; true when closed with OK. Frees nothing the caller
    // owns; the pattern copy it may make is its own.
    bool cxShowEventEditorEx(EventEditInfo& info, bool& modified);

    int ShowModal() override;
    void ApplyChanges() override;
    void InitializeControls() override;
    void LoadEventValuesIntoControls() override;
    void LoadValuesIntoTimeControls(bool allDay, const QDateTime& start, const QDateTime& finish) override;
    void SetReadOnly(bool value) override;
    void UpdateEventValuesFromControls() override;
    void GetEditingEventTime(QDateTime& start, QDateTime& finish, int& state) override;
    void SaveResourceID() override;
    void SetAllowDelete(bool value) override;
    void SetAllowRecurrence(bool value) override;

    void CheckVisible();
    void ClearModifiedFlag();
    QString GetRecurrenceDescription() const;
    bool IsValid();
    void RefreshRecurrenceInfo();
    void SetActiveControl();
    void SetCaptions();

    // Handlers of the layout.
    void OnChanged(QObject* sender);
    void OnEventTimeChanged(QObject* sender);
    void StartDateChanged(QObject* sender);
    void cbAllDayEventPropertiesChange(QObject* sender);
    void cbReminderClick(QObject* sender);
    bool cbReminderMinutesBeforeStartPropertiesValidate(QString& text);
    void OnResourceIDChanged(QObject* sender);
    void btnRecurrenceClick(QObject* sender);
    void btnDeleteClick(QObject* sender);
    void btnFindTimeClick(QObject* sender);
    void FormActivate(QObject* sender);
    void FormCloseQuery(QObject* sender, bool& canClose);

    // The recurrence editor: edits the event's recurrence (starting from the given one) and
    // returns 1 when confirmed with a series, 3 when the recurrence was removed, 0 when
    // cancelled. Replaceable (tests, applications with their own editor).
    std::function<int(scheduler::Event& event, bool readOnly)> recurrenceEditor;

    vcl::Event<QObject*> OnLoadEvent; // (Sender)
    vcl::Event<QObject*> OnUpdateEvent;
    // The Sender of those two: the script's event object when the dialog edits one (its
    // writes land in the event the dialog posts), else the dialog.
    void setEventObject(QObject* event) { m_eventObject = event; }
    QObject* eventSender() { return m_eventObject ? m_eventObject.data() : static_cast<QObject*>(this); }

protected:
    bool closeQuery() override;

private:
    void wire();
    void fillResources();
    int labelIndexOf(int color) const;
    QDateTime controlStart() const;
    QDateTime controlFinish() const;
    void setControlsModified(bool on);

    QPointer<QObject> m_eventObject;
    bool m_activatedOnce = false;
    bool m_posted = false; // saved while closing: applying does not save again
    QSet<QString> m_changedControls;
    QStringList m_resourceIds; // of the resource list's entries
};

// The reminder intervals offered, in minutes, and the conversions between text and minutes.
const std::vector<int>& standardReminderMinutes();
QString minutesToText(int minutes);
std::optional<int> textToMinutes(const QString& text);

// The text of a recurrence for the dialog's information panel.
QString recurrenceText(const scheduler::Event& e);

} // namespace vmo::templates
