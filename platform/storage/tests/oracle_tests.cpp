// Independent readers as oracles: what we write, whole or changed in place, is listed and
// dumped by libgsf (its gsf tool and a small helper linking it) and by python3-olefile; what
// libgsf writes is read by us.
#include "platform/storage/atomic_replace.h"
#include "platform/storage/document.h"
#include "platform/storage/stg_utils.h"
#include "platform/storage/tests/test_support.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <map>
#include <sys/stat.h>
#include <utility>

namespace vmo::testing {
namespace {

using namespace stg;

// A stream leaves clsid null and a storage leaves data empty, so that two elements can be compared
// field by field whatever their kind.
struct Element {
    bool storage = false;
    Guid clsid;
    QByteArray data;
};
using Tree = std::map<QString, Element>; // by "/"-joined path; parents sort before children

// Holds one tree in three forms: ordered for writing through the API, manifest for the libgsf
// helper and tree as the expected result. storage and stream extend all three together. changeFile
// later updates tree alone, so the other two go on describing the file as first written.
struct Fixture {
    Guid rootClsid;
    std::vector<std::pair<QString, Element>> ordered; // parents first
    QString manifest; // for the libgsf helper
    Tree tree;

    // The manifest takes the class id as its 16 on-disk bytes in hex, the form in which the helper
    // hands it to libgsf. A null id becomes "-", because an empty field would vanish between the
    // tabs.
    void storage(const QString& path, const Guid& clsid = {})
    {
        add(path, Element { true, clsid, {} });
        uint8_t b[16];
        clsid.toBytes(b);
        manifest += QStringLiteral("storage\t%1\t%2\n").arg(path, clsid.isNull() ? QStringLiteral("-") : QString::fromLatin1(QByteArray(reinterpret_cast<char*>(b), 16).toHex()));
    }
    // The manifest carries only size and seed; the helper generates the bytes itself and must
    // arrive at the same ones as patternBytes.
    void stream(const QString& path, qsizetype size, uint32_t seed)
    {
        add(path, Element { false, {}, patternBytes(size, seed) });
        manifest += QStringLiteral("stream\t%1\t%2\t%3\n").arg(path).arg(size).arg(seed);
    }
    void add(const QString& path, Element e)
    {
        ordered.push_back({ path, e });
        tree[path] = e;
    }
};

Fixture makeFixture(bool withBigStream = true)
{
    Fixture f;
    f.rootClsid = guidOf("{3F2504E0-4F89-11D3-9A0C-0305E82C3301}");
    uint8_t b[16];
    f.rootClsid.toBytes(b);
    f.manifest = QStringLiteral("root\t%1\n").arg(QString::fromLatin1(QByteArray(reinterpret_cast<char*>(b), 16).toHex()));
    f.storage(QStringLiteral("Формы"), guidOf("{A1B2C3D4-0001-0002-0003-000000000004}"));
    f.stream(QStringLiteral("Формы/Скрипт"), 300, 1);
    f.stream(QStringLiteral("Формы/Данные"), 5000, 2);
    // At 31 characters this is the longest name a compound file allows: a directory entry has room
    // for 32 UTF-16 units, one of them the terminator.
    const QString long31 = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcde");
    f.storage(long31, guidOf("{A1B2C3D4-0001-0002-0003-000000000005}"));
    f.stream(long31 + u'/' + QStringLiteral("Поток с длинным именем из 31 б"), 10, 3);
    int seed = 10;
    // The sizes sit on the edges of the format: 0 needs no sector, 64 fills exactly one mini
    // sector, 4095 is the last size in the mini stream and 4096 the first in ordinary sectors.
    for (int size : { 0, 1, 64, 4095, 4096, 4097, 70000 })
        f.stream(QStringLiteral("Size%1").arg(size), size, uint32_t(seed++));
    f.storage(QStringLiteral("Wide"));
    // Gives one storage 200 children, a large sibling tree. Numbers are padded to three digits,
    // and every tenth child, from Item000 to Item190, is an empty storage; Item007 is a stream of
    // 17 bytes.
    for (int i = 0; i < 200; ++i) {
        const QString name = QStringLiteral("Wide/Item%1").arg(i, 3, 10, QLatin1Char('0'));
        if (i % 10 == 0)
            f.storage(name, guidOf("{A1B2C3D4-0001-0002-0003-000000000006}"));
        else
            f.stream(name, 10 + i, uint32_t(seed++));
    }
    QString path;
    // path grows by one storage per round, so its parent was always added the round before. Level
    // 3 adds Level1/Level2/Level3 and in it a SCRIPT of 300 bytes.
    for (int level = 1; level <= 6; ++level) {
        path += (path.isEmpty() ? QString() : QStringLiteral("/")) + QStringLiteral("Level%1").arg(level);
        f.storage(path);
        f.stream(path + QStringLiteral("/SCRIPT"), 100 * level, uint32_t(seed++));
    }
    // With 512-byte sectors the 7340365 bytes take 14337 sectors. A table sector lists 128 of
    // them, which makes 113 table sectors, more than the 109 the header can name, so the file
    // needs the extended table list as well.
    if (withBigStream)
        f.stream(QStringLiteral("Big"), 7 * 1024 * 1024 + 333, uint32_t(seed++));
    return f;
}

// Replays the ordered list from the root for each element, which works only because parents come
// first. An error returns before the commit at the end.
HRESULT writeThroughApi(const Fixture& f, const QString& file)
{
    StoragePtr root;
    HRESULT hr = StgUtils::CreateRootStorage(file, root);
    if (Failed(hr))
        return hr;
    root->SetClass(f.rootClsid);
    for (const auto& [path, e] : f.ordered) {
        StoragePtr parent = root;
        const QStringList parts = path.split(u'/');
        // Opens the path parts except the last: for Level1/Level2/SCRIPT two storages are opened
        // and SCRIPT is created in the second. A path without a slash skips the loop and stays at
        // the root.
        for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
            StoragePtr next;
            if (Failed(hr = parent->OpenStorage(parts[i], RW, next)))
                return hr;
            parent = next;
        }
        if (e.storage) {
            StoragePtr s;
            // SetClass is reached only if CreateStorage succeeded, so s is not used after a
            // failure.
            if (Failed(hr = parent->CreateStorage(parts.last(), RW, s)) || Failed(hr = s->SetClass(e.clsid)))
                return hr;
        } else {
            StreamPtr s;
            if (Failed(hr = parent->CreateStream(parts.last(), RW, s)) || Failed(hr = s->Write(e.data)))
                return hr;
        }
    }
    return root->Commit();
}

// Reads a whole file through our storage API.
HRESULT readThroughApi(const QString& file, Guid& rootClsid, Tree& out)
{
    StoragePtr root;
    HRESULT hr = openRoot(file, STGM_READ, root);
    if (Failed(hr))
        return hr;
    StatStg stat;
    root->Stat(stat);
    rootClsid = stat.clsid;
    // Storages still to be listed, each with its path. The stack replaces recursion, and its
    // handle keeps a storage open until its turn comes; the order of visits does not matter, as
    // out is sorted by path.
    std::vector<std::pair<StoragePtr, QString>> todo { { root, QString() } };
    while (!todo.empty()) {
        // Copied, not referenced: pop_back destroys the element, and push_back below may move the
        // others.
        auto [storage, prefix] = todo.back();
        todo.pop_back();
        std::vector<StatStg> elements;
        storage->EnumElements(elements);
        for (const StatStg& e : elements) {
            const QString path = prefix.isEmpty() ? e.name : prefix + u'/' + e.name;
            if (e.type == STGTY_STORAGE) {
                StoragePtr child;
                if (Failed(hr = storage->OpenStorage(e.name, STGM_READ, child)))
                    return hr;
                // The class id is the one reported by the parent's enumeration, so this checks
                // EnumElements too.
                out[path] = Element { true, e.clsid, {} };
                todo.push_back({ child, path });
            } else {
                StreamPtr s;
                Element element;
                if (Failed(hr = storage->OpenStream(e.name, STGM_READ, s)) || Failed(hr = s->ReadAll(element.data)))
                    return hr;
                out[path] = element;
            }
        }
    }
    return S_OK;
}

// Returns standard output, or a marker text if the program does not start or finish, which then
// fails the caller's comparison. Without exitCode, a status other than 0 is itself a test failure,
// shown with the program's error output.
QByteArray run(const QString& program, const QStringList& args, const QByteArray& input = {}, int* exitCode = nullptr)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForStarted(10000))
        return "<did not start>";
    p.write(input);
    // Sends end of input; the helper reads its manifest until then and would otherwise wait until
    // the timeout.
    p.closeWriteChannel();
    if (!p.waitForFinished(60000)) {
        p.kill();
        // Collects the killed process, so that p is not destroyed while it still runs.
        p.waitForFinished(5000);
        return "<timed out>";
    }
    if (exitCode)
        *exitCode = p.exitCode();
    else
        EXPECT_EQ(p.exitCode(), 0) << program.toStdString() << ": " << p.readAllStandardError().toStdString();
    return p.readAllStandardOutput();
}

