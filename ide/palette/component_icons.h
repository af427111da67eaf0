#pragma once
// Pictures of component classes for the palette and for the icons the designer draws for
// components that are not controls (data sets, timers, menus, ...). Drawn, not loaded:
// a glyph by what the class derives from, else the capitals of the class name.

#include <QIcon>
#include <QPixmap>
#include <QString>

class QPainter;
class QRect;

namespace vmo::ide {

// Draws the class's glyph into rect (the designer's icon box, the palette button).
void paintClassGlyph(QPainter& p, const QRect& rect, const QString& className);
QIcon classIcon(const QString& className, int size = 24);

} // namespace vmo::ide
