// The simulator core: console, fault plan, pseudo-terminal peer and the paced line loop.
#include "tools/simulators/simcore/device_runner.h"

#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <filesystem>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <termios.h>
#include <unistd.h>

namespace vmo::sim {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(Console, SplitsQuotesAndReportsErrors)
{
    // Runs of spaces separate words, and quotes keep a space inside one word.
    EXPECT_EQ(Console::split("  fail 0x35  \"two words\" x"), (Console::Args { "fail", "0x35", "two words", "x" }));
    // An empty pair of quotes still counts as an argument.
    EXPECT_EQ(Console::split("answer 0x35 \"\""), (Console::Args { "answer", "0x35", "" }));
    Console c;
    c.add("echo", "echo <n>", [](const Console::Args& a) {
        if (a.size() != 1)
            throw UsageError { "one word" };
        return std::to_string(parseNumber(a[0]));
    });
    // The number is read as hexadecimal after 0x, so 0x10 comes back as 16. An exception thrown by
    // a command becomes an error text that ends with the usage given to add().
    EXPECT_EQ(c.execute("echo 0x10"), "16");
    EXPECT_EQ(c.execute("echo"), "error: one word (usage: echo <n>)");
    EXPECT_EQ(c.execute("echo abc"), "error: not a number: abc (usage: echo <n>)");
    EXPECT_EQ(c.execute("nope"), "error: unknown command \"nope\" (try help)");
    EXPECT_EQ(c.execute("help"), "echo <n>");
    EXPECT_EQ(c.execute("   "), "");
}

TEST(FaultPlan, RulesMatchCountAndExpire)
{
    // Three kinds of lifetime: a rule without a count serves once, one with a count serves that
    // many times, and an "always" rule stays.
    FaultPlan plan;
    plan.addFromWords({ "0x35", "nak" });
    plan.addFromWords({ "*", "delay", "250", "2" });
    plan.addFromWords({ "0x4A", "silence", "always" });
    // Both the exact rule and the wildcard match, and they come back in the order they were added.
    // This uses up the NAK and the first of the two delays.
    auto f = plan.take("0x35");
    ASSERT_EQ(f.size(), 2u);
    EXPECT_EQ(f[0].kind, FaultKind::Nak);
    EXPECT_EQ(f[1].kind, FaultKind::Delay);
    EXPECT_EQ(f[1].value, 250);
    EXPECT_TRUE(plan.take("0x35").size() == 1); // the delay's second use; the NAK is spent
    EXPECT_TRUE(plan.take("0x35").empty());
    // The wildcard delay was spent by the two calls above; otherwise each of these would return
    // two faults.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(plan.take("0x4a").size(), 1u); // match ignores case
    EXPECT_EQ(plan.describe(), "0x4a silence always");
    // In order: no words, no fault kind, an unknown kind, a delay without its value, a negative
    // delay, a count of zero, and a word too many.
    for (const Console::Args& bad : std::vector<Console::Args> {
             {}, { "*" }, { "*", "boom" }, { "*", "delay" }, { "*", "delay", "-1" }, { "*", "nak", "0" },
             { "*", "nak", "1", "extra" } }) {
        EXPECT_THROW(plan.addFromWords(bad), UsageError);
    }
    plan.clear();
    EXPECT_TRUE(plan.empty());
}

class TempDir : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process number and the test name keep tests that run at the same time out of each
        // other's folder.
        dir = fs::temp_directory_path() / ("simcore-" + std::to_string(::getpid()) + "-"
                                           + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    fs::path dir;
};

using PtyPeerTest = TempDir;

// Reads from fd until want bytes arrived or the deadline passed.
std::string readFor(int fd, size_t want, std::chrono::milliseconds limit)
{
    std::string got;
    const auto end = std::chrono::steady_clock::now() + limit;
    while (got.size() < want && std::chrono::steady_clock::now() < end) {
        // The short wait lets the loop look at the deadline about every 20 ms. When time runs out
        // the caller gets what has arrived, so a missing answer fails a comparison instead of
        // blocking the test.
        pollfd p { fd, POLLIN, 0 };
        if (::poll(&p, 1, 20) > 0 && (p.revents & POLLIN)) {
            char b[256];
            const ssize_t n = ::read(fd, b, sizeof b);
            if (n > 0)
                got.append(b, static_cast<size_t>(n));
        }
    }
    return got;
}

// Plays the program under test: opens the published name and sets raw mode and the speed, as a
// serial client would.
int openRaw(const std::string& path, speed_t speed)
{
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios t {};
    ::tcgetattr(fd, &t);
    ::cfmakeraw(&t);
    ::cfsetspeed(&t, speed);
    ::tcsetattr(fd, TCSANOW, &t);
    return fd;
}

TEST_F(PtyPeerTest, PublishesPassesBytesUnchangedAndUnplugs)
{
    std::string error;
    auto peer = PtyPeer::open("COM7", dir.string(), &error);
    ASSERT_TRUE(peer) << error;
    const fs::path link = dir / "COM7";
    ASSERT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(fs::read_symlink(link).string(), peer->slavePath());

    const int port = openRaw(link.string(), B4800);
    ASSERT_GE(port, 0);
    // The speed was set through the client's descriptor, yet the peer sees it, because the
    // settings belong to the terminal and not to one descriptor.
    EXPECT_EQ(peer->lineBaud(), 4800);
    // NUL, CR, LF, XON and XOFF are bytes that a terminal outside raw mode may change or swallow.
    // The length is given because the text starts with a NUL.
    const std::string bytes("\x00\x0D\x0A\xFF\x11\x13", 6);
    ASSERT_EQ(::write(port, bytes.data(), bytes.size()), 6);
    EXPECT_EQ(readFor(peer->master(), 6, 2000ms), bytes);
    ASSERT_EQ(::write(peer->master(), bytes.data(), bytes.size()), 6);
    EXPECT_EQ(readFor(port, 6, 2000ms), bytes);

    peer->unplug();
    // symlink_status looks at the link itself; following it would make a dangling link look
    // removed.
    EXPECT_FALSE(fs::exists(fs::symlink_status(link)));
    // POLLHUP is reported without being asked for, so requesting POLLIN is enough.
    pollfd p { port, POLLIN, 0 };
    ASSERT_EQ(::poll(&p, 1, 2000), 1);
    EXPECT_TRUE(p.revents & POLLHUP);
    ::close(port);
}

// Sends back what it saw once a whole block of `block` bytes arrived.
class EchoModel : public DeviceModel {
public:
    void receive(std::string_view bytes, TimePoint, DeviceOutput& out) override
    {
        seen += bytes;
        // Checked once per delivery, after its bytes are added: with a block of 24, deliveries of
        // 10 and 14 bytes give one answer, at the second.
        if (seen.size() % block == 0)
            out.send(seen.substr(seen.size() - block));
    }
    void addCommands(Console& c, DeviceOutput&) override
    {
        c.add("seen", "seen", [this](const Console::Args&) { return seen; });
    }
    std::string seen;
    size_t block = 1;
};

using RunnerTest = TempDir;

TEST_F(RunnerTest, PacesBothDirectionsAtTheLineSpeed)
{
    std::string error;
    auto peer = PtyPeer::open("COM1", dir.string(), &error);
    ASSERT_TRUE(peer) << error;
    EchoModel model;
    // The answer starts only when the whole frame is in, so the two directions cannot overlap and
    // their times add up.
    model.block = 24;
    FaultPlan faults;
    ByteTrace trace;
    ASSERT_TRUE(trace.open((dir / "trace").string()));
    RunnerOptions options;
    options.followPortSpeed = true;
    options.trace = &trace;
    Runner runner(*peer, model, faults, options);
    ASSERT_TRUE(runner.start(&error)) << error;

    // The client sets its speed after the runner has started, so the pace has to follow the port.
    // At ten bits a byte, 24 bytes take 200 ms each way.
    const int port = openRaw((dir / "COM1").string(), B1200); // 8.33 ms a byte
    const std::string frame(24, 'x');
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(::write(port, frame.data(), frame.size()), 24);
    EXPECT_EQ(readFor(port, 24, 3000ms), frame);
    const auto took = std::chrono::steady_clock::now() - start;
    // 24 bytes in and 24 out at 1200 baud: 400 ms on a real line.
    EXPECT_GE(took, 390ms);
    EXPECT_LT(took, 1500ms);
    EXPECT_EQ(runner.command("seen"), frame);
    runner.stop();
    ::close(port);

    std::ifstream in(dir / "trace");
    std::string line;
    ASSERT_TRUE(std::getline(in, line));
    // 78 is the hexadecimal code of x, so the first trace line must show a received byte of the
    // frame.
    EXPECT_NE(line.find("<< 78"), std::string::npos) << line;
}

TEST_F(RunnerTest, ControlSocketRunsConsoleCommands)
{
    std::string error;
    auto peer = PtyPeer::open("COM2", dir.string(), &error);
    ASSERT_TRUE(peer) << error;
    EchoModel model;
    FaultPlan faults;
    RunnerOptions options;
    options.controlSocket = (dir / "control").string();
    Runner runner(*peer, model, faults, options);
    ASSERT_TRUE(runner.start(&error)) << error;

    const int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr {};
    addr.sun_family = AF_UNIX;
    std::strcpy(addr.sun_path, options.controlSocket.c_str());
    ASSERT_EQ(::connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    const std::string commands = "fault 0x35 nak\nfaults\nunplug\n";
    // Three commands go out in one write; the answers must come back in the same order, each
    // closed by a line holding a single dot.
    ASSERT_EQ(::write(s, commands.data(), commands.size()), static_cast<ssize_t>(commands.size()));
    const std::string expected = "planned\n.\n0x35 nak x1\n.\nunplugged\n.\n";
    EXPECT_EQ(readFor(s, expected.size(), 3000ms), expected);
    // The unplug command must have removed the published name as well as answered.
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "COM2")));
    ::close(s);
    runner.stop();
}

} // namespace
} // namespace vmo::sim
