/*
 * Builds request bodies as a tree of values written out as compact JSON, and reads answers through
 * Qt's parser. A tree grows by add and push, which keep insertion order, and dump walks it
 * recursively, appending everything to one byte array. On the reading side parseJson rejects
 * malformed text, and the accessors turn absent or unexpectedly typed members into empty text, 0
 * or null instead of failing.
 */
#include "fiscalole/core/json_util.h"

#include <QJsonDocument>
#include <QJsonParseError>

#include <cmath>

namespace vmo::fiscal {

// Keys are not compared, so adding one twice writes it twice. Members reach the output only when
// the kind is Object.
OrderedJson& OrderedJson::add(const QString& key, OrderedJson value)
{
    m_members.emplace_back(key, std::move(value));
    return *this;
}

OrderedJson& OrderedJson::push(OrderedJson value)
{
    m_items.push_back(std::move(value));
    return *this;
}

void appendJsonString(QByteArray& out, const QString& s)
{
    out.append('"');
    const QByteArray utf8 = s.toUtf8();
    for (char c : utf8) {
        const auto u = static_cast<unsigned char>(c);
        switch (c) {
        case '"':
            out.append("\\\"");
            break;
        case '\\':
            out.append("\\\\");
            break;
        case '\n':
            out.append("\\n");
            break;
        case '\r':
            out.append("\\r");
            break;
        case '\t':
            out.append("\\t");
            break;
        case '\b':
            out.append("\\b");
            break;
        case '\f':
            out.append("\\f");
            break;
        default:
            // The test needs the unsigned value: bytes of a multi-byte UTF-8 character may be
            // negative as plain char and would pass for control characters. Byte 0x1f ends in
            // hex[1] and hex[15], giving 001f after the u.
            if (u < 0x20) {
                static const char hex[] = "0123456789abcdef";
                out.append("\\u00");
                out.append(hex[u >> 4]);
                out.append(hex[u & 15]);
            } else {
                out.append(c);
            }
        }
    }
    out.append('"');
}

void OrderedJson::dumpTo(QByteArray& out) const
{
    switch (m_kind) {
    case Kind::Null:
        out.append("null");
        break;
    case Kind::Bool:
        out.append(m_int ? "true" : "false");
        break;
    case Kind::Integer:
        out.append(QByteArray::number(m_int));
        break;
    case Kind::Double:
        // JSON has no notation for infinity or NaN, so they go out as null. Seventeen significant
        // digits are enough to read the same double back.
        if (std::isfinite(m_double))
            out.append(QByteArray::number(m_double, 'g', 17));
        else
            out.append("null");
        break;
    case Kind::String:
        appendJsonString(out, m_string);
        break;
    case Kind::Array: {
        out.append('[');
        bool first = true;
        for (const auto& item : m_items) {
            if (!first)
                out.append(',');
            first = false;
            item.dumpTo(out);
        }
        out.append(']');
        break;
    }
    case Kind::Object: {
        out.append('{');
        bool first = true;
        for (const auto& [key, value] : m_members) {
            if (!first)
                out.append(',');
            first = false;
            appendJsonString(out, key);
            out.append(':');
            value.dumpTo(out);
        }
        out.append('}');
        break;
    }
    }
}

QByteArray OrderedJson::dump() const
{
    QByteArray out;
    dumpTo(out);
    return out;
}

std::optional<QJsonValue> parseJson(const QString& text)
{
    QJsonParseError error {};
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || doc.isNull())
        return std::nullopt;
    if (doc.isArray())
        return QJsonValue(doc.array());
    return QJsonValue(doc.object());
}

QString jsonText(const QJsonValue& v)
{
    switch (v.type()) {
    case QJsonValue::String:
        return v.toString();
    case QJsonValue::Bool:
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double: {
        const double d = v.toDouble();
        // Whole numbers go through qint64 to avoid an exponent: 1234567890123456 comes out in
        // full, where 15 significant digits would give 1.23456789012346e+15. The bound lies just
        // below 2^53, up to which a double holds every integer exactly.
        if (std::trunc(d) == d && std::fabs(d) < 9.0e15)
            return QString::number(qint64(d));
        return QString::number(d, 'g', 15);
    }
    default:
        return {};
    }
}

QString memberText(const QJsonValue& object, const QString& key)
{
    if (!object.isObject())
        return {};
    return jsonText(object.toObject().value(key));
}

double memberNumber(const QJsonValue& object, const QString& key)
{
    if (!object.isObject())
        return 0;
    const QJsonValue v = object.toObject().value(key);
    if (v.isDouble())
        return v.toDouble();
    // Numbers sent as strings, such as "12.50", are accepted too; text that does not parse gives
    // 0, the same as the fallback below.
    if (v.isString())
        return v.toString().toDouble();
    return 0;
}

bool memberIsNull(const QJsonValue& object, const QString& key)
{
    if (!object.isObject())
        return true;
    const QJsonValue v = object.toObject().value(key);
    return v.isNull() || v.isUndefined();
}

} // namespace vmo::fiscal
