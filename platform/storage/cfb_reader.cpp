/*
 * Parses the bytes of a compound file into a tree of entries, or only checks them, and can hand
 * over where the structures lie for changes in place. Reader::run goes in a fixed order, since
 * later steps need the earlier ones: header, FAT, directory chain, mini FAT, mini stream, then the
 * directory tree with the stream data. A sector is claimed in m_claimed when a structure takes it,
 * and a second claim fails, which rules out loops and shared sectors at once. read() wraps one run
 * and then moves the tables out through takeLayout. usedExtent stands apart: it reads header and
 * FAT through a callback to find where the last sector in use ends.
 */
#include "platform/storage/cfb_reader.h"

#include "platform/storage/cfb_format.h"

#include <algorithm>
#include <cstring>

namespace vmo::cfb {
namespace {

constexpr int MaxDepth = 1024;

class Reader {
public:
    // Keeps a view only: `bytes` must stay alive through run and takeLayout.
    Reader(QByteArrayView bytes, ReadMode mode)
        : m_data(reinterpret_cast<const uint8_t*>(bytes.data()))
        , m_size(bytes.size())
        , m_mode(mode)
    {
    }

    HRESULT run(std::unique_ptr<Entry>& out);
    void takeLayout(Layout& layout);
    QString why;

private:
    HRESULT fail(HRESULT hr, const char* text)
    {
        why = QString::fromLatin1(text);
        return hr;
    }
    HRESULT corrupt(const char* text) { return fail(STG_E_DOCFILECORRUPT, text); }

    // Sector 0 follows the header, which fills one whole sector: with 512-byte sectors, sector 3
    // starts at 4 * 512 = 2048. Nothing is checked here, so `id` must have been claimed first.
    const uint8_t* sector(uint32_t id) const { return m_data + int64_t(id + 1) * m_sectorSize; }
    // Takes a sector for one structure. Since it refuses a number that is out of range or already
    // taken, the end and free markers included, a chain walk ends after at most m_sectorCount
    // steps.
    bool claim(uint32_t id)
    {
        if (id >= m_sectorCount || m_claimed[id])
            return false;
        m_claimed[id] = 1;
        return true;
    }
    // FreeSect for a sector the FAT does not cover; as no sector has that number, the next claim
    // fails.
    uint32_t next(uint32_t id) const { return id < m_fat.size() ? m_fat[id] : FreeSect; }

    // Follows a chain to its end, claiming each sector.
    HRESULT walkToEnd(uint32_t start, std::vector<uint32_t>& out, const char* what);
    // Follows exactly `count` sectors of a chain, claiming each.
    HRESULT walkCount(uint32_t start, uint64_t count, std::vector<uint32_t>& out);
    HRESULT readHeader();
    HRESULT readFat();
    // Claims a stream's sectors; with e and in Full mode, keeps its bytes in e.
    HRESULT readStreamData(Entry* e, uint32_t start, uint64_t size);
    HRESULT readTree(Entry& root);
    // CheckOnly: the names of each storage's elements, upper-cased into one pool, checked
    // for duplicates without an element object each.
    struct Named {
        uint32_t parent;
        // An offset, not a pointer: m_keys may grow past its reserved 8 units per entry and move.
        uint32_t offset;
        uint32_t length;
    };
    QStringView keyOf(const Named& n) const { return QStringView(m_keys.data() + n.offset, qsizetype(n.length)); }
    HRESULT checkNames(const std::vector<Named>& names, size_t entryCount) const;

