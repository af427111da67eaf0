// The functions called directly, the way the server calls them, over the shared case table and
// against independent oracles (std::chrono for the calendar, the case rows written in UTF-8).

#include "dbudf/tests/udf_cases.h"
#include "dbudf/tests/udf_module.h"

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cmath>
#include <limits>
#include <random>
#include <set>

using namespace vmo::dbudf::test;
using namespace std::chrono;

namespace {

UdfModule& udf()
{
    return UdfModule::instance();
}

// F must match the exported function's real signature, since the cast checks nothing. The lookup
// is an EXPECT because the ASSERT macros need a function returning void; a missing name is
// reported and the null pointer still goes back to the caller.
template <class F>
F entry(const char* name)
{
    void* p = udf().entryPoint(name);
    EXPECT_NE(p, nullptr) << name;
    return reinterpret_cast<F>(p);
}

ISC_TIMESTAMP stamp(sys_days d, unsigned ticks = 0)
{
    // Firebird counts dates in days from 17 November 1858, so 18 November 1858 is 1 and 1 January
    // 1970 is 40587. The ticks are ten-thousandths of a second since midnight.
    return {static_cast<ISC_DATE>((d - sys_days {1858y / November / 17}).count()), ticks};
}

class DbudfCases : public testing::TestWithParam<std::string_view> {};

// Runs once for each function name and picks that function's rows from the shared table, so a
// failure names the function at fault.
TEST_P(DbudfCases, AnswerTheirTable)
{
    int rows = 0;
    for (const auto& c : udfCases()) {
        if (c.function != GetParam())
            continue;
        ++rows;
        const CallOutcome out = udf().call(c.function, c.args);
        EXPECT_EQ(out.problem, "") << describe(c);
        EXPECT_TRUE(out.value == c.expected) << describe(c) << ", got " << describe(out.value);
    }
    // A function without rows would otherwise pass without having been called.
    EXPECT_GT(rows, 0) << "no cases for " << GetParam();
    // Results come from the server's allocator, so a count above zero means that a call left one
    // behind.
    EXPECT_EQ(liveServerAllocations(), 0u);
}

std::vector<std::string_view> functionNames()
{
    std::vector<std::string_view> names;
    for (const auto& s : udfSignatures())
        names.push_back(s.name);
    return names;
}

INSTANTIATE_TEST_SUITE_P(Function, DbudfCases, testing::ValuesIn(functionNames()),
    [](const auto& info) { return std::string(info.param); });

TEST(DbudfModule, ExportsEveryDeclaredFunction)
{
    EXPECT_EQ(udfSignatures().size(), 38u);
    for (const auto& s : udfSignatures())
        EXPECT_NE(udf().entryPoint(s.name), nullptr) << s.name;
}

// Day by day over two centuries and sampled over the whole range, every date part against
// std::chrono; the week number against its own definition: Sunday-based weeks belong to the
// year of their Wednesday and count from the week holding the year's first Wednesday.
TEST(DbudfDates, PartsAgreeWithTheCalendar)
{
    using Part = int (*)(const ISC_TIMESTAMP*);
    const auto fYear = entry<Part>("year"), fMonth = entry<Part>("month"), fDay = entry<Part>("day"),
               fDayOfYear = entry<Part>("dayofyear"), fDayOfWeek = entry<Part>("dayofweek"),
               fQuarter = entry<Part>("quarter"), fWeek = entry<Part>("weekofyear");
    auto check = [&](sys_days d) {
        const year_month_day ymd {d};
        // The time is the last tick of the day, 863999999, so a function that rounded the time up
        // would answer for the next day.
        const ISC_TIMESTAMP ts = stamp(d, 86399u * 10000u + 9999u);
        const int y = int(ymd.year()), m = int(unsigned(ymd.month()));
        const int yday = (d - sys_days {ymd.year() / January / 1}).count();
        const int wday = int(weekday {d}.c_encoding());
        // Sunday is 0 here, so the shift runs from three days forward on a Sunday to three days
        // back on a Saturday and stays within the same Sunday-based week.
        const sys_days wednesday = d + days {3 - wday};
        const year_month_day wymd {wednesday};
        // Friday, 1 January 2021 has its Wednesday on 30 December 2020, which is 364 days after 1
        // January 2020. 364 / 7 + 1 makes it week 53, counted in 2020.
        const int week = (wednesday - sys_days {wymd.year() / January / 1}).count() / 7 + 1;
        ASSERT_EQ(fYear(&ts), y) << y << "-" << m;
        ASSERT_EQ(fMonth(&ts), m);
        ASSERT_EQ(fDay(&ts), int(unsigned(ymd.day())));
        ASSERT_EQ(fDayOfYear(&ts), yday + 1);
        ASSERT_EQ(fDayOfWeek(&ts), wday + 1);
        ASSERT_EQ(fQuarter(&ts), (m - 1) / 3 + 1);
        if (int(wymd.year()) >= 1 && int(wymd.year()) <= 9999) {
            ASSERT_EQ(fWeek(&ts), week) << y << "-" << m << "-" << unsigned(ymd.day());
        }
    };
    for (sys_days d = sys_days {1890y / 1 / 1}; d <= sys_days {2110y / 12 / 31}; d += days {1})
        check(d);
    // A step of 97 days is 13 weeks and 6 days, so the samples move through all the weekdays
    // instead of staying on one.
    for (sys_days d = sys_days {1y / 1 / 1}; d <= sys_days {9999y / 12 / 31}; d += days {97})
        check(d);
    // The stepping need not land on the last valid day, so it is checked by itself.
    check(sys_days {9999y / 12 / 31});
}

// Month arithmetic is calendar arithmetic on year and month with the day clamped to the
// month's length; the time of day stays.
TEST(DbudfDates, AddMonthAndAddYearClampTheDay)
{
    using Add = ISC_TIMESTAMP* (*)(const ISC_TIMESTAMP*, const int*);
    const auto fAddMonth = entry<Add>("addmonth"), fAddYear = entry<Add>("addyear");
    // Adding to a year_month carries over the year and never touches the day, which is clamped
    // afterwards: 31 January 2001 plus one month gives 28 February 2001.
    auto expected = [](year_month_day from, months n) {
        const year_month target = from.year() / from.month() + n;
        const day last = (target / std::chrono::last).day();
        return sys_days {target / std::min(from.day(), last)};
    };
    const unsigned ticks = (13 * 3600 + 14 * 60 + 15) * 10000u;
    for (sys_days d = sys_days {1901y / 1 / 1}; d <= sys_days {2099y / 12 / 31}; d += days {11}) {
        const ISC_TIMESTAMP ts = stamp(d, ticks);
        // Forty months either way cross at least three year ends, so negative counts and the carry
        // into the year are both covered.
        for (int n = -40; n <= 40; ++n) {
            ISC_TIMESTAMP* r = fAddMonth(&ts, &n);
            ASSERT_NE(r, nullptr);
            const ISC_TIMESTAMP want = stamp(expected(year_month_day {d}, months {n}), ticks);
            ASSERT_EQ(r->timestamp_date, want.timestamp_date) << "addmonth of day " << ts.timestamp_date << " and " << n;
            ASSERT_EQ(r->timestamp_time, want.timestamp_time);
            // Each result is freed before the next call; freeResult has to confirm it.
            ASSERT_TRUE(freeResult(r));
        }
        for (int n = -3; n <= 3; ++n) {
            ISC_TIMESTAMP* r = fAddYear(&ts, &n);
            ASSERT_NE(r, nullptr);
            // A year counts as twelve months, so the same clamp applies: 29 February 2004 plus one
            // year is 28 February 2005.
            ASSERT_EQ(r->timestamp_date, stamp(expected(year_month_day {d}, months {12 * n})).timestamp_date);
            ASSERT_TRUE(freeResult(r));
        }
    }
}

TEST(DbudfDates, AgesAgreeWithTheCalendar)
{
    using Age = int (*)(const ISC_TIMESTAMP*, const ISC_TIMESTAMP*);
    const auto fDays = entry<Age>("ageindays"), fMonths = entry<Age>("ageinmonths"), fWeeks = entry<Age>("ageinweeks");
    // The fixed seed makes a failing pair come up again on the next run.
    std::mt19937 random(20240131);
    std::uniform_int_distribution<int> dayIn(0, 200 * 366);
    const sys_days origin {1900y / 1 / 1};
    for (int i = 0; i < 20000; ++i) {
        // The two dates are drawn independently, so b is often before a and negative ages are
        // tested as well.
        const sys_days a = origin + days {dayIn(random)}, b = origin + days {dayIn(random)};
        // The times lie near the start and at the very end of their days. Ages count whole dates,
        // so neither may change an answer.
        const ISC_TIMESTAMP ta = stamp(a, 500), tb = stamp(b, 864000000u - 1);
        const year_month_day ya {a}, yb {b};
        // Only month borders count, not full months: 31 January to 1 February is 1, while 1
        // January to 31 January is 0.
        const int months = (int(yb.year()) - int(ya.year())) * 12 + int(unsigned(yb.month())) - int(unsigned(ya.month()));
        // The Saturday before each date's week.
        const sys_days sa = a - days {weekday {a}.c_encoding() + 1}, sb = b - days {weekday {b}.c_encoding() + 1};
        ASSERT_EQ(fDays(&ta, &tb), (b - a).count());
        ASSERT_EQ(fMonths(&ta, &tb), months);
        // Both helper dates are Saturdays, so the division is exact for negative differences too.
        // From a Saturday to the next day the helpers are 7 days apart, which makes one week.
        ASSERT_EQ(fWeeks(&ta, &tb), (sb - sa).count() / 7);
    }
}

TEST(DbudfDates, LeapYearsFollowTheGregorianRule)
{
    const auto fLeap = entry<int (*)(const int*)>("isleapyear");
    for (int y = -10; y <= 10010; ++y) {
        // The range is part of the rule: 0 and 10000 are divisible by 400 but must still answer 0.
        // The range tests come first, so std::chrono is asked only about years 1 to 9999.
        const bool leap = y >= 1 && y <= 9999 && year {y}.is_leap();
        ASSERT_EQ(fLeap(&y), leap ? 1 : 0) << y;
    }
    for (int y : {INT_MIN, INT_MAX})
        EXPECT_EQ(fLeap(&y), 0);
}

// Outside the server's range, or with a time of day past midnight, a timestamp is not read.
TEST(DbudfDates, TimestampsOutsideTheRangeAnswerNothing)
{
    // The first two lie one day outside either end of the range. The last two have a valid date,
    // but 864000000 ticks is a full 24 hours, one past the last tick of a day.
    const ISC_TIMESTAMP bad[] = {
        {stamp(sys_days {1y / 1 / 1}).timestamp_date - 1, 0},
        {stamp(sys_days {9999y / 12 / 31}).timestamp_date + 1, 0},
        {INT_MIN, 0},
        {INT_MAX, 0},
        {0, 864000000u},
        {0, UINT_MAX},
    };
    const int one = 1;
    for (const auto& ts : bad) {
        EXPECT_EQ(entry<int (*)(const ISC_TIMESTAMP*)>("year")(&ts), 0);
        EXPECT_EQ(entry<int (*)(const ISC_TIMESTAMP*)>("weekofyear")(&ts), 0);
        // A function returning a timestamp answers with a null pointer, which stands for SQL NULL;
        // those returning integers answer 0.
        EXPECT_EQ(entry<ISC_TIMESTAMP* (*)(const ISC_TIMESTAMP*, const int*)>("addmonth")(&ts, &one), nullptr);
        EXPECT_EQ(entry<int (*)(const ISC_TIMESTAMP*, const ISC_TIMESTAMP*)>("ageindays")(&ts, &ts), 0);
        EXPECT_EQ(entry<int (*)(const ISC_TIMESTAMP*, const ISC_TIMESTAMP*)>("ageinweeks")(&ts, &ts), 0);
    }
}

// No double function answers NaN, whatever it is given.
TEST(DbudfNumbers, NeverAnswerNaN)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double specials[] = {0.0, -0.0, 1e-310, -1e-310, 0.5, -0.5, 2.345, -2.345, 1e15, -1e15, 1e300, -1e300,
        std::numeric_limits<double>::max(), std::numeric_limits<double>::lowest(), inf, -inf,
        std::numeric_limits<double>::quiet_NaN()};
    using One = double (*)(const double*);
    const auto fRound = entry<double (*)(const double*, const double*)>("roundfloat");
    for (const char* name : {"doubleabs", "doubleplus", "doublesqr", "doublesqrt"}) {
        const auto f = entry<One>(name);
        for (double x : specials)
            EXPECT_FALSE(std::isnan(f(&x))) << name << "(" << x << ")";
    }
    for (double x : specials) {
        for (double d : specials)
            EXPECT_FALSE(std::isnan(fRound(&x, &d))) << "roundfloat(" << x << ", " << d << ")";
        // The digit counts run past 308, the largest decimal exponent of a double. A power of ten
        // beyond it is infinite, and zero times infinity would be NaN.
        for (double d = -20; d <= 400; d += 1)
            EXPECT_FALSE(std::isnan(fRound(&x, &d))) << "roundfloat(" << x << ", " << d << ")";
    }
}

