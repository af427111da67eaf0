// The debugger core against this process's own debug agent: scripts run on a thread of
// their own (the agent's script thread) while the core, on the test's thread, debugs them
// through the agent's socket. Also the pure tables: display specifiers, value texts, the
// breakpoint log line.

#include "ide/debugger/debug_manager.h"
#include "ide/debugger/debug_options.h"
#include "ide/debugger/tests/test_env.h"
#include "ide/debugger/value_format.h"

#include "framework/project/debug_info.h"
#include "framework/project/project_item.h"

#include "platform/base/testing/qt_printers.h"
#include "platform/script/debug/agent.h"
#include "platform/script/debug/protocol.h"
#include "platform/script/debug/sockets.h"
#include "platform/script/scripter.h"

#include <gtest/gtest.h>

#include <QFile>

#include <condition_variable>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <deque>
#include <mutex>
#include <thread>

namespace vmo::ide {
namespace {

using test::spinUntil;

// Runs scripts on a thread of its own, where the process's debug agent is enabled. Each
// script is the document "Unit1" of the application file "/apps/core.vlap".
class ScriptThread {
public:
    // Returns only after loop() has tried to enable the agent. m_enabled is written once, before
    // m_ready, so enabled() can read it afterwards without the lock.
    ScriptThread()
    {
        m_thread = std::thread([this] { loop(); });
        std::unique_lock l(m_mu);
        m_cv.wait(l, [this] { return m_ready; });
    }
    // m_quit is looked at only between scripts, so the join waits until a running script has
    // ended.
    ~ScriptThread()
    {
        {
            std::lock_guard l(m_mu);
            m_quit = true;
        }
        m_cv.notify_all();
        m_thread.join();
    }
    bool enabled() const { return m_enabled; }

    // Starts a script; finished() tells when it is done.
    void start(const QString& text)
    {
        // Call it only when finished() is true: a script still running would set m_done at its end
        // and make the new job look complete. The text must not be empty, because loop() takes an
        // empty m_job for "no work".
        std::lock_guard l(m_mu);
        m_job = text;
        m_done = false;
        m_error.clear();
        m_cv.notify_all();
    }
    bool finished()
    {
        std::lock_guard l(m_mu);
        return m_done;
    }
    // The error the script ended with ("" when none) and its global X afterwards.
    QString error()
    {
        std::lock_guard l(m_mu);
        return m_error;
    }
    QString x()
    {
        std::lock_guard l(m_mu);
        return m_x;
    }

private:
    // Takes one job at a time: announce the document, run it, read X, withdraw the document,
    // publish the results. The agent is enabled and disabled on this same thread, around all the
    // jobs.
    void loop()
    {
        dbg::Agent& agent = dbg::Agent::instance();
        {
            std::lock_guard l(m_mu);
            m_enabled = agent.enable();
            m_ready = true;
        }
        m_cv.notify_all();
        for (;;) {
            QString text;
            {
                std::unique_lock l(m_mu);
                m_cv.wait(l, [this] { return m_quit || !m_job.isEmpty(); });
                if (m_quit)
                    break;
                // The swap empties m_job, so the same script is not run twice. The lock ends with
                // this block; held during the run, it would block finished() and the test's event
                // loop with it.
                text.swap(m_job);
            }
            script::Scripter s;
            s.setName(QStringLiteral("Unit1"));
            s.setScriptText(text);
            dbg::DocumentInfo info;
            info.name = info.url = QStringLiteral("Unit1");
            info.fileName = QStringLiteral("/apps/core.vlap");
            info.text = text;
            info.language = QStringLiteral("DelphiScript");
            // Announced before Run, so that the core can make the node and set its breakpoints for
            // the script's lines. The agent is given the address of s, which lives until after
            // documentStopped.
            agent.documentStarted(&s, info);
            QString error, x;
            try {
                s.Run();
            } catch (const script::ScriptError& e) {
                error = e.message();
            }
            try {
                // X is read after a failed run too, and shows how far the script got: 1 when the
                // division after "X := 1" fails. If X cannot be evaluated, x stays empty.
                x = s.Evaluate(QStringLiteral("X")).toString();
            } catch (...) {
            }
            agent.documentStopped(&s);
            // Error, X and m_done change under one lock, so whoever sees finished() return true
            // reads the results of that same script.
            std::lock_guard l(m_mu);
            m_error = error;
            m_x = x;
            m_done = true;
        }
        agent.disable();
    }

