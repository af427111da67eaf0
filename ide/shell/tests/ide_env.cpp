/*
 * Prepares one QApplication with the framework units for the whole test process, and a clean set
 * of globals around each test. The process-wide part runs before the first test and after the
 * last, the fixture part around every IdeTest case. Environment variables are set before the
 * application object exists, and shutdown undoes the start in reverse. The project list, the
 * interface language and the close confirmation are shared by the whole process, so the fixture's
 * teardown puts them back.
 */
#include "ide/shell/tests/ide_env.h"

#include "framework/project/kx_app.h"
#include "framework/run/kx_std_run.h"

#include "platform/base/interface_language.h"
#include "platform/storage/storage.h"
#include "platform/vcl/application.h"

#include <QApplication>
#include <QFile>

namespace vmo::ide::test {

namespace {

// QApplication keeps references to argc and argv for its whole life, so they live at namespace
// scope and not in SetUp.
int g_argc = 1;
char g_name[] = "ide_shell_tests";
char* g_argv[] = { g_name, nullptr };

class Environment : public ::testing::Environment {
public:
    void SetUp() override
    {
        // Qt chooses its platform plugin while QApplication is constructed, so this has to be set
        // before that.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        qputenv("VELMORA_DEBUG_LOG", "0");
        qputenv("VELMORA_SYSCONFDIR", QFile::encodeName(m_home.filePath(QStringLiteral("etc"))));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_home.filePath(QStringLiteral("config"))));
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_home.filePath(QStringLiteral("data"))));
        qputenv("HOME", QFile::encodeName(m_home.path()));
#ifdef CLASSREF_DIR
        // Drops the last path component: "/docs/classref" becomes "/docs".
        qputenv("VELMORA_DOC_DIR", QFile::encodeName(QStringLiteral(CLASSREF_DIR).section(QLatin1Char('/'), 0, -2)));
#endif
        m_app = new QApplication(g_argc, g_argv);
        // Tests close the main window and start another in the same process; by default, closing
        // the last window would ask the application to quit.
        QGuiApplication::setQuitOnLastWindowClosed(false);
        kx::InitKXAppUnit();
        kx::InitKXRun();
    }
    void TearDown() override
    {
        kx::DoneKXRun();
        kx::DoneKXAppUnit();
        vcl::Application::shutdown();
        delete m_app;
        m_app = nullptr;
    }

private:
    QApplication* m_app = nullptr;
    QTemporaryDir m_home;
};

// GoogleTest takes ownership of the environment. Registering it in a static initializer puts it in
// place before the tests run.
[[maybe_unused]] auto* g_env = ::testing::AddGlobalTestEnvironment(new Environment());

} // namespace

void processEvents()
{
    // Handling an event can post more, hence several rounds. Deferred deletions are sent
    // explicitly because processEvents can leave them pending when no event loop is running.
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

AppFileBuilder sampleApp(const QString& title)
{
    AppFileBuilder app(kx::ITEMID_MAINFORM, title);
    app.root().title(title).language(QStringLiteral("DelphiScript")).script(QStringLiteral("begin\nend."));
    app.root().add(kx::ITEMID_FORM, QStringLiteral("Orders")).script(QStringLiteral("procedure Go;\nbegin\nend;\n\nbegin\nend."));
    app.root().add(kx::ITEMID_UNIT, QStringLiteral("Broken")).script(QStringLiteral("begin\n  x := ;\nend."));
    ItemBuilder& folder = app.root().add(kx::ITEMID_FOLDER, QStringLiteral("Reports"));
    folder.add(kx::ITEMID_UNIT, QStringLiteral("Totals")).script(QStringLiteral("begin\nend."));
    return app;
}

void IdeTest::SetUp()
{
    ASSERT_TRUE(dir.isValid());
    stg::setLockWait(std::chrono::milliseconds(0));
    prompterScope = std::make_unique<PrompterScope>(prompter);
    guard = std::make_unique<ModalDialogGuard>([this](const QString& what) { modalDialogs << what; });
}

void IdeTest::TearDown()
{
    if (form) {
        // A window the test left open goes through FormClose without the confirmation; the flag is
        // set back below for the next case.
        kx::ConfirmOnClose = false;
        form->FormClose();
        form.reset();
    }
    kx::CloseProjects();
    // Runs while the prompter and the guard are still installed, so a dialog raised by a pending
    // event is still recorded.
    processEvents();
    kx::ConfirmOnClose = true;
    // The window chose its language; the next case starts from the texts of the code.
    resetInterfaceLanguage();
    Prompter::setLanguage(0);
    guard.reset();
    prompterScope.reset();
    EXPECT_TRUE(modalDialogs.isEmpty()) << modalDialogs.join(QStringLiteral("; ")).toStdString();
    // The streamed message is evaluated only when the expectation fails, so front() is not called
    // on an empty list.
    EXPECT_TRUE(prompter.unexpected().empty()) << prompter.unexpected().front().toStdString();
}

QString IdeTest::write(const AppFileBuilder& app, const QString& name)
{
    // A failed write is recorded and the path is returned all the same; ASSERT cannot be used in a
    // function that returns a value.
    const HRESULT hr = app.write(path(name));
    EXPECT_EQ(hr, S_OK) << hresultMessage(hr).toStdString();
    return path(name);
}

TIDEForm* IdeTest::startForm(const QStringList& arguments)
{
    // The fixture owns the window and the caller borrows the pointer. Close an earlier window
    // first: the assignment builds the new one before it destroys the old.
    form = std::make_unique<TIDEForm>(settingsFile());
    form->StartUp(arguments);
    return form.get();
}

bool IdeTest::closeForm()
{
    if (!form)
        return true;
    // A refused close leaves the window in place, so the test can go on using it. Pending events
    // are delivered before the object is destroyed.
    const bool closed = form->close();
    processEvents();
    if (closed)
        form.reset();
    return closed;
}

} // namespace vmo::ide::test
