// The demo shop with the fiscal package and the device package's second build, each device's
// model on a pseudo-terminal in this process: the printer (vsim-fiscal's), the scale
// (vsim-scales') and the card terminal (vsim-ecr's). Apples are weighed; a card payment is
// declined, then approved and printed as paid by card; a payment cut off by the terminal, an
// approval the shop no longer waited for and a terminal unplugged mid-payment leave the
// receipt open and say so; closing the shop with an open receipt asks, and prints only what
// the cashier chose. Without any device the shop sells as before. Screenshots of the weighed,
// declined, paid and close-with-open-receipt states are kept in build/artifacts.

#include "framework/run/tests/run_env.h"

#include "devices/register_devices.h"
#include "fiscal/component/fiscal_bindings.h"
#include "framework/run/kx_form.h"
#include "framework/run/main_form.h"
#include "platform/base/codepage.h"
#include "platform/rtti/registry.h"
#include "platform/vcl/comctrls.h"
#include "platform/vcl/stdctrls.h"
#include "tools/simulators/simcore/device_runner.h"
#include "tools/simulators/vsim-ecr/terminal_model.h"
#include "tools/simulators/vsim-fiscal/fiscal_device.h"
#include "tools/simulators/vsim-scales/scale_model.h"
#include "platform/base/testing/event_wait.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QRegularExpression>

#include <mutex>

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
        {
            rtti::ModuleScope scope(QStringLiteral("vmi_fiscalmd"));
            fiscal::registerFiscalBindings();
        }
        qputenv("VELMORA_DEVDIR", QFile::encodeName(path(QStringLiteral("dev"))));
        QDir().mkpath(path(QStringLiteral("dev")));
        ASSERT_TRUE(QFile::copy(QStringLiteral(SHOP_DIR "/shop.vlap"), path(QStringLiteral("shop.vlap"))));
        QDir().mkpath(QStringLiteral(ARTIFACTS_DIR));
    }
    void TearDown() override
    {
        for (SimulatedDevice* d : { &scale, &terminal, &printer }) {
            d->runner.reset();
            d->peer.reset();
        }
        qunsetenv("VELMORA_DEVDIR");
        RunTest::TearDown();
        fiscal::unregisterFiscalBindings();
        rtti::Registry::instance().unregisterModule(rtti::Registry::instance().moduleId(QStringLiteral("vmi_fiscalmd")));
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
    // The printer on COM7 (what it prints is kept), the terminal on COM6, the scale on COM8
    // weighing 1.5 kg when asked for.
    void attachPrinter()
    {
        fiscalDevice = std::make_unique<vsim::FiscalDevice>(fiscalPrinter, printer.faults, vsim::FiscalTiming {});
        fiscalDevice->setPaperSink([this](const std::vector<std::string>& lines) {
            std::lock_guard<std::mutex> lock(paperMutex);
            for (const std::string& line : lines)
                paper << QString::fromStdString(vsim::printerToUtf8(line));
        });
        attach(printer, "COM7", *fiscalDevice);
    }
    void attachTerminal()
    {
        terminalModel = std::make_unique<vsim::TerminalModel>();
        attach(terminal, "COM6", *terminalModel);
    }
    void attachScale()
    {
        scaleModel = std::make_unique<vsim::ScaleModel>(2, true, std::chrono::milliseconds(50));
        scaleModel->setWeight(1500);
        attach(scale, "COM8", *scaleModel);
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
    bool heardStart(const QString& start)
    {
        return processEventsUntil([&] { return !printed().filter(start).isEmpty(); }, 8000);
    }
    QString said() const { return printed().join('\n'); }
    QString receiptsPrinted()
    {
        std::lock_guard<std::mutex> lock(paperMutex);
        return paper.join('\n');
    }
    TKXForm* goodsForm() { return qobject_cast<TKXForm*>(root->ItemByName(QStringLiteral("Goods"))->VCLObject.data()); }
    // What the goods form says about the payment.
    QString note()
    {
        TKXForm* goods = goodsForm();
        return goods ? goods->comp<vcl::Label>(QStringLiteral("PaymentLabel"))->text() : QString();
    }
    void screenshot(TMainForm* main, const char* name)
    {
        EXPECT_TRUE(main->widget()->grab().toImage().save(QStringLiteral(ARTIFACTS_DIR "/") + QLatin1String(name)));
    }
    // The terminal leads a payment: it asks for the amount, which the shop answers.
    void customerPays()
    {
        printed().clear();
        ASSERT_EQ(terminal.runner->command("pay"), "amount requested");
        ASSERT_TRUE(heardStart(QStringLiteral("Card payment asked for: "))) << said().toStdString();
    }

    // The models outlive the runners that drive them (TearDown stops the runners first).
    vsim::FiscalPrinter fiscalPrinter;
    std::unique_ptr<vsim::FiscalDevice> fiscalDevice;
    std::unique_ptr<vsim::ScaleModel> scaleModel;
    std::unique_ptr<vsim::TerminalModel> terminalModel;
    SimulatedDevice scale, terminal, printer;
    std::mutex paperMutex;
    QStringList paper;
    TRootItem* root = nullptr;
};

TEST_F(ShopWithDevices, WeighsApplesAndTakesCardPayments)
{
    attachPrinter();
    attachScale();
    attachTerminal();
    TMainForm* main = run();
    ASSERT_TRUE(main);
    for (const char* line : { "Fiscal printer on COM7", "Scale on COM8", "Card terminal on COM6", "Added Bread x2: total 3.00",
                              "Added Cheese 200 g x1: total 6.40", "Weighed Apples 1 kg: 1.500 kg, total 9.55", "Goods form opened" })
        EXPECT_TRUE(printed().contains(QLatin1String(line))) << line << "\n" << said().toStdString();
    screenshot(main, "shop-weighed.png");

    // Declined: the receipt stays open, nothing is printed, the form says what to do.
    ASSERT_EQ(terminal.runner->command("code 05"), "code 05");
    customerPays();
    ASSERT_TRUE(heard(QStringLiteral("Card payment declined: answer 05"))) << said().toStdString();
    ASSERT_TRUE(heard(QStringLiteral("Card terminal: end of the payment"))) << said().toStdString();
    EXPECT_TRUE(printed().contains(QStringLiteral("Card payment asked for: 9.55"))) << said().toStdString();
    EXPECT_FALSE(printed().contains(QStringLiteral("New receipt"))) << said().toStdString();
    EXPECT_EQ(note(), QStringLiteral("Card payment not completed: declined by the terminal, answer 05. The receipt of 9.55 stays "
                                     "open: pay in cash, by card again at the terminal, or cancel it"));
    EXPECT_EQ(fiscalPrinter.receiptNumber(), 0);
    screenshot(main, "shop-declined.png");

    // By card again, approved: printed as paid by card, and a new receipt begins.
    ASSERT_EQ(terminal.runner->command("code 00"), "code 00");
    customerPays();
    ASSERT_TRUE(heard(QStringLiteral("Card payment approved: ****1111, 9.55"))) << said().toStdString();
    ASSERT_TRUE(heard(QStringLiteral("New receipt"))) << said().toStdString();
    EXPECT_TRUE(printed().contains(QStringLiteral("Receipt 1 printed: 9.55"))) << said().toStdString();
    EXPECT_FALSE(said().contains(QLatin1String("4111111111111111")));
    EXPECT_EQ(terminalModel->amount(), 955);
    EXPECT_EQ(fiscalPrinter.receiptNumber(), 1);
    const QString receipt = receiptsPrinted();
    EXPECT_TRUE(receipt.contains(QRegularExpression(QStringLiteral("\\nN +9\\.55\\n")))) << receipt.toStdString();
    EXPECT_FALSE(receipt.contains(QStringLiteral("CASH"))) << receipt.toStdString();
    auto* panel = qobject_cast<vcl::StatusPanel*>(main->comp<vcl::StatusBar>(QStringLiteral("StatusBar1"))->panels()->item(3));
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->text(), QStringLiteral("Paid by card: 9.55"));

    // A paid receipt is done with: the next payment has nothing to ask for.
    printed().clear();
    ASSERT_EQ(terminal.runner->command("pay"), "amount requested");
    ASSERT_TRUE(heard(QStringLiteral("Card payment refused: nothing to pay"))) << said().toStdString();
    screenshot(main, "shop-paid.png");

    // Nothing open: the shop closes without a question.
    main->close();
    processPosted();
    EXPECT_TRUE(prompter.calls().empty());
    EXPECT_EQ(fiscalPrinter.receiptNumber(), 1);
}

