/*
 * Builds the name, the target folder and the full text of the systemd unit that runs the service
 * host. The functions keep no state and touch no files: the caller passes options and gets strings
 * back. The text is collected as a list of lines in section order, [Unit], [Service], [Install],
 * and joined at the end. The user flag picks between the system and the user variant in all three
 * sections.
 */
#include "hosts/service/unit_file.h"

#include "hosts/service/exit_status.h"
#include "platform/base/paths.h"

#include <QStringList>

namespace vmo::service {

QString unitFileName()
{
    return QStringLiteral("velmora-service.service");
}

QString unitFolder(bool user, const QString& given)
{
    if (!given.isEmpty())
        return given;
    return user ? Paths::configHome() + QStringLiteral("/systemd/user") : QStringLiteral("/etc/systemd/system");
}

QString unitText(const UnitOptions& o)
{
    // Failures of the start name their reason in the exit status; restarting would only
    // repeat them.
    const QString noRestart = QStringList { QString::number(ExitNoSettings), QString::number(ExitFileNotFound),
        QString::number(ExitNotALibrary), QString::number(ExitCannotOpen), QString::number(ExitRunFailed),
        QString::number(ExitScriptFailed), QString::number(ExitUnsafeFiles) }
                                  .join(QLatin1Char(' '));
    QStringList lines {
        QStringLiteral("[Unit]"),
        QStringLiteral("Description=Velmora Script loader"),
    };
    if (!o.user)
        lines << QStringLiteral("After=network-online.target") << QStringLiteral("Wants=network-online.target");
    // Type=notify keeps the unit in its starting state until the host reports ready, which it does
    // once the library runs. WatchdogSec makes systemd end a host whose event loop stops sending
    // pings.
    lines << QString() << QStringLiteral("[Service]") << QStringLiteral("Type=notify")
          << QStringLiteral("ExecStart=") + o.executable << QStringLiteral("Environment=QT_QPA_PLATFORM=offscreen")
          << QStringLiteral("SyslogIdentifier=VelmoraService") << QStringLiteral("TimeoutStopSec=30")
          << QStringLiteral("WatchdogSec=60") << QStringLiteral("Restart=on-failure")
          << QStringLiteral("RestartPreventExitStatus=") + noRestart;
    if (o.user) {
        // The user's own settings and state folders (%E: ~/.config, %S: ~/.local/state).
        lines << QStringLiteral("Environment=VELMORA_CONFIG_DIR=%E/velmora")
              << QStringLiteral("Environment=VELMORA_LOG_DIR=%S/velmora");
    } else {
        // A given account also serves as the group name, so a group of that name must exist.
        if (o.account.isEmpty())
            lines << QStringLiteral("DynamicUser=yes");
        else
            lines << QStringLiteral("User=") + o.account << QStringLiteral("Group=") + o.account;
        // A runtime folder of the service's own, visible outside its private /tmp: where its
        // debug agent listens when the settings enable debugging.
        lines << QStringLiteral("RuntimeDirectory=velmora-service") << QStringLiteral("RuntimeDirectoryMode=0700")
              << QStringLiteral("Environment=XDG_RUNTIME_DIR=%t/velmora-service");
        // ProtectSystem=strict makes the file system read-only, so the directories named here are
        // what the service can still write to.
        lines << QStringLiteral("SupplementaryGroups=dialout") << QStringLiteral("ConfigurationDirectory=velmora")
              << QStringLiteral("LogsDirectory=velmora") << QStringLiteral("StateDirectory=velmora")
              << QStringLiteral("NoNewPrivileges=yes") << QStringLiteral("ProtectSystem=strict")
              << QStringLiteral("ProtectHome=read-only") << QStringLiteral("PrivateTmp=yes");
    }
    // The empty string at the end makes join finish the text with a newline; the one in front
    // separates the sections.
    lines << QString() << QStringLiteral("[Install]")
          << (o.user ? QStringLiteral("WantedBy=default.target") : QStringLiteral("WantedBy=multi-user.target"))
          << QStringLiteral("Alias=VelmoraService.service") << QString();
    return lines.join(QLatin1Char('\n'));
}

} // namespace vmo::service
