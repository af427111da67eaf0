/*
 * Connects the environment to running script processes through their sockets and mirrors each
 * process as a tree of TDebugAppNode. scanFolder finds sockets, open connects to them, and
 * readFrom passes the arriving messages to handle, which changes the tree or takes a break. One
 * break is shown at a time: onBreakMessage records it, processBreak shows it or lets it go, and
 * Resume with processResume answers the process and clears the record. A connection that ends is
 * marked dead first and erased later by purgeClosed, because a handler further up the stack may
 * still be using it.
 */
#include "ide/debugger/debug_manager.h"

#include "ide/debugger/debug_options.h"
#include "ide/debugger/value_format.h"

#include "framework/project/debug_info.h"
#include "framework/project/item_designer.h"
#include "framework/project/item_factory.h"
#include "framework/project/kx_app.h"
#include "framework/project/projects.h"
#include "framework/project/root_item.h"
#include "framework/project/storage_lock.h"

#include "platform/script/debug/client.h"
#include "platform/script/debug/sockets.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QMetaMethod>
#include <QSet>
#include <QSocketNotifier>
#include <QTimer>

#include <stdexcept>

namespace vmo::ide {

namespace {

// How long a message to an agent may wait for room in its socket.
constexpr int SendTimeoutMs = 2000;
// The limit open gives to connecting to one socket.
constexpr int ConnectTimeoutMs = 2000;
// How often the socket folder is looked at besides its change notices.
constexpr int RescanMs = 500;

// canonicalFilePath is empty for a file that does not exist, so the cleaned absolute path stands
// in: "/a/../b" becomes "/b". Links to an existing file resolve to the same path.
QString canonicalFile(const QString& fileName)
{
    if (fileName.isEmpty())
        return fileName;
    const QFileInfo info(fileName);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

// Two empty names do not count as the same file, so documents without a file name do not match
// each other.
bool sameFile(const QString& a, const QString& b)
{
    return !a.isEmpty() && !b.isEmpty() && canonicalFile(a) == canonicalFile(b);
}

int breakReasonOf(dbg::Reason r)
{
    switch (r) {
    case dbg::Reason::Step: return brStep;
    case dbg::Reason::Breakpoint: return brBreakpoint;
    case dbg::Reason::Statement: return brLanguage;
    case dbg::Reason::Request: return brHalt;
    case dbg::Reason::Exception: return brError;
    }
    // A reason outside the list is handled as a breakpoint; onBreakMessage then lets the
    // application go on unless the line has one.
    return brBreakpoint;
}

QString typeNameOf(dbg::ValueType t)
{
    switch (t) {
    case dbg::ValueType::Integer: return QStringLiteral("Long");
    case dbg::ValueType::Float: return QStringLiteral("Double");
    case dbg::ValueType::String: return QStringLiteral("String");
    case dbg::ValueType::Boolean: return QStringLiteral("Boolean");
    case dbg::ValueType::Date: return QStringLiteral("Date");
    case dbg::ValueType::Object: return QStringLiteral("Object");
    case dbg::ValueType::Array: return QStringLiteral("Array");
    case dbg::ValueType::Null: return QStringLiteral("Null");
    case dbg::ValueType::Empty: return QStringLiteral("Empty");
    }
    // An unknown type gets an empty name, which Evaluate puts among its remaining kinds.
    return QString();
}

// The value an agent described, typed again.
Variant valueOf(dbg::ValueType t, const QString& text)
{
    bool ok = false;
    switch (t) {
    case dbg::ValueType::Integer: {
        const qint64 v = text.toLongLong(&ok);
        if (!ok)
            return Variant(text);
        // Numbers that fit an int are given that type: 5 becomes an int, while 3000000000 stays 64
        // bits wide. Text that does not parse is kept as text.
        if (v >= std::numeric_limits<int>::min() && v <= std::numeric_limits<int>::max())
            return Variant(int(v));
        return Variant(v);
    }
    case dbg::ValueType::Float: {
        const double d = text.toDouble(&ok);
        return ok ? Variant(d) : Variant(text);
    }
    // The comparison is exact, so text other than "True" gives false.
    case dbg::ValueType::Boolean: return Variant(text == QLatin1String("True"));
    case dbg::ValueType::Null: return Variant::null();
    case dbg::ValueType::Empty: return Variant();
    // Strings, dates, objects and arrays keep the agent's text.
    default: return Variant(text);
    }
}

// Lower-case hex of the UTF-8 bytes; checkRunningText compares it with the Hash a process sent, so
// both sides must use the same form.
QString hashOf(const QString& text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha1).toHex());
}

} // namespace

// One agent's connection: the socket, the application node it gave, the break it holds.
struct TDebugManager::Connection {
    dbg::Client client;
    QString socketPath;
    // Deferred calls find the connection again by this number, because a kept pointer could
    // outlive the object.
    qint64 pid = 0;
    std::unique_ptr<QSocketNotifier> notifier;
    // Null until the agent's hello has been accepted, and again after closing.
    TDebugAppNode* app = nullptr;
    int breakSeq = 0;        // the agent's number of the break it holds
    bool dispatching = false; // messages are being handled (no nested handling)
    bool dead = false;        // closed; freed from the event loop
    QSet<QString> differingTexts; // documents already reported as running another text
};

TDebugManager::TDebugManager(QObject* parent) : QObject(parent)
{
    // Conditions, log expressions and watches evaluate through the core.
    kx::EvalFunc = [this](const QString& expression, bool) -> Variant {
        // Evaluated in frame 0; the format specifier is split off and not used here.
        const TEvalValue v = EvaluateValue(ExpressionToSpecifier(expression).expression, 0);
        switch (v.status) {
        case TEvalValue::Ok: return v.value;
        case TEvalValue::TimedOut:
        // A time-out or cancellation comes back as a text value, whereas a failed expression is
        // thrown to the caller below.
        case TEvalValue::Cancelled:
            return Variant(v.text);
        case TEvalValue::NotStopped: return Variant();
        case TEvalValue::Failed: break;
        }
        throw std::runtime_error(v.text.toStdString());
    };
}

