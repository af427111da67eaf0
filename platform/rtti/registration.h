#pragma once
// The classic registration routines packages call at load and undo at unload, over the
// registry. Method types are written as Pascal headings: "(Integer; var Modified: Boolean):
// Boolean", "(S: String)", "" for no parameters and no result.
// Everything registered here is tagged with the registry's current module (ModuleScope).

#include "platform/rtti/native_object.h"

#include <initializer_list>

namespace vmo::rtti {

// Qt classes by their meta objects: the class (short C++ name), its base, a factory when
// the class has a Q_INVOKABLE constructor taking the owner, and its Q_PROPERTYs as
// published properties.
void RegisterClassesInScript(std::initializer_list<const QMetaObject*> classes);
void UnRegisterClassesInScript(std::initializer_list<const QMetaObject*> classes);

void RegisterProperty(const QString& cls, const QString& name, PropGetter getter, PropSetter setter,
                      const TypeRef& type = TypeRef(), bool published = false);
void RegisterIndexedProperty(const QString& cls, const QString& name, int indexCount, IndexedGetter getter, bool isDefault,
                             IndexedSetter setter = {}, const TypeRef& type = TypeRef());
void RegRegisterMethod(const QString& cls, const QString& name, const QString& methodType, MethodFn code);
// Class methods are called on the class reference with a null self.
void RegRegisterClassMethod(const QString& cls, const QString& name, const QString& methodType, MethodFn code);
int RegisterProc(const QString& name, const QString& methodType, ProcFn code);
int RegisterConst(const QString& name, const Variant& value);
void UnregisterConst(int handle);
int RegisterVar(const QString& name, std::function<Variant()> getter, std::function<void(const Variant&)> setter);
void UnregisterVar(int handle);
// An event type: "TCloseQueryEvent", "Sender: TObject; var CanClose: Boolean".
void RegisterEvent(const QString& typeName, const QString& params);

Variant VarFromObject(QObject* obj);
// nil gives null; a value that is no object raises; a destroyed object raises "object destroyed".
QObject* VarToObject(const Variant& v);
DispatchPtr GetObjectDispatch(QObject* obj);

struct RegisteredClassInfo {
    QString name;
    QString baseName;
    QStringList properties;
    QStringList methods;
    QStringList events;
};
int GetClassInfoIndex(const QString& className); // -1 when not registered
RegisteredClassInfo GetRegisteredClassInfo(int index);

void RegisterTemplatesProc(const QString& language, TemplatesFiller filler);

// "(A: Integer; var B: Boolean): String" -> parameters and result; raises Error on nonsense.
void parseMethodType(const QString& text, ParamList& params, TypeRef& result);

} // namespace vmo::rtti
