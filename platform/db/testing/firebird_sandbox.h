#pragma once
// Firebird for tests: a private engine root for this process (its own configuration, lock
// and temporary folders, so test programs running side by side never meet and nothing
// under /etc is read), temporary database files created through the client API, and a
// Firebird server started as a child process on a loopback port of its own.

#include "platform/db/client/attachment.h"

#include <QString>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace vmo::db::testing {

class EmbeddedSandbox {
public:
    // Builds the root and points this process's engine at it; the engine reads the
    // environment once, so this runs before the first client call (a test environment or
    // the first use of instance()).
    static EmbeddedSandbox& instance();
    ~EmbeddedSandbox();

    const QString& folder() const { return m_folder; }
    const QString& root() const { return m_root; }
    // A fresh path for a database file (the file does not exist yet).
    QString databasePath(const QString& stem);
    // Creates a database through the API, runs the DDL/DML statements (each committed) and
    // answers the attachment, or just the path when keepOpen is false.
    std::shared_ptr<client::Attachment> createDatabase(const QString& path, const std::vector<QString>& statements,
                                                       const QString& defaultCharset = QStringLiteral("UTF8"));
    client::ConnectParams params(const QString& path) const;

private:
    EmbeddedSandbox();
    QString m_folder;
    QString m_root;
    int m_counter = 0;
};

// Runs a program and waits at most `limit`; exit status and output (stdout and stderr).
struct ProgramResult {
    int status = -1;
    bool timedOut = false;
    std::string output;
};
ProgramResult runProgram(const std::vector<std::string>& argv, std::chrono::milliseconds limit,
                         const std::string& input = std::string());

// A Firebird server for one test suite: its own root, configuration, security database
// and port on 127.0.0.1; runs as an unprivileged child process (as the "firebird" user, or
// "nobody", when the tests run as root) and is stopped by the destructor.
class ServerProcess {
public:
    ServerProcess();
    ~ServerProcess();
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    // Starts the server and waits until it accepts connections; creates the user.
    // Throws std::runtime_error with the server's log when it does not come up in time.
    void start(std::chrono::milliseconds limit = std::chrono::seconds(20));
    void stop();
    bool running() const { return m_pid > 0; }
    // Stops and continues the server's processes (SIGSTOP, SIGCONT): a server that takes
    // connections and never answers.
    void pause();
    void resume();
    int port() const { return m_port; }
    const QString& user() const { return m_user; }
    const QString& password() const { return m_password; }
    // "127.0.0.1/port:/folder/name.fdb"
    QString databaseUrl(const QString& stem) const;
    client::ConnectParams params(const QString& url) const;
    // One more user of the server with a password of its own, without any rights; called
    // before start(). Answers the password.
    QString addUser(const QString& name);

private:
    std::vector<std::pair<QString, QString>> m_extraUsers;
    QString m_folder;
    QString m_user = QStringLiteral("VELMORA_TEST");
    QString m_password;
    int m_port = 0;
    int m_pid = 0;
};

} // namespace vmo::db::testing
