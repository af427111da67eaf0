#pragma once
// The grip at the start of a bar's tool bar. Dragged with the mouse it shows where the bar
// would go (a side of the form or a dock control under the cursor, else floating where it
// is dropped) and puts the bar there when the button is let go.

#include <QPointer>
#include <QWidget>

class QRubberBand;

namespace vmo::vcl {

class Bar;

class BarGrip : public QWidget {
    Q_OBJECT
public:
    BarGrip(Bar* bar, QWidget* toolBar);
    ~BarGrip() override;
    // Room the grip takes at the start of the tool bar, across its orientation.
    static constexpr int thickness = 10;
    // Keeps the grip at the tool bar's start (after a resize or a turn of orientation).
    void follow();
    // The frame showing where the dragged bar would go (null while not dragging).
    QWidget* indicator() const;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<Bar> m_bar;
    QPointer<QRubberBand> m_band;
    QPoint m_press;
    QPoint m_offset; // from the tool bar's corner to the cursor
    bool m_dragging = false;
};

} // namespace vmo::vcl
