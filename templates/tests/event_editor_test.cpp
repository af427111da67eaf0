// The scheduler event dialog offscreen, driven through its controls over a real storage:
// creating, changing, cancelling, deleting (result 3), read-only, conflicts, all-day bounds,
// occurrences against series, free time, the recurrence dialog's refusals, and a screenshot.

#include "templates/tests/template_env.h"

#include "templates/scheduler/event_editor.h"
#include "templates/scheduler/recurrence_dialog.h"

#include "platform/vcl/comctrls.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/stdctrls.h"

#include <QComboBox>
#include <QListWidget>
#include <QDateEdit>
#include <QDir>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimer>

#include <functional>
#include <memory>

using namespace vmo;
using namespace vmo::templates;
using namespace vmo::templates::test;
using vmo::scheduler::Event;
using vmo::scheduler::EventType;

namespace {

// The zone is a function static, so it is built on the first call and handed out by reference
// afterwards. The storage and at() both take it from here, which keeps expected times and stored
// times in one zone.
const QTimeZone& kyiv()
{
    static const QTimeZone z("Europe/Kyiv");
    return z;
}

// The year is fixed at 2026, where 2 March is a Monday; the five Mondays expected by the
// recurrence test depend on that.
QDateTime at(int month, int day, int hour, int minute = 0)
{
    return QDateTime(QDate(2026, month, day), QTime(hour, minute), kyiv());
}

// The id, type, colour and recurrence stay at the defaults of Event. Tests that need another kind
// of event, such as an all-day one or a pattern, change the fields afterwards, before posting or
// opening it.
Event make(const QString& subject, const QDateTime& start, const QDateTime& finish, QStringList resources = {})
{
    Event e;
    e.subject = subject;
    e.start = start;
    e.finish = finish;
    e.resources = std::move(resources);
    return e;
}

// Keeps one storage and one dialog for a whole test. The storage starts with a single event, Busy,
// and the dialog's questions go to a scripted prompter, so a test queues its answers before it
// opens the dialog and counts the calls afterwards.
class EventEditorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        scope = std::make_unique<PrompterScope>(prompter);
        // The third resource has an empty id and gets no row in the dialog's list. That leaves R1
        // at row 0 and R2 at row 1, the numbers passed to tick().
        storage.resources() = { { "R1", "Room 1", true, false }, { "R2", "Room 2", true, false }, { "", "no id", true, false } };
        storage.labels() = { { "Important", 0x0000FF }, { "Business", 0xFF8000 } };
        // Busy holds Room 1 from 9:00 to 10:00 on 2 March. The conflict tests are built around
        // these hours, and the id is kept so that a test can find the event after its subject has
        // changed.
        busyId = storage.post(make("Busy", at(3, 2, 9), at(3, 2, 10), { "R1" }));
        // The fixture owns the created form. Several open() calls in one test reuse the same
        // dialog object, so it has to take a new event cleanly after an earlier one was closed.
        form.reset(TcxVmoSchedulerEventEditorForm::create());
    }
    // Opens the dialog for the event; `during` runs inside its modal loop and closes it.
    bool open(Event& e, const std::function<void()>& during, EventEditInfo info = {})
    {
        // The info arrives by value, so a caller sets just the switches it cares about (readOnly,
        // allowIntersection, onDelete) and may pass the same object again; the event and the
        // storage are filled in here.
        info.event = &e;
        info.storage = &storage;
        // Has to be queued before the next call, which blocks in its modal loop until the dialog
        // closes. The zero timer fires inside that loop, and `during` must end the dialog or the
        // test hangs.
        QTimer::singleShot(0, [during] { during(); });
        bool modified = false;
        const bool ok = form->cxShowEventEditorEx(info, modified);
        lastModified = modified;
        return ok;
    }
    // Finds a control by its name in the form and by its type. EXPECT is used because ASSERT needs
    // a function returning void, so a wrong name is reported here, just before the caller uses the
    // null pointer.
    template <class T>
    T* c(const char* name) const
    {
        T* t = form->comp<T>(QString::fromLatin1(name));
        EXPECT_NE(t, nullptr) << name;
        return t;
    }
    // As the user picks: the controls' own change events run.
    void pick(const char* combo, int index)
    {
        // Setting the index from code does not emit activated, which Qt reserves for a choice made
        // by the user. It is emitted by hand so that handlers attached to either signal run.
        auto* q = qobject_cast<QComboBox*>(c<vcl::ComboBox>(combo)->widget());
        q->setCurrentIndex(index);
        emit q->activated(index);
    }
    // The row is the position in the dialog's list, and being selected there stands for the
    // resource being assigned to the event.
    void tick(int resource, bool on) { qobject_cast<QListWidget*>(c<vcl::ListBox>("cbResources")->widget())->item(resource)->setSelected(on); }
    void setStart(const QDateTime& t)
    {
        // The dialog splits a moment over two pickers, so the date goes in with midnight and the
        // time with 30 December 1899, day zero of a Delphi date. The date is set first, so the
        // event passes through the new date with the old time.
        c<vcl::DateTimePicker>("deStart")->setDate(QDateTime(t.date(), QTime(0, 0)));
        c<vcl::DateTimePicker>("teStart")->setTime(QDateTime(QDate(1899, 12, 30), t.time()));
    }
    // Returns the first event with this subject, or null when there is none; callers assert on
    // that before they read the event.
    const Event* stored(const QString& subject) const
    {
        for (const Event& e : storage.events())
            if (e.subject == subject)
                return &e;
        return nullptr;
    }

    // Members are destroyed in reverse order: the form goes before the storage it worked on, and
    // the scope goes before the prompter it was given. Keep that order when adding members.
    ScriptedPrompter prompter;
    std::unique_ptr<PrompterScope> scope;
    scheduler::Storage storage { kyiv() };
    qint64 busyId = 0;
    std::unique_ptr<TcxVmoSchedulerEventEditorForm> form;
    // Copy of the dialog's `modified` output from the latest open(), which is separate from the OK
    // or Cancel result that open() returns.
    bool lastModified = false;
};

} // namespace

