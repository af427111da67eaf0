/*
 * Lets the user drag a bar by the edge of its tool bar and works out where it lands. A press
 * stores the grab point, moves past the drag distance show a rubber band over the area
 * dropTargetAt returns, and the release asks dropTargetAt once more and passes the answer to
 * dropAt on a later turn of the event loop. A dock control under the cursor wins over a near side
 * of the form, and floating is what remains. dropAt writes the choice into the bar's fields and
 * leaves the moving to place.
 */
#include "platform/vcl/bar_grip.h"

#include "platform/vcl/bars.h"

#include <QApplication>
#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QRubberBand>
#include <QStyleOption>
#include <QTimer>
#include <QToolBar>

namespace vmo::vcl {

BarGrip::BarGrip(Bar* bar, QWidget* toolBar) : QWidget(toolBar), m_bar(bar)
{
    setObjectName(QStringLiteral("vmoBarGrip"));
    setCursor(Qt::SizeAllCursor);
    toolBar->installEventFilter(this);
    follow();
}

BarGrip::~BarGrip()
{
    // The band has no parent widget that would free it.
    delete m_band.data();
}

QWidget* BarGrip::indicator() const
{
    return m_band.data();
}

void BarGrip::follow()
{
    auto* tb = qobject_cast<QToolBar*>(parentWidget());
    if (!tb)
        return;
    const bool horizontal = tb->orientation() == Qt::Horizontal;
    const QMargins margins = horizontal ? QMargins(thickness, 0, 0, 0) : QMargins(0, thickness, 0, 0);
    // A turn of orientation moves the margin between the left and top edges; a plain resize leaves
    // it alone.
    if (tb->contentsMargins() != margins)
        tb->setContentsMargins(margins);
    setGeometry(horizontal ? QRect(0, 0, thickness, tb->height()) : QRect(0, 0, tb->width(), thickness));
    raise();
}

bool BarGrip::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest))
        follow();
    return QWidget::eventFilter(watched, event);
}

void BarGrip::paintEvent(QPaintEvent*)
{
    auto* tb = qobject_cast<QToolBar*>(parentWidget());
    QPainter p(this);
    QStyleOption opt;
    opt.initFrom(this);
    opt.rect = rect().adjusted(1, 2, -1, -2);
    if (tb && tb->orientation() == Qt::Horizontal)
        opt.state |= QStyle::State_Horizontal;
    style()->drawPrimitive(QStyle::PE_IndicatorToolBarHandle, &opt, &p, this);
}

void BarGrip::mousePressEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton || !parentWidget())
        return;
    m_press = e->globalPosition().toPoint();
    // Measured once at the press, so the same spot of the bar stays under the cursor for the whole
    // drag.
    m_offset = m_press - parentWidget()->mapToGlobal(QPoint(0, 0));
    m_dragging = false;
}

void BarGrip::mouseMoveEvent(QMouseEvent* e)
{
    if (!(e->buttons() & Qt::LeftButton) || !m_bar)
        return;
    const QPoint global = e->globalPosition().toPoint();
    if (!m_dragging) {
        if ((global - m_press).manhattanLength() < QApplication::startDragDistance())
            return;
        m_dragging = true;
        grabMouse();
    }
    // Without a parent the band is a window of its own, so the target's global coordinates fit it
    // unchanged.
    if (!m_band)
        m_band = new QRubberBand(QRubberBand::Rectangle);
    m_band->setGeometry(m_bar->dropTargetAt(global, m_offset).area);
    m_band->show();
}

void BarGrip::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton || !m_dragging)
        return;
    m_dragging = false;
    releaseMouse();
    if (m_band)
        m_band->hide();
    if (!m_bar)
        return;
    const QPoint global = e->globalPosition().toPoint();
    const Bar::DropTarget target = m_bar->dropTargetAt(global, m_offset);
    // After this event: the bar moves its tool bar (and this grip) to another parent.
    QPointer<Bar> bar = m_bar;
    const QPoint corner = global - m_offset;
    QTimer::singleShot(0, bar, [bar, target, corner] {
        if (bar)
            bar->dropAt(target, corner);
    });
}

// ---- where a dragged bar goes

Bar::DropTarget Bar::dropTargetAt(const QPoint& global, const QPoint& grabOffset) const
{
    DropTarget t;
    BarManager* m = barManager();
    QWidget* form = m ? m->formWidget() : nullptr;
    // A floating bar lies along the top; its size when it lies that way.
    QSize size = m_toolBar->sizeHint();
    // A vertical bar of 30 by 200 counts as 200 by 30 here.
    if (m_toolBar->orientation() == Qt::Vertical)
        size.transpose();
    t.area = QRect(global - grabOffset, size);
    if (!form || !form->isVisible())
        return t;
    // Onto a dock control of the form.
    if (Component* owner = m->owner())
        for (int i = 0; i < owner->componentCount(); ++i) {
            auto* dock = qobject_cast<BarDockControl*>(owner->component(i));
            QWidget* w = dock ? dock->widget() : nullptr;
            if (!w || !w->isVisible())
                continue;
            const QRect r(w->mapToGlobal(QPoint(0, 0)), w->size());
            if (r.contains(global)) {
                t.dock = dock;
                t.area = r;
                return t;
            }
        }
    // Near a side of the form: the manager's dock there.
    const QRect r(form->mapToGlobal(QPoint(0, 0)), form->size());
    // How near the cursor must be to a side, and the depth of the area shown there: a bar 26 high
    // docks left while the cursor is less than 26 pixels from the left edge.
    const int across = std::max(size.height(), 16);
    if (!r.contains(global))
        return t;
    // Indexed by docking style, so the order must stay left, top, right, bottom after the unused
    // first slot.
    const int distances[] = { INT_MAX, global.x() - r.left(), global.y() - r.top(), r.right() - global.x(), r.bottom() - global.y() };
    int side = dsNone;
    // The nearest side wins; at equal distances the earlier one stays, so 5 from the left and 5
    // from the top gives left.
    for (int s = dsLeft; s <= dsBottom; ++s)
        if (distances[s] < across && (side == dsNone || distances[s] < distances[side]))
            side = s;
    switch (side) {
    case dsLeft: t.area = QRect(r.left(), r.top(), across, r.height()); break;
    case dsTop: t.area = QRect(r.left(), r.top(), r.width(), across); break;
    case dsRight: t.area = QRect(r.right() - across + 1, r.top(), across, r.height()); break;
    case dsBottom: t.area = QRect(r.left(), r.bottom() - across + 1, r.width(), across); break;
    default: return t;
    }
    t.side = side;
    return t;
}

void Bar::dropAt(const DropTarget& target, const QPoint& floatPos)
{
    if (target.dock) {
        // Cleared first, since setDockControl already runs place through rebuild.
        m_dockingStyle = dsNone;
        setDockControl(target.dock);
        place();
        return;
    }
    if (m_dock)
        setDockControl(nullptr);
    if (target.side == dsNone) {
        m_floatLeft = floatPos.x();
        m_floatTop = floatPos.y();
    }
    m_dockingStyle = target.side;
    place();
}

} // namespace vmo::vcl
