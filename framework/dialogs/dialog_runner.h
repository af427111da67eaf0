#pragma once
// How the project dialogs run modally. The default shows the dialog (exec); tests install a
// runner that works the dialog through its controls and returns the result, so every
// dialog path runs offscreen without a modal loop.

#include <QDialog>

#include <functional>

namespace vmo::kx {

using DialogRunner = std::function<int(QDialog& dialog)>;

// Installs a runner (an empty one restores exec) and returns the previous one.
DialogRunner setDialogRunner(DialogRunner runner);
// The dialog's result (QDialog::Accepted or Rejected) through the installed runner.
int runDialog(QDialog& dialog);

// Installs a runner for the life of the scope.
class DialogRunnerScope {
public:
    explicit DialogRunnerScope(DialogRunner runner) : m_previous(setDialogRunner(std::move(runner))) { }
    ~DialogRunnerScope() { setDialogRunner(std::move(m_previous)); }
    DialogRunnerScope(const DialogRunnerScope&) = delete;
    DialogRunnerScope& operator=(const DialogRunnerScope&) = delete;

private:
    DialogRunner m_previous;
};

} // namespace vmo::kx
