// The scheduler view offscreen: where events lie in the week and month views, dragging to
// move and to resize, double clicks, and a screenshot of a week with events.

#include "platform/scheduler/view/scheduler_view.h"

#include <QApplication>
#include <QDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace vmo::scheduler;

namespace {

// Creates the QApplication on the first call and leaves it alone if one already exists. Qt keeps a
// reference to argc and uses argv for as long as the application lives, hence the statics.
QApplication& app()
{
    static int argc = 1;
    static char name[] = "scheduler_tests";
    static char* argv[] = { name, nullptr };
    static QApplication* a = QApplication::instance() ? nullptr : new QApplication(argc, argv);
    Q_UNUSED(a);
    return *qApp;
}

// June 2026 throughout, in the same zone as the fixture's storage, so expected times compare
// directly with what the view returns. 1 June 2026 is a Monday, which makes the day number easy to
// map to a column.
QDateTime at(int day, int hour, int minute = 0)
{
    return QDateTime(QDate(2026, 6, day), QTime(hour, minute), QTimeZone("Europe/Kyiv"));
}

Event make(const QString& subject, const QDateTime& start, const QDateTime& finish, int color = -1)
{
    Event e;
    e.subject = subject;
    e.start = start;
    e.finish = finish;
    e.labelColor = color;
    return e;
}

class ViewTest : public ::testing::Test {
protected:
    // The application has to exist before the first widget. The storage is filled before
    // setStorage, whose refresh reads the occurrences; an event posted later would stay unseen
    // until another refresh.
    void SetUp() override
    {
        app();
        storage.post(make("Delivery", at(1, 9), at(1, 10, 30), 0x9FD4FF));
        // Posted second, and the drag test relies on that place when it reads storage.events()[1].
        storage.post(make("Inventory", at(3, 13), at(3, 16), 0xB4F0C8));
        storage.post(make("Overlap", at(1, 10), at(1, 11)));
        Event allDay = make("Holiday", at(5, 0), at(6, 0), 0x80C0FF);
        allDay.allDay = true;
        storage.post(allDay);
        Event series = make("Stand-up", at(1, 8, 30), at(1, 8, 45), 0xE0E0E0);
        series.type = EventType::Pattern;
        series.recurrence.kind = RecurrenceKind::Daily;
        series.recurrence.weekDays = WorkDays;
        storage.post(series);
        view = std::make_unique<SchedulerView>();
        view->resize(900, 640);
        view->setStorage(&storage);
        view->setDate(QDate(2026, 6, 3));
        view->show();
    }
    // Finds a shown event by subject, with day 0 matching the first one on whatever day. The
    // reference points into the view's own list, so it goes stale at the next refresh, which a
    // mouse release also triggers. A miss records a failure and returns a static empty event,
    // keeping the reference valid.
    const Event& shown(const QString& subject, int day = 0)
    {
        for (const Event& e : view->shownEvents())
            if (e.subject == subject && (day == 0 || e.start.date().day() == day))
                return e;
        static Event none;
        ADD_FAILURE() << "not shown: " << subject.toStdString();
        return none;
    }

    // Declared before the view, so the view is destroyed first and its raw storage pointer never
    // outlives the storage.
    Storage storage { QTimeZone("Europe/Kyiv") };
    std::unique_ptr<SchedulerView> view;
};

} // namespace

