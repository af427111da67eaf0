// TDeviceConnector and TTurnStylerDeviceD24 on a real port: the entrance simulator's
// second-generation controllers run on a pseudo-terminal in this process. Covers card →
// OnCheckSQL (with a message) → "SH" and "GO" on the line → acknowledgement → passage →
// removal, a DelphiScript handler answering through Mess and AResult, and the connector's
// connected test.

#include "devices/d24/device_connector.h"
#include "devices/d24/turnstyler_device_d24.h"
#include "devices/register_devices.h"
#include "devices/tests/devices_test_app.h"

#include "platform/comport/com_port.h"
#include "platform/rtti/registration.h"
#include "platform/rtti/registry.h"
#include "platform/script/scripter.h"
#include "platform/vcl/binding_types.h"
#include "platform/vcl/strings.h"
#include "tools/simulators/simcore/device_runner.h"
#include "tools/simulators/vsim-entrance/entrance_device.h"
#include "platform/base/testing/event_wait.h"

#include <QApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vmo::devices {
namespace {

using test::devicesTestApp;

using vmo::test_events::processEventsUntil;

// Puts a turnstile device, its connector and its port on top of simulated controllers, then checks
// both ends of the exchange. A test hands the simulator a text command through runner, and
// processEventsUntil turns the event loop until the awaited result has been recorded. What the
// device reports ends up in events, asked and errors; what it put on the line is read back with
// simCommands. SetUp builds from the simulator up to the device and TearDown goes the other way,
// since the upper objects are given plain pointers to the lower ones.
class D24OnLine : public ::testing::Test {
protected:
    void SetUp() override
    {
        devicesTestApp();
        ASSERT_TRUE(dir.isValid());
        // Set before the port opens COM9, with the same temporary directory the peer gets;
        // TearDown removes the variable again for the tests that follow.
        qputenv("VELMORA_DEVDIR", dir.path().toLocal8Bit());
        std::string error;
        peer = sim::PtyPeer::open("COM9", dir.path().toStdString(), &error);
        ASSERT_TRUE(peer) << error;
        vsim::EntranceTiming timing;
        timing.progress = std::chrono::milliseconds(20);
        timing.passed = std::chrono::milliseconds(40);
        // An entry is address, colon, device name; the handlers get the two parts separately. S01I
        // is known to the simulator here but joins the device list only in the test that needs it.
        model = std::make_unique<vsim::EntranceDevice>(std::vector<std::string> { "10.0.0.5:T001", "10.0.0.5:S01I" }, timing);
        runner = std::make_unique<sim::Runner>(*peer, *model, faults, sim::RunnerOptions {});
        // A fatal failure in SetUp skips the test body, but TearDown still runs; resetting
        // pointers that were not filled yet does nothing there.
        ASSERT_TRUE(runner->start(&error)) << error;

        port = std::make_unique<comport::TComPort>();
        port->setPort(QStringLiteral("COM9"));
        connector = std::make_unique<TDeviceConnector>();
        connector->setComPort(port.get());
        connector->setConnectorType(vmoComPort);
        port->open();
        device = std::make_unique<TTurnStylerDeviceD24>();
        device->setConnector(connector.get());
        device->setCheckET(true);
        device->deviceList()->add(QStringLiteral("T001"));
        // Six of the arguments joined by blanks make one line, ending for example in T001 T
        // 12345678 PROGRESS; the last argument is not recorded.
        device->OnCheckStatus = [this](QObject*&, Variant& name, Variant& ip, Variant& dev, Variant& kind, Variant& card, Variant& s1,
                                       Variant&) {
            events << QStringList { name.toString(), ip.toString(), dev.toString(), kind.toString(), card.toString(), s1.toString() }.join(' ');
        };
        device->OnCheckSQL = [this](QObject*&, Variant&, Variant& dev, Variant&, Variant& card, Variant& status, QObject*&, Variant& step,
                                    Variant& mess, Variant& result) {
            // A record reads device, card, status, step. The first call of arg fills three places
            // at once, which leaves %4 for the step.
            asked << QStringLiteral("%1 %2 %3 %4").arg(dev.toString(), card.toString(), status.toString()).arg(step.toInt());
            // Step 0 alone sets a message. Card 12345678 gives |Hello|Card 78, and the leading bar
            // separates the text from the SH before it on the line.
            if (step.toInt() == 0)
                mess = Variant(QStringLiteral("|Hello|Card ") + card.toString().right(2));
            // The answer 1 lets the card in; the script test below shows 0 answered with CL.
            result = Variant(1);
        };
        device->OnError = [this](QObject*&, QString& s) { errors << s; };
    }
    void TearDown() override
    {
        // Goes first: the device's handlers write to the string lists, which are declared after it
        // and would be destroyed before it if this were left to the destructor.
        device.reset();
        connector.reset();
        port.reset();
        runner.reset();
        peer.reset();
        qunsetenv("VELMORA_DEVDIR");
    }
    QString simCommands() { return QString::fromStdString(runner->command("commands")); }

