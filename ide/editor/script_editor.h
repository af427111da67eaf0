#pragma once
// The script editor part of the environment: one CodeMemo tab in the main window's document
// area per item with a script. The memo's text goes into the item's scripter when the item
// saves; its breakpoint marks are the item's breakpoints (kept in step with every edit, so the
// debugger and the saved debug information see the lines the user sees); a failed syntax
// check marks its line. Other parts reach a script through memoFor/openScript and learn of
// new memos through memoOpened (the debugger windows hang their marks and hover hook there).

#include "ide/editor/code_memo.h"
#include "ide/editor/editor_options.h"
#include "ide/editor/scheme_store.h"
#include "ide/shell/item_listener.h"

#include <QHash>
#include <QObject>
#include <QPointer>

#include <memory>

class QMenu;

namespace vmo::kx {
class TProjectItem;
class TBreakPoint;
}

namespace vmo::ide {

class CodeNavigator;
class EditorStatus;
class FindDialog;
class MemoPrinting;
class TIDEForm;

class ScriptEditor : public QObject, public IdeItemListener {
    Q_OBJECT
public:
    explicit ScriptEditor(TIDEForm& form, SchemeStore store = SchemeStore());
    ~ScriptEditor() override;

    // The memo of an item; null when its script is not open.
    CodeMemo* memoFor(const kx::TProjectItem* item) const;
    // The item a memo shows.
    kx::TProjectItem* itemOf(const CodeMemo* memo) const;
    // Opens the item's script in a tab (or finds its tab) and brings it forward; null for an
    // item without a script.
    CodeMemo* openScript(kx::TProjectItem* item);
    // The scheme for a script language: the file assigned in the environment's INI file
    // (section "Language syntax"), else the language's installed scheme.
    SyntaxScheme schemeFor(const QString& language) const;
    const SchemeStore& schemes() const { return m_store; }
    // The navigator tool window's list ("CodeNavigator"): it follows the memo in front.
    CodeNavigator* navigator() const { return m_navigator; }
    // Writes the memo's text into the item's scripter and its marks into the item's
    // breakpoints.
    void storeInItem(kx::TProjectItem* item);

    // ---- the editor's commands (menus and keys; they act on the memo in front) ----
    CodeMemo* currentMemo() const;
    // The find and replace window (created on first use).
    FindDialog* findDialog();
    // File > "&Печать" and "Настройка печати..." (the printer is kept between prints).
    MemoPrinting& printing();
    // Prints the current item's script through the print dialog; the pages printed.
    int printCurrent();
    // Asks for a line number and goes there; false when cancelled or out of range.
    bool goToLine(CodeMemo* memo);
    // The names the member list offers at a memo's caret: after "X.Y." the members of what
    // that names (member_scope.h), else the properties of the item's class and of its form's
    // class, then their methods.
    QStringList memberNames(CodeMemo* memo) const;
    void showMemberList(CodeMemo* memo);
    void showTemplateList(CodeMemo* memo);
    // Expands the template of that name of the memo's language; false when there is none.
    bool expandTemplate(CodeMemo* memo, const QString& name);
    void toggleBreakpointAtCaret(CodeMemo* memo);
    // The item's breakpoints were changed elsewhere (the breakpoint list): the marks follow.
    void showBreakpoints(kx::TProjectItem* item);
    // The memo's pop-up menu ("EditorPopupMenu"), its entries set for the caret line.
    QMenu* popupMenu(CodeMemo* memo);
    // The syntax schemes dialog (Tools > "Схемы синтаксиса", the memo's "Синтаксис...");
    // true when assignments were written.
    bool showSyntaxSetup();
    // Every open memo takes its language's scheme again.
    void reapplySchemes();
    // The editor's options (pages 3 and 4 of the options dialog); applyOptions gives every
    // open memo what they say now.
    EditorOptions& options() { return m_options; }
    void applyOptions();
    // The memo's "Настройки...": the options dialog with the editor's pages only.
    void showOptions();
    // The status bar's panels of the memo in front.
    EditorStatus* status() const { return m_status; }

    // IdeItemListener
    bool itemOpened(kx::TProjectItem* item, bool showDesigner) override;
    void itemSaving(kx::TProjectItem* item) override;
    void itemClosing(kx::TProjectItem* item) override;
    void itemDeleting(kx::TProjectItem* item) override;
    void itemRenamed(kx::TProjectItem* item) override;
    void itemMoved(kx::TProjectItem* oldItem, kx::TProjectItem* newItem, bool keepLoaded) override;
    bool showScript(kx::TProjectItem* item) override;
    void showErrorLine(kx::TProjectItem* item, int line, int column) override;

signals:
    void memoOpened(kx::TProjectItem* item, vmo::ide::CodeMemo* memo);
    void memoClosing(kx::TProjectItem* item, vmo::ide::CodeMemo* memo);
    // The user changed the item's breakpoints in the memo (they are in the item already).
    void breakpointsEdited(kx::TProjectItem* item);
    // The memo menu's "Свойства..." of a breakpoint (the breakpoint list opens its dialog).
    void breakpointPropertiesRequested(kx::TProjectItem* item, int line);

private:
    struct Entry {
        QPointer<kx::TProjectItem> item;
        QPointer<CodeMemo> memo;
        const QObject* identity = nullptr; // the memo as a QObject, compared while it is destroyed
        QHash<int, QPointer<kx::TBreakPoint>> breakpoints; // memo mark id → item breakpoint
    };
    Entry* entryOf(const kx::TProjectItem* item);
    Entry* entryOf(const CodeMemo* memo);
    CodeMemo* createMemo(kx::TProjectItem* item);
    void closeMemo(kx::TProjectItem* item);
    void syncBreakpoints(Entry& entry);
    void toggleBreakpoint(CodeMemo* memo, int line);
    static QString captionOf(kx::TProjectItem* item);

    void currentDocumentChanged();
    void installCommands();
    void connectCommands(CodeMemo* memo);

    TIDEForm& m_form;
    SchemeStore m_store;
    CodeNavigator* m_navigator = nullptr;
    FindDialog* m_findDialog = nullptr;
    std::unique_ptr<MemoPrinting> m_printing;
    EditorOptions m_options;
    EditorStatus* m_status = nullptr;
    QMenu* m_popup = nullptr;
    std::vector<std::unique_ptr<Entry>> m_entries;
};

// Installs the script editor into the main window (owned by it); the editor.
ScriptEditor* installScriptEditor(TIDEForm& form);

} // namespace vmo::ide
