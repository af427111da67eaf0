#pragma once
// Record types offered to scripts (a package's TRFidInfo): values with named, typed fields
// that a script declares variables of; the package converts its own structure to and from
// such values. Registered like the other script names, tagged with the current module and
// removed with it.

#include "platform/rtti/registry.h"

namespace vmo::rtti {

struct RecordTypeInfo {
    struct Field {
        QString name;
        TypeRef type;
    };
    QString name;
    std::vector<Field> fields;
    ModuleId module = 0;
};
using RecordTypePtr = std::shared_ptr<const RecordTypeInfo>;

void registerRecordType(RecordTypeInfo info);
// Null when unknown (names ignore case); the same pointer while the registration stands.
RecordTypePtr findRecordType(const QString& name);
// What Registry::unregisterModule calls. Returns the number removed.
int unregisterRecordTypes(ModuleId module);

} // namespace vmo::rtti