    std::thread m_thread;
    std::mutex m_mu;
    std::condition_variable m_cv;
    bool m_ready = false;
    bool m_enabled = false;
    bool m_quit = false;
    bool m_done = true;
    QString m_job;
    QString m_error;
    QString m_x;
};

// What a stop looked like when OnBreak fired. It is copied because Resume clears the manager's
// break state; line is 0 when there was no current frame.
struct Stop {
    QPointer<TDebugAppNode> node;
    int reason = 0;
    bool error = false;
    int line = 0;
};

// A core attached to the script thread's agent, its document bound to `item`.
class Core : public ::testing::Test {
protected:
    // One script thread for the suite: the agent belongs to the process.
    static void SetUpTestSuite() { s_scripts = new ScriptThread(); }
    static void TearDownTestSuite()
    {
        delete s_scripts;
        s_scripts = nullptr;
    }

    // Prepares the manager before Connect, since nodes can arrive as soon as it is connected. The
    // end state is one application node, this process, so no other agent may have a socket in the
    // folder.
    void SetUp() override
    {
        ASSERT_TRUE(m_scripts.enabled());
        // The options object is shared by the process, so a time-out or BreakOnException changed
        // by an earlier test is put back to its default here.
        DebugOptions() = TDebugOptions();
        // m_item belongs to no open application and could not be found by path; the OnAddNode
        // handler binds it to each document node instead and then sends its breakpoints.
        m.AutoBind = false;
        m.OnAddNode = [this](TDebugAppNode* node) {
            if (node->IsApplication())
                return;
            node->Item = &m_item;
            m.SetNodeBreakPoints(node);
        };
        m.OnLogMessage = [this](const QString& text) { m_log << text; };
        m.Connect();
        ASSERT_TRUE(m.Connected());
        // Waits for the agent's side of the connection as well, so that no script starts before
        // the debugger is attached.
        ASSERT_TRUE(spinUntil([] { return dbg::Agent::instance().attached(); }));
        ASSERT_EQ(m.ApplicationNodeCount(), 1);
    }
    // The agent outlives the test. Waiting until it has noticed the detach keeps the next SetUp
    // from taking this old attachment for its own.
    void TearDown() override
    {
        m.Disconnect();
        spinUntil([] { return !dbg::Agent::instance().attached(); }, 5000);
    }

    // Runs a script to its end; every stop goes to `onStop`, which resumes.
    void run(const QString& text, const std::function<void(const Stop&)>& onStop)
    {
        // The handler keeps its own copy of onStop, because it stays installed after run returns,
        // until the next run replaces it. The line is read here, while the break still exists.
        m.OnBreak = [this, onStop](TDebugAppNode* node, int reason, const TDebugError* error) {
            Stop s { node, reason, error != nullptr, m.CurrentFrame() ? m.CurrentFrame()->Line : 0 };
            onStop(s);
        };
        // Started only once the handler is in place. A callback that does not resume leaves the
        // script held, and this wait then fails.
        m_scripts.start(text);
        ASSERT_TRUE(spinUntil([this] { return m_scripts.finished(); }, 20000)) << "the script did not end";
    }

    kx::TBreakPoint* breakpoint(int line)
    {
        kx::TBreakPoint* bp = m_item.BreakPoints->Add(line - 1);
        bp->Enabled = true;
        bp->Break = true;
        return bp;
    }

