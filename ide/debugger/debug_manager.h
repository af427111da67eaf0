#pragma once
// The debugger core of the development environment (KXDebug), without windows.
//
// Every loader process runs a debug agent on a socket in the user's socket folder. Connect
// lists that folder, connects to every agent (removing sockets whose process is gone),
// attaches as the process's debugger and keeps watching the folder for new ones. Each
// process becomes an application node whose children mirror the documents (scripts) the
// process runs; nodes are bound to the items of the open applications by path, and the
// items' breakpoints are set on them as they arrive.
//
// A break is shown only when a listener takes it (OnBreak or the signal breakShown), and
// only one at a time: breaks in other nodes meanwhile are let run on at once. Before a break
// is shown the core applies the breakpoint's pass count, condition and log messages (only
// while the application was let run: while stepping every stop is shown). A break that
// carries a run-time error and is not shown is resumed with the error returned to the
// caller, as if no debugger were there. While a break is shown, CurrentFrame, the frames,
// CurrentLanguage, BreakReason and CurrentError describe it; Evaluate evaluates in it and
// Resume ends it.
//
// Events (fired on the core's thread, from the event loop): each is an event slot (fired
// when assigned) and a Qt signal of the same moment, for windows that only listen.
//
// The windows of the environment use, per node: Item, Name, Url, FileName, Kind, the tree
// (ChildCount/Children, RootNode, FileNode, IsApplication), CauseBreak and Activate; on the
// manager: Connect/Disconnect/SetConnected/Refresh, the application list, SetBreakPoint and
// ClearBreakPoint for each node of an item after an edit, Resume for the step commands,
// Evaluate for the evaluate window and hover, CurrentFrames for the call stack,
// BindDebugNode/BindRunningNodes/SetNodeBreakPoints/RemoveNodeBreakPoints for the main
// window's handling of nodes as they come and go.

#include "ide/debugger/debug_app_node.h"

#include "platform/base/variant.h"
#include "platform/script/debug/protocol.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QFileSystemWatcher;
class QTimer;

namespace vmo::kx {
class TBreakPoint;
class TProjectItem;
class TRootItem;
}

namespace vmo::ide {

class TDebugOptions;

// The break reasons (the values the windows store): 0 step, 1 breakpoint, 4 the script's
// own Debug.Break, 5 a break asked for by the debugger, 6 a run-time error.
enum TBreakReason { brStep = 0, brBreakpoint = 1, brLanguage = 4, brHalt = 5, brError = 6 };

// Resume actions and error actions (the values of the step commands).
enum TResumeAction { raAbort = 0, raContinue = 1, raStepInto = 2, raStepOver = 3, raStepOut = 4 };
enum TErrorAction { eaReturnError = 1, eaSkip = 2 };

struct TDebugFrame {
    QPointer<TDebugAppNode> Node; // null when the code is in no announced document
    int Line = 0;                 // 1-based
    int Column = 0;
    QString Description;          // "Proc(A, B)" or the document for a main block
};

struct TDebugError {
    QString Source;      // the error's class
    QString Description; // its message
    int Line = 0;
    int Column = 0;
};

// A typed result of an evaluation in the stopped frame.
struct TEvalValue {
    enum Status { Ok, Failed, TimedOut, NotStopped, Cancelled };
    Status status = NotStopped;
    Variant value;      // typed as the script had it (objects as the text "[Object]")
    QString typeName;   // "Long", "String", "Boolean", "Object", "Double", ... "" when not Ok
    QString text;       // the agent's text of the value, or the error / time-out text
};

class TDebugManager : public QObject {
    Q_OBJECT
public:
    explicit TDebugManager(QObject* parent = nullptr);
    ~TDebugManager() override;

