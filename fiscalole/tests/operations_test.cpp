// Shifts, receipts, cash movements, reports and printing decisions against the fake.
#include "fiscalole/tests/client_fixture.h"
#include "platform/base/testing/qt_printers.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>

#include <limits>

using namespace vmo::fiscal;
using namespace vmo::fiscal::testing;

namespace {

// Adds to the fixture the one situation several tests start from: a sale the service has stored
// but the client believes failed.
class Operations : public ClientTest {
protected:
    // A receipt the service takes whose answer never arrives: the client cannot know its fate.
    void sellWithTheAnswerLost()
    {
        // The answer comes after 1500 ms, so callers must set timeoutMs below that before start(),
        // or the sale would simply succeed.
        fake->injectFault(
            Fault::answerLost(QStringLiteral("POST"), QStringLiteral("api/v1/receipts/sell"), 1500));
        // A test that retries this sale must add exactly this line again, since the client
        // recognises a repeated receipt by its content.
        addLine(QStringLiteral("1"), QStringLiteral("Цукор"), 30, 1);
        EXPECT_EQ(cb->_PrintFCheck(0), QStringLiteral("False"));
    }
};

// Blanks the receipt id, which differs from run to run, so that the rest of a body can be compared
// byte for byte. The 6 skips the searched text itself and 36 is the length of a UUID in text form.
// Only the first match is cut, and a body without one comes back unchanged.
QByteArray bodyWithoutId(QByteArray body)
{
    const int at = body.indexOf("\"id\":\"");
    if (at >= 0)
        body.remove(at + 6, 36);
    return body;
}

} // namespace

TEST_F(Operations, OpeningTheDayAsksAndTheFirstAnswerIsStillOpening)
{
    start();
    ui.yesNo = { true };
    // The shift has been requested but is not open yet, so the call fails although nothing went
    // wrong; the same call below succeeds once the shift is open.
    EXPECT_FALSE(cb->cb_PrintNullCheck());
    EXPECT_EQ(ui.questions, std::vector<QString> { QStringLiteral("Відкрити нову зміну фіскального РРО?") });
    EXPECT_EQ(ui.lastMessage(),
        QStringLiteral(
            "Зміна в процесі створення. Цей процес займає пару хвилин. Спробуйте трохи згодом будь ласка"));
    EXPECT_EQ(fake->requests(QStringLiteral("POST"), QStringLiteral("api/v1/shifts")).size(), 1u);
    EXPECT_TRUE(cb->cb_PrintNullCheck());
    EXPECT_FALSE(cb->progress().visible);
}

TEST_F(Operations, CashSaleWithTwoGoodsIsSentExactly)
{
    start();
    openShift();
    addLine(QStringLiteral("101"), QStringLiteral("Хліб"), 12.34, 1);
    // The padded barcode must arrive trimmed, the quotes in the name escaped, and the lower-case
    // tax letter turned into the code "2".
    cb->_DataAddRecord(QStringLiteral("102"), QStringLiteral("x"), QStringLiteral("Молоко \"Яготинське\""),
        50, 2, 10, QStringLiteral("б"), QStringLiteral(" 4820000000001 "), QStringLiteral("0401"),
        QStringLiteral("MARK1"));
    const QString code = cb->_PrintFCheck(0);
    EXPECT_EQ(code, QStringLiteral("tst0000001"));
    const auto sells = fake->requests(QStringLiteral("POST"), QStringLiteral("api/v1/receipts/sell"));
    ASSERT_EQ(sells.size(), 1u);
    // The goods come to 1234 + 10000 - 1000 = 10234 kopecks, which cash rounding turns into 10230.
    // The comparison is by bytes, so the order of keys and the leaving out of unset fields are
    // fixed too: the first line has no barcode, uktzed or discounts.
    EXPECT_EQ(bodyWithoutId(sells[0].body),
        QByteArray(
            R"({"id":"","cashier_name":"Іваненко І.","departament":"Каса 1","goods":[)"
            R"({"good":{"code":"101","name":"Хліб","price":1234,"tax":["1"]},"quantity":1000,"is_return":false},)"
            R"({"good":{"code":"102","name":"Молоко \"Яготинське\"","barcode":"4820000000001","excise_barcode":"MARK1","price":5000,"tax":["2"],"uktzed":"0401"},)"
            R"("quantity":2000,"is_return":false,"discounts":[{"type":"DISCOUNT","mode":"VALUE","value":1000}]}],)"
            R"("payments":[{"type":"CASH","value":10230,"label":"Готівка"}],"rounding":true,"footer":"","technical_return":false})"));
    // Looked up before sending, polled once, then the text fetched for 56 mm paper and printed.
    EXPECT_EQ(fake->requests(QStringLiteral("GET"), QStringLiteral("api/v1/receipts/")).size(), 3u);
    ASSERT_EQ(sink.jobs.size(), 1u);
    EXPECT_EQ(sink.jobs[0].fiscalCode, code);
    EXPECT_EQ(sink.jobs[0].checkUrl,
        QStringLiteral("https://check.example/cashregs/check?id=TST0000001&date=20240131"));
    EXPECT_TRUE(sink.jobs[0].text.contains(QStringLiteral("Хліб")));
    // The answer is final, so no id may be left over for a later receipt to pick up.
    EXPECT_TRUE(cb->pendingReceiptId().isEmpty());
}

