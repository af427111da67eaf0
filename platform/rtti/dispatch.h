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
};
using DispatchPtr = std::shared_ptr<Dispatch>;

// The Dispatch behind a value; null for non-objects, empty objects and foreign objects.
inline Dispatch* dispatchOf(const Variant& v)
{
    if (!v.isObject())
        return nullptr;
    const ObjectPtr o = v.toObject();
    return dynamic_cast<Dispatch*>(o.get());
}

// The registry's change counter; bumped by every registration and unregistration.
uint64_t registryGeneration();

} // namespace vmo::rtti
