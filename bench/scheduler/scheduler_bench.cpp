// scheduler_bench: 500 recurring series over a year (daily, weekly, monthly and yearly
// patterns with exceptions) in one storage. Measures expanding them into the six weeks a
// month view shows and painting the month view offscreen, and beside them the same
// occurrences kept in a plain vector: copying it and painting its rows as a list. Prints
// the median and best of repeated runs. Goals: expansion under 20 ms, painting under 16 ms.

#include "platform/scheduler/view/scheduler_view.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace vmo::scheduler;

namespace {

struct Figures {
    double median;
    double best;
};

Figures measure(int runs, const std::function<void()>& f)
{
    std::vector<double> ms;
    f(); // warm up
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        f();
        ms.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    return { ms[ms.size() / 2], ms.front() };
}

void fill(Storage& s)
{
    const QTimeZone zone = s.timeZone();
    for (int i = 0; i < 500; ++i) {
        Event e;
        e.subject = QStringLiteral("Series %1").arg(i);
        const QDate day = QDate(2026, 1, 1).addDays(i % 60);
        e.start = QDateTime(day, QTime(7 + i % 11, (i % 4) * 15), zone);
        e.finish = e.start.addSecs(1800 + (i % 3) * 1800);
        e.type = EventType::Pattern;
        e.labelColor = (i * 0x3A5F17) & 0xFFFFFF;
        RecurrenceInfo& r = e.recurrence;
        switch (i % 4) {
        case 0:
            r.kind = RecurrenceKind::Daily;
            r.periodicity = 1 + i % 5;
            break;
        case 1:
            r.kind = RecurrenceKind::Weekly;
            r.weekDays = uint8_t(1 << (i % 7)) | Fri;
            break;
        case 2:
            r.kind = RecurrenceKind::Monthly;
            r.weekOfMonth = 1 + i % 5;
            r.weekDay = uint8_t(1 << (i % 7));
            break;
        default:
            r.kind = RecurrenceKind::Yearly;
            r.month = 1 + i % 12;
            r.dayNumber = 1 + i % 28;
            break;
        }
        r.end = RecurrenceEnd::Date;
        r.finish = QDate(2026, 12, 31);
        const qint64 id = s.post(e);
        if (i % 10 == 0) { // some deleted occurrences
            Event gone;
            gone.type = EventType::Exception;
            gone.parentId = id;
            gone.recurrenceIndex = 3;
            gone.start = e.start;
            gone.finish = e.finish;
            s.post(gone);
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Storage storage(QTimeZone("Europe/Kyiv"));
    fill(storage);
    SchedulerView view;
    view.resize(1280, 860);
    view.setStorage(&storage);
    view.setViewMode(ViewMode::Month);
    view.setDate(QDate(2026, 10, 15)); // a month with the October change of clocks
    const QDateTime from(view.firstDay(), QTime(0, 0), storage.timeZone());
    const QDateTime to = from.addDays(42);
    size_t shown = 0;
    const Figures expand = measure(30, [&] { shown = storage.occurrences(from, to).size(); });
    const std::vector<Event> plain = storage.occurrences(from, to);
    size_t copied = 0;
    const Figures list = measure(30, [&] {
        std::vector<Event> copy = plain;
        copied = copy.size();
    });
    QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
    const Figures paint = measure(30, [&] { view.render(&image); });
    const Figures fresh = measure(30, [&] {
        view.refresh(); // the storage changed: expand, lay out and paint again
        view.render(&image);
    });
    const Figures listPaint = measure(30, [&] {
        QPainter p(&image);
        int y = 0;
        for (const Event& e : plain) {
            p.drawText(4, y % 860 + 12, e.start.toString(QStringLiteral("dd.MM HH:mm")) + u' ' + e.subject);
            y += 14;
        }
    });
    std::printf("series: 500, occurrences in the month view: %zu (plain list: %zu)\n", shown, copied);
    std::printf("%-44s median %8.3f ms  best %8.3f ms  (goal < 20 ms)\n", "expand a year of series into a month view",
                expand.median, expand.best);
    std::printf("%-44s median %8.3f ms  best %8.3f ms\n", "copy the plain list of the same occurrences", list.median,
                list.best);
    std::printf("%-44s median %8.3f ms  best %8.3f ms  (goal < 16 ms)\n", "paint the month view (1280x860)", paint.median,
                paint.best);
    std::printf("%-44s median %8.3f ms  best %8.3f ms\n", "refresh: expand, lay out and paint", fresh.median,
                fresh.best);
    std::printf("%-44s median %8.3f ms  best %8.3f ms\n", "paint the plain list as text rows", listPaint.median,
                listPaint.best);
    return 0;
}
