// vlap-build DESCRIPTION OUTPUT: writes an application file from a description (see
// app_file_builder.h). Used to assemble example applications at build time.

#include "framework/project/item_factory.h"
#include "framework/testing/app_file_builder.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: vlap-build DESCRIPTION OUTPUT\n");
        return 2;
    }
    try {
        vmo::kx::InitKXItems();
        const auto builder = vmo::kx::testing::AppFileBuilder::fromDescriptionFile(QString::fromLocal8Bit(argv[1]));
        const vmo::HRESULT hr = builder.write(QString::fromLocal8Bit(argv[2]));
        vmo::kx::DoneKXItems();
        if (vmo::Failed(hr)) {
            std::fprintf(stderr, "vlap-build: %s: %s\n", argv[2], qPrintable(vmo::hresultMessage(hr)));
            return 1;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vlap-build: %s: %s\n", argv[1], e.what());
        return 1;
    }
    return 0;
}
