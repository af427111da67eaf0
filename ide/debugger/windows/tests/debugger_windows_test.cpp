// The debugger in the main window against real loader processes, in each script language:
// a breakpoint set in the editor, "Пуск" (the unsaved edit goes into the file first), the
// stop with its execution point and locked editor, steps over and into another item's
// script with both frames in the call stack, a watch at each step (and one that does not
// parse), evaluation that changes a variable the run then goes on with, a conditional
// breakpoint from the breakpoint dialog, ending the loader, attaching to a loader started
// outside the environment, asking before a second run, and a loader killed while stopped.

#include "ide/shell/tests/ide_env.h"

#include "ide/debugger/debug_options.h"
#include "ide/debugger/windows/debug_windows.h"
#include "ide/debugger/windows/debugger_part.h"
#include "ide/debugger/windows/evaluation_wait.h"
#include "ide/designer/part/form_designer_part.h"
#include "ide/designer/part/script_link.h"
#include "ide/editor/code_memo.h"
#include "ide/editor/script_editor.h"
#include "ide/shell/message_log.h"

#include "framework/project/debug_info.h"
#include "framework/project/item_kinds.h"
#include "framework/project/kx_app.h"

#include "platform/script/debug/sockets.h"
#include "platform/script/frontend.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QDockWidget>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <sys/stat.h>
#include <thread>

namespace vmo::ide::test {
namespace {

// An upper bound, not a delay: spinUntil returns as soon as its condition holds, so a larger value
// costs time only when a test fails.
constexpr int Wait = 30000; // ms: a loader start on a busy machine included

// Polls a condition while keeping the Qt event loop running, so that socket, timer and process
// events reach the window in the meantime. The condition is tried before the clock, so one that
// already holds succeeds at once. A condition that is always false turns the call into a fixed
// wait with events handled, which the tests use to show that something does not happen.
bool spinUntil(const std::function<bool()>& done, int timeoutMs = Wait)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > timeoutMs)
            return false;
        // Without this the window would receive nothing from the loaders and most conditions could
        // never become true. It handles pending events for up to 20 ms and does not sleep when
        // there are none.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// A process that has ended but has not been reaped by its parent still counts as alive, so waiting
// for false also waits for the parent to collect it.
bool processAlive(qint64 pid)
{
    // Signal 0 delivers nothing and only tests that the process can be signalled. The pid > 0
    // guard matters because kill() takes 0 and negative numbers as process groups.
    return pid > 0 && ::kill(pid_t(pid), 0) == 0;
}

// One application in one language: a main form whose timer runs Tick every 100 ms; Tick
// counts, calls Twice of the unit "Lib\Calc" and prints the count.
struct Language {
    // Serves as the language of the application, as the key for findLanguage and as the suffix of
    // the test's name, so it may hold only letters, digits and underscores.
    const char* name;
    const char* mainScript;
    const char* calcScript;
    int tickLine;      // 1-based: the first statement of Tick
    int callLine;      // the call of Twice
    int afterCallLine; // the statement after it
    int twiceLine;     // the body of Twice
    // Tried at the call of Twice, after the increment: with the counter at 101 the remainder is 2
    // and the run goes on, with 102 it is 0 and the run stops.
    const char* everyThird; // a condition on the counter
    const char* badWatch;   // an expression that does not parse
};

// The numbers that close each entry index the script text above them, so a line added to a script
// shifts them too. SetTicks has to stay on the second line, where the hover check looks for it,
// and returns its argument so that one evaluation shows both a result and a side effect.
// DelphiScript has to stay first: the tests that are not parameterized take it as Languages[0].
const Language Languages[] = {
    {
        "DelphiScript",
        "var Ticks;\n"                                 // 1
        "function SetTicks(N);\n"                      // 2
        "begin\n"                                      // 3
        "  Ticks := N;\n"                              // 4
        "  Result := N;\n"                             // 5
        "end;\n"                                       // 6
        "procedure Tick(Sender);\n"                    // 7
        "var Step;\n"                                  // 8
        "begin\n"                                      // 9
        "  Ticks := Ticks + 1;\n"                      // 10
        "  Step := Lib.Calc.Twice(Ticks);\n"           // 11
        "  Debug.Print('tick ' + IntToStr(Ticks));\n"  // 12
        "end;\n"                                       // 13
        "begin\n"                                      // 14
        "  Ticks := 0;\n"                              // 15
        "end.",
        "function Twice(N);\nbegin\n  Result := N * 2;\nend;\nbegin\nend.",
        10, 11, 12, 3, "Ticks mod 3 = 0", "Ticks +",
    },
    {
        "VBScript",
        "Dim Ticks\n"                        // 1
        "Function SetTicks(N)\n"             // 2
        "  Ticks = N\n"                      // 3
        "  SetTicks = N\n"                   // 4
        "End Function\n"                     // 5
        "Sub Tick(Sender)\n"                 // 6
        "  Dim Stp\n"                        // 7
        "  Ticks = Ticks + 1\n"              // 8
        "  Stp = Lib.Calc.Twice(Ticks)\n"    // 9
        "  Debug.Print \"tick \" & Ticks\n"  // 10
        "End Sub\n"                          // 11
        "Ticks = 0\n",                       // 12
        "Function Twice(N)\n  Twice = N * 2\nEnd Function\n",
        8, 9, 10, 2, "Ticks Mod 3 = 0", "Ticks +",
    },
    {
        "JavaScript",
        "var Ticks = 0;\n"                    // 1
        "function SetTicks(N) {\n"            // 2
        "  Ticks = N;\n"                      // 3
        "  return N;\n"                       // 4
        "}\n"                                 // 5
        "function Tick(Sender) {\n"           // 6
        "  var Step;\n"                       // 7
        "  Ticks = Ticks + 1;\n"              // 8
        "  Step = Lib.Calc.Twice(Ticks);\n"   // 9
        "  Debug.Print(\"tick \" + Ticks);\n" // 10
        "}\n",                                // 11
        "function Twice(N) {\n  return N * 2;\n}\n",
        8, 9, 10, 2, "Ticks % 3 == 0", "Ticks +",
    },
};

// GoogleTest finds this overload by argument-dependent lookup and prints the language's name for a
// parameter; otherwise it would dump the bytes of the struct.
void PrintTo(const Language& l, std::ostream* os) { *os << l.name; }

// The form names its handler by text, so a script used with it has to declare Tick with one
// parameter. The 100 ms interval is also what brings a resumed application back to a breakpoint
// without any user action.
QByteArray tickerForm()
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

// Builds the main window with editor, designer and debugger, and answers their dialogs from
// m_watch and m_condition, so a test fills these two before it gives a command that opens a
// dialog. Loaders are real child processes; TearDown ends those still running, whatever point the
// test reached.
class DebuggerWindowsTest : public IdeTest {
protected:
    void SetUp() override
    {
        IdeTest::SetUp();
        // The debug sockets of this test's loaders only.
        m_runtime = dir.filePath(QStringLiteral("run"));
        // The folder has to exist before its mode is narrowed to the owner alone.
        ASSERT_TRUE(QDir().mkpath(m_runtime));
        ::chmod(QFile::encodeName(m_runtime).constData(), 0700);
        // Read before the next line overwrites it; TearDown puts it back.
        m_oldRuntime = qgetenv("XDG_RUNTIME_DIR");
        // Child processes inherit the environment, so the window and the loaders it starts work
        // out the same folder for their sockets, apart from that of any other session on the
        // machine.
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime));
        // The loaders inherit this as well, so they find no desktop session to open their windows
        // on.
        qunsetenv("DISPLAY");
        qunsetenv("WAYLAND_DISPLAY");
    }
    void TearDown() override
    {
        // Null when the test was skipped or failed before start().
        if (part) {
            // SIGKILL also ends a loader that is held at a breakpoint or busy in a script and
            // would not react to a polite request. This includes loaders that a test leaves
            // running on purpose, detached.
            for (const qint64 pid : part->StartedProcesses)
                if (processAlive(pid))
                    ::kill(pid_t(pid), SIGKILL);
        }
        // This loader was started by the test itself, so it is not among part->StartedProcesses.
        // Waiting after the kill reaps it before the fixture goes on.
        if (m_outside.state() != QProcess::NotRunning) {
            m_outside.kill();
            m_outside.waitForFinished(5000);
        }
        // Cleared before the base takes its environment down, so no stale pointer is left behind.
        part = nullptr;
        IdeTest::TearDown();
        // Put back last, so that whatever the base does while tearing down still sees the test's
        // own folder.
        qputenv("XDG_RUNTIME_DIR", m_oldRuntime);
    }

    // The order matters: the link needs both editor and designer, the debugger windows are given
    // both, and the application file is opened only when all parts are installed and the dialog
    // answers are in place.
    void start(const QString& file)
    {
        form = std::make_unique<TIDEForm>(settingsFile());
        editor = installScriptEditor(*form);
        designer = installFormDesigner(*form);
        linkScriptEditor(*designer, *editor);
        part = installDebuggerWindows(*form, *editor, designer);
        part->LoaderPath = QStringLiteral(VELMORA_LOADER);
        // The dialogs answer as the test says.
        part->ExecDialog = [this](QDialog& d) {
            // Each opened watch dialog takes the next queued expression. An empty queue acts as a
            // user who presses Cancel, so a test queues as many expressions as it calls AddWatch.
            if (auto* w = qobject_cast<TWatchPropForm*>(&d)) {
                if (m_watch.isEmpty())
                    return int(QDialog::Rejected);
                w->Expr->setEditText(m_watch.takeFirst());
                return int(QDialog::Accepted);
            }
            // The condition is not used up: it goes into each later breakpoint dialog until the
            // test changes or clears it. Accepting only when valid() holds keeps the answer within
            // what a user could confirm.
            if (auto* b = qobject_cast<TBPPropForm*>(&d)) {
                b->ConditionEdit->setText(m_condition);
                return b->valid() ? int(QDialog::Accepted) : int(QDialog::Rejected);
            }
            // Other dialogs are cancelled, so none can block a test by waiting for a user.
            return int(QDialog::Rejected);
        };
        form->resize(1280, 800);
        form->StartUp({ file });
        processEvents();
    }
    // Looks at the present state, so it returns at once while an earlier stop still stands. After
    // a step the tests therefore also compare BreakLine or the item, which tells the new stop from
    // the old one.
    bool stopped() { return spinUntil([this] { return part->Stopped(); }); }
    // Goes the way of a menu command, including its enabled state. A failed assertion here ends
    // only this helper; the calling test goes on to its next check.
    void trigger(const char* name)
    {
        QAction* a = form->action(QString::fromLatin1(name));
        ASSERT_TRUE(a) << name;
        // The enabled state is brought up to date first, since it depends on whether the debugger
        // is running or stopped. QAction::trigger() does nothing on a disabled action, so without
        // the check below a command that was never carried out would go unnoticed.
        form->updateActions();
        ASSERT_TRUE(a->isEnabled()) << name;
        a->trigger();
    }
    // Reads the value column of the item shown at the moment, so the same row means another watch
    // after the list has switched items. A missing row reads as an empty string.
    QString watchValue(int row) const
    {
        QTreeWidgetItem* r = part->watchList()->list()->topLevelItem(row);
        return r ? r->text(1) : QString();
    }
    // Searches the whole log for a substring, old lines included. A test that repeats a run clears
    // the log first, or the earlier run's line would answer for the new one.
    bool logHas(const QString& text) const
    {
        MessageLog* log = form->messageLog();
        for (int i = 0; i < log->count(); ++i)
            if (log->lineText(i).contains(text))
                return true;
        return false;
    }

    // These three pointers are set by start() and are not owned here; the fixture never deletes
    // them.
    ScriptEditor* editor = nullptr;
    FormDesignerPart* designer = nullptr;
    DebuggerPart* part = nullptr;
    // Expressions for the coming watch dialogs, taken from the front.
    QStringList m_watch;
    QString m_condition;
    // A loader that the environment did not start, for the attach part of the session test.
    QProcess m_outside;
    QString m_runtime;
    QByteArray m_oldRuntime;
};

