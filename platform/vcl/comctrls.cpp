/*
 * Presents Qt's tab, button, status, progress, slider, date, number and masked text widgets as
 * form controls with their own properties and events. Each control makes its widget in the
 * constructor. Simple properties live in that widget, while properties that shape it together are
 * kept in members and pushed by one method, such as refreshTab(), refresh(), applyFormat() or
 * applyRange(). Value changes reported by Qt reach OnChange through guarded(), but not while the
 * form loads or is designed. Tab controls filter mouse presses instead, so that OnChanging can
 * refuse a switch before it happens.
 */
#include "platform/vcl/comctrls.h"
#include "platform/vcl/painted_widget.h"

#include "platform/rtti/dispatch.h"

#include <QDateTimeEdit>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QSlider>
#include <QSpinBox>
#include <QStyleOptionFrame>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>

#include <algorithm>

namespace vmo::vcl {

// ---- PageControl

PageControl::PageControl(QObject* owner) : Control(owner, new QTabWidget())
{
    m_widget->resize(289, 193);
    // The filter sees a press before the tab bar acts on it, which is what lets eventFilter() ask
    // OnChanging while the old page is still current.
    tabs()->tabBar()->installEventFilter(this);
    connect(tabs(), &QTabWidget::currentChanged, this, [this] {
        // refreshTab() and unplaceChild() set m_switching while they take tabs out and put them
        // back. QTabWidget reports a new current tab during that work, and without this test it
        // would reach the pages as OnShow and OnHide.
        if (m_switching || loading() || designing() || destroying())
            return;
        guarded(this, [this] {
            for (TabSheet* s : m_pages)
                if (s->widget() && !s->widget()->isVisible() && s->OnHide)
                    s->OnHide(s);
            if (TabSheet* a = activePage())
                a->OnShow(a);
        });
    });
}

// The tab widget outlives this part of the object (the control frees it) and changes its
// current tab as its pages go: nothing of that may reach the page control any more.
PageControl::~PageControl()
{
    if (m_widget)
        disconnect(m_widget, nullptr, this, nullptr);
}

QTabWidget* PageControl::tabs() const { return static_cast<QTabWidget*>(m_widget.data()); }

TabSheet* PageControl::page(int index) const
{
    if (index < 0 || index >= pageCount())
        throw rtti::Error(QStringLiteral("List index out of bounds (%1)").arg(index));
    return m_pages[size_t(index)];
}

// Matches the tab widget's current page by its widget. A sheet with its tab hidden is not in the
// tab widget, so it is not found here; the result is null when no tab is shown.
TabSheet* PageControl::activePage() const
{
    QWidget* w = tabs()->currentWidget();
    for (TabSheet* s : m_pages)
        if (s->widget() == w)
            return s;
    return nullptr;
}

// Null is ignored, and so is a sheet whose tab is hidden, since it has no index to switch to. A
// sheet of another page control is an error. Switching this way raises OnShow through the change
// signal, but not OnChanging or OnChange, which belong to mouse presses.
void PageControl::setActivePage(TabSheet* p)
{
    if (!p) {
        return;
    }
    if (p->pageControl() != this)
        throw rtti::Error(QStringLiteral("Page %1 belongs to another page control").arg(p->name()));
    const int i = tabs()->indexOf(p->widget());
    if (i >= 0)
        tabs()->setCurrentIndex(i);
}

int PageControl::activePageIndex() const
{
    TabSheet* a = activePage();
    return a ? a->pageIndex() : -1;
}

void PageControl::setActivePageIndex(int i)
{
    // The index counts all pages, hidden ones included. One that is out of range is dropped
    // without error while the form loads; later it throws.
    if (i < 0 || i >= pageCount()) {
        if (loading())
            return;
        throw rtti::Error(QStringLiteral("List index out of bounds (%1)").arg(i));
    }
    setActivePage(m_pages[size_t(i)]);
}

void PageControl::setTabPosition(int p)
{
    // The value is kept as given and only the lookup is clamped: 7 reads back as 7 but shows the
    // tabs at the right, like 3.
    m_tabPosition = p;
    static const QTabWidget::TabPosition pos[] = { QTabWidget::North, QTabWidget::South, QTabWidget::West, QTabWidget::East };
    tabs()->setTabPosition(pos[std::clamp(p, 0, 3)]);
}

void PageControl::setImages(ImageList* l)
{
    m_images = l;
    for (TabSheet* s : m_pages)
        refreshTab(s);
}

void PageControl::selectNextPage(bool forward)
{
    const int n = tabs()->count();
    if (n == 0)
        return;
    // Steps through the shown tabs only and wraps at both ends. Going back adds n - 1 to avoid a
    // negative remainder: with 3 tabs at index 0, (0 + 2) % 3 gives 2, the last tab.
    tabs()->setCurrentIndex((tabs()->currentIndex() + (forward ? 1 : n - 1)) % n);
}

void PageControl::placeChild(Control* child)
{
    auto* sheet = qobject_cast<TabSheet*>(child);
    if (!sheet) {
        Control::placeChild(child);
        return;
    }
    // The order in which sheets are placed becomes the page order. The sheet must be in m_pages
    // before refreshTab(), which walks that list to find the tab's position.
    m_pages.push_back(sheet);
    refreshTab(sheet);
}

void PageControl::unplaceChild(Control* child)
{
    // Found by address: a sheet being destroyed is no longer a TabSheet to qobject_cast.
    const auto it = std::find_if(m_pages.begin(), m_pages.end(), [child](TabSheet* s) { return static_cast<Control*>(s) == child; });
    if (it == m_pages.end()) {
        Control::unplaceChild(child);
        return;
    }
    // The list entry goes first, and also when the control is being destroyed, so m_pages keeps no
    // pointer to a dead sheet. The tab widget is left alone in that case.
    m_pages.erase(it);
    QWidget* w = child->widget();
    if (destroying() || !w)
        return;
    m_switching = true;
    const int i = tabs()->indexOf(w);
    if (i >= 0)
        tabs()->removeTab(i);
    // removeTab() leaves the page widget a child of the tab widget. Taking the parent away keeps
    // it from being deleted together with a control it no longer belongs to.
    w->setParent(nullptr);
    m_switching = false;
}

// Brings one sheet's tab in line with its visibility, caption, image and place in m_pages by
// removing the tab and inserting it anew. This is how a changed icon or order shows.
void PageControl::refreshTab(TabSheet* sheet)
{
    QWidget* w = sheet->widget();
    if (!w)
        return;
    m_switching = true;
    const int at = tabs()->indexOf(w);
    if (at >= 0)
        tabs()->removeTab(at);
    if (sheet->tabVisible()) {
        // The tab position is the number of sheets with a visible tab before this one. With pages
        // A, B (hidden) and C, page C has page index 2 but goes to tab position 1.
        int pos = 0;
        for (TabSheet* s : m_pages) {
            if (s == sheet)
                break;
            if (s->tabVisible())
                ++pos;
        }
        const QIcon icon = m_images ? m_images->icon(sheet->imageIndex()) : QIcon();
        tabs()->insertTab(pos, w, icon, sheet->text());
    } else {
        // A sheet without a tab stays a hidden child of the page control's widget, so it neither
        // turns into a window of its own nor shows over the current page.
        w->setParent(m_widget);
        w->hide();
    }
    m_switching = false;
}

bool PageControl::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == tabs()->tabBar() && event->type() == QEvent::MouseButtonPress && !designing()) {
        auto* me = static_cast<QMouseEvent*>(event);
        const int index = tabs()->tabBar()->tabAt(me->position().toPoint());
        // Only a left press on a tab other than the current one is a request to switch. Other
        // presses go on to the tab bar as usual.
        if (me->button() != Qt::LeftButton || index < 0 || index == tabs()->currentIndex())
            return false;
        bool allow = true;
        guarded(this, [&] { OnChanging(this, allow); });
        if (allow) {
            tabs()->setCurrentIndex(index);
            guarded(this, [this] { OnChange(this); });
        }
        // The press is consumed whether or not the switch was allowed. Passed on, it would make
        // the tab bar switch by itself and override a refusal from OnChanging.
        return true;
    }
    return Control::eventFilter(watched, event);
}

