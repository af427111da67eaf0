/*
 * Offers FTP transfers, listings, deletes and mail sending as plain routines that scripts call by
 * name. The FTP routines share one window: each finds or creates it, runs its operation there and
 * usually frees it afterwards, while a call made during a running operation is refused. Mail needs
 * no window and is sent while events keep running. The registration half unpacks script arguments
 * by position, so every signature text must agree with the indexes read beside it.
 */
#include "packages/indy/indy_routines.h"

#include "packages/indy/ftp_form.h"
#include "packages/indy/indy_components.h"
#include "packages/indy/smtp_mail.h"
#include "packages/indy/while_events_run.h"

#include "platform/base/prompter.h"
#include "platform/comport/unit_registration.h"
#include "platform/rtti/registration.h"
#include "platform/rtti/registry.h"
#include "platform/vcl/application.h"
#include "platform/vcl/strings.h"

#include <QCoreApplication>
#include <QPointer>

namespace vmo::indy {

namespace {

TftpForm* ftpWindow(bool show)
{
    // An existing window is reused, and show only ever makes it visible; false does not hide one
    // already open.
    TftpForm* form = findFtpForm();
    if (!form)
        form = new TftpForm(vcl::Application::instance());
    if (show)
        form->show();
    return form;
}

// Runs op on the routines' window and frees the window afterwards, unless free is false;
// paintFirst lets pending window events run before op blocks. While the window runs an
// operation (a script timer called a routine during a transfer), the routine is refused:
// the window and its session belong to the frame below.
template <typename Op> bool runOnWindow(bool show, bool free, bool paintFirst, Op op)
{
    if (TftpForm* busy = findFtpForm(); busy && busy->running()) {
        busy->refuseWhileRunning();
        return false;
    }
    // The pointer turns null if an event or op frees the window, which the tests below depend on.
    QPointer<TftpForm> form = ftpWindow(show);
    if (paintFirst) {
        QCoreApplication::processEvents();
        // A routine that an event ran meanwhile may have used and freed the window.
        if (!form)
            form = ftpWindow(show);
    }
    bool result = false;
    try {
        result = op(form.data());
    } catch (...) {
        // After an exception the window goes even when free is false; only a normal return can
        // leave it open. A window still running an operation is not deleted, since a frame below
        // is using it.
        if (form && !form->running())
            delete form.data();
        throw;
    }
    if (free && form && !form->running())
        delete form.data();
    return result;
}

} // namespace

bool PutFilesToFtp(const FtpLogin& login, const vcl::Strings* dirs, const vcl::Strings* files, bool showForm, bool verbose)
{
    // Verbose shows the window even when showForm is false.
    return runOnWindow(showForm || verbose, true, false,
        [&](TftpForm* f) { return f->PutFiles(login, dirs, files, verbose); });
}

bool GetFilesFromFtp(const FtpLogin& login, const QString& localDir, const vcl::Strings* dirs, const vcl::Strings* files,
                     bool deleteAfter, bool showForm, bool verbose)
{
    // With deleteAfter the operation also removes files from the server, so it is passed on
    // unchanged.
    return runOnWindow(showForm || verbose, true, false,
        [&](TftpForm* f) { return f->GetFiles(login, localDir, dirs, files, deleteAfter, verbose); });
}

bool GetFtpList(const FtpLogin& login, const vcl::Strings* dirs, vcl::Strings* list, bool details, bool show)
{
    // Shown, the window stays open with its log until the user closes it.
    return runOnWindow(
        show, !show, true, [&](TftpForm* f) { return f->GetFileList(login, dirs, list, details); });
}

bool DelFilesFromFtp(const FtpLogin& login, const vcl::Strings* dirs, const vcl::Strings* files, bool showForm, bool verbose)
{
    return runOnWindow(showForm || verbose, true, false,
        [&](TftpForm* f) { return f->DelFiles(login, dirs, files, verbose); });
}

bool Send_email(const QString& from, const QString& subject, const QString& recipients, const QString& host, int port,
                const QString& user, const QString& password, const QString& body, const QString& attachmentPath)
{
    MailMessage m;
    m.from = from;
    m.subject = subject;
    m.recipients = recipients;
    m.host = host;
    m.port = port;
    m.user = user;
    m.password = password;
    m.body = body;
    m.attachmentPath = attachmentPath;
    try {
        // Connecting and sending may take seconds; the windows keep painting meanwhile.
        runWhileEventsRun([&m] { sendMail(m); });
        return true;
    } catch (const MailError& e) {
        // A mail failure is shown to the user and reported as false, unlike TIdSMTP::send, which
        // raises it; other exceptions pass through.
        Prompter::current().ShowMessage(e.text);
        return false;
    }
}

namespace {

const vcl::Strings* stringsArg(const Variant& v)
{
    // No object gives null, which the routine receives as a missing list; an object of another
    // class raises an error.
    QObject* o = rtti::VarToObject(v);
    if (!o)
        return nullptr;
    auto* s = qobject_cast<vcl::Strings*>(o);
    if (!s)
        throw rtti::Error(QStringLiteral("A TStringList was expected"));
    return s;
}

// Reads arguments 0 to 4, so a routine's own arguments start at index 5.
FtpLogin loginArgs(rtti::CallArgs& a)
{
    FtpLogin l;
    l.host = a[0].toString();
    l.user = a[1].toString();
    l.password = a[2].toString();
    l.port = a[3].toInt();
    l.passive = a[4].toBool();
    return l;
}

void registerIndyRoutines()
{
    // The same module name is looked up in unregisterIndyRoutines, so the two must stay equal.
    rtti::ModuleScope scope(QStringLiteral("vmo_Indy"));
    // The order here must match loginArgs; four signatures start with this text.
    const QString login = QStringLiteral("Host, User, Password: String; Port: Integer; Passive: Boolean; ");
    rtti::RegisterProc(QStringLiteral("PutFilesToFtp"),
                       QStringLiteral("(") + login + QStringLiteral("Dirs, Files: TStringList; ShowForm, Verbose: Boolean): Boolean"),
                       [](rtti::CallArgs& a) {
                           return Variant(PutFilesToFtp(loginArgs(a), stringsArg(a[5]), stringsArg(a[6]), a[7].toBool(), a[8].toBool()));
                       });
    rtti::RegisterProc(QStringLiteral("GetFilesFromFtp"),
                       QStringLiteral("(") + login
                           + QStringLiteral("LocalDir: String; Dirs, Files: TStringList; DeleteAfter, ShowForm, Verbose: Boolean): Boolean"),
                       [](rtti::CallArgs& a) {
                           // LocalDir takes index 5, which moves the two lists to 6 and 7 and the
                           // three flags to 8, 9 and 10.
                           return Variant(GetFilesFromFtp(loginArgs(a), a[5].toString(), stringsArg(a[6]), stringsArg(a[7]),
                                                          a[8].toBool(), a[9].toBool(), a[10].toBool()));
                       });
    rtti::RegisterProc(QStringLiteral("GetFtpList"),
                       QStringLiteral("(") + login + QStringLiteral("Dirs, List: TStringList; Details, Show: Boolean): Boolean"),
                       [](rtti::CallArgs& a) {
                           // stringsArg returns a const pointer, but this list is the one the
                           // routine fills, so the const is taken off again.
                           return Variant(GetFtpList(loginArgs(a), stringsArg(a[5]), const_cast<vcl::Strings*>(stringsArg(a[6])),
                                                     a[7].toBool(), a[8].toBool()));
                       });
    rtti::RegisterProc(QStringLiteral("DelFilesFromFtp"),
                       QStringLiteral("(") + login + QStringLiteral("Dirs, Files: TStringList; ShowForm, Verbose: Boolean): Boolean"),
                       [](rtti::CallArgs& a) {
                           return Variant(DelFilesFromFtp(loginArgs(a), stringsArg(a[5]), stringsArg(a[6]), a[7].toBool(), a[8].toBool()));
                       });
    rtti::RegisterProc(QStringLiteral("Send_email"),
                       QStringLiteral("(From, Subject, Recipients, Host: String; Port: Integer; User, Password, Body, "
                                      "AttachmentPath: String): Boolean"),
                       [](rtti::CallArgs& a) {
                           // Here the port comes fifth, with user and password after it, so
                           // loginArgs does not fit.
                           return Variant(Send_email(a[0].toString(), a[1].toString(), a[2].toString(), a[3].toString(),
                                                     a[4].toInt(), a[5].toString(), a[6].toString(), a[7].toString(),
                                                     a[8].toString()));
                       });
    // Called while scope is still alive, so the component classes are registered within it as
    // well.
    registerIndyComponents();
}

void unregisterIndyRoutines()
{
    rtti::Registry& r = rtti::Registry::instance();
    r.unregisterModule(r.moduleId(QStringLiteral("vmo_Indy")));
}

comport::UnitRegistration& indyUnit()
{
    // Created on first use and kept, so initialize and finalize act on the same registration
    // object.
    static comport::UnitRegistration unit(registerIndyRoutines, unregisterIndyRoutines);
    return unit;
}

} // namespace

void initializeIndyUnits() { indyUnit().initialize(); }
void finalizeIndyUnits() { indyUnit().finalize(); }

} // namespace vmo::indy
