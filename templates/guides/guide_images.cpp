/*
 * Paints the toolbar images in code and puts them into an image list. draw() makes one 16 by 16
 * picture for an index; the group and row images are a folder or a sheet with a coloured sign
 * painted over it. fillGuideImages adds the set in index order to an empty list, so an image's
 * position there equals the index draw() was given.
 */
#include "templates/guides/guide_images.h"

#include "platform/vcl/imagelist.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QSignalBlocker>

#include <vector>

namespace vmo::templates {

namespace {

void folder(QPainter& p)
{
    QPainterPath path;
    // The step from y 4 down to y 5 between x 6 and 7 forms the folder's tab.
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
}

void sheet(QPainter& p)
{
    p.setPen(QColor(96, 112, 128));
    p.setBrush(Qt::white);
    // Half coordinates centre the one-pixel outline on whole pixels: the left edge at 2.5 covers
    // just the column from 2 to 3, where 2 would be smeared over two columns by antialiasing.
    p.drawRect(QRectF(2.5, 1.5, 10, 13));
    p.setPen(QColor(170, 180, 190));
    // Gives three text lines, at y 5, 8 and 11.
    for (int y = 5; y <= 11; y += 3)
        p.drawLine(5, y, 10, y);
}

// A small sign in the lower right corner: plus, pen, cross or arrow.
void sign(QPainter& p, char kind)
{
    // Red for the cross, blue for the pen, green for the plus and the arrow. The sign is painted
    // after its base shape, or the shape's fill would cover it.
    QPen pen(kind == 'x' ? QColor(200, 40, 40) : kind == 'e' ? QColor(40, 90, 200) : QColor(30, 140, 60), 2);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    switch (kind) {
    case '+':
        p.drawLine(QPointF(11.5, 8), QPointF(11.5, 15));
        p.drawLine(QPointF(8, 11.5), QPointF(15, 11.5));
        break;
    case 's': // a subgroup: an arrow into the folder
        p.drawLine(QPointF(9, 8), QPointF(9, 13));
        p.drawLine(QPointF(9, 13), QPointF(14, 13));
        p.drawLine(QPointF(12, 11), QPointF(14, 13));
        break;
    case 'e':
        p.drawLine(QPointF(8, 15), QPointF(15, 8));
        break;
    case 'x':
        p.drawLine(QPointF(9, 9), QPointF(15, 15));
        p.drawLine(QPointF(15, 9), QPointF(9, 15));
        break;
    default: break;
    }
}

QImage draw(int index)
{
    QImage pm(16, 16, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so it must be cleared before painting.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    switch (index) {
    case giAddGroup: folder(p); sign(p, '+'); break;
    case giAddSubgroup: folder(p); sign(p, 's'); break;
    case giEditGroup: folder(p); sign(p, 'e'); break;
    case giDeleteGroup: folder(p); sign(p, 'x'); break;
    case giAddRow: sheet(p); sign(p, '+'); break;
    case giEditRow: sheet(p); sign(p, 'e'); break;
    case giDeleteRow: sheet(p); sign(p, 'x'); break;
    case giSearch:
        p.setPen(QPen(QColor(60, 60, 70), 2));
        p.setBrush(QColor(200, 225, 250));
        p.drawEllipse(QRectF(2, 2, 8, 8));
        p.setPen(QPen(QColor(60, 60, 70), 2.5, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(9.5, 9.5), QPointF(14, 14));
        break;
    case giPrint:
        p.setPen(QColor(70, 70, 80));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(4.5, 1.5, 7, 5));
        p.setBrush(QColor(150, 155, 165));
        p.drawRect(QRectF(1.5, 6.5, 13, 6));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(4.5, 10.5, 7, 4));
        break;
    // The braces end the font's scope here; without them the later case labels would jump past its
    // initialisation, which C++ rejects.
    case giHelp: {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(40, 100, 200));
        p.drawEllipse(QRectF(1, 1, 14, 14));
        QFont f = p.font();
        f.setBold(true);
        // Sized in pixels, not points, so the character fits the 14-pixel disc at any screen
        // resolution.
        f.setPixelSize(11);
        p.setFont(f);
        p.setPen(Qt::white);
        p.drawText(QRectF(1, 1, 14, 14), Qt::AlignCenter, QStringLiteral("?"));
        break;
    }
    case giExport:
    case giImport: {
        sheet(p);
        QPen pen(QColor(30, 140, 60), 2, Qt::SolidLine, Qt::RoundCap);
        p.setPen(pen);
        // One arrow serves both directions: for export the tip is at x 15 with its barbs back at
        // 12, for import the tip is at 6 with its barbs at 9.
        const bool out = index == giExport;
        p.drawLine(QPointF(6, 11), QPointF(15, 11));
        const double tip = out ? 15 : 6;
        const double back = out ? 12 : 9;
        p.drawLine(QPointF(tip, 11), QPointF(back, 8));
        p.drawLine(QPointF(tip, 11), QPointF(back, 14));
        break;
    }
    // An index without a picture gives a transparent image, which still takes its place so that
    // later positions do not shift.
    default: break;
    }
    return pm;
}

} // namespace

void fillGuideImages(vcl::ImageList* images)
{
    // A list that already has images is left alone, so stored images survive and a second call
    // adds nothing.
    if (!images || images->count() > 0)
        return;
    // Drawn once per process; images, unlike pixmaps, may outlive the application object.
    static const std::vector<QImage> drawn = [] {
        std::vector<QImage> v;
        for (int i = 0; i < giImageCount; ++i)
            v.push_back(draw(i));
        return v;
    }();
    images->setWidth(16);
    images->setHeight(16);
    {
        // Whoever shows the list's images hears of the whole set once, not of every image.
        const QSignalBlocker quiet(images);
        for (const QImage& image : drawn)
            images->add(QPixmap::fromImage(image));
    }
    // Sent after the inner block has ended, because the blocker would swallow this signal too.
    emit images->changed();
}

} // namespace vmo::templates
