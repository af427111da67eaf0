// Closing with and without asking, AutoLoad items, forms that close themselves, deleting,
// renaming and copying items.

#include "framework/project/tests/test_env.h"

#include "framework/project/debug_info.h"
#include "framework/project/kx_app.h"

#include "platform/storage/attribute_codec.h"

namespace vmo::kx::test {
namespace {

// Reads the item's SCRIPT stream straight from the file, so it also works once the items are
// freed. A missing stream gives "-", which keeps it apart from a script that is stored but empty.
QString storedScript(const QString& file, const QString& item)
{
    const auto bytes = storedStream(file, item + QStringLiteral("\\SCRIPT"));
    return bytes ? stg::decodeStoredText(*bytes) : QStringLiteral("-");
}

// The stored scripts say "old" and the loaded ones "new", so the text in the file afterwards tells
// for each item whether closing saved it.
class Closing : public ProjectTest {
protected:
    // root -> A, B (units), Data (AutoLoad data module); all loaded and changed.
    TRootItem* openChanged()
    {
        AppFileBuilder app(ITEMID_MAINFORM, QStringLiteral("App"));
        for (const char* c : { "A", "B" })
            app.root().add(ITEMID_UNIT, QString::fromLatin1(c)).script(QStringLiteral("old"));
        app.root().add(ITEMID_DATAMODULE, QStringLiteral("Data")).autoLoad().script(QStringLiteral("old"));
        TRootItem* root = build(app);
        for (const char* c : { "A", "B", "Data" }) {
            TProjectItem* item = root->ChildByCaption(QString::fromLatin1(c));
            // Data is loaded explicitly like the units, so its script can be changed before the
            // parent is closed.
            EXPECT_EQ(item->Load(), S_OK);
            item->Designer->scripter().setScriptText(QStringLiteral("new"));
            // The mark is set by hand, so the tests do not depend on whether a script edit sets
            // it.
            item->Modified = true;
        }
        return root;
    }
    QString script(const char* item) const { return storedScript(path("app.vlap"), QString::fromLatin1(item)); }
};

// Each row closes a fresh tree with prepared answers. The questions come for the last unit first,
// B before A, and Data is not asked about: it is saved when the close goes through and left alone
// when it is cancelled. In "yes, then cancel" B has already been written by the time A is
// cancelled, and that save is not undone, hence "old", "new", "old".
TEST_F(Closing, AskingTable)
{
    const struct {
        const char* name;
        std::vector<int> answers;
        // Captions in the order in which the questions must appear. After "yes to all" for B there
        // is no question for A.
        std::vector<const char*> asked;
        HRESULT result;
        const char* a; // stored script of A, B and Data afterwards
        const char* b;
        const char* data;
        // A completed close frees the root; a cancelled one leaves it open.
        bool rootGone;
    } rows[] = {
        { "yes yes", { mrYes, mrYes }, { "B", "A" }, S_OK, "new", "new", "new", true },
        { "no no", { mrNo, mrNo }, { "B", "A" }, S_OK, "old", "old", "new", true }, // No applies to one item only
        { "cancel", { mrCancel }, { "B" }, ITEM_CLOSE_CANCELLED, "old", "old", "old", false },
        { "yes to all", { mrYesToAll }, { "B" }, S_OK, "new", "new", "new", true },
        { "yes, then cancel", { mrYes, mrCancel }, { "B", "A" }, ITEM_CLOSE_CANCELLED, "old", "new", "old", false },
        { "no, then yes", { mrNo, mrYes }, { "B", "A" }, S_OK, "new", "old", "new", true },
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        // A new prompter for each row, so the recorded calls and unused answers of one row cannot
        // reach the next.
        ScriptedPrompter answers;
        PrompterScope scope(answers);
        for (int a : r.answers)
            answers.answer(a);
        // Guarded pointers, because Close may free the root together with its children; they then
        // turn null instead of dangling.
        QPointer<TRootItem> root(openChanged());
        QPointer<TProjectItem> a(root->ChildByCaption(QStringLiteral("A")));
        QPointer<TProjectItem> data(root->ChildByCaption(QStringLiteral("Data")));
        // The setting is global, so the row sets what it needs and does not rely on the test that
        // ran before.
        ConfirmOnClose = true;
        EXPECT_EQ(root->Close(), r.result);
        std::vector<QString> asked;
        for (const auto& call : answers.calls())
            asked.push_back(call.text);
        std::vector<QString> expected;
        for (const char* c : r.asked)
            expected.push_back(QStringLiteral("Сохранить изменения в '%1'?").arg(QString::fromLatin1(c)));
        // Compares number, order and text of the questions at once, so an extra question fails the
        // row as well.
        EXPECT_EQ(asked, expected);
        EXPECT_TRUE(answers.unexpected().empty());
        // EXPECT does not end the test, so the list may still be empty here, and the index below
        // needs at least one call.
        if (!answers.calls().empty()) {
            EXPECT_EQ(answers.calls()[0].buttons, MsgDlgButtons(mbYes | mbNo | mbCancel | mbYesToAll));
        }
        EXPECT_EQ(root.isNull(), r.rootGone);
        // The pointers may be followed only in the rows where the root survives.
        if (!r.rootGone) {
            // A cancelled close leaves the parent, its AutoLoad children and the child open.
            EXPECT_TRUE(root->Loaded);
            EXPECT_TRUE(data->Loaded);
            EXPECT_TRUE(a->Loaded);
            // A keeps its mark in both cancelled rows: in one it was never asked about, in the
            // other its own question was the one cancelled.
            EXPECT_TRUE(a->Modified);
        }
        // Read before CloseProjects below, so that the file shows what Close alone has written.
        EXPECT_EQ(script("A"), QString::fromLatin1(r.a));
        EXPECT_EQ(script("B"), QString::fromLatin1(r.b));
        EXPECT_EQ(script("Data"), QString::fromLatin1(r.data));
        // After a cancelled row the root is still open; it has to go before the next row builds
        // the same file again.
        CloseProjects();
    }
}

// With the setting off, changed units are saved without a single question. Close frees the root,
// so the results are taken from the file.
TEST_F(Closing, WithoutConfirmationEverythingIsSaved)
{
    ConfirmOnClose = false;
    TRootItem* root = openChanged();
    EXPECT_EQ(root->Close(), S_OK);
    // Put back at once, since the setting is global and outlives this test.
    ConfirmOnClose = true;
    EXPECT_TRUE(prompter.calls().empty());
    EXPECT_EQ(script("A"), QStringLiteral("new"));
    EXPECT_EQ(script("B"), QStringLiteral("new"));
}

// Closing an AutoLoad item on its own saves it and reports the close, but does not unload it. It
// unloads only with its parent, so its close handler runs twice here: once for its own close and
// once for the root's.
TEST_F(Closing, AutoLoadItemsCloseWithTheirParent)
{
    TRootItem* root = openChanged();
    TProjectItem* data = root->ChildByCaption(QStringLiteral("Data"));
    // The handler refers to this counter and runs again while the root is being closed, so the
    // counter has to live as long as the item.
    int closed = 0;
    data->OnItemClose = [&](TProjectItem*) { ++closed; };
    bool ask = false;
    EXPECT_EQ(data->InternalClose(ask), S_OK);
    // The close is reported although the item stays loaded.
    EXPECT_EQ(closed, 1);
    EXPECT_TRUE(data->Loaded); // saved, but stays loaded
    EXPECT_FALSE(data->Modified);
    EXPECT_EQ(script("Data"), QStringLiteral("new"));

    // root dangles after the next call; only the guarded pointer can show that it was freed.
    QPointer<TRootItem> watch(root);
    EXPECT_EQ(root->ImplicitClose(), S_OK);
    EXPECT_EQ(closed, 2);
    EXPECT_TRUE(watch.isNull()); // a root is freed when it unloads
    EXPECT_EQ(Projects().count(), 0);
    // The implicit close has also saved the changed units, not just the AutoLoad item.
    EXPECT_EQ(script("A"), QStringLiteral("new"));
}

// Closes an item from inside the destruction of its form, as a form freed by its own close
// handler does.
class CloseWhileDestroying : public vcl::ComponentNotifier {
public:
    // Notifiers hear of a destruction in the order of their registration. One created before the
    // item is loaded is therefore called before the item handles the loss of its form.
    explicit CloseWhileDestroying(TProjectItem* item) : m_item(item) { vcl::RegisterNotifier(this); }
    ~CloseWhileDestroying() override { vcl::UnregisterNotifier(this); }
    void componentDestroyed(vcl::Component* c) override
    {
        // The call comes for components of all kinds; only the form the item holds at this moment
        // counts.
        if (m_item && c == m_item->VCLObject.data()) {
            // Asking is allowed, so a missing question shows that InternalClose itself held back
            // because the form was being destroyed.
            bool ask = true;
            result = m_item->InternalClose(ask);
        }
    }
    // Starts as a failure, so a notification that never arrives cannot pass for a successful
    // close.
    HRESULT result = E_FAIL;

private:
    QPointer<TProjectItem> m_item;
};

// The watcher closes the item while its form is going away. That close succeeds without asking or
// saving and takes the mark off, so the item then finds nothing to save and the file keeps "old".
// Without such an inner close the same deletion saves the script, as the next test shows.
TEST_F(Closing, AFormBeingDestroyedClearsTheMarkAndSavesNothing)
{
    AppFileBuilder app(ITEMID_MAINUNIT, QStringLiteral("Lib"));
    app.root().add(ITEMID_FORM, QStringLiteral("Dialog")).script(QStringLiteral("old"));
    TRootItem* root = build(app);
    TProjectItem* dialog = root->Child(0);
    CloseWhileDestroying watcher(dialog); // before the item: it hears of the destruction first
    ASSERT_EQ(dialog->Load(), S_OK);
    dialog->Designer->scripter().setScriptText(QStringLiteral("new"));
    dialog->Modified = true;

    // Runs the whole chain before it returns: the watcher's close first, then the item's own.
    delete dialog->VCLObject.data();
    EXPECT_EQ(watcher.result, S_OK);
    EXPECT_TRUE(prompter.calls().empty());
    EXPECT_FALSE(dialog->Loaded); // the destroyed form closed the item
    EXPECT_EQ(script("Dialog"), QStringLiteral("old"));
    // The script designer goes once the destruction is over.
    EXPECT_TRUE(dialog->Designer);
    // The release of the Designer is posted, not done on the spot, so it takes a pass of the queue
    // to see it gone.
    processPosted();
    EXPECT_FALSE(dialog->Designer);
    // And the item loads again.
    ASSERT_EQ(dialog->Load(), S_OK);
    // Load has made a new form in place of the deleted one.
    EXPECT_TRUE(dialog->VCLObject);
}

// The counterpart of the test above: nobody closes the item from inside, so it is still marked as
// changed when it learns that its form is gone, and it saves the script.
TEST_F(Closing, AFormFreedByItsOwnerClosesTheItemImplicitly)
{
    AppFileBuilder app(ITEMID_MAINUNIT, QStringLiteral("Lib"));
    app.root().add(ITEMID_FORM, QStringLiteral("Dialog")).script(QStringLiteral("old"));
    TRootItem* root = build(app);
    TProjectItem* dialog = root->Child(0);
    ASSERT_EQ(dialog->Load(), S_OK);
    dialog->Designer->scripter().setScriptText(QStringLiteral("new"));
    dialog->Modified = true;
    delete dialog->VCLObject.data();
    // Saved without asking; the stored form is kept as it was (the dying form has no parts).
    EXPECT_FALSE(dialog->Loaded);
    EXPECT_EQ(script("Dialog"), QStringLiteral("new"));
    // Had the dying form been written, its description would have been lost; the stored one must
    // still hold the object.
    EXPECT_TRUE(storedStream(path("app.vlap"), QStringLiteral("Dialog\\RCDATA"))->contains("object Dialog"));
    // Lets the posted release of the Designer happen while the item still exists.
    processPosted();
}

class Housekeeping : public ProjectTest {
protected:
    // Lib holds Docs and Other. Docs holds the form Orders, with one meta value, and the folder
    // Archive with the unit Old. The tests count on two children in the root, two in Docs, one in
    // Archive and none in Other.
    TRootItem* tree()
    {
        AppFileBuilder app(ITEMID_MAINUNIT, QStringLiteral("Lib"));
        ItemBuilder& docs = app.root().add(ITEMID_FOLDER, QStringLiteral("Docs"));
        docs.add(ITEMID_FORM, QStringLiteral("Orders")).script(QStringLiteral("orders")).meta(QStringLiteral("Kind"), QString(), Variant(1));
        // add returns the builder of the new item, so the second add puts Old into Archive and not
        // next to it.
        docs.add(ITEMID_FOLDER, QStringLiteral("Archive")).add(ITEMID_UNIT, QStringLiteral("Old")).script(QStringLiteral("old"));
        app.root().add(ITEMID_FOLDER, QStringLiteral("Other"));
        return build(app);
    }
};

// Deleting a folder drops the changes below it without saving them, closes the loaded items,
// removes the stored folder and hands the folder object to the caller.
TEST_F(Housekeeping, DeleteAFolderWithChangedItems)
{
    TRootItem* root = tree();
    TProjectItem* docs = root->ChildByCaption(QStringLiteral("Docs"));
    TProjectItem* orders = docs->ChildByCaption(QStringLiteral("Orders"));
    TProjectItem* old = root->GetItem(QStringLiteral("Docs\\Archive\\Old"));
    ASSERT_EQ(orders->Load(), S_OK);
    ASSERT_EQ(old->Load(), S_OK);
    // Gives Delete something it could save, so that the empty list of saves means something.
    orders->Modified = old->Modified = true;
    std::vector<QString> deleted;
    std::vector<QString> saved;
    docs->OnItemDelete = [&](TProjectItem* i) { deleted.push_back(i->Caption); };
    // One handler on both items: a save of either would show up.
    orders->OnItemSave = old->OnItemSave = [&](TProjectItem* i) { saved.push_back(i->Caption); };

    std::unique_ptr<TProjectItem> detached;
    ASSERT_EQ(docs->Delete(detached), S_OK);
    // The object is not freed: ownership passes to the caller, which is why docs and its children
    // can still be examined below.
    EXPECT_EQ(detached.get(), docs);
    EXPECT_EQ(docs->Parent(), nullptr);
    EXPECT_EQ(docs->State, isNone);
    EXPECT_FALSE(orders->Modified);
    EXPECT_FALSE(orders->Loaded);
    EXPECT_TRUE(saved.empty());
    // The handler reports the folder once, as a whole.
    EXPECT_EQ(deleted, (std::vector<QString> { QStringLiteral("Docs") }));
    // Of the root's two folders only Other is left.
    EXPECT_EQ(root->GetItemCount(), 1);
    EXPECT_FALSE(storedExists(path("app.vlap"), QStringLiteral("Docs")));
    EXPECT_TRUE(storedExists(path("app.vlap"), QStringLiteral("Other")));
    // Frees the folder with its whole subtree; docs, orders and old must not be used after this.
    detached.reset();

    // A root is not deleted this way.
    EXPECT_EQ(root->Delete(detached), E_NOTIMPL);
}

// Two open instances stand for one stored item. Deleting through either, or renaming through the
// second, would pull the stored data from under the other, so the calls are refused.
TEST_F(Housekeeping, AnExtraInstanceAndItsOriginalAreNotDeleted)
{
    TRootItem* root = tree();
    TProjectItem* orders = root->GetItem(QStringLiteral("Docs\\Orders"));
    // The new instance sits beside the original in the same folder with the same caption, so a
    // lookup by caption cannot tell them apart.
    TProjectItem* second = orders->CreateNew();
    ASSERT_TRUE(second);
    EXPECT_EQ(second->Caption, orders->Caption);
    EXPECT_EQ(second->Parent(), orders->Parent());
    std::unique_ptr<TProjectItem> detached;
    EXPECT_EQ(second->Delete(detached), E_ACCESSDENIED);
    EXPECT_EQ(orders->Delete(detached), E_ACCESSDENIED);
    EXPECT_EQ(second->Rename(QStringLiteral("Sales")), E_ACCESSDENIED);
    EXPECT_TRUE(storedExists(path("app.vlap"), QStringLiteral("Docs\\Orders\\SCRIPT")));
}

// A rename moves the stored streams to the new path. Captions are compared without regard to case,
// so "archive" clashes with Archive.
TEST_F(Housekeeping, Rename)
{
    TRootItem* root = tree();
    TProjectItem* orders = root->GetItem(QStringLiteral("Docs\\Orders"));
    std::vector<QString> renamed;
    ASSERT_EQ(orders->Rename(QStringLiteral("Sales")), S_OK);
    EXPECT_EQ(orders->Caption, QStringLiteral("Sales"));
    EXPECT_EQ(storedScript(path("app.vlap"), QStringLiteral("Docs\\Sales")), QStringLiteral("orders"));
    EXPECT_FALSE(storedExists(path("app.vlap"), QStringLiteral("Docs\\Orders")));
    // Taken names raise and change nothing.
    EXPECT_THROW(orders->Rename(QStringLiteral("archive")), OleError);
    EXPECT_THROW(orders->Rename(QStringLiteral("Name")), OleError);
    EXPECT_THROW(orders->Rename(QString(40, u'x')), OleError);
    // None of the three refused names has left a trace in the item.
    EXPECT_EQ(orders->Caption, QStringLiteral("Sales"));
    // The root's caption is an attribute.
    ASSERT_EQ(root->Rename(QStringLiteral("Library 2")), S_OK);
    EXPECT_EQ(storedAttribute(path("app.vlap"), QStringLiteral("Caption")), Variant(QStringLiteral("Library 2")));
}

// With false as the last argument MoveTo writes a copy and leaves the source in place. Captions
// need to be unique only within a folder, while the Name gets a number if it is taken.
TEST_F(Housekeeping, MoveToCopiesIntoAFolder)
{
    TRootItem* root = tree();
    TProjectItem* orders = root->GetItem(QStringLiteral("Docs\\Orders"));
    TProjectItem* other = root->ChildByCaption(QStringLiteral("Other"));
    std::vector<std::pair<QString, QString>> copies;
    // The handler is set on the source and receives both items; the paths show which is which.
    orders->OnItemSaveAs = [&](TProjectItem* from, TProjectItem* to, bool) { copies.emplace_back(from->GetPath(), to->GetPath()); };
    ASSERT_EQ(orders->MoveTo(other, QStringLiteral("Orders"), false), S_OK);
    TProjectItem* copy = other->ChildByCaption(QStringLiteral("Orders"));
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->ClassID, ITEMID_FORM);
    EXPECT_EQ(copy->Name, QStringLiteral("Orders1")); // a free name, the copy's own included
    EXPECT_EQ(copy->GetMetaInfos(Variant(QStringLiteral("Kind")))->Value, Variant(1));
    EXPECT_EQ(storedScript(path("app.vlap"), QStringLiteral("Other\\Orders")), QStringLiteral("orders"));
    EXPECT_EQ(storedScript(path("app.vlap"), QStringLiteral("Docs\\Orders")), QStringLiteral("orders")); // the item stays
    EXPECT_EQ(copies, (std::vector<std::pair<QString, QString>> { { QStringLiteral("Docs\\Orders"), QStringLiteral("Other\\Orders") } }));