TDebugManager::~TDebugManager()
{
    Disconnect();
    // Called directly: the purge that closeConnection queued is bound to this object and will not
    // run once it is destroyed.
    purgeClosed();
    // The function captured this, so it must not outlive the manager.
    kx::EvalFunc = nullptr;
}

TDebugManager& DebugManager()
{
    // The QPointer turns null if the manager is deleted, and the next call then creates a new one.
    static QPointer<TDebugManager> manager;
    if (!manager)
        manager = new TDebugManager();
    return *manager;
}

TDebugOptions& TDebugManager::Options() const { return DebugOptions(); }

QString TDebugManager::evaluationTimedOutText()
{
    return tr("Истекло время вычисления");
}

QString TDebugManager::evaluationCancelledText()
{
    return tr("Вычисление прервано");
}

void TDebugManager::CancelEvaluation()
{
    // m_evalId is nonzero only while EvaluateValue waits through EvaluationWait. The flag is seen
    // the next time that wait checks its condition, and outside a wait the call does nothing.
    if (m_evalId != 0)
        m_evalCancelled = true;
}

// lineIndex counts from 0 and is shown from 1. Node "Main", index 4 and text "x=1" give "Main,
// cтрока: 5, сообщение: x=1" when the texts are untranslated.
QString TDebugManager::breakpointLogLine(const QString& nodeName, int lineIndex, const QString& text)
{
    // The first letter of "cтрока" is a Latin c, as the environment has always written it.
    return QStringLiteral("%1, %2: %3, %4: %5")
        .arg(nodeName, tr("cтрока"))
        .arg(lineIndex + 1)
        .arg(tr("сообщение"), text);
}

void TDebugManager::log(const QString& text)
{
    if (OnLogMessage)
        OnLogMessage(text);
    emit logMessage(text);
}

// Tells processBreak whether somebody can show a break. Without a listener the application would
// stay held with no one to resume it.
bool TDebugManager::breakListener() const
{
    return bool(OnBreak) || isSignalConnected(QMetaMethod::fromSignal(&TDebugManager::breakShown));
}

// ---- connection ----

void TDebugManager::Connect()
{
    if (m_connected)
        return;
    const QString folder = SocketFolder.isEmpty() ? dbg::socketFolder() : SocketFolder;
    QString why;
    if (!dbg::prepareSocketFolder(folder, &why)) {
        // m_connected is still false here, so a later Connect can try again.
        log(tr("Отладчик не подключён: %1").arg(why));
        return;
    }
    m_folder = folder;
    // Forgets the sockets given up earlier; this is what lets Refresh try them again.
    m_busy.clear();
    // Must be set before the first scan, because scanFolder returns at once while disconnected.
    m_connected = true;
    m_watcher = new QFileSystemWatcher(QStringList { folder }, this);
    connect(m_watcher, &QFileSystemWatcher::directoryChanged, this, [this] { scanFolder(); });
    // The folder is also looked at now and then: a socket seen between its agent's bind and
    // listen refuses and brings no second change, and a watcher the system could not give
    // (too many in use) reports nothing at all.
    m_rescan = new QTimer(this);
    m_rescan->setInterval(RescanMs);
    connect(m_rescan, &QTimer::timeout, this, [this] { scanFolder(); });
    m_rescan->start();
    // Finds the processes that were already running, for which no change notice will come.
    scanFolder();
}

void TDebugManager::Disconnect()
{
    if (!m_connected && m_connections.empty())
        return;
    // closeConnection marks an entry dead and leaves it in the list, so the loop itself erases
    // nothing it is iterating over.
    for (auto it = m_connections.rbegin(); it != m_connections.rend(); ++it)
        closeConnection(it->get(), QString());
    delete m_watcher;
    m_watcher = nullptr;
    delete m_rescan;
    m_rescan = nullptr;
    m_connected = false;
}

void TDebugManager::SetConnected(bool value)
{
    if (value == m_connected)
        return;
    if (value)
        Connect();
    else
        Disconnect();
}

void TDebugManager::Refresh()
{
    // Disconnect puts the closed sockets into m_busy and Connect empties that set, so the order
    // makes running applications connect anew.
    Disconnect();
    Connect();
}

TDebugAppNode* TDebugManager::ApplicationNodes(int index) const
{
    return index >= 0 && index < m_applications.size() ? m_applications[index] : nullptr;
}

TDebugAppNode* TDebugManager::FindApplicationNode(qint64 pid) const
{
    for (TDebugAppNode* n : m_applications)
        if (n->Pid == pid)
            return n;
    return nullptr;
}

void TDebugManager::scanFolder()
{
    if (!m_connected)
        return;
    // Sockets are special files, which QDir lists only when QDir::System is asked for.
    const QDir dir(m_folder);
    // Filtered here: a name filter is a regular expression compiled at every scan.
    const QStringList names = dir.entryList(QDir::System | QDir::Files | QDir::Hidden);
    QSet<QString> present;
    for (const QString& name : names) {
        if (!name.endsWith(QLatin1String(".sock"), Qt::CaseInsensitive))
            continue;
        const qint64 pid = dbg::pidOfSocket(name);
        const QString path = dir.filePath(name);
        // Recorded before the tests below, so that a busy socket still in the folder stays in
        // m_busy after the intersection.
        present.insert(path);
        if (pid <= 0 || connectionOfPid(pid) || m_busy.contains(path))
            continue;
        open(path);
    }
    // A busy socket that went away may come back for a new process of the same pid.
    m_busy.intersect(present);
}

