/*
 * Finds, reads and writes scheme files in two folders, where a user's file hides an installed one
 * of the same name. Lookups go through pathOf, which accepts plain file names only, and writing
 * goes to the user folder alone. Reading doesn't fail outright: it falls back to a scheme built
 * into the program or to plain black text, while save throws. The functions at the end keep each
 * language's chosen file name in the settings.
 */
#include "ide/editor/scheme_store.h"

#include "platform/base/ini_file.h"
#include "platform/base/paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <stdexcept>

namespace vmo::ide {

namespace {

// Keeps a name inside its folder: no separators, and something before the ".sch" ending, so ".sch"
// alone is refused. The ending may be in either case.
bool plainFileName(const QString& fileName)
{
    return !fileName.isEmpty() && !fileName.contains(QLatin1Char('/')) && !fileName.contains(QLatin1Char('\\'))
        && fileName != QLatin1String("..") && fileName.endsWith(QLatin1String(".sch"), Qt::CaseInsensitive)
        && fileName.size() > 4;
}

QStringList schemesIn(const QString& dir)
{
    // An empty path would make QDir list the current directory.
    if (dir.isEmpty())
        return {};
    return QDir(dir).entryList({ QStringLiteral("*.sch") }, QDir::Files | QDir::Readable, QDir::Name);
}

} // namespace

SchemeStore::SchemeStore(QString installedDir, QString userDir) : m_installed(std::move(installedDir)), m_user(std::move(userDir))
{
}

// The environment variable wins and its folder isn't checked. Otherwise the first existing folder
// one to three levels above the program is taken: from /opt/app/bin the first try is under
// /opt/app/share. If none exists, that first path is returned anyway.
QString SchemeStore::defaultInstalledDir()
{
    const QString env = qEnvironmentVariable("VELMORA_SCHEMES_DIR");
    if (!env.isEmpty())
        return env;
    const QDir exe(Paths::executableDir());
    for (const char* up : { "../share/velmora/schemes", "../../share/velmora/schemes", "../../../share/velmora/schemes" }) {
        const QString candidate = QDir::cleanPath(exe.filePath(QLatin1String(up)));
        if (QFileInfo(candidate).isDir())
            return candidate;
    }
    return QDir::cleanPath(exe.filePath(QStringLiteral("../share/velmora/schemes")));
}

QString SchemeStore::defaultUserDir()
{
    return Paths::dataHome() + QStringLiteral("/velmora/schemes");
}

QStringList SchemeStore::schemeFiles() const
{
    QStringList files = schemesIn(m_user) + schemesIn(m_installed);
    std::sort(files.begin(), files.end(), [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    files.erase(std::unique(files.begin(), files.end()), files.end());
    return files;
}

// The user folder is tried first. An empty result means the name was refused or neither folder has
// the file.
QString SchemeStore::pathOf(const QString& fileName) const
{
    if (!plainFileName(fileName))
        return QString();
    for (const QString& dir : { m_user, m_installed }) {
        if (dir.isEmpty())
            continue;
        const QString path = QDir(dir).filePath(fileName);
        if (QFileInfo(path).isFile())
            return path;
    }
    return QString();
}

// The sample is looked for beside the scheme that pathOf finds, under the same base name:
// "my.pascal.sch" goes with "my.pascal.txt".
QString SchemeStore::sampleText(const QString& fileName) const
{
    const QString scheme = pathOf(fileName);
    if (scheme.isEmpty())
        return QString();
    const QFileInfo fi(scheme);
    QFile f(fi.absolutePath() + QLatin1Char('/') + fi.completeBaseName() + QStringLiteral(".txt"));
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    QString text = QString::fromUtf8(f.readAll());
    // A null string means there is no sample; an empty sample file has to give an empty but
    // non-null one, because save tells them apart.
    return text.isNull() ? QStringLiteral("") : text;
}

// Has three outcomes. A readable, valid file gives its scheme and path. A missing or unreadable
// one gives the colourless scheme with an empty path and no problems listed. An invalid one keeps
// its path, lists the problems with their lines and gives the language's built-in scheme with
// fellBack set.
LoadedScheme SchemeStore::load(const QString& fileName, const QString& language) const
{
    LoadedScheme out;
    out.path = pathOf(fileName);
    QFile f(out.path);
    if (out.path.isEmpty() || !f.open(QIODevice::ReadOnly)) {
        out.path.clear();
        out.scheme = colourlessScheme();
        return out;
    }
    std::vector<SchemeProblem> problems;
    if (parseScheme(f.readAll(), out.scheme, &problems))
        return out;
    for (const SchemeProblem& p : problems)
        out.problems << QCoreApplication::translate("vmo::ide::SchemeStore", "%1, строка %2: %3")
                            .arg(out.path)
                            .arg(p.line)
                            .arg(p.message);
    // Replaces whatever the failed parse left in the scheme.
    out.scheme = defaultScheme(language);
    out.fellBack = true;
    return out;
}

QString SchemeStore::defaultFileName(const QString& language)
{
    return language.toLower() + QStringLiteral(".sch");
}

// Reads the scheme compiled into the program's resources: "Pascal" looks for "pascal.sch". A
// language name that makes no plain file name, a missing resource or a failed parse gives the
// colourless scheme.
SyntaxScheme SchemeStore::defaultScheme(const QString& language)
{
    QFile f(QStringLiteral(":/velmora/schemes/") + defaultFileName(language));
    SyntaxScheme s;
    if (!plainFileName(defaultFileName(language)) || !f.open(QIODevice::ReadOnly) || !parseScheme(f.readAll(), s))
        return colourlessScheme();
    return s;
}

// Writes into the user folder, creating it if needed, and returns the new file's path; a failure
// throws std::runtime_error with a message for the user.
QString SchemeStore::save(const QString& fileName, const SyntaxScheme& scheme) const
{
    if (!plainFileName(fileName))
        throw std::runtime_error(
            QCoreApplication::translate("vmo::ide::SchemeStore", "Недопустимое имя файла схемы '%1'.")
                .arg(fileName)
                .toStdString());
    if (!QDir().mkpath(m_user))
        throw std::runtime_error(
            QCoreApplication::translate("vmo::ide::SchemeStore", "Не удалось создать папку '%1'.")
                .arg(m_user)
                .toStdString());
    // The sample text goes with it, so the preview keeps showing something.
    const QString sample = sampleText(fileName);
    // The sample had to be fetched before this file is written: afterwards pathOf would find the
    // new user file and look for the sample beside it, not beside the installed scheme.
    const QString path = QDir(m_user).filePath(fileName);
    // QSaveFile replaces the old file only on commit, so a failed write leaves the earlier scheme
    // whole.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(writeScheme(scheme)) < 0 || !f.commit())
        throw std::runtime_error(
            QCoreApplication::translate("vmo::ide::SchemeStore", "Не удалось записать '%1': %2")
                .arg(path, f.errorString())
                .toStdString());
    const QString samplePath = QDir(m_user).filePath(QFileInfo(fileName).completeBaseName() + QStringLiteral(".txt"));
    // A sample already in the user folder is kept. Failing to copy one isn't reported, as the
    // scheme itself is already saved.
    if (!sample.isNull() && !QFileInfo::exists(samplePath)) {
        QSaveFile t(samplePath);
        if (t.open(QIODevice::WriteOnly)) {
            t.write(sample.toUtf8());
            t.commit();
        }
    }
    return path;
}

SyntaxScheme colourlessScheme()
{
    SyntaxScheme s;
    s.name = QString();
    for (TokenStyle& st : s.styles)
        st.foreground = QColor(Qt::black);
    return s;
}

QString languageSyntaxSection()
{
    return QStringLiteral("Language syntax");
}

// A blank or missing entry means the language's default file name. The name isn't checked here;
// pathOf does that when the scheme is loaded.
QString assignedScheme(const IniFile& ini, const QString& language)
{
    const QString v = ini.ReadString(languageSyntaxSection(), language).trimmed();
    return v.isEmpty() ? SchemeStore::defaultFileName(language) : v;
}

// Writing an empty name brings the default back, since assignedScheme treats a blank as unset.
void assignScheme(IniFile& ini, const QString& language, const QString& fileName)
{
    ini.WriteString(languageSyntaxSection(), language, fileName);
}

} // namespace vmo::ide