// Each language gets its own instance, and so its own window, socket folder and loaders.
class DebuggerSession : public DebuggerWindowsTest, public ::testing::WithParamInterface<Language> { };

// One long session rather than many tests, since each stage starts from what the previous one
// left: the counter, the breakpoint, the open editors and the position of the stop. Moving a stage
// changes the values the later ones expect.
TEST_P(DebuggerSession, RunsStepsWatchesEvaluatesAndAttachesFromTheMainWindow)
{
    const Language& lang = GetParam();
    const QString language = QString::fromLatin1(lang.name);
    // Comes before start(), so a language missing from the runtime costs no window and no loader.
    if (!script::findLanguage(language))
        GTEST_SKIP() << lang.name << " is not in the runtime";
    AppFileBuilder app(kx::ITEMID_MAINFORM, QStringLiteral("Ticker"));
    app.root().title(QStringLiteral("Ticker")).language(language).form(tickerForm()).script(QString::fromUtf8(lang.mainScript));
    // Each add() returns the new item, so the second one puts Calc inside Lib. This nesting has to
    // match both the script's Lib.Calc.Twice and the path "Lib\Calc" looked up below.
    app.root()
        .add(kx::ITEMID_FOLDER, QStringLiteral("Lib"))
        .name(QStringLiteral("Lib"))
        .autoLoad()
        .add(kx::ITEMID_UNIT, QStringLiteral("Calc"))
        .name(QStringLiteral("Calc"))
        .autoLoad()
        .script(QString::fromUtf8(lang.calcScript));
    const QString file = write(app, QStringLiteral("ticker.vlap"));
    start(file);
    kx::TRootItem* root = form->CurrentProject();
    ASSERT_TRUE(root);
    // The manager is connected before any loader exists. That is what later lets it pick up a
    // loader started outside without a command.
    ASSERT_TRUE(part->manager().Connected());

    // A breakpoint set in the editor; watches; an edit not saved yet.
    form->EditItem(root, false);
    CodeMemo* memo = editor->memoFor(root);
    ASSERT_TRUE(memo);
    memo->setCursorPosition(lang.tickLine - 1, 0);
    editor->toggleBreakpointAtCaret(memo);
    ASSERT_TRUE(root->BreakPoints->BreakPointByLine(lang.tickLine - 1));
    // AddWatch adds to the item shown in the list, so the list is switched before each group of
    // watches.
    part->watchList()->ShowItem(root);
    // Two expressions for the two AddWatch calls: the counter becomes row 0 and the expression
    // that does not parse row 1.
    m_watch = QStringList { QStringLiteral("Ticks"), QString::fromLatin1(lang.badWatch) };
    part->watchList()->AddWatch();
    part->watchList()->AddWatch();
    // The bad expression is accepted as a watch too; its error shows only as its value at a stop.
    ASSERT_EQ(root->DebugExpressions->count(), 2);
    // A watch of the other item's parameter (each item keeps its own watches).
    kx::TProjectItem* calc = root->GetItem(QStringLiteral("Lib\\Calc"));
    ASSERT_TRUE(calc);
    ASSERT_EQ(calc->Load(), S_OK);
    part->watchList()->ShowItem(calc);
    m_watch = QStringList { QStringLiteral("N") };
    part->watchList()->AddWatch();
    ASSERT_EQ(calc->DebugExpressions->count(), 1);
    // Appended at the end, so the text counts as changed while the script lines before it keep
    // their numbers.
    memo->append(QStringLiteral("\n"));
    ASSERT_TRUE(memo->isModified());

    // Run: saved first, then stopped at the breakpoint.
    trigger("DebugRun");
    // The loader is recorded by the time the command returns, so nothing has to be waited for
    // here; only the stop comes later.
    ASSERT_EQ(part->StartedProcesses.size(), 1);
    const qint64 pid = part->StartedProcesses.front();
    EXPECT_FALSE(memo->isModified());
    EXPECT_FALSE(root->Modified || root->ChildrenChanged());
    // On failure the last log line is printed, as the likeliest place for the loader's own
    // complaint.
    ASSERT_TRUE(stopped()) << form->messageLog()->lineText(form->messageLog()->count() - 1).toStdString();
    EXPECT_EQ(part->BreakNode()->Item.data(), root);
    EXPECT_EQ(part->BreakLine, lang.tickLine - 1);
    EXPECT_EQ(memo->executionLine(), lang.tickLine - 1);
    EXPECT_TRUE(memo->isReadOnly()) << "the editor is locked while attached";
    EXPECT_TRUE(form->documents()->tabText(form->documents()->indexOf(memo)).endsWith(QStringLiteral(" - [отладка]")));
    EXPECT_GT(root->DebugLockCount, 0);
    EXPECT_TRUE(designer->host()->debugLocked(root)) << "the designer is read-only while attached";
    // Not assumed to be 0: the application's timer runs on its own, so the later checks count from
    // the value found. The stop comes before the statement runs, so the increment is not yet in
    // it.
    const int ticks = watchValue(0).toInt();
    EXPECT_GE(ticks, 0);
    EXPECT_FALSE(watchValue(1).isEmpty()) << "a watch that does not parse shows its error";
    // Only script frames are listed: Tick was called by the timer, so it stands alone.
    EXPECT_EQ(part->callStack()->count(), 1);

    // Step over: the watch follows.
    trigger("DebugStepOver");
    ASSERT_TRUE(stopped());
    EXPECT_EQ(part->BreakLine, lang.callLine - 1);
    // The stepped line was the increment, for example from 0 to 1.
    EXPECT_EQ(watchValue(0).toInt(), ticks + 1);

    // Step into the other item's procedure: both frames on the stack, its editor opened.
    trigger("DebugStepIn");
    ASSERT_TRUE(stopped());
    EXPECT_EQ(part->BreakNode()->Item.data(), calc);
    EXPECT_EQ(part->BreakLine, lang.twiceLine - 1);
    ASSERT_EQ(part->callStack()->count(), 2);
    // The innermost frame is row 0 and its caller row 1. The caller's line is shown 1-based, so it
    // is compared with callLine as it stands.
    EXPECT_TRUE(part->callStack()->list()->topLevelItem(0)->text(0).startsWith(QStringLiteral("Calc")));
    EXPECT_EQ(part->callStack()->list()->topLevelItem(1)->text(2), QString::number(lang.callLine));
    ASSERT_TRUE(editor->memoFor(calc));
    EXPECT_EQ(editor->memoFor(calc)->executionLine(), lang.twiceLine - 1);
    // The expression is evaluated in the innermost frame, where N is the parameter of Twice and
    // holds the counter passed to it.
    EXPECT_EQ(part->manager().Evaluate(QStringLiteral("N")).toInt(), ticks + 1);
    // Row 0 is now the watch N and no longer Ticks. Both have the value ticks + 1 here, so only
    // this check tells whether the list really changed items.
    EXPECT_EQ(part->watchList()->Item(), calc) << "the watches of the break's item";
    EXPECT_EQ(watchValue(0).toInt(), ticks + 1);
    // The caller's frame opens at its line, marked as the return point.
    part->callStack()->list()->setCurrentItem(part->callStack()->list()->topLevelItem(1));
    part->callStack()->OpenSelected();
    EXPECT_EQ(form->documents()->currentWidget(), memo);
    EXPECT_EQ(memo->returnPointLine(), lang.callLine - 1);
    // Opening the caller's frame brought the main script forward; this returns to the unit where
    // the run is stopped before the picture is taken.
    editor->openScript(calc);
    // One picture is enough, so the other languages skip it and do not overwrite the file.
    if (language == QLatin1String("DelphiScript")) {
        for (const char* name : { "LogForm", "WatchListForm", "CallStackForm" })
            form->toolWindows().showDockable(QString::fromLatin1(name));
        processEvents();
        ASSERT_TRUE(QDir().mkpath(QStringLiteral(ARTIFACTS_DIR)));
        EXPECT_TRUE(form->grab().save(QStringLiteral(ARTIFACTS_DIR "/ide_debugger_stopped.png")));
    }

    // Step out, back after the call.
    trigger("DebugStepOut");
    ASSERT_TRUE(stopped());
    EXPECT_EQ(part->BreakNode()->Item.data(), root);
    // Stepping out finishes the whole statement with the call, assignment included, so the stop is
    // on the next line and not on the call again.
    EXPECT_EQ(part->BreakLine, lang.afterCallLine - 1);
    EXPECT_EQ(memo->executionLine(), lang.afterCallLine - 1);

    // Hovering over the counter shows its value once; a procedure name is not called.
    const QString tickText = memo->lineText(lang.tickLine - 1);
    // One column into the word, so the position is clearly inside the name: with two leading
    // spaces the index is 2 and the column 3.
    const int at = int(tickText.indexOf(QStringLiteral("Ticks"))) + 1;
    EXPECT_EQ(part->HoverText(memo, lang.tickLine - 1, at), QStringLiteral("Ticks: %1").arg(ticks + 1));
    // The second request for the same spot returns an empty text, which here means that there is
    // nothing new to show.
    EXPECT_EQ(part->HoverText(memo, lang.tickLine - 1, at), QString()) << "the same expression is not evaluated again";
    const QString callText = memo->lineText(1);
    // Evaluating this name could run the function and change the counter, so a hover over it gives
    // no text.
    EXPECT_EQ(part->HoverText(memo, 1, int(callText.indexOf(QStringLiteral("SetTicks"))) + 1), QString());

    // The evaluate window changes the counter; the run goes on with it.
    part->evalForm()->Expression->setEditText(QStringLiteral("SetTicks(100)"));
    // The stop is after the increment and before the print. Setting the counter to 100 now makes
    // this same pass print "tick 100", and the next pass stops before its increment, so the watch
    // then shows 100 and not 101.
    ASSERT_TRUE(part->evalForm()->EvaluateExpression());
    EXPECT_EQ(part->evalForm()->ExpResult->toPlainText().trimmed(), QStringLiteral("100"));
    trigger("DebugRun");
    // The execution mark is gone as soon as the command returns, with no events handled in
    // between.
    EXPECT_EQ(memo->executionLine(), -1);
    ASSERT_TRUE(stopped());
    EXPECT_TRUE(logHas(QStringLiteral("tick 100")));
    EXPECT_EQ(watchValue(0), QStringLiteral("100"));

    // A conditional breakpoint from the breakpoint dialog replaces the plain one.
    memo->setCursorPosition(lang.tickLine - 1, 0);
    // A second toggle on the same line removes the breakpoint, so the count of 1 below is the new
    // one alone.
    editor->toggleBreakpointAtCaret(memo);
    memo->setCursorPosition(lang.callLine - 1, 0);
    part->breakpointList()->ShowItem(root);
    m_condition = QString::fromLatin1(lang.everyThird);
    part->breakpointList()->AddAtCaret();
    ASSERT_EQ(root->BreakPoints->count(), 1);
    EXPECT_EQ(root->BreakPoints->GetItems(0)->Condition, m_condition);
    EXPECT_EQ(part->breakpointList()->list()->topLevelItem(0)->text(0), QString::number(lang.callLine));
    // The editor keeps marks of its own, which have to follow changes made through the list.
    EXPECT_EQ(memo->breakpoints().size(), 1);
    trigger("DebugRun");
    ASSERT_TRUE(stopped());
    EXPECT_EQ(part->BreakLine, lang.callLine - 1);
    // The counter was 100 at the previous stop. The next passes give 101, where 101 mod 3 is 2,
    // and then 102, where it is 0. The checks accept any later multiple of 3 as well.
    const int third = part->manager().Evaluate(QStringLiteral("Ticks")).toInt();
    EXPECT_GT(third, 100);
    EXPECT_EQ(third % 3, 0);

    // Ending the application ends its loader and the session.
    trigger("DebugTerminate");
    EXPECT_TRUE(spinUntil([&] { return !processAlive(pid); }));
    // The node and the lock on the item are cleared by events, so both are waited for together
    // before the remaining state is read.
    EXPECT_TRUE(spinUntil([&] { return part->manager().ApplicationNodeCount() == 0 && root->DebugLockCount == 0; }));
    EXPECT_FALSE(part->Stopped());
    EXPECT_FALSE(memo->isReadOnly());
    EXPECT_TRUE(logHas(QStringLiteral("окончена")));

    // A loader started outside the environment is attached and stops at the breakpoint.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    m_outside.setProcessEnvironment(env);
    m_outside.start(QStringLiteral(VELMORA_LOADER), { file });
    ASSERT_TRUE(m_outside.waitForStarted(Wait));
    // No command was given: the manager notices the loader, attaches and sends the breakpoint,
    // whose condition from the earlier stage still applies.
    ASSERT_TRUE(stopped());
    EXPECT_GT(root->DebugLockCount, 0);
    EXPECT_EQ(part->manager().ApplicationNodes(0)->Pid, m_outside.processId());
    EXPECT_EQ(part->debuggerView()->tree()->topLevelItemCount(), 1);

    // Running it again asks first; Cancel starts nothing.
    part->breakpointList()->list()->setCurrentItem(part->breakpointList()->list()->topLevelItem(0));
    // With its only breakpoint gone the application does not stop again once it is resumed.
    part->breakpointList()->DeleteFocused();
    EXPECT_EQ(memo->breakpoints().size(), 0);
    trigger("DebugRun");
    // The run command only resumes here. The question about a second run is asked when the
    // application is already running, so the stop has to be over first.
    ASSERT_TRUE(spinUntil([&] { return !part->Stopped(); }));
    // Set before the call, since the question is asked inside it.
    prompter.answer(mrCancel);
    // Called directly instead of through the action to see its result; false means that no loader
    // was started.
    EXPECT_FALSE(part->DebugRunExecute(false));
    // The one entry is the loader of the first run. It stays listed after its end, and the outside
    // loader is never added.
    EXPECT_EQ(part->StartedProcesses.size(), 1);
    ASSERT_FALSE(prompter.calls().empty());
    EXPECT_TRUE(prompter.calls().back().text.contains(QStringLiteral("уже запущено")));

    // Killed while stopped: the session ends cleanly.
    trigger("DebugCauseBreak");
    // No breakpoints are left, so this stop can come only from the break command.
    ASSERT_TRUE(stopped());
    ::kill(pid_t(m_outside.processId()), SIGKILL);
    // The loader is a child of this test, so waiting also reaps it.
    m_outside.waitForFinished(Wait);
    // Once the node is gone the locks, marks and lists are expected to be empty already, so the
    // checks below do not wait.
    EXPECT_TRUE(spinUntil([&] { return !part->Stopped() && part->manager().ApplicationNodeCount() == 0; }));
    EXPECT_EQ(root->DebugLockCount, 0);
    EXPECT_FALSE(memo->isReadOnly());
    EXPECT_EQ(memo->executionLine(), -1);
    EXPECT_EQ(part->callStack()->count(), 0);
    EXPECT_EQ(part->debuggerView()->tree()->topLevelItemCount(), 0);
}

