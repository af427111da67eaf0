/*
 * Connects a component to a QWidget in both directions: setters push the stored state to the
 * widget, and an event filter turns the widget's Qt events into handler calls. Controls form a
 * tree through a parent pointer and the parent's control and tab lists, which setParentControl,
 * removeChild and the destructor keep in step. A resize of the client widget first moves anchored
 * children and then lays out the aligned ones. Fonts and colours flow down the same tree to
 * children that still follow their parent. The destroying, loading, designing and aligning states
 * decide whether layout and events run at all, so code added here has to respect them.
 */
#include "platform/vcl/control.h"

#include "platform/vcl/actions.h"
#include "platform/vcl/form.h"
#include "platform/vcl/imagelist.h"
#include "platform/vcl/menus.h"

#include "platform/rtti/dispatch.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QResizeEvent>

#include <algorithm>

namespace vmo::vcl {

// Translates a Qt key to the Windows virtual-key number that key handlers receive. Digits and
// letters pass through because both sides use their ASCII codes. 0 means there is no translation,
// and the callers then fire no key-down or key-up handler.
int virtualKey(int k)
{
    if (k >= Qt::Key_0 && k <= Qt::Key_9)
        return k;
    if (k >= Qt::Key_A && k <= Qt::Key_Z)
        return k;
    // The function keys are consecutive in both numberings, so F5 gives 112 + 4 = 116 and F24
    // gives 135.
    if (k >= Qt::Key_F1 && k <= Qt::Key_F24)
        return 112 + (k - Qt::Key_F1);
    switch (k) {
    case Qt::Key_Backspace: return 8;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return 9;
    case Qt::Key_Return:
    case Qt::Key_Enter: return 13;
    case Qt::Key_Shift: return 16;
    case Qt::Key_Control: return 17;
    case Qt::Key_Alt: return 18;
    case Qt::Key_Pause: return 19;
    case Qt::Key_CapsLock: return 20;
    case Qt::Key_Escape: return 27;
    case Qt::Key_Space: return 32;
    case Qt::Key_PageUp: return 33;
    case Qt::Key_PageDown: return 34;
    case Qt::Key_End: return 35;
    case Qt::Key_Home: return 36;
    case Qt::Key_Left: return 37;
    case Qt::Key_Up: return 38;
    case Qt::Key_Right: return 39;
    case Qt::Key_Down: return 40;
    case Qt::Key_Print: return 44;
    case Qt::Key_Insert: return 45;
    case Qt::Key_Delete: return 46;
    case Qt::Key_Menu: return 93;
    case Qt::Key_NumLock: return 144;
    case Qt::Key_ScrollLock: return 145;
    case Qt::Key_Semicolon: return 186;
    case Qt::Key_Plus:
    case Qt::Key_Equal: return 187;
    case Qt::Key_Comma: return 188;
    case Qt::Key_Minus: return 189;
    case Qt::Key_Period: return 190;
    case Qt::Key_Slash: return 191;
    default: return 0;
    }
}

int shiftState(Qt::KeyboardModifiers mods, Qt::MouseButtons buttons)
{
    int s = 0;
    if (mods & Qt::ShiftModifier)
        s |= ssShift;
    if (mods & Qt::AltModifier)
        s |= ssAlt;
    if (mods & Qt::ControlModifier)
        s |= ssCtrl;
    if (buttons & Qt::LeftButton)
        s |= ssLeft;
    if (buttons & Qt::RightButton)
        s |= ssRight;
    if (buttons & Qt::MiddleButton)
        s |= ssMiddle;
    return s;
}

namespace {
// Anything other than right or middle is reported as left, extra mouse buttons included.
int mouseButton(Qt::MouseButton b) { return b == Qt::RightButton ? mbRight : b == Qt::MiddleButton ? mbMiddle : mbLeft; }
} // namespace

// Takes over the widget: the destructor deletes it, and so does the failure path below.
Control::Control(QObject* owner, QWidget* widget) : Component(owner), m_widget(widget)
{
    if (qobject_cast<DataModule*>(owner)) {
        // A destructor does not run for an object whose constructor throws, so the widget has to
        // be deleted here or it would leak.
        delete widget;
        throw rtti::Error(QStringLiteral("Controls cannot be added to a data module"), QStringLiteral("EInvalidOperation"));
    }
    m_font = new Font(this);
    // A change made through the font object itself cuts the link to the parent's font. Code that
    // copies the parent's font into m_font therefore has to move this handler aside first, as
    // setParentFont and applyFont do.
    m_font->onChanged = [this] {
        m_parentFont = false;
        applyFont();
    };
    if (m_widget) {
        // Closing the window must not delete the widget, since its lifetime belongs to the
        // control.
        m_widget->setAttribute(Qt::WA_DeleteOnClose, false);
        watch(m_widget);
    }
}

Control::~Control()
{
    // Set before anything else: removeChild then skips the layout, unplaceChild leaves child
    // widgets where they are, and eventFilter stops firing handlers for a half-destroyed object.
    markDestroying();
    // The handler captures this and would run applyFont on an object being torn down.
    m_font->onChanged = nullptr;
    // Controls placed on this one go with it.
    while (!m_controls.empty()) {
        // The child's destructor normally takes itself out of m_controls through removeChild. The
        // check after the delete drops the entry if it is still there, so the loop ends either
        // way; it compares the pointer value without touching the freed object.
        Control* c = m_controls.back();
        delete c;
        if (!m_controls.empty() && m_controls.back() == c)
            m_controls.pop_back();
    }
    // Leaving the parent comes before the widget is deleted, so the parent's layout no longer
    // meets this control when it closes the gap.
    if (m_parent)
        m_parent->removeChild(this);
    delete m_widget.data();
}

// Routes the widget's events to eventFilter. That method compares the watched object with m_widget
// and clientWidget() to tell which one an event came from. Null is accepted.
void Control::watch(QWidget* w)
{
    if (w)
        w->installEventFilter(this);
}

// The search starts at the control itself, so a form returns itself. Callers that notify the form
// as well as the control therefore test for f != this. Null when no form is found up the chain.
Form* Control::parentForm() const
{
    const Control* c = this;
    while (c) {
        if (auto* f = qobject_cast<Form*>(const_cast<Control*>(c)))
            return f;
        c = c->m_parent.data();
    }
    return nullptr;
}

// The child must have a widget; placeWidget checks that. Qt hides a widget and moves it to the
// origin when it gets a new parent, so the geometry is saved and put back, and visibility is set
// last.
void Control::placeChild(Control* child)
{
    QWidget* w = child->m_widget;
    const QRect g = w->geometry();
    w->setParent(clientWidget());
    w->setGeometry(g);
    // The designer shows invisible controls, so that they can be selected.
    w->setVisible(child->m_visible || child->designing());
}

// Detaches the child's widget, unless either side is being destroyed: the child's destructor
// deletes its widget anyway.
void Control::unplaceChild(Control* child)
{
    if (QWidget* w = child->m_widget; w && !destroying() && !child->destroying())
        w->setParent(nullptr);
}

// Undoes the parent's side of the link and leaves c->m_parent as it is. The callers either assign
// a new parent next or are destroying the child. Erasing from the tab list does nothing for a
// control that was not in it.
void Control::removeChild(Control* c)
{
    unplaceChild(c);
    m_controls.erase(std::remove(m_controls.begin(), m_controls.end(), c), m_controls.end());
    m_tabList.erase(std::remove(m_tabList.begin(), m_tabList.end(), c), m_tabList.end());
    if (!destroying())
        realign();
}

void Control::setParentControl(Control* parent)
{
    if (parent == m_parent)
        return;
    // The walk starts at the new parent itself and runs before any change, so a refused call
    // leaves the tree untouched. If A holds B, putting A into B visits B, then A, and raises.
    for (Control* p = parent; p; p = p->m_parent)
        if (p == this)
            throw rtti::Error(QStringLiteral("Control cannot have itself as parent"), QStringLiteral("EInvalidOperation"));
    if (m_parent)
        m_parent->removeChild(this);
    m_parent = parent;
    if (parent) {
        // Records the client size before the first child arrives, so the next resize has a
        // baseline from which anchorChildren can work out the difference.
        if (!parent->m_lastClientSize.isValid() && parent->clientWidget())
            parent->m_lastClientSize = parent->clientWidget()->size();
        parent->m_controls.push_back(this);
        // The tab list takes in just the controls whose widget accepts focus at this moment, so it
        // can be shorter than m_controls and its indexes differ.
        if (m_widget && m_widget->focusPolicy() != Qt::NoFocus)
            parent->m_tabList.push_back(this);
    }
    // The widget has to sit in its new parent before the font is applied, because a control that
    // follows its parent's font relies on Qt's inheritance between the widgets. The layout comes
    // last, when the child is fully in place.
    placeWidget();
    if (parent) {
        if (m_parentFont)
            applyFont();
        parent->realign();
    }
}

void Control::placeWidget()
{
    // Window controls stay top-level widgets even when they have a parent control.
    if (!m_widget || isWindowControl())
        return;
    if (m_parent) {
        m_parent->placeChild(this);
    } else if (m_widget->parent()) {
        const QRect g = m_widget->geometry();
        m_widget->setParent(nullptr);
        m_widget->setGeometry(g);
    }
}

// The text follows the name as long as the two are equal: renaming Button1 to Save turns the text
// "Button1" into "Save", while any other text stays.
void Control::nameChanged(const QString& oldName, const QString& newName)
{
    if (text() == oldName)
        setText(newName);
}

void Control::insertStreamChild(Component* child)
{
    if (auto* c = qobject_cast<Control*>(child))
        c->setParentControl(this);
}

int Control::left() const
{
    if (m_embedded)
        return m_windowPos.x();
    return m_widget ? m_widget->x() : 0;
}

int Control::top() const
{
    if (m_embedded)
        return m_windowPos.y();
    return m_widget ? m_widget->y() : 0;
}
int Control::width() const { return m_widget ? m_widget->width() : 0; }
int Control::height() const { return m_widget ? m_widget->height() : 0; }
void Control::setLeft(int v) { setBounds(v, top(), width(), height()); }
void Control::setTop(int v) { setBounds(left(), v, width(), height()); }
void Control::setWidth(int v) { setBounds(left(), top(), v, height()); }
void Control::setHeight(int v) { setBounds(left(), top(), width(), v); }

// Common path of the position and size setters. Negative sizes become 0. An aligned control may be
// moved again at once by its parent's layout, which takes the new values as input: its height if
// it is a top strip, and its position for the order among strips.
void Control::setBounds(int l, int t, int w, int h)
{
    if (!m_widget)
        return;
    w = std::max(0, w);
    h = std::max(0, h);
    const QRect r(l, t, w, h);
    if (m_embedded) {
        // A window shown inside the designer keeps its position apart.
        m_windowPos = QPoint(l, t);
        m_widget->resize(w, h);
        return;
    }
    if (m_widget->geometry() == r)
        return;
    // For a window, Qt's move() and x() refer to the frame while setGeometry() refers to the area
    // inside it. Using move() keeps setLeft and left() talking about the same point.
    if (m_widget->isWindow()) {
        m_widget->move(l, t);
        m_widget->resize(w, h);
    } else {
        m_widget->setGeometry(r);
    }
    if (m_parent && m_align != alNone && !m_parent->m_aligning)
        m_parent->realign();
}

int Control::clientWidth() const { return clientWidget() ? clientWidget()->width() : 0; }
int Control::clientHeight() const { return clientWidget() ? clientWidget()->height() : 0; }
// Keeps the border as wide as it is: with width 200 and client width 190, asking for 300 sets the
// width to 200 - 190 + 300 = 310.
void Control::setClientWidth(int w) { setWidth(width() - clientWidth() + w); }
void Control::setClientHeight(int h) { setHeight(height() - clientHeight() + h); }

void Control::setAlign(int a)
{
    if (a < alNone || a > alCustom)
        throw rtti::Error(QStringLiteral("Invalid property value"));
    if (a == m_align)
        return;
    m_align = a;
    if (m_parent)
        m_parent->realign();
}

QRect Control::alignRect() const { return clientWidget() ? clientWidget()->rect() : QRect(); }

// Lays out aligned children by cutting strips off a shrinking rectangle in the order top, bottom,
// left, right, client. In a 200 x 100 area a top strip 20 high gets the full width, a left strip
// 50 wide then gets height 80, and a client child gets 150 x 80 at (50, 20). Nested calls return
// at once through m_aligning, and nothing happens while loading; loaded() catches up.
void Control::realign()
{
    if (m_aligning || !clientWidget() || loading())
        return;
    m_aligning = true;
    QRect r = alignRect();
    auto pass = [&](int align, auto less) {
        std::vector<Control*> list;
        for (Control* c : m_controls)
            if (c->m_align == align && (c->m_visible || c->designing()))
                list.push_back(c);
        // The current positions decide the stacking order, and equal ones keep their order in
        // m_controls. With top strips at 0 and 20, setTop(-1) on the second makes it sort first,
        // and the layout then puts it at 0.
        std::stable_sort(list.begin(), list.end(), less);
        for (Control* c : list) {
            QWidget* w = c->m_widget;
            if (!w)
                continue;
            switch (align) {
            case alTop:
                w->setGeometry(r.left(), r.top(), r.width(), w->height());
                r.setTop(r.top() + w->height());
                break;
            case alBottom:
                // QRect::bottom() is the last row inside the rectangle, hence the + 1: with rows 0
                // to 99 and height 20 the strip starts at 80, and the rest ends at row 79.
                w->setGeometry(r.left(), r.bottom() + 1 - w->height(), r.width(), w->height());
                r.setBottom(r.bottom() - w->height());
                break;
            case alLeft:
                w->setGeometry(r.left(), r.top(), w->width(), std::max(0, r.height()));
                r.setLeft(r.left() + w->width());
                break;
            case alRight:
                w->setGeometry(r.right() + 1 - w->width(), r.top(), w->width(), std::max(0, r.height()));
                r.setRight(r.right() - w->width());
                break;
            // The rectangle is not reduced here, so several client children receive the same area
            // and lie on top of each other.
            case alClient: w->setGeometry(r.left(), r.top(), std::max(0, r.width()), std::max(0, r.height())); break;
            }
        }
    };
    pass(alTop, [](Control* a, Control* b) { return a->top() < b->top(); });
    pass(alBottom, [](Control* a, Control* b) { return a->top() > b->top(); });
    pass(alLeft, [](Control* a, Control* b) { return a->left() < b->left(); });
    pass(alRight, [](Control* a, Control* b) { return a->left() > b->left(); });
    pass(alClient, [](Control*, Control*) { return false; });
    alignRemainder(r);
    arrangeChildren();
    m_aligning = false;
}

// Applies the change of the client size to the unaligned children. When the width grows from 200
// to 240, a child anchored left and right becomes 40 wider, one anchored right moves by 40, one
// anchored left stays, and one with neither moves by 20. Heights work the same way. Without a
// usable old size there is no difference to apply, so nothing moves.
void Control::anchorChildren(const QSize& oldSize, const QSize& newSize)
{
    if (!oldSize.isValid() || oldSize.isEmpty() || loading())
        return;
    const int dx = newSize.width() - oldSize.width();
    const int dy = newSize.height() - oldSize.height();
    if (!dx && !dy)
        return;
    for (Control* c : m_controls) {
        if (c->m_align != alNone || !c->m_widget)
            continue;
        QRect g = c->m_widget->geometry();
        const int a = c->m_anchors;
        if ((a & akLeft) && (a & akRight))
            g.setWidth(std::max(0, g.width() + dx));
        else if (a & akRight)
            g.translate(dx, 0);
        else if (!(a & akLeft))
            g.translate(dx / 2, 0);
        if ((a & akTop) && (a & akBottom))
            g.setHeight(std::max(0, g.height() + dy));
        else if (a & akBottom)
            g.translate(0, dy);
        else if (!(a & akTop))
            g.translate(0, dy / 2);
        c->m_widget->setGeometry(g);
    }
}

// Runs when this control's own client widget was resized. Anchors are handled before the aligned
// layout.
void Control::childResized(const QSize& oldSize)
{
    if (clientWidget()) {
        // Resizes of hidden widgets arrive late and without their old size.
        const QSize now = clientWidget()->size();
        anchorChildren(m_lastClientSize.isValid() ? m_lastClientSize : oldSize, now);
        // Moving the baseline on after each pass applies a difference just once. It also advances
        // while loading, when anchorChildren does nothing, so sizes set by the stream do not shift
        // the children later.
        m_lastClientSize = now;
    }
    realign();
}

void Control::setVisible(bool on)
{
    m_visible = on;
    // Without a parent the widget is left alone, since Qt would show it as a window of its own;
    // placeChild applies the stored flag once there is a parent.
    if (m_widget && m_parent)
        m_widget->setVisible(on || designing());
    if (m_parent && m_align != alNone)
        m_parent->realign();
}

void Control::setEnabled(bool on)
{
    m_enabled = on;
    if (m_widget)
        m_widget->setEnabled(on);
}

void Control::setText(const QString& t) { m_text = t; }

void Control::setHint(const QString& h)
{
    m_hint = h;
    applyHint();
}

void Control::setShowHint(bool on)
{
    m_showHint = on;
    applyHint();
}

void Control::applyHint()
{
    if (!m_widget)
        return;
    // "short|long": the part before the bar is the tooltip.
    const int bar = m_hint.indexOf(u'|');
    // The hint "Save|Save the file" gives the tooltip "Save". An empty string removes the tooltip.
    m_widget->setToolTip(m_showHint ? (bar < 0 ? m_hint : m_hint.left(bar)) : QString());
}

void Control::setParentFont(bool on)
{
    m_parentFont = on;
    if (on && m_parent) {
        // The handler is moved aside during the copy because it would clear the m_parentFont flag
        // that was just set.
        const auto handler = std::move(m_font->onChanged);
        m_font->assign(m_parent->font());
        m_font->onChanged = handler;
        applyFont();
    }
}

// Applies either the parent's font or the control's own one, then repeats for the children that
// follow this control, so a change runs down the tree until it meets controls with a font of their
// own.
void Control::applyFont()
{
    if (!m_widget)
        return;
    if (m_parentFont && m_parent) {
        const auto handler = std::move(m_font->onChanged);
        m_font->assign(m_parent->font());
        m_font->onChanged = handler;
        // The widget inherits its parent's font and palette by itself.
        if (m_fontApplied) {
            // A default-constructed font and palette remove the widget's own settings, so Qt's
            // inheritance takes effect again. This drops the background colour too, which is why
            // applyColor follows.
            m_widget->setFont(QFont());
            m_widget->setPalette(QPalette());
            m_fontApplied = false;
            applyColor();
        }
        for (Control* c : m_controls)
            if (c->m_parentFont)
                c->applyFont();
        return;
    }
    m_fontApplied = true;
    m_widget->setFont(m_font->qfont());
    // Starting from the current palette keeps the colour that applyColor set.
    QPalette p = m_widget->palette();
    p.setColor(QPalette::WindowText, toQColor(m_font->color()));
    p.setColor(QPalette::Text, toQColor(m_font->color()));
    p.setColor(QPalette::ButtonText, toQColor(m_font->color()));
    m_widget->setPalette(p);
    for (Control* c : m_controls)
        if (c->m_parentFont)
            c->applyFont();
}

void Control::setColor(int c)
{
    m_color = c;
    m_parentColor = false;
    applyColor();
}

void Control::setParentColor(bool on)
{
    m_parentColor = on;
    if (on && m_parent) {
        m_color = m_parent->m_color;
        applyColor();
    }
}

void Control::applyColor()
{
    if (!m_widget)
        return;
    QPalette p = m_widget->palette();
    p.setColor(colorRole(), toQColor(m_color));
    m_widget->setPalette(p);
    // With the default colour the widget does not fill its background, so what lies behind it
    // shows through.
    if (colorRole() == QPalette::Window)
        m_widget->setAutoFillBackground(m_color != defaultColor());
    for (Control* c : m_controls)
        if (c->m_parentColor) {
            // The field is written directly because setColor would clear the child's m_parentColor
            // and end the inheritance.
            c->m_color = m_color;
            c->applyColor();
        }
}

// -1 without a parent. A control that is not in the tab list gets the length of the list.
int Control::tabOrder() const
{
    if (!m_parent)
        return -1;
    const auto& l = m_parent->m_tabList;
    return int(std::find(l.begin(), l.end(), this) - l.begin());
}

// The control is taken out before the index is clamped, so the limit is the length of the
// remaining list: in A, B, C, moving A to 5 clamps to 2 and gives B, C, A. Qt's focus chain is
// then rebuilt pair by pair.
void Control::setTabOrder(int order)
{
    if (!m_parent)
        return;
    auto& l = m_parent->m_tabList;
    l.erase(std::remove(l.begin(), l.end(), this), l.end());
    order = std::clamp(order, 0, int(l.size()));
    l.insert(l.begin() + order, this);
    for (size_t i = 1; i < l.size(); ++i)
        if (l[i - 1]->m_widget && l[i]->m_widget)
            QWidget::setTabOrder(l[i - 1]->m_widget, l[i]->m_widget);
}

void Control::setTabStop(bool on)
{
    m_tabStop = on;
    // Without a tab stop the widget can still be focused by clicking. Widgets that take no focus
    // are left that way.
    if (m_widget && m_widget->focusPolicy() != Qt::NoFocus)
        m_widget->setFocusPolicy(on ? Qt::StrongFocus : Qt::ClickFocus);
}

void Control::setPopupMenu(PopupMenu* m)
{
    m_popupMenu = m;
    if (m)
        m->freeNotification(this);
}

void Control::setCursor(int c)
{
    m_cursor = c;
    if (!m_widget)
        return;
    // Cursor 0 removes the widget's own cursor, so it shows its parent's.
    if (c == 0)
        m_widget->unsetCursor();
    else
        m_widget->setCursor(toCursorShape(c));
}

// Links the control to an action and copies the action's state at once, then again on every change
// signal. Passing null ends the link but keeps the values copied last. The free notification lets
// notification() drop the action when it is freed.
void Control::setAction(Action* a)
{
    if (m_action == a)
        return;
    if (m_actionConn)
        disconnect(m_actionConn);
    m_action = a;
    if (a) {
        a->freeNotification(this);
        m_actionConn = connect(a, &Action::changed, this, [this] { actionChanged(); });
        actionChanged();
    }
}

void Control::actionChanged()
{
    Action* a = action();
    if (!a)
        return;
    setText(a->caption());
    setEnabled(a->isEnabled());
    setVisible(a->isVisible());
    setHint(a->hint());
}

void Control::notification(Component* component, Operation operation)
{
    Component::notification(component, operation);
    if (operation == Operation::Remove && component == m_action.data())
        setAction(nullptr);
}

bool Control::focused() const { return m_widget && m_widget->hasFocus(); }

// The control and all its ancestors must be visible and enabled. The stored flags are tested
// rather than the widget's state on screen, so the answer does not depend on the window being
// shown yet.
bool Control::canFocus() const
{
    for (const Control* c = this; c; c = c->m_parent)
        if (!c->m_visible || !c->m_enabled)
            return false;
    return m_widget && m_widget->focusPolicy() != Qt::NoFocus;
}

void Control::setFocus()
{
    if (!canFocus())
        throw rtti::Error(QStringLiteral("Cannot focus a disabled or invisible window"), QStringLiteral("EInvalidOperation"));
    m_widget->setFocus(Qt::OtherFocusReason);
}

void Control::bringToFront()
{
    if (m_widget)
        m_widget->raise();
}

void Control::sendToBack()
{
    if (m_widget)
        m_widget->lower();
}

void Control::repaint()
{
    if (m_widget)
        m_widget->repaint();
}

// A click handler takes precedence: when both are present, the action is not executed.
void Control::click()
{
    if (designing())
        return;
    if (OnClick)
        OnClick(this);
    else if (m_action)
        action()->execute();
}

// Makes up for the layouts that realign skipped during loading, so the loading state has to be off
// by now.
void Control::loaded()
{
    realign();
    if (m_parentFont)
        applyFont();
}

// Offers the key to the form first if it previews keys, then to the control. A handler swallows
// the key by setting it to 0; any other value it writes is what the next handler sees. True means
// the key was swallowed, and eventFilter then skips keyPress.
bool Control::keyDown(QKeyEvent* e)
{
    int key = virtualKey(e->key());
    const int shift = shiftState(e->modifiers());
    if (!key)
        return false;
    Form* f = parentForm();
    if (f && f != this && f->keyPreview() && f->OnKeyDown) {
        f->OnKeyDown(f, key, shift);
        if (key == 0)
            return true;
    }
    if (OnKeyDown) {
        OnKeyDown(this, key, shift);
        if (key == 0)
            return true;
    }
    return false;
}

// Works on the first character the key produced, so keys without text, such as the arrows, fire
// nothing. Form and control are asked in the same order as in keyDown, and a null character
// swallows the key.
bool Control::keyPress(QKeyEvent* e)
{
    const QString t = e->text();
    if (t.isEmpty())
        return false;
    QChar ch = t.at(0);
    const QChar original = ch;
    Form* f = parentForm();
    if (f && f != this && f->keyPreview() && f->OnKeyPress) {
        f->OnKeyPress(f, ch);
        if (ch.isNull())
            return true;
    }
    if (OnKeyPress) {
        OnKeyPress(this, ch);
        if (ch.isNull())
            return true;
    }
    if (ch != original && m_widget) {
        // The handler replaced the character: deliver the new one instead.
        QKeyEvent replaced(QEvent::KeyPress, e->key(), e->modifiers(), QString(ch));
        // The resent event passes through eventFilter again; the flag keeps the handlers from
        // firing a second time for the same key. The true returned below discards the original
        // event.
        m_resending = true;
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : m_widget.data();
        QCoreApplication::sendEvent(target, &replaced);
        m_resending = false;
        return true;
    }
    return false;
}

// Returning true keeps the event from the widget. That happens for a key a handler swallowed or
// replaced and for a context menu shown here; other events go on to Qt's own handling.
bool Control::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Enter:
    case QEvent::Leave:
    case QEvent::ContextMenu:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::FocusIn:
    case QEvent::FocusOut:
    case QEvent::Resize: break;
    default: return false;
    }
    if (destroying())
        return false;
    if (designing()) {
        // In the designer the layout follows sizes as well; no event fires.
        if (event->type() == QEvent::Resize) {
            if (watched == clientWidget())
                childResized(static_cast<QResizeEvent*>(event)->oldSize());
            if (watched != clientWidget())
                arrangeChildren();
        }
        return false;
    }
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
        // A key the focused child did not take travels up to its parents: it was fired
        // for the control that had the focus already.
        QWidget* focus = QApplication::focusWidget();
        auto* w = static_cast<QWidget*>(watched);
        if (focus && focus != w && w->isAncestorOf(focus))
            return false;
    }
    bool eat = false;
    // Exceptions from handlers go to the application's handler instead of escaping into Qt's event
    // loop. When a handler throws, eat is still false and the widget processes the event as usual.
    guarded(this, [&] {
        switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto* me = static_cast<QMouseEvent*>(event);
            const QPoint p = me->position().toPoint();
            OnMouseDown(this, mouseButton(me->button()), shiftState(me->modifiers(), me->buttons()), p.x(), p.y());
            break;
        }
        case QEvent::MouseButtonRelease: {
            auto* me = static_cast<QMouseEvent*>(event);
            const QPoint p = me->position().toPoint();
            OnMouseUp(this, mouseButton(me->button()), shiftState(me->modifiers(), me->buttons()), p.x(), p.y());
            // A click needs the left button to be released inside the widget, so dragging out
            // before letting go cancels it. It follows OnMouseUp.
            if (m_mouseClicks && me->button() == Qt::LeftButton && static_cast<QWidget*>(watched)->rect().contains(p))
                click();
            break;
        }
        case QEvent::MouseButtonDblClick: {
            auto* me = static_cast<QMouseEvent*>(event);
            const QPoint p = me->position().toPoint();
            // Qt sends a double click in place of the second press, so the mouse-down handler is
            // called from here as well, with ssDouble marking it.
            OnMouseDown(this, mouseButton(me->button()), shiftState(me->modifiers(), me->buttons()) | ssDouble, p.x(), p.y());
            OnDblClick(this);
            break;
        }
        case QEvent::MouseMove: {
            auto* me = static_cast<QMouseEvent*>(event);
            const QPoint p = me->position().toPoint();
            OnMouseMove(this, shiftState(me->modifiers(), me->buttons()), p.x(), p.y());
            break;
        }
        case QEvent::Enter: OnMouseEnter(this); break;
        case QEvent::Leave: OnMouseLeave(this); break;
        case QEvent::ContextMenu:
            if (m_popupMenu) {
                // Set before the menu opens, so that it already names this control when the menu's
                // handlers run.
                m_popupMenu->popupComponent = this;
                m_popupMenu->popup(static_cast<QContextMenuEvent*>(event)->globalPos());
                eat = true;
            }
            break;
        case QEvent::KeyPress:
            if (m_resending)
                break;
            eat = keyDown(static_cast<QKeyEvent*>(event)) || keyPress(static_cast<QKeyEvent*>(event));
            break;
        case QEvent::KeyRelease: {
            auto* ke = static_cast<QKeyEvent*>(event);
            int key = virtualKey(ke->key());
            if (key && OnKeyUp) {
                OnKeyUp(this, key, shiftState(ke->modifiers()));
                eat = key == 0;
            }
            break;
        }
        case QEvent::FocusIn:
            // The form learns of the new focus before the control's own OnEnter runs.
            if (Form* f = parentForm(); f && f != this)
                f->controlFocused(this);
            OnEnter(this);
            break;
        case QEvent::FocusOut: OnExit(this); break;
        case QEvent::Resize:
            if (watched == clientWidget())
                childResized(static_cast<QResizeEvent*>(event)->oldSize());
            if (watched == m_widget.data())
                OnResize(this);
            // A client widget resize already reaches arrangeChildren through childResized and
            // realign, so this covers the other watched widgets, such as an outer widget around a
            // separate client area.
            if (watched != clientWidget())
                arrangeChildren();
            break;
        default: break;
        }
    });
    return eat;
}

} // namespace vmo::vcl