TEST_F(Operations, CardSaleCarriesTheTerminalDetailsAndReturnKeepsTheSum)
{
    start();
    openShift();
    // 1 selects payment by card, 0 by cash.
    cb->fpayment = 1;
    // The three parts are split at the bars and lose their spaces and their PAN, RRN and TID
    // prefixes, giving 1234, 567 and 9 in the payment.
    cb->FBankRRN = QStringLiteral(" PAN1234|RRN 567 |TID9 ");
    addLine(QStringLiteral("1"), QStringLiteral("Кава"), 12.35, 1);
    ASSERT_NE(cb->_PrintFCheck(0), QStringLiteral("False"));
    const QJsonObject payment = lastBody(
        QStringLiteral("POST"), QStringLiteral("api/v1/receipts/sell"))[QStringLiteral("payments")][0]
                                    .toObject();
    // A card payment keeps the exact 1235 kopecks, where cash would be rounded to 1240.
    EXPECT_EQ(payment,
        QJsonObject({ { "type", "CASHLESS" }, { "value", 1235 }, { "label", "Картка" },
            { "card_mask", "1234" }, { "rrn", "567" }, { "receipt_no", "9" } }));

    cb->fpayment = 0;
    // The argument 1 makes a return from the line still in the buffer. Although payment is set to
    // cash, the sum must remain 1235 and not become 1240, so that the buyer gets back what the
    // goods cost.
    ASSERT_NE(cb->_PrintFCheck(1), QStringLiteral("False"));
    const QJsonObject ret = lastBody(QStringLiteral("POST"), QStringLiteral("api/v1/receipts/sell"));
    EXPECT_EQ(ret[QStringLiteral("payments")][0][QStringLiteral("value")].toInt(), 1235);
    EXPECT_TRUE(ret[QStringLiteral("rounding")].toBool());
    EXPECT_TRUE(ret[QStringLiteral("goods")][0][QStringLiteral("is_return")].toBool());
    EXPECT_EQ(fake->receipts().size(), 2u);
}

