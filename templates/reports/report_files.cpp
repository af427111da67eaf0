/*
 * Matches report names, shapes paths and looks up folder entries for the report tree. The name and
 * path helpers work on text alone, with '/' as the one separator, while the lookup, containment
 * and walk checks ask the file system through QFileInfo and QDir. Folder listing and the emptiness
 * test use the same filter, so a hidden entry that is listed also makes its folder count as
 * filled.
 */
#include "templates/reports/report_files.h"

#include "platform/base/format.h"

#include <QDir>
#include <QFile>

#include <algorithm>

namespace vmo::templates {

namespace {

QChar upperAscii(QChar c)
{
    return (c >= u'a' && c <= u'z') ? QChar(c.unicode() - 32) : c;
}

} // namespace

bool reportMaskMatches(const QString& name, const QString& mask)
{
    qsizetype i = 0;
    qsizetype j = 0;
    const qsizetype m = mask.size();
    const qsizetype n = name.size();
    while (i < m) {
        const QChar c = upperAscii(mask[i]);
        if (c == u'*') {
            if (i == m - 1)
                return true;
            if (j >= n)
                return false;
            // The star leaves without taking this character, so the next turn compares it as a
            // literal; otherwise the star swallows one character and stays.
            if (upperAscii(mask[i + 1]) == upperAscii(name[j]))
                ++i;
            else if (j == n - 1)
                return false;
            else
                ++j;
        } else if (c == u'?') {
            if (j >= n)
                return false;
            ++i;
            ++j;
        } else {
            if (j >= n || c != upperAscii(name[j]))
                return false;
            ++i;
            ++j;
        }
    }
    return true;
}

QString reportSizeText(qint64 bytes)
{
    // Division drops the remainder: 2047 bytes give 1KB and 1023 bytes give 0KB.
    const qint64 kb = bytes < 0 ? 0 : bytes / 1024;
    return formatFloat(QStringLiteral("###,###,##0"), double(kb), FormatSettings::fromSystemLocale()) + QStringLiteral("KB");
}

QString scriptPath(const QString& path)
{
    QString p = path;
    p.replace(u'\\', u'/');
    return p;
}

QString withTrailingSeparator(const QString& folder)
{
    QString f = scriptPath(folder);
    // A lone '/' is kept as the root, and an empty folder stays empty instead of turning into the
    // root.
    while (f.size() > 1 && f.endsWith(u'/'))
        f.chop(1);
    if (f.isEmpty())
        return f;
    return f == QStringLiteral("/") ? f : f + u'/';
}

bool isSafeEntryName(const QString& name)
{
    if (name.trimmed().isEmpty() || name == QStringLiteral(".") || name == QStringLiteral(".."))
        return false;
    return std::none_of(name.begin(), name.end(),
                        [](QChar c) { return c == u'/' || c == u'\\' || c.unicode() < 0x20 || c.unicode() == 0x7f; });
}

QString commentPathFor(const QString& reportPath, const QString& commentExt)
{
    const qsizetype slash = reportPath.lastIndexOf(u'/');
    const qsizetype dot = reportPath.lastIndexOf(u'.');
    // A dot counts only after the last slash: "/a.b/list" has its dot at 2 and that slash at 4, so
    // the extension is appended to the whole path.
    const QString stem = dot > slash ? reportPath.left(dot) : reportPath;
    return stem + u'.' + commentExt;
}

QString findExistingFile(const QString& path)
{
    const QFileInfo exact(path);
    if (exact.isFile())
        return path;
    const QDir dir = exact.dir();
    const QString wanted = exact.fileName();
    for (const QString& entry : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (entry.compare(wanted, Qt::CaseInsensitive) == 0)
            return dir.filePath(entry);
    }
    return {};
}

bool isInsideFolder(const QString& path, const QString& root)
{
    const QString rootReal = QFileInfo(root).canonicalFilePath();
    const QFileInfo entry(path);
    const QString parentReal = QFileInfo(entry.absolutePath()).canonicalFilePath();
    // canonicalFilePath gives an empty text for a path that does not exist, so a missing root or
    // parent folder is refused.
    if (rootReal.isEmpty() || parentReal.isEmpty() || entry.fileName().isEmpty())
        return false;
    if (entry.fileName() == QStringLiteral(".") || entry.fileName() == QStringLiteral(".."))
        return false;
    // The added '/' keeps "/data/rep2" from counting as inside "/data/rep".
    return parentReal == rootReal || parentReal.startsWith(rootReal + u'/');
}

std::vector<QFileInfo> listFolder(const QString& folder)
{
    QDir dir(folder);
    if (!dir.exists())
        return {};
    const QFileInfoList list = dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                                                 QDir::Unsorted);
    return { list.begin(), list.end() };
}

bool folderHasEntries(const QString& folder)
{
    return !QDir(folder).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
}

bool FolderWalk::enter(const QString& folder, int depth)
{
    const QString real = QFileInfo(folder).canonicalFilePath();
    // Canonical paths make two links to one folder equal; depth 32 is still entered, 33 is not.
    if (real.isEmpty() || depth > kMaxDepth || std::find(m_entered.begin(), m_entered.end(), real) != m_entered.end())
        return false;
    m_entered.push_back(real);
    return true;
}

} // namespace vmo::templates
