#pragma once
// The built-in objects of the language, made for each running module (see realm()).

#include "platform/script/jscript/object.h"

namespace vmo::script::js {

// Makes the built-in objects into r (realm() answers r meanwhile; see realm.cpp).
void buildBuiltins(Realm* r);
void defineMethod(const JsObjectPtr& target, const char* name, NativeFn fn, int arity);
std::shared_ptr<JsFunction> defineConstructor(Realm& r, const char* name, NativeFn fn, int arity, const JsObjectPtr& proto);
void addDateLibrary(Realm& r);
void addJsonLibrary(Realm& r);

// JSON text of a value (JSON.stringify without replacer); empty when the value has none.
QString toJson(const Variant& v);
// A value from JSON text; raises SyntaxError.
Variant parseJson(const QString& text);

} // namespace vmo::script::js
