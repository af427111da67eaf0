// vsim-bankole: the five outside card-terminal libraries as automation servers on the session
// bus, registered under their ProgIDs, for running and testing TBankPOS without a terminal.
#include "tools/simulators/vsim-bankole/bank_library.h"

#include "platform/automation/class_registration.h"
#include "platform/automation/dbus_names.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QSocketNotifier>
#include <QTextStream>

#include <cstdio>
#include <memory>
#include <unistd.h>

namespace {

void usage()
{
    std::puts("usage: vsim-bankole [options]\n"
              "  --progid ID           serve only this library (default: all five)\n"
              "  --outcome WHAT        approve (default), decline CODE, hang\n"
              "  --call-timeout-ms N   the call bound written with the registration (default 180000)\n"
              "  --no-register         do not register the ProgIDs for this user\n"
              "Console: approve, decline 05, hang, operations, quit.");
}

// Serves both the --outcome option and the console. A refused command leaves the outcome as it
// was, and its reply starts with "error", which main() relies on to reject the option.
QString apply(vmo::vsim::BankOutcome& outcome, const QStringList& words)
{
    using O = vmo::vsim::BankOutcome;
    if (words.value(0) == QLatin1String("approve"))
        outcome.kind = O::Approve;
    else if (words.value(0) == QLatin1String("decline") && words.size() == 2) {
        outcome.kind = O::Decline;
        // Kept as text, so that 05 does not lose its zero.
        outcome.code = words[1];
    } else if (words.value(0) == QLatin1String("hang"))
        outcome.kind = O::Hang;
    else
        return QStringLiteral("error: approve, decline CODE, hang, operations or quit");
    return QStringLiteral("ok ") + words.join(QLatin1Char(' '));
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    vmo::vsim::BankOutcome outcome;
    // Collects every --progid given; an empty list means that all five are served.
    QStringList only;
    int callTimeout = 180000;
    bool doRegister = true;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        // An option that lacks its value fails this test and falls through to the usage text and
        // exit code 2.
        if (a == QLatin1String("--progid") && i + 1 < args.size())
            only << args[++i];
        else if (a == QLatin1String("--outcome") && i + 1 < args.size()) {
            QStringList words { args[++i] };
            // Only decline takes a second word. A decline at the very end of the command line
            // stays a single word, which apply() refuses.
            if (words[0] == QLatin1String("decline") && i + 1 < args.size())
                words << args[++i];
            if (apply(outcome, words).startsWith(QLatin1String("error"))) {
                usage();
                return 2;
            }
        } else if (a == QLatin1String("--call-timeout-ms") && i + 1 < args.size())
            callTimeout = args[++i].toInt();
        else if (a == QLatin1String("--no-register"))
            doRegister = false;
        else {
            usage();
            return a == QLatin1String("--help") || a == QLatin1String("-h") ? 0 : 2;
        }
    }
    if (!QDBusConnection::sessionBus().isConnected()) {
        std::fprintf(stderr, "vsim-bankole: no session bus\n");
        return 1;
    }

    // Declared before the servers, so that the libraries are destroyed after the servers that were
    // given them. The unique_ptr keeps each library at its address while the vector grows.
    std::vector<std::unique_ptr<vmo::vsim::BankLibrary>> libraries;
    std::vector<std::unique_ptr<vmo::automation::DBusAutomationServer>> servers;
    for (int type = 0; type < 5; ++type) {
        const QString progId = vmo::vsim::BankLibrary::progId(type);
        if (!only.isEmpty() && !only.contains(progId))
            continue;
        libraries.push_back(std::make_unique<vmo::vsim::BankLibrary>(type, outcome));
        const vmo::automation::DBusAddress address = vmo::automation::addressForProgId(progId);
        vmo::automation::DBusAutomationServer::Options options;
        options.factoryPath = address.factoryPath;
        servers.push_back(std::make_unique<vmo::automation::DBusAutomationServer>(QDBusConnection::sessionBus(), *libraries.back(), options));
        // Publishing comes before registration, so a ProgID whose server could not be published is
        // not registered in this run.
        if (!servers.back()->publish(address.busName)) {
            std::fprintf(stderr, "vsim-bankole: %s: %s\n", qPrintable(progId), qPrintable(servers.back()->errorText()));
            return 1;
        }
        if (doRegister) {
            vmo::automation::ClassRegistration reg;
            reg.progId = progId;
            reg.description = progId + QStringLiteral(" (simulator)");
            reg.busName = address.busName;
            reg.factoryPath = address.factoryPath;
            reg.interfaceName = libraries.back()->interfaceName();
            reg.callTimeoutMs = callTimeout;
            try {
                // Written for the current user only, so the machine-wide registrations stay
                // untouched.
                reg.write(vmo::HKEY_CURRENT_USER);
            } catch (const std::exception& e) {
                std::fprintf(stderr, "vsim-bankole: cannot register %s: %s\n", qPrintable(progId), e.what());
                return 1;
            }
        }
        // Printed only when the library is published and, unless switched off, registered, so a
        // script can wait for this line.
        std::printf("ready %s -> %s\n", qPrintable(progId), qPrintable(address.busName));
    }
    // Output to a pipe is held back in a buffer, and a waiting script would not see the ready
    // lines without this.
    std::fflush(stdout);

    // The console is read from the event loop, because a blocking read here would keep the loop
    // from running.
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QByteArray buffer;
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char chunk[256];
        const ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
        if (n <= 0) {
            // At end of input the descriptor stays readable, and the notifier would fire without
            // end. The program goes on serving without a console.
            input.setEnabled(false);
            return;
        }
        // A read may end in the middle of a line or bring several. After "hang" with its newline
        // and "op", the first is carried out and "op" waits for the rest.
        buffer.append(chunk, n);
        qsizetype nl;
        while ((nl = buffer.indexOf('\n')) >= 0) {
            const QString line = QString::fromUtf8(buffer.left(nl)).trimmed();
            // Taken out before the line is handled, since a blank line skips the rest of the loop
            // body.
            buffer.remove(0, nl + 1);
            const QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
            if (words.isEmpty())
                continue;
            QString reply;
            if (words[0] == QLatin1String("quit")) {
                app.quit();
                return;
            }
            if (words[0] == QLatin1String("operations")) {
                // One group per served library, in type order, each closed by a semicolon even
                // when empty. With all five served and one sale on type 3 the reply is
                // ";;;Purchase 1250;;".
                for (const auto& l : libraries)
                    reply += l->operations().join(QLatin1Char(',')) + QLatin1Char(';');
            } else {
                // All libraries share this one outcome, so a command changes every one of them at
                // once.
                reply = apply(outcome, words);
            }
            std::printf("%s\n", qPrintable(reply));
            std::fflush(stdout);
        }
    });
    return app.exec();
}
