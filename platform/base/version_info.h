#pragma once
// Version information of executables and run-time packages: the ELF section
// ".velmora.verinfo" written by the CMake function velmora_version_info(). The reader takes
// the section from any file without loading or running it, checking every offset.
//
// Section layout (little-endian):
//   0  "VMOVERI\0"            magic
//   8  u16 format version (1)  10 u16 translation count T   12 u32 size of the whole block
//   16 52 bytes fixed file info (13 u32: signature 0xFEEF04BD, structure version, file
//      version MS/LS, product version MS/LS, flag mask, flags, OS, type, subtype, date MS/LS)
//   68 T × (u16 language, u16 code page)
//   then per translation: u32 entry count, entries of (u16 key length, u16 value length,
//   key bytes, value bytes), UTF-8.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace vmo {

struct FixedFileInfo {
    static constexpr uint32_t Signature = 0xFEEF04BD;
    uint32_t signature = 0, strucVersion = 0;
    uint32_t fileVersionMS = 0, fileVersionLS = 0, productVersionMS = 0, productVersionLS = 0;
    uint32_t fileFlagsMask = 0, fileFlags = 0, fileOS = 0, fileType = 0, fileSubtype = 0;
    uint32_t fileDateMS = 0, fileDateLS = 0;
};

// VS_FF_* flags.
enum VersionFlag : uint32_t {
    VS_FF_DEBUG = 0x01,
    VS_FF_PRERELEASE = 0x02,
    VS_FF_PATCHED = 0x04,
    VS_FF_PRIVATEBUILD = 0x08,
    VS_FF_INFOINFERRED = 0x10,
    VS_FF_SPECIALBUILD = 0x20,
};

class VersionInfo {
public:
    enum class Status {
        Ok,
        NoVersionInfo, // not an ELF file, or no section: "No Version Info Available."
        CannotRead,    // unreadable file or a damaged section: "Cannot obtain version info."
    };
    struct Translation {
        uint16_t language = 0;
        uint16_t codePage = 0;
    };

    // Reads the section of an ELF file on disk.
    static VersionInfo fromFile(const QString& fileName);
    // The same from the bytes of a whole ELF file.
    static VersionInfo fromElf(QByteArrayView file);
    // Parses the section's bytes alone.
    static VersionInfo fromSection(QByteArrayView section);

    Status status() const { return m_status; }
    bool isValid() const { return m_status == Status::Ok; }
    // The message that goes with the status (empty when Ok).
    QString errorText() const;

    // VerQueryValue: "\" gives the 52 bytes of the fixed part, "\VarFileInfo\Translation"
    // the (language, code page) pairs, "\StringFileInfo\<lang><cp>\<key>" (eight hexadecimal
    // digits, any letter case) the value's UTF-8 bytes. False when the path names nothing.
    bool queryValue(const QString& path, QByteArray& out) const;
    // The string at "\StringFileInfo\<first translation>\<key>", empty when absent.
    QString stringValue(const QString& key) const;

    const std::optional<FixedFileInfo>& fixed() const { return m_fixed; }
    const std::vector<Translation>& translations() const { return m_translations; }
    // The fixed part's versions as the class library formats them: "a.b" when the low half
    // is 0, "a.b.c" when its low word is 0, else "a.b.c.d".
    static QString versionText(uint32_t ms, uint32_t ls);

    // Builds the section bytes (the CMake helper writes the same layout).
    struct Strings {
        Translation translation { 0x0409, 1252 };
        std::vector<std::pair<QString, QString>> values;
    };
    static QByteArray buildSection(const FixedFileInfo& fixed, const std::vector<Strings>& tables);

private:
    Status m_status = Status::NoVersionInfo;
    std::optional<FixedFileInfo> m_fixed;
    QByteArray m_fixedBytes;
    std::vector<Translation> m_translations;
    std::vector<std::vector<std::pair<QString, QString>>> m_strings; // per translation
};

} // namespace vmo
