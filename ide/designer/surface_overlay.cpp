/*
 * A transparent widget above the design canvas that paints icons and selection handles and turns
 * mouse and keys into changes of the model. A left press picks a mode, moves preview it and the
 * release commits it. m_before keeps the bounds from the start of a drag: previews are computed
 * from them, and the commit receives them as the old state. m_start and m_last span the rubber
 * band and the insert frame, and m_container fixes the parent these two work in. Handle numbers
 * from handles() are shared by painting, hit testing, cursors and resizing.
 */
#include "ide/designer/surface_overlay.h"

#include "ide/designer/design_model.h"
#include "ide/designer/design_surface.h"
#include "ide/palette/component_icons.h"

#include "platform/vcl/control.h"
#include "platform/vcl/persistent.h"

#include <QApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QToolTip>

namespace vmo::ide {

namespace {
constexpr int HandleSize = 6;
// Height of the strip below an icon for its caption; the repaint regions include it as well.
constexpr int CaptionHeight = 14;

bool isArrow(int key) { return key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down; }
} // namespace

SurfaceOverlay::SurfaceOverlay(DesignSurface* surface, QWidget* canvas) : QWidget(canvas), m_surface(surface)
{
    setObjectName(QStringLiteral("DesignOverlay"));
    // With no background of its own the overlay lets the canvas show through.
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::StrongFocus);
    // Move events are needed without a pressed button too, to change the cursor over a handle.
    setMouseTracking(true);
}

// The order is a contract: clockwise from the top left, so 0 is top left, 2 top right, 4 bottom
// right, 6 bottom left, and the odd numbers are the edges between. For a rectangle at 10,10 of 100
// by 50, handle 0 starts at 7,7 and handle 4 at 107,57, both centred on their corner.
std::vector<QRect> SurfaceOverlay::handles(const QRect& r)
{
    const int h = HandleSize, x0 = r.left() - h / 2, x1 = r.center().x() - h / 2, x2 = r.right() - h / 2 + 1;
    const int y0 = r.top() - h / 2, y1 = r.center().y() - h / 2, y2 = r.bottom() - h / 2 + 1;
    return { QRect(x0, y0, h, h), QRect(x1, y0, h, h), QRect(x2, y0, h, h), QRect(x2, y1, h, h),
             QRect(x2, y2, h, h), QRect(x1, y2, h, h), QRect(x0, y2, h, h), QRect(x0, y1, h, h) };
}

QRegion SurfaceOverlay::selectionRegion() const
{
    QRegion region;
    DesignModel* m = m_surface->model();
    for (vcl::Component* c : m->selection()) {
        const QRect r = m_surface->canvasRect(c);
        if (r.isEmpty())
            continue;
        // Reaches past the rectangle by a full handle on each side and by the caption strip below.
        const QRect outer = r.adjusted(-HandleSize, -HandleSize, HandleSize, HandleSize + CaptionHeight);
        // The frame and the handles; the inside of a large control is left alone.
        if (r.width() > 4 * HandleSize && r.height() > 4 * HandleSize)
            region += QRegion(outer).subtracted(QRegion(r.adjusted(HandleSize, HandleSize, -HandleSize, -HandleSize)));
        else
            region += outer;
    }
    return region;
}

void SurfaceOverlay::selectionMoved()
{
    const QRegion now = selectionRegion();
    // Repaints the old place together with the new one; otherwise the handles painted earlier
    // would stay behind.
    update(m_painted + now);
    m_painted = now;
}

// ---- painting ----

void SurfaceOverlay::paintEvent(QPaintEvent* e)
{
    QPainter p(this);
    if (m_surface->look().icons)
        paintIcons(p, e->rect());
    // Painted after the icons so that the handles lie on top of them.
    paintSelection(p);
    if (m_mode == Mode::Rubber || m_mode == Mode::Insert) {
        QPen pen(m_mode == Mode::Insert ? QColor(0x20, 0x60, 0xc0) : QColor(0x30, 0x30, 0x30), 1, Qt::DashLine);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        // Normalized because the drag may run up or to the left of the starting point.
        p.drawRect(QRect(m_start, m_last).normalized());
    }
}

