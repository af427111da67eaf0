/*
 * Carries out the language's operations on Variant values: conversions, operators, property
 * access, calls and errors. The operators rest on the conversions, and converting an object goes
 * through toPrimitive(), which looks up methods with getMember() and runs them with callValue(),
 * so even a comparison or an addition can run script code or throw. Values of the host pass
 * fromNative() on the way in and toNative() on the way out. Property access and calls first ask
 * whether the value is a script object and otherwise turn to its rtti::Dispatch. Failures leave
 * through throwError() as a ScriptError that carries a script error object.
 */
#include "platform/script/jscript/runtime.h"

#include "platform/base/numbers.h"
#include "platform/rtti/native_object.h"
#include "platform/script/exceptions.h"
#include "platform/script/jscript/interp.h"

#include <QDateTime>
#include <QRegularExpression>

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace vmo::script::js {

using Kind = Variant::Kind;

// ---------------------------------------------------------------- errors

void throwError(const QString& kind, const QString& message)
{
    // The error object travels inside the C++ exception, so a catch clause gets this very object
    // from caughtValue(), while other languages can use the kind and the message.
    ScriptError err(message, kind);
    err.setExceptionObject(Variant(ObjectPtr(newError(kind, message))));
    throw err;
}

namespace {
// The exception object of `throw undefined`: other languages see an Error, a catch clause
// of this language gets undefined back.
class ThrownUndefined final : public ExceptionObject {
public:
    ThrownUndefined() : ExceptionObject(QStringLiteral("Error"), QStringLiteral("undefined")) { }
};

// The class names that caughtValue() keeps as they are; other names become one of these.
const QStringList& errorKinds()
{
    static const QStringList k = { QStringLiteral("Error"), QStringLiteral("TypeError"), QStringLiteral("RangeError"),
                                   QStringLiteral("SyntaxError"), QStringLiteral("ReferenceError"), QStringLiteral("EvalError"),
                                   QStringLiteral("URIError") };
    return k;
}
} // namespace

// The value a catch clause sees, the reverse of errorFromValue(). Exceptions of the runtime become
// script error objects, while a value thrown by a script comes back as it was.
Variant caughtValue(const ScriptError& e)
{
    const Variant v = e.exceptionObject();
    // This test must come before the next one: ThrownUndefined is itself an ExceptionObject and
    // would otherwise be caught as an Error object.
    if (dynamic_cast<ThrownUndefined*>(rtti::dispatchOf(v)))
        return Variant();
    if (dynamic_cast<ExceptionObject*>(rtti::dispatchOf(v))) {
        // An error of the runtime or of a native: an error object of the nearest kind.
        const QString kind = errorKinds().contains(e.className()) ? e.className()
            : e.className() == QLatin1String("EStackOverflow")                ? QStringLiteral("RangeError")
                                                                               : QStringLiteral("Error");
        JsObjectPtr o = newError(kind, e.message());
        // A class name with no counterpart in the language survives as the object's own `name`, so
        // a script can still tell such errors apart. EStackOverflow needs none, having become a
        // RangeError.
        if (kind == QLatin1String("Error") && e.className() != QLatin1String("Exception") && e.className() != QLatin1String("Error"))
            o->put(QStringLiteral("name"), Variant(e.className()), Hidden);
        return Variant(ObjectPtr(o));
    }
    return v;
}

// Wraps a thrown value for the way through C++. The value itself goes along as the exception
// object; class name and message are for those who see only the ScriptError.
ScriptError errorFromValue(const Variant& v)
{
    QString cls = QStringLiteral("Error");
    QString message;
    if (JsObject* o = jsObjectOf(v); o && o->cls() == JsClass::Error) {
        cls = toString(getMember(v, QStringLiteral("name")));
        message = toString(getMember(v, QStringLiteral("message")));
    } else {
        // toString() may run the object's own methods. An exception from them must not take the
        // place of the one being reported.
        try {
            message = toString(v);
        } catch (...) {
            message = QStringLiteral("[object]");
        }
        // Throwing the number 5 reads "Uncaught 5", and throwing the text "x" reads just "x".
        if (!jsObjectOf(v) && !v.isString())
            message = QStringLiteral("Uncaught ") + message;
    }
    ScriptError err(message, cls);
    // Undefined travels as a ThrownUndefined object, which caughtValue() turns back into an empty
    // value.
    err.setExceptionObject(v.isEmpty() ? Variant(ObjectPtr(std::make_shared<ThrownUndefined>())) : v);
    return err;
}

// ---------------------------------------------------------------- conversions

namespace {
bool isJsSpace(QChar c)
{
    // The control characters, the line and paragraph separators and the byte order mark are listed
    // because Unicode does not put them in the Separator_Space category tested last.
    const char16_t u = c.unicode();
    return u == 9 || u == 10 || u == 11 || u == 12 || u == 13 || u == 32 || u == 0xA0 || u == 0x2028 || u == 0x2029 || u == 0xFEFF
        || c.category() == QChar::Separator_Space;
}
} // namespace

// The whole trimmed text must be a number, otherwise the result is NaN: " 12 " gives 12, "12px"
// gives NaN, and blank text gives 0.
double stringToNumber(const QString& raw)
{
    qsizetype b = 0, e = raw.size();
    while (b < e && isJsSpace(raw.at(b)))
        ++b;
    while (e > b && isJsSpace(raw.at(e - 1)))
        --e;
    const QString s = raw.mid(b, e - b);
    if (s.isEmpty())
        return 0;
    // Hexadecimal takes no sign: "-0x10" fails the decimal test below and gives NaN. "0x" alone is
    // too short for this branch and ends the same way.
    if (s.size() > 2 && s.at(0) == u'0' && (s.at(1) == u'x' || s.at(1) == u'X')) {
        double v = 0;
        for (qsizetype i = 2; i < s.size(); ++i) {
            const int d = QStringView(s).mid(i, 1).toInt(nullptr, 16);
            const char16_t c = s.at(i).unicode();
            if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')))
                return NAN;
            // For "0x1F" v goes from 1 to 1 * 16 + 15 = 31. It is a double, so long texts lose
            // precision instead of overflowing.
            v = v * 16 + d;
        }
        return v;
    }
    QString t = s;
    bool neg = false;
    // One sign is taken off here; a second one, as in "+-5", fails the pattern below.
    if (t.startsWith(u'+') || t.startsWith(u'-')) {
        neg = t.startsWith(u'-');
        t = t.mid(1);
    }
    if (t == QLatin1String("Infinity"))
        return neg ? -INFINITY : INFINITY;
    // strtod() alone would accept more than the language does, such as "inf", "nan" or a number
    // followed by other text. The pattern also guarantees ASCII, so toLatin1() loses nothing.
    static const QRegularExpression decimal(QStringLiteral("^(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?$"));
    if (!decimal.match(t).hasMatch())
        return NAN;
    const QByteArray bytes = t.toLatin1();
    const double v = std::strtod(bytes.constData(), nullptr);
    return neg ? -v : v;
}

// Undefined gives NaN but null gives 0. An object is first reduced by toPrimitive(), which may run
// script code and throw.
double toNumber(const Variant& v)
{
    switch (v.kind()) {
    case Kind::Integer: return v.rawInt();
    case Kind::Double: return v.rawDouble();
    case Kind::Empty: return NAN;
    case Kind::Null: return 0;
    case Kind::Boolean: return v.rawBool() ? 1 : 0;
    case Kind::String: return stringToNumber(v.rawString());
    case Kind::Int64: return double(v.rawInt64());
    case Kind::Currency: return v.rawCurrency().toDouble();
    case Kind::Date: return double(v.toDateTime().toMSecsSinceEpoch());
    case Kind::Object: return toNumber(toPrimitive(v, Hint::Number));
    case Kind::Array: return NAN;
    }
    return NAN;
}

QString numberToString(double d)
{
    if (std::isnan(d))
        return QStringLiteral("NaN");
    // Negative zero is caught here too and loses its sign.
    if (d == 0)
        return QStringLiteral("0");
    if (std::isinf(d))
        return d > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    // Whole numbers of this size are exact in an int64_t, so they skip the search for digits
    // below.
    if (std::fabs(d) < 1e15 && d == std::trunc(d))
        return QString::number(int64_t(d));
    // The shortest digits that read back as the same number.
    char buf[40];
    int prec = 1;
    // Tries one digit, then two, and so on. Seventeen significant digits are enough for a double,
    // so the loop ends with a text that reads back as d.
    for (; prec <= 17; ++prec) {
        std::snprintf(buf, sizeof buf, "%.*e", prec - 1, d);
        if (std::strtod(buf, nullptr) == d)
            break;
    }
    const QString text = QString::fromLatin1(buf);
    const bool neg = text.startsWith(u'-');
    const qsizetype ePos = text.indexOf(u'e');
    // Splits the text into bare digits and the position of the point: 1234.5 is printed as
    // "1.2345e+03", giving digits "12345", exp 3, k = 5 and n = 4.
    QString digits = text.mid(neg ? 1 : 0, ePos - (neg ? 1 : 0));
    digits.remove(u'.');
    const int exp = text.mid(ePos + 1).toInt();
    const int k = int(digits.size());
    const int n = exp + 1;
    QString out;
    // n is the number of digits before the point. 1e20 has n = 21 and is written out with zeros;
    // 1234.5 has n = 4 < k and gets a point inside; 0.000001 has n = -5 and becomes "0." with five
    // zeros and a 1. Outside these ranges the exponent form is used.
    if (k <= n && n <= 21) {
        out = digits + QString(n - k, u'0');
    } else if (0 < n && n <= 21) {
        out = digits.left(n) + u'.' + digits.mid(n);
    } else if (-6 < n && n <= 0) {
        out = QStringLiteral("0.") + QString(-n, u'0') + digits;
    } else {
        // 1e21 has n = 22 and becomes "1e+21"; 1e-7 has n = -6 and becomes "1e-7".
        out = digits.left(1);
        if (k > 1)
            out += u'.' + digits.mid(1);
        out += u'e' + QString(n - 1 >= 0 ? QStringLiteral("+") : QString()) + QString::number(n - 1);
    }
    return neg ? u'-' + out : out;
}

// Requires a radix from 2 to 36, as it indexes the digit table below. Ten takes the
// shortest-digits path instead.
QString numberToString(double d, int radix)
{
    if (radix == 10 || std::isnan(d) || std::isinf(d))
        return numberToString(d);
    const bool neg = d < 0;
    d = std::fabs(d);
    double ip = std::floor(d);
    double fp = d - ip;
    QString intPart;
    static const char* digits = "0123456789abcdefghijklmnopqrstuvwxyz";
    if (ip == 0)
        intPart = QStringLiteral("0");
    // Digits come out lowest first and are therefore prepended: 255 in base 16 gives 15, then 15,
    // so "ff".
    while (ip > 0) {
        const int dg = int(std::fmod(ip, radix));
        intPart.prepend(QChar(digits[dg]));
        ip = std::floor(ip / radix);
    }
    QString frac;
    // Many fractions have no end in the new base, so they are cut after 52 digits without
    // rounding. 0.5 in base 2 ends after one step as "0.1".
    for (int i = 0; fp > 0 && i < 52; ++i) {
        fp *= radix;
        const int dg = int(fp);
        frac += QChar(digits[dg]);
        fp -= dg;
    }
    QString out = intPart;
    if (!frac.isEmpty())
        out += u'.' + frac;
    return neg ? u'-' + out : out;
}

// Dates and arrays of the host are turned into script objects first, so they read the same as the
// script's own.
QString toString(const Variant& v)
{
    switch (v.kind()) {
    case Kind::String: return v.rawString();
    case Kind::Integer: return decimalText(v.rawInt());
    case Kind::Double: return numberToString(v.rawDouble());
    case Kind::Empty: return QStringLiteral("undefined");
    case Kind::Null: return QStringLiteral("null");
    case Kind::Boolean: return v.rawBool() ? QStringLiteral("true") : QStringLiteral("false");
    case Kind::Int64: return decimalText(v.rawInt64());
    case Kind::Currency: return numberToString(v.rawCurrency().toDouble());
    case Kind::Date: return toString(fromNative(v));
    case Kind::Object: return toString(toPrimitive(v, Hint::String));
    case Kind::Array: return toString(fromNative(v));
    }
    return QString();
}

// Zero, NaN, empty text, undefined, null and a null object reference are false. A script object is
// true whatever it wraps, even a Boolean object holding false.
bool toBoolean(const Variant& v)
{
    switch (v.kind()) {
    case Kind::Boolean: return v.rawBool();
    case Kind::Integer: return v.rawInt() != 0;
    case Kind::Double: return v.rawDouble() != 0 && !std::isnan(v.rawDouble());
    case Kind::String: return !v.rawString().isEmpty();
    case Kind::Empty:
    case Kind::Null: return false;
    case Kind::Object: return v.rawObject() != nullptr;
    case Kind::Int64: return v.rawInt64() != 0;
    case Kind::Currency: return v.rawCurrency().scaled != 0;
    default: return true;
    }
}

// Asks the object for valueOf and toString, in the order the hint prefers, and takes the first
// result that is not an object. Both calls may run script code.
Variant toPrimitive(const Variant& v, Hint hint)
{
    bool preferString = hint == Hint::String;
    if (!v.isObject())
        return v;
    JsObject* o = jsObjectOf(v);
    // Native objects are not asked: their text is made from the class name, whatever the hint.
    if (!o) {
        rtti::Dispatch* d = rtti::dispatchOf(v);
        return Variant(d ? QStringLiteral("[object %1]").arg(d->className()) : QStringLiteral("null"));
    }
    // Without a hint a date prefers text, so adding 1 to a Date object appends "1" to its text
    // instead of adding a millisecond.
    if (o->cls() == JsClass::Date && hint == Hint::Default)
        preferString = true;
    const QString first = preferString ? QStringLiteral("toString") : QStringLiteral("valueOf");
    const QString second = preferString ? QStringLiteral("valueOf") : QStringLiteral("toString");
    for (const QString& name : { first, second }) {
        const Variant fn = getMember(v, name);
        // A missing or non-callable method is passed over silently; the error comes only when both
        // names have failed.
        if (isCallable(fn)) {
            Variant r = callValue(fn, v, nullptr, 0);
            if (!r.isObject())
                return r;
        }
    }
    throwError(QStringLiteral("TypeError"), QStringLiteral("Cannot convert object to primitive value"));
}

// Takes the low 32 bits as a signed number: 4294967295 becomes -1.
int32_t toInt32(const Variant& v)
{
    if (v.kind() == Kind::Integer)
        return v.rawInt();
    return int32_t(toUint32(v));
}

uint32_t toUint32(const Variant& v)
{
    if (v.kind() == Kind::Integer)
        return uint32_t(v.rawInt());
    const double d = toNumber(v);
    if (std::isnan(d) || std::isinf(d))
        return 0;
    // Reduces modulo 2^32 into the range of the type: -1 becomes 4294967295 and 4294967301 becomes
    // 5. The cast goes through int64_t, which holds the whole range.
    const double m = std::fmod(std::trunc(d), 4294967296.0);
    return uint32_t(int64_t(m < 0 ? m + 4294967296.0 : m));
}

// Returns a double because infinity passes through unchanged; NaN becomes 0. Callers have to bound
// the result before they cast it.
double toInteger(const Variant& v)
{
    if (v.kind() == Kind::Integer)
        return v.rawInt();
    const double d = toNumber(v);
    if (std::isnan(d))
        return 0;
    return std::trunc(d);
}

JsObjectPtr toObject(const Variant& v)
{
    // A script object is returned itself, not a copy, with ownership shared.
    if (JsObject* o = jsObjectOf(v))
        return std::static_pointer_cast<JsObject>(o->shared_from_this());
    Realm& r = realm();
    JsObjectPtr w;
    switch (v.kind()) {
    case Kind::String: w = newObjectOf(JsClass::String, r.stringProto()); break;
    case Kind::Boolean: w = newObjectOf(JsClass::Boolean, r.booleanProto()); break;
    case Kind::Empty:
    // throwError() does not return, so these two cases do not run on into the next ones.
    case Kind::Null: throwError(QStringLiteral("TypeError"), QStringLiteral("Cannot convert undefined or null to object"));
    case Kind::Object: throwError(QStringLiteral("TypeError"), QStringLiteral("Not a script object"));
    default: w = newObjectOf(JsClass::Number, r.numberProto()); break;
    }
    // The wrapped value lives in this slot: toNative() takes it out again, and getMember() reads
    // the length and characters of a String object from it.
    w->primitive() = v;
    return w;
}

QString typeOf(const Variant& v)
{
    switch (v.kind()) {
    case Kind::Empty: return QStringLiteral("undefined");
    case Kind::Null: return QStringLiteral("object");
    case Kind::Boolean: return QStringLiteral("boolean");
    case Kind::String: return QStringLiteral("string");
    // Only script functions count as functions; a native object, even a class that construct()
    // accepts, is "object".
    case Kind::Object: return jsFunctionOf(v) ? QStringLiteral("function") : QStringLiteral("object");
    case Kind::Array: return QStringLiteral("object");
    default: return QStringLiteral("number");
    }
}

bool isCallable(const Variant& v) { return jsFunctionOf(v) != nullptr; }

// The index a property name stands for, or -1. Only the canonical spelling counts, so "7" is an
// index while "07" is an ordinary name.
int64_t arrayIndexOf(const QString& key)
{
    const qsizetype n = key.size();
    // Ten characters are enough for the largest index, 4294967294, and keep the sum below far from
    // overflowing.
    if (n == 0 || n > 10)
        return -1;
    int64_t v = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = key.at(i).unicode();
        if (c < '0' || c > '9')
            return -1;
        if (c == '0' && i == 0 && n > 1)
            return -1;
        v = v * 10 + (c - '0');
    }
    return v < 4294967295LL ? v : -1;
}

