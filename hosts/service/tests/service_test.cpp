// VelmoraServiceApp in the foreground, as systemd runs it: a notification socket of the
// test in NOTIFY_SOCKET, settings and logs in a temporary folder, stopped with SIGTERM.

#include "framework/project/item_kinds.h"
#include "framework/testing/app_file_builder.h"

#include "platform/base/testing/qt_printers.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <poll.h>
#include <unistd.h>

#include <cstring>
#include <functional>

namespace vmo::kx {
namespace {

using testing::AppFileBuilder;

// The service manager's end of NOTIFY_SOCKET: a datagram socket in the test's folder.
class NotifySocket {
public:
    // Binds at once, so the object must exist before the service starts. From then on the kernel
    // queues the datagrams, and those sent before the first waitFor are still read.
    explicit NotifySocket(const QString& path) : m_path(path)
    {
        m_fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un addr {};
        addr.sun_family = AF_UNIX;
        const QByteArray p = QFile::encodeName(path);
        // At most one byte less than sun_path holds is copied (107 of 108 on Linux); the address
        // was zeroed, so the name keeps its terminating null.
        std::memcpy(addr.sun_path, p.constData(), size_t(std::min<qsizetype>(p.size(), sizeof(addr.sun_path) - 1)));
        m_bound = ::bind(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0;
    }
    // Closing leaves the socket's file in place; it goes with the temporary folder. Until then its
    // path cannot be bound a second time.
    ~NotifySocket() { ::close(m_fd); }
    bool bound() const { return m_bound; }

    // Reads messages until one holds `line` or the wait is over.
    bool waitFor(const QString& line, int ms)
    {
        // A line read while waiting for another is kept in m_seen, so the order in which a test
        // asks does not matter. The match is of the whole line: "STATUS=" alone would not find
        // "STATUS=Running".
        if (m_seen.contains(line))
            return true;
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms) {
            // Waits at most 50 ms at a time, so that the total time is looked at again even when
            // nothing arrives; a time-out or an interrupted poll just goes round.
            pollfd pfd { m_fd, POLLIN, 0 };
            if (::poll(&pfd, 1, 50) <= 0)
                continue;
            char buf[4096];
            // One recv takes one whole datagram. notifyReady sends "READY=1\nSTATUS=..." as one
            // message, which becomes two entries here; entries stay in the order of arrival.
            const ssize_t n = ::recv(m_fd, buf, sizeof buf, 0);
            if (n > 0)
                m_seen += QString::fromUtf8(buf, int(n)).split(QLatin1Char('\n'));
            if (m_seen.contains(line))
                return true;
        }
        return false;
    }
    // All lines read so far, oldest first. What still waits in the socket is not in it: call
    // waitFor first to collect that.
    const QStringList& seen() const { return m_seen; }

private:
    QString m_path;
    int m_fd = -1;
    bool m_bound = false;
    QStringList m_seen;
};

// Polls every 20 ms; for effects of the service that send no notification, such as files and log
// lines.
bool waitUntil(const std::function<bool()>& done, int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        if (done())
            return true;
        QThread::msleep(20);
    }
    // A last look after the time is up, so that a condition met during the final sleep still
    // counts.
    return done();
}

// One script statement that writes a one-line file. `text` is a script expression, so a literal
// brings its own quotes: 'yes' writes yes, IntToStr(N) writes the number. The file is overwritten,
// so it holds only the latest value.
QString writeLine(const QString& file, const QString& text)
{
    return QStringLiteral("  with TStringList.Create do begin Add(%2); SaveToFile('%1'); Free; end;\n").arg(file, text);
}

// A library whose AutoLoad data module counts timer ticks into a file and leaves a marker
// when it is destroyed; tickBody replaces the counting.
AppFileBuilder library(const QString& tickBody = {})
{
    // The main unit's own script does nothing; the work is in the data module, which needs no call
    // from the main block because it is marked AutoLoad.
    AppFileBuilder app(ITEMID_MAINUNIT, QStringLiteral("Service"));
    app.root().script(QStringLiteral("begin\nend."));
    // The timer fires every 100 ms. The script's first three lines are the variable, the procedure
    // heading and its begin, so the body starts at its fourth line; the debugger test sets its
    // breakpoint there. A tickBody must end with a line break, as "end;" is appended directly to
    // it.
    app.root()
        .add(ITEMID_DATAMODULE, QStringLiteral("Worker"))
        .name(QStringLiteral("Worker"))
        .autoLoad()
        .form(QByteArrayLiteral("component-text 1\nobject Worker: TKXDataModule\n  OnDestroy = Gone\n"
                                "  object Timer1: TTimer\n    Interval = 100\n    OnTimer = Tick\n  end\nend\n"))
        .script(QStringLiteral("var N;\nprocedure Tick(Sender: TObject);\nbegin\n")
            + (tickBody.isEmpty() ? QStringLiteral("  N := N + 1;\n") + writeLine(QStringLiteral("ticks.txt"), QStringLiteral("IntToStr(N)"))
                                  : tickBody)
            + QStringLiteral("end;\n\nprocedure Gone(Sender: TObject);\nbegin\n")
            + writeLine(QStringLiteral("closed.txt"), QStringLiteral("'closed'"))
            + QStringLiteral("end;\n\nbegin\n  N := 0;\nend."));
    return app;
}

// Gives each test a folder and a service process of its own. The usual order is: write the
// library, write the settings, bind a NotifySocket, start, wait for READY=1, terminate, call
// finished, then read the exit code and the files.
class Service : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test's body from running, so no test goes on without
        // a folder.
        ASSERT_TRUE(dir.isValid());
        QDir().mkpath(path(QStringLiteral("etc")));
        QDir().mkpath(path(QStringLiteral("apps")));
    }

    QString path(const QString& name) const { return dir.filePath(name); }

    // Replaces the whole settings file. Further sections have to be appended after this call, and
    // before start.
    void settings(const QString& applicationFile)
    {
        QFile ini(path(QStringLiteral("etc/VelmoraServiceApp.ini")));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write(QStringLiteral("[ApplicationList]\nApplicationFile=%1\n").arg(applicationFile).toUtf8());
    }

    // watchdogMs: the service manager's watchdog interval (WATCHDOG_USEC), 0 for none.
    void start(const QString& notify = {}, int watchdogMs = 0)
    {
        // Starts from the test run's environment, then takes out or replaces what would tie the
        // service to that run: its watchdog, its display, and its folders for settings, logs and
        // state.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("WATCHDOG_USEC"));
        // sd_watchdog_enabled reports no watchdog when WATCHDOG_PID names another process, so an
        // inherited value would switch off the interval set below.
        env.remove(QStringLiteral("WATCHDOG_PID"));
        // The variable is in microseconds: 2000 ms is written as 2000000, and watchdogInterval()
        // divides it back to 2000 ms. The signal thread then reports a busy loop after 1000 ms and
        // ends a close handler after 500 ms.
        if (watchdogMs > 0)
            env.insert(QStringLiteral("WATCHDOG_USEC"), QString::number(qint64(watchdogMs) * 1000));
        // With these gone, the service has to come up without a display server and without a Qt
        // platform chosen from outside.
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        // An empty `notify` means the fixture's usual path. A test that starts the service several
        // times, each time with a bound socket, passes a path for each run.
        env.insert(QStringLiteral("NOTIFY_SOCKET"), notify.isEmpty() ? notifyPath() : notify);
        env.insert(QStringLiteral("VELMORA_CONFIG_DIR"), path(QStringLiteral("etc")));
        env.insert(QStringLiteral("VELMORA_LOG_DIR"), path(QStringLiteral("log")));
        env.insert(QStringLiteral("VELMORA_SYSCONFDIR"), path(QStringLiteral("etc")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), path(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_STATE_HOME"), path(QStringLiteral("state")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), path(QString()));
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(path(QString()));
        process.start(QStringLiteral(VELMORA_SERVICE), QStringList());
        ASSERT_TRUE(process.waitForStarted(5000));
    }

    // The path holds the process id, which QProcess gives only while the process runs. Keep the
    // result in a variable when it is needed after the stop.
    QString notifyPath() const { return path(QStringLiteral("notify")); }
    // Where the service's debug agent listens (the test's folder is its runtime folder).
    QString debugSocket() const { return path(QStringLiteral("velmora/debug/%1.sock").arg(process.processId())); }

    // True only when the process ended by itself. One that overstays is killed, so that it does
    // not outlive the check, but the result is still false.
    bool finished(int ms)
    {
        // waitForFinished returns false for a process that has already ended, so that case is
        // answered first.
        if (process.state() == QProcess::NotRunning)
            return true;
        if (process.waitForFinished(ms))
            return true;
        process.kill();
        process.waitForFinished(5000);
        return false;
    }

    // A missing file reads as empty text, which toInt turns into 0; tests can therefore poll a
    // counter file before the first tick has written it.
    QString read(const QString& name) const
    {
        QFile f(path(name));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    // The texts of the log's lines (after date and time).
    QStringList logTexts() const
    {
        // A log line is date, tab, time, tab, text, and ends with \r\r\n. Splitting at that whole
        // sequence keeps a text with plain line breaks in one entry, and section from field 2 on
        // keeps tabs inside the text.
        QStringList texts;
        for (const QString& line : read(QStringLiteral("log/VelmoraServiceApp.log")).split(QStringLiteral("\r\r\n"), Qt::SkipEmptyParts))
            texts << line.section(QLatin1Char('\t'), 2);
        return texts;
    }

    // Declared before the process and so destroyed after it: when a test ends early, QProcess
    // kills the service first and the folder is removed afterwards.
    QTemporaryDir dir;
    QProcess process;
};

// The plain run from start to stop. The library's own files show that the timer ran and that the
// destroy handler was called; the log is compared as a whole.
TEST_F(Service, RunsTheLibraryUntilSigtermAndClosesItInOrder)
{
    ASSERT_EQ(library().write(path(QStringLiteral("apps/worker.vlapl"))), S_OK);
    settings(path(QStringLiteral("apps/worker.vlapl")));
    NotifySocket notify(notifyPath());
    ASSERT_TRUE(notify.bound());
    start();
    ASSERT_TRUE(notify.waitFor(QStringLiteral("READY=1"), 15000)) << logTexts().join(QLatin1Char('\n')).toStdString();
    EXPECT_FALSE(QFile::exists(debugSocket())) << "no debugging unless the settings ask for it";
    // The timer's ticks arrive in the service's loop; relative names are the library's folder.
    EXPECT_TRUE(waitUntil([&] { return read(QStringLiteral("apps/ticks.txt")).trimmed().toInt() >= 3; }, 10000));
    // terminate() sends SIGTERM, the signal 15 of the log line expected below.
    process.terminate();
    EXPECT_TRUE(notify.waitFor(QStringLiteral("STOPPING=1"), 10000));
    ASSERT_TRUE(finished(10000));
    // A process that dies of the signal itself would show as CrashExit; NormalExit shows that the
    // service took the signal and left by its own path.
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    EXPECT_EQ(read(QStringLiteral("apps/closed.txt")).trimmed(), QStringLiteral("closed"));
    const QString file = path(QStringLiteral("apps/worker.vlapl"));
    const QStringList expected { QStringLiteral("File Loaded ") + file, QStringLiteral("Project run ") + file,
        QStringLiteral("Velmora Service Started"), QStringLiteral("Stop requested (signal 15)"),
        QStringLiteral("Velmora Service Stoped") };
    // Equality of the lists checks the order too, and an additional line, such as a script error,
    // fails the test.
    EXPECT_EQ(logTexts(), expected);
}

TEST_F(Service, SigtermWhileAScriptNeverReturnsStopsAfterItsCurrentStatement)
{
    // The timer is switched off and the marker written before the endless loop, so the marker's
    // appearance means that the handler has begun. The loop sits in a try block with an except
    // part: the stop has to come through even where the script handles exceptions.
    const QString spin = QStringLiteral("  Timer1.Enabled := False;\n") + writeLine(QStringLiteral("spinning.txt"), QStringLiteral("'yes'"))
        + QStringLiteral("  try\n    while True do N := N + 1;\n  except\n    N := -1;\n  end;\n");
    ASSERT_EQ(library(spin).write(path(QStringLiteral("apps/spin.vlapl"))), S_OK);
    settings(path(QStringLiteral("apps/spin.vlapl")));
    NotifySocket notify(notifyPath());
    start();
    ASSERT_TRUE(notify.waitFor(QStringLiteral("READY=1"), 15000));
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(path(QStringLiteral("apps/spinning.txt"))); }, 10000));
    // The main loop cannot take this request while the script spins. The signal thread waits 200
    // ms for it, then interrupts the script, and repeats that every 200 ms until the stop is
    // taken.
    process.terminate();
    ASSERT_TRUE(finished(10000)) << "the stop did not end the busy script";
    EXPECT_EQ(process.exitCode(), 0);
    // The close handlers still ran after the busy one was ended.
    EXPECT_EQ(read(QStringLiteral("apps/closed.txt")).trimmed(), QStringLiteral("closed"));
    EXPECT_TRUE(logTexts().contains(QStringLiteral("Velmora Service Stoped")));
}

