#pragma once
// The component: a named object with an owner. The owner decides the lifetime (owned
// components are freed in reverse order of insertion) and the name scope (names are unique
// among the owner's components, ignoring case). References between components are QPointer
// so that a freed target reads as nil; free notifications tell interested components
// explicitly. A process-wide notifier reports renames and destructions to registered
// listeners (the form designer, the project model).

#include "platform/vcl/persistent.h"

#include <QHash>
#include <QList>
#include <QPoint>
#include <QPointer>

#include <vector>

namespace vmo::vcl {

class MessageEvent;

enum class Operation { Insert, Remove };

class Component : public Persistent {
    Q_OBJECT
public:
    // owner must be a Component or null.
    Q_INVOKABLE explicit Component(QObject* owner = nullptr);
    ~Component() override;

    QString name() const { return objectName(); }
    // Raises rtti::Error for a name that is not an identifier or that another component of
    // the same owner already has (ignoring case). The empty name is always allowed.
    void setName(const QString& name);

    Component* owner() const { return m_owner; }
    int componentCount() const { return int(m_components.size()); }
    Component* component(int index) const; // raises on a bad index
    const std::vector<Component*>& components() const { return m_components; }
    int componentIndex() const;
    // Moves the component to another place in its owner's list (the creation order, which
    // is also the order a form stream lists components in); the index is clamped.
    void setComponentIndex(int index);
    // The owned component of that name, ignoring case; null when none.
    Component* findComponent(const QString& name) const;
    // As findComponent, and null as well when the component is of another class.
    template <class T>
    T* comp(const QString& name) const
    {
        return qobject_cast<T*>(findComponent(name));
    }
    void insertComponent(Component* c);
    void removeComponent(Component* c);
    // Frees the owned components, last first.
    void destroyComponents();

    int tag() const { return m_tag; }
    void setTag(int t) { m_tag = t; }

    // `other` gets notification(this, Remove) when this component is freed.
    void freeNotification(Component* other);
    void removeFreeNotification(Component* other);

    // States.
    bool destroying() const { return m_destroying; }
    bool designing() const { return m_designing; }
    bool loading() const { return m_loading; }
    // Design state for this component and everything it owns.
    void setDesigning(bool on);
    void setLoading(bool on) { m_loading = on; }
    // Class-built components of a form (written as `inherited` deltas).
    bool isInherited() const { return m_inherited; }
    void setInherited(bool on) { m_inherited = on; }

    // Called after the name changed (not while loading a stream).
    virtual void nameChanged(const QString& oldName, const QString& newName)
    {
        Q_UNUSED(oldName);
        Q_UNUSED(newName);
    }
    // Called once a stream has been read and its references fixed up.
    virtual void loaded() { }
    // Frees the object (script Free, Release of controls): the close step, then delete.
    // Nothing happens while the object is in its close step already.
    void free();
    // The close step before the object is freed: sets the destroying state and calls
    // beforeDestruction() once, while the whole object (derived parts included) exists.
    // Every way of freeing a component here runs it first: free(), the owner freeing what it
    // owns, a deferred delete (Form::release), a script's Free, the project model unloading
    // an item's form. A plain delete runs it from the destructor, with only the base parts.
    void prepareDestruction();

    // The component a form stream nests this one in (visual parent, parent menu item);
    // null for the top level.
    virtual Component* streamParent() const { return nullptr; }
    // The component the form designer shows this one under (the stream parent; a field's
    // data set); null for those it shows on the designed root itself.
    virtual Component* designParent() const { return streamParent(); }
    // Where the form designer shows a component that is not a control (its icon), relative
    // to the designed root; the component text keeps it as Left and Top.
    QPoint designPosition() const { return m_designPosition; }
    void setDesignPosition(const QPoint& p) { m_designPosition = p; }
    // Takes a component read nested inside this one.
    virtual void insertStreamChild(Component* child);

    // Window messages (SendMessage/PostMessage); true when handled.
    virtual bool handleMessage(MessageEvent& message);
    // A handle in the process's handle table, allocated on first use.
    int handle();

protected:
    virtual void notification(Component* component, Operation operation);
    // The class's part of the close step: teardown that fires events or needs the derived
    // object. Overrides do their own part and then call the inherited one; members are
    // freed in the destructor, so handlers fired here still reach them.
    virtual void beforeDestruction() { }
    // Sets the destroying state; destructors of classes with their own teardown call it
    // first, so that what they trigger sees the state.
    void markDestroying() { m_destroying = true; }
    bool event(QEvent* e) override;

private:
    void validateName(const QString& name) const;

    QPointer<Component> m_owner;
    std::vector<Component*> m_components;
    QHash<QString, Component*> m_byName; // owned components by case-folded name
    QPoint m_designPosition;
    std::vector<QPointer<Component>> m_freeNotifies;
    int m_tag = 0;
    int m_handle = 0;
    bool m_destroying = false;
    bool m_prepared = false;  // the close step ran or runs
    bool m_preparing = false; // the close step runs now
    bool m_designing = false;
    bool m_loading = false;
    bool m_inherited = false;
};

// Listeners told about renames and destructions of every component (the form designer,
// the project model).
class ComponentNotifier {
public:
    virtual ~ComponentNotifier() = default;
    virtual void componentRenamed(Component* component, const QString& oldName, const QString& newName)
    {
        Q_UNUSED(component);
        Q_UNUSED(oldName);
        Q_UNUSED(newName);
    }
    virtual void componentDestroyed(Component* component) { Q_UNUSED(component); }
};

void RegisterNotifier(ComponentNotifier* listener);
void UnregisterNotifier(ComponentNotifier* listener);

// True for a valid component name (an identifier: letter or underscore, then letters,
// digits, underscores).
bool isValidIdent(const QString& name);

// Calls fn for every live component (in no particular order).
void forEachComponent(const std::function<void(Component*)>& fn);

// Frees a component through its close step (see Component::prepareDestruction); other
// objects are deleted.
void freeObject(QObject* object);

// Calls fn, handing any exception to the application's exception handler with sender.
// Every entry from the Qt event loop into handlers goes through here.
void guarded(QObject* sender, const std::function<void()>& fn);

} // namespace vmo::vcl