TEST(EventEditorTexts, ReminderIntervals)
{
    struct Case {
        const char* text;
        int minutes; // -1: refused
    };
    // A bare number counts as minutes, and a unit multiplies it: 2 days are 2 * 1440 = 2880 and 1
    // week is 7 * 1440 = 10080. A comma works as the decimal sign, so 0,5 hours give 30. An
    // unknown unit or empty text gives no value.
    const Case cases[] = { { "15 minutes", 15 }, { "1 hour", 60 }, { "2 days", 2880 }, { "1 week", 10080 }, { "90", 90 },
                           { "0,5 hours", 30 },  { "abc", -1 },    { "5 parsecs", -1 }, { "", -1 } };
    for (const Case& k : cases) {
        // The result is tested before it is read, and a refusal becomes -1, so the refused texts
        // fit into the same table as the good ones.
        const auto m = textToMinutes(QString::fromLatin1(k.text));
        EXPECT_EQ(m ? *m : -1, k.minutes) << k.text;
    }
    // Round trip: the text offered for a standard interval must parse back to the same number of
    // minutes, otherwise picking it from the list would change the reminder.
    for (int m : standardReminderMinutes())
        EXPECT_EQ(textToMinutes(minutesToText(m)), m);
}

TEST_F(EventEditorTest, CreateWithControlsAndScreenshot)
{
    // This event is not in the storage and has an empty subject, which is why the dialog calls it
    // Untitled and keeps Delete disabled.
    Event e = make("", at(3, 2, 11), at(3, 2, 12));
    const bool ok = open(e, [&] {
        EXPECT_EQ(form->text(), "Event - Untitled");
        EXPECT_EQ(c<vcl::ListBox>("cbResources")->items()->count(), 2) << "a resource without an id is not listed";
        EXPECT_EQ(c<vcl::ComboBox>("icbLabel")->items()->count(), 2);
        EXPECT_FALSE(c<vcl::Button>("btnDelete")->isEnabled()) << "a new event cannot be deleted";
        c<vcl::Edit>("teSubject")->setText("Fitting");
        c<vcl::Edit>("teLocation")->setText(QString::fromUtf8("Зал 2"));
        // Index 1 is Business, so the saved event must carry 0xFF8000, the colour given to that
        // label in SetUp.
        pick("icbLabel", 1);
        tick(1, true);
        c<vcl::CheckBox>("cbReminder")->setChecked(true);
        c<vcl::Memo>("meMessage")->setText("Bring the catalogue");
        // Saving an image does not create missing folders, so the path is made first.
        QDir().mkpath(ARTIFACTS_DIR);
        EXPECT_TRUE(form->widget()->grab().toImage().save(QStringLiteral(ARTIFACTS_DIR "/templates_event_dialog.png")));
        // Setting the modal result ends the dialog as its OK button would. The fields above reach
        // the storage through this, which is what the checks after open() look at.
        form->setModalResult(mrOk);
    });
    EXPECT_TRUE(ok);
    EXPECT_TRUE(lastModified);
    const Event* s = stored("Fitting");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->location, QString::fromUtf8("Зал 2"));
    EXPECT_EQ(s->labelColor, 0xFF8000);
    EXPECT_EQ(s->resources, QStringList({ "R2" }));
    EXPECT_TRUE(s->reminder);
    EXPECT_EQ(s->message, "Bring the catalogue");
    EXPECT_EQ(s->start, at(3, 2, 11));
    EXPECT_EQ(s->finish, at(3, 2, 12));
    // A plain save asks nothing. No answers were queued, so a question here would be an unexpected
    // one.
    EXPECT_TRUE(prompter.calls().empty());
}

