/*
 * Arranges child controls for several containers. In the layout control, a tree of groups and
 * items describes the arrangement, and a rebuild makes its boxes, labels and rows anew while the
 * controls themselves are carried over. Moving an element or changing its visibility asks the
 * control at the top of the tree for a delayed rebuild. The navigation bar recreates its header
 * buttons in a similar way, the splitter hides and shows the control beside it, and the page
 * control toggles its tab bar.
 */
#include "platform/vcl/layout.h"

#include "platform/rtti/dispatch.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace vmo::vcl {

namespace {

// Takes out the item and, in the same pass, entries whose object is already gone.
template <class T>
void eraseFrom(std::vector<QPointer<T>>& list, const QObject* item)
{
    list.erase(std::remove_if(list.begin(), list.end(), [item](const QPointer<T>& p) { return !p || p.data() == item; }), list.end());
}

} // namespace

// ---- elements

LayoutElement::LayoutElement(QObject* owner) : Component(owner) { }

LayoutElement::~LayoutElement()
{
    markDestroying();
    LayoutControl* c = layoutControl();
    if (m_parentGroup)
        eraseFrom(m_parentGroup->m_elements, this);
    if (m_control)
        eraseFrom(m_control->m_elements, this);
    // A control that is itself going away must not be asked to lay out again.
    if (c && !c->destroying())
        c->rebuildLater();
}

void LayoutElement::changed()
{
    // An element not yet placed has no control to tell; it is laid out once it gets a place.
    if (LayoutControl* c = layoutControl())
        c->rebuildLater();
}

void LayoutElement::setCaption(const QString& c)
{
    m_caption = c;
}

void LayoutElement::setShowCaption(bool on)
{
    m_showCaption = on;
    changed();
}

void LayoutElement::setVisible(bool on)
{
    m_visible = on;
    changed();
}

void LayoutElement::setParentGroup(LayoutGroup* g)
{
    // Climbs from the new parent to the top before anything changes. If A holds B, moving A into B
    // meets B, then A itself, and raises with the tree intact; a loop would make layoutControl()
    // climb forever.
    for (LayoutGroup* p = g; p; p = p->parentGroup())
        if (p == this)
            throw rtti::Error(QStringLiteral("A layout group cannot hold itself"), QStringLiteral("EInvalidOperation"));
    // Read before the links change, because the control that loses the element has to be laid out
    // again as well as the one that gains it.
    LayoutControl* before = layoutControl();
    if (m_parentGroup)
        eraseFrom(m_parentGroup->m_elements, this);
    if (m_control)
        eraseFrom(m_control->m_elements, this);
    // An element hangs either in a group or directly on a control, never both. A null group
    // therefore leaves it without any place.
    m_control = nullptr;
    m_parentGroup = g;
    if (g)
        g->m_elements.emplace_back(this);
    if (before)
        before->rebuildLater();
    changed();
}

LayoutControl* LayoutElement::layoutControl() const
{
    // Only the topmost element knows its control; the nested ones find it by climbing, so moving a
    // group takes its whole content along without touching each element.
    const LayoutElement* e = this;
    while (e->m_parentGroup)
        e = e->m_parentGroup.data();
    return e->m_control.data();
}

void LayoutElement::setLayoutControl(LayoutControl* c)
{
    LayoutControl* before = layoutControl();
    if (m_parentGroup)
        eraseFrom(m_parentGroup->m_elements, this);
    m_parentGroup = nullptr;
    if (m_control)
        eraseFrom(m_control->m_elements, this);
    m_control = c;
    if (c)
        c->m_elements.emplace_back(this);
    // When the control stays the same, the call to changed() below is enough.
    if (before && before != c)
        before->rebuildLater();
    changed();
}

