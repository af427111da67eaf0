#pragma once
// Containers that arrange other controls, of the grid suite's families:
//  - the layout control (dxLayoutControl): groups with captions holding items, each item a
//    captioned row that shows one control of the layout control;
//  - the navigation bar (dxNavBar): a column of group headers over its child controls;
//  - the splitter that opens and closes (cxSplitter): closing hides the control it sizes,
//    opening shows it again at the size it had;
//  - the page control whose tabs can be hidden (cxPageControl), pages switched by scripts.

#include "platform/vcl/comctrls.h"
#include "platform/vcl/extctrls.h"

#include <QGroupBox>
#include <QLabel>
#include <QPointer>

class QFormLayout;
class QVBoxLayout;

namespace vmo::vcl {

class LayoutControl;
class LayoutGroup;

enum LayoutDirection { ldVertical, ldHorizontal };

// What groups and items share: a caption, visibility and a place in a parent group.
class LayoutElement : public Component {
    Q_OBJECT
public:
    ~LayoutElement() override;
    QString caption() const { return m_caption; }
    virtual void setCaption(const QString& c);
    bool showCaption() const { return m_showCaption; }
    void setShowCaption(bool on);
    bool visible() const { return m_visible; }
    void setVisible(bool on);
    LayoutGroup* parentGroup() const { return m_parentGroup.data(); }
    void setParentGroup(LayoutGroup* g);
    // The layout control at the top of the groups (null while not placed).
    LayoutControl* layoutControl() const;
    void setLayoutControl(LayoutControl* c);
    int index() const; // among the parent's elements
    Component* streamParent() const override;

protected:
    explicit LayoutElement(QObject* owner);
    void changed();

private:
    friend class LayoutControl;
    friend class LayoutGroup;
    QPointer<LayoutGroup> m_parentGroup;
    QPointer<LayoutControl> m_control; // for elements at the top
    QString m_caption;
    bool m_showCaption = true;
    bool m_visible = true;
};

class LayoutGroup : public LayoutElement {
    Q_OBJECT
public:
    Q_INVOKABLE explicit LayoutGroup(QObject* owner = nullptr);
    ~LayoutGroup() override;
    int layoutDirection() const { return m_direction; }
    void setLayoutDirection(int d);
    bool hidden() const { return m_hidden; } // no frame: the elements show as if in the parent
    void setHidden(bool on);
    int count() const { return int(m_elements.size()); }
    LayoutElement* element(int index) const;
    void insertStreamChild(Component* child) override;