// Names the runs after the language instead of by index. GoogleTest accepts only letters, digits
// and underscores in such a name.
INSTANTIATE_TEST_SUITE_P(Languages, DebuggerSession, ::testing::ValuesIn(Languages),
    [](const ::testing::TestParamInfo<Language>& info) { return std::string(info.param.name); });

TEST_F(DebuggerWindowsTest, RunWithoutDebuggingAttachesNothingAndListsKeepTheirRules)
{
    AppFileBuilder app(kx::ITEMID_MAINFORM, QStringLiteral("Ticker"));
    app.root().title(QStringLiteral("Ticker")).language(QStringLiteral("DelphiScript")).form(tickerForm())
        .script(QStringLiteral("// the ticker\n") + QString::fromUtf8(Languages[0].mainScript) + QStringLiteral("\n// the end\n"));
    app.root().add(kx::ITEMID_FOLDER, QStringLiteral("Lib")).name(QStringLiteral("Lib")).autoLoad()
        .add(kx::ITEMID_UNIT, QStringLiteral("Calc")).name(QStringLiteral("Calc")).autoLoad()
        .script(QString::fromUtf8(Languages[0].calcScript));
    const QString file = write(app, QStringLiteral("plain.vlap"));
    start(file);
    kx::TRootItem* root = form->CurrentProject();
    ASSERT_TRUE(root);
    form->EditItem(root, false);
    CodeMemo* memo = editor->memoFor(root);
    ASSERT_TRUE(memo);

    // Breakpoints on lines without code: a comment line's moves to the next line with code,
    // the last comment's goes, a blank line gets none from the caret.
    const int last = memo->lines() - 1; // blank
    memo->setCursorPosition(0, 0);      // "// the ticker"
    editor->toggleBreakpointAtCaret(memo);
    ASSERT_EQ(root->BreakPoints->count(), 1);
    EXPECT_TRUE(root->BreakPoints->BreakPointByLine(1));
    EXPECT_TRUE(memo->hasBreakpoint(1));
    EXPECT_TRUE(logHas(QStringLiteral("нет инструкций, контрольная точка перенесена в строку 2")));
    memo->setCursorPosition(last - 1, 0); // "// the end"
    editor->toggleBreakpointAtCaret(memo);
    // No code follows the closing comment, so there is nowhere to move the breakpoint and the
    // count stays as it was.
    EXPECT_EQ(root->BreakPoints->count(), 1);
    EXPECT_TRUE(logHas(QStringLiteral("нет инструкций, контрольная точка не поставлена")));
    memo->setCursorPosition(last, 0);
    editor->toggleBreakpointAtCaret(memo);
    EXPECT_EQ(root->BreakPoints->count(), 1);
    memo->setCursorPosition(7, 0); // "procedure Tick(Sender);"
    editor->toggleBreakpointAtCaret(memo);
    EXPECT_EQ(root->BreakPoints->count(), 2);

    // The memo menu's "Свойства..." opens the dialog of the caret line's breakpoint.
    m_condition = QStringLiteral("Ticks > 3");
    QMenu* menu = editor->popupMenu(memo);
    QAction* props = menu->findChild<QAction*>(QStringLiteral("BreakPointPropsMI"));
    ASSERT_TRUE(props);
    // Opens the breakpoint dialog, where the fixture types m_condition and accepts.
    props->trigger();
    ASSERT_TRUE(root->BreakPoints->BreakPointByLine(7));
    EXPECT_EQ(root->BreakPoints->BreakPointByLine(7)->Condition, QStringLiteral("Ticks > 3"));
    EXPECT_TRUE(root->BreakPoints->BreakPointByLine(1)->Condition.isEmpty());
    // Otherwise a later breakpoint dialog would be given this condition too.
    m_condition.clear();

    // The list's "all" commands need two rows; adding at the caret needs a line with text
    // and no breakpoint.
    TBPListForm* list = part->breakpointList();
    list->ShowItem(root);
    EXPECT_EQ(list->list()->topLevelItemCount(), 2);
    EXPECT_TRUE(list->action(QStringLiteral("DisableAll"))->isEnabled());
    list->list()->setCurrentItem(list->list()->topLevelItem(0));
    list->DeleteFocused();
    EXPECT_FALSE(list->action(QStringLiteral("DisableAll"))->isEnabled());
    EXPECT_FALSE(list->action(QStringLiteral("DeleteAll"))->isEnabled());
    memo->setCursorPosition(last, 0);
    EXPECT_FALSE(list->CanAddAtCaret());
    memo->setCursorPosition(3, 0);
    EXPECT_TRUE(list->CanAddAtCaret());
    // The dialog refuses a line taken by another breakpoint and a line past the end.
    TBPPropForm dialog(memo->lines(), { 5 });
    dialog.LineEdit->setEnabled(true);
    for (const char* line : { "6", "0", "999", "x" }) {
        dialog.LineEdit->setText(QString::fromLatin1(line));
        EXPECT_FALSE(dialog.okButton->isEnabled()) << line;
    }
    // A valid line first, so that the pass count alone decides about the button.
    dialog.LineEdit->setText(QStringLiteral("4"));
    dialog.PassCountEdit->setText(QStringLiteral("two"));
    EXPECT_FALSE(dialog.okButton->isEnabled());
    dialog.PassCountEdit->setText(QStringLiteral("2"));
    EXPECT_TRUE(dialog.okButton->isEnabled());
    dialog.ConditionEdit->setText(QStringLiteral("Ticks > 10"));
    dialog.MsgCheckBox->setChecked(true);
    dialog.MessageEdit->setText(QStringLiteral("счётчик"));
    dialog.setAdditionalVisible(true);
    EXPECT_EQ(dialog.MoreBtn->text(), QStringLiteral("Дополнительно <<"));
    ASSERT_TRUE(QDir().mkpath(QStringLiteral(ARTIFACTS_DIR)));
    EXPECT_TRUE(dialog.grab().save(QStringLiteral(ARTIFACTS_DIR "/ide_breakpoint_dialog.png")));
    TWatchPropForm watchDialog;
    watchDialog.Expr->setEditText(QStringLiteral("Total,h"));
    EXPECT_TRUE(watchDialog.okButton->isEnabled());
    // A minus alone is not a number, so the digits field blocks OK although the expression is
    // accepted.
    watchDialog.Digits->setText(QStringLiteral("-"));
    EXPECT_FALSE(watchDialog.okButton->isEnabled());
    watchDialog.Digits->setText(QStringLiteral("4"));
    EXPECT_TRUE(watchDialog.grab().save(QStringLiteral(ARTIFACTS_DIR "/ide_watch_dialog.png")));

    // The watch list's "all" commands are there with one watch.
    part->watchList()->ShowItem(root);
    m_watch = QStringList { QStringLiteral("Ticks") };
    part->watchList()->AddWatch();
    EXPECT_TRUE(part->watchList()->action(QStringLiteral("DisableAll"))->isEnabled());
    EXPECT_EQ(watchValue(0), QString()) << "no value while not stopped";
    part->evalForm()->Expression->setEditText(QStringLiteral("Ticks"));
    // Evaluation needs a stopped application, so the call reports failure instead of waiting for
    // one.
    EXPECT_FALSE(part->evalForm()->EvaluateExpression()) << "the evaluate window waits for a break";

    // Run without debugging: the loader runs, nothing attaches.
    trigger("DebugRunWithoutDebugging");
    // Loaders run without debugging are recorded as well, which is how TearDown ends this one.
    ASSERT_EQ(part->StartedProcesses.size(), 1);
    const qint64 pid = part->StartedProcesses.front();
    EXPECT_TRUE(spinUntil([&] { return processAlive(pid); }, 5000));
    // The name is built from the process id in the folder set by SetUp, so it is the path a
    // debugged loader with this pid would use.
    const QString socket = dbg::socketPath(dbg::socketFolder(), pid);
    // A fixed wait: it gives the loader time to open a socket if it were going to, since an
    // absence cannot be waited for.
    spinUntil([] { return false; }, 1500);
    EXPECT_FALSE(QFile::exists(socket));
    EXPECT_EQ(part->manager().ApplicationNodeCount(), 0);
    EXPECT_EQ(root->DebugLockCount, 0);
    EXPECT_FALSE(memo->isReadOnly());

    // The options dialog has the debugger's page, and its switches are kept.
    const std::vector<OptionsPages::Entry> pages = form->optionsPages().entries();
    const auto page = std::find_if(pages.begin(), pages.end(), [](const OptionsPages::Entry& e) {
        return e.order == 6 && QString::fromUtf8(e.title) == QStringLiteral("Отладчик");
    });
    ASSERT_NE(page, pages.end());
    // Created without a parent, so the pointer is its only owner.
    std::unique_ptr<OptionsPage> options(page->create(nullptr));
    // The second check box in child order. value() gives null when there are fewer, and the text
    // check below confirms that it is the right one.
    auto* tooltips = options->findChildren<QCheckBox*>().value(1);
    ASSERT_TRUE(tooltips);
    EXPECT_EQ(tooltips->text(), QStringLiteral("Всплывающее вычисление выражений"));
    tooltips->setChecked(false);
    options->apply();
    // The default passed is true, so false can only come from a value that apply() stored.
    EXPECT_FALSE(form->settings().readBool(QStringLiteral("Debugger/ToolTipEval"), true));
    tooltips->setChecked(true);
    options->apply();

    // The log never holds more than 3001 lines of debug output.
    for (int i = 0; i < 3005; ++i)
        part->DebugOutput(QStringLiteral("line %1").arg(i));
    // 3005 lines are written, numbered from 0 to 3004. The last one has to survive, so trimming
    // takes the oldest lines.
    EXPECT_LE(form->messageLog()->count(), 3001);
    EXPECT_EQ(form->messageLog()->lineText(form->messageLog()->count() - 1), QStringLiteral("line 3004"));

    // Breakpoints and watches went into the file as they were made.
    kx::ConfirmOnClose = false;
    ASSERT_TRUE(form->CloseApplication(root));
    // Read anew from the file, so the values below come from what was stored and not from the
    // closed application's objects.
    kx::TRootItem* again = kx::OpenRootItem(file);
    ASSERT_TRUE(again);
    ASSERT_EQ(again->Load(), S_OK);
    // Breakpoints and watches are loaded by a call of their own, after the item itself.
    again->LoadDebugInfo();
    again->Unlock();
    ASSERT_EQ(again->DebugExpressions->count(), 1);
    EXPECT_EQ(again->DebugExpressions->GetItems(0)->Expression, QStringLiteral("Ticks"));
    ASSERT_EQ(again->BreakPoints->count(), 1);
    EXPECT_EQ(again->BreakPoints->GetItems(0)->Line, 7);
}