TEST_F(EventEditorTest, CancelAsksOnlyWhenChanged)
{
    // A copy is edited, so what the dialog does to its event cannot show up in the storage unless
    // it is really saved.
    Event e = *storage.find(busyId);
    EXPECT_FALSE(open(e, [&] { form->setModalResult(mrCancel); }));
    EXPECT_TRUE(prompter.calls().empty()) << "unchanged: no question";

    prompter.answer(mrYes);
    // The result is true although the test set mrCancel: the Yes answer turns the cancel into a
    // save.
    EXPECT_TRUE(open(e, [&] {
        c<vcl::Edit>("teSubject")->setText("Busy, renamed");
        form->setModalResult(mrCancel);
    }));
    // One call after two dialogs, which also confirms that the unchanged one asked nothing.
    ASSERT_EQ(prompter.calls().size(), 1u);
    EXPECT_EQ(storage.find(busyId)->subject, "Busy, renamed") << "Yes saves (and closes with OK)";

    // Cancel in the question keeps the dialog open; No then closes without saving.
    prompter.answer(mrCancel).answer(mrNo);
    open(e, [&] {
        c<vcl::Edit>("teSubject")->setText("Discarded");
        form->setModalResult(mrCancel);
        // Queued so that it runs after the first cancel has been dealt with. The second mrCancel
        // then raises the question again and takes the queued No.
        QTimer::singleShot(0, [&] {
            EXPECT_TRUE(form->isShowing()) << "still open after Cancel in the question";
            form->setModalResult(mrCancel);
        });
    });
    EXPECT_EQ(storage.find(busyId)->subject, "Busy, renamed");
    // Both answers being used up proves that the question came twice, once for each cancel.
    EXPECT_TRUE(prompter.allAnswersUsed());
}

TEST_F(EventEditorTest, DeleteGivesResultThree)
{
    Event e = *storage.find(busyId);
    EventEditInfo refuse;
    // Returning false vetoes the deletion before the storage is touched.
    refuse.onDelete = [](const Event&) { return false; };
    open(
        e,
        [&] {
            c<vcl::Button>("btnDelete")->click();
            // A modal result of 0 means the loop goes on. The click has not closed the dialog, so
            // the next line has to.
            EXPECT_EQ(form->modalResult(), 0) << "the scheduler's callback said no";
            form->setModalResult(mrCancel);
        },
        refuse);
    EXPECT_NE(storage.find(busyId), nullptr);

    // Changed, then delete: asked; No keeps the dialog open, Yes deletes.
    prompter.answer(mrNo).answer(mrYes);
    open(e, [&] {
        c<vcl::Edit>("teSubject")->setText("changed");
        c<vcl::Button>("btnDelete")->click();
        QTimer::singleShot(0, [&] {
            EXPECT_TRUE(form->isShowing());
            c<vcl::Button>("btnDelete")->click();
        });
    });
    EXPECT_EQ(storage.find(busyId), nullptr);
    // Both calls belong to the second dialog. The vetoed deletion of the unchanged event asked
    // nothing.
    EXPECT_EQ(prompter.calls().size(), 2u);
}

