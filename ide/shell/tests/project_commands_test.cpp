// The project and item commands on real application files with a scripted prompter: the
// password, opening twice, closing with the three answers, the order of closing, save as,
// the syntax check into the message log, bad files and folders that cannot be written.

#include "ide/shell/tests/ide_env.h"

#include "ide/shell/message_log.h"

#include "framework/dialogs/dialog_runner.h"
#include "framework/dialogs/project_dialog.h"
#include "framework/project/item_designer.h"
#include "framework/project/kx_app.h"

#include "platform/storage/project_password.h"

#include <QDir>
#include <QAction>
#include <QDockWidget>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QTabWidget>

#include <unistd.h>

namespace vmo::ide::test {

namespace {

// A file that cannot be opened gives an empty array, the same as an empty file, so a comparison
// means something only for a file known to exist and hold data. The callers take one snapshot
// right after writing the file and compare it with a second one after the command.
QByteArray bytesOf(const QString& file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The value goes into the root's attribute exactly as given, so the caller decides whether the
// file holds a digest, an older clear password or, with an empty string, protection switched on
// with no password behind it.
AppFileBuilder protectedApp(const QString& stored)
{
    AppFileBuilder app = sampleApp();
    app.root().attribute(QStringLiteral("ProjectProtect"), Variant(true));
    app.root().attribute(QStringLiteral("PasswordProtect"), Variant(stored));
    return app;
}

} // namespace

TEST_F(IdeTest, PasswordTable)
{
    struct Case {
        const char* name;
        QString stored;          // as the file keeps it
        QStringList typed;       // the answers, in order; "<cancel>" cancels
        bool opens;
        // Counts input questions alone; the message that ends a refused opening is a call of
        // another kind and is not included.
        size_t questions;        // password questions asked
    };
    const QString digest = stg::makePasswordDigest(QStringLiteral("s3cret"));
    const Case cases[] = {
        { "digest, right at once", digest, { "s3cret" }, true, 1 },
        { "digest, right at the third try", digest, { "x", "S3CRET", "s3cret" }, true, 3 },
        { "digest, wrong three times", digest, { "a", "b", "c" }, false, 3 },
        { "older clear value, exact", QStringLiteral("Clear1"), { "Clear1" }, true, 1 },
        { "older clear value, other case", QStringLiteral("Clear1"), { "clear1", "CLEAR1", "Clear" }, false, 3 },
        { "cancelled", digest, { "<cancel>" }, false, 1 },
        { "protection without a password", QString(), {}, true, 0 },
    };
    startForm();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The same file name is written again for each case. That relies on the previous case
        // leaving nothing open: a refused opening registers no project, and a successful one is
        // closed at the end of the loop body.
        const QString file = write(protectedApp(c.stored), QStringLiteral("locked.vlap"));
        // A new prompter per case starts with an empty call list, so the counts below are
        // absolute. The tests that use the fixture's prompter across several cases have to
        // remember its size first.
        ScriptedPrompter answers;
        const PrompterScope scope(answers);
        for (const QString& t : c.typed) {
            if (t == QLatin1String("<cancel>"))
                answers.cancelNext(ScriptedPrompter::Kind::Input);
            else
                answers.answerInput(t);
        }
        // A refusal ends with a message box that needs an answer too. This holds for the cancelled
        // case as well: one question, then the same "Password is incorrect" message.
        if (!c.opens)
            answers.answer(mrOk);
        kx::TRootItem* root = form->OpenProjectFile(file);
        EXPECT_EQ(root != nullptr, c.opens);
        size_t asked = 0;
        for (const auto& call : answers.calls())
            if (call.kind == ScriptedPrompter::Kind::Input) {
                ++asked;
                EXPECT_EQ(call.caption, QStringLiteral("Password Dialog"));
                EXPECT_EQ(call.text, QStringLiteral("Enter password:"));
            }
        // For "right at the third try", "x" and "S3CRET" are both refused, the second because the
        // digest is case sensitive, and "s3cret" opens the file, which makes 3. Three wrong
        // answers also make 3, and no fourth question follows.
        EXPECT_EQ(asked, c.questions);
        if (!c.opens) {
            EXPECT_EQ(kx::Projects().count(), 0) << "a refused application leaves no trace";
            EXPECT_EQ(form->CurrentProject(), nullptr);
            ASSERT_FALSE(answers.calls().empty());
            EXPECT_EQ(answers.calls().back().text, QStringLiteral("Password is incorrect"));
        }
        EXPECT_TRUE(answers.unexpected().empty());
        // Opening it again while it is open asks nothing.
        if (root) {
            EXPECT_EQ(form->OpenProjectFile(file), root);
            // Comparing all calls with the number of password questions covers both openings: the
            // first showed no other message, and the second added nothing.
            EXPECT_EQ(answers.calls().size(), asked);
            // The next case writes the same path. If this application stayed open, opening that
            // path would return the existing root without a question, as checked just above.
            ASSERT_TRUE(form->CloseAllProjects());
        }
    }
}

TEST_F(IdeTest, TheSameFileUnderAnotherSpellingIsTheOpenApplication)
{
    startForm();
    const QString file = write(sampleApp());
    kx::TRootItem* root = form->OpenProjectFile(file);
    ASSERT_TRUE(root);
    const QString other = dir.path() + QStringLiteral("/./sub/../app.vlap");
    // The folder has to exist because the spelling above passes through it: the file system
    // resolves "sub/.." only when "sub" is there.
    QDir().mkpath(path(QStringLiteral("sub")));
    const QString link = path(QStringLiteral("link.vlap"));
    // On Unix this makes a symbolic link. Its name shares nothing with app.vlap, so tidying the
    // path text is not enough to match it; the link has to be followed to its target.
    ASSERT_TRUE(QFile::link(file, link));
    EXPECT_EQ(form->OpenProjectFile(other), root);
    EXPECT_EQ(form->OpenProjectFile(link), root);
    EXPECT_EQ(kx::Projects().count(), 1);
    EXPECT_EQ(form->OpenProjectFile(path(QStringLiteral("missing.vlap"))), nullptr);
}

TEST_F(IdeTest, ClosingChoosesTheNextCurrentApplication)
{
    startForm();
    const QString a = write(sampleApp(QStringLiteral("A")), QStringLiteral("a.vlap"));
    const QString b = write(sampleApp(QStringLiteral("B")), QStringLiteral("b.vlap"));
    const QString c = write(sampleApp(QStringLiteral("C")), QStringLiteral("c.vlap"));
    kx::TRootItem* ra = form->OpenProjectFile(a);
    kx::TRootItem* rb = form->OpenProjectFile(b);
    kx::TRootItem* rc = form->OpenProjectFile(c);
    // The opening order is A, B, C. Closing C leaves A and B, and B, now the last, becomes
    // current. Closing A then leaves B alone, so B stays current.
    form->ShowProject(rc);
    ASSERT_TRUE(form->CloseApplication(rc));
    EXPECT_EQ(form->CurrentProject(), rb) << "the last closed: the new last";
    form->ShowProject(ra);
    ASSERT_TRUE(form->CloseApplication(ra));
    EXPECT_EQ(form->CurrentProject(), rb) << "the first closed: the new first";
    EXPECT_EQ(form->CurrentItem(), rb);
    ASSERT_TRUE(form->CloseApplication(rb));
    EXPECT_EQ(form->CurrentProject(), nullptr);
    EXPECT_EQ(form->CurrentItem(), nullptr);
}

TEST_F(IdeTest, CloseAllAsksPerModifiedItemWithTheThreeAnswers)
{
    struct Case {
        const char* name;
        int answer;
        bool closes;
        bool saved;
    };
    const Case cases[] = {
        { "Yes saves and closes", mrYes, true, true },
        { "No closes without saving", mrNo, true, false },
        { "Cancel keeps everything", mrCancel, false, false },
    };
    startForm();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Writing the file afresh undoes what the Yes case saved into it, and the snapshot on the
        // next line is taken from this fresh content.
        const QString file = write(sampleApp(), QStringLiteral("close.vlap"));
        const QByteArray before = bytesOf(file);
        kx::TRootItem* root = form->OpenProjectFile(file);
        ASSERT_TRUE(root);
        form->ShowProject(root);
        kx::TProjectItem* orders = root->GetItem(QStringLiteral("Orders"));
        // The item is opened for editing before its designer is used, since the script is changed
        // through that designer.
        form->EditItem(orders, false);
        orders->Designer->scripter().setScriptText(QStringLiteral("begin\n  // changed\nend."));
        // The flag is set by hand, so the question on closing does not depend on the script change
        // being noticed.
        orders->Modified = true;
        prompter.answer(c.answer);
        // The fixture's prompter keeps its calls from case to case, so the check is relative:
        // exactly one more call, for the one modified item and none for the unmodified ones.
        const size_t asked = prompter.calls().size();
        EXPECT_EQ(form->CloseAllProjects(), c.closes);
        ASSERT_EQ(prompter.calls().size(), asked + 1);
        EXPECT_EQ(prompter.calls().back().text, QStringLiteral("Сохранить изменения в 'Orders'?"));
        EXPECT_EQ(kx::Projects().count(), c.closes ? 0 : 1);
        if (!c.closes) {
            EXPECT_TRUE(orders->Modified) << "nothing lost";
            // Clearing the flag lets the second close go through without a question, for which no
            // answer is scripted, and without writing the change.
            orders->Modified = false;
            ASSERT_TRUE(form->CloseAllProjects());
        }
        // Compared after everything is closed, so a late write would show as well. Yes must change
        // the bytes; No and Cancel must leave them equal to the snapshot.
        EXPECT_EQ(bytesOf(file) != before, c.saved);
    }
}