// ---- TabSheet

TabSheet::TabSheet(QObject* owner) : Control(owner, new QWidget())
{
    m_widget->setFocusPolicy(Qt::NoFocus);
    m_widget->resize(281, 165); // a page of a page control of the default size; the control sizes it
}

void TabSheet::setText(const QString& t)
{
    m_text = t;
    if (PageControl* p = pageControl()) {
        // A hidden tab gives -1 here. Its caption waits in m_text, and refreshTab() applies it
        // when the tab is shown.
        const int i = p->tabs()->indexOf(m_widget);
        if (i >= 0)
            p->tabs()->setTabText(i, t);
    }
}

int TabSheet::pageIndex() const
{
    PageControl* p = pageControl();
    if (!p)
        return -1;
    const auto& l = p->m_pages;
    return int(std::find(l.begin(), l.end(), this) - l.begin());
}

void TabSheet::setPageIndex(int i)
{
    PageControl* p = pageControl();
    if (!p)
        return;
    auto& l = p->m_pages;
    l.erase(std::remove(l.begin(), l.end(), this), l.end());
    // The sheet is already out of the list, so the clamp runs against the shorter length. With A,
    // B, C, moving A to 2 leaves B, C and inserts at 2, giving B, C, A; an index of 9 ends in the
    // same place.
    l.insert(l.begin() + std::clamp(i, 0, int(l.size())), this);
    // Refreshing from first to last matters: when a sheet is inserted at its position, the tabs
    // before it are already in their final order.
    for (TabSheet* s : l)
        p->refreshTab(s);
}