// Connects to one socket and starts listening to it. No application node exists yet; onHello
// creates it when the agent introduces itself.
void TDebugManager::open(const QString& socketPath)
{
    auto c = std::make_unique<Connection>();
    c->socketPath = socketPath;
    c->pid = dbg::pidOfSocket(QFileInfo(socketPath).fileName());
    switch (c->client.connectTo(socketPath, ConnectTimeoutMs)) {
    case dbg::Client::ConnectResult::Refused:
        // Nobody listens: a socket left by a process that is gone.
        if (!dbg::processExists(c->pid)) {
            QFile::remove(socketPath);
            kx::DebugLog(QStringLiteral("debugger: removed the stale socket %1").arg(socketPath));
        }
        // Not put in m_busy: a live process may not be listening yet, and the next scan tries it
        // again.
        return;
    case dbg::Client::ConnectResult::Failed:
        log(tr("Отладчик: %1").arg(c->client.error()));
        m_busy.insert(socketPath); // not again until Refresh
        return;
    case dbg::Client::ConnectResult::Ok: break;
    }
    // The lambda may keep this pointer because the Connection stays at its address when the
    // unique_ptr moves into the list, and it owns the notifier that calls the lambda.
    Connection* raw = c.get();
    c->notifier = std::make_unique<QSocketNotifier>(c->client.fd(), QSocketNotifier::Read);
    connect(c->notifier.get(), &QSocketNotifier::activated, this, [this, raw] { readFrom(raw); });
    m_connections.push_back(std::move(c));
}

// Connections know only their application node, so the search climbs to the root first. Dead
// connections are passed over, which makes a send during closing find nothing.
TDebugManager::Connection* TDebugManager::connectionOf(const TDebugAppNode* node) const
{
    if (!node)
        return nullptr;
    const TDebugAppNode* root = node;
    while (root->Parent)
        root = root->Parent;
    for (const auto& c : m_connections)
        if (!c->dead && c->app == root)
            return c.get();
    return nullptr;
}

TDebugManager::Connection* TDebugManager::connectionOfPid(qint64 pid) const
{
    for (const auto& c : m_connections)
        if (!c->dead && c->pid == pid)
            return c.get();
    return nullptr;
}

// False when the node has no live connection or the message could not be sent.
bool TDebugManager::send(TDebugAppNode* node, const dbg::Message& m)
{
    Connection* c = connectionOf(node);
    if (!c)
        return false;
    if (c->client.send(m, SendTimeoutMs))
        return true;
    // Gone: the end is handled from the event loop, not under the caller's feet.
    dispatchLater(c);
    return false;
}

void TDebugManager::dispatchLater(Connection* c)
{
    // The process id is captured instead of the pointer, since the connection may be closed and
    // freed before the timer fires.
    const qint64 pid = c->pid;
    QTimer::singleShot(0, this, [this, pid] {
        if (Connection* c = connectionOfPid(pid))
            readFrom(c);
    });
}

// Reads what has arrived and handles it in order. A nested call, for example from an event loop
// run by a listener, only adds to the queue and returns; the outer loop then takes those messages.
void TDebugManager::readFrom(Connection* c)
{
    if (c->dead)
        return;
    const bool alive = c->client.readAvailable();
    if (c->dispatching)
        return; // the handler further up the stack takes them in order
    c->dispatching = true;
    // dead is tested on each turn because handling a message may close this very connection.
    while (!c->dead) {
        std::optional<dbg::Message> m = c->client.take();
        if (!m)
            break;
        handle(c, *m);
    }
    c->dispatching = false;
    // The end is dealt with after the queue is empty, so messages that arrived before the
    // connection broke are still handled.
    if (!c->dead && (!alive || !c->client.isOpen()))
        closeConnection(c, c->client.error());
}

void TDebugManager::handle(Connection* c, const dbg::Message& m)
{
    if (const auto* h = std::get_if<dbg::Hello>(&m)) {
        onHello(c, *h);
    } else if (const auto* b = std::get_if<dbg::Busy>(&m)) {
        log(tr("Отладчик: к приложению \"%1\" (pid %2) уже подключён другой отладчик")
                .arg(b->title)
                .arg(c->pid));
        m_busy.insert(c->socketPath);
        closeConnection(c, QString());
    } else if (const auto* d = std::get_if<dbg::DocAdded>(&m)) {
        onDocAdded(c, *d);
    } else if (const auto* r = std::get_if<dbg::DocRemoved>(&m)) {
        onDocRemoved(c, *r);
    } else if (const auto* brk = std::get_if<dbg::Break>(&m)) {
        onBreakMessage(c, *brk);
    } else if (const auto* bp = std::get_if<dbg::BpResult>(&m)) {
        // Success needs no action; a failure before the hello has no node to report on.
        if (bp->ok || !c->app)
            return;
        // Only a breakpoint the item still has is worth a word; a removal that failed is not.
        TDebugAppNode* node = c->app->FindByDocument(bp->doc);
        if (node && node->Item && node->Item->BreakPoints && node->Item->BreakPoints->BreakPointByLine(bp->line - 1))
            log(QStringLiteral("%1: %2").arg(node->Name, bp->error));
    } else if (const auto* r = std::get_if<dbg::EvalResult>(&m)) {
        // m_evalId is set only during an EvaluationWait, and the match keeps an answer to an
        // earlier expression from being taken for this one.
        if (m_evalId != 0 && r->id == m_evalId)
            m_evalResult = *r;
    } else if (const auto* o = std::get_if<dbg::Output>(&m)) {
        log(o->text);
    } else if (std::holds_alternative<dbg::Goodbye>(m)) {
        closeConnection(c, QString());
    }
    // Late evaluation results (after a time-out) and pongs need nothing.
}