    static inline ScriptThread* s_scripts = nullptr;
    ScriptThread& m_scripts = *s_scripts;
    TDebugManager m;
    // Destroyed before m, as members go in reverse order; the nodes that were given its address
    // are forgotten by Disconnect in TearDown before that.
    kx::TProjectItem m_item;
    QStringList m_log;
};

const char* const Loop = "var X, i;\n"       // 1
                         "begin\n"           // 2
                         "  X := 0;\n"       // 3
                         "  for i := 1 to 6 do\n" // 4
                         "    X := X + i;\n" // 5
                         "  X := -X;\n"      // 6
                         "end.";             // 7

TEST_F(Core, TheBreakDecisionFollowsPassCountsConditionsAndLogMessages)
{
    const struct {
        const char* name;
        bool stepping; // stopped first at line 3 and stepped over from there
        bool enabled;
        bool brk;
        // 0 stops at every pass; 3 stops at each third one, so six passes give i = 3 and 6.
        // Messages do not wait for the count: with 2, all six passes log but only 2, 4 and 6 stop.
        int passCount;
        // Holds when its result reads exactly "True": 'Tr' + 'ue' stops each time, 'true' not at
        // all. A condition that cannot be evaluated, such as Nope > 1, stops as well.
        const char* condition;
        const char* message;
        const char* expression;
        std::vector<int> stops; // values of i at the stops on line 5
        std::vector<const char*> log;
    } rows[] = {
        { "plain", false, true, true, 0, "", "", "", { 1, 2, 3, 4, 5, 6 }, {} },
        { "pass count 3", false, true, true, 3, "", "", "", { 3, 6 }, {} },
        { "pass count 2 logs every pass", false, true, true, 2, "", "m", "", { 2, 4, 6 },
            { "m", "m", "m", "m", "m", "m" } },
        { "condition", false, true, true, 0, "i = 4", "", "", { 4 }, {} },
        { "condition as text True", false, true, true, 0, "'Tr' + 'ue'", "", "", { 1, 2, 3, 4, 5, 6 }, {} },
        { "condition as text true", false, true, true, 0, "'true'", "", "", {}, {} },
        { "a failing condition stops", false, true, true, 0, "Nope > 1", "", "", { 1, 2, 3, 4, 5, 6 }, {} },
        { "log only", false, true, false, 0, "", "seen", "", {}, { "seen", "seen", "seen", "seen", "seen", "seen" } },
        { "log expression", false, true, false, 0, "", "", "i * 10", {}, { "10", "20", "30", "40", "50", "60" } },
        { "disabled", false, false, true, 0, "", "m", "", {}, {} },
        { "stepping stops on a disabled line", true, false, true, 0, "", "m", "", { 1, 2, 3, 4, 5, 6 }, {} },
        { "stepping ignores pass counts, still logs", true, true, true, 3, "i = 99", "m", "", { 1, 2, 3, 4, 5, 6 },
            { "m", "m", "m", "m", "m", "m" } },
    };
    for (const auto& r : rows) {
        // m_item is shared by all rows, so the previous row's breakpoints and log lines must go
        // first.
        m_item.BreakPoints->clear();
        m_log.clear();
        kx::TBreakPoint* bp = breakpoint(5);
        bp->Enabled = r.enabled;
        bp->Break = r.brk;
        bp->SetPassCount(r.passCount);
        bp->Condition = QString::fromUtf8(r.condition);
        bp->DebugMessage = QString::fromUtf8(r.message);
        bp->Expression = QString::fromUtf8(r.expression);
        if (r.stepping)
            breakpoint(3);
        std::vector<int> stops;
        run(QString::fromLatin1(Loop), [&](const Stop& s) {
            if (s.line == 5)
                stops.push_back(m.Evaluate(QStringLiteral("i")).toInt());
            // With send false the resume happens from the event loop, after this OnBreak handler
            // has returned.
            m.Resume(s.node, r.stepping ? raStepOver : raContinue, eaReturnError, false);
        });
        EXPECT_EQ(stops, r.stops) << r.name;
        QStringList expected;
        for (const char* text : r.log)
            expected << TDebugManager::breakpointLogLine(QStringLiteral("Unit1"), 4, QString::fromUtf8(text));
        EXPECT_EQ(m_log, expected) << r.name;
        EXPECT_EQ(m_scripts.x(), QStringLiteral("-21")) << r.name;
        EXPECT_FALSE(m.Stopped()) << r.name;
    }
}

// Stops once inside Show, where the parameters and the local L can be seen, and evaluates
// everything during that one stop. The results are kept and compared after the script has ended.
TEST_F(Core, EvaluationGivesTypedValuesFormatsThemAndTimesOut)
{
    // Spin never returns, so its row lasts the full time-out; 300 ms keeps that short.
    DebugOptions().EvaluationTimeout = 300;
    const QString text = QStringLiteral("var X;\n"
                                        "function Spin; begin while True do ; end;\n"
                                        "procedure Show(N, S, F, B);\n"
                                        "var L;\n"
                                        "begin\n"
                                        "  L := TStringList.Create;\n"
                                        "  X := N;\n" // 7
                                        "end;\n"
                                        "begin\n"
                                        "  Show(255, 'abc', 2.5, True);\n"
                                        "end.");
    breakpoint(7);
    struct Row {
        const char* expression;
        const char* text;
    };
    // The order matters: the row after Spin needs an application that has recovered from the
    // abort. In S + ',h' the comma is inside quotes, so it belongs to the expression and is no
    // display specifier.
    const Row rows[] = {
        { "N", "255" },
        { "N,h", "$FF" },
        { "N,h4", "$00FF" },
        { "-1,h", "$FFFFFFFF" },
        { "N,d", "255" },
        { "F", "2.5" },
        { "F,f3", "2.500" },
        { "S", "abc" },
        { "S + ',h'", "abc,h" },
        { "B", "True" },
        { "N > 300", "False" },
        { "L", "[Object]" },
        { "Spin", "Истекло время вычисления" },
        { "N + 1", "256" }, // the application still answers after an aborted evaluation
    };
    std::vector<QString> got;
    QString watchHex, nope;
    Variant typed;
    run(text, [&](const Stop& s) {
        for (const Row& r : rows)
            got.push_back(m.Evaluate(QString::fromUtf8(r.expression)));
        // Evaluates through the framework instead of the manager and keeps the type: an Integer
        // 255, where m.Evaluate gives the text "255".
        typed = kx::EvalFunc(QStringLiteral("N"), false);
        kx::TDebugExpression watch;
        watch.Expression = QStringLiteral("N");
        // The format comes from the watch itself, so N shows as "$FF" without ",h" in the
        // expression.
        watch.Format = kx::efHex;
        watchHex = watch.Evaluate();
        nope = m.Evaluate(QStringLiteral("Nope"));
        // This one resumes at once (send is true), so nothing may be evaluated after it.
        m.Resume(s.node, raContinue, eaReturnError, true);
    });
    // Also proves that there was exactly one stop: a second would double the count, and none would
    // leave it at 0.
    ASSERT_EQ(got.size(), std::size(rows));
    for (size_t i = 0; i < std::size(rows); ++i)
        EXPECT_EQ(got[i], QString::fromUtf8(rows[i].text)) << rows[i].expression;
    EXPECT_EQ(typed.kind(), Variant::Kind::Integer);
    EXPECT_EQ(typed.toInt(), 255);
    EXPECT_EQ(watchHex, QStringLiteral("$FF"));
    EXPECT_TRUE(nope.contains(QLatin1String("Nope"))) << nope.toStdString();
    EXPECT_EQ(m_scripts.x(), QStringLiteral("255"));
    // Not stopped: nothing to evaluate.
    EXPECT_EQ(m.Evaluate(QStringLiteral("1")), QString());
}

TEST_F(Core, RunTimeErrorsAreShownOnlyWithBreakOnExceptionAndGoOnAsChosen)
{
    const QString text = QStringLiteral("var X;\nbegin\n  X := 1;\n  X := X div 0;\n  X := X + 10;\nend.");
    const struct {
        const char* name;
        bool breakOnException;
        // In the last row no break is shown, so the callback never passes its eaSkip on. The
        // script ends with the error, as it does with eaReturnError.
        int errorAction;
        bool shown;
        const char* error;
        const char* x;
    } rows[] = {
        { "ignore", true, eaSkip, true, "", "11" },
        { "abort the call", true, eaReturnError, true, "Division by zero", "1" },
        { "not shown: as without a debugger", false, eaSkip, false, "Division by zero", "1" },
    };
    for (const auto& r : rows) {
        DebugOptions().BreakOnException = r.breakOnException;
        bool shown = false;
        run(text, [&](const Stop& s) {
            shown = true;
            EXPECT_TRUE(s.error);
            EXPECT_EQ(s.reason, brError);
            // The error can be read only while the break lasts, so these checks come before
            // Resume.
            ASSERT_TRUE(m.CurrentError());
            EXPECT_EQ(m.CurrentError()->Description, QStringLiteral("Division by zero"));
            EXPECT_EQ(m.CurrentError()->Line, 4);
            EXPECT_EQ(m.CurrentLanguage(), skDelphiScript);
            m.Resume(s.node, raContinue, r.errorAction, false);
        });
        EXPECT_EQ(shown, r.shown) << r.name;
        EXPECT_EQ(m_scripts.error(), QString::fromUtf8(r.error)) << r.name;
        EXPECT_EQ(m_scripts.x(), QString::fromUtf8(r.x)) << r.name;
        EXPECT_EQ(m.CurrentError(), nullptr);
    }
}

TEST_F(Core, WithoutABreakListenerOrBoundItemTheScriptRunsOn)
{
    breakpoint(5);
    m.OnBreak = nullptr;
    // Started directly, because run would install an OnBreak handler and so provide the listener
    // this part does without.
    m_scripts.start(QString::fromLatin1(Loop));
    ASSERT_TRUE(spinUntil([this] { return m_scripts.finished(); }));
    EXPECT_EQ(m_scripts.x(), QStringLiteral("-21"));
    EXPECT_FALSE(m.Stopped());

    // A node bound to no item: its breaks are let run on as well.
    m.OnAddNode = nullptr;
    int shown = 0;
    // A new run announces a new document with a node of its own. With neither AutoBind nor
    // OnAddNode, that node gets no item, although m_item still has its breakpoint.
    run(QString::fromLatin1(Loop), [&](const Stop& s) {
        ++shown;
        m.Resume(s.node, raContinue, eaReturnError, false);
    });
    EXPECT_EQ(shown, 0);
    EXPECT_EQ(m_scripts.x(), QStringLiteral("-21"));
}

TEST_F(Core, ABreakAtABreakpointTheItemNoLongerHasIsLetRun)
{
    // What happens when a breakpoint is removed while its break is on the way: here the
    // application keeps the breakpoint, the item does not.
    kx::TBreakPoint* bp = breakpoint(5);
    std::vector<int> stops;
    run(QString::fromLatin1(Loop), [&](const Stop& s) {
        stops.push_back(m.Evaluate(QStringLiteral("i")).toInt());
        // Only the item loses the breakpoint; ClearBreakPoint is not called, so the application
        // still breaks for i = 2 to 6. Nulling bp makes the removal happen once.
        if (bp) {
            m_item.BreakPoints->remove(bp->index());
            bp = nullptr;
        }
        m.Resume(s.node, raContinue, eaReturnError, false);
    });
    // Only the first break was shown; the later ones found no breakpoint in the item and ran on.
    EXPECT_EQ(stops, std::vector<int>({ 1 }));
    EXPECT_EQ(m_scripts.x(), QStringLiteral("-21"));
}

TEST_F(Core, StepsAndTheBreakStateOfTheFrames)
{
    const QString text = QStringLiteral("var X;\n"                 // 1
                                        "function Twice(N);\n"     // 2
                                        "begin\n"                  // 3
                                        "  Result := N * 2;\n"     // 4
                                        "end;\n"                   // 5
                                        "begin\n"                  // 6
                                        "  X := Twice(3);\n"       // 7
                                        "  X := X + 1;\n"          // 8
                                        "end.");
    breakpoint(7);
    std::vector<std::pair<int, int>> seen; // line, frames
    const int actions[] = { raStepInto, raStepOut, raStepOver, raContinue };
    size_t step = 0;
    run(text, [&](const Stop& s) {
        seen.emplace_back(s.line, int(m.CurrentFrames().size()));
        EXPECT_EQ(m.BreakNode(), s.node.data());
        EXPECT_EQ(m.CurrentFrames().front().Node.data(), s.node.data());
        // The index is capped at 3, the last action, so surplus stops continue the script and show
        // up as a difference in seen.
        m.Resume(s.node, actions[std::min(step++, std::size(actions) - 1)], eaReturnError, false);
    });
    const std::vector<std::pair<int, int>> expected { { 7, 1 }, { 4, 2 }, { 8, 1 } };
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(m_scripts.x(), QStringLiteral("7"));
    EXPECT_EQ(m.CurrentFrame(), nullptr);
    EXPECT_EQ(m.BreakReason(), brBreakpoint);
}

// An "agent" that says hello and then sends something the core must refuse: the
// connection ends, the application's node goes, the core goes on.
TEST(BadAgent, AMalformedOrOversizedFrameEndsOnlyThatConnection)
{
    // A valid greeting, so the core first makes an application node titled "Liar"; the tests then
    // watch that node go.
    const QByteArray hello = "{\"t\":\"hello\",\"proto\":1,\"pid\":999999,\"title\":\"Liar\"}\n";
    const struct {
        const char* name;
        // Sent right after the greeting. The oversized row has no newline, so the core has to
        // refuse it by length without waiting for the frame to end.
        QByteArray then;
    } rows[] = {
        { "a break without frames", "{\"t\":\"break\",\"seq\":1,\"reason\":\"step\"}\n" },
        { "a command of the debugger's own", "{\"t\":\"attach\",\"proto\":1}\n" },
        { "not JSON", "{\"t\":\n" },
        { "over a mebibyte", QByteArray(dbg::MaxFrameBytes + 16, 'x') },
    };
    const QString folder = dbg::socketFolder();
    ASSERT_TRUE(dbg::prepareSocketFolder(folder));
    for (const auto& r : rows) {
        const QString path = dbg::socketPath(folder, 999999);
        // A socket file left over from an earlier run would make bind fail, as the path is the
        // same each time.
        QFile::remove(path);
        const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr {};
        addr.sun_family = AF_UNIX;
        const QByteArray native = QFile::encodeName(path);
        std::memcpy(addr.sun_path, native.constData(), size_t(native.size()));
        ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        // Listening starts before the thread and the core do, so the core's connect succeeds even
        // if accept has not been reached yet.
        ASSERT_EQ(::listen(listener, 1), 0);
        std::thread liar([&] {
            // The limit of 10 seconds lets the thread end, and the join below return, even if the
            // core never connects.
            pollfd p { listener, POLLIN, 0 };
            if (::poll(&p, 1, 10000) != 1)
                return;
            const int fd = ::accept(listener, nullptr, nullptr);
            const QByteArray bytes = hello + r.then;
            qsizetype done = 0;
            while (done < bytes.size()) {
                // The core may hang up in the middle of the oversized frame. MSG_NOSIGNAL turns
                // that into an error return, where SIGPIPE would end the test process; a partial
                // send continues from done.
                const ssize_t n = ::send(fd, bytes.constData() + done, size_t(bytes.size() - done), MSG_NOSIGNAL);
                if (n <= 0)
                    break;
                done += n;
            }
            char byte;
            pollfd q { fd, POLLIN, 0 };
            ::poll(&q, 1, 10000); // until the core hangs up
            [[maybe_unused]] const ssize_t n = ::recv(fd, &byte, 1, 0);
            ::close(fd);
        });
        TDebugManager m;
        QStringList log;
        int added = 0, removed = 0;
        m.OnLogMessage = [&](const QString& text) { log << text; };
        // IsApplication adds 1 or 0, so document nodes would not be counted.
        m.OnAddNode = [&](TDebugAppNode* node) { added += node->IsApplication(); };
        m.OnRemoveNode = [&](TDebugAppNode* node) { removed += node->IsApplication(); };
        m.Connect();
        EXPECT_TRUE(spinUntil([&] { return removed == 1; })) << r.name;
        EXPECT_EQ(added, 1) << r.name;
        EXPECT_EQ(m.ApplicationNodeCount(), 0) << r.name;
        EXPECT_TRUE(log.join(u'\n').contains(QLatin1String("\"Liar\""))) << r.name << ": " << log.join(u'\n').toStdString();
        // Disconnecting before the join hangs up any connection still open, so the thread does not
        // have to sit out its poll.
        m.Disconnect();
        liar.join();
        ::close(listener);
        QFile::remove(path);
    }
}

// A suffix counts only after a comma outside quotes and brackets, and only as a known letter with
// optional digits: " Total , F2 " gives Total, 'f' and 2. Otherwise the text stays whole, as with
// "Total,x" or "Total,h-1".
TEST(ValueFormat, SpecifiersAreSplitOffOnlyWhereTheyAre)
{
    const struct {
        const char* text;
        const char* expression;
        char specifier;
        int digits;
    } rows[] = {
        { "Total", "Total", 0, 0 },
        { "Total,h", "Total", 'h', 0 },
        { " Total , F2 ", "Total", 'f', 2 },
        { "Code,d", "Code", 'd', 0 },
        { "Max(A, B)", "Max(A, B)", 0, 0 },
        { "Max(A, B),h8", "Max(A, B)", 'h', 8 },
        { "'a,h'", "'a,h'", 0, 0 },
        { "A[1, 2]", "A[1, 2]", 0, 0 },
        { "A, B", "A, B", 0, 0 },
        { "Total,x", "Total,x", 0, 0 },
        { "Total,h-1", "Total,h-1", 0, 0 },
        { "Total,", "Total,", 0, 0 },
    };
    for (const auto& r : rows) {
        const TExprSpecifier s = ExpressionToSpecifier(QString::fromUtf8(r.text));
        EXPECT_EQ(s.expression, QString::fromUtf8(r.expression)) << r.text;
        // 0 in the table means no specifier, which the function reports as a null QChar.
        EXPECT_EQ(s.specifier, r.specifier ? QChar(r.specifier) : QChar()) << r.text;
        EXPECT_EQ(s.digits, r.digits) << r.text;
    }
}

TEST(ValueFormat, ValuesReadAsTheStoppedLanguageWritesThem)
{
    const struct {
        Variant value;
        char specifier;
        int digits;
        ScriptKind language;
        const char* text;
    } rows[] = {
        { Variant(255), 'h', 0, skDelphiScript, "$FF" },
        { Variant(255), 'h', 4, skVBScript, "&H00FF" },
        { Variant(255), 'h', 0, skJavaScript, "0xFF" },
        { Variant(-1), 'h', 0, skDelphiScript, "$FFFFFFFF" },
        { Variant(int64_t(1) << 40), 'h', 0, skDelphiScript, "$10000000000" },
        { Variant(2.5), 'h', 0, skDelphiScript, "2.5" },
        { Variant(1.0 / 3), 'f', 2, skDelphiScript, "0.33" },
        { Variant(7), 'f', 1, skDelphiScript, "7.0" },
        { Variant(true), 0, 0, skJavaScript, "true" },
        { Variant(true), 0, 0, skVBScript, "True" },
        { Variant(true), 'd', 0, skDelphiScript, "-1" },
        { Variant::null(), 0, 0, skJavaScript, "null" },
        { Variant::null(), 0, 0, skVBScript, "Null" },
        { Variant(), 0, 0, skJavaScript, "undefined" },
        { Variant(QStringLiteral("Привет")), 'h', 0, skDelphiScript, "Привет" },
    };
    for (const auto& r : rows)
        EXPECT_EQ(ConvertVarToStr(r.value, r.specifier ? QChar(r.specifier) : QChar(), r.digits, r.language), QString::fromUtf8(r.text))
            << r.text;
    // The index is 0-based and the text 1-based, so 11 is written as 12.
    EXPECT_EQ(TDebugManager::breakpointLogLine(QStringLiteral("Unit1"), 11, QStringLiteral("x")),
        QStringLiteral("Unit1, cтрока: 12, сообщение: x"));
    EXPECT_EQ(QStringLiteral("cтрока").at(0), QChar(u'c')) << "a Latin c, as the environment always wrote it";
}

} // namespace
} // namespace vmo::ide