TEST_F(IdeTest, SaveProjectAsPreselectsTheKindAndGuardsTheTarget)
{
    startForm();
    // The root is a main unit instead of the sample application's root, which is what makes the
    // library entry the expected choice in the save dialog.
    AppFileBuilder lib(kx::ITEMID_MAINUNIT, QStringLiteral("Lib"));
    lib.root().script(QStringLiteral("begin\nend."));
    const QString libFile = write(lib, QStringLiteral("lib.vlapl"));
    const QString other = write(sampleApp(QStringLiteral("Other")), QStringLiteral("other.vlap"));
    // This file exists on disk but is never opened, so it leads to the replace question, while
    // other.vlap, which is open, leads to a refusal.
    const QString existing = write(sampleApp(QStringLiteral("Old")), QStringLiteral("existing.vlapl"));
    const QByteArray existingBytes = bytesOf(existing);
    kx::TRootItem* otherRoot = form->OpenProjectFile(other);
    kx::TRootItem* root = form->OpenProjectFile(libFile);
    ASSERT_TRUE(root && otherRoot);
    form->ShowProject(root);

    // The library's entry is preselected; another open application's file is refused.
    prompter.answerFile(other).answer(mrOk);
    form->SaveProjectAsCommand();
    // Stops here if the dialog or the error is missing, because both calls are read by index
    // below.
    ASSERT_GE(prompter.calls().size(), 2u);
    const auto& ask = prompter.calls()[0];
    EXPECT_EQ(ask.kind, ScriptedPrompter::Kind::SaveFile);
    // The index counts from 1: applications are entry 1 and libraries entry 2 of the filter string
    // checked next.
    EXPECT_EQ(ask.filterIndex, 2);
    EXPECT_TRUE(ask.filter.startsWith(QStringLiteral("Приложения (*.vlap)|*.vlap|Библиотеки (*.vlapl)|*.vlapl")))
        << ask.filter.toStdString();
    EXPECT_EQ(prompter.calls()[1].type, MsgDlgType::mtError);
    EXPECT_EQ(root->FileName, libFile);

    // An existing file: No leaves it as it was.
    prompter.answerFile(existing).answer(mrNo);
    form->SaveProjectAsCommand();
    EXPECT_EQ(bytesOf(existing), existingBytes);
    EXPECT_EQ(root->FileName, libFile);

    // A new file: the application moves there, the caption follows, the side file is written.
    const QString target = path(QStringLiteral("copy.vlapl"));
    prompter.answerFile(target);
    form->SaveProjectAsCommand();
    EXPECT_EQ(QFileInfo(root->FileName).fileName(), QStringLiteral("copy.vlapl"));
    EXPECT_EQ(form->windowTitle(), QStringLiteral("VelmoraIDE - copy.vlapl"));
    EXPECT_TRUE(QFile::exists(path(QStringLiteral("copy.ini"))));
    EXPECT_TRUE(QFile::exists(libFile)) << "the old file stays";
}

