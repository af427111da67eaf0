// vlap-build [--package FILE]... DESCRIPTION OUTPUT: writes an application file from a
// description (see app_file_builder.h), after checking every form against the registered
// classes and every script's syntax. Problems are listed as FILE:LINE: message and nothing is
// written. --package loads a run-time package first, so forms that hold its components are
// checked against its classes (its folder is trusted for this run: the caller named it).

#include "framework/project/item_factory.h"
#include "framework/run/kx_std_run.h"
#include "framework/testing/app_check.h"
#include "framework/testing/app_file_builder.h"

#include "platform/vcl/package_loader.h"

#include <QApplication>
#include <QFileInfo>
#include <QStringList>

#include <cstdio>
#include <string_view>

int main(int argc, char** argv)
{
    QStringList packages;
    int first = 1;
    while (first + 1 < argc && std::string_view(argv[first]) == "--package") {
        packages << QString::fromLocal8Bit(argv[first + 1]);
        first += 2;
    }
    if (argc - first != 2) {
        std::fprintf(stderr, "usage: vlap-build [--package FILE]... DESCRIPTION OUTPUT\n");
        return 2;
    }
    const char* description = argv[first];
    const char* output = argv[first + 1];
    // Forms are read to be checked, never shown.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int rc = 0;
    try {
        vmo::kx::InitKXRun();
        for (const QString& package : packages) {
            const QFileInfo file(package);
            vmo::vcl::TDCPackageLoader::instance()->addTrustedFolder(file.absolutePath());
            vmo::vcl::TDCPackageLoader::instance()->RegisterPackage(file.absoluteFilePath(), true);
        }
        const auto builder = vmo::kx::testing::AppFileBuilder::fromDescriptionFile(QString::fromLocal8Bit(description));
        const vmo::kx::testing::CheckResult check = vmo::kx::testing::checkApplication(builder);
        for (const QString& note : check.notes)
            std::fprintf(stderr, "vlap-build: note: %s\n", qPrintable(note));
        for (const QString& error : check.errors)
            std::fprintf(stderr, "vlap-build: %s\n", qPrintable(error));
        if (!check.errors.isEmpty()) {
            std::fprintf(stderr, "vlap-build: %s not written\n", output);
            rc = 1;
        } else if (const vmo::HRESULT hr = builder.write(QString::fromLocal8Bit(output)); vmo::Failed(hr)) {
            std::fprintf(stderr, "vlap-build: %s\n", qPrintable(vmo::fileErrorMessage(hr, QString::fromLocal8Bit(output))));
            rc = 1;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vlap-build: %s: %s\n", description, e.what());
        rc = 1;
    }
    vmo::kx::DoneKXRun();
    return rc;
}
