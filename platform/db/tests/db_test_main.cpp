// Test entry of the database tests: the private engine root is set up before any test
// touches the client library (the engine reads its environment once).

#include "platform/db/testing/firebird_sandbox.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    vmo::db::testing::EmbeddedSandbox::instance();
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