void TDebugManager::onHello(Connection* c, const dbg::Hello& h)
{
    // A second hello on the same connection is ignored, so a process keeps one application node.
    if (c->app)
        return;
    // An agent speaking another protocol version is reported and closed before a node is made for
    // it.
    if (h.proto != dbg::ProtocolVersion) {
        log(tr("Отладчик: приложение \"%1\" (pid %2) говорит на протоколе отладки версии %3, а не %4; оно "
               "пропущено")
                .arg(h.title)
                .arg(h.pid)
                .arg(h.proto)
                .arg(dbg::ProtocolVersion));
        m_busy.insert(c->socketPath);
        closeConnection(c, QString());
        return;
    }
    auto* node = new TDebugAppNode(this, nullptr);
    node->Kind = QStringLiteral("application");
    // Without a title the name is, for example, "pid 4711"; onDocAdded recognises exactly this
    // form and replaces it with the file's name.
    node->Name = node->Url = h.title.isEmpty() ? QStringLiteral("pid %1").arg(h.pid) : h.title;
    node->Pid = h.pid;
    node->ThreadId = h.thread;
    node->Exe = h.exe;
    // Linked and listed before the listeners are told, so they can already reach the connection
    // through the node.
    c->app = node;
    kx::DebugLog(QStringLiteral("OnAddApplication: %1").arg(node->Name));
    m_applications.append(node);
    if (OnAddNode)
        OnAddNode(node);
    emit nodeAdded(node);
    // A connection that already failed (a bad frame right after the hello) ends from
    // readFrom, with its reason in the log.
    if (!c->dead && !c->client.send(dbg::Attach {}, SendTimeoutMs))
        dispatchLater(c);
}

void TDebugManager::onDocAdded(Connection* c, const dbg::DocAdded& d)
{
    TDebugAppNode* app = c->app;
    // A document that comes before the hello has no tree to join.
    if (!app)
        return;
    // A document id already in the tree does not get a second node, but a request to synchronise
    // is still answered at the end.
    if (!app->FindByDocument(d.doc)) {
        // A parent id of 0, or one that is not in the tree, puts the document directly under the
        // application.
        TDebugAppNode* parent = d.parent ? app->FindByDocument(d.parent) : nullptr;
        auto* node = new TDebugAppNode(this, parent ? parent : app);
        node->Kind = d.kind;
        node->Name = d.name;
        node->Url = d.url;
        // The file sent with the document comes first; a file node without one uses its own Url,
        // and other kinds stay empty.
        node->FileName = !d.file.isEmpty() ? d.file : (d.kind == QLatin1String("file") ? d.url : QString());
        node->Hash = d.hash;
        node->Language = d.language;
        node->LineCount = d.lines;
        node->DocumentId = d.doc;
        node->Pid = app->Pid;
        node->ThreadId = app->ThreadId;
        // A process that had no application yet when it said hello is named by its file.
        if (d.kind == QLatin1String("file") && !d.name.isEmpty() && app->Name == QStringLiteral("pid %1").arg(app->Pid))
            app->Name = app->Url = d.name;
        kx::DebugLog(QStringLiteral("TDebugAppNode.onAttach: %1").arg(node->Name));
        // Binding and listeners run outside code that may delete the node, so each later use
        // checks the guard.
        QPointer<TDebugAppNode> guard(node);
        // Binding comes before the announcement, so that listeners see the node with its Item
        // already set.
        if (AutoBind) {
            try {
                BindDebugNode(node, false);
            } catch (...) {
                // An item that cannot be bound leaves the node unbound.
            }
        }
        if (guard && OnAddNode)
            OnAddNode(node);
        if (guard)
            emit nodeAdded(node);
    }
    // Sent last: the breakpoints set by the binding above have then gone out on the same
    // connection ahead of it.
    if (d.sync && !c->dead)
        c->client.send(dbg::DocReady { d.doc }, SendTimeoutMs);
}

void TDebugManager::onDocRemoved(Connection* c, const dbg::DocRemoved& d)
{
    if (!c->app)
        return;
    TDebugAppNode* node = c->app->FindByDocument(d.doc);
    if (!node)
        return;
    // Documents still running below it move up a level.
    TDebugAppNode* parent = node->Parent;
    // FindByDocument cannot return the application node, whose id is 0, so parent is not null.
    // Each turn takes child 0 because takeChild shortens the list: if a file node with items A and
    // B goes, both end up under the application.
    while (node->ChildCount() > 0) {
        TDebugAppNode* child = node->Children(0);
        node->takeChild(child);
        // takeChild has cleared the link, so the new parent is set after it.
        child->Parent = parent;
        parent->m_children.append(child);
    }
    // Done while the node is still in the tree, so listeners can reach its application from it.
    detachNode(node);
    parent->takeChild(node);
    // Deletion waits for the event loop because callers further up the stack may still hold the
    // pointer.
    node->deleteLater();
}

// Ends a connection once; later calls return at once. An empty reason means an expected end and
// logs nothing.
void TDebugManager::closeConnection(Connection* c, const QString& why)
{
    if (c->dead)
        return;
    // Set before listeners are called, so that connectionOf no longer offers this connection to
    // code they run.
    c->dead = true;
    // Not again by itself (the folder is looked at now and then): only after a Refresh, or
    // as a new socket.
    m_busy.insert(c->socketPath);
    // The object lives on until purgeClosed, and an enabled notifier could keep reporting the
    // closed socket until then.
    if (c->notifier)
        c->notifier->setEnabled(false);
    if (!why.isEmpty())
        log(tr("Отладчик: связь с приложением \"%1\" прервана: %2")
                .arg(c->app ? c->app->Name : c->socketPath, why));
    if (TDebugAppNode* app = c->app) {
        // Detach first: the agent lets a held application go on.
        if (c->client.isOpen())
            c->client.send(dbg::Detach {}, 200);
        removeNodeTree(app);
        m_applications.removeOne(app);
        // Cleared before deletion is scheduled, so the connection does not keep a pointer to a
        // node about to go.
        c->app = nullptr;
        app->deleteLater();
    }
    c->client.close();
    // Queued, because the caller may be readFrom, which still uses this object after handle
    // returns.
    QTimer::singleShot(0, this, &TDebugManager::purgeClosed);
}

void TDebugManager::purgeClosed()
{
    // A connection whose readFrom is still on the stack is left for a later call.
    for (auto it = m_connections.begin(); it != m_connections.end();)
        if ((*it)->dead && !(*it)->dispatching)
            it = m_connections.erase(it);
        else
            ++it;
}

