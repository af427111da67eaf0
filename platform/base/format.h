#pragma once
// The class library's text formatting: FormatDateTime, FormatFloat and Format, with its
// format letters and rules. Locale-free unless a caller passes other FormatSettings
// (FormatSettings::fromSystemLocale() for what users read on screen).

#include "platform/base/variant.h"

#include <QDateTime>
#include <QString>

#include <stdexcept>
#include <vector>

namespace vmo {

// Raised by format() on a bad format or an argument of the wrong kind, with the class
// library's text "Format '%d' invalid or incompatible with argument".
class FormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// FormatDateTime: c d dd ddd dddd ddddd dddddd m mm mmm mmmm (minutes after h/hh) yy yyyy
// h hh n nn s ss z zzz t tt am/pm a/p ampm / : 'text' "text"; letters ignore case.
QString formatDateTime(const QString& format, double oleDate, const FormatSettings& fs = FormatSettings::invariant());
QString formatDateTime(const QString& format, const QDateTime& dt, const FormatSettings& fs = FormatSettings::invariant());
// DateTimeToStr: the short date and the long time; the time is left out at midnight and
// the date when the value has no date part.
QString dateTimeToStr(double oleDate, const FormatSettings& fs = FormatSettings::invariant());

// FormatFloat: sections "positive;negative;zero" of 0 # . , E+ E- e+ e- and literals
// ('text', "text", other characters). An empty format gives FloatToStr.
QString formatFloat(const QString& format, double value, const FormatSettings& fs = FormatSettings::invariant());

// Format: "%" [index ":"] ["-"] [width] ["." precision] type, type one of d u e f g n m p s x;
// width and precision may be "*" (taken from the arguments); "%%" is a percent sign.
QString format(const QString& format, const std::vector<Variant>& args,
    const FormatSettings& fs = FormatSettings::invariant());

// An amount in the settings' currency form: `amount` is the number's text without a sign;
// the currency sign and, for a negative amount, the minus or the parentheses go where the
// settings' patterns put them. Without a currency sign only the number and its minus stay.
QString currencyText(const QString& amount, bool negative, const FormatSettings& fs);

// StrToDateTime: ISO "yyyy-mm-dd[ hh:nn[:ss[.zzz]]]" (also with "T"), the settings' short
// date order with its date separator, and a time alone (with AM/PM when given).
// Two-digit years below 50 are 20yy, others 19yy.
bool parseDateTime(QStringView text, double& oleDate, const FormatSettings& fs = FormatSettings::invariant());

} // namespace vmo
