// The debugger core and velmora-dbg against real loader processes offscreen: attach to a
// running application, breakpoints in an event handler, steps across a call into another
// item's script, evaluation of locals and form properties, conditions, pass counts, log
// breakpoints, run-time errors, Debug.Break, abort, detach while held, one debugger and
// one shown break at a time, stale sockets, flat document trees.
//
// The session is a table over the script languages: a language the runtime gains is one
// more row with the same application written in it.

#include "ide/debugger/debug_manager.h"
#include "ide/debugger/debug_options.h"
#include "ide/debugger/tests/test_env.h"
#include "ide/debugger/value_format.h"

#include "framework/project/debug_info.h"
#include "framework/project/item_designer.h"
#include "framework/project/item_kinds.h"
#include "framework/project/projects.h"
#include "framework/project/root_item.h"
#include "framework/testing/app_file_builder.h"

#include "platform/base/testing/qt_printers.h"
#include "platform/script/debug/sockets.h"
#include "platform/script/frontend.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <deque>
#include <set>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace vmo::ide {
namespace {

using kx::testing::AppFileBuilder;
using test::spinUntil;

constexpr int Wait = 30000; // ms: a loader start on a busy machine included

// The same application in one script language: a main form whose timer runs Tick every
// 100 ms; Tick calls Twice of the unit "Lib\Calc" and, when SetMode asked for it, fails
// with a run-time error (mode 1) or stops at Debug.Break (mode 2).
struct Language {
    const char* name;
    const char* mainScript;
    const char* calcScript;
    // The line numbers count from 1, like the numbers beside the script lines. Breakpoint lists
    // count from 0, so the tests pass `line - 1` to BreakPoints->Add. Editing a script in the
    // table means moving these six numbers with it.
    int tickLine;      // the first statement of Tick
    int callLine;      // the call of Twice
    int afterCallLine; // the statement after it
    // JavaScript gives Infinity for a division by zero instead of raising an error, so its row
    // fails by calling an undefined function, and errorText differs to match.
    int errorLine;     // the failing statement
    int breakLine;     // Debug.Break
    int twiceLine;     // the body of Twice
    const char* ticks;     // the global counter
    // VBScript needs another name here because Step is a keyword of its For statement.
    const char* step;      // the local that takes Twice's result
    const char* interval;  // a property of the form's timer
    const char* parameter; // Twice's parameter
    // Evaluated while the application is held. SetMode returns its argument, so the test can check
    // that the call took place. Tick copies Mode to Current and sets Mode to 0 before it acts on
    // it, so one call arms one failure and the following ticks run normally.
    const char* armError;  // makes the next statements of Tick fail
    const char* armBreak;  // makes Tick reach Debug.Break
    const char* everyThird; // a condition on the counter
    const char* errorText;  // the message of the run-time error
};

// Debug.Print is the last statement of each Tick, so a missing "tick N" line shows that pass N was
// cut short. Row 0 also serves the Session tests that build their application without calling
// language(), so the first row has to stay in the language an item gets by default.
const Language Languages[] = {
    {
        "DelphiScript",
        "var Ticks, Mode, Total, Zero;\n"       // 1
        "function SetMode(M);\n"                // 2
        "begin\n"                               // 3
        "  Mode := M;\n"                        // 4
        "  Result := M;\n"                      // 5
        "end;\n"                                // 6
        "procedure Tick(Sender);\n"             // 7
        "var Step, Current;\n"                  // 8
        "begin\n"                               // 9
        "  Ticks := Ticks + 1;\n"               // 10
        "  Step := Lib.Calc.Twice(Ticks);\n"    // 11
        "  Total := Total + Step;\n"            // 12
        "  Current := Mode;\n"                  // 13
        "  Mode := 0;\n"                        // 14
        "  if Current = 1 then\n"               // 15
        "    Total := Total div Zero;\n"        // 16
        "  if Current = 2 then\n"               // 17
        "    Debug.Break;\n"                    // 18
        "  Debug.Print('tick ' + IntToStr(Ticks));\n" // 19
        "end;\n"                                // 20
        "begin\n"                               // 21
        "  Ticks := 0; Mode := 0; Total := 0; Zero := 0;\n" // 22
        "end.",
        "function Twice(N);\n" // 1
        "begin\n"              // 2
        "  Result := N * 2;\n" // 3
        "end;\n"               // 4
        "begin\n"              // 5
        "end.",
        10, 11, 12, 16, 18, 3,
        "Ticks", "Step", "Timer1.Interval", "N", "SetMode(1)", "SetMode(2)", "Ticks mod 3 = 0",
        "Division by zero",
    },
    {
        "VBScript",
        "Dim Ticks, Mode, Total, Zero\n"       // 1
        "Function SetMode(M)\n"                // 2
        "  Mode = M\n"                         // 3
        "  SetMode = M\n"                      // 4
        "End Function\n"                       // 5
        "Sub Tick(Sender)\n"                   // 6
        "  Dim Stp, Current\n"                 // 7
        "  Ticks = Ticks + 1\n"                // 8
        "  Stp = Lib.Calc.Twice(Ticks)\n"      // 9
        "  Total = Total + Stp\n"              // 10
        "  Current = Mode\n"                   // 11
        "  Mode = 0\n"                         // 12
        "  If Current = 1 Then\n"              // 13
        "    Total = Total \\ Zero\n"          // 14
        "  End If\n"                           // 15
        "  If Current = 2 Then\n"              // 16
        "    Debug.Break\n"                    // 17
        "  End If\n"                           // 18
        "  Debug.Print \"tick \" & Ticks\n"     // 19
        "End Sub\n"                            // 20
        "Ticks = 0 : Mode = 0 : Total = 0 : Zero = 0\n", // 21
        "Function Twice(N)\n" // 1
        "  Twice = N * 2\n"   // 2
        "End Function\n",     // 3
        8, 9, 10, 14, 17, 2,
        "Ticks", "Stp", "Timer1.Interval", "N", "SetMode(1)", "SetMode(2)", "Ticks Mod 3 = 0",
        "Division by zero",
    },
    {
        "JavaScript",
        "var Ticks = 0, Mode = 0, Total = 0;\n" // 1
        "function SetMode(M) {\n"              // 2
        "  Mode = M;\n"                        // 3
        "  return M;\n"                        // 4
        "}\n"                                  // 5
        "function Tick(Sender) {\n"            // 6
        "  var Step, Current;\n"               // 7
        "  Ticks = Ticks + 1;\n"               // 8
        "  Step = Lib.Calc.Twice(Ticks);\n"    // 9
        "  Total = Total + Step;\n"            // 10
        "  Current = Mode;\n"                  // 11
        "  Mode = 0;\n"                        // 12
        "  if (Current == 1)\n"                // 13
        "    Total = Total + Missing();\n"     // 14
        "  if (Current == 2)\n"                // 15
        "    Debug.Break();\n"                 // 16
        "  Debug.Print(\"tick \" + Ticks);\n"   // 17
        "}\n",                                 // 18
        "function Twice(N) {\n" // 1
        "  return N * 2;\n"     // 2
        "}\n",                  // 3
        8, 9, 10, 14, 16, 2,
        "Ticks", "Step", "Timer1.Interval", "N", "SetMode(1)", "SetMode(2)", "Ticks % 3 == 0",
        "Missing is not defined",
    },
};

// GoogleTest finds this by argument-dependent lookup and prints the language's name for a
// parameter instead of dumping the bytes of the struct.
void PrintTo(const Language& l, std::ostream* os) { *os << l.name; }

// One form serves all languages, because OnTimer refers to the handler by name and each script
// defines a Tick. The tests evaluate Caption and Timer1.Interval and expect "Ticker" and 100, so
// these values are part of the checks.
QByteArray mainForm()
{
    return QByteArrayLiteral("component-text 1\n"
                             "object MainForm: TMainForm\n"
                             "  Caption = 'Ticker'\n"
                             "  object Timer1: TTimer\n"
                             "    Interval = 100\n"
                             "    OnTimer = Tick\n"
                             "  end\n"
                             "end\n");
}

// A loader process on an application file, offscreen, in the test's folders.
class Loader {
public:
    // Ends the process also when a failed ASSERT leaves the test body early.
    ~Loader() { stop(); }

