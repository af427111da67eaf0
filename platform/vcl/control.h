#pragma once
// A visual component. The Control holds its QWidget (composition): the widget's parent is
// the Parent control's client widget, while lifetime follows the Owner. Freeing a control
// frees the controls placed on it, as the class library does.
//
// Mouse, key, focus and size events of the widget reach the control through an event
// filter and are fired with the class library's event types; handler exceptions go to the
// application's exception handler, never through Qt.

#include "platform/vcl/actions.h"
#include "platform/vcl/component.h"
#include "platform/vcl/menus.h"
#include "platform/vcl/event.h"
#include "platform/vcl/graphics.h"

#include <QPointer>
#include <QRect>
#include <QWidget>

class QMouseEvent;
class QKeyEvent;

namespace vmo::vcl {

class Action;
class Form;
class PopupMenu;

enum Align { alNone, alTop, alBottom, alLeft, alRight, alClient, alCustom };
enum Anchor { akLeft = 1, akTop = 2, akRight = 4, akBottom = 8 };
enum ShiftState { ssShift = 1, ssAlt = 2, ssCtrl = 4, ssLeft = 8, ssRight = 16, ssMiddle = 32, ssDouble = 64 };
enum MouseButton { mbLeft, mbRight, mbMiddle };

// Windows virtual-key codes of a Qt key (VK_RETURN 13, 'A' 65, VK_F1 112, ...); 0 when none.
int virtualKey(int qtKey);
int shiftState(Qt::KeyboardModifiers mods, Qt::MouseButtons buttons = Qt::NoButton);

class Control : public Component {
    Q_OBJECT
public:
    ~Control() override;

    QWidget* widget() const { return m_widget.data(); }
    // Where the widgets of child controls go.
    virtual QWidget* clientWidget() const { return m_widget.data(); }

    Control* parentControl() const { return m_parent.data(); }
    // Places the control on another control (null takes it off); raises when that would
    // make a cycle.
    void setParentControl(Control* parent);
    const std::vector<Control*>& controls() const { return m_controls; }
    Form* parentForm() const; // the form the control sits on (itself for a form)

    int left() const;
    int top() const;
    int width() const;
    int height() const;
    void setLeft(int v);
    void setTop(int v);
    void setWidth(int v);
    void setHeight(int v);
    virtual void setBounds(int left, int top, int width, int height);
    int clientWidth() const;
    int clientHeight() const;
    void setClientWidth(int w);
    void setClientHeight(int h);

    int align() const { return m_align; }
    void setAlign(int a);
    int anchors() const { return m_anchors; }
    void setAnchors(int a) { m_anchors = a; }
    bool isVisible() const { return m_visible; }
    virtual void setVisible(bool on);
    void show() { setVisible(true); }
    void hide() { setVisible(false); }
    bool isEnabled() const { return m_enabled; }
    virtual void setEnabled(bool on);

    // Caption and Text are one value, as in the class library.
    virtual QString text() const { return m_text; }
    virtual void setText(const QString& t);

    QString hint() const { return m_hint; }
    void setHint(const QString& h);
    bool showHint() const { return m_showHint; }
    void setShowHint(bool on);

    Font* font() const { return m_font; }
    void setFont(Font* f) { m_font->assign(f); }
    bool parentFont() const { return m_parentFont; }
    void setParentFont(bool on);
    int color() const { return m_color; }
    void setColor(int c);
    bool parentColor() const { return m_parentColor; }
    void setParentColor(bool on);

    int tabOrder() const;
    void setTabOrder(int order);
    bool tabStop() const { return m_tabStop; }
    void setTabStop(bool on);
    PopupMenu* popupMenu() const { return m_popupMenu.data(); }
    void setPopupMenu(PopupMenu* m);
    int cursor() const { return m_cursor; }
    void setCursor(int c);
    Action* action() const { return static_cast<Action*>(m_action.data()); }
    void setAction(Action* a);

    bool focused() const;
    bool canFocus() const;
    void setFocus();
    void bringToFront();
    void sendToBack();
    void repaint();
    // Lays out the aligned and anchored children again.
    void realign();

