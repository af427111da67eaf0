// The debugger's round trips through the debug socket: a script loops over a line with a
// breakpoint on a thread of its own (the debug agent's script thread); the debugger resumes
// each break and times until the next one arrives. Twice: with the protocol's client alone
// (what velmora-dbg does) and with the development environment's core (resume to OnBreak,
// through its event loop). Also an evaluation's round trip. Goal: break-to-resume median
// under 5 ms. Run:
//   build/bench/debug/debug_bench [breaks]

#include "ide/debugger/debug_manager.h"

#include "framework/project/debug_info.h"
#include "framework/project/kx_app.h"
#include "framework/project/project_item.h"

#include "platform/script/debug/agent.h"
#include "platform/script/debug/client.h"
#include "platform/script/scripter.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

using namespace vmo;

namespace {

// Measures how long a stopped script takes from a resume to its next break, and how long an
// evaluation takes while it is stopped. ScriptThread runs the agent and this loop on a second
// thread; withClient and withCore each create one, connect to it from the main thread and step
// from break to break. Their samples go to report. The placeholder takes the iteration count, one
// more than the breaks to be timed.
const char* const Loop = "var X, i;\n"
                         "begin\n"
                         "  X := 0;\n"
                         "  for i := 1 to %1 do\n"
                         "    X := X + i;\n" // line 5: the breakpoint
                         "end.";

// The agent and one script run on this thread.
class ScriptThread {
public:
    explicit ScriptThread(int iterations)
    {
        // Started in the body, not in the initializer list: m_thread is declared before the flags,
        // and the thread must not read them before they are initialized.
        m_thread = std::thread([this, iterations] {
            dbg::Agent& agent = dbg::Agent::instance();
            QString error;
            // Without the exit, a failed enable would leave the constructor waiting for m_ready
            // forever.
            if (!agent.enable(&error)) {
                std::fprintf(stderr, "%s\n", qPrintable(error));
                std::exit(1);
            }
            m_ready = true;
            // Waits in short steps so that m_quit is noticed; otherwise the destructor could never
            // join when no debugger comes.
            while (!agent.waitForDebugger(100))
                if (m_quit)
                    break;
            if (!m_quit) {
                script::Scripter s;
                s.setName(QStringLiteral("Loop"));
                const QString text = QString::fromLatin1(Loop).arg(iterations);
                s.setScriptText(text);
                dbg::DocumentInfo info;
                info.name = info.url = QStringLiteral("Loop");
                info.fileName = QStringLiteral("/bench/loop.vlap");
                info.text = text;
                info.language = QStringLiteral("DelphiScript");
                agent.documentStarted(&s, info);
                // An exception leaving a thread function would end the process; caught here, it
                // still lets the document be stopped and the agent disabled.
                try {
                    s.Run();
                } catch (...) {
                }
                agent.documentStopped(&s);
            }
            m_done = true;
            agent.disable();
        });
        // Returns only once the agent is enabled, so the caller can ask for its socket path at
        // once.
        while (!m_ready)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // m_quit only ends the wait for a debugger. A script already running is not interrupted, so
    // the join lasts until it finishes, and callers must first let it run out.
    ~ScriptThread()
    {
        m_quit = true;
        m_thread.join();
    }
    bool done() const { return m_done; }

private:
    std::thread m_thread;
    std::atomic<bool> m_ready { false };
    std::atomic<bool> m_quit { false };
    std::atomic<bool> m_done { false };
};

// Sorts the caller's samples in place and picks percentiles by index: of 2000 samples the median
// is number 1000 and p99 number 1980, counted from zero. The verdict on the goal is printed only
// when the label contains "break", so rewording a label can drop or add it.
void report(const char* what, std::vector<double>& ms)
{
    // Must come first: with no samples, size() - 1 would wrap around.
    if (ms.empty()) {
        std::printf("%-44s no samples\n", what);
        return;
    }
    std::sort(ms.begin(), ms.end());
    const auto at = [&](double q) { return ms[std::min(ms.size() - 1, size_t(q * double(ms.size())))]; };
    std::printf("%-44s median %7.3f ms  p90 %7.3f ms  p99 %7.3f ms  (%zu)%s\n", what, at(0.5), at(0.9), at(0.99), ms.size(),
        std::string(what).find("break") != std::string::npos ? (at(0.5) < 5.0 ? "  goal < 5 ms: met" : "  goal < 5 ms: MISSED") : "");
}

double msSince(const QElapsedTimer& t) { return double(t.nsecsElapsed()) / 1e6; }

// The protocol's client alone.
void withClient(int breaks)
{
    // With 2000 breaks the loop runs 2001 times: the first break is awaited untimed, and each of
    // the 2000 timed resumes then leads to another. Declared before the client, so the thread is
    // joined after the client is gone.
    ScriptThread scripts(breaks + 1);
    dbg::Client c;
    if (c.connectTo(dbg::Agent::instance().socketPath()) != dbg::Client::ConnectResult::Ok) {
        std::fprintf(stderr, "%s\n", qPrintable(c.error()));
        return;
    }
    c.send(dbg::Attach {});
    const auto docAdded = c.waitFor([](const dbg::Message& m) { return std::holds_alternative<dbg::DocAdded>(m); }, 10000);
    if (!docAdded)
        return;
    const int doc = std::get<dbg::DocAdded>(*docAdded).doc;
    // Sent before DocReady, so the agent receives the breakpoint first.
    c.send(dbg::SetBp { doc, 5, dbg::BpState::Enabled });
    c.send(dbg::DocReady { doc });
    const auto isBreak = [](const dbg::Message& m) { return std::holds_alternative<dbg::Break>(m); };
    std::vector<double> resumeToBreak, evals;
    std::optional<dbg::Message> b = c.waitFor(isBreak, 10000);
    for (int i = 0; i < breaks && b; ++i) {
        const int seq = std::get<dbg::Break>(*b).seq;
        // Every tenth break also times an evaluation, 200 for 2000 breaks. It finishes before the
        // resume clock starts, and its id is the loop index, so only the matching answer counts.
        if (i % 10 == 0) {
            QElapsedTimer t;
            t.start();
            c.send(dbg::Eval { i, 0, QStringLiteral("X + i"), true });
            if (c.waitFor([i](const dbg::Message& m) { return std::holds_alternative<dbg::EvalResult>(m) && std::get<dbg::EvalResult>(m).id == i; }, 10000))
                evals.push_back(msSince(t));
        }
        QElapsedTimer t;
        t.start();
        c.send(dbg::Resume { seq, dbg::Action::Continue, dbg::ErrorAction::ReturnError });
        // A wait that runs out leaves b empty, which adds no sample and ends the loop.
        b = c.waitFor(isBreak, 10000);
        if (b)
            resumeToBreak.push_back(msSince(t));
    }
    // The script is still stopped at its last break. Removing the breakpoint and then resuming
    // lets the loop run to its end, which the join in ScriptThread's destructor needs.
    c.send(dbg::SetBp { doc, 5, dbg::BpState::Deleted });
    if (b)
        c.send(dbg::Resume { std::get<dbg::Break>(*b).seq, dbg::Action::Continue, dbg::ErrorAction::ReturnError });
    c.send(dbg::Detach {});
    report("client: resume to the next break", resumeToBreak);
    report("client: evaluation", evals);
}

// The environment's core: Resume to OnBreak through its event loop.
void withCore(int breaks)
{
    ScriptThread scripts(breaks + 1);
    ide::TDebugManager m;
    kx::TProjectItem item;
    // The same script line that withClient sets as 5; lines count from zero here.
    kx::TBreakPoint* bp = item.BreakPoints->Add(4);
    bp->Enabled = bp->Break = true;
    m.AutoBind = false;
    // The item is assigned before SetNodeBreakPoints is called, so the node already has the item
    // holding the breakpoint. Application nodes are skipped.
    m.OnAddNode = [&](ide::TDebugAppNode* node) {
        if (!node->IsApplication()) {
            node->Item = &item;
            m.SetNodeBreakPoints(node);
        }
    };
    int seen = 0;
    // Becomes null if the node is destroyed, instead of dangling.
    QPointer<ide::TDebugAppNode> at;
    m.OnBreak = [&](ide::TDebugAppNode* node, int, const ide::TDebugError*) {
        ++seen;
        at = node;
    };
    // Called after both handlers are set, so no node or break can arrive unnoticed.
    m.Connect();
    // OnBreak is delivered through this thread's event loop, so waiting has to process events.
    // False means the count was not reached in 10 s.
    const auto spin = [&](int until) {
        QElapsedTimer t;
        t.start();
        while (seen < until && t.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
        return seen >= until;
    };
    std::vector<double> resumeToBreak, evals;
    if (!spin(1))
        return;
    for (int i = 0; i < breaks; ++i) {
        if (i % 10 == 0) {
            QElapsedTimer t;
            t.start();
            m.Evaluate(QStringLiteral("X + i"));
            evals.push_back(msSince(t));
        }
        QElapsedTimer t;
        t.start();
        m.Resume(at, ide::raContinue, ide::eaReturnError, true);
        // After the first break seen is 1, so the first resume waits for 2. A wait that fails ends
        // the loop without a sample.
        if (!spin(seen + 1))
            break;
        resumeToBreak.push_back(msSince(t));
    }
    // As in withClient, the breakpoint goes before the connection, so that the script can run out
    // and its thread be joined.
    item.BreakPoints->clear();
    m.Disconnect();
    report("core: resume to the next break (OnBreak)", resumeToBreak);
    report("core: evaluation", evals);
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir runtime;
    // Set before the application object and the agent's first use, so that a lookup of the runtime
    // folder finds the temporary one.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    QCoreApplication app(argc, argv);
    kx::InitKXAppUnit();
    kx::registerDebugInfoClasses();
    // Line buffering shows each result as soon as it is printed, even into a pipe.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    // At least 10 breaks, also when the argument is not a number; that still gives one evaluation
    // sample.
    const int breaks = argc > 1 ? std::max(10, std::atoi(argv[1])) : 2000;
    // One after the other, since both use the single agent: the first script thread disables it
    // and is joined before the second enables it again.
    withClient(breaks);
    withCore(breaks);
    kx::DoneKXAppUnit();
    return 0;
}
