// Pure parts of the client layer: parameter markers, identifier quoting, exact decimals,
// dates, transaction parameter lines, value coercion, prefix search in stored text.

#include "platform/db/client/column.h"
#include "platform/db/client/db_error.h"
#include "platform/db/client/row.h"
#include "platform/db/client/sql_params.h"
#include "platform/db/client/transaction.h"

#include <gtest/gtest.h>

#include <limits>

using namespace vmo::db;
using namespace vmo::db::client;
using vmo::CodePage;

// Each case gives the input, the expected SQL and one name per replaced marker, in the order of
// the markers. Unquoted names come back in upper case, quoted ones keep theirs, and a plain ? gets
// an empty name so that positions still line up.
TEST(SqlParams, MarkersOutsideLiteralsCommentsAndBlockBodies)
{
    // Repeats stay in names: the update case has three markers and expects A, OLD_ID, A. In the
    // two block cases only the P in the block's header becomes a parameter, because colons after
    // AS refer to the body's own variables.
    struct Case {
        const char* in;
        const char* sql;
        QStringList names;
    } cases[] = {
        { "select * from t where a = :A and b = :b2", "select * from t where a = ? and b = ?", { "A", "B2" } },
        { "select ':X', \":Y\" from t where c = :NEW_c", "select ':X', \":Y\" from t where c = ?", { "NEW_C" } },
        { "select 'it''s :no' from t -- :comment\nwhere x = :x /* :c2 */", "select 'it''s :no' from t -- :comment\nwhere x = ? /* :c2 */",
          { "X" } },
        { "update t set a = :A where id = :OLD_ID and a = :A", "update t set a = ? where id = ? and a = ?", { "A", "OLD_ID", "A" } },
        { "select * from t where a = ? and b = :B", "select * from t where a = ? and b = ?", { "", "B" } },
        { "select :\"Mixed Name\" from rdb$database", "select ? from rdb$database", { "Mixed Name" } },
        { "select a[1:2] from t", "select a[1:2] from t", {} },
        { "execute block (p int = :P) returns (r int) as declare v int; begin v = :p; r = :v; suspend; end",
          "execute block (p int = ?) returns (r int) as declare v int; begin v = :p; r = :v; suspend; end", { "P" } },
        { "create procedure p (a int) as begin insert into t values (:a); end",
          "create procedure p (a int) as begin insert into t values (:a); end", {} },
        { "select 'unterminated :x", "select 'unterminated :x", {} },
        { "select :\"open", "select :\"open", {} },
        { "select x from t where y containing :SEARCHTEXT", "select x from t where y containing ?", { "SEARCHTEXT" } },
    };
    for (const Case& c : cases) {
        const ParsedSql p = parseParams(QString::fromUtf8(c.in));
        EXPECT_EQ(p.sql, QString::fromUtf8(c.sql)) << c.in;
        EXPECT_EQ(p.names, c.names) << c.in;
    }
    // Here the second A is dropped and the rest keep the order of first appearance.
    EXPECT_EQ(parseParams("update t set a = :A where id = :OLD_ID and a = :A").distinctNames(), (QStringList { "A", "OLD_ID" }));
}

// The longer name SEARCHTEXT2 must not count as SEARCHTEXT, and text inside literals or either
// kind of comment is no marker at all.
TEST(SqlParams, HasParamMatchesWholeNamesOnly)
{
    EXPECT_TRUE(hasParam("select * from t where n containing :SEARCHTEXT", "SEARCHTEXT"));
    EXPECT_FALSE(hasParam("select * from t where n containing :SEARCHTEXT2", "SEARCHTEXT"));
    EXPECT_FALSE(hasParam("select ':SEARCHTEXT' from t /* :SEARCHTEXT */", "SEARCHTEXT"));
    EXPECT_FALSE(hasParam("select 1 from t -- :SEARCHTEXT", "SEARCHTEXT"));
}

