#pragma once
// The application file filter of the open and save dialogs, built from the registered root
// kinds in their registration order, in the class library's "caption|patterns" form.

#include <QString>
#include <QStringList>

#include <vector>

namespace vmo::ide {

struct RootKindEntry {
    QString pluralCaption;
    QString ext;          // without the dot: what new files get
    QStringList aliases;  // other extensions of the kind that are read (older files)
};

// For opening (and with at least one kind): "Все проекты (*.a;*.b)|*.a;*.b" first; then
// "<plural> (*.<ext>)|*.<ext>" per kind; last "Все (*.*)|*.*" (the texts in the interface
// language). Extensions in lower case;
// the filter for opening lists the aliases after each kind's own extension.
QString projectFilter(const std::vector<RootKindEntry>& kinds, bool forOpening);
// The position of the kind with that extension or alias (with or without its dot, ignoring
// case), -1 when none has it.
int rootKindIndex(const std::vector<RootKindEntry>& kinds, const QString& ext);
// The extension new files of a kind get, from the one the kind stores (lower case): older
// kinds' "zvap" and "zvapl" are written as "vlap" and "vlapl"; the rest stay as they are.
QString newFileExtensionOf(const QString& storedExt);

} // namespace vmo::ide
