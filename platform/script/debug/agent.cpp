/*
 * Lets an external debugger control the application's scripts over a Unix socket that one
 * connection at a time may use. An I/O thread polls the socket, decodes messages and applies
 * breakpoints. Script execution stays on its own thread, which blocks in the break loop while a
 * script is stopped and takes evaluations and resumes from a command queue. The two threads share
 * state under one mutex: a condition variable wakes the script thread, an eventfd wakes the I/O
 * thread. Outgoing messages collect in a buffer that the I/O thread alone sends. The agent must be
 * enabled before documents are announced, since announcements made earlier are ignored.
 */
#include "platform/script/debug/agent.h"

#include "platform/script/debug/protocol.h"
#include "platform/script/debug/sockets.h"
#include "platform/script/debugger.h"
#include "platform/script/error.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QHash>
#include <QPointer>
#include <QSet>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace vmo::dbg {

namespace {

// A debugger that does not read its messages does not get to hold the application's
// memory: beyond this much unsent output the connection is closed.
constexpr qsizetype MaxPendingOut = qsizetype(16) << 20;

Reason reasonOf(script::BreakReason r)
{
    switch (r) {
    case script::BreakReason::Breakpoint: return Reason::Breakpoint;
    case script::BreakReason::Step: return Reason::Step;
    case script::BreakReason::Request: return Reason::Request;
    case script::BreakReason::Error: return Reason::Exception;
    case script::BreakReason::Statement: return Reason::Statement;
    }
    return Reason::Breakpoint;
}

// The debugger knows fewer types than Variant: Int64 is reported as an integer and Currency as a
// float.
ValueType typeOf(const Variant& v)
{
    switch (v.kind()) {
    case Variant::Kind::Integer:
    case Variant::Kind::Int64: return ValueType::Integer;
    case Variant::Kind::Double:
    case Variant::Kind::Currency: return ValueType::Float;
    case Variant::Kind::Date: return ValueType::Date;
    case Variant::Kind::Boolean: return ValueType::Boolean;
    case Variant::Kind::String: return ValueType::String;
    case Variant::Kind::Object: return ValueType::Object;
    case Variant::Kind::Array: return ValueType::Array;
    case Variant::Kind::Null: return ValueType::Null;
    case Variant::Kind::Empty: return ValueType::Empty;
    }
    return ValueType::Empty;
}

// A conversion that throws gives an empty text, so showing a value cannot break the break loop.
// Null and Empty are empty texts too; the type sent beside the value tells them apart.
QString valueText(const Variant& v)
{
    try {
        switch (v.kind()) {
        case Variant::Kind::Boolean: return v.rawBool() ? QStringLiteral("True") : QStringLiteral("False");
        case Variant::Kind::Object: return QStringLiteral("[Object]");
        case Variant::Kind::Array: return QStringLiteral("[Array]");
        case Variant::Kind::Null:
        case Variant::Kind::Empty: return QString();
        default: return v.toString();
        }
    } catch (...) {
        return QString();
    }
}

// A final line without a newline counts, and a trailing newline opens no further line: "a\nb"
// gives 1 + 1 = 2, and "a\nb\n" gives 2 + 0 = 2. Breakpoint lines are checked against this number.
int lineCount(const QString& text)
{
    if (text.isEmpty())
        return 0;
    return int(text.count(u'\n')) + (text.endsWith(u'\n') ? 0 : 1);
}

} // namespace

struct Agent::Impl {
    struct Doc {
        int id = 0;
        const script::NameResolver* scope = nullptr;
        // Kept whole so that a debugger attaching later can be sent the same announcement again.
        DocAdded added;
    };
    // What the I/O thread hands to a script thread held at a break.
    using Command = std::variant<Eval, Resume, Activate>;

    Agent* owner = nullptr;

    // Set on the script thread by enable/disable.
    std::unique_ptr<script::Debugger> debugger;
    std::thread io;
    int listenFd = -1;
    int wakeFd = -1;
    QString path;
    // The kernel's id of the thread that called enable, reported to the debugger in Hello.
    qint64 scriptThread = 0;
    std::atomic<bool> enabledFlag { false };

    // I/O thread only.
    int clientFd = -1;
    // Holds the bytes of an incomplete frame between reads; cleared with each connection so that
    // one debugger's remainder does not run into the next one's data.
    FrameReader reader;
    std::chrono::steady_clock::time_point attachBy; // of a connection not attached yet