void TabSheet::setTabVisible(bool on)
{
    m_tabVisible = on;
    if (PageControl* p = pageControl())
        p->refreshTab(this);
}

void TabSheet::setImageIndex(int i)
{
    m_imageIndex = i;
    if (PageControl* p = pageControl())
        p->refreshTab(this);
}

// The place among the shown tabs, unlike pageIndex(), which counts hidden pages too. It is -1 for
// a hidden tab or a sheet outside a page control.
int TabSheet::tabIndex() const
{
    PageControl* p = pageControl();
    return p ? p->tabs()->indexOf(m_widget) : -1;
}

// ---- TabControl

TabControl::TabControl(QObject* owner) : Control(owner, new QWidget())
{
    m_bar = new QTabBar(m_widget);
    m_client = new QWidget(m_widget);
    m_bar->installEventFilter(this);
    watch(m_client);
    m_tabs = new Strings(this);
    m_tabs->onChanged = [this] { sync(); };
    m_widget->resize(289, 193);
    layout();
}

// Builds the tabs again from the string list, trying to stay on the same index. If 4 tabs at index
// 2 become 2 tabs, index 2 no longer exists and the first tab is current, as QTabBar selects the
// first tab added to an empty bar.
void TabControl::sync()
{
    m_syncing = true;
    const int keep = m_bar->currentIndex();
    while (m_bar->count())
        m_bar->removeTab(0);
    for (const QString& t : m_tabs->toStringList())
        m_bar->addTab(t);
    if (keep < m_bar->count())
        m_bar->setCurrentIndex(keep);
    m_syncing = false;
}

void TabControl::layout()
{
    const int h = m_bar->sizeHint().height();
    m_bar->setGeometry(0, 0, m_widget->width(), h);
    // The client area takes what the tab bar leaves. A control lower than its tab bar gets a
    // client of height 0 instead of a negative one.
    m_client->setGeometry(0, h, m_widget->width(), std::max(0, m_widget->height() - h));
}

int TabControl::tabIndex() const { return m_bar->currentIndex(); }

void TabControl::setTabIndex(int i)
{
    if (i < -1 || i >= m_bar->count()) {
        if (loading())
            return;
        throw rtti::Error(QStringLiteral("List index out of bounds (%1)").arg(i));
    }
    m_bar->setCurrentIndex(i);
}

bool TabControl::eventFilter(QObject* watched, QEvent* event)
{
    // Follows the same steps as the page control: ask OnChanging, switch, raise OnChange, and
    // consume the press so that the tab bar does not switch by itself.
    if (watched == m_bar && event->type() == QEvent::MouseButtonPress && !designing()) {
        auto* me = static_cast<QMouseEvent*>(event);
        const int index = m_bar->tabAt(me->position().toPoint());
        if (me->button() != Qt::LeftButton || index < 0 || index == m_bar->currentIndex())
            return false;
        bool allow = true;
        guarded(this, [&] { OnChanging(this, allow); });
        if (allow) {
            m_bar->setCurrentIndex(index);
            guarded(this, [this] { OnChange(this); });
        }
        return true;
    }
    // The bar and the client are placed by hand, not by a Qt layout, so each resize of the outer
    // widget has to place them again.
    if (watched == m_widget.data() && event->type() == QEvent::Resize)
        layout();
    return Control::eventFilter(watched, event);
}

// ---- ToolBar

ToolBar::ToolBar(QObject* owner) : Control(owner, new QWidget())
{
    m_widget->resize(150, 29);
    m_widget->setFocusPolicy(Qt::NoFocus);
    setAlign(alTop);
}

void ToolBar::setButtonWidth(int w)
{
    m_buttonWidth = std::max(1, w);
    refreshButtons();
}

void ToolBar::setButtonHeight(int h)
{
    m_buttonHeight = std::max(1, h);
    refreshButtons();
}

