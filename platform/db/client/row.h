#pragma once
// Fetched rows held compactly: a row is one byte block with the null flags, an 8-byte slot
// per column (numbers, dates and times in place; offset and length for text, bytes and BLOB
// contents) and the variable bytes after the slots. Text stays in the column's character set
// until someone reads it, so fetching costs one copy per row.

#include "platform/db/client/column.h"

#include <QByteArray>

#include <cstdint>
#include <cstring>
#include <vector>

namespace vmo::db::client {

// GCC with the sanitizers takes QByteArray's shared empty buffer for every row here and warns
// about reads the size checks rule out.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
#endif

class RowLayout {
public:
    RowLayout() = default;
    explicit RowLayout(const std::vector<Column>& columns);
    int count() const { return m_count; }
    // Whether the column's slot points into the variable bytes.
    bool varying(int column) const { return m_varying[size_t(column)]; }
    int headerSize() const { return m_nullBytes + 8 * m_count; }
    int slot(int column) const { return m_nullBytes + 8 * column; }

    // Reads check the row's size, so a row of another layout reads as NULL, never past its end.
    static bool isNull(const QByteArray& row, int column)
    {
        if ((column >> 3) >= row.size())
            return true;
        return (uint8_t(row.constData()[column >> 3]) >> (column & 7)) & 1;
    }
    int64_t integer(const QByteArray& row, int column) const
    {
        int64_t v = 0;
        if (row.size() >= slot(column) + 8)
            std::memcpy(&v, row.constData() + slot(column), 8);
        return v;
    }
    double real(const QByteArray& row, int column) const
    {
        double v = 0;
        if (row.size() >= slot(column) + 8)
            std::memcpy(&v, row.constData() + slot(column), 8);
        return v;
    }
    QByteArrayView bytes(const QByteArray& row, int column) const
    {
        if (row.size() < slot(column) + 8)
            return QByteArrayView();
        uint32_t off;
        uint32_t len;
        std::memcpy(&off, row.constData() + slot(column), 4);
        std::memcpy(&len, row.constData() + slot(column) + 4, 4);
        if (qsizetype(off) + qsizetype(len) > row.size())
            return QByteArrayView();
        return QByteArrayView(row.constData() + off, len);
    }

private:
    int m_count = 0;
    int m_nullBytes = 0;
    std::vector<bool> m_varying;
};

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

// Whether values of the kind live in the variable bytes of a row.
inline bool isVarying(ValueKind k)
{
    return k == ValueKind::String || k == ValueKind::Octets || k == ValueKind::TextBlob || k == ValueKind::BinaryBlob;
}

// Builds rows column by column; reuses its buffer between rows.
class RowBuilder {
public:
    explicit RowBuilder(const RowLayout& layout) : m_layout(layout) { reset(); }
    void reset()
    {
        m_buf.resize(m_layout.headerSize());
        std::memset(m_buf.data(), 0, size_t(m_layout.headerSize()));
    }
    void setNull(int column) { m_buf[column >> 3] = char(uint8_t(m_buf[column >> 3]) | (1u << (column & 7))); }
    void setInteger(int column, int64_t v) { std::memcpy(m_buf.data() + m_layout.slot(column), &v, 8); }
    void setReal(int column, double v) { std::memcpy(m_buf.data() + m_layout.slot(column), &v, 8); }
    void setBytes(int column, const char* data, qsizetype size)
    {
        const uint32_t off = uint32_t(m_buf.size());
        const uint32_t len = uint32_t(size);
        std::memcpy(m_buf.data() + m_layout.slot(column), &off, 4);
        std::memcpy(m_buf.data() + m_layout.slot(column) + 4, &len, 4);
        m_buf.append(data, size);
    }
    QByteArray take() const { return QByteArray(m_buf.constData(), m_buf.size()); }

private:
    const RowLayout& m_layout;
    QByteArray m_buf;
};

// A cell of a row, text decoded.
Cell readCell(const RowLayout& layout, const QByteArray& row, int column, const Column& col, CodePage legacy);
// The row with one cell replaced; the cell must already have the column's type (coerce).
QByteArray replaceCell(const RowLayout& layout, const QByteArray& row, int column, const Column& col, const Cell& cell,
                       CodePage legacy);
// The cell written into a builder; the cell must have the column's type.
void writeCell(RowBuilder& builder, int column, const Column& col, const Cell& cell, CodePage legacy);
// An all-NULL row.
QByteArray emptyRow(const RowLayout& layout);

// The cell converted to what the column holds; raises DbError when it cannot be (text too
// long, number out of range, text that is no number or date).
Cell coerce(const Column& col, const Cell& cell, CodePage legacy);

} // namespace vmo::db::client
