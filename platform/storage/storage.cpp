/*
 * Presents the entry tree of a document as storage and stream objects that answer with HRESULTs.
 * openRoot and createRoot open a Document and wrap its root; the objects opened from there share
 * ownership of the document and hold a plain pointer to their entry. Edits change the tree in
 * memory at once and report it through Document::changed, and committing the root storage hands
 * over to the document's commit. The constructors and destructors keep open counts on the entries,
 * which are tested before an entry is removed, because removing one in use would leave an object
 * with a dangling pointer.
 */
#include "platform/storage/storage.h"

#include "platform/storage/cfb_entry.h"
#include "platform/storage/cfb_format.h"
#include "platform/storage/document.h"

#include <QFileInfo>
#include <QTimeZone>

#include <cstring>

namespace vmo::stg {

using cfb::Entry;

namespace {

// A FILETIME counts units of 100 ns from 1601; this is the number of seconds from then to 1970,
// times ten million.
constexpr FileTime UnixEpochAsFileTime = 11644473600ULL * 10000000ULL;

bool wantsWrite(uint32_t mode)
{
    return (mode & (STGM_WRITE | STGM_READWRITE)) != 0;
}

bool wantsRead(uint32_t mode)
{
    // STGM_READ is 0 and cannot be tested as a bit, so reading is allowed unless STGM_WRITE is
    // given without STGM_READWRITE.
    return (mode & STGM_WRITE) == 0 || (mode & STGM_READWRITE) != 0;
}

std::unique_ptr<Entry> newElement(QStringView name, bool storage)
{
    auto e = std::make_unique<Entry>();
    e->kind = storage ? Entry::Kind::Storage : Entry::Kind::Stream;
    e->setName(name.toString());
    if (storage)
        e->created = e->modified = cfb::fileTimeNow();
    return e;
}

StatStg statOf(const Entry& e)
{
    StatStg s;
    s.name = e.name;
    s.type = e.isStream() ? STGTY_STREAM : STGTY_STORAGE;
    s.size = uint64_t(e.data.size());
    s.modified = e.modified;
    s.created = e.created;
    s.clsid = e.clsid;
    s.stateBits = e.stateBits;
    return s;
}

// Checks that merging `src`'s elements into `dst` changes no element's kind and touches no
// open stream.
HRESULT checkMerge(const Entry& src, const Entry& dst)
{
    // Both walks use a list of pairs instead of recursion, so deep nesting cannot exhaust the call
    // stack. This one has to finish before merge() starts, so that a conflict found late leaves
    // the destination unchanged.
    std::vector<std::pair<const Entry*, const Entry*>> todo { { &src, &dst } };
    while (!todo.empty()) {
        auto [s, d] = todo.back();
        todo.pop_back();
        for (const auto& c : s->children) {
            const Entry* existing = d->find(c->name);
            // An element missing from the destination is cloned whole by merge(), so nothing below
            // it can conflict.
            if (!existing)
                continue;
            if (existing->isStream() != c->isStream())
                return STG_E_FILEALREADYEXISTS;
            // An open storage is no obstacle, because merge() keeps its entry and only adds to it;
            // an open stream would have its data replaced under its user.
            if (existing->isStream() ? existing->openCount > 0 : false)
                return STG_E_ACCESSDENIED;
            if (existing->isStorage())
                todo.push_back({ c.get(), existing });
        }
    }
    return S_OK;
}

// Adds to `dst` and removes nothing: elements found only there stay. Relies on checkMerge() having
// passed, since an existing element is taken to be of the same kind as its source.
void merge(const Entry& src, Entry& dst)
{
    std::vector<std::pair<const Entry*, Entry*>> todo { { &src, &dst } };
    while (!todo.empty()) {
        auto [s, d] = todo.back();
        todo.pop_back();
        for (const auto& c : s->children) {
            Entry* existing = d->find(c->name);
            if (!existing) {
                d->insert(c->clone());
            } else if (existing->isStream()) {
                // The old content is replaced, not appended to, and the entry itself stays in the
                // tree.
                existing->data = c->data;
            } else {
                existing->clsid = c->clsid;
                existing->stateBits = c->stateBits;
                todo.push_back({ c.get(), existing });
            }
        }
    }
}

} // namespace

QDateTime fileTimeToDateTime(FileTime t)
{
    // Zero stands for a time that is not set and becomes an invalid QDateTime; dateTimeToFileTime
    // turns that back into zero.
    if (t == 0)
        return {};
    // A millisecond is 10000 units; any finer part is dropped, so a round trip can change the low
    // digits.
    const int64_t ms = int64_t((t - UnixEpochAsFileTime) / 10000);
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toLocalTime();
}

FileTime dateTimeToFileTime(const QDateTime& t)
{
    if (!t.isValid())
        return 0;
    return FileTime(t.toMSecsSinceEpoch()) * 10000 + UnixEpochAsFileTime;
}

// ---- Storage ----

Storage::Storage(std::shared_ptr<detail::Document> doc, Entry* entry, bool writable)
    : m_doc(std::move(doc))
    , m_entry(entry)
    , m_writable(writable)
{
    // The root is left out of both counts, so openElements covers only the storages and streams
    // below it.
    if (!isRoot()) {
        ++m_entry->openCount;
        ++m_doc->openElements;
    }
}

Storage::~Storage()
{
    // The destructor body runs before m_doc is released, so the entry is still there even if this
    // object is the document's last owner.
    if (!isRoot()) {
        --m_entry->openCount;
        --m_doc->openElements;
    }
}

bool Storage::isRoot() const
{
    return m_entry->kind == Entry::Kind::Root;
}

QString Storage::fileName() const
{
    return m_doc->fileName();
}

HRESULT Storage::openChild(QStringView name, uint32_t mode, bool storage, Entry*& out)
{
    if (!cfb::isValidLookupName(name))
        return STG_E_INVALIDNAME;
    Entry* e = m_entry->find(name);
    // An element of the other kind is reported as not found: OpenStream on a storage's name gives
    // STG_E_FILENOTFOUND.
    if (!e || e->isStorage() != storage)
        return STG_E_FILENOTFOUND;
    if (wantsWrite(mode) && !m_writable)
        return STG_E_ACCESSDENIED;
    // An element can be open once at a time, whatever the modes, so two readers exclude each other
    // too.
    if (e->openCount > 0)
        return STG_E_ACCESSDENIED;
    out = e;
    return S_OK;
}

HRESULT Storage::createChild(QStringView name, uint32_t mode, bool storage, Entry*& out)
{
    if (!cfb::isValidNewName(name))
        return STG_E_INVALIDNAME;
    if (!m_writable)
        return STG_E_ACCESSDENIED;
    Entry* e = m_entry->find(name);
    if (e) {
        // STGM_CREATE replaces an element of the same kind only; a stream never takes the place of
        // a storage or the reverse.
        if (!(mode & STGM_CREATE) || e->isStorage() != storage)
            return STG_E_FILEALREADYEXISTS;
        // This has to precede take(), which is followed by freeing the entry.
        if (e->anyOpen())
            return STG_E_ACCESSDENIED;
        std::unique_ptr<Entry> old = m_entry->take(e);
        old.reset();
    }
    out = m_entry->insert(newElement(name, storage));
    m_doc->changed(m_entry);
    return S_OK;
}

HRESULT Storage::CreateStream(QStringView name, uint32_t mode, StreamPtr& stream)
{
    stream.reset();
    Entry* e = nullptr;
    const HRESULT hr = createChild(name, mode, false, e);
    // A new stream is writable whatever the mode says; the mode only decides whether it can be
    // read as well.
    if (Succeeded(hr))
        stream.reset(new Stream(m_doc, e, wantsRead(mode), true));
    return hr;
}

HRESULT Storage::OpenStream(QStringView name, uint32_t mode, StreamPtr& stream)
{
    stream.reset();
    Entry* e = nullptr;
    const HRESULT hr = openChild(name, mode, false, e);
    if (Succeeded(hr))
        stream.reset(new Stream(m_doc, e, wantsRead(mode), wantsWrite(mode)));
    return hr;
}

HRESULT Storage::CreateStorage(QStringView name, uint32_t mode, StoragePtr& storage)
{
    storage.reset();
    Entry* e = nullptr;
    const HRESULT hr = createChild(name, mode, true, e);
    if (Succeeded(hr))
        storage.reset(new Storage(m_doc, e, true));
    return hr;
}

HRESULT Storage::OpenStorage(QStringView name, uint32_t mode, StoragePtr& storage)
{
    storage.reset();
    Entry* e = nullptr;
    const HRESULT hr = openChild(name, mode, true, e);
    if (Succeeded(hr))
        storage.reset(new Storage(m_doc, e, wantsWrite(mode)));
    return hr;
}

HRESULT Storage::CopyTo(Storage& dest)
{
    if (!dest.m_writable)
        return STG_E_ACCESSDENIED;
    // A storage copied into itself or below itself would contain itself.
    if (dest.m_entry->isWithin(m_entry))
        return STG_E_ACCESSDENIED;
    const HRESULT hr = checkMerge(*m_entry, *dest.m_entry);
    if (Failed(hr))
        return hr;
    merge(*m_entry, *dest.m_entry);
    // merge() sets these on the storages below, not on the pair it starts from, so the top one is
    // done here.
    dest.m_entry->clsid = m_entry->clsid;
    dest.m_entry->stateBits = m_entry->stateBits;
    dest.m_doc->changed(dest.m_entry);
    return S_OK;
}

HRESULT Storage::MoveElementTo(QStringView name, Storage& dest, QStringView newName, uint32_t flags)
{
    if (flags != STGMOVE_MOVE && flags != STGMOVE_COPY)
        return STG_E_INVALIDFLAG;
    const bool move = flags == STGMOVE_MOVE;
    if (!cfb::isValidLookupName(name))
        return STG_E_INVALIDNAME;
    Entry* e = m_entry->find(name);
    if (!e)
        return STG_E_FILENOTFOUND;
    if (!cfb::isValidNewName(newName))
        return STG_E_INVALIDNAME;
    if (!dest.m_writable || (move && !m_writable))
        return STG_E_ACCESSDENIED;
    // Moving or copying a storage into itself or below itself is refused: a move would cut the
    // destination off from the tree together with the element.
    if (dest.m_entry->isWithin(e))
        return STG_E_ACCESSDENIED;
    if (Entry* existing = dest.m_entry->find(newName)) {
        // Moving an element onto itself only changes the case of its name.
        if (!(move && existing == e))
            return STG_E_FILEALREADYEXISTS;
    }
    // Only a move needs the element closed, since a copy leaves the source entry where it is.
    if (move && e->anyOpen())
        return STG_E_ACCESSDENIED;

    // Within one document the entry itself changes its parent and no content is copied. The name
    // is set while the entry is outside the tree, so insert() already sees the new one.
    if (move && m_doc == dest.m_doc) {
        std::unique_ptr<Entry> taken = m_entry->take(e);
        taken->setName(newName.toString());
        dest.m_entry->insert(std::move(taken));
    } else {
        std::unique_ptr<Entry> copy = e->clone();
        copy->setName(newName.toString());
        dest.m_entry->insert(std::move(copy));
        // The source goes last, when the copy is already in the destination.
        if (move)
            m_entry->take(e).reset();
    }
    dest.m_doc->changed(dest.m_entry);
    if (move)
        m_doc->changed(m_entry);
    return S_OK;
}

HRESULT Storage::Commit(uint32_t)
{
    // Sub-storages are direct: their changes are in the tree already.
    return isRoot() ? m_doc->commit() : S_OK;
}

HRESULT Storage::EnumElements(std::vector<StatStg>& elements)
{
    elements.clear();
    // The result is a snapshot by value; later changes to the tree do not show in it.
    elements.reserve(m_entry->children.size());
    for (const auto& c : m_entry->children)
        elements.push_back(statOf(*c));
    return S_OK;
}

HRESULT Storage::DestroyElement(QStringView name)
{
    if (!cfb::isValidLookupName(name))
        return STG_E_INVALIDNAME;
    Entry* e = m_entry->find(name);
    if (!e)
        return STG_E_FILENOTFOUND;
    // The element can be read-only in use and still block this, because any open object would be
    // left pointing at a freed entry.
    if (!m_writable || e->anyOpen())
        return STG_E_ACCESSDENIED;
    m_entry->take(e).reset();
    m_doc->changed(m_entry);
    return S_OK;
}

HRESULT Storage::RenameElement(QStringView oldName, QStringView newName)
{
    if (!cfb::isValidLookupName(oldName))
        return STG_E_INVALIDNAME;
    Entry* e = m_entry->find(oldName);
    if (!e)
        return STG_E_FILENOTFOUND;
    if (!cfb::isValidNewName(newName))
        return STG_E_INVALIDNAME;
    if (!m_writable)
        return STG_E_ACCESSDENIED;
    Entry* existing = m_entry->find(newName);
    // Finding the element itself under the new name is allowed, so that the case of a name can be
    // changed.
    if (existing && existing != e)
        return STG_E_FILEALREADYEXISTS;
    // Only the element's own count is tested: the entry stays at its address, so objects open
    // below it keep working through a rename.
    if (e->openCount > 0)
        return STG_E_ACCESSDENIED;
    e->setName(newName.toString());
    m_entry->reposition(e);
    m_doc->changed(m_entry);
    return S_OK;
}

HRESULT Storage::SetClass(const Guid& clsid)
{
    if (!m_writable)
        return STG_E_ACCESSDENIED;
    // Setting the class id it already has does not report a change.
    if (m_entry->clsid != clsid) {
        m_entry->clsid = clsid;
        m_doc->changed(nullptr);
    }
    return S_OK;
}

HRESULT Storage::Stat(StatStg& stat)
{
    stat = statOf(*m_entry);
    // For the root the file name is given in place of the entry's name.
    if (isRoot())
        stat.name = m_doc->fileName();
    return S_OK;
}

// ---- Stream ----

Stream::Stream(std::shared_ptr<detail::Document> doc, Entry* entry, bool readable, bool writable)
    : m_doc(std::move(doc))
    , m_entry(entry)
    , m_readable(readable)
    , m_writable(writable)
{
    ++m_entry->openCount;
    ++m_doc->openElements;
}

Stream::~Stream()
{
    --m_entry->openCount;
    --m_doc->openElements;
}

uint64_t Stream::size() const
{
    return uint64_t(m_entry->data.size());
}

HRESULT Stream::Read(void* buffer, uint32_t count, uint32_t* read)
{
    if (read)
        *read = 0;
    if (!m_readable)
        return STG_E_ACCESSDENIED;
    if (count && !buffer)
        return STG_E_INVALIDPOINTER;
    const uint64_t size = this->size();
    // The position may lie past the end, where the subtraction would wrap, so that is tested
    // first. At position 90 of 100, a request for 50 reads 10; at the end it reads 0 and still
    // succeeds, so callers have to look at the count.
    const uint64_t n = m_position >= size ? 0 : std::min<uint64_t>(count, size - m_position);
    if (n)
        std::memcpy(buffer, m_entry->data.constData() + m_position, size_t(n));
    m_position += n;
    if (read)
        *read = uint32_t(n);
    return S_OK;
}

HRESULT Stream::Write(const void* buffer, uint32_t count, uint32_t* written)
{
    if (written)
        *written = 0;
    if (!m_writable)
        return STG_E_ACCESSDENIED;
    if (count && !buffer)
        return STG_E_INVALIDPOINTER;
    // Seek keeps the position within INT64_MAX, so adding a 32-bit count cannot overflow the
    // unsigned sum.
    if (m_position + count > uint64_t(cfb::MaxStreamSize))
        return STG_E_MEDIUMFULL;
    // Returning before the resize means that an empty write past the end does not lengthen the
    // stream.
    if (count == 0)
        return S_OK;
    QByteArray& data = m_entry->data;
    // A gap left by seeking past the end is filled with zeros: writing 2 bytes at position 10 of a
    // 4-byte stream gives 12 bytes, with 4 to 9 zero.
    if (m_position + count > uint64_t(data.size()))
        data.resize(qsizetype(m_position + count), '\0');
    std::memcpy(data.data() + m_position, buffer, count);
    m_position += count;
    if (written)
        *written = count;
    m_doc->changed(m_entry->parent);
    return S_OK;
}

HRESULT Stream::Write(QByteArrayView bytes)
{
    // Tested before the cast below, which would silently shorten a size of more than 32 bits.
    if (bytes.size() > cfb::MaxStreamSize)
        return STG_E_MEDIUMFULL;
    return Write(bytes.data(), uint32_t(bytes.size()), nullptr);
}

HRESULT Stream::Seek(int64_t move, int origin, uint64_t* newPosition)
{
    int64_t base;
    switch (origin) {
    case STREAM_SEEK_SET:
        base = 0;
        break;
    case STREAM_SEEK_CUR:
        base = int64_t(m_position);
        break;
    case STREAM_SEEK_END:
        base = int64_t(size());
        break;
    default:
        return STG_E_INVALIDFUNCTION;
    }
    // The base is never negative, so a backward move cannot overflow and only has to stay at 0 or
    // above; a forward move is tested by subtraction to avoid overflow. Positions past the end are
    // allowed and change no data until something is written there.
    if ((move < 0 && base + move < 0) || (move > 0 && base > INT64_MAX - move))
        return STG_E_INVALIDFUNCTION;
    m_position = uint64_t(base + move);
    if (newPosition)
        *newPosition = m_position;
    return S_OK;
}

HRESULT Stream::SetSize(uint64_t size)
{
    if (!m_writable)
        return STG_E_ACCESSDENIED;
    if (size > uint64_t(cfb::MaxStreamSize))
        return STG_E_MEDIUMFULL;
    if (size != this->size()) {
        // Growing fills with zeros and shrinking cuts the end off. The position stays as it is,
        // even if it now lies past the end.
        m_entry->data.resize(qsizetype(size), '\0');
        m_doc->changed(m_entry->parent);
    }
    return S_OK;
}

HRESULT Stream::Stat(StatStg& stat)
{
    stat = statOf(*m_entry);
    return S_OK;
}

HRESULT Stream::Commit(uint32_t)
{
    // Writes are in the tree already; they reach the file when the root storage commits.
    return S_OK;
}

HRESULT Stream::ReadAll(QByteArray& out)
{
    if (!m_readable)
        return STG_E_ACCESSDENIED;
    // Gives the whole stream whatever the position was and then moves to the end. QByteArray
    // shares its data, so the bytes are copied only when one side changes.
    out = m_entry->data;
    m_position = size();
    return S_OK;
}

// ---- roots and operations ----

HRESULT openRoot(const QString& fileName, uint32_t mode, StoragePtr& storage, std::optional<std::chrono::milliseconds> wait)
{
    storage.reset();
    std::shared_ptr<detail::Document> doc;
    const bool writable = wantsWrite(mode);
    const HRESULT hr = detail::Document::open(fileName, writable, detail::OpenHow::Open, doc, wait.value_or(detail::lockWait()));
    // A write request can still give a read-only root when the document itself turns out not to be
    // writable.
    if (Succeeded(hr))
        storage.reset(new Storage(doc, &doc->root(), writable && doc->writable()));
    return hr;
}

HRESULT createRoot(const QString& fileName, bool replaceExisting, StoragePtr& storage)
{
    storage.reset();
    std::shared_ptr<detail::Document> doc;
    const HRESULT hr = detail::Document::open(fileName, true,
        replaceExisting ? detail::OpenHow::CreateReplacing : detail::OpenHow::CreateNew, doc, detail::lockWait());
    if (Succeeded(hr))
        storage.reset(new Storage(doc, &doc->root(), true));
    return hr;
}

StorageOperation::StorageOperation()
{
    detail::beginOperation();
}

StorageOperation::~StorageOperation()
{
    // A destructor has no way to return the result, so a failure here is only logged; callers that
    // need to know have to call end() themselves.
    if (!m_ended) {
        const HRESULT hr = end();
        if (Failed(hr))
            qWarning("storage: committing at the end of an operation failed: error %08X", unsigned(hr));
    }
}

HRESULT StorageOperation::end()
{
    if (m_ended)
        return S_OK;
    // Set before the call, so that a failed end() is not repeated by the destructor and each
    // beginOperation() is matched by one endOperation().
    m_ended = true;
    return detail::endOperation();
}

void setLockWait(std::chrono::milliseconds wait)
{
    detail::setLockWait(wait);
}

} // namespace vmo::stg