// Upper case matches the helper's %02X output. A null id gives 32 zeros, which is also what the
// helper prints for a storage without a class id.
QString hexOf(const Guid& g)
{
    uint8_t b[16];
    g.toBytes(b);
    return QString::fromLatin1(QByteArray(reinterpret_cast<char*>(b), 16).toHex().toUpper());
}

QString fnv(const QByteArray& data)
{
    uint64_t h = 1469598103934665603ULL;
    // The cast matters where char is signed: a byte of 0xFF would be extended to 64 one bits and
    // change the upper part of the hash, unlike in the helper, which reads unsigned bytes.
    for (char c : data)
        h = (h ^ uint8_t(c)) * 1099511628211ULL;
    return QStringLiteral("%1").arg(h, 16, 16, QLatin1Char('0')).toUpper();
}

// Changes through the API to a file written earlier (in place, as they are small), made to
// the fixture's tree alike. Round 1 is a further change on top of round 0.
HRESULT changeFile(const QString& file, Fixture& f, int round)
{
    StoragePtr root;
    HRESULT hr = StgUtils::OpenRootStorage(file, root);
    // Opens the storages above the last part and puts that part into leaf. A failed open stores
    // its code in the shared hr and gives a null pointer, which set and destroy test before going
    // on.
    auto parentOf = [&](const QString& path, QString& leaf) {
        StoragePtr parent = root;
        const QStringList parts = path.split(u'/');
        for (qsizetype i = 0; i + 1 < parts.size() && parent; ++i) {
            StoragePtr next;
            if (Failed(hr = parent->OpenStorage(parts[i], RW, next)))
                return StoragePtr();
            parent = next;
        }
        leaf = parts.last();
        return parent;
    };
    // Replaces or creates the stream and records it in the expected tree. The tree is updated even
    // if the storage call failed, so it counts only when changeFile returns success.
    auto set = [&](const QString& path, const QByteArray& bytes) {
        QString leaf;
        StreamPtr s;
        if (StoragePtr parent = parentOf(path, leaf); parent && Succeeded(hr))
            if (Succeeded(hr = parent->CreateStream(leaf, RW | STGM_CREATE, s)))
                hr = s->Write(bytes);
        f.tree[path] = Element { false, {}, bytes };
    };
    auto destroy = [&](const QString& path) {
        QString leaf;
        if (StoragePtr parent = parentOf(path, leaf); parent && Succeeded(hr))
            hr = parent->DestroyElement(leaf);
        // Removes this one path, which is enough for a stream; the children of a storage would
        // stay in the tree.
        f.tree.erase(path);
    };
    if (Failed(hr))
        return hr;
    // Round 0 mixes the kinds of change: a small stream grows from 300 to 350 bytes, a large one
    // shrinks to 100, a small one grows to 5000, one is destroyed and two are added. Round 1 only
    // grows Item007 from 17 to 77 bytes, from one mini sector to two.
    if (round == 0) {
        set(QStringLiteral("Формы/Скрипт"), patternBytes(350, 100));
        set(QStringLiteral("Size4097"), patternBytes(100, 101));
        set(QStringLiteral("Size64"), patternBytes(5000, 102));
        destroy(QStringLiteral("Wide/Item005"));
        set(QStringLiteral("Added"), patternBytes(9000, 103));
        set(QStringLiteral("Wide/Item200"), patternBytes(30, 104));
    } else {
        set(QStringLiteral("Wide/Item007"), patternBytes(77, 105));
    }
    return Succeeded(hr) ? root->Commit() : hr;
}

