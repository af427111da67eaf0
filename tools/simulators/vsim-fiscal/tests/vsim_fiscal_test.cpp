// The fiscal printer model in-process: framing, printer state, busy signal, retries, faults.
#include "tools/simulators/vsim-fiscal/fiscal_device.h"

#include <gtest/gtest.h>

namespace vmo::vsim {
namespace {

using namespace std::chrono_literals;

// One send call; the delay counts from the request, not from the send before it.
struct Sent {
    std::string bytes;
    sim::microseconds delay;
};

// Stands in for the line: it copies the bytes, since a string_view need not outlive the call, and
// keeps the delays without waiting for them.
class Recorder : public sim::DeviceOutput {
public:
    void send(std::string_view bytes, sim::microseconds delay) override { sent.push_back({ std::string(bytes), delay }); }
    void cancelPending() override { }
    void unplug() override { unplugged = true; }
    void note(std::string_view) override { }
    std::vector<Sent> sent;
    bool unplugged = false;
};

// Status with paper in, no receipt open and no error. Bytes 0 and 1 carry the Error bits on top of
// 0x80, so kNotAllowed (0x0200) turns byte 1 into 0x82; an open fiscal receipt makes byte 2 0x88,
// and paper out makes it 0x81.
const StatusBytes kIdle { 0x80, 0x80, 0x80, 0x80, 0x80, 0x9A };

// A fresh printer, fault plan and device for each test. The device is the last of these members
// that it depends on, so it is destroyed before them.
class FiscalModel : public ::testing::Test {
protected:
    FiscalModel()
    {
        FiscalTiming t;
        // A short report time keeps the number of busy signals small enough to list in a test.
        t.report = 300ms;
        device = std::make_unique<FiscalDevice>(printer, faults, t);
        device->addCommands(console, out);
    }
    // Sends one request and returns everything the printer sent back.
    std::string request(uint8_t command, const std::string& data)
    {
        out.sent.clear();
        // A new sequence number each time, starting at 0x21, keeps the device from taking the
        // request for a repeat; ask() relies on seq still holding it afterwards.
        device->receive(requestFrame(++seq, command, data), {}, out);
        std::string all;
        for (const Sent& s : out.sent)
            all += s.bytes;
        return all;
    }
    struct Answer {
        std::string data;
        StatusBytes status;
        bool operator==(const Answer&) const = default;
    };
    // One request; its answer checked for framing, sequence and checksum, then decoded.
    Answer ask(uint8_t command, const std::string& data)
    {
        std::string all = request(command, data);
        // If nothing but busy signals came, find_first_not_of gives npos, the string is emptied
        // and the size check below fails the test.
        all.erase(0, all.find_first_not_of('\x16')); // busy signal before the answer
        // 17 bytes is an answer without data, whose length byte is 0x2B; both grow by one per data
        // byte.
        if (all.size() < 17 || static_cast<uint8_t>(all[1]) < 0x2B) {
            ADD_FAILURE() << "no answer frame";
            return {};
        }
        // With a length byte of 0x2E there are 3 data bytes at index 4, one separator at 7 and the
        // status at 8 to 13.
        const size_t length = static_cast<uint8_t>(all[1]) - 0x2B;
        Answer a { all.substr(4, length), {} };
        for (size_t i = 0; i < 6; ++i)
            a.status[i] = static_cast<uint8_t>(all[5 + length + i]);
        // Building the frame again from the decoded parts and comparing it whole catches a wrong
        // sequence number, command, separator or checksum, none of which Answer holds.
        EXPECT_EQ(all, answerFrame(seq, command, a.data, a.status));
        return a;
    }
    // The command is not used: ask() has already compared it as part of the frame. It only makes
    // the expectations easier to read.
    static Answer answerTo(uint8_t, const std::string& data, const StatusBytes& status = kIdle)
    {
        return { data, status };
    }

