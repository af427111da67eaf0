// The engine's exported functions over a fake line: state, refusals, waits and delivery.
#include "fiscal/fprinterlib/tests/engine_fixture.h"

#include <condition_variable>
#include <mutex>
#include <thread>

namespace vmo::fpr::test {
namespace {

using EngineApi = EngineFixture;

TEST_F(EngineApi, EverythingIsRefusedBeforeThePortIsOpened)
{
    EXPECT_EQ(SendCmdCbk(record, 1, 0x4A, "W"), -1);
    EXPECT_EQ(SendCmdMsg(5, 1, 0x4A, "W"), -1);
    EXPECT_EQ(GetStatus(0, record, 1, 0), -1);
    EXPECT_EQ(SendLast(0), -1);
    EXPECT_TRUE(results.empty());
    // After a reset the handle reads 0; the value -1 appears once a port has been closed or has
    // failed to open.
    EXPECT_EQ(GetRSId(), 0);
}

TEST_F(EngineApi, OpenAndClose)
{
    const int32_t handle = InitFPport(3, 19200);
    ASSERT_GE(handle, 0);
    EXPECT_EQ(GetRSId(), handle);
    EXPECT_EQ(opener.lastNumber, 3);
    EXPECT_EQ(opener.lastBaud, 19200);
    // Success is a nonzero value here; 0 means the close was refused, as happens while a command
    // is in flight.
    EXPECT_NE(CloseFPport(), 0);
    EXPECT_EQ(opener.closes, 1);
    EXPECT_EQ(GetRSId(), -1);
    // No port: refused at once instead of a printer time-out.
    EXPECT_EQ(GetStatus(0, record, 0, 0), -1);
    EXPECT_TRUE(results.empty());

    opener.fail = true;
    EXPECT_EQ(InitFPport(3, 19200), -1);
    EXPECT_EQ(GetRSId(), -1);
    EXPECT_EQ(GetStatus(0, record, 0, 0), -1);
}

TEST_F(EngineApi, AnswerIsDeliveredToTheCallback)
{
    openPort();
    answerAll("D12.50");
    ASSERT_EQ(SendCmdCbk(record, 77, 0x35, "Cash\tP12.50"), 0);
    ASSERT_EQ(results.size(), 1u);
    const Captured& r = results[0];
    // The default status bytes are 0x80 six times, with just the top bit set, and that bit adds
    // nothing to Status.
    EXPECT_EQ(r.status, 0u);
    EXPECT_EQ(r.cmdCode, 0x35);
    EXPECT_EQ(r.userData, 77);
    EXPECT_EQ(r.sent, "Cash\tP12.50");
    EXPECT_EQ(r.whole, "D12.50");
    // The leading letter becomes an item of its own although the answer has no separator between
    // it and the amount.
    EXPECT_EQ(r.items, (std::vector<std::string> { "D", "12.50" }));
    EXPECT_EQ(r.name, CmdDescription(0x35));
}

TEST_F(EngineApi, SequenceNumbersRunAndWrap)
{
    openPort();
    answerAll("");
    std::vector<uint8_t> seq;
    // SetUp starts the counter at 0 and the first send uses 1, so index i holds counter i + 1. The
    // byte is 0x20 + counter % 95: counter 94 gives 0x7E, 95 gives 0x20, and 255 gives 0x20 + 65 =
    // 0x61. Two extra sends go past the wrap of the 8-bit counter.
    for (int i = 0; i < 256 + 2; ++i) {
        ASSERT_EQ(SendCmdCbk(record, 0, 0x4A, "W"), 0);
        seq.push_back(lastFrame()[2]);
    }
    EXPECT_EQ(seq[0], 0x21); // counter 1
    EXPECT_EQ(seq[93], 0x7E); // counter 94
    EXPECT_EQ(seq[94], 0x20); // counter 95
    EXPECT_EQ(seq[95], 0x21); // counter 96
    EXPECT_EQ(seq[254], 0x61); // counter 255
    EXPECT_EQ(seq[255], 0x20); // counter 0 after the wrap
    EXPECT_EQ(seq[256], 0x21);
    for (const Captured& r : results)
        ASSERT_EQ(r.status, 0u);
}

TEST_F(EngineApi, SendLastRepeatsOrAdvancesTheSequence)
{
    openPort();
    answerAll("");
    ASSERT_EQ(SendCmdCbk(record, 9, 0x4A, "W"), 0);
    const Bytes first = lastFrame();
    // With 0 the very same frame goes out again, sequence included, which lets a printer recognise
    // a repeat. With 1 the same data is sent under the next sequence number, here 0x22 after 0x21.
    ASSERT_EQ(SendLast(0), 0);
    EXPECT_EQ(lastFrame(), first);
    ASSERT_EQ(SendLast(1), 0);
    EXPECT_EQ(lastFrame()[2], first[2] + 1);
    EXPECT_EQ(requestData(lastFrame()), "W");
    ASSERT_EQ(results.size(), 3u);
    // The repeat is delivered with the user data and command code of the original call, since
    // SendLast takes neither.
    EXPECT_EQ(results[2].userData, 9);
    EXPECT_EQ(results[2].cmdCode, 0x4A);
}

TEST_F(EngineApi, FramesThatCannotBeSentAreRefusedBeforeAnythingIsWritten)
{
    openPort();
    answerAll("");
    const std::string longest(86, 'x');
    // One byte over the limit of 86, then data containing bytes that have a meaning in the framing
    // or as NAK and SYN, then command codes just outside 0x20 to 0x7F. Such data bytes would be
    // taken for the structure of the frame.
    const struct {
        int32_t cmd;
        std::string data;
    } refused[] = {
        { 0x2A, longest + "x" },
        { 0x2A, std::string("a\x01") },
        { 0x2A, std::string("a\x03") },
        { 0x2A, std::string("a\x04") },
        { 0x2A, std::string("a\x05") },
        { 0x2A, std::string("a\x15") },
        { 0x2A, std::string("a\x16") },
        { 0x1F, "" },
        { 0x80, "" },
    };
    for (const auto& r : refused)
        EXPECT_EQ(SendCmdCbk(record, 0, r.cmd, r.data.c_str()), -1) << r.data;
    EXPECT_TRUE(port().written.empty());
    EXPECT_TRUE(results.empty());

    ASSERT_EQ(SendCmdCbk(record, 0, 0x2A, longest.c_str()), 0);
    // 86 data bytes plus ten of framing: start, length, sequence, command, 0x05, four checksum
    // digits and the end byte.
    EXPECT_EQ(lastFrame().size(), 96u);
    // The code's low byte is the command byte.
    ASSERT_EQ(SendCmdCbk(record, 0x100 + 0, 0x14A, "W"), 0);
    EXPECT_EQ(lastFrame()[3], 0x4A);
}

TEST_F(EngineApi, SilenceEndsAfterTwentyFourEmptyReads)
{
    openPort();
    // The call returns 0 although nobody answers: the return value says that the command was
    // accepted, and the outcome on the line comes in Status.
    ASSERT_EQ(SendCmdCbk(record, 0, 0x4A, "W"), 0);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].status, FP_TIMEOUT);
    EXPECT_EQ(results[0].count, 0);
    // No responder is set, so each read moves the fake clock by its full timeout: 24 × 130 = 3120
    // ms.
    EXPECT_EQ(clock.elapsed(), milliseconds(24 * 130));
}

