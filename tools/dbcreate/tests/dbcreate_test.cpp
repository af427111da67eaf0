// velmora-dbcreate on scripts with transaction-control statements: COMMIT is taken, what it
// cannot honour is refused with the statement named and no database left behind.
#include "platform/db/client/attachment.h"
#include "platform/db/client/statement.h"
#include "platform/db/client/transaction.h"
#include "platform/db/testing/firebird_sandbox.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vmo::db::client {
namespace {

using testing::EmbeddedSandbox;

// The code stays at -1 when the tool does not start, crashes or runs out of time. That matches
// neither 0 nor 1, so no case can mistake it for a proper answer.
struct Outcome {
    int exitCode = -1;
    QString errors;
};

Outcome dbcreate(const QString& script, const QString& database)
{
    QProcess p;
    p.start(QStringLiteral(VELMORA_DBCREATE), { script, database });
    Outcome r;
    if (p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit)
        r.exitCode = p.exitCode();
    r.errors = QString::fromLocal8Bit(p.readAllStandardError());
    return r;
}

TEST(DbCreate, TransactionControlInTheScript)
{
    // Each tail follows a CREATE TABLE and an INSERT, so its first statement is the third of the
    // script, the number a refusal has to name.
    const struct {
        const char* name;
        const char* tail;
        bool accepted;
    } cases[] = {
        { "commit", "COMMIT;\nINSERT INTO T VALUES (2);\ncommit work;\n", true },
        { "commit retain", "COMMIT RETAIN;\n", true },
        { "rollback", "ROLLBACK;\n", false },
        { "savepoint", "SAVEPOINT S1;\n", false },
        { "set transaction", "SET TRANSACTION READ COMMITTED;\n", false },
    };
    QTemporaryDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString script = dir.filePath(QStringLiteral("script.sql"));
        const QString database = dir.filePath(QStringLiteral("out.fdb"));
        QFile f(script);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QByteArray("CREATE TABLE T (ID INTEGER);\nINSERT INTO T VALUES (1);\n") + c.tail);
        // Closing writes out what is still buffered; the tool is a separate process and reads the
        // script from disk.
        f.close();
        const Outcome r = dbcreate(script, database);
        if (!c.accepted) {
            EXPECT_EQ(r.exitCode, 1);
            EXPECT_TRUE(r.errors.contains(QStringLiteral("statement 3"))) << r.errors.toStdString();
            EXPECT_FALSE(QFile::exists(database));
            continue;
        }
        // The rest opens the database, so a failed run stops the test here and shows the tool's
        // own errors.
        ASSERT_EQ(r.exitCode, 0) << r.errors.toStdString();
        auto att = Attachment::open(EmbeddedSandbox::instance().params(database));
        Transaction tra(att);
        tra.start();
        Statement st(att, tra, QStringLiteral("SELECT COUNT(*) FROM T"));
        st.open(tra);
        QByteArray row;
        ASSERT_TRUE(st.fetch(row));
        // One row comes from the common part and one from each INSERT in the tail: 2 for "commit",
        // which also shows that work after a COMMIT is kept, and 1 for "commit retain".
        EXPECT_EQ(st.cells(row)[0].i, QByteArray(c.tail).count("INSERT") + 1);
        st.closeCursor();
        tra.commit();
        att->close();
        // All cases share one file name. A database left from an accepted case would make the
        // check that a refused script leaves none fail, so it is closed and then removed.
        QFile::remove(database);
    }
}

} // namespace
} // namespace vmo::db::client
