/*
 * Reads the user name and password for a database from an INI file after checking the file's type,
 * owner and mode. readCredentialsFile() returns either the entry or a refusal, and
 * credentialsFileSource() wraps it in a callback that reads the file anew at each call, so edits
 * count from the next call on.
 */
#include "platform/db/data/credentials_file.h"

#include "platform/base/ini_file.h"
#include "platform/base/paths.h"

#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

namespace vmo::db {

CredentialsFileResult readCredentialsFile(const QString& path, const QString& databaseName)
{
    CredentialsFileResult r;
    struct stat st { };
    // A file that cannot be examined counts as missing: no refusal is set, so no warning follows.
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return r;
    // stat() follows symbolic links, so these checks concern the target. Mode 0640 is refused,
    // 0600 passes.
    if (!S_ISREG(st.st_mode))
        r.refusal = QStringLiteral("%1 is not a regular file").arg(path);
    else if (st.st_uid != ::geteuid())
        r.refusal = QStringLiteral("%1 belongs to another user").arg(path);
    else if (st.st_mode & (S_IRWXG | S_IRWXO))
        r.refusal = QStringLiteral("%1 may be read by others; allow its owner only (chmod 600)").arg(path);
    if (!r.refusal.isEmpty())
        return r;
    const IniFile ini(path);
    for (const QString& section : { databaseName.trimmed(), QStringLiteral("*") }) {
        if (section.isEmpty() || !ini.SectionExists(section))
            continue;
        r.user = ini.ReadString(section, QStringLiteral("User"));
        r.password = ini.ReadString(section, QStringLiteral("Password"));
        // One of the two values is enough; a section that gives neither lets the search go on to
        // "*".
        r.found = !r.user.isEmpty() || !r.password.isEmpty();
        if (r.found)
            break;
    }
    return r;
}

QString defaultCredentialsFile()
{
    return Paths::configHome() + QStringLiteral("/velmora/databases.conf");
}

std::function<bool(const QString&, QString&, QString&)> credentialsFileSource(const QString& path)
{
    return [path](const QString& databaseName, QString& user, QString& password) {
        const CredentialsFileResult r = readCredentialsFile(path, databaseName);
        if (!r.refusal.isEmpty())
            qWarning("Database credentials not read: %s", qPrintable(r.refusal));
        if (!r.found)
            return false;
        // The caller's user name stays when the entry has none, while the password is replaced
        // even by an empty one.
        if (!r.user.isEmpty())
            user = r.user;
        password = r.password;
        return true;
    };
}

} // namespace vmo::db