TEST_F(EngineApi, SynKeepsTheWaitAliveUntilTheAnswer)
{
    openPort();
    port().respond = [](const Bytes& f, FakePort& p) {
        // The bytes fall due from 60 ms to 5400 ms, one inside each 130 ms read, so no read comes
        // back empty. Without them the wait would have ended at 3120 ms, long before the answer at
        // 5460 ms.
        p.arrive(Bytes(90, 0x16), milliseconds(60), milliseconds(60)); // 5.4 s of "busy"
        p.arrive(answerFrame(f[2], f[3], "OK"), milliseconds(5460));
    };
    ASSERT_EQ(SendCmdCbk(record, 0, 0x45, "0"), 0);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].status, 0u);
    EXPECT_EQ(results[0].items, std::vector<std::string> { "OK" });
    EXPECT_GE(clock.elapsed(), milliseconds(5400));
}

TEST_F(EngineApi, EndlessBytesHitTheWaitLimit)
{
    openPort();
    // 4000 bytes at 60 ms last 240 s, and no read among them is empty, so the count of silent
    // reads cannot end the wait. The overall limit of 180 s has to do it.
    port().respond = [](const Bytes&, FakePort& p) { p.arrive(Bytes(4000, 0x16), milliseconds(60), milliseconds(60)); };
    ASSERT_EQ(SendCmdCbk(record, 0, 0x45, "0"), 0);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].status, FP_TIMEOUT);
    EXPECT_GE(clock.elapsed(), milliseconds(180000));
    EXPECT_LT(clock.elapsed(), milliseconds(181000));
}

