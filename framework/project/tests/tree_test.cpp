// The item tree: path lookups, names, positions, the order of children, extra instances.

#include "framework/project/tests/test_env.h"

namespace vmo::kx::test {
namespace {

// Two folders each hold a form captioned Form1, so a lookup must respect the folder, and the names
// frmOne and frmTwo tell the forms apart. One folder is captioned Parent to collide with the path
// keyword of that name.
class ItemTree : public ProjectTest {
protected:
    void SetUp() override
    {
        ProjectTest::SetUp();
        AppFileBuilder app(ITEMID_MAINFORM, QStringLiteral("App"));
        ItemBuilder& folder = app.root().add(ITEMID_FOLDER, QStringLiteral("Folder"));
        folder.add(ITEMID_FORM, QStringLiteral("Form1")).name(QStringLiteral("frmOne"));
        folder.add(ITEMID_UNIT, QStringLiteral("Unit1"));
        app.root().add(ITEMID_FOLDER, QStringLiteral("Folder2")).add(ITEMID_FORM, QStringLiteral("Form1")).name(QStringLiteral("frmTwo"));
        app.root().add(ITEMID_FOLDER, QStringLiteral("Parent")).add(ITEMID_UNIT, QStringLiteral("Inner"));
        root = build(app);
        // A fatal failure in SetUp keeps the test body from running, so the tests may use root
        // without checking it.
        ASSERT_TRUE(root);
    }

    // The path of the item a lookup finds, or "-" for none.
    QString find(TProjectItem* from, const QString& path) const
    {
        // Comparing paths instead of pointers makes a failed row show which item was found.
        TProjectItem* found = from->GetItem(path);
        return found ? found->GetPath() : QStringLiteral("-");
    }

