#include "platform/vcl/property_store.h"

namespace vmo::vcl {

PropertiesStoreComponent::PropertiesStoreComponent(QObject* collection) : CollectionItem(collection), m_properties(new Strings(this)) { }

PropertiesStore::PropertiesStore(QObject* owner)
    : Component(owner), m_components(new Collection(this, QStringLiteral("TcxPropertiesStoreComponent")))
{
}

} // namespace vmo::vcl
