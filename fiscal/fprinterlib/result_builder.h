#pragma once
// Turns what the receive machine collected into the caller's result block.

#include "fiscal/fprinterlib/fprinterlib.h"
#include "fiscal/fprinterlib/receiver.h"

#include <cstdint>

namespace vmo::fpr {

enum class Outcome : uint8_t { Answer, Nak, ChecksumError, Timeout };

struct ResultBuffers {
    char whole[Receiver::kMaxData + 1] = {};
    char items[Receiver::kMaxData + 2] = {}; // one more: 0x32 and 0x35 gain a comma
};

// Status flags of the six status bytes of an answer.
uint32_t statusFlags(const uint8_t status[6]);

// Fills every field of result except CmdCode and UserData, which the engine sets when the
// command starts. A NAK or a damaged answer carries no data; a time-out keeps what arrived of
// the answer.
void buildResult(TRetData& result, Outcome outcome, const Receiver& rx, const char* sentData,
                 ResultBuffers& buffers);

} // namespace vmo::fpr