TEST_F(Operations, ATimeOutAfterTheServiceAcceptedTheReceiptDoesNotFiscaliseTwice)
{
    timeoutMs = 500;
    start();
    openShift();
    addLine(QStringLiteral("1"), QStringLiteral("Цукор"), 30, 1);
    fake->injectFault(
        Fault::answerLost(QStringLiteral("POST"), QStringLiteral("api/v1/receipts/sell"), 1500));
    // The client reports failure while the fake already holds the receipt. Keeping the id is what
    // lets the retry ask about that receipt before it sends one.
    EXPECT_EQ(cb->_PrintFCheck(0), QStringLiteral("False"));
    EXPECT_EQ(fake->receipts().size(), 1u);
    const QString id = cb->pendingReceiptId();
    EXPECT_FALSE(id.isEmpty());

    // The client repeats the whole sequence, refilling the buffer.
    cb->_DataOpen();
    addLine(QStringLiteral("1"), QStringLiteral("Цукор"), 30, 1);
    // The same content brings back the kept id, the lookup finds the receipt, and its code is
    // returned without a second POST.
    EXPECT_EQ(cb->_PrintFCheck(0), QStringLiteral("tst0000001"));
    EXPECT_EQ(fake->receipts().size(), 1u);
    EXPECT_EQ(fake->requests(QStringLiteral("POST"), QStringLiteral("api/v1/receipts/sell")).size(), 1u);
    EXPECT_EQ(fake->receipts()[0].id, id);

    // A different receipt gets a fresh id.
    addLine(QStringLiteral("2"), QStringLiteral("Сіль"), 10, 1);
    EXPECT_EQ(cb->_PrintFCheck(0), QStringLiteral("tst0000002"));
    EXPECT_EQ(fake->receipts().size(), 2u);
}

TEST_F(Operations, AnIdTheServiceHoldsIsNotSentAgain)
{
    start();
    openShift();
    addLine(QStringLiteral("1"), QStringLiteral("Чай"), 20, 1);
    const QString first = cb->_PrintFCheck(0);
    // Setting FSSD makes the client use this id instead of a new one. The lookup before sending
    // then finds the finished receipt and returns its code.
    cb->FSSD = fake->receipts()[0].id;
    EXPECT_EQ(cb->_PrintFCheck(0), first);
    EXPECT_EQ(fake->requests(QStringLiteral("POST"), QStringLiteral("api/v1/receipts/sell")).size(), 1u);
}

TEST_F(Operations, AnExpiredTokenSignsInAgainOnce)
{
    start();
    openShift();
    ASSERT_TRUE(cb->cb_PrintNullCheck());
    fake->expireTokens();
    addLine(QStringLiteral("1"), QStringLiteral("Сир"), 99.9, 0.5);
    EXPECT_EQ(cb->_PrintFCheck(0), QStringLiteral("tst0000001"));
    // One sign-in comes from the start of the day and one from the expired token. The sale is
    // repeated after it, and the cashier sees no message.
    EXPECT_EQ(fake->requests(QStringLiteral("POST"), QStringLiteral("api/v1/cashier/signin")).size(), 2u);
    EXPECT_TRUE(ui.messages.empty()) << ui.lastMessage().toStdString();
}

TEST_F(Operations, PollingStopsAtItsBoundAndTheRetryFindsTheReceipt)
{
    FakeCheckboxService::Options options;
    // Far more polls than the client will make, so the receipt stays unfinished for the whole
    // test.
    options.pollsUntilDone = 1000;
    start(options);
    openShift();
    addLine(QStringLiteral("1"), QStringLiteral("Мед"), 150, 1);
    EXPECT_EQ(cb->_PrintFCheck(0), QStringLiteral("False"));
    // The bound on the total wait and the count of lookups belong together: the client must poll
    // repeatedly and still give up soon.
    EXPECT_LE(waited, std::chrono::milliseconds(50));
    EXPECT_GT(fake->requests(QStringLiteral("GET"), QStringLiteral("api/v1/receipts/")).size(), 3u);
    EXPECT_TRUE(ui.lastMessage().contains(QStringLiteral("Виникла помилка в процесі фікалізації чеку")));
    EXPECT_FALSE(cb->pendingReceiptId().isEmpty());
    // The retry looks up the kept id and finds the receipt still unfinished. It fails again, but
    // the service holds one receipt, not two.
    EXPECT_EQ(cb->_PrintFCheck(0), QStringLiteral("False"));
    EXPECT_EQ(fake->receipts().size(), 1u);
}

