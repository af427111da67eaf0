/*
 * Keeps one process-wide store of property editors, component actions and standard action classes,
 * matched by class name without regard to case. Registration stamps each entry with the registry's
 * current module, and unregisterModule() removes entries by that stamp. Lookups for an object
 * first turn it into its chain of registered class names, then search the entries for each name.
 * The pointers they return lead into the vectors, so callers must not hold them across a later
 * registration or removal.
 */
#include "platform/vcl/design_editors.h"

#include <algorithm>

namespace vmo::vcl {

namespace {

bool sameName(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// The registered class names of the object, most derived first.
QStringList classChain(const QObject* object)
{
    QStringList out;
    // A null object has an empty chain, so both lookups find nothing for it.
    if (!object)
        return out;
    const rtti::Registry& r = rtti::Registry::instance();
    for (const rtti::ClassInfo* c : r.chain(object->metaObject()))
        out << c->name;
    return out;
}

} // namespace

DesignEditors& DesignEditors::instance()
{
    static DesignEditors editors;
    return editors;
}

void DesignEditors::registerPropertyEditor(const QString& className, const QString& property, PropertyEditor editor)
{
    // The new entry belongs to the module registering now, so unloading that module leaves the
    // pair without an editor; the replaced one does not come back.
    std::erase_if(m_properties, [&](const PropertyEntry& e) { return sameName(e.className, className) && sameName(e.property, property); });
    m_properties.push_back({ className, property, std::move(editor), rtti::Registry::instance().currentModule() });
    emit changed();
}

void DesignEditors::registerComponentAction(const QString& className, ComponentAction action)
{
    m_actions.push_back({ className, std::move(action), rtti::Registry::instance().currentModule() });
    emit changed();
}

void DesignEditors::registerActions(const QString& category, const QStringList& classNames)
{
    for (const QString& cls : classNames)
        if (actionCategory(cls).isEmpty())
            m_actionClasses.push_back({ category, cls, rtti::Registry::instance().currentModule() });
    emit changed();
}

void DesignEditors::unregisterModule(rtti::ModuleId module)
{
    // Comparing totals keeps listeners from being told about a module that had no entries.
    const size_t before = m_properties.size() + m_actions.size() + m_actionClasses.size();
    std::erase_if(m_properties, [module](const PropertyEntry& e) { return e.module == module; });
    std::erase_if(m_actions, [module](const ActionEntry& e) { return e.module == module; });
    std::erase_if(m_actionClasses, [module](const ActionClassEntry& e) { return e.module == module; });
    if (m_properties.size() + m_actions.size() + m_actionClasses.size() != before)
        emit changed();
}

std::vector<std::pair<QString, QStringList>> DesignEditors::actionClasses() const
{
    std::vector<std::pair<QString, QStringList>> out;
    for (const ActionClassEntry& e : m_actionClasses) {
        // Entries (A, x), (B, y), (A, z) come out as A with x and z, then B with y. Categories are
        // compared with case, unlike class names.
        auto it = std::find_if(out.begin(), out.end(), [&](const auto& c) { return c.first == e.category; });
        if (it == out.end())
            it = out.insert(out.end(), { e.category, {} });
        it->second << e.className;
    }
    return out;
}

QString DesignEditors::actionCategory(const QString& className) const
{
    for (const ActionClassEntry& e : m_actionClasses)
        if (sameName(e.className, className))
            return e.category;
    return QString();
}

const PropertyEditor* DesignEditors::propertyEditor(const QObject* object, const QString& property) const
{
    // The class loop is the outer one, so an editor for a nearer class wins over a base class's
    // editor registered earlier.
    for (const QString& cls : classChain(object))
        for (const PropertyEntry& e : m_properties)
            if (sameName(e.className, cls) && sameName(e.property, property))
                return &e.editor;
    return nullptr;
}

std::vector<const ComponentAction*> DesignEditors::componentActions(const QObject* object) const
{
    std::vector<const ComponentAction*> out;
    const QStringList chain = classChain(object);
    // The chain runs from the most derived class down, so it is walked backwards; within one class
    // the actions keep their registration order.
    for (auto cls = chain.rbegin(); cls != chain.rend(); ++cls)
        for (const ActionEntry& e : m_actions)
            if (sameName(e.className, *cls))
                out.push_back(&e.action);
    return out;
}

void RegisterPropertyEditor(const QString& className, const QString& property, PropertyEditor editor)
{
    DesignEditors::instance().registerPropertyEditor(className, property, std::move(editor));
}

void RegisterComponentAction(const QString& className, ComponentAction action)
{
    DesignEditors::instance().registerComponentAction(className, std::move(action));
}

void RegisterActions(const QString& category, const QStringList& classNames)
{
    DesignEditors::instance().registerActions(category, classNames);
}

} // namespace vmo::vcl