void TDebugManager::removeNodeTree(TDebugAppNode* node)
{
    // Children are detached before their parent, last one first, so a listener hears of a node's
    // removal after that of its descendants.
    for (int i = node->ChildCount() - 1; i >= 0; --i)
        removeNodeTree(node->Children(i));
    detachNode(node);
}

void TDebugManager::detachNode(TDebugAppNode* node)
{
    // The break shown ends when its own node goes, or when the application above it does. It is
    // cleared first, so listeners no longer find the manager stopped at a node being removed.
    if (node == m_breakNode || (m_breakNode && node->IsApplication() && m_breakNode->RootNode() == node))
        clearBreakState();
    if (OnRemoveNode)
        OnRemoveNode(node);
    emit nodeRemoved(node);
    // The fields are reset after the listeners ran, so those can still read which item the node
    // was bound to.
    node->Held = false;
    node->BreakPoint = nullptr;
    node->Item = nullptr;
}

// ---- breakpoints ----

void TDebugManager::SetBreakPoint(TDebugAppNode* node, const kx::TBreakPoint* breakPoint)
{
    // The application node has document id 0 and takes no breakpoints.
    if (!node || !breakPoint || node->DocumentId <= 0)
        return;
    send(node, dbg::SetBp { node->DocumentId, breakPoint->Line + 1, breakPoint->Enabled ? dbg::BpState::Enabled : dbg::BpState::Disabled });
}

void TDebugManager::ClearBreakPoint(TDebugAppNode* node, const kx::TBreakPoint* breakPoint)
{
    if (!node || !breakPoint || node->DocumentId <= 0)
        return;
    // Uses the same message and line conversion as setting; the state Deleted makes it a removal.
    send(node, dbg::SetBp { node->DocumentId, breakPoint->Line + 1, dbg::BpState::Deleted });
}

// Needs a bound node, since the breakpoints are kept by the item and not by the node.
void TDebugManager::SetNodeBreakPoints(TDebugAppNode* node)
{
    if (!node || !node->Item || !node->Item->BreakPoints)
        return;
    const kx::TBreakPoints& bps = *node->Item->BreakPoints;
    for (int i = 0; i < bps.count(); ++i)
        SetBreakPoint(node, bps.GetItems(i));
}

void TDebugManager::RemoveNodeBreakPoints(TDebugAppNode* node)
{
    if (!node || !node->Item || !node->Item->BreakPoints)
        return;
    const kx::TBreakPoints& bps = *node->Item->BreakPoints;
    for (int i = 0; i < bps.count(); ++i)
        ClearBreakPoint(node, bps.GetItems(i));
}

void TDebugManager::UnbindNode(TDebugAppNode* node)
{
    if (!node)
        return;
    // Must come before Item is cleared, because the breakpoints to remove are read from it.
    RemoveNodeBreakPoints(node);
    node->Item = nullptr;
}

// ---- binding ----

namespace {

// Looks only among the open projects and loads nothing. Comparing through sameFile also finds a
// project opened under another path to the same file.
kx::TRootItem* openProject(const QString& fileName)
{
    kx::TProjects& projects = kx::Projects();
    for (int i = 0; i < projects.count(); ++i)
        if (kx::TRootItem* root = projects.at(i); root && sameFile(root->FileName, fileName))
            return root;
    return nullptr;
}

} // namespace

// Warns when the process runs a text other than the item's, because breakpoints are sent by line
// number and may then fall on other statements. The binding is not affected.
void TDebugManager::checkRunningText(TDebugAppNode* node)
{
    kx::TProjectItem* item = node->Item;
    // Without a designer there is no text to compare, and without a hash nothing to compare it
    // with.
    if (!item || !item->Designer || node->Hash.isEmpty())
        return;
    if (hashOf(item->Designer->scripter().scriptText()) == node->Hash)
        return;
    Connection* c = connectionOf(node);
    // File and path together identify the document, so reloading it does not repeat the message on
    // the same connection.
    const QString key = node->FileName + u'|' + node->Url;
    if (c && c->differingTexts.contains(key))
        return;
    if (c)
        c->differingTexts.insert(key);
    log(tr("%1: выполняемый текст сценария отличается от текста элемента; точки останова ставятся по номерам "
           "строк")
            .arg(node->Url));
}

// Finds the project item for a running document and sends its breakpoints. The result says whether
// the node is bound, and stays true when loading the item fails. An already bound node skips the
// search and goes through loading and breakpoints again.
bool TDebugManager::BindDebugNode(TDebugAppNode* node, bool load)
{
    if (!node || node->IsApplication())
        return false;
    kx::TRootItem* root = nullptr;
    if (!node->Item) {
        // A document without a file name takes the Url of the file node above it.
        const QString file = !node->FileName.isEmpty() ? node->FileName : node->FileNode()->Url;
        // An extension that no item factory knows does not belong to a project.
        if (file.isEmpty() || !kx::ProjectItemManager().FactoryByExt(QFileInfo(file).suffix()))
            return false;
        root = openProject(file);
        // An unopened project is opened only on explicit request or by option, and only when a
        // callback for it is set. onDocAdded passes load as false, so there the option decides.
        if (!root && (load || Options().AutoLoadRunningItems) && OpenProjectFile)
            root = OpenProjectFile(file);
        if (!root)
            return false;
    }
    // Held until the return, so it covers the item search, the loading and the breakpoints.
    kx::StorageLock lock(root ? root : node->Item.data());
    if (!node->Item) {
        // A file node stands for the project itself; an item node is looked up by its path inside
        // the project.
        node->Item = node->Kind == QLatin1String("file") ? static_cast<kx::TProjectItem*>(root) : root->GetItem(node->Url, false);
        if (!node->Item)
            return false;
    }
    kx::TProjectItem* item = node->Item;
    try {
        if ((load || Options().AutoLoadRunningItems) && !item->Loaded) {
            const HRESULT hr = item->Load();
            if (Failed(hr))
                log(QStringLiteral("%1: %2").arg(item->GetPath(), hresultMessage(hr)));
            else if (StoreDebugInfo)
                item->LoadDebugInfo();
        }
        if (item->Loaded)
            checkRunningText(node);
        // The breakpoints the item has, also when it could not be loaded (its file busy).
        SetNodeBreakPoints(node);
    } catch (...) {
        // The node stays bound; its breakpoints are set when the item is.
    }
    // Reached also after an exception above, as the Item link is already made.
    return true;
}

