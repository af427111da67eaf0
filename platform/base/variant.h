#pragma once
// The one value type of the system: script values, attribute values, property values.
// Kinds and conversions follow the class library's variant rules; text forms are
// locale-free (dot as decimal separator, the house date format) unless a caller passes
// its own FormatSettings.

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <bit>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

class QLocale;
class QObject;

namespace vmo {

class Variant;

// Scaled integer: value × 10 000, as the class library's Currency.
struct Currency {
    int64_t scaled = 0;
    static constexpr int64_t Scale = 10000;
    static Currency fromScaled(int64_t s) { return Currency { s }; }
    static Currency fromDouble(double v); // rounds half to even at the 4th decimal; throws on overflow
    double toDouble() const { return double(scaled) / double(Scale); }
    friend bool operator==(Currency a, Currency b) { return a.scaled == b.scaled; }
    friend auto operator<=>(Currency a, Currency b) { return a.scaled <=> b.scaled; }
};

// Anything a variant can point to: a native component (held weakly), a script object,
// a script-run module. The script runtime extends this with its object protocol.
class Object : public std::enable_shared_from_this<Object> {
public:
    virtual ~Object();
    virtual QString className() const = 0;
    // The native object behind this one, or null when there is none or it is destroyed.
    virtual QObject* qobject() const { return nullptr; }
    // False once the native object behind it is gone.
    virtual bool isAlive() const { return true; }
    // The protocol the object speaks (rtti::Dispatch marks its objects), so that callers
    // recognise it without a dynamic_cast; 0 for none.
    uint32_t protocol() const noexcept { return m_protocol; }

protected:
    explicit Object(uint32_t protocol = 0) noexcept : m_protocol(protocol) { }

private:
    uint32_t m_protocol;
};
using ObjectPtr = std::shared_ptr<Object>;

// Drops a reference without recursing through what the object owns: when it is the last
// one and another such release is running on this thread, the object is queued and freed
// by the outermost release after the one before it (a linked list of a million objects
// takes no million stack frames). Variants release their objects and arrays this way;
// an object that owns another through a plain shared_ptr hands it here in its destructor.
void releaseShared(std::shared_ptr<void>&& last) noexcept;

// A variant array: one or more dimensions with their own low bounds; value semantics
// (copy on write), as the class library's variant arrays.
class VariantArray {
public:
    struct Bound {
        int low = 0;
        int high = -1;
        int count() const { return high - low + 1; }
    };
    VariantArray() = default;
    explicit VariantArray(std::vector<Bound> bounds, int elementType = 12 /* varVariant */);
    int dimCount() const { return int(m_bounds.size()); }
    const Bound& bound(int dim) const { return m_bounds.at(size_t(dim)); } // dim is 0-based
    int elementType() const { return m_elementType; }
    // Flat access by indices (one per dimension); throws VariantError on a bad index.
    const Variant& at(const std::vector<int>& indices) const;
    Variant& at(const std::vector<int>& indices);
    // One-dimensional shortcuts.
    const Variant& at(int index) const;
    Variant& at(int index);
    // The element of a one-dimensional array; null when the array has more dimensions or
    // the index is out of bounds.
    inline const Variant* element(int index) const noexcept;
    inline Variant* element(int index) noexcept;
    std::vector<Variant>& items() { return m_items; }
    const std::vector<Variant>& items() const { return m_items; }
    void redim(int newHigh); // last dimension, keeps the contents (VarArrayRedim)

private:
    size_t flatIndex(const std::vector<int>& indices) const;
    std::vector<Bound> m_bounds;
    int m_elementType = 12;
    // The bounds of a one-dimensional array beside the items (element() reads them without
    // following m_bounds); an empty range otherwise.
    int m_low1 = 1;
    int m_high1 = 0;
    std::vector<Variant> m_items;
};

// Raised on impossible conversions and bad array indices; the message follows the class
// library's texts ("Could not convert variant of type (Null) into type (Integer)").
class VariantError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Text forms of numbers and dates; the default is locale-free.
struct FormatSettings {
    QChar decimalSeparator = u'.';
    QChar thousandSeparator = u',';
    QChar dateSeparator = u'.';
    QChar timeSeparator = u':';
    QString shortDateFormat = QStringLiteral("dd.mm.yyyy");
    QString longDateFormat = QStringLiteral("d mmmm yyyy");
    QString shortTimeFormat = QStringLiteral("hh:nn");
    QString longTimeFormat = QStringLiteral("hh:nn:ss");
    QString timeAMString = QStringLiteral("AM");
    QString timePMString = QStringLiteral("PM");
    QStringList shortMonthNames; // empty: English names
    QStringList longMonthNames;
    QStringList shortDayNames;
    QStringList longDayNames;
    QString currencyString;
    int currencyDecimals = 2;
    // Where the currency sign (¤) and the amount (#) go, with the locale's spacing: "¤#",
    // "# ¤"; for a negative amount also the minus or the parentheses: "-# ¤", "(¤#)".
    QString currencyPattern = QStringLiteral("¤#");
    QString negativeCurrencyPattern = QStringLiteral("-¤#");