    // Returns true once the process runs and its debug socket exists. This says nothing about the
    // application having loaded, so tests that need that wait for a printed line as well.
    bool start(const QString& file, const QProcessEnvironment& extra = QProcessEnvironment())
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("VELMORA_DEBUG_PRINT"), QStringLiteral("1"));
        // Inserted last, so an entry of `extra` replaces one set above.
        env.insert(extra);
        m_p.setProcessEnvironment(env);
        m_p.setWorkingDirectory(QFileInfo(file).path());
        m_p.start(QStringLiteral(VELMORA_LOADER), { file });
        if (!m_p.waitForStarted(Wait))
            return false;
        // Debuggable once its socket is there.
        return spinUntil([this] { return QFile::exists(socket()); }, Wait);
    }
    qint64 pid() const { return m_p.processId(); }
    // The path is derived from the process id, which QProcess reports as 0 once the process has
    // ended, so it is only meaningful while the loader runs.
    QString socket() const { return dbg::socketPath(dbg::socketFolder(), pid()); }
    // Everything it printed so far.
    QString out()
    {
        // Reading empties QProcess's buffer, so the text is collected here. A test can then poll
        // for a line that arrived during an earlier call.
        m_out += QString::fromUtf8(m_p.readAllStandardOutput());
        return m_out;
    }
    QString err()
    {
        m_err += QString::fromUtf8(m_p.readAllStandardError());
        return m_err;
    }
    bool running() const { return m_p.state() == QProcess::Running; }
    void stop()
    {
        if (m_p.state() == QProcess::NotRunning)
            return;
        m_p.terminate();
        // Asks the process to end first and kills it only after five seconds without an exit, so
        // an application that hangs cannot hang the test run.
        if (!m_p.waitForFinished(5000)) {
            m_p.kill();
            m_p.waitForFinished(5000);
        }
    }

private:
    QProcess m_p;
    QString m_out;
    QString m_err;
};

struct LoaderStop {
    // A QPointer turns null if the node is deleted while the stop still waits in the queue, as
    // happens when its process ends.
    QPointer<TDebugAppNode> node;
    int reason = 0;
    // Counts from 1 like the numbers in Language, and is 0 if the break came without a current
    // frame.
    int line = 0;
    QString error;
};

