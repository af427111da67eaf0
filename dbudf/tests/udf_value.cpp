/*
 * Builds the tagged values the tests pass and expect, compares them, and prints them for failure
 * messages. A builder such as Ts() or Blob() sets the kind and only the fields that kind uses;
 * operator== and describe() then switch on the kind and read just those fields. Texts are kept as
 * code page 1251 bytes, so Text() converts from UTF-8 on the way in and describe() converts back
 * on the way out, both through one table. Dates are day numbers counted from 17 November 1858, and
 * times are ten-thousandths of a second since midnight.
 */
#include "dbudf/tests/udf_value.h"

#include <chrono>
#include <cmath>
#include <cstdio>

namespace vmo::dbudf::test {

namespace {

// Indexed by the byte minus 0x80: byte 0xC0 is entry 64, which holds 0x0410. Entry 24 (byte 0x98)
// has no character and holds 0xFFFD, which utf8ToCp1251() must not match. Lower bytes are the same
// in both encodings and need no entry.
constexpr char16_t kHighHalf[128] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0xFFFD, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,
};

// Writes one to three bytes, which is enough for every entry of kHighHalf. For 0x0410 the two-byte
// branch gives 0xC0 | 0x10 = 0xD0 and 0x80 | 0x10 = 0x90.
void appendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

} // namespace

std::string cp1251ToUtf8(std::string_view bytes)
{
    std::string out;
    // The loop variable is unsigned because a plain char may be negative from 0x80 up, and would
    // then pass the b < 0x80 test.
    for (unsigned char b : bytes)
        appendUtf8(out, b < 0x80 ? b : kHighHalf[b - 0x80]);
    return out;
}

std::string utf8ToCp1251(std::string_view utf8)
{
    std::string out;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        char32_t c = b;
        // The lead byte tells how many bytes follow, and the mask keeps its payload bits. 0xD0
        // gives extra = 1 and mask 0x1F, leaving 0x10; a following 0x90 makes (0x10 << 6) | 0x10 =
        // 0x0410.
        int extra = b < 0x80 ? 0 : b < 0xE0 ? 1 : b < 0xF0 ? 2 : 3;
        if (extra)
            c = b & (0x3F >> extra);
        // A sequence cut off by the end of the text stops here, and the step below still moves i
        // past the end, so the outer loop finishes.
        for (int k = 1; k <= extra && i + k < utf8.size(); ++k)
            c = (c << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        i += extra + 1;
        if (c < 0x80) {
            out += static_cast<char>(c);
            continue;
        }
        char byte = '?';
        // A linear search is enough for test texts. U+FFFD is excluded so that it becomes '?' and
        // not byte 0x98.
        for (int k = 0; k < 128; ++k) {
            if (kHighHalf[k] == c && c != 0xFFFD) {
                byte = static_cast<char>(0x80 + k);
                break;
            }
        }
        out += byte;
    }
    return out;
}

// Independent of the day arithmetic in the functions under test. 17 November 1858 gives 0, 1
// January 1970 gives 40587, and earlier dates than the origin are negative.
ISC_DATE dayNumber(int y, int m, int d)
{
    using namespace std::chrono;
    const sys_days day {year {y} / m / d};
    const sys_days origin {1858y / November / 17};
    return static_cast<ISC_DATE>((day - origin).count());
}

// Values of different kinds are never equal, so Int(0) differs from Null(). The shape fields
// (unterminated, segment, stalls) are not compared: they describe how an argument is passed, not
// what it holds.
bool operator==(const Value& a, const Value& b)
{
    if (a.kind != b.kind)
        return false;
    switch (a.kind) {
    case Kind::Null:
        return true;
    case Kind::Integer:
        return a.integer == b.integer;
    case Kind::Real:
        // NaN is unequal to itself, so without the second test an expected NaN could not match.
        return a.real == b.real || (std::isnan(a.real) && std::isnan(b.real));
    case Kind::Text:
    case Kind::Blob:
        return a.bytes == b.bytes;
    case Kind::Timestamp:
        return a.timestamp.timestamp_date == b.timestamp.timestamp_date &&
            a.timestamp.timestamp_time == b.timestamp.timestamp_time;
    case Kind::Date:
        return a.date == b.date;
    }
    return false;
}