    static const FormatSettings& invariant();
    // The user's locale (QLocale::system()), for what users read on screen.
    static FormatSettings fromSystemLocale();
    static FormatSettings fromLocale(const QLocale& locale);
};

static_assert(std::endian::native == std::endian::little, "Variant keeps Integer and Boolean in the low bytes of its union");

class Variant {
public:
    // The kinds that own something (String, Object, Array) come last: isPlain is one compare.
    enum class Kind : uint8_t { Empty, Null, Integer, Int64, Double, Currency, Date, Boolean, String, Object, Array };
    // A narrower type that an Integer or a Double value stands for (VBScript keeps its
    // Integer, Byte and Single apart from Long and Double). The value is stored and read as
    // its kind's, so code that only knows the kinds reads it unchanged; operations that
    // make a new value make a plain one. The Integer subtypes are listed from the widest.
    enum class Subtype : uint8_t { None, Smallint, Byte, Single };

    // The class library's VarType codes.
    enum TypeCode : int {
        varEmpty = 0x0000,
        varNull = 0x0001,
        varSmallint = 0x0002,
        varInteger = 0x0003,
        varSingle = 0x0004,
        varDouble = 0x0005,
        varCurrency = 0x0006,
        varDate = 0x0007,
        varOleStr = 0x0008,
        varDispatch = 0x0009,
        varError = 0x000A,
        varBoolean = 0x000B,
        varVariant = 0x000C,
        varUnknown = 0x000D,
        varShortInt = 0x0010,
        varByte = 0x0011,
        varWord = 0x0012,
        varLongWord = 0x0013,
        varInt64 = 0x0014,
        varString = 0x0100,
        varTypeMask = 0x0FFF,
        varArray = 0x2000,
        varByRef = 0x4000,
    };

    // Scalars are written with one 8-byte store (the union's low bytes hold m_int and
    // m_bool), so that reading the value back as a whole is not held up.
    Variant() noexcept { m_int64 = 0; }
    Variant(int v) noexcept : m_type(typeOf(Kind::Integer)) { m_int64 = int64_t(uint32_t(v)); }
    Variant(int64_t v) noexcept : m_type(typeOf(Kind::Int64)) { m_int64 = v; }
    Variant(double v) noexcept : m_type(typeOf(Kind::Double)) { m_double = v; }
    Variant(Currency v) noexcept : m_type(typeOf(Kind::Currency)) { m_int64 = v.scaled; }
    Variant(bool v) noexcept : m_type(typeOf(Kind::Boolean)) { m_int64 = v ? 1 : 0; }
    // qint64 is long long, int64_t is long: both are Int64. Unsigned int fits in Int64.
    Variant(long long v) noexcept : m_type(typeOf(Kind::Int64)) { m_int64 = int64_t(v); }
    Variant(unsigned v) noexcept : m_type(typeOf(Kind::Int64)) { m_int64 = int64_t(v); }
    Variant(const QString& v);
    Variant(QString&& v) noexcept;
    Variant(const char* v); // UTF-8
    Variant(const QChar& v);
    Variant(ObjectPtr v);
    Variant(VariantArray v);
    Variant(std::nullptr_t) = delete; // say Variant::null() or an empty ObjectPtr

