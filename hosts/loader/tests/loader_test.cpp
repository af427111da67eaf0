// The loader program itself: real processes, offscreen, on application files made for each
// case; the association words with a temporary desktop.

#include "framework/project/item_factory.h"
#include "framework/project/item_kinds.h"
#include "framework/testing/app_file_builder.h"

#include "platform/base/testing/qt_printers.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vmo::kx {
namespace {

using testing::AppFileBuilder;
using testing::ItemBuilder;

// What one loader process left behind. The defaults describe a run that did not start: finished is
// false and exitCode is -1. Tests assert finished first, so that a hang is not mistaken for a
// wrong exit code.
struct Outcome {
    bool finished = false;
    int exitCode = -1;
    QString out;
    QString err;
};

// Gives each test a temporary root with its own installation, settings and data folders, and runs
// the loader there as a child process. A test writes an application file, starts it through run or
// runApp, and judges the Outcome and the files left under the root. The leading :: on the base
// class matters: inside this namespace plain testing means vmo::kx::testing, where the builders
// live.
class Loader : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // The installation root of the test: its package folder is a trusted one.
        QDir().mkpath(path(QStringLiteral("install/bin")));
        QDir().mkpath(path(QStringLiteral("install/lib/velmora/packages")));
        QDir().mkpath(path(QStringLiteral("etc")));
        QFile reg(path(QStringLiteral("etc/registry.conf")));
        ASSERT_TRUE(reg.open(QIODevice::WriteOnly));
        // environment() points VELMORA_SYSCONFDIR at this etc folder, so the two paths must change
        // together. The text reaches the disk at the latest when reg is destroyed at the end of
        // SetUp, before a test starts a process.
        reg.write(QStringLiteral("[SOFTWARE\\Velmora]\nInstallDir=%1\n").arg(path(QStringLiteral("install"))).toUtf8());
    }

    QString path(const QString& name) const { return dir.filePath(name); }

    // The child inherits the system environment, with everything that ties it to the real desktop
    // removed or pointed below the temporary root. With offscreen false the platform variable is
    // removed as well, so that the loader's own display check decides, even when the tests
    // themselves run with that variable set.
    QProcessEnvironment environment(bool offscreen = true) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.remove(QStringLiteral("VELMORA_DEMO_SECONDS"));
        if (offscreen)
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        else
            env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        env.insert(QStringLiteral("VELMORA_SYSCONFDIR"), path(QStringLiteral("etc")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), path(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), path(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_DATA_DIRS"), path(QStringLiteral("system-data")));
        env.insert(QStringLiteral("XDG_STATE_HOME"), path(QStringLiteral("state")));
        // The root itself, which puts the debug agent's socket folder at velmora/debug directly
        // below it. The debug agent test looks there.
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), path(QString()));
        env.insert(QStringLiteral("VELMORA_ASSOCIATION_SCOPE"), QStringLiteral("user"));
        // The loader asks only whether this is set and then prints Debug.Print text to standard
        // output. The tests read their scripts' output that way, through Outcome::out.
        env.insert(QStringLiteral("VELMORA_DEBUG_PRINT"), QStringLiteral("1"));
        env.insert(QStringLiteral("VELMORA_DEBUG_LOG"), path(QStringLiteral("kx.log")));
        return env;
    }

    // The child's working directory is the root, so relative arguments and the file names in
    // scripts resolve there. The call blocks for up to 5 s until the start and then up to
    // timeoutMs until the end.
    Outcome run(const QStringList& args, QProcessEnvironment env, int timeoutMs = 10000)
    {
        QProcess p;
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(path(QString()));
        p.start(QStringLiteral(VELMORA_LOADER), args);
        Outcome o;
        if (!p.waitForStarted(5000))
            return o;
        o.finished = p.waitForFinished(timeoutMs);
        // A loader that hangs is killed and waited for, so that its output up to then can still be
        // collected below for the failure message. finished stays false, although exitCode is
        // overwritten.
        if (!o.finished) {
            p.kill();
            p.waitForFinished(5000);
        }
        o.exitCode = p.exitCode();
        o.out = QString::fromUtf8(p.readAllStandardOutput());
        o.err = QString::fromUtf8(p.readAllStandardError());
        return o;
    }

    // The name is both the path written below the root and the loader's first argument; extra
    // follows it. A failed write is an EXPECT because googletest's ASSERT macros need a function
    // returning void, so the loader is started even then.
    Outcome runApp(const AppFileBuilder& app, const QString& name = QStringLiteral("app.vlap"), const QStringList& extra = {})
    {
        EXPECT_EQ(app.write(path(name)), S_OK);
        return run(QStringList { name } + extra, environment());
    }

    bool exists(const QString& name) const { return QFile::exists(path(name)); }
    // A missing or unreadable file reads as an empty string, so a comparison with the expected
    // text fails without a separate check. Where absence itself is the point, tests use exists().
    QString read(const QString& name) const
    {
        QFile f(path(name));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    // Removed with everything in it when the fixture is destroyed, so no test sees another one's
    // files.
    QTemporaryDir dir;
};

