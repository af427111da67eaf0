// IniFile parsing and rewriting on arbitrary text, and comma text on arbitrary fields.
#include "platform/base/ini_file.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    vmo::IniFile ini = vmo::IniFile::fromText(text);
    const QStringList sections = ini.ReadSections();
    for (const QString& s : sections) {
        for (const QString& k : ini.ReadSection(s, 16384))
            (void)ini.ReadInteger(s, k, 0);
        (void)ini.ReadSectionValues(s);
    }
    // Rewriting must leave a file that reads back the same.
    try {
        ini.WriteString(QStringLiteral("Fuzz"), QStringLiteral("key"), text.left(64).simplified());
        const vmo::IniFile again = vmo::IniFile::fromText(ini.toText());
        if (again.ReadString(QStringLiteral("Fuzz"), QStringLiteral("key")) != ini.ReadString(QStringLiteral("Fuzz"), QStringLiteral("key")))
            __builtin_trap();
    } catch (const vmo::IniFileError&) {
    }
    const QStringList fields = vmo::fromCommaText(text);
    if (vmo::fromCommaText(vmo::toCommaText(fields)) != fields && !text.contains(QChar(0)))
        __builtin_trap();
    return 0;
}