    // Fires OnClick, or executes the action when no own handler is set.
    virtual void click();

    Event<QObject*> OnClick;
    Event<QObject*> OnDblClick;
    Event<QObject*, int, int, int, int> OnMouseDown; // (Sender; Button; Shift; X, Y)
    Event<QObject*, int, int, int, int> OnMouseUp;
    Event<QObject*, int, int, int> OnMouseMove;      // (Sender; Shift; X, Y)
    Event<QObject*> OnMouseEnter;
    Event<QObject*> OnMouseLeave;
    Event<QObject*, int, int> OnKeyDown;             // (Sender; var Key: Word; Shift)
    Event<QObject*, int, int> OnKeyUp;
    Event<QObject*, QChar> OnKeyPress;               // (Sender; var Key: Char)
    Event<QObject*> OnEnter;
    Event<QObject*> OnExit;
    Event<QObject*> OnResize;

    Component* streamParent() const override { return m_parent.data(); }
    // A caption that equals the old name follows a rename, as in the designer.
    void nameChanged(const QString& oldName, const QString& newName) override;
    void insertStreamChild(Component* child) override;
    void loaded() override;

protected:
    Control(QObject* owner, QWidget* widget);
    // Watches another widget that receives the control's input (inner line edits, viewports).
    void watch(QWidget* w);
    // Whether a left-button release over the widget is a click (labels, panels, images).
    void setMouseClicks(bool on) { m_mouseClicks = on; }
    // The colour the control has when none is set and which palette role it paints.
    virtual int defaultColor() const { return clBtnFace; }
    virtual QPalette::ColorRole colorRole() const { return QPalette::Window; }
    // The rectangle of the client widget aligned children share.
    virtual QRect alignRect() const;
    // What is left after the aligned children (a form's MDI area takes it).
    virtual void alignRemainder(const QRect& rect) { Q_UNUSED(rect); }
    virtual void applyFont();
    virtual void applyColor();
    // The action changed: take its caption, enabling, visibility, hint.
    virtual void actionChanged();
    // Puts a child control's widget into this control (pages of a page control go into
    // its tabs) and takes it out again.
    virtual void placeChild(Control* child);
    virtual void unplaceChild(Control* child);
    // Forms: their widget is a window, never placed into a parent.
    virtual bool isWindowControl() const { return false; }
    // Positions children after the aligned ones (tool bars line up their buttons).
    virtual void arrangeChildren() { }
    bool eventFilter(QObject* watched, QEvent* event) override;
    void notification(Component* component, Operation operation) override;
    virtual void childResized(const QSize& oldSize);
    // Key handling with the form's key preview; true when the key was eaten.
    bool keyDown(QKeyEvent* e);
    bool keyPress(QKeyEvent* e);

    QPointer<QWidget> m_widget;
    QString m_text;
    int m_color = clBtnFace;
    // A window control whose widget the designer shows inside its own window: Left and Top
    // are the window position it keeps meanwhile.
    bool m_embedded = false;
    QPoint m_windowPos;

private:
    friend class Form;
    void applyHint();
    void placeWidget();
    void removeChild(Control* c);
    void anchorChildren(const QSize& oldSize, const QSize& newSize);

    QPointer<Control> m_parent;
    QSize m_lastClientSize; // what the anchored children were placed against
    std::vector<Control*> m_controls;
    std::vector<Control*> m_tabList;
    Font* m_font = nullptr;
    QPointer<PopupMenu> m_popupMenu;
    QPointer<QObject> m_action; // compared while the action is being destroyed: no downcast
    QMetaObject::Connection m_actionConn;
    int m_align = alNone;
    int m_anchors = akLeft | akTop;
    int m_cursor = 0;
    bool m_visible = true;
    bool m_enabled = true;
    bool m_showHint = false;
    bool m_parentFont = true;
    bool m_parentColor = false;
    bool m_tabStop = true;
    bool m_mouseClicks = false;
    bool m_aligning = false;
    bool m_fontApplied = false;
    bool m_resending = false;
    QString m_hint;
};

} // namespace vmo::vcl
