/*
 * Pins the text that dates, numbers and argument lists are formatted to, and what the parsers
 * accept. Nearly all tests are tables of input and expected result, and a failing row is named by
 * its input. Settings are the defaults unless a test passes its own, so separators and month names
 * are tried both ways. A date-time is a double: whole days, with the time as a fraction of a day.
 */
#include "platform/base/format.h"
#include "platform/base/numbers.h"

#include "platform/base/testing/qt_printers.h"

#include <gtest/gtest.h>

#include <QLocale>

using vmo::Variant;

namespace {

const double SampleMoment = vmo::encodeDate(2024, 3, 5) + vmo::encodeTime(13, 4, 5, 7); // a Tuesday

TEST(FormatDateTime, Letters)
{
    // The letter m depends on what precedes it: in "hh:mm:ss mm" the first follows the hour and
    // gives the minute 04, the second follows the seconds and gives the month 03. Quoted text is
    // copied without its quotes.
    const std::pair<const char*, const char*> cases[] = {
        { "yyyy-mm-dd", "2024-03-05" },
        { "dd.mm.yy", "05.03.24" },
        { "d/m/yyyy", "5.3.2024" }, // "/" is the date separator
        { "hh:nn:ss.zzz", "13:04:05.007" },
        { "hh:mm", "13:04" },       // m after h is the minute
        { "hh:mm:ss mm", "13:04:05 03" },
        { "h:n:s z", "13:4:5 7" },
        { "h:nn am/pm", "1:04 pm" },
        { "h:nn AM/PM", "1:04 PM" },
        { "h:nn a/p", "1:04 p" },
        { "hh ampm", "01 PM" },
        { "ddd dddd mmm mmmm", "Tue Tuesday Mar March" },
        { "'yyyy' \"mm\" yyyy", "yyyy mm 2024" },
        { "c", "05.03.2024 13:04:05" },
        { "ddddd", "05.03.2024" },
        { "dddddd", "5 March 2024" },
        { "t | tt", "13:04 | 13:04:05" },
        { "YYYY-MM-DD HH:NN:SS", "2024-03-05 13:04:05" },
    };
    for (const auto& [f, expected] : cases)
        EXPECT_EQ(vmo::formatDateTime(QString::fromUtf8(f), SampleMoment), QString::fromUtf8(expected)) << f;
    // At midnight "c" leaves the time out.
    EXPECT_EQ(vmo::formatDateTime(QStringLiteral("c"), vmo::encodeDate(2024, 3, 5)), "05.03.2024");
    EXPECT_EQ(vmo::formatDateTime(QStringLiteral("hh:nn"), QDateTime(QDate(2020, 1, 1), QTime(0, 7))), "00:07");
    // Hour 0 is 12 on the twelve-hour clock.
    EXPECT_EQ(vmo::formatDateTime(QStringLiteral("h am/pm"), vmo::encodeTime(0, 0, 0, 0)), "12 am");

    // Three month names are enough for a date in March. The "/" in the format stands for the
    // separator of the settings, so it is set to a slash here to come out as one.
    vmo::FormatSettings ru;
    ru.longMonthNames = QStringList { "января", "февраля", "марта" };
    ru.dateSeparator = u'/';
    EXPECT_EQ(vmo::formatDateTime(QStringLiteral("d mmmm yyyy, dd/mm"), SampleMoment, ru), "5 марта 2024, 05/03");
}

TEST(FormatFloat, Sections)
{
    // Sections stand for positive, negative and zero values, and the choice looks at the rounded
    // value: 0.001 becomes 0.00 and takes the third. The double nearest 2.675 is slightly below
    // it, so rounding its binary value would give 2.67. In "00-00" the digits are spread around
    // the literal: 1234 gives 12-34. 1e20 is beyond 64-bit integers and must still print in full.
    const std::tuple<const char*, double, const char*> cases[] = {
        { "0.00", 2.675, "2.68" },               // decimal rounding, not the binary value's
        { "0.00", 1.005, "1.01" },
        { "#,##0.00", 1234567.891, "1,234,567.89" },
        { "#,##0", 999, "999" },
        { "#,##0", 1000, "1,000" },
        { "#,##0", -1234, "-1,234" },
        { "0.##", 1, "1" },
        { "0.##", 1.5, "1.5" },
        { "#.##", 0.5, ".5" },
        { "000", 7, "007" },
        { "0", 2.5, "3" },
        { "0", -0.4, "0" },                      // no minus on a zero
        { "0.00;(0.00)", -5, "(5.00)" },
        { "0.00;(0.00);zero", 0.001, "zero" },
        { "0.00;;zero", -0, "zero" },
        { "0.00E+00", 1234.5, "1.23E+03" },
        { "0.0E-0", 0.00012, "1.2E-4" },
        { "0.0e+000", 0, "0.0e+000" },
        { "\"$\"0.00", 5, "$5.00" },
        { "0.00 'kg'", 12.3456, "12.35 kg" },
        { "0.00", 1e20, "100000000000000000000.00" },
        { "00-00", 1234, "12-34" },
        { "", 0.5, "0.5" },
    };
    for (const auto& [f, v, expected] : cases)
        EXPECT_EQ(vmo::formatFloat(QString::fromUtf8(f), v), QString::fromUtf8(expected)) << f << " " << v;
    // In the format "," and "." keep their meaning; the settings change only the characters
    // written.
    vmo::FormatSettings de;
    de.decimalSeparator = u',';
    de.thousandSeparator = u'.';
    EXPECT_EQ(vmo::formatFloat(QStringLiteral("#,##0.00"), 1234.5, de), "1.234,50");
}

TEST(Format, Specifiers)
{
    // An index also moves the position for what follows: after "%0:s" a plain "%s" takes argument
    // 1, hence "b a b". "*" takes the width from the arguments, 5 before 42. For "%e" the
    // precision counts all digits of the mantissa, so "%.3e" gives 1.23. "%.3d" pads the digits
    // without counting the sign, and "%u" shows -1 as 32 bits.
    const std::tuple<const char*, std::vector<Variant>, const char*> cases[] = {
        { "%d", { 42 }, "42" },
        { "%5d|%-5d|", { 42, 42 }, "   42|42   |" },
        { "%.3d", { -7 }, "-007" },
        { "%d", { int64_t(1) << 40 }, "1099511627776" },
        { "%u", { -1 }, "4294967295" },
        { "%x %.4x", { 255, 255 }, "FF 00FF" },
        { "%s and %s", { "a", 2.5 }, "a and 2.5" },
        { "[%20s]", { "abc" }, "[                 abc]" },
        { "[%-28s]", { "abc" }, "[abc                         ]" },
        { "%.2s", { "abcdef" }, "ab" },
        { "%20s: %-28s|", { "Unit", "Main" }, "                Unit: Main                        |" },
        { "%.2f", { 2.675 }, "2.68" },
        { "%f", { 5 }, "5.00" },
        { "%.0f", { 0.5 }, "1" },
        { "%n", { 1234567.5 }, "1,234,567.50" },
        { "%m", { 3.456 }, "3.46" },
        { "%e", { 1234.5 }, "1.23450000000000E+003" },
        { "%.3e", { -0.00012345 }, "-1.23E-004" },
        { "%g", { 0.1 }, "0.1" },
        { "100%%", {}, "100%" },
        { "%1:s %0:s %s", { "a", "b" }, "b a b" },
        { "%*d", { 5, 42 }, "   42" },
        { "%s|", { Variant::null() }, "|" },
        { "%s", { true }, "True" },
    };
    for (const auto& [f, args, expected] : cases)
        EXPECT_EQ(vmo::format(QString::fromUtf8(f), args), QString::fromUtf8(expected)) << f;

    // The message quotes the whole format, not just the specifier, as "abc %" shows. A real number
    // for "%d" is an error and is not rounded.
    const std::tuple<const char*, std::vector<Variant>, const char*> errors[] = {
        { "%d", { 1.5 }, "Format '%d' invalid or incompatible with argument" },
        { "%f", { "x" }, "Format '%f' invalid or incompatible with argument" },
        { "%d", {}, "No argument for format '%d'" },
        { "%k", { 1 }, "Format '%k' invalid or incompatible with argument" },
        { "abc %", {}, "Format 'abc %' invalid or incompatible with argument" },
        { "%s", { Variant::arrayOf({}) }, "Format '%s' invalid or incompatible with argument" },
    };
    for (const auto& [f, args, message] : errors) {
        try {
            vmo::format(QString::fromUtf8(f), args);
            ADD_FAILURE() << f << " did not raise";
        } catch (const vmo::FormatError& e) {
            EXPECT_STREQ(e.what(), message);
        }
    }
}

// The currency's place, spacing and negative form are the locale's (Qt's data for it, so no
// system locale needs to be installed).
TEST(Format, CurrencyFollowsTheLocale)
{
    const std::tuple<const char*, double, const char*> cases[] = {
        { "ru_RU", 1234.5, "1\u00A0234,50\u00A0₽" },
        { "ru_RU", -1234.5, "-1\u00A0234,50\u00A0₽" },
        { "en_US", 1234.5, "$1,234.50" },
        { "en_US", -1234.5, "($1,234.50)" },
        { "de_DE", -0.001, "0,00\u00A0€" }, // rounds to zero: no minus
        { "ja_JP", 1234.5, "￥1,235" },     // the yen has no decimals
    };
    for (const auto& [locale, value, expected] : cases) {
        // Built from the named locale for each row, so the machine's own settings do not matter.
        const vmo::FormatSettings fs = vmo::FormatSettings::fromLocale(QLocale(QString::fromLatin1(locale)));
        EXPECT_EQ(vmo::format(QStringLiteral("%m"), { value }, fs), QString::fromUtf8(expected)) << locale << " " << value;
    }
}

TEST(ParseDateTime, AcceptedForms)
{
    const double d = vmo::encodeDate(2024, 3, 5);
    // Day 0 is 1899-12-30. Before it the time still counts away from zero: 1899-12-29 is -1, and
    // 06:00 makes it -1.25, not -0.75.
    const std::pair<const char*, double> good[] = {
        { "2024-03-05", d },
        { "2024-03-05 13:04:05", d + vmo::encodeTime(13, 4, 5, 0) },
        { "2024-03-05T13:04:05.25", d + vmo::encodeTime(13, 4, 5, 250) },
        { "05.03.2024", d },
        { " 5.3.24 ", d },
        { "05/03/2024 12:00", d + 0.5 },
        { "13:04", vmo::encodeTime(13, 4, 0, 0) },
        { "1:04 PM", vmo::encodeTime(13, 4, 0, 0) },
        { "12:30 am", vmo::encodeTime(0, 30, 0, 0) },
        { "1899-12-29 06:00", -1.25 },
    };
    for (const auto& [text, expected] : good) {
        double v = -999;
        EXPECT_TRUE(vmo::parseDateTime(QString::fromUtf8(text), v)) << text;
        // 1e-9 of a day is under 0.1 ms, finer than the milliseconds being parsed.
        EXPECT_NEAR(v, expected, 1e-9) << text;
    }
    // Besides days, months, hours and minutes out of range: an hour above 12 with PM, and a date
    // without a year.
    for (const char* bad : { "31.02.2024", "abc", "25:00", "13:60", "2024-13-01", "", "13:04 PM", "5.3" }) {
        double v = 0;
        EXPECT_FALSE(vmo::parseDateTime(QString::fromUtf8(bad), v)) << bad;
    }
}

TEST(Numbers, DecimalTextOfIntegers)
{
    // INT64_MIN has no positive counterpart in 64 bits, so its digits cannot be had by simply
    // negating it.
    const std::pair<int64_t, const char*> cases[] = {
        { 0, "0" }, { 7, "7" }, { -7, "-7" }, { 1000, "1000" }, { INT32_MAX, "2147483647" }, { INT32_MIN, "-2147483648" },
        { INT64_MAX, "9223372036854775807" }, { INT64_MIN, "-9223372036854775808" },
    };
    for (const auto& [v, text] : cases)
        EXPECT_EQ(vmo::decimalText(v), QString::fromLatin1(text));
}

TEST(Numbers, ParsingIsStrict)
{
    int64_t i = 0;
    EXPECT_TRUE(vmo::parseInteger(u"-9223372036854775808", i));
    EXPECT_EQ(i, INT64_MIN);
    // One more than INT64_MAX: refused, neither wrapped nor clamped.
    EXPECT_FALSE(vmo::parseInteger(u"9223372036854775808", i));
    EXPECT_TRUE(vmo::parseInteger(u"0x7f", i));
    EXPECT_EQ(i, 127);
    // A prefix or sign without digits is no number, and full-width digits do not count as digits.
    for (const char16_t* bad : { u"", u"-", u"1 2", u"12a", u"$", u"１２" })
        EXPECT_FALSE(vmo::parseInteger(bad, i)) << QString::fromUtf16(bad).toStdString();
    double d = 0;
    for (const char16_t* bad : { u"", u".", u"1e", u"inf", u"nan", u"1e400", u"1.2.3" })
        EXPECT_FALSE(vmo::parseFloat(bad, d)) << QString::fromUtf16(bad).toStdString();
    // Too small becomes zero and is accepted, while 1e400 above, too large, is refused.
    EXPECT_TRUE(vmo::parseFloat(u"1e-400", d));
    EXPECT_EQ(d, 0);
    EXPECT_TRUE(vmo::parseFloat(u"3,25", d, u','));
    EXPECT_EQ(d, 3.25);
}

} // namespace
