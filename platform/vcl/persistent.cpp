/*
 * Implements objects that are copied through their published properties, and ordered collections
 * of such objects. Persistent::assign walks the registry's property list and descends into
 * sub-objects, while Collection replaces its items and lets each new one assign itself from its
 * counterpart. A collection keeps its order in its own vector and is also the QObject parent of
 * its items, which is how an item finds it. Changes to a collection pass through notify, which
 * stays silent while an update is open.
 */
#include "platform/vcl/persistent.h"

#include "platform/vcl/component.h"

#include "platform/rtti/native_object.h"

#include <algorithm>

namespace vmo::vcl {

using rtti::Registry;

Persistent::Persistent(QObject* parent) : QObject(parent) { }

Persistent::~Persistent() = default;

QString Persistent::eventBinding(const QString& event) const
{
    for (const auto& e : m_events)
        if (e.first.compare(event, Qt::CaseInsensitive) == 0)
            return e.second;
    return QString();
}

void Persistent::setEventBinding(const QString& event, const QString& procedure)
{
    // The name is trimmed first, so one made only of spaces also removes the binding.
    const QString proc = procedure.trimmed();
    auto it = std::find_if(m_events.begin(), m_events.end(),
                           [&](const auto& e) { return e.first.compare(event, Qt::CaseInsensitive) == 0; });
    if (proc.isEmpty()) {
        if (it != m_events.end())
            m_events.erase(it);
        return;
    }
    if (it != m_events.end())
        it->second = proc;
    else
        m_events.emplace_back(event, proc);
}

QString Persistent::className() const
{
    if (const rtti::ClassInfo* c = Registry::instance().classOf(this))
        return c->name;
    const QString n = QString::fromLatin1(metaObject()->className());
    // For a class unknown to the registry the namespace is cut off: "vmo::vcl::Persistent" gives
    // "Persistent". Without a colon lastIndexOf returns -1 and the whole name is kept.
    return n.mid(n.lastIndexOf(u':') + 1);
}

void Persistent::assign(const Persistent* source)
{
    if (!source || source == this)
        return;
    Registry& r = Registry::instance();
    const rtti::ClassInfo* mine = r.classOf(this);
    const rtti::ClassInfo* theirs = r.classOf(source);
    // Both must have the very same registered class; a derived class does not match its base, and
    // an unregistered target is refused.
    if (!mine || mine != theirs)
        throw rtti::Error(QStringLiteral("Cannot assign a %1 to a %2").arg(source->className(), className()));
    // The getters take a non-const object, hence the cast.
    auto* src = const_cast<Persistent*>(source);
    for (const rtti::PropertyInfo* p : r.publishedProperties(mine)) {
        // Name identifies one object, so it is not copied; properties without a getter cannot be
        // read.
        if (!p->get || p->name.compare(QLatin1String("Name"), Qt::CaseInsensitive) == 0)
            continue;
        const Variant v = p->get(src);
        if (p->type.kind == rtti::TypeKind::Object && v.isObject()) {
            QObject* sv = v.toObject() ? v.toObject()->qobject() : nullptr;
            auto* sub = qobject_cast<Persistent*>(sv);
            // Sub-objects are copied by content, so that both owners keep their own. Components
            // are left out of this and go to the setter below as references.
            if (sub && !qobject_cast<Component*>(sv)) {
                const Variant d = p->get(this);
                auto* dst = qobject_cast<Persistent*>(d.toObject() ? d.toObject()->qobject() : nullptr);
                if (dst && dst != sub) {
                    dst->assign(sub);
                    continue;
                }
            }
        }
        if (p->set)
            p->set(this, v);
    }
    // This replaces the whole list, so bindings that only the target had are gone.
    m_events = source->m_events;
}

CollectionItem::CollectionItem(QObject* collection) : Persistent(collection) { }

Collection* CollectionItem::collection() const { return qobject_cast<Collection*>(parent()); }

int CollectionItem::index() const
{
    Collection* c = collection();
    if (!c)
        return -1;
    // The position is searched for at each call, so it cannot go stale when items move. An item
    // that is no longer in the list gets -1.
    const auto it = std::find(c->m_items.begin(), c->m_items.end(), this);
    return it == c->m_items.end() ? -1 : int(it - c->m_items.begin());
}

void CollectionItem::setIndex(int index)
{
    if (Collection* c = collection())
        c->move(this->index(), index);
}

QString CollectionItem::displayName() const { return className(); }

void CollectionItem::changed()
{
    if (Collection* c = collection())
        c->notify(this);
}

Collection::Collection(QObject* owner, const QString& itemClass) : Persistent(owner), m_itemClass(itemClass) { }

Collection::~Collection()
{
    // The handler is dropped first so that clear does not call out from a collection that is being
    // destroyed.
    onChanged = nullptr;
    clear();
}

CollectionItem* Collection::item(int index) const
{
    if (index < 0 || index >= count())
        throw rtti::Error(QStringLiteral("List index out of bounds (%1)").arg(index));
    return m_items[size_t(index)];
}

CollectionItem* Collection::add() { return insert(count()); }

CollectionItem* Collection::insert(int index)
{
    const rtti::ClassInfo* cls = Registry::instance().findClass(m_itemClass);
    if (!cls || !cls->factory)
        throw rtti::Error(QStringLiteral("Class %1 not found").arg(m_itemClass));
    rtti::CallArgs none;
    QObject* o = cls->factory(this, none);
    auto* it = qobject_cast<CollectionItem*>(o);
    // The registry may hold a class of another kind under this name; the object just made is then
    // deleted before the error is raised.
    if (!it) {
        delete o;
        throw rtti::Error(QStringLiteral("%1 is not a collection item class").arg(m_itemClass));
    }
    // Whatever parent the factory gave, the item must be a child of this collection, since
    // collection() looks at the parent.
    it->setParent(this);
    index = std::clamp(index, 0, count());
    m_items.insert(m_items.begin() + index, it);
    notify(nullptr);
    return it;
}

void Collection::remove(int index)
{
    CollectionItem* it = item(index);
    // The item leaves the list before it is deleted, so the list never holds a dangling pointer
    // while its destructor runs.
    m_items.erase(m_items.begin() + index);
    delete it;
    notify(nullptr);
}

void Collection::clear()
{
    if (m_items.empty())
        return;
    std::vector<CollectionItem*> items;
    // Swapping leaves the collection empty before the first item dies. Items are then deleted last
    // first.
    items.swap(m_items);
    for (auto it = items.rbegin(); it != items.rend(); ++it)
        delete *it;
    notify(nullptr);
}

void Collection::endUpdate()
{
    // One notice with null stands for everything since beginUpdate, and it is sent even if nothing
    // changed.
    if (m_updating > 0 && --m_updating == 0)
        notify(nullptr);
}

void Collection::move(int from, int to)
{
    if (from < 0 || from >= count())
        return;
    // The target is the position after removal: moving 0 to 2 in a, b, c first leaves b, c and
    // then gives b, c, a.
    to = std::clamp(to, 0, count() - 1);
    CollectionItem* it = m_items[size_t(from)];
    m_items.erase(m_items.begin() + from);
    m_items.insert(m_items.begin() + to, it);
    notify(nullptr);
}

void Collection::notify(CollectionItem* item)
{
    if (m_updating == 0 && onChanged)
        onChanged(item);
}

void Collection::assign(const Persistent* source)
{
    const auto* src = qobject_cast<const Collection*>(source);
    if (!src) {
        Persistent::assign(source);
        return;
    }
    if (src == this)
        return;
    // The update folds the clearing and each addition into one notice.
    beginUpdate();
    clear();
    for (CollectionItem* s : src->m_items)
        add()->assign(s);
    endUpdate();
}

} // namespace vmo::vcl
