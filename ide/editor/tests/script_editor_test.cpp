// The script editor in the main window: scripts open in memo tabs, a failed check marks its
// line in each language, breakpoints follow edits into the saved file, and a screenshot of a
// Cyrillic DelphiScript script.

#include "ide/shell/tests/ide_env.h"

#include "ide/editor/code_navigator.h"
#include "ide/editor/editor_options.h"
#include "ide/editor/editor_status.h"
#include "ide/editor/find_dialog.h"
#include "ide/editor/memo_printing.h"
#include "ide/editor/script_editor.h"
#include "ide/shell/options_dialog.h"
#include "ide/shell/tool_windows.h"

#include "framework/dialogs/dialog_runner.h"
#include "framework/project/debug_info.h"
#include "framework/project/item_designer.h"
#include "framework/project/kx_app.h"

#include "platform/script/frontend.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QDockWidget>
#include <QFile>
#include <QFontComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>

#include <functional>

namespace vmo::ide::test {
namespace {

// The base class supplies the form, the temporary files and the prompter. A test that needs a
// second session calls restart() and then start() again, and fetches the editor, the items and the
// memos anew, because the old ones belong to the closed session.
class ScriptEditorTest : public IdeTest {
protected:
    // The editor is installed before StartUp. The settings file is the same at each call within a
    // test, so options saved in one session are read in the next. The fixed size keeps the
    // pictures comparable.
    ScriptEditor* start()
    {
        form = std::make_unique<TIDEForm>(settingsFile());
        ScriptEditor* editor = installScriptEditor(*form);
        form->resize(1000, 640);
        form->StartUp({});
        return editor;
    }
    // Ends the session without beginning another. Confirmation is switched off while the form and
    // the projects close, since a test may leave changed scripts behind, and is switched on again
    // for what follows.
    void restart()
    {
        kx::ConfirmOnClose = false;
        form->FormClose();
        form.reset();
        kx::CloseProjects();
        processEvents();
        kx::ConfirmOnClose = true;
    }
};

TEST_F(ScriptEditorTest, AFailedCheckMarksItsLineInEachLanguage)
{
    struct Case {
        const char* language;
        const char* script;
        int line; // 0-based
    };
    // Each script has "+*" where an operand is due, which is an error in all three languages. The
    // expected line counts from 0, so the third line of the first two scripts is 2 and the second
    // line of the JavaScript one is 1.
    const Case cases[] = {
        { "DelphiScript", "begin\n  a := 1;\n  b := 2 +* 3;\nend.", 2 },
        { "VBScript", "a = 1\nb = 2\nc = 2 +* 3\n", 2 },
        { "JavaScript", "var a = 1;\nvar b = 2 +* 3;\n", 1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        ScriptEditor* editor = start();
        AppFileBuilder app(kx::ITEMID_MAINFORM, QStringLiteral("Shop"));
        app.root().title(QStringLiteral("Shop")).language(QString::fromLatin1(c.language)).script(QString());
        app.root().add(kx::ITEMID_UNIT, QStringLiteral("Calc")).script(QStringLiteral("x = 1"));
        // The file is named after the language, so each round writes and opens a file of its own.
        kx::TRootItem* root = form->OpenProjectFile(write(app, QString::fromLatin1(c.language) + QStringLiteral(".vlap")));
        ASSERT_NE(root, nullptr);
        form->ShowProject(root);
        kx::TProjectItem* unit = root->GetItem(QStringLiteral("Calc"));
        form->EditItem(unit, false);
        CodeMemo* memo = editor->memoFor(unit);
        ASSERT_NE(memo, nullptr);
        EXPECT_EQ(form->documents()->currentWidget(), memo);
        // The unit has no language set here; its memo takes the scheme of the language given to
        // the application's root.
        EXPECT_EQ(memo->scheme().name, QString::fromLatin1(c.language));
        memo->setText(QString::fromUtf8(c.script)); // typed, not saved: the check saves it first
        EXPECT_TRUE(unit->Modified);
        form->CheckSyntaxCommand();
        // The text was only typed into the memo. Finding it in the scripter shows that the command
        // stored it before checking, so the marked line refers to what the user sees.
        EXPECT_EQ(unit->Designer->scripter().scriptText(), QString::fromUtf8(c.script)) << "the check saw another text";
        // A language whose front-end is not built in runs only the part above.
        if (script::findLanguage(QString::fromLatin1(c.language))) {
            EXPECT_EQ(memo->errorLine(), c.line);
            // The caret goes to the fault as well as the mark, so the user is taken there.
            EXPECT_EQ(memo->caretLine(), c.line);
        }
        restart();
    }
}

TEST_F(ScriptEditorTest, BreakpointsFollowEditsIntoTheSavedFile)
{
    ScriptEditor* editor = start();
    const QString file = write(sampleApp());
    kx::TRootItem* root = form->OpenProjectFile(file);
    form->ShowProject(root);
    kx::TProjectItem* orders = root->GetItem(QStringLiteral("Orders"));
    form->EditItem(orders, false);
    CodeMemo* memo = editor->memoFor(orders);
    ASSERT_NE(memo, nullptr);
    // "procedure Go;\nbegin\nend;\n\nbegin\nend."
    emit memo->gutterClicked(1, Qt::NoModifier);
    emit memo->gutterClicked(4, Qt::NoModifier);
    emit memo->gutterClicked(4, Qt::NoModifier); // a second click takes it away
    emit memo->gutterClicked(5, Qt::NoModifier);
    ASSERT_EQ(orders->BreakPoints->count(), 2);
    // The condition is set on the item's breakpoint, not on the memo's mark. It survives the move
    // only if the item's breakpoint is changed in place or copied whole when the marks are carried
    // over.
    orders->BreakPoints->BreakPointByLine(5)->Condition = QStringLiteral("x > 1");
    // Two lines go in at the top, so 1 becomes 3 and 5 becomes 7.
    memo->insertAt(QStringLiteral("var\n  x: Integer;\n"), 0, 0);
    ASSERT_EQ(orders->BreakPoints->count(), 2);
    EXPECT_EQ(orders->BreakPoints->GetItems(0)->Line, 3) << "the item's breakpoints move with the marks";
    EXPECT_EQ(orders->BreakPoints->GetItems(1)->Line, 7);
    EXPECT_EQ(orders->BreakPoints->GetItems(1)->Condition, QStringLiteral("x > 1")) << "a moved breakpoint keeps its condition";
    EXPECT_TRUE(orders->BreakPoints->GetItems(0)->Break);
    form->SaveProjectItem(orders);
    EXPECT_FALSE(orders->Modified);
    restart();

    // The second session reads everything from the saved file. The marks in the new memo must
    // therefore come from the breakpoints stored with the item, condition included.
    editor = start();
    root = form->OpenProjectFile(file);
    form->ShowProject(root);
    orders = root->GetItem(QStringLiteral("Orders"));
    form->EditItem(orders, false);
    memo = editor->memoFor(orders);
    ASSERT_NE(memo, nullptr);
    EXPECT_TRUE(memo->text().startsWith(QStringLiteral("var\n  x: Integer;\nprocedure Go;")));
    QList<int> lines;
    for (const CodeMemo::BreakpointMark& m : memo->breakpoints())
        lines << m.line;
    EXPECT_EQ(lines, QList<int>({ 3, 7 }));
    EXPECT_EQ(orders->BreakPoints->BreakPointByLine(7)->Condition, QStringLiteral("x > 1"));

    // Closing the item closes its tab.
    form->CloseProjectItem(orders);
    // Pending events are run before the tabs are looked at, so that a tab closed through the event
    // queue is gone as well.
    processEvents();
    EXPECT_EQ(editor->memoFor(orders), nullptr);
    // The tabs are searched by the item's id because memoFor() alone would not show a tab left
    // behind without its memo. The item itself is still there to be asked: closing it closes its
    // editor and does not take it out of the project.
    for (int i = 0; i < form->documents()->count(); ++i)
        EXPECT_NE(form->documents()->widget(i)->property("vmoItemId").toInt(), orders->itemId());
}

TEST_F(ScriptEditorTest, TheNavigatorListsTheProceduresOfTheScriptInFrontAndJumps)
{
    ScriptEditor* editor = start();
    kx::TRootItem* root = form->OpenProjectFile(write(sampleApp()));
    form->ShowProject(root);
    kx::TProjectItem* orders = root->GetItem(QStringLiteral("Orders"));
    form->EditItem(orders, false);
    CodeMemo* memo = editor->memoFor(orders);
    ASSERT_NE(memo, nullptr);
    CodeNavigator* nav = editor->navigator();
    EXPECT_EQ(nav->memo(), memo);
    form->updateActions();
    ASSERT_NE(form->action(QStringLiteral("ViewEdit")), nullptr);
    EXPECT_TRUE(form->action(QStringLiteral("ViewEdit"))->isEnabled()) << "View > Editor with a script open";
    ASSERT_EQ(nav->topLevelItemCount(), 1);
    EXPECT_TRUE(nav->topLevelItem(0)->text(0).contains(QStringLiteral("Go")));

    // A large script: the list follows an edit once the typing pauses.
    QString text;
    for (int i = 0; i < 500; ++i)
        text += QStringLiteral("procedure Шаг%1;\nbegin\n  x := %1;\nend;\n\n").arg(i);
    text += QStringLiteral("begin\nend.");
    memo->setText(text);
    // Straight after the change the list still shows the one old procedure. Parsing 500 of them at
    // every key would make typing slow, so the update waits for a pause.
    EXPECT_EQ(nav->topLevelItemCount(), 1) << "refreshed on every keystroke";
    // Asks for the update directly, so the test need not wait for the pause.
    nav->refresh();
    ASSERT_EQ(nav->topLevelItemCount(), 500);
    QTreeWidgetItem* last = nav->topLevelItem(499);
    EXPECT_TRUE(last->text(0).contains(QStringLiteral("Шаг499")));
    emit nav->itemActivated(last, 0);
    EXPECT_EQ(memo->caretLine(), 499 * 5);

    // Another document in front: the navigator lets the script go.
    kx::TProjectItem* totals = root->GetItem(QStringLiteral("Broken"));
    ASSERT_NE(totals, nullptr);
    form->EditItem(totals, false);
    ASSERT_NE(editor->memoFor(totals), nullptr);
    EXPECT_EQ(nav->memo(), editor->memoFor(totals));
    form->CloseProjectItem(totals);
    processEvents();
    // Which tab comes forward after closing is left open. If it is no memo the cast gives null,
    // and the navigator must then hold null too, never the closed memo.
    EXPECT_EQ(nav->memo(), qobject_cast<CodeMemo*>(form->documents()->currentWidget())) << "the navigator follows the tab in front";

    // View > "Навигатор кода" brings the closed navigator back with the current item's list.
    QDockWidget* dock = form->toolWindows().find(QStringLiteral("CodeNavigator"));
    ASSERT_TRUE(dock);
    // The window has to be shown, because isVisible() is false for a dock whose window is hidden,
    // and the check further down would fail for that reason alone.
    form->show();
    dock->close();
    processEvents();
    // The script comes to the front while the navigator is closed. Reopening must therefore fetch
    // the list of the current item and not show what was there at closing.
    form->EditItem(orders, false);
    form->updateActions();
    QAction* view = form->action(QStringLiteral("ViewCodeExpl"));
    ASSERT_TRUE(view && view->isEnabled());
    view->trigger();
    processEvents();
    EXPECT_TRUE(dock->isVisible());
    EXPECT_EQ(nav->memo(), memo);
    EXPECT_EQ(nav->topLevelItemCount(), 500);
    // Saving a picture does not create folders, so the folder is made first.
    ASSERT_TRUE(QDir().mkpath(QStringLiteral(ARTIFACTS_DIR)));
    EXPECT_TRUE(form->grab().save(QStringLiteral(ARTIFACTS_DIR "/ide_code_navigator.png")));
}

// The status bar's panels follow the memo in front (typed keys, insert mode, saving), and
// the memo's "Настройки..." opens the two editor pages, whose options apply to open memos,
// to memos opened later and to the next session.
TEST_F(ScriptEditorTest, StatusPanelsAndEditorOptions)
{
    ScriptEditor* editor = start();
    kx::TRootItem* root = form->OpenProjectFile(write(sampleApp()));
    ASSERT_TRUE(root);
    kx::TProjectItem* orders = root->GetItem(QStringLiteral("Orders"));
    form->EditItem(orders, false);
    CodeMemo* memo = editor->memoFor(orders);
    ASSERT_TRUE(memo);
    form->show();
    // Key clicks go through the focused widget and the window's shortcuts, so the window is made
    // active and the memo focused before any key is sent.
    QApplication::setActiveWindow(form.get());
    memo->setFocus();
    processEvents();
    EditorStatus* status = editor->status();
    // The panels are the caret position at 0, the changed mark at 1, the typing mode at 2 and the
    // item's name at 3. An unchanged script leaves panel 1 empty.
    EXPECT_EQ(status->text(3), orders->Name);
    EXPECT_EQ(status->text(2), QStringLiteral("Вставка"));
    EXPECT_EQ(status->text(1), QString());
    memo->setCursorPosition(0, 0);
    QTest::keyClick(memo, Qt::Key_Down);
    QTest::keyClick(memo, Qt::Key_Down);
    QTest::keyClick(memo, Qt::Key_End);
    processEvents(); // the caret is reported when the memo updates
    EXPECT_EQ(status->text(0), QString::asprintf("%4d:%4d", 3, int(memo->lineText(2).size()) + 1));
    QTest::keyClicks(memo, QStringLiteral("x"));
    EXPECT_EQ(status->text(1), QStringLiteral("Изменён"));
    // The Insert key switches the mode each time, so it is pressed again after the picture to
    // leave the memo inserting.
    QTest::keyClick(memo, Qt::Key_Insert);
    EXPECT_EQ(status->text(2), QStringLiteral("Замена"));
    ASSERT_TRUE(QDir().mkpath(QStringLiteral(ARTIFACTS_DIR)));
    EXPECT_TRUE(form->grab().save(QStringLiteral(ARTIFACTS_DIR "/ide_editor_status.png")));
    QTest::keyClick(memo, Qt::Key_Insert);
    EXPECT_EQ(status->text(2), QStringLiteral("Вставка"));
    QTest::keyClick(memo, Qt::Key_S, Qt::ControlModifier);
    processEvents();
    EXPECT_FALSE(orders->Modified);
    EXPECT_EQ(status->text(1), QString()) << "saved";

    // "Настройки..." from the memo's menu: the editor's pages alone.
    int pages = 0;
    QStringList titles;
    // While this object lives, dialogs are handed to the function instead of waiting for a user,
    // and its return value stands for the button pressed. Any other dialog is rejected, so an
    // unexpected one cannot block the test.
    const kx::DialogRunnerScope runner([&](QDialog& d) {
        auto* dialog = qobject_cast<EnvironmentOptionsDialog*>(&d);
        if (!dialog)
            return int(QDialog::Rejected);
        pages = dialog->pageCount();
        for (int i = 0; i < pages; ++i)
            titles << dialog->pageTitle(i);
        // The pages are found by their type. If one is missing the dialog is rejected with no
        // option changed, and the checks after the trigger fail.
        auto* typing = dialog->findChild<EditorOptionsPage*>();
        auto* display = dialog->findChild<EditorDisplayPage*>();
        if (!typing || !display)
            return int(QDialog::Rejected);
        // The values are written into the controls as a user would enter them; nothing reaches the
        // memo before applyAll().
        typing->TabWidthEdit->setValue(8);
        typing->HighlightCaretLineCheck->setChecked(true);
        display->OwnFontCheck->setChecked(true);
        display->FontSizeEdit->setValue(14);
        display->LineNumbersCheck->setChecked(false);
        display->RightEdgeEdit->setValue(80);
        // Brings the second page to the front for the picture.
        dialog->pageList()->setCurrentRow(1);
        dialog->resize(640, 360);
        dialog->show();
        processEvents();
        dialog->grab().save(QStringLiteral(ARTIFACTS_DIR "/ide_editor_options.png"));
        // Accepting by return value presses no button, so the options are applied by hand here.
        dialog->applyAll();
        return int(QDialog::Accepted);
    });
    QMenu* menu = editor->popupMenu(memo);
    QAction* options = menu->findChild<QAction*>(QStringLiteral("EditorOptionsMI"));
    ASSERT_TRUE(options);
    options->trigger();
    // Both variables are filled inside the dialog function. A count of 0 would mean that the menu
    // entry opened no options dialog.
    EXPECT_EQ(pages, 2);
    EXPECT_EQ(titles, (QStringList { QStringLiteral("Редактор"), QStringLiteral("Отображение") }));
    EXPECT_EQ(memo->tabWidth(), 8);
    // The highlight of the caret line is asked from Scintilla itself, so this checks what the
    // control will draw and not a stored option.
    EXPECT_NE(memo->SendScintilla(QsciScintillaBase::SCI_GETCARETLINEVISIBLE), 0);
    EXPECT_FALSE(memo->lineNumbersVisible());
    // Switching the numbers off has to free their margin too; a width of 0 leaves no empty strip.
    EXPECT_EQ(memo->marginWidth(0), 0);
    EXPECT_EQ(memo->edgeColumn(), 80);
    EXPECT_EQ(memo->scheme().fontSize, 14);
    // A memo opened now, and the next session, take them too.
    kx::TProjectItem* broken = root->GetItem(QStringLiteral("Broken"));
    form->EditItem(broken, false);
    ASSERT_TRUE(editor->memoFor(broken));
    EXPECT_EQ(editor->memoFor(broken)->tabWidth(), 8);
    EXPECT_EQ(editor->memoFor(broken)->scheme().fontSize, 14);
    kx::ConfirmOnClose = false;
    restart();
    // The new session has only the settings file to go by, so these values show that applying the
    // options also stored them.
    editor = start();
    EXPECT_EQ(editor->options().TabWidth, 8);
    EXPECT_EQ(editor->options().RightEdge, 80);
    EXPECT_FALSE(editor->options().LineNumbers);
}

// File > "Настройка печати..." and "&Печать": the current item's script on paper (a PDF
// here), landscape as set up, the item's path above every page.
TEST_F(ScriptEditorTest, PrintingTheCurrentScript)
{
    ScriptEditor* editor = start();
    AppFileBuilder app = sampleApp();
    QString text;
    // 120 procedures of 4 lines and the closing two make 482 lines, enough for more than one page.
    // The numbers 0 and 119 let the first and the last procedure be looked for in the print.
    for (int i = 0; i < 120; ++i)
        text += QStringLiteral("procedure Шаг%1;\nbegin\n  x := %1;\nend;\n").arg(i);
    app.root()
        .add(kx::ITEMID_UNIT, QStringLiteral("Steps"))
        .name(QStringLiteral("Steps"))
        .script(text + QStringLiteral("begin\nend."));
    kx::TRootItem* root = form->OpenProjectFile(write(app));
    ASSERT_TRUE(root);
    kx::TProjectItem* steps = root->GetItem(QStringLiteral("Steps"));
    form->EditItem(steps, false);
    ASSERT_TRUE(editor->memoFor(steps));
    const QString pdf = path(QStringLiteral("steps.pdf"));
    QStringList dialogs;
    // The function below reads this by reference, so the same runner first cancels the print
    // dialog and later accepts it.
    bool cancel = true;
    const kx::DialogRunnerScope runner([&](QDialog& d) {
        if (auto* setup = qobject_cast<QPageSetupDialog*>(&d)) {
            dialogs << QStringLiteral("setup");
            // The orientation is set on the printer the setup dialog was given. It shows in the
            // PDF only if the editor keeps that setting for the print that follows.
            setup->printer()->setPageOrientation(QPageLayout::Landscape);
            return int(QDialog::Accepted);
        }
        if (auto* print = qobject_cast<QPrintDialog*>(&d)) {
            dialogs << QStringLiteral("print");
            // The output is directed into a file even when the dialog is then cancelled, so the
            // absence of the file shows that cancelling stops the printing and not that it went
            // elsewhere.
            print->printer()->setOutputFormat(QPrinter::PdfFormat);
            print->printer()->setOutputFileName(pdf);
            return int(cancel ? QDialog::Rejected : QDialog::Accepted);
        }
        return int(QDialog::Rejected);
    });
    form->updateActions();
    ASSERT_TRUE(form->action(QStringLiteral("FilePrint"))->isEnabled());
    form->action(QStringLiteral("FilePrintSetup"))->trigger();
    form->action(QStringLiteral("FilePrint"))->trigger();
    EXPECT_FALSE(QFile::exists(pdf)) << "cancelled: nothing printed";
    cancel = false;
    // Called directly this time, because triggering the action would give no result to check.
    EXPECT_GT(editor->printCurrent(), 1);
    // One setup and two print dialogs: printing asks for the printer each time but does not open
    // the page setup again.
    EXPECT_EQ(
        dialogs, (QStringList { QStringLiteral("setup"), QStringLiteral("print"), QStringLiteral("print") }));
    ASSERT_TRUE(QFile::exists(pdf));
    QProcess info;
    // The PDF is examined with command line tools that must be installed. When one cannot be
    // started, waitForFinished() returns false and the test fails there.
    info.start(QStringLiteral("pdfinfo"), { pdf });
    ASSERT_TRUE(info.waitForFinished(30000));
    const QString facts = QString::fromUtf8(info.readAllStandardOutput());
    // The tool gives width before height. An upright A4 sheet is about 595 x 842 points and a
    // landscape one 842 x 595, so the first number must be the larger.
    const QRegularExpressionMatch size
        = QRegularExpression(QStringLiteral("Page size:\\s+([0-9.]+) x ([0-9.]+)")).match(facts);
    ASSERT_TRUE(size.hasMatch()) << facts.toStdString();
    EXPECT_GT(size.captured(1).toDouble(), size.captured(2).toDouble()) << "landscape, as set up";
    QProcess words;
    // The "-" sends the text to standard output, where it can be read without another file.
    words.start(QStringLiteral("pdftotext"), { pdf, QStringLiteral("-") });
    ASSERT_TRUE(words.waitForFinished(30000));
    const QString printed = QString::fromUtf8(words.readAllStandardOutput());
    EXPECT_TRUE(printed.contains(QStringLiteral("Шаг0"))) << printed.left(400).toStdString();
    EXPECT_TRUE(printed.contains(QStringLiteral("Шаг119")));
    // The script itself contains no "Steps", so each hit comes from a page heading, and two hits
    // need two pages.
    EXPECT_GE(printed.count(QStringLiteral("Steps")), 2) << "the path above every page";
    QProcess picture;
    // Draws only the first page, at 60 dots per inch; "-singlefile" keeps a page number out of the
    // picture's name.
    picture.start(QStringLiteral("pdftoppm"),
        { QStringLiteral("-png"), QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"),
            QStringLiteral("1"), QStringLiteral("-r"), QStringLiteral("60"), QStringLiteral("-singlefile"),
            pdf, QStringLiteral(ARTIFACTS_DIR "/ide_printed_script") });
    EXPECT_TRUE(picture.waitForFinished(30000));
}

// The editor's commands, triggered as the menus and keys do, on the script in front.
TEST_F(ScriptEditorTest, TheEditorsCommandsActOnTheMemoInFront)
{
    const QString script = QStringLiteral("procedure Сумма;\nbegin\n  x := Сумма + x;\n\n  СУММА := x;\nend;\n");
    struct Env {
        ScriptedPrompter* prompter;
        TIDEForm* form;
        ScriptEditor* editor;
        CodeMemo* memo;
        kx::TProjectItem* item;
        // The enabled states are refreshed first, as they depend on the memo's caret, selection
        // and marks. The result tells a case whether the command ran: a disabled QAction ignores
        // trigger() silently, so without it a dead command could pass unnoticed. Some cases expect
        // false.
        bool trigger(const char* name) const
        {
            form->updateActions();
            QAction* a = form->action(QString::fromLatin1(name));
            if (!a || !a->isEnabled())
                return false;
            a->trigger();
            return true;
        }
    };
    // The loop at the end reads these in order: it places the caret, runs the case, compares text
    // and caret line, and then calls the further check. That order lets a check change the text,
    // by an undo for example, without upsetting the comparison.
    struct Case {
        const char* what;
        int line, column;                     // the caret before
        std::function<void(Env&)> run;        // what the user does
        const char* text;                     // the text after; null: unchanged
        int caretLine;                        // the caret line after; -1: not checked
        std::function<void(Env&)> check;      // more to look at; may be empty
    };
    const Case cases[] = {
        { "Find is seeded with the word at the caret; Find next goes on", 0, 12,
            [](Env& e) {
                // Column 12 lies inside the word, which follows the 10 characters of "procedure ",
                // so the dialog opens with that word filled in.
                ASSERT_TRUE(e.trigger("Find"));
                FindDialog* d = e.editor->findDialog();
                EXPECT_TRUE(d->isVisible());
                EXPECT_EQ(d->findEdit()->text(), QStringLiteral("Сумма"));
                EXPECT_TRUE(d->replaceEdit()->isHidden()) << "find mode hides the replace row";
                ASSERT_TRUE(d->findNext());
                EXPECT_EQ(e.memo->caretLine(), 2);
                ASSERT_TRUE(e.trigger("FindNext"));
                EXPECT_EQ(e.memo->selectedText(), QStringLiteral("СУММА")) << "Cyrillic text found without regard to case";
                d->hide();
            },
            nullptr, 4, {} },
        { "Find of a missing text says so and keeps the caret", 1, 0,
            [](Env& e) {
                ASSERT_TRUE(e.trigger("Find"));
                FindDialog* d = e.editor->findDialog();
                d->findEdit()->setText(QStringLiteral("нет такого"));
                // A failed search returns false and puts its message into the dialog's note, so no
                // message box has to be answered. The caret line is compared after the case and
                // must still be 1.
                EXPECT_FALSE(d->findNext());
                EXPECT_TRUE(d->note().contains(QStringLiteral("нет такого")));
                d->hide();
            },
            nullptr, 1, {} },
        { "Replace all, whole words and case", 0, 0,
            [](Env& e) {
                ASSERT_TRUE(e.trigger("Replace"));
                FindDialog* d = e.editor->findDialog();
                EXPECT_FALSE(d->replaceEdit()->isHidden());
                d->findEdit()->setText(QStringLiteral("Сумма"));
                d->replaceEdit()->setText(QStringLiteral("Итог"));
                d->caseBox()->setChecked(true);
                d->wordBox()->setChecked(true);
                EXPECT_EQ(d->replaceAll(), 2);
                ASSERT_TRUE(QDir().mkpath(QStringLiteral(ARTIFACTS_DIR)));
                EXPECT_TRUE(d->grab().save(QStringLiteral(ARTIFACTS_DIR "/ide_find_dialog.png")));
                // The boxes are cleared again so that their state does not reach a later search.
                d->caseBox()->setChecked(false);
                d->wordBox()->setChecked(false);
                d->hide();
            },
            "procedure Итог;\nbegin\n  x := Итог + x;\n\n  СУММА := x;\nend;\n", -1,
            [](Env& e) {
                // A single undo must bring back both replacements. The original text is kept as a
                // property on the memo because this function captures nothing.
                e.memo->undo();
                EXPECT_EQ(e.memo->text(), e.memo->property("original").toString()) << "one undo step";
            } },
        { "Go to line", 0, 0,
            [](Env& e) {
                e.prompter->answerInput(QStringLiteral("5"));
                ASSERT_TRUE(e.trigger("GotoLine"));
            },
            nullptr, 4, {} },
        { "Go to a line that does not exist", 2, 0,
            [](Env& e) {
                const size_t before = e.prompter->calls().size();
                e.prompter->answerInput(QStringLiteral("70")).answer(mrOk);
                ASSERT_TRUE(e.trigger("GotoLine"));
                ASSERT_EQ(e.prompter->calls().size(), before + 2);
                EXPECT_EQ(e.prompter->calls().back().type, MsgDlgType::mtError);
            },
            nullptr, 2, {} },
        { "The breakpoint of the caret line, from the menu and by F5", 2, 3,
            [](Env& e) {
                ASSERT_TRUE(e.trigger("EditorBreakpoint"));
                ASSERT_EQ(e.item->BreakPoints->count(), 1);
                EXPECT_EQ(e.item->BreakPoints->GetItems(0)->Line, 2);
                // Qt offers a key to the focused widget as a ShortcutOverride first. Left
                // unaccepted, it goes on to the window's shortcuts; accepted, it comes back as an
                // ordinary key press. So the memo must accept F5 and leave Ctrl+F5 alone.
                QKeyEvent watchKey(QEvent::ShortcutOverride, Qt::Key_F5, Qt::ControlModifier);
                QApplication::sendEvent(e.memo, &watchKey);
                EXPECT_FALSE(watchKey.isAccepted()) << "Ctrl+F5 stays the window's watch command";
                QKeyEvent over(QEvent::ShortcutOverride, Qt::Key_F5, Qt::NoModifier);
                QApplication::sendEvent(e.memo, &over);
                EXPECT_TRUE(over.isAccepted()) << "F5 is the memo's";
                QKeyEvent press(QEvent::KeyPress, Qt::Key_F5, Qt::NoModifier);
                QApplication::sendEvent(e.memo, &press);
                EXPECT_EQ(e.item->BreakPoints->count(), 0) << "the key takes it away again";
                // The command is still enabled on the blank line and triggers, but must add
                // nothing.
                e.memo->setCursorPosition(3, 0);
                ASSERT_TRUE(e.trigger("EditorBreakpoint"));
                EXPECT_EQ(e.item->BreakPoints->count(), 0) << "a blank line gets no breakpoint";
            },
            nullptr, 3, {} },
        { "Bookmark 3 set from the menu is reached by its go-to command; 0 is the memo's 10", 4, 2,
            [](Env& e) {
                EXPECT_FALSE(e.trigger("GotoBookmark3")) << "disabled while not set";
                ASSERT_TRUE(e.trigger("ToggleBookmark3"));
                e.memo->setCursorPosition(1, 0);
                ASSERT_TRUE(e.trigger("ToggleBookmark0"));
                // The command for 0 uses number 10 in the memo, so code that asks the memo for a
                // bookmark must translate it.
                EXPECT_EQ(e.memo->bookmarkLine(10), 1);
                // The caret is moved away from both bookmarks, so that arriving at one can only be
                // the work of the command.
                e.memo->setCursorPosition(0, 0);
                ASSERT_TRUE(e.trigger("GotoBookmark3"));
                EXPECT_EQ(e.memo->caretLine(), 4);
                ASSERT_TRUE(e.trigger("GotoBookmark0"));
                EXPECT_EQ(e.memo->caretLine(), 1);
                ASSERT_TRUE(e.trigger("ClearBookmarks"));
                EXPECT_FALSE(e.trigger("GotoBookmark3"));
            },
            nullptr, 1, {} },
        { "A template named before the caret is expanded", 3, 0,
            [](Env& e) {
                e.memo->insertAt(QStringLiteral("  ifb"), 3, 0);
                // The caret stands right behind "ifb", since the word before it names the
                // template. The expansion replaces that word and gives the added lines the 2
                // blanks of the line it stood on.
                e.memo->setCursorPosition(3, 5);
                ASSERT_TRUE(e.trigger("EditorCodeTemplates"));
            },
            "procedure Сумма;\nbegin\n  x := Сумма + x;\n  if  then\n  begin\n  end;\n  СУММА := x;\nend;\n",
            3,
            [](Env& e) {
                // Column 5 is between the two blanks after "if", where the condition is to be
                // typed.
                EXPECT_EQ(e.memo->caretColumn(), 5) << "the caret goes where the template marks it";
            } },
        { "The member list offers the item's and its form's members", 3, 0,
            [](Env& e) {
                // Nothing stands before the caret on the blank line, so there is no path to follow
                // and the members of the item and its form are offered directly.
                const QStringList names = e.editor->memberNames(e.memo);
                EXPECT_TRUE(names.contains(QStringLiteral("Caption"))) << names.join(QLatin1Char(' ')).toStdString();
                EXPECT_TRUE(names.contains(QStringLiteral("Show"))) << "form methods";
                ASSERT_TRUE(e.trigger("EditorMemberList"));
                EXPECT_TRUE(e.memo->isListActive());
                e.memo->cancelList();
            },
            nullptr, 3, {} },
        { "Edit menu: select all, copy, paste, undo, redo, cut", 6, 0,
            [](Env& e) {
                ASSERT_TRUE(e.trigger("CommonEditSelectAll"));
                EXPECT_EQ(e.memo->selectedText(), e.memo->text());
                ASSERT_TRUE(e.trigger("CommonEditCopy"));
                // Setting the caret drops the selection. Otherwise the paste would replace the
                // whole text with itself; at (6, 0), the end, it is appended and the text is
                // doubled.
                e.memo->setCursorPosition(6, 0);
                ASSERT_TRUE(e.trigger("CommonEditPaste"));
                EXPECT_EQ(e.memo->text(), e.memo->property("original").toString().repeated(2));
                ASSERT_TRUE(e.trigger("CommonEditUndo"));
                EXPECT_EQ(e.memo->text(), e.memo->property("original").toString());
                ASSERT_TRUE(e.trigger("CommonEditRedo"));
                // From (0, 0) to (1, 0) is the first line with its break. Cutting it from the
                // doubled text, which redo has brought back, leaves the expected text below.
                e.memo->setSelection(0, 0, 1, 0);
                ASSERT_TRUE(e.trigger("CommonEditCut"));
                EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("procedure Сумма;\n"));
                e.memo->setSelection(0, 0, 0, 0);
                EXPECT_FALSE(e.trigger("CommonEditCut")) << "nothing selected, nothing to cut";
            },
            "begin\n  x := Сумма + x;\n\n  СУММА := x;\nend;\nprocedure Сумма;\nbegin\n  x := Сумма + x;\n\n "
            " СУММА := x;\nend;\n",
            -1, {} },
    };

    ScriptEditor* editor = start();
    AppFileBuilder app(kx::ITEMID_MAINFORM, QStringLiteral("Shop"));
    app.root().title(QStringLiteral("Shop")).language(QStringLiteral("DelphiScript")).script(script);
    kx::TRootItem* root = form->OpenProjectFile(write(app));
    ASSERT_NE(root, nullptr);
    form->ShowProject(root);
    form->EditItem(root, false);
    CodeMemo* memo = editor->memoFor(root);
    ASSERT_NE(memo, nullptr);
    // Set once, before the loop, because the functions in the table read it to compare with the
    // starting text.
    memo->setProperty("original", script);
    form->show();
    Env env { &prompter, form.get(), editor, memo, root };
    // All cases share one session and one memo, so each round has to undo what the last one left:
    // text, bookmarks, breakpoints, undo history and focus.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        memo->setText(script);
        memo->clearBookmarks();
        memo->clearBreakpoints();
        // Emptied after the text is set. Otherwise an undo within a case could reach back past its
        // starting text into the case before.
        memo->SendScintilla(QsciScintillaBase::SCI_EMPTYUNDOBUFFER);
        processEvents(); // the find window hidden by the case before
        QApplication::setActiveWindow(form.get());
        memo->setFocus();
        processEvents();
        // Stops the test when the focus is elsewhere, and names the widget and window that have
        // it, because the key cases would then fail for a reason that is hard to see.
        ASSERT_EQ(QApplication::focusWidget(), memo) << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "none") << " in " << (QApplication::activeWindow() ? QApplication::activeWindow()->metaObject()->className() : "none");
        memo->setCursorPosition(c.line, c.column);
        // A failed ASSERT inside the function leaves only that function, so the comparisons below
        // still run and may report further failures of the same case.
        c.run(env);
        EXPECT_EQ(memo->text(), c.text ? QString::fromUtf8(c.text) : script);
        if (c.caretLine >= 0) {
            EXPECT_EQ(memo->caretLine(), c.caretLine);
        }
        if (c.check)
            c.check(env);
        // A prompt that no case has queued an answer for is collected by the prompter and fails
        // the case that caused it.
        EXPECT_TRUE(prompter.unexpected().empty());
    }
    form->hide();
}

