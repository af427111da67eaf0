/*
 * Appends entries to a text file chosen by the current day, with credentials masked on the way. A
 * write reads the clock once, makes sure the folder exists, opens the day's file, then masks and
 * appends the text. The object holds just the folder and the clock, so a new day needs no rollover
 * step.
 */
#include "fiscalole/core/request_log.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <cstdio>

namespace vmo::fiscal {

RequestLog::RequestLog(QString folder, Now now)
    : m_folder(std::move(folder))
    , m_now(now ? std::move(now) : Now([] { return QDateTime::currentDateTime(); }))
{
}

QString RequestLog::fileFor(const QDate& day) const
{
    return QDir(m_folder).filePath(
        QStringLiteral("checkbox") + day.toString(QStringLiteral("ddMMyyyy")) + QStringLiteral(".log"));
}

QString RequestLog::maskSecrets(const QString& text)
{
    // A quoted string value (escapes included) or a bare scalar up to the next delimiter.
    static const QRegularExpression member(QStringLiteral(
        R"re(("(?:password|pin_code|access_token)"\s*:\s*)("(?:[^"\\]|\\.)*"?|[^,}\]\s]+))re"));
    static const QRegularExpression bearer(
        QStringLiteral(R"re((Bearer\s+)\S+)re"), QRegularExpression::CaseInsensitiveOption);
    QString masked = text;
    masked.replace(member, QStringLiteral(R"(\1"***")"));
    masked.replace(bearer, QStringLiteral(R"(\1***)"));
    return masked;
}

bool RequestLog::write(const QString& text)
{
    // One reading serves both the file name and the date column, so an entry written at midnight
    // cannot carry a date that differs from its file's.
    const QDateTime now = m_now();
    QDir dir(m_folder);
    if (!dir.exists() && !QDir().mkpath(m_folder)) {
        std::fprintf(stderr, "fiscalole: cannot create the log folder %s\n", qPrintable(m_folder));
        return false;
    }
    QFile::setPermissions(m_folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QFile file(fileFor(now.date()));
    // Must be asked before open(), which creates the file.
    const bool existed = file.exists();
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) {
        std::fprintf(stderr, "fiscalole: cannot write the request log %s: %s\n", qPrintable(file.fileName()),
            qPrintable(file.errorString()));
        return false;
    }
    if (!existed)
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    const QByteArray line = now.date().toString(QStringLiteral("yyyy-MM-dd")).toUtf8() + '\t'
        + maskSecrets(text).toUtf8() + "\r\r\n";
    // write() may only fill Qt's buffer; flush() brings out errors such as a full disk.
    const bool ok = file.write(line) == line.size() && file.flush();
    if (!ok)
        std::fprintf(stderr, "fiscalole: cannot write the request log %s: %s\n", qPrintable(file.fileName()),
            qPrintable(file.errorString()));
    return ok;
}

} // namespace vmo::fiscal
