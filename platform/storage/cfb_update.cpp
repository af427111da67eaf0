/*
 * Plans an in-place update of a committed 512-byte-sector compound file: which sectors to write,
 * the new header, and the layout the file has afterwards. Planner works on copies of the committed
 * tables and writes only to sectors the committed layout has free or behind its end, so the old
 * structure stays whole until the header is replaced. Slots and unchanged streams are settled
 * first, then changed streams, mini stream, directory and mini FAT take sectors, and the FAT comes
 * last because each of those steps alters it. After planUpdate() the entries still carry their old
 * places; adopt() moves them to the new ones, and adoptPlaces() copies places from a matching tree
 * instead.
 */
#include "platform/storage/cfb_update.h"

#include "platform/storage/cfb_directory.h"
#include "platform/storage/cfb_format.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <unordered_map>

namespace vmo::cfb {
namespace {

// The last of a DIFAT sector's 128 numbers is the link to the next DIFAT sector, which leaves 127
// for FAT sectors.
constexpr uint32_t PerDifat = PerSector - 1;

// Good for a single run(): the scan positions and working tables are used up by it. It holds
// references to the tree, the old layout and the result, so all three must outlive it.
class Planner {
public:
    Planner(Entry& root, const Layout& old, Update& out)
        : m_root(root)
        , m_old(old)
        , m_out(out)
    {
    }
    HRESULT run();

private:
    // The raw 128-byte directory entry as committed. In it, byte 66 is the type, 116 the start
    // sector and 120 the size. The id must be below oldSlotCount(); nothing is checked here.
    const uint8_t* oldSlot(uint32_t id) const
    {
        return reinterpret_cast<const uint8_t*>(m_old.directory.constData()) + size_t(id) * DirEntrySize;
    }
    uint32_t oldSlotCount() const { return uint32_t(m_old.directory.size() / DirEntrySize); }

    HRESULT assignSlots();
    void keepOrFreeStreams();
    void placeStream(uint32_t id);
    void placeMiniStream();
    void placeDirectory();
    void placeMiniFat();
    void placeFat();
    void makeHeader();
    void collectRuns();

    uint32_t allocate();
    void release(uint32_t sector);
    void setFat(uint32_t sector, uint32_t value);
    void link(const std::vector<uint32_t>& chain);
    uint32_t allocateMini();
    // Sectors whose content differs from `before` (or that are new) move; the chain keeps
    // its order and the new content is written. `after` holds whole sectors.
    void rewriteChanged(std::vector<uint32_t>& chain, const QByteArray& before, const QByteArray& after);

    Entry& m_root;
    // Stays unchanged during the run, because both allocators and all comparisons measure against
    // it.
    const Layout& m_old;
    Update& m_out;

