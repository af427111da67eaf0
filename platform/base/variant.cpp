/*
 * Implements a tagged value whose m_type, a kind with an optional subtype, says which member of
 * the shared storage is alive. The constructors, copyFrom, moveFrom and destroyOwned keep tag and
 * storage in step. The toX methods switch on the kind, send text through the number and date
 * parsers, and throw VariantError on failure; convertedTo and convertedToTypeCode build new values
 * from them. Comparison sorts kinds into classes first and converts only where the classes differ.
 * Objects and arrays are shared by reference count, and releaseShared frees nested ones in a loop.
 */
#include "platform/base/variant.h"

#include "platform/base/format.h"
#include "platform/base/numbers.h"

#include <cmath>
#include <limits>
#include <new>

namespace vmo {

Object::~Object() = default;

namespace {

const char* kindName(Variant::Kind k)
{
    switch (k) {
    case Variant::Kind::Empty: return "Empty";
    case Variant::Kind::Null: return "Null";
    case Variant::Kind::Integer: return "Integer";
    case Variant::Kind::Int64: return "Int64";
    case Variant::Kind::Double: return "Double";
    case Variant::Kind::Currency: return "Currency";
    case Variant::Kind::Date: return "Date";
    case Variant::Kind::String: return "String";
    case Variant::Kind::Boolean: return "Boolean";
    case Variant::Kind::Object: return "Dispatch";
    case Variant::Kind::Array: return "Array Variant";
    }
    return "Unknown";
}

// The class library's name of the value's type: its subtype's when it has one.
const char* nameOf(const Variant& v)
{
    switch (v.subtype()) {
    case Variant::Subtype::Smallint: return "Smallint";
    case Variant::Subtype::Byte: return "Byte";
    case Variant::Subtype::Single: return "Single";
    case Variant::Subtype::None: break;
    }
    return kindName(v.kind());
}

// Round half to even, as the class library's variant casts and Round do.
inline double roundEven(double v) { return std::nearbyint(v); }

// Tested on the double before the cast, because casting an out-of-range double to an integer is
// undefined. NaN fails both comparisons and so counts as not fitting.
bool fitsInt(double r) { return r >= -2147483648.0 && r <= 2147483647.0; }
// The upper bound is exclusive: INT64_MAX has no exact double, and the nearest one is 2^63, which
// no longer fits.
bool fitsInt64(double r) { return r >= -9223372036854775808.0 && r < 9223372036854775808.0; }

// Works on integers alone, so large amounts lose no digits on the way. 25000 (2.5) gives q = 2 and
// r = 5000; q is even, so it stays 2. 35000 (3.5) gives q = 3, which is odd, so it becomes 4.
int64_t roundScaledToInt64(int64_t scaled)
{
    // Currency → integer: divide by 10 000, half to even.
    int64_t q = scaled / Currency::Scale;
    int64_t r = scaled % Currency::Scale;
    if (r < 0)
        r = -r;
    const int64_t half = Currency::Scale / 2;
    // The direction comes from scaled and not from q, since q can be 0 for a negative amount:
    // -7500 gives q = 0, r = 7500 and the result -1.
    if (r > half || (r == half && (q & 1)))
        q += scaled < 0 ? -1 : 1;
    return q;
}

bool boolFromText(QStringView s, bool& out)
{
    const QStringView t = s.trimmed();
    if (t.compare(u"true", Qt::CaseInsensitive) == 0) {
        out = true;
        return true;
    }
    if (t.compare(u"false", Qt::CaseInsensitive) == 0) {
        out = false;
        return true;
    }
    return false;
}

// Keeps text that is no number apart from a number that is too large, because callers report the
// first with castError and the second with overflowError.
enum class TextNumber { Ok, Bad, Overflow };

// StrToInt, else StrToFloat rounded half to even, else "True"/"False" (-1/0).
TextNumber textToInt64(const QString& s, int64_t& out)
{
    // Integers go first because a double has 53 bits of precision: 9007199254740993 read through
    // parseFloat would come back as 9007199254740992.
    if (parseInteger(s, out))
        return TextNumber::Ok;
    double d = 0;
    if (parseFloat(s, d)) {
        const double r = roundEven(d);
        if (!fitsInt64(r))
            return TextNumber::Overflow;
        out = int64_t(r);
        return TextNumber::Ok;
    }
    bool b = false;
    if (boolFromText(s, b)) {
        out = b ? -1 : 0;
        return TextNumber::Ok;
    }
    return TextNumber::Bad;
}

// Gives -1, 0 or 1 using nothing but the less-than operator. NaN would therefore come out as
// equal, so doubles must be checked for it beforehand.
template <class T>
int cmp3(T a, T b) { return a < b ? -1 : (b < a ? 1 : 0); }

} // namespace

// Stores the amount as a count of ten-thousandths: 1.5 becomes 15000. NaN and amounts outside the
// 64-bit scaled range throw. The message names Double as the source, which is why toCurrency
// repeats the calculation to report its own type.
Currency Currency::fromDouble(double v)
{
    const double s = std::nearbyint(v * double(Scale));
    if (!fitsInt64(s))
        throw VariantError("Overflow while converting variant of type (Double) into type (Currency)");
    return Currency { int64_t(s) };
}

// The storage is raw memory, so owning values are built in place with placement new. The tag set
// here must match what is built, because destroyOwned picks the destructor by it.
Variant::Variant(const QString& v) : m_type(typeOf(Kind::String)) { new (&m_storage) QString(v); }
Variant::Variant(QString&& v) noexcept : m_type(typeOf(Kind::String)) { new (&m_storage) QString(std::move(v)); }
Variant::Variant(const char* v) : m_type(typeOf(Kind::String)) { new (&m_storage) QString(QString::fromUtf8(v)); }
Variant::Variant(const QChar& v) : m_type(typeOf(Kind::String)) { new (&m_storage) QString(v); }
Variant::Variant(ObjectPtr v) : m_type(typeOf(Kind::Object)) { new (&m_storage) ObjectPtr(std::move(v)); }
// The array lives behind a shared_ptr, so copying the variant shares it; detachedArray makes the
// separate copy before a change.
Variant::Variant(VariantArray v) : m_type(typeOf(Kind::Array))
{
    new (&m_storage) std::shared_ptr<VariantArray>(std::make_shared<VariantArray>(std::move(v)));
}

Variant Variant::fromDateTime(const QDateTime& dt) { return fromDate(toOleDate(dt)); }

Variant Variant::arrayOf(std::vector<Variant> items)
{
    // An empty list gives the bounds 0 to -1, an array without elements. The items are moved in
    // afterwards and must match these bounds in number.
    VariantArray a({ VariantArray::Bound { 0, int(items.size()) - 1 } });
    a.items() = std::move(items);
    return Variant(std::move(a));
}

namespace {
// The work list of the outermost release running on this thread (on its stack).
thread_local std::vector<std::shared_ptr<void>>* t_pendingReleases = nullptr;
} // namespace

// Freeing nested values directly would recurse once per level and could exhaust the stack. Instead
// the outermost call on a thread drains a list, and releases started inside it just add to that
// list. With array A holding B holding C, freeing A queues B, and freeing B in the loop queues C,
// so the depth stays constant.
void releaseShared(std::shared_ptr<void>&& last) noexcept
{
    if (last.use_count() != 1) {
        last.reset(); // not the last owner: nothing is freed now
        return;
    }
    if (t_pendingReleases) {
        try {
            t_pendingReleases->push_back(std::move(last));
            return;
        } catch (...) {
            last.reset(); // no memory for the list: freed here
            return;
        }
    }
    std::vector<std::shared_ptr<void>> pending;
    // Must be set before the reset, because the destructors that the reset runs look for the list
    // here.
    t_pendingReleases = &pending;
    last.reset();
    while (!pending.empty()) {
        // Taken out of the list before it is freed: its destructor may push more entries, and a
        // reallocation would invalidate a reference to the last element.
        std::shared_ptr<void> next = std::move(pending.back());
        pending.pop_back();
        next.reset();
    }
    // The list is a local variable, so a pointer left behind would send the next release into a
    // dead stack frame.
    t_pendingReleases = nullptr;
}

// Ends the lifetime of the owned content but leaves m_type as it was. The caller has to store a
// new value and tag before the variant is used again.
void Variant::destroyOwned() noexcept
{
    switch (kind()) {
    case Kind::String: strPtr()->~QString(); break;
    case Kind::Object:
        // A sole owner hands its pointer to releaseShared, so that nested content is freed from
        // the list. A shared pointer just drops its count in the destructor below, which has to
        // run in both cases.
        if (objPtr()->use_count() == 1)
            releaseShared(std::move(*objPtr()));
        objPtr()->~ObjectPtr();
        break;
    case Kind::Array:
        if (arrPtr()->use_count() == 1)
            releaseShared(std::move(*arrPtr()));
        arrPtr()->~shared_ptr<VariantArray>();
        break;
    default: break;
    }
}

// Expects storage that owns nothing, since an earlier string or pointer would be overwritten
// without its destructor. Objects and arrays are shared, not duplicated. The plain kinds travel
// through m_int64, which carries the bits of whichever small member is in use.
void Variant::copyFrom(const Variant& o)
{
    switch (o.kind()) {
    case Kind::String: new (&m_storage) QString(o.rawString()); break;
    case Kind::Object: new (&m_storage) ObjectPtr(*o.objPtr()); break;
    case Kind::Array: new (&m_storage) std::shared_ptr<VariantArray>(*o.arrPtr()); break;
    default: m_int64 = o.m_int64; break;
    }
    m_type = o.m_type;
}

// Like copyFrom, needs storage that owns nothing. A string, object or array leaves the source
// Empty, while the plain kinds return early and leave the source unchanged.
void Variant::moveFrom(Variant&& o) noexcept
{
    m_type = o.m_type;
    switch (o.kind()) {
    case Kind::String: new (&m_storage) QString(std::move(*o.strPtr())); break;
    case Kind::Object: new (&m_storage) ObjectPtr(std::move(*o.objPtr())); break;
    case Kind::Array: new (&m_storage) std::shared_ptr<VariantArray>(std::move(*o.arrPtr())); break;
    default: m_int64 = o.m_int64; return;
    }
    // A moved-from string or pointer is still a live object and needs its destructor before the
    // storage is reused as a plain number.
    o.destroyOwned();
    o.m_type = typeOf(Kind::Empty);
    o.m_int64 = 0;
}

int Variant::typeCode() const noexcept
{
    switch (kind()) {
    case Kind::Empty: return varEmpty;
    case Kind::Null: return varNull;
    case Kind::Integer: return varInteger;
    case Kind::Int64: return varInt64;
    case Kind::Double: return varDouble;
    case Kind::Currency: return varCurrency;
    case Kind::Date: return varDate;
    case Kind::String: return varString;
    case Kind::Boolean: return varBoolean;
    case Kind::Object: return varDispatch;
    // An array reports its element type combined with the array flag. Subtypes do not show in the
    // code for any kind.
    case Kind::Array: return varArray | (*arrPtr())->elementType();
    }
    return varEmpty;
}

QString Variant::typeName() const { return QString::fromLatin1(nameOf(*this)); }

bool Variant::isNumeric() const noexcept
{
    // Date and Boolean are left out, although both convert to numbers.
    return kind() == Kind::Integer || kind() == Kind::Int64 || kind() == Kind::Double || kind() == Kind::Currency;
}

// Does not return. The conversion methods rely on this where a case ends in the call without a
// return or break.
void Variant::castError(Kind to) const
{
    throw VariantError(std::string("Could not convert variant of type (") + nameOf(*this) + ") into type ("
        + kindName(to) + ")");
}

void Variant::overflowError(Kind to) const
{
    throw VariantError(std::string("Overflow while converting variant of type (") + nameOf(*this)
        + ") into type (" + kindName(to) + ")");
}

// For targets that have no Kind of their own, such as Byte or LongWord.
void Variant::overflowError(const char* toTypeName) const
{
    throw VariantError(std::string("Overflow while converting variant of type (") + nameOf(*this)
        + ") into type (" + toTypeName + ")");
}

// True converts to -1, not 1, and Empty to 0. Null, objects and arrays raise a cast error.
// Fractions round half to even, so 2.5 gives 2 and 3.5 gives 4.
int Variant::toInt() const
{
    switch (kind()) {
    case Kind::Integer: return m_int;
    case Kind::Empty: return 0;
    case Kind::Boolean: return m_bool ? -1 : 0;
    case Kind::Int64:
        if (m_int64 < std::numeric_limits<int>::min() || m_int64 > std::numeric_limits<int>::max())
            overflowError(Kind::Integer);
        return int(m_int64);
    case Kind::Double:
    case Kind::Date: {
        const double r = roundEven(m_double);
        if (!fitsInt(r))
            overflowError(Kind::Integer);
        return int(r);
    }
    case Kind::Currency: {
        const int64_t r = roundScaledToInt64(m_int64);
        if (r < std::numeric_limits<int>::min() || r > std::numeric_limits<int>::max())
            overflowError(Kind::Integer);
        return int(r);
    }
    case Kind::String: {
        int64_t v = 0;
        switch (textToInt64(rawString(), v)) {
        case TextNumber::Bad: castError(Kind::Integer);
        case TextNumber::Overflow: overflowError(Kind::Integer);
        case TextNumber::Ok: break;
        }
        // The text was read as 64 bits, so "3000000000" parses without trouble and is rejected
        // here as an overflow.
        if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
            overflowError(Kind::Integer);
        return int(v);
    }
    default: castError(Kind::Integer);
    }
}

// Follows the rules of toInt with the wider range. Currency needs no range check, because dividing
// by 10,000 always leaves a value that fits.
int64_t Variant::toInt64() const
{
    switch (kind()) {
    case Kind::Integer: return m_int;
    case Kind::Int64: return m_int64;
    case Kind::Empty: return 0;
    case Kind::Boolean: return m_bool ? -1 : 0;
    case Kind::Double:
    case Kind::Date: {
        const double r = roundEven(m_double);
        if (!fitsInt64(r))
            overflowError(Kind::Int64);
        return int64_t(r);
    }
    case Kind::Currency: return roundScaledToInt64(m_int64);
    case Kind::String: {
        int64_t v = 0;
        switch (textToInt64(rawString(), v)) {
        case TextNumber::Bad: castError(Kind::Int64);
        case TextNumber::Overflow: overflowError(Kind::Int64);
        case TextNumber::Ok: break;
        }
        return v;
    }
    default: castError(Kind::Int64);
    }
}

// Text is tried as a float first, then as an integer for spellings that parseFloat refuses, then
// as True or False. Int64 values beyond 2^53 may be rounded to the nearest double.
double Variant::toDouble() const
{
    switch (kind()) {
    case Kind::Double:
    case Kind::Date: return m_double;
    case Kind::Integer: return m_int;
    case Kind::Int64: return double(m_int64);
    case Kind::Currency: return Currency::fromScaled(m_int64).toDouble();
    case Kind::Empty: return 0;
    case Kind::Boolean: return m_bool ? -1 : 0;
    case Kind::String: {
        const QString& s = rawString();
        double d = 0;
        if (parseFloat(s, d))
            return d;
        int64_t i = 0;
        if (parseInteger(s, i))
            return double(i);
        bool b = false;
        if (boolFromText(s, b))
            return b ? -1 : 0;
        castError(Kind::Double);
    }
    default: castError(Kind::Double);
    }
}

Currency Variant::toCurrency() const
{
    switch (kind()) {
    case Kind::Currency: return Currency::fromScaled(m_int64);
    case Kind::Empty: return Currency {};
    case Kind::Integer: return Currency::fromScaled(int64_t(m_int) * Currency::Scale);
    case Kind::Boolean: return Currency::fromScaled(m_bool ? -Currency::Scale : 0);
    case Kind::Int64:
        // Checked before multiplying, because signed overflow is undefined. The largest whole
        // amount that passes is 922337203685477.
        if (m_int64 > INT64_MAX / Currency::Scale || m_int64 < INT64_MIN / Currency::Scale)
            overflowError(Kind::Currency);
        return Currency::fromScaled(m_int64 * Currency::Scale);
    case Kind::Double:
    case Kind::Date: {
        const double s = std::nearbyint(m_double * double(Currency::Scale));
        if (!fitsInt64(s))
            overflowError(Kind::Currency);
        return Currency::fromScaled(int64_t(s));
    }
    case Kind::String: {
        int64_t scaled = 0;
        if (parseCurrency(rawString(), scaled))
            return Currency::fromScaled(scaled);
        int64_t i = 0;
        // Goes through an Int64 variant to reuse the range check above. An overflow raised there
        // names Int64 as the source type, not String.
        if (parseInteger(rawString(), i))
            return Variant(i).toCurrency();
        double d = 0;
        // Text that reads as a float but not as currency or an integer is reported as too large,
        // not as badly formed.
        if (parseFloat(rawString(), d))
            overflowError(Kind::Currency);
        bool b = false;
        if (boolFromText(rawString(), b))
            return Currency::fromScaled(b ? -Currency::Scale : 0);
        castError(Kind::Currency);
    }
    default: castError(Kind::Currency);
    }
}

double Variant::toDate() const
{
    switch (kind()) {
    case Kind::Date:
    case Kind::Double: return m_double;
    case Kind::Empty: return 0;
    case Kind::Integer: return m_int;
    case Kind::Int64: return double(m_int64);
    case Kind::Currency: return Currency::fromScaled(m_int64).toDouble();
    case Kind::Boolean: return m_bool ? -1 : 0;
    case Kind::String: {
        double d = 0;
        // Dates go before numbers, so text that both parsers accept is taken as a date.
        if (parseDateTime(rawString(), d))
            return d;
        if (parseFloat(rawString(), d))
            return d;
        castError(Kind::Date);
    }
    default: castError(Kind::Date);
    }
}

QDateTime Variant::toDateTime() const
{
    const double d = toDate();
    QDateTime dt = fromOleDate(d);
    // A day number that has no valid QDateTime is reported as an overflow.
    if (!dt.isValid())
        overflowError(Kind::Date);
    return dt;
}

// Non-zero means true. Currency is tested by its scaled value, so even 0.0001, stored as 1, is
// true. Text is tried as True or False before it is read as a number, and Null raises an error
// instead of giving false.
bool Variant::toBool() const
{
    switch (kind()) {
    case Kind::Boolean: return m_bool;
    case Kind::Empty: return false;
    case Kind::Integer: return m_int != 0;
    case Kind::Int64:
    case Kind::Currency: return m_int64 != 0;
    case Kind::Double:
    case Kind::Date: return m_double != 0;
    case Kind::String: {
        bool b = false;
        if (boolFromText(rawString(), b))
            return b;
        double d = 0;
        if (parseFloat(rawString(), d))
            return d != 0;
        int64_t i = 0;
        if (parseInteger(rawString(), i))
            return i != 0;
        castError(Kind::Boolean);
    }
    default: castError(Kind::Boolean);
    }
}

QString Variant::toString() const { return toString(FormatSettings::invariant()); }

QString Variant::toString(const FormatSettings& fs) const
{
    switch (kind()) {
    case Kind::String: return rawString();
    case Kind::Empty: return QString();
    case Kind::Integer: return QString::number(m_int);
    case Kind::Int64: return QString::number(m_int64);
    // A Single is printed with 7 digits instead of 15, so the noise from widening a float to a
    // double does not show.
    case Kind::Double: return floatToStr(m_double, fs.decimalSeparator, subtype() == Subtype::Single ? 7 : 15);
    case Kind::Currency: return currToStr(m_int64, fs.decimalSeparator);
    case Kind::Date: return dateTimeToStr(m_double, fs);
    case Kind::Boolean: return m_bool ? QStringLiteral("True") : QStringLiteral("False");
    default: castError(Kind::String);
    }
}

// Null gives an empty text here, whereas toString raises a cast error for it.
QString Variant::toDisplayString() const
{
    if (kind() == Kind::Null)
        return QString();
    return toString();
}

ObjectPtr Variant::toObject() const
{
    switch (kind()) {
    case Kind::Object: return *objPtr();
    case Kind::Empty:
    case Kind::Null: return nullptr;
    default: castError(Kind::Object);
    }
}

void Variant::notAnArray() const { throw VariantError("Variant is not an array"); }

// To be called before writing to the array. If other variants share it, this one gets its own copy
// first and the others keep the old content. The copy is one level deep: nested arrays stay shared
// until they are detached themselves.
VariantArray& Variant::detachedArray()
{
    if (kind() != Kind::Array)
        notAnArray();
    std::shared_ptr<VariantArray>& p = *arrPtr();
    if (p.use_count() > 1)
        p = std::make_shared<VariantArray>(*p);
    return *p;
}

Variant Variant::convertedTo(Kind k) const
{
    // Compares the whole type and not just the kind, so a value with a subtype is converted and
    // comes back as the plain kind.
    if (m_type == typeOf(k))
        return *this;
    switch (k) {
    case Kind::Empty: return Variant();
    case Kind::Null: return null();
    case Kind::Integer: return Variant(toInt());
    case Kind::Int64: return Variant(toInt64());
    case Kind::Double: return Variant(toDouble());
    case Kind::Currency: return Variant(toCurrency());
    case Kind::Date: return fromDate(toDate());
    case Kind::String:
        if (kind() == Kind::Null)
            castError(Kind::String);
        return Variant(toString());
    case Kind::Boolean: return Variant(toBool());
    case Kind::Object: return Variant(toObject());
    case Kind::Array: castError(Kind::Array);
    }
    castError(k);
}

Variant Variant::convertedToTypeCode(int code) const
{
    // The array flag is tested first, and the element type in the code is not looked at: an
    // existing array is returned unchanged whatever its elements are.
    if (code & varArray) {
        if (kind() == Kind::Array)
            return *this;
        castError(Kind::Array);
    }
    switch (code & varTypeMask) {
    case varEmpty: return convertedTo(Kind::Empty);
    case varNull: return convertedTo(Kind::Null);
    // The small integer types share one pattern: convert with toInt, check the range, and return a
    // plain Integer. For Smallint 32767 passes and 32768 overflows.
    case varSmallint: {
        const int v = toInt();
        if (v < -32768 || v > 32767)
            overflowError("Smallint");
        return Variant(v);
    }
    case varShortInt: {
        const int v = toInt();
        if (v < -128 || v > 127)
            overflowError("ShortInt");
        return Variant(v);
    }
    case varByte: {
        const int v = toInt();
        if (v < 0 || v > 255)
            overflowError("Byte");
        return Variant(v);
    }
    case varWord: {
        const int v = toInt();
        if (v < 0 || v > 65535)
            overflowError("Word");
        return Variant(v);
    }
    // Goes through 64 bits because values up to 4294967295 do not fit an int; the result is an
    // Int64.
    case varLongWord: {
        const int64_t v = toInt64();
        if (v < 0 || v > int64_t(UINT32_MAX))
            overflowError("LongWord");
        return Variant(v);
    }
    case varInteger: return convertedTo(Kind::Integer);
    case varInt64: return convertedTo(Kind::Int64);
    case varSingle: {
        const double d = toDouble();
        if (std::fabs(d) > double(std::numeric_limits<float>::max()))
            overflowError("Single");
        // The trip through float drops the extra precision, so 0.1 comes back as about
        // 0.100000001.
        return Variant(double(float(d)));
    }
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

namespace {

// Groups kinds that compare by the same rule. Integers, Double, Currency and Date fall into Number
// through the default case of classOf.
enum class CmpClass { Nothing, Number, Text, Boolean, Object, Array };

CmpClass classOf(Variant::Kind k)
{
    switch (k) {
    case Variant::Kind::Empty:
    case Variant::Kind::Null: return CmpClass::Nothing;
    case Variant::Kind::String: return CmpClass::Text;
    case Variant::Kind::Boolean: return CmpClass::Boolean;
    case Variant::Kind::Object: return CmpClass::Object;
    case Variant::Kind::Array: return CmpClass::Array;
    default: return CmpClass::Number;
    }
}

// Exact comparison of two numeric kinds: integers as integers, currency by its scaled
// value, anything with a double as double.
int compareNumbers(const Variant& a, const Variant& b)
{
    using K = Variant::Kind;
    // Boolean counts as an integer of -1 or 0, so True equals the Integer -1 and sorts below 0.
    auto isInt = [](K k) { return k == K::Integer || k == K::Int64 || k == K::Boolean; };
    if (isInt(a.kind()) && isInt(b.kind()))
        return cmp3(a.toInt64(), b.toInt64());
    if ((a.kind() == K::Currency || isInt(a.kind())) && (b.kind() == K::Currency || isInt(b.kind()))) {
        // Scaling an Int64 by 10,000 can exceed 64 bits, so both sides are widened to 128 bits and
        // the comparison stays exact.
        auto scaled = [&](const Variant& v) -> __int128 {
            return v.kind() == K::Currency ? __int128(v.rawInt64()) : __int128(v.toInt64()) * Currency::Scale;
        };
        return cmp3(scaled(a), scaled(b));
    }
    const double x = a.toDouble(), y = b.toDouble();
    // Without this check cmp3 would report NaN as equal to every number.
    if (std::isnan(x) || std::isnan(y))
        throw VariantError("Invalid variant operation");
    return cmp3(x, y);
}

} // namespace

// Returns -1, 0 or 1, or throws when the two kinds have no order. The order of the checks matters:
// Empty and Null are settled first, so even an array can be compared with them, and the later
// branches rely on the earlier ones having removed their classes.
int Variant::compare(const Variant& a, const Variant& b)
{
    const CmpClass ca = classOf(a.kind()), cb = classOf(b.kind());
    if (ca == CmpClass::Nothing || cb == CmpClass::Nothing) {
        // Empty first, then Null, then every value.
        auto rank = [](const Variant& v) { return v.isEmpty() ? 0 : v.isNull() ? 1 : 2; };
        return cmp3(rank(a), rank(b));
    }
    if (ca == CmpClass::Array || cb == CmpClass::Array)
        throw VariantError("Invalid variant operation");
    if (ca == CmpClass::Object || cb == CmpClass::Object) {
        if (ca != cb)
            throw VariantError("Invalid variant operation");
        // Objects are equal when they are the same object; order is only stable, not meaningful.
        return cmp3(static_cast<const void*>(a.objPtr()->get()), static_cast<const void*>(b.objPtr()->get()));
    }
    if (ca == CmpClass::Text && cb == CmpClass::Text) {
        const int c = a.rawString().compare(b.rawString(), Qt::CaseSensitive);
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    // The text is read as a Boolean and both sides become -1 or 0, so "5" equals True, and True
    // sorts before False.
    if (ca == CmpClass::Boolean && cb == CmpClass::Text)
        return cmp3(a.m_bool ? -1 : 0, b.toBool() ? -1 : 0);
    if (ca == CmpClass::Text && cb == CmpClass::Boolean)
        return cmp3(a.toBool() ? -1 : 0, b.m_bool ? -1 : 0);
    if (ca == CmpClass::Text || cb == CmpClass::Text) {
        // Text against a number compares numerically; text that is no number raises.
        const Variant& t = ca == CmpClass::Text ? a : b;
        // Keeps track of which side held the text, so that the converted value returns to its own
        // side and the sign stays right. "10" against the Integer 9 gives 1, though as text "10"
        // would sort before "9".
        const Variant& other = ca == CmpClass::Text ? b : a;
        // Against a date, text is read as a date ("05.03.2024"); else as a number.
        const Variant n = other.kind() == Kind::Date ? fromDate(t.toDate()) : Variant(t.toDouble());
        return ca == CmpClass::Text ? compareNumbers(n, b) : compareNumbers(a, n);
    }
    return compareNumbers(a, b);
}

// Stricter than compare, and converts nothing: an Integer 1 and a Double 1.0 compare as equal but
// are not identical, because their types differ. Two NaN values count as identical here, where
// compare throws.
bool Variant::identical(const Variant& o) const
{
    if (m_type != o.m_type)
        return false;
    switch (kind()) {
    case Kind::Empty:
    case Kind::Null: return true;
    case Kind::Integer: return m_int == o.m_int;
    case Kind::Int64:
    case Kind::Currency: return m_int64 == o.m_int64;
    case Kind::Double:
    case Kind::Date: return m_double == o.m_double || (std::isnan(m_double) && std::isnan(o.m_double));
    case Kind::Boolean: return m_bool == o.m_bool;
    case Kind::String: return rawString() == o.rawString();
    case Kind::Object: return objPtr()->get() == o.objPtr()->get();
    case Kind::Array: {
        const VariantArray& x = **arrPtr();
        const VariantArray& y = **o.arrPtr();
        // Variants that share one array are identical without a walk through its elements.
        if (&x == &y)
            return true;
        if (x.dimCount() != y.dimCount() || x.elementType() != y.elementType())
            return false;
        // The bounds are compared before the items because the flat item list does not show the
        // shape: a 2 by 3 and a 3 by 2 array both hold six items.
        for (int d = 0; d < x.dimCount(); ++d)
            if (x.bound(d).low != y.bound(d).low || x.bound(d).high != y.bound(d).high)
                return false;
        return x.items() == y.items();
    }
    }
    return false;
}

} // namespace vmo
