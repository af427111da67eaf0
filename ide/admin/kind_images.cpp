#include "ide/admin/kind_images.h"

#include "framework/project/item_factory.h"

#include "platform/vcl/standard_icons.h"

#include <QApplication>
#include <QBitmap>
#include <QFile>
#include <QImage>
#include <QStyle>

namespace vmo::ide {

namespace {

QPixmap standardPixmap(QStyle::StandardPixmap which, int size)
{
    QPixmap pixmap = vcl::standardIcon(which).pixmap(size, size);
    // A style with only small images: the large one is drawn up from it.
    if (!pixmap.isNull() && pixmap.width() < size)
        pixmap = pixmap.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return pixmap;
}

} // namespace

KindImages::KindImages()
{
    const QStyle::StandardPixmap own[] = { QStyle::SP_FileIcon, QStyle::SP_DirClosedIcon, QStyle::SP_DirOpenIcon };
    for (QStyle::StandardPixmap p : own) {
        m_small << standardPixmap(p, 16);
        m_large << standardPixmap(p, 32);
    }
}

// The colour of the top-left pixel is the transparent one, as the kinds' bitmaps are drawn.
QPixmap KindImages::transparentByCorner(const QImage& image)
{
    QPixmap pixmap = QPixmap::fromImage(image);
    if (!image.hasAlphaChannel() && !image.isNull())
        pixmap.setMask(QBitmap::fromImage(image.createMaskFromColor(image.pixel(0, 0), Qt::MaskInColor)));
    return pixmap;
}

void KindImages::registerKind(kx::TItemFactory* kind)
{
    if (!kind)
        return;
    if (kind->Key.compare(QLatin1String("FOLDER"), Qt::CaseInsensitive) == 0) {
        kind->ImageIndex = 1;
        return;
    }
    const QString smallFile = QStringLiteral(":/vmo/kinds/%1.png").arg(kind->Key);
    const QString largeFile = QStringLiteral(":/vmo/kinds/%1_L.png").arg(kind->Key);
    // Most kinds have no pictures: asking the image reader for a missing file costs as much as
    // reading one.
    const bool present = QFile::exists(smallFile) && QFile::exists(largeFile);
    const QImage small = present ? QImage(smallFile) : QImage();
    const QImage large = present ? QImage(largeFile) : QImage();
    if (small.isNull() || large.isNull()) {
        kind->ImageIndex = 0;
        return;
    }
    m_small << transparentByCorner(small);
    m_large << transparentByCorner(large);
    kind->ImageIndex = int(m_small.size()) - 1;
}

QPixmap KindImages::small(int index) const
{
    return m_small.value(index >= 0 && index < m_small.size() ? index : 0);
}

QPixmap KindImages::large(int index) const
{
    return m_large.value(index >= 0 && index < m_large.size() ? index : 0);
}

QIcon KindImages::icon(int index) const
{
    QIcon icon;
    icon.addPixmap(small(index));
    icon.addPixmap(large(index));
    return icon;
}

QList<QIcon> KindImages::icons() const
{
    QList<QIcon> out;
    for (int i = 0; i < m_small.size(); ++i)
        out << icon(i);
    return out;
}

} // namespace vmo::ide