ino_t inodeOf(const QString& file)
{
    struct stat st {};
    ::stat(QFile::encodeName(file).constData(), &st);
    return st.st_ino;
}

// What the readers are shown: our file written whole; changed in place; a copy of it taken
// when a further change in place had written everything but its header (what a crash there
// leaves); a file libgsf wrote, changed in place by us.
enum class Made { Whole, ChangedInPlace, CutBeforeTheHeader, GsfFileChangedInPlace };
// Must equal the number of Made values, since these index the arrays of fixtures and files.
constexpr int MadeCount = 4;

// The four files are built once for the suite and shared by its tests, which therefore only read
// them. A Made value selects the file and the fixture holding its expected tree.
class Oracles : public ::testing::TestWithParam<Made> {
protected:
    static void SetUpTestSuite()
    {
        folder = new QTemporaryDir;
        for (int i = 0; i < MadeCount; ++i) {
            fixtures[i] = new Fixture(makeFixture());
            files[i] = folder->filePath(QStringLiteral("ours%1.vlap").arg(i));
        }
        ASSERT_EQ(writeThroughApi(*fixtures[0], files[0]), S_OK);

        const QString& changed = files[int(Made::ChangedInPlace)];
        ASSERT_EQ(writeThroughApi(*fixtures[1], changed), S_OK);
        const ino_t inode = inodeOf(changed);
        ASSERT_EQ(changeFile(changed, *fixtures[1], 0), S_OK);
        ASSERT_EQ(inodeOf(changed), inode) << "not changed in place";

        // The cut copy shows the file before the further change.
        *fixtures[2] = *fixtures[1];
        const QString& cut = files[int(Made::CutBeforeTheHeader)];
        stg::testing::CommitHooks hooks;
        // Runs inside the commit below. QFile::copy does not overwrite, so the copy taken at the
        // first Synced stage is the one that stays.
        hooks.onStage = [&](stg::testing::CommitStage stage, int64_t) {
            if (stage == stg::testing::CommitStage::Synced)
                QFile::copy(changed, cut);
        };
        stg::testing::setCommitHooks(&hooks);
        Fixture further = *fixtures[1];
        const HRESULT hr = changeFile(changed, further, 1);
        // Unset before the assertions: a failing ASSERT returns from here, and the hook pointer
        // would outlive the local hooks.
        stg::testing::setCommitHooks(nullptr);
        ASSERT_EQ(hr, S_OK);
        // Shows that the commit did reach the stage at which the copy is taken.
        ASSERT_TRUE(QFile::exists(cut));
        ASSERT_EQ(inodeOf(changed), inode);
        // The change itself is the next reader's: keep the fixture in step with the file.
        *fixtures[1] = further;

        const QString& gsf = files[int(Made::GsfFileChangedInPlace)];
        // Writes the unchanged fixture, since the manifest is built before changeFile runs. The
        // further steps are then the same as for our own file, on a layout chosen by libgsf.
        run(QString::fromUtf8(GSF_FIXTURE), { QStringLiteral("write"), gsf, QStringLiteral("512") }, fixtures[3]->manifest.toUtf8());
        const ino_t gsfInode = inodeOf(gsf);
        ASSERT_EQ(changeFile(gsf, *fixtures[3], 0), S_OK);
        ASSERT_EQ(inodeOf(gsf), gsfInode) << "not changed in place";
    }
    static void TearDownTestSuite()
    {
        for (Fixture*& f : fixtures)
            delete std::exchange(f, nullptr);
        delete folder;
    }
    const Fixture& fixture() const { return *fixtures[int(GetParam())]; }
    const QString& ourFile() const { return files[int(GetParam())]; }