    // Indexed by directory slot; null marks an unused slot. Slot 0 is the root.
    std::vector<Entry*> m_byId;
    std::vector<DirRecord> m_dir;
    std::vector<uint8_t> m_retained; // old slots whose stream stays where it is
    std::vector<uint32_t> m_fat;
    // Usage as it will be after the update. allocate() does not consult it, so a sector released
    // now becomes available only to a later plan built on the resulting layout.
    std::vector<uint8_t> m_used;
    uint32_t m_scan = 0; // next old sector to try
    uint32_t m_end = 0;  // first sector behind everything
    std::vector<uint32_t> m_miniFat;
    std::vector<uint8_t> m_miniUsed;
    uint32_t m_miniScan = 0;
    // Counts mini sectors up to the end of the mini stream, free ones included. It only grows.
    uint32_t m_miniCount = 0;
    // Working copy of the whole mini stream; small streams are written into it and
    // placeMiniStream() then finds the sectors that differ.
    QByteArray m_mini;
    // Ordered by sector number, which collectRuns() needs to join neighbours.
    std::map<uint32_t, QByteArray> m_writes;
    std::vector<uint32_t> m_dirChain, m_miniFatChain, m_miniChain, m_fatChain, m_difatChain;
};

// Takes the lowest free old sector first and extends the file only when none is left. The test is
// on m_old.used, not m_used: a sector released in this run still belongs to the committed
// structure and must not be overwritten yet. The new sector is a chain of one until the caller
// links it.
uint32_t Planner::allocate()
{
    while (m_scan < m_old.sectorCount && m_old.used[m_scan])
        ++m_scan;
    const uint32_t s = m_scan < m_old.sectorCount ? m_scan++ : m_end++;
    if (s >= m_used.size())
        m_used.resize(s + 1, 0);
    m_used[s] = 1;
    setFat(s, EndOfChain);
    return s;
}

void Planner::release(uint32_t sector)
{
    if (sector < m_used.size())
        m_used[sector] = 0;
    setFat(sector, FreeSect);
}

// Grows the table by whole FAT sectors, so its size stays a multiple of 128. Setting entry 128 in
// a table of 128 gives 256 entries, the new ones free.
void Planner::setFat(uint32_t sector, uint32_t value)
{
    if (sector >= m_fat.size())
        m_fat.resize(size_t(sectorsFor(uint64_t(sector) + 1, PerSector) * PerSector), FreeSect);
    m_fat[sector] = value;
}

void Planner::link(const std::vector<uint32_t>& chain)
{
    for (size_t i = 0; i < chain.size(); ++i)
        setFat(chain[i], i + 1 < chain.size() ? chain[i + 1] : EndOfChain);
}

// The counterpart of allocate() for mini sectors: it too passes over those freed in this run, and
// it extends the mini stream when no old gap is left. It only updates the tables; the caller has
// to grow m_mini.
uint32_t Planner::allocateMini()
{
    const uint32_t oldCount = uint32_t(m_old.miniUsed.size());
    while (m_miniScan < oldCount && m_old.miniUsed[m_miniScan])
        ++m_miniScan;
    const uint32_t m = m_miniScan < oldCount ? m_miniScan++ : m_miniCount++;
    if (m >= m_miniUsed.size())
        m_miniUsed.resize(m + 1, 0);
    m_miniUsed[m] = 1;
    if (m >= m_miniFat.size())
        m_miniFat.resize(size_t(sectorsFor(uint64_t(m) + 1, PerSector) * PerSector), FreeSect);
    m_miniFat[m] = EndOfChain;
    return m;
}

// Gives every entry of the tree a directory slot. An entry keeps its stored slot when that slot
// was live, had the same type and is not already claimed; the others wait until all claims are
// known, so that a new entry cannot take a slot a later one still holds. Bad names and oversized
// streams fail here, before anything is placed.
HRESULT Planner::assignSlots()
{
    // The root must come from the committed file, where it has slot 0.
    if (m_root.storedId != 0 || oldSlotCount() == 0)
        return E_FAIL;
    const uint32_t oldSlots = oldSlotCount();
    m_byId.assign(oldSlots, nullptr);
    m_byId[0] = &m_root;
    std::vector<Entry*> pending;
    std::vector<Entry*> todo { &m_root };
    while (!todo.empty()) {
        Entry* e = todo.back();
        todo.pop_back();
        for (const auto& c : e->children) {
            if (!isValidLookupName(c->name))
                return STG_E_INVALIDNAME;
            if (c->data.size() > MaxStreamSize)
                return STG_E_MEDIUMFULL;
            const uint32_t id = c->storedId;
            const bool sameKind = id < oldSlots && m_old.liveSlots[id]
                && oldSlot(id)[66] == (c->isStream() ? TypeStream : TypeStorage);
            // Slot 0 is reserved for the root. If two entries carry the same stored slot, the
            // first one visited keeps it and the other gets a new one.
            if (id != 0 && sameKind && !m_byId[id])
                m_byId[id] = c.get();
            else
                pending.push_back(c.get());
            if (c->isStorage())
                todo.push_back(c.get());
        }
    }
    // Fills gaps from slot 1 upwards, then appends. With 4 old slots of which 0, 1 and 3 are
    // taken, two waiting entries get 2 and 4.
    uint32_t next = 1;
    for (Entry* e : pending) {
        while (next < m_byId.size() && m_byId[next])
            ++next;
        if (next == m_byId.size())
            m_byId.push_back(nullptr);
        if (m_byId.size() >= MaxRegSect)
            return STG_E_MEDIUMFULL;
        m_byId[next] = e;
    }
    // The directory is written in whole sectors of 4 entries, so 5 slots become 8 and the last
    // three stay empty.
    m_byId.resize(size_t(sectorsFor(m_byId.size(), EntriesPerSector) * EntriesPerSector), nullptr);
    m_dir.assign(m_byId.size(), DirRecord {});
    for (size_t id = 0; id < m_byId.size(); ++id)
        m_dir[id].entry = m_byId[id];
    return S_OK;
}

// Decides which streams stay where they are, then frees the sectors of all other old streams,
// whether changed, moved to another slot or deleted. It must run before placeStream(), since
// m_retained tells run() which streams still need a place.
void Planner::keepOrFreeStreams()
{
    const uint32_t oldSlots = oldSlotCount();
    m_retained.assign(oldSlots, 0);
    for (uint32_t id = 1; id < oldSlots; ++id) {
        const Entry* e = m_byId[id];
        if (!e || !e->isStream() || e->storedId != id)
            continue;
        const uint8_t* d = oldSlot(id);
        const uint64_t size = get32(d + 120);
        // The slot on disk and the entry's own record must agree on size and start, and the bytes
        // must be equal. Comparing the pointers first avoids reading the data when both arrays
        // share one buffer, which is the usual case after adopt().
        const bool same = size == uint64_t(e->data.size()) && e->storedData.size() == e->data.size()
            && get32(d + 116) == e->storedStart
            && (e->storedData.constData() == e->data.constData() || e->storedData == e->data);
        if (same) {
            m_retained[id] = 1;
            m_dir[id].start = size ? e->storedStart : EndOfChain;
            m_dir[id].size = size;
            m_dir[id].mini = size > 0 && size < MiniStreamCutoff;
        }
    }
    // Every stream of the old structure that does not stay gives its sectors back. The
    // reader checked these chains; the bounds checks only guard against surprises.
    for (uint32_t id = 1; id < oldSlots; ++id) {
        const uint8_t* d = oldSlot(id);
        if (!m_old.liveSlots[id] || d[66] != TypeStream || m_retained[id])
            continue;
        const uint64_t size = get32(d + 120);
        uint32_t cur = get32(d + 116);
        if (size == 0)
            continue;
        if (size < MiniStreamCutoff) {
            // The next link is read from the old table because the working entry is overwritten on
            // the way. The size bounds the walk: 100 bytes free two mini sectors.
            for (uint64_t n = sectorsFor(size, MiniSectorSize); n > 0 && cur < m_miniFat.size(); --n) {
                const uint32_t nextSector = m_old.miniFat[cur];
                m_miniFat[cur] = FreeSect;
                if (cur < m_miniUsed.size())
                    m_miniUsed[cur] = 0;
                cur = nextSector;
            }
        } else {
            for (uint64_t n = sectorsFor(size, SectorSize); n > 0 && cur < m_old.fat.size(); --n) {
                const uint32_t nextSector = m_old.fat[cur];
                release(cur);
                cur = nextSector;
            }
        }
    }
}

// Gives a new or changed stream fresh sectors and records start and size for its directory entry.
// Streams below the cutoff go into m_mini, others straight into m_writes; an empty stream gets no
// sector and the start EndOfChain.
void Planner::placeStream(uint32_t id)
{
    const Entry& e = *m_byId[id];
    DirRecord& r = m_dir[id];
    r.size = uint64_t(e.data.size());
    r.start = EndOfChain;
    if (r.size == 0)
        return;
    const uint8_t* data = reinterpret_cast<const uint8_t*>(e.data.constData());
    if (r.size < MiniStreamCutoff) {
        r.mini = true;
        uint32_t prev = EndOfChain;
        for (uint64_t done = 0; done < r.size; done += MiniSectorSize) {
            const uint32_t m = allocateMini();
            if (prev == EndOfChain)
                r.start = m;
            else
                m_miniFat[prev] = m;
            prev = m;
            const qsizetype offset = qsizetype(m) * MiniSectorSize;
            // Grows by whole host sectors: mini sector 9 starts at byte 576 and ends at 640, so
            // m_mini must have 1024 bytes.
            if (m_mini.size() < offset + qsizetype(MiniSectorSize))
                m_mini.resize(qsizetype(sectorsFor(uint64_t(offset) + MiniSectorSize, SectorSize) * SectorSize), '\0');
            char* to = m_mini.data() + offset;
            const uint64_t n = std::min<uint64_t>(MiniSectorSize, r.size - done);
            std::memcpy(to, data + done, size_t(n));
            // A reused mini sector still holds its former stream's bytes, so the rest is cleared.
            // A stream of 100 bytes puts 36 into its second mini sector, followed by 28 zeros.
            std::memset(to + n, 0, size_t(MiniSectorSize - n));
        }
        return;
    }
    std::vector<uint32_t> chain;
    for (uint64_t done = 0; done < r.size; done += SectorSize) {
        const uint32_t s = allocate();
        chain.push_back(s);
        QByteArray sector(SectorSize, '\0');
        std::memcpy(sector.data(), data + done, size_t(std::min<uint64_t>(SectorSize, r.size - done)));
        m_writes[s] = sector;
    }
    link(chain);
    r.start = chain.front();
}

// Compares sector by sector, so a change in one costs one moved sector rather than the whole
// chain. An unchanged predecessor need not be rewritten, because the link to the moved sector lies
// in the FAT. Chains never get shorter here: sectors past the end of `after` stay linked.
void Planner::rewriteChanged(std::vector<uint32_t>& chain, const QByteArray& before, const QByteArray& after)
{
    const size_t count = size_t(after.size() / SectorSize);
    for (size_t k = 0; k < count; ++k) {
        const char* now = after.constData() + k * SectorSize;
        const bool existed = k < chain.size() && qsizetype((k + 1) * SectorSize) <= before.size();
        const bool differs = !existed || std::memcmp(now, before.constData() + k * SectorSize, SectorSize) != 0;
        if (!differs)
            continue;
        if (k < chain.size())
            release(chain[k]);
        const uint32_t s = allocate();
        if (k < chain.size())
            chain[k] = s;
        else
            chain.push_back(s);
        m_writes[s] = QByteArray(now, SectorSize);
    }
    link(chain);
}

// Must follow all placeStream() calls, which fill m_mini, and precede placeDirectory(), because
// the root's directory entry carries the mini stream's start and size. The stream does not shrink,
// as m_miniCount starts from the old size; freed mini sectors remain as gaps for later.
void Planner::placeMiniStream()
{
    const uint64_t size = std::max<uint64_t>(m_old.miniStreamSize, uint64_t(m_miniCount) * MiniSectorSize);
    const qsizetype hostBytes = qsizetype(sectorsFor(size, SectorSize) * SectorSize);
    if (m_mini.size() < hostBytes)
        m_mini.resize(hostBytes, '\0');
    m_miniChain = m_old.miniStreamSectors;
    rewriteChanged(m_miniChain, m_old.miniStream, m_mini);
    m_dir[0].start = m_miniChain.empty() ? EndOfChain : m_miniChain.front();
    m_dir[0].size = size;
}

void Planner::placeDirectory()
{
    // Most elements keep their slot; only those that moved or are new need looking up.
    std::unordered_map<const Entry*, uint32_t> moved;
    for (uint32_t id = 0; id < m_byId.size(); ++id)
        if (const Entry* e = m_byId[id]; e && e->storedId != id)
            moved[e] = id;
    // A stored id alone proves nothing, since another entry may hold that slot now; the pointer in
    // m_byId decides. Every entry of the tree has a slot after assignSlots(), so the lookup in
    // `moved` finds the rest.
    const auto idOf = [&](const Entry* e) {
        return e->storedId < m_byId.size() && m_byId[e->storedId] == e ? e->storedId : moved.at(e);
    };
    std::vector<uint32_t> ids;
    for (uint32_t id = 0; id < m_byId.size(); ++id) {
        const Entry* e = m_byId[id];
        if (!e || e->isStream())
            continue;
        ids.clear();
        for (const auto& c : e->children)
            ids.push_back(idOf(c.get()));
        // Sibling links are rebuilt for every storage, so even an entry that kept its slot may
        // change on disk when a neighbour is added or removed.
        m_dir[id].child = linkSiblings(m_dir, ids);
    }
    // putEntry fills every byte of its slot.
    QByteArray image(qsizetype(m_dir.size()) * DirEntrySize, Qt::Uninitialized);
    for (size_t id = 0; id < m_dir.size(); ++id)
        putEntry(reinterpret_cast<uint8_t*>(image.data()) + id * DirEntrySize, m_dir[id]);
    m_dirChain = m_old.dirSectors;
    rewriteChanged(m_dirChain, m_old.directory, image);
    m_out.layout.directory = image;
}

// Compares the tables as little-endian sector images, so that only mini FAT sectors with a changed
// entry move. The table never gets smaller than the old one.
void Planner::placeMiniFat()
{
    const size_t entries = std::max(m_old.miniFat.size(), size_t(sectorsFor(m_miniCount, PerSector) * PerSector));
    m_miniFat.resize(entries, FreeSect);
    auto bytesOf = [](const std::vector<uint32_t>& table) {
        QByteArray b(qsizetype(table.size()) * 4, '\0');
        for (size_t i = 0; i < table.size(); ++i)
            put32(reinterpret_cast<uint8_t*>(b.data()) + 4 * i, table[i]);
        return b;
    };
    m_miniFatChain = m_old.miniFatSectors;
    rewriteChanged(m_miniFatChain, bytesOf(m_old.miniFat), bytesOf(m_miniFat));
}

// The FAT describes its own sectors and the DIFAT's, so moving one of them changes the FAT
// again: repeat until nothing more moves. Each round only adds moves, so it ends.
void Planner::placeFat()
{
    m_fatChain = m_old.fatSectors;
    m_difatChain = m_old.difatSectors;
    const size_t oldFatCount = m_fatChain.size();
    const size_t oldDifatCount = m_difatChain.size();
    std::vector<uint8_t> fatMoved(oldFatCount, 0), difatMoved(oldDifatCount, 0);
    // Number k of DIFAT sector i. The header lists the first 109 FAT sectors, so entry 0 of DIFAT
    // sector 1 stands for FAT sector 109 + 127 = 236. Taking the chains as arguments lets the same
    // code describe the old state and the new one.
    auto difatEntry = [](const std::vector<uint32_t>& fatChain, const std::vector<uint32_t>& difatChain, size_t i,
                          uint32_t k) {
        if (k == PerDifat)
            return i + 1 < difatChain.size() ? difatChain[i + 1] : EndOfChain;
        const size_t index = HeaderDifatCount + i * PerDifat + k;
        return index < fatChain.size() ? fatChain[index] : FreeSect;
    };
    for (;;) {
        bool moved = false;
        // The FAT must cover every sector including its own. If 128 sectors are all in use, the
        // next one allocated makes the table 256 entries long, which calls for a second FAT
        // sector.
        while (m_fatChain.size() * PerSector < std::max<size_t>(m_fat.size(), m_end)) {
            m_fatChain.push_back(allocate());
            moved = true;
        }
        // Up to 109 FAT sectors need no DIFAT sector, 110 to 236 need one, and 237 need two.
        const size_t difatNeeded = m_fatChain.size() > size_t(HeaderDifatCount)
            ? size_t(sectorsFor(m_fatChain.size() - HeaderDifatCount, PerDifat)) : 0;
        while (m_difatChain.size() < difatNeeded) {
            m_difatChain.push_back(allocate());
            moved = true;
        }
        // A DIFAT sector just added may itself lie beyond what the FAT covers, so the sizes are
        // checked again before anything is marked.
        if (moved)
            continue;
        for (uint32_t s : m_fatChain)
            setFat(s, FatSect);
        for (uint32_t s : m_difatChain)
            setFat(s, DifSect);
        if (m_fat.size() > m_fatChain.size() * PerSector)
            continue; // marking reached past the FAT's end
        // Moving FAT sector 0 from sector 5 to 200 frees entry 5 and, in the next round, marks
        // entry 200. That entry lies in FAT sector 1, which then differs and moves as well. A FAT
        // sector that has moved is skipped, since it will be written from the final table whatever
        // changes; this limits each to one move.
        for (size_t j = 0; j < oldFatCount; ++j) {
            if (fatMoved[j])
                continue;
            if (std::equal(m_fat.begin() + ptrdiff_t(j * PerSector), m_fat.begin() + ptrdiff_t((j + 1) * PerSector),
                    m_old.fat.begin() + ptrdiff_t(j * PerSector)))
                continue;
            release(m_fatChain[j]);
            // Until the next round marks it FatSect, the new sector reads EndOfChain; setting
            // `moved` ensures that this round takes place.
            m_fatChain[j] = allocate();
            fatMoved[j] = 1;
            moved = true;
        }
        for (size_t i = 0; i < oldDifatCount; ++i) {
            if (difatMoved[i])
                continue;
            // Includes the link at k == PerDifat, so a DIFAT sector also moves when its successor
            // has moved.
            for (uint32_t k = 0; k <= PerDifat; ++k) {
                if (difatEntry(m_fatChain, m_difatChain, i, k) == difatEntry(m_old.fatSectors, m_old.difatSectors, i, k))
                    continue;
                release(m_difatChain[i]);
                m_difatChain[i] = allocate();
                difatMoved[i] = 1;
                moved = true;
                break;
            }
        }
        if (!moved)
            break;
    }
    // Write the FAT and DIFAT sectors that moved or are new.
    m_fat.resize(m_fatChain.size() * PerSector, FreeSect);
    for (size_t j = 0; j < m_fatChain.size(); ++j) {
        if (j < oldFatCount && !fatMoved[j])
            continue;
        QByteArray sector(SectorSize, '\0');
        for (uint32_t k = 0; k < PerSector; ++k)
            put32(reinterpret_cast<uint8_t*>(sector.data()) + 4 * k, m_fat[j * PerSector + k]);
        m_writes[m_fatChain[j]] = sector;
    }
    for (size_t i = 0; i < m_difatChain.size(); ++i) {
        if (i < oldDifatCount && !difatMoved[i])
            continue;
        QByteArray sector(SectorSize, '\0');
        for (uint32_t k = 0; k <= PerDifat; ++k)
            put32(reinterpret_cast<uint8_t*>(sector.data()) + 4 * k, difatEntry(m_fatChain, m_difatChain, i, k));
        m_writes[m_difatChain[i]] = sector;
    }
}

// Runs after placeFat(), when all chains are final. Fields not set here keep their committed
// values. An empty chain is written as EndOfChain, and unused places in the header's list of FAT
// sectors as FreeSect.
void Planner::makeHeader()
{
    m_out.header = QByteArray(reinterpret_cast<const char*>(m_old.header), HeaderSize);
    uint8_t* h = reinterpret_cast<uint8_t*>(m_out.header.data());
    // The transaction signature counts the changes in place, so that every one gives a new header.
    put32(h + 52, get32(h + 52) + 1);
    put32(h + 44, uint32_t(m_fatChain.size()));
    put32(h + 48, m_dirChain.front());
    put32(h + 60, m_miniFatChain.empty() ? EndOfChain : m_miniFatChain.front());
    put32(h + 64, uint32_t(m_miniFatChain.size()));
    put32(h + 68, m_difatChain.empty() ? EndOfChain : m_difatChain.front());
    put32(h + 72, uint32_t(m_difatChain.size()));
    for (int i = 0; i < HeaderDifatCount; ++i)
        put32(h + 76 + 4 * i, size_t(i) < m_fatChain.size() ? m_fatChain[size_t(i)] : FreeSect);
}

// Joins writes to consecutive sectors: sectors 7, 8 and 9 become one run of 1536 bytes starting at
// 7, and sector 11 begins another.
void Planner::collectRuns()
{
    for (auto& [sector, bytes] : m_writes) {
        if (!m_out.runs.empty()) {
            SectorRun& last = m_out.runs.back();
            if (last.first + uint32_t(last.bytes.size() / SectorSize) == sector) {
                last.bytes += bytes;
                continue;
            }
        }
        m_out.runs.push_back({ sector, bytes });
    }
}

// On failure `out` may be partly filled, so its contents count only with S_OK.
HRESULT Planner::run()
{
    if (m_old.sectorCount == 0 || m_old.dirSectors.empty() || m_old.used.size() != m_old.sectorCount)
        return E_FAIL;
    HRESULT hr = assignSlots();
    if (Failed(hr))
        return hr;
    // The working tables start as copies of the committed ones, and new sectors are numbered from
    // the old end.
    m_fat = m_old.fat;
    m_used = m_old.used;
    m_end = m_old.sectorCount;
    m_miniFat = m_old.miniFat;
    m_miniUsed = m_old.miniUsed;
    m_miniCount = uint32_t(sectorsFor(m_old.miniStreamSize, MiniSectorSize));
    m_miniUsed.resize(m_miniCount, 0);
    m_mini = m_old.miniStream;

    keepOrFreeStreams();
    for (uint32_t id = 1; id < m_byId.size(); ++id)
        if (m_byId[id] && m_byId[id]->isStream() && !(id < m_retained.size() && m_retained[id]))
            placeStream(id);
    placeMiniStream();
    placeDirectory();
    placeMiniFat();
    placeFat();
    // The limits can be tested only now, when the FAT has taken its last sector. The added one is
    // the header, and the mini stream may not exceed 2 GiB.
    if (int64_t(m_end + 1) * SectorSize > MaxFileSize || m_dir[0].size > 0x80000000ULL)
        return STG_E_MEDIUMFULL;
    makeHeader();
    collectRuns();

    Layout& l = m_out.layout;
    std::memcpy(l.header, m_out.header.constData(), HeaderSize);
    l.sectorCount = std::max(m_old.sectorCount, m_end);
    m_used.resize(l.sectorCount, 0);
    l.fat = std::move(m_fat);
    l.fatSectors = m_fatChain;
    l.difatSectors = m_difatChain;
    l.dirSectors = m_dirChain;
    l.miniFatSectors = m_miniFatChain;
    l.miniFat = std::move(m_miniFat);
    l.miniStreamSectors = m_miniChain;
    l.miniStreamSize = m_dir[0].size;
    l.miniStream = m_mini;
    l.miniUsed = std::move(m_miniUsed);
    l.miniUsed.resize(size_t(sectorsFor(l.miniStreamSize, MiniSectorSize)), 0);
    l.liveSlots.assign(m_byId.size(), 0);
    // Lists every occupied slot, the root and storages included. The start is of use for streams
    // only; adopt() ignores it for the others.
    for (uint32_t id = 0; id < m_byId.size(); ++id) {
        if (!m_byId[id])
            continue;
        l.liveSlots[id] = 1;
        m_out.placed.push_back({ m_byId[id], id, uint32_t(m_dir[id].start) });
    }
    m_out.freeBytes = int64_t(std::count(m_used.begin(), m_used.end(), uint8_t(0))) * SectorSize;
    l.used = std::move(m_used);
    // The header takes the place of one sector before sector 0, so 9 sectors make a file of 5120
    // bytes.
    m_out.fileSize = int64_t(l.sectorCount + 1) * SectorSize;
    return S_OK;
}

} // namespace

int64_t Update::writtenBytes() const
{
    int64_t n = header.size();
    for (const SectorRun& r : runs)
        n += r.bytes.size();
    return n;
}

// Makes the planned places the entries' stored ones, to be called once the update has been
// written. It follows the entry pointers collected by the plan and takes the data as it is now, so
// the tree must not change between planUpdate() and this call. storedData shares its buffer with
// data until one of them is modified.
void Update::adopt()
{
    for (const Placed& p : placed) {
        p.entry->storedId = p.id;
        if (p.entry->isStream()) {
            p.entry->storedStart = p.start;
            p.entry->storedData = p.entry->data;
        }
    }
}

// `out` is cleared first, so `committed` must not be the layout inside it.
HRESULT planUpdate(Entry& root, const Layout& committed, Update& out)
{
    out = Update {};
    return Planner(root, committed, out).run();
}

// Copies slots and starts from `written`, a tree of the same shape, to `root`. Children are paired
// by position, so both trees need the same order. Kinds, keys and child counts are compared,
// stream bytes are not; the caller must know that they match.
bool adoptPlaces(Entry& root, const Entry& written)
{
    std::vector<std::pair<Entry*, const Entry*>> todo { { &root, &written } };
    std::vector<std::pair<Entry*, const Entry*>> pairs;
    while (!todo.empty()) {
        auto [mine, theirs] = todo.back();
        todo.pop_back();
        if (mine->kind != theirs->kind || mine->key != theirs->key || mine->children.size() != theirs->children.size())
            return false;
        pairs.push_back({ mine, theirs });
        for (size_t i = 0; i < mine->children.size(); ++i)
            todo.push_back({ mine->children[i].get(), theirs->children[i].get() });
    }
    // Starts only when the whole tree has matched, so a false result leaves `root` untouched.
    for (auto [mine, theirs] : pairs) {
        mine->storedId = theirs->storedId;
        mine->storedStart = theirs->storedStart;
        // Taken from our own data, as `written` may have been read without its stream bytes.
        mine->storedData = mine->isStream() ? mine->data : QByteArray();
    }
    return true;
}

} // namespace vmo::cfb
