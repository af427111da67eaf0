// velmora-dbg: debugs a running velmora process from the command line, for people and for
// tests. See usage() and docs/debugging.md.

#include "platform/script/debug/client.h"
#include "platform/script/debug/sockets.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStringList>

#include <cerrno>
#include <cstdio>
#include <map>
#include <poll.h>
#include <unistd.h>

using namespace vmo::dbg;

namespace {

const char* const Usage = R"(usage:
  velmora-dbg list                 the processes that can be debugged
  velmora-dbg attach PID|SOCKET    debug one; commands come from standard input

commands of a session (one per line):
  docs                             the running scripts: id, kind, path, lines
  break set PATH LINE              a breakpoint; PATH is an item's path (Forms\Orders) or the
  break disable PATH LINE          application file for its own script; kept for scripts
  break clear PATH LINE            that start later
  break list
  pause                            stop at the next statement
  continue [skip|return-error]     go on (a run-time error: skip the statement, or return it)
  step in|over|out
  abort                            end the script call in progress
  eval [#FRAME] EXPRESSION         evaluate while stopped (frame 0 is the innermost)
  stack                            the frames of the stop
  wait [MS]                        wait for the next stop (default 10000 ms)
  detach                           let the process go and end the session
  quit                             the same
options:
  --eval-timeout MS                how long an evaluation may take (default 3000)
)";

// Flushed after every line, so that a program reading this output through a pipe sees it at once.
// Results and events go through here, while failures to start go to stderr.
void say(const QString& line)
{
    std::fputs(qPrintable(line), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

QString quoted(const QString& s) { return u'"' + s + u'"'; }

// ---- list ----

// The user's socket folder after the agent's own checks; false (said why) when it is unsafe.
bool openFolder(SocketFolder& folder, bool& missing)
{
    QString why;
    const SocketFolder::Open r = folder.open(socketFolder(), &why);
    // A missing folder is reported apart from an unsafe one: it is no error, there is just nothing
    // to list.
    missing = r == SocketFolder::Open::Missing;
    if (r == SocketFolder::Open::Unsafe)
        std::fprintf(stderr, "velmora-dbg: %s; nothing there is read or removed\n", qPrintable(why));
    return r != SocketFolder::Open::Unsafe;
}

// Connects to every socket in the folder and prints the processes that answer. The exit status is
// 1 when the folder is refused, and 0 otherwise, even if nothing was found.
int list()
{
    SocketFolder folder;
    bool missing = false;
    if (!openFolder(folder, missing))
        return 1;
    int found = 0;
    for (const QString& name : missing ? QStringList() : folder.sockets()) {
        const qint64 pid = pidOfSocket(name);
        Client c;
        const QString path = socketPath(folder.path(), pid);
        const Client::ConnectResult r = c.connectTo(path, 1000);
        if (r == Client::ConnectResult::Refused) {
            // A refused connection alone is no proof that the process is gone, so the socket is
            // removed after a check of the process id.
            if (!processExists(pid))
                folder.removeSocket(name); // left by a process that is gone
            continue;
        }
        // Printed with its reason but not counted in found, so the closing note can still follow.
        if (r != Client::ConnectResult::Ok) {
            say(QStringLiteral("%1\t(%2)").arg(pid).arg(c.error()));
            continue;
        }
        // Either greeting carries a title. A process that sends neither within two seconds is
        // passed over without a line.
        const std::optional<Message> m = c.waitFor(
            [](const Message& m) { return std::holds_alternative<Hello>(m) || std::holds_alternative<Busy>(m); }, 2000);
        if (!m)
            continue;
        ++found;
        if (const auto* h = std::get_if<Hello>(&*m))
            say(QStringLiteral("%1\t%2").arg(pid).arg(quoted(h->title)));
        else
            say(QStringLiteral("%1\t%2\t(another debugger is attached)").arg(pid).arg(quoted(std::get<Busy>(*m).title)));
    }
    if (!found)
        std::fprintf(stderr, "velmora-dbg: no debuggable process in %s\n", qPrintable(folder.path()));
    return 0;
}

// ---- a session ----

class Session {
public:
    // Keeps a reference to the client, which must outlive the session.
    Session(Client& c, int evalTimeoutMs) : m_c(c), m_evalTimeout(evalTimeoutMs) { }

    // False when the session is over.
    bool command(const QString& line);
    // Handles what the process sent; false when the connection ended.
    bool drain();
    bool waitForBreak(int timeoutMs);

private:
    // A breakpoint as the user gave it, by path and not by document number, so that it can be
    // applied to documents that appear later.
    struct Bp {
        QString path;
        int line = 0;
        BpState state = BpState::Enabled;
    };
    void show(const Message& m);
    QString docName(int doc) const;
    bool matches(const DocAdded& d, const QString& path) const;
    void applyBreakpoints(const DocAdded& d);
    bool resume(Action a, ErrorAction e);
    void evaluate(int frame, const QString& expr);
    void setBreakpoint(const QString& path, int line, BpState state);

    Client& m_c;
    int m_evalTimeout;
    // The running documents by their number, kept up to date by show().
    std::map<int, DocAdded> m_docs;
    std::vector<Bp> m_bps;
    // The present stop. show() fills it when a Break arrives and resume() empties it; while it is
    // empty, stack, eval and the resuming commands answer "not stopped".
    std::optional<Break> m_break;
    int m_nextEval = 0;
};

// Gives "?" for a number that is not known, so a message about such a document can still be
// printed.
QString Session::docName(int doc) const
{
    const auto it = m_docs.find(doc);
    return it == m_docs.end() ? QStringLiteral("?") : it->second.url;
}

bool Session::matches(const DocAdded& d, const QString& path) const
{
    // Compared as text, so case and separators must agree. For a document of kind "file", the bare
    // name also fits: /srv/app/main.x matches main.x.
    if (d.url == path)
        return true;
    // The application's own script also by its file's name.
    return d.kind == QLatin1String("file") && QFileInfo(d.url).fileName() == path;
}

void Session::applyBreakpoints(const DocAdded& d)
{
    for (const Bp& b : m_bps)
        if (matches(d, b.path))
            m_c.send(SetBp { d.doc, b.line, b.state });
}

// Handles any message from the process: it first updates the session's state where needed and then
// prints. An EvalResult has no branch, so one that arrives too late is dropped silently.
void Session::show(const Message& m)
{
    if (const auto* d = std::get_if<DocAdded>(&m)) {
        m_docs[d->doc] = *d;
        // The breakpoints go out before DocReady, which tells the process that this side has
        // finished with the document. In the other order the script could run past them.
        applyBreakpoints(*d);
        if (d->sync)
            m_c.send(DocReady { d->doc });
        say(QStringLiteral("doc %1 %2 %3 lines=%4 parent=%5 language=%6")
                .arg(d->doc)
                .arg(d->kind, quoted(d->url))
                .arg(d->lines)
                .arg(d->parent)
                .arg(d->language));
    } else if (const auto* r = std::get_if<DocRemoved>(&m)) {
        // The name is looked up before the entry is erased; afterwards it would print as "?".
        say(QStringLiteral("doc-removed %1 %2").arg(r->doc).arg(quoted(docName(r->doc))));
        m_docs.erase(r->doc);
    } else if (const auto* b = std::get_if<Break>(&m)) {
        m_break = *b;
        // value(0) gives an empty frame when the stop has none, where indexing would fail.
        const FrameInfo top = b->frames.value(0);
        say(QStringLiteral("break %1 %2 at %3:%4:%5 in %6")
                .arg(b->seq)
                .arg(toText(b->reason), quoted(docName(top.doc)))
                .arg(top.line)
                .arg(top.column)
                .arg(top.description));
        if (b->error)
            say(QStringLiteral("error %1: %2").arg(b->error->source, b->error->description));
    } else if (const auto* o = std::get_if<Output>(&m)) {
        say(QStringLiteral("output: %1").arg(o->text));
    } else if (const auto* r = std::get_if<BpResult>(&m)) {
        if (r->ok)
            say(QStringLiteral("bp %1:%2").arg(quoted(docName(r->doc))).arg(r->line));
        else
            say(QStringLiteral("bp-error %1").arg(r->error));
    } else if (std::holds_alternative<Goodbye>(m)) {
        say(QStringLiteral("ended"));
    }
}

bool Session::drain()
{
    // The result is kept until the messages that did arrive have been shown, so the last ones
    // before a closed connection are not lost.
    const bool open = m_c.readAvailable();
    while (std::optional<Message> m = m_c.take())
        show(*m);
    return open && m_c.isOpen();
}

// Waits for a stop that is still to come; one already shown does not count. True means that the
// session goes on, also after a timeout, and false that the connection ended.
bool Session::waitForBreak(int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    const std::optional<int> before = m_break ? std::optional<int>(m_break->seq) : std::nullopt;
    while (t.elapsed() < timeoutMs) {
        // Given the time that remains, so a steady flow of other messages cannot stretch the wait.
        std::optional<Message> m = m_c.waitForAny(int(timeoutMs - t.elapsed()));
        // No message means either a timeout or a closed connection; the test after the loop tells
        // them apart.
        if (!m)
            break;
        show(*m);
        if (std::holds_alternative<Break>(*m))
            return true;
    }
    if (!m_c.isOpen())
        return false;
    if (!m_break || m_break->seq == before.value_or(-1))
        say(QStringLiteral("timeout"));
    return true;
}

// Shared by continue, step and abort. Its result becomes that of command(): being not stopped is a
// user's mistake and keeps the session, a failed send ends it.
bool Session::resume(Action a, ErrorAction e)
{
    if (!m_break) {
        say(QStringLiteral("! not stopped"));
        return true;
    }
    // The number is copied before the stop is cleared, since the message must name the stop it
    // answers. From here on the session counts as running until the next Break.
    const int seq = m_break->seq;
    m_break.reset();
    return m_c.send(Resume { seq, a, e });
}

// Sends the expression and blocks until its own answer comes or the time is up, so commands typed
// meanwhile wait.
void Session::evaluate(int frame, const QString& expr)
{
    if (!m_break) {
        say(QStringLiteral("! not stopped"));
        return;
    }
    // A fresh number for each evaluation, so that a late answer to an earlier one is not taken for
    // this one.
    const int id = ++m_nextEval;
    m_c.send(Eval { id, frame, expr, true });
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < m_evalTimeout) {
        std::optional<Message> m = m_c.waitForAny(int(m_evalTimeout - t.elapsed()));
        if (!m)
            break;
        if (const auto* r = std::get_if<EvalResult>(&*m); r && r->id == id) {
            if (r->ok)
                say(QStringLiteral("= %1 (%2)").arg(r->value, toText(r->type)));
            else
                say(QStringLiteral("! %1").arg(r->error));
            return;
        }
        // Output and other events that arrive during the evaluation are handled here and not lost.
        show(*m);
    }
    // Asks the process to give up too, not just this side.
    m_c.send(EvalAbort { id });
    say(QStringLiteral("! the evaluation took longer than %1 ms and was aborted").arg(m_evalTimeout));
}

// Records the breakpoint for later documents and sends it to the running ones that match; more
// than one may match.
void Session::setBreakpoint(const QString& path, int line, BpState state)
{
    // At most one entry for a path and line, so "disable" after "set" replaces it. Paths are
    // compared as written, so a clear must use the same spelling as the set to remove the entry.
    std::erase_if(m_bps, [&](const Bp& b) { return b.path == path && b.line == line; });
    // A deleted breakpoint is not recorded, but it is still sent below so that the process drops
    // it.
    if (state != BpState::Deleted)
        m_bps.push_back(Bp { path, line, state });
    bool applied = false;
    for (const auto& [id, d] : m_docs)
        if (matches(d, path)) {
            m_c.send(SetBp { id, line, state });
            applied = true;
        }
    // No running document matches yet; applyBreakpoints() sends it when one appears.
    if (!applied && state != BpState::Deleted)
        say(QStringLiteral("bp-pending %1:%2").arg(quoted(path)).arg(line));
}

// Runs one line. False ends the session: after detach or quit, or when the connection is gone. A
// mistyped command prints a line with "!" and the session goes on.
bool Session::command(const QString& text)
{
    const QString line = text.trimmed();
    if (line.isEmpty())
        return true;
    const QString verb = line.section(u' ', 0, 0, QString::SectionSkipEmpty);
    const QString rest = line.mid(line.indexOf(verb) + verb.size()).trimmed();
    const QStringList words = rest.split(u' ', Qt::SkipEmptyParts);
    if (verb == QLatin1String("docs")) {
        for (const auto& [id, d] : m_docs)
            say(QStringLiteral("doc %1 %2 %3 lines=%4 parent=%5 hash=%6").arg(id).arg(d.kind, quoted(d.url)).arg(d.lines).arg(d.parent).arg(d.hash));
    } else if (verb == QLatin1String("break")) {
        const QString what = words.value(0);
        if (what == QLatin1String("list")) {
            for (const Bp& b : m_bps)
                say(QStringLiteral("bp %1:%2 %3").arg(quoted(b.path)).arg(b.line).arg(toText(b.state)));
            return true;
        }
        // The path may contain spaces: the line is the last word.
        bool ok = false;
        // With no words the index is -1, for which value() gives an empty string; ok stays false
        // and the help line below is printed.
        const int n = words.value(words.size() - 1).toInt(&ok);
        // For set "Forms\My Orders" 12 this drops the verb, then the last word, then the quotes,
        // leaving Forms\My Orders.
        const QString path = rest.mid(what.size()).trimmed().section(u' ', 0, -2).trimmed().remove(u'"');
        // An unknown word also ends up as Deleted here; the check below refuses it before the
        // state is used.
        const BpState state = what == QLatin1String("set") ? BpState::Enabled
            : what == QLatin1String("disable")             ? BpState::Disabled
                                                           : BpState::Deleted;
        if (words.size() < 3 || !ok || n < 1 || path.isEmpty()
            || (what != QLatin1String("set") && what != QLatin1String("disable") && what != QLatin1String("clear"))) {
            say(QStringLiteral("! break set|disable|clear PATH LINE, or break list"));
            return true;
        }
        setBreakpoint(path, n, state);
    } else if (verb == QLatin1String("pause")) {
        // Just a request: the stop is reported later by a Break message, which "wait" can wait
        // for.
        m_c.send(BreakRequest {});
    } else if (verb == QLatin1String("continue")) {
        // Anything but "skip", including nothing, returns the error.
        const ErrorAction e = words.value(0) == QLatin1String("skip") ? ErrorAction::Skip : ErrorAction::ReturnError;
        return resume(Action::Continue, e);
    } else if (verb == QLatin1String("step")) {
        const QString how = words.value(0);
        const Action a = how == QLatin1String("in") ? Action::StepInto : how == QLatin1String("out") ? Action::StepOut : Action::StepOver;
        if (how != QLatin1String("in") && how != QLatin1String("out") && how != QLatin1String("over")) {
            say(QStringLiteral("! step in|over|out"));
            return true;
        }
        return resume(a, ErrorAction::ReturnError);
    } else if (verb == QLatin1String("abort")) {
        return resume(Action::Abort, ErrorAction::ReturnError);
    } else if (verb == QLatin1String("eval")) {
        int frame = 0;
        QString expr = rest;
        // "#2 a + b" evaluates "a + b" in frame 2. A frame that is not a number counts as 0.
        if (expr.startsWith(u'#')) {
            frame = expr.section(u' ', 0, 0).mid(1).toInt();
            expr = expr.section(u' ', 1);
        }
        evaluate(frame, expr);
    } else if (verb == QLatin1String("stack")) {
        if (!m_break) {
            say(QStringLiteral("! not stopped"));
            return true;
        }
        // Printed from the stored stop, without asking the process.
        for (qsizetype i = 0; i < m_break->frames.size(); ++i) {
            const FrameInfo& f = m_break->frames[i];
            say(QStringLiteral("#%1 %2:%3:%4 %5").arg(i).arg(quoted(docName(f.doc))).arg(f.line).arg(f.column).arg(f.description));
        }
    } else if (verb == QLatin1String("wait")) {
        bool ok = false;
        int ms = words.value(0).toInt(&ok);
        // A missing, invalid or non-positive time means 10000 ms.
        return waitForBreak(ok && ms > 0 ? ms : 10000);
    } else if (verb == QLatin1String("detach") || verb == QLatin1String("quit")) {
        m_c.send(Detach {});
        say(QStringLiteral("detached"));
        return false;
    } else if (verb == QLatin1String("help")) {
        std::fputs(Usage, stdout);
    } else {
        say(QStringLiteral("! unknown command %1 (help lists them)").arg(verb));
    }
    return m_c.isOpen();
}

int attach(const QString& target, int evalTimeout)
{
    // A whole number is taken as a process id, anything else as a socket path. A socket whose name
    // is all digits can be given as ./123.
    bool isPid = false;
    const qint64 pid = target.toLongLong(&isPid);
    SocketFolder folder;
    bool missing = false;
    // The folder is opened and checked for a process id; a path given in full is used as it is.
    if (isPid && !openFolder(folder, missing))
        return 1;
    const QString path = isPid ? socketPath(folder.path(), pid) : target;
    Client c;
    if (c.connectTo(path) != Client::ConnectResult::Ok) {
        std::fprintf(stderr, "velmora-dbg: %s\n", qPrintable(c.error()));
        return 1;
    }
    const std::optional<Message> first = c.waitFor(
        [](const Message& m) { return std::holds_alternative<Hello>(m) || std::holds_alternative<Busy>(m); }, 5000);
    if (!first || std::holds_alternative<Busy>(*first)) {
        std::fprintf(stderr, "velmora-dbg: %s\n", first ? "another debugger is attached to that process" : "the process does not answer");
        return 1;
    }
    const Hello& h = std::get<Hello>(*first);
    // The versions must be equal, and this is settled before Attach is sent.
    if (h.proto != ProtocolVersion) {
        std::fprintf(stderr, "velmora-dbg: the process speaks debug protocol %d, not %d\n", h.proto, ProtocolVersion);
        return 1;
    }
    say(QStringLiteral("hello pid=%1 title=%2").arg(h.pid).arg(quoted(h.title)));
    c.send(Attach {});
    Session s(c, evalTimeout);
    // Holds what was read but not yet run, since a read may end in the middle of a line.
    QByteArray input;
    for (;;) {
        // Waits for both sides without a time limit, so events are printed while no command is
        // being typed.
        pollfd fds[2] = { { STDIN_FILENO, POLLIN, 0 }, { c.fd(), POLLIN, 0 } };
        if (::poll(fds, 2, -1) < 0 && errno != EINTR)
            return 1;
        // The process comes before the typed input, so a stop that has already arrived is known
        // when "stack" or "eval" runs.
        if (fds[1].revents && !s.drain()) {
            say(QStringLiteral("ended"));
            return 0;
        }
        if (fds[0].revents) {
            char buf[4096];
            const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
            // At the end of input, or on a read error, the process is let go. A last line without
            // a newline is not run.
            if (n <= 0) {
                s.command(QStringLiteral("detach")); // end of input
                return 0;
            }
            input.append(buf, n);
            qsizetype end;
            // One read may bring several commands: "pause\nwait\nsta" runs two and keeps "sta" for
            // the next read.
            while ((end = input.indexOf('\n')) >= 0) {
                // Decoded after the split at the newline, so a UTF-8 character spread over two
                // reads comes out whole.
                const QString line = QString::fromUtf8(input.left(end));
                input.remove(0, end + 1);
                if (!s.command(line))
                    return 0;
                if (!c.isOpen()) {
                    say(QStringLiteral("ended"));
                    return 0;
                }
            }
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    int evalTimeout = 3000;
    // The option may stand anywhere; it is taken out so that the checks below see just the command
    // and its target.
    const qsizetype opt = args.indexOf(QStringLiteral("--eval-timeout"));
    if (opt >= 0) {
        // At least 1 ms, which is also what a missing or invalid number gives.
        evalTimeout = std::max(1, args.value(opt + 1).toInt());
        // Removes the option and its value, or the option alone when it is the last word.
        args.remove(opt, std::min<qsizetype>(2, args.size() - opt));
    }
    if (args.value(0) == QLatin1String("list") && args.size() == 1)
        return list();
    if (args.value(0) == QLatin1String("attach") && args.size() == 2)
        return attach(args.value(1), evalTimeout);
    // Help that was asked for, or a call without arguments, goes to stdout with status 0; a wrong
    // call goes to stderr with status 2.
    std::fputs(Usage, args.isEmpty() || args.value(0) == QLatin1String("--help") ? stdout : stderr);
    return args.isEmpty() || args.value(0) == QLatin1String("--help") ? 0 : 2;
}
