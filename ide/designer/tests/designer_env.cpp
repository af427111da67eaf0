/*
 * Sets up one process-wide environment for the tests and implements the fixture and helpers the
 * cases share. The environment prepares variables, the QApplication and the framework units before
 * the first case, and takes the units and the application down in reverse after the last. Within a
 * case, roots are made first and a designer is opened over one of them; teardown destroys the
 * designer before the roots it shows.
 */
#include "ide/designer/tests/designer_env.h"

#include "framework/project/kx_app.h"
#include "framework/run/kx_std_run.h"

#include "platform/base/interface_language.h"
#include "platform/base/prompter.h"
#include "platform/db/testing/firebird_sandbox.h"
#include "platform/vcl/application.h"
#include "platform/vcl/form.h"
#include "platform/vcl/stream/component_text.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QSet>

namespace vmo::ide::test {

namespace {

// QApplication keeps references to argc and argv for its whole life, so they have static storage.
int g_argc = 1;
char g_name[] = "ide_designer_tests";
char* g_argv[] = { g_name, nullptr };

class Environment : public ::testing::Environment {
public:
    void SetUp() override
    {
        // Qt picks its platform plugin while QApplication is constructed, so the variables have to
        // be set before that.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        qputenv("VELMORA_DEBUG_LOG", "0");
        qputenv("VELMORA_SYSCONFDIR", QFile::encodeName(m_config.filePath(QStringLiteral("etc"))));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config.filePath(QStringLiteral("config"))));
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_config.filePath(QStringLiteral("data"))));
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_config.filePath(QStringLiteral("run"))));
        QDir().mkpath(m_config.filePath(QStringLiteral("run")));
        // The XDG rules require the runtime folder to be accessible to its owner alone.
        QFile::setPermissions(m_config.filePath(QStringLiteral("run")), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        // The engine reads its root once, before any client call (the cross-item tests
        // connect to an embedded database, and so does the loader they start).
        db::testing::EmbeddedSandbox::instance();
        m_app = new QApplication(g_argc, g_argv);
        // Cases close their windows one by one; without this, closing the last visible one would
        // ask the application to quit.
        QGuiApplication::setQuitOnLastWindowClosed(false);
        kx::InitKXAppUnit();
        kx::InitKXRun();
        kx::SetIdeRunning(true);
    }
    void TearDown() override
    {
        kx::SetIdeRunning(false);
        kx::DoneKXRun();
        kx::DoneKXAppUnit();
        vcl::Application::shutdown();
        delete m_app;
        m_app = nullptr;
    }

private:
    QApplication* m_app = nullptr;
    QTemporaryDir m_config;
};

// Registered during static initialisation, before the tests run. GoogleTest takes ownership and
// deletes the object.
[[maybe_unused]] auto* g_env = ::testing::AddGlobalTestEnvironment(new Environment());

} // namespace

void processEvents()
{
    // Handling an event can post another or schedule a deletion, hence several rounds. Deferred
    // deletions are sent explicitly because outside an event loop the ordinary calls may leave
    // them pending.
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

QByteArray componentText(const QString& body) { return (QStringLiteral("component-text 1\n") + body).toUtf8(); }

void DesignerTest::SetUp() { ASSERT_TRUE(m_dir.isValid()); }

void DesignerTest::TearDown()
{
    // The designer works on a root it does not own, so it goes first. Roots then go newest first.
    m_designer.reset();
    for (auto it = m_roots.rbegin(); it != m_roots.rend(); ++it)
        it->reset();
    m_roots.clear();
    processEvents();
    // A main window chose its language; the next case starts from the texts of the code.
    resetInterfaceLanguage();
    Prompter::setLanguage(0);
}

vcl::Component* DesignerTest::makeRoot(const QString& className, const QString& body)
{
    const rtti::ClassInfo* cls = rtti::Registry::instance().findClass(className);
    EXPECT_TRUE(cls && cls->factory) << className.toStdString();
    // EXPECT records the failure but does not return, so the null case needs its own exit.
    if (!cls || !cls->factory)
        return nullptr;
    rtti::CallArgs none;
    auto* root = qobject_cast<vcl::Component*>(cls->factory(nullptr, none));
    // Set before reading, so the root is already in design state when its children are read.
    root->setDesigning(true);
    if (!body.isEmpty())
        vcl::readComponent(componentText(body), root);
    // The fixture owns the root from here; the returned pointer is valid until TearDown.
    m_roots.emplace_back(root);
    return root;
}

DesignerWidget* DesignerTest::openDesigner(vcl::Component* root, const DesignerWidget::Options& options)
{
    m_designer = std::make_unique<DesignerWidget>(root, nullptr, options);
    // Dialogs are declined at once, so none can block a case.
    m_designer->runDialog = [](QDialog*) { return false; };
    m_designer->resize(900, 700);
    m_designer->show();
    processEvents();
    return m_designer.get();
}

void saveArtifact(QWidget* w, const QString& name)
{
    const QString dir = QStringLiteral(ARTIFACTS_DIR);
    QDir().mkpath(dir);
    const QImage image = w->grab().toImage();
    ASSERT_FALSE(image.isNull());
    ASSERT_TRUE(image.save(dir + u'/' + name));
    // Samples every fifth pixel each way, so 900 by 700 gives 180 * 140 = 25200 samples. At least
    // nine different colours are needed, which a blank picture does not have.
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 5)
        for (int x = 0; x < image.width(); x += 5)
            colours.insert(image.pixel(x, y));
    EXPECT_GT(colours.size(), 8) << name.toStdString();
}

} // namespace vmo::ide::test
