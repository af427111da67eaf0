/*
 * Converts shortcut codes to text and back, and runs actions with their list's handlers ahead of
 * their own. Changes to what an action shows are announced through changed(). An action gets its
 * key through the form in its owner chain: applyShortCut() puts a QShortcut on that form's window,
 * and keyPressed() refreshes the action before executing it. Action and ActionList refer to each
 * other through QPointers, and setActionList() keeps both sides in step.
 */
#include "platform/vcl/actions.h"

#include "platform/vcl/control.h"
#include "platform/vcl/form.h"
#include "platform/vcl/imagelist.h"

#include "platform/rtti/dispatch.h"

#include <QApplication>
#include <QHash>
#include <QShortcut>

#include <algorithm>

namespace vmo::vcl {

QKeySequence shortCutToKeySequence(int sc)
{
    if (!sc)
        return QKeySequence();
    return QKeySequence(shortCutToText(sc));
}

namespace {
// Both directions of the conversion rely on this table; an empty result means the key is not
// supported. Codes 112 to 135 become F1 to F24.
QString keyName(int vk)
{
    if ((vk >= '0' && vk <= '9') || (vk >= 'A' && vk <= 'Z'))
        return QString(QChar(vk));
    if (vk >= 112 && vk <= 135)
        return QStringLiteral("F%1").arg(vk - 111);
    switch (vk) {
    case 8: return QStringLiteral("Backspace");
    case 9: return QStringLiteral("Tab");
    case 13: return QStringLiteral("Enter");
    case 27: return QStringLiteral("Esc");
    case 32: return QStringLiteral("Space");
    case 33: return QStringLiteral("PgUp");
    case 34: return QStringLiteral("PgDn");
    case 35: return QStringLiteral("End");
    case 36: return QStringLiteral("Home");
    case 37: return QStringLiteral("Left");
    case 38: return QStringLiteral("Up");
    case 39: return QStringLiteral("Right");
    case 40: return QStringLiteral("Down");
    case 45: return QStringLiteral("Ins");
    case 46: return QStringLiteral("Del");
    default: return QString();
    }
}
} // namespace

// The low byte is the key and the high bits are modifiers: 0x6053 has 0x53, the letter S, with
// 0x4000 and 0x2000, giving Ctrl+Shift+S.
QString shortCutToText(int sc)
{
    const QString key = keyName(sc & 0xFF);
    if (key.isEmpty())
        return QString();
    QString out;
    if (sc & 0x4000)
        out += QLatin1String("Ctrl+");
    if (sc & 0x2000)
        out += QLatin1String("Shift+");
    if (sc & 0x8000)
        out += QLatin1String("Alt+");
    return out + key;
}

// Strips modifier prefixes in any order, then looks the rest up by trying the codes in keyName().
// For ctrl+shift+f5 the modifiers make 0x6000 and F5 is 0x74, so the result is 0x6074.
int textToShortCut(const QString& text)
{
    QString t = text.trimmed();
    int mods = 0;
    for (;;) {
        if (t.startsWith(QLatin1String("Ctrl+"), Qt::CaseInsensitive)) {
            mods |= 0x4000;
            t = t.mid(5);
        } else if (t.startsWith(QLatin1String("Shift+"), Qt::CaseInsensitive)) {
            mods |= 0x2000;
            t = t.mid(6);
        } else if (t.startsWith(QLatin1String("Alt+"), Qt::CaseInsensitive)) {
            mods |= 0x8000;
            t = t.mid(4);
        } else {
            break;
        }
    }
    // Unnamed codes must be skipped: the text Ctrl+ leaves an empty rest, which would otherwise
    // match the first of them.
    for (int vk = 1; vk < 256; ++vk)
        if (!keyName(vk).isEmpty() && keyName(vk).compare(t, Qt::CaseInsensitive) == 0)
            return vk | mods;
    return 0;
}

Action::Action(QObject* owner) : Component(owner) { }

Action::~Action()
{
    markDestroying();
    // The shortcut's parent is the form's window, so it could otherwise outlive the action.
    delete m_key.data();
    setActionList(nullptr);
}

namespace {

// The form a component belongs to (its owner chain).
Form* owningForm(const Component* c)
{
    for (Component* o = c->owner(); o; o = o->owner())
        if (auto* f = qobject_cast<Form*>(o))
            return f;
    return nullptr;
}

// The innermost form whose window holds the focus.
Form* focusedForm()
{
    QHash<QWidget*, Form*> forms;
    forEachComponent([&](Component* c) {
        if (auto* f = qobject_cast<Form*>(c); f && f->widget())
            forms.insert(f->widget(), f);
    });
    for (QWidget* w = QApplication::focusWidget(); w; w = w->parentWidget())
        if (Form* f = forms.value(w))
            return f;
    return nullptr;
}

} // namespace

void Action::keyPressed(bool ambiguous)
{
    // Where two forms of one window (a main form and its MDI child) take the same key,
    // the form holding the focus runs its action.
    if (ambiguous && focusedForm() != owningForm(this))
        return;
    guarded(this, [this] {
        // OnUpdate may change the enabled and visible states, so they are read only after it ran.
        update();
        if (m_enabled && m_visible)
            execute();
    });
}

// Drops the old shortcut first, so a code of 0 leaves none behind. Without a form window nothing
// is created, and a later call has to do it.
void Action::applyShortCut()
{
    delete m_key.data();
    m_key = nullptr;
    if (!m_shortCut || designing())
        return;
    Form* form = owningForm(this);
    if (!form || !form->widget())
        return;
    // The form runs the action for its key wherever the focus is inside it, as the class
    // library's forms look their actions' shortcuts up.
    auto* key = new QShortcut(shortCutToKeySequence(m_shortCut), form->widget());
    key->setContext(Qt::WidgetWithChildrenShortcut);
    connect(key, &QShortcut::activated, this, [this] { keyPressed(false); });
    // Qt emits this signal instead of activated when several shortcuts match; unconnected, the key
    // would do nothing then.
    connect(key, &QShortcut::activatedAmbiguously, this, [this] { keyPressed(true); });
    m_key = key;
}

void Action::loaded()
{
    Component::loaded();
    applyShortCut();
    if (m_key)
        emit changed(); // clients leave the key to the form
}

// Like the similar setters below, returns early on an equal value, so an OnUpdate handler that
// assigns the same caption at every idle pass does not make clients refresh.
void Action::setCaption(const QString& c)
{
    if (c == m_caption)
        return;
    m_caption = c;
    emit changed();
}

void Action::setEnabled(bool on)
{
    if (on == m_enabled)
        return;
    m_enabled = on;
    emit changed();
}

void Action::setVisible(bool on)
{
    if (on == m_visible)
        return;
    m_visible = on;
    emit changed();
}

void Action::setChecked(bool on)
{
    if (on == m_checked)
        return;
    m_checked = on;
    // Checking one action of a group unchecks the others of its list.
    if (on && m_groupIndex > 0 && m_list)
        for (const auto& a : m_list->m_actions)
            if (a && a != this && a->m_groupIndex == m_groupIndex)
                a->setChecked(false);
    emit changed();
}

void Action::setHint(const QString& h)
{
    if (h == m_hint)
        return;
    m_hint = h;
    emit changed();
}

void Action::setImageIndex(int i)
{
    if (i == m_imageIndex)
        return;
    m_imageIndex = i;
    emit changed();
}

void Action::setShortCut(int s)
{
    if (s == m_shortCut)
        return;
    m_shortCut = s;
    if (!loading())
        applyShortCut();
    emit changed();
}

// Removes the action from its old list before appending it to the new one, so it is in one list at
// most and takes the last index there.
void Action::setActionList(ActionList* list)
{
    if (m_list == list)
        return;
    if (m_list)
        m_list->m_actions.erase(std::remove(m_list->m_actions.begin(), m_list->m_actions.end(), this), m_list->m_actions.end());
    m_list = list;
    if (list)
        list->m_actions.emplace_back(this);
}

int Action::index() const
{
    if (!m_list)
        return -1;
    const auto& l = m_list->m_actions;
    return int(std::find(l.begin(), l.end(), this) - l.begin());
}

Component* Action::streamParent() const { return m_list.data(); }

bool Action::execute()
{
    if (designing())
        return false;
    // A handler may destroy the action, so members are touched after the list's handler only if
    // self is still set.
    QPointer<Action> self(this);
    if (m_list && m_list->OnExecute) {
        bool handled = false;
        m_list->OnExecute(this, handled);
        if (handled || !self)
            return true;
    }
    // Flips before the own OnExecute, so the handler sees the new state. This happens even without
    // an own handler, but not when the list handled the action.
    if (m_autoCheck)
        setChecked(!m_checked);
    if (OnExecute) {
        OnExecute(this);
        return true;
    }
    return false;
}

bool Action::update()
{
    if (designing())
        return false;
    QPointer<Action> self(this);
    if (m_list && m_list->OnUpdate) {
        bool handled = false;
        m_list->OnUpdate(this, handled);
        if (handled || !self)
            return true;
    }
    if (OnUpdate) {
        OnUpdate(this);
        return true;
    }
    return false;
}

ActionList::ActionList(QObject* owner) : Component(owner) { }

Action* ActionList::action(int index) const
{
    if (index < 0 || index >= actionCount())
        throw rtti::Error(QStringLiteral("List index out of bounds (%1)").arg(index));
    return m_actions[size_t(index)].data();
}

void ActionList::setImages(ImageList* l)
{
    m_images = l;
    if (l)
        l->freeNotification(this);
}

void ActionList::updateActions()
{
    // Handlers may add or remove actions; the copy keeps the loop valid, and its entries turn null
    // for destroyed actions.
    const auto actions = m_actions;
    for (const auto& a : actions)
        if (a)
            guarded(a, [&] { a->update(); });
}

void ActionList::insertStreamChild(Component* child)
{
    if (auto* a = qobject_cast<Action*>(child))
        a->setActionList(this);
}

} // namespace vmo::vcl
