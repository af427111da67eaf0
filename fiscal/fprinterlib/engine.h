#pragma once
// The protocol engine: one port, one command in flight, one result block. The exported C
// functions are thin shells around the process-wide instance (libraryEngine).

#include "fiscal/fprinterlib/fprinterlib.h"
#include "fiscal/fprinterlib/port.h"
#include "fiscal/fprinterlib/receiver.h"
#include "fiscal/fprinterlib/result_builder.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace vmo::fpr {

// Where a result goes: the window to post to, or (window 0) the callback.
struct Target {
    intptr_t window = 0;
    FPCallback callback = nullptr;
    int32_t userData = 0;
};

class Engine {
public:
    Engine(PortOpener& opener, Clock& clock, Timing timing = {}, uint8_t frameCounter = 0);
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    int32_t initPort(int32_t number, int32_t baud);
    int32_t closePort();
    int32_t sendCmdMsg(intptr_t window, int32_t userData, int32_t cmdCode, const char* data);
    int32_t sendCmdCbk(FPCallback callback, int32_t userData, int32_t cmdCode, const char* data);
    int32_t sendCmdAll(const Target& target, int32_t cmdCode, const char* data);
    int32_t sendLast(int32_t sameSequence);
    int32_t setMessageNum(int32_t number);
    int32_t setDecimals(int32_t count);
    int32_t decimals() const { return decimals_.load(); }
    int32_t portHandle() const { return handle_.load(); }
    void setPostHandler(FPPostHandler handler) { postHandler_.store(handler); }

    // Results posted while no post handler was installed.
    uint64_t droppedPosts() const { return droppedPosts_.load(); }
    uint8_t frameCounter() const { return counter_; }

    // Back to the state of a freshly loaded library, with another port, clock or timing.
    void reset(PortOpener& opener, Clock& clock, Timing timing, uint8_t frameCounter = 0);

private:
    enum class Sequence { Next, Repeat };

    bool acquire();
    void release();
    int32_t send(const Target& target, bool takeCallback, int32_t cmdCode, const char* data, Sequence sequence);
    Outcome awaitAnswer();
    void deliver(const Target& target);

    PortOpener* opener_;
    Clock* clock_;
    Timing timing_;
    std::unique_ptr<Port> port_;

    std::atomic<bool> busy_ { false };
    std::atomic<int32_t> handle_ { 0 };
    std::atomic<FPCallback> callback_ { nullptr };
    std::atomic<FPPostHandler> postHandler_ { nullptr };
    std::atomic<int32_t> messageNumber_ { FP_DEFAULT_MESSAGE };
    std::atomic<int32_t> decimals_ { 2 };
    std::atomic<uint64_t> droppedPosts_ { 0 };

    // Touched only by the thread that holds busy_.
    uint8_t counter_ = 0;
    uint8_t previousCounter_ = 0;
    intptr_t lastWindow_ = 0;
    int32_t lastCmdCode_ = 0;
    char lastData_[192] = {};
    uint8_t frame_[96] = {};
    Receiver rx_;
    ResultBuffers buffers_;
    TRetData result_ {};
};

// The instance behind the exported functions: POSIX ports, the steady clock, the frame
// counter starting at a random value so that a restarted program does not repeat the
// sequence number of its predecessor's last frame (the printer would then answer that frame
// again instead of executing the new one).
Engine& libraryEngine();
uint8_t randomFrameCounter();

} // namespace vmo::fpr
