#pragma once
// Exit statuses of VelmoraServiceApp. A start that cannot succeed ends with one of these,
// which the unit lists in RestartPreventExitStatus, so systemd records the reason and does
// not restart into the same failure again and again.

namespace vmo::service {

enum ExitStatus : int {
    ExitStopped = 0, // started and stopped in order
    ExitUsage = 2, // unknown command-line switch
    ExitNoSettings = 10, // the INI is missing, unreadable or names no file
    ExitFileNotFound = 11, // the application file does not exist
    ExitNotALibrary = 12, // the file holds an application, not a library
    ExitCannotOpen = 13, // the file cannot be opened (damaged, not an application file)
    ExitRunFailed = 14, // the library's run reported a failure
    ExitScriptFailed = 15, // a script failed in its main block
    ExitUnsafeFiles = 16, // the INI or the library may be changed by other users
    ExitInstall = 17, // the unit could not be written or removed
};

} // namespace vmo::service
