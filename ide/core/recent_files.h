#pragma once
// The recent-files list: full paths of applications that were open and are not any more,
// the latest first, at most five, each once.

#include <QString>
#include <QStringList>

namespace vmo::ide {

class RecentFiles {
public:
    static constexpr int Capacity = 5;

    // Puts the path first; an existing entry moves there, the oldest falls out past the cap.
    void add(const QString& path);
    // Removes the path when listed; true when it was.
    bool remove(const QString& path);
    const QStringList& entries() const { return m_entries; }
    bool isEmpty() const { return m_entries.isEmpty(); }
    void clear() { m_entries.clear(); }

    // The stored form: the lines joined with line breaks; blank lines are skipped and the
    // cap applies when reading.
    QString toText() const;
    void fromText(const QString& text);

private:
    QStringList m_entries;
};

} // namespace vmo::ide
