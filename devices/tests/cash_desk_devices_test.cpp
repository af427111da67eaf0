// The cash-desk components on a real port: TScalesDevice against the scale model and TBankPos
// against the card terminal model, each on a pseudo-terminal in this process and read through
// TComPort; and both package builds registering their units and palette entries.

#include "devices/bank/bank_pos_device.h"
#include "devices/register_devices.h"
#include "devices/scales/scales_device.h"
#include "devices/scales/scales_protocol.h"
#include "devices/tests/devices_test_app.h"

#include "platform/comport/com_port.h"
#include "platform/rtti/registration.h"
#include "platform/rtti/registry.h"
#include "platform/vcl/binding_types.h"
#include "platform/vcl/palette.h"
#include "platform/vcl/strings.h"
#include "tools/simulators/simcore/device_runner.h"
#include "tools/simulators/vsim-ecr/terminal_model.h"
#include "tools/simulators/vsim-scales/scale_model.h"
#include "platform/base/testing/event_wait.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTimer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace vmo::devices {
namespace {

using test::devicesTestApp;

using vmo::test_events::processEventsUntil;

// One simulated device on a pseudo-terminal published as COM7, and a port open on it.
class OnLine : public ::testing::Test {
protected:
    // Builds the line from the far end: the directory variable, the pseudo-terminal, the runner
    // that plays the model on it, and last the port. VELMORA_DEVDIR names the directory COM7 is
    // published in, so it has to be set before a port opens. The port only gets its name here; the
    // derived fixtures connect through their component. The model is passed by reference and has
    // to outlive the runner.
    void start(sim::DeviceModel& model)
    {
        devicesTestApp();
        ASSERT_TRUE(dir.isValid());
        qputenv("VELMORA_DEVDIR", dir.path().toLocal8Bit());
        std::string error;
        peer = sim::PtyPeer::open("COM7", dir.path().toStdString(), &error);
        ASSERT_TRUE(peer) << error;
        runner = std::make_unique<sim::Runner>(*peer, model, faults, sim::RunnerOptions {});
        ASSERT_TRUE(runner->start(&error)) << error;
        port = std::make_unique<comport::TComPort>();
        port->setPort(QStringLiteral("COM7"));
    }
    // Takes the line down from the near end, with the runner before the peer it works on. It does
    // no harm on a fixture that was never started or is already down, which the tests that loop
    // over scale types rely on.
    void TearDown() override
    {
        port.reset();
        runner.reset();
        peer.reset();
        qunsetenv("VELMORA_DEVDIR");
    }

    QTemporaryDir dir;
    std::unique_ptr<sim::PtyPeer> peer;
    sim::FaultPlan faults;
    std::unique_ptr<sim::Runner> runner;
    std::unique_ptr<comport::TComPort> port;
};

// Has no SetUp of its own: each test calls use() with the type it needs. To change type within a
// test, call TearDown first.
class ScalesOnLine : public OnLine {
protected:
    // Starts a model and a driver of the same type and profile. Assigning model destroys the
    // previous one, so the runner playing it must be gone by then.
    void use(int type, ScalesProfile profile = ScalesProfile::Full)
    {
        model = std::make_unique<vsim::ScaleModel>(type, profile == ScalesProfile::Old, std::chrono::milliseconds(50));
        start(*model);
        scales = std::make_unique<TScalesDevice>(profile, nullptr);
        scales->setComPort(port.get());
        scales->setScalesType(type);
        // Language 2 gives the English texts the tests compare with, such as "Scales are
        // overvalue!"; language 1 gives the Ukrainian ones.
        scales->setIdLang(2);
        // The handlers are in place before the connection is made, so the reason for a failed
        // connection is in errors when the ASSERT prints it.
        scales->OnError = [this](QObject*&, QString& s) { errors << s; };
        scales->OnLog = [this](QObject*&, QString& s) { logs << s; };
        scales->OnWeight = [this](QObject*&, int& w) { weights << w; };
        scales->setUpComport();
        ASSERT_TRUE(scales->setConnection(true)) << errors.join('\n').toStdString();
    }
    // The driver goes before the port it was given. In tests that handed the driver to a timer the
    // pointer is already empty and the reset does nothing.
    void TearDown() override
    {
        scales.reset();
        OnLine::TearDown();
    }

