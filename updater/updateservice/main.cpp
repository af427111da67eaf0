// updateservice: the hourly update check, run as a systemd user service
// (updateservice.service). SIGTERM stops it ("Updater is stoping").

#include "updater/core/get_update_protocol.h"
#include "updater/updateservice/update_service.h"
#include "platform/base/clock.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QSocketNotifier>

#include <csignal>
#include <unistd.h>

namespace {

int g_signalPipe[2] = { -1, -1 };

void onSignal(int)
{
    const char c = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_signalPipe[1], &c, 1);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("updateservice"));
    if (::pipe(g_signalPipe) != 0)
        return 1;
    std::signal(SIGTERM, onSignal);
    std::signal(SIGINT, onSignal);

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
    QSocketNotifier stop(g_signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&stop, &QSocketNotifier::activated, &app, [&] {
        service.ServiceStop();
        QCoreApplication::quit();
    });
    service.ServiceStart();
    const int rc = QCoreApplication::exec();
    service.ServiceShutdown();
    return rc;
}
