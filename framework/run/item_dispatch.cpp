// A project item as a script object: its own registered members, then its form's, then its
// running script's, then its children by name. Every name is looked up once and remembered
// with the source that answered it (a tagged member reference); each use checks that the
// source still holds the member and looks it up again when the form or script changed.

#include "framework/run/item_script.h"
#include "framework/project/project_item.h"

#include "platform/rtti/native_object.h"

#include <QHash>
#include <QPointer>

namespace vmo::kx {

namespace {

enum class Source : uint8_t { Item, Form, Script, Child };

class ItemDispatch : public rtti::Dispatch {
public:
    explicit ItemDispatch(TProjectItem* item) : m_item(item), m_key(item) { }
    ~ItemDispatch() override;

    QString className() const override
    {
        TProjectItem* item = m_item.data();
        return item ? rtti::NativeObject::of(item)->className() : QStringLiteral("TProjectItem");
    }
    QObject* qobject() const override { return m_item.data(); }
    bool isAlive() const override { return !m_item.isNull(); }
    QString description() const override
    {
        TProjectItem* item = m_item.data();
        return item ? className() + u' ' + item->GetPath() : QStringLiteral("(destroyed)");
    }

    bool lookup(const QString& name, rtti::MemberRef& ref) override
    {
        TProjectItem* item = alive();
        const QString key = name.toLower();
        if (const auto it = m_byName.constFind(key); it != m_byName.cend()) {
            // Known names keep their source while it still answers them.
            Entry& e = m_entries[size_t(*it)];
            rtti::MemberRef inner;
            if (resolveIn(item, e.source, name, inner)) {
                e.inner = inner;
                e.shape = shapeOf(item, e.source);
                ref = rtti::MemberRef { rtti::MemberKind::Custom, *it, nullptr };
                return true;
            }
        }
        for (Source source : { Source::Item, Source::Form, Source::Script, Source::Child }) {
            rtti::MemberRef inner;
            if (!resolveIn(item, source, name, inner))
                continue;
            int index;
            if (const auto it = m_byName.constFind(key); it != m_byName.cend()) {
                index = *it;
                m_entries[size_t(index)] = Entry { source, name, inner, shapeOf(item, source) };
            } else {
                index = int(m_entries.size());
                m_entries.push_back(Entry { source, name, inner, shapeOf(item, source) });
                m_byName.insert(key, index);
            }
            ref = rtti::MemberRef { rtti::MemberKind::Custom, index, nullptr };
            return true;
        }
        return false;
    }

    Variant get(const rtti::MemberRef& ref, rtti::CallArgs& args) override
    {
        TProjectItem* item = alive();
        if (ref.kind == rtti::MemberKind::IndexedProperty)
            return rtti::NativeObject::of(item)->get(ref, args);
        Entry& e = entry(ref);
        if (e.source == Source::Child)
            return childValue(item, e.name);
        rtti::Dispatch* d = current(item, e);
        return d->get(e.inner, args);
    }

    void set(const rtti::MemberRef& ref, rtti::CallArgs& args, const Variant& value) override
    {
        TProjectItem* item = alive();
        if (ref.kind == rtti::MemberKind::IndexedProperty) {
            rtti::NativeObject::of(item)->set(ref, args, value);
            return;
        }
        Entry& e = entry(ref);
        if (e.source == Source::Child)
            throw rtti::Error(QStringLiteral("Cannot assign to a read-only property"));
        current(item, e)->set(e.inner, args, value);
    }

    Variant call(const rtti::MemberRef& ref, rtti::CallArgs& args) override
    {
        TProjectItem* item = alive();
        if (ref.kind == rtti::MemberKind::IndexedProperty)
            return rtti::NativeObject::of(item)->call(ref, args);
        Entry& e = entry(ref);
        // A child's name gives the child whatever the call's arguments.
        if (e.source == Source::Child)
            return childValue(item, e.name);
        return current(item, e)->call(e.inner, args);
    }

    bool defaultMember(rtti::MemberRef& ref) override { return rtti::NativeObject::of(alive())->defaultMember(ref); }

    std::vector<rtti::MemberDescription> members() const override
    {
        TProjectItem* item = m_item.data();
        if (!item)
            return {};
        std::vector<rtti::MemberDescription> out = rtti::NativeObject::of(item)->members();
        for (const auto& c : item->Children())
            if (!c->Name.isEmpty())
                out.push_back({ c->Name, rtti::MemberKind::Field });
        return out;
    }

private:
    struct Entry {
        Source source;
        QString name;
        rtti::MemberRef inner;
        const void* shape = nullptr; // the shape of the object the inner reference was made for
    };

