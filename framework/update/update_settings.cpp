/*
 * Turns the [Database Setting] section of an INI file into an UpdateSettings value and derives the
 * database's connection name from it. read() starts from a default-constructed struct and sets it
 * key by key, so a missing key ends in a default. databaseName() then combines that struct's
 * server, port and database.
 */
#include "framework/update/update_settings.h"

#include "platform/base/ini_file.h"

namespace vmo::kx {

QString UpdateSettings::databaseName() const
{
    // A port of 0 or below counts as not set. With server db1 and database shop, ports 3050 and 0
    // give db1:shop, port 3051 gives db1/3051:shop.
    if (port == 3050 || port <= 0)
        return QStringLiteral("%1:%2").arg(server, database);
    return QStringLiteral("%1/%2:%3").arg(server).arg(port).arg(database);
}

UpdateSettings UpdateSettings::read(const QString& iniFile)
{
    const IniFile ini(iniFile);
    const QString s = QStringLiteral("Database Setting");
    UpdateSettings r;
    r.saveLog = ini.ReadBool(s, QStringLiteral("savelog"), false);
    // No built-in address: an installation names its update server in its settings file.
    r.server = ini.ReadString(s, QStringLiteral("Server")).trimmed();
    r.database = ini.ReadString(s, QStringLiteral("DataBase"), QStringLiteral("updatedatabase"));
    r.userName = ini.ReadString(s, QStringLiteral("UserName"));
    r.password = ini.ReadString(s, QStringLiteral("Password"));
    r.port = ini.ReadInteger(s, QStringLiteral("port"), 3050);
    r.caFile = ini.ReadString(s, QStringLiteral("CAFile"));
    r.registerComputer = ini.ReadBool(s, QStringLiteral("RegisterComputer"), true);
    r.connectTimeoutMs = ini.ReadInteger(s, QStringLiteral("ConnectTimeout"), 3000);
    r.readTimeoutMs = ini.ReadInteger(s, QStringLiteral("ReadTimeout"), 3000);
    r.queryTimeoutMs = ini.ReadInteger(s, QStringLiteral("QueryTimeout"), r.queryTimeoutMs);
    const qint64 maxMb
        = ini.ReadInteger(s, QStringLiteral("MaxDownloadMB"), int(r.maxDownloadBytes / (1024 * 1024)));
    // Zero or a negative number keeps the 1 GiB default. maxMb is 64 bits wide, so 4096 becomes
    // 4294967296 instead of overflowing an int.
    r.maxDownloadBytes = maxMb > 0 ? maxMb * 1024 * 1024 : r.maxDownloadBytes;
    r.lowSpeedBytesPerSecond = ini.ReadInteger(s, QStringLiteral("LowSpeedLimit"), r.lowSpeedBytesPerSecond);
    r.lowSpeedTimeMs = ini.ReadInteger(s, QStringLiteral("LowSpeedTime"), r.lowSpeedTimeMs);
    return r;
}

} // namespace vmo::kx
