#pragma once
// The Windows registry as the class library's TRegistry shows it, kept in INI files:
//   HKEY_LOCAL_MACHINE → $VELMORA_SYSCONFDIR/registry.conf (default /etc/velmora/registry.conf)
//   HKEY_CURRENT_USER  → $XDG_CONFIG_HOME/velmora/registry.conf (default ~/.config/velmora/)
// One section per key path (backslashes kept, case ignored); "@" names a key's default value.
// HKEY_CLASSES_ROOT and other roots are not stored: opening a key there fails.

#include "platform/base/ini_file.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <stdexcept>

namespace vmo {

using HKEY = uint32_t;
constexpr HKEY HKEY_CLASSES_ROOT = 0x80000000;
constexpr HKEY HKEY_CURRENT_USER = 0x80000001;
constexpr HKEY HKEY_LOCAL_MACHINE = 0x80000002;
constexpr HKEY HKEY_USERS = 0x80000003;

// "Failed to get data for 'X'", "Failed to set data for 'X'", "Invalid data type for 'X'".
class RegistryError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Registry {
public:
    Registry(); // RootKey HKEY_CURRENT_USER, as TRegistry
    explicit Registry(HKEY root);

    HKEY RootKey() const { return m_root; }
    void SetRootKey(HKEY root); // closes the open key
    // The INI file behind a root (empty for roots that are not stored).
    static QString fileForRoot(HKEY root);

    // A key starting with "\" is absolute, else relative to the open key. With create, a
    // missing key is made (false when it cannot be written).
    bool OpenKey(const QString& key, bool create);
    bool OpenKeyReadOnly(const QString& key);
    void CloseKey();
    QString CurrentPath() const { return m_path; }
    bool HasOpenKey() const { return m_open; }

    bool KeyExists(const QString& key) const;
    bool ValueExists(const QString& name) const;
    // A missing value reads as "" (as TRegistry does).
    QString ReadString(const QString& name) const;
    void WriteString(const QString& name, const QString& value);
    // A missing value raises "Failed to get data for 'X'", a non-number "Invalid data type for 'X'".
    int ReadInteger(const QString& name) const;
    void WriteInteger(const QString& name, int value);
    bool ReadBool(const QString& name) const { return ReadInteger(name) != 0; }
    void WriteBool(const QString& name, bool value) { WriteInteger(name, value ? 1 : 0); }
    bool DeleteValue(const QString& name);
    // Removes the key and all keys below it.
    bool DeleteKey(const QString& key);
    QStringList GetValueNames() const;
    QStringList GetKeyNames() const; // the keys one level below the open key

private:
    QString resolve(const QString& key) const;
    IniFile* file() const;
    static QString valueKey(const QString& name);
    bool keyExistsAbsolute(const QString& path) const;

    HKEY m_root = HKEY_CURRENT_USER;
    QString m_path;
    bool m_open = false;
    bool m_readOnly = false;
    mutable std::unique_ptr<IniFile> m_file;
};

} // namespace vmo