TEST_F(Operations, ARefusedReceiptGetsAFreshIdNextTime)
{
    FakeCheckboxService::Options options;
    options.finalStatus = QStringLiteral("ERROR");
    start(options);
    openShift();
    addLine(QStringLiteral("1"), QStringLiteral("Олія"), 70, 1);
    EXPECT_EQ(cb->_PrintFCheck(0), QStringLiteral("False"));
    // A refusal is a known outcome, unlike a lost answer, so the id is dropped. Reusing it would
    // only find the refused receipt again.
    EXPECT_TRUE(cb->pendingReceiptId().isEmpty());
    // The result is of no interest here, since this attempt is refused too; what counts is that a
    // second receipt with its own id was made.
    cb->_PrintFCheck(0);
    EXPECT_EQ(fake->receipts().size(), 2u);
}

TEST_F(Operations, UnopenedBufferSendsNothingAndAClosedOneRefusesLines)
{
    start();
    // The unopened buffer is noticed before the client talks to the service, so not even a sign-in
    // or shift request is in the journal.
    EXPECT_EQ(cb->_PrintFCheck(0), QStringLiteral("False"));
    EXPECT_TRUE(fake->journal().empty());
    // Adding to a closed buffer throws instead of returning false. The same empty strings are
    // accepted once the buffer is open, so the exception is about the state and not the values.
    EXPECT_THROW(cb->_DataAddRecord({}, {}, {}, 1, 1, 0, {}, {}, {}, {}), std::runtime_error);
    EXPECT_TRUE(cb->_DataOpen());
    EXPECT_TRUE(cb->_DataAddRecord({}, {}, {}, 1, 1, 0, {}, {}, {}, {}));
    cb->_DataClose();
    EXPECT_FALSE(cb->_DataIsActive());
}

TEST_F(Operations, CashMovementsArePolledAndKeepTheirIdWhileUnconfirmed)
{
    FakeCheckboxService::Options options;
    options.pollsUntilDone = 2;
    timeoutMs = 500;
    start(options);
    openShift();
    // The second argument gives the direction, 1 for money in and -1 for money out. 100.255 is
    // sent as 10026 kopecks.
    EXPECT_TRUE(cb->_MoneyInOut(100.255, 1));
    EXPECT_EQ(lastBody(QStringLiteral("POST"),
                  QStringLiteral("api/v1/receipts/service"))[QStringLiteral("payment")],
        QJsonObject({ { "type", "CASH" }, { "value", 10026 }, { "label", "Готівка" } }));

    fake->injectFault(
        Fault::answerLost(QStringLiteral("POST"), QStringLiteral("api/v1/receipts/service"), 1500));
    // The first call loses its answer, and the second, with the same amount and direction, finds
    // the stored movement. Two POSTs in all therefore mean one for the 100.255 and one for the 20,
    // which the fake holds as -2000.
    EXPECT_FALSE(cb->_MoneyInOut(20, -1));
    EXPECT_TRUE(cb->_MoneyInOut(20, -1));
    const auto receipts = fake->receipts();
    ASSERT_EQ(receipts.size(), 2u);
    EXPECT_EQ(receipts[1].total, -2000);
    EXPECT_EQ(fake->requests(QStringLiteral("POST"), QStringLiteral("api/v1/receipts/service")).size(), 2u);
}