// What the service manager hears of a busy script and of the stop: the busy report (after
// half the watchdog's interval), then the stop, and after STOPPING=1 no "Running" any more.
TEST_F(Service, ABusyScriptIsReportedAndTheStopIsTheLastWordTheManagerHears)
{
    // Here the loop has no except part, so nothing in the handler catches the interruption.
    const QString spin = QStringLiteral("  Timer1.Enabled := False;\n")
        + writeLine(QStringLiteral("spinning.txt"), QStringLiteral("'yes'"))
        + QStringLiteral("  while True do N := N + 1;\n");
    ASSERT_EQ(library(spin).write(path(QStringLiteral("apps/spin.vlapl"))), S_OK);
    settings(path(QStringLiteral("apps/spin.vlapl")));
    NotifySocket notify(notifyPath());
    // With an interval of 2000 ms the busy report comes after 1000 ms instead of 30 s. The test
    // only listens and does not enforce the interval, so late pings do not get the service killed.
    start(QString(), 2000);
    ASSERT_TRUE(notify.waitFor(QStringLiteral("READY=1"), 15000));
    ASSERT_TRUE(waitUntil(
        [&] {
            return logTexts()
                .join(QLatin1Char('\n'))
                .contains(QStringLiteral("has not returned to its loop"));
        },
        10000));
    // The log line was seen before this. The signal thread sends the status right after writing
    // that line and only then looks for signals again, so the busy status is sent before the stop
    // is handled.
    process.terminate();
    ASSERT_TRUE(finished(10000));
    EXPECT_EQ(process.exitCode(), 0);
    // Waits for a line that does not come, to read for 300 ms whatever the socket still holds into
    // seen(); the result does not matter.
    notify.waitFor(QStringLiteral("never sent"), 300);
    const QStringList seen = notify.seen();
    const qsizetype stopping = seen.indexOf(QStringLiteral("STOPPING=1"));
    ASSERT_GE(stopping, 0) << seen.join(QLatin1Char('|')).toStdString();
    // Looks from STOPPING=1 to the end. The loop comes round again once the script is interrupted,
    // and that must not be announced as "Running" during a stop.
    EXPECT_FALSE(seen.mid(stopping).contains(QStringLiteral("STATUS=Running")))
        << seen.join(QLatin1Char('|')).toStdString();
    // Exactly one report, although the loop stays away for many rounds of the signal thread: the
    // thread remembers that it has reported.
    EXPECT_TRUE(
        seen.mid(0, stopping).filter(QStringLiteral("STATUS=The application has not returned")).size() == 1)
        << seen.join(QLatin1Char('|')).toStdString();
}

