// Commits that write only what changed: every kind of change reads back as the whole tree
// it should be, keeps the file (same inode), and many of them keep its size bounded.
#include "platform/storage/cfb_reader.h"
#include "platform/storage/cfb_writer.h"
#include "platform/storage/document.h"
#include "platform/storage/stg_utils.h"
#include "platform/storage/storage.h"
#include "platform/storage/tests/test_support.h"

#include <QFile>

#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>

namespace vmo::testing {
namespace {

using namespace stg;

// Ten folders of thirty small streams and one of 5,000 bytes, and a larger stream at the top.
std::unique_ptr<cfb::Entry> sampleTree()
{
    // With 50 to 340 bytes, the S streams lie below the 4096-byte cutoff of compound files and
    // share the mini stream; Big and Top get sectors of their own. The seed moves on with each
    // stream, so content that ends up under the wrong name shows as a difference.
    auto root = cfb::makeRoot();
    root->clsid = guidOf("{3F2504E0-4F89-11D3-9A0C-0305E82C3301}");
    uint32_t seed = 1;
    for (int f = 0; f < 10; ++f) {
        cfb::Entry* folder = addStorage(*root, QStringLiteral("F%1").arg(f));
        for (int i = 0; i < 30; ++i)
            addStream(*folder, QStringLiteral("S%1").arg(i), patternBytes(50 + 10 * i, seed++));
        addStream(*folder, QStringLiteral("Big"), patternBytes(5000, seed++));
    }
    addStream(*root, QStringLiteral("Top"), patternBytes(40000, seed++));
    return root;
}

// A file replaced by renaming another over it gets a new inode, while one written in place keeps
// its own. If stat fails, the zeroed struct gives 0.
ino_t inodeOf(const QString& file)
{
    struct stat st {};
    ::stat(QFile::encodeName(file).constData(), &st);
    return st.st_ino;
}

// A change made through the storage API and, alike, to the model of the expected tree.
struct Change {
    // Also serves as the test name for the entries of changes(), so there it must be unique and
    // made of letters, digits or underscores.
    const char* name;
    std::function<void(Storage& root)> apply;
    std::function<void(cfb::Entry& model)> expect;
};

// Uses EXPECT because ASSERT macros work only in functions returning void; if the open fails, the
// caller gets whatever s holds.
StoragePtr child(Storage& root, const QString& name)
{
    StoragePtr s;
    EXPECT_EQ(root.OpenStorage(name, RW, s), S_OK);
    return s;
}

// STGM_CREATE replaces an existing stream, so one helper serves both for adding and for
// overwriting, and empty bytes leave an empty stream.
void putStream(Storage& parent, const QString& name, const QByteArray& bytes)
{
    StreamPtr s;
    ASSERT_EQ(parent.CreateStream(name, RW | STGM_CREATE, s), S_OK);
    ASSERT_EQ(s->Write(bytes), S_OK);
}

void putModel(cfb::Entry& parent, const QString& name, const QByteArray& bytes)
{
    if (cfb::Entry* e = parent.find(name))
        e->data = bytes;
    else
        addStream(parent, name, bytes);
}

// The folder must exist, as the result of find is dereferenced. StorageDestroyed removes F5, so
// the follow-up commits use F8 and F1.
cfb::Entry& folder(cfb::Entry& model, int n)
{
    return *model.find(QStringLiteral("F%1").arg(n));
}

// The lambdas capture by value because the Change outlives this call and its arguments. Both sides
// get the same bytes, so file and model can differ only through the storage code.
Change streamSetTo(const char* name, int folderNumber, const QString& stream, const QByteArray& bytes)
{
    return { name,
        [=](Storage& root) { putStream(*child(root, QStringLiteral("F%1").arg(folderNumber)), stream, bytes); },
        [=](cfb::Entry& model) { putModel(folder(model, folderNumber), stream, bytes); } };
}

// The sizes are picked around the 4096-byte cutoff. S7 starts with 120 bytes, two mini sectors of
// 64: 120 keeps that count, 1000 needs 16, and 6000 moves it out of the mini stream. Big goes the
// other way, from 5000 to 100.
const std::vector<Change>& changes()
{
    static const std::vector<Change> all {
        streamSetTo("SmallStreamSameSize", 3, QStringLiteral("S7"), patternBytes(120, 900)),
        streamSetTo("SmallStreamGrows", 3, QStringLiteral("S7"), patternBytes(1000, 901)),
        streamSetTo("SmallStreamBecomesLarge", 3, QStringLiteral("S7"), patternBytes(6000, 902)),
        streamSetTo("LargeStreamBecomesSmall", 3, QStringLiteral("Big"), patternBytes(100, 903)),
        streamSetTo("LargeStreamChanges", 3, QStringLiteral("Big"), patternBytes(9000, 904)),
        streamSetTo("StreamEmptied", 3, QStringLiteral("S7"), QByteArray()),
        streamSetTo("StreamAdded", 4, QStringLiteral("New"), patternBytes(700, 905)),
        streamSetTo("LargeStreamAdded", 4, QStringLiteral("NewBig"), patternBytes(10000, 906)),
        { "StreamDestroyed",
            [](Storage& root) { ASSERT_EQ(child(root, QStringLiteral("F3"))->DestroyElement(QStringLiteral("S7")), S_OK); },
            [](cfb::Entry& model) { folder(model, 3).take(folder(model, 3).find(QStringLiteral("S7"))).reset(); } },
        { "StorageDestroyed",
            [](Storage& root) { ASSERT_EQ(root.DestroyElement(QStringLiteral("F5")), S_OK); },
            [](cfb::Entry& model) { model.take(&folder(model, 5)).reset(); } },
        { "StorageAddedWithStreams",
            [](Storage& root) {
                StoragePtr g;
                ASSERT_EQ(root.CreateStorage(QStringLiteral("G"), RW, g), S_OK);
                ASSERT_EQ(g->SetClass(guidOf("{A1B2C3D4-0001-0002-0003-000000000004}")), S_OK);
                for (int i = 0; i < 3; ++i)
                    putStream(*g, QStringLiteral("N%1").arg(i), patternBytes(300 * (i + 1), 910 + i));
            },
            [](cfb::Entry& model) {
                // Class id, names, sizes and seeds must repeat those of the API side above:
                // streams of 300, 600 and 900 bytes.
                cfb::Entry* g = addStorage(model, QStringLiteral("G"), guidOf("{A1B2C3D4-0001-0002-0003-000000000004}"));
                for (int i = 0; i < 3; ++i)
                    addStream(*g, QStringLiteral("N%1").arg(i), patternBytes(300 * (i + 1), 910 + i));
            } },
        { "ElementRenamed",
            [](Storage& root) { ASSERT_EQ(child(root, QStringLiteral("F3"))->RenameElement(QStringLiteral("S7"), QStringLiteral("Renamed")), S_OK); },
            [](cfb::Entry& model) {
                cfb::Entry& f = folder(model, 3);
                cfb::Entry* e = f.find(QStringLiteral("S7"));
                // Compound files order siblings by name length first, so Renamed, with seven
                // characters, belongs behind the remaining S names and Big. Hence the entry is
                // repositioned once it has its new name.
                e->setName(QStringLiteral("Renamed"));
                f.reposition(e);
            } },
        { "ClassSet",
            [](Storage& root) { ASSERT_EQ(child(root, QStringLiteral("F2"))->SetClass(guidOf("{A1B2C3D4-0001-0002-0003-000000000009}")), S_OK); },
            [](cfb::Entry& model) { folder(model, 2).clsid = guidOf("{A1B2C3D4-0001-0002-0003-000000000009}"); } },
        { "EveryStreamOfAFolderChanged",
            [](Storage& root) {
                // Rewrites all 30 S streams with 60 to 263 bytes in one commit and leaves Big
                // alone.
                StoragePtr f = child(root, QStringLiteral("F6"));
                for (int i = 0; i < 30; ++i)
                    putStream(*f, QStringLiteral("S%1").arg(i), patternBytes(60 + 7 * i, 920 + i));
            },
            [](cfb::Entry& model) {
                for (int i = 0; i < 30; ++i)
                    putModel(folder(model, 6), QStringLiteral("S%1").arg(i), patternBytes(60 + 7 * i, 920 + i));
            } },
    };
    return all;
}

// Keeps model equal to what the file should hold: a test applies a change to both before it
// compares them.
class InPlace : public FileTest {
protected:
    void SetUp() override
    {
        FileTest::SetUp();
        model = sampleTree();
        QByteArray bytes;
        // The starting file comes straight from the writer, not through the storage API, so the
        // first commit under test has to work on a file that was written whole.
        ASSERT_EQ(cfb::write(*model, bytes), S_OK);
        QFile f(file);
        // The destructor of f flushes and closes the file when SetUp returns, before a test opens
        // it.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size());
    }

