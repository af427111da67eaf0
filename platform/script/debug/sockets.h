#pragma once
// Where debug agents listen and who may talk to them. Every process with an agent has a
// socket "<pid>.sock" in one folder per user: $XDG_RUNTIME_DIR/velmora/debug, or without
// XDG_RUNTIME_DIR "velmora-debug-<uid>" in the temporary folder. The folder is the list of
// debuggable processes; it must be a real folder of ours that nobody else may enter.
// Both ends also check that the peer runs as the same user.

#include <QString>

#include <sys/types.h>

namespace vmo::dbg {

// The socket folder of this user (not created).
QString socketFolder();
// Creates the folder (0700) when missing and checks it: a folder, not a link, ours, no
// access for group or others. False with the reason otherwise.
bool prepareSocketFolder(const QString& folder, QString* error = nullptr);
// "<folder>/<pid>.sock"
QString socketPath(const QString& folder, qint64 pid);
// The pid in a socket's file name; 0 when the name is not "<pid>.sock".
qint64 pidOfSocket(const QString& fileName);

// The user id of the peer of a connected Unix socket; false when it cannot be read.
bool peerUid(int fd, uid_t& uid);
// The peer runs as the same (effective) user as this process.
bool peerIsSameUser(int fd, QString* error = nullptr);

// A process of that pid exists (it may belong to another user).
bool processExists(qint64 pid);

// Sets O_NONBLOCK and FD_CLOEXEC.
bool makeNonBlocking(int fd);

} // namespace vmo::dbg
