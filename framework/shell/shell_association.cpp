/*
 * Writes, removes and reads back the desktop files that tie the application type to the loader.
 * associationPlace() chooses the target folders from the environment and the user id, and both
 * zvlInstall and zvlUnInstall work on what it returns, so a removal must run in the same scope as
 * the installation. Reading goes the other way: shellOpenCommand searches the data folders for an
 * entry and undoes the two layers of escaping that desktopEntry applied, and GetRootDir derives
 * the installation folder from the program's path.
 */
#include "framework/shell/shell_association.h"

#include "framework/run/app_icon.h"
#include "framework/project/kx_app.h"

#include "platform/base/ini_file.h"
#include "platform/base/paths.h"
#include "platform/rtti/dispatch.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>

#include <unistd.h>

namespace vmo::kx {

namespace {

const char* const IconPath = "icons/hicolor/256x256/apps/velmora.png";

QString withSlash(const QString& folder) { return folder.endsWith(u'/') ? folder : folder + u'/'; }

// The string-level escapes of a desktop entry value.
QString escapeValue(const QString& s)
{
    QString out;
    for (QChar c : s) {
        if (c == u'\\')
            out += QStringLiteral("\\\\");
        else if (c == u'\n')
            out += QStringLiteral("\\n");
        else
            out += c;
    }
    return out;
}

QString unescapeValue(const QString& s)
{
    // Undoes escapeValue and also knows \t and \s. An unknown escape yields the character after
    // the backslash, and a lone backslash at the end is kept.
    QString out;
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s[i] == u'\\' && i + 1 < s.size()) {
            const QChar n = s[++i];
            out += n == u'n' ? QChar(u'\n') : n == u't' ? QChar(u'\t') : n == u's' ? QChar(u' ') : n;
        } else {
            out += s[i];
        }
    }
    return out;
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    // QSaveFile replaces the target only at commit, so a failed open or write leaves an existing
    // file as it was.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit())
        throw rtti::Error(QStringLiteral("Cannot write %1: %2").arg(path, f.errorString()));
}

QByteArray mimePackage()
{
    return QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                             "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
                             "  <mime-type type=\"application/x-velmora-app\">\n"
                             "    <comment>Velmora Application</comment>\n"
                             "    <icon name=\"velmora\"/>\n"
                             "    <glob pattern=\"*.vlap\"/>\n"
                             "    <glob pattern=\"*.zvap\"/>\n"
                             "  </mime-type>\n"
                             "</mime-info>\n");
}

QByteArray desktopEntry(const QString& name, const QString& program, bool noDisplay)
{
    QString s = QStringLiteral("[Desktop Entry]\nType=Application\nVersion=1.0\n");
    s += QStringLiteral("Name=") + name + u'\n';
    // Two layers, in this order: the argument is quoted first, then the whole value is escaped as
    // a string. One backslash in the path becomes two by quoting and four in the file. The %f
    // stays outside the quotes, where the desktop replaces it with the chosen file.
    s += QStringLiteral("Exec=") + escapeValue(quoteExecArgument(program)) + QStringLiteral(" %f\n");
    s += QStringLiteral("Icon=velmora\n");
    s += QStringLiteral("MimeType=application/x-velmora-app;\n");
    s += QStringLiteral("Terminal=false\n");
    s += QStringLiteral("Categories=Office;\n");
    // NoDisplay keeps the entry out of the menus while it can still be offered for opening a file.
    if (noDisplay)
        s += QStringLiteral("NoDisplay=true\n");
    return s.toUtf8();
}

// Runs a desktop cache tool when it is installed; its failure only goes to the log.
void refreshCache(const char* tool, const QString& folder)
{
    const QString program = QStandardPaths::findExecutable(QString::fromLatin1(tool));
    if (program.isEmpty() || !QDir(folder).exists())
        return;
    QProcess p;
    p.start(program, { folder });
    // waitForFinished is also false when the tool did not start or is still running after 30
    // seconds, so these cases reach the log as well.
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        DebugLog(QStringLiteral("%1 %2 failed: %3").arg(QString::fromLatin1(tool), folder, QString::fromLocal8Bit(p.readAllStandardError())));
}

void refreshCaches(const AssociationPlace& place)
{
    refreshCache("update-mime-database", place.dataDir + QStringLiteral("mime"));
    refreshCache("update-desktop-database", place.dataDir + QStringLiteral("applications"));
}

QStringList dataDirs()
{
    // The user's own folder comes first, so an entry there wins over a system-wide one of the same
    // name.
    QStringList dirs { withSlash(Paths::dataHome()) };
    QString env = qEnvironmentVariable("XDG_DATA_DIRS");
    if (env.isEmpty())
        env = QStringLiteral("/usr/local/share:/usr/share");
    for (const QString& d : env.split(u':', Qt::SkipEmptyParts))
        dirs << withSlash(d);
    return dirs;
}

} // namespace

AssociationPlace associationPlace()
{
    const QString scope = qEnvironmentVariable("VELMORA_ASSOCIATION_SCOPE");
    // The variable decides only when it is exactly "system" or "user"; with another value, or
    // none, the user id does. Root with "user" therefore gets the per-user place.
    const bool system = scope == QLatin1String("system") || (scope != QLatin1String("user") && ::geteuid() == 0);
    if (system)
        return { QStringLiteral("/usr/local/share/"), QStringLiteral("/etc/xdg/mimeapps.list"), true };
    return { withSlash(Paths::dataHome()), Paths::configHome() + QStringLiteral("/mimeapps.list"), false };
}

