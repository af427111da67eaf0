#pragma once
// POSIX file work of the storage layer: result codes from errno, whole-file reads, opening
// with an open-file-description lock, and the identity that tells whether a file changed.

#include "platform/base/hresult.h"

#include <QByteArray>

#include <chrono>
#include <sys/stat.h>

namespace vmo::stg::detail {

// STG_E_ codes for errno values; `fallback` for the ones without a closer match.
HRESULT hresultFromErrno(int error, HRESULT fallback);

// Device, inode, size and change times: equal identities mean an unchanged file.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = -1;
    int64_t modifiedNs = 0;
    int64_t changedNs = 0;
    static FileIdentity of(const struct stat& st);
    bool sameInode(const FileIdentity& o) const { return device == o.device && inode == o.inode; }
    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

enum class LockKind { Shared, Exclusive };

// Takes an OFD lock on the whole file without blocking; false with errno on a conflict.
bool tryLock(int fd, LockKind kind);

// Opens `path` and locks it: exclusive for writing, shared for reading. A conflicting lock
// is retried until `wait` has passed, then STG_E_LOCKVIOLATION. The descriptor is checked to
// be the file the path names after the lock was taken (a commit elsewhere may have replaced
// it meanwhile). O_CREAT|O_EXCL in `extraFlags` creates the file instead.
HRESULT openLocked(const QByteArray& path, bool writable, int extraFlags, std::chrono::milliseconds wait, int& fd);

// Reads the first `size` bytes of a file through its descriptor.
HRESULT readWhole(int fd, off_t size, QByteArray& out);
// Reads exactly `length` bytes at `offset`.
bool readAt(int fd, off_t offset, void* out, size_t length);

// The path with symbolic links and ".." resolved; a missing last element is kept as given.
// STG_E_PATHNOTFOUND when the folder does not exist.
HRESULT resolvePath(const QByteArray& path, QByteArray& resolved);

} // namespace vmo::stg::detail

namespace vmo::stg::testing {
// Bytes the storage layer has read from files in this process (a test seam).
int64_t bytesRead();
} // namespace vmo::stg::testing