// A name stays bare only when the server would read it back unchanged. Lower-case letters would be
// folded to upper case, and a reserved word, a leading digit or a non-Latin letter would not parse
// as a plain name.
TEST(SqlParams, QuotesIdentifiersWhereSqlNeedsIt)
{
    EXPECT_EQ(quoteIdentifier("NAME"), "NAME");
    EXPECT_EQ(quoteIdentifier("RDB$RELATION_NAME"), "RDB$RELATION_NAME");
    EXPECT_EQ(quoteIdentifier("Name2"), "\"Name2\"");
    EXPECT_EQ(quoteIdentifier("DATE"), "\"DATE\"");
    // A quote inside the name is doubled, so three characters become six with the outer pair.
    EXPECT_EQ(quoteIdentifier("A\"B"), "\"A\"\"B\"");
    EXPECT_EQ(quoteIdentifier("1ST"), "\"1ST\"");
    EXPECT_EQ(quoteIdentifier("ИМЯ"), "\"ИМЯ\"");
}

TEST(Decimals, ExactTextBothWays)
{
    // The scale is a power of ten: 1250 with scale -2 is 1250 / 100, and trailing zeros are kept
    // to show the scale.
    EXPECT_EQ(scaledToText(1250, -2), "12.50");
    // The whole part is zero here, so the sign cannot come from it and has to be written
    // separately.
    EXPECT_EQ(scaledToText(-5, -2), "-0.05");
    EXPECT_EQ(scaledToText(0, -4), "0.0000");
    // The smallest int64_t has no positive counterpart in the same type, so its digits cannot be
    // had by simply negating the value.
    EXPECT_EQ(scaledToText(std::numeric_limits<int64_t>::min(), -2), "-92233720368547758.08");
    EXPECT_EQ(scaledToText(42, 0), "42");

    // Halves round away from zero: 12,345 at scale -2 becomes 1235 and -0.5 at scale 0 becomes -1.
    // A comma works as the decimal separator, and 92233720368547758.08 is refused because it is
    // one unit past the int64_t maximum.
    struct Case {
        const char* text;
        int scale;
        bool ok;
        int64_t value;
    } cases[] = {
        { "12.5", -2, true, 1250 },     { "12,345", -2, true, 1235 },    { "-12.345", -2, true, -1235 },
        { "0.005", -2, true, 1 },       { "0.004", -2, true, 0 },        { "1e3", -2, true, 100000 },
        { " 7 ", 0, true, 7 },          { "abc", -2, false, 0 },         { "", 0, false, 0 },
        { "1.2.3", -2, false, 0 },      { "92233720368547758.07", -2, true, std::numeric_limits<int64_t>::max() },
        { "92233720368547758.08", -2, false, 0 }, { "19.99", -2, true, 1999 }, { "-0.5", 0, true, -1 },
    };
    for (const Case& c : cases) {
        int64_t v = 0;
        EXPECT_EQ(textToScaled(QString::fromUtf8(c.text), c.scale, v), c.ok) << c.text;
        // The output value is compared only after success; what a failed conversion leaves in v is
        // not part of the contract checked here.
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
}

// Times count in units of 1/10000 second. The last case lies about a microsecond before midnight,
// less than half a unit, so it rounds up to 24:00 and must move the date on by one.
TEST(Dates, OleDatesRoundTrip)
{
    // 1 January 2024 12:30 is OLE 45292.520833..., the server's day 60310.
    const Cell ts = fromOle(45292.0 + 12.5 / 24.0, Cell::Timestamp);
    // The server's day is the OLE day plus a fixed offset: 60310 - 45292 = 15018.
    EXPECT_EQ(ts.datePart(), 60310);
    // 12:30 is 12.5 * 3600 = 45000 seconds.
    EXPECT_EQ(ts.timePart(), 45000u * 10000u);
    EXPECT_DOUBLE_EQ(toOle(ts), 45292.0 + 12.5 / 24.0);
    // Before 30 December 1899 the time stays a positive fraction away from zero.
    const Cell old = fromOle(-1.25, Cell::Timestamp);
    // -1.25 means day -1 plus a quarter of a day, 06:00 on 29 December 1899. Taking the floor
    // would wrongly give day -2.
    EXPECT_EQ(old.datePart(), OleDateOffset - 1);
    EXPECT_EQ(old.timePart(), 6u * 3600u * 10000u);
    EXPECT_DOUBLE_EQ(toOle(old), -1.25);
    // Rounding to the next day carries.
    EXPECT_EQ(fromOle(10.99999999999, Cell::Timestamp).datePart(), OleDateOffset + 11);
}

TEST(TransactionLines, ParseAndWrite)
{
    // Words are accepted both bare and with the isc_tpb_ prefix.
    const TransactionParams p = TransactionParams::parse({ "read", "isc_tpb_read_committed", "rec_version", "nowait" });
    EXPECT_TRUE(p.readOnly);
    EXPECT_EQ(p.isolation, TransactionParams::ReadCommitted);
    EXPECT_FALSE(p.wait);
    const TransactionParams q = TransactionParams::parse({ "write", "concurrency", "lock_timeout=5" });
    EXPECT_EQ(q.isolation, TransactionParams::Snapshot);
    // No line mentions waiting, so this value comes from the default together with the timeout.
    EXPECT_TRUE(q.wait);
    EXPECT_EQ(q.lockTimeout, 5);
    EXPECT_EQ(TransactionParams::parse(q.toLines()), q);
    // An unknown word is an error and is not skipped, so a misspelt line cannot silently change
    // the isolation.
    EXPECT_THROW(TransactionParams::parse({ "read_uncommitted_please" }), DbError);
}

namespace {
// Builds a column description without a server. The length is in bytes, and the defaults suit an
// eight-byte value.
Column col(ValueKind kind, unsigned sqlType, int scale = 0, unsigned length = 8, unsigned charset = csUtf8)
{
    Column c;
    c.alias = "C";
    c.kind = kind;
    c.sqlType = sqlType;
    c.scale = scale;
    c.length = length;
    c.charset = charset;
    return c;
}
} // namespace

TEST(Coerce, ConvertsOrRefusesClearly)
{
    // Numeric cells hold the scaled integer, so 19.99 is expected as 1999. The product 19.99 * 100
    // falls just below 1999 in binary, which is why the conversion must round and not truncate.
    const Column money = col(ValueKind::Numeric, 580, -2);
    EXPECT_EQ(coerce(money, Cell::real(19.99), CodePage::Windows1251).i, 1999);
    EXPECT_EQ(coerce(money, Cell::real(0.1 + 0.2), CodePage::Windows1251).i, 30);
    EXPECT_EQ(coerce(money, Cell::integer(123456, -4), CodePage::Windows1251).i, 1235); // 12.3456 -> 12.35
    EXPECT_THROW(coerce(money, Cell::string("1 000"), CodePage::Windows1251), DbError);

    // 40000 fits an int but not the 16 bits of the column, whose range is -32768 to 32767.
    const Column small = col(ValueKind::SmallInt, 500, 0, 2);
    EXPECT_EQ(coerce(small, Cell::string("-32768"), CodePage::Windows1251).i, -32768);
    EXPECT_THROW(coerce(small, Cell::integer(40000), CodePage::Windows1251), DbError);

    // Twenty bytes at four per character leave room for five characters. The six-letter word takes
    // only 12 bytes in UTF-8 and is still refused, so the limit counts characters.
    const Column name = col(ValueKind::String, 448, 0, 5 * 4, csUtf8);
    EXPECT_EQ(coerce(name, Cell::string("Ёлка!"), CodePage::Windows1251).text, "Ёлка!");
    EXPECT_THROW(coerce(name, Cell::string("Ёлочка"), CodePage::Windows1251), DbError);
    // A column without a character set is encoded in the code page passed in. Windows-1251 has the
    // Cyrillic letters but not the Japanese ones, and those raise an error instead of turning into
    // question marks.
    const Column legacy = col(ValueKind::String, 448, 0, 10, csNone);
    EXPECT_NO_THROW(coerce(legacy, Cell::string("Привет"), CodePage::Windows1251));
    EXPECT_THROW(coerce(legacy, Cell::string("日本"), CodePage::Windows1251), DbError);

    // Both date notations give the same day, one before the 60310 of 1 January 2024. A day the
    // calendar lacks is refused and not carried into March.
    const Column day = col(ValueKind::Date, 570, 0, 4);
    EXPECT_EQ(coerce(day, Cell::string("31.12.2023"), CodePage::Windows1251).datePart(), 60309);
    EXPECT_EQ(coerce(day, Cell::string("2023-12-31"), CodePage::Windows1251).datePart(), 60309);
    EXPECT_THROW(coerce(day, Cell::string("31.02.2023"), CodePage::Windows1251), DbError);
    const Column flag = col(ValueKind::Boolean, 32764, 0, 1);
    EXPECT_EQ(coerce(flag, Cell::string("true"), CodePage::Windows1251).i, 1);
    EXPECT_THROW(coerce(flag, Cell::string("perhaps"), CodePage::Windows1251), DbError);
}

// The search's prefix test on stored bytes agrees with decoding the whole value first.
TEST(TextStartsWith, AgreesWithTheDecodedText)
{
    // The list mixes one-, two-, three- and four-byte UTF-8 characters, both letter cases, and ß
    // beside SS, where folding could change the length.
    const QString prefixes[] = { "", "a", "AB", "abc d", "ё", "ЁЖ", "еж", "Ж", "Straße", "STRASSE", "€", "😀", "a😀", "x" };
    struct Value {
        QString text;
        unsigned charset;
    };
    const Value values[] = {
        { "abc def", csUtf8 },        { "ABC", csUtf8 },          { "ёжик", csUtf8 },
        { "Ёжик", csUnicodeFss },     { "Жук", csUtf8 },          { "straße 1", csUtf8 },
        { "€ 5", csUtf8 },            { "😀 smile", csUtf8 },     { "a😀b", csUtf8 },
        { "", csUtf8 },               { "Ежик", csNone },         { "ёлка", csWin1251 },
        { "Žlutý", csWin1250 },       { "abc", csNone },          { "ABÇ", csIso8859_1 },
    };
    for (const Value& v : values) {
        // The expected answer is computed from the decoded bytes and not from v.text, so the test
        // compares two ways of reading the same stored value.
        const QByteArray bytes = encodeText(v.text, v.charset, CodePage::Windows1251);
        const QString decoded = decodeText(bytes.constData(), bytes.size(), v.charset, CodePage::Windows1251);
        for (const QString& p : prefixes)
            EXPECT_EQ(textStartsWith(bytes.constData(), bytes.size(), v.charset, CodePage::Windows1251, p),
                      decoded.startsWith(p, Qt::CaseInsensitive))
                << v.text.toStdString() << " / " << p.toStdString();
    }
    // Bytes that are no UTF-8, a character cut short, a byte order mark.
    for (const QByteArray& bytes : { QByteArray("\xff\xfe" "ab"), QByteArray("ab\xd0"), QByteArray("\xd0\x81\xd0"), QByteArray("\xef\xbb\xbf" "abc"),
                                     QByteArray("\xef\xbb\xbf" "a\xf0\x9f\x98\x80" "b") })
        for (const QString& p : prefixes)
            EXPECT_EQ(textStartsWith(bytes.constData(), bytes.size(), csUtf8, CodePage::Windows1251, p),
                      QString::fromUtf8(bytes).startsWith(p, Qt::CaseInsensitive))
                << bytes.toHex().toStdString() << " / " << p.toStdString();
}
