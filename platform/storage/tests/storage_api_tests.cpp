// The storage API over real files: element rules, streams, copying and moving, commits,
// what survives a rewrite, and nested operations.
#include "platform/storage/atomic_replace.h"
#include "platform/storage/cfb_reader.h"
#include "platform/storage/cfb_writer.h"
#include "platform/storage/document.h"
#include "platform/storage/stg_utils.h"
#include "platform/storage/storage.h"
#include "platform/storage/tests/test_support.h"
#include "platform/storage/tree_warm_up.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace vmo::testing {
namespace {

using namespace stg;
// For handles that must not write. Tests also use it on a writable root, to show that the access
// belongs to the handle.
constexpr uint32_t RO = STGM_READ | STGM_SHARE_EXCLUSIVE;

// parsedFile and writeFile go through the cfb reader and writer directly, past the storage API.
// That lets a test check what is really on disk, or change the file without the API knowing.
class StorageApi : public FileTest {
protected:
    // Uses EXPECT because gtest's ASSERT needs a function returning void. After a failed parse the
    // result may be null, so a caller that goes on should check it.
    std::unique_ptr<cfb::Entry> parsedFile() const
    {
        std::unique_ptr<cfb::Entry> root;
        EXPECT_EQ(cfb::read(fileBytes(), root), S_OK);
        return root;
    }
    // A failing ASSERT leaves this helper and not the calling test. The bytes are flushed when the
    // QFile goes out of scope at the end.
    void writeFile(const cfb::Entry& root) const
    {
        QByteArray bytes;
        ASSERT_EQ(cfb::write(root, bytes), S_OK);
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    // Hidden files are included so that a leftover temporary with a leading dot would show up in
    // the list.
    QStringList folderEntries() const { return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden); }
};

// STGM_CREATE replaces a stream of the same name, so the helper can be called repeatedly for one
// name. The stream is closed on return. The result is the error of the create, or else that of the
// write.
HRESULT writeStream(Storage& s, const QString& name, const QByteArray& bytes)
{
    StreamPtr stream;
    HRESULT hr = s.CreateStream(name, RW | STGM_CREATE, stream);
    if (Succeeded(hr))
        hr = stream->Write(bytes);
    return hr;
}

// A stream that cannot be opened reads as empty, so comparing with non-empty bytes also proves
// that the stream exists. An expected empty result would not prove that.
QByteArray readStream(Storage& s, const QString& name)
{
    StreamPtr stream;
    QByteArray out;
    if (Succeeded(s.OpenStream(name, RO, stream)))
        stream->ReadAll(out);
    return out;
}

// The first block builds and commits the tree, the rest reads it from a new root. The block's end
// matters: it releases the writable root, which would otherwise make the later opens conflict.
TEST_F(StorageApi, CreatedTreeReadsBackAfterCommit)
{
    const Guid kind = guidOf("{3F2504E0-4F89-11D3-9A0C-0305E82C3301}");
    {
        StoragePtr root;
        ASSERT_EQ(StgUtils::CreateRootStorage(file, root), S_OK);
        ASSERT_EQ(root->SetClass(kind), S_OK);
        StoragePtr form;
        ASSERT_EQ(root->CreateStorage(QStringLiteral("Форма1"), RW | STGM_CREATE, form), S_OK);
        ASSERT_EQ(form->SetClass(guidOf("{11111111-2222-3333-4444-555555555555}")), S_OK);
        ASSERT_EQ(writeStream(*form, QStringLiteral("SCRIPT"), patternBytes(6000, 1)), S_OK);
        form.reset();
        ASSERT_EQ(root->Commit(), S_OK);
    }
    // The class is read from the file by name, without a root held by the test.
    EXPECT_EQ(StgUtils::GetRootGUID(file), kind);
    StoragePtr root;
    ASSERT_EQ(StgUtils::OpenRootStorage(file, root), S_OK);
    EXPECT_TRUE(root->isWritable());
    std::vector<StatStg> elements;
    ASSERT_EQ(root->EnumElements(elements), S_OK);
    ASSERT_EQ(elements.size(), 1u);
    EXPECT_EQ(elements[0].name, QStringLiteral("Форма1"));
    EXPECT_EQ(elements[0].type, STGTY_STORAGE);
    EXPECT_EQ(elements[0].clsid, guidOf("{11111111-2222-3333-4444-555555555555}"));
    // The test sets no time itself, so a valid one must have been stamped when the storage was
    // created or changed.
    EXPECT_TRUE(fileTimeToDateTime(elements[0].modified).isValid());
    StoragePtr form;
    ASSERT_EQ(root->OpenStorage(QStringLiteral("форма1"), RO, form), S_OK); // names ignore case
    EXPECT_EQ(readStream(*form, QStringLiteral("script")), patternBytes(6000, 1));
}

TEST_F(StorageApi, OpenErrors)
{
    StoragePtr root;
    // The folder exists and the file does not. In the next line a folder on the way is missing,
    // which has its own code.
    EXPECT_EQ(StgUtils::OpenRootStorage(file, root), STG_E_FILENOTFOUND);
    EXPECT_EQ(StgUtils::OpenRootStorage(dir.filePath(QStringLiteral("no/such/app.vlap")), root), STG_E_PATHNOTFOUND);
    QFile text(file);
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not a compound file");
    text.close();
    // A file that exists but is no compound file gives the same code as a refused creation, so
    // this code alone does not tell the two cases apart.
    EXPECT_EQ(StgUtils::OpenRootStorage(file, root), STG_E_FILEALREADYEXISTS);
    EXPECT_EQ(StgUtils::CreateRootStorage(file, root, StgUtils::IfExists::Fail), STG_E_FILEALREADYEXISTS);
    // This overload returns the class itself and so has to raise; the one with an output argument
    // returns a code.
    EXPECT_THROW(StgUtils::GetRootGUID(file), OleError);
    // None of the failed calls may have touched the foreign file, not even the create with
    // IfExists::Fail.
    EXPECT_EQ(fileBytes(), QByteArray("not a compound file"));
}

// folder stays open until after the table on purpose: the rows about an open element depend on it.
// Name is a closed stream that serves the rows about siblings and wrong types.
TEST_F(StorageApi, ElementRules)
{
    StoragePtr root;
    ASSERT_EQ(StgUtils::CreateRootStorage(file, root), S_OK);
    StoragePtr folder, other;
    StreamPtr stream;
    ASSERT_EQ(root->CreateStorage(QStringLiteral("Folder"), RW, folder), S_OK);
    ASSERT_EQ(writeStream(*root, QStringLiteral("Name"), "x"), S_OK);

    struct Row {
        const char* what;
        HRESULT got;
        HRESULT expected;
    };
    // The calls run here, in order, while the array is being built, and the loop below just
    // compares. Each row expects a refusal, so none changes the tree for the rows after it. A name
    // may have 31 characters, which makes 32 the first length refused.
    const Row rows[] = {
        { "32 characters", root->CreateStorage(QString(32, u'a'), RW, other), STG_E_INVALIDNAME },
        { "empty name", root->CreateStream(QString(), RW, stream), STG_E_INVALIDNAME },
        { "backslash", root->CreateStorage(QStringLiteral("a\\b"), RW, other), STG_E_INVALIDNAME },
        { "exclamation mark", root->CreateStream(QStringLiteral("a!"), RW, stream), STG_E_INVALIDNAME },
        { "control character", root->CreateStream(QStringLiteral("\x05Summary"), RW, stream), STG_E_INVALIDNAME },
        { "rename to a colon", root->RenameElement(QStringLiteral("Name"), QStringLiteral("a:b")), STG_E_INVALIDNAME },
        { "new item over an existing one", root->CreateStorage(QStringLiteral("FOLDER"), RW | STGM_FAILIFTHERE, other), STG_E_FILEALREADYEXISTS },
        { "stream over a storage", root->CreateStream(QStringLiteral("folder"), RW | STGM_CREATE, stream), STG_E_FILEALREADYEXISTS },
        { "storage over a stream", root->CreateStorage(QStringLiteral("NAME"), RW | STGM_CREATE, other), STG_E_FILEALREADYEXISTS },
        { "open element again", root->OpenStorage(QStringLiteral("Folder"), RW, other), STG_E_ACCESSDENIED },
        { "replace an open storage", root->CreateStorage(QStringLiteral("Folder"), RW | STGM_CREATE, other), STG_E_ACCESSDENIED },
        { "destroy an open storage", root->DestroyElement(QStringLiteral("Folder")), STG_E_ACCESSDENIED },
        { "rename onto a sibling", root->RenameElement(QStringLiteral("Name"), QStringLiteral("FOLDER")), STG_E_FILEALREADYEXISTS },
        { "open a stream as storage", root->OpenStorage(QStringLiteral("Name"), RW, other), STG_E_FILENOTFOUND },
        { "open a missing stream", root->OpenStream(QStringLiteral("Missing"), RW, stream), STG_E_FILENOTFOUND },
        { "destroy a missing element", root->DestroyElement(QStringLiteral("Missing")), STG_E_FILENOTFOUND },
    };
    for (const Row& r : rows)
        EXPECT_EQ(r.got, r.expected) << r.what;

    // A case-only rename of the element itself is allowed.
    EXPECT_EQ(root->RenameElement(QStringLiteral("name"), QStringLiteral("NAME")), S_OK);
    // Once the handle is gone, the same create that the table saw refused with STG_E_ACCESSDENIED
    // replaces the storage.
    folder.reset();
    EXPECT_EQ(root->CreateStorage(QStringLiteral("Folder"), RW | STGM_CREATE, other), S_OK);
}

TEST_F(StorageApi, StreamsReadWriteSeekAndCut)
{
    StoragePtr root;
    ASSERT_EQ(StgUtils::CreateRootStorage(file, root), S_OK);
    StreamPtr s;
    ASSERT_EQ(root->CreateStream(QStringLiteral("SCRIPT"), RW | STGM_CREATE, s), S_OK);
    ASSERT_EQ(s->Write(QByteArray("begin end.")), S_OK);
    uint64_t pos = 0;
    // The text has 10 bytes, so 4 back from the end is position 6.
    ASSERT_EQ(s->Seek(-4, STREAM_SEEK_END, &pos), S_OK);
    EXPECT_EQ(pos, 6u);
    char buffer[16] = {};
    uint32_t read = 0;
    // Asking for 16 bytes when 4 are left is no error: the call returns S_OK and the count tells
    // how much of the buffer is valid.
    ASSERT_EQ(s->Read(buffer, sizeof buffer, &read), S_OK);
    EXPECT_EQ(QByteArray(buffer, int(read)), QByteArray("end."));
    // A position before the start is refused, while one behind the end is accepted, as the next
    // seek shows.
    EXPECT_EQ(s->Seek(-1, STREAM_SEEK_SET, nullptr), STG_E_INVALIDFUNCTION);
    // Writing past the end fills the gap with zeros.
    ASSERT_EQ(s->Seek(12, STREAM_SEEK_SET, nullptr), S_OK);
    ASSERT_EQ(s->Write(QByteArray("!")), S_OK);
    QByteArray all;
    // The position is 13 after the write, yet ReadAll delivers the stream from its beginning.
    ASSERT_EQ(s->ReadAll(all), S_OK);
    // 10 bytes of text, zeros at 10 and 11, and the mark at 12 make 13. The length is passed
    // explicitly because the literal contains zeros, at which a plain conversion would stop.
    EXPECT_EQ(all, QByteArray("begin end.\0\0!", 13));
    // An empty script saved over a longer one leaves a stream of size zero.
    ASSERT_EQ(s->SetSize(0), S_OK);
    s.reset();
    ASSERT_EQ(root->Commit(), S_OK);
    root.reset();
    ASSERT_EQ(StgUtils::OpenRootStorage(file, root), S_OK);
    // ReadAll and size are not enough to tell an empty stream from a lost one, so the open itself
    // is asserted.
    ASSERT_EQ(root->OpenStream(QStringLiteral("SCRIPT"), RO, s), S_OK);
    EXPECT_EQ(s->size(), 0u);
    // The root is writable here; the refusal comes from the mode the stream was opened with.
    EXPECT_EQ(s->Write(QByteArray("x")), STG_E_ACCESSDENIED);
}

TEST_F(StorageApi, WritingAStreamTouchesItsStorage)
{
    StoragePtr root, item;
    ASSERT_EQ(StgUtils::CreateRootStorage(file, root), S_OK);
    ASSERT_EQ(root->CreateStorage(QStringLiteral("Item"), RW, item), S_OK);
    StatStg before;
    item->Stat(before);
    // Lets the clock move on, so that the strict comparison below cannot fail because both times
    // fall on the same tick.
    usleep(2000);
    ASSERT_EQ(writeStream(*item, QStringLiteral("Index"), "\x03\x00\x01\x00\x00\x00"), S_OK);
    StatStg after;
    item->Stat(after);
    EXPECT_GT(after.modified, before.modified);
    // The write touches the modification time and leaves the creation time alone.
    EXPECT_EQ(after.created, before.created);
}

TEST_F(StorageApi, ReadOnlyRootRefusesChanges)
{
    {
        // The file is made in its own block, so the writable root is gone before the read-only one
        // is opened.
        StoragePtr root;
        ASSERT_EQ(StgUtils::CreateRootStorage(file, root), S_OK);
        StoragePtr item;
        ASSERT_EQ(root->CreateStorage(QStringLiteral("Item"), RW, item), S_OK);
    }
    StoragePtr root;
    ASSERT_EQ(openRoot(file, RO, root), S_OK);
    StoragePtr item;
    StreamPtr s;
    // An element cannot be opened with more access than its root has. The read-only open after it
    // succeeds, which shows that the mode was the reason.
    EXPECT_EQ(root->OpenStorage(QStringLiteral("Item"), RW, item), STG_E_ACCESSDENIED);
    ASSERT_EQ(root->OpenStorage(QStringLiteral("Item"), RO, item), S_OK);
    // The refusal passes down: item was opened below a read-only root and takes no new elements
    // either.
    EXPECT_EQ(item->CreateStream(QStringLiteral("Name"), RW, s), STG_E_ACCESSDENIED);
    EXPECT_EQ(root->DestroyElement(QStringLiteral("Item")), STG_E_ACCESSDENIED);
    EXPECT_EQ(root->SetClass(guidOf("{11111111-2222-3333-4444-555555555555}")), STG_E_ACCESSDENIED);
    // With nothing to write, a commit on a read-only root counts as success, so callers need not
    // check the mode first.
    EXPECT_EQ(root->Commit(), S_OK);
}

// A and B share the name SCRIPT; Sub exists just in A and Keep just in B. This covers replacing,
// adding and keeping in one copy.
TEST_F(StorageApi, CopyToCopiesContentAndClassAndMerges)
{
    StoragePtr root, a, b, sub;
    ASSERT_EQ(StgUtils::CreateRootStorage(file, root), S_OK);
    ASSERT_EQ(root->CreateStorage(QStringLiteral("A"), RW, a), S_OK);
    ASSERT_EQ(a->SetClass(guidOf("{11111111-2222-3333-4444-555555555555}")), S_OK);
    ASSERT_EQ(writeStream(*a, QStringLiteral("SCRIPT"), "new"), S_OK);
    ASSERT_EQ(a->CreateStorage(QStringLiteral("Sub"), RW, sub), S_OK);
    ASSERT_EQ(writeStream(*sub, QStringLiteral("x"), "1"), S_OK);
    sub.reset();
    ASSERT_EQ(root->CreateStorage(QStringLiteral("B"), RW, b), S_OK);
    ASSERT_EQ(writeStream(*b, QStringLiteral("SCRIPT"), "old"), S_OK);
    ASSERT_EQ(writeStream(*b, QStringLiteral("Keep"), "kept"), S_OK);

    // The class and SCRIPT of B are overwritten, Sub arrives with its content, and Keep stays
    // because CopyTo does not clear the target.
    ASSERT_EQ(a->CopyTo(*b), S_OK);
    StatStg stat;
    b->Stat(stat);
    EXPECT_EQ(stat.clsid, guidOf("{11111111-2222-3333-4444-555555555555}"));
    EXPECT_EQ(readStream(*b, QStringLiteral("SCRIPT")), QByteArray("new"));
    EXPECT_EQ(readStream(*b, QStringLiteral("Keep")), QByteArray("kept"));
    ASSERT_EQ(b->OpenStorage(QStringLiteral("Sub"), RO, sub), S_OK);
    EXPECT_EQ(readStream(*sub, QStringLiteral("x")), QByteArray("1"));
    // The copy is independent of its source.
    ASSERT_EQ(writeStream(*a, QStringLiteral("SCRIPT"), "changed"), S_OK);
    EXPECT_EQ(readStream(*b, QStringLiteral("SCRIPT")), QByteArray("new"));
    // Into itself or below itself: refused.
    EXPECT_EQ(a->CopyTo(*a), STG_E_ACCESSDENIED);
    StoragePtr aSub;
    // sub still holds the copy below B. The Sub below A is a different element, so it can be open
    // at the same time.
    ASSERT_EQ(a->OpenStorage(QStringLiteral("Sub"), RW, aSub), S_OK);
    EXPECT_EQ(a->CopyTo(*aSub), STG_E_ACCESSDENIED);
}

TEST_F(StorageApi, MoveElementToMovesOrCopies)
{
    StoragePtr root, a, b;
    ASSERT_EQ(StgUtils::CreateRootStorage(file, root), S_OK);
    ASSERT_EQ(root->CreateStorage(QStringLiteral("A"), RW, a), S_OK);
    ASSERT_EQ(root->CreateStorage(QStringLiteral("B"), RW, b), S_OK);
    {
        // The handle ends with the block, so Item is not open when it is copied and moved.
        StoragePtr item;
        ASSERT_EQ(a->CreateStorage(QStringLiteral("Item"), RW, item), S_OK);
        ASSERT_EQ(writeStream(*item, QStringLiteral("Name"), "item"), S_OK);
    }
    // The copy has to come first, since the move takes Item out of A. The move then finds it as
    // "item", without regard to case.
    ASSERT_EQ(a->MoveElementTo(QStringLiteral("Item"), *b, QStringLiteral("Copy"), STGMOVE_COPY), S_OK);
    ASSERT_EQ(a->MoveElementTo(QStringLiteral("item"), *b, QStringLiteral("Moved"), STGMOVE_MOVE), S_OK);
    std::vector<StatStg> inA, inB;
    a->EnumElements(inA);
    b->EnumElements(inB);
    EXPECT_TRUE(inA.empty());
    ASSERT_EQ(inB.size(), 2u);
    // Copy has four letters and Moved five, so Copy is listed first.
    EXPECT_EQ(inB[0].name, QStringLiteral("Copy"));
    EXPECT_EQ(inB[1].name, QStringLiteral("Moved"));
    // Source and target storage may be the same, and then the new name still has to be free:
    // "MOVED" clashes with Moved.
    EXPECT_EQ(b->MoveElementTo(QStringLiteral("Copy"), *b, QStringLiteral("MOVED"), STGMOVE_COPY), STG_E_FILEALREADYEXISTS);
    EXPECT_EQ(b->MoveElementTo(QStringLiteral("Missing"), *a, QStringLiteral("X"), STGMOVE_MOVE), STG_E_FILENOTFOUND);
    // A storage moved below itself: refused.
    a.reset();
    ASSERT_EQ(root->OpenStorage(QStringLiteral("A"), RW, a), S_OK);
    // The target is the very storage being copied. The flag is STGMOVE_COPY, so the rule holds for
    // copies and not just for moves.
    EXPECT_EQ(root->MoveElementTo(QStringLiteral("A"), *a, QStringLiteral("A2"), STGMOVE_COPY), STG_E_ACCESSDENIED);
}

// Both roots are open and writable at once, and neither is committed by hand. Releasing them has
// to write both files: one gains Data, the other loses it.
TEST_F(StorageApi, MoveBetweenFiles)
{
    const QString other = dir.filePath(QStringLiteral("other.vlap"));
    StoragePtr first, second;
    ASSERT_EQ(StgUtils::CreateRootStorage(file, first), S_OK);
    ASSERT_EQ(writeStream(*first, QStringLiteral("Data"), patternBytes(5000, 3)), S_OK);
    ASSERT_EQ(StgUtils::CreateRootStorage(other, second), S_OK);
    ASSERT_EQ(first->MoveElementTo(QStringLiteral("Data"), *second, QStringLiteral("Data"), STGMOVE_MOVE), S_OK);
    first.reset();
    second.reset();
    StoragePtr check;
    ASSERT_EQ(StgUtils::OpenRootStorage(other, check), S_OK);
    EXPECT_EQ(readStream(*check, QStringLiteral("Data")), patternBytes(5000, 3));
    // Closes the first file's check before the same variable is used for the source file.
    check.reset();
    ASSERT_EQ(StgUtils::OpenRootStorage(file, check), S_OK);
    std::vector<StatStg> elements;
    check->EnumElements(elements);
    EXPECT_TRUE(elements.empty());
}

TEST_F(StorageApi, UnknownElementsSurviveARewriteByteForByte)
{
    // The tree is built by hand because the API would refuse part of it: a name that starts with a
    // control character cannot be created through CreateStream, yet it must be kept when it is
    // already in a file.
    auto original = cfb::makeRoot();
    original->clsid = guidOf("{8A1F0C52-3B7E-4E55-9C1D-0F2A6B7C8D90}");
    // The returned pointer belongs to original, which therefore has to live until the comparisons
    // at the end.
    cfb::Entry* foreign = addStorage(*original, QStringLiteral("Plugin data"), guidOf("{DEADBEEF-0000-1111-2222-333344445555}"));
    // State bits and times get fixed values, so a rewrite that put its own in their place would be
    // noticed.
    foreign->stateBits = 0x55;
    foreign->created = 0x01D0000000000001ULL;
    foreign->modified = 0x01D0000000000002ULL;
    addStream(*foreign, QStringLiteral("\x05SummaryInformation"), patternBytes(300, 7));
    addStream(*foreign, QStringLiteral("Blob"), patternBytes(9000, 8));
    addStorage(*foreign, QStringLiteral("Nested"), guidOf("{01234567-89AB-CDEF-0123-456789ABCDEF}"));
    writeFile(*original);

    {
        StoragePtr root;
        ASSERT_EQ(StgUtils::OpenRootStorage(file, root), S_OK);
        // An unrelated change, needed so that the commit has something to write.
        ASSERT_EQ(writeStream(*root, QStringLiteral("Title"), "changed"), S_OK);
        ASSERT_EQ(root->Commit(), S_OK);
    }
    auto back = parsedFile();
    // parsedFile gives null when the file cannot be parsed, and the next line would dereference
    // it.
    ASSERT_TRUE(back);
    const cfb::Entry* kept = back->find(QStringLiteral("Plugin data"));
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(treeDifference(*foreign, *kept), QString());
    EXPECT_EQ(kept->stateBits, 0x55u);
    EXPECT_EQ(kept->created, foreign->created);
    EXPECT_EQ(kept->modified, foreign->modified);
    EXPECT_EQ(back->clsid, original->clsid);
}

// There is no Commit in the block. The release of the last handle writes the changes, and the
// second open has to find them.
TEST_F(StorageApi, ReleaseWithoutCommitKeepsTheChanges)
{
    {
        StoragePtr root;
        ASSERT_EQ(StgUtils::CreateRootStorage(file, root), S_OK);
        ASSERT_EQ(writeStream(*root, QStringLiteral("Name"), "kept"), S_OK);
    }
    StoragePtr root;
    ASSERT_EQ(StgUtils::OpenRootStorage(file, root), S_OK);
    EXPECT_EQ(readStream(*root, QStringLiteral("Name")), QByteArray("kept"));
}

TEST_F(StorageApi, CreateReplacingKeepsTheOldFileUntilTheCommit)
{
    {
        StoragePtr root;
        ASSERT_EQ(StgUtils::CreateRootStorage(file, root), S_OK);
        ASSERT_EQ(writeStream(*root, QStringLiteral("Old"), "old"), S_OK);
    }
    // Read after the first root has been released and so written, which makes these bytes the
    // complete old file.
    const QByteArray before = fileBytes();
    StoragePtr root;
    ASSERT_EQ(StgUtils::CreateRootStorage(file, root), S_OK);
    ASSERT_EQ(writeStream(*root, QStringLiteral("New"), "new"), S_OK);
    // Neither the create nor the stream has reached the file yet. A caller that stops here still
    // has the old document on disk.
    EXPECT_EQ(fileBytes(), before);
    ASSERT_EQ(root->Commit(), S_OK);
    auto back = parsedFile();
    // One child proves that the new tree started empty: Old was not carried over.
    ASSERT_EQ(back->children.size(), 1u);
    EXPECT_EQ(back->children[0]->name, QStringLiteral("New"));
}

TEST_F(StorageApi, CommitKeepsModeAndReplacesThroughASymlink)
{
    {
        StoragePtr root;
        ASSERT_EQ(StgUtils::CreateRootStorage(file, root), S_OK);
    }
    // A mode set by hand, so that a commit giving the file fresh default permissions would be
    // noticed.
    ASSERT_EQ(chmod(QFile::encodeName(file).constData(), 0640), 0);
    const QString link = dir.filePath(QStringLiteral("link.vlap"));
    ASSERT_TRUE(QFile::link(file, link));
    {
        StoragePtr root;
        ASSERT_EQ(StgUtils::OpenRootStorage(link, root), S_OK);
        ASSERT_EQ(writeStream(*root, QStringLiteral("Name"), "x"), S_OK);
        ASSERT_EQ(root->Commit(), S_OK);
    }
    // A rename onto the link's own path would have turned the link into a plain file and left the
    // target unchanged.
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    struct stat st;
    ASSERT_EQ(stat(QFile::encodeName(file).constData(), &st), 0);
    // st_mode also holds the file type, so the mask leaves just the permission bits.
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(parsedFile()->children.size(), 1u);
    // An exact list, hidden files included: a temporary left by the commit would be a third entry.
    EXPECT_EQ(folderEntries(), QStringList({ QStringLiteral("app.vlap"), QStringLiteral("link.vlap") }));
}

TEST_F(StorageApi, AFileChangedOnDiskIsReadAgain)
{
    {
        StoragePtr root;
        ASSERT_EQ(StgUtils::CreateRootStorage(file, root), S_OK);
        ASSERT_EQ(writeStream(*root, QStringLiteral("Name"), "ours"), S_OK);
    }
    {
        StoragePtr root;
        ASSERT_EQ(StgUtils::OpenRootStorage(file, root), S_OK); // parsed and kept
    }
    // Written past the API, so nothing tells the kept tree that it is out of date. The next open
    // has to find out from the file.
    auto other = cfb::makeRoot();
    addStream(*other, QStringLiteral("Name"), "theirs, written elsewhere");
    writeFile(*other);
    StoragePtr root;
    ASSERT_EQ(StgUtils::OpenRootStorage(file, root), S_OK);
    EXPECT_EQ(readStream(*root, QStringLiteral("Name")), QByteArray("theirs, written elsewhere"));
}

TEST_F(StorageApi, AFileWarmedUpOnAThreadIsOpenedWithoutReadingItAgain)
{
    {
        StoragePtr root;
        ASSERT_EQ(StgUtils::CreateRootStorage(file, root), S_OK);
        ASSERT_EQ(writeStream(*root, QStringLiteral("Data"), patternBytes(100000, 7)), S_OK);
    }
    // Drops the tree kept from the block above. Otherwise the open below could be served from it
    // and would say nothing about the warm-up.
    detail::clearTreeCache();
    // wait returns when the thread is done, so its reading is over before the byte counter is
    // noted in the next line.
    TreeWarmUp(file).wait();
    const int64_t before = stg::testing::bytesRead();
    {
        StoragePtr root;
        ASSERT_EQ(StgUtils::OpenRootStorage(file, root), S_OK);
        EXPECT_EQ(readStream(*root, QStringLiteral("Data")), patternBytes(100000, 7));
    }
    // Data alone has 100000 bytes, so a second reading could not stay within 4096.
    EXPECT_LE(stg::testing::bytesRead() - before, 4096); // the header, to check the file is unchanged

    // Changed on disk after the warm-up: the open reads the file as it is.
    detail::clearTreeCache();
    TreeWarmUp(file).wait();
    auto other = cfb::makeRoot();
    addStream(*other, QStringLiteral("Data"), "written elsewhere");
    writeFile(*other);
    {
        StoragePtr root;
        ASSERT_EQ(StgUtils::OpenRootStorage(file, root), S_OK);
        EXPECT_EQ(readStream(*root, QStringLiteral("Data")), QByteArray("written elsewhere"));
    }

    // What cannot be read is left to the open to report.
    const QString junk = dir.filePath(QStringLiteral("junk.vlap"));
    QFile f(junk);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // 4096 bytes that do not begin with the signature of a compound file.
    f.write(QByteArray(4096, 'x'));
    f.close();
    for (const QString& name : { junk, dir.filePath(QStringLiteral("missing.vlap")) }) {
        // The warm-up itself must neither raise nor hang, for the unreadable file as for the
        // missing one.
        TreeWarmUp(name).wait();
        StoragePtr root;
        EXPECT_TRUE(Failed(StgUtils::OpenRootStorage(name, root))) << qPrintable(name);
    }
}

TEST_F(StorageApi, ZerosBehindTheFileCostNothingToOpen)
{
    {
        StoragePtr root;
        ASSERT_EQ(StgUtils::CreateRootStorage(file, root), S_OK);
        ASSERT_EQ(writeStream(*root, QStringLiteral("Data"), patternBytes(10000, 3)), S_OK);
        ASSERT_EQ(root->Commit(), S_OK);
    }
    // Valid, then zeros up to 300 MiB (a hole: no disk used): above any size bound on the
    // whole file, below the cap on files.
    ASSERT_EQ(::truncate(QFile::encodeName(file).constData(), off_t(300) << 20), 0);
    // Makes the first of the five opens read from disk, so its cost is part of the measurement.
    detail::clearTreeCache();
    const int64_t before = stg::testing::bytesRead();
    // The limit covers the five rounds together. One pass over the zeros would cost about 300 MiB
    // against the 64 KiB allowed.
    for (int i = 0; i < 5; ++i) {
        StoragePtr root;
        ASSERT_EQ(StgUtils::OpenRootStorage(file, root), S_OK);
        EXPECT_EQ(readStream(*root, QStringLiteral("Data")), patternBytes(10000, 3));
    }
    // What the directory uses is read once; the tree is kept for the next operations.
    EXPECT_LT(stg::testing::bytesRead() - before, 64 * 1024);
}

TEST_F(StorageApi, NestedOperationsCommitOnceAtTheOutermostEnd)
{
    {
        StoragePtr root;
        ASSERT_EQ(StgUtils::CreateRootStorage(file, root), S_OK);
    }
    // Counts how often a finished file takes the place of the old one, which is the visible end of
    // a commit here.
    int renames = 0;
    stg::testing::CommitHooks hooks;
    hooks.onStage = [&](stg::testing::CommitStage stage, int64_t) {
        if (stage == stg::testing::CommitStage::Renamed)
            ++renames;
    };
    // The hooks are passed by address, so they have to be unset before the local object goes out
    // of scope.
    stg::testing::setCommitHooks(&hooks);
    {
        StorageOperation outer;
        for (int i = 0; i < 5; ++i) {
            // Each round opens, commits and ends an inner operation of its own. Commit and end
            // both report S_OK although nothing has been renamed yet, because outer is still
            // running.
            StorageOperation inner;
            StoragePtr root;
            ASSERT_EQ(StgUtils::OpenRootStorage(file, root), S_OK);
            ASSERT_EQ(writeStream(*root, QStringLiteral("Item%1").arg(i), "x"), S_OK);
            ASSERT_EQ(root->Commit(), S_OK);
            root.reset();
            ASSERT_EQ(inner.end(), S_OK);
        }
        EXPECT_EQ(renames, 0);
        // The file stays locked for others while the operation lasts.
        QByteArray path = QFile::encodeName(file);
        int fd = -1;
        // Tries the lock on a new descriptor with a wait of zero, so it fails at once. Each root
        // is released by now, which leaves the outer operation as the holder.
        EXPECT_EQ(stg::detail::openLocked(path, false, 0, std::chrono::milliseconds(0), fd), STG_E_LOCKVIOLATION);
        // The one real write: the changes of the five rounds go to disk together.
        ASSERT_EQ(outer.end(), S_OK);
    }
    stg::testing::setCommitHooks(nullptr);
    EXPECT_EQ(renames, 1);
    // Item0 to Item4. A round that had started from the file on disk, and not from the pending
    // tree, would have lost the streams before it.
    EXPECT_EQ(parsedFile()->children.size(), 5u);
}

} // namespace
} // namespace vmo::testing
