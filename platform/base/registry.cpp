/*
 * Maps registry calls onto an IniFile chosen by the root, with sections for key paths and entries
 * for values. OpenKey or OpenKeyReadOnly sets m_path and m_open, and the value methods work on
 * that path; without an open key, reads find nothing and writes throw. Writing also needs a key
 * that was not opened read-only. Key names pass through resolve(), so relative ones start at the
 * open key. An IniFileError from a change is caught here and becomes a RegistryError or false.
 */
#include "platform/base/registry.h"

#include "platform/base/numbers.h"
#include "platform/base/paths.h"

namespace vmo {

namespace {

// Gives one spelling to paths that mean the same key, since they are used as section names:
// "/Software//App/" becomes "Software\App".
QString normalise(QString path)
{
    path.replace(u'/', u'\\');
    // Repeated, since one pass over four backslashes still leaves two.
    while (path.contains(QStringLiteral("\\\\")))
        path.replace(QStringLiteral("\\\\"), QStringLiteral("\\"));
    while (path.startsWith(u'\\'))
        path.remove(0, 1);
    while (path.endsWith(u'\\'))
        path.chop(1);
    return path.trimmed();
}

std::string quoted(const char* what, const QString& name)
{
    return std::string(what) + " '" + name.toStdString() + "'";
}

} // namespace

Registry::Registry() = default;

Registry::Registry(HKEY root)
    : m_root(root)
{
}

void Registry::SetRootKey(HKEY root)
{
    CloseKey();
    m_root = root;
    m_file.reset();
}

QString Registry::fileForRoot(HKEY root)
{
    switch (root) {
    case HKEY_LOCAL_MACHINE: return Paths::sysconfDir() + QStringLiteral("/registry.conf");
    case HKEY_CURRENT_USER: return Paths::configHome() + QStringLiteral("/velmora/registry.conf");
    default: return QString();
    }
}

IniFile* Registry::file() const
{
    const QString name = fileForRoot(m_root);
    if (name.isEmpty())
        return nullptr;
    // The object is made at first use and kept while the name stays the same; the name is worked
    // out at each call, so a changed path replaces it.
    if (!m_file || m_file->fileName() != name)
        m_file = std::make_unique<IniFile>(name);
    return m_file.get();
}

QString Registry::resolve(const QString& key) const
{
    QString k = key;
    k.replace(u'/', u'\\');
    // With "Software\App" open, "Win/Main" gives "Software\App\Win\Main", while "/Win" counts as
    // absolute and gives "Win".
    if (k.startsWith(u'\\') || !m_open || m_path.isEmpty())
        return normalise(k);
    return normalise(m_path + u'\\' + k);
}

QString Registry::valueKey(const QString& name) { return name.isEmpty() ? QStringLiteral("@") : name; }

bool Registry::keyExistsAbsolute(const QString& path) const
{
    IniFile* f = file();
    if (!f)
        return false;
    // The empty path is the root itself, which exists even when the file has no sections.
    if (path.isEmpty())
        return true;
    if (f->SectionExists(path))
        return true;
    // A key exists when a key below it does.
    const QString prefix = path + u'\\';
    for (const QString& s : f->ReadSections())
        if (s.startsWith(prefix, Qt::CaseInsensitive))
            return true;
    return false;
}

bool Registry::OpenKey(const QString& key, bool create)
{
    IniFile* f = file();
    if (!f)
        return false;
    const QString path = resolve(key);
    if (!keyExistsAbsolute(path)) {
        if (!create)
            return false;
        try {
            f->WriteSection(path, {});
        } catch (const IniFileError&) {
            return false;
        }
    }
    // The members change only after every check has passed, so a failed open leaves the earlier
    // key open.
    m_path = path;
    m_open = true;
    m_readOnly = false;
    return true;
}

bool Registry::OpenKeyReadOnly(const QString& key)
{
    if (!file())
        return false;
    const QString path = resolve(key);
    if (!keyExistsAbsolute(path))
        return false;
    m_path = path;
    m_open = true;
    m_readOnly = true;
    return true;
}

void Registry::CloseKey()
{
    m_path.clear();
    m_open = false;
    m_readOnly = false;
}

bool Registry::KeyExists(const QString& key) const { return keyExistsAbsolute(resolve(key)); }

bool Registry::ValueExists(const QString& name) const
{
    IniFile* f = file();
    return f && m_open && f->ValueExists(m_path, valueKey(name));
}

QString Registry::ReadString(const QString& name) const
{
    IniFile* f = file();
    if (!f || !m_open)
        return QString();
    return f->ReadString(m_path, valueKey(name));
}

void Registry::WriteString(const QString& name, const QString& value)
{
    IniFile* f = file();
    if (!f || !m_open || m_readOnly)
        throw RegistryError(quoted("Failed to set data for", name));
    try {
        f->WriteString(m_path, valueKey(name), value);
    } catch (const IniFileError&) {
        throw RegistryError(quoted("Failed to set data for", name));
    }
}

int Registry::ReadInteger(const QString& name) const
{
    // ReadString gives an empty text for a missing value, so absence is tested first to keep the
    // two errors apart.
    if (!ValueExists(name))
        throw RegistryError(quoted("Failed to get data for", name));
    int64_t v = 0;
    // Accepts the signed and unsigned 32-bit ranges together: 4294967295 passes and returns as -1,
    // 4294967296 throws.
    if (!parseInteger(ReadString(name), v) || v < INT32_MIN || v > UINT32_MAX)
        throw RegistryError(quoted("Invalid data type for", name));
    return int(uint32_t(v)); // DWORD values above INT_MAX read as negative integers
}

void Registry::WriteInteger(const QString& name, int value) { WriteString(name, QString::number(value)); }

bool Registry::DeleteValue(const QString& name)
{
    IniFile* f = file();
    if (!f || !m_open || m_readOnly || !f->ValueExists(m_path, valueKey(name)))
        return false;
    try {
        f->DeleteKey(m_path, valueKey(name));
    } catch (const IniFileError&) {
        return false;
    }
    return true;
}

bool Registry::DeleteKey(const QString& key)
{
    IniFile* f = file();
    const QString path = resolve(key);
    if (!f || path.isEmpty() || !keyExistsAbsolute(path))
        return false;
    try {
        // Saving is held back during the loop, so the whole branch goes in one update of the file.
        f->setAutoSave(false);
        // The trailing backslash keeps siblings apart: deleting "A\B" takes "A\B\C" with it but
        // not "A\BC".
        const QString prefix = path + u'\\';
        for (const QString& s : f->ReadSections())
            if (s.compare(path, Qt::CaseInsensitive) == 0 || s.startsWith(prefix, Qt::CaseInsensitive))
                f->EraseSection(s);
        f->setAutoSave(true);
        f->UpdateFile();
    } catch (const IniFileError&) {
        f->setAutoSave(true);
        m_file.reset(); // drop the unsaved change
        return false;
    }
    // An open key inside the deleted branch is closed, so that later calls do not work on a path
    // that is gone.
    if (m_open && (m_path.compare(path, Qt::CaseInsensitive) == 0 || m_path.startsWith(path + u'\\', Qt::CaseInsensitive)))
        CloseKey();
    return true;
}

QStringList Registry::GetValueNames() const
{
    IniFile* f = file();
    if (!f || !m_open)
        return {};
    QStringList names = f->ReadSection(m_path);
    // Undoes valueKey(): callers see the default value under the empty name they would pass to
    // read it.
    for (QString& n : names)
        if (n == u"@")
            n.clear();
    return names;
}

QStringList Registry::GetKeyNames() const
{
    IniFile* f = file();
    if (!f)
        return {};
    // With no key open the prefix is empty, and the top-level keys are listed.
    const QString prefix = m_open && !m_path.isEmpty() ? m_path + u'\\' : QString();
    QStringList out;
    for (const QString& s : f->ReadSections()) {
        if (!s.startsWith(prefix, Qt::CaseInsensitive) || s.size() == prefix.size())
            continue;
        // Below "Software\", the section "Software\App\Win" gives "App"; further sections under
        // App, in whatever case, add nothing.
        const QString child = s.mid(prefix.size()).section(u'\\', 0, 0);
        if (!child.isEmpty() && !out.contains(child, Qt::CaseInsensitive))
            out << child;
    }
    return out;
}

} // namespace vmo