// The division fails only in the second tick. Ignore skips that statement: Ticks stays 2 and
// "after 2" is printed. Abort leaves the handler, so "after 2" is missing. In both runs the timer
// goes on and the third tick prints "after 3", which marks the point where the outcome is settled.
TEST_F(DebuggerWindowsTest, ARunTimeErrorAsksAndIgnoreSkipsWhileAbortReturnsTheError)
{
    AppFileBuilder app(kx::ITEMID_MAINFORM, QStringLiteral("Failing"));
    app.root().title(QStringLiteral("Failing")).language(QStringLiteral("DelphiScript")).form(tickerForm())
        .script(QStringLiteral("var Ticks, Zero;\n"
                               "procedure Tick(Sender);\n"
                               "begin\n"
                               "  Ticks := Ticks + 1;\n"
                               "  if Ticks = 2 then\n"
                               "    Ticks := Ticks div Zero;\n"
                               "  Debug.Print('after ' + IntToStr(Ticks));\n"
                               "end;\n"
                               "begin\n"
                               "  Ticks := 0; Zero := 0;\n"
                               "end."));
    start(write(app, QStringLiteral("failing.vlap")));
    ASSERT_TRUE(form->CurrentProject());
    for (const int answer : { int(mrIgnore), int(mrAbort) }) {
        // Both answers use the same window, and "after 3" from the first run would end the second
        // wait at once.
        form->messageLog()->ClearLog();
        // The prompter keeps its earlier calls, so new questions are counted from here.
        const size_t asked = prompter.calls().size();
        prompter.answer(answer);
        trigger("DebugRun");
        ASSERT_TRUE(spinUntil([&] { return logHas(QStringLiteral("after 3")); }));
        // One question in three ticks: only the tick with Ticks = 2 divides.
        ASSERT_EQ(prompter.calls().size(), asked + 1);
        EXPECT_TRUE(prompter.calls().back().text.contains(QStringLiteral("Division by zero")));
        EXPECT_EQ(logHas(QStringLiteral("after 2")), answer == mrIgnore) << "Ignore skips the failing statement";
        EXPECT_FALSE(part->Stopped()) << "an error break never stays stopped";
        trigger("DebugTerminate");
        // The next round must find nothing running, or its run command would ask about a second
        // run instead of starting a loader.
        ASSERT_TRUE(spinUntil([&] { return part->manager().ApplicationNodeCount() == 0; }));
    }
}