    // Shared; under mu.
    mutable std::mutex mu;
    // Script-side waits sleep on this: for an attach, for a document to be ready, for a command in
    // a break. Whoever changes a state those waits test must notify it.
    std::condition_variable cv;
    bool stopping = false;
    bool connected = false; // a debugger's connection is open
    bool attached = false;
    // True while the script thread is in the break loop. It decides whether handle() queues an
    // evaluation or answers at once that nothing is stopped.
    bool held = false;
    // Number of the latest break. A resume carries the number it was meant for, so one that
    // arrives late cannot end the next break.
    int seq = 0;
    std::deque<Command> commands;
    QByteArray out;
    // Set by whichever thread queues too much, but acted on in flush(), because only the I/O
    // thread may close the connection.
    bool overflow = false;
    QString title;
    int nextDoc = 0;
    std::vector<Doc> docs; // in order of announcement
    QSet<int> readyDocs;

    // The evaluation running on the script thread (id -1: none); eval_abort sets the flag.
    std::atomic<int> evalId { -1 };
    std::atomic<bool> evalAbort { false };

    void log(const QString& text) const
    {
        if (owner->logHandler)
            owner->logHandler(text);
    }

    // Makes poll() in run() return. The eventfd adds up its writes, so several wakes before the
    // next pass are taken by a single read.
    void wake() const
    {
        const uint64_t one = 1;
        if (wakeFd >= 0)
            [[maybe_unused]] const ssize_t n = ::write(wakeFd, &one, sizeof one);
    }

    // Queues a message for the debugger (dropped when nobody is connected).
    void queueLocked(const Message& m)
    {
        if (!connected || overflow)
            return;
        // The size is checked after appending, so the message that crosses the limit is still
        // added; later ones are dropped until the connection is closed.
        out += encode(m);
        if (out.size() > MaxPendingOut)
            overflow = true;
        wake();
    }
    void queue(const Message& m)
    {
        std::lock_guard l(mu);
        queueLocked(m);
    }

    // The caller holds mu, and the pointer is good only until docs changes or mu is released.
    const Doc* docOf(const script::NameResolver* scope) const
    {
        for (const Doc& d : docs)
            if (d.scope == scope)
                return &d;
        return nullptr;
    }
    const Doc* docById(int id) const
    {
        for (const Doc& d : docs)
            if (d.id == id)
                return &d;
        return nullptr;
    }

    // ---- I/O thread ----

    void run();
    // Milliseconds left for the connected debugger to attach (-1: nothing to wait for).
    int waitForAttach();
    void accept();
    bool readClient();
    bool flush();
    void dropClient(const QString& why);
    void handle(const Message& m);
    void detachLocked();

    // ---- script thread ----

    script::ResumeAction onBreak(script::BreakContext& ctx);
};

// Never deleted, so the exit handler and calls posted to the event loop can still use it late in
// the process's life.
Agent& Agent::instance()
{
    static Agent* agent = new Agent();
    return *agent;
}

Agent::Agent() : d(std::make_unique<Impl>()) { d->owner = this; }

Agent::~Agent() = default;

bool Agent::enabled() const { return d->enabledFlag.load(); }

bool Agent::attached() const
{
    std::lock_guard l(d->mu);
    return d->attached;
}

QString Agent::socketPath() const { return d->path; }

script::Debugger* Agent::debugger() const { return d->debugger.get(); }

