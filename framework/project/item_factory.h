#pragma once
// Item kinds (KXItems): a TItemFactory names the item class, the form class, the kind's GUID
// (also the class id of the item's storage), options, contents, captions, extension and
// default script name. The single TItemClassManager lists the kinds, creates items for
// stored GUIDs, holds the five item hooks the development environment fills, and owns the
// hidden "KX Manager" object through which item releases are deferred.

#include "framework/project/item_types.h"
#include "framework/project/member_lists.h"

#include "platform/rtti/registry.h"
#include "platform/storage/guid.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vmo::kx {

class TItemClassManager;

// The class of an item kind: its script class name (for member lists and scripts) and how
// to make an object of it.
struct TItemClass {
    QString name;
    std::function<std::unique_ptr<TProjectItem>()> create;
    bool isRoot = false; // descends from TRootItem

    template <class T>
    static TItemClass of(const QString& name)
    {
        return { name, [] { return std::unique_ptr<TProjectItem>(new T()); }, T::IsRootClass };
    }
    explicit operator bool() const { return bool(create); }
};

class TItemFactory {
public:
    TItemFactory() = default;
    virtual ~TItemFactory();
    TItemFactory(const TItemFactory&) = delete;
    TItemFactory& operator=(const TItemFactory&) = delete;

    TItemClass ItemClass;
    Guid ClassID;
    QString Caption;
    QString PluralCaption;
    TItemOptions Options = 0;
    TItemContents Contents = 0;
    QString VCLClass; // registered component class of the form; empty for kinds without one
    rtti::ModuleId Module = 0;
    QString Key;
    QString DefaultName;
    int ImageIndex = -1;
    QString Ext;
    // The script members of the item class (up to TProjectItem) and of the component class
    // (up to TComponent), listed at the first call: programs that only run applications
    // never ask, and listing every kind's members was a third of the registration at start.
    const TMemberList& ItemMembers();
    const TMemberList& VCLMembers();

    // Slot 0: a new unloaded item of this kind.
    virtual std::unique_ptr<TProjectItem> CreateItem();
    // Slot 1: whether an item of this kind accepts one of the kind classId in its place.
    virtual bool CanCreate(const Guid& classId);

    int GetIndex() const; // position among all kinds, -1 when not registered
    bool GetIsRoot() const { return ItemClass.isRoot; }

private:
    std::optional<TMemberList> m_itemMembers;
    std::optional<TMemberList> m_vclMembers;
};

using TItemFactoryClass = std::function<std::unique_ptr<TItemFactory>()>;

// Procedure variables the development environment sets.
extern std::function<void(TItemFactory*)> ShellRegisterFactory;
extern std::function<void(TItemFactory*)> ShellUnregisterFactory;

// Messages of the deferred release; LParam is the item's id in the handle table.
enum : unsigned {
    KXItemRelease = 0x8001,         // a root: ImplicitClose; another item: InternalClose without asking
    KXItemDestroy = 0x8002,         // frees the item
    KXItemReleaseScripter = 0x8003, // frees the item's script designer
};

class TItemClassManager : public TItemHooks {
public:
    TItemClassManager();
    ~TItemClassManager();
    TItemClassManager(const TItemClassManager&) = delete;
    TItemClassManager& operator=(const TItemClassManager&) = delete;

    // Registers a kind (a GUID registered twice gives two entries; lookups find the first).
    TItemFactory* RegisterFactory(const TItemFactoryClass& factoryClass, const Guid& classId, const TItemClass& itemClass,
        const QString& caption, const QString& pluralCaption, TItemOptions options, TItemContents contents,
        const QString& vclClass, const QString& ext, const QString& defaultName, const QString& key, rtti::ModuleId module);
    void RegisterInShell();
    void UnregisterFactory(const Guid& classId);
    void UnregisterModuleFactories(rtti::ModuleId module);

    int GetFactoryCount() const { return int(m_factories.size()); }
    TItemFactory* GetFactory(int index) const;
    int GetRootFactoryCount() const { return int(m_rootFactories.size()); }
    TItemFactory* GetRootFactory(int index) const;
    int indexOf(const TItemFactory* factory) const;

    TItemFactory* GetItemFactory(const Guid& classId) const;
    // A leading "." is dropped; the first kind whose Ext equals the rest ignoring case. The
    // application and library extensions of this platform (".vlap", ".vlapl") name the same
    // kinds as the stored ones.
    TItemFactory* FactoryByExt(const QString& ext) const;

    // Posts a release message for the item, once per message while one is pending. False
    // when no event loop object could take it.
    bool postItemMessage(TProjectItem* item, unsigned msg);
    // The handle of the hidden window (for tests and hosts that post to it themselves).
    int windowHandle() const;

private:
    class Window;
    std::vector<std::unique_ptr<TItemFactory>> m_factories;
    std::vector<TItemFactory*> m_rootFactories;
    std::unique_ptr<Window> m_window;
    void removeAt(size_t index);
};

// The manager of the process (unit start of KXItems: Projects, the framework's
// registrations, the manager and the thirteen kinds); made on first use on the main thread.
TItemClassManager& ProjectItemManager();

// Unit start and end of KXItems. InitKXItems is idempotent; DoneKXItems closes every open
// application, unregisters this module's kinds and frees the manager and Projects.
void InitKXItems();
void DoneKXItems();

} // namespace vmo::kx
