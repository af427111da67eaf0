// VelmoraServiceApp: runs one application library as a systemd service.
//   VelmoraServiceApp                      run the library named in the INI (the unit's ExecStart)
//   VelmoraServiceApp --install [--user] [--unit-dir DIR] [--account NAME]
//   VelmoraServiceApp --uninstall [--user] [--unit-dir DIR]

#include "hosts/service/service_prompter.h"
#include "hosts/service/stop_signals.h"
#include "hosts/service/unit_file.h"
#include "hosts/service/velmora_service.h"

#include "framework/project/kx_app.h"
#include "framework/run/kx_std_run.h"

#include "platform/base/paths.h"
#include "platform/vcl/application.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>

#include <cstdio>

namespace {

using namespace vmo::service;

// Result of reading the command line. install and uninstall choose the mode, and with neither set
// the program runs as the service. An error that is not empty stops main before it creates an
// application object.
struct Switches {
    bool install = false;
    bool uninstall = false;
    bool user = false;
    bool help = false;
    QString unitDir;
    QString account;
    QString error;
};

// Reads the whole list even after an error, so with several mistakes the last one found is the one
// reported. Nothing is printed here; main decides on output and exit status.
Switches parse(const QStringList& args)
{
    Switches s;
    // Entry 0 is the program's own name, so the switches begin at 1.
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        // Takes the next argument as the value and moves the loop's own index past it, since i is
        // captured by reference. With --unit-dir at index 1 and its folder at 2, i becomes 2 here
        // and the loop goes on at 3. A switch that comes last has no value and sets the error
        // instead.
        const auto value = [&](QString& into) {
            if (i + 1 >= args.size())
                s.error = a + QStringLiteral(" needs a value");
            else
                into = args[++i];
        };
        if (a == QLatin1String("--install") || a == QLatin1String("/install"))
            s.install = true;
        else if (a == QLatin1String("--uninstall") || a == QLatin1String("/uninstall"))
            s.uninstall = true;
        else if (a == QLatin1String("--user"))
            s.user = true;
        else if (a == QLatin1String("--unit-dir"))
            value(s.unitDir);
        else if (a == QLatin1String("--account"))
            value(s.account);
        else if (a == QLatin1String("--help") || a == QLatin1String("-h"))
            s.help = true;
        else
            s.error = QStringLiteral("unknown switch ") + a;
    }
    // Checked after the loop so that the order of the two switches does not matter.
    if (s.install && s.uninstall)
        s.error = QStringLiteral("--install and --uninstall exclude each other");
    return s;
}

void say(const QString& text)
{
    std::fprintf(stdout, "%s\n", qPrintable(text));
}

// Tells the service manager to read its units again, when one runs and the unit is in one
// of its own folders.
void reloadManager(const Switches& s)
{
    // A unit in a folder given by --unit-dir needs no reload, and without systemctl on the PATH
    // there is nothing to call. Install and uninstall still succeed in both cases.
    if (!s.unitDir.isEmpty() || QStandardPaths::findExecutable(QStringLiteral("systemctl")).isEmpty())
        return;
    QStringList args;
    if (s.user)
        args << QStringLiteral("--user");
    args << QStringLiteral("daemon-reload");
    QProcess::execute(QStringLiteral("systemctl"), args);
}

// ServiceAfterInstall: the unit in place of the service registration and the event-log source.
int install(const Switches& s)
{
    UnitOptions options;
    options.user = s.user;
    options.account = s.account;
    options.executable = vmo::Paths::executableFile();
    const QString folder = unitFolder(s.user, s.unitDir);
    const QString path = QDir(folder).filePath(unitFileName());
    // The result is not tested because a folder that cannot be made shows up as a failed open just
    // below.
    QDir().mkpath(folder);
    // QSaveFile writes to a temporary file and renames it in commit, so a failed write leaves an
    // earlier unit as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(unitText(options).toUtf8()) < 0 || !file.commit()) {
        std::fprintf(stderr, "VelmoraServiceApp: cannot write %s: %s\n", qPrintable(path), qPrintable(file.errorString()));
        return ExitInstall;
    }
    // Mode 0644, set explicitly so that it does not depend on the umask of whoever installs.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    reloadManager(s);
    say(QStringLiteral("Installed %1").arg(path));
    say(QStringLiteral("Settings: %1 ([ApplicationList] ApplicationFile=...)")
            .arg(s.user ? vmo::Paths::configHome() + QStringLiteral("/velmora/VelmoraServiceApp.ini")
                        : vmo::Paths::sysconfDir() + QStringLiteral("/VelmoraServiceApp.ini")));
    say(QStringLiteral("Start it with: systemctl %1enable --now %2").arg(s.user ? QStringLiteral("--user ") : QString(), unitFileName()));
    return ExitStopped;
}

