// The debug agent in this process: its socket and who may use it, bad frames, documents,
// and the break loop on the script thread (this test's main thread) driven by a debugger
// on another thread through a real connection.

#include "platform/script/debug/agent.h"
#include "platform/script/debug/client.h"
#include "platform/script/debug/sockets.h"
#include "platform/script/debugger.h"
#include "platform/script/engine.h"
#include "platform/script/scripter.h"

#include "platform/base/testing/qt_printers.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <functional>
#include <thread>
#include <unistd.h>

using namespace vmo;
using namespace vmo::dbg;

namespace {

constexpr int Wait = 5000; // ms, for every wait on the other end

// Waits for a message of type T and returns a copy of it, or nullopt when none came in time. The
// predicate and the get name the same T, so the get cannot throw.
template <class T>
std::optional<T> waitFor(Client& c, int timeoutMs = Wait)
{
    const std::optional<Message> m = c.waitFor([](const Message& m) { return std::holds_alternative<T>(m); }, timeoutMs);
    if (!m)
        return std::nullopt;
    return std::get<T>(*m);
}

// The connection ends (EOF) within the wait; messages before it are skipped.
bool closesWithin(Client& c, int timeoutMs = Wait)
{
    QElapsedTimer t;
    t.start();
    // Each wait gets only what is left of timeoutMs, so a steady stream of messages cannot stretch
    // the total.
    while (c.isOpen() && t.elapsed() < timeoutMs)
        c.waitForAny(int(timeoutMs - t.elapsed()));
    return !c.isOpen();
}

// Writes all of it, waiting for room (bounded).
bool sendAll(int fd, const QByteArray& bytes)
{
    qsizetype done = 0;
    QElapsedTimer t;
    t.start();
    while (done < bytes.size() && t.elapsed() < Wait) {
        // MSG_DONTWAIT keeps a full socket buffer from blocking the test. MSG_NOSIGNAL turns a
        // write to a closed connection into an error instead of a SIGPIPE, which would end the
        // whole test process.
        const ssize_t n = ::send(fd, bytes.constData() + done, size_t(bytes.size() - done), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            done += n;
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
            return done > 0; // the agent closed it: what it read was enough
        // No room yet, or a signal came in: wait up to 100 ms for room and try again, until Wait
        // is used up.
        pollfd p { fd, POLLOUT, 0 };
        ::poll(&p, 1, 100);
    }
    return done == bytes.size();
}

// Waits for a child process for at most timeoutMs; kills it after that.
int childStatus(pid_t pid, int timeoutMs = 10000)
{
    QElapsedTimer t;
    t.start();
    int status = 0;
    while (t.elapsed() < timeoutMs) {
        // The children in these tests exit with 0 to 4, so 100 (ended by a signal) and 101 (killed
        // here after the timeout) cannot be taken for codes of their own.
        if (::waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
        ::usleep(10000);
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    return 101;
}

// Gives each test an enabled agent with its socket in a temporary folder of its own. The agent is
// one object for the whole process, so TearDown puts back what a test may have changed: the agent
// itself, attachTimeoutMs and XDG_RUNTIME_DIR. A test may therefore point the variable elsewhere
// and leave it so.
class AgentTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_savedRuntime = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_dir.path()));
        QString error;
        // Comes after the variable is set, since the tests expect the agent's socket under m_dir.
        ASSERT_TRUE(agent().enable(&error)) << error.toStdString();
    }
    void TearDown() override
    {
        agent().disable();
        agent().attachTimeoutMs = 10000;
        // A null array means the variable was not set, an empty one that it was set to nothing;
        // each is restored as it was.
        if (m_savedRuntime.isNull())
            qunsetenv("XDG_RUNTIME_DIR");
        else
            qputenv("XDG_RUNTIME_DIR", m_savedRuntime);
    }
    static Agent& agent() { return Agent::instance(); }

    // A connected, attached debugger.
    void attach(Client& c)
    {
        // A failed ASSERT here leaves only this helper, not the calling test. On return the Attach
        // is sent but perhaps not yet handled: a test that depends on it waits for a Pong or calls
        // waitForDebugger.
        ASSERT_EQ(c.connectTo(agent().socketPath()), Client::ConnectResult::Ok) << c.error().toStdString();
        ASSERT_TRUE(waitFor<Hello>(c));
        ASSERT_TRUE(c.send(Attach {}));
    }

    QTemporaryDir m_dir;
    QByteArray m_savedRuntime;
};

