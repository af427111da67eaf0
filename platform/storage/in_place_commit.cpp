/*
 * Writes a planned update into an open file so that the header, written last, switches from the
 * old structure to the new one. writeInPlace sends the sector runs through writeAt, syncs, and
 * lets readsBack check the result before it touches the header. Failures up to and including the
 * header write cut the file back to its old size, while a failed last sync gets a result of its
 * own.
 */
#include "platform/storage/in_place_commit.h"

#include "platform/storage/atomic_replace.h"
#include "platform/storage/cfb_format.h"
#include "platform/storage/cfb_reader.h"
#include "platform/storage/file_io.h"

#include <cerrno>
#include <unistd.h>

namespace vmo::stg::detail {
namespace {

void reportInPlaceStage(const testing::CommitHooks* hooks, testing::CommitStage stage, int64_t bytes)
{
    if (hooks && hooks->onStage)
        hooks->onStage(stage, bytes);
}

// Writes `bytes` at `offset`; 0 or an errno. `done` counts the bytes of the whole commit,
// against which the test hooks may fail it; a failed `whole` write writes nothing.
int writeAt(int fd, off_t offset, QByteArrayView bytes, int64_t& done, const testing::CommitHooks* hooks, bool whole = false)
{
    const int64_t limit = hooks ? hooks->failWritesAfter : -1;
    qsizetype want = bytes.size();
    // With a limit of 1000 and 800 bytes done, a run of 512 writes 200 bytes and then fails; a
    // `whole` write would write none.
    const bool cut = limit >= 0 && done + want > limit;
    if (cut)
        want = whole ? 0 : qsizetype(std::max<int64_t>(0, limit - done));
    qsizetype written = 0;
    while (written < want) {
        const ssize_t n = ::pwrite(fd, bytes.data() + written, size_t(want - written), offset + written);
        if (n < 0 && errno == EINTR)
            continue;
        // A return of 0 sets no errno and would loop forever, so it counts as EIO.
        if (n <= 0)
            return n < 0 ? errno : EIO;
        written += n;
    }
    done += written;
    return cut ? hooks->failErrno : 0;
}

bool readsBack(int fd, const cfb::Update& update)
{
    QByteArray back;
    if (Failed(readWhole(fd, off_t(update.fileSize), back)))
        return false;
    // The file still has its old header here, so the new one is laid over the copy in memory only.
    back.replace(0, update.header.size(), update.header);
    std::unique_ptr<cfb::Entry> root;
    return Succeeded(cfb::read(back, root, cfb::ReadMode::CheckOnly));
}

} // namespace

InPlaceResult writeInPlace(int fd, off_t oldSize, const cfb::Update& update, HRESULT& error)
{
    const testing::CommitHooks* hooks = activeCommitHooks();
    error = S_OK;
    auto undo = [&](InPlaceResult result) {
        if (off_t(update.fileSize) > oldSize)
            [[maybe_unused]] int ignored = ::ftruncate(fd, oldSize);
        return result;
    };
    int64_t done = 0;
    for (const cfb::SectorRun& run : update.runs) {
        // Sector 0 follows the header, hence the + 1: with 512-byte sectors, sector 3 starts at
        // byte 2048.
        if (const int e = writeAt(fd, (off_t(run.first) + 1) * off_t(cfb::SectorSize), run.bytes, done, hooks)) {
            error = hresultFromErrno(e, STG_E_WRITEFAULT);
            return undo(InPlaceResult::NotWritten);
        }
        reportInPlaceStage(hooks, testing::CommitStage::Written, done);
    }
    // Without this sync the header could reach the disk before the sectors it refers to.
    if (::fdatasync(fd) != 0) {
        error = hresultFromErrno(errno, STG_E_WRITEFAULT);
        return undo(InPlaceResult::NotWritten);
    }
    reportInPlaceStage(hooks, testing::CommitStage::Synced, done);
    if (!readsBack(fd, update)) {
        error = STG_E_WRITEFAULT;
        return undo(InPlaceResult::CheckFailed);
    }
    if (const int e = writeAt(fd, 0, update.header, done, hooks, true)) {
        error = hresultFromErrno(e, STG_E_WRITEFAULT);
        return undo(InPlaceResult::NotWritten);
    }
    reportInPlaceStage(hooks, testing::CommitStage::HeaderWritten, done);
    if (::fdatasync(fd) != 0) {
        error = hresultFromErrno(errno, STG_E_WRITEFAULT);
        // No undo here: the new header may refer to sectors past oldSize, and cutting them off
        // would break the new structure.
        return InPlaceResult::Unsynced;
    }
    return InPlaceResult::Done;
}

} // namespace vmo::stg::detail
