#pragma once
// The parts of the environment the program installs into its main window, before its
// start-up: the administrator, the script editor, the form designer with its inspector and
// palette, the debugger windows. Each part adds one call in ide_parts.cpp and its library to
// VelmoraIDE's target_link_libraries (app/CMakeLists.txt).

namespace vmo::ide {

class TIDEForm;

void installIdeParts(TIDEForm& form);

} // namespace vmo::ide
