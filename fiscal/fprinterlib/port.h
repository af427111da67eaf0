#pragma once
// What the engine needs of a serial port and of time, so that tests can put a fake in place
// of the real line and clock.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace vmo::fpr {

enum class ReadResult : uint8_t { Byte, Nothing, LineError };

class Port {
public:
    virtual ~Port() = default;
    virtual int32_t handle() const = 0;
    // One byte, waiting at most timeout.
    virtual ReadResult readByte(uint8_t& byte, std::chrono::milliseconds timeout) = 0;
    // The whole frame or false.
    virtual bool write(const uint8_t* data, size_t size) = 0;
    // Discards what is waiting in either direction.
    virtual void purge() = 0;
    // Sends what is pending, discards the rest and closes; false when the close failed.
    virtual bool close() = 0;
};

class PortOpener {
public:
    virtual ~PortOpener() = default;
    // The port "COM<number>" at baud, 8 data bits, no parity, 1 stop bit; null on failure.
    virtual std::unique_ptr<Port> open(int32_t number, int32_t baud) = 0;
};

class Clock {
public:
    using TimePoint = std::chrono::steady_clock::time_point;
    virtual ~Clock() = default;
    virtual TimePoint now() = 0;
};

struct Timing {
    std::chrono::milliseconds readTimeout { 130 }; // one read of one byte
    int emptyReadLimit = 24; // consecutive empty reads that end a wait
    std::chrono::milliseconds waitLimit { std::chrono::seconds(180) }; // a wait never runs longer
};

} // namespace vmo::fpr