// A main form with a timer that runs the procedure Tick after `interval` milliseconds.
QByteArray mainFormWithTimer(int interval, const QString& extra = QString())
{
    // The extra text lands between the form's header and Timer1, so it can hold properties of the
    // form as well as whole child objects. It must be complete lines ending in a line break. Each
    // arg() fills the lowest-numbered marker left: interval goes to %1 first, although %2 stands
    // earlier in the text, and extra then takes %2.
    return QStringLiteral("component-text 1\n"
                          "object MainForm: TMainForm\n"
                          "%2"
                          "  object Timer1: TTimer\n"
                          "    Interval = %1\n"
                          "    OnTimer = Tick\n"
                          "  end\n"
                          "end\n")
        .arg(interval)
        .arg(extra)
        .toUtf8();
}

// Yields one Pascal statement that writes text as the single line of file. Both values end up
// inside single-quoted literals, so neither may contain a quote. The string list ends the line
// with a line break, which is why tests trim what they read back.
QString writeMarker(const QString& file, const QString& text)
{
    return QStringLiteral("  with TStringList.Create do begin Add('%2'); SaveToFile('%1'); Free; end;\n").arg(file, text);
}

TEST_F(Loader, TheMainBlockRunsInTheApplicationsFolderAndClosingTheMainFormEndsTheProgram)
{
    QDir().mkpath(path(QStringLiteral("apps")));
    AppFileBuilder app(ITEMID_MAINFORM, QStringLiteral("Marker"));
    app.root().script(QStringLiteral("begin\n") + writeMarker(QStringLiteral("marker.txt"), QStringLiteral("ran"))
        + QStringLiteral("  Close;\nend."));
    // The extra argument names nothing that exists. The run can end with status 0 because main()
    // passes on just the first one.
    const Outcome o = runApp(app, QStringLiteral("apps/marker.vlap"), { QStringLiteral("ignored-second-argument") });
    ASSERT_TRUE(o.finished) << "the loader did not end within 10 s";
    EXPECT_EQ(o.exitCode, 0) << o.err.toStdString();
    // The current folder is the application's: the relative name lands beside it.
    EXPECT_EQ(read(QStringLiteral("apps/marker.txt")).trimmed(), QStringLiteral("ran"));
    EXPECT_FALSE(exists(QStringLiteral("marker.txt")));
}

// Runs the same application twice with only the attribute changed. The timer's tick file proves
// that the hidden run was alive, so a missing shown.txt means that the form was not shown and not
// that nothing ran.
TEST_F(Loader, AHiddenMainFormIsNeverShown)
{
    for (const bool hidden : { false, true }) {
        SCOPED_TRACE(hidden ? "HideMainCheckBox" : "shown");
        // Both runs share one folder. Without this, the shown.txt of the first run would still be
        // there when the hidden run is checked.
        QFile::remove(path(QStringLiteral("shown.txt")));
        QFile::remove(path(QStringLiteral("tick.txt")));
        AppFileBuilder app(ITEMID_MAINFORM, QStringLiteral("Hidden"));
        app.root()
            .attribute(QStringLiteral("HideMainCheckBox"), Variant(hidden))
            .form(mainFormWithTimer(300, QStringLiteral("  OnShow = Shown\n")))
            .script(QStringLiteral("procedure Shown(Sender: TObject);\nbegin\n") + writeMarker(QStringLiteral("shown.txt"), QStringLiteral("shown"))
                + QStringLiteral("end;\n\nprocedure Tick(Sender: TObject);\nbegin\n  Timer1.Enabled := False;\n")
                + writeMarker(QStringLiteral("tick.txt"), QStringLiteral("tick")) + QStringLiteral("  Close;\nend;\n\nbegin\nend."));
        const Outcome o = runApp(app);
        ASSERT_TRUE(o.finished);
        EXPECT_EQ(o.exitCode, 0) << o.err.toStdString();
        EXPECT_TRUE(exists(QStringLiteral("tick.txt")));
        EXPECT_EQ(exists(QStringLiteral("shown.txt")), !hidden);
    }
}

