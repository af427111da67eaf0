#include "framework/run/kx_std_run.h"

#include "framework/dialogs/item_action.h"

#include "framework/run/about_box.h"
#include "framework/run/app_icon.h"
#include "framework/run/debug_object.h"
#include "framework/project/form_classes.h"
#include "framework/project/item_factory.h"
#include "framework/project/kx_app.h"
#include "framework/run/kx_form.h"
#include "framework/shell/launcher.h"
#include "framework/run/main_form.h"
#include "framework/run/project_open.h"
#include "framework/project/projects.h"
#include "framework/run/script_api.h"
#include "framework/shell/shell_association.h"

#include "platform/base/paths.h"
#include "platform/base/startup_trace.h"
#include "platform/db/data/credentials_file.h"
#include "platform/db/data/database.h"
#include "platform/db/data/transaction.h"
#include "platform/db/register_db.h"
#include "platform/rtti/registry.h"
#include "platform/vcl/binding_types.h"
#include "platform/vcl/backing_store_pages.h"
#include "platform/vcl/first_paint.h"
#include "platform/vcl/application.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTimer>

#include <cstdio>
#include <memory>
#include <stdexcept>

namespace vmo::kx {

namespace {

bool g_runStarted = false;

// Closes every open application and unloads the packages when the run ends, however it ends.
class ShutDown {
public:
    explicit ShutDown(std::unique_ptr<TVmoTrayIcon>& tray) : m_tray(tray) { }
    ~ShutDown()
    {
        m_tray.reset();
        CloseProjects();
        // Objects of a package's classes waiting for deferred deletion go before its code.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        CloseKXApp();
    }
    ShutDown(const ShutDown&) = delete;
    ShutDown& operator=(const ShutDown&) = delete;

private:
    std::unique_ptr<TVmoTrayIcon>& m_tray;
};

// "install" and "uninstall" write or remove the association; true when arg was one of them.
bool associationWord(const QString& arg)
{
    if (arg == QLatin1String("install"))
        zvlInstall(Paths::executableDir());
    else if (arg == QLatin1String("uninstall"))
        zvlUnInstall();
    else
        return false;
    return true;
}

// Closes the main form as a user would, for runs nobody attends. An application that keeps
// it open (it asked, and the question got nobody's answer: Cancel) ends all the same.
void closeUnattended(vcl::Application* app)
{
    if (vcl::Form* main = app->mainForm())
        vcl::guarded(main, [main] { main->close(); });
    if (app->terminated())
        return;
    if (app->mainForm())
        std::fprintf(stderr, "velmora: the application kept its main form open; it ends here\n");
    app->terminate();
}

// Runs the loop until the application is terminated, also without a main form.
void trayLoop(vcl::Application* app)
{
    QEventLoop loop;
    app->pushLoop(&loop);
    while (!app->terminated())
        loop.exec();
    app->popLoop(&loop);
}

} // namespace

QString AppName() { return QStringLiteral("Стандартная исполнительная система"); }

int runSeconds() { return qEnvironmentVariableIntValue("VELMORA_DEMO_SECONDS"); }

void InitKXRun()
{
    if (g_runStarted)
        return;
    g_runStarted = true;
    vcl::registerComponentClasses();
    // Data components on forms and data modules; their user names and passwords come from
    // the user's credentials file, never from the application file.
    db::registerDbClasses();
    db::Database::setCredentialSource(db::credentialsFileSource());
    {
        rtti::ModuleScope scope(QStringLiteral("vmo_Std"));
        registerBaseFormClasses();
        registerMainFormClass();
        registerAboutBoxClass();
        registerProjectModelScripting();
        registerItemActionClass();
        // What the parts above the framework (the form templates) register.
        RunUnitInitializations();
    }
    InitKXItems();
}

EarlyClassTables::EarlyClassTables()
    : m_thread([] {
        vcl::registerComponentClasses();
        db::registerDbClasses();
    })
{
}

EarlyClassTables::~EarlyClassTables() { wait(); }

void EarlyClassTables::wait()
{
    if (m_thread.joinable())
        m_thread.join();
}

void DoneKXRun()
{
    CloseProjects();
    // The parts above the framework end before it, as they started after it.
    RunUnitFinalizations();
    DoneKXItems();
    freeDebugObject();
}

namespace {

// Nobody sees a window of the offscreen platform: the launcher list cannot be answered.
bool launcherCanBeAnswered()
{
    if (GetFileHook)
        return true;
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return false;
    const QString platform = QGuiApplication::platformName();
    return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

QString unusableFileText(const QString& arg)
{
    const QFileInfo file(arg);
    QString why = arg.isEmpty() ? QStringLiteral("no application file given")
        : file.isDir()          ? QStringLiteral("%1 is a folder, not an application file").arg(arg)
        : !file.exists()        ? QStringLiteral("%1 does not exist").arg(arg)
                                : QStringLiteral("%1 is not a file").arg(arg);
    return why + QStringLiteral("; without a display the launcher list cannot choose one");
}

} // namespace

int RunProject(const QString& argument)
{
    QString arg = argument;
    if (associationWord(arg))
        return 0;
    if (arg.isEmpty() || !QFileInfo(arg).isFile()) {
        if (!launcherCanBeAnswered()) {
            if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
                return 0;
            throw std::runtime_error(unusableFileText(arg).toStdString());
        }
        arg = GetFile();
        // The launcher's entries may name the association words too.
        if (associationWord(arg))
            return 0;
    }
    if (arg.isEmpty() || !QFileInfo(arg).isFile())
        return 0;
    // Absolute before the current folder moves.
    const QFileInfo file(QFileInfo(arg).absoluteFilePath());
    vcl::Application* app = vcl::Application::instance();
    app->setTitle(AppName());
    InitKXApp(Paths::executableFile());
    InstallExceptionHandler(app);
    std::unique_ptr<TVmoTrayIcon> tray;
    ShutDown shutDown(tray);
    vmo::startupMark("framework");
    TRootItem* root = LoadProject(file.absoluteFilePath(), false);
    vmo::startupMark("application file read");
    if (!root)
        return 0;
    if (root->HideMainForm)
        app->setShowMainForm(false);
    QDir::setCurrent(file.absolutePath());
    // An application that cannot even load runs nothing: say why instead of ending quietly.
    const HRESULT hr = root->Run();
    // The main form is up; its first frame writes every page of its backing store.
    vcl::fillBackingStorePages(app->mainForm() ? app->mainForm()->widget() : nullptr);
    vmo::startupMark("application started");
    if (Failed(hr))
        throw OleError(hr, QStringLiteral("%1: %2").arg(root->FileName, itemErrorText(*root, hr)));
    if (const int seconds = runSeconds(); seconds > 0)
        // Half a second past the full seconds: clear of timers that tick every second.
        QTimer::singleShot(seconds * 1000 + 500, app, [app] { closeUnattended(app); });
    // A check that an application starts: say so once its main form is painted, then close it.
    if (qEnvironmentVariableIsSet("VELMORA_QUIT_WHEN_SHOWN"))
        vcl::afterFirstPaint(app->mainForm() ? app->mainForm()->widget() : nullptr, [app] {
            std::fprintf(stderr, "velmora: main form shown\n");
            std::fflush(stderr);
            closeUnattended(app);
        });
    // A library runs with a tray icon when it asks for one; otherwise the loop needs a main form.
    if (!qobject_cast<TStdApplicationItem*>(root) && root->ShowInTray) {
        tray = std::make_unique<TVmoTrayIcon>(app);
        tray->setActive(true);
        trayLoop(app);
    } else {
        app->run();
    }
    return 0;
}

// ---- TVmoTrayIcon ----

TVmoTrayIcon::TVmoTrayIcon(QObject* owner) : QObject(owner), m_icon(new QSystemTrayIcon(this)), m_menu(new QMenu())
{
    m_icon->setIcon(applicationIcon());
    if (vcl::Application* app = currentApplication())
        m_icon->setToolTip(app->title());
    const QString items[] = { tr("Закрыть приложение "), tr("Показать главное окно") };
    for (int i = 0; i < 2; ++i)
        m_menu->addAction(items[i], this, [this, i] { MyPopupHandler(i); });
    m_icon->setContextMenu(m_menu);
}

TVmoTrayIcon::~TVmoTrayIcon()
{
    m_icon->hide();
    delete m_menu;
}

void TVmoTrayIcon::setActive(bool on)
{
    if (on && QSystemTrayIcon::isSystemTrayAvailable())
        m_icon->show();
    else
        m_icon->hide();
}

void TVmoTrayIcon::MyPopupHandler(int position)
{
    vcl::Application* app = currentApplication();
    if (!app)
        return;
    if (position == 0)
        app->terminate();
    else if (position == 1)
        if (vcl::Form* main = app->mainForm())
            main->show();
}

} // namespace vmo::kx
