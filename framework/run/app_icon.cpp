/*
 * Draws one logo, a filled circle with a V-shaped stroke, and hands it out as an image, as PNG
 * bytes or as an icon. All of them go through paintLogo, so a change there reaches each form. The
 * image and the PNG are painted on a QImage, while the icon leaves the painting to LogoEngine
 * until Qt asks for a size.
 */
#include "framework/run/app_icon.h"

#include <QBuffer>
#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace vmo::kx {

namespace {

// The logo in a 128 by 128 box.
void paintLogo(QPainter& g, const QRectF& target)
{
    g.save();
    g.setRenderHint(QPainter::Antialiasing);
    g.translate(target.topLeft());
    // Lets the drawing below keep its 0 to 128 coordinates: for a 32 pixel target the factor is
    // 0.25 and the 12 wide stroke becomes 3 wide. A target that is not square stretches the logo.
    g.scale(target.width() / 128.0, target.height() / 128.0);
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
    g.restore();
}

class LogoEngine : public QIconEngine {
public:
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode, QIcon::State) override { paintLogo(*painter, rect); }
    QPixmap pixmap(const QSize& size, QIcon::Mode, QIcon::State) override
    {
        QPixmap p(size);
        // A new pixmap has undefined content, so it must be cleared before the logo is painted
        // over it.
        p.fill(Qt::transparent);
        QPainter g(&p);
        paintLogo(g, QRectF(QPointF(0, 0), QSizeF(size)));
        return p;
    }
    // The engine has no state, so a new one equals a copy.
    QIconEngine* clone() const override { return new LogoEngine(); }
    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override { return { QSize(16, 16), QSize(32, 32), QSize(64, 64), QSize(256, 256) }; }
};

} // namespace

QImage applicationIconImage(int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter g(&image);
    paintLogo(g, QRectF(0, 0, size, size));
    return image;
}

// QIcon takes ownership of the engine.
QIcon applicationIcon() { return QIcon(new LogoEngine()); }

QByteArray applicationIconPng(int size)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    applicationIconImage(size).save(&buffer, "PNG");
    return bytes;
}

} // namespace vmo::kx
