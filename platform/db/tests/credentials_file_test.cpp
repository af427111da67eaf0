// The user's database credentials file: entries by database name with a "*" fallback, and
// a file that others may read (or that belongs to someone else) is not read at all.

#include "platform/db/data/credentials_file.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace vmo::db;

namespace {

// Each call rewrites the same databases.conf in the given directory, so the returned path stays
// the same and the previous contents are gone. The mode is set with chmod after closing, so
// neither the umask nor the mode of an earlier call decides the result.
QString writeFile(const QTemporaryDir& dir, const QByteArray& text, mode_t mode)
{
    const QString path = dir.filePath(QStringLiteral("databases.conf"));
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(text);
    f.close();
    ::chmod(QFile::encodeName(path).constData(), mode);
    return path;
}

// The first password holds "=", ";", a comma, a space and quotes. It must come back as p=w;d, "x",
// so only the first "=" of a line separates key from value.
const QByteArray entries = "[localhost:/srv/shop.fdb]\n"
                           "User=CASHIER\n"
                           "Password=p=w;d, \"x\"\n"
                           "[*]\n"
                           "User=GUEST\n"
                           "Password=guest\n";

TEST(CredentialsFile, EntriesByDatabaseWithAFallback)
{
    QTemporaryDir dir;
    const QString path = writeFile(dir, entries, 0600);
    // The second name differs only by surrounding spaces and still finds its own entry; the third
    // has no entry and gets the "*" one.
    struct Case {
        const char* database;
        const char* user;
        const char* password;
    } cases[] = {
        { "localhost:/srv/shop.fdb", "CASHIER", "p=w;d, \"x\"" },
        { "  localhost:/srv/shop.fdb ", "CASHIER", "p=w;d, \"x\"" },
        { "/var/lib/velmora/local.fdb", "GUEST", "guest" },
    };
    for (const Case& c : cases) {
        const CredentialsFileResult r = readCredentialsFile(path, QString::fromUtf8(c.database));
        EXPECT_TRUE(r.found) << c.database;
        EXPECT_TRUE(r.refusal.isEmpty());
        EXPECT_EQ(r.user, QString::fromUtf8(c.user)) << c.database;
        EXPECT_EQ(r.password, QString::fromUtf8(c.password)) << c.database;
    }

    // A user name already set is replaced by the one from the file.
    QString user = QStringLiteral("SET_BY_APP");
    QString password;
    ASSERT_TRUE(credentialsFileSource(path)(QStringLiteral("localhost:/srv/shop.fdb"), user, password));
    EXPECT_EQ(user, "CASHIER");

    // This overwrites the entries used above. Without a "*" entry an unlisted database is simply
    // not found, and neither is anything in a missing file.
    const QString noFallback = writeFile(dir, "[other.fdb]\nUser=A\n", 0600);
    EXPECT_FALSE(readCredentialsFile(noFallback, QStringLiteral("shop.fdb")).found);
    EXPECT_FALSE(readCredentialsFile(dir.filePath(QStringLiteral("missing.conf")), QStringLiteral("shop.fdb")).found);
}

TEST(CredentialsFile, AFileOthersMayReadIsIgnored)
{
    QTemporaryDir dir;
    // The modes add group read, read for others, and group read and write to the owner's 0600.
    for (mode_t mode : { mode_t(0640), mode_t(0604), mode_t(0660) }) {
        const QString path = writeFile(dir, entries, mode);
        const CredentialsFileResult r = readCredentialsFile(path, QStringLiteral("localhost:/srv/shop.fdb"));
        EXPECT_FALSE(r.found) << std::oct << mode;
        EXPECT_TRUE(r.password.isEmpty());
        // The refusal tells the user which file was skipped but must not repeat what is in it.
        EXPECT_TRUE(r.refusal.contains(path)) << qPrintable(r.refusal);
        EXPECT_FALSE(r.refusal.contains(QLatin1String("CASHIER")));
    }
}

} // namespace
