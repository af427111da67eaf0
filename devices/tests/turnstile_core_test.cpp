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

// The expected sums are fixed numbers, so the two checksum functions are held to known frames and
// not just to each other.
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
    // The sum covers "$01A101" and gives 64; the eighth character, the last digit of the time, is
    // sent but not counted.
    EXPECT_EQ(commandFrame("01A", "1010"), QByteArray("$01A101064\r")) << "a two-digit time keeps the checksum on seven";
    EXPECT_FALSE(commandChecksum("$0XA103"));
    EXPECT_FALSE(commandFrame("0XA", "103")) << "no checksum for a letter at a digit position";
    // Five characters are too short for the seven the sum needs, so there is no result.
    EXPECT_FALSE(commandChecksum("$01A1"));
}

// Checks which frames get through in each form. The plain form lets malformed frames pass, because
// a frame without a checksum cannot fail one; the queue refuses them later as an unknown device.
TEST(TurnstileFrames, ReceivedFramesChecked)
{
    struct Case {
        const char* name;
        QByteArray frame;
        bool plain, checked; // passes the test in each form
    };
    // In the plain form a checksum counts only behind a seven-character command: "$01A10399" is
    // refused because "$01A103" needs 66, while the eight characters of "$01A1010" leave no room
    // for one and pass. In the checked form the same frame fails. The poll text "$000900" and
    // events with a text pass bare in both.
    const std::vector<Case> cases = {
        { "card_plain", "$01AR12345678", true, false },
        { "card_checked", controllerFrame("$01AR12345678"), true, true },
        { "pass_plain", "$01AG", true, false },
        { "pass_checked", controllerFrame("$01AG"), true, true },
        { "lower_case_checksum_accepted", controllerFrame("$01AG").toLower(), true, true },
        { "poll_text", "$000900", true, true },
        { "poll_with_checksum", "$0009001D", true, true },
        { "command_on_the_line", "$01A10366", true, true },
        { "long_command_checks_seven", "$01A101064", true, true },
        { "command_bad_checksum", "$01A10399", false, false },
        { "command_eight_characters_unchecked", "$01A1010", true, false },
        { "other_poll_unchecked", "$010900", true, false },
        { "event", "#01AHardReset", true, true },
        { "event_without_text", "#01A", true, false },
        { "truncated", "$01", true, false },
        { "start_only", "$", true, false },
        { "bad_address", controllerFrame("$X1AG"), true, false },
        { "other_start", "%01AG00", true, false },
        { "empty", "", true, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(checkFrame(c.frame, FrameForm::Plain), c.plain);
        EXPECT_EQ(checkFrame(c.frame, FrameForm::Checked), c.checked);
    }
    // The card number is everything from the sixth character on; a checksum is never part of it.
    struct Parse {
        // The address is the three characters after the start, the command the fifth. A shorter
        // frame gives what it has: "$01" has address 01, command 0 and no card. In "$0009001D" the
        // checksum 1D is cut even in the plain form, which leaves 00.
        QByteArray frame;
        FrameForm form;
        const char* address;
        char command;
        const char* card;
    };
    for (const Parse& p : { Parse { "$01AR12345678", FrameForm::Plain, "01A", 'R', "12345678" },
                            Parse { controllerFrame("$01AR12345678"), FrameForm::Checked, "01A", 'R', "12345678" },
                            Parse { "$01AP", FrameForm::Plain, "01A", 'P', "" }, Parse { "$01", FrameForm::Plain, "01", 0, "" },
                            Parse { "$", FrameForm::Plain, "", 0, "" }, Parse { "$0009001D", FrameForm::Plain, "000", '9', "00" } }) {
        SCOPED_TRACE(p.frame.toStdString());
        const auto f = parseDollarFrame(p.frame, p.form);
        ASSERT_TRUE(f);
        EXPECT_EQ(f->address, QLatin1String(p.address));
        EXPECT_EQ(f->command, QChar(QLatin1Char(p.command)));
        EXPECT_EQ(f->card, QLatin1String(p.card));
    }
    // Event frames start with "#" and are not read by this parser.
    EXPECT_FALSE(parseDollarFrame("#01AG"));
    EXPECT_EQ(maskFrame("$01AR12345678"), "$01AR****5678");
    EXPECT_EQ(maskFrame("$01AP12345678"), "$01AP****5678") << "any card frame, not only R";
    // The form matters: the last two characters are the checksum and stay as they are, so the four
    // visible digits are still 5678. Masked as plain, the checksum would be taken for the end of
    // the card.
    EXPECT_EQ(maskFrame(QString::fromLatin1(controllerFrame("$01AR12345678")), FrameForm::Checked),
              "$01AR****5678" + QString::fromLatin1(controllerFrame("$01AR12345678").right(2)));
    EXPECT_EQ(maskFrame("$01A10366"), "$01A10366") << "commands carry no card";
}

// Two rules for two situations. A value known to be a card is masked even when short; in free text
// only what looks like a full card number is, so amounts and references stay readable.
TEST(CardMasking, FieldsAndFreeText)
{
    struct Case {
        const char* in;
        const char* field; // maskCard, nullptr: not a field
        const char* text;  // maskCardsIn
    };
    // Long numbers keep the first six and the last four digits, and blanks or dashes stay in place
    // without being counted: 3782-822463-10005 has 15 digits, so five are hidden. The twelve-digit
    // reference and amount stay as they are, and so do digits written in pairs. In the card row
    // masking stops at the comma.
    const Case cases[] = {
        { "12345678", "****5678", "12345678" },
        { "-2", "-2", "-2" },
        { "4111111111111111", "411111******1111", "411111******1111" },
        { "4111 1111 1111 1111", "4111 11** **** 1111", "4111 11** **** 1111" },
        { "3782-822463-10005", "3782-82****-*0005", "3782-82****-*0005" },
        { "pan=5555444433332222 rrn=123456789012", nullptr, "pan=555544******2222 rrn=123456789012" },
        { "card 4111 1111 1111 1111, 12 34", nullptr, "card 4111 11** **** 1111, 12 34" },
        { "at 12 34 56 78 90 12 34", nullptr, "at 12 34 56 78 90 12 34" },
        { "amount 000000001250", nullptr, "amount 000000001250" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        // Rows of free text have no field value; maskCardsIn is checked for all rows.
        if (c.field) {
            EXPECT_EQ(maskCard(QString::fromLatin1(c.in)), QLatin1String(c.field));
        }
        EXPECT_EQ(maskCardsIn(QString::fromLatin1(c.in)), QLatin1String(c.text));
    }
}

// Records everything the queue does; the script's answers come from a table per step.
class FakeHost : public TurnstileHost {
public:
    bool writeFrame(const QByteArray& frame, QString& error) override
    {
        // A closed port returns false without an error text, so the queue has to supply its own
        // message. A failed write below brings its text along.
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
    // The question is noted before anything else, so it shows up in asked even when there is no
    // handler or the script throws. A step missing from the table answers -1.
    bool ask(QueueItem& item, int, int step, int& answer) override
    {
        asked.push_back(QStringLiteral("%1:%2:%3").arg(item.device).arg(step).arg(item.status));
        // Returns without touching answer: the queue must tell "nobody answered" from an answer of
        // 0.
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
    // By default the script agrees at all four steps; tests change single entries.
    std::map<int, int> answers { { 0, 1 }, { 1, 1 }, { 2, 1 }, { 3, 1 } };
    std::vector<QByteArray> wire;
    QStringList logs, errors, statuses, asked, records;
};

class TurnstileQueueTest : public ::testing::Test {
protected:
    // The queue gets two clocks, running milliseconds for the time limits and a time of day. Both
    // come from nowMs, so one change moves them together; at 1000 the time of day is 12:00:01.
    TurnstileQueueTest() : queue(host, [this] { return nowMs; }, [this] { return QTime(12, 0).addMSecs(int(nowMs % 86400000)); })
    {
        // These two addresses are known from the start, a turnstile and a door. A frame from
        // another address is reported as [02].
        queue.deviceList() << "01A" << "01D";
    }
    // Frames as the controllers send them (no checksum on "$" frames).
    void in(const QByteArray& frame) { queue.protocolIn(frame); }
    QString statusOf(int i) const { return queue.items()[size_t(i)]->status; }
    // Moves the clock first, so the pass already sees the new time.
    void advance(int64_t ms)
    {
        nowMs += ms;
        queue.pass();
    }

    FakeHost host;
    int64_t nowMs = 1000;
    // Declared last: members are built in this order, and the queue is given the host and clocks
    // that read nowMs.
    TurnstileQueue queue;
};

// The whole life of an item: NEW, OPEN, PROGRESS, FINISH, removed. Reading the card also asks the
// script and sends the open command at once; no separate pass is needed.
TEST_F(TurnstileQueueTest, AcceptedCardOpensPassesAndLeaves)
{
    in("$01AR12345678");
    ASSERT_EQ(host.wire.size(), 1u);
    EXPECT_EQ(host.wire[0], QByteArray("$01A10366\r")) << "open with TimeDelayOpen + 1";
    EXPECT_EQ(statusOf(0), "OPEN");
    EXPECT_TRUE(host.timer);
    // The relay event is the hardware's answer to the open command. Without one the item would
    // become NOANSWER once its time is over.
    in("#01ARelay1");
    in("$01AP");
    EXPECT_EQ(statusOf(0), "PROGRESS");
    in("$01AG");
    EXPECT_EQ(statusOf(0), "FINISH");
    advance(100);
    EXPECT_EQ(queue.items().size(), 0u) << "FINISH asked at step 2 and removed";
    queue.pass();
    EXPECT_FALSE(host.timer) << "an empty pass stops the timer";
    // Just two questions in a normal passage, at the start and at the end. OPEN and PROGRESS do
    // not bother the script.
    EXPECT_EQ(host.asked, QStringList({ "01A:0:NEW", "01A:2:FINISH" }));
    const QStringList expected = { "CHECK 01A 12345678 R NEW", "COME 01A 12345678 NEW NEW", "STACK 01A 12345678 NEW NEW",
                                   "STACK 01A 12345678 OPEN OPEN" };
    // The statuses carry the full card number, unlike the logs and records checked below.
    EXPECT_EQ(host.statuses.mid(0, 4), expected);
    for (const QString& line : host.logs + host.records)
        EXPECT_FALSE(line.contains("12345678")) << line.toStdString();
    EXPECT_TRUE(host.logs.contains(QStringLiteral("%Считано с порта% $01AR****5678")));
    EXPECT_TRUE(host.records.contains(QStringLiteral("STATUS!COME!01A!****5678!NEW!NEW&")));
}

// The same passage with controllers that append a checksum to every "$" frame.
TEST_F(TurnstileQueueTest, CheckedFormPassage)
{
    // Applies to "$" frames; the "#" event further down is still sent without a checksum.
    queue.settings().incomingChecksum = true;
    in(controllerFrame("$01AR12345678"));
    EXPECT_EQ(statusOf(0), "OPEN");
    // The two checksum characters must not end up in the card, or the script would be asked about
    // a number that does not exist.
    EXPECT_EQ(queue.items()[0]->card, "12345678");
    in("#01ARelay1");
    in(controllerFrame("$01AP"));
    EXPECT_EQ(statusOf(0), "PROGRESS");
    in(controllerFrame("$01AG"));
    advance(100);
    EXPECT_TRUE(queue.items().empty());
    // The final 78 is taken for the checksum and does not match. The frame is dropped before the
    // queue sees it, and even the error text shows the card masked.
    in("$01AR12345678");
    EXPECT_EQ(host.errors.last(), "[33] Bad CRC $01AR****5678") << "a frame without its checksum";
    EXPECT_TRUE(queue.items().empty());
}

// Frames of the plain form while a passage at 01A is under way: none is refused as a bad checksum.
TEST(TurnstilePlainFrames, ReadWhileAPassageRuns)
{
    // One frame against an open passage: the status it leaves and the error it raises.
    struct Case {
        const char* name;
        QByteArray frame;
        const char* status;    // of the 01A item afterwards ("" none)
        const char* error;     // the last error, "" none
    };
    // 01A is open and waits for its passage before each row's frame.
    const std::vector<Case> cases = {
        { "card_at_free_address", "$01DR87654321", "OPEN", "" },
        { "progress", "$01AP", "PROGRESS", "" },
        { "passed", "$01AG", "FINISH", "" },
        { "failed", "$01AF", "TIMEOUT", "" },
        { "start_only", "$", "OPEN", "[02] Device not found " },
        { "address_only", "$01", "OPEN", "[02] Device not found 01" },
        { "long_open_of_another_instance", "$01A1010", "OPEN", "" },
        { "poll_of_another_address", "$010900", "OPEN", "[02] Device not found 010" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeHost h;
        h.answers[1] = h.answers[2] = 7; // keep the item to look at it
        // The clock stands still, so no time limit can run out and a change of status comes from
        // the row's frame alone.
        TurnstileQueue q(h, [] { return int64_t(0); }, [] { return QTime(10, 0); });
        q.deviceList() << "01A" << "01D";
        q.protocolIn("$01AR12345678");
        q.protocolIn("#01ARelay1");
        ASSERT_EQ(q.items()[0]->status, "OPEN");
        // Errors of the preparation are dropped, so the last error belongs to the frame under
        // test.
        h.errors.clear();
        q.protocolIn(c.frame);
        // Frames that do not concern 01A must leave its passage OPEN, even those refused with an
        // error.
        EXPECT_EQ(q.items()[0]->status, QLatin1String(c.status));
        EXPECT_EQ(h.errors.isEmpty() ? QString() : h.errors.last(), QLatin1String(c.error));
        for (const QString& e : h.errors)
            EXPECT_FALSE(e.startsWith("[33]")) << e.toStdString();
    }
}

// Only a clear 1 opens and only a clear 0 refuses. Another answer, or no script at all, leaves the
// card waiting, so a missing script never opens the way.
TEST_F(TurnstileQueueTest, AnswersAtStepZero)
{
    struct Case {
        const char* name;
        bool handler;
        // Not read in the row without a handler.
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
        q.protocolIn("$01AR777");
        // A refusal also sends a frame, the close command, before the item is removed.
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
        // Both are elapsed times, since the card and the events all arrive at 0. With a limit of 7
        // seconds, 7999 ms is 7 whole seconds and not over it, while 8000 ms is 8 and is. The
        // other rows work the same way with 3, 1 and 15.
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
        // A 1 at these steps would remove the item in the same pass, and the check below would
        // index an empty queue.
        h.answers[1] = h.answers[3] = 7; // keep the timed-out item to look at it
        int64_t now = 0;
        TurnstileQueue q(h, [&] { return now; }, [] { return QTime(23, 59, 59); });
        q.deviceList() << "01A" << "01D";
        q.protocolIn(QByteArray("$") + c.device + "R42");
        // Without this event the shorter NOANSWER limit would strike first and hide the one being
        // tested.
        if (c.relay)
            q.protocolIn(QByteArray("#") + c.device + "Relay1");
        if (c.frame)
            q.protocolIn(QByteArray("$") + c.device + c.frame);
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

    // An answer of 0 keeps the item, so its status can be read after the pass. It is asked again
    // at the next pass, and the 1 set below removes it.
    host.answers[3] = 0;
    in("$01AR2");
    // No relay event was sent for this card, so two whole seconds are enough for NOANSWER.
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
    // 7 leaves the card undecided: it stays NEW and is asked again at a later pass, where the 1
    // set below opens it.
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
    // The caller gets the status of the card already waiting, not one for the new card. The queue
    // keeps card 1 unchanged, while the status message still names card 2.
    EXPECT_EQ(queue.checkStatus("01A", "2", "R"), "NEW");
    EXPECT_EQ(queue.items().size(), 1u);
    EXPECT_EQ(queue.items()[0]->card, "1");
    EXPECT_EQ(host.statuses.last(), "CHECK 01A 2 R NEW");
}

// Events can make a device known, start a passage and end one, and the same event means different
// things at a door and at a turnstile.
TEST_F(TurnstileQueueTest, ControllerEvents)
{
    in("#07AHardReset");
    // The address is 08A and the event text is "wait-card": the A belongs to the address. The text
    // is passed on as it was received.
    in("#08Await-card");
    EXPECT_TRUE(queue.deviceList().contains("07A"));
    EXPECT_TRUE(queue.deviceList().contains("08A")) << "events compare without case";
    EXPECT_EQ(host.statuses.last(), "COME 08A NOCARDNUMBER wait-card wait-card");

    // A door button with no card waiting opens for the button's card when the script agrees.
    in("#01DBtn-Activ");
    // The button makes an item of its own with a fixed card value, which goes through the same
    // question at step 0 as a real card.
    ASSERT_EQ(queue.items().size(), 1u);
    EXPECT_EQ(queue.items()[0]->card, kButtonCard);
    EXPECT_EQ(statusOf(0), "OPEN");
    // A door gets a different open command from a turnstile: the body is "$01D323" here and
    // "$01A103" there.
    EXPECT_EQ(host.wire.back(), QByteArray("$01D32363\r"));
    // Makes the item FINISH; the next pass asks step 2 and removes it.
    in("#01DGate-Open");
    advance(100);
    EXPECT_TRUE(queue.items().empty()) << "a door's Gate-Open finishes the passage";

    // A button at a turnstile is not an exit button.
    in("#01ABtn-Activ");
    EXPECT_TRUE(queue.items().empty());
}

// The person with the undecided card must not get in because someone else pressed the exit button,
// so the two are separate items at one address.
TEST_F(TurnstileQueueTest, ButtonWhileCardWaitsIsItsOwnPassage)
{
    host.answers[0] = 7; // the script has not decided the card
    in("$01DR555");
    in("#01DBtn-Activ");
    ASSERT_EQ(queue.items().size(), 2u);
    // The newer item is put in front, so the button is at index 0 and the card has moved to 1.
    EXPECT_EQ(queue.items()[0]->card, kButtonCard);
    EXPECT_EQ(queue.items()[1]->card, "555");
    EXPECT_EQ(queue.items()[1]->status, "NEW") << "the card is not opened by the button";
    EXPECT_TRUE(host.wire.empty());
    in("#01DBtn-Activ"); // pressed again: the button's own passage opens at once
    // Opened although the script still answers 7; the second press does not wait for its decision.
    EXPECT_EQ(statusOf(0), "OPEN");
    EXPECT_EQ(queue.items()[1]->status, "NEW");
}

// The status has to follow what went out on the wire: shown as OPEN, the item would claim a door
// that never got a command.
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
    // The unknown address is reported but does not stop the card: it is queued all the same.
    EXPECT_TRUE(host.errors.contains("[02] Device not found 09A"));
    EXPECT_EQ(queue.items().size(), 1u) << "processing goes on";

    queue.protocolIn("$01A10399");
    // "$01A103" needs 66, so 99 is refused. The frame is a command without a card and is shown
    // unmasked.
    EXPECT_EQ(host.errors.last(), "[33] Bad CRC $01A10399");

    host.portOpen = false;
    // The host gave no error text, so the queue fills in its own. The failure reaches the caller,
    // the errors and the records.
    EXPECT_FALSE(queue.relay("01A", "1", 1));
    EXPECT_EQ(host.errors.last(), "[04] Порт не открыт или не назначен");
    EXPECT_TRUE(host.records.contains("ERROR![04] Порт не открыт или не назначен&"));
    EXPECT_FALSE(queue.pollAll());
    EXPECT_EQ(host.errors.last(), "[04] Порт не открыт или не назначен");

    host.portOpen = true;
    host.writeFails = true;
    // Uses the item of the card read at the start of this test, which is still at index 0.
    EXPECT_FALSE(queue.sendCommand(0, 0));
    EXPECT_EQ(host.errors.last(), "[04] write failed");
    host.writeFails = false;
    // A failure leaves nothing behind: with the port working again the next command goes out.
    EXPECT_TRUE(queue.relay("01D", "3", 1));
    EXPECT_EQ(host.wire.back(), QByteArray("$01D32060\r"));
}

// An accepted card whose open command cannot be written (no port, or the write fails): the
// error is told once, nothing is logged as sent, and the passage ends as NOANSWER after its
// two seconds, asked at step 3 and removed.
TEST_F(TurnstileQueueTest, CommandThatCannotBeWrittenEndsAsNoAnswer)
{
    for (const bool noPort : { true, false }) {
        SCOPED_TRACE(noPort ? "no port" : "write fails");
        FakeHost h;
        if (noPort)
            h.portOpen = false;
        else
            h.writeFails = true;
        int64_t now = 0;
        TurnstileQueue q(h, [&] { return now; }, [] { return QTime(10, 0); });
        q.deviceList() << "01A";
        q.protocolIn("$01AR12345678");
        // Thirty passes from 0 to 2900 ms. The limit is over at 2000, which leaves time for the
        // question at step 3 and the removal.
        for (; now < 3000; now += 100)
            q.pass();
        EXPECT_TRUE(q.items().empty());
        // Step 0 is asked once, so the failed command does not put the card back to NEW; it would
        // be asked again at each pass.
        EXPECT_EQ(h.asked, QStringList({ "01A:0:NEW", "01A:3:NOANSWER" }));
        // One error over all the passes shows that the command is not tried again.
        EXPECT_EQ(h.errors, QStringList({ noPort ? "[04] Порт не открыт или не назначен" : "[04] write failed" }));
        EXPECT_EQ(h.records.filter("ERROR!").size(), 1);
        EXPECT_TRUE(h.logs.filter(QStringLiteral("%Отправлено на порт%")).isEmpty()) << h.logs.join('\n').toStdString();
        EXPECT_TRUE(h.wire.empty());
    }
    // The same rule for commands sent without a card: a poll or relay command that was not written
    // returns false and is not logged as sent.
    host.portOpen = false;
    EXPECT_FALSE(queue.pollAll());
    EXPECT_FALSE(queue.relay("01A", "1", 0));
    EXPECT_TRUE(host.logs.filter(QStringLiteral("%Отправлено на порт%")).isEmpty());
}

// The defaults differ by step: a failing script must not open the way at step 0, but at the later
// steps it must not keep a finished item in the queue forever.
TEST_F(TurnstileQueueTest, ScriptFailureTakesTheStepDefault)
{
    host.throwAt = 0;
    in("$01AR1");
    EXPECT_EQ(host.errors.last(), "[05] script failed");
    EXPECT_EQ(statusOf(0), "NEW") << "step 0 answers -1";
    host.throwAt = 2;
    host.answers[0] = 1;
    // This pass asks step 0 again, now with the answer 1, and opens. The throw is moved to step 2,
    // which is reached after the passage.
    advance(100);
    in("$01AG");
    advance(100);
    EXPECT_TRUE(queue.items().empty()) << "steps 1-3 answer 1";
}

// A poll text handed in without a checksum is sent on at once, completed with 1D and the carriage
// return, and needs no card in the queue.
TEST_F(TurnstileQueueTest, PollFrameFromScriptPollsLine)
{
    queue.protocolIn("$000900");
    ASSERT_EQ(host.wire.size(), 1u);
    EXPECT_EQ(host.wire[0], QByteArray("$0009001D\r"));
}

} // namespace
} // namespace vmo::devices
