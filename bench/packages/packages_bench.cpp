// packages_bench: what vmo_Indy and vmo_ADO cost beside the standard tools on the same data.
//   FTP: PutFiles and GetFiles of one 100 MB file through the progress window against
//        pyftpdlib on loopback, beside curl uploading and downloading the same file.
//   ADO: a TADOQuery opening SELECT over 200,000 rows of a SQLite database through the
//        SQLite ODBC driver and reading every field, beside isql -b on the same query.
// Each measurement runs five times; every sample, best and median are printed. The ADO part
// also prints processor time (ours: this process during the fetch; isql: the child's), which
// stays put where a machine busy with other work moves the wall clock.
// Usage: packages_bench [ftp|ado]

#include "packages/ado/ado_components.h"
#include "packages/indy/ftp_form.h"
#include "packages/indy/tests/peer_process.h"

#include "platform/vcl/strings.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// Both values are in milliseconds, of wall or processor time depending on which function filled
// them in.
struct Figures {
    double best = 0, median = 0;
};

// Times each call of run separately and prints the samples in ascending order, not in the order
// they ran. With five samples the median is index 2. times must be at least 1, because the first
// element is read unconditionally.
Figures measure(const std::function<void()>& run, int times = 5)
{
    std::vector<double> ms;
    for (int i = 0; i < times; ++i) {
        QElapsedTimer t;
        t.start();
        run();
        ms.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    std::printf("  samples:");
    for (double m : ms)
        std::printf(" %.1f", m);
    std::printf(" ms\n");
    return { ms.front(), ms[ms.size() / 2] };
}

// Processor time used so far by all threads of this process. The start point has no meaning of its
// own, so callers subtract two readings.
double processCpuMs()
{
    timespec t {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// User and system time of the children waited for so far.
double childrenCpuMs()
{
    // A child's time is added once it has ended and been waited for, so the measured callback must
    // not return before that. runTool waits for its process, which makes the difference between
    // two readings the cost of that run.
    rusage u {};
    getrusage(RUSAGE_CHILDREN, &u);
    const auto ms = [](const timeval& v) { return double(v.tv_sec) * 1e3 + double(v.tv_usec) / 1e3; };
    return ms(u.ru_utime) + ms(u.ru_stime);
}

// Wall and processor time of each run, as measure() does for the wall clock alone.
std::pair<Figures, Figures> measureWithCpu(const std::function<void()>& run, double (*cpuClock)(), int times = 5)
{
    std::vector<double> wall, cpu;
    for (int i = 0; i < times; ++i) {
        QElapsedTimer t;
        // The processor clock is read outside the wall-clock interval on both sides, so reading it
        // adds nothing to the wall sample.
        const double c0 = cpuClock();
        t.start();
        run();
        wall.push_back(double(t.nsecsElapsed()) / 1e6);
        cpu.push_back(cpuClock() - c0);
    }
    // Wall and processor samples are sorted independently, so the best of each may come from
    // different runs.
    const auto figures = [](std::vector<double> v, const char* what) {
        std::sort(v.begin(), v.end());
        std::printf("  %s samples:", what);
        for (double m : v)
            std::printf(" %.1f", m);
        std::printf(" ms\n");
        return Figures { v.front(), v[v.size() / 2] };
    };
    // Braced initialisers are evaluated left to right, so the wall line is printed before the cpu
    // line.
    return { figures(wall, "wall"), figures(cpu, "cpu") };
}

// Ratios are ours divided by the tool's: 120 ms against 100 ms prints 1.20, and a value below 1
// means ours was faster.
void report(const char* what, const Figures& ours, const Figures& theirs, const char* tool)
{
    std::printf("%-14s ours best %8.1f ms median %8.1f ms | %s best %8.1f ms median %8.1f ms | ratio best %.2f median %.2f (goal see docs/benchmarks.md)\n",
                what, ours.best, ours.median, tool, theirs.best, theirs.median, ours.best / theirs.best, ours.median / theirs.median);
}

bool runTool(const QString& program, const QStringList& args, const QByteArray& input = QByteArray())
{
    QProcess p;
    // Output goes straight to the null device, so this process spends no time passing on the
    // tool's rows.
    p.setStandardOutputFile(QProcess::nullDevice());
    p.start(program, args);
    if (!input.isEmpty()) {
        p.write(input);
        // Closing the channel gives the tool end of input; a program reading commands from
        // standard input would otherwise wait for more.
        p.closeWriteChannel();
    }
    // Waits up to ten minutes, which also makes the child's processor time visible to
    // childrenCpuMs.
    p.waitForFinished(600000);
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

void benchFtp(const QTemporaryDir& work)
{
    using namespace vmo;
    const QString root = work.path() + QStringLiteral("/ftproot");
    QDir().mkpath(root);
    const QString local = work.path() + QStringLiteral("/big.bin");
    {
        // The inner scope closes the file, so its contents are flushed before the first upload
        // reads it.
        QFile f(local);
        f.open(QIODevice::WriteOnly);
        QByteArray chunk(1 << 20, Qt::Uninitialized);
        // 100 chunks of 1,048,576 bytes make 104,857,600. Each chunk is filled with new random
        // numbers, four bytes at a time; its size is a multiple of four, so the last write stays
        // inside it.
        for (int i = 0; i < 100; ++i) {
            for (qsizetype j = 0; j < chunk.size(); j += 4)
                *reinterpret_cast<quint32*>(chunk.data() + j) = QRandomGenerator::global()->generate();
            f.write(chunk);
        }
    }
    qputenv("VELMORA_INDY_PEERS", VELMORA_INDY_PEER_DIR);
    indy::testing::PeerProcess peer(QStringLiteral("ftp_peer.py"), { root, QStringLiteral("bench"), QStringLiteral("bench-pw") });
    // Port 0 means the server did not come up. Just the FTP part is given up; main still goes on
    // to the ADO part.
    if (!peer.port()) {
        std::printf("FTP: no server: %s\n", qPrintable(peer.error()));
        return;
    }
    indy::FtpLogin login{ QStringLiteral("127.0.0.1"), QStringLiteral("bench"), QStringLiteral("bench-pw"), peer.port(), true };
    // The trailing slash makes curl -T store the file under its local name, big.bin, which the
    // downloads below ask for. The upload measurements therefore have to run first.
    const QString url = QStringLiteral("ftp://127.0.0.1:%1/").arg(peer.port());
    const QString curlUser = QStringLiteral("bench:bench-pw");

    vcl::StringList files;
    files.add(local);
    // The form is created inside the timed callback, so its set-up counts, as curl's process start
    // does on the other side.
    const Figures up = measure([&] {
        indy::TftpForm form;
        if (!form.PutFiles(login, nullptr, &files, false))
            std::printf("upload failed\n");
    });
    const Figures curlUp = measure([&] { runTool(QStringLiteral("curl"), { QStringLiteral("-s"), QStringLiteral("-u"), curlUser, QStringLiteral("-T"), local, url }); });
    report("FTP upload", up, curlUp, "curl");

    const QString downDir = work.path() + QStringLiteral("/down");
    vcl::StringList names;
    names.add(QStringLiteral("big.bin"));
    const Figures down = measure([&] {
        // Each run starts with an empty directory, so no earlier copy is in the way. The last run
        // leaves the directory in place for curl, whose -o does not create it.
        QDir(downDir).removeRecursively();
        QDir().mkpath(downDir);
        indy::TftpForm form;
        if (!form.GetFiles(login, downDir, nullptr, &names, false, false))
            std::printf("download failed\n");
    });
    const Figures curlDown = measure([&] {
        runTool(QStringLiteral("curl"), { QStringLiteral("-s"), QStringLiteral("-u"), curlUser, QStringLiteral("-o"),
                                          downDir + QStringLiteral("/curl.bin"), url + QStringLiteral("big.bin") });
    });
    report("FTP download", down, curlDown, "curl");
}

void benchAdo(const QTemporaryDir& work)
{
    using namespace vmo;
    const QString cfg = work.path();
    // The driver and the data source are described in the temporary directory, so the machine's
    // own ODBC configuration is not touched and the database goes away with the directory.
    QFile inst(cfg + QStringLiteral("/odbcinst.ini"));
    inst.open(QIODevice::WriteOnly);
    inst.write("[BenchSQLite3]\nDriver=/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so\n");
    inst.close();
    QFile ini(cfg + QStringLiteral("/odbc.ini"));
    ini.open(QIODevice::WriteOnly);
    ini.write(QStringLiteral("[BenchDSN]\nDriver=BenchSQLite3\nDatabase=%1/bench.db\n").arg(cfg).toUtf8());
    ini.close();
    // Set before the connection opens, so the driver manager finds these files. The isql child
    // inherits both variables and resolves the same data source name.
    qputenv("ODBCSYSINI", cfg.toLocal8Bit());
    qputenv("ODBCINI", (cfg + QStringLiteral("/odbc.ini")).toLocal8Bit());

    ado::TADOConnection c;
    c.setConnectionString(QStringLiteral("DSN=BenchDSN"));
    c.open();
    c.execute(QStringLiteral("CREATE TABLE goods (id INTEGER PRIMARY KEY, name VARCHAR(60), price DOUBLE, code VARCHAR(20))"));
    // The recursive query counts from 1 and stops at 200000. Row 1 gets price 1.25 and code
    // 00000001.
    c.execute(QStringLiteral("WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 200000) "
                             "INSERT INTO goods SELECT x, 'Товар номер ' || x, x * 1.25, printf('%08d', x) FROM n"));
    const QString sql = QStringLiteral("SELECT id, name, price, code FROM goods");
    // Every field feeds this sum, so each value is really fetched and converted. It runs on across
    // the five runs, so the printed figure covers all of them.
    qint64 checksum = 0;
    const auto [ours, oursCpu] = measureWithCpu(
        [&] {
            // A new query on the shared connection each run, so opening and destroying it are
            // timed while connecting is not.
            ado::TADOQuery q;
            q.setConnection(&c);
            q.sql()->setText(sql);
            q.open();
            for (q.first(); !q.eof(); q.next())
                checksum += q.field(0)->asInteger() + q.field(1)->asString().size() + qint64(q.field(2)->asFloat()) + q.field(3)->asString().size();
        },
        processCpuMs);
    // The statement goes in on standard input, ended by a newline. The work happens in the child,
    // hence the children's clock here and the process clock above.
    const auto [isql, isqlCpu] = measureWithCpu(
        [&] { runTool(QStringLiteral("isql"), { QStringLiteral("BenchDSN"), QStringLiteral("-b"), QStringLiteral("-d,") }, sql.toUtf8() + '\n'); },
        childrenCpuMs);
    report("ADO 200k rows", ours, isql, "isql");
    report("  cpu time", oursCpu, isqlCpu, "isql");
    std::printf("goal: ours at most 1.2 times isql, best to best\n");
    std::printf("(checksum %lld)\n", checksum);
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // An argument "ftp" or "ado" runs that part alone.
    const QString only = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    // Outlives both parts, which keep their files in it, and is removed when main returns.
    QTemporaryDir work;
    // Any other argument matches neither test, so nothing is measured and the program exits with
    // 0.
    if (only.isEmpty() || only == QLatin1String("ftp"))
        benchFtp(work);
    if (only.isEmpty() || only == QLatin1String("ado"))
        benchAdo(work);
    return 0;
}