TEST_F(ScriptEditorTest, ScreenshotOfACyrillicDelphiScript)
{
    ScriptEditor* editor = start();
    // The script shown is the sample text kept beside the installed schemes, so the test needs
    // that folder to be found.
    QFile sample(editor->schemes().installedDir() + QStringLiteral("/delphiscript.txt"));
    ASSERT_TRUE(sample.open(QIODevice::ReadOnly)) << sample.fileName().toStdString();
    AppFileBuilder app(kx::ITEMID_MAINFORM, QStringLiteral("Магазин"));
    app.root().title(QStringLiteral("Магазин")).language(QStringLiteral("DelphiScript")).script(QStringLiteral("begin\nend."));
    app.root().add(kx::ITEMID_UNIT, QStringLiteral("Заказы")).script(QString::fromUtf8(sample.readAll()));
    kx::TRootItem* root = form->OpenProjectFile(write(app));
    form->ShowProject(root);
    kx::TProjectItem* unit = root->GetItem(QStringLiteral("Заказы"));
    form->EditItem(unit, false);
    CodeMemo* memo = editor->memoFor(unit);
    ASSERT_NE(memo, nullptr);
    // An enabled breakpoint, a disabled one and the execution point are put on three different
    // lines, so that no style covers another and the picture shows all of them.
    memo->addBreakpoint(10, true);
    memo->addBreakpoint(11, false);
    memo->setExecutionPoint(7, false);
    form->show();
    processEvents();
    ASSERT_TRUE(QDir().mkpath(QStringLiteral(ARTIFACTS_DIR)));
    // Only the saving is checked. The look of the picture is left to whoever opens it.
    EXPECT_TRUE(form->grab().save(QStringLiteral(ARTIFACTS_DIR "/ide_script_editor.png")));
    form->hide();
}

} // namespace
} // namespace vmo::ide::test