// Makes a[1] and a["1"] name the same property. An object used as a key is converted to text,
// which may run script code.
QString propertyKey(const Variant& v)
{
    if (v.kind() == Kind::String)
        return v.rawString();
    return toString(v);
}

// ---------------------------------------------------------------- operators

namespace {
// The language's view of the kinds: integers, doubles, 64-bit integers and currency are one type,
// Number, so that they can equal each other.
enum class T : uint8_t { Undefined, Null, Boolean, Number, String, Object };
T typeOfKind(const Variant& v)
{
    switch (v.kind()) {
    case Kind::Empty: return T::Undefined;
    case Kind::Null: return T::Null;
    case Kind::Boolean: return T::Boolean;
    case Kind::String: return T::String;
    case Kind::Object:
    case Kind::Array: return T::Object;
    default: return T::Number;
    }
}
} // namespace

// No conversion between types takes place: 1 and "1" differ.
bool strictEquals(const Variant& a, const Variant& b)
{
    if (a.kind() == Kind::Integer && b.kind() == Kind::Integer)
        return a.rawInt() == b.rawInt();
    const T ta = typeOfKind(a), tb = typeOfKind(b);
    if (ta != tb)
        return false;
    switch (ta) {
    case T::Undefined:
    case T::Null: return true;
    case T::Boolean: return a.rawBool() == b.rawBool();
    // Comparing as doubles makes the integer 1 equal to the double 1.0 and keeps NaN unequal to
    // itself.
    case T::Number: return toNumber(a) == toNumber(b);
    case T::String: return a.rawString() == b.rawString();
    // Objects are equal only when they are the same object; their contents do not matter.
    case T::Object: return a.isObject() && b.isObject() ? a.rawObject() == b.rawObject() : a.identical(b);
    }
    return false;
}

