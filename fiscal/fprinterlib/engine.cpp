/*
 * Carries one printer command at a time from request to delivered result. The send functions claim
 * busy_ and hand over to send, which checks the request, remembers it for sendLast, frames it,
 * writes it to the port and lets awaitAnswer feed incoming bytes to the receiver. The outcome is
 * turned into the shared result block, busy_ is released, and deliver passes the block to a
 * callback or to the post handler on the same thread. A port must have been opened with initPort
 * first, or send refuses the command.
 */
#include "fiscal/fprinterlib/engine.h"

#include "fiscal/fprinterlib/code_tables.h"
#include "fiscal/fprinterlib/frame.h"
#include "fiscal/fprinterlib/posix_port.h"

#include <cstring>
#include <sys/random.h>

namespace vmo::fpr {
namespace {

const char kEmpty[] = "";

bool isCallback(FPCallback cb)
{
    // Small values are not addresses; callers pass them to mean "no callback".
    return reinterpret_cast<uintptr_t>(cb) > 0xFFFF;
}

// Points each text field at an empty string instead of null, so a reader can look at the first
// character without a check.
void clearResult(TRetData& r)
{
    r = TRetData {};
    r.CmdName = r.SendStr = r.Whole = kEmpty;
    for (const char*& item : r.RetItem)
        item = kEmpty;
}

} // namespace

Engine::Engine(PortOpener& opener, Clock& clock, Timing timing, uint8_t frameCounter)
    : opener_(&opener), clock_(&clock), timing_(timing), counter_(frameCounter), previousCounter_(frameCounter)
{
    clearResult(result_);
}

Engine::~Engine() = default;

// Spins until a running command or port call has finished, because everything replaced here is
// used by the holder of busy_. It must not be called by a thread that already holds busy_.
void Engine::reset(PortOpener& opener, Clock& clock, Timing timing, uint8_t frameCounter)
{
    while (!acquire()) { }
    if (port_)
        port_->close();
    port_.reset();
    opener_ = &opener;
    clock_ = &clock;
    timing_ = timing;
    handle_ = 0;
    callback_ = nullptr;
    postHandler_ = nullptr;
    messageNumber_ = FP_DEFAULT_MESSAGE;
    decimals_ = 2;
    droppedPosts_ = 0;
    counter_ = previousCounter_ = frameCounter;
    lastWindow_ = 0;
    lastCmdCode_ = 0;
    lastData_[0] = 0;
    clearResult(result_);
    release();
}

bool Engine::acquire()
{
    // A failed exchange overwrites the expected value, so it has to be a fresh local on every
    // attempt.
    bool idle = false;
    return busy_.compare_exchange_strong(idle, true, std::memory_order_acq_rel);
}

void Engine::release() { busy_.store(false, std::memory_order_release); }

int32_t Engine::initPort(int32_t number, int32_t baud)
{
    if (!acquire())
        return -1;
    // The old port is closed before the new one is opened, so the same device can be opened again.
    if (port_)
        port_->close();
    port_ = opener_->open(number, baud);
    handle_ = port_ ? port_->handle() : -1;
    // Copied while busy_ is held; after the release another thread may open or close the port and
    // change handle_.
    const int32_t handle = handle_;
    release();
    return handle;
}

int32_t Engine::closePort()
{
    if (!acquire())
        return 0;
    bool closed = false;
    if (port_) {
        closed = port_->close();
        port_.reset();
    }
    handle_ = -1;
    release();
    return closed ? 1 : 0;
}

int32_t Engine::sendCmdMsg(intptr_t window, int32_t userData, int32_t cmdCode, const char* data)
{
    if (!acquire())
        return -1;
    return send({ window, nullptr, userData }, false, cmdCode, data, Sequence::Next);
}

int32_t Engine::sendCmdCbk(FPCallback callback, int32_t userData, int32_t cmdCode, const char* data)
{
    if (!acquire())
        return -1;
    return send({ 0, callback, userData }, true, cmdCode, data, Sequence::Next);
}

int32_t Engine::sendCmdAll(const Target& target, int32_t cmdCode, const char* data)
{
    if (target.window != 0)
        return sendCmdMsg(target.window, target.userData, cmdCode, data);
    return sendCmdCbk(target.callback, target.userData, cmdCode, data);
}

int32_t Engine::sendLast(int32_t sameSequence)
{
    // The callback is not passed on, so send uses the one stored by the latest sendCmdCbk.
    if (!acquire())
        return -1;
    return send({ lastWindow_, nullptr, result_.UserData }, false, lastCmdCode_, lastData_,
                sameSequence == 0 ? Sequence::Repeat : Sequence::Next);
}

int32_t Engine::setMessageNum(int32_t number)
{
    messageNumber_ = number;
    return number;
}

int32_t Engine::setDecimals(int32_t count)
{
    if (count < 0 || count > 3)
        return -1;
    decimals_ = count;
    return 0;
}

// Runs with busy_ held; releases it before the result is delivered.
int32_t Engine::send(const Target& target, bool takeCallback, int32_t cmdCode, const char* data, Sequence sequence)
{
    if (!data)
        data = kEmpty;
    // Counting stops one past the limit, so an overlong text shows as too long without being read
    // to its end.
    const size_t length = ::strnlen(data, kMaxRequestData + 1);
    // The check comes before any state changes: a refused command leaves the callback, the
    // remembered command and the sequence untouched.
    if (!port_ || !requestFramable(cmdCode, data, length)) {
        release();
        return -1;
    }
    if (takeCallback)
        callback_ = target.callback;

    // sendLast passes lastData_ itself, which must not be copied onto itself.
    if (data != lastData_) {
        std::memcpy(lastData_, data, length);
        lastData_[length] = 0;
    }
    lastCmdCode_ = cmdCode;
    // With counter_ at 5, Next stores 5 as previous and sends with 6. Repeat goes back to 5 and
    // increments to 6 again, giving the same sequence byte.
    if (sequence == Sequence::Repeat)
        counter_ = previousCounter_;
    previousCounter_ = counter_;
    ++counter_;
    result_.UserData = target.userData;
    result_.CmdCode = cmdCode;
    result_.Status = 0;
    result_.Count = 0;
    std::memset(result_.OrigStat, 0, sizeof result_.OrigStat);
    lastWindow_ = target.window;

    uint8_t translated[kMaxRequestData];
    translateToPrinter(lastData_, translated, length);
    const uint8_t seq = sequenceByte(counter_);
    const uint8_t cmd = static_cast<uint8_t>(cmdCode & 0xFF);
    const size_t frameLength = buildRequestFrame(seq, cmd, translated, length, frame_);
    rx_.start(seq, cmd);

    // Discards bytes left over from an earlier exchange before the new answer can arrive.
    port_->purge();
    const Outcome outcome = port_->write(frame_, frameLength) ? awaitAnswer() : Outcome::Timeout;
    buildResult(result_, outcome, rx_, lastData_, buffers_);

    // Read before the release, since another thread could then start a command and replace the
    // callback.
    const FPCallback callback = callback_.load();
    release();
    deliver({ target.window, callback, target.userData });
    return 0;
}

// Two limits end the wait: the total time, tested between reads, and a run of consecutive empty
// reads, which any received byte restarts. A line error counts as an empty read.
Outcome Engine::awaitAnswer()
{
    const Clock::TimePoint start = clock_->now();
    int emptyReads = 0;
    while (clock_->now() - start < timing_.waitLimit) {
        uint8_t byte = 0;
        switch (port_->readByte(byte, timing_.readTimeout)) {
        case ReadResult::Byte:
            emptyReads = 0;
            switch (rx_.feed(byte)) {
            case RxEvent::Answer:
                return Outcome::Answer;
            case RxEvent::Nak:
                return Outcome::Nak;
            case RxEvent::ChecksumError:
                return Outcome::ChecksumError;
            case RxEvent::None:
            case RxEvent::Ignored:
                break;
            }
            break;
        case ReadResult::LineError:
            rx_.lineError();
            [[fallthrough]];
        case ReadResult::Nothing:
            if (++emptyReads >= timing_.emptyReadLimit)
                return Outcome::Timeout;
            break;
        }
    }
    return Outcome::Timeout;
}

// A usable callback wins over the post handler. With neither, the result is only counted as
// dropped.
void Engine::deliver(const Target& target)
{
    if (isCallback(target.callback)) {
        target.callback(&result_);
        return;
    }
    if (const FPPostHandler post = postHandler_.load()) {
        post(target.window, static_cast<uint32_t>(messageNumber_.load()), result_.CmdCode,
             reinterpret_cast<intptr_t>(&result_));
        return;
    }
    ++droppedPosts_;
}

uint8_t randomFrameCounter()
{
    uint8_t start = 0;
    // Without blocking, the call can fail while the system's random pool is not ready; the low
    // byte of the clock count then serves instead.
    if (::getrandom(&start, 1, GRND_NONBLOCK) != 1)
        start = static_cast<uint8_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    return start;
}

Engine& libraryEngine()
{
    // The engine keeps pointers to the opener and the clock, so they are constructed before it and
    // destroyed after it.
    static PosixPortOpener opener;
    static SteadyClock clock;
    static Engine engine(opener, clock, Timing {}, randomFrameCounter());
    return engine;
}

} // namespace vmo::fpr
