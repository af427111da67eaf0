// VelmoraIDE [application file]: the development environment. Without a display (the
// offscreen platform) it says what it opened and, with VELMORA_DEMO_SECONDS, closes after
// that many seconds; VELMORA_QUIT_WHEN_SHOWN closes it once the main window is painted
// (what bench/ide times); VELMORA_IDE_SCREENSHOT=file.png saves the window before closing.

#include "ide/app/ide_parts.h"
#include "ide/shell/ide_form.h"

#include "framework/project/kx_app.h"
#include "framework/project/package_loader.h"
#include "framework/project/projects.h"
#include "framework/run/app_icon.h"
#include "framework/run/kx_std_run.h"

#include "platform/base/code_pages.h"
#include "platform/base/paths.h"
#include "platform/base/qt_prompter.h"
#include "platform/base/startup_heap.h"
#include "platform/base/startup_trace.h"
#include "platform/base/startup_warm_up.h"
#include "platform/base/stop_signals.h"
#include "platform/storage/tree_warm_up.h"
#include "platform/vcl/application.h"
#include "platform/vcl/backing_store_pages.h"
#include "platform/vcl/first_paint.h"
#include "platform/vcl/standard_icons.h"

#include <QApplication>
#include <QFileInfo>
#include <QPainter>
#include <QPixmap>
#include <QSplashScreen>
#include <QTimer>

#include <cstdio>
#include <exception>
#include <functional>
#include <memory>

namespace {

bool headless()
{
    const QString platform = QGuiApplication::platformName();
    return platform == QLatin1String("offscreen") || platform == QLatin1String("minimal");
}

int countItems(const vmo::kx::TProjectItem* item)
{
    int n = 1;
    for (const auto& c : item->Children())
        n += countItems(c.get());
    return n;
}

QPixmap splashPicture()
{
    QPixmap picture(420, 160);
    picture.fill(QColor(0x2c, 0x3e, 0x66));
    QPainter p(&picture);
    p.setPen(Qt::white);
    QFont big = p.font();
    big.setPointSize(22);
    big.setBold(true);
    p.setFont(big);
    p.drawText(QRect(0, 30, 420, 50), Qt::AlignCenter, QStringLiteral("VelmoraIDE"));
    return picture;
}

} // namespace

