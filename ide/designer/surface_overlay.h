#pragma once
// The overlay of a design surface (see design_surface.h): painting and input.

#include <QPointer>
#include <QRegion>
#include <QWidget>

#include <utility>
#include <vector>

namespace vmo::vcl {
class Component;
}

namespace vmo::ide {

class DesignSurface;

class SurfaceOverlay : public QWidget {
    Q_OBJECT
public:
    explicit SurfaceOverlay(DesignSurface* surface, QWidget* canvas);

    // The eight handles of a rectangle (top-left clockwise).
    static std::vector<QRect> handles(const QRect& r);
    // Repaints what the selection covered and covers now.
    void selectionMoved();

    // Drag steps the benchmark and the tests drive without a mouse.
    void beginMove(vcl::Component* grabbed, const QPoint& at);
    void moveTo(const QPoint& at, bool snap = true);
    void endMove();

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    bool event(QEvent* e) override;

private:
    enum class Mode { None, Pending, Move, Resize, Rubber, Insert };
    QRegion selectionRegion() const;
    void paintGrid(QPainter& p, const QRect& clip);
    void paintIcons(QPainter& p, const QRect& clip);
    void paintSelection(QPainter& p);
    int handleAt(const QPoint& p) const;
    void finishRubber();
    void finishInsert();
    void resizeTo(const QPoint& at, bool snap);

    DesignSurface* m_surface;
    Mode m_mode = Mode::None;
    QPoint m_start;
    QPoint m_last;
    int m_handle = -1;
    QPointer<vcl::Component> m_grabbed;
    QPointer<vcl::Component> m_container;
    std::vector<std::pair<QPointer<vcl::Component>, QRect>> m_before;
    QRegion m_painted; // what the selection drawing covered last
};

} // namespace vmo::ide
