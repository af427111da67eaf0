// fake-checkbox: the fake cloud fiscal service as a program, for trying fiscalole by hand.
//   fake-checkbox [--plain] [--port N] [--cert-dir DIR] [--login L] [--password P] [--pin N]
//                 [--polls N] [--shift STATUS]
// Prints the base URL (and the CA file to trust) and serves until interrupted.
#include "fiscalole/testsupport/fake_checkbox_service.h"

#include <QCoreApplication>
#include <QStringList>

#include <csignal>
#include <cstdio>
#include <exception>
#include <pthread.h>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    vmo::fiscal::testing::FakeCheckboxService::Options options;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        const QString a = args[i];
        const auto next = [&]() -> QString {
            if (i + 1 >= args.size()) {
                std::fprintf(stderr, "fake-checkbox: %s needs a value\n", qPrintable(a));
                std::exit(2);
            }
            return args[++i];
        };
        if (a == QLatin1String("--plain"))
            options.tls = false;
        else if (a == QLatin1String("--port"))
            options.port = quint16(next().toUInt());
        else if (a == QLatin1String("--cert-dir"))
            options.certFolder = next();
        else if (a == QLatin1String("--login"))
            options.login = next();
        else if (a == QLatin1String("--password"))
            options.password = next();
        else if (a == QLatin1String("--pin"))
            options.pin = next();
        else if (a == QLatin1String("--polls"))
            options.pollsUntilDone = next().toInt();
        else if (a == QLatin1String("--shift"))
            options.shiftStatus = next();
        else {
            std::fprintf(stderr,
                "usage: fake-checkbox [--plain] [--port N] [--cert-dir DIR] [--login L] [--password P] "
                "[--pin N] "
                "[--polls N] [--shift STATUS]\n");
            return 2;
        }
    }
    // The server's threads inherit the blocked mask; main waits for the signals itself.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    try {
        vmo::fiscal::testing::FakeCheckboxService service(options);
        std::printf("URL %s\n", qPrintable(service.baseUrl()));
        if (!service.caFile().isEmpty())
            std::printf("CA %s\n", qPrintable(service.caFile()));
        std::fflush(stdout);
        int signal = 0;
        sigwait(&stopSignals, &signal);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "fake-checkbox: %s\n", e.what());
        return 1;
    }
    return 0;
}
