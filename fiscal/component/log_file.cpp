/*
 * Writes text lines to a dated file through a raw POSIX descriptor, with settings that come from
 * setters or an ini section. Add filters by level, works out the current file name, changes files
 * when that name differs from the open one, and appends one encoded line; AddStrings, AddFile and
 * AddFromStream all go through it. With KeepOpened the descriptor lives between calls, otherwise
 * it is opened and closed around each line. The descriptor and the current file name are shared
 * state: openFile, closeFile and appendLine take no lock themselves and rely on the caller holding
 * m_lock.
 */
#include "fiscal/component/log_file.h"

#include "platform/base/clock.h"
#include "platform/base/format.h"
#include "platform/base/ini_file.h"
#include "platform/base/paths.h"
#include "platform/rtti/dispatch.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vmo::fiscal {

const char* const kInfoAddToLogFile = "Добавляем в лог файл данные из файла - ";
const char* const kInfoAddFromStream = "Добавляем в лог файл данные из потока!";
const char* const kErrorWhileOpenFile = "Ошибка при открытии файла!!!";

namespace {

// The error number arrives as an argument, so a caller can save errno before further system calls
// overwrite it, as SaveToStream does.
[[noreturn]] void raiseInOut(const QString& what, int error)
{
    throw rtti::Error(QStringLiteral("%1: %2").arg(what, QString::fromLocal8Bit(std::strerror(error))),
                      QStringLiteral("EInOutError"));
}

} // namespace

