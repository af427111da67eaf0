#pragma once
// A minimal little-endian ELF64 file for tests of version information: header, the section
// bytes, a name table and three section headers (null, names, the section).

#include <QByteArray>

#include <cstdint>

namespace vmo::testing {

inline QByteArray elfWithSection(const QByteArray& section, const char* name = ".velmora.verinfo")
{
    QByteArray names = QByteArray("\0.shstrtab\0", 11) + name + '\0';
    QByteArray f(64, '\0');
    f.replace(0, 8,
        QByteArray("\x7f"
                   "ELF\x02\x01\x01\x00",
            8));
    const qsizetype secOff = f.size();
    f += section;
    const qsizetype namesOff = f.size();
    f += names;
    while (f.size() % 8)
        f += '\0';
    const qsizetype shoff = f.size();
    auto put = [&](qsizetype at, uint64_t v, int n) {
        for (int i = 0; i < n; ++i)
            f[at + i] = char((v >> (8 * i)) & 0xFF);
    };
    put(0x28, uint64_t(shoff), 8);
    put(0x3A, 64, 2);
    put(0x3C, 3, 2);
    put(0x3E, 1, 2);
    f += QByteArray(3 * 64, '\0');
    auto header = [&](int index, uint32_t nameOff, uint32_t type, uint64_t off, uint64_t size) {
        const qsizetype h = shoff + index * 64;
        put(h, nameOff, 4);
        put(h + 4, type, 4);
        put(h + 0x18, off, 8);
        put(h + 0x20, size, 8);
    };
    header(1, 1, 3, uint64_t(namesOff), uint64_t(names.size()));
    header(2, 11, 1, uint64_t(secOff), uint64_t(section.size()));
    return f;
}

} // namespace vmo::testing
