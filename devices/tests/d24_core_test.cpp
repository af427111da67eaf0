// The second-generation entrance core with a fake clock and a recording connector: frame
// grammar and checksum, the queue's paths from card to removal, the kinds I, T and D, the
// acknowledgement with its bounded resend, the script's message, and the error codes.

#include "devices/d24/d24_frames.h"
#include "devices/d24/d24_queue.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace vmo::devices {
namespace {

// Appends the checksum, so the frames below can be written as readable text. A frame that needs a
// wrong checksum is passed without it.
QByteArray d24(const QByteArray& body) { return withLineChecksum(body); }

TEST(D24Frames, GrammarAndChecksum)
{
    struct Case {
        const char* name;
        QByteArray frame;
        bool ok;
        const char* address, *device, *kind, *command, *data;
    };
    const std::vector<Case> cases = {
        { "card", d24("$10.0.0.5:T001RQ12345678"), true, "10.0.0.5", "T001", "T", "RQ", "12345678" },
        { "info_device", d24("$10.0.0.5:S01IRQ77"), true, "10.0.0.5", "S01I", "I", "RQ", "77" },
        { "other_letter_is_turnstile", d24("$10.0.0.5:G01DGR"), true, "10.0.0.5", "G01D", "T", "GR", "" },
        { "event", d24("#10.0.0.5:T001Wait-Card"), true, "10.0.0.5", "T001", "T", "", "Wait-Card" },
        { "acknowledgement", d24("$10.0.0.5:T001ET4F"), true, "10.0.0.5", "T001", "T", "ET", "4F" },
        { "bad_checksum", "$10.0.0.5:T001RQ1234567800", false, "", "", "", "", "" },
        { "no_colon", d24("$10.0.0.5T001RQ1"), false, "", "", "", "", "" },
        { "short_device", d24("$10.0.0.5:T0"), false, "", "", "", "", "" },
        { "no_command", d24("$10.0.0.5:T001"), false, "", "", "", "", "" },
        { "empty_address", d24("$:T001RQ1"), false, "", "", "", "", "" },
        { "truncated", "$1", false, "", "", "", "", "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Parsing is tried only on a frame whose checksum holds, so a row with ok false may fail
        // at either step.
        const auto f = checkLineFrame(c.frame) ? parseD24Frame(c.frame) : std::nullopt;
        ASSERT_EQ(bool(f), c.ok);
        if (!f)
            continue;
        EXPECT_EQ(f->address, c.address);
        EXPECT_EQ(f->device, c.device);
        EXPECT_EQ(f->kind, c.kind);
        EXPECT_EQ(f->command, c.command);
        EXPECT_EQ(f->data, c.data) << "the checksum never reaches the card or the event";
    }
    // The first four digits of the card become stars and 56 stays readable. left(22) covers 10
    // characters up to the colon, 4 of device, 2 of command and 6 of the card, and leaves out the
    // rest with the checksum.
    EXPECT_EQ(maskD24Frame(QString::fromLatin1(d24("$10.0.0.5:T001RQ12345678"))).left(22), "$10.0.0.5:T001RQ****56");
}

TEST(D24Frames, CommandsOnTheLine)
{
    struct Case {
        const char* command;
        const char* body; // nothing: not a command
    };
    for (const Case& c : { Case { "GO10.0.0.5:T001", "$10.0.0.5:T001GO" }, Case { "CL10.0.0.5:T001|ignored", "$10.0.0.5:T001CL" },
                           Case { "SH10.0.0.5:S01I|Hello|Bob", "$10.0.0.5:S01ISH|Hello|Bob" },
                           Case { "SH10.0.0.5:S01I|1|2|3|4|5", "$10.0.0.5:S01ISH|1|2|3|4" }, Case { "SH10.0.0.5:S01I", "$10.0.0.5:S01ISH" },
                           Case { "XX10.0.0.5:T001", nullptr }, Case { "GO10.0.0.5", nullptr }, Case { "GO:T001", nullptr },
                           Case { "GO10.0.0.5:T0", nullptr } }) {
        SCOPED_TRACE(c.command);
        const auto body = commandLineBody(QString::fromLatin1(c.command));
        ASSERT_EQ(bool(body), c.body != nullptr);
        if (body) {
            EXPECT_EQ(*body, QByteArray(c.body));
        }
    }
}

// Plays the connector, the script and the log at once and records each call as text. The switches
// below make it fail in one chosen way, so a test can see how the queue takes it.
class D24Fake : public D24Host {
public:
    bool connectorReady() override { return ready; }
    QString sendToConnector(const QString& command) override
    {
        // Thrown before anything is recorded, so sent holds only commands that really left.
        if (throws)
            throw std::runtime_error("line gone");
        sent << command;
        return QString::fromLatin1(lineChecksum(command.toLatin1()));
    }
    void log(const QString& text) override { logs << text; }
    void error(const QString& text) override { errors << text; }
    void status(const QString& name, const QString& ip, const QString& device, const QString& kind, const QString& card,
                const QString& s1, const QString& s2) override
    {
        statuses << QStringList { name, ip, device, kind, card, s1, s2 }.join(' ');
    }
    bool ask(D24Item& item, int step, int& answer, QString& mess) override
    {
        // Recorded before the handler is looked at, so asked also shows questions that nobody
        // answered.
        asked << QStringLiteral("%1 %2 %3").arg(item.device, item.status).arg(step);
        if (!handler)
            return false;
        // A failing script leaves answer and mess untouched; what happens then is up to the queue.
        if (askThrows)
            throw std::runtime_error("script failed");
        answer = answers[step];
        mess = message;
        return true;
    }
    void record(const QString& text) override { records << text; }
    void setTimerRunning(bool on) override { timer = on; }

    bool ready = true, throws = false, handler = true, askThrows = false, timer = false;
    // Indexed by the step asked, 0 to 3: a new card, a TIMEOUT, a FINISH and a NOANSWER. At step
    // 0, 1 accepts, 0 refuses, 2 means still undecided and -1 no answer; at the later steps 1
    // releases the item and 0 keeps it.
    int answers[4] = { 1, 1, 1, 1 };
    QString message;
    QStringList sent, logs, errors, statuses, asked, records;
};

class D24QueueTest : public ::testing::Test {
protected:
    D24Fake host;
    int64_t now = 1000;
    // Declared after host and now, which it uses from its first call on. Time is in milliseconds
    // and moves only when a test changes now, while the time of day stays at noon.
    D24Queue queue { host, [this] { return now; }, [] { return QTime(12, 0); } };

    void in(const QByteArray& body) { queue.protocolIn(d24(body)); }
    // at() throws on an empty queue, so a missing item fails the test instead of reading past the
    // end.
    QString status(int i = 0) const { return queue.items().at(size_t(i))->status; }
};

TEST_F(D24QueueTest, CardOpensPassesAndIsReleased)
{
    // Makes the device known beforehand. An unlisted one would bring error [02], and this test
    // ends by expecting no errors.
    queue.deviceList() << "T001";
    in("$10.0.0.5:T001RQ12345678");
    ASSERT_EQ(queue.items().size(), 1u);
    EXPECT_EQ(host.sent, QStringList({ "GO10.0.0.5:T001" }));
    EXPECT_EQ(status(), "OPEN");
    EXPECT_TRUE(host.timer);
    in("#10.0.0.5:T001Relay1");
    in("$10.0.0.5:T001PR");
    EXPECT_EQ(status(), "PROGRESS");
    in("$10.0.0.5:T001GR");
    EXPECT_EQ(status(), "FINISH");
    // The GR frame only marks the item as FINISH. It is the pass that asks the script at step 2
    // and, on the answer 1, removes the item.
    queue.pass();
    EXPECT_TRUE(queue.items().empty());
    queue.pass();
    EXPECT_FALSE(host.timer) << "an empty pass stops the timer";
    EXPECT_TRUE(host.statuses.contains("CHECK 10.0.0.5 T001 T 12345678 RQ NEW"));
    EXPECT_TRUE(host.statuses.contains("COME 10.0.0.5 T001 T 12345678 FINISH FINISH"));
    // The record has NOCARDNUMBER where the status call carries the real number. The fields after
    // "STATUS!" are separated by exclamation marks, and an ampersand closes the record.
    EXPECT_TRUE(host.records.contains("STATUS!COME!10.0.0.5!T001!T!NOCARDNUMBER!Relay1!Relay1&")) << "seven fields";
    EXPECT_EQ(host.asked, QStringList({ "T001 NEW 0", "T001 FINISH 2" }));
    EXPECT_TRUE(host.errors.isEmpty()) << host.errors.join('\n').toStdString();
    for (const QString& line : host.logs)
        EXPECT_FALSE(line.contains("12345678")) << line.toStdString();
}

TEST_F(D24QueueTest, StatusPaths)
{
    struct Case {
        const char* name;
        bool handler;
        int answer0;
        bool checkET;
        QByteArray device;
        QStringList sent;
        const char* statusAfterCard; // "" removed
    };
    // An info device gets the text command SH where a turnstile would get GO. Without checkET it
    // is done as soon as the command is out; with checkET it stays OPEN until an ET frame confirms
    // it. A refusal sends CL, while no answer sends nothing.
    const std::vector<Case> cases = {
        { "no_handler_new_noanswer_removed", false, 0, false, "T001", {}, "" },
        { "answer_minus_one_noanswer", true, -1, false, "T001", {}, "" },
        { "refused_closes", true, 0, false, "T001", { "CL10.0.0.5:T001" }, "" },
        { "info_without_et_done_at_once", true, 1, false, "S01I", { "SH10.0.0.5:S01I" }, "" },
        { "info_with_et_waits", true, 1, true, "S01I", { "SH10.0.0.5:S01I" }, "OPEN" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every row has its own host and queue, so an item left by one row cannot answer for the
        // next.
        D24Fake h;
        h.handler = c.handler;
        h.answers[0] = c.answer0;
        h.answers[3] = 1;
        D24Queue q(h, [this] { return now; }, [] { return QTime(12, 0); });
        q.settings().checkET = c.checkET;
        q.protocolIn(d24("$10.0.0.5:" + c.device + "RQ42"));
        EXPECT_EQ(h.sent, c.sent);
        if (*c.statusAfterCard) {
            ASSERT_EQ(q.items().size(), 1u);
            EXPECT_EQ(q.items()[0]->status, c.statusAfterCard);
        } else {
            EXPECT_TRUE(q.items().empty());
        }
    }
}

TEST_F(D24QueueTest, AcknowledgementAndBoundedResend)
{
    queue.settings().checkET = true;
    host.answers[3] = 1;
    in("$10.0.0.5:S01IRQ42");
    ASSERT_EQ(host.sent.size(), 1);
    const QString crc = queue.items()[0]->crc;
    EXPECT_EQ(crc.size(), 2);
    // Fifty passes 10 ms apart add up to 500 ms, half of the resend period.
    for (int i = 0; i < 50; ++i) {
        now += 10;
        queue.pass();
    }
    EXPECT_EQ(host.sent.size(), 1) << "no resend within the first second";
    // Now 1100 ms have gone by since the command was sent. The fifty passes that follow all see
    // the same time, so the single resend shows that sending again restarts the period.
    now += 600;
    for (int i = 0; i < 50; ++i)
        queue.pass();
    EXPECT_EQ(host.sent.size(), 2) << "one resend a second, not one a pass";
    in("$10.0.0.5:S01IETZZ");
    EXPECT_FALSE(queue.items().empty()) << "a wrong acknowledgement changes nothing";
    EXPECT_FALSE(queue.items()[0]->finish);
    // The crc was read before the resend and still fits, because the same command gives the same
    // checksum. The frame only sets finish; the item leaves the queue in the next pass.
    in("$10.0.0.5:S01IET" + crc.toLatin1());
    EXPECT_TRUE(queue.items()[0]->finish);
    queue.pass();
    EXPECT_TRUE(queue.items().empty()) << "acknowledged: NOANSWER, released at step 3";
}

// checkET stays at its default here. Even an ET frame with the right crc then changes neither
// finish nor the command of the item.
TEST_F(D24QueueTest, AcknowledgementIgnoredWithoutCheckET)
{
    host.answers[0] = 1;
    host.answers[2] = 0;
    in("$10.0.0.5:T001RQ42");
    in("#10.0.0.5:T001Relay1");
    const QString crc = queue.items()[0]->crc;
    in("$10.0.0.5:T001ET" + crc.toLatin1());
    EXPECT_FALSE(queue.items()[0]->finish);
    EXPECT_EQ(queue.items()[0]->command, "GO10.0.0.5:T001");
}

TEST_F(D24QueueTest, TimeLimitsAndUnreleasedFinish)
{
    struct Case {
        const char* name;
        const char* kind; // given by the script
        const char* frame; // after the open; empty: none
        int64_t wait;
        const char* status;
    };
    // The rows place each limit between two values without fixing it exactly: a turnstile may stay
    // OPEN for 7000 ms but not 8000, and in PROGRESS for 15000 but not 16000. A door is over at
    // 4000. The unknown kind X also times out at 8000. A door's PR frame ends the item without any
    // time passing.
    const std::vector<Case> cases = {
        { "turnstile_open_just_under", "T", "", 7000, "OPEN" },
        { "turnstile_open_over", "T", "", 8000, "TIMEOUT" },
        { "door_open_over", "D", "", 4000, "TIMEOUT" },
        { "script_kind_times_out", "X", "", 8000, "TIMEOUT" },
        { "progress_just_under", "T", "PR", 15000, "PROGRESS" },
        { "progress_over", "T", "PR", 16000, "TIMEOUT" },
        { "door_progress_finishes", "D", "PR", 0, "NOANSWER" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        D24Fake h;
        h.answers[1] = 0; // keep TIMEOUT items to look at them
        h.answers[2] = 0; // a FINISH the script does not release
        h.answers[3] = 0;
        int64_t t = 0;
        D24Queue q(h, [&t] { return t; }, [] { return QTime(12, 0); });
        // Called directly so that the row can choose the kind; a frame even from G01D is read as
        // T. The pass that follows asks the script and sends the open command at time 0, from
        // which the wait is measured.
        q.checkStatus("10.0.0.5", "G001", c.kind, "42", "RQ");
        q.pass();
        ASSERT_EQ(q.items()[0]->status, "OPEN");
        // Set by hand in place of a relay event from the device.
        q.items()[0]->statusHard = "RELAY";
        if (*c.frame)
            q.protocolIn(d24(QByteArray("$10.0.0.5:G001") + c.frame));
        t += c.wait;
        q.pass();
        ASSERT_EQ(q.items().size(), 1u);
        EXPECT_EQ(q.items()[0]->status, c.status);
    }
}

TEST_F(D24QueueTest, MessageGoesBeforeTheOpenCommand)
{
    host.message = "|Welcome|Bob";
    in("$10.0.0.5:T001RQ42");
    // The script's text starts with its own bar and is appended as it stands. It goes out first as
    // SH and once more with GO, and the item keeps GO as its command, since that was sent last.
    EXPECT_EQ(host.sent, QStringList({ "SH10.0.0.5:T001|Welcome|Bob", "GO10.0.0.5:T001|Welcome|Bob" }));
    EXPECT_EQ(queue.items()[0]->infoMess, "|Welcome|Bob");
    EXPECT_EQ(queue.items()[0]->command, "GO10.0.0.5:T001|Welcome|Bob");
}

TEST_F(D24QueueTest, ErrorsAndEvents)
{
    queue.protocolIn("$10.0.0.5:T001RQ1234567800"); // not a checksum
    EXPECT_TRUE(host.errors.last().startsWith("[33] Bad CRC ")) << host.errors.join('\n').toStdString();
    EXPECT_FALSE(host.errors.last().contains("12345678"));
    host.errors.clear();
    // A device that reports a HardReset is added to the list of known devices.
    in("#10.0.0.5:T001HardReset");
    EXPECT_EQ(queue.deviceList(), QStringList({ "T001" }));
    host.ready = false;
    // Keeps the NOANSWER item in the queue, so its status can be looked at and a later pass can
    // release it.
    host.answers[3] = 0;
    in("$10.0.0.5:X002RQ42");
    // An unknown device is reported but not turned away: the card goes on to the open command,
    // which then fails with [04] as the connector is not ready.
    EXPECT_EQ(host.errors.value(0), "[02] Device not found X002");
    EXPECT_TRUE(host.errors.contains("[04] Порт не открыт или не назначен"));
    EXPECT_TRUE(host.records.contains("ERROR![04] Порт не открыт или не назначен&"));
    EXPECT_EQ(status(), "NOANSWER") << "an open command that never left is not OPEN";
    EXPECT_FALSE(queue.relay("10.0.0.5", "X002", "3", 1));
    host.ready = true;
    host.throws = true;
    // An exception from the connector stops at the queue: the call answers False and the
    // exception's text becomes error [03].
    EXPECT_FALSE(queue.pollAll());
    EXPECT_EQ(host.errors.last(), "[03] line gone");
    host.throws = false;
    queue.checkStatus("10.0.0.5", "G002", "D", "7", "RQ");
    // The kind comes from the queued item, so the door G002 has to be in the queue. For a door,
    // relay 3 switched on is sent as 3 and 20, switched off as 3 and 00. T001 has no item here and
    // gets 00 even when switched on. The carriage return follows the checksum and is not part of
    // it.
    EXPECT_TRUE(queue.relay("10.0.0.5", "G002", "3", 1));
    EXPECT_EQ(host.sent.last(), QString::fromLatin1(d24("$10.0.0.5:G002320") + '\r')) << "a door's relay";
    EXPECT_TRUE(queue.relay("10.0.0.5", "G002", "3", 0));
    EXPECT_EQ(host.sent.last(), QString::fromLatin1(d24("$10.0.0.5:G002300") + '\r'));
    EXPECT_TRUE(queue.relay("10.0.0.5", "T001", "3", 1));
    EXPECT_EQ(host.sent.last(), QString::fromLatin1(d24("$10.0.0.5:T001300") + '\r'));
    EXPECT_TRUE(queue.pollAll());
    EXPECT_EQ(host.sent.last(), "$0009001D\r");
    // ask now throws before it reads answers, so X002 is released by the queue's own fallback and
    // not by the 1 set below.
    host.askThrows = true;
    host.answers[3] = 1;
    queue.pass();
    EXPECT_TRUE(host.errors.last().startsWith("[05] "));
    EXPECT_EQ(queue.items().size(), 1u) << "a failing handler answers 1 at step 3: X002 released";
    EXPECT_EQ(queue.items()[0]->device, "G002");
}

// The button works without a card: the event itself makes an item, with "-2-2-2-2-2" in place of a
// card number, and opens the door.
TEST_F(D24QueueTest, ExitButton)
{
    in("#10.0.0.5:G001InG-Activ");
    EXPECT_EQ(host.sent, QStringList({ "GO10.0.0.5:G001" }));
    ASSERT_EQ(queue.items().size(), 1u);
    EXPECT_EQ(queue.items()[0]->card, "-2-2-2-2-2");
    EXPECT_EQ(status(), "OPEN");

    D24Fake h;
    // Answer 2 leaves the card undecided. The button then finds an item for this door that is not
    // accepted, and nothing may be sent.
    h.answers[0] = 2; // the script thinks
    D24Queue q(h, [this] { return now; }, [] { return QTime(12, 0); });
    q.protocolIn(d24("$10.0.0.5:G001RQ42"));
    q.protocolIn(d24("#10.0.0.5:G001InG-Activ"));
    EXPECT_TRUE(h.sent.isEmpty()) << "a card the script has not accepted is not opened by the button";
}

TEST_F(D24QueueTest, SameNameOnTwoAddressesSharesAnItem)
{
    host.answers[0] = 2;
    in("$10.0.0.5:T001RQ42");
    // Items are found by device name alone: T001 at a second address meets the item of the first,
    // still NEW because the script answers 2, and card 43 gets no item of its own.
    EXPECT_EQ(queue.checkStatus("10.0.0.6", "T001", "T", "43", "RQ"), "NEW");
    EXPECT_EQ(queue.items().size(), 1u);
}

} // namespace
} // namespace vmo::devices