    QTemporaryDir dir;
    std::unique_ptr<sim::PtyPeer> peer;
    sim::FaultPlan faults;
    std::unique_ptr<vsim::EntranceDevice> model;
    std::unique_ptr<sim::Runner> runner;
    std::unique_ptr<comport::TComPort> port;
    std::unique_ptr<TDeviceConnector> connector;
    std::unique_ptr<TTurnStylerDeviceD24> device;
    QStringList events, asked, errors;
};

TEST_F(D24OnLine, CardWithMessagePassesThroughTheWholePath)
{
    // SetUp left the port open, so it is closed here to make the next check prove something; the
    // rest of the test runs on the reopened port.
    port->close();
    EXPECT_TRUE(connector->isConnected()) << "reading IsConnected opens the port";
    ASSERT_EQ(runner->command("card 10.0.0.5:T001 12345678"), "ok");
    // An empty queue alone could be seen before the card has even arrived, so the wait also asks
    // for both questions.
    ASSERT_TRUE(processEventsUntil([&] { return asked.size() >= 2 && device->queue().items().empty(); })) << events.join('\n').toStdString();
    EXPECT_EQ(asked, QStringList({ "T001 12345678 NEW 0", "T001 12345678 FINISH 2" }));
    const QString sent = simCommands();
    // The text must begin with SH and have GO at the start of a later line, which proves that the
    // message went out before the passage was opened.
    EXPECT_TRUE(sent.startsWith("$10.0.0.5:T001SH|Hello|Card 78") && sent.contains("\n$10.0.0.5:T001GO")) << sent.toStdString();
    EXPECT_TRUE(sent.endsWith("bad 0")) << sent.toStdString();
    EXPECT_EQ(runner->command("message 10.0.0.5:T001"), "Hello|Card 78");
    EXPECT_TRUE(events.contains("COME 10.0.0.5 T001 T 12345678 PROGRESS"));
    // The passage is reported with NOCARDNUMBER in the place where the PROGRESS line has the
    // number.
    EXPECT_TRUE(events.contains("COME 10.0.0.5 T001 T NOCARDNUMBER Relay1"));
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    // The timer may outlast the last queue item, hence a wait and not an immediate check.
    ASSERT_TRUE(processEventsUntil([&] { return !device->timerActive(); }));
}

TEST_F(D24OnLine, MessageDeviceIsAcknowledgedAndReleased)
{
    device->deviceList()->add(QStringLiteral("S01I"));
    ASSERT_EQ(runner->command("card 10.0.0.5:S01I 99"), "ok");
    // This device has no passage to wait for: its item ends with NOANSWER at step 3, where T001
    // ends with FINISH at step 2.
    ASSERT_TRUE(processEventsUntil([&] { return asked.contains("S01I 99 NOANSWER 3") && device->queue().items().empty(); }))
        << asked.join('\n').toStdString();
    EXPECT_EQ(runner->command("message 10.0.0.5:S01I"), "Hello|Card 99");
    EXPECT_EQ(simCommands().count("SH"), 1) << "acknowledged: sent once";
}

TEST_F(D24OnLine, NoConnectorOrClosedPort)
{
    // The connector's line unplugged is told at once.
    QStringList lost;
    connector->OnError = [&](QObject*&, QString& s) { lost << s; };
    ASSERT_EQ(runner->command("unplug"), "unplugged");
    ASSERT_TRUE(processEventsUntil([&] { return !lost.isEmpty(); }, 2000));
    EXPECT_TRUE(lost.last().startsWith(QStringLiteral("[03] Порт отключен: COM9 ("))) << lost.join('\n').toStdString();

    // With vmoEmpty the assigned port does not count, and the failed status check is told through
    // the device's own OnError, not the connector's.
    connector->setConnectorType(vmoEmpty);
    EXPECT_FALSE(connector->isConnected());
    EXPECT_FALSE(device->checkStatusAll());
    EXPECT_EQ(errors.last(), "[04] Порт не открыт или не назначен");
    connector->setConnectorType(vmoComPort);
    port->close();
    // No peer was opened under this name, so the attempt to connect must fail with a single error
    // and the result false.
    port->setPort(QStringLiteral("COM99"));
    QStringList connectorErrors;
    // A new handler with its own list keeps the earlier unplug errors out of the count.
    connector->OnError = [&](QObject*&, QString& s) { connectorErrors << s; };
    EXPECT_FALSE(connector->isConnected());
    ASSERT_EQ(connectorErrors.size(), 1);
    EXPECT_TRUE(connectorErrors[0].startsWith("[03] ")) << connectorErrors[0].toStdString();
    device->setConnector(nullptr);
    EXPECT_FALSE(connector->listener) << "clearing Connector unbinds the connector";
}

// A DelphiScript procedure bound to OnCheckSQL answers through Mess and AResult.
TEST_F(D24OnLine, ScriptHandlerAnswersByReference)
{
    vcl::registerComponentClasses();
    initializeDeviceUnits(QStringLiteral("vmo_devices"), DeviceBuild::Vmo);
    // The destructor undoes the registration even when an ASSERT leaves the test early. Declared
    // before the scripter, it runs after the scripter is gone.
    struct Units {
        ~Units() { finalizeDeviceUnits(QStringLiteral("vmo_devices")); }
    } units;
    // The fixture's handler would let card 13 in; with it cleared, the answer can come only from
    // the script.
    device->OnCheckSQL.clear();
    script::Scripter s;
    ASSERT_TRUE(s.SetLanguage(QStringLiteral("DelphiScript")));
    s.AddItem(QStringLiteral("Gate"), true, rtti::VarFromObject(device.get()));
    // Card 13 at step 0 gets AResult 0 and Mess |Hi 13; later steps get 1 and leave Mess as it
    // came.
    s.setScriptText(QStringLiteral("procedure GateCheckSQL(Sender: TObject; IP, Device, DeviceType, Cardnumber, Status: Variant;\n"
                                   "  Img: TBitmap; AIndex: Variant; var Mess: Variant; var AResult: Variant);\n"
                                   "begin\n"
                                   "  if (AIndex = 0) and (Cardnumber = '13') then AResult := 0 else AResult := 1;\n"
                                   "  if AIndex = 0 then Mess := '|Hi ' + Cardnumber;\n"
                                   "end;\n"
                                   "begin end."));
    s.bindEvent(device.get(), QStringLiteral("OnCheckSQL"), QStringLiteral("GateCheckSQL"), true);
    s.Run();
    s.setLinkEvents(true);
    ASSERT_EQ(runner->command("card 10.0.0.5:T001 13"), "ok");
    // The asked list stays empty with the C++ handler gone, so the refusal is awaited in the
    // simulator's log.
    ASSERT_TRUE(processEventsUntil([&] { return simCommands().contains("CL"); })) << (errors + events).join('\n').toStdString();
    EXPECT_TRUE(simCommands().contains("$10.0.0.5:T001SH|Hi 13")) << simCommands().toStdString();
    ASSERT_TRUE(processEventsUntil([&] { return device->queue().items().empty(); }));
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    const rtti::ClassInfo* cls = rtti::Registry::instance().findClass(QStringLiteral("TDeviceConnector"));
    ASSERT_NE(cls, nullptr);
    // Pascal names ignore case, so the lookup does too.
    for (const char* name : { "GetCommand", "SendCommand", "SendDirectCommand", "CloseAll" })
        EXPECT_TRUE(rtti::Registry::instance().methodNames(cls).contains(QLatin1String(name), Qt::CaseInsensitive)) << name;
    for (const char* name : { "vmoEmpty", "vmoComPort", "vmoNet", "DoorDelay", "ByTimer" })
        EXPECT_NE(rtti::Registry::instance().findGlobal(QLatin1String(name)), nullptr) << name;
}

} // namespace
} // namespace vmo::devices
