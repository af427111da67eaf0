#pragma once
// Structured storage shaped after the Windows interface: storages hold streams and further
// storages, every call returns an HRESULT, a handle is released by dropping its pointer.
// Elements are opened exclusively: a second handle on an open element is refused.
//
// A root storage holds the whole file in memory. Commit on the root writes the file by
// atomic replace; releasing the last handle of a file commits what is left, as the writes
// of a direct-mode file are kept. Inside a StorageOperation the roots stay open and locked
// and are written once, when the outermost operation ends.
//
// Handles are not thread-safe; use one file's handles from one thread.

#include "platform/base/hresult.h"
#include "platform/storage/guid.h"

#include <QDateTime>
#include <QString>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace vmo::cfb {
struct Entry;
}
namespace vmo::stg::detail {
class Document;
}

namespace vmo::stg {

// Access, sharing and creation flags, with the Windows values.
enum : uint32_t {
    STGM_READ = 0x00000000,
    STGM_WRITE = 0x00000001,
    STGM_READWRITE = 0x00000002,
    STGM_SHARE_DENY_NONE = 0x00000040,
    STGM_SHARE_DENY_READ = 0x00000030,
    STGM_SHARE_DENY_WRITE = 0x00000020,
    STGM_SHARE_EXCLUSIVE = 0x00000010,
    STGM_FAILIFTHERE = 0x00000000,
    STGM_CREATE = 0x00001000,
    STGM_DIRECT = 0x00000000,
};
enum : int { STGTY_STORAGE = 1, STGTY_STREAM = 2 };
enum : uint32_t { STGMOVE_MOVE = 0, STGMOVE_COPY = 1 };
enum : int { STREAM_SEEK_SET = 0, STREAM_SEEK_CUR = 1, STREAM_SEEK_END = 2 };
enum : uint32_t { STGC_DEFAULT = 0 };

// Windows FILETIME: 100 ns intervals since 1601-01-01 UTC.
using FileTime = uint64_t;
QDateTime fileTimeToDateTime(FileTime t); // local time; invalid for 0
FileTime dateTimeToFileTime(const QDateTime& t);

struct StatStg {
    QString name;
    int type = STGTY_STORAGE;
    uint64_t size = 0; // streams
    FileTime modified = 0; // storages
    FileTime created = 0;
    Guid clsid; // storages
    uint32_t stateBits = 0;
};

class Storage;
class Stream;
using StoragePtr = std::shared_ptr<Storage>;
using StreamPtr = std::shared_ptr<Stream>;

class Storage {
public:
    ~Storage();
    Storage(const Storage&) = delete;
    Storage& operator=(const Storage&) = delete;

    // STGM_CREATE replaces an element of the same kind; STGM_FAILIFTHERE refuses an existing
    // name (STG_E_FILEALREADYEXISTS). A stream never replaces a storage, nor the reverse.
    HRESULT CreateStream(QStringView name, uint32_t mode, StreamPtr& stream);
    HRESULT OpenStream(QStringView name, uint32_t mode, StreamPtr& stream);
    HRESULT CreateStorage(QStringView name, uint32_t mode, StoragePtr& storage);
    HRESULT OpenStorage(QStringView name, uint32_t mode, StoragePtr& storage);
    // Copies every element and the class id into `dest`; streams of the same name are
    // replaced, storages of the same name merged.
    HRESULT CopyTo(Storage& dest);
    // Moves (STGMOVE_MOVE) or copies (STGMOVE_COPY) one element into `dest` as `newName`.
    HRESULT MoveElementTo(QStringView name, Storage& dest, QStringView newName, uint32_t flags);
    HRESULT Commit(uint32_t flags = STGC_DEFAULT);
    HRESULT EnumElements(std::vector<StatStg>& elements);
    HRESULT DestroyElement(QStringView name);
    HRESULT RenameElement(QStringView oldName, QStringView newName);
    HRESULT SetClass(const Guid& clsid);
    HRESULT Stat(StatStg& stat);

    bool isRoot() const;
    bool isWritable() const { return m_writable; }
    // The file this storage lives in, as it was opened.
    QString fileName() const;

private:
    friend class Stream;
    friend HRESULT openRoot(const QString&, uint32_t, StoragePtr&, std::optional<std::chrono::milliseconds>);
    friend HRESULT createRoot(const QString&, bool, StoragePtr&);
    Storage(std::shared_ptr<detail::Document> doc, cfb::Entry* entry, bool writable);
    HRESULT openChild(QStringView name, uint32_t mode, bool storage, cfb::Entry*& out);
    HRESULT createChild(QStringView name, uint32_t mode, bool storage, cfb::Entry*& out);

    std::shared_ptr<detail::Document> m_doc;
    cfb::Entry* m_entry;
    bool m_writable;
};

class Stream {
public:
    ~Stream();
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;

    HRESULT Read(void* buffer, uint32_t count, uint32_t* read);
    HRESULT Write(const void* buffer, uint32_t count, uint32_t* written);
    HRESULT Seek(int64_t move, int origin, uint64_t* newPosition);
    HRESULT SetSize(uint64_t size);
    HRESULT Stat(StatStg& stat);
    HRESULT Commit(uint32_t flags = STGC_DEFAULT);

    uint64_t size() const;
    // The whole content, whatever the position; leaves the position at the end.
    HRESULT ReadAll(QByteArray& out);
    // Writes at the position and moves it.
    HRESULT Write(QByteArrayView bytes);

private:
    friend class Storage;
    Stream(std::shared_ptr<detail::Document> doc, cfb::Entry* entry, bool readable, bool writable);

    std::shared_ptr<detail::Document> m_doc;
    cfb::Entry* m_entry;
    bool m_readable;
    bool m_writable;
    uint64_t m_position = 0;
};

// Opens a file's root storage. `mode` is STGM_READ or STGM_READWRITE (sharing is always
// exclusive for writers; readers share with readers). A file another handle holds gives
// STG_E_LOCKVIOLATION once the lock wait has passed.
// `wait` overrides the lock wait for this open.
HRESULT openRoot(const QString& fileName, uint32_t mode, StoragePtr& storage,
    std::optional<std::chrono::milliseconds> wait = std::nullopt);
// Creates a file's root storage, replacing an existing file (at the commit) or refusing it.
HRESULT createRoot(const QString& fileName, bool replaceExisting, StoragePtr& storage);

// Groups the storage work of one larger operation on this thread: files opened while it
// lasts stay open and locked, and each is written once, when the outermost one ends.
class StorageOperation {
public:
    StorageOperation();
    ~StorageOperation(); // ends it when end() was not called; errors are logged
    StorageOperation(const StorageOperation&) = delete;
    StorageOperation& operator=(const StorageOperation&) = delete;
    // Ends it; the outermost one returns the first commit error of its files.
    HRESULT end();

private:
    bool m_ended = false;
};

// How long an open waits for another holder to release the file (default 2 s).
void setLockWait(std::chrono::milliseconds wait);

} // namespace vmo::stg
