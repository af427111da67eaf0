/*
 * Finds the per-user folder of debug sockets, creates and checks it, and lists or removes the
 * sockets in it. checkedLevels says which folders must be private, and privateFolder judges each
 * of them. prepareSocketFolder makes missing levels and checks them by path; SocketFolder::open
 * creates nothing, walks down by descriptor and keeps the last one in m_fd. sockets and
 * removeSocket work through m_fd, so they do nothing until open has returned Ok. The remaining
 * functions turn pids into socket names and back, and check the user and process at the other end.
 */
#include "platform/script/debug/sockets.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vmo::dbg {

// A relative XDG_RUNTIME_DIR counts as unset, since it would name another folder in every working
// directory. The uid in the fallback name keeps users apart in the shared temporary folder.
QString socketFolder()
{
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir::isAbsolutePath(QString::fromLocal8Bit(runtime)))
        return QString::fromLocal8Bit(runtime) + QStringLiteral("/velmora/debug");
    return QDir::tempPath() + QStringLiteral("/velmora-debug-%1").arg(geteuid());
}

namespace {

// Returns false in every case, so that a check can give its reason and fail in one return
// statement.
bool fail(QString* error, const QString& text)
{
    if (error)
        *error = text;
    return false;
}

// mkdir of one level; an existing entry is fine (it is checked afterwards).
bool makeLevel(const QByteArray& path, mode_t mode)
{
    return ::mkdir(path.constData(), mode) == 0 || errno == EEXIST;
}

// Reads errno, so it must run before another system call can change it.
QString systemErrorText() { return QString::fromLocal8Bit(std::strerror(errno)); }

// A folder of ours that nobody else may enter, by what lstat or fstat says of it.
bool privateFolder(const QString& folder, const struct stat& st, QString* error)
{
    if (S_ISLNK(st.st_mode))
        return fail(error, QStringLiteral("%1 is a symbolic link").arg(folder));
    if (!S_ISDIR(st.st_mode))
        return fail(error, QStringLiteral("%1 is not a folder").arg(folder));
    if (st.st_uid != geteuid())
        return fail(error, QStringLiteral("%1 belongs to another user").arg(folder));
    // Any group or other bit is refused: 0755 & 077 leaves 055. The message shows the mode as four
    // octal digits, "0755".
    if ((st.st_mode & 077) != 0)
        return fail(error, QStringLiteral("%1 is open to other users (mode %2)").arg(folder).arg(st.st_mode & 0777, 4, 8, QLatin1Char('0')));
    return true;
}

// The XDG folder sits in a "velmora" folder of ours, which must be as private as itself.
bool hasPrivateParent(const QString& folder) { return folder.endsWith(QLatin1String("/velmora/debug")); }

// The folders to check, outermost first.
QStringList checkedLevels(const QString& folder)
{
    // For "/run/x/velmora/debug" this gives "/run/x/velmora", then the folder itself. "/run/x" is
    // not checked, and the fallback folder has one level only.
    return hasPrivateParent(folder) ? QStringList { QFileInfo(folder).path(), folder } : QStringList { folder };
}

} // namespace

bool prepareSocketFolder(const QString& folder, QString* error)
{
    for (const QString& level : checkedLevels(folder)) {
        const QByteArray path = QFile::encodeName(level);
        // mkdir makes a single level, so the outer folder has to come first. EEXIST also stands
        // for a link or a file of that name; lstat shows below what it really is.
        if (!makeLevel(path, 0700))
            return fail(error, QStringLiteral("cannot create %1: %2").arg(level, systemErrorText()));
        struct stat st {};
        if (::lstat(path.constData(), &st) != 0)
            return fail(error, QStringLiteral("cannot read %1: %2").arg(level, systemErrorText()));
        if (!privateFolder(level, st, error))
            return false;
    }
    return true;
}

SocketFolder::~SocketFolder()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

