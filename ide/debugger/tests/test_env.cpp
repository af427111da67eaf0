/*
 * Sets up one process for tests that need Qt widgets: private folders and environment variables
 * first, then the application, then the project and run units. A static initializer registers the
 * environment, so gtest calls SetUp before the tests and TearDown after them. The folder functions
 * and the environment share one temporary directory, and spinUntil lets a test wait for work that
 * arrives through the event loop.
 */
#include "ide/debugger/tests/test_env.h"

#include "framework/project/kx_app.h"
#include "framework/run/kx_std_run.h"

#include "platform/vcl/application.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

namespace vmo::ide::test {

namespace {

// QApplication keeps references to argc and argv, so they must outlive it and cannot be locals of
// SetUp.
int g_argc = 1;
char g_name[] = "debugger_tests";
char* g_argv[] = { g_name, nullptr };

QTemporaryDir& folders()
{
    static QTemporaryDir dir;
    return dir;
}

class Environment : public ::testing::Environment {
public:
    void SetUp() override
    {
        const QString base = folders().path();
        // Qt picks its platform plugin while QApplication is constructed, so this must be set
        // before then.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(base + QStringLiteral("/run")));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(base + QStringLiteral("/config")));
        qputenv("XDG_DATA_HOME", QFile::encodeName(base + QStringLiteral("/data")));
        qputenv("XDG_STATE_HOME", QFile::encodeName(base + QStringLiteral("/state")));
        qputenv("VELMORA_SYSCONFDIR", QFile::encodeName(base + QStringLiteral("/etc")));
        qputenv("VELMORA_DEBUG_LOG", "0");
        QFile::Permissions p = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
        QDir().mkpath(base + QStringLiteral("/run"));
        QFile::setPermissions(base + QStringLiteral("/run"), p);
        QDir().mkpath(base + QStringLiteral("/scratch"));
        m_app = new QApplication(g_argc, g_argv);
        QGuiApplication::setQuitOnLastWindowClosed(false);
        kx::InitKXAppUnit();
        kx::InitKXRun();
    }
    void TearDown() override
    {
        // Reverse order of SetUp: the units shut down while the QApplication still exists.
        kx::DoneKXRun();
        kx::DoneKXAppUnit();
        vcl::Application::shutdown();
        delete m_app;
        m_app = nullptr;
    }

private:
    QApplication* m_app = nullptr;
};

// gtest takes ownership of the environment; nothing here may delete it.
[[maybe_unused]] auto* g_env = ::testing::AddGlobalTestEnvironment(new Environment());

} // namespace

QString runtimeFolder() { return folders().path() + QStringLiteral("/run"); }
QString scratchFolder() { return folders().path() + QStringLiteral("/scratch"); }

bool spinUntil(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // processEvents leaves DeferredDelete events alone, so without this call objects given to
        // deleteLater would survive the wait.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QThread::msleep(1);
    }
    return true;
}

} // namespace vmo::ide::test