namespace {

// Binds the direct children of that path; when none matched, searches the children's
// subtrees in order until one matches.
bool bindBelow(TDebugAppNode* node, kx::TProjectItem* item, const QString& path, const QString& file, QList<TDebugAppNode*>& bound)
{
    bool matched = false;
    for (int i = 0; i < node->ChildCount(); ++i) {
        TDebugAppNode* child = node->Children(i);
        if (child->Kind == QLatin1String("item") && child->Url == path && (child->FileName.isEmpty() || sameFile(child->FileName, file))) {
            // The loop goes on after a match, since one item may run as several documents side by
            // side.
            child->Item = item;
            bound.append(child);
            matched = true;
        }
    }
    // Deeper levels are searched only when this one had no match, and the first subtree that
    // matches ends the search.
    if (!matched)
        for (int i = 0; i < node->ChildCount(); ++i)
            if (bindBelow(node->Children(i), item, path, file, bound))
                return true;
    return matched;
}

// Looks at all depths below the node. BindRunningNodes uses it to recognise an application that
// runs items of the file without a file node.
bool hasDocumentOf(TDebugAppNode* node, const QString& file)
{
    for (int i = 0; i < node->ChildCount(); ++i) {
        TDebugAppNode* child = node->Children(i);
        if (sameFile(child->FileName, file) || hasDocumentOf(child, file))
            return true;
    }
    return false;
}

} // namespace

// Works the other way round from BindDebugNode: starting from an item, it finds the running
// documents of that item in all applications. The returned list holds the nodes bound, and is
// empty for a null item or one outside a project.
QList<TDebugAppNode*> TDebugManager::BindRunningNodes(kx::TProjectItem* item)
{
    QList<TDebugAppNode*> bound;
    if (!item)
        return bound;
    auto* root = qobject_cast<kx::TRootItem*>(item->GetRoot());
    if (!root)
        return bound;
    const QString file = root->FileName;
    kx::StorageLock lock(root);
    for (TDebugAppNode* app : std::as_const(m_applications)) {
        // The nodes to search from: the file nodes of this project, or the application node itself
        // in a flat tree.
        QList<TDebugAppNode*> starts;
        for (int i = 0; i < app->ChildCount(); ++i)
            if (TDebugAppNode* child = app->Children(i); child->Kind == QLatin1String("file") && sameFile(child->Url, file))
                starts.append(child);
        if (starts.isEmpty() && hasDocumentOf(app, file))
            starts.append(app); // a flat tree
        for (TDebugAppNode* start : std::as_const(starts)) {
            if (item == root) {
                // The project binds to its file nodes; an application node is a process and gets
                // no Item.
                if (!start->IsApplication()) {
                    start->Item = root;
                    bound.append(start);
                }
            } else {
                bindBelow(start, item, item->GetPath(), file, bound);
            }
        }
    }
    // Done once for the item, ahead of the loop that sends its breakpoints to each node.
    if (!bound.isEmpty() && StoreDebugInfo && item->Loaded)
        item->LoadDebugInfo();
    for (TDebugAppNode* node : std::as_const(bound)) {
        // Caught for each node, so that a failure at one does not keep the others from getting
        // their breakpoints.
        try {
            if (item->Loaded)
                checkRunningText(node);
            SetNodeBreakPoints(node);
        } catch (...) {
        }
    }
    return bound;
}

// ---- breaks ----

void TDebugManager::onBreakMessage(Connection* c, const dbg::Break& b)
{
    TDebugAppNode* app = c->app;
    if (!app)
        return;
    // processResume sends this number back, so it must belong to the latest break.
    c->breakSeq = b.seq;
    // Let it run on: continue, and a run-time error goes back to its caller, as without a
    // debugger (skipping the failing statement would change what the script does).
    const auto runOn = [&] { c->client.send(dbg::Resume { b.seq, dbg::Action::Continue, dbg::ErrorAction::ReturnError }, SendTimeoutMs); };
    // The first frame is the one that stopped; its document decides which node the break belongs
    // to.
    TDebugAppNode* node = b.frames.isEmpty() ? nullptr : app->FindByDocument(b.frames.front().doc);
    // The application goes on when the document is unknown or not bound to an item, when another
    // break is being shown, or when it is an error and the options do not stop for errors.
    if (!node || !node->Item || m_stopped || (b.error && !Options().BreakOnException)) {
        runOn();
        return;
    }
    const int reason = breakReasonOf(b.reason);
    const int line = b.frames.front().line;
    node->BreakPoint = nullptr;
    if ((reason == brBreakpoint || reason == brStep) && node->Item->BreakPoints)
        node->BreakPoint = node->Item->BreakPoints->BreakPointByLine(line - 1);
    // A breakpoint removed while its break was on the way: nothing to stop for.
    if (reason == brBreakpoint && !node->BreakPoint) {
        runOn();
        return;
    }
    // A condition or log expression is evaluated over this same connection, whose messages are
    // being handled right now. Such a break is therefore processed from the event loop, after the
    // handler has returned.
    const bool deferred = node->BreakPoint && (!node->BreakPoint->Condition.isEmpty() || !node->BreakPoint->Expression.isEmpty());
    // Both are marked: processBreak tests the node, processResume the application.
    node->Held = app->Held = true;
    m_stopped = true;
    m_breakNode = node;
    m_reason = reason;
    m_language = scriptKindOf(b.language);
    m_error.reset();
    if (b.error)
        m_error = TDebugError { b.error->source, b.error->description, b.error->line, b.error->column };
    m_frames.clear();
    // A frame whose document is not in the tree keeps its line and description with a null node.
    for (const dbg::FrameInfo& f : b.frames)
        m_frames.append(TDebugFrame { app->FindByDocument(f.doc), f.line, f.column, f.description });
    if (deferred) {
        // The node may be removed before the queued call runs; processBreak then receives null and
        // returns.
        QPointer<TDebugAppNode> target(node);
        QMetaObject::invokeMethod(this, [this, target] { processBreak(target); }, Qt::QueuedConnection);
    } else {
        processBreak(node);
    }
}

