#pragma once
// The class library's text formatting for scripts: Format, FormatFloat, FormatDateTime,
// FloatToStr, with the locale-free settings of the variant (dot as decimal separator).

#include "platform/base/variant.h"

namespace vmo::script {

// args: a variant array of values or a single value.
QString formatText(const QString& format, const Variant& args);
QString formatFloat(const QString& format, double value);
QString formatDateTime(const QString& format, double oleDate);
QString floatToStr(double value);

} // namespace vmo::script
