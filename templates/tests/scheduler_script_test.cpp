// The scheduler from scripts, in an application opened and run as the loader does: a
// DelphiScript creates and finds events through the storage component, opens the event
// dialog item on one with cxShowEventEditorEx (offscreen, driven through its controls), the
// scheduler asks its script before a delete and before editing, the storage and the view are
// streamed with the form and read back, and reminders come due once with a hand-moved clock.

#include "templates/scheduler/event_editor.h"
#include "templates/scheduler/reminder_window.h"
#include "templates/scheduler/scheduler_control.h"
#include "templates/scheduler/scheduler_storage.h"
#include "templates/tests/template_env.h"

#include "framework/project/root_item.h"
#include "framework/run/item_script.h"

#include "platform/base/clock.h"
#include "platform/vcl/stdctrls.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <functional>

using namespace vmo;
using namespace vmo::kx;
using namespace vmo::templates;
using namespace vmo::templates::test;

namespace {

// Script of the main form item. Tests call its routines and read its global variables through
// eval, so the names are part of the tests. The handlers are bound by name from the form text in
// mainForm. Edit and EditOccurrence block while the dialog is open and leave the outcome in Shown;
// Edit also stores the modified flag and the caption. The closing block sets the counters to zero
// and makes deletes refused until SetAllowDeletes is called.
const char* const kMainScript = R"(var Shown, WasModified, CaptionAfter, Found, AllowDeletes, DeleteAsks, Quiet;

function Book(Subject: String): Integer;
var E;
begin
  E := Storage.CreateEvent;
  E.Caption := Subject;
  E.Location := 'Room 1';
  E.Start := EncodeDate(2026, 3, 2) + EncodeTime(10, 0, 0, 0);
  E.Finish := EncodeDate(2026, 3, 2) + EncodeTime(11, 0, 0, 0);
  E.Reminder := True;
  E.ReminderMinutesBeforeStart := 15;
  E.ResourceID := 'R1';
  E.Post;
  Result := E.ID;
end;

procedure Edit(ID: Integer);
var E, Info, M;
begin
  E := Storage.FindEvent(ID);
  Info := TcxSchedulerEventEditInfo.Create;
  Info.Event := E;
  M := False;
  Shown := EventDlg.cxShowEventEditorEx(Scheduler, Info, M);
  WasModified := M;
  CaptionAfter := E.Caption;
  Info.Free;
end;

procedure SchedulerBeforeDeleting(Sender: TObject; Event: TcxSchedulerEvent; var Allow: Boolean);
begin
  DeleteAsks := DeleteAsks + 1;
  Allow := AllowDeletes;
end;

procedure SchedulerBeforeEditing(Sender: TObject; Event: TcxSchedulerEvent; var Allow: Boolean);
var Info, M;
begin
  Info := TcxSchedulerEventEditInfo.Create;
  Info.Event := Event;
  Info.AllowDelete := False;
  Shown := EventDlg.cxShowEventEditorEx(Sender, Info, M);
  Info.Free;
  Allow := False;
end;

function Series: Integer;
var E;
begin
  E := Storage.CreateEvent;
  E.Caption := 'Stand-up';
  E.Start := EncodeDate(2026, 3, 2) + EncodeTime(9, 0, 0, 0);
  E.Finish := EncodeDate(2026, 3, 2) + EncodeTime(9, 15, 0, 0);
  E.SetRecurrence(0, 1, 0, 3);
  E.Post;
  Result := E.ID;
end;

procedure EditOccurrence(Index: Integer);
var Info, M;
begin
  Storage.GetOccurrences(EncodeDate(2026, 3, 1), EncodeDate(2026, 3, 10));
  Info := TcxSchedulerEventEditInfo.Create;
  Info.Event := Storage.Occurrences[Index];
  Shown := EventDlg.cxShowEventEditorEx(Scheduler, Info, M);
  Info.Free;
end;

procedure PostBackwards;
var E;
begin
  E := Storage.CreateEvent;
  E.Start := EncodeDate(2026, 3, 2) + EncodeTime(12, 0, 0, 0);
  E.Finish := EncodeDate(2026, 3, 2) + EncodeTime(11, 0, 0, 0);
  E.Post;
end;

function EditNothing: Boolean;
var Info, M;
begin
  Info := TcxSchedulerEventEditInfo.Create;
  Result := EventDlg.cxShowEventEditorEx(Scheduler, Info, M);
  Info.Free;
end;

procedure SetAllowDeletes(Value: Boolean);
begin
  AllowDeletes := Value;
end;

procedure Reconfigure;
begin
  Scheduler.ViewMode := vmDay;
  Scheduler.LastHour := 18;
  Storage.RemindersActive := False;
end;

procedure MoveTo(ID, Hour, Minute: Integer);
var E;
begin
  E := Storage.FindEvent(ID);
  E.Start := EncodeDate(2026, 3, 2) + EncodeTime(Hour, Minute, 0, 0);
  E.Finish := EncodeDate(2026, 3, 2) + EncodeTime(Hour + 1, Minute, 0, 0);
  E.Post;
end;

procedure StorageAlertReminder(Sender: TObject; Event: TcxSchedulerEvent; var Handled: Boolean);
begin
  Handled := Event.Caption = 'Quiet';
  if Handled then Quiet := Quiet + 1;
end;

begin
  DeleteAsks := 0;
  Quiet := 0;
  AllowDeletes := False;
end.)";