int LayoutElement::index() const
{
    // One branch is a temporary, so the whole expression gives a copy of the list, which the
    // reference keeps alive until the method ends. An element without a place gets the empty list
    // and the result -1.
    const auto& list = m_parentGroup ? m_parentGroup->m_elements
                                     : (m_control ? m_control->m_elements : std::vector<QPointer<LayoutElement>>());
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i] == this)
            return int(i);
    return -1;
}

// Mirrors insertStreamChild(): an element is stored under its group, or under the control when it
// is at the top.
Component* LayoutElement::streamParent() const
{
    if (m_parentGroup)
        return m_parentGroup.data();
    return m_control.data();
}

LayoutGroup::LayoutGroup(QObject* owner) : LayoutElement(owner) { }

LayoutGroup::~LayoutGroup()
{
    markDestroying();
    // The controls shown in the box stay with the layout control (hidden until an item
    // shows them again); elements of a freed group move to its top.
    if (LayoutControl* c = layoutControl(); c && m_box)
        for (Control* child : c->controls())
            if (QWidget* w = child->widget(); w && m_box->isAncestorOf(w)) {
                // Deleting a QWidget deletes its children, so the controls have to leave the box
                // before it goes. This runs before the base destructor, while the group can still
                // reach its layout control.
                w->setParent(c->clientWidget());
                w->hide();
            }
    const auto elements = m_elements;
    for (const QPointer<LayoutElement>& e : elements)
        if (e)
            e->m_parentGroup = nullptr;
    // Null if a rebuild has removed the box already; deleting null does nothing.
    delete m_box.data();
}

void LayoutGroup::setLayoutDirection(int d)
{
    m_direction = d;
    changed();
}

void LayoutGroup::setHidden(bool on)
{
    m_hidden = on;
    changed();
}

LayoutElement* LayoutGroup::element(int index) const
{
    if (index < 0 || index >= count())
        throw rtti::Error(QStringLiteral("List index out of bounds (%1)").arg(index));
    return m_elements[size_t(index)].data();
}

// Elements read from a form join the tree in reading order; other components take the usual way.
void LayoutGroup::insertStreamChild(Component* child)
{
    if (auto* e = qobject_cast<LayoutElement*>(child))
        e->setParentGroup(this);
    else
        LayoutElement::insertStreamChild(child);
}

LayoutItem::LayoutItem(QObject* owner) : LayoutElement(owner) { }

LayoutItem::~LayoutItem()
{
    markDestroying();
    // Only the label belongs to the item; the control it shows lives on.
    delete m_label.data();
}

void LayoutItem::setControl(Control* c)
{
    m_controlRef = c;
    // Asks to hear of the control's removal, so that notification() can drop the reference.
    if (c)
        c->freeNotification(this);
    changed();
}

void LayoutItem::setCaption(const QString& c)
{
    // A label on show takes the new text in place, with no rebuild.
    LayoutElement::setCaption(c);
    if (m_label)
        m_label->setText(c);
}

void LayoutItem::notification(Component* component, Operation operation)
{
    LayoutElement::notification(component, operation);
    // Notices may also come from a control the item showed earlier, so only the current one clears
    // the reference and its row.
    if (operation == Operation::Remove && m_controlRef == component) {
        m_controlRef = nullptr;
        changed();
    }
}

// ---- the layout control

LayoutControl::LayoutControl(QObject* owner) : Control(owner, new QWidget()), m_content(new QWidget(m_widget))
{
    auto* outer = new QVBoxLayout(m_widget);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_content);
    // This column stays for the life of the control; a rebuild empties and refills it.
    m_layout = new QVBoxLayout(m_content);
    m_layout->setContentsMargins(6, 6, 6, 6);
    m_layout->setSpacing(6);
    m_widget->resize(300, 250);
}

LayoutControl::~LayoutControl()
{
    // Marked first, so that a rebuild asked for from here on is refused. The elements are not
    // deleted, only cut loose, and their own destructors then find no control to tell.
    markDestroying();
    for (const QPointer<LayoutElement>& e : m_elements)
        if (e)
            e->m_control = nullptr;
}

