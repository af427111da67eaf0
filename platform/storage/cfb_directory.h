#pragma once
// Directory entries as the writers lay them out: one record per element, every storage's
// children as a balanced red-black tree in the format's collation.

#include "platform/storage/cfb_entry.h"
#include "platform/storage/cfb_format.h"

#include <vector>

namespace vmo::cfb {

struct DirRecord {
    const Entry* entry = nullptr; // null: an unused slot
    uint32_t left = NoStream;
    uint32_t right = NoStream;
    uint32_t child = NoStream;
    uint8_t color = Black;
    uint32_t start = EndOfChain;
    uint64_t size = 0;
    bool mini = false;
};

// Links sibling ids, in collation order, into a balanced tree; returns its root id.
uint32_t linkSiblings(std::vector<DirRecord>& dir, const std::vector<uint32_t>& ids);

// Fills one 128-byte directory entry (zeros and no links for an unused slot).
void putEntry(uint8_t* d, const DirRecord& r);

} // namespace vmo::cfb
