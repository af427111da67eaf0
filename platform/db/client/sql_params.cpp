/*
 * Rewrites SQL with named parameters into the question-mark form and notes which name stands at
 * each position. The scanner walks the text once, copying literals, quoted identifiers and
 * comments untouched so that a colon or question mark inside them is no parameter. The names list
 * gets one entry per parameter in text order, with repeats kept and an empty entry for a plain
 * question mark, so its index is the parameter's position. The identifier helpers convert between
 * a name as stored and as written in SQL, and share the upper-case rule for unquoted names.
 */
#include "platform/db/client/sql_params.h"

#include <QSet>

namespace vmo::db::client {

namespace {

// Letters outside ASCII count too, so a parameter may have a Cyrillic name, for example.
bool isIdentStart(QChar c)
{
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_' || c.isLetter();
}

// Digits and the dollar sign may follow but not begin a name, which lets RDB$DB_KEY pass as one
// word.
bool isIdentChar(QChar c)
{
    return isIdentStart(c) || (c >= u'0' && c <= u'9') || c == u'$';
}

// Scans the text: copies everything, replaces parameters. `from` is where scanning for
// parameters starts and `to` where it stops (the rest is copied as it stands).
class Scanner {
public:
    explicit Scanner(const QString& s) : m_s(s) { }

    // Index after the literal, quoted identifier or comment starting at i; i when none.
    qsizetype skipOpaque(qsizetype i) const
    {
        const qsizetype n = m_s.size();
        const QChar c = m_s[i];
        if (c == u'\'' || c == u'"') {
            qsizetype j = i + 1;
            while (j < n) {
                if (m_s[j] == c) {
                    // A doubled quote belongs to the text. In 'it''s' the pair at 3 and 4 moves j
                    // to 5, and the quote at 6 ends the literal with 7 returned. An unclosed
                    // literal runs to the end of the text.
                    if (j + 1 < n && m_s[j + 1] == c) {
                        j += 2;
                        continue;
                    }
                    return j + 1;
                }
                ++j;
            }
            return n;
        }
        if (c == u'-' && i + 1 < n && m_s[i + 1] == u'-') {
            qsizetype j = i + 2;
            // The line break is left for the caller, which copies it like any other character, so
            // the comment still ends in the rewritten SQL.
            while (j < n && m_s[j] != u'\n')
                ++j;
            return j;
        }
        if (c == u'/' && i + 1 < n && m_s[i + 1] == u'*') {
            const qsizetype end = m_s.indexOf(QStringLiteral("*/"), i + 2);
            return end < 0 ? n : end + 2;
        }
        return i;
    }

    // The next word outside blanks and comments, from i; its end goes to `end`.
    QString nextWord(qsizetype i, qsizetype& end) const
    {
        const qsizetype n = m_s.size();
        for (;;) {
            while (i < n && m_s[i].isSpace())
                ++i;
            if (i >= n)
                break;
            const QChar c = m_s[i];
            // A lone minus or slash is an operator: skipOpaque then returns the same index and the
            // search stops there instead of looping. The result is an empty word with its end at
            // that character.
            if ((c == u'-' || c == u'/') && skipOpaque(i) != i) {
                i = skipOpaque(i);
                continue;
            }
            break;
        }
        qsizetype j = i;
        while (j < n && isIdentChar(m_s[j]))
            ++j;
        end = j;
        return m_s.mid(i, j - i).toUpper();
    }

    // Where the header of an EXECUTE BLOCK ends: the first AS outside parentheses.
    qsizetype blockHeaderEnd(qsizetype from) const
    {
        // Parentheses are counted so that an AS within the parameter list, as in a CAST, does not
        // end the header. Words are read whole, so the last two letters of ALIAS are not taken for
        // it. Without an AS the end of the text is returned and all of it counts as header.
        const qsizetype n = m_s.size();
        int depth = 0;
        qsizetype i = from;
        while (i < n) {
            const qsizetype o = skipOpaque(i);
            if (o != i) {
                i = o;
                continue;
            }
            const QChar c = m_s[i];
            if (c == u'(')
                ++depth;
            else if (c == u')')
                --depth;
            else if (isIdentStart(c)) {
                qsizetype j = i;
                while (j < n && isIdentChar(m_s[j]))
                    ++j;
                if (depth <= 0 && j - i == 2 && m_s.mid(i, 2).compare(QLatin1String("AS"), Qt::CaseInsensitive) == 0)
                    return i;
                i = j;
                continue;
            }
            ++i;
        }
        return n;
    }

