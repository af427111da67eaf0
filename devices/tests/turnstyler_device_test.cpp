// TTurnStylerDevice on a real port: the entrance simulator's model runs on a pseudo-terminal
// in this process, the component reads it through TComPort, and a native OnCheckSQL handler
// decides. Covers the whole path card → OnCheckSQL → open command → passage → removal, the
// event order, the exit button, and a simulator that stops answering.

#include "devices/register_devices.h"
#include "devices/switch/switch_device.h"
#include "devices/turnstile/turnstyler_device.h"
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

#include <cstring>

#include <gtest/gtest.h>

#include <memory>

namespace vmo::devices {
namespace {

using test::devicesTestApp;

using vmo::test_events::processEventsUntil;

// Fixture that puts both ends of one serial line in this process: runner drives the simulated
// controllers in model over peer, while port and device read the other end. Tests act through
// runner commands or raw writes to peer, then pump events until the lists filled by the handlers,
// or the simulator's own record of commands, show the result. Expectations are therefore mostly
// preceded by a wait.
class TurnstylerOnLine : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The application object must exist before the port and the device, whose events are
        // delivered through it. A failed ASSERT in SetUp skips the test body but still runs
        // TearDown, which copes because resetting an empty unique_ptr does nothing.
        devicesTestApp();
        ASSERT_TRUE(dir.isValid());
        // The same directory goes to the environment and, below, to PtyPeer::open, so that COM6
        // names the same line on both sides. It has to be set before the port is opened.
        qputenv("VELMORA_DEVDIR", dir.path().toLocal8Bit());
        std::string error;
        peer = sim::PtyPeer::open("COM6", dir.path().toStdString(), &error);
        ASSERT_TRUE(peer) << error;
        vsim::EntranceTiming timing;
        // A simulated passage takes tens of milliseconds, far below the second or so without a
        // hardware event after which the component reports NOANSWER.
        timing.progress = std::chrono::milliseconds(20);
        timing.passed = std::chrono::milliseconds(40);
        model = std::make_unique<vsim::EntranceDevice>(std::vector<std::string> { "01A", "01D" }, timing);
        runner = std::make_unique<sim::Runner>(*peer, *model, faults, sim::RunnerOptions {});
        ASSERT_TRUE(runner->start(&error)) << error;

