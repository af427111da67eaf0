// The numbers, sums and dates read out of answer items, including what a damaged line leaves.
#include "fiscal/component/answer_decoding.h"

#include <gtest/gtest.h>

#include <climits>

namespace vmo::fiscal {
namespace {

// Blanks around the number and leading zeros are accepted, but the rest must be plain decimal
// digits with an optional minus. Anything else gives no value at all, so a damaged item cannot
// pass for 0 or for its leading digits: "12a" is not 12.
TEST(AnswerDecoding, Integers)
{
    struct Case {
        const char* item;
        std::optional<int> expected;
    } cases[] = {
        { "42", 42 },
        { "  0017 ", 17 },
        { "-3", -3 },
        { "2147483647", INT_MAX },
        { "2147483648", std::nullopt }, // does not fit
        { "", std::nullopt },
        { "   ", std::nullopt },
        { "-", std::nullopt },
        { "12a", std::nullopt },
        { "1 2", std::nullopt },
        { "0x1F", std::nullopt },
        { "1e3", std::nullopt },
        { "\xd9\xa3", std::nullopt }, // a digit of another script
    };
    // The item is added to the failure message, since the loop would otherwise not show which row
    // failed.
    for (const Case& c : cases)
        EXPECT_EQ(decodeAnswerInteger(QString::fromUtf8(c.item)), c.expected) << c.item;
}

// A sum is one tag letter followed by whole hundredths, so "P12345" stands for 123.45. The tag is
// required and does not affect the sign, which comes from a minus after it, as in "O-500". The two
// long rows sit on either side of the 64-bit limit: the largest value is read, and one more gives
// nothing.
TEST(AnswerDecoding, Sums)
{
    struct Case {
        const char* item;
        std::optional<int64_t> expected;
    } cases[] = {
        { "P12345", 12345 },
        { "I0", 0 },
        { "O-500", -500 },
        { "P9223372036854775807", INT64_MAX },
        { "P9223372036854775808", std::nullopt },
        { "12345", std::nullopt }, // no tag: the 1 is not to be dropped as one
        { "-500", std::nullopt },
        { "P", std::nullopt },
        { "", std::nullopt },
        { "P12,5", std::nullopt },
        { "P 12", std::nullopt },
        { "P12.50", std::nullopt }, // hundredths come whole
    };
    for (const Case& c : cases)
        EXPECT_EQ(decodeAnswerSum(QString::fromUtf8(c.item)), c.expected) << c.item;
}

// Dates are day-month-year with a two-digit year counted from 2000, and the seconds of the time
// may be left out, which gives 0. Both parts must be valid for a result. The leap day checks the
// calendar as well as the format: 29-02-24 exists, 29-02-25 does not.
TEST(AnswerDecoding, DatesAndTimes)
{
    // Builds the expected value from numbers, so the expectation does not depend on parsing text.
    const auto at = [](int y, int mo, int d, int h, int mi, int s) { return QDateTime(QDate(y, mo, d), QTime(h, mi, s)); };
    struct Case {
        const char *date, *time;
        std::optional<QDateTime> expected;
    } cases[] = {
        { "17-12-26", "01:02:03", at(2026, 12, 17, 1, 2, 3) },
        { "29-02-24", "23:59", at(2024, 2, 29, 23, 59, 0) },
        { " 01-01-00 ", " 00:00:00 ", at(2000, 1, 1, 0, 0, 0) },
        { "29-02-25", "10:00:00", std::nullopt }, // no such day
        { "32-01-26", "10:00:00", std::nullopt },
        { "17-12-2026", "10:00:00", std::nullopt }, // the century would land in the middle
        { "17-12-2", "10:00:00", std::nullopt },
        { "", "", std::nullopt },
        { "17-12-26", "", std::nullopt },
        { "17-12-26", "24:00:00", std::nullopt },
        { "17-12-26", "10:00:0", std::nullopt },
        { "17/12/26", "10:00:00", std::nullopt },
    };
    // Date and time are both printed on a failure, as several rows share one of the two.
    for (const Case& c : cases)
        EXPECT_EQ(decodeAnswerDateTime(QString::fromUtf8(c.date), QString::fromUtf8(c.time)), c.expected)
            << c.date << ' ' << c.time;
}

} // namespace
} // namespace vmo::fiscal
