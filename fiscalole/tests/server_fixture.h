/*
 * Runs the real executable against a fake fiscal service and a private bus, with its files kept
 * under one temporary folder. A test may change the option fields, then calls start(), which
 * brings up the fake, writes the settings, registers the class and opens the bus in that order,
 * because each step uses results of earlier ones. create() then yields automation objects, and
 * transcript() reads back what the server displayed. TearDown closes the connections before the
 * bus and the fake go away.
 */
#pragma once
// fiscalole as users get it: registered per user in temporary folders, started by a
// private session bus on the first CreateOleObject, talking to the fake service over
// HTTPS, answering questions and recording what it shows through its headless interaction.

#include "fiscalole/testsupport/fake_checkbox_service.h"
#include "platform/automation/automation_error.h"
#include "platform/automation/class_registration.h"
#include "platform/automation/create_ole_object.h"
#include "platform/automation/dbus_automation_object.h"
#include "platform/automation/testing/private_session_bus.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace vmo::fiscal::testing {

// The server owns this name while it runs, so tests look up its owner to learn whether a server
// process exists.
inline const QString kBusName = QStringLiteral("org.velmora.fiscalole.xCheckbox");

class ServerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Static because QCoreApplication keeps references to them for as long as it lives.
        static int argc = 1;
        static char name[] = "fiscalole_server_tests";
        static char* argv[] = { name, nullptr };
        if (!QCoreApplication::instance())
            new QCoreApplication(argc, argv);
    }

    QString path(const QString& rel) const { return dir.filePath(rel); }

    // Environment of everything this test starts, and of the test itself.
    QProcessEnvironment environment() const
    {
        // Starts from the real environment so that PATH and library settings survive, then
        // redirects the folders. The function builds a fresh copy on each call, so later changes
        // to answerYes do not reach a bus that is already running.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_DATA_HOME"), path(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), path(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_STATE_HOME"), path(QStringLiteral("state")));
        env.insert(QStringLiteral("VELMORA_SYSCONFDIR"), path(QStringLiteral("etc")));
        env.insert(QStringLiteral("VELMORA_DBUS_SERVICES_DIR"), path(QStringLiteral("machine-services")));
        env.insert(QStringLiteral("VELMORA_CONFIG_DIR"), path(QStringLiteral("conf")));
        env.insert(QStringLiteral("VELMORA_LOG_DIR"), path(QStringLiteral("log")));
        env.insert(QStringLiteral("VELMORA_UI"), QStringLiteral("headless"));
        env.insert(QStringLiteral("VELMORA_UI_TRANSCRIPT"), path(QStringLiteral("ui.jsonl")));
        env.insert(
            QStringLiteral("VELMORA_UI_YESNO"), answerYes ? QStringLiteral("yes") : QStringLiteral("no"));
        // Lets the server paint receipts with the GUI classes on a machine without a display.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        return env;
    }

    // Returns the exit code, or -1 when the program crashes, cannot start or runs past 30 seconds.
    // In the timeout case output is left untouched.
    int runFiscalole(const QStringList& args, QString* output = nullptr) const
    {
        QProcess p;
        p.setProcessEnvironment(environment());
        // Error text lands in the same output, so a failed assertion can show it.
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(QStringLiteral(FISCALOLE_EXECUTABLE), args);
        if (!p.waitForFinished(30000)) {
            p.kill();
            p.waitForFinished(5000);
            return -1;
        }
        if (output)
            *output = QString::fromUtf8(p.readAll());
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }

    // Fake, settings, registration and bus; the server itself starts on first use.
    void start(FakeCheckboxService::Options options = {})
    {
        ASSERT_TRUE(dir.isValid());
        // Created before the settings file, which needs its address and certificate file.
        fake = std::make_unique<FakeCheckboxService>(options);
        QDir().mkpath(path(QStringLiteral("conf")));
        QFile conf(path(QStringLiteral("conf/fiscalole.conf")));
        ASSERT_TRUE(conf.open(QIODevice::WriteOnly));
        // The short poll times let a test sit through the opening of a shift in well under the
        // two-second bound. Filling %1 and %2 in one call keeps a percent sign in the address from
        // being taken for a placeholder.
        conf.write(
            QStringLiteral("[Checkbox]\nURL=%1\nCaFile=%2\nConnectTimeoutMs=2000\nRequestTimeoutMs=%3\n"
                           "PollFirstMs=20\nPollLongestMs=50\nPollBoundMs=2000\n"
                           "[Printing]\nReceiptCheckHost=check.example\nPdfFolder=%4\n")
                .arg(fake->baseUrl(), fake->caFile())
                .arg(requestTimeoutMs)
                .arg(path(QStringLiteral("pdf")))
                .toUtf8());
        conf.close();
        // The registry lookups of CreateOleObject in this process see the same folders.
        const QProcessEnvironment env = environment();
        for (const char* key : { "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME", "VELMORA_SYSCONFDIR" })
            qputenv(key, env.value(QString::fromLatin1(key)).toUtf8());
        QString out;
        // Registration writes the service file into data/dbus-1/services, the folder handed to the
        // bus below, so it has to succeed before the bus can start the server by name.
        ASSERT_EQ(runFiscalole({ QStringLiteral("--regserverperuser") }, &out), 0) << out.toStdString();
        bus = std::make_unique<automation::testing::PrivateSessionBus>(
            QStringList { path(QStringLiteral("data/dbus-1/services")) }, env);
        ASSERT_TRUE(bus->isRunning()) << bus->errorText().toStdString();
        // The name identifies the connection within this process; TearDown uses it again to close
        // it.
        connection = std::make_unique<QDBusConnection>(bus->connect(QStringLiteral("client-a")));
        ASSERT_TRUE(connection->isConnected());
    }

    automation::AutomationObjectPtr create(const QDBusConnection& c)
    {
        return automation::CreateOleObject(QStringLiteral("fiscalole.xCheckbox"), c);
    }
    automation::AutomationObjectPtr create() { return create(*connection); }

    // What the server showed, one JSON object per entry.
    std::vector<QJsonObject> transcript() const
    {
        std::vector<QJsonObject> out;
        QFile f(path(QStringLiteral("ui.jsonl")));
        // Without a transcript file the list is simply empty. Blank pieces, such as the one after
        // the final newline, are skipped.
        if (f.open(QIODevice::ReadOnly))
            for (const QByteArray& line : f.readAll().split('\n'))
                if (!line.isEmpty())
                    out.push_back(QJsonDocument::fromJson(line).object());
        return out;
    }

    void TearDown() override
    {
        // Dropping the handle is not enough, since Qt keeps a named connection open until
        // disconnectFromBus. A name that was not used in the test does no harm.
        connection.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("client-a"));
        QDBusConnection::disconnectFromBus(QStringLiteral("client-b"));
        bus.reset();
        fake.reset();
    }

    QTemporaryDir dir;
    // This and the timeout below are read while start() runs, so a test that wants other values
    // sets them first.
    bool answerYes = true;
    int requestTimeoutMs = 5000;
    std::unique_ptr<FakeCheckboxService> fake;
    std::unique_ptr<automation::testing::PrivateSessionBus> bus;
    std::unique_ptr<QDBusConnection> connection;
};

} // namespace vmo::fiscal::testing
