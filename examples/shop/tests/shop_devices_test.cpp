// The demo shop with the device package's second build: apples weighed on the scale model,
// and card payments through the terminal model (a declined one, an approved one), each device on a pseudo-terminal in this process; and the shop selling as before when
// neither device answers. Screenshots of the shop with the weighed line and after the payment are kept in build/artifacts.

#include "framework/run/tests/run_env.h"

#include "devices/register_devices.h"
#include "framework/run/kx_form.h"
#include "framework/run/main_form.h"
#include "platform/vcl/comctrls.h"
#include "platform/vcl/stdctrls.h"
#include "tools/simulators/simcore/device_runner.h"
#include "tools/simulators/vsim-ecr/terminal_model.h"
#include "tools/simulators/vsim-scales/scale_model.h"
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

// One device model on a pseudo-terminal published under a COM name.
struct SimulatedDevice {
    std::unique_ptr<sim::PtyPeer> peer;
    sim::FaultPlan faults;
    std::unique_ptr<sim::Runner> runner;
};

class ShopWithDevices : public RunTest {
protected:
    void SetUp() override
    {
        RunTest::SetUp();
        devices::initializeDeviceUnits(QStringLiteral("vmi_devices"), devices::DeviceBuild::Vmi);
        qputenv("VELMORA_DEVDIR", QFile::encodeName(path(QStringLiteral("dev"))));
        QDir().mkpath(path(QStringLiteral("dev")));
        ASSERT_TRUE(QFile::copy(QStringLiteral(SHOP_DIR "/shop.vlap"), path(QStringLiteral("shop.vlap"))));
    }
    void TearDown() override
    {
        scale.runner.reset();
        scale.peer.reset();
        terminal.runner.reset();
        terminal.peer.reset();
        qunsetenv("VELMORA_DEVDIR");
        RunTest::TearDown();
        devices::finalizeDeviceUnits(QStringLiteral("vmi_devices"));
    }
    void attach(SimulatedDevice& device, const char* com, sim::DeviceModel& model)
    {
        std::string error;
        device.peer = sim::PtyPeer::open(com, path(QStringLiteral("dev")).toStdString(), &error);
        ASSERT_TRUE(device.peer) << error;
        device.runner = std::make_unique<sim::Runner>(*device.peer, model, device.faults, sim::RunnerOptions {});
        ASSERT_TRUE(device.runner->start(&error)) << error;
    }
    TMainForm* run()
    {
        printed().clear();
        root = LoadProject(path(QStringLiteral("shop.vlap")));
        EXPECT_TRUE(root);
        if (!root)
            return nullptr;
        EXPECT_EQ(root->Run(), S_OK);
        processPosted();
        return qobject_cast<TMainForm*>(root->VCLObject.data());
    }
    bool heard(const QString& line)
    {
        return processEventsUntil([&] { return printed().contains(line); }, 8000);
    }
    QString said() const { return printed().join('\n'); }

    // The models outlive the runners that drive them (TearDown stops the runners first).
    std::unique_ptr<vsim::ScaleModel> scaleModel;
    std::unique_ptr<vsim::TerminalModel> terminalModel;
    SimulatedDevice scale, terminal;
    TRootItem* root = nullptr;
};

TEST_F(ShopWithDevices, WeighsApplesAndTakesCardPayments)
{
    scaleModel = std::make_unique<vsim::ScaleModel>(2, true, std::chrono::milliseconds(50));
    scaleModel->setWeight(1500);
    terminalModel = std::make_unique<vsim::TerminalModel>();
    attach(scale, "COM8", *scaleModel);
    attach(terminal, "COM6", *terminalModel);
    TMainForm* main = run();
    ASSERT_TRUE(main);
    for (const char* line : { "Scale on COM8", "Card terminal on COM6", "Added Bread x2: total 3.00", "Added Cheese 200 g x1: total 6.40",
                              "Weighed Apples 1 kg: 1.500 kg, total 9.55", "Goods form opened" })
        EXPECT_TRUE(printed().contains(QLatin1String(line))) << line << "\n" << said().toStdString();

    QDir().mkpath(QStringLiteral(ARTIFACTS_DIR));
    ASSERT_TRUE(main->widget()->grab().toImage().save(QStringLiteral(ARTIFACTS_DIR "/shop-weighed.png")));

    // The terminal leads each payment; the shop answers with the receipt's total in cents.
    // Only an approval pays the receipt: a decline leaves it open.
    const struct {
        const char* setup;
        const char* outcome;
        bool paid;
    } payments[] = {
        { "code 05", "Card payment declined: answer 05", false },
        { "code 00", "Card payment approved: ****1111, 9.55", true },
    };
    for (const auto& p : payments) {
        SCOPED_TRACE(p.setup);
        printed().clear();
        ASSERT_EQ(terminal.runner->command(p.setup), p.setup);
        ASSERT_EQ(terminal.runner->command("pay"), "amount requested");
        ASSERT_TRUE(heard(QLatin1String(p.outcome))) << said().toStdString();
        ASSERT_TRUE(heard(QStringLiteral("Card terminal: end of the payment"))) << said().toStdString();
        EXPECT_TRUE(printed().contains(QStringLiteral("Card payment asked for: 9.55"))) << said().toStdString();
        EXPECT_EQ(printed().contains(QStringLiteral("New receipt")), p.paid) << said().toStdString();
        EXPECT_FALSE(said().contains(QLatin1String("4111111111111111")));
    }
    EXPECT_EQ(terminalModel->amount(), 955);
    auto* panel = qobject_cast<vcl::StatusPanel*>(main->comp<vcl::StatusBar>(QStringLiteral("StatusBar1"))->panels()->item(3));
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->text(), QStringLiteral("Paid by card: 9.55"));

    // A paid receipt is done with: the next payment has nothing to ask for.
    printed().clear();
    ASSERT_EQ(terminal.runner->command("pay"), "amount requested");
    ASSERT_TRUE(heard(QStringLiteral("Card payment refused: nothing to pay"))) << said().toStdString();

    ASSERT_TRUE(main->widget()->grab().toImage().save(QStringLiteral(ARTIFACTS_DIR "/shop-paid.png")));
    main->close();
    processPosted();
}

TEST_F(ShopWithDevices, SellsAsBeforeWhenTheDevicesAreAbsent)
{
    TMainForm* main = run();
    ASSERT_TRUE(main);
    for (const char* line : { "No scale on COM8: goods sold by weight are counted in pieces", "No card terminal on COM6: the shop takes cash only",
                              "Added Cheese 200 g x1: total 6.40", "Goods form opened" })
        EXPECT_TRUE(printed().contains(QLatin1String(line))) << line << "\n" << said().toStdString();
    EXPECT_FALSE(said().contains(QLatin1String("Weighed")));
    auto* goods = qobject_cast<TKXForm*>(root->ItemByName(QStringLiteral("Goods"))->VCLObject.data());
    ASSERT_TRUE(goods);
    EXPECT_FALSE(goods->comp<vcl::Button>(QStringLiteral("btnWeigh"))->isEnabled());
    printed().clear();
    main->close();
    processPosted();
    EXPECT_TRUE(printed().contains(QStringLiteral("Closing the shop: receipt total 6.40"))) << said().toStdString();
}

} // namespace
} // namespace vmo::kx::test