// A stop during the start (a main block that takes long) ends the start as a stop, not as a
// failed main block; the library closes in order and the status is 0.
TEST_F(Service, SigtermDuringTheStartIsAStop)
{
    // The usual library with its worker, but with a main block that writes a marker and then never
    // ends, so the start cannot complete.
    AppFileBuilder slow = library();
    slow.root().script(QStringLiteral("var N;\nbegin\n")
        + writeLine(QStringLiteral("starting.txt"), QStringLiteral("'yes'"))
        + QStringLiteral("  N := 0;\n  while True do N := N + 1;\nend."));
    ASSERT_EQ(slow.write(path(QStringLiteral("apps/slow.vlapl"))), S_OK);
    settings(path(QStringLiteral("apps/slow.vlapl")));
    NotifySocket notify(notifyPath());
    start();
    // The marker takes the place of READY=1, which this start never reaches; without the wait the
    // signal could arrive before the main block runs.
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(path(QStringLiteral("apps/starting.txt"))); }, 15000));
    process.terminate();
    ASSERT_TRUE(finished(10000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    // The 300 ms serve to read what was sent during the run; READY=1 must not be among it.
    EXPECT_FALSE(notify.waitFor(QStringLiteral("READY=1"), 300));
    const QStringList log = logTexts();
    EXPECT_TRUE(log.contains(QStringLiteral("Stopped during the start; the service does not start")))
        << log.join(u'\n').toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("Velmora Service Stoped")));
    // The interruption ends the main block much as an error would; the log must not call it a
    // failure.
    EXPECT_TRUE(log.filter(QStringLiteral("failed in its main block")).isEmpty())
        << log.join(u'\n').toStdString();
}

