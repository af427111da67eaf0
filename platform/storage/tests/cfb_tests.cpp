// Round trips of the compound-file writer and reader, and the layout guarantees other
// readers rely on (sibling trees, mini stream cut-off, DIFAT).
#include "platform/storage/cfb_format.h"
#include "platform/storage/cfb_reader.h"
#include "platform/storage/cfb_writer.h"
#include "platform/storage/tests/test_support.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vmo::testing {
namespace {

using cfb::Entry;

// Failures here do not stop the calling test, as the helper returns a value, so callers assert
// that the returned tree is not null before they use it.
std::unique_ptr<Entry> roundTrip(const Entry& root)
{
    QByteArray bytes;
    EXPECT_EQ(cfb::write(root, bytes), S_OK);
    std::unique_ptr<Entry> back;
    QString why;
    EXPECT_EQ(cfb::read(bytes, back, cfb::ReadMode::Full, &why), S_OK) << why.toStdString();
    return back;
}

TEST(CompoundFile, RoundTripKeepsNamesKindsClassesAndBytes)
{
    auto root = cfb::makeRoot();
    root->clsid = guidOf("{8A1F0C52-3B7E-4E55-9C1D-0F2A6B7C8D90}");
    root->modified = 0x01D9000000000000ULL;
    Entry* forms = addStorage(*root, QStringLiteral("Формы"), guidOf("{11111111-2222-3333-4444-555555555555}"));
    forms->stateBits = 7;
    addStream(*forms, QStringLiteral("Name"), "\x00\x01" "abc");
    // 31 characters is the longest name that fits: with the terminator it fills the 64 bytes of
    // the entry's name field.
    addStorage(*root, QString(31, u'x'));
    addStream(*root, QString(31, u'Ж'), patternBytes(10, 1));
    // Sizes around the mini stream cut-off and the sector size.
    for (int size : { 0, 1, 63, 64, 65, 511, 512, 513, 4095, 4096, 4097, 100000 })
        addStream(*root, QStringLiteral("s%1").arg(size), patternBytes(size, uint32_t(size)));
    // Each level holds the next one and a stream of 700 bytes more than the last. Levels 1 to 5
    // stay below the 4096-byte cut-off with at most 3500 bytes, and level 6 passes it with 4200.
    Entry* deep = root.get();
    for (int level = 1; level <= 6; ++level) {
        deep = addStorage(*deep, QStringLiteral("Level%1").arg(level));
        addStream(*deep, QStringLiteral("SCRIPT"), patternBytes(level * 700, uint32_t(level)));
    }
    auto back = roundTrip(*root);
    ASSERT_TRUE(back);
    EXPECT_EQ(treeDifference(*root, *back), QString());
    EXPECT_EQ(back->modified, root->modified);
    // The storage was added with a capital letter, so this also shows that lookup ignores case,
    // for Cyrillic too.
    const Entry* f = back->find(QStringLiteral("формы"));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->stateBits, 7u);
    EXPECT_EQ(f->created, forms->created);
    EXPECT_EQ(f->modified, forms->modified);
}

TEST(CompoundFile, EmptyTreeIsAValidFile)
{
    auto root = cfb::makeRoot();
    QByteArray bytes;
    ASSERT_EQ(cfb::write(*root, bytes), S_OK);
    EXPECT_EQ(bytes.size(), 512 * 3); // header, one directory sector, one FAT sector
    auto back = roundTrip(*root);
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->children.empty());
}

