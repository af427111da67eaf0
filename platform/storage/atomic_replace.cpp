/*
 * Replaces a file's whole content by building a temporary file in the same folder and renaming it
 * over the target, so a reader sees either the old bytes or the new ones. The order matters: clear
 * leftovers, create, copy mode and owner, write, sync, read back, lock, rename, sync the folder. A
 * failure up to the rename removes the temporary file and leaves the target as it was. Test hooks
 * held in file-level state can observe the stages and inject write errors.
 */
#include "platform/storage/atomic_replace.h"

#include "platform/storage/cfb_reader.h"

#include <QByteArray>

#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace vmo::stg::testing {
static CommitHooks g_hooks;
static bool g_hooksSet = false;

void setCommitHooks(const CommitHooks* hooks)
{
    // The struct is copied, so the caller's object may go away afterwards; null restores normal
    // behaviour.
    g_hooksSet = hooks != nullptr;
    g_hooks = hooks ? *hooks : CommitHooks {};
}
} // namespace vmo::stg::testing

namespace vmo::stg::detail {

const testing::CommitHooks* activeCommitHooks()
{
    return testing::g_hooksSet ? &testing::g_hooks : nullptr;
}

namespace {

constexpr char TempSuffix[] = ".vmo-tmp";
constexpr int TempSuffixLength = sizeof(TempSuffix) - 1;
// Caps the temporary name at 1 + 200 + 1 + 6 + 8 = 216 bytes, below the usual 255-byte limit for a
// file name.
constexpr qsizetype MaxNameInTemp = 200;

void reportStage(testing::CommitStage stage, int64_t bytes)
{
    if (testing::g_hooksSet && testing::g_hooks.onStage)
        testing::g_hooks.onStage(stage, bytes);
}

// Writes everything, in chunks so that the hooks see progress.
int writeAll(int fd, QByteArrayView bytes)
{
    constexpr qsizetype Chunk = 1 << 20;
    qsizetype done = 0;
    while (done < bytes.size()) {
        qsizetype want = std::min(Chunk, bytes.size() - done);
        // A negative limit means no injected failure. With a limit of 1,500,000, the first
        // 1,048,576-byte chunk is written whole, the second is cut to 451,424 bytes, and then
        // `failErrno` is returned, leaving a partial file as a full disk would.
        const int64_t limit = testing::g_hooksSet ? testing::g_hooks.failWritesAfter : -1;
        if (limit >= 0 && done + want > limit) {
            want = qsizetype(std::max<int64_t>(0, limit - done));
            if (want > 0 && ::write(fd, bytes.data() + done, size_t(want)) < 0)
                return errno;
            return testing::g_hooks.failErrno;
        }
        const ssize_t n = ::write(fd, bytes.data() + done, size_t(want));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        // A short write is not an error; the next round continues from the new offset.
        done += n;
        reportStage(testing::CommitStage::Written, done);
    }
    return 0;
}

QByteArray folderOf(const QByteArray& path)
{
    const qsizetype slash = path.lastIndexOf('/');
    // For "/a.doc" the slash is at 0 and `left(0)` would be empty, hence the root case.
    return slash <= 0 ? QByteArray("/") : path.left(slash);
}

void removeTemporariesOf(const QByteArray& folder, const QByteArray& name)
{
    DIR* d = ::opendir(folder.constData());
    if (!d)
        return;
    while (dirent* e = ::readdir(d)) {
        const QByteArray candidate(e->d_name);
        if (isTemporaryFileOf(name, candidate))
            ::unlink((folder + '/' + candidate).constData());
    }
    ::closedir(d);
}

// Checks that what reached the disk parses as a compound file.
HRESULT verify(int fd, off_t size)
{
    QByteArray back;
    HRESULT hr = readWhole(fd, size, back);
    if (Failed(hr))
        return hr;
    std::unique_ptr<cfb::Entry> root;
    hr = cfb::read(back, root, cfb::ReadMode::CheckOnly);
    // A parse failure means the written bytes are bad, so it becomes a write fault whatever the
    // parser's own code was.
    return Failed(hr) ? STG_E_WRITEFAULT : S_OK;
}

} // namespace

bool isTemporaryFileOf(const QByteArray& targetName, const QByteArray& candidate)
{
    const QByteArray stem = '.' + targetName.left(MaxNameInTemp) + '.';
    // The exact length keeps other files' temporaries out: for "a.doc" it is 7 + 6 + 8 = 21, which
    // the longer temporary of "a.doc.x" cannot match.
    return candidate.size() == stem.size() + 6 + TempSuffixLength && candidate.startsWith(stem)
        && candidate.endsWith(TempSuffix);
}

void removeStaleTemporaries(const QByteArray& target)
{
    removeTemporariesOf(folderOf(target), target.mid(target.lastIndexOf('/') + 1));
}

HRESULT replaceFile(const QByteArray& target, QByteArrayView bytes, int lockedFd, int& newFd, FileIdentity& newIdentity)
{
    newFd = -1;
    const QByteArray folder = folderOf(target);
    const QByteArray name = target.mid(target.lastIndexOf('/') + 1);
    // We hold the target's write lock, so no other commit of this file runs now.
    removeTemporariesOf(folder, name);

    struct stat original;
    if (fstat(lockedFd, &original) != 0)
        return hresultFromErrno(errno, STG_E_ACCESSDENIED);
    QByteArray tempPath = folder + "/." + name.left(MaxNameInTemp) + ".XXXXXX" + TempSuffix;
    // Fills in the six X's inside `tempPath` itself, so later uses see the real name; the suffix
    // length tells it where they end.
    const int fd = ::mkostemps(tempPath.data(), TempSuffixLength, O_CLOEXEC);
    if (fd < 0)
        return hresultFromErrno(errno, STG_E_ACCESSDENIED);

    // Callers compute the HRESULT as the argument, so `errno` is read before `unlink` and `close`
    // can change it.
    auto fail = [&](HRESULT hr) {
        ::unlink(tempPath.constData());
        ::close(fd);
        return hr;
    };
    if (fchmod(fd, original.st_mode & 07777) != 0)
        return fail(hresultFromErrno(errno, STG_E_ACCESSDENIED));
    if ((original.st_uid != geteuid() || original.st_gid != getegid()) && fchown(fd, original.st_uid, original.st_gid) != 0) {
        // Keeping the owner needs privileges; a group we belong to may still work.
        [[maybe_unused]] int ignored = fchown(fd, geteuid(), original.st_gid);
    }
    if (const int error = writeAll(fd, bytes))
        return fail(hresultFromErrno(error, STG_E_WRITEFAULT));
    // The data must be on disk before the rename, or a crash could leave the target's name on
    // incomplete content.
    if (::fsync(fd) != 0)
        return fail(hresultFromErrno(errno, STG_E_WRITEFAULT));
    reportStage(testing::CommitStage::Synced, bytes.size());
    if (HRESULT hr = verify(fd, off_t(bytes.size())); Failed(hr))
        return fail(hr);
    // Lock the new file before it gets the name, so that nobody opens it unlocked.
    if (!tryLock(fd, LockKind::Exclusive))
        return fail(STG_E_LOCKVIOLATION);
    if (::rename(tempPath.constData(), target.constData()) != 0)
        return fail(hresultFromErrno(errno, STG_E_WRITEFAULT));
    reportStage(testing::CommitStage::Renamed, bytes.size());
    // Syncing the folder makes the rename itself durable. Failure here is ignored because the new
    // file is already in place.
    const int dirFd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    struct stat now;
    fstat(fd, &now);
    newIdentity = FileIdentity::of(now);
    // On success the caller owns this open, locked descriptor; on failure `newFd` stays -1.
    // `lockedFd` is not closed here and still refers to the replaced file.
    newFd = fd;
    return S_OK;
}

} // namespace vmo::stg::detail
