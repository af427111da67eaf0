// The update service: its schedule on an injected clock and what one check does.

#include "platform/base/clock.h"
#include "platform/base/named_mutex.h"
#include "updater/core/get_update_protocol.h"
#include "updater/tests/update_fixture.h"
#include "updater/updateservice/update_service.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vmo::updater;
using namespace vmo::updater::testing;
using namespace std::chrono_literals;

namespace {

// Drives the update service without waiting and without a server: time comes from a fake clock,
// offers from a table, and the launcher's start goes to a hook that only records it. ServiceWorld
// builds the engine that the service then owns. The schedule test moves the clock and calls
// poll(), while the launch test calls check() directly, so the clock plays no part there. Both
// judge the run by the engine's log file, read back through logLines().
struct ServiceWorld {
    Installation inst;
    QTemporaryDir dir;
    TableProtocol* protocol = nullptr;
    std::unique_ptr<vmo::kx::TVelmoraUpdater> engine(bool updates, bool registered)
    {
        const QString root = inst.registerKernel("Velmora");
        Installation::writeAppFile(root + "apps/shop/shop.vlap", "Shop", "1.0");
        auto p = std::make_unique<TableProtocol>();
        // Taken before the move below, which leaves p empty. It is valid only as long as the
        // service that holds the engine lives.
        protocol = p.get();
        p->registered = registered;
        if (updates)
            p->offers.push_back({ "Shop", "https://files/shop.sh", QString(32, u'a'), "2.0" });
        vmo::kx::EnginePolicy policy;
        policy.candidates = [](const QString& r) { return QStringList { r + "apps/shop/shop.vlap" }; };
        policy.mutexName = QString::fromLatin1(UpdaterMutexName);
        policy.alwaysLog = true;
        return std::make_unique<vmo::kx::TVelmoraUpdater>(std::move(p), policy, dir.filePath("s.ini"), dir.filePath("s.log"));
    }
    // Gives the third column of the log's tab-separated lines. Lines without exactly three columns
    // are dropped, such as the empty piece after the last line break, and a log that cannot be
    // opened gives an empty list.
    QStringList logLines() const
    {
        QFile f(dir.filePath("s.log"));
        QStringList out;
        if (!f.open(QIODevice::ReadOnly))
            return out;
        for (const QByteArray& line : f.readAll().split('\n')) {
            const QList<QByteArray> parts = line.trimmed().split('\t');
            if (parts.size() == 3)
                out << QString::fromUtf8(parts[2]);
        }
        return out;
    }
};

} // namespace

TEST(UpdateService, FirstCheckAfterTwentySecondsThenHourlyFromTheStart)
{
    isolateEnvironment();
    ServiceWorld w;
    vmo::FakeClock clock;
    int launches = 0;
    Tsrvupd::Hooks hooks { [&](const QString&) { return ++launches, true; }, [] { return true; } };
    Tsrvupd service(w.engine(false, true), clock, hooks);
    service.ServiceStart();
    const struct {
        std::chrono::milliseconds at;
        int checks;
    } steps[] = { { 19s, 0 }, { 20s, 1 }, { 1800s, 1 }, { 3599s, 1 }, { 3600s, 2 }, { 7199s, 2 }, { 7200s, 3 } };
    std::chrono::milliseconds now = 0ms;
    for (const auto& s : steps) {
        // The table holds times since the start, so the clock moves by the difference: from 3599 s
        // to 3600 s it gains one second, and the count goes from 1 to 2. The hours run from the
        // start, not from the first check at 20 s.
        clock.advance(s.at - now);
        now = s.at;
        service.poll();
        EXPECT_EQ(service.checksDone(), s.checks) << s.at.count();
    }
    // A machine asleep for three hours: one check when it wakes, then the hourly rhythm.
    clock.advance(3h);
    service.poll();
    // The clock stands at 18000 s, past the hours at 10800, 14400 and 18000 s. The counter takes
    // in all three, from 3 to 6, yet the log below has only 4 registrations: three from the table
    // and one for the wake.
    EXPECT_EQ(service.checksDone(), 6);
    service.ServiceStop();
    clock.advance(2h);
    service.poll();
    EXPECT_EQ(service.checksDone(), 6) << "a stopped service checks nothing";
    service.ServiceShutdown();
    const QStringList lines = w.logLines();
    EXPECT_EQ(lines.first(), "Updater is starting");
    EXPECT_EQ(lines.count("Updater register"), 4);
    EXPECT_EQ(lines.count("Updates not found"), 4);
    EXPECT_TRUE(lines.contains("Updater is stoping"));
    EXPECT_EQ(lines.last(), "Updater shutdown");
    EXPECT_EQ(launches, 0);
}

TEST(UpdateService, StartsTheLauncherOnlyWhenUpdatesExistAndTheUpdaterIsNotRunning)
{
    isolateEnvironment();
    const struct {
        bool updates, updaterRunning, desktop;
        bool launched;
        const char* logged;
    } rows[] = {
        { true, false, true, true, "Updates found" },
        { true, true, true, false, "Updates found" },
        { true, false, false, false, "Updates found" },
        { false, false, true, false, "Updates not found" },
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(::testing::Message() << r.updates << r.updaterRunning << r.desktop);
        ServiceWorld w;
        vmo::FakeClock clock;
        QStringList started;
        Tsrvupd::Hooks hooks { [&](const QString& p) { return started << p, true; }, [&] { return r.desktop; } };
        Tsrvupd service(w.engine(r.updates, false), clock, hooks);
        // Creating the mutex object claims nothing yet. isRunnig(true) answers false when nobody
        // held the name and holds it from then on, until the object goes at the end of the row.
        vmo::NamedMutex updater(QString::fromLatin1(UpdaterMutexName));
        if (r.updaterRunning) {
            ASSERT_FALSE(updater.isRunnig(true));
        }
        service.check();
        EXPECT_EQ(started.size(), r.launched ? 1 : 0);
        if (r.launched) {
            EXPECT_TRUE(started[0].endsWith("/updlauncher"));
        }
        const QStringList lines = w.logLines();
        EXPECT_TRUE(lines.contains(QString::fromLatin1(r.logged)));
        EXPECT_FALSE(lines.contains("Updater register")) << "the server did not take the registration";
        EXPECT_EQ(w.protocol->registrations, 1);
    }
}