// The path goes between quotes without escaping, so it must not contain a quote. The scheduler
// names its storage and handlers as plain text; these have to match the component and the routines
// in kMainScript.
QByteArray mainForm(const QString& eventsFile)
{
    return QStringLiteral(R"(component-text 1
object Bookings: TMainForm
  Width = 900
  Height = 600
  Caption = 'Bookings'
  object Storage: TcxSchedulerStorage
    FileName = '%1'
    OnAlertReminder = StorageAlertReminder
  end
  object Scheduler: TcxScheduler
    Left = 0
    Top = 0
    Width = 880
    Height = 560
    Storage = Storage
    ViewMode = vmMonth
    FirstHour = 8
    OnBeforeDeleting = SchedulerBeforeDeleting
    OnBeforeEditing = SchedulerBeforeEditing
  end
end
)")
        .arg(eventsFile)
        .toUtf8();
}

// Writes a complete application file for each test and reaches its parts through root, which is
// null until open has been called. The accessors do not check for that, so every test opens first.
class SchedulerScriptTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        prompterScope = std::make_unique<PrompterScope>(prompter);
        // Windows-style separators from the script's world are taken.
        events = dir.filePath(QStringLiteral("events.txt"));
        kx::testing::AppFileBuilder app(ITEMID_MAINFORM, QStringLiteral("Bookings"));
        app.root().title(QStringLiteral("Bookings")).language(QStringLiteral("DelphiScript")).script(QString::fromUtf8(kMainScript));
        // Separators are swapped in a copy; the member keeps its slashes for comparing and reading
        // the file.
        app.root().form(mainForm(QString(events).replace(u'/', u'\\')));
        // The built-in layout serves as the base, and its first line is rewritten to give the form
        // a new name and an OnUpdateEvent handler. The replaced text must match the layout
        // exactly, otherwise nothing changes and the form keeps its old name.
        QByteArray dialog = TcxVmoSchedulerEventEditorForm::initialLayout();
        // The application's dialog writes a field of its own back through OnUpdateEvent.
        dialog.replace("object cxVmoSchedulerEventEditorForm: TcxVmoSchedulerEventEditorForm\n",
                       "object EventDlg: TcxVmoSchedulerEventEditorForm\n  OnUpdateEvent = DlgUpdateEvent\n");
        // The item name is what the main script uses as EventDlg. Its handler changes the location
        // from "Room 1" to "Room 2", a visible trace that the item's own script took part in the
        // update.
        app.root()
            .add(ITEMID_DLGEVENT, QStringLiteral("Event dialog"))
            .name(QStringLiteral("EventDlg"))
            .script(QStringLiteral("procedure DlgUpdateEvent(Sender: TObject);\nbegin\n"
                                   "  if Sender.Location = 'Room 1' then Sender.Location := 'Room 2';\nend;\n\nbegin\nend."))
            .form(dialog);
        ASSERT_EQ(app.write(dir.filePath(QStringLiteral("bookings.vlap"))), S_OK);
    }
    // Closing comes first, then the posted events, so that forms whose release is deferred are
    // gone before the temporary folder is removed.
    void TearDown() override
    {
        CloseProjects();
        processPosted();
    }
    // A failed load returns null, which is why tests wrap this in ASSERT_TRUE. A failed Run is
    // recorded as a failure but still returns the root.
    TRootItem* open()
    {
        root = LoadProject(dir.filePath(QStringLiteral("bookings.vlap")), false);
        EXPECT_TRUE(root);
        if (root) {
            EXPECT_EQ(root->Run(), S_OK);
        }
        return root;
    }
    // Evaluates in the main form's script, so its globals, routines and components are in reach. A
    // script error leaves as a C++ exception, which the refusal test relies on.
    Variant eval(const QString& expression) { return root->Designer->scripter().Evaluate(expression); }
    TcxSchedulerStorage* storage() const { return form()->comp<TcxSchedulerStorage>(QStringLiteral("Storage")); }
    TcxScheduler* scheduler() const { return form()->comp<TcxScheduler>(QStringLiteral("Scheduler")); }
    vcl::Form* form() const { return qobject_cast<vcl::Form*>(root->VCLObject.data()); }
    TProjectItem* dialogItem() const { return root->ItemByName(QStringLiteral("EventDlg")); }
    // The event dialog item's form while its dialog is open.
    TcxVmoSchedulerEventEditorForm* dialog() const
    {
        // Between dialog calls the item holds no form and the cast gives null; control reports
        // that as a failure.
        return qobject_cast<TcxVmoSchedulerEventEditorForm*>(dialogItem()->VCLObject.data());
    }
    // Runs `during` inside the next modal loop.
    void whileOpen(std::function<void()> during)
    {
        // The timer cannot fire until an event loop runs, so this has to be called before the
        // statement that opens the dialog. Callers capture locals by reference, so that statement
        // must follow in the same scope, and the callback must close the dialog or the modal loop
        // never ends.
        QTimer::singleShot(0, [during = std::move(during)] { during(); });
    }
    template <class T>
    T* control(const char* name) const
    {
        // A missing dialog is reported here and gives null. Callers that use the result directly
        // count on the dialog being open.
        auto* d = dialog();
        EXPECT_TRUE(d) << "the item's dialog is open";
        return d ? d->comp<T>(QString::fromLatin1(name)) : nullptr;
    }
    // Reads the file anew on each call, so it shows what was really saved and not what the storage
    // holds in memory. A file that cannot be opened reads as empty text.
    QString eventsText() const
    {
        QFile f(events);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    QTemporaryDir dir;
    QString events;
    ScriptedPrompter prompter;
    std::unique_ptr<PrompterScope> prompterScope;
    TRootItem* root = nullptr;
};

} // namespace

