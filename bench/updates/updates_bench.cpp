// updates_bench: how long the update check of 200 installed files takes against the update
// database on a loopback Firebird server (both protocols), and a 50 MB download over
// loopback HTTPS with the digest check beside the curl program fetching the same file in
// the same run. Goals: the check under 500 ms; the download within 1.2x of curl.

#include "framework/update/sp_sys_protocol.h"
#include "framework/update/update_download.h"
#include "platform/db/testing/firebird_sandbox.h"
#include "updater/core/get_update_protocol.h"
#include "updater/testsupport/file_server.h"
#include "updater/tests/update_fixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace vmo;
using namespace vmo::updater::testing;

namespace {

// The vector comes by value, so sorting leaves the caller's runs in the order they were taken. It
// must not be empty. With five runs the result is element 2 of the sorted copy; an even count
// gives the upper of the two middle values.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void report(const char* what, const std::vector<double>& ms)
{
    std::printf("%-44s best %8.1f ms   median %8.1f ms   (%zu runs)\n", what, *std::min_element(ms.begin(), ms.end()), median(ms),
                ms.size());
}

} // namespace

int main(int argc, char** argv)
{
    db::testing::EmbeddedSandbox::instance();
    QCoreApplication app(argc, argv);
    isolateEnvironment();
    const int runs = 5;

    // ---- the check ----
    UpdateServer server;
    Installation inst;
    const QString root = inst.registerKernel("Velmora");
    // One answer row serves every SP_SYS version query.
    server.exec(QStringLiteral("INSERT INTO SP_SYS_ANSWERS (IO, IOTYPE, IOTEXT, TEXTVALUE, IOSTOP) VALUES (0, 4, NULL, '|1.1|https://files/x.sh|%1||', 0)")
                    .arg(QString(32, u'a')));
    // Names run from App000 to App199, each with a file of version 1.0. Every tenth one, 20 of the
    // 200, also gets a row in UPD_AVAILABLE that carries 1.1.
    for (int i = 0; i < 200; ++i) {
        const QString name = QStringLiteral("App%1").arg(i, 3, 10, QLatin1Char('0'));
        Installation::writeAppFile(root + QStringLiteral("apps/%1/%1.vlpl").arg(name), name, "1.0");
        if (i % 10 == 0)
            server.exec(QStringLiteral("INSERT INTO UPD_AVAILABLE VALUES ('%1', 'Velmora', 'https://files/%1.sh', '%2', '1.1')")
                            .arg(name, QString(32, u'a')));
    }
    QTemporaryDir dir;
    const QString ini = dir.filePath("bench.ini");
    server.writeSettings(ini);
    std::printf("update check of 200 installed files (loopback Firebird server)\n");
    // Both protocols check the same folder tree with the same settings file, so their figures can
    // be compared.
    for (const bool spSys : { true, false }) {
        std::vector<double> cold, warm;
        // Each run builds a new engine, because a reused one would have its first check behind it
        // and could not give another cold figure. Building it happens before the timer starts and
        // is not counted.
        for (int r = 0; r < runs; ++r) {
            std::unique_ptr<kx::TVelmoraUpdater> engine;
            if (spSys) {
                engine = kx::createStdUpdater(ini, dir.filePath("bench.log"));
            } else {
                kx::EnginePolicy policy;
                // The parameter r is the folder to search and hides the run counter of the loop.
                policy.candidates = [](const QString& r) {
                    QStringList l;
                    kx::TVelmoraUpdater::SearchInDir({ QStringLiteral("*.vlpl") }, r, l, true);
                    return l;
                };
                engine = std::make_unique<kx::TVelmoraUpdater>(std::make_unique<updater::GetUpdateProtocol>(), policy, ini,
                                                               dir.filePath("bench.log"));
            }
            QElapsedTimer t;
            t.start();
            const bool found = engine->IsUpdatesExists();
            cold.push_back(t.nsecsElapsed() / 1e6);
            // The second check uses the same engine, so the difference between the two lists is
            // the cost that only a first check pays.
            t.restart();
            engine->IsUpdatesExists();
            warm.push_back(t.nsecsElapsed() / 1e6);
            // All 200 files are expected in the list, not just the 20 with a row of their own.
            // This runs after the second check, so a list that grew with each check would show
            // here too. A mismatch is only printed; its timings stay in the report.
            if (!found || engine->FileList.size() != 200)
                std::printf("  unexpected: %d files, found %d\n", int(engine->FileList.size()), int(found));
        }
        report(spSys ? "  SP_SYS, connecting (goal < 500 ms)" : "  SP_GETUPDATE, connecting (goal < 500 ms)", cold);
        report(spSys ? "  SP_SYS, connected" : "  SP_GETUPDATE, connected", warm);
    }

    // ---- the download ----
    FileServer files(true);
    QByteArray body(50 * 1024 * 1024, Qt::Uninitialized);
    // The fill is the same in every run, so one digest serves them all. Bits 24 to 31 of the
    // product become the byte: index 1 gives 0x9E, index 2 gives 0x3C.
    for (qsizetype i = 0; i < body.size(); ++i)
        body[i] = char((i * 2654435761u) >> 24);
    files.serve("/big.bin", body);
    const QString md5 = md5Hex(body);
    std::printf("download of 50 MB over loopback HTTPS, MD5 checked\n");
    std::vector<double> ours, curl;
    for (int r = 0; r < runs; ++r) {
        kx::DownloadOptions o;
        o.caFile = files.caFile();
        QElapsedTimer t;
        t.start();
        const auto res = kx::downloadVerified(files.url("/big.bin"), dir.filePath("ours.bin"), md5, o);
        ours.push_back(t.nsecsElapsed() / 1e6);
        if (!res.ok)
            std::printf("  failed: %s\n", qPrintable(res.error));
        // The clock restarts before the process is created, so starting curl counts towards its
        // time.
        t.restart();
        QProcess p;
        p.start(QStringLiteral("curl"), { "-s", "-o", dir.filePath("curl.bin"), "--cacert", files.caFile(), files.url("/big.bin") });
        p.waitForFinished(120000);
        curl.push_back(t.nsecsElapsed() / 1e6);
        if (p.exitCode() != 0)
            std::printf("  curl failed\n");
    }
    report("  velmora download + digest + rename", ours);
    report("  curl -o (no digest)", curl);
    // Medians keep one slow run from deciding the ratio: 120 ms against 100 ms prints 1.20. The
    // goals are only printed, and a missed one leaves the exit code at 0.
    std::printf("  ratio of medians: %.2f (goal <= 1.2)\n", median(ours) / median(curl));
    return 0;
}