// The core as the environment would hold it, recording breaks and log lines.
class Session : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The options are one object shared by the whole process, so each test starts by putting
        // the defaults back.
        DebugOptions() = TDebugOptions();
        m.OnBreak = [this](TDebugAppNode* node, int reason, const TDebugError* error) {
            // The frame's line and the error text are copied at the moment of the break, because
            // the core's current frame changes with the next step while the stop may still be
            // queued.
            m_stops.push_back(LoaderStop { node, reason, m.CurrentFrame() ? m.CurrentFrame()->Line : 0, error ? error->Description : QString() });
        };
        m.OnLogMessage = [this](const QString& text) { m_log << text; };
    }
    void TearDown() override
    {
        // Disconnecting comes before closing the projects because the nodes refer to project
        // items. It also comes before the fixture is destroyed: the callbacks write to m_stops and
        // m_log, which go before `m` does. The test body's own loaders have already been stopped
        // by now.
        m.Disconnect();
        kx::CloseProjects();
    }

    QString path(const QString& name) const { return m_dir.filePath(name); }

    // The next break (the core stays stopped there until the test resumes).
    std::optional<LoaderStop> nextBreak(int timeoutMs = Wait)
    {
        // The break is delivered through OnBreak while spinUntil waits. A stop that is already
        // queued is returned at once, so a test has to take each stop in turn or it will later
        // read an old one.
        if (!spinUntil([this] { return !m_stops.empty(); }, timeoutMs))
            return std::nullopt;
        LoaderStop s = m_stops.front();
        m_stops.pop_front();
        return s;
    }
    void resume(const LoaderStop& s, int action, int errorAction = eaReturnError) { m.Resume(s.node, action, errorAction, true); }
    int logCount(const QString& text) const { return int(m_log.count(text)); }
    // Waits until the log has that line `times` times more than it had at `from`.
    bool logged(const QString& text, int from, int times = 1)
    {
        // Counts whole lines equal to `text`. With `from` 0 and `times` 3 it returns once the log
        // holds three such lines; a caller interested only in new lines passes the count it took
        // beforehand.
        return spinUntil([&] { return logCount(text) >= from + times; }, Wait);
    }
    kx::TBreakPoint* setBreak(kx::TProjectItem* item, int line)
    {
        kx::TBreakPoint* bp = item->BreakPoints->Add(line - 1);
        bp->Enabled = bp->Break = true;
        for (TDebugAppNode* node : nodesOf(item))
            m.SetBreakPoint(node, bp);
        return bp;
    }
    void clearBreak(kx::TProjectItem* item, kx::TBreakPoint* bp)
    {
        // The nodes are told while the breakpoint is still in the item's list. Its index is looked
        // up only at the removal, because earlier removals may have shifted it. The caller must
        // not use `bp` afterwards.
        for (TDebugAppNode* node : nodesOf(item))
            m.ClearBreakPoint(node, bp);
        item->BreakPoints->remove(bp->index());
    }
    void changed(kx::TProjectItem* item, kx::TBreakPoint* bp)
    {
        for (TDebugAppNode* node : nodesOf(item))
            m.SetBreakPoint(node, bp);
    }
    // Finds the running documents bound to an item by walking each application's tree from the
    // top, parents before children. A node not yet bound to an item is not found, so the size of
    // the result also tells whether binding has happened.
    QList<TDebugAppNode*> nodesOf(kx::TProjectItem* item)
    {
        QList<TDebugAppNode*> out;
        // A std::function rather than a plain lambda, because the walk calls itself by name.
        std::function<void(TDebugAppNode*)> walk = [&](TDebugAppNode* n) {
            if (n->Item == item)
                out << n;
            for (int i = 0; i < n->ChildCount(); ++i)
                walk(n->Children(i));
        };
        for (int i = 0; i < m.ApplicationNodeCount(); ++i)
            walk(m.ApplicationNodes(i));
        return out;
    }
    // Text that is not an integer, an error message for example, becomes 0. The tests therefore
    // compare with values other than 0, or check first that the counter is at least 1.
    int evalInt(const QString& expr) { return m.Evaluate(expr).toInt(); }

    // Declared first and so destroyed last: the application files stay in place until the debugger
    // core is gone.
    QTemporaryDir m_dir { test::scratchFolder() + QStringLiteral("/session-XXXXXX") };
    TDebugManager m;
    std::deque<LoaderStop> m_stops;
    QStringList m_log;
};

// Session already derives from ::testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class LanguageSession : public Session, public ::testing::WithParamInterface<Language> { };

