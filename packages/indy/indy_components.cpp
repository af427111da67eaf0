/*
 * Wraps FTP sessions and mail sending as components that scripts and forms can drive, and
 * registers their properties and methods with the scripting runtime. A TIdFTP creates a session on
 * connect and shares it with each call that uses it, so events run during a transfer may
 * disconnect or free the component while the call goes on. Transfers report progress through a
 * callback that gives the newest active TIdAntiFreeze a turn, then decides whether to continue.
 * FtpError and MailError are turned into rtti::Error, which carries their text to the script.
 */
#include "packages/indy/indy_components.h"

#include "packages/indy/smtp_mail.h"

#include "platform/rtti/binding.h"
#include "platform/rtti/dispatch.h"
#include "platform/rtti/registry.h"
#include "platform/vcl/palette.h"
#include "platform/vcl/strings.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QPointer>

#include <algorithm>
#include <vector>

namespace vmo::indy {

namespace {

// The list keeps creation order, which current() relies on; it is built on the first call.
std::vector<TIdAntiFreeze*>& antiFreezes()
{
    static std::vector<TIdAntiFreeze*> all;
    return all;
}

// Scripts see the server's reason as an exception.
template <class Fn>
auto raisingFtpErrors(Fn fn)
{
    // Only FtpError is converted; an rtti::Error from session() or any other exception passes
    // through unchanged.
    try {
        return fn();
    } catch (const FtpError& e) {
        throw rtti::Error(e.text);
    }
}

} // namespace

TIdAntiFreeze::TIdAntiFreeze(QObject* owner) : vcl::Component(owner)
{
    antiFreezes().push_back(this);
    m_last.start();
}

// Leaving the list here keeps current() from handing out a freed component.
TIdAntiFreeze::~TIdAntiFreeze() { std::erase(antiFreezes(), this); }

TIdAntiFreeze* TIdAntiFreeze::current()
{
    // Searches from the newest back: with A, B, C created in that order and C inactive, B is
    // returned. Components being designed don't count.
    const auto& all = antiFreezes();
    const auto it = std::find_if(all.rbegin(), all.rend(), [](TIdAntiFreeze* a) { return a->active() && !a->designing(); });
    return it == all.rend() ? nullptr : *it;
}

void TIdAntiFreeze::pump()
{
    // With the default 250, calls 100 and 200 ms after the last round return at once and one at
    // 260 ms runs events. With 0 every call does.
    if (m_last.elapsed() < m_idleTimeOut)
        return;
    m_last.restart(); // before the events: one of them may free this component
    QCoreApplication::processEvents();
}

TIdFTP::TIdFTP(QObject* owner) : vcl::Component(owner) { }

TIdFTP::~TIdFTP() = default;

void TIdFTP::connect()
{
    raisingFtpErrors([this] {
        // The old session is let go first and the new one stored only after its login succeeds, so
        // a failed connect leaves the component disconnected.
        disconnect();
        auto s = std::make_shared<FtpSession>(m_login);
        s->connect();
        m_session = std::move(s);
    });
}

// The last holder of the session logs out (QUIT) as it goes.
void TIdFTP::disconnect() { m_session.reset(); }

std::shared_ptr<FtpSession> TIdFTP::session()
{
    if (!connected())
        throw rtti::Error(QStringLiteral("Not connected to an FTP server"));
    // Returns a shared copy, so even a one-line call such as session()->changeDir(dir) keeps the
    // session alive until it ends.
    return m_session;
}

FtpSession::Progress TIdFTP::progress(const FtpSession* running)
{
    // Cleared for each transfer, so an Abort called before one starts does not stop it.
    m_abort = false;
    return [self = QPointer<TIdFTP>(this), running](qint64, qint64) {
        // Events run before the test below, so an Abort or Disconnect made by one of them counts
        // in this same call.
        if (TIdAntiFreeze* af = TIdAntiFreeze::current())
            af->pump();
        // Goes on only while the component exists, still holds the session the transfer began
        // with, and was not aborted. A reconnect during the transfer also stops it, as the
        // pointers then differ.
        return self && self->m_session.get() == running && !self->m_abort;
    };
}

void TIdFTP::changeDir(const QString& dir)
{
    raisingFtpErrors([&] { session()->changeDir(dir); });
}

QString TIdFTP::currentDir() const { return m_session ? m_session->currentPath() : QString(); }

void TIdFTP::put(const QString& localFile, const QString& remoteName)
{
    // With no remote name, "/out/report.txt" is stored as "report.txt" in the current folder.
    const QString name = remoteName.isEmpty() ? QFileInfo(localFile).fileName() : remoteName;
    raisingFtpErrors([&] {
        // This copy outlives the transfer; if an event disconnects meanwhile, the session ends
        // when s goes out of scope.
        const auto s = session();
        s->upload(localFile, name, progress(s.get()));
    });
}

void TIdFTP::get(const QString& remoteName, const QString& localFile)
{
    raisingFtpErrors([&] {
        const auto s = session();
        s->download(remoteName, localFile, progress(s.get()));
    });
}

void TIdFTP::list(vcl::Strings* dest, bool details)
{
    if (!dest)
        throw rtti::Error(QStringLiteral("A TStrings was expected"));
    // The listing is fetched before dest is cleared, so a failure leaves the caller's list as it
    // was.
    const QStringList lines = raisingFtpErrors([&] { return session()->list(details); });
    dest->clear();
    for (const QString& l : lines)
        dest->add(l);
}

void TIdFTP::remove(const QString& remoteName)
{
    raisingFtpErrors([&] { session()->remove(remoteName); });
}

qint64 TIdFTP::size(const QString& remoteName)
{
    return raisingFtpErrors([&] { return session()->size(remoteName); });
}

TIdMessage::TIdMessage(QObject* owner) : vcl::Component(owner), m_body(new vcl::StringList(this)) { }

// Fills the message's own list; m_body itself is never replaced, so pointers from body() stay good
// as long as the message lives.
void TIdMessage::setBody(vcl::Strings* s) { m_body->assign(s); }

TIdSMTP::TIdSMTP(QObject* owner) : vcl::Component(owner) { }

void TIdSMTP::send(const TIdMessage* message)
{
    if (!message)
        throw rtti::Error(QStringLiteral("A TIdMessage was expected"));
    // The message gives the content and this component the server and login.
    MailMessage m;
    m.from = message->from();
    m.recipients = message->recipients();
    m.subject = message->subject();
    m.body = message->body()->text();
    m.attachmentPath = message->attachmentFile();
    m.host = m_host;
    m.port = m_port;
    m.user = m_user;
    m.password = m_password;
    try {
        sendMail(m);
    } catch (const MailError& e) {
        throw rtti::Error(e.text);
    }
}

// The client classes of the internet library that have a counterpart here; its HTTP, IMAP4,
// POP3, multicast, mailbox and MIME decoder classes have none, so they are not offered.
QString indyPalettePage() { return QStringLiteral("Indy Clients"); }

QStringList indyPaletteClasses()
{
    return { QStringLiteral("TIdFTP"), QStringLiteral("TIdSMTP"), QStringLiteral("TIdMessage"), QStringLiteral("TIdAntiFreeze") };
}

void registerIndyComponents()
{
    // The defaults declared here equal the initial values in FtpLogin, port 21 and passive on;
    // change both together.
    rtti::ClassBinding<TIdFTP>("TIdFTP", "TComponent")
        .factory()
        .property("Host", &TIdFTP::host, &TIdFTP::setHost)
        .defaultValue(QString())
        .property("Port", &TIdFTP::port, &TIdFTP::setPort)
        .defaultValue(21)
        .property("Username", &TIdFTP::username, &TIdFTP::setUsername)
        .defaultValue(QString())
        .property("Password", &TIdFTP::password, &TIdFTP::setPassword)
        .unpublished()
        .property("Passive", &TIdFTP::passive, &TIdFTP::setPassive)
        .defaultValue(true)
        .property("Connected", &TIdFTP::connected)
        .unpublished()
        .method("Connect", &TIdFTP::connect)
        .method("Disconnect", &TIdFTP::disconnect)
        .method("ChangeDir", &TIdFTP::changeDir)
        .method("RetrieveCurrentDir", &TIdFTP::currentDir)
        .method("Put", &TIdFTP::put)
        .optional(1)
        .method("Get", &TIdFTP::get)
        // List(Dest [, Specifier [, Details]]): no name masks; details unless asked otherwise.
        .method("List",
                [](TIdFTP* f, vcl::Strings* dest, const QString& specifier, const Variant& details) {
                    if (!specifier.isEmpty())
                        throw rtti::Error(QStringLiteral("Listing with a name mask is not supported: %1").arg(specifier));
                    // Details left out or empty count as true.
                    f->list(dest, details.isEmpty() || details.toBool());
                })
        .optional(2)
        .method("Delete", &TIdFTP::remove)
        .method("Size", [](TIdFTP* f, const QString& name) { return int64_t(f->size(name)); })
        .method("Abort", &TIdFTP::abort);

    rtti::ClassBinding<TIdMessage>("TIdMessage", "TComponent")
        .factory()
        .property("From", &TIdMessage::from, &TIdMessage::setFrom)
        .defaultValue(QString())
        .property("Recipients", &TIdMessage::recipients, &TIdMessage::setRecipients)
        .defaultValue(QString())
        .property("Subject", &TIdMessage::subject, &TIdMessage::setSubject)
        .defaultValue(QString())
        .property("Body", &TIdMessage::body, &TIdMessage::setBody)
        .property("AttachmentFile", &TIdMessage::attachmentFile, &TIdMessage::setAttachmentFile)
        .defaultValue(QString());

    // Port 25 matches the initial m_port.
    rtti::ClassBinding<TIdSMTP>("TIdSMTP", "TComponent")
        .factory()
        .property("Host", &TIdSMTP::host, &TIdSMTP::setHost)
        .defaultValue(QString())
        .property("Port", &TIdSMTP::port, &TIdSMTP::setPort)
        .defaultValue(25)
        .property("Username", &TIdSMTP::username, &TIdSMTP::setUsername)
        .defaultValue(QString())
        .property("Password", &TIdSMTP::password, &TIdSMTP::setPassword)
        .unpublished()
        .method("Send", [](TIdSMTP* s, TIdMessage* m) { s->send(m); });

    rtti::ClassBinding<TIdAntiFreeze>("TIdAntiFreeze", "TComponent")
        .factory()
        .property("Active", &TIdAntiFreeze::active, &TIdAntiFreeze::setActive)
        .defaultValue(true)
        .property("IdleTimeOut", &TIdAntiFreeze::idleTimeOut, &TIdAntiFreeze::setIdleTimeOut)
        .defaultValue(250);
}

void registerIndyPalette() { vcl::RegisterComponents(indyPalettePage(), indyPaletteClasses()); }

} // namespace vmo::indy
