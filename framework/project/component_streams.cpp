/*
 * Writes and reads a component as a named stream of an item's storage. Both functions open the
 * storage when the item has none, work inside an ItemOperation and unlock the item before
 * finishing, so an error of the delayed write can still become their result. Saving first refuses
 * names the item uses itself; loading first looks at the text to decide whether the existing
 * components stay.
 */
#include "framework/project/component_streams.h"

#include "framework/project/item_operation.h"
#include "framework/project/project_item.h"

#include "platform/rtti/dispatch.h"
#include "platform/vcl/stream/component_text.h"

namespace vmo::kx {

namespace {

bool isOwnStream(TProjectItem* item, const QString& name)
{
    // "ABOUT" is a component stream of the root by design.
    if (name.compare(QLatin1String("ABOUT"), Qt::CaseInsensitive) == 0)
        return false;
    return item->IsReservedStreamName(name) || item->MetaInfoByName(name);
}


// The first line that is neither blank nor the component-text header decides: "inherited Box:
// TBox" gives true, "object Box: TBox" or an empty text gives false.
bool writtenAsChanges(const QByteArray& text)
{
    for (const QByteArray& raw : text.split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.isEmpty() || line.startsWith("component-text"))
            continue;
        return line.startsWith("inherited ");
    }
    return false;
}

} // namespace

HRESULT SaveComponent(TProjectItem* item, const QString& streamName, vcl::Component* instance)
{
    if (!item || !instance)
        return E_POINTER;
    if (isOwnStream(item, streamName))
        return STG_E_ACCESSDENIED;
    ItemOperation op;
    HRESULT hr = item->Storage ? S_OK : item->OpenStorage();
    QByteArray bytes;
    // Turned into bytes before CreateStream, so that a component that cannot be written leaves the
    // existing stream untouched.
    if (Succeeded(hr)) {
        try {
            bytes = vcl::writeComponent(instance);
        } catch (...) {
            hr = E_FAIL;
        }
    }
    stg::StreamPtr stream;
    if (Succeeded(hr))
        hr = item->Storage->CreateStream(streamName, StgWrite | stg::STGM_CREATE, stream);
    if (Succeeded(hr))
        hr = stream->Write(bytes);
    if (Succeeded(hr))
        hr = stream->Commit();
    // The stream was opened exclusively, so it is let go before the item is unlocked.
    stream.reset();
    const HRESULT unlocked = item->Unlock();
    if (Succeeded(hr))
        hr = unlocked;
    return op.finish(hr);
}

HRESULT LoadComponent(TProjectItem* item, const QString& streamName, vcl::Component* instance, QString* error)
{
    if (!item || !instance)
        return E_POINTER;
    ItemOperation op;
    HRESULT hr = S_OK;
    QByteArray bytes;
    const bool open = Succeeded(item->Storage ? S_OK : item->OpenStorage()) && Succeeded(readStream(item->Storage, streamName, bytes));
    if (open) {
        // A stream written as changes to what the class builds ("inherited" root) keeps the
        // class-built components; a whole stream replaces them.
        if (!writtenAsChanges(bytes))
            instance->destroyComponents();
        try {
            vcl::readComponent(bytes, instance);
        } catch (...) {
            hr = STG_E_DOCFILECORRUPT;
            if (error)
                *error = exceptionMessage(std::current_exception());
        }
    }
    item->Unlock();
    return op.finish(hr);
}

} // namespace vmo::kx