// A payment the terminal ended without a result, an approval that came after it, and a
// terminal unplugged in the middle of a payment: the receipt stays open each time, and the
// approval is shown with what the terminal said.
TEST_F(ShopWithDevices, InterruptedCardPaymentsLeaveTheReceiptOpen)
{
    attachPrinter();
    attachTerminal();
    TMainForm* main = run();
    ASSERT_TRUE(main);
    ASSERT_EQ(terminal.runner->command("manual"), "manual");

    customerPays();
    ASSERT_TRUE(processEventsUntil([&] { return terminalModel->amount() == 640; }, 8000));
    ASSERT_EQ(terminal.runner->command("eot"), "eot sent");
    ASSERT_TRUE(heard(QStringLiteral("Card terminal: end of the payment"))) << said().toStdString();
    EXPECT_EQ(note(), QStringLiteral("Card payment not completed: cancelled at the terminal. The receipt of 6.40 stays open: "
                                     "pay in cash, by card again at the terminal, or cancel it"));

    // The approval comes when the shop no longer waits: refused ("!") and shown to the cashier.
    ASSERT_EQ(terminal.runner->command("result 00"), "result sent");
    ASSERT_TRUE(heard(QStringLiteral("Device error: Terminal message out of order refused"))) << said().toStdString();
    EXPECT_EQ(note(), QStringLiteral("The terminal reported a payment after the shop stopped waiting for it (card ****1111, "
                                     "answer 00); the shop refused it. Check it against the terminal's journal and settle it by hand"));
    ASSERT_TRUE(processEventsUntil([&] { return !terminalModel->answers().empty() && terminalModel->answers().back() == "!"; }, 8000));

    // Unplugged mid-payment.
    customerPays();
    ASSERT_TRUE(processEventsUntil([&] { return terminalModel->amount() == 640; }, 8000));
    ASSERT_EQ(terminal.runner->command("unplug"), "unplugged");
    ASSERT_TRUE(heardStart(QStringLiteral("Card terminal lost: "))) << said().toStdString();
    EXPECT_EQ(note(), QStringLiteral("Card payment not completed: the terminal was disconnected in the middle of the payment. The "
                                     "receipt of 6.40 stays open: pay in cash, by card again at the terminal, or cancel it"));
    screenshot(main, "shop-unplugged.png");
    EXPECT_EQ(fiscalPrinter.receiptNumber(), 0);
    EXPECT_FALSE(said().contains(QLatin1String("4111111111111111")));

    // The cashier cancels the receipt: nothing is fiscalised, and the shop closes without asking.
    printed().clear();
    TKXForm* goods = goodsForm();
    ASSERT_TRUE(goods);
    goods->comp<vcl::Button>(QStringLiteral("btnCancel"))->click();
    EXPECT_TRUE(printed().contains(QStringLiteral("Receipt of 6.40 cancelled: nothing fiscalised"))) << said().toStdString();
    EXPECT_TRUE(note().isEmpty()) << note().toStdString();
    main->close();
    processPosted();
    EXPECT_TRUE(prompter.calls().empty());
    EXPECT_EQ(fiscalPrinter.receiptNumber(), 0);
}