LayoutElement* LayoutControl::element(int index) const
{
    if (index < 0 || index >= count())
        throw rtti::Error(QStringLiteral("List index out of bounds (%1)").arg(index));
    return m_elements[size_t(index)].data();
}

void LayoutControl::insertStreamChild(Component* child)
{
    if (auto* e = qobject_cast<LayoutElement*>(child))
        e->setLayoutControl(this);
    else
        Control::insertStreamChild(child);
}

void LayoutControl::placeChild(Control* child)
{
    Control::placeChild(child);
    // The new child has no row until an item refers to it; the rebuild hides it or puts it in its
    // place.
    rebuildLater();
}

void LayoutControl::loaded()
{
    Control::loaded();
    // rebuild() returns at once while loading, so requests made during that time built nothing;
    // this call lays out all that was read.
    rebuild();
}

void LayoutControl::rebuildLater()
{
    // Requests collapse into one: adding ten items in a row costs a single rebuild when control
    // returns to the event loop.
    if (m_pending || destroying())
        return;
    m_pending = true;
    // With this object as context, Qt drops the call if the control is destroyed first. The flag
    // falls before the rebuild, so that a change made during it can ask for another.
    QTimer::singleShot(0, this, [this] {
        m_pending = false;
        rebuild();
    });
}

void LayoutControl::rebuild()
{
    // The building flag stops a second pass from starting inside the first, which would delete
    // boxes still being filled.
    if (loading() || destroying() || m_building)
        return;
    m_building = true;
    // The controls come back to the content widget before the boxes that held them go.
    for (Control* c : controls())
        if (QWidget* w = c->widget()) {
            // Left inside, the controls would be deleted with their boxes. Hidden here, they
            // appear again only if an item reached by build() shows them.
            w->setParent(m_content);
            w->hide();
        }
    // Works from the inside out. Labels need their own delete because those outside a box are
    // children of the content widget, which stays.
    std::function<void(LayoutElement*)> clear = [&](LayoutElement* e) {
        if (auto* g = qobject_cast<LayoutGroup*>(e)) {
            for (const QPointer<LayoutElement>& c : g->m_elements)
                if (c)
                    clear(c);
            delete g->m_box.data();
        } else if (auto* i = qobject_cast<LayoutItem*>(e)) {
            delete i->m_label.data();
        }
    };
    for (const QPointer<LayoutElement>& e : m_elements)
        if (e)
            clear(e);
    // Deleting a layout item frees the row layout but not the widgets it arranged, so the controls
    // survive.
    while (QLayoutItem* item = m_layout->takeAt(0))
        delete item; // row layouts and spacers; the boxes went above
    // Shared by the elements at the top, so that neighbouring items line up in one form.
    QFormLayout* rows = nullptr;
    for (const QPointer<LayoutElement>& e : m_elements)
        if (e)
            build(e, m_layout, rows);
    // Takes the spare height at the bottom and so keeps the rows together at the top.
    m_layout->addStretch(1);
    m_building = false;
}