// A close handler that never returns is ended well inside the unit's stop time, and the log
// says why; the stop then completes.
TEST_F(Service, ACloseHandlerThatNeverReturnsIsEndedAndLogged)
{
    // Adds a second data module whose destroy handler spins, beside the worker whose handler
    // writes closed.txt. Both are closed in the same stop, so the marker shows that ending one
    // handler does not skip the other.
    AppFileBuilder stuck = library();
    stuck.root()
        .add(ITEMID_DATAMODULE, QStringLiteral("Stuck"))
        .name(QStringLiteral("Stuck"))
        .autoLoad()
        .form(QByteArrayLiteral("component-text 1\nobject Stuck: TKXDataModule\n  OnDestroy = Gone\nend\n"))
        .script(QStringLiteral("var N;\nprocedure Gone(Sender: TObject);\nbegin\n  while True do N := N + "
                               "1;\nend;\n\nbegin\n  N := 0;\nend."));
    ASSERT_EQ(stuck.write(path(QStringLiteral("apps/stuck.vlapl"))), S_OK);
    settings(path(QStringLiteral("apps/stuck.vlapl")));
    NotifySocket notify(notifyPath());
    // The interval shortens the wait for a close handler to a quarter, min(10000, 2000 / 4) = 500
    // ms. Without it the handler would be ended only after 10 s, which is all the time that
    // finished() allows below.
    start(QString(), 2000);
    ASSERT_TRUE(notify.waitFor(QStringLiteral("READY=1"), 15000)) << logTexts().join(u'\n').toStdString();
    process.terminate();
    ASSERT_TRUE(finished(10000)) << "the stop waited for the handler";
    EXPECT_EQ(process.exitCode(), 0);
    const QStringList log = logTexts();
    // The handler may be interrupted again every 500 ms, but only the first time is logged.
    EXPECT_EQ(log.filter(QStringLiteral("has not closed within")).size(), 1) << log.join(u'\n').toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("Velmora Service Stoped")));
    EXPECT_EQ(read(QStringLiteral("apps/closed.txt")).trimmed(), QStringLiteral("closed"))
        << "the other handlers still ran";
}

