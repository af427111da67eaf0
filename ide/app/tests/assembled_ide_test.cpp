// The environment as the program assembles it: every command of its menus carries out
// something (except the few the environment leaves without a command on purpose), and no
// key is given to two commands or taken from what desktops keep for themselves.

#include "ide/shell/tests/ide_env.h"

#include "ide/app/ide_parts.h"

#include "ide/core/action_table.h"
#include "ide/debugger/windows/debug_windows.h"

#include "framework/project/item_kinds.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QDockWidget>
#include <QElapsedTimer>
#include <QFile>
#include <QKeySequence>
#include <QMap>
#include <QProcess>
#include <QTabBar>
#include <QThread>

#include <csignal>
#include <sys/stat.h>

namespace vmo::ide::test {
namespace {

// Builds the environment inside the test process. The tests that look at the main window call
// start() first; the last test leaves it out and runs the built programs as processes of their
// own, using the fixture for its temporary folder and file helpers.
class AssembledIde : public IdeTest {
protected:
    // Keeps the order of main(): the parts are installed between the window's construction and
    // StartUp. The empty argument list means no application is named to open.
    void start()
    {
        form = std::make_unique<TIDEForm>(settingsFile());
        installIdeParts(*form);
        form->StartUp({});
        processEvents();
    }
};

// A key the desktop takes before any program sees it (Ctrl+Alt+F1...F12 switch consoles).
bool desktopKey(const QKeySequence& key)
{
    // Commands without a shortcut arrive here as an empty sequence, which has no first key to
    // judge.
    if (key.isEmpty())
        return false;
    // The first key of a sequence decides; later ones are not looked at.
    const QKeyCombination c = key[0];
    const Qt::KeyboardModifiers mods = c.keyboardModifiers() & ~Qt::KeypadModifier;
    // Both modifiers must be held, and others may be added: Ctrl+Alt+F3 and Ctrl+Alt+Shift+F3
    // match, Ctrl+F3 does not.
    return (mods & (Qt::ControlModifier | Qt::AltModifier)) == (Qt::ControlModifier | Qt::AltModifier)
        && c.key() >= Qt::Key_F1 && c.key() <= Qt::Key_F12;
}

TEST_F(AssembledIde, EveryActionHasACommandButThoseLeftWithoutOne)
{
    start();
    // The commands the environment shows without carrying them out.
    const QStringList withoutCommand { QStringLiteral("ProjectAddToRepository"),
        QStringLiteral("ProjectBuildAll"), QStringLiteral("ProjectCompile"),
        QStringLiteral("DebugRunToCursor"), QStringLiteral("UpperFolder") };
    // Gathered first, so one failure names every such command instead of stopping at the first.
    QStringList dead;
    for (const QString& name : form->actionNames())
        if (!form->hasActionHandler(name) && !withoutCommand.contains(name))
            dead << name;
    EXPECT_TRUE(dead.isEmpty()) << "without a command: " << dead.join(QStringLiteral(", ")).toStdString();
}

TEST_F(AssembledIde, FirstStartShowsTheLogInFrontOfTheDebuggersPagesBelowTheDocuments)
{
    start();
    form->show();
    processEvents();
    ToolWindows& windows = form->toolWindows();
    QDockWidget* log = windows.find(QStringLiteral("LogForm"));
    ASSERT_TRUE(log);
    QStringList pages;
    // The result leaves out the log itself. A closed window can still belong to the tab group,
    // hence the check for hidden ones.
    for (QDockWidget* d : form->tabifiedDockWidgets(log))
        if (!d->isHidden())
            pages << d->objectName();
    // The comparison covers the order of the pages as well as their names.
    EXPECT_EQ(pages, (QStringList { QStringLiteral("CallStackForm"), QStringLiteral("WatchListForm"), QStringLiteral("BPListForm") }));
    // Only the page in front takes room on the screen; the pages behind it are not even made.
    EXPECT_FALSE(log->visibleRegion().isEmpty()) << "the log's page is in front";
    for (const QString& name : pages) {
        EXPECT_TRUE(windows.find(name)->visibleRegion().isEmpty()) << name.toStdString();
        EXPECT_FALSE(windows.find(name)->widget()) << name.toStdString();
    }
    // Its tab brought to the front, a page gets its content.
    QTabBar* tabs = nullptr;
    // QMainWindow makes the tab bars of its docks itself and offers no call to reach them, so the
    // right one is recognised by a tab whose text equals the dock's title.
    for (QTabBar* bar : form->findChildren<QTabBar*>())
        for (int i = 0; i < bar->count(); ++i)
            if (bar->tabText(i) == windows.find(QStringLiteral("WatchListForm"))->windowTitle()) {
                tabs = bar;
                bar->setCurrentIndex(i);
            }
    ASSERT_TRUE(tabs);
    // The page's content is made in answer to the tab change, so events must run before the widget
    // is looked at.
    processEvents();
    EXPECT_TRUE(qobject_cast<TWatchListForm*>(windows.find(QStringLiteral("WatchListForm"))->widget()));
    EXPECT_FALSE(windows.find(QStringLiteral("WatchListForm"))->visibleRegion().isEmpty());
    QDockWidget* eval = windows.find(QStringLiteral("EvalForm"));
    EXPECT_TRUE(eval->isHidden()) << "not on the first desktop";
    windows.showDockable(QStringLiteral("EvalForm"));
    processEvents();
    EXPECT_TRUE(eval->isVisible());
    EXPECT_TRUE(qobject_cast<TEvalForm*>(eval->widget()));
    EXPECT_TRUE(form->tabifiedDockWidgets(log).contains(eval)) << "asked for, it joins the pages";
}

// Works in two passes. The first notes which command owns each key, the second holds the keys
// written in menu texts against those owners, so it needs the finished map.
TEST_F(AssembledIde, KeysBelongToOneCommandEachAndTheTableKeepsItsOwn)
{
    start();
    QMap<QString, QString> global; // key text -> action
    QStringList problems;
    for (const QString& name : form->actionNames()) {
        QAction* a = form->action(name);
        ASSERT_TRUE(a) << name.toStdString();
        const QString key = a->shortcut().toString(QKeySequence::PortableText);
        if (const ActionSpec* table = findStandardAction(name)) {
            // Compared as key sequences and not as text, so a different spelling of the same key
            // in the table is no mismatch.
            if (a->shortcut() != QKeySequence(table->shortcut, QKeySequence::PortableText))
                problems << QStringLiteral("%1 has %2, not its key %3").arg(name, key, table->shortcut);
        } else if (desktopKey(a->shortcut())) {
            problems << QStringLiteral("%1 has %2, which the desktop keeps").arg(name, key);
        }
        // A shortcut bound to a widget acts while that widget, or for the second kind a child of
        // it, has the focus. Several commands may therefore share such a key, and it stays out of
        // the map.
        if (key.isEmpty() || a->shortcutContext() == Qt::WidgetShortcut
            || a->shortcutContext() == Qt::WidgetWithChildrenShortcut)
            continue;
        if (global.contains(key))
            problems << QStringLiteral("%1 is the key of %2 and %3").arg(key, global.value(key), name);
        // Replaces an earlier owner. With F9 on A, B and C in turn, the reports name A with B,
        // then B with C.
        global.insert(key, name);
    }
    // A key a menu entry only names (the memo's own keys) is not another command's either.
    for (const QString& name : form->actionNames()) {
        const QString text = form->action(name)->text();
        // The part after the tab is the key shown beside the entry: "Cut\tCtrl+X" gives "Ctrl+X",
        // and a text without a tab gives an empty string.
        const QString shown = text.section(u'\t', 1);
        if (shown.isEmpty())
            continue;
        // Parsing and writing the key again brings it to the spelling used in the map, so "ctrl+x"
        // is found as "Ctrl+X".
        const QString key
            = QKeySequence(shown, QKeySequence::PortableText).toString(QKeySequence::PortableText);
        // An entry may show the key it owns itself.
        if (global.contains(key) && global.value(key) != name)
            problems << QStringLiteral("%1 shows %2, the key of %3").arg(name, key, global.value(key));
        if (desktopKey(QKeySequence(key, QKeySequence::PortableText)))
            problems << QStringLiteral("%1 shows %2, which the desktop keeps").arg(name, key);
    }
    EXPECT_TRUE(problems.isEmpty()) << problems.join(QStringLiteral("\n")).toStdString();
}

// Polls every 50 ms, testing the condition before the clock, so it is tried at least once even
// with a timeout of 0. No Qt events run meanwhile, which suits conditions that other processes
// fulfil through files.
bool waitFor(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QThread::msleep(50);
    }
    return true;
}

// The program itself: started on an application whose loader runs, it attaches; SIGTERM then
// closes it as File > "Выход" does, and the application runs on without it.
TEST_F(AssembledIde, TermSignalClosesTheProgramWhileItDebugsARunningApplication)
{
    // The form's timer calls Tick every 100 ms, so the application keeps executing script while
    // the environment is attached.
    AppFileBuilder app(kx::ITEMID_MAINFORM, QStringLiteral("Ticker"));
    app.root()
        .title(QStringLiteral("Ticker"))
        .language(QStringLiteral("DelphiScript"))
        .form(QByteArrayLiteral(
            "component-text 1\nobject MainForm: TMainForm\n  Caption = 'Ticker'\n"
            "  object Timer1: TTimer\n    Interval = 100\n    OnTimer = Tick\n  end\nend\n"))
        .script(QStringLiteral("var Ticks;\nprocedure Tick(Sender);\nbegin\n  Ticks := Ticks + 1;\nend;\n"
                               "begin\n  Ticks := 0;\nend."));
    const QString file = write(app, QStringLiteral("ticker.vlap"));
    const QString runtime = path(QStringLiteral("run"));
    // The runtime folder must exist before either process starts; the mode set next, owner access
    // alone, is what the XDG rules ask of it.
    ASSERT_TRUE(QDir().mkpath(runtime));
    ::chmod(QFile::encodeName(runtime).constData(), 0700);
    const QString log = path(QStringLiteral("ide.log"));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), path(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), path(QStringLiteral("data")));
    env.insert(QStringLiteral("HOME"), dir.path());
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));

    // Started by the test and not by the environment, so the loader is no child of the process
    // that will be closed.
    QProcess loader;
    loader.setProcessEnvironment(env);
    loader.start(QStringLiteral(VELMORA_LOADER), { file });
    ASSERT_TRUE(loader.waitForStarted(30000));
    // The socket carries the loader's process id: for process 4711 it is velmora/debug/4711.sock
    // under the runtime folder both processes share.
    const QString socket = runtime + QStringLiteral("/velmora/debug/%1.sock").arg(loader.processId());
    ASSERT_TRUE(waitFor([&] { return QFile::exists(socket); }, 30000)) << "the loader's debug agent listens";

    // Added after the loader has started with its own copy of the variables, so this setting
    // reaches the environment alone.
    env.insert(QStringLiteral("VELMORA_DEBUG_LOG"), log);
    QProcess ide;
    ide.setProcessEnvironment(env);
    ide.start(QStringLiteral(VELMORA_IDE_PROGRAM), { file });
    ASSERT_TRUE(ide.waitForStarted(30000));
    // Opens the log afresh at each poll. A file that does not exist yet counts as "not logged",
    // not as an error.
    const auto logged = [&](const char* text) {
        QFile f(log);
        return f.open(QIODevice::ReadOnly) && f.readAll().contains(text);
    };
    // An expectation and not an assertion: after a timeout the test still goes on to the signal
    // and to the clean-up of both processes.
    EXPECT_TRUE(waitFor([&] { return logged("TDebugAppNode.onAttach"); }, 60000))
        << "the environment attached";

    ::kill(pid_t(ide.processId()), SIGTERM);
    EXPECT_TRUE(ide.waitForFinished(20000)) << "closed within seconds";
    // A process killed by the signal itself would report CrashExit; a normal exit shows that the
    // signal was handled.
    EXPECT_EQ(ide.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(ide.exitCode(), 0);
    // main() prints this line after its event loop has returned, so it proves the orderly way out
    // was taken.
    EXPECT_TRUE(ide.readAllStandardOutput().contains("VelmoraIDE: closed"));
    EXPECT_EQ(loader.state(), QProcess::Running) << "the application runs on";
    // Reached with a running process when the wait above timed out; it is then ended by force.
    if (ide.state() != QProcess::NotRunning) {
        ide.kill();
        ide.waitForFinished(5000);
    }
    // The loader is meant to outlive the environment, so the test has to end it, and waits so that
    // it is gone before its QProcess is destroyed.
    loader.kill();
    loader.waitForFinished(5000);
}

} // namespace
} // namespace vmo::ide::test
