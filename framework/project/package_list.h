#pragma once
// Package lists: one line per package (its description), each line with an optional
// TPackageInfo entry owned by the list. A root's Packages list, the lists the project
// dialogs edit and the [Packages] sections of side files all take this shape.

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace vmo::kx {

struct TPackageInfo {
    QString Description;
    QString FileName;
    bool Loaded = false;
};

class TPackageList {
public:
    struct Line {
        QString text;
        std::unique_ptr<TPackageInfo> info;
    };

    int count() const { return int(m_lines.size()); }
    bool isEmpty() const { return m_lines.empty(); }
    const QString& line(int index) const { return m_lines.at(size_t(index)).text; }
    TPackageInfo* info(int index) const { return m_lines.at(size_t(index)).info.get(); }
    QStringList lines() const;

    void add(const QString& text, std::unique_ptr<TPackageInfo> info = nullptr);
    void add(const TPackageInfo& info); // the description is the line
    void setInfo(int index, std::unique_ptr<TPackageInfo> info);
    // Removes the line and frees its entry.
    void remove(int index);
    // Replaces the lines; the entries the list held are freed.
    void setLines(const QStringList& lines);
    // The text of a stored list: lines joined by CR LF, with a final CR LF.
    QString text() const;
    void setText(const QString& text);
    // Frees every entry and empties the list (ClearPackageInfo).
    void clear() { m_lines.clear(); }

private:
    std::vector<Line> m_lines;
};

void ClearPackageInfo(TPackageList& list);

// Lines of a text as a string list reads them: CR LF, LF or CR end a line; a last empty line
// does not count.
QStringList splitTextLines(const QString& text);
QString joinTextLines(const QStringList& lines);

} // namespace vmo::kx