TEST_F(EngineApi, NakEndsTheWaitAtOnce)
{
    openPort();
    port().respond = [](const Bytes&, FakePort& p) { p.arrive(bytes({ 0x15 }), milliseconds(10)); };
    ASSERT_EQ(SendCmdCbk(record, 0, 0x4A, "W"), 0);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].status, FP_NACK_RECEIVED);
    EXPECT_EQ(results[0].count, 0);
    // The clock stands at the arrival of the NAK, which shows that no further read was waited for.
    EXPECT_EQ(clock.elapsed(), milliseconds(10));
}

TEST_F(EngineApi, WaitEndsAtTheTerminatorEvenWhenMoreBytesFollow)
{
    openPort();
    port().respond = [](const Bytes& f, FakePort& p) {
        p.arrive(answerFrame(f[2], f[3], "1"));
        p.arrive(bytes({ 0x16, 0x01 }), milliseconds(20));
    };
    ASSERT_EQ(SendCmdCbk(record, 0, 0x4A, "W"), 0);
    EXPECT_EQ(results.at(0).status, 0u);
    // The trailing bytes are due at 20 ms, so reading even one of them would have moved the clock.
    EXPECT_EQ(clock.elapsed(), milliseconds(0));
}

TEST_F(EngineApi, StaleAnswerIsSkipped)
{
    openPort();
    // The answer to the previous request arrives late, then the right one.
    port().respond = [](const Bytes& f, FakePort& p) {
        // The first request has sequence 0x21, so this answer carries 0x20 and does not match,
        // although its command byte does.
        p.arrive(answerFrame(static_cast<uint8_t>(f[2] - 1), f[3], "old"));
        p.arrive(answerFrame(f[2], f[3], "new"), milliseconds(50));
    };
    ASSERT_EQ(SendCmdCbk(record, 0, 0x71, ""), 0);
    EXPECT_EQ(results.at(0).items, std::vector<std::string> { "new" });

    // Only stale answers: nothing is taken, the wait ends in silence.
    port().respond = [](const Bytes& f, FakePort& p) { p.arrive(answerFrame(f[2], 0x38, "1")); };
    // Here the sequence matches but the command byte is 0x38 instead of 0x71; both must agree for
    // an answer to be taken.
    ASSERT_EQ(SendCmdCbk(record, 0, 0x71, ""), 0);
    EXPECT_EQ(results.at(1).status, FP_TIMEOUT);
    EXPECT_EQ(results.at(1).count, 0);
}

TEST_F(EngineApi, ChecksumErrorIsAFailureWithoutData)
{
    openPort();
    port().respond = [](const Bytes& f, FakePort& p) {
        Bytes a = answerFrame(f[2], f[3], "123");
        // Data starts at index 4, so this turns "123" into "193" after the checksum was computed
        // over the original.
        a[5] = '9';
        p.arrive(a);
    };
    ASSERT_EQ(SendCmdCbk(record, 0, 0x71, ""), 0);
    EXPECT_EQ(results.at(0).status, FP_PROTOCOL_ERROR);
    EXPECT_EQ(results.at(0).count, 0);
}

TEST_F(EngineApi, LineErrorsRestartTheAnswerAndCountAsEmptyReads)
{
    openPort();
    port().respond = [](const Bytes& f, FakePort& p) {
        const Bytes a = answerFrame(f[2], f[3], "12");
        // These five bytes are the start, length, sequence, command and the first data byte; the
        // rest arrives after the error without a start byte.
        p.arrive(Bytes(a.begin(), a.begin() + 5));
        p.lineErrorAfter(milliseconds(1));
        p.arrive(Bytes(a.begin() + 5, a.end()), milliseconds(2));
    };
    ASSERT_EQ(SendCmdCbk(record, 0, 0x71, ""), 0);
    // The first part was lost with the error; the rest alone is no answer.
    EXPECT_EQ(results.at(0).status, FP_TIMEOUT);

    port().respond = [](const Bytes& f, FakePort& p) {
        // Three errors stay far below the limit of 24 reads, and the whole answer follows them, so
        // it is accepted.
        for (int i = 0; i < 3; ++i)
            p.lineErrorAfter(milliseconds(0));
        p.arrive(answerFrame(f[2], f[3], "12"), milliseconds(1));
    };
    ASSERT_EQ(SendCmdCbk(record, 0, 0x71, ""), 0);
    EXPECT_EQ(results.at(1).status, 0u);
}

