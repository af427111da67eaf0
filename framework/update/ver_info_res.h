#pragma once
// TVerInfoRes (unit VerInfoB): the version information of one file, as the update engine
// reads it (from the ".velmora.verinfo" section, see platform/base/version_info.h): the
// fixed part's versions, target system and flags, and the strings of the first
// translation. A file without usable version information raises.

#include "platform/base/version_info.h"
#include "platform/rtti/dispatch.h"

#include <QStringList>

namespace vmo::kx {

// "No Version Info Available.": the file has none.
class ENoVerInfoError : public rtti::Error {
public:
    explicit ENoVerInfoError(const QString& message)
        : rtti::Error(message, QStringLiteral("ENoVerInfoError"))
    {
    }
};

// "Cannot obtain version info." (unreadable or damaged) or "No language info.".
class EVerInfoError : public rtti::Error {
public:
    explicit EVerInfoError(const QString& message)
        : rtti::Error(message, QStringLiteral("EVerInfoError"))
    {
    }
};

// "No fixed file info": the fixed part is missing.
class eNoFixeVerInfo : public rtti::Error {
public:
    explicit eNoFixeVerInfo(const QString& message)
        : rtti::Error(message, QStringLiteral("eNoFixeVerInfo"))
    {
    }
};

enum class TVerInfoType {
    viCompanyName,
    viFileDescription,
    viFileVersion,
    viInternalName,
    viLegalCopyright,
    viLegalTrademarks,
    viOriginalFilename,
    viProductName,
    viProductVersion,
    viComments,
};

class TVerInfoRes {
public:
    // Reads the file's version information; raises ENoVerInfoError, EVerInfoError or
    // eNoFixeVerInfo.
    explicit TVerInfoRes(const QString& fileName);

    // The string of the key at the first translation; empty when absent.
    QString GetPreDefKeyString(TVerInfoType key) const;
    QString GetUserDefKeyString(const QString& name) const;
    // "a.b", "a.b.c" or "a.b.c.d" of the fixed part.
    QString GetFileVersion() const;
    QString GetProductVersion() const;
    QString GetProductName() const;
    // The target system as text ("Unknown" for a value the table lacks).
    QString GetFileOS() const;
    // The flags both set and valid: "Pre-release", "Private build", "Special build", "Debug".
    const QStringList& FileFlags() const { return m_flags; }

    static QString keyName(TVerInfoType key);
    static QString fileOSText(uint32_t fileOS);
    static QStringList fileFlagsText(uint32_t flags, uint32_t mask);

private:
    VersionInfo m_info;
    FixedFileInfo m_fixed;
    QString m_translation; // "04090000"-like: language and code page, eight hexadecimal digits
    QStringList m_flags;
};

} // namespace vmo::kx
