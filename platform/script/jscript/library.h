#pragma once
// The built-in objects of the language, made once per thread (see realm()).

#include "platform/script/jscript/object.h"

namespace vmo::script::js {

// True while the built-ins are being made: they belong to no module's heap.
bool buildingRealm();
void setRealmForBuilding(Realm* r);
void defineMethod(const JsObjectPtr& target, const char* name, NativeFn fn, int arity);
std::shared_ptr<JsFunction> defineConstructor(Realm& r, const char* name, NativeFn fn, int arity, const JsObjectPtr& proto);
void addDateLibrary(Realm& r);
void addJsonLibrary(Realm& r);

// JSON text of a value (JSON.stringify without replacer); empty when the value has none.
QString toJson(const Variant& v);
// A value from JSON text; raises SyntaxError.
Variant parseJson(const QString& text);

} // namespace vmo::script::js