TEST_F(Operations, XAndZReportsFillTheViewerAndPrint)
{
    start();
    openShift();
    addLine(QStringLiteral("1"), QStringLiteral("Хліб"), 12.34, 1);
    // Paid by card so that the reports show 12.34; cash would have been rounded to 12.30.
    cb->fpayment = 1;
    cb->_PrintFCheck(0);
    ASSERT_TRUE(cb->_MoneyInOut(500, 1));
    // Drops the jobs printed so far, so the count below is that of the report alone.
    sink.jobs.clear();

    ASSERT_TRUE(cb->_PrintXZ(0));
    ASSERT_EQ(ui.reports.size(), 1u);
    // A reference into ui.reports, which the Z report below extends; it must not be used after
    // that, because its element may have moved.
    const ReportGrid& x = ui.reports[0];
    EXPECT_EQ(x.caption, QStringLiteral("X-звіт"));
    // The row has to exist, as the index found is used without a check; rows that may be missing
    // are tested through FindRowByName itself.
    const auto value = [](const ReportGrid& g, const char* row) {
        return g.rows()[size_t(g.FindRowByName(QString::fromLatin1(row)))].value;
    };
    EXPECT_EQ(value(x, "qwe1").toInt(), 1);
    EXPECT_DOUBLE_EQ(value(x, "varw10").toDouble(), 12.34);
    EXPECT_DOUBLE_EQ(value(x, "vard10").toDouble(), 500.0);
    EXPECT_GE(x.FindCategoryRow(QStringLiteral("Готівка")), 0);
    EXPECT_GE(x.FindCategoryRow(QStringLiteral("Податки продаж")), 0);
    ASSERT_EQ(sink.jobs.size(), 1u);
    EXPECT_TRUE(sink.jobs[0].checkUrl.isEmpty());

    ASSERT_TRUE(cb->_PrintXZ(1));
    const ReportGrid& z = ui.reports.back();
    EXPECT_EQ(z.caption, QStringLiteral("Z-звіт"));
    // 512.34 is the sale of 12.34 plus the 500 paid in.
    EXPECT_DOUBLE_EQ(value(z, "var3").toDouble(), 512.34);
    EXPECT_GE(z.FindRowByName(QStringLiteral("ss2")), 0);
    EXPECT_EQ(fake->shiftStatus(), QStringLiteral("CLOSED"));

    // No shift now: an X report offers to open one, a Z report does not.
    ui.questions.clear();
    EXPECT_FALSE(cb->_PrintXZ(1));
    EXPECT_TRUE(ui.questions.empty());
    EXPECT_FALSE(cb->_PrintXZ(0));
    EXPECT_EQ(ui.questions.size(), 1u);
}