        port = std::make_unique<comport::TComPort>();
        port->setPort(QStringLiteral("COM6"));
        port->open();
        device = std::make_unique<TTurnStylerDevice>();
        device->setComPort(port.get());
        device->deviceList()->add(QStringLiteral("01A"));
        device->deviceList()->add(QStringLiteral("01D"));
        // Each report becomes one string, such as "COME 01A 12345678 NEW", so that a whole history
        // can be compared as a list. The last argument is left out of it.
        device->OnCheckStatus = [this](QObject*&, Variant& name, Variant& dev, Variant& card, Variant& s1, Variant&) {
            events << QStringLiteral("%1 %2 %3 %4").arg(name.toString(), dev.toString(), card.toString(), s1.toString());
        };
        // The three strings are filled in by one arg() call and the step by a second, as the
        // multi-string form takes strings only. A new card gives "01A 12345678 NEW 0". The steps
        // seen in these tests are 0 for NEW, 1 for TIMEOUT, 2 for FINISH and 3 for NOANSWER.
        device->OnCheckSQL = [this](QObject*&, Variant& dev, Variant& card, Variant& status, QObject*& img, Variant& step, Variant& result) {
            asked << QStringLiteral("%1 %2 %3 %4").arg(dev.toString(), card.toString(), status.toString()).arg(step.toInt());
            EXPECT_NE(img, nullptr);
            // Only card 13 at step 0 is answered with 0, a refusal. At any later step the answer
            // is 1 whatever the card, which lets the item leave the queue.
            result = Variant(step.toInt() == 0 ? (card.toString() == QLatin1String("13") ? 0 : 1) : 1);
        };
        device->OnLog = [this](QObject*&, QString& s) { logs << s; };
        device->OnError = [this](QObject*&, QString& s) { errors << s; };
    }
    void TearDown() override
    {
        // Users go before what they use: device holds a plain pointer to port, and runner was
        // built on peer. The variable is unset last so that the next fixture does not inherit a
        // directory that is about to be deleted.
        device.reset();
        port.reset();
        runner.reset();
        peer.reset();
        qunsetenv("VELMORA_DEVDIR");
    }
    // The simulator's record of the commands that reached it, one per line. It shows what really
    // crossed the line, not what the component believes it sent.
    std::vector<std::string> simCommands() { return splitLines(runner->command("commands")); }
    void cardPassesThroughTheWholePath();
    // The line comes back under its name, with the same controllers.
    void replug()
    {
        // Both are reset explicitly before reopening. A plain assignment to peer would open the
        // new line while the old one still held the name COM6. The model is kept, so the
        // controllers carry their state and plans across the break.
        runner.reset();
        peer.reset();
        std::string error;
        peer = sim::PtyPeer::open("COM6", dir.path().toStdString(), &error);
        ASSERT_TRUE(peer) << error;
        runner = std::make_unique<sim::Runner>(*peer, *model, faults, sim::RunnerOptions {});
        ASSERT_TRUE(runner->start(&error)) << error;
    }
    // Only text ended by a newline counts as a line: "a\nb\n" gives a and b, while an unterminated
    // tail is dropped. An empty reply gives an empty vector, which the tests read as "no command
    // yet".
    static std::vector<std::string> splitLines(const std::string& s)
    {
        std::vector<std::string> out;
        size_t start = 0;
        for (size_t nl; (nl = s.find('\n', start)) != std::string::npos; start = nl + 1)
            out.push_back(s.substr(start, nl - start));
        return out;
    }

    // Declared first and so destroyed last: the directory is removed only after every member that
    // may use it is gone.
    QTemporaryDir dir;
    std::unique_ptr<sim::PtyPeer> peer;
    // Left at its defaults and handed to each runner, including the one replug() builds.
    sim::FaultPlan faults;
    std::unique_ptr<vsim::EntranceDevice> model;
    std::unique_ptr<sim::Runner> runner;
    std::unique_ptr<comport::TComPort> port;
    std::unique_ptr<TTurnStylerDevice> device;
    // Filled by the handlers in the order of their calls. Some tests compare a whole list or its
    // size, so an extra question or error fails them as surely as a missing one.
    QStringList events, asked, logs, errors;
};

// The queue timer reports the queue ("STACK") again at every tick; on a busy machine a tick
// can come before the controller's answer. The order of the line's events is what is checked.
QStringList withoutRepeatedStack(const QStringList& events)
{
    QStringList out;
    // Only a STACK report equal to the one just before it is dropped. STACK a, STACK a, COME b,
    // STACK a becomes STACK a, COME b, STACK a; a doubled COME stays in and still fails the
    // comparison.
    for (const QString& e : events)
        if (out.isEmpty() || out.last() != e || !e.startsWith(QLatin1String("STACK ")))
            out << e;
    return out;
}

