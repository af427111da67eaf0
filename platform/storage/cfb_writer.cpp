/*
 * Turns an entry tree into the bytes of a complete compound file. The tree is first flattened into
 * a vector of directory records, where a record's index is its directory id; then streams are
 * given their places and the allocation tables are sized, and only after that is the buffer
 * allocated and filled. The regions are contiguous and follow one another: directory, mini FAT,
 * mini stream, large streams, FAT, DIFAT. `out` is not touched before the last size check, so a
 * failed call leaves it as it was.
 */
#include "platform/storage/cfb_writer.h"

#include "platform/storage/cfb_directory.h"
#include "platform/storage/cfb_format.h"

#include <cstring>

namespace vmo::cfb {

HRESULT write(const Entry& root, QByteArray& out)
{
    // Directory ids in breadth-first order, the root first.
    std::vector<DirRecord> dir;
    dir.push_back({ &root });
    // The vector grows while it is walked, so records are reached by index: a reference into it
    // would dangle after a push_back. `e` stays valid because it points into the tree.
    for (size_t i = 0; i < dir.size(); ++i) {
        const Entry* e = dir[i].entry;
        if (e->isStream())
            continue;
        std::vector<uint32_t> ids;
        ids.reserve(e->children.size());
        for (const auto& c : e->children) {
            if (!isValidLookupName(c->name))
                return STG_E_INVALIDNAME;
            if (c->data.size() > MaxStreamSize)
                return STG_E_MEDIUMFULL;
            ids.push_back(uint32_t(dir.size()));
            dir.push_back({ c.get() });
            if (dir.size() >= MaxRegSect)
                return STG_E_MEDIUMFULL;
        }
        // Linked only after all children of this storage have their records. They have consecutive
        // ids: three children of the root get 1, 2 and 3.
        dir[i].child = linkSiblings(dir, ids);
    }

    // Mini stream and regular streams.
    uint64_t miniSectors = 0;
    std::vector<uint32_t> bigStreams;
    uint64_t bigSectors = 0;
    for (uint32_t id = 1; id < dir.size(); ++id) {
        DirRecord& r = dir[id];
        if (!r.entry->isStream())
            continue;
        r.size = uint64_t(r.entry->data.size());
        // An empty stream takes no sector of either kind, so it joins neither the mini stream nor
        // bigStreams.
        if (r.size == 0)
            continue;
        if (r.size < MiniStreamCutoff) {
            r.mini = true;
            // Here start counts mini sectors, not sectors. A 100-byte stream takes two of 64
            // bytes, so the next small stream starts two further on.
            r.start = uint32_t(miniSectors);
            miniSectors += sectorsFor(r.size, MiniSectorSize);
        } else {
            bigStreams.push_back(id);
            bigSectors += sectorsFor(r.size, SectorSize);
        }
    }
    const uint64_t miniStreamSize = miniSectors * MiniSectorSize;
    const uint64_t dirSectorCount = sectorsFor(dir.size(), EntriesPerSector);
    const uint64_t miniFatSectorCount = sectorsFor(miniSectors, PerSector);
    const uint64_t miniStreamSectorCount = sectorsFor(miniStreamSize, SectorSize);
    const uint64_t dataSectors = dirSectorCount + miniFatSectorCount + miniStreamSectorCount + bigSectors;
    uint64_t fatCount = 0, difatCount = 0;
    // FAT and DIFAT sectors need FAT entries themselves, so both counts are raised until they stop
    // changing. With 128 data sectors and 128 entries per sector, the rounds give 1, then 2 (for
    // 129), then 2 again (for 130).
    for (;;) {
        const uint64_t f = sectorsFor(dataSectors + fatCount + difatCount, PerSector);
        // The last slot of a DIFAT sector links to the next one, which leaves 127 for FAT sectors.
        // With 109 in the header, 110 FAT sectors need one DIFAT sector and 237 need two.
        const uint64_t d = f > uint64_t(HeaderDifatCount) ? sectorsFor(f - HeaderDifatCount, PerSector - 1) : 0;
        if (f == fatCount && d == difatCount)
            break;
        fatCount = f;
        difatCount = d;
    }
    const uint64_t total = dataSectors + fatCount + difatCount;
    // The added sector is the header, which has no sector number but takes room in the file.
    if (int64_t(total + 1) * SectorSize > MaxFileSize || miniStreamSize > 0x80000000ULL)
        return STG_E_MEDIUMFULL;

    // Sector numbers of each region, in file order.
    const uint32_t dirStart = 0;
    const uint32_t miniFatStart = uint32_t(dirStart + dirSectorCount);
    const uint32_t miniStreamStart = uint32_t(miniFatStart + miniFatSectorCount);
    uint32_t next = uint32_t(miniStreamStart + miniStreamSectorCount);
    for (uint32_t id : bigStreams) {
        dir[id].start = next;
        next += uint32_t(sectorsFor(dir[id].size, SectorSize));
    }
    const uint32_t fatStart = next;
    const uint32_t difatStart = uint32_t(fatStart + fatCount);
    // The root's record carries the place of the mini stream, so it is filled here and the stream
    // loop above starts at id 1.
    dir[0].start = miniStreamSize ? miniStreamStart : EndOfChain;
    dir[0].size = miniStreamSize;

    // Zero filling matters: the unused tail of a stream's last sector and the header fields not
    // set below keep these zeros.
    out = QByteArray(qsizetype((total + 1) * SectorSize), '\0');
    uint8_t* base = reinterpret_cast<uint8_t*>(out.data());
    // Sector 0 begins right behind the header, at byte 512, hence the added one.
    auto sector = [&](uint64_t id) { return base + (id + 1) * SectorSize; };

    // FAT: every region is one contiguous chain.
    std::vector<uint32_t> fat(size_t(fatCount * PerSector), FreeSect);
    // For first 5 and count 3 this sets entry 5 to 6, 6 to 7 and 7 to EndOfChain. A count of 0
    // sets nothing.
    auto chain = [&](uint32_t first, uint64_t count) {
        for (uint64_t i = 0; i < count; ++i)
            fat[size_t(first + i)] = i + 1 < count ? uint32_t(first + i + 1) : EndOfChain;
    };
    chain(dirStart, dirSectorCount);
    chain(miniFatStart, miniFatSectorCount);
    chain(miniStreamStart, miniStreamSectorCount);
    for (uint32_t id : bigStreams)
        chain(dir[id].start, sectorsFor(dir[id].size, SectorSize));
    for (uint64_t i = 0; i < fatCount; ++i)
        fat[size_t(fatStart + i)] = FatSect;
    for (uint64_t i = 0; i < difatCount; ++i)
        fat[size_t(difatStart + i)] = DifSect;
    for (uint64_t i = 0; i < fatCount; ++i)
        for (uint32_t k = 0; k < PerSector; ++k)
            put32(sector(fatStart + i) + 4 * k, fat[size_t(i * PerSector + k)]);

    // DIFAT: the first 109 FAT sectors in the header, the rest in a chain of DIFAT sectors.
    uint8_t* h = base;
    std::memcpy(h, Signature, 8);
    put16(h + 24, 0x003E);
    put16(h + 26, 3);
    put16(h + 28, 0xFFFE);
    put16(h + 30, 9);
    put16(h + 32, 6);
    put32(h + 44, uint32_t(fatCount));
    put32(h + 48, dirStart);
    put32(h + 56, MiniStreamCutoff);
    put32(h + 60, miniFatSectorCount ? miniFatStart : EndOfChain);
    put32(h + 64, uint32_t(miniFatSectorCount));
    put32(h + 68, difatCount ? difatStart : EndOfChain);
    put32(h + 72, uint32_t(difatCount));
    for (int i = 0; i < HeaderDifatCount; ++i)
        put32(h + 76 + 4 * i, uint64_t(i) < fatCount ? uint32_t(fatStart + i) : FreeSect);
    // Runs on across the DIFAT sectors instead of restarting in each; slots past the last FAT
    // sector become FreeSect.
    uint64_t fatIndex = HeaderDifatCount;
    for (uint64_t i = 0; i < difatCount; ++i) {
        uint8_t* s = sector(difatStart + i);
        for (uint32_t k = 0; k < PerSector - 1; ++k, ++fatIndex)
            put32(s + 4 * k, fatIndex < fatCount ? uint32_t(fatStart + fatIndex) : FreeSect);
        put32(s + 4 * (PerSector - 1), i + 1 < difatCount ? uint32_t(difatStart + i + 1) : EndOfChain);
    }

    // Directory; unused entries have no siblings and no child.
    for (uint64_t i = dir.size(); i < dirSectorCount * EntriesPerSector; ++i) {
        uint8_t* d = sector(dirStart + i / EntriesPerSector) + (i % EntriesPerSector) * DirEntrySize;
        put32(d + 68, NoStream);
        put32(d + 72, NoStream);
        put32(d + 76, NoStream);
    }
    for (size_t i = 0; i < dir.size(); ++i)
        putEntry(sector(dirStart + i / EntriesPerSector) + (i % EntriesPerSector) * DirEntrySize, dir[i]);

    // Mini FAT and mini stream.
    for (uint64_t i = 0; i < miniFatSectorCount * PerSector; ++i)
        put32(sector(miniFatStart + i / PerSector) + 4 * (i % PerSector), FreeSect);
    for (const DirRecord& r : dir) {
        if (!r.mini)
            continue;
        const uint64_t n = sectorsFor(r.size, MiniSectorSize);
        for (uint64_t i = 0; i < n; ++i) {
            // Entry m of the mini FAT may lie in a later sector: with 128 entries each, m = 130 is
            // slot 2 of the second one.
            const uint64_t m = r.start + i;
            put32(sector(miniFatStart + m / PerSector) + 4 * (m % PerSector), i + 1 < n ? uint32_t(m + 1) : EndOfChain);
        }
        const uint64_t offset = uint64_t(r.start) * MiniSectorSize;
        // The mini stream's sectors are contiguous, so its bytes are too.
        std::memcpy(sector(miniStreamStart) + offset, r.entry->data.constData(), size_t(r.size));
    }

    // Regular streams.
    for (uint32_t id : bigStreams)
        std::memcpy(sector(dir[id].start), dir[id].entry->data.constData(), size_t(dir[id].size));
    return S_OK;
}

} // namespace vmo::cfb
