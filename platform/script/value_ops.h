#pragma once
// Operators on variants by the class library's variant rules (DelphiScript's): Integer
// arithmetic widens to Int64 on overflow, "/" gives Double, text with text concatenates,
// text with a number is read as a number, Null propagates. A language whose rules differ
// hands its own Operators to the operator nodes; the nodes' fast paths (Integer and Double
// operands) are the same for every language, only the rest goes through the table.
// Also the inline helpers that keep scalar copies out of the variant's out-of-line code.

#include "platform/base/variant.h"

#include <algorithm>
#include <new>

namespace vmo::script {

enum class BinOp : uint8_t { Add, Sub, Mul, Div, IntDiv, Mod, And, Or, Xor, Shl, Shr, Eq, Ne, Lt, Le, Gt, Ge, Concat, Pow, Eqv, Imp };

// Kinds without an owned value (Variant orders them first).
inline bool isScalar(Variant::Kind k) { return k < Variant::Kind::String; }

// Copies and assignments of scalars are inline in Variant itself; these names stay for
// the nodes that use them.
inline Variant copyOf(const Variant& v) { return v; }

inline void assignTo(Variant& dst, const Variant& src) { dst = src; }

inline void assignTo(Variant& dst, Variant&& src) { dst = std::move(src); }

[[gnu::always_inline]] inline void assignInt(Variant& dst, int v)
{
    if (isScalar(dst.kind()))
        new (&dst) Variant(v);
    else
        dst = Variant(v);
}

// Holds a temporary and skips the variant's destructor call for scalars.
class Temp {
public:
    // make() returns the value; it is built in place.
    template <class F>
    explicit Temp(F&& make)
    {
        new (m_buf) Variant(make());
    }
    ~Temp()
    {
        if (!isScalar(get().kind()))
            get().~Variant();
    }
    Temp(const Temp&) = delete;
    Temp& operator=(const Temp&) = delete;
    Variant& get() { return *std::launder(reinterpret_cast<Variant*>(m_buf)); }
    const Variant* operator->() { return &get(); }
    Variant& operator*() { return get(); }

private:
    alignas(Variant) unsigned char m_buf[sizeof(Variant)];
};

// A temporary that is built only when needed (an operand that cannot be read in place).
class OptTemp {
public:
    OptTemp() = default;
    ~OptTemp()
    {
        if (m_built && !isScalar(get().kind()))
            get().~Variant();
    }
    OptTemp(const OptTemp&) = delete;
    OptTemp& operator=(const OptTemp&) = delete;
    template <class F>
    const Variant* make(F&& f)
    {
        new (m_buf) Variant(f());
        m_built = true;
        return &get();
    }
    Variant& get() { return *std::launder(reinterpret_cast<Variant*>(m_buf)); }

private:
    alignas(Variant) unsigned char m_buf[sizeof(Variant)];
    bool m_built = false;
};

// The whole-number result of two Integer operands of which one has a subtype (VBScript's
// Integer and Byte): the wider operand's subtype where the value fits it, else the next
// wider one (Integer subtypes are listed from the widest).
inline Variant withSubtypeOf(int r, const Variant& a, const Variant& b)
{
    using S = Variant::Subtype;
    const S s = std::min(a.subtype(), b.subtype());
    if (s == S::None)
        return Variant(r);
    if (s == S::Byte && r >= 0 && r <= 255)
        return Variant::byte(uint8_t(r));
    if (r >= -32768 && r <= 32767)
        return Variant::smallint(int16_t(r));
    return Variant(r);
}

// Values built one after the other (the arguments of a call), on the stack for up to Small
// of them. What was built is released with the buffer, also when building stopped at a value
// that raised: a class that fills one in its constructor holds it as a member, so that it is
// released though the constructor did not finish.
template <int Small>
class ValueBuffer {
public:
    explicit ValueBuffer(int count) : m_count(count)
    {
        m_v = count <= Small ? reinterpret_cast<Variant*>(m_small) : static_cast<Variant*>(::operator new(sizeof(Variant) * size_t(count)));
    }
    ~ValueBuffer()
    {
        for (int i = 0; i < m_built; ++i)
            if (!isScalar(m_v[i].kind()))
                m_v[i].~Variant();
        if (m_count > Small)
            ::operator delete(m_v);
    }
    ValueBuffer(const ValueBuffer&) = delete;
    ValueBuffer& operator=(const ValueBuffer&) = delete;
    // Builds the next value in place from what make() returns.
    template <class F>
    void add(F&& make)
    {
        new (&m_v[m_built]) Variant(make());
        ++m_built;
    }
    Variant* data() const { return m_v; }
    int count() const { return m_count; }
    Variant& operator[](int i) const { return m_v[i]; }

private:
    int m_count;
    int m_built = 0;
    Variant* m_v;
    alignas(Variant) unsigned char m_small[Small * sizeof(Variant)];
};

Variant binaryOp(BinOp op, const Variant& a, const Variant& b);
Variant negate(const Variant& a);
Variant logicalNot(const Variant& a);
// Equality by variant rules (Null equals only Null, Empty equals 0 and "").
bool variantEquals(const Variant& a, const Variant& b);
// <0, 0, >0; raises on incomparable values.
int variantCompare(const Variant& a, const Variant& b);
// The condition value of if/while/until: Boolean, numbers non-zero, "True"/"False".
bool truthOf(const Variant& v);
// Text of a value for concatenation and messages (Null gives "").
QString textOf(const Variant& v);

// A language's operator rules, used by the operator nodes wherever their fast paths do not
// decide (the fast paths agree in every language: Integer and Double arithmetic without
// overflow on values without a subtype, comparisons of two Integers, of two Doubles,
// equality of two texts).
struct Operators {
    Variant (*binary)(BinOp op, const Variant& a, const Variant& b);
    Variant (*negate)(const Variant& a);
    Variant (*logicalNot)(const Variant& a);
    // The condition value of if and loops.
    bool (*truth)(const Variant& v);
};
// The class library's rules above.
extern const Operators defaultOperators;

} // namespace vmo::script
