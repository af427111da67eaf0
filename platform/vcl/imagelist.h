#pragma once
// TImageList: images of one size, stored in form streams as one PNG strip.

#include "platform/vcl/component.h"

#include <QIcon>
#include <QPixmap>

#include <vector>

namespace vmo::vcl {

class Picture;

class ImageList : public Component {
    Q_OBJECT
public:
    Q_INVOKABLE explicit ImageList(QObject* owner = nullptr);

    int width() const { return m_width; }
    void setWidth(int w);
    int height() const { return m_height; }
    void setHeight(int h);
    int count() const { return int(m_images.size()); }
    // Adds a picture scaled to the list's size; returns its index.
    int add(const QPixmap& image);
    int addPicture(Picture* picture);
    int addFromFile(const QString& fileName); // raises naming the file
    void remove(int index);
    void clear();
    QPixmap image(int index) const; // null pixmap for a bad index
    QIcon icon(int index) const;

    // All images side by side as PNG bytes; setting splits such a strip.
    QByteArray data() const;
    void setData(const QByteArray& bytes);

signals:
    void changed();

private:
    std::vector<QPixmap> m_images;
    int m_width = 16;
    int m_height = 16;
};

} // namespace vmo::vcl