TEST_F(SchedulerScriptTest, ScriptCreatesFindsAndEditsThroughTheEventDialogItem)
{
    ASSERT_TRUE(open());
    // The ID is read after Post and identifies the event in the later script calls.
    const qint64 id = eval(QStringLiteral("Book('Fitting')")).toInt64();
    ASSERT_GT(id, 0);
    EXPECT_EQ(eval(QStringLiteral("Storage.EventCount")).toInt(), 1);
    EXPECT_EQ(eval(QStringLiteral("Storage.FindEvent(%1).Location").arg(id)).toString(), "Room 1");
    EXPECT_TRUE(eval(QStringLiteral("Storage.FindEvent(%1).IsSharedWithResource('R1')").arg(id)).toBool());
    EXPECT_TRUE(eventsText().contains("Fitting")) << "posting writes the file the form names";

    // OK after a change: the dialog posts, the script's event follows, the file is written.
    whileOpen([&] {
        auto* subject = control<vcl::Edit>("teSubject");
        ASSERT_TRUE(subject);
        // Confirms that the dialog was filled from the event the script passed in, before anything
        // is changed.
        EXPECT_EQ(subject->text(), "Fitting");
        EXPECT_EQ(dialog()->text(), "Event - Fitting");
        EXPECT_EQ(dialog()->name(), "EventDlg");
        subject->setText(QStringLiteral("Fitting, room 2"));
        control<vcl::Button>("btnOk")->click();
    });
    // Returns after the callback above has closed the dialog, so the results can be read straight
    // away.
    eval(QStringLiteral("Edit(%1)").arg(id));
    EXPECT_TRUE(eval(QStringLiteral("Shown")).toBool());
    EXPECT_TRUE(eval(QStringLiteral("WasModified")).toBool());
    // The script reads this from the event variable it obtained before the dialog opened, so that
    // object must follow the change without a new FindEvent.
    EXPECT_EQ(eval(QStringLiteral("CaptionAfter")).toString(), "Fitting, room 2");
    EXPECT_EQ(eval(QStringLiteral("Storage.FindEvent(%1).Location").arg(id)).toString(), "Room 2") << "the dialog's OnUpdateEvent";
    EXPECT_TRUE(eventsText().contains("Fitting, room 2"));
    // The form's release is posted, not immediate; without running the posted events the item
    // would still hold it.
    processPosted();
    EXPECT_FALSE(dialogItem()->VCLObject) << "the dialog's form is released after each call";

    // The next call loads the item again; Cancel on an unchanged event writes nothing.
    whileOpen([&] {
        ASSERT_TRUE(dialog());
        EXPECT_EQ(control<vcl::Edit>("teSubject")->text(), "Fitting, room 2");
        control<vcl::Button>("btnCancel")->click();
    });
    // Opens the same event a second time. Shown and WasModified must both go back to false, which
    // shows that they are set anew by each call.
    eval(QStringLiteral("Edit(%1)").arg(id));
    EXPECT_FALSE(eval(QStringLiteral("Shown")).toBool());
    EXPECT_FALSE(eval(QStringLiteral("WasModified")).toBool());
    EXPECT_TRUE(prompter.calls().empty()) << "nothing was asked";
    // Still one event: editing updated the stored one and did not add a copy.
    EXPECT_EQ(storage()->storage().events().size(), 1u);
}

