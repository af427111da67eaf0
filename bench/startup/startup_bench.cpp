// Start-up of the loader against a minimal Qt Widgets program, all in one run: the time
// from starting the process to its line "main form shown", said once the window's first frame
// is painted, offscreen. Reports the median of the runs and the ratio to the minimal program
// (for the demo also to a minimal window of its main form's size, and to a Qt program that
// shows the demo's widgets without the loader); goals: the demo within 1.5x of a bare window
// and within 1.10x of Qt alone, the 200-form application within 3x.

#include "bench/common/time_to_line.h"
#include "framework/project/item_factory.h"
#include "framework/project/item_kinds.h"
#include "framework/testing/app_file_builder.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

using vmo::kx::testing::AppFileBuilder;

// 200 forms of 20 controls each, none loaded at start; the main form has a menu entry per form.
bool writeLargeApplication(const QString& file)
{
    AppFileBuilder app(vmo::kx::ITEMID_MAINFORM, QStringLiteral("Large"));
    QString menu;
    for (int f = 0; f < 200; ++f)
        menu += QStringLiteral("    object mi%1: TMenuItem\n      Caption = 'Form %1'\n      OnClick = OpenForm\n    end\n").arg(f);
    app.root().title(QStringLiteral("Large")).script(QStringLiteral("procedure OpenForm(Sender: TObject);\nbegin\nend;\n\nbegin\nend."))
        .form(QStringLiteral("component-text 1\nobject MainForm: TMainForm\n  Menu = Menu1\n  object Menu1: TMainMenu\n"
                             "  object Forms: TMenuItem\n    Caption = 'Forms'\n%1  end\n  end\nend\n")
                  .arg(menu)
                  .toUtf8());
    for (int f = 0; f < 200; ++f) {
        QString body = QStringLiteral("component-text 1\nobject Form%1: TKXForm\n  FormStyle = fsMDIChild\n").arg(f);
        for (int c = 0; c < 20; ++c) {
            const char* cls = c % 3 == 0 ? "TLabel" : c % 3 == 1 ? "TEdit" : "TButton";
            body += QStringLiteral("  object C%1: %2\n    Left = %3\n    Top = %4\n  end\n").arg(c).arg(QLatin1String(cls)).arg(8 + (c % 4) * 120).arg(8 + (c / 4) * 28);
        }
        body += QStringLiteral("end\n");
        app.root().add(vmo::kx::ITEMID_FORM, QStringLiteral("Form%1").arg(f))
            .name(QStringLiteral("Form%1").arg(f))
            .form(body.toUtf8())
            .script(QStringLiteral("procedure C2Click(Sender: TObject);\nbegin\n  C1.Text := 'clicked';\nend;\n\nbegin\nend."));
    }
    return vmo::Succeeded(app.write(file));
}

// Milliseconds from the start of the process to its line; -1 when it never came.
double timeToShown(const QString& program, const QStringList& args)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("VELMORA_QUIT_WHEN_SHOWN"), QStringLiteral("1"));
    env.remove(QStringLiteral("VELMORA_DEBUG_PRINT"));
    p.setProcessEnvironment(env);
    return vmo::bench::msUntilLine(p, program, args, QByteArrayLiteral("main form shown"));
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? -1 : v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 11;
    vmo::kx::InitKXItems();
    QTemporaryDir dir;
    const QString large = dir.filePath(QStringLiteral("large.vlap"));
    if (!writeLargeApplication(large)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(large));
        return 1;
    }
    struct Case {
        const char* name;
        QString program;
        QStringList args;
        int yardstick; // the case this one is measured against
        double goal; // the largest ratio to the yardstick; 0: none
        std::vector<double> times;
    };
    // A window's first frame costs by its area: the demo is also set beside a bare window of
    // its main form's size, and beside a Qt program that shows the same widgets without the
    // loader (what the loader adds is its own work).
    std::vector<Case> cases = {
        { "minimal Qt window 640x480", QStringLiteral(MINIMAL_WINDOW), {}, 0, 0, {} },
        { "minimal Qt window 960x640", QStringLiteral(MINIMAL_WINDOW), { QStringLiteral("960"), QStringLiteral("640") }, 1, 0, {} },
        { "Qt alone, the demo's widgets", QStringLiteral(TYPICAL_WINDOW), {}, 1, 0, {} },
        { "demo shop (960x640)", QStringLiteral(VELMORA_LOADER), { QStringLiteral(SHOP_APPLICATION) }, 1, 1.5, {} },
        { "  against the 640x480 window", {}, {}, 0, 1.5, {} },
        { "  against Qt alone", {}, {}, 2, 1.10, {} },
        { "200 forms x 20 controls", QStringLiteral(VELMORA_LOADER), { large }, 0, 3.0, {} },
    };
    // Warm the file cache once, then interleave the cases.
    for (Case& c : cases)
        if (!c.program.isEmpty())
            timeToShown(c.program, c.args);
    for (int i = 0; i < runs; ++i)
        for (Case& c : cases) {
            if (c.program.isEmpty())
                continue;
            const double t = timeToShown(c.program, c.args);
            if (t < 0) {
                std::fprintf(stderr, "%s: no main form within 30 s\n", c.name);
                return 1;
            }
            c.times.push_back(t);
        }
    cases[4].times = cases[5].times = cases[3].times;
    std::printf("%-30s %10s %8s %8s\n", "start-up to main form painted", "median ms", "ratio", "goal");
    for (const Case& c : cases) {
        const double m = median(c.times);
        const double ratio = m / median(cases[size_t(c.yardstick)].times);
        if (c.goal > 0)
            std::printf("%-30s %10.1f %7.2fx %7.2fx %s\n", c.name, m, ratio, c.goal, ratio <= c.goal ? "met" : "not met");
        else
            std::printf("%-30s %10.1f %7.2fx\n", c.name, m, ratio);
    }
    vmo::kx::DoneKXItems();
    return 0;
}
