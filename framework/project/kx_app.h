#pragma once
// Process-wide settings of the framework (KXApp): the installation's folders, edition and
// registered owner, the default script language, the confirmation on close, the debug log
// and the application's exception handler. The run-time package loader is in
// package_loader.h.

#include "platform/base/variant.h"

#include <QObject>
#include <QString>

#include <functional>

namespace vmo::vcl {
class Application;
}

namespace vmo::kx {

extern QString BinPath;        // the installation's binaries, with a trailing "/"
extern QString InstallPath;    // "InstallDir" of the machine key "SOFTWARE\Velmora", or empty
extern QString SEdition;       // "Edition" of that key; default "Version 4.0" and a carriage return
extern QString SCompany;       // the registered organisation (default of the meta value "Company")
extern QString SUserName;      // the registered owner (default of the meta value "Author")
extern QString DefaultScript;  // "DelphiScript": the language of new applications
extern bool ConfirmOnClose;    // Close asks before discarding changes

// The development environment's INI and options files beside the binaries.
QString KXIniFileName();
QString OptionsFileName();
// The development environment keeps its options in OptionsFileName() rather than in the
// registry; on once the unit has started.
extern bool StoreOptionsInFile;

// The log hook of the script engine and packages: what they log goes through it. The unit
// start installs dcWriteLog; empty before (nothing is written).
extern std::function<void(const Variant&)> WriteLogEvent;
// DebugLog of the value as text (Null and values without a text give an empty line). Never throws.
void dcWriteLog(const Variant& value) noexcept;

// True in the development environment, which says so at its start.
bool IdeRunning();
void SetIdeRunning(bool on);

// Appends a line "date time, Process: <thread>, Message: <text>" to the debug log when it is
// on: VELMORA_DEBUG_LOG names the file (or is "1" for $XDG_STATE_HOME/velmora/kxlog.txt, or
// "journal" for the journal); else the user registry value "Software\Velmora" "DebugLog"
// (1) turns the default file on. The file is opened without following links and only when
// it belongs to the user. Never throws.
void DebugLog(const QString& text) noexcept;
// The file the debug log writes to now; empty when it is off or goes to the journal.
QString debugLogFile();

// The text the exception handler logs and shows: "<component name> - <message>" when the
// sender is a named component, else the message.
QString exceptionText(const QObject* sender, const QString& message);
// Installs the handler on the application object: the text goes to DebugLog, then to an
// error message box through the prompter.
void InstallExceptionHandler(vcl::Application* app);

// Reads the settings from the registry layer ("SOFTWARE\Velmora": Edition, InstallDir,
// RegisteredOrganization, RegisteredOwner) and the user account, and BinPath from them;
// the user value "Software\Velmora" "DebugLog".
void LoadKXSettings();

// Unit start of KXApp (idempotent): reads the settings from the registry layer and the
// user account, logs the start. The exception handler is installed once an application
// object exists (InitKXApp or the host).
void InitKXAppUnit();
// Unit end: removes the exception handler, logs the end.
void DoneKXAppUnit();

// The development environment and the loader: the current folder := the executable's, the
// package loader's ConfigFile := fileName with ".ini", its configuration is loaded, the
// current folder := fileName's folder.
void InitKXApp(const QString& fileName);
// Unregisters (and so unloads) every run-time package, logging the steps. Callers close
// every open application first.
void CloseKXApp();

} // namespace vmo::kx
