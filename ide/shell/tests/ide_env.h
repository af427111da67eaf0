#pragma once
// What the main window's tests need: an offscreen widget application with the framework's
// classes and kinds registered, a private configuration folder, a scripted prompter (and
// the guard that fails a test opening a real modal dialog), and helpers that write small
// applications.

#include "ide/shell/ide_form.h"

#include "framework/project/item_kinds.h"
#include "framework/project/projects.h"
#include "framework/testing/app_file_builder.h"

#include "platform/base/modal_dialog_guard.h"
#include "platform/base/prompter.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace vmo::ide::test {

using kx::testing::AppFileBuilder;
using kx::testing::ItemBuilder;

void processEvents();

// A small application: a main form with a script, a form, a unit with a script error, a
// folder with a unit.
AppFileBuilder sampleApp(const QString& title = QStringLiteral("Shop"));

class IdeTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    QString path(const QString& name) const { return dir.filePath(name); }
    QString settingsFile() const { return dir.filePath(QStringLiteral("config/VelmoraIDE.opt")); }
    // Writes an application file; its path.
    QString write(const AppFileBuilder& app, const QString& name = QStringLiteral("app.vlap"));
    // A main window on the test's settings, started with the arguments.
    TIDEForm* startForm(const QStringList& arguments = {});
    // Closes the window as the user would; true when it closed.
    bool closeForm();

    QTemporaryDir dir;
    ScriptedPrompter prompter;
    std::unique_ptr<PrompterScope> prompterScope;
    std::unique_ptr<ModalDialogGuard> guard;
    QStringList modalDialogs;
    std::unique_ptr<TIDEForm> form;
};

} // namespace vmo::ide::test
