// The path rules of StgUtils' Rename, Delete and Move.
#include "platform/storage/document.h"
#include "platform/storage/stg_utils.h"
#include "platform/storage/tests/test_support.h"

#include <gtest/gtest.h>

namespace vmo::testing {
namespace {

using namespace stg;

// root: Folder { Form1 { SCRIPT }, Sub { Unit1 } }, Folder2 { }
class StgUtilsPaths : public FileTest {
protected:
    // The handles are locals, so the elements below root are closed again when SetUp returns. That
    // matters because an element that is still open refuses a second writable open, and the tests
    // reach these elements by path. A failed ASSERT here keeps the test body from running.
    void SetUp() override
    {
        FileTest::SetUp();
        ASSERT_EQ(StgUtils::CreateRootStorage(file, root), S_OK);
        StoragePtr folder, form, sub, unit, folder2;
        StreamPtr s;
        ASSERT_EQ(root->CreateStorage(QStringLiteral("Folder"), RW, folder), S_OK);
        ASSERT_EQ(folder->CreateStorage(QStringLiteral("Form1"), RW, form), S_OK);
        ASSERT_EQ(form->CreateStream(QStringLiteral("SCRIPT"), RW, s), S_OK);
        ASSERT_EQ(s->Write(QByteArray("begin end.")), S_OK);
        ASSERT_EQ(folder->CreateStorage(QStringLiteral("Sub"), RW, sub), S_OK);
        ASSERT_EQ(sub->CreateStorage(QStringLiteral("Unit1"), RW, unit), S_OK);
        ASSERT_EQ(root->CreateStorage(QStringLiteral("Folder2"), RW, folder2), S_OK);
    }

    // Names of the elements at a path, "|"-joined; "?" when the path cannot be opened.
    QString names(const QString& path)
    {
        // The walk starts at root and goes down one storage per path part. An empty path has no
        // parts, so it lists root itself. The handles end with the call, which leaves no element
        // open for the next operation.
        StoragePtr cur = root;
        for (const QString& part : path.split(u'\\', Qt::SkipEmptyParts)) {
            StoragePtr next;
            if (Failed(cur->OpenStorage(part, RW, next)))
                return QStringLiteral("?");
            cur = next;
        }
        std::vector<StatStg> elements;
        cur->EnumElements(elements);
        QStringList out;
        for (const auto& e : elements)
            out << e.name;
        // The order is that of EnumElements, and the expectations depend on it: shorter names come
        // first, names of equal length follow the alphabet. An empty storage gives an empty
        // string, which differs from "?".
        return out.join(u'|');
    }

