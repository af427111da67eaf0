#pragma once
// The update engines' settings: section [Database Setting] of the INI file named like the
// program. The password is only ever handed to the database client; it is never logged.

#include <QString>

namespace vmo::kx {

struct UpdateSettings {
    QString server;                                     // database host and probe host
    QString database = QStringLiteral("updatedatabase"); // path or alias on the server
    QString userName;
    QString password;
    int port = 3050;     // the server's port, for the probe and the connection alike
    bool saveLog = false; // the vmo_Std engine's log switch (the updaters always log)
    QString caFile;       // extra trust anchors for https downloads
    bool registerComputer = true; // sends the computer's name and addresses when registering
    int connectTimeoutMs = 3000;
    int readTimeoutMs = 3000;

    // "host:db" on the standard port, "host/port:db" otherwise.
    QString databaseName() const;

    static UpdateSettings read(const QString& iniFile);
};

} // namespace vmo::kx
