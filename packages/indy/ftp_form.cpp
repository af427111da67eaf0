/*
 * Drives one FtpSession at a time for four file operations and shows their progress in a small
 * window. Transfers block, so the progress callback pumps the event loop; in that pump the user
 * can close the window or a script can call back in, and m_running keeps such a call from
 * replacing m_session under a live transfer. A cancel travels through m_cancel: the window sets
 * it, the callback hands it to the session, and the session throws an FtpError that the file loop
 * logs.
 */
#include "packages/indy/ftp_form.h"

#include "packages/indy/speed_line.h"

#include "platform/vcl/application.h"
#include "platform/vcl/comctrls.h"
#include "platform/vcl/stdctrls.h"
#include "platform/vcl/strings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace vmo::indy {

TftpForm::TftpForm(QObject* owner) : vcl::Form(owner)
{
    setName(QStringLiteral("ftpForm"));
    setText(QStringLiteral("Обмен данными"));
    setFormStyle(vcl::fsStayOnTop);
    setBorderStyle(vcl::bsToolWindow);
    setPosition(vcl::poDesktopCenter);
    // The controls fill this width with margins of 8: 8 + 444 + 8 = 460. The memo ends at 58 + 194
    // = 252, again 8 above the bottom.
    setClientWidth(460);
    setClientHeight(260);

    m_label = new vcl::Label(this);
    m_label->setName(QStringLiteral("Label1"));
    m_label->setParentControl(this);
    m_label->setAutoSize(false);
    m_label->setBounds(8, 8, 444, 18);
    m_label->setText(QString());

    m_progress = new vcl::ProgressBar(this);
    m_progress->setName(QStringLiteral("cxProgressBar1"));
    m_progress->setParentControl(this);
    m_progress->setBounds(8, 30, 444, 20);

    m_memo = new vcl::Memo(this);
    m_memo->setName(QStringLiteral("cxMemo1"));
    m_memo->setParentControl(this);
    m_memo->setBounds(8, 58, 444, 194);
    m_memo->setReadOnly(true);
    m_memo->setScrollBars(2);
    m_memo->clear();
}

TftpForm::~TftpForm() = default;

class TftpForm::Running {
public:
    explicit Running(TftpForm& form)
        : m_form(form)
        , m_entered(!form.m_running)
    {
        if (m_entered)
            form.m_running = true;
        else
            form.refuseWhileRunning();
    }
    ~Running()
    {
        // A refused guard leaves the flag alone, since it belongs to the operation further up the
        // stack.
        if (m_entered)
            m_form.m_running = false;
    }
    explicit operator bool() const { return m_entered; }

private:
    TftpForm& m_form;
    bool m_entered;
};

void TftpForm::refuseWhileRunning()
{
    log(QStringLiteral("Ошибка: предыдущий обмен данными ещё не закончен, новый не начат"));
}

QStringList TftpForm::logLines() const
{
    QStringList out;
    for (int i = 0; i < m_memo->lines()->count(); ++i)
        out << m_memo->lines()->get(i);
    return out;
}

void TftpForm::doClose(int& action)
{
    // Closing the window ends the connection (and a transfer under way).
    m_cancel = true;
    // An operation under way ends its session itself, once its transfer has stopped.
    if (!m_running)
        closeSession();
    vcl::Form::doClose(action);
}

void TftpForm::log(const QString& line) { m_memo->lines()->add(line); }

void TftpForm::closeSession()
{
    if (m_session && m_session->connected())
        m_session->disconnect();
    m_session.reset();
}

// On failure m_session is null again and the caller must not go on. With verbose off the attempt
// and its failure go unlogged, but the success line is still written.
bool TftpForm::openSession(const FtpLogin& login, bool verbose)
{
    if (verbose)
        log(QStringLiteral("Установка соединения..."));
    closeSession();
    // Clears a cancel left from an earlier close; otherwise the first progress call would stop the
    // new transfer.
    m_cancel = false;
    try {
        m_session = std::make_unique<FtpSession>(login);
        // Set before connect() so that the server's login replies reach the log too.
        m_session->onStatus = [this](const QString& s) { log(QStringLiteral(" >>") + s); };
        m_busy = true;
        m_session->connect();
        m_busy = false;
        log(QStringLiteral("Соединение установлено..."));
        return true;
    } catch (const FtpError& e) {
        m_busy = false;
        if (verbose)
            log(QStringLiteral("Ошибка соединения с сервером ") + e.text);
        m_session.reset();
        return false;
    }
}

// Each entry is relative to the folder reached so far: "in" then "week" ends in in/week. A refused
// entry leaves the session where it was and the rest are still tried, but the false result makes
// callers skip their files. A null list stays in the login folder.
bool TftpForm::walkDirs(const vcl::Strings* dirs)
{
    bool ok = true;
    if (!dirs)
        return ok;
    for (int i = 0; i < dirs->count(); ++i) {
        try {
            m_session->changeDir(dirs->get(i));
        } catch (const FtpError& e) {
            log(QStringLiteral("Ошибка ") + e.text);
            ok = false;
        }
    }
    return ok;
}

// An unknown size arrives as -1 and is kept as 0.
void TftpForm::transferBegins(qint64 expected)
{
    m_expected = expected > 0 ? expected : 0;
    m_progress->setMax(int(std::min<qint64>(m_expected, INT_MAX)));
    m_progress->setPosition(0);
    m_started.start();
    m_pumped.start();
}

void TftpForm::transferEnds()
{
    log(QStringLiteral("Готово!"));
    m_label->setText(QString());
    m_expected = 0;
    m_progress->setPosition(0);
}