// Checks the sibling tree of the root: in-order sorted, root black, no red node with a red
// child, the same number of black nodes on every path.
void checkSiblingTree(QByteArray bytes, int count)
{
    RawFile raw(bytes);
    // A storage's child field, at offset 76, names the top of the tree that holds its elements.
    const uint32_t top = cfb::get32(raw.dirEntry(0) + 76);
    ASSERT_NE(top, cfb::NoStream);
    EXPECT_EQ(raw.dirEntry(top)[67], cfb::Black);
    // A node still to be visited, with what its path has gathered so far. `blacks` counts the
    // black nodes above it and leaves out the node itself.
    struct Item {
        uint32_t id;
        int blacks;
        bool parentRed;
        int depth;
    };
    std::vector<Item> todo { { top, 0, false, 1 } };
    int blackHeight = -1, nodes = 0, maxDepth = 0;
    while (!todo.empty()) {
        const Item it = todo.back();
        todo.pop_back();
        const uint8_t* d = raw.dirEntry(it.id);
        const bool red = d[67] == cfb::Red;
        EXPECT_FALSE(red && it.parentRed) << "red node with a red parent";
        const int blacks = it.blacks + (red ? 0 : 1);
        ++nodes;
        maxDepth = std::max(maxDepth, it.depth);
        // Offsets 68 and 72 hold the left and right sibling. A missing one ends a path: the first
        // such end sets the black height, and every later one has to match it.
        for (int side : { 68, 72 }) {
            const uint32_t s = cfb::get32(d + side);
            if (s == cfb::NoStream) {
                if (blackHeight < 0)
                    blackHeight = blacks;
                EXPECT_EQ(blacks, blackHeight) << "black heights differ";
            } else {
                todo.push_back({ s, blacks, red, it.depth + 1 });
            }
        }
    }
    EXPECT_EQ(nodes, count);
    // This bound is tighter than the red-black rules alone would give. For 7 elements it is 3 + 1
    // = 4 levels, for 200 it is 8 + 1 = 9.
    EXPECT_LE(maxDepth, int(std::ceil(std::log2(count + 1))) + 1);

    // In-order walk gives strictly increasing names in the format's order.
    std::vector<uint32_t> stack;
    uint32_t cur = top;
    QString previous;
    int seen = 0;
    while (cur != cfb::NoStream || !stack.empty()) {
        // Goes down to the leftmost node and stacks the ones passed. Each is then taken off the
        // stack, compared, and followed by its right subtree.
        while (cur != cfb::NoStream) {
            stack.push_back(cur);
            cur = cfb::get32(raw.dirEntry(cur) + 68);
        }
        cur = stack.back();
        stack.pop_back();
        const uint8_t* d = raw.dirEntry(cur);
        QString name;
        // The stored length is in bytes and includes the terminator: "item1" has length 12, and 12
        // / 2 - 1 gives its 5 characters.
        for (int i = 0; i < cfb::get16(d + 64) / 2 - 1; ++i)
            name += QChar(cfb::get16(d + 2 * i));
        // The first name has nothing before it to compare with. The strict comparison after that
        // also catches two equal names.
        if (seen++) {
            EXPECT_LT(cfb::compareKeys(cfb::collationKey(previous), cfb::collationKey(name)), 0) << name.toStdString();
        }
        previous = name;
        cur = cfb::get32(d + 72);
    }
}

TEST(CompoundFile, SiblingsFormBalancedRedBlackTrees)
{
    // 1, 3 and 7 elements fill a tree completely, while 2, 4 and 8 put a single node on a new
    // level, where colouring is easiest to get wrong.
    for (int count : { 1, 2, 3, 4, 7, 8, 200 }) {
        SCOPED_TRACE(count);
        auto root = cfb::makeRoot();
        // Names of mixed case and length make the sorted order differ from the order of insertion:
        // "item1" comes before the longer "ITEM_0_b".
        for (int i = 0; i < count; ++i)
            addStream(*root, (i % 2 ? QStringLiteral("item%1") : QStringLiteral("ITEM_%1_b")).arg(i), "x");
        QByteArray bytes;
        ASSERT_EQ(cfb::write(*root, bytes), S_OK);
        checkSiblingTree(bytes, count);
    }
}

TEST(CompoundFile, CollationIsLengthFirstThenUpperCase)
{
    // Two letters sort before three, whatever the letters are.
    EXPECT_LT(cfb::compareKeys(cfb::collationKey(u"Zz"), cfb::collationKey(u"aaa")), 0);
    EXPECT_EQ(cfb::compareKeys(cfb::collationKey(u"Форма"), cfb::collationKey(u"ФОРМА")), 0);
    // Upper-casing decides here, as C comes before D. By plain character codes the capital A would
    // put "ABD" first.
    EXPECT_LT(cfb::compareKeys(cfb::collationKey(u"abc"), cfb::collationKey(u"ABD")), 0);
}

