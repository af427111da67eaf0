// Requests, headers, failure texts, the request log and sign-in.
#include "fiscalole/tests/client_fixture.h"
#include "platform/base/testing/qt_printers.h"

#include <QDirIterator>
#include <QTcpServer>

using namespace vmo::fiscal;
using namespace vmo::fiscal::testing;

namespace {

// Adds nothing to the fixture; the separate name only groups these tests, which share its client
// cb, its fake service, and the ui, log and now it supplies.
class Requests : public ClientTest { };

QString readAll(const QString& path)
{
    // Opened without the Text flag so that carriage returns reach the caller unchanged, since the
    // log test checks for a final CR CR LF. A file that cannot be opened reads as an empty string,
    // so it is the positive expectations of the caller that show the log was written.
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return QString::fromUtf8(f.readAll());
}

} // namespace

TEST_F(Requests, HeadersCarryTokenAndLicenceOnlyWhenSet)
{
    start();
    // No licence is given here and no token exists yet, so both optional headers must be absent,
    // not present with an empty value.
    ASSERT_TRUE(cb->cb_login_test(QStringLiteral("cashier"), QStringLiteral("secret"), QString()));
    const auto signin = fake->requests(QStringLiteral("POST"), QStringLiteral("api/v1/cashier/signin")).at(0);
    EXPECT_FALSE(signin.headers.contains(QStringLiteral("authorization")));
    EXPECT_FALSE(signin.headers.contains(QStringLiteral("x-license-key")));
    EXPECT_EQ(
        signin.headers.value(QStringLiteral("accept")), QStringLiteral("application/json;charset=utf-8"));
    EXPECT_EQ(signin.headers.value(QStringLiteral("accept-charset")), QStringLiteral("UTF-8"));
    EXPECT_EQ(signin.headers.value(QStringLiteral("content-type")),
        QStringLiteral("application/json;charset=utf-8"));
    EXPECT_EQ(signin.headers.value(QStringLiteral("user-agent")), QStringLiteral("Mozilla/5.0"));
    EXPECT_EQ(signin.headers.value(QStringLiteral("x-client-name")), QStringLiteral("Velmora"));
    EXPECT_EQ(signin.headers.value(QStringLiteral("x-client-version")), QStringLiteral("2.30"));
    // Compared as bytes, so the order of the keys and the lack of spaces are fixed too, not only
    // the values.
    EXPECT_EQ(signin.body, QByteArray(R"({"login":"cashier","password":"secret"})"));

    // The key holds a line break followed by something shaped like a header. The CR and LF must be
    // dropped and the rest kept, giving the one value "key-1X-Evil: 1"; if they stayed, the text
    // after them would become a header of its own.
    cb->cb_taxies(QStringLiteral("key-1\r\nX-Evil: 1"), true);
    const auto tax = fake->requests(QStringLiteral("GET"), QStringLiteral("api/v1/tax")).at(0);
    EXPECT_EQ(tax.headers.value(QStringLiteral("authorization")), QStringLiteral("Bearer ") + cb->Faccesskey);
    EXPECT_EQ(tax.headers.value(QStringLiteral("x-license-key")), QStringLiteral("key-1X-Evil: 1"));
    EXPECT_FALSE(tax.headers.contains(QStringLiteral("x-evil")));

    // Sign-out sends no key and forgets the token.
    ASSERT_TRUE(cb->cb_logout());
    EXPECT_FALSE(cb->IsLogin);
    EXPECT_TRUE(cb->Faccesskey.isEmpty());
}