TEST_F(SchedulerScriptTest, DeleteIsAskedOfTheSchedulersScript)
{
    ASSERT_TRUE(open());
    const qint64 id = eval(QStringLiteral("Book('Visit')")).toInt64();
    // Refused by the script: the dialog stays open and is cancelled.
    whileOpen([&] {
        // AllowDeletes is false from the script's start, so the handler counts the request and
        // refuses it.
        control<vcl::Button>("btnDelete")->click();
        EXPECT_TRUE(dialog()->isShowing()) << "a refused delete keeps the dialog";
        // The refused delete left the modal loop running, so the dialog has to be closed here.
        control<vcl::Button>("btnCancel")->click();
    });
    eval(QStringLiteral("Edit(%1)").arg(id));
    EXPECT_EQ(eval(QStringLiteral("DeleteAsks")).toInt(), 1);
    EXPECT_EQ(storage()->storage().events().size(), 1u);

    // The second call comes before the event loop ran (the first dialog's form is released
    // but not gone yet): it still gets a dialog that stays for its whole run.
    eval(QStringLiteral("SetAllowDeletes(True)"));
    // No cancel is needed this time: the permitted delete closes the dialog by itself.
    whileOpen([&] { control<vcl::Button>("btnDelete")->click(); });
    eval(QStringLiteral("Edit(%1)").arg(id));
    // The counter goes from 1 to 2, so the script is asked again and the earlier answer is not
    // reused.
    EXPECT_EQ(eval(QStringLiteral("DeleteAsks")).toInt(), 2);
    EXPECT_FALSE(eval(QStringLiteral("Shown")).toBool()) << "closed with 3, not OK";
    EXPECT_TRUE(storage()->storage().events().empty());
    EXPECT_FALSE(eventsText().contains("Visit")) << "the file follows the delete";
}

