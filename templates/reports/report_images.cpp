/*
 * Paints the report icons with QPainter on a 16 by 16 grid instead of loading them. reportPicture
 * clears a pixmap, draws a folder or sheet and lays an optional sign over it, and fillReportImages
 * adds the results in an order that serves as the image index. reportTitlePicture scales the same
 * sheet and sign up and encodes them as PNG.
 */
#include "templates/reports/report_images.h"

#include "platform/vcl/imagelist.h"

#include <QBuffer>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace vmo::templates {

namespace {

void drawReportFolder(QPainter& p, bool open)
{
    QPainterPath path;
    path.moveTo(1, 4);
    path.lineTo(6, 4);
    path.lineTo(7, 5);
    path.lineTo(14, 5);
    path.lineTo(14, 13);
    path.lineTo(1, 13);
    path.closeSubpath();
    p.setPen(QColor(176, 128, 24));
    p.setBrush(QColor(250, 206, 92));
    p.drawPath(path);
    // The flap is painted after the body, so it covers the lower part and reads as an open folder.
    if (open) {
        QPainterPath flap;
        flap.moveTo(3, 8);
        flap.lineTo(15.5, 8);
        flap.lineTo(13.5, 13);
        flap.lineTo(1, 13);
        flap.closeSubpath();
        p.setBrush(QColor(253, 228, 150));
        p.drawPath(flap);
    }
}

void drawReportSheet(QPainter& p)
{
    p.setPen(QColor(96, 112, 128));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(2.5, 1.5, 10, 13));
    p.setPen(QColor(170, 180, 190));
    // Three text lines, at y 5, 8 and 11.
    for (int y = 5; y <= 11; y += 3)
        p.drawLine(5, y, 10, y);
}

void drawReportSign(QPainter& p, char kind)
{
    QPen pen(kind == 'x' ? QColor(200, 40, 40) : kind == 'e' ? QColor(40, 90, 200) : QColor(30, 140, 60), 2);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    if (kind == '+') {
        p.drawLine(QPointF(11.5, 8), QPointF(11.5, 15));
        p.drawLine(QPointF(8, 11.5), QPointF(15, 11.5));
    } else if (kind == 'e') {
        p.drawLine(QPointF(8, 15), QPointF(15, 8));
    } else if (kind == 'x') {
        p.drawLine(QPointF(9, 9), QPointF(15, 15));
        p.drawLine(QPointF(15, 9), QPointF(9, 15));
    }
}

// kind: 'f' folder, 'o' open folder, 's' sheet; sign as drawReportSign, or 0.
QPixmap reportPicture(char kind, char signKind)
{
    QPixmap pm(16, 16);
    // A new QPixmap holds undefined pixels, so it is cleared before anything is drawn.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    if (kind == 's')
        drawReportSheet(p);
    else
        drawReportFolder(p, kind == 'o');
    if (signKind)
        drawReportSign(p, signKind);
    return pm;
}

} // namespace

QByteArray reportTitlePicture()
{
    QPixmap pm(40, 40);
    pm.fill(Qt::transparent);
    {
        // The inner block ends the painter before the pixmap is saved.
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        // The shapes use 16-unit coordinates: 16 times 2.5 fills the 40 pixels.
        p.scale(2.5, 2.5);
        drawReportSheet(p);
        drawReportSign(p, 'e');
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    pm.save(&buffer, "PNG");
    return bytes;
}

void fillReportImages(vcl::ImageList* nodes, vcl::ImageList* tools)
{
    // Just an empty list is filled, so a second call adds no duplicates and the indexes stay put.
    if (nodes && nodes->count() == 0) {
        nodes->add(reportPicture('f', 0));
        nodes->add(reportPicture('o', 0));
        nodes->add(reportPicture('s', 0));
    }
    // By the actions' image indexes: 0 new folder, 3 delete, 4 new report, 5 design.
    if (tools && tools->count() == 0) {
        tools->add(reportPicture('f', '+'));
        // Indexes 1 and 2 keep their places so that delete lands on 3.
        tools->add(reportPicture('o', 0));
        tools->add(reportPicture('s', 0));
        tools->add(reportPicture('s', 'x'));
        tools->add(reportPicture('s', '+'));
        tools->add(reportPicture('s', 'e'));
    }
}

} // namespace vmo::templates
