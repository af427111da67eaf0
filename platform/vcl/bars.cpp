/*
 * Builds a form's tool bars and menus from items, links and bars. An item keeps its state in its
 * own fields and copies it to one QAction, which the tool bars and menus linking to it share; a
 * combo makes a widget for each link on a bar instead. Bar::rebuild fills the tool bar from the
 * links and ends in Bar::place, which docks it or floats it as a tool window. Both return early
 * while the manager loads, so BarManager::loaded gives itself to the items first and then rebuilds
 * the bars. Dock controls size themselves to the bars they hold.
 */
#include "platform/vcl/bars.h"

#include "platform/vcl/bar_grip.h"

#include "platform/vcl/imagelist.h"

#include "platform/rtti/dispatch.h"

#include <QAction>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace vmo::vcl {

// ---- links

BarItemLink::BarItemLink(QObject* collection) : CollectionItem(collection) { }

void BarItemLink::setItem(BarItem* item)
{
    m_item = item;
    changed();
}

void BarItemLink::setBeginGroup(bool on)
{
    m_beginGroup = on;
    changed();
}

void BarItemLink::setVisible(bool on)
{
    m_visible = on;
    changed();
}

QString BarItemLink::displayName() const
{
    return m_item ? m_item->name() : CollectionItem::displayName();
}

BarItemLinks::BarItemLinks(QObject* owner) : Collection(owner, QStringLiteral("TdxBarItemLink")) { }

// Returns null when the collection does not yield a BarItemLink.
BarItemLink* BarItemLinks::addItem(BarItem* item)
{
    auto* link = qobject_cast<BarItemLink*>(add());
    if (link)
        link->setItem(item);
    return link;
}

namespace {

// Adds the links to a menu: captioned separators become sections.
void fillMenu(QMenu* menu, BarItemLinks* links)
{
    // The item actions belong to their items and survive this; separators the menu made itself go
    // with it.
    menu->clear();
    for (int i = 0; i < links->count(); ++i) {
        BarItemLink* link = links->link(i);
        BarItem* item = link ? link->item() : nullptr;
        if (!item || !link->visible() || item->visibleMode() != ivAlways)
            continue;
        // A group at the very top gets no line, as there is nothing above to part it from.
        if (link->beginGroup() && !menu->isEmpty())
            menu->addSeparator();
        if (auto* sep = qobject_cast<BarSeparator*>(item)) {
            if (sep->showCaption() && !sep->caption().isEmpty())
                menu->addSection(sep->caption());
            else
                menu->addSeparator();
            continue;
        }
        // Fills nested menus before their action is added, going down through the sub items' own
        // links.
        if (auto* sub = qobject_cast<BarSubItem*>(item))
            sub->rebuildMenu();
        menu->addAction(item->qaction());
    }
}

} // namespace

// ---- items

BarItem::BarItem(QObject* owner) : Component(owner), m_qaction(new QAction(this))
{
    connect(m_qaction, &QAction::triggered, this, [this] { guarded(this, [this] { click(); }); });
}

BarItem::~BarItem()
{
    // Marked before anything is torn down, so that code asking destroying() can keep off; the
    // action is then cut off so its changes no longer reach this item.
    markDestroying();
    if (m_actionConn)
        disconnect(m_actionConn);
}

void BarItem::setBarManager(BarManager* m)
{
    m_manager = m;
    applyState();
}

void BarItem::setCaption(const QString& c)
{
    m_caption = c;
    applyState();
    emit appearanceChanged();
}

void BarItem::setHint(const QString& h)
{
    m_hint = h;
    applyState();
    emit appearanceChanged();
}

void BarItem::setImageIndex(int i)
{
    m_imageIndex = i;
    applyState();
}

void BarItem::setEnabled(bool on)
{
    m_enabled = on;
    applyState();
    emit appearanceChanged();
}

void BarItem::setVisibleMode(int v)
{
    m_visible = v;
    applyState();
}

void BarItem::setShortCut(int s)
{
    m_shortCut = s;
    applyState();
}

// Connects the item to an action and copies the action's state at once. The old connection is
// dropped first, so only the current action drives the item. Passing null keeps the values last
// copied.
void BarItem::setAction(Action* a)
{
    if (m_action == a)
        return;
    if (m_actionConn)
        disconnect(m_actionConn);
    m_action = a;
    if (a) {
        // Asks for the Remove notification, where m_action is cleared when the action is freed.
        a->freeNotification(this);
        m_actionConn = connect(a, &Action::changed, this, [this] { applyAction(); });
        applyAction();
    }
}

