#pragma once
// The object protocol every script value of kind Object speaks, whatever language the
// script is in: look a name up once to get a member reference, then get, set or call
// through the reference as often as needed. Native components, script modules, class
// references and library objects all derive from Dispatch.
//
// A MemberRef stays valid for every object with the same shapeKey() while the registry's
// generation is unchanged, so callers may cache (shapeKey, generation) -> MemberRef.

#include "platform/base/variant.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace vmo::rtti {

// Raised by natives and the protocol; the script runtime turns it into a script exception
// of the named class ("Exception" unless given).
class Error : public std::runtime_error {
public:
    explicit Error(const QString& message, QString className = QString())
        : std::runtime_error(message.toStdString()), m_message(message), m_className(std::move(className)) { }
    const QString& message() const { return m_message; }
    const QString& className() const { return m_className; }

private:
    QString m_message;
    QString m_className;
};

// The text of a call on a native object whose component is gone.
inline QString objectDestroyedText() { return QStringLiteral("object destroyed"); }

enum class MemberKind : uint8_t { None, Property, IndexedProperty, Method, Event, Field, Procedure, Variable, Constant, Custom };

struct MemberRef {
    MemberKind kind = MemberKind::None;
    int index = -1;              // meaning is the object's own (slot, member number)
    const void* info = nullptr;  // the object's own descriptor pointer
    explicit operator bool() const { return kind != MemberKind::None; }
};

// Arguments of one get/set/call. A callee that writes a by-reference parameter back sets
// its bit in `written`; the caller then stores exactly those into its variables.
struct CallArgs {
    Variant* v = nullptr;
    int count = 0;
    uint64_t written = 0;
    // Arguments the caller reads back after the call (by-reference parameters of an event),
    // for callees that cannot tell from a declaration of their own.
    uint64_t byRef = 0;

    CallArgs() = default;
    CallArgs(Variant* values, int n) : v(values), count(n) { }
    Variant& operator[](int i) const { return v[i]; }
    void writeBack(int i, Variant value)
    {
        v[i] = std::move(value);
        if (i < 64)
            written |= uint64_t(1) << i;
    }
};

struct MemberDescription {
    QString name;
    MemberKind kind = MemberKind::None;
};

class Dispatch : public Object {
public:
    static constexpr uint32_t Protocol = 0x44495350; // "DISP"
    // The same protocol, for a class whose objects its code recognises without a virtual
    // call on hot paths (the JavaScript runtime's objects). One such class only.
    static constexpr uint32_t MarkedProtocol = Protocol | 1;
    Dispatch() noexcept : Object(Protocol) { }

    // Finds a member by name; false when the object has none of that name.
    virtual bool lookup(const QString& name, MemberRef& ref) = 0;
    // Reads a property (an indexed one with its indices in args).
    virtual Variant get(const MemberRef& ref, CallArgs& args);
    // Writes a property (indices in args for an indexed one).
    virtual void set(const MemberRef& ref, CallArgs& args, const Variant& value);
    // Calls a method; reading a method-less member through call() is a get.
    virtual Variant call(const MemberRef& ref, CallArgs& args);
    // The member an index applies to when none is named (Obj[i]); false when none.
    virtual bool defaultMember(MemberRef&) { return false; }
    // Objects answering alike share a key, so one cached MemberRef serves all of them.
    virtual const void* shapeKey() const { return this; }
    // For member lists, debugger views and tooling.
    virtual std::vector<MemberDescription> members() const { return {}; }
    // A short text for debugger views ("TButton Button1").
    virtual QString description() const { return className(); }

protected:
    struct Marked { };
    explicit Dispatch(Marked) noexcept : Object(MarkedProtocol) { }
};
using DispatchPtr = std::shared_ptr<Dispatch>;

// The Dispatch behind a value; null for non-objects, empty objects and foreign objects.
inline Dispatch* dispatchOf(const Variant& v)
{
    if (!v.isObject())
        return nullptr;
    Object* o = v.rawObject();
    return o && (o->protocol() | 1) == Dispatch::MarkedProtocol ? static_cast<Dispatch*>(o) : nullptr;
}

namespace detail {
extern std::atomic<uint64_t> g_registryGeneration;
extern std::atomic<uint64_t> g_namesGeneration;
}

// The registry's change counter; bumped by every registration and unregistration.
inline uint64_t registryGeneration() { return detail::g_registryGeneration.load(std::memory_order_relaxed); }

// The name-space counter: bumped whenever what an unqualified script name means may have
// changed: every registry change, a named item or module form set on a scripter, and a
// component created, renamed or freed below an owner. Caches of resolved names compare it;
// component models call noteNamesChanged() when a name appears or goes away below an owner.
inline uint64_t namesGeneration() { return detail::g_namesGeneration.load(std::memory_order_relaxed); }
inline void noteNamesChanged() { detail::g_namesGeneration.fetch_add(1, std::memory_order_relaxed); }

} // namespace vmo::rtti
