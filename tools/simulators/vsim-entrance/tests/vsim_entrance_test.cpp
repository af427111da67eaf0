// The entrance controllers' model (in-process) and one smoke run of the vsim-entrance program.

#include "tools/simulators/vsim-entrance/entrance_device.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

// POSIX leaves this declaration to the program; the smoke run hands the test's own environment to
// the simulator through it.
extern char** environ;

namespace vmo::vsim {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Keeps the bytes of each send as a separate string and drops the delay, so a test can compare a
// whole planned sequence at once without waiting for it. The other calls do nothing.
class Recorder : public sim::DeviceOutput {
public:
    void send(std::string_view bytes, sim::microseconds) override { sent.emplace_back(bytes); }
    void cancelPending() override { }
    void unplug() override { }
    void note(std::string_view) override { }
    std::vector<std::string> sent;
};

// Runs every case twice, in plain and in checked form, with a new device each time so that no plan
// or half-read frame carries over. The commands are the same in both runs; the form changes the
// answers.
TEST(EntranceModel, AnswersCommandsAsPlanned)
{
    struct Case {
        const char* name;
        const char* plan;
        std::string command;
        std::vector<std::string> answers;
    };
    // The plan decides what follows the relay line: pass gives P and G, fail gives a single F,
    // silent gives nothing. A close command is answered with Relay0 alone even under pass. The
    // bad-checksum case is the first frame with 67 in place of 66, and the noise case puts a
    // finished junk line and a doubled "$" before a good frame.
    const std::vector<Case> cases = {
        { "turnstile_opens_and_passes", "pass", "$01A10366\r", { "#01ARelay1\r", EntranceDevice::plain("$01AP"), EntranceDevice::plain("$01AG") } },
        { "door_opens", "pass", "$01D32363\r", { "#01DRelay3\r", EntranceDevice::plain("$01DP"), EntranceDevice::plain("$01DG") } },
        { "long_open_time", "pass", "$01A101064\r", { "#01ARelay1\r", EntranceDevice::plain("$01AP"), EntranceDevice::plain("$01AG") } },
        { "nobody_passes", "fail", "$01A10366\r", { "#01ARelay1\r", EntranceDevice::plain("$01AF") } },
        { "silent_after_relay", "silent", "$01A10366\r", { "#01ARelay1\r" } },
        { "close", "pass", "$01A00064\r", { "#01ARelay0\r" } },
        { "poll", "pass", "$0009001D\r", { "#01AWait-Card\r", "#01DWait-Card\r" } },
        { "bad_checksum_ignored", "pass", "$01A10367\r", {} },
        { "unknown_address_ignored", "pass", "$02A10365\r", {} },
        { "noise_then_frame", "pass", "xx\r$$01A00064\r", { "#01ARelay0\r" } },
    };
    for (const Case& c : cases) {
        for (const bool checked : { false, true }) {
            SCOPED_TRACE(std::string(c.name) + (checked ? " checked" : " plain"));
            EntranceDevice device;
            sim::Console console;
            Recorder out;
            device.addCommands(console, out);
            ASSERT_EQ(console.execute(std::string("plan 01A ") + c.plan), "ok");
            ASSERT_EQ(console.execute(checked ? "frames checked" : "frames plain"), "ok");
            // Byte by byte: frames are cut across reads.
            for (char ch : c.command)
                device.receive(std::string_view(&ch, 1), sim::SimClock::now(), out);
            // Copied because the loop below rewrites entries. In the checked form the closing
            // carriage return is cut off "$01AP\r" and checked() builds the frame again from
            // "$01AP"; lines that begin with "#" are the same in both forms.
            std::vector<std::string> answers = c.answers;
            // The "$" answers carry a checksum in the checked form.
            for (std::string& a : answers)
                if (checked && a[0] == '$')
                    a = EntranceDevice::checked(a.substr(0, a.size() - 1));
            EXPECT_EQ(out.sent, answers);
        }
    }
}

TEST(EntranceModel, RelayControllerReportsAndToggles)
{
    struct Case {
        const char* name;
        std::vector<std::string> commands;
        std::vector<std::string> answers;
    };
    // The leftmost digit belongs to relay 8 and the third to relay 6: from 1001, toggling 8 gives
    // 0001 and toggling 6 gives 1011. Sending the relay 6 command twice must lead back to 1001.
    // The general poll is answered by both controllers in the order they were listed.
    const std::vector<Case> cases = {
        { "poll_reports_all_four", { "$05R9007A\r" }, { "#05RRelay1001\r" } },
        { "relay_8_toggles_off", { "$05R8007B\r" }, { "#05RRelay0001\r" } },
        { "relay_6_toggles_on_and_back", { "$05R60075\r", "$05R60075\r" }, { "#05RRelay1011\r", "#05RRelay1001\r" } },
        { "general_poll", { "$0009001D\r" }, { "#01AWait-Card\r", "#05RRelay1001\r" } },
        { "not_a_relay", { "$05R10371\r" }, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EntranceDevice device({ "01A", "05R" });
        sim::Console console;
        Recorder out;
        device.addCommands(console, out);
        ASSERT_EQ(console.execute("relay 05R 1001"), "ok");
        // Drops whatever the console command itself put on the line, so that the comparison sees
        // the answers to the received frames alone.
        out.sent.clear();
        for (const std::string& command : c.commands)
            device.receive(command, sim::SimClock::now(), out);
        EXPECT_EQ(out.sent, c.answers);
    }
    // A state with a character other than 0 or 1 must be refused. The poll sent after "offline" is
    // the same frame that the first case above gets an answer to, so the silence can come only
    // from the offline state.
    EntranceDevice device({ "05R" });
    sim::Console console;
    Recorder out;
    device.addCommands(console, out);
    EXPECT_NE(console.execute("relay 05R 10x1"), "ok");
    ASSERT_EQ(console.execute("offline 05R"), "ok");
    device.receive("$05R9007A\r", sim::SimClock::now(), out);
    EXPECT_TRUE(out.sent.empty()) << "an offline controller does not answer";
}

TEST(EntranceModel, SecondGenerationAcknowledgesAndPasses)
{
    // A second-generation address is the host part, a colon and a four-character device name.
    const std::string t = "10.0.0.5:T001";
    struct Case {
        const char* name;
        const char* plan;
        std::string command;
        std::vector<std::string> answers;
    };
    const std::vector<Case> cases = {
        { "open_and_pass", "pass", "$10.0.0.5:T001GO69\r",
          { EntranceDevice::second("$" + t + "ET69"), EntranceDevice::second("#" + t + "Relay1"), EntranceDevice::second("$" + t + "PR"),
            EntranceDevice::second("$" + t + "GR") } },
        { "open_nobody_passes", "fail", "$10.0.0.5:T001GO69\r",
          { EntranceDevice::second("$" + t + "ET69"), EntranceDevice::second("#" + t + "Relay1"), EntranceDevice::second("$" + t + "FK") } },
        { "close", "pass", "$10.0.0.5:T001CL6E\r", { EntranceDevice::second("$" + t + "ET6E"), EntranceDevice::second("#" + t + "Relay0") } },
        { "bad_checksum_ignored", "pass", "$10.0.0.5:T001GO68\r", {} },
        { "unknown_device_ignored", "pass", "$10.0.0.5:T002GO6A\r", {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EntranceDevice device({ t, "10.0.0.5:S01I" });
        sim::Console console;
        Recorder out;
        device.addCommands(console, out);
        ASSERT_EQ(console.execute(std::string("plan ") + t + " " + c.plan), "ok");
        for (char ch : c.command)
            device.receive(std::string_view(&ch, 1), sim::SimClock::now(), out);
        EXPECT_EQ(out.sent, c.answers);
    }
    EntranceDevice device({ t, "10.0.0.5:S01I" });
    sim::Console console;
    Recorder out;
    device.addCommands(console, out);
    ASSERT_EQ(console.execute("card " + t + " 12345678"), "ok");
    // The ending 6A is again the XOR of everything before it: 0x61 up to the device name, 0x62
    // after "RQ" and 0x6A after the eight digits.
    EXPECT_EQ(out.sent.back(), "$10.0.0.5:T001RQ123456786A\r");
    // A text for the second device. The console must give back what follows "SH|", with the inner
    // bar kept and the checksum removed.
    device.receive("$10.0.0.5:S01ISH|Hi|Bob6A\r", sim::SimClock::now(), out);
    EXPECT_EQ(console.execute("message 10.0.0.5:S01I"), "Hi|Bob");
    EXPECT_NE(console.execute("card 10.0.0.5:T0 1"), "ok") << "a device name has four characters";
}

TEST(EntranceModel, ChecksumAndConsole)
{
    // Fixed values written out by hand, because the other checks in this test call
    // entranceChecksum themselves and would follow a change in it.
    EXPECT_EQ(entranceChecksum("$000900"), "1D");
    EXPECT_EQ(entranceChecksum("$01A103"), "66");
    EXPECT_EQ(entranceChecksum("$01D323"), "63");
    EntranceDevice device;
    sim::Console console;
    Recorder out;
    device.addCommands(console, out);
    EXPECT_EQ(console.execute("card 01A 12345678"), "ok");
    EXPECT_EQ(out.sent.back(), "$01AR12345678\r") << "plain: the card number runs to the end";
    EXPECT_EQ(console.execute("frames checked"), "ok");
    EXPECT_EQ(console.execute("card 01A 12345678"), "ok");
    EXPECT_EQ(out.sent.back(), "$01AR12345678" + entranceChecksum("$01AR12345678") + "\r");
    EXPECT_EQ(console.execute("fail 01A"), "ok");
    EXPECT_EQ(out.sent.back(), "$01AF" + entranceChecksum("$01AF") + "\r");
    // rfind with position 0 can match only at the start, so a result of 0 means that the reply
    // begins with "error".
    EXPECT_EQ(console.execute("frames sideways").rfind("error", 0), 0u);
    EXPECT_EQ(console.execute("frames plain"), "ok");
    EXPECT_EQ(console.execute("fail 01A"), "ok");
    EXPECT_EQ(out.sent.back(), "$01AF\r");
    EXPECT_EQ(console.execute("button 01D"), "ok");
    EXPECT_EQ(out.sent.back(), "#01DBtn-Activ\r");
    EXPECT_EQ(console.execute("card A1 5").rfind("error", 0), 0u);
    EXPECT_EQ(console.execute("card 01A").rfind("error", 0), 0u);
    EXPECT_EQ(console.execute("plan 01A sideways").rfind("error", 0), 0u);
    EXPECT_EQ(console.execute("offline 01A"), "ok");
    out.sent.clear();
    device.receive("$01A10366\r", sim::SimClock::now(), out);
    EXPECT_TRUE(out.sent.empty()) << "an offline controller does not answer";
    EXPECT_EQ(device.commands().size(), 1u) << "but the line saw the command";
}

// Collects input until the wanted text shows up or the limit passes, and returns everything read
// in both cases, so the caller has to search the result again. The search covers all that has
// arrived, so text split over two reads is found. Each poll waits 50 ms at most, which keeps the
// deadline in view on a quiet line.
std::string readFor(int fd, const std::string& want, std::chrono::milliseconds limit)
{
    std::string got;
    const auto end = std::chrono::steady_clock::now() + limit;
    while (got.find(want) == std::string::npos && std::chrono::steady_clock::now() < end) {
        pollfd p { fd, POLLIN, 0 };
        char b[256];
        ssize_t n;
        if (::poll(&p, 1, 50) > 0 && (n = ::read(fd, b, sizeof b)) > 0)
            got.append(b, size_t(n));
    }
    return got;
}

// Starts the real program in a directory of its own, polls it over the published terminal, sends a
// card through the control socket and ends it with "quit". The process id in the directory name
// keeps parallel runs apart.
TEST(EntranceProgram, SmokeRun)
{
    const fs::path dir = fs::temp_directory_path() / ("vsim-entrance-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string control = (dir / "control").string();
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child prints into the pipe, and the parent reads its messages from the other end.
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    const std::string devdir = dir.string();
    const char* args[] = { VSIM_ENTRANCE_PATH, "--com", "COM4", "--devdir", devdir.c_str(), "--control", control.c_str(), "--no-console", nullptr };
    pid_t sim = 0;
    ASSERT_EQ(::posix_spawn(&sim, VSIM_ENTRANCE_PATH, &actions, nullptr, const_cast<char**>(args), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    // The terminal and the socket are opened only after this message, since before it they may not
    // exist yet.
    const std::string printed = readFor(out[0], "ready", 10s);
    EXPECT_NE(printed.find("ready"), std::string::npos) << printed;

    // O_NOCTTY keeps the pseudo-terminal from becoming the controlling terminal of the test
    // process.
    const int line = ::open((dir / "COM4").c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(line, 0);
    // Raw mode is needed because a terminal's usual settings turn a received carriage return into
    // a newline, and the searches below look for "\r".
    termios t {};
    ::tcgetattr(line, &t);
    ::cfmakeraw(&t);
    ::tcsetattr(line, TCSANOW, &t);
    ASSERT_EQ(::write(line, "$0009001D\r", 10), 10);
    const std::string polled = readFor(line, "#01DWait-Card\r", 5s);
    EXPECT_NE(polled.find("#01AWait-Card\r#01DWait-Card\r"), std::string::npos) << polled;

    const int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr {};
    addr.sun_family = AF_UNIX;
    std::strcpy(addr.sun_path, control.c_str());
    ASSERT_EQ(::connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::write(s, "card 01A 777\n", 13), 13);
    // The card is typed on the socket but must come out on the serial line, in the plain form
    // because no --frames option was given.
    const std::string card = "$01AR777\r";
    EXPECT_NE(readFor(line, card, 5s).find(card), std::string::npos);
    ASSERT_EQ(::write(s, "quit\n", 5), 5);
    int status = -1;
    // Waits up to 100 times 50 ms, about five seconds. waitpid returns 0 and leaves status alone
    // while the child is still running.
    for (int i = 0; i < 100 && ::waitpid(sim, &status, WNOHANG) == 0; ++i)
        std::this_thread::sleep_for(50ms);
    // A status still at -1 does not count as a normal exit, so a simulator that ignored "quit" is
    // killed and reaped here and does not outlive the test.
    if (!WIFEXITED(status)) {
        ::kill(sim, SIGKILL);
        ::waitpid(sim, &status, 0);
        ADD_FAILURE() << "the simulator did not quit";
    }
    ::close(s);
    ::close(line);
    ::close(out[0]);
    fs::remove_all(dir);
}

} // namespace
} // namespace vmo::vsim
