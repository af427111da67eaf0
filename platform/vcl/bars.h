#pragma once
// The bar manager family (the grid suite's dxBar): tool bars shown in dock controls, with
// buttons, sub-items (a button with a drop-down menu), captioned separators and a tool-bar
// combo. Items are components of the form; a bar lists links to them, so one item can show
// on several bars. An item linked to an action follows the action's caption, hint, image,
// enabling, visibility and check mark and runs it when clicked; the action's shortcut is the
// action's (the form dispatches it), the item only shows it.
//
// A bar shows in the dock control it names. A bar without one docks at its DockingStyle's
// side of the form, in a dock the manager keeps there (outside the form's other aligned
// controls), or floats as a small tool window over the form with dsNone (at FloatLeft and
// FloatTop on the screen, or near the form's corner when those are 0), shown while the form
// is shown. A bar dragged by the grip at its start docks at the side of the form or in the
// dock control it is dropped on, and floats where it is dropped elsewhere.

#include "platform/vcl/actions.h"
#include "platform/vcl/control.h"
#include "platform/vcl/persistent.h"
#include "platform/vcl/strings.h"

#include <QPointer>
#include <QToolBar>

class QAction;
class QComboBox;
class QMenu;

namespace vmo::vcl {

class Bar;
class BarDockControl;
class BarItem;
class BarManager;

enum BarButtonStyle { bsDefault, bsChecked, bsDropDown };
enum BarPaintStyle { psStandard, psCaption, psCaptionInMenu, psCaptionGlyph };
enum BarDockingStyle { dsNone, dsLeft, dsTop, dsRight, dsBottom };
enum BarItemVisible { ivNever, ivInCustomizing, ivAlways };

// One place of an item on a bar or in a sub-item's menu.
class BarItemLink : public CollectionItem {
    Q_OBJECT
public:
    Q_INVOKABLE explicit BarItemLink(QObject* collection = nullptr);
    BarItem* item() const { return m_item.data(); }
    void setItem(BarItem* item);
    bool beginGroup() const { return m_beginGroup; }
    void setBeginGroup(bool on);
    bool visible() const { return m_visible; }
    void setVisible(bool on);
    QString displayName() const override;

private:
    QPointer<BarItem> m_item;
    bool m_beginGroup = false;
    bool m_visible = true;
};

// Links of a bar or a sub-item; changing them shows the new set.
class BarItemLinks : public Collection {
    Q_OBJECT
public:
    explicit BarItemLinks(QObject* owner);
    int linkCount() const { return count(); }
    BarItemLink* link(int index) const { return qobject_cast<BarItemLink*>(item(index)); }
    // Appends a link to the item (the script's ItemLinks.Add then .Item := ...).
    BarItemLink* addItem(BarItem* item);
};

// The common part of every bar item: caption, hint, image, enabling, visibility, action,
// the category the customisation lists it under, and OnClick.
class BarItem : public Component {
    Q_OBJECT
public:
    ~BarItem() override;

    BarManager* barManager() const { return m_manager.data(); }
    void setBarManager(BarManager* m);
    QString caption() const { return m_caption; }
    void setCaption(const QString& c);
    QString hint() const { return m_hint; }
    void setHint(const QString& h);
    int imageIndex() const { return m_imageIndex; }
    void setImageIndex(int i);
    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool on);
    int visibleMode() const { return m_visible; }
    void setVisibleMode(int v);
    int category() const { return m_category; }
    void setCategory(int c) { m_category = c; }
    // Free text for the application (folder menus keep the item's path here).
    QString description() const { return m_description; }
    void setDescription(const QString& d) { m_description = d; }
    int shortCut() const { return m_shortCut; }
    void setShortCut(int s);
    Action* action() const { return static_cast<Action*>(m_action.data()); }
    void setAction(Action* a);

    // Runs OnClick, or the action when there is no own handler.
    virtual void click();
    // The Qt action the item shows with (one per item, shared by every link).
    QAction* qaction() const { return m_qaction; }
    // A fresh widget for one link on a tool bar (null: the Qt action shows itself).
    virtual QWidget* createToolBarWidget(QWidget* parent);

