#pragma once
// The debugger in VelmoraIDE's main window: "Пуск" saves the application and starts the
// loader on its file; the debugger core (TDebugManager) finds the new process in the
// socket folder and attaches; its nodes are bound to the open items, which are locked
// (editor read-only with the debug caption, designers read-only) while attached. A break
// opens the item, marks the execution point, fills the call stack and evaluates the
// watches; the step commands resume. The tool windows (watches, breakpoints, running
// applications, evaluate, call stack) and the message log's debug output hang here.
//
// Everything a test or another part needs is public: the break state, the windows, the
// process starter and the dialog runner can be replaced.

#include "ide/debugger/debug_manager.h"
#include "ide/shell/item_listener.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>

#include <functional>

class QDialog;
class QPoint;

namespace vmo::kx {
class TProjectItem;
class TRootItem;
}

namespace vmo::ide {

class CodeMemo;
class EvaluationWait;
class FormDesignerPart;
class ScriptEditor;
class TBPListForm;
class TCallStackForm;
class TDebuggerView;
class TEvalForm;
class TIDEForm;
class TWatchListForm;

class DebuggerPart : public QObject, public IdeItemListener {
    Q_OBJECT
public:
    DebuggerPart(TIDEForm& form, ScriptEditor& editor, FormDesignerPart* designer);
    ~DebuggerPart() override;

    TIDEForm& form() const { return m_form; }
    ScriptEditor& editor() const { return m_editor; }
    TDebugManager& manager() const { return *m_manager; }
    TWatchListForm* watchList() const;
    TBPListForm* breakpointList() const;
    TDebuggerView* debuggerView() const;
    TEvalForm* evalForm() const;
    TCallStackForm* callStack() const;
    // How evaluations wait (painting on, input held, "Отмена" in the status bar).
    EvaluationWait* evaluationWait() const { return m_evaluationWait; }

    // ---- the break state ----
    bool Stopped() const;
    TDebugAppNode* BreakNode() const { return m_breakNode.data(); }
    int BreakLine = -1;   // 0-based line of the execution point, -1 when none
    int BreakColumn = -1; // 0-based
    bool BreakIsError = false;
    int ErrorAction = eaReturnError;

    // ---- the main window's handlers of the core's events ----
    void DebugNodeAdded(TDebugAppNode* node);
    void DebugNodeRemoved(TDebugAppNode* node);
    void DebugBreak(TDebugAppNode* node, int reason, const TDebugError* error);
    void EvaluateWatches(TDebugAppNode* node);
    void DebugOutput(const QString& text);

    // ---- operations ----
    // Binds the node when it is not bound yet (load: open the application and load the item).
    bool BindDebugNode(TDebugAppNode* node, bool load);
    // A bound node not yet attached: the item is debug-locked with its editor and designers.
    void AttachNode(TDebugAppNode* node);
    // Lets the item's nodes go: their breakpoints are removed from the applications (a
    // break in one of them is continued); the children likewise.
    void DetachItem(kx::TProjectItem* item);
    void ClearBreakState();
    void ResumeBreak(int action, int errorAction);

    // ---- commands ----
    // "Пуск": continues a break, else saves and starts the loader (attached unless
    // withoutDebugging). False when nothing was started or continued.
    bool DebugRunExecute(bool withoutDebugging = false);
    // 1 step over, 2 step into, 3 step out, 4 abort, anything else continue.
    void DebugStepExecute(int tag);
    // Ends the debugged application: the break (if any) is aborted, the process is asked to
    // end and killed when it does not within a few seconds.
    void DebugTerminate();
    void ShowExecutionPoint();

