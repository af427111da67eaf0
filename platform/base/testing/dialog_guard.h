#pragma once
// A ModalDialogGuard that fails the running GoogleTest test for every dialog that would open.

#include "platform/base/modal_dialog_guard.h"

#include <gtest/gtest.h>

namespace vmo::testing {

class FailOnModalDialog : public ModalDialogGuard {
public:
    FailOnModalDialog()
        : ModalDialogGuard([](const QString& what) { ADD_FAILURE() << "a modal dialog would open: " << what.toStdString(); })
    {
    }
};

} // namespace vmo::testing