// One long session on a single process, in which each part starts from the state the part before
// it left: held at a known line or running with a known set of breakpoints. Moving or removing a
// part means checking whether the next one expects a stop to be pending.
TEST_P(LanguageSession, DebugsARunningApplicationFromAttachToDetach)
{
    const Language& lang = GetParam();
    const QString language = QString::fromLatin1(lang.name);
    if (!script::findLanguage(language))
        GTEST_SKIP() << lang.name << " is not in the runtime";
    AppFileBuilder app(kx::ITEMID_MAINFORM, QStringLiteral("Ticker"));
    app.root().title(QStringLiteral("Ticker")).language(language).form(mainForm()).script(QString::fromUtf8(lang.mainScript));
    // Builds the folder Lib with the unit Calc inside. Scripts reach it as Lib.Calc, while the
    // debugger names the document by its item path, Lib\Calc.
    app.root()
        .add(kx::ITEMID_FOLDER, QStringLiteral("Lib"))
        .name(QStringLiteral("Lib"))
        .autoLoad()
        .add(kx::ITEMID_UNIT, QStringLiteral("Calc"))
        .name(QStringLiteral("Calc"))
        .autoLoad()
        .script(QString::fromUtf8(lang.calcScript));
    const QString file = path(QStringLiteral("ticker.vlap"));
    ASSERT_EQ(app.write(file), S_OK);

    // The application runs before the debugger connects.
    Loader loader;
    ASSERT_TRUE(loader.start(file)) << loader.err().toStdString();
    // Waits for a complete pass of Tick, so the counter is at least 1 by the time the debugger
    // looks at it.
    ASSERT_TRUE(spinUntil([&] { return loader.out().contains(QLatin1String("tick 1")); }, Wait)) << loader.err().toStdString();

    // The environment has the application open, with a breakpoint in Tick.
    kx::TRootItem* root = kx::OpenRootItem(file);
    ASSERT_TRUE(root);
    ASSERT_EQ(root->Load(), S_OK);
    kx::TProjectItem* calc = root->GetItem(QStringLiteral("Lib\\Calc"));
    ASSERT_TRUE(calc);
    ASSERT_EQ(calc->Load(), S_OK);
    root->Unlock();
    // Only the item's list gets the breakpoint, as there are no nodes to tell before Connect. The
    // first stop below shows that connecting passes existing breakpoints on.
    kx::TBreakPoint* bp = root->BreakPoints->Add(lang.tickLine - 1);
    bp->Enabled = bp->Break = true;
    // Edited in the environment after the run started: said once, lines still count.
    script::Scripter& calcScript = calc->Designer->scripter();
    // The extra line break at the end makes the text differ from the running one without shifting
    // any line, so twiceLine still fits.
    calcScript.setScriptText(calcScript.scriptText() + QStringLiteral("\n"));

    m.Connect();
    // The application node alone is not enough: the documents below it arrive and are bound
    // separately, and the checks that follow need the unit's node.
    ASSERT_TRUE(spinUntil([&] { return m.ApplicationNodeCount() == 1 && nodesOf(calc).size() == 1; }, Wait));
    TDebugAppNode* appNode = m.ApplicationNodes(0);
    EXPECT_EQ(appNode->Pid, loader.pid());
    EXPECT_EQ(appNode->Name, QStringLiteral("Ticker"));
    ASSERT_EQ(appNode->ChildCount(), 1);
    TDebugAppNode* fileNode = appNode->Children(0);
    EXPECT_TRUE(fileNode->IsFileNode());
    EXPECT_EQ(fileNode->Item.data(), root);
    // The node carries the canonical path, so the expected path is resolved too; the temporary
    // folder may lie behind a symbolic link.
    EXPECT_EQ(fileNode->Url, QFileInfo(file).canonicalFilePath());
    TDebugAppNode* calcNode = nodesOf(calc).front();
    EXPECT_EQ(calcNode->Url, QStringLiteral("Lib\\Calc"));
    EXPECT_EQ(calcNode->Parent, fileNode) << "nests under the running root, past the folder";
    EXPECT_EQ(calcNode->FileNode(), fileNode);
    // The filter word means "differs". Comparing with a list of exactly one line checks both that
    // the message came once and that the unchanged root script caused none.
    EXPECT_EQ(m_log.filter(QStringLiteral("отличается")), QStringList({ QStringLiteral(
        "Lib\\Calc: выполняемый текст сценария отличается от текста элемента; точки останова ставятся по номерам строк") }));

    // A breakpoint in the event handler; locals and form properties.
    std::optional<LoaderStop> s = nextBreak();
    ASSERT_TRUE(s);
    EXPECT_EQ(s->node.data(), fileNode);
    EXPECT_EQ(s->reason, brBreakpoint);
    EXPECT_EQ(s->line, lang.tickLine);
    EXPECT_EQ(m.CurrentLanguage(), int(scriptKindOf(language)));
    // The stop is before the first statement runs, so Ticks still holds the count of the previous
    // pass. If it reads 4 here, this pass raises it to 5, Twice receives N = 5 and the local that
    // takes the result becomes 10. The checks after the steps follow this sequence.
    const int ticks = evalInt(QString::fromLatin1(lang.ticks));
    EXPECT_GE(ticks, 1);
    EXPECT_EQ(m.Evaluate(QString::fromLatin1(lang.interval)), QStringLiteral("100"));
    EXPECT_EQ(m.Evaluate(QStringLiteral("Caption")), QStringLiteral("Ticker"));
    appNode->Activate(); // raising the window while held does not disturb the break
    // Reading the same value again shows that Tick did not move on while the window was being
    // raised.
    EXPECT_EQ(evalInt(QString::fromLatin1(lang.ticks)), ticks);

    // Step over, into the other item's script, out again.
    resume(*s, raStepOver);
    s = nextBreak();
    ASSERT_TRUE(s);
    EXPECT_EQ(s->reason, brStep);
    EXPECT_EQ(s->line, lang.callLine);
    resume(*s, raStepInto);
    s = nextBreak();
    ASSERT_TRUE(s);
    EXPECT_EQ(s->node.data(), calcNode);
    EXPECT_EQ(s->line, lang.twiceLine);
    const QList<TDebugFrame> frames = m.CurrentFrames();
    // Frame 0 is Twice and frame 1 is the caller, still on the line of the call, although the two
    // belong to different items.
    ASSERT_EQ(frames.size(), 2);
    EXPECT_EQ(frames[1].Node.data(), fileNode);
    EXPECT_EQ(frames[1].Line, lang.callLine);
    EXPECT_EQ(evalInt(QString::fromLatin1(lang.parameter)), ticks + 1);
    resume(*s, raStepOut);
    s = nextBreak();
    ASSERT_TRUE(s);
    EXPECT_EQ(s->node.data(), fileNode);
    // Stepping out stops at the statement after the call and not on the call line again, so the
    // result has already been assigned when it is read.
    EXPECT_EQ(s->line, lang.afterCallLine);
    EXPECT_EQ(evalInt(QString::fromLatin1(lang.step)), 2 * (ticks + 1));

    // A condition, then a pass count: which passes stop tells.
    bp->Condition = QString::fromLatin1(lang.everyThird);
    // The condition was assigned to the item's breakpoint while the application was held, without
    // a new SetBreakPoint call; the following stops have to respect it all the same.
    resume(*s, raContinue);
    std::vector<int> counters;
    // The condition is tested before Ticks is raised, so the stops come where the old count
    // divides by three, such as 6 and then 9. Checking that the difference is exactly 3 shows that
    // no matching pass was missed.
    for (int i = 0; i < 2; ++i) {
        s = nextBreak();
        ASSERT_TRUE(s);
        counters.push_back(evalInt(QString::fromLatin1(lang.ticks)));
        resume(*s, raContinue);
    }
    EXPECT_EQ(counters[0] % 3, 0);
    EXPECT_EQ(counters[1] - counters[0], 3);
    bp->Condition.clear();
    // With a pass count of 2 every second hit stops, for example at 11 and 13. Only the distance
    // is checked, because which pass the counting starts from depends on timing.
    bp->SetPassCount(2);
    counters.clear();
    for (int i = 0; i < 2; ++i) {
        s = nextBreak();
        ASSERT_TRUE(s);
        counters.push_back(evalInt(QString::fromLatin1(lang.ticks)));
        resume(*s, raContinue);
    }
    EXPECT_EQ(counters[1] - counters[0], 2);

    // A log breakpoint never stops.
    bp->SetPassCount(0);
    bp->Break = false;
    bp->DebugMessage = QStringLiteral("seen");
    // breakpointLogLine takes the line counted from 0, as the breakpoint list does.
    const QString seen = TDebugManager::breakpointLogLine(fileNode->Name, lang.tickLine - 1, QStringLiteral("seen"));
    // Three lines show that the breakpoint keeps logging and the application keeps passing it; a
    // single line could also come from one that stopped there.
    ASSERT_TRUE(logged(seen, 0, 3)) << m_log.join(u'\n').toStdString();
    EXPECT_TRUE(m_stops.empty());
    clearBreak(root, bp);

    // A run-time error: ignored, the handler goes on; aborted, the error goes to the caller
    // and the application keeps running.
    for (const int errorAction : { eaSkip, eaReturnError }) {
        // SetMode can only be evaluated while the application is held, and no breakpoint is left
        // at this point, so the test halts it first.
        appNode->CauseBreak();
        s = nextBreak();
        ASSERT_TRUE(s);
        EXPECT_EQ(s->reason, brHalt);
        EXPECT_EQ(evalInt(QString::fromLatin1(lang.armError)), 1);
        resume(*s, raContinue);
        s = nextBreak();
        ASSERT_TRUE(s);
        EXPECT_EQ(s->reason, brError);
        EXPECT_EQ(s->line, lang.errorLine);
        EXPECT_EQ(s->error, QString::fromUtf8(lang.errorText));
        // The failing statement comes after the increment, so this is the number of the failing
        // pass itself and `printed` is the line that pass would write.
        const int at = evalInt(QString::fromLatin1(lang.ticks));
        const QString printed = QStringLiteral("tick %1").arg(at);
        resume(*s, raContinue, errorAction);
        const QString next = QStringLiteral("tick %1").arg(at + 1);
        // Waiting for the next pass first makes the count below conclusive: with "tick 21" in the
        // log, a missing "tick 20" is not merely late.
        ASSERT_TRUE(logged(next, 0)) << "the application keeps running";
        EXPECT_EQ(logCount(printed), errorAction == eaSkip ? 1 : 0) << "skip runs the rest of the handler";
    }

    // Debug.Break stops there.
    appNode->CauseBreak();
    s = nextBreak();
    ASSERT_TRUE(s);
    // The 2 is SetMode's own result; Debug.Break is reached only after the application is resumed.
    EXPECT_EQ(evalInt(QString::fromLatin1(lang.armBreak)), 2);
    resume(*s, raContinue);
    s = nextBreak();
    ASSERT_TRUE(s);
    EXPECT_EQ(s->reason, brLanguage);
    EXPECT_EQ(s->line, lang.breakLine);
    resume(*s, raContinue);

    // Abort ends the handler; the next tick comes all the same.
    kx::TBreakPoint* after = setBreak(root, lang.afterCallLine);
    // This breakpoint is after the increment and before Debug.Print, so Ticks is the number of the
    // current pass and its line has not been printed yet.
    s = nextBreak();
    ASSERT_TRUE(s);
    const int aborted = evalInt(QString::fromLatin1(lang.ticks));
    resume(*s, raAbort);
    s = nextBreak();
    ASSERT_TRUE(s);
    // The count went up by one, so the timer started a new pass after the abort. The aborted pass
    // left no line, which shows that the rest of its handler did not run.
    EXPECT_EQ(evalInt(QString::fromLatin1(lang.ticks)), aborted + 1);
    EXPECT_EQ(logCount(QStringLiteral("tick %1").arg(aborted)), 0);
    // The last stop is deliberately not resumed. The application stays held through the check of
    // the second debugger, and Disconnect then has to release it.
    clearBreak(root, after);

    // One debugger at a time.
    QProcess second;
    second.start(QStringLiteral(VELMORA_DBG), { QStringLiteral("attach"), QString::number(loader.pid()) });
    ASSERT_TRUE(second.waitForFinished(Wait));
    EXPECT_EQ(second.exitCode(), 1);
    EXPECT_TRUE(second.readAllStandardError().contains("another debugger")) << "velmora-dbg is refused";

    // Detach while held: the application goes on by itself.
    EXPECT_TRUE(m.Stopped());
    const int heldAt = evalInt(QString::fromLatin1(lang.ticks));
    m.Disconnect();
    EXPECT_FALSE(m.Stopped());
    EXPECT_EQ(m.ApplicationNodeCount(), 0);
    // The held pass finishes as `heldAt`, so reaching `heldAt + 2` takes two further ticks without
    // a debugger. The text is looked for in the loader's own output, since the core no longer
    // receives any.
    ASSERT_TRUE(spinUntil([&] { return loader.out().contains(QStringLiteral("tick %1").arg(heldAt + 2)); }, Wait))
        << loader.err().toStdString();
    EXPECT_TRUE(loader.running());
}