TEST_F(EventEditorTest, ReadOnlyAndConflicts)
{
    Event e = make("Second", at(3, 2, 11), at(3, 2, 12), { "R1" });
    // The new id is copied back into the event, so the dialog edits the stored row and the test
    // can look it up later.
    e.id = storage.post(e);
    EventEditInfo ro;
    ro.readOnly = true;
    open(
        e,
        [&] {
            EXPECT_FALSE(c<vcl::Panel>("pnlCaption")->isEnabled());
            EXPECT_FALSE(c<vcl::Panel>("pnlTime")->isEnabled());
            EXPECT_FALSE(c<vcl::Button>("btnDelete")->isEnabled());
            EXPECT_TRUE(c<vcl::Memo>("meMessage")->readOnly());
            form->setModalResult(mrOk);
        },
        ro);

    EventEditInfo strict;
    // With intersections forbidden, an overlap on a shared resource disables OK as well as showing
    // the information panel.
    strict.allowIntersection = false;
    open(
        e,
        [&] {
            EXPECT_FALSE(c<vcl::Panel>("pnlInformation")->isVisible());
            // 9:30 lies inside Busy, which runs from 9:00 to 10:00 on the same room, so the two
            // overlap whatever the finish becomes.
            setStart(at(3, 2, 9, 30));
            EXPECT_TRUE(c<vcl::Panel>("pnlInformation")->isVisible()) << "overlaps Busy on R1";
            EXPECT_FALSE(c<vcl::Button>("btnOk")->isEnabled());
            // Conflicts are judged per resource: moving the event from R1 to R2 at the same hour
            // clears the conflict, and moving it back brings the conflict back.
            tick(0, false);
            tick(1, true);
            EXPECT_TRUE(c<vcl::Button>("btnOk")->isEnabled()) << "another room is free";
            tick(1, false);
            tick(0, true);
            EXPECT_FALSE(c<vcl::Button>("btnOk")->isEnabled());
            // Find available time moves it after Busy.
            c<vcl::Button>("btnFindTime")->click();
            EXPECT_TRUE(c<vcl::Button>("btnOk")->isEnabled());
            form->setModalResult(mrOk);
        },
        strict);
    // The search settles on 10:00, the very moment Busy ends. Events that merely touch do not
    // count as overlapping.
    EXPECT_EQ(storage.find(e.id)->start, at(3, 2, 10));

    // A full day: nothing found, the times stay.
    Event wall = make("Inventory", at(3, 5, 0), at(3, 6, 0));
    // The event fills 5 March from midnight to midnight. Neither it nor the probe names a
    // resource, yet it still blocks the probe.
    wall.allDay = true;
    storage.post(wall);
    Event probe = make("Probe", at(3, 5, 10), at(3, 5, 11));
    prompter.answer(mrOk);
    open(
        probe,
        [&] {
            c<vcl::Button>("btnFindTime")->click();
            // A failed search must leave the pickers as they were, so the event still starts at
            // 10:00.
            EXPECT_EQ(c<vcl::DateTimePicker>("teStart")->time().time(), QTime(10, 0));
            form->setModalResult(mrCancel);
        },
        strict);
    ASSERT_FALSE(prompter.calls().empty());
    EXPECT_EQ(prompter.calls()[0].text, "No free time is available.");
}