// Ends the test program when a step hangs (a close that never returns cannot be bounded
// from the thread it blocks).
class Watchdog {
public:
    // Guards the scope it is declared in. The thread starts during construction and sleeps until
    // the destructor reports the end or the time is up.
    Watchdog(const char* what, int seconds)
        : m_what(what)
        , m_thread([this, seconds] {
            std::unique_lock lock(m_mutex);
            // The flag is tested before sleeping and after each wake-up, so an end reported before
            // the thread got here is not lost and a spurious wake-up changes nothing. The result
            // is false only when the time ran out with the flag unset.
            if (!m_done.wait_for(lock, std::chrono::seconds(seconds), [this] { return m_finished; })) {
                // abort() ends the program with no report from the test framework, so the name of
                // the step is printed first.
                std::fprintf(stderr, "%s did not finish within %d s\n", m_what, seconds);
                std::fflush(stderr);
                std::abort();
            }
        })
    {
    }
    ~Watchdog()
    {
        {
            // Released before the join: the thread needs this mutex to wake up and read the flag,
            // so joining while holding it would block both for good.
            std::lock_guard lock(m_mutex);
            m_finished = true;
        }
        m_done.notify_all();
        // The thread uses the members of this object, so it has to end before they are destroyed.
        m_thread.join();
    }

private:
    // Only the pointer is kept, so the text must outlive the object; a string literal does.
    const char* m_what;
    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_finished = false;
    // Declared last so that the mutex, the condition and the flag exist before the thread starts
    // using them.
    std::thread m_thread;
};

