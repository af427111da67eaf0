// fprinterlib over a real pseudo-terminal against the fiscal printer model: the POSIX port,
// the exported functions end to end, the shared library's symbols and the real 130 ms timing.
#include "fiscal/fprinterlib/engine.h"
#include "fiscal/fprinterlib/posix_port.h"
#include "tools/simulators/vsim-fiscal/fiscal_device.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <poll.h>
#include <set>
#include <spawn.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <csignal>
#include <cstring>
#include <iostream>

extern char** environ;

namespace vmo::fpr {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct Result {
    uint32_t status = 0;
    std::vector<std::string> items;
};
std::vector<Result> results;

int32_t record(TRetData* r)
{
    // The items are copied into strings during the callback, so the checks don't rely on the
    // result block afterwards.
    results.push_back({ r->Status, std::vector<std::string>(r->RetItem, r->RetItem + r->Count) });
    return 0;
}

// A simulated printer published as COM5 in a folder of this test's own.
class Line : public ::testing::Test {
protected:
    void SetUp() override
    {
        results.clear();
        // The process id keeps parallel runs apart. The environment variable set below makes the
        // library look for COM names in this folder, so it has to be in place before a port is
        // opened.
        dir = fs::temp_directory_path() / ("fprinterlib-line-" + std::to_string(::getpid()));
        fs::create_directories(dir);
        ::setenv("VELMORA_DEVDIR", dir.c_str(), 1);
        std::string error;
        peer = sim::PtyPeer::open("COM5", dir.string(), &error);
        ASSERT_TRUE(peer) << error;
        vsim::FiscalTiming timing;
        // Longer than the 24 × 20 ms = 480 ms of silence the engine tolerates below, so a report
        // succeeds only if the simulator's busy bytes keep the wait alive.
        timing.report = 600ms;
        device = std::make_unique<vsim::FiscalDevice>(printer, faults, timing);
        device->setPaperSink([this](const std::vector<std::string>& lines) { paper.push_back(lines); });
        trace.open((dir / "trace").string());
        sim::RunnerOptions options;
        options.trace = &trace;
        runner = std::make_unique<sim::Runner>(*peer, *device, faults, options);
        ASSERT_TRUE(runner->start(&error)) << error;
        // Short waits: 24 silent reads of 20 ms, still far above the simulator's answer time.
        libraryEngine().reset(opener, clock, Timing { 20ms, 24, 10s }, randomFrameCounter());
    }

    void TearDown() override
    {
        // The engine lets go of its port first, while the simulator is still there. The runner
        // then goes before the peer it works on.
        libraryEngine().reset(opener, clock, Timing {}, 0);
        runner.reset();
        peer.reset();
        // Has to come before remove_all, which deletes the trace along with the folder.
        if (HasFailure()) { // keep the line's story
            std::ifstream in(dir / "trace");
            std::cerr << in.rdbuf();
        }
        fs::remove_all(dir);
        ::unsetenv("VELMORA_DEVDIR");
    }

    // With no result yet this gives a status with all bits set, so a check for 0 or for an absent
    // flag fails instead of reading the back of an empty vector.
    Result last() { return results.empty() ? Result { 0xFFFFFFFF, {} } : results.back(); }