TEST_F(SchedulerScriptTest, DoubleClickInTheViewGoesThroughOnBeforeEditing)
{
    ASSERT_TRUE(open());
    eval(QStringLiteral("Book('Fitting')"));
    // The script's OnBeforeEditing opens its own dialog item and takes the editing over.
    form()->show();
    // The view has to show March 2026 for the booked event to be on screen, and the fixed size
    // below gives its rectangle a definite place.
    scheduler()->setSelectedDate(QDateTime(QDate(2026, 3, 2), QTime(0, 0)));
    scheduler()->view()->resize(880, 560);
    const auto shown = scheduler()->view()->shownEvents();
    ASSERT_EQ(shown.size(), 1u);
    const QRect r = scheduler()->view()->eventRect(shown.front());
    // An empty rectangle would send the double click to a point outside the event, and the dialog
    // would never open.
    ASSERT_FALSE(r.isEmpty());
    whileOpen([&] {
        ASSERT_TRUE(dialog()) << "the item's dialog, not the built-in one";
        // The handler sets AllowDelete to false in its request, and the dialog shows that as a
        // disabled button.
        EXPECT_FALSE(control<vcl::Button>("btnDelete")->isEnabled()) << "the script's request forbids deleting";
        control<vcl::Edit>("teLocation")->setText(QStringLiteral("Hall"));
        control<vcl::Button>("btnOk")->click();
    });
    // The click runs the script's handler, which opens the modal dialog, so this returns once the
    // callback has pressed OK. The handler then sets Allow to false, which keeps the built-in
    // editor from opening after it.
    QTest::mouseDClick(scheduler()->view(), Qt::LeftButton, {}, r.center());
    EXPECT_TRUE(eval(QStringLiteral("Shown")).toBool());
    EXPECT_EQ(storage()->storage().events().front().location, "Hall");
    EXPECT_TRUE(eventsText().contains("Hall"));
}

TEST_F(SchedulerScriptTest, TheViewAndItsStorageAreStreamedWithTheFormAndReadBack)
{
    ASSERT_TRUE(open());
    EXPECT_EQ(scheduler()->storage(), storage()) << "the reference is fixed up after loading";
    // The values come from the form text, vmMonth and 8, and both differ from what the script sets
    // or leaves later in the test.
    EXPECT_EQ(scheduler()->viewMode(), int(scheduler::ViewMode::Month));
    EXPECT_EQ(scheduler()->firstHour(), 8);
    EXPECT_EQ(storage()->fileName(), events) << "the path from the form with '/'";
    // Two kinds of state are prepared: the event goes to the events file when posted, while the
    // settings changed by Reconfigure belong to the form and need the project to be saved.
    eval(QStringLiteral("Book('Fitting')"));
    eval(QStringLiteral("Reconfigure"));
    // The component and the widget that draws it each report a view mode, so both must follow the
    // script's change.
    EXPECT_EQ(scheduler()->view()->viewMode(), scheduler::ViewMode::Day);
    // Marks the item as changed so that saving writes the new property values.
    root->Modified = true;
    ASSERT_EQ(root->Save(), S_OK);
    // Everything is closed and released before the second open, so the values checked below can
    // come from disk alone.
    CloseProjects();
    processPosted();

    ASSERT_TRUE(open());
    EXPECT_EQ(scheduler()->storage(), storage());
    EXPECT_EQ(scheduler()->viewMode(), int(scheduler::ViewMode::Day));
    EXPECT_EQ(scheduler()->lastHour(), 18);
    EXPECT_FALSE(storage()->remindersActive());
    EXPECT_EQ(eval(QStringLiteral("Storage.EventCount")).toInt(), 1) << "the events come back from the file";
    EXPECT_EQ(eval(QStringLiteral("Storage.Events[0].Caption")).toString(), "Fitting");
}

