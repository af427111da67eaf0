#pragma once
// Dates of VBScript as text and as parts, locale-free: the forms date literals and CDate
// read, and DateSerial's arithmetic on out-of-range parts.

#include <QString>

namespace vmo::script::vbscript {

// Reads "2024-01-31", "31.01.2024", "1/31/2024" (month first, as date literals are
// written; day first when the first number cannot be a month), "2024/01/31",
// "Jan 31, 2024", "31 January 2024", "31-Jan-24", each with an optional time "14:05",
// "14:05:30" or "2:05 PM" after it (or "T14:05:30"); a time alone gives day 0. Two-digit
// years 0-29 are 2000-2029, 30-99 are 1930-1999. False when the text is no valid date.
bool parseDateText(const QString& text, double& oleDate);

// DateSerial: months beyond 1..12 carry into the year, days beyond the month into the
// next months (0 is the last day of the month before). Two-digit years as above.
// False when the result lies outside the years 100..9999.
bool dateSerial(int year, int month, int day, double& oleDate);
// TimeSerial: parts beyond their range carry (TimeSerial(0, 90, 0) is 1:30).
double timeSerial(int hour, int minute, int second);

// A date and a time of day as one OLE date (the time counts away from day 0 for days
// before 1899-12-30, as OLE dates do).
double combineDateTime(double day, double time);

} // namespace vmo::script::vbscript