// The row's name becomes part of the test name, so it has to be unique and consist of characters
// GoogleTest accepts there, such as letters and digits.
INSTANTIATE_TEST_SUITE_P(Languages, LanguageSession, ::testing::ValuesIn(Languages),
    [](const ::testing::TestParamInfo<Language>& info) { return std::string(info.param.name); });

// Runs the same file in two processes. Their document trees are identical, so the process id is
// what tells them apart.
TEST_F(Session, OnlyOneBreakIsShownAtATime)
{
    const Language& lang = Languages[0];
    AppFileBuilder app(kx::ITEMID_MAINFORM, QStringLiteral("Twin"));
    app.root().title(QStringLiteral("Twin")).form(mainForm()).script(QString::fromUtf8(lang.mainScript));
    app.root().add(kx::ITEMID_FOLDER, QStringLiteral("Lib")).name(QStringLiteral("Lib")).autoLoad()
        .add(kx::ITEMID_UNIT, QStringLiteral("Calc")).name(QStringLiteral("Calc")).autoLoad().script(QString::fromUtf8(lang.calcScript));
    const QString file = path(QStringLiteral("twin.vlap"));
    ASSERT_EQ(app.write(file), S_OK);
    Loader first, second;
    ASSERT_TRUE(first.start(file));
    ASSERT_TRUE(second.start(file));
    // Connected before the application is open: its nodes wait unbound until it is.
    m.Connect();
    // Each with its file's document and the unit's below it.
    const auto announced = [this](int i) {
        TDebugAppNode* app = m.ApplicationNodes(i);
        return app && app->ChildCount() == 1 && app->Children(0)->ChildCount() == 1;
    };
    // The count is checked first, so `announced` asks for nodes 0 and 1 only when both exist.
    ASSERT_TRUE(spinUntil([&] { return m.ApplicationNodeCount() == 2 && announced(0) && announced(1); }, Wait));
    kx::TRootItem* root = kx::OpenRootItem(file);
    ASSERT_TRUE(root);
    ASSERT_EQ(root->Load(), S_OK);
    kx::TProjectItem* calc = root->GetItem(QStringLiteral("Lib\\Calc"));
    ASSERT_TRUE(calc);
    root->Unlock();
    kx::TBreakPoint* bp = root->BreakPoints->Add(lang.tickLine - 1);
    bp->Enabled = bp->Break = true;
    // Two nodes, one from each process. The breakpoint was added before this call, so binding the
    // root's nodes also has to put it in force in both.
    EXPECT_EQ(m.BindRunningNodes(root).size(), 2);
    const QList<TDebugAppNode*> calcNodes = m.BindRunningNodes(calc);
    ASSERT_EQ(calcNodes.size(), 2);
    for (TDebugAppNode* n : calcNodes) {
        EXPECT_EQ(n->Url, QStringLiteral("Lib\\Calc"));
        EXPECT_EQ(n->Item.data(), calc);
        EXPECT_TRUE(n->Parent->IsFileNode());
    }
    std::optional<LoaderStop> s = nextBreak();
    ASSERT_TRUE(s);
    TDebugAppNode* held = s->node->RootNode();
    // While it is shown, the other application's breaks are let run: it goes on ticking.
    const auto ticksLogged = [this] { return int(m_log.filter(QRegularExpression(QStringLiteral("^tick \\d+$"))).size()); };
    // The held application cannot print, so the two further ticks must come from the other one,
    // although it has the same breakpoint.
    const int before = ticksLogged();
    ASSERT_TRUE(spinUntil([&] { return ticksLogged() >= before + 2; }, Wait)) << "the other one runs on";
    EXPECT_TRUE(m_stops.empty());
    EXPECT_EQ(m.BreakNode(), s->node.data());
    EXPECT_TRUE(held->Held);
    resume(*s, raContinue);
    // Both stop again in turn.
    std::set<qint64> pids;
    // Which process stops next is not fixed and the same one may win several times in a row, so up
    // to six stops are allowed for both ids to turn up.
    for (int i = 0; i < 6 && pids.size() < 2; ++i) {
        s = nextBreak();
        ASSERT_TRUE(s);
        pids.insert(s->node->RootNode()->Pid);
        resume(*s, raContinue);
    }
    EXPECT_EQ(pids.size(), 2u);
}