    Event<QObject*> OnClick;

signals:
    // The item's look changed: bars that show a widget of their own rebuild it.
    void appearanceChanged();

protected:
    explicit BarItem(QObject* owner);
    virtual void applyState();
    virtual void applyAction();
    void notification(Component* component, Operation operation) override;
    QAction* m_qaction;

private:
    QPointer<BarManager> m_manager;
    QPointer<QObject> m_action; // compared while the other is being destroyed: no downcast
    QMetaObject::Connection m_actionConn;
    QString m_caption;
    QString m_hint;
    QString m_description;
    int m_imageIndex = -1;
    int m_visible = ivAlways;
    int m_category = 0;
    int m_shortCut = 0;
    bool m_enabled = true;
};

class BarButton : public BarItem {
    Q_OBJECT
public:
    Q_INVOKABLE explicit BarButton(QObject* owner = nullptr);
    int buttonStyle() const { return m_buttonStyle; }
    void setButtonStyle(int s);
    bool down() const { return m_down; }
    void setDown(bool on);
    int groupIndex() const { return m_groupIndex; }
    void setGroupIndex(int g) { m_groupIndex = g; }
    bool allowAllUp() const { return m_allowAllUp; }
    void setAllowAllUp(bool on) { m_allowAllUp = on; }
    int paintStyle() const { return m_paintStyle; }
    void setPaintStyle(int p);
    void click() override;

protected:
    void applyState() override;
    void applyAction() override;

private:
    int m_buttonStyle = bsDefault;
    int m_paintStyle = psStandard;
    int m_groupIndex = 0;
    bool m_down = false;
    bool m_allowAllUp = false;
};

// A button that opens a menu of its own links.
class BarSubItem : public BarItem {
    Q_OBJECT
public:
    Q_INVOKABLE explicit BarSubItem(QObject* owner = nullptr);
    ~BarSubItem() override;
    BarItemLinks* itemLinks() const { return m_links; }
    QMenu* menu() const { return m_menu; }
    // Fills the menu from the links (done whenever it opens).
    void rebuildMenu();
    void click() override;

    Event<QObject*> OnPopup;

private:
    BarItemLinks* m_links;
    QMenu* m_menu;
};

// A separator: a line on a tool bar; in menus a line with its caption when ShowCaption.
class BarSeparator : public BarItem {
    Q_OBJECT
public:
    Q_INVOKABLE explicit BarSeparator(QObject* owner = nullptr);
    bool showCaption() const { return m_showCaption; }
    void setShowCaption(bool on);

private:
    bool m_showCaption = true;
};

// A fixed-list combo on a tool bar, its caption shown as a label before it.
class BarCombo : public BarItem {
    Q_OBJECT
public:
    Q_INVOKABLE explicit BarCombo(QObject* owner = nullptr);
    Strings* items() const { return m_items; }
    void setItems(Strings* s) { m_items->assign(s); }
    int itemIndex() const { return m_itemIndex; }
    void setItemIndex(int i);
    QString text() const;
    void setText(const QString& t);
    int width() const { return m_width; }
    void setWidth(int w);
    bool showCaption() const { return m_showCaption; }
    void setShowCaption(bool on);
    QWidget* createToolBarWidget(QWidget* parent) override;
    // The combo boxes shown for the links (for tests and the report of what is on screen).
    QList<QComboBox*> comboBoxes() const;

    Event<QObject*> OnChange;

private:
    void sync();
    Strings* m_items;
    QList<QPointer<QComboBox>> m_combos;
    int m_itemIndex = -1;
    int m_width = 100;
    bool m_showCaption = true;
    bool m_syncing = false;
};