    fs::path dir;
    PosixPortOpener opener;
    SteadyClock clock;
    vsim::FiscalPrinter printer;
    sim::FaultPlan faults;
    sim::ByteTrace trace;
    std::unique_ptr<vsim::FiscalDevice> device;
    std::unique_ptr<sim::PtyPeer> peer;
    std::unique_ptr<sim::Runner> runner;
    std::vector<std::vector<std::string>> paper;
};

TEST_F(Line, FiscalReceiptAndXReport)
{
    ASSERT_GE(InitFPport(5, 9600), 0);
    ASSERT_EQ(GetStatus(0, record, 0, 0), 0);
    // These three flags are the model's resting state; later checks mask them out to see what a
    // command itself added.
    EXPECT_EQ(last().status, FP_F_FORMATTED | FP_F_FISCALIZED | FP_F_SER_NUM);
    ASSERT_EQ(OpenFiscalReceipt(0, record, 0, 1, "0000", 1, 0), 0);
    EXPECT_EQ(last().status & FP_FISCAL_OPEN, FP_FISCAL_OPEN);
    ASSERT_EQ(RegisterItem(0, record, 0, "\xD5\xEB\xE5\xE1", 0xE0, 1.50, 0), 0); // "Хлеб", group а
    // Beyond the resting flags and the open receipt no bit may be set, so an error flag from the
    // sale would show here.
    EXPECT_EQ(last().status & ~(FP_FISCAL_OPEN | FP_F_FORMATTED | FP_F_FISCALIZED | FP_F_SER_NUM), 0u);
    ASSERT_EQ(RegisterItemExT(0, record, 0, "Milk", 0xC1, 0.89, 2, 0), 0);
    ASSERT_EQ(Total(0, record, 0, "Cash", 0, 5), 0);
    // 1.50 + 2 × 0.89 = 3.28, and 5.00 - 3.28 leaves 1.72 in change.
    EXPECT_EQ(last().items, (std::vector<std::string> { "R", "1.72" }));
    ASSERT_EQ(CloseFiscalReceipt(0, record, 0), 0);
    EXPECT_EQ(last().items, (std::vector<std::string> { "1", "1" }));
    // The model keeps money in hundredths: 328 is the 3.28 that stays in the drawer once the
    // change is paid out.
    EXPECT_EQ(printer.cash(), 328);
    ASSERT_EQ(paper.size(), 1u);
    EXPECT_NE(std::find(paper[0].begin(), paper[0].end(), "\x95\xAB\xA5\xA1"), paper[0].end()); // Хлеб in the printer's code

    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(FiscalClosure(0, record, 0, '3'), 0); // X report: SYN for 600 ms, beyond 24 × 20 ms of silence
    // The lower bound shows that the report really took its time; 10 ms are left as slack against
    // the 600 ms.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 590ms);
    EXPECT_EQ(last().status & FP_TIMEOUT, 0u);
    // The sales total of 3.28 is followed by the amounts of the two groups sold, 1.50 for the
    // bread and 1.78 for the milk.
    EXPECT_EQ(last().items, (std::vector<std::string> { "0", "3.28", "1.50", "1.78", "0.00", "0.00" }));
    ASSERT_EQ(GetDateTime(0, record, 0), 0);
    ASSERT_EQ(last().items.size(), 2u);
    EXPECT_EQ(last().items[0].size(), 8u);
    EXPECT_NE(CloseFPport(), 0);
    EXPECT_EQ(GetStatus(0, record, 0, 0), -1);
}

TEST_F(Line, FaultsOnTheLine)
{
    ASSERT_GE(InitFPport(5, 9600), 0);
    struct Case {
        const char* plan;
        uint32_t status;
        std::vector<std::string> items;
    };
    const std::vector<std::string> none, answer { "0" };
    // An answer with data "0" has 18 bytes. The first 12 reach through the six status bytes, so
    // data and status can be kept even though the checksum is lost; the first 3 stop before the
    // command byte. A delay of 60 ms is about three silent reads of 20 ms, far from the limit of
    // 24.
    const Case cases[] = {
        { "fault * nak", FP_NACK_RECEIVED, none },
        { "fault * badsum", FP_PROTOCOL_ERROR, none },
        { "fault * silence", FP_TIMEOUT, none },
        { "fault * truncate 12", FP_TIMEOUT, answer }, // what arrived is kept
        { "fault * truncate 3", FP_TIMEOUT, none },
        { "fault * stale", 0, answer },
        { "fault * oversize", 0, answer },
        { "fault * garbage 40", 0, answer },
        { "fault * delay 60", 0, answer },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.plan);
        // The fault is planned anew for each case, and the results are cleared so that the size
        // check below counts this command's delivery alone.
        ASSERT_EQ(runner->command(c.plan), "planned");
        results.clear();
        ASSERT_EQ(GetLastReceipt(0, record, 0), 0);
        ASSERT_EQ(results.size(), 1u);
        // Cases that carry the printer's status also show its resting flags, while a NAK or
        // silence does not, so the flags are masked for both.
        EXPECT_EQ(last().status & ~(FP_F_FORMATTED | FP_F_FISCALIZED | FP_F_SER_NUM), c.status);
        EXPECT_EQ(last().items, c.items);
    }
}