// Calling this starts both clocks, so build the callback right before the transfer it serves.
FtpSession::Progress TftpForm::transferProgress(bool download, qint64 expected)
{
    transferBegins(expected);
    return [this, download](qint64 done, qint64 announced) {
        // The window follows the transfer at most every 50 ms, and its events keep flowing
        // meanwhile (the socket calls block).
        if (m_pumped.elapsed() < 50)
            return !m_cancel;
        m_pumped.restart();
        // libcurl reports a total of 0 until it knows one; the size found beforehand stands in.
        const qint64 total = announced > 0 ? announced : m_expected;
        if (done > 0) {
            const double elapsed = double(m_started.nsecsElapsed()) / 1e9;
            m_label->setText(speedLine(download, done, total, elapsed));
            // The bar counts in KiB past 2 GiB so that it never wraps.
            const int scale = total > INT_MAX ? 1024 : 1;
            // For 3 GiB, 3221225472 bytes, the scale is 1024 and the maximum 3145728, which fits
            // an int; done shrinks by the same factor.
            m_progress->setMax(int(total / scale));
            m_progress->setPosition(int(done / scale));
        }
        QCoreApplication::processEvents();
        // Read after the events have run, so a close handled in this very pump stops the transfer.
        return !m_cancel;
    };
}

// One failed file does not stop the others, but makes the result false. If a folder could not be
// entered, nothing is uploaded.
bool TftpForm::PutFiles(const FtpLogin& login, const vcl::Strings* dirs, const vcl::Strings* files, bool verbose)
{
    // Taken before openSession, which would otherwise close the session of the running operation.
    const Running running(*this);
    if (!running)
        return false;
    if (!openSession(login, verbose))
        return false;
    bool result = walkDirs(dirs);
    if (result && files) {
        bool all = true;
        for (int i = 0; i < files->count(); ++i) {
            const QString entry = files->get(i);
            log(QStringLiteral("Выгрузка файла ") + entry);
            try {
                const QFileInfo local(entry);
                m_busy = true;
                m_session->upload(entry, local.fileName(), transferProgress(false, local.size()));
                m_busy = false;
                transferEnds();
            } catch (const FtpError& e) {
                m_busy = false;
                log(QStringLiteral("Ошибка при выгрузке файла ") + e.text);
                all = false;
            }
        }
        result = all;
    }
    closeSession();
    return result;
}

bool TftpForm::GetFiles(const FtpLogin& login, const QString& localDir, const vcl::Strings* dirs, const vcl::Strings* files,
                        bool deleteAfter, bool verbose)
{
    const Running running(*this);
    if (!running)
        return false;
    if (!openSession(login, verbose))
        return false;
    bool result = walkDirs(dirs);
    if (result && files) {
        QString folder = localDir;
        // Brings the folder to one form for the join below: D:\in becomes D:/in/.
        folder.replace(u'\\', u'/');
        if (!folder.endsWith(u'/'))
            folder += u'/';
        bool all = true;
        for (int i = 0; i < files->count(); ++i) {
            const QString entry = files->get(i);
            log(QStringLiteral("Загрузка файла ") + entry);
            try {
                // The same entry names the server file and is appended to the local folder, so
                // separators and ".." must not get through.
                if (!FtpSession::isPlainFileName(entry))
                    throw FtpError(QStringLiteral("The name leaves the target folder: %1").arg(entry));
                const qint64 expected = m_session->size(entry);
                m_busy = true;
                // deleteAfter also asks for a flush to disk, so the server's copy goes only once
                // ours is stored. If remove then fails, the local file stays but the entry counts
                // as failed.
                m_session->download(entry, folder + entry, transferProgress(true, expected), deleteAfter);
                m_busy = false;
                transferEnds();
                // Only a file that arrived whole is deleted on the server.
                if (deleteAfter)
                    m_session->remove(entry);
            } catch (const FtpError& e) {
                m_busy = false;
                log(QStringLiteral("Ошибка при скачивании файла ") + e.text);
                all = false;
            }
        }
        result = all;
    }
    closeSession();
    return result;
}

// The caller's list is cleared only after the listing has arrived, so a failure leaves its old
// content. A null list just tests that the folder can be listed.
bool TftpForm::GetFileList(const FtpLogin& login, const vcl::Strings* dirs, vcl::Strings* list, bool details)
{
    const Running running(*this);
    if (!running)
        return false;
    if (!openSession(login, true))
        return false;
    bool result = walkDirs(dirs);
    if (result) {
        try {
            const QStringList lines = m_session->list(details);
            if (list) {
                list->clear();
                for (const QString& l : lines)
                    list->add(l);
            }
        } catch (const FtpError& e) {
            log(QStringLiteral("Ошибка ") + e.text);
            result = false;
        }
    }
    closeSession();
    return result;
}

bool TftpForm::DelFiles(const FtpLogin& login, const vcl::Strings* dirs, const vcl::Strings* files, bool verbose)
{
    const Running running(*this);
    if (!running)
        return false;
    if (!openSession(login, verbose))
        return false;
    bool result = walkDirs(dirs);
    if (result && files) {
        bool all = true;
        for (int i = 0; i < files->count(); ++i) {
            const QString entry = files->get(i);
            log(QStringLiteral("Удаление файла ") + entry);
            try {
                m_session->remove(entry);
            } catch (const FtpError& e) {
                log(QStringLiteral("Ошибка при удалении файла ") + e.text);
                all = false;
            }
        }
        result = all;
    }
    closeSession();
    return result;
}

TftpForm* findFtpForm()
{
    vcl::Application* app = vcl::Application::instance();
    TftpForm* found = nullptr;
    for (vcl::Component* c : app->components())
        if (auto* f = qobject_cast<TftpForm*>(c))
            found = f;
    return found;
}

} // namespace vmo::indy
