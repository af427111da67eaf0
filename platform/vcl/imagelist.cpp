/*
 * Keeps pictures of one cell size by index and converts them to a single PNG strip and back. Each
 * way of adding ends in add(), which fits the picture to the current cell. The size has to be set
 * before pictures or strip data arrive, since changing it empties the list and the strip is cut by
 * it. Users of the list follow the changed() signal.
 */
#include "platform/vcl/imagelist.h"

#include "platform/vcl/graphics.h"

#include "platform/rtti/dispatch.h"

#include <QBuffer>
#include <QPainter>

namespace vmo::vcl {

ImageList::ImageList(QObject* owner) : Component(owner) { }

void ImageList::setWidth(int w)
{
    if (w <= 0 || w == m_width)
        return;
    // Pictures held so far have the old width and would no longer fit the strip, so they are
    // dropped rather than rescaled. Zero, negative and unchanged values leave the list alone.
    m_width = w;
    clear();
}

void ImageList::setHeight(int h)
{
    if (h <= 0 || h == m_height)
        return;
    m_height = h;
    clear();
}

int ImageList::add(const QPixmap& image)
{
    // The aspect ratio is not kept: a 32 by 16 picture in a 16 by 16 list is squeezed to half its
    // width.
    QPixmap p = image.size() == QSize(m_width, m_height) ? image
                                                         : image.scaled(m_width, m_height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    m_images.push_back(p);
    emit changed();
    return count() - 1;
}

int ImageList::addPicture(Picture* picture)
{
    if (!picture || picture->isEmpty())
        throw rtti::Error(QStringLiteral("Invalid image"));
    return add(picture->pixmap());
}

int ImageList::addFromFile(const QString& fileName)
{
    Picture p;
    p.loadFromFile(fileName);
    return add(p.pixmap());
}

void ImageList::remove(int index)
{
    if (index < 0 || index >= count())
        throw rtti::Error(QStringLiteral("Invalid image index %1").arg(index));
    // Later pictures move down by one, so indexes stored elsewhere past this one now mean the next
    // picture.
    m_images.erase(m_images.begin() + index);
    emit changed();
}

void ImageList::clear()
{
    if (m_images.empty())
        return;
    m_images.clear();
    emit changed();
}

QPixmap ImageList::image(int index) const
{
    return index >= 0 && index < count() ? m_images[size_t(index)] : QPixmap();
}

QIcon ImageList::icon(int index) const
{
    const QPixmap p = image(index);
    return p.isNull() ? QIcon() : QIcon(p);
}

QByteArray ImageList::data() const
{
    if (m_images.empty())
        return QByteArray();
    // Picture i starts at i times the width: three 16 by 16 pictures give a strip of 48 by 16.
    QImage strip(m_width * count(), m_height, QImage::Format_ARGB32);
    // A new QImage holds undefined pixels; without the fill, see-through parts of the pictures
    // would show them.
    strip.fill(Qt::transparent);
    QPainter painter(&strip);
    for (int i = 0; i < count(); ++i)
        painter.drawPixmap(i * m_width, 0, m_images[size_t(i)]);
    painter.end();
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    strip.save(&buf, "PNG");
    return bytes;
}

void ImageList::setData(const QByteArray& bytes)
{
    // Emptied directly and not through clear(), so that listeners get one signal, after the new
    // pictures are in.
    m_images.clear();
    if (!bytes.isEmpty()) {
        QImage strip;
        if (!strip.loadFromData(bytes))
            throw rtti::Error(QStringLiteral("Bad image data"), QStringLiteral("EInvalidGraphic"));
        // Only whole cells are taken: a strip 40 wide with cells of 16 gives two pictures and the
        // last 8 columns are left out. A strip lower than the cell gives pictures of its own
        // height.
        for (int x = 0; x + m_width <= strip.width(); x += m_width)
            m_images.push_back(QPixmap::fromImage(strip.copy(x, 0, m_width, std::min(m_height, strip.height()))));
    }
    emit changed();
}

} // namespace vmo::vcl