    // ---- the breakpoints and watches of an item ----
    // Sends the item's breakpoints to every node attached to it (what was removed is
    // cleared there) and stores them; breakpoints on lines without code move to the next
    // line with code, or go with a message when there is none.
    void BreakpointsChanged(kx::TProjectItem* item);
    // Writes the item's breakpoints and watches when the environment keeps debug information.
    void StoreDebugInfo(kx::TProjectItem* item);
    // The watch's text in the break (its format and digits applied); empty when not stopped.
    QString EvaluateWatch(const QString& expression, int format, int digits);
    // The hover evaluation of the editor (the text shown, or empty when nothing is shown).
    QString HoverText(CodeMemo* memo, int line, int column);

    // ---- what tests and the program may replace ----
    // The loader program; default: $VELMORA_LOADER, else "velmora" beside the environment,
    // else the build tree's loader, else "velmora" on the PATH.
    QString LoaderPath;
    // Starts a detached process; gives its pid (0 when it failed).
    std::function<qint64(const QString& program, const QStringList& arguments, bool withoutDebugging)> StartProcess;
    // Runs a dialog modally; its result.
    std::function<int(QDialog& dialog)> ExecDialog;
    // The processes "Пуск" started, in order.
    QList<qint64> StartedProcesses;

    static QString defaultLoaderPath();

    // IdeItemListener
    bool itemOpened(kx::TProjectItem* item, bool showDesigner) override;
    void itemSaving(kx::TProjectItem* item) override;
    void itemClosing(kx::TProjectItem* item) override;
    void itemDeleting(kx::TProjectItem* item) override;
    void projectsChanged() override;
    void environmentClosed() override;

    // Whether a node was let go by DetachItem (it is not bound again by itself).
    bool isDetached(const TDebugAppNode* node) const;
    // Binds and attaches a node the user asks for (the debugger view's "open"), detached or not.
    void AttachOnRequest(TDebugAppNode* node);

signals:
    // A break was shown (the execution point is in the editor).
    void breakShown();
    void breakCleared();

private:
    void installActions();
    // Runs a command with the debugger disconnected (connected again after it, when it was).
    void withDebuggerOff(const std::function<void()>& command);
    void installToolWindows();
    void connectMemo(kx::TProjectItem* item, CodeMemo* memo);
    void lockItem(kx::TProjectItem* item, bool on);
    // DetachItem without the refresh of the commands.
    void detachTree(kx::TProjectItem* item);
    void handleBreak(TDebugAppNode* node, const TDebugError* error);
    void showPoint(kx::TProjectItem* item, int line, int column, bool error);
    void bindUnboundNodes();
    QList<TDebugAppNode*> nodesOf(kx::TProjectItem* item) const;
    kx::TProjectItem* itemOfCurrentTab() const;

    TIDEForm& m_form;
    ScriptEditor& m_editor;
    QPointer<FormDesignerPart> m_designer;
    TDebugManager* m_manager;
    // The windows live in dock widgets of the main window, which may go before the part.
    QPointer<TWatchListForm> m_watches;
    QPointer<TBPListForm> m_breakpoints;
    QPointer<TDebuggerView> m_view;
    QPointer<TEvalForm> m_eval;
    QPointer<TCallStackForm> m_stack;
    EvaluationWait* m_evaluationWait = nullptr;
    QPointer<TDebugAppNode> m_breakNode;
    QString m_lastHint;
    // The lines last sent for an item's breakpoints (to clear what went).
    QHash<const kx::TProjectItem*, QSet<int>> m_sentLines;
    // Nodes DetachItem let go; a detached file node stands for its whole application.
    QList<QPointer<TDebugAppNode>> m_detached;
    bool m_presenting = false;
};

class SettingsStore;

// The debugger's options (DebugOptions) in the environment's settings, and their page
// "Отладчик" in the options dialog (installed with the debugger).
void loadDebugOptions(const SettingsStore& store);
void saveDebugOptions(SettingsStore& store);
void installDebugOptionsPage(TIDEForm& form);

// Installs the debugger into the main window (owned by it).
DebuggerPart* installDebuggerWindows(TIDEForm& form, ScriptEditor& editor, FormDesignerPart* designer);

} // namespace vmo::ide