void BarItem::applyAction()
{
    Action* a = action();
    if (!a)
        return;
    // Written to the fields directly instead of through the setters, so the QAction is updated and
    // appearanceChanged emitted once for the whole copy.
    m_caption = a->caption();
    m_hint = a->hint();
    m_enabled = a->isEnabled();
    m_visible = a->isVisible() ? ivAlways : ivNever;
    m_imageIndex = a->imageIndex();
    m_shortCut = a->shortCut();
    applyState();
    emit appearanceChanged();
}

// Pushes the fields to the QAction. The setters and applyAction end up here, so a new field that
// shows on the action belongs here too.
void BarItem::applyState()
{
    QString text = m_caption;
    m_qaction->setText(text);
    // Without a hint the caption serves as tip, minus its mnemonic mark: caption &Save with the
    // short cut text Ctrl+S gives Save (Ctrl+S). The short cut is shown as text here and not set
    // on the QAction.
    QString tip = m_hint.isEmpty() ? QString(m_caption).remove(u'&') : m_hint;
    if (m_shortCut)
        tip += QStringLiteral(" (%1)").arg(shortCutToText(m_shortCut));
    m_qaction->setToolTip(tip);
    m_qaction->setStatusTip(m_hint);
    m_qaction->setEnabled(m_enabled);
    m_qaction->setVisible(m_visible == ivAlways);
    ImageList* images = m_manager ? m_manager->images() : nullptr;
    // A negative index, or no manager or image list, clears the icon, and Bar::rebuild then falls
    // back to a text button.
    m_qaction->setIcon(images && m_imageIndex >= 0 ? images->icon(m_imageIndex) : QIcon());
}

void BarItem::notification(Component* component, Operation operation)
{
    Component::notification(component, operation);
    if (operation == Operation::Remove && m_action == component) {
        if (m_actionConn)
            disconnect(m_actionConn);
        m_action = nullptr;
    }
}

// An assigned OnClick replaces the action's execution; the action runs when there is no handler.
void BarItem::click()
{
    if (OnClick.assigned())
        OnClick(this);
    else if (m_action)
        action()->execute();
}

QWidget* BarItem::createToolBarWidget(QWidget* parent)
{
    // Null tells Bar::rebuild to add the item's QAction instead of a widget.
    Q_UNUSED(parent);
    return nullptr;
}

BarButton::BarButton(QObject* owner) : BarItem(owner) { }

void BarButton::setButtonStyle(int s)
{
    m_buttonStyle = s;
    applyState();
}

// Pressing a button of a group releases the others with the same group index. They are looked up
// among the owner's components, not the bar's links, so a group can span several bars. Group 0
// means no group, and without a manager no other button is released.
void BarButton::setDown(bool on)
{
    if (on && m_groupIndex > 0 && barManager())
        // One button of a group is down at a time.
        for (Component* c : owner() ? owner()->components() : std::vector<Component*>())
            if (auto* b = qobject_cast<BarButton*>(c); b && b != this && b->m_groupIndex == m_groupIndex && b->m_down) {
                b->m_down = false;
                b->applyState();
            }
    m_down = on;
    applyState();
}

void BarButton::setPaintStyle(int p)
{
    m_paintStyle = p;
    emit appearanceChanged();
}

void BarButton::applyState()
{
    BarItem::applyState();
    const bool checkable = m_buttonStyle == bsChecked;
    // The check mark follows m_down for the checked style alone. setChecked emits toggled and not
    // triggered, so this does not start another click.
    m_qaction->setCheckable(checkable);
    if (checkable)
        m_qaction->setChecked(m_down);
}

void BarButton::applyAction()
{
    // Read before the base method, which ends by applying the state.
    if (Action* a = action())
        m_down = a->checked();
    BarItem::applyAction();
}

