/*
 * Offers file-level and path-based operations on top of the storage objects: paths are split and
 * opened step by step, and the storage reached then does the work. Errors leave in two ways, as a
 * returned HRESULT or, where check() is used, as an OleError. The storages opened on the way sit
 * in local pointers, which also release them when an exception is thrown.
 */
#include "platform/storage/stg_utils.h"

#include "platform/storage/cfb_entry.h"

#include <QStringList>

namespace vmo::StgUtils {

using namespace stg;

namespace {

constexpr uint32_t ReadWrite = STGM_READWRITE | STGM_SHARE_EXCLUSIVE;

QStringList splitPath(const QString& path)
{
    // Leading, trailing and doubled backslashes add no elements, and an empty path gives an empty
    // list, for which openPath returns the storage it started from.
    return path.split(u'\\', Qt::SkipEmptyParts);
}

HRESULT openPath(const StoragePtr& from, const QStringList& parts, qsizetype begin, StoragePtr& out)
{
    StoragePtr cur = from;
    for (qsizetype i = begin; i < parts.size(); ++i) {
        StoragePtr next;
        const HRESULT hr = cur->OpenStorage(parts[i], ReadWrite, next);
        if (Failed(hr))
            return hr;
        // This lets go of the storage before it, so of those opened here only the last stays open.
        cur = std::move(next);
    }
    out = std::move(cur);
    return S_OK;
}

void check(HRESULT hr)
{
    if (Failed(hr))
        throw OleError(hr);
}

} // namespace

HRESULT OpenRootStorage(const QString& fileName, StoragePtr& storage)
{
    // Success does not promise write access: after either fallback the storage answers changes
    // with STG_E_ACCESSDENIED.
    HRESULT hr = openRoot(fileName, ReadWrite, storage);
    // Readers may hold it, or it may not be ours to write. The lock wait was spent already.
    if (hr == STG_E_LOCKVIOLATION)
        hr = openRoot(fileName, STGM_READ | STGM_SHARE_EXCLUSIVE, storage, std::chrono::milliseconds(0));
    else if (hr == STG_E_ACCESSDENIED)
        hr = openRoot(fileName, STGM_READ | STGM_SHARE_EXCLUSIVE, storage);
    return hr;
}

HRESULT CreateRootStorage(const QString& fileName, StoragePtr& storage, IfExists ifExists)
{
    return createRoot(fileName, ifExists == IfExists::Replace, storage);
}

HRESULT GetRootGUID(const QString& fileName, Guid& clsid)
{
    StoragePtr root;
    HRESULT hr = openRoot(fileName, STGM_READ | STGM_SHARE_EXCLUSIVE, root);
    if (Failed(hr))
        return hr;
    StatStg stat;
    hr = root->Stat(stat);
    clsid = stat.clsid;
    return hr;
}

Guid GetRootGUID(const QString& fileName)
{
    Guid clsid;
    check(GetRootGUID(fileName, clsid));
    return clsid;
}

HRESULT Rename(const StoragePtr& storage, const QString& path, const QString& oldName, const QString& newName)
{
    StoragePtr target;
    const HRESULT hr = openPath(storage, splitPath(path), 0, target);
    if (Failed(hr))
        return hr;
    return target->RenameElement(oldName, newName);
}

HRESULT Delete(const StoragePtr& storage, const QString& path, const QString& name)
{
    StoragePtr target;
    check(openPath(storage, splitPath(path), 0, target));
    return target->DestroyElement(name);
}

HRESULT Move(const StoragePtr& storage, const QString& srcPath, const QString& dstPath, const QString& oldName,
    const QString& newName, bool moveIt)
{
    const QStringList src = splitPath(srcPath);
    const QStringList dst = splitPath(dstPath);
    // An element that is open cannot be opened again, so walking both paths from the top would
    // fail at the first storage they share. For A\B\C and a\B\D, common becomes 2: A\B is opened
    // once, then C and D from it. With equal paths, from and to are both the shared storage.
    qsizetype common = 0;
    while (common < src.size() && common < dst.size()
        && cfb::compareKeys(cfb::collationKey(src[common]), cfb::collationKey(dst[common])) == 0)
        ++common;
    StoragePtr shared, from, to;
    check(openPath(storage, src.mid(0, common), 0, shared));
    check(openPath(shared, src, common, from));
    check(openPath(shared, dst, common, to));
    check(from->MoveElementTo(oldName, *to, newName, moveIt ? STGMOVE_MOVE : STGMOVE_COPY));
    return S_OK;
}

} // namespace vmo::StgUtils
