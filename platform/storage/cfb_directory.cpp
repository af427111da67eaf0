#include "platform/storage/cfb_directory.h"

#include <algorithm>
#include <cstring>

namespace vmo::cfb {

// Nodes on the deepest level are red, all others black, which satisfies the red-black rules
// for such a tree.
uint32_t linkSiblings(std::vector<DirRecord>& dir, const std::vector<uint32_t>& ids)
{
    if (ids.empty())
        return NoStream;
    struct Range {
        size_t lo, hi; // [lo, hi)
        uint32_t* link;
        int depth;
    };
    uint32_t top = NoStream;
    std::vector<Range> todo { { 0, ids.size(), &top, 0 } };
    std::vector<std::pair<uint32_t, int>> depths;
    int maxDepth = 0;
    while (!todo.empty()) {
        const Range r = todo.back();
        todo.pop_back();
        const size_t mid = r.lo + (r.hi - r.lo) / 2;
        const uint32_t id = ids[mid];
        *r.link = id;
        depths.push_back({ id, r.depth });
        maxDepth = std::max(maxDepth, r.depth);
        if (mid > r.lo)
            todo.push_back({ r.lo, mid, &dir[id].left, r.depth + 1 });
        if (mid + 1 < r.hi)
            todo.push_back({ mid + 1, r.hi, &dir[id].right, r.depth + 1 });
    }
    for (auto [id, depth] : depths)
        dir[id].color = (depth == maxDepth && depth > 0) ? Red : Black;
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
