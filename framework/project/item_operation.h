#pragma once
// One operation of the project model on the storage: files opened while it lasts are
// written once, at the end of the outermost operation, and that write's error becomes the
// operation's result. Internal to the framework.

#include "platform/storage/storage.h"
#include "platform/vcl/application.h"

#include <exception>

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

// The whole content of a stream, opened read-only.
inline HRESULT readStream(const stg::StoragePtr& storage, const QString& name, QByteArray& bytes)
{
    stg::StreamPtr stream;
    HRESULT hr = storage->OpenStream(name, StgRead, stream);
    if (Succeeded(hr))
        hr = stream->ReadAll(bytes);
    return hr;
}

// The message of an exception, as the exception handler would show it.
inline QString exceptionMessage(std::exception_ptr e)
{
    QString message, className;
    vcl::Application::describe(e, message, className);
    return message;
}

} // namespace vmo::kx
