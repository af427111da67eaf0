// The script editor in the main window: scripts open in memo tabs, a failed check marks its
// line in each language, breakpoints follow edits into the saved file, and a screenshot of a
// Cyrillic DelphiScript script.

#include "ide/tests/ide_env.h"

#include "ide/editor/code_navigator.h"
#include "ide/editor/script_editor.h"

#include "framework/project/debug_info.h"
#include "framework/project/item_designer.h"
#include "framework/project/kx_app.h"

#include "platform/script/frontend.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QTabWidget>

namespace vmo::ide::test {
namespace {

class ScriptEditorTest : public IdeTest {
protected:
    ScriptEditor* start()
    {
        form = std::make_unique<TIDEForm>(settingsFile());
        ScriptEditor* editor = installScriptEditor(*form);
        form->resize(1000, 640);
        form->StartUp({});
        return editor;
    }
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
        kx::TRootItem* root = form->OpenProjectFile(write(app, QString::fromLatin1(c.language) + QStringLiteral(".vlap")));
        ASSERT_NE(root, nullptr);
        form->ShowProject(root);
        kx::TProjectItem* unit = root->GetItem(QStringLiteral("Calc"));
        form->EditItem(unit, false);
        CodeMemo* memo = editor->memoFor(unit);
        ASSERT_NE(memo, nullptr);
        EXPECT_EQ(form->documents()->currentWidget(), memo);
        EXPECT_EQ(memo->scheme().name, QString::fromLatin1(c.language));
        memo->setText(QString::fromUtf8(c.script)); // typed, not saved: the check saves it first
        EXPECT_TRUE(unit->Modified);
        form->CheckSyntaxCommand();
        EXPECT_EQ(unit->Designer->scripter().scriptText(), QString::fromUtf8(c.script)) << "the check saw another text";
        // A language whose front-end is not built in runs only the part above.
        if (script::findLanguage(QString::fromLatin1(c.language))) {
            EXPECT_EQ(memo->errorLine(), c.line);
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
    orders->BreakPoints->BreakPointByLine(5)->Condition = QStringLiteral("x > 1");
    memo->insertAt(QStringLiteral("var\n  x: Integer;\n"), 0, 0);
    ASSERT_EQ(orders->BreakPoints->count(), 2);
    EXPECT_EQ(orders->BreakPoints->GetItems(0)->Line, 3) << "the item's breakpoints move with the marks";
    EXPECT_EQ(orders->BreakPoints->GetItems(1)->Line, 7);
    EXPECT_EQ(orders->BreakPoints->GetItems(1)->Condition, QStringLiteral("x > 1")) << "a moved breakpoint keeps its condition";
    EXPECT_TRUE(orders->BreakPoints->GetItems(0)->Break);
    form->SaveProjectItem(orders);
    EXPECT_FALSE(orders->Modified);
    restart();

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
    processEvents();
    EXPECT_EQ(editor->memoFor(orders), nullptr);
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
    EXPECT_EQ(nav->topLevelItemCount(), 1) << "refreshed on every keystroke";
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
    EXPECT_EQ(nav->memo(), qobject_cast<CodeMemo*>(form->documents()->currentWidget())) << "the navigator follows the tab in front";
}

TEST_F(ScriptEditorTest, ScreenshotOfACyrillicDelphiScript)
{
    ScriptEditor* editor = start();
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
    memo->addBreakpoint(10, true);
    memo->addBreakpoint(11, false);
    memo->setExecutionPoint(7, false);
    form->show();
    processEvents();
    ASSERT_TRUE(QDir().mkpath(QStringLiteral(ARTIFACTS_DIR)));
    EXPECT_TRUE(form->grab().save(QStringLiteral(ARTIFACTS_DIR "/ide_script_editor.png")));
    form->hide();
}

} // namespace
} // namespace vmo::ide::test
