/*
 * Decodes the printer's answers byte by byte, summing as it goes, and recovers from damage by
 * waiting for the next preamble. start sets the sequence and command bytes to look for; feed then
 * moves state_ along and returns something other than None only for a NAK or a frame read to its
 * terminator. After Answer the data and status stay readable until the next start, preamble or
 * drop.
 */
#include "fiscal/fprinterlib/receiver.h"

#include "fiscal/fprinterlib/frame.h"

#include <cstring>

namespace vmo::fpr {

void Receiver::start(uint8_t sequence, uint8_t command)
{
    expectedSequence_ = sequence;
    expectedCommand_ = command;
    dropFrame();
}

// Clearing matches_ makes the accessors report an empty answer at once.
void Receiver::dropFrame()
{
    state_ = RxState::WaitPreamble;
    matches_ = false;
    dataLength_ = 0;
    index_ = 0;
    stored_ = 0;
    sum_ = 0;
    received_ = 0;
    data_[0] = 0;
    std::memset(status_, 0, sizeof status_);
}

void Receiver::beginFrame()
{
    dropFrame();
    state_ = RxState::WaitLength;
}

RxEvent Receiver::feed(uint8_t b)
{
    // A preamble starts a new frame wherever it arrives; a NAK ends the wait.
    if (b == kPreamble) {
        beginFrame();
        return RxEvent::None;
    }
    if (b == kNak) {
        dropFrame();
        return RxEvent::Nak;
    }
    if (b == kTerminator && state_ != RxState::WaitTerminator) {
        dropFrame();
        return RxEvent::None;
    }

    switch (state_) {
    case RxState::WaitPreamble:
        return RxEvent::None;
    case RxState::WaitLength:
        // The upper bound keeps the data inside data_: 0x2B means 0 bytes, 0x8A means 95.
        if (b < 0x2B || b - 0x2B > static_cast<int>(kMaxData)) {
            dropFrame();
            return RxEvent::None;
        }
        dataLength_ = static_cast<uint8_t>(b - 0x2B);
        sum_ += b;
        state_ = RxState::WaitSequence;
        return RxEvent::None;
    case RxState::WaitSequence:
        if (b < 0x20) {
            dropFrame();
            return RxEvent::None;
        }
        // A mismatch does not stop the reading; the frame is followed to its end.
        matches_ = b == expectedSequence_;
        sum_ += b;
        state_ = RxState::WaitCommand;
        return RxEvent::None;
    case RxState::WaitCommand:
        matches_ = matches_ && b == expectedCommand_;
        sum_ += b;
        index_ = 0;
        data_[0] = 0;
        state_ = dataLength_ > 0 ? RxState::ReadData : RxState::WaitSeparator;
        return RxEvent::None;
    case RxState::ReadData:
        data_[index_++] = static_cast<char>(b);
        // index_ is at most 95 here, the extra last slot of data_.
        data_[index_] = 0;
        stored_ = index_;
        sum_ += b;
        if (index_ == dataLength_)
            state_ = RxState::WaitSeparator;
        return RxEvent::None;
    case RxState::WaitSeparator:
        if (b != kSeparator) {
            dropFrame();
            return RxEvent::None;
        }
        index_ = 0;
        sum_ += b;
        state_ = RxState::ReadStatus;
        return RxEvent::None;
    case RxState::ReadStatus:
        status_[index_++] = b;
        sum_ += b;
        if (index_ == 6)
            state_ = RxState::WaitPostamble;
        return RxEvent::None;
    case RxState::WaitPostamble:
        if (b != kPostamble) {
            dropFrame();
            return RxEvent::None;
        }
        index_ = 0;
        received_ = 0;
        sum_ += b;
        state_ = RxState::ReadChecksum;
        return RxEvent::None;
    case RxState::ReadChecksum:
        // Builds the value nibble by nibble: 30 34 35 38 gives 0x0458.
        received_ = received_ * 16 + static_cast<uint32_t>(b - 0x30);
        if (++index_ == 4)
            state_ = RxState::WaitTerminator;
        return RxEvent::None;
    case RxState::WaitTerminator: {
        if (b != kTerminator) {
            dropFrame();
            return RxEvent::None;
        }
        // No dropFrame here, because an accepted answer must stay readable.
        state_ = RxState::WaitPreamble;
        // Four characters carry 16 bits, hence the mask. The checksum is judged before the match,
        // so a damaged frame is reported even if it belongs to another request.
        if (received_ != (sum_ & 0xFFFF))
            return RxEvent::ChecksumError;
        if (!matches_) {
            dropFrame();
            return RxEvent::Ignored;
        }
        return RxEvent::Answer;
    }
    }
    return RxEvent::None;
}

} // namespace vmo::fpr