void BarButton::click()
{
    // With an action attached the action's checked state decides, so the button does not latch by
    // itself. In group 1 with A down, clicking B lowers B and raises A; clicking B again leaves it
    // down unless m_allowAllUp is set.
    if (m_buttonStyle == bsChecked && !action()) {
        // A latched button goes up again unless it is the last one down of its group.
        if (!m_down)
            setDown(true);
        else if (m_groupIndex == 0 || m_allowAllUp)
            setDown(false);
    }
    BarItem::click();
    // The check mark shows the button's (or the action's) state, not Qt's own toggling.
    applyState();
}

// The menu has no parent widget, so the destructor deletes it. It is refilled when a link changes
// and again each time it is about to show.
BarSubItem::BarSubItem(QObject* owner) : BarItem(owner), m_links(new BarItemLinks(this)), m_menu(new QMenu())
{
    m_qaction->setMenu(m_menu);
    m_links->onChanged = [this](CollectionItem*) { rebuildMenu(); };
    connect(m_menu, &QMenu::aboutToShow, this, [this] {
        // Runs before the refill, so links the handler adds or hides already count in the menu
        // that opens.
        guarded(this, [this] { OnPopup(this); });
        rebuildMenu();
    });
}

BarSubItem::~BarSubItem()
{
    markDestroying();
    // The callback goes first, because the links outlive this body and must not refill a deleted
    // menu. The action lets go of the menu before it is deleted.
    m_links->onChanged = nullptr;
    m_qaction->setMenu(nullptr);
    delete m_menu;
}

void BarSubItem::rebuildMenu()
{
    if (destroying())
        return;
    fillMenu(m_menu, m_links);
}

void BarSubItem::click()
{
    // Unlike the base method this does not execute an attached action.
    if (OnClick.assigned())
        OnClick(this);
}

BarSeparator::BarSeparator(QObject* owner) : BarItem(owner)
{
    m_qaction->setSeparator(true);
}

// The caption appears in menus, as a section title made by fillMenu; a tool bar draws a plain
// separator either way.
void BarSeparator::setShowCaption(bool on)
{
    m_showCaption = on;
    emit appearanceChanged();
}

BarCombo::BarCombo(QObject* owner) : BarItem(owner), m_items(new Strings(this))
{
    m_items->onChanged = [this] { sync(); };
    // The combo boxes are not drawn from the QAction, so caption, hint and enabled state have to
    // be carried to them by sync.
    connect(this, &BarItem::appearanceChanged, this, [this] { sync(); });
}

void BarCombo::setItemIndex(int i)
{
    // An index outside the list becomes -1, no selection. OnChange does not fire for changes made
    // in code, since sync suppresses the boxes' signals.
    if (i < -1 || i >= m_items->count())
        i = -1;
    m_itemIndex = i;
    sync();
}

QString BarCombo::text() const
{
    // Checked again here because the list can shrink after the index was set.
    return m_itemIndex >= 0 && m_itemIndex < m_items->count() ? m_items->get(m_itemIndex) : QString();
}

void BarCombo::setText(const QString& t)
{
    // A text whose index falls outside the list clears the selection.
    setItemIndex(m_items->indexOf(t));
}

void BarCombo::setWidth(int w)
{
    m_width = w;
    sync();
}

void BarCombo::setShowCaption(bool on)
{
    m_showCaption = on;
    sync();
}

QList<QComboBox*> BarCombo::comboBoxes() const
{
    QList<QComboBox*> out;
    for (const QPointer<QComboBox>& c : m_combos)
        if (c)
            out << c.data();
    return out;
}

// Makes a caption label and a combo box in one container for a tool bar. The same item can stand
// on several bars, so each box is remembered in m_combos and sync keeps them alike. The container
// belongs to the parent, and Bar::rebuild deletes it.
QWidget* BarCombo::createToolBarWidget(QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(2, 0, 2, 0);
    layout->setSpacing(4);
    auto* label = new QLabel(box);
    label->setObjectName(QStringLiteral("caption"));
    auto* combo = new QComboBox(box);
    combo->setEditable(false);
    layout->addWidget(label);
    layout->addWidget(combo);
    // Boxes deleted by earlier rebuilds have left null pointers behind.
    m_combos.erase(std::remove_if(m_combos.begin(), m_combos.end(), [](const QPointer<QComboBox>& c) { return !c; }), m_combos.end());
    m_combos << combo;
    connect(combo, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (m_syncing)
            return;
        // A choice in one box is stored and copied to the item's other boxes before OnChange runs,
        // so the handler sees them all agree.
        m_itemIndex = index;
        sync();
        guarded(this, [this] { OnChange(this); });
    });
    sync();
    return box;
}

