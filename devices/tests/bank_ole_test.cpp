// TBankPOS against vsim-bankole on a private session bus: every PosType approving, declining
// and hanging; the library 3 answer fields and code texts; a library that cannot be created;
// card numbers masked in the log.

#include "devices/bank/bank_ole_device.h"
#include "devices/bank/ole_libraries.h"
#include "devices/tests/devices_test_app.h"

#include "platform/automation/automation_error.h"
#include "platform/automation/create_ole_object.h"
#include "platform/automation/testing/private_session_bus.h"
#include "platform/vcl/component.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QTimer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace vmo::devices {
namespace {

using test::devicesTestApp;

TEST(BankOleFields, ParseBlueAndCodeTexts)
{
    // Fields count from 1, and an empty or absent field reads as "-1", never as an empty text:
    // field 2 of "A;;R1" and field 5 of "A;0" both give "-1". The row "A;;;R1" pins a special
    // case: a plain split would make R1 the fourth field, yet it is expected as field 3, just as
    // in "A;;R1". A rewrite on top of a split has to keep that.
    const struct {
        const char* text;
        int field;
        const char* expected;
    } rows[] = {
        { "A;0;R1", 2, "0" }, { "A;;R1", 2, "-1" }, { "A;;R1", 3, "R1" }, { "A;;;R1", 3, "R1" }, { "A;0", 5, "-1" }, { "", 1, "-1" },
    };
    for (const auto& r : rows)
        EXPECT_EQ(BluePadBorica::parseBlue(QString::fromLatin1(r.text), r.field), QString::fromLatin1(r.expected)) << r.text << " " << r.field;
    // The separator is a parameter, the semicolon being the default. With a space the numbering
    // stays the same: D, 0, O, 5 and then 12500 as field 5.
    EXPECT_EQ(BluePadBorica::parseBlue(QStringLiteral("D 0 O 5 12500"), 5, QLatin1Char(' ')), QStringLiteral("12500"));
    EXPECT_EQ(BluePadBorica::errorBlue(QStringLiteral("18")), QStringLiteral(" the button \"CANCEL\" is pressed"));
    EXPECT_EQ(BluePadBorica::errorBlue(QStringLiteral("56")), QStringLiteral(" error open socket"));
    EXPECT_TRUE(BluePadBorica::errorBlue(QStringLiteral("53")).isEmpty());
    // "-1" is what parseBlue gives for a missing field, so an answer without a code leads to no
    // text instead of a misleading one.
    EXPECT_TRUE(BluePadBorica::errorBlue(QStringLiteral("-1")).isEmpty());
}

// Gives each test its own bus, configuration directory and simulator process. TBankPOS is steered
// to that bus through its static object factory, so the tests have to run one after another within
// a process.
class BankOleOnBus : public ::testing::Test {
protected:
    void SetUp() override
    {
        devicesTestApp();
        ASSERT_TRUE(dir.isValid());
        // The simulator is given the same directory below, so both processes share one
        // configuration folder, which disappears with the temporary directory.
        qputenv("XDG_CONFIG_HOME", dir.filePath(QStringLiteral("config")).toLocal8Bit());
        bus = std::make_unique<automation::testing::PrivateSessionBus>();
        ASSERT_TRUE(bus->isRunning()) << bus->errorText().toStdString();
        connection = std::make_unique<QDBusConnection>(bus->connect(QStringLiteral("bank-test")));
        // The simulator learns the private bus from its environment, while this process reaches it
        // through the named connection and the factory.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus->address());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
        sim.setProcessEnvironment(env);
        sim.start(QStringLiteral(VSIM_BANKOLE_PATH), { QStringLiteral("--call-timeout-ms"), QStringLiteral("1500") });
        ASSERT_TRUE(sim.waitForStarted(5000));
        // Five "ready " marks are awaited, as many as the PosTypes 0 to 4 used below. An object
        // created before they arrive could ask for a library that is not on the bus yet.
        ASSERT_TRUE(readUntil([](const QString& out) { return out.count(QStringLiteral("ready ")) == 5; })) << output.toStdString();
        // The lambda keeps its own copy of the connection handle, so it does not depend on the
        // unique_ptr of the fixture.
        const QDBusConnection c = *connection;
        TBankPOS::setObjectFactory([c](const QString& progId) { return automation::CreateOleObject(progId, c); });
    }
    // The order undoes SetUp: first the factory, which would otherwise carry this bus into the
    // next test, then the simulator, the connection and the bus. GoogleTest also calls this after
    // a fatal failure in SetUp, so it has to cope with a simulator that never started and with
    // empty pointers.
    void TearDown() override
    {
        TBankPOS::setObjectFactory(nullptr);
        if (sim.state() != QProcess::NotRunning) {
            sim.kill();
            sim.waitForFinished(5000);
        }
        // A named connection outlives its object: without this, the next test's connection of
        // that name would be the one to this (ended) bus.
        connection.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("bank-test"));
        bus.reset();
        qunsetenv("XDG_CONFIG_HOME");
    }
    // Collects the simulator's output until the condition holds. The condition is checked before
    // the first read, so text already collected counts; a caller that waits for something new has
    // to clear output first.
    bool readUntil(const std::function<bool(const QString&)>& done, int ms = 10000)
    {
        QDeadlineTimer deadline(ms);
        while (!done(output)) {
            // The floor of 1 ms covers a deadline that runs out between the two calls. The wait
            // also fails when the process has ended, so a dead simulator ends the loop before the
            // deadline, with one last look at what arrived.
            if (deadline.hasExpired() || !sim.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime()))))
                return done(output);
            output += QString::fromUtf8(sim.readAllStandardOutput());
        }
        return true;
    }
    // Switches how the simulator answers from now on and waits for its "ok", so the next library
    // call cannot overtake the change. Clearing output matters: an old "ok approve" would satisfy
    // the wait at once. A failed ASSERT here leaves only this helper, and the calling test goes
    // on.
    void outcome(const QString& what)
    {
        output.clear();
        sim.write((what + QLatin1Char('\n')).toUtf8());
        ASSERT_TRUE(readUntil([&](const QString& out) { return out.contains(QStringLiteral("ok ") + what); })) << output.toStdString();
    }
    // Makes a component that is not initialized yet. The wait limit of 800 keeps the hanging cases
    // short. Errors are stored as code, space and text, the form the prefix checks below rely on.
    // The handlers write into the fixture, so a component must not outlive it.
    std::unique_ptr<TBankPOS> terminal(int type)
    {
        auto pos = std::make_unique<TBankPOS>();
        pos->setPosType(type);
        pos->setComPort(3);
        pos->setWaitLimit(800);
        pos->OnLog = [this](QObject*&, QString& s) { logs << s; };
        pos->OnError = [this](QObject*&, int& code, QString& s) { errors << QStringLiteral("%1 %2").arg(code).arg(s); };
        return pos;
    }

    // Members are destroyed in reverse order, so the directory goes last, after the process and
    // the bus.
    QTemporaryDir dir;
    std::unique_ptr<automation::testing::PrivateSessionBus> bus;
    std::unique_ptr<QDBusConnection> connection;
    QProcess sim;
    QString output;
    QStringList logs, errors;
};

