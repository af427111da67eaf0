/*
 * Creates, accesses and copies the values of array and record types used by scripts. newValue
 * gives a type's starting value; for a record this is a RecordObject that keeps one value per
 * field, in the order of the type's fields. Access takes two steps: lookup turns a name into a
 * field index, then get or set uses that index. Records are shared objects, so copyRecordValue,
 * used by set and clone, is what gives each record variable its own fields.
 */
#include "platform/script/script_types.h"

#include "platform/script/error.h"
#include "platform/script/nodes.h"

#include <map>
#include <mutex>

namespace vmo::script {

int varTypeOf(const rtti::TypeRef& type)
{
    switch (type.kind) {
    case rtti::TypeKind::Integer:
    case rtti::TypeKind::Enum: return Variant::varInteger;
    case rtti::TypeKind::Int64: return Variant::varInt64;
    case rtti::TypeKind::Double: return Variant::varDouble;
    case rtti::TypeKind::Currency: return Variant::varCurrency;
    case rtti::TypeKind::Boolean: return Variant::varBoolean;
    case rtti::TypeKind::String:
    case rtti::TypeKind::Char: return Variant::varOleStr;
    case rtti::TypeKind::DateTime: return Variant::varDate;
    case rtti::TypeKind::Object: return Variant::varDispatch;
    default: return Variant::varVariant;
    }
}

// The type must already be owned by a shared_ptr, since a new record keeps a reference to it
// through shared_from_this.
Variant ScriptType::newValue() const
{
    if (kind == Kind::Record)
        return Variant(ObjectPtr(std::make_shared<RecordObject>(shared_from_this())));
    std::vector<VariantArray::Bound> b = bounds;
    // Without declared bounds the array starts as 0..-1, that is, with no elements.
    if (b.empty())
        b.push_back({ 0, -1 });
    Variant v(VariantArray(std::move(b), varTypeOf(element.type)));
    // Each element gets a value of its own: an array of three records needs three RecordObjects,
    // as copies of one Variant would all refer to the same object.
    if (element.script)
        for (Variant& item : v.arrayRef().items())
            item = element.script->newValue();
    return v;
}

// Ignores case; the first match wins, and -1 means no such field.
int ScriptType::fieldIndex(const QString& n) const
{
    for (size_t i = 0; i < fields.size(); ++i)
        if (fields[i].name.compare(n, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

QString ScriptType::displayName() const
{
    if (!name.isEmpty())
        return name;
    return kind == Kind::Record ? QStringLiteral("record") : QStringLiteral("array");
}

RecordObject::RecordObject(ScriptTypePtr type) : m_type(std::move(type))
{
    m_values.reserve(m_type->fields.size());
    for (const ScriptType::Member& f : m_type->fields)
        m_values.push_back(emptyValueOf(f.type, f.script.get()));
}

bool RecordObject::lookup(const QString& name, rtti::MemberRef& ref)
{
    const int i = m_type->fieldIndex(name);
    if (i < 0)
        return false;
    ref = rtti::MemberRef { rtti::MemberKind::Property, i, nullptr };
    return true;
}

Variant RecordObject::get(const rtti::MemberRef& ref, rtti::CallArgs& args)
{
    const Variant& v = m_values.at(size_t(ref.index));
    // Arguments index into the field's value, as in R.Items[2].
    if (args.count > 0)
        return indexValue(v, args);
    return v;
}

void RecordObject::set(const rtti::MemberRef& ref, rtti::CallArgs& args, const Variant& value)
{
    // The checked access raises on a bad index before the unchecked one below uses it.
    const ScriptType::Member& f = m_type->fields.at(size_t(ref.index));
    Variant& slot = m_values[size_t(ref.index)];
    if (args.count > 0) {
        storeIndexed(slot, args, value);
        return;
    }
    // Records are tested first because they also have a script type and must be copied; other
    // script types and untyped fields take the value unconverted.
    if (f.script && f.script->kind == ScriptType::Kind::Record)
        slot = copyRecordValue(value, *f.script);
    else if (f.type.kind == rtti::TypeKind::Variant || f.script)
        slot = value;
    else
        slot = rtti::coerce(value, f.type);
}

std::vector<rtti::MemberDescription> RecordObject::members() const
{
    std::vector<rtti::MemberDescription> out;
    for (const ScriptType::Member& f : m_type->fields)
        out.push_back({ f.name, rtti::MemberKind::Property });
    return out;
}

QString RecordObject::description() const
{
    QStringList parts;
    for (size_t i = 0; i < m_values.size(); ++i) {
        const Variant& v = m_values[i];
        parts << m_type->fields[i].name + QStringLiteral(": ")
                + (v.isObject() || v.isArray() ? QStringLiteral("...") : v.isNull() ? QStringLiteral("Null") : v.toDisplayString());
    }
    return u'(' + parts.join(QStringLiteral("; ")) + u')';
}

std::shared_ptr<RecordObject> RecordObject::clone() const
{
    auto copy = std::make_shared<RecordObject>(m_type);
    for (size_t i = 0; i < m_values.size(); ++i) {
        const ScriptType::Member& f = m_type->fields[i];
        copy->m_values[i] = f.script && f.script->kind == ScriptType::Kind::Record ? copyRecordValue(m_values[i], *f.script) : m_values[i];
    }
    return copy;
}

Variant copyRecordValue(const Variant& value, const ScriptType& type)
{
    if (value.isObject()) {
        rtti::Dispatch* d = rtti::dispatchOf(value);
        // Types are matched by address, so two types with identical fields are still incompatible.
        if (auto* r = dynamic_cast<RecordObject*>(d); r && r->type().get() == &type)
            return Variant(ObjectPtr(r->clone()));
        if (d && !dynamic_cast<RecordObject*>(d) && type.registered && d->className().compare(type.name, Qt::CaseInsensitive) == 0) {
            auto copy = std::make_shared<RecordObject>(type.shared_from_this());
            rtti::CallArgs none(nullptr, 0);
            for (const ScriptType::Member& f : type.fields) {
                rtti::MemberRef from, to;
                // A field the source object lacks keeps its empty value; the others go through set
                // and are converted to the field's type.
                if (d->lookup(f.name, from) && copy->lookup(f.name, to))
                    copy->set(to, none, d->get(from, none));
            }
            return Variant(ObjectPtr(std::move(copy)));
        }
    }
    throw ScriptError(QStringLiteral("Incompatible types: '%1' and '%2'").arg(type.displayName(), value.typeName()),
                      QStringLiteral("EInvalidCast"));
}

ScriptTypePtr registeredRecordType(const rtti::RecordTypePtr& info)
{
    static std::mutex mutex;
    static std::map<const rtti::RecordTypeInfo*, std::weak_ptr<ScriptType>> made;
    // Held until the new type is stored, so concurrent callers get the same ScriptType, on which
    // the address comparison in copyRecordValue depends.
    std::lock_guard<std::mutex> lock(mutex);
    // A live script type holds its registration, so an address in use is never reused.
    std::weak_ptr<ScriptType>& slot = made[info.get()];
    // The cache does not keep types alive; an expired entry is rebuilt in the same slot.
    if (ScriptTypePtr known = slot.lock())
        return known;
    auto st = std::make_shared<ScriptType>();
    st->kind = ScriptType::Kind::Record;
    st->name = info->name;
    st->registered = info;
    for (const rtti::RecordTypeInfo::Field& f : info->fields)
        st->fields.push_back(ScriptType::Member { f.name, f.type, nullptr });
    slot = st;
    return st;
}

} // namespace vmo::script
