// A monitor client in a process of its own, for the relay test across two processes: a
// TTurnStylerDevice in the client role connects to the server's port, prints every log and
// status line it is told, and forwards the frames it reads on standard input.
//
//   devices_monitor_client PORT    then lines on stdin: a frame ("$01AR...") or "quit"

#include "devices/turnstile/turnstyler_device.h"

#include <QGuiApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <cstdio>
#include <iostream>
#include <string>
#include <unistd.h>

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: devices_monitor_client PORT\n");
        return 2;
    }
    vmo::devices::TTurnStylerDevice client;
    client.setRemoutDevice(vmo::devices::VmoClient);
    client.setServer(QStringLiteral("127.0.0.1"));
    client.setPort(std::atoi(argv[1]));
    const auto out = [](const QString& line) {
        std::printf("%s\n", line.toUtf8().constData());
        std::fflush(stdout);
    };
    client.OnLog = [&](QObject*&, QString& s) { out(QStringLiteral("LOG ") + s); };
    client.OnError = [&](QObject*&, QString& s) { out(QStringLiteral("ERROR ") + s); };
    client.OnCheckStatus = [&](QObject*&, vmo::Variant& n, vmo::Variant& d, vmo::Variant& c, vmo::Variant& s1, vmo::Variant&) {
        out(QStringLiteral("STATUS %1 %2 %3 %4").arg(n.toString(), d.toString(), c.toString(), s1.toString()));
    };
    // Connect, and say so once connected; give up after ten seconds.
    QTimer connecting;
    int tries = 0;
    QObject::connect(&connecting, &QTimer::timeout, [&] {
        if (client.connected()) {
            connecting.stop();
            out(QStringLiteral("CONNECTED"));
        } else if (++tries > 200) {
            out(QStringLiteral("NOT CONNECTED"));
            app.exit(1);
        }
    });
    connecting.start(50);
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    std::string pending;
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[512];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            app.quit();
            return;
        }
        pending.append(buffer, size_t(n));
        for (size_t nl; (nl = pending.find('\n')) != std::string::npos;) {
            const std::string line = pending.substr(0, nl);
            pending.erase(0, nl + 1);
            if (line == "quit")
                app.quit();
            else if (!line.empty())
                client.protocolIn(QString::fromStdString(line));
        }
    });
    return app.exec();
}
