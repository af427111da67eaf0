#pragma once
// What the tests of the running side need: a widget application (offscreen) with the real
// base forms, main form and script interface registered, a temporary folder, answers to
// questions, and helpers that build, open and run small applications.

#include "framework/project/item_factory.h"
#include "framework/project/item_kinds.h"
#include "framework/run/project_open.h"
#include "framework/project/projects.h"
#include "framework/testing/app_file_builder.h"

#include "platform/base/prompter.h"
#include "platform/base/testing/qt_printers.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace vmo::kx::test {

using testing::AppFileBuilder;
using testing::ItemBuilder;

// Runs posted events (deferred releases) and deferred deletions.
void processPosted();

// The lines Debug.Print wrote (the loader's print-out, caught).
QStringList& printed();

class RunTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    QString path(const QString& name) const { return dir.filePath(name); }
    // Writes the application and opens it (not run).
    TRootItem* build(const AppFileBuilder& app, const QString& name = QStringLiteral("app.vlap"));
    // Writes, opens and runs it.
    TRootItem* start(const AppFileBuilder& app, const QString& name = QStringLiteral("app.vlap"));

    QTemporaryDir dir;
    ScriptedPrompter prompter;
    std::unique_ptr<PrompterScope> prompterScope;
};

// A component text with a header line and the given body.
QByteArray formText(const QString& body);

} // namespace vmo::kx::test
