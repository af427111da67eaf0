#pragma once
// One open application file: its lock, its tree in memory and its commit. Shared by every
// handle on it; the last handle's release commits what was left uncommitted and unlocks.
// Parsed trees are kept between operations while the file stays unchanged on disk.

#include "platform/base/hresult.h"
#include "platform/storage/cfb_entry.h"
#include "platform/storage/cfb_layout.h"
#include "platform/storage/file_io.h"

#include <QString>

#include <chrono>
#include <memory>

namespace vmo::stg::detail {

enum class OpenHow { Open, CreateReplacing, CreateNew };

class Document {
public:
    ~Document();
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;

    // Opens or creates the file. Within a StorageOperation of this thread, a file already open
    // there is shared instead of opened again.
    static HRESULT open(const QString& fileName, bool writable, OpenHow how, std::shared_ptr<Document>& out,
        std::chrono::milliseconds wait);

    cfb::Entry& root() { return *m_root; }
    bool writable() const { return m_writable; }
    const QString& fileName() const { return m_fileName; }
    const QByteArray& resolvedPath() const { return m_path; }

    // Records a change below `storage` (its modified time) and marks the file for commit.
    void changed(cfb::Entry* storage);
    // Writes the file now; inside a StorageOperation the write waits for its end.
    HRESULT commit();
    HRESULT commitNow();
    // How the last commit of this document went (a test seam).
    bool lastCommitInPlace() const { return m_lastInPlace; }
    bool heldByOperation() const { return m_held; }

    // Handles on elements below the root, so that the tree is not replaced under them.
    int openElements = 0;

private:
    Document() = default;
    friend class OperationRegistry;
    // Writes only what changed, when that is worth it; S_FALSE when the whole file is to be
    // written instead.
    HRESULT commitInPlace();
    HRESULT commitWhole();

    QString m_fileName;
    QByteArray m_path;
    int m_fd = -1;
    bool m_writable = false;
    bool m_dirty = false;
    bool m_commitFailed = false;
    bool m_held = false;
    FileIdentity m_identity;
    QByteArray m_header; // the file's header as last read or written
    bool m_lastInPlace = false;
    std::unique_ptr<cfb::Entry> m_root;
    std::unique_ptr<cfb::Layout> m_layout; // where the file on disk keeps the tree; null: unknown
};

// How long an open waits for another holder's lock to go (at most 2 s is sensible).
void setLockWait(std::chrono::milliseconds wait);
std::chrono::milliseconds lockWait();

// Drops the parsed trees kept between operations (tests, memory pressure).
void clearTreeCache();

// Operation nesting of the calling thread (see StorageOperation).
void beginOperation();
HRESULT endOperation();

} // namespace vmo::stg::detail