TEST_F(Session, ItemsOfAFlatTreeAreBoundByTheirFileAndStaleSocketsGo)
{
    // The root's own script does not compile: the data module's document has no file node
    // above it.
    AppFileBuilder app(kx::ITEMID_MAINUNIT, QStringLiteral("Flat"));
    // The missing expression after `:=` is the syntax error that keeps the root script from
    // running.
    app.root().attribute(QStringLiteral("HideTraceProtect"), Variant(true)).script(QStringLiteral("begin\n  x := ;\nend."));
    app.root()
        .add(kx::ITEMID_DATAMODULE, QStringLiteral("Worker"))
        .name(QStringLiteral("Worker"))
        .autoLoad()
        .form(QByteArrayLiteral("component-text 1\nobject Worker: TKXDataModule\n  object Timer1: TTimer\n    Interval = 100\n"
                                "    OnTimer = Tick\n  end\nend\n"))
        .script(QStringLiteral("var N;\nprocedure Tick(Sender);\nbegin\n  N := N + 1;\nend;\nbegin\n  N := 0;\n  Debug.Print('ready');\nend."));
    const QString file = path(QStringLiteral("flat.vlapl"));
    ASSERT_EQ(app.write(file), S_OK);

    // A socket left behind by a process that is gone.
    QProcess gone;
    gone.start(QStringLiteral("/bin/true"));
    ASSERT_TRUE(gone.waitForStarted(Wait));
    // The id has to be read before waitForFinished, after which QProcess reports 0.
    const qint64 gonePid = gone.processId();
    ASSERT_TRUE(gone.waitForFinished(Wait));
    const QString stale = dbg::socketPath(dbg::socketFolder(), gonePid);
    // The folder may not exist yet, as no loader has been started in this test.
    ASSERT_TRUE(dbg::prepareSocketFolder(dbg::socketFolder()));
    {
        // Binding creates the socket file and closing the descriptor does not remove it, which
        // leaves what a crashed process would leave: a file with nobody listening.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr {};
        addr.sun_family = AF_UNIX;
        const QByteArray native = QFile::encodeName(stale);
        std::memcpy(addr.sun_path, native.constData(), size_t(native.size()));
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        ::close(fd);
    }
    ASSERT_TRUE(QFile::exists(stale));

    Loader loader;
    ASSERT_TRUE(loader.start(file)) << loader.err().toStdString();
    // Opened once the loader has read its items (two processes loading one file at once
    // take turns on its lock).
    ASSERT_TRUE(spinUntil([&] { return loader.out().contains(QLatin1String("ready")); }, Wait)) << loader.err().toStdString();
    kx::TRootItem* root = kx::OpenRootItem(file);
    ASSERT_TRUE(root);
    kx::TProjectItem* worker = root->GetItem(QStringLiteral("Worker"));
    ASSERT_TRUE(worker);
    root->Unlock();
    EXPECT_FALSE(worker->Loaded) << "the binding loads running items";
    kx::TBreakPoint* bp = worker->BreakPoints->Add(3);
    bp->Enabled = bp->Break = true;

    m.Connect();
    // Checked right after Connect with no waiting in between, so the removal has to be done by the
    // time the call returns.
    EXPECT_FALSE(QFile::exists(stale)) << "connect removes the stale socket";
    std::optional<LoaderStop> s = nextBreak();
    ASSERT_TRUE(s);
    EXPECT_EQ(s->node->Item.data(), worker);
    EXPECT_TRUE(s->node->Parent->IsApplication()) << "a flat tree";
    EXPECT_EQ(s->line, 4);
    // The item was not loaded before connecting and the test did not load it, so binding the
    // running document did.
    EXPECT_TRUE(worker->Loaded);
    EXPECT_EQ(m.ApplicationNodeCount(), 1);
    resume(*s, raContinue);

    // The process ends: its node goes.
    int removed = 0;
    // Nodes of documents are reported here as well; adding IsApplication() counts only the
    // process's own node.
    m.OnRemoveNode = [&](TDebugAppNode* node) { removed += node->IsApplication(); };
    loader.stop();
    ASSERT_TRUE(spinUntil([&] { return m.ApplicationNodeCount() == 0; }, Wait));
    EXPECT_EQ(removed, 1);
}

