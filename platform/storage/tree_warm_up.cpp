#include "platform/storage/tree_warm_up.h"

#include "platform/storage/storage.h"

namespace vmo::stg {

TreeWarmUp::TreeWarmUp(const QString& fileName)
{
    if (fileName.isEmpty())
        return;
    m_thread = std::jthread([fileName] {
        // Released unchanged, the root leaves its parsed tree in the cache. Held elsewhere,
        // the file is not waited for: the open that follows waits if it must.
        StoragePtr root;
        openRoot(fileName, STGM_READ, root, std::chrono::milliseconds(0));
    });
}

void TreeWarmUp::wait()
{
    if (m_thread.joinable())
        m_thread.join();
}

} // namespace vmo::stg