TEST_F(EngineApi, FailedWriteIsATimeout)
{
    openPort();
    port().writeFails = true;
    ASSERT_EQ(SendCmdCbk(record, 0, 0x4A, "W"), 0);
    // A request that could not be written still reaches the callback, so a caller waiting for a
    // result gets one.
    EXPECT_EQ(results.at(0).status, FP_TIMEOUT);
}

struct Posted {
    intptr_t window;
    uint32_t message;
    intptr_t wParam;
    Captured result;
};
std::vector<Posted> posted;

void postHandler(intptr_t window, uint32_t message, intptr_t wParam, intptr_t lParam)
{
    // lParam carries the address of the result block; it is copied here so that the checks don't
    // depend on the block after the handler returns.
    posted.push_back({ window, message, wParam, capture(*reinterpret_cast<TRetData*>(lParam)) });
}

TEST_F(EngineApi, CallbackStaysUntilReplacedAndPostingIsTheFallback)
{
    posted.clear();
    openPort();
    answerAll("1");
    ASSERT_EQ(SendCmdMsg(0, 1, 0x4A, "W"), 0); // no callback yet, no post handler
    // With nowhere to deliver, the command still runs and returns 0; its result is dropped and
    // counted.
    EXPECT_EQ(libraryEngine().droppedPosts(), 1u);

    ASSERT_EQ(SetPostHandler(postHandler), 0);
    EXPECT_EQ(SetMessageNum(0x2000), 0x2000);
    ASSERT_EQ(SendCmdMsg(42, 2, 0x4A, "W"), 0);
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].window, 42);
    EXPECT_EQ(posted[0].message, 0x2000u);
    // The command code travels as wParam, so a window can tell answers apart without opening the
    // block.
    EXPECT_EQ(posted[0].wParam, 0x4A);
    EXPECT_EQ(posted[0].result.userData, 2);

    ASSERT_EQ(SendCmdCbk(record, 3, 0x4A, "W"), 0);
    ASSERT_EQ(SendCmdMsg(42, 4, 0x4A, "W"), 0); // the callback stays in force
    EXPECT_EQ(results.size(), 2u);
    EXPECT_EQ(posted.size(), 1u);

    ASSERT_EQ(SendCmdCbk(nullptr, 5, 0x4A, "W"), 0); // back to posting
    EXPECT_EQ(posted.size(), 2u);
    // The window belongs to the single call: SendCmdCbk takes none, so 0 is posted and not the 42
    // used before.
    EXPECT_EQ(posted[1].window, 0);

    ASSERT_EQ(SendCmdAll(0, record, 6, 0x4A, "W"), 0);
    EXPECT_EQ(results.size(), 3u);
    ASSERT_EQ(SendCmdAll(9, record, 7, 0x4A, "W"), 0); // a window: the current callback still wins
    EXPECT_EQ(results.size(), 4u);
    EXPECT_EQ(results.back().userData, 7);
}

// Lets just the first delivery send again; without this count each answer would start another
// command without end.
int nestedSends = 0;
int32_t sendFromCallback(TRetData* r)
{
    if (nestedSends++ == 0) {
        EXPECT_EQ(GetDateTime(0, sendFromCallback, r->UserData + 1), 0);
    }
    return 0;
}

TEST_F(EngineApi, CallbackMaySendTheNextCommand)
{
    nestedSends = 0;
    openPort();
    answerAll("15-03-11 10:20:30");
    // The nested GetDateTime must be accepted while the first result is still being delivered, so
    // the engine may not count the first command as in flight during its callback. Both deliveries
    // are over when GetStatus returns.
    ASSERT_EQ(GetStatus(0, sendFromCallback, 1, 0), 0);
    EXPECT_EQ(nestedSends, 2);
    EXPECT_EQ(port().written.size(), 2u);
}

