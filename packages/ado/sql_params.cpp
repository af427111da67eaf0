/*
 * Scans SQL text once from left to right and swaps each named marker for a "?", noting the names
 * in the order met. Quoted text and comments are copied whole before the colon test is reached, so
 * a colon inside them is not taken for a marker. A separate helper quotes identifiers for
 * statements that are built from names.
 */
#include "packages/ado/sql_params.h"

namespace vmo::ado {

ParsedSql parseSqlParameters(const QString& sql)
{
    ParsedSql out;
    out.text.reserve(sql.size());
    const qsizetype n = sql.size();
    qsizetype i = 0;
    auto isNameChar = [](QChar c) { return c.isLetterOrNumber() || c == u'_'; };
    while (i < n) {
        const QChar c = sql[i];
        if (c == u'\'' || c == u'"' || c == u'`' || c == u'[') {
            const QChar close = c == u'[' ? QChar(u']') : c;
            qsizetype j = i + 1;
            while (j < n) {
                if (sql[j] == close) {
                    // In 'it''s :x' the pair after "it" is stepped over, so the string goes on and
                    // :x stays plain text.
                    if (close != u']' && j + 1 < n && sql[j + 1] == close) {
                        j += 2; // a doubled quote stays inside
                        continue;
                    }
                    break;
                }
                ++j;
            }
            // Without a closing quote j stops at n, and the rest of the text is copied as it is.
            const qsizetype end = std::min(j + 1, n);
            out.text += sql.mid(i, end - i);
            i = end;
            continue;
        }
        if (c == u'-' && i + 1 < n && sql[i + 1] == u'-') {
            const qsizetype j = sql.indexOf(u'\n', i);
            const qsizetype end = j < 0 ? n : j;
            out.text += sql.mid(i, end - i);
            i = end;
            continue;
        }
        if (c == u'/' && i + 1 < n && sql[i + 1] == u'*') {
            const qsizetype j = sql.indexOf(QStringLiteral("*/"), i + 2);
            const qsizetype end = j < 0 ? n : j + 2;
            out.text += sql.mid(i, end - i);
            i = end;
            continue;
        }
        if (c == u':') {
            if (i + 1 < n && sql[i + 1] == u':') {
                out.text += QStringLiteral("::");
                i += 2;
                continue;
            }
            qsizetype j = i + 1;
            while (j < n && isNameChar(sql[j]))
                ++j;
            // A colon with no name after it, as in "a : b", falls through and is copied as a plain
            // character.
            if (j > i + 1) {
                out.names << sql.mid(i + 1, j - i - 1);
                out.text += u'?';
                i = j;
                continue;
            }
        }
        out.text += c;
        ++i;
    }
    return out;
}

QString quoteIdentifier(const QString& name)
{
    QString inner = name;
    inner.replace(u'"', QStringLiteral("\"\""));
    return u'"' + inner + u'"';
}

} // namespace vmo::ado
