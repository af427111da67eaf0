/*
 * Takes apart a SELECT over one table with an ORDER BY, so that the same rows can be read from, up
 * to or at a given sort key, or counted. analyse() splits the text into tokens, checks the shape
 * and cuts the pieces out of the original string; any other shape gives nullopt. afterRow(),
 * beforeRow() and sameRow() turn a key into a condition with "?" markers and append the matching
 * values. rowsSql() and countSql() then join the pieces with that condition, which lands behind
 * the statement's own, so its values follow the statement's own values.
 */
#include "platform/db/data/ordered_select.h"

#include "platform/db/client/sql_params.h"

#include <QSet>

namespace vmo::db {

using client::Cell;

namespace {

// A piece of the statement with its offset in the original text, so analyse() can cut the text
// there unchanged.
struct Token {
    enum Kind { Word, Quoted, String, Number, Param, Symbol };
    Kind kind = Symbol;
    QString text; // words upper case, quoted identifiers as written inside the quotes
    qsizetype begin = 0;
    int depth = 0; // parentheses around it
};

// isLetter() also admits letters outside ASCII.
bool isIdentStart(QChar c)
{
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_' || c.isLetter();
}

bool isIdentChar(QChar c)
{
    return isIdentStart(c) || (c >= u'0' && c <= u'9') || c == u'$';
}

// Tokens outside comments; an unterminated literal or comment ends the text.
std::vector<Token> tokenize(const QString& s)
{
    std::vector<Token> out;
    const qsizetype n = s.size();
    int depth = 0;
    qsizetype i = 0;
    while (i < n) {
        const QChar c = s[i];
        if (c.isSpace()) {
            ++i;
            continue;
        }
        if (c == u'-' && i + 1 < n && s[i + 1] == u'-') {
            // The line break itself is left for the space check above.
            while (i < n && s[i] != u'\n')
                ++i;
            continue;
        }
        if (c == u'/' && i + 1 < n && s[i + 1] == u'*') {
            const qsizetype end = s.indexOf(QStringLiteral("*/"), i + 2);
            i = end < 0 ? n : end + 2;
            continue;
        }
        Token t;
        t.begin = i;
        t.depth = depth;
        if (c == u'\'' || c == u'"') {
            QString inner;
            qsizetype j = i + 1;
            while (j < n) {
                if (s[j] == c) {
                    // A doubled quote stands for one quote inside the literal: 'it''s' gives it's.
                    if (j + 1 < n && s[j + 1] == c) {
                        inner += c;
                        j += 2;
                        continue;
                    }
                    break;
                }
                inner += s[j++];
            }
            t.kind = c == u'"' ? Token::Quoted : Token::String;
            t.text = inner;
            // Skips the closing quote. Without one, j equals n and i moves past the end, which
            // stops the loop.
            i = j + 1;
        } else if (isIdentStart(c)) {
            qsizetype j = i;
            while (j < n && isIdentChar(s[j]))
                ++j;
            t.kind = Token::Word;
            // Upper case matches how SQL folds unquoted names, so name and NAME find the same
            // column while "Name" in quotes stays distinct.
            t.text = s.mid(i, j - i).toUpper();
            i = j;
        } else if (c.isDigit()) {
            qsizetype j = i;
            while (j < n && (s[j].isDigit() || s[j] == u'.'))
                ++j;
            t.kind = Token::Number;
            t.text = s.mid(i, j - i);
            i = j;
        } else if (c == u':' && i + 1 < n && isIdentStart(s[i + 1])) {
            qsizetype j = i + 1;
            while (j < n && isIdentChar(s[j]))
                ++j;
            t.kind = Token::Param;
            t.text = s.mid(i + 1, j - i - 1);
            i = j;
        } else {
            t.kind = Token::Symbol;
            t.text = QString(c);
            if (c == u'(')
                ++depth;
            else if (c == u')') {
                // The closing parenthesis gets the depth outside it, as the opening one did: in
                // COUNT(A) the tokens have depths 0, 0, 1, 0. Depth 0 therefore means the top
                // level of the statement.
                --depth;
                t.depth = depth;
            }
            ++i;
        }
        out.push_back(std::move(t));
    }
    return out;
}

bool isWord(const Token& t, const char* word)
{
    return t.kind == Token::Word && t.text == QLatin1String(word);
}

// Words that end a table reference or make the statement another shape.
const QSet<QString>& clauseWords()
{
    static const QSet<QString> words = {
        QStringLiteral("WHERE"),
        QStringLiteral("ORDER"),
        QStringLiteral("GROUP"),
        QStringLiteral("HAVING"),
        QStringLiteral("PLAN"),
        QStringLiteral("ROWS"),
        QStringLiteral("OFFSET"),
        QStringLiteral("FETCH"),
        QStringLiteral("UNION"),
        QStringLiteral("FOR"),
        QStringLiteral("WITH"),
        QStringLiteral("INTO"),
        QStringLiteral("JOIN"),
        QStringLiteral("LEFT"),
        QStringLiteral("RIGHT"),
        QStringLiteral("INNER"),
        QStringLiteral("FULL"),
        QStringLiteral("CROSS"),
        QStringLiteral("NATURAL"),
        QStringLiteral("OUTER"),
        QStringLiteral("WINDOW"),
    };
    return words;
}

// A quoted identifier is a name whatever it spells, so a table called "ORDER" is accepted.
bool isName(const Token& t)
{
    return t.kind == Token::Quoted || (t.kind == Token::Word && !clauseWords().contains(t.text));
}

// The column an ORDER BY item names: an ordinal, NAME, ALIAS.NAME or an output name.
int orderColumn(const std::vector<Token>& item, const std::vector<client::Column>& columns,
    const QString& table, const QString& alias)
{
    // Ordinals count from 1: ORDER BY 2 is index 1. Zero, a number past the last column or one
    // with a fraction gives -1.
    if (item.size() == 1 && item[0].kind == Token::Number) {
        bool ok = false;
        const int n = item[0].text.toInt(&ok);
        return ok && n >= 1 && n <= int(columns.size()) ? n - 1 : -1;
    }
    QString qualifier, name;
    if (item.size() == 1 && isName(item[0])) {
        name = item[0].text;
    } else if (item.size() == 3 && isName(item[0]) && item[1].kind == Token::Symbol
        && item[1].text == QLatin1String(".") && isName(item[2])) {
        qualifier = item[0].text;
        name = item[2].text;
    } else {
        return -1;
    }
    // A column with no alias reported is accepted on its table name alone.
    const auto ofTable = [&](const client::Column& c) {
        return c.relation == table && (c.relationAlias.isEmpty() || c.relationAlias == alias);
    };
    if (!qualifier.isEmpty()) {
        // Once the table has an alias, only that alias qualifies: with FROM GOODS G, G.NAME is
        // found and GOODS.NAME is not.
        if (qualifier != alias)
            return -1;
        for (size_t i = 0; i < columns.size(); ++i)
            if (ofTable(columns[i]) && columns[i].name == name)
                return int(i);
        return -1;
    }
    // Unqualified: an output name first, else a column of the table.
    int found = -1;
    for (size_t i = 0; i < columns.size(); ++i)
        if (columns[i].alias == name) {
            // Two output columns with the same name leave the sort key undecided, so the item is
            // refused.
            if (found >= 0)
                return -1;
            found = int(i);
        }
    if (found >= 0)
        return found;
    for (size_t i = 0; i < columns.size(); ++i)
        if (ofTable(columns[i]) && columns[i].name == name)
            return int(i);
    return -1;
}

} // namespace

// Every doubt ends in nullopt, because the rebuilt statements must give the same rows in the same
// order as the original. `columns` must be the statement's output columns in order, since ordinals
// and key indexes point into it.
std::optional<OrderedSelect> OrderedSelect::analyse(
    const QString& sql, const std::vector<client::Column>& columns)
{
    const std::vector<Token> t = tokenize(sql);
    if (t.empty() || !isWord(t[0], "SELECT") || columns.empty())
        return std::nullopt;
    // rowsSql() writes its own FIRST and SKIP right after SELECT, and countSql() drops the select
    // list, which would lose a DISTINCT.
    if (t.size() > 1 && (isWord(t[1], "DISTINCT") || isWord(t[1], "FIRST") || isWord(t[1], "SKIP")))
        return std::nullopt;
    size_t i = 1;
    // Only a FROM at the top level counts, so those in a subselect or in EXTRACT(YEAR FROM D) are
    // passed over.
    while (i < t.size() && !(t[i].depth == 0 && isWord(t[i], "FROM")))
        ++i;
    // A subselect in place of the table starts with a parenthesis, which is no name, and is
    // refused here.
    if (i + 1 >= t.size() || !isName(t[i + 1]))
        return std::nullopt;
    const size_t from = i;
    OrderedSelect out;
    out.m_table = t[i + 1].text;
    out.m_alias = out.m_table;
    i += 2;
    if (i < t.size() && isWord(t[i], "AS"))
        ++i;
    // isName() rejects clause words, so WHERE or ORDER right after the table is not taken for its
    // alias.
    if (i < t.size() && isName(t[i]))
        out.m_alias = t[i++].text;
    // Next comes WHERE or ORDER: a join, a list of tables or a procedure's arguments make it
    // another shape.
    if (i >= t.size() || !(isWord(t[i], "WHERE") || isWord(t[i], "ORDER")))
        return std::nullopt;
    const size_t afterTable = i;
    // Zero can mean "not found", since token 0 is the SELECT.
    size_t order = 0;
    for (size_t k = i; k < t.size(); ++k) {
        if (t[k].depth != 0)
            continue;
        // Grouping, unions, row limits and the like at the top level would change what an added
        // condition or a count means. Inside parentheses they are harmless, as the depth check has
        // skipped them.
        if (t[k].kind == Token::Word && clauseWords().contains(t[k].text) && !isWord(t[k], "WHERE")
            && !isWord(t[k], "ORDER"))
            return std::nullopt;
        if (t[k].kind == Token::Symbol && t[k].text == QLatin1String(";"))
            return std::nullopt;
        if (isWord(t[k], "ORDER")) {
            if (order || k + 1 >= t.size() || !isWord(t[k + 1], "BY"))
                return std::nullopt;
            order = k;
        }
    }
    if (!order)
        return std::nullopt;
    // Plain columns all come from the one table.
    for (const client::Column& c : columns)
        if (!c.relation.isEmpty() && c.relation != out.m_table)
            return std::nullopt;
    std::vector<Token> item;
    // Peels an item from its end, so what is left is just the column: G.NAME DESC NULLS FIRST
    // loses NULLS FIRST, then DESC, and leaves G.NAME. An empty item, as after a trailing comma,
    // fails in orderColumn().
    const auto takeItem = [&]() -> bool {
        OrderKey key;
        // Direction and NULLS placement come last.
        if (item.size() >= 2 && isWord(item[item.size() - 2], "NULLS")
            && (isWord(item.back(), "FIRST") || isWord(item.back(), "LAST"))) {
            key.nullsWritten = true;
            key.nullsLast = isWord(item.back(), "LAST");
            item.resize(item.size() - 2);
        }
        if (!item.empty() && (isWord(item.back(), "ASC") || isWord(item.back(), "ASCENDING")))
            item.pop_back();
        else if (!item.empty() && (isWord(item.back(), "DESC") || isWord(item.back(), "DESCENDING"))) {
            key.descending = true;
            item.pop_back();
        }
        // With no NULLS clause, NULL ranks below every value: first in ascending order, last in
        // descending.
        if (!key.nullsWritten)
            key.nullsLast = key.descending;
        key.column = orderColumn(item, columns, out.m_table, out.m_alias);
        item.clear();
        if (key.column < 0)
            return false;
        out.m_keys.push_back(key);
        return true;
    };
    // Starts behind ORDER and BY. Commas inside parentheses do not separate items.
    for (size_t k = order + 2; k < t.size(); ++k) {
        if (t[k].depth == 0 && t[k].kind == Token::Symbol && t[k].text == QLatin1String(",")) {
            if (!takeItem())
                return std::nullopt;
            continue;
        }
        item.push_back(t[k]);
    }
    // No comma follows the last item, so it is taken after the loop.
    if (!takeItem())
        return std::nullopt;
    // Conditions go on the table's columns, so the sort keys must be such columns.
    for (const client::Column& c : columns)
        out.m_columns << (c.relation == out.m_table && !c.name.isEmpty()
                ? client::quoteIdentifier(out.m_alias) + u'.' + client::quoteIdentifier(c.name)
                : QString());
    // An output name may stand for an expression, which has no table column to compare and so
    // cannot serve as a key.
    for (const OrderKey& k : out.m_keys)
        if (out.m_columns[k.column].isEmpty())
            return std::nullopt;
    const qsizetype selectEnd = t[0].begin + 6;
    const qsizetype whereAt = isWord(t[afterTable], "WHERE") ? t[afterTable].begin : -1;
    const qsizetype fromEnd = whereAt >= 0 ? whereAt : t[order].begin;
    // Despite its name this piece runs on through FROM, the table and its alias up to WHERE or
    // ORDER, which is why rowsSql() adds no FROM of its own.
    out.m_selectList = sql.mid(selectEnd, fromEnd - selectEnd);
    out.m_from = sql.mid(t[from].begin, fromEnd - t[from].begin);
    if (whereAt >= 0)
        out.m_where = sql.mid(whereAt + 5, t[order].begin - whereAt - 5);
    out.m_orderBy = sql.mid(t[order].begin);
    out.m_markers = int(client::parseParams(sql).names.size());
    // Markers before FROM vanish with the select list in countSql(), so they are counted apart;
    // the values for a count start after them.
    out.m_selectListMarkers = int(client::parseParams(sql.left(t[from].begin)).names.size());
    return out;
}

// Empty for an index out of range and for an output column that is no plain column of the table.
QString OrderedSelect::column(int index) const
{
    return index >= 0 && index < m_columns.size() ? m_columns[index] : QString();
}

// The statement's own condition and `condition`; line breaks end comments the text may hold.
QString OrderedSelect::where(const QString& condition) const
{
    if (m_where.isEmpty())
        return condition.isEmpty() ? QString() : QStringLiteral(" WHERE ") + condition;
    // The parentheses keep an OR in the statement's own condition together: A OR B with C added
    // must read (A OR B) AND C.
    return QStringLiteral(" WHERE (%1\n)%2")
        .arg(m_where, condition.isEmpty() ? QString() : QStringLiteral(" AND ") + condition);
}

// A negative `first` leaves the window out; 50 and 100 give FIRST 50 SKIP 100, the 101st to the
// 150th row.
QString OrderedSelect::rowsSql(const QString& condition, int first, int skip) const
{
    const QString window = first >= 0 ? QStringLiteral(" FIRST %1 SKIP %2").arg(first).arg(skip) : QString();
    // All pieces go into one arg() call, so a "%1" inside the statement's own text, as in a LIKE
    // pattern, is not replaced.
    return QStringLiteral("SELECT%1%2%3\n%4").arg(window, m_selectList, where(condition), m_orderBy);
}

// The ORDER BY is left out, as it cannot change a count.
QString OrderedSelect::countSql(const QString& condition, int cap) const
{
    // The inner select stops at `cap` rows, so a result equal to `cap` means that many or more.
    if (cap > 0)
        return QStringLiteral("SELECT COUNT(*) FROM (SELECT FIRST %1 1 AS ONE %2%3\n) VMO$CAPPED")
            .arg(cap)
            .arg(m_from, where(condition));
    return QStringLiteral("SELECT COUNT(*) %1%2").arg(m_from, where(condition));
}

// A row comes after `key` when it is equal to it in the first keys and after it in the next:
// an OR over the keys, each NULL placed where the order puts it.
QString OrderedSelect::placed(const std::vector<Cell>& key, std::vector<Cell>& params, bool after) const
{
    // With keys A ascending and B descending and the row (5, 7), "after" gives (A > ? OR (A = ?
    // AND (B < ? OR B IS NULL))) with the values 5, 5, 7.
    QStringList terms;
    QStringList equal;
    std::vector<Cell> equalParams;
    for (size_t i = 0; i < m_keys.size() && i < key.size(); ++i) {
        const OrderKey& k = m_keys[i];
        const QString c = column(k.column);
        const Cell& v = key[i];
        // Whether NULL comes in the direction looked at.
        const bool nullsThatWay = after ? k.nullsLast : !k.nullsLast;
        QString step;
        std::vector<Cell> stepParams;
        // For a NULL key the rows beyond it in this column are all the non-NULL ones, or none when
        // NULLs lie at that end; then the key adds no term and only its equality goes on to the
        // next keys.
        if (v.isNull()) {
            if (!nullsThatWay)
                step = c + QStringLiteral(" IS NOT NULL");
        } else {
            // Going forward in ascending order or backward in descending order means greater
            // values; the other two cases mean smaller ones.
            const bool greater = after != k.descending;
            step = c + (greater ? QStringLiteral(" > ?") : QStringLiteral(" < ?"));
            stepParams.push_back(v);
            // A comparison with NULL is not true in SQL, so NULLs at the far end must be asked for
            // by name.
            if (nullsThatWay)
                step = QStringLiteral("(%1 OR %2 IS NULL)").arg(step, c);
        }
        if (!step.isEmpty()) {
            QStringList parts = equal;
            parts << step;
            terms << (parts.size() > 1 ? QStringLiteral("(%1)").arg(parts.join(QStringLiteral(" AND ")))
                                       : parts.front());
            // Each term repeats the equalities before its step, so their values are appended
            // again, in the order of the "?" in the text.
            params.insert(params.end(), equalParams.begin(), equalParams.end());
            params.insert(params.end(), stepParams.begin(), stepParams.end());
        }
        if (v.isNull()) {
            equal << c + QStringLiteral(" IS NULL");
        } else {
            equal << c + QStringLiteral(" = ?");
            equalParams.push_back(v);
        }
    }
    // No row can lie that way, for example before a NULL in a single ascending key; the condition
    // must then match nothing, not everything.
    if (terms.isEmpty())
        return QStringLiteral("1 = 0");
    return terms.size() > 1 ? QStringLiteral("(%1)").arg(terms.join(QStringLiteral(" OR "))) : terms.front();
}

// Rows equal in all keys are neither after nor before; sameRow() finds those, so for a full key
// the three conditions split the rows without overlap.
QString OrderedSelect::afterRow(const std::vector<Cell>& key, std::vector<Cell>& params) const
{
    return placed(key, params, true);
}

QString OrderedSelect::beforeRow(const std::vector<Cell>& key, std::vector<Cell>& params) const
{
    return placed(key, params, false);
}

// May match several rows when the sort keys do not identify a row. NULL needs IS NULL, as "= ?"
// would not match it.
QString OrderedSelect::sameRow(const std::vector<Cell>& key, std::vector<Cell>& params) const
{
    QStringList parts;
    for (size_t i = 0; i < m_keys.size() && i < key.size(); ++i) {
        const QString c = column(m_keys[i].column);
        if (key[i].isNull()) {
            parts << c + QStringLiteral(" IS NULL");
        } else {
            parts << c + QStringLiteral(" = ?");
            params.push_back(key[i]);
        }
    }
    // With an empty key nothing is compared and every row matches.
    return parts.isEmpty() ? QStringLiteral("1 = 1")
                           : QStringLiteral("(%1)").arg(parts.join(QStringLiteral(" AND ")));
}

} // namespace vmo::db
