/*
 * Checks whether a command fits the wire format and lays out its bytes; buildRequestFrame copies
 * length bytes unchecked, so the limit has to be enforced before it runs.
 */
#include "fiscal/fprinterlib/frame.h"

#include <cstring>

namespace vmo::fpr {

bool requestFramable(int32_t cmdCode, const char* data, size_t length)
{
    const uint8_t cmd = static_cast<uint8_t>(cmdCode & 0xFF);
    if (cmd < 0x20 || cmd > 0x7F || length > kMaxRequestData)
        return false;
    for (size_t i = 0; i < length; ++i) {
        switch (static_cast<uint8_t>(data[i])) {
        case kPreamble:
        case kTerminator:
        case kSeparator:
        case kPostamble:
        case kNak:
        case kSyn:
            return false;
        default:
            break;
        }
    }
    return true;
}

void writeChecksum(uint32_t sum, uint8_t* out)
{
    // Each nibble becomes one character: a sum of 0x008A gives 30 30 38 3A.
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<uint8_t>(0x30 + ((sum >> (12 - 4 * i)) & 0x0F));
}

size_t buildRequestFrame(uint8_t sequence, uint8_t command, const uint8_t* data, size_t length, uint8_t* out)
{
    out[0] = kPreamble;
    // LEN also counts itself, SEQ, CMD and the postamble, so 5 data bytes give 0x29.
    out[1] = static_cast<uint8_t>((length + 4) % 256 + 0x20);
    out[2] = sequence;
    out[3] = command;
    std::memcpy(out + 4, data, length);
    out[4 + length] = kPostamble;
    uint32_t sum = 0;
    // The preamble at index 0 stays out of the sum.
    for (size_t i = 1; i <= 4 + length; ++i)
        sum += out[i];
    writeChecksum(sum, out + 5 + length);
    out[9 + length] = kTerminator;
    return length + kFrameOverhead;
}

} // namespace vmo::fpr
