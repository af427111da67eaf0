#pragma once
// Script-visible types of registered members: what a parameter, result or property holds.

#include <QString>

#include <cstdint>
#include <vector>

namespace vmo::rtti {

enum class TypeKind : uint8_t {
    Void,
    Integer,
    Int64,
    Double,
    Currency,
    Boolean,
    String,
    Char,
    DateTime,
    Object,  // a class instance; TypeRef::name names the class when known
    Variant,
    Enum,    // TypeRef::name names the enumeration
    Set,     // TypeRef::name names the set type
    Method,  // an event (method pointer); TypeRef::name names the event type
};

struct TypeRef {
    TypeKind kind = TypeKind::Variant;
    QString name;

    TypeRef() = default;
    TypeRef(TypeKind k, QString n = QString()) : kind(k), name(std::move(n)) { }
    static TypeRef object(const QString& className) { return TypeRef(TypeKind::Object, className); }
    // "Integer", "String", "TButton", "TNotifyEvent", ... as a member list shows them.
    QString displayName() const;
};

struct ParamInfo {
    QString name;
    TypeRef type;
    bool byRef = false;   // var / out: the callee writes the argument back
    bool isConst = false;
    bool isOut = false;
};
using ParamList = std::vector<ParamInfo>;

// Parses the compact signature notation used by bindings:
// "Integer; var Modified: Boolean; const S: String" -> three ParamInfo.
ParamList parseParams(const QString& text);
TypeRef parseType(const QString& name);

} // namespace vmo::rtti