    static Fixture* fixtures[MadeCount];
    static QString files[MadeCount];
    static QTemporaryDir* folder;
};
Fixture* Oracles::fixtures[MadeCount];
QString Oracles::files[MadeCount];
QTemporaryDir* Oracles::folder;

TEST_P(Oracles, OleFileReadsWhatWeWrote)
{
    const QByteArray json = run(QStringLiteral("/usr/bin/python3"),
        { QString::fromUtf8(VELMORA_STORAGE_TESTS_DIR "/olefile_dump.py"), ourFile() });
    // Text that is not JSON, such as the markers of run, gives an empty object and stops the test
    // at the next line.
    const QJsonObject doc = QJsonDocument::fromJson(json).object();
    ASSERT_FALSE(doc.isEmpty()) << json.left(2000).toStdString();
    // mid(1, 36) drops the braces around the 36 characters of the id.
    EXPECT_EQ(doc[QStringLiteral("root_clsid")].toString(), fixture().rootClsid.toString().mid(1, 36));
    const QJsonArray entries = doc[QStringLiteral("entries")].toArray();
    // olefile lists storages only through their streams; count what it saw of each kind.
    std::map<QString, QJsonObject> seen;
    for (const auto& v : entries)
        seen[v.toObject()[QStringLiteral("path")].toString()] = v.toObject();
    int streams = 0;
    for (const auto& [path, e] : fixture().tree) {
        auto it = seen.find(path);
        if (e.storage) {
            if (it != seen.end()) {
                EXPECT_EQ(it->second[QStringLiteral("kind")].toString(), QStringLiteral("storage")) << path.toStdString();
                EXPECT_EQ(it->second[QStringLiteral("clsid")].toString(), e.clsid.isNull() ? QString() : e.clsid.toString().mid(1, 36)) << path.toStdString();
            }
            continue;
        }
        ++streams;
        // A missing stream is an error, while a storage that olefile did not list was passed over
        // above.
        ASSERT_NE(it, seen.end()) << path.toStdString();
        EXPECT_EQ(it->second[QStringLiteral("kind")].toString(), QStringLiteral("stream"));
        EXPECT_EQ(it->second[QStringLiteral("size")].toInteger(), e.data.size()) << path.toStdString();
        EXPECT_EQ(it->second[QStringLiteral("sha256")].toString(),
            QString::fromLatin1(QCryptographicHash::hash(e.data, QCryptographicHash::Sha256).toHex())) << path.toStdString();
    }
    int seenStreams = 0;
    for (const auto& [path, o] : seen)
        seenStreams += o[QStringLiteral("kind")].toString() == QStringLiteral("stream");
    // The loop over the expected tree cannot notice extra entries; the equal count does, for
    // example if the destroyed Wide/Item005 were still there.
    EXPECT_EQ(seenStreams, streams);
}