// There is no main form whose closing could end the program, so the end depends on
// Application.Terminate in the data module's timer handler.
TEST_F(Loader, ALibraryInTheTrayRunsWithoutAMainFormUntilAScriptEndsIt)
{
    AppFileBuilder app(ITEMID_MAINUNIT, QStringLiteral("Service"));
    app.root().attribute(QStringLiteral("HideTraceProtect"), Variant(true)).script(QStringLiteral("begin\nend."));
    // The root's main block is empty, so autoLoad is what brings Worker and its timer into being.
    app.root()
        .add(ITEMID_DATAMODULE, QStringLiteral("Worker"))
        .name(QStringLiteral("Worker"))
        .autoLoad()
        .form(QByteArrayLiteral("component-text 1\nobject Worker: TKXDataModule\n  object Timer1: TTimer\n    Interval = 200\n"
                                "    OnTimer = Tick\n  end\nend\n"))
        .script(QStringLiteral("procedure Tick(Sender: TObject);\nbegin\n  Timer1.Enabled := False;\n")
            + writeMarker(QStringLiteral("tick.txt"), QStringLiteral("tick")) + QStringLiteral("  Application.Terminate;\nend;\n\nbegin\nend."));
    const Outcome o = runApp(app, QStringLiteral("service.vlapl"));
    ASSERT_TRUE(o.finished) << "the loader did not end within 10 s";
    EXPECT_EQ(o.exitCode, 0) << o.err.toStdString();
    EXPECT_EQ(read(QStringLiteral("tick.txt")).trimmed(), QStringLiteral("tick"));
}

TEST_F(Loader, ASecondApplicationIsClosedWithTheFirstBeforeThePackagesUnload)
{
    // The package goes into the test installation's package folder under the bare name that
    // first.ini lists. That file shares the application's base name and lies beside it.
    ASSERT_TRUE(QFile::copy(QStringLiteral(PROBE_PACKAGE), path(QStringLiteral("install/lib/velmora/packages/probe.so"))));
    QFile side(path(QStringLiteral("first.ini")));
    ASSERT_TRUE(side.open(QIODevice::WriteOnly));
    side.write("[Packages]\n0=Probe,probe.so,1\n");
    // Closed here so that the text is on disk before the loader reads it; the QFile itself lives
    // until the end of the test.
    side.close();

    AppFileBuilder second(ITEMID_MAINFORM, QStringLiteral("Second"));
    second.root().form(QByteArrayLiteral("component-text 1\nobject SecondForm: TMainForm\n  OnDestroy = Gone\nend\n"))
        .script(QStringLiteral("procedure Gone(Sender: TObject);\nbegin\n  Debug.Print('second closed');\nend;\n\nbegin\nend."));
    // Written but not started: the first application's main block loads and runs it, so both live
    // in one loader process.
    ASSERT_EQ(second.write(path(QStringLiteral("second.vlap"))), S_OK);

    AppFileBuilder first(ITEMID_MAINFORM, QStringLiteral("First"));
    // The main block opens the second application at once. The tick 200 ms later therefore counts
    // two projects, and its Application.Terminate has both still open to clean up.
    first.root()
        .form(mainFormWithTimer(200, QStringLiteral("  OnDestroy = Gone\n")))
        .script(QStringLiteral("procedure Gone(Sender: TObject);\nbegin\n  Debug.Print('first closed');\nend;\n\n"
                               "procedure Tick(Sender: TObject);\nbegin\n  Timer1.Enabled := False;\n"
                               "  Debug.Print('open: ' + IntToStr(Application.ProjectCount));\n  Application.Terminate;\nend;\n\n"
                               "var Other;\nbegin\n  Other := Application.LoadProject('second.vlap', False);\n  Other.Run;\nend."));
    const Outcome o = runApp(first, QStringLiteral("first.vlap"));
    ASSERT_TRUE(o.finished);
    EXPECT_EQ(o.exitCode, 0) << o.err.toStdString();
    // The whole output is compared, not just single lines, because the order is what is tested: a
    // package unloaded before the OnDestroy handlers had run would move its line up.
    const QStringList lines = o.out.split(u'\n', Qt::SkipEmptyParts);
    // Closed last first, then the packages go.
    EXPECT_EQ(lines, QStringList({ QStringLiteral("probe package loaded"), QStringLiteral("open: 2"), QStringLiteral("second closed"),
                         QStringLiteral("first closed"), QStringLiteral("probe package unloaded") }))
        << o.err.toStdString();
}