    TRootItem* root = nullptr;
};

TEST_F(ItemTree, GetItemPaths)
{
    TProjectItem* form1 = root->GetItem(QStringLiteral("Folder\\Form1"));
    ASSERT_TRUE(form1);
    // Steps are taken from the starting item, not from its folder. For "..\..\Folder2" from Form1,
    // the first step reaches Folder, the second the root, and Folder2 is then looked up there. A
    // trailing separator leaves an empty last caption, which matches nothing.
    const struct {
        TProjectItem* from;
        const char* path;
        const char* expected;
    } rows[] = {
        { root, "Folder\\Form1", "Folder\\Form1" },
        { root, "folder\\FORM1", "Folder\\Form1" }, // captions ignore case
        { root, "Folder2\\Form1", "Folder2\\Form1" },
        { root, "Folder", "Folder" },
        { root, "Nothing", "-" },
        { root, "Folder\\Nothing", "-" },
        { form1, "..\\Unit1", "Folder\\Unit1" },  // ".." and a sibling
        { form1, "PARENT\\Unit1", "Folder\\Unit1" },
        { form1, "parent\\unit1", "Folder\\Unit1" },
        { form1, "..", "-" },                      // ".." alone names no child
        { form1, "ROOT\\Folder2\\Form1", "Folder2\\Form1" },
        { form1, "root\\Folder", "Folder" },
        { form1, "..\\..\\Folder2", "Folder2" },
        { root, "..\\Folder", "-" },              // a root has no parent
        { root, "PARENT\\Inner", "Parent\\Inner" }, // a child's caption wins over the keyword
        { root, "Folder\\", "-" },
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.path);
        EXPECT_EQ(find(r.from, QString::fromLatin1(r.path)), QString::fromLatin1(r.expected));
    }
}

TEST_F(ItemTree, NamesAreCaseSensitiveCaptionsAreNot)
{
    TProjectItem* folder = root->ChildByCaption(QStringLiteral("FOLDER"));
    ASSERT_TRUE(folder);
    EXPECT_EQ(folder->ItemByName(QStringLiteral("frmOne"))->Caption, QStringLiteral("Form1"));
    EXPECT_EQ(folder->ItemByName(QStringLiteral("FRMONE")), nullptr);
    // One lookup takes both kinds of key: a text is searched as a name, with case, and an integer
    // of either width is a position counted from 0.
    EXPECT_EQ(folder->GetItems(Variant(QStringLiteral("frmOne")))->Caption, QStringLiteral("Form1"));
    EXPECT_EQ(folder->GetItems(Variant(1))->Caption, QStringLiteral("Unit1"));
    EXPECT_EQ(folder->GetItems(Variant(int64_t(0)))->Caption, QStringLiteral("Form1"));
    // Positions past the end and below zero give null, without clamping, unlike SetIndex.
    EXPECT_EQ(folder->GetItems(Variant(7)), nullptr);
    EXPECT_EQ(folder->GetItems(Variant(-1)), nullptr);
    // Keys that are neither positions nor names find nothing.
    EXPECT_EQ(folder->GetItems(Variant()), nullptr);
    EXPECT_EQ(folder->GetItems(Variant::null()), nullptr);
    EXPECT_EQ(folder->GetItems(Variant::fromObject(nullptr)), nullptr);
}

TEST_F(ItemTree, SetIndexClampsMovesAndIsStored)
{
    AppFileBuilder app(ITEMID_MAINUNIT, QStringLiteral("Four"));
    for (const char* c : { "A", "B", "C", "D" })
        app.root().add(ITEMID_UNIT, QString::fromLatin1(c));
    TRootItem* four = build(app, QStringLiteral("four.vlap"));
    TProjectItem* a = four->Child(0);
    // With four children the last position is 3, so 99 is cut to 3 and -5 further down to 0.
    a->SetIndex(99);
    EXPECT_EQ(a->GetIndex(), 3);
    // The field and the method must agree after a move.
    EXPECT_EQ(a->Index, 3);
    EXPECT_EQ(four->Child(3), a);
    a->SetIndex(-5);
    EXPECT_EQ(a->GetIndex(), 0);

    // Stored with the attributes; the children come back in that order.
    four->Child(1)->SetIndex(3); // A C D B
    ASSERT_EQ(four->SaveChildren(), S_OK);
    // Moving B to the end also shifts C and D. The stored value is read from the file itself, so
    // it proves the save and not just the state in memory.
    EXPECT_EQ(storedAttribute(path("four.vlap"), QStringLiteral("B\\Index")), Variant(3));
    // Freeing the root ends its whole tree, so a must not be used from here on. The order read
    // after reopening can only come from the file.
    Projects().free(four);
    four = open(QStringLiteral("four.vlap"));
    QStringList order;
    for (int i = 0; i < four->GetItemCount(); ++i)
        order << four->Child(i)->Caption;
    EXPECT_EQ(order, (QStringList { "A", "C", "D", "B" }));
}

TEST_F(ItemTree, PathsParentsAndContainment)
{
    TProjectItem* unit = root->GetItem(QStringLiteral("Folder\\Unit1"));
    // A root's path is its own caption, but paths of items below it leave the root out.
    EXPECT_EQ(root->GetPath(), QStringLiteral("App"));
    EXPECT_EQ(root->ChildByCaption(QStringLiteral("Folder"))->GetPath(), QStringLiteral("Folder"));
    EXPECT_EQ(unit->GetPath(), QStringLiteral("Folder\\Unit1"));
    EXPECT_EQ(unit->GetRoot(), root);
    EXPECT_TRUE(root->Contains(unit));
    EXPECT_FALSE(unit->Contains(root));

    // Moving an item below another parent; never below itself.
    TProjectItem* folder2 = root->ChildByCaption(QStringLiteral("Folder2"));
    unit->SetParent(folder2);
    EXPECT_EQ(unit->Parent(), folder2);
    EXPECT_EQ(root->GetItem(QStringLiteral("Folder\\Unit1")), nullptr);
    // Putting a folder below its own child would cut both off from the root in a cycle, so the
    // call leaves the parent unchanged.
    folder2->SetParent(folder2->Child(0));
    EXPECT_EQ(folder2->Parent(), root);
}

TEST_F(ItemTree, ExtraInstancesShareTheCaption)
{
    TProjectItem* folder = root->ChildByCaption(QStringLiteral("Folder"));
    TProjectItem* form = folder->ChildByCaption(QStringLiteral("Form1"));
    // The second argument asks for another instance even though Form1 already exists in the
    // folder.
    TProjectItem* second = folder->GetItem(QStringLiteral("Form1"), true);
    ASSERT_TRUE(second);
    EXPECT_NE(second, form);
    EXPECT_TRUE(second->FreeOnUnload);
    EXPECT_EQ(second->Caption, QStringLiteral("Form1"));
    EXPECT_EQ(second->Name, QStringLiteral("frmOne"));
    EXPECT_EQ(second->Parent(), folder);
    // Form1, Unit1 and the extra instance: it counts as a child of the same folder while it lives.
    EXPECT_EQ(folder->GetItemCount(), 3);

    // An instance unloads and is freed; the original stays.
    QPointer<TProjectItem> watch(second);
    ASSERT_EQ(second->Load(), S_OK);
    EXPECT_TRUE(second->Loaded);
    bool ask = false;
    EXPECT_EQ(second->InternalClose(ask), S_OK);
    EXPECT_TRUE(watch.isNull());
    EXPECT_EQ(folder->GetItemCount(), 2);
}

TEST_F(ItemTree, ChildrenChangedAndDebugLocks)
{
    TProjectItem* folder = root->ChildByCaption(QStringLiteral("Folder"));
    TProjectItem* unit = folder->ChildByCaption(QStringLiteral("Unit1"));
    EXPECT_FALSE(root->ChildrenChanged());
    // The unit is loaded first, and the change is then seen from the folder and from the root two
    // levels up.
    ASSERT_EQ(unit->Load(), S_OK);
    unit->Modified = true;
    EXPECT_TRUE(folder->ChildrenChanged());
    EXPECT_TRUE(root->ChildrenChanged()); // the folder is loaded with its child

    unit->DebugLock();
    unit->DebugLock();
    unit->DebugUnlock();
    unit->DebugUnlock();
    // One unlock more than there were locks: the count stops at 0 instead of going negative, so a
    // later lock would still count.
    unit->DebugUnlock();
    EXPECT_EQ(unit->DebugLockCount, 0);
}

} // namespace
} // namespace vmo::kx::test