// Everything that can fail comes first and undoes itself, so a false return leaves the agent
// disabled and able to try again. Calling it while enabled does nothing and succeeds.
bool Agent::enable(QString* error)
{
    if (enabled())
        return true;
    const auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    const QString folder = socketFolder();
    QString why;
    if (!prepareSocketFolder(folder, &why))
        return fail(QStringLiteral("debug agent: %1").arg(why));
    const QString path = dbg::socketPath(folder, QCoreApplication::applicationPid());
    const QByteArray native = QFile::encodeName(path);
    sockaddr_un addr {};
    addr.sun_family = AF_UNIX;
    // A length equal to the array is refused as well, to leave room for the terminating zero. The
    // copy below does not write that zero; it comes from addr being zero-initialised.
    if (size_t(native.size()) >= sizeof addr.sun_path)
        return fail(QStringLiteral("debug agent: socket path too long: %1").arg(path));
    std::memcpy(addr.sun_path, native.constData(), size_t(native.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return fail(QStringLiteral("debug agent: socket: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
    // A socket of that name is left over from an earlier process of the same pid.
    ::unlink(native.constData());
    // Nobody but us may connect, also in the moment before the mode is set.
    const mode_t oldMask = ::umask(0177);
    // The mask 0177 takes everything but read and write for the owner: 0777 without 0177 is 0600.
    // It applies to the whole process, hence it is put back straight after bind.
    const int bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
    ::umask(oldMask);
    if (bound != 0 || ::listen(fd, 8) != 0) {
        // Taken before close(), which may overwrite errno.
        const QString text = QString::fromLocal8Bit(std::strerror(errno));
        ::close(fd);
        return fail(QStringLiteral("debug agent: cannot listen on %1: %2").arg(path, text));
    }
    d->wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (d->wakeFd < 0) {
        ::close(fd);
        ::unlink(native.constData());
        return fail(QStringLiteral("debug agent: eventfd: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
    }
    d->listenFd = fd;
    d->path = path;
    d->scriptThread = qint64(::gettid());
    {
        std::lock_guard l(d->mu);
        d->stopping = false;
        d->connected = d->attached = d->held = false;
        d->out.clear();
    }
    d->debugger = std::make_unique<script::Debugger>();
    // Stays inactive until a debugger attaches; detaching makes it inactive again.
    d->debugger->setActive(false);
    d->debugger->breakOnError = true;
    d->debugger->onBreak = [this](script::BreakContext& ctx) { return d->onBreak(ctx); };
    d->debugger->onOutput = [this](const QString& text) { d->queue(Output { text }); };
    d->enabledFlag = true;
    d->io = std::thread([this] { d->run(); });
    // A process that ends without disable() leaves no socket behind.
    static bool atExit = false;
    // The agent may be enabled again after disable(), but the exit handler must be registered once
    // only.
    if (!atExit) {
        atExit = true;
        std::atexit([] {
            Agent& a = Agent::instance();
            if (a.enabled())
                ::unlink(QFile::encodeName(a.socketPath()).constData());
        });
    }
    return true;
}

void Agent::disable()
{
    if (!enabled())
        return;
    {
        // Set under mu so that a thread about to wait cannot miss it. The notification frees a
        // script-side wait, the wake below frees the I/O thread from poll().
        std::lock_guard l(d->mu);
        d->stopping = true;
        d->cv.notify_all();
    }
    d->wake();
    // The thread must be gone before anything below: it polls both descriptors and uses the
    // debugger when it detaches.
    if (d->io.joinable())
        d->io.join();
    d->enabledFlag = false;
    ::close(d->listenFd);
    ::close(d->wakeFd);
    d->listenFd = d->wakeFd = -1;
    ::unlink(QFile::encodeName(d->path).constData());
    d->debugger.reset();
    std::lock_guard l(d->mu);
    d->docs.clear();
    d->readyDocs.clear();
    d->commands.clear();
    d->attached = d->connected = d->held = false;
}

// Blocks the caller until a debugger has attached, not merely connected. False after the timeout,
// when the agent is stopping or when it is not enabled.
bool Agent::waitForDebugger(int timeoutMs)
{
    if (!enabled())
        return false;
    std::unique_lock l(d->mu);
    return d->cv.wait_for(l, std::chrono::milliseconds(timeoutMs), [this] { return d->attached || d->stopping; }) && d->attached;
}

// Registers the document and, with a debugger attached, holds the script thread until the debugger
// reports it ready. Breakpoints sent in the meantime are therefore in place when this returns.
void Agent::documentStarted(const script::NameResolver* scope, const DocumentInfo& info)
{
    if (!enabled() || !scope)
        return;
    DocAdded added;
    added.kind = info.file ? QStringLiteral("file") : QStringLiteral("item");
    added.name = info.name;
    added.url = info.url;
    added.lines = lineCount(info.text);
    // Hashed over the UTF-8 form of the text, so a debugger comparing its own copy must encode it
    // the same way.
    added.hash = QString::fromLatin1(QCryptographicHash::hash(info.text.toUtf8(), QCryptographicHash::Sha1).toHex());
    added.language = info.language;
    added.file = info.fileName;
    std::unique_lock l(d->mu);
    if (info.file && d->title.isEmpty())
        d->title = info.name;
    // A scope announced again replaces its earlier document and gets a new id; the debugger is
    // told that the old one is gone.
    for (auto it = d->docs.begin(); it != d->docs.end(); ++it)
        if (it->scope == scope) {
            if (d->attached)
                d->queueLocked(DocRemoved { it->id });
            d->docs.erase(it);
            break;
        }
    if (d->debugger)
        d->debugger->clearBreakpoints(scope);
    // The first ancestor that is itself announced becomes the parent; unknown ones in between are
    // skipped.
    for (const script::NameResolver* a : info.ancestors)
        if (const Impl::Doc* p = d->docOf(a)) {
            added.parent = p->id;
            break;
        }
    // Ids start at 1, which leaves 0 free for a stack frame whose document is unknown.
    added.doc = ++d->nextDoc;
    d->docs.push_back(Impl::Doc { added.doc, scope, added });
    if (!d->attached)
        return;
    // Set after the copy went into docs, so the announcement replayed at a later attach does not
    // carry this request: nobody is waiting then.
    added.sync = true;
    d->queueLocked(added);
    const int id = added.doc;
    // Waiting releases mu, which the I/O thread needs to handle breakpoints and DocReady. The time
    // limit keeps a debugger that does not answer from blocking the script for good.
    d->cv.wait_for(l, std::chrono::milliseconds(syncTimeoutMs), [&] { return d->readyDocs.contains(id) || !d->attached || d->stopping; });
    d->readyDocs.remove(id);
}

// Breakpoints are kept by scope pointer, so they go together with the document.
void Agent::documentStopped(const script::NameResolver* scope)
{
    if (!enabled() || !scope)
        return;
    std::lock_guard l(d->mu);
    for (auto it = d->docs.begin(); it != d->docs.end(); ++it)
        if (it->scope == scope) {
            if (d->attached)
                d->queueLocked(DocRemoved { it->id });
            d->docs.erase(it);
            if (d->debugger)
                d->debugger->clearBreakpoints(scope);
            return;
        }
}

// ---- the break loop (script thread) ----

script::ResumeAction Agent::Impl::onBreak(script::BreakContext& ctx)
{
    // Reports the break, then serves commands until a resume, a detach or a shutdown. mu is held
    // throughout except while waiting and while an evaluation or the activate handler runs.
    std::unique_lock l(mu);
    if (!attached || stopping)
        return script::ResumeAction::Continue;
    const int mySeq = ++seq;
    held = true;
    commands.clear();
    Break b;
    b.seq = mySeq;
    b.reason = reasonOf(ctx.reason());
    // Frames that have run no statement yet (a module entered for a call into it) are no
    // rows of the stack; the debugger's frame numbers count the others.
    std::vector<int> engineFrame;
    const std::vector<script::FrameView> frames = ctx.frames();
    for (size_t i = 0; i < frames.size(); ++i) {
        const script::FrameView& f = frames[i];
        if (f.line <= 0 && i > 0)
            continue;
        const Doc* doc = docOf(f.scope);
        b.frames.append(FrameInfo { doc ? doc->id : 0, f.line, f.column, f.description });
        engineFrame.push_back(int(i));
        if (b.language.isEmpty())
            b.language = f.language;
    }
    if (const script::ScriptError* e = ctx.error()) {
        ErrorInfo info;
        info.source = e->className();
        info.description = e->message();
        // An error without a position of its own takes that of the first reported frame.
        info.line = e->hasPosition() ? e->line() : (b.frames.isEmpty() ? 0 : b.frames.front().line);
        info.column = e->hasPosition() ? e->column() : (b.frames.isEmpty() ? 0 : b.frames.front().column);
        b.error = info;
    }
    queueLocked(b);
    // Leaving the break: evaluations that came too late are answered, not kept for the next.
    const auto leave = [this] {
        // Runs with mu held: once held is false, handle() answers evaluations itself, so none can
        // slip in between this and the clearing of the queue.
        held = false;
        for (const Command& c : commands)
            if (const auto* e = std::get_if<Eval>(&c))
                queueLocked(EvalResult { e->id, false, ValueType::Empty, QString(), QStringLiteral("The application is not stopped") });
        commands.clear();
    };
    for (;;) {
        cv.wait(l, [this] { return !commands.empty() || !attached || stopping; });
        // What the debugger sent before it went away still counts (a resume, typically).
        if (commands.empty() || stopping) {
            // Nobody is left to decide, so the script goes on and a pending error takes its normal
            // course.
            leave();
            ctx.setErrorAction(script::ErrorAction::ReturnError);
            return script::ResumeAction::Continue;
        }
        const Command c = commands.front();
        commands.pop_front();
        if (const auto* e = std::get_if<Eval>(&c)) {
            // Left over from a debugger that has detached: not worth running, but a resume behind
            // it in the queue is still honoured.
            if (!attached)
                continue;
            // Both are set under mu, which handle() also holds when it compares the id, so an
            // abort for this evaluation cannot be wiped by the reset.
            evalAbort = false;
            evalId = e->id;
            // The evaluation runs script code. With mu held, an abort could not get through, and
            // output from the expression would lock mu a second time on this thread.
            l.unlock();
            // A row beyond the last one becomes frames.size(), an index that no engine frame has.
            const int frame = e->frame < int(engineFrame.size()) ? engineFrame[size_t(e->frame)] : int(frames.size());
            const script::EvalResult r = ctx.evaluate(frame, e->expr, &evalAbort);
            l.lock();
            evalId = -1;
            EvalResult answer;
            answer.id = e->id;
            answer.ok = r.ok;
            answer.type = r.ok ? typeOf(r.value) : ValueType::Empty;
            answer.value = r.ok ? valueText(r.value) : QString();
            answer.error = r.error;
            queueLocked(answer);
        } else if (const auto* r = std::get_if<Resume>(&c)) {
            if (r->seq != mySeq)
                continue; // meant for an earlier break
            leave();
            ctx.setErrorAction(r->errorAction == ErrorAction::Skip ? script::ErrorAction::Skip : script::ErrorAction::ReturnError);
            // A plain cast, so the protocol's actions and the engine's must keep the same numeric
            // values.
            return script::ResumeAction(int(r->action));
        } else if (std::holds_alternative<Activate>(c) && attached) {
            // The handler is the application's code and may call back into the agent, which locks
            // mu. What it throws is swallowed so that the break goes on.
            l.unlock();
            if (owner->activateHandler) {
                try {
                    owner->activateHandler();
                } catch (...) {
                }
            }
            l.lock();
        }
    }
}

// ---- the I/O thread ----

void Agent::Impl::run()
{
    // Each pass builds the poll set anew, because the client and the need to write may have
    // changed.
    for (;;) {
        pollfd fds[3];
        nfds_t n = 0;
        fds[n++] = pollfd { wakeFd, POLLIN, 0 };
        fds[n++] = pollfd { listenFd, POLLIN, 0 };
        bool wantWrite = false;
        {
            std::lock_guard l(mu);
            if (stopping)
                break;
            // Writability is asked for only with output waiting; otherwise an idle socket, which
            // is nearly always writable, would make poll() return at once every time.
            wantWrite = !out.isEmpty();
        }
        if (clientFd >= 0)
            fds[n++] = pollfd { clientFd, short(POLLIN | (wantWrite ? POLLOUT : 0)), 0 };
        const int timeout = waitForAttach();
        if (timeout == 0) {
            dropClient(QStringLiteral("it did not attach within %1 ms").arg(owner->attachTimeoutMs));
            continue;
        }
        if (::poll(fds, n, timeout) < 0 && errno != EINTR)
            break;
        if (fds[0].revents & POLLIN) {
            // Reading resets the eventfd to zero; left unread it would stay readable and the loop
            // would spin.
            uint64_t count = 0;
            [[maybe_unused]] const ssize_t r = ::read(wakeFd, &count, sizeof count);
        }
        {
            std::lock_guard l(mu);
            if (stopping)
                break;
        }
        // The current debugger first: one that reconnects at once must see its old
        // connection ended, not be told another debugger is there.
        if (clientFd >= 0 && n == 3 && (fds[2].revents & (POLLIN | POLLHUP | POLLERR)))
            readClient();
        if (fds[1].revents & POLLIN)
            accept();
        // Tried without looking at POLLOUT: the socket does not block, and answers queued earlier
        // in this pass go out without another poll.
        if (clientFd >= 0)
            flush();
    }
    if (clientFd >= 0) {
        // Sent directly and without waiting, since no further pass will flush the buffer.
        const QByteArray bye = encode(Goodbye {});
        [[maybe_unused]] const ssize_t r = ::send(clientFd, bye.constData(), size_t(bye.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
        ::close(clientFd);
        clientFd = -1;
    }
    // Also reached when poll() fails. Without the detach, a script thread held at a break would
    // wait on for a debugger that can no longer reach it.
    std::lock_guard l(mu);
    if (attached)
        detachLocked();
    connected = false;
}

int Agent::Impl::waitForAttach()
{
    if (clientFd < 0)
        return -1;
    {
        std::lock_guard l(mu);
        if (attached)
            return -1;
    }
    // Rounded up, because 0 means expired: with 0.4 ms left the result is 1, not a premature 0. A
    // deadline already past is negative and becomes 0.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(attachBy - std::chrono::steady_clock::now()).count();
    return int(std::clamp<qint64>(left, 0, INT_MAX));
}

// Takes waiting connections until accept4 has no more to give. The first from the same user
// becomes the client; while it is there, further ones are told Busy and closed.
void Agent::Impl::accept()
{
    for (;;) {
        const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0)
            return;
        QString why;
        if (!peerIsSameUser(fd, &why)) {
            log(QStringLiteral("debug agent: connection refused: %1").arg(why));
            ::close(fd);
            continue;
        }
        if (clientFd >= 0) {
            std::unique_lock l(mu);
            const QByteArray busy = encode(Busy { QCoreApplication::applicationPid(), title });
            l.unlock();
            [[maybe_unused]] const ssize_t r = ::send(fd, busy.constData(), size_t(busy.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
            ::close(fd);
            continue;
        }
        clientFd = fd;
        reader.clear();
        attachBy = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(0, owner->attachTimeoutMs));
        // Output state starts afresh so that Hello is the first message on the new connection.
        std::lock_guard l(mu);
        connected = true;
        overflow = false;
        out.clear();
        Hello h;
        h.pid = QCoreApplication::applicationPid();
        h.title = title;
        h.exe = QCoreApplication::instance() ? QCoreApplication::applicationFilePath() : QString();
        h.thread = scriptThread;
        queueLocked(h);
    }
}

// Reads until the socket has nothing more, handling frames as they become complete. False means
// that the connection has been dropped.
bool Agent::Impl::readClient()
{
    char buf[65536];
    for (;;) {
        const ssize_t n = ::recv(clientFd, buf, sizeof buf, 0);
        if (n == 0) {
            // The other side closed in an orderly way; the empty reason keeps this out of the log.
            dropClient(QString());
            return false;
        }
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                return true;
            dropClient(QStringLiteral("connection lost: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
            return false;
        }
        if (!reader.append(buf, n)) {
            dropClient(QStringLiteral("a frame over %1 bytes").arg(MaxFrameBytes));
            return false;
        }
        QByteArray frame;
        while (reader.next(frame)) {
            QString why;
            const std::optional<Message> m = decode(frame, Reader::Agent, &why);
            if (!m) {
                dropClient(why);
                return false;
            }
            handle(*m);
            // handle() drops the client on a wrong protocol version; reading on would use a closed
            // descriptor.
            if (clientFd < 0)
                return false;
        }
        if (reader.failed()) {
            dropClient(QStringLiteral("a frame over %1 bytes").arg(MaxFrameBytes));
            return false;
        }
    }
}

bool Agent::Impl::flush()
{
    QByteArray data;
    bool tooMuch = false;
    {
        std::lock_guard l(mu);
        tooMuch = overflow;
        // Taken out of the shared buffer so that sending happens without mu and the script thread
        // is not kept from queueing.
        if (!tooMuch)
            data.swap(out);
    }
    if (tooMuch) {
        dropClient(QStringLiteral("the debugger does not read its messages"));
        return false;
    }
    qsizetype done = 0;
    while (done < data.size()) {
        const ssize_t n = ::send(clientFd, data.constData() + done, size_t(data.size() - done), MSG_NOSIGNAL);
        if (n > 0) {
            done += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        dropClient(QStringLiteral("connection lost: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
        return false;
    }
    if (done < data.size()) {
        std::lock_guard l(mu);
        // The rest goes back to the front, before anything queued during the send. If 60 of 100
        // bytes went out, the other 40 must come first or the frames would be torn apart.
        out.prepend(data.mid(done));
    }
    return true;
}

// Must be called without mu, which it locks itself and which is not recursive.
void Agent::Impl::dropClient(const QString& why)
{
    if (!why.isEmpty())
        log(QStringLiteral("debug agent: debugger connection closed: %1").arg(why));
    if (clientFd >= 0)
        ::close(clientFd);
    clientFd = -1;
    reader.clear();
    std::lock_guard l(mu);
    connected = false;
    overflow = false;
    out.clear();
    if (attached)
        detachLocked();
}

// Called with mu held. Undoes what attaching did and ends waits that depend on a debugger, so a
// stopped script runs on.
void Agent::Impl::detachLocked()
{
    attached = false;
    if (debugger) {
        debugger->setActive(false);
        debugger->clearBreakpoints();
    }
    // Nobody wants the result any more, and a long evaluation would keep the script thread from
    // seeing the detach.
    if (evalId.load() >= 0)
        evalAbort = true;
    readyDocs.clear();
    cv.notify_all();
}

// The order of the checks matters: Attach and Ping are accepted from a connection that has not
// attached, everything after them needs an attached debugger.
void Agent::Impl::handle(const Message& m)
{
    std::unique_lock l(mu);
    if (const auto* a = std::get_if<Attach>(&m)) {
        if (a->proto != ProtocolVersion) {
            // dropClient() locks mu itself.
            l.unlock();
            dropClient(QStringLiteral("protocol version %1 is not %2").arg(a->proto).arg(ProtocolVersion));
            return;
        }
        // A repeated Attach is ignored; otherwise the debugger would be sent the documents a
        // second time.
        if (attached)
            return;
        attached = true;
        debugger->setActive(true);
        for (const Doc& doc : docs)
            queueLocked(doc.added);
        cv.notify_all();
        return;
    }
    if (std::holds_alternative<Ping>(m)) {
        queueLocked(Pong {});
        return;
    }
    if (!attached)
        return; // nothing else means anything before attach
    if (std::holds_alternative<Detach>(m)) {
        detachLocked();
        return;
    }
    if (const auto* s = std::get_if<SetBp>(&m)) {
        BpResult r { s->doc, s->line, false, QString() };
        const Doc* doc = docById(s->doc);
        if (!doc)
            r.error = QStringLiteral("no document %1").arg(s->doc);
        else if (s->line > doc->added.lines)
            r.error = QStringLiteral("line %1 is past the end of %2 (%3 lines)").arg(s->line).arg(doc->added.url).arg(doc->added.lines);
        else
            r.ok = true;
        if (r.ok) {
            const auto* scope = doc->scope;
            if (s->state == BpState::Deleted)
                debugger->clearBreakpoint(scope, s->line);
            else
                debugger->setBreakpoint(scope, s->line, s->state == BpState::Enabled);
        }
        queueLocked(r);
        return;
    }
    if (std::holds_alternative<BreakRequest>(m)) {
        debugger->requestBreak();
        return;
    }
    if (const auto* e = std::get_if<EvalAbort>(&m)) {
        // An abort that arrives after its evaluation has ended must not stop the one that follows.
        if (evalId.load() == e->id)
            evalAbort = true;
        return;
    }
    if (const auto* r = std::get_if<DocReady>(&m)) {
        readyDocs.insert(r->doc);
        cv.notify_all();
        return;
    }
    // Queued in order of arrival for the script thread, which alone may evaluate or leave the
    // break.
    if (held) {
        if (const auto* e = std::get_if<Eval>(&m))
            commands.push_back(*e);
        else if (const auto* r = std::get_if<Resume>(&m))
            commands.push_back(*r);
        else if (std::holds_alternative<Activate>(m))
            commands.push_back(Activate {});
        cv.notify_all();
        return;
    }
    if (const auto* e = std::get_if<Eval>(&m)) {
        queueLocked(EvalResult { e->id, false, ValueType::Empty, QString(), QStringLiteral("The application is not stopped") });
        return;
    }
    if (std::holds_alternative<Activate>(m)) {
        // The script thread is in its event loop: raise the window from there.
        if (owner->activateHandler && QCoreApplication::instance()) {
            Agent* agent = owner;
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [agent] {
                    // Tested again because the handler may have been removed between posting and
                    // running.
                    if (agent->activateHandler)
                        agent->activateHandler();
                },
                Qt::QueuedConnection);
        }
    }
    // A resume while running belongs to a break that is over.
}

} // namespace vmo::dbg
