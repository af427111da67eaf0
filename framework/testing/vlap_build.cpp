// vlap-build DESCRIPTION OUTPUT: writes an application file from a description (see
// app_file_builder.h), after checking every form against the registered classes and every
// script's syntax. Problems are listed as FILE:LINE: message and nothing is written.

#include "framework/project/item_factory.h"
#include "framework/run/kx_std_run.h"
#include "framework/testing/app_check.h"
#include "framework/testing/app_file_builder.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: vlap-build DESCRIPTION OUTPUT\n");
        return 2;
    }
    // Forms are read to be checked, never shown.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int rc = 0;
    try {
        vmo::kx::InitKXRun();
        const auto builder = vmo::kx::testing::AppFileBuilder::fromDescriptionFile(QString::fromLocal8Bit(argv[1]));
        const vmo::kx::testing::CheckResult check = vmo::kx::testing::checkApplication(builder);
        for (const QString& note : check.notes)
            std::fprintf(stderr, "vlap-build: note: %s\n", qPrintable(note));
        for (const QString& error : check.errors)
            std::fprintf(stderr, "vlap-build: %s\n", qPrintable(error));
        if (!check.errors.isEmpty()) {
            std::fprintf(stderr, "vlap-build: %s not written\n", argv[2]);
            rc = 1;
        } else if (const vmo::HRESULT hr = builder.write(QString::fromLocal8Bit(argv[2])); vmo::Failed(hr)) {
            std::fprintf(stderr, "vlap-build: %s\n", qPrintable(vmo::fileErrorMessage(hr, QString::fromLocal8Bit(argv[2]))));
            rc = 1;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vlap-build: %s: %s\n", argv[1], e.what());
        rc = 1;
    }
    vmo::kx::DoneKXRun();
    return rc;
}
