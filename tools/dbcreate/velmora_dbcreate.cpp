// velmora-dbcreate: makes a Firebird database file from an SQL script on the embedded engine,
// in a private engine root (nothing under /etc or /tmp/firebird is used), for databases that
// examples ship. Statements end with ";" outside quotes and comments; "SET TERM x ;" changes
// the terminator for procedural code, as isql takes it. Every statement is committed as it
// runs: COMMIT has nothing left to do and is skipped; ROLLBACK, savepoints and SET
// TRANSACTION cannot be honoured and are refused before the database is made.
//
//   velmora-dbcreate script.sql database.fdb

#include "platform/db/client/db_error.h"
#include "platform/db/testing/firebird_sandbox.h"

#include <QFile>
#include <QRegularExpression>
#include <QString>

#include <cstdio>
#include <vector>

namespace {

// The statements of a script: terminators outside '...' and "..." literals and comments.
std::vector<QString> splitScript(const QString& text)
{
    std::vector<QString> out;
    QString terminator = QStringLiteral(";");
    QString current;
    auto flush = [&] {
        const QString s = current.trimmed();
        current.clear();
        if (s.isEmpty())
            return;
        // SET TERM is the script's own instruction, not a statement.
        static const QString setTerm = QStringLiteral("SET TERM ");
        if (s.startsWith(setTerm, Qt::CaseInsensitive)) {
            terminator = s.mid(setTerm.size()).trimmed();
            return;
        }
        out.push_back(s);
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'\'' || c == u'"') {
            const qsizetype end = text.indexOf(c, i + 1);
            const qsizetype stop = end < 0 ? text.size() - 1 : end;
            current += text.mid(i, stop - i + 1);
            i = stop;
            continue;
        }
        if (c == u'-' && i + 1 < text.size() && text[i + 1] == u'-') {
            const qsizetype end = text.indexOf(u'\n', i);
            i = end < 0 ? text.size() : end;
            current += u'\n';
            continue;
        }
        if (c == u'/' && i + 1 < text.size() && text[i + 1] == u'*') {
            const qsizetype end = text.indexOf(QStringLiteral("*/"), i + 2);
            i = end < 0 ? text.size() : end + 1;
            continue;
        }
        if (text.mid(i, terminator.size()) == terminator) {
            // "SET TERM ^ ;" itself ends with the old terminator.
            flush();
            i += terminator.size() - 1;
            continue;
        }
        current += c;
    }
    flush();
    return out;
}

enum class Control { None, Commit, Refused };

Control transactionControl(const QString& statement)
{
    const QString s = statement.simplified().toUpper();
    static const QRegularExpression commit(QStringLiteral("^COMMIT( WORK)?( RETAIN( SNAPSHOT)?)?$"));
    if (commit.match(s).hasMatch())
        return Control::Commit;
    for (const char* word : { "ROLLBACK", "SAVEPOINT", "RELEASE SAVEPOINT", "SET TRANSACTION" }) {
        const QString w = QString::fromLatin1(word);
        if (s == w || s.startsWith(w + u' '))
            return Control::Refused;
    }
    return Control::None;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: velmora-dbcreate script.sql database.fdb\n");
        return 2;
    }
    QFile script(QString::fromLocal8Bit(argv[1]));
    if (!script.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "velmora-dbcreate: cannot read %s\n", argv[1]);
        return 1;
    }
    std::vector<QString> statements;
    int number = 0;
    for (const QString& s : splitScript(QString::fromUtf8(script.readAll()))) {
        ++number;
        switch (transactionControl(s)) {
        case Control::Commit:
            continue;
        case Control::Refused:
            std::fprintf(stderr,
                "velmora-dbcreate: %s, statement %d (%s): not supported; every statement is committed as it runs\n",
                argv[1], number, qPrintable(s.simplified()));
            return 1;
        case Control::None:
            statements.push_back(s);
        }
    }
    const QString target = QString::fromLocal8Bit(argv[2]);
    QFile::remove(target);
    try {
        auto& sandbox = vmo::db::testing::EmbeddedSandbox::instance();
        sandbox.createDatabase(target, statements)->close();
    } catch (const vmo::db::DbError& e) {
        std::fprintf(stderr, "velmora-dbcreate: %s\n", qPrintable(e.message()));
        QFile::remove(target);
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "velmora-dbcreate: %s\n", e.what());
        QFile::remove(target);
        return 1;
    }
    std::printf("velmora-dbcreate: %s with %zu statements\n", argv[2], statements.size());
    return 0;
}