// When the types differ, one side is converted and the comparison starts again: true == "1"
// becomes 1 == "1", and then 1 == 1.
bool looseEquals(const Variant& a, const Variant& b)
{
    const T ta = typeOfKind(a), tb = typeOfKind(b);
    if (ta == tb)
        return strictEquals(a, b);
    const bool an = ta == T::Undefined || ta == T::Null, bn = tb == T::Undefined || tb == T::Null;
    // Undefined and null equal each other and nothing else. Deciding this before the conversions
    // keeps null == 0 false, although toNumber() gives 0 for null.
    if (an || bn)
        return an && bn;
    if (ta == T::Number && tb == T::String)
        return toNumber(a) == toNumber(b);
    if (ta == T::String && tb == T::Number)
        return toNumber(a) == toNumber(b);
    if (ta == T::Boolean)
        return looseEquals(Variant(toNumber(a)), b);
    if (tb == T::Boolean)
        return looseEquals(a, Variant(toNumber(b)));
    // No hint is passed, so a Date object is compared by its text here.
    if (ta == T::Object)
        return looseEquals(toPrimitive(a), b);
    if (tb == T::Object)
        return looseEquals(a, toPrimitive(b));
    return false;
}

// Gives 1 for less, 0 for not less and -1 when either side is NaN. binary() needs the third answer
// to make <= and >= false for NaN.
int lessThan(const Variant& a, const Variant& b, bool leftFirst)
{
    Variant pa, pb;
    // `a > b` is computed as `b < a` with the arguments swapped. The flag keeps the script's left
    // operand converted first, which shows when the conversions run script code.
    if (leftFirst) {
        pa = toPrimitive(a, Hint::Number);
        pb = toPrimitive(b, Hint::Number);
    } else {
        pb = toPrimitive(b, Hint::Number);
        pa = toPrimitive(a, Hint::Number);
    }
    // Two texts compare by character codes, so "10" < "9" holds; as soon as one side is a number,
    // both are compared as numbers and 10 < 9 does not.
    if (pa.isString() && pb.isString())
        return pa.rawString() < pb.rawString() ? 1 : 0;
    const double x = toNumber(pa), y = toNumber(pb);
    if (std::isnan(x) || std::isnan(y))
        return -1;
    return x < y ? 1 : 0;
}