// Checks the place and mode of the socket, then that a second debugger is told Busy and closed
// without harm to the first.
TEST_F(AgentTest, TheSocketIsPrivateAndServesOneDebuggerAtATime)
{
    const QString path = agent().socketPath();
    EXPECT_EQ(path, m_dir.path() + QStringLiteral("/velmora/debug/%1.sock").arg(QCoreApplication::applicationPid()));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    Client first;
    ASSERT_EQ(first.connectTo(path), Client::ConnectResult::Ok);
    const std::optional<Hello> hello = waitFor<Hello>(first);
    ASSERT_TRUE(hello);
    EXPECT_EQ(hello->pid, QCoreApplication::applicationPid());
    EXPECT_EQ(hello->proto, ProtocolVersion);
    // SetUp enabled the agent on this thread, and scripts run on it, so hello has to name it.
    EXPECT_EQ(hello->thread, qint64(::gettid()));

    // The slot is taken by connecting, not by attaching: first has sent no Attach, and second is
    // turned away all the same.
    Client second;
    ASSERT_EQ(second.connectTo(path), Client::ConnectResult::Ok);
    EXPECT_TRUE(waitFor<Busy>(second));
    EXPECT_TRUE(closesWithin(second));

    // The first one still works; once it is gone the next one is served.
    ASSERT_TRUE(first.send(Ping {}));
    EXPECT_TRUE(waitFor<Pong>(first));
    first.close();
    Client third;
    ASSERT_EQ(third.connectTo(path), Client::ConnectResult::Ok);
    EXPECT_TRUE(waitFor<Hello>(third));
}

TEST_F(AgentTest, AConnectionThatNeverAttachesLosesTheSlot)
{
    // Short enough for the idle client to be dropped well within the 5000 ms that closesWithin
    // allows.
    agent().attachTimeoutMs = 300;
    Client idle;
    ASSERT_EQ(idle.connectTo(agent().socketPath()), Client::ConnectResult::Ok);
    ASSERT_TRUE(waitFor<Hello>(idle));
    EXPECT_TRUE(closesWithin(idle)) << "the slot is held by a connection that never attaches";
    Client next;
    attach(next);
    // An attached debugger may stay idle as long as it likes.
    ::usleep(600 * 1000);
    // The pause was twice attachTimeoutMs, so a limit still running after the Attach would have
    // closed this connection by now.
    ASSERT_TRUE(next.send(Ping {}));
    EXPECT_TRUE(waitFor<Pong>(next));
    EXPECT_TRUE(agent().attached());
}

// A socket nobody listens on (as a process that is gone leaves it).
void plantSocket(const QString& path)
{
    // bind creates the socket file and close does not remove it, so the file stays behind without
    // a listener.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr {};
    addr.sun_family = AF_UNIX;
    const QByteArray native = QFile::encodeName(path);
    // The zeroed address supplies the closing NUL, so the path has to be shorter than sun_path.
    std::memcpy(addr.sun_path, native.constData(), size_t(native.size()));
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ::close(fd);
}

