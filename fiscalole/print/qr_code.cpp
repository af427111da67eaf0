/*
 * Turns bytes into a square grid of dark and light modules and paints that grid into a rectangle.
 * A failed encoding gives a matrix of width 0, for which drawing does nothing, so a caller that
 * must have the code checks the width between the two calls.
 */
#include "fiscalole/print/qr_code.h"

#include <QPainter>

#include <qrencode.h>

namespace vmo::fiscal {

QrMatrix encodeQr(const QByteArray& text, char level)
{
    QRecLevel l = QR_ECLEVEL_M;
    switch (level) {
    case 'L':
        l = QR_ECLEVEL_L;
        break;
    case 'Q':
        l = QR_ECLEVEL_Q;
        break;
    case 'H':
        l = QR_ECLEVEL_H;
        break;
    default:
        break;
    }
    QrMatrix m;
    // Version 0 lets the library pick the smallest symbol that fits the data.
    QRcode* code
        = QRcode_encodeData(int(text.size()), reinterpret_cast<const unsigned char*>(text.constData()), 0, l);
    if (!code)
        return m;
    m.width = code->width;
    m.dark.resize(size_t(code->width) * size_t(code->width));
    // Only the lowest bit holds the colour; the library keeps flags in the others.
    for (size_t i = 0; i < m.dark.size(); ++i)
        m.dark[i] = code->data[i] & 1;
    QRcode_free(code);
    return m;
}

void drawQr(QPainter& painter, const QrMatrix& qr, const QRectF& area)
{
    if (qr.width <= 0)
        return;
    const double side = std::min(area.width(), area.height());
    // Eight extra modules make four on each side: a 21-module code in a side of 29 gets modules of
    // 1 and starts at offset 4.
    const double module = side / double(qr.width + 8);
    const QPointF origin(area.left() + 4 * module, area.top() + 4 * module);
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.fillRect(QRectF(area.topLeft(), QSizeF(side, side)), Qt::white);
    painter.setBrush(Qt::black);
    for (int y = 0; y < qr.width; ++y)
        for (int x = 0; x < qr.width; ++x)
            if (qr.at(x, y))
                // A hair of overlap keeps anti-aliasing from leaving seams between modules.
                painter.drawRect(
                    QRectF(origin.x() + x * module, origin.y() + y * module, module + 0.5, module + 0.5));
    painter.restore();
}

} // namespace vmo::fiscal
