/*
 * Implements three painted controls, a draggable splitter and a timer. Image, Bevel and Shape
 * install a paint callback on a PaintedWidget; it reads the fields at paint time, so most setters
 * just store a value and request a repaint. The splitter's widget turns mouse drags into moveBy()
 * calls, which resize the neighbouring control and realign the parent. The timer wraps a QTimer,
 * and its setters and loaded() go through update(), the one place that decides whether it runs.
 */
#include "platform/vcl/extctrls.h"
#include "platform/vcl/painted_widget.h"

#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

namespace vmo::vcl {

// ---- Image

Image::Image(QObject* owner) : Control(owner, new PaintedWidget()), m_picture(new Picture(this))
{
    m_widget->resize(105, 105);
    m_widget->setFocusPolicy(Qt::NoFocus);
    setMouseClicks(true);
    // setPicture() merely assigns into the picture, so autosizing and repainting both hang on this
    // callback. An empty picture keeps the present bounds instead of shrinking the control to
    // nothing.
    m_picture->onChanged = [this] {
        if (m_autoSize && !m_picture->isEmpty())
            setBounds(left(), top(), m_picture->width(), m_picture->height());
        m_widget->update();
    };
    static_cast<PaintedWidget*>(m_widget.data())->paint = [this](QPainter& p) {
        if (!m_picture->isEmpty())
            p.drawPixmap(destRect(), m_picture->pixmap());
    };
}

// Works out the size first and the position last. Without any option the picture keeps its own
// size at the top left corner.
QRect Image::destRect() const
{
    const int pw = m_picture->width(), ph = m_picture->height();
    int w = pw, h = ph;
    const int cw = width(), ch = height();
    // Proportional alone only shrinks: a 50x50 picture in a 100x100 control stays 50x50, and grows
    // to 100x100 only if stretch is on too.
    if (m_stretch || (m_proportional && (pw > cw || ph > ch))) {
        if (m_proportional && pw > 0 && ph > 0) {
            // Compares the two aspect ratios by cross-multiplying, which avoids rounding. A
            // 100x100 picture in a 200x100 control gives 20000 > 10000, so the height limits and
            // the result is 100x100. A 200x100 picture in a 100x100 control gives 10000 against
            // 20000, so the width limits and the result is 100x50.
            if (cw * ph > ch * pw) {
                h = ch;
                w = ch * pw / ph;
            } else {
                w = cw;
                h = cw * ph / pw;
            }
        } else {
            w = cw;
            h = ch;
        }
    }
    QRect r(0, 0, w, h);
    // Also right for a picture larger than the control: the rectangle then starts at negative
    // coordinates and is cut equally on both sides.
    if (m_center)
        r.moveCenter(QPoint(cw / 2, ch / 2));
    return r;
}

void Image::setStretch(bool on)
{
    m_stretch = on;
    m_widget->update();
}

void Image::setCenter(bool on)
{
    m_center = on;
    m_widget->update();
}

void Image::setProportional(bool on)
{
    m_proportional = on;
    m_widget->update();
}

// Switching it on with an empty picture changes no bounds yet; the picture's onChanged does so
// once there is something to measure. Switching it off keeps the current size.
void Image::setAutoSize(bool on)
{
    m_autoSize = on;
    if (on && !m_picture->isEmpty())
        setBounds(left(), top(), m_picture->width(), m_picture->height());
}

// ---- Bevel

Bevel::Bevel(QObject* owner) : Control(owner, new PaintedWidget())
{
    m_widget->resize(50, 50);
    m_widget->setFocusPolicy(Qt::NoFocus);
    static_cast<PaintedWidget*>(m_widget.data())->paint = [this](QPainter& p) {
        const QPalette pal = m_widget->palette();
        // `a` colours the top and left edges and `b` the bottom and right ones. Swapping dark and
        // light is all that separates lowered from raised.
        const QColor a = m_style == bsLowered ? pal.color(QPalette::Dark) : pal.color(QPalette::Light);
        const QColor b = m_style == bsLowered ? pal.color(QPalette::Light) : pal.color(QPalette::Dark);
        const QRect r = m_widget->rect().adjusted(0, 0, -1, -1);
        auto line = [&p](const QColor& c, QPoint from, QPoint to) {
            p.setPen(c);
            p.drawLine(from, to);
        };
        switch (m_shape) {
        case bsBox:
            line(a, r.topLeft(), r.topRight());
            line(a, r.topLeft(), r.bottomLeft());
            line(b, r.bottomLeft(), r.bottomRight());
            line(b, r.topRight(), r.bottomRight());
            break;
        case bsFrame:
            // With a one-pixel pen drawRect() covers one pixel more than the rectangle's width. In
            // a 50x50 widget the first frame spans 0 to 48 and the second 1 to 49, so the pair
            // fills the widget exactly.
            p.setPen(a);
            p.drawRect(r.adjusted(0, 0, -1, -1));
            p.setPen(b);
            p.drawRect(r.adjusted(1, 1, 0, 0));
            break;
        case bsTopLine:
            line(a, r.topLeft(), r.topRight());
            line(b, r.topLeft() + QPoint(0, 1), r.topRight() + QPoint(0, 1));
            break;
        case bsBottomLine:
            line(a, r.bottomLeft() - QPoint(0, 1), r.bottomRight() - QPoint(0, 1));
            line(b, r.bottomLeft(), r.bottomRight());
            break;
        case bsLeftLine:
            line(a, r.topLeft(), r.bottomLeft());
            line(b, r.topLeft() + QPoint(1, 0), r.bottomLeft() + QPoint(1, 0));
            break;
        case bsRightLine:
            line(a, r.topRight() - QPoint(1, 0), r.bottomRight() - QPoint(1, 0));
            line(b, r.topRight(), r.bottomRight());
            break;
        // bsSpacer ends here and paints nothing: it only takes up room.
        default: break;
        }
    };
}

void Bevel::setShape(int s)
{
    m_shape = s;
    m_widget->update();
}

void Bevel::setStyle(int s)
{
    m_style = s;
    m_widget->update();
}

// ---- Shape

Shape::Shape(QObject* owner) : Control(owner, new PaintedWidget()), m_brush(new Brush(this)), m_pen(new Pen(this))
{
    m_widget->resize(65, 65);
    m_widget->setFocusPolicy(Qt::NoFocus);
    setMouseClicks(true);
    // setBrush() and setPen() copy into these objects without calling update(), so the repaint
    // depends on the two callbacks.
    m_brush->onChanged = [this] { m_widget->update(); };
    m_pen->onChanged = [this] { m_widget->update(); };
    static_cast<PaintedWidget*>(m_widget.data())->paint = [this](QPainter& p) {
        p.setRenderHint(QPainter::Antialiasing);
        // Both tables are indexed by the numeric style, so their order matters. The clamps below
        // match their lengths, 7 and 8 entries; change them together.
        static const Qt::PenStyle penStyles[] = { Qt::SolidLine, Qt::DashLine, Qt::DotLine, Qt::DashDotLine, Qt::DashDotDotLine, Qt::NoPen, Qt::SolidLine };
        static const Qt::BrushStyle brushStyles[] = { Qt::SolidPattern, Qt::NoBrush, Qt::HorPattern, Qt::VerPattern, Qt::FDiagPattern, Qt::BDiagPattern, Qt::CrossPattern, Qt::DiagCrossPattern };
        QPen pen(toQColor(m_pen->color()), std::max(1, m_pen->width()), penStyles[std::clamp(m_pen->style(), 0, 6)]);
        // Qt draws a pen of width 0 as a one-pixel line, whereas here width 0 means no outline, so
        // the style is switched off explicitly.
        if (m_pen->width() == 0)
            pen.setStyle(Qt::NoPen);
        p.setPen(pen);
        p.setBrush(QBrush(toQColor(m_brush->color()), brushStyles[std::clamp(m_brush->style(), 0, 7)]));
        const int pw = m_pen->width();
        // The stroke is centred on the rectangle's edge, so the rectangle is inset by about half
        // the pen. A pen of 3 in a 65-pixel widget takes 1 at the left and 2 at the right, leaving
        // 62.
        QRect r = m_widget->rect().adjusted(pw / 2, pw / 2, -(pw + 1) / 2, -(pw + 1) / 2);
        if (m_shape == stSquare || m_shape == stRoundSquare || m_shape == stCircle) {
            const int side = std::min(r.width(), r.height());
            // Centres the largest square that fits: in a 62x40 area the side is 40 and the left
            // edge moves in by 11.
            r = QRect(r.left() + (r.width() - side) / 2, r.top() + (r.height() - side) / 2, side, side);
        }
        switch (m_shape) {
        case stRoundRect:
        case stRoundSquare: p.drawRoundedRect(r, 25, 25, Qt::RelativeSize); break;
        case stEllipse:
        case stCircle: p.drawEllipse(r); break;
        default: p.drawRect(r); break;
        }
    };
}

void Shape::setShape(int s)
{
    m_shape = s;
    m_widget->update();
}

void Shape::setBrush(Brush* b)
{
    if (b)
        m_brush->assign(b);
}

void Shape::setPen(Pen* p)
{
    if (p)
        m_pen->assign(p);
}

// ---- Splitter

namespace {
class SplitterWidget : public QWidget {
public:
    explicit SplitterWidget(Splitter* s) : m_splitter(s) { }

protected:
    // Global coordinates are needed because the widget itself moves during the drag, which would
    // shift local ones under the pointer.
    void mousePressEvent(QMouseEvent* e) override { m_last = e->globalPosition().toPoint(); }
    void mouseMoveEvent(QMouseEvent* e) override
    {
        if (!(e->buttons() & Qt::LeftButton) || !m_splitter)
            return;
        const QPoint now = e->globalPosition().toPoint();
        const int a = m_splitter->align();
        const int delta = (a == alLeft || a == alRight) ? now.x() - m_last.x() : now.y() - m_last.y();
        // Saved before the call, because moveBy() fires OnMoved and a handler may free the
        // splitter. Past guarded() no member is touched.
        m_last = now;
        Splitter* s = m_splitter;
        guarded(s, [s, delta] { s->moveBy(delta); });
    }

private:
    QPointer<Splitter> m_splitter;
    QPoint m_last;
};
} // namespace

// The widget needs a pointer to this splitter, so the base gets null and the widget is created and
// passed to watch() in the body.
Splitter::Splitter(QObject* owner) : Control(owner, nullptr)
{
    m_widget = new SplitterWidget(this);
    watch(m_widget);
    m_widget->resize(3, 100);
    m_widget->setFocusPolicy(Qt::NoFocus);
    setAlign(alLeft);
    m_widget->setCursor(Qt::SplitHCursor);
}

// Looks only at visible siblings with the same alignment that end before the splitter starts. With
// a left-aligned splitter at 100, panels at 0 (width 60) and 60 (width 40) both qualify, and the
// second wins by its larger left edge.
Control* Splitter::neighbour() const
{
    Control* p = parentControl();
    if (!p)
        return nullptr;
    Control* best = nullptr;
    for (Control* c : p->controls()) {
        if (c == this || c->align() != align() || !c->isVisible())
            continue;
        bool before = false;
        switch (align()) {
        case alLeft: before = c->left() + c->width() <= left(); break;
        case alRight: before = c->left() >= left() + width(); break;
        case alTop: before = c->top() + c->height() <= top(); break;
        case alBottom: before = c->top() >= top() + height(); break;
        // Alignments other than the four sides never set `before`, so the result is null and
        // moveBy() does nothing.
        default: break;
        }
        if (!before)
            continue;
        // The nearest one.
        if (!best || (align() == alLeft && c->left() > best->left()) || (align() == alRight && c->left() < best->left())
            || (align() == alTop && c->top() > best->top()) || (align() == alBottom && c->top() < best->top()))
            best = c;
    }
    return best;
}

void Splitter::moveBy(int delta)
{
    Control* n = neighbour();
    if (!n || delta == 0)
        return;
    switch (align()) {
    case alLeft: n->setWidth(std::max(m_minSize, n->width() + delta)); break;
    // Right and bottom neighbours lie on the far side, so a positive delta shrinks them. With a
    // width of 100, a delta of 80 and a minimum of 30, max(30, 20) stops at 30.
    case alRight: n->setWidth(std::max(m_minSize, n->width() - delta)); break;
    case alTop: n->setHeight(std::max(m_minSize, n->height() + delta)); break;
    case alBottom: n->setHeight(std::max(m_minSize, n->height() - delta)); break;
    default: return;
    }
    if (parentControl())
        parentControl()->realign();
    // Comes last, after the layout has settled, since the handler may free the splitter.
    OnMoved(this);
}

// ---- Timer

Timer::Timer(QObject* owner) : Component(owner), m_timer(new QTimer(this))
{
    connect(m_timer, &QTimer::timeout, this, [this] {
        if (!designing())
            guarded(this, [this] { OnTimer(this); });
    });
    // The defaults are enabled and 1000 ms, so a timer created in code starts right here unless it
    // is loading or being designed.
    update();
}

void Timer::setEnabled(bool on)
{
    m_enabled = on;
    update();
}

void Timer::setInterval(int ms)
{
    m_interval = ms;
    update();
}

// Setters that run while loading leave the timer stopped, so the condition is checked again here.
void Timer::loaded() { update(); }

// Stops first, so each call begins a full new interval, even when the value did not change. An
// interval of zero or less keeps the timer off.
void Timer::update()
{
    m_timer->stop();
    if (m_enabled && m_interval > 0 && !loading() && !designing())
        m_timer->start(m_interval);
}

} // namespace vmo::vcl