// Script functions are matched by prototype, registered classes by the class chain of the native
// object.
bool instanceOf(const Variant& v, const Variant& ctor)
{
    JsFunction* f = jsFunctionOf(ctor);
    if (!f) {
        // A registered class: the native object's class chain.
        if (auto* cls = dynamic_cast<rtti::ClassReference*>(rtti::dispatchOf(ctor))) {
            rtti::Dispatch* d = rtti::dispatchOf(v);
            QObject* q = d ? d->qobject() : nullptr;
            const rtti::ClassInfo* info = q ? rtti::Registry::instance().classOf(q) : nullptr;
            return info && rtti::Registry::instance().inherits(info, cls->className());
        }
        throwError(QStringLiteral("TypeError"), QStringLiteral("Right-hand side of 'instanceof' is not callable"));
    }
    // A bound function stands for its target, so the test is made against that one.
    if (f->boundTarget.isObject())
        return instanceOf(v, f->boundTarget);
    JsObject* o = jsObjectOf(v);
    if (!o)
        return false;
    const Variant protoValue = getMember(ctor, QStringLiteral("prototype"));
    JsObject* proto = jsObjectOf(protoValue);
    if (!proto)
        throwError(QStringLiteral("TypeError"), QStringLiteral("Function has non-object prototype in instanceof check"));
    // Starts at the object's prototype, not at the object: a prototype object is not an instance
    // of its own constructor.
    for (JsObject* p = o->proto().get(); p; p = p->proto().get())
        if (p == proto)
            return true;
    return false;
}

