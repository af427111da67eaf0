// Statements read as ordered lists of rows (which shapes the server may search and count, and
// the statements made from them), and the ways of writing a searched prefix.

#include "platform/db/data/case_variants.h"
#include "platform/db/data/ordered_select.h"

#include <gtest/gtest.h>

using namespace vmo::db;
using client::Cell;

namespace {

client::Column column(const char* alias, const char* name, const char* relation = "GOODS",
    const char* relationAlias = "G", bool nullable = true)
{
    client::Column c;
    c.alias = QString::fromLatin1(alias);
    c.name = QString::fromLatin1(name);
    c.relation = QString::fromLatin1(relation);
    c.relationAlias = QString::fromLatin1(relationAlias);
    c.nullable = nullable;
    return c;
}

// ID, NAME of GOODS G, and an expression.
const std::vector<client::Column> kColumns
    = { column("ID", "ID", "GOODS", "G", false), column("NAME", "NAME"), column("TOTAL", "", "", "") };

QString keysOf(const OrderedSelect& s)
{
    QStringList out;
    for (const OrderKey& k : s.keys())
        out << QStringLiteral("%1%2%3")
                   .arg(k.column)
                   .arg(k.descending ? "d" : "a")
                   .arg(k.nullsLast ? "L" : "F");
    return out.join(u' ');
}

} // namespace

TEST(OrderedSelect, TakesOneTableInTheOrderOfItsColumns)
{
    struct Case {
        const char* sql;
        const char* keys; // empty: not taken
    } cases[] = {
        { "SELECT G.ID, G.NAME FROM GOODS G ORDER BY G.ID", "0aF" },
        { "SELECT G.ID, G.NAME FROM GOODS G WHERE G.IDGROUP = :GRP ORDER BY G.NAME DESC, G.ID", "1dL 0aF" },
        { "select g.id, g.name from goods as g order by 2 nulls last, 1 descending", "1aL 0dL" },
        { "SELECT G.ID, G.NAME FROM GOODS G ORDER BY NAME DESC NULLS FIRST, ID", "1dF 0aF" },
        { "SELECT G.ID /* FROM X UNION */, G.NAME FROM GOODS G -- JOIN\nWHERE G.NAME <> 'a, ORDER BY b' "
          "ORDER BY G.ID -- last",
            "0aF" },
        { "SELECT G.ID, G.NAME FROM GOODS G WHERE G.ID IN (SELECT ID FROM GOODS UNION SELECT 1 FROM "
          "RDB$DATABASE) ORDER BY G.ID",
            "0aF" },
        { "WITH T AS (SELECT ID FROM GOODS) SELECT T.ID FROM T ORDER BY T.ID", "" },
        { "SELECT G.ID FROM GOODS G UNION SELECT 1 FROM RDB$DATABASE ORDER BY 1", "" },
        { "SELECT DISTINCT G.ID FROM GOODS G ORDER BY G.ID", "" },
        { "SELECT FIRST 10 G.ID FROM GOODS G ORDER BY G.ID", "" },
        { "SELECT G.ID FROM GOODS G ORDER BY G.ID ROWS 10", "" },
        { "SELECT G.ID FROM GOODS G JOIN GROUPS R ON R.IDKEY = G.IDGROUP ORDER BY G.ID", "" },
        { "SELECT G.ID FROM GOODS G, GROUPS R ORDER BY G.ID", "" },
        { "SELECT G.ID FROM GOODS G GROUP BY G.ID ORDER BY G.ID", "" },
        { "SELECT G.ID FROM GOODS G ORDER BY G.ID FOR UPDATE", "" },
        { "SELECT G.ID FROM GOODS G PLAN (G NATURAL) ORDER BY G.ID", "" },
        { "SELECT G.ID FROM GOODS G", "" }, // no order: no places
        { "SELECT G.ID FROM GOODS G ORDER BY UPPER(G.NAME), G.ID", "" }, // an expression
        { "SELECT G.ID FROM GOODS G ORDER BY G.NAME COLLATE UNICODE_CI", "" },
        { "SELECT G.ID FROM GOODS G ORDER BY TOTAL, G.ID", "" }, // a column of no table
        { "SELECT G.ID FROM GOODS G ORDER BY X.ID", "" },
        { "SELECT P.ID FROM GOODS_OF(1) P ORDER BY P.ID", "" },
        { "SELECT G.ID FROM (SELECT ID FROM GOODS) G ORDER BY G.ID", "" },
        { "SELECT G.ID FROM GOODS G ORDER BY G.ID;", "" },
    };
    for (const Case& c : cases) {
        const std::optional<OrderedSelect> s = OrderedSelect::analyse(QString::fromUtf8(c.sql), kColumns);
        EXPECT_EQ(s ? keysOf(*s) : QString(), QString::fromLatin1(c.keys)) << c.sql;
    }
}

