// The entrance example, opened and run in process against the entrance simulator on a
// pseudo-terminal: an allowed card passes, a refused one is closed, the door's exit button
// opens it, and the guard's panel shows each state. A screenshot of the running entrance is
// kept in build/artifacts.

#include "framework/run/tests/run_env.h"

#include "devices/register_devices.h"
#include "framework/run/main_form.h"
#include "platform/vcl/stdctrls.h"
#include "tools/simulators/simcore/device_runner.h"
#include "tools/simulators/vsim-entrance/entrance_device.h"
#include "platform/base/testing/event_wait.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>

// Fontconfig keeps its caches to the end of the process; they are not ours to free.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}

namespace vmo::kx::test {
namespace {

using vmo::test_events::processEventsUntil;

class Entrance : public RunTest {
protected:
    void SetUp() override
    {
        RunTest::SetUp();
        devices::initializeDeviceUnits(QStringLiteral("vmo_devices"), devices::DeviceBuild::Vmo);
        qputenv("VELMORA_DEVDIR", QFile::encodeName(path(QStringLiteral("dev"))));
        QDir().mkpath(path(QStringLiteral("dev")));
        std::string error;
        peer = sim::PtyPeer::open("COM5", path(QStringLiteral("dev")).toStdString(), &error);
        ASSERT_TRUE(peer) << error;
        vsim::EntranceTiming timing;
        timing.progress = std::chrono::milliseconds(30);
        timing.passed = std::chrono::milliseconds(60);
        model = std::make_unique<vsim::EntranceDevice>(std::vector<std::string> { "01A", "01D" }, timing);
        runner = std::make_unique<sim::Runner>(*peer, *model, faults, sim::RunnerOptions {});
        ASSERT_TRUE(runner->start(&error)) << error;
        for (const char* name : { "entrance.vlap", "entrance.fdb" })
            ASSERT_TRUE(QFile::copy(QStringLiteral(ENTRANCE_DIR "/") + name, path(QString::fromLatin1(name))));
    }
    void TearDown() override
    {
        runner.reset();
        peer.reset();
        qunsetenv("VELMORA_DEVDIR");
        RunTest::TearDown();
        devices::finalizeDeviceUnits(QStringLiteral("vmo_devices"));
    }
    bool heard(const QString& line) { return processEventsUntil([&] { return printed().contains(line); }, 8000); }

    std::unique_ptr<sim::PtyPeer> peer;
    sim::FaultPlan faults;
    std::unique_ptr<vsim::EntranceDevice> model;
    std::unique_ptr<sim::Runner> runner;
};

TEST_F(Entrance, CardsAreCheckedAgainstTheTableAndThePanelShowsThem)
{
    printed().clear();
    TRootItem* root = LoadProject(path(QStringLiteral("entrance.vlap")));
    ASSERT_TRUE(root);
    ASSERT_EQ(root->Run(), S_OK);
    processPosted();
    ASSERT_TRUE(heard(QStringLiteral("Entrance on COM5"))) << printed().join('\n').toStdString();
    auto* main = qobject_cast<TMainForm*>(root->VCLObject.data());
    ASSERT_TRUE(main);

    ASSERT_EQ(runner->command("card 01A 12345678"), "ok");
    ASSERT_TRUE(heard(QStringLiteral("Passage at 01A finished"))) << printed().join('\n').toStdString();
    EXPECT_TRUE(printed().contains(QStringLiteral("Card ****5678 allowed at 01A")));
    ASSERT_EQ(runner->command("card 01A 99990000"), "ok");
    ASSERT_TRUE(heard(QStringLiteral("Card ****0000 refused at 01A"))) << printed().join('\n').toStdString();
    ASSERT_EQ(runner->command("button 01D"), "ok");
    ASSERT_TRUE(heard(QStringLiteral("Passage at 01D finished"))) << printed().join('\n').toStdString();
    const std::string sent = runner->command("commands");
    EXPECT_NE(sent.find("$01A10366\n$01A00064\n$01D32363"), std::string::npos) << sent;

    auto* memo = main->findChild<vcl::Memo*>(QStringLiteral("LogMemo"));
    ASSERT_TRUE(memo);
    for (const QString& line : memo->lines()->text().split('\n'))
        EXPECT_FALSE(line.contains(QLatin1String("12345678"))) << line.toStdString();

    // The refused card's state stays on the turnstile's row for the picture.
    ASSERT_EQ(runner->command("card 01A 77"), "ok");
    ASSERT_TRUE(heard(QStringLiteral("Card 77 refused at 01A")));
    processPosted();
    QDir().mkpath(QStringLiteral(ARTIFACTS_DIR));
    const QImage shot = main->widget()->grab().toImage();
    ASSERT_TRUE(shot.save(QStringLiteral(ARTIFACTS_DIR "/entrance-running.png")));
    main->close();
    processPosted();
}

} // namespace
} // namespace vmo::kx::test
