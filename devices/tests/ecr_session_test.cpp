// The serial ECR dialogue without I/O: the frames of the Part, then the dialogue as a table of
// message sequences with the cash desk's answers and the statuses the script sees, including
// LRC errors, repeats, messages out of order, frames split or joined in one read, and the
// time-out on a fake clock.

#include "devices/common/card_masking.h"
#include "devices/bank/ecr_session.h"

#include "tools/simulators/vsim-ecr/terminal_model.h"

#include <gtest/gtest.h>

#include <set>

namespace vmo::devices {
namespace {

// Feeds terminal bytes to EcrSession and compares what the desk writes back and which statuses it
// raises. EcrRecorder plays the host: it stores the written bytes, log lines and operations, and
// answers the session's requests from fields a test sets beforehand. Terminal frames are built by
// the simulator's own code, so the session is checked against a second implementation of the
// framing. The clock is a lambda given to the session, which lets a test move time by hand. The
// frame functions are tested alone first, then whole dialogues, then card masking.
class EcrRecorder : public EcrHost {
public:
    void write(const QByteArray& bytes) override { out += bytes; }
    void log(const QString& text) override { logs << text; }
    void error(const QString& text) override { errors << text; }
    // With payAmount false the sums are still filled in but apply is false, and the session must
    // answer with "!" and raise CANCEL_1.
    void requestAmount(int& a, int& d, bool& apply) override
    {
        a = amount;
        d = discount;
        apply = payAmount;
    }
    void requestOperation(EcrOperation& op) override
    {
        statuses << op.status;
        // Copied before apply is changed, so ops holds the operation as the session passed it.
        ops.push_back(op);
        // START and GET need a yes from the script to go on. A status listed in refuse gets a no
        // instead, and for the other statuses apply stays as it came.
        if (refuse.count(op.status.toStdString()))
            op.apply = false;
        else if (op.status == QLatin1String("START") || op.status == QLatin1String("GET"))
            op.apply = true;
    }
    // Just a flag: no real timer runs, and a test calls tick itself.
    void setTimerRunning(bool on) override { timer = on; }