TEST_P(Oracles, GsfToolListsAndCatsWhatWeWrote)
{
    const QString listing = QString::fromUtf8(run(QStringLiteral("gsf"), { QStringLiteral("list"), ourFile() }));
    // Captures the kind, the size and the name. The date is optional, and the name takes the rest
    // of the line because element names here may contain spaces.
    static const QRegularExpression line(QStringLiteral("^([df])\\s+(?:\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d)?\\s+(\\d+) (.+)$"));
    std::map<QString, std::pair<bool, qint64>> listed;
    for (const QString& l : listing.split(u'\n', Qt::SkipEmptyParts)) {
        const auto m = line.match(l);
        if (m.hasMatch() && m.captured(3) != QStringLiteral("*root*"))
            listed[m.captured(3)] = { m.captured(1) == QStringLiteral("d"), m.captured(2).toLongLong() };
    }
    // Equal counts, together with finding each expected path below, mean that nothing extra is
    // listed.
    ASSERT_EQ(listed.size(), fixture().tree.size()) << listing.left(2000).toStdString();
    QStringList streams;
    QByteArray expected;
    for (const auto& [path, e] : fixture().tree) {
        auto it = listed.find(path);
        ASSERT_NE(it, listed.end()) << path.toStdString();
        // The gsf tool lists a storage without elements like an empty stream.
        const bool emptyStorage = e.storage && !fixture().tree.count(path + u'/')
            && fixture().tree.lower_bound(path + u'/') == fixture().tree.lower_bound(path + QChar(u'/' + 1));
        // Paths below a storage sort from its path plus "/" up to its path plus "0", the next
        // character, so equal bounds mean that it has no elements. This holds for Wide/Item010 but
        // not for Wide; such a storage may be listed as either kind if its size is 0.
        EXPECT_TRUE(it->second.first == e.storage || (emptyStorage && it->second.second == 0)) << path.toStdString();
        if (!e.storage) {
            EXPECT_EQ(it->second.second, e.data.size()) << path.toStdString();
            streams << path;
            expected += e.data;
        }
    }
    // The names are passed in the order in which their bytes were appended to expected, so one
    // comparison covers content and order.
    const QByteArray cat = run(QStringLiteral("gsf"), QStringList { QStringLiteral("cat"), ourFile() } + streams);
    // Compared as a plain condition, so that a failure prints the two sizes and not megabytes of
    // data.
    EXPECT_TRUE(cat == expected) << "gsf cat gave " << cat.size() << " bytes, expected " << expected.size();
}

