/*
 * Builds a command's data text piece by piece in a fixed buffer, and reduces a tax group byte to
 * the one to be sent. What is stored goes through append, which checks the room and keeps the
 * closing zero. A zero byte or a piece that does not fit makes the builder drop all later pieces
 * for good, so callers can chain calls and ask overflowed() once at the end.
 */
#include "fiscal/fprinterlib/data_builder.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace vmo::fpr {

void DataBuilder::append(const char* s, size_t n)
{
    if (ended_ || overflowed_)
        return;
    // Subtracting cannot wrap, as size_ never exceeds kCapacity. A piece is taken whole or not at
    // all: with 158 bytes used, two more fit and three are refused.
    if (n > kCapacity - size_) {
        overflowed_ = true;
        return;
    }
    std::memcpy(buffer_ + size_, s, n);
    size_ += n;
    buffer_[size_] = 0;
}

DataBuilder& DataBuilder::text(const char* s)
{
    if (s)
        append(s, std::strlen(s));
    return *this;
}

DataBuilder& DataBuilder::rightAligned(const char* s, size_t width)
{
    const size_t length = s ? std::strlen(s) : 0;
    for (size_t i = length; i < width; ++i)
        append(" ", 1);
    return text(s);
}

DataBuilder& DataBuilder::ch(uint8_t c)
{
    if (c == 0)
        ended_ = true;
    else
        append(reinterpret_cast<const char*>(&c), 1);
    return *this;
}

DataBuilder& DataBuilder::fixed(double value, int decimals)
{
    // 309 digits of DBL_MAX, a sign, a point and the decimals.
    char digits[340];
    // One byte is held back for the point added below.
    auto [end, ec] = std::to_chars(digits, digits + sizeof digits - 1, value, std::chars_format::fixed, decimals);
    if (ec != std::errc()) {
        overflowed_ = true;
        return *this;
    }
    if (decimals == 0 && std::isfinite(value))
        *end++ = '.';
    append(digits, static_cast<size_t>(end - digits));
    return *this;
}

DataBuilder& DataBuilder::integer(const char* printfFormat, long long value)
{
    char digits[kNumberSize];
    return appendFormatted(digits, std::snprintf(digits, sizeof digits, printfFormat, value));
}

DataBuilder& DataBuilder::unsignedInteger(const char* printfFormat, unsigned long long value)
{
    char digits[kNumberSize];
    return appendFormatted(digits, std::snprintf(digits, sizeof digits, printfFormat, value));
}

DataBuilder& DataBuilder::appendFormatted(const char* digits, int length)
{
    // snprintf returns the length it needed, so 32 or more means the number was cut.
    if (length < 0 || length >= static_cast<int>(kNumberSize))
        overflowed_ = true;
    else
        append(digits, static_cast<size_t>(length));
    return *this;
}

uint8_t saleGroup(uint8_t group)
{
    switch (group) {
    case 0xC1:
    case 0xE1:
        return 0xC1;
    case 0xC2:
    case 0xE2:
        return 0xC2;
    case 0xC3:
    case 0xE3:
        return 0xC3;
    case '*':
        return '*';
    default: // blank, 0, А, а and anything else
        return 0xC0;
    }
}

} // namespace vmo::fpr