    int amount = 1250;
    int discount = 0;
    bool payAmount = true;
    std::set<std::string> refuse;
    QByteArray out;
    QStringList logs, errors, statuses;
    std::vector<EcrOperation> ops;
    bool timer = false;
};

// Adds STX, ETX and the LRC to the body. The LRC is the XOR of the body and ETX without STX: body
// 05 gives 05 xor 03 = 06.
QByteArray terminalFrame(const std::string& body) { return QByteArray::fromStdString(vsim::TerminalModel::frame(body)); }

const std::string kFs(1, ecr::FS);
// Fields are a two-digit number, an equals sign and the value, parted by FS. Field 06 carries the
// result code that is looked up in the OK and error lists.
std::string resultBody(const std::string& code, const std::string& card = "4111111111111111")
{
    return "01=" + card + kFs + "02=IVAN PETRENKO" + kFs + "03=1" + kFs + "04=VISA" + kFs + "06=" + code + kFs + "10=1";
}
// Lacks the holder and the result code, fields 02 and 06; the session raises START for it, not
// GET.
std::string startBody(const std::string& card = "4111111111111111") { return "01=" + card + kFs + "03=1" + kFs + "04=VISA" + kFs + "10=1"; }

const QByteArray kAmountRequest("\x02\x05\x03\x06", 4);
// STX, then 05= and the amount as twelve digits, 000000001250, then ETX and the LRC, which here
// happens to be 3D, the equals sign.
const QByteArray kAmount1250 = QByteArray::fromHex("0230353D303030303030303031323530033D");

TEST(EcrFrames, BytesOfThePart)
{
    EXPECT_EQ(terminalFrame(std::string(1, 0x05)), kAmountRequest);
    // A zero discount adds no field; 50 in the next check adds FS and 41=000000000050.
    EXPECT_EQ(ecrAmountFrame(1250, 0), kAmount1250);
    // With a discount the LRC comes out as FS: it must never be read as a separator.
    EXPECT_EQ(ecrAmountFrame(1250, 50), QByteArray::fromHex("0230353D303030303030303031323530")
                                           + QByteArray::fromHex("1C34313D303030303030303030303530031C"));
    EXPECT_TRUE(ecrAmountFrame(-1, 0).isEmpty());
    // This is the first amount with thirteen digits, one more than the field holds, so no frame is
    // made rather than a cut one.
    EXPECT_TRUE(ecrAmountFrame(1000000000000LL, 0).isEmpty());
    EXPECT_EQ(ecrField(QByteArray::fromStdString(resultBody("05")), "06="), QByteArray("05"));
    EXPECT_EQ(ecrField(QByteArray::fromStdString(resultBody("05")), "41="), QByteArray());
    EXPECT_EQ(ecrPosTypeNames().size(), 4);
    // The number in the text is one more than the index: 7 shows as [8].
    EXPECT_EQ(ecrMessage(7, 2), QStringLiteral("[8] Waiting card..."));
    EXPECT_TRUE(ecrMessage(1, 3).isEmpty());
}

TEST(EcrFrames, FramerKeepsLrcBytesThatLookLikeControls)
{
    // Both results end with an LRC of ETX or STX, which "last STX" / "last ETX + 2" framing
    // stalled or lost on.
    const std::string order = "01=%s" + kFs + "06=00" + kFs + "03=1" + kFs + "04=VISA1" + kFs + "10=1";
    // The two cards differ in the lowest bit of the last digit, and so do their LRCs: the one
    // ending in 4 gives 03, which is ETX, and the one ending in 5 gives 02, which is STX.
    for (const char* card : { "4111111111111114", "4111111111111115" }) {
        std::string body = order;
        body.replace(body.find("%s"), 2, card);
        const QByteArray f = terminalFrame(body);
        EXPECT_TRUE(f.back() == ecr::ETX || f.back() == ecr::STX) << int(f.back());
        EcrFramer framer;
        std::vector<EcrFramer::Frame> got;
        // One byte per call makes the framer keep its state between reads. The EOT right behind
        // the LRC must come out as a frame of its own, not be swallowed by the data frame.
        for (char c : f + QByteArray(1, ecr::EOT))
            for (auto& one : framer.feed(QByteArrayView(&c, 1)))
                got.push_back(one);
        ASSERT_EQ(got.size(), 2u);
        EXPECT_EQ(got[0].kind, EcrFramer::Frame::Data);
        EXPECT_EQ(got[0].body, QByteArray::fromStdString(body));
        EXPECT_EQ(got[1].kind, EcrFramer::Frame::Eot);
    }
}

// One row is one dialogue on a fresh session. Rows that need nothing special stop after the
// statuses and take the defaults for the rest.
struct DialogueRow {
    const char* name;
    std::vector<QByteArray> reads; // what the terminal sends, one read each
    QByteArray answers;            // what the desk writes, all together
    QStringList statuses;
    int posType = 1;
    std::set<std::string> refuse = {};
    bool payAmount = true;
    int discount = 0;
};

TEST(EcrDialogue, MessageSequences)
{
    const QByteArray ack(1, ecr::ACK), bang("!"), eot(1, ecr::EOT);
    QByteArray badLrc = terminalFrame(resultBody("00"));
    // XOR with a value other than zero always changes the byte, so this LRC is sure to be wrong
    // whatever the right one was.
    badLrc.back() = char(badLrc.back() ^ 0x55);
    const QByteArray start = terminalFrame(startBody()), ok = terminalFrame(resultBody("00")), declined = terminalFrame(resultBody("05"));
    // In the first row the request is answered with ACK and the amount frame, the start and the
    // result with an ACK each, and EOT with nothing. The request raises WAIT twice, before and
    // after the amount is asked for, which is why a refused amount shows WAIT and then CANCEL_1. A
    // repeated result is acknowledged again, because the terminal may have missed the first ACK,
    // but the script must not see it twice.
    const DialogueRow rows[] = {
        { "payment approved", { kAmountRequest, start, ok, eot }, ack + kAmount1250 + ack + ack,
          { "WAIT", "WAIT", "START", "GET", "OK", "FINISH" } },
        { "declined: ERROR only", { kAmountRequest, start, declined, eot }, ack + kAmount1250 + ack + ack,
          { "WAIT", "WAIT", "START", "GET", "ERROR", "FINISH" } },
        { "amount refused by the script", { kAmountRequest }, ack + bang, { "WAIT", "CANCEL_1" }, 1, {}, false },
        { "start refused", { kAmountRequest, start }, ack + kAmount1250 + bang, { "WAIT", "WAIT", "START", "CANCEL_3" }, 1, { "START" } },
        { "result refused", { kAmountRequest, start, ok }, ack + kAmount1250 + ack + bang,
          { "WAIT", "WAIT", "START", "GET", "CANCEL_2" }, 1, { "GET" } },
        { "a wrong LRC", { kAmountRequest, badLrc }, ack + kAmount1250 + bang, { "WAIT", "WAIT" } },
        { "a repeated result raises nothing twice", { kAmountRequest, start, ok, ok }, ack + kAmount1250 + ack + ack + ack,
          { "WAIT", "WAIT", "START", "GET", "OK" } },
        { "a result without an amount", { ok }, bang, {} },
        { "a start without an amount", { start }, bang, {} },
        { "result and EOT in one read", { kAmountRequest + start, ok + eot }, ack + kAmount1250 + ack + ack,
          { "WAIT", "WAIT", "START", "GET", "OK", "FINISH" } },
        { "a lone EOT", { eot }, {}, { "FINISH" } },
        { "type 0 answers nothing", { kAmountRequest, ok, eot }, {}, {}, 0 },
        { "with a discount", { kAmountRequest }, ack + ecrAmountFrame(1250, 50), { "WAIT", "WAIT" }, 2, {}, true, 50 },
    };
    for (const DialogueRow& r : rows) {
        SCOPED_TRACE(r.name);
        EcrRecorder host;
        host.refuse = r.refuse;
        host.payAmount = r.payAmount;
        host.discount = r.discount;
        // Declared before the session, whose clock lambda refers to it. It stays at 0, so no row
        // can time out.
        int64_t now = 0;
        EcrSession s(host, [&] { return now; });
        s.setPosType(r.posType);
        s.setCodeOk(QStringLiteral("00;"));
        s.setCodeError(QStringLiteral("05;"));
        for (const QByteArray& read : r.reads)
            s.feed(read);
        // Compared as hex so that a failure shows the control bytes in readable form.
        EXPECT_EQ(host.out.toHex(' '), r.answers.toHex(' '));
        EXPECT_EQ(host.statuses, r.statuses);
    }
}

TEST(EcrDialogue, CodesAreComparedWhole)
{
    EcrRecorder host;
    EcrSession s(host, [] { return int64_t(0); });
    s.setPosType(1);
    // The code 00 is part of 100, so a plain substring search would report a declined or unknown
    // result as OK.
    s.setCodeOk(QStringLiteral("100;"));
    s.setCodeError(QStringLiteral("05;"));
    s.feed(kAmountRequest);
    s.feed(terminalFrame(resultBody("00")));
    s.feed(terminalFrame(resultBody("")));
    // Two results were fed, yet there is one GET and neither OK nor ERROR.
    EXPECT_EQ(host.statuses, QStringList({ "WAIT", "WAIT", "GET" }));
}

TEST(EcrDialogue, EventArgumentsByTerminalType)
{
    const std::string body = resultBody("00") + kFs + "40=7" + kFs + "41=D1" + kFs + "42=T2";
    // Type 1 ignores the extra fields and gives CT and 0. Type 2 takes the discount type from
    // field 41 and the discount from 40; type 3 takes them from 42 and 41.
    const std::pair<int, std::pair<const char*, const char*>> types[] = { { 1, { "CT", "0" } }, { 2, { "D1", "7" } }, { 3, { "T2", "D1" } } };
    for (const auto& [type, expected] : types) {
        SCOPED_TRACE(type);
        EcrRecorder host;
        EcrSession s(host, [] { return int64_t(0); });
        s.setPosType(type);
        s.feed(kAmountRequest);
        s.feed(terminalFrame(body));
        // No code lists are set here, so neither OK nor ERROR follows and GET is the last
        // operation. The result is taken straight after the amount, without a start frame.
        const EcrOperation& get = host.ops.back();
        EXPECT_EQ(get.status, QStringLiteral("GET"));
        EXPECT_EQ(get.cardNo, QStringLiteral("4111111111111111")); // the script gets the number whole
        EXPECT_EQ(get.cardHolder, QStringLiteral("IVAN PETRENKO"));
        EXPECT_EQ(get.cardType, QStringLiteral("VISA"));
        EXPECT_EQ(get.answer, QStringLiteral("00"));
        EXPECT_EQ(get.discountType, QString::fromLatin1(expected.first));
        EXPECT_EQ(get.discount, QString::fromLatin1(expected.second));
        // The first operation is the WAIT raised before a card is known, so it has the default
        // discount and no number.
        EXPECT_EQ(host.ops.front().discount, QStringLiteral("0"));
        EXPECT_TRUE(host.ops.front().cardNo.isEmpty());
        // ... but no log line holds it.
        for (const QString& line : host.logs) {
            EXPECT_FALSE(line.contains(QStringLiteral("4111111111111111"))) << line.toStdString();
            EXPECT_FALSE(line.contains(QStringLiteral("PETRENKO"))) << line.toStdString();
        }
    }
}

TEST(EcrDialogue, TimeOutOnTheClock)
{
    for (int units : { 0, 1 }) {
        SCOPED_TRACE(units);
        EcrRecorder host;
        int64_t now = 0;
        EcrSession s(host, [&] { return now; });
        s.setPosType(3);
        s.setTimeOut(units);
        s.feed(kAmountRequest);
        EXPECT_TRUE(host.timer);
        EXPECT_EQ(s.waitingState(), QStringLiteral("WAIT"));
        // Setting 0 means 180 seconds and setting 1 means 1800.
        const int64_t limit = units ? 1800 * 1000 : 180 * 1000;
        // Exactly on the limit the session still waits; it gives up at the tick one second later.
        now = limit;
        s.tick();
        EXPECT_EQ(s.waitingState(), QStringLiteral("WAIT"));
        now = limit + 1000;
        s.tick();
        EXPECT_EQ(s.waitingState(), QString());
        EXPECT_FALSE(host.timer);
        EXPECT_EQ(host.statuses.last(), QStringLiteral("TIMEOUT"));
        // The late result is not taken: the payment was reported as not completed.
        host.out.clear();
        s.feed(terminalFrame(resultBody("00")));
        EXPECT_EQ(host.out, QByteArray("!"));
        EXPECT_FALSE(host.statuses.contains(QStringLiteral("OK")));
    }
}

// Both sides are real here: the session's answers drive the simulator's terminal, and the
// terminal's frames drive the session.
TEST(EcrDialogue, AgainstTheTerminalModel)
{
    // The simulator's terminal runs the whole dialogue by itself after "pay".
    class Wire : public sim::DeviceOutput {
    public:
        // The delay is ignored, so bytes the terminal would spread over time reach the session in
        // one read.
        void send(std::string_view bytes, sim::microseconds) override { pending += QByteArray(bytes.data(), qsizetype(bytes.size())); }
        void cancelPending() override { }
        void unplug() override { }
        void note(std::string_view) override { }
        QByteArray pending;
    } wire;
    vsim::TerminalModel terminal;
    EcrRecorder host;
    EcrSession s(host, [] { return int64_t(0); });
    s.setPosType(2);
    s.setCodeOk(QStringLiteral("00;"));
    terminal.pay(wire);
    // Ten rounds are a ceiling: a dialogue that keeps sending ends in failed checks below and does
    // not hang the program.
    for (int round = 0; round < 10 && !wire.pending.isEmpty(); ++round) {
        // Taken out and cleared first, because receive at the end of the round puts the terminal's
        // next bytes into the same buffer.
        const QByteArray bytes = wire.pending;
        wire.pending.clear();
        // Without this the terminal would get the answers of earlier rounds again.
        host.out.clear();
        s.feed(bytes);
        terminal.receive(host.out.toStdString(), sim::SimClock::now(), wire);
    }
    EXPECT_EQ(host.statuses, QStringList({ "WAIT", "WAIT", "START", "GET", "OK", "FINISH" }));
    // The recorder's default amount has gone through the amount frame and been read back by the
    // terminal.
    EXPECT_EQ(terminal.amount(), 1250);
    EXPECT_EQ(terminal.step(), vsim::TerminalModel::Step::Done);
}

TEST(CardMasking, NumbersAndTexts)
{
    EXPECT_EQ(maskCard(QStringLiteral("4111111111111111")), QStringLiteral("411111******1111"));
    // Six digits are too few to show the first six and the last four, so just the last four stay.
    EXPECT_EQ(maskCard(QStringLiteral("123456")), QStringLiteral("**3456"));
    // The twelve-digit reference number must stay readable next to a masked card.
    EXPECT_EQ(maskCardsIn(QStringLiteral("pan=5555444433332222 rrn=123456789012")), QStringLiteral("pan=555544******2222 rrn=123456789012"));
    // The input is a raw frame with its control bytes. The holder is hidden entirely, the card
    // keeps its ends, and the result code stays whole for whoever reads the log.
    const QString line = ecrLogText(terminalFrame(resultBody("00")));
    EXPECT_TRUE(line.contains(QStringLiteral("01=411111******1111")));
    EXPECT_TRUE(line.contains(QStringLiteral("02=***")));
    EXPECT_TRUE(line.contains(QStringLiteral("06=00")));
}

} // namespace
} // namespace vmo::devices
