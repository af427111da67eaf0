/*
 * Runs one offscreen Qt application for the whole test program and gives each test a clean start
 * on top of it. The global environment points the settings at a temporary folder, creates the
 * application and initialises the running side once. The fixture then clears what the tests share,
 * such as the caught print lines and the terminated flag, and closes the projects afterwards.
 * build writes an application into the test's own folder and loads it; start also runs it.
 */
#include "framework/run/tests/run_env.h"

#include "framework/run/app_icon.h"
#include "framework/run/debug_object.h"
#include "framework/project/kx_app.h"
#include "framework/run/kx_std_run.h"

#include "platform/storage/storage.h"
#include "platform/vcl/application.h"

#include <QApplication>
#include <QFile>

namespace vmo::kx::test {

namespace {

// QApplication keeps a reference to argc and uses argv for as long as it lives, so both are
// static.
int g_argc = 1;
char g_name[] = "framework_running_tests";
char* g_argv[] = { g_name, nullptr };

class Environment : public ::testing::Environment {
public:
    void SetUp() override
    {
        // The environment comes before the QApplication, whose constructor picks the platform
        // plugin from it.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        qputenv("VELMORA_DEBUG_LOG", "0");
        qputenv("VELMORA_SYSCONFDIR", QFile::encodeName(m_config.filePath(QStringLiteral("etc"))));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config.filePath(QStringLiteral("config"))));
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_config.filePath(QStringLiteral("data"))));
        m_app = new QApplication(g_argc, g_argv);
        QGuiApplication::setQuitOnLastWindowClosed(false);
        // As the loader does: windows without an icon of their own show the program's.
        QGuiApplication::setWindowIcon(applicationIcon());
        InitKXAppUnit();
        InitKXRun();
        DebugPrintFallback = [](const QString& text) { printed() << text; };
    }
    void TearDown() override
    {
        // Undone in the reverse order of SetUp, with the QApplication last.
        DebugPrintFallback = nullptr;
        DoneKXRun();
        DoneKXAppUnit();
        vcl::Application::shutdown();
        delete m_app;
        m_app = nullptr;
    }

private:
    QApplication* m_app = nullptr;
    QTemporaryDir m_config;
};

// Registered during static initialisation, so it is in place before the tests run; googletest owns
// and deletes the object.
[[maybe_unused]] auto* g_env = ::testing::AddGlobalTestEnvironment(new Environment());

} // namespace

QStringList& printed()
{
    static QStringList lines;
    return lines;
}

void processPosted()
{
    // Handling one event may post another, hence several rounds; the fixed count keeps events that
    // repost themselves from looping forever.
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

void RunTest::SetUp()
{
    ASSERT_TRUE(dir.isValid());
    stg::setLockWait(std::chrono::milliseconds(0));
    printed().clear();
    prompterScope = std::make_unique<PrompterScope>(prompter);
    vcl::Application::instance()->resetTerminated();
    vcl::Application::instance()->setShowMainForm(true);
}

void RunTest::TearDown()
{
    // Closing may still ask questions, so the prompter stays installed until the posted releases
    // have run.
    CloseProjects();
    processPosted();
    vcl::Application::instance()->setMainForm(nullptr);
    prompterScope.reset();
    EXPECT_TRUE(prompter.unexpected().empty()) << prompter.unexpected().front().toStdString();
}

TRootItem* RunTest::build(const AppFileBuilder& app, const QString& name)
{
    const HRESULT hr = app.write(path(name));
    EXPECT_EQ(hr, S_OK) << hresultMessage(hr).toStdString();
    return LoadProject(path(name), false);
}

TRootItem* RunTest::start(const AppFileBuilder& app, const QString& name)
{
    TRootItem* root = build(app, name);
    if (root) {
        EXPECT_EQ(root->Run(), S_OK);
    }
    return root;
}

QByteArray formText(const QString& body) { return (QStringLiteral("component-text 1\n") + body).toUtf8(); }

} // namespace vmo::kx::test