// The controllers send their frames in the plain form (the component's default), or, set to
// append a checksum, in the checked form with IncomingCRC on: the same passage either way.
void TurnstylerOnLine::cardPassesThroughTheWholePath()
{
    device->setClock([] { return int64_t(0); }); // no timeout, however slow the line
    ASSERT_EQ(runner->command("card 01A 12345678"), "ok");
    ASSERT_TRUE(processEventsUntil([&] { return asked.size() >= 2; })) << events.join('\n').toStdString();
    // The timer must have stopped as well as the queue emptied, so that no late tick adds to the
    // lists while they are compared below.
    ASSERT_TRUE(processEventsUntil([&] { return device->queue().items().empty() && !device->timerActive(); }));
    EXPECT_EQ(asked, QStringList({ "01A 12345678 NEW 0", "01A 12345678 FINISH 2" }));
    // Exactly one command for the whole passage: the finish is put to the handler but sends
    // nothing more to the controller.
    EXPECT_EQ(simCommands(), std::vector<std::string>({ "$01A10366" }));
    // Reports in the order things happened on the line.
    const QStringList order = { "CHECK 01A 12345678 R", "COME 01A 12345678 NEW", "STACK 01A 12345678 NEW",
                                "STACK 01A 12345678 OPEN", "COME 01A NOCARDNUMBER Relay1" };
    // Only the first five reports are held to an exact order. PROGRESS and FINISH come later,
    // among further STACK reports, and are checked for presence alone.
    EXPECT_EQ(withoutRepeatedStack(events).mid(0, order.size()), order) << events.join('\n').toStdString();
    EXPECT_TRUE(events.contains("COME 01A 12345678 PROGRESS"));
    EXPECT_TRUE(events.contains("COME 01A 12345678 FINISH"));
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    // The log masks the card except its last four characters, so 12345678 is written as ****5678.
    // With IncomingCRC on, the checksum follows the masked card; it is computed from the full
    // frame, not from the masked text.
    EXPECT_TRUE(logs.contains(QStringLiteral("%Считано с порта% $01AR****5678")
                              + (device->incomingCRC() ? QString::fromStdString(vsim::entranceChecksum("$01AR12345678")) : QString())))
        << logs.join('\n').toStdString();
}

TEST_F(TurnstylerOnLine, CardPassesThroughTheWholePath) { cardPassesThroughTheWholePath(); }

TEST_F(TurnstylerOnLine, CardPassesWithCheckedFrames)
{
    // Both ends must change together and before the card is shown: the simulator starts to append
    // the checksum and the component starts to expect it.
    ASSERT_EQ(runner->command("frames checked"), "ok");
    device->setIncomingCRC(true);
    cardPassesThroughTheWholePath();
}

// Frames of the plain form, from the line and from a script: a passage nobody made in time,
// and the short frames the line may carry, none refused as a bad checksum.
TEST_F(TurnstylerOnLine, FailedPassageAndShortFrames)
{
    // With the clock standing still the component cannot time out by itself, so the TIMEOUT below
    // has to come from the controller's report of the failed passage.
    device->setClock([] { return int64_t(0); });
    ASSERT_EQ(runner->command("plan 01A fail"), "ok");
    ASSERT_EQ(runner->command("card 01A 87654321"), "ok");
    ASSERT_TRUE(processEventsUntil([&] { return asked.contains("01A 87654321 TIMEOUT 1"); })) << events.join('\n').toStdString();
    ASSERT_TRUE(processEventsUntil([&] { return device->queue().items().empty(); }));
    EXPECT_TRUE(events.contains("COME 01A 87654321 TIMEOUT"));

    // Written straight to the line, past the simulator's model, each frame ended by a carriage
    // return.
    for (const char* frame : { "$01\r", "$\r", "$01A1010\r", "$010900\r" })
        ASSERT_EQ(::write(peer->master(), frame, std::strlen(frame)), ssize_t(std::strlen(frame)));
    // The line keeps its order, so once the last of the four frames is logged the three before it
    // have been read too.
    ASSERT_TRUE(processEventsUntil([&] { return logs.contains(QStringLiteral("%Считано с порта% $010900")); })) << logs.join('\n').toStdString();
    // Fed in without the port. It also shows that the short frames left nothing behind that would
    // spoil the next good one.
    device->protocolIn(QStringLiteral("$01AR12345678"));
    ASSERT_TRUE(processEventsUntil([&] { return asked.contains("01A 12345678 NEW 0"); }));
    // Code [33] marks a bad checksum. Other errors are allowed here, and one is expected: address
    // 01 is not in the list, which holds 01A and 01D.
    for (const QString& e : errors)
        EXPECT_FALSE(e.startsWith(QLatin1String("[33]"))) << e.toStdString();
    EXPECT_TRUE(errors.contains(QStringLiteral("[02] Device not found 01")));
}