void BarCombo::sync()
{
    if (m_syncing)
        return;
    // Clearing, filling and selecting make the boxes emit currentIndexChanged. Without this flag
    // clear() would report -1 and overwrite m_itemIndex before it is put back below.
    m_syncing = true;
    const QStringList texts = m_items->toStringList();
    for (const QPointer<QComboBox>& c : m_combos) {
        if (!c)
            continue;
        QStringList shown;
        for (int i = 0; i < c->count(); ++i)
            shown << c->itemText(i);
        // Refilled when the texts differ; a change of width or hint leaves the list as it is.
        if (shown != texts) {
            c->clear();
            c->addItems(texts);
        }
        c->setCurrentIndex(m_itemIndex);
        // A width of 25 is raised to 40 so the box stays usable.
        c->setFixedWidth(std::max(40, m_width));
        c->setToolTip(hint());
        c->setEnabled(isEnabled());
        if (auto* label = c->parentWidget()->findChild<QLabel*>(QStringLiteral("caption"))) {
            label->setText(caption());
            label->setVisible(m_showCaption && !caption().isEmpty());
            label->setToolTip(hint());
        }
    }
    m_syncing = false;
}

// ---- bars

Bar::Bar(QObject* collection) : CollectionItem(collection), m_links(new BarItemLinks(this)), m_toolBar(new QToolBar())
{
    // Qt's own dragging is off, as BarGrip does the moving. The grip is a child of the tool bar
    // and goes with it.
    m_toolBar->setMovable(false);
    m_toolBar->setFloatable(false);
    m_toolBar->setIconSize(QSize(16, 16));
    new BarGrip(this, m_toolBar);
    m_toolBar->installEventFilter(this);
    m_links->onChanged = [this](CollectionItem*) { rebuild(); };
}

bool Bar::eventFilter(QObject* watched, QEvent* event)
{
    // Asked of the event first: while the tool bar is destroyed it is no longer a QToolBar.
    auto* tool = event->type() == QEvent::Move ? qobject_cast<QToolBar*>(watched) : nullptr;
    // Stores where the user moved a floating bar. Moves made by place match m_placedAt and are
    // skipped, so a bar put at the default corner keeps FloatLeft and FloatTop at 0, which means
    // not set.
    if (tool && tool == m_toolBar && tool->isWindow() && tool->isVisible() && m_dockingStyle == dsNone && !m_dock) {
        const QPoint at = tool->pos();
        if (at != m_placedAt) {
            m_floatLeft = at.x();
            m_floatTop = at.y();
            m_placedAt = at;
        }
    }
    return CollectionItem::eventFilter(watched, event);
}

Bar::~Bar()
{
    m_links->onChanged = nullptr;
    // The dock needs the tool bar to take it out of its layout, so this comes before the delete.
    if (m_placedIn)
        m_placedIn->removeBar(this);
    delete m_toolBar.data();
}

BarManager* Bar::barManager() const
{
    Collection* c = collection();
    return c ? qobject_cast<BarManager*>(c->owner()) : nullptr;
}

void Bar::setCaption(const QString& c)
{
    m_caption = c;
    m_toolBar->setWindowTitle(c);
    changed();
}

// Docks the bar in a given control, or releases it with null. On release m_placedIn still names
// the old dock, and place, reached through rebuild, takes the bar out of it.
void Bar::setDockControl(BarDockControl* d)
{
    if (m_dock == d)
        return;
    m_dock = d;
    // A dock control takes the bar at once, also while the form is read.
    if (d && m_placedIn != d) {
        if (m_placedIn)
            m_placedIn->removeBar(this);
        m_placedIn = d;
        d->addBar(this);
    }
    rebuild();
}

void Bar::setDockingStyle(int s)
{
    if (m_dockingStyle == s)
        return;
    m_dockingStyle = s;
    place();
}

void Bar::setFloatLeft(int x)
{
    m_floatLeft = x;
    place();
}

void Bar::setFloatTop(int y)
{
    m_floatTop = y;
    place();
}

bool Bar::floating() const
{
    return !m_dock && m_dockingStyle == dsNone;
}

void Bar::setVisible(bool on)
{
    m_visible = on;
    place();
}