    static Variant null() { Variant v; v.m_type = typeOf(Kind::Null); return v; }
    static Variant empty() { return Variant(); }
    static Variant fromDate(double oleDate) { Variant v(oleDate); v.m_type = typeOf(Kind::Date); return v; }
    // Integers and a Double of the narrower subtypes.
    static Variant smallint(int16_t v) noexcept { Variant r { int(v) }; r.m_type = typeOf(Kind::Integer, Subtype::Smallint); return r; }
    static Variant byte(uint8_t v) noexcept { Variant r { int(v) }; r.m_type = typeOf(Kind::Integer, Subtype::Byte); return r; }
    static Variant single(float v) noexcept { Variant r { double(v) }; r.m_type = typeOf(Kind::Double, Subtype::Single); return r; }
    static Variant fromDateTime(const QDateTime& dt); // local wall time, milliseconds kept
    static Variant fromObject(ObjectPtr obj) { return Variant(std::move(obj)); }
    // VarArrayOf: a one-dimensional array with low bound 0.
    static Variant arrayOf(std::vector<Variant> items);

    Variant(const Variant& o);
    Variant(Variant&& o) noexcept;
    Variant& operator=(const Variant& o);
    Variant& operator=(Variant&& o) noexcept;
    ~Variant();

    Kind kind() const noexcept { return Kind(uint8_t(m_type)); }
    Subtype subtype() const noexcept { return Subtype(uint8_t(m_type >> 8)); }
    // Of kind k without a narrower subtype (one compare: the operators' fast paths).
    bool isExactly(Kind k) const noexcept { return m_type == typeOf(k); }
    int typeCode() const noexcept; // VarType of the kind (stored forms write the kind's value)
    QString typeName() const;      // "Integer", "Smallint", "String", ... as in conversion errors

    bool isEmpty() const noexcept { return kind() == Kind::Empty; }
    bool isNull() const noexcept { return kind() == Kind::Null; }
    bool isEmptyOrNull() const noexcept { return kind() == Kind::Empty || kind() == Kind::Null; }
    bool isNumeric() const noexcept; // Integer, Int64, Double, Currency (not Date, not Boolean)
    bool isString() const noexcept { return kind() == Kind::String; }
    bool isObject() const noexcept { return kind() == Kind::Object; }
    bool isArray() const noexcept { return kind() == Kind::Array; }

    // Conversions; each throws VariantError where the class library raises.
    int toInt() const;          // floats round half to even; Boolean true is -1
    int64_t toInt64() const;
    double toDouble() const;
    Currency toCurrency() const;
    double toDate() const;      // OLE date
    QDateTime toDateTime() const;
    bool toBool() const;        // numbers: non-zero; text: "true"/"false" ignoring case, or a number
    QString toString() const;   // Null raises; Empty gives ""
    QString toString(const FormatSettings& fs) const;
    ObjectPtr toObject() const; // Empty and Null give null; other kinds raise
    const VariantArray& array() const // raises when not an array
    {
        if (kind() != Kind::Array)
            notAnArray();
        return **arrPtr();
    }
    VariantArray& arrayRef() // detaches
    {
        if (kind() == Kind::Array && arrPtr()->use_count() == 1)
            return **arrPtr();
        return detachedArray();
    }

    // Direct reads without conversion, for callers that checked kind().
    int rawInt() const noexcept { return m_int; }
    int64_t rawInt64() const noexcept { return m_int64; }
    double rawDouble() const noexcept { return m_double; } // Double and Date
    Currency rawCurrency() const noexcept { return Currency::fromScaled(m_int64); }
    bool rawBool() const noexcept { return m_bool; }
    const QString& rawString() const noexcept { return *reinterpret_cast<const QString*>(&m_storage); }
    Object* rawObject() const noexcept { return objPtr()->get(); } // kind() must be Object

    // VarToStr: like toString but Null gives "".
    QString toDisplayString() const;

    // Conversion to a kind (VarAsType), without a subtype; throws VariantError.
    Variant convertedTo(Kind k) const;
    Variant convertedToTypeCode(int code) const;