TEST_F(TurnstylerOnLine, RefusedCardClosesAndButtonOpensDoor)
{
    ASSERT_EQ(runner->command("card 01A 13"), "ok");
    ASSERT_TRUE(processEventsUntil([&] { return simCommands().size() >= 1; }));
    // The handler's 0 for card 13 sends a command of its own, different from the $01A10366 of an
    // accepted card. A refusal is not just silence.
    EXPECT_EQ(simCommands()[0], "$01A00064");
    ASSERT_EQ(runner->command("button 01D"), "ok");
    ASSERT_TRUE(processEventsUntil([&] { return simCommands().size() >= 2; }));
    EXPECT_EQ(simCommands()[1], "$01D32363");
    // The button has no card, so it enters the queue under the fixed card text -2-2-2-2-2. The
    // handler is asked as for any new card, and its 1 lets the command go out.
    EXPECT_TRUE(asked.contains("01D -2-2-2-2-2 NEW 0"));
    ASSERT_TRUE(processEventsUntil([&] { return device->queue().items().empty(); }));
}

TEST_F(TurnstylerOnLine, SilentControllerEndsAsNoAnswerAndBadFramesAreReported)
{
    // Silence is set up before the card is shown. The real clock stays in place here, since
    // NOANSWER depends on time passing.
    ASSERT_EQ(runner->command("plan 01A silent"), "ok");
    ASSERT_EQ(runner->command("offline 01A"), "ok");
    ASSERT_EQ(runner->command("card 01A 5"), "ok");
    // NOANSWER after more than a second without a hardware event; the script removes it.
    ASSERT_TRUE(processEventsUntil([&] { return asked.contains("01A 5 NOANSWER 3"); }, 6000)) << asked.join('\n').toStdString();
    ASSERT_TRUE(processEventsUntil([&] { return device->queue().items().empty(); }));

    // A command on the line whose checksum is wrong; with checked frames, a card frame too.
    ASSERT_EQ(::write(peer->master(), "$01A10399\r", 10), 10);
    ASSERT_TRUE(processEventsUntil([&] { return !errors.isEmpty(); }));
    // The same command with its right checksum ends in 66, as in the accepted passage. Command
    // frames are checked even while IncomingCRC is off.
    EXPECT_EQ(errors.last(), "[33] Bad CRC $01A10399");
    // From here the last two characters of a card frame are read as its checksum, so 00 is
    // refused. The mask then covers the whole tail: of 1234567800 only 7800 stays readable.
    device->setIncomingCRC(true);
    ASSERT_EQ(::write(peer->master(), "$01AR1234567800\r", 16), 16);
    // Exactly two errors in all, so the silent controller above added none and each bad frame gave
    // one.
    ASSERT_TRUE(processEventsUntil([&] { return errors.size() == 2; }));
    EXPECT_EQ(errors.last(), "[33] Bad CRC $01AR******7800");
}

// The line unplugged: told at once. A card handed over meanwhile gets one [04] and ends as
// NOANSWER; nothing is logged as sent. When the line is back that is told too, and cards pass.
TEST_F(TurnstylerOnLine, LostLineIsToldAtOnceAndComesBack)
{
    ASSERT_EQ(runner->command("unplug"), "unplugged");
    ASSERT_TRUE(processEventsUntil([&] { return !errors.isEmpty(); }, 2000));
    // Only the beginning is compared, as the text in the brackets gives the cause and may differ
    // between systems.
    EXPECT_TRUE(errors.last().startsWith(QStringLiteral("[04] Порт отключен: COM6 ("))) << errors.join('\n').toStdString();
    // Cleared so that the exact comparison below counts only the errors caused by the card.
    errors.clear();
    device->protocolIn(QStringLiteral("$01AR12345678"));
    ASSERT_TRUE(processEventsUntil([&] { return device->queue().items().empty(); }, 5000)) << asked.join('\n').toStdString();
    EXPECT_EQ(asked, QStringList({ "01A 12345678 NEW 0", "01A 12345678 NOANSWER 3" }));
    EXPECT_EQ(errors, QStringList { QStringLiteral("[04] Порт не открыт или не назначен") });
    EXPECT_TRUE(logs.filter(QStringLiteral("%Отправлено на порт%")).isEmpty()) << logs.join('\n').toStdString();

    replug();
    // The card must wait for this message: a frame sent before the component has reopened the port
    // could go unread.
    ASSERT_TRUE(processEventsUntil([&] { return logs.contains(QStringLiteral("Порт снова открыт: COM6")); }, 5000));
    // The clock is stopped only now. Stopped earlier, it would have kept the first card from ever
    // reaching NOANSWER. The queue is empty at this point, so no item carries a time from the old
    // clock.
    device->setClock([] { return int64_t(0); });
    ASSERT_EQ(runner->command("card 01A 87654321"), "ok");
    ASSERT_TRUE(processEventsUntil([&] { return asked.contains("01A 87654321 FINISH 2"); })) << asked.join('\n').toStdString();
}