TEST_F(BankOleOnBus, EveryLibraryApprovesDeclinesAndHangs)
{
    // Library 3 last: a hanging library 3 blocks its caller until the call's bound.
    for (int type : { 0, 1, 2, 4, 3 }) {
        for (const char* what : { "approve", "decline 05", "hang" }) {
            SCOPED_TRACE(testing::Message() << "PosType " << type << " " << what);
            logs.clear();
            errors.clear();
            // init and connectTerminal run while the simulator approves, so only the purchase
            // meets the outcome under test.
            outcome(QStringLiteral("approve"));
            auto pos = terminal(type);
            ASSERT_TRUE(pos->init()) << errors.join('\n').toStdString();
            EXPECT_TRUE(pos->isInit());
            ASSERT_TRUE(pos->connectTerminal()) << errors.join('\n').toStdString();
            outcome(QString::fromLatin1(what));
            const QString kind = QString::fromLatin1(what);
            // Library 3 is the one whose hang reaches the caller as an exception instead of False
            // with code -111. Type 3 comes last and "hang" is its last outcome, so the continue
            // ends both loops and no later case misses the reset to "approve" further down.
            if (type == 3 && kind == QLatin1String("hang")) {
                // The late-bound call's error ends the operation; never an approval.
                EXPECT_ANY_THROW(pos->purchase(1250, 0, 1));
                EXPECT_TRUE(pos->rrn().isEmpty());
                continue; // going, it tries to close the blocked library: that call fails in time too

            }
            const bool paid = pos->purchase(1250, 0, 1);
            if (kind == QLatin1String("approve")) {
                EXPECT_TRUE(paid) << errors.join('\n').toStdString();
                EXPECT_EQ(pos->rrn(), QStringLiteral("123456789012"));
                EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
            } else {
                EXPECT_FALSE(paid);
                // last() must not be called on an empty list, hence the ASSERT. A decline with
                // "05" reaches OnError as the number 5, except that library 4 reports -110. The
                // space in each prefix belongs to the check: without it "5" would also match a
                // code such as 51.
                ASSERT_FALSE(errors.isEmpty());
                if (kind == QLatin1String("hang"))
                    EXPECT_TRUE(errors.last().startsWith(QStringLiteral("-111 "))) << errors.last().toStdString();
                else if (type == 4)
                    EXPECT_TRUE(errors.last().startsWith(QStringLiteral("-110 "))) << errors.last().toStdString();
                else
                    EXPECT_TRUE(errors.last().startsWith(QStringLiteral("5 "))) << errors.last().toStdString();
            }
            // Set before pos leaves its scope: a component closes its library on the way out, and
            // that call should find the simulator answering.
            outcome(QStringLiteral("approve"));
            for (const QString& line : logs + errors)
                EXPECT_FALSE(line.contains(QStringLiteral("4111111111111111"))) << line.toStdString();
        }
    }
}

