#pragma once
// Projects: the open roots in opening order, and their one owner. A root leaves the list when
// it is freed: closing a root frees it through here, never twice.

#include "framework/project/root_item.h"

#include <memory>
#include <vector>

namespace vmo::kx {

class TProjects {
public:
    TProjects() = default;
    ~TProjects();
    TProjects(const TProjects&) = delete;
    TProjects& operator=(const TProjects&) = delete;

    int count() const { return int(m_roots.size()); }
    TRootItem* at(int index) const; // null outside 0 .. count-1
    int indexOf(const TProjectItem* root) const;
    bool contains(const TProjectItem* root) const { return indexOf(root) >= 0; }

    // Takes ownership and appends; returns the root.
    TRootItem* adopt(std::unique_ptr<TRootItem> root);
    // Frees a listed root (nothing when it is not listed).
    void free(TProjectItem* root);
    // Unlists a root without freeing it.
    std::unique_ptr<TRootItem> take(TProjectItem* root);
    // Unlists a root that is being destroyed by someone else (never frees it).
    void forget(TProjectItem* root);

private:
    std::vector<std::unique_ptr<TRootItem>> m_roots;
};

TProjects& Projects();

// A new root object of the kind with that GUID, listed in Projects; raises
// "Незарегистрированный тип приложения" for an unregistered or non-root GUID.
TRootItem* CreateProject(const Guid& classId);

// Opens an application file as a new root: the kind from the file's root class id, the
// manager's hooks, the attributes and the item tree; forms and scripts are not loaded.
// Raises OleError or rtti::Error when the file cannot be opened or read; a root that failed
// to open is unlisted and freed.
TRootItem* OpenRootItem(const QString& fileName);

// "Незарегистрированный тип приложения"
QString unregisteredKindText();

// Closes every open root, last first, by ImplicitClose, and frees those still listed;
// errors of single roots are dropped.
void CloseProjects();
// Frees Projects itself (unit end); Projects() makes a new one when asked again.
void FreeProjects();

} // namespace vmo::kx