// The case rows, written here in UTF-8 and converted with an independent table.
TEST(DbudfText, CaseRowsMapEveryByte)
{
    const std::string lower = utf8ToCp1251("qwertyuiopasdfghjklzxcvbnmйцукенгшщзхъфывапролджэячсмитьбюё");
    const std::string upper = utf8ToCp1251("QWERTYUIOPASDFGHJKLZXCVBNMЙЦУКЕНГШЩЗХЪФЫВАПРОЛДЖЭЯЧСМИТЬБЮЁ");
    // The rows are paired by position, so an index found in one is used in the other; they must
    // have equal length.
    ASSERT_EQ(lower.size(), upper.size());
    const auto fUpper = entry<char* (*)(char*)>("rupper"), fLower = entry<char* (*)(char*)>("rlower");
    // Byte 0 is left out because it ends the text.
    for (int b = 1; b < 256; ++b) {
        const char c = static_cast<char>(b);
        const auto li = lower.find(c), ui = upper.find(c);
        char up[2] = {c, 0}, down[2] = {c, 0};
        // The conversion works in place, so the pointer returned must be the buffer passed in.
        ASSERT_EQ(fUpper(up), up);
        ASSERT_EQ(fLower(down), down);
        EXPECT_EQ(up[0], li == std::string::npos ? c : upper[li]) << "rupper of byte " << b;
        EXPECT_EQ(down[0], ui == std::string::npos ? c : lower[ui]) << "rlower of byte " << b;
    }
}