class Bar : public CollectionItem {
    Q_OBJECT
public:
    Q_INVOKABLE explicit Bar(QObject* collection = nullptr);
    ~Bar() override;
    QString caption() const { return m_caption; }
    void setCaption(const QString& c);
    BarDockControl* dockControl() const { return m_dock.data(); }
    void setDockControl(BarDockControl* d);
    int dockingStyle() const { return m_dockingStyle; }
    void setDockingStyle(int s);
    int floatLeft() const { return m_floatLeft; }
    void setFloatLeft(int x);
    int floatTop() const { return m_floatTop; }
    void setFloatTop(int y);
    // Where the bar shows: its dock control, the manager's dock at its side, or null while
    // it floats.
    BarDockControl* shownIn() const { return m_placedIn.data(); }
    bool floating() const;
    bool visible() const { return m_visible; }
    void setVisible(bool on);
    int row() const { return m_row; }
    void setRow(int r) { m_row = r; }
    bool allowClose() const { return m_allowClose; }
    void setAllowClose(bool on) { m_allowClose = on; }
    bool wholeRow() const { return m_wholeRow; }
    void setWholeRow(bool on) { m_wholeRow = on; }
    BarItemLinks* itemLinks() const { return m_links; }
    BarManager* barManager() const;
    QToolBar* toolBar() const { return m_toolBar.data(); }
    // Shows the links again (after a change of links, items or dock).
    void rebuild();
    // Puts the tool bar where it shows (dock, side dock or floating) and shows or hides it.
    void place();
    QString displayName() const override { return m_caption.isEmpty() ? CollectionItem::displayName() : m_caption; }

    // Where the bar goes when dragged by its grip and dropped with the cursor at `global`
    // (grabbed `grabOffset` from the tool bar's corner): a dock control under the cursor, the
    // side of the form the cursor is near, else floating there. `area` is the frame shown
    // meanwhile, on the screen.
    struct DropTarget {
        QPointer<BarDockControl> dock;
        int side = dsNone;
        QRect area;
    };
    DropTarget dropTargetAt(const QPoint& global, const QPoint& grabOffset) const;
    // Puts the bar there: DockControl and DockingStyle follow, and FloatLeft and FloatTop
    // take `floatPos` when it floats.
    void dropAt(const DropTarget& target, const QPoint& floatPos);

protected:
    // A floating bar moved by the window system (its title bar) keeps the place it was left at.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    BarItemLinks* m_links;
    QPointer<QToolBar> m_toolBar;
    QPointer<BarDockControl> m_dock;
    QPointer<BarDockControl> m_placedIn;
    QString m_caption;
    int m_dockingStyle = dsNone;
    int m_floatLeft = 0;
    int m_floatTop = 0;
    // Where place() last put the floating tool window; other places are the user's.
    QPoint m_placedAt;
    int m_row = 0;
    bool m_visible = true;
    bool m_allowClose = true;
    bool m_wholeRow = false;
    bool m_rebuildPending = false;
};

class BarManager : public Component {
    Q_OBJECT
public:
    Q_INVOKABLE explicit BarManager(QObject* owner = nullptr);
    ~BarManager() override;
    Collection* bars() const { return m_bars; }
    Bar* bar(int index) const { return qobject_cast<Bar*>(m_bars->item(index)); }
    Bar* barByCaption(const QString& caption) const;
    ImageList* images() const { return static_cast<ImageList*>(m_images.data()); }
    void setImages(ImageList* l);
    Strings* categories() const { return m_categories; }
    void setCategories(Strings* s) { m_categories->assign(s); }
    // Every bar shows its links again.
    void rebuildBars();
    void loaded() override;
    // The dock the manager keeps at a side of its form for bars without a dock control
    // (made on first use; null for dsNone or without a form).
    BarDockControl* sideDock(int dockingStyle);
    // The window floating bars belong to (the form's), and the form's widget they follow.
    QWidget* formWidget() const;

protected:
    void notification(Component* component, Operation operation) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void applyImages();
    void watchForm();
    QPointer<BarDockControl> m_sideDocks[5];
    QPointer<QWidget> m_watched;
    Collection* m_bars;
    Strings* m_categories;
    QPointer<QObject> m_images; // compared while the other is being destroyed: no downcast
};

// A place on the form where bars dock (aligned like any control); its bars stack in rows.
class BarDockControl : public Control {
    Q_OBJECT
public:
    Q_INVOKABLE explicit BarDockControl(QObject* owner = nullptr);
    ~BarDockControl() override;
    void addBar(Bar* bar);
    void removeBar(Bar* bar);
    int barCount() const;
    // Takes the height its bars need (now and once more after the event loop turned).
    void relayoutLater();

private:
    void relayout();
    std::vector<QPointer<Bar>> m_bars;
    bool m_relayoutPending = false;
};

} // namespace vmo::vcl
