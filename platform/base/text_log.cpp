/*
 * Appends time-stamped lines to a text file and can send a copy to the systemd journal. One mutex
 * covers the setters and the whole of write, so a line goes out under one consistent set of name
 * and journal settings. The file is opened and closed for each line, so a changed name takes
 * effect with the next write.
 */
#include "platform/base/text_log.h"

#include "platform/base/clock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <syslog.h>
#include <unistd.h>

#include <systemd/sd-journal.h>

namespace vmo {

TextLog::TextLog(QString fileName, Clock* clock)
    : m_fileName(std::move(fileName))
    , m_clock(clock)
{
}

void TextLog::setFileName(const QString& fileName)
{
    std::lock_guard lock(m_mutex);
    m_fileName = fileName;
}

void TextLog::setJournal(bool on, const QString& identifier)
{
    std::lock_guard lock(m_mutex);
    m_journal = on;
    m_identifier = identifier.toUtf8();
}

QByteArray TextLog::formatLine(const QDateTime& when, const QString& text)
{
    QByteArray line = when.toString(QStringLiteral("yyyy-MM-dd\tHH:mm:ss\t")).toUtf8();
    line += text.toUtf8();
    line += "\r\r\n";
    return line;
}

bool TextLog::write(const QString& text) noexcept
{
    try {
        std::lock_guard lock(m_mutex);
        const Clock& clock = m_clock ? *m_clock : Clock::current();
        const QByteArray line = formatLine(clock.now(), text);
        // Comes before the file name check, so a log without a file still reaches the journal,
        // although write then returns false.
        if (m_journal)
            journalPrint(text, QString::fromUtf8(m_identifier));
        if (m_fileName.isEmpty())
            return false;
        const QByteArray path = QFile::encodeName(m_fileName);
        int fd = ::open(path.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
        // With O_CREAT, ENOENT points to a missing directory, so the path is created and the open
        // tried once more.
        if (fd < 0 && errno == ENOENT) {
            QDir().mkpath(QFileInfo(m_fileName).absolutePath());
            fd = ::open(path.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
        }
        if (fd < 0)
            return false;
        // One write call per line, so lines of several processes do not interleave.
        const char* p = line.constData();
        qsizetype left = line.size();
        // Continues after a short write or a signal; another error leaves left above zero, and the
        // result is false.
        while (left > 0) {
            const ssize_t n = ::write(fd, p, size_t(left));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            p += n;
            left -= n;
        }
        ::close(fd);
        return left == 0;
    } catch (...) {
        return false;
    }
}

bool journalPrint(const QString& text, const QString& identifier) noexcept
{
    try {
        QByteArray msg = text.toUtf8();
        msg.replace('\r', "");
        int rc;
        if (identifier.isEmpty()) {
            rc = sd_journal_print(LOG_INFO, "%s", msg.constData());
        } else {
            // Fields go through "%s" so that percent signs in the text are not taken as format
            // directives.
            const QByteArray m = "MESSAGE=" + msg;
            const QByteArray id = "SYSLOG_IDENTIFIER=" + identifier.toUtf8();
            rc = sd_journal_send("%s", m.constData(), "%s", id.constData(), "PRIORITY=6", nullptr);
        }
        return rc >= 0;
    } catch (...) {
        return false;
    }
}

} // namespace vmo
