// The file and the table back-ends over one table of events: every kind of event and value
// comes back as it was saved, changes and deletions made by a second storage reach the
// first after a reload, and an unreadable record is skipped while the others load.

#include "platform/db/testing/firebird_sandbox.h"
#include "platform/scheduler/event_text.h"
#include "platform/scheduler/table/table_backend.h"
#include "platform/scheduler/tests/kyiv_time.h"

#include "platform/db/client/statement.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace vmo::scheduler;
using vmo::db::testing::EmbeddedSandbox;
namespace client = vmo::db::client;
using vmo::scheduler::test::kyivTime;
using vmo::scheduler::test::kyivEvent;
using vmo::scheduler::test::kyivZone;

namespace {

Event series(const char* start, const char* finish, RecurrenceInfo r)
{
    Event e = kyivEvent(start, finish, QStringLiteral("Series"));
    // fill() looks for this type together with the recurrence kind to pick the series whose
    // occurrences it changes.
    e.type = EventType::Pattern;
    e.recurrence = r;
    return e;
}

// Where the events live: a file or a table. open() gives another storage's back-end over the
// same place; addDamaged() writes a record no storage can read.
struct Place {
    virtual ~Place() = default;
    virtual std::unique_ptr<Backend> open() = 0;
    virtual void addDamaged() = 0;
    virtual QStringList problems(Backend& b) = 0;
};

struct FilePlace : Place {
    // Must be declared before `path`, whose initialiser uses it. The directory and the file in it
    // are removed together with the place.
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("events.txt"));
    std::unique_ptr<Backend> open() override { return std::make_unique<FileBackend>(path); }
    void addDamaged() override
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::Append));
        // Each value can be read on its own, but the event ends an hour before it starts, which is
        // the reason the test expects to see reported. Appending keeps the events saved before it.
        f.write("id=900\ttype=0\tstart=2026-06-01T10:00:00\tfinish=2026-06-01T09:00:00\n");
    }
    // problems() is not part of Backend, so the cast relies on `b` coming from open() of this same
    // kind of place.
    QStringList problems(Backend& b) override { return static_cast<FileBackend&>(b).problems(); }
};

struct TablePlace : Place {
    // The back-ends that open() gives share this one connection, yet each keeps its own record of
    // what it has loaded, so they act as separate storages.
    std::shared_ptr<client::Attachment> att =
        EmbeddedSandbox::instance().createDatabase(EmbeddedSandbox::instance().databasePath("cases"), {});
    // The fixture owns the place and outlives the locals of a test body, so the back-ends made
    // there are gone before the database is dropped.
    ~TablePlace() override { att->drop(); }
    std::unique_ptr<Backend> open() override { return std::make_unique<TableBackend>(att); }
    void addDamaged() override
    {
        client::Transaction tra(att);
        tra.start();
        // Uses the default table and column names and does not create the table, so a save() has
        // to come first. The columns not named here take their defaults or NULL.
        client::Statement st(att, tra,
                             "INSERT INTO SCHEDULER_EVENTS (ID, EVENT_TYPE, START_TIME, FINISH_TIME)"
                             " VALUES (900, 0, '2026-06-01 10:00', '2026-06-01 09:00')");
        st.execute(tra);
        tra.commit();
    }
    QStringList problems(Backend& b) override { return static_cast<TableBackend&>(b).problems(); }
};

void expectSame(const Event& a, const Event& b)
{
    SCOPED_TRACE(QStringLiteral("event %1 \"%2\"").arg(a.id).arg(a.subject).toStdString());
    EXPECT_EQ(a.id, b.id);
    EXPECT_EQ(a.type, b.type);
    EXPECT_EQ(a.parentId, b.parentId);
    EXPECT_EQ(a.recurrenceIndex, b.recurrenceIndex);
    EXPECT_EQ(a.start, b.start);
    EXPECT_EQ(a.finish, b.finish);
    EXPECT_EQ(a.allDay, b.allDay);
    EXPECT_EQ(a.subject, b.subject);
    EXPECT_EQ(a.location, b.location);
    EXPECT_EQ(a.message, b.message);
    EXPECT_EQ(a.labelColor, b.labelColor);
    EXPECT_EQ(a.state, b.state);
    EXPECT_EQ(a.reminder, b.reminder);
    // The minutes mean something only while the reminder is on, so a difference without one is not
    // counted.
    if (a.reminder) {
        EXPECT_EQ(a.reminderMinutes, b.reminderMinutes);
    }
    EXPECT_EQ(a.resources, b.resources);
    EXPECT_EQ(a.recurrence, b.recurrence);
}

// Every stored event of `a` is in `b` as it was, and nothing else is.
void expectSameEvents(const Storage& a, const Storage& b)
{
    // Ids are unique, so equal counts together with every id of `a` being found in `b` rule out an
    // extra event in `b`. The order of the events is not compared.
    ASSERT_EQ(a.events().size(), b.events().size());
    for (const Event& e : a.events()) {
        const Event* other = b.find(e.id);
        ASSERT_TRUE(other) << "event " << e.id << " is missing";
        expectSame(e, *other);
    }
}