void ToolBar::setImages(ImageList* l)
{
    m_images = l;
    if (l) {
        l->freeNotification(this);
        // Buttons take their icon out of the list when they refresh, so a change inside the list
        // shows only after they refresh again.
        connect(l, &ImageList::changed, this, [this] { refreshButtons(); });
    }
    refreshButtons();
}

void ToolBar::setShowCaptions(bool on)
{
    m_showCaptions = on;
    refreshButtons();
}

void ToolBar::setFlat(bool on)
{
    m_flat = on;
    refreshButtons();
}

void ToolBar::setWrapable(bool on)
{
    m_wrapable = on;
    arrangeChildren();
}

int ToolBar::buttonCount() const
{
    int n = 0;
    for (Control* c : controls())
        if (qobject_cast<ToolButton*>(c))
            ++n;
    return n;
}

// Counts tool buttons only. With a combo between two buttons, the second button has index 1
// although it is the third child. Indexes without a button, negative ones included, throw.
ToolButton* ToolBar::button(int index) const
{
    int n = 0;
    for (Control* c : controls())
        if (auto* b = qobject_cast<ToolButton*>(c))
            if (n++ == index)
                return b;
    throw rtti::Error(QStringLiteral("List index out of bounds (%1)").arg(index));
}

void ToolBar::refreshButtons()
{
    for (Control* c : controls())
        if (auto* b = qobject_cast<ToolButton*>(c))
            b->refresh();
    arrangeChildren();
}

// Lays the children out from left to right in the order of controls(), skipping hidden ones and
// those with an alignment of their own. Button widths come from the bar's settings and the
// button's style, so a width set on a button itself does not last.
void ToolBar::arrangeChildren()
{
    int x = 0, y = 0;
    const int w = m_widget->width();
    for (Control* c : controls()) {
        if (!c->isVisible() || c->align() != alNone)
            continue;
        int cw = c->width();
        int ch = m_buttonHeight;
        if (auto* b = qobject_cast<ToolButton*>(c)) {
            if (b->style() == tbsSeparator || b->style() == tbsDivider)
                cw = 8;
            else if (m_showCaptions)
                cw = std::max(m_buttonWidth, b->widget()->sizeHint().width());
            else
                cw = m_buttonWidth + (b->style() == tbsDropDown ? 12 : 0);
        } else {
            // Controls that are not buttons keep their own width and height. A new row still
            // starts one m_buttonHeight lower, however tall they are.
            ch = c->height();
        }
        // With buttons 23 wide on a bar 50 wide, the third would end at 69 and starts a new row.
        // The test for x > 0 keeps a child wider than the bar from leaving an empty row above
        // itself.
        if (m_wrapable && x > 0 && x + cw > w) {
            x = 0;
            y += m_buttonHeight;
        }
        c->widget()->setGeometry(x, y, cw, ch);
        x += cw;
        // A button's own wrap flag ends the row after it, even when the bar does not wrap by
        // width.
        if (auto* b = qobject_cast<ToolButton*>(c); b && b->wrap()) {
            x = 0;
            y += m_buttonHeight;
        }
    }
}

// ---- ToolButton

ToolButton::ToolButton(QObject* owner) : Control(owner, new QToolButton())
{
    m_widget->resize(23, 22);
    m_widget->setFocusPolicy(Qt::NoFocus);
    connect(static_cast<QToolButton*>(m_widget.data()), &QToolButton::clicked, this, [this] { guarded(this, [this] { click(); }); });
    refresh();
}

// Pushes the whole state of the button and its bar to the Qt button, so setters need only store
// their value and call this. A button outside a tool bar shows without an icon and is drawn flat.
void ToolButton::refresh()
{
    auto* b = static_cast<QToolButton*>(m_widget.data());
    ToolBar* bar = toolBar();
    const bool separator = m_style == tbsSeparator || m_style == tbsDivider;
    b->setEnabled(isEnabled() && !separator);
    b->setText(separator ? QString() : m_text);
    b->setIcon(bar && bar->images() && !separator ? bar->images()->icon(m_imageIndex) : QIcon());
    b->setAutoRaise(!bar || bar->flat());
    const bool captions = bar && bar->showCaptions();
    // Depends on the icon set just above. A button without an icon shows its text even when the
    // bar hides captions, as it would be blank otherwise.
    b->setToolButtonStyle(b->icon().isNull() ? Qt::ToolButtonTextOnly : captions ? Qt::ToolButtonTextUnderIcon : Qt::ToolButtonIconOnly);
    b->setCheckable(m_style == tbsCheck);
    b->setPopupMode(m_style == tbsDropDown ? QToolButton::MenuButtonPopup : QToolButton::DelayedPopup);
    b->setMenu(m_dropdown ? m_dropdown->qmenu() : nullptr);
}

