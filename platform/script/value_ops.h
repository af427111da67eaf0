#pragma once
// Operators on variants by the class library's variant rules (DelphiScript and VBScript
// share them): Integer arithmetic widens to Int64 on overflow, "/" gives Double, text with
// text concatenates, text with a number is read as a number, Null propagates.
// Also the inline helpers that keep scalar copies out of the variant's out-of-line code.

#include "platform/base/variant.h"

#include <new>

namespace vmo::script {

enum class BinOp : uint8_t { Add, Sub, Mul, Div, IntDiv, Mod, And, Or, Xor, Shl, Shr, Eq, Ne, Lt, Le, Gt, Ge, Concat };

inline bool isScalar(Variant::Kind k)
{
    return k != Variant::Kind::String && k != Variant::Kind::Object && k != Variant::Kind::Array;
}

// A copy without calls for scalar kinds.
inline Variant copyOf(const Variant& v)
{
    switch (v.kind()) {
    case Variant::Kind::Empty: return Variant();
    case Variant::Kind::Integer: return Variant(v.rawInt());
    case Variant::Kind::Double: return Variant(v.rawDouble());
    case Variant::Kind::Boolean: return Variant(v.rawBool());
    case Variant::Kind::Int64: return Variant(v.rawInt64());
    default: return v;
    }
}

// dst := src, without calls when both are scalars.
inline void assignTo(Variant& dst, const Variant& src)
{
    if (isScalar(dst.kind()) && isScalar(src.kind())) {
        switch (src.kind()) {
        case Variant::Kind::Integer: new (&dst) Variant(src.rawInt()); return;
        case Variant::Kind::Double: new (&dst) Variant(src.rawDouble()); return;
        case Variant::Kind::Boolean: new (&dst) Variant(src.rawBool()); return;
        case Variant::Kind::Empty: new (&dst) Variant(); return;
        default: break;
        }
    }
    dst = src;
}

inline void assignTo(Variant& dst, Variant&& src)
{
    if (isScalar(dst.kind()) && isScalar(src.kind())) {
        switch (src.kind()) {
        case Variant::Kind::Integer: new (&dst) Variant(src.rawInt()); return;
        case Variant::Kind::Double: new (&dst) Variant(src.rawDouble()); return;
        case Variant::Kind::Boolean: new (&dst) Variant(src.rawBool()); return;
        default: break;
        }
    }
    dst = std::move(src);
}

inline void assignInt(Variant& dst, int v)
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

} // namespace vmo::script
