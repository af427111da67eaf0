// The relay switch core with a fake clock and an in-memory line: frames, switching requests,
// relay reports, every step of the pass with the script's answers, and switch-off times
// after midnight and across both daylight-saving changes.

#include "devices/switch/switch_queue.h"

#include <QTimeZone>

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>

namespace vmo::devices {
namespace {

class FakeSwitchHost : public SwitchHost {
public:
    bool writeFrame(const QByteArray& frame, QString&) override
    {
        if (!portOpen)
            return false;
        written << QString::fromLatin1(frame.chopped(1));
        return true;
    }
    void log(const QString& text) override { logs << text; }
    void error(const QString& text) override { errors << text; }
    void status(const QString& name, const QString& device, const QString& relay, const QString& s1, const QString& s2) override
    {
        statuses << QStringLiteral("%1 %2 %3 %4 %5").arg(name, device, relay, s1, s2);
    }
    bool ask(const SwitchItem& item, int step, int& answer) override
    {
        asked << QStringLiteral("%1%2 %3").arg(item.device, item.relay).arg(step);
        if (answers.empty())
            return false;
        if (throwAt == step)
            throw std::runtime_error("handler failed");
        const auto it = answers.find(step);
        answer = it == answers.end() ? 1 : it->second;
        return true;
    }
    void newItem(const SwitchItem& item, QString& wanted) override
    {
        const auto it = wantedNew.find(item.device + item.relay);
        if (it != wantedNew.end())
            wanted = it->second;
    }
    void record(const QString& text) override { records << text; }
    void setTimerRunning(bool on) override { timer = on; }

    bool portOpen = true;
    bool timer = false;
    int throwAt = -1;
    std::map<int, int> answers;
    std::map<QString, QString> wantedNew;
    QStringList written, logs, errors, statuses, asked, records;
};

class SwitchCore : public ::testing::Test {
protected:
    QTimeZone zone { "Europe/Berlin" };
    QDateTime now { QDate(2026, 12, 16), QTime(23, 59, 0), zone };
    FakeSwitchHost host;
    SwitchQueue queue { host, [this] { return now; } };