void SurfaceOverlay::paintIcons(QPainter& p, const QRect& clip)
{
    DesignModel* m = m_surface->model();
    vcl::Component* root = m->root();
    if (!root)
        return;
    QFont small = font();
    // The floor of 6 also covers a font set in pixels, whose point size reads as -1.
    small.setPointSizeF(std::max(6.0, small.pointSizeF() - 1));
    for (vcl::Component* c : root->components()) {
        if (!m->isNonVisual(c))
            continue;
        const QRect r = m_surface->canvasRect(c);
        // The caption can stick out sideways and lies below the icon, so a wider area is tested;
        // the bare rectangle would miss repaints that touch only the caption.
        if (!r.adjusted(-20, 0, 20, CaptionHeight).intersects(clip))
            continue;
        p.setPen(QColor(0x60, 0x66, 0x70));
        p.setBrush(QColor(0xf4, 0xf6, 0xf9));
        p.drawRoundedRect(r.adjusted(0, 0, -1, -1), 3, 3);
        paintClassGlyph(p, r, c->className());
        if (m_surface->look().iconCaptions) {
            p.setFont(small);
            p.setPen(Qt::black);
            // Neighbouring icons keep their captions apart.
            const QRect caption(r.center().x() - 30, r.bottom() + 1, 60, CaptionHeight);
            p.drawText(caption, Qt::AlignHCenter | Qt::AlignTop, QFontMetrics(small).elidedText(c->name(), Qt::ElideRight, caption.width()));
        }
    }
}

void SurfaceOverlay::paintSelection(QPainter& p)
{
    DesignModel* m = m_surface->model();
    const std::vector<vcl::Component*> sel = m->selection();
    // The fill tells the state: black for a single component that can be resized, white for a
    // single one while the form is locked or read-only, grey for several at once.
    const bool single = sel.size() == 1;
    for (vcl::Component* c : sel) {
        const QRect r = m_surface->canvasRect(c);
        if (r.isEmpty())
            continue;
        std::vector<QRect> hs = handles(r);
        if (c == m->root()) {
            // The form is sized from its right and bottom only.
            hs = { hs[3], hs[4], hs[5] };
        }
        const bool locked = m->locked() || m->readOnly();
        p.setPen(QColor(0x10, 0x10, 0x10));
        if (single && !locked)
            p.setBrush(QColor(0x10, 0x10, 0x10));
        else if (single)
            p.setBrush(Qt::white);
        else
            p.setBrush(QColor(0x90, 0x90, 0x90));
        // An outline drawn with a one-pixel pen covers one pixel more than the rectangle's size,
        // hence the reduction by one.
        for (const QRect& h : hs)
            p.drawRect(h.adjusted(0, 0, -1, -1));
    }
}

// ---- hit testing ----

int SurfaceOverlay::handleAt(const QPoint& pos) const
{
    DesignModel* m = m_surface->model();
    const std::vector<vcl::Component*> sel = m->selection();
    // Handles work on a single selection only; with several components they are just marks.
    if (sel.size() != 1)
        return -1;
    vcl::Component* c = sel.front();
    if (!qobject_cast<vcl::Control*>(c))
        return -1;
    const std::vector<QRect> hs = handles(m_surface->canvasRect(c));
    for (int i = 0; i < int(hs.size()); ++i) {
        // Skips the handles of the root that paintSelection leaves out, so invisible ones cannot
        // be grabbed.
        if (c == m->root() && i != 3 && i != 4 && i != 5)
            continue;
        // One pixel of tolerance around makes the target 8 by 8.
        if (hs[size_t(i)].adjusted(-1, -1, 1, 1).contains(pos))
            return i;
    }
    return -1;
}

// ---- moving ----

void SurfaceOverlay::beginMove(vcl::Component* grabbed, const QPoint& at)
{
    DesignModel* m = m_surface->model();
    // Records where the selected components stand. The root is left out because it does not move
    // on its own canvas, and of the others only controls and non-visual components take part.
    m_before.clear();
    for (vcl::Component* c : m->selection())
        if (c != m->root() && (qobject_cast<vcl::Control*>(c) || m->isNonVisual(c)))
            m_before.emplace_back(c, m->boundsOf(c));
    m_grabbed = grabbed;
    m_start = at;
    m_mode = Mode::Move;
}

void SurfaceOverlay::moveTo(const QPoint& at, bool snap)
{
    DesignModel* m = m_surface->model();
    // Measured from the press, not from the last move event, so snapping errors do not add up
    // during the drag.
    QPoint delta = at - m_start;
    if (snap && m->snapToGrid() && m_grabbed) {
        // Only the grabbed component is snapped, and its corrected offset applies to the whole
        // group, which keeps the distances within it. If the grabbed left edge at 10 is dragged by
        // 5 and 15 snaps to 16, everything moves by 6.
        for (const auto& [c, r] : m_before)
            if (c == m_grabbed) {
                const QRect snapped = snapRect(r.translated(delta), m->grid());
                delta = snapped.topLeft() - r.topLeft();
            }
    }
    std::vector<std::pair<vcl::Component*, QRect>> now;
    now.reserve(m_before.size());
    // A component deleted since the drag began has become null and is skipped.
    for (const auto& [c, r] : m_before)
        if (c)
            now.emplace_back(c.data(), r.translated(delta));
    m->previewBounds(now);
}