// Script errors of event handlers go to the log (and the journal), not only to standard error.
TEST_F(Service, ScriptErrorsOfEventHandlersReachTheLog)
{
    // The timer is switched off before the error is raised; otherwise each tick, every 100 ms,
    // could add another error and the count of one below would not hold.
    const QString failing
        = QStringLiteral("  Timer1.Enabled := False;\n  raise Exception.Create('the till is gone');\n");
    ASSERT_EQ(library(failing).write(path(QStringLiteral("apps/failing.vlapl"))), S_OK);
    settings(path(QStringLiteral("apps/failing.vlapl")));
    NotifySocket notify(notifyPath());
    start();
    ASSERT_TRUE(notify.waitFor(QStringLiteral("READY=1"), 15000));
    EXPECT_TRUE(
        waitUntil([&] { return !logTexts().filter(QStringLiteral("the till is gone")).isEmpty(); }, 10000))
        << logTexts().join(u'\n').toStdString();
    process.terminate();
    ASSERT_TRUE(finished(10000));
    // Read again after the process has ended, so that the count covers the whole run and not just
    // the moment when the first error showed up.
    const QStringList errors = logTexts().filter(QStringLiteral("the till is gone"));
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].startsWith(QStringLiteral("Error: "))) << errors[0].toStdString();
}

