#pragma once
// Pictures of component classes for the palette and for the icons the designer draws for
// components that are not controls (data sets, timers, menus, ...). A package may bring its
// own picture of a class as the resource ":/velmora/palette/<CLASS NAME IN CAPITALS>.png"
// (or .xpm), registered when the package loads; else a glyph is drawn by what the class
// derives from, or the capitals of the class name.

#include <QHash>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QString>
#include <QStringList>

#include <future>
#include <memory>

class QPainter;
class QRect;

namespace vmo::ide {

// The package's picture of the class; null when its package brings none.
QPixmap packagePicture(const QString& className);
// Draws the class's picture or glyph into rect (the designer's icon box, the palette button).
void paintClassGlyph(QPainter& p, const QRect& rect, const QString& className);

// The pictures of some classes at one size, drawn at once on a thread of their own: the page
// of the palette in front at start shows a row of them in the window's first frame, and the
// first text drawn at their size costs more than the rest of its icons. Classes whose package
// brings a picture are left to their icons. Going out of scope waits for the thread.
class DrawnClassPictures {
public:
    DrawnClassPictures(const QStringList& classNames, int size);
    ~DrawnClassPictures();
    DrawnClassPictures(const DrawnClassPictures&) = delete;
    DrawnClassPictures& operator=(const DrawnClassPictures&) = delete;
    // Null when not drawn here or at another size; waits for the thread.
    QImage picture(const QString& className, const QSize& size) const;

private:
    int m_size;
    std::shared_future<QHash<QString, QImage>> m_images;
};

// The class's icon; one of `ahead`'s classes takes its picture from there at that size.
QIcon classIcon(const QString& className, int size = 24, std::shared_ptr<const DrawnClassPictures> ahead = nullptr);

} // namespace vmo::ide
