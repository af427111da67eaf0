/*
 * Runs a dbus-daemon as a child process and ends it together with its clients. The constructor
 * writes the configuration, starts the daemon and waits for its address; a failed step records an
 * error and returns with the address still empty, which isRunning reports as not running. The
 * other methods open connections to that address. The destructor has to signal the clients while
 * the daemon is still up, since it is the daemon that supplies their process ids.
 */
#include "platform/automation/testing/private_session_bus.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <QDeadlineTimer>
#include <QFile>
#include <QThread>

#include <csignal>
#include <sys/types.h>

namespace vmo::automation::testing {

namespace {

// The ampersand goes first; otherwise the one in a freshly written "&lt;" would be escaped again.
QString xmlEscape(QString s)
{
    return s.replace(QLatin1Char('&'), QStringLiteral("&amp;"))
        .replace(QLatin1Char('<'), QStringLiteral("&lt;"));
}

} // namespace

PrivateSessionBus::PrivateSessionBus(const QStringList& serviceDirs, const QProcessEnvironment& environment)
{
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("no temporary folder");
        return;
    }
    const QString socket = m_dir.filePath(QStringLiteral("bus"));
    const QString address = QStringLiteral("unix:path=") + socket;
    QString config = QStringLiteral(
        "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
        " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
        "<busconfig>\n  <type>session</type>\n  <listen>%1</listen>\n")
                         .arg(xmlEscape(address));
    for (const QString& dir : serviceDirs)
        config += QStringLiteral("  <servicedir>%1</servicedir>\n").arg(xmlEscape(dir));
    // The daemon refuses messages and name ownership that no policy allows, so services could not
    // claim their names without this.
    config += QStringLiteral(
        "  <policy context=\"default\">\n    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
        "    <allow eavesdrop=\"true\"/>\n    <allow own=\"*\"/>\n  </policy>\n</busconfig>\n");
    const QString configFile = m_dir.filePath(QStringLiteral("session.conf"));
    QFile f(configFile);
    if (!f.open(QIODevice::WriteOnly) || f.write(config.toUtf8()) < 0) {
        m_error = QStringLiteral("cannot write the bus configuration");
        return;
    }
    // Closing flushes the buffered text, so the daemon reads a complete configuration.
    f.close();

    QProcessEnvironment env = environment;
    // Replaces an inherited address, so services the daemon starts connect to this bus and not to
    // the user's session.
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
    m_daemon.setProcessEnvironment(env);
    m_daemon.setProcessChannelMode(QProcess::SeparateChannels);
    // With --nofork the daemon stays the direct child that QProcess can watch and terminate; its
    // address is printed on standard output.
    m_daemon.start(QStringLiteral("dbus-daemon"),
        { QStringLiteral("--config-file=") + configFile, QStringLiteral("--nofork"),
            QStringLiteral("--print-address=1") });
    if (!m_daemon.waitForStarted(10000)) {
        m_error = QStringLiteral("dbus-daemon did not start: %1").arg(m_daemon.errorString());
        return;
    }
    // The printed address shows that the socket is ready. Waiting in short steps also ends the
    // loop soon after the daemon exits.
    const QDeadlineTimer deadline(10000);
    while (!m_daemon.canReadLine() && !deadline.hasExpired() && m_daemon.state() == QProcess::Running)
        m_daemon.waitForReadyRead(100);
    const QString printed = QString::fromUtf8(m_daemon.readLine()).trimmed();
    if (printed.isEmpty()) {
        m_error = QStringLiteral("dbus-daemon printed no address: %1")
                      .arg(QString::fromUtf8(m_daemon.readAllStandardError()));
        return;
    }
    m_address = printed;
}

PrivateSessionBus::~PrivateSessionBus()
{
    if (isRunning()) {
        // End the services this bus started: every other process connected to it.
        {
            // The inner block destroys this handle before disconnectFromBus, because Qt keeps a
            // connection open while a copy of it exists.
            QDBusConnection c = connect(QStringLiteral("private-bus-cleanup"));
            const QStringList names = c.interface()->registeredServiceNames().value();
            for (const QString& name : names) {
                // Each connection has one unique name beginning with a colon, so skipping the
                // others avoids signalling a process again for its well-known names.
                if (!name.startsWith(QLatin1Char(':')) || name == c.baseService())
                    continue;
                const qint64 pid = c.interface()->servicePid(name).value();
                // A client that has just left gives 0, and kill with 0 would signal this process's
                // own group. Other connections of this process are spared as well.
                if (pid > 0 && pid != QCoreApplication::applicationPid())
                    ::kill(pid_t(pid), SIGTERM);
            }
        }
        QDBusConnection::disconnectFromBus(QStringLiteral("private-bus-cleanup"));
    }
    if (m_daemon.state() != QProcess::NotRunning) {
        m_daemon.terminate();
        if (!m_daemon.waitForFinished(5000)) {
            m_daemon.kill();
            m_daemon.waitForFinished(5000);
        }
    }
}

QDBusConnection PrivateSessionBus::connect(const QString& connectionName) const
{
    // Qt returns the existing connection when the name is already in use, so callers need distinct
    // names.
    return QDBusConnection::connectToBus(m_address, connectionName);
}

qint64 PrivateSessionBus::ownerPid(const QString& busName) const
{
    QDBusConnection c = connect(QStringLiteral("private-bus-query"));
    const QDBusReply<uint> pid = c.interface()->servicePid(busName);
    // An error reply, as for a name without an owner, becomes 0.
    const qint64 out = pid.isValid() ? qint64(pid.value()) : 0;
    QDBusConnection::disconnectFromBus(QStringLiteral("private-bus-query"));
    return out;
}

} // namespace vmo::automation::testing
