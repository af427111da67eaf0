/*
 * Keeps receipt lines in memory and serves them by row number and field name. Lines are accepted
 * only while the buffer is open, and both open and close empty it. The position of a name in the
 * fixed field list selects the struct member to read, so that list and the switch in value must
 * change together.
 */
#include "fiscalole/core/line_buffer.h"

namespace vmo::fiscal {

RowSource::~RowSource() = default;

const QStringList& LineBuffer::fieldNames()
{
    static const QStringList names { QStringLiteral("FCode"), QStringLiteral("ICode"), QStringLiteral("Name"),
        QStringLiteral("SalePrice"), QStringLiteral("Quantity"), QStringLiteral("Discount"),
        QStringLiteral("TAX"), QStringLiteral("Barcode"), QStringLiteral("ZED"), QStringLiteral("Mark") };
    return names;
}

void LineBuffer::open()
{
    m_lines.clear();
    m_open = true;
}

void LineBuffer::close()
{
    m_lines.clear();
    m_open = false;
}

bool LineBuffer::append(Line line)
{
    if (!m_open)
        return false;
    m_lines.push_back(std::move(line));
    return true;
}

bool LineBuffer::hasField(const QString& name) const
{
    return fieldNames().contains(name, Qt::CaseInsensitive);
}

QVariant LineBuffer::value(int row, const QString& field) const
{
    if (row < 0 || row >= rowCount())
        return {};
    const Line& l = m_lines[size_t(row)];
    int index = -1;
    // Stops at the first match. An unknown name leaves index at -1 and reaches the default case,
    // giving an invalid QVariant just as a row out of range does.
    for (int i = 0; i < fieldNames().size() && index < 0; ++i)
        if (fieldNames()[i].compare(field, Qt::CaseInsensitive) == 0)
            index = i;
    switch (index) {
    case 0:
        return l.FCode;
    case 1:
        return l.ICode;
    case 2:
        return l.Name;
    case 3:
        return l.SalePrice;
    case 4:
        return l.Quantity;
    case 5:
        return l.Discount;
    case 6:
        return l.TAX;
    case 7:
        return l.Barcode;
    case 8:
        return l.ZED;
    case 9:
        return l.Mark;
    default:
        return {};
    }
}

} // namespace vmo::fiscal
