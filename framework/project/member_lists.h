#pragma once
// Member lists of registered classes for the item kinds and the script editor's member list:
// each walks from a class up to and including a stop class (never past the top of the
// chain) through the class registry.

#include "platform/rtti/dispatch.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace vmo::kx {

struct TMemberDesc {
    QString name;
    rtti::MemberKind kind = rtti::MemberKind::None;
    QString typeName;   // property type or method result ("Integer", "TFont"); empty for procedures
    QString ownerClass; // the class of the walk that registered it
};
using TMemberList = std::vector<TMemberDesc>;

// For a component class, first its published properties of every kind but events; then,
// for each class of the walk, the properties registered for scripts only (indexed ones
// included). Appends to list.
void GetPropList(const QString& cls, const QString& stopClass, TMemberList& list);
// The script methods of each class of the walk. Appends to list.
void GetMethodList(const QString& cls, const QString& stopClass, TMemberList& list);
// The same as names.
void GetPropNames(const QString& cls, const QString& stopClass, QStringList& names);
void GetMethodNames(const QString& cls, const QString& stopClass, QStringList& names);

} // namespace vmo::kx
