/*
 * Wraps the POSIX calls of the storage layer: opening with a lock, complete reads, path resolution
 * and the mapping of errno to result codes. openLocked hands out a descriptor only once its lock
 * is held and, unless the file was created exclusively, the path has been seen to name that same
 * file. Both read functions share one loop, which retries interrupted calls and adds to a
 * process-wide byte count.
 */
#include "platform/storage/file_io.h"

#include "platform/base/memory_pages.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

namespace vmo::stg::detail {

HRESULT hresultFromErrno(int error, HRESULT fallback)
{
    switch (error) {
    case ENOENT:
        return STG_E_FILENOTFOUND;
    case ENOTDIR:
        return STG_E_PATHNOTFOUND;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
        return STG_E_ACCESSDENIED;
    case EEXIST:
        return STG_E_FILEALREADYEXISTS;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return STG_E_MEDIUMFULL;
    case EMFILE:
    case ENFILE:
        return STG_E_TOOMANYOPENFILES;
    case ENOMEM:
        return STG_E_INSUFFICIENTMEMORY;
    case ENAMETOOLONG:
        return STG_E_INVALIDNAME;
    case EAGAIN:
        return STG_E_LOCKVIOLATION;
    default:
        return fallback;
    }
}

FileIdentity FileIdentity::of(const struct stat& st)
{
    FileIdentity id;
    id.device = st.st_dev;
    id.inode = st.st_ino;
    id.size = st.st_size;
    // Seconds and nanoseconds in one number: 2 s and 5 ns give 2000000005. The cast comes first so
    // that the product is computed in 64 bits.
    id.modifiedNs = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    id.changedNs = int64_t(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    return id;
}

bool tryLock(int fd, LockKind kind)
{
    // Zeroed as a whole because OFD locks require l_pid to be 0.
    struct flock fl {};
    fl.l_type = kind == LockKind::Exclusive ? F_WRLCK : F_RDLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = 0;
    // Length 0 reaches to the end of the file however far it grows, so sectors appended later are
    // covered too.
    fl.l_len = 0;
    return fcntl(fd, F_OFD_SETLK, &fl) == 0;
}

HRESULT openLocked(const QByteArray& path, bool writable, int extraFlags, std::chrono::milliseconds wait, int& fd)
{
    using Clock = std::chrono::steady_clock;
    // Set once for all rounds, on a clock that changes to the system time do not move. A wait of 0
    // still gives one attempt.
    const auto deadline = Clock::now() + wait;
    auto pause = std::chrono::milliseconds(5);
    fd = -1;
    for (;;) {
        // Opened anew in each round, because the path may name another file by then.
        const int f = ::open(path.constData(), (writable ? O_RDWR : O_RDONLY) | O_CLOEXEC | extraFlags, 0666);
        if (f < 0)
            return hresultFromErrno(errno, STG_E_ACCESSDENIED);
        struct stat st;
        if (fstat(f, &st) != 0 || !S_ISREG(st.st_mode)) {
            ::close(f);
            return STG_E_ACCESSDENIED;
        }
        if (tryLock(f, writable ? LockKind::Exclusive : LockKind::Shared)) {
            struct stat now;
            if (extraFlags & O_EXCL)
                return fd = f, S_OK;
            // The path may have been renamed over while we waited; then lock the new file.
            if (::stat(path.constData(), &now) == 0 && now.st_dev == st.st_dev && now.st_ino == st.st_ino)
                return fd = f, S_OK;
            ::close(f);
            continue;
        }
        // Saved before the close, which may change errno. Both EAGAIN and EACCES can report a
        // conflicting lock; other errors end the attempt at once.
        const int error = errno;
        ::close(f);
        if (error != EAGAIN && error != EACCES)
            return hresultFromErrno(error, STG_E_LOCKVIOLATION);
        if (Clock::now() >= deadline)
            return STG_E_LOCKVIOLATION;
        // The pauses are 5, 10, 20, 40 and then 50 ms, the last one cut to the time that is left.
        std::this_thread::sleep_for(std::min<Clock::duration>(pause, deadline - Clock::now()));
        pause = std::min(pause * 2, std::chrono::milliseconds(50));
    }
}

namespace {
std::atomic<int64_t> g_bytesRead { 0 };

// Fills `length` bytes at `offset`; 0 or an errno.
int preadAll(int fd, off_t offset, char* out, size_t length)
{
    size_t done = 0;
    while (done < length) {
        const ssize_t n = ::pread(fd, out + done, length - done, offset + off_t(done));
        if (n < 0 && errno == EINTR)
            continue;
        // A result of 0 means the file ends before `length` bytes; it is reported as EIO, so a
        // short file never passes for a complete read.
        if (n <= 0)
            return n < 0 ? errno : EIO;
        done += size_t(n);
        // Relaxed is enough for a plain total that orders no other data.
        g_bytesRead.fetch_add(n, std::memory_order_relaxed);
    }
    return 0;
}
} // namespace

HRESULT readWhole(int fd, off_t size, QByteArray& out)
{
    out = QByteArray(qsizetype(size), Qt::Uninitialized);
    // A large file is read into fresh memory: its pages are had in one step, not at a fault each.
    if (size >= 256 * 1024)
        fillPages(out.constData(), size_t(size));
    // Fills every byte of the uninitialised array or fails; after a failure the content of `out`
    // must not be used.
    const int error = preadAll(fd, 0, out.data(), size_t(size));
    return error ? hresultFromErrno(error, STG_E_READFAULT) : S_OK;
}

bool readAt(int fd, off_t offset, void* out, size_t length)
{
    return preadAll(fd, offset, static_cast<char*>(out), length) == 0;
}

HRESULT resolvePath(const QByteArray& path, QByteArray& resolved)
{
    char buffer[PATH_MAX];
    if (::realpath(path.constData(), buffer)) {
        resolved = buffer;
        return S_OK;
    }
    // ENOENT may mean a missing file or a missing folder; resolving the folder below tells them
    // apart.
    if (errno != ENOENT)
        return hresultFromErrno(errno, STG_E_PATHNOTFOUND);
    // A file still to be created: resolve its folder.
    const qsizetype slash = path.lastIndexOf('/');
    // "a.doc" gives ".", "/a.doc" gives "/" and "x/a.doc" gives "x".
    const QByteArray dir = slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : path.left(slash);
    const QByteArray name = path.mid(slash + 1);
    if (name.isEmpty() || name == "." || name == "..")
        return STG_E_INVALIDNAME;
    if (!::realpath(dir.constData(), buffer))
        return STG_E_PATHNOTFOUND;
    resolved = QByteArray(buffer);
    // The root folder already ends with a slash; adding another would give "//a.doc", which would
    // not equal the same path resolved once the file exists.
    if (!resolved.endsWith('/'))
        resolved += '/';
    resolved += name;
    return S_OK;
}

} // namespace vmo::stg::detail

namespace vmo::stg::testing {
int64_t bytesRead() { return detail::g_bytesRead.load(std::memory_order_relaxed); }
} // namespace vmo::stg::testing
