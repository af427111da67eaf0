#pragma once
// Where debug agents listen and who may talk to them. Every process with an agent has a
// socket "<pid>.sock" in one folder per user: $XDG_RUNTIME_DIR/velmora/debug, or without
// XDG_RUNTIME_DIR "velmora-debug-<uid>" in the temporary folder. The folder is the list of
// debuggable processes; it must be a real folder of ours that nobody else may enter.
// Both ends also check that the peer runs as the same user.

#include <QString>
#include <QStringList>

#include <sys/types.h>

namespace vmo::dbg {

// The socket folder of this user (not created).
QString socketFolder();
// Creates the folder (0700) when missing and checks it: a folder, not a link, ours, no
// access for group or others; under XDG_RUNTIME_DIR its parent "velmora" too. False with
// the reason otherwise.
bool prepareSocketFolder(const QString& folder, QString* error = nullptr);

// The socket folder as a debugger that lists or cleans it sees it: opened only after the
// checks prepareSocketFolder makes (nothing is created), and read and cleaned through the
// opened folder, so a link or a folder planted by someone else is never followed.
class SocketFolder {
public:
    enum class Open { Ok, Missing, Unsafe };
    SocketFolder() = default;
    ~SocketFolder();
    SocketFolder(const SocketFolder&) = delete;
    SocketFolder& operator=(const SocketFolder&) = delete;

    // Missing (no process has made it yet) or Unsafe come with the reason.
    Open open(const QString& folder, QString* error = nullptr);
    QString path() const { return m_path; }
    // The file names "<pid>.sock" of the sockets in it, by pid.
    QStringList sockets() const;
    // Removes a socket left by a process that is gone; anything else there stays.
    bool removeSocket(const QString& name) const;

private:
    int m_fd = -1;
    QString m_path;
};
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
