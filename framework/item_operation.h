#pragma once
// One operation of the project model on the storage: files opened while it lasts are
// written once, at the end of the outermost operation, and that write's error becomes the
// operation's result. Internal to the framework.

#include "platform/storage/storage.h"

namespace vmo::kx {

class ItemOperation {
public:
    ItemOperation() = default;
    ItemOperation(const ItemOperation&) = delete;
    ItemOperation& operator=(const ItemOperation&) = delete;

    // The result of the operation: its own error first, else the error of the write.
    HRESULT finish(HRESULT result)
    {
        const HRESULT written = m_op.end();
        return Failed(result) ? result : (Failed(written) ? written : result);
    }

private:
    stg::StorageOperation m_op;
};

// Access modes of the project model: everything is opened exclusively.
constexpr uint32_t StgReadWrite = stg::STGM_READWRITE | stg::STGM_SHARE_EXCLUSIVE;
constexpr uint32_t StgRead = stg::STGM_READ | stg::STGM_SHARE_EXCLUSIVE;
constexpr uint32_t StgWrite = stg::STGM_WRITE | stg::STGM_SHARE_EXCLUSIVE;

} // namespace vmo::kx
