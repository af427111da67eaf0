/*
 * Works out file system locations from the running executable, environment variables and the
 * machine registry file. Most lookups are a chain in which the first usable source wins and a
 * fixed default ends the chain. Nothing is cached between calls, so a changed environment variable
 * takes effect at the next call. Apart from the private runtime folder, no folder is created here.
 */
#include "platform/base/paths.h"

#include "platform/base/ini_file.h"
#include "platform/base/registry.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <sys/stat.h>
#include <unistd.h>

namespace vmo {

namespace {

QString env(const char* name) { return qEnvironmentVariable(name); }

QString home() { return QDir::homePath(); }

QString envOr(const char* name, const QString& fallback)
{
    const QString v = env(name);
    // The XDG rules ignore relative paths.
    return v.isEmpty() || !QDir::isAbsolutePath(v) ? fallback : QDir::cleanPath(v);
}

// An empty string becomes "/", so callers for whom empty means "not set" have to test before
// calling.
QString withSlash(QString s)
{
    if (!s.endsWith(u'/'))
        s += u'/';
    return s;
}

} // namespace

QString Paths::executableFile()
{
    // applicationFilePath needs an application object; before one exists, the /proc link names the
    // running binary.
    if (QCoreApplication::instance())
        return QCoreApplication::applicationFilePath();
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
}

QString Paths::executableDir() { return withSlash(QFileInfo(executableFile()).absolutePath()); }

QString Paths::executableName() { return QFileInfo(executableFile()).completeBaseName(); }

QString Paths::binPath()
{
    Registry reg(HKEY_LOCAL_MACHINE);
    if (reg.OpenKeyReadOnly(QStringLiteral("SOFTWARE\\Velmora"))) {
        const QString install = fromScriptPath(reg.ReadString(QStringLiteral("InstallDir"))).trimmed();
        // Without this test an empty InstallDir would turn into "/bin/".
        if (!install.isEmpty())
            return withSlash(QDir::cleanPath(install)) + QStringLiteral("bin/");
    }
    return executableDir();
}

QString Paths::configHome() { return envOr("XDG_CONFIG_HOME", home() + QStringLiteral("/.config")); }
QString Paths::dataHome() { return envOr("XDG_DATA_HOME", home() + QStringLiteral("/.local/share")); }
QString Paths::stateHome() { return envOr("XDG_STATE_HOME", home() + QStringLiteral("/.local/state")); }
QString Paths::sysconfDir() { return envOr("VELMORA_SYSCONFDIR", QStringLiteral("/etc/velmora")); }

QString Paths::runtimeDir()
{
    const QString xdg = env("XDG_RUNTIME_DIR");
    if (!xdg.isEmpty() && QDir::isAbsolutePath(xdg))
        return QDir::cleanPath(xdg);
    // A shared /tmp folder must be ours and private, or someone else could plant locks.
    const QString dir = QStringLiteral("/tmp/velmora-%1").arg(::getuid());
    const QByteArray d = QFile::encodeName(dir);
    // An existing folder is fine at this point, because the checks below judge it whether it is
    // new or old.
    if (::mkdir(d.constData(), 0700) != 0 && errno != EEXIST)
        return QString();
    struct stat st {};
    // lstat does not follow a symbolic link, so a link fails the directory test even if it points
    // to a good folder. Any group or other permission bit also fails: 0755 & 077 is 055.
    if (::lstat(d.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid() || (st.st_mode & 077) != 0)
        return QString();
    return dir;
}

QString Paths::besideExecutable(const QString& extension) { return executableDir() + executableName() + extension; }

QString Paths::fileLikeExecutable(const QString& extension, Role role, const QString& baseName)
{
    const QString name = (baseName.isEmpty() ? executableName() : baseName) + extension;
    // Both log roles share one variable and differ only in their last fallback. The override is
    // returned without checking that the file exists, whereas the file beside the executable is
    // taken only if it does.
    const QString override = env(role == Role::Config ? "VELMORA_CONFIG_DIR" : "VELMORA_LOG_DIR");
    if (!override.isEmpty())
        return withSlash(QDir::cleanPath(override)) + name;
    const QString beside = executableDir() + name;
    if (QFileInfo::exists(beside))
        return beside;
    switch (role) {
    case Role::Config: return withSlash(sysconfDir()) + name;
    case Role::Log: return stateHome() + QStringLiteral("/velmora/") + name;
    case Role::ServiceLog: return QStringLiteral("/var/log/velmora/") + name;
    }
    return beside;
}

QString Paths::fromScriptPath(const QString& path)
{
    QString p = path;
    p.replace(u'\\', u'/');
    return p;
}

QString Paths::toScriptFolder(const QString& folder) { return withSlash(fromScriptPath(folder)); }

QString Paths::comPortDevice(const QString& name)
{
    QString n = name.trimmed();
    if (n.startsWith(QStringLiteral("\\\\.\\")))
        n = n.mid(4);
    if (n.contains(u'/'))
        return n;
    // Numbers run from 1 to 9999 without leading zeros, so "COM0" does not match and is treated as
    // a bare name under /dev.
    static const QRegularExpression com(QStringLiteral("^COM([1-9][0-9]{0,3})$"), QRegularExpression::CaseInsensitiveOption);
    const auto m = com.match(n);
    // No "/" is left in n here, so refusing ".." keeps the result inside /dev. The empty string
    // tells the caller that there is no device.
    if (!m.hasMatch())
        return n.isEmpty() || n.contains(QStringLiteral("..")) ? QString() : QStringLiteral("/dev/") + n;
    // Rebuilt in capitals so that "com3" finds the same link and [Ports] entry as "COM3".
    const QString canonical = QStringLiteral("COM") + m.captured(1);
    const QString devDir = env("VELMORA_DEVDIR");
    if (!devDir.isEmpty()) {
        const QString link = withSlash(devDir) + canonical;
        if (QFileInfo::exists(link))
            return link;
    }
    const IniFile machine(Registry::fileForRoot(HKEY_LOCAL_MACHINE));
    const QString mapped = machine.ReadString(QStringLiteral("Ports"), canonical).trimmed();
    if (!mapped.isEmpty())
        return mapped;
    // COM ports count from 1 and ttyS devices from 0, so COM1 is /dev/ttyS0.
    return QStringLiteral("/dev/ttyS%1").arg(m.captured(1).toInt() - 1);
}

} // namespace vmo