    // The box shown for the group (built by the layout control).
    QGroupBox* box() const { return m_box.data(); }

private:
    friend class LayoutElement;
    friend class LayoutControl;
    std::vector<QPointer<LayoutElement>> m_elements;
    QPointer<QGroupBox> m_box;
    int m_direction = ldVertical;
    bool m_hidden = false;
};

class LayoutItem : public LayoutElement {
    Q_OBJECT
public:
    Q_INVOKABLE explicit LayoutItem(QObject* owner = nullptr);
    ~LayoutItem() override;
    Control* control() const { return static_cast<Control*>(m_controlRef.data()); }
    void setControl(Control* c);
    void setCaption(const QString& c) override;
    // The caption label shown beside the control (null while not shown).
    QLabel* label() const { return m_label.data(); }

protected:
    void notification(Component* component, Operation operation) override;

private:
    friend class LayoutControl;
    QPointer<QObject> m_controlRef; // compared while the other is being destroyed: no downcast
    QPointer<QLabel> m_label;
};

class LayoutControl : public Control {
    Q_OBJECT
public:
    Q_INVOKABLE explicit LayoutControl(QObject* owner = nullptr);
    ~LayoutControl() override;
    QWidget* clientWidget() const override { return m_content; }
    int count() const { return int(m_elements.size()); }
    LayoutElement* element(int index) const;
    void insertStreamChild(Component* child) override;
    void loaded() override;
    // Builds the groups and rows again (after elements were added, moved or removed).
    void rebuild();
    void rebuildLater();

protected:
    int defaultColor() const override { return clWindow; }
    void placeChild(Control* child) override;

private:
    friend class LayoutElement;
    void build(LayoutElement* e, QVBoxLayout* into, QFormLayout*& rows);
    std::vector<QPointer<LayoutElement>> m_elements; // at the top
    QWidget* m_content;
    QVBoxLayout* m_layout;
    bool m_pending = false;
    bool m_building = false;
};

// A navigation bar: group headers stacked at the top, the child controls below them.
class NavBarGroup : public CollectionItem {
    Q_OBJECT
public:
    Q_INVOKABLE explicit NavBarGroup(QObject* collection = nullptr) : CollectionItem(collection) { }
    QString caption() const { return m_caption; }
    void setCaption(const QString& c);
    bool expanded() const { return m_expanded; }
    void setExpanded(bool on);
    bool visible() const { return m_visible; }
    void setVisible(bool on);
    QString displayName() const override { return m_caption.isEmpty() ? CollectionItem::displayName() : m_caption; }

private:
    QString m_caption;
    bool m_expanded = true;
    bool m_visible = true;
};

class NavBar : public Control {
    Q_OBJECT
public:
    Q_INVOKABLE explicit NavBar(QObject* owner = nullptr);
    QWidget* clientWidget() const override { return m_client; }
    Collection* groups() const { return m_groups; }
    int activeGroupIndex() const { return m_active; }
    void setActiveGroupIndex(int i);

    // (Sender; AGroup)
    Event<QObject*, QObject*> OnGroupClick;

protected:
    QRect alignRect() const override;

private:
    void rebuildHeaders();
    Collection* m_groups;
    QWidget* m_headers;
    QWidget* m_client;
    int m_active = -1;
};

enum SplitterState { ssOpened, ssClosed };
enum SplitterAlign { salBottom, salLeft, salRight, salTop };

class CxSplitter : public Splitter {
    Q_OBJECT
public:
    Q_INVOKABLE explicit CxSplitter(QObject* owner = nullptr);
    int alignSplitter() const;
    void setAlignSplitter(int a);
    Control* control() const { return static_cast<Control*>(m_controlRef.data()); }
    void setControl(Control* c) { m_controlRef = c; }
    QString hotZoneClassName() const { return m_hotZone; }
    void setHotZoneClassName(const QString& s) { m_hotZone = s; }
    bool allowHotZoneDrag() const { return m_allowHotZoneDrag; }
    void setAllowHotZoneDrag(bool on) { m_allowHotZoneDrag = on; }
    int state() const { return m_state; }
    void setState(int s);
    void openSplitter();
    void closeSplitter();

    Event<QObject*, bool> OnCanResize; // (Sender; var AllowResize) before closing or opening
    Event<QObject*> OnAfterOpen;
    Event<QObject*> OnAfterClose;

private:
    Control* target() const;
    QPointer<QObject> m_controlRef; // compared while the other is being destroyed: no downcast
    QPointer<Control> m_closed;
    QString m_hotZone;
    int m_state = ssOpened;
    bool m_allowHotZoneDrag = true;
};

// The grid suite's page control: the tabs can be hidden (pages then switch only through
// ActivePage or ActivePageIndex).
class CxPageControl : public PageControl {
    Q_OBJECT
public:
    Q_INVOKABLE explicit CxPageControl(QObject* owner = nullptr);
    bool hideTabs() const { return m_hideTabs; }
    void setHideTabs(bool on);

protected:
    void placeChild(Control* child) override;

private:
    void applyTabs();
    bool m_hideTabs = false;
};

class CxTabSheet : public TabSheet {
    Q_OBJECT
public:
    Q_INVOKABLE explicit CxTabSheet(QObject* owner = nullptr) : TabSheet(owner) { }
};

} // namespace vmo::vcl
