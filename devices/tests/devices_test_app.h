#pragma once
// The one application object of the devices test program, made on first use: a widget
// application, since the operator panel's tests share the program.

#include <QApplication>

namespace vmo::devices::test {

inline QCoreApplication* devicesTestApp()
{
    if (QCoreApplication* app = QCoreApplication::instance())
        return app;
    static int argc = 1;
    static char name[] = "devices_tests";
    static char* argv[] = { name, nullptr };
    return new QApplication(argc, argv);
}

} // namespace vmo::devices::test