// The user's keys and clicks on the active main window.
void press(QWidget* target, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    // The key travels through Qt's event delivery, so focus and shortcuts decide what it does,
    // unlike trigger(), which goes straight to the action.
    QTest::keyClick(target, key, modifiers);
    processEvents();
}

// The DelphiScript ticker with its unit Lib\Calc.
AppFileBuilder delphiTicker()
{
    // Uses the texts of Languages[0], so the line fields of that entry hold for this application
    // too.
    AppFileBuilder app(kx::ITEMID_MAINFORM, QStringLiteral("Ticker"));
    app.root()
        .title(QStringLiteral("Ticker"))
        .language(QStringLiteral("DelphiScript"))
        .form(tickerForm())
        .script(QString::fromUtf8(Languages[0].mainScript));
    app.root()
        .add(kx::ITEMID_FOLDER, QStringLiteral("Lib"))
        .name(QStringLiteral("Lib"))
        .autoLoad()
        .add(kx::ITEMID_UNIT, QStringLiteral("Calc"))
        .name(QStringLiteral("Calc"))
        .autoLoad()
        .script(QString::fromUtf8(Languages[0].calcScript));
    return app;
}

// Finds the menu by its object name, which does not depend on the caption shown, and opens it with
// a click as a user would. Returns null when no menu has that name.
QMenu* openMenu(QMenuBar* bar, const QString& objectName)
{
    for (QAction* a : bar->actions())
        if (a->menu() && a->menu()->objectName() == objectName) {
            QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(a).center());
            processEvents();
            return a->menu();
        }
    return nullptr;
}