// Puts an element into a column: items become rows of the current form layout, groups
// boxes of their own (a hidden group adds its elements where it stands).
void LayoutControl::build(LayoutElement* e, QVBoxLayout* into, QFormLayout*& rows)
{
    // Skips the element with all it holds; the controls inside stay hidden, as rebuild() left
    // them.
    if (!e->visible())
        return;
    // The form is made when the first row needs it, so a column of groups alone gets no empty
    // forms. Because rows is a reference, the next element built into the column continues the
    // same form.
    auto currentRows = [&]() -> QFormLayout* {
        if (!rows) {
            rows = new QFormLayout();
            rows->setFieldGrowthPolicy(QFormLayout::ExpandingFieldsGrow);
            rows->setLabelAlignment(Qt::AlignLeft | Qt::AlignVCenter);
            into->addLayout(rows);
        }
        return rows;
    };
    if (auto* item = qobject_cast<LayoutItem*>(e)) {
        Control* c = item->control();
        QWidget* w = c ? c->widget() : nullptr;
        // An item without a control gives no row at all, not even its caption.
        if (!w)
            return;
        // Undoes the hiding done by rebuild(), but only for a control that is meant to be visible.
        w->setVisible(c->isVisible());
        if (item->showCaption() && !item->caption().isEmpty()) {
            auto* label = new QLabel(item->caption());
            // Lets a shortcut in the caption, such as "&Name", move the focus to the control.
            label->setBuddy(w);
            item->m_label = label;
            currentRows()->addRow(label, w);
        } else {
            // Without a label the control spans both columns of the form.
            currentRows()->addRow(w);
        }
        return;
    }
    auto* group = qobject_cast<LayoutGroup*>(e);
    if (!group)
        return;
    if (group->hidden()) {
        // The same column and form are passed on, so these items line up with those before and
        // after the group.
        for (const QPointer<LayoutElement>& c : group->m_elements)
            if (c)
                build(c, into, rows);
        return;
    }
    // For an item, a group and another item the column holds a form, the box and a second form.
    // Without the reset the last item would join the first form, above the box.
    rows = nullptr; // what follows the box starts new rows
    auto* box = new QGroupBox(group->showCaption() ? group->caption() : QString());
    group->m_box = box;
    auto* inner = new QVBoxLayout(box);
    inner->setContentsMargins(6, 6, 6, 6);
    // The box has a form of its own, so its captions align among themselves and not with those
    // outside.
    QFormLayout* innerRows = nullptr;
    for (const QPointer<LayoutElement>& c : group->m_elements)
        if (c)
            build(c, inner, innerRows);
    into->addWidget(box);
}

// ---- navigation bar

void NavBarGroup::setCaption(const QString& c)
{
    m_caption = c;
    changed();
}

void NavBarGroup::setExpanded(bool on)
{
    m_expanded = on;
    changed();
}

void NavBarGroup::setVisible(bool on)
{
    m_visible = on;
    changed();
}

NavBar::NavBar(QObject* owner)
    : Control(owner, new QWidget()), m_groups(new Collection(this, QStringLiteral("TdxNavBarGroup"))), m_headers(new QWidget(m_widget)),
      m_client(new QWidget(m_widget))
{
    auto* layout = new QVBoxLayout(m_widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_headers);
    // The stretch gives the client the height the headers leave.
    layout->addWidget(m_client, 1);
    auto* headers = new QVBoxLayout(m_headers);
    headers->setContentsMargins(0, 0, 0, 0);
    headers->setSpacing(1);
    m_headers->hide();
    // Adding, removing or changing a group comes through here and renews the headers.
    m_groups->onChanged = [this](CollectionItem*) { rebuildHeaders(); };
    m_widget->resize(180, 300);
    // Aligned children (the layout control of a navigation panel) follow the client's size.
    watch(m_client);
}

void NavBar::setActiveGroupIndex(int i)
{
    // -1 means no active group, and anything out of range becomes -1: with three groups, 2 is kept
    // and 3 is not.
    m_active = i >= -1 && i < m_groups->count() ? i : -1;
    rebuildHeaders();
}

QRect NavBar::alignRect() const
{
    // Children align within the area below the headers, not over the whole bar.
    return m_client->rect();
}