TEST_F(Loader, AnApplicationInJavaScriptRunsItsFormEventsAndDataModule)
{
    AppFileBuilder app(ITEMID_MAINFORM, QStringLiteral("JsShop"));
    // The handler refuses the first close, since tries is 1 and 1 > 1 is false, and allows the
    // second, where tries is 2. Tick switches its timer off and calls Close twice, so both
    // questions come out of a single tick.
    app.root()
        .language(QStringLiteral("JavaScript"))
        .form(mainFormWithTimer(200, QStringLiteral("  OnCloseQuery = MainFormCloseQuery\n")))
        .script(QStringLiteral(
            "var tries = 0;\n"
            "// A by-reference parameter arrives as an object whose value the handler sets.\n"
            "function MainFormCloseQuery(Sender, CanClose) {\n"
            "  tries++;\n"
            "  CanClose.value = tries > 1;\n"
            "  Debug.Print('close asked ' + tries + ': ' + (CanClose.value ? 'yes' : 'no'));\n"
            "}\n"
            "function Tick(Sender) {\n"
            "  Timer1.Enabled = false;\n"
            "  Debug.Print('total ' + Prices.Total([2.5, 4, 1.25]) + ' ' + Prices.Currency);\n"
            "  Close();\n"
            "  Close();\n"
            "}\n"
            "Debug.Print('started ' + typeof Tick);\n"));
    // Loaded without being asked for, so that Tick can use Prices by name. A top-level variable
    // and a function of the module's script are both reached as its members.
    app.root()
        .add(ITEMID_DATAMODULE, QStringLiteral("Prices"))
        .name(QStringLiteral("Prices"))
        .autoLoad()
        .form(QByteArrayLiteral("component-text 1\nobject Prices: TKXDataModule\nend\n"))
        .script(QStringLiteral("var Currency = 'EUR';\n"
                               "function Total(list) {\n  var s = 0;\n  for (var i = 0; i < list.length; i++) s += list[i];\n  return s.toFixed(2);\n}\n"));
    const Outcome o = runApp(app);
    ASSERT_TRUE(o.finished) << "the loader did not end within 10 s";
    EXPECT_EQ(o.exitCode, 0) << o.err.toStdString();
    // The function Tick is already known when the top-level code runs, hence "started function"
    // first. The sum is 2.5 + 4 + 1.25 = 7.75, which toFixed(2) leaves with two decimals.
    EXPECT_EQ(o.out.split(u'\n', Qt::SkipEmptyParts),
              QStringList({ QStringLiteral("started function"), QStringLiteral("total 7.75 EUR"), QStringLiteral("close asked 1: no"),
                            QStringLiteral("close asked 2: yes") }))
        << o.err.toStdString();
}

// The fault sits in the script of the second form, not in the main one. The main block shows that
// form and prints its visibility, and the timer then closes the program normally, so the exit code
// stays 0.
TEST_F(Loader, AFormWhoseScriptDoesNotCompileStillOpensAndTheErrorIsLoggedWithItsLine)
{
    AppFileBuilder app(ITEMID_MAINFORM, QStringLiteral("Broken"));
    app.root().form(mainFormWithTimer(200)).script(QStringLiteral(
        "procedure Tick(Sender: TObject);\nbegin\n  Timer1.Enabled := False;\n  Close;\nend;\n\n"
        "begin\n  Orders.Show;\n  Debug.Print('orders visible: ' + BoolToStr(Orders.VCLObject.Visible, True));\nend."));
    app.root().add(ITEMID_FORM, QStringLiteral("Orders")).name(QStringLiteral("Orders")).script(QStringLiteral("begin\n  x := ;\nend."));
    const Outcome o = runApp(app);
    ASSERT_TRUE(o.finished);
    EXPECT_EQ(o.exitCode, 0) << o.err.toStdString();
    EXPECT_TRUE(o.out.contains(QStringLiteral("orders visible: True"))) << o.out.toStdString();
    EXPECT_TRUE(o.err.contains(QRegularExpression(QStringLiteral("Script error in Orders \\(2:\\d+\\): ")))) << o.err.toStdString();
    EXPECT_TRUE(read(QStringLiteral("kx.log")).contains(QStringLiteral("Script error in Orders (2:")));
}

