/*
 * Keeps a short list of paths, latest first and without duplicates, and converts it to and from
 * lines of text.
 */
#include "ide/core/recent_files.h"

namespace vmo::ide {

void RecentFiles::add(const QString& path)
{
    if (path.isEmpty())
        return;
    // Removing before prepending moves a known path to the front instead of listing it twice.
    m_entries.removeAll(path);
    m_entries.prepend(path);
    while (m_entries.size() > Capacity)
        m_entries.removeLast();
}

bool RecentFiles::remove(const QString& path)
{
    return m_entries.removeAll(path) > 0;
}

QString RecentFiles::toText() const
{
    return m_entries.join(QLatin1Char('\n'));
}

void RecentFiles::fromText(const QString& text)
{
    m_entries.clear();
    const QStringList lines = QString(text).replace(QLatin1String("\r\n"), QLatin1String("\n")).split(QLatin1Char('\n'));
    for (const QString& raw : lines) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || m_entries.contains(line))
            continue;
        m_entries.append(line);
        // The text is stored latest first, so stopping here drops the oldest lines.
        if (m_entries.size() == Capacity)
            break;
    }
}

} // namespace vmo::ide
