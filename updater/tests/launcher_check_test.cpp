// The launcher's update check against the update database on the loopback server: the list
// opens at once and stays alive while the server says nothing, closing it gives a check up,
// the updates button waits behind the wait window, and the server's stop (iostop 2) ends the
// program with exit status 1 once its message has been shown.

#include "framework/shell/launcher.h"
#include "updater/tests/update_fixture.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

using namespace vmo::kx;
using namespace vmo::updater::testing;

namespace {

// Runs the project list dialog and GetFile() against a Firebird server that a test has paused or
// told what to answer. SetUp makes the server, an installation with two applications and the
// settings file, then picks the language; the tests open the list, let its check end with
// waitForUpdateCheck(), and press the button through updates(). Message boxes go to the scripted
// prompter, so an answer has to be queued before the call that shows the box. Rows in
// SP_SYS_ANSWERS steer the server's replies, and SP_SYS_CALLS tells how often it was asked.
class LauncherCheck : public ::testing::Test {
protected:
    void SetUp() override
    {
        isolateEnvironment();
        server = std::make_unique<UpdateServer>();
        QDir().mkpath(dir.filePath("etc"));
        qputenv("VELMORA_CONFIG_DIR", dir.filePath("etc").toLocal8Bit());
        qputenv("VELMORA_LOG_DIR", dir.filePath("etc").toLocal8Bit());
        // The launcher's engine reads the settings named like this program.
        server->writeSettings(
            dir.filePath("etc/updater_tests.ini"), "savelog=1\nConnectTimeout=1000\nQueryTimeout=1000\n");
        const QString root = inst.registerKernel("Velmora");
        Installation::writeAppFile(root + "apps/shop.vlpl", "Shop", "1.0");
        Installation::writeAppFile(root + "apps/stock.vlpl", "Stock", "1.0");
        setLauncherLanguage(QStringLiteral("en"));
        useLauncherLanguage();
    }
    void TearDown() override
    {
        // The first test leaves the server stopped by SIGSTOP, and a stopped process handles no
        // ordinary signal until it is continued. It is woken here because the fixture's members,
        // the server among them, are destroyed after TearDown.
        server->resume();
        setLauncherLanguage(QString());
        vmo::resetInterfaceLanguage();
        qunsetenv("VELMORA_CONFIG_DIR");
        qunsetenv("VELMORA_LOG_DIR");
    }
    QString list() const { return dir.filePath("VelmoraAppList.txt"); }

    std::unique_ptr<UpdateServer> server;
    Installation inst;
    QTemporaryDir dir;
    vmo::ScriptedPrompter prompter;
    vmo::PrompterScope scope { prompter };
};

TEST_F(LauncherCheck, OpensAtOnceAndStaysAliveWhileTheServerSaysNothing)
{
    server->pause();
    QElapsedTimer t;
    {
        SCOPED_TRACE("the list does not wait for the server, and its events run meanwhile");
        t.start();
        TfrmProjectsList dialog(list());
        dialog.show();
        EXPECT_LT(t.elapsed(), 3000) << "the list waited for the server";
        // The timer can fire only while events are run. Five ticks of 50 ms mean that the wait
        // kept the event loop going for about 250 ms or more.
        int ticks = 0;
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout, [&] { ++ticks; });
        tick.start(50);
        EXPECT_TRUE(dialog.waitForUpdateCheck(15000)) << "the check gave up in time";
        EXPECT_GE(ticks, 5);
        EXPECT_EQ(dialog.cxButton7->text(), "Check Updates");
        dialog.reject();
    }
    {
        SCOPED_TRACE("closing the list gives the check up");
        t.start();
        {
            // The inner block makes the dialog's destructor run before the time is read, so a wait
            // hidden there would count too.
            TfrmProjectsList dialog(list());
            dialog.reject();
        }
        EXPECT_LT(t.elapsed(), 5000) << "closing waited for the server";
    }
    {
        SCOPED_TRACE("the updates button waits behind the wait window");
        TfrmProjectsList dialog(list());
        ASSERT_TRUE(dialog.waitForUpdateCheck(10000));
        dialog.show();
        QString waitText;
        // updates() does not return until the check is over, so the wait window can be looked at
        // only from a timer that fires inside it. If no such window is up after 300 ms, waitText
        // stays empty and the comparison below fails.
        QTimer::singleShot(300, [&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->objectName() == QLatin1String("WaitForm") && w->isVisible()) {
                    waitText = w->findChild<QLabel*>()->text();
                    QDir().mkpath(ARTIFACTS_DIR);
                    w->grab().save(QStringLiteral(ARTIFACTS_DIR "/launcher_wait.png"));
                }
        });
        prompter.answer(vmo::mrOk);
        dialog.updates();
        EXPECT_EQ(waitText, "Checking for updates...");
        ASSERT_FALSE(prompter.calls().empty());
        EXPECT_EQ(prompter.calls().back().text, "No updates found.");
        EXPECT_TRUE(dialog.isEnabled());
        dialog.reject();
    }
}

TEST_F(LauncherCheck, TheServersStopEndsTheProgramWithStatusOneAfterItsMessage)
{
    {
        SCOPED_TRACE("at opening");
        server->exec("INSERT INTO SP_SYS_ANSWERS (IO, IOTYPE, ERRMESSAGE, IOSTOP) VALUES (0, 4, 'Licence "
                     "expired', 2)");
        prompter.answer(vmo::mrOk);
        // The list shown modally ends by itself; should it not, the test fails instead of waiting.
        QTimer safety;
        safety.setSingleShot(true);
        QObject::connect(&safety, &QTimer::timeout, [] {
            if (QWidget* w = QApplication::activeModalWidget())
                w->close();
        });
        safety.start(20000);
        EXPECT_THROW(GetFile(), UpdateServerStop);
        // A single-shot timer is inactive once it has fired, so an active one proves that the list
        // closed without its help.
        EXPECT_TRUE(safety.isActive()) << "the list did not close by itself";
        ASSERT_EQ(prompter.calls().size(), 1u);
        EXPECT_EQ(prompter.calls()[0].text, "Licence expired");
        EXPECT_EQ(prompter.calls()[0].type, vmo::MsgDlgType::mtError);
        EXPECT_EQ(server->rows("SELECT COUNT(*) FROM SP_SYS_CALLS")[0], "1")
            << "nothing more is asked after the stop";
        EXPECT_EQ(UpdateServerStop::ExitCode, 1);
    }
    {
        SCOPED_TRACE("behind the updates button");
        // The row from the first block would stop the opening check already, so it has to go
        // before the list is opened again.
        server->exec("DELETE FROM SP_SYS_ANSWERS");
        server->exec(
            "INSERT INTO SP_SYS_ANSWERS (IO, IOTYPE, ERRMESSAGE, IOSTOP) VALUES (1, 1, 'Not registered', 2)");
        TfrmProjectsList dialog(list());
        ASSERT_TRUE(dialog.waitForUpdateCheck(10000));
        dialog.show();
        prompter.answer(vmo::mrOk);
        dialog.updates();
        // Here the stop is no exception as it is from GetFile(): updates() returns, and the dialog
        // is hidden and carries the stop as a flag.
        EXPECT_TRUE(dialog.serverStopped());
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(prompter.calls().back().text, "Not registered");
    }
}

} // namespace
