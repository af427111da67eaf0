/*
 * Loads one file's version information in the constructor and answers from the stored result
 * afterwards. The constructor checks in turn that the information can be read, that it names a
 * language and that it has a fixed part, and throws at the first check that fails. An object that
 * exists therefore has its translation, fixed part and flags filled in, and the getters rely on
 * that without checking again.
 */
#include "framework/update/ver_info_res.h"

namespace vmo::kx {

TVerInfoRes::TVerInfoRes(const QString& fileName)
    : m_info(VersionInfo::fromFile(fileName))
{
    switch (m_info.status()) {
    case VersionInfo::Status::Ok:
        break;
    case VersionInfo::Status::NoVersionInfo:
        throw ENoVerInfoError(QStringLiteral("No Version Info Available."));
    case VersionInfo::Status::CannotRead:
        throw EVerInfoError(QStringLiteral("Cannot obtain version info."));
    }
    QByteArray bytes;
    if (!m_info.queryValue(QStringLiteral("\\VarFileInfo\\Translation"), bytes) || bytes.size() < 4)
        throw EVerInfoError(QStringLiteral("No language info."));
    // The size check has to come first: a translation is a pair of 16-bit words, so fewer than 4
    // bytes hold no first entry to take.
    const VersionInfo::Translation first = m_info.translations().front();
    // Language 0x409 with code page 0x4E4 becomes 040904e4. Each half is padded to four digits,
    // because the result is the table's name in the string queries.
    m_translation = QStringLiteral("%1%2")
                        .arg(first.language, 4, 16, QLatin1Char('0'))
                        .arg(first.codePage, 4, 16, QLatin1Char('0'));
    // 52 bytes are the fixed part's thirteen 32-bit fields. fixed() is tested here because the
    // next statement dereferences it.
    if (!m_info.queryValue(QStringLiteral("\\"), bytes) || bytes.size() < 52 || !m_info.fixed())
        throw eNoFixeVerInfo(QStringLiteral("No fixed file info"));
    m_fixed = *m_info.fixed();
    m_flags = fileFlagsText(m_fixed.fileFlags, m_fixed.fileFlagsMask);
}

QString TVerInfoRes::keyName(TVerInfoType key)
{
    // Indexed by the enumerator's value, so the order must match TVerInfoType: viProductName is 7
    // and picks ProductName.
    static const char* const names[]
        = { "CompanyName", "FileDescription", "FileVersion", "InternalName", "LegalCopyright",
              "LegalTrademarks", "OriginalFilename", "ProductName", "ProductVersion", "Comments" };
    return QString::fromLatin1(names[int(key)]);
}

QString TVerInfoRes::GetPreDefKeyString(TVerInfoType key) const
{
    return GetUserDefKeyString(keyName(key));
}

QString TVerInfoRes::GetUserDefKeyString(const QString& name) const
{
    QByteArray bytes;
    if (!m_info.queryValue(QStringLiteral("\\StringFileInfo\\%1\\%2").arg(m_translation, name), bytes))
        return QString();
    return QString::fromUtf8(bytes);
}

QString TVerInfoRes::GetFileVersion() const
{
    return VersionInfo::versionText(m_fixed.fileVersionMS, m_fixed.fileVersionLS);
}

QString TVerInfoRes::GetProductVersion() const
{
    return VersionInfo::versionText(m_fixed.productVersionMS, m_fixed.productVersionLS);
}

QString TVerInfoRes::GetProductName() const
{
    return GetPreDefKeyString(TVerInfoType::viProductName);
}

QString TVerInfoRes::GetFileOS() const
{
    return fileOSText(m_fixed.fileOS);
}

QString TVerInfoRes::fileOSText(uint32_t fileOS)
{
    static const struct {
        uint32_t os;
        const char* text;
    } table[] = {
        { 0x1, "Designed for 16-bit Windows" },
        { 0x2, "Designed for 16-bit PM" },
        { 0x3, "Designed for 32-bit PM" },
        { 0x4, "Designed for 32-bit Windows" },
        { 0x10000, "Designed for MS-DOS" },
        { 0x10001, "Designed for 16-bit Windows, running on MS-DOS" },
        { 0x10004, "Designed for Win32 API, running on MS-DOS" },
        { 0x20000, "Designed for 16-bit OS/2" },
        { 0x20002, "Designed for 16-bit PM, running on 16-bit OS/2" },
        { 0x30000, "Designed for 32-bit OS/2" },
        { 0x30003, "Designed for 32-bit PM, running on 32-bit OS/2" },
        { 0x40000, "Designed for Windows NT" },
        { 0x40004, "Designed for Win32 API, running on Windows/NT" },
    };
    // Whole values are compared, not bits: 0x10004 has a row of its own, while 0x10002 matches
    // none and gives "Unknown".
    for (const auto& row : table)
        if (row.os == fileOS)
            return QString::fromLatin1(row.text);
    return QStringLiteral("Unknown");
}

QStringList TVerInfoRes::fileFlagsText(uint32_t flags, uint32_t mask)
{
    static const struct {
        uint32_t flag;
        const char* text;
    } order[] = {
        { VS_FF_PRERELEASE, "Pre-release" },
        { VS_FF_PRIVATEBUILD, "Private build" },
        { VS_FF_SPECIALBUILD, "Special build" },
        { VS_FF_DEBUG, "Debug" },
    };
    QStringList out;
    // With debug and pre-release set but just debug in the mask, the result is "Debug" alone. The
    // texts come in the table's order.
    for (const auto& row : order)
        if (flags & mask & row.flag)
            out << QString::fromLatin1(row.text);
    return out;
}

} // namespace vmo::kx