TEST_F(EventEditorTest, AllDayBoundsLengthAndInvalidPeriod)
{
    // The finish of an all-day event is exclusive: midnight of 3 March means that the last day is
    // 2 March. The dialog shows that last day, and saving adds the day back.
    Event e = make("Fair", at(3, 1, 0), at(3, 3, 0));
    e.allDay = true;
    e.id = storage.post(e);
    open(e, [&] {
        EXPECT_EQ(c<vcl::DateTimePicker>("deEnd")->date().date(), QDate(2026, 3, 2));
        EXPECT_FALSE(c<vcl::DateTimePicker>("teStart")->isVisible());
        form->setModalResult(mrOk);
    });
    // Guards the conversion in both directions. If the shown end were stored as it is, the event
    // would lose a day with each OK.
    EXPECT_EQ(storage.find(e.id)->finish, at(3, 3, 0)) << "unchanged OK";
    open(e, [&] {
        c<vcl::Edit>("teSubject")->setText("Fair 2026");
        // Moving the start date keeps the two days.
        c<vcl::DateTimePicker>("deStart")->setDate(QDateTime(QDate(2026, 3, 10), QTime(0, 0)));
        EXPECT_EQ(c<vcl::DateTimePicker>("deEnd")->date().date(), QDate(2026, 3, 11));
        form->setModalResult(mrOk);
    });
    // The two days moved together: 10 and 11 March in the dialog, stored as 10 March up to
    // midnight of 12 March.
    EXPECT_EQ(storage.find(e.id)->start, at(3, 10, 0));
    EXPECT_EQ(storage.find(e.id)->finish, at(3, 12, 0));

    // End before start: a warning, the dialog stays; fixed, it saves.
    Event t = make("Timed", at(3, 20, 10), at(3, 20, 11));
    prompter.answer(mrOk);
    open(t, [&] {
        // The end becomes 19 March while the start stays on 20 March at 10:00. Unlike a change of
        // the start date, a change of the end date does not move the other end.
        c<vcl::DateTimePicker>("deEnd")->setDate(QDateTime(QDate(2026, 3, 19), QTime(0, 0)));
        form->setModalResult(mrOk);
        // Queued so that the refused OK is over before the test looks at the dialog, corrects the
        // date and confirms again.
        QTimer::singleShot(0, [&] {
            EXPECT_TRUE(form->isShowing());
            c<vcl::DateTimePicker>("deEnd")->setDate(QDateTime(QDate(2026, 3, 20), QTime(0, 0)));
            form->setModalResult(mrOk);
        });
    });
    ASSERT_EQ(prompter.calls().size(), 1u);
    EXPECT_EQ(prompter.calls()[0].text, "The end date you entered occurs before the start date.");
    ASSERT_NE(stored("Timed"), nullptr);
}

TEST_F(EventEditorTest, OccurrenceOrSeries)
{
    // The pattern itself starts on 2 March at 8:30 and lasts 15 minutes; as a daily series it has
    // one occurrence on each of the days used below.
    Event series = make("Stand-up", at(3, 2, 8, 30), at(3, 2, 8, 45));
    series.type = EventType::Pattern;
    series.recurrence.kind = scheduler::RecurrenceKind::Daily;
    const qint64 seriesId = storage.post(series);
    // Looks at one day and keeps to children of this series, since Busy also falls on 2 March. It
    // returns a copy, or a default event when the day has no occurrence.
    auto occurrence = [&](int day) {
        for (const Event& o : storage.occurrences(at(3, day, 0), at(3, day + 1, 0)))
            if (o.parentId == seriesId)
                return o;
        return Event();
    };
    // This occurrence only: a changed occurrence linked to the series.
    Event third = occurrence(4);
    // Opening an occurrence raises a question first: Yes edits this occurrence alone, No edits the
    // series behind it.
    prompter.answer(mrYes);
    EXPECT_TRUE(open(third, [&] {
        EXPECT_TRUE(c<vcl::Panel>("pnlTime")->isVisible());
        c<vcl::Edit>("teSubject")->setText("Stand-up, moved");
        setStart(at(3, 4, 9));
        c<vcl::DateTimePicker>("teEnd")->setTime(QDateTime(QDate(1899, 12, 30), QTime(9, 15)));
        form->setModalResult(mrOk);
    }));
    const Event* custom = stored("Stand-up, moved");
    ASSERT_NE(custom, nullptr);
    EXPECT_EQ(custom->type, EventType::Custom);
    EXPECT_EQ(custom->parentId, seriesId);
    // Occurrences are numbered from 0 at the start of the series: 2 March is 0, 3 March is 1, 4
    // March is 2.
    EXPECT_EQ(custom->recurrenceIndex, 2);
    // The changed occurrence takes the place of the generated one, so the first entry of that day
    // starts at 9:00 and not at 8:30.
    EXPECT_EQ(storage.occurrences(at(3, 4, 0), at(3, 5, 0)).front().start, at(3, 4, 9));
    EXPECT_EQ(storage.find(seriesId)->subject, "Stand-up");

    // The series: the pattern changes, the recurrence information shows instead of the times.
    Event fifth = occurrence(6);
    prompter.answer(mrNo);
    open(fifth, [&] {
        EXPECT_FALSE(c<vcl::Panel>("pnlTime")->isVisible());
        EXPECT_TRUE(c<vcl::Panel>("pnlRecurrenceInfo")->isVisible());
        EXPECT_TRUE(c<vcl::Label>("lbRecurrencePattern")->text().startsWith("Every day")) << c<vcl::Label>("lbRecurrencePattern")->text().toStdString();
        c<vcl::Edit>("teSubject")->setText("Daily stand-up");
        form->setModalResult(mrOk);
    });
    EXPECT_EQ(storage.find(seriesId)->subject, "Daily stand-up");
    // Editing the series through one of its occurrences must not turn the pattern into a single
    // event or a changed occurrence.
    EXPECT_EQ(storage.find(seriesId)->type, EventType::Pattern);

    // Deleting one occurrence from the dialog leaves the rest.
    Event seventh = occurrence(8);
    prompter.answer(mrYes).answer(mrYes);
    open(seventh, [&] { c<vcl::Button>("btnDelete")->click(); });
    // The deleted day stays empty, though the rule of the series would produce an occurrence
    // there, and the next day still has its own.
    EXPECT_TRUE(storage.occurrences(at(3, 8, 0), at(3, 9, 0)).empty());
    EXPECT_EQ(storage.occurrences(at(3, 9, 0), at(3, 10, 0)).size(), 1u);
}