// ServiceAfterUninstall.
int uninstall(const Switches& s)
{
    const QString path = QDir(unitFolder(s.user, s.unitDir)).filePath(unitFileName());
    // A unit that is already gone counts as removed, so a second uninstall also returns 0.
    if (QFile::exists(path) && !QFile::remove(path)) {
        std::fprintf(stderr, "VelmoraServiceApp: cannot remove %s\n", qPrintable(path));
        return ExitInstall;
    }
    reloadManager(s);
    say(QStringLiteral("Removed %1").arg(path));
    return ExitStopped;
}

// A Qt message handler is a plain function and cannot carry the service with it, so it finds it
// here. Set only while the service object in main exists.
TVelmoraService* g_service = nullptr;

// Warnings of the framework (script errors among them) go to the service's log.
void toServiceLog(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    if (type == QtDebugMsg || type == QtInfoMsg || !g_service) {
        std::fprintf(stderr, "%s\n", qPrintable(text));
        return;
    }
    g_service->log(text);
}

} // namespace

int main(int argc, char** argv)
{
    // Must come before anything that can start a thread, because new threads inherit the signal
    // mask of the thread that creates them.
    blockStopSignals();
    QStringList args;
    for (int i = 0; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    // Parsed from argv before any application object exists, so usage errors and help need no Qt
    // platform, and installing gets by with a QCoreApplication.
    const Switches s = parse(args);
    if (!s.error.isEmpty() || s.help) {
        if (!s.error.isEmpty())
            std::fprintf(stderr, "VelmoraServiceApp: %s\n", qPrintable(s.error));
        // Help that was asked for goes to stdout with status 0, while a usage error goes to stderr
        // with status 2.
        std::fprintf(s.help ? stdout : stderr,
            "usage: VelmoraServiceApp [--install [--user] [--unit-dir DIR] [--account NAME] | --uninstall [--user] [--unit-dir DIR]]\n");
        return s.help ? ExitStopped : ExitUsage;
    }
    if (s.install || s.uninstall) {
        QCoreApplication app(argc, argv);
        return s.install ? install(s) : uninstall(s);
    }

    // Data modules may hold controls: widgets exist, on no screen.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Velmora App Service"));
    // A library may open and close forms; without this, closing the last one would end the event
    // loop and the service with it.
    QGuiApplication::setQuitOnLastWindowClosed(false);

    int status = ExitStopped;
    {
        // This block ends the lifetime of the service and its helpers before Application::shutdown
        // below. Destruction runs backwards: the stop thread and the prompter, which both refer to
        // the service, go before it does.
        TVelmoraService service;
        g_service = &service;
        qInstallMessageHandler(toServiceLog);
        // Messages and the errors of scripts (the framework shows them as error messages)
        // go to the log.
        ServicePrompter prompter(service);
        const vmo::PrompterScope prompterScope(prompter);
        const StopSignalThread stopThread(service);
        vmo::vcl::Application* vclApp = vmo::vcl::Application::instance();
        vclApp->setTitle(QApplication::applicationName());
        bool started = false;
        try {
            vmo::kx::InitKXAppUnit();
            vmo::kx::InitKXRun();
            service.ServiceStart(started);
        } catch (const std::exception& e) {
            service.log(QString::fromUtf8(e.what()));
        }
        if (started) {
            service.ServiceExecute();
        } else {
            bool stopped = false;
            // A start that failed after Root was set still has something to stop; without Root the
            // call is skipped.
            if (service.Root)
                service.ServiceStop(stopped);
        }
        // A stop asked for while starting is an orderly end, not a failure. Otherwise the
        // service's own status is passed on, such as 11 for a file not found; if it is still 0, as
        // when an exception left none, 14 is returned so that a failed start does not look like
        // success.
        if (started || service.stoppedDuringStart())
            status = ExitStopped;
        else
            status = service.exitStatus() != ExitStopped ? service.exitStatus() : ExitRunFailed;
        try {
            vmo::kx::DoneKXRun();
            vmo::kx::CloseKXApp();
            vmo::kx::DoneKXAppUnit();
        } catch (const std::exception& e) {
            service.log(QString::fromUtf8(e.what()));
        }
        // Both are cleared while the service is still alive, so that messages logged during its
        // destruction do not reach it.
        qInstallMessageHandler(nullptr);
        g_service = nullptr;
    }
    vmo::vcl::Application::shutdown();
    return status;
}