bool makePrivateFolder(const QString& path)
{
    if (path.isEmpty())
        return false;
    // The path is made absolute and normalised first, so the loop meets no "." or ".." parts and
    // can build each prefix from the root.
    const QString clean = QDir::cleanPath(QDir(path).absolutePath());
    QString partial;
    // For "/var/log/shop" this tries /var, then /var/log, then /var/log/shop. EEXIST counts as
    // success, and folders that already exist keep their mode.
    for (const QString& part : clean.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        partial += QLatin1Char('/') + part;
        const QByteArray p = QFile::encodeName(partial);
        if (::mkdir(p.constData(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    // mkdir also reports EEXIST when the name belongs to a plain file, so the final check confirms
    // that the result really is a folder.
    return QFileInfo(clean).isDir();
}

TwLogFile::TwLogFile(QObject* owner) : vmo::vcl::Component(owner) { }

TwLogFile::~TwLogFile() { closeFile(); }

// File names and time stamps both take their time from here, so a test clock moves the two
// together.
QDateTime TwLogFile::now() const { return (m_clock ? *m_clock : vmo::Clock::current()).now(); }

void TwLogFile::setFileDir(const QString& value)
{
    // The value is stored as given before any work on it; if the folder cannot be created, the
    // exception leaves this raw text in m_fileDir. An empty value stops here, and file names then
    // have no folder part.
    m_fileDir = value;
    if (value.isEmpty())
        return;
    QString dir = value;
    // mid(2) drops the dot and the separator after it: "./Logs" becomes the program's folder +
    // "/Logs". Backslashes are turned round only afterwards, so ".\Logs" gives the same result.
    if (dir.startsWith(QLatin1Char('.')))
        dir = vmo::Paths::executableDir() + QLatin1Char('/') + dir.mid(2);
    dir.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (!makePrivateFolder(dir))
        raiseInOut(QStringLiteral("Cannot create the folder %1").arg(dir), errno);
    // GetLogFileName and SaveToStream join folder and name by plain concatenation, so the stored
    // folder must end in a slash.
    if (!dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    m_fileDir = dir;
}

QString TwLogFile::GetLogFileName() const
{
    // An empty format would mean the full date and time (a new file every second, with
    // separators that may be path separators): the day's date is meant.
    const QString format = m_formatDateStr.isEmpty() ? QStringLiteral("_yyyy_MM_dd") : m_formatDateStr;
    QString date = vmo::formatDateTime(format, now());
    // A slash in the formatted date would otherwise act as a folder separator: "17/12" becomes
    // "17_12" and stays within the file name.
    date.replace(QLatin1Char('/'), QLatin1Char('_'));
    return m_fileDir + m_fileName + date + m_fileExt;
}

QString TwLogFile::currentFileName() const
{
    QMutexLocker lock(&m_lock);
    return m_currentFileName;
}

bool TwLogFile::isFileOpen() const
{
    QMutexLocker lock(&m_lock);
    return m_fd >= 0;
}

void TwLogFile::openFile(const QString& name)
{
    const QByteArray path = QFile::encodeName(name);
    // O_APPEND puts each write at the current end of the file even when another process writes
    // too. O_NOFOLLOW makes the open fail on a symbolic link, O_CLOEXEC keeps the descriptor out
    // of programs started with exec, and 0600 applies only when the file is created.
    const int fd = ::open(path.constData(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        raiseInOut(name, errno);
    // The old descriptor is overwritten, not closed, so callers run closeFile first.
    m_fd = fd;
}

void TwLogFile::closeFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
    // Resetting to -1 makes a second call harmless and tells Prepare and Add that the file must be
    // opened again.
    m_fd = -1;
}

void TwLogFile::appendLine(const QByteArray& line)
{
    const char* p = line.constData();
    qsizetype left = line.size();
    // write may take only part of the data, so the loop continues from the first unwritten byte.
    // An interrupted call is repeated, and a result of zero is reported as a full disk so that the
    // loop cannot spin forever.
    while (left > 0) {
        const ssize_t n = ::write(m_fd, p, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            raiseInOut(m_currentFileName, n < 0 ? errno : ENOSPC);
        p += n;
        left -= n;
    }
}

void TwLogFile::showError(const QString& text)
{
    // Prepare calls this with m_lock held. The mutex is recursive, so a handler may call back into
    // the log on the same thread.
    const QString message = QString::fromUtf8(kErrorWhileOpenFile) + QStringLiteral("\r\n") + name() + QStringLiteral(": ") + text;
    if (onMessage)
        onMessage(message);
    else
        std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
}

bool TwLogFile::Prepare()
{
    QMutexLocker lock(&m_lock);
    try {
        const QString name = GetLogFileName();
        // Without KeepOpened only the name is fixed here, and Add opens the file itself. Otherwise
        // the file is reopened when the name has changed, for instance at a new day, or when no
        // descriptor is open.
        if (!m_keepOpened)
            closeFile();
        else if (name != m_currentFileName || m_fd < 0) {
            closeFile();
            m_currentFileName = name;
            openFile(name);
        }
        m_currentFileName = name;
        return true;
    } catch (const std::exception& e) {
        showError(QString::fromUtf8(e.what()));
        return false;
    }
}

void TwLogFile::Add(int level, const QString& text)
{
    // A higher number means more detail: with LogLevel 1, levels 0 and 1 are written and 2 is
    // dropped.
    if (!m_active || level > m_logLevel)
        return;
    QMutexLocker lock(&m_lock);
    const QDateTime when = now();
    const QString name = GetLogFileName();
    if (!m_keepOpened) {
        closeFile();
        m_currentFileName = name;
        openFile(name);
    } else if (name != m_currentFileName || m_fd < 0) {
        closeFile();
        // The name is set before opening because appendLine uses it in its error text. If the open
        // fails, m_fd stays -1 and the next call tries again.
        m_currentFileName = name;
        openFile(name);
    }
    QString line;
    if (m_addDateTime)
        line = vmo::formatDateTime(m_formatDateTimeToLog, when) + QLatin1Char(' ');
    if (m_addMessageType) {
        static const char* const marks[] = { "I ", "E ", "T ", "" };
        // The level is the index into marks, so it must be checked: a negative level passes the
        // filter above but has no entry, and its line gets no mark.
        if (level >= llINFO && level <= llInfinity)
            line += QLatin1String(marks[level]);
    }
    line += text;
    // Text and line end go into one buffer, so a line normally reaches the file in a single write.
    QByteArray bytes = line.toUtf8();
    bytes += "\r\n";
    try {
        appendLine(bytes);
    } catch (...) {
        // In open-per-line mode the descriptor must not outlive the call, even when writing fails.
        if (!m_keepOpened)
            closeFile();
        throw;
    }
    if (!m_keepOpened)
        closeFile();
}

void TwLogFile::AddStrings(int level, const QStringList& lines)
{
    for (const QString& line : lines)
        Add(level, line);
}

void TwLogFile::AddFile(int level, const QString& fileName)
{
    // This line is written before the source is opened, so it stays in the log even if the open
    // then raises. Add locks for one line at a time, so lines of other threads may fall between
    // those of the file.
    Add(level, QString::fromUtf8(kInfoAddToLogFile) + fileName);
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        throw rtti::Error(QStringLiteral("%1: %2").arg(fileName, file.errorString()), QStringLiteral("EInOutError"));
    while (!file.atEnd()) {
        QByteArray line = file.readLine();
        // Add supplies its own line end, so the ones read from the file are removed, including
        // several in a row.
        while (line.endsWith('\n') || line.endsWith('\r'))
            line.chop(1);
        Add(level, QString::fromUtf8(line));
    }
}

void TwLogFile::AddFromStream(int level, QIODevice* stream, int)
{
    Add(level, QString::fromUtf8(kInfoAddFromStream));
    if (!stream)
        return;
    // Rewinding makes the result independent of how far the caller has read. Line breaks within
    // the content are kept, so only its first line gets a stamp and mark.
    stream->seek(0);
    Add(level, QString::fromUtf8(stream->readAll()));
}

void TwLogFile::SaveToStream(QIODevice* stream, const QString& fileName)
{
    if (!stream)
        return;
    // The lock is held for the whole copy, so no Add can write or change files until the log has
    // been reopened.
    QMutexLocker lock(&m_lock);
    if (m_keepOpened)
        closeFile();
    const QString source = fileName.isEmpty() ? (m_currentFileName.isEmpty() ? GetLogFileName() : m_currentFileName)
                                              : m_fileDir + fileName;
    const int fd = ::open(QFile::encodeName(source).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    // Errors are only remembered here and raised at the end, after the source is closed and the
    // log is open again.
    int error = fd < 0 ? errno : 0;
    if (fd >= 0) {
        char buffer[16384];
        for (;;) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                error = errno;
            if (n <= 0)
                break;
            // A short write to the target counts as a failure, because the bytes left over would
            // be lost.
            if (stream->write(buffer, n) != n) {
                error = EIO;
                break;
            }
        }
        ::close(fd);
    }
    if (m_keepOpened && !m_currentFileName.isEmpty())
        openFile(m_currentFileName);
    if (error)
        raiseInOut(source, error);
}

bool TwLogFile::LoadFromIniFile()
{
    if (m_iniFileName.isEmpty())
        return false;
    try {
        const vmo::IniFile ini(m_iniFileName);
        const QString& s = m_iniSection;
        m_logLevel = ini.ReadInteger(s, QStringLiteral("LogLevel"), 0);
        m_fileName = ini.ReadString(s, QStringLiteral("FileName"), QStringLiteral("Log"));
        // The ini file's own folder is the default for FileDir, so a section without that key logs
        // beside its ini file.
        QString iniDir = QFileInfo(m_iniFileName).absolutePath();
        if (!iniDir.endsWith(QLatin1Char('/')))
            iniDir += QLatin1Char('/');
        // This step can raise, since it creates the folder. The settings read before it then keep
        // their new values, and those after it stay as they were.
        setFileDir(ini.ReadString(s, QStringLiteral("FileDir"), iniDir));
        m_active = ini.ReadBool(s, QStringLiteral("Active"), false);
        m_keepOpened = ini.ReadBool(s, QStringLiteral("KeepOpened"), true);
        m_addDateTime = ini.ReadBool(s, QStringLiteral("AddDateTimeToLog"), true);
        m_fileExt = ini.ReadString(s, QStringLiteral("FileExt"), QStringLiteral(".log"));
        m_formatDateStr = ini.ReadString(s, QStringLiteral("FormatDateStr"), QStringLiteral("_yyyy_MM_dd"));
        m_formatDateTimeToLog = ini.ReadString(s, QStringLiteral("FormatDateTimeToLog"), QStringLiteral("_yyyy_MM_dd"));
        m_addMessageType = ini.ReadBool(s, QStringLiteral("AddMessageTypeToLog"), true);
    } catch (const std::exception& e) {
        showError(QString::fromUtf8(e.what()));
    }
    return true;
}

} // namespace vmo::fiscal