// An application in VBScript: the main form refuses its first close through the
// by-reference parameter of OnCloseQuery, a second form shows, an AutoLoad data module
// serves a function, and a run-time error of an item's main block is logged with its line.
TEST_F(Loader, AVBScriptApplicationRunsFormsEventsAndADataModule)
{
    // Tick leaves its timer running here, unlike in the JavaScript test. The close refused at the
    // first tick is tried again by the next one 150 ms later, which is why the tick line is
    // expected twice.
    AppFileBuilder app(ITEMID_MAINFORM, QStringLiteral("Shop"));
    app.root()
        .language(QStringLiteral("VBScript"))
        .form(mainFormWithTimer(150, QStringLiteral("  OnCloseQuery = FormCloseQuery\n")))
        .script(QStringLiteral("Dim Attempts\n"
                               "Sub FormCloseQuery(Sender, CanClose)\n"
                               "  Attempts = Attempts + 1\n"
                               "  CanClose = Attempts > 1\n"
                               "  Debug.Print \"close query \" & Attempts & \": \" & CanClose\n"
                               "End Sub\n"
                               "Sub Tick(Sender)\n"
                               "  Debug.Print \"tick: \" & Data.Total(2, 3) & \" in \" & TypeName(Sender)\n"
                               "  Close\n"
                               "End Sub\n"
                               "Attempts = 0\n"
                               "Orders.Show\n"
                               "Debug.Print \"main block: \" & Root.Title\n"));
    app.root()
        .add(ITEMID_FORM, QStringLiteral("Orders"))
        .name(QStringLiteral("Orders"))
        .form(QByteArrayLiteral("component-text 1\nobject Orders: TKXForm\n  Caption = 'Orders'\n  OnShow = FormShow\nend\n"))
        .script(QStringLiteral("Sub FormShow(Sender)\n  Debug.Print \"orders shown: \" & Sender.Name & \" \" & Visible\nEnd Sub\n"));
    app.root()
        .add(ITEMID_DATAMODULE, QStringLiteral("Data"))
        .name(QStringLiteral("Data"))
        .autoLoad()
        .form(QByteArrayLiteral("component-text 1\nobject Data: TKXDataModule\nend\n"))
        .script(QStringLiteral("Dim Calls\nFunction Total(a, b)\n  Calls = Calls + 1\n  Total = a + b\nEnd Function\n"
                               "Calls = 0\nDebug.Print \"data module ready\"\n"));
    app.root()
        .add(ITEMID_FORM, QStringLiteral("Faulty"))
        .name(QStringLiteral("Faulty"))
        .autoLoad()
        .script(QStringLiteral("Dim x\nx = 1 / 0\nDebug.Print \"not reached\"\n"));
    const Outcome o = runApp(app, QStringLiteral("shop.vlap"));
    ASSERT_TRUE(o.finished) << "the loader did not end within 10 s";
    EXPECT_EQ(o.exitCode, 0) << o.err.toStdString();
    const QStringList lines = o.out.split(u'\n', Qt::SkipEmptyParts);
    // Orders.Show runs the form's OnShow before it returns, so that line precedes the main block's
    // own. The AutoLoad module reports ready after the root's main block. Then come two rounds of
    // tick and close query: Attempts > 1 is False for 1 and True for 2.
    EXPECT_EQ(lines, QStringList({ QStringLiteral("orders shown: Orders True"), QStringLiteral("main block: Shop"),
                         QStringLiteral("data module ready"), QStringLiteral("tick: 5 in TTimer"), QStringLiteral("close query 1: False"),
                         QStringLiteral("tick: 5 in TTimer"), QStringLiteral("close query 2: True") }))
        << o.out.toStdString() << o.err.toStdString();
    EXPECT_TRUE(o.err.contains(QStringLiteral("Script error in Faulty (2:1): Division by zero"))) << o.err.toStdString();
    EXPECT_FALSE(o.out.contains(QStringLiteral("not reached")));
}

