/*
 * Declares the painted controls, the splitter and the timer. Their state is plain fields plus
 * owned picture, brush and pen objects, which setters fill by copying, so the pointers handed out
 * by the getters stay the same for the control's lifetime.
 */
#pragma once
// Images, bevels, shapes, splitters and timers.

#include "platform/vcl/control.h"

class QTimer;

namespace vmo::vcl {

class Image : public Control {
    Q_OBJECT
public:
    Q_INVOKABLE explicit Image(QObject* owner = nullptr);
    Picture* picture() const { return m_picture; }
    // Assigns into the existing picture, because the control's change callback is attached to that
    // object; swapping the pointer would lose it.
    void setPicture(Picture* p) { m_picture->assign(p); }
    bool stretch() const { return m_stretch; }
    void setStretch(bool on);
    bool center() const { return m_center; }
    void setCenter(bool on);
    bool proportional() const { return m_proportional; }
    void setProportional(bool on);
    bool autoSize() const { return m_autoSize; }
    void setAutoSize(bool on);
    bool transparent() const { return m_transparent; }
    void setTransparent(bool on) { m_transparent = on; }
    // Where the picture is drawn inside the control.
    QRect destRect() const;

private:
    Picture* m_picture;
    bool m_stretch = false;
    bool m_center = false;
    bool m_proportional = false;
    bool m_autoSize = false;
    bool m_transparent = false;
};

enum BevelShape { bsBox, bsFrame, bsTopLine, bsBottomLine, bsLeftLine, bsRightLine, bsSpacer };
enum BevelStyle { bsLowered, bsRaised };

class Bevel : public Control {
    Q_OBJECT
public:
    Q_INVOKABLE explicit Bevel(QObject* owner = nullptr);
    int shape() const { return m_shape; }
    void setShape(int s);
    int style() const { return m_style; }
    void setStyle(int s);

private:
    // Kept as int, matching the getter and setter, though the values come from BevelShape.
    int m_shape = bsBox;
    int m_style = bsLowered;
};

enum ShapeType { stRectangle, stSquare, stRoundRect, stRoundSquare, stEllipse, stCircle };

class Shape : public Control {
    Q_OBJECT
public:
    Q_INVOKABLE explicit Shape(QObject* owner = nullptr);
    int shape() const { return m_shape; }
    void setShape(int s);
    Brush* brush() const { return m_brush; }
    void setBrush(Brush* b);
    Pen* pen() const { return m_pen; }
    void setPen(Pen* p);

private:
    // Brush and pen are created by the constructor with the shape as their owner, and carry the
    // callbacks that repaint it.
    Brush* m_brush;
    Pen* m_pen;
    int m_shape = stRectangle;
};

class Splitter : public Control {
    Q_OBJECT
public:
    Q_INVOKABLE explicit Splitter(QObject* owner = nullptr);
    int minSize() const { return m_minSize; }
    // A negative value becomes 0. The limit applies from the next move on; a neighbour that is
    // already smaller is not resized here.
    void setMinSize(int m) { m_minSize = std::max(0, m); }
    // Moves the split by delta pixels (the control before the splitter grows).
    void moveBy(int delta);

    // Fired at the end of moveBy(), whether the move came from the mouse or from code, provided
    // there was a neighbour and a delta other than zero.
    Event<QObject*> OnMoved;

protected:
    // The control the splitter resizes: the nearest visible one aligned the same way before it.
    Control* neighbour() const;

private:
    int m_minSize = 30;
};

class Timer : public Component {
    Q_OBJECT
public:
    Q_INVOKABLE explicit Timer(QObject* owner = nullptr);
    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool on);
    int interval() const { return m_interval; }
    void setInterval(int ms);
    void loaded() override;

    Event<QObject*> OnTimer;

private:
    void update();
    // Created as a QObject child of this component, so it is deleted along with it and needs no
    // destructor here.
    QTimer* m_timer;
    int m_interval = 1000;
    bool m_enabled = true;
};

} // namespace vmo::vcl
