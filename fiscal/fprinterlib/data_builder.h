#pragma once
// Builds a command's data text in a fixed buffer, without the C locale: prices and amounts
// always carry a decimal point, whatever locale the host program set.

#include <cstddef>
#include <cstdint>

namespace vmo::fpr {

class DataBuilder {
public:
    // Larger than any frame takes, so that a text that is too long is seen as such and refused.
    static constexpr size_t kCapacity = 160;

    DataBuilder& text(const char* s); // a null text counts as empty
    // One byte as "%c" writes it: a zero byte ends the text there, as it would in C.
    DataBuilder& ch(uint8_t c);
    // "%-#.<decimals>f": fixed decimals, always with a point ("12." with no decimals).
    DataBuilder& fixed(double value, int decimals);
    // "%<width>s": right-aligned in width characters.
    DataBuilder& rightAligned(const char* s, size_t width);
    DataBuilder& integer(const char* printfFormat, long long value);
    DataBuilder& unsignedInteger(const char* printfFormat, unsigned long long value);

    bool overflowed() const { return overflowed_; }
    const char* c_str() const { return buffer_; }
    size_t size() const { return size_; }

private:
    static constexpr size_t kNumberSize = 32;

    void append(const char* s, size_t n);
    DataBuilder& appendFormatted(const char* digits, int length);

    char buffer_[kCapacity + 1] = {};
    size_t size_ = 0;
    bool ended_ = false;
    bool overflowed_ = false;
};

// Tax group of a sale: a blank or 0 becomes "А"; then "А".."Г" in either case give the
// capital, "*" stays, anything else gives "А".
uint8_t saleGroup(uint8_t group);

} // namespace vmo::fpr