// Puts the tool bar where the fields say: a given dock control comes first, then the manager's
// dock for the docking style, and with neither the bar floats. It can be called repeatedly, as
// parts already right are left alone.
void Bar::place()
{
    BarManager* m = barManager();
    if (!m_toolBar || (m && (m->loading() || m->destroying())))
        return;
    BarDockControl* target = m_dock ? m_dock.data() : m ? m->sideDock(m_dockingStyle) : nullptr;
    if (m_placedIn != target) {
        // The old dock lets go first: removeBar clears the tool bar's parent, which would pull it
        // out of the new dock if done afterwards.
        if (m_placedIn)
            m_placedIn->removeBar(this);
        m_placedIn = target;
        if (target)
            target->addBar(this);
    }
    // A bar in a given dock control lies horizontally, whatever its docking style.
    const bool vertical = !m_dock && (m_dockingStyle == dsLeft || m_dockingStyle == dsRight);
    const Qt::Orientation orientation = vertical ? Qt::Vertical : Qt::Horizontal;
    if (m_toolBar->orientation() != orientation)
        m_toolBar->setOrientation(orientation);
    // The grip's margin and edge depend on the orientation just set.
    if (auto* grip = m_toolBar->findChild<BarGrip*>(QString(), Qt::FindDirectChildrenOnly))
        grip->follow();
    if (target) {
        m_toolBar->setVisible(m_visible);
        target->relayoutLater();
        return;
    }
    // Floating: a tool window of the form's, shown while the form is (not in the designer).
    QWidget* form = m && !m->designing() && m_dockingStyle == dsNone ? m->formWidget() : nullptr;
    if (!form) {
        m_toolBar->hide();
        return;
    }
    QWidget* window = form->window();
    if (m_toolBar->parentWidget() != window || !m_toolBar->isWindow()) {
        // Reparenting hides the widget, so setVisible at the end is needed to show it again.
        m_toolBar->setParent(window, Qt::Tool);
        m_toolBar->adjustSize();
        const QPoint corner = window->geometry().topLeft() + QPoint(24, 48);
        // FloatLeft and FloatTop both 0 count as not set: with the window at 300, 200 the bar then
        // starts at 324, 248. m_placedAt is set before the move so that eventFilter knows the move
        // as the bar's own.
        m_placedAt = m_floatLeft || m_floatTop ? QPoint(m_floatLeft, m_floatTop) : corner;
        m_toolBar->move(m_placedAt);
    } else if ((m_floatLeft || m_floatTop) && m_toolBar->pos() != QPoint(m_floatLeft, m_floatTop)) {
        m_placedAt = QPoint(m_floatLeft, m_floatTop);
        m_toolBar->move(m_placedAt); // FloatLeft and FloatTop set, or dropped there
    }
    m_toolBar->setVisible(m_visible && form->isVisible());
}

// Empties the tool bar and fills it again from the links. Nothing is lost when this returns early
// during loading, as BarManager::loaded rebuilds the bars at the end.
void Bar::rebuild()
{
    BarManager* m = barManager();
    if (m && (m->loading() || m->destroying()))
        return;
    // Widgets made for links (combos) go with the old contents.
    QList<QPointer<QWidget>> made;
    // Collected before clear() and held by QPointer, so a widget that is already gone is not
    // deleted twice.
    for (QWidget* w : m_toolBar->findChildren<QWidget*>(QStringLiteral("vmoLinkWidget"), Qt::FindDirectChildrenOnly))
        made << w;
    m_toolBar->clear();
    for (const QPointer<QWidget>& w : made)
        delete w.data();
    for (int i = 0; i < m_links->count(); ++i) {
        BarItemLink* link = m_links->link(i);
        BarItem* item = link ? link->item() : nullptr;
        // Hidden items are still added, unlike in fillMenu: their QAction is invisible and can
        // come back later without a rebuild.
        if (!item || !link->visible())
            continue;
        if (link->beginGroup() && !m_toolBar->actions().isEmpty())
            m_toolBar->addSeparator();
        if (qobject_cast<BarSeparator*>(item)) {
            m_toolBar->addSeparator();
            continue;
        }
        if (QWidget* w = item->createToolBarWidget(m_toolBar)) {
            w->setObjectName(QStringLiteral("vmoLinkWidget"));
            QAction* shown = m_toolBar->addWidget(w);
            shown->setVisible(item->visibleMode() == ivAlways);
            continue;
        }
        if (auto* sub = qobject_cast<BarSubItem*>(item))
            sub->rebuildMenu();
        QAction* a = item->qaction();
        m_toolBar->addAction(a);
        if (auto* button = qobject_cast<QToolButton*>(m_toolBar->widgetForAction(a))) {
            const auto* b = qobject_cast<BarButton*>(item);
            const int paint = b ? b->paintStyle() : psStandard;
            const bool glyph = !a->icon().isNull();
            // With an icon, psCaptionGlyph shows text beside it, psCaption text alone and other
            // styles the icon alone. Without an icon the text shows.
            button->setToolButtonStyle(paint == psCaptionGlyph && glyph ? Qt::ToolButtonTextBesideIcon
                                       : glyph && paint != psCaption ? Qt::ToolButtonIconOnly
                                                                     : Qt::ToolButtonTextOnly);
            if (qobject_cast<BarSubItem*>(item))
                button->setPopupMode(QToolButton::InstantPopup);
        }
    }
    // Comes last, since docks and floating windows take their size from the new contents.
    place();
}

