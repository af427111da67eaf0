/*
 * Finds a version block inside an ELF image, decodes it, answers path queries on it, and can also
 * write such a block. A file's bytes pass from fromFile to fromElf, which locates the section, and
 * on to fromSection, which copies the fixed fields, translations and strings into the object.
 * Queries read those copies, so the source bytes may go away once parsing ends. A query succeeds
 * only when the status is Ok. buildSection and fromSection share one byte layout and must change
 * together.
 */
#include "platform/base/version_info.h"

#include <QFile>

#include <cstring>

namespace vmo {

namespace {

// The terminating zero belongs to the magic: sizeof Magic is 8, and all 8 bytes are compared and
// written.
const char Magic[8] = { 'V', 'M', 'O', 'V', 'E', 'R', 'I', '\0' };
// sizeof SectionName is 17, the 16 visible characters plus the terminator, and the section search
// relies on that extra byte.
constexpr char SectionName[] = ".velmora.verinfo";
// Thirteen 32-bit fields, 13 × 4 = 52 bytes.
constexpr qsizetype FixedSize = 52;
// 8 bytes of magic, two 16-bit numbers and the 32-bit total: 8 + 2 + 2 + 4 = 16.
constexpr qsizetype HeaderSize = 16;

// Bounds-checked little- or big-endian reads from a byte view.
class Reader {
public:
    Reader(QByteArrayView data, bool bigEndian = false) : m_data(data), m_big(bigEndian) { }
    bool has(uint64_t offset, uint64_t size) const
    {
        // Written as a subtraction because offset + size could wrap around in 64 bits. With 100
        // bytes of data, offset 90 and size 20 fail since 20 > 10, while offset 100 with size 0
        // passes.
        return offset <= uint64_t(m_data.size()) && size <= uint64_t(m_data.size()) - offset;
    }
    bool u8(uint64_t off, uint8_t& v) const
    {
        if (!has(off, 1))
            return false;
        v = uint8_t(m_data[qsizetype(off)]);
        return true;
    }
    template <class T>
    bool get(uint64_t off, T& v) const
    {
        if (!has(off, sizeof(T)))
            return false;
        uint64_t r = 0;
        for (size_t i = 0; i < sizeof(T); ++i) {
            // Bytes are taken from the most significant down, so the index runs forward for
            // big-endian and backward for little-endian data. The little-endian bytes 34 12 are
            // visited as 12, 34 and give 0x1234.
            const uint64_t b = uint8_t(m_data[qsizetype(off + (m_big ? i : sizeof(T) - 1 - i))]);
            r = (r << 8) | b;
        }
        v = T(r);
        return true;
    }
    // Does no check of its own: the caller must have had a true answer from has() for the same
    // range. The result points into the viewed data and copies nothing.
    QByteArrayView slice(uint64_t off, uint64_t size) const { return m_data.sliced(qsizetype(off), qsizetype(size)); }

private:
    QByteArrayView m_data;
    bool m_big;
};

void put16(QByteArray& b, uint16_t v)
{
    b.append(char(v & 0xFF));
    b.append(char(v >> 8));
}

void put32(QByteArray& b, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.append(char((v >> (8 * i)) & 0xFF));
}

// The section header fields needed here, wide enough for both ELF classes; 32-bit offsets and
// sizes are widened into them.
struct ElfSection {
    uint64_t offset = 0, size = 0;
    uint32_t type = 0;
};

// Finds the version section in an ELF image. Returns NoVersionInfo for files that are not
// ELF or have no such section, CannotRead for headers that point outside the file.
VersionInfo::Status findSection(QByteArrayView file, QByteArrayView& section)
{
    // The length test also guarantees that the class and byte-order bytes read next, at 4 and 5,
    // exist.
    if (file.size() < 16 || std::memcmp(file.data(), "\x7f" "ELF", 4) != 0)
        return VersionInfo::Status::NoVersionInfo;
    const uint8_t cls = uint8_t(file[4]), data = uint8_t(file[5]);
    if ((cls != 1 && cls != 2) || (data != 1 && data != 2))
        return VersionInfo::Status::CannotRead;
    const bool is64 = cls == 2;
    const Reader r(file, data == 2);
    uint64_t shoff = 0;
    uint16_t shentsize = 0, shnum16 = 0, shstrndx16 = 0;
    bool ok;
    // The two ELF classes keep the same header fields at different offsets, and the section table
    // offset is 8 bytes wide in one and 4 in the other.
    if (is64) {
        ok = r.get(0x28, shoff) && r.get(0x3A, shentsize) && r.get(0x3C, shnum16) && r.get(0x3E, shstrndx16);
    } else {
        uint32_t off32 = 0;
        ok = r.get(0x20, off32) && r.get(0x2E, shentsize) && r.get(0x30, shnum16) && r.get(0x32, shstrndx16);
        shoff = off32;
    }
    if (!ok)
        return VersionInfo::Status::CannotRead;
    if (shoff == 0)
        return VersionInfo::Status::NoVersionInfo; // no section headers at all
    // The smallest section header of the class. Larger entries are accepted, because the table is
    // stepped through by shentsize and not by this value.
    const uint64_t minEntry = is64 ? 64 : 40;
    if (shentsize < minEntry)
        return VersionInfo::Status::CannotRead;
    auto readSection = [&](uint64_t index, uint32_t& name, ElfSection& s) -> bool {
        const uint64_t base = shoff + index * shentsize;
        if (!r.has(base, shentsize))
            return false;
        if (is64)
            return r.get(base, name) && r.get(base + 4, s.type) && r.get(base + 0x18, s.offset) && r.get(base + 0x20, s.size);
        uint32_t off = 0, size = 0;
        const bool good = r.get(base, name) && r.get(base + 4, s.type) && r.get(base + 0x10, off) && r.get(base + 0x14, size);
        s.offset = off;
        s.size = size;
        return good;
    };
    // Extended numbering: counts that do not fit 16 bits live in section 0.
    uint64_t shnum = shnum16, shstrndx = shstrndx16;
    // In this scheme a zero count means that the size field of section 0 holds the real count, and
    // a name table index of 0xFFFF means that its link field holds the real index.
    if (shnum == 0 || shstrndx == 0xFFFF) {
        uint32_t name = 0;
        ElfSection zero;
        uint32_t link = 0;
        if (!readSection(0, name, zero) || !r.get(shoff + (is64 ? 0x28 : 0x18), link))
            return VersionInfo::Status::CannotRead;
        if (shnum == 0)
            shnum = zero.size;
        if (shstrndx == 0xFFFF)
            shstrndx = link;
    }
    // Bounds the loop below by what the file could hold: a 6400-byte file with 64-byte entries has
    // room for at most 100. A count still zero is refused here too, since no index is below it.
    if (shnum > uint64_t(file.size()) / shentsize || shstrndx >= shnum)
        return VersionInfo::Status::CannotRead;
    uint32_t strName = 0;
    ElfSection strtab;
    if (!readSection(shstrndx, strName, strtab) || !r.has(strtab.offset, strtab.size))
        return VersionInfo::Status::CannotRead;
    const QByteArrayView names = r.slice(strtab.offset, strtab.size);
    for (uint64_t i = 0; i < shnum; ++i) {
        uint32_t name = 0;
        ElfSection s;
        if (!readSection(i, name, s))
            return VersionInfo::Status::CannotRead;
        // A section's name is an offset into the name table. A name with fewer than 17 bytes left
        // after it cannot match, so the section is skipped and the file is not rejected. The first
        // test keeps the subtraction from going below zero.
        if (name >= uint64_t(names.size()) || uint64_t(names.size()) - name < sizeof SectionName)
            continue;
        // Comparing the terminator as well keeps a longer name with the same beginning from
        // matching.
        if (std::memcmp(names.data() + name, SectionName, sizeof SectionName) != 0)
            continue;
        // A section of this type occupies no bytes in the file, so its offset and size describe
        // nothing that could be read.
        if (s.type == 8 /* SHT_NOBITS */ || !r.has(s.offset, s.size))
            return VersionInfo::Status::CannotRead;
        section = r.slice(s.offset, s.size);
        return VersionInfo::Status::Ok;
    }
    return VersionInfo::Status::NoVersionInfo;
}

} // namespace

// A missing or empty file counts as having no version info, whereas one that exists but does not
// open is CannotRead. The empty case must return before map(), as there is nothing to map.
VersionInfo VersionInfo::fromFile(const QString& fileName)
{
    VersionInfo v; // NoVersionInfo
    QFile f(fileName);
    if (!f.exists())
        return v;
    if (!f.open(QIODevice::ReadOnly)) {
        v.m_status = Status::CannotRead;
        return v;
    }
    if (f.size() == 0)
        return v;
    // Mapped read-only: nothing of the file is run or relocated.
    uchar* map = f.map(0, f.size());
    // Some files cannot be mapped; their contents are read into memory and parsed the same way.
    if (!map)
        return fromElf(f.readAll());
    // The parse must be complete before unmap. The result stays usable afterwards because
    // fromSection copies everything it keeps.
    VersionInfo result = fromElf(QByteArrayView(reinterpret_cast<const char*>(map), f.size()));
    f.unmap(map);
    return result;
}

VersionInfo VersionInfo::fromElf(QByteArrayView file)
{
    QByteArrayView section;
    const Status s = findSection(file, section);
    if (s != Status::Ok) {
        VersionInfo v;
        v.m_status = s;
        return v;
    }
    return fromSection(section);
}

VersionInfo VersionInfo::fromSection(QByteArrayView data)
{
    VersionInfo v;
    // Set before any parsing, so every early return reports damage. Parts decoded up to that point
    // stay in the object, so callers of fixed() or translations() should look at the status first.
    v.m_status = Status::CannotRead;
    const Reader r(data);
    uint16_t format = 0, count = 0;
    uint32_t total = 0;
    if (data.size() < HeaderSize || std::memcmp(data.data(), Magic, sizeof Magic) != 0)
        return v;
    if (!r.get(8, format) || !r.get(10, count) || !r.get(12, total) || format != 1 || total > uint64_t(data.size()) || total < HeaderSize)
        return v;
    // From here on the block's own size is the limit, not the section's: bytes after total are
    // ignored, and no field may reach into them.
    const Reader body(data.first(total));
    uint64_t off = HeaderSize;
    // The fixed part; a block too short for it has none (the caller decides what that means).
    if (body.has(off, FixedSize)) {
        FixedFileInfo f;
        // The order of these pointers is the order on disk and must match the list in
        // buildSection.
        uint32_t* fields[] = { &f.signature, &f.strucVersion, &f.fileVersionMS, &f.fileVersionLS, &f.productVersionMS,
            &f.productVersionLS, &f.fileFlagsMask, &f.fileFlags, &f.fileOS, &f.fileType, &f.fileSubtype, &f.fileDateMS,
            &f.fileDateLS };
        for (int i = 0; i < 13; ++i)
            body.get(off + uint64_t(4 * i), *fields[i]);
        // A wrong signature does not fail the parse. It leaves m_fixed empty, and a query for "\"
        // then returns false.
        if (f.signature == FixedFileInfo::Signature) {
            v.m_fixed = f;
            v.m_fixedBytes = body.slice(off, FixedSize).toByteArray();
        }
    }
    // Skipped even when the fixed part was absent. A 16-byte block with a count of 0 therefore
    // still ends as Ok, while with a count of 1 the next read fails.
    off += FixedSize;
    for (uint16_t i = 0; i < count; ++i) {
        Translation t;
        if (!body.get(off, t.language) || !body.get(off + 2, t.codePage))
            return v;
        v.m_translations.push_back(t);
        off += 4;
    }
    for (uint16_t i = 0; i < count; ++i) {
        uint32_t entries = 0;
        // An entry takes at least the 4 bytes of its two lengths, so a total of 100 allows no more
        // than 25 entries. This turns down an absurd count before the loop starts.
        if (!body.get(off, entries) || entries > uint64_t(total) / 4)
            return v;
        off += 4;
        std::vector<std::pair<QString, QString>> table;
        for (uint32_t e = 0; e < entries; ++e) {
            uint16_t kl = 0, vl = 0;
            if (!body.get(off, kl) || !body.get(off + 2, vl) || !body.has(off + 4, uint64_t(kl) + vl))
                return v;
            table.emplace_back(QString::fromUtf8(body.slice(off + 4, kl)), QString::fromUtf8(body.slice(off + 4 + kl, vl)));
            // A 3-byte key with a 5-byte value moves the offset by 4 + 3 + 5 = 12.
            off += 4 + uint64_t(kl) + vl;
        }
        v.m_strings.push_back(std::move(table));
    }
    v.m_status = Status::Ok;
    return v;
}

QString VersionInfo::errorText() const
{
    switch (m_status) {
    case Status::Ok: return QString();
    case Status::NoVersionInfo: return QStringLiteral("No Version Info Available.");
    case Status::CannotRead: return QStringLiteral("Cannot obtain version info.");
    }
    return QString();
}

bool VersionInfo::queryValue(const QString& path, QByteArray& out) const
{
    out.clear();
    if (!isValid())
        return false;
    if (path == u"\\") {
        if (!m_fixed)
            return false;
        out = m_fixedBytes;
        return true;
    }
    if (path.compare(u"\\VarFileInfo\\Translation", Qt::CaseInsensitive) == 0) {
        if (m_translations.empty())
            return false;
        // Each pair becomes four little-endian bytes: language 0x0409 with code page 1252 (0x04E4)
        // gives 09 04 E4 04.
        for (const Translation& t : m_translations) {
            put16(out, t.language);
            put16(out, t.codePage);
        }
        return true;
    }
    static const QString prefix = QStringLiteral("\\StringFileInfo\\");
    if (!path.startsWith(prefix, Qt::CaseInsensitive))
        return false;
    const QString rest = path.mid(prefix.size());
    const qsizetype slash = rest.indexOf(u'\\');
    // The language and code page must be exactly eight characters. What follows the backslash is
    // the key, which may itself contain backslashes.
    if (slash != 8)
        return false;
    bool ok = false;
    const uint32_t langCp = rest.left(8).toUInt(&ok, 16);
    if (!ok)
        return false;
    const QString key = rest.mid(9);
    // Translations and string tables are paired by position. If the key is not in one matching
    // table the search goes on, so a repeated translation is also looked at; the first matching
    // key wins.
    for (size_t i = 0; i < m_translations.size() && i < m_strings.size(); ++i) {
        if (m_translations[i].language != (langCp >> 16) || m_translations[i].codePage != (langCp & 0xFFFF))
            continue;
        for (const auto& [k, value] : m_strings[i])
            if (k.compare(key, Qt::CaseInsensitive) == 0) {
                out = value.toUtf8();
                return true;
            }
    }
    return false;
}

QString VersionInfo::stringValue(const QString& key) const
{
    if (m_translations.empty())
        return QString();
    // The upper-casing covers the whole prefix but not the key. queryValue still accepts it,
    // because it compares the prefix without regard to case.
    const Translation t = m_translations.front();
    const QString path = QStringLiteral("\\StringFileInfo\\%1%2\\")
                             .arg(t.language, 4, 16, QChar(u'0'))
                             .arg(t.codePage, 4, 16, QChar(u'0'))
                             .toUpper()
        + key;
    QByteArray bytes;
    return queryValue(path, bytes) ? QString::fromUtf8(bytes) : QString();
}

QString VersionInfo::versionText(uint32_t ms, uint32_t ls)
{
    const uint32_t a = ms >> 16, b = ms & 0xFFFF, c = ls >> 16, d = ls & 0xFFFF;
    if (ls == 0)
        return QStringLiteral("%1.%2").arg(a).arg(b);
    if (d == 0)
        return QStringLiteral("%1.%2.%3").arg(a).arg(b).arg(c);
    return QStringLiteral("%1.%2.%3.%4").arg(a).arg(b).arg(c).arg(d);
}

// The signature is written as given and is 0 by default, so the caller must set it to
// FixedFileInfo::Signature for fromSection to keep the fixed part.
QByteArray VersionInfo::buildSection(const FixedFileInfo& f, const std::vector<Strings>& tables)
{
    QByteArray b(Magic, sizeof Magic);
    put16(b, 1);
    put16(b, uint16_t(tables.size()));
    put32(b, 0); // size, patched below
    for (uint32_t x : { f.signature, f.strucVersion, f.fileVersionMS, f.fileVersionLS, f.productVersionMS, f.productVersionLS,
             f.fileFlagsMask, f.fileFlags, f.fileOS, f.fileType, f.fileSubtype, f.fileDateMS, f.fileDateLS })
        put32(b, x);
    // The translations come first as one run and the tables follow in the same order, since the
    // reader pairs them by index.
    for (const Strings& t : tables) {
        put16(b, t.translation.language);
        put16(b, t.translation.codePage);
    }
    for (const Strings& t : tables) {
        put32(b, uint32_t(t.values.size()));
        for (const auto& [k, v] : t.values) {
            // Keys and values are cut to 65535 bytes so that their lengths fit the 16-bit fields.
            const QByteArray kb = k.toUtf8().left(0xFFFF), vb = v.toUtf8().left(0xFFFF);
            put16(b, uint16_t(kb.size()));
            put16(b, uint16_t(vb.size()));
            b += kb;
            b += vb;
        }
    }
    const uint32_t size = uint32_t(b.size());
    // Fills in the total at offset 12, which is known only now, in little-endian order like put32.
    for (int i = 0; i < 4; ++i)
        b[12 + i] = char((size >> (8 * i)) & 0xFF);
    return b;
}

} // namespace vmo
