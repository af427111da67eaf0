#pragma once
// A scripted line and a hand-driven clock for engine tests: time passes only when the engine
// waits, so the real 130 ms × 24 constants cost nothing.

#include "fiscal/fprinterlib/port.h"

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vmo::fpr::test {

using Bytes = std::vector<uint8_t>;
using std::chrono::milliseconds;

Bytes bytes(std::initializer_list<int> values);
Bytes bytesOf(const std::string& text);

// An answer frame as the printer builds it; the checksum is computed unless given.
Bytes answerFrame(uint8_t sequence, uint8_t command, const std::string& data,
                  Bytes status = { 0x80, 0x80, 0x80, 0x80, 0x80, 0x80 });
// The data field of a request frame (translated bytes), and its sequence and command bytes.
std::string requestData(const Bytes& frame);

class FakeClock : public Clock {
public:
    TimePoint now() override { return now_; }
    void advance(milliseconds d) { now_ += d; }
    milliseconds elapsed() const { return std::chrono::duration_cast<milliseconds>(now_ - TimePoint {}); }

private:
    TimePoint now_ {};
};

class FakePort : public Port {
public:
    using Responder = std::function<void(const Bytes& frame, FakePort& port)>;

    FakePort(FakeClock& clock, int32_t handle) : clock_(clock), handle_(handle) { }

    // Bytes that arrive after `after` from now, one every `spacing`.
    void arrive(const Bytes& data, milliseconds after = milliseconds(0), milliseconds spacing = milliseconds(0));
    // The line reports an error once, after the bytes that arrive before it.
    void lineErrorAfter(milliseconds after) { lineErrors_.push_back(clock_.now() + after); }

    int32_t handle() const override { return handle_; }
    ReadResult readByte(uint8_t& byte, milliseconds timeout) override;
    bool write(const uint8_t* data, size_t size) override;
    void purge() override { incoming_.clear(); }
    bool close() override
    {
        if (closes)
            ++*closes;
        return true;
    }

    Responder respond;
    std::vector<Bytes> written;
    bool writeFails = false;
    int* closes = nullptr; // counts closes; the port itself is gone after one
    size_t reads = 0;

private:
    FakeClock& clock_;
    int32_t handle_;
    std::deque<Clock::TimePoint> lineErrors_;
    std::deque<std::pair<Clock::TimePoint, uint8_t>> incoming_;
};

class FakeOpener : public PortOpener {
public:
    explicit FakeOpener(FakeClock& clock) : clock_(clock) { }
    std::unique_ptr<Port> open(int32_t number, int32_t baud) override;

    bool fail = false;
    int closes = 0;
    int32_t lastNumber = 0, lastBaud = 0;
    FakePort* port = nullptr; // owned by the engine while open
    FakePort::Responder respond;

private:
    FakeClock& clock_;
    int32_t nextHandle_ = 7;
};

} // namespace vmo::fpr::test