// ---- manager

BarManager::BarManager(QObject* owner)
    : Component(owner), m_bars(new Collection(this, QStringLiteral("TdxBar"))), m_categories(new Strings(this))
{
    m_categories->add(QStringLiteral("Default"));
}

BarManager::~BarManager()
{
    // With the mark set, place, rebuild and sideDock return early while the bars are freed, so no
    // dock is made on the way out.
    markDestroying();
    m_bars->clear();
}

Bar* BarManager::barByCaption(const QString& caption) const
{
    // The first match wins when captions repeat.
    for (int i = 0; i < m_bars->count(); ++i)
        if (auto* b = bar(i); b && b->caption().compare(caption, Qt::CaseInsensitive) == 0)
            return b;
    return nullptr;
}

void BarManager::setImages(ImageList* l)
{
    // Dropped even when the same list is set again, which would otherwise be connected twice.
    if (m_images)
        disconnect(m_images, nullptr, this, nullptr);
    m_images = l;
    if (l) {
        l->freeNotification(this);
        // New pictures in the list show on the items at once.
        connect(l, &ImageList::changed, this, [this] { applyImages(); });
    }
    applyImages();
}

void BarManager::applyImages()
{
    if (Component* o = owner())
        for (Component* c : o->components())
            if (auto* item = qobject_cast<BarItem*>(c); item && item->barManager() == this)
                item->setBarManager(this);
    // Button styles depend on whether there is an icon, so the bars are rebuilt as well.
    if (!loading())
        rebuildBars();
}

void BarManager::rebuildBars()
{
    for (int i = 0; i < m_bars->count(); ++i)
        if (Bar* b = bar(i))
            b->rebuild();
}

void BarManager::loaded()
{
    Component::loaded();
    // Items of the form take this manager (and its images) when they name none.
    if (Component* o = owner())
        for (Component* c : o->components())
            if (auto* item = qobject_cast<BarItem*>(c); item && !item->barManager())
                item->setBarManager(this);
    // Watching and rebuilding follow the loop above, because the items get their icons through the
    // manager.
    watchForm();
    rebuildBars();
}

void BarManager::notification(Component* component, Operation operation)
{
    Component::notification(component, operation);
    if (operation == Operation::Remove && m_images == component)
        m_images = nullptr;
}

QWidget* BarManager::formWidget() const
{
    auto* form = qobject_cast<Control*>(owner());
    return form ? form->widget() : nullptr;
}

// Returns the manager's dock for one side, made on first use and kept afterwards. Null, as for
// dsNone, makes place float or hide the bar.
BarDockControl* BarManager::sideDock(int dockingStyle)
{
    auto* form = qobject_cast<Control*>(owner());
    if (!form || dockingStyle < dsLeft || dockingStyle > dsBottom || destroying())
        return nullptr;
    QPointer<BarDockControl>& dock = m_sideDocks[dockingStyle];
    if (!dock) {
        // Owned by the manager, so the stored form does not hold it.
        dock = new BarDockControl(this);
        dock->setDesigning(designing());
        // Indexed by docking style, in step with the order dsNone, dsLeft, dsTop, dsRight,
        // dsBottom.
        static const int aligns[] = { alNone, alLeft, alTop, alRight, alBottom };
        dock->setParentControl(form);
        // Outside the form's own aligned controls, as the class library docks its bars.
        switch (dockingStyle) {
        case dsTop: dock->setTop(-1); break;
        case dsBottom: dock->setTop(1 << 20); break;
        case dsLeft: dock->setLeft(-1); break;
        default: dock->setLeft(1 << 20); break;
        }
        dock->setAlign(aligns[dockingStyle]);
    }
    return dock.data();
}