TEST_F(SchedulerScriptTest, RemindersShowOnceAndScriptsMayTakeThemOver)
{
    // The clock is replaced before the application starts, so the storage sees 09:00 from the
    // beginning. With 15 minutes of notice, "Fitting" and "Quiet" at 10:00 are due at 09:45, and
    // "Visit", moved to 10:30, at 10:15.
    FakeClock clock(QDateTime(QDate(2026, 3, 2), QTime(9, 0)));
    ClockScope scope(clock);
    ASSERT_TRUE(open());
    eval(QStringLiteral("Book('Fitting')"));
    eval(QStringLiteral("Book('Quiet')"));
    const qint64 visit = eval(QStringLiteral("Book('Visit')")).toInt64();
    eval(QStringLiteral("MoveTo(%1, 10, 30)").arg(visit));
    TcxSchedulerStorage* s = storage();

    // Checks are triggered by hand, so the test depends on the moved clock and not on waiting.
    s->CheckReminders();
    EXPECT_EQ(s->reminderWindow(), nullptr) << "nothing due at 09:00";
    // Exactly 15 minutes before the start: the limit itself already counts as due.
    clock.setNow(QDateTime(QDate(2026, 3, 2), QTime(9, 45)));
    s->CheckReminders();
    ReminderWindow* w = s->reminderWindow();
    ASSERT_NE(w, nullptr);
    // Two events are due, but the script's handler sets Handled for "Quiet", so the window lists
    // one.
    EXPECT_EQ(w->count(), 1) << "the quiet one went to the script";
    EXPECT_EQ(eval(QStringLiteral("Quiet")).toInt(), 1);
    EXPECT_EQ(w->reminder(0).event.subject, "Fitting");
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->windowTitle(), "1 Reminder");
    // The time has not moved. A repeated check must neither add a row nor ask the script again,
    // hence the unchanged counter.
    s->CheckReminders();
    EXPECT_EQ(w->count(), 1) << "not fired twice";
    EXPECT_EQ(eval(QStringLiteral("Quiet")).toInt(), 1);

    // "Visit" joins the list, while "Fitting" stays because nobody has dismissed it.
    clock.setNow(QDateTime(QDate(2026, 3, 2), QTime(10, 15)));
    s->CheckReminders();
    ASSERT_EQ(w->count(), 2);
    EXPECT_EQ(w->windowTitle(), "2 Reminders");
    w->setCurrentRow(1);
    EXPECT_EQ(w->findChild<QLabel*>(QStringLiteral("lbSubject"))->text(), "Visit");
    // Recomputes the time column at 10:15: "Fitting" began at 10:00 and is 15 minutes overdue,
    // "Visit" begins at 10:30, 15 minutes ahead.
    w->refreshTimes();
    EXPECT_EQ(w->findChild<QTreeWidget*>()->topLevelItem(0)->text(1), "15 minutes overdue");
    EXPECT_EQ(w->findChild<QTreeWidget*>()->topLevelItem(1)->text(1), "15 minutes");
    QDir().mkpath(QStringLiteral(ARTIFACTS_DIR));
    EXPECT_TRUE(w->grab().save(QStringLiteral(ARTIFACTS_DIR "/templates_reminder_window.png")));

    // Snooze the visit for ten minutes; dismiss the fitting, which also clears its stored flag.
    w->setSnoozeMinutes(10);
    // Snooze acts on the current row, set to 1 above, which is "Visit". It will return at 10:15
    // plus ten minutes, so 10:25.
    w->findChild<QPushButton*>(QStringLiteral("btnSnooze"))->click();
    EXPECT_EQ(w->count(), 1);
    // "Fitting" is the one row left, so dismissing applies to it and empties the list.
    w->findChild<QPushButton*>(QStringLiteral("btnDismiss"))->click();
    EXPECT_EQ(w->count(), 0);
    EXPECT_FALSE(w->isVisible()) << "an empty list hides the window";
    // Index 0 is "Fitting", the first event booked. Its flag is cleared in the stored event and
    // not just in the window.
    EXPECT_FALSE(eval(QStringLiteral("Storage.Events[0].Reminder")).toBool());
    EXPECT_TRUE(eventsText().contains("Fitting")) << "the file was written";
    // One minute before the snooze ends nothing may appear; at 10:25 exactly the reminder is back.
    clock.setNow(QDateTime(QDate(2026, 3, 2), QTime(10, 24)));
    s->CheckReminders();
    EXPECT_EQ(w->count(), 0);
    clock.setNow(QDateTime(QDate(2026, 3, 2), QTime(10, 25)));
    s->CheckReminders();
    ASSERT_EQ(w->count(), 1);
    EXPECT_EQ(w->reminder(0).event.subject, "Visit");

    // "Open Item" edits the event as a double click in the view would: here the script's
    // OnBeforeEditing opens its dialog item.
    whileOpen([&] {
        ASSERT_TRUE(dialog());
        EXPECT_EQ(control<vcl::Edit>("teSubject")->text(), "Visit");
        control<vcl::Edit>("teSubject")->setText(QStringLiteral("Visit (confirmed)"));
        control<vcl::Button>("btnOk")->click();
    });
    // This click blocks while the dialog is open, so the callback had to be queued before it.
    w->findChild<QPushButton*>(QStringLiteral("btnOpenItem"))->click();
    EXPECT_EQ(eval(QStringLiteral("Storage.FindEvent(%1).Caption").arg(visit)).toString(), "Visit (confirmed)");
    EXPECT_EQ(w->count(), 1) << "an opened reminder stays until dismissed or snoozed";
}

