#pragma once
// Receipt lines: the in-memory line buffer that automation clients fill, and the
// row-source interface through which a receipt is built from any table of lines.

#include <QString>
#include <QStringList>
#include <QVariant>

#include <vector>

namespace vmo::fiscal {

class RowSource {
public:
    virtual ~RowSource();
    virtual bool isOpen() const = 0;
    virtual int rowCount() const = 0;
    virtual bool hasField(const QString& name) const = 0; // ignoring case
    virtual QVariant value(int row, const QString& field) const = 0;
};

// Ten fields: FCode, ICode, Name, SalePrice, Quantity, Discount, TAX, Barcode, ZED, Mark.
class LineBuffer : public RowSource {
public:
    struct Line {
        QString FCode, ICode, Name;
        double SalePrice = 0, Quantity = 0, Discount = 0;
        QString TAX, Barcode, ZED, Mark;
    };

    static const QStringList& fieldNames();

    void open(); // opens empty, discarding any lines
    void close(); // discards the lines
    bool isOpen() const override { return m_open; }
    // Appends a line; fails (false) when the buffer is closed.
    bool append(Line line);
    int rowCount() const override { return int(m_lines.size()); }
    bool hasField(const QString& name) const override;
    QVariant value(int row, const QString& field) const override;
    const std::vector<Line>& lines() const { return m_lines; }

private:
    bool m_open = false;
    std::vector<Line> m_lines;
};

} // namespace vmo::fiscal
