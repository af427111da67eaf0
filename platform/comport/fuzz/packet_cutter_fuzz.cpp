// The packet cutter on arbitrary line noise: the first byte picks the settings, the rest
// is fed in chunks whose sizes come from the input too. Packets never hold their stop
// string, never exceed their bound, and the buffer stays bounded.

#include "platform/comport/packet_cutter.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    using vmo::comport::PacketCutter;
    PacketCutter cutter;
    const uint8_t mode = data[0];
    static const char* const starts[] = { "$", "#", "", "\x02", "ab" };
    static const char* const stops[] = { "\r", "\r\n", "", "\x03", "ba" };
    cutter.setStartString(QByteArray(starts[mode % 5]));
    cutter.setStopString(QByteArray(stops[(mode / 5) % 5]));
    cutter.setSize((mode & 0x80) ? 7 : 0);
    cutter.setMaxPacket(64);
    cutter.setMaxBuffer(128);
    if (mode & 0x40)
        cutter.setStopHandler([](const QByteArray& t) { return t.size() > 3 && t.at(2) == 'x' ? 3 : -1; });
    size_t i = 1;
    while (i < size) {
        const size_t chunk = 1 + data[i] % 17;
        const size_t n = std::min(chunk, size - i);
        const QByteArray bytes(reinterpret_cast<const char*>(data + i), qsizetype(n));
        i += n;
        for (const PacketCutter::Packet& p : cutter.feed(bytes)) {
            if (!cutter.stopString().isEmpty() && !(mode & 0x40) && p.data.contains(cutter.stopString()))
                std::abort();
            if (p.data.size() > 64 + bytes.size())
                std::abort();
            if (p.endOffset < 0 || p.endOffset > bytes.size())
                std::abort();
        }
        if (cutter.buffered() > 128 + 64 + 17)
            std::abort();
    }
    return 0;
}
