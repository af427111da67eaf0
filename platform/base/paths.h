#pragma once
// Where things live: the executable's folder, the installation's binaries, the XDG folders,
// files named like the executable, paths from scripts and serial port names.

#include <QString>

namespace vmo {

class Paths {
public:
    // The running program: full file name, its folder (with a trailing "/"), its name
    // without folder and without extension.
    static QString executableFile();
    static QString executableDir();
    static QString executableName();

    // The installation's binaries, with a trailing "/": InstallDir of the machine key
    // "SOFTWARE\Velmora" + "/bin/", else the executable's folder.
    static QString binPath();

    // XDG base folders (no trailing "/"), from the environment or the XDG defaults.
    static QString configHome(); // $XDG_CONFIG_HOME or ~/.config
    static QString dataHome();   // $XDG_DATA_HOME or ~/.local/share
    static QString stateHome();  // $XDG_STATE_HOME or ~/.local/state
    // $XDG_RUNTIME_DIR; without it /tmp/velmora-<uid>, created 0700 and checked to be ours.
    // Empty when no safe folder can be had.
    static QString runtimeDir();
    // The machine's configuration folder: $VELMORA_SYSCONFDIR or /etc/velmora.
    static QString sysconfDir();

    enum class Role {
        Config,     // settings: $VELMORA_CONFIG_DIR, beside the executable, then the system folder
        Log,        // user program log: $VELMORA_LOG_DIR, beside the executable, then $XDG_STATE_HOME/velmora
        ServiceLog, // service log: $VELMORA_LOG_DIR, beside the executable, then /var/log/velmora
    };
    // The file named like the executable with another extension (".ini", ".log"), by the
    // resolution order of its role. `baseName` replaces the executable's name when given.
    static QString fileLikeExecutable(const QString& extension, Role role, const QString& baseName = QString());
    // Beside the executable, without any resolution (AppChangedExt).
    static QString besideExecutable(const QString& extension);

    // A path written by a script: "\" is a separator as well as "/".
    static QString fromScriptPath(const QString& path);
    // A folder as scripts get it back: "/" separators and a trailing "/".
    static QString toScriptFolder(const QString& folder);

    // "COMn" → $VELMORA_DEVDIR/COMn when it exists, else the [Ports] mapping of the machine
    // registry file, else /dev/ttyS{n-1}. A name with "/" is a device path as it stands;
    // "\\.\COMn" is COMn; another bare name is taken under /dev.
    static QString comPortDevice(const QString& name);
};

} // namespace vmo