TEST_F(EngineApi, SettingsAndDescriptions)
{
    EXPECT_EQ(SetDecimals(3), 0);
    EXPECT_EQ(SetDecimals(4), -1);
    EXPECT_EQ(SetDecimals(-1), -1);
    // The refused values 4 and -1 leave the earlier 3 in force.
    EXPECT_EQ(libraryEngine().decimals(), 3);
    EXPECT_EQ(SetMessageNum(17), 17);

    // The descriptions are Windows-1251 bytes, written as escapes because the source itself is
    // UTF-8.
    const std::string unknown = "\xCD\xE5\xE2\xE5\xF0\xED\xE0\xFF \xEA\xEE\xEC\xE0\xED\xE4\xE0"; // Неверная команда
    EXPECT_EQ(std::string(CmdDescription(0x6E)),
              "\xC4\xEE\xEF\xEE\xEB\xED\xE8\xF2\xE5\xEB\xFC\xED\xE0\xFF \xE8\xED\xF4\xEE\xF0\xEC\xE0\xF6\xE8\xFF "
              "\xE7\xE0 \xE4\xE5\xED\xFC");
    EXPECT_EQ(std::string(CmdDescription(0x45)), "X- \xE8\xEB\xE8 Z- \xEE\xF2\xF7\xE5\xF2");
    for (int32_t code : { 0x70, 0x22, 0x20, 0x00, -5, 0x1000 })
        EXPECT_EQ(std::string(CmdDescription(code)), unknown) << code;
}

// A port whose first read blocks until the test lets it go.
class GatedPort : public FakePort {
public:
    using FakePort::FakePort;
    // Announces that a command has reached its read, then blocks until open is set. Both flags are
    // guarded by m. Once open is true it stays so, and later reads pass straight through.
    ReadResult readByte(uint8_t& byte, milliseconds timeout) override
    {
        std::unique_lock lock(m);
        inRead = true;
        cv.notify_all();
        cv.wait(lock, [this] { return open; });
        return FakePort::readByte(byte, timeout);
    }
    std::mutex m;
    std::condition_variable cv;
    bool inRead = false, open = false;
};

// Hands the engine a gated port that answers with empty data, and keeps a plain pointer to it so
// the test can work the gate. The engine owns the port.
class GatedOpener : public PortOpener {
public:
    explicit GatedOpener(FakeClock& c) : clock(c) { }
    std::unique_ptr<Port> open(int32_t, int32_t) override
    {
        auto p = std::make_unique<GatedPort>(clock, 3);
        p->respond = [](const Bytes& f, FakePort& fp) { fp.arrive(answerFrame(f[2], f[3], "")); };
        port = p.get();
        return p;
    }
    FakeClock& clock;
    GatedPort* port = nullptr;
};

TEST_F(EngineApi, SecondCommandWhileOneIsInFlightIsRefused)
{
    GatedOpener gated(clock);
    libraryEngine().reset(gated, clock, Timing {}, 0);
    ASSERT_GE(InitFPport(1, 9600), 0);
    std::thread first([] { EXPECT_EQ(SendCmdCbk(record, 1, 0x4A, "W"), 0); });
    {
        std::unique_lock lock(gated.port->m);
        // Waiting for inRead makes sure the first command is in flight; otherwise the refusals
        // below would race with its start.
        ASSERT_TRUE(gated.port->cv.wait_for(lock, std::chrono::seconds(10), [&] { return gated.port->inRead; }));
    }
    EXPECT_EQ(SendCmdCbk(record, 2, 0x4A, "W"), -1);
    EXPECT_EQ(GetStatus(0, record, 3, 0), -1);
    EXPECT_EQ(SendLast(0), -1);
    EXPECT_EQ(InitFPport(1, 9600), -1); // the port is not pulled from under the command
    EXPECT_EQ(CloseFPport(), 0);
    {
        std::lock_guard lock(gated.port->m);
        // Set under the mutex so that the reader cannot miss the change between testing its
        // condition and going to sleep.
        gated.port->open = true;
    }
    gated.port->cv.notify_all();
    first.join();
    // One result in total: the refused commands did not call their callbacks.
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].userData, 1);
    EXPECT_EQ(results[0].status, 0u);
    // The gated opener is a local, so the engine must be moved off it before this scope ends;
    // TearDown would come too late.
    libraryEngine().reset(opener, clock, Timing {}, 0);
}

} // namespace
} // namespace vmo::fpr::test
