#pragma once
// Where a compound file on disk keeps its structures, as the reader found them: enough to
// change the file in place without touching anything its current structure uses.

#include "platform/storage/cfb_format.h"

#include <QByteArray>

#include <cstdint>
#include <vector>

namespace vmo::cfb {

struct Layout {
    uint8_t header[HeaderSize] = {};
    uint32_t sectorCount = 0; // whole sectors behind the header
    std::vector<uint32_t> fat;
    std::vector<uint32_t> fatSectors;
    std::vector<uint32_t> difatSectors;
    std::vector<uint32_t> dirSectors;
    std::vector<uint32_t> miniFatSectors;
    std::vector<uint32_t> miniFat;
    std::vector<uint32_t> miniStreamSectors;
    uint64_t miniStreamSize = 0;
    QByteArray directory;  // the bytes of the directory sectors
    QByteArray miniStream; // the bytes of the mini stream's sectors
    std::vector<uint8_t> used;      // per sector: the structure references it
    std::vector<uint8_t> miniUsed;  // per mini sector: a stream holds it
    std::vector<uint8_t> liveSlots; // per directory slot: reachable from the root

    int64_t memoryBytes() const
    {
        return directory.size() + miniStream.size() + int64_t(fat.size() + miniFat.size()) * 4
            + int64_t(used.size() + miniUsed.size() + liveSlots.size());
    }
};

} // namespace vmo::cfb
