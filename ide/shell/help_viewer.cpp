/*
 * Turns a help keyword into a page of the reference folder and shows it in an embedded browser.
 * The keyword table is read on the first lookup that needs it and kept until the folder changes.
 * setReferenceFolder has to come first, since the index, the contents page and the keyword pages
 * are all found below that folder.
 */
#include "ide/shell/help_viewer.h"

#include "platform/base/paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

namespace vmo::ide {

HelpViewer::HelpViewer(QWidget* parent) : QWidget(parent), m_browser(new QTextBrowser(this))
{
    setObjectName(QStringLiteral("HelpViewer"));
    m_browser->setOpenLinks(true);
    m_browser->setOpenExternalLinks(false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_browser);
}

QString HelpViewer::defaultDocFolder()
{
    // A folder named by the variable is taken as it is, without checking that it holds any help.
    const QString env = qEnvironmentVariable("VELMORA_DOC_DIR");
    if (!env.isEmpty())
        return env;
    const QDir exe(Paths::executableDir());
    for (const char* up : { "../share/velmora/doc", "../../share/velmora/doc", "../../../share/velmora/doc" }) {
        const QString candidate = QDir::cleanPath(exe.filePath(QLatin1String(up)));
        if (QFileInfo(candidate + QStringLiteral("/classref/index.html")).isFile())
            return candidate;
    }
    // No candidate had the reference, so the first place is returned even though nothing was found
    // there.
    return QDir::cleanPath(exe.filePath(QStringLiteral("../share/velmora/doc")));
}

void HelpViewer::setReferenceFolder(const QString& folder)
{
    m_folder = folder;
    m_keywordsRead = false;
    m_keywords.clear();
    m_sortedKeys.clear();
    m_browser->setSearchPaths({ folder });
}

void HelpViewer::loadKeywords() const
{
    if (m_keywordsRead)
        return;
    // Set before the file is opened, so a missing file isn't tried again at each lookup;
    // setReferenceFolder resets it.
    m_keywordsRead = true;
    QFile f(m_folder + QStringLiteral("/keywords.txt"));
    if (f.open(QIODevice::ReadOnly | QIODevice::Text)) {
        while (!f.atEnd()) {
            const QString line = QString::fromUtf8(f.readLine()).trimmed();
            const int tab = line.indexOf(QLatin1Char('\t'));
            // Skips lines without a tab (-1) and lines with nothing before it (0).
            if (tab <= 0)
                continue;
            const QString key = line.left(tab).toLower();
            if (!m_keywords.contains(key)) // the first entry of a member name wins
                m_keywords.insert(key, line.mid(tab + 1));
        }
    }
    m_sortedKeys = m_keywords.keys();
    std::sort(m_sortedKeys.begin(), m_sortedKeys.end());
}

QString HelpViewer::contentsFile() const
{
    return m_folder + QStringLiteral("/index.html");
}

QString HelpViewer::resolve(const QString& keyword) const
{
    const QString key = keyword.trimmed().toLower();
    if (key.isEmpty())
        return QString();
    loadKeywords();
    if (const auto it = m_keywords.constFind(key); it != m_keywords.constEnd())
        return *it;
    // "Class,Property" whose exact entry is missing: the class page.
    if (const int comma = key.indexOf(QLatin1Char(',')); comma > 0)
        if (const auto it = m_keywords.constFind(key.left(comma)); it != m_keywords.constEnd())
            return *it;
    // Partial key: the first keyword that starts with the text.
    const auto lower = std::lower_bound(m_sortedKeys.begin(), m_sortedKeys.end(), key);
    // lower_bound gives the first key not less than the text, and keys with that prefix start
    // right there, so one check is enough: among "tbutton" and "tcheckbox", "tch" lands on
    // "tcheckbox".
    if (lower != m_sortedKeys.end() && lower->startsWith(key))
        return m_keywords.value(*lower);
    return QString();
}

bool HelpViewer::showKeyword(const QString& keyword)
{
    const QString page = resolve(keyword);
    if (page.isEmpty()) {
        showContents();
        return false;
    }
    showFile(m_folder + QLatin1Char('/') + page);
    return true;
}

void HelpViewer::showContents()
{
    showFile(contentsFile());
}

void HelpViewer::showFile(const QString& file)
{
    const int hash = file.indexOf(QLatin1Char('#'));
    QUrl url = QUrl::fromLocalFile(hash < 0 ? file : file.left(hash));
    // The anchor is split off and set apart, because fromLocalFile takes a # as part of the file
    // name.
    if (hash >= 0)
        url.setFragment(file.mid(hash + 1));
    m_browser->setSource(url);
}

} // namespace vmo::ide