TEST_F(Requests, FailureTextsFollowTheStatus)
{
    start();
    // Signing in first makes the shift request, not a sign-in, the one that meets the injected
    // fault.
    ASSERT_TRUE(cb->cb_login(cb->FCashMan, cb->FCashPassword));
    // One answer of the fake and the text the cashier must see for it.
    struct Case {
        int status;
        QByteArray body;
        QString expected; // message after "Метод CURRENTSHIFT\r"
    };
    const QString protocol = QStringLiteral("EIdHTTPProtocolException\r");
    // JSON errors show the message and then the msg and type of the details: "M" with "A" and "B"
    // gives "M A B", and the second detail, having neither, leaves no text. A body that is not
    // JSON is shown after the exception name, the code and the status line. A 502 has its own text
    // and drops the body. A 200 that does not parse counts as a failure and shows the body alone.
    const std::vector<Case> cases = {
        { 422, R"({"message":"M","detail":[{"msg":"A","type":"B"},{"loc":["x"]}]})",
            QStringLiteral("M A B\r") },
        { 400, "{\r\n  \"message\": \"Pretty\"\r\n}", QStringLiteral("Pretty") },
        { 401, "<html>Unauthorized</html>",
            protocol + QStringLiteral("401\r\nHTTP/1.1 401 Unauthorized\r\n<html>Unauthorized</html>") },
        { 500, "boom", protocol + QStringLiteral("500\r\nHTTP/1.1 500 Internal Server Error\r\nboom") },
        { 502, "bad gateway",
            QStringLiteral("Нема зв'язку з сервером. Спробуйте трохи пізніше Помилка 502\r") },
        { 200, "{not json", QStringLiteral("{not json") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        fake->injectFault(
            { QStringLiteral("GET"), QStringLiteral("api/v1/cashier/shift"), c.status, c.body });
        // Cleared for each row so that a message left by the previous one cannot satisfy the
        // checks below.
        ui.messages.clear();
        // A 401 signs in again once; the repeated request meets the fault's twin.
        if (c.status == 401) {
            fake->injectFault(
                { QStringLiteral("GET"), QStringLiteral("api/v1/cashier/shift"), c.status, c.body });
        }
        // The odd spelling is the exact value returned for a failed request, so it has to stay as
        // it is here.
        EXPECT_EQ(cb->cb_shift(QString(), true), QStringLiteral("UNKONOW"));
        ASSERT_FALSE(ui.messages.empty());
        EXPECT_EQ(ui.lastMessage(), QStringLiteral("Метод CURRENTSHIFT\r") + c.expected);
        EXPECT_EQ(ui.messages.back().title, QStringLiteral("Повідомлення"));
        if (c.status == 401) {
            // The refused repeat ended the 401 row without a usable session, so the following rows
            // get a new one.
            ASSERT_TRUE(cb->cb_login(cb->FCashMan, cb->FCashPassword));
        }
    }
}

TEST_F(Requests, NoConnectionIsMinusOne)
{
    // Set before start(), as in the other tests that shorten it. It must stay well below the 2000
    // ms delay injected at the end, or that request would be answered in time.
    timeoutMs = 300;
    start();
    const QString prefix
        = QStringLiteral("Метод TAXES\rНема зв'язку. Відсутнє інтернет з'єднання EIdHTTPProtocolException\r");

    // Refused: a port nobody listens on.
    QTcpServer probe;
    // Listening without a port number lets the system pick a free one; after close() the number is
    // known and nobody answers on it.
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    const quint16 closedPort = probe.serverPort();
    probe.close();
    const QString good = cb->FURL;
    cb->FURL = QStringLiteral("https://127.0.0.1:%1/").arg(closedPort);
    cb->cb_taxies(QString(), true);
    EXPECT_EQ(cb->httpcode, QStringLiteral("-1"));
    EXPECT_TRUE(ui.lastMessage().startsWith(prefix)) << ui.lastMessage().toStdString();

    // Untrusted: the same fake without its authority.
    cb->FURL = good;
    // Only the transport differs from the working client. The address and the settings are the
    // same, so the failure comes from the certificate check, and the shared ui receives its
    // message.
    CurlTransport untrusting;
    TCheckbox::Services services;
    services.transport = &untrusting;
    services.ui = &ui;
    TCheckbox other(services, cb->settings());
    other.FURL = good;
    other.cb_taxies(QString(), true);
    EXPECT_EQ(other.httpcode, QStringLiteral("-1"));
    EXPECT_TRUE(ui.lastMessage().contains(QStringLiteral("certificate"))) << ui.lastMessage().toStdString();

    // Plain HTTP to another computer: nothing is sent, the password never leaves in clear.
    cb->FURL = QStringLiteral("http://192.0.2.1:%1/").arg(closedPort);
    cb->cb_login(QStringLiteral("cashier"), QStringLiteral("secret"));
    EXPECT_EQ(cb->httpcode, QStringLiteral("-1"));
    EXPECT_TRUE(ui.lastMessage().contains(QStringLiteral("https://"))) << ui.lastMessage().toStdString();
    cb->FURL = good;

    // Too slow: the answer comes after the client's bound.
    fake->injectFault({ QStringLiteral("GET"), QStringLiteral("api/v1/tax"), 200, "[]", 2000 });
    cb->cb_taxies(QString(), true);
    EXPECT_EQ(cb->httpcode, QStringLiteral("-1"));
    EXPECT_TRUE(ui.lastMessage().startsWith(prefix));
}

TEST_F(Requests, LogMasksSecretsAndStartsANewFileEachDay)
{
    start();
    ASSERT_TRUE(cb->cb_login(cb->FCashMan, cb->FCashPassword));
    const QString token = cb->Faccesskey;
    // An empty token would be found in every text and make the search at the end meaningless.
    ASSERT_FALSE(token.isEmpty());
    ASSERT_TRUE(cb->cb_loginpin(QStringLiteral("1234"), QString())); // answers at once: signed in
    // Clearing the flag forces a real PIN sign-in; without it the call returns early and no
    // pin_code would reach the log.
    cb->IsLogin = false;
    ASSERT_TRUE(cb->cb_loginpin(QStringLiteral("1234"), QString()));
    // The fixture's clock moves from 31 January to 1 February, so the next request must open a
    // second file, across the end of a month.
    now = now.addDays(1);
    cb->cb_taxies(QString(), true);

    const QString day1 = readAll(log->fileFor(QDate(2024, 1, 31)));
    const QString day2 = readAll(log->fileFor(QDate(2024, 2, 1)));
    EXPECT_TRUE(day1.startsWith(QStringLiteral("2024-01-31\t--->api/v1/cashier/signin\r")));
    EXPECT_TRUE(day1.contains(QStringLiteral(R"("password":"***")")));
    EXPECT_TRUE(day1.contains(QStringLiteral(R"("access_token":"***")")));
    EXPECT_TRUE(day1.contains(QStringLiteral(R"("pin_code":"***")")));
    EXPECT_TRUE(day1.endsWith(QStringLiteral("\r\r\n")));
    EXPECT_TRUE(day2.contains(QStringLiteral("--->api/v1/tax")));
    EXPECT_FALSE(day2.contains(QStringLiteral("signin")));
    // Both the token of the first sign-in and the one held now are searched for, because the PIN
    // sign-in may have replaced it.
    for (const QString& secret : { QStringLiteral("secret"), QStringLiteral("1234"), token, cb->Faccesskey })
        EXPECT_FALSE(day1.contains(secret) || day2.contains(secret)) << secret.toStdString();
}

TEST(RequestLogMasking, BrokenAndBareValues)
{
    // A bare number is masked too and becomes a quoted string, so the result is still valid JSON.
    EXPECT_EQ(RequestLog::maskSecrets(QStringLiteral(R"({"pin_code": 1234, "x": 1})")),
        QStringLiteral(R"({"pin_code": "***", "x": 1})"));
    // The escaped quote does not end the value, and the closing quote is missing. Masking runs to
    // the end of the text and adds the quote, so "b" does not leak out.
    EXPECT_EQ(RequestLog::maskSecrets(QStringLiteral(R"({"password":"a\"b)")),
        QStringLiteral(R"({"password":"***")"));
    EXPECT_EQ(RequestLog::maskSecrets(QStringLiteral("Authorization: Bearer abc.def")),
        QStringLiteral("Authorization: Bearer ***"));
}

TEST_F(Requests, SignInByPinAndByPrompt)
{
    start();
    cb->FCashMan.clear();
    cb->FCashPassword = QStringLiteral("1234");
    // With an empty login, the value stored as the password is sent as the PIN code.
    ASSERT_TRUE(
        cb->cb_login(cb->GetSetting(QStringLiteral("login")), cb->GetSetting(QStringLiteral("password"))));
    EXPECT_EQ(lastBody(QStringLiteral("POST"), QStringLiteral("api/v1/cashier/signinPinCode"))
                  .value(QStringLiteral("pin_code")),
        QStringLiteral("1234"));
    // Paths are matched by their beginning, so "signin" also finds signinPinCode; a size of one
    // therefore rules out a password sign-in as well.
    EXPECT_TRUE(fake->requests(QStringLiteral("POST"), QStringLiteral("api/v1/cashier/signin")).size()
        == 1); // the PIN one

    // Signed in: no second sign-in, but the taxes are loaded again.
    fake->clearJournal();
    ASSERT_TRUE(cb->cb_login(QString(), QString()));
    EXPECT_TRUE(fake->requests(QStringLiteral("POST"), QStringLiteral("api/v1/cashier")).empty());
    EXPECT_EQ(fake->requests(QStringLiteral("GET"), QStringLiteral("api/v1/tax")).size(), 1u);

    // Nothing set: the cashier is asked; cancelling sends nothing.
    cb->IsLogin = false;
    cb->FCashPassword.clear();
    fake->clearJournal();
    // No input is queued in ui, which stands for a cancelled prompt.
    EXPECT_FALSE(cb->cb_login(QString(), QString()));
    EXPECT_EQ(ui.prompts, std::vector<QString> { QStringLiteral("PIN код касира") });
    EXPECT_TRUE(fake->journal().empty());
    ui.inputs.push_back(QStringLiteral("1234"));
    EXPECT_TRUE(cb->cb_login(QString(), QString()));
}

TEST_F(Requests, TaxTableKeepsElevenRates)
{
    FakeCheckboxService::Options options;
    QByteArray taxes = "[";
    for (int i = 0; i < 12; ++i)
        taxes += QStringLiteral(R"(%1{"code":%2,"symbol":" S%2 ","label":"L","rate":%2})")
                     .arg(i ? "," : "")
                     .arg(i + 1)
                     .toUtf8();
    // Twelve rates with codes 1 to 12 and symbols padded with spaces, one more than the table
    // holds.
    options.taxes = taxes + "]";
    start(options);
    ASSERT_TRUE(cb->cb_login(cb->FCashMan, cb->FCashPassword));
    // Codes fill places 0 to 10 and trimmed symbols places 11 to 21, so the eleventh rate sits at
    // 10 and 21.
    EXPECT_EQ(cb->Tax[10], QStringLiteral("11"));
    EXPECT_EQ(cb->Tax[21], QStringLiteral("S11"));
    // Symbols match without regard to case. S12 was dropped with the twelfth rate, so it falls
    // back to "1" just as an empty symbol does.
    EXPECT_EQ(cb->_ArtTaxGroup(QStringLiteral("s3")), QStringLiteral("3"));
    EXPECT_EQ(cb->_ArtTaxGroup(QStringLiteral("S12")), QStringLiteral("1"));
    EXPECT_EQ(cb->_ArtTaxGroup(QString()), QStringLiteral("1"));
}