class BackendCases : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override
    {
        // Wrapped in QLatin1String to compare the text; == on two const char* would compare
        // addresses.
        if (QLatin1String(GetParam()) == QLatin1String("file"))
            place = std::make_unique<FilePlace>();
        else
            place = std::make_unique<TablePlace>();
    }
    // A storage loaded from the place, with its back-end.
    std::pair<std::unique_ptr<Storage>, std::unique_ptr<Backend>> reopen()
    {
        // The back-end is handed out with its storage because a later save() needs its record of
        // what was loaded.
        auto s = std::make_unique<Storage>(kyivZone());
        auto b = place->open();
        b->load(*s);
        return { std::move(s), std::move(b) };
    }
    std::unique_ptr<Place> place;
};

// What a storage holds after one of each kind of event.
void fill(Storage& s)
{
    struct Case {
        const char* what;
        std::function<Event()> make;
    };
    RecurrenceInfo weekly;
    weekly.kind = RecurrenceKind::Weekly;
    // Starting on Monday 1 June 2026, every second week gives 1, 4, 15, 18 and 29 June, and the
    // rest of the ten fall in July.
    weekly.weekDays = Mon | Thu;
    weekly.periodicity = 2;
    weekly.end = RecurrenceEnd::Count;
    weekly.count = 10;
    RecurrenceInfo lastFriday;
    lastFriday.kind = RecurrenceKind::Monthly;
    // 5 asks for the last Friday, not strictly a fifth one: January 2026 has five, the 30th being
    // the fifth, but February has only four.
    lastFriday.weekOfMonth = 5;
    lastFriday.weekDay = Fri;
    lastFriday.end = RecurrenceEnd::Date;
    lastFriday.finish = QDate(2026, 12, 31);
    RecurrenceInfo yearly;
    yearly.kind = RecurrenceKind::Yearly;
    yearly.month = 3;
    yearly.dayNumber = 8;
    RecurrenceInfo workDays;
    workDays.weekDays = WorkDays;
    const Case cases[] = {
        { "text in several scripts and every field", [] {
              Event e = kyivEvent("2026-06-01T09:00", "2026-06-01T10:30", QStringLiteral("Огляд ✓ Überprüfung"));
              e.location = QStringLiteral("Кабінет 3");
              // The file back-end separates values with tabs and records with line ends, so this
              // text comes back whole only if those characters and the backslash itself are
              // escaped.
              e.message = QStringLiteral("Line one\nline two\twith a tab \\ and a backslash");
              e.labelColor = 0x3A5F17;
              e.state = EventState::Tentative;
              return e;
          } },
        { "text that looks like SQL is only text", [] {
              return kyivEvent("2026-06-01T11:00", "2026-06-01T11:15", QStringLiteral("'); DELETE FROM SCHEDULER_EVENTS; --"));
          } },
        { "all day", [] {
              Event e = kyivEvent("2026-06-02T00:00", "2026-06-04T00:00", QStringLiteral("Holiday"));
              e.allDay = true;
              e.state = EventState::OutOfOffice;
              return e;
          } },
        { "reminder and resources", [] {
              Event e = kyivEvent("2026-06-05T14:00", "2026-06-05T15:00", QStringLiteral("Fitting"));
              e.reminder = true;
              e.reminderMinutes = 30;
              // The table keeps resource ids one per line and the file separates values with tabs,
              // so an id with a tab inside tests both forms.
              e.resources = { QStringLiteral("R1"), QStringLiteral("Room\t2") };
              return e;
          } },
        { "free time without subject, label or resources", [] {
              // Start and finish are equal: an event of no length must load, while one that ends
              // before it starts must not.
              Event e = kyivEvent("2026-06-06T08:00", "2026-06-06T08:00", QString());
              e.state = EventState::Free;
              return e;
          } },
        { "every other week on Monday and Thursday, ten times", [weekly] {
              return series("2026-06-01T16:00", "2026-06-01T17:00", weekly);
          } },
        { "the last Friday of each month to the year's end", [lastFriday] {
              return series("2026-01-30T12:00", "2026-01-30T13:00", lastFriday);
          } },
        { "8 March every year", [yearly] { return series("2026-03-08T00:00", "2026-03-09T00:00", yearly); } },
        { "every work day across the spring clock change", [workDays] {
              // The series starts on Thursday 26 March 2026 and the clocks change on Sunday the
              // 29th, so its first two occurrences lie before the change and the next, on Monday,
              // after it.
              return series("2026-03-26T09:00", "2026-03-26T09:45", workDays);
          } },
    };
    for (const Case& c : cases)
        s.post(c.make());
    // One series with a deleted and a changed occurrence.
    const Event* weeklySeries = nullptr;
    for (const Event& e : s.events())
        if (e.type == EventType::Pattern && e.recurrence.kind == RecurrenceKind::Weekly)
            weeklySeries = &e;
    // The id is copied out so that nothing below uses the pointer into the storage's events once
    // remove() and post() change them.
    const qint64 seriesId = weeklySeries->id;
    std::vector<Event> occ = s.occurrences(kyivTime("2026-06-01T00:00"), kyivTime("2026-07-01T00:00"));
    // occurrences() covers the whole storage, so events of other series and single events are
    // dropped by their parent id.
    std::erase_if(occ, [seriesId](const Event& e) { return e.parentId != seriesId; });
    // Indexes 1 and 2 are used below. A failed ASSERT here ends fill() but not the test that
    // called it.
    ASSERT_GE(occ.size(), 3u);
    // Removing one occurrence leaves its series in place. The first occurrence stays untouched, so
    // the series ends up with normal, deleted and changed ones.
    s.remove(occ[1]);
    Event moved = occ[2];
    moved.start = moved.start.addSecs(3600);
    moved.finish = moved.finish.addSecs(3600);
    moved.subject = QStringLiteral("Moved once");
    s.post(moved);
}

} // namespace

