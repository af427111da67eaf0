// fiscalole as an activatable session service, driven through CreateOleObject.
#include "fiscalole/tests/server_fixture.h"

#include "platform/automation/dbus_interface_description.h"
#include "platform/automation/script_bridge.h"
#include "platform/base/testing/qt_printers.h"
#include "platform/script/host.h"
#include "platform/script/scripter.h"

#include <QDBusConnectionInterface>
#include <QDBusPendingCall>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QThread>

using namespace vmo;
using namespace vmo::fiscal::testing;
using vmo::automation::AutomationError;

namespace {

// Gives the tests the suite name Server while the fixture stays reusable.
class Server : public ServerTest { };

// Checks the condition before the deadline, so it is evaluated at least once even with a wait of
// zero. It sleeps between checks and does not run the Qt event loop, so the condition must not
// depend on events delivered to this thread.
bool waitUntil(const std::function<bool()>& done, int ms)
{
    const QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(20);
    }
    return true;
}

// A file that cannot be opened reads as an empty string, which makes a comparison with expected
// text fail.
QString readFile(const QString& path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return QString::fromUtf8(f.readAll());
}

// Trimmed because command-line tools end their output with a newline, and pdftotext adds a form
// feed.
QString runTool(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000))
        p.kill();
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

} // namespace

