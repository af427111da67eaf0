/*
 * Turns command-line switches into a server mode and carries out the four registration modes. A
 * registration consists of two records that share one bus name: an activation file with the
 * command that starts the executable, and a class entry in the registry. runRegistration derives
 * scope and action from the mode, takes the path from activationTarget and the content from
 * activationFileText, then handles the file before the registry. Removal computes the path afresh,
 * so it finds the file only with the same scope and environment as the registration had.
 */
#include "fiscalole/server/registration.h"

#include "fiscalole/server/xcheckbox_class.h"
#include "platform/automation/class_registration.h"
#include "platform/automation/dbus_names.h"
#include "platform/base/paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

namespace vmo::fiscal {

// Each recognised switch overwrites the mode, so the last one wins: "--regserver /automation"
// gives Automation. Unknown switches and bare words leave it unchanged.
ServerMode parseServerMode(const QStringList& args)
{
    ServerMode mode = ServerMode::Serve;
    for (const QString& raw : args) {
        QString a = raw;
        // The double dash is tested first; otherwise "--regserver" would lose one dash, become
        // "-REGSERVER" and match nothing.
        if (a.startsWith(QLatin1String("--")))
            a.remove(0, 2);
        else if (a.startsWith(QLatin1Char('-')) || a.startsWith(QLatin1Char('/')))
            a.remove(0, 1);
        else
            continue;
        a = a.toUpper();
        if (a == QLatin1String("AUTOMATION") || a == QLatin1String("EMBEDDING"))
            mode = ServerMode::Automation;
        else if (a == QLatin1String("REGSERVER"))
            mode = ServerMode::RegServer;
        else if (a == QLatin1String("UNREGSERVER"))
            mode = ServerMode::UnregServer;
        else if (a == QLatin1String("REGSERVERPERUSER"))
            mode = ServerMode::RegServerPerUser;
        else if (a == QLatin1String("UNREGSERVERPERUSER"))
            mode = ServerMode::UnregServerPerUser;
    }
    return mode;
}

// The file is named after the bus name: "org.example.App" for the machine gives
// /usr/local/share/dbus-1/services/org.example.App.service. An empty environment variable counts
// as unset.
ActivationTarget activationTarget(bool machine, const QString& busName)
{
    QString dir;
    if (machine) {
        dir = qEnvironmentVariable("VELMORA_DBUS_SERVICES_DIR");
        if (dir.isEmpty())
            dir = QStringLiteral("/usr/local/share/dbus-1/services");
    } else {
        dir = Paths::dataHome() + QStringLiteral("/dbus-1/services");
    }
    return { QDir(dir).filePath(busName + QStringLiteral(".service")), machine };
}

QString activationFileText(const QString& busName, const QString& executable)
{
    // The bus splits Exec like a shell: quote a path that needs it.
    QString exec = executable;
    if (exec.contains(QRegularExpression(QStringLiteral("[\\s\"'\\\\$`]")))) {
        // Backslashes are doubled before quotes are escaped; the other order would double the
        // backslashes just added for the quotes. A path with only a space, /opt/my app/fiscalole,
        // simply gains surrounding quotes.
        exec.replace(QLatin1Char('\\'), QStringLiteral("\\\\"))
            .replace(QLatin1Char('"'), QStringLiteral("\\\""));
        exec = QLatin1Char('"') + exec + QLatin1Char('"');
    }
    // Both values go into one arg call, so a "%1" or "%2" inside the path is not taken for a
    // placeholder.
    return QStringLiteral("[D-BUS Service]\nName=%1\nExec=%2 --automation\n").arg(busName, exec);
}

// Expects one of the four registration modes: Serve or Automation would be treated as a per-user
// removal, and main keeps them away. Exceptions derived from std::exception become the message and
// exit code 1.
int runRegistration(ServerMode mode, const QString& executable, QString& message)
{
    const bool machine = mode == ServerMode::RegServer || mode == ServerMode::UnregServer;
    const bool add = mode == ServerMode::RegServer || mode == ServerMode::RegServerPerUser;
    const automation::DBusAddress address = automation::addressForProgId(XCheckboxClass::kProgId);
    const ActivationTarget target = activationTarget(machine, address.busName);
    const HKEY root = machine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
    try {
        if (add) {
            QDir().mkpath(QFileInfo(target.serviceFile).path());
            // QSaveFile writes to a temporary file and replaces the target on commit, so a failed
            // write leaves an earlier activation file as it was. It does not create folders, hence
            // the mkpath before it.
            QSaveFile file(target.serviceFile);
            if (!file.open(QIODevice::WriteOnly)
                || file.write(activationFileText(address.busName, executable).toUtf8()) < 0 || !file.commit())
                throw std::runtime_error(QStringLiteral("cannot write %1: %2")
                                             .arg(target.serviceFile, file.errorString())
                                             .toStdString());
            // Reached only after the file is committed; a failed file write leaves the registry
            // untouched.
            automation::ClassRegistration reg;
            reg.progId = XCheckboxClass::kProgId;
            reg.description = QStringLiteral("xCheckbox Object");
            reg.clsid = XCheckboxClass::kClsid;
            reg.busName = address.busName;
            reg.factoryPath = address.factoryPath;
            reg.interfaceName = XCheckboxClass::kInterface;
            // A receipt may wait minutes for the service (status polling, a cashier's answer).
            reg.callTimeoutMs = 600000;
            reg.write(root);
            message = QStringLiteral("registered %1: %2").arg(reg.progId, target.serviceFile);
        } else {
            // A file that is already gone is no error, but one that cannot be deleted stops the
            // removal before the registry entry is touched.
            if (QFileInfo::exists(target.serviceFile) && !QFile::remove(target.serviceFile))
                throw std::runtime_error(
                    QStringLiteral("cannot remove %1").arg(target.serviceFile).toStdString());
            automation::ClassRegistration::remove(root, XCheckboxClass::kProgId);
            message = QStringLiteral("unregistered %1").arg(XCheckboxClass::kProgId);
        }
    } catch (const std::exception& e) {
        message = QString::fromUtf8(e.what());
        return 1;
    }
    return 0;
}

} // namespace vmo::fiscal
