/*
 * Brings a visible window's raster buffer to the window's size and hands all of its pixel memory
 * to fillPages.
 */
#include "platform/vcl/backing_store_pages.h"

#include "platform/base/memory_pages.h"

#include <QBackingStore>
#include <QImage>
#include <QWidget>

namespace vmo::vcl {

void fillBackingStorePages(QWidget* window)
{
    if (!window || !window->isWindow() || !window->isVisible())
        return;
    QBackingStore* store = window->backingStore();
    if (!store)
        return;
    if (store->size() != window->size())
        store->resize(window->size());
    QPaintDevice* device = store->paintDevice();
    // The cast below holds for an image device; with another kind nothing is filled.
    if (!device || device->devType() != QInternal::Image)
        return;
    const QImage* image = static_cast<QImage*>(device);
    fillPages(image->constBits(), size_t(image->sizeInBytes()));
}

} // namespace vmo::vcl
