/*
 * Converts loosely typed values to the one D-Bus type a signature letter names, and turns received
 * values back into plain ones. toDBusValue strips a variant wrapper and switches on the letter;
 * the integer letters share toInteger and differ only in the bounds they pass. Numeric and boolean
 * conversions fail by exception, with a type mismatch for an unusable kind or text and an overflow
 * for a number out of bounds. fromDBusValue only unwraps, so it does not bring back the type a
 * value had before conversion.
 */
#include "platform/automation/dbus_value.h"

#include "platform/automation/automation_error.h"

#include <QDBusObjectPath>
#include <QDBusSignature>
#include <QDBusVariant>

#include <cmath>
#include <limits>

namespace vmo::automation {

namespace {

// Being noreturn, it can end a case of the switch below without a break or a return.
[[noreturn]] void mismatch(const QVariant& v, const QString& sig)
{
    throw AutomationError(DISP_E_TYPEMISMATCH,
        QStringLiteral("Type mismatch: %1 cannot be passed as '%2'")
            .arg(QString::fromLatin1(v.typeName()), sig));
}

bool isNumber(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Long:
    case QMetaType::ULong:
        return true;
    default:
        return false;
    }
}

// Whole numbers the OLE way: halves to even, range checked.
qint64 toInteger(const QVariant& v, const QString& sig, qint64 low, qint64 high)
{
    double d = 0;
    if (v.typeId() == QMetaType::Bool) {
        // True is -1, as in OLE, where a boolean true has all bits set.
        d = v.toBool() ? -1 : 0;
    } else if (isNumber(v)) {
        // Compared as integers because a double holds whole numbers exactly only up to 2^53 and
        // would round larger ones.
        if (v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Int) {
            const qint64 i = v.toLongLong();
            if (i < low || i > high)
                throw AutomationError(
                    DISP_E_OVERFLOW, QStringLiteral("Overflow converting to '%1'").arg(sig));
            return i;
        }
        d = v.toDouble();
    } else if (v.typeId() == QMetaType::QString) {
        bool ok = false;
        d = v.toString().trimmed().toDouble(&ok);
        if (!ok)
            mismatch(v, sig);
    } else {
        mismatch(v, sig);
    }
    // Text such as "inf" or "nan" parses as a double, but casting it to an integer would be
    // undefined.
    if (!std::isfinite(d))
        mismatch(v, sig);
    // In the default rounding mode 2.5 gives 2 and 3.5 gives 4. The range is checked after
    // rounding, so for 'y' 255.4 passes as 255 while 255.5 becomes 256 and overflows.
    const double r = std::nearbyint(d);
    if (r < double(low) || r > double(high))
        throw AutomationError(DISP_E_OVERFLOW, QStringLiteral("Overflow converting to '%1'").arg(sig));
    return qint64(r);
}

} // namespace

QVariant toDBusValue(const QVariant& in, const QString& sig)
{
    // Removing the wrapper first lets the cases see the real type and keeps 'v' from wrapping a
    // value twice.
    const QVariant value
        = in.typeId() == qMetaTypeId<QDBusVariant>() ? in.value<QDBusVariant>().variant() : in;
    const QChar t = sig.isEmpty() ? QChar() : sig[0];
    if (sig.size() != 1)
        return value; // containers travel as they are
    switch (t.toLatin1()) {
    case 's':
        if (!value.isValid() || value.isNull())
            return QString();
        // Handled before the general text conversion, because QVariant would write "true" and
        // "false" in lower case.
        if (value.typeId() == QMetaType::Bool)
            return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
        // Fifteen significant digits hide binary noise: 0.1 + 0.2 is sent as "0.3".
        if (value.typeId() == QMetaType::Double)
            return QString::number(value.toDouble(), 'g', 15);
        if (value.canConvert<QString>())
            return value.toString();
        mismatch(value, sig);
    case 'i':
        return int(toInteger(value, sig, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
    case 'u':
        return uint(toInteger(value, sig, 0, std::numeric_limits<uint>::max()));
    case 'x':
        return qlonglong(
            toInteger(value, sig, std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max()));
    case 't':
        return qulonglong(toInteger(value, sig, 0, std::numeric_limits<qint64>::max()));
    case 'n':
        return short(toInteger(value, sig, -32768, 32767));
    case 'q':
        return ushort(toInteger(value, sig, 0, 65535));
    case 'y':
        return uchar(toInteger(value, sig, 0, 255));
    case 'd':
        if (isNumber(value) || value.typeId() == QMetaType::Bool)
            return value.typeId() == QMetaType::Bool ? (value.toBool() ? -1.0 : 0.0) : value.toDouble();
        if (value.typeId() == QMetaType::QString) {
            bool ok = false;
            const double d = value.toString().trimmed().toDouble(&ok);
            if (ok)
                return d;
        }
        mismatch(value, sig);
    case 'b':
        if (value.typeId() == QMetaType::Bool)
            return value.toBool();
        // Any number but zero is true, so 0.5 is too. Text must be one of the two words; "1" as
        // text is a mismatch.
        if (isNumber(value))
            return value.toDouble() != 0;
        if (value.typeId() == QMetaType::QString) {
            const QString s = value.toString().trimmed();
            if (s.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
                return true;
            if (s.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
                return false;
        }
        mismatch(value, sig);
    case 'v':
        // D-Bus has no empty variant, so a missing value travels as an empty string.
        return QVariant::fromValue(QDBusVariant(value.isValid() ? value : QVariant(QString())));
    case 'o':
        return QVariant::fromValue(QDBusObjectPath(value.toString()));
    case 'g':
        return QVariant::fromValue(QDBusSignature(value.toString()));
    default:
        return value;
    }
}

QVariant fromDBusValue(const QVariant& value)
{
    // The recursion removes every layer when variants are nested. Containers are returned as
    // received, with their elements not unwrapped.
    if (value.typeId() == qMetaTypeId<QDBusVariant>())
        return fromDBusValue(value.value<QDBusVariant>().variant());
    if (value.typeId() == qMetaTypeId<QDBusObjectPath>())
        return value.value<QDBusObjectPath>().path();
    if (value.typeId() == qMetaTypeId<QDBusSignature>())
        return value.value<QDBusSignature>().signature();
    return value;
}

} // namespace vmo::automation
