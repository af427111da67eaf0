/*
 * Opens compound files under a lock, keeps their trees in memory and writes changed trees back. An
 * open takes the parsed tree from a process-wide cache or reads it from disk; a document that is
 * destroyed unchanged gives its tree to the cache, so the next open can skip the parsing. A commit
 * first tries to update the file in place and otherwise replaces it whole. Between beginOperation
 * and endOperation, documents opened on that thread are shared and held, and their commits wait
 * for the outermost end.
 */
#include "platform/storage/document.h"

#include "platform/storage/atomic_replace.h"
#include "platform/storage/cfb_format.h"
#include "platform/storage/cfb_reader.h"
#include "platform/storage/cfb_update.h"
#include "platform/storage/cfb_writer.h"
#include "platform/storage/in_place_commit.h"

#include <QFile>
#include <QtGlobal>

#include <atomic>
#include <fcntl.h>
#include <list>
#include <mutex>
#include <unistd.h>
#include <vector>

namespace vmo::stg::detail {
namespace {

// Atomic, so that one thread can set it while others read it.
std::atomic<int64_t> g_lockWaitMs { 2000 };

// Parsed trees of recently closed files, valid while the file's identity is unchanged.
class TreeCache {
public:
    // Files are also changed in place, possibly within one tick of the file times and at the
    // same size: the header, which every such change rewrites, must match too.
    std::unique_ptr<cfb::Entry> take(const QByteArray& path, const FileIdentity& id, const QByteArray& header,
        std::unique_ptr<cfb::Layout>& layout)
    {
        std::lock_guard lock(m_mutex);
        for (auto it = m_items.begin(); it != m_items.end(); ++it) {
            if (it->path != path)
                continue;
            std::unique_ptr<cfb::Entry> root;
            if (it->identity == id && it->header == header) {
                root = std::move(it->root);
                layout = std::move(it->layout);
            }
            // The item goes whether it matched or not. On a match the tree now belongs to the
            // caller, so two documents never work on the same one; otherwise it describes a state
            // the file no longer has.
            m_items.erase(it);
            return root;
        }
        return nullptr;
    }

    // The newest tree always stays, whatever its size; older ones go while the trees held
    // together pass the bound (counted by what they hold, not by their files' sizes).
    void put(const QByteArray& path, const FileIdentity& id, const QByteArray& header, std::unique_ptr<cfb::Entry> root,
        std::unique_ptr<cfb::Layout> layout)
    {
        // Must be computed before the tree and layout are moved into the list. The caller still
        // owns both, so no lock is needed yet.
        const int64_t size = treeBytes(*root) + (layout ? layout->memoryBytes() : 0);
        std::lock_guard lock(m_mutex);
        // New trees go to the front, so if a path was put twice, take finds the newer tree first.
        m_items.push_front({ path, id, header, std::move(root), std::move(layout), size });
        int64_t bytes = 0;
        int count = 0;
        for (auto it = m_items.begin(); it != m_items.end();) {
            bytes += it->bytes;
            // The front item is not counted, so seven older ones can stay beside it. An erased
            // item's bytes remain in the sum: with 200, 100 and 10 MiB, the second brings it to
            // 300 and goes, and the third goes too, at 310.
            if (it != m_items.begin() && (++count >= MaxFiles || bytes > MaxBytes))
                it = m_items.erase(it);
            else
                ++it;
        }
    }

    void clear()
    {
        std::lock_guard lock(m_mutex);
        m_items.clear();
    }

private:
    static constexpr int MaxFiles = 8;
    static constexpr int64_t MaxBytes = int64_t(256) << 20;
    struct Item {
        QByteArray path;
        FileIdentity identity;
        QByteArray header;
        std::unique_ptr<cfb::Entry> root;
        std::unique_ptr<cfb::Layout> layout;
        int64_t bytes = 0;
    };

