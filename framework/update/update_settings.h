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
    int connectTimeoutMs = 3000; // a connection to the database or the file server
    int readTimeoutMs = 3000; // the longest pause in a download
    int queryTimeoutMs = 10000; // the longest wait for one answer of the database
    // Downloads: the largest file taken, and the slowest transfer (bytes per second over
    // lowSpeedTimeMs) before it is given up.
    qint64 maxDownloadBytes = qint64(1024) * 1024 * 1024;
    int lowSpeedBytesPerSecond = 1024;
    int lowSpeedTimeMs = 30000;

    // "host:db" on the standard port, "host/port:db" otherwise.
    QString databaseName() const;

    static UpdateSettings read(const QString& iniFile);
};

} // namespace vmo::kx
