// The code memo's pop-up menu and the syntax schemes dialog behind it: breakpoint of the
// caret line, bookmarks 0 to 5, the editor's options and schemes, and the main window's
// close, find and clipboard commands.

#include "ide/editor/script_editor.h"
#include "ide/editor/syntax_setup_dialog.h"
#include "ide/shell/ide_form.h"

#include "framework/dialogs/dialog_runner.h"
#include "framework/project/project_item.h"

#include "platform/script/frontend.h"

#include <QMenu>

namespace vmo::ide {

namespace {

// The memo's number for a menu bookmark: entry 0 is kept as 10, entries 1 to 5 keep their own
// number. Calls to the memo must use this number, while captions and object names use the menu's.
int bookmarkOf(int menuNumber)
{
    return menuNumber == 0 ? 10 : menuNumber;
}

} // namespace

// Rebuilds the one shared menu for the given memo and returns it; ScriptEditor keeps the pointer,
// so the caller must not delete it. Check marks, visibility and enabled states are read from the
// memo now, so the menu has to be requested again before each showing. A null memo gives an empty
// menu.
QMenu* ScriptEditor::popupMenu(CodeMemo* memo)
{
    if (!m_popup) {
        m_popup = new QMenu(&m_form);
        m_popup->setObjectName(QStringLiteral("EditorPopupMenu"));
    }
    // The submenus of the last time go with their entries (clear keeps child menus).
    m_popup->clear();
    qDeleteAll(m_popup->findChildren<QMenu*>(QString(), Qt::FindDirectChildrenOnly));
    if (!memo)
        return m_popup;
    // The menu outlives this call and the memo may not, so handlers hold a guarded pointer and do
    // nothing once the memo is gone.
    QPointer<CodeMemo> guard(memo);
    // The two breakpoint entries below act on this line even if the caret moves later; the toggle
    // entry asks for the caret when it is triggered.
    const int line = memo->caretLine();
    const bool hasBreakpoint = memo->hasBreakpoint(line);

    QAction* toggle = m_popup->addAction(tr("Контрольная точка\tF5"));
    toggle->setObjectName(QStringLiteral("BreakPointMI"));
    connect(toggle, &QAction::triggered, this, [this, guard] {
        if (guard)
            toggleBreakpointAtCaret(guard);
    });
    QAction* enabled = m_popup->addAction(tr("Разрешена"));
    enabled->setObjectName(QStringLiteral("EnabledMI"));
    enabled->setCheckable(true);
    enabled->setVisible(hasBreakpoint);
    enabled->setChecked(hasBreakpoint && memo->breakpointEnabled(line));
    // The breakpoint may have gone since the menu was built, hence the second check. The new state
    // is the opposite of what the memo holds, not what the check mark shows, and it is then passed
    // on through the memo's entry.
    connect(enabled, &QAction::triggered, this, [this, guard, line] {
        if (!guard || !guard->hasBreakpoint(line))
            return;
        guard->setBreakpointEnabled(line, !guard->breakpointEnabled(line));
        if (Entry* e = entryOf(guard.data()))
            syncBreakpoints(*e);
    });
    QAction* props = m_popup->addAction(tr("Свойства..."));
    props->setObjectName(QStringLiteral("BreakPointPropsMI"));
    props->setVisible(hasBreakpoint);
    connect(props, &QAction::triggered, this, [this, guard, line] {
        if (guard)
            emit breakpointPropertiesRequested(itemOf(guard), line);
    });
    m_popup->addSeparator();

    QMenu* insert = m_popup->addMenu(tr("Вставить закладку"));
    insert->setObjectName(QStringLiteral("InsertBookmarkMI"));
    QMenu* go = m_popup->addMenu(tr("Перейти к закладке"));
    go->setObjectName(QStringLiteral("GotoBookmarkMI"));
    for (int n = 0; n <= 5; ++n) {
        const int number = bookmarkOf(n);
        QAction* set = insert->addAction(tr("Закладка %1").arg(n));
        set->setObjectName(QStringLiteral("InsertBookmark%1").arg(n));
        set->setCheckable(true);
        // Checked when this bookmark is already on the caret line.
        set->setChecked(memo->bookmarkLine(number) == line);
        connect(set, &QAction::triggered, this, [guard, number] {
            if (guard)
                guard->toggleBookmark(number);
        });
        QAction* jump = go->addAction(tr("Закладка %1").arg(n));
        jump->setObjectName(QStringLiteral("GotoBookmark%1").arg(n));
        jump->setEnabled(memo->bookmarkLine(number) >= 0);
        connect(jump, &QAction::triggered, this, [guard, number] {
            if (guard) {
                guard->gotoBookmark(number);
                guard->setFocus();
            }
        });
    }
    QAction* clear = m_popup->addAction(tr("Удалить все закладки"));
    clear->setObjectName(QStringLiteral("ClearBookmarksMI"));
    connect(clear, &QAction::triggered, this, [guard] {
        if (guard)
            guard->clearBookmarks();
    });
    m_popup->addSeparator();

    QAction* options = m_popup->addAction(tr("Настройки..."));
    options->setObjectName(QStringLiteral("EditorOptionsMI"));
    connect(options, &QAction::triggered, this, [this] { m_form.guarded([this] { showOptions(); }); });
    QAction* syntax = m_popup->addAction(tr("Синтаксис..."));
    syntax->setObjectName(QStringLiteral("SyntaxMI"));
    connect(syntax, &QAction::triggered, this, [this] { m_form.guarded([this] { showSyntaxSetup(); }); });
    m_popup->addSeparator();
    // These are the main window's own actions, shared with this menu, so their state and handlers
    // stay in one place. A name the form doesn't know is left out.
    for (const char* name : { "FileClose", "Find" })
        if (QAction* a = m_form.action(QLatin1String(name)))
            m_popup->addAction(a);
    m_popup->addSeparator();
    struct Clip {
        const char* caption;
        EditCommand command;
    };
    // The captions are only marked for translation here; tr looks them up when each entry is made.
    for (const Clip& c : { Clip { QT_TR_NOOP("Вырезать"), ecCut }, Clip { QT_TR_NOOP("Копировать"), ecCopy },
             Clip { QT_TR_NOOP("Вставить"), ecPaste } }) {
        QAction* a = m_popup->addAction(tr(c.caption));
        // The memo's available commands are a bit set, tested here against this entry's bit.
        a->setEnabled(memo->editCommands() & c.command);
        const EditCommand command = c.command;
        connect(a, &QAction::triggered, this, [guard, command] {
            if (guard)
                guard->runEditCommand(command);
        });
    }
    return m_popup;
}

// Runs the schemes dialog and returns true only if it was applied at least once. Saving a scheme
// restyles the open memos too but doesn't count as applied. The handler may write to the local
// flag because the dialog, which sends the signal, dies before this function's variables do.
bool ScriptEditor::showSyntaxSetup()
{
    const QString ini = SettingsStore::defaultIniFileName(m_form.settings().fileName());
    TSyntaxSetupForm dialog(m_store, ini, script::languageNames(), &m_form);
    dialog.keepLayoutIn(&m_form.settings());
    bool written = false;
    connect(&dialog, &TSyntaxSetupForm::applied, this, [this, &written] {
        written = true;
        reapplySchemes();
    });
    connect(&dialog, &TSyntaxSetupForm::schemeSaved, this, [this] { reapplySchemes(); });
    kx::runDialog(dialog);
    return written;
}

// Gives each open memo the scheme of its item's root language, with the font taken from the
// editor's options. Entries lacking a memo or an item are passed over.
void ScriptEditor::reapplySchemes()
{
    for (const auto& e : m_entries)
        if (e->memo && e->item)
            e->memo->setScheme(m_options.withFont(schemeFor(e->item->rootLanguage())));
}

// Saves the options, then brings open memos into line with them. Schemes go first, so the
// remaining options are applied on top of the new scheme; a memo without an item still gets those
// options.
void ScriptEditor::applyOptions()
{
    m_options.save(m_form.settings());
    reapplySchemes();
    for (const auto& e : m_entries)
        if (e->memo)
            m_options.applyTo(*e->memo);
}

// Only opens the environment options with the two editor pages; nothing is saved or applied here.
void ScriptEditor::showOptions()
{
    m_form.EnvironmentOptionsCommand({ EditorOptionsPageOrder, EditorDisplayPageOrder });
}

} // namespace vmo::ide
