#include "platform/vcl/menus.h"

#include "platform/vcl/actions.h"
#include "platform/vcl/imagelist.h"

#include "platform/rtti/dispatch.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QMenuBar>

#include <algorithm>

namespace vmo::vcl {

MenuItem::MenuItem(QObject* owner) : Component(owner)
{
    m_qaction = new QAction(this);
    connect(m_qaction, &QAction::triggered, this, [this] { guarded(this, [this] { click(); }); });
}

MenuItem::~MenuItem()
{
    markDestroying();
    if (m_actionConn)
        disconnect(m_actionConn);
    while (!m_items.empty()) {
        MenuItem* c = m_items.back();
        delete c;
        if (!m_items.empty() && m_items.back() == c)
            m_items.pop_back();
    }
    if (m_parentItem)
        m_parentItem->remove(this);
    delete m_submenu;
    delete m_qaction;
}

void MenuItem::setCaption(const QString& c)
{
    m_caption = c;
    // A styled separator draws its text beside the line: a line has none.
    m_qaction->setText(isLine() ? QString() : c);
    m_qaction->setSeparator(isLine());
}

void MenuItem::setChecked(bool on)
{
    m_checked = on;
    m_qaction->setCheckable(on || m_radioItem || m_autoCheck);
    m_qaction->setChecked(on);
    // Radio items of one group: checking one unchecks its siblings.
    if (on && m_radioItem && m_parentItem)
        for (MenuItem* s : m_parentItem->m_items)
            if (s != this && s->m_radioItem && s->m_groupIndex == m_groupIndex && s->m_checked)
                s->setChecked(false);
}

void MenuItem::setEnabled(bool on)
{
    m_enabled = on;
    m_qaction->setEnabled(on);
}

void MenuItem::setVisible(bool on)
{
    m_visible = on;
    m_qaction->setVisible(on);
}

void MenuItem::setShortCut(int sc)
{
    m_shortCut = sc;
    m_qaction->setShortcut(shortCutToKeySequence(sc));
}

void MenuItem::setImageIndex(int i)
{
    m_imageIndex = i;
    applyImage();
}

void MenuItem::applyImage()
{
    const Menu* m = menu();
    ImageList* images = m ? m->images() : nullptr;
    m_qaction->setIcon(images ? images->icon(m_imageIndex) : QIcon());
    for (MenuItem* c : m_items)
        c->applyImage();
}

void MenuItem::setRadioItem(bool on)
{
    m_radioItem = on;
    m_qaction->setCheckable(on || m_checked || m_autoCheck);
}

void MenuItem::setDefault(bool on)
{
    m_default = on;
    QFont f = m_qaction->font();
    f.setBold(on);
    m_qaction->setFont(f);
}

void MenuItem::setAction(Action* a)
{
    if (m_action == a)
        return;
    if (m_actionConn)
        disconnect(m_actionConn);
    m_action = a;
    if (a) {
        a->freeNotification(this);
        m_actionConn = connect(a, &Action::changed, this, [this] { applyAction(); });
        applyAction();
    } else {
        m_qaction->setShortcutContext(Qt::WindowShortcut);
    }
}

void MenuItem::applyAction()
{
    Action* a = m_action;
    if (!a)
        return;
    // An action whose form runs it for its key: the item only shows the key.
    m_qaction->setShortcutContext(a->hasFormKey() ? Qt::WidgetShortcut : Qt::WindowShortcut);
    setCaption(a->caption());
    setEnabled(a->isEnabled());
    setVisible(a->isVisible());
    setHint(a->hint());
    setShortCut(a->shortCut());
    setImageIndex(a->imageIndex());
    m_autoCheck = a->autoCheck();
    setChecked(a->checked());
}

MenuItem* MenuItem::item(int index) const
{
    if (index < 0 || index >= count())
        throw rtti::Error(QStringLiteral("Menu index out of range"), QStringLiteral("EMenuError"));
    return m_items[size_t(index)];
}

void MenuItem::add(MenuItem* item) { insert(count(), item); }

void MenuItem::insert(int index, MenuItem* item)
{
    if (!item)
        return;
    for (MenuItem* p = this; p; p = p->m_parentItem)
        if (p == item)
            throw rtti::Error(QStringLiteral("Menu inserted twice"), QStringLiteral("EMenuError"));
    if (item->m_parentItem)
        throw rtti::Error(QStringLiteral("Menu inserted twice"), QStringLiteral("EMenuError"));
    index = std::clamp(index, 0, count());
    m_items.insert(m_items.begin() + index, item);
    item->m_parentItem = this;
    item->applyImage();
    rebuild();
}

void MenuItem::remove(MenuItem* item)
{
    const auto it = std::find(m_items.begin(), m_items.end(), item);
    if (it == m_items.end())
        return;
    m_items.erase(it);
    item->m_parentItem = nullptr;
    if (!destroying())
        rebuild();
}

void MenuItem::removeAt(int index) { delete item(index); }

void MenuItem::clear()
{
    while (!m_items.empty())
        delete m_items.back();
}

int MenuItem::indexOf(MenuItem* item) const
{
    const auto it = std::find(m_items.begin(), m_items.end(), item);
    return it == m_items.end() ? -1 : int(it - m_items.begin());
}

Menu* MenuItem::menu() const
{
    const MenuItem* i = this;
    while (i->m_parentItem)
        i = i->m_parentItem;
    return i->m_rootOf.data();
}

QWidget* MenuItem::container() const
{
    if (m_rootOf)
        return m_rootOf->rootContainer();
    return m_submenu;
}

void MenuItem::rebuild()
{
    if (!m_rootOf && !m_items.empty() && !m_submenu) {
        m_submenu = new QMenu();
        m_qaction->setMenu(m_submenu);
    }
    QWidget* c = container();
    if (!c)
        return;
    for (QAction* a : c->actions())
        c->removeAction(a);
    for (MenuItem* i : m_items)
        c->addAction(i->m_qaction);
}

void MenuItem::click()
{
    if (designing())
        return;
    QPointer<MenuItem> self(this);
    if (m_autoCheck && !m_action)
        setChecked(!m_checked);
    if (OnClick)
        OnClick(this);
    else if (m_action)
        m_action->execute();
    if (self && m_action)
        setChecked(m_action->checked());
}

Component* MenuItem::streamParent() const
{
    if (!m_parentItem)
        return nullptr;
    if (Menu* m = m_parentItem->m_rootOf)
        return m;
    return m_parentItem.data();
}

void MenuItem::insertStreamChild(Component* child)
{
    if (auto* i = qobject_cast<MenuItem*>(child))
        add(i);
}

Menu::Menu(QObject* owner) : Component(owner)
{
    m_items = new MenuItem(nullptr);
    m_items->setParent(this);
    m_items->m_rootOf = this;
}

Menu::~Menu()
{
    markDestroying();
    // Items the form owns stay alive; they are only detached from this menu.
    if (m_items) {
        const auto items = m_items->m_items;
        for (MenuItem* i : items)
            i->m_parentItem = nullptr;
        m_items->m_items.clear();
        delete m_items;
        m_items = nullptr;
    }
}

void Menu::setImages(ImageList* l)
{
    m_images = l;
    if (l) {
        l->freeNotification(this);
        connect(l, &ImageList::changed, this, [this] { m_items->applyImage(); });
    }
    m_items->applyImage();
}

MenuItem* Menu::findItem(const QString& caption) const
{
    std::vector<MenuItem*> stack(m_items->m_items.rbegin(), m_items->m_items.rend());
    while (!stack.empty()) {
        MenuItem* i = stack.back();
        stack.pop_back();
        if (QString(i->caption()).remove(u'&').compare(caption, Qt::CaseInsensitive) == 0)
            return i;
        stack.insert(stack.end(), i->m_items.rbegin(), i->m_items.rend());
    }
    return nullptr;
}

void Menu::insertStreamChild(Component* child)
{
    if (auto* i = qobject_cast<MenuItem*>(child))
        m_items->add(i);
}

MainMenu::MainMenu(QObject* owner) : Menu(owner) { }

MainMenu::~MainMenu() { markDestroying(); }

QMenuBar* MainMenu::menuBar()
{
    if (!m_bar) {
        m_bar = new QMenuBar();
        items()->rebuild();
    }
    return m_bar;
}

QWidget* MainMenu::rootContainer() const { return m_bar.data(); }

PopupMenu::PopupMenu(QObject* owner) : Menu(owner), m_menu(new QMenu()) { }

PopupMenu::~PopupMenu()
{
    markDestroying();
    delete m_menu;
}

void PopupMenu::popup(const QPoint& screenPos)
{
    if (designing())
        return;
    OnPopup(this);
    m_menu->popup(screenPos);
}

QWidget* PopupMenu::rootContainer() const { return m_menu; }

} // namespace vmo::vcl
