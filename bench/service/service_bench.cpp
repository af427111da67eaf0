// VelmoraServiceApp against the loader, in one run:
// - start: process start to READY=1 on the notification socket, beside the loader's start
//   ("main form shown" of a tray library) on the same library of 20 AutoLoad data modules;
//   goal: within 1.5x;
// - memory: a library whose timer runs a script every 10 ms, resident size sampled after a
//   warm-up and at the end of a bounded run, extrapolated to an hour; goal: under 1 MiB/hour.

#include "bench/common/time_to_line.h"
#include "framework/project/item_factory.h"
#include "framework/project/item_kinds.h"
#include "framework/testing/app_file_builder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <sys/socket.h>
#include <sys/un.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

using vmo::kx::testing::AppFileBuilder;

// Each data module gets one TTimer firing every `interval` milliseconds. The start runs pass
// 60000, longer than the 30 s a start may take, so no tick falls inside a measured start; the
// memory run passes 10.
bool writeLibrary(const QString& file, int modules, int interval, bool tray)
{
    AppFileBuilder app(vmo::kx::ITEMID_MAINUNIT, QStringLiteral("Bench"));
    if (tray)
        app.root().attribute(QStringLiteral("HideTraceProtect"), vmo::Variant(true));
    app.root().script(QStringLiteral("begin\nend."));
    for (int m = 0; m < modules; ++m) {
        const QString name = QStringLiteral("Module%1").arg(m);
        // Every tick counts N up and builds a new string in S, so memory that a script run fails
        // to give back adds up in the resident size.
        app.root().add(vmo::kx::ITEMID_DATAMODULE, name).name(name).autoLoad()
            .form(QStringLiteral("component-text 1\nobject %1: TKXDataModule\n  object Timer1: TTimer\n"
                                 "    Interval = %2\n    OnTimer = Tick\n  end\nend\n")
                      .arg(name)
                      .arg(interval)
                      .toUtf8())
            .script(QStringLiteral("var N, S;\nprocedure Tick(Sender: TObject);\nbegin\n  N := N + 1;\n"
                                   "  S := 'tick ' + IntToStr(N);\nend;\n\nbegin\n  N := 0;\nend."));
    }
    return vmo::Succeeded(app.write(file));
}

// Receiving end of the NOTIFY_SOCKET protocol. Construct it before starting the service, so the
// address exists when the service sends; a datagram that arrives early waits in the socket's queue
// until ready() reads it.
class NotifySocket {
public:
    explicit NotifySocket(const QString& path)
    {
        // bind() fails on a path that already exists, and the destructor closes only the
        // descriptor, so the socket file of the previous start is still there.
        QFile::remove(path);
        m_fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un addr {};
        addr.sun_family = AF_UNIX;
        const QByteArray p = QFile::encodeName(path);
        // The copy stops one byte short of the zeroed array, which keeps the path null-terminated.
        std::memcpy(addr.sun_path, p.constData(), size_t(std::min<qsizetype>(p.size(), sizeof(addr.sun_path) - 1)));
        ::bind(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
    }
    ~NotifySocket() { ::close(m_fd); }
    // Reads at most one datagram per call. False stands for a timeout, a poll error or a message
    // without READY=1.
    bool ready(int waitMs)
    {
        pollfd pfd { m_fd, POLLIN, 0 };
        if (::poll(&pfd, 1, waitMs) <= 0)
            return false;
        char buf[1024];
        const ssize_t n = ::recv(m_fd, buf, sizeof buf, 0);
        return n > 0 && QByteArray(buf, int(n)).contains("READY=1");
    }

private:
    int m_fd = -1;
};

QProcessEnvironment environment(const QString& dir)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("VELMORA_CONFIG_DIR"), dir);
    env.insert(QStringLiteral("VELMORA_LOG_DIR"), dir);
    // Must be the same path that serviceStart() and main() bind.
    env.insert(QStringLiteral("NOTIFY_SOCKET"), dir + QStringLiteral("/notify"));
    env.remove(QStringLiteral("VELMORA_DEBUG_PRINT"));
    return env;
}

double loaderStart(const QString& file, const QString& dir)
{
    QProcess p;
    QProcessEnvironment env = environment(dir);
    env.insert(QStringLiteral("VELMORA_QUIT_WHEN_SHOWN"), QStringLiteral("1"));
    p.setProcessEnvironment(env);
    return vmo::bench::msUntilLine(p, QStringLiteral(VELMORA_LOADER), { file }, QByteArrayLiteral("main form shown"));
}

