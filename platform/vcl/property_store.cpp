/*
 * Saves and reloads chosen properties of a form's components. Both directions open one storage
 * through openTarget, then let forEachListed resolve each listed path to a live object and
 * property. Storing turns the value into text with valueText, writes it under the component's name
 * and the path, and flushes at the end; restoring reads the same pair and hands the text to
 * applyText. The two conversions must therefore stay mirror images, and renaming a component or
 * respelling a path cuts it off from the values kept earlier.
 */
#include "platform/vcl/property_store.h"

#include "platform/vcl/application.h"
#include "platform/vcl/stream/value_text.h"

#include "platform/base/ini_file.h"
#include "platform/base/registry.h"
#include "platform/rtti/dispatch.h"

#include <QDir>

#include <functional>
#include <optional>

namespace vmo::vcl {

// The list is made once and kept; setProperties copies into it, so a pointer from properties()
// stays the same.
PropertiesStoreComponent::PropertiesStoreComponent(QObject* collection) : CollectionItem(collection), m_properties(new Strings(this)) { }

PropertiesStore::PropertiesStore(QObject* owner)
    : Component(owner), m_components(new Collection(this, QStringLiteral("TcxPropertiesStoreComponent")))
{
}

// ---- where the values go

struct PropertyStorage {
    // Virtual because openTarget hands out the storage as a unique_ptr to this base.
    virtual ~PropertyStorage() = default;
    // An empty optional means nothing is stored, which differs from a stored empty text: the first
    // leaves the property alone, the second is applied.
    virtual std::optional<QString> read(const QString& section, const QString& key) = 0;
    virtual void write(const QString& section, const QString& key, const QString& value) = 0;
    // Does nothing by default, which suits RegistryStorage, where each write goes to the registry
    // object directly.
    virtual void flush() { }
};

namespace {

struct IniStorage final : PropertyStorage {
    // With autosave off, the values of one store pass gather in memory and flush writes them out
    // together.
    explicit IniStorage(const QString& file) : ini(file) { ini.setAutoSave(false); }
    std::optional<QString> read(const QString& section, const QString& key) override
    {
        // Asked first because ReadString alone could not tell a missing key from an empty value.
        if (!ini.ValueExists(section, key))
            return std::nullopt;
        return ini.ReadString(section, key);
    }
    void write(const QString& section, const QString& key, const QString& value) override { ini.WriteString(section, key, value); }
    void flush() override { ini.UpdateFile(); }
    IniFile ini;
};

struct RegistryStorage final : PropertyStorage {
    explicit RegistryStorage(const QString& key) : base(key) { }
    std::optional<QString> read(const QString& section, const QString& key) override
    {
        // A missing key and a missing value count alike as nothing stored; opening read-only keeps
        // a restore from creating keys.
        if (!reg.OpenKeyReadOnly(path(section)) || !reg.ValueExists(key))
            return std::nullopt;
        return reg.ReadString(key);
    }
    void write(const QString& section, const QString& key, const QString& value) override
    {
        // The true asks for the key to be created, as on the first store of a component.
        if (!reg.OpenKey(path(section), true))
            throw rtti::Error(QStringLiteral("Cannot create the registry key %1\\%2").arg(base, section));
        reg.WriteString(key, value);
    }
    // Absolute: a key left open would make a relative path count from it.
    QString path(const QString& section) const { return u'\\' + base + u'\\' + section; }
    Registry reg { HKEY_CURRENT_USER };
    QString base;
};

// The object holding the last part of a path ("Font.Size": the font) and that part's property.
QObject* propertyHolder(QObject* object, const QString& path, const rtti::PropertyInfo*& property)
{
    // "Font.Size" gives two parts: the first pass finds Font and steps into its object, the second
    // is the last part and returns the font with Size. A null sub-object ends the loop with no
    // result.
    const QStringList parts = path.split(u'.');
    property = nullptr;
    for (int i = 0; object && i < parts.size(); ++i) {
        const text::Member m = text::findMember(object, parts[i].trimmed());
        // A name that is unknown, or has no readable value, makes the whole path count as not
        // found.
        if (!m.property || !m.property->get)
            return nullptr;
        if (i == parts.size() - 1) {
            property = m.property;
            return object;
        }
        object = text::objectValue(m.property->get(object));
    }
    return nullptr;
}

std::optional<QString> valueText(QObject* holder, const rtti::PropertyInfo& p)
{
    // An empty optional result means the property is not kept, so storeTo writes nothing for it.
    const Variant v = p.get(holder);
    switch (p.type.kind) {
    case rtti::TypeKind::Object:
        if (auto* list = qobject_cast<Strings*>(text::objectValue(v)))
            return list->commaText();
        return std::nullopt;
    case rtti::TypeKind::Enum:
        if (const rtti::EnumInfo* e = rtti::Registry::instance().findEnum(p.type.name))
            return e->nameOf(v.toInt());
        return QString::number(v.toInt());
    case rtti::TypeKind::Boolean: return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case rtti::TypeKind::Double:
    case rtti::TypeKind::Currency:
    // Seventeen significant digits bring a double back exactly; 0.1 is written as
    // 0.10000000000000001.
    case rtti::TypeKind::DateTime: return QString::number(v.toDouble(), 'g', 17);
    case rtti::TypeKind::Method:
    case rtti::TypeKind::Void: return std::nullopt;
    default: return v.isNull() ? QString() : v.toString();
    }
}

void applyText(QObject* holder, const rtti::PropertyInfo& p, const QString& value)
{
    bool ok = true;
    Variant v;
    switch (p.type.kind) {
    case rtti::TypeKind::Object:
        // The existing list is filled in place and the property's setter is not called.
        if (auto* list = qobject_cast<Strings*>(text::objectValue(p.get(holder))))
            list->setCommaText(value);
        return;
    case rtti::TypeKind::Enum: {
        const rtti::EnumInfo* e = rtti::Registry::instance().findEnum(p.type.name);
        const int named = e ? e->valueOf(value.trimmed()) : -1;
        // Names win over numbers. With no matching name, "2" is taken as the value 2, while "abc"
        // clears ok and the property keeps its value.
        v = Variant(named >= 0 ? named : value.trimmed().toInt(&ok));
        break;
    }
    case rtti::TypeKind::Integer:
    case rtti::TypeKind::Set: v = Variant(value.trimmed().toInt(&ok)); break;
    case rtti::TypeKind::Int64: v = Variant(int64_t(value.trimmed().toLongLong(&ok))); break;
    // True in any letter case and 1 give true; other text gives false without clearing ok.
    case rtti::TypeKind::Boolean: v = Variant(value.trimmed().compare(QLatin1String("True"), Qt::CaseInsensitive) == 0 || value.trimmed() == QLatin1String("1")); break;
    case rtti::TypeKind::Double:
    case rtti::TypeKind::Currency: v = Variant(value.trimmed().toDouble(&ok)); break;
    case rtti::TypeKind::DateTime: v = Variant::fromDate(value.trimmed().toDouble(&ok)); break;
    default: v = Variant(value); break;
    }
    // Unreadable numbers and properties without a setter end here unchanged.
    if (ok && p.set)
        p.set(holder, v);
}

} // namespace

std::unique_ptr<PropertyStorage> PropertiesStore::openTarget() const
{
    // Tested before the name, so stream storage raises even when StorageName is blank.
    if (m_storageType == stStream)
        throw rtti::Error(QStringLiteral("%1: stream storage is not available on this platform").arg(name()));
    // The condition has to match the branches of storageDescription, since mid(5) relies on a text
    // starting with the five characters of the registry prefix.
    if (m_storageName.trimmed().isEmpty() || m_storageType == stRegistry)
        return std::make_unique<RegistryStorage>(storageDescription().mid(5)); // after "HKCU\"
    return std::make_unique<IniStorage>(storageDescription());
}

QString PropertiesStore::storageDescription() const
{
    QString name = m_storageName.trimmed();
    if (name.isEmpty()) {
        const Component* form = owner();
        const QString title = Application::instance()->title();
        // Passing both values to one arg call keeps a "%2" inside the title from being replaced.
        return QStringLiteral("HKCU\\Software\\Velmora\\%1\\%2").arg(title.isEmpty() ? QStringLiteral("Velmora") : title,
                                                                      form ? form->name() : QString());
    }
    if (m_storageType == stRegistry) {
        // Leading backslashes go, so "\Software\X" and "Software\X" name the same key.
        while (name.startsWith(u'\\'))
            name.remove(0, 1);
        return QStringLiteral("HKCU\\") + name;
    }
    // Qt paths use forward slashes: "conf\app.ini" under /home/u becomes /home/u/conf/app.ini.
    name.replace(u'\\', u'/');
    return QDir::cleanPath(QDir::current().absoluteFilePath(name));
}

namespace {

// Every listed property a listed component has: the component, the path as listed, the object
// holding the property (the component or a sub-object of it) and the property.
void forEachListed(Collection* components, const std::function<void(Component*, const QString&, QObject*, const rtti::PropertyInfo&)>& fn)
{
    for (int i = 0; i < components->count(); ++i) {
        auto* entry = qobject_cast<PropertiesStoreComponent*>(components->item(i));
        Component* c = entry ? entry->component() : nullptr;
        // Entries without a component are passed over, including those whose component was
        // destroyed, as QPointer then reads null.
        if (!c)
            continue;
        for (const QString& listed : entry->properties()->toStringList()) {
            const QString path = listed.trimmed();
            const rtti::PropertyInfo* p = nullptr;
            if (QObject* holder = propertyHolder(c, path, p); holder && p)
                fn(c, path, holder, *p);
        }
    }
}

} // namespace

void PropertiesStore::storeTo()
{
    if (designing())
        return;
    std::unique_ptr<PropertyStorage> target = openTarget();
    forEachListed(m_components, [&](Component* c, const QString& path, QObject* holder, const rtti::PropertyInfo& p) {
        if (const std::optional<QString> value = valueText(holder, p))
            target->write(c->name(), path, *value);
    });
    // Reached only when no write raised.
    target->flush();
}

void PropertiesStore::restoreFrom()
{
    if (designing())
        return;
    std::unique_ptr<PropertyStorage> target = openTarget();
    forEachListed(m_components, [&](Component* c, const QString& path, QObject* holder, const rtti::PropertyInfo& p) {
        const std::optional<QString> value = target->read(c->name(), path);
        // Leaves the lambda only; the next listed property is still tried.
        if (!value)
            return;
        try {
            applyText(holder, p, *value);
        } catch (const std::exception&) {
            // A value the property refuses (edited by hand, an older layout) is skipped.
        }
    });
}

void PropertiesStore::restoreActiveStores(Component* form)
{
    // Looks at the form's own component list without descending. An error from opening a storage
    // is not caught here, so it ends the loop before later stores.
    for (Component* c : form->components())
        if (auto* store = qobject_cast<PropertiesStore*>(c); store && store->active())
            store->restoreFrom();
}

void PropertiesStore::storeActiveStores(Component* form)
{
    for (Component* c : form->components())
        if (auto* store = qobject_cast<PropertiesStore*>(c); store && store->active())
            store->storeTo();
}

} // namespace vmo::vcl