TEST_F(Operations, ANewProcessRetryingAfterALostAnswerFindsTheFirstReceiptAndMovement)
{
    timeoutMs = 500;
    start();
    openShift();
    sellWithTheAnswerLost();
    fake->injectFault(
        Fault::answerLost(QStringLiteral("POST"), QStringLiteral("api/v1/receipts/service"), 1500));
    // Now a sale and a movement are both unconfirmed, so the journal must hold a record for each
    // without one replacing the other.
    EXPECT_FALSE(cb->_MoneyInOut(20, -1));
    ASSERT_EQ(fake->receipts().size(), 2u);

    // The server was released and started again by the next call of the client.
    newClient();
    cb->_DataOpen();
    addLine(QStringLiteral("1"), QStringLiteral("Цукор"), 30, 1);
    // The new client has no memory of the first attempts, so the ids can only come from the
    // journal file. With them both operations are found, and the counts of POSTs stay at one each.
    EXPECT_EQ(cb->_PrintFCheck(0), QStringLiteral("tst0000001"));
    EXPECT_TRUE(cb->_MoneyInOut(20, -1));
    EXPECT_EQ(fake->receipts().size(), 2u);
    EXPECT_EQ(fake->requests(QStringLiteral("POST"), QStringLiteral("api/v1/receipts/sell")).size(), 1u);
    EXPECT_EQ(fake->requests(QStringLiteral("POST"), QStringLiteral("api/v1/receipts/service")).size(), 1u);
    EXPECT_TRUE(cb->pendingReceiptId().isEmpty());
    // The journal is readable and writable by its owner alone. Qt reports the rights of the
    // current user beside those of the owner, so both pairs are expected.
    EXPECT_EQ(QFileInfo(settings.journalFile).permissions(),
        QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
}

// A sale or cash movement whose pending record cannot be written is not sent: after a lost
// answer and a restart it would be fiscalised twice. The record of an earlier operation
// whose fate is unknown survives the failed write.
TEST_F(Operations, AnOperationWhosePendingRecordCannotBeWrittenIsNotSent)
{
    timeoutMs = 500;
    start();
    openShift();
    sellWithTheAnswerLost();
    ASSERT_EQ(fake->receipts().size(), 1u);

    // A folder where the journal file should be: every write fails, also for root.
    ASSERT_TRUE(QFile::remove(settings.journalFile));
    ASSERT_TRUE(QDir().mkdir(settings.journalFile));
    cb->_DataOpen();
    // Other goods than in the lost sale, so this receipt needs a record of its own, and writing
    // that record is what fails.
    addLine(QStringLiteral("2"), QStringLiteral("Сіль"), 10, 1);
    EXPECT_EQ(cb->_PrintFCheck(0), QStringLiteral("False"));
    EXPECT_TRUE(ui.lastMessage().contains(QStringLiteral("журналу незавершених операцій"))) << ui.lastMessage().toStdString();
    EXPECT_FALSE(cb->_MoneyInOut(20, 1));
    // The single sell request is the earlier one; neither the new sale nor the movement was sent.
    EXPECT_EQ(fake->requests(QStringLiteral("POST"), QStringLiteral("api/v1/receipts/sell")).size(), 1u);
    EXPECT_TRUE(fake->requests(QStringLiteral("POST"), QStringLiteral("api/v1/receipts/service")).empty());

    // Writable again: the first receipt's retry finds it instead of fiscalising it again.
    ASSERT_TRUE(QDir().rmdir(settings.journalFile));
    cb->_DataOpen();
    addLine(QStringLiteral("1"), QStringLiteral("Цукор"), 30, 1);
    // The journal file was deleted above, so this retry rests on what the running client still
    // remembers. The failed write must not have replaced the id of the first receipt with that of
    // the second.
    EXPECT_EQ(cb->_PrintFCheck(0), QStringLiteral("tst0000001"));
    EXPECT_EQ(fake->receipts().size(), 1u);
    EXPECT_EQ(fake->requests(QStringLiteral("POST"), QStringLiteral("api/v1/receipts/sell")).size(), 1u);
}

TEST_F(Operations, AZReportWhoseAnswerWasLostIsFetchedByTheRetry)
{
    timeoutMs = 500;
    start();
    openShift();
    addLine(QStringLiteral("1"), QStringLiteral("Хліб"), 12.34, 1);
    cb->_PrintFCheck(0);
    fake->injectFault(Fault::answerLost(QStringLiteral("POST"), QStringLiteral("api/v1/shifts/close"), 1500));
    // The client reports failure although the shift is closed at the service. A plain retry would
    // then find no open shift and the report would be lost to the cashier.
    EXPECT_FALSE(cb->_PrintXZ(1));
    EXPECT_EQ(fake->shiftStatus(), QStringLiteral("CLOSED"));

    newClient();
    ui.questions.clear();
    // The new client learns from the journal that a close was under way and fetches the closed
    // shift, without a second close and without asking to open a new one.
    ASSERT_TRUE(cb->_PrintXZ(1));
    EXPECT_TRUE(ui.questions.empty());
    EXPECT_EQ(ui.reports.back().caption, QStringLiteral("Z-звіт"));
    EXPECT_EQ(fake->requests(QStringLiteral("POST"), QStringLiteral("api/v1/shifts/close")).size(), 1u);
    // Done: the next Z report finds no shift to close, as it should.
    EXPECT_FALSE(cb->_PrintXZ(1));
    EXPECT_EQ(fake->requests(QStringLiteral("POST"), QStringLiteral("api/v1/shifts/close")).size(), 1u);
    // The one fetch belongs to the retry. The last call makes none, which shows that the record
    // was cleared once the report had been delivered.
    EXPECT_EQ(fake->requests(QStringLiteral("GET"), QStringLiteral("api/v1/shifts/")).size(), 1u);
}

TEST_F(Operations, AmountsThatAreNotMoneyAreRefusedBeforeAnythingIsSent)
{
    start();
    openShift();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Price comes before quantity here. The last row is a free line, which lineProblem accepts,
    // yet a receipt that comes to nothing is refused.
    const struct {
        double price, quantity, discount;
    } lines[] = { { nan, 1, 0 }, { 10, std::numeric_limits<double>::infinity(), 0 }, { 1e300, 1, 0 },
        { 10, 1, 150 }, { 10, 0, 0 }, { 0, 1, 0 } };
    for (const auto& l : lines) {
        SCOPED_TRACE(::testing::Message() << l.price << " x " << l.quantity << " -" << l.discount << "%");
        // Reopening empties the buffer, so each row is judged alone and not together with the bad
        // lines before it.
        cb->_DataOpen();
        addLine(QStringLiteral("1"), QStringLiteral("Сіль"), l.price, l.quantity, l.discount);
        EXPECT_EQ(cb->_PrintFCheck(0), QStringLiteral("False"));
        EXPECT_TRUE(ui.lastMessage().contains(QStringLiteral("BILL")));
    }
    for (const double amount : { nan, 0.0, -5.0 })
        EXPECT_FALSE(cb->_MoneyInOut(amount, 1));
    // 0 is neither in nor out, so it is refused even with a valid amount.
    EXPECT_FALSE(cb->_MoneyInOut(5, 0));
    // The path is matched by its beginning, so this covers sales and cash movements at once.
    EXPECT_TRUE(fake->requests(QStringLiteral("POST"), QStringLiteral("api/v1/receipts")).empty());
}

TEST_F(Operations, ReceiptIdsFromClientsStayInTheirPathSegment)
{
    start();
    openShift();
    // The slashes and dots must be sent as part of the id. Left as they are, the path would
    // resolve to the cashier's shift and the request would appear under api/v1/cashier.
    EXPECT_FALSE(cb->_PrintCheckCopy(QStringLiteral("../cashier/shift")));
    EXPECT_TRUE(fake->requests(QStringLiteral("GET"), QStringLiteral("api/v1/cashier")).empty());
    EXPECT_EQ(fake->requests(QStringLiteral("GET"), QStringLiteral("api/v1/receipts/")).size(), 1u);
}

TEST_F(Operations, PrintingDecisions)
{
    start();
    openShift();
    addLine(QStringLiteral("1"), QStringLiteral("Вода"), 15, 1);
    // A blank printer name means that printing is not wanted: the sale succeeds with no job and no
    // message.
    cb->fprinter = QStringLiteral("  ");
    EXPECT_NE(cb->_PrintFCheck(0), QStringLiteral("False"));
    EXPECT_TRUE(sink.jobs.empty());
    EXPECT_TRUE(ui.messages.empty());

    cb->fprinter = QStringLiteral("POS58");
    // Each FWidth picks a different template. For 2 no file name is set, so the message has a gap
    // where the name would be; for 1 the file is looked for in the folder 80. In both cases the
    // receipt is already fiscalised, so the sale still returns its code.
    cb->FWidth = 2;
    cb->_DataOpen();
    addLine(QStringLiteral("2"), QStringLiteral("Сік"), 25, 1);
    EXPECT_NE(cb->_PrintFCheck(0), QStringLiteral("False"));
    EXPECT_EQ(ui.lastMessage(), QStringLiteral("Файл  не знайдено"));

    cb->FWidth = 1;
    addLine(QStringLiteral("3"), QStringLiteral("Квас"), 35, 1);
    EXPECT_NE(cb->_PrintFCheck(0), QStringLiteral("False"));
    EXPECT_EQ(ui.lastMessage(),
        QStringLiteral("Файл %1 не знайдено").arg(dir.filePath(QStringLiteral("80/Fiscal.fr3"))));

    // A printer failure after fiscalisation is told but the receipt stays a success.
    cb->FWidth = 0;
    sink.fail = true;
    addLine(QStringLiteral("4"), QStringLiteral("Пиво"), 45, 1);
    // Number 4 also confirms that the three sales before it were fiscalised once each.
    EXPECT_EQ(cb->_PrintFCheck(0), QStringLiteral("tst0000004"));
    EXPECT_TRUE(ui.lastMessage().contains(QStringLiteral("out of paper")));
}

TEST_F(Operations, ReprintUsesTheFiscalCodeAndConnectionTestSignsOut)
{
    start();
    openShift();
    addLine(QStringLiteral("1"), QStringLiteral("Вода"), 15, 1);
    const QString code = cb->_PrintFCheck(0);
    sink.jobs.clear();
    EXPECT_TRUE(cb->_PrintCheckCopy(fake->receipts()[0].id));
    ASSERT_EQ(sink.jobs.size(), 1u);
    EXPECT_EQ(sink.jobs[0].fiscalCode, code);
    // A well-formed id that the service does not hold, so the failure comes from the lookup and
    // not from the shape of the id.
    EXPECT_FALSE(cb->_PrintCheckCopy(QStringLiteral("00000000-0000-4000-8000-000000000000")));

    // The licence is the first argument and must reach the service as a header of the register
    // request. The test signs in with the given login and signs out at the end, which also ends
    // the session the client had before.
    EXPECT_TRUE(cb->_IsDriverConnectedTest(
        QStringLiteral("LIC-1"), QStringLiteral("cashier"), QStringLiteral("secret")));
    const ReportGrid& test = ui.reports.back();
    EXPECT_EQ(test.caption, QStringLiteral("Тест"));
    EXPECT_EQ(test.rows()[size_t(test.FindRowByName(QStringLiteral("var3")))].value.toString(),
        QStringLiteral("4000123456"));
    EXPECT_EQ(test.rows()[size_t(test.FindRowByName(QStringLiteral("var6")))].value.toString(),
        QStringLiteral("Відкрита"));
    EXPECT_GE(test.FindRowByName(QStringLiteral("var12")), 0);
    EXPECT_EQ(fake->requests(QStringLiteral("GET"), QStringLiteral("api/v1/cash-registers/info"))
                  .at(0)
                  .headers.value(QStringLiteral("x-license-key")),
        QStringLiteral("LIC-1"));
    EXPECT_FALSE(cb->IsLogin);
    EXPECT_FALSE(ui.progress.back().visible);
    bool masked = false;
    // The text appears in one of several progress updates, so all of them are searched. The
    // licence and login are shown in full, the password only as stars.
    for (const auto& p : ui.progress)
        masked |= p.memo.contains(QStringLiteral("Ліцензія LIC-1 Логін cashier Пароль ******"));
    EXPECT_TRUE(masked);
}

TEST(ReportGridRows, UpdatesByNameAndKeepsCategoriesApart)
{
    ReportGrid g;
    // An ordinary row whose caption equals the category used next; the search for a category must
    // not return this one.
    g.AddGridRow(QString(), QStringLiteral("Каса"), QStringLiteral("TextEdit"), 1, QStringLiteral("r1"));
    // The first use of a category adds a row for it, so the grid now holds three rows. The unknown
    // editor name is stored as an empty string.
    const int cat = g.AddGridRow(
        QStringLiteral("Каса"), QStringLiteral("A"), QStringLiteral("Nope"), 2, QStringLiteral("r2"));
    EXPECT_TRUE(g.rows()[size_t(g.FindCategoryRow(QStringLiteral("Каса")))].isCategory);
    EXPECT_EQ(g.rows()[size_t(cat)].editor, QString());
    // The name r2 exists already, so its row is changed in place and the count stays at three.
    g.AddGridRow(
        QStringLiteral("Каса"), QStringLiteral("B"), QStringLiteral("CalcEdit"), 3.5, QStringLiteral("r2"));
    EXPECT_EQ(g.rows().size(), 3u);
    EXPECT_EQ(g.rows()[size_t(cat)].caption, QStringLiteral("B"));
    EXPECT_EQ(g.rows()[size_t(cat)].value, QVariant(3.5));
    EXPECT_EQ(ReportGrid::EditorPropertiesClass(QStringLiteral("ToggleSwitch")),
        QStringLiteral("TdxToggleSwitchProperties"));
    // Editor names are matched with their exact case, and an unknown one gives an empty string.
    EXPECT_EQ(ReportGrid::EditorPropertiesClass(QStringLiteral("textedit")), QString());
}
