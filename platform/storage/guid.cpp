/*
 * Converts a class identifier between the struct's integers, its text form and its 16 stored
 * bytes. The text shows the three integers most significant digit first, while the byte form puts
 * their low byte first, so fromString assembles the integers itself instead of calling fromBytes.
 */
#include "platform/storage/guid.h"

namespace vmo {

bool Guid::isNull() const
{
    return *this == Guid {};
}

QString Guid::toString() const
{
    return QString::asprintf("{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", data1, data2, data3,
        data4[0], data4[1], data4[2], data4[3], data4[4], data4[5], data4[6], data4[7]);
}

static int hexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

bool Guid::fromString(QStringView text, Guid& out)
{
    // The braced form is the 36 bare characters plus two braces, so stripping them lets both forms
    // share the checks below.
    if (text.size() == 38) {
        if (text.front() != u'{' || text.back() != u'}')
            return false;
        text = text.mid(1, 36);
    }
    if (text.size() != 36)
        return false;
    uint8_t bytes[16];
    int n = 0;
    // The hyphens split the digits into groups of 8, 4, 4, 4 and 12, all even, so text[i + 1]
    // never leaves the text and exactly 16 bytes are filled.
    for (qsizetype i = 0; i < 36;) {
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (text[i] != u'-')
                return false;
            ++i;
            continue;
        }
        const int hi = hexDigit(text[i]), lo = hexDigit(text[i + 1]);
        if (hi < 0 || lo < 0)
            return false;
        bytes[n++] = uint8_t(hi << 4 | lo);
        i += 2;
    }
    // The text form shows data1..data3 big-endian.
    out.data1 = uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3];
    out.data2 = uint16_t(bytes[4] << 8 | bytes[5]);
    out.data3 = uint16_t(bytes[6] << 8 | bytes[7]);
    for (int i = 0; i < 8; ++i)
        out.data4[size_t(i)] = bytes[8 + i];
    return true;
}

void Guid::toBytes(uint8_t* o) const
{
    // For example, a data1 of 0x0002CE02 is stored as 02 CE 02 00.
    o[0] = uint8_t(data1);
    o[1] = uint8_t(data1 >> 8);
    o[2] = uint8_t(data1 >> 16);
    o[3] = uint8_t(data1 >> 24);
    o[4] = uint8_t(data2);
    o[5] = uint8_t(data2 >> 8);
    o[6] = uint8_t(data3);
    o[7] = uint8_t(data3 >> 8);
    for (int i = 0; i < 8; ++i)
        o[8 + i] = data4[size_t(i)];
}

Guid Guid::fromBytes(const uint8_t* in)
{
    Guid g;
    g.data1 = uint32_t(in[0]) | uint32_t(in[1]) << 8 | uint32_t(in[2]) << 16 | uint32_t(in[3]) << 24;
    g.data2 = uint16_t(in[4] | in[5] << 8);
    g.data3 = uint16_t(in[6] | in[7] << 8);
    for (int i = 0; i < 8; ++i)
        g.data4[size_t(i)] = in[8 + i];
    return g;
}

} // namespace vmo
