#pragma once
// Class identifiers of storages and item kinds, as the 16 bytes a compound file keeps.

#include <QString>

#include <array>
#include <cstdint>

namespace vmo {

struct Guid {
    uint32_t data1 = 0;
    uint16_t data2 = 0;
    uint16_t data3 = 0;
    std::array<uint8_t, 8> data4 {};

    bool isNull() const;
    // "{0002CE02-0000-0000-C000-000000000046}", upper case.
    QString toString() const;
    // Accepts the braced form and the bare form, any case; false on anything else.
    static bool fromString(QStringView text, Guid& out);
    // The on-disk form: data1..data3 little-endian, data4 as it stands.
    void toBytes(uint8_t* out16) const;
    static Guid fromBytes(const uint8_t* in16);

    friend bool operator==(const Guid& a, const Guid& b) = default;
};

} // namespace vmo
