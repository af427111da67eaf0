/*
 * Keeps one runner for the whole process in a function-local static, built on first use; runDialog
 * calls it, or exec while it is empty.
 */
#include "framework/dialogs/dialog_runner.h"

namespace vmo::kx {

namespace {
DialogRunner& installed()
{
    static DialogRunner runner;
    return runner;
}
} // namespace

DialogRunner setDialogRunner(DialogRunner runner)
{
    DialogRunner previous = std::move(installed());
    installed() = std::move(runner);
    return previous;
}

int runDialog(QDialog& dialog)
{
    if (const DialogRunner& r = installed())
        return r(dialog);
    return dialog.exec();
}

} // namespace vmo::kx