void ToolButton::setText(const QString& t)
{
    m_text = t;
    refresh();
    // With captions shown, a button's width follows its text, so the bar must place its children
    // again.
    if (ToolBar* bar = toolBar())
        bar->realign();
}

void ToolButton::setImageIndex(int i)
{
    m_imageIndex = i;
    refresh();
}

void ToolButton::setStyle(int s)
{
    m_style = s;
    refresh();
    if (ToolBar* bar = toolBar())
        bar->realign();
}

bool ToolButton::down() const { return static_cast<QToolButton*>(m_widget.data())->isChecked(); }

void ToolButton::setDown(bool on)
{
    auto* b = static_cast<QToolButton*>(m_widget.data());
    // Must come before setChecked(), which Qt ignores on a button that is not checkable.
    b->setCheckable(m_style == tbsCheck || on);
    b->setChecked(on);
    if (!on || !m_grouped || !parentControl())
        return;
    // Grouped check buttons next to each other act as radio buttons.
    const auto& list = parentControl()->controls();
    const auto me = std::find(list.begin(), list.end(), this);
    // Tells whether a child belongs to the run of grouped check buttons and lets it up unless it
    // is this button. setChecked() does not emit clicked, so neighbours go up without running
    // their click code.
    auto release = [this](Control* c) {
        auto* t = qobject_cast<ToolButton*>(c);
        if (!t || !t->m_grouped || t->m_style != tbsCheck)
            return false;
        if (t != this)
            static_cast<QToolButton*>(t->m_widget.data())->setChecked(false);
        return true;
    };
    // Walks right and then left from this button until a child outside the group. In A, B,
    // separator, C, D, pressing D lets C up but leaves A and B alone. The left walk tests for the
    // start after releasing, so the first child is included.
    for (auto it = me; it != list.end() && release(*it); ++it) { }
    for (auto it = me; release(*it) && it != list.begin(); --it) { }
}

void ToolButton::setDropdownMenu(PopupMenu* m)
{
    m_dropdown = m;
    if (m)
        m->freeNotification(this);
    refresh();
}

void ToolButton::click()
{
    if (designing())
        return;
    if (m_style == tbsCheck) {
        // The widget has already toggled itself when the user clicked it.
        const bool wasDown = down();
        // After a user's click, wasDown holds the state after the toggle. False therefore means
        // that a pressed button was clicked, and a group that needs one button down presses it
        // again. In the other case setDown() repeats the state, which lets the neighbours up.
        if (m_grouped && !m_allowAllUp && !wasDown)
            setDown(true);
        else
            setDown(wasDown);
    }
    Control::click();
    // Runs after the click because the action may have changed its check mark; the action's state
    // wins over the widget's own toggle.
    if (action() && m_style == tbsCheck)
        setDown(action()->checked());
}

void ToolButton::actionChanged()
{
    Control::actionChanged();
    if (Action* a = action()) {
        m_imageIndex = a->imageIndex();
        if (m_style == tbsCheck)
            setDown(a->checked());
        refresh();
    }
}

// ---- StatusBar

StatusBar::StatusBar(QObject* owner) : Control(owner, new PaintedWidget())
{
    m_widget->resize(150, 19);
    m_widget->setFocusPolicy(Qt::NoFocus);
    m_panels = new Collection(this, QStringLiteral("TStatusPanel"));
    m_panels->onChanged = [this](CollectionItem*) { m_widget->update(); };
    setAlign(alBottom);
    // Draws the bar from its current fields at each repaint, which is why the setters and the
    // panel collection only need to ask for an update.
    static_cast<PaintedWidget*>(m_widget.data())->paint = [this](QPainter& p) {
        const QPalette pal = m_widget->palette();
        p.setFont(font()->qfont());
        // Bevel 0 draws no frame, 1 looks sunken with dark lines at the top and left, and other
        // values look raised with the colours swapped.
        auto frame = [&](const QRect& r, int bevel) {
            if (bevel == 0)
                return;
            p.setPen(bevel == 1 ? pal.color(QPalette::Dark) : pal.color(QPalette::Light));
            p.drawLine(r.topLeft(), r.topRight());
            p.drawLine(r.topLeft(), r.bottomLeft());
            p.setPen(bevel == 1 ? pal.color(QPalette::Light) : pal.color(QPalette::Dark));
            p.drawLine(r.bottomLeft(), r.bottomRight());
            p.drawLine(r.topRight(), r.bottomRight());
        };
        const QRect all = m_widget->rect().adjusted(0, 2, -1, -1);
        p.setPen(toQColor(font()->color()));
        // Simple mode shows one text over the whole bar; the panels are kept but not drawn.
        if (m_simplePanel) {
            p.drawText(all.adjusted(3, 0, -3, 0), Qt::AlignVCenter | Qt::AlignLeft, m_simpleText);
            return;
        }
        int x = 0;
        for (int i = 0; i < m_panels->count(); ++i) {
            auto* sp = qobject_cast<StatusPanel*>(m_panels->item(i));
            if (!sp)
                continue;
            const bool last = i == m_panels->count() - 1;
            // The last panel runs to the right edge, whatever its own width. On a bar 150 wide
            // with two panels of 50, the first is drawn 48 wide, leaving a gap of 2, and the
            // second starts at 50 and gets 148 - 50 = 98.
            const QRect r(x, all.top(), last ? all.right() - x : sp->width() - 2, all.height());
            frame(r, sp->bevel());
            // frame() leaves the pen in a bevel colour, so the text colour is set again for each
            // panel.
            p.setPen(toQColor(font()->color()));
            p.drawText(r.adjusted(3, 0, -3, 0), int(toQtAlignment(sp->alignment())), sp->text());
            x += sp->width();
        }
    };
}