TEST_F(Service, ItsSettingsEnableDebuggingWithVelmoraDbg)
{
    ASSERT_EQ(library().write(path(QStringLiteral("apps/worker.vlapl"))), S_OK);
    settings(path(QStringLiteral("apps/worker.vlapl")));
    {
        // Appended, because opening for writing as settings() does would drop the application's
        // entry. The block closes the file, and so flushes it, before the service starts and reads
        // it.
        QFile ini(path(QStringLiteral("etc/VelmoraServiceApp.ini")));
        ASSERT_TRUE(ini.open(QIODevice::Append));
        ini.write("[Debug]\nEnabled=1\n");
    }
    NotifySocket notify(notifyPath());
    start();
    ASSERT_TRUE(notify.waitFor(QStringLiteral("READY=1"), 15000)) << logTexts().join(QLatin1Char('\n')).toStdString();
    // Kept now, while the process has an id; the last check needs the path after the service has
    // ended.
    const QString socket = debugSocket();
    EXPECT_TRUE(logTexts().contains(QStringLiteral("Debugging enabled: ") + socket)) << logTexts().join(QLatin1Char('\n')).toStdString();
    ASSERT_TRUE(QFile::exists(socket));

    // A session as a person would type it: stop in the timer handler, look, go on, leave.
    QProcess dbg;
    // The debugger gets the service's own environment, and with it the same runtime folder.
    dbg.setProcessEnvironment(process.processEnvironment());
    dbg.start(QStringLiteral(VELMORA_DBG), { QStringLiteral("attach"), socket });
    ASSERT_TRUE(dbg.waitForStarted(5000));
    // The fourth line of the worker's script is N := N + 1, which each tick reaches. The
    // breakpoint is cleared before going on, since the next tick would otherwise stop there again.
    dbg.write("break set Worker 4\nwait 20000\neval N + 1000\nbreak clear Worker 4\ncontinue\ndetach\n");
    // Ends the debugger's input after the last command.
    dbg.closeWriteChannel();
    ASSERT_TRUE(dbg.waitForFinished(30000));
    const QString said = QString::fromUtf8(dbg.readAllStandardOutput());
    EXPECT_EQ(dbg.exitCode(), 0) << dbg.readAllStandardError().toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("breakpoint at \"Worker\":4:"))) << said.toStdString();
    // Adding 1000 gives the answer a fixed shape whatever the tick: N = 7 gives "= 1007
    // (integer)". The pattern holds for N from 0 to 99, about the first ten seconds of ticks.
    static const QRegularExpression value(QStringLiteral("^= 10\\d\\d \\(integer\\)$"), QRegularExpression::MultilineOption);
    EXPECT_TRUE(said.contains(value)) << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("\ndetached"))) << said.toStdString();

    // The service runs on and stops as usual; its socket goes with it.
    const int ticks = read(QStringLiteral("apps/ticks.txt")).trimmed().toInt();
    // The count was taken after the debugger left. Two more ticks show that the timer goes on
    // firing and that the handler was not left standing at the breakpoint.
    EXPECT_TRUE(waitUntil([&] { return read(QStringLiteral("apps/ticks.txt")).trimmed().toInt() >= ticks + 2; }, 10000));
    process.terminate();
    ASSERT_TRUE(finished(10000));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    EXPECT_EQ(read(QStringLiteral("apps/closed.txt")).trimmed(), QStringLiteral("closed"));
    EXPECT_FALSE(QFile::exists(socket));
}

