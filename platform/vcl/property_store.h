#pragma once
// The grid suite's property store (cxPropertiesStore): a list of components with the
// names of properties to keep. It is kept inert here: forms store and read its list, scripts
// read and change it, and StoreTo/RestoreFrom do nothing (settings are kept by the forms'
// own OnStoreSetting and OnRestoreSetting handlers).

#include "platform/vcl/component.h"
#include "platform/vcl/persistent.h"
#include "platform/vcl/strings.h"

#include <QPointer>

namespace vmo::vcl {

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
    void storeTo() { }
    void restoreFrom() { }

private:
    Collection* m_components;
    QString m_storageName;
    bool m_active = true;
};

} // namespace vmo::vcl
