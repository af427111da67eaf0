/*
 * Builds storage trees in memory, compares them, and edits compound file bytes in place for the
 * storage tests. FileTest resets process-wide storage settings around a test. RawFile finds its
 * way from header offsets: fat() reads one link, chainAt() follows links, and the mini FAT and
 * directory accessors use chainAt() to reach their sector. Writes go straight to the caller's byte
 * array, so later lookups see them.
 */
#include "platform/storage/tests/test_support.h"

#include "platform/storage/atomic_replace.h"
#include "platform/storage/cfb_format.h"
#include "platform/storage/document.h"

#include <QDir>
#include <QFile>

namespace vmo::testing {

QByteArray patternBytes(qsizetype size, uint32_t seed)
{
    QByteArray out(size, Qt::Uninitialized);
    // Seed 0 starts from 1, because the shifts and xors below would keep a zero state at zero.
    uint32_t x = seed * 2654435761u + 1;
    for (qsizetype i = 0; i < size; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        out[i] = char(x);
    }
    return out;
}

cfb::Entry* addStorage(cfb::Entry& parent, const QString& name, const Guid& clsid)
{
    auto e = std::make_unique<cfb::Entry>();
    e->kind = cfb::Entry::Kind::Storage;
    e->setName(name);
    e->clsid = clsid;
    e->created = e->modified = cfb::fileTimeNow();
    return parent.insert(std::move(e));
}

cfb::Entry* addStream(cfb::Entry& parent, const QString& name, const QByteArray& data)
{
    auto e = std::make_unique<cfb::Entry>();
    e->kind = cfb::Entry::Kind::Stream;
    e->setName(name);
    e->data = data;
    return parent.insert(std::move(e));
}

// Children are paired by position, and created and modified times are ignored. The stack takes the
// last child first, so if children 0 and 2 both differ, child 2 is reported.
QString treeDifference(const cfb::Entry& a, const cfb::Entry& b)
{
    struct Pair {
        const cfb::Entry* a;
        const cfb::Entry* b;
        QString path;
    };
    std::vector<Pair> todo { { &a, &b, QStringLiteral("/") } };
    while (!todo.empty()) {
        const Pair p = todo.back();
        todo.pop_back();
        if (p.a->name != p.b->name || p.a->kind != p.b->kind)
            return p.path + QStringLiteral(" (name or kind)");
        if (p.a->clsid != p.b->clsid)
            return p.path + QStringLiteral(" (class id)");
        if (p.a->data != p.b->data)
            return p.path + QStringLiteral(" (bytes)");
        if (p.a->children.size() != p.b->children.size())
            return p.path + QStringLiteral(" (child count)");
        for (size_t i = 0; i < p.a->children.size(); ++i)
            todo.push_back({ p.a->children[i].get(), p.b->children[i].get(), p.path + p.a->children[i]->name + u'/' });
    }
    return {};
}

Guid guidOf(const char* text)
{
    Guid g;
    Guid::fromString(QString::fromLatin1(text), g);
    return g;
}

void FileTest::SetUp()
{
    ASSERT_TRUE(dir.isValid());
    stg::detail::setLockWait(std::chrono::milliseconds(0));
    stg::detail::clearTreeCache();
    file = dir.filePath(QStringLiteral("app.vlap"));
}

// Undoes settings that outlive the fixture object, so a later test does not run with this one's
// hooks or zero lock wait.
void FileTest::TearDown()
{
    stg::testing::setCommitHooks(nullptr);
    stg::detail::setLockWait(std::chrono::milliseconds(2000));
}

QByteArray FileTest::fileBytes() const
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QStringList FileTest::temporaries() const
{
    return QDir(dir.path()).entryList(QStringList { QStringLiteral(".*.vmo-tmp") }, QDir::Files | QDir::Hidden);
}

// A 512-byte sector holds 128 links of 4 bytes. Index 300 uses the third sector number listed from
// header offset 76 and reads at byte 176 of that sector.
uint32_t RawFile::fat(uint32_t index)
{
    const uint32_t fatSector = cfb::get32(header() + 76 + 4 * (index / 128));
    return cfb::get32(sector(fatSector) + 4 * (index % 128));
}

void RawFile::setFat(uint32_t index, uint32_t value)
{
    const uint32_t fatSector = cfb::get32(header() + 76 + 4 * (index / 128));
    cfb::put32(sector(fatSector) + 4 * (index % 128), value);
}

// The chain must have more than index sectors; the end marker is not checked here.
uint32_t RawFile::chainAt(uint32_t start, uint32_t index)
{
    uint32_t cur = start;
    for (uint32_t i = 0; i < index; ++i)
        cur = fat(cur);
    return cur;
}

uint32_t RawFile::miniFat(uint32_t index)
{
    return cfb::get32(sector(chainAt(cfb::get32(header() + 60), index / 128)) + 4 * (index % 128));
}

void RawFile::setMiniFat(uint32_t index, uint32_t value)
{
    cfb::put32(sector(chainAt(cfb::get32(header() + 60), index / 128)) + 4 * (index % 128), value);
}

// Id 6 lies in the second directory sector, at byte 256.
uint8_t* RawFile::dirEntry(uint32_t id)
{
    return sector(chainAt(cfb::get32(header() + 48), id / 4)) + (id % 4) * 128;
}

uint32_t RawFile::dirCount()
{
    uint32_t n = 0;
    for (uint32_t cur = cfb::get32(header() + 48); cur != cfb::EndOfChain; cur = fat(cur))
        n += 4;
    return n;
}

int RawFile::findEntry(const QString& name)
{
    const uint32_t n = dirCount();
    for (uint32_t id = 0; id < n; ++id) {
        const uint8_t* d = dirEntry(id);
        // The stored length is in bytes and includes the terminator: 22 gives 10 units. A length
        // of 0 gives -1, which no name size matches, so such slots are skipped.
        const int units = cfb::get16(d + 64) / 2 - 1;
        if (units != name.size())
            continue;
        bool same = true;
        for (int i = 0; i < units && same; ++i)
            same = cfb::get16(d + 2 * i) == name[i].unicode();
        if (same)
            return int(id);
    }
    return -1;
}

} // namespace vmo::testing
