// The development environment's start-up and the opening of a large application.
//  1. Process start to the main window shown, offscreen, for the minimal Qt window of
//     bench/startup, VelmoraIDE without an application and VelmoraIDE with the 2,000-item
//     application on its command line; the median of the runs and the ratio to the minimal
//     window (goals: within 2.5x without an application, within 3x with 2,000 items).
//  2. Opening the 2,000-item application in a running environment (OpenProjectFile and
//     ShowProject without opening the root item): reading the file, the item tree, the
//     project tree and the caption; median and best (goal: under 300 ms).

#include "bench/common/time_to_line.h"
#include "ide/shell/ide_form.h"

#include "framework/project/item_kinds.h"
#include "framework/project/kx_app.h"
#include "framework/project/projects.h"
#include "framework/run/kx_std_run.h"
#include "framework/run/project_open.h"
#include "framework/testing/app_file_builder.h"

#include "platform/vcl/application.h"

#include <QApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

using vmo::kx::testing::AppFileBuilder;
using vmo::kx::testing::ItemBuilder;

// 40 folders of 25 forms and 24 units, plus the root and the folders: 2,001 items.
bool writeLargeApplication(const QString& file)
{
    AppFileBuilder app(vmo::kx::ITEMID_MAINFORM, QStringLiteral("Large"));
    app.root().title(QStringLiteral("Large")).script(QStringLiteral("begin\nend."));
    for (int f = 0; f < 40; ++f) {
        ItemBuilder& folder = app.root().add(vmo::kx::ITEMID_FOLDER, QStringLiteral("Folder%1").arg(f));
        for (int i = 0; i < 25; ++i)
            folder.add(vmo::kx::ITEMID_FORM, QStringLiteral("Form%1_%2").arg(f).arg(i))
                .script(QStringLiteral("procedure Go;\nbegin\nend;\n\nbegin\nend."));
        for (int i = 0; i < 24; ++i)
            folder.add(vmo::kx::ITEMID_UNIT, QStringLiteral("Unit%1_%2").arg(f).arg(i)).script(QStringLiteral("begin\nend."));
    }
    return vmo::Succeeded(app.write(file));
}

double timeToShown(const QString& program, const QStringList& args, const QString& home)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("VELMORA_QUIT_WHEN_SHOWN"), QStringLiteral("1"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home);
    p.setProcessEnvironment(env);
    return vmo::bench::msUntilLine(p, program, args, QByteArrayLiteral(" shown"));
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? -1 : v[v.size() / 2];
}

double best(const std::vector<double>& v)
{
    return v.empty() ? -1 : *std::min_element(v.begin(), v.end());
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", home.path().toLocal8Bit());
    qputenv("VELMORA_DEBUG_LOG", "0");
    QApplication app(argc, argv);
    vmo::kx::InitKXAppUnit();
    vmo::kx::InitKXRun();
    // `ide_bench --write FILE` only writes the 2,000-item application, for tracing a start-up.
    const bool writeOnly = argc > 2 && qstrcmp(argv[1], "--write") == 0;
    const int runs = !writeOnly && argc > 1 ? std::max(1, atoi(argv[1])) : 9;
    const QString large = writeOnly ? QString::fromLocal8Bit(argv[2]) : home.filePath(QStringLiteral("large.vlap"));
    if (!writeLargeApplication(large)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(large));
        return 1;
    }
    if (writeOnly)
        return 0;

    struct Case {
        const char* name;
        QString program;
        QStringList args;
        double goal; // the largest ratio to the minimal window; 0: none
        std::vector<double> times;
    };
    std::vector<Case> cases = {
        { "minimal Qt window", QStringLiteral(MINIMAL_WINDOW), {}, 0, {} },
        { "VelmoraIDE, no application", QStringLiteral(VELMORA_IDE), {}, 2.5, {} },
        { "VelmoraIDE, 2,000 items", QStringLiteral(VELMORA_IDE), { large }, 3.0, {} },
    };
    for (Case& c : cases)
        timeToShown(c.program, c.args, home.path()); // warm the file cache
    for (int i = 0; i < runs; ++i)
        for (Case& c : cases) {
            const double t = timeToShown(c.program, c.args, home.path());
            if (t < 0) {
                std::fprintf(stderr, "%s: no window within 30 s\n", c.name);
                return 1;
            }
            c.times.push_back(t);
        }
    const double base = median(cases[0].times);
    std::printf("%-30s %10s %8s %8s %6s\n", "start-up to window shown", "median ms", "best ms", "ratio", "goal");
    for (const Case& c : cases) {
        const double m = median(c.times);
        const double ratio = m / base;
        if (c.goal > 0)
            std::printf("%-30s %10.1f %8.1f %7.2fx %5.1fx %s\n", c.name, m, best(c.times), ratio, c.goal,
                ratio <= c.goal ? "met" : "not met");
        else
            std::printf("%-30s %10.1f %8.1f %7.2fx\n", c.name, m, best(c.times), ratio);
    }

    // The project model's part alone: reading the file into the item tree.
    std::vector<double> reading;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer clock;
        clock.start();
        vmo::kx::TRootItem* root = vmo::kx::LoadProject(large, false);
        reading.push_back(double(clock.nsecsElapsed()) / 1e6);
        if (root)
            root->Close();
        vmo::kx::CloseProjects();
        QCoreApplication::processEvents();
    }
    std::printf("%-30s %10.1f %8.1f\n", "reading the file (LoadProject)", median(reading), best(reading));

    std::vector<double> opening;
    {
        vmo::ide::TIDEForm form(home.filePath(QStringLiteral("bench.opt")));
        form.options().OpenRootItem = false;
        form.StartUp({});
        form.show();
        QCoreApplication::processEvents();
        int items = 0;
        for (int i = 0; i < runs; ++i) {
            QElapsedTimer clock;
            clock.start();
            vmo::kx::TRootItem* root = form.OpenProjectFile(large);
            form.ShowProject(root);
            QCoreApplication::processEvents();
            opening.push_back(double(clock.nsecsElapsed()) / 1e6);
            std::function<int(const vmo::kx::TProjectItem*)> count = [&](const vmo::kx::TProjectItem* it) {
                int n = 1;
                for (const auto& c : it->Children())
                    n += count(c.get());
                return n;
            };
            items = count(root);
            form.CloseAllProjects();
            QCoreApplication::processEvents();
        }
        const double m = median(opening);
        std::printf("%-30s %10.1f %8.1f %8s %6s %s  (%d items)\n", "opening in the environment", m, best(opening), "",
            "300ms", m < 300 ? "met" : "not met", items);
        form.FormClose();
    }
    vmo::kx::DoneKXRun();
    vmo::kx::DoneKXAppUnit();
    vmo::vcl::Application::shutdown();
    return 0;
}