TEST_F(IdeTest, CheckAllWritesEveryScriptItemToTheLog)
{
    startForm();
    kx::TRootItem* root = form->OpenProjectFile(write(sampleApp()));
    form->ShowProject(root);
    MessageLog* log = form->messageLog();
    // The lines are checked by position from 0, so anything logged earlier has to go first.
    log->ClearLog();
    form->CheckAllCommand();
    QStringList lines;
    for (int i = 0; i < log->count(); ++i)
        lines << log->lineText(i);
    ASSERT_EQ(lines.size(), 3) << lines.join('\n').toStdString();
    EXPECT_EQ(lines[0], QStringLiteral("Shop - OK"));
    EXPECT_EQ(lines[1], QStringLiteral("Orders - OK"));
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral("Broken - "))) << lines[2].toStdString();
    EXPECT_NE(lines[2], QStringLiteral("Broken - OK"));
    // The folder has no script of its own: its unit is not reached.
    EXPECT_FALSE(lines.join('\n').contains(QStringLiteral("Totals")));
    // Marks use the same index as the lines, so mark 2 belongs to "Broken" and mark 0 to the
    // "Shop" line.
    const LogMark mark = log->mark(2);
    EXPECT_EQ(mark.fileName, root->FileName);
    EXPECT_EQ(mark.itemPath, QStringLiteral("Broken"));
    EXPECT_EQ(mark.line, 1) << "the error is on the second line, counted from 0";
    EXPECT_EQ(log->mark(0).fileName, QString()) << "an OK line jumps nowhere";
    EXPECT_FALSE(root->GetItem(QStringLiteral("Broken"))->Loaded) << "an item loaded for the check is closed again";
    // Asks whether the window would be visible if the form were, so the check does not depend on
    // the form being shown on screen.
    EXPECT_TRUE(form->toolWindows().find(QStringLiteral("LogForm"))->isVisibleTo(form.get()));
}

