#include "platform/vcl/component.h"

#include "platform/vcl/application.h"
#include "platform/vcl/form.h"
#include "platform/vcl/messages.h"

#include "platform/rtti/dispatch.h"

#include <algorithm>
#include <unordered_set>

namespace vmo::vcl {

namespace {
std::vector<ComponentNotifier*>& notifiers()
{
    static std::vector<ComponentNotifier*> list;
    return list;
}
} // namespace

void RegisterNotifier(ComponentNotifier* listener)
{
    auto& l = notifiers();
    if (listener && std::find(l.begin(), l.end(), listener) == l.end())
        l.push_back(listener);
}

void UnregisterNotifier(ComponentNotifier* listener)
{
    auto& l = notifiers();
    l.erase(std::remove(l.begin(), l.end(), listener), l.end());
}

namespace {
std::unordered_set<Component*>& liveComponents()
{
    static std::unordered_set<Component*> set;
    return set;
}
} // namespace

void forEachComponent(const std::function<void(Component*)>& fn)
{
    const std::vector<Component*> all(liveComponents().begin(), liveComponents().end());
    for (Component* c : all)
        if (liveComponents().count(c))
            fn(c);
}

bool isValidIdent(const QString& name)
{
    if (name.isEmpty())
        return false;
    for (int i = 0; i < name.size(); ++i) {
        const QChar c = name[i];
        const bool letter = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_';
        if (!letter && !(i > 0 && c >= u'0' && c <= u'9'))
            return false;
    }
    return true;
}

void guarded(QObject* sender, const std::function<void()>& fn)
{
    try {
        fn();
    } catch (...) {
        Application::handleException(sender, std::current_exception());
    }
}

Component::Component(QObject* owner) : Persistent(nullptr)
{
    liveComponents().insert(this);
    if (auto* o = qobject_cast<Component*>(owner))
        o->insertComponent(this);
    else if (owner)
        setParent(owner);
}

Component::~Component()
{
    m_destroying = true;
    liveComponents().erase(this);
    for (auto it = m_freeNotifies.rbegin(); it != m_freeNotifies.rend(); ++it)
        if (Component* c = it->data(); c && c != this)
            c->notification(this, Operation::Remove);
    m_freeNotifies.clear();
    destroyComponents();
    // Listeners still see the owner.
    const auto listeners = notifiers();
    for (ComponentNotifier* n : listeners)
        if (std::find(notifiers().begin(), notifiers().end(), n) != notifiers().end())
            n->componentDestroyed(this);
    if (m_owner)
        m_owner->removeComponent(this);
    if (m_handle)
        releaseHandle(m_handle);
}

void Component::free()
{
    if (m_preparing)
        return;
    QPointer<Component> self(this);
    prepareDestruction();
    delete self.data();
}

void Component::prepareDestruction()
{
    if (m_prepared)
        return;
    m_prepared = true;
    m_destroying = true;
    m_preparing = true;
    QPointer<Component> self(this);
    try {
        beforeDestruction();
    } catch (...) {
        // Freeing goes on; what failed goes to the application's handler.
        Application::handleException(self.data(), std::current_exception());
    }
    if (self)
        m_preparing = false;
}

void freeObject(QObject* object)
{
    if (auto* c = qobject_cast<Component*>(object))
        c->free();
    else
        delete object;
}

void Component::validateName(const QString& name) const
{
    if (name.isEmpty())
        return;
    if (!isValidIdent(name))
        throw rtti::Error(QStringLiteral("'%1' is not a valid component name").arg(name));
    if (m_owner) {
        Component* other = m_owner->findComponent(name);
        if (other && other != this)
            throw rtti::Error(QStringLiteral("A component named %1 already exists").arg(name));
    }
}

void Component::setName(const QString& name)
{
    const QString old = objectName();
    if (old == name)
        return;
    validateName(name);
    if (m_owner) {
        if (!old.isEmpty())
            m_owner->m_byName.remove(old.toCaseFolded());
        if (!name.isEmpty())
            m_owner->m_byName.insert(name.toCaseFolded(), this);
    }
    setObjectName(name);
    if (!m_loading)
        nameChanged(old, name);
    const auto listeners = notifiers();
    for (ComponentNotifier* n : listeners)
        n->componentRenamed(this, old, name);
}

Component* Component::component(int index) const
{
    if (index < 0 || index >= componentCount())
        throw rtti::Error(QStringLiteral("List index out of bounds (%1)").arg(index));
    return m_components[size_t(index)];
}

int Component::componentIndex() const
{
    if (!m_owner)
        return -1;
    const auto& l = m_owner->m_components;
    const auto it = std::find(l.begin(), l.end(), this);
    return it == l.end() ? -1 : int(it - l.begin());
}

void Component::setComponentIndex(int index)
{
    if (!m_owner)
        return;
    auto& l = m_owner->m_components;
    const auto it = std::find(l.begin(), l.end(), this);
    if (it == l.end())
        return;
    l.erase(it);
    index = std::clamp(index, 0, int(l.size()));
    l.insert(l.begin() + index, this);
}

Component* Component::findComponent(const QString& name) const
{
    if (name.isEmpty() || m_byName.isEmpty())
        return nullptr;
    return m_byName.value(name.toCaseFolded());
}

void Component::insertComponent(Component* c)
{
    if (!c || c == this || c->m_owner == this)
        return;
    if (!c->objectName().isEmpty()) {
        Component* other = findComponent(c->objectName());
        if (other)
            throw rtti::Error(QStringLiteral("A component named %1 already exists").arg(c->objectName()));
    }
    if (c->m_owner)
        c->m_owner->removeComponent(c);
    c->m_owner = this;
    c->setParent(this);
    m_components.push_back(c);
    if (!c->objectName().isEmpty())
        m_byName.insert(c->objectName().toCaseFolded(), c);
    if (m_designing)
        c->setDesigning(true);
    notification(c, Operation::Insert);
}

void Component::removeComponent(Component* c)
{
    if (!c || c->m_owner != this)
        return;
    m_components.erase(std::remove(m_components.begin(), m_components.end(), c), m_components.end());
    if (!c->objectName().isEmpty())
        m_byName.remove(c->objectName().toCaseFolded());
    c->m_owner = nullptr;
    if (c->parent() == this)
        c->setParent(nullptr);
    if (!m_destroying)
        notification(c, Operation::Remove);
}

void Component::destroyComponents()
{
    while (!m_components.empty()) {
        Component* c = m_components.back();
        QPointer<Component> alive(c);
        c->prepareDestruction();
        if (alive && alive->m_preparing)
            removeComponent(c); // in its close step further up: whoever runs that frees it
        else if (alive)
            delete c; // removes itself from m_components
        if (!m_components.empty() && m_components.back() == c)
            m_components.pop_back();
    }
}

void Component::freeNotification(Component* other)
{
    if (!other || other == this)
        return;
    for (const auto& p : m_freeNotifies)
        if (p == other)
            return;
    m_freeNotifies.emplace_back(other);
    other->freeNotification(this); // both ways, as the class library does
}

void Component::removeFreeNotification(Component* other)
{
    m_freeNotifies.erase(std::remove_if(m_freeNotifies.begin(), m_freeNotifies.end(),
                                        [other](const QPointer<Component>& p) { return p.isNull() || p == other; }),
                         m_freeNotifies.end());
}

void Component::notification(Component* component, Operation operation)
{
    if (operation == Operation::Remove)
        removeFreeNotification(component);
}

void Component::setDesigning(bool on)
{
    m_designing = on;
    for (Component* c : m_components)
        c->setDesigning(on);
}

void Component::insertStreamChild(Component* child) { Q_UNUSED(child); }

bool Component::handleMessage(MessageEvent& message)
{
    Q_UNUSED(message);
    return false;
}

int Component::handle()
{
    if (!m_handle)
        m_handle = allocateHandle(this);
    return m_handle;
}

bool Component::event(QEvent* e)
{
    if (e->type() == QEvent::DeferredDelete) {
        // deleteLater (Form::release): the close step first, while the object is whole.
        if (m_preparing)
            return true;
        prepareDestruction();
    }
    if (e->type() == MessageEvent::type()) {
        auto* m = static_cast<MessageEvent*>(e);
        guarded(this, [&] { m->handled = handleMessage(*m); });
        return true;
    }
    return Persistent::event(e);
}

} // namespace vmo::vcl
