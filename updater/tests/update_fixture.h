#pragma once
// The updaters' test world: a Firebird server on loopback holding the update database (the
// procedures of both protocols, journals of every call, and a user that may only execute
// the procedures), and an installation tree registered through desktop entries.

#include "framework/update/update_engine.h"
#include "platform/db/client/attachment.h"
#include "platform/db/testing/firebird_sandbox.h"

#include <QString>
#include <QTemporaryDir>

#include <memory>
#include <vector>

namespace vmo::updater::testing {

class UpdateServer {
public:
    UpdateServer();
    ~UpdateServer();

    // A connection as the database's owner (answers, journals).
    std::shared_ptr<db::client::Attachment> owner();
    // Runs statements as the owner, each committed.
    void exec(const QString& sql);
    // The rows of a select as text cells joined by "|".
    std::vector<QString> rows(const QString& sql);

    // Writes the engine's settings file.
    void writeSettings(const QString& iniFile, const QString& extraLines = QString()) const;
    int port() const { return m_server.port(); }
    // The server takes connections and says nothing until resumed (SIGSTOP, SIGCONT).
    void pause() { m_server.pause(); }
    void resume() { m_server.resume(); }
    const QString& updUser() const { return m_updUser; }
    const QString& updPassword() const { return m_updPassword; }
    QString databasePath() const;
    QString databaseUrl() const { return m_url; }

private:
    db::testing::ServerProcess m_server;
    QString m_updUser = QStringLiteral("VMO_UPD");
    QString m_updPassword;
    QString m_url;
    std::shared_ptr<db::client::Attachment> m_owner;
};

// An installation under a temporary folder: bin/<kernel> (a copy of this test program, whose
// version section says 4.1.0.7) and a desktop entry per kernel in $XDG_DATA_HOME.
class Installation {
public:
    Installation();
    QString root() const { return m_dir.path() + u'/'; }
    QString path(const QString& relative) const { return root() + relative; }
    // Registers a kernel ("Velmora", "Zuvel3") with its own root under this folder.
    QString registerKernel(const QString& kernel, const QString& subfolder = QString());
    // An application file with the streams "ProductName" and "Version" (8-bit text with the
    // two-byte type mark, or UTF-16 with its mark for ".vlte").
    static void writeAppFile(const QString& file, const QString& product, const QString& version);
    const QString& folder() const { return m_folderPath; }

private:
    QTemporaryDir m_dir;
    QString m_folderPath;
};

// A protocol that answers from a table, for tests that need no server.
class TableProtocol final : public kx::UpdateProtocol {
public:
    struct Offer {
        QString appName, url, md5, version;
    };
    std::vector<Offer> offers;
    bool registered = false;
    int registrations = 0;
    bool connect(kx::TVelmoraUpdater&) override { return true; }
    bool getVersion(kx::TVelmoraUpdater& engine, kx::TFileItem& item) override;
    bool registerComputer(kx::TVelmoraUpdater& engine) override;
};

// Environment of the test process: private XDG folders.
void isolateEnvironment();
QString md5Hex(const QByteArray& bytes);

} // namespace vmo::updater::testing
