// Corruptions of a valid file: each must end in an error code, never in a crash (these run
// under the sanitizers too).
#include "platform/storage/cfb_format.h"
#include "platform/storage/cfb_reader.h"
#include "platform/storage/cfb_writer.h"
#include "platform/storage/tests/test_support.h"

#include <gtest/gtest.h>

#include <functional>

namespace vmo::testing {
namespace {

using cfb::Entry;

// The sizes place streams in both storage areas: "Big" and "SCRIPT" exceed the 4096-byte cut-off
// and use ordinary sectors, while the others lie in the mini stream. The corruptions find their
// targets by these names, so renaming or resizing a stream can change what a row tests.
QByteArray validFile()
{
    auto root = cfb::makeRoot();
    Entry* folder = addStorage(*root, QStringLiteral("Folder"));
    Entry* form = addStorage(*folder, QStringLiteral("Form1"));
    addStream(*form, QStringLiteral("SCRIPT"), patternBytes(5000, 1));
    addStream(*form, QStringLiteral("Name"), patternBytes(10, 2));
    addStream(*root, QStringLiteral("Big"), patternBytes(10000, 3));
    addStream(*root, QStringLiteral("Small"), patternBytes(100, 4));
    addStream(*root, QStringLiteral("one"), patternBytes(70, 5));
    addStream(*root, QStringLiteral("two"), patternBytes(70, 6));
    QByteArray bytes;
    // Google Test's fatal assertions need a void function, so a helper that returns a value has to
    // use the non-fatal form.
    EXPECT_EQ(cfb::write(*root, bytes), S_OK);
    return bytes;
}

// `apply` gets the same file twice: as the byte array, for cutting or replacing it, and as a
// `RawFile` over that array, for patching single fields.
struct Corruption {
    const char* name;
    std::function<void(QByteArray&, RawFile&)> apply;
    HRESULT expected;
};

// Google Test finds this overload by argument type and prints the row's name; without it a failure
// would show the raw bytes of the struct.
void PrintTo(const Corruption& c, std::ostream* os)
{
    *os << c.name;
}

// Gives the start of the element's directory entry. The rows patch it at the format's offsets:
// name length at 64, type at 66, siblings at 68 and 72, child at 76, start sector at 116 and size
// at 120.
uint8_t* entry(RawFile& raw, const char* name)
{
    const int id = raw.findEntry(QString::fromLatin1(name));
    EXPECT_GE(id, 0) << name;
    return raw.dirEntry(uint32_t(id));
}

// The number counts ordinary sectors for a large stream and mini sectors for one below the
// cut-off, so it has to be used with the matching table, `setFat` or `setMiniFat`.
uint32_t startOf(RawFile& raw, const char* name)
{
    return cfb::get32(entry(raw, name) + 116);
}

// The expected code depends on how far the file is recognised. Without the signature it is not a
// storage at all, unsupported header fields give STG_E_INVALIDHEADER, and damage beyond that gives
// STG_E_DOCFILECORRUPT. A header cut to 300 bytes still has its signature, so it counts as
// corrupt.
const Corruption corruptions[] = {
    { "not a compound file", [](QByteArray& b, RawFile&) { b = "plain text, not a storage"; }, STG_E_FILEALREADYEXISTS },
    { "empty file", [](QByteArray& b, RawFile&) { b.clear(); }, STG_E_FILEALREADYEXISTS },
    { "wrong signature", [](QByteArray& b, RawFile&) { b[7] = 0; }, STG_E_FILEALREADYEXISTS },
    { "wrong byte order", [](QByteArray&, RawFile& r) { cfb::put16(r.header() + 28, 0xFEFF); }, STG_E_INVALIDHEADER },
    { "unknown sector size", [](QByteArray&, RawFile& r) { cfb::put16(r.header() + 30, 10); }, STG_E_INVALIDHEADER },
    { "version 4 with small sectors", [](QByteArray&, RawFile& r) { cfb::put16(r.header() + 26, 4); }, STG_E_INVALIDHEADER },
    { "unknown mini cut-off", [](QByteArray&, RawFile& r) { cfb::put32(r.header() + 56, 1); }, STG_E_INVALIDHEADER },
    { "truncated header", [](QByteArray& b, RawFile&) { b.truncate(300); }, STG_E_DOCFILECORRUPT },
    { "truncated file", [](QByteArray& b, RawFile&) { b.truncate(b.size() / 2); }, STG_E_DOCFILECORRUPT },
    { "no FAT sectors", [](QByteArray&, RawFile& r) { cfb::put32(r.header() + 44, 0); }, STG_E_DOCFILECORRUPT },
    { "more FAT sectors than the file has", [](QByteArray&, RawFile& r) { cfb::put32(r.header() + 44, 100000); }, STG_E_DOCFILECORRUPT },
    { "FAT beyond the header without DIFAT", [](QByteArray&, RawFile& r) {
         cfb::put32(r.header() + 44, 30);
         for (int i = 0; i < 109; ++i)
             cfb::put32(r.header() + 76 + 4 * i, 0);
     },
        STG_E_DOCFILECORRUPT },
    { "FAT sector out of range", [](QByteArray&, RawFile& r) { cfb::put32(r.header() + 76, 0x00FFFFFF); }, STG_E_DOCFILECORRUPT },
    { "FAT loop in a stream", [](QByteArray&, RawFile& r) {
         // "Big" needs 20 sectors of 512 bytes. With those in sequence the chain runs s, s+1, s+2,
         // s+3 and back to s+1, so the loop never returns to the first sector, and a check against
         // the start alone would miss it.
         const uint32_t s = startOf(r, "Big");
         r.setFat(s + 3, s + 1);
     },
        STG_E_DOCFILECORRUPT },
    { "FAT loop in the directory", [](QByteArray&, RawFile& r) { r.setFat(cfb::get32(r.header() + 48), cfb::get32(r.header() + 48)); }, STG_E_DOCFILECORRUPT },
    { "directory chain out of range", [](QByteArray&, RawFile& r) { cfb::put32(r.header() + 48, 0x00FFFFFF); }, STG_E_DOCFILECORRUPT },
    { "two streams share sectors", [](QByteArray&, RawFile& r) { cfb::put32(entry(r, "SCRIPT") + 116, startOf(r, "Big")); }, STG_E_DOCFILECORRUPT },
    { "stream starts out of range", [](QByteArray&, RawFile& r) { cfb::put32(entry(r, "Big") + 116, 0x00FFFFF0); }, STG_E_DOCFILECORRUPT },
    { "stream starts in the FAT", [](QByteArray&, RawFile& r) { cfb::put32(entry(r, "Big") + 116, cfb::get32(r.header() + 76)); }, STG_E_DOCFILECORRUPT },
    { "size beyond the file", [](QByteArray& b, RawFile& r) { cfb::put32(entry(r, "Big") + 120, uint32_t(b.size() + 10000)); }, STG_E_DOCFILECORRUPT },
    { "size over the cap", [](QByteArray&, RawFile& r) { cfb::put32(entry(r, "Big") + 120, 0x7FFFFFFF); }, STG_E_DOCFILECORRUPT },
    { "directory cycle", [](QByteArray&, RawFile& r) { cfb::put32(entry(r, "Form1") + 76, uint32_t(r.findEntry(QStringLiteral("Folder")))); }, STG_E_DOCFILECORRUPT },
    { "sibling points to itself", [](QByteArray&, RawFile& r) {
         // The entry becomes its own left sibling, so a walk that does not remember visited
         // entries would never end.
         const int id = r.findEntry(QStringLiteral("Small"));
         cfb::put32(r.dirEntry(uint32_t(id)) + 68, uint32_t(id));
     },
        STG_E_DOCFILECORRUPT },
    { "sibling index out of range", [](QByteArray&, RawFile& r) { cfb::put32(entry(r, "Small") + 72, 100000); }, STG_E_DOCFILECORRUPT },
    { "child is the root", [](QByteArray&, RawFile& r) { cfb::put32(entry(r, "Form1") + 76, 0); }, STG_E_DOCFILECORRUPT },
    { "zero name length", [](QByteArray&, RawFile& r) { cfb::put16(entry(r, "Small") + 64, 0); }, STG_E_DOCFILECORRUPT },
    { "name length 200", [](QByteArray&, RawFile& r) { cfb::put16(entry(r, "Small") + 64, 200); }, STG_E_DOCFILECORRUPT },
    { "odd name length", [](QByteArray&, RawFile& r) { cfb::put16(entry(r, "Small") + 64, 7); }, STG_E_DOCFILECORRUPT },
    { "unknown object type", [](QByteArray&, RawFile& r) { entry(r, "Small")[66] = 7; }, STG_E_DOCFILECORRUPT },
    { "first entry not the root", [](QByteArray&, RawFile& r) { r.dirEntry(0)[66] = cfb::TypeStorage; }, STG_E_DOCFILECORRUPT },
    { "stream with a child", [](QByteArray&, RawFile& r) { cfb::put32(entry(r, "Small") + 76, 1); }, STG_E_DOCFILECORRUPT },
    { "two elements of one name", [](QByteArray&, RawFile& r) {
         // "two" becomes "ONE", which equals the existing "one" because names compare without
         // case. Both have three letters, so the stored name length stays right and the duplicate
         // is what remains to be found.
         uint8_t* two = entry(r, "two");
         cfb::put16(two + 0, 'O');
         cfb::put16(two + 2, 'N');
         cfb::put16(two + 4, 'E');
     },
        STG_E_DOCFILECORRUPT },
    { "mini stream chain into the FAT", [](QByteArray&, RawFile& r) { cfb::put32(r.dirEntry(0) + 116, cfb::get32(r.header() + 76)); }, STG_E_DOCFILECORRUPT },
    { "mini stream larger than the file", [](QByteArray&, RawFile& r) { cfb::put32(r.dirEntry(0) + 120, 0x10000000); }, STG_E_DOCFILECORRUPT },
    { "mini FAT loop", [](QByteArray&, RawFile& r) {
         // "Small" has 100 bytes and needs two mini sectors of 64, so the reader has to follow the
         // link that now leads back to the first one.
         const uint32_t s = startOf(r, "Small");
         r.setMiniFat(s, s);
     },
        STG_E_DOCFILECORRUPT },
    { "mini sector out of range", [](QByteArray&, RawFile& r) { cfb::put32(entry(r, "Small") + 116, 9999); }, STG_E_DOCFILECORRUPT },
    { "mini FAT chain out of range", [](QByteArray&, RawFile& r) { cfb::put32(r.header() + 60, 0x00FFFFFF); }, STG_E_DOCFILECORRUPT },
};

class HostileInput : public ::testing::TestWithParam<Corruption> { };

TEST_P(HostileInput, GivesAnErrorCode)
{
    // Every case builds its own file, as `apply` changes it in place. The array has to exist
    // before the `RawFile` that works on it.
    QByteArray bytes = validFile();
    RawFile raw(bytes);
    GetParam().apply(bytes, raw);
    std::unique_ptr<Entry> root;
    QString why;
    EXPECT_EQ(cfb::read(bytes, root, cfb::ReadMode::Full, &why), GetParam().expected) << why.toStdString();
    // A failed read must not hand out a partly built tree.
    EXPECT_FALSE(root);
    // The check-only mode has to refuse the same files with the same codes, or a commit could
    // accept a file that a later open rejects.
    EXPECT_EQ(cfb::read(bytes, root, cfb::ReadMode::CheckOnly, &why), GetParam().expected) << "the commits' check: " << why.toStdString();
    EXPECT_FALSE(root);
}

INSTANTIATE_TEST_SUITE_P(Corruptions, HostileInput, ::testing::ValuesIn(corruptions),
    [](const auto& info) {
        // Test names may hold only letters, digits and underscores, so "FAT loop in a stream"
        // becomes "FAT_loop_in_a_stream". They must also be unique: two rows that differ only in
        // punctuation would collide.
        std::string n = info.param.name;
        // `isalnum` is undefined for negative values, hence the cast to unsigned char.
        for (char& c : n)
            if (!isalnum(static_cast<unsigned char>(c)))
                c = '_';
        return n;
    });

TEST(HostileInputBase, ValidFixtureReads)
{
    std::unique_ptr<Entry> root;
    // Shows that the errors above come from the corruptions and not from the file they start with.
    ASSERT_EQ(cfb::read(validFile(), root), S_OK);
    // Folder, Big, Small, one and two; the elements inside Folder are not counted here.
    EXPECT_EQ(root->children.size(), 5u);
}

TEST(HostileInputBase, NestingBeyondTheCapIsRefused)
{
    auto root = cfb::makeRoot();
    Entry* e = root.get();
    // Each storage lies inside the one before, so the repeated name is no duplicate. The writer
    // accepts this depth, and it is the reader that has to refuse it.
    for (int i = 0; i < 1100; ++i)
        e = addStorage(*e, QStringLiteral("d"));
    QByteArray bytes;
    ASSERT_EQ(cfb::write(*root, bytes), S_OK);
    std::unique_ptr<Entry> back;
    EXPECT_EQ(cfb::read(bytes, back), STG_E_DOCFILECORRUPT);
}

} // namespace
} // namespace vmo::testing