TEST_F(EventEditorTest, RecurrenceEditorMakesASeriesAndRefusesEmptyOnes)
{
    Event e = make("Delivery", at(3, 2, 14), at(3, 2, 15));
    // Stands in for the step that would show the recurrence dialog modally. It builds the real
    // dialog, works its controls, and hands back the result code the form expects.
    form->recurrenceEditor = [](Event& ev, bool) {
        RecurrenceDialog dlg(ev, false);
        dlg.findChild<QRadioButton*>("rbWeekly")->click();
        dlg.findChild<QRadioButton*>("rbEndAfter")->setChecked(true);
        dlg.findChild<QSpinBox*>("seCount")->setValue(0);
        EXPECT_FALSE(dlg.tryAccept()) << "zero occurrences";
        dlg.findChild<QRadioButton*>("rbEndBy")->setChecked(true);
        dlg.findChild<QDateEdit*>("deEndBy")->setDate(QDate(2026, 3, 1));
        EXPECT_FALSE(dlg.tryAccept()) << "ends before it starts";
        // The series starts on 2 March, so this end date is valid, whereas 1 March above came
        // before the start.
        dlg.findChild<QDateEdit*>("deEndBy")->setDate(QDate(2026, 3, 31));
        EXPECT_TRUE(dlg.tryAccept());
        // The rule reaches the event here; tryAccept() is the check that comes before it.
        dlg.applyTo(ev);
        return int(RecurrenceDialog::Confirmed);
    };
    prompter.answer(mrOk).answer(mrOk);
    open(e, [&] {
        c<vcl::Button>("btnRecurrence")->click();
        EXPECT_TRUE(c<vcl::Panel>("pnlRecurrenceInfo")->isVisible());
        form->setModalResult(mrOk);
    });
    const Event* s = stored("Delivery");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->type, EventType::Pattern);
    EXPECT_EQ(s->recurrence.kind, scheduler::RecurrenceKind::Weekly);
    // Weekly from Monday 2 March up to the 31st gives the 2nd, 9th, 16th, 23rd and 30th. The
    // window holds the whole month, so Busy is counted too.
    EXPECT_EQ(storage.occurrences(at(3, 1, 0), at(4, 1, 0)).size(), 1u + 5u) << "Busy and five Mondays";
    // One message for the zero count and one for the early end date; the accepted rule adds none.
    EXPECT_EQ(prompter.calls().size(), 2u);
}
