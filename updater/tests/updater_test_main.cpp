// Test entry of the updater tests: the database client's private engine root first, then
// an offscreen application for the window.

#include "platform/db/testing/firebird_sandbox.h"

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    vmo::db::testing::EmbeddedSandbox::instance();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
