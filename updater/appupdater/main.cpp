// appupdater: the updater in the notification area. Argument (any letter case): none or
// "hide" stays hidden with a reminder, "install" shows the window and installs,
// "hideinstall" installs hidden, anything else only shows the window. The exit status is 1
// when an installer could not be started.

#include "platform/base/interface_language.h"
#include "platform/base/qt_prompter.h"
#include "platform/base/stop_signals.h"
#include "updater/appupdater/update_form.h"
#include "updater/core/download_folder.h"
#include "updater/core/get_update_protocol.h"

#include <QApplication>

#include <exception>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setApplicationName(QStringLiteral("appupdater"));
    QApplication::setApplicationDisplayName(QStringLiteral("Zuvel3 Updater"));
    // The user's language; the texts in the code are Ukrainian, the updater's own.
    vmo::setInterfaceLanguage(QString(), { { QStringLiteral("appupdater"), QStringLiteral("uk") } });
    vmo::Prompter::setLanguage(vmo::languageIndex(vmo::interfaceLanguage()));
    vmo::QtPrompter prompter;
    vmo::PrompterScope scope(prompter);
    try {
        vmo::updater::TUpdateForm form(vmo::updater::createUpdaterEngine(), vmo::updater::downloadFolder());
        QObject::connect(&form, &vmo::updater::TUpdateForm::finishedRequested, &app, &QApplication::quit,
                         Qt::QueuedConnection);
        // SIGTERM and SIGINT cancel a download (its partial file goes) and end the program.
        vmo::endOnStopSignals([&form](int) { form.stop(); });
        const QString argument = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
        if (form.FormCreate(argument) == vmo::updater::TUpdateForm::StartResult::AnotherInstance)
            return 0;
        if (!form.finished())
            QApplication::exec();
        return form.exitCode();
    } catch (const std::exception& e) {
        prompter.MessageDlg(QString::fromUtf8(e.what()), vmo::MsgDlgType::mtError, vmo::mbOK);
        return 1;
    }
}
