// Attribute streams byte for byte, and the stored project password.
#include "platform/storage/attribute_codec.h"
#include "platform/storage/project_password.h"
#include "platform/storage/tests/test_support.h"

#include <gtest/gtest.h>

namespace vmo::testing {
namespace {

using stg::decodeAttribute;
using stg::encodeAttribute;

// The digits alone set the length, so a zero byte in the data is kept where a plain C string would
// end at it.
QByteArray hex(const char* h)
{
    return QByteArray::fromHex(h);
}

// One value to encode, the exact bytes it must give and what those bytes decode to. `readBack`
// differs from `value` where the stored form loses the type: a date and a large 64-bit integer
// come back as doubles.
struct EncodeRow {
    const char* what;
    Variant value;
    QByteArray bytes;
    Variant readBack; // with the default Variant(-99)
};

TEST(AttributeCodec, EncodesEachTypeAndReadsItBack)
{
    // No row stores -99, so getting it back shows that the decoder fell back to the default.
    const Variant def(-99);
    // The first two bytes are the type, low byte first, and the value follows. For -2 that is 03
    // 00 and then fe ff ff ff. 2^40 does not fit four bytes, so it is stored under type 5 as a
    // double. Text that needs UTF-8 carries the mark ef bb bf before its characters, which tells
    // it from the 8-bit form.
    const EncodeRow rows[] = {
        { "Boolean true", Variant(true), hex("0b0001"), Variant(true) },
        { "Boolean false", Variant(false), hex("0b0000"), Variant(false) },
        { "integer", Variant(1), hex("030001000000"), Variant(1) },
        { "negative integer", Variant(-2), hex("0300feffffff"), Variant(-2) },
        { "small 64-bit integer", Variant(int64_t(7)), hex("030007000000"), Variant(7) },
        { "large 64-bit integer", Variant(int64_t(1) << 40), hex("0500") + hex("0000000000007042"), Variant(double(int64_t(1) << 40)) },
        { "double", Variant(1.5), hex("0500000000000000f83f"), Variant(1.5) },
        { "currency", Variant(Currency::fromScaled(12345)), hex("06003930000000000000"), Variant(Currency::fromScaled(12345)) },
        { "date reads as double", Variant::fromDate(2.5), hex("07000000000000000440"), Variant(2.5) },
        { "text", Variant(QStringLiteral("abc")), hex("0001616263"), Variant(QStringLiteral("abc")) },
        { "Cyrillic text in Windows-1251", Variant(QStringLiteral("Привет")), hex("0001cff0e8e2e5f2"), Variant(QStringLiteral("Привет")) },
        { "text outside Windows-1251 as UTF-8", Variant(QStringLiteral("Ő")), hex("0001efbbbfc590"), Variant(QStringLiteral("Ő")) },
        { "empty has no stored form", Variant(), hex("0000"), def },
        { "null has no stored form", Variant::null(), hex("0100"), def },
    };
    for (const EncodeRow& r : rows) {
        QByteArray bytes;
        ASSERT_EQ(encodeAttribute(r.value, bytes), S_OK) << r.what;
        // Comparing hex digits makes a failure show both byte strings in readable form.
        EXPECT_EQ(bytes.toHex(), r.bytes.toHex()) << r.what;
        EXPECT_TRUE(decodeAttribute(bytes, def) == r.readBack) << r.what << ": " << decodeAttribute(bytes, def).toDisplayString().toStdString();
    }
}

TEST(AttributeCodec, DecodesWhatOtherWritersStore)
{
    const Variant def(-99);
    struct Row {
        const char* what;
        QByteArray bytes;
        Variant expected;
    };
    // These rows are only decoded, as some use types that the encoder rows above never produce (2,
    // 4 and 8). A value with too few bytes gives the default, while surplus bytes do no harm. The
    // two rows with blanks pass their length explicitly because their first byte is zero. Trimming
    // keeps the blank between x and y, and text made of blanks alone gives an empty string, not
    // the default.
    const Row rows[] = {
        { "any non-zero byte is true", hex("0b0007"), Variant(true) },
        { "small integer has four bytes", hex("0200ffffffff"), Variant(-1) },
        { "single is an 8-byte double", hex("0400000000000000f83f"), Variant(1.5) },
        { "wide text is 8-bit text too", hex("0800e0e1e2"), Variant(QStringLiteral("абв")) },
        { "unknown type", hex("1400010000000000000000"), def },
        { "integer cut short", hex("0300010000"), def },
        { "Boolean without its byte", hex("0b00"), def },
        { "no type word", hex("03"), def },
        { "trailing bytes are ignored", hex("030005000000ffff"), Variant(5) },
        { "blanks and controls trimmed", QByteArray("\x00\x01  \t x y\r\n\x01", 12), Variant(QStringLiteral("x y")) },
        { "only blanks", QByteArray("\x00\x01   ", 5), Variant(QString()) },
    };
    for (const Row& r : rows)
        EXPECT_TRUE(decodeAttribute(r.bytes, def) == r.expected) << r.what << ": " << decodeAttribute(r.bytes, def).toDisplayString().toStdString();
}

TEST(AttributeCodec, TextLengths)
{
    const Variant textDefault(QStringLiteral("default"));
    auto stored = [](qsizetype n) { return hex("0001") + QByteArray(n, 'a'); };
    // 255 and 256 characters both read back: the longer limit keeps "METAINFO" and "Packages" lists.
    for (qsizetype n : { qsizetype(1), qsizetype(255), qsizetype(256), qsizetype(4000), stg::MaxAttributeTextBytes })
        EXPECT_EQ(decodeAttribute(stored(n), textDefault).toString().size(), n) << n;
    // One byte over the limit gives the default; the text is not cut to fit.
    EXPECT_TRUE(decodeAttribute(stored(stg::MaxAttributeTextBytes + 1), textDefault) == textDefault);
    // Text without any characters depends on the default's type: a text default is returned as it
    // is, while the integer default 5 gives way to an empty string.
    EXPECT_TRUE(decodeAttribute(stored(0), textDefault) == textDefault);
    EXPECT_TRUE(decodeAttribute(stored(0), Variant(5)) == Variant(QString()));
    QByteArray out;
    // An ASCII letter takes one byte, so this is one byte too many. In the case after it the
    // letters take two bytes each and fill the limit by themselves, and the three-byte UTF-8 mark
    // takes them over it.
    EXPECT_EQ(encodeAttribute(Variant(QString(stg::MaxAttributeTextBytes + 1, u'a')), out), E_INVALIDARG);
    // The limit counts stored bytes: UTF-8 takes more of them.
    EXPECT_EQ(encodeAttribute(Variant(QString(stg::MaxAttributeTextBytes / 2, u'Ő')), out), E_INVALIDARG);
}

TEST(ProjectPassword, DigestIsSaltedAndChecked)
{
    // The salt makes the result differ from call to call, so the test checks its properties and
    // not a fixed string.
    const QString stored = stg::makePasswordDigest(QStringLiteral("Секрет 1"));
    EXPECT_TRUE(stg::isPasswordDigest(stored));
    EXPECT_LE(stored.size(), 255);
    EXPECT_FALSE(stored.contains(QStringLiteral("Секрет")));
    EXPECT_TRUE(stg::passwordMatches(QStringLiteral("Секрет 1"), stored));
    // Only the case of the first letter differs.
    EXPECT_FALSE(stg::passwordMatches(QStringLiteral("секрет 1"), stored));
    EXPECT_FALSE(stg::passwordMatches(QString(), stored));
    EXPECT_NE(stg::makePasswordDigest(QStringLiteral("Секрет 1")), stored); // a new salt each time
}

TEST(ProjectPassword, ClearValuesOfOlderWritersCompareExactly)
{
    // A stored value that is not a digest is compared as plain text, so case and a trailing blank
    // count, and an empty password matches an empty stored value.
    EXPECT_FALSE(stg::isPasswordDigest(QStringLiteral("admin")));
    EXPECT_TRUE(stg::passwordMatches(QStringLiteral("admin"), QStringLiteral("admin")));
    EXPECT_FALSE(stg::passwordMatches(QStringLiteral("Admin"), QStringLiteral("admin")));
    EXPECT_FALSE(stg::passwordMatches(QStringLiteral("admin "), QStringLiteral("admin")));
    EXPECT_TRUE(stg::passwordMatches(QString(), QString()));
}

TEST(ProjectPassword, MalformedDigestsNeverMatch)
{
    // Each value is also offered as the password. If a broken digest were treated as clear text,
    // the two would be equal and the match would succeed, so this shows that the prefix alone
    // rules out the plain comparison.
    for (const char* stored : { "$pbkdf2-sha256$", "$pbkdf2-sha256$1000$c2FsdA==", "$pbkdf2-sha256$x$c2FsdA==$c2FsdA==",
             "$pbkdf2-sha256$2000000000$c2FsdA==$AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=", "$pbkdf2-sha256$1000$!!$c2FsdA==" })
        EXPECT_FALSE(stg::passwordMatches(QString::fromLatin1(stored), QString::fromLatin1(stored))) << stored;
}

} // namespace
} // namespace vmo::testing
