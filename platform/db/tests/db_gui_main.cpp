// Test entry of the view tests: the private engine root first, then an offscreen
// application (models, views and controls need one).

#include "platform/db/register_db.h"
#include "platform/db/testing/firebird_sandbox.h"

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    vmo::db::testing::EmbeddedSandbox::instance();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    vmo::db::registerDbClasses();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