// The application is let go, attached again and then left running while the window closes. The
// closing must neither wait for the loader nor end it.
TEST_F(DebuggerWindowsTest, ExitWhileItsApplicationRunsDetachesAndCloses)
{
    start(write(delphiTicker(), QStringLiteral("exit.vlap")));
    // A guarded pointer, because closing destroys the item and the test checks afterwards that it
    // is gone.
    QPointer<kx::TRootItem> root = form->CurrentProject();
    ASSERT_TRUE(root);
    form->show();
    // Shortcuts such as F9 reach a window only while it is the active one.
    QApplication::setActiveWindow(form.get());
    processEvents();

    // F9 runs it; the environment attaches.
    press(form.get(), Qt::Key_F9);
    ASSERT_EQ(part->StartedProcesses.size(), 1);
    const qint64 pid = part->StartedProcesses.front();
    // The lock shows that the environment has attached, which happens some time after the loader
    // starts.
    ASSERT_TRUE(spinUntil([&] { return root && root->DebugLockCount > 0; }));
    // "Прекратить отладку" (F2) lets it go, and it stays let go while the environment
    // refreshes its applications.
    press(form.get(), Qt::Key_F2);
    // Time for an unwanted second attach to show itself; the refresh that follows is another
    // occasion for one.
    spinUntil([] { return false; }, 1000);
    form->RefreshProjects();
    processEvents();
    EXPECT_EQ(root->DebugLockCount, 0);
    EXPECT_TRUE(root->DebugNodes.isEmpty());
    // Attached again from the running applications' view, then File > Exit.
    ASSERT_EQ(part->manager().ApplicationNodeCount(), 1);
    TDebugAppNode* fileNode = part->manager().ApplicationNodes(0)->Children(0);
    ASSERT_TRUE(fileNode);
    part->AttachOnRequest(fileNode);
    // Read without waiting: attaching on request takes the lock before it returns.
    EXPECT_GT(root->DebugLockCount, 0);

    QMenu* file = openMenu(form->menuBar(), QStringLiteral("MenuFile"));
    ASSERT_TRUE(file);
    ASSERT_TRUE(file->isVisible());
    QAction* exit = form->action(QStringLiteral("FileExit"));
    {
        // Lives only for this block, so the 60 s cover the click on Exit and the closing it
        // causes.
        const Watchdog watchdog("File > Exit with a debugged application", 60);
        QTest::mouseClick(file, Qt::LeftButton, {}, file->actionGeometry(exit).center());
        processEvents();
    }
    EXPECT_FALSE(form->isVisible()) << "the environment closed";
    EXPECT_EQ(kx::Projects().count(), 0) << "no application was opened again";
    EXPECT_FALSE(root);
    EXPECT_FALSE(part->manager().Connected());
    // TearDown ends this loader afterwards.
    EXPECT_TRUE(processAlive(pid)) << "the application runs on, detached";
}

TEST_F(DebuggerWindowsTest, EnterInTheEvaluateWindowEvaluatesWhileStopped)
{
    start(write(delphiTicker(), QStringLiteral("evaluate.vlap")));
    kx::TRootItem* root = form->CurrentProject();
    ASSERT_TRUE(root);
    form->EditItem(root, true);
    form->EditItem(root, false);
    CodeMemo* memo = editor->memoFor(root);
    ASSERT_TRUE(memo);
    form->show();
    QApplication::setActiveWindow(form.get());
    processEvents();
    memo->setFocus();
    memo->setCursorPosition(Languages[0].tickLine - 1, 0);
    // Sets the breakpoint by key, so the editor needs the focus and the caret must be on the line
    // beforehand.
    press(memo, Qt::Key_F5);
    ASSERT_TRUE(root->BreakPoints->BreakPointByLine(Languages[0].tickLine - 1));

    press(form.get(), Qt::Key_F9);
    ASSERT_TRUE(stopped());
    // Ctrl+F7 shows the window with the caret's word; the user types and presses Enter.
    press(memo, Qt::Key_F7, Qt::ControlModifier);
    QComboBox* expression = part->evalForm()->Expression;
    ASSERT_TRUE(part->evalForm()->isVisible());
    QWidget* focus = QApplication::focusWidget();
    // Depending on how focus is passed on, the combo box or its inner line holds it; either one
    // receives the typed keys.
    ASSERT_TRUE(focus == expression || focus == expression->lineEdit());
    // The window came up with the caret's word filled in; selecting it lets the typed text replace
    // it.
    expression->lineEdit()->selectAll();
    QTest::keyClicks(focus, QStringLiteral("Ticks + 41"));
    EXPECT_EQ(expression->currentText(), QStringLiteral("Ticks + 41"));
    // The application is stopped, so the counter cannot move between this reading and the
    // evaluations below.
    const int ticks = part->manager().Evaluate(QStringLiteral("Ticks")).toInt();
    press(focus, Qt::Key_Return);
    EXPECT_EQ(part->evalForm()->ExpResult->toPlainText().trimmed(), QString::number(ticks + 41));
    // And again with the keypad's Enter, typed after a click into the line.
    QLineEdit* line = expression->lineEdit();
    QTest::mouseClick(line, Qt::LeftButton, {}, line->rect().center());
    line->selectAll();
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Ticks * 2"));
    // The keypad's Enter is a different key code from Return, so handling one does not cover the
    // other.
    press(QApplication::focusWidget(), Qt::Key_Enter, Qt::KeypadModifier);
    // Only the end is compared, which leaves room for other text before the new value.
    EXPECT_TRUE(part->evalForm()->ExpResult->toPlainText().trimmed().endsWith(QString::number(ticks * 2)));
    EXPECT_TRUE(part->Stopped()) << "Enter evaluates; it does not run on";
    trigger("DebugTerminate");
    ASSERT_TRUE(spinUntil([&] { return part->manager().ApplicationNodeCount() == 0; }));
}

