#include "platform/vcl/backing_store_pages.h"

#include <QBackingStore>
#include <QImage>
#include <QWidget>

#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace vmo::vcl {

void fillBackingStorePages(QWidget* window)
{
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
    if (!window || !window->isWindow() || !window->isVisible())
        return;
    QBackingStore* store = window->backingStore();
    if (!store)
        return;
    if (store->size() != window->size())
        store->resize(window->size());
    QPaintDevice* device = store->paintDevice();
    if (!device || device->devType() != QInternal::Image)
        return;
    const QImage* image = static_cast<QImage*>(device);
    const auto page = uintptr_t(sysconf(_SC_PAGESIZE));
    const auto lo = reinterpret_cast<uintptr_t>(image->constBits()) & ~(page - 1);
    const auto hi = (reinterpret_cast<uintptr_t>(image->constBits()) + uintptr_t(image->sizeInBytes()) + page - 1) & ~(page - 1);
    if (hi > lo)
        madvise(reinterpret_cast<void*>(lo), hi - lo, MADV_POPULATE_WRITE);
#else
    (void)window;
#endif
}

} // namespace vmo::vcl