// Unlike a read, this tells a property that holds undefined from a missing one. Inherited
// properties count, and a native object answers by member name.
bool hasProperty(const Variant& obj, const Variant& key)
{
    JsObject* o = jsObjectOf(obj);
    if (!o) {
        if (rtti::Dispatch* d = rtti::dispatchOf(obj)) {
            rtti::MemberRef ref;
            return d->lookup(propertyKey(key), ref);
        }
        throwError(QStringLiteral("TypeError"), QStringLiteral("Cannot use 'in' operator to search for '%1' in %2").arg(propertyKey(key), toString(obj)));
    }
    const QString k = propertyKey(key);
    for (JsObject* p = o; p; p = p->proto().get())
        if (p->hasOwn(k))
            return true;
    return false;
}

// Applies one binary operator. Operands may be of differing kinds; the conversions above bring
// them together, and whatever they throw passes through.
Variant binary(Op op, const Variant& a, const Variant& b)
{
    switch (op) {
    case Op::Add: {
        // A shortcut for text joined to text, which needs no conversion.
        if (a.isString() && b.isString())
            return Variant(a.rawString() + b.rawString());
        // Both sides are reduced before the choice between joining and adding: 1 + "2" gives "12",
        // while 1 + true gives 2.
        const Variant pa = toPrimitive(a), pb = toPrimitive(b);
        if (pa.isString() || pb.isString())
            return Variant(toString(pa) + toString(pb));
        return numberValue(toNumber(pa) + toNumber(pb));
    }
    case Op::Sub: return numberValue(toNumber(a) - toNumber(b));
    case Op::Mul: return numberValue(toNumber(a) * toNumber(b));
    case Op::Div: return numberValue(toNumber(a) / toNumber(b));
    // fmod() takes the sign of the dividend: -5 % 3 is -2. A divisor of 0 gives NaN.
    case Op::Mod: return numberValue(std::fmod(toNumber(a), toNumber(b)));
    // The shift is done unsigned so that bits may leave at the top without signed overflow. Only
    // the low five bits of the count matter: 1 << 33 is 2.
    case Op::Shl: return Variant(int32_t(uint32_t(toInt32(a)) << (toUint32(b) & 31)));
    case Op::Sar: return Variant(toInt32(a) >> (toUint32(b) & 31));
    // The result may exceed an int32_t, as -1 >>> 0 is 4294967295, and therefore goes through a
    // double.
    case Op::Shr: return numberValue(double(toUint32(a) >> (toUint32(b) & 31)));
    case Op::BitAnd: return Variant(toInt32(a) & toInt32(b));
    case Op::BitOr: return Variant(toInt32(a) | toInt32(b));
    case Op::BitXor: return Variant(toInt32(a) ^ toInt32(b));
    case Op::Eq: return Variant(looseEquals(a, b));
    case Op::Ne: return Variant(!looseEquals(a, b));
    case Op::StrictEq: return Variant(strictEquals(a, b));
    case Op::StrictNe: return Variant(!strictEquals(a, b));
    case Op::Lt: return Variant(lessThan(a, b) == 1);
    case Op::Gt: return Variant(lessThan(b, a, false) == 1);
    // `a <= b` holds when b is not less than a. The test is for 0 and not for "other than 1",
    // since -1 means NaN and must give false.
    case Op::Le: return Variant(lessThan(b, a, false) == 0);
    case Op::Ge: return Variant(lessThan(a, b) == 0);
    // The operands change places: the key is on the left of `in` and the object on the right.
    case Op::In: return Variant(hasProperty(b, a));
    case Op::InstanceOf: return Variant(instanceOf(a, b));
    }
    return Variant();
}

// Converts the kinds the language does not have: wide integers and currency become numbers, dates
// become Date objects.
Variant fromNativeSlow(Variant v)
{
    switch (v.kind()) {
    case Kind::Int64: return numberValue(double(v.rawInt64()));
    case Kind::Currency: return numberValue(v.rawCurrency().toDouble());
    case Kind::Date: {
        JsObjectPtr d = newObjectOf(JsClass::Date, realm().dateProto());
        d->primitive() = Variant(double(v.toDateTime().toMSecsSinceEpoch()));
        return Variant(ObjectPtr(d));
    }
    case Kind::Array: {
        // The array is copied, nested ones included, so a script that changes its copy does not
        // change the host's array.
        std::vector<Variant> items;
        for (const Variant& i : v.array().items())
            items.push_back(fromNative(i));
        return Variant(ObjectPtr(newArray(std::move(items))));
    }
    default: return v;
    }
}

// The way out to the host. Arrays are copied element by element, and wrapper objects give up their
// primitive value; functions and other objects are passed as they are.
Variant toNative(const Variant& v)
{
    JsObject* o = jsObjectOf(v);
    if (!o)
        return v;
    if (o->cls() == JsClass::Date) {
        const double t = toNumber(o->primitive());
        // An invalid date has no time to convert and becomes null.
        if (std::isnan(t))
            return Variant::null();
        return Variant::fromDateTime(QDateTime::fromMSecsSinceEpoch(int64_t(t)));
    }
    if (o->cls() == JsClass::Array) {
        std::vector<Variant> items;
        items.reserve(o->elements().size());
        for (const Variant& i : o->elements())
            items.push_back(toNative(i));
        return Variant::arrayOf(std::move(items));
    }
    if (o->cls() == JsClass::String || o->cls() == JsClass::Number || o->cls() == JsClass::Boolean)
        return o->primitive();
    return v;
}

// ---------------------------------------------------------------- properties