    // Applies the change, commits, and checks that the file was changed in place and reads
    // back (without the tree cache) as the model.
    void commitAndCheck(const Change& c)
    {
        const ino_t inode = inodeOf(file);
        StoragePtr root;
        ASSERT_EQ(StgUtils::OpenRootStorage(file, root), S_OK);
        c.apply(*root);
        c.expect(*model);
        ASSERT_EQ(root->Commit(), S_OK) << c.name;
        // Released before the checks, so that they also cover whatever the release itself does to
        // the file.
        root.reset();
        EXPECT_EQ(inodeOf(file), inode) << c.name << ": the file was written whole";
        expectFileIsModel(c.name);
    }

    // Parses the raw bytes in full mode instead of opening the file through the API, so the answer
    // comes from the disk and not from objects still in memory.
    void expectFileIsModel(const char* what)
    {
        std::unique_ptr<cfb::Entry> back;
        QString why;
        ASSERT_EQ(cfb::read(fileBytes(), back, cfb::ReadMode::Full, &why), S_OK) << what << ": " << why.toStdString();
        // The writers stamp storages' times; the model does not know them.
        EXPECT_EQ(treeDifference(*back, *model), QString()) << what;
        EXPECT_EQ(back->clsid, model->clsid);
    }

    std::unique_ptr<cfb::Entry> model;
};

// The parameter is an index into changes(), from which both the test body and the name generator
// look up the entry.
class InPlaceChange : public InPlace, public ::testing::WithParamInterface<size_t> { };

TEST_P(InPlaceChange, ReadsBackAsTheWholeTreeAndSoDoesTheNextChange)
{
    const Change& c = changes()[GetParam()];
    commitAndCheck(c);
    // The next commit starts from the layout the first one left, with the tree from the cache.
    commitAndCheck(streamSetTo("FollowUp", 8, QStringLiteral("S2"), patternBytes(2000, 999)));
    // Without the cached tree the next open has to parse the file, so the third commit builds on
    // what the first two really left on disk.
    stg::detail::clearTreeCache();
    commitAndCheck(streamSetTo("AfterAFreshRead", 1, QStringLiteral("S1"), patternBytes(3000, 998)));
}

// The range follows the size of the list, so a new entry in changes() becomes a test by itself.
INSTANTIATE_TEST_SUITE_P(Changes, InPlaceChange, ::testing::Range(size_t(0), changes().size()),
    [](const auto& info) { return std::string(changes()[info.param].name); });

TEST_F(InPlace, ManyCommitsKeepTheFileBoundedAndCompactItNowAndThen)
{
    const qint64 whole = fileBytes().size();
    int inPlace = 0;
    // As 10 divides 30, the rounds touch 30 different streams, each twice. Round 37 writes S7 of
    // F7 again, as round 7 did, now with 40 + 14689 % 4500 = 1229 bytes. Sizes reach past 4096 in
    // some rounds, so streams move in and out of the mini stream.
    for (int round = 0; round < 60; ++round) {
        const ino_t inode = inodeOf(file);
        const Change c = streamSetTo("Round", round % 10, QStringLiteral("S%1").arg(round % 30),
            patternBytes(40 + (round * 397) % 4500, 2000 + uint32_t(round)));
        StoragePtr root;
        ASSERT_EQ(StgUtils::OpenRootStorage(file, root), S_OK);
        c.apply(*root);
        c.expect(*model);
        root.reset(); // the release commits
        inPlace += inodeOf(file) == inode;
        // Fails if space given up by earlier rounds is neither reused nor compacted away; the
        // fixed 64 KB leaves room for growth between compactions.
        EXPECT_LT(fileBytes().size(), 2 * whole + 64 * 1024) << "round " << round;
    }
    expectFileIsModel("after 60 rounds");
    // Up to 19 of the 60 commits may write the file whole.
    EXPECT_GT(inPlace, 40);
}

TEST_F(InPlace, AWholeWriteIsFollowedByChangesInPlace)
{
    // Created through the API: the first commit writes the file whole, the next ones in place.
    ASSERT_TRUE(QFile::remove(file));
    StoragePtr root;
    ASSERT_EQ(StgUtils::CreateRootStorage(file, root), S_OK);
    // The sample tree went with the removed file, so the model starts again from an empty root.
    model = cfb::makeRoot();
    for (int i = 0; i < 40; ++i) {
        putStream(*root, QStringLiteral("S%1").arg(i), patternBytes(100 + i, uint32_t(i)));
        addStream(*model, QStringLiteral("S%1").arg(i), patternBytes(100 + i, uint32_t(i)));
    }
    putStream(*root, QStringLiteral("Large"), patternBytes(100000, 77));
    addStream(*model, QStringLiteral("Large"), patternBytes(100000, 77));
    ASSERT_EQ(root->Commit(), S_OK);
    // Taken after the first commit, since only the second has to keep the file. The same root
    // stays open between them, so that commit starts from the layout this object has just written.
    const ino_t inode = inodeOf(file);
    // Grows S5 from 105 to 333 bytes, from two mini sectors to six.
    putStream(*root, QStringLiteral("S5"), patternBytes(333, 78));
    putModel(*model, QStringLiteral("S5"), patternBytes(333, 78));
    ASSERT_EQ(root->Commit(), S_OK);
    EXPECT_EQ(inodeOf(file), inode);
    root.reset();
    expectFileIsModel("second commit");
}

} // namespace
} // namespace vmo::testing