// Takes SocketFolder::open through its three results: Ok on the agent's own folder, Unsafe on the
// layouts below, Missing on an empty runtime folder. After Unsafe, listing and removing must do
// nothing although a socket with a fitting name is there to be found.
TEST_F(AgentTest, TheSocketFolderIsOpenedOnlyAfterEveryLevelPassesTheChecks)
{
    // The agent's own folder: its socket is listed, a stale one goes, other files stay.
    SocketFolder own;
    ASSERT_EQ(own.open(socketFolder()), SocketFolder::Open::Ok);
    const QString mine = QFileInfo(agent().socketPath()).fileName();
    plantSocket(socketPath(socketFolder(), 3999999));
    // A plain file with a socket's name. It passes the name test, so only its file type keeps it
    // off the list and from being removed.
    QFile other(socketPath(socketFolder(), 3999998));
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.close();
    // Sorted by pid; this process's own is expected to be below 3999999.
    EXPECT_EQ(own.sockets(), QStringList({ mine, QStringLiteral("3999999.sock") }));
    EXPECT_TRUE(own.removeSocket(QStringLiteral("3999999.sock")));
    EXPECT_FALSE(own.removeSocket(QStringLiteral("3999998.sock")));
    EXPECT_TRUE(other.exists());

    // Runtime folders laid out by someone else; each holds a socket a list would remove.
    const bool root = geteuid() == 0;
    // make arranges the runtime folder and may point links at elsewhere. reason is part of the
    // message that open must give, so that a case cannot pass by failing a different check.
    struct Layout {
        const char* what;
        std::function<void(const QString& runtime, const QString& elsewhere)> make;
        const char* reason;
    };
    // mkpath is subject to the umask, so chmod sets the exact mode, but on the last level only.
    // The cases that create two levels at once therefore set the mode of "velmora" themselves.
    const auto mkdir = [](const QString& p, mode_t mode) {
        QDir().mkpath(p);
        ::chmod(QFile::encodeName(p).constData(), mode);
    };
    const Layout layouts[] = {
        { "the socket folder is a link",
          [&](const QString& run, const QString& elsewhere) {
              mkdir(run + QStringLiteral("/velmora"), 0700);
              QFile::link(elsewhere, run + QStringLiteral("/velmora/debug"));
          },
          "is a symbolic link" },
        { "its parent is a link",
          [&](const QString& run, const QString& elsewhere) {
              // The folder behind the link is private and would pass, so only the link in the
              // parent's place can cause the refusal.
              mkdir(elsewhere + QStringLiteral("/debug"), 0700);
              plantSocket(elsewhere + QStringLiteral("/debug/3999999.sock"));
              QFile::link(elsewhere, run + QStringLiteral("/velmora"));
          },
          "is a symbolic link" },
        { "the socket folder is open to others",
          [&](const QString& run, const QString&) {
              // With "velmora" at 0700 the outer level passes and the inner one is the one
              // refused.
              mkdir(run + QStringLiteral("/velmora/debug"), 0755);
              ::chmod(QFile::encodeName(run + QStringLiteral("/velmora")).constData(), 0700);
              plantSocket(run + QStringLiteral("/velmora/debug/3999999.sock"));
          },
          "is open to other users (mode 0755)" },
        { "its parent is open to others",
          [&](const QString& run, const QString&) {
              // The reverse: the socket folder itself is private, and the open parent alone must
              // be enough to refuse it.
              mkdir(run + QStringLiteral("/velmora/debug"), 0700);
              ::chmod(QFile::encodeName(run + QStringLiteral("/velmora")).constData(), 0777);
              plantSocket(run + QStringLiteral("/velmora/debug/3999999.sock"));
          },
          "is open to other users (mode 0777)" },
        { "the socket folder is a file",
          [&](const QString& run, const QString&) {
              mkdir(run + QStringLiteral("/velmora"), 0700);
              QFile f(run + QStringLiteral("/velmora/debug"));
              f.open(QIODevice::WriteOnly);
          },
          "is not a folder" },
    };
    for (const Layout& l : layouts) {
        SCOPED_TRACE(l.what);
        QTemporaryDir run, elsewhere;
        plantSocket(elsewhere.path() + QStringLiteral("/3999999.sock"));
        l.make(run.path(), elsewhere.path());
        // socketFolder reads the variable on every call, so the calls below see this layout.
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(run.path()));
        SocketFolder folder;
        QString why;
        EXPECT_EQ(folder.open(socketFolder(), &why), SocketFolder::Open::Unsafe);
        EXPECT_TRUE(why.contains(QLatin1String(l.reason))) << why.toStdString();
        EXPECT_TRUE(folder.sockets().isEmpty());
        EXPECT_FALSE(folder.removeSocket(QStringLiteral("3999999.sock")));
        // Here mkdir finds the names taken, be it by a folder, a link or a file, and makeLevel
        // accepts that. The refusal has to come from the check that follows it.
        EXPECT_FALSE(prepareSocketFolder(socketFolder(), &why)) << "an agent would not listen there either";
        // The socket behind the links is still there, so removal did not reach through them.
        EXPECT_TRUE(QFileInfo::exists(elsewhere.path() + QStringLiteral("/3999999.sock")));
    }
    // Another user's folder (the test can make one only as root).
    if (root) {
        QTemporaryDir run;
        // "velmora" stays ours and both levels have mode 0700, which leaves the owner of the inner
        // folder as the only ground for refusal.
        mkdir(run.path() + QStringLiteral("/velmora/debug"), 0700);
        ::chmod(QFile::encodeName(run.path() + QStringLiteral("/velmora")).constData(), 0700);
        ::chown(QFile::encodeName(run.path() + QStringLiteral("/velmora/debug")).constData(), 65534, 65534);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(run.path()));
        SocketFolder folder;
        QString why;
        EXPECT_EQ(folder.open(socketFolder(), &why), SocketFolder::Open::Unsafe);
        EXPECT_TRUE(why.contains(QLatin1String("belongs to another user"))) << why.toStdString();
    }
    // Nothing there yet.
    QTemporaryDir empty;
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(empty.path()));
    SocketFolder none;
    // "velmora" itself is absent, so the very first level reports ENOENT.
    EXPECT_EQ(none.open(socketFolder()), SocketFolder::Open::Missing);
    EXPECT_TRUE(none.sockets().isEmpty());
}