void SurfaceOverlay::endMove()
{
    DesignModel* m = m_surface->model();
    // The model already holds the new bounds from the previews, so the old ones are passed along
    // for the undo step.
    std::vector<std::pair<vcl::Component*, QRect>> before;
    for (const auto& [c, r] : m_before)
        if (c)
            before.emplace_back(c.data(), r);
    // The drag state is cleared before the commit, so whatever the commit sets off finds no drag
    // in progress.
    m_mode = Mode::None;
    m_before.clear();
    m->commitBounds(before, tr("Перемещение"));
}

void SurfaceOverlay::resizeTo(const QPoint& at, bool snap)
{
    DesignModel* m = m_surface->model();
    // Resizing works on the one entry the press stored; nothing is done if that component has been
    // deleted.
    if (m_before.empty() || !m_before.front().first)
        return;
    vcl::Component* c = m_before.front().first;
    const QRect b = m_before.front().second;
    const QPoint d = at - m_start;
    // Snaps the dragged edge itself, not the width or height.
    const auto s = [&](int v, int g) { return snap && m->snapToGrid() ? snapToGrid(v, g) : v; };
    // right and bottom are the edges just past the rectangle, unlike QRect::right(), so width is
    // simply right - left.
    int left = b.left(), top = b.top(), right = b.left() + b.width(), bottom = b.top() + b.height();
    const int h = m_handle;
    // Each handle moves one or two edges while the opposite ones stay, and at least one pixel
    // remains. With left 10 and right 50, dragging handle 7 by 60 gives min(70, 49) = 49, a width
    // of 1.
    if (h == 0 || h == 6 || h == 7)
        left = std::min(s(b.left() + d.x(), m->grid().width()), right - 1);
    if (h == 2 || h == 3 || h == 4)
        right = std::max(s(right + d.x(), m->grid().width()), left + 1);
    if (h == 0 || h == 1 || h == 2)
        top = std::min(s(b.top() + d.y(), m->grid().height()), bottom - 1);
    if (h == 4 || h == 5 || h == 6)
        bottom = std::max(s(bottom + d.y(), m->grid().height()), top + 1);
    m->previewBounds({ { c, QRect(left, top, right - left, bottom - top) } });
}

// ---- input ----

bool SurfaceOverlay::event(QEvent* e)
{
    // Accepting the override makes Qt deliver the key as a normal press instead of triggering a
    // shortcut of the window.
    if (e->type() == QEvent::ShortcutOverride) {
        // Keys the designer answers itself while it has the focus.
        auto* k = static_cast<QKeyEvent*>(e);
        // Ctrl+F12 is claimed only in a lite model; otherwise it remains free for other shortcuts.
        const bool stopKey = k->key() == Qt::Key_F12 && (k->modifiers() & Qt::ControlModifier) && m_surface->model()->lite();
        if (k->key() == Qt::Key_Delete || k->key() == Qt::Key_Escape || k->key() == Qt::Key_Tab || isArrow(k->key()) || stopKey) {
            e->accept();
            return true;
        }
    }
    if (e->type() == QEvent::ToolTip) {
        auto* h = static_cast<QHelpEvent*>(e);
        // With hints switched off no component is looked up, and any tip still showing is hidden.
        vcl::Component* c = m_surface->look().hints ? m_surface->componentAt(h->pos()) : nullptr;
        if (c)
            QToolTip::showText(h->globalPos(), QStringLiteral("%1: %2").arg(c->name(), c->className()), this);
        else
            QToolTip::hideText();
        return true;
    }
    return QWidget::event(e);
}

