/*
 * Implements a named mutex as a non-blocking exclusive flock on a file in a per-user folder. The
 * constructor only works out the path; isRunning() opens the file and tries the lock, and an open
 * descriptor in m_fd means this object holds it. When the folder cannot be used the path stays
 * empty and isRunning() answers false.
 */
#include "platform/base/named_mutex.h"

#include "platform/base/paths.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vmo {

namespace {

QString safeName(QString name)
{
    for (const char* prefix : { "Global\\", "Local\\" })
        if (name.startsWith(QLatin1StringView(prefix), Qt::CaseInsensitive))
            name = name.mid(int(strlen(prefix)));
    QString out;
    for (QChar c : name)
        out += (c.isLetterOrNumber() || c == u'-' || c == u'_' || c == u'.') ? c : QChar(u'_');
    // Keeps the name from being empty or starting with a dot: "..\x" has become ".._x" and ends as
    // "_.._x".
    if (out.isEmpty() || out.startsWith(u'.'))
        out.prepend(u'_');
    return out;
}

} // namespace

QString NamedMutex::lockFolder()
{
    const QString base = Paths::runtimeDir();
    if (base.isEmpty())
        return QString();
    const QString dir = base + QStringLiteral("/velmora");
    const QByteArray d = QFile::encodeName(dir);
    if (::mkdir(d.constData(), 0700) != 0 && errno != EEXIST)
        return QString();
    struct stat st {};
    // EEXIST does not say what exists, so the entry must be a real directory of this user; lstat
    // does not follow a symbolic link, which therefore fails the test.
    if (::lstat(d.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
        return QString();
    return dir;
}

NamedMutex::NamedMutex(const QString& name)
{
    const QString folder = lockFolder();
    if (!folder.isEmpty())
        m_path = folder + u'/' + safeName(name) + QStringLiteral(".lock");
}

NamedMutex::~NamedMutex() { release(); }

void NamedMutex::release()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        // Marks the mutex as free, so a second release() does nothing.
        m_fd = -1;
    }
}

bool NamedMutex::isRunning(bool createIt)
{
    if (m_fd >= 0)
        return false; // we hold it ourselves
    if (m_path.isEmpty())
        return false;
    const QByteArray p = QFile::encodeName(m_path);
    // O_CLOEXEC keeps started programs from inheriting the descriptor, and the lock with it.
    // Without O_CREAT a mere test leaves no file behind.
    const int flags = O_RDWR | O_CLOEXEC | O_NOFOLLOW | (createIt ? O_CREAT : 0);
    const int fd = ::open(p.constData(), flags, 0600);
    if (fd < 0)
        return false; // nothing there: nobody holds it
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Read before close(), which may change errno. Only EWOULDBLOCK means another holder;
        // other failures count as not running.
        const bool busy = errno == EWOULDBLOCK;
        ::close(fd);
        return busy;
    }
    // Both branches return false; isHeld() tells whether the mutex was taken.
    if (createIt) {
        m_fd = fd;
    } else {
        ::flock(fd, LOCK_UN);
        ::close(fd);
    }
    return false;
}

} // namespace vmo
