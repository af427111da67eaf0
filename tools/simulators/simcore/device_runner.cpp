/*
 * Runs a single ppoll loop that moves bytes between a pseudo-terminal and a device model and
 * answers console commands. Bytes read get a due time and wait in one queue until the model
 * receives them; what the model sends waits in a second queue until it is written. Both queues are
 * in order of due time, so their fronts and the model's own wake time decide how long the loop
 * sleeps. With the loop on a thread of its own, commands and stops from other threads are queued
 * as tasks under a mutex, and a byte in the wake pipe makes the loop run them.
 */
#include "tools/simulators/simcore/device_runner.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <future>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vmo::sim {
namespace {

// Goes on after a partial write or an interrupted call and returns quietly on other errors. For
// the wake pipe a full pipe does no harm, since the bytes already in it wake the loop.
void writeAll(int fd, std::string_view text)
{
    while (!text.empty()) {
        const ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        text.remove_prefix(static_cast<size_t>(n));
    }
}

// 1,500,000 us gives 1 s and 500,000,000 ns. A due time already past becomes 0, because ppoll
// rejects a negative timeout.
timespec toTimespec(microseconds us)
{
    if (us.count() < 0)
        us = microseconds(0);
    return { static_cast<time_t>(us.count() / 1000000), static_cast<long>(us.count() % 1000000) * 1000 };
}

} // namespace

Runner::Runner(PtyPeer& peer, DeviceModel& model, FaultPlan& faults, RunnerOptions options)
    : peer_(peer), model_(model), faults_(faults), options_(std::move(options))
{
    console_.add("fault", "fault <match> <kind> [value] [times|always]", [this](const Console::Args& a) {
        faults_.addFromWords(a);
        return std::string("planned");
    });
    console_.add("faults", "faults  (list planned faults)", [this](const Console::Args&) { return faults_.describe(); });
    console_.add("nofaults", "nofaults  (forget planned faults)", [this](const Console::Args&) {
        faults_.clear();
        return std::string("cleared");
    });
    console_.add("unplug", "unplug  (the device disappears)", [this](const Console::Args&) {
        unplug();
        return std::string("unplugged");
    });
    console_.add("quit", "quit", [this](const Console::Args&) {
        // The loop tests this before its next round, so the reply still goes out.
        stopping_ = true;
        return std::string("bye");
    });
    model_.addCommands(console_, *this);
}

Runner::~Runner()
{
    // Joins a thread begun by start() before the descriptors it polls are closed.
    stop();
    for (Client& c : clients_)
        ::close(c.fd);
    if (listen_ >= 0) {
        ::close(listen_);
        ::unlink(options_.controlSocket.c_str());
    }
    for (int fd : wake_)
        if (fd >= 0)
            ::close(fd);
}