TEST_F(Loader, WithoutADebuggerDebugBreakAndStartSessionOnlyLeaveALineInTheLog)
{
    AppFileBuilder app(ITEMID_MAINFORM, QStringLiteral("Alone"));
    app.root().script(QStringLiteral("begin\n  Debug.StartSession;\n  Debug.Break;\n  Debug.Print('went on');\n  Close;\nend."));
    ASSERT_EQ(app.write(path(QStringLiteral("alone.vlap"))), S_OK);
    const QString sockets = path(QStringLiteral("velmora/debug"));
    // The same application runs with the agent and without it. The script must go on past both
    // debugger calls each time; the agent's log line and its socket folder are what differ.
    for (const bool agent : { true, false }) {
        SCOPED_TRACE(agent ? "with the debug agent" : "VELMORA_DEBUG_AGENT=0");
        QFile::remove(path(QStringLiteral("kx.log")));
        // The second run expects no socket folder at all, so the one left by the first has to go.
        // The log is deleted for the same reason.
        QDir(path(QStringLiteral("velmora"))).removeRecursively();
        QProcessEnvironment env = environment();
        if (!agent)
            env.insert(QStringLiteral("VELMORA_DEBUG_AGENT"), QStringLiteral("0"));
        const Outcome o = run({ QStringLiteral("alone.vlap") }, env);
        ASSERT_TRUE(o.finished);
        EXPECT_EQ(o.exitCode, 0) << o.err.toStdString();
        EXPECT_EQ(o.out.trimmed(), QStringLiteral("went on"));
        const QString log = read(QStringLiteral("kx.log"));
        EXPECT_TRUE(log.contains(QLatin1String("Debug.StartSession: no debugger is attached"))) << log.toStdString();
        EXPECT_TRUE(log.contains(QLatin1String("Debug.Break: no debugger is attached"))) << log.toStdString();
        // Compared with agent instead of merely expected, so the line must be present in the first
        // run and absent in the second.
        EXPECT_EQ(log.contains(QLatin1String("the debug agent listens on ") + sockets), agent) << log.toStdString();
        // The socket goes with the process; without the agent there never was one.
        EXPECT_EQ(QDir(sockets).exists(), agent);
        // Qt lists sockets under QDir::System, so Files alone would overlook one left behind. A
        // folder that does not exist gives an empty list too, which covers the run without the
        // agent.
        EXPECT_TRUE(QDir(sockets).entryList(QDir::System | QDir::Files).isEmpty());
    }
}

// A message box would hold the process until the timeout. Offscreen, the loader's report() writes
// to standard error only, and the text has to name the file.
TEST_F(Loader, AFileThatIsNoApplicationEndsWithAnErrorMessage)
{
    QFile bad(path(QStringLiteral("bad.vlap")));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("not an application file");
    bad.close();
    const Outcome o = run({ QStringLiteral("bad.vlap") }, environment());
    ASSERT_TRUE(o.finished);
    EXPECT_NE(o.exitCode, 0);
    EXPECT_TRUE(o.err.contains(QStringLiteral("bad.vlap"))) << o.err.toStdString();
}

TEST_F(Loader, WithoutADisplayItSaysWhyAndEndsInsteadOfWaitingOrAborting)
{
    AppFileBuilder app(ITEMID_MAINFORM, QStringLiteral("Shop"));
    app.root().script(QStringLiteral("begin\n  Close;\nend."));
    ASSERT_EQ(app.write(path(QStringLiteral("shop.vlap"))), S_OK);
    QDir().mkpath(path(QStringLiteral("folder")));
    // No screen at all, a platform without its display, a display nobody answers on: the way
    // to run offscreen is told.
    const std::pair<const char*, const char*> screens[] = { { "", "" }, { "xcb", "" }, { "", ":97531" } };
    // The first two cases are caught by checkDisplay() before Qt starts. The third passes that
    // check because DISPLAY is set; Qt then fails while it starts the platform, and
    // startupMessages() turns its fatal message into the same ending.
    for (const auto& [platform, display] : screens) {
        SCOPED_TRACE(std::string(platform) + display);
        // Starts with no platform and no display named, so each case adds just the variables it is
        // about. An empty string in the table means that the variable stays unset.
        QProcessEnvironment env = environment(false);
        if (*platform)
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QString::fromLatin1(platform));
        if (*display)
            env.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(display));
        const Outcome o = run({ QStringLiteral("shop.vlap") }, env);
        ASSERT_TRUE(o.finished);
        // Status 2 comes from noDisplay() and sets a missing screen apart from the ordinary errors
        // below, which end with 1.
        EXPECT_EQ(o.exitCode, 2) << o.err.toStdString();
        EXPECT_TRUE(o.err.contains(QStringLiteral("QT_QPA_PLATFORM=offscreen"))) << o.err.toStdString();
    }
    // Offscreen, nobody can answer the launcher list: no file, a folder, a missing file.
    const std::pair<QStringList, const char*> unusable[] = {
        { {}, "no application file" },
        { { QStringLiteral("folder") }, "is a folder" },
        { { QStringLiteral("missing.vlap") }, "does not exist" },
    };
    // The platform does start in these runs. What is tested is that the loader gives the reason
    // and ends, where with a screen it could have let the user choose a file.
    for (const auto& [args, reason] : unusable) {
        SCOPED_TRACE(reason);
        const Outcome o = run(args, environment());
        ASSERT_TRUE(o.finished) << "the loader waited for an answer nobody can give";
        EXPECT_EQ(o.exitCode, 1) << o.err.toStdString();
        EXPECT_TRUE(o.err.contains(QLatin1String(reason))) << o.err.toStdString();
    }
}