    ASSERT_EQ(orders->MoveTo(other, QStringLiteral("Orders2"), false), S_OK);
    EXPECT_EQ(other->ChildByCaption(QStringLiteral("Orders2"))->Name, QStringLiteral("Orders2"));

    // Onto an unloaded item of that caption: it is replaced.
    ASSERT_EQ(orders->MoveTo(other, QStringLiteral("Orders"), false), S_OK);
    // Still Orders and Orders2: the earlier copy made way for the new one. The pointer copy
    // belongs to the replaced item and is not used from here on.
    EXPECT_EQ(other->GetItemCount(), 2);

    // Onto itself: only saved.
    orders->Modified = true;
    // The caption differs from the item's own only in case and still counts as the same item.
    ASSERT_EQ(orders->MoveTo(orders->Parent(), QStringLiteral("orders"), false), S_OK);
    EXPECT_FALSE(orders->Modified);
    // Orders and Archive; no second Orders has appeared.
    EXPECT_EQ(orders->Parent()->GetItemCount(), 2);
}

// Each refusal raises before anything is written, so Archive still has its one item at the end.
TEST_F(Housekeeping, MoveToRefusals)
{
    TRootItem* root = tree();
    TProjectItem* docs = root->ChildByCaption(QStringLiteral("Docs"));
    TProjectItem* archive = docs->ChildByCaption(QStringLiteral("Archive"));
    TProjectItem* old = archive->ChildByCaption(QStringLiteral("Old"));
    TProjectItem* orders = docs->ChildByCaption(QStringLiteral("Orders"));
    // A folder into its own subtree.
    EXPECT_THROW(docs->MoveTo(archive, QStringLiteral("Docs"), false), rtti::Error);
    // The target is the folder itself: a new caption does not help, as the copy would lie inside
    // its own source.
    EXPECT_THROW(docs->MoveTo(docs, QStringLiteral("Copy"), false), rtti::Error);
    // Onto an open item.
    ASSERT_EQ(old->Load(), S_OK);
    // Caught by hand because the text of the error is checked too; a call that returns normally is
    // reported by ADD_FAILURE.
    try {
        orders->MoveTo(archive, QStringLiteral("Old"), false);
        ADD_FAILURE() << "no exception";
    } catch (const rtti::Error& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Элемент 'Old' открыт."));
    }
    // A caption that names one of the folder's streams.
    EXPECT_THROW(orders->MoveTo(archive, QStringLiteral("Index"), false), rtti::Error);
    EXPECT_EQ(archive->GetItemCount(), 1);
    EXPECT_TRUE(storedExists(path("app.vlap"), QStringLiteral("Docs\\Archive\\Old\\SCRIPT")));
}

// A kind whose items take no other kind's place.
class PickyFactory : public TItemFactory {
public:
    // True for its own class alone, so an item of this kind is refused wherever it would have to
    // replace an item of another kind.
    bool CanCreate(const Guid& classId) override { return classId == ClassID; }
};

// F already holds a unit P, which the picky P from the root would have to replace. The factory
// does not accept the unit's class, so the copy is refused.
TEST_F(Housekeeping, MoveToOntoAKindThatIsRefused)
{
    Guid picky;
    ASSERT_TRUE(Guid::fromString(u"{0BADCAFE-0000-4000-8000-000000000002}", picky));
    // The registration is tied to this module, so it can be taken back through the module at the
    // end.
    const rtti::ModuleId module = rtti::Registry::instance().moduleId(QStringLiteral("test_picky"));
    // Has to come before the file is built, which contains an item of this class.
    ProjectItemManager().RegisterFactory([] { return std::make_unique<PickyFactory>(); }, picky,
        TItemClass::of<TProjectItem>(QStringLiteral("TProjectItem")), QStringLiteral("Picky"), QStringLiteral("Pickies"), 124, 6,
        QString(), QStringLiteral("PCK"), QStringLiteral("Picky"), QStringLiteral("PICKY"), module);
    AppFileBuilder app(ITEMID_MAINUNIT, QStringLiteral("Lib"));
    app.root().add(picky, QStringLiteral("P"));
    app.root().add(ITEMID_FOLDER, QStringLiteral("F")).add(ITEMID_UNIT, QStringLiteral("P"));
    TRootItem* root = build(app);
    try {
        root->Child(0)->MoveTo(root->Child(1), QStringLiteral("P"), false);
        ADD_FAILURE() << "no exception";
    } catch (const rtti::Error& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Элемент 'P' нельзя скопировать в папку типа 'Модуль'."));
    }
    // The manager is shared by the tests; the kind must not stay behind for the next one.
    ProjectItemManager().UnregisterModuleFactories(module);
}

// With true as the last argument the open state moves instead of being copied: form, Designer,
// breakpoints and watches end up with the copy, and the source is left unloaded.
TEST_F(Housekeeping, MoveToWithTheLoadedState)
{
    TRootItem* root = tree();
    TProjectItem* orders = root->GetItem(QStringLiteral("Docs\\Orders"));
    TProjectItem* other = root->ChildByCaption(QStringLiteral("Other"));
    ASSERT_EQ(orders->Load(), S_OK);
    orders->SetName(QStringLiteral("frmOrders"));
    orders->BreakPoints->Add(3);
    orders->DebugExpressions->Add()->Expression = QStringLiteral("Total");
    // The heading carries the item's name, so the later change of the module name can be seen in
    // the text.
    orders->Designer->scripter().setScriptText(QStringLiteral("unit frmOrders;\nbegin end."));
    orders->Modified = true;
    // Remembers the very form object, to show that the copy takes it over and does not create
    // another.
    QPointer<vcl::Component> form(orders->VCLObject);

    ASSERT_EQ(orders->MoveTo(other, QStringLiteral("Sales"), true), S_OK);
    TProjectItem* copy = other->ChildByCaption(QStringLiteral("Sales"));
    ASSERT_TRUE(copy);
    EXPECT_TRUE(copy->Loaded);
    EXPECT_FALSE(orders->Loaded);
    EXPECT_EQ(copy->VCLObject.data(), form.data());
    EXPECT_EQ(form->name(), copy->Name);
    // The source keeps frmOrders, so the copy gets the next free name, and the form is renamed
    // with it.
    EXPECT_EQ(copy->Name, QStringLiteral("frmOrders1"));
    EXPECT_EQ(copy->BreakPoints->count(), 1);
    EXPECT_EQ(copy->DebugExpressions->count(), 1);
    // The list was handed over, so nothing is left with the source.
    EXPECT_EQ(orders->BreakPoints->count(), 0);
    EXPECT_FALSE(orders->Designer);
    // The module takes the copy's name; the saved text went along.
    EXPECT_EQ(copy->Designer->scripter().scriptText(), QStringLiteral("unit frmOrders1;\nbegin end."));
    // The file was written before the heading was changed: it still says frmOrders, while the text
    // in memory says frmOrders1.
    EXPECT_EQ(storedScript(path("app.vlap"), QStringLiteral("Other\\Sales")), QStringLiteral("unit frmOrders;\nbegin end."));
    // The original keeps its stored meta values.
    EXPECT_EQ(orders->GetMetaInfoCount(), 1);
    // The form now tells the copy about renames.
    form->setName(QStringLiteral("frmSales"));
    // Only the copy follows the form; the source has lost its link to it and keeps its name.
    EXPECT_EQ(copy->Name, QStringLiteral("frmSales"));
    EXPECT_EQ(orders->Name, QStringLiteral("frmOrders"));
}

} // namespace
} // namespace vmo::kx::test
