#pragma once
// A session bus of a test's own: a dbus-daemon on a socket in a temporary folder, with
// activation from the given service folders and the given environment for the services it
// starts. Tests of different processes run side by side without meeting. On destruction
// the daemon and every process connected to it (the services it started) are ended.

#include <QDBusConnection>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace vmo::automation::testing {

class PrivateSessionBus {
public:
    explicit PrivateSessionBus(const QStringList& serviceDirs = {},
        const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment());
    ~PrivateSessionBus();
    PrivateSessionBus(const PrivateSessionBus&) = delete;
    PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

    bool isRunning() const { return m_daemon.state() == QProcess::Running && !m_address.isEmpty(); }
    QString address() const { return m_address; }
    QString errorText() const { return m_error; }
    // A new connection of this process to the bus under a name of its own.
    QDBusConnection connect(const QString& connectionName) const;
    // The process id of a name's owner, 0 when nobody owns it.
    qint64 ownerPid(const QString& busName) const;

private:
    QTemporaryDir m_dir;
    QProcess m_daemon;
    QString m_address;
    QString m_error;
};

} // namespace vmo::automation::testing
