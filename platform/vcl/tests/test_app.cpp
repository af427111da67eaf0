/*
 * Sets up one offscreen QApplication with a temporary settings folder for the whole gtest run, and
 * flushes Qt's event queue on request.
 */
#include "platform/vcl/tests/test_app.h"

#include "platform/rtti/registration.h"

#include <QTemporaryDir>

namespace vmo::vcl::test {

namespace {
// QApplication keeps references to these, so they must outlive it.
int g_argc = 1;
char g_name[] = "vcl_tests";
char* g_argv[] = { g_name, nullptr };
[[maybe_unused]] auto* g_env = ::testing::AddGlobalTestEnvironment(new AppEnvironment());
} // namespace

void AppEnvironment::SetUp()
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Settings the tests write (property stores, the registry layer) stay out of the user's.
    static QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    m_app = new QApplication(g_argc, g_argv);
    registerComponentClasses();
}

void AppEnvironment::TearDown()
{
    Application::shutdown();
    delete m_app;
    m_app = nullptr;
}

void processPosted()
{
    QCoreApplication::sendPostedEvents();
    // Deferred deletions are asked for by type, since the plain call leaves them queued outside an
    // event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

Variant objectValue(QObject* o) { return rtti::VarFromObject(o); }

} // namespace vmo::vcl::test
