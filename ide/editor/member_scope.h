#pragma once
// What the member list offers after an expression in an item's script, before anything runs:
// the names of the expression (member_path.h) are followed from the item the way the
// runtime resolves them (the item, its form's components and members, its child items,
// then the parent items up to the application, then the registered globals) through the
// open application's loaded items and forms and the class registry's member types.
//
//   membersAfter(item, { "Data", "Goods" })   the data set's properties and methods

#include <QStringList>

namespace vmo::kx {
class TProjectItem;
}

namespace vmo::ide {

// The members of what `path` names in the script of `item`; empty when it names nothing
// known (a value of a type the registry does not describe, an unknown name).
QStringList membersAfter(kx::TProjectItem* item, const QStringList& path);

// The members an item offers its own script unqualified: its and its form's properties
// and methods.
QStringList itemMembers(kx::TProjectItem* item);

} // namespace vmo::ide
