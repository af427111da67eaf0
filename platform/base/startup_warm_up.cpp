/*
 * Loads fonts, then image plug-ins, on one thread; a shared future reports the end of the first
 * step.
 */
#include "platform/base/startup_warm_up.h"

#include "platform/base/startup_trace.h"

#include <QFontDatabase>
#include <QImageReader>

namespace vmo {

StartupWarmUp::StartupWarmUp()
{
    std::promise<void> fonts;
    m_fonts = fonts.get_future().share();
    m_thread = std::thread([fonts = std::move(fonts)]() mutable {
        QFontDatabase::families();
        startupMark("fonts read");
        // Releases waiters now, as they need not wait for the plug-ins.
        fonts.set_value();
        QImageReader::supportedImageFormats();
        startupMark("image plug-ins loaded");
    });
}

StartupWarmUp::~StartupWarmUp() { m_thread.join(); }

} // namespace vmo