namespace {
// Raises the error for a base that cannot have properties. Being noreturn, it can end a switch
// case without a return.
[[noreturn]] void noProperties(const Variant& base, const QString& key, bool write)
{
    throwError(QStringLiteral("TypeError"),
               QStringLiteral("Cannot %1 property '%2' of %3").arg(write ? QStringLiteral("set") : QStringLiteral("read"), key, toString(base)));
}

Variant nativeGet(rtti::Dispatch* d, const Variant& base, const QString& key)
{
    rtti::MemberRef ref;
    if (!d->lookup(key, ref))
        throwError(QStringLiteral("TypeError"), QStringLiteral("%1 has no member '%2'").arg(d->className(), key));
    // A method read without being called gives a function bound to the object, which callValue()
    // can run later. An indexed property is treated alike, since it cannot be read before its
    // index is known.
    switch (ref.kind) {
    case rtti::MemberKind::Method:
    case rtti::MemberKind::Procedure:
    case rtti::MemberKind::IndexedProperty: return Variant(ObjectPtr(newBoundMethod(base, ref, key)));
    default: {
        rtti::CallArgs none;
        return fromNative(d->get(ref, none));
    }
    }
}
} // namespace

// Reads a property by name. Values the object computes come first (length, elements, characters, a
// function's prototype), then stored properties; a missing one gives undefined, except on native
// objects, where it is an error.
Variant getMember(const Variant& base, const QString& key)
{
    switch (base.kind()) {
    case Kind::Object: {
        JsObject* o = jsObjectOf(base);
        if (!o) {
            rtti::Dispatch* d = rtti::dispatchOf(base);
            if (!d)
                noProperties(base, key, false);
            return nativeGet(d, base, key);
        }
        // Plain objects have no computed properties and skip these tests.
        if (o->cls() != JsClass::Object) {
            if (o->isArray()) {
                if (key == QLatin1String("length"))
                    return numberValue(double(o->elements().size()));
                const int64_t i = arrayIndexOf(key);
                // An index past the end gives undefined at once, without a look at the prototype.
                if (i >= 0)
                    return i < int64_t(o->elements().size()) ? o->elements()[size_t(i)] : Variant();
            } else if (o->cls() == JsClass::String) {
                const QString& s = o->primitive().rawString();
                if (key == QLatin1String("length"))
                    return Variant(int(s.size()));
                const int64_t i = arrayIndexOf(key);
                if (i >= 0 && i < s.size())
                    return Variant(QString(s.at(i)));
            } else if (o->cls() == JsClass::Function) {
                auto* f = static_cast<JsFunction*>(o);
                // Only script functions take this path. A native function's prototype is found as
                // an ordinary property.
                if (key == QLatin1String("prototype") && f->info)
                    return Variant(ObjectPtr(f->prototypeObject()));
                // An own property of this name goes before the computed value; the same holds for
                // `name` below.
                if (key == QLatin1String("length") && o->findOwn(key) < 0)
                    return Variant(f->info ? functionArity(*f->info) : f->arity);
                if (key == QLatin1String("name") && o->findOwn(key) < 0)
                    return Variant(f->info ? functionName(*f->info) : f->name);
            }
        }
        const Variant* p = o->findProperty(key);
        return p ? *p : Variant();
    }
    // Text answers directly from its characters and the String prototype, without a wrapper object
    // being made for each read.
    case Kind::String: {
        const QString& s = base.rawString();
        if (key == QLatin1String("length"))
            return Variant(int(s.size()));
        const int64_t i = arrayIndexOf(key);
        if (i >= 0)
            return i < s.size() ? Variant(QString(s.at(i))) : Variant();
        const Variant* p = realm().stringProto()->findProperty(key);
        return p ? *p : Variant();
    }
    case Kind::Empty:
    case Kind::Null: noProperties(base, key, false);
    case Kind::Boolean: {
        const Variant* p = realm().booleanProto()->findProperty(key);
        return p ? *p : Variant();
    }
    case Kind::Date:
    // The converted object is made for this one read and is not kept, so two reads work on two
    // separate objects.
    case Kind::Array: return getMember(fromNative(base), key);
    default: {
        const Variant* p = realm().numberProto()->findProperty(key);
        return p ? *p : Variant();
    }
    }
}

Variant getIndex(const Variant& base, const Variant& key)
{
    // The quick path for loops over arrays and text: no text is made from the key. A negative or
    // too large index gives undefined.
    if (key.kind() == Kind::Integer) {
        if (JsObject* o = jsObjectOf(base); o && o->isArray()) {
            const int i = key.rawInt();
            return i >= 0 && size_t(i) < o->elements().size() ? o->elements()[size_t(i)] : Variant();
        }
        if (base.isString()) {
            const int i = key.rawInt();
            const QString& s = base.rawString();
            return i >= 0 && i < s.size() ? Variant(QString(s.at(i))) : Variant();
        }
    }
    if (base.isObject() && !jsObjectOf(base)) {
        rtti::Dispatch* d = rtti::dispatchOf(base);
        if (!d)
            noProperties(base, propertyKey(key), false);
        rtti::MemberRef ref;
        // A member of that name goes before the default property, so text can serve both as a
        // member name and as an index for the default property.
        if (key.isString() && d->lookup(key.rawString(), ref))
            return nativeGet(d, base, key.rawString());
        if (!d->defaultMember(ref))
            throwError(QStringLiteral("TypeError"), QStringLiteral("%1 has no default property").arg(d->className()));
        Variant idx = toNative(key);
        rtti::CallArgs a(&idx, 1);
        return fromNative(d->get(ref, a));
    }
    // A double such as 1.0 becomes the key "1" here and still reaches the same element.
    return getMember(base, propertyKey(key));
}

void setArrayLength(JsObject& a, double length)
{
    // NaN fails this test too, as it is unequal to its own truncation.
    if (length < 0 || length != std::trunc(length) || length > 4294967295.0)
        throwError(QStringLiteral("RangeError"), QStringLiteral("Invalid array length"));
    // The storage is dense, so a large length would take its memory at once. The limit has to be
    // checked before the resize.
    if (length > double(MaxArrayLength))
        throwError(QStringLiteral("RangeError"), QStringLiteral("Array length %1 is beyond what this runtime holds").arg(length));
    // Shortening drops the elements at the end; lengthening adds undefined ones.
    a.elements().resize(size_t(length));
}

