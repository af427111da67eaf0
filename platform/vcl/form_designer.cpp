/*
 * Builds a component from a stored stream, keeps it as the designed root, and writes that root
 * back to bytes, a device or a file. The list of used modules serves the name lookup made while a
 * stream is read. Root and modules are held through weak pointers, and notifier callbacks turn
 * renames and removals inside the designed form into OnChange.
 */
#include "platform/vcl/form_designer.h"

#include "platform/rtti/registry.h"

#include <QIODevice>

namespace vmo::vcl {

FormDesigner::FormDesigner(bool designing) : m_designing(designing) { RegisterNotifier(this); }

FormDesigner::~FormDesigner() { UnregisterNotifier(this); }

Component* FormDesigner::findModule(const QString& name) const
{
    // Entries of freed modules are null and skipped; case is ignored, and the first matching
    // module wins.
    for (const auto& m : m_used)
        if (m && m->name().compare(name, Qt::CaseInsensitive) == 0)
            return m;
    return nullptr;
}

Component* FormDesigner::CreateFromStream(QByteArrayView stream, const QString& className, QObject* owner)
{
    const rtti::ClassInfo* cls = rtti::Registry::instance().findClass(className);
    if (!cls || !cls->factory)
        throw StreamError(QStringLiteral("Class %1 not found").arg(className), 0);
    rtti::CallArgs none;
    QObject* o = cls->factory(owner, none);
    auto* root = qobject_cast<Component*>(o);
    if (!root) {
        delete o;
        throw StreamError(QStringLiteral("%1 is not a component class").arg(className), 0);
    }
    // Turns null if the root is freed during reading, so the catch block cannot delete it twice.
    QPointer<Component> guard(root);
    if (m_designing)
        root->setDesigning(true);
    if (!stream.isEmpty()) {
        ReadOptions options;
        options.findModule = [this](const QString& name) { return findModule(name); };
        try {
            readComponent(stream, root, options);
        } catch (...) {
            delete guard.data();
            throw;
        }
    }
    // Reached only after a successful read, so a failed load leaves the previous designed
    // component in place.
    SetDesignedComponent(root);
    return root;
}

QByteArray FormDesigner::SaveToBytes() const
{
    if (!m_root)
        throw rtti::Error(QStringLiteral("No designed component"));
    return writeComponent(m_root);
}

void FormDesigner::SaveToStream(QIODevice& device) const
{
    if (!m_root)
        throw rtti::Error(QStringLiteral("No designed component"));
    saveToStream(m_root, device);
}

void FormDesigner::SaveToFile(const QString& fileName) const
{
    if (!m_root)
        throw rtti::Error(QStringLiteral("No designed component"));
    saveToFile(m_root, fileName);
}

void FormDesigner::SetDesignedComponent(Component* root) { m_root = root; }

void FormDesigner::AddUsedModule(Component* module)
{
    if (!module || findModule(module->name()) == module)
        return;
    m_used.emplace_back(module);
}

void FormDesigner::RemoveUsedModule(Component* module)
{
    m_used.erase(std::remove_if(m_used.begin(), m_used.end(), [module](const QPointer<Component>& p) { return p.isNull() || p == module; }),
                 m_used.end());
}

QString FormDesigner::UniqueName(const QString& className) const
{
    QString base = className;
    // TButton gives Button, then Button1, or Button2 if Button1 is taken; a lone T is kept, as
    // stripping it would leave nothing.
    if (base.size() > 1 && (base[0] == u'T' || base[0] == u't'))
        base = base.mid(1);
    if (!isValidIdent(base))
        base = QStringLiteral("Component");
    for (int i = 1;; ++i) {
        const QString candidate = base + QString::number(i);
        if (!m_root || (!m_root->findComponent(candidate) && m_root->name().compare(candidate, Qt::CaseInsensitive) != 0))
            return candidate;
    }
}

void FormDesigner::modified()
{
    if (OnChange)
        OnChange();
}

bool FormDesigner::inDesignedForm(Component* c) const
{
    Component* root = m_root.data();
    return root && (c == root || c->owner() == root);
}

void FormDesigner::componentRenamed(Component* c, const QString&, const QString&)
{
    if (inDesignedForm(c))
        modified();
}

void FormDesigner::componentDestroyed(Component* c)
{
    // Removals that come with the root's own destruction are not edits. inDesignedForm must run
    // before m_root is dereferenced, since it is false without a root.
    if (c != m_root.data() && inDesignedForm(c) && !m_root->destroying())
        modified();
}

} // namespace vmo::vcl
