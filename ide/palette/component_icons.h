#pragma once
// Pictures of component classes for the palette and for the icons the designer draws for
// components that are not controls (data sets, timers, menus, ...). A package may bring its
// own picture of a class as the resource ":/velmora/palette/<CLASS NAME IN CAPITALS>.png"
// (or .xpm), registered when the package loads; else a glyph is drawn by what the class
// derives from, or the capitals of the class name.

#include <QIcon>
#include <QPixmap>
#include <QString>

class QPainter;
class QRect;

namespace vmo::ide {

// The package's picture of the class; null when its package brings none.
QPixmap packagePicture(const QString& className);
// Draws the class's picture or glyph into rect (the designer's icon box, the palette button).
void paintClassGlyph(QPainter& p, const QRect& rect, const QString& className);
QIcon classIcon(const QString& className, int size = 24);

} // namespace vmo::ide