TEST_F(Loader, AFormOfThirtyThousandSiblingControlsIsRefusedWithAMessageNotShown)
{
    // Shown, so many siblings overflowed the stack in the window system's painting.
    QByteArray form = "component-text 1\nobject MainForm: TMainForm\n  object Panel1: TPanel\n";
    // Every label closes its own object, and all of them are children of Panel1. The two ends
    // after the loop close the panel and the form.
    for (int i = 0; i < 30000; ++i)
        form += "    object Label" + QByteArray::number(i) + ": TLabel\n    end\n";
    form += "  end\nend\n";
    AppFileBuilder app(ITEMID_MAINFORM, QStringLiteral("Crowded"));
    app.root().form(form).script(QStringLiteral("begin\n  Debug.Print('ran');\nend."));
    const Outcome o = runApp(app);
    ASSERT_TRUE(o.finished);
    EXPECT_EQ(o.exitCode, 0) << o.err.toStdString();
    // A refused form does not stop the main block, which still prints. The script contains no
    // Close, so finishing in time also shows that the loader does not wait for a form to be
    // closed.
    EXPECT_TRUE(o.out.contains(QLatin1String("ran"))) << o.out.toStdString();
    EXPECT_TRUE(o.err.contains(QLatin1String("the form cannot be read"))) << o.err.toStdString();
    EXPECT_TRUE(o.err.contains(QLatin1String("components under one parent"))) << o.err.toStdString();
}

