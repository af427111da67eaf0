/*
 * Turns what the user typed and what the script returned into display text. ExpressionToSpecifier
 * splits a trailing format off the expression, and the letter and digit count it finds are what
 * ConvertVarToStr takes along with the evaluated value. The script kind then decides the
 * hexadecimal prefix and the spelling of Booleans, Null and Empty. No state is kept between calls.
 */
#include "ide/debugger/value_format.h"

#include <cmath>
#include <limits>

namespace vmo::ide {

ScriptKind scriptKindOf(const QString& languageName)
{
    if (languageName == QLatin1String("JavaScript"))
        return skJavaScript;
    if (languageName == QLatin1String("VBScript"))
        return skVBScript;
    if (languageName == QLatin1String("DelphiScript"))
        return skDelphiScript;
    return skOther;
}

TExprSpecifier ExpressionToSpecifier(const QString& text)
{
    // The fallback result: the whole trimmed text with no specifier. Each early return below hands
    // it back unchanged.
    TExprSpecifier out { text.trimmed(), QChar(), 0 };
    // The last comma at nesting level 0 and outside quotes.
    int depth = 0;
    QChar quote;
    qsizetype comma = -1;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // Inside quotes only the same quote character ends the string. A doubled quote, as in
        // 'it''s', closes and reopens it at once, so commas after it still count as quoted.
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == u'\'' || c == u'"')
            quote = c;
        else if (c == u'(' || c == u'[' || c == u'{')
            ++depth;
        else if (c == u')' || c == u']' || c == u'}')
            --depth;
        else if (c == u',' && depth == 0)
            comma = i;
    }
    if (comma < 0)
        return out;
    // "Max(a,b),h4" is cut at the second comma and gives "Max(a,b)", 'h' and 4; the first comma is
    // at depth 1. Lower-casing makes "H4" work too.
    const QString suffix = text.mid(comma + 1).trimmed().toLower();
    if (suffix.isEmpty() || (suffix.at(0) != u'h' && suffix.at(0) != u'f' && suffix.at(0) != u'd'))
        return out;
    int digits = 0;
    // A bare letter leaves digits at 0. "h65" and "hx" fail the check, so the comma stays part of
    // the expression.
    if (suffix.size() > 1) {
        bool ok = false;
        digits = suffix.mid(1).toInt(&ok);
        if (!ok || digits < 0 || digits > 64)
            return out;
    }
    out.expression = text.left(comma).trimmed();
    out.specifier = suffix.at(0);
    out.digits = digits;
    return out;
}

namespace {

// -1 gives FFFFFFFF, while a value below the 32-bit minimum keeps its 64-bit pattern. Padding only
// widens: 255 with 4 digits becomes 00FF, and 65535 with 2 digits stays FFFF.
QString hexText(qint64 v, int digits, ScriptKind language)
{
    // Negative 32-bit values show as the 32 bits a script would see.
    const quint64 bits = v < 0 && v >= std::numeric_limits<qint32>::min() ? quint64(quint32(qint32(v))) : quint64(v);
    QString hex = QString::number(bits, 16).toUpper();
    if (hex.size() < digits)
        hex = QString(digits - hex.size(), u'0') + hex;
    switch (language) {
    case skVBScript: return QStringLiteral("&H") + hex;
    case skJavaScript: return QStringLiteral("0x") + hex;
    default: return u'$' + hex;
    }
}

bool isInteger(const Variant& v) { return v.kind() == Variant::Kind::Integer || v.kind() == Variant::Kind::Int64; }

QString booleanText(bool b, ScriptKind language)
{
    if (language == skJavaScript)
        return b ? QStringLiteral("true") : QStringLiteral("false");
    return b ? QStringLiteral("True") : QStringLiteral("False");
}

} // namespace

// A specifier that does not suit the kind of value, such as 'h' on a string, falls through to the
// default text instead of failing.
QString ConvertVarToStr(const Variant& value, QChar specifier, int digits, ScriptKind language, bool)
{
    try {
        if (specifier == u'h' && isInteger(value))
            return hexText(value.toInt64(), digits, language);
        if (specifier == u'd' && (isInteger(value) || value.kind() == Variant::Kind::Boolean))
            return QString::number(value.toInt64());
        if (specifier == u'f' && value.isNumeric()) {
            const double d = value.toDouble();
            // 3.14159 with "f2" shows 3.14. "f0" and a bare "f" both arrive as 0 digits and take
            // the 15-digit form.
            return digits > 0 ? QString::number(d, 'f', digits) : QString::number(d, 'g', 15);
        }
        switch (value.kind()) {
        case Variant::Kind::Boolean: return booleanText(value.toBool(), language);
        case Variant::Kind::Null: return language == skJavaScript ? QStringLiteral("null") : QStringLiteral("Null");
        case Variant::Kind::Empty: return language == skJavaScript ? QStringLiteral("undefined") : QString();
        case Variant::Kind::Object: return QStringLiteral("[Object]");
        case Variant::Kind::Array: return QStringLiteral("[Array]");
        case Variant::Kind::Double: {
            const double d = value.toDouble();
            // Infinities and NaN use the variant's own text rather than Qt's number formatting.
            return std::isfinite(d) ? QString::number(d, 'g', 15) : value.toString();
        }
        default: return value.toString();
        }
    } catch (const std::exception& e) {
        // A conversion that throws shows its message in place of the value, so the exception does
        // not reach the window.
        return QString::fromUtf8(e.what());
    }
}

} // namespace vmo::ide
