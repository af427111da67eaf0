/*
 * Keeps the open application roots in one process-wide list that owns them, and creates, opens and
 * closes roots through it. OpenRootItem reads the class id from the file, CreateProject turns it
 * into a listed root through the item factory, and the root then loads its own attributes and
 * children. Freeing works from either side: free unlists a root before destroying it, and a root
 * destroyed elsewhere unlists itself through forget.
 */
#include "framework/project/projects.h"

#include "framework/project/item_factory.h"
#include "framework/project/item_operation.h"

#include "platform/rtti/dispatch.h"
#include "platform/storage/stg_utils.h"

#include <QCoreApplication>
#include <QPointer>

namespace vmo::kx {

namespace {
TProjects* g_projects = nullptr;
}

TProjects& Projects()
{
    if (!g_projects)
        g_projects = new TProjects();
    return *g_projects;
}

void FreeProjects()
{
    // The pointer is cleared only after the delete: root destructors call Projects() while the
    // list is being torn down, and must find this list instead of creating a new one.
    delete g_projects;
    g_projects = nullptr;
}

TProjects::~TProjects()
{
    while (!m_roots.empty())
        free(m_roots.back().get());
}

TRootItem* TProjects::at(int index) const
{
    return index >= 0 && index < count() ? m_roots[size_t(index)].get() : nullptr;
}

int TProjects::indexOf(const TProjectItem* root) const
{
    for (size_t i = 0; i < m_roots.size(); ++i)
        if (m_roots[i].get() == root)
            return int(i);
    return -1;
}

TRootItem* TProjects::adopt(std::unique_ptr<TRootItem> root)
{
    TRootItem* raw = root.get();
    m_roots.push_back(std::move(root));
    return raw;
}

std::unique_ptr<TRootItem> TProjects::take(TProjectItem* root)
{
    const int i = indexOf(root);
    if (i < 0)
        return nullptr;
    std::unique_ptr<TRootItem> out = std::move(m_roots[size_t(i)]);
    m_roots.erase(m_roots.begin() + i);
    return out;
}

void TProjects::free(TProjectItem* root)
{
    // take has removed the entry before the reset destroys the root, so the forget call in the
    // root's destructor finds nothing to unlist.
    take(root).reset();
}

void TProjects::forget(TProjectItem* root)
{
    if (std::unique_ptr<TRootItem> listed = take(root))
        (void)listed.release(); // its destructor is running already
}

QString unregisteredKindText()
{
    return QCoreApplication::translate("vmo::kx::Projects", "Незарегистрированный тип приложения");
}

TRootItem* CreateProject(const Guid& classId)
{
    TItemFactory* factory = ProjectItemManager().GetItemFactory(classId);
    if (!factory || !factory->GetIsRoot())
        throw rtti::Error(unregisteredKindText());
    std::unique_ptr<TProjectItem> item = factory->CreateItem();
    // The GetIsRoot check above is what justifies this unchecked downcast.
    std::unique_ptr<TRootItem> root(static_cast<TRootItem*>(item.release()));
    return Projects().adopt(std::move(root));
}

TRootItem* OpenRootItem(const QString& fileName)
{
    Guid classId;
    const HRESULT hr = StgUtils::GetRootGUID(fileName, classId);
    if (Failed(hr))
        throw OleError(hr, fileErrorMessage(hr, fileName));
    TRootItem* root = CreateProject(classId);
    try {
        ItemOperation op;
        // Must come before LoadAttributes, because the root opens its storage by this name.
        root->FileName = fileName;
        root->copyHooksFrom(ProjectItemManager());
        HRESULT r = root->LoadAttributes();
        if (Succeeded(r))
            r = root->CreateChildren();
        // Unlock runs even after a failed load, and its result counts only when the load itself
        // succeeded.
        const HRESULT unlocked = root->Unlock();
        if (Succeeded(r))
            r = unlocked;
        r = op.finish(r);
        if (Failed(r))
            throw OleError(r, fileErrorMessage(r, fileName));
    } catch (...) {
        // A root that failed to open is not left in the list.
        root->Storage.reset();
        Projects().free(root);
        throw;
    }
    return root;
}

void CloseProjects()
{
    // Closing a root can destroy it and shrink the list, so the loop walks a snapshot whose
    // pointers turn null when their root goes.
    std::vector<QPointer<TRootItem>> roots;
    for (int i = 0; i < Projects().count(); ++i)
        roots.emplace_back(Projects().at(i));
    for (auto it = roots.rbegin(); it != roots.rend(); ++it) {
        try {
            if (*it)
                (*it)->ImplicitClose();
        } catch (...) {
        }
        // A loaded root frees itself when it unloads; only the others are freed here.
        try {
            if (*it && Projects().contains(it->data()))
                Projects().free(it->data());
        } catch (...) {
        }
    }
}

} // namespace vmo::kx
