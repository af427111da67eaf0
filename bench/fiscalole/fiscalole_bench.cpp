// fiscalole_bench [count]: sale receipts through the automation interface of fiscalole
// (CreateOleObject, a private session bus, the fake cloud service over HTTPS on loopback)
// against the same number of bare HTTPS requests of the same size made with curl(1).
// Each receipt is the whole sequence a cash desk script runs: DataOpen, DataAddRecord,
// PrintFCheck; fiscalole signs in, checks the shift, looks the id up, sends and fetches
// the text. Goal: our total within 1.5 times the bare requests.
#include "fiscalole/testsupport/fake_checkbox_service.h"
#include "platform/automation/create_ole_object.h"
#include "platform/automation/testing/private_session_bus.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QUuid>

#include <cstdio>
#include <exception>

using namespace vmo;

namespace {

// The JSON of one sale, with the id put in place of %1. It mirrors the receipt main() builds
// through DataAddRecord: price 21.9 is 2190 here, and quantity 1000 is one unit, as the payment of
// 2190 shows. Change both together, or the two sides no longer send comparable requests.
QByteArray saleBody(const QString& id)
{
    return QStringLiteral(
        R"({"id":"%1","cashier_name":"Бенч","departament":"1","goods":[{"good":{"code":"1","name":"Хліб білий",)"
        R"("price":2190,"tax":["1"]},"quantity":1000,"is_return":false}],"payments":[{"type":"CASHLESS",)"
        R"("value":2190,"label":"Картка"}],"rounding":false,"footer":"","technical_return":false})")
        .arg(id)
        .toUtf8();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? std::max(1, atoi(argv[1])) : 1000;
    try {
        QTemporaryDir dir;
        fiscal::testing::FakeCheckboxService::Options options;
        options.pollsUntilDone = 0;
        options.shiftStatus = QStringLiteral("OPENED");
        // The service has to exist before the configuration is written, because its address and
        // its CA file go into it.
        fiscal::testing::FakeCheckboxService fake(options);

        // QFile creates no directories, so this one must exist before the open.
        QDir().mkpath(dir.filePath(QStringLiteral("conf")));
        QFile conf(dir.filePath(QStringLiteral("conf/fiscalole.conf")));
        conf.open(QIODevice::WriteOnly);
        conf.write(
            QStringLiteral("[Checkbox]\nURL=%1\nCaFile=%2\n").arg(fake.baseUrl(), fake.caFile()).toUtf8());
        // Closing flushes the text to disk before the processes started below can read it.
        conf.close();
        // A copy of the environment for the child processes. Later qputenv calls don't reach it,
        // which is why the loop sets each directory twice: in the copy for the children and in
        // this process for its own lookups.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* key : { "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME" }) {
            const QString value = dir.filePath(QString::fromLatin1(key));
            env.insert(QString::fromLatin1(key), value);
            qputenv(key, value.toUtf8());
        }
        // These four go only into the copy, so the registration and the bus get them while this
        // process keeps its own values.
        env.insert(QStringLiteral("VELMORA_CONFIG_DIR"), dir.filePath(QStringLiteral("conf")));
        env.insert(QStringLiteral("VELMORA_LOG_DIR"), dir.filePath(QStringLiteral("log")));
        env.insert(QStringLiteral("VELMORA_UI"), QStringLiteral("headless"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        QProcess reg;
        reg.setProcessEnvironment(env);
        // Registration has to come before the bus starts. It runs with the temporary
        // XDG_DATA_HOME, which keeps it out of the user's own data, and the bus is then pointed at
        // the services directory below that same path.
        reg.start(QStringLiteral(FISCALOLE_EXECUTABLE), { QStringLiteral("--regserverperuser") });
        // False covers both a program that could not be started and one still running after 30
        // seconds.
        if (!reg.waitForFinished(30000) || reg.exitCode() != 0) {
            std::fprintf(stderr, "registration failed\n");
            return 1;
        }
        // The bus gets the same environment as the registration, so a server it starts finds the
        // same configuration and data directories.
        automation::testing::PrivateSessionBus bus(
            { dir.filePath(QStringLiteral("XDG_DATA_HOME/dbus-1/services")) }, env);
        if (!bus.isRunning()) {
            std::fprintf(stderr, "%s\n", qPrintable(bus.errorText()));
            return 1;
        }
        const QDBusConnection connection = bus.connect(QStringLiteral("bench"));
        // The connection is passed explicitly so that the object is made on the private bus and
        // not on the desktop's session bus.
        auto x = automation::CreateOleObject(QStringLiteral("fiscalole.xCheckbox"), connection);
        x->setProperty(QStringLiteral("Cashman"), QStringLiteral("cashier"));
        x->setProperty(QStringLiteral("CashPassword"), QStringLiteral("secret"));
        x->setProperty(QStringLiteral("payment"), 1);
        x->invoke(QStringLiteral("PrintNullCheck"), {}); // signs in once, like a cash desk at opening

        // Drops the sign-in and the null receipt, so the journal counts only what the timed
        // receipts cause.
        fake.clearJournal();
        QElapsedTimer ours;
        ours.start();
        for (int i = 0; i < count; ++i) {
            x->invoke(QStringLiteral("DataOpen"), {});
            // The loop number is the first field, so it differs from receipt to receipt; price and
            // quantity match saleBody().
            x->invoke(QStringLiteral("DataAddRecord"),
                { QString::number(i), "", "Хліб білий", 21.9, 1, 0, "А", "", "", "" });
            const QString code = x->invoke(QStringLiteral("PrintFCheck"), { 0 }).toString();
            // A refused receipt is reported as the text False. It ends the run, so the total never
            // mixes in failed receipts.
            if (code == QLatin1String("False")) {
                std::fprintf(stderr, "receipt %d failed\n", i);
                return 1;
            }
        }
        // Read before the journal is searched, to keep that work out of the time.
        const qint64 oursMs = ours.elapsed();
        const size_t requests = fake.journal().size();
        // The size of the first sale fiscalole itself sent, printed so that it can be compared
        // with the bare body.
        const qsizetype bodySize
            = fake.requests(QStringLiteral("POST"), QStringLiteral("api/v1/receipts/sell"))
                  .front()
                  .body.size();

        // The bare requests: the same body (a fresh id each), one curl process each.
        QString token;
        // The last authorization header wins and is reused as it stands, scheme included, so curl
        // needs no sign-in of its own.
        for (const auto& e : fake.journal())
            if (e.headers.contains(QStringLiteral("authorization")))
                token = e.headers.value(QStringLiteral("authorization"));
        const QString bodyFile = dir.filePath(QStringLiteral("body.json"));
        QElapsedTimer bare;
        qint64 bareMs = 0;
        for (int i = 0; i < count; ++i) {
            QFile body(bodyFile);
            body.open(QIODevice::WriteOnly);
            body.write(saleBody(QUuid::createUuid().toString(QUuid::WithoutBraces)));
            body.close();
            // Started only after the body file is written and closed, so the sum holds the curl
            // process, its connection and the request, but not the file.
            bare.start();
            QProcess curl;
            // The arguments go to curl directly, without a shell, so nothing needs quoting. The @
            // makes curl read the body from the file, and --data-binary sends it unchanged. The
            // path is appended directly, so the base address has to end in a slash.
            curl.start(QStringLiteral("curl"),
                { QStringLiteral("-s"), QStringLiteral("-o"), QStringLiteral("/dev/null"),
                    QStringLiteral("--cacert"), fake.caFile(), QStringLiteral("-H"),
                    QStringLiteral("Content-Type: application/json;charset=utf-8"), QStringLiteral("-H"),
                    QStringLiteral("Authorization: ") + token, QStringLiteral("--data-binary"),
                    QLatin1Char('@') + bodyFile, fake.baseUrl() + QStringLiteral("api/v1/receipts/sell") });
            if (!curl.waitForFinished(30000) || curl.exitCode() != 0) {
                std::fprintf(stderr, "curl failed\n");
                return 1;
            }
            bareMs += bare.elapsed();
        }

        std::printf("receipts: %d (%zu requests to the service, sale body %lld bytes)\n", count, requests,
            qlonglong(bodySize));
        std::printf("fiscalole over D-Bus : %8lld ms  %7.2f ms per receipt\n", qlonglong(oursMs),
            double(oursMs) / count);
        std::printf("bare curl requests   : %8lld ms  %7.2f ms per request\n", qlonglong(bareMs),
            double(bareMs) / count);
        // One whole receipt, with all its requests, is set against one bare request: 30000 ms
        // against 25000 ms gives 1.20.
        std::printf("ratio                : %8.2f (goal: at most 1.50)\n", double(oursMs) / double(bareMs));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "fiscalole_bench: %s\n", e.what());
        return 1;
    }
    return 0;
}
