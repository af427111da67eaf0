/*
 * Checks the variant value type: its conversions, comparison, subtypes, sharing of contents,
 * arrays and day-number dates. Most tests are tables of inputs and expected texts. The helper
 * outcome() turns either a result or a VariantError into text, so one table can hold successes and
 * exact error messages side by side. The tests share no state and can run in any order.
 */
#include "platform/base/variant.h"

#include "platform/base/testing/qt_printers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using vmo::Currency;
using vmo::Variant;
using vmo::VariantArray;
using vmo::VariantError;

// Checked at compile time, so a member that pushes the size over 32 bytes stops the build.
static_assert(sizeof(Variant) <= 32, "Variant must stay small: it is the script runtime's value");

namespace {

// Runs a conversion and returns its result as text, or "error: <message>".
template <class F>
std::string outcome(F&& f)
{
    // PrintToString puts a std::string result in quotes but not a number or a bool, so tables of
    // text results must quote their expected values too. Other exception types pass through and
    // fail the test.
    try {
        return testing::PrintToString(f());
    } catch (const VariantError& e) {
        return std::string("error: ") + e.what();
    }
}

// A currency value holds its amount as an integer scaled by 10,000, so cur(2.5) holds 25000.
Variant cur(double v) { return Variant(Currency::fromDouble(v)); }

// The name appears only in failure messages; expected is the printed number or the full error
// text.
struct IntCase {
    const char* name;
    Variant value;
    std::string expected;
};

TEST(Variant, ToIntFollowsTheVariantCastRules)
{
    // Halves go to the even neighbour: 2.5 gives 2, 3.5 gives 4 and -2.5 gives -2, for doubles,
    // currency and dates alike. Errors come in two sorts: "Could not convert" when the value has
    // no integer meaning, and "Overflow" when it is a number outside the range, such as 1 << 40 or
    // 3e9. NaN is reported as overflow. Empty counts as 0, but Null and empty text are errors.
    const IntCase cases[] = {
        { "empty", Variant(), "0" },
        { "null", Variant::null(), "error: Could not convert variant of type (Null) into type (Integer)" },
        { "half to even down", Variant(2.5), "2" },
        { "half to even up", Variant(3.5), "4" },
        { "negative half", Variant(-2.5), "-2" },
        { "below half", Variant(2.4999), "2" },
        { "currency half", cur(2.5), "2" },
        { "currency odd half", cur(3.5), "4" },
        { "currency negative", cur(-3.5), "-4" },
        { "date", Variant::fromDate(1.5), "2" },
        { "true is -1", Variant(true), "-1" },
        { "false", Variant(false), "0" },
        { "text", Variant("42"), "42" },
        { "text with blanks", Variant(" -42 "), "-42" },
        { "hex text", Variant("$FF"), "255" },
        { "decimal text rounds", Variant("2.5"), "2" },
        { "text True", Variant("True"), "-1" },
        { "bad text", Variant("abc"), "error: Could not convert variant of type (String) into type (Integer)" },
        { "empty text", Variant(""), "error: Could not convert variant of type (String) into type (Integer)" },
        { "int64 too big", Variant(int64_t(1) << 40), "error: Overflow while converting variant of type (Int64) into type (Integer)" },
        { "double too big", Variant(3e9), "error: Overflow while converting variant of type (Double) into type (Integer)" },
        { "nan", Variant(std::nan("")), "error: Overflow while converting variant of type (Double) into type (Integer)" },
        { "text too big", Variant("99999999999"), "error: Overflow while converting variant of type (String) into type (Integer)" },
        { "object", Variant(vmo::ObjectPtr()), "error: Could not convert variant of type (Dispatch) into type (Integer)" },
        { "array", Variant::arrayOf({ 1 }), "error: Could not convert variant of type (Array Variant) into type (Integer)" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(outcome([&] { return c.value.toInt(); }), c.expected) << c.name;
}

TEST(Variant, ToInt64AndToDouble)
{
    // This is 2 to the power 53 plus 1, which a double cannot hold. Going through a double would
    // give ...992, so the text has to be parsed as an integer.
    EXPECT_EQ(Variant("9007199254740993").toInt64(), 9007199254740993LL);
    // The C++ type picks the kind, even though 5 would fit in an Integer.
    EXPECT_EQ(Variant(qint64(5)).kind(), Variant::Kind::Int64);
    EXPECT_EQ(Variant(1e300).toString(), "1E300");
    EXPECT_EQ(outcome([] { return Variant(1e300).toInt64(); }),
        "error: Overflow while converting variant of type (Double) into type (Int64)");
    // Accepted texts include an exponent, a missing digit before the dot and hexadecimal after $,
    // so "$10" is 16. True is -1 here as well.
    const std::pair<Variant, double> doubles[] = {
        { Variant(), 0 }, { Variant(7), 7 }, { cur(1.2345), 1.2345 }, { Variant(true), -1 },
        { Variant("1.5e3"), 1500 }, { Variant("-.5"), -0.5 }, { Variant("$10"), 16 }, { Variant::fromDate(2.25), 2.25 },
    };
    for (const auto& [v, d] : doubles)
        EXPECT_DOUBLE_EQ(v.toDouble(), d) << v.typeName().toStdString();
    // The decimal separator is always the dot, whatever the locale.
    EXPECT_EQ(outcome([] { return Variant("1,5").toDouble(); }),
        "error: Could not convert variant of type (String) into type (Double)");
}

TEST(Variant, ToCurrencyIsExactFromText)
{
    // The expected numbers are the scaled integers. "0.12345" scales to 1234.5 and goes to the
    // even 1234, "0.12355" scales to 1235.5 and goes to 1236, and "0.123451" is past the half and
    // gives 1235. The largest amount, 922337203685477.5807, is exactly INT64_MAX when scaled, so
    // one more unit in the last place overflows.
    const std::pair<Variant, std::string> cases[] = {
        { Variant("0.12345"), "1234" },        // half to even at the 4th decimal
        { Variant("0.12355"), "1236" },
        { Variant("0.123451"), "1235" },
        { Variant("-12.5"), "-125000" },
        { Variant("922337203685477.5807"), "9223372036854775807" },
        { Variant("922337203685477.5808"), "error: Overflow while converting variant of type (String) into type (Currency)" },
        { Variant("1e30"), "error: Overflow while converting variant of type (String) into type (Currency)" },
        { Variant(7), "70000" },
        { Variant(int64_t(INT64_MAX / 1000)), "error: Overflow while converting variant of type (Int64) into type (Currency)" },
        { Variant(0.1), "1000" },
        { Variant(2.00005), "20000" }, // 2.00005 is slightly below in binary; half-even would agree
        { Variant(true), "-10000" },
        { Variant("x"), "error: Could not convert variant of type (String) into type (Currency)" },
    };
    for (const auto& [v, expected] : cases)
        EXPECT_EQ(outcome([&] { return v.toCurrency().scaled; }), expected) << v.toDisplayString().toStdString();
}

TEST(Variant, ToStringIsLocaleFree)
{
    const double date = vmo::encodeDate(2024, 3, 5);
    // Doubles are written with up to 15 significant digits, so 0.1 + 0.2 gives 0.3 and
    // 123456789012345 stays plain, while 1e15 switches to an exponent. On the small side 0.0001 is
    // plain and 0.00001 becomes 1E-5. A date without a time part shows the date alone, and a time
    // on day 0 shows the time alone, but 0 itself shows the date 30.12.1899.
    const std::pair<Variant, std::string> cases[] = {
        { Variant(), "" },
        { Variant(-17), "-17" },
        { Variant(int64_t(1) << 40), "1099511627776" },
        { Variant(0.1 + 0.2), "0.3" },
        { Variant(-1.5), "-1.5" },
        { Variant(1e15), "1E15" },
        { Variant(123456789012345.0), "123456789012345" },
        { Variant(0.0001), "0.0001" },
        { Variant(0.00001), "1E-5" },
        { Variant(1.5e20), "1.5E20" },
        { Variant(0.0), "0" },
        { Variant(INFINITY), "INF" },
        { cur(1.5), "1.5" },
        { cur(12), "12" },
        { cur(-0.0001), "-0.0001" },
        { Variant(true), "True" },
        { Variant(false), "False" },
        { Variant::fromDate(date), "05.03.2024" },
        { Variant::fromDate(date + vmo::encodeTime(13, 4, 5, 0)), "05.03.2024 13:04:05" },
        { Variant::fromDate(0.5), "12:00:00" },
        { Variant::fromDate(0), "30.12.1899" },
        { Variant::null(), "error: Could not convert variant of type (Null) into type (String)" },
    };
    // A successful string comes back from outcome() in quotes and an error does not, so only the
    // expected values that are not errors are quoted. rfind with position 0 tests for a prefix.
    for (const auto& [v, expected] : cases)
        EXPECT_EQ(outcome([&] { return v.toString().toStdString(); }),
            expected.rfind("error:", 0) == 0 ? expected : testing::PrintToString(expected))
            << v.typeName().toStdString();
    // The display form gives empty text for Null where toString raises, so it can be used in the
    // failure messages of tables that contain Null.
    EXPECT_EQ(Variant::null().toDisplayString(), "");
    // A different separator is used only when the caller passes settings.
    vmo::FormatSettings comma;
    comma.decimalSeparator = u',';
    EXPECT_EQ(Variant(1.5).toString(comma), "1,5");
    EXPECT_EQ(cur(2.25).toString(comma), "2,25");
}

TEST(Variant, ToBoolAndToDate)
{
    // Text is accepted as true or false in either case, or as a number that is compared with zero;
    // other words such as "yes" are an error.
    const std::pair<Variant, std::string> bools[] = {
        { Variant(), "false" }, { Variant(0.0), "false" }, { Variant(2), "true" }, { Variant("true"), "true" },
        { Variant("FALSE"), "false" }, { Variant("0"), "false" }, { Variant("-1"), "true" },
        { Variant("yes"), "error: Could not convert variant of type (String) into type (Boolean)" },
        { Variant::null(), "error: Could not convert variant of type (Null) into type (Boolean)" },
    };
    for (const auto& [v, expected] : bools)
        EXPECT_EQ(outcome([&] { return v.toBool(); }), expected) << v.toDisplayString().toStdString();

    // Both year-first and dotted day-first text are understood, and a time adds its fraction of a
    // day: 12:00 adds 0.5.
    EXPECT_DOUBLE_EQ(Variant("2024-03-05").toDate(), vmo::encodeDate(2024, 3, 5));
    EXPECT_DOUBLE_EQ(Variant("05.03.2024 12:00").toDate(), vmo::encodeDate(2024, 3, 5) + 0.5);
    // Well-formed text for a day that does not exist is an error; it does not roll over into
    // March.
    EXPECT_EQ(outcome([] { return Variant("31.02.2024").toDate(); }),
        "error: Could not convert variant of type (String) into type (Date)");
    // A quarter of a day is six hours.
    EXPECT_EQ(Variant::fromDate(vmo::encodeDate(2024, 3, 5) + 0.25).toDateTime(),
        QDateTime(QDate(2024, 3, 5), QTime(6, 0)));
}

TEST(Variant, TypeCodesAndConversionsByCode)
{
    EXPECT_EQ(Variant().typeCode(), Variant::varEmpty);
    EXPECT_EQ(Variant::null().typeCode(), Variant::varNull);
    EXPECT_EQ(Variant(1).typeCode(), Variant::varInteger);
    EXPECT_EQ(Variant(1.0).typeCode(), Variant::varDouble);
    EXPECT_EQ(cur(1).typeCode(), Variant::varCurrency);
    EXPECT_EQ(Variant::fromDate(1).typeCode(), Variant::varDate);
    EXPECT_EQ(Variant("a").typeCode(), Variant::varString);
    EXPECT_EQ(Variant(true).typeCode(), Variant::varBoolean);
    // An array's code is the array flag combined with the code of its elements.
    EXPECT_EQ(Variant::arrayOf({}).typeCode(), Variant::varArray | Variant::varVariant);

    // Asking for a Byte yields a value equal to the plain Integer 12.
    EXPECT_EQ(Variant("12").convertedToTypeCode(Variant::varByte), Variant(12));
    EXPECT_EQ(outcome([] { return Variant(1e300).convertedToTypeCode(Variant::varSingle).toDouble(); }),
        "error: Overflow while converting variant of type (Double) into type (Single)");
    // 300 is above 255, the largest Byte. The message names the requested type, although a Byte is
    // held as an Integer.
    EXPECT_EQ(outcome([] { return Variant(300).convertedToTypeCode(Variant::varByte).toInt(); }),
        "error: Overflow while converting variant of type (Integer) into type (Byte)");
    EXPECT_EQ(Variant(2.5).convertedTo(Variant::Kind::String), Variant("2.5"));
    EXPECT_EQ(Variant("7").convertedTo(Variant::Kind::Double), Variant(7.0));
    // Conversion to Null succeeds and discards the value.
    EXPECT_EQ(Variant(5).convertedTo(Variant::Kind::Null), Variant::null());
}

// A subtype rides on its kind: copies keep it, readers of the kind see the value, and a
// conversion makes a plain value.
TEST(Variant, SubtypesKeepTheirKindsValue)
{
    const Variant s = Variant::smallint(-7), b = Variant::byte(200), f = Variant::single(0.1f);
    EXPECT_EQ(s.kind(), Variant::Kind::Integer);
    EXPECT_EQ(s.rawInt(), -7);
    EXPECT_EQ(b.rawInt(), 200);
    EXPECT_EQ(f.kind(), Variant::Kind::Double);
    // 0.1f is not the same number as 0.1, so the comparison is with the float widened to double.
    EXPECT_EQ(f.rawDouble(), double(0.1f));
    const Variant copy = s;
    Variant assigned("text");
    // Assignment replaces both the text and the kind, and takes over the subtype of f.
    assigned = f;
    EXPECT_EQ(copy.subtype(), Variant::Subtype::Smallint);
    EXPECT_EQ(assigned.subtype(), Variant::Subtype::Single);
    EXPECT_FALSE(s.isExactly(Variant::Kind::Integer));
    EXPECT_TRUE(Variant(-7).isExactly(Variant::Kind::Integer));
    // Equality looks at the subtype as well: a Smallint -7 differs from a plain -7 although both
    // have the kind Integer and the same raw value.
    EXPECT_FALSE(s == Variant(-7));
    EXPECT_EQ(s, Variant::smallint(-7));
    EXPECT_EQ(QStringList({ s.typeName(), b.typeName(), f.typeName() }), QStringList({ "Smallint", "Byte", "Single" }));
    EXPECT_EQ(s.typeCode(), Variant::varInteger); // stored forms write the kind
    EXPECT_EQ(f.toString(), "0.1");               // seven digits, as the class library writes a Single
    EXPECT_EQ(s.toInt64() + b.toInt(), 193);
    // Converting to the kind a value already has still drops the subtype, so this is not a plain
    // copy.
    EXPECT_EQ(s.convertedTo(Variant::Kind::Integer).subtype(), Variant::Subtype::None);
    EXPECT_EQ(f.convertedTo(Variant::Kind::Double), Variant(double(0.1f)));
    // Error messages name the subtype, not the kind underneath.
    EXPECT_EQ(outcome([&] { return s.toObject(); }), "error: Could not convert variant of type (Smallint) into type (Dispatch)");
}

TEST(Variant, CompareOrdersByTheValueRules)
{
    struct Case {
        Variant a, b;
        std::string expected;
    };
    // Empty sorts before Null, and Null before 0. A number against text compares as numbers, so 10
    // is above "9", while two texts compare by characters, so "10" is below "9". Text against a
    // date is read as a date. The two large Int64 values would be equal as doubles, so they must
    // be compared as integers. Text that is not a number raises against a number, and an array
    // cannot be ordered at all.
    const Case cases[] = {
        { Variant(1), Variant(1.0), "0" },
        { Variant(1), Variant("1"), "0" },           // text against a number: numerically
        { Variant(10), Variant("9"), "1" },
        { Variant("10"), Variant("9"), "-1" },       // text against text: as text
        { Variant("abc"), Variant("ABC"), "1" },     // case counts
        { Variant(cur(1.5)), Variant(1.5), "0" },
        { Variant(cur(1.5)), Variant(2), "-1" },
        { Variant(int64_t(9007199254740993)), Variant(int64_t(9007199254740992)), "1" }, // exact, not via double
        { Variant(true), Variant(-1), "0" },
        { Variant(true), Variant("True"), "0" },
        { Variant::null(), Variant(0), "-1" },
        { Variant(), Variant::null(), "-1" },
        { Variant(), Variant(), "0" },
        { Variant::fromDate(2), Variant(1), "1" },
        { Variant::fromDate(vmo::encodeDate(2024, 3, 5)), Variant("05.03.2024"), "0" },
        { Variant("2024-03-06"), Variant::fromDate(vmo::encodeDate(2024, 3, 5)), "1" },
        { Variant("abc"), Variant(1), "error: Could not convert variant of type (String) into type (Double)" },
        { Variant::arrayOf({}), Variant(1), "error: Invalid variant operation" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(outcome([&] { return Variant::compare(c.a, c.b); }), c.expected)
            << c.a.toDisplayString().toStdString() << " vs " << c.b.toDisplayString().toStdString();
}

// The smallest object that a variant can hold here; it only supplies a class name to recognise it
// by.
struct Native : vmo::Object {
    QString className() const override { return QStringLiteral("TNative"); }
};

TEST(Variant, CopiesShareTextObjectsAndArraysSafely)
{
    Variant s("hello");
    Variant t = s;
    // Giving t a new value must leave s alone, even if both shared the same text until now.
    t = Variant(5);
    EXPECT_EQ(s.toString(), "hello");
    Variant moved = std::move(s);
    EXPECT_EQ(moved.toString(), "hello");
    EXPECT_TRUE(s.isEmpty()); // NOLINT: moved-from is Empty by contract

    auto obj = std::make_shared<Native>();
    Variant o1(obj), o2 = o1;
    // Both variants hold the same object, which makes them compare as equal.
    EXPECT_EQ(Variant::compare(o1, o2), 0);
    EXPECT_EQ(o2.toObject()->className(), "TNative");
    // Empty converts to a null object pointer without an error, while an Integer raises.
    EXPECT_EQ(Variant().toObject(), nullptr);
    EXPECT_EQ(outcome([] { return Variant(1).toObject() != nullptr; }),
        "error: Could not convert variant of type (Integer) into type (Dispatch)");

    // Self assignment keeps the value.
    Variant& alias = moved;
    // alias refers to moved itself, so the source and the target of this assignment are one
    // variant.
    moved = alias;
    EXPECT_EQ(moved.toString(), "hello");
}

TEST(VariantArray, CopyOnWriteAndBounds)
{
    Variant a = Variant::arrayOf({ 1, "two", 3.0 });
    Variant b = a;
    // Writing goes through arrayRef(), which must separate b from a before the change; array() is
    // the way to read.
    b.arrayRef().at(0) = Variant(9);
    EXPECT_EQ(a.array().at(0), Variant(1));
    EXPECT_EQ(b.array().at(0), Variant(9));
    EXPECT_FALSE(a == b);
    b.arrayRef().at(0) = Variant(1);
    // Arrays are equal when their contents are, so b equals a again once its first element is put
    // back.
    EXPECT_TRUE(a == b);

    // Each pair gives the lowest and highest index, both included: 1 to 2 is two, -1 to 1 is
    // three, which makes 6 elements.
    VariantArray m({ { 1, 2 }, { -1, 1 } }, Variant::varInteger);
    EXPECT_EQ(m.items().size(), 6u);
    EXPECT_EQ(m.at({ 2, 1 }), Variant(0)); // integer elements start as 0
    m.at({ 1, -1 }) = Variant(11);
    m.at({ 2, 1 }) = Variant(21);
    // Raises the upper bound of the last dimension from 1 to 2. The old elements must still be
    // found at their own indices, and the added ones start as 0.
    m.redim(2);
    EXPECT_EQ(m.bound(1).high, 2);
    EXPECT_EQ(m.at({ 1, -1 }), Variant(11));
    EXPECT_EQ(m.at({ 2, 1 }), Variant(21));
    EXPECT_EQ(m.at({ 2, 2 }), Variant(0));
    // In turn: an index below the first lower bound, one above the second upper bound, too few
    // indices in two forms, and asking a plain number for its array.
    const std::function<void()> bad[] = {
        [&] { m.at({ 0, 0 }); },
        [&] { m.at({ 1, 3 }); },
        [&] { m.at({ 1 }); },
        [&] { m.at(1); },
        [&] { Variant(1).array(); },
    };
    for (const auto& f : bad)
        EXPECT_THROW(f(), VariantError);
    try {
        // The first dimension ends at 2, so 3 is just past it.
        m.at({ 3, 0 });
    } catch (const VariantError& e) {
        EXPECT_STREQ(e.what(), "Variant or safe array index out of bounds");
    }
}

TEST(OleDate, EncodesAroundTheEpoch)
{
    struct Case {
        QDateTime dt;
        double ole;
    };
    // Day 0 is 30 December 1899. Before it the whole part counts days backwards while the fraction
    // still counts forward from midnight: 06:00 on the 29th is day -1 with a quarter day, written
    // -1.25.
    const Case cases[] = {
        { QDateTime(QDate(1899, 12, 30), QTime(0, 0)), 0 },
        { QDateTime(QDate(1900, 1, 1), QTime(0, 0)), 2 },
        { QDateTime(QDate(1899, 12, 29), QTime(6, 0)), -1.25 },
        { QDateTime(QDate(2023, 3, 15), QTime(18, 0)), 45000.75 },
        { QDateTime(QDate(9999, 12, 31), QTime(0, 0)), 2958465 },
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(vmo::toOleDate(c.dt), c.ole) << c.dt.toString().toStdString();
        // The same table is used in the other direction, so each pair must convert both ways.
        EXPECT_EQ(vmo::fromOleDate(c.ole), c.dt) << c.ole;
    }
    // Milliseconds survive the round trip; 23:59:59.9999 rounds into the next day.
    const QDateTime ms(QDate(2024, 2, 29), QTime(23, 59, 59, 999));
    EXPECT_EQ(vmo::fromOleDate(vmo::toOleDate(ms)), ms);
    // The fraction is short of midnight by less than a microsecond, so rounding to milliseconds
    // carries into 16 March.
    EXPECT_EQ(vmo::fromOleDate(45000 + 0.99999999999), QDateTime(QDate(2023, 3, 16), QTime(0, 0)));
    // A number outside the supported dates, or NaN, gives an invalid QDateTime and does not raise,
    // unlike the encode functions below.
    EXPECT_FALSE(vmo::fromOleDate(1e12).isValid());
    EXPECT_FALSE(vmo::fromOleDate(NAN).isValid());

    int y, m, d, h, n, s, z;
    // The date and the time are taken from the same number: 45000 is 15 March 2023, and .5 is
    // noon.
    vmo::decodeDate(45000.5, y, m, d);
    vmo::decodeTime(45000.5, h, n, s, z);
    EXPECT_EQ(std::vector<int>({ y, m, d, h, n, s, z }), std::vector<int>({ 2023, 3, 15, 12, 0, 0, 0 }));
    EXPECT_DOUBLE_EQ(vmo::encodeDate(2023, 3, 15), 45000);
    // 12.5 hours out of 24 is 0.52083...
    EXPECT_NEAR(vmo::encodeTime(12, 30, 0, 0), 0.5208333333, 1e-9);
    // Fields out of range raise and are not carried over: 2023 has no 29 February, there is no
    // year 0, and hour 24 is not the next day's midnight.
    EXPECT_THROW(vmo::encodeDate(2023, 2, 29), VariantError);
    EXPECT_THROW(vmo::encodeDate(0, 1, 1), VariantError);
    EXPECT_THROW(vmo::encodeTime(24, 0, 0, 0), VariantError);
    try {
        vmo::encodeDate(2023, 13, 1);
    } catch (const VariantError& e) {
        EXPECT_STREQ(e.what(), "Invalid argument to date encode");
    }
}

} // namespace
