#pragma once
// Types a script declares itself: arrays (static bounds or dynamic) and records. A
// variable of such a type starts as a new value of it: a variant array whose elements
// hold their type's empty value, or a record whose fields do. Records are objects of the
// object protocol; the compiler copies them where the language gives them value
// semantics (assignment to a record variable, passing by value).

#include "platform/rtti/record_types.h"
#include "platform/rtti/registry.h"
#include "platform/script/program.h"

namespace vmo::script {

struct ScriptType : std::enable_shared_from_this<ScriptType> {
    enum class Kind : uint8_t { Array, Record };
    struct Member {
        QString name;
        rtti::TypeRef type;
        ScriptTypePtr script;
    };

    Kind kind = Kind::Array;
    QString name;                            // declared name; empty for types written inline
    std::vector<VariantArray::Bound> bounds; // Array: per dimension; none for a dynamic array
    Member element;                          // Array
    std::vector<Member> fields;              // Record
    rtti::RecordTypePtr registered;          // Record: the registered type it stands for, if any

    Variant newValue() const;
    int fieldIndex(const QString& name) const; // -1 when there is none
    QString displayName() const;
};

// The VarType code of a declared element type (varInteger, varOleStr, ... varVariant).
int varTypeOf(const rtti::TypeRef& type);

class RecordObject : public rtti::Dispatch {
public:
    explicit RecordObject(ScriptTypePtr type);
    QString className() const override { return m_type->displayName(); }
    bool lookup(const QString& name, rtti::MemberRef& ref) override;
    Variant get(const rtti::MemberRef& ref, rtti::CallArgs& args) override;
    void set(const rtti::MemberRef& ref, rtti::CallArgs& args, const Variant& value) override;
    const void* shapeKey() const override { return m_type.get(); }
    std::vector<rtti::MemberDescription> members() const override;
    QString description() const override;

    const ScriptTypePtr& type() const { return m_type; }
    // A copy with nested records copied too.
    std::shared_ptr<RecordObject> clone() const;

private:
    ScriptTypePtr m_type;
    std::vector<Variant> m_values;
};

// A value stored into a variable of a record type: a record of that type is copied, and so is
// a native object standing for a record of a registered type (same class name: the
// package's reference to its own record); anything else raises "Incompatible types".
Variant copyRecordValue(const Variant& value, const ScriptType& type);

// The script type of a registered record type: one per registration, so that the values
// of every script and item are of one type.
ScriptTypePtr registeredRecordType(const rtti::RecordTypePtr& info);

} // namespace vmo::script
