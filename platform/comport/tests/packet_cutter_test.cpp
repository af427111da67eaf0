// The packet cutter: packets between start and stop strings across arbitrary reads, noise
// and broken packets, fixed sizes, handler-decided bounds and the memory bounds.

#include "platform/comport/packet_cutter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vmo::comport {
namespace {

// One row of the table: the settings, the reads as they arrive and the packets expected from them
// in order. An empty start or stop string means that there is none.
struct CutCase {
    const char* name;
    const char* start;
    const char* stop;
    int size;
    std::vector<std::string> chunks;
    std::vector<std::string> packets;
};

class PacketCutterCases : public ::testing::TestWithParam<CutCase> { };

// One cutter takes all chunks of a row, so a packet begun in one read can end in a later one. The
// results are joined into one list, so a row does not say which read completed a packet.
TEST_P(PacketCutterCases, CutsPackets)
{
    const CutCase& c = GetParam();
    PacketCutter cutter;
    cutter.setStartString(c.start);
    cutter.setStopString(c.stop);
    cutter.setSize(c.size);
    std::vector<std::string> got;
    for (const std::string& chunk : c.chunks)
        for (const PacketCutter::Packet& p : cutter.feed(QByteArray::fromStdString(chunk)))
            got.push_back(p.data.toStdString());
    EXPECT_EQ(got, c.packets);
}

// In "fixed_size" the literal is split because a hex escape would otherwise swallow the letters
// after it as further digits. That row yields "abc"; the remaining "def" has no start before it
// and is dropped. "start_split_across_reads" needs the "a" of "xxa" to be kept until "b" comes.
INSTANTIATE_TEST_SUITE_P(Table, PacketCutterCases,
    ::testing::Values(
        CutCase { "one_read", "$", "\r", 0, { "$01A103\r" }, { "01A103" } },
        CutCase { "byte_by_byte", "$", "\r", 0, { "$", "0", "1", "A", "\r" }, { "01A" } },
        CutCase { "two_in_one_read", "$", "\r", 0, { "$01R1\r$02R2\r" }, { "01R1", "02R2" } },
        CutCase { "noise_before_start", "$", "\r", 0, { "xx\r\n$ok\r" }, { "ok" } },
        CutCase { "other_start_ignored", "$", "\r", 0, { "#01AHardReset\r$01AP\r" }, { "01AP" } },
        CutCase { "start_again_restarts", "$", "\r", 0, { "$01A1", "$01AG\r" }, { "01AG" } },
        CutCase { "stop_split_across_reads", "<", "\r\n", 0, { "<ab\r", "\n<c\r\n" }, { "ab", "c" } },
        CutCase { "start_split_across_reads", "ab", "!", 0, { "xxa", "bPKT!" }, { "PKT" } },
        CutCase { "empty_packet", "$", "\r", 0, { "$\r" }, { "" } },
        CutCase { "fixed_size", "\x02", "", 3, { "\x02" "abcdef" }, { "abc" } },
        CutCase { "no_start_no_stop_takes_reads", "", "", 0, { "abc", "de" }, { "abc", "de" } },
        CutCase { "no_start_stop_only", "", "\r", 0, { "a\rb", "c\r" }, { "a", "bc" } },
        CutCase { "incomplete_kept", "$", "\r", 0, { "$01A" }, {} }),
    [](const ::testing::TestParamInfo<CutCase>& info) { return std::string(info.param.name); });

TEST(PacketCutterBounds, OversizedPacketDroppedAndNextOneCut)
{
    PacketCutter cutter;
    cutter.setStartString("$");
    cutter.setStopString("\r");
    cutter.setMaxPacket(8);
    std::vector<PacketCutter::Discard> discards;
    cutter.onDiscard = [&](PacketCutter::Discard why, const QByteArray&) { discards.push_back(why); };
    std::vector<QByteArray> got;
    // The 16 bytes after the start exceed the bound of 8 with no stop in sight, so the packet is
    // dropped whole.
    for (const PacketCutter::Packet& p : cutter.feed("$0123456789ABCDEF"))
        got.push_back(p.data);
    for (const PacketCutter::Packet& p : cutter.feed("\r$ok\r"))
        got.push_back(p.data);
    // The late "\r" is dropped as noise ahead of the next start, and that is not reported, so the
    // count stays at one.
    ASSERT_EQ(discards.size(), 1u);
    EXPECT_EQ(discards[0], PacketCutter::Discard::Oversized);
    EXPECT_EQ(got, std::vector<QByteArray>({ "ok" }));
}

TEST(PacketCutterBounds, NoiseWithoutStartKeepsBufferSmall)
{
    PacketCutter cutter;
    cutter.setStartString("ab");
    cutter.setStopString("\r");
    for (int i = 0; i < 100; ++i)
        cutter.feed(QByteArray(1000, 'x'));
    // A two-byte start string can have at most its first byte waiting at the end of a read, so one
    // byte is the most that may stay.
    EXPECT_LE(cutter.buffered(), 1);
}

TEST(PacketCutterBounds, EndOffsetsGiveLineOrder)
{
    PacketCutter cutter;
    cutter.setStartString("$");
    cutter.setStopString("\r");
    const std::vector<PacketCutter::Packet> p = cutter.feed("$a\r..$bc\r.");
    ASSERT_EQ(p.size(), 2u);
    EXPECT_EQ(p[0].endOffset, 3);
    // The second packet starts at index 5 and its stop is at index 8, which gives 9. Neither the
    // dots between the packets nor the trailing one move an offset.
    EXPECT_EQ(p[1].endOffset, 9);
}

TEST(PacketCutterHandlers, HandlersDecideBounds)
{
    struct Case {
        const char* name;
        int startAt; // answer of the start handler
        int stopAt;
        const char* input;
        std::vector<QByteArray> packets;
    };
    // The handlers give the same answer however often they are asked. After "<ab" is cut, "cdef"
    // is left: start position 3 leaves "ef", and stop position 3 lies beyond it, so no second
    // packet comes. An answer of 0 outranks the strings, which is why "$a\r" and "$abc\r" yield
    // nothing in the "not yet" rows.
    const std::vector<Case> cases = {
        // Start at the '<', stop after three bytes of the packet (handler positions are inclusive).
        { "both_by_handler", 3, 3, "xx<abcdef", { "<ab" } },
        { "start_not_yet", 0, -1, "$a\r", {} },
        { "strings_decide", -1, -1, "$a\r", { "a" } },
        { "stop_not_yet", -1, 0, "$abc\r", {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PacketCutter cutter;
        cutter.setStartString("$");
        cutter.setStopString("\r");
        // Both handlers are set in every case, so an answer of -1 also checks the way back to the
        // strings.
        cutter.setStartHandler([&](const QByteArray&) { return c.startAt; });
        cutter.setStopHandler([&](const QByteArray&) { return c.stopAt; });
        std::vector<QByteArray> got;
        for (const PacketCutter::Packet& p : cutter.feed(c.input))
            got.push_back(p.data);
        EXPECT_EQ(got, c.packets);
    }
}

} // namespace
} // namespace vmo::comport