// One long story on a single server: its steps build on the shift, the properties and the line
// buffer left by the previous ones, so they cannot be reordered freely.
TEST_F(Server, ADayAtTheCashDesk)
{
    start();
    auto x = create();
    x->setProperty(QStringLiteral("Cashman"), QStringLiteral("cashier"));
    x->setProperty(QStringLiteral("CashPassword"), QStringLiteral("secret"));
    x->setProperty(QStringLiteral("UserName"), QStringLiteral("Петренко П."));
    x->setProperty(QStringLiteral("Departmen"), QStringLiteral("Відділ 2"));
    x->setProperty(QStringLiteral("Width"), 0);
    x->setProperty(QStringLiteral("Printer"), QStringLiteral("PDF"));

    // Opening the day: the cashier agrees to open a shift, which is still being created.
    EXPECT_EQ(x->invoke(QStringLiteral("PrintNullCheck"), {}), QVariant(false));
    // By now the shift opened through the first call is ready, so the same request succeeds. The
    // two messages from the first attempt are checked at the end.
    EXPECT_EQ(x->invoke(QStringLiteral("PrintNullCheck"), {}), QVariant(true));

    // A card sale of two goods.
    EXPECT_EQ(x->invoke(QStringLiteral("DataOpen"), {}), QVariant(0));
    // Price and quantity are passed as ordinary numbers, while the service receives integers: 21.9
    // becomes 2190 hundredths and 2 becomes 2000 thousandths.
    EXPECT_EQ(x->invoke(QStringLiteral("DataAddRecord"),
                  { "5901", "", "Батон нарізний", 21.9, 2, 0, "А", "4820000000018", "", "" }),
        QVariant(0));
    // The types are deliberately mixed. The code is a number and the price a string, and both must
    // be converted: the code arrives as "77" and 38.45 as 3845. The 10 is a discount in percent.
    EXPECT_EQ(
        x->invoke(QStringLiteral("DataAddRecord"), { 77, "", "Кефір 2.5%", "38.45", 1, 10, "Б", "", "", "" }),
        QVariant(0));
    // 1 selects payment by card and 0 cash. The property keeps its value between receipts, so the
    // return below has to set it back.
    x->setProperty(QStringLiteral("payment"), 1);
    // Fields are separated by | and recognised by their prefix. "PAN****1111" gives the card mask
    // "****1111", "RRN 000123 " gives "000123" without its trailing space, and the AID part ends
    // up as auth_code.
    x->setProperty(QStringLiteral("BankRRN"),
        QStringLiteral("PAN****1111|RRN 000123 |TerminalID T1|AID A0000000031010"));
    const QString code = x->invoke(QStringLiteral("PrintFCheck"), { 0 }).toString();
    EXPECT_EQ(code, QStringLiteral("tst0000001"));
    const auto sells = fake->requests(QStringLiteral("POST"), QStringLiteral("api/v1/receipts/sell"));
    ASSERT_EQ(sells.size(), 1u);
    const QJsonObject sale = QJsonDocument::fromJson(sells[0].body).object();
    EXPECT_EQ(sale[QStringLiteral("cashier_name")].toString(), QStringLiteral("Петренко П."));
    EXPECT_EQ(
        sale[QStringLiteral("goods")][0][QStringLiteral("good")][QStringLiteral("price")].toInt(), 2190);
    EXPECT_EQ(sale[QStringLiteral("goods")][0][QStringLiteral("quantity")].toInt(), 2000);
    EXPECT_EQ(sale[QStringLiteral("goods")][1][QStringLiteral("good")][QStringLiteral("code")].toString(),
        QStringLiteral("77"));
    // 10 percent of 3845 is 384.5, and the half is dropped, giving 384.
    EXPECT_EQ(
        sale[QStringLiteral("goods")][1][QStringLiteral("discounts")][0][QStringLiteral("value")].toInt(),
        384);
    // The two lines come to 4380 + 3845 - 384 = 7841. Comparing the whole object means that a
    // missing or additional key fails the test as well.
    EXPECT_EQ(sale[QStringLiteral("payments")][0].toObject(),
        QJsonObject({ { "type", "CASHLESS" }, { "value", 4380 + 3845 - 384 }, { "label", "Картка" },
            { "card_mask", "****1111" }, { "auth_code", "A0000000031010" }, { "rrn", "000123" },
            { "terminal", "T1" } }));
    EXPECT_FALSE(sale[QStringLiteral("rounding")].toBool());
    // The fake's header names are looked up in lower case.
    EXPECT_EQ(sells[0].headers.value(QStringLiteral("x-client-name")), QStringLiteral("Velmora"));
    EXPECT_TRUE(
        sells[0].headers.value(QStringLiteral("authorization")).startsWith(QStringLiteral("Bearer ")));

    // The receipt went to a PDF through the 56 mm template with the check address as QR code.
    const QStringList pdfs = QDir(path(QStringLiteral("pdf"))).entryList({ QStringLiteral("*.pdf") });
    // Stops the test here, since the next line takes the first entry of the list.
    ASSERT_EQ(pdfs.size(), 1);
    const QString pdf = path(QStringLiteral("pdf/")) + pdfs[0];
    EXPECT_TRUE(runTool(QStringLiteral("pdftotext"), { pdf, QStringLiteral("-") })
                    .contains(QStringLiteral("Батон нарізний")));
    // The picture goes to the build tree rather than the temporary folder, so it can still be
    // looked at after the test.
    const QString artifacts
        = qEnvironmentVariable("VELMORA_BINARY_DIR") + QStringLiteral("/artifacts/fiscalole");
    QDir().mkpath(artifacts);
    runTool(QStringLiteral("pdftoppm"),
        { QStringLiteral("-r"), QStringLiteral("300"), QStringLiteral("-png"), QStringLiteral("-singlefile"),
            pdf, artifacts + QStringLiteral("/receipt-56mm") });
    ASSERT_TRUE(QFile::exists(artifacts + QStringLiteral("/receipt-56mm.png")));
    // The address carries the code in upper case, although PrintFCheck returned it in lower case.
    EXPECT_EQ(runTool(QStringLiteral("zbarimg"),
                  { QStringLiteral("--raw"), QStringLiteral("-q"),
                      artifacts + QStringLiteral("/receipt-56mm.png") }),
        QStringLiteral("https://check.example/cashregs/check?id=TST0000001&date=")
            + QDate::currentDate().toString(QStringLiteral("yyyyMMdd")));

    // A cash return of the first line, cash in, X report, Z report.
    x->invoke(QStringLiteral("DataOpen"), {});
    // The buffer was opened afresh, so it holds this one line and nothing from the sale. The
    // payment of 2190 checked below, one piece at 21.90, confirms it.
    x->invoke(QStringLiteral("DataAddRecord"), { "5901", "", "Батон нарізний", 21.9, 1, 0, "А", "", "", "" });
    x->setProperty(QStringLiteral("payment"), 0);
    EXPECT_EQ(x->invoke(QStringLiteral("PrintFCheck"), { 1 }).toString(), QStringLiteral("tst0000002"));
    // Returns go to the same address as sales and differ by the is_return mark on the goods, with
    // a positive amount. back() picks the newest of the two requests.
    const QJsonObject ret = QJsonDocument::fromJson(
        fake->requests(QStringLiteral("POST"), QStringLiteral("api/v1/receipts/sell")).back().body)
                                .object();
    EXPECT_TRUE(ret[QStringLiteral("goods")][0][QStringLiteral("is_return")].toBool());
    EXPECT_EQ(ret[QStringLiteral("payments")][0][QStringLiteral("value")].toInt(), 2190);

    // 250.5 is sent as 25050 hundredths.
    EXPECT_EQ(x->invoke(QStringLiteral("MoneyInOut"), { 250.5, 1 }), QVariant(true));
    EXPECT_EQ(
        QJsonDocument::fromJson(
            fake->requests(QStringLiteral("POST"), QStringLiteral("api/v1/receipts/service")).back().body)
            .object()[QStringLiteral("payment")][QStringLiteral("value")]
            .toInt(),
        25050);
    EXPECT_EQ(x->invoke(QStringLiteral("PrintXZ"), { 0 }), QVariant(true));
    // The Z report also closes the shift, which is why it comes after the X report.
    EXPECT_EQ(x->invoke(QStringLiteral("PrintXZ"), { 1 }), QVariant(true));
    EXPECT_EQ(fake->shiftStatus(), QStringLiteral("CLOSED"));

    // The connection test signs in with its own arguments and signs out.
    EXPECT_EQ(x->invoke(QStringLiteral("IsDriverConnectedTest"),
                  { 0, 0, 0, "", 0, "", "LIC", "cashier", "secret" }),
        QVariant(true));
    // Exactly one sign-out: the receipts and reports before it kept the session open.
    EXPECT_EQ(fake->requests(QStringLiteral("POST"), QStringLiteral("api/v1/cashier/signout")).size(), 1u);
    EXPECT_EQ(x->getProperty(QStringLiteral("accesskey")), QVariant(QString()));

    // What the cashier saw.
    QStringList reports, messages;
    // The transcript mixes several kinds of entry in the order shown; those of other kinds are
    // passed over.
    for (const QJsonObject& e : transcript()) {
        if (e[QStringLiteral("kind")] == QStringLiteral("report"))
            reports << e[QStringLiteral("caption")].toString();
        if (e[QStringLiteral("kind")] == QStringLiteral("message"))
            messages << e[QStringLiteral("text")].toString();
    }
    EXPECT_EQ(
        reports, QStringList({ QStringLiteral("X-звіт"), QStringLiteral("Z-звіт"), QStringLiteral("Тест") }));
    // The exact list also proves that nothing after the opening of the shift interrupted the
    // cashier with a message.
    EXPECT_EQ(messages,
        QStringList({ QStringLiteral("Нема відкритої зміни"),
            QStringLiteral("Зміна в процесі створення. Цей процес займає пару хвилин. Спробуйте трохи згодом "
                           "будь ласка") }));

    // The request log holds the day's requests but neither password nor token.
    QString logs;
    // Searches subfolders too, so the check does not depend on how the logs are arranged.
    QDirIterator it(
        path(QStringLiteral("log")), { QStringLiteral("*.log") }, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        logs += readFile(it.next());
    EXPECT_TRUE(logs.contains(QStringLiteral("--->api/v1/receipts/sell")));
    EXPECT_FALSE(logs.contains(QStringLiteral("secret")));
    for (const auto& e : fake->journal()) {
        const QString auth = e.headers.value(QStringLiteral("authorization"));
        // Requests without the header are skipped, because a search for an empty string succeeds
        // in any text. mid(7) cuts off "Bearer ", seven characters, leaving the bare token.
        if (!auth.isEmpty()) {
            EXPECT_FALSE(logs.contains(auth.mid(7))) << "token in the log";
        }
    }
}

// Two bus connections act as two programs. What one writes the other must see, because both
// objects lead to the same state in one server.
TEST_F(Server, ClientsShareOneClientAndItsLineBuffer)
{
    start();
    fake->setShiftStatus(QStringLiteral("OPENED"));
    auto a = create();
    // A different name is needed for a second connection: Qt hands out the existing one when a
    // name is reused.
    QDBusConnection other = bus->connect(QStringLiteral("client-b"));
    auto b = create(other);

    struct PropertyCase {
        const char* name;
        QVariant written, readBack;
    };
    // Written through a and read through b. Version and CashSerial_a ignore what is written, the
    // password comes back as eight asterisks, and the string "1" for Width comes back as the
    // integer 1.
    const PropertyCase cases[] = {
        { "Version", QStringLiteral("9.9"), QStringLiteral("1.2") },
        { "CashSerial_a", QStringLiteral("X1"), QString() },
        { "CashPassword", QStringLiteral("secret"), QStringLiteral("********") },
        { "Cashman", QStringLiteral("cashier"), QStringLiteral("cashier") },
        { "Width", QStringLiteral("1"), 1 },
        { "payment", 0, 0 },
        { "Printer", QString(), QString() },
        { "SSD", QString(), QString() },
    };
    for (const auto& c : cases) {
        a->setProperty(QString::fromLatin1(c.name), c.written);
        EXPECT_EQ(b->getProperty(QString::fromLatin1(c.name)), c.readBack) << c.name;
    }
    // The lookup ignores case, as the lower-case spelling shows.
    EXPECT_EQ(a->dispId(QStringLiteral("printfcheck")), 223);

    // DataIsActive answers 0 for an open buffer and -1 for a closed one.
    EXPECT_EQ(b->invoke(QStringLiteral("DataIsActive"), {}), QVariant(-1));
    // Failure is reported as the text "False" in place of a fiscal code, not as an error, and the
    // buffer is checked before a single request goes out.
    EXPECT_EQ(b->invoke(QStringLiteral("PrintFCheck"), { 0 }), QVariant(QStringLiteral("False")));
    EXPECT_TRUE(fake->journal().empty());
    try {
        a->invoke(QStringLiteral("DataAddRecord"), { "1", "", "Хліб", 10, 1, 0, "А", "", "", "" });
        // Reached when the call did not throw. The explicit try block is there because the message
        // is compared too, which EXPECT_THROW cannot do.
        ADD_FAILURE() << "a closed buffer took a line";
    } catch (const AutomationError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Cannot perform this operation on a closed dataset"));
    }
    EXPECT_EQ(a->invoke(QStringLiteral("DataOpen"), {}), QVariant(0));
    EXPECT_EQ(b->invoke(QStringLiteral("DataIsActive"), {}), QVariant(0));
    a->invoke(QStringLiteral("DataAddRecord"), { "1", "", "Хліб", 10, 1, 0, "А", "", "", "" });
    EXPECT_EQ(b->invoke(QStringLiteral("PrintFCheck"), { 0 }), QVariant(QStringLiteral("tst0000001")));
    const auto sells = fake->requests(QStringLiteral("POST"), QStringLiteral("api/v1/receipts/sell"));
    ASSERT_EQ(sells.size(), 1u);
    // The line was added by a and the receipt printed by b, so its presence shows the shared
    // buffer at work.
    EXPECT_TRUE(sells[0].body.contains("Хліб"));
    // Closing works across clients as well: b closes, and a finds the buffer closed.
    EXPECT_EQ(b->invoke(QStringLiteral("DataClose"), {}), QVariant(0));
    EXPECT_EQ(a->invoke(QStringLiteral("DataIsActive"), {}), QVariant(-1));

    // Late binding: names ignore case, values are converted, mistakes are script errors.
    EXPECT_EQ(a->invoke(QStringLiteral("dataisactive"), {}), QVariant(-1));
    // Three separate mistakes: an argument that is not a number, a missing argument and an unknown
    // member.
    EXPECT_THROW(a->invoke(QStringLiteral("PrintXZ"), { QStringLiteral("zero") }), AutomationError);
    EXPECT_THROW(a->invoke(QStringLiteral("PrintXZ"), {}), AutomationError);
    EXPECT_THROW(a->invoke(QStringLiteral("NoSuchMember"), {}), AutomationError);
    EXPECT_THROW(
        automation::CreateOleObject(QStringLiteral("fiscalole.NoSuchClass"), *connection), AutomationError);
}

TEST_F(Server, LifetimeFollowsTheObjects)
{
    start();
    {
        auto a = create();
        // The object is still alive in this scope, so the server started for it must own the name.
        EXPECT_GT(bus->ownerPid(kBusName), 0);
    }
    // The last object released: the server started by the bus ends.
    EXPECT_TRUE(waitUntil([&] { return bus->ownerPid(kBusName) == 0; }, 10000));

    // Quit ends it for every client; a client still holding an object gets an error, not a
    // fresh server without its state.
    auto a = create();
    // These objects belong to a second server, since the first has already ended.
    QDBusConnection other = bus->connect(QStringLiteral("client-b"));
    auto b = create(other);
    b->setProperty(QStringLiteral("Cashman"), QStringLiteral("kept"));
    a->invoke(QStringLiteral("Quit"), {});
    // The wait matters: until the name is free, the next call could still reach the server that is
    // quitting.
    EXPECT_TRUE(waitUntil([&] { return bus->ownerPid(kBusName) == 0; }, 10000));
    EXPECT_THROW(b->getProperty(QStringLiteral("Cashman")), AutomationError);
    // The failed read must not have made the bus start a server again, so the name still has no
    // owner.
    EXPECT_EQ(bus->ownerPid(kBusName), 0);
}

// Holds one operation open with a slow sign-in and sends a second call meanwhile. The second must
// be answered after the first has finished, not in the middle of it.
TEST_F(Server, ACallDuringAnOperationWaitsForIt)
{
    start();
    fake->setShiftStatus(QStringLiteral("OPENED"));
    Fault slow;
    slow.method = QStringLiteral("POST");
    slow.path = QStringLiteral("api/v1/cashier/signin");
    // Long enough to be noticed by the timer below, yet far below the five-second request timeout,
    // so the operation still succeeds.
    slow.delayMs = 700;
    fake->injectFault(slow);
    auto a = create();
    auto b = create();
    a->setProperty(QStringLiteral("Cashman"), QStringLiteral("cashier"));
    a->setProperty(QStringLiteral("CashPassword"), QStringLiteral("secret"));
    // The concrete type is needed for the service name and object path from which the raw call is
    // built.
    const auto* remote = dynamic_cast<automation::DBusAutomationObject*>(a.get());
    ASSERT_NE(remote, nullptr);

    // Built by hand because invoke() blocks until the answer arrives, and this call has to stay
    // pending while the next one is made.
    QDBusMessage call = QDBusMessage::createMethodCall(remote->service(), remote->path(),
        QStringLiteral("org.velmora.fiscalole.IxCheckbox"), QStringLiteral("PrintNullCheck"));
    QDBusPendingCall pending = connection->asyncCall(call, 20000);
    // Once the sign-in has reached the fake, the server is certainly inside the operation. Without
    // this wait the second call could arrive first and prove nothing.
    ASSERT_TRUE(waitUntil(
        [&] {
            return !fake->requests(QStringLiteral("POST"), QStringLiteral("api/v1/cashier/signin")).empty();
        },
        10000));
    QElapsedTimer t;
    t.start();
    EXPECT_EQ(b->invoke(QStringLiteral("DataIsActive"), {}), QVariant(-1));
    // Checked before waitForFinished, which would make it true regardless. The reply to the first
    // call must already be here when the second returns.
    EXPECT_TRUE(pending.isFinished());
    // Part of the 700 ms passes before the timer starts, so the bound is 300 to leave room for
    // polling and scheduling.
    EXPECT_GE(t.elapsed(), 300);
    pending.waitForFinished();
    EXPECT_FALSE(pending.isError()) << pending.error().message().toStdString();
}

// Compares the interface file in the source tree with what a running server describes, so that
// neither can change without the other.
TEST_F(Server, TheCheckedInContractIsWhatTheServerServes)
{
    start();
    auto a = create();
    const auto* remote = dynamic_cast<automation::DBusAutomationObject*>(a.get());
    ASSERT_NE(remote, nullptr);
    const auto contract = automation::DBusInterfaceDescription::parse(
        readFile(qEnvironmentVariable("VELMORA_SOURCE_DIR")
            + QStringLiteral("/fiscalole/dbus/org.velmora.fiscalole.IxCheckbox.xml")),
        QStringLiteral("org.velmora.fiscalole.IxCheckbox"));
    // The parse result is dereferenced from here on, so an unreadable or invalid file has to stop
    // the test.
    ASSERT_TRUE(contract);
    const auto& live = remote->description();
    // Equal counts together with the search by name below leave no room for methods served but
    // absent from the file.
    ASSERT_EQ(live.methods.size(), contract->methods.size());
    ASSERT_EQ(live.properties.size(), 13u);
    for (const auto& m : contract->methods) {
        // Case-sensitive on purpose: calls ignore case, but the contract fixes the spelling too.
        const auto* l = live.method(m.name, Qt::CaseSensitive);
        ASSERT_NE(l, nullptr) << m.name.toStdString();
        EXPECT_EQ(l->inSignature(), m.inSignature());
        EXPECT_EQ(l->outSignature(), m.outSignature());
        EXPECT_EQ(l->dispId, m.dispId);
    }
    // Reads every property of the contract through the live object; an invalid variant would mean
    // that it is declared but yields no value.
    for (const auto& p : contract->properties)
        EXPECT_EQ(a->getProperty(p.name).isValid(), true) << p.name.toStdString();
}

TEST_F(Server, RegistrationSwitchesWriteAndRemoveTheirFiles)
{
    // start() is not called: registration needs neither the fake service nor a bus, just the
    // executable and its folders.
    ASSERT_TRUE(dir.isValid());
    const QProcessEnvironment env = environment();
    // ClassRegistration::read runs in this process, so it must look in the same folders the
    // executable writes to.
    for (const char* key : { "XDG_CONFIG_HOME", "VELMORA_SYSCONFDIR" })
        qputenv(key, env.value(QString::fromLatin1(key)).toUtf8());
    struct Case {
        QString on, off, serviceFile;
        HKEY root;
    };
    // The switches mix the prefixes /, - and -- as well as letter case, so the accepted spellings
    // are covered along with both the per-user and the machine-wide registration.
    const Case cases[] = {
        { QStringLiteral("/RegServerPerUser"), QStringLiteral("-unregserverperuser"),
            path(QStringLiteral("data/dbus-1/services/org.velmora.fiscalole.xCheckbox.service")),
            HKEY_CURRENT_USER },
        { QStringLiteral("--regserver"), QStringLiteral("/UNREGSERVER"),
            path(QStringLiteral("machine-services/org.velmora.fiscalole.xCheckbox.service")),
            HKEY_LOCAL_MACHINE },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.on.toStdString());
        QString out;
        ASSERT_EQ(runFiscalole({ c.on }, &out), 0) << out.toStdString();
        // The whole file is compared, because the bus starts the server from its Exec line, with
        // --automation telling the program how it was launched.
        EXPECT_EQ(readFile(c.serviceFile),
            QStringLiteral("[D-BUS Service]\nName=org.velmora.fiscalole.xCheckbox\nExec=%1 --automation\n")
                .arg(QStringLiteral(FISCALOLE_EXECUTABLE)));
        const auto reg = automation::ClassRegistration::read(c.root, QStringLiteral("fiscalole.xCheckbox"));
        ASSERT_TRUE(reg);
        EXPECT_EQ(reg->busName, kBusName);
        EXPECT_EQ(reg->factoryPath, QStringLiteral("/org/velmora/fiscalole/xCheckbox"));
        EXPECT_EQ(reg->interfaceName, QStringLiteral("org.velmora.fiscalole.IxCheckbox"));
        EXPECT_EQ(reg->clsid, QStringLiteral("{D1792D1C-E4DE-4BD8-B4C2-A85F47AC2112}"));
        // Removal must undo both parts, the service file and the registry entry.
        ASSERT_EQ(runFiscalole({ c.off }, &out), 0) << out.toStdString();
        EXPECT_FALSE(QFile::exists(c.serviceFile));
        EXPECT_FALSE(automation::ClassRegistration::read(c.root, QStringLiteral("fiscalole.xCheckbox")));
    }
}

