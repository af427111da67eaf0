#pragma once
// Named single-instance guards (the Windows named mutexes of the updaters) over flock on
// lock files in $XDG_RUNTIME_DIR/velmora/. A lock held by a process that dies is released
// with it, as a closed handle is.

#include <QString>

namespace vmo {

class NamedMutex {
public:
    // "Global\" and "Local\" prefixes are dropped; characters unsafe in a file name are
    // replaced, so a name never leaves the lock folder.
    explicit NamedMutex(const QString& name);
    ~NamedMutex();
    NamedMutex(const NamedMutex&) = delete;
    NamedMutex& operator=(const NamedMutex&) = delete;

    // True when another holder has the mutex. With createIt, a free mutex is taken and held
    // until release() or destruction; without, it is only tested.
    bool isRunning(bool createIt);
    // The spelling the update engines use.
    bool isRunnig(bool createIt) { return isRunning(createIt); }
    bool isHeld() const { return m_fd >= 0; }
    void release();

    const QString& lockFile() const { return m_path; }
    // $XDG_RUNTIME_DIR/velmora (0700), empty when there is no safe folder.
    static QString lockFolder();

private:
    QString m_path;
    int m_fd = -1;
};

} // namespace vmo
