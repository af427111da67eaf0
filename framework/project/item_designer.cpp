/*
 * Keeps the component being designed and the modules its references may name, and derives unused
 * component names from them and the screen. Components are held by weak pointers, so destroyed
 * ones read as null and are skipped by the lookups. The process-wide designer host and the access
 * to the widget application live here too.
 */
#include "framework/project/item_designer.h"

#include "platform/script/debug/agent.h"
#include "platform/vcl/application.h"
#include "platform/vcl/form.h"

#include <QApplication>

namespace vmo::kx {

TScriptDesigner::TScriptDesigner() = default;
TScriptDesigner::~TScriptDesigner()
{
    // The debug agent knows documents by their scripter: never by one that is gone.
    dbg::Agent& agent = dbg::Agent::instance();
    // The destructor body runs before the members are destroyed, so the scripter whose address is
    // passed still exists during this call.
    if (agent.enabled())
        agent.documentStopped(&m_scripter);
}

void TScriptDesigner::SetDesignedComponent(vcl::Component* component)
{
    m_designed = component;
}

// Null, the designed component itself and modules already listed are ignored, so each live module
// appears once.
void TScriptDesigner::AddUsedModule(vcl::Component* module)
{
    if (!module || module == m_designed.data())
        return;
    for (const auto& m : m_usedModules)
        if (m.data() == module)
            return;
    m_usedModules.emplace_back(module);
}

std::vector<vcl::Component*> TScriptDesigner::usedModules() const
{
    std::vector<vcl::Component*> out;
    for (const auto& m : m_usedModules)
        if (m)
            out.push_back(m.data());
    return out;
}

vcl::Component* TScriptDesigner::findUsedModule(const QString& name) const
{
    for (const auto& m : m_usedModules)
        if (m && m->name().compare(name, Qt::CaseInsensitive) == 0)
            return m.data();
    return nullptr;
}

// Keeps ASCII letters, underscores and non-leading digits, strips trailing digits, then counts up
// from 1. "2nd_Form-12" becomes "nd_Form12", then "nd_Form", and the first candidate is
// "nd_Form1"; if that is taken, "nd_Form2" follows. A base with nothing usable, such as one wholly
// in Cyrillic, falls back to "Form".
QString TScriptDesigner::UniqueName(const QString& base) const
{
    QString stem;
    for (const QChar c : base)
        if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_' || (c >= u'0' && c <= u'9' && !stem.isEmpty()))
            stem += c;
    while (!stem.isEmpty() && stem.back().isDigit())
        stem.chop(1);
    if (stem.isEmpty())
        stem = QStringLiteral("Form");
    // Without a screen only the used modules can make a name taken.
    const auto taken = [this](const QString& name) {
        if (findUsedModule(name))
            return true;
        if (vcl::Screen* screen = vcl::Screen::current())
            return screen->findGlobalComponent(name) != nullptr;
        return false;
    };
    for (int i = 1;; ++i) {
        const QString candidate = stem + QString::number(i);
        if (!taken(candidate))
            return candidate;
    }
}

void TScriptDesigner::Changed()
{
    if (OnChange)
        OnChange();
}

ItemBoundComponent::~ItemBoundComponent() = default;
ItemDesignerHost::~ItemDesignerHost() = default;

HRESULT ItemDesignerHost::editProps(TProjectItem&)
{
    return E_NOTIMPL;
}

namespace {
// Not owned: whoever installs a host must keep it alive until it is replaced or removed with
// nullptr.
ItemDesignerHost* g_host = nullptr;
}

void setItemDesignerHost(ItemDesignerHost* host)
{
    g_host = host;
}

ItemDesignerHost* itemDesignerHost()
{
    return g_host;
}

vcl::Application* currentApplication()
{
    // The application object needs a widget application; programs without one have none.
    return qobject_cast<QApplication*>(QCoreApplication::instance()) ? vcl::Application::instance() : nullptr;
}

} // namespace vmo::kx
