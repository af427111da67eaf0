/*
 * Draws the application icon in code, a white V on a pink disc, at the asked size, and can encode
 * it as PNG bytes in memory.
 */
#include "framework/app_icon.h"

#include <QBuffer>
#include <QPainter>
#include <QPainterPath>

namespace vmo::kx {

QImage applicationIconImage(int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter g(&image);
    g.setRenderHint(QPainter::Antialiasing);
    // The shapes below use a 128-unit square. At size 32 the scale is 0.25, so the 12-unit stroke
    // becomes 3 pixels wide.
    g.scale(size / 128.0, size / 128.0);
    g.setPen(QPen(QColor(0xff, 0xff, 0xff, 200), 4));
    g.setBrush(QColor(0xe0, 0x3c, 0x8a));
    g.drawEllipse(QRectF(6, 6, 116, 116));
    QPainterPath v;
    v.moveTo(36, 36);
    v.lineTo(64, 96);
    v.lineTo(92, 36);
    g.setPen(QPen(Qt::white, 12, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    g.setBrush(Qt::NoBrush);
    g.drawPath(v);
    return image;
}

QByteArray applicationIconPng(int size)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    applicationIconImage(size).save(&buffer, "PNG");
    return bytes;
}

} // namespace vmo::kx
