// velmora [application file | install | uninstall]: the loader. Only the first argument
// counts. The association words need no display; everything else runs with widgets.

#include "framework/project/kx_app.h"
#include "framework/run/app_icon.h"
#include "framework/run/debug_object.h"
#include "framework/run/kx_std_run.h"
#include "framework/shell/launcher.h"

#include "platform/base/code_pages.h"
#include "platform/base/prompter.h"
#include "platform/base/qt_prompter.h"
#include "platform/base/startup_heap.h"
#include "platform/base/startup_trace.h"
#include "platform/base/startup_warm_up.h"
#include "platform/base/stop_signals.h"
#include "platform/script/debug/agent.h"
#include "platform/vcl/application.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>

namespace {

bool associationWord(const QString& arg) { return arg == QLatin1String("install") || arg == QLatin1String("uninstall"); }

// Nobody answers dialogs of a program without a screen: questions go to standard error.
bool headless()
{
    const QString platform = QGuiApplication::platformName();
    return platform == QLatin1String("offscreen") || platform == QLatin1String("minimal");
}

// Without a screen Qt cannot start its windowing: it would abort. Say why and how to run
// without one instead, and end with status 2.
const char* const NoDisplayText = "velmora: no display to show the application on (%s).\n"
                                  "To run it without a screen, start it offscreen:\n"
                                  "    QT_QPA_PLATFORM=offscreen velmora FILE\n";

[[noreturn]] void noDisplay(const char* why)
{
    std::fprintf(stderr, NoDisplayText, why);
    std::fflush(stderr);
    std::_Exit(2);
}

// The platforms that need a display server, and no server named for them.
void checkDisplay()
{
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    const bool x11 = qEnvironmentVariableIsEmpty("DISPLAY");
    const bool wayland = qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
    if (platform.isEmpty() && x11 && wayland)
        noDisplay("DISPLAY and WAYLAND_DISPLAY are not set");
    if (platform.startsWith("xcb") && x11)
        noDisplay("QT_QPA_PLATFORM is xcb and DISPLAY is not set");
    if (platform.startsWith("wayland") && wayland)
        noDisplay("QT_QPA_PLATFORM is wayland and WAYLAND_DISPLAY is not set");
}

// Whatever else keeps the platform from starting (a display that does not answer) ends in
// the same message, not in an abort.
QtMessageHandler g_qtHandler = nullptr;
bool g_platformStarting = false;

void startupMessages(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtFatalMsg && g_platformStarting) {
        QByteArray why = "nothing answers";
        if (const QByteArray d = qgetenv("DISPLAY"); !d.isEmpty())
            why += " on DISPLAY=" + d;
        if (const QByteArray w = qgetenv("WAYLAND_DISPLAY"); !w.isEmpty())
            why += " on WAYLAND_DISPLAY=" + w;
        noDisplay(why.constData());
    }
    if (g_qtHandler)
        g_qtHandler(type, context, message);
}

int report(const QString& message, bool gui)
{
    std::fprintf(stderr, "velmora: %s\n", qPrintable(message));
    if (gui && !headless())
        QMessageBox::critical(nullptr, QStringLiteral("velmora"), message);
    return 1;
}

// Every loader can be debugged from outside: the debug agent listens on this process's
// socket unless VELMORA_DEBUG_AGENT=0. VELMORA_DEBUG_WAIT=ms holds the start for a
// debugger to attach (the development environment's Run sets it), so that breakpoints in
// main blocks and creation handlers are in place.
void startDebugAgent()
{
    if (qEnvironmentVariable("VELMORA_DEBUG_AGENT") == QLatin1String("0"))
        return;
    vmo::dbg::Agent& agent = vmo::dbg::Agent::instance();
    agent.logHandler = [](const QString& text) { vmo::kx::DebugLog(text); };
    agent.activateHandler = [] {
        QWidget* w = QApplication::activeWindow();
        if (!w)
            for (QWidget* top : QApplication::topLevelWidgets())
                if (top->isVisible() && top->isWindow()) {
                    w = top;
                    break;
                }
        if (!w)
            return;
        if (w->isMinimized())
            w->showNormal();
        w->raise();
        w->activateWindow();
    };
    QString error;
    if (!agent.enable(&error)) {
        std::fprintf(stderr, "velmora: %s\n", qPrintable(error));
        vmo::kx::DebugLog(error);
        return;
    }
    bool ok = false;
    const int waitMs = qEnvironmentVariableIntValue("VELMORA_DEBUG_WAIT", &ok);
    if (ok && waitMs > 0)
        agent.waitForDebugger(std::min(waitMs, 600000));
}

// SIGTERM and SIGINT end the program as closing it does: its loops end, modal windows (the
// launcher list, a script's dialog) as if cancelled, and the applications still open are
// closed on the way out.
void endOnStop(int)
{
    vmo::vcl::Application::instance()->terminate();
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isModal() && w->isVisible())
            w->close();
}

} // namespace

int main(int argc, char** argv)
{
    vmo::startupMark("main");
    const QString arg = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    if (associationWord(arg)) {
        QCoreApplication app(argc, argv);
        try {
            vmo::kx::InitKXAppUnit();
            return vmo::kx::RunProject(arg);
        } catch (const std::exception& e) {
            return report(QString::fromUtf8(e.what()), false);
        }
    }
    checkDisplay();
    const vmo::CodePagesWarmUp codePages;
    vmo::kx::EarlyClassTables classTables;
    g_platformStarting = true;
    g_qtHandler = qInstallMessageHandler(startupMessages);
    QApplication app(argc, argv);
    g_platformStarting = false;
    vmo::startupMark("application");
    qInstallMessageHandler(g_qtHandler);
    const vmo::StartupWarmUp warmUp;
    // What the start-up allocates: the class tables, the main form and its scripts. Reserved
    // while the warm-up reads the fonts, which the main form's building waits for anyway.
    vmo::reserveStartupHeap((3 << 20) + vmo::startupHeapForFile(argc > 1 ? argv[1] : nullptr));
    QGuiApplication::setQuitOnLastWindowClosed(false);
    vmo::endOnStopSignals(endOnStop);
    QGuiApplication::setWindowIcon(vmo::kx::applicationIcon());
    if (!headless())
        vmo::installQtPrompter();
    // The launcher and the framework's windows speak the user's language.
    vmo::kx::useLauncherLanguage();
    if (qEnvironmentVariableIsSet("VELMORA_DEBUG_PRINT"))
        vmo::kx::DebugPrintFallback = [](const QString& text) {
            std::fprintf(stdout, "%s\n", qPrintable(text));
            std::fflush(stdout);
        };
    int rc = 0;
    try {
        classTables.wait();
        vmo::kx::InitKXAppUnit();
        vmo::kx::InitKXRun();
        vmo::startupMark("class tables");
        startDebugAgent();
        vmo::startupMark("debug agent");
        rc = vmo::kx::RunProject(arg);
    } catch (const vmo::kx::UpdateServerStop&) {
        // The update server's message has been shown.
        rc = vmo::kx::UpdateServerStop::ExitCode;
    } catch (const std::exception& e) {
        rc = report(vmo::kx::exceptionText(nullptr, QString::fromUtf8(e.what())), true);
    }
    vmo::dbg::Agent::instance().disable();
    try {
        vmo::kx::DoneKXRun();
        vmo::kx::DoneKXAppUnit();
        vmo::vcl::Application::shutdown();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "velmora: %s\n", e.what());
    }
    return rc;
}