TEST_F(BankOleOnBus, ReportsInfoAndTestsPerLibrary)
{
    auto blue = terminal(3);
    ASSERT_TRUE(blue->init());
    EXPECT_TRUE(blue->xReport(1));
    // The totals follow from the report text "D 0 O 5 12500;C 0 O 1 300;D 0 R 1 100" that the
    // declaration test below reads: the first record gives 5 debits for 12500, the second a credit
    // of 300, and the R record one cancelled operation.
    EXPECT_EQ(blue->totalsDebitAmt(), 12500);
    EXPECT_EQ(blue->totalsDebitNum(), 5);
    EXPECT_EQ(blue->totalsCreditAmt(), 300);
    EXPECT_EQ(blue->totalsCancelledNum(), 1);
    EXPECT_TRUE(blue->deviceInfo());
    EXPECT_EQ(blue->deviceModelName(), QStringLiteral("BluePad50"));
    EXPECT_TRUE(blue->test());

    auto bpos = terminal(1);
    ASSERT_TRUE(bpos->init());
    EXPECT_TRUE(bpos->deviceInfo());
    EXPECT_EQ(bpos->deviceModelName(), QStringLiteral("ICT250"));
    EXPECT_EQ(bpos->deviceTerminalId(), QStringLiteral("29007305"));

    // This temporary terminal is freed at the end of the statement, so the next one shows that
    // library 4 can be initialized again after an earlier user has gone.
    EXPECT_TRUE(terminal(4)->init());
    auto api = terminal(4);
    ASSERT_TRUE(api->init());
    EXPECT_TRUE(api->test()) << "library 4 has no test of its own";
    auto sgn = terminal(0);
    ASSERT_TRUE(sgn->init());
    // Libraries answer test() differently: 4 says True without doing one, 0 says False although it
    // is initialized and reports its version.
    EXPECT_FALSE(sgn->test());
    EXPECT_EQ(sgn->libVersion(), QStringLiteral("sim-1.0"));
}

// A card terminal freed while an operation waits for it (the cashier closes the form): every
// wait of the libraries that wait, and library 1's pause when it disconnects. The operation
// answers False and touches nothing of the freed component.
TEST_F(BankOleOnBus, FreedWhileWaiting)
{
    struct Case {
        int type;
        bool disconnect;
    };
    // Library 3 is absent because its hanging call blocks the caller, so no timer could fire
    // during it. Only library 1 has the extra disconnect case, for its pause.
    for (const Case c : { Case { 0, false }, Case { 1, false }, Case { 2, false }, Case { 4, false }, Case { 1, true } }) {
        SCOPED_TRACE(testing::Message() << "PosType " << c.type << (c.disconnect ? " disconnect" : " purchase"));
        outcome(QStringLiteral("approve"));
        auto pos = terminal(c.type);
        ASSERT_TRUE(pos->init());
        ASSERT_TRUE(pos->connectTerminal()) << errors.join('\n').toStdString();
        outcome(QStringLiteral("hang"));
        // Ownership passes to the timer, since a unique_ptr still holding the object would delete
        // it a second time. The timer fires inside the operation's own wait, after 100 or 150 ms
        // and so well before the wait limit of 800. Once the call is back, raw is dangling and
        // must not be used.
        TBankPOS* raw = pos.release();
        QTimer::singleShot(c.disconnect ? 100 : 150, [raw] { vcl::freeObject(raw); });
        EXPECT_FALSE(c.disconnect ? raw->disconnectTerminal() : raw->purchase(1250, 0, 1));
    }
    outcome(QStringLiteral("approve"));
}