QString quoteExecArgument(const QString& argument)
{
    // The result is quoted even when nothing in it needs it. For example a$b% becomes "a\$b%%":
    // the dollar gets a backslash, and the percent sign is doubled so that it is not read as a
    // field code.
    QString out = QStringLiteral("\"");
    for (QChar c : argument) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            out += u'\\';
        if (c == u'%')
            out += u'%';
        out += c;
    }
    return out + u'"';
}

QStringList splitExec(const QString& exec)
{
    QStringList args;
    QString cur;
    // inArg is kept apart from cur so that an empty pair of quotes still counts as an argument.
    // quoted may end in the middle of one: "a b"c gives the single argument a bc.
    bool inArg = false, quoted = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec[i];
        if (quoted) {
            if (c == u'\\' && i + 1 < exec.size()) {
                cur += exec[++i];
            } else if (c == u'"') {
                quoted = false;
            } else {
                cur += c;
            }
        } else if (c == u'"') {
            quoted = inArg = true;
        } else if (c == u' ' || c == u'\t') {
            if (inArg)
                args << cur;
            cur.clear();
            inArg = false;
        } else {
            cur += c;
            inArg = true;
        }
    }
    if (inArg)
        args << cur;
    // Doubled percent signs are joined only after splitting. 100%% becomes 100%, while a field
    // code such as %f has a single sign and passes unchanged.
    for (QString& a : args)
        a.replace(QStringLiteral("%%"), QStringLiteral("%"));
    return args;
}

void zvlInstall(const QString& folder)
{
    // The path is made absolute because the entry is used later from other working folders.
    const QString dir = withSlash(QFileInfo(folder).absoluteFilePath());
    const AssociationPlace place = associationPlace();
    writeFile(place.dataDir + QStringLiteral("mime/packages/velmora.xml"), mimePackage());
    writeFile(place.dataDir + QStringLiteral("applications/") + QLatin1String(LoaderDesktopFile),
        desktopEntry(QStringLiteral("Velmora Application Loader"), dir + QStringLiteral("velmora"), false));
    writeFile(place.dataDir + QStringLiteral("applications/") + QLatin1String(IdeDesktopFile),
        desktopEntry(QStringLiteral("Velmora IDE"), dir + QStringLiteral("VelmoraIDE"), true));
    writeFile(place.dataDir + QLatin1String(IconPath), applicationIconPng(256));
    // The folder of mimeapps.list may not exist yet for a new user.
    QDir().mkpath(QFileInfo(place.mimeAppsList).absolutePath());
    try {
        IniFile list(place.mimeAppsList);
        list.WriteString(QStringLiteral("Default Applications"), QLatin1String(VelmoraMimeType),
            QLatin1String(LoaderDesktopFile) + u';');
    } catch (const IniFileError& e) {
        // Turned into rtti::Error so that the caller has one error type for both the plain files
        // and the INI file.
        throw rtti::Error(QString::fromUtf8(e.what()));
    }
    // Last, because the tools index the files written above.
    refreshCaches(place);
}

void zvlUnInstall()
{
    const AssociationPlace place = associationPlace();
    // The result of remove is not looked at, so a second removal passes quietly over files already
    // gone.
    for (const QString& f : { place.dataDir + QStringLiteral("mime/packages/velmora.xml"),
             place.dataDir + QStringLiteral("applications/") + QLatin1String(LoaderDesktopFile),
             place.dataDir + QStringLiteral("applications/") + QLatin1String(IdeDesktopFile), place.dataDir + QLatin1String(IconPath) })
        QFile::remove(f);
    if (QFileInfo::exists(place.mimeAppsList)) {
        try {
            IniFile list(place.mimeAppsList);
            const QString section = QStringLiteral("Default Applications");
            // Only our own line goes: another program's default for the type stays.
            if (list.ReadString(section, QLatin1String(VelmoraMimeType)) == QLatin1String(LoaderDesktopFile) + u';')
                list.DeleteKey(section, QLatin1String(VelmoraMimeType));
        } catch (const IniFileError& e) {
            DebugLog(QString::fromUtf8(e.what()));
        }
    }
    refreshCaches(place);
}

QStringList shellOpenCommand(const QString& key)
{
    // "Applications\Velmora.exe\Shell\Open\Command" → velmora.desktop
    const QStringList parts = key.split(u'\\', Qt::SkipEmptyParts);
    // Only the first two parts of the key are looked at; what follows the program's name has no
    // influence.
    if (parts.size() < 2 || parts[0].compare(QLatin1String("Applications"), Qt::CaseInsensitive) != 0)
        return {};
    QString program = parts[1].toLower();
    if (program.endsWith(QLatin1String(".exe")))
        program.chop(4);
    for (const QString& dir : dataDirs()) {
        const QString file = dir + QStringLiteral("applications/") + program + QStringLiteral(".desktop");
        if (!QFileInfo::exists(file))
            continue;
        const IniFile entry(file);
        const QString exec = unescapeValue(entry.ReadString(QStringLiteral("Desktop Entry"), QStringLiteral("Exec")));
        const QStringList args = splitExec(exec);
        // An entry whose Exec is missing or empty does not end the search; the next data folder is
        // tried.
        if (!args.isEmpty())
            return args;
    }
    return {};
}

QString GetRootDir(const QString& key)
{
    const QStringList command = shellOpenCommand(key);
    if (command.isEmpty())
        return QString();
    // For /opt/velmora/bin/velmora the folder is /opt/velmora/bin, and the result /opt/velmora/.
    // The whole last name is compared, so a folder called cabin stays.
    QString folder = QFileInfo(command.first()).absolutePath();
    if (QFileInfo(folder).fileName() == QLatin1String("bin"))
        folder = QFileInfo(folder).absolutePath();
    return withSlash(folder);
}

} // namespace vmo::kx
