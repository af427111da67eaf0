// The item tree: construction and destruction, paths and lookups, names, meta values and
// the notifier messages of the item's form.

#include "framework/project/project_item.h"

#include "framework/dialogs/item_props.h"

#include "framework/project/debug_info.h"
#include "framework/project/item_designer.h"
#include "framework/project/item_factory.h"
#include "framework/project/kx_app.h"
#include "framework/project/root_item.h"

#include "platform/rtti/dispatch.h"
#include "platform/script/frontend.h"
#include "platform/storage/cfb_entry.h"
#include "platform/vcl/application.h"
#include "platform/vcl/messages.h"

#include <QCoreApplication>

#include <algorithm>

namespace vmo::kx {

QString metaExistsText(const QString& name)
{
    return QCoreApplication::translate("vmo::kx::TProjectItem", "Параметр '%1' уже существует").arg(name);
}

namespace {

QString invalidMetaNameText(const QString& name)
{
    return QCoreApplication::translate("vmo::kx::TProjectItem", "Недопустимое имя параметра '%1'").arg(name);
}

// Positions: the integer kinds. Names: text, and numbers of other kinds as text.
enum class KeyKind { Position, Name, None };
KeyKind keyKind(const Variant& key)
{
    switch (key.kind()) {
    case Variant::Kind::Integer:
    case Variant::Kind::Int64:
        return KeyKind::Position;
    case Variant::Kind::String:
    case Variant::Kind::Double:
    case Variant::Kind::Currency:
    case Variant::Kind::Date:
    case Variant::Kind::Boolean:
        return KeyKind::Name;
    // A key of another kind matches nothing, so GetItems and GetMetaInfos return null for it.
    default:
        return KeyKind::None;
    }
}

// Values that do not fit a position become -1, which both callers reject. A plain cast could wrap:
// 4294967296 would turn into 0 and find the first element.
int keyPosition(const Variant& key)
{
    const int64_t v = key.toInt64();
    return v < 0 || v > INT32_MAX ? -1 : int(v);
}

} // namespace

// ---- construction ----

TProjectItem::TProjectItem()
    : BreakPoints(std::make_unique<TBreakPoints>())
    , DebugExpressions(std::make_unique<TDebugExpressions>())
{
}

// The order matters. The notifier is unregistered first, so that freeing the form does not call
// componentDestroyed on a half-destroyed item. The form goes next, then the children, then the
// meta values and the designer; the id is given back last and only if itemId() ever allocated one.
TProjectItem::~TProjectItem()
{
    if (m_notifierRegistered)
        vcl::UnregisterNotifier(this);
    m_notifierRegistered = false;
    // The form belongs to the item; it may be gone already (freed by its own close).
    if (vcl::Component* form = VCLObject.data(); form && !form->destroying())
        form->free();
    // Children go from last to first. Each is taken out of the list and loses its parent before it
    // is destroyed, so code running in its destructor finds neither itself among the siblings nor
    // a parent in destruction.
    while (!m_children.empty()) {
        std::unique_ptr<TProjectItem> child = std::move(m_children.back());
        m_children.pop_back();
        child->m_parent = nullptr;
    }
    m_metaInfos.clear();
    DebugNodes.clear();
    Designer.reset();
    if (m_id)
        vcl::releaseHandle(m_id);
}

// Resets the item's own fields only; children, meta values, Index and State stay. Clearing
// VCLObject drops the pointer without freeing the form, so a form that is still alive must be
// dealt with beforehand.
void TProjectItem::Initialize()
{
    Modified = false;
    Loaded = false;
    DebugLockCount = 0;
    Options = 0;
    Contents = 0;
    ImageIndex = -1;
    Name.clear();
    Caption.clear();
    ClassID = Guid {};
    VCLObject = nullptr;
    VCLClass.clear();
}

TProjectItem* TProjectItem::Child(int index) const
{
    return index >= 0 && index < GetItemCount() ? m_children[size_t(index)].get() : nullptr;
}

// The child must not be null. It goes to the end of the list and its Index field is not changed,
// so Index and GetIndex() may differ afterwards.
TProjectItem* TProjectItem::AppendChild(std::unique_ptr<TProjectItem> child)
{
    TProjectItem* raw = child.get();
    raw->m_parent = this;
    m_children.push_back(std::move(child));
    return raw;
}

TProjectItem* TProjectItem::NewChild(const Guid& kind, const QString& caption, const QString& name)
{
    TItemFactory* factory = ProjectItemManager().GetItemFactory(kind);
    if (!factory)
        return nullptr;
    std::unique_ptr<TProjectItem> item = factory->CreateItem();
    item->Caption = caption;
    item->Name = name;
    // The new item gets this item's hooks before it joins the tree. The caption is not checked
    // against the siblings here.
    item->copyHooksFrom(*this);
    return AppendChild(std::move(item));
}

// The item lives on only through the returned pointer: dropping the result destroys it. Something
// that is not a direct child gives null and changes nothing.
std::unique_ptr<TProjectItem> TProjectItem::TakeChild(TProjectItem* child)
{
    for (auto it = m_children.begin(); it != m_children.end(); ++it)
        if (it->get() == child) {
            std::unique_ptr<TProjectItem> out = std::move(*it);
            m_children.erase(it);
            out->m_parent = nullptr;
            return out;
        }
    return nullptr;
}

// Orders by the stored Index. The sort is stable, so children with equal values keep their order,
// and those still at the default -1 come before the numbered ones.
void TProjectItem::SortChildren()
{
    std::stable_sort(m_children.begin(), m_children.end(),
        [](const std::unique_ptr<TProjectItem>& a, const std::unique_ptr<TProjectItem>& b) { return a->Index < b->Index; });
}

// ---- paths and lookups ----

QString TProjectItem::GetPath() const
{
    // The root's caption is left out of longer paths: for "Main" in "Forms" below the root "App"
    // the result is "Forms\Main", which GetItem on the root resolves again. Only the root itself
    // returns its own caption.
    if (!m_parent || !m_parent->m_parent)
        return Caption;
    return m_parent->GetPath() + u'\\' + Caption;
}

TProjectItem* TProjectItem::GetRoot()
{
    TProjectItem* item = this;
    while (item->m_parent)
        item = item->m_parent;
    return item;
}

TRootItem* TProjectItem::rootItem()
{
    // Null when the topmost item is no TRootItem, for example in a subtree that has been taken out
    // of its application.
    return qobject_cast<TRootItem*>(GetRoot());
}

bool TProjectItem::languageAvailable()
{
    if (!hasScript())
        return true;
    // The built-in languages must be registered before the lookup, or one of them might not be
    // found.
    script::registerBuiltinLanguages();
    return script::findLanguage(rootLanguage()) != nullptr;
}

QString itemErrorText(TProjectItem& item, HRESULT hr)
{
    if (hr == ITEM_E_LANGUAGE)
        return QStringLiteral("The script language '%1' of this application is not available here.").arg(item.rootLanguage());
    return hresultMessage(hr);
}

QString TProjectItem::rootLanguage()
{
    TRootItem* root = rootItem();
    // An item without a TRootItem above it gets the default too, so callers need no check of their
    // own.
    return root && !root->Language.isEmpty() ? root->Language : DefaultScript;
}

// Walks up from other, so the cost is its depth, not the size of this subtree. An item contains
// itself, and null is contained nowhere.
bool TProjectItem::Contains(const TProjectItem* other) const
{
    for (const TProjectItem* p = other; p; p = p->m_parent)
        if (p == this)
            return true;
    return false;
}

TProjectItem* TProjectItem::GetItems(const Variant& key) const
{
    switch (keyKind(key)) {
    case KeyKind::Position:
        return Child(keyPosition(key));
    case KeyKind::Name:
        return ItemByName(key.toString());
    case KeyKind::None:
        break;
    }
    return nullptr;
}

TProjectItem* TProjectItem::ItemByName(const QString& name) const
{
    for (const auto& c : m_children)
        if (c->Name == name)
            return c.get();
    return nullptr;
}

TProjectItem* TProjectItem::ChildByCaption(const QString& caption) const
{
    for (const auto& c : m_children)
        if (c->Caption.compare(caption, Qt::CaseInsensitive) == 0)
            return c.get();
    return nullptr;
}

namespace {

// Resolves one element and recurses with the rest. A child with that caption wins over the special
// words, which are tried again at each level, so "..\..\Main" climbs twice. They count only when a
// separator follows: a path of just ".." or "ROOT" looks for a child with that caption.
TProjectItem* resolvePath(TProjectItem* from, const QString& path)
{
    const qsizetype sep = path.indexOf(u'\\');
    if (sep < 0)
        return from->ChildByCaption(path);
    const QString first = path.left(sep);
    TProjectItem* start = from->ChildByCaption(first);
    if (!start) {
        if (first == QLatin1String("..") || first.compare(QLatin1String("PARENT"), Qt::CaseInsensitive) == 0)
            start = from->Parent(); // a root has none: nothing matches
        else if (first.compare(QLatin1String("ROOT"), Qt::CaseInsensitive) == 0)
            start = from->GetRoot();
    }
    return start ? resolvePath(start, path.mid(sep + 1)) : nullptr;
}

} // namespace

TProjectItem* TProjectItem::GetItem(const QString& path, bool newInstance)
{
    TProjectItem* result = resolvePath(this, path);
    if (!result)
        return nullptr;
    if (newInstance) {
        TProjectItem* instance = result->CreateNew();
        if (!instance)
            return nullptr;
        // Marks the instance as made for this request, in contrast to the stored item it was
        // created from.
        instance->FreeOnUnload = true;
        result = instance;
    }
    // An AutoLoad item is started on first access, but only inside a running application, so that
    // lookups at design time start nothing. The item is returned whatever Run gives back.
    if (result->AutoLoad && result->GetRoot()->State == isRunning && result->State != isRunning)
        result->Run();
    return result;
}

// The actual place among the siblings, found by a linear search, as opposed to the stored Index. A
// root has none and gives -1.
int TProjectItem::GetIndex() const
{
    if (!m_parent)
        return -1;
    const auto& list = m_parent->m_children;
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].get() == this)
            return int(i);
    return -1;
}

