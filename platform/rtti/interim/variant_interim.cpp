// Stand-in implementation of platform/base/variant.h, compiled only while the base library
// ships the header alone. It follows the same conversion rules in short form; the base
// library's implementation replaces it as soon as it exists.
#include "platform/base/variant.h"

#include <QDate>
#include <QTime>

#include <cmath>
#include <limits>

namespace vmo {

Object::~Object() = default;

Currency Currency::fromDouble(double v)
{
    // Scaling first lets one test catch NaN, infinity and overflow. int64_t ends near 9.22e18, so
    // the limit of 9.2e18 keeps the cast below defined. In the default rounding mode nearbyint
    // takes halves to the even neighbour: a scaled 2.5 becomes 2.
    const double s = v * double(Scale);
    if (!std::isfinite(s) || std::fabs(s) > 9.2e18)
        throw VariantError("Floating point overflow");
    return Currency { int64_t(std::nearbyint(s)) };
}

VariantArray::VariantArray(std::vector<Bound> bounds, int elementType)
    : m_bounds(std::move(bounds)), m_elementType(elementType)
{
    // The item count is the product of the dimension sizes, so one dimension of size 0 makes the
    // whole array empty. Because the product starts at 1, an array without dimensions has to be
    // set to 0 separately.
    size_t n = 1;
    for (const Bound& b : m_bounds) {
        if (b.count() < 0)
            throw VariantError("Variant array bounds error");
        n *= size_t(b.count());
    }
    if (m_bounds.empty())
        n = 0;
    m_items.resize(n);
}

// Maps one index per dimension to a position in m_items, with the last dimension varying fastest.
// With bounds 0..1 and 1..3, the indices {1, 2} give 0 * 2 + 1 = 1 and then 1 * 3 + (2 - 1) = 4. A
// wrong number of indices throws just like an index outside its bounds.
size_t VariantArray::flatIndex(const std::vector<int>& indices) const
{
    if (indices.size() != m_bounds.size())
        throw VariantError("Variant array index out of bounds");
    size_t flat = 0;
    for (size_t d = 0; d < m_bounds.size(); ++d) {
        const Bound& b = m_bounds[d];
        if (indices[d] < b.low || indices[d] > b.high)
            throw VariantError("Variant array index out of bounds");
        flat = flat * size_t(b.count()) + size_t(indices[d] - b.low);
    }
    return flat;
}

const Variant& VariantArray::at(const std::vector<int>& i) const { return m_items[flatIndex(i)]; }
Variant& VariantArray::at(const std::vector<int>& i) { return m_items[flatIndex(i)]; }
// The single-index forms go through the same check, so they throw for an array that does not have
// exactly one dimension.
const Variant& VariantArray::at(int index) const { return at(std::vector<int> { index }); }
Variant& VariantArray::at(int index) { return at(std::vector<int> { index }); }

void VariantArray::redim(int newHigh)
{
    if (m_bounds.size() != 1)
        throw VariantError("Variant array bounds error");
    // A high bound one below the low bound is allowed and empties the array; anything lower would
    // make the size negative.
    if (newHigh < m_bounds[0].low - 1)
        throw VariantError("Variant array bounds error");
    m_bounds[0].high = newHigh;
    // Items below the new end keep their values and added ones start out as Empty. The size must
    // follow the bounds, as flatIndex() checks only the bounds before m_items is accessed.
    m_items.resize(size_t(m_bounds[0].count()));
}

const FormatSettings& FormatSettings::invariant()
{
    static const FormatSettings fs;
    return fs;
}

FormatSettings FormatSettings::fromSystemLocale() { return FormatSettings(); }

// The constructors build the QString or shared pointer in place inside m_storage. m_kind records
// which one lives there, and destroy() relies on it to run the matching destructor.
Variant::Variant(const QString& v) : m_kind(Kind::String) { new (&m_storage) QString(v); }
Variant::Variant(QString&& v) noexcept : m_kind(Kind::String) { new (&m_storage) QString(std::move(v)); }
Variant::Variant(const char* v) : m_kind(Kind::String) { new (&m_storage) QString(QString::fromUtf8(v)); }
Variant::Variant(const QChar& v) : m_kind(Kind::String) { new (&m_storage) QString(v); }
Variant::Variant(ObjectPtr v) : m_kind(Kind::Object) { new (&m_storage) ObjectPtr(std::move(v)); }
Variant::Variant(VariantArray v) : m_kind(Kind::Array)
{
    new (&m_storage) std::shared_ptr<VariantArray>(std::make_shared<VariantArray>(std::move(v)));
}

Variant Variant::fromDateTime(const QDateTime& dt) { return fromDate(toOleDate(dt)); }

Variant Variant::arrayOf(std::vector<Variant> items)
{
    // An empty list gives the bounds 0..-1, which the constructor accepts as size 0. Replacing the
    // items afterwards keeps bounds and item count in step, since both come from the same list.
    VariantArray a({ VariantArray::Bound { 0, int(items.size()) - 1 } });
    a.items() = std::move(items);
    return Variant(std::move(a));
}

Variant::Variant(const Variant& o) { copyFrom(o); }
Variant::Variant(Variant&& o) noexcept { moveFrom(std::move(o)); }
Variant& Variant::operator=(const Variant& o)
{
    if (this != &o) {
        // The copy is made before destroy(), because o may be an element of the array this value
        // holds and would be freed with it, as in assigning v's first item to v.
        Variant t(o);
        destroy();
        moveFrom(std::move(t));
    }
    return *this;
}
Variant& Variant::operator=(Variant&& o) noexcept
{
    if (this != &o) {
        destroy();
        moveFrom(std::move(o));
    }
    return *this;
}
Variant::~Variant() { destroy(); }

// Leaves the value Empty, so a second call does nothing and the storage is ready for copyFrom() or
// moveFrom().
void Variant::destroy() noexcept
{
    switch (m_kind) {
    case Kind::String: strPtr()->~QString(); break;
    case Kind::Object: objPtr()->~ObjectPtr(); break;
    case Kind::Array: arrPtr()->~shared_ptr(); break;
    default: break;
    }
    m_kind = Kind::Empty;
}

// Expects no live content in *this, since it constructs over the storage. An array is shared
// rather than cloned; arrayRef() separates the copies on the first write access.
void Variant::copyFrom(const Variant& o)
{
    m_kind = o.m_kind;
    switch (o.m_kind) {
    case Kind::String: new (&m_storage) QString(o.rawString()); break;
    case Kind::Object: new (&m_storage) ObjectPtr(*o.objPtr()); break;
    case Kind::Array: new (&m_storage) std::shared_ptr<VariantArray>(*o.arrPtr()); break;
    // The scalar kinds share the same storage, so copying it as int64_t carries a Double or
    // Boolean as well.
    default: m_int64 = o.m_int64; break;
    }
}

// Like copyFrom(), needs *this to hold nothing. The moved-from string or pointer is destroyed here
// and the source marked Empty, so its own destructor will not destroy it a second time.
void Variant::moveFrom(Variant&& o) noexcept
{
    m_kind = o.m_kind;
    switch (o.m_kind) {
    case Kind::String: new (&m_storage) QString(std::move(*o.strPtr())); o.strPtr()->~QString(); break;
    case Kind::Object: new (&m_storage) ObjectPtr(std::move(*o.objPtr())); o.objPtr()->~ObjectPtr(); break;
    case Kind::Array:
        new (&m_storage) std::shared_ptr<VariantArray>(std::move(*o.arrPtr()));
        o.arrPtr()->~shared_ptr();
        break;
    default: m_int64 = o.m_int64; break;
    }
    o.m_kind = Kind::Empty;
}

int Variant::typeCode() const noexcept
{
    switch (m_kind) {
    case Kind::Empty: return varEmpty;
    case Kind::Null: return varNull;
    case Kind::Integer: return varInteger;
    case Kind::Int64: return varInt64;
    case Kind::Double: return varDouble;
    case Kind::Currency: return varCurrency;
    case Kind::Date: return varDate;
    case Kind::String: return varOleStr;
    case Kind::Boolean: return varBoolean;
    case Kind::Object: return varDispatch;
    // An array reports its element type combined with the array flag.
    case Kind::Array: return varArray | (*arrPtr())->elementType();
    }
    return varEmpty;
}

QString Variant::typeName() const
{
    // Indexed by the numeric value of Kind, so the order must match the enumeration and a new kind
    // needs an entry here.
    static const char* names[] = { "Empty", "Null", "Integer", "Int64", "Double", "Currency", "Date", "String", "Boolean", "Dispatch", "Array" };
    return QString::fromLatin1(names[int(m_kind)]);
}

bool Variant::isNumeric() const noexcept
{
    return m_kind == Kind::Integer || m_kind == Kind::Int64 || m_kind == Kind::Double || m_kind == Kind::Currency;
}

static VariantError convError(const Variant& v, const char* to)
{
    return VariantError(QStringLiteral("Could not convert variant of type (%1) into type (%2)").arg(v.typeName(), QLatin1String(to)).toStdString());
}

static bool parseNumber(const QString& s, double& out)
{
    bool ok = false;
    out = s.trimmed().toDouble(&ok);
    return ok;
}

// The common path for numeric conversions. Empty counts as 0, True as -1 and a Date as its day
// number; Null, objects and arrays throw.
double Variant::toDouble() const
{
    switch (m_kind) {
    case Kind::Empty: return 0;
    case Kind::Integer: return m_int;
    case Kind::Int64: return double(m_int64);
    case Kind::Double:
    case Kind::Date: return m_double;
    case Kind::Currency: return double(m_int64) / Currency::Scale;
    case Kind::Boolean: return m_bool ? -1 : 0;
    case Kind::String: {
        double d;
        if (parseNumber(rawString(), d))
            return d;
        throw VariantError(QStringLiteral("Could not convert variant of type (String) into type (Double)").toStdString());
    }
    default: throw convError(*this, "Double");
    }
}

int64_t Variant::toInt64() const
{
    switch (m_kind) {
    case Kind::Empty: return 0;
    case Kind::Integer: return m_int;
    case Kind::Int64: return m_int64;
    case Kind::Boolean: return m_bool ? -1 : 0;
    case Kind::String: {
        bool ok = false;
        // Whole numbers in text are read as integers first, because a double cannot hold every
        // 64-bit value exactly. Text such as "2.5" falls through to the double path and is rounded
        // there, giving 2 under the default rounding mode.
        const int64_t v = rawString().trimmed().toLongLong(&ok);
        if (ok)
            return v;
        [[fallthrough]];
    }
    default: {
        const double d = toDouble();
        if (!std::isfinite(d) || std::fabs(d) > 9.2e18)
            throw convError(*this, "Int64");
        return int64_t(std::nearbyint(d));
    }
    }
}

int Variant::toInt() const
{
    if (m_kind == Kind::Integer)
        return m_int;
    const int64_t v = toInt64();
    // Throws instead of wrapping when the 64-bit value does not fit an int.
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
        throw convError(*this, "Integer");
    return int(v);
}

Currency Variant::toCurrency() const
{
    // Passes the scaled integer through unchanged; the detour over double could lose digits of a
    // large amount.
    if (m_kind == Kind::Currency)
        return Currency::fromScaled(m_int64);
    return Currency::fromDouble(toDouble());
}

double Variant::toDate() const
{
    if (m_kind == Kind::String) {
        const QString s = rawString().trimmed();
        // The formats are tried in order and each must match the whole text. Text holding a plain
        // number, such as "45000", matches none and throws, while a numeric value is taken as a
        // day number below.
        for (const char* f : { "dd.MM.yyyy HH:mm:ss", "dd.MM.yyyy HH:mm", "dd.MM.yyyy", "HH:mm:ss", "HH:mm" }) {
            const QDateTime dt = QDateTime::fromString(s, QLatin1String(f));
            if (dt.isValid())
                return toOleDate(dt);
        }
        throw convError(*this, "Date");
    }
    return toDouble();
}

QDateTime Variant::toDateTime() const { return fromOleDate(toDate()); }

// Text may be true or false in any letter case, or a number, where anything but 0 is true. Empty
// is false, but Null throws rather than counting as false.
bool Variant::toBool() const
{
    switch (m_kind) {
    case Kind::Empty: return false;
    case Kind::Boolean: return m_bool;
    case Kind::Integer: return m_int != 0;
    case Kind::String: {
        const QString s = rawString().trimmed();
        if (s.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
            return true;
        if (s.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
            return false;
        double d;
        if (parseNumber(s, d))
            return d != 0;
        throw convError(*this, "Boolean");
    }
    case Kind::Null:
    case Kind::Object:
    case Kind::Array: throw convError(*this, "Boolean");
    default: return toDouble() != 0;
    }
}

static QString formatDouble(double d)
{
    // Whole values below 1e15 print without exponent or decimals, and the limit also keeps the
    // cast within int64_t. Others get 15 significant digits, so 0.1 + 0.2 prints as 0.3 and 1e15
    // as 1E+15.
    if (d == std::floor(d) && std::fabs(d) < 1e15)
        return QString::number(int64_t(d));
    QString s = QString::number(d, 'g', 15);
    return s.toUpper();
}

static QString formatDate(double d)
{
    const QDateTime dt = fromOleDate(d);
    QString s;
    // A value between 0 and 1 is a time alone and prints no date, while exactly 0 prints the date
    // so that the text is not empty. Thus 0.5 gives "12:00:00", 0 gives "30.12.1899" and 1.5 gives
    // "31.12.1899 12:00:00".
    if (std::floor(d) != 0 || d == 0)
        s = dt.date().toString(QStringLiteral("dd.MM.yyyy"));
    const double frac = d - std::floor(d);
    if (frac != 0) {
        if (!s.isEmpty())
            s += u' ';
        s += dt.time().toString(QStringLiteral("hh:mm:ss"));
    }
    return s;
}

QString Variant::toString() const
{
    switch (m_kind) {
    case Kind::Empty: return QString();
    case Kind::Null: throw convError(*this, "String");
    case Kind::Integer: return QString::number(m_int);
    case Kind::Int64: return QString::number(m_int64);
    case Kind::Double: return formatDouble(m_double);
    case Kind::Currency: return formatDouble(double(m_int64) / Currency::Scale);
    case Kind::Date: return formatDate(m_double);
    case Kind::String: return rawString();
    case Kind::Boolean: return m_bool ? QStringLiteral("True") : QStringLiteral("False");
    default: throw convError(*this, "String");
    }
}

QString Variant::toString(const FormatSettings&) const { return toString(); }

// Null becomes empty text here, where toString() would throw.
QString Variant::toDisplayString() const { return m_kind == Kind::Null ? QString() : toString(); }

// Empty and Null both give a null pointer, so callers test the pointer; any other kind that is not
// an object throws.
ObjectPtr Variant::toObject() const
{
    if (m_kind == Kind::Object)
        return *objPtr();
    if (m_kind == Kind::Empty || m_kind == Kind::Null)
        return nullptr;
    throw convError(*this, "Dispatch");
}

const VariantArray& Variant::array() const
{
    if (m_kind != Kind::Array)
        throw VariantError("Variant is not an array");
    return **arrPtr();
}

VariantArray& Variant::arrayRef()
{
    if (m_kind != Kind::Array)
        throw VariantError("Variant is not an array");
    auto& p = *arrPtr();
    // Copies of a Variant share one array, so a shared one is cloned before a writable reference
    // is handed out. Otherwise a write through this value would show up in the others.
    if (p.use_count() > 1)
        p = std::make_shared<VariantArray>(*p);
    return *p;
}

Variant Variant::convertedTo(Kind k) const
{
    switch (k) {
    case Kind::Empty: return Variant();
    case Kind::Null: return Variant::null();
    case Kind::Integer: return Variant(toInt());
    case Kind::Int64: return Variant(toInt64());
    case Kind::Double: return Variant(toDouble());
    case Kind::Currency: return Variant(toCurrency());
    case Kind::Date: return Variant::fromDate(toDate());
    case Kind::String: return Variant(toString());
    case Kind::Boolean: return Variant(toBool());
    case Kind::Object: return Variant(toObject());
    // An array converts only from an array, and the result holds its own copy instead of sharing.
    case Kind::Array: return Variant(array());
    }
    return Variant();
}

Variant Variant::convertedToTypeCode(int code) const
{
    // Bits outside the type mask are ignored. Several codes share a kind: the integer types up to
    // 32 bits signed become Integer, while varLongWord needs Int64 because its upper half does not
    // fit an int.
    switch (code & varTypeMask) {
    case varEmpty: return convertedTo(Kind::Empty);
    case varNull: return convertedTo(Kind::Null);
    case varSmallint:
    case varInteger:
    case varShortInt:
    case varByte:
    case varWord: return convertedTo(Kind::Integer);
    case varLongWord:
    case varInt64: return convertedTo(Kind::Int64);
    case varSingle:
    case varDouble: return convertedTo(Kind::Double);
    case varCurrency: return convertedTo(Kind::Currency);
    case varDate: return convertedTo(Kind::Date);
    case varOleStr:
    case varString: return convertedTo(Kind::String);
    case varBoolean: return convertedTo(Kind::Boolean);
    case varDispatch:
    case varUnknown: return convertedTo(Kind::Object);
    case varVariant: return *this;
    default: throw VariantError("Invalid variant type");
    }
}

int Variant::compare(const Variant& a, const Variant& b)
{
    const bool an = a.isEmptyOrNull(), bn = b.isEmptyOrNull();
    if (an || bn) {
        // Empty sorts before Null, and both sort before any other value.
        if (an && bn)
            return int(a.m_kind) - int(b.m_kind) < 0 ? -1 : (a.m_kind == b.m_kind ? 0 : 1);
        return an ? -1 : 1;
    }
    if (a.m_kind == Kind::String && b.m_kind == Kind::String) {
        const int c = QString::compare(a.rawString(), b.rawString(), Qt::CaseSensitive);
        return c < 0 ? -1 : c > 0;
    }
    if (a.m_kind == Kind::Object || b.m_kind == Kind::Object) {
        // Objects compare by address: equality means the same object, and the order has no meaning
        // beyond being consistent while both exist.
        if (a.m_kind == Kind::Object && b.m_kind == Kind::Object)
            return a.objPtr()->get() == b.objPtr()->get() ? 0 : (a.objPtr()->get() < b.objPtr()->get() ? -1 : 1);
        throw VariantError("Invalid variant operation");
    }
    if (a.m_kind == Kind::Array || b.m_kind == Kind::Array)
        throw VariantError("Invalid variant operation");
    if ((a.m_kind == Kind::Integer || a.m_kind == Kind::Int64 || a.m_kind == Kind::Boolean)
        && (b.m_kind == Kind::Integer || b.m_kind == Kind::Int64 || b.m_kind == Kind::Boolean)) {
        // Integer kinds are compared as int64_t, since large values could become equal as doubles.
        // True counts as -1 here, so it sorts before False and does not equal Integer 1.
        const int64_t x = a.toInt64(), y = b.toInt64();
        return x < y ? -1 : x > y;
    }
    const double x = a.toDouble(), y = b.toDouble();
    return x < y ? -1 : x > y;
}

// Stricter than compare(): the kinds must match, so Integer 1 and Double 1 differ, and no
// conversion is tried, so nothing throws for mixed kinds. Arrays match by item count and then item
// by item, nested arrays included.
bool Variant::identical(const Variant& o) const
{
    if (m_kind != o.m_kind)
        return false;
    switch (m_kind) {
    case Kind::Empty:
    case Kind::Null: return true;
    case Kind::Integer: return m_int == o.m_int;
    case Kind::Boolean: return m_bool == o.m_bool;
    case Kind::Double:
    case Kind::Date: return m_double == o.m_double;
    case Kind::String: return rawString() == o.rawString();
    case Kind::Object: return objPtr()->get() == o.objPtr()->get();
    case Kind::Array: {
        const auto& x = array().items();
        const auto& y = o.array().items();
        if (x.size() != y.size())
            return false;
        for (size_t i = 0; i < x.size(); ++i)
            if (!x[i].identical(y[i]))
                return false;
        return true;
    }
    // Int64 and Currency are both held in m_int64 and compare exactly.
    default: return m_int64 == o.m_int64;
    }
}

// Day 0 of the day numbers, so 31.12.1899 is 1 and 29.12.1899 is -1.
static const QDate oleEpoch(1899, 12, 30);

double toOleDate(const QDateTime& dt)
{
    const double days = double(oleEpoch.daysTo(dt.date()));
    const double t = dt.time().msecsSinceStartOfDay() / 86400000.0;
    // The fraction is the time of day and counts away from zero, so before the epoch it is
    // subtracted: 29.12.1899 06:00 is -1 - 0.25 = -1.25.
    return days >= 0 ? days + t : days - t;
}

QDateTime fromOleDate(double d)
{
    // trunc and the absolute fraction undo that sign rule: -1.25 splits into day -1 and 0.25,
    // which is 06:00. With floor the day would come out as -2.
    const double day = std::trunc(d);
    const double frac = std::fabs(d - day);
    const qint64 ms = qint64(std::llround(frac * 86400000.0));
    QDate date = oleEpoch.addDays(qint64(day));
    QTime time = QTime(0, 0).addMSecs(int(ms % 86400000));
    // Rounding to milliseconds can reach a full day. For 1.9999999999 ms is 86400000, the time
    // wraps to 00:00 and the date has to move on from day 1 to day 2.
    if (ms >= 86400000)
        date = date.addDays(1);
    return QDateTime(date, time);
}

double encodeDate(int year, int month, int day)
{
    const QDate d(year, month, day);
    // QDate also accepts years outside 1 to 9999, so the range is tested separately. A valid date
    // gives a whole number: 1 January 1900 is 2.
    if (!d.isValid() || year < 1 || year > 9999)
        throw VariantError("Invalid argument to date encode");
    return double(oleEpoch.daysTo(d));
}

void decodeDate(double oleDate, int& year, int& month, int& day)
{
    // Uses the same rounding as decodeTime(), so a time that rounds up to midnight yields the next
    // day here and 00:00 there.
    const QDate d = fromOleDate(oleDate).date();
    year = d.year();
    month = d.month();
    day = d.day();
}

double encodeTime(int hour, int minute, int second, int msec)
{
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || msec < 0 || msec > 999)
        throw VariantError("Invalid argument to time encode");
    // The fraction of a day, worked out in double from the first product on: 06:00 is 21600000 /
    // 86400000 = 0.25. The range check keeps the result below 1.
    return (((hour * 60.0 + minute) * 60.0 + second) * 1000.0 + msec) / 86400000.0;
}

void decodeTime(double oleDate, int& hour, int& minute, int& second, int& msec)
{
    const QTime t = fromOleDate(oleDate).time();
    hour = t.hour();
    minute = t.minute();
    second = t.second();
    msec = t.msec();
}

} // namespace vmo