namespace {
// Expects i >= 0, which both callers have checked.
void setElement(JsObject& a, int64_t i, const Variant& value)
{
    auto& el = a.elements();
    if (size_t(i) < el.size()) {
        el[size_t(i)] = value;
        return;
    }
    if (i >= MaxArrayLength)
        throwError(QStringLiteral("RangeError"), QStringLiteral("Array index %1 is beyond what this runtime holds").arg(i));
    // Writing index 5 of an array of length 2 makes its length 6, with elements 2 to 4 undefined.
    el.resize(size_t(i) + 1);
    el[size_t(i)] = value;
}
} // namespace

// Writes a property by name. Undefined and null raise an error, other primitives ignore the write,
// and a native object must have the member.
void setMember(const Variant& base, const QString& key, const Variant& value)
{
    JsObject* o = jsObjectOf(base);
    if (!o) {
        if (base.isEmptyOrNull())
            noProperties(base, key, true);
        if (rtti::Dispatch* d = rtti::dispatchOf(base)) {
            rtti::MemberRef ref;
            if (!d->lookup(key, ref))
                throwError(QStringLiteral("TypeError"), QStringLiteral("%1 has no member '%2'").arg(d->className(), key));
            rtti::CallArgs none;
            d->set(ref, none, toNative(value));
        }
        return; // primitives take no properties
    }
    if (o->isArray()) {
        // Assigning the length goes through the checks of setArrayLength() and may drop elements.
        if (key == QLatin1String("length")) {
            setArrayLength(*o, toNumber(value));
            return;
        }
        const int64_t i = arrayIndexOf(key);
        if (i >= 0) {
            setElement(*o, i, value);
            return;
        }
    }
    // The write goes to the object itself, not to a prototype that has the same name.
    o->setOwn(key, value);
}

void setIndex(const Variant& base, const Variant& key, const Variant& value)
{
    // A negative key is no element and becomes an ordinary property name, such as "-1", further
    // down.
    if (key.kind() == Kind::Integer && key.rawInt() >= 0)
        if (JsObject* o = jsObjectOf(base); o && o->isArray()) {
            setElement(*o, key.rawInt(), value);
            return;
        }
    if (base.isObject() && !jsObjectOf(base)) {
        rtti::Dispatch* d = rtti::dispatchOf(base);
        rtti::MemberRef ref;
        // The same order as in getIndex(), so that a read and a write with one key reach the same
        // member.
        if (d && key.isString() && d->lookup(key.rawString(), ref)) {
            setMember(base, key.rawString(), value);
            return;
        }
        if (!d || !d->defaultMember(ref))
            throwError(QStringLiteral("TypeError"), QStringLiteral("%1 has no default property").arg(d ? d->className() : QStringLiteral("null")));
        Variant idx = toNative(key);
        rtti::CallArgs a(&idx, 1);
        d->set(ref, a, toNative(value));
        return;
    }
    setMember(base, propertyKey(key), value);
}

// True means the property is gone or was not there; false means it may not be removed.
bool deleteMember(const Variant& base, const Variant& key)
{
    JsObject* o = jsObjectOf(base);
    const QString k = propertyKey(key);
    if (!o) {
        // The length and characters of text are not configurable.
        if (base.isString())
            return !(k == QLatin1String("length") || (arrayIndexOf(k) >= 0 && arrayIndexOf(k) < base.rawString().size()));
        return true;
    }
    if (o->isArray()) {
        const int64_t i = arrayIndexOf(k);
        if (i >= 0) {
            // The element becomes undefined but keeps its place: the length and the later elements
            // do not move.
            if (size_t(i) < o->elements().size())
                o->elements()[size_t(i)] = Variant();
            return true;
        }
        if (k == QLatin1String("length"))
            return false;
    } else if (o->cls() == JsClass::String) {
        if (k == QLatin1String("length") || (arrayIndexOf(k) >= 0 && arrayIndexOf(k) < o->primitive().rawString().size()))
            return false;
    } else if (o->cls() == JsClass::Function) {
        // A function's length, and a script function's prototype (made when first read).
        if (k == QLatin1String("length") || (k == QLatin1String("prototype") && static_cast<JsFunction*>(o)->info))
            return false;
    }
    // A negative answer means no such own property; the Permanent test is only made on real flags.
    const int flags = o->ownFlags(k);
    if (flags >= 0 && (flags & Permanent))
        return false;
    o->remove(k);
    return true;
}

// The names a for-in loop visits: the object's own first, then those of its prototypes, each once.
QStringList enumerableKeys(const Variant& v)
{
    QStringList out;
    if (v.isString()) {
        for (qsizetype i = 0; i < v.rawString().size(); ++i)
            out << QString::number(i);
        return out;
    }
    JsObject* o = jsObjectOf(v);
    if (!o) {
        if (rtti::Dispatch* d = rtti::dispatchOf(v))
            for (const rtti::MemberDescription& m : d->members())
                out << m.name;
        return out;
    }
    QSet<QString> seen;
    for (JsObject* p = o; p; p = p->proto().get()) {
        for (const QString& k : p->ownKeys(true)) {
            if (seen.contains(k))
                continue;
            // A name is noted before the Hidden test, so a hidden property also keeps a visible
            // one of the same name further up the chain out of the list.
            seen.insert(k);
            const int i = p->findOwn(k);
            if (i >= 0 && (p->shape()->flags[size_t(i)] & Hidden))
                continue;
            out << k;
        }
    }
    return out;
}

// ---------------------------------------------------------------- calls