TEST_P(BackendCases, EveryKindOfEventComesBack)
{
    Storage saved(kyivZone());
    fill(saved);
    // This back-end has loaded nothing, so its record is empty and the table back-end inserts
    // every event, after creating the table.
    place->open()->save(saved);
    auto [loaded, backend] = reopen();
    EXPECT_TRUE(place->problems(*backend).isEmpty()) << place->problems(*backend).join("; ").toStdString();
    expectSameEvents(saved, *loaded);
    // The same occurrences over a year, the clock changes included.
    const auto a = saved.occurrences(kyivTime("2026-01-01T00:00"), kyivTime("2027-01-01T00:00"));
    const auto b = loaded->occurrences(kyivTime("2026-01-01T00:00"), kyivTime("2027-01-01T00:00"));
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].start, b[i].start) << i;
        EXPECT_EQ(a[i].finish, b[i].finish) << i;
        EXPECT_EQ(a[i].subject, b[i].subject) << i;
    }
}

TEST_P(BackendCases, ChangesOfAnotherStorageArriveOnReload)
{
    {
        Storage first(kyivZone());
        fill(first);
        place->open()->save(first);
    }
    auto [a, backendA] = reopen();
    auto [b, backendB] = reopen();
    // B changes one event, deletes another, deletes a series' occurrence and adds one.
    Event changed = b->events().front();
    changed.subject = QStringLiteral("Changed by B");
    changed.reminder = true;
    changed.reminderMinutes = 5;
    b->post(changed);
    const qint64 gone = b->events()[1].id;
    b->remove(*b->find(gone));
    const auto occ = b->occurrences(kyivTime("2026-03-08T00:00"), kyivTime("2026-03-09T00:00"));
    // In 2026 the yearly series alone falls on 8 March; the series of work days starts on the
    // 26th.
    ASSERT_EQ(occ.size(), 1u);
    b->remove(occ[0]);
    const qint64 added = b->post(kyivEvent("2026-07-01T10:00", "2026-07-01T11:00", QStringLiteral("Added by B")));
    // Saved through the back-end that loaded `b`: a new one would know of no stored events and,
    // for the table, try to insert them all again.
    backendB->save(*b);

    backendA->load(*a);
    expectSameEvents(*b, *a);
    EXPECT_EQ(a->find(changed.id)->subject, "Changed by B");
    EXPECT_FALSE(a->find(gone));
    EXPECT_TRUE(a->find(added));
    EXPECT_TRUE(a->occurrences(kyivTime("2026-03-08T00:00"), kyivTime("2026-03-09T00:00")).empty());
    // A new event after the reload never takes an id already stored.
    qint64 highest = 0;
    for (const Event& e : a->events())
        highest = std::max(highest, e.id);
    // For the table this also covers catchUp(): the first storage was never loaded and so did not
    // draw its ids from the generator, which had to be lifted past them when the later back-ends
    // opened the table.
    EXPECT_GT(a->post(kyivEvent("2026-07-02T10:00", "2026-07-02T11:00", QStringLiteral("Added by A"))), highest);
}

TEST_P(BackendCases, UnreadableRecordIsSkippedOthersLoad)
{
    Storage saved(kyivZone());
    fill(saved);
    place->open()->save(saved);
    place->addDamaged();
    auto [loaded, backend] = reopen();
    const QStringList problems = place->problems(*backend);
    ASSERT_EQ(problems.size(), 1) << problems.join("; ").toStdString();
    EXPECT_TRUE(problems[0].contains("finish lies before the start")) << problems[0].toStdString();
    // The equal counts checked inside also show that the damaged record did not get in.
    expectSameEvents(saved, *loaded);
}

// Each test runs once per value, and the value becomes the end of the test's name. SetUp() takes
// anything other than "file" as the table.
INSTANTIATE_TEST_SUITE_P(Backends, BackendCases, ::testing::Values("file", "table"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });
