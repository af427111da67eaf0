/*
 * Joins the debugger core, a TDebugManager, to the editor, the designer and the tool windows. The
 * manager reports through callbacks: a new node is bound to a project item and attached, which
 * locks that item's editor; a break fills the call stack and shows the line, and the stopped state
 * is set once the watches have their values; a removed node undoes the lock. m_breakNode is the
 * one break on show, and ClearBreakState wipes everything that belongs to it. Breakpoint edits go
 * to the running nodes first and then to storage. The callbacks must be set before Connect and
 * taken off before Disconnect.
 */
#include "ide/debugger/windows/debugger_part.h"

#include "ide/debugger/debug_options.h"
#include "ide/debugger/value_format.h"
#include "ide/debugger/windows/debug_windows.h"
#include "ide/debugger/windows/evaluation_wait.h"
#include "ide/designer/part/form_designer_part.h"
#include "ide/editor/code_memo.h"
#include "ide/editor/script_editor.h"
#include "ide/shell/ide_form.h"
#include "ide/shell/message_log.h"

#include "framework/project/debug_info.h"
#include "framework/project/project_item.h"
#include "framework/project/projects.h"
#include "framework/project/root_item.h"
#include "framework/project/storage_lock.h"

#include "platform/base/prompter.h"
#include "platform/script/frontend.h"

#include <QComboBox>
#include <QCryptographicHash>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>

#include <csignal>
#include <stdexcept>
#include <sys/types.h>

namespace vmo::ide {

namespace {

// The debug caption of a locked editor tab.
QString debugCaption(kx::TProjectItem* item)
{
    return item->GetPath() + QCoreApplication::translate("vmo::ide::DebuggerPart", " - [отладка]");
}

// How long a started loader holds its start for the debugger to attach (breakpoints in
// main blocks and creation handlers are then in place).
constexpr int AttachWaitMs = 5000;
// How long an application asked to end gets before it is killed.
constexpr int TerminateGraceMs = 3000;

// A line with nothing to run: blank, or a whole-line comment.
bool lineWithoutCode(const QString& text, const QString& commentMarker)
{
    // Judges one line by its text alone, without knowing whether it lies inside a comment that
    // began on an earlier line. Besides the language's own marker it accepts the common comment
    // forms whatever the language is.
    const QString t = text.trimmed();
    if (t.isEmpty())
        return true;
    if (!commentMarker.isEmpty() && t.startsWith(commentMarker))
        return true;
    if (t.startsWith(QLatin1String("//")))
        return true;
    if ((t.startsWith(u'{') && t.endsWith(u'}')) || (t.startsWith(QLatin1String("(*")) && t.endsWith(QLatin1String("*)")))
        || (t.startsWith(QLatin1String("/*")) && t.endsWith(QLatin1String("*/"))))
        return true;
    // "rem" opens a comment only where the language's marker is the apostrophe; elsewhere it may
    // be an ordinary name. Case is ignored, so "REM init" counts too.
    return t.startsWith(QLatin1String("rem "), Qt::CaseInsensitive) && commentMarker == QLatin1String("'");
}

} // namespace

QString DebuggerPart::defaultLoaderPath()
{
    // The environment variable wins and is used as given. After it come the loader beside this
    // program, the one at the relative hosts path and the search path. If none is found the bare
    // name is returned, so the result is never empty and the failure shows when the process is
    // started.
    const QString env = qEnvironmentVariable("VELMORA_LOADER");
    if (!env.isEmpty())
        return env;
    const QDir here(QCoreApplication::applicationDirPath());
    for (const QString& candidate : { here.filePath(QStringLiteral("velmora")), here.filePath(QStringLiteral("../../hosts/loader/velmora")) })
        if (QFileInfo(candidate).isExecutable())
            return QDir::cleanPath(candidate);
    const QString found = QStandardPaths::findExecutable(QStringLiteral("velmora"));
    return found.isEmpty() ? QStringLiteral("velmora") : found;
}

DebuggerPart::DebuggerPart(TIDEForm& form, ScriptEditor& editor, FormDesignerPart* designer)
    : QObject(&form), m_form(form), m_editor(editor), m_designer(designer), m_manager(new TDebugManager(this))
{
    setObjectName(QStringLiteral("DebuggerPart"));
    StartProcess = [this](const QString& program, const QStringList& arguments, bool withoutDebugging) -> qint64 {
        QProcess p;
        p.setProgram(program);
        p.setArguments(arguments);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The start is held only while the manager is connected. Otherwise nothing would attach
        // and the application could sit out the 5000 ms for no gain.
        if (withoutDebugging)
            env.insert(QStringLiteral("VELMORA_DEBUG_AGENT"), QStringLiteral("0"));
        else if (m_manager->Connected())
            env.insert(QStringLiteral("VELMORA_DEBUG_WAIT"), QString::number(AttachWaitMs));
        p.setProcessEnvironment(env);
        // DebugRunExecute passes the project file as the first argument, so the application starts
        // in its project's directory.
        if (!arguments.isEmpty())
            p.setWorkingDirectory(QFileInfo(arguments.front()).absolutePath());
        qint64 pid = 0;
        // The process is detached: it outlives the local QProcess and this environment, and the
        // pid is all that is kept of it. 0 stands for a failed start.
        return p.startDetached(&pid) ? pid : 0;
    };
    ExecDialog = [](QDialog& dialog) { return dialog.exec(); };

    TDebugManager& m = *m_manager;
    m.StoreDebugInfo = m_form.options().StoreDebugInfo;
    // A failure goes to the log and comes back as null, so no standard exception from opening a
    // project travels up into the manager.
    m.OpenProjectFile = [this](const QString& file) -> kx::TRootItem* {
        // Nothing is opened while the environment closes its applications.
        if (m_form.closing())
            return nullptr;
        try {
            return m_form.OpenProjectFile(file);
        } catch (const std::exception& e) {
            DebugOutput(QString::fromUtf8(e.what()));
            return nullptr;
        }
    };
    m.OnAddNode = [this](TDebugAppNode* node) { DebugNodeAdded(node); };
    m.OnRemoveNode = [this](TDebugAppNode* node) { DebugNodeRemoved(node); };
    m.OnBreak = [this](TDebugAppNode* node, int reason, const TDebugError* error) { DebugBreak(node, reason, error); };
    m.OnUpdateWatches = [this](TDebugAppNode* node) { EvaluateWatches(node); };
    m.OnLogMessage = [this](const QString& text) { DebugOutput(text); };
    m_evaluationWait = new EvaluationWait(m_form, m);
    m.EvaluationWait = [this](const std::function<bool()>& done, int timeoutMs, const QString& expression) {
        return m_evaluationWait->wait(done, timeoutMs, expression);
    };

    installToolWindows();
    installActions();
    installDebugOptionsPage(m_form);
    connect(&m_editor, &ScriptEditor::memoOpened, this, &DebuggerPart::connectMemo);
    connect(&m_editor, &ScriptEditor::breakpointsEdited, this, [this](kx::TProjectItem* item) { BreakpointsChanged(item); });
    connect(&m_editor, &ScriptEditor::breakpointPropertiesRequested, this,
        [this](kx::TProjectItem* item, int line) { breakpointList()->PropertiesOfLine(item, line); });
    connect(m_form.documents(), &QTabWidget::currentChanged, this, [this] {
        // A tab without a script memo gives no item, and the lists then keep what they show.
        kx::TProjectItem* item = itemOfCurrentTab();
        if (!item)
            return;
        // Windows not made yet show the current item when they are.
        if (m_breakpoints)
            m_breakpoints->ShowItem(item);
        // During a stop the watches stay with the item they show, so looking through other tabs
        // does not take the values away.
        if (!Stopped() && m_watches)
            m_watches->ShowItem(item);
    });
    m_form.addStateContributor([this](IdeState& s) {
        s.debuggerConnected = m_manager->Connected();
        s.stopped = Stopped();
    });
    m_form.addItemListener(this);
    // Comes last: nodes may be reported from here on, and their handlers use the tree, the windows
    // and the actions set up above.
    m.Connect();
}

DebuggerPart::~DebuggerPart()
{
    // The part goes with the main window, before or after the tool windows (their docks move
    // among the window's children as they are raised): nothing of theirs may call back into
    // it now (the main window itself is half destroyed here).
    if (m_watches)
        m_watches->list()->disconnect();
    if (m_breakpoints)
        m_breakpoints->list()->disconnect();
    if (m_view)
        m_view->tree()->disconnect();
    if (m_stack)
        m_stack->list()->disconnect();
    TDebugManager& m = *m_manager;
    // The callbacks go before the manager disconnects, so nodes it may drop on the way cannot
    // reach DebugNodeRemoved, which would write to windows that may already be gone.
    m.OnAddNode = nullptr;
    m.OnRemoveNode = nullptr;
    m.OnBreak = nullptr;
    m.OnUpdateWatches = nullptr;
    m.OnLogMessage = nullptr;
    m.OpenProjectFile = nullptr;
    m.EvaluationWait = nullptr;
    m.Disconnect();
}

TWatchListForm* DebuggerPart::watchList() const
{
    // Asking for the content makes the window on first use; the creating lambda registered in
    // installToolWindows sets m_watches as a side effect. The member must therefore be read after
    // this call. The breakpoint, evaluate and call stack getters work the same way.
    m_form.toolWindows().content(QStringLiteral("WatchListForm"));
    return m_watches;
}
TBPListForm* DebuggerPart::breakpointList() const
{
    m_form.toolWindows().content(QStringLiteral("BPListForm"));
    return m_breakpoints;
}
TDebuggerView* DebuggerPart::debuggerView() const
{
    return m_view;
}
TEvalForm* DebuggerPart::evalForm() const
{
    m_form.toolWindows().content(QStringLiteral("EvalForm"));
    return m_eval;
}
TCallStackForm* DebuggerPart::callStack() const
{
    m_form.toolWindows().content(QStringLiteral("CallStackForm"));
    return m_stack;
}

bool DebuggerPart::Stopped() const
{
    // EvaluateWatches sets this flag as its last step and ClearBreakState drops it. Early in a
    // break m_breakNode is already set while this is still false, so code that has to release a
    // break at any stage tests both.
    return m_form.Stopped;
}

void DebuggerPart::installToolWindows()
{
    // This window is made at once, unlike the others, because DebugNodeAdded and DebugNodeRemoved
    // write to it without a check.
    m_view = new TDebuggerView(*this, &m_form);
    ToolWindows& w = m_form.toolWindows();
    // Pages of the log's stack below the documents, in this order after the log, which stays
    // in front; the evaluate window joins them when first asked for. Their contents are made
    // when first shown or needed; the lists then show what the documents' tabs show.
    const QString stack = QStringLiteral("debug");
    w.addLater(QStringLiteral("CallStackForm"), QT_TRANSLATE_NOOP("IdeToolWindows", "Очередь вызовов"),
        [this] { return m_stack = new TCallStackForm(*this, &m_form); }, { Qt::BottomDockWidgetArea, stack, true });
    w.addLater(QStringLiteral("WatchListForm"), QT_TRANSLATE_NOOP("IdeToolWindows", "Контрольные значения"),
        [this] {
            m_watches = new TWatchListForm(*this, &m_form);
            // A watch window first made during a stop begins with the item of the break, whose
            // values are the ones at hand. Otherwise it begins with the current tab's item.
            if (kx::TProjectItem* item = Stopped() && m_breakNode ? m_breakNode->Item.data() : itemOfCurrentTab())
                m_watches->ShowItem(item);
            return m_watches;
        },
        { Qt::BottomDockWidgetArea, stack, true });
    w.addLater(QStringLiteral("BPListForm"), QT_TRANSLATE_NOOP("IdeToolWindows", "Контрольные точки"),
        [this] {
            m_breakpoints = new TBPListForm(*this, &m_form);
            if (kx::TProjectItem* item = itemOfCurrentTab())
                m_breakpoints->ShowItem(item);
            return m_breakpoints;
        },
        { Qt::BottomDockWidgetArea, stack, true });
    w.addLater(QStringLiteral("EvalForm"), QT_TRANSLATE_NOOP("IdeToolWindows", "Вычисление выражений"),
        [this] { return m_eval = new TEvalForm(*this, &m_form); }, { Qt::BottomDockWidgetArea, stack, false });
    w.add(QStringLiteral("DebuggerView"), QT_TRANSLATE_NOOP("IdeToolWindows", "Выполняемые приложения"),
        m_view, { Qt::RightDockWidgetArea, QString(), true });
}

void DebuggerPart::installActions()
{
    const auto on = [this](const char* name, std::function<void()> handler) {
        m_form.setActionHandler(QString::fromLatin1(name), [this, handler] { m_form.guarded(handler); });
    };
    on("DebugRun", [this] { DebugRunExecute(false); });
    on("DebugStepOver", [this] { DebugStepExecute(1); });
    on("DebugStepIn", [this] { DebugStepExecute(2); });
    on("DebugStepOut", [this] { DebugStepExecute(3); });
    on("DebugStop", [this] { DebugStepExecute(4); });
    on("DebugRunToCursor", [] { });
    on("DebugShowExecutionPoint", [this] { ShowExecutionPoint(); });
    on("DebugAddWatch", [this] {
        TWatchListForm* watches = watchList();
        // The list may still follow another item, for example that of a break. It is moved to the
        // current item first, so the new watch lands there.
        watches->ShowItem(m_form.CurrentItem());
        watches->AddWatch();
    });
    on("DebugAddBreakPoint", [this] {
        TBPListForm* breakpoints = breakpointList();
        breakpoints->ShowItem(m_form.CurrentItem());
        breakpoints->AddAtCaret();
    });
    on("DebugEvaluate", [this] {
        m_form.toolWindows().showDockable(QStringLiteral("EvalForm"));
        TEvalForm* eval = evalForm();
        // The word under the caret is the first guess.
        if (CodeMemo* memo = m_editor.currentMemo()) {
            const HoverExpression e = memo->hoverExpression(memo->caretLine(), memo->caretColumn());
            if (!e.expression.isEmpty())
                eval->Expression->setEditText(e.expression);
        }
        eval->Expression->setFocus();
    });
    on("DebugMode", [this] {
        m_manager->SetConnected(!m_manager->Connected());
        // Without a connection the break can no longer be resumed from here, so everything on show
        // for it is cleared.
        if (!m_manager->Connected())
            ClearBreakState();
    });
    on("DebugRefresh", [this] { m_manager->Refresh(); });
    // The checks run with the debugger off, and it connects again afterwards when it was on.
    on("ProjectCheckSyntax", [this] { withDebuggerOff([this] { m_form.CheckSyntaxCommand(); }); });
    on("ProjectCheckAll", [this] { withDebuggerOff([this] { m_form.CheckAllCommand(); }); });
    on("DebugReset", [this] { DetachItem(m_form.CurrentProject()); });
    on("DebugCauseBreak", [this] {
        if (kx::TRootItem* root = m_form.CurrentProject())
            for (TDebugAppNode* node : nodesOf(root))
                node->CauseBreak();
    });
    on("ViewBreakPoints", [this] { m_form.toolWindows().showDockable(QStringLiteral("BPListForm")); });
    on("ViewWatches", [this] { m_form.toolWindows().showDockable(QStringLiteral("WatchListForm")); });
    on("ViewCallStack", [this] { m_form.toolWindows().showDockable(QStringLiteral("CallStackForm")); });
    on("ViewDebugProjects", [this] { m_form.toolWindows().showDockable(QStringLiteral("DebuggerView")); });

    // Two commands of this system: run without the debugger, and end the debugged application.
    ActionSpec plain;
    plain.name = QStringLiteral("DebugRunWithoutDebugging");
    plain.category = QStringLiteral("Debug");
    plain.caption = QT_TRANSLATE_NOOP("IdeActions", "Пуск без отладки");
    plain.shortcut = QStringLiteral("Shift+Ctrl+F9");
    plain.rule = Rule::Custom;
    // DebugRun continues a stopped application, but this command has no such second meaning and
    // would start another instance, so it is off during a stop.
    plain.custom = [](const IdeState& s) { return s.hasProject && s.projectCanRun && !s.stopped; };
    m_form.addIdeAction(plain, [this] { m_form.guarded([this] { DebugRunExecute(true); }); });
    ActionSpec end;
    end.name = QStringLiteral("DebugTerminate");
    end.category = QStringLiteral("Debug");
    end.caption = QT_TRANSLATE_NOOP("IdeActions", "Завершить приложение");
    end.shortcut = QStringLiteral("Shift+Ctrl+F2");
    end.rule = Rule::ProjectAttached;
    m_form.addIdeAction(end, [this] { m_form.guarded([this] { DebugTerminate(); }); });
}

void DebuggerPart::withDebuggerOff(const std::function<void()>& command)
{
    // The state at entry decides the end: the debugger connects again after success and after an
    // exception alike, but one the user had switched off stays off.
    const bool connected = m_manager->Connected();
    if (connected) {
        // Done before the disconnect, while the break's node can still lead to the editor marks
        // and watch values that have to be wiped.
        if (Stopped() || m_breakNode)
            ClearBreakState();
        m_manager->Disconnect();
    }
    try {
        command();
    } catch (...) {
        if (connected)
            m_manager->Connect();
        throw;
    }
    if (connected)
        m_manager->Connect();
}

kx::TProjectItem* DebuggerPart::itemOfCurrentTab() const
{
    // Tabs that hold something other than a script memo have no item here and give null.
    auto* memo = qobject_cast<CodeMemo*>(m_form.documents()->currentWidget());
    return memo ? m_editor.itemOf(memo) : nullptr;
}

QList<TDebugAppNode*> DebuggerPart::nodesOf(kx::TProjectItem* item) const
{
    // The item keeps its nodes as weak pointers; those already gone are left out. The result is a
    // separate list, so callers can loop over it while attaching or detaching changes the item's
    // own.
    QList<TDebugAppNode*> out;
    if (!item)
        return out;
    for (const QPointer<QObject>& p : item->DebugNodes)
        if (auto* node = qobject_cast<TDebugAppNode*>(p.data()))
            out << node;
    return out;
}

// ---- nodes ----

bool DebuggerPart::BindDebugNode(TDebugAppNode* node, bool load)
{
    if (!node)
        return false;
    // The option can change while the environment runs, so it is copied again before each bind.
    m_manager->StoreDebugInfo = m_form.options().StoreDebugInfo;
    try {
        // load is false when a node merely turns up, and true when the user asks for it or a stack
        // frame needs its item.
        return m_manager->BindDebugNode(node, load);
    } catch (const std::exception& e) {
        DebugOutput(QString::fromUtf8(e.what()));
    } catch (...) {
    }
    // Reached only after an exception. Binding may have got as far as setting the item, so the
    // node itself tells whether it can be used.
    return node->Item != nullptr;
}

void DebuggerPart::DebugNodeAdded(TDebugAppNode* node)
{
    // The row comes before the test for detached nodes, because it is the way for the user to
    // attach such a node again.
    m_view->AddNode(node);
    if (node->IsApplication())
        return;
    // The application is named by its file once that is known.
    m_view->AddNode(node->RootNode());
    if (isDetached(node)) {
        // A node can arrive with its item already set. For one the user let go, that link is
        // undone at once and no lock is taken.
        if (node->Item)
            m_manager->UnbindNode(node);
        return;
    }
    if (!node->Item)
        BindDebugNode(node, false);
    AttachNode(node);
}

bool DebuggerPart::isDetached(const TDebugAppNode* node) const
{
    if (!node)
        return false;
    // Letting go of a file's node covers the nodes under it as well, so a module reported later
    // for a closed project is not bound again.
    const TDebugAppNode* file
        = node->IsApplication() ? nullptr : const_cast<TDebugAppNode*>(node)->FileNode();
    for (const QPointer<TDebugAppNode>& d : m_detached)
        if (d && (d == node || d == file))
            return true;
    return false;
}

void DebuggerPart::AttachOnRequest(TDebugAppNode* node)
{
    if (!node || node->IsApplication())
        return;
    TDebugAppNode* file = node->FileNode();
    // An explicit request lifts an earlier detachment of the node and of its file. Dead entries
    // are dropped in the same pass, which keeps the list short.
    m_detached.removeIf(
        [node, file](const QPointer<TDebugAppNode>& d) { return !d || d == node || d == file; });
    if (!node->Item)
        BindDebugNode(node, true);
    if (!node->Item)
        return;
    // Opening comes before attaching, so that lockItem has an editor to make read-only and a tab
    // to rename.
    m_form.EditItem(node->Item, false);
    AttachNode(node);
}

void DebuggerPart::AttachNode(TDebugAppNode* node)
{
    if (!node || !node->Item)
        return;
    kx::TProjectItem* item = node->Item;
    // Attaching twice does nothing. Each entry in DebugNodes stands for exactly one DebugLock
    // taken here, and the removal code gives back one unlock for it.
    for (const QPointer<QObject>& p : item->DebugNodes)
        if (p == node)
            return;
    item->DebugLock();
    item->DebugNodes.append(node);
    // Text typed into the editor since the last save is not what runs (the stored text is
    // compared by the core).
    if (CodeMemo* memo = m_editor.memoFor(item); memo && memo->isModified() && !node->Hash.isEmpty()
        && QString::fromLatin1(QCryptographicHash::hash(memo->text().toUtf8(), QCryptographicHash::Sha1).toHex()) != node->Hash)
        DebugOutput(tr("%1: выполняемый текст сценария отличается от текста в редакторе; точки останова "
                       "ставятся по номерам строк")
                        .arg(item->GetPath()));
    // Nothing is sent here. The lines are recorded as known to the application, so that
    // BreakpointsChanged can later clear those that have left the list. They are added to the
    // existing set because another node may already run the same item.
    QSet<int>& sent = m_sentLines[item];
    if (item->BreakPoints)
        for (int i = 0; i < item->BreakPoints->count(); ++i)
            sent.insert(item->BreakPoints->GetItems(i)->Line);
    lockItem(item, true);
    m_form.updateActions();
}

void DebuggerPart::lockItem(kx::TProjectItem* item, bool on)
{
    // Handles the visible side only; the lock count is kept by the callers. itemOpened and
    // connectMemo repeat the call for editors that appear after the node was attached.
    if (m_designer)
        m_designer->host()->setDebugLocked(item, on);
    if (CodeMemo* memo = m_editor.memoFor(item)) {
        memo->setReadOnly(on);
        const int index = m_form.documents()->indexOf(memo);
        if (on && index >= 0)
            m_form.documents()->setTabText(index, debugCaption(item));
        else if (!on)
            m_editor.itemRenamed(item); // the usual caption again
    }
}

void DebuggerPart::DebugNodeRemoved(TDebugAppNode* node)
{
    m_view->RemoveNode(node);
    // The node's end also ends its detachment. A later run of the same project gets new nodes, and
    // those are bound as usual.
    m_detached.removeIf([node](const QPointer<TDebugAppNode>& d) { return !d || d == node; });
    if (node->IsApplication()) {
        DebugOutput(tr("Отладка приложения \"%1\" (pid %2) окончена").arg(node->Name).arg(node->Pid));
        // The break is usually held by a node below the application, so the break's root is
        // compared as well as the break's own node.
        if (m_breakNode && (m_breakNode == node || m_breakNode->RootNode() == node))
            ClearBreakState();
        return;
    }
    if (node == m_breakNode)
        ClearBreakState();
    kx::TProjectItem* item = node->Item;
    if (!item)
        return;
    // The count tells whether the node was still attached. detachTree may have taken it out and
    // unlocked the item already, and a second unlock would upset the count.
    const qsizetype removed = item->DebugNodes.removeIf([node](const QPointer<QObject>& p) { return p.isNull() || p == node; });
    if (removed > 0)
        item->DebugUnlock();
    // Two running instances of one application share the item. When the first ends, the second
    // node keeps the editor locked; only the last one to go makes it writable again.
    if (item->DebugLockCount == 0 && item->DebugNodes.isEmpty()) {
        lockItem(item, false);
        m_sentLines.remove(item);
    }
    m_form.updateActions();
}

void DebuggerPart::DetachItem(kx::TProjectItem* item)
{
    if (!item)
        return;
    detachTree(item);
    // Once for the whole tree: an application of thousands of items closes without as many
    // refreshes of every command.
    m_form.updateActions();
}

void DebuggerPart::detachTree(kx::TProjectItem* item)
{
    const QList<TDebugAppNode*> nodes = nodesOf(item);
    for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) {
        TDebugAppNode* node = *it;
        // Only a break of the nodes that go is let run.
        if (Stopped() && m_breakNode == node)
            DebugStepExecute(5);
        // Comes after the resume, because ClearBreakState finds the marks and watch values to wipe
        // through the node's item. The unlock below gives back the one lock AttachNode took.
        m_manager->UnbindNode(node);
        item->DebugUnlock();
        // Let go for good: it is not bound again behind the user's back (closing an item or
        // application while it runs would otherwise open it again at once).
        m_detached.append(node);
    }
    item->DebugNodes.clear();
    if (!nodes.isEmpty()) {
        lockItem(item, false);
        m_sentLines.remove(item);
    }
    // Closing a parent lets go of everything beneath it, so no child stays locked by a node that
    // is no longer followed.
    for (int i = 0; i < item->GetItemCount(); ++i)
        if (kx::TProjectItem* child = item->GetItems(Variant(i)))
            detachTree(child);
    // Nodes bound to the root but never attached are not in its DebugNodes. They are found through
    // the tree's rows, so that none keeps pointing at the closing item.
    if (item->GetRoot() == item)
        m_view->UnbindItem(item);
}

void DebuggerPart::bindUnboundNodes()
{
    // Nodes of applications open now only: nothing is opened or loaded on their behalf.
    std::function<void(TDebugAppNode*)> walk = [&](TDebugAppNode* n) {
        // The project is looked up by the node's own file name, or by the address of its file node
        // when it has none. Only when it is open is the node bound, with loading off. Parents are
        // visited before their children.
        if (!n->IsApplication() && !n->Item && !isDetached(n)
            && m_form.FindProject(!n->FileName.isEmpty() ? n->FileName : n->FileNode()->Url)
            && BindDebugNode(n, false))
            AttachNode(n);
        for (int i = 0; i < n->ChildCount(); ++i)
            walk(n->Children(i));
    };
    for (int i = 0; i < m_manager->ApplicationNodeCount(); ++i)
        walk(m_manager->ApplicationNodes(i));
}

// ---- breaks ----

void DebuggerPart::DebugBreak(TDebugAppNode* node, int reason, const TDebugError* error)
{
    (void)reason;
    // m_presenting also catches a second break of the same node that arrives while handleBreak is
    // still at work. The newcomer is resumed at once: an error is returned, a plain break is
    // skipped, and the break on show is left untouched.
    if (m_presenting || (m_breakNode && m_breakNode != node)) {
        // One break is shown at a time.
        m_manager->Resume(node, raContinue, error ? eaReturnError : eaSkip, false);
        return;
    }
    handleBreak(node, error);
}

void DebuggerPart::showPoint(kx::TProjectItem* item, int line, int column, bool error)
{
    CodeMemo* memo = m_editor.openScript(item);
    // A negative line means that no place is known, as after ClearBreakState, which sets -1. No
    // mark is drawn then.
    if (!memo || line < 0)
        return;
    memo->setExecutionPoint(line, error);
    memo->jumpTo(line, std::max(0, column));
}

void DebuggerPart::handleBreak(TDebugAppNode* node, const TDebugError* error)
{
    m_breakNode = node;
    BreakIsError = error != nullptr;
    // Opening items and showing messages below can take long enough for the application to end.
    // The guard turns null when the node is destroyed.
    QPointer<TDebugAppNode> guard(node);
    // Without an item there is no script to show, so the application is let run instead of being
    // held with nothing on screen.
    if (!node->Item) {
        m_manager->Resume(node, raContinue, error ? eaReturnError : eaSkip, false);
        ClearBreakState();
        return;
    }
    m_presenting = true;
    try {
        // The getter makes the window if needed, which is why m_stack can be used without a check
        // further down.
        callStack()->Clear();
        const QList<TDebugFrame> frames = m_manager->CurrentFrames();
        bool first = true;
        for (const TDebugFrame& f : frames) {
            TDebugAppNode* frameNode = f.Node.data();
            // A frame may lie in an item not opened so far. It is loaded and attached here, so it
            // gets a row in the stack and a locked editor like the rest.
            if (frameNode && !frameNode->Item && BindDebugNode(frameNode, true))
                AttachNode(frameNode);
            const int line = f.Line - 1;
            const int column = std::max(0, f.Column - 1);
            // The first frame is where execution stands. Its place is kept even if it has no item
            // and so gets no row.
            if (first) {
                BreakLine = line;
                BreakColumn = column;
                first = false;
            }
            if (frameNode && frameNode->Item)
                m_stack->AddFrame(frameNode->Item, f.Description, line, column);
        }
        // Thrown to reach the shared cleanup in the catch below, where the null guard skips the
        // resume and only the display is cleared.
        if (!guard)
            throw std::runtime_error("the application went away");
        kx::TProjectItem* item = node->Item;
        m_form.EditItem(item, false);
        m_form.SetCurrentItem(item);
        showPoint(item, BreakLine, BreakColumn, error != nullptr);
        if (m_breakpoints)
            m_breakpoints->ShowItem(item);
        m_presenting = false;
        if (error) {
            MessageRequest r;
            r.text = error->Source + QStringLiteral("\n\r") + error->Description;
            r.type = MsgDlgType::mtError;
            r.buttons = mbAbort | mbIgnore;
            // Abort returns the error and any other answer skips it. Either way the application
            // runs on as soon as the message is closed, so an error does not leave a lasting stop.
            ErrorAction = Prompter::current().message(r) == mrAbort ? eaReturnError : eaSkip;
            ResumeBreak(raContinue, ErrorAction);
            return;
        }
        m_form.activateWindow();
        m_form.updateActions();
    } catch (...) {
        // Whatever failed, a live application must not stay held with nothing on show, so it is
        // resumed and the state reset. The exception ends here.
        m_presenting = false;
        if (guard)
            m_manager->Resume(guard, raContinue, error ? eaReturnError : eaSkip, false);
        ClearBreakState();
    }
}

void DebuggerPart::EvaluateWatches(TDebugAppNode* node)
{
    // Only the break on show has its watches evaluated; a late report for another node is ignored.
    if (!node || node != m_breakNode)
        return;
    kx::TProjectItem* item = node->Item;
    if (item && item->DebugExpressions) {
        for (int i = 0; i < item->DebugExpressions->count(); ++i) {
            kx::TDebugExpression* w = item->DebugExpressions->GetItems(i);
            if (w->Enabled)
                w->Value = EvaluateWatch(w->Expression, w->Format, w->NumDigits);
            if (node != m_breakNode)
                return; // the application went while it answered
        }
    }
    // Set only once the values are in, so commands that need a stop do not come on while
    // evaluations are still running.
    m_form.Stopped = true;
    if (m_watches)
        m_watches->ShowItem(item);
    m_form.updateActions();
    emit breakShown();
}

QString DebuggerPart::EvaluateWatch(const QString& expression, int format, int digits)
{
    // Asks the manager and not the form's flag, because EvaluateWatches calls this before it sets
    // that flag.
    if (!m_manager->Stopped() || expression.trimmed().isEmpty())
        return QString();
    QString text = expression;
    // The watch's own format, unless the expression carries a specifier of its own.
    if (ExpressionToSpecifier(expression).specifier.isNull() && (format != kx::efDefault || digits > 0)) {
        // The format travels as a suffix of the expression: "count" in hex with 4 digits is sent
        // as "count,h4", and as float without digits as "count,f".
        const QChar letter = format == kx::efHex ? u'h' : format == kx::efFloat ? u'f' : u'd';
        if (format != kx::efDefault || letter != u'd')
            text += u',' + QString(letter) + (digits > 0 ? QString::number(digits) : QString());
    }
    return m_manager->Evaluate(text);
}

void DebuggerPart::ClearBreakState()
{
    m_form.Stopped = false;
    if (m_stack)
        m_stack->Clear();
    // Must run before m_breakNode is reset, since the marks and the values are reached through it.
    // Values are wiped because they no longer hold once the application runs on.
    if (m_breakNode && m_breakNode->Item) {
        kx::TProjectItem* item = m_breakNode->Item;
        if (CodeMemo* memo = m_editor.memoFor(item)) {
            memo->clearExecutionPoint();
            memo->clearReturnPoint();
        }
        if (item->DebugExpressions)
            for (int i = 0; i < item->DebugExpressions->count(); ++i)
                item->DebugExpressions->GetItems(i)->Value.clear();
    }
    m_breakNode = nullptr;
    BreakLine = BreakColumn = -1;
    BreakIsError = false;
    ErrorAction = eaReturnError;
    m_lastHint.clear();
    // Shows the same item again, so the rows lose the values just cleared.
    if (m_watches)
        m_watches->ShowItem(m_watches->Item());
    m_form.updateActions();
    emit breakCleared();
}

void DebuggerPart::ResumeBreak(int action, int errorAction)
{
    // Does nothing without a break, so a command that comes too late has no effect.
    TDebugAppNode* node = m_breakNode;
    if (!node)
        return;
    // The application comes forward when it runs on; stepping keeps the environment in front.
    if (action == raContinue || action == raAbort)
        node->Activate();
    m_manager->Resume(node, action, errorAction, true);
    ClearBreakState();
}

// ---- commands ----

bool DebuggerPart::DebugRunExecute(bool withoutDebugging)
{
    // During a stop the run command means continue, and no second instance is started.
    if (Stopped() && !withoutDebugging) {
        DebugStepExecute(5);
        return true;
    }
    kx::TRootItem* root = m_form.CurrentProject();
    if (!root || !kx::hasOption(root->Options, kx::ioCanRun))
        return false;
    // Any sign of a running debugged instance leads to the question; answering anything but OK
    // starts nothing. A run without debugging is not asked about.
    if (!withoutDebugging && (root->DebugLockCount > 0 || !root->DebugNodes.isEmpty())) {
        MessageRequest r;
        r.text = tr("Приложение '%1' уже запущено.\r\nЗапустить ещё один экземпляр приложения?")
                     .arg(root->Title);
        r.type = MsgDlgType::mtWarning;
        r.buttons = mbOKCancel;
        if (Prompter::current().message(r) != mrOk)
            return false;
    }
    // Whatever the editor holds goes into the file first: the loader runs the file.
    bool editorModified = false;
    // Text typed into an open editor may not have reached the project's own change flags, so the
    // tabs are checked too. Edits that belong to other projects do not cause a save.
    for (int i = 0; i < m_form.documents()->count(); ++i)
        if (auto* memo = qobject_cast<CodeMemo*>(m_form.documents()->widget(i)); memo && memo->isModified())
            if (kx::TProjectItem* item = m_editor.itemOf(memo); item && item->GetRoot() == root)
                editorModified = true;
    {
        // The lock covers both the test and the save, and ends with this block, before the loader,
        // a separate process, needs to read the file.
        kx::StorageLock lock(root);
        if (root->Modified || root->ChildrenChanged() || editorModified)
            m_form.SaveProjectCommand(); // raises when the save fails: nothing is started
    }
    const QString program = LoaderPath.isEmpty() ? defaultLoaderPath() : LoaderPath;
    const qint64 pid = StartProcess(program, { root->FileName }, withoutDebugging);
    if (pid <= 0)
        throw std::runtime_error(tr("Не удалось запустить %1").arg(program).toStdString());
    StartedProcesses << pid;
    DebugOutput(tr("Запущено приложение \"%1\" (pid %2)%3")
                    .arg(root->Title)
                    .arg(pid)
                    .arg(withoutDebugging ? tr(" без отладки") : QString()));
    return true;
}

void DebuggerPart::DebugStepExecute(int tag)
{
    if (!m_breakNode)
        return;
    int action = raContinue;
    // The tags come from the commands: 1 steps over, 2 into, 3 out, and 4 aborts. Callers pass 5
    // to continue, which falls to the default.
    switch (tag) {
    case 1: action = raStepOver; break;
    case 2: action = raStepInto; break;
    case 3: action = raStepOut; break;
    case 4: action = raAbort; break;
    default: break;
    }
    ResumeBreak(action, eaSkip);
}

void DebuggerPart::DebugTerminate()
{
    // The pids are gathered before anything is released, since the abort below clears m_breakNode.
    // Several nodes can share one process, so each pid is taken once.
    QList<qint64> pids;
    if (kx::TRootItem* root = m_form.CurrentProject()) {
        for (TDebugAppNode* node : nodesOf(root))
            if (!pids.contains(node->RootNode()->Pid))
                pids << node->RootNode()->Pid;
    }
    // The application held in a break is ended even when it belongs to a project other than the
    // current one.
    if (m_breakNode && !pids.contains(m_breakNode->RootNode()->Pid))
        pids << m_breakNode->RootNode()->Pid;
    // A held application is released with abort first, so it is not still standing in its break
    // when it is asked to end.
    if (Stopped() || m_breakNode)
        DebugStepExecute(4);
    for (const qint64 pid : std::as_const(pids)) {
        // To kill(), a pid of 0 or below means whole process groups; 0 would hit this
        // environment's own.
        if (pid <= 0)
            continue;
        ::kill(pid_t(pid), SIGTERM);
        // Signal 0 sends nothing and only tests whether the process is still there. After 3000 ms
        // a survivor is killed outright. The timer is tied to this object and does not fire once
        // it is gone.
        QTimer::singleShot(TerminateGraceMs, this, [pid] {
            if (::kill(pid_t(pid), 0) == 0)
                ::kill(pid_t(pid), SIGKILL);
        });
    }
}

void DebuggerPart::ShowExecutionPoint()
{
    // Drawn as a plain point: an error break is resumed when its message closes, so a stop that
    // lasts is not an error.
    if (m_breakNode && m_breakNode->Item)
        showPoint(m_breakNode->Item, BreakLine, BreakColumn, false);
}

void DebuggerPart::DebugOutput(const QString& text)
{
    MessageLog* log = m_form.messageLog();
    if (!log)
        return;
    // A log of more than 3000 lines is emptied as a whole, and the new text becomes its first
    // line.
    if (log->count() > 3000)
        log->ClearLog();
    log->AddLine(text);
}

// ---- breakpoints and watches ----

void DebuggerPart::BreakpointsChanged(kx::TProjectItem* item)
{
    if (!item || !item->BreakPoints)
        return;
    kx::TBreakPoints& list = *item->BreakPoints;
    // Lines with nothing to run never stop: the breakpoint goes to the next line that has
    // code, or away.
    CodeMemo* memo = m_editor.memoFor(item);
    // The open editor has the latest text; failing that, the designer's script is used. With
    // neither, the list stays empty and no breakpoint is moved.
    QStringList lines;
    if (memo) {
        for (int l = 0; l < memo->lines(); ++l)
            lines << memo->lineText(l);
    } else if (item->Designer) {
        lines = item->Designer->scripter().scriptText().split(u'\n');
    }
    const script::Frontend* language = script::findLanguage(item->rootLanguage());
    const QString comment = language ? language->commentMarker() : QString();
    bool moved = false;
    for (int i = list.count() - 1; i >= 0; --i) {
        kx::TBreakPoint* bp = list.GetItems(i);
        // Breakpoints outside the known text are left alone, since nothing can be said about their
        // line.
        if (bp->Line < 0 || bp->Line >= lines.size() || !lineWithoutCode(lines[bp->Line], comment))
            continue;
        int next = bp->Line + 1;
        while (next < lines.size() && lineWithoutCode(lines[next], comment))
            ++next;
        moved = true;
        if (next < lines.size() && !list.BreakPointByLine(next)) {
            DebugOutput(tr("%1: в строке %2 нет инструкций, контрольная точка перенесена в строку %3")
                            .arg(item->GetPath())
                            .arg(bp->Line + 1)
                            .arg(next + 1));
            bp->Line = next;
        } else {
            DebugOutput(tr("%1: в строке %2 нет инструкций, контрольная точка не поставлена")
                            .arg(item->GetPath())
                            .arg(bp->Line + 1));
            list.remove(i);
        }
    }
    if (moved)
        m_editor.showBreakpoints(item);
    // The applications: what went is cleared, the rest set as it is now.
    QSet<int> now;
    for (int i = 0; i < list.count(); ++i)
        now.insert(list.GetItems(i)->Line);
    const QList<TDebugAppNode*> nodes = nodesOf(item);
    // With 4 and 9 sent before and 9 and 12 wanted now, 4 is cleared and both 9 and 12 are set.
    const QSet<int> before = m_sentLines.value(item);
    for (TDebugAppNode* node : nodes) {
        for (const int line : before) {
            if (now.contains(line))
                continue;
            // The old breakpoint no longer exists, so a temporary one carries the line to be
            // cleared.
            kx::TBreakPoint gone;
            gone.Line = line;
            m_manager->ClearBreakPoint(node, &gone);
        }
        // Unmoved breakpoints are sent again too, because their condition or other properties may
        // have changed.
        for (int i = 0; i < list.count(); ++i)
            m_manager->SetBreakPoint(node, list.GetItems(i));
    }
    // Without nodes nothing was sent and nothing is recorded; AttachNode starts the record when an
    // application appears.
    if (!nodes.isEmpty())
        m_sentLines[item] = now;
    StoreDebugInfo(item);
    if (m_breakpoints && m_breakpoints->Item() == item)
        m_breakpoints->refresh();
}

