#pragma once
// Reaching the designed objects by what survives them: components by name below the
// designed root, properties by their path ("Font.Style", "DataController.DataSource"), and
// property values in a form that outlives the objects (references as names, string lists
// as lines, collections as component text). The designer's undo records these.

#include "platform/base/variant.h"
#include "platform/rtti/registry.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <exception>
#include <functional>

namespace vmo::vcl {
class Component;
}

namespace vmo::ide {

// A refused designer operation; the message is for the user.
class DesignError : public std::runtime_error {
public:
    explicit DesignError(const QString& message) : std::runtime_error(message.toStdString()), m_message(message) { }
    const QString& message() const { return m_message; }

private:
    QString m_message;
};

// The message of a refused or failed designer operation, as the user sees it.
QString errorMessage(std::exception_ptr e);

// Calls fn with every published object property of obj and the object it holds (null
// values and failing getters are skipped).
void forEachObjectProperty(QObject* obj, const std::function<void(const rtti::PropertyInfo*, QObject*)>& fn);

// The root itself for an empty name, else its component of that name; null when none.
vcl::Component* componentByName(vcl::Component* root, const QString& name);
// The name componentByName finds c by ("" for the root).
QString nameInRoot(vcl::Component* root, vcl::Component* c);

// A property or event below an object: the object that holds it and its entry.
struct PropertyRef {
    QObject* holder = nullptr;
    const rtti::PropertyInfo* property = nullptr;
    const rtti::EventInfo* event = nullptr;
    explicit operator bool() const { return holder && (property || event); }
};
// Follows the sub-objects of a dotted path; raises DesignError for an unknown name.
PropertyRef resolvePath(QObject* object, const QString& path);

// What a reference property names: the component's name, or "Module.Name" for a component
// of another form or data module; empty for nil.
using ModuleFinder = std::function<vcl::Component*(const QString& name)>;

struct StoredValue {
    enum Kind { Scalar, Lines, CollectionText, Reference };
    Kind kind = Scalar;
    Variant scalar;
    QStringList lines;
    QByteArray text;
    QString reference;
    bool operator==(const StoredValue& o) const;
};

// The property's value now; raises DesignError when it cannot be read.
StoredValue readValue(vcl::Component* root, const PropertyRef& ref);
// Sets the value; raises DesignError with the component's message when it refuses it.
void writeValue(vcl::Component* root, const PropertyRef& ref, const StoredValue& value, const ModuleFinder& findModule);

// The component a reference names, in root or (Module.Name) in a module findModule knows.
vcl::Component* resolveReference(vcl::Component* root, const QString& reference, const ModuleFinder& findModule);
QString referenceName(vcl::Component* root, QObject* target);

// A reference held by a component of the root (or one of its sub-objects), by path.
struct HeldReference {
    QString holder;   // component name in the root ("" the root)
    QString path;     // property path below it
    QString target;   // referenceName of the target
};
// Every reference to one of the targets held by a component of root that is not a target.
std::vector<HeldReference> referencesTo(vcl::Component* root, const std::vector<vcl::Component*>& targets);

// How the designer shows a value in one line (the inspector's cell).
QString displayText(const rtti::PropertyInfo& property, const StoredValue& value);

} // namespace vmo::ide