    QDateTime at(int y, int mo, int d, int h, int mi, int s = 0) const { return QDateTime(QDate(y, mo, d), QTime(h, mi, s), zone); }
    const SwitchItem& item(const QString& device, const QString& relay)
    {
        const int i = queue.findDevice(device, relay);
        EXPECT_GE(i, 0);
        return *queue.items()[size_t(i)];
    }
    // The controller answers with its four relays (8, 7, 6, 5).
    void reportRelays(const char* states) { queue.protocolIn(QByteArray("#05RRelay") + states); }
    void advance(int seconds) { now = now.addSecs(seconds); }
};

TEST_F(SwitchCore, FramesOnTheWire)
{
    const int i = queue.findDevice("05R", "8");
    ASSERT_EQ(i, 0);
    struct Case {
        const char* name;
        std::function<bool()> act;
        const char* frame;
    };
    const std::vector<Case> cases = {
        { "poll", [&] { return queue.pollAll(); }, "$0009001D" },
        { "relay_8", [&] { return queue.relay("05R", "8"); }, "$05R8007B" },
        { "off_command", [&] { return queue.sendCommand(i, 0); }, "$05R00073" },
        { "on_command", [&] { return queue.sendCommand(i, 1); }, "$05R10371" },
        { "device_poll_through_protocol_in", [&] { queue.protocolIn("$05R9007A"); return true; }, "$05R9007A" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host.written.clear();
        EXPECT_TRUE(c.act());
        EXPECT_EQ(host.written, QStringList { c.frame });
    }
    EXPECT_TRUE(host.logs.contains("%Отправлено на порт% $05R8007B\r"));

    host.portOpen = false;
    host.errors.clear();
    EXPECT_FALSE(queue.relay("05R", "8")) << "nothing written is not reported as success";
    EXPECT_EQ(host.errors, QStringList { "Порт не открыт или не назначен" });
    EXPECT_TRUE(host.records.contains("ERROR!Порт не открыт или не назначен&"));
    EXPECT_FALSE(queue.relay("05R", "X"));
    EXPECT_FALSE(queue.sendCommand(7, 0));
}

TEST_F(SwitchCore, RelayReportsAndRefusedInput)
{
    queue.findDevice("09R", "5");
    queue.protocolIn("#09RHardReset"); // the timer runs: reports below are not followed by a pass
    reportRelays("1001");
    EXPECT_EQ(item("05R", "8").statusDevice, "ON");
    EXPECT_EQ(item("05R", "7").statusDevice, "OFF");
    EXPECT_EQ(item("05R", "6").statusDevice, "OFF");
    EXPECT_EQ(item("05R", "5").statusDevice, "ON");
    EXPECT_TRUE(host.statuses.contains("COME 05R NOCARDNUMBER Relay1001 Relay1001"));
    queue.protocolIn("#05RrELAY0110");
    EXPECT_EQ(item("05R", "8").statusDevice, "OFF") << "the event name in any case";

    const size_t before = queue.items().size();
    struct Case {
        const char* name;
        QByteArray frame;
    };
    for (const Case& c : { Case { "unreadable_time", "$05RN8tomorrow" }, Case { "no_time", "$05RN8" },
                           Case { "bad_device", "$0XRN82026-12-17 10:00:00" }, Case { "letter_relay", "$05RNx2026-12-17 10:00:00" },
                           Case { "unknown_mode", "$05RQ82026-12-17 10:00:00" }, Case { "event_of_bad_device", "#A5RRelay1111" } }) {
        SCOPED_TRACE(c.name);
        host.errors.clear();
        queue.protocolIn(c.frame);
        EXPECT_EQ(host.errors.size(), 1);
        EXPECT_EQ(queue.items().size(), before) << "nothing is created or switched on";
    }
    for (int i = 0; i < SwitchQueue::kMaxItems + 10; ++i)
        queue.findDevice(QStringLiteral("%1R").arg(i % 100, 2, 10, QLatin1Char('0')), QString::number(i / 100));
    EXPECT_EQ(int(queue.items().size()), SwitchQueue::kMaxItems);
}

TEST_F(SwitchCore, NewRelayWithoutHandlersStaysOff)
{
    queue.protocolIn("$05RF8");
    EXPECT_TRUE(host.timer);
    EXPECT_TRUE(host.written.contains("$05R9007A")) << "the pass polls the unknown device at once";
    reportRelays("0000");
    queue.pass();
    EXPECT_EQ(item("05R", "7").status, "OFF") << "OnNewItem left it OFF";
    host.written.clear();
    queue.pass();
    EXPECT_TRUE(host.written.isEmpty()) << "OFF and OFF: nothing to switch";
    queue.check();
    EXPECT_EQ(item("05R", "7").status, "NONE") << "the check offers it to OnNewItem again";
    EXPECT_EQ(host.written, QStringList { "$0009001D" });
    host.wantedNew["05R7"] = "ON";
    queue.pass();
    EXPECT_EQ(item("05R", "7").status, "ON");
}

// One relay switched on by a request and off at its time, step by step; each row moves the
// fake clock, may deliver a report, runs a pass and checks what went out.
TEST_F(SwitchCore, ScheduleAcrossMidnightAndDaylightSaving)
{
    struct Row {
        const char* name;
        QDateTime start;
        const char* request;
        std::vector<int> passesAt; // seconds after start: a pass at each
        int offAt;                 // seconds after start of the pass that switches off
    };
    const std::vector<Row> rows = {
        { "midnight", at(2026, 12, 16, 23, 59, 0), "2026-12-17 00:01:00", { 3, 61, 119, 121 }, 121 },
        // 01:59 CET → 03:00 CEST is one minute of real time.
        { "spring_forward", at(2026, 3, 29, 1, 58, 0), "2026-03-29 03:00:00", { 3, 61, 119, 121 }, 121 },
        // 02:59 CEST → the first 02:00 CET is a minute; a second 02:59:30 comes an hour later.
        { "fall_back", at(2026, 10, 25, 0, 59, 0), "2026-10-25 03:01:00", { 3, 3600, 7200, 10919, 10921 }, 10921 },
        { "off_time_in_the_skipped_hour", at(2026, 3, 29, 1, 59, 0), "2026-03-29 02:30:00", { 3, 59, 62 }, 62 },
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        host = FakeSwitchHost {};
        host.answers = { { 0, 1 }, { 2, 1 } };
        SwitchQueue q(host, [this] { return now; });
        now = r.start;
        q.protocolIn(QByteArray("$05RN8") + r.request);
        ASSERT_TRUE(host.errors.isEmpty()) << host.errors.join("|").toStdString();
        EXPECT_TRUE(host.statuses.contains("CHECK OLD 05R 8 ON NONE"));
        EXPECT_TRUE(host.statuses.contains("COME 05R 8 N ON"));
        EXPECT_TRUE(host.records.contains("STATUS!CHECK!05R!8!ON!NONE&")) << "monitor clients match on CHECK";
        EXPECT_TRUE(host.records.contains("MESSAGE!$05RN8" + QString::fromLatin1(r.request) + "&"));
        q.protocolIn("#05RRelay0000");
        host.written.clear();
        bool on = false;
        for (int s : r.passesAt) {
            now = r.start.addSecs(s);
            host.written.clear();
            q.pass();
            if (!on) {
                ASSERT_EQ(host.written, QStringList { "$05R8007B" }) << "switched on at the first pass";
                EXPECT_EQ(host.asked.last(), "05R8 0");
                q.protocolIn("#05RRelay1000");
                on = true;
                continue;
            }
            if (s == r.offAt) {
                EXPECT_EQ(host.written, QStringList { "$05R8007B" }) << "switched off at " << s;
                EXPECT_EQ(host.asked.last(), "05R8 2");
                EXPECT_EQ(host.statuses.mid(host.statuses.size() - 2), (QStringList { "STACK 05R 8 OFF ON", "STACK 05R 8 OFF OFF" }));
            } else {
                EXPECT_TRUE(host.written.isEmpty()) << "still on at " << s << ": " << host.written.join("|").toStdString();
            }
        }
    }
}

// A slow line: the answer to a poll sent before the switch-on command comes after the command
// and still shows the relay off. It is not the command's report; a second command would
// toggle the relay back off.
TEST_F(SwitchCore, AReportOwedForAnEarlierPollDoesNotAnswerTheCommand)
{
    host.answers = { { 0, 1 }, { 2, 1 } };
    queue.protocolIn("$05RN82026-12-17 00:10:00"); // first pass: a poll
    queue.pass();                                   // no report yet: a second poll
    EXPECT_EQ(host.written, (QStringList { "$05R9007A", "$05R9007A" }));
    reportRelays("0000"); // answers the first poll
    host.written.clear();
    queue.pass();
    EXPECT_EQ(host.written, QStringList { "$05R8007B" }) << "switched on";
    reportRelays("0000"); // answers the second poll, sent before the command
    host.written.clear();
    queue.pass();
    EXPECT_EQ(host.written, QStringList { "$05R9007A" }) << "no second command: it asks for the report";
    EXPECT_TRUE(item("05R", "8").awaitingReport);
    reportRelays("1000"); // the command's report
    reportRelays("1000"); // the last poll's
    host.written.clear();
    queue.pass();
    EXPECT_TRUE(host.written.isEmpty()) << host.written.join('|').toStdString();
    EXPECT_EQ(item("05R", "8").statusDevice, "ON");
    EXPECT_FALSE(item("05R", "8").awaitingReport);
    EXPECT_EQ(queue.owedReportCount(), 0);
    EXPECT_TRUE(host.errors.isEmpty()) << host.errors.join('|').toStdString();

    // A report that never came is forgotten after the wait: a later command's own report
    // answers that command.
    queue.protocolIn("$05R9007A"); // a poll whose answer is lost
    EXPECT_EQ(queue.owedReportCount(), 1);
    advance(700);
    EXPECT_EQ(queue.owedReportCount(), 0);
    host.written.clear();
    queue.pass(); // past the off time: the switch-off command
    EXPECT_EQ(host.written, QStringList { "$05R8007B" });
    reportRelays("0000");
    host.written.clear();
    queue.pass();
    EXPECT_TRUE(host.written.isEmpty()) << host.written.join('|').toStdString();
    EXPECT_EQ(item("05R", "8").statusDevice, "OFF");
    EXPECT_FALSE(item("05R", "8").awaitingReport);
}

TEST_F(SwitchCore, ScriptAnswersAndSilentControllers)
{
    host.answers = { { 0, 1 }, { 1, 1 }, { 2, 0 }, { 3, 1 } };
    queue.protocolIn("$05RN82026-12-17 00:00:30");
    reportRelays("0000");
    queue.pass();
    reportRelays("1000");
    advance(91);
    host.written.clear();
    queue.pass();
    EXPECT_TRUE(host.written.isEmpty()) << "the script said no at the off time";
    EXPECT_EQ(item("05R", "8").offTime, now.addSecs(60)) << "asked again a minute later";

    // A command whose report never comes is not repeated (the relay would toggle back).
    host.answers[2] = 1;
    advance(61);
    queue.pass();
    EXPECT_EQ(host.written.filter("$05R8007B").size(), 1);
    host.written.clear();
    advance(1);
    queue.pass();
    EXPECT_EQ(host.written, QStringList { "$05R9007A" }) << "it asks for the report instead";
    advance(3);
    queue.pass();
    advance(3);
    host.errors.clear();
    queue.pass();
    EXPECT_EQ(host.errors, QStringList { "Device 05R does not working" });
    EXPECT_TRUE(host.statuses.contains("STACK 05R 8 OFF XXX"));
    EXPECT_EQ(item("05R", "8").statusDevice, "OFF");

    // A new device that never reports goes NOTINLINE after two seconds.
    host.errors.clear();
    queue.findDevice("07R", "5");
    queue.pass();
    EXPECT_EQ(item("07R", "5").statusDevice, "NONE");
    advance(3);
    queue.pass();
    EXPECT_EQ(item("07R", "5").statusDevice, "NOTINLINE");
    host.throwAt = 3;
    queue.pass();
    EXPECT_TRUE(host.errors.contains("handler failed"));
    EXPECT_TRUE(host.errors.contains("Device 07R does not working")) << "a failing handler answers 1";

    // Items are visited from the last to the first.
    host.asked.clear();
    host.throwAt = -1;
    for (const char* r : { "5", "6", "7" })
        queue.protocolIn(QByteArray("$09RN") + r + "2027-01-01 00:00:00");
    queue.protocolIn("#09RRelay0000");
    host.asked.clear();
    queue.pass();
    EXPECT_EQ(host.asked.filter("09R"), (QStringList { "09R7 0", "09R6 0", "09R5 0" }));
    EXPECT_EQ(queue.checkTimeout(at(2026, 10, 25, 3, 0, 0), at(2026, 10, 25, 1, 30, 0)), 9000) << "01:30 CEST to 03:00 CET";
    EXPECT_EQ(queue.checkTimeout(at(2026, 1, 1, 0, 0, 0), at(2026, 1, 1, 0, 0, 1).addMSecs(500)), -1) << "truncated toward zero";
}

} // namespace
} // namespace vmo::devices