TEST_P(Oracles, LibGsfReadsClassIdsAndBytesOfWhatWeWrote)
{
    const QString dump = QString::fromUtf8(run(QString::fromUtf8(GSF_FIXTURE), { QStringLiteral("dump"), ourFile() }));
    QStringList expected { QStringLiteral("root ") + hexOf(fixture().rootClsid) };
    for (const auto& [path, e] : fixture().tree)
        expected << (e.storage ? QStringLiteral("storage %1 %2").arg(path, hexOf(e.clsid))
                               : QStringLiteral("stream %1 %2 %3").arg(path).arg(e.data.size()).arg(fnv(e.data)));
    // Both lists are sorted because the helper prints in libgsf's order and the tree runs by path.
    // As whole lines are compared, missing, extra and changed elements all show.
    QStringList got = dump.split(u'\n', Qt::SkipEmptyParts);
    got.sort();
    expected.sort();
    EXPECT_EQ(got, expected);
}

INSTANTIATE_TEST_SUITE_P(Files, Oracles,
    ::testing::Values(Made::Whole, Made::ChangedInPlace, Made::CutBeforeTheHeader, Made::GsfFileChangedInPlace),
    [](const auto& info) {
        switch (info.param) {
        case Made::Whole:
            return "WrittenWhole";
        case Made::ChangedInPlace:
            return "ChangedInPlace";
        case Made::CutBeforeTheHeader:
            return "CutBeforeTheHeader";
        // A default instead of a fourth case, so that the lambda returns a name on all its paths.
        default:
            return "GsfFileChangedInPlace";
        }
    });

// The parameter is the sector size handed to the helper.
class WrittenByLibGsf : public ::testing::TestWithParam<int> { };

TEST_P(WrittenByLibGsf, ReadsBackHere)
{
    // libgsf's own 4096-byte-sector files with a large stream are cut short (gsf cannot
    // read them either), so that size is tried with 512-byte sectors only.
    const Fixture f = makeFixture(GetParam() == 512);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("gsf.vlap"));
    run(QString::fromUtf8(GSF_FIXTURE), { QStringLiteral("write"), file, QString::number(GetParam()) }, f.manifest.toUtf8());
    Guid rootClsid;
    Tree tree;
    ASSERT_EQ(readThroughApi(file, rootClsid, tree), S_OK);
    EXPECT_EQ(rootClsid, f.rootClsid);
    // Checked before the loop, which looks up only expected paths and would miss an additional
    // element.
    ASSERT_EQ(tree.size(), f.tree.size());
    for (const auto& [path, e] : f.tree) {
        auto it = tree.find(path);
        ASSERT_NE(it, tree.end()) << path.toStdString();
        EXPECT_EQ(it->second.storage, e.storage) << path.toStdString();
        // Holds for streams too, as both sides leave their class id null.
        EXPECT_EQ(it->second.clsid, e.clsid) << path.toStdString();
        EXPECT_TRUE(it->second.data == e.data) << path.toStdString();
    }
}

// These are the two sector sizes of the format: 512 bytes in version 3 and 4096 in version 4.
INSTANTIATE_TEST_SUITE_P(SectorSizes, WrittenByLibGsf, ::testing::Values(512, 4096));

} // namespace
} // namespace vmo::testing
