// The table back-end on the embedded engine: a table the application names with its own
// fields, names that are no identifiers refused, values that do not fit refused whole, two
// storages sharing one table, the generator moving past hand-written ids, and damaged rows
// skipped and kept.

#include "platform/db/client/db_error.h"
#include "platform/db/client/statement.h"
#include "platform/db/testing/firebird_sandbox.h"
#include "platform/scheduler/table/event_row.h"
#include "platform/scheduler/table/table_backend.h"
#include "platform/scheduler/tests/kyiv_time.h"

#include <gtest/gtest.h>

using namespace vmo::scheduler;
using vmo::db::DbError;
using vmo::db::testing::EmbeddedSandbox;
namespace client = vmo::db::client;
using vmo::scheduler::test::kyivTime;
using vmo::scheduler::test::kyivEvent;
using vmo::scheduler::test::kyivZone;

namespace {

class TableBackendTest : public ::testing::Test {
protected:
    // Each test gets a database of its own, with no tables made by the application in it, so ids
    // and row counts start afresh.
    void SetUp() override
    {
        att = EmbeddedSandbox::instance().createDatabase(EmbeddedSandbox::instance().databasePath("table"), {});
    }
    // This runs after the test body has ended, when the back-ends and storages declared there are
    // already gone, so the database can be dropped.
    void TearDown() override { att->drop(); }

    // Runs one statement in a transaction of its own and commits it, so a table or row made here
    // is visible to transactions the back-end starts later. It goes around the back-end on
    // purpose: rows written this way are unknown to any storage.
    void exec(const QString& sql, const std::vector<client::Cell>& params = {})
    {
        client::Transaction tra(att);
        tra.start();
        client::Statement st(att, tra, sql);
        st.execute(tra, params);
        tra.commit();
    }
    // Returns the first column of the first row as an integer, so the query must yield a row, as
    // COUNT(*) does even on an empty table. The new transaction sees what the back-end has
    // committed, not what a storage holds in memory.
    qint64 number(const QString& sql)
    {
        client::Transaction tra(att);
        tra.start();
        client::Statement st(att, tra, sql);
        st.open(tra);
        QByteArray row;
        EXPECT_TRUE(st.fetch(row));
        const qint64 v = st.cells(row)[0].i;
        // The cursor is closed before its transaction is committed.
        st.closeCursor();
        tra.commit();
        return v;
    }
    // An empty result means that f ran to its end. Only database errors are turned into text;
    // another exception passes through and fails the test.
    QString errorOf(const std::function<void()>& f)
    {
        try {
            f();
        } catch (const DbError& e) {
            return e.text();
        }
        return QString();
    }

    std::shared_ptr<client::Attachment> att;
};

} // namespace

TEST_F(TableBackendTest, NamesThatAreNoIdentifiersAreRefused)
{
    struct Case {
        const char* what;
        // Applied to a fresh layout with the defaults, so a row differs from an accepted layout in
        // one thing only.
        std::function<void(EventTableLayout&)> change;
        const char* error; // nullptr: accepted
    };
    // Names become part of the SQL text, where parameters cannot stand, so just plain identifiers
    // are accepted and a quoted name is refused too. An empty name leaves a field out, which
    // Location allows and Start does not. The last row gives Location the name that Subject
    // already has.
    const Case cases[] = {
        { "the defaults", [](EventTableLayout&) {}, nullptr },
        { "lower case names", [](EventTableLayout& l) { l.table = "appts"; }, nullptr },
        { "an optional field left out", [](EventTableLayout& l) { l.field(EventField::Location).clear(); }, nullptr },
        { "SQL in the table name", [](EventTableLayout& l) { l.table = "EVENTS; DROP TABLE X"; }, "table name" },
        { "a quoted table name", [](EventTableLayout& l) { l.table = "\"EVENTS\""; }, "table name" },
        { "a space in a field", [](EventTableLayout& l) { l.field(EventField::Subject) = "THE SUBJECT"; }, "not a plain identifier" },
        { "a comment in a field", [](EventTableLayout& l) { l.field(EventField::Message) = "MSG--"; }, "not a plain identifier" },
        { "a digit first", [](EventTableLayout& l) { l.field(EventField::State) = "1STATE"; }, "not a plain identifier" },
        { "64 characters", [](EventTableLayout& l) { l.generator = QString(64, 'G'); }, "generator name" },
        { "a required field left out", [](EventTableLayout& l) { l.field(EventField::Start).clear(); }, "Start is required" },
        { "one field twice", [](EventTableLayout& l) { l.field(EventField::Location) = "subject"; }, "named twice" },
    };
    for (const Case& c : cases) {
        EventTableLayout layout;
        c.change(layout);
        // Constructing the back-end is enough to check the names: the database has no event table
        // yet, and none is needed for the refusal.
        const QString error = errorOf([&] { TableBackend(att, layout); });
        if (!c.error)
            EXPECT_TRUE(error.isEmpty()) << c.what << ": " << error.toStdString();
        else
            EXPECT_TRUE(error.contains(QLatin1String(c.error))) << c.what << ": " << error.toStdString();
    }
}