void TProjectItem::SetIndex(int newIndex)
{
    // A root has no siblings to move among, so just the stored number changes, with negatives
    // raised to 0.
    if (!m_parent) {
        Index = std::max(0, newIndex);
        return;
    }
    auto& list = m_parent->m_children;
    const int from = GetIndex();
    // Out-of-range targets are pulled to the nearest end. The target is the final position,
    // counted after the item was taken out: moving A in A, B, C, D to 2 leaves B, C, D, and
    // inserting at 2 gives B, C, A, D.
    newIndex = std::clamp(newIndex, 0, int(list.size()) - 1);
    std::unique_ptr<TProjectItem> self = std::move(list[size_t(from)]);
    list.erase(list.begin() + from);
    list.insert(list.begin() + newIndex, std::move(self));
    Index = newIndex;
}

void TProjectItem::SetParent(TProjectItem* newParent)
{
    // An item cannot go below itself; without a parent it would have no owner.
    if (!newParent || newParent == m_parent || Contains(newParent))
        return;
    // Between the two steps this local pointer is the item's only owner. An item without a parent
    // is held by someone else, so self stays null and nothing moves.
    std::unique_ptr<TProjectItem> self;
    if (m_parent)
        self = m_parent->TakeChild(this);
    if (self)
        newParent->AppendChild(std::move(self));
}