namespace {

// Records what a script displays and answers without a person: dialogs return 0 and an input query
// counts as declined.
class RecordingPrompter : public script::ScriptPrompter {
public:
    QStringList shown;
    void showMessage(const QString& text) override { shown << text; }
    int messageDlg(const QString& text, int, int) override
    {
        shown << text;
        return 0;
    }
    bool inputQuery(const QString&, const QString&, QString&) override { return false; }
};

} // namespace

TEST_F(Server, AScriptFiscalisesThroughCreateOleObject)
{
    start();
    fake->setShiftStatus(QStringLiteral("OPENED"));
    // Makes CreateOleObject inside scripts use this test's private bus, so it has to be set before
    // the script runs.
    automation::installScriptOleFactory(*connection);
    // Shared ownership keeps the recorded texts readable after the prompter is taken out again
    // below.
    auto prompter = std::make_shared<RecordingPrompter>();
    script::setScriptPrompter(prompter);
    script::Scripter s;
    s.setName(QStringLiteral("Till"));
    // The script sells two pieces, then closes the buffer and tries to add a line, which must
    // surface as an EOleException it can catch. Assigning Unassigned releases the object, and that
    // is what lets the server end.
    s.setScriptText(QStringLiteral(R"(var X, Code;
begin
  X := CreateOleObject('fiscalole.xCheckbox');
  X.Cashman := 'cashier';
  X.CashPassword := 'secret';
  X.Width := '0';
  if X.DataIsActive <> 0 then X.DataOpen;
  X.DataAddRecord('7', '', 'Цукор', 32.5, 2, 0, 'А', '', '', '');
  Code := X.PrintFCheck(0);
  ShowMessage(X.Version + ' ' + Code);
  try
    X.DataClose;
    X.DataAddRecord('8', '', 'Сіль', 1, 1, 0, 'А', '', '', '');
  except
    on E: EOleException do ShowMessage('refused: ' + E.ClassName + ' ' + E.Message);
  end;
  X := Unassigned;
end.)"));
    try {
        // Errors the script does not catch itself arrive here as ScriptError and are reported with
        // the script's own line.
        s.Run();
    } catch (const script::ScriptError& e) {
        FAIL() << e.message().toStdString() << " at " << e.line();
    }
    // Both hooks outlive the scripter, so they are cleared before the connection and prompter of
    // this test go away.
    script::setOleFactory({});
    script::setScriptPrompter(nullptr);
    EXPECT_EQ(prompter->shown,
        QStringList({ QStringLiteral("1.2 tst0000001"),
            QStringLiteral("refused: EOleException Cannot perform this operation on a closed dataset") }));
    const auto sells = fake->requests(QStringLiteral("POST"), QStringLiteral("api/v1/receipts/sell"));
    ASSERT_EQ(sells.size(), 1u);
    // Two pieces at 32.5 make 65.00, sent as 6500 hundredths.
    EXPECT_EQ(QJsonDocument::fromJson(sells[0].body)
                  .object()[QStringLiteral("payments")][0][QStringLiteral("value")]
                  .toInt(),
        6500);
    // The script let go of its object: the server started for it ends.
    EXPECT_TRUE(waitUntil([&] { return bus->ownerPid(kBusName) == 0; }, 10000));
}
