/*
 * Keeps one tab with a memo for each opened script item and carries text and breakpoints between
 * the two. An Entry ties the item to its memo and maps the memo's mark ids to the item's
 * breakpoints. createMemo fills the memo from the item; edits then mark the item modified,
 * breakpoint changes reach it at once, and the text goes back only through storeInItem. The item
 * events registered by installScriptEditor drive opening, saving, moving and closing. Deleting the
 * memo ends the entry through its destroyed signal.
 */
#include "ide/editor/script_editor.h"

#include "ide/editor/code_navigator.h"
#include "ide/editor/editor_status.h"
#include "ide/editor/memo_printing.h"
#include "ide/shell/ide_form.h"

#include "framework/project/debug_info.h"
#include "framework/project/item_designer.h"
#include "framework/project/project_item.h"

#include "platform/base/ini_file.h"
#include "platform/script/frontend.h"

#include <QMenu>
#include <QSet>
#include <QTabWidget>

namespace vmo::ide {

ScriptEditor::ScriptEditor(TIDEForm& form, SchemeStore store) : QObject(&form), m_form(form), m_store(std::move(store))
{
    m_navigator = new CodeNavigator(&form);
    m_form.toolWindows().add(QStringLiteral("CodeNavigator"),
        QT_TRANSLATE_NOOP("IdeToolWindows", "Навигатор"), m_navigator,
        { Qt::LeftDockWidgetArea, QString(), true });
    // currentDocumentChanged uses m_navigator and m_status without testing them, so both must be
    // set before a tab can change.
    connect(m_form.documents(), &QTabWidget::currentChanged, this, &ScriptEditor::currentDocumentChanged);
    m_form.addStateContributor([this](IdeState& state) { state.editorTab = !m_entries.empty(); });
    // View > Editor: the script in front, else the one opened last.
    m_form.setActionHandler(QStringLiteral("ViewEdit"), [this] {
        auto* memo = qobject_cast<CodeMemo*>(m_form.documents()->currentWidget());
        // A memo in front that has no entry here counts as no script, and the newest entry is
        // taken instead.
        if ((!memo || !itemOf(memo)) && !m_entries.empty())
            memo = m_entries.back()->memo;
        if (!memo)
            return;
        m_form.documents()->setCurrentWidget(memo);
        memo->setFocus();
    });
    // View > "Навигатор кода": shown and brought forward, listing the current item's script.
    m_form.setActionHandler(QStringLiteral("ViewCodeExpl"), [this] {
        m_form.toolWindows().showDockable(QStringLiteral("CodeNavigator"));
        CodeMemo* memo = memoFor(m_form.CurrentItem());
        if (!memo)
            memo = qobject_cast<CodeMemo*>(m_form.documents()->currentWidget());
        kx::TProjectItem* item = memo ? itemOf(memo) : nullptr;
        // The memo is set only when it differs from the one listed; the refresh below runs either
        // way.
        if (item && m_navigator->memo() != memo)
            m_navigator->setMemo(memo, script::findLanguage(item->rootLanguage()));
        m_navigator->refresh();
    });
    installCommands();
    m_form.setActionHandler(QStringLiteral("ToolsSyntax"), [this] { showSyntaxSetup(); });
    // Loaded here, before any memo exists, because createMemo takes the font and the display
    // settings from m_options.
    m_options.load(m_form.settings());
    m_status = new EditorStatus(m_form.statusBar());
    m_form.optionsPages().add(EditorOptionsPageOrder, QT_TRANSLATE_NOOP("IdeOptionsPages", "Редактор"),
        [this](QWidget* parent) -> OptionsPage* {
            return new EditorOptionsPage(
                m_options, [this] { applyOptions(); }, parent);
        });
    m_form.optionsPages().add(EditorDisplayPageOrder, QT_TRANSLATE_NOOP("IdeOptionsPages", "Отображение"),
        [this](QWidget* parent) -> OptionsPage* {
            return new EditorDisplayPage(
                m_options, [this] { applyOptions(); }, parent);
        });
    m_form.setActionHandler(QStringLiteral("FilePrint"), [this] { printCurrent(); });
    m_form.setActionHandler(QStringLiteral("FilePrintSetup"), [this] { printing().setup(&m_form); });
}

// Runs on each change of tab. A tab that is no memo, or a memo without an entry, clears both the
// status and the navigator, so neither keeps showing the script that was left.
void ScriptEditor::currentDocumentChanged()
{
    auto* memo = qobject_cast<CodeMemo*>(m_form.documents()->currentWidget());
    kx::TProjectItem* item = memo ? itemOf(memo) : nullptr;
    m_status->show(item ? memo : nullptr, item ? item->Name : QString());
    if (!item) {
        m_navigator->setMemo(nullptr, nullptr);
        return;
    }
    if (m_navigator->memo() != memo)
        m_navigator->setMemo(memo, script::findLanguage(item->rootLanguage()));
}

// A child of the main window, so it goes with the window: by then the window's own members,
// its listener list included, are gone and must not be touched.
ScriptEditor::~ScriptEditor() = default;

// Created on first use and then kept, so the print setup and later prints work on the same object.
MemoPrinting& ScriptEditor::printing()
{
    if (!m_printing)
        m_printing = std::make_unique<MemoPrinting>();
    return *m_printing;
}

// Returns 0 when there is no script to print, else what the print call returns.
int ScriptEditor::printCurrent()
{
    // The current item's script; else the one in front.
    kx::TProjectItem* item = m_form.CurrentItem();
    CodeMemo* memo = memoFor(item);
    if (!memo) {
        memo = currentMemo();
        item = memo ? itemOf(memo) : nullptr;
    }
    if (!memo || !item)
        return 0;
    return printing().print(memo, item->GetPath(), &m_form);
}

// Skips entries whose memo is already gone. Each Entry is allocated on its own, so the pointer
// survives the adding of other entries, but not closeMemo.
ScriptEditor::Entry* ScriptEditor::entryOf(const kx::TProjectItem* item)
{
    for (auto& e : m_entries)
        if (e->item == item && e->memo)
            return e.get();
    return nullptr;
}

ScriptEditor::Entry* ScriptEditor::entryOf(const CodeMemo* memo)
{
    for (auto& e : m_entries)
        if (e->memo == memo)
            return e.get();
    return nullptr;
}

CodeMemo* ScriptEditor::memoFor(const kx::TProjectItem* item) const
{
    for (const auto& e : m_entries)
        if (e->item == item && e->memo)
            return e->memo;
    return nullptr;
}

// Null for a memo that was not opened here, which callers use as the test for whether a memo is a
// script tab of this editor.
kx::TProjectItem* ScriptEditor::itemOf(const CodeMemo* memo) const
{
    for (const auto& e : m_entries)
        if (e->memo == memo)
            return e->item;
    return nullptr;
}

// The root item is shown by its caption, others by their path.
QString ScriptEditor::captionOf(kx::TProjectItem* item)
{
    return item->GetRoot() == item ? item->Caption : item->GetPath();
}

// Tries three sources in turn: the assigned file, the file named after the language, and the
// built-in scheme. If "my.sch" is assigned to DelphiScript but missing, "delphiscript.sch" is
// read, and failing that the built-in scheme is used. The INI file is opened on each call, so a
// changed assignment counts for the next memo.
SyntaxScheme ScriptEditor::schemeFor(const QString& language) const
{
    QString file = SchemeStore::defaultFileName(language);
    try {
        const IniFile ini(SettingsStore::defaultIniFileName(m_form.settings().fileName()));
        file = assignedScheme(ini, language);
    } catch (const std::exception&) {
        // An unreadable INI file leaves the installed assignment.
    }
    LoadedScheme loaded = m_store.load(file, language);
    // An empty path is the sign that nothing was read. The name is compared so that the same
    // missing file is not looked up twice.
    if (loaded.path.isEmpty() && file != SchemeStore::defaultFileName(language))
        loaded = m_store.load(SchemeStore::defaultFileName(language), language);
    if (loaded.path.isEmpty())
        loaded.scheme = SchemeStore::defaultScheme(language);
    return loaded.scheme;
}

// The memo gets its text and marks before any signal is connected, so that filling it neither
// marks the item modified nor rewrites its breakpoints. Callers check memoFor first; a second call
// for the same item would make a second entry.
CodeMemo* ScriptEditor::createMemo(kx::TProjectItem* item)
{
    auto* memo = new CodeMemo(m_form.documents());
    // The application's language, even when no front-end for it is installed.
    memo->setScheme(m_options.withFont(schemeFor(item->rootLanguage())));
    m_options.applyTo(*memo);
    // An item without a designer starts with an empty memo.
    memo->setText(item->Designer ? item->Designer->scripter().scriptText() : QString());
    memo->setModified(false);
    // Without this, the first Undo would take back the loading of the text and leave the memo
    // empty.
    memo->SendScintilla(QsciScintillaBase::SCI_EMPTYUNDOBUFFER);
    auto entry = std::make_unique<Entry>();
    entry->item = item;
    entry->memo = memo;
    // A plain pointer kept for comparison only: when the destroyed handler runs, the guarded
    // pointer may already be null.
    entry->identity = memo;
    if (item->BreakPoints) {
        for (int i = 0; i < item->BreakPoints->count(); ++i) {
            kx::TBreakPoint* bp = item->BreakPoints->GetItems(i);
            const int id = memo->addBreakpoint(bp->Line, bp->Enabled);
            // An id of 0 means that no mark was made, so there is nothing to map.
            if (id)
                entry->breakpoints.insert(id, bp);
        }
    }
    // The entry must be in the list before addTab: the first tab of an empty tab widget becomes
    // current at once, and currentDocumentChanged then looks up the memo's item.
    m_entries.push_back(std::move(entry));
    memo->setProperty("vmoItemId", item->itemId());
    item->Memo = memo;

    // Only the first edit after a save sets the flag and updates the actions; later ones find
    // Modified already set.
    connect(memo, &QsciScintilla::textChanged, this, [this, memo] {
        if (kx::TProjectItem* it = itemOf(memo); it && !it->Modified) {
            it->Modified = true;
            m_form.updateActions();
        }
    });
    // Text selected or changed by a command (find, undo, the debugger) changes what Copy, Cut
    // and Undo may do.
    connect(memo, &QsciScintilla::selectionChanged, &m_form, &TIDEForm::scheduleUpdate);
    connect(memo, &QsciScintilla::textChanged, &m_form, &TIDEForm::scheduleUpdate);
    connect(memo, &CodeMemo::breakpointsChanged, this, [this, memo] {
        if (Entry* e = entryOf(memo)) {
            syncBreakpoints(*e);
            emit breakpointsEdited(e->item);
        }
    });
    connect(memo, &CodeMemo::gutterClicked, this, [this, memo](int line, Qt::KeyboardModifiers) { toggleBreakpoint(memo, line); });
    connectCommands(memo);
    memo->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(memo, &QWidget::customContextMenuRequested, this, [this, memo](const QPoint& at) {
        popupMenu(memo)->popup(memo->mapToGlobal(at));
    });
    // QWidget announces its end when only the QWidget is left of the memo: compare identities,
    // never cast to the memo.
    connect(memo, &QObject::destroyed, this, [this](QObject* gone) {
        std::erase_if(m_entries, [gone](const std::unique_ptr<Entry>& e) { return e->memo.isNull() || e->identity == gone; });
    });
    m_form.documents()->addTab(memo, captionOf(item));
    emit memoOpened(item, memo);
    return memo;
}

// Null for no item or an item without a script. An open script is reused and brought to the front,
// so its unsaved text stays.
CodeMemo* ScriptEditor::openScript(kx::TProjectItem* item)
{
    if (!item || !item->hasScript())
        return nullptr;
    CodeMemo* memo = memoFor(item);
    if (!memo)
        memo = createMemo(item);
    m_form.documents()->setCurrentWidget(memo);
    return memo;
}

// The mark in the memo changes first, and syncBreakpoints then derives the item's list from the
// marks. A memo without an entry is left untouched.
void ScriptEditor::toggleBreakpoint(CodeMemo* memo, int line)
{
    Entry* e = entryOf(memo);
    if (!e)
        return;
    if (memo->hasBreakpoint(line))
        memo->removeBreakpoint(line);
    else
        memo->addBreakpoint(line, true);
    syncBreakpoints(*e);
    emit breakpointsEdited(e->item);
}

// The opposite direction of syncBreakpoints: here the item's list is the source and the memo's
// marks are rebuilt from it. The new marks have ids of their own, so the old map is emptied along
// with the old marks.
void ScriptEditor::showBreakpoints(kx::TProjectItem* item)
{
    Entry* e = entryOf(item);
    if (!e || !e->memo || !item->BreakPoints)
        return;
    e->memo->clearBreakpoints();
    e->breakpoints.clear();
    for (int i = 0; i < item->BreakPoints->count(); ++i) {
        kx::TBreakPoint* bp = item->BreakPoints->GetItems(i);
        if (const int id = e->memo->addBreakpoint(bp->Line, bp->Enabled))
            e->breakpoints.insert(id, bp);
    }
}

// The item's breakpoints become the memo's marks: a mark keeps the breakpoint it came from
// (with its condition and pass count), a new mark gets a new breakpoint that stops.
void ScriptEditor::syncBreakpoints(Entry& e)
{
    if (!e.item || !e.memo || !e.item->BreakPoints)
        return;
    kx::TBreakPoints& list = *e.item->BreakPoints;
    const QList<CodeMemo::BreakpointMark> marks = e.memo->breakpoints();
    QHash<int, QPointer<kx::TBreakPoint>> kept;
    QSet<kx::TBreakPoint*> used;
    QSet<kx::TBreakPoint*> claimed;
    for (const CodeMemo::BreakpointMark& m : marks)
        if (kx::TBreakPoint* bp = e.breakpoints.value(m.id))
            claimed.insert(bp);
    for (const CodeMemo::BreakpointMark& m : marks) {
        // Null for a new mark, and also for a known mark whose breakpoint has since been deleted.
        kx::TBreakPoint* bp = e.breakpoints.value(m.id);
        // A mark made for a breakpoint the item already has (with its condition) keeps it.
        if (kx::TBreakPoint* same = bp ? nullptr : list.BreakPointByLine(m.line); same && !claimed.contains(same) && !used.contains(same))
            bp = same;
        if (!bp) {
            bp = qobject_cast<kx::TBreakPoint*>(list.add());
            if (!bp)
                continue;
            bp->Break = true;
        }
        // Only line and enabled state come from the mark; the other properties of a reused
        // breakpoint stay as they were.
        bp->Line = m.line;
        bp->Enabled = m.enabled;
        kept.insert(m.id, bp);
        used.insert(bp);
    }
    list.beginUpdate();
    // Backwards, so that a removal does not shift the indexes still to be visited. Any breakpoint
    // that no mark uses is dropped.
    for (int i = list.count() - 1; i >= 0; --i)
        if (!used.contains(list.GetItems(i)))
            list.remove(i);
    // Stored in line order, as the debugger reads them.
    for (int i = 0; i < marks.size(); ++i) {
        // Going upwards, places 0 to i - 1 are already final when i is set, so a move to i cannot
        // disturb them.
        kx::TBreakPoint* bp = kept.value(marks[i].id);
        if (bp && bp->index() != i)
            bp->setIndex(i);
    }
    list.endUpdate();
    e.breakpoints = kept;
}

// The text is written only if the memo was changed, and clearing the flag keeps the next save from
// writing it again. Breakpoints are synced every time, since they can change without the text.
void ScriptEditor::storeInItem(kx::TProjectItem* item)
{
    Entry* e = entryOf(item);
    if (!e)
        return;
    if (item->Designer && e->memo->isModified()) {
        item->Designer->scripter().setScriptText(e->memo->text());
        e->memo->setModified(false);
    }
    syncBreakpoints(*e);
}

// Stores nothing itself: text that must survive has to go through storeInItem first. The signal
// goes out while the memo is still alive, so that listeners can let go of it.
void ScriptEditor::closeMemo(kx::TProjectItem* item)
{
    Entry* e = entryOf(item);
    if (!e)
        return;
    CodeMemo* memo = e->memo;
    emit memoClosing(item, memo);
    // Cleared only if it still points to this memo, so that a link to another one is kept.
    if (item->Memo == memo)
        item->Memo = nullptr;
    // After this line e is dangling as well and must not be used.
    delete memo; // the destroyed handler drops the entry
}

bool ScriptEditor::itemOpened(kx::TProjectItem* item, bool showDesigner)
{
    if (!item || !item->hasScript())
        return false;
    CodeMemo* memo = memoFor(item);
    if (!memo)
        memo = createMemo(item);
    // The script comes to the front unless the designer was asked for and the item has a form to
    // show; without a form the script is shown even then.
    if (!showDesigner || !item->hasForm())
        m_form.documents()->setCurrentWidget(memo);
    return true;
}

void ScriptEditor::itemSaving(kx::TProjectItem* item)
{
    // The item has to hold the memo's text and marks before it is written out.
    storeInItem(item);
}

void ScriptEditor::itemClosing(kx::TProjectItem* item)
{
    closeMemo(item);
}

void ScriptEditor::itemDeleting(kx::TProjectItem* item)
{
    closeMemo(item);
}

// The status shows only the memo in front, so its name changes only if that is the renamed one;
// the tab text changes in any case.
void ScriptEditor::itemRenamed(kx::TProjectItem* item)
{
    if (CodeMemo* memo = memoFor(item)) {
        if (m_form.documents()->currentWidget() == memo)
            m_status->setName(item->Name);
        const int index = m_form.documents()->indexOf(memo);
        if (index >= 0)
            m_form.documents()->setTabText(index, captionOf(item));
    }
}

// With keepLoaded the open memo passes to the new item with its text and undo history; otherwise,
// or without a new item, it closes.
void ScriptEditor::itemMoved(kx::TProjectItem* oldItem, kx::TProjectItem* newItem, bool keepLoaded)
{
    Entry* e = entryOf(oldItem);
    if (!e)
        return;
    if (!keepLoaded || !newItem) {
        closeMemo(oldItem);
        return;
    }
    e->item = newItem;
    // If the old map stayed, the marks would keep the old item's breakpoints and the sync below
    // would remove all those of the new item.
    e->breakpoints.clear(); // the new item has breakpoints of its own
    if (oldItem->Memo == e->memo)
        oldItem->Memo = nullptr;
    newItem->Memo = e->memo;
    e->memo->setProperty("vmoItemId", newItem->itemId());
    // With the map empty, marks find the new item's breakpoints by line and so keep their
    // conditions; a mark without a match gets a new breakpoint, and a breakpoint without a mark is
    // removed.
    syncBreakpoints(*e);
    // Finds the memo through the new item, so it must come after the entry has been switched over.
    itemRenamed(newItem);
}

bool ScriptEditor::showScript(kx::TProjectItem* item)
{
    return openScript(item) != nullptr;
}

// Opens the script if needed. A negative line or column is raised to 0, so an error without a
// position leads to the start of the text.
void ScriptEditor::showErrorLine(kx::TProjectItem* item, int line, int column)
{
    CodeMemo* memo = openScript(item);
    if (!memo)
        return;
    memo->jumpTo(std::max(0, line), std::max(0, column));
    memo->showErrorLine(std::max(0, line));
    memo->setFocus();
}

ScriptEditor* installScriptEditor(TIDEForm& form)
{
    // The form is the editor's parent and deletes it; the returned pointer is not for the caller
    // to delete.
    auto* editor = new ScriptEditor(form);
    form.addItemListener(editor);
    return editor;
}

} // namespace vmo::ide