    // Comparison by the class library's rules: numbers numerically, text with text as text
    // (case-sensitive), text with a number numerically, Null/Empty ordered first.
    // Returns <0, 0, >0. Throws VariantError when the kinds cannot be compared.
    static int compare(const Variant& a, const Variant& b);
    // Strict equality of kind, subtype and value (for tests and caches); arrays element-wise.
    bool identical(const Variant& o) const;
    friend bool operator==(const Variant& a, const Variant& b) { return a.identical(b); }

private:
    static constexpr uint32_t typeOf(Kind k, Subtype s = Subtype::None) noexcept { return uint32_t(uint8_t(k)) | uint32_t(uint8_t(s)) << 8; }
    // Kinds whose value lives in the union without an owned object: copied by bytes.
    static constexpr bool isPlain(Kind k) noexcept { return k < Kind::String; }
    void destroy() noexcept;
    void destroyOwned() noexcept;
    void copyFrom(const Variant& o);
    void moveFrom(Variant&& o) noexcept;
    [[noreturn]] void castError(Kind to) const;
    [[noreturn]] void notAnArray() const;
    VariantArray& detachedArray();
    [[noreturn]] void overflowError(Kind to) const;
    [[noreturn]] void overflowError(const char* toTypeName) const;
    QString* strPtr() noexcept { return reinterpret_cast<QString*>(&m_storage); }
    ObjectPtr* objPtr() noexcept { return reinterpret_cast<ObjectPtr*>(&m_storage); }
    std::shared_ptr<VariantArray>* arrPtr() noexcept { return reinterpret_cast<std::shared_ptr<VariantArray>*>(&m_storage); }
    const ObjectPtr* objPtr() const noexcept { return reinterpret_cast<const ObjectPtr*>(&m_storage); }
    const std::shared_ptr<VariantArray>* arrPtr() const noexcept { return reinterpret_cast<const std::shared_ptr<VariantArray>*>(&m_storage); }

    static constexpr size_t StorageSize = sizeof(QString) > sizeof(ObjectPtr) ? sizeof(QString) : sizeof(ObjectPtr);
    // The kind in the low byte, the subtype in the next: a copy moves both at once, and a
    // whole word is written in one store (the padding before the union has the room).
    uint32_t m_type = 0;
    union {
        int m_int;
        int64_t m_int64;
        double m_double;
        bool m_bool;
        alignas(void*) unsigned char m_storage[StorageSize];
    };
};

// Copies of numbers and Booleans are a byte copy; only text, objects and arrays take the
// out-of-line path.
inline Variant::Variant(const Variant& o)
{
    if (isPlain(o.kind())) {
        m_type = o.m_type;
        m_int64 = o.m_int64;
    } else {
        copyFrom(o);
    }
}

inline Variant::Variant(Variant&& o) noexcept
{
    if (isPlain(o.kind())) {
        m_type = o.m_type;
        m_int64 = o.m_int64;
    } else {
        moveFrom(std::move(o));
    }
}

inline Variant::~Variant()
{
    if (!isPlain(kind()))
        destroyOwned();
}

inline void Variant::destroy() noexcept
{
    if (!isPlain(kind()))
        destroyOwned();
    m_type = typeOf(Kind::Empty);
}

inline Variant& Variant::operator=(const Variant& o)
{
    if (this != &o) {
        if (isPlain(kind()) && isPlain(o.kind())) {
            m_type = o.m_type;
            m_int64 = o.m_int64;
        } else {
            Variant tmp(o);
            destroy();
            moveFrom(std::move(tmp));
        }
    }
    return *this;
}

inline Variant& Variant::operator=(Variant&& o) noexcept
{
    if (this != &o) {
        if (isPlain(kind()) && isPlain(o.kind())) {
            m_type = o.m_type;
            m_int64 = o.m_int64;
        } else {
            destroy();
            moveFrom(std::move(o));
        }
    }
    return *this;
}

inline const Variant* VariantArray::element(int index) const noexcept
{
    const size_t i = size_t(int64_t(index) - m_low1);
    if (index < m_low1 || index > m_high1 || i >= m_items.size())
        return nullptr;
    return m_items.data() + i;
}

inline Variant* VariantArray::element(int index) noexcept { return const_cast<Variant*>(std::as_const(*this).element(index)); }

// OLE dates: days since 1899-12-30, the fraction is the time of day.
double toOleDate(const QDateTime& dt);   // local wall time
QDateTime fromOleDate(double oleDate);    // local wall time, rounded to the millisecond
double encodeDate(int year, int month, int day); // throws VariantError on an invalid date
void decodeDate(double oleDate, int& year, int& month, int& day);
double encodeTime(int hour, int minute, int second, int msec); // throws on invalid
void decodeTime(double oleDate, int& hour, int& minute, int& second, int& msec);

} // namespace vmo
