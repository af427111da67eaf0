// The script editor's commands in the main window's menus and keys: find and replace, go to
// line, the breakpoint of the caret line, bookmarks 0 to 5, member list and code templates.
// Each acts on the memo in front of the document area.

#include "ide/editor/find_dialog.h"
#include "ide/editor/member_scope.h"
#include "ide/editor/script_editor.h"
#include "ide/shell/ide_form.h"

#include "framework/project/project_item.h"

#include "platform/base/prompter.h"
#include "platform/script/frontend.h"

#include <QLineEdit>
#include <QTabWidget>

namespace vmo::ide {

namespace {

// Bookmark 0 of the menus is the memo's bookmark 10.
int memoBookmark(int menuNumber)
{
    // So 0 gives 10, while 1 to 5 stay as they are. Setting, finding and jumping must all go
    // through this mapping to meet at the same bookmark.
    return menuNumber == 0 ? 10 : menuNumber;
}

// Builds the action with the rule that ties it to an editor tab; a caller may replace the rule
// afterwards, as the bookmark jumps do. QT_TRANSLATE_NOOP at the call sites only marks a caption
// for translation, so the text arrives here untranslated.
ActionSpec editorAction(
    const QString& name, const char* category, const char* caption, const QString& shortcut)
{
    ActionSpec a;
    a.name = name;
    a.category = QString::fromLatin1(category);
    a.caption = caption;
    a.shortcut = shortcut;
    a.rule = Rule::EditorTab;
    return a;
}

} // namespace

// Null unless the front document is a CodeMemo that itemOf can match to a project item. Callers
// test the result before acting.
CodeMemo* ScriptEditor::currentMemo() const
{
    auto* memo = qobject_cast<CodeMemo*>(m_form.documents()->currentWidget());
    return memo && itemOf(memo) ? memo : nullptr;
}

// Created on first use and kept, so the search text and check boxes survive between searches. The
// form is its parent and deletes it.
FindDialog* ScriptEditor::findDialog()
{
    if (!m_findDialog)
        m_findDialog = new FindDialog(&m_form);
    return m_findDialog;
}

// Returns true only after the caret has moved; a cancelled prompt and a bad number both give
// false, the latter with an error message.
bool ScriptEditor::goToLine(CodeMemo* memo)
{
    if (!memo)
        return false;
    QString value = QString::number(memo->caretLine() + 1);
    const QString prompt = tr("Номер строки (1–%1):").arg(memo->lines());
    if (!Prompter::current().inputQuery(tr("Перейти к строке"), prompt, value))
        return false;
    bool ok = false;
    const int line = value.trimmed().toInt(&ok);
    if (!ok || line < 1 || line > memo->lines()) {
        Prompter::current().MessageDlg(
            tr("Нет строки с номером \"%1\".").arg(value.trimmed()), MsgDlgType::mtError, mbOK);
        return false;
    }
    memo->jumpTo(line - 1, 0);
    memo->setFocus();
    return true;
}

QStringList ScriptEditor::memberNames(CodeMemo* memo) const
{
    kx::TProjectItem* item = itemOf(memo);
    if (!item)
        return {};
    // After "Data.Goods." the members of what that names; else the item's own.
    const QStringList path = memo->memberPathBeforeCaret();
    return path.isEmpty() ? itemMembers(item) : membersAfter(item, path);
}

void ScriptEditor::showMemberList(CodeMemo* memo)
{
    if (!memo || memo->isReadOnly())
        return;
    QStringList names = memberNames(memo);
    // Sorted without regard to case, so that names differing only in capitals stand together
    // rather than capitals first.
    names.sort(Qt::CaseInsensitive);
    memo->showMemberList(names);
}

namespace {

// An absent item or an unknown language gives an empty vector, so callers can loop over the result
// without a check of their own.
std::vector<rtti::CodeTemplate> templatesOf(kx::TProjectItem* item)
{
    const script::Frontend* language = item ? script::findLanguage(item->rootLanguage()) : nullptr;
    return language ? language->templates() : std::vector<rtti::CodeTemplate>();
}

} // namespace

void ScriptEditor::showTemplateList(CodeMemo* memo)
{
    if (!memo || memo->isReadOnly())
        return;
    const std::vector<rtti::CodeTemplate> templates = templatesOf(itemOf(memo));
    // A word that names a template is expanded at once.
    const QString word = memo->wordBeforeCaret();
    QStringList names;
    for (const rtti::CodeTemplate& t : templates) {
        // An exact match, ignoring case, wins over longer names with the same start. With
        // templates "if" and "ifelse", the word "if" expands the first at once and drops any names
        // gathered so far, while "i" lists both.
        if (!word.isEmpty() && t.name.compare(word, Qt::CaseInsensitive) == 0) {
            memo->expandTemplate(t.text);
            return;
        }
        // With no word before the caret, every template is offered.
        if (word.isEmpty() || t.name.startsWith(word, Qt::CaseInsensitive))
            names << t.name;
    }
    memo->showTemplateList(names);
}

// Carries out a choice from the template list. The templates are fetched again by name, so a name
// the item's language doesn't have changes nothing and returns false.
bool ScriptEditor::expandTemplate(CodeMemo* memo, const QString& name)
{
    if (!memo || memo->isReadOnly())
        return false;
    for (const rtti::CodeTemplate& t : templatesOf(itemOf(memo))) {
        // Compared exactly, unlike the typed word in showTemplateList, because the name comes back
        // as the list was given it.
        if (t.name == name) {
            memo->expandTemplate(t.text);
            return true;
        }
    }
    return false;
}

// As a click in the gutter, except that a blank line only loses its mark.
void ScriptEditor::toggleBreakpointAtCaret(CodeMemo* memo)
{
    if (!memo)
        return;
    const int line = memo->caretLine();
    if (memo->lineIsBlank(line)) {
        // Only a mark that was really removed is synchronised and announced; a blank line without
        // one causes no signal. The entry is brought up to date before breakpointsEdited is
        // emitted.
        if (memo->removeBreakpoint(line))
            if (Entry* e = entryOf(memo)) {
                syncBreakpoints(*e);
                emit breakpointsEdited(e->item);
            }
        return;
    }
    toggleBreakpoint(memo, line);
}

// Must run once for each memo: lambda connections aren't checked for duplicates, so a second call
// would toggle a breakpoint twice on one request. The captured memo is also the sender, so these
// connections end when it is destroyed.
void ScriptEditor::connectCommands(CodeMemo* memo)
{
    connect(memo, &CodeMemo::memberListRequested, this, [this, memo] { showMemberList(memo); });
    connect(memo, &CodeMemo::templateListRequested, this, [this, memo] { showTemplateList(memo); });
    connect(memo, &CodeMemo::templateChosen, this, [this, memo](const QString& name) { expandTemplate(memo, name); });
    connect(memo, &CodeMemo::breakpointToggleRequested, this, [this, memo] { toggleBreakpointAtCaret(memo); });
}

// Find, Replace and FindNext only get handlers under their names, while the other commands are
// added with a full specification. The handlers look up the memo when they run, so one
// installation serves whichever document is in front.
void ScriptEditor::installCommands()
{
    m_form.setActionHandler(QStringLiteral("Find"), [this] {
        if (CodeMemo* memo = currentMemo())
            findDialog()->showFor(memo, false);
    });
    m_form.setActionHandler(QStringLiteral("Replace"), [this] {
        if (CodeMemo* memo = currentMemo())
            findDialog()->showFor(memo, true);
    });
    // m_findDialog is tested directly, because findDialog() would create the window just to look
    // for text in it. The window is shown only when neither source has anything to search for.
    m_form.setActionHandler(QStringLiteral("FindNext"), [this] {
        CodeMemo* memo = currentMemo();
        if (!memo)
            return;
        // The last search of this memo, else the text of the find window.
        if (!memo->lastFind().text.isEmpty())
            memo->findNext();
        else if (m_findDialog && !m_findDialog->findEdit()->text().isEmpty())
            memo->find(m_findDialog->options());
        else
            findDialog()->showFor(memo, false);
    });

    // Wraps a command so that it runs with the front memo and does nothing when there is none. The
    // function is moved into the stored handler, as it outlives this call.
    auto add = [this](const ActionSpec& spec, std::function<void(CodeMemo*)> run) {
        m_form.addIdeAction(spec, [this, run = std::move(run)] {
            if (CodeMemo* memo = currentMemo())
                run(memo);
        });
    };
    add(editorAction(QStringLiteral("GotoLine"), "Find",
            QT_TRANSLATE_NOOP("IdeActions", "Перейти к строке..."), QStringLiteral("Alt+G")),
        [this](CodeMemo* memo) { goToLine(memo); });
    // The number is captured by value, so each handler keeps its own. The caption keeps its %1 and
    // gets the number through captionArgument, which lets one translated text serve all six
    // actions.
    for (int n = 0; n <= 5; ++n) {
        ActionSpec set = editorAction(QStringLiteral("ToggleBookmark%1").arg(n), "Find",
            QT_TRANSLATE_NOOP("IdeActions", "Вставить закладку %1"), QStringLiteral("Ctrl+Shift+%1").arg(n));
        set.captionArgument = QString::number(n);
        add(set, [n](CodeMemo* memo) { memo->toggleBookmark(memoBookmark(n)); });
    }
    for (int n = 0; n <= 5; ++n) {
        ActionSpec go = editorAction(QStringLiteral("GotoBookmark%1").arg(n), "Find",
            QT_TRANSLATE_NOOP("IdeActions", "Перейти к закладке %1"), QStringLiteral("Ctrl+%1").arg(n));
        go.captionArgument = QString::number(n);
        // Enabled only while the memo in front holds that bookmark.
        go.rule = Rule::Custom;
        go.custom = [this, n](const IdeState& s) {
            const CodeMemo* memo = s.editorTab ? currentMemo() : nullptr;
            return memo && memo->bookmarkLine(memoBookmark(n)) >= 0;
        };
        add(go, [n](CodeMemo* memo) {
            memo->gotoBookmark(memoBookmark(n));
            memo->setFocus();
        });
    }
    add(editorAction(QStringLiteral("ClearBookmarks"), "Find",
            QT_TRANSLATE_NOOP("IdeActions", "Удалить все закладки"), QString()),
        [](CodeMemo* memo) { memo->clearBookmarks(); });
    // F5 is the memo's own key for it (Ctrl+F5 is the window's watch command).
    add(editorAction(QStringLiteral("EditorBreakpoint"), "Debug",
            QT_TRANSLATE_NOOP("IdeActions", "Контрольная точка\tF5"), QString()),
        [this](CodeMemo* memo) { toggleBreakpointAtCaret(memo); });
    // This action and the memo's own memberListRequested signal end in the same showMemberList, so
    // its check for a read-only memo covers both routes.
    add(editorAction(QStringLiteral("EditorMemberList"), "Edit",
            QT_TRANSLATE_NOOP("IdeActions", "Список свойств и методов"), QStringLiteral("Ctrl+Space")),
        [this](CodeMemo* memo) { showMemberList(memo); });
    add(editorAction(QStringLiteral("EditorCodeTemplates"), "Edit",
            QT_TRANSLATE_NOOP("IdeActions", "Шаблоны кода"), QStringLiteral("Ctrl+J")),
        [this](CodeMemo* memo) { showTemplateList(memo); });
}

} // namespace vmo::ide
