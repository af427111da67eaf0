// Deferred releases through the item manager: after the current event, once, and safe when
// the item is gone before the message arrives.

#include "framework/project/tests/test_env.h"

#include "platform/vcl/messages.h"

namespace vmo::kx::test {
namespace {

class Releases : public ProjectTest {
protected:
    TRootItem* app()
    {
        AppFileBuilder a(ITEMID_MAINFORM, QStringLiteral("App"));
        a.root().add(ITEMID_FORM, QStringLiteral("Dialog"));
        a.root().add(ITEMID_UNIT, QStringLiteral("Tools"));
        return build(a);
    }
};

TEST_F(Releases, ReleaseClosesAfterTheCurrentEventAndOnce)
{
    TRootItem* root = app();
    TProjectItem* dialog = root->ChildByCaption(QStringLiteral("Dialog"));
    ASSERT_EQ(dialog->Load(), S_OK);
    dialog->Modified = true;
    int closes = 0;
    dialog->OnItemClose = [&](TProjectItem*) { ++closes; };
    dialog->Release();
    dialog->Release();
    dialog->ReleaseByMarsten(); // the script's Release is deferred as well
    EXPECT_TRUE(dialog->Loaded);
    processPosted();
    EXPECT_EQ(closes, 1);
    EXPECT_FALSE(dialog->Loaded);
    EXPECT_FALSE(dialog->Modified);
    EXPECT_TRUE(prompter.calls().empty()); // closed without asking: saved
    EXPECT_TRUE(root->Loaded);
    // A later release works again.
    ASSERT_EQ(dialog->Load(), S_OK);
    dialog->Release();
    processPosted();
    EXPECT_EQ(closes, 2);
}

TEST_F(Releases, ARootFreedBeforeItsReleaseArrives)
{
    TRootItem* root = app();
    TProjectItem* dialog = root->ChildByCaption(QStringLiteral("Dialog"));
    ASSERT_EQ(dialog->Load(), S_OK);
    dialog->Release();
    root->Release();
    Projects().free(root);
    processPosted(); // both messages find nothing
    EXPECT_EQ(Projects().count(), 0);
}

TEST_F(Releases, ARootReleasedIsClosedAndFreed)
{
    QPointer<TRootItem> root(app());
    ASSERT_EQ(root->ChildByCaption(QStringLiteral("Tools"))->Load(), S_OK);
    root->Release();
    EXPECT_FALSE(root.isNull());
    processPosted();
    EXPECT_TRUE(root.isNull());
    EXPECT_EQ(Projects().count(), 0);
}

TEST_F(Releases, TheWindowIgnoresOtherMessagesAndStaleIds)
{
    TRootItem* root = app();
    const int window = ProjectItemManager().windowHandle();
    const int staleId = [&] {
        TProjectItem* tools = root->ChildByCaption(QStringLiteral("Tools"));
        const int id = tools->itemId();
        std::unique_ptr<TProjectItem> gone = root->TakeChild(tools);
        return id;
    }();
    EXPECT_EQ(vcl::SendMessage(window, KXItemDestroy, 0, staleId), 0);
    EXPECT_EQ(vcl::SendMessage(window, KXItemRelease, 0, 123456789), 0);
    EXPECT_EQ(vcl::SendMessage(window, 0x8004, 0, root->itemId()), 0);
    EXPECT_EQ(root->GetItemCount(), 1);
    // The destroy message frees an item through its owner.
    TProjectItem* dialog = root->ChildByCaption(QStringLiteral("Dialog"));
    QPointer<TProjectItem> watch(dialog);
    vcl::SendMessage(window, KXItemDestroy, 0, dialog->itemId());
    EXPECT_TRUE(watch.isNull());
    EXPECT_EQ(root->GetItemCount(), 0);
}

TEST_F(Releases, AFormClosingItselfReleasesItsItemLater)
{
    TRootItem* root = app();
    TProjectItem* dialog = root->ChildByCaption(QStringLiteral("Dialog"));
    ASSERT_EQ(dialog->Load(), S_OK);
    // An extra instance is freed with its form; the original stays.
    TProjectItem* instance = root->GetItem(QStringLiteral("Dialog"), true);
    ASSERT_TRUE(instance);
    ASSERT_EQ(instance->Load(), S_OK);
    QPointer<TProjectItem> watch(instance);
    auto* form = qobject_cast<vcl::Form*>(instance->VCLObject.data());
    ASSERT_TRUE(form);
    form->release();
    processPosted(); // the form goes, then the item
    processPosted();
    EXPECT_TRUE(watch.isNull());
    EXPECT_TRUE(dialog->Loaded);
    EXPECT_EQ(root->GetItemCount(), 2);
}

} // namespace
} // namespace vmo::kx::test