std::string describe(const Value& v)
{
    char buffer[64];
    switch (v.kind) {
    case Kind::Null:
        return "NULL";
    case Kind::Integer:
        return std::to_string(v.integer);
    case Kind::Real:
        // Seventeen significant digits tell any two different doubles apart, so two unequal values
        // do not print alike.
        std::snprintf(buffer, sizeof buffer, "%.17g", v.real);
        return buffer;
    case Kind::Text:
        return "'" + cp1251ToUtf8(v.bytes) + "'" + (v.unterminated ? " (unterminated)" : "");
    case Kind::Blob:
        return "BLOB(" + std::to_string(v.bytes.size()) + " bytes, segment " + std::to_string(v.segment) + ")";
    case Kind::Timestamp: {
        using namespace std::chrono;
        const year_month_day ymd {sys_days {1858y / November / 17} + days {v.timestamp.timestamp_date}};
        // There are 10,000 ticks in a second, 600,000 in a minute and 36,000,000 in an hour.
        // 471090250 prints as 13:05:09.0250.
        const unsigned t = v.timestamp.timestamp_time;
        std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02u %02u:%02u:%02u.%04u", int(ymd.year()),
            unsigned(ymd.month()), unsigned(ymd.day()), t / 36000000, t / 600000 % 60, t / 10000 % 60, t % 10000);
        return buffer;
    }
    case Kind::Date: {
        using namespace std::chrono;
        const year_month_day ymd {sys_days {1858y / November / 17} + days {v.date}};
        std::snprintf(buffer, sizeof buffer, "DATE %04d-%02u-%02u", int(ymd.year()), unsigned(ymd.month()),
            unsigned(ymd.day()));
        return buffer;
    }
    }
    // Reached only when kind holds a value outside the enumeration.
    return "?";
}

Value Null()
{
    return {};
}

Value Int(std::int64_t v)
{
    Value r;
    r.kind = Kind::Integer;
    r.integer = v;
    return r;
}

Value Real(double v)
{
    Value r;
    r.kind = Kind::Real;
    r.real = v;
    return r;
}

// Stores the bytes unconverted, so a test can give bytes that no UTF-8 text would produce; Text()
// ends here after its conversion.
Value Bytes(std::string bytes)
{
    Value r;
    r.kind = Kind::Text;
    r.bytes = std::move(bytes);
    return r;
}

Value Text(std::string_view utf8)
{
    return Bytes(utf8ToCp1251(utf8));
}

Value Unterminated(std::string bytes)
{
    Value r = Bytes(std::move(bytes));
    r.unterminated = true;
    return r;
}

Value Blob(std::string bytes, unsigned segment)
{
    Value r;
    r.kind = Kind::Blob;
    r.bytes = std::move(bytes);
    r.segment = segment;
    return r;
}

// The parts are not checked. A whole day is 864,000,000 ticks, so the int arithmetic does not
// overflow for times within a day.
Value Ts(int y, int m, int d, int hh, int mi, int ss, int tenThousandths)
{
    Value r;
    r.kind = Kind::Timestamp;
    r.timestamp.timestamp_date = dayNumber(y, m, d);
    r.timestamp.timestamp_time = static_cast<ISC_TIME>(((hh * 60 + mi) * 60 + ss) * 10000 + tenThousandths);
    return r;
}

Value Dt(int y, int m, int d)
{
    Value r;
    r.kind = Kind::Date;
    r.date = dayNumber(y, m, d);
    return r;
}

} // namespace vmo::dbudf::test
