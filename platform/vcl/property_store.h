#pragma once
// The grid suite's property store (cxPropertiesStore): a list of components with the names of
// properties to keep. StoreTo writes their values, RestoreFrom reads them back into the
// components; an active store does both by itself on its form's restore and store steps
// (the base form's OnRestoreSetting and OnStoreSetting). An inactive one (the templates'
// stores) keeps its list only, until a script calls StoreTo or RestoreFrom.
//
// Where the values go: with StorageType stIniFile and a StorageName, that INI file (one
// section per component, one key per property; a relative name counts from the current
// folder); with stRegistry, that key of the per-user registry file (one key per component);
// without a StorageName, the form's settings in the per-user registry file
// ("Software\Velmora\<application title>\<form name>"). stStream is not available here.
//
// A property path may name a sub-object's property ("Font.Size"); string lists are kept as
// their comma text; other object properties are not kept.

#include "platform/vcl/component.h"
#include "platform/vcl/persistent.h"
#include "platform/vcl/strings.h"

#include <QPointer>

#include <memory>

namespace vmo::vcl {

enum PropertiesStorageType { stIniFile, stRegistry, stStream };

struct PropertyStorage; // where a store's values go (property_store.cpp)

class PropertiesStoreComponent : public CollectionItem {
    Q_OBJECT
public:
    Q_INVOKABLE explicit PropertiesStoreComponent(QObject* collection = nullptr);
    Component* component() const { return m_component.data(); }
    void setComponent(Component* c) { m_component = c; }
    Strings* properties() const { return m_properties; }
    void setProperties(Strings* s) { m_properties->assign(s); }
    QString displayName() const override { return m_component ? m_component->name() : CollectionItem::displayName(); }

private:
    QPointer<Component> m_component;
    Strings* m_properties;
};

class PropertiesStore : public Component {
    Q_OBJECT
public:
    Q_INVOKABLE explicit PropertiesStore(QObject* owner = nullptr);
    bool active() const { return m_active; }
    void setActive(bool on) { m_active = on; }
    Collection* components() const { return m_components; }
    QString storageName() const { return m_storageName; }
    void setStorageName(const QString& s) { m_storageName = s; }
    int storageType() const { return m_storageType; }
    void setStorageType(int t) { m_storageType = t; }
    // Writes the listed properties; raises when the storage cannot be written.
    void storeTo();
    // Reads them back; values the storage does not hold leave their property as it is, and
    // a value a property refuses is skipped.
    void restoreFrom();
    // Where the values go, as a text for messages and tests ("<file>" or "HKCU\<key>").
    QString storageDescription() const;

    // The form's restore and store steps: every active store owned by the form.
    static void restoreActiveStores(Component* form);
    static void storeActiveStores(Component* form);

private:
    std::unique_ptr<PropertyStorage> openTarget() const;
    Collection* m_components;
    QString m_storageName;
    int m_storageType = stIniFile;
    bool m_active = true;
};

} // namespace vmo::vcl
