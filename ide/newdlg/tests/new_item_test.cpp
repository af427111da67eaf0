// File > "Создать...": the kind chooser, a new application in each script language that the
// loader then runs, the file name rules of a new application, and a new item in the folder
// chosen with the browse button.

#include "ide/admin/tests/admin_env.h"

#include "ide/admin/folder_tree.h"
#include "ide/newdlg/new_item_dialogs.h"

#include "framework/dialogs/dialog_runner.h"
#include "framework/dialogs/folder_dialog.h"
#include "framework/project/item_designer.h"
#include "framework/project/item_factory.h"
#include "framework/project/kx_app.h"
#include "framework/project/root_item.h"

#include "platform/script/scripter.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>

namespace vmo::ide::test {

namespace {

// Looks a factory up by its Key; null when no kind has it.
kx::TItemFactory* kindOf(const QString& key)
{
    kx::TItemClassManager& m = kx::ProjectItemManager();
    for (int i = 0; i < m.GetFactoryCount(); ++i)
        if (m.GetFactory(i)->Key == key)
            return m.GetFactory(i);
    return nullptr;
}

// Keeps the order of the list, so a test can compare the order as well as the contents.
QStringList keysOf(const QList<kx::TItemFactory*>& kinds)
{
    QStringList out;
    for (kx::TItemFactory* k : kinds)
        out << k->Key;
    return out;
}

// The main block of a new application, made to say it ran and end the program.
QString endingScript(const QString& language, const QString& text)
{
    // DelphiScript needs the lines inside the main block, so they go before the last "end.":
    // "begin end." becomes "begin", the print, Close, "end.". Earlier text is kept. If there is no
    // "end." the script comes back unchanged, and the caller's output check then fails.
    if (language == QLatin1String("DelphiScript")) {
        QString t = text;
        const qsizetype end = t.lastIndexOf(QLatin1String("end."));
        return end < 0 ? t : t.left(end) + QStringLiteral("  Debug.Print('ran ' + Root.Title);\n  Close;\nend.\n");
    }
    // Here top-level statements run in order, so appending is enough. The text is joined with &
    // and the calls take no parentheses.
    if (language == QLatin1String("VBScript"))
        return text + QStringLiteral("\nDebug.Print \"ran \" & Root.Title\nClose\n");
    // Every other language gets JavaScript syntax.
    return text + QStringLiteral("\nDebug.Print('ran ' + Root.Title);\nClose();\n");
}

} // namespace

// Only the flag given to the constructor decides whether non-root kinds are listed, so the second
// chooser can pass true without an application being opened.
TEST_F(AdminTest, TheChooserListsRootKindsAloneWithoutAnApplication)
{
    startAdmin();
    {
        TNewItemDlg chooser(admin->Images().icons(), false);
        EXPECT_EQ(keysOf(chooser.listedKinds()), QStringList({ QStringLiteral("PROJECT"), QStringLiteral("LIBRARY") }));
        // Nothing is selected at first. choose() goes through the same selection signal as a
        // click, so this also covers the link between the list and OK.
        EXPECT_FALSE(chooser.OKBtn->isEnabled());
        EXPECT_TRUE(chooser.choose(kindOf(QStringLiteral("PROJECT"))));
        EXPECT_TRUE(chooser.OKBtn->isEnabled());
    }
    TNewItemDlg chooser(admin->Images().icons(), true);
    const QStringList keys = keysOf(chooser.listedKinds());
    EXPECT_TRUE(keys.contains(QStringLiteral("FORM")));
    EXPECT_TRUE(keys.contains(QStringLiteral("UNIT")));
    EXPECT_FALSE(keys.contains(QStringLiteral("FOLDER"))) << "a folder has neither form nor script";
}

// Follows the whole path for each language: the menu action, both dialogs, the file on disk, then
// a run in a separate loader process.
TEST_F(AdminTest, ANewApplicationInEachLanguageRunsInTheLoader)
{
    startAdmin();
    form->options().ProjectsDir = path(QStringLiteral("projects"));
    for (const QString& language : { QStringLiteral("DelphiScript"), QStringLiteral("VBScript"), QStringLiteral("JavaScript") }) {
        SCOPED_TRACE(language.toStdString());
        QStringList seen;
        // While this scope lives, the handler answers each dialog in place of a user and its
        // return value becomes the dialog's result. A dialog it does not know is rejected, and its
        // name still lands in seen.
        const kx::DialogRunnerScope runner([&](QDialog& dialog) {
            seen << dialog.objectName();
            if (auto* chooser = dynamic_cast<TNewItemDlg*>(&dialog))
                return chooser->choose(kindOf(QStringLiteral("PROJECT"))) ? int(QDialog::Accepted) : int(QDialog::Rejected);
            if (auto* d = dynamic_cast<TNewProjDlg*>(&dialog)) {
                EXPECT_EQ(d->CEdit->text(), QStringLiteral("Приложение"));
                EXPECT_EQ(d->NEdit->text(), QStringLiteral("MainForm"));
                EXPECT_FALSE(d->OKBtn->isEnabled()) << "no file yet";
                d->CEdit->setText(QStringLiteral("Shop ") + language);
                // A bare name with another extension: the projects folder, the kind's extension.
                d->FEdit->setText(QStringLiteral("shop_%1.txt").arg(language.toLower()));
                d->selectLanguage(language);
                EXPECT_TRUE(d->OKBtn->isEnabled());
                // The runner does not press the button, so the handler looks at its state itself;
                // otherwise a disabled OK would go unnoticed.
                return d->OKBtn->isEnabled() ? int(QDialog::Accepted) : int(QDialog::Rejected);
            }
            return int(QDialog::Rejected);
        });
        form->action(QStringLiteral("FileNew"))->trigger();
        // Exactly these two dialogs in this order: an extra question, such as one about
        // overwriting, would break the comparison.
        EXPECT_EQ(seen, QStringList({ QStringLiteral("NewItemDlg"), QStringLiteral("NewProjDlg") }));
        // The typed "shop_vbscript.txt" has to come out as projects/shop_vbscript.vlap, which
        // covers both the folder and the extension rule.
        const QString file = path(QStringLiteral("projects/shop_%1.vlap").arg(language.toLower()));
        kx::TRootItem* root = form->FindProject(file);
        ASSERT_TRUE(root) << "not made: " << file.toStdString();
        EXPECT_EQ(form->CurrentProject(), root);
        EXPECT_EQ(root->Language, language);
        EXPECT_TRUE(admin->TreeView()->FindItemNode(root)) << "the new application is in the folder tree";
        // The script the environment wrote, made to say it ran and end.
        ASSERT_TRUE(root->Loaded);
        ASSERT_TRUE(root->Designer);
        script::Scripter& scripter = root->Designer->scripter();
        scripter.setScriptText(endingScript(language, scripter.scriptText()));
        // The text was set straight on the scripter, so the item is marked as changed by hand
        // before saving.
        root->Modified = true;
        form->SaveProjectItem(root);
        // Closing must not stop for a question, as the runner would reject its dialog. The setting
        // is put back for the next language.
        kx::ConfirmOnClose = false;
        ASSERT_TRUE(form->CloseApplication(root));
        kx::ConfirmOnClose = true;

        QProcess loader;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Qt's offscreen platform lets the loader run on a machine without a display.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("VELMORA_DEBUG_PRINT"), QStringLiteral("1"));
        env.insert(QStringLiteral("VELMORA_DEBUG_AGENT"), QStringLiteral("0"));
        // Runtime files of the loader go into the test folder and not into the user's session
        // directory.
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.path());
        loader.setProcessEnvironment(env);
        loader.setWorkingDirectory(dir.path());
        loader.start(QStringLiteral(VELMORA_LOADER_PATH), { file });
        ASSERT_TRUE(loader.waitForStarted(10000));
        // The result is kept rather than asserted at once, so a hung loader is killed and waited
        // for before the test fails.
        const bool ended = loader.waitForFinished(20000);
        if (!ended) {
            loader.kill();
            loader.waitForFinished(5000);
        }
        ASSERT_TRUE(ended) << "the loader did not end";
        const QString out = QString::fromUtf8(loader.readAllStandardOutput());
        EXPECT_EQ(loader.exitCode(), 0) << loader.readAllStandardError().toStdString();
        // The script prints "ran " and the title, so "ran Shop VBScript" proves that the script
        // ran and that the typed caption was stored as the title.
        EXPECT_TRUE(out.contains(QStringLiteral("ran Shop ") + language)) << out.toStdString();
    }
}

