#include "platform/script/debug/sockets.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vmo::dbg {

QString socketFolder()
{
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir::isAbsolutePath(QString::fromLocal8Bit(runtime)))
        return QString::fromLocal8Bit(runtime) + QStringLiteral("/velmora/debug");
    return QDir::tempPath() + QStringLiteral("/velmora-debug-%1").arg(geteuid());
}

namespace {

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

} // namespace

bool prepareSocketFolder(const QString& folder, QString* error)
{
    const QByteArray path = QFile::encodeName(folder);
    // The parent of the XDG folder ("velmora") is created private too; it may exist
    // already with other runtime files of ours.
    const QByteArray parent = QFile::encodeName(QFileInfo(folder).path());
    if (folder.endsWith(QLatin1String("/velmora/debug")) && !makeLevel(parent, 0700))
        return fail(error, QStringLiteral("cannot create %1: %2").arg(QString::fromLocal8Bit(parent), QString::fromLocal8Bit(std::strerror(errno))));
    if (!makeLevel(path, 0700))
        return fail(error, QStringLiteral("cannot create %1: %2").arg(folder, QString::fromLocal8Bit(std::strerror(errno))));
    struct stat st {};
    if (::lstat(path.constData(), &st) != 0)
        return fail(error, QStringLiteral("cannot read %1: %2").arg(folder, QString::fromLocal8Bit(std::strerror(errno))));
    if (S_ISLNK(st.st_mode))
        return fail(error, QStringLiteral("%1 is a symbolic link").arg(folder));
    if (!S_ISDIR(st.st_mode))
        return fail(error, QStringLiteral("%1 is not a folder").arg(folder));
    if (st.st_uid != geteuid())
        return fail(error, QStringLiteral("%1 belongs to another user").arg(folder));
    if ((st.st_mode & 077) != 0)
        return fail(error, QStringLiteral("%1 is open to other users (mode %2)").arg(folder).arg(st.st_mode & 0777, 4, 8, QLatin1Char('0')));
    return true;
}

QString socketPath(const QString& folder, qint64 pid)
{
    return folder + QStringLiteral("/%1.sock").arg(pid);
}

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

bool peerIsSameUser(int fd, QString* error)
{
    uid_t uid = 0;
    if (!peerUid(fd, uid))
        return fail(error, QStringLiteral("the peer's user cannot be read"));
    if (uid != geteuid())
        return fail(error, QStringLiteral("the peer runs as another user (uid %1)").arg(uid));
    return true;
}

bool processExists(qint64 pid)
{
    if (pid <= 0)
        return false;
    return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
}

bool makeNonBlocking(int fd)
{
    const int fl = ::fcntl(fd, F_GETFL);
    const int fd2 = ::fcntl(fd, F_GETFD);
    return fl >= 0 && fd2 >= 0 && ::fcntl(fd, F_SETFL, fl | O_NONBLOCK) == 0 && ::fcntl(fd, F_SETFD, fd2 | FD_CLOEXEC) == 0;
}

} // namespace vmo::dbg
