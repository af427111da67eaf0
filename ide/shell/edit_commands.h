#pragma once
// The common edit commands (copy, cut, delete, paste, redo, select all, undo) act on the
// focused window. A window of the environment that answers them (form designer,
// administrator) implements EditCommandTarget; plain text editors are answered directly.

#include "ide/core/action_table.h"

class QWidget;

namespace vmo::ide {

class EditCommandTarget {
public:
    virtual ~EditCommandTarget() = default;
    // The EditCommand bits it can do now.
    virtual unsigned editCommands() const = 0;
    virtual void runEditCommand(EditCommand command) = 0;
};

// What the focused widget (or the nearest ancestor that is a target) can do now.
unsigned editCommandsOf(QWidget* focus);
// Runs a command on it; false when nothing there answers it.
bool runEditCommand(QWidget* focus, EditCommand command);

} // namespace vmo::ide