void DebuggerPart::StoreDebugInfo(kx::TProjectItem* item)
{
    if (!item || !item->Loaded || !m_form.options().StoreDebugInfo)
        return;
    kx::StorageLock lock(item);
    item->WriteDebugInfo();
}

QString DebuggerPart::HoverText(CodeMemo* memo, int line, int column)
{
    kx::TProjectItem* item = m_editor.itemOf(memo);
    // Values are shown only in the locked editor of the item where the break stands, since names
    // elsewhere could mean something else.
    if (!item || !m_manager->Options().ToolTipEval || !memo->isReadOnly() || !Stopped() || !m_breakNode
        || m_breakNode->Item != item)
        return QString();
    const HoverExpression e = memo->hoverExpression(line, column);
    if (e.word.isEmpty()) {
        m_lastHint.clear();
        return QString();
    }
    // A procedure of the script is not called to show a value.
    if (const script::Frontend* language = script::findLanguage(item->rootLanguage());
        language && language->procedureExists(memo->text(), e.word))
        return QString();
    // While the mouse stays on one expression it is evaluated once. The empty answer makes
    // connectMemo leave the hint already on screen as it is.
    if (e.expression == m_lastHint)
        return QString();
    // Noted before the evaluation, so a repeated request that arrives while the answer is awaited
    // is turned away by the test above.
    m_lastHint = e.expression;
    return e.expression + QStringLiteral(": ") + m_manager->Evaluate(e.expression);
}

void DebuggerPart::connectMemo(kx::TProjectItem* item, CodeMemo* memo)
{
    connect(memo, &CodeMemo::hoverRequested, this, [this, memo](int line, int column, const QPoint& at) {
        if (!Stopped())
            return;
        const QString text = HoverText(memo, line, column);
        if (!text.isEmpty())
            memo->showHint(text, at);
    });
    connect(memo, &CodeMemo::hoverEnded, this, [this, memo] {
        memo->hideHint();
        m_lastHint.clear();
    });
    // The editor belongs to an item that is already attached. Locking waits for the next turn of
    // the event loop, when the tab is in place and its caption can be set. Item and nodes are
    // checked again, as both may be gone by then.
    if (item && !item->DebugNodes.isEmpty())
        QTimer::singleShot(0, this, [this, item = QPointer<kx::TProjectItem>(item)] {
            if (item && !item->DebugNodes.isEmpty())
                lockItem(item, true);
        });
    // A break in an item whose editor was not open: the point shows once the tab is there.
}

// ---- item hooks ----

bool DebuggerPart::itemOpened(kx::TProjectItem* item, bool showDesigner)
{
    (void)showDesigner;
    // The item may have been attached before it had an editor or designer to lock, so the lock is
    // applied again to what has just opened.
    if (item && !item->DebugNodes.isEmpty())
        lockItem(item, true);
    return false;
}

void DebuggerPart::itemSaving(kx::TProjectItem* item)
{
    (void)item;
}

void DebuggerPart::itemClosing(kx::TProjectItem* item)
{
    // Lets go of the nodes first, which resumes a break held in this item or below it. They are
    // remembered as detached, so projectsChanged does not bind them again.
    DetachItem(item);
    m_sentLines.remove(item);
    if (m_watches && m_watches->Item() == item)
        m_watches->ClearList();
    if (m_breakpoints && m_breakpoints->Item() == item)
        m_breakpoints->ClearList();
}

void DebuggerPart::itemDeleting(kx::TProjectItem* item)
{
    itemClosing(item);
}

void DebuggerPart::environmentClosed()
{
    // The applications run on without the environment: a held one goes on.
    if (Stopped() || m_breakNode)
        DebugStepExecute(5);
    // The resume above needs the connection, so the disconnect follows it.
    m_manager->Disconnect();
    m_detached.clear();
}

void DebuggerPart::projectsChanged()
{
    // Binding a node may change the projects and lead back here. The flag cuts off such nested
    // calls; the outer walk goes on.
    static bool binding = false;
    if (binding || !m_manager->Connected())
        return;
    binding = true;
    bindUnboundNodes();
    binding = false;
}

DebuggerPart* installDebuggerWindows(TIDEForm& form, ScriptEditor& editor, FormDesignerPart* designer)
{
    // The form is the part's QObject parent and deletes it, so the caller does not have to keep or
    // free the result.
    return new DebuggerPart(form, editor, designer);
}

} // namespace vmo::ide