void NavBar::rebuildHeaders()
{
    if (destroying())
        return;
    QLayout* layout = m_headers->layout();
    while (QLayoutItem* item = layout->takeAt(0)) {
        // Deleting a layout item leaves its widget alive, so the button has to be deleted
        // separately.
        delete item->widget();
        delete item;
    }
    int shown = 0;
    for (int i = 0; i < m_groups->count(); ++i) {
        auto* g = qobject_cast<NavBarGroup*>(m_groups->item(i));
        // Hidden groups are skipped but still counted: if group 1 is hidden, the next button
        // stands for index 2, and the active index uses the same numbering.
        if (!g || !g->visible())
            continue;
        auto* b = new QToolButton(m_headers);
        b->setText(g->caption());
        b->setCheckable(true);
        b->setChecked(i == m_active);
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        connect(b, &QToolButton::clicked, this, [this, i] {
            guarded(this, [this, i] {
                // The index and the headers are updated before the event, so a handler reads the
                // new active group.
                m_active = i;
                rebuildHeaders();
                OnGroupClick(this, m_groups->item(i));
            });
        });
        layout->addWidget(b);
        ++shown;
    }
    // With no visible group the header area goes away and the client fills the bar.
    m_headers->setVisible(shown > 0);
}

// ---- splitter that opens and closes

CxSplitter::CxSplitter(QObject* owner) : Splitter(owner) { }

int CxSplitter::alignSplitter() const
{
    switch (align()) {
    case alLeft: return salLeft;
    case alRight: return salRight;
    case alTop: return salTop;
    default: return salBottom;
    }
}

void CxSplitter::setAlignSplitter(int a)
{
    // Ordered as SplitterAlign: 0 bottom, 1 left, 2 right, 3 top. Values outside are clamped, so 7
    // means top and -1 bottom.
    static const int aligns[] = { alBottom, alLeft, alRight, alTop };
    setAlign(aligns[std::clamp(a, 0, 3)]);
    if (QWidget* w = widget())
        w->setCursor(align() == alLeft || align() == alRight ? Qt::SplitHCursor : Qt::SplitVCursor);
}

Control* CxSplitter::target() const
{
    // A control set explicitly wins; otherwise the splitter acts on the one beside it.
    return m_controlRef ? control() : neighbour();
}

void CxSplitter::setState(int s)
{
    // Any value other than ssClosed opens.
    if (s == ssClosed)
        closeSplitter();
    else
        openSplitter();
}

void CxSplitter::closeSplitter()
{
    if (m_state == ssClosed)
        return;
    // While the form loads only the state is noted: no control is hidden and no event runs.
    if (loading()) {
        m_state = ssClosed;
        return;
    }
    bool allow = true;
    // The handler may set allow to false, which leaves the state and the control as they were.
    OnCanResize(this, allow);
    if (!allow)
        return;
    Control* t = target();
    // Remembered so that opening shows this very control, even if another has been assigned
    // meanwhile.
    m_closed = t;
    if (t)
        t->hide();
    // Set before the realign and the event, so that code run by them already sees the splitter
    // closed.
    m_state = ssClosed;
    if (parentControl())
        parentControl()->realign();
    OnAfterClose(this);
}

void CxSplitter::openSplitter()
{
    if (m_state == ssOpened)
        return;
    bool allow = true;
    OnCanResize(this, allow);
    if (!allow)
        return;
    // A splitter that was closed while loading remembers no control and falls back to the assigned
    // one; with neither, only the state changes.
    if (Control* t = m_closed ? m_closed.data() : control())
        t->show();
    m_closed = nullptr;
    m_state = ssOpened;
    if (parentControl())
        parentControl()->realign();
    OnAfterOpen(this);
}

// ---- page control with hidden tabs

CxPageControl::CxPageControl(QObject* owner) : PageControl(owner) { }

void CxPageControl::setHideTabs(bool on)
{
    m_hideTabs = on;
    applyTabs();
}

void CxPageControl::placeChild(Control* child)
{
    PageControl::placeChild(child);
    // Applied again after each placed child, so that a new page does not bring back hidden tabs.
    applyTabs();
}

void CxPageControl::applyTabs()
{
    tabs()->tabBar()->setVisible(!m_hideTabs);
    // Document mode also drops the frame around the pages, so that with hidden tabs only the page
    // itself is seen.
    tabs()->setDocumentMode(m_hideTabs);
}

} // namespace vmo::vcl
