// From pressing Step in the development environment to the editor showing the new execution
// point, with a real loader process: the environment (offscreen, with its script editor and
// debugger) runs an application whose timer handler loops over two lines, stops at a
// breakpoint there and then steps over N times; each step is timed from the command to the
// execution point's mark in the editor (the resume through the socket, the loader's next
// statement, the break message, the frames, the editor's mark). Goal: median under 50 ms.
// Run:
//   build/bench/debug/ide_step_bench [steps]

#include "ide/debugger/windows/debugger_part.h"
#include "ide/designer/part/form_designer_part.h"
#include "ide/designer/part/script_link.h"
#include "ide/editor/code_memo.h"
#include "ide/editor/script_editor.h"
#include "ide/shell/ide_form.h"

#include "framework/project/debug_info.h"
#include "framework/project/item_kinds.h"
#include "framework/project/kx_app.h"
#include "framework/project/projects.h"
#include "framework/run/kx_std_run.h"
#include "framework/testing/app_file_builder.h"

#include "platform/vcl/application.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace vmo;

namespace {

const char* const Script = "var X;\n"
                           "procedure Tick(Sender);\n"
                           "var i;\n"
                           "begin\n"
                           "  for i := 1 to 1000000 do\n" // 5
                           "    X := X + i;\n"           // 6: the breakpoint
                           "end;\n"
                           "begin\n"
                           "  X := 0;\n"
                           "end.";

bool spin(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    const int steps = argc > 1 ? std::max(10, std::atoi(argv[1])) : 100;
    QTemporaryDir home;
    const QString runtime = home.filePath(QStringLiteral("run"));
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral("config"))));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath(QStringLiteral("data"))));
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("VELMORA_DEBUG_LOG", "0");
    qunsetenv("DISPLAY");
    qunsetenv("WAYLAND_DISPLAY");
    QApplication app(argc, argv);
    QGuiApplication::setQuitOnLastWindowClosed(false);
    kx::InitKXAppUnit();
    kx::InitKXRun();
    int rc = 0;
    {
        kx::testing::AppFileBuilder builder(kx::ITEMID_MAINFORM, QStringLiteral("Stepper"));
        builder.root()
            .title(QStringLiteral("Stepper"))
            .language(QStringLiteral("DelphiScript"))
            .form(QByteArrayLiteral("component-text 1\nobject MainForm: TMainForm\n  Caption = 'Stepper'\n"
                                    "  object Timer1: TTimer\n    Interval = 50\n    OnTimer = Tick\n  end\nend\n"))
            .script(QString::fromLatin1(Script));
        const QString file = home.filePath(QStringLiteral("stepper.vlap"));
        if (Failed(builder.write(file))) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
            return 1;
        }
        ide::TIDEForm form(home.filePath(QStringLiteral("config/VelmoraIDE.opt")));
        ide::ScriptEditor* editor = ide::installScriptEditor(form);
        ide::FormDesignerPart* designer = ide::installFormDesigner(form);
        ide::linkScriptEditor(*designer, *editor);
        ide::DebuggerPart* part = ide::installDebuggerWindows(form, *editor, designer);
        part->LoaderPath = QStringLiteral(VELMORA_LOADER);
        form.resize(1280, 800);
        form.StartUp({ file });
        form.show();
        kx::TRootItem* root = form.CurrentProject();
        form.EditItem(root, false);
        ide::CodeMemo* memo = editor->memoFor(root);
        memo->setCursorPosition(5, 0);
        editor->toggleBreakpointAtCaret(memo);
        form.action(QStringLiteral("DebugRun"))->trigger();
        if (!spin([&] { return part->Stopped(); }, 30000)) {
            std::fprintf(stderr, "the loader never stopped at the breakpoint\n");
            rc = 1;
        } else {
            // Stepping only from here: the breakpoint would stop every pass as well.
            memo->setCursorPosition(5, 0);
            editor->toggleBreakpointAtCaret(memo);
            std::vector<double> ms;
            ms.reserve(size_t(steps));
            for (int i = 0; i < steps && rc == 0; ++i) {
                QElapsedTimer t;
                t.start();
                part->DebugStepExecute(1);
                if (!spin([&] { return memo->executionLine() >= 0; }, 10000)) {
                    std::fprintf(stderr, "step %d never showed its execution point\n", i + 1);
                    rc = 1;
                    break;
                }
                ms.push_back(double(t.nsecsElapsed()) / 1e6);
                // The watches and the stopped state follow; the next step waits for them.
                spin([&] { return part->Stopped(); }, 10000);
            }
            if (!ms.empty()) {
                std::sort(ms.begin(), ms.end());
                std::printf("step to execution point in the editor, %zu steps: best %.2f ms, median %.2f ms, "
                            "90th percentile %.2f ms, worst %.2f ms (goal: median under 50 ms)\n",
                    ms.size(), ms.front(), ms[ms.size() / 2], ms[ms.size() * 9 / 10], ms.back());
            }
        }
        for (const qint64 pid : part->StartedProcesses)
            ::kill(pid_t(pid), SIGKILL);
        kx::ConfirmOnClose = false;
        form.FormClose();
    }
    kx::CloseProjects();
    kx::DoneKXRun();
    kx::DoneKXAppUnit();
    vcl::Application::shutdown();
    return rc;
}