    // ---- connection ----
    // Lists the socket folder, connects to every agent and watches for new ones. An unsafe
    // folder leaves the core disconnected (the reason goes to the log events).
    void Connect();
    // Detaches from every application (a held one goes on) and forgets their nodes.
    void Disconnect();
    void SetConnected(bool value);
    void Refresh();
    bool Connected() const { return m_connected; }
    // The folder Connect watches (the user's socket folder unless set before Connect).
    QString SocketFolder;

    // ---- applications ----
    int ApplicationNodeCount() const { return int(m_applications.size()); }
    TDebugAppNode* ApplicationNodes(int index) const;
    TDebugAppNode* FindApplicationNode(qint64 pid) const;

    // ---- breakpoints on the engine ----
    // Sets the breakpoint (enabled or disabled as it is) on the node's document; a refusal of
    // the application goes to the log events.
    void SetBreakPoint(TDebugAppNode* node, const kx::TBreakPoint* breakPoint);
    // Removes it there; errors are ignored.
    void ClearBreakPoint(TDebugAppNode* node, const kx::TBreakPoint* breakPoint);

    // ---- the break in progress ----
    bool Stopped() const { return m_stopped; }
    TDebugAppNode* BreakNode() const { return m_breakNode; }
    // The top frame of the break in progress; null when not stopped.
    const TDebugFrame* CurrentFrame() const { return m_stopped && !m_frames.isEmpty() ? &m_frames.front() : nullptr; }
    // All frames, innermost first (empty when not stopped).
    QList<TDebugFrame> CurrentFrames() const { return m_stopped ? m_frames : QList<TDebugFrame>(); }
    int CurrentLanguage() const { return m_language; } // ScriptKind of the stopped frame
    int BreakReason() const { return m_reason; }      // TBreakReason; 1 when none
    // The run-time error of the break in progress; null for other breaks.
    const TDebugError* CurrentError() const { return m_error ? &*m_error : nullptr; }

    // Stores the actions in the node and resumes its application: at once when send, else
    // from the event loop. Clears the break state.
    void Resume(TDebugAppNode* node, int action, int errorAction, bool send);

    // Evaluates in the top frame of the break in progress and gives the text the windows
    // show (the expression may end in a display specifier, see value_format.h). Empty when not
    // stopped; "Истекло время вычисления" when the application did not answer within the
    // evaluation time-out (the evaluation is then aborted there); the error's text when
    // the expression fails. Waits on that application's connection only: no other event
    // of the environment runs meanwhile.
    QString Evaluate(const QString& expression, bool flag = false);
    // The typed result, in any frame (0 = top). One evaluation at a time: another asked for
    // while one waits gets NotStopped.
    TEvalValue EvaluateValue(const QString& expression, int frame = 0);
    static QString evaluationTimedOutText(); // "Истекло время вычисления"
    static QString evaluationCancelledText(); // "Вычисление прервано"

    // How an evaluation waits for its answer. Set (the environment): it returns once done()
    // holds (true), or when the time-out passed or CancelEvaluation was called (false),
    // keeping the windows painting meanwhile. Unset: the core waits on the application's
    // connection alone. After the wait the break must still be the same, else the result is
    // NotStopped.
    std::function<bool(const std::function<bool()>& done, int timeoutMs, const QString& expression)>
        EvaluationWait;
    bool Evaluating() const { return m_evalId != 0; }
    // Ends the evaluation in progress: the application is told to abort it and the result
    // is Cancelled.
    void CancelEvaluation();