void TProjectItem::SetName(const QString& newName)
{
    // While the flag is set, the form's rename notification is ignored by componentRenamed. In the
    // other direction componentRenamed sets the flag before calling here, so the form is not
    // renamed a second time.
    if (!NameChanging && VCLObject) {
        // The form takes the name first: a name it refuses leaves both unchanged.
        NameChanging = true;
        try {
            VCLObject->setName(newName);
        } catch (...) {
            // The flag has to be reset on failure as well, or later renames would no longer reach
            // the form.
            NameChanging = false;
            throw;
        }
        NameChanging = false;
    }
    Name = newName;
    if (OnItemRename)
        OnItemRename(this);
}

// This item's own Modified does not count. A child that is not loaded is passed over together with
// everything below it.
bool TProjectItem::ChildrenChanged() const
{
    for (const auto& c : m_children)
        if (c->Loaded && (c->Modified || c->ChildrenChanged()))
            return true;
    return false;
}

// Surplus calls are ignored, so the count cannot fall below zero and cancel a later DebugLock.
void TProjectItem::DebugUnlock()
{
    if (DebugLockCount > 0)
        --DebugLockCount;
}

void TProjectItem::ClearModifiedTree()
{
    Modified = false;
    for (const auto& c : m_children)
        c->ClearModifiedTree();
}

