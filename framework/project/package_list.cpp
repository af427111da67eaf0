#include "framework/project/package_list.h"

#include <QRegularExpression>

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
    add(info.Description, std::make_unique<TPackageInfo>(info));
}

void TPackageList::setInfo(int index, std::unique_ptr<TPackageInfo> info)
{
    m_lines.at(size_t(index)).info = std::move(info);
}

void TPackageList::remove(int index)
{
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

QStringList splitTextLines(const QString& text)
{
    static const QRegularExpression breaks(QStringLiteral("\r\n|\n|\r"));
    QStringList lines = text.split(breaks);
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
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