TEST_F(Line, RetryWithTheSameSequenceDoesNotSellTwice)
{
    ASSERT_GE(InitFPport(5, 9600), 0);
    ASSERT_EQ(OpenFiscalReceipt(0, record, 0, 1, "0000", 1, 0), 0);
    ASSERT_EQ(runner->command("fault 0x31 truncate 8"), "planned"); // the answer is lost on the way
    ASSERT_EQ(RegisterItem(0, record, 0, "Tea", 0xC0, 2, 0), 0);
    // Exactly the timeout and no printer flags: eight bytes of an answer without data end inside
    // the status field, so nothing of it is usable.
    EXPECT_EQ(last().status, FP_TIMEOUT);
    // The same frame with the same sequence goes out again. The printer sees it as a repeat and
    // answers without registering the item a second time.
    ASSERT_EQ(SendLast(0), 0);
    EXPECT_EQ(last().status & FP_TIMEOUT, 0u);
    // One sale at 2.00 is 200 in hundredths; a second registration would have made it 400.
    EXPECT_EQ(printer.receiptTotal(), 200); // registered once
}

TEST_F(Line, DeviceUnpluggedWhileAnswering)
{
    ASSERT_GE(InitFPport(5, 9600), 0);
    ASSERT_EQ(runner->command("fault * unplug"), "planned");
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(GetStatus(0, record, 0, 0), 0);
    EXPECT_EQ(last().status, FP_TIMEOUT);
    // A vanished device must end the wait well before the overall limit of 10 s set in SetUp.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    // Closing still succeeds with the device gone, so the engine does not stay tied to a dead
    // port.
    EXPECT_NE(CloseFPport(), 0);
    EXPECT_EQ(InitFPport(5, 9600), -1); // the name is gone
}

TEST_F(Line, PortOpening)
{
    EXPECT_EQ(InitFPport(6, 9600), -1); // nothing published as COM6, and no /dev/ttyS5 to use
    EXPECT_EQ(GetRSId(), -1);
    EXPECT_EQ(InitFPport(5, 12345), -1); // a speed the line cannot take

    // Another holder of the port keeps us out, root included.
    const int other = ::open((dir / "COM5").c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(other, 0);
    // A flock belongs to the open file description, so this second descriptor conflicts with the
    // library's even though both are in one process.
    ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
    EXPECT_EQ(InitFPport(5, 9600), -1);
    ::close(other);

    const int32_t fd = InitFPport(5, 19200);
    ASSERT_GE(fd, 0);
    // With the POSIX port the handle is the file descriptor itself, which is why the terminal
    // settings can be read through it below.
    EXPECT_EQ(GetRSId(), fd);
    EXPECT_EQ(peer->lineBaud(), 19200);
    termios t {};
    ASSERT_EQ(::tcgetattr(fd, &t), 0);
    // Eight data bits, no parity and one stop bit.
    EXPECT_EQ(t.c_cflag & (CSIZE | PARENB | CSTOPB), static_cast<tcflag_t>(CS8));
    // No line editing, echo or output processing: the terminal layer would otherwise hold back,
    // repeat or alter bytes of a binary frame.
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO), 0u);
    EXPECT_EQ(t.c_oflag & OPOST, 0u);
    // Opening again closes the first port and takes a new one.
    const int32_t again = InitFPport(5, 9600);
    EXPECT_GE(again, 0);
    EXPECT_NE(CloseFPport(), 0);
}