    ParsedSql run()
    {
        ParsedSql out;
        const qsizetype n = m_s.size();
        qsizetype end = 0;
        const QString first = nextWord(0, end);
        qsizetype stop = n;
        static const QSet<QString> noParams = { QStringLiteral("CREATE"), QStringLiteral("ALTER"), QStringLiteral("RECREATE"),
                                                QStringLiteral("DROP"), QStringLiteral("COMMENT"), QStringLiteral("GRANT"),
                                                QStringLiteral("REVOKE"), QStringLiteral("DECLARE"), QStringLiteral("SET") };
        // In these statements a colon may mark a variable in a procedure or trigger body, so the
        // text goes out unchanged with no names. The first word is found past leading blanks and
        // comments.
        if (noParams.contains(first)) {
            out.sql = m_s;
            return out;
        }
        // Only the header of an EXECUTE BLOCK can take parameters from outside; after its AS, :X
        // means the block's own variable. Other forms, such as EXECUTE PROCEDURE, are scanned to
        // the end.
        if (first == QLatin1String("EXECUTE")) {
            qsizetype end2 = 0;
            if (nextWord(end, end2) == QLatin1String("BLOCK"))
                stop = blockHeaderEnd(end2);
        }
        out.sql.reserve(n);
        qsizetype i = 0;
        while (i < stop) {
            // This test comes before the search for parameters; otherwise the question mark in
            // 'why?' would be counted and shift the positions after it.
            const qsizetype o = skipOpaque(i);
            if (o != i) {
                out.sql.append(QStringView(m_s).mid(i, o - i));
                i = o;
                continue;
            }
            const QChar c = m_s[i];
            if (c == u'?') {
                out.sql.append(u'?');
                out.names.append(QString());
                ++i;
                continue;
            }
            // The character after the colon decides. In A[1:5] a digit follows, so the colon is
            // copied as it stands.
            if (c == u':' && i + 1 < n) {
                const QChar d = m_s[i + 1];
                if (d == u'"') {
                    // A quoted name: up to the closing quote; doubled quotes stand for one.
                    QString quoted;
                    qsizetype j = i + 2;
                    bool closed = false;
                    while (j < n) {
                        if (m_s[j] == u'"') {
                            if (j + 1 < n && m_s[j + 1] == u'"') {
                                quoted.append(u'"');
                                j += 2;
                                continue;
                            }
                            closed = true;
                            ++j;
                            break;
                        }
                        quoted.append(m_s[j++]);
                    }
                    // An unclosed or empty quoted name is no parameter: the colon is copied below,
                    // and the next round copies the quoted part as an identifier.
                    if (closed && !quoted.isEmpty()) {
                        out.sql.append(u'?');
                        out.names.append(quoted);
                        i = j;
                        continue;
                    }
                } else if (isIdentStart(d)) {
                    qsizetype j = i + 1;
                    while (j < n && isIdentChar(m_s[j]))
                        ++j;
                    out.sql.append(u'?');
                    // Unquoted names are stored in upper case while quoted ones keep their case,
                    // so :id, :ID and :"ID" share a name and :"id" is another. WHERE A = :id AND B
                    // = ? gives the names ID and an empty one.
                    out.names.append(m_s.mid(i + 1, j - i - 1).toUpper());
                    i = j;
                    continue;
                }
            }
            if (isIdentStart(c)) {
                // Whole words, so a ':' inside one (there is none in SQL) is never split.
                qsizetype j = i;
                while (j < n && isIdentChar(m_s[j]))
                    ++j;
                out.sql.append(QStringView(m_s).mid(i, j - i));
                i = j;
                continue;
            }
            out.sql.append(c);
            ++i;
        }
        // The body of the block, from its AS on, is copied in one piece.
        if (stop < n)
            out.sql.append(QStringView(m_s).mid(stop));
        return out;
    }

private:
    // Only a reference is kept, so the text has to outlive the scanner.
    const QString& m_s;
};

// Expects upper case, since the lookup is exact. The set is built on the first call and then
// reused.
bool isReserved(const QString& upper)
{
    static const QSet<QString> words = [] {
        const char* list[] = {
            "ADD", "ADMIN", "ALL", "ALTER", "AND", "ANY", "AS", "AT", "AVG", "BEGIN", "BETWEEN", "BIGINT", "BIT_LENGTH",
            "BLOB", "BOOLEAN", "BOTH", "BY", "CASE", "CAST", "CHAR", "CHAR_LENGTH", "CHARACTER", "CHARACTER_LENGTH",
            "CHECK", "CLOSE", "COLLATE", "COLUMN", "COMMIT", "CONNECT", "CONSTRAINT", "CORR", "COUNT", "COVAR_POP",
            "COVAR_SAMP", "CREATE", "CROSS", "CURRENT", "CURRENT_CONNECTION", "CURRENT_DATE", "CURRENT_ROLE",
            "CURRENT_TIME", "CURRENT_TIMESTAMP", "CURRENT_TRANSACTION", "CURRENT_USER", "CURSOR", "DATE", "DAY",
            "DEC", "DECIMAL", "DECLARE", "DEFAULT", "DELETE", "DELETING", "DETERMINISTIC", "DISCONNECT", "DISTINCT",
            "DOUBLE", "DROP", "ELSE", "END", "ESCAPE", "EXECUTE", "EXISTS", "EXTERNAL", "EXTRACT", "FALSE", "FETCH",
            "FILTER", "FLOAT", "FOR", "FOREIGN", "FROM", "FULL", "FUNCTION", "GDSCODE", "GLOBAL", "GRANT", "GROUP",
            "HAVING", "HOUR", "IN", "INDEX", "INNER", "INSENSITIVE", "INSERT", "INSERTING", "INT", "INTEGER", "INTO",
            "IS", "JOIN", "LEADING", "LEFT", "LIKE", "LONG", "LOWER", "MAX", "MERGE", "MIN", "MINUTE", "MONTH",
            "NATIONAL", "NATURAL", "NCHAR", "NO", "NOT", "NULL", "NUMERIC", "OCTET_LENGTH", "OF", "OFFSET", "ON",
            "ONLY", "OPEN", "OR", "ORDER", "OUTER", "OVER", "PARAMETER", "PLAN", "POSITION", "POST_EVENT",
            "PRECISION", "PRIMARY", "PROCEDURE", "RDB$DB_KEY", "RDB$RECORD_VERSION", "REAL", "RECORD_VERSION",
            "RECREATE", "RECURSIVE", "REFERENCES", "REGR_AVGX", "REGR_AVGY", "REGR_COUNT", "REGR_INTERCEPT",
            "REGR_R2", "REGR_SLOPE", "REGR_SXX", "REGR_SXY", "REGR_SYY", "RELEASE", "RETURN", "RETURNING_VALUES",
            "RETURNS", "REVOKE", "RIGHT", "ROLLBACK", "ROW", "ROW_COUNT", "ROWS", "SAVEPOINT", "SCROLL", "SECOND",
            "SELECT", "SENSITIVE", "SET", "SIMILAR", "SMALLINT", "SOME", "SQLCODE", "SQLSTATE", "START",
            "STDDEV_POP", "STDDEV_SAMP", "SUM", "TABLE", "THEN", "TIME", "TIMESTAMP", "TO", "TRAILING", "TRIGGER",
            "TRIM", "TRUE", "UNION", "UNIQUE", "UNKNOWN", "UPDATE", "UPDATING", "UPPER", "USER", "USING", "VALUE",
            "VALUES", "VAR_POP", "VAR_SAMP", "VARCHAR", "VARIABLE", "VARYING", "VIEW", "WHEN", "WHERE", "WHILE",
            "WITH", "YEAR",
        };
        QSet<QString> s;
        for (const char* w : list)
            s.insert(QString::fromLatin1(w));
        return s;
    }();
    return words.contains(upper);
}

} // namespace

// Names come in the order of first use, and plain question marks are left out because they have no
// name to ask for.
QStringList ParsedSql::distinctNames() const
{
    QStringList out;
    for (const QString& n : names)
        if (!n.isEmpty() && !out.contains(n))
            out.append(n);
    return out;
}

ParsedSql parseParams(const QString& sql)
{
    return Scanner(sql).run();
}

// The comparison is case-sensitive against the stored form, so an unquoted parameter has to be
// asked for in upper case: ID finds :id, while id does not.
bool hasParam(const QString& sql, const QString& name)
{
    return parseParams(sql).names.contains(name);
}

// A name stays bare only if reading it unquoted gives the same name: upper-case ASCII, starting
// with a letter, at most 63 characters and not reserved. ORDER and Orders are therefore quoted,
// and a quote within a name is doubled.
QString quoteIdentifier(const QString& name)
{
    bool regular = !name.isEmpty() && name.size() <= 63 && name[0] >= u'A' && name[0] <= u'Z';
    for (QChar c : name) {
        if (!regular)
            break;
        regular = (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_' || c == u'$';
    }
    if (regular && !isReserved(name))
        return name;
    QString q = name;
    q.replace(u'"', QStringLiteral("\"\""));
    return u'"' + q + u'"';
}

QString identifierName(const QString& written)
{
    const QString t = written.trimmed();
    // The length test keeps a lone quote character from being taken as both the opening and the
    // closing one. A quoted "a""b" gives a"b with its case kept, and unquoted my_tab gives MY_TAB.
    if (t.size() >= 2 && t.startsWith(u'"') && t.endsWith(u'"'))
        return t.mid(1, t.size() - 2).replace(QStringLiteral("\"\""), QStringLiteral("\""));
    return t.toUpper();
}

} // namespace vmo::db::client