// Decides whether a recorded break is shown or the application goes on. It may run later than the
// break arrived, so it first checks that the node is still the one held.
void TDebugManager::processBreak(TDebugAppNode* node)
{
    if (!node || !node->Held || m_breakNode != node)
        return;
    if (m_reason == brBreakpoint && !node->BreakPoint) {
        // Removed meanwhile (a deferred break).
        Resume(node, raContinue, eaReturnError, false);
        return;
    }
    bool doBreak = true;
    if (kx::TBreakPoint* bp = node->BreakPoint) {
        // Only when the application was let run: while stepping every stop is shown. The
        // last resume is the application's, whichever document it stopped in.
        if (node->RootNode()->ResumeAction == raContinue) {
            // The tests run in order and stop at the first that fails: an unmet pass count means
            // the condition is not evaluated. After a step action they are skipped, so even a
            // breakpoint with Break off is shown.
            doBreak = bp->Enabled && bp->Break;
            if (doBreak)
                doBreak = bp->CheckPassCount();
            if (doBreak)
                doBreak = bp->CheckCondition();
        }
        // Independent of doBreak: an enabled breakpoint with Break off writes its message and lets
        // the application go on.
        if (bp->Enabled && (OnLogMessage || isSignalConnected(QMetaMethod::fromSignal(&TDebugManager::logMessage)))) {
            if (!bp->DebugMessage.isEmpty())
                log(breakpointLogLine(node->Name, bp->Line, bp->DebugMessage));
            if (!bp->Expression.isEmpty())
                log(breakpointLogLine(node->Name, bp->Line, bp->Evaluate()));
        }
    }
    // The evaluations above wait on the connection: it may be gone now.
    if (!node || m_breakNode != node || !node->Held) {
        return;
    }
    node->BreakPoint = nullptr;
    if (doBreak && breakListener()) {
        const int reason = m_reason;
        // Fetched before the listeners run, since one of them may resume and so reset the error;
        // plain keeps the answer for the test further down.
        const TDebugError* error = CurrentError();
        const bool plain = !error;
        QPointer<TDebugAppNode> guard(node);
        // The listener may end the application, which is why the guard is tested before each
        // further use of the node.
        if (OnBreak)
            OnBreak(node, reason, error);
        if (guard)
            emit breakShown(node, reason);
        if (plain && guard) {
            // Queued so that the watches are evaluated after this call has returned;
            // fireUpdateWatches checks again whether the break is still shown. A break with an
            // error does not update them.
            QMetaObject::invokeMethod(
                this, [this, guard] { fireUpdateWatches(guard); }, Qt::QueuedConnection);
        }
    } else {
        // Nothing to show or nobody to show it, so the application must be released here.
        Resume(node, raContinue, eaReturnError, false);
    }
}

void TDebugManager::fireUpdateWatches(TDebugAppNode* node)
{
    // Only while that break is still the one shown.
    if (!node || !m_stopped || m_breakNode != node)
        return;
    if (OnUpdateWatches)
        OnUpdateWatches(node);
    emit watchesDue(node);
}

// Records how to go on and then releases the application, at once when send is true, otherwise
// from the event loop after the caller has finished.
void TDebugManager::Resume(TDebugAppNode* node, int action, int errorAction, bool send)
{
    if (!node)
        return;
    node->ResumeAction = action;
    node->ErrorAction = errorAction;
    // Repeated at the root because the next stop may be in another document, and processBreak
    // reads the last action there.
    node->RootNode()->ResumeAction = action;
    node->RootNode()->ErrorAction = errorAction;
    if (send) {
        processResume(node, true);
        return;
    }
    QPointer<TDebugAppNode> target(node);
    QMetaObject::invokeMethod(
        this, [this, target] { processResume(target, true); }, Qt::QueuedConnection);
}

// Answers the held break and resets the marks. The marks are cleared even when the connection is
// gone, so the environment does not stay stopped for a process that cannot answer.
void TDebugManager::processResume(TDebugAppNode* node, bool clearState)
{
    if (!node)
        return;
    TDebugAppNode* app = node->RootNode();
    if (app->Held) {
        if (Connection* c = connectionOf(app)) {
            // The number is limited to the range of actions, 0 to 4, before the cast: 7 would be
            // sent as 4.
            const auto action = dbg::Action(std::clamp(node->ResumeAction, 0, 4));
            // Only eaSkip skips the failing statement; other values return the error to the
            // caller.
            const auto errorAction = node->ErrorAction == eaSkip ? dbg::ErrorAction::Skip : dbg::ErrorAction::ReturnError;
            if (!c->client.send(dbg::Resume { c->breakSeq, action, errorAction }, SendTimeoutMs))
                dispatchLater(c);
        }
    }
    node->Held = false;
    app->Held = false;
    // Another node's break stays as it is when this node is not the one shown.
    if (clearState && (m_breakNode == node || !m_breakNode))
        clearBreakState();
}

// Resets the record of the break only. It sends nothing; releasing the process is the work of
// processResume.
void TDebugManager::clearBreakState()
{
    m_stopped = false;
    m_breakNode = nullptr;
    m_frames.clear();
    m_error.reset();
    m_reason = brBreakpoint;
    m_language = 0;
}

// ---- evaluation ----

