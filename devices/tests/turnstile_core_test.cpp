// The entrance core with a fake clock and an in-memory line: checksums and frames, the card
// queue from presentation to removal, every time limit just under and just over, controller
// events, error codes, and the card numbers masked in logs.

#include "devices/turnstile/turnstile_frames.h"
#include "devices/common/card_masking.h"
#include "devices/turnstile/turnstile_queue.h"

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace vmo::devices {
namespace {

TEST(TurnstileFrames, ChecksumsAndCommandFrames)
{
    struct Case {
        const char* text;
        int sum;
    };
    for (const Case& c : { Case { "$000900", 0x1D }, Case { "$01A103", 0x66 }, Case { "$01D323", 0x63 }, Case { "$01A000", 0x64 },
                           Case { "$01D000", 0x61 }, Case { "$01D320", 0x60 } }) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(commandChecksum(c.text), c.sum);
        EXPECT_EQ(frameChecksum(c.text), c.sum) << "the controllers' checksum agrees on command-shaped frames";
    }
    EXPECT_EQ(commandFrame("01A", "1010"), QByteArray("$01A101064\r")) << "a two-digit time keeps the checksum on seven";
    EXPECT_FALSE(commandChecksum("$0XA103"));
    EXPECT_FALSE(commandFrame("0XA", "103")) << "no checksum for a letter at a digit position";
    EXPECT_FALSE(commandChecksum("$01A1"));
}

TEST(TurnstileFrames, ReceivedFramesChecked)
{
    struct Case {
        const char* name;
        QByteArray frame;
        bool ok;
    };
    const std::vector<Case> cases = {
        { "card", controllerFrame("$01AR12345678"), true },
        { "pass", controllerFrame("$01AG"), true },
        { "poll_without_checksum", "$000900", true },
        { "event_without_checksum", "#01AHardReset", true },
        { "bad_checksum", "$01AR1234567800", false },
        { "lower_case_checksum_accepted", controllerFrame("$01AG").toLower(), true },
        { "truncated", "$01", false },
        { "no_checksum_room", "$01AG", false },
        { "bad_address", controllerFrame("$X1AG"), false },
        { "event_without_text", "#01A", false },
        { "other_start", "%01AG00", false },
        { "empty", "", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(checkFrame(c.frame), c.ok);
    }
    const auto f = parseDollarFrame(controllerFrame("$01AR12345678"));
    ASSERT_TRUE(f);
    EXPECT_EQ(f->address, "01A");
    EXPECT_EQ(f->command, QLatin1Char('R'));
    EXPECT_EQ(f->card, "12345678") << "the checksum is not part of the card";
    EXPECT_EQ(maskCard("12345678"), "****5678");
    EXPECT_EQ(maskCard("-2"), "-2");
}

// Records everything the queue does; the script's answers come from a table per step.
class FakeHost : public TurnstileHost {
public:
    bool writeFrame(const QByteArray& frame, QString& error) override
    {
        if (!portOpen)
            return false;
        if (writeFails) {
            error = QStringLiteral("write failed");
            return false;
        }
        wire.push_back(frame);
        return true;
    }
    void log(const QString& text) override { logs.push_back(text); }
    void error(const QString& text) override { errors.push_back(text); }
    void status(const QString& name, const QString& device, const QString& card, const QString& s1, const QString& s2) override
    {
        statuses.push_back(QStringList { name, device, card, s1, s2 }.join(QLatin1Char(' ')));
    }
    bool ask(QueueItem& item, int, int step, int& answer) override
    {
        asked.push_back(QStringLiteral("%1:%2:%3").arg(item.device).arg(step).arg(item.status));
        if (!handler)
            return false;
        if (throwAt == step)
            throw std::runtime_error("script failed");
        const auto it = answers.find(step);
        answer = it == answers.end() ? -1 : it->second;
        return true;
    }
    void record(const QString& text) override { records.push_back(text); }
    void setTimerRunning(bool on) override { timer = on; }

    bool portOpen = true;
    bool writeFails = false;
    bool handler = true;
    int throwAt = -1;
    bool timer = false;
    std::map<int, int> answers { { 0, 1 }, { 1, 1 }, { 2, 1 }, { 3, 1 } };
    std::vector<QByteArray> wire;
    QStringList logs, errors, statuses, asked, records;
};

class TurnstileQueueTest : public ::testing::Test {
protected:
    TurnstileQueueTest() : queue(host, [this] { return nowMs; }, [this] { return QTime(12, 0).addMSecs(int(nowMs % 86400000)); })
    {
        queue.deviceList() << "01A" << "01D";
    }
    void in(const QByteArray& body) { queue.protocolIn(body.startsWith('#') || body == kPollFrame ? body : controllerFrame(body)); }
    QString statusOf(int i) const { return queue.items()[size_t(i)]->status; }
    void advance(int64_t ms)
    {
        nowMs += ms;
        queue.pass();
    }

    FakeHost host;
    int64_t nowMs = 1000;
    TurnstileQueue queue;
};

TEST_F(TurnstileQueueTest, AcceptedCardOpensPassesAndLeaves)
{
    in("$01AR12345678");
    ASSERT_EQ(host.wire.size(), 1u);
    EXPECT_EQ(host.wire[0], QByteArray("$01A10366\r")) << "open with TimeDelayOpen + 1";
    EXPECT_EQ(statusOf(0), "OPEN");
    EXPECT_TRUE(host.timer);
    in("#01ARelay1");
    in("$01AP");
    EXPECT_EQ(statusOf(0), "PROGRESS");
    in("$01AG");
    EXPECT_EQ(statusOf(0), "FINISH");
    advance(100);
    EXPECT_EQ(queue.items().size(), 0u) << "FINISH asked at step 2 and removed";
    queue.pass();
    EXPECT_FALSE(host.timer) << "an empty pass stops the timer";
    EXPECT_EQ(host.asked, QStringList({ "01A:0:NEW", "01A:2:FINISH" }));
    const QStringList expected = { "CHECK 01A 12345678 R NEW", "COME 01A 12345678 NEW NEW", "STACK 01A 12345678 NEW NEW",
                                   "STACK 01A 12345678 OPEN OPEN" };
    EXPECT_EQ(host.statuses.mid(0, 4), expected);
    for (const QString& line : host.logs)
        EXPECT_FALSE(line.contains("12345678")) << line.toStdString();
    EXPECT_TRUE(host.logs.contains(QStringLiteral("%Считано с порта% $01AR****5678") + controllerFrame("$01AR12345678").right(2)));
}

TEST_F(TurnstileQueueTest, AnswersAtStepZero)
{
    struct Case {
        const char* name;
        bool handler;
        int answer;
        QByteArray frame; // sent, empty for none
        const char* status; // after the first pass, empty when removed
    };
    const std::vector<Case> cases = {
        { "refused_closes_and_removes", true, 0, "$01A00064\r", "" },
        { "undecided_waits", true, 7, "", "NEW" },
        { "no_handler_waits", false, 0, "", "NEW" },
        { "accepted_opens", true, 1, "$01A10366\r", "OPEN" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeHost h;
        h.handler = c.handler;
        h.answers[0] = c.answer;
        TurnstileQueue q(h, [] { return int64_t(0); }, [] { return QTime(10, 0); });
        q.deviceList() << "01A";
        q.protocolIn(controllerFrame("$01AR777"));
        EXPECT_EQ(h.wire.empty() ? QByteArray() : h.wire[0], c.frame);
        EXPECT_EQ(q.items().empty() ? QString() : q.items()[0]->status, QString::fromLatin1(c.status));
    }
}

TEST_F(TurnstileQueueTest, TimeLimitsJustUnderAndOver)
{
    struct Case {
        const char* name;
        const char* device;
        const char* frame; // after the open
        bool relay; // a hardware event came, so no NOANSWER
        int64_t underMs, overMs;
        const char* before;
        const char* after;
    };
    // Elapsed seconds are whole seconds and must exceed the limit.
    const std::vector<Case> cases = {
        { "turnstile_open", "01A", nullptr, true, 7999, 8000, "OPEN", "TIMEOUT" },
        { "door_open", "01D", nullptr, true, 3999, 4000, "OPEN", "TIMEOUT" },
        { "no_hardware_answer", "01A", nullptr, false, 1999, 2000, "OPEN", "NOANSWER" },
        { "turnstile_progress", "01A", "P", true, 15999, 16000, "PROGRESS", "TIMEOUT" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeHost h;
        h.answers[1] = h.answers[3] = 7; // keep the timed-out item to look at it
        int64_t now = 0;
        TurnstileQueue q(h, [&] { return now; }, [] { return QTime(23, 59, 59); });
        q.deviceList() << "01A" << "01D";
        q.protocolIn(controllerFrame(QByteArray("$") + c.device + "R42"));
        if (c.relay)
            q.protocolIn(QByteArray("#") + c.device + "Relay1");
        if (c.frame)
            q.protocolIn(controllerFrame(QByteArray("$") + c.device + c.frame));
        now = c.underMs;
        q.pass();
        EXPECT_EQ(q.items()[0]->status, QString::fromLatin1(c.before));
        now = c.overMs;
        q.pass();
        EXPECT_EQ(q.items()[0]->status, QString::fromLatin1(c.after));
    }
}

TEST_F(TurnstileQueueTest, EndsByFailTimeoutAndNoAnswerRemoveOnAnswer)
{
    in("$01AR1");
    in("#01ARelay1");
    in("$01AF");
    advance(100);
    EXPECT_TRUE(queue.items().empty()) << "F → TIMEOUT, step 1 answer 1 removes";
    EXPECT_EQ(host.asked.last(), "01A:1:TIMEOUT");

    host.answers[3] = 0;
    in("$01AR2");
    advance(2000);
    EXPECT_EQ(statusOf(0), "NOANSWER");
    host.answers[3] = 1;
    advance(100);
    EXPECT_TRUE(queue.items().empty());
}

TEST_F(TurnstileQueueTest, MidnightChangesNothing)
{
    // Starttime shows 23:59:59.5; a second later the time of day is past midnight.
    nowMs = 86400000 - 500;
    host.answers[0] = 7;
    in("$01AR1");
    advance(1000);
    EXPECT_EQ(statusOf(0), "NEW");
    host.answers[0] = 1;
    in("#01ARelay");
    advance(100);
    EXPECT_EQ(statusOf(0), "OPEN");
}

TEST_F(TurnstileQueueTest, SecondCardAtBusyAddressIsNotQueued)
{
    host.answers[0] = 7;
    in("$01AR1");
    EXPECT_EQ(queue.checkStatus("01A", "2", "R"), "NEW");
    EXPECT_EQ(queue.items().size(), 1u);
    EXPECT_EQ(queue.items()[0]->card, "1");
    EXPECT_EQ(host.statuses.last(), "CHECK 01A 2 R NEW");
}

TEST_F(TurnstileQueueTest, ControllerEvents)
{
    in("#07AHardReset");
    in("#08Await-card");
    EXPECT_TRUE(queue.deviceList().contains("07A"));
    EXPECT_TRUE(queue.deviceList().contains("08A")) << "events compare without case";
    EXPECT_EQ(host.statuses.last(), "COME 08A NOCARDNUMBER wait-card wait-card");

    // A door button with no card waiting opens for the button's card when the script agrees.
    in("#01DBtn-Activ");
    ASSERT_EQ(queue.items().size(), 1u);
    EXPECT_EQ(queue.items()[0]->card, kButtonCard);
    EXPECT_EQ(statusOf(0), "OPEN");
    EXPECT_EQ(host.wire.back(), QByteArray("$01D32363\r"));
    in("#01DGate-Open");
    advance(100);
    EXPECT_TRUE(queue.items().empty()) << "a door's Gate-Open finishes the passage";

    // A button at a turnstile is not an exit button.
    in("#01ABtn-Activ");
    EXPECT_TRUE(queue.items().empty());
}

TEST_F(TurnstileQueueTest, ButtonWhileCardWaitsIsItsOwnPassage)
{
    host.answers[0] = 7; // the script has not decided the card
    in("$01DR555");
    in("#01DBtn-Activ");
    ASSERT_EQ(queue.items().size(), 2u);
    EXPECT_EQ(queue.items()[0]->card, kButtonCard);
    EXPECT_EQ(queue.items()[1]->card, "555");
    EXPECT_EQ(queue.items()[1]->status, "NEW") << "the card is not opened by the button";
    EXPECT_TRUE(host.wire.empty());
    in("#01DBtn-Activ"); // pressed again: the button's own passage opens at once
    EXPECT_EQ(statusOf(0), "OPEN");
    EXPECT_EQ(queue.items()[1]->status, "NEW");
}

TEST_F(TurnstileQueueTest, SpecialCardsWithoutHandlerReportWhatWasSent)
{
    host.handler = false;
    in("#01DBtn-Activ");
    EXPECT_EQ(statusOf(0), "NEW") << "nothing was sent, so nothing is open";
    EXPECT_TRUE(host.wire.empty());
}

TEST_F(TurnstileQueueTest, ErrorCodes)
{
    in("$09AR1");
    EXPECT_TRUE(host.errors.contains("[02] Device not found 09A"));
    EXPECT_EQ(queue.items().size(), 1u) << "processing goes on";

    queue.protocolIn("$01AR1234567800");
    EXPECT_EQ(host.errors.last(), "[33] Bad CRC $01AR****567800");

    host.portOpen = false;
    EXPECT_FALSE(queue.relay("01A", "1", 1));
    EXPECT_EQ(host.errors.last(), "[04] Порт не открыт или не назначен");
    EXPECT_TRUE(host.records.contains("ERROR![04] Порт не открыт или не назначен&"));
    EXPECT_FALSE(queue.pollAll());
    EXPECT_EQ(host.errors.last(), "[04] Порт не открыт или не назначен");

    host.portOpen = true;
    host.writeFails = true;
    EXPECT_FALSE(queue.sendCommand(0, 0));
    EXPECT_EQ(host.errors.last(), "[04] write failed");
    host.writeFails = false;
    EXPECT_TRUE(queue.relay("01D", "3", 1));
    EXPECT_EQ(host.wire.back(), QByteArray("$01D32060\r"));
}

TEST_F(TurnstileQueueTest, ScriptFailureTakesTheStepDefault)
{
    host.throwAt = 0;
    in("$01AR1");
    EXPECT_EQ(host.errors.last(), "[05] script failed");
    EXPECT_EQ(statusOf(0), "NEW") << "step 0 answers -1";
    host.throwAt = 2;
    host.answers[0] = 1;
    advance(100);
    in("$01AG");
    advance(100);
    EXPECT_TRUE(queue.items().empty()) << "steps 1-3 answer 1";
}

TEST_F(TurnstileQueueTest, PollFrameFromScriptPollsLine)
{
    queue.protocolIn("$000900");
    ASSERT_EQ(host.wire.size(), 1u);
    EXPECT_EQ(host.wire[0], QByteArray("$0009001D\r"));
}

} // namespace
} // namespace vmo::devices