// Conditions go into the statement's own WHERE, kept whole; the select list and the ORDER BY
// stay as written; values are markers.
TEST(OrderedSelect, AddsConditionsToTheStatementItself)
{
    const auto s
        = OrderedSelect::analyse(QStringLiteral("SELECT G.ID, :P AS P, G.NAME FROM GOODS G WHERE G.IDGROUP = "
                                                ":GRP OR 1 = 1 ORDER BY G.NAME DESC, G.ID"),
            { kColumns[0], column("P", "", "", ""), kColumns[1] });
    ASSERT_TRUE(s);
    EXPECT_EQ(s->markers(), 2);
    EXPECT_EQ(s->selectListMarkers(), 1);
    std::vector<Cell> params;
    const QString after = s->afterRow({ Cell::string(QStringLiteral("Tea")), Cell::integer(7) }, params);
    EXPECT_EQ(after, QStringLiteral("((G.NAME < ? OR G.NAME IS NULL) OR (G.NAME = ? AND G.ID > ?))"));
    ASSERT_EQ(params.size(), 3u);
    EXPECT_EQ(params[2].i, 7);
    EXPECT_EQ(s->rowsSql(after, 5, 3),
        QStringLiteral("SELECT FIRST 5 SKIP 3 G.ID, :P AS P, G.NAME FROM GOODS G  WHERE ( G.IDGROUP = :GRP "
                       "OR 1 = 1 \n) AND %1\nORDER BY G.NAME DESC, G.ID")
            .arg(after));
    EXPECT_EQ(s->countSql(QString()),
        QStringLiteral("SELECT COUNT(*) FROM GOODS G  WHERE ( G.IDGROUP = :GRP OR 1 = 1 \n)"));

    // Before and after a row with NULL in a key: NULLs stand last in a descending key here.
    params.clear();
    EXPECT_EQ(s->afterRow({ Cell::null(), Cell::integer(7) }, params),
        QStringLiteral("(G.NAME IS NULL AND G.ID > ?)"));
    EXPECT_EQ(s->beforeRow({ Cell::null(), Cell::integer(7) }, params),
        QStringLiteral("(G.NAME IS NOT NULL OR (G.NAME IS NULL AND (G.ID < ? OR G.ID IS NULL)))"));
    EXPECT_EQ(s->sameRow({ Cell::null(), Cell::integer(7) }, params),
        QStringLiteral("(G.NAME IS NULL AND G.ID = ?)"));
    EXPECT_EQ(params.size(), 3u);
}

TEST(PrefixSpellings, EveryWayOfWritingThatFoldsAlike)
{
    const auto all = [](QChar) { return true; };
    const auto any = [](const QString&) { return true; };
    const auto sorted = [](QStringList l) {
        l.sort();
        return l;
    };
    PrefixSpellings p = prefixSpellings(u"k-1", 64, all, any);
    EXPECT_EQ(sorted(p.spellings), sorted({ "k-1", "K-1", QString(QChar(0x212A)) + "-1" }));
    EXPECT_EQ(p.length, 3);
    EXPECT_EQ(p.likePattern, QStringLiteral("_-1%"));

    // Characters the column cannot hold, and spellings no row starts with, are left out.
    p = prefixSpellings(
        u"k-1", 64, [](QChar c) { return c.unicode() < 0x80; }, any);
    EXPECT_EQ(sorted(p.spellings), sorted({ "k-1", "K-1" }));
    p = prefixSpellings(u"ёлка", 64, all, [](const QString& s) { return s == QStringLiteral("Ё"); });
    EXPECT_TRUE(p.spellings.isEmpty()) << "no row starts with Ё followed by л or Л: nothing to find";
    p = prefixSpellings(u"ёл", 64, all,
        [](const QString& s) { return s == QStringLiteral("Ё") || s == QStringLiteral("Ёл"); });
    EXPECT_EQ(p.spellings, QStringList { QStringLiteral("Ёл") });

    // At most the limit: the rest of the text is left to LIKE; its wildcards typed are text.
    p = prefixSpellings(u"abcdefgh", 64, all, any);
    EXPECT_EQ(p.length, 6);
    EXPECT_EQ(p.spellings.size(), 64);
    EXPECT_EQ(prefixSpellings(u"50%_\\", 64, all, any).likePattern, QStringLiteral("50\\%\\_\\\\%"));
    // A character beyond the first plane ends the spellings and is one character to LIKE.
    p = prefixSpellings(QStringView(QStringLiteral("a\U0001F600b")), 64, all, any);
    EXPECT_EQ(p.length, 1);
    EXPECT_EQ(p.likePattern, QStringLiteral("___%"));
}
