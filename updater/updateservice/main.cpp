// updateservice: the hourly update check, run as a systemd user service
// (updateservice.service). SIGTERM stops it ("Updater is stoping").

#include "platform/base/clock.h"
#include "platform/base/stop_signals.h"
#include "updater/core/get_update_protocol.h"
#include "updater/updateservice/update_service.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>

#include <unistd.h>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("updateservice"));

    vmo::updater::Tsrvupd::Hooks hooks;
    hooks.launch = [](const QString& program) {
        // Only a program the user cannot be handed by someone else: a regular file owned
        // by root or by the user itself.
        const QFileInfo info(program);
        if (!info.isFile() || !info.isExecutable() || (info.ownerId() != 0 && info.ownerId() != ::getuid()))
            return false;
        return QProcess::startDetached(program, {});
    };
    hooks.desktopSession = [] {
        return qEnvironmentVariableIsSet("DISPLAY") || qEnvironmentVariableIsSet("WAYLAND_DISPLAY");
    };
    vmo::updater::Tsrvupd service(vmo::updater::createUpdaterEngine(), vmo::Clock::current(), hooks);
    // A check is one turn of the loop: a stop waits for it, at most the database's time-outs.
    vmo::endOnStopSignals([&service](int) {
        service.ServiceStop();
        QCoreApplication::quit();
    });
    service.ServiceStart();
    const int rc = QCoreApplication::exec();
    service.ServiceShutdown();
    return rc;
}
