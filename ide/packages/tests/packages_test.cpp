// Run-time packages in the main window, with a real package: the packages dialog loads it
// (its palette page and its item kind come along), unloading asks before it closes the
// designed forms (Cancel keeps the package and every item), Yes closes them and the items of
// the package's kind, and the environment's own configuration keeps the package's state when
// the environment closes. The palette's options page orders and hides pages and classes.

#include "ide/designer/tests/designer_env.h"

#include "ide/designer/part/form_designer_part.h"
#include "ide/designer/part/palette_options_page.h"
#include "ide/packages/packages_dialog.h"
#include "ide/packages/packages_part.h"
#include "ide/palette/palette_widget.h"
#include "ide/shell/ide_form.h"

#include "framework/dialogs/dialog_runner.h"
#include "framework/project/item_factory.h"
#include "framework/project/item_kinds.h"
#include "framework/project/kx_app.h"
#include "framework/project/package_loader.h"
#include "framework/project/projects.h"
#include "framework/project/root_item.h"
#include "framework/testing/app_file_builder.h"

#include "platform/base/ini_file.h"
#include "platform/base/prompter.h"
#include "platform/storage/storage.h"
#include "platform/vcl/palette.h"

#include <QAction>
#include <QListWidget>
#include <QPushButton>
#include <QTreeWidget>

namespace vmo::ide::test {
namespace {

const QString PackageFile = QStringLiteral(PALETTE_TEST_PACKAGE_DIR "/ide_palette_package.so");

class PackagesTest : public DesignerTest {
protected:
    void SetUp() override
    {
        DesignerTest::SetUp();
        stg::setLockWait(std::chrono::milliseconds(0));
        m_scope = std::make_unique<PrompterScope>(m_prompter);
        kx::PackageLoader().addTrustedFolder(QStringLiteral(PALETTE_TEST_PACKAGE_DIR));
        kx::PackageLoader().setDesignMode(true);
        start();
    }
    void TearDown() override
    {
        stop();
        kx::CloseProjects();
        const int index = kx::PackageLoader().GetPackageIndex(PackageFile);
        if (index >= 0)
            kx::PackageLoader().RemovePackage(index);
        kx::PackageLoader().setDesignMode(false);
        processEvents();
        m_scope.reset();
        DesignerTest::TearDown();
    }
    void start()
    {
        form = std::make_unique<TIDEForm>(path(QStringLiteral("config/VelmoraIDE.opt")));
        part = installFormDesigner(*form);
        installPackages(*form);
        form->StartUp({});
        form->resize(1100, 700);
        form->show();
        processEvents();
    }
    void stop()
    {
        if (!form)
            return;
        kx::ConfirmOnClose = false;
        form->FormClose();
        form.reset();
        kx::ConfirmOnClose = true;
    }
    // Tools > "Пакеты / ActiveX", worked by `work` while it is open.
    void packagesDialog(const std::function<void(TPackagesDialog&)>& work)
    {
        const kx::DialogRunnerScope runner([&](QDialog& d) {
            if (auto* dialog = qobject_cast<TPackagesDialog*>(&d))
                work(*dialog);
            return int(QDialog::Accepted);
        });
        form->updateActions();
        QAction* tools = form->action(QStringLiteral("ToolsPackages"));
        ASSERT_TRUE(tools && tools->isEnabled());
        tools->trigger();
    }
    static bool hasKind(const QString& key)
    {
        kx::TItemClassManager& m = kx::ProjectItemManager();
        for (int i = 0; i < m.GetFactoryCount(); ++i)
            if (m.GetFactory(i)->Key == key)
                return true;
        return false;
    }

