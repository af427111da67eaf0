/*
 * Keeps package descriptions as lines with optional owned entries and converts them to and from
 * stored text. setText splits the text and rebuilds the lines through setLines, which leaves them
 * without entries until setInfo supplies them.
 */
#include "framework/project/package_list.h"


namespace vmo::kx {

QStringList TPackageList::lines() const
{
    QStringList out;
    for (const Line& l : m_lines)
        out << l.text;
    return out;
}

void TPackageList::add(const QString& text, std::unique_ptr<TPackageInfo> info)
{
    m_lines.push_back({ text, std::move(info) });
}

void TPackageList::add(const TPackageInfo& info)
{
    // The list gets its own copy, so the caller's object may change or go away afterwards.
    add(info.Description, std::make_unique<TPackageInfo>(info));
}

void TPackageList::setInfo(int index, std::unique_ptr<TPackageInfo> info)
{
    // An index out of range throws from at(); a negative one becomes a huge size_t and throws too.
    m_lines.at(size_t(index)).info = std::move(info);
}

void TPackageList::remove(int index)
{
    // The index must lie between 0 and count() - 1, as erase does not check it.
    m_lines.erase(m_lines.begin() + std::ptrdiff_t(index));
}

void TPackageList::setLines(const QStringList& lines)
{
    m_lines.clear();
    for (const QString& l : lines)
        add(l);
}

QString TPackageList::text() const
{
    return joinTextLines(lines());
}

void TPackageList::setText(const QString& text)
{
    setLines(splitTextLines(text));
}

void ClearPackageInfo(TPackageList& list)
{
    list.clear();
}

// A scan, not a regular expression: this runs while a program starts, and compiling one
// costs more than all the lines of an application file.
QStringList splitTextLines(const QString& text)
{
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c != u'\n' && c != u'\r')
            continue;
        lines << text.mid(start, i - start);
        // CR LF counts as one line end: "a\r\nb\n\nc" gives "a", "b", an empty line and "c".
        if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n')
            ++i;
        start = i + 1;
    }
    if (start < text.size())
        lines << text.mid(start);
    return lines;
}

QString joinTextLines(const QStringList& lines)
{
    QString out;
    for (const QString& l : lines)
        out += l + QStringLiteral("\r\n");
    return out;
}

} // namespace vmo::kx
