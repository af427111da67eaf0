#pragma once
// The QApplication and the registered classes every test of this folder needs.

#include "platform/vcl/application.h"
#include "platform/vcl/binding_types.h"

#include <QApplication>

#include <gtest/gtest.h>

namespace vmo::vcl::test {

class AppEnvironment : public ::testing::Environment {
public:
    void SetUp() override;
    void TearDown() override;

private:
    QApplication* m_app = nullptr;
};

// Runs posted events and deferred deletions.
void processPosted();

// A variant holding an object, as scripts pass them.
Variant objectValue(QObject* o);

} // namespace vmo::vcl::test
