// velmora-classref FOLDER [PACKAGE-FOLDER...]: writes the class reference of everything the
// loader registers, plus the run-time packages found in the given folders (and in the
// installation's package folder).

#include "ide/classref/class_reference.h"

#include "framework/project/kx_app.h"
#include "framework/project/package_loader.h"
#include "framework/run/kx_std_run.h"

#include "platform/rtti/registry.h"
#include "platform/vcl/application.h"

#include <QApplication>
#include <QDir>

#include <cstdio>
#include <exception>

// Loads the packages first and writes the reference afterwards, because only classes already in
// the registry reach the pages. Returns 2 for a missing folder argument, 1 when a caught exception
// ends the run and 0 otherwise; a package that fails to load is printed but does not change the
// code.
int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: velmora-classref FOLDER [PACKAGE-FOLDER...]\n");
        return 2;
    }
    QApplication app(argc, argv);
    int rc = 0;
    try {
        vmo::kx::InitKXAppUnit();
        vmo::kx::InitKXRun();
        // argv[1] is the output folder, so package folders start at index 2, after the
        // installation's own.
        QStringList folders { vmo::kx::PackagesPath() };
        for (int i = 2; i < argc; ++i)
            folders << QString::fromLocal8Bit(argv[i]);
        for (const QString& folder : folders) {
            const QDir dir(folder);
            if (!dir.exists())
                continue;
            vmo::kx::PackageLoader().addTrustedFolder(dir.absolutePath());
            for (const QString& file : dir.entryList({ QStringLiteral("*.so") }, QDir::Files, QDir::Name)) {
                // Caught per package, so one that cannot be loaded is reported and the rest still
                // get their turn.
                try {
                    vmo::kx::PackageLoader().RegisterPackage(dir.absoluteFilePath(file), true);
                } catch (const std::exception& e) {
                    std::fprintf(stderr, "velmora-classref: %s: %s\n", qPrintable(file), e.what());
                }
            }
        }
        const vmo::ide::ReferenceFigures f
            = vmo::ide::writeClassReference(vmo::rtti::Registry::instance(), QString::fromLocal8Bit(argv[1]));
        std::printf("velmora-classref: %d classes, %d members, %d global names\n", f.classes, f.members, f.globals);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "velmora-classref: %s\n", e.what());
        rc = 1;
    }
    // Reached after success and after a caught exception alike; the two Done calls reverse the
    // order of the Init calls.
    vmo::kx::DoneKXRun();
    vmo::kx::DoneKXAppUnit();
    vmo::vcl::Application::shutdown();
    return rc;
}