// Sends every bad row over a connection of its own. The attach and ping at the end show that a
// refusal costs one connection and not the agent.
TEST_F(AgentTest, ABadFrameClosesThatConnectionAndTheAgentServesTheNext)
{
    // Past the limit and without a line end: the agent has to give up while it is still
    // collecting, as no complete frame will ever come.
    const QByteArray oversized = QByteArray(MaxFrameBytes + 2, 'x');
    const struct {
        const char* name;
        QByteArray bytes;
    } rows[] = {
        { "not JSON", "{\"t\":\"attach\",\n" },
        { "unknown type", "{\"t\":\"format_disk\"}\n" },
        { "wrong field type", "{\"t\":\"attach\",\"proto\":\"one\"}\n" },
        { "other protocol version", "{\"t\":\"attach\",\"proto\":2}\n" },
        { "a message of the agent's own", "{\"t\":\"hello\",\"proto\":1,\"pid\":1}\n" },
        { "over a mebibyte without a line end", oversized },
    };
    for (const auto& r : rows) {
        Client c;
        ASSERT_EQ(c.connectTo(agent().socketPath()), Client::ConnectResult::Ok) << r.name;
        ASSERT_TRUE(waitFor<Hello>(c)) << r.name;
        // Goes straight to the descriptor, as typed messages cannot express some of these rows. In
        // the oversized row the agent may close halfway, which sendAll accepts once some bytes
        // have gone out.
        EXPECT_TRUE(sendAll(c.fd(), r.bytes)) << r.name;
        EXPECT_TRUE(closesWithin(c)) << r.name;
        EXPECT_TRUE(agent().enabled());
    }
    Client after;
    attach(after);
    ASSERT_TRUE(after.send(Ping {}));
    EXPECT_TRUE(waitFor<Pong>(after));
}

// The Debug bit of engine.attention tells whether the script engine is hooked. It has to be clear
// before the attach, set after it and clear again after Detach.
TEST_F(AgentTest, NobodyIsHookedUntilADebuggerAttaches)
{
    script::Engine& engine = script::Engine::current();
    EXPECT_EQ(engine.attention.load() & script::Engine::Debug, 0u);
    // A run-time error goes to the caller as without a debugger.
    script::Scripter s;
    s.setName(QStringLiteral("Unit1"));
    s.setScriptText(QStringLiteral("var R;\nbegin\n  R := 1 div 0;\nend."));
    EXPECT_THROW(s.Run(), script::ScriptError);

    Client c;
    attach(c);
    ASSERT_TRUE(c.send(Ping {})); // the attach is handled before the ping
    ASSERT_TRUE(waitFor<Pong>(c));
    EXPECT_TRUE(agent().attached());
    EXPECT_NE(engine.attention.load() & script::Engine::Debug, 0u);
    ASSERT_TRUE(c.send(Detach {}));
    // As after the attach, the pong marks the point where the detach has been handled, so the
    // checks below do not race with the agent.
    ASSERT_TRUE(c.send(Ping {}));
    ASSERT_TRUE(waitFor<Pong>(c));
    EXPECT_FALSE(agent().attached());
    EXPECT_EQ(engine.attention.load() & script::Engine::Debug, 0u);
    // Commands of a detached debugger mean nothing; the connection stays.
    ASSERT_TRUE(c.send(Eval { 1, 0, QStringLiteral("1"), true }));
    ASSERT_TRUE(c.send(Ping {}));
    ASSERT_TRUE(waitFor<Pong>(c));
    // An attached debugger that evaluates outside a break gets an error result. A detached one
    // gets no answer, so nothing may be left once the pong has been read.
    EXPECT_FALSE(c.hasQueued());
}

// An application document and an item below it start before there is a debugger and are announced
// when one attaches. Then the item is started again and the application stopped while the debugger
// is attached.
TEST_F(AgentTest, DocumentsAreAnnouncedOnAttachAndAsTheyComeAndGo)
{
    script::Scripter app, form;
    const QString appText = QStringLiteral("begin\nend.");
    DocumentInfo a { true, QStringLiteral("Shop"), QStringLiteral("/srv/shop.vlap"), QStringLiteral("/srv/shop.vlap"), appText,
        QStringLiteral("DelphiScript"), {} };
    // The list at the end is the chain of scripts from form itself up to app. form must not become
    // its own parent: its document nests under app's.
    DocumentInfo f { false, QStringLiteral("Orders"), QStringLiteral("Orders"), QStringLiteral("/srv/shop.vlap"),
        QStringLiteral("a\nb\nc\n"), QStringLiteral("DelphiScript"), { &form, &app } };
    agent().documentStarted(&app, a);
    agent().documentStarted(&form, f);

    Client c;
    attach(c);
    const std::optional<DocAdded> first = waitFor<DocAdded>(c);
    const std::optional<DocAdded> second = waitFor<DocAdded>(c);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->kind, QStringLiteral("file"));
    EXPECT_EQ(first->url, QStringLiteral("/srv/shop.vlap"));
    EXPECT_EQ(first->parent, 0);
    // "begin\nend." has 2 lines without a final line end. "a\nb\nc\n" below has 3, as its final
    // line end does not open a fourth.
    EXPECT_EQ(first->lines, 2);
    EXPECT_EQ(first->hash, QString::fromLatin1(QCryptographicHash::hash(appText.toUtf8(), QCryptographicHash::Sha1).toHex()));
    // This script was started before the debugger attached, so there is no start left to hold
    // back.
    EXPECT_FALSE(first->sync);
    EXPECT_EQ(second->kind, QStringLiteral("item"));
    EXPECT_EQ(second->parent, first->doc) << "nests under the first announced ancestor";
    EXPECT_EQ(second->lines, 3);
    EXPECT_EQ(second->file, QStringLiteral("/srv/shop.vlap"));

    // Running a script again replaces its document; stopping removes it.
    std::thread debugger([&] {
        const std::optional<DocRemoved> gone = waitFor<DocRemoved>(c);
        const std::optional<DocAdded> again = waitFor<DocAdded>(c);
        EXPECT_TRUE(gone && again);
        // Without both messages there is no document to answer for. The wait in documentStarted
        // then ends by its timeout, and the join still returns.
        if (gone && again) {
            EXPECT_EQ(gone->doc, second->doc);
            EXPECT_TRUE(again->sync) << "a debugger is attached: the script waits for its breakpoints";
            EXPECT_NE(again->doc, second->doc);
            c.send(DocReady { again->doc });
        }
    });
    QElapsedTimer t;
    t.start();
    agent().documentStarted(&form, f);
    debugger.join();
    EXPECT_LT(t.elapsed(), agent().syncTimeoutMs) << "doc_ready ended the wait";
    agent().documentStopped(&app);
    const std::optional<DocRemoved> removed = waitFor<DocRemoved>(c);
    ASSERT_TRUE(removed);
    // The number given at the attach still names the application's document; restarting the item
    // did not change it.
    EXPECT_EQ(removed->doc, first->doc);
}