// Milliseconds until READY=1, or -1 when it did not come within about 30 s.
double serviceStart(const QString& dir)
{
    NotifySocket notify(dir + QStringLiteral("/notify"));
    QProcess p;
    p.setProcessEnvironment(environment(dir));
    // Started before the process, so the cost of creating it counts.
    QElapsedTimer clock;
    clock.start();
    p.start(QStringLiteral(VELMORA_SERVICE), QStringList());
    double ready = -1;
    // poll() returns as soon as a datagram arrives, so the 20 ms slice does not round the result;
    // it only sets how often the 30 s limit is checked.
    while (ready < 0 && clock.elapsed() < 30000)
        if (notify.ready(20))
            ready = double(clock.nsecsElapsed()) / 1e6;
    // The time is already taken, so shutdown is not counted. Waiting for the exit keeps this
    // process from overlapping the next measured start.
    p.terminate();
    if (!p.waitForFinished(30000))
        p.kill();
    return ready;
}

// Resident size from a line such as "VmRSS:   51200 kB", which gives 51200; -1 if the file can't
// be opened or has no such line.
long residentKiB(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

// Takes a copy, so sorting leaves the caller's order alone. Of 11 values it picks index 5, the
// middle; of 4 it picks index 2, the upper of the two middle ones.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? -1 : v[v.size() / 2];
}

// The service is started without arguments, so its library is named here, before each start that
// needs a different one. Opening for writing replaces the earlier content.
void settings(const QString& dir, const QString& library)
{
    QFile ini(dir + QStringLiteral("/VelmoraServiceApp.ini"));
    ini.open(QIODevice::WriteOnly);
    ini.write(QStringLiteral("[ApplicationList]\nApplicationFile=%1\n").arg(library).toUtf8());
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 11;
    // The minimum of 20 exceeds the 10 s warm-up, so the divisor of the hourly figure stays at 10
    // or more.
    const int memorySeconds = argc > 2 ? std::max(20, atoi(argv[2])) : 120;
    vmo::kx::InitKXItems();
    QTemporaryDir dir;
    const QString library = dir.filePath(QStringLiteral("modules.vlapl"));
    if (!writeLibrary(library, 20, 60000, true)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(library));
        return 1;
    }
    settings(dir.path(), library);
    std::vector<double> loader, service;
    // One unrecorded start of each warms the file cache.
    loaderStart(library, dir.path());
    serviceStart(dir.path());
    // Alternating the two spreads drift in the machine's load over both medians.
    for (int i = 0; i < runs; ++i) {
        loader.push_back(loaderStart(library, dir.path()));
        service.push_back(serviceStart(dir.path()));
        if (loader.back() < 0 || service.back() < 0) {
            std::fprintf(stderr, "a start did not finish within 30 s\n");
            return 1;
        }
    }
    const double l = median(loader), s = median(service);
    std::printf("%-42s %10s %8s %6s\n", "start of a library of 20 data modules", "median ms", "ratio", "goal");
    std::printf("%-42s %10.1f %7.2fx\n", "loader (main loop running)", l, 1.0);
    std::printf("%-42s %10.1f %7.2fx %6s\n", "service (READY=1)", s, s / l, "1.5x");

    // Memory: one module ticking every 10 ms.
    const QString ticking = dir.filePath(QStringLiteral("ticking.vlapl"));
    writeLibrary(ticking, 1, 10, false);
    settings(dir.path(), ticking);
    NotifySocket notify(dir.filePath(QStringLiteral("notify")));
    QProcess p;
    p.setProcessEnvironment(environment(dir.path()));
    p.start(QStringLiteral(VELMORA_SERVICE), QStringList());
    if (!notify.ready(30000)) {
        std::fprintf(stderr, "the service did not become ready\n");
        return 1;
    }
    const int warmUp = 10;
    QThread::sleep(warmUp);
    const long first = residentKiB(p.processId());
    QThread::sleep(memorySeconds - warmUp);
    const long last = residentKiB(p.processId());
    p.terminate();
    p.waitForFinished(30000);
    // With the default 120 s the samples lie 110 s apart: growth of 20 KiB gives 20 * 3600 / 110,
    // about 655 KiB/hour.
    const double perHour = double(last - first) * 3600.0 / double(memorySeconds - warmUp);
    std::printf("%-42s %10ld KiB after %d s, %ld KiB after %d s: %+.0f KiB/hour (goal < 1024)\n",
        "service, 10 ms timer script, resident size", first, warmUp, last, memorySeconds, perHour);
    vmo::kx::DoneKXItems();
    // The goals are only printed; missing one does not change the exit code.
    return 0;
}