TEvalValue TDebugManager::EvaluateValue(const QString& expression, int frame)
{
    TEvalValue out;
    // Needs a break in progress, and refuses a second evaluation while the first still waits,
    // because both would share m_evalId and m_evalResult.
    if (!m_stopped || !m_breakNode || m_evalId != 0)
        return out;
    // Kept to recognise, after the wait, whether the same break is still shown.
    QPointer<TDebugAppNode> node = m_breakNode;
    Connection* c = connectionOf(node);
    if (!c)
        return out;
    // A new number per request lets a late answer to an abandoned one be told apart.
    const int id = ++m_nextEvalId;
    if (!c->client.send(dbg::Eval { id, frame, expression, true }, SendTimeoutMs)) {
        dispatchLater(c);
        return out;
    }
    const auto isAnswer = [id](const dbg::Message& m) {
        const auto* r = std::get_if<dbg::EvalResult>(&m);
        return r && r->id == id;
    };
    // At least 1, so an option of 0 or less still gives the agent a moment.
    const int timeout = std::max(1, Options().EvaluationTimeout);
    std::optional<dbg::EvalResult> answer;
    bool cancelled = false;
    if (EvaluationWait) {
        // The event loop runs meanwhile: the connection is looked up again by its process
        // (it may end), and the answer comes either through readFrom or, while a handler of
        // this connection further up the stack holds its messages, from its queue.
        const qint64 pid = c->pid;
        // From here on handle stores a matching answer and CancelEvaluation takes effect.
        m_evalId = id;
        m_evalResult.reset();
        m_evalCancelled = false;
        EvaluationWait(
            [&] {
                // Returning true ends the wait: on an answer, a cancellation or the loss of the
                // connection.
                if (m_evalResult || m_evalCancelled)
                    return true;
                Connection* now = connectionOfPid(pid);
                if (!now || !now->client.isOpen())
                    return true;
                // A wait of 0 only looks at what has arrived, so the event loop is not held up.
                if (std::optional<dbg::Message> m = now->client.waitFor(isAnswer, 0))
                    m_evalResult = std::get<dbg::EvalResult>(*m);
                return m_evalResult.has_value() || !now->client.isOpen();
            },
            timeout, expression);
        answer = m_evalResult;
        // An answer that has arrived counts even if the user cancelled at the same moment.
        cancelled = m_evalCancelled && !answer;
        // The shared fields are reset before the returns below, otherwise later evaluations would
        // be refused.
        m_evalId = 0;
        m_evalResult.reset();
        m_evalCancelled = false;
        // The pointer from before the wait may have been freed, so it is looked up again.
        c = connectionOfPid(pid);
        if (!c)
            return out;
    } else if (std::optional<dbg::Message> m = c->client.waitFor(isAnswer, timeout)) {
        answer = std::get<dbg::EvalResult>(*m);
    }
    // Whatever else came meanwhile is handled from the event loop, after this.
    if (c->client.hasQueued() || !c->client.isOpen())
        dispatchLater(c);
    if (!answer) {
        if (!c->client.isOpen())
            return out;
        // Tells the agent to give up the expression, as its answer is no longer awaited.
        c->client.send(dbg::EvalAbort { id }, SendTimeoutMs);
        out.status = cancelled ? TEvalValue::Cancelled : TEvalValue::TimedOut;
        out.text = cancelled ? evaluationCancelledText() : evaluationTimedOutText();
        return out;
    }
    // The break the expression was evaluated in must still be the one shown.
    if (!node || !m_stopped || m_breakNode != node)
        return out;
    const dbg::EvalResult& r = *answer;
    // An expression the agent could not evaluate carries its error text, which Evaluate shows in
    // place of a value.
    if (!r.ok) {
        out.status = TEvalValue::Failed;
        out.text = r.error;
        return out;
    }
    out.status = TEvalValue::Ok;
    out.typeName = typeNameOf(r.type);
    out.value = valueOf(r.type, r.value);
    out.text = r.value;
    return out;
}

// Produces the display text for the windows: splits off the format specifier, evaluates the rest
// in frame 0 and formats the value. Errors, time-outs and cancellations are returned as their
// message.
QString TDebugManager::Evaluate(const QString& expression, bool flag)
{
    if (!m_stopped)
        return QString();
    const TExprSpecifier split = ExpressionToSpecifier(expression);
    const TEvalValue v = EvaluateValue(split.expression, 0);
    switch (v.status) {
    case TEvalValue::NotStopped: return QString();
    case TEvalValue::TimedOut:
    case TEvalValue::Cancelled:
    case TEvalValue::Failed: return v.text;
    case TEvalValue::Ok: break;
    }
    // The kinds the windows know by their type names; the rest keeps its value.
    static const char* const kinds[] = { "Long", "String", "Boolean", "Object" };
    // 4 stands for a type outside the table, such as Double or Date, whose typed value is passed
    // on as it is.
    int kind = 4;
    for (int i = 0; i < 4; ++i)
        if (v.typeName.compare(QLatin1String(kinds[i]), Qt::CaseInsensitive) == 0)
            kind = i;
    Variant value;
    switch (kind) {
    case 0: value = v.value; break;
    case 1: value = Variant(v.text); break;
    // Accepts numbers and words: "0" gives false, "-1" gives true, "True" and "False" are taken
    // exactly, and other text is shown unchanged.
    case 2: {
        bool ok = false;
        const qint64 n = v.text.toLongLong(&ok);
        if (ok)
            value = Variant(n != 0);
        else if (v.text == QLatin1String("True") || v.text == QLatin1String("False"))
            value = Variant(v.text == QLatin1String("True"));
        else
            value = Variant(v.text);
        break;
    }
    // An object is shown by this fixed text; the agent's description is not used.
    case 3: value = Variant(QStringLiteral("[Object]")); break;
    default: value = v.value; break;
    }
    // The language of the break decides the notation, so the value is converted while m_language
    // still belongs to it.
    return ConvertVarToStr(value, split.specifier, split.digits, ScriptKind(m_language), flag);
}

} // namespace vmo::ide