TEST_F(SchedulerScriptTest, SeriesOccurrencesAndWhatScriptsAreRefused)
{
    ASSERT_TRUE(open());
    const qint64 series = eval(QStringLiteral("Series")).toInt64();
    // The series is limited to three by the last argument of SetRecurrence, and the range from 1
    // to 10 March covers them all.
    EXPECT_EQ(eval(QStringLiteral("Storage.GetOccurrences(EncodeDate(2026, 3, 1), EncodeDate(2026, 3, 10))")).toInt(), 3);

    // One occurrence edited through the item's dialog: "only this one" stores a changed
    // occurrence of the series, which the script then finds in the occurrence's place.
    prompter.answer(mrYes);
    // The answer above is queued before the dialog opens because the question about the series
    // comes up within the blocking call below.
    whileOpen([&] {
        control<vcl::Edit>("teSubject")->setText(QStringLiteral("Stand-up (moved)"));
        control<vcl::Button>("btnOk")->click();
    });
    // Occurrences are counted from zero, so this edits the second of the three.
    eval(QStringLiteral("EditOccurrence(1)"));
    EXPECT_TRUE(eval(QStringLiteral("Shown")).toBool());
    // The series itself stays and the changed occurrence is stored next to it, which makes two
    // events.
    ASSERT_EQ(storage()->storage().events().size(), 2u);
    const scheduler::Event& changed = storage()->storage().events().back();
    EXPECT_EQ(changed.type, scheduler::EventType::Custom);
    // Parent ID and index together tie the changed occurrence to its place in the series; without
    // them it would appear in addition to the original.
    EXPECT_EQ(changed.parentId, series);
    EXPECT_EQ(changed.recurrenceIndex, 1);
    // Still three and not four: the changed occurrence takes the place of the second, and its
    // neighbour keeps the old caption.
    EXPECT_EQ(eval(QStringLiteral("Storage.GetOccurrences(EncodeDate(2026, 3, 1), EncodeDate(2026, 3, 10))")).toInt(), 3);
    EXPECT_EQ(eval(QStringLiteral("Storage.Occurrences[1].Caption")).toString(), "Stand-up (moved)");
    EXPECT_EQ(eval(QStringLiteral("Storage.Occurrences[2].Caption")).toString(), "Stand-up");

    // A request without an event opens nothing.
    EXPECT_FALSE(eval(QStringLiteral("EditNothing")).toBool());

    struct Refusal {
        const char* expression;
        const char* error;
    };
    // The rows depend on the state left above: two stored events make index 7 invalid, an event
    // with ID 1 exists, and the occurrence list is still filled from the last GetOccurrences call.
    const Refusal refusals[] = {
        { "PostBackwards", "The event finishes before it starts" },
        { "Storage.Events[7]", "List index out of bounds (7)" },
        { "Storage.FindEvent(1).SetRecurrence(7, 1, 0, 0)", "Invalid recurrence kind 7" },
        { "Storage.Occurrences[0].SetRecurrence(0, 1, 0, 0)", "An occurrence has no recurrence of its own" },
    };
    for (const Refusal& r : refusals) {
        // Adds the expression to any failure in this round, since the rows share the same lines.
        SCOPED_TRACE(r.expression);
        // Script errors arrive as C++ exceptions. Getting past eval means the call was accepted
        // and counts as a failure. The message is searched for the expected text and not compared
        // whole, so extra details around it are allowed.
        try {
            eval(QString::fromLatin1(r.expression));
            ADD_FAILURE() << "not refused";
        } catch (const std::exception& e) {
            EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QLatin1String(r.error))) << e.what();
        }
    }
    // PostBackwards creates an event before its Post fails, so the count proves that the rejected
    // event was not kept.
    EXPECT_EQ(storage()->storage().events().size(), 2u) << "nothing refused was stored";
}
