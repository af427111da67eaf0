#pragma once
// Replacing a file's content so that a crash at any moment leaves either the old or the new
// file: a temporary file in the same folder, fsync, a read-back check, rename over the
// target, fsync of the folder.

#include "platform/base/hresult.h"
#include "platform/storage/file_io.h"

#include <QByteArray>
#include <QByteArrayView>

#include <functional>

namespace vmo::stg::detail {

// `target` is a resolved path the caller holds locked through `lockedFd`. On success the new
// file is in place and `newFd` holds it, open and locked for writing; on failure the target
// is untouched and no temporary file remains. Stale temporary files of the same target, left
// by a process killed in the middle of a commit, are removed on the way.
HRESULT replaceFile(const QByteArray& target, QByteArrayView bytes, int lockedFd, int& newFd, FileIdentity& newIdentity);

// The folder's temporary files of `target` follow this pattern (".name.XXXXXX.vmo-tmp").
bool isTemporaryFileOf(const QByteArray& targetName, const QByteArray& candidate);
// Removes them; only while holding the target's write lock (no commit of it runs then).
void removeStaleTemporaries(const QByteArray& target);

} // namespace vmo::stg::detail

namespace vmo::stg::testing {

// Renamed: the new file took the old one's name. HeaderWritten: a change in place was
// switched to by its new header.
enum class CommitStage { Written, Synced, Renamed, HeaderWritten };

// Test seams of the commit. Written is reported after every chunk with the bytes so far.
struct CommitHooks {
    int64_t failWritesAfter = -1; // bytes; -1 never
    int failErrno = 28;           // ENOSPC
    std::function<void(CommitStage, int64_t bytesWritten)> onStage;
};
// Installs hooks for the calling process until cleared with nullptr.
void setCommitHooks(const CommitHooks* hooks);

} // namespace vmo::stg::testing

namespace vmo::stg::detail {
// The hooks installed for this process, or null.
const testing::CommitHooks* activeCommitHooks();
} // namespace vmo::stg::detail