// velmora-dbg, line by line as a person would type.
class Dbg {
public:
    // Only waits for the program to start. Whether the attach succeeded shows in the output, so a
    // test begins by expecting the greeting.
    explicit Dbg(qint64 pid)
    {
        m_p.start(QStringLiteral(VELMORA_DBG), { QStringLiteral("attach"), QString::number(pid) });
        m_p.waitForStarted(Wait);
    }
    // Kills a program still attached when a test is left early; after a proper detach it has ended
    // by itself and nothing happens here.
    ~Dbg()
    {
        if (m_p.state() != QProcess::NotRunning) {
            m_p.kill();
            m_p.waitForFinished(5000);
        }
    }
    void send(const QString& line) { m_p.write((line + u'\n').toUtf8()); }
    // Waits for an output line that starts with `prefix` and gives it.
    QString expect(const QString& prefix, int timeoutMs = Wait)
    {
        // Stays null if the time runs out, so a failed wait shows as an empty line in the caller's
        // comparison.
        QString found;
        spinUntil(
            [&] {
                m_buffer += QString::fromUtf8(m_p.readAllStandardOutput());
                qsizetype end;
                // Takes complete lines only; the tail of a line still arriving stays in the
                // buffer. Lines before the match are used up and later ones are kept for the next
                // call, so expectations have to follow the order of the output. The skipped lines
                // remain readable through seen().
                while ((end = m_buffer.indexOf(u'\n')) >= 0) {
                    const QString line = m_buffer.left(end);
                    m_buffer.remove(0, end + 1);
                    m_seen << line;
                    if (line.startsWith(prefix)) {
                        found = line;
                        return true;
                    }
                }
                return false;
            },
            timeoutMs);
        return found;
    }
    QString seen() const { return m_seen.join(u'\n'); }
    QProcess& process() { return m_p; }

private:
    QProcess m_p;
    QString m_buffer;
    QStringList m_seen;
};

