#pragma once
// The internet client components this package puts on the designer's palette, for forms and
// scripts that drive a transfer themselves: TIdFTP (one login, folder changes, put, get,
// list, delete, size, abort), TIdSMTP sending a TIdMessage, and TIdAntiFreeze, which keeps
// the windows' events flowing while a TIdFTP transfer blocks. Errors raise with the
// server's reason. Passwords are not published, so they never go into a form file.

#include "packages/indy/ftp_session.h"

#include "platform/vcl/component.h"

#include <QElapsedTimer>

#include <memory>

namespace vmo::vcl {
class Strings;
}

namespace vmo::indy {

class TIdAntiFreeze : public vcl::Component {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TIdAntiFreeze(QObject* owner = nullptr);
    ~TIdAntiFreeze() override;

    bool active() const { return m_active; }
    void setActive(bool on) { m_active = on; }
    // The least time between two rounds of events, in ms.
    int idleTimeOut() const { return m_idleTimeOut; }
    void setIdleTimeOut(int ms) { m_idleTimeOut = ms < 0 ? 0 : ms; }

    // The last active one created; null when none.
    static TIdAntiFreeze* current();
    // Lets pending events run once the idle time-out has passed since the last round.
    void pump();

private:
    bool m_active = true;
    int m_idleTimeOut = 250;
    QElapsedTimer m_last;
};

class TIdFTP : public vcl::Component {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TIdFTP(QObject* owner = nullptr);
    ~TIdFTP() override;

    QString host() const { return m_login.host; }
    void setHost(const QString& h) { m_login.host = h; }
    int port() const { return m_login.port; }
    void setPort(int p) { m_login.port = p; }
    QString username() const { return m_login.user; }
    void setUsername(const QString& u) { m_login.user = u; }
    QString password() const { return m_login.password; }
    void setPassword(const QString& p) { m_login.password = p; }
    bool passive() const { return m_login.passive; }
    void setPassive(bool on) { m_login.passive = on; }

    bool connected() const { return m_session && m_session->connected(); }
    void connect();
    void disconnect();
    void changeDir(const QString& dir);
    QString currentDir() const;
    // remoteName empty: the local file's name.
    void put(const QString& localFile, const QString& remoteName);
    // Never overwrites localFile; a failed transfer leaves nothing behind.
    void get(const QString& remoteName, const QString& localFile);
    void list(vcl::Strings* dest, bool details);
    void remove(const QString& remoteName);
    qint64 size(const QString& remoteName);
    // Stops the transfer under way (called from an event while TIdAntiFreeze lets them run;
    // freeing the component or Disconnect there stop it too).
    void abort() { m_abort = true; }

private:
    // The call under way holds the session, so an event that frees the component or
    // disconnects it cannot pull the session from under libcurl.
    std::shared_ptr<FtpSession> session();
    FtpSession::Progress progress(const FtpSession* running);

    FtpLogin m_login;
    std::shared_ptr<FtpSession> m_session;
    bool m_abort = false;
};

class TIdMessage : public vcl::Component {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TIdMessage(QObject* owner = nullptr);

    QString from() const { return m_from; }
    void setFrom(const QString& s) { m_from = s; }
    // Addresses as a list text: "a@x; b@x, Name <c@x>".
    QString recipients() const { return m_recipients; }
    void setRecipients(const QString& s) { m_recipients = s; }
    QString subject() const { return m_subject; }
    void setSubject(const QString& s) { m_subject = s; }
    vcl::Strings* body() const { return m_body; }
    void setBody(vcl::Strings* s);
    // A file sent as an attachment; empty or missing: none.
    QString attachmentFile() const { return m_attachment; }
    void setAttachmentFile(const QString& path) { m_attachment = path; }

private:
    QString m_from, m_recipients, m_subject, m_attachment;
    vcl::Strings* m_body;
};

class TIdSMTP : public vcl::Component {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TIdSMTP(QObject* owner = nullptr);

    QString host() const { return m_host; }
    void setHost(const QString& h) { m_host = h; }
    int port() const { return m_port; }
    void setPort(int p) { m_port = p; }
    QString username() const { return m_user; }
    void setUsername(const QString& u) { m_user = u; }
    QString password() const { return m_password; }
    void setPassword(const QString& p) { m_password = p; }

    // One connection per message: connect, TLS, login, send, quit.
    void send(const TIdMessage* message);

private:
    QString m_host, m_user, m_password;
    int m_port = 25;
};

// The palette page and the classes on it.
QString indyPalettePage();
QStringList indyPaletteClasses();
void registerIndyComponents();
// The designer's palette (run only when the development environment loads the package).
void registerIndyPalette();

} // namespace vmo::indy
