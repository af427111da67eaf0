// The receive machine fed byte sequences, and the result block built from what it collected.
#include "fiscal/fprinterlib/receiver.h"
#include "fiscal/fprinterlib/result_builder.h"
#include "fiscal/fprinterlib/tests/fake_line.h"

#include <gtest/gtest.h>

namespace vmo::fpr::test {
namespace {

constexpr uint8_t kSeq = 0x21, kCmd = 0x4A;

// Joins the parts in order, so a row can put noise, cut-off frames and whole frames on one line.
Bytes concat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

struct Fed {
    RxEvent event = RxEvent::None; // the first event that ends a wait, or the last event seen
    size_t consumed = 0; // bytes fed up to that event
};

// Stops at the first Answer, Nak or ChecksumError and leaves later bytes unread. Ignored does not
// stop it: for a stale answer followed by the right one, event is first Ignored and then replaced
// by Answer. None does not overwrite event, so a lone foreign frame still reports Ignored at the
// end.
Fed feedAll(Receiver& rx, const Bytes& input)
{
    Fed f;
    for (uint8_t b : input) {
        ++f.consumed;
        const RxEvent e = rx.feed(b);
        if (e != RxEvent::None)
            f.event = e;
        if (e == RxEvent::Answer || e == RxEvent::Nak || e == RxEvent::ChecksumError)
            break;
    }
    return f;
}

Bytes withChecksumDigit(Bytes frame, uint8_t digit)
{
    // The last byte is the 0x03 terminator, so the one before it is the final checksum digit. The
    // frame for "12,34" sums to 0x049A, which makes that digit 0x3A; writing 0x3F there spoils the
    // checksum. The frame must hold at least two bytes. It is taken by value, so the caller's copy
    // stays intact.
    frame[frame.size() - 2] = digit;
    return frame;
}

struct Row {
    const char* name;
    Bytes input;
    RxEvent event;
    std::string data;
};

TEST(Receiver, AnswerSequencesTable)
{
    const Bytes good = answerFrame(kSeq, kCmd, "");
    const Bytes withData = answerFrame(kSeq, kCmd, "12,34");
    // Cut positions count from the preamble: 0x01, LEN, sequence and command take four bytes, so
    // begin() + 6 stops after "12" and begin() + 7 after the comma. The data column is what the
    // receiver still holds afterwards: a truncated frame keeps its "12,34", while a NAK or an
    // early terminator leaves it empty.
    const Row rows[] = {
        { "answer without data", good, RxEvent::Answer, "" },
        { "answer with data", withData, RxEvent::Answer, "12,34" },
        { "SYN stream first", concat({ Bytes(40, 0x16), withData }), RxEvent::Answer, "12,34" },
        { "garbage before the preamble", concat({ bytesOf("zz\x7f"), bytes({ 0x04, 0x05, 0x80 }), withData }),
          RxEvent::Answer, "12,34" },
        { "NAK", bytes({ 0x15 }), RxEvent::Nak, "" },
        { "NAK in the middle of an answer", concat({ Bytes(withData.begin(), withData.begin() + 6), bytes({ 0x15 }) }),
          RxEvent::Nak, "" },
        { "bad checksum", withChecksumDigit(withData, 0x3F), RxEvent::ChecksumError, "12,34" },
        { "truncated", Bytes(withData.begin(), withData.end() - 3), RxEvent::None, "12,34" },
        { "early terminator drops the frame",
          concat({ Bytes(withData.begin(), withData.begin() + 7), bytes({ 0x03 }) }), RxEvent::None, "" },
        { "lone terminator", bytes({ 0x03 }), RxEvent::None, "" },
        { "wrong sequence is ignored", answerFrame(kSeq + 1, kCmd, "99"), RxEvent::Ignored, "" },
        { "wrong command is ignored", answerFrame(kSeq, kCmd + 1, "99"), RxEvent::Ignored, "" },
        { "stale answer, then the right one", concat({ answerFrame(kSeq - 1, kCmd, "old"), withData }),
          RxEvent::Answer, "12,34" },
        { "LEN below 0x2B restarts", concat({ bytes({ 0x01, 0x2A, kSeq, kCmd, 0x04 }), withData }),
          RxEvent::Answer, "12,34" },
        { "oversize LEN restarts", concat({ bytes({ 0x01, 0xFF, kSeq, kCmd }), Bytes(200, 'A'), withData }),
          RxEvent::Answer, "12,34" },
        { "missing separator", concat({ bytes({ 0x01, 0x2C, kSeq, kCmd, 'x', 0x05 }), Bytes(6, 0x80), bytes({ 0x03 }) }),
          RxEvent::None, "" },
        { "preamble mid-answer restarts", concat({ Bytes(withData.begin(), withData.begin() + 8), withData }),
          RxEvent::Answer, "12,34" },
        { "fifth checksum character", concat({ Bytes(good.begin(), good.end() - 1), bytes({ 0x30, 0x03 }) }),
          RxEvent::None, "" },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new receiver for each row, so no row depends on the state left by the one before.
        Receiver rx;
        rx.start(kSeq, kCmd);
        const Fed fed = feedAll(rx, row.input);
        EXPECT_EQ(fed.event, row.event);
        EXPECT_EQ(std::string(rx.data()), row.data);
    }
}

// The receiver must leave bit 7 set. It is buildResult that clears it, as the OrigStat check in
// FailuresStandAloneAndCarryNoData shows.
TEST(Receiver, StatusBytesAreKeptAsReceived)
{
    Receiver rx;
    rx.start(kSeq, kCmd);
    ASSERT_EQ(feedAll(rx, answerFrame(kSeq, kCmd, "", bytes({ 0x80, 0x80, 0x88, 0x80, 0x80, 0x88 }))).event,
              RxEvent::Answer);
    EXPECT_EQ(Bytes(rx.status(), rx.status() + 6), bytes({ 0x80, 0x80, 0x88, 0x80, 0x80, 0x88 }));
}

TEST(Receiver, StartForgetsThePreviousCommand)
{
    // A terminator left over from an earlier command must not complete anything.
    Receiver rx;
    rx.start(kSeq, kCmd);
    const Bytes answer = answerFrame(kSeq, kCmd, "abc");
    // Feeds all but the closing 0x03, which leaves the machine one byte short of an Answer.
    // Without a full reset in start(), the 0x03 below would complete the old frame.
    feedAll(rx, Bytes(answer.begin(), answer.end() - 1));
    rx.start(kSeq + 1, kCmd);
    EXPECT_EQ(rx.feed(0x03), RxEvent::None);
    EXPECT_STREQ(rx.data(), "");
}

TEST(Receiver, KnownAnswerVectors)
{
    // Answers written out by hand, checksum included, so the test helper is checked too.
    struct Vector {
        uint8_t seq, cmd;
        Bytes frame;
        std::string data;
    };
    // LEN is 0x2B plus the data length: 17 characters give 0x3C, six give 0x31. The checksum adds
    // the bytes from LEN to 0x05 and is sent as four hex digits, each plus 0x30. For the empty
    // answer, 0x2B + 0x21 + 0x4A + 0x04 + 6 * 0x80 + 0x05 = 0x039F, sent as 0x30 0x33 0x39 0x3F.
    const Vector vectors[] = {
        { 0x21, 0x3E,
          bytes({ 0x01, 0x3C, 0x21, 0x3E, 0x31, 0x35, 0x2D, 0x30, 0x33, 0x2D, 0x31, 0x31, 0x20, 0x31, 0x30, 0x3A, 0x32,
                  0x30, 0x3A, 0x33, 0x30, 0x04, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x05, 0x30, 0x36, 0x3E, 0x33,
                  0x03 }),
          "15-03-11 10:20:30" },
        { 0x22, 0x35,
          bytes({ 0x01, 0x31, 0x22, 0x35, 0x44, 0x31, 0x32, 0x2E, 0x35, 0x30, 0x04, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80,
                  0x05, 0x30, 0x34, 0x3C, 0x3B, 0x03 }),
          "D12.50" },
        { 0x21, 0x4A,
          bytes({ 0x01, 0x2B, 0x21, 0x4A, 0x04, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x05, 0x30, 0x33, 0x39, 0x3F,
                  0x03 }),
          "" },
    };
    for (const Vector& v : vectors) {
        // Compares the helper with the handwritten bytes first; the receiver is then fed the
        // handwritten frame, so a mistake shared by helper and receiver would still show up.
        EXPECT_EQ(answerFrame(v.seq, v.cmd, v.data), v.frame);
        Receiver rx;
        rx.start(v.seq, v.cmd);
        EXPECT_EQ(feedAll(rx, v.frame).event, RxEvent::Answer);
        EXPECT_EQ(std::string(rx.data()), v.data);
    }
}

// Keeps the block and its buffers together, because the tests read the strings in r after build()
// has returned. The receiver is gone by then, so nothing in r may point into it.
struct Built {
    TRetData r {};
    ResultBuffers buffers;
};

// The caller names the outcome, and the event from feedAll is dropped, so an outcome can be paired
// with input that did not produce it. The sequence is fixed at 0x21: a frame built with another
// one is ignored and its data does not reach the block.
void build(Built& b, int32_t cmd, Outcome outcome, const Bytes& input)
{
    Receiver rx;
    rx.start(0x21, static_cast<uint8_t>(cmd));
    feedAll(rx, input);
    b.r.CmdCode = cmd;
    buildResult(b.r, outcome, rx, "sent", b.buffers);
}

// Copies exactly Count items. Empty ones are kept, so "1,2,,4" compares as four strings.
std::vector<std::string> items(const TRetData& r)
{
    return std::vector<std::string>(r.RetItem, r.RetItem + r.Count);
}

TEST(ResultBlock, FixUpsAndSplitting)
{
    struct FixUp {
        int32_t cmd;
        std::string data;
        std::vector<std::string> items;
    };
    // Commands 0x35 and 0x32 split off the first character, so "D12.50" becomes "D" and "12.50".
    // In 0x3E and 0x5A blanks act as separators. No data gives zero items, not one empty item.
    // Whole must still equal the data as received, so the fix-ups may not be made in that copy.
    const FixUp rows[] = {
        { 0x35, "D12.50", { "D", "12.50" } },
        { 0x32, "A20.00", { "A", "20.00" } },
        { 0x35, "R", { "R" } }, // one character: no fix-up
        { 0x3E, "15-03-11 10:20:30", { "15-03-11", "10:20:30" } },
        { 0x3E, "15-03", { "15-03" } },
        // Only blanks among the first 20 characters; the one at index 20 stays.
        { 0x5A, "FP-3530 1.00 21Dec15 1200,ABC DEF", { "FP-3530", "1.00", "21Dec15 1200", "ABC DEF" } },
        { 0x4A, "", {} },
        { 0x43, "1,2,,4", { "1", "2", "", "4" } },
    };
    for (const FixUp& row : rows) {
        SCOPED_TRACE(row.data);
        Built b;
        build(b, row.cmd, Outcome::Answer, answerFrame(0x21, static_cast<uint8_t>(row.cmd), row.data));
        EXPECT_EQ(items(b.r), row.items);
        EXPECT_EQ(std::string(b.r.Whole), row.data);
        EXPECT_STREQ(b.r.SendStr, "sent");
    }
}

TEST(ResultBlock, ItemsBeyondTwentyStayInTheLast)
{
    // Builds "0,1,...,24", 25 values for 20 slots. The last slot takes the unsplit rest with its
    // commas, so nothing is lost.
    std::string data;
    for (int i = 0; i < 25; ++i)
        data += (i ? "," : "") + std::to_string(i);
    Built b;
    build(b, 0x43, Outcome::Answer, answerFrame(0x21, 0x43, data));
    ASSERT_EQ(b.r.Count, 20);
    EXPECT_STREQ(b.r.RetItem[18], "18");
    EXPECT_STREQ(b.r.RetItem[19], "19,20,21,22,23,24");
}

TEST(ResultBlock, LongestAnswerWithInsertedComma)
{
    // One letter and 94 digits make 95 characters, and the comma put in after the D makes 96. The
    // text being split therefore needs room for one character more than was received, while Whole
    // keeps the 95.
    const std::string data = "D" + std::string(94, '9');
    Built b;
    build(b, 0x35, Outcome::Answer, answerFrame(0x21, 0x35, data));
    ASSERT_EQ(b.r.Count, 2);
    EXPECT_EQ(std::string(b.r.RetItem[1]), std::string(94, '9'));
    EXPECT_EQ(std::string(b.r.Whole), data);
}

TEST(ResultBlock, StatusFlagsFromEachBit)
{
    struct Bit {
        int byte, bit;
        uint32_t flag;
    };
    const Bit bits[] = {
        { 0, 0, FP_SYNTAX_ERROR }, { 0, 1, FP_INVALID_CMD }, { 0, 2, FP_CLOCK_NOT_SET },
        { 0, 4, FP_PRINT_ERROR }, { 0, 5, FP_COMMON_ERROR }, { 1, 0, FP_SUM_OVERFLOW },
        { 1, 1, FP_CMD_NOT_ALLOWED }, { 1, 2, FP_RAM_CLEARED }, { 1, 3, FP_RETURN_OPEN },
        { 1, 4, FP_RAM_DESTROYED }, { 1, 5, FP_SERVICE_OPEN }, { 2, 0, FP_PAPER_OUT },
        { 2, 3, FP_FISCAL_OPEN }, { 2, 5, FP_NONFISCAL_OPEN }, { 4, 0, FP_F_WRITE_ERROR },
        { 4, 2, FP_F_ABSENT }, { 4, 3, FP_F_LOW_SPACE }, { 4, 4, FP_F_FULL },
        { 4, 5, FP_F_COMMON_ERROR }, { 5, 0, FP_F_READ_ONLY }, { 5, 1, FP_F_FORMATTED },
        { 5, 2, FP_F_CLOSE_ERROR }, { 5, 3, FP_F_FISCALIZED }, { 5, 4, FP_F_SER_NUM },
        { 5, 5, FP_F_MODULE_NUM },
    };
    // Sets one bit at a time on top of 0x80 and compares for equality, so a bit that raises a
    // second flag fails too. Byte 2, bit 3 for example gives 0x88 and must yield FP_FISCAL_OPEN
    // alone.
    for (const Bit& b : bits) {
        uint8_t status[6] = { 0x80, 0x80, 0x80, 0x80, 0x80, 0x80 };
        status[b.byte] |= static_cast<uint8_t>(1 << b.bit);
        EXPECT_EQ(statusFlags(status), b.flag) << "byte " << b.byte << " bit " << b.bit;
    }
    // Byte 3, bits 6 and 7 and the unlisted bits reach the caller only through OrigStat.
    const uint8_t unlisted[6] = { 0xC8, 0xC0, 0xD6, 0xFF, 0xC2, 0xC0 };
    // Each value sets every bit that the table above leaves out: 0xD6 in byte 2 is bits 6 and 7
    // plus 1, 2 and 4. A newly mapped bit has to be added to the table and cleared here.
    EXPECT_EQ(statusFlags(unlisted), 0u);
}

TEST(ResultBlock, FailuresStandAloneAndCarryNoData)
{
    const Bytes status = bytes({ 0x80, 0x80, 0x88, 0x80, 0x80, 0x88 });
    Built answer;
    build(answer, 0x4A, Outcome::Answer, answerFrame(0x21, 0x4A, "1,2", status));
    EXPECT_EQ(answer.r.Status, FP_FISCAL_OPEN | FP_F_FISCALIZED);
    // Bit 7 is removed from the copy given to the caller, so 0x88 arrives as 8 and 0x80 as 0.
    EXPECT_EQ(Bytes(answer.r.OrigStat, answer.r.OrigStat + 6), bytes({ 0, 0, 8, 0, 0, 8 }));

    Bytes damaged = answerFrame(0x21, 0x4A, "1,2", status);
    // Flipping the lowest bit changes the last checksum digit whatever its value, so the frame is
    // sure to be wrong.
    damaged[damaged.size() - 2] ^= 1;
    Built checksum;
    build(checksum, 0x4A, Outcome::ChecksumError, damaged);
    // The damaged frame carries the same 0x88 status bytes as the good one, yet none of their
    // flags may show: a status from a frame with a bad checksum cannot be relied on.
    EXPECT_EQ(checksum.r.Status, FP_PROTOCOL_ERROR);
    EXPECT_EQ(checksum.r.Count, 0);
    EXPECT_STREQ(checksum.r.Whole, "");
    EXPECT_EQ(Bytes(checksum.r.OrigStat, checksum.r.OrigStat + 6), Bytes(6, 0));

    Built nak;
    build(nak, 0x4A, Outcome::Nak, bytes({ 0x15 }));
    EXPECT_EQ(nak.r.Status, FP_NACK_RECEIVED);
    EXPECT_EQ(nak.r.Count, 0);

    // A time-out keeps the data that arrived, up to the last byte.
    const Bytes full = answerFrame(0x21, 0x4A, "12,345");
    Built timeout;
    // Eight bytes are the four header bytes and "12,3", so the second item is the cut-off "3" and
    // not "345".
    build(timeout, 0x4A, Outcome::Timeout, Bytes(full.begin(), full.begin() + 8));
    EXPECT_EQ(timeout.r.Status, FP_TIMEOUT);
    EXPECT_EQ(items(timeout.r), (std::vector<std::string> { "12", "3" }));
}

TEST(ResultBlock, AnswerTextIsTranslatedBack)
{
    // Printer capitals А..Я (0x80..0x9F) and Є є Ї ї come back as Windows-1251.
    Built b;
    build(b, 0x70, Outcome::Answer, answerFrame(0x21, 0x70, "\x88\x82\x80\x8D,\xC0\xC1\xC2\xC3"));
    // The capitals move up by 0x40, as in 0x88 to 0xC8, but the four extra letters need their own
    // mapping, such as 0xC0 to 0xAA. The comma must still split the items.
    EXPECT_EQ(items(b.r), (std::vector<std::string> { "\xC8\xC2\xC0\xCD", "\xAA\xBA\xAF\xBF" }));
}

} // namespace
} // namespace vmo::fpr::test