// Closing with an open receipt asks: Cancel keeps the shop open, No cancels the receipt,
// Yes prints it paid in cash. Nothing is fiscalised that the cashier did not choose.
TEST_F(ShopWithDevices, ClosingWithAnOpenReceiptAsks)
{
    attachPrinter();
    TMainForm* main = run();
    ASSERT_TRUE(main);
    prompter.answer(mrCancel);
    main->close();
    processPosted();
    ASSERT_EQ(prompter.calls().size(), 1u);
    EXPECT_TRUE(prompter.calls()[0].text.startsWith(QStringLiteral("The receipt of 6.40 is not paid.")))
        << prompter.calls()[0].text.toStdString();
    EXPECT_EQ(prompter.calls()[0].buttons, mbYesNoCancel);
    EXPECT_TRUE(printed().contains(QStringLiteral("The shop stays open"))) << said().toStdString();
    EXPECT_TRUE(main->widget()->isVisible());
    EXPECT_EQ(note(), QStringLiteral("The receipt of 6.40 stays open: pay in cash, by card at the terminal, or cancel it"));
    screenshot(main, "shop-close-open-receipt.png");

    prompter.answer(mrNo);
    main->close();
    processPosted();
    EXPECT_TRUE(printed().contains(QStringLiteral("Receipt of 6.40 cancelled: nothing fiscalised"))) << said().toStdString();
    EXPECT_EQ(fiscalPrinter.receiptNumber(), 0);

    // A new run, paid in cash at closing.
    main = run();
    ASSERT_TRUE(main);
    prompter.answer(mrYes);
    main->close();
    processPosted();
    EXPECT_TRUE(printed().contains(QStringLiteral("Receipt 1 printed: 6.40"))) << said().toStdString();
    EXPECT_TRUE(printed().contains(QStringLiteral("Receipt paid in cash: 6.40"))) << said().toStdString();
    EXPECT_EQ(fiscalPrinter.receiptNumber(), 1);
    EXPECT_EQ(fiscalPrinter.cash(), 640);
    EXPECT_TRUE(receiptsPrinted().contains(QRegularExpression(QStringLiteral("\\nP +6\\.40\\n")))) << receiptsPrinted().toStdString();
    EXPECT_TRUE(prompter.allAnswersUsed());
    EXPECT_TRUE(prompter.unexpected().empty());
}

TEST_F(ShopWithDevices, SellsAsBeforeWhenTheDevicesAreAbsent)
{
    TMainForm* main = run();
    ASSERT_TRUE(main);
    for (const char* line : { "No scale on COM8: goods sold by weight are counted in pieces", "No card terminal on COM6: the shop takes cash only",
                              "Added Cheese 200 g x1: total 6.40", "Goods form opened" })
        EXPECT_TRUE(printed().contains(QLatin1String(line))) << line << "\n" << said().toStdString();
    EXPECT_FALSE(said().contains(QLatin1String("Weighed")));
    TKXForm* goods = goodsForm();
    ASSERT_TRUE(goods);
    EXPECT_FALSE(goods->comp<vcl::Button>(QStringLiteral("btnWeigh"))->isEnabled());
    printed().clear();
    prompter.answer(mrNo);
    main->close();
    processPosted();
    EXPECT_TRUE(printed().contains(QStringLiteral("Closing the shop: receipt total 6.40"))) << said().toStdString();
    EXPECT_TRUE(printed().contains(QStringLiteral("Receipt of 6.40 cancelled: nothing fiscalised"))) << said().toStdString();
}

} // namespace
} // namespace vmo::kx::test
