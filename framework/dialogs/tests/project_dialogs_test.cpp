// The project dialogs driven through their controls: the item browser, the folder browser,
// the item and project properties (checked by reopening the file) and the item action.

#include "framework/dialogs/dialog_runner.h"
#include "framework/dialogs/folder_dialog.h"
#include "framework/dialogs/item_action.h"
#include "framework/dialogs/item_props.h"
#include "framework/dialogs/project_dialog.h"
#include "framework/dialogs/project_props.h"
#include "framework/project/item_factory.h"
#include "framework/project/package_loader.h"
#include "framework/run/tests/run_env.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTreeView>

namespace vmo::kx::test {

namespace {

// The application the tests share. The root has four children in the order Orders, Totals, Data,
// Reports, and Reports holds Daily and Sums; the expected lists and counts below depend on this
// order.
AppFileBuilder shopTree()
{
    AppFileBuilder app(ITEMID_MAINFORM, QStringLiteral("Shop"));
    app.root().title(QStringLiteral("Shop")).language(QStringLiteral("DelphiScript"));
    app.root().meta(QStringLiteral("Version"), QStringLiteral("Версия"), Variant(QStringLiteral("1.0")));
    app.root().add(ITEMID_FORM, QStringLiteral("Orders"));
    app.root().add(ITEMID_UNIT, QStringLiteral("Totals"));
    app.root().add(ITEMID_DATAMODULE, QStringLiteral("Data"));
    ItemBuilder& reports = app.root().add(ITEMID_FOLDER, QStringLiteral("Reports"));
    reports.add(ITEMID_FORM, QStringLiteral("Daily"));
    reports.add(ITEMID_UNIT, QStringLiteral("Sums"));
    return app;
}

// The captions in row order, from column 0, so a comparison checks the order as well as the
// content.
QStringList listCaptions(const TProjectDialogForm& d)
{
    QStringList out;
    for (int r = 0; r < d.ListModel->rowCount(); ++r)
        out << d.ListModel->item(r, 0)->text();
    return out;
}

// Turns a kind into its combo entry. Entry 0 is "Все", so the kind at index 0 of typeKinds() is
// entry 1; -1 means the kind is not offered.
int entryOfKind(const TProjectDialogForm& d, const Guid& kind)
{
    for (size_t i = 0; i < d.typeKinds().size(); ++i)
        if (d.typeKinds()[i]->ClassID == kind)
            return int(i) + 1;
    return -1;
}

// Collects captions rather than names, so a list stays comparable after an item's Name has been
// changed.
QStringList childCaptions(TProjectItem* folder)
{
    QStringList out;
    for (const auto& c : folder->Children())
        out << c->Caption;
    return out;
}

class DialogsTest : public RunTest {
protected:
    // Closes the project and loads it again from its file, so that later checks see what was
    // stored and not what was left in memory. The old pointer must not be used afterwards; callers
    // assign the result over it and assert it.
    TRootItem* reopen(TRootItem* root)
    {
        // Copied before Close, since the root may not outlive it.
        const QString file = root->FileName;
        EXPECT_EQ(root->Close(), S_OK);
        // Lets the work posted by closing finish before the same file is opened again.
        processPosted();
        return LoadProject(file, false);
    }
};

} // namespace

TEST_F(DialogsTest, ItemBrowserTypeEntriesAreTheOpenableKindsWithoutRoots)
{
    TRootItem* root = build(shopTree());
    ASSERT_TRUE(root);
    TProjectDialogForm d;
    d.Prepare(root);
    ASSERT_GT(d.TypeCombo->count(), 1);
    EXPECT_EQ(d.TypeCombo->itemText(0), QStringLiteral("Все"));
    // Starts at 1 to leave out "Все", which stands for no filter and has no kind behind it.
    QStringList entries;
    for (int i = 1; i < d.TypeCombo->count(); ++i)
        entries << d.TypeCombo->itemText(i);
    EXPECT_TRUE(entries.contains(QStringLiteral("Формы")));
    EXPECT_TRUE(entries.contains(QStringLiteral("Модули")));
    EXPECT_FALSE(entries.contains(QStringLiteral("Приложения")));
    EXPECT_FALSE(entries.contains(QStringLiteral("Папки"))) << "folders cannot be opened";
}

TEST_F(DialogsTest, ItemBrowserStartsAtTheParentOfTheItem)
{
    TRootItem* root = build(shopTree());
    ASSERT_TRUE(root);
    TProjectDialogForm d;
    // A root: it is the current folder and nothing is selected.
    d.Prepare(root);
    EXPECT_EQ(d.GetSelectedFolder(), root);
    EXPECT_EQ(d.GetSelectedItem(), nullptr);
    EXPECT_EQ(d.NameEdit->text(), QString());
    EXPECT_EQ(listCaptions(d).size(), 4);
    // An item in a folder: the folder is current and the item selected.
    TProjectItem* sums = root->GetItem(QStringLiteral("Reports\\Sums"));
    // The path goes through the folder, so the item's parent is Reports and not the root.
    ASSERT_TRUE(sums);
    d.Prepare(sums);
    EXPECT_EQ(d.GetSelectedFolder(), sums->Parent());
    EXPECT_EQ(d.GetSelectedItem(), sums);
    EXPECT_EQ(d.GetItemName(), QStringLiteral("Sums"));
}

// Walks one dialog through filtering, entering a folder, going up, going to the root and picking
// from the tree. Each step starts from the state the previous one left.
TEST_F(DialogsTest, ItemBrowserTypeFilterAndNavigation)
{
    TRootItem* root = build(shopTree());
    ASSERT_TRUE(root);
    TProjectDialogForm d;
    d.IncludeOptions = optionBit(ioContainer);
    d.Prepare(root);
    const int units = entryOfKind(d, ITEMID_UNIT);
    ASSERT_GT(units, 0);
    d.SetTypeEntry(units);
    // Reports is filtered out along with the forms, and Sums is not listed because the list covers
    // just the current folder.
    EXPECT_EQ(listCaptions(d), QStringList { QStringLiteral("Totals") });
    // TypeIndex is the combo entry minus one, so that -1 can mean "Все".
    EXPECT_EQ(d.TypeIndex, units - 1);
    // A kind with no item in the folder: an empty list, and OK does nothing.
    d.SetTypeEntry(entryOfKind(d, ITEMID_INVOICE));
    EXPECT_TRUE(listCaptions(d).isEmpty());
    // With nothing selected, OK must neither close the dialog nor move to another folder; result()
    // is still 0.
    d.ItemOK();
    EXPECT_EQ(d.result(), 0);
    EXPECT_EQ(d.GetSelectedFolder(), root);

    // Back to "Все"; under a kind filter the folder would not be in the list to select.
    d.SetTypeEntry(0);
    TProjectItem* reports = root->GetItem(QStringLiteral("Reports"));
    d.SelectItem(reports);
    d.ItemOK(); // a folder is entered
    EXPECT_EQ(d.GetSelectedFolder(), reports);
    EXPECT_EQ(listCaptions(d), (QStringList { QStringLiteral("Daily"), QStringLiteral("Sums") }));
    d.UpClick();
    EXPECT_EQ(d.GetSelectedFolder(), root);
    // Going up from the root must leave the current folder alone instead of clearing it.
    d.UpClick(); // the root has no parent
    EXPECT_EQ(d.GetSelectedFolder(), root);
    d.SetCurrentFolder(reports);
    d.RootClick();
    EXPECT_EQ(d.GetSelectedFolder(), root);

    // The folder tree lists containers only.
    d.DropDown();
    // The dialog itself is not shown here, so isVisible() would be false whatever the tree does.
    // isVisibleTo tells whether the tree would be visible if the dialog were.
    EXPECT_TRUE(d.DropDownTree->isVisibleTo(&d));
    d.PickFolderInTree(reports);
    EXPECT_FALSE(d.DropDownTree->isVisibleTo(&d));
    EXPECT_EQ(d.GetSelectedFolder(), reports);
    QStandardItem* top = d.TreeModel->item(0);
    ASSERT_TRUE(top);
    // The top node is the root, and of its four children just Reports is a container.
    EXPECT_EQ(top->rowCount(), 1);
}

// Covers the filter being set from an item, used during a run, and kept for the next one.
TEST_F(DialogsTest, ItemBrowserRunsThroughTheRunnerAndRemembersTheFilter)
{
    TRootItem* root = build(shopTree());
    ASSERT_TRUE(root);
    TProjectDialogForm d;
    TProjectItem* orders = root->GetItem(QStringLiteral("Orders"));
    // Set before any Prepare, so the kinds behind the type entries must already be known at this
    // point.
    d.SetFilterForItemClass(orders);
    const int forms = entryOfKind(d, ITEMID_FORM);
    EXPECT_EQ(d.TypeIndex, forms - 1);
    // Takes the place of the modal loop: the lambda works the controls as a user would and returns
    // the result that ItemOK has set. BrowseProject passes that value on.
    const DialogRunnerScope runner([&](QDialog&) {
        EXPECT_EQ(d.TypeCombo->currentIndex(), forms);
        // Daily is a form too, but it lies in Reports and so is not in the root's list.
        EXPECT_EQ(listCaptions(d), QStringList { QStringLiteral("Orders") });
        d.SelectItem(orders);
        d.ItemOK();
        return d.result();
    });
    EXPECT_EQ(d.BrowseProject(root), QDialog::Accepted);
    EXPECT_EQ(d.GetSelectedItem(), orders);
    // The filter persists into the next use.
    d.Prepare(root);
    // Prepare has to select the entry from TypeIndex rather than fall back to "Все".
    EXPECT_EQ(d.TypeCombo->currentIndex(), forms);
}

// Checks the starting folder for a root and for a folder item, then how the OK button follows the
// selection.
TEST_F(DialogsTest, FolderBrowserEnablesOkOnSelectionAndStartsAtTheItem)
{
    TRootItem* root = build(shopTree());
    ASSERT_TRUE(root);
    TFolderDialog d;
    d.IncludeOptions = optionBit(ioContainer);
    d.Prepare(root);
    EXPECT_EQ(d.GetSelectedFolder(), root);
    TProjectItem* reports = root->GetItem(QStringLiteral("Reports"));
    d.Prepare(reports);
    EXPECT_EQ(d.GetSelectedFolder(), reports);
    EXPECT_FALSE(d.SelectFolder(root->GetItem(QStringLiteral("Orders")))) << "forms are not folders";
    // An invalid index clears the selection, which must disable OK until a folder is selected
    // again.
    d.SelView->setCurrentIndex(QModelIndex());
    EXPECT_FALSE(d.OKBtn->isEnabled());
    EXPECT_TRUE(d.SelectFolder(root));
    EXPECT_TRUE(d.OKBtn->isEnabled());
}

// Runs the item properties once per creation order and checks the result in the reopened file.
TEST_F(DialogsTest, ItemPropertiesWriteNameAutoLoadAndCreationOrder)
{
    struct Case {
        const char* order;
        QStringList expected; // the root's children after reopening
    };
    const QStringList start { "Orders", "Totals", "Data", "Reports" };
    // Places count from 1, and Totals starts at 2. For "3" it is taken out, leaving Orders, Data,
    // Reports, and put back as the third: Orders, Data, Totals, Reports.
    const Case cases[] = {
        { "1", { "Totals", "Orders", "Data", "Reports" } },
        { "0", { "Totals", "Orders", "Data", "Reports" } },  // clamped to the first place
        { "3", { "Orders", "Data", "Totals", "Reports" } },
        { "99", { "Orders", "Data", "Reports", "Totals" } }, // clamped to the last place
        { "abc", start },                                    // not a number: stays
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.order);
        // Each round builds a fresh project under the same file name, so an earlier move cannot
        // affect the next expectation.
        TRootItem* root = build(shopTree(), QStringLiteral("props.vlap"));
        ASSERT_TRUE(root);
        // Guards the starting order; without it a wrong tree would look like a wrong move.
        ASSERT_EQ(childCaptions(root), start);
        TProjectItem* totals = root->GetItem(QStringLiteral("Totals"));
        TItemPropsForm form;
        // Lives for one round, so the lambda's references to form and c stay valid as long as it
        // can be called.
        const DialogRunnerScope runner([&](QDialog&) {
            EXPECT_EQ(form.COEdit->text(), QStringLiteral("2"));
            EXPECT_EQ(form.TypeLabel->text(), QStringLiteral("Модуль"));
            EXPECT_FALSE(form.SLabel->text().isEmpty());
            form.NameEdit->setText(QStringLiteral("TotalsUnit"));
            form.AutoLoadCheck->setChecked(true);
            form.COEdit->setText(QString::fromLatin1(c.order));
            return int(QDialog::Accepted);
        });
        EXPECT_EQ(form.EditItemProps(totals), QDialog::Accepted);
        root = reopen(root);
        ASSERT_TRUE(root) << "the root was left locked";
        EXPECT_EQ(childCaptions(root), c.expected);
        // Looked up by the old text on purpose: the edit changes Name, while the path still finds
        // the item by its caption.
        TProjectItem* again = root->GetItem(QStringLiteral("Totals"));
        ASSERT_TRUE(again);
        EXPECT_EQ(again->Name, QStringLiteral("TotalsUnit"));
        EXPECT_TRUE(again->AutoLoad);
        // Closes the project and lets posted work finish, so the next round can build the same
        // file again.
        CloseProjects();
        processPosted();
    }
}

