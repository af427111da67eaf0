/*
 * Builds the list of expected results that the function tests run through. Six static functions,
 * one per subject, fill a shared Table by chaining calls: fn names the function under test, and
 * the row and direct calls after it append cases under that name until the next fn. udfCases runs
 * the six once, in a fixed order, and hands out the same vector on later calls. describe turns a
 * case into one line for test messages.
 */
#include "dbudf/tests/udf_cases.h"

#include <climits>
#include <cmath>
#include <limits>

namespace vmo::dbudf::test {

namespace {

// Appends whole pieces until the text is long enough, then cuts the surplus: 298 characters of a
// ten-letter piece take 30 pieces, and the last two letters go. The piece must not be empty, or a
// nonzero length would never be reached.
std::string repeat(std::string_view piece, std::size_t length)
{
    std::string s;
    while (s.size() < length)
        s += piece;
    s.resize(length);
    return s;
}

// Collects cases under a current function name. Each method returns the table itself, which is
// what lets the rows be chained.
struct Table {
    std::vector<UdfCase> cases;
    std::string function;

    Table& fn(std::string name)
    {
        function = std::move(name);
        return *this;
    }
    Table& row(std::vector<Value> args, Value expected)
    {
        // The name is copied, not moved, because the following rows use it too. The last field is
        // directOnly, false here and true in direct.
        cases.push_back({function, std::move(args), std::move(expected), false});
        return *this;
    }
    Table& direct(std::vector<Value> args, Value expected)
    {
        cases.push_back({function, std::move(args), std::move(expected), true});
        return *this;
    }
};

void datePartCases(Table& t)
{
    t.fn("year")
        .row({Ts(2024, 3, 5, 10, 11, 12, 3456)}, Int(2024))
        .row({Ts(1, 1, 1)}, Int(1))
        .row({Ts(9999, 12, 31, 23, 59, 59, 9999)}, Int(9999))
        .row({Null()}, Int(0));
    t.fn("month").row({Ts(2024, 12, 31)}, Int(12)).row({Ts(2024, 1, 1)}, Int(1)).row({Null()}, Int(0));
    t.fn("day").row({Ts(2024, 2, 29, 23, 59, 59)}, Int(29)).row({Ts(2023, 1, 1)}, Int(1)).row({Null()}, Int(0));
    t.fn("dayofmonth").row({Ts(2024, 2, 29)}, Int(29)).row({Ts(2023, 12, 31)}, Int(31)).row({Null()}, Int(0));
    t.fn("dayofyear")
        .row({Ts(2024, 1, 1)}, Int(1))
        .row({Ts(2024, 12, 31)}, Int(366))
        .row({Ts(2023, 12, 31)}, Int(365))
        .row({Null()}, Int(0));
    // Days run from Sunday as 1 to Saturday as 7, so the Monday 1 January 2024 is 2.
    t.fn("dayofweek")
        .row({Ts(2024, 1, 7)}, Int(1)) // a Sunday
        .row({Ts(2024, 1, 6)}, Int(7))
        .row({Ts(2024, 1, 1)}, Int(2))
        .row({Null()}, Int(0));
    t.fn("quarter")
        .row({Ts(2024, 10, 1)}, Int(4))
        .row({Ts(2024, 1, 1)}, Int(1))
        .row({Ts(2024, 3, 31, 23, 59, 59)}, Int(1))
        .row({Ts(2024, 4, 1)}, Int(2))
        .row({Ts(2024, 9, 30)}, Int(3))
        .row({Null()}, Int(0));
    // Weeks run from Sunday to Saturday and belong to the year that holds their Wednesday. For 15
    // June 2024 the Wednesday is 12 June, day 164; the first Wednesday is day 3, and (164 - 3) / 7
    // + 1 gives week 24.
    t.fn("weekofyear")
        .row({Ts(2024, 1, 1)}, Int(1))
        .row({Ts(2024, 1, 7)}, Int(2))
        .row({Ts(2023, 1, 1)}, Int(1))
        .row({Ts(2022, 1, 1)}, Int(52)) // a Saturday: the last week of 2021
        .row({Ts(2021, 1, 1)}, Int(53)) // a Friday after a leap year
        .row({Ts(2024, 12, 31)}, Int(1)) // its Wednesday is in 2025
        .row({Ts(2020, 12, 31)}, Int(53))
        .row({Ts(2024, 6, 15)}, Int(24))
        .row({Null()}, Int(0));
    // Years outside 1 to 9999 count as not leap, even where the four-year rule would fit, as with
    // 0, -4 and 10000. 1900 and 2000 tell the century rule from the 400-year rule.
    t.fn("isleapyear")
        .row({Int(2024)}, Int(1))
        .row({Int(2023)}, Int(0))
        .row({Int(1900)}, Int(0))
        .row({Int(2000)}, Int(1))
        .row({Int(4)}, Int(1))
        .row({Int(1)}, Int(0))
        .row({Int(9996)}, Int(1))
        .row({Int(0)}, Int(0))
        .row({Int(-4)}, Int(0))
        .row({Int(10000)}, Int(0))
        .row({Int(INT_MIN)}, Int(0))
        .row({Null()}, Int(0));
}

void dateArithmeticCases(Table& t)
{
    // The day is cut to the length of the target month, and only there: 29 February 2020 plus 13
    // months stays on the 29th, although February 2021 lies on the way. Whole seconds survive, but
    // the fraction 1234 in the first row is expected to be dropped. The INT_MAX and INT_MIN rows
    // need month arithmetic that does not overflow.
    t.fn("addmonth")
        .row({Ts(2024, 1, 31, 10, 20, 30, 1234), Int(1)}, Ts(2024, 2, 29, 10, 20, 30))
        .row({Ts(2023, 3, 31), Int(-1)}, Ts(2023, 2, 28))
        .row({Ts(2023, 11, 15), Int(3)}, Ts(2024, 2, 15))
        .row({Ts(2024, 2, 15), Int(-14)}, Ts(2022, 12, 15))
        .row({Ts(2024, 5, 31), Int(1)}, Ts(2024, 6, 30))
        .row({Ts(2020, 2, 29), Int(13)}, Ts(2021, 3, 29))
        .row({Ts(2023, 1, 15), Int(0)}, Ts(2023, 1, 15))
        .row({Ts(2023, 1, 15), Int(-12)}, Ts(2022, 1, 15))
        .row({Ts(2023, 12, 31), Int(12)}, Ts(2024, 12, 31))
        .row({Ts(2023, 1, 31), Int(-1)}, Ts(2022, 12, 31))
        .row({Ts(9999, 11, 30), Int(1)}, Ts(9999, 12, 30))
        .row({Ts(9999, 12, 1), Int(1)}, Null()) // past the server's range
        .row({Ts(1, 1, 1), Int(-1)}, Null())
        .row({Ts(2024, 1, 1), Int(INT_MAX)}, Null())
        .row({Ts(2024, 1, 1), Int(INT_MIN)}, Null())
        .row({Null(), Int(1)}, Null())
        .row({Ts(2024, 1, 1), Null()}, Null());
    // The year must stay within 1 to 9999: 2023 - 2022 = 1 is the last one accepted below and 2023
    // + 7976 = 9999 above, and one step further gives NULL. 29 February falls back to the 28th
    // unless the target year is leap too.
    t.fn("addyear")
        .row({Ts(2024, 2, 29, 23, 59, 59), Int(1)}, Ts(2025, 2, 28, 23, 59, 59))
        .row({Ts(2024, 2, 29), Int(4)}, Ts(2028, 2, 29))
        .row({Ts(2023, 6, 15), Int(-2022)}, Ts(1, 6, 15))
        .row({Ts(2023, 6, 15), Int(-2023)}, Null())
        .row({Ts(2023, 6, 15), Int(7976)}, Ts(9999, 6, 15))
        .row({Ts(2023, 6, 15), Int(7977)}, Null())
        .row({Ts(2023, 6, 15), Int(INT_MAX)}, Null())
        .row({Null(), Int(1)}, Null());
    // The result is the second date minus the first, so it is negative when the first is later.
    // The -29 crosses a leap February, and 3652058 spans the whole range of dates.
    t.fn("ageindays")
        .row({Ts(2024, 1, 1, 23), Ts(2024, 1, 2, 1)}, Int(1)) // times do not count
        .row({Ts(2024, 3, 1), Ts(2024, 2, 1)}, Int(-29))
        .row({Ts(1, 1, 1), Ts(9999, 12, 31)}, Int(3652058))
        .row({Null(), Ts(2024, 1, 1)}, Int(0));
    // Only year and month count, not the day: 31 January to 1 February is one month, while 5 May
    // to 30 May is none.
    t.fn("ageinmonths")
        .row({Ts(2024, 1, 31), Ts(2024, 2, 1)}, Int(1))
        .row({Ts(2024, 2, 1), Ts(2023, 1, 31)}, Int(-13))
        .row({Ts(2020, 5, 5), Ts(2020, 5, 30)}, Int(0))
        .row({Ts(2024, 1, 1), Null()}, Int(0));
    // Counts the Sundays passed, not full spans of seven days. From Monday 1 January to Friday 1
    // March 2024 there are eight, 7 January to 25 February.
    t.fn("ageinweeks")
        .row({Ts(2024, 1, 6), Ts(2024, 1, 7)}, Int(1)) // Saturday to Sunday: a new week
        .row({Ts(2024, 1, 7), Ts(2024, 1, 13)}, Int(0)) // Sunday to Saturday: the same week
        .row({Ts(2024, 1, 1), Ts(2024, 3, 1)}, Int(8))
        .row({Ts(2024, 3, 1), Ts(2024, 1, 1)}, Int(-8))
        .row({Null(), Null()}, Int(0));
}

void numberCases(Table& t)
{
    // NaN is expected to come back as 0 from the functions that are given it as their value.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    t.fn("doubleabs").row({Real(-2.5)}, Real(2.5)).row({Real(0)}, Real(0)).row({Null()}, Real(0)).direct({Real(nan)}, Real(0));
    // Negative input becomes 0 and the rest passes through unchanged.
    t.fn("doubleplus").row({Real(-1)}, Real(0)).row({Real(3.5)}, Real(3.5)).row({Null()}, Real(0)).direct({Real(nan)}, Real(0));
    t.fn("doublesqr").row({Real(3)}, Real(9)).row({Real(-1.5)}, Real(2.25)).row({Null()}, Real(0));
    t.fn("doublesqrt")
        .row({Real(2.25)}, Real(1.5))
        .row({Real(2)}, Real(std::sqrt(2.0)))
        .row({Real(0)}, Real(0))
        .row({Real(-1)}, Real(0)) // no NaN: the server would refuse it
        .row({Null()}, Real(0))
        .direct({Real(nan)}, Real(0));
    // INT_MIN has no positive counterpart in an int, so its absolute value is expected to stop at
    // INT_MAX.
    t.fn("integerabs")
        .row({Int(-5)}, Int(5))
        .row({Int(7)}, Int(7))
        .row({Int(INT_MIN)}, Int(INT_MAX))
        .row({Int(INT_MAX)}, Int(INT_MAX))
        .row({Null()}, Int(0));
    // Cuts towards zero, and values beyond an int stop at its limits. 2147483647.9 still fits once
    // its fraction is gone; 1e300 does not.
    t.fn("truncate")
        .row({Real(2.9)}, Int(2))
        .row({Real(-2.9)}, Int(-2))
        .row({Real(2147483647.9)}, Int(INT_MAX))
        .row({Real(-2147483648.5)}, Int(INT_MIN))
        .row({Real(1e300)}, Int(INT_MAX))
        .row({Real(-1e300)}, Int(INT_MIN))
        .row({Null()}, Int(0))
        .direct({Real(nan)}, Int(0));
    // Halves round away from zero, and the second argument is a power of ten: 10^2.5 is 316.2, cut
    // to 316, and 2.345 * 316 = 741.02 rounds to 741. A NULL or NaN power acts as 0, so 2.345
    // gives 2. With 400 the factor is too large for a double, and the value must come back as it
    // was.
    t.fn("roundfloat")
        .row({Real(2.345), Real(2)}, Real(2.35))
        .row({Real(-2.345), Real(2)}, Real(-2.35))
        .row({Real(1.005), Real(2)}, Real(1.01)) // 100.49999999999999 before the bias
        .row({Real(2.5), Real(0)}, Real(3))
        .row({Real(-2.5), Real(0)}, Real(-3))
        .row({Real(2.345), Real(2.5)}, Real(741.0 / 316)) // the factor is cut to 316
        .row({Real(1234.5678), Real(-1)}, Real(1235)) // a factor below one rounds to whole numbers
        .row({Real(1e300), Real(2)}, Real(1e300))
        .row({Real(0.125), Real(400)}, Real(0.125))
        .row({Real(2.345), Null()}, Real(2))
        .row({Null(), Real(2)}, Real(0))
        .direct({Real(nan), Real(2)}, Real(0))
        .direct({Real(2.345), Real(nan)}, Real(2));
}

void textCases(Table& t)
{
    // Offsets used below, from zero: "one" starts at 0, the comma is 3, the space 4, "two" starts
    // at 5, "three" at 9, and 14 is the end.
    const std::string words = "one, two;three";
    // What a result wider than any declaration (CSTRING(32767)) comes back as.
    const Value refused = Bytes(std::string(32768, '#'));
    // 300 characters in all, two of them leading blanks, to pass the 255-character reading limit
    // with something to trim.
    const std::string long300 = "  " + repeat("abcdefghij", 298);
    // The low byte is a CP1251 code: 200 is 0xC8, and -1 ends in 0xFF, the last letter of that
    // table. Code 0 is the terminator itself, so the text is empty rather than NULL.
    t.fn("character")
        .row({Int(65)}, Text("A"))
        .row({Int(200)}, Text("И"))
        .row({Int(0x1C1)}, Text("Б")) // the low byte counts
        .row({Int(-1)}, Text("я"))
        .row({Int(0)}, Text(""))
        .row({Null()}, Null());
    t.fn("crlf").row({}, Text("\r\n"));
    // Three Cyrillic letters must count as 3, though they take six bytes in UTF-8. The length is
    // not held to 255, as the 32768 row shows.
    t.fn("stringlength")
        .row({Text("абв")}, Int(3))
        .row({Text("")}, Int(0))
        .row({Null()}, Int(0))
        .direct({Bytes(std::string(32768, 'x'))}, Int(32768));
    // The limit applies before the trimming: the first 255 characters of long300 lose their two
    // blanks, which leaves 253. In the unterminated row the function has to stop at 255 by itself,
    // as there is no terminator to find.
    t.fn("alltrim")
        .row({Text(" \t\r\n x y \n")}, Text("x y"))
        .row({Text("   ")}, Text(""))
        .row({Text("Привет")}, Text("Привет"))
        .row({Null()}, Null())
        .direct({Bytes(long300)}, Bytes(long300.substr(2, 253)))
        .direct({Unterminated(std::string(300, 'a'))}, Bytes(std::string(255, 'a')));
    // Positions count from zero, and -1 means not found, also for an empty or NULL search text.
    // Case matters, so the capital at position 1 is passed over for the small letter at 3. Only
    // 255 characters are searched: the "b" at position 255 is just out of reach.
    t.fn("substr")
        .row({Text("b"), Text("abc")}, Int(1))
        .row({Text("x"), Text("abc")}, Int(-1))
        .row({Text(""), Text("abc")}, Int(-1))
        .row({Text("abc"), Text("abc")}, Int(0))
        .row({Text("abcd"), Text("abc")}, Int(-1))
        .row({Text("ё"), Text("еЁжё")}, Int(3))
        .row({Null(), Text("abc")}, Int(-1))
        .direct({Text("b"), Unterminated(std::string(300, 'a'))}, Int(-1))
        .direct({Text("b"), Bytes(std::string(255, 'a') + "b")}, Int(-1));
    // The start counts from one. A start below one is raised to one without shortening the count,
    // so -5 with 2 still gives "he". Adding INT_MAX to INT_MAX must not overflow. In the last row,
    // position 40000 is the final "x", and the count of 5 is cut to the three characters left.
    t.fn("copysubstr")
        .row({Text("hello"), Int(2), Int(3)}, Text("ell"))
        .row({Text("hello"), Int(0), Int(2)}, Text("he"))
        .row({Text("hello"), Int(-5), Int(2)}, Text("he"))
        .row({Text("hello"), Int(4), Int(10)}, Text("lo"))
        .row({Text("hello"), Int(5), Int(1)}, Text("o"))
        .row({Text("hello"), Int(6), Int(1)}, Text(""))
        .row({Text("hello"), Int(2), Int(0)}, Text(""))
        .row({Text("hello"), Int(2), Int(-1)}, Text(""))
        .row({Text("hello"), Int(INT_MAX), Int(INT_MAX)}, Text(""))
        .row({Text("Привет"), Int(1), Int(3)}, Text("При"))
        .row({Null(), Int(1), Int(1)}, Null())
        .row({Text("hello"), Null(), Int(1)}, Null())
        .direct({Bytes(std::string(40000, 'x') + "yz"), Int(40000), Int(5)}, Text("xyz"));
    // The text is scanned once from left to right, and an empty search text changes nothing. 32767
    // is the longest result allowed: 16384 letters doubled make 32768, one too many. The next row
    // would need 65536 characters, a length that wraps to 0 in 16 bits.
    t.fn("replacestr_it")
        .row({Text("abcabc"), Text("b"), Text("XYZ")}, Text("aXYZcaXYZc"))
        .row({Text("aaa"), Text("aa"), Text("b")}, Text("ba")) // no overlaps
        .row({Text("aaaa"), Text("a"), Text("aa")}, Text("aaaaaaaa")) // no rescanning
        .row({Text("abc"), Text(""), Text("x")}, Text("abc"))
        .row({Text("abc"), Text("abc"), Text("")}, Text(""))
        .row({Text("Abc"), Text("a"), Text("x")}, Text("Abc"))
        .row({Text("привет мир"), Text("мир"), Text("свет")}, Text("привет свет"))
        .row({Null(), Text("a"), Text("b")}, Null())
        .row({Text("abc"), Null(), Text("b")}, Null())
        // Up to the widest declaration, then a text no declaration holds, which the engine refuses.
        .direct({Bytes(std::string(32767, 'a')), Text("a"), Text("b")}, Bytes(std::string(32767, 'b')))
        .direct({Bytes(std::string(16384, 'a')), Text("a"), Text("bb")}, refused)
        .direct({Bytes(std::string(32768, 'a')), Text("a"), Text("bb")}, refused)
        .direct({Bytes(std::string(1024, 'a')), Text("a"), Text(std::string(255, 'b'))}, refused);
    // The start counts from zero and negative starts act as 0. Characters outside words are
    // skipped first, so offsets 3 and 4 both reach "two", while a start inside a word returns its
    // rest, as in "ne". From 250 the 255-character limit leaves five letters.
    t.fn("findword")
        .row({Text(words), Int(0)}, Text("one"))
        .row({Text(words), Int(4)}, Text("two"))
        .row({Text(words), Int(3)}, Text("two"))
        .row({Text(words), Int(1)}, Text("ne"))
        .row({Text(words), Int(9)}, Text("three"))
        .row({Text(words), Int(14)}, Text(""))
        .row({Text(words), Int(INT_MAX)}, Text(""))
        .row({Text(words), Int(-5)}, Text("one"))
        .row({Text("...;"), Int(0)}, Text(""))
        .row({Text("абв xyz"), Int(0)}, Text("xyz")) // only ASCII letters and digits make words
        .row({Null(), Int(0)}, Null())
        .direct({Unterminated(std::string(300, 'a')), Int(250)}, Bytes(std::string(5, 'a')));
    // Words count from one, and a number without a word gives an empty text, not NULL. The
    // underscore separates words. In the last row the 255th character is the space, so "bcd" lies
    // beyond the limit.
    t.fn("findnthword")
        .row({Text(words), Int(1)}, Text("one"))
        .row({Text(words), Int(2)}, Text("two"))
        .row({Text(words), Int(3)}, Text("three"))
        .row({Text(words), Int(4)}, Text(""))
        .row({Text(words), Int(0)}, Text(""))
        .row({Text(words), Int(-1)}, Text(""))
        .row({Text(words), Int(INT_MAX)}, Text(""))
        .row({Text("a1_b2"), Int(2)}, Text("b2"))
        .row({Null(), Int(1)}, Null())
        .direct({Unterminated(std::string(254, 'a') + " bcd"), Int(2)}, Text(""));
    // ASCII and Russian letters change case, including the one outside the main alphabet block;
    // the four Ukrainian letters stay as they are. rlower below mirrors this.
    t.fn("rupper")
        .row({Text("ёжик qwe іїєґ")}, Text("ЁЖИК QWE іїєґ"))
        .row({Text("abc123 Я")}, Text("ABC123 Я"))
        .row({Text("")}, Text(""))
        .row({Null()}, Null());
    t.fn("rlower")
        .row({Text("ЁЖИК QWE ІЇЄҐ")}, Text("ёжик qwe ІЇЄҐ"))
        .row({Text("ABC123 я")}, Text("abc123 я"))
        .row({Null()}, Null());
}

void blobCases(Table& t)
{
    const std::string text1000 = "  " + repeat("abcdefghij", 998);
    // What is left of the first 255 characters once the two leading blanks are gone: 253. The
    // result must not depend on how the BLOB is cut into segments, so several sizes share it.
    const Value first255Trimmed = Bytes(text1000.substr(2, 253));
    // In the "ab " row the first 255 characters are exactly 85 pieces, and trimming the last blank
    // leaves 254. Segments of 7 bytes split the pieces at changing places.
    t.fn("blobaspchar")
        .row({Blob("  hello blob \r\n")}, Text("hello blob"))
        .row({Blob(utf8ToCp1251("  Привет  "))}, Text("Привет"))
        .row({Blob(text1000)}, first255Trimmed)
        .row({Blob(text1000, 1)}, first255Trimmed)
        .row({Blob(text1000, 254)}, first255Trimmed)
        .row({Blob(text1000, 500)}, first255Trimmed)
        .row({Blob(repeat("ab ", 270), 7)}, Bytes(repeat("ab ", 270).substr(0, 254)))
        .row({Blob("   ")}, Text(""))
        .row({Blob("")}, Null()) // total length 0
        .row({Null()}, Null());  // no handle
    // A callback that reports success but delivers no bytes. The function has to give up with an
    // empty text instead of asking forever.
    Value stalled = Blob("abc");
    stalled.stalls = true;
    t.direct({stalled}, Text(""));
}

void schemeCases(Table& t)
{
    // The result is 1 when the name occurs in the text belonging to the scheme number, otherwise
    // 0. Schemes 0 and 128 contain no names, yet the empty name is still found in scheme 0.
    t.fn("check_inscheme")
        .row({Text("BARCODE"), Int(3)}, Int(1))
        .row({Text("BARCODE"), Int(2)}, Int(0))
        .row({Text("PARAM2"), Int(127)}, Int(1))
        .row({Text("PARAM2"), Int(8)}, Int(1))
        .row({Text("PARAM1"), Int(8)}, Int(0))
        .row({Text("COSTPRICE"), Int(65)}, Int(0))
        .row({Text("SALEPRICE"), Int(65)}, Int(1))
        .row({Text("BARCODE"), Int(0)}, Int(0))
        .row({Text("BARCODE"), Int(128)}, Int(0))
        .row({Text("barcode"), Int(3)}, Int(0)) // case counts
        .row({Text("PRICE"), Int(1)}, Int(1))   // a substring search
        .row({Text(""), Int(0)}, Int(1))        // the empty name occurs everywhere
        .row({Null(), Int(3)}, Int(1))          // NULL reads as the empty name
        .row({Text("BARCODE"), Null()}, Int(0));
    // The result is 0 only when the scheme includes the field and the two values differ. Two NULLs
    // are equal, and a NULL differs from a value.
    t.fn("check_integer")
        .row({Text("PARAM1"), Int(1), Int(5), Int(6)}, Int(1)) // not in the scheme
        .row({Text("COSTPRICE"), Int(1), Int(5), Int(6)}, Int(0))
        .row({Text("COSTPRICE"), Int(1), Int(5), Int(5)}, Int(1))
        .row({Text("COSTPRICE"), Int(1), Null(), Null()}, Int(1))
        .row({Text("COSTPRICE"), Int(1), Int(5), Null()}, Int(0));
    // BARCODE is not in scheme 2, so 1 and 2 pass as no difference. NULL must not be taken for 0.
    t.fn("check_numeric")
        .row({Text("SALEPRICE"), Int(2), Real(1.5), Real(1.5)}, Int(1))
        .row({Text("SALEPRICE"), Int(2), Real(1.5), Real(1.25)}, Int(0))
        .row({Text("BARCODE"), Int(2), Real(1), Real(2)}, Int(1))
        .row({Text("SALEPRICE"), Int(2), Null(), Real(0)}, Int(0));
    // Both texts are 258 characters long and differ only after the 255th.
    const std::string a300 = std::string(255, 'a') + "xyz";
    const std::string b300 = std::string(255, 'a') + "qrs";
    // Blanks at the ends are trimmed before comparing, but case counts. A NULL differs from an
    // empty text, unlike the NULL name in check_inscheme.
    t.fn("check_string")
        .row({Text("BARCODE"), Int(3), Text(" abc \t"), Text("abc")}, Int(1))
        .row({Text("BARCODE"), Int(3), Text("abc"), Text("abd")}, Int(0))
        .row({Text("BARCODE"), Int(3), Text("abc"), Text("ABC")}, Int(0))
        .row({Text("BARCODE"), Int(3), Text("Ёж"), Text("Ёж ")}, Int(1))
        .row({Text("IDCOLOR"), Int(3), Text("a"), Text("b")}, Int(1))
        .row({Text("BARCODE"), Int(3), Null(), Text("")}, Int(0))
        .direct({Text("BARCODE"), Int(3), Bytes(a300), Bytes(b300)}, Int(1)) // only 255 characters count
        .direct({Text("BARCODE"), Int(3), Unterminated(a300), Unterminated(b300)}, Int(1));
    // The same pair of different dates gives 0 under scheme 5 and 1 under scheme 1, which does not
    // include the field.
    t.fn("check_date")
        .row({Text("USEBYDATE"), Int(5), Dt(2024, 1, 1), Dt(2024, 1, 1)}, Int(1))
        .row({Text("USEBYDATE"), Int(5), Dt(2024, 1, 1), Dt(2024, 1, 2)}, Int(0))
        .row({Text("USEBYDATE"), Int(1), Dt(2024, 1, 1), Dt(2024, 1, 2)}, Int(1))
        .row({Text("USEBYDATE"), Int(5), Null(), Dt(2024, 1, 2)}, Int(0));
}

} // namespace

const std::vector<UdfCase>& udfCases()
{
    // Built on the first call, and initialised only once even with several threads. The reference
    // returned stays valid until the program ends.
    static const std::vector<UdfCase> all = [] {
        Table t;
        datePartCases(t);
        dateArithmeticCases(t);
        numberCases(t);
        textCases(t);
        blobCases(t);
        schemeCases(t);
        return t.cases;
    }();
    return all;
}

std::string describe(const UdfCase& c)
{
    std::string s = c.function + "(";
    // The separator goes before each argument but the first, so a function without arguments reads
    // as "crlf() expecting ...".
    for (std::size_t i = 0; i < c.args.size(); ++i)
        s += (i ? ", " : "") + describe(c.args[i]);
    return s + ") expecting " + describe(c.expected);
}

} // namespace vmo::dbudf::test