// Runs the service once for each way a start can fail, and checks its exit status and its log. The
// files are prepared first; the table then names the file, the status and the lines for each case.
TEST_F(Service, StartFailuresAreLoggedAndEndWithTheirOwnStatus)
{
    AppFileBuilder application(ITEMID_MAINFORM, QStringLiteral("Shop"));
    application.root().form(testing::minimalForm(QStringLiteral("MainForm"), QStringLiteral("TMainForm"))).script(QStringLiteral("begin\nend."));
    ASSERT_EQ(application.write(path(QStringLiteral("apps/shop.vlap"))), S_OK);
    // The kind is the root's class: a renamed application is refused too.
    ASSERT_EQ(application.write(path(QStringLiteral("apps/renamed.vlapl"))), S_OK);
    // Only the name is that of a library; the content is no application file at all.
    QFile garbage(path(QStringLiteral("apps/garbage.vlapl")));
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
    garbage.write(QByteArray(4096, 'x'));
    garbage.close();
    // A valid library that loads and then fails when its main block runs, so it gets further than
    // the refused files above.
    AppFileBuilder failing(ITEMID_MAINUNIT, QStringLiteral("Failing"));
    failing.root().script(QStringLiteral("begin\n  raise Exception.Create('no database');\nend."));
    ASSERT_EQ(failing.write(path(QStringLiteral("apps/failing.vlapl"))), S_OK);
    ASSERT_EQ(library().write(path(QStringLiteral("apps/open.vlapl"))), S_OK);
    // This is mode 0664: the group may write, others may only read. The group's right is enough to
    // have the file refused with status 16.
    QFile::setPermissions(path(QStringLiteral("apps/open.vlapl")),
        QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther);

    const QString apps = path(QStringLiteral("apps/"));
    struct Case {
        const char* name;
        QString file; // empty: no settings file at all
        int status;
        QStringList lines; // the log, whole
    };
    // These statuses lie in the range 10 to 16 that the installed unit lists under
    // RestartPreventExitStatus, so systemd does not restart the service after them. A case with an
    // empty list of lines asks only that something was logged.
    const Case cases[] = {
        { "no settings", QString(), 10,
            { QStringLiteral("File not found "),
                QStringLiteral("No settings file ") + path(QStringLiteral("etc/VelmoraServiceApp.ini")) } },
        { "missing file", apps + QStringLiteral("none.vlapl"), 11,
            { QStringLiteral("File not found ") + apps + QStringLiteral("none.vlapl") } },
        { "application", apps + QStringLiteral("shop.vlap"), 12,
            { QStringLiteral("File can not be Load ") + apps
                    + QStringLiteral("shop.vlap Create .vlapl lib for the service "),
                QStringLiteral("File can not be Load ") + apps + QStringLiteral("shop.vlap") } },
        { "renamed application", apps + QStringLiteral("renamed.vlapl"), 12,
            { QStringLiteral("File can not be Load ") + apps
                    + QStringLiteral("renamed.vlapl Create .vlapl lib for the service "),
                QStringLiteral("File can not be Load ") + apps + QStringLiteral("renamed.vlapl") } },
        { "not an application file", apps + QStringLiteral("garbage.vlapl"), 13,
            { QStringLiteral("File can not be Load %1: %1 is not an application file.")
                    .arg(apps + QStringLiteral("garbage.vlapl")) } },
        { "main block fails", apps + QStringLiteral("failing.vlapl"), 15, {} },
        { "writable by others", apps + QStringLiteral("open.vlapl"), 16, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The log and the settings of the case before are removed: the log is compared whole, and
        // the case without settings needs the file to be absent.
        QFile::remove(path(QStringLiteral("log/VelmoraServiceApp.log")));
        QFile::remove(path(QStringLiteral("etc/VelmoraServiceApp.ini")));
        if (!c.file.isEmpty())
            settings(c.file);
        // A path for each case, such as "notifynosettings", because a closed socket leaves its
        // file behind and binding to that path again would fail.
        const QString socket = notifyPath() + QString::fromLatin1(c.name).remove(QLatin1Char(' '));
        NotifySocket notify(socket);
        // The same QProcess is started again each time; this works because finished() has seen the
        // previous run end or has killed it.
        start(socket);
        ASSERT_TRUE(finished(15000));
        EXPECT_EQ(process.exitCode(), c.status) << process.readAllStandardError().toStdString();
        EXPECT_FALSE(notify.waitFor(QStringLiteral("READY=1"), 0));
        const QStringList log = logTexts();
        if (!c.lines.isEmpty())
            EXPECT_EQ(log, c.lines);
        else
            EXPECT_FALSE(log.isEmpty());
        EXPECT_FALSE(log.contains(QStringLiteral("Velmora Service Started")));
    }
    // Runs the failing library once more, as the loop removed its log, to see that the script's
    // own message is in it. No socket is bound at the usual path this time; the service ignores
    // sends that fail.
    const QString failingLog = [&] {
        QFile::remove(path(QStringLiteral("log/VelmoraServiceApp.log")));
        settings(apps + QStringLiteral("failing.vlapl"));
        start();
        finished(15000);
        return logTexts().join(QLatin1Char('\n'));
    }();
    EXPECT_TRUE(failingLog.contains(QStringLiteral("no database"))) << failingLog.toStdString();
}

TEST_F(Service, InstallWritesTheUnitAndUninstallRemovesIt)
{
    const QString units = path(QStringLiteral("units"));
    // Both kinds of unit are written to the same folder in turn; the uninstall at the end of each
    // round clears it for the next.
    for (const bool user : { false, true }) {
        SCOPED_TRACE(user ? "user unit" : "system unit");
        QStringList args { QStringLiteral("--install"), QStringLiteral("--unit-dir"), units };
        if (user)
            args << QStringLiteral("--user");
        // execute() waits for the end, so the unit is complete when it is read. It returns a
        // negative value when the program cannot be started or crashes, which fails this check as
        // well.
        ASSERT_EQ(QProcess::execute(QStringLiteral(VELMORA_SERVICE), args), 0);
        const QString unit = read(QStringLiteral("units/velmora-service.service"));
        // WatchdogSec=60 agrees with the signal thread's limits: half of it is the 30 s after
        // which a busy loop is reported, and a quarter, 15 s, leaves the 10 s limit for closing in
        // force.
        for (const char* line : { "Type=notify", "Description=Velmora Script loader", "Alias=VelmoraService.service",
                 "RestartPreventExitStatus=10 11 12 13 14 15 16", "WatchdogSec=60" })
            EXPECT_TRUE(unit.contains(QLatin1String(line))) << line;
        EXPECT_TRUE(unit.contains(QStringLiteral("ExecStart=") + QStringLiteral(VELMORA_SERVICE)));
        // Comparing with `user` checks both sides: the line must be in the user unit and must be
        // missing from the system unit.
        EXPECT_EQ(unit.contains(QLatin1String("WantedBy=default.target")), user);
        // The system unit's own runtime folder is where a debugger finds it (a user unit has the user's).
        EXPECT_EQ(unit.contains(QLatin1String("Environment=XDG_RUNTIME_DIR=%t/velmora-service")), !user);
        // The check by systemd itself is left out where the tool is not installed.
        const QString analyze = QStandardPaths::findExecutable(QStringLiteral("systemd-analyze"));
        if (!analyze.isEmpty()) {
            QProcess verify;
            verify.start(analyze, { QStringLiteral("verify"), user ? QStringLiteral("--user") : QStringLiteral("--system"),
                                      path(QStringLiteral("units/velmora-service.service")) });
            ASSERT_TRUE(verify.waitForFinished(30000));
            const QString said = QString::fromUtf8(verify.readAllStandardError());
            // Only messages that name this unit count. The tool also loads units that this one
            // refers to and may complain about those, so its exit code is not looked at.
            EXPECT_FALSE(said.contains(QStringLiteral("velmora-service.service:"))) << said.toStdString();
        }
        // The call is the same for both kinds, without --user: the folder given is enough to find
        // the unit.
        ASSERT_EQ(QProcess::execute(QStringLiteral(VELMORA_SERVICE),
                      QStringList { QStringLiteral("--uninstall"), QStringLiteral("--unit-dir"), units }),
            0);
        EXPECT_FALSE(QFile::exists(path(QStringLiteral("units/velmora-service.service"))));
    }
    // An unknown option ends with status 2, outside the range used for failed starts.
    EXPECT_EQ(QProcess::execute(QStringLiteral(VELMORA_SERVICE), { QStringLiteral("--bogus") }), 2);
}

} // namespace
} // namespace vmo::kx