// Changes a field and cancels; the file must then be identical byte for byte.
TEST_F(DialogsTest, ItemPropertiesCancelledWriteNothing)
{
    TRootItem* root = build(shopTree());
    ASSERT_TRUE(root);
    const QString file = root->FileName;
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray before = f.readAll();
    // Closed so that the same QFile can be opened again later and read from the beginning.
    f.close();
    TItemPropsForm form;
    const DialogRunnerScope runner([&](QDialog&) {
        form.NameEdit->setText(QStringLiteral("Changed"));
        return int(QDialog::Rejected);
    });
    form.EditItemProps(root->GetItem(QStringLiteral("Orders")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);
}

// Edits attributes, meta values and the password in one run and checks them after reopening, then
// runs the dialog a second time to see that the password survives.
TEST_F(DialogsTest, ProjectPropertiesWriteAttributesMetaValuesAndPassword)
{
    TRootItem* root = build(shopTree());
    ASSERT_TRUE(root);
    TProjectPropsForm form;
    const DialogRunnerScope runner([&](QDialog&) {
        EXPECT_EQ(form.TitleEdit->text(), QStringLiteral("Shop"));
        // The value comes from the meta entry that shopTree puts into the file.
        EXPECT_EQ(form.VersionEdit->text(), QStringLiteral("1.0"));
        EXPECT_TRUE(form.PassEdit->text().isEmpty());
        form.TitleEdit->setText(QStringLiteral("Магазин"));
        form.VersionEdit->setText(QStringLiteral("2.0"));
        // shopTree sets no Company value, so this also covers a meta value that the builder did
        // not give.
        form.CompanyEdit->setText(QStringLiteral("ТОВ Велмора"));
        form.ProtectCheckBox->setChecked(true);
        form.PassEdit->setText(QStringLiteral("s3cret"));
        return int(QDialog::Accepted);
    });
    EXPECT_EQ(form.EditItemProps(root), QDialog::Accepted);
    root = reopen(root);
    ASSERT_TRUE(root);
    EXPECT_EQ(root->Title, QStringLiteral("Магазин"));
    ASSERT_TRUE(root->MetaInfoByName(QStringLiteral("Version")));
    EXPECT_EQ(root->MetaInfoByName(QStringLiteral("Version"))->Value.toString(), QStringLiteral("2.0"));
    ASSERT_TRUE(root->MetaInfoByName(QStringLiteral("Company")));
    EXPECT_EQ(root->MetaInfoByName(QStringLiteral("Company"))->Value.toString(), QStringLiteral("ТОВ Велмора"));
    EXPECT_TRUE(root->ProjectProtect);
    EXPECT_NE(root->Password, QStringLiteral("s3cret")) << "the password is kept as a digest";
    EXPECT_TRUE(root->CheckPassword(QStringLiteral("s3cret")));
    // Differs just in letter case, so the check must be case-sensitive.
    EXPECT_FALSE(root->CheckPassword(QStringLiteral("S3CRET")));

    // An empty password field keeps the stored one.
    TProjectPropsForm second;
    // Accepts without touching a control. PassEdit is empty after Prepare, so Apply skips
    // SetPassword; the protection box stays checked, and the stored password spares the user the
    // warning.
    const DialogRunnerScope keep([&](QDialog&) { return int(QDialog::Accepted); });
    second.EditItemProps(root);
    root = reopen(root);
    ASSERT_TRUE(root);
    EXPECT_TRUE(root->CheckPassword(QStringLiteral("s3cret")));
}

// The box is checked with no password typed and none stored. Apply must warn once and still
// finish, saving the project unprotected.
TEST_F(DialogsTest, ProtectionWithoutAnyPasswordIsRefused)
{
    TRootItem* root = build(shopTree());
    ASSERT_TRUE(root);
    // Queued before the dialog runs, because Apply asks through the prompter while EditItemProps
    // is still at work.
    prompter.answer(mrOk);
    TProjectPropsForm form;
    const DialogRunnerScope runner([&](QDialog&) {
        form.ProtectCheckBox->setChecked(true);
        return int(QDialog::Accepted);
    });
    form.EditItemProps(root);
    ASSERT_EQ(prompter.calls().size(), 1u);
    EXPECT_EQ(prompter.calls()[0].text, protectWithoutPasswordText());
    root = reopen(root);
    ASSERT_TRUE(root);
    EXPECT_FALSE(root->ProjectProtect);
}

// Follows the package rows through adding and deleting, then reads the side file to see how the
// names were stored.
TEST_F(DialogsTest, PackageRowsAddDeleteAndStoredNames)
{
    TRootItem* root = build(shopTree());
    ASSERT_TRUE(root);
    TProjectPropsForm form;
    const QString foreign = path(QStringLiteral("lib/vmo_extra.so"));
    const QString installed = PackagesPath() + QStringLiteral("vmo_devices.so");
    const DialogRunnerScope runner([&](QDialog&) {
        // The project may already have packages, so the rows are counted from here. The three
        // additions take rows before, before + 1 and before + 2.
        const int before = form.PListBox->count();
        form.AddPackage(foreign);
        form.AddPackage(installed);
        form.AddPackage(path(QStringLiteral("vmo_third.so")));
        EXPECT_EQ(form.PListBox->count(), before + 3);
        // Deleting: the middle row keeps the position, the last row moves up, the only
        // row leaves the button disabled.
        form.PListBox->setCurrentRow(before + 1);
        // Removes the installed package; vmo_third.so moves up into its row, and the text must
        // show the path of the new occupant.
        form.DeletePackage();
        EXPECT_EQ(form.PListBox->currentRow(), before + 1);
        EXPECT_EQ(form.PText->text(), path(QStringLiteral("vmo_third.so")));
        form.PListBox->setCurrentRow(before + 1);
        // Now the last row goes, so the selection moves up to row before, which holds the foreign
        // package.
        form.DeletePackage();
        EXPECT_EQ(form.PListBox->currentRow(), before);
        // Added again, so that the saved list contains one absolute path and one bare name.
        form.AddPackage(installed);
        return int(QDialog::Accepted);
    });
    form.EditItemProps(root);
    // Read from the file, since EditItemProps clears the form's own package entries before it
    // returns.
    const IniFile ini(root->SideFileName());
    const std::vector<PackageLine> lines = ReadPackageLines(ini);
    QStringList files;
    for (const PackageLine& l : lines)
        files << l.fileName;
    EXPECT_TRUE(files.contains(QFileInfo(foreign).absoluteFilePath())) << files.join(',').toStdString();
    EXPECT_TRUE(files.contains(QStringLiteral("vmo_devices.so"))) << "a package of the installation keeps its bare name";
    EXPECT_FALSE(files.contains(path(QStringLiteral("vmo_third.so"))));

    TProjectPropsForm only;
    // Deletes from the top until the list is empty. The packages saved above guarantee rows to
    // delete, and the result is a cancel, so the file keeps them.
    const DialogRunnerScope clear([&](QDialog&) {
        while (only.PListBox->count() > 0) {
            only.PListBox->setCurrentRow(0);
            only.DeletePackage();
        }
        // The last deletion takes the branch for an empty list, which has to disable the button
        // and clear the path.
        EXPECT_FALSE(only.DelPackageBtn->isEnabled());
        EXPECT_TRUE(only.PText->text().isEmpty());
        return int(QDialog::Rejected);
    });
    only.EditItemProps(root);
}

// Covers a path with no item, a path with one, and an action that has its own caption.
TEST_F(DialogsTest, ItemActionFindsItsTargetByPath)
{
    TRootItem* root = build(shopTree());
    ASSERT_TRUE(root);
    TKXItemAction missing;
    missing.setItemName(QStringLiteral("Reports\\Nothing"));
    // The target is looked up by path among the open project's items; a failed lookup must disable
    // the action rather than raise.
    missing.update();
    EXPECT_FALSE(missing.isEnabled());
    EXPECT_FALSE(missing.HandlesTarget());

    TKXItemAction action;
    action.setItemName(QStringLiteral("Reports\\Daily"));
    action.update();
    EXPECT_TRUE(action.isEnabled());
    EXPECT_EQ(action.target(), root->GetItem(QStringLiteral("Reports\\Daily")));
    EXPECT_EQ(action.caption(), QStringLiteral("Daily")) << "an action without caption takes the target's";

    TKXItemAction captioned;
    captioned.setCaption(QStringLiteral("Daily report"));
    captioned.setItemName(QStringLiteral("Reports\\Daily"));
    // The action's own caption wins over that of its target, Daily.
    EXPECT_EQ(captioned.caption(), QStringLiteral("Daily report"));
}

// Saves a picture of each dialog. The forms are prepared and shown without a modal run, so no
// runner is needed.
TEST_F(DialogsTest, ScreenshotsOfTheProjectDialogs)
{
    TRootItem* root = build(shopTree());
    ASSERT_TRUE(root);
    // Created first because saving an image does not create missing folders.
    QDir().mkpath(QStringLiteral(ARTIFACTS_DIR));
    auto shoot = [](QWidget& w, const char* name) {
        w.show();
        // Gives the events posted by show() a chance to run before the widget is grabbed.
        processPosted();
        EXPECT_TRUE(w.grab().save(QStringLiteral(ARTIFACTS_DIR "/") + QLatin1String(name))) << name;
        w.hide();
    };
    TProjectDialogForm browser;
    browser.Prepare(root->GetItem(QStringLiteral("Orders")));
    browser.SetTableView(true);
    shoot(browser, "project_dialog.png");
    TFolderDialog folders;
    folders.IncludeOptions = optionBit(ioContainer);
    folders.Prepare(root->GetItem(QStringLiteral("Reports")));
    shoot(folders, "folder_dialog.png");
    TItemPropsForm item;
    item.Prepare(root->GetItem(QStringLiteral("Orders")));
    shoot(item, "item_props.png");
    TProjectPropsForm project;
    project.Prepare(root);
    shoot(project, "project_props.png");
    // Prepare was called directly here, without the lock object that EditItemProps uses to release
    // the root, so the test unlocks it itself.
    root->Unlock();
}

} // namespace vmo::kx::test