void SurfaceOverlay::mousePressEvent(QMouseEvent* e)
{
    setFocus(Qt::MouseFocusReason);
    DesignModel* m = m_surface->model();
    const QPoint pos = e->position().toPoint();
    m_start = m_last = pos;
    if (e->button() == Qt::RightButton) {
        vcl::Component* c = m_surface->componentAt(pos);
        // A component already selected is left alone, so a right click keeps a multiple selection
        // for the context menu.
        if (c && !m->isSelected(c))
            m->select(c);
        return;
    }
    if (e->button() != Qt::LeftButton)
        return;
    // A picked class takes precedence over handles and selection. The parent is settled at the
    // press, so it does not matter where the drag ends.
    if (!m_surface->insertClass().isEmpty()) {
        m_container = m_surface->containerAt(pos);
        m_mode = Mode::Insert;
        return;
    }
    // Asked before the component under the cursor, because handles reach outside their control and
    // may cover a neighbour.
    const int h = handleAt(pos);
    if (h >= 0) {
        vcl::Component* c = m->selection().front();
        m_before = { { c, m->boundsOf(c) } };
        m_handle = h;
        m_mode = Mode::Resize;
        return;
    }
    vcl::Component* c = m_surface->componentAt(pos);
    if (!c) {
        m->clearSelection();
        m_container = m->root();
        m_mode = Mode::Rubber;
        return;
    }
    // Shift only adds or removes the component; no drag starts from it.
    if (e->modifiers() & Qt::ShiftModifier) {
        m->toggle(c);
        return;
    }
    const bool ctrl = e->modifiers() & Qt::ControlModifier;
    // The root, or a container pressed with Ctrl, starts a rubber band inside itself. Without Ctrl
    // a container is grabbed and moved like other components.
    if (c == m->root() || (ctrl && m->isContainer(c))) {
        m->select(c);
        m_container = c;
        m_mode = Mode::Rubber;
        return;
    }
    // Pressing a member of a multiple selection keeps the selection, so the whole group can be
    // dragged.
    if (!m->isSelected(c))
        m->select(c);
    m_grabbed = c;
    // Not a move yet: the cursor first has to travel the platform's drag distance, so a plain
    // click does not shift anything.
    m_mode = Mode::Pending;
}

void SurfaceOverlay::mouseMoveEvent(QMouseEvent* e)
{
    const QPoint pos = e->position().toPoint();
    // Holding Alt turns snapping off for as long as it is pressed.
    const bool snap = !(e->modifiers() & Qt::AltModifier);
    switch (m_mode) {
    case Mode::None: {
        // Indexed by handle number, so the order must match handles().
        static const Qt::CursorShape shapes[] = { Qt::SizeFDiagCursor, Qt::SizeVerCursor, Qt::SizeBDiagCursor, Qt::SizeHorCursor,
                                                  Qt::SizeFDiagCursor, Qt::SizeVerCursor, Qt::SizeBDiagCursor, Qt::SizeHorCursor };
        const int h = handleAt(pos);
        if (h >= 0)
            setCursor(shapes[h]);
        else
            setCursor(m_surface->insertClass().isEmpty() ? Qt::ArrowCursor : Qt::CrossCursor);
        return;
    }
    case Mode::Pending:
        if ((pos - m_start).manhattanLength() < QApplication::startDragDistance())
            return;
        // Refused only when a real drag begins, so selecting still works. Leaving Pending gives
        // one message per press instead of one per move event.
        if (m_surface->model()->readOnly() || m_surface->model()->locked()) {
            m_mode = Mode::None;
            m_surface->model()->refuse(m_surface->model()->locked() ? tr("Перемещение компонентов запрещено")
                                                                    : m_surface->model()->readOnlyReason());
            return;
        }
        // Starts from the press point, not from the current position, so the distance travelled
        // while pending is part of the move.
        beginMove(m_grabbed, m_start);
        moveTo(pos, snap);
        return;
    case Mode::Move: moveTo(pos, snap); return;
    case Mode::Resize: resizeTo(pos, snap); return;
    case Mode::Rubber:
    case Mode::Insert: {
        const QRect before = QRect(m_start, m_last).normalized().adjusted(-1, -1, 2, 2);
        m_last = pos;
        // Covers the old and the new frame, with a margin for the pen, so that no dashes remain.
        update(QRegion(before) + QRect(m_start, m_last).normalized().adjusted(-1, -1, 2, 2));
        return;
    }
    }
}

void SurfaceOverlay::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton)
        return;
    m_last = e->position().toPoint();
    const Mode mode = m_mode;
    // Reset before the work is done, so the mode does not outlive the release even if the work
    // opens something.
    m_mode = Mode::None;
    switch (mode) {
    case Mode::Move:
        m_mode = Mode::Move;
        endMove();
        break;
    case Mode::Resize: {
        std::vector<std::pair<vcl::Component*, QRect>> before;
        for (const auto& [c, r] : m_before)
            if (c)
                before.emplace_back(c.data(), r);
        m_before.clear();
        m_surface->model()->commitBounds(before, tr("Изменение размера"));
        break;
    }
    case Mode::Rubber: finishRubber(); break;
    case Mode::Insert: finishInsert(); break;
    // A click that never became a drag ends here with nothing to commit.
    default: break;
    }
    update();
}

