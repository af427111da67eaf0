#pragma once
// Values passed to and answered by the functions, for the direct calls and the SQL runs alike.
// Texts hold code page 1251 bytes, as the functions see them.

#include <ibase.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace vmo::dbudf::test {

enum class Kind { Null, Integer, Real, Text, Timestamp, Date, Blob };

struct Value {
    Kind kind = Kind::Null;
    std::int64_t integer = 0;
    double real = 0;
    std::string bytes; // Text and Blob, code page 1251
    ISC_TIMESTAMP timestamp {};
    ISC_DATE date = 0;

    // Shapes only a direct call can give (the server never passes them).
    bool unterminated = false; // Text: no terminator in the buffer
    unsigned segment = 0;      // Blob: bytes per segment, 0 for one segment
    bool stalls = false;       // Blob: the callback answers no bytes and no end
};

bool operator==(const Value& a, const Value& b);
std::string describe(const Value& v);

Value Null();
Value Int(std::int64_t v);
Value Real(double v);
Value Text(std::string_view utf8); // Russian text written in UTF-8, stored as code page 1251
Value Bytes(std::string bytes);    // raw code page 1251 bytes
Value Unterminated(std::string bytes);
Value Blob(std::string bytes, unsigned segment = 0);
Value Ts(int y, int m, int d, int hh = 0, int mi = 0, int ss = 0, int tenThousandths = 0);
Value Dt(int y, int m, int d);

// Day number of a proleptic Gregorian date (days since 17 November 1858), from std::chrono.
ISC_DATE dayNumber(int y, int m, int d);

// Code page 1251 <-> UTF-8. Bytes without a character become U+FFFD; characters without a
// byte become '?'.
std::string cp1251ToUtf8(std::string_view bytes);
std::string utf8ToCp1251(std::string_view utf8);

} // namespace vmo::dbudf::test
