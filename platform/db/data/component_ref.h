#pragma once
// A reference to another component, cleared when it goes (as QPointer), that can also be
// compared with a component in the middle of its destruction: free notifications arrive
// from the base class's destructor, where casting the pointer to the derived class would be
// undefined.

#include "platform/vcl/component.h"

#include <QPointer>

namespace vmo::db {

template <class T>
class ComponentRef {
public:
    ComponentRef() = default;
    ComponentRef& operator=(T* t)
    {
        m_ptr = t;
        return *this;
    }
    ComponentRef& operator=(std::nullptr_t)
    {
        m_ptr = nullptr;
        return *this;
    }
    // The component; only while it is whole (not from a notification of its destruction).
    T* data() const { return static_cast<T*>(m_ptr.data()); }
    T* operator->() const { return data(); }
    // The component as a component: safe also while it is being destroyed.
    vcl::Component* component() const { return m_ptr.data(); }
    explicit operator bool() const { return !m_ptr.isNull(); }
    bool is(const QObject* o) const { return o && static_cast<const QObject*>(m_ptr.data()) == o; }
    bool operator==(const T* t) const { return data() == t; }

private:
    QPointer<vcl::Component> m_ptr;
};

} // namespace vmo::db
