#pragma once
// Main menus, popup menus and menu items over QMenuBar, QMenu and QAction. A menu item
// linked to an action takes the action's caption, enabling, check state, visibility,
// shortcut and image, and runs the action when clicked (unless it has its own OnClick).

#include "platform/vcl/component.h"
#include "platform/vcl/event.h"
#include "platform/vcl/imagelist.h"

#include <QPoint>
#include <QPointer>

class QAction;
class QMenu;
class QMenuBar;
class QWidget;

namespace vmo::vcl {

class Action;
class ImageList;
class Menu;

class MenuItem : public Component {
    Q_OBJECT
public:
    Q_INVOKABLE explicit MenuItem(QObject* owner = nullptr);
    ~MenuItem() override;

    QString caption() const { return m_caption; }
    void setCaption(const QString& c);
    bool checked() const { return m_checked; }
    void setChecked(bool on);
    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool on);
    bool isVisible() const { return m_visible; }
    void setVisible(bool on);
    int shortCut() const { return m_shortCut; }
    void setShortCut(int sc);
    QString hint() const { return m_hint; }
    void setHint(const QString& h) { m_hint = h; }
    int imageIndex() const { return m_imageIndex; }
    void setImageIndex(int i);
    int groupIndex() const { return m_groupIndex; }
    void setGroupIndex(int g) { m_groupIndex = g; }
    bool radioItem() const { return m_radioItem; }
    void setRadioItem(bool on);
    bool autoCheck() const { return m_autoCheck; }
    void setAutoCheck(bool on) { m_autoCheck = on; }
    bool isDefault() const { return m_default; }
    void setDefault(bool on);
    Action* action() const { return m_action.data(); }
    void setAction(Action* a);
    bool isLine() const { return m_caption == QLatin1String("-"); }

    // Sub-items.
    int count() const { return int(m_items.size()); }
    MenuItem* item(int index) const; // raises on a bad index
    void add(MenuItem* item);
    void insert(int index, MenuItem* item);
    void remove(MenuItem* item); // takes it out without freeing it
    void removeAt(int index);    // frees it (Delete)
    void clear();                // frees all sub-items
    int indexOf(MenuItem* item) const;
    MenuItem* parentItem() const { return m_parentItem.data(); }
    Menu* menu() const; // the menu at the top of the tree
    int menuIndex() const { return m_parentItem ? m_parentItem->indexOf(const_cast<MenuItem*>(this)) : -1; }

    void click();
    QAction* qaction() const { return m_qaction; }
    // Puts the sub-items' actions into the container again (after structural changes).
    void rebuild();

    Event<QObject*> OnClick;

    Component* streamParent() const override;
    void insertStreamChild(Component* child) override;

private:
    friend class Menu;
    void applyAction();
    void applyImage();
    QWidget* container() const;
    QAction* m_qaction = nullptr;
    QMenu* m_submenu = nullptr;
    QPointer<MenuItem> m_parentItem;
    QPointer<Menu> m_rootOf; // set on the root item of a menu
    QPointer<Action> m_action;
    QMetaObject::Connection m_actionConn;
    std::vector<MenuItem*> m_items;
    QString m_caption;
    QString m_hint;
    int m_shortCut = 0;
    int m_imageIndex = -1;
    int m_groupIndex = 0;
    bool m_checked = false;
    bool m_enabled = true;
    bool m_visible = true;
    bool m_radioItem = false;
    bool m_autoCheck = false;
    bool m_default = false;
};

class Menu : public Component {
    Q_OBJECT
public:
    ~Menu() override;
    MenuItem* items() const { return m_items; }
    ImageList* images() const { return m_images.data(); }
    void setImages(ImageList* l);
    // Finds an item by caption (without '&', ignoring case) anywhere in the tree.
    MenuItem* findItem(const QString& caption) const;

    void insertStreamChild(Component* child) override;

protected:
    explicit Menu(QObject* owner);
    // The widget top-level items go into.
    virtual QWidget* rootContainer() const = 0;

private:
    friend class MenuItem;
    MenuItem* m_items = nullptr;
    QPointer<ImageList> m_images;
};

class MainMenu : public Menu {
    Q_OBJECT
public:
    Q_INVOKABLE explicit MainMenu(QObject* owner = nullptr);
    ~MainMenu() override;
    // The menu bar a form shows; created on first use, owned by the caller's widget tree.
    QMenuBar* menuBar();

protected:
    QWidget* rootContainer() const override;

private:
    QPointer<QMenuBar> m_bar;
};

class PopupMenu : public Menu {
    Q_OBJECT
public:
    Q_INVOKABLE explicit PopupMenu(QObject* owner = nullptr);
    ~PopupMenu() override;
    // Fires OnPopup and shows the menu at the screen position (not waiting for a choice).
    void popup(const QPoint& screenPos);
    void popup(int x, int y) { popup(QPoint(x, y)); }
    bool autoPopup() const { return m_autoPopup; }
    void setAutoPopup(bool on) { m_autoPopup = on; }
    QMenu* qmenu() const { return m_menu; }

    QPointer<Component> popupComponent;
    Event<QObject*> OnPopup;

protected:
    QWidget* rootContainer() const override;

private:
    QMenu* m_menu = nullptr;
    bool m_autoPopup = true;
};

} // namespace vmo::vcl