TEST_F(Loader, HostilePicturesAndAHandlerThatFreesItsPictureEndInScriptErrors)
{
    // A progressive picture whose last scan comes 20,000 times (it blocked the window thread
    // for minutes), and a good one whose OnProgress handler frees its control.
    QImage image(64, 32, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray progressive;
    QBuffer buffer(&progressive);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    // A progressive JPEG is stored as several scans, which gives the code below a last one to cut
    // out and repeat.
    writer.setProgressiveScanWrite(true);
    ASSERT_TRUE(writer.write(image));
    // FF DA is the JPEG marker that starts a scan, and the file ends with the two-byte end marker
    // FF D9. The last scan is therefore everything from the last FF DA up to two bytes before the
    // end.
    const qsizetype lastScan = progressive.lastIndexOf("\xFF\xDA");
    const QByteArray scan = progressive.mid(lastScan, progressive.size() - 2 - lastScan);
    QFile bomb(path(QStringLiteral("bomb.jpg")));
    ASSERT_TRUE(bomb.open(QIODevice::WriteOnly));
    // Everything but the end marker, then 20,000 more copies of the scan, then the end marker
    // again. The file keeps a valid order of markers, so it is the number of scans that has to be
    // refused.
    bomb.write(progressive.left(progressive.size() - 2) + scan.repeated(20000) + "\xFF\xD9");
    bomb.close();
    QFile good(path(QStringLiteral("good.jpg")));
    ASSERT_TRUE(good.open(QIODevice::WriteOnly));
    good.write(progressive);
    good.close();

    AppFileBuilder app(ITEMID_MAINFORM, QStringLiteral("Pictures"));
    // bomb.jpg has to be loaded first, because the handler frees Image1 while good.jpg is decoded.
    // Each load has its own try block, so the first exception does not skip the second load.
    app.root()
        .form(mainFormWithTimer(50, QStringLiteral("  object Image1: TJPEGImage\n    OnProgress = ImageProgress\n  end\n")))
        .script(QStringLiteral("procedure ImageProgress(Sender);\nbegin\n  Image1.Free;\nend;\n\n"
                               "procedure Tick(Sender);\nbegin\n  Timer1.Enabled := False;\n"
                               "  try\n    Image1.LoadFromFile('bomb.jpg');\n  except\n"
                               "    on E: Exception do Debug.Print('bomb: ' + E.Message);\n  end;\n"
                               "  try\n    Image1.LoadFromFile('good.jpg');\n  except\n"
                               "    on E: Exception do Debug.Print('freeing: ' + E.Message);\n  end;\n"
                               "  Close;\nend;\n\nbegin\nend."));
    const Outcome o = runApp(app);
    ASSERT_TRUE(o.finished);
    EXPECT_EQ(o.exitCode, 0) << o.err.toStdString();
    EXPECT_TRUE(o.out.contains(QLatin1String("bomb: The picture has more than 500 scans"))) << o.out.toStdString();
    EXPECT_TRUE(o.out.contains(QLatin1String("freeing: The picture control was freed while it decoded"))) << o.out.toStdString();
}

// An unknown language ends the program with status 1, unlike a script that does not compile, which
// leaves the application running. The message must quote the language's name.
TEST_F(Loader, AnApplicationInALanguageTheRuntimeLacksEndsWithTheLanguageNamed)
{
    AppFileBuilder app(ITEMID_MAINFORM, QStringLiteral("Other"));
    app.root().language(QStringLiteral("NoSuchScript")).script(QStringLiteral("MsgBox \"hi\""));
    const Outcome o = runApp(app);
    ASSERT_TRUE(o.finished);
    EXPECT_EQ(o.exitCode, 1);
    EXPECT_TRUE(o.err.contains(QStringLiteral("'NoSuchScript'"))) << o.err.toStdString();
}

TEST_F(Loader, InstallAndUninstallTouchOnlyTheAssociationAndNeedNoDisplay)
{
    // Someone else's entries stay as they are.
    QDir().mkpath(path(QStringLiteral("data/applications")));
    QDir().mkpath(path(QStringLiteral("config")));
    // An unrelated desktop entry and an unrelated default are in place before the loader runs.
    // Both are checked again after the uninstall.
    QFile foreign(path(QStringLiteral("data/applications/editor.desktop")));
    ASSERT_TRUE(foreign.open(QIODevice::WriteOnly));
    foreign.write("[Desktop Entry]\nType=Application\nName=Editor\nExec=editor %f\n");
    foreign.close();
    QFile list(path(QStringLiteral("config/mimeapps.list")));
    ASSERT_TRUE(list.open(QIODevice::WriteOnly));
    list.write("[Default Applications]\ntext/plain=editor.desktop;\n");
    list.close();

    // No display and no platform are set. main() handles the association words with a
    // QCoreApplication before it comes to checkDisplay(), so this must still succeed.
    const Outcome in = run({ QStringLiteral("install") }, environment(false));
    ASSERT_TRUE(in.finished);
    EXPECT_EQ(in.exitCode, 0) << in.err.toStdString();
    const QString loaderDir = QFileInfo(QStringLiteral(VELMORA_LOADER)).absolutePath();
    // arg() fills %1 with the folder of the loader under test and leaves %f alone, which is the
    // desktop entry's own placeholder for the opened file.
    EXPECT_TRUE(read(QStringLiteral("data/applications/velmora.desktop"))
                    .contains(QStringLiteral("Exec=\"%1/velmora\" %f").arg(loaderDir)));
    EXPECT_TRUE(read(QStringLiteral("data/applications/velmora-ide.desktop")).contains(QStringLiteral("/VelmoraIDE\" %f")));
    EXPECT_TRUE(read(QStringLiteral("data/mime/packages/velmora.xml")).contains(QStringLiteral("<glob pattern=\"*.vlap\"/>")));
    EXPECT_TRUE(exists(QStringLiteral("data/icons/hicolor/256x256/apps/velmora.png")));
    // The whole file is compared: the existing default keeps its place, and exactly one line is
    // added after it.
    EXPECT_EQ(read(QStringLiteral("config/mimeapps.list")),
        QStringLiteral("[Default Applications]\ntext/plain=editor.desktop;\napplication/x-velmora-app=velmora.desktop;\n"));
    // Nothing ran: no launcher list, no log of an application.
    EXPECT_FALSE(exists(QStringLiteral("config/velmora/VelmoraAppList.txt")));

    // Works on what the install above left in the same folders, so the checks below cover the
    // removal of those very files.
    const Outcome out = run({ QStringLiteral("uninstall") }, environment(false));
    ASSERT_TRUE(out.finished);
    EXPECT_EQ(out.exitCode, 0) << out.err.toStdString();
    EXPECT_FALSE(exists(QStringLiteral("data/applications/velmora.desktop")));
    EXPECT_FALSE(exists(QStringLiteral("data/applications/velmora-ide.desktop")));
    EXPECT_FALSE(exists(QStringLiteral("data/mime/packages/velmora.xml")));
    EXPECT_FALSE(exists(QStringLiteral("data/icons/hicolor/256x256/apps/velmora.png")));
    EXPECT_TRUE(exists(QStringLiteral("data/applications/editor.desktop")));
    // The list must be back to its starting text, character for character, with no empty entry
    // left over.
    EXPECT_EQ(read(QStringLiteral("config/mimeapps.list")), QStringLiteral("[Default Applications]\ntext/plain=editor.desktop;\n"));
}

} // namespace
} // namespace vmo::kx

// A QCoreApplication is enough because the windows belong to the loader processes, not to this
// one. The result is kept in rc so that DoneKXItems() can undo InitKXItems() after the last test
// and before the program returns.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    vmo::kx::InitKXItems();
    ::testing::InitGoogleTest(&argc, argv);
    const int rc = RUN_ALL_TESTS();
    vmo::kx::DoneKXItems();
    return rc;
}