namespace {
// The arguments of a native call: reference objects ({value: x}) give their value and get
// what the native writes back.
class NativeArgs {
public:
    NativeArgs(const Variant* argv, int argc) : m_values(argc), m_argv(argv)
    {
        for (int i = 0; i < argc; ++i) {
            JsObject* o = argv[i].isObject() ? jsObjectOf(argv[i]) : nullptr;
            // A plain object with an own `value` property counts as a reference too; an inherited
            // one does not.
            const int slot = o && (o->cls() == JsClass::Reference || o->cls() == JsClass::Object) ? o->findOwn(QStringLiteral("value")) : -1;
            if (slot >= 0) {
                // The mask has 64 bits. A reference after the 64th argument still passes its value
                // but gets nothing back.
                if (i < 64)
                    m_refMask |= uint64_t(1) << i;
                m_values.add([&] { return toNative(o->slotValues()[size_t(slot)]); });
            } else {
                m_values.add([&] { return argv[i].isObject() ? toNative(argv[i]) : argv[i]; });
            }
        }
        // Set only after the values are in place, because it points into their buffer.
        args = rtti::CallArgs(m_values.data(), argc);
    }
    void writeBack()
    {
        // Only arguments that the native wrote and that came as reference objects are copied back;
        // a write to a plain value is lost.
        const uint64_t mask = args.written & m_refMask;
        if (!mask)
            return;
        for (int i = 0; i < args.count && i < 64; ++i)
            if ((mask >> i) & 1)
                if (JsObject* o = jsObjectOf(m_argv[i]))
                    o->setOwn(QStringLiteral("value"), fromNative(m_values[i]));
    }
    rtti::CallArgs args;

private:
    ValueBuffer<6> m_values;
    // Not owned: the caller's arguments must stay alive until writeBack() has run.
    const Variant* m_argv;
    uint64_t m_refMask = 0;
};
} // namespace

// With isCall set, a member that is neither a method nor an indexed property is called as well;
// otherwise it is read. An indexed property is read in both cases, with the arguments as its
// index.
Variant callNativeMember(rtti::Dispatch* d, const rtti::MemberRef& ref, const Variant* argv, int argc, bool isCall)
{
    NativeArgs a(argv, argc);
    Variant r;
    if (ref.kind == rtti::MemberKind::Method || ref.kind == rtti::MemberKind::Procedure || (isCall && ref.kind != rtti::MemberKind::IndexedProperty))
        r = d->call(ref, a.args);
    else
        r = d->get(ref, a.args);
    // When the call throws, this step is skipped and the reference objects keep their values.
    a.writeBack();
    return fromNative(std::move(r));
}

Variant callNativeProc(const rtti::ProcInfo& p, const Variant* argv, int argc)
{
    NativeArgs a(argv, argc);
    Variant r = rtti::invokeProc(p, a.args);
    a.writeBack();
    return fromNative(std::move(r));
}

// Runs a function of one of four sorts: a script function, a native one, a method bound to a host
// object, or a bound function with preset arguments.
Variant callValue(const Variant& fn, const Variant& thisValue, const Variant* argv, int argc)
{
    JsFunction* f = jsFunctionOf(fn);
    if (!f)
        throwError(QStringLiteral("TypeError"), QStringLiteral("%1 is not a function").arg(fn.isObject() ? QStringLiteral("object") : toString(fn)));
    if (f->info)
        return invokeScript(*f, thisValue, argv, argc);
    if (f->native) {
        NativeCall c;
        c.thisValue = thisValue;
        c.argv = argv;
        c.argc = argc;
        c.callee = f;
        return f->native(c);
    }
    if (f->boundObject.isObject()) {
        // The call may drop the last other reference to the function, and the object with it; the
        // copy keeps the object until the call is over.
        const Variant keep = f->boundObject;
        rtti::Dispatch* d = rtti::dispatchOf(keep);
        // A reference can outlive the host's object, so this is checked at each call and not when
        // the method was bound.
        if (!d || !d->isAlive())
            throw ScriptError(rtti::objectDestroyedText());
        return callNativeMember(d, f->boundMember, argv, argc, true);
    }
    if (f->boundTarget.isObject()) {
        const Variant keep = fn;
        std::vector<Variant> all = f->boundArgs;
        // Preset arguments come first: bound with 1 and called with 2, the target gets (1, 2). The
        // thisValue of this call is not used, since the bound one replaces it.
        all.insert(all.end(), argv, argv + argc);
        return callValue(f->boundTarget, f->boundThis, all.data(), int(all.size()));
    }
    return Variant();
}

// Carries out `new`. Native constructors make their own object; for a script function the object
// is made here.
Variant construct(const Variant& ctor, const Variant* argv, int argc)
{
    JsFunction* f = jsFunctionOf(ctor);
    if (!f) {
        // A registered class: its constructor.
        if (rtti::Dispatch* d = rtti::dispatchOf(ctor)) {
            rtti::MemberRef ref;
            if (d->lookup(QStringLiteral("Create"), ref))
                return callNativeMember(d, ref, argv, argc, true);
        }
        throwError(QStringLiteral("TypeError"), QStringLiteral("%1 is not a constructor").arg(toString(ctor)));
    }
    // Keeps the function alive while it runs, even if the script drops its last reference to it.
    const Variant keep = ctor;
    if (f->native) {
        NativeCall c;
        c.argv = argv;
        c.argc = argc;
        // Lets a function that serves both as a call and as a constructor tell the two apart.
        c.isNew = true;
        c.callee = f;
        return f->native(c);
    }
    if (f->boundTarget.isObject()) {
        // As in callValue() the preset arguments go first, but the bound `this` is left out: the
        // target works on the new object.
        std::vector<Variant> all = f->boundArgs;
        all.insert(all.end(), argv, argv + argc);
        return construct(f->boundTarget, all.data(), int(all.size()));
    }
    // What remains without a script body, such as a method bound to a host object, cannot
    // construct.
    if (!f->info)
        throwError(QStringLiteral("TypeError"), QStringLiteral("%1 is not a constructor").arg(f->name));
    const Variant obj(ObjectPtr(newObject(f->prototypeObject())));
    Variant r = invokeScript(*f, obj, argv, argc);
    // An object returned by the constructor replaces the new one; a primitive result is ignored.
    return r.isObject() ? r : obj;
}

} // namespace vmo::script::js
