// Fuzzes the receive machine and the result block built from whatever it collected.
// Input: byte 0 and 1 are the request's sequence and command bytes, the rest is the line.
#include "fiscal/fprinterlib/receiver.h"
#include "fiscal/fprinterlib/result_builder.h"

#include <cstdlib>
#include <cstring>

using namespace vmo::fpr;

// Calls abort directly, not assert, so the checks still work in a build with NDEBUG.
static void check(bool ok)
{
    if (!ok)
        std::abort();
}

static void buildAndCheck(Outcome outcome, const Receiver& rx, uint8_t command)
{
    TRetData r {};
    ResultBuffers buffers;
    r.CmdCode = command;
    buildResult(r, outcome, rx, "", buffers);
    check(r.Count >= 0 && r.Count <= FP_RET_ITEMS);
    check(std::strlen(r.Whole) <= Receiver::kMaxData);
    // Walks every slot, not just the first Count, so unused entries must point at a string too.
    for (int i = 0; i < FP_RET_ITEMS; ++i)
        check(r.RetItem[i] != nullptr && std::strlen(r.RetItem[i]) <= Receiver::kMaxData + 1);
    // Only a full answer or a time-out may hand items to the caller.
    if (outcome != Outcome::Answer && outcome != Outcome::Timeout)
        check(r.Count == 0);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    Receiver rx;
    rx.start(data[0], data[1]);
    for (size_t i = 2; i < size; ++i) {
        check(rx.dataLength() <= Receiver::kMaxData);
        switch (rx.feed(data[i])) {
        case RxEvent::Answer:
            buildAndCheck(Outcome::Answer, rx, data[1]);
            // Starting again lets the rest of the input exercise a fresh wait. The checksum and
            // NAK cases skip this, so later bytes meet whatever state the machine was left in.
            rx.start(data[0], data[1]);
            break;
        case RxEvent::ChecksumError:
            buildAndCheck(Outcome::ChecksumError, rx, data[1]);
            break;
        case RxEvent::Nak:
            buildAndCheck(Outcome::Nak, rx, data[1]);
            break;
        case RxEvent::None:
        case RxEvent::Ignored:
            break;
        }
    }
    // Runs whatever state the last byte left, so half-received answers reach the builder as well.
    buildAndCheck(Outcome::Timeout, rx, data[1]);
    return 0;
}