TEST(CompoundFile, LargeFileUsesDifatSectors)
{
    auto root = cfb::makeRoot();
    // The header lists 109 FAT sectors, each covering 128 sectors of 512 bytes, which is 7143424
    // bytes in all. This stream has 7352377, so further FAT sectors have to be listed in DIFAT
    // sectors.
    addStream(*root, QStringLiteral("big"), patternBytes(7 * 1024 * 1024 + 12345, 9));
    addStream(*root, QStringLiteral("small"), patternBytes(100, 10));
    QByteArray bytes;
    ASSERT_EQ(cfb::write(*root, bytes), S_OK);
    const uint8_t* h = reinterpret_cast<const uint8_t*>(bytes.constData());
    // Offset 44 holds the number of FAT sectors and offset 72 the number of DIFAT sectors.
    EXPECT_GT(cfb::get32(h + 44), 109u);
    EXPECT_GE(cfb::get32(h + 72), 1u);
    std::unique_ptr<Entry> back;
    ASSERT_EQ(cfb::read(bytes, back), S_OK);
    EXPECT_EQ(treeDifference(*root, *back), QString());
}

TEST(CompoundFile, NamesTheFormatCannotHoldAreRefused)
{
    auto root = cfb::makeRoot();
    // One character more than the name field can take. The tree itself accepts it, and the refusal
    // comes from the writer.
    addStream(*root, QString(32, u'a'), "x");
    QByteArray bytes;
    EXPECT_EQ(cfb::write(*root, bytes), STG_E_INVALIDNAME);
    EXPECT_TRUE(cfb::isValidNewName(u"Форма 1"));
    // The check for new names is stricter than the length limit: it also refuses an empty name,
    // the four separators and control characters, at the start or at the end.
    for (const char16_t* bad : { u"", u"a/b", u"a\\b", u"a:b", u"a!b", u"\x05Summary", u"tab\t" })
        EXPECT_FALSE(cfb::isValidNewName(bad)) << QString::fromUtf16(bad).toStdString();
}

TEST(CompoundFile, StructureOnlyReadChecksWithoutKeepingBytes)
{
    auto root = cfb::makeRoot();
    addStream(*root, QStringLiteral("a"), patternBytes(5000, 1));
    QByteArray bytes;
    ASSERT_EQ(cfb::write(*root, bytes), S_OK);
    std::unique_ptr<Entry> back;
    ASSERT_EQ(cfb::read(bytes, back, cfb::ReadMode::StructureOnly), S_OK);
    // The entry is still in the tree, and only its content is left out.
    EXPECT_TRUE(back->children.front()->data.isEmpty());
}

// The commits' read-back builds no tree; one name in two storages, in any case, is no
// duplicate, while two of one storage are (the hostile inputs are read in both modes too).
TEST(CompoundFile, CheckOnlyReadTellsDuplicatesPerStorage)
{
    auto root = cfb::makeRoot();
    // "Name" occurs in both folders and, in lower case, in the root. A check that pooled the names
    // of the whole file would wrongly report duplicates.
    for (const QString& folder : { QStringLiteral("Forms"), QStringLiteral("Units") }) {
        Entry* s = addStorage(*root, folder);
        addStream(*s, QStringLiteral("Name"), "x");
        addStream(*s, QStringLiteral("Имя"), patternBytes(5000, 2));
    }
    addStream(*root, QStringLiteral("name"), "y");
    QByteArray bytes;
    ASSERT_EQ(cfb::write(*root, bytes), S_OK);
    std::unique_ptr<Entry> back;
    QString why;
    ASSERT_EQ(cfb::read(bytes, back, cfb::ReadMode::CheckOnly, &why), S_OK) << why.toStdString();
    // Success still yields a root object, without children, whereas a refused file leaves the
    // pointer null.
    EXPECT_TRUE(back->children.empty()) << "no tree";
}

} // namespace
} // namespace vmo::testing