// Spin never changes its parameter, so Spin(1) loops for ever and only a cancel or the timeout can
// end it. Its loop assigns Ticks to itself, which leaves the counter as it was for the check at
// the end.
TEST_F(DebuggerWindowsTest, ALongEvaluationKeepsTheWindowGoingAndCanBeCancelled)
{
    AppFileBuilder app(kx::ITEMID_MAINFORM, QStringLiteral("Spinner"));
    app.root()
        .title(QStringLiteral("Spinner"))
        .language(QStringLiteral("DelphiScript"))
        .form(tickerForm())
        .script(QStringLiteral("var Ticks;\n"
                               "function Spin(N);\n"
                               "begin\n"
                               "  while N > 0 do\n"
                               "    Ticks := Ticks;\n"
                               "  Result := 0;\n"
                               "end;\n"
                               "procedure Tick(Sender);\n"
                               "begin\n"
                               "  Ticks := Ticks + 1;\n"
                               "end;\n"
                               "begin\n"
                               "  Ticks := 0;\n"
                               "end."));
    start(write(app, QStringLiteral("spinner.vlap")));
    kx::TRootItem* root = form->CurrentProject();
    ASSERT_TRUE(root);
    form->EditItem(root, false);
    CodeMemo* memo = editor->memoFor(root);
    ASSERT_TRUE(memo);
    form->show();
    QApplication::setActiveWindow(form.get());
    memo->setCursorPosition(9, 0);
    editor->toggleBreakpointAtCaret(memo);
    press(form.get(), Qt::Key_F9);
    ASSERT_TRUE(stopped());
    const int before = part->manager().Evaluate(QStringLiteral("Ticks")).toInt();

    // Far longer than the test waits: only a cancel ends it in time.
    const int oldTimeout = DebugOptions().EvaluationTimeout;
    // Twice the 30 s allowed below, so an evaluation ended by its timeout would fail the test.
    DebugOptions().EvaluationTimeout = 60000;
    EvaluationWait* wait = part->evaluationWait();
    bool panelShown = false;
    int ticksDuringWait = 0;
    QTimer ticker;
    ticker.setInterval(50);
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticksDuringWait; });
    // Runs inside the evaluation that Return starts below, which is why it is set up beforehand.
    // It fires 400 ms after the panel is due, so the panel should be visible by then.
    QTimer::singleShot(EvaluationWait::ShowAfterMs + 400, form.get(), [&] {
        panelShown = wait->panel()->isVisible();
        // The window paints; a step key meanwhile is held off.
        ASSERT_TRUE(QDir().mkpath(QStringLiteral(ARTIFACTS_DIR)));
        EXPECT_TRUE(form->grab().save(QStringLiteral(ARTIFACTS_DIR "/ide_evaluation_wait.png")));
        // Sent while the evaluation is still going on; the unchanged BreakLine below shows that it
        // did not step.
        QTest::keyClick(form.get(), Qt::Key_F8);
        QTest::mouseClick(wait->cancelButton(), Qt::LeftButton);
    });
    QComboBox* expression = part->evalForm()->Expression;
    form->toolWindows().showDockable(QStringLiteral("EvalForm"));
    // Return is sent to whichever widget has the focus, so the expression has to hold it.
    expression->setFocus();
    expression->setEditText(QStringLiteral("Spin(1)"));
    QElapsedTimer clock;
    clock.start();
    ticker.start();
    // Does not come back until the evaluation ends. The two timers fire meanwhile, from the event
    // loop that the wait keeps running.
    press(QApplication::focusWidget(), Qt::Key_Return);
    ticker.stop();
    DebugOptions().EvaluationTimeout = oldTimeout;
    EXPECT_LT(clock.elapsed(), 30000);
    EXPECT_TRUE(panelShown) << "the wait offers its cancel";
    // The last 400 ms before the cancel alone have room for eight ticks of 50 ms; a blocked event
    // loop would give next to none.
    EXPECT_GT(ticksDuringWait, 5) << "the event loop went on while the application evaluated";
    EXPECT_FALSE(wait->panel()->isVisible());
    EXPECT_TRUE(part->evalForm()->ExpResult->toPlainText().trimmed().endsWith(
        TDebugManager::evaluationCancelledText()));
    // Still stopped where it was (the step key did nothing), and it answers again.
    EXPECT_TRUE(part->Stopped());
    EXPECT_EQ(part->BreakLine, 9);
    // A fresh evaluation shows that the loader left the endless loop and that the counter is what
    // it was before.
    EXPECT_EQ(part->manager().Evaluate(QStringLiteral("Ticks + 1")).toInt(), before + 1);
    trigger("DebugTerminate");
    ASSERT_TRUE(spinUntil([&] { return part->manager().ApplicationNodeCount() == 0; }));
}

TEST_F(DebuggerWindowsTest, ClosingAnApplicationRefreshesTheCommandsOnceNotPerItem)
{
    // Letting go of every item refreshed all of the window's commands each time: closing an
    // application of thousands of items took as many refreshes.
    AppFileBuilder app(kx::ITEMID_MAINFORM, QStringLiteral("Many"));
    app.root().title(QStringLiteral("Many")).script(QStringLiteral("begin\nend."));
    // Kept as a reference to the folder, so that the units become its children. With the root and
    // the folder, the 40 units make the 42 items named below.
    ItemBuilder& folder = app.root().add(kx::ITEMID_FOLDER, QStringLiteral("Units"));
    for (int i = 0; i < 40; ++i)
        folder.add(kx::ITEMID_UNIT, QStringLiteral("Unit%1").arg(i)).script(QStringLiteral("begin\nend."));
    start(write(app, QStringLiteral("many.vlap")));
    ASSERT_TRUE(form->CurrentProject());
    // Attached after the start, so the refreshes made while opening are not counted.
    QSignalSpy refreshed(form.get(), &TIDEForm::actionsUpdated);
    ASSERT_TRUE(form->CloseAllProjects());
    EXPECT_EQ(form->CurrentProject(), nullptr);
    // The exact number does not matter: a refresh for each item would give at least 42.
    EXPECT_LT(refreshed.count(), 5) << "42 items closed";
}

// The check is started in two ways, for one application and for all, each time with a loader
// running and attached. The loader itself keeps running through both.
TEST_F(DebuggerWindowsTest, TheSyntaxChecksRunWithTheDebuggerDisconnected)
{
    AppFileBuilder app(kx::ITEMID_MAINFORM, QStringLiteral("Ticker"));
    app.root()
        .title(QStringLiteral("Ticker"))
        .language(QStringLiteral("DelphiScript"))
        .form(tickerForm())
        .script(QStringLiteral("var Ticks;\nprocedure Tick(Sender);\nbegin\n  Ticks := Ticks + "
                               "1;\nend;\nbegin\n  Ticks := 0;\nend."));
    start(write(app, QStringLiteral("check.vlap")));
    kx::TRootItem* root = form->CurrentProject();
    ASSERT_TRUE(root);
    form->EditItem(root, false);
    form->show();
    QApplication::setActiveWindow(form.get());
    press(form.get(), Qt::Key_F9);
    ASSERT_TRUE(spinUntil([&] { return root->DebugLockCount > 0; }));
    for (const bool all : { false, true }) {
        // A new spy for each round starts from zero. The manager is connected again by the time
        // the command returns, so the removed nodes are the only trace of the break in between.
        QSignalSpy gone(&part->manager(), &TDebugManager::nodeRemoved);
        // The result line of the first round would otherwise pass for that of the second.
        form->messageLog()->ClearLog();
        if (all)
            trigger("ProjectCheckAll");
        else
            press(form.get(), Qt::Key_F9, Qt::ControlModifier);
        EXPECT_TRUE(logHas(QStringLiteral("Ticker - OK"))) << all;
        EXPECT_GT(gone.count(), 0) << "disconnected for the check";
        EXPECT_TRUE(part->manager().Connected()) << "and connected again";
        // Reconnecting is done when the command returns, but attaching to the loader takes further
        // events, so this one is waited for.
        EXPECT_TRUE(spinUntil([&] { return root->DebugLockCount > 0; }))
            << "the running application is attached again";
    }
    ASSERT_TRUE(QDir().mkpath(QStringLiteral(ARTIFACTS_DIR)));
    EXPECT_TRUE(form->grab().save(QStringLiteral(ARTIFACTS_DIR "/ide_check_with_debugger.png")));
    trigger("DebugTerminate");
    ASSERT_TRUE(spinUntil([&] { return part->manager().ApplicationNodeCount() == 0; }));
}

} // namespace
} // namespace vmo::ide::test
