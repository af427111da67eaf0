#pragma once
// Helpers of the library routines: arguments read as the language reads them.

#include "platform/base/variant.h"
#include "platform/script/vbscript/errors.h"
#include "platform/script/vbscript/library.h"
#include "platform/script/vbscript/operators.h"

namespace vmo::script::vbscript::detail {

// Text of an argument; Null raises "Invalid use of Null" naming the routine.
QString textArg(const Variant& v, const char* routine);
// A whole number (rounded half to even); Null raises "Invalid use of Null".
int longArg(const Variant& v, const char* routine);
double doubleArg(const Variant& v, const char* routine);
// A date: dates, numbers, and text in one of the forms dates are read in.
double dateArg(const Variant& v, const char* routine);
bool boolArg(const Variant& v, const char* routine);
// The compare argument: 0 binary (the default), 1 text.
Qt::CaseSensitivity compareArg(const rtti::CallArgs& a, int index, const char* routine);
bool given(const rtti::CallArgs& a, int index);
[[noreturn]] void invalidCall(const char* routine);

// The settings of the routines the language defines as depending on the user's locale
// (FormatNumber, FormatCurrency, FormatDateTime, MonthName, WeekdayName).
const FormatSettings& localeSettings();
void setLocaleSettings(const FormatSettings& settings); // tests

} // namespace vmo::script::vbscript::detail
