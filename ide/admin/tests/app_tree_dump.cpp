// Prints the item tree of an application file as the project model reads it, one line per
// item: indentation, caption, [kind key], script name. The administrator's tests read files
// back with it in a process of its own, so nothing the environment kept in memory counts.

#include "framework/project/item_factory.h"
#include "framework/project/kx_app.h"
#include "framework/project/project_item.h"
#include "framework/project/projects.h"
#include "framework/run/kx_std_run.h"
#include "framework/run/project_open.h"

#include "platform/vcl/application.h"

#include <QApplication>

#include <cstdio>

namespace {

void dump(vmo::kx::TProjectItem* item, int depth)
{
    const QString line = QString(depth * 2, u' ') + item->Caption + QStringLiteral(" [")
        + (item->Factory ? item->Factory->Key : QString()) + QStringLiteral("] ") + item->Name;
    std::printf("%s\n", line.toUtf8().constData());
    for (const auto& child : item->Children())
        dump(child.get(), depth + 1);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: app_tree_dump <application file>\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int rc = 0;
    try {
        vmo::kx::InitKXAppUnit();
        vmo::kx::InitKXRun();
        vmo::kx::TRootItem* root = vmo::kx::LoadProject(QString::fromLocal8Bit(argv[1]));
        if (!root) {
            std::fprintf(stderr, "no such file\n");
            rc = 1;
        } else {
            dump(root, 0);
            root->GetRoot()->Unlock();
        }
        vmo::kx::CloseProjects();
        vmo::kx::DoneKXRun();
        vmo::kx::DoneKXAppUnit();
        vmo::vcl::Application::shutdown();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        rc = 1;
    }
    return rc;
}
