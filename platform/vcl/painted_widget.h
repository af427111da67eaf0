#pragma once
// A widget whose painting a callback does: the Qt side of the controls that draw themselves.

#include <QPainter>
#include <QWidget>

#include <functional>

namespace vmo::vcl {

class PaintedWidget : public QWidget {
public:
    std::function<void(QPainter&)> paint;

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (!paint)
            return;
        QPainter p(this);
        paint(p);
    }
};

} // namespace vmo::vcl