    // ---- binding nodes to project items ----
    // Binds a node without an item to the item of an open application: the file node to
    // its root, other nodes to the root's item of the node's path. With load or
    // AutoLoadRunningItems, an application that is not open is opened through
    // OpenProjectFile (when set) and the item is loaded. A bound, loaded item gets its
    // breakpoints set on the node. True when the node is bound.
    bool BindDebugNode(TDebugAppNode* node, bool load);
    // After an application was opened: binds the running nodes of its file to the item (a
    // root: the file node; another item: the nodes of its path, searched level by level) and
    // sets the item's breakpoints on them. Returns the nodes it bound.
    QList<TDebugAppNode*> BindRunningNodes(kx::TProjectItem* item);
    void SetNodeBreakPoints(TDebugAppNode* node);
    void RemoveNodeBreakPoints(TDebugAppNode* node);
    // Unbinds a node (its breakpoints are removed from the application first).
    void UnbindNode(TDebugAppNode* node);
    // Binds nodes as they arrive (on by default).
    bool AutoBind = true;
    // Breakpoints and watches are read from the item's storage when it is bound.
    bool StoreDebugInfo = true;
    // Opens an application file for binding (the environment's OpenProjectFile); null:
    // only applications already open are bound.
    std::function<kx::TRootItem*(const QString& fileName)> OpenProjectFile;

    TDebugOptions& Options() const;

    // ---- events ----
    std::function<void(TDebugAppNode*)> OnAddNode;
    std::function<void(TDebugAppNode*)> OnRemoveNode;
    std::function<void(TDebugAppNode*)> OnUpdateWatches;
    std::function<void(TDebugAppNode*, int breakReason, const TDebugError* error)> OnBreak;
    std::function<void(const QString&)> OnLogMessage;

    // The log line of a breakpoint: "<node>, cтрока: <line>, сообщение: <text>".
    static QString breakpointLogLine(const QString& nodeName, int lineIndex, const QString& text);

signals:
    void nodeAdded(vmo::ide::TDebugAppNode* node);
    void nodeRemoved(vmo::ide::TDebugAppNode* node);
    void watchesDue(vmo::ide::TDebugAppNode* node);
    void breakShown(vmo::ide::TDebugAppNode* node, int breakReason);
    void logMessage(const QString& text);

private:
    struct Connection;
    friend class TDebugAppNode;

    void scanFolder();
    void open(const QString& socketPath);
    void readFrom(Connection* c);
    void dispatchLater(Connection* c);
    void handle(Connection* c, const dbg::Message& m);
    void onHello(Connection* c, const dbg::Hello& h);
    void onDocAdded(Connection* c, const dbg::DocAdded& d);
    void onDocRemoved(Connection* c, const dbg::DocRemoved& d);
    void onBreakMessage(Connection* c, const dbg::Break& b);
    void closeConnection(Connection* c, const QString& why);
    void purgeClosed();
    Connection* connectionOf(const TDebugAppNode* node) const;
    Connection* connectionOfPid(qint64 pid) const;
    bool send(TDebugAppNode* node, const dbg::Message& m);

    void processBreak(TDebugAppNode* node);
    void processResume(TDebugAppNode* node, bool clearState);
    void fireUpdateWatches(TDebugAppNode* node);
    void clearBreakState();
    void removeNodeTree(TDebugAppNode* node);
    void detachNode(TDebugAppNode* node);
    void checkRunningText(TDebugAppNode* node);
    void log(const QString& text);
    bool breakListener() const;

    bool m_connected = false;
    QList<TDebugAppNode*> m_applications;
    std::vector<std::unique_ptr<Connection>> m_connections;
    QFileSystemWatcher* m_watcher = nullptr;
    QTimer* m_rescan = nullptr;
    QString m_folder;
    QSet<QString> m_busy; // sockets not to try again until Refresh

    bool m_stopped = false;
    QPointer<TDebugAppNode> m_breakNode;
    QList<TDebugFrame> m_frames;
    std::optional<TDebugError> m_error;
    int m_language = 0;
    int m_reason = brBreakpoint;
    int m_nextEvalId = 0;
    // The evaluation waiting through EvaluationWait, and its answer once it came.
    int m_evalId = 0;
    std::optional<dbg::EvalResult> m_evalResult;
    bool m_evalCancelled = false;
};

// The environment's debugger core (made on first use).
TDebugManager& DebugManager();

} // namespace vmo::ide