// The id is allocated on first request and then kept until the destructor releases it; 0 means
// none yet.
int TProjectItem::itemId()
{
    if (!m_id)
        m_id = vcl::allocateHandle(this);
    return m_id;
}

TProjectItem* TProjectItem::FromId(int id)
{
    // The cast gives null when the id belongs to an object that is not a project item.
    return qobject_cast<TProjectItem*>(vcl::findHandle(id));
}

// ---- kinds: defaults of the slots ----

bool TProjectItem::CanCreateChild(const Guid& classId)
{
    Q_UNUSED(classId);
    return false;
}

bool TProjectItem::CanCreate(const Guid& classId)
{
    Q_UNUSED(classId);
    return true;
}

HRESULT TProjectItem::ShowDesigner()
{
    ItemDesignerHost* host = itemDesignerHost();
    // Without a designer host, as E_NOTIMPL tells the caller, there is nothing to show.
    return host ? host->showDesigner(*this) : E_NOTIMPL;
}

void TProjectItem::CloseDesigner()
{
    ItemDesignerHost* host = itemDesignerHost();
    if (!host)
        return;
    try {
        host->closeDesigner(*this);
    } catch (...) {
        // Closing the designer never stops a close.
    }
}

HRESULT TProjectItem::EditProps()
{
    if (ItemDesignerHost* host = itemDesignerHost()) {
        const HRESULT hr = host->editProps(*this);
        // Only E_NOTIMPL falls through to the built-in dialog; any other result of the host,
        // errors included, is final.
        if (hr != E_NOTIMPL)
            return hr;
    }
    return ShowItemProps(*this);
}

HRESULT TProjectItem::RunTest()
{
    return S_OK;
}

HRESULT TProjectItem::StopTest()
{
    return S_OK;
}

// ---- meta info ----

TMetaInfo* TProjectItem::GetMetaInfos(const Variant& key) const
{
    switch (keyKind(key)) {
    case KeyKind::Position: {
        const int i = keyPosition(key);
        return i >= 0 && i < GetMetaInfoCount() ? m_metaInfos[size_t(i)].get() : nullptr;
    }
    case KeyKind::Name:
        return MetaInfoByName(key.toString());
    case KeyKind::None:
        break;
    }
    return nullptr;
}

TMetaInfo* TProjectItem::MetaInfoByName(const QString& name) const
{
    for (const auto& m : m_metaInfos)
        if (m->Name().compare(name, Qt::CaseInsensitive) == 0)
            return m.get();
    return nullptr;
}

int TProjectItem::MetaInfoIndex(const TMetaInfo* info) const
{
    for (size_t i = 0; i < m_metaInfos.size(); ++i)
        if (m_metaInfos[i].get() == info)
            return int(i);
    return -1;
}

bool TProjectItem::IsMetaNameFree(const QString& name, const TMetaInfo* except) const
{
    // A meta value is stored in a stream of its own beside the item's other streams and the
    // children's storages, so a child captioned "Report" also blocks the name "REPORT".
    if (IsReservedStreamName(name) || ChildByCaption(name))
        return false;
    for (const auto& m : m_metaInfos)
        if (m.get() != except && m->Name().compare(name, Qt::CaseInsensitive) == 0)
            return false;
    return true;
}

