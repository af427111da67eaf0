// Programs that may load the Firebird client end in order on SIGTERM and SIGINT, also after
// the client has been used: it puts SIGTERM and SIGINT handlers of its own in at its first
// attachment, after which those signals ended nothing. appupdater registers the computer in
// the update database; the loader runs an application that connects to it.

#include "framework/project/item_kinds.h"
#include "framework/testing/app_file_builder.h"
#include "updater/tests/update_fixture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>

using namespace vmo::updater::testing;

namespace {

bool waitForSignalTest(const std::function<bool()>& done, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        QThread::msleep(50);
    }
    return true;
}

class StopSignals : public ::testing::Test {
protected:
    void SetUp() override
    {
        isolateEnvironment();
        server = std::make_unique<UpdateServer>();
        for (const char* sub : { "etc", "log", "dl", "runtime" })
            QDir().mkpath(dir.filePath(QString::fromLatin1(sub)));
        QFile::setPermissions(dir.filePath("runtime"),
            QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.remove("DISPLAY");
        env.remove("WAYLAND_DISPLAY");
        env.insert("VELMORA_CONFIG_DIR", dir.filePath("etc"));
        env.insert("VELMORA_LOG_DIR", dir.filePath("log"));
        env.insert("VELMORA_UPDATE_DOWNLOADS", dir.filePath("dl"));
        env.insert("XDG_RUNTIME_DIR", dir.filePath("runtime"));
        env.insert("VELMORA_DEBUG_AGENT", "0");
        return env;
    }

    // Starts the program, waits until it has used the database, sends the signal and
    // expects an orderly end (no death by the signal, status 0).
    void endsOnSignal(const QString& program, const QStringList& args,
        const std::function<bool()>& usedTheDatabase, int signal)
    {
        QProcess p;
        p.setProcessEnvironment(environment());
        p.setWorkingDirectory(dir.path());
        p.start(program, args);
        ASSERT_TRUE(p.waitForStarted(5000));
        ASSERT_TRUE(waitForSignalTest(usedTheDatabase, 20000)) << p.readAllStandardError().toStdString();
        QThread::msleep(300); // in its loop again
        ::kill(pid_t(p.processId()), signal);
        const bool ended = p.waitForFinished(10000);
        if (!ended) {
            p.kill();
            p.waitForFinished(5000);
        }
        EXPECT_TRUE(ended) << "still running after the signal";
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << "ended by the signal, not by the program";
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    }

    int registrations() { return server->rows("SELECT COUNT(*) FROM USERLOG")[0].toInt(); }

    std::unique_ptr<UpdateServer> server;
    QTemporaryDir dir;
};

TEST_F(StopSignals, AppupdaterEndsAfterItRegisteredTheComputer)
{
    server->writeSettings(dir.filePath("etc/appupdater.ini"));
    for (const int signal : { SIGTERM, SIGINT }) {
        SCOPED_TRACE(signal);
        const int before = registrations();
        endsOnSignal(
            QStringLiteral(APPUPDATER), { "hide" }, [&] { return registrations() > before; }, signal);
    }
}

TEST_F(StopSignals, TheLoaderEndsAfterItsApplicationConnected)
{
    const QString marker = dir.filePath("connected.txt");
    vmo::kx::testing::AppFileBuilder app(vmo::kx::ITEMID_MAINFORM, QStringLiteral("Shop"));
    app.root()
        .form(vmo::kx::testing::minimalForm(QStringLiteral("MainForm"), QStringLiteral("TMainForm")))
        .script(QStringLiteral("var DB;\nbegin\n"
                               "  DB := TpFIBDatabase.Create(nil);\n"
                               "  DB.DBName := '%1';\n"
                               "  DB.ConnectParams.UserName := '%2';\n"
                               "  DB.ConnectParams.Password := '%3';\n"
                               "  DB.Connected := True;\n"
                               "  with TStringList.Create do begin Add('yes'); SaveToFile('%4'); Free; end;\n"
                               "end.")
                    .arg(server->databaseUrl(), server->updUser(), server->updPassword(), marker));
    ASSERT_EQ(app.write(dir.filePath("shop.vlap")), vmo::S_OK);
    for (const int signal : { SIGTERM, SIGINT }) {
        SCOPED_TRACE(signal);
        QFile::remove(marker);
        endsOnSignal(
            QStringLiteral(VELMORA_LOADER), { dir.filePath("shop.vlap") },
            [&] { return QFile::exists(marker); }, signal);
    }
}

} // namespace
