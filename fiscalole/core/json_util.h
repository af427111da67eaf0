#pragma once
// JSON for the fiscal service: answers are read with QJsonDocument; request bodies are
// written by a small ordered writer, because the service's bodies have a fixed member
// order and QJsonObject sorts its keys.

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>
#include <utility>
#include <vector>

namespace vmo::fiscal {

class OrderedJson {
public:
    enum class Kind { Null, Bool, Integer, Double, String, Array, Object };

    OrderedJson() = default;
    OrderedJson(bool v)
        : m_kind(Kind::Bool)
        , m_int(v)
    {
    }
    OrderedJson(int v)
        : m_kind(Kind::Integer)
        , m_int(v)
    {
    }
    OrderedJson(qint64 v)
        : m_kind(Kind::Integer)
        , m_int(v)
    {
    }
    OrderedJson(double v)
        : m_kind(Kind::Double)
        , m_double(v)
    {
    }
    OrderedJson(const QString& v)
        : m_kind(Kind::String)
        , m_string(v)
    {
    }
    OrderedJson(const char* v)
        : m_kind(Kind::String)
        , m_string(QString::fromUtf8(v))
    {
    }

    static OrderedJson array()
    {
        OrderedJson j;
        j.m_kind = Kind::Array;
        return j;
    }
    static OrderedJson object()
    {
        OrderedJson j;
        j.m_kind = Kind::Object;
        return j;
    }

    // Appends a member (object) or an element (array); returns *this for chaining.
    OrderedJson& add(const QString& key, OrderedJson value);
    OrderedJson& push(OrderedJson value);

    Kind kind() const { return m_kind; }
    QByteArray dump() const; // compact UTF-8

private:
    void dumpTo(QByteArray& out) const;
    Kind m_kind = Kind::Null;
    qint64 m_int = 0;
    double m_double = 0;
    QString m_string;
    std::vector<std::pair<QString, OrderedJson>> m_members;
    std::vector<OrderedJson> m_items;
};

void appendJsonString(QByteArray& out, const QString& s);

// The parsed answer when the text is a JSON object or array; nothing otherwise.
std::optional<QJsonValue> parseJson(const QString& text);

// A member's value as text: strings as they are, whole numbers without a fraction,
// Booleans "true"/"false", missing or null members empty.
QString jsonText(const QJsonValue& v);
QString memberText(const QJsonValue& object, const QString& key);
// Numbers from answers; missing, null or non-numeric members read as 0.
double memberNumber(const QJsonValue& object, const QString& key);
bool memberIsNull(const QJsonValue& object, const QString& key); // missing counts as null

} // namespace vmo::fiscal