// Goes from the pure naming rules to an open application, which must be refused, and then to an
// existing closed file, which must survive a No.
TEST_F(AdminTest, NewApplicationFileNames)
{
    startAdmin();
    const QString projects = path(QStringLiteral("projects"));
    form->options().ProjectsDir = projects;
    struct Case {
        const char* name;
        QString typed;
        QString expected; // relative to the test folder
    };
    // The third case is absolute, so the projects folder plays no part. It also shows that only
    // the last suffix is replaced and that its capitals are lost.
    const Case cases[] = {
        { "a bare name", QStringLiteral("shop"), QStringLiteral("projects/shop.vlap") },
        { "another extension", QStringLiteral("shop.zip"), QStringLiteral("projects/shop.vlap") },
        { "a full path", path(QStringLiteral("elsewhere/a.b.VLAP")), QStringLiteral("elsewhere/a.b.vlap") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(normalizedApplicationFile(c.typed, projects, newFileExtension(kindOf(QStringLiteral("PROJECT")))),
            path(c.expected));
    }
    // A library has an extension of its own, so the kind matters and not only the typed name.
    EXPECT_EQ(newFileExtension(kindOf(QStringLiteral("LIBRARY"))), QStringLiteral("vlapl"));

    // The name of an open application, typed bare: refused, nothing made.
    QDir().mkpath(projects);
    const QString open = write(adminApp(), QStringLiteral("projects/open.vlap"));
    ASSERT_TRUE(form->OpenProjectFile(open));
    // Taken before either attempt, so the comparison at the end covers the refused creation as
    // well as the declined one.
    const QByteArray before = [&] {
        QFile f(open);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    // The caller must keep the returned scope in a variable, since the handler is in force only
    // while it lives. The name is captured by value because the handler outlives this call.
    auto typed = [&](const QString& name) {
        return kx::DialogRunnerScope([name](QDialog& dialog) {
            auto* d = dynamic_cast<TNewProjDlg*>(&dialog);
            if (!d)
                return int(QDialog::Rejected);
            // Only the file is set; caption and script name keep the defaults of the kind. The
            // dialog is accepted without a look at OK.
            d->FEdit->setText(name);
            return int(QDialog::Accepted);
        });
    };
    {
        // "open" becomes projects/open.vlap, the very file opened above. The exception comes
        // before the overwrite question, so no scripted answer is needed here.
        auto scope = typed(QStringLiteral("open"));
        EXPECT_THROW(NewApplication(*form, kindOf(QStringLiteral("PROJECT"))), std::exception);
    }
    // An existing file that is not open: asked; No leaves it as it was.
    kx::ConfirmOnClose = false;
    // While the application is open the creation would throw again; closing it lets the next
    // attempt reach the question.
    ASSERT_TRUE(form->CloseAllProjects());
    {
        // "open.other" also resolves to projects/open.vlap, so the existing file is found under a
        // different typed name.
        auto scope = typed(QStringLiteral("open.other"));
        ScriptedPrompter answers;
        const PrompterScope prompt(answers);
        // The answer has to be queued before the call, which asks at once. The count below shows
        // that there was one question and no more.
        answers.answer(mrNo);
        EXPECT_EQ(NewApplication(*form, kindOf(QStringLiteral("PROJECT"))), nullptr);
        ASSERT_EQ(answers.calls().size(), 1u);
        EXPECT_TRUE(answers.calls()[0].text.contains(QStringLiteral("уже существует")));
    }
    QFile f(open);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);
}

// Starts at the root and moves to a nested folder inside the dialog, to show that the browsed
// folder wins over the administrator's.
TEST_F(AdminTest, ANewItemGoesIntoTheBrowsedFolder)
{
    startAdmin();
    const QString file = write(adminApp());
    kx::TRootItem* root = form->OpenProjectFile(file);
    ASSERT_TRUE(root);
    form->ShowProject(root);
    // NewProjectItem takes its starting folder from here, which is why the dialog first shows
    // "Shop" alone.
    admin->SetFolder(root);
    kx::TProjectItem* archive = item(root, QStringLiteral("Reports\\Archive"));
    // This handler is entered again while it runs: browse(), called from the item dialog's branch,
    // opens the folder dialog, and the same handler answers that one.
    const kx::DialogRunnerScope runner([&](QDialog& dialog) {
        if (auto* chooser = dynamic_cast<TNewItemDlg*>(&dialog))
            return chooser->choose(kindOf(QStringLiteral("UNIT"))) ? int(QDialog::Accepted) : int(QDialog::Rejected);
        if (auto* folders = dynamic_cast<kx::TFolderDialog*>(&dialog))
            return folders->SelectFolder(archive) ? int(QDialog::Accepted) : int(QDialog::Rejected);
        if (auto* d = dynamic_cast<TNewPrItemDlg*>(&dialog)) {
            EXPECT_EQ(d->NEdit->text(), QStringLiteral("Unit"));
            EXPECT_EQ(d->CEdit->text(), QStringLiteral("Модуль"));
            EXPECT_EQ(d->TypeLabel->text(), QStringLiteral("Модуль"));
            EXPECT_EQ(d->FEdit->text(), QStringLiteral("Shop"));
            // Emptying and refilling the name shows that OK follows the field in both directions.
            // The new name also differs from the suggestion, so the later check cannot pass by
            // default.
            d->NEdit->clear();
            EXPECT_FALSE(d->OKBtn->isEnabled()) << "clearing the name disables OK";
            d->NEdit->setText(QStringLiteral("Ledger"));
            EXPECT_TRUE(d->browse());
            EXPECT_EQ(d->Folder(), archive);
            EXPECT_EQ(d->FEdit->text(), QStringLiteral("Shop\\Reports\\Archive"));
            return d->OKBtn->isEnabled() ? int(QDialog::Accepted) : int(QDialog::Rejected);
        }
        return int(QDialog::Rejected);
    });
    form->action(QStringLiteral("FileNew"))->trigger();
    // Items are found by caption, so the path ends in the suggested "Модуль", while the script
    // name is the typed "Ledger".
    kx::TProjectItem* made = item(root, QStringLiteral("Reports\\Archive\\Модуль"));
    ASSERT_TRUE(made);
    EXPECT_EQ(made->Name, QStringLiteral("Ledger"));
    EXPECT_TRUE(made->Loaded) << "the new item is open";
    EXPECT_EQ(admin->CurrentFolder(), root) << "the administrator's folder stays";
    kx::ConfirmOnClose = false;
    ASSERT_TRUE(form->CloseAllProjects());
    // The tree is read back from the file after closing, which shows the item was stored and did
    // not just exist in memory.
    EXPECT_TRUE(storedTree(file).contains(QStringLiteral("      Модуль [UNIT] Ledger\n"))) << storedTree(file).toStdString();
}

} // namespace vmo::ide::test