    static int64_t treeBytes(const cfb::Entry& root)
    {
        int64_t bytes = 0;
        // An explicit stack instead of recursion, so that deeply nested storages do not use up the
        // call stack.
        std::vector<const cfb::Entry*> todo { &root };
        while (!todo.empty()) {
            const cfb::Entry* e = todo.back();
            todo.pop_back();
            bytes += int64_t(sizeof(cfb::Entry)) + e->data.size();
            for (const auto& c : e->children)
                todo.push_back(c.get());
        }
        return bytes;
    }
    std::mutex m_mutex;
    std::list<Item> m_items;
};

TreeCache& treeCache()
{
    static TreeCache cache;
    return cache;
}

// One per thread, so an operation shares documents only within its own thread. `held` keeps them
// alive, and their files locked, even after the callers have let go of their handles.
struct OperationState {
    int depth = 0;
    std::vector<std::shared_ptr<Document>> held;
};
thread_local OperationState t_operation;

QByteArray emptyFile()
{
    QByteArray bytes;
    cfb::write(*cfb::makeRoot(), bytes);
    return bytes;
}

} // namespace

// Document names this class as a friend; through it the free functions below reach the path, the
// hold flag and commitNow.
class OperationRegistry {
public:
    static std::shared_ptr<Document> find(const QByteArray& path)
    {
        for (const auto& d : t_operation.held)
            if (d->m_path == path)
                return d;
        return nullptr;
    }
    static void hold(const std::shared_ptr<Document>& d)
    {
        // Outside an operation nothing is held, and the document lives only as long as its users
        // keep it.
        if (t_operation.depth == 0)
            return;
        d->m_held = true;
        t_operation.held.push_back(d);
    }
    static HRESULT releaseAll()
    {
        HRESULT first = S_OK;
        // The list is taken over first, so the thread's state is empty while the commits run.
        // Documents nobody else uses are destroyed when this local goes out of scope, after the
        // last commit.
        std::vector<std::shared_ptr<Document>> held = std::move(t_operation.held);
        t_operation.held.clear();
        for (const auto& d : held) {
            // Cleared before the commit, so that someone who still has the document can commit it
            // directly afterwards.
            d->m_held = false;
            const HRESULT hr = d->commitNow();
            // A failure does not stop the others: each document gets its commit, and the first
            // error is the one reported.
            if (Failed(hr) && Succeeded(first))
                first = hr;
        }
        return first;
    }
};

void setLockWait(std::chrono::milliseconds wait)
{
    g_lockWaitMs = wait.count();
}

std::chrono::milliseconds lockWait()
{
    return std::chrono::milliseconds(g_lockWaitMs.load());
}

void clearTreeCache()
{
    treeCache().clear();
}

void beginOperation()
{
    ++t_operation.depth;
}

HRESULT endOperation()
{
    if (t_operation.depth <= 0)
        return E_UNEXPECTED;
    // An inner end only lowers the depth; its S_OK does not say that anything was written.
    if (--t_operation.depth > 0)
        return S_OK;
    return OperationRegistry::releaseAll();
}

HRESULT Document::open(const QString& fileName, bool writable, OpenHow how, std::shared_ptr<Document>& out,
    std::chrono::milliseconds wait)
{
    out.reset();
    if (fileName.isEmpty())
        return STG_E_INVALIDNAME;
    QByteArray path;
    HRESULT hr = resolvePath(QFile::encodeName(fileName), path);
    if (Failed(hr))
        return hr;

    // Opening the file again would meet this thread's own lock, since an OFD lock belongs to the
    // open file description and not to the process. The held document is shared instead, but a
    // read-only one is not upgraded.
    if (auto held = OperationRegistry::find(path)) {
        if ((writable || how != OpenHow::Open) && !held->m_writable)
            return STG_E_ACCESSDENIED;
        if (how == OpenHow::CreateNew)
            return STG_E_FILEALREADYEXISTS;
        if (how == OpenHow::CreateReplacing) {
            if (held->openElements > 0)
                return STG_E_ACCESSDENIED;
            // Root handles point at this entry: empty it in place.
            cfb::Entry& root = *held->m_root;
            root.children.clear();
            root.clsid = Guid {};
            root.stateBits = 0;
            held->changed(&root);
        }
        out = held;
        return S_OK;
    }

    // An early return below destroys `doc`, and its destructor closes the descriptor, which also
    // drops the lock. m_dirty is not set until nothing can fail any more, so such a return commits
    // nothing.
    std::shared_ptr<Document> doc(new Document);
    doc->m_fileName = fileName;
    doc->m_path = path;
    doc->m_writable = writable || how != OpenHow::Open;
    bool created = false;
    if (how != OpenHow::Open) {
        // Creating exclusively first tells whether this call made the file: only then may a later
        // error unlink it. CreateReplacing goes on to open an existing file and waits for its
        // lock; CreateNew returns the error.
        hr = openLocked(path, true, O_CREAT | O_EXCL, std::chrono::milliseconds(0), doc->m_fd);
        created = Succeeded(hr);
        if (hr == STG_E_FILEALREADYEXISTS && how == OpenHow::CreateReplacing)
            hr = openLocked(path, true, 0, wait, doc->m_fd);
    } else {
        hr = openLocked(path, writable, 0, wait, doc->m_fd);
    }
    if (Failed(hr))
        return hr;
    // A file we cannot replace is not writable, whatever its own mode says.
    const QByteArray folder = path.left(std::max<qsizetype>(1, path.lastIndexOf('/')));
    // For "/a" the folder is "/": the slash is at index 0, and the lower bound of one character
    // keeps it.
    if (doc->m_writable && ::access(folder.constData(), W_OK | X_OK) != 0) {
        if (created)
            ::unlink(path.constData());
        return STG_E_ACCESSDENIED;
    }
    // Holding the write lock, no commit of this file runs anywhere: temporary files of it
    // are left-overs of a process killed while committing.
    if (doc->m_writable && !created)
        removeStaleTemporaries(path);

    if (how != OpenHow::Open) {
        if (created) {
            // A valid empty file from the start, so that a crash before the commit leaves no junk.
            const QByteArray empty = emptyFile();
            if (::write(doc->m_fd, empty.constData(), size_t(empty.size())) != empty.size()) {
                const HRESULT error = hresultFromErrno(errno, STG_E_WRITEFAULT);
                ::unlink(path.constData());
                return error;
            }
        }
        // The layout stays null here, so the first commit writes the file whole. When an existing
        // file is replaced, its old content stays on disk until then.
        doc->m_root = cfb::makeRoot();
        doc->changed(doc->m_root.get());
    } else {
        struct stat st;
        if (fstat(doc->m_fd, &st) != 0)
            return hresultFromErrno(errno, STG_E_READFAULT);
        // Taken while the lock is held, so that the identity, the header and the tree read below
        // belong to the same state of the file.
        doc->m_identity = FileIdentity::of(st);
        doc->m_header = QByteArray(cfb::HeaderSize, '\0');
        if (st.st_size < cfb::HeaderSize || !readAt(doc->m_fd, 0, doc->m_header.data(), cfb::HeaderSize))
            doc->m_header.clear();
        // On a hit only the header has been read from the file. The layout that comes with the
        // tree may be null, which is valid and means that the next commit is a whole one.
        doc->m_root = treeCache().take(path, doc->m_identity, doc->m_header, doc->m_layout);
        if (!doc->m_root) {
            doc->m_layout = std::make_unique<cfb::Layout>();
            if (st.st_size > cfb::MaxFileSize)
                return STG_E_INSUFFICIENTMEMORY;
            // Only what the structure uses is read: zeros or junk behind it cost nothing.
            const int fd = doc->m_fd;
            const int64_t used = cfb::usedExtent(int64_t(st.st_size),
                [fd](int64_t offset, uint8_t* out, size_t length) { return readAt(fd, off_t(offset), out, length); });
            QByteArray bytes;
            hr = readWhole(doc->m_fd, off_t(used), bytes);
            if (Succeeded(hr))
                hr = cfb::read(bytes, doc->m_root, cfb::ReadMode::Full, nullptr, doc->m_layout.get());
            // A structure that reaches past what its FAT marks used reads as it always did.
            if (hr == STG_E_DOCFILECORRUPT && used < st.st_size) {
                hr = readWhole(doc->m_fd, st.st_size, bytes);
                if (Succeeded(hr))
                    hr = cfb::read(bytes, doc->m_root, cfb::ReadMode::Full, nullptr, doc->m_layout.get());
            }
            if (Failed(hr))
                return hr;
            // A layout without sectors cannot serve an update; null sends the next commit to
            // commitWhole.
            if (doc->m_layout->sectorCount == 0)
                doc->m_layout.reset();
        }
    }
    // Held only once everything has succeeded, so a failed open leaves nothing behind in the
    // operation.
    OperationRegistry::hold(doc);
    out = std::move(doc);
    return S_OK;
}

Document::~Document()
{
    // Released without a commit: the changes stay, as writes to a direct-mode file do.
    if (m_dirty && !m_commitFailed && m_fd >= 0) {
        // commitNow and not commit, because the hold flag must not put off a write that has no
        // later chance.
        const HRESULT hr = commitNow();
        if (Failed(hr))
            qWarning("storage: changes to %s were not saved: error %08X", m_path.constData(), unsigned(hr));
    }
    // Only an unchanged tree matches the disk; a dirty one would be handed to the next open as the
    // file's content. It is put before the close, while the lock still keeps the identity true.
    if (m_root && !m_dirty && m_fd >= 0)
        treeCache().put(m_path, m_identity, m_header, std::move(m_root), std::move(m_layout));
    if (m_fd >= 0)
        ::close(m_fd);
}

// Null marks the file for commit without dating a storage. Clearing m_commitFailed lets the
// destructor try again: after a failed commit it writes only if something has changed since.
void Document::changed(cfb::Entry* storage)
{
    const cfb::FileTime now = cfb::fileTimeNow();
    if (storage)
        storage->modified = now;
    m_dirty = true;
    m_commitFailed = false;
}

HRESULT Document::commit()
{
    // This S_OK means only that the write is put off; its real result comes from endOperation.
    if (m_held)
        return S_OK;
    return commitNow();
}

HRESULT Document::commitNow()
{
    if (!m_dirty)
        return S_OK;
    if (!m_writable)
        return STG_E_ACCESSDENIED;
    // Only S_FALSE leads on to the whole write. A real failure, such as a full disk, is returned
    // as it is.
    const HRESULT hr = commitInPlace();
    if (hr != S_FALSE)
        return hr;
    return commitWhole();
}

HRESULT Document::commitInPlace()
{
    m_lastInPlace = false;
    if (!m_layout)
        return S_FALSE;
    // The limits used below, for a file of 1000 KB: more than 250 KB to write, or more than 500 KB
    // unused, makes the commit a whole one. Exactly these amounts still go in place.
    cfb::Update update;
    HRESULT hr = cfb::planUpdate(*m_root, *m_layout, update);
    if (hr == E_FAIL)
        return S_FALSE;
    if (Failed(hr)) {
        m_commitFailed = true;
        return hr;
    }
    // Writing most of the file, or leaving much of it unused: write it whole, compacted.
    if (update.writtenBytes() * 4 > update.fileSize || update.freeBytes * 2 > update.fileSize)
        return S_FALSE;
    struct stat st;
    if (fstat(m_fd, &st) != 0)
        return hresultFromErrno(errno, STG_E_WRITEFAULT);
    switch (writeInPlace(m_fd, st.st_size, update, hr)) {
    case InPlaceResult::CheckFailed:
        qWarning("storage: an update of %s did not read back; writing it whole", m_path.constData());
        // What this layout says can no longer be relied on; commitWhole builds a new one from the
        // bytes it writes.
        m_layout.reset();
        return S_FALSE;
    case InPlaceResult::NotWritten:
        // The old structure still stands, so the entries and the layout keep their old places and
        // the document stays dirty.
        m_commitFailed = true;
        return hr;
    case InPlaceResult::Done:
    case InPlaceResult::Unsynced:
        break;
    }
    // The header is written: the new structure is the file's now, even if its sync failed.
    update.adopt();
    m_header = update.header;
    *m_layout = std::move(update.layout);
    // The write has changed the file's times and perhaps its size. Without the new identity the
    // cached tree would not match at the next open.
    if (fstat(m_fd, &st) == 0)
        m_identity = FileIdentity::of(st);
    m_lastInPlace = true;
    if (Failed(hr)) {
        // The document stays dirty, but its layout is already the new one, so a later commit plans
        // against what the file now holds.
        m_commitFailed = true;
        return hr;
    }
    m_dirty = false;
    return S_OK;
}

HRESULT Document::commitWhole()
{
    QByteArray bytes;
    HRESULT hr = cfb::write(*m_root, bytes);
    // Takes over only after the replacement has succeeded; until then m_fd, with its lock, remains
    // the document's descriptor.
    int newFd = -1;
    FileIdentity identity;
    if (Succeeded(hr))
        hr = replaceFile(m_path, bytes, m_fd, newFd, identity);
    if (Failed(hr)) {
        m_commitFailed = true;
        return hr;
    }
    ::close(m_fd);
    m_fd = newFd;
    m_identity = identity;
    m_header = bytes.left(cfb::HeaderSize);
    m_dirty = false;
    // Where the new file keeps each element, for the next commit to write only what changed.
    auto layout = std::make_unique<cfb::Layout>();
    std::unique_ptr<cfb::Entry> written;
    // Parses the bytes in memory, not the file. A failure here is no commit failure, since the
    // file is already written: it only makes the next commit a whole one. The old layout must go
    // in either case, because it describes the replaced file.
    if (Succeeded(cfb::read(bytes, written, cfb::ReadMode::StructureOnly, nullptr, layout.get()))
        && layout->sectorCount > 0 && cfb::adoptPlaces(*m_root, *written))
        m_layout = std::move(layout);
    else
        m_layout.reset();
    return S_OK;
}

} // namespace vmo::stg::detail