    // Members of a derived class are destroyed before those of its base, so without TearDown the
    // model would go while the base's runner still plays it. TearDown ends the runner first.
    std::unique_ptr<vsim::ScaleModel> model;
    std::unique_ptr<TScalesDevice> scales;
    QStringList errors, logs;
    QList<int> weights;
};

TEST_F(ScalesOnLine, BlockingReadOfEachFamily)
{
    // Binary, handshake, fixed-length and streaming families; the older build's type 2.
    const std::pair<int, ScalesProfile> families[] = {
        { 1, ScalesProfile::Full }, { 2, ScalesProfile::Full }, { 3, ScalesProfile::Full }, { 7, ScalesProfile::Full }, { 2, ScalesProfile::Old },
    };
    for (const auto& [type, profile] : families) {
        SCOPED_TRACE(type);
        // Called by hand so that every round starts with a new line and model. In the first round
        // there is nothing to take down, and after the last one GoogleTest calls it as usual.
        TearDown();
        errors.clear();
        weights.clear();
        use(type, profile);
        model->setWeight(1250);
        QElapsedTimer t;
        t.start();
        EXPECT_EQ(scales->getWeight(false), 1250);
        EXPECT_LT(t.elapsed(), 2000) << "the call returns as soon as the weight is there";
        // The weight comes both as the call's answer and through OnWeight, exactly once, for the
        // streaming family too.
        EXPECT_EQ(weights, QList<int>({ 1250 }));
        EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    }
}

TEST_F(ScalesOnLine, ImmediateSilentAndPolled)
{
    use(2);
    model->setWeight(700);
    // Immediate: 0 at once, the weight arrives later through OnWeight.
    EXPECT_EQ(scales->getWeight(true), 0);
    // The weight arrives through events, so nothing would reach OnWeight unless the test lets them
    // run.
    ASSERT_TRUE(processEventsUntil([&] { return !weights.isEmpty(); }));
    EXPECT_EQ(scales->lastWeight(), 700);

    // A silent scale: the blocking call gives up after its window with LastWeight (0).
    ASSERT_EQ(runner->command("silent"), "silent");
    QElapsedTimer t;
    t.start();
    // The 700 read before is not handed back: a new read starts from 0, and 0 is what remains when
    // nothing arrives.
    EXPECT_EQ(scales->getWeight(false), 0);
    // The two bounds bracket a window of about three seconds, with a little slack below for timer
    // precision and more above for a slow machine.
    EXPECT_GE(t.elapsed(), 2900);
    EXPECT_LT(t.elapsed(), 4500);

    // Polling: new weights come by themselves; the handler calling GetWeight is not re-entered.
    ASSERT_EQ(runner->command("weight 900"), "weight 900");
    // -2 means that the handler has not run. getWeight itself can give 0, a weight or -1 for a
    // lost port, so the marker cannot be mistaken for an answer. It also limits the nested call to
    // the first weight.
    int nested = -2;
    scales->OnWeight = [&](QObject*&, int& w) {
        weights << w;
        if (nested == -2)
            nested = scales->getWeight(true);
    };
    scales->setSendInterval(100);
    ASSERT_TRUE(processEventsUntil([&] { return weights.contains(900); }, 5000));
    EXPECT_NE(nested, -2);
    // Polling is switched off before the test ends, because the handler refers to the local nested
    // while the driver lives on until TearDown.
    scales->setSendInterval(-1);
}

TEST_F(ScalesOnLine, OverloadIsReportedNotWeighed)
{
    use(2);
    ASSERT_EQ(runner->command("overload"), "overload");
    // 0 alone looks like an empty platform. What tells an overload apart is the error, with
    // OnWeight staying silent.
    EXPECT_EQ(scales->getWeight(false), 0);
    EXPECT_TRUE(errors.contains(QStringLiteral("[2] Scales are overvalue!"))) << errors.join('\n').toStdString();
    EXPECT_TRUE(weights.isEmpty());
    vcl::StringList names;
    scales->getScalesList(&names);
    EXPECT_EQ(names.count(), 9);
}

// A streaming scale repeats a frame it cannot read every period: the error is told once, in
// the language chosen, until a weight is read; then again when the next bad frame comes.
TEST_F(ScalesOnLine, RepeatedReadingErrorIsToldOnceInTheLanguageChosen)
{
    use(7);
    scales->setIdLang(1);
    ASSERT_EQ(runner->command("garble"), "garble");
    // At an interval of 20 ms the 600 ms below leave room for some thirty polls of a scale that
    // keeps sending bad frames, and still errors may hold only one entry.
    scales->setSendInterval(20);
    QElapsedTimer t;
    t.start();
    ASSERT_TRUE(processEventsUntil([&] { return t.elapsed() > 600; }, 2000));
    EXPECT_EQ(errors.size(), 1) << errors.join('\n').toStdString();
    // value(0) gives an empty text for an empty list, so this line fails cleanly even when no
    // error was told.
    EXPECT_TRUE(errors.value(0).startsWith(QStringLiteral("[5] Вага не є числом: "))) << errors.join('\n').toStdString();
    ASSERT_EQ(runner->command("weight 500"), "weight 500");
    // A weight that could be read arms the report again, which is why the next bad frame brings
    // the second error.
    ASSERT_TRUE(processEventsUntil([&] { return weights.contains(500); }));
    ASSERT_EQ(runner->command("garble"), "garble");
    ASSERT_TRUE(processEventsUntil([&] { return errors.size() == 2; }));
    scales->setSendInterval(-1);
    // The framing handlers say what they read, as the first software did.
    EXPECT_FALSE(logs.filter(QStringLiteral("[01] Start read from port ")).isEmpty());
    EXPECT_FALSE(logs.filter(QStringLiteral("[02] Stop read from port ")).isEmpty());
    // Every message in every language.
    for (int number = 1; number <= 9; ++number)
        for (int lang = 0; lang <= 2; ++lang)
            EXPECT_FALSE(scalesMessage(number, lang).isEmpty()) << number << " " << lang;
    // Languages run from 0 to 2. The first number past them gives an empty text, not the text of
    // another language.
    EXPECT_TRUE(scalesMessage(5, 3).isEmpty());
}

// The scale unplugged while GetWeight waits for it: told at once, and the call answers -1 (no
// weight) at once instead of 0 (an empty platform) after its window; back when it is back.
TEST_F(ScalesOnLine, LostPortIsToldAtOnce)
{
    use(2);
    ASSERT_EQ(runner->command("silent"), "silent");
    // The timer can fire only because the blocking call keeps events running while it waits, so
    // the unplugging happens in the middle of the read.
    QTimer::singleShot(200, [this] { runner->command("unplug"); });
    QElapsedTimer t;
    t.start();
    EXPECT_EQ(scales->getWeight(false), -1);
    // A silent scale holds the call for at least 2900 ms in the test above, so an end before 2500
    // ms shows that the loss of the port ended it and not the window.
    EXPECT_LT(t.elapsed(), 2500);
    ASSERT_FALSE(errors.isEmpty());
    EXPECT_TRUE(errors.last().startsWith(QStringLiteral("[8] Scales port lost: COM7 ("))) << errors.join('\n').toStdString();
    // As long as the port is gone, a new call gives -1 as well, so a caller can tell "no weight"
    // from "nothing on the platform".
    EXPECT_EQ(scales->getWeight(false), -1);

    // Plugs the scale back in under the same name, with the same model. The runner goes before the
    // peer it works on. Nothing here calls setConnection again: the driver has to find the port by
    // itself and log message 9.
    runner.reset();
    peer.reset();
    std::string error;
    peer = sim::PtyPeer::open("COM7", dir.path().toStdString(), &error);
    ASSERT_TRUE(peer) << error;
    runner = std::make_unique<sim::Runner>(*peer, *model, faults, sim::RunnerOptions {});
    ASSERT_TRUE(runner->start(&error)) << error;
    ASSERT_TRUE(processEventsUntil([&] { return logs.contains(QStringLiteral("[9] Scales port open again: COM7")); }, 5000))
        << logs.join('\n').toStdString();
    // The model was silenced before it was unplugged. A weight command makes it answer again, as
    // in the polling test.
    ASSERT_EQ(runner->command("weight 300"), "weight 300");
    EXPECT_EQ(scales->getWeight(false), 300);
}

// Freed by a timer while GetWeight waits (a form closed meanwhile): the call returns without
// touching the freed object.
TEST_F(ScalesOnLine, FreedWhileWaiting)
{
    for (const int type : { 2, 7 }) {
        SCOPED_TRACE(type);
        TearDown();
        use(type);
        ASSERT_EQ(runner->command("silent"), "silent");
        // The timer's lambda now owns the driver, and TearDown finds an empty pointer. The answer
        // -1 must come from the call's own stack, since the object is gone when the wait ends.
        TScalesDevice* raw = scales.release();
        QTimer::singleShot(100, [raw] { vcl::freeObject(raw); });
        EXPECT_EQ(raw->getWeight(false), -1);
    }
}

// TBankPos, driven over a serial line, is a different class from TBankPOS, the terminal over
// automation; only the case of the last letters tells them apart.
class TerminalOnLine : public OnLine {
protected:
    void SetUp() override
    {
        start(terminal);
        pos = std::make_unique<TBankPos>();
        pos->setPosType(2);
        pos->setComPort(port.get());
        // Answer codes are given as lists in which each code ends with a semicolon: "00" approves,
        // "05" and "51" are errors.
        pos->setCodeOk(QStringLiteral("00;"));
        pos->setCodeError(QStringLiteral("05;51;"));
        // Supplies the amount the terminal asks for. The 1250 set here comes back as "AMOUNT 1250"
        // in the model's list of answers.
        pos->OnRequestAmount = [](QObject*&, int& amount, int&, bool& apply) {
            amount = 1250;
            apply = true;
        };
        // Records each step and agrees only to START and GET; at the other steps apply keeps the
        // value it came with. The handler receives the full card number, unlike the log.
        pos->OnRequestOperation = [this](QObject*&, QString& card, QString&, QString&, QString&, QString&, QString&, bool& apply,
                                         QString& status, QString&, QString&) {
            statuses << status;
            cards << card;
            if (status == QLatin1String("START") || status == QLatin1String("GET"))
                apply = true;
        };
        pos->OnLog = [this](QObject*&, QString& s) { logs << s; };
        ASSERT_TRUE(pos->setConnection(true));
    }
    // The component goes before the port it uses, which the base frees.
    void TearDown() override
    {
        pos.reset();
        OnLine::TearDown();
    }

