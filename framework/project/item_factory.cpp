/*
 * Registers the kinds of project items, builds items from them and delivers deferred item
 * messages. A factory holds the values that CreateItem copies into a new item; the manager owns
 * the factories, lists the root kinds a second time and reports arrivals and removals to the shell
 * hooks. Releases are posted to a hidden window and carried out when the message arrives. One
 * manager serves the process: InitKXItems or the first ProjectItemManager call creates it, and
 * DoneKXItems takes it down.
 */
#include "framework/project/item_factory.h"

#include "framework/project/debug_info.h"
#include "framework/project/item_kinds.h"
#include "framework/project/projects.h"

#include "platform/vcl/binding_types.h"
#include "platform/vcl/messages.h"

#include <QCoreApplication>

namespace vmo::kx {

std::function<void(TItemFactory*)> ShellRegisterFactory;
std::function<void(TItemFactory*)> ShellUnregisterFactory;

// ---- TItemFactory ----

TItemFactory::~TItemFactory() = default;

std::unique_ptr<TProjectItem> TItemFactory::CreateItem()
{
    std::unique_ptr<TProjectItem> item = ItemClass.create();
    // Runs before the assignments below, so the kind's values win over whatever it puts into the
    // same fields. The caption is only a start value: MoveTo and CreateNew replace it with the
    // element's name.
    item->Initialize();
    item->Factory = this;
    item->ClassID = ClassID;
    item->Options = Options;
    item->Contents = Contents;
    item->VCLClass = VCLClass;
    item->ImageIndex = ImageIndex;
    item->Caption = Caption;
    return item;
}

// The base answer accepts every kind, so this check does not stop MoveTo from replacing an
// existing element of another kind.
bool TItemFactory::CanCreate(const Guid& classId)
{
    Q_UNUSED(classId);
    return true;
}

namespace {

TMemberList membersOf(const QString& cls, const QString& stopClass)
{
    TMemberList list;
    if (!cls.isEmpty()) {
        GetPropList(cls, stopClass, list);
        GetMethodList(cls, stopClass, list);
    }
    return list;
}

} // namespace

const TMemberList& TItemFactory::ItemMembers()
{
    // Built on the first call and kept for the factory's life, so a later change of ItemClass
    // would not show in the list.
    if (!m_itemMembers)
        m_itemMembers = membersOf(ItemClass.name, QStringLiteral("TProjectItem"));
    return *m_itemMembers;
}

const TMemberList& TItemFactory::VCLMembers()
{
    // A kind without a VCLClass gets an empty list, which is cached like a filled one.
    if (!m_vclMembers)
        m_vclMembers = membersOf(VCLClass, QStringLiteral("TComponent"));
    return *m_vclMembers;
}

int TItemFactory::GetIndex() const
{
    return ProjectItemManager().indexOf(this);
}

// ---- the hidden window ----

// Receives the posted releases. It is a component so that the handle table finds it and
// exceptions of a release go to the application's exception handler.
class TItemClassManager::Window : public vcl::Component {
public:
    Window()
    {
        setObjectName(QStringLiteral("KX Manager"));
    }

protected:
    // handleRelease clears the message's pending bit before acting, so the same message can be
    // posted again while this one is being handled.
    bool handleMessage(vcl::MessageEvent& message) override
    {
        message.result = 0;
        switch (message.msg) {
        case KXItemRelease:
        case KXItemDestroy:
        case KXItemReleaseScripter:
            // The item may be gone since the message was posted: its id then finds nothing.
            if (TProjectItem* item = TProjectItem::FromId(int(message.lParam)))
                item->handleRelease(message.msg);
            return true;
        default:
            return false;
        }
    }
};

// ---- TItemClassManager ----

TItemClassManager::TItemClassManager()
    : m_window(std::make_unique<Window>())
{
}

TItemClassManager::~TItemClassManager()
{
    // Emptied through removeAt and not left to the vector, so that the shell hook sees each
    // factory while it still exists.
    while (!m_factories.empty())
        removeAt(m_factories.size() - 1);
}

TItemFactory* TItemClassManager::RegisterFactory(const TItemFactoryClass& factoryClass, const Guid& classId,
    const TItemClass& itemClass, const QString& caption, const QString& pluralCaption, TItemOptions options,
    TItemContents contents, const QString& vclClass, const QString& ext, const QString& defaultName, const QString& key,
    rtti::ModuleId module)
{
    // An empty factoryClass gives a plain TItemFactory. The fields are filled before GetIsRoot and
    // the shell hook look at the factory, and the returned pointer stays owned by the manager.
    std::unique_ptr<TItemFactory> f = factoryClass ? factoryClass() : std::make_unique<TItemFactory>();
    f->ClassID = classId;
    f->ItemClass = itemClass;
    f->Caption = caption;
    f->PluralCaption = pluralCaption;
    f->Options = options;
    f->Contents = contents;
    f->VCLClass = vclClass;
    f->Ext = ext;
    f->DefaultName = defaultName;
    f->Key = key;
    f->Module = module;
    TItemFactory* raw = f.get();
    m_factories.push_back(std::move(f));
    if (raw->GetIsRoot())
        m_rootFactories.push_back(raw);
    if (ShellRegisterFactory)
        ShellRegisterFactory(raw);
    return raw;
}

// Announces factories that were registered before the hook was set; RegisterFactory reports only
// at the moment of registration.
void TItemClassManager::RegisterInShell()
{
    if (!ShellRegisterFactory)
        return;
    for (const auto& f : m_factories)
        ShellRegisterFactory(f.get());
}

void TItemClassManager::removeAt(size_t index)
{
    TItemFactory* f = m_factories[index].get();
    if (ShellUnregisterFactory)
        ShellUnregisterFactory(f);
    // The hook and the root list come before the erase below, which deletes the factory; a root
    // entry left behind would dangle.
    std::erase(m_rootFactories, f);
    m_factories.erase(m_factories.begin() + qsizetype(index));
}

// Removes the first match only, so a second factory with the same class id stays and is then the
// one GetItemFactory finds.
void TItemClassManager::UnregisterFactory(const Guid& classId)
{
    for (size_t i = 0; i < m_factories.size(); ++i)
        if (m_factories[i]->ClassID == classId) {
            removeAt(i);
            return;
        }
}

void TItemClassManager::UnregisterModuleFactories(rtti::ModuleId module)
{
    // Walks downwards because removeAt closes the gap: after removing index 3 of 5, the old index
    // 4 moves to 3 and has already been checked.
    for (size_t i = m_factories.size(); i-- > 0;)
        if (m_factories[i]->Module == module)
            removeAt(i);
}

TItemFactory* TItemClassManager::GetFactory(int index) const
{
    return index >= 0 && index < GetFactoryCount() ? m_factories[size_t(index)].get() : nullptr;
}

TItemFactory* TItemClassManager::GetRootFactory(int index) const
{
    return index >= 0 && index < GetRootFactoryCount() ? m_rootFactories[size_t(index)] : nullptr;
}

int TItemClassManager::indexOf(const TItemFactory* factory) const
{
    for (size_t i = 0; i < m_factories.size(); ++i)
        if (m_factories[i].get() == factory)
            return int(i);
    return -1;
}

TItemFactory* TItemClassManager::GetItemFactory(const Guid& classId) const
{
    for (const auto& f : m_factories)
        if (f->ClassID == classId)
            return f.get();
    return nullptr;
}

// Takes the extension with or without its dot: ".vlap" becomes "vlap", then "ZVAP", which is
// compared with each Ext regardless of case. An empty text or a lone dot gives null, so it cannot
// match a kind that has no extension.
TItemFactory* TItemClassManager::FactoryByExt(const QString& ext) const
{
    QString e = ext.startsWith(u'.') ? ext.mid(1) : ext;
    if (e.isEmpty())
        return nullptr;
    // This platform's names of the application and library files.
    if (e.compare(QLatin1String("vlap"), Qt::CaseInsensitive) == 0)
        e = QStringLiteral("ZVAP");
    else if (e.compare(QLatin1String("vlapl"), Qt::CaseInsensitive) == 0)
        e = QStringLiteral("ZVAPL");
    for (const auto& f : m_factories)
        if (f->Ext.compare(e, Qt::CaseInsensitive) == 0)
            return f.get();
    return nullptr;
}

bool TItemClassManager::postItemMessage(TProjectItem* item, unsigned msg)
{
    if (!item || msg < KXItemRelease || msg > KXItemReleaseScripter)
        return false;
    // One bit per message, counted from KXItemRelease, so different messages for an item can wait
    // side by side. handleRelease uses the same formula to clear it.
    const unsigned bit = 1u << (msg - KXItemRelease);
    if (item->m_pendingMessages & bit)
        return true; // handled once, when the message already queued arrives
    if (!vcl::PostMessage(m_window->handle(), msg, 0, item->itemId()))
        return false;
    // Set only after the post succeeded; otherwise a failed post would make later ones look
    // already queued.
    item->m_pendingMessages |= bit;
    return true;
}

int TItemClassManager::windowHandle() const
{
    return m_window->handle();
}

// ---- unit start and end ----

namespace {
TItemClassManager* g_manager = nullptr;
bool g_initialising = false;

rtti::ModuleId stdModule()
{
    return rtti::Registry::instance().moduleId(QStringLiteral("vmo_Std"));
}
} // namespace

void InitKXItems()
{
    if (g_manager || g_initialising)
        return;
    // Covers the stretch before g_manager is assigned, so that a nested call returns instead of
    // building a second manager.
    g_initialising = true;
    Projects();
    vcl::registerComponentClasses();
    registerDebugInfoClasses();
    // Assigned before the standard kinds are registered, so ProjectItemManager already finds the
    // manager during registration.
    g_manager = new TItemClassManager();
    RegisterStdItemKinds(*g_manager, stdModule());
    g_initialising = false;
}

void DoneKXItems()
{
    if (!g_manager)
        return;
    // Projects close first because their items point at factories and Unload may post through the
    // manager. Once g_manager is null, such a call would build a new one.
    CloseProjects();
    g_manager->UnregisterModuleFactories(stdModule());
    delete g_manager;
    g_manager = nullptr;
    FreeProjects();
}

TItemClassManager& ProjectItemManager()
{
    if (!g_manager)
        InitKXItems();
    return *g_manager;
}

} // namespace vmo::kx
