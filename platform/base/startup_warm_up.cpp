#include "platform/base/startup_warm_up.h"

#include <QFontDatabase>
#include <QImageReader>

namespace vmo {

StartupWarmUp::StartupWarmUp()
    : m_thread([] {
        QFontDatabase::families();
        QImageReader::supportedImageFormats();
    })
{
}

StartupWarmUp::~StartupWarmUp() { m_thread.join(); }

} // namespace vmo