TEST_F(ViewTest, WeekLayoutAndScreenshot)
{
    EXPECT_EQ(view->firstDay(), QDate(2026, 6, 1));
    EXPECT_EQ(view->shownEvents().size(), 4u + 5u) << "four events and five stand-ups";
    const QRect delivery = view->eventRect(shown("Delivery"));
    const QRect overlap = view->eventRect(shown("Overlap"));
    EXPECT_TRUE(delivery.isValid() && overlap.isValid());
    EXPECT_LT(delivery.right(), overlap.left() + 1) << "overlapping events share the column";
    EXPECT_LT(view->eventRect(shown("Delivery")).top(), view->eventRect(shown("Inventory")).top());
    EXPECT_GT(view->eventRect(shown("Inventory")).left(), delivery.left()) << "Wednesday lies right of Monday";
    EXPECT_LT(view->eventRect(shown("Holiday")).bottom(), view->eventRect(shown("Stand-up", 5)).top());
    // timeAt rounds down to a quarter hour, so a top edge that pixel rounding had placed slightly
    // high would read as 12:45. Probing one pixel lower stays inside 13:00.
    EXPECT_EQ(view->timeAt(view->eventRect(shown("Inventory")).topLeft() + QPoint(2, 1)), at(3, 13));

    QDir().mkpath(ARTIFACTS_DIR);
    EXPECT_TRUE(view->grab().save(QStringLiteral(ARTIFACTS_DIR "/scheduler_week_view.png")));
    view->setViewMode(ViewMode::Month);
    EXPECT_EQ(view->firstDay(), QDate(2026, 6, 1));
    EXPECT_FALSE(view->eventRect(shown("Inventory")).isEmpty());
    EXPECT_TRUE(view->grab().save(QStringLiteral(ARTIFACTS_DIR "/scheduler_month_view.png")));
}

TEST_F(ViewTest, DragMovesAndResizesAndDoubleClickOpens)
{
    // Move Inventory down by an hour: the grid has 13 hours over the grid's height.
    QRect r = view->eventRect(shown("Inventory"));
    // Pixels per hour, rounded down: (640 - 24 - 22) / 13 = 45. The drags add 2 pixels, and 47
    // pixels are about 62 minutes, which snap to exactly one hour.
    const int hour = (view->height() - 24 - 22) / 13;
    const QPoint from = r.center();
    QTest::mousePress(view.get(), Qt::LeftButton, {}, from);
    QTest::mouseMove(view.get(), from + QPoint(0, hour + 2));
    QTest::mouseRelease(view.get(), Qt::LeftButton, {}, from + QPoint(0, hour + 2));
    const Event* moved = nullptr;
    // Looks in the storage rather than in the view, to show that the release posted the change.
    for (const Event& e : storage.events())
        if (e.subject == "Inventory")
            moved = &e;
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(moved->start, at(3, 14));
    EXPECT_EQ(moved->finish, at(3, 17));

    // Stretch it by its lower edge.
    r = view->eventRect(shown("Inventory"));
    // One pixel above the bottom lies within the resize grip, whereas the centre used before
    // starts a move.
    const QPoint edge(r.center().x(), r.bottom() - 1);
    QTest::mousePress(view.get(), Qt::LeftButton, {}, edge);
    QTest::mouseMove(view.get(), edge + QPoint(0, hour + 2));
    QTest::mouseRelease(view.get(), Qt::LeftButton, {}, edge + QPoint(0, hour + 2));
    EXPECT_EQ(storage.events()[1].start, at(3, 14));
    EXPECT_EQ(storage.events()[1].finish, at(3, 18));

    // Dragging one stand-up stores a changed occurrence, the series stays.
    r = view->eventRect(shown("Stand-up", 2));
    QTest::mousePress(view.get(), Qt::LeftButton, {}, r.center());
    QTest::mouseMove(view.get(), r.center() + QPoint(0, hour + 2));
    QTest::mouseRelease(view.get(), Qt::LeftButton, {}, r.center() + QPoint(0, hour + 2));
    EXPECT_EQ(shown("Stand-up", 2).type, EventType::Custom);
    EXPECT_EQ(shown("Stand-up", 2).start, at(2, 9, 30));
    EXPECT_EQ(shown("Stand-up", 3).start, at(3, 8, 30));

    QString opened;
    QDateTime newAt;
    view->onEditEvent = [&](const Event& e) { opened = e.subject; };
    view->onNewEvent = [&](const QDateTime& t) { newAt = t; };
    QTest::mouseDClick(view.get(), Qt::LeftButton, {}, view->eventRect(shown("Delivery")).center());
    EXPECT_EQ(opened, "Delivery");
    const QRect inv = view->eventRect(shown("Inventory"));
    // Inventory now ends at 18:00, so a point a little over an hour below it is empty grid, still
    // on Wednesday and before the last hour shown.
    QTest::mouseDClick(view.get(), Qt::LeftButton, {}, QPoint(inv.center().x(), inv.bottom() + hour + 4));
    EXPECT_EQ(newAt.date(), QDate(2026, 6, 3));
    EXPECT_GE(newAt.time(), QTime(18, 0));
}