// Ends the debugger's connection when its thread ends, also after a failed assertion, so
// that a held script is never left waiting.
struct CloseAtEnd {
    Client& c;
    ~CloseAtEnd() { c.close(); }
};

// The debugger's side of a session, on its own thread.
class Session {
public:
    explicit Session(Client& c) : m_c(c) { }
    std::optional<Break> nextBreak() { return waitFor<Break>(m_c); }
    // Sends one evaluation and waits for the result with the same id, so that an answer to another
    // one is not taken for it. With abortAfterMs at 0 or more, an abort follows after that delay,
    // and the result is what the aborted evaluation reports. When nothing comes in time it returns
    // a failed result with the error "no answer", so callers need no optional.
    EvalResult eval(const QString& expr, int frame = 0, int abortAfterMs = -1)
    {
        const int id = ++m_id;
        m_c.send(Eval { id, frame, expr, true });
        if (abortAfterMs >= 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(abortAfterMs));
            m_c.send(EvalAbort { id });
        }
        const std::optional<Message> m = m_c.waitFor(
            [id](const Message& m) { return std::holds_alternative<EvalResult>(m) && std::get<EvalResult>(m).id == id; }, Wait);
        return m ? std::get<EvalResult>(*m) : EvalResult { id, false, ValueType::Empty, QString(), QStringLiteral("no answer") };
    }
    // seq ties the resume to the stop it answers; one that carries another number is ignored.
    void resume(const Break& b, Action a, ErrorAction e = ErrorAction::ReturnError) { m_c.send(Resume { b.seq, a, e }); }

private:
    Client& m_c;
    int m_id = 0;
};

