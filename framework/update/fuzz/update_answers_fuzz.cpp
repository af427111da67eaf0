// What the update server hands the engine: SP_SYS answer texts and file URLs. A file name
// taken from a URL must never leave the download folder.

#include "framework/update/sp_sys_protocol.h"
#include "framework/update/update_download.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    for (int n = 0; n < 6; ++n)
        (void)vmo::kx::ExtractWord(text, n);
    const QString name = vmo::kx::updateFileName(text);
    if (!name.isEmpty() && (name.contains(u'/') || name.contains(u'\\') || name == QLatin1String("..") || name == QLatin1String(".")))
        std::abort();
    (void)vmo::kx::isDigestText(text);
    return 0;
}