    // As a member of the derived class, the model would be destroyed before the base's runner;
    // TearDown ends the runner in time.
    vsim::TerminalModel terminal;
    std::unique_ptr<TBankPos> pos;
    QStringList statuses, cards, logs;
};

TEST_F(TerminalOnLine, PaymentDialogueToTheEnd)
{
    ASSERT_EQ(runner->command("pay"), "amount requested");
    ASSERT_TRUE(processEventsUntil([&] { return statuses.contains(QStringLiteral("FINISH")); })) << statuses.join(' ').toStdString();
    // The whole list is compared, so a missing, repeated or reordered step fails. FINISH comes
    // last, which is why the wait above looks for it.
    EXPECT_EQ(statuses, QStringList({ "WAIT", "WAIT", "START", "GET", "OK", "FINISH" }));
    EXPECT_TRUE(cards.contains(QStringLiteral("4111111111111111")));
    EXPECT_EQ(runner->command("answers"), "ACK\nAMOUNT 1250\nACK\nACK");
    for (const QString& line : logs)
        EXPECT_FALSE(line.contains(QStringLiteral("4111111111111111"))) << line.toStdString();
}

TEST_F(TerminalOnLine, TerminalHangingMidPaymentIsNeverApproved)
{
    ASSERT_EQ(runner->command("silent"), "silent");
    pos->setTimerInterval(20);
    // The time-out itself is counted on a fake clock in the session's tests; here the amount
    // went out and the payment waits, never approved.
    ASSERT_EQ(runner->command("pay"), "amount requested");
    // In the normal dialogue the first two steps are both WAIT. With the terminal silent the
    // payment gets that far and no further.
    ASSERT_TRUE(processEventsUntil([&] { return statuses.size() >= 2; }));
    EXPECT_EQ(pos->waitingState(), QStringLiteral("WAIT"));
    EXPECT_FALSE(statuses.contains(QStringLiteral("OK")));
    // The port goes away mid-dialogue: nothing crashes, nothing more is written.
    port->close();
    // The tick is called by hand, so the session meets the closed port right here and not at some
    // later moment of its timer.
    pos->session().tick();
    EXPECT_FALSE(statuses.contains(QStringLiteral("OK")));
}

// The terminal unplugged while the payment waits: told at once, not at the wait's end.
TEST_F(TerminalOnLine, LostPortIsToldAtOnce)
{
    QStringList errors;
    pos->OnError = [&](QObject*&, QString& s) { errors << s; };
    pos->setIdLang(2);
    ASSERT_EQ(runner->command("silent"), "silent");
    ASSERT_EQ(runner->command("pay"), "amount requested");
    // Unplugging waits until the payment is under way; otherwise the test could lose the port
    // before the dialogue had begun.
    ASSERT_TRUE(processEventsUntil([&] { return pos->waitingState() == QLatin1String("WAIT"); }));
    ASSERT_EQ(runner->command("unplug"), "unplugged");
    ASSERT_TRUE(processEventsUntil([&] { return !errors.isEmpty(); }, 2000));
    EXPECT_TRUE(errors.last().startsWith(QStringLiteral("[9] Terminal port lost: COM7 ("))) << errors.join('\n').toStdString();
}

TEST(CashDeskPackages, BothBuildsRegisterCountedAndPutTheirPalette)
{
    devicesTestApp();
    vcl::registerComponentClasses();
    rtti::Registry& r = rtti::Registry::instance();
    // Gives an empty list for a class that is not registered. A check that a method is absent
    // therefore proves something only beside one that finds other methods of the same class.
    const auto methods = [&](const char* cls) {
        const rtti::ClassInfo* c = r.findClass(QString::fromLatin1(cls));
        return c ? r.methodNames(c) : QStringList();
    };
    {
        // The module is initialized twice on purpose. The calls are counted, so it takes two
        // finalizations below before the classes go.
        initializeDeviceUnits(QStringLiteral("vmo_devices"), DeviceBuild::Vmo);
        initializeDeviceUnits(QStringLiteral("vmo_devices"), DeviceBuild::Vmo);
        ASSERT_NE(r.findClass(QStringLiteral("TScalesDevice")), nullptr);
        for (const char* m : { "Init", "IsInit", "Connect", "Purchase", "PurchaseReturn", "XReport", "ZReport", "DeviceInfo", "Test" })
            EXPECT_TRUE(methods("TBankPOS").contains(QLatin1String(m), Qt::CaseInsensitive)) << m;
        EXPECT_FALSE(methods("TBankPOS").contains(QStringLiteral("SetUpComport"), Qt::CaseInsensitive));
        for (const char* m : { "IsConnected", "SetConnection", "GetScalesList", "GetWeight", "SetUpComport" })
            EXPECT_TRUE(methods("TScalesDevice").contains(QLatin1String(m), Qt::CaseInsensitive)) << m;
        for (const char* e : { "TWeightEvent", "TStatusEvent", "TLogEvent" })
            EXPECT_TRUE(r.eventType(QLatin1String(e))) << e;
        {
            // The scope ties the palette entries to the module, which lets unregisterModule remove
            // them together further down.
            rtti::ModuleScope scope(QStringLiteral("vmo_devices"));
            vcl::RegisterComponents(QStringLiteral("Devices"), paletteClasses(DeviceBuild::Vmo));
        }
        QStringList onPalette;
        for (const vcl::PaletteEntry& e : vcl::ComponentPalette::instance().entries(QStringLiteral("Devices")))
            onPalette << e.className;
        // The list is compared as a whole, so the order on the palette counts and not just the set
        // of classes.
        EXPECT_EQ(onPalette, QStringList({ "TSwitchDevice", "TTurnStyler", "TTurnStylerDevice", "TDeviceConnector", "TTurnStylerDeviceD24", "TScalesDevice", "TBankPOS" }));
        // The entries are removed while the module is still registered, since its id is looked up
        // by name.
        vcl::ComponentPalette::instance().unregisterModule(r.moduleId(QStringLiteral("vmo_devices")));
        // The first of two finalizations keeps everything; the second removes it.
        finalizeDeviceUnits(QStringLiteral("vmo_devices"));
        EXPECT_NE(r.findClass(QStringLiteral("TScalesDevice")), nullptr);
        finalizeDeviceUnits(QStringLiteral("vmo_devices"));
        EXPECT_EQ(r.findClass(QStringLiteral("TScalesDevice")), nullptr);
        EXPECT_EQ(r.findClass(QStringLiteral("TBankPOS")), nullptr);
        EXPECT_FALSE(r.eventType(QStringLiteral("TWeightEvent")));
        EXPECT_FALSE(r.eventType(QStringLiteral("TStatusEvent")));
    }
    {
        // Starts only after the first build is gone completely, because both builds register a
        // class named TScalesDevice.
        initializeDeviceUnits(QStringLiteral("vmi_devices"), DeviceBuild::Vmi);
        for (const char* m : { "IsConnected", "SetConnection", "GetPosList", "SetUpComport" })
            EXPECT_TRUE(methods("TBankPos").contains(QLatin1String(m), Qt::CaseInsensitive)) << m;
        EXPECT_FALSE(methods("TBankPos").contains(QStringLiteral("Init"), Qt::CaseInsensitive)) << "no bank terminal over automation";
        EXPECT_TRUE(r.eventType(QStringLiteral("TRequestOperation")));
        // The older scales driver.
        const rtti::ClassInfo* cls = r.findClass(QStringLiteral("TScalesDevice"));
        ASSERT_NE(cls, nullptr);
        // Made without a profile, the driver takes the one of the build initialized, here Old. The
        // scale fixtures above pass the profile explicitly and so do not depend on this shared
        // state.
        TScalesDevice made;
        EXPECT_EQ(made.profile(), ScalesProfile::Old);
        finalizeDeviceUnits(QStringLiteral("vmi_devices"));
        EXPECT_EQ(r.findClass(QStringLiteral("TBankPos")), nullptr);
        EXPECT_FALSE(r.eventType(QStringLiteral("TRequestAmount")));
    }
}

} // namespace
} // namespace vmo::devices