    ScriptedPrompter m_prompter;
    std::unique_ptr<PrompterScope> m_scope;
    std::unique_ptr<TIDEForm> form;
    FormDesignerPart* part = nullptr;
};

TEST_F(PackagesTest, TheDialogLoadsAndUnloadsAPackageAndTheEnvironmentClosesItsItemsFirst)
{
    // Added from the dialog: loaded, with its palette page and its kind.
    int package = -1;
    packagesDialog([&](TPackagesDialog& d) {
        package = d.addPackage(PackageFile);
        ASSERT_GE(package, 0);
        QTreeWidgetItem* row = d.rowOf(package);
        ASSERT_TRUE(row);
        EXPECT_EQ(row->checkState(0), Qt::Checked);
        EXPECT_EQ(row->text(0), QStringLiteral("Test devices"));
        EXPECT_EQ(row->text(1), QStringLiteral("ide_palette_package.so"));
        d.PackageList->setCurrentItem(row);
        saveArtifact(&d, QStringLiteral("ide_packages_dialog.png"));
    });
    ASSERT_GE(package, 0);
    EXPECT_TRUE(kx::PackageLoader().GetPackageLoaded(package));
    EXPECT_TRUE(part->palette()->pages().contains(QStringLiteral("Test Devices")));
    ASSERT_TRUE(hasKind(QStringLiteral("TESTNOTE")));

    // An application with an item of the package's kind; a form designed, the note's script
    // open.
    Guid noteKind;
    ASSERT_TRUE(Guid::fromString(u"{0BADCAFE-0000-4000-8000-00000000701E}", noteKind));
    kx::testing::AppFileBuilder app(kx::ITEMID_MAINFORM, QStringLiteral("Shop"));
    app.root().title(QStringLiteral("Shop")).script(QStringLiteral("begin\nend."));
    app.root().add(kx::ITEMID_FORM, QStringLiteral("Orders")).script(QStringLiteral("begin\nend."));
    app.root().add(noteKind, QStringLiteral("Note1")).script(QStringLiteral("begin\nend."));
    ASSERT_EQ(app.write(path(QStringLiteral("shop.vlap"))), S_OK);
    kx::TRootItem* root = form->OpenProjectFile(path(QStringLiteral("shop.vlap")));
    ASSERT_TRUE(root);
    kx::TProjectItem* orders = root->ChildByCaption(QStringLiteral("Orders"));
    QPointer<kx::TProjectItem> note = root->ChildByCaption(QStringLiteral("Note1"));
    ASSERT_TRUE(orders && note);
    form->EditItem(orders, true);
    form->EditItem(note, false);
    ASSERT_EQ(form->DesignedItems.size(), 1);

    // Unchecked: the question first; Cancel keeps the package, the form and the note.
    m_prompter.answer(mrCancel);
    packagesDialog([&](TPackagesDialog& d) { d.rowOf(package)->setCheckState(0, Qt::Unchecked); });
    ASSERT_FALSE(m_prompter.calls().empty());
    EXPECT_EQ(m_prompter.calls().back().text,
        QStringLiteral("Перед выгрузкой библиотеки будут закрыты все формы.\r\nПродолжать?"));
    EXPECT_TRUE(kx::PackageLoader().GetPackageLoaded(package));
    EXPECT_EQ(form->DesignedItems.size(), 1);
    EXPECT_TRUE(orders->Loaded);
    EXPECT_TRUE(note && note->Loaded);

    // Yes: the forms close, the note goes from the tree (not from the file), then the package.
    m_prompter.answer(mrYes);
    packagesDialog([&](TPackagesDialog& d) {
        d.rowOf(package)->setCheckState(0, Qt::Unchecked);
        EXPECT_EQ(d.rowOf(package)->checkState(0), Qt::Unchecked);
    });
    EXPECT_FALSE(kx::PackageLoader().GetPackageLoaded(package));
    EXPECT_TRUE(form->DesignedItems.isEmpty());
    EXPECT_FALSE(orders->Loaded);
    EXPECT_FALSE(note) << "the note's object went with its kind";
    EXPECT_FALSE(root->ChildByCaption(QStringLiteral("Note1")));
    EXPECT_FALSE(part->palette()->pages().contains(QStringLiteral("Test Devices")));
    EXPECT_FALSE(hasKind(QStringLiteral("TESTNOTE")));
    EXPECT_TRUE(m_prompter.unexpected().empty());

    // The environment's configuration keeps the package, not loaded, when it closes.
    stop();
    IniFile ini(SettingsStore::defaultIniFileName(path(QStringLiteral("config/VelmoraIDE.opt"))));
    bool listed = false;
    for (const kx::PackageLine& line : kx::ReadPackageLines(ini))
        if (line.fileName.endsWith(QLatin1String("ide_palette_package.so"))) {
            listed = true;
            EXPECT_FALSE(line.loaded);
            EXPECT_EQ(line.description, QStringLiteral("Test devices"));
        }
    EXPECT_TRUE(listed);
}

TEST_F(PackagesTest, ThePaletteOptionsPageOrdersAndHidesPagesAndClasses)
{
    PaletteWidget* palette = part->palette();
    const QStringList before = palette->pages();
    ASSERT_GE(before.size(), 3);
    ASSERT_TRUE(palette->classesOn(before[0]).size() >= 2);
    const QString hiddenClass = palette->classesOn(before[0]).front();
    const std::vector<OptionsPages::Entry> pages = form->optionsPages().entries();
    const auto entry = std::find_if(pages.begin(), pages.end(),
        [](const OptionsPages::Entry& e) { return e.order == PaletteOptionsPageOrder; });
    ASSERT_NE(entry, pages.end());
    EXPECT_EQ(QString::fromUtf8(entry->title), QStringLiteral("Палитра"));
    std::unique_ptr<OptionsPage> page(entry->create(nullptr));
    auto* options = dynamic_cast<PaletteOptionsPage*>(page.get());
    ASSERT_TRUE(options);
    // The first page goes down one place; the second page is hidden; a class of the first
    // page is hidden.
    options->PageList->setCurrentRow(0);
    options->movePage(1);
    EXPECT_EQ(options->PageList->item(1)->text(), before[0]);
    options->PageList->item(0)->setCheckState(Qt::Unchecked);
    options->PageList->setCurrentRow(1);
    ASSERT_EQ(options->ClassList->item(0)->text(), hiddenClass);
    options->ClassList->item(0)->setCheckState(Qt::Unchecked);
    options->resize(560, 360);
    saveArtifact(options, QStringLiteral("ide_palette_options.png"));
    options->apply();
    EXPECT_FALSE(palette->pages().contains(before[1]));
    EXPECT_EQ(palette->pages().front(), before[0]);
    EXPECT_FALSE(palette->classesOn(before[0]).contains(hiddenClass));
    // Kept for the next session.
    page.reset();
    stop();
    start();
    EXPECT_FALSE(part->palette()->pages().contains(before[1]));
    EXPECT_FALSE(part->palette()->classesOn(before[0]).contains(hiddenClass));
}

} // namespace
} // namespace vmo::ide::test