// Scheme n is the n-th combination of the seven fields, enumerated depth-first.
TEST(DbudfSchemes, FollowTheDepthFirstEnumeration)
{
    const char* fields[] = {"COSTPRICE", "SALEPRICE", "BARCODE", "IDCOLOR", "USEBYDATE", "PARAM1", "PARAM2"};
    std::vector<std::vector<int>> schemes;
    std::vector<int> prefix;
    // A combination is stored before it is extended, so the order is {0}, {0,1} and so on up to
    // all seven fields, then {0,1,2,3,4,6} at index 7. The lambda receives itself as an argument
    // because it cannot call itself by name.
    auto enumerate = [&](auto&& self, int from) -> void {
        for (int i = from; i < 7; ++i) {
            prefix.push_back(i);
            schemes.push_back(prefix);
            self(self, i + 1);
            prefix.pop_back();
        }
    };
    enumerate(enumerate, 0);
    // Seven fields have 2^7 - 1 = 127 combinations that are not empty. The 64 that contain field 0
    // fill indexes 0 to 63, so {1} follows at 64.
    ASSERT_EQ(schemes.size(), 127u);
    EXPECT_EQ(schemes[7], (std::vector<int> {0, 1, 2, 3, 4, 6}));
    EXPECT_EQ(schemes[63], (std::vector<int> {0, 6}));
    EXPECT_EQ(schemes[64], (std::vector<int> {1}));

    const auto fIn = entry<int (*)(const char*, const int*)>("check_inscheme");
    std::set<int> masks;
    // Scheme numbers start at 1, the vector at 0. Scheme 8 is {0,1,2,3,4,6}, whose mask is 1 + 2 +
    // 4 + 8 + 16 + 64 = 95.
    for (int n = 1; n <= 127; ++n) {
        int mask = 0;
        for (int f = 0; f < 7; ++f)
            mask |= fIn(fields[f], &n) << f;
        int want = 0;
        for (int f : schemes[n - 1])
            want |= 1 << f;
        EXPECT_EQ(mask, want) << "scheme " << n;
        masks.insert(mask);
        // The scheme text is the names joined by "-": two neighbours appear with the dash.
        const auto& s = schemes[n - 1];
        if (s.size() >= 2) {
            const std::string pair = std::string(fields[s[0]]) + "-" + fields[s[1]];
            EXPECT_EQ(fIn(pair.c_str(), &n), 1) << pair << " in scheme " << n;
        }
    }
    // As many different masks as schemes means that no two schemes answer alike.
    EXPECT_EQ(masks.size(), 127u);
}

} // namespace
