#pragma once
// Changing a compound file in place. What changed (streams, and the directory, FAT and mini
// FAT sectors that differ) goes to sectors the file's current structure does not use: free
// ones, or new ones at the end. A new header, written last, switches to them; it is one
// sector, written at once. Until then the file is the old one, whole, for every reader.

#include "platform/base/hresult.h"
#include "platform/storage/cfb_entry.h"
#include "platform/storage/cfb_layout.h"

#include <QByteArray>

#include <vector>

namespace vmo::cfb {

struct SectorRun {
    uint32_t first = 0;
    QByteArray bytes; // whole sectors
};

struct Update {
    std::vector<SectorRun> runs; // in sector order; none touches what the old structure uses
    QByteArray header;           // the new header sector
    Layout layout;               // the file's layout once the header is written
    int64_t fileSize = 0;        // bytes the file has once the runs are written
    int64_t freeBytes = 0;       // sectors inside it that nothing uses

    int64_t writtenBytes() const;
    // Records the new places in the entries; only once the header is on disk.
    void adopt();

    struct Placed {
        Entry* entry;
        uint32_t id;
        uint32_t start;
    };
    std::vector<Placed> placed;
};

// S_OK and the update; STG_E_INVALIDNAME or STG_E_MEDIUMFULL as the writer gives them;
// E_FAIL when the tree does not belong to `committed` (write the whole file then).
HRESULT planUpdate(Entry& root, const Layout& committed, Update& out);

// After the whole file was written: takes each element's place from a read of the written
// bytes (`written`, the same tree). False when the two trees differ.
bool adoptPlaces(Entry& root, const Entry& written);

} // namespace vmo::cfb