void StatusBar::setSimplePanel(bool on)
{
    m_simplePanel = on;
    m_widget->update();
}

void StatusBar::setSimpleText(const QString& t)
{
    m_simpleText = t;
    m_widget->update();
}

// ---- ProgressBar

ProgressBar::ProgressBar(QObject* owner) : Control(owner, new QProgressBar())
{
    m_widget->resize(150, 17);
    m_widget->setFocusPolicy(Qt::NoFocus);
    bar()->setRange(0, 100);
    // A new QProgressBar holds -1, which position() would otherwise report.
    bar()->setValue(0);
    bar()->setTextVisible(false);
}

QProgressBar* ProgressBar::bar() const { return static_cast<QProgressBar*>(m_widget.data()); }
int ProgressBar::min() const { return bar()->minimum(); }
void ProgressBar::setMin(int v) { bar()->setMinimum(v); }
int ProgressBar::max() const { return bar()->maximum(); }
void ProgressBar::setMax(int v) { bar()->setMaximum(v); }
int ProgressBar::position() const { return bar()->value(); }
// QProgressBar ignores values outside its range. Clamping moves the bar to the nearest end instead
// of leaving it where it was.
void ProgressBar::setPosition(int v) { bar()->setValue(std::clamp(v, min(), max())); }
int ProgressBar::orientation() const { return bar()->orientation() == Qt::Vertical ? 1 : 0; }
void ProgressBar::setOrientation(int o) { bar()->setOrientation(o ? Qt::Vertical : Qt::Horizontal); }
void ProgressBar::stepIt() { stepBy(m_step); }

void ProgressBar::stepBy(int delta)
{
    // With a range of 0 to 100, a step of 10 from 95 gives 105, which becomes 0 + 5 = 5. Reaching
    // exactly 100 stays there, and a negative step stops at the minimum.
    int v = position() + delta;
    // Past the end the bar starts again, as the class library's does.
    if (v > max())
        v = min() + (v - max());
    setPosition(v);
}

// ---- TrackBar

TrackBar::TrackBar(QObject* owner) : Control(owner, new QSlider(Qt::Horizontal))
{
    m_widget->resize(150, 45);
    slider()->setRange(0, 10);
    slider()->setTickPosition(QSlider::TicksBelow);
    slider()->setTickInterval(1);
    // Qt reports changes made by code as well as by the user, so setPosition() raises OnChange too
    // once the form is loaded.
    connect(slider(), &QSlider::valueChanged, this, [this] {
        if (!loading() && !designing())
            guarded(this, [this] { OnChange(this); });
    });
}

QSlider* TrackBar::slider() const { return static_cast<QSlider*>(m_widget.data()); }
int TrackBar::min() const { return slider()->minimum(); }
void TrackBar::setMin(int v) { slider()->setMinimum(v); }
int TrackBar::max() const { return slider()->maximum(); }
void TrackBar::setMax(int v) { slider()->setMaximum(v); }
int TrackBar::position() const { return slider()->value(); }
void TrackBar::setPosition(int v) { slider()->setValue(v); }
int TrackBar::frequency() const { return slider()->tickInterval(); }
void TrackBar::setFrequency(int f) { slider()->setTickInterval(f); }
int TrackBar::lineSize() const { return slider()->singleStep(); }
void TrackBar::setLineSize(int s) { slider()->setSingleStep(s); }
int TrackBar::pageSize() const { return slider()->pageStep(); }
void TrackBar::setPageSize(int s) { slider()->setPageStep(s); }
int TrackBar::orientation() const { return slider()->orientation() == Qt::Vertical ? 1 : 0; }
void TrackBar::setOrientation(int o) { slider()->setOrientation(o ? Qt::Vertical : Qt::Horizontal); }

