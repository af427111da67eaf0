#pragma once
// The shell association of application files (the loader's "install" and "uninstall"), as
// the XDG desktop has it: a shared-mime-info package (application/x-velmora-app, globs
// *.vlap and *.zvap), the loader's desktop entry as the type's default application, the
// development environment's entry under "Open With", and the loader's icon.
//
// Per user ($XDG_DATA_HOME, $XDG_CONFIG_HOME/mimeapps.list), or system-wide when run as
// root (/usr/local/share, /etc/xdg/mimeapps.list). VELMORA_ASSOCIATION_SCOPE=user or
// =system decides instead of the user id.

#include <QString>
#include <QStringList>

namespace vmo::kx {

struct AssociationPlace {
    QString dataDir;       // holds mime/, applications/, icons/
    QString mimeAppsList;  // the mimeapps.list file
    bool system = false;
};
AssociationPlace associationPlace();

// The files written by zvlInstall, and the line it adds to mimeapps.list.
inline constexpr const char* VelmoraMimeType = "application/x-velmora-app";
inline constexpr const char* LoaderDesktopFile = "velmora.desktop";
inline constexpr const char* IdeDesktopFile = "velmora-ide.desktop";

// Writes the association for the loader ("velmora") and the development environment
// ("VelmoraIDE") in folder (with or without a trailing "/"). Raises rtti::Error naming the
// file that cannot be written. Updating the desktop's caches is tried and its failure logged.
void zvlInstall(const QString& folder);
// Removes exactly what zvlInstall wrote; missing files are skipped.
void zvlUnInstall();

// The command of a shell key "Applications\<Name>.exe\Shell\Open\Command": the Exec line of
// the desktop entry "<name>.desktop" (lower case) found in $XDG_DATA_HOME or $XDG_DATA_DIRS,
// as the program and its arguments; empty when there is none.
QStringList shellOpenCommand(const QString& key);
// The installation root that key names: the program's folder without a last "bin", with a
// trailing "/"; empty when the key names nothing.
QString GetRootDir(const QString& key);

// Desktop Entry quoting of one Exec argument, and splitting an Exec value into arguments.
QString quoteExecArgument(const QString& argument);
QStringList splitExec(const QString& exec);

} // namespace vmo::kx