// A DelphiScript procedure bound to OnCheckSQL decides through its by-reference AResult.
TEST_F(TurnstylerOnLine, ScriptHandlerAnswersByReference)
{
    vcl::registerComponentClasses();
    initializeDeviceUnits(QStringLiteral("vmo_devices"), DeviceBuild::Vmo);
    // A guard, so that the units are finalized even when an ASSERT leaves the test early. It is
    // declared before the scripter and therefore destroyed after it, while the classes the script
    // uses are still registered.
    struct Units {
        ~Units() { finalizeDeviceUnits(QStringLiteral("vmo_devices")); }
    } units;
    // Without the native handler the decision can come only from the script, and asked stays empty
    // in this test.
    device->OnCheckSQL.clear();
    script::Scripter s;
    ASSERT_TRUE(s.SetLanguage(QStringLiteral("DelphiScript")));
    s.AddItem(QStringLiteral("Gate"), true, rtti::VarFromObject(device.get()));
    s.setScriptText(QStringLiteral("var Steps;\n"
                                   "procedure GateCheckSQL(Sender: TObject; Device, Cardnumber, Status: Variant; Img: TBitmap;\n"
                                   "  AIndex: Variant; var AResult: Variant);\n"
                                   "begin\n"
                                   "  Steps := Steps + 1;\n"
                                   "  if (AIndex = 0) and (Cardnumber = '13') then AResult := 0 else AResult := 1;\n"
                                   "end;\n"
                                   "begin Steps := 0; end."));
    s.bindEvent(device.get(), QStringLiteral("OnCheckSQL"), QStringLiteral("GateCheckSQL"), true);
    // Runs the main block, which sets Steps to 0, before a card can call the handler that adds to
    // it.
    s.Run();
    s.setLinkEvents(true);

    ASSERT_EQ(runner->command("card 01A 13"), "ok");
    ASSERT_TRUE(processEventsUntil([&] { return !simCommands().empty(); })) << (errors + events).join('\n').toStdString();
    EXPECT_EQ(simCommands()[0], "$01A00064") << "the script refused the card";
    ASSERT_EQ(runner->command("card 01A 77"), "ok");
    ASSERT_TRUE(processEventsUntil([&] { return simCommands().size() >= 2; }));
    EXPECT_EQ(simCommands()[1], "$01A10366") << "the script accepted the card";
    ASSERT_TRUE(processEventsUntil([&] { return device->queue().items().empty(); }));
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

TEST_F(TurnstylerOnLine, PollFromScriptAndNoPort)
{
    device->protocolIn(QStringLiteral("$000900"));
    // Both controllers were already listed, so the count has to stay at 2: their answers must not
    // add them a second time. One command is enough for the poll, and it goes out as the given
    // text with its checksum 1D appended.
    ASSERT_TRUE(processEventsUntil([&] { return device->deviceList()->count() == 2 && events.contains("COME 01D NOCARDNUMBER Wait-Card"); }));
    EXPECT_EQ(simCommands(), std::vector<std::string>({ "$0009001D" }));
    port->close();
    // With the port closed the call reports failure both ways, by its result and through OnError.
    EXPECT_FALSE(device->checkStatusAll()) << "nothing was written";
    EXPECT_EQ(errors.last(), "[04] Порт не открыт или не назначен");
    EXPECT_FALSE(device->connected());
}

// TSwitchDevice against relay controllers of the simulator: a request switches relay 8 on
// until a time two seconds ahead, the script consents to each step, and the controller's
// relay ends where it began; a controller that never answers is reported.
class SwitchOnLine : public ::testing::Test {
protected:
    void SetUp() override
    {
        devicesTestApp();
        ASSERT_TRUE(dir.isValid());
        qputenv("VELMORA_DEVDIR", dir.path().toLocal8Bit());
        std::string error;
        peer = sim::PtyPeer::open("COM8", dir.path().toStdString(), &error);
        ASSERT_TRUE(peer) << error;
        model = std::make_unique<vsim::EntranceDevice>(std::vector<std::string> { "05R" });
        runner = std::make_unique<sim::Runner>(*peer, *model, faults, sim::RunnerOptions {});
        ASSERT_TRUE(runner->start(&error)) << error;
        port = std::make_unique<comport::TComPort>();
        port->setPort(QStringLiteral("COM8"));
        port->open();
        device = std::make_unique<TSwitchDevice>();
        device->setComPort(port.get());
        device->setTimerIntervals(50, 600000);
        // Device and relay are joined without a space, then come the wanted state, the state of
        // the device and the step: "05R8 ON OFF 0" asks to switch on a relay that is off. Every
        // step is consented to.
        device->OnCheckSQL = [this](QObject*&, Variant& dev, Variant& relay, Variant& st, Variant& sd, Variant& step, Variant& result) {
            asked << QStringLiteral("%1%2 %3 %4 %5").arg(dev.toString(), relay.toString(), st.toString(), sd.toString()).arg(step.toInt());
            result = Variant(1);
        };
        device->OnNewItem = [this](QObject*&, Variant& dev, Variant& relay, Variant&, Variant&, Variant& wanted) {
            newItems << dev.toString() + relay.toString() + " " + wanted.toString();
        };
        device->OnError = [this](QObject*&, QString& s) { errors << s; };
    }
    void TearDown() override
    {
        // The same order as in the turnstile fixture: the device before the port it points to, the
        // runner before the line it drives.
        device.reset();
        port.reset();
        runner.reset();
        peer.reset();
        qunsetenv("VELMORA_DEVDIR");
    }
    // Counts whole lines only: a match must end in a newline and start the text or follow one. In
    // "$05R9007A\n$05R8007B\n$05R8007B\n" the frame $05R8007B is found at 10 and 20, which gives
    // 2.
    int sent(const std::string& frame)
    {
        const std::string all = runner->command("commands");
        int n = 0;
        for (size_t at = all.find(frame + "\n"); at != std::string::npos; at = all.find(frame + "\n", at + 1))
            n += at == 0 || all[at - 1] == '\n';
        return n;
    }

    QTemporaryDir dir;
    std::unique_ptr<sim::PtyPeer> peer;
    sim::FaultPlan faults;
    std::unique_ptr<vsim::EntranceDevice> model;
    std::unique_ptr<sim::Runner> runner;
    std::unique_ptr<comport::TComPort> port;
    std::unique_ptr<TSwitchDevice> device;
    // Read by the function given to setClock, so a test moves the device's time by assigning to
    // it.
    QDateTime clock;
    QStringList asked, newItems, errors;
};

TEST_F(SwitchOnLine, RelayOnUntilItsTimeThenOff)
{
    // The device's clock stands still until the relay is on and the line quiet, then jumps past
    // the switch-off time: a slow line neither cuts the time short nor counts as a silent one.
    QDateTime now = QDateTime::currentDateTime();
    // Milliseconds are cut off because the request carries whole seconds only. The switch-off time
    // is then exactly two seconds after the clock, not a fraction less.
    now.setTime(QTime(now.time().hour(), now.time().minute(), now.time().second()));
    clock = now;
    device->setClock([this] { return clock; });
    // The relay digit runs straight into the year, with no separator between them.
    device->protocolIn(QStringLiteral("$05RN8") + now.addSecs(2).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
    // Looked up afresh at each check and not kept, because the queue may drop or replace its items
    // while events are processed. A null result means there is no such item at the moment.
    const auto relay8 = [&]() -> const SwitchItem* {
        for (const auto& item : device->queue().items())
            if (item->device == QLatin1String("05R") && item->relay == QLatin1String("8"))
                return item.get();
        return nullptr;
    };
    // The relay being on in the simulator is not enough. The component must also have learned it
    // and owe or await no report, or the jump of the clock would make a pending answer look
    // overdue. In "1000" relay 8 is the leftmost character.
    ASSERT_TRUE(processEventsUntil([&] {
        const SwitchItem* item = relay8();
        return model->controllers()["05R"].relays == "1000" && item && item->statusDevice == QLatin1String("ON") && !item->awaitingReport
            && device->queue().owedReportCount() == 0;
    })) << asked.join('\n').toStdString();
    EXPECT_TRUE(asked.contains("05R8 ON OFF 0"));
    EXPECT_FALSE(asked.contains("05R8 ON ON 2")) << "not before its time";
    EXPECT_TRUE(newItems.contains("05R7 OFF")) << "the other relays of the report are offered as new items";
    // One second past the switch-off time, which was set two seconds ahead.
    clock = now.addSecs(3);
    ASSERT_TRUE(processEventsUntil([&] { return model->controllers()["05R"].relays == "0000"; }, 10000)) << asked.join('\n').toStdString();
    EXPECT_TRUE(asked.contains("05R8 ON ON 2"));
    // The same frame switches the relay on and off, so the number sent matters: one command too
    // many would turn it back again.
    EXPECT_EQ(sent("$05R8007B"), 2) << "one command to switch on, one to switch off";
    EXPECT_GE(sent("$05R9007A"), 1) << "the new device was polled";
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    // One item for each of the four relays in the controller's report, though only relay 8 was
    // requested.
    EXPECT_EQ(device->stackItemsCount(), 4);
    EXPECT_TRUE(device->stackItemGetValue(0, QStringLiteral("Device")).isNull());
}

TEST_F(SwitchOnLine, SilentControllerAndNoPort)
{
    // Unplugged and back is told at once, without a code, as the switch's errors are.
    QStringList logs;
    device->OnLog = [&](QObject*&, QString& s) { logs << s; };
    ASSERT_EQ(runner->command("unplug"), "unplugged");
    ASSERT_TRUE(processEventsUntil([&] { return !errors.isEmpty(); }, 2000));
    EXPECT_TRUE(errors.last().startsWith(QStringLiteral("Порт отключен: COM8 ("))) << errors.join('\n').toStdString();
    // Runner first, then peer, and both before reopening, so that the name COM8 is free again. The
    // model stays and keeps its controller.
    runner.reset();
    peer.reset();
    std::string error;
    peer = sim::PtyPeer::open("COM8", dir.path().toStdString(), &error);
    ASSERT_TRUE(peer) << error;
    runner = std::make_unique<sim::Runner>(*peer, *model, faults, sim::RunnerOptions {});
    ASSERT_TRUE(runner->start(&error)) << error;
    ASSERT_TRUE(processEventsUntil([&] { return logs.contains(QStringLiteral("Порт снова открыт: COM8")); }, 5000));
    // The message about the lost line is dropped, so that the errors checked from here on belong
    // to the silent controller.
    errors.clear();

    ASSERT_EQ(runner->command("offline 05R"), "ok");
    // A switch-off time this far away cannot be reached, so only the controller's silence can end
    // the request.
    device->protocolIn(QStringLiteral("$05RN62099-01-01 00:00:00"));
    ASSERT_TRUE(processEventsUntil([&] { return errors.contains("Device 05R does not working"); }, 6000)) << asked.join('\n').toStdString();
    EXPECT_TRUE(asked.contains("05R6 ON NOTINLINE 3"));
    port->close();
    errors.clear();
    EXPECT_FALSE(device->relay(QStringLiteral("05R"), QStringLiteral("6")));
    // Exactly one error for the refused call, in the same words the turnstile uses but without its
    // [04].
    EXPECT_EQ(errors, QStringList { QStringLiteral("Порт не открыт или не назначен") });
}

// Checks that the names scripts rely on appear when the units are initialized and go when they are
// finalized. The registry is one object for the whole process, so whatever stayed behind would be
// seen by later tests.
TEST(DevicePackages, UnitsRegisterWithTheirModuleAndGoAway)
{
    devicesTestApp();
    vcl::registerComponentClasses();
    rtti::Registry& r = rtti::Registry::instance();
    initializeDeviceUnits(QStringLiteral("vmo_devices"), DeviceBuild::Vmo);
    const rtti::ClassInfo* cls = r.findClass(QStringLiteral("TTurnStylerDevice"));
    ASSERT_NE(cls, nullptr);
    EXPECT_NE(r.findClass(QStringLiteral("TComPort")), nullptr) << "the serial-port units start with the devices";
    // Names are compared without regard to case, as Pascal scripts may write them either way.
    for (const char* name : { "p_hw_FindDevice", "p_hw_FindDeviceByRelay", "p_hw_SendComCommand", "p_hw_CheckStatus", "p_hw_ProtocolIn",
                              "p_hw_relay", "p_hw_CheckStatusAll", "Connected" })
        EXPECT_TRUE(r.methodNames(cls).contains(QLatin1String(name), Qt::CaseInsensitive)) << name;
    const rtti::ClassInfo* relays = r.findClass(QStringLiteral("TSwitchDevice"));
    ASSERT_NE(relays, nullptr);
    for (const char* name : { "p_hw_checktimeout", "StackItemsCount", "StackItemGetValue", "StackItemSetValue" })
        EXPECT_TRUE(r.methodNames(relays).contains(QLatin1String(name), Qt::CaseInsensitive)) << name;
    for (const char* name : { "TCheckSQLDevice", "TCheckStatusDevice", "TGetImg", "TLogEvent", "TCheckSQL", "TCheckEvent", "TCheckStatusSwitch" })
        EXPECT_TRUE(r.eventType(QLatin1String(name))) << name;
    for (const char* name : { "vmoNone", "vmoServer", "VmoClient", "vmolog", "vmoError", "VmoState" })
        EXPECT_NE(r.findGlobal(QLatin1String(name)), nullptr) << name;
    for (const char* name : { "TDeviceConnector", "TTurnStylerDeviceD24", "TTurnStyler", "TTurnStylerList", "TTurnStylerItem" })
        EXPECT_NE(r.findClass(QLatin1String(name)), nullptr) << name;
    // From here cls and relays must not be used, since the classes they describe have been
    // withdrawn.
    finalizeDeviceUnits(QStringLiteral("vmo_devices"));
    EXPECT_EQ(r.findClass(QStringLiteral("TTurnStylerDevice")), nullptr);
    for (const char* name : { "TDeviceConnector", "TTurnStylerDeviceD24", "TTurnStyler" })
        EXPECT_EQ(r.findClass(QLatin1String(name)), nullptr) << name;
    EXPECT_EQ(r.findGlobal(QStringLiteral("DoorDelay")), nullptr);
    EXPECT_EQ(r.findClass(QStringLiteral("TSwitchDevice")), nullptr);
    EXPECT_EQ(r.findGlobal(QStringLiteral("vmolog")), nullptr);
    // The serial-port units came in with the devices and have to leave with them.
    EXPECT_EQ(r.findClass(QStringLiteral("TComPort")), nullptr);
}

} // namespace
} // namespace vmo::devices