// ---- DateTimePicker

DateTimePicker::DateTimePicker(QObject* owner) : Control(owner, new QDateTimeEdit())
{
    m_widget->resize(186, 21);
    m_color = clWindow;
    editor()->setCalendarPopup(true);
    editor()->setDateTime(QDateTime(QDate::currentDate(), QTime::currentTime().addMSecs(-QTime::currentTime().msec())));
    applyFormat();
    connect(editor(), &QDateTimeEdit::dateTimeChanged, this, [this] {
        if (!loading() && !designing())
            guarded(this, [this] { OnChange(this); });
    });
}

QDateTimeEdit* DateTimePicker::editor() const { return static_cast<QDateTimeEdit*>(m_widget.data()); }
QDateTime DateTimePicker::dateTime() const { return editor()->dateTime(); }
void DateTimePicker::setDateTime(const QDateTime& d) { editor()->setDateTime(d); }
QDateTime DateTimePicker::date() const { return QDateTime(editor()->date(), QTime(0, 0)); }
// Replaces the day and keeps the time of day; setTime() does the reverse.
void DateTimePicker::setDate(const QDateTime& d) { editor()->setDate(d.date()); }
// Pairs the time with 30 December 1899, the day counted as 0 in TDateTime values, so the result
// stands for a time alone.
QDateTime DateTimePicker::time() const { return QDateTime(QDate(1899, 12, 30), editor()->time()); }
void DateTimePicker::setTime(const QDateTime& t) { editor()->setTime(t.time()); }
QDateTime DateTimePicker::minDate() const { return editor()->minimumDateTime(); }
void DateTimePicker::setMinDate(const QDateTime& d) { editor()->setMinimumDateTime(d); }
QDateTime DateTimePicker::maxDate() const { return editor()->maximumDateTime(); }
void DateTimePicker::setMaxDate(const QDateTime& d) { editor()->setMaximumDateTime(d); }

void DateTimePicker::setKind(int k)
{
    m_kind = k;
    applyFormat();
}

void DateTimePicker::setDateFormat(int f)
{
    m_dateFormat = f;
    applyFormat();
}

void DateTimePicker::setFormat(const QString& f)
{
    m_format = f;
    applyFormat();
}

// A format set by the user wins over the kind, and the kind wins over the date format. The
// calendar drops down only for the date kind, even when the user's format shows a date.
void DateTimePicker::applyFormat()
{
    QString fmt = m_format;
    if (fmt.isEmpty())
        fmt = m_kind == dtkTime ? QStringLiteral("HH:mm:ss") : m_dateFormat ? QStringLiteral("d MMMM yyyy") : QStringLiteral("dd.MM.yyyy");
    editor()->setDisplayFormat(fmt);
    editor()->setCalendarPopup(m_kind == dtkDate);
}

// ---- SpinEdit

SpinEdit::SpinEdit(QObject* owner) : Control(owner, new QSpinBox())
{
    m_widget->resize(121, 22);
    m_color = clWindow;
    applyRange();
    connect(spin(), QOverload<int>::of(&QSpinBox::valueChanged), this, [this] {
        if (!loading() && !designing())
            guarded(this, [this] { OnChange(this); });
    });
}

QSpinBox* SpinEdit::spin() const { return static_cast<QSpinBox*>(m_widget.data()); }

// A maximum below the minimum is raised to it, so setting the minimum to 5 while the maximum is
// still 0 gives the range 5 to 5 and moves the value to 5.
void SpinEdit::applyRange()
{
    // Both limits 0: no limits.
    if (m_min == 0 && m_max == 0)
        spin()->setRange(INT_MIN, INT_MAX);
    else
        spin()->setRange(m_min, std::max(m_min, m_max));
}

int SpinEdit::value() const { return spin()->value(); }
void SpinEdit::setValue(int v) { spin()->setValue(v); }

void SpinEdit::setMinValue(int v)
{
    m_min = v;
    applyRange();
}

void SpinEdit::setMaxValue(int v)
{
    m_max = v;
    applyRange();
}