TEST_F(TableBackendTest, ApplicationNamesItsTableAndFields)
{
    // An older table of the application: its own names, a WIN1251 subject of 20 characters,
    // no location and no message.
    exec("CREATE TABLE VISITS (KOD BIGINT NOT NULL PRIMARY KEY, VID SMALLINT, BATKO BIGINT, NOMER INTEGER,"
         " POCHATOK TIMESTAMP, KINETS TIMESTAMP, CILYI_DEN SMALLINT, TEMA VARCHAR(20) CHARACTER SET WIN1251,"
         " KOLIR INTEGER, STAN SMALLINT, NAGADATY SMALLINT, HVYLYN INTEGER, RESURS VARCHAR(100), POVTOR VARCHAR(200))");
    EventTableLayout layout;
    // The table was created as VISITS. Unquoted SQL names are not case-sensitive, so the
    // lower-case name finds it.
    layout.table = "visits";
    layout.generator = "gen_visits";
    // Location and Message get an empty name because this table has no such fields; the back-end
    // must then leave them out of its statements.
    const std::pair<EventField, const char*> names[] = {
        { EventField::Id, "KOD" }, { EventField::Type, "VID" }, { EventField::ParentId, "BATKO" },
        { EventField::RecurrenceIndex, "NOMER" }, { EventField::Start, "POCHATOK" }, { EventField::Finish, "KINETS" },
        { EventField::AllDay, "CILYI_DEN" }, { EventField::Subject, "TEMA" }, { EventField::Location, "" },
        { EventField::Message, "" }, { EventField::LabelColor, "KOLIR" }, { EventField::State, "STAN" },
        { EventField::Reminder, "NAGADATY" }, { EventField::ReminderMinutes, "HVYLYN" }, { EventField::ResourceId, "RESURS" },
        { EventField::RecurrenceInfo, "POVTOR" },
    };
    for (const auto& [field, name] : names)
        layout.field(field) = QLatin1String(name);

    Storage s(kyivZone());
    // Posted before the back-end exists, so the save below starts from a storage that was never
    // loaded from this table.
    Event e = kyivEvent("2026-06-01T09:00", "2026-06-01T10:00", QStringLiteral("Огляд"));
    e.resources = { QStringLiteral("R1") };
    s.post(e);
    TableBackend backend(att, layout);
    backend.save(s);
    // The match is made by the database on the WIN1251 field, so a count of 1 shows that the
    // Cyrillic subject was converted properly and not just stored as bytes.
    EXPECT_EQ(number("SELECT COUNT(*) FROM VISITS WHERE TEMA = 'Огляд' AND RESURS = 'R1'"), 1);

    // Values that do not fit are refused with the event and the field named, and nothing of
    // that save is written, not even the events that did fit.
    struct Refused {
        const char* what;
        QString subject;
        const char* error;
    };
    // The limit counts characters, not bytes. The letter repeated here takes two bytes in UTF-8
    // but is one character, so 20 would fit and 21 do not. The second subject has only 7
    // characters and fails because its last one has no place in WIN1251.
    const Refused refused[] = {
        { "21 characters into 20", QString(21, QChar(u'ж')), "TEMA has 21 characters; the field holds at most 20" },
        { "a character WIN1251 has not", QStringLiteral("Check ✓"), "TEMA" },
    };
    for (const Refused& r : refused) {
        Storage more(kyivZone());
        // Loading first brings in the row already saved, so the save that follows has nothing to
        // do for it and only the two new events are at stake.
        backend.load(more);
        // This event could be written by itself. It is there to show that the failure of the other
        // one holds it back as well.
        more.post(kyivEvent("2026-06-02T09:00", "2026-06-02T10:00", QStringLiteral("fits")));
        const qint64 bad = more.post(kyivEvent("2026-06-03T09:00", "2026-06-03T10:00", r.subject));
        const QString error = errorOf([&] { backend.save(more); });
        EXPECT_TRUE(error.contains(QLatin1String(r.error))) << r.what << ": " << error.toStdString();
        // The id lets a user find the event among many; the subject alone could be the very value
        // that cannot be shown.
        EXPECT_TRUE(error.contains(QStringLiteral("event %1").arg(bad))) << r.what << ": " << error.toStdString();
        // Still only the row from the first save, after both refused attempts.
        EXPECT_EQ(number("SELECT COUNT(*) FROM VISITS"), 1) << r.what;
    }

    // A table without a field the layout names is refused with the field named.
    layout.field(EventField::Location) = "MISTSE";
    // The name is a plain identifier, so the constructor accepts it. That the table has no such
    // field comes out only when the load looks at the table.
    TableBackend wrong(att, layout);
    Storage none(kyivZone());
    EXPECT_TRUE(errorOf([&] { wrong.load(none); }).contains("MISTSE"));
}

