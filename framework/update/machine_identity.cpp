/*
 * Gathers the values that describe this computer to the update server. current() builds a new
 * object on each call from the host name, the system name, the adapter addresses and the machine
 * id, which identifierFor turns into a keyed hash.
 */
#include "framework/update/machine_identity.h"

#include <QDir>
#include <QFile>
#include <QMessageAuthenticationCode>
#include <QSysInfo>

#include <unistd.h>

namespace vmo::kx {

namespace {

QByteArray readFirstLine(const QString& file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readLine().trimmed();
}

} // namespace

QString MachineIdentity::identifierFor(const QByteArray& machineId)
{
    // The application's key: the same machine gives the same identifier to our updaters
    // only, as sd_id128_get_machine_app_specific does.
    const QByteArray mac = QMessageAuthenticationCode::hash(machineId, QByteArrayLiteral("velmora-update-identity-1"),
                                                            QCryptographicHash::Sha256);
    // Half of the 32-byte SHA-256 result is kept: 16 bytes become 32 hexadecimal digits.
    return QString::fromLatin1(mac.left(16).toHex().toUpper());
}

MachineIdentity MachineIdentity::current()
{
    MachineIdentity m;
    char host[256] = {};
    if (gethostname(host, sizeof host - 1) == 0)
        m.computerName = QString::fromLocal8Bit(host);
    m.furtherValue = QSysInfo::prettyProductName();
    QStringList macs;
    const QDir net(QStringLiteral("/sys/class/net"));
    // Sorted by name, so the address taken as the first one does not depend on the directory's own
    // order.
    for (const QString& name : net.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        if (name == QLatin1String("lo"))
            continue;
        const QByteArray mac = readFirstLine(net.filePath(name) + QStringLiteral("/address")).toUpper();
        if (!mac.isEmpty() && mac != "00:00:00:00:00:00")
            macs << QString::fromLatin1(mac).replace(u':', u'-');
    }
    m.adapterAddress = macs.value(0);
    m.adapterAddresses = macs.join(u'\n');
    QByteArray id = readFirstLine(QStringLiteral("/etc/machine-id"));
    if (id.isEmpty())
        id = readFirstLine(QStringLiteral("/var/lib/dbus/machine-id"));
    // Without a machine id the identifier follows the host name, so renaming such a computer
    // changes its identifier.
    if (id.isEmpty())
        id = m.computerName.toUtf8();
    m.identifier = identifierFor(id);
    return m;
}

} // namespace vmo::kx
