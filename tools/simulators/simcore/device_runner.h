#pragma once
// Runs one device model on a pseudo-terminal: reads what the program under test writes, hands
// it to the model, sends the model's answers at the times it asks for, paces both directions
// at the line speed when asked, traces every byte and serves console commands from stdin and
// from a control socket. The model itself does no I/O, so tests can also drive it directly.

#include "tools/simulators/simcore/byte_trace.h"
#include "tools/simulators/simcore/console.h"
#include "tools/simulators/simcore/fault_plan.h"
#include "tools/simulators/simcore/pty_peer.h"

#include <chrono>
#include <csignal>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace vmo::sim {

using SimClock = std::chrono::steady_clock;
using TimePoint = SimClock::time_point;
using std::chrono::microseconds;

// What a model may do in answer to bytes or to a console command.
class DeviceOutput {
public:
    virtual ~DeviceOutput() = default;
    // Sends bytes delay after now; sends queue behind each other on the line.
    virtual void send(std::string_view bytes, microseconds delay = microseconds(0)) = 0;
    // Drops sends not yet made.
    virtual void cancelPending() = 0;
    virtual void unplug() = 0;
    virtual void note(std::string_view text) = 0;
};

class DeviceModel {
public:
    virtual ~DeviceModel() = default;
    virtual void receive(std::string_view bytes, TimePoint now, DeviceOutput& out) = 0;
    // The family's own console commands.
    virtual void addCommands(Console& console, DeviceOutput& out) = 0;
    // Devices that send on their own (a scale streaming weights): when to be woken next
    // (TimePoint::max() for never), and the wake-up itself.
    virtual TimePoint nextWake() const { return TimePoint::max(); }
    virtual void wake(TimePoint now, DeviceOutput& out)
    {
        (void)now;
        (void)out;
    }
};

struct RunnerOptions {
    int baud = 0; // pace the line at this speed; 0: as fast as the pseudo-terminal goes
    bool followPortSpeed = false; // pace at the speed the program under test set on its port
    bool consoleOnStdin = false;
    std::string controlSocket; // Unix socket for console commands; empty for none
    ByteTrace* trace = nullptr;
    const volatile std::sig_atomic_t* stopFlag = nullptr; // set by a signal handler to end run()
};

class Runner : private DeviceOutput {
public:
    Runner(PtyPeer& peer, DeviceModel& model, FaultPlan& faults, RunnerOptions options);
    ~Runner() override;
    Runner(const Runner&) = delete;
    Runner& operator=(const Runner&) = delete;

    // Runs the loop on a thread of its own, or on this one until "quit" or stop().
    bool start(std::string* error);
    bool run(std::string* error);
    void stop();

    // A console command, run on the loop's thread while it runs; waits at most 5 s.
    std::string command(const std::string& line);
    Console& console() { return console_; }

private:
    struct Pending {
        TimePoint due;
        char byte;
    };
    struct Client {
        int fd;
        std::string input;
    };

    bool prepare(std::string* error);
    void loop();
    microseconds byteTime() const;
    void readLine();
    void deliverDue(TimePoint now);
    void writeDue(TimePoint now);
    void runTasks();
    void serveStdin();
    void acceptClient();
    bool serveClient(Client& c);

    void send(std::string_view bytes, microseconds delay) override;
    void cancelPending() override;
    void unplug() override;
    void note(std::string_view text) override;

    PtyPeer& peer_;
    DeviceModel& model_;
    FaultPlan& faults_;
    RunnerOptions options_;
    Console console_;

    std::deque<Pending> rx_, tx_;
    TimePoint rxFree_ {}, txFree_ {};
    int wake_[2] = { -1, -1 };
    int listen_ = -1;
    std::vector<Client> clients_;
    std::string stdinBuffer_;
    bool stdinOpen_ = false;
    bool stopping_ = false;

    std::mutex tasksMutex_;
    std::vector<std::function<void()>> tasks_;
    std::thread thread_;
    std::thread::id loopThread_;
};

} // namespace vmo::sim