void BarManager::watchForm()
{
    QWidget* w = formWidget();
    // A second call for the same form changes nothing; for another form the old filter is removed.
    if (!w || w == m_watched)
        return;
    if (m_watched)
        m_watched->removeEventFilter(this);
    m_watched = w;
    w->installEventFilter(this);
}

bool BarManager::eventFilter(QObject* watched, QEvent* event)
{
    // Floating bars come and go with their form.
    if (watched == m_watched && (event->type() == QEvent::Show || event->type() == QEvent::Hide) && !destroying())
        for (int i = 0; i < m_bars->count(); ++i)
            if (Bar* b = bar(i); b && b->floating())
                b->place();
    return Component::eventFilter(watched, event);
}

// ---- dock control

BarDockControl::BarDockControl(QObject* owner) : Control(owner, new QWidget())
{
    auto* layout = new QVBoxLayout(m_widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_widget->resize(185, 26);
    setAlign(alTop);
}

BarDockControl::~BarDockControl()
{
    // The tool bars belong to their bars. Detached here, they are not deleted along with this
    // control's widget.
    markDestroying();
    for (const QPointer<Bar>& b : m_bars)
        if (b && b->toolBar())
            b->toolBar()->setParent(nullptr);
}

void BarDockControl::addBar(Bar* bar)
{
    // Adding a bar twice leaves a single entry, so relayout does not count its height double.
    if (std::find(m_bars.begin(), m_bars.end(), bar) != m_bars.end())
        return;
    m_bars.emplace_back(bar);
    m_widget->layout()->addWidget(bar->toolBar());
    relayoutLater();
}

void BarDockControl::removeBar(Bar* bar)
{
    // Entries of bars already freed are swept out on the same pass.
    m_bars.erase(std::remove_if(m_bars.begin(), m_bars.end(), [bar](const QPointer<Bar>& b) { return !b || b == bar; }), m_bars.end());
    if (bar->toolBar() && m_widget && !destroying()) {
        m_widget->layout()->removeWidget(bar->toolBar());
        bar->toolBar()->setParent(nullptr);
    }
    relayoutLater();
}

int BarDockControl::barCount() const
{
    // Hidden bars stay in the dock but do not count.
    return int(std::count_if(m_bars.begin(), m_bars.end(), [](const QPointer<Bar>& b) { return b && b->visible(); }));
}

// Lays out now and once more from the event loop, when size hints may have settled. Calls made in
// between return at once and are covered by that second pass.
void BarDockControl::relayoutLater()
{
    if (m_relayoutPending || destroying())
        return;
    m_relayoutPending = true;
    QTimer::singleShot(0, this, [this] {
        m_relayoutPending = false;
        relayout();
    });
    relayout();
}

void BarDockControl::relayout()
{
    if (destroying() || loading() || !m_widget)
        return;
    // A dock along the top or bottom takes the height its bars need, one on the left or
    // right the width.
    if (align() == alTop || align() == alBottom) {
        // Bars are stacked in a vertical layout, so heights add up, two of 26 giving 52, while a
        // side dock needs just the widest bar. With no visible bar the sum is 0 and the old size
        // stays.
        int h = 0;
        for (const QPointer<Bar>& b : m_bars)
            if (b && b->visible() && b->toolBar())
                h += b->toolBar()->sizeHint().height();
        if (h > 0 && h != height())
            setHeight(h);
    } else if (align() == alLeft || align() == alRight) {
        int w = 0;
        for (const QPointer<Bar>& b : m_bars)
            if (b && b->visible() && b->toolBar())
                w = std::max(w, b->toolBar()->sizeHint().width());
        if (w > 0 && w != width())
            setWidth(w);
    }
}

} // namespace vmo::vcl