TEST_F(TableBackendTest, TwoStoragesOverOneTable)
{
    TableBackend backendA(att);
    TableBackend backendB(att);
    Storage a(kyivZone());
    Storage b(kyivZone());
    // Both storages load before either posts. That ties them to the table's generator for new ids,
    // and each remembers an empty table as what it has seen.
    backendA.load(a);
    backendB.load(b);
    const qint64 fromA = a.post(kyivEvent("2026-06-01T09:00", "2026-06-01T10:00", "A's"));
    const qint64 fromB = b.post(kyivEvent("2026-06-01T11:00", "2026-06-01T12:00", "B's"));
    EXPECT_NE(fromA, fromB) << "both take their ids from the generator";
    backendA.save(a);
    backendB.save(b); // B never saw A's event and must not delete it
    backendA.load(a);
    backendB.load(b);
    // After a save and a load on both sides each storage holds the other's event next to its own.
    EXPECT_TRUE(a.find(fromB) && b.find(fromA));
    EXPECT_EQ(a.events().size(), 2u);

    // A deletes B's event while B changes its own copy of A's; both changes last.
    a.remove(*a.find(fromB));
    Event changed = *b.find(fromA);
    changed.subject = "changed by B";
    b.post(changed);
    backendA.save(a);
    // B still holds the event that A has just deleted. It did not change it, so this save must
    // write only the changed event and not put the deleted one back.
    backendB.save(b);
    backendA.load(a);
    EXPECT_FALSE(a.find(fromB));
    ASSERT_TRUE(a.find(fromA));
    EXPECT_EQ(a.find(fromA)->subject, "changed by B");

    // B changes the event A deleted meanwhile: B's change is written back, not lost.
    Event late = *a.find(fromA);
    // The copy was taken before the removal, so it keeps the id and the fields of the event that
    // is now gone from A.
    a.remove(late);
    backendA.save(a);
    late.subject = "edited after the delete";
    // B still has the event under this id, so to B this is a change of a row it knows.
    b.post(late);
    // The row is no longer there, so updating it would change nothing; the save has to insert it
    // again for the edit to survive.
    backendB.save(b);
    backendA.load(a);
    ASSERT_TRUE(a.find(fromA));
    EXPECT_EQ(a.find(fromA)->subject, "edited after the delete");
}

TEST_F(TableBackendTest, GeneratorMovesPastHandWrittenIds)
{
    TableBackend backend(att);
    Storage s(kyivZone());
    backend.load(s); // creates the table and the generator
    // The id is written by hand and the generator is not asked, so the generator would still hand
    // out 41 at some point.
    exec("INSERT INTO SCHEDULER_EVENTS (ID, EVENT_TYPE, START_TIME, FINISH_TIME) VALUES (41, 0, '2026-06-01 09:00', '2026-06-01 10:00')");
    // A fresh back-end moves the generator past the table's ids when it starts.
    TableBackend fresh(att);
    Storage t(kyivZone());
    fresh.load(t);
    // The highest id in the table is 41, so the first one given after the load is 42.
    EXPECT_EQ(t.post(kyivEvent("2026-06-02T09:00", "2026-06-02T10:00", "next")), 42);
    // An id written by hand after that is skipped too.
    exec("INSERT INTO SCHEDULER_EVENTS (ID, EVENT_TYPE, START_TIME, FINISH_TIME) VALUES (43, 0, '2026-06-01 09:00', '2026-06-01 10:00')");
    // With 43 and 60 taken behind its back, the next post first gets 43, finds it in use and moves
    // past the highest id in the table. The result is 61, not the unused 44.
    exec("INSERT INTO SCHEDULER_EVENTS (ID, EVENT_TYPE, START_TIME, FINISH_TIME) VALUES (60, 0, '2026-06-01 09:00', '2026-06-01 10:00')");
    EXPECT_EQ(t.post(kyivEvent("2026-06-03T09:00", "2026-06-03T10:00", "after the hand-written ones")), 61);
    fresh.save(t);
    // The rows are 41, 42, 43, 60 and 61. This storage never loaded 43 and 60, and its save leaves
    // them in place.
    EXPECT_EQ(number("SELECT COUNT(*) FROM SCHEDULER_EVENTS"), 5);
}