// After a failure m_fd is -1, even if another folder was open before, so nothing can be listed or
// removed through the old one.
SocketFolder::Open SocketFolder::open(const QString& folder, QString* error)
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_path = folder;
    // Each level is opened without following a link and checked as opened, relative to the
    // level before: what is checked is what is read.
    int at = AT_FDCWD;
    const QStringList levels = checkedLevels(folder);
    for (qsizetype i = 0; i < levels.size(); ++i) {
        const QString& level = levels[i];
        // Only the first level goes by its full path. The next is looked up by its bare name
        // ("debug") in the parent already opened, so swapping the parent's path has no effect.
        const QByteArray name = QFile::encodeName(i == 0 ? level : QFileInfo(level).fileName());
        struct stat st {};
        if (::fstatat(at, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            // Saved before later calls can change errno. ENOENT at either level means Missing;
            // every other error means Unsafe.
            const bool missing = errno == ENOENT;
            fail(error, missing ? QStringLiteral("%1 does not exist").arg(level) : QStringLiteral("cannot read %1: %2").arg(level, systemErrorText()));
            if (at != AT_FDCWD)
                ::close(at);
            return missing ? Open::Missing : Open::Unsafe;
        }
        int fd = -1;
        struct stat opened {};
        bool ok = privateFolder(level, st, error);
        if (ok) {
            fd = ::openat(at, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (fd < 0 || ::fstat(fd, &opened) != 0)
                ok = fail(error, QStringLiteral("cannot open %1: %2").arg(level, systemErrorText()));
            else if (opened.st_dev != st.st_dev || opened.st_ino != st.st_ino)
                ok = fail(error, QStringLiteral("%1 was replaced while it was checked").arg(level));
            else
                ok = privateFolder(level, opened, error);
        }
        if (at != AT_FDCWD)
            ::close(at);
        if (!ok) {
            if (fd >= 0)
                ::close(fd);
            return Open::Unsafe;
        }
        at = fd;
    }
    m_fd = at;
    return Open::Ok;
}

QStringList SocketFolder::sockets() const
{
    QStringList names;
    if (m_fd < 0)
        return names;
    // closedir closes the descriptor it was given, so it gets a copy. The copy shares its read
    // position with m_fd: without the rewind a second call would start at the end and list
    // nothing.
    const int fd = ::dup(m_fd);
    DIR* dir = fd >= 0 ? ::fdopendir(fd) : nullptr;
    if (!dir) {
        if (fd >= 0)
            ::close(fd);
        return names;
    }
    ::rewinddir(dir);
    while (const dirent* e = ::readdir(dir)) {
        const QString name = QFile::decodeName(e->d_name);
        struct stat st {};
        if (pidOfSocket(name) > 0 && ::fstatat(m_fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISSOCK(st.st_mode))
            names << name;
    }
    ::closedir(dir);
    // By number, not by text: 999.sock comes before 1000.sock.
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) { return pidOfSocket(a) < pidOfSocket(b); });
    return names;
}

// Does not ask whether the process still runs; the caller must know that. The name has to be
// digits and ".sock", so it cannot hold a slash and lead out of the folder.
bool SocketFolder::removeSocket(const QString& name) const
{
    const QByteArray native = QFile::encodeName(name);
    struct stat st {};
    if (m_fd < 0 || pidOfSocket(name) <= 0 || ::fstatat(m_fd, native.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0
        || !S_ISSOCK(st.st_mode) || st.st_uid != geteuid())
        return false;
    return ::unlinkat(m_fd, native.constData(), 0) == 0;
}

QString socketPath(const QString& folder, qint64 pid)
{
    return folder + QStringLiteral("/%1.sock").arg(pid);
}

// "1234.sock" gives 1234; ".sock", "-1.sock" and "a1.sock" give 0. At most ten digits are taken,
// so toLongLong cannot overflow.
qint64 pidOfSocket(const QString& fileName)
{
    if (!fileName.endsWith(QLatin1String(".sock")))
        return 0;
    const QStringView digits = QStringView(fileName).left(fileName.size() - 5);
    if (digits.isEmpty() || digits.size() > 10)
        return 0;
    for (QChar c : digits)
        if (c < u'0' || c > u'9')
            return 0;
    return digits.toLongLong();
}

bool peerUid(int fd, uid_t& uid)
{
    ucred cred {};
    socklen_t len = sizeof cred;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof cred)
        return false;
    uid = cred.uid;
    return true;
}

// Root is no exception: a debugger run as root is refused by the agent of an ordinary user.
bool peerIsSameUser(int fd, QString* error)
{
    uid_t uid = 0;
    if (!peerUid(fd, uid))
        return fail(error, QStringLiteral("the peer's user cannot be read"));
    if (uid != geteuid())
        return fail(error, QStringLiteral("the peer runs as another user (uid %1)").arg(uid));
    return true;
}

// Signal 0 only asks and delivers nothing; EPERM means the process exists but is not ours. Zero
// and negative numbers are refused first because kill takes them for process groups.
bool processExists(qint64 pid)
{
    if (pid <= 0)
        return false;
    return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
}

// Both flag words are read first, so that the flags already set are kept.
bool makeNonBlocking(int fd)
{
    const int fl = ::fcntl(fd, F_GETFL);
    const int fd2 = ::fcntl(fd, F_GETFD);
    return fl >= 0 && fd2 >= 0 && ::fcntl(fd, F_SETFL, fl | O_NONBLOCK) == 0 && ::fcntl(fd, F_SETFD, fd2 | FD_CLOEXEC) == 0;
}

} // namespace vmo::dbg