TEST_F(IdeTest, BrowseFormsOpensTheChosenItem)
{
    startForm();
    kx::TRootItem* root = form->OpenProjectFile(write(sampleApp()));
    form->ShowProject(root);
    kx::TProjectDialogForm* d = form->ProjectDialogForm();
    // The callback stands in for the user while the dialog runs, and what it returns is the
    // dialog's result. It has to be in place before the command that opens the dialog. ItemOK
    // comes before result() is read, because accepting is what sets it.
    const kx::DialogRunnerScope runner([&](QDialog&) {
        EXPECT_EQ(d->GetSelectedFolder(), root);
        d->SelectItem(root->GetItem(QStringLiteral("Orders")));
        d->ItemOK();
        return d->result();
    });
    form->BrowseItemsCommand(QStringLiteral("FORM"));
    kx::TProjectItem* orders = root->GetItem(QStringLiteral("Orders"));
    EXPECT_TRUE(orders->Loaded);
    EXPECT_EQ(form->CurrentItem(), orders);
    EXPECT_TRUE(form->DesignedItems.contains(orders));
    // Closes the current item and not the application: the item is unloaded and leaves the list of
    // designed items.
    form->FileCloseCommand();
    EXPECT_FALSE(orders->Loaded);
    EXPECT_FALSE(form->DesignedItems.contains(orders));
}

