// The storage protocol of an item: opening, creating and unlocking storages, attribute
// streams, meta values, creating the children from the stored tree, sizes and times.

#include "framework/project/item_attributes.h"
#include "framework/project/item_factory.h"
#include "framework/project/item_operation.h"
#include "framework/project/package_list.h"
#include "framework/project/project_item.h"

#include "platform/storage/attribute_codec.h"

#include <QHash>

namespace vmo::kx {

namespace {

// IsReservedStreamName compares against this table without regard to case. Meta values with these
// names get no stream of their own, and CreateStorage refuses them as captions of new children, so
// a name missing here could let one of them take over the item's own data.
const char* const BaseStreamNames[] = { "Name", "AutoLoad", "Index", "SCRIPT", "RCDATA", "METAINFO", "BREAKPOINTS", "DEBUGEXPRESSIONS" };

// The default goes down to ReadValue as well, so a missing stream and a stored value that is no
// string end in the same result.
QString readText(TProjectItem& item, const QString& name, const QString& def)
{
    const Variant v = item.ReadValue(name, Variant(def));
    return v.isString() ? v.rawString() : def;
}

} // namespace

// Typed attribute reads: a stored value of another type (a foreign writer) gives the default.
bool readBoolAttr(TProjectItem& item, const QString& name, bool def)
{
    const Variant v = item.ReadValue(name, Variant(def));
    if (v.kind() == Variant::Kind::Boolean)
        return v.rawBool();
    // Integers count as flags: 0 is false, and 1 or -1 is true.
    if (v.kind() == Variant::Kind::Integer)
        return v.rawInt() != 0;
    return def;
}

int readIntAttr(TProjectItem& item, const QString& name, int def)
{
    const Variant v = item.ReadValue(name, Variant(def));
    if (v.kind() == Variant::Kind::Integer)
        return v.rawInt();
    // A stored Double is accepted when toInt can convert it; a VariantError is swallowed and the
    // default returned.
    if (v.kind() == Variant::Kind::Double) {
        try {
            return v.toInt();
        } catch (const VariantError&) {
        }
    }
    return def;
}

QString readTextAttr(TProjectItem& item, const QString& name, const QString& def)
{
    return readText(item, name, def);
}

bool TProjectItem::IsReservedStreamName(const QString& name) const
{
    for (const char* n : BaseStreamNames)
        if (name.compare(QLatin1String(n), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// ---- storages ----

HRESULT TProjectItem::OpenParentStorage()
{
    // Without a parent there is no enclosing storage to look the caption up in.
    if (!m_parent)
        return STG_E_PATHNOTFOUND;
    // OpenStorage comes back here for the parent, so the calls climb to the nearest ancestor
    // already open and then open each level on the way down.
    return m_parent->Storage ? S_OK : m_parent->OpenStorage();
}

HRESULT TProjectItem::OpenStorage()
{
    if (Storage)
        return S_OK;
    HRESULT hr = OpenParentStorage();
    if (Failed(hr))
        return hr;
    hr = m_parent->Storage->OpenStorage(Caption, StgReadWrite, Storage);
    // Only a refused read-write open is tried again read-only; other failures go to the caller.
    // Success therefore does not promise that a later WriteValue can write.
    if (hr == STG_E_ACCESSDENIED)
        hr = m_parent->Storage->OpenStorage(Caption, StgRead, Storage);
    return hr;
}

HRESULT TProjectItem::CreateStorage()
{
    const HRESULT hr = OpenParentStorage();
    if (Failed(hr))
        return hr;
    // A new item never takes the place of a sibling or of one of the parent's streams.
    if (m_parent->IsReservedStreamName(Caption) || m_parent->MetaInfoByName(Caption))
        return STG_E_FILEALREADYEXISTS;
    Storage.reset();
    // STGM_FAILIFTHERE turns an element already stored under this caption into an error instead of
    // replacing it, which also covers stored elements that have no child object in the tree.
    return m_parent->Storage->CreateStorage(Caption, StgReadWrite | stg::STGM_FAILIFTHERE, Storage);
}

// Works from the leaves up, because a nested storage commits into its parent and the parent's own
// commit has to come after that. A failure does not stop the walk: the remaining storages are
// still committed and released, and the first failure is the one returned.
HRESULT TProjectItem::ReleaseStorages()
{
    HRESULT first = S_OK;
    for (const auto& c : m_children)
        if (c->Storage) {
            const HRESULT hr = c->ReleaseStorages();
            if (Failed(hr) && Succeeded(first))
                first = hr;
        }
    if (Storage) {
        const HRESULT hr = Storage->Commit();
        if (Failed(hr) && Succeeded(first))
            first = hr;
        Storage.reset();
    }
    return first;
}

// Climbs through the parents after releasing this subtree. ReleaseStorages on each ancestor covers
// all its open children, so storages of siblings are closed too, and a Storage pointer must not be
// expected to survive this call anywhere along the path.
HRESULT TProjectItem::Unlock()
{
    HRESULT hr = ReleaseStorages();
    if (m_parent) {
        const HRESULT up = m_parent->Unlock();
        if (Succeeded(hr))
            hr = up;
    }
    return hr;
}

// ---- attribute streams ----

HRESULT TProjectItem::WriteValue(const QString& name, const Variant& value)
{
    ItemOperation op;
    HRESULT hr = Storage ? S_OK : OpenStorage();
    QByteArray bytes;
    if (Succeeded(hr))
        hr = stg::encodeAttribute(value, bytes);
    stg::StreamPtr stream;
    if (Succeeded(hr)) {
        // An existing stream is reused, and a new one is created only when it cannot be opened.
        hr = Storage->OpenStream(name, StgWrite, stream);
        if (Failed(hr))
            hr = Storage->CreateStream(name, StgWrite | stg::STGM_CREATE, stream);
    }
    if (Succeeded(hr))
        hr = stream->Seek(0, stg::STREAM_SEEK_SET, nullptr);
    if (Succeeded(hr))
        hr = stream->Write(bytes);
    // Cuts off what is left of a longer old value: writing 12 bytes over 40 would otherwise leave
    // 28 stale bytes for the next read to decode.
    if (Succeeded(hr))
        hr = stream->SetSize(uint64_t(bytes.size()));
    if (Succeeded(hr))
        hr = stream->Commit();
    return op.finish(hr);
}

void TProjectItem::ReadValue(const QString& name, const Variant& def, Variant& value)
{
    // A storage that cannot be opened raises through OleCheck, whereas a missing or unreadable
    // stream quietly gives the default.
    if (!Storage)
        OleCheck(OpenStorage());
    stg::StreamPtr stream;
    if (Failed(Storage->OpenStream(name, StgRead, stream))) {
        value = def;
        return;
    }
    QByteArray bytes;
    if (Failed(stream->ReadAll(bytes))) {
        value = def;
        return;
    }
    value = stg::decodeAttribute(bytes, def);
}

Variant TProjectItem::ReadValue(const QString& name, const Variant& def)
{
    Variant v;
    ReadValue(name, def, v);
    return v;
}

HRESULT TProjectItem::LoadAttributes()
{
    // Opened here first so that a failure comes back as a result code; the first ReadValue would
    // raise it instead.
    if (!Storage) {
        const HRESULT hr = OpenStorage();
        if (Failed(hr))
            return hr;
    }
    // A missing name keeps the one the item has, while AutoLoad and Index fall back to false and
    // 0.
    Name = readText(*this, QStringLiteral("Name"), Name);
    AutoLoad = readBoolAttr(*this, QStringLiteral("AutoLoad"), false);
    Index = readIntAttr(*this, QStringLiteral("Index"), 0);
    return hasMeta() ? LoadMetaInfo() : S_OK;
}

HRESULT TProjectItem::WriteAttributes()
{
    ItemOperation op;
    HRESULT hr = WriteValue(QStringLiteral("Name"), Variant(Name));
    if (Succeeded(hr))
        hr = WriteValue(QStringLiteral("AutoLoad"), Variant(AutoLoad));
    if (Succeeded(hr))
        hr = WriteValue(QStringLiteral("Index"), Variant(GetIndex()));
    if (Succeeded(hr) && hasMeta())
        hr = WriteMetaInfo();
    return op.finish(hr);
}

HRESULT TProjectItem::InitAttributes()
{
    ItemOperation op;
    AutoLoad = false;
    HRESULT hr = WriteAttributes();
    if (Succeeded(hr) && hasMeta()) {
        // Reset only after the attributes are stored; the second WriteMetaInfo then replaces the
        // METAINFO text with that of the reset list.
        InitMetaInfo();
        hr = WriteMetaInfo();
    }
    return op.finish(hr);
}

// ---- meta info ----

void TProjectItem::InitMetaInfo()
{
    ClearMetaInfo();
}

HRESULT TProjectItem::LoadMetaInfo()
{
    if (!Storage) {
        const HRESULT hr = OpenStorage();
        if (Failed(hr))
            return hr;
    }
    // Starts from the initial list, so loading twice does not pile up entries from the earlier
    // load.
    InitMetaInfo();
    const QString text = readText(*this, QStringLiteral("METAINFO"), QString());
    for (const QString& line : splitTextLines(text)) {
        // Splits at the first equals sign: "Title=a=b" gives the name "Title" and the description
        // "a=b". A line without one is all name and leaves the description alone; "=text" has no
        // name and is skipped.
        const qsizetype eq = line.indexOf(u'=');
        const QString name = eq < 0 ? line : line.left(eq);
        if (name.isEmpty())
            continue;
        // A name that occurs on two lines finds its first entry again, so there is one entry and
        // the later description wins.
        TMetaInfo* info = MetaInfoByName(name);
        if (!info) {
            // Stored lines are taken as they stand, whatever the rules for new names; a value
            // without a stream of its own stays unassigned.
            m_metaInfos.push_back(std::make_unique<TMetaInfo>(this, name, QString(), Variant()));
            info = m_metaInfos.back().get();
        }
        if (eq >= 0)
            info->SetDescription(line.mid(eq + 1));
        // A value named like one of the item's own streams or children has no stream of its
        // own: reading it would take another stream's content for the value.
        if (!IsReservedStreamName(name) && !ChildByCaption(name))
            info->Value = ReadValue(name, info->Value);
    }
    return S_OK;
}

HRESULT TProjectItem::WriteMetaInfo()
{
    ItemOperation op;
    // Names and descriptions go into this one stream and each value into a stream of its own. An
    // entry skipped below still has its line here, so its name and description survive a reload
    // but its value does not.
    HRESULT hr = WriteValue(QStringLiteral("METAINFO"), Variant(joinTextLines(MetaInfoLines())));
    for (const auto& m : m_metaInfos) {
        if (Failed(hr))
            break;
        // Never over another stream of the item (its script, its attributes) or a child.
        if (IsReservedStreamName(m->Name()) || ChildByCaption(m->Name()))
            continue;
        hr = WriteValue(m->Name(), m->Value);
    }
    return op.finish(hr);
}

// ---- children ----

HRESULT TProjectItem::CreateChildren()
{
    ItemOperation op;
    HRESULT hr = Storage ? S_OK : OpenStorage();
    std::vector<stg::StatStg> elements;
    if (Succeeded(hr))
        hr = Storage->EnumElements(elements);
    TItemClassManager& manager = ProjectItemManager();
    // An item read for the first time has only the children made here: they are found by
    // name in a table rather than by walking the list for each (a folder of thousands).
    const bool hadChildren = !m_children.empty();
    QHash<QString, TProjectItem*> madeHere;
    for (const stg::StatStg& e : elements) {
        if (Failed(hr))
            break;
        if (e.type != stg::STGTY_STORAGE)
            continue;
        // Case-folded so that the table finds names without regard to case; with children already
        // present the key is not needed and stays empty.
        const QString key = hadChildren ? QString() : e.name.toCaseFolded();
        TProjectItem* child = hadChildren ? ChildByCaption(e.name) : madeHere.value(key);
        if (!child) {
            TItemFactory* factory = manager.GetItemFactory(e.clsid);
            // Unknown kinds, and root kinds below a root, stay in the file untouched.
            if (!factory || factory->GetIsRoot())
                continue;
            std::unique_ptr<TProjectItem> made = factory->CreateItem();
            // The caption and the place below the parent must be set before LoadAttributes,
            // because OpenStorage looks the caption up in the parent's storage.
            made->Caption = e.name;
            made->copyHooksFrom(*this);
            child = AppendChild(std::move(made));
            if (!hadChildren)
                madeHere.insert(key, child);
            // A child whose attributes fail to load ends the loop but stays in the list, which
            // owns it since AppendChild.
            hr = child->LoadAttributes();
            if (Failed(hr))
                break;
        }
        // Also runs for children that were there before, so a repeated call picks up new storages
        // at deeper levels. A failure below stops the loop at its next turn.
        hr = child->CreateChildren();
    }
    // Sorted after a failure too, so the children made so far are in order.
    SortChildren();
    return op.finish(hr);
}

// ---- sizes and times ----

int64_t TProjectItem::GetSize()
{
    ItemOperation op;
    const bool wasOpen = GetActive();
    if (!wasOpen && Failed(OpenStorage())) {
        op.finish(S_OK);
        return 0;
    }
    std::vector<stg::StatStg> elements;
    int64_t size = 0;
    if (Succeeded(Storage->EnumElements(elements)))
        for (const stg::StatStg& e : elements)
            if (e.type == stg::STGTY_STREAM)
                size += int64_t(e.size);
    // Closes only what this call opened, since Unlock would also release storages the caller still
    // has in use.
    if (!wasOpen)
        Unlock();
    op.finish(S_OK);
    return size;
}

void TProjectItem::StorageTimes(QDateTime& created, QDateTime& modified)
{
    ItemOperation op;
    const bool wasOpen = GetActive();
    if (wasOpen || Succeeded(OpenStorage())) {
        stg::StatStg stat;
        // When the storage cannot be opened or queried, both arguments keep their values;
        // ModifiedTime then returns an invalid QDateTime.
        if (Succeeded(Storage->Stat(stat))) {
            created = stg::fileTimeToDateTime(stat.created);
            modified = stg::fileTimeToDateTime(stat.modified);
        }
        if (!wasOpen)
            Unlock();
    }
    op.finish(S_OK);
}

QDateTime TProjectItem::ModifiedTime()
{
    QDateTime created, modified;
    StorageTimes(created, modified);
    return modified;
}

} // namespace vmo::kx