    const uint8_t* m_data;
    int64_t m_size;
    ReadMode m_mode;
    uint32_t m_sectorSize = 512;
    bool m_v3 = true;
    uint32_t m_sectorCount = 0;
    std::vector<uint8_t> m_claimed;
    std::vector<uint32_t> m_fat;
    std::vector<uint32_t> m_dirSectors;
    std::vector<uint32_t> m_fatSectors;
    std::vector<uint32_t> m_difatSectors;
    std::vector<uint32_t> m_miniFatSectors;
    std::vector<uint8_t> m_visited;
    std::vector<uint32_t> m_miniFat;
    std::vector<uint32_t> m_miniStreamSectors;
    uint64_t m_miniStreamSize = 0;
    std::vector<uint8_t> m_miniClaimed;
    std::vector<char16_t> m_keys;
};

HRESULT Reader::walkToEnd(uint32_t start, std::vector<uint32_t>& out, const char* what)
{
    uint32_t cur = start;
    while (cur != EndOfChain) {
        if (!claim(cur)) {
            why = QStringLiteral("%1 chain: sector %2 out of range or reused").arg(QLatin1String(what)).arg(cur);
            return STG_E_DOCFILECORRUPT;
        }
        out.push_back(cur);
        cur = next(cur);
    }
    return S_OK;
}

HRESULT Reader::walkCount(uint32_t start, uint64_t count, std::vector<uint32_t>& out)
{
    // Checked before reserve, so that a wrong size cannot ask for more elements than the file has
    // sectors.
    if (count > m_sectorCount)
        return corrupt("stream longer than the file");
    out.reserve(size_t(count));
    uint32_t cur = start;
    // A chain that ends early runs into EndOfChain, which claim refuses like any number out of
    // range.
    for (uint64_t i = 0; i < count; ++i) {
        if (!claim(cur))
            return corrupt("stream chain: sector out of range, reused or ended early");
        out.push_back(cur);
        cur = next(cur);
    }
    return S_OK;
}

HRESULT Reader::readHeader()
{
    if (m_size < 8 || std::memcmp(m_data, Signature, 8) != 0)
        return fail(STG_E_FILEALREADYEXISTS, "not a compound file");
    if (m_size < HeaderSize)
        return corrupt("truncated header");
    if (m_size > MaxFileSize)
        return fail(STG_E_INSUFFICIENTMEMORY, "file too large");
    const uint16_t major = get16(m_data + 26);
    const uint16_t byteOrder = get16(m_data + 28);
    const uint16_t shift = get16(m_data + 30);
    const uint16_t miniShift = get16(m_data + 32);
    if (byteOrder != 0xFFFE)
        return fail(STG_E_INVALIDHEADER, "bad byte order mark");
    if (major == 3 && shift == 9)
        m_v3 = true;
    else if (major == 4 && shift == 12)
        m_v3 = false;
    else
        return fail(STG_E_INVALIDHEADER, "unsupported version or sector size");
    if (miniShift != 6 || get32(m_data + 56) != MiniStreamCutoff)
        return fail(STG_E_INVALIDHEADER, "unsupported mini stream parameters");
    m_sectorSize = 1u << shift;
    // The header's sector is taken off and a partial sector at the end does not count: 2148 bytes
    // give (2148 - 512) / 512 = 3. With no whole sector the count is 0, and readFat then refuses
    // whatever FAT count the header gives.
    m_sectorCount = m_size < m_sectorSize ? 0 : uint32_t(std::min<int64_t>((m_size - m_sectorSize) / m_sectorSize, MaxRegSect));
    m_claimed.assign(m_sectorCount, 0);
    return S_OK;
}

HRESULT Reader::readFat()
{
    const uint32_t fatCount = get32(m_data + 44);
    const uint32_t difatCount = get32(m_data + 72);
    // Every FAT sector needs a sector of its own, so this also bounds the size of m_fat.
    if (fatCount == 0 || fatCount > m_sectorCount)
        return corrupt("bad FAT sector count");
    if (difatCount > m_sectorCount)
        return corrupt("bad DIFAT sector count");
    std::vector<uint32_t> fatSectors;
    fatSectors.reserve(fatCount);
    for (int i = 0; i < HeaderDifatCount && fatSectors.size() < fatCount; ++i)
        fatSectors.push_back(get32(m_data + 76 + 4 * i));
    uint32_t difat = get32(m_data + 68);
    const uint32_t perDifat = m_sectorSize / 4 - 1;
    // The header lists up to 109 FAT sectors. With 512-byte sectors each DIFAT sector adds up to
    // 127 and keeps the next one's number in its last four bytes, so a FAT of 300 sectors needs
    // two: 109 + 127 + 64.
    for (uint32_t n = 0; fatSectors.size() < fatCount; ++n) {
        if (n >= difatCount || !claim(difat))
            return corrupt("DIFAT chain: sector out of range, reused or too short");
        m_difatSectors.push_back(difat);
        const uint8_t* s = sector(difat);
        for (uint32_t i = 0; i < perDifat && fatSectors.size() < fatCount; ++i)
            fatSectors.push_back(get32(s + 4 * i));
        difat = get32(s + 4 * perDifat);
    }
    const uint32_t perFat = m_sectorSize / 4;
    m_fat.resize(size_t(fatCount) * perFat);
    for (uint32_t i = 0; i < fatCount; ++i) {
        const uint32_t id = fatSectors[i];
        if (!claim(id))
            return corrupt("FAT sector out of range or reused");
        const uint8_t* s = sector(id);
        // The place i in the list matters: it makes entry k here stand for sector i * perFat + k.
        for (uint32_t k = 0; k < perFat; ++k)
            m_fat[size_t(i) * perFat + k] = get32(s + 4 * k);
    }
    m_fatSectors = std::move(fatSectors);
    return S_OK;
}

HRESULT Reader::readStreamData(Entry* e, uint32_t start, uint64_t size)
{
    // An empty stream holds no sector, and its `start` is not looked at.
    if (size == 0)
        return S_OK;
    // Without `keep` the chain is still walked and claimed, so a check finds the same chain faults
    // as a full read.
    const bool keep = e && m_mode == ReadMode::Full;
    if (keep)
        e->data.resize(qsizetype(size));
    uint8_t* out = keep ? reinterpret_cast<uint8_t*>(e->data.data()) : nullptr;
    // Short streams live in the mini stream, in units of 64 bytes: 100 bytes take two mini
    // sectors, and only 36 bytes are copied from the second.
    if (size < MiniStreamCutoff) {
        const uint64_t miniCount = (m_miniStreamSize + MiniSectorSize - 1) / MiniSectorSize;
        uint32_t cur = start;
        for (uint64_t done = 0; done < size; done += MiniSectorSize) {
            // Mini sectors have claims of their own. A number below miniCount also has its host
            // sector in m_miniStreamSectors, since run walked enough sectors for the whole mini
            // stream.
            if (cur >= miniCount || cur >= m_miniFat.size() || m_miniClaimed[cur])
                return corrupt("mini stream chain: sector out of range, reused or ended early");
            m_miniClaimed[cur] = 1;
            if (keep) {
                const uint64_t offset = uint64_t(cur) * MiniSectorSize;
                // With 512-byte sectors, mini sector 10 has offset 640 and so lies in element 1 of
                // the list, 128 bytes in.
                const uint32_t host = m_miniStreamSectors[size_t(offset / m_sectorSize)];
                const uint64_t n = std::min<uint64_t>(MiniSectorSize, size - done);
                std::memcpy(out + done, sector(host) + offset % m_sectorSize, size_t(n));
            }
            cur = m_miniFat[cur];
        }
        return S_OK;
    }
    std::vector<uint32_t> chain;
    HRESULT hr = walkCount(start, (size + m_sectorSize - 1) / m_sectorSize, chain);
    if (Failed(hr))
        return hr;
    if (keep) {
        uint64_t done = 0;
        for (uint32_t id : chain) {
            const uint64_t n = std::min<uint64_t>(m_sectorSize, size - done);
            std::memcpy(out + done, sector(id), size_t(n));
            done += n;
        }
    }
    return S_OK;
}

HRESULT Reader::checkNames(const std::vector<Named>& names, size_t entryCount) const
{
    // Grouped by storage first (a counting sort; parents are directory slots), then each
    // storage's few names sorted.
    std::vector<uint32_t> first(entryCount + 1, 0);
    // Counts go one place up so that the sums below turn first[p] into where storage p begins.
    // Parents 0, 2, 0 among three entries count as 0 2 0 1 and sum to 0 2 2 3: storage 0 has
    // places 0 and 1, storage 1 none, storage 2 place 2.
    for (const Named& n : names)
        ++first[n.parent + 1];
    for (size_t p = 1; p <= entryCount; ++p)
        first[p] += first[p - 1];
    std::vector<uint32_t> order(names.size());
    std::vector<uint32_t> next(first.begin(), first.end() - 1);
    for (uint32_t i = 0; i < names.size(); ++i)
        order[next[names[i].parent]++] = i;
    const auto less = [&](uint32_t a, uint32_t b) { return compareKeys(keyOf(names[a]), keyOf(names[b])) < 0; };
    for (size_t p = 0; p < entryCount; ++p) {
        const auto from = order.begin() + first[p], to = order.begin() + first[p + 1];
        if (to - from < 2)
            continue;
        std::sort(from, to, less);
        for (auto it = from + 1; it != to; ++it)
            if (compareKeys(keyOf(names[*(it - 1)]), keyOf(names[*it])) == 0)
                return STG_E_DOCFILECORRUPT;
    }
    return S_OK;
}

HRESULT Reader::readTree(Entry& root)
{
    // Building makes an Entry per element, and only Full also copies stream bytes. CheckOnly makes
    // none and tells storages apart by directory slot.
    const bool build = m_mode != ReadMode::CheckOnly;
    const uint32_t entriesPerSector = m_sectorSize / DirEntrySize;
    const uint64_t entryCount = uint64_t(m_dirSectors.size()) * entriesPerSector;
    auto entryAt = [&](uint32_t id) {
        return sector(m_dirSectors[id / entriesPerSector]) + (id % entriesPerSector) * DirEntrySize;
    };
    std::vector<uint8_t>& visited = m_visited;
    visited.assign(size_t(entryCount), 0);
    // Slot 0 is the root, so no link may lead back to it; it exists, as run refused an empty
    // directory.
    visited[0] = 1;
    struct Item {
        uint32_t id;
        Entry* parent;     // when building
        uint32_t parentId; // when checking
        int depth;
    };
    std::vector<Item> todo;
    std::vector<Named> names;
    if (!build) { // bounded by the directory's bytes, which are in memory already
        names.reserve(size_t(entryCount));
        m_keys.reserve(size_t(entryCount) * 8);
    }
    const uint32_t rootChild = get32(entryAt(0) + 76);
    if (rootChild != NoStream)
        todo.push_back({ rootChild, &root, 0, 1 });
    std::vector<Entry*> storages { &root };
    while (!todo.empty()) {
        const Item item = todo.back();
        todo.pop_back();
        // A slot reached twice is refused, which ends loops among the links. Siblings stay on one
        // level and only `child` goes deeper, so a lopsided sibling tree does not count against
        // MaxDepth.
        if (item.id >= entryCount || visited[item.id])
            return corrupt("directory: entry index out of range or visited twice");
        visited[item.id] = 1;
        const uint8_t* d = entryAt(item.id);
        const uint16_t nameBytes = get16(d + 64);
        const uint8_t type = d[66];
        // Bytes with the terminating zero: 1 to 31 units make 4 to 64.
        if (nameBytes < 4 || nameBytes > 64 || nameBytes % 2 != 0)
            return corrupt("directory: bad name length");
        if (type != TypeStorage && type != TypeStream)
            return corrupt("directory: bad object type");
        const int nameUnits = nameBytes / 2 - 1;
        const uint32_t left = get32(d + 68), right = get32(d + 72), child = get32(d + 76);
        if (left != NoStream)
            todo.push_back({ left, item.parent, item.parentId, item.depth });
        if (right != NoStream)
            todo.push_back({ right, item.parent, item.parentId, item.depth });
        Entry* self = nullptr;
        if (build) {
            auto e = std::make_unique<Entry>();
            QString name(nameUnits, Qt::Uninitialized);
            char16_t* u = reinterpret_cast<char16_t*>(name.data());
            for (int i = 0; i < nameUnits; ++i)
                u[i] = get16(d + 2 * i);
            e->setName(name);
            e->kind = type == TypeStorage ? Entry::Kind::Storage : Entry::Kind::Stream;
            if (type == TypeStorage) { // streams have no class, state or times
                e->clsid = Guid::fromBytes(d + 80);
                e->stateBits = get32(d + 96);
                e->created = get64(d + 100);
                e->modified = get64(d + 108);
            }
            self = e.get();
            e->parent = item.parent;
            e->storedId = item.id;
            // Appended as met; until the sort at the end, Entry::find and insert would go astray
            // here. item.parent stays valid, since entries live on the heap and only the vectors
            // of pointers grow.
            item.parent->children.push_back(std::move(e));
        } else {
            // The key's offset is the pool's size before its units are added, so this must come
            // before the loop.
            names.push_back({ item.parentId, uint32_t(m_keys.size()), uint32_t(nameUnits) });
            for (int i = 0; i < nameUnits; ++i)
                m_keys.push_back(collationUnit(get16(d + 2 * i)));
        }
        if (type == TypeStream) {
            if (child != NoStream)
                return corrupt("directory: stream with children");
            // Version 3 writers may leave garbage in the high half of the size.
            const uint64_t size = m_v3 ? get32(d + 120) : get64(d + 120);
            if (size > uint64_t(MaxStreamSize))
                return corrupt("stream too large");
            const uint32_t start = get32(d + 116);
            HRESULT hr = readStreamData(self, start, size);
            if (Failed(hr))
                return hr;
            if (self) {
                self->storedStart = start;
                self->storedData = self->data;
            }
        } else {
            if (item.depth >= MaxDepth)
                return corrupt("storages nested too deep");
            if (self)
                storages.push_back(self);
            if (child != NoStream)
                todo.push_back({ child, self, item.id, item.depth + 1 });
        }
    }
    if (!build)
        return Failed(checkNames(names, size_t(entryCount))) ? corrupt("directory: two elements of one name") : S_OK;
    // The order of the links in the file is not relied on. Sorting sets up the order Entry::find
    // needs and brings equal names side by side.
    for (Entry* s : storages) {
        auto& c = s->children;
        std::sort(c.begin(), c.end(), [](const auto& a, const auto& b) { return compareKeys(a->key, b->key) < 0; });
        for (size_t i = 1; i < c.size(); ++i)
            if (compareKeys(c[i - 1]->key, c[i]->key) == 0)
                return corrupt("directory: two elements of one name");
    }
    return S_OK;
}

HRESULT Reader::run(std::unique_ptr<Entry>& out)
{
    HRESULT hr = readHeader();
    if (Succeeded(hr))
        hr = readFat();
    if (Succeeded(hr))
        hr = walkToEnd(get32(m_data + 48), m_dirSectors, "directory");
    if (Failed(hr))
        return hr;
    if (m_dirSectors.empty())
        return corrupt("no directory");
    const uint8_t* rootEntry = sector(m_dirSectors[0]);
    if (rootEntry[66] != TypeRoot)
        return corrupt("first directory entry is not the root");

    const uint32_t firstMiniFat = get32(m_data + 60);
    std::vector<uint32_t>& miniFatSectors = m_miniFatSectors;
    if (get32(m_data + 64) != 0 || firstMiniFat != EndOfChain) {
        // Both markers mean that there is no mini FAT; m_miniFat is then empty, and a non-empty
        // stream below 4096 bytes is refused.
        if (firstMiniFat != EndOfChain && firstMiniFat != FreeSect) {
            hr = walkToEnd(firstMiniFat, miniFatSectors, "mini FAT");
            if (Failed(hr))
                return hr;
        }
    }
    m_miniFat.reserve(miniFatSectors.size() * (m_sectorSize / 4));
    for (uint32_t id : miniFatSectors)
        for (uint32_t k = 0; k < m_sectorSize / 4; ++k)
            m_miniFat.push_back(get32(sector(id) + 4 * k));

    m_miniStreamSize = m_v3 ? get32(rootEntry + 120) : get64(rootEntry + 120);
    if (m_miniStreamSize > uint64_t(m_sectorCount) * m_sectorSize)
        return corrupt("mini stream larger than the file");
    if (m_miniStreamSize > 0) {
        hr = walkCount(get32(rootEntry + 116), (m_miniStreamSize + m_sectorSize - 1) / m_sectorSize, m_miniStreamSectors);
        if (Failed(hr))
            return hr;
    }
    // One flag per mini sector, a partial last one included; needed before readTree, which claims
    // them.
    m_miniClaimed.assign(size_t((m_miniStreamSize + MiniSectorSize - 1) / MiniSectorSize), 0);

    // The root comes from slot 0 but takes its name from makeRoot, not from the file. The start
    // and size in that slot describe the mini stream, not data of its own.
    auto root = makeRoot();
    root->storedId = 0;
    root->clsid = Guid::fromBytes(rootEntry + 80);
    root->stateBits = get32(rootEntry + 96);
    root->created = get64(rootEntry + 100);
    root->modified = get64(rootEntry + 108);
    hr = readTree(*root);
    if (Failed(hr))
        return hr;
    // Set last: on any failure the caller's pointer is as it was.
    out = std::move(root);
    return S_OK;
}

// Call once, after a run that succeeded: the tables are moved out.
void Reader::takeLayout(Layout& layout)
{
    layout = Layout {};
    // With 4096-byte sectors the layout stays empty, sectorCount 0.
    if (m_sectorSize != 512)
        return;
    std::memcpy(layout.header, m_data, HeaderSize);
    layout.sectorCount = m_sectorCount;
    layout.fat = std::move(m_fat);
    layout.fatSectors = std::move(m_fatSectors);
    layout.difatSectors = std::move(m_difatSectors);
    layout.dirSectors = std::move(m_dirSectors);
    layout.miniFatSectors = std::move(m_miniFatSectors);
    layout.miniFat = std::move(m_miniFat);
    layout.miniStreamSectors = std::move(m_miniStreamSectors);
    layout.miniStreamSize = m_miniStreamSize;
    // The bytes are copied, so the layout can outlive the file's buffer.
    layout.directory.reserve(qsizetype(layout.dirSectors.size()) * 512);
    for (uint32_t id : layout.dirSectors)
        layout.directory.append(reinterpret_cast<const char*>(sector(id)), 512);
    layout.miniStream.reserve(qsizetype(layout.miniStreamSectors.size()) * 512);
    for (uint32_t id : layout.miniStreamSectors)
        layout.miniStream.append(reinterpret_cast<const char*>(sector(id)), 512);
    layout.used = std::move(m_claimed);
    layout.miniUsed = std::move(m_miniClaimed);
    layout.liveSlots = std::move(m_visited);
}

} // namespace

// Returns the end of the last sector in use, reading only the header, DIFAT and FAT through
// `readAt`. When the signature, version or FAT count rules the file out, it returns the header's
// length, or the file's when that is shorter.
int64_t usedExtent(int64_t fileSize, const std::function<bool(int64_t offset, uint8_t* out, size_t length)>& readAt)
{
    const int64_t headerOnly = std::min<int64_t>(fileSize, HeaderSize);
    uint8_t h[HeaderSize];
    if (fileSize < HeaderSize || !readAt(0, h, HeaderSize) || std::memcmp(h, Signature, 8) != 0)
        return headerOnly;
    const uint16_t major = get16(h + 26), shift = get16(h + 30);
    if (!((major == 3 && shift == 9) || (major == 4 && shift == 12)))
        return headerOnly;
    const uint32_t sectorSize = 1u << shift;
    if (fileSize > MaxFileSize || fileSize < int64_t(sectorSize))
        return headerOnly; // read() refuses these from the header alone
    const uint32_t sectorCount = uint32_t(std::min<int64_t>((fileSize - sectorSize) / sectorSize, MaxRegSect));
    const uint32_t fatCount = get32(h + 44), difatCount = get32(h + 72);
    if (fatCount == 0 || fatCount > sectorCount || difatCount > sectorCount)
        return headerOnly;
    const auto sectorOffset = [sectorSize](uint32_t id) { return int64_t(id + 1) * sectorSize; };

    // Where the FAT lies: the header's list, then the DIFAT chain. Sectors that cannot be
    // read are left to read() to report.
    int64_t lastUsed = -1;
    std::vector<uint32_t> fatSectors;
    for (int i = 0; i < HeaderDifatCount && fatSectors.size() < fatCount; ++i)
        fatSectors.push_back(get32(h + 76 + 4 * i));
    std::vector<uint8_t> buffer(sectorSize);
    uint32_t difat = get32(h + 68);
    const uint32_t perDifat = sectorSize / 4 - 1;
    // difatCount bounds the loop, so a chain that runs in a circle ends as well.
    for (uint32_t n = 0; n < difatCount && fatSectors.size() < fatCount && difat < sectorCount; ++n) {
        if (!readAt(sectorOffset(difat), buffer.data(), sectorSize))
            break;
        lastUsed = std::max<int64_t>(lastUsed, difat);
        for (uint32_t i = 0; i < perDifat && fatSectors.size() < fatCount; ++i)
            fatSectors.push_back(get32(buffer.data() + 4 * i));
        difat = get32(buffer.data() + 4 * perDifat);
    }
    const uint32_t perFat = sectorSize / 4;
    for (size_t i = 0; i < fatSectors.size(); ++i) {
        const uint32_t id = fatSectors[i];
        // A skipped sector still counts in i, so the numbers derived from later ones stay right.
        if (id >= sectorCount || !readAt(sectorOffset(id), buffer.data(), sectorSize))
            continue;
        lastUsed = std::max<int64_t>(lastUsed, id);
        // An entry that is not free marks sector i * perFat + k: with 512-byte sectors, k = 5 in
        // the second FAT sector is sector 133.
        for (uint32_t k = 0; k < perFat; ++k)
            if (get32(buffer.data() + 4 * k) != FreeSect)
                lastUsed = std::max<int64_t>(lastUsed, int64_t(i) * perFat + k);
    }
    // The start of the next sector is the end of this one: lastUsed 9 gives 11 * 512 = 5632.
    // Entries for sectors behind the file's end are cut to sectorCount, and -1, nothing found,
    // leaves just the header's sector.
    return std::min(fileSize, sectorOffset(uint32_t(std::min<int64_t>(lastUsed + 1, sectorCount))));
}

HRESULT read(QByteArrayView bytes, std::unique_ptr<Entry>& root, ReadMode mode, QString* why, Layout* layout)
{
    Reader r(bytes, mode);
    const HRESULT hr = r.run(root);
    // Only after a run that succeeded: on failure the caller's layout stays as it was.
    if (layout && Succeeded(hr))
        r.takeLayout(*layout);
    if (why)
        *why = r.why;
    return hr;
}

} // namespace vmo::cfb
