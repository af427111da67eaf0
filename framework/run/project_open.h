#pragma once
// Opening, creating and saving whole applications. Open applications are the roots listed
// in Projects (projects.h), in opening order; one file may be open more than once when a
// second instance is asked for.

#include "framework/project/root_item.h"

namespace vmo::kx {

// Opens an application file: null when the name is empty or no such file exists; the root
// that has the same file open already (compared as canonical paths) unless newInstance.
// Otherwise the packages of its side file are merged into the package loader first, then
// the root and its item tree are made; forms and scripts are not loaded. Raises OleError
// (or the unknown-kind error) when the file cannot be opened; nothing stays listed then.
TRootItem* LoadProject(const QString& fileName, bool newInstance = false);

// Creates a new application file of a root kind with its main form and script and a side
// file listing every registered package. An existing file is refused (OleError,
// STG_E_FILEALREADYEXISTS) unless replaceExisting is set; nothing stays listed on failure.
TRootItem* CreateNewProject(const Guid& classId, const QString& fileName, const QString& language, const QString& name,
    const QString& caption, bool replaceExisting = false);

} // namespace vmo::kx
