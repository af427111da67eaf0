// The syntax schemes dialog (a scheme edited and assigned through it, read back by the
// editor) and the code memo's pop-up menu (breakpoints and bookmarks of the caret line).

#include "ide/shell/tests/ide_env.h"

#include "ide/editor/script_editor.h"
#include "ide/editor/syntax_setup_dialog.h"

#include "framework/dialogs/dialog_runner.h"
#include "framework/project/debug_info.h"
#include "framework/project/kx_app.h"

#include "platform/base/ini_file.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>

namespace vmo::ide::test {
namespace {

// Runs the script editor inside a started IDE form and checks that what is done in its scheme
// dialog and its memo menu reaches the stored state behind them. The fixture builds the form and
// installs the editor, and each test then acts through widgets or menu actions. The scheme test
// follows a choice from the dialog to the ini file and the user's scheme folder, then back through
// the editor's own lookup. The menu test compares the memo's markers with the project item's
// breakpoint list, asking for the menu again after each change because its entries reflect the
// caret line at that moment.
class MemoMenuTest : public IdeTest {
protected:
    // The editor is installed before StartUp runs, so it is already in place when the form starts.
    // The form stays in the fixture, where the tests reach its settings and project through it.
    ScriptEditor* startEditor()
    {
        form = std::make_unique<TIDEForm>(settingsFile());
        ScriptEditor* editor = installScriptEditor(*form);
        form->StartUp({});
        return editor;
    }
};

// The search is recursive, so entries inside submenus are found by object name too. An unknown
// name gives null, and callers use the result directly, so names must match exactly.
QAction* menuEntry(QMenu* menu, const QString& objectName)
{
    return menu->findChild<QAction*>(objectName);
}

// A file that can't be opened reads as empty text, so a "does not contain" check also holds when
// the ini was never created.
QString iniText(const QString& file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

TEST_F(MemoMenuTest, ASchemeEditedAndAssignedThroughTheDialogIsWhatTheEditorUses)
{
    ScriptEditor* editor = startEditor();
    const QString ini = SettingsStore::defaultIniFileName(form->settings().fileName());
    const SchemeStore& store = editor->schemes();
    const QStringList languages { QStringLiteral("DelphiScript"), QStringLiteral("VBScript"), QStringLiteral("JavaScript") };
    {
        // Cancel writes nothing.
        TSyntaxSetupForm dialog(store, ini, languages);
        EXPECT_EQ(dialog.assignment(QStringLiteral("VBScript")), QStringLiteral("vbscript.sch"));
        EXPECT_FALSE(dialog.EditBtn->isEnabled()) << "no language selected yet";
        ASSERT_TRUE(dialog.selectLanguage(QStringLiteral("VBScript")));
        // The combo's rows run parallel to schemeFiles(), so an index in one is valid in the
        // other.
        EXPECT_EQ(dialog.SCombo->currentIndex(), dialog.schemeFiles().indexOf(QStringLiteral("vbscript.sch")));
        EXPECT_FALSE(dialog.Preview->text().isEmpty()) << "the sample text previews the scheme";
        ASSERT_TRUE(dialog.chooseScheme(QStringLiteral("javascript.sch")));
        dialog.reject();
    }
    // Checked after the dialog is destroyed, so a write made on closing would be noticed as well.
    EXPECT_FALSE(iniText(ini).contains(QStringLiteral("javascript.sch")));

    TSyntaxSetupForm dialog(store, ini, languages);
    ASSERT_TRUE(dialog.selectLanguage(QStringLiteral("VBScript")));
    ASSERT_TRUE(dialog.chooseScheme(QStringLiteral("javascript.sch")));
    EXPECT_TRUE(dialog.EditBtn->isEnabled());
    // The scheme editor: another keyword colour, not bold, a new name.
    {
        // The runner answers the modal scheme editor in place of a user, so it must exist before
        // editScheme() is called. Any other dialog type is rejected.
        const kx::DialogRunnerScope runner([](QDialog& d) {
            auto* e = dynamic_cast<SchemeEditorDialog*>(&d);
            if (!e)
                return int(QDialog::Rejected);
            e->selectClass(tcKeyword);
            // Three different channel values make a swapped or lost channel visible when the
            // colour is read back.
            e->setForeground(QColor(0x12, 0x34, 0x56));
            e->BoldBox->setChecked(false);
            e->NameEdit->setText(QStringLiteral("Мой JavaScript"));
            return int(QDialog::Accepted);
        });
        ASSERT_TRUE(dialog.editScheme());
    }
    // Renaming the scheme changes only its display name: the file is still javascript.sch, now in
    // the user's folder.
    EXPECT_TRUE(QFile::exists(store.userDir() + QStringLiteral("/javascript.sch")));
    EXPECT_GE(dialog.SCombo->findText(QStringLiteral("Мой JavaScript"), Qt::MatchStartsWith), 0);
    dialog.show();
    processEvents();
    // QPixmap::save doesn't create missing folders, so the path is made first.
    QDir().mkpath(QStringLiteral(ARTIFACTS_DIR));
    EXPECT_TRUE(dialog.grab().save(QStringLiteral(ARTIFACTS_DIR "/ide_syntax_schemes.png")));
    // "Применить" writes the assignment.
    dialog.ApplyBtn->click();
    const IniFile written(ini);
    EXPECT_EQ(assignedScheme(written, QStringLiteral("VBScript")), QStringLiteral("javascript.sch"));
    // A language left untouched in the dialog keeps its own scheme after applying.
    EXPECT_EQ(assignedScheme(written, QStringLiteral("DelphiScript")), QStringLiteral("delphiscript.sch"));
    // The editor reads it back: the edited file from the user's folder.
    const SyntaxScheme used = editor->schemeFor(QStringLiteral("VBScript"));
    EXPECT_EQ(used.name, QStringLiteral("Мой JavaScript"));
    EXPECT_EQ(used.styles[tcKeyword].foreground, QColor(0x12, 0x34, 0x56));
    EXPECT_FALSE(used.styles[tcKeyword].bold);
    // JavaScript uses the same file, so the edit made while VBScript was selected shows here too.
    EXPECT_EQ(editor->schemeFor(QStringLiteral("JavaScript")).name, QStringLiteral("Мой JavaScript"));
}

TEST_F(MemoMenuTest, ThePopupMenuTogglesBreakpointsAndBookmarksOfTheCaretLine)
{
    ScriptEditor* editor = startEditor();
    AppFileBuilder app = sampleApp();
    kx::TRootItem* root = form->OpenProjectFile(write(app));
    ASSERT_TRUE(root);
    kx::TProjectItem* orders = root->GetItem(QStringLiteral("Orders"));
    form->EditItem(orders, false);
    CodeMemo* memo = editor->memoFor(orders);
    ASSERT_TRUE(memo);
    // Lines count from zero, so this is the third line.
    memo->setCursorPosition(2, 0);
    QMenu* menu = editor->popupMenu(memo);
    EXPECT_FALSE(menuEntry(menu, QStringLiteral("EnabledMI"))->isVisible());
    EXPECT_FALSE(menuEntry(menu, QStringLiteral("BreakPointPropsMI"))->isVisible());
    menuEntry(menu, QStringLiteral("BreakPointMI"))->trigger();
    EXPECT_TRUE(memo->hasBreakpoint(2));
    // The marker in the memo and the item's list must change together; the list is checked for
    // null before it is counted.
    ASSERT_TRUE(orders->BreakPoints);
    EXPECT_EQ(orders->BreakPoints->count(), 1);

    menu = editor->popupMenu(memo);
    QAction* enabled = menuEntry(menu, QStringLiteral("EnabledMI"));
    EXPECT_TRUE(enabled->isVisible());
    EXPECT_TRUE(enabled->isChecked());
    // Triggering the checked entry switches the breakpoint off but keeps it, both in the memo and
    // in the item's list.
    enabled->trigger();
    EXPECT_FALSE(memo->breakpointEnabled(2));
    EXPECT_FALSE(orders->BreakPoints->GetItems(0)->Enabled);
    // "Контрольная точка" on a disabled breakpoint removes it.
    menu = editor->popupMenu(memo);
    EXPECT_FALSE(menuEntry(menu, QStringLiteral("EnabledMI"))->isChecked());
    menuEntry(menu, QStringLiteral("BreakPointMI"))->trigger();
    EXPECT_FALSE(memo->hasBreakpoint(2));
    EXPECT_EQ(orders->BreakPoints->count(), 0);

    // Bookmark 3 set from the menu is reached by "Перейти к закладке" 3; 0 is the memo's 10.
    menu = editor->popupMenu(memo);
    EXPECT_FALSE(menuEntry(menu, QStringLiteral("GotoBookmark3"))->isEnabled());
    menuEntry(menu, QStringLiteral("InsertBookmark3"))->trigger();
    memo->setCursorPosition(0, 0);
    menuEntry(editor->popupMenu(memo), QStringLiteral("InsertBookmark0"))->trigger();
    EXPECT_EQ(memo->bookmarkLine(10), 0);
    menu = editor->popupMenu(memo);
    EXPECT_TRUE(menuEntry(menu, QStringLiteral("InsertBookmark0"))->isChecked());
    EXPECT_FALSE(menuEntry(menu, QStringLiteral("InsertBookmark3"))->isChecked()) << "bookmark 3 is on another line";
    QAction* go = menuEntry(menu, QStringLiteral("GotoBookmark3"));
    ASSERT_TRUE(go->isEnabled());
    go->trigger();
    EXPECT_EQ(memo->caretLine(), 2);
    menuEntry(editor->popupMenu(memo), QStringLiteral("ClearBookmarksMI"))->trigger();
    menu = editor->popupMenu(memo);
    // Covers the two bookmarks set above, 0 and 3, along with numbers that were not set here.
    for (int n = 0; n <= 5; ++n)
        EXPECT_FALSE(menuEntry(menu, QStringLiteral("GotoBookmark%1").arg(n))->isEnabled()) << n;
}

} // namespace
} // namespace vmo::ide::test