    TProjectItem* alive() const
    {
        TProjectItem* item = m_item.data();
        if (!item)
            throw rtti::Error(rtti::objectDestroyedText());
        return item;
    }

    Entry& entry(const rtti::MemberRef& ref)
    {
        if (ref.kind != rtti::MemberKind::Custom || ref.index < 0 || ref.index >= int(m_entries.size()))
            throw rtti::Error(QStringLiteral("Member is not readable"));
        return m_entries[size_t(ref.index)];
    }

    static rtti::Dispatch* sourceObject(TProjectItem* item, Source source, rtti::DispatchPtr& keep)
    {
        switch (source) {
        case Source::Item: keep = rtti::NativeObject::of(item); return keep.get();
        case Source::Form:
            if (!item->VCLObject)
                return nullptr;
            keep = rtti::NativeObject::of(item->VCLObject.data());
            return keep.get();
        case Source::Script: return rtti::dispatchOf(item->Script);
        case Source::Child: return nullptr;
        }
        return nullptr;
    }

    // References of a source stay good for every object of the same shape.
    static const void* shapeOf(TProjectItem* item, Source source)
    {
        rtti::DispatchPtr keep;
        rtti::Dispatch* d = sourceObject(item, source, keep);
        return d ? d->shapeKey() : nullptr;
    }

    static TProjectItem* childByName(TProjectItem* item, const QString& name)
    {
        if (TProjectItem* c = item->ItemByName(name))
            return c;
        for (const auto& c : item->Children())
            if (c->Name.compare(name, Qt::CaseInsensitive) == 0)
                return c.get();
        return nullptr;
    }

    static bool resolveIn(TProjectItem* item, Source source, const QString& name, rtti::MemberRef& inner)
    {
        // "Root", "Parent", "Debug", ... keep their meaning in the item's name space, where
        // the item's members are reached unqualified: a child of such a name does not hide them.
        if (source == Source::Child)
            return !isFixedName(name) && childByName(item, name) != nullptr;
        rtti::DispatchPtr keep;
        rtti::Dispatch* d = sourceObject(item, source, keep);
        if (!d || !d->isAlive())
            return false;
        // Components below the item are no members of it: the form answers for them.
        if (!d->lookup(name, inner))
            return false;
        return !(source == Source::Item && inner.kind == rtti::MemberKind::Field);
    }

    // The source object of an entry, looking the name up again when it changed.
    rtti::Dispatch* current(TProjectItem* item, Entry& e)
    {
        rtti::DispatchPtr keep;
        rtti::Dispatch* d = sourceObject(item, e.source, keep);
        if (!d)
            throw rtti::Error(QStringLiteral("Unknown name: %1").arg(e.name));
        if (d->shapeKey() != e.shape) {
            if (!d->lookup(e.name, e.inner))
                throw rtti::Error(QStringLiteral("Unknown name: %1").arg(e.name));
            e.shape = d->shapeKey();
        }
        m_keep = keep;
        return d;
    }

    static Variant childValue(TProjectItem* item, const QString& name)
    {
        TProjectItem* child = childByName(item, name);
        if (!child)
            throw rtti::Error(QStringLiteral("Unknown name: %1").arg(name));
        return itemVariant(child);
    }

    QPointer<TProjectItem> m_item;
    TProjectItem* m_key;
    std::vector<Entry> m_entries;
    QHash<QString, int> m_byName;
    rtti::DispatchPtr m_keep; // the wrapper used last stays alive for the call
};

QHash<TProjectItem*, std::weak_ptr<ItemDispatch>>& wrappers()
{
    static QHash<TProjectItem*, std::weak_ptr<ItemDispatch>> map;
    return map;
}

ItemDispatch::~ItemDispatch()
{
    auto it = wrappers().find(m_key);
    if (it != wrappers().end() && it->expired())
        wrappers().erase(it);
}

} // namespace

Variant itemVariant(TProjectItem* item)
{
    if (!item)
        return Variant();
    auto& map = wrappers();
    auto it = map.find(item);
    if (it != map.end())
        if (auto w = it->lock(); w && w->qobject() == item)
            return Variant(ObjectPtr(w));
    auto w = std::make_shared<ItemDispatch>(item);
    map.insert(item, w);
    return Variant(ObjectPtr(w));
}

TProjectItem* itemOf(const Variant& v)
{
    if (!v.isObject())
        return nullptr;
    const ObjectPtr o = v.toObject();
    return o ? qobject_cast<TProjectItem*>(o->qobject()) : nullptr;
}

} // namespace vmo::kx
