#pragma once
// One FTP login over libcurl, reused for every request of a routine call: directory changes
// kept as the path the next request walks, SIZE, upload, download, listing and delete.
// Credentials go to libcurl apart from the URL and never reach a log; the status lines
// handed to onStatus are the server's replies only.
//
// Host may be a plain name ("ftp.example.org"), "ftp://name" or "ftps://name"; ftps asks
// for TLS on the control and data connections (explicit AUTH TLS) with the peer verified.

#include "packages/indy/wire_text.h"

#include <functional>
#include <memory>
#include <stdexcept>

namespace vmo::indy {

struct FtpError : std::runtime_error {
    explicit FtpError(const QString& message) : std::runtime_error(message.toStdString()), text(message) { }
    QString text;
};

struct FtpLogin {
    QString host;
    QString user;
    QString password;
    int port = 21;
    bool passive = true;
};

class FtpSession {
public:
    // Progress: (bytes done, bytes announced or 0); returning false cancels the transfer.
    using Progress = std::function<bool(qint64, qint64)>;

    explicit FtpSession(const FtpLogin& login);
    ~FtpSession();
    FtpSession(const FtpSession&) = delete;
    FtpSession& operator=(const FtpSession&) = delete;

    // Logs in (a request that only walks to the start folder). Raises FtpError.
    void connect();
    bool connected() const { return m_connected; }
    void disconnect();

    // Changes into dir from the current folder ("/x" starts at the root); the path is kept
    // only when the server accepts it. Raises FtpError with the server's reason.
    void changeDir(const QString& dir);
    QString currentPath() const;

    // The size of a remote file, -1 when the server does not tell.
    qint64 size(const QString& name);
    void upload(const QString& localFile, const QString& remoteName, const Progress& progress);
    // Writes the remote file into localFile (which must not exist), through a temporary
    // file beside it: a failed or cancelled transfer leaves nothing behind, and a download
    // shorter than the announced size fails. durable: on disk (fsync) before returning, as
    // a download whose remote file is deleted next must be.
    void download(const QString& remoteName, const QString& localFile, const Progress& progress, bool durable = true);
    QStringList list(bool details);
    void remove(const QString& remoteName);

    std::function<void(const QString&)> onStatus;

    // A remote name as a request may carry it: no line breaks or other control characters
    // (they would start a new FTP command), not empty. Raises FtpError.
    static void checkRemoteName(const QString& name);
    // True when the name may become a file in the download folder: no folder part, not "."
    // or "..", no control characters.
    static bool isPlainFileName(const QString& name);

private:
    friend void ftpSessionReply(FtpSession* session, const QString& line);
    struct Curl;
    QString url(const QString& name, bool folder) const;
    void perform(const QString& what);

    FtpLogin m_login;
    std::unique_ptr<Curl> m_curl;
    QStringList m_path;
    bool m_absolute = false;
    bool m_connected = false;
};

void ftpSessionReply(FtpSession* session, const QString& line);

} // namespace vmo::indy