// By-reference values are read as each member declares them, never guessed from the answer's
// shape: a member without by-reference arguments keeps a list it answers whole, and a member
// whose answer lacks the declared values is an error.
TEST_F(BankOleOnBus, AnswersAreReadByTheMembersDeclaration)
{
    // Lets the test set the declaration itself: the using lines make call and declare reachable,
    // and the empty setUp keeps the probe free of set-up calls of its own.
    struct Probe : OleLibrary {
        using OleLibrary::OleLibrary;
        void setUp() override { }
        const OutParameters& outParameters() const override { return declared; }
        using OleLibrary::call;
        using OleLibrary::declare;
        OutParameters declared;
    };
    struct Silent : OleTerminalEvents {
        void log(const QString&) override { }
        void error(int, const QString&) override { }
        void status(int, const QString&) override { }
    } events;
    // owner and events stand before probe, so they are destroyed after it and stay valid for as
    // long as it can refer to them.
    QObject owner;
    Probe probe(automation::CreateOleObject(QStringLiteral("BluePad50v2.Borica"), *connection), std::make_shared<OleTerminalState>(), events,
                &owner);

    // Argument 0 is declared as by-reference, so the answer is split: True becomes the result and
    // the report text is written back into a[0].
    probe.declared = Probe::declare({ { "GetXReport", { 0 } } });
    QVariantList a { QString() };
    EXPECT_EQ(probe.call(QStringLiteral("GetXReport"), a), QVariant(true));
    EXPECT_EQ(a[0].toString(), QStringLiteral("D 0 O 5 12500;C 0 O 1 300;D 0 R 1 100"));

    probe.declared = {}; // as if the member took nothing by reference: its answer is its result
    QVariantList b { QString() };
    const QVariant whole = probe.call(QStringLiteral("GetXReport"), b);
    // The same library answer, now undeclared, comes back as a list of two values, the result and
    // the report, and b keeps its empty text.
    ASSERT_EQ(whole.typeId(), QMetaType::QVariantList);
    EXPECT_EQ(whole.toList().size(), 2);
    EXPECT_EQ(b[0].toString(), QString()) << "nothing written back that was not declared";

    probe.declared = Probe::declare({ { "OpenPort", { 0, 1 } } }); // the library passes back one, not two
    QVariantList c { QStringLiteral("COM3"), 115200 };
    // Two values are declared and one arrives. The call throws instead of leaving the caller with
    // an argument that looks updated but is not.
    EXPECT_THROW(probe.call(QStringLiteral("OpenPort"), c), automation::AutomationError);
}

TEST_F(BankOleOnBus, NoLibraryNoCrash)
{
    // -1 and 5 lie just outside the valid types 0 to 4. Without a library the calls answer False
    // instead of throwing, and the purchase still writes its opening log line.
    for (int type : { -1, 5 }) {
        auto pos = terminal(type);
        EXPECT_FALSE(pos->init());
        EXPECT_FALSE(pos->isInit());
        EXPECT_FALSE(pos->purchase(100, 0, 1));
        EXPECT_FALSE(pos->connectTerminal());
        EXPECT_TRUE(logs.contains(QStringLiteral("Починаємо оплату")));
    }
    const QDBusConnection c = *connection;
    // Whatever name the component asks for, the factory looks for one that does not exist. OnError
    // gets code -100 with the text, while lastErrorMsg holds the text without the code.
    TBankPOS::setObjectFactory([c](const QString&) { return automation::CreateOleObject(QStringLiteral("Missing.Library"), c); });
    auto pos = terminal(4);
    EXPECT_FALSE(pos->init());
    EXPECT_EQ(errors.last(), QStringLiteral("-100 Неможливо створити OLE об'єкт. Invalid class string"));
    EXPECT_EQ(pos->lastErrorMsg(), QStringLiteral("Неможливо створити OLE об'єкт. Invalid class string"));
}

} // namespace
} // namespace vmo::devices
