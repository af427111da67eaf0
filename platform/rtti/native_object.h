#pragma once
// Script values for native objects. A NativeObject answers for the registered members of
// its QObject's class chain and holds the QObject weakly: once the object is destroyed,
// every member access raises "object destroyed". One wrapper exists per live QObject, so
// two values of the same object compare equal.

#include "platform/rtti/registry.h"

#include <QPointer>

namespace vmo::rtti {

class NativeObject : public Dispatch {
public:
    ~NativeObject() override;

    // The wrapper of obj (the same one while it lives); null obj gives null.
    static std::shared_ptr<NativeObject> of(QObject* obj);
    // As of(), and the wrapper deletes the object when the last script reference goes
    // while the object has no parent (objects scripts create without an owner).
    static std::shared_ptr<NativeObject> adopt(QObject* obj);

    QString className() const override;
    QObject* qobject() const override { return m_obj.data(); }
    bool isAlive() const override { return !m_obj.isNull(); }

    bool lookup(const QString& name, MemberRef& ref) override;
    Variant get(const MemberRef& ref, CallArgs& args) override;
    void set(const MemberRef& ref, CallArgs& args, const Variant& value) override;
    Variant call(const MemberRef& ref, CallArgs& args) override;
    bool defaultMember(MemberRef& ref) override;
    const void* shapeKey() const override { return m_meta; }
    std::vector<MemberDescription> members() const override;
    QString description() const override;

    // Releases ownership taken by adopt() (the object got an owner elsewhere).
    void disown() { m_owned = false; }
    // Deletes the object now (script Free).
    void destroyObject();

private:
    explicit NativeObject(QObject* obj);
    QObject* alive() const;
    const std::vector<const ClassInfo*>& chain() const;

    QPointer<QObject> m_obj;
    QObject* m_key = nullptr;
    const QMetaObject* m_meta = nullptr;
    bool m_owned = false;
};

// How scripts free objects (Free, the last reference to an object they created without an
// owner): plain delete unless a layer above installs its own (the component layer runs a
// component's close step first). nullptr restores plain delete.
void setObjectFreer(void (*freer)(QObject* object));

// A registered class as a script value: TStringList.Create, class methods, ClassName.
class ClassReference : public Dispatch {
public:
    explicit ClassReference(const ClassInfo* cls) : m_name(cls->name) { }
    static std::shared_ptr<ClassReference> of(const ClassInfo* cls);

    QString className() const override { return m_name; }
    const ClassInfo* classInfo() const { return Registry::instance().findClass(m_name); }
    bool lookup(const QString& name, MemberRef& ref) override;
    Variant get(const MemberRef& ref, CallArgs& args) override;
    Variant call(const MemberRef& ref, CallArgs& args) override;
    const void* shapeKey() const override { return classInfo(); }

private:
    QString m_name;
};

// Calls a registered method with the engine's conversions: arity checked, missing
// optional arguments filled with Empty, values coerced to the parameter types, by-reference
// parameters written back to args. self may be null for class methods.
Variant invokeMethod(const MethodInfo& m, QObject* self, CallArgs& args);
Variant invokeProc(const ProcInfo& p, CallArgs& args);
Variant invokeProperty(const IndexedPropertyInfo& p, QObject* self, CallArgs& index);

// Qt values of Q_PROPERTYs and the variant model.
Variant fromQVariant(const QVariant& v);
QVariant toQVariant(const Variant& v, int metaTypeId);

} // namespace vmo::rtti