    FiscalPrinter printer;
    sim::FaultPlan faults;
    sim::Console console;
    Recorder out;
    std::unique_ptr<FiscalDevice> device;
    uint8_t seq = 0x20;
};

TEST_F(FiscalModel, DamagedFramesAreRefusedAndNoiseIgnored)
{
    std::string frame = requestFrame(0x21, 0x4A, "W");
    // Flips one bit in the checksum and leaves the closing byte alone, so the frame still ends
    // where it should.
    frame[frame.size() - 2] ^= 1;
    device->receive(frame, {}, out);
    // Without a start byte the noise gets no reply, hence two NAKs for three inputs. The explicit
    // lengths here and below state how many bytes are meant.
    device->receive(std::string("\x16\x7f junk", 7), {}, out);
    device->receive(std::string("\x01\x30\x21\x4A\x03", 5), {}, out); // length that does not fit
    ASSERT_EQ(out.sent.size(), 2u);
    EXPECT_EQ(out.sent[0].bytes, "\x15");
    EXPECT_EQ(out.sent[1].bytes, "\x15");
    EXPECT_EQ(device->executedCommands(), 0);

    // A frame split over several reads is still one request.
    out.sent.clear();
    // This also shows that the refused input left nothing behind that could spoil the next frame.
    const std::string good = requestFrame(0x22, 0x4A, "W");
    for (char c : good)
        device->receive(std::string(1, c), {}, out);
    ASSERT_EQ(out.sent.size(), 1u);
    EXPECT_EQ(out.sent[0].bytes, answerFrame(0x22, 0x4A, "", kIdle));
}

TEST_F(FiscalModel, FiscalReceiptWithTwoArticlesAndPayment)
{
    const StatusBytes open { 0x80, 0x80, 0x88, 0x80, 0x80, 0x9A };
    // "Not allowed" (1.1) is one of the "#" bits: the general error 0.5 goes with it.
    const StatusBytes notAllowed { 0xA0, 0x82, 0x80, 0x80, 0x80, 0x9A };
    // The refused opening uses up no number: the next one still answers 1,1.
    EXPECT_EQ(ask(0x30, "00001,9999,00001"), answerTo(0x30, "", notAllowed)); // wrong password
    EXPECT_EQ(ask(0x30, "00001,0000,00001"), answerTo(0x30, "1,1", open));
    // The literal is split because a hex escape takes in every hex digit that follows, so \x80 and
    // 1.50 would run together.
    EXPECT_EQ(ask(0x31, "Bread\t\x80" "1.50"), answerTo(0x31, "", open));
    EXPECT_EQ(ask(0x31, "Milk\t\x81" "0.89*2.000,-10.00"), answerTo(0x31, "", open)); // 1.78 - 0.18
    // The total comes first, then the four tax groups: \x80 put 1.50 in the first and \x81 put
    // 1.60 in the second.
    EXPECT_EQ(ask(0x33, "10"), answerTo(0x33, "3.10,1.50,1.60,0.00,0.00", open));
    // D is what is still owed, 3.10 - 2.00; further down R is the change, 5.00 - 1.10.
    EXPECT_EQ(ask(0x35, "Cash\tP2.00"), answerTo(0x35, "D1.10", open));
    // Once a payment has been made no article can be added, but the receipt stays open (0x88) and
    // can still be paid.
    EXPECT_EQ(ask(0x31, "Late\t\x80" "1.00"), answerTo(0x31, "", { 0xA0, 0x82, 0x88, 0x80, 0x80, 0x9A }));
    EXPECT_EQ(ask(0x35, "Cash\tP5.00"), answerTo(0x35, "R3.90", open));
    EXPECT_EQ(ask(0x38, ""), answerTo(0x38, "1,1"));
    // The drawer grows by the 3.10 of the receipt, in cents, not by the 7.00 handed over.
    EXPECT_EQ(printer.cash(), 310);
    EXPECT_EQ(ask(0x71, ""), answerTo(0x71, "1"));
    EXPECT_EQ(ask(0x43, ""), answerTo(0x43, "1.50,1.60,0.00,0.00"));
    EXPECT_EQ(ask(0x70, "1"), answerTo(0x70, "1,3.10,0,0,0,Operator 1"));
}

TEST_F(FiscalModel, ReportsCashAndQueries)
{
    const StatusBytes syntax { 0xA1, 0x80, 0x80, 0x80, 0x80, 0x9A };
    EXPECT_EQ(ask(0x46, "100.00"), answerTo(0x46, "P10000,I10000,O0"));
    // More than the 100.00 in the drawer cannot be taken out, and the refusal changes no sum: the
    // next step still starts from 10000 and leaves 7450.
    EXPECT_EQ(ask(0x46, "-250.00"), answerTo(0x46, "", { 0xA0, 0x82, 0x80, 0x80, 0x80, 0x9A }));
    EXPECT_EQ(ask(0x46, "-25.5"), answerTo(0x46, "P7450,I10000,O2550"));
    EXPECT_EQ(ask(0x46, "1,5"), answerTo(0x46, "", syntax));
    EXPECT_EQ(ask(0x4C, "T"), answerTo(0x4C, "0,0,0,0"));
    EXPECT_EQ(ask(0x3D, "15-03-11 10:20:30"), answerTo(0x3D, ""));
    // The printer's clock runs on after being set, so only the date and the blank after it are
    // compared.
    EXPECT_EQ(ask(0x3E, "").data.substr(0, 9), "15-03-11 ");
    EXPECT_EQ(ask(0x3D, "31-13-11 10:20:30"), answerTo(0x3D, "", syntax));
    // Report 3 leaves the closure count at 0, while report 0 raises it to 1.
    EXPECT_EQ(ask(0x45, "3"), answerTo(0x45, "0,0.00,0.00,0.00,0.00,0.00"));
    EXPECT_EQ(ask(0x45, "0"), answerTo(0x45, "1,0.00,0.00,0.00,0.00,0.00"));
    EXPECT_EQ(ask(0x45, "9"), answerTo(0x45, "", syntax));
    EXPECT_EQ(ask(0x7F, ""), answerTo(0x7F, "", { 0xA2, 0x80, 0x80, 0x80, 0x80, 0x9A }));
    EXPECT_EQ(ask(0x66, "1,0000,Anna"), answerTo(0x66, ""));
    EXPECT_EQ(ask(0x70, "1"), answerTo(0x70, "0,0.00,0,0,0,Anna"));

    printer.setPaperOut(true);
    // A command that prints fails with 0x10 besides the general error 0x20, giving 0xB0; the
    // status query below prints nothing and shows only 0x20.
    EXPECT_EQ(ask(0x26, ""), answerTo(0x26, "", { 0xB0, 0x80, 0x81, 0x80, 0x80, 0x9A }));
    EXPECT_EQ(ask(0x4A, "W"), answerTo(0x4A, "", { 0xA0, 0x80, 0x81, 0x80, 0x80, 0x9A })); // paper out is a "#" bit
}

TEST_F(FiscalModel, BusyWhileReportingThenTheAnswer)
{
    // Sent directly because request() joins the bytes and drops the delays. At 300 ms the answer
    // takes the place of a fifth busy signal.
    device->receive(requestFrame(0x21, 0x45, "3"), {}, out);
    ASSERT_EQ(out.sent.size(), 5u); // SYN at 60, 120, 180, 240 ms, the answer at 300 ms
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(out.sent[i].bytes, "\x16");
        EXPECT_EQ(out.sent[i].delay, std::chrono::milliseconds(60 * (i + 1)));
    }
    EXPECT_EQ(out.sent[4].delay, 300ms);
}

TEST_F(FiscalModel, RepeatedSequenceGetsThePreviousAnswer)
{
    // Opening a receipt tells a replay from a second run: run twice, it would be refused and the
    // answers would differ.
    const std::string frame = requestFrame(0x30, 0x30, "00001,0000,00001");
    device->receive(frame, {}, out);
    device->receive(frame, {}, out);
    ASSERT_EQ(out.sent.size(), 2u);
    EXPECT_EQ(out.sent[0].bytes, out.sent[1].bytes);
    EXPECT_EQ(device->executedCommands(), 1);

    EXPECT_EQ(console.execute("repeat off"), "repeat off");
    device->receive(frame, {}, out);
    EXPECT_EQ(device->executedCommands(), 2); // executed again, and refused: a receipt is open
}

TEST_F(FiscalModel, PlannedFaults)
{
    const std::string good = answerFrame(0x21, 0x4A, "", kIdle);
    struct Case {
        const char* command;
        std::string expected;
    };
    std::string badSum = good;
    // The same checksum bit flip as in the damaged request, this time on the answer.
    badSum[badSum.size() - 2] ^= 1;
    // Each fault is given as a user would type it, with the exact bytes expected. In the oversize
    // case the length byte 0xFF announces 0xFF - 0x2B = 212 data bytes, and the good answer
    // follows the filler.
    const Case cases[] = {
        { "nak next", "\x15" },
        { "silent", "" },
        { "fault 0x4A badsum", badSum },
        { "fault * truncate 5", good.substr(0, 5) },
        { "fault 0x4a garbage 3", std::string("\x7f\x20\xff", 3) + good },
        { "fault 0x4A oversize", std::string("\x01\xFF\x21\x4A", 4) + std::string(212, 'A') + good },
        { "answer 0x4A 1,2", answerFrame(0x21, 0x4A, "1,2", kIdle) },
        { "fail 0x4A syntax", answerFrame(0x21, 0x4A, "", { 0xA1, 0x80, 0x80, 0x80, 0x80, 0x9A }) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        faults.clear();
        sim::Console::Args words = sim::Console::split(c.command);
        // The device's own commands go through the console; fault words go straight to the plan,
        // without the leading word.
        if (words[0] == "fault") // the runner's own command
            faults.addFromWords(sim::Console::Args(words.begin() + 1, words.end()));
        else
            ASSERT_EQ(console.execute(c.command).rfind("error", 0), std::string::npos);
        out.sent.clear();
        // Every case uses sequence 0x21 again; with repeats on, later cases would get the stored
        // answer instead of a new one.
        device->setRepeatLastAnswer(false);
        device->receive(requestFrame(0x21, 0x4A, "W"), {}, out);
        std::string all;
        for (const Sent& s : out.sent)
            all += s.bytes;
        EXPECT_EQ(all, c.expected);
    }
}

TEST_F(FiscalModel, StaleAnswerComesBeforeTheRightOne)
{
    // Gives the device an earlier answer to send again; it keeps its old sequence number, by which
    // a receiver can tell it from the right one.
    const std::string first = request(0x71, "");
    faults.add("*", { sim::FaultKind::Stale });
    const std::string both = request(0x4A, "W");
    EXPECT_EQ(both, first + answerFrame(seq, 0x4A, "", kIdle));
    faults.add("*", { sim::FaultKind::Unplug });
    request(0x4A, "W");
    EXPECT_TRUE(out.unplugged);
}

// The second argument of parseFixed sets the scale: 12. at 2 decimals is 1200, and -0.5 at 3 is
// -500. Too many decimals, as in 1.234 at 2, are refused rather than rounded.
TEST(FiscalText, PrinterBytesAsUtf8)
{
    EXPECT_EQ(printerToUtf8("\x95\xAB\xA5\xA1 \xC0\xC1\xC2\xC3 ok"), "Хлеб ЄєЇї ok");
    int64_t v = 0;
    EXPECT_TRUE(parseFixed("12.", 2, v));
    EXPECT_EQ(v, 1200);
    EXPECT_TRUE(parseFixed("-0.5", 3, v));
    EXPECT_EQ(v, -500);
    for (const char* bad : { "", "-", "1.234", "1,5", "1.2.3", "abc", "1e5" })
        EXPECT_FALSE(parseFixed(bad, 2, v)) << bad;
}

} // namespace
} // namespace vmo::vsim