int SpinEdit::increment() const { return spin()->singleStep(); }
void SpinEdit::setIncrement(int i) { spin()->setSingleStep(i); }
bool SpinEdit::editorEnabled() const { return !spin()->isReadOnly(); }
void SpinEdit::setEditorEnabled(bool on) { spin()->setReadOnly(!on); }
QString SpinEdit::text() const { return spin()->text(); }

void SpinEdit::setText(const QString& t)
{
    bool ok = false;
    // Text that is not a whole number leaves the value unchanged and raises no error.
    const int v = t.trimmed().toInt(&ok);
    if (ok)
        setValue(v);
}

// ---- MaskEdit

QString editMaskToInputMask(const QString& editMask)
{
    // An empty mask must stay empty: adding the blank character to it would give the editor a mask
    // where none was wanted.
    if (editMask.isEmpty())
        return QString();
    // "mask;save literals;blank"
    QString mask = editMask;
    QChar blank = u'_';
    const QStringList parts = editMask.split(u';');
    if (parts.size() >= 3 && !parts[2].isEmpty())
        blank = parts[2].at(0);
    // Keeps what precedes the first semicolon: "00:00;0;_" has 9 characters, the rest "0;_" has 3,
    // and 9 - 3 - 1 leaves "00:00".
    if (parts.size() >= 2)
        mask = editMask.left(editMask.size() - parts.mid(1).join(u';').size() - 1);
    QString out;
    for (int i = 0; i < mask.size(); ++i) {
        const QChar c = mask[i];
        switch (c.unicode()) {
        // The two notations use 0 and 9 the other way round: here 0 is a required digit and 9 an
        // optional one, in Qt 9 is required and 0 optional. "00:00;1;_" therefore becomes
        // "99:99;_".
        case '0': out += u'9'; break;
        case '9': out += u'0'; break;
        case '#': out += u'#'; break;
        case 'L': out += u'A'; break;
        case 'l': out += u'a'; break;
        case 'A': out += u'N'; break;
        case 'a': out += u'n'; break;
        case 'C': out += u'X'; break;
        case 'c': out += u'x'; break;
        case '>': out += u'>'; break;
        // The pair "<>" ends case conversion, which Qt writes as "!". Both characters are
        // consumed; a "<" alone turns on lower case.
        case '<': out += (i + 1 < mask.size() && mask[i + 1] == u'>') ? (++i, u'!') : u'<'; break;
        // Dropped, because Qt would read it as the end of case conversion.
        case '!': break;
        case '\\':
            if (i + 1 < mask.size()) {
                out += u'\\';
                out += mask[++i];
            }
            break;
        default:
            // A literal that Qt would read as a mask character is escaped: "D-00" becomes "\D-99".
            if (QStringLiteral("AaNnXx90Dd#HhBb><!\\[]{}").contains(c))
                out += u'\\';
            out += c;
        }
    }
    return out + u';' + blank;
}

MaskEdit::MaskEdit(QObject* owner) : Edit(owner) { }

void MaskEdit::setEditMask(const QString& m)
{
    m_editMask = m;
    const QStringList parts = m.split(u';');
    // Literals are left out of text() only when the second field is 0; a mask without that field
    // keeps them.
    m_saveLiterals = parts.size() < 2 || parts[1].trimmed() != QLatin1String("0");
    lineEdit()->setInputMask(editMaskToInputMask(m));
}

QString MaskEdit::editText() const { return lineEdit()->displayText(); }

QString MaskEdit::text() const
{
    const QString shown = lineEdit()->text();
    if (m_editMask.isEmpty() || m_saveLiterals)
        return shown;
    // Drop the literal characters of the mask.
    const QString mask = lineEdit()->inputMask().section(u';', 0, 0);
    QString out;
    int pos = 0;
    // Walks the mask and the text side by side. Case marks take up no character of the text, while
    // an escaped literal takes up one and is skipped. Mask "99:99" with "12:34" gives "1234".
    for (int i = 0; i < mask.size() && pos < shown.size(); ++i) {
        const QChar c = mask[i];
        if (c == u'>' || c == u'<' || c == u'!')
            continue;
        if (c == u'\\') {
            ++i;
            ++pos;
            continue;
        }
        if (QStringLiteral("AaNnXx90Dd#HhBb").contains(c))
            out += shown[pos];
        ++pos;
    }
    return out.trimmed();
}

// Throws when the entry does not satisfy the mask; without a mask everything passes.
void MaskEdit::validateEdit()
{
    if (!m_editMask.isEmpty() && !lineEdit()->hasAcceptableInput())
        throw rtti::Error(QStringLiteral("Invalid input value. Use escape key to abandon changes"), QStringLiteral("EDBEditError"));
}

} // namespace vmo::vcl