namespace {
// A meta value's name is a line key of "METAINFO" and the name of its own stream.
bool isValidMetaName(const QString& name)
{
    // Line() joins name and description with "=", so a name "a=b" could not be told from the name
    // "a" with description "b". Names with blanks at either end are refused as well.
    return cfb::isValidNewName(name) && !name.contains(u'=') && name.trimmed() == name;
}
} // namespace

TMetaInfo* TProjectItem::AddValue(const QString& name, const QString& description, const Variant& value)
{
    // Both checks come before the list is touched, so an error leaves it as it was.
    if (!isValidMetaName(name))
        throw rtti::Error(invalidMetaNameText(name));
    if (!IsMetaNameFree(name, nullptr))
        throw rtti::Error(metaExistsText(name));
    m_metaInfos.push_back(std::make_unique<TMetaInfo>(this, name, description, value));
    // The pointer stays valid while the list grows, since the list holds pointers and not the
    // values; deleting or clearing ends it.
    return m_metaInfos.back().get();
}

void TProjectItem::DeleteValue(const Variant& key)
{
    // A key that matches nothing gives a null info, for which the index is -1, so the call does
    // nothing.
    const int i = MetaInfoIndex(GetMetaInfos(key));
    if (i >= 0)
        m_metaInfos.erase(m_metaInfos.begin() + i);
}

void TProjectItem::ClearMetaInfo()
{
    m_metaInfos.clear();
}

QStringList TProjectItem::MetaInfoLines() const
{
    QStringList lines;
    for (const auto& m : m_metaInfos)
        lines << m->Line();
    return lines;
}

// ---- TMetaInfo ----

TMetaInfo::TMetaInfo(TProjectItem* item, const QString& name, const QString& description, const Variant& value)
    : Value(value)
    , m_item(item)
    , m_name(name)
    , m_description(description)
{
}

void TMetaInfo::SetName(const QString& name)
{
    // The item's own value of that name counts too: setting a value's own name raises.
    if (!isValidMetaName(name))
        throw rtti::Error(invalidMetaNameText(name));
    // A value without an item has only the form of its name checked.
    if (m_item && !m_item->IsMetaNameFree(name, nullptr))
        throw rtti::Error(metaExistsText(name));
    m_name = name;
}

int TMetaInfo::GetIndex() const
{
    return m_item ? m_item->MetaInfoIndex(this) : -1;
}

QString TMetaInfo::Line() const
{
    // Only name and description go into the line, for example "Rate=Percent", or just "Rate"
    // without a description; Value is not part of it.
    return m_description.isEmpty() ? m_name : m_name + u'=' + m_description;
}

// ---- notifier messages of the item's form ----

void TProjectItem::componentRenamed(vcl::Component* component, const QString& oldName, const QString& newName)
{
    Q_UNUSED(oldName);
    // Other components' renames reach this notifier too and are passed over, as is the echo of a
    // rename that SetName itself started.
    if (component != VCLObject.data() || NameChanging)
        return;
    NameChanging = true;
    try {
        SetName(newName);
    } catch (...) {
        // The form already has its new name at this point, so the error is shown to the user
        // instead of being thrown back into the rename.
        NameChanging = false;
        vcl::Application::handleException(this, std::current_exception());
        return;
    }
    NameChanging = false;
}

void TProjectItem::componentDestroyed(vcl::Component* component)
{
    // An item that is not loaded has nothing to close, so the form's end is ignored then.
    if (component != VCLObject.data() || !Loaded)
        return;
    // Called from the form's destructor: nothing may escape from here.
    try {
        // The form going away by itself counts as closing the item. An exception leaving a
        // destructor would end the program, hence the catch of everything.
        ImplicitClose();
    } catch (...) {
        vcl::Application::handleException(this, std::current_exception());
    }
}

} // namespace vmo::kx