void SurfaceOverlay::finishRubber()
{
    DesignModel* m = m_surface->model();
    const QRect band = QRect(m_start, m_last).normalized();
    // Below 3 pixels both ways it counts as a click; a thin band of 2 by 40 still selects.
    if (band.width() < 3 && band.height() < 3)
        return;
    vcl::Component* container = m_container ? m_container.data() : m->root();
    std::vector<vcl::Component*> hit;
    for (vcl::Component* c : m->designComponents()) {
        if (c == m->root())
            continue;
        auto* ctl = qobject_cast<vcl::Control*>(c);
        // Takes direct children of the container only, not controls nested deeper. Non-visual
        // components count as lying on the root.
        const bool inContainer = ctl ? ctl->parentControl() == container : (container == m->root() && m->isNonVisual(c));
        if (inContainer && m_surface->canvasRect(c).intersects(band))
            hit.push_back(c);
    }
    // A band that catches nothing leaves the selection as the press made it.
    if (!hit.empty())
        m->setSelection(hit);
}

void SurfaceOverlay::finishInsert()
{
    DesignModel* m = m_surface->model();
    vcl::Component* container = m_container ? m_container.data() : m->root();
    // Both corners are converted into the container's client coordinates, in which the new
    // component is placed.
    const QPoint a = m_surface->toClient(container, m_start);
    const QPoint b = m_surface->toClient(container, m_last);
    QRect r(QPoint(std::min(a.x(), b.x()), std::min(a.y(), b.y())), QSize(std::abs(b.x() - a.x()), std::abs(b.y() - a.y())));
    // Under 4 pixels both ways it was a click: the position is kept and the size passed on is
    // empty.
    if (r.width() < 4 && r.height() < 4)
        r = QRect(a, QSize(0, 0));
    m->insertComponent(m_surface->insertClass(), container, r);
    // Sent after insertComponent has read the class, since listeners may clear the pick.
    emit m_surface->insertDone();
}

void SurfaceOverlay::mouseDoubleClickEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton)
        return;
    // Keeps the release that follows the double click from finishing a drag.
    m_mode = Mode::None;
    if (vcl::Component* c = m_surface->componentAt(e->position().toPoint()))
        emit m_surface->defaultEventRequested(c);
}

void SurfaceOverlay::keyPressEvent(QKeyEvent* e)
{
    DesignModel* m = m_surface->model();
    const int key = e->key();
    const bool ctrl = e->modifiers() & Qt::ControlModifier, shift = e->modifiers() & Qt::ShiftModifier;
    if (isArrow(key)) {
        const int dx = key == Qt::Key_Left ? -1 : key == Qt::Key_Right ? 1 : 0;
        const int dy = key == Qt::Key_Up ? -1 : key == Qt::Key_Down ? 1 : 0;
        // Shift resizes by one pixel, Ctrl+Shift moves by one grid step, and other combinations
        // move by one pixel. On a grid of 8, Ctrl+Shift+Right moves by 8,0.
        if (shift && !ctrl)
            m->resizeSelection(dx, dy);
        else if (ctrl && shift)
            m->moveSelection(dx * m->grid().width(), dy * m->grid().height());
        else
            m->moveSelection(dx, dy);
        return;
    }
    switch (key) {
    case Qt::Key_F12:
        if (ctrl && m->lite()) {
            emit m_surface->stopRequested();
            return;
        }
        break;
    case Qt::Key_Delete: m->deleteSelection(); return;
    case Qt::Key_Escape: {
        // Climbs one level per press, towards the root; a component without a design parent goes
        // straight there, and on the root nothing changes.
        vcl::Component* c = m->current();
        if (c && c != m->root()) {
            vcl::Component* p = c->designParent();
            m->select(p ? p : m->root());
        }
        return;
    }
    case Qt::Key_Tab: {
        const std::vector<vcl::Component*> all = m->designComponents();
        if (all.size() < 2)
            return;
        auto it = std::find(all.begin(), all.end(), m->current());
        size_t i = it == all.end() ? 0 : size_t(it - all.begin());
        i = (i + 1) % all.size();
        m->select(all[i]);
        return;
    }
    default: break;
    }
    // Keys not handled above go to the base class, which leaves them for the parent widgets.
    QWidget::keyPressEvent(e);
}

void SurfaceOverlay::contextMenuEvent(QContextMenuEvent* e) { emit m_surface->contextMenuRequested(e->globalPos()); }

} // namespace vmo::ide
