#pragma once
// Editors a package offers the development environment for its components: a property
// editor for a property of a class (a list of values, or a dialog on the value) and
// component actions (the designer's context menu of a component). The object inspector and
// the designer look them up here, so packages need nothing of the development environment.
// Each entry carries the registering module (the registry's current one): unloading a
// package removes exactly its entries before its code goes.

#include "platform/rtti/registry.h"

#include <QObject>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

class QWidget;

namespace vmo::vcl {

struct PropertyEditor {
    // The values to choose from for the component; may raise (the inspector shows it).
    std::function<QStringList(QObject* component)> values;
    bool sortedValues = true;
    // A dialog on the current value: the new value, or nothing when cancelled. The
    // inspector writes a value that differs as one undo step.
    std::function<std::optional<QString>(QObject* component, const QString& current, QWidget* parent)> edit;
};

struct ComponentAction {
    QString caption;
    // Null: always enabled.
    std::function<bool(QObject* component)> enabled;
    // May raise; the designer shows the message.
    std::function<void(QObject* component, QWidget* parent)> execute;
    // Whether running it changes the component (the form becomes modified).
    bool modifies = false;
};

class DesignEditors : public QObject {
    Q_OBJECT
public:
    static DesignEditors& instance();

    // For the class and its descendants; a registration for the same class and property
    // replaces the earlier one.
    void registerPropertyEditor(const QString& className, const QString& property, PropertyEditor editor);
    void registerComponentAction(const QString& className, ComponentAction action);
    // Action classes the action-list editor offers as standard actions, under a category
    // (a class registered again keeps its first place).
    void registerActions(const QString& category, const QStringList& classNames);
    void unregisterModule(rtti::ModuleId module);

    // The editor registered for the nearest class of the object's chain; null when none.
    const PropertyEditor* propertyEditor(const QObject* object, const QString& property) const;
    // The actions of the object's classes, the most basic class's first.
    std::vector<const ComponentAction*> componentActions(const QObject* object) const;
    // The registered action classes: categories in registration order, each with its classes.
    std::vector<std::pair<QString, QStringList>> actionClasses() const;
    // The category an action class was registered under; empty when none.
    QString actionCategory(const QString& className) const;

signals:
    void changed();

private:
    DesignEditors() = default;
    struct PropertyEntry {
        QString className;
        QString property;
        PropertyEditor editor;
        rtti::ModuleId module;
    };
    struct ActionEntry {
        QString className;
        ComponentAction action;
        rtti::ModuleId module;
    };
    struct ActionClassEntry {
        QString category;
        QString className;
        rtti::ModuleId module;
    };
    std::vector<PropertyEntry> m_properties;
    std::vector<ActionEntry> m_actions;
    std::vector<ActionClassEntry> m_actionClasses;
};

// What a package's palette procedure calls.
void RegisterPropertyEditor(const QString& className, const QString& property, PropertyEditor editor);
void RegisterComponentAction(const QString& className, ComponentAction action);
void RegisterActions(const QString& category, const QStringList& classNames);

} // namespace vmo::vcl
