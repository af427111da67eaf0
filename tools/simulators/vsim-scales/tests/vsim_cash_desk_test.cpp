// One smoke run of each cash-desk simulator program: vsim-scales answering a weight request of
// its type and vsim-ecr asking for the amount, each on its published pseudo-terminal, driven
// through the control socket and ended with "quit".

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

extern char** environ;

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Collects bytes until want appears or the limit passes, and returns what it has in both cases, so
// the caller must search the result. Bytes that came after want in the same read are included.
std::string readSome(int fd, const std::string& want, std::chrono::milliseconds limit)
{
    std::string got;
    const auto end = std::chrono::steady_clock::now() + limit;
    while (got.find(want) == std::string::npos && std::chrono::steady_clock::now() < end) {
        pollfd p { fd, POLLIN, 0 };
        char b[256];
        ssize_t n;
        // Waits at most 50 ms at a time so that the limit is looked at regularly.
        if (::poll(&p, 1, 50) > 0 && (n = ::read(fd, b, sizeof b)) > 0)
            got.append(b, size_t(n));
    }
    return got;
}

// Starts a simulator program publishing COM9 in a folder of its own; the line and the
// control socket.
struct RunningSimulator {
    // Starts the program, waits for its "ready", opens the line and then connects to the control
    // socket. A step that fails does not throw here but shows in printed, line or connected, which
    // the tests check first.
    RunningSimulator(const char* program, std::vector<std::string> extra)
    {
        // The process id and the program's name keep parallel runs apart.
        dir = fs::temp_directory_path() / ("vsim-cash-" + std::to_string(::getpid()) + "-" + fs::path(program).filename().string());
        fs::create_directories(dir);
        control = (dir / "control").string();
        int out[2];
        if (::pipe(out) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The child's standard output goes into the pipe, from which "ready" is read below.
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        const std::string devdir = dir.string();
        std::vector<std::string> args { program, "--com", "COM9", "--devdir", devdir, "--control", control, "--no-console", "--baud", "0" };
        args.insert(args.end(), extra.begin(), extra.end());
        std::vector<char*> argv;
        // argv points into the strings of args, so args must not change from here until the spawn.
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        ::posix_spawn(&pid, program, &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        // The line is opened after this wait, since its name has to be published first.
        printed = readSome(out[0], "ready", 10s);
        ::close(out[0]);
        // O_NOCTTY keeps the pseudo-terminal from becoming the test's controlling terminal;
        // O_NONBLOCK keeps reads from hanging.
        line = ::open((dir / "COM9").c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (line >= 0) {
            // Raw mode, because a terminal may otherwise echo input, turn \r into \n and hold
            // bytes back until a line ends.
            termios t {};
            ::tcgetattr(line, &t);
            ::cfmakeraw(&t);
            ::tcsetattr(line, TCSANOW, &t);
        }
        // The program says "ready" before its control socket listens: try for a while.
        sockaddr_un addr {};
        addr.sun_family = AF_UNIX;
        // addr starts zeroed and the last byte is left alone, so the path stays terminated.
        std::strncpy(addr.sun_path, control.c_str(), sizeof addr.sun_path - 1);
        // Up to 100 tries 50 ms apart, about five seconds. Each try takes a new socket, as the
        // state of one after a failed connect is not specified.
        for (int i = 0; i < 100 && !connected; ++i) {
            if (socketFd >= 0)
                ::close(socketFd);
            socketFd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            connected = ::connect(socketFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
            if (!connected)
                std::this_thread::sleep_for(50ms);
        }
    }
    // The reply, without the line "." that ends it.
    std::string command(const std::string& text)
    {
        const std::string l = text + "\n";
        if (::write(socketFd, l.data(), l.size()) != ssize_t(l.size()))
            return {};
        std::string reply = readSome(socketFd, "\n.\n", 5s);
        const size_t end = reply.find("\n.\n");
        // Cuts at the newline before the dot, so "ok\n.\n" gives "ok". After a timeout the partial
        // reply is returned.
        return end == std::string::npos ? reply : reply.substr(0, end);
    }
    // True when the program ended by itself within about five seconds, whatever its exit status;
    // false when it still runs or a signal ended it.
    bool quit()
    {
        command("quit");
        // The value -1 does not read as a normal exit, so a program that is still running gives
        // false.
        int status = -1;
        for (int i = 0; i < 100 && ::waitpid(pid, &status, WNOHANG) == 0; ++i)
            std::this_thread::sleep_for(50ms);
        if (WIFEXITED(status)) {
            // The process has been reaped, and its id may be reused: the destructor must not wait
            // for it or kill it.
            pid = 0;
            return true;
        }
        return false;
    }
    ~RunningSimulator()
    {
        int status = 0;
        // Zero means still running; it is then killed and reaped before its folder is removed.
        if (pid > 0 && ::waitpid(pid, &status, WNOHANG) == 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
        }
        if (socketFd >= 0)
            ::close(socketFd);
        if (line >= 0)
            ::close(line);
        fs::remove_all(dir);
    }

    fs::path dir;
    std::string control, printed;
    pid_t pid = 0;
    int line = -1;
    int socketFd = -1;
    bool connected = false;
};

TEST(CashDeskSimulators, ScalesAnswersItsType)
{
    RunningSimulator sim(VSIM_SCALES_PATH, { "--type", "6", "--weight", "1250" });
    EXPECT_NE(sim.printed.find("ready"), std::string::npos) << sim.printed;
    ASSERT_GE(sim.line, 0);
    ASSERT_TRUE(sim.connected);
    ASSERT_EQ(::write(sim.line, "\x05\r", 2), 2);
    EXPECT_NE(readSome(sim.line, "kg\r\n", 5s).find("B1.250kg\r\n"), std::string::npos);
    // The reply is awaited before the next request, so the new mode is in force by then.
    EXPECT_EQ(sim.command("overload"), "overload");
    ASSERT_EQ(::write(sim.line, "\x05\r", 2), 2);
    EXPECT_NE(readSome(sim.line, "\r\n", 5s).find("BOL\r\n"), std::string::npos);
    // Both requests count, the one answered with an overload too.
    EXPECT_EQ(sim.command("requests"), "2");
    EXPECT_TRUE(sim.quit());
}

TEST(CashDeskSimulators, TerminalAsksForTheAmount)
{
    RunningSimulator sim(VSIM_ECR_PATH, {});
    EXPECT_NE(sim.printed.find("ready"), std::string::npos) << sim.printed;
    ASSERT_GE(sim.line, 0);
    ASSERT_TRUE(sim.connected);
    EXPECT_EQ(sim.command("pay"), "amount requested");
    EXPECT_NE(readSome(sim.line, std::string("\x02\x05\x03\x06", 4), 5s).find(std::string("\x02\x05\x03\x06", 4)), std::string::npos);
    // The desk's ACK and amount; the terminal acknowledges and starts the operation.
    const std::string amount = "\x06\x02" "05=000000001250\x03=";
    // The closing '=' is 0x3D, the XOR of the bytes after \x02 up to and including \x03, so a
    // different amount needs a different last byte.
    ASSERT_EQ(::write(sim.line, amount.data(), amount.size()), ssize_t(amount.size()));
    EXPECT_NE(readSome(sim.line, "10=1", 5s).find("01=4111111111111111"), std::string::npos);
    // The twelve digits 000000001250 are reported as 1250. A reply may have several lines; just
    // the closing dot is cut off.
    EXPECT_EQ(sim.command("answers"), "ACK\nAMOUNT 1250");
    EXPECT_TRUE(sim.quit());
}

} // namespace
