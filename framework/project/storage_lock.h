#pragma once
// The storages of an application stay open while a run of calls on its items uses them; a
// StorageLock releases them when it goes out of scope (the root's Unlock, which writes what
// the calls changed), also when a call raises. unlock() releases them early and gives the
// write's result; the root may go during the run (closing frees it), and then nothing is
// left to release.
//
//   StorageLock lock(item);
//   OleCheck(item->Load());
//   ...                       // released here, or at the exception

#include "framework/project/project_item.h"

#include "platform/base/hresult.h"

#include <QPointer>

namespace vmo::kx {

class StorageLock {
public:
    explicit StorageLock(TProjectItem* item) : m_root(item ? item->GetRoot() : nullptr) { }
    // A write that fails here is dropped, as on the way out of an exception; callers that
    // want it call unlock().
    ~StorageLock()
    {
        try {
            unlock();
        } catch (...) {
        }
    }
    StorageLock(const StorageLock&) = delete;
    StorageLock& operator=(const StorageLock&) = delete;

    // Releases now; the result of writing what changed (S_OK when nothing is left).
    HRESULT unlock()
    {
        TProjectItem* root = m_root.data();
        m_root.clear();
        return root ? root->Unlock() : S_OK;
    }

private:
    QPointer<TProjectItem> m_root;
};

} // namespace vmo::kx