TEST_F(IdeTest, SaveItemAsMakesTheCopyTheCurrentItem)
{
    startForm();
    kx::TRootItem* root = form->OpenProjectFile(write(sampleApp()));
    form->ShowProject(root);
    kx::TProjectItem* orders = root->GetItem(QStringLiteral("Orders"));
    kx::TProjectItem* reports = root->GetItem(QStringLiteral("Reports"));
    form->EditItem(orders, false);
    kx::TProjectDialogForm* d = form->ProjectDialogForm();
    const kx::DialogRunnerScope runner([&](QDialog&) {
        EXPECT_EQ(d->GetSelectedItem(), orders) << "the browser starts at the item";
        // The folder and the name together give the new path: Reports plus Orders2 is looked up
        // below as "Reports\Orders2".
        d->SetCurrentFolder(reports);
        d->NameEdit->setText(QStringLiteral("Orders2"));
        d->ItemOK();
        return d->result();
    });
    form->FileSaveAsCommand();
    processEvents();
    kx::TProjectItem* copy = root->GetItem(QStringLiteral("Reports\\Orders2"));
    ASSERT_TRUE(copy);
    EXPECT_EQ(form->CurrentItem(), copy);
    EXPECT_TRUE(copy->OnItemSave && copy->OnItemClose) << "the hooks are in the new item";
    // With the confirmation off, closing saves the changes without asking. Reopening the file then
    // shows that the copy reached the disk and did not exist in memory alone.
    kx::ConfirmOnClose = false;
    ASSERT_TRUE(form->CloseAllProjects());
    kx::TRootItem* again = form->OpenProjectFile(path(QStringLiteral("app.vlap")));
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->GetItem(QStringLiteral("Reports\\Orders2"))) << "written to the file";
}

TEST_F(IdeTest, AFolderThatCannotBeWrittenFailsTheSaveWithItsReasonAndKeepsTheChanges)
{
    enum Damage { ReadOnly, Removed };
    struct Case {
        const char* name;
        Damage damage;
        int error;
    };
    const Case cases[] = {
        { "read-only folder", ReadOnly, EACCES },
        { "folder removed while open", Removed, ENOENT },
    };
    startForm();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.damage == ReadOnly && geteuid() == 0)
            continue; // root writes into read-only folders
        // Each case gets a folder named after it, for example "read-only_folder", so the damage
        // done in one case cannot disturb the other.
        const QString folder = path(QString::fromLatin1(c.name).replace(' ', '_'));
        QDir().mkpath(folder);
        const QString file = write(sampleApp(), QFileInfo(folder).fileName() + QStringLiteral("/app.vlap"));
        kx::TRootItem* root = form->OpenProjectFile(file);
        ASSERT_TRUE(root);
        form->ShowProject(root);
        kx::TProjectItem* orders = root->GetItem(QStringLiteral("Orders"));
        form->EditItem(orders, false);
        orders->Modified = true;
        // The damage comes after opening, which still needs a readable file. Both file and folder
        // lose write permission, so neither writing in place nor replacing the file through a new
        // one can work. The execute bit stays so that the path can still be entered.
        if (c.damage == ReadOnly) {
            QFile::setPermissions(file, QFile::ReadOwner);
            QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);
        } else {
            QDir(folder).removeRecursively();
        }
        prompter.answer(mrOk);
        const size_t before = prompter.calls().size();
        // A disabled action ignores trigger(), so the enabled state has to be brought up to date
        // with the modified item first.
        form->updateActions();
        form->action(QStringLiteral("SaveProject"))->trigger();
        // Permissions come back before the first assertion, since a failing ASSERT leaves the test
        // at once and the folder could then not be emptied. For the removed folder the call has no
        // effect.
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        ASSERT_EQ(prompter.calls().size(), before + 1);
        EXPECT_EQ(prompter.calls().back().type, MsgDlgType::mtError);
        EXPECT_TRUE(prompter.calls().back().text.contains(QString::fromLocal8Bit(strerror(c.error))))
            << prompter.calls().back().text.toStdString();
        EXPECT_TRUE(orders->Modified) << "the changes are kept";
        orders->Modified = false;
        ASSERT_TRUE(form->CloseAllProjects());
    }
}

