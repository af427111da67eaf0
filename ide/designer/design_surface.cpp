/*
 * Hosts the designed form in a scroll area, paints the backdrop, title bar and grid behind it, and
 * translates between canvas points and components. Model signals drive it: a structure change
 * marks the widget map stale and lays out again, a geometry change lays out only, and a selection
 * change goes straight to the overlay. Hit testing starts in componentAt, which tries icons, then
 * the form's widgets through the map, then the title strip; containerAt climbs from that result to
 * something that takes children. The root is held weakly, so the queries test for one that is
 * gone.
 */
#include "ide/designer/design_surface.h"

#include "ide/designer/design_model.h"
#include "ide/designer/surface_overlay.h"

#include "platform/vcl/comctrls.h"
#include "platform/vcl/control.h"
#include "platform/vcl/form.h"
#include "platform/vcl/graphics.h"

#include <QLinearGradient>
#include <QPaintEvent>
#include <QPainter>

namespace vmo::ide {

namespace {
constexpr int Margin = 16;
constexpr int TitleHeight = 24;
const QColor backdrop(0xa3, 0xa8, 0xb0);
} // namespace

// The canvas under the form: the backdrop, the form's title bar and its background with
// the grid (controls paint over it, so the grid shows on the form's free area only).
class SurfaceCanvas : public QWidget {
public:
    // With this attribute Qt does not clear the widget first, so paintEvent must cover the whole
    // clip itself; its first fill with the backdrop does that.
    explicit SurfaceCanvas(DesignSurface* s) : m_surface(s) { setAttribute(Qt::WA_OpaquePaintEvent); }

protected:
    void paintEvent(QPaintEvent* e) override
    {
        QPainter p(this);
        const QRect clip = e->rect();
        p.fillRect(clip, backdrop);
        vcl::Component* root = m_surface->m_root.data();
        if (!root)
            return;
        const QRect form = m_surface->formRect();
        auto* control = m_surface->rootControl();
        if (control) {
            // The strip sits directly above the form. relayout puts a form at y = 16 + 24 = 40, so
            // the strip covers y 16 to 39.
            const QRect title(form.left(), form.top() - TitleHeight, form.width(), TitleHeight);
            if (title.intersects(clip)) {
                QLinearGradient g(title.topLeft(), title.bottomLeft());
                g.setColorAt(0, QColor(0x3a, 0x6e, 0xa5));
                g.setColorAt(1, QColor(0x27, 0x53, 0x82));
                p.fillRect(title, g);
                p.setPen(Qt::white);
                QFont f = font();
                f.setBold(true);
                p.setFont(f);
                p.drawText(title.adjusted(8, 0, -60, 0), Qt::AlignVCenter | Qt::AlignLeft, control->text());
                for (int i = 0; i < 3; ++i) {
                    // The boxes start 20, 38 and 56 pixels left of the right edge, which is why
                    // the caption gives up its last 60 pixels.
                    const QRect box(title.right() - 20 - i * 18, title.top() + 5, 14, 14);
                    p.setPen(QColor(0xdd, 0xe6, 0xf0));
                    p.drawRect(box);
                }
            }
            p.fillRect(form.intersected(clip), vcl::toQColor(control->color()));
        } else {
            p.fillRect(form.intersected(clip), Qt::white);
            p.setPen(QColor(0x60, 0x60, 0x60));
            // drawRect paints its right and bottom lines one pixel outside the rectangle's size,
            // so the outline is shrunk to stay within the area.
            p.drawRect(form.adjusted(0, 0, -1, -1));
        }
        if (!m_surface->m_look.grid)
            return;
        // Dots of the grid on the client area, only where the clip needs them.
        const QSize grid = m_surface->m_model->grid();
        const QPoint origin = m_surface->clientOrigin();
        QRect area = form;
        // Whatever lies between the form's top and its client area gets no dots.
        area.setTop(std::max(area.top(), origin.y()));
        area = area.intersected(clip);
        if (area.isEmpty())
            return;
        // Rounds up to the next grid column counted from the client origin, so a partial repaint
        // hits the same dots as a full one. With origin 16, grid 8 and a clip starting at 21: (5 +
        // 7) / 8 * 8 = 8, so the first column is 24.
        const int x0 = origin.x() + (std::max(0, area.left() - origin.x()) + grid.width() - 1) / grid.width() * grid.width();
        const int y0 = origin.y() + (std::max(0, area.top() - origin.y()) + grid.height() - 1) / grid.height() * grid.height();
        std::vector<QPoint> dots;
        for (int y = y0; y <= area.bottom(); y += grid.height())
            for (int x = x0; x <= area.right(); x += grid.width())
                dots.emplace_back(x, y);
        p.setPen(control ? vcl::toQColor(control->color()).darker(170) : QColor(0x90, 0x90, 0x90));
        p.drawPoints(dots.data(), int(dots.size()));
    }

private:
    DesignSurface* m_surface;
};

DesignSurface::DesignSurface(DesignModel* model, QWidget* parent)
    : QScrollArea(parent), m_model(model), m_canvas(new SurfaceCanvas(this)), m_overlay(nullptr), m_root(model->root())
{
    setObjectName(QStringLiteral("DesignSurface"));
    setWidget(m_canvas);
    // relayout sizes the canvas, so the scroll area must not stretch it.
    setWidgetResizable(false);
    m_overlay = new SurfaceOverlay(this, m_canvas);
    connect(m_model, &DesignModel::structureChanged, this, [this] {
        m_mapDirty = true;
        relayout();
        m_overlay->update();
    });
    // Moving or sizing keeps the same widgets, so the map stays valid here.
    connect(m_model, &DesignModel::geometryChanged, this, [this] {
        relayout();
        m_overlay->selectionMoved();
    });
    connect(m_model, &DesignModel::selectionChanged, m_overlay, &SurfaceOverlay::selectionMoved);
    relayout();
}

// This has to happen before the base class deletes the canvas, because a widget still parented
// there would be deleted with it. The weak pointer and destroying() cover a form that is gone or
// already on its way out.
DesignSurface::~DesignSurface()
{
    // The form becomes a window of its own again (hidden), for whoever owns it.
    if (auto* form = qobject_cast<vcl::Form*>(m_root.data()); form && !form->destroying())
        form->embedInDesigner(nullptr);
}

void DesignSurface::resizeEvent(QResizeEvent* e)
{
    QScrollArea::resizeEvent(e);
    relayout();
}

void DesignSurface::setLook(const Look& look)
{
    m_look = look;
    m_canvas->update();
    m_overlay->update();
}

void DesignSurface::setInsertClass(const QString& className)
{
    m_insertClass = className;
    m_overlay->setCursor(className.isEmpty() ? Qt::ArrowCursor : Qt::CrossCursor);
}

vcl::Control* DesignSurface::rootControl() const { return qobject_cast<vcl::Control*>(m_root.data()); }

QRect DesignSurface::formRect() const
{
    if (vcl::Control* c = rootControl(); c && c->widget())
        return c->widget()->geometry();
    // A data module: an area large enough for its icons.
    int w = 400, h = 300;
    if (vcl::Component* root = m_root.data())
        for (vcl::Component* c : root->components())
            if (m_model->isNonVisual(c)) {
                // The area grows to 80 pixels past the farthest icon position: an icon at x = 500
                // makes it 580 wide, one at x = 100 leaves it at 400.
                w = std::max(w, c->designPosition().x() + 80);
                h = std::max(h, c->designPosition().y() + 80);
            }
    return QRect(Margin, Margin, w, h);
}

QPoint DesignSurface::clientOrigin() const
{
    if (vcl::Control* c = rootControl(); c && c->clientWidget())
        return c->clientWidget()->mapTo(m_canvas, QPoint(0, 0));
    return formRect().topLeft();
}

// Can be called at any time: the form is embedded only once, and it is moved or the canvas resized
// only when the values differ.
void DesignSurface::relayout()
{
    QSize size;
    if (vcl::Control* c = rootControl(); c && c->widget()) {
        if (auto* form = qobject_cast<vcl::Form*>(c); form && !form->embeddedInDesigner())
            form->embedInDesigner(m_canvas);
        QWidget* w = c->widget();
        if (w->pos() != QPoint(Margin, Margin + TitleHeight))
            w->move(Margin, Margin + TitleHeight);
        // A 600 by 400 form needs a canvas of 640 by 464.
        size = QSize(w->width() + 2 * Margin + 8, w->height() + TitleHeight + 2 * Margin + 8);
    } else {
        // The right and bottom edges already include the leading margin, so only the trailing one
        // is added.
        const QRect area = formRect();
        size = QSize(area.right() + Margin + 8, area.bottom() + Margin + 8);
    }
    // The backdrop fills the view when the form is smaller.
    size = size.expandedTo(viewport()->size());
    if (m_canvas->size() != size) {
        m_canvas->resize(size);
        m_overlay->setGeometry(m_canvas->rect());
    }
    // A newly embedded form would otherwise stack above the overlay and take the mouse input meant
    // for it.
    m_overlay->raise();
}

void DesignSurface::rebuildMap()
{
    m_byWidget.clear();
    m_mapDirty = false;
    vcl::Component* root = m_root.data();
    if (!root)
        return;
    if (vcl::Control* c = rootControl()) {
        // The form's outer widget and its client widget both lead to the root, so a hit on either
        // finds it.
        m_byWidget.insert(c->widget(), root);
        m_byWidget.insert(c->clientWidget(), root);
    }
    for (vcl::Component* c : root->components())
        if (auto* ctl = qobject_cast<vcl::Control*>(c); ctl && ctl->widget())
            m_byWidget.insert(ctl->widget(), c);
}

// Climbs from the hit widget to the nearest mapped one, so a control's inner widgets count as the
// control. The map is a cache refilled on first use after a structure change, hence the
// const_cast.
vcl::Component* DesignSurface::controlOf(QWidget* w) const
{
    if (m_mapDirty)
        const_cast<DesignSurface*>(this)->rebuildMap();
    for (; w && w != m_canvas; w = w->parentWidget())
        if (vcl::Component* c = m_byWidget.value(w))
            return c;
    return nullptr;
}

QRect DesignSurface::canvasRect(vcl::Component* c) const
{
    vcl::Component* root = m_root.data();
    if (!c || !root)
        return QRect();
    if (c == root)
        return formRect();
    if (auto* ctl = qobject_cast<vcl::Control*>(c)) {
        QWidget* w = ctl->widget();
        // Visibility is judged relative to the canvas, so a control on a hidden page gives an
        // empty rectangle while a surface not yet shown still gives real positions.
        if (!w || !w->isVisibleTo(m_canvas))
            return QRect();
        return QRect(w->mapTo(m_canvas, QPoint(0, 0)), w->size());
    }
    if (m_model->isNonVisual(c))
        return QRect(clientOrigin() + c->designPosition(), DesignModel::iconSize());
    return QRect();
}

vcl::Component* DesignSurface::componentAt(const QPoint& p) const
{
    vcl::Component* root = m_root.data();
    if (!root)
        return nullptr;
    if (m_look.icons) {
        const auto& list = root->components();
        // Walks backwards so that the later component wins where icons overlap.
        for (auto it = list.rbegin(); it != list.rend(); ++it)
            if (m_model->isNonVisual(*it) && canvasRect(*it).contains(p))
                return *it;
    }
    const QRect form = formRect();
    if (vcl::Control* c = rootControl(); c && c->widget() && form.contains(p)) {
        QWidget* hit = c->widget()->childAt(p - form.topLeft());
        vcl::Component* found = hit ? controlOf(hit) : nullptr;
        return found ? found : root;
    }
    if (rootControl() && QRect(form.left(), form.top() - TitleHeight, form.width(), TitleHeight).contains(p))
        return root;
    if (!rootControl() && form.contains(p))
        return root;
    return nullptr;
}

vcl::Component* DesignSurface::containerAt(const QPoint& p) const
{
    vcl::Component* root = m_root.data();
    vcl::Component* c = componentAt(p);
    if (!c || m_model->isNonVisual(c))
        return root;
    // A page control passes the insertion on to its current page; this must come before the climb,
    // which could stop at the page control itself.
    if (auto* pages = qobject_cast<vcl::PageControl*>(c); pages && pages->activePage())
        return pages->activePage();
    // Climbs through parent controls until one is a container; a control without a parent falls
    // back to the root.
    while (c && c != root && !m_model->isContainer(c)) {
        auto* ctl = qobject_cast<vcl::Control*>(c);
        c = ctl && ctl->parentControl() ? ctl->parentControl() : root;
    }
    return c ? c : root;
}

QPoint DesignSurface::toClient(vcl::Component* container, const QPoint& p) const
{
    if (auto* ctl = qobject_cast<vcl::Control*>(container); ctl && ctl->clientWidget())
        return ctl->clientWidget()->mapFrom(m_canvas, p);
    // Without a client widget, as with a data module, the point is taken relative to the root's
    // client origin.
    return p - clientOrigin();
}

} // namespace vmo::ide
