#pragma once
// The answer's receive machine, fed one byte at a time. No I/O: the engine reads the port and
// hands every byte here; tests and the fuzzer feed byte sequences directly.
//
// An answer is 01 LEN SEQ CMD data 04 status[6] 05 checksum[4] 03 with LEN = 0x2B + data
// length. It counts only when it is whole: a 03 anywhere but after the four checksum
// characters drops the frame, and an answer whose sequence or command byte is not the
// request's is a stale or foreign one and is ignored.

#include <cstddef>
#include <cstdint>

namespace vmo::fpr {

enum class RxState : uint8_t {
    WaitPreamble,
    WaitLength,
    WaitSequence,
    WaitCommand,
    ReadData,
    WaitSeparator,
    ReadStatus,
    WaitPostamble,
    ReadChecksum,
    WaitTerminator,
};

enum class RxEvent : uint8_t {
    None, // keep reading
    Answer, // a whole answer to the request, checksum correct
    Nak, // the printer refused the request
    ChecksumError, // a whole frame whose checksum does not match
    Ignored, // a whole answer that belongs to another request; keep reading
};

class Receiver {
public:
    static constexpr size_t kMaxData = 95;

    // Starts waiting for the answer to the request with these sequence and command bytes.
    void start(uint8_t sequence, uint8_t command);
    RxEvent feed(uint8_t byte);
    // The line reported an error: whatever frame was in progress is lost.
    void lineError() { dropFrame(); }

    RxState state() const { return state_; }
    // Data and status bytes of the answer, or of the frame in progress when the wait ended
    // before its terminator (empty unless that frame answers the request). The data is
    // terminated after the last byte received.
    const char* data() const { return matches_ ? data_ : ""; }
    size_t dataLength() const { return matches_ ? stored_ : 0; }
    const uint8_t* status() const { return matches_ ? status_ : kNoStatus; }

private:
    static constexpr uint8_t kNoStatus[6] = {};

    void dropFrame();
    void beginFrame();

    RxState state_ = RxState::WaitPreamble;
    uint8_t expectedSequence_ = 0;
    uint8_t expectedCommand_ = 0;
    bool matches_ = false;
    uint8_t dataLength_ = 0;
    uint8_t index_ = 0;
    size_t stored_ = 0;
    uint32_t sum_ = 0;
    uint32_t received_ = 0;
    char data_[kMaxData + 1] = {};
    uint8_t status_[6] = {};
};

} // namespace vmo::fpr
