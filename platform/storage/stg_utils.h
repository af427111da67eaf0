#pragma once
// The StgUtils unit: opening and creating application files and the path-based element
// operations of the project model. Results are HRESULTs (0 success) unless noted.

#include "platform/storage/storage.h"

namespace vmo::StgUtils {

using stg::StoragePtr;

// Opens the file read-write with exclusive sharing; failing that, read-only.
HRESULT OpenRootStorage(const QString& fileName, StoragePtr& storage);

enum class IfExists { Replace, Fail };
// Creates the file read-write, exclusive. An existing file is replaced (when the new one is
// committed) or, with IfExists::Fail, refused with STG_E_FILEALREADYEXISTS.
HRESULT CreateRootStorage(const QString& fileName, StoragePtr& storage, IfExists ifExists = IfExists::Replace);

// The root class id of a file opened read-only; raises OleError when it cannot be opened.
Guid GetRootGUID(const QString& fileName);
// The same without raising.
HRESULT GetRootGUID(const QString& fileName, Guid& clsid);

// Paths are backslash-separated lists of sub-storage names below `storage`; an empty path is
// `storage` itself. Every storage opened on the way is released before returning.

// Renames element oldName of the storage at `path`; the error of a path element that cannot
// be opened is returned like any other.
HRESULT Rename(const StoragePtr& storage, const QString& path, const QString& oldName, const QString& newName);
// Destroys element `name` of the storage at `path` and returns that result; a path element
// that cannot be opened raises OleError.
HRESULT Delete(const StoragePtr& storage, const QString& path, const QString& name);
// Moves (moveIt) or copies element oldName of the storage at srcPath into the storage at
// dstPath as newName. Both paths are opened from their longest common leading part
// (compared ignoring case, whole elements), so no storage is opened twice. Errors raise
// OleError; returns 0.
HRESULT Move(const StoragePtr& storage, const QString& srcPath, const QString& dstPath, const QString& oldName,
    const QString& newName, bool moveIt);

} // namespace vmo::StgUtils
