#pragma once
// What the runtime asks of its host besides dialogs (those go through the process's
// Prompter, platform/base/prompter.h, so tests answer them): the factory behind
// CreateOleObject, which the automation bridge sets.

#include "platform/base/variant.h"

#include <functional>
#include <memory>

namespace vmo::script {

using OleFactory = std::function<Variant(const QString& progId)>;
void setOleFactory(OleFactory factory);
// Raises "Class not registered" while no factory is set or the factory gives nothing.
Variant createOleObject(const QString& progId);

} // namespace vmo::script
