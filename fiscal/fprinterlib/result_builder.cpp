/*
 * Converts the outcome of a command and the bytes the receiver collected into the caller's
 * TRetData block. buildResult sets the status, translates the data into buffers.whole, and splits
 * a second, adjusted copy in buffers.items into the RetItem slots. The block points into those
 * buffers and at sentData, so they have to outlive its use. CmdCode must be set beforehand,
 * because the item layout and CmdName depend on it.
 */
#include "fiscal/fprinterlib/result_builder.h"

#include "fiscal/fprinterlib/code_tables.h"
#include "fiscal/fprinterlib/descriptions.h"

#include <cstddef>
#include <cstring>

namespace vmo::fpr {
namespace {

// The block's layout is part of the ABI: no gaps between fields on ILP32 (114 bytes of
// fields) or on LP64 (206), natural alignment and no packing.
constexpr size_t kPointer = sizeof(void*);
static_assert(offsetof(TRetData, Count) == 0 && offsetof(TRetData, CmdCode) == 4 && offsetof(TRetData, UserData) == 8
              && offsetof(TRetData, Status) == 12);
static_assert(offsetof(TRetData, CmdName) == 16 && offsetof(TRetData, SendStr) == 16 + kPointer
              && offsetof(TRetData, Whole) == 16 + 2 * kPointer && offsetof(TRetData, RetItem) == 16 + 3 * kPointer);
static_assert(offsetof(TRetData, OrigStat) == 16 + 23 * kPointer);
// 16 + 23 * 8 + 6 is 206, and alignment to 8 rounds the size up to 208.
static_assert(kPointer != 8 || (offsetof(TRetData, OrigStat) + 6 == 206 && sizeof(TRetData) == 208));

struct Bit {
    uint8_t byte;
    uint8_t mask;
    uint32_t flag;
};

// Status byte 3 has no row, so its bits reach the caller only through OrigStat.
constexpr Bit kStatusBits[] = {
    { 0, 0x01, FP_SYNTAX_ERROR },
    { 0, 0x02, FP_INVALID_CMD },
    { 0, 0x04, FP_CLOCK_NOT_SET },
    { 0, 0x10, FP_PRINT_ERROR },
    { 0, 0x20, FP_COMMON_ERROR },
    { 1, 0x01, FP_SUM_OVERFLOW },
    { 1, 0x02, FP_CMD_NOT_ALLOWED },
    { 1, 0x04, FP_RAM_CLEARED },
    { 1, 0x08, FP_RETURN_OPEN },
    { 1, 0x10, FP_RAM_DESTROYED },
    { 1, 0x20, FP_SERVICE_OPEN },
    { 2, 0x01, FP_PAPER_OUT },
    { 2, 0x08, FP_FISCAL_OPEN },
    { 2, 0x20, FP_NONFISCAL_OPEN },
    { 4, 0x01, FP_F_WRITE_ERROR },
    { 4, 0x04, FP_F_ABSENT },
    { 4, 0x08, FP_F_LOW_SPACE },
    { 4, 0x10, FP_F_FULL },
    { 4, 0x20, FP_F_COMMON_ERROR },
    { 5, 0x01, FP_F_READ_ONLY },
    { 5, 0x02, FP_F_FORMATTED },
    { 5, 0x04, FP_F_CLOSE_ERROR },
    { 5, 0x08, FP_F_FISCALIZED },
    { 5, 0x10, FP_F_SER_NUM },
    { 5, 0x20, FP_F_MODULE_NUM },
};

// Fields the printer sends without a separator become comma-separated items.
void fixUp(int32_t cmdCode, char* text, size_t length)
{
    if (length <= 1)
        return;
    switch (cmdCode) {
    case 0x32:
    case 0x35:
        // "F12" has length 3: "12" and the terminator move up by one, and the result is "F,12".
        std::memmove(text + 2, text + 1, length); // moves the terminator too
        text[1] = ',';
        break;
    case 0x3E:
        // Overwrites position 8, so "15-03-11 10:20:30" becomes "15-03-11,10:20:30"; shorter text
        // has no such position.
        if (length >= 9)
            text[8] = ',';
        break;
    case 0x5A:
        for (size_t i = 0; i < length && i < 20; ++i)
            if (text[i] == ' ')
                text[i] = ',';
        break;
    default:
        break;
    }
}

// Every comma ends an item; past the last slot the final item keeps the rest, commas and all.
int32_t split(char* text, const char** items)
{
    // Unused slots point here instead of being null; static, because the pointers outlive the
    // call.
    static const char kEmpty[] = "";
    for (int i = 0; i < FP_RET_ITEMS; ++i)
        items[i] = kEmpty;
    if (*text == 0)
        return 0;
    int32_t count = 0;
    items[count++] = text;
    // "a,,b" gives three items with an empty one in the middle, and "a," gives two.
    for (char* p = text; *p != 0 && count < FP_RET_ITEMS; ++p) {
        if (*p == ',') {
            *p = 0;
            items[count++] = p + 1;
        }
    }
    return count;
}

} // namespace

uint32_t statusFlags(const uint8_t status[6])
{
    uint32_t flags = 0;
    for (const Bit& b : kStatusBits)
        if (status[b.byte] & b.mask)
            flags |= b.flag;
    return flags;
}

void buildResult(TRetData& result, Outcome outcome, const Receiver& rx, const char* sentData,
                 ResultBuffers& buffers)
{
    const bool carriesData = outcome == Outcome::Answer || outcome == Outcome::Timeout;
    const uint8_t* status = rx.status();
    // No mask in kStatusBits uses 0x80, so the bit dropped here is none that Status reports.
    for (int i = 0; i < 6; ++i)
        result.OrigStat[i] = carriesData ? static_cast<unsigned char>(status[i] & 0x7F) : 0;

    switch (outcome) {
    case Outcome::Timeout:
        // Status bytes that arrived before the time-out show in OrigStat but set no flags.
        result.Status = FP_TIMEOUT;
        break;
    case Outcome::Nak:
        result.Status = FP_NACK_RECEIVED;
        break;
    case Outcome::ChecksumError:
        result.Status = FP_PROTOCOL_ERROR;
        break;
    case Outcome::Answer:
        result.Status = statusFlags(status);
        break;
    }

    // At most 95, as the receiver terminates its data within 96 bytes; that leaves room for the
    // terminator in buffers.whole.
    size_t length = carriesData ? std::strlen(rx.data()) : 0;
    std::memcpy(buffers.whole, rx.data(), length);
    buffers.whole[length] = 0;
    translateFromPrinter(buffers.whole, length);
    // fixUp and split write into their text, so they get a copy and Whole keeps its commas.
    std::memcpy(buffers.items, buffers.whole, length + 1);
    fixUp(result.CmdCode, buffers.items, length);

    result.CmdName = commandDescription(result.CmdCode);
    result.SendStr = sentData;
    result.Whole = buffers.whole;
    result.Count = split(buffers.items, result.RetItem);
}

} // namespace vmo::fpr
