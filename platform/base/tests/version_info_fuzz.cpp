// The version reader on arbitrary bytes, taken both as a whole ELF file and as the section.
#include "platform/base/version_info.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    for (const vmo::VersionInfo& v : { vmo::VersionInfo::fromElf(bytes), vmo::VersionInfo::fromSection(bytes) }) {
        QByteArray out;
        v.queryValue(QStringLiteral("\\"), out);
        v.queryValue(QStringLiteral("\\VarFileInfo\\Translation"), out);
        (void)v.stringValue(QStringLiteral("ProductName"));
        (void)v.stringValue(QStringLiteral("FileVersion"));
    }
    return 0;
}
