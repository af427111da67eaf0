#include "platform/storage/cfb_directory.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace vmo::cfb {

// Nodes on the deepest level are red, all others black, which satisfies the red-black rules
// for such a tree. Splitting at the middle puts the larger half on the left, so a tree of n
// nodes is floor(log2 n) levels deep below its root, and the stack never holds more ranges
// than levels.
uint32_t linkSiblings(std::vector<DirRecord>& dir, const std::vector<uint32_t>& ids)
{
    if (ids.empty())
        return NoStream;
    struct Range {
        size_t lo, hi; // [lo, hi)
        uint32_t* link;
        int depth;
    };
    const int maxDepth = int(std::bit_width(ids.size())) - 1;
    uint32_t top = NoStream;
    std::array<Range, 2 * 64> todo;
    size_t pending = 0;
    todo[pending++] = { 0, ids.size(), &top, 0 };
    while (pending > 0) {
        const Range r = todo[--pending];
        const size_t mid = r.lo + (r.hi - r.lo) / 2;
        const uint32_t id = ids[mid];
        *r.link = id;
        dir[id].color = (r.depth == maxDepth && r.depth > 0) ? Red : Black;
        if (mid > r.lo)
            todo[pending++] = { r.lo, mid, &dir[id].left, r.depth + 1 };
        if (mid + 1 < r.hi)
            todo[pending++] = { mid + 1, r.hi, &dir[id].right, r.depth + 1 };
    }
    return top;
}

void putEntry(uint8_t* d, const DirRecord& r)
{
    std::memset(d, 0, DirEntrySize);
    put32(d + 68, r.left);
    put32(d + 72, r.right);
    put32(d + 76, r.child);
    if (!r.entry)
        return;
    const Entry& e = *r.entry;
    const char16_t* u = reinterpret_cast<const char16_t*>(e.name.constData());
    for (qsizetype i = 0; i < e.name.size(); ++i)
        put16(d + 2 * i, u[i]);
    put16(d + 64, uint16_t((e.name.size() + 1) * 2));
    d[66] = e.kind == Entry::Kind::Root ? TypeRoot : e.kind == Entry::Kind::Storage ? TypeStorage : TypeStream;
    d[67] = r.color;
    if (!e.isStream()) {
        e.clsid.toBytes(d + 80);
        put32(d + 96, e.stateBits);
        put64(d + 100, e.kind == Entry::Kind::Root ? 0 : e.created);
        put64(d + 108, e.modified);
    }
    put32(d + 116, r.start);
    put64(d + 120, r.size);
}

} // namespace vmo::cfb