TEST_F(TableBackendTest, DamagedRowsAreSkippedAndKept)
{
    TableBackend backend(att);
    Storage s(kyivZone());
    backend.load(s);
    s.post(kyivEvent("2026-06-01T09:00", "2026-06-01T10:00", "good one"));
    s.post(kyivEvent("2026-06-02T09:00", "2026-06-02T10:00", "good two"));
    backend.save(s);
    // The values follow the field list of the INSERT below: id, type, parent, index, start,
    // finish, recurrence, colour, state. Each row has one defect, so each reports one problem. The
    // colour 16777216 is 0x1000000, one more than 0xFFFFFF, the largest value of 24 bits.
    const char* damaged[] = {
        "(100, 9, NULL, NULL, '2026-06-01 09:00', '2026-06-01 10:00', NULL, NULL, NULL)",     // no such type
        "(101, 0, NULL, NULL, '2026-06-01 09:00', '2026-06-01 08:00', NULL, NULL, NULL)",     // ends before it starts
        "(102, 1, NULL, NULL, '2026-06-01 09:00', '2026-06-01 10:00', 'kind=7', NULL, NULL)", // no such recurrence
        "(103, 1, NULL, NULL, '2026-06-01 09:00', '2026-06-01 10:00', NULL, NULL, NULL)",     // a series without one
        "(104, 3, NULL, NULL, '2026-06-01 09:00', '2026-06-01 10:00', NULL, NULL, NULL)",     // an exception of nothing
        "(105, 0, NULL, NULL, '2026-06-01 09:00', '2026-06-01 10:00', NULL, 16777216, NULL)", // no such colour
        "(106, 0, NULL, NULL, '2026-06-01 09:00', '2026-06-01 10:00', NULL, NULL, 7)",        // no such state
    };
    for (const char* row : damaged)
        exec(QStringLiteral("INSERT INTO SCHEDULER_EVENTS (ID, EVENT_TYPE, PARENT_ID, RECURRENCE_INDEX, START_TIME,"
                            " FINISH_TIME, RECURRENCE_INFO, LABEL_COLOR, STATE) VALUES %1").arg(QLatin1String(row)));
    Storage loaded(kyivZone());
    backend.load(loaded);
    EXPECT_EQ(loaded.events().size(), 2u);
    // One problem is expected for each damaged row, and the test must stop if there are none,
    // since the next line reads the first.
    ASSERT_EQ(backend.problems().size(), std::size(damaged)) << backend.problems().join("; ").toStdString();
    EXPECT_TRUE(backend.problems()[0].startsWith("row ID=100: ")) << backend.problems()[0].toStdString();
    // Saving the storage again leaves the rows it could not read alone.
    loaded.remove(loaded.events().front());
    // The storage lacks the damaged rows just as it lacks the event removed above, so the back-end
    // must tell the two apart: only an event it had loaded and no longer finds is deleted.
    backend.save(loaded);
    // One good row and the seven damaged ones are left, 8 in all.
    EXPECT_EQ(number("SELECT COUNT(*) FROM SCHEDULER_EVENTS"), qint64(1 + std::size(damaged)));
}

TEST(EventRecurrenceText, ReadsWhatItWritesAndRefusesTheRest)
{
    // The last Friday of each month until the end of 2026: a value that uses several optional
    // settings at once.
    RecurrenceInfo r;
    r.kind = RecurrenceKind::Monthly;
    r.weekOfMonth = 5;
    r.weekDay = Fri;
    r.end = RecurrenceEnd::Date;
    r.finish = QDate(2026, 12, 31);
    RecurrenceInfo back;
    ASSERT_TRUE(recurrenceFromText(recurrenceToText(r), back));
    // The whole value is compared, so settings left at their defaults have to come back unchanged
    // too, whether or not the text mentions them.
    EXPECT_EQ(back, r);
    // In turn: nothing at all, no kind, a kind out of range, a period of 0, a month 13, days that
    // are no number, and a key without a value.
    const char* bad[] = { "", "period=2", "kind=4", "kind=1;period=0", "kind=1;finish=2026-13-01", "kind=1;days=x", "kind" };
    for (const char* text : bad) {
        // Declared inside the loop, so a reason left from the text before cannot pass for this
        // one's.
        QString why;
        EXPECT_FALSE(recurrenceFromText(QString::fromLatin1(text), back, &why)) << text;
        EXPECT_FALSE(why.isEmpty()) << text;
    }
}