    StoragePtr root;
};

TEST_F(StgUtilsPaths, RenameInTheStorageThePathNames)
{
    // The path matches without regard to case: "folder\\SUB" reaches Folder, then Sub, and Unit1
    // is renamed there.
    EXPECT_EQ(StgUtils::Rename(root, QStringLiteral("folder\\SUB"), QStringLiteral("Unit1"), QStringLiteral("Unit2")), S_OK);
    EXPECT_EQ(names(QStringLiteral("Folder\\Sub")), QStringLiteral("Unit2"));
    // With an empty path the element is looked up in the given root.
    EXPECT_EQ(StgUtils::Rename(root, QString(), QStringLiteral("Folder2"), QStringLiteral("Reports")), S_OK);
    EXPECT_EQ(names(QString()), QStringLiteral("Folder|Reports"));
    // A path element that cannot be opened is reported, not swallowed.
    EXPECT_EQ(StgUtils::Rename(root, QStringLiteral("Folder\\Missing"), QStringLiteral("Unit1"), QStringLiteral("X")), STG_E_FILENOTFOUND);
    // Names that differ in case clash as well: "sub" is taken by the sibling Sub, so Form1 keeps
    // its name.
    EXPECT_EQ(StgUtils::Rename(root, QStringLiteral("Folder"), QStringLiteral("Form1"), QStringLiteral("sub")), STG_E_FILEALREADYEXISTS);
}

// Two kinds of failure are told apart: a missing element in a path that opens comes back as a
// code, while a path that cannot be opened raises OleError.
TEST_F(StgUtilsPaths, DeleteReturnsItsResultAndRaisesForThePath)
{
    EXPECT_EQ(StgUtils::Delete(root, QStringLiteral("Folder"), QStringLiteral("Form1")), S_OK);
    EXPECT_EQ(names(QStringLiteral("Folder")), QStringLiteral("Sub"));
    EXPECT_EQ(StgUtils::Delete(root, QStringLiteral("Folder"), QStringLiteral("Form1")), STG_E_FILENOTFOUND);
    try {
        StgUtils::Delete(root, QStringLiteral("Nowhere\\Sub"), QStringLiteral("Unit1"));
        // Reached when Delete returns instead of raising, so a returned error code fails the test
        // too.
        ADD_FAILURE() << "no exception";
    } catch (const OleError& e) {
        EXPECT_EQ(e.code(), STG_E_FILENOTFOUND);
    }
}

TEST_F(StgUtilsPaths, MoveAndCopyFromTheCommonLeadingPart)
{
    // "Folder" and "FOLDER" are one element: opened once, so the move works.
    EXPECT_EQ(StgUtils::Move(root, QStringLiteral("Folder\\Sub"), QStringLiteral("FOLDER"), QStringLiteral("Unit1"), QStringLiteral("Unit1"), true), S_OK);
    // "Sub" has three letters and leads; Form1 and Unit1 have five each and follow alphabetically.
    EXPECT_EQ(names(QStringLiteral("Folder")), QStringLiteral("Sub|Form1|Unit1"));
    // An empty string means that Sub is still there and has lost its one element; a missing Sub
    // would give "?".
    EXPECT_EQ(names(QStringLiteral("Folder\\Sub")), QString());
    // A copy into another branch; the common part is the root itself.
    EXPECT_EQ(StgUtils::Move(root, QStringLiteral("Folder"), QStringLiteral("Folder2"), QStringLiteral("Form1"), QStringLiteral("Form1 copy"), false), S_OK);
    EXPECT_EQ(names(QStringLiteral("Folder2")), QStringLiteral("Form1 copy"));
    // The last argument was false, so the source keeps Form1.
    EXPECT_EQ(names(QStringLiteral("Folder")), QStringLiteral("Sub|Form1|Unit1"));
    // "Folder" is no leading element of "Folder2": they part at the root.
    EXPECT_EQ(StgUtils::Move(root, QStringLiteral("Folder2"), QStringLiteral("Folder"), QStringLiteral("Form1 copy"), QStringLiteral("Form2"), true), S_OK);
    EXPECT_EQ(names(QStringLiteral("Folder")), QStringLiteral("Sub|Form1|Form2|Unit1"));
}

TEST_F(StgUtilsPaths, MoveErrorsRaise)
{
    // Turns the exception into a code that can be compared. What Move returns is dropped, so an
    // error that is returned rather than raised shows up as S_OK and fails the expectations below.
    auto codeOf = [&](const QString& src, const QString& dst, const QString& name) {
        try {
            StgUtils::Move(root, src, dst, name, QStringLiteral("Copy"), false);
        } catch (const OleError& e) {
            return e.code();
        }
        return S_OK;
    };
    // The target Folder\\Sub lies inside Folder, the element being copied, so the copy would have
    // to contain itself.
    EXPECT_EQ(codeOf(QString(), QStringLiteral("Folder\\Sub"), QStringLiteral("Folder")), STG_E_ACCESSDENIED); // into itself
    EXPECT_EQ(codeOf(QStringLiteral("Missing"), QStringLiteral("Folder"), QStringLiteral("X")), STG_E_FILENOTFOUND);
    // Here both paths open and the element is missing. Unlike Delete, Move raises for this as
    // well.
    EXPECT_EQ(codeOf(QStringLiteral("Folder"), QStringLiteral("Folder2"), QStringLiteral("Missing")), STG_E_FILENOTFOUND);
}

} // namespace
} // namespace vmo::testing