TEST_F(AgentTest, BreakEvaluateAbortAnEvaluationStepAndGoOn)
{
    script::Scripter s;
    s.setName(QStringLiteral("Unit1"));
    // The numbers at the right are the script's line numbers. The breakpoints and frame checks
    // below rely on them, so adding or removing a line means changing those too.
    const QString text = QStringLiteral("var R, i;\n"          // 1
                                        "function Twice(N);\n" // 2
                                        "begin\n"              // 3
                                        "  Result := N * 2;\n" // 4
                                        "end;\n"               // 5
                                        "function Spin;\n"     // 6
                                        "begin\n"              // 7
                                        "  while True do ;\n"  // 8
                                        "end;\n"               // 9
                                        "begin\n"              // 10
                                        "  R := 0;\n"          // 11
                                        "  for i := 1 to 3 do\n" // 12
                                        "    R := R + Twice(i);\n" // 13
                                        "  R := R + 100;\n"    // 14
                                        "end.");
    s.setScriptText(text);
    Client c;
    // Filled by the debugger thread and read here only after the join, so it needs no lock.
    std::vector<QString> seen;
    std::thread debugger([&] {
        const CloseAtEnd closer { c };
        attach(c);
        const std::optional<DocAdded> doc = waitFor<DocAdded>(c);
        // A failed ASSERT leaves only this lambda. closer then ends the connection, which lets a
        // held script go on, so the join below is reached.
        ASSERT_TRUE(doc);
        c.send(SetBp { doc->doc, 13, BpState::Enabled });
        c.send(SetBp { doc->doc, 99, BpState::Enabled });
        const std::optional<BpResult> ok = waitFor<BpResult>(c);
        const std::optional<BpResult> past = waitFor<BpResult>(c);
        ASSERT_TRUE(ok && past);
        EXPECT_TRUE(ok->ok);
        EXPECT_FALSE(past->ok);
        EXPECT_TRUE(past->error.contains(QLatin1String("past the end"))) << past->error.toStdString();
        c.send(DocReady { doc->doc });
        Session session(c);
        std::optional<Break> b = session.nextBreak();
        ASSERT_TRUE(b);
        EXPECT_EQ(b->reason, Reason::Breakpoint);
        EXPECT_EQ(b->language, QStringLiteral("DelphiScript"));
        ASSERT_EQ(b->frames.size(), 1);
        EXPECT_EQ(b->frames[0].doc, doc->doc);
        EXPECT_EQ(b->frames[0].line, 13);
        // With i = 1, Twice(i) + 0.5 is 2 + 0.5 = 2.5, which also shows that an evaluation may
        // call the script's functions. The unknown name Nope has to give a failed result of type
        // Empty, and the break has to survive it.
        const struct {
            const char* expr;
            bool ok;
            ValueType type;
            const char* value;
        } evals[] = {
            { "i", true, ValueType::Integer, "1" },
            { "Twice(i) + 0.5", true, ValueType::Float, "2.5" },
            { "'x' + IntToStr(i)", true, ValueType::String, "x1" },
            { "i = 1", true, ValueType::Boolean, "True" },
            { "Nope + 1", false, ValueType::Empty, "" },
        };
        for (const auto& e : evals) {
            const EvalResult r = session.eval(QString::fromLatin1(e.expr));
            EXPECT_EQ(r.ok, e.ok) << e.expr << ": " << r.error.toStdString();
            EXPECT_EQ(r.type, e.type) << e.expr;
            EXPECT_EQ(r.value, QString::fromLatin1(e.value)) << e.expr;
        }
        // An evaluation that never ends is aborted; the break stays usable.
        const EvalResult spin = session.eval(QStringLiteral("Spin"), 0, 100);
        EXPECT_FALSE(spin.ok);
        EXPECT_EQ(session.eval(QStringLiteral("R")).value, QStringLiteral("0"));

        session.resume(*b, Action::StepInto);
        b = session.nextBreak();
        ASSERT_TRUE(b);
        EXPECT_EQ(b->reason, Reason::Step);
        ASSERT_EQ(b->frames.size(), 2);
        EXPECT_EQ(b->frames[0].line, 4);
        EXPECT_EQ(b->frames[0].description, QStringLiteral("Twice(N)"));
        // The frame number picks the scope: N is the parameter in frame 0, and R is read in frame
        // 1, unchanged because Twice(1) has not returned.
        EXPECT_EQ(session.eval(QStringLiteral("N"), 0).value, QStringLiteral("1"));
        EXPECT_EQ(session.eval(QStringLiteral("R"), 1).value, QStringLiteral("0"));
        // A resume for another break is not this one's.
        c.send(Resume { b->seq + 100, Action::Continue, ErrorAction::ReturnError });
        session.resume(*b, Action::StepOut);
        b = session.nextBreak();
        ASSERT_TRUE(b);
        EXPECT_EQ(b->reason, Reason::Step);
        ASSERT_EQ(b->frames.size(), 1);
        EXPECT_EQ(b->frames[0].line, 13);
        EXPECT_EQ(session.eval(QStringLiteral("i")).value, QStringLiteral("2"));
        c.send(SetBp { doc->doc, 13, BpState::Deleted });
        c.send(SetBp { doc->doc, 14, BpState::Disabled });
        waitFor<BpResult>(c);
        waitFor<BpResult>(c);
        session.resume(*b, Action::Continue);
        // Not held any more: evaluation is refused, not queued.
        const EvalResult late = session.eval(QStringLiteral("R"));
        EXPECT_FALSE(late.ok);
        seen.push_back(late.error);
    });
    ASSERT_TRUE(agent().waitForDebugger(Wait));
    agent().documentStarted(&s, DocumentInfo { false, QStringLiteral("Unit1"), QStringLiteral("Unit1"), QString(), text,
                                    QStringLiteral("DelphiScript"), {} });
    s.Run();
    debugger.join();
    // 112 is the result of an undisturbed run: stops, steps and evaluations have not changed it.
    EXPECT_EQ(s.Evaluate(QStringLiteral("R")).toInt(), 112);
    // The list is empty if the debugger thread gave up early, so this also shows that it got to
    // its end.
    EXPECT_EQ(seen, std::vector<QString>({ QStringLiteral("The application is not stopped") }));
}