int main(int argc, char** argv)
{
    vmo::startupMark("main");
    const vmo::CodePagesWarmUp codePages;
    vmo::kx::EarlyClassTables classTables;
    // The application named, taken before the folder moves; parsed while the windows are built.
    const QString applicationPath = argc > 1 ? QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath() : QString();
    vmo::stg::TreeWarmUp applicationFile(applicationPath);
    QApplication app(argc, argv);
    vmo::startupMark("application");
    // Fonts and image plug-ins load beside the building of the windows.
    const vmo::StartupWarmUp warmUp;
    // What the start-up allocates: class tables, the parts and their windows. Reserved while
    // the warm-up reads the fonts, which the main window's building waits for anyway.
    vmo::reserveStartupHeap((8 << 20) + vmo::startupHeapForFile(argc > 1 ? argv[1] : nullptr));
    const vmo::vcl::StandardIconMaker iconMaker([&warmUp] { warmUp.waitForFonts(); });
    QGuiApplication::setQuitOnLastWindowClosed(false);
    QGuiApplication::setApplicationDisplayName(QStringLiteral("VelmoraIDE"));
    QGuiApplication::setWindowIcon(vmo::kx::applicationIcon());
    const bool noScreen = headless();
    if (!noScreen)
        vmo::installQtPrompter();
    QStringList arguments = QCoreApplication::arguments().mid(1);
    if (!arguments.isEmpty())
        arguments.first() = applicationPath;
    int rc = 0;
    try {
        classTables.wait();
        vmo::kx::InitKXAppUnit();
        vmo::kx::InitKXRun();
        vmo::startupMark("class tables");
        vmo::vcl::Application* application = vmo::vcl::Application::instance();
        application->setTitle(QStringLiteral("VelmoraIDE"));
        std::unique_ptr<QSplashScreen> splash;
        if (!noScreen) {
            splash = std::make_unique<QSplashScreen>(splashPicture());
            splash->showMessage(vmo::kx::SEdition.trimmed(), Qt::AlignBottom | Qt::AlignHCenter, Qt::white);
            splash->show();
            app.processEvents();
        }
        // The environment designs forms: items load them in the design state (nothing
        // connects, shows or fires), and the packages it loads fill the component palette.
        vmo::kx::SetIdeRunning(true);
        vmo::kx::PackageLoader().setDesignMode(true);
        vmo::kx::InitKXApp(vmo::Paths::executableFile());
        vmo::kx::InstallExceptionHandler(application);
        vmo::startupMark("framework");
        auto* form = new vmo::ide::TIDEForm();
        vmo::startupMark("main window");
        form->setAttribute(Qt::WA_DeleteOnClose, false);
        vmo::ide::installIdeParts(*form);
        vmo::startupMark("parts");
        applicationFile.wait();
        form->StartUp(arguments);
        vmo::startupMark("started");
        if (splash)
            splash->finish(form);
        splash.reset();
        form->show();
        // Its first frame writes every page of the backing store.
        vmo::vcl::fillBackingStorePages(form);
        vmo::startupMark("shown");
        for (int i = 0; i < vmo::kx::Projects().count(); ++i) {
            const vmo::kx::TRootItem* root = vmo::kx::Projects().at(i);
            std::printf("VelmoraIDE: opened %s (%d items)\n", qPrintable(root->FileName), countItems(root));
        }
        std::fflush(stdout);
        QObject::connect(form, &QObject::destroyed, &app, &QCoreApplication::quit);
        // SIGTERM and SIGINT close as File > "Выход" does; a dialog open then is closed first.
        std::function<void(int)> closeWhenFree = [form, &closeWhenFree](int tries) {
            if (form->closing())
                return;
            if (QWidget* modal = QApplication::activeModalWidget(); modal && tries > 0) {
                modal->close();
                QTimer::singleShot(20, form, [&closeWhenFree, tries] { closeWhenFree(tries - 1); });
                return;
            }
            form->close();
        };
        vmo::endOnStopSignals([form, &closeWhenFree](int) {
            QTimer::singleShot(0, form, [&closeWhenFree] { closeWhenFree(50); });
        });
        // The loop ends when the main window has closed (a refused close keeps it running).
        auto* watch = new QTimer(&app);
        watch->setInterval(100);
        QObject::connect(watch, &QTimer::timeout, &app, [form] {
            if (!form->isVisible())
                QCoreApplication::quit();
        });
        watch->start();
        const auto closeNow = [form] {
            const QString shot = qEnvironmentVariable("VELMORA_IDE_SCREENSHOT");
            if (!shot.isEmpty())
                form->grab().save(shot);
            form->close();
        };
        if (qEnvironmentVariableIsSet("VELMORA_QUIT_WHEN_SHOWN"))
            vmo::vcl::afterFirstPaint(form, [closeNow] {
                vmo::startupMark("painted");
                std::fprintf(stderr, "VelmoraIDE: main window shown\n");
                std::fflush(stderr);
                closeNow();
            });
        else if (const int seconds = qEnvironmentVariableIntValue("VELMORA_DEMO_SECONDS"); seconds > 0)
            QTimer::singleShot(seconds * 1000, form, closeNow);
        app.exec();
        vmo::endOnStopSignals(nullptr); // the window goes now; the process ends anyway
        std::printf("VelmoraIDE: closed\n");
        delete form;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "VelmoraIDE: %s\n", e.what());
        rc = 1;
    }
    try {
        vmo::kx::DoneKXRun();
        vmo::kx::CloseKXApp();
        vmo::kx::DoneKXAppUnit();
        vmo::vcl::Application::shutdown();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "VelmoraIDE: %s\n", e.what());
    }
    return rc;
}