// ---- the shared library itself ----

std::set<std::string> manifestNames()
{
    // Blank lines and lines starting with # are skipped, and a set merges duplicates, so the size
    // checked later counts distinct names.
    std::set<std::string> names;
    std::ifstream in(FPRINTERLIB_MANIFEST);
    std::string line;
    while (std::getline(in, line))
        if (!line.empty() && line[0] != '#')
            names.insert(line);
    return names;
}

TEST(SharedLibrary, ExportsExactlyTheManifest)
{
    const std::set<std::string> manifest = manifestNames();
    // Also catches a manifest that could not be opened, which would read as an empty set.
    ASSERT_EQ(manifest.size(), 71u); // 70 commands and engine functions, and the post handler

    const std::string cmd = std::string("nm -D --defined-only ") + FPRINTERLIB_PATH;
    FILE* nm = ::popen(cmd.c_str(), "r");
    ASSERT_NE(nm, nullptr);
    std::set<std::string> exported;
    char line[512];
    while (std::fgets(line, sizeof line, nm)) {
        char type = 0;
        char name[400] = {};
        // Skips the address and takes the type letter and the name. The width 399 leaves room for
        // the terminating zero in name.
        if (std::sscanf(line, "%*s %c %399s", &type, name) != 2 || type == 'A') // 'A': the version node
            continue;
        std::string n = name;
        // A name appears as "InitFPport@@FPRINTERLIB_1", where the double @ marks the default
        // version; cutting at the first @ leaves the plain name of the manifest.
        EXPECT_NE(n.find("@@FPRINTERLIB_1"), std::string::npos) << n;
        exported.insert(n.substr(0, n.find('@')));
    }
    // pclose returns the exit status of nm, so a failed run is not mistaken for a short list.
    ASSERT_EQ(::pclose(nm), 0);
    EXPECT_EQ(exported, manifest);

    void* lib = ::dlopen(FPRINTERLIB_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << ::dlerror();
    for (const std::string& name : manifest)
        EXPECT_NE(::dlsym(lib, name.c_str()), nullptr) << name;
    EXPECT_EQ(::dlsym(lib, "_ZN3vmo3fpr13libraryEngineEv"), nullptr); // nothing internal leaks
    ::dlclose(lib);
}

// F cannot be deduced and must match the exported signature exactly, as the cast checks nothing. A
// name that is not found gives a null pointer.
template <class F>
F symbol(void* lib, const char* name)
{
    return reinterpret_cast<F>(::dlsym(lib, name));
}

// The real timing through the shared library: 24 silent reads of 130 ms.
TEST_F(Line, RealTimingThroughTheSharedLibrary)
{
    // The library brings an engine of its own. SetUp shortened the waits of the one linked into
    // this program, so the loaded one still runs with its default timing.
    void* lib = ::dlopen(FPRINTERLIB_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << ::dlerror();
    auto init = symbol<int32_t (*)(int32_t, int32_t)>(lib, "InitFPport");
    auto close = symbol<int32_t (*)()>(lib, "CloseFPport");
    auto status = symbol<int32_t (*)(intptr_t, FPCallback, int32_t, int32_t)>(lib, "GetStatus");
    ASSERT_GE(init(5, 9600), 0);
    ASSERT_EQ(status(0, record, 0, 0), 0);
    EXPECT_EQ(last().status & FP_TIMEOUT, 0u);

    ASSERT_EQ(runner->command("fault * silence"), "planned");
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(status(0, record, 0, 0), 0);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(last().status, FP_TIMEOUT);
    // 24 × 130 ms is 3120 ms; the upper bound leaves room for a slow machine.
    EXPECT_GE(took, 3000ms);
    EXPECT_LT(took, 6000ms);
    EXPECT_NE(close(), 0);
    ::dlclose(lib);
}

// The program for people and the example of the guide, as separate processes.
TEST(Programs, SimulatorAndExampleReceipt)
{
    const fs::path dir = fs::temp_directory_path() / ("fprinterlib-programs-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string control = (dir / "control").string();
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The simulator's output goes into the pipe. The child drops the read end and the parent its
    // copy of the write end, so the pipe ends when the simulator does.
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    const std::string devdir = dir.string();
    const char* simArgs[] = { VSIM_FISCAL_PATH, "--com", "COM9", "--devdir", devdir.c_str(), "--control",
                              control.c_str(), "--paper", "--no-console", nullptr };
    pid_t sim = 0;
    ASSERT_EQ(::posix_spawn(&sim, VSIM_FISCAL_PATH, &actions, nullptr, const_cast<char**>(simArgs), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);

    std::string printed;
    // Collects output until the text has been seen or the time is up. It searches everything
    // gathered so far, so a text split over two reads is found, and one that came earlier succeeds
    // at once. The 50 ms poll lets the deadline be checked while the simulator is quiet.
    auto readUntil = [&](const std::string& text, std::chrono::milliseconds limit) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (printed.find(text) == std::string::npos && std::chrono::steady_clock::now() < end) {
            pollfd p { out[0], POLLIN, 0 };
            char b[512];
            ssize_t n;
            if (::poll(&p, 1, 50) > 0 && (n = ::read(out[0], b, sizeof b)) > 0)
                printed.append(b, static_cast<size_t>(n));
        }
        return printed.find(text) != std::string::npos;
    };
    // The example may start only after this, since it expects COM9 to exist already.
    EXPECT_TRUE(readUntil("ready", 10s)) << printed;

    ::setenv("VELMORA_DEVDIR", devdir.c_str(), 1);
    const char* exampleArgs[] = { EXAMPLE_PATH, "9", "9600", nullptr };
    pid_t example = 0;
    // The child inherits the folder setting through environ, which is why the variable is set just
    // before and removed afterwards.
    ASSERT_EQ(::posix_spawn(&example, EXAMPLE_PATH, nullptr, nullptr, const_cast<char**>(exampleArgs), environ), 0);
    int exampleStatus = -1;
    ASSERT_EQ(::waitpid(example, &exampleStatus, 0), example);
    ::unsetenv("VELMORA_DEVDIR");
    EXPECT_TRUE(WIFEXITED(exampleStatus) && WEXITSTATUS(exampleStatus) == 0);
    EXPECT_TRUE(readUntil("FISCAL RECEIPT 1", 10s)) << printed;
    EXPECT_NE(printed.find("Хлеб"), std::string::npos) << printed;

    // Stopped through its control socket.
    const int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr {};
    addr.sun_family = AF_UNIX;
    std::strcpy(addr.sun_path, control.c_str());
    ASSERT_EQ(::connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::write(s, "quit\n", 5), 5);
    int simStatus = -1;
    // Polls for up to 100 × 50 ms = 5 s instead of blocking, so a simulator that ignores the
    // command cannot hang the test.
    for (int i = 0; i < 100 && ::waitpid(sim, &simStatus, WNOHANG) == 0; ++i)
        std::this_thread::sleep_for(50ms);
    // The starting value -1 does not count as a normal exit, so a simulator that is still running
    // ends up here as well and is killed and reaped.
    if (!WIFEXITED(simStatus)) {
        ::kill(sim, SIGKILL);
        ::waitpid(sim, &simStatus, 0);
        ADD_FAILURE() << "the simulator did not quit";
    }
    ::close(s);
    ::close(out[0]);
    // symlink_status does not follow links, so a leftover COM9 whose target has vanished would
    // still be noticed.
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "COM9")));
    fs::remove_all(dir);
}

} // namespace
} // namespace vmo::fpr