namespace vmo::ide::test {

// Shows the dialogs directly instead of running them, so no handler is needed and nothing is
// created.
TEST_F(AdminTest, ScreenshotsOfTheNewItemDialogs)
{
    startAdmin();
    kx::TRootItem* root = form->OpenProjectFile(write(adminApp()));
    ASSERT_TRUE(root);
    // Saving an image does not create missing folders, so the target is made first.
    QDir().mkpath(QStringLiteral(ARTIFACTS_DIR));
    TNewItemDlg chooser(admin->Images().icons(), true);
    chooser.choose(kindOf(QStringLiteral("FORM")));
    chooser.resize(520, 360);
    chooser.show();
    // Pending events are handled before the grab, so the layout and list have settled in the
    // picture.
    processEvents();
    EXPECT_TRUE(chooser.grab().save(QStringLiteral(ARTIFACTS_DIR "/ide_new_item.png")));
    // From here on the local item hides the fixture's helper of the same name.
    TNewPrItemDlg item(kindOf(QStringLiteral("FORM")), root->GetItem(QStringLiteral("Reports")), admin->Images().icons());
    item.show();
    processEvents();
    EXPECT_TRUE(item.grab().save(QStringLiteral(ARTIFACTS_DIR "/ide_new_project_item.png")));
    TNewProjDlg app(kindOf(QStringLiteral("PROJECT")), path(QStringLiteral("projects")));
    // The file is the one field the dialog leaves empty, so the picture shows it filled in.
    app.FEdit->setText(QStringLiteral("Магазин"));
    app.show();
    processEvents();
    EXPECT_TRUE(app.grab().save(QStringLiteral(ARTIFACTS_DIR "/ide_new_application.png")));
}

} // namespace vmo::ide::test