TEST_F(AgentTest, ARunTimeErrorBreaksAndGoesOnAsTheDebuggerSays)
{
    // Detach and Hangup name no ErrorAction and must end like ReturnError: an error is not lost
    // because the debugger has gone.
    enum class Then { Skip, ReturnError, Detach, Hangup };
    const struct {
        const char* name;
        Then then;
        bool raises;
        int r;
    } rows[] = {
        { "skip", Then::Skip, false, 11 },
        { "return the error", Then::ReturnError, true, 1 },
        { "detach", Then::Detach, true, 1 },
        { "the debugger goes away", Then::Hangup, true, 1 },
    };
    for (const auto& row : rows) {
        script::Scripter s;
        s.setName(QStringLiteral("Unit1"));
        const QString text = QStringLiteral("var R;\nbegin\n  R := 1;\n  R := R div 0;\n  R := R + 10;\nend.");
        s.setScriptText(text);
        Client c;
        std::thread debugger([&] {
            const CloseAtEnd closer { c };
            attach(c);
            const std::optional<DocAdded> doc = waitFor<DocAdded>(c);
            ASSERT_TRUE(doc);
            c.send(DocReady { doc->doc });
            const std::optional<Break> b = waitFor<Break>(c);
            ASSERT_TRUE(b);
            EXPECT_EQ(b->reason, Reason::Exception);
            ASSERT_TRUE(b->error);
            EXPECT_EQ(b->error->description, QStringLiteral("Division by zero"));
            EXPECT_EQ(b->error->line, 4);
            switch (row.then) {
            case Then::Skip: c.send(Resume { b->seq, Action::Continue, ErrorAction::Skip }); break;
            case Then::ReturnError: c.send(Resume { b->seq, Action::Continue, ErrorAction::ReturnError }); break;
            case Then::Detach: c.send(Detach {}); break;
            // No Detach is sent here. The script is held in the break at this moment, so the agent
            // has to notice the lost connection to let it go.
            case Then::Hangup: c.close(); break;
            }
        });
        ASSERT_TRUE(agent().waitForDebugger(Wait)) << row.name;
        agent().documentStarted(&s, DocumentInfo { false, QStringLiteral("Unit1"), QStringLiteral("Unit1"), QString(), text,
                                        QStringLiteral("DelphiScript"), {} });
        bool raised = false;
        // Run throws on this thread. The error must be caught before the join, because destroying
        // a std::thread that was not joined ends the process.
        try {
            s.Run();
        } catch (const script::ScriptError&) {
            raised = true;
        }
        debugger.join();
        EXPECT_EQ(raised, row.raises) << row.name;
        EXPECT_EQ(s.Evaluate(QStringLiteral("R")).toInt(), row.r) << row.name;
        // The agent was given the address of s, which is destroyed at the end of this pass, so its
        // document is withdrawn first.
        agent().documentStopped(&s);
        c.close();
        // The agent is free for the next debugger.
        QElapsedTimer t;
        t.start();
        // The agent notices the close with some delay. While the old connection holds the slot,
        // the client of the next pass would get Busy instead of Hello.
        while (agent().attached() && t.elapsed() < Wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// The script never ends by itself and has no breakpoint. BreakRequest has to stop it in the middle
// of its loop, and Abort has to end the run.
TEST_F(AgentTest, AnAbortEndsTheScriptAndABreakRequestStopsASpinningOne)
{
    script::Scripter s;
    s.setName(QStringLiteral("Unit1"));
    const QString text = QStringLiteral("var R;\nbegin\n  R := 0;\n  while True do\n    R := R + 1;\nend.");
    s.setScriptText(text);
    Client c;
    int stoppedAt = 0;
    std::thread debugger([&] {
        const CloseAtEnd closer { c };
        attach(c);
        const std::optional<DocAdded> doc = waitFor<DocAdded>(c);
        ASSERT_TRUE(doc);
        c.send(DocReady { doc->doc });
        // A request that arrives before the script runs stops it at its first line, or in
        // the loop's first pass: go on and ask again until it has spun.
        constexpr int Attempts = 50;
        // Each round gives the loop 50 ms to turn, asks for a break and reads R. The first stop
        // inside the loop with R above 0 ends the rounds.
        for (int attempt = 1; attempt <= Attempts; ++attempt) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            c.send(BreakRequest {});
            const std::optional<Break> b = waitFor<Break>(c);
            ASSERT_TRUE(b);
            EXPECT_EQ(b->reason, Reason::Request);
            stoppedAt = b->frames.value(0).line;
            c.send(Eval { attempt, 0, QStringLiteral("R"), false });
            const std::optional<EvalResult> r = waitFor<EvalResult>(c);
            const bool spun = (stoppedAt == 4 || stoppedAt == 5) && r && r->ok && r->value.toInt() > 0;
            // The last round aborts in any case, as Run would otherwise never return. The checks
            // after the join then tell whether the loop was reached.
            if (spun || attempt == Attempts) {
                c.send(Resume { b->seq, Action::Abort, ErrorAction::ReturnError });
                return;
            }
            c.send(Resume { b->seq, Action::Continue, ErrorAction::ReturnError });
        }
    });
    ASSERT_TRUE(agent().waitForDebugger(Wait));
    agent().documentStarted(&s, DocumentInfo { false, QStringLiteral("Unit1"), QStringLiteral("Unit1"), QString(), text,
                                    QStringLiteral("DelphiScript"), {} });
    EXPECT_NO_THROW(s.Run()); // abort ends the invocation without an error
    debugger.join();
    EXPECT_TRUE(stoppedAt == 4 || stoppedAt == 5) << stoppedAt;
    // The value from the loop outlives the abort and can still be read.
    EXPECT_GT(s.Evaluate(QStringLiteral("R")).toInt(), 0);
}

// Tests the user check at both ends. First a child with uid 65534 connects to the agent and must
// be closed without a greeting. Then such a child plays the agent, and Client must refuse it in
// spite of its well-formed hello.
TEST_F(AgentTest, APeerOfAnotherUserIsRefusedBothWays)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to run a peer as another user";
    // The folder's mode keeps others out; open it up so that only the uid check stands.
    const QString path = agent().socketPath();
    // Climbs from the socket's folder through "velmora" to m_dir and stops at the first path
    // outside it. 0711 lets others pass through a folder; connecting also needs write permission
    // on the socket, hence the 0666 below.
    for (QString folder = QFileInfo(path).path(); folder.startsWith(m_dir.path()); folder = QFileInfo(folder).path())
        ::chmod(QFile::encodeName(folder).constData(), 0711);
    ::chmod(QFile::encodeName(path).constData(), 0666);
    // Encoded before the fork. The child has a copy of this thread only, and a lock held by
    // another thread at that moment would stay locked in it, so it keeps to plain system calls.
    // _exit skips the destructors and exit handlers of the test process.
    const QByteArray native = QFile::encodeName(path);
    const pid_t child = ::fork();
    if (child == 0) {
        // The group has to change first: after setuid the child is no longer root and may not
        // change it.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(3);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr {};
        addr.sun_family = AF_UNIX;
        std::memcpy(addr.sun_path, native.constData(), size_t(native.size()));
        // The kernel completes a connect as soon as the listener has room in its queue, so success
        // here does not mean that the agent took the peer. What recv sees decides that.
        if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
            ::_exit(2);
        pollfd p { fd, POLLIN, 0 };
        // Data and a close both wake the poll, so 4 means that the agent did neither within 5
        // seconds.
        if (::poll(&p, 1, 5000) <= 0)
            ::_exit(4);
        char byte;
        ::_exit(::recv(fd, &byte, 1, 0) == 0 ? 0 : 1); // 0: closed without a word
    }
    // Further codes: 3, the user could not be switched; 4, nothing happened; 100 and 101 come from
    // childStatus.
    EXPECT_EQ(childStatus(child), 0) << "1: the agent greeted another user; 2: could not connect";

    // The other way: an "agent" of another user is refused by the debugger.
    QTemporaryDir open;
    ::chmod(QFile::encodeName(open.path()).constData(), 0777);
    // The folder is open to all so that the child can still create its socket there after giving
    // up root.
    const QByteArray theirs = QFile::encodeName(open.path() + QStringLiteral("/1.sock"));
    // The child writes one byte once it is listening. Connecting earlier could fail for want of a
    // listener and not because of the user.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t listener = ::fork();
    if (listener == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(3);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr {};
        addr.sun_family = AF_UNIX;
        std::memcpy(addr.sun_path, theirs.constData(), size_t(theirs.size()));
        if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 1) != 0)
            ::_exit(2);
        [[maybe_unused]] const ssize_t w = ::write(ready[1], "r", 1);
        pollfd p { fd, POLLIN, 0 };
        ::poll(&p, 1, 5000);
        const int peer = ::accept(fd, nullptr, nullptr);
        const char hello[] = "{\"t\":\"hello\",\"proto\":1,\"pid\":1}\n";
        // sizeof counts the closing NUL, which does not belong to the frame. The debugger may have
        // hung up already: without MSG_NOSIGNAL the child could die of SIGPIPE, and childStatus
        // would return 100 instead of 0.
        [[maybe_unused]] const ssize_t s = ::send(peer, hello, sizeof hello - 1, MSG_NOSIGNAL);
        ::_exit(0);
    }
    pollfd p { ready[0], POLLIN, 0 };
    // This process keeps its own write end open, so a child that dies before it listens shows up
    // as a timeout here and not as a hang-up, which poll would also count as 1.
    ASSERT_EQ(::poll(&p, 1, 5000), 1);
    Client c;
    EXPECT_EQ(c.connectTo(QFile::decodeName(theirs)), Client::ConnectResult::Failed);
    // Failed alone could also mean that nobody was listening; the text ties the result to the user
    // check.
    EXPECT_TRUE(c.error().contains(QLatin1String("another user"))) << c.error().toStdString();
    EXPECT_EQ(childStatus(listener), 0);
    ::close(ready[0]);
    ::close(ready[1]);
}

} // namespace