TEST_F(IdeTest, NewApplicationCompletesTheNameBeforeItChecksAndAsksBeforeReplacing)
{
    startForm();
    const QString projects = path(QStringLiteral("projects"));
    form->options().ProjectsDir = projects;
    form->options().OpenRootItem = false;
    struct Case {
        const char* name;
        QString typed;
        int replaceAnswer; // mrNone: no question expected
        QString created;   // empty: nothing created
    };
    QDir().mkpath(projects);
    // Typed as "old", this file is found only once the projects folder and the extension have been
    // added. The replace question in the last case therefore shows that completion comes before
    // the check.
    const QString existing = write(sampleApp(QStringLiteral("Old")), QStringLiteral("projects/old.vlap"));
    const QByteArray oldBytes = bytesOf(existing);
    // Only the projects folder is created beforehand. The "elsewhere" folder of the second case is
    // not, so the command has to create it for the file to exist afterwards.
    const Case cases[] = {
        { "a bare name goes to the projects folder with the extension", QStringLiteral("Cafe"), mrNone, projects + QStringLiteral("/Cafe.vlap") },
        { "a full path keeps its folder", path(QStringLiteral("elsewhere/Bar.vlap")), mrNone, path(QStringLiteral("elsewhere/Bar.vlap")) },
        { "a library by its extension", QStringLiteral("Tools.vlapl"), mrNone, projects + QStringLiteral("/Tools.vlapl") },
        { "an existing file, answered No", QStringLiteral("old"), mrNo, QString() },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        prompter.answerFile(c.typed);
        if (c.replaceAnswer != mrNone)
            prompter.answer(c.replaceAnswer);
        // Created applications stay open from case to case, so the count is compared with its
        // value just before the command.
        const int before = kx::Projects().count();
        form->NewApplicationCommand();
        if (c.created.isEmpty()) {
            EXPECT_EQ(kx::Projects().count(), before);
            continue;
        }
        ASSERT_EQ(kx::Projects().count(), before + 1);
        kx::TRootItem* root = form->CurrentProject();
        ASSERT_TRUE(root);
        EXPECT_EQ(root->FileName, c.created);
        EXPECT_TRUE(QFile::exists(c.created));
        EXPECT_EQ(form->windowTitle(), QStringLiteral("VelmoraIDE - ") + QFileInfo(c.created).fileName());
    }
    EXPECT_EQ(bytesOf(existing), oldBytes) << "No leaves the old file as it was";
    // The extension decides the root's type: .vlap gives a standard application item and .vlapl
    // does not. Both are looked up by full path among the applications still open.
    EXPECT_TRUE(qobject_cast<kx::TStdApplicationItem*>(form->FindProject(projects + QStringLiteral("/Cafe.vlap"))));
    EXPECT_FALSE(qobject_cast<kx::TStdApplicationItem*>(form->FindProject(projects + QStringLiteral("/Tools.vlapl"))));

    // The name of an open application, typed bare: refused before anything is written.
    prompter.answerFile(QStringLiteral("Cafe")).answer(mrOk);
    const int before = kx::Projects().count();
    form->NewApplicationCommand();
    EXPECT_EQ(kx::Projects().count(), before);
    EXPECT_EQ(prompter.calls().back().type, MsgDlgType::mtError);
    kx::ConfirmOnClose = false; // new applications close with their changes saved
    ASSERT_TRUE(form->CloseAllProjects());
}

} // namespace vmo::ide::test