bool Runner::prepare(std::string* error)
{
    if (wake_[0] < 0 && ::pipe2(wake_, O_NONBLOCK | O_CLOEXEC) != 0) {
        *error = std::string("pipe: ") + std::strerror(errno);
        return false;
    }
    if (!options_.controlSocket.empty() && listen_ < 0) {
        sockaddr_un addr {};
        addr.sun_family = AF_UNIX;
        if (options_.controlSocket.size() >= sizeof addr.sun_path) {
            *error = "control socket path too long";
            return false;
        }
        // bind fails on a name that exists, so a socket file left by an earlier run is removed
        // first.
        std::strcpy(addr.sun_path, options_.controlSocket.c_str());
        ::unlink(addr.sun_path);
        listen_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (listen_ < 0 || ::bind(listen_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0
            || ::listen(listen_, 4) != 0) {
            *error = options_.controlSocket + ": " + std::strerror(errno);
            return false;
        }
        ::chmod(addr.sun_path, 0600);
    }
    stdinOpen_ = options_.consoleOnStdin;
    stopping_ = false;
    return true;
}

bool Runner::start(std::string* error)
{
    if (!prepare(error))
        return false;
    thread_ = std::thread([this] {
        loopThread_ = std::this_thread::get_id();
        loop();
    });
    return true;
}

bool Runner::run(std::string* error)
{
    if (!prepare(error))
        return false;
    loopThread_ = std::this_thread::get_id();
    loop();
    return true;
}

void Runner::stop()
{
    if (!thread_.joinable())
        return;
    {
        std::lock_guard lock(tasksMutex_);
        // stopping_ is a plain bool, so it is set on the loop's thread rather than from here.
        tasks_.push_back([this] { stopping_ = true; });
    }
    writeAll(wake_[1], "x");
    thread_.join();
}

std::string Runner::command(const std::string& line)
{
    // Waiting on the loop's own thread would block the loop that has to run the task, so such a
    // call is executed directly.
    if (!thread_.joinable() || std::this_thread::get_id() == loopThread_)
        return console_.execute(line);
    // Shared with the task, which may still set the value after the caller has given up waiting.
    auto promise = std::make_shared<std::promise<std::string>>();
    std::future<std::string> reply = promise->get_future();
    {
        std::lock_guard lock(tasksMutex_);
        tasks_.push_back([this, promise, line] { promise->set_value(console_.execute(line)); });
    }
    writeAll(wake_[1], "x");
    if (reply.wait_for(std::chrono::seconds(5)) != std::future_status::ready)
        return "error: the simulator did not answer";
    return reply.get();
}

microseconds Runner::byteTime() const
{
    // At 9600 baud a byte takes 10,000,000 / 9600 = 1041 us; a speed of 0 turns pacing off.
    const int baud = options_.followPortSpeed ? peer_.lineBaud() : options_.baud;
    // Start bit, 8 data bits, stop bit.
    return baud > 0 ? microseconds(10'000'000 / baud) : microseconds(0);
}

void Runner::loop()
{
    while (!stopping_ && !(options_.stopFlag && *options_.stopFlag)) {
        std::vector<pollfd> fds;
        fds.push_back({ wake_[0], POLLIN, 0 });
        // The list varies from round to round, so the position of an optional entry is noted, or
        // -1 when it is left out.
        const int masterIndex = peer_.plugged() ? static_cast<int>(fds.size()) : -1;
        if (peer_.plugged())
            fds.push_back({ peer_.master(), POLLIN, 0 });
        const int stdinIndex = stdinOpen_ ? static_cast<int>(fds.size()) : -1;
        if (stdinOpen_)
            fds.push_back({ STDIN_FILENO, POLLIN, 0 });
        const int listenIndex = listen_ >= 0 ? static_cast<int>(fds.size()) : -1;
        if (listen_ >= 0)
            fds.push_back({ listen_, POLLIN, 0 });
        const size_t firstClient = fds.size();
        for (const Client& c : clients_)
            fds.push_back({ c.fd, POLLIN, 0 });

        // With nothing due, next stays at max and ppoll waits for a descriptor or a signal alone.
        TimePoint next = TimePoint::max();
        if (!rx_.empty())
            next = std::min(next, rx_.front().due);
        if (!tx_.empty())
            next = std::min(next, tx_.front().due);
        next = std::min(next, model_.nextWake());
        timespec timeout {};
        timespec* wait = nullptr;
        if (next != TimePoint::max()) {
            timeout = toTimespec(std::chrono::duration_cast<microseconds>(next - SimClock::now()));
            wait = &timeout;
        }
        const int r = ::ppoll(fds.data(), fds.size(), wait, nullptr);
        if (r < 0 && errno != EINTR)
            break;

        // The pipe is emptied before the tasks are taken: a task queued in between leaves a byte
        // that wakes the next round.
        if (fds[0].revents & POLLIN) {
            char drain[64];
            while (::read(wake_[0], drain, sizeof drain) > 0) { }
            runTasks();
        }
        // A task just run may have unplugged the device since the list was built.
        if (masterIndex >= 0 && peer_.plugged() && (fds[masterIndex].revents & POLLIN))
            readLine();
        // Input is delivered before output is written, so an unpaced answer without delay leaves
        // in the same round.
        deliverDue(SimClock::now());
        if (const TimePoint now = SimClock::now(); model_.nextWake() <= now)
            model_.wake(now, *this);
        writeDue(SimClock::now());
        if (stdinIndex >= 0 && (fds[stdinIndex].revents & (POLLIN | POLLHUP)))
            serveStdin();
        if (listenIndex >= 0 && (fds[listenIndex].revents & POLLIN))
            acceptClient();
        // acceptClient() may have added a client that was not polled, so clients are matched by
        // descriptor; a new one waits for the next round.
        std::vector<int> ready;
        for (size_t i = firstClient; i < fds.size(); ++i)
            if (fds[i].revents & (POLLIN | POLLHUP | POLLERR))
                ready.push_back(fds[i].fd);
        for (auto it = clients_.begin(); it != clients_.end();) {
            if (std::find(ready.begin(), ready.end(), it->fd) != ready.end() && !serveClient(*it)) {
                ::close(it->fd);
                it = clients_.erase(it);
            } else {
                ++it;
            }
        }
    }
}

void Runner::runTasks()
{
    std::vector<std::function<void()>> tasks;
    {
        std::lock_guard lock(tasksMutex_);
        // Tasks run without the lock, so other threads can queue more meanwhile.
        tasks.swap(tasks_);
    }
    for (auto& t : tasks)
        t();
}

void Runner::readLine()
{
    char buffer[512];
    const ssize_t n = ::read(peer_.master(), buffer, sizeof buffer);
    if (n <= 0)
        return;
    const TimePoint now = SimClock::now();
    const microseconds bt = byteTime();
    // Three bytes read together at 1041 us each fall due 1041, 2082 and 3123 us from now; bytes
    // read before then queue behind them.
    TimePoint t = std::max(now, rxFree_);
    for (ssize_t i = 0; i < n; ++i) {
        // A byte reaches the device once all of its bits have crossed the line.
        t += bt;
        rx_.push_back({ t, buffer[i] });
    }
    rxFree_ = t;
}

void Runner::deliverDue(TimePoint now)
{
    std::string due;
    while (!rx_.empty() && rx_.front().due <= now) {
        due += rx_.front().byte;
        rx_.pop_front();
    }
    if (due.empty())
        return;
    if (options_.trace)
        options_.trace->received(due);
    model_.receive(due, now, *this);
}

void Runner::writeDue(TimePoint now)
{
    std::string due;
    while (!tx_.empty() && tx_.front().due <= now) {
        due += tx_.front().byte;
        tx_.pop_front();
    }
    if (due.empty() || !peer_.plugged())
        return;
    if (options_.trace)
        options_.trace->sent(due);
    writeAll(peer_.master(), due);
}

void Runner::send(std::string_view bytes, microseconds delay)
{
    const microseconds bt = byteTime();
    // The delay counts from now and not from the end of earlier sends: with the line taken for
    // another 15 ms, a send delayed by 10 ms starts at 15.
    TimePoint t = std::max(SimClock::now() + delay, txFree_);
    for (char b : bytes) {
        t += bt;
        tx_.push_back({ t, b });
    }
    txFree_ = t;
}

void Runner::cancelPending()
{
    tx_.clear();
    // Otherwise the next send would wait for the line time of bytes that were dropped.
    txFree_ = TimePoint {};
}

void Runner::unplug()
{
    note("unplugged");
    tx_.clear();
    rx_.clear();
    peer_.unplug();
}

void Runner::note(std::string_view text)
{
    if (options_.trace)
        options_.trace->note(text);
}

void Runner::serveStdin()
{
    char buffer[512];
    const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (n <= 0) {
        stdinOpen_ = false; // detached: keep running without a console
        return;
    }
    stdinBuffer_.append(buffer, static_cast<size_t>(n));
    size_t end;
    while ((end = stdinBuffer_.find('\n')) != std::string::npos) {
        const std::string line = stdinBuffer_.substr(0, end);
        stdinBuffer_.erase(0, end + 1);
        const std::string reply = console_.execute(line);
        if (!reply.empty())
            std::printf("%s\n", reply.c_str());
        std::fflush(stdout);
    }
}

void Runner::acceptClient()
{
    const int fd = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd >= 0)
        clients_.push_back({ fd, {} });
}

// Replies to every complete line; false when the client went away. Each reply ends with a
// line holding only ".".
bool Runner::serveClient(Client& c)
{
    char buffer[512];
    const ssize_t n = ::read(c.fd, buffer, sizeof buffer);
    // 0 bytes means the client closed its end; EAGAIN and EINTR just mean nothing was read this
    // time.
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR))
        return false;
    if (n > 0)
        c.input.append(buffer, static_cast<size_t>(n));
    if (c.input.size() > 64 * 1024)
        return false;
    size_t end;
    while ((end = c.input.find('\n')) != std::string::npos) {
        const std::string line = c.input.substr(0, end);
        c.input.erase(0, end + 1);
        std::string reply = console_.execute(line);
        // An empty reply is sent as the ending line alone; "bye" goes out as two lines, the text
        // and then the dot.
        writeAll(c.fd, reply + (reply.empty() ? "" : "\n") + ".\n");
    }
    return true;
}

} // namespace vmo::sim
