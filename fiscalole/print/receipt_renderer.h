#pragma once
// Lays a receipt template out with its texts and paints it: on a printer, into a PDF file
// or onto a preview. The page is as long as the content unless the template fixes it.

#include "fiscalole/print/receipt_template.h"

#include <QSizeF>
#include <QString>

class QPagedPaintDevice;
class QPainter;

namespace vmo::fiscal {

struct ReceiptContent {
    QString memo; // for "MemoBill"
    QString qrText; // for "BarcodeUrl"; no code is drawn when empty
};

class ReceiptRenderer {
public:
    ReceiptRenderer(ReceiptTemplate tpl, ReceiptContent content);

    // The page size in millimetres that the content needs.
    QSizeF pageSizeMm() const;
    // Sets the device's page size and margins, then paints the page.
    void paint(QPagedPaintDevice& device) const;
    // Writes a one-page PDF; throws PrintError when the file cannot be written.
    void writePdf(const QString& path) const;

private:
    double contentHeightMm() const;
    void paintAt(QPainter& painter, double dotsPerMm) const;

    ReceiptTemplate m_tpl;
    ReceiptContent m_content;
};

} // namespace vmo::fiscal