TEST_F(Session, VelmoraDbgListsAttachesBreaksStepsEvaluatesAndDetaches)
{
    const Language& lang = Languages[0];
    AppFileBuilder app(kx::ITEMID_MAINFORM, QStringLiteral("Ticker"));
    app.root().title(QStringLiteral("Ticker")).form(mainForm()).script(QString::fromUtf8(lang.mainScript));
    app.root().add(kx::ITEMID_FOLDER, QStringLiteral("Lib")).name(QStringLiteral("Lib")).autoLoad()
        .add(kx::ITEMID_UNIT, QStringLiteral("Calc")).name(QStringLiteral("Calc")).autoLoad().script(QString::fromUtf8(lang.calcScript));
    const QString file = path(QStringLiteral("cli.vlap"));
    ASSERT_EQ(app.write(file), S_OK);
    Loader loader;
    ASSERT_TRUE(loader.start(file));
    ASSERT_TRUE(spinUntil([&] { return loader.out().contains(QLatin1String("tick 1")); }, Wait)) << "the application is open";

    QProcess list;
    list.start(QStringLiteral(VELMORA_DBG), { QStringLiteral("list") });
    ASSERT_TRUE(list.waitForFinished(Wait));
    // Compares the whole output, so the list must contain this one loader and no other process.
    EXPECT_EQ(QString::fromUtf8(list.readAllStandardOutput()).trimmed(), QStringLiteral("%1\t\"Ticker\"").arg(loader.pid()));

    Dbg dbg(loader.pid());
    EXPECT_EQ(dbg.expect(QStringLiteral("hello")), QStringLiteral("hello pid=%1 title=\"Ticker\"").arg(loader.pid()));
    // The breakpoint below is set by the unit's path, so the test waits until that document has
    // been announced.
    ASSERT_FALSE(dbg.expect(QStringLiteral("doc 2 item \"Lib\\Calc\"")).isEmpty()) << dbg.seen().toStdString();
    // The command counts lines from 1, unlike BreakPoints->Add, so twiceLine is passed unchanged.
    dbg.send(QStringLiteral("break set Lib\\Calc %1").arg(lang.twiceLine));
    EXPECT_EQ(dbg.expect(QStringLiteral("bp")), QStringLiteral("bp \"Lib\\Calc\":%1").arg(lang.twiceLine));
    dbg.send(QStringLiteral("wait"));
    const QString brk = dbg.expect(QStringLiteral("break"));
    // The place reads "line:column", both counted from 1. Twice's body is indented by two spaces,
    // so its statement starts at column 3 and the text contains `:3:3`.
    EXPECT_TRUE(brk.endsWith(QStringLiteral("breakpoint at \"Lib\\Calc\":%1:3 in Twice(N)").arg(lang.twiceLine))) << brk.toStdString();
    dbg.send(QStringLiteral("stack"));
    // Takes the second of the fields separated by spaces, the one after "#1". This works as long
    // as the file's path contains no space.
    EXPECT_EQ(dbg.expect(QStringLiteral("#1")).section(u' ', 1, 1), QStringLiteral("\"%1\":%2:3").arg(QFileInfo(file).canonicalFilePath()).arg(lang.callLine));
    dbg.send(QStringLiteral("eval N * 10"));
    const QString value = dbg.expect(QStringLiteral("= "));
    // N depends on when the break came, so only the end is checked: N = 7 gives "= 70 (integer)".
    EXPECT_TRUE(value.endsWith(QLatin1String("0 (integer)"))) << value.toStdString();
    // The form's timer is looked up in frame 1, the caller in the main form's script, while the
    // program is stopped in the unit.
    dbg.send(QStringLiteral("eval #1 Timer1.Interval"));
    EXPECT_EQ(dbg.expect(QStringLiteral("= ")), QStringLiteral("= 100 (integer)"));
    dbg.send(QStringLiteral("eval Nope"));
    EXPECT_TRUE(dbg.expect(QStringLiteral("! ")).contains(QLatin1String("Nope")));
    // Cleared before stepping on, otherwise the next tick would stop in Twice again and `continue`
    // would not run freely.
    dbg.send(QStringLiteral("break clear Lib\\Calc %1").arg(lang.twiceLine));
    dbg.send(QStringLiteral("step out"));
    EXPECT_TRUE(dbg.expect(QStringLiteral("break")).contains(QStringLiteral(" step at \"%1\":%2:").arg(QFileInfo(file).canonicalFilePath()).arg(lang.afterCallLine)));
    dbg.send(QStringLiteral("continue"));
    EXPECT_FALSE(dbg.expect(QStringLiteral("output: tick")).isEmpty()) << "Debug.Print goes to the debugger";
    dbg.send(QStringLiteral("detach"));
    EXPECT_EQ(dbg.expect(QStringLiteral("detached")), QStringLiteral("detached"));
    // The program has to exit by itself after the detach; the wait also lets QProcess notice the
    // exit before its code is read.
    ASSERT_TRUE(spinUntil([&] { return dbg.process().state() == QProcess::NotRunning; }, Wait));
    EXPECT_EQ(dbg.process().exitCode(), 0);
    EXPECT_TRUE(loader.running());
}

// Run by root with a shared temporary folder and no runtime folder, velmora-dbg meets a
// "velmora-debug-0" that another user made a link to one of root's folders: it reads and
// removes nothing there.
TEST_F(Session, VelmoraDbgFollowsNoPlantedLinkToTheSocketFolder)
{
    // The link is named after the effective user id, so the test exercises the same path whichever
    // user runs it.
    const QString shared = path(QStringLiteral("tmp"));
    const QString victim = path(QStringLiteral("victim"));
    ASSERT_TRUE(QDir().mkpath(shared));
    ASSERT_TRUE(QDir().mkpath(victim));
    // A socket nobody listens on, of a pid no process has: what a list removes as stale.
    const QString socket = victim + QStringLiteral("/3999999.sock");
    {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr {};
        addr.sun_family = AF_UNIX;
        const QByteArray native = QFile::encodeName(socket);
        std::memcpy(addr.sun_path, native.constData(), size_t(native.size()));
        // As above, the file outlives the closed descriptor and looks like the socket of a process
        // that is gone.
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        ::close(fd);
    }
    const QString planted = shared + QStringLiteral("/velmora-debug-%1").arg(::geteuid());
    ASSERT_TRUE(QFile::link(victim, planted));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // With a runtime folder set the program would not need the temporary folder and would not come
    // across the link.
    env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    env.insert(QStringLiteral("TMPDIR"), shared);
    // Both commands look into the socket folder, one to list it and one to find a single process,
    // so each has to refuse the link by itself.
    for (const QStringList& args : { QStringList { QStringLiteral("list") }, QStringList { QStringLiteral("attach"), QStringLiteral("3999999") } }) {
        QProcess dbg;
        dbg.setProcessEnvironment(env);
        dbg.start(QStringLiteral(VELMORA_DBG), args);
        ASSERT_TRUE(dbg.waitForFinished(Wait));
        EXPECT_EQ(dbg.exitCode(), 1) << args.join(u' ').toStdString();
        EXPECT_TRUE(dbg.readAllStandardError().contains("is a symbolic link")) << args.join(u' ').toStdString();
        // A cleanup that went through the link would have deleted this file as stale, so its
        // presence shows that the folder behind the link was left alone.
        EXPECT_TRUE(QFileInfo::exists(socket)) << args.join(u' ').toStdString();
    }
}

} // namespace
} // namespace vmo::ide
