#pragma once
// The environment's run-time packages: Tools > "&Пакеты / ActiveX" (the packages dialog) and
// the environment's own package configuration, the section [Packages] of its INI file: the
// user's copy (beside the settings) is read at start over the installed one, and written when
// the environment closes.

namespace vmo::ide {

class TIDEForm;

void installPackages(TIDEForm& form);

} // namespace vmo::ide
