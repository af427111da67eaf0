/*
 * Speaks FTP through one libcurl handle per session. Each request resets the handle's options,
 * builds a URL from the folder kept in m_path and m_absolute, and goes through perform, which
 * blocks until the end and turns failure into an FtpError. Body bytes pass through an
 * FtpTransferState on the requesting method's stack. Server replies come back by another way:
 * ftpTrace picks them out of libcurl's debug output, and ftpSessionReply keeps the last one for
 * error texts and passes it to onStatus.
 */
#include "packages/indy/ftp_session.h"

#include "packages/indy/curl_setup.h"


#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QFileInfo>
#include <QUrl>

#include <curl/curl.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vmo::indy {

namespace {

// Where the bytes of a request go and what its progress callback reports.
struct FtpTransferState {
    // Borrowed from the caller. A null pointer or an empty function means that nobody is asked, so
    // the transfer cannot be cancelled.
    const FtpSession::Progress* progress = nullptr;
    bool upload = false;
    // Lets upload and download tell a cancel from other failures after perform has thrown.
    bool cancelled = false;
    int fd = -1;          // download target
    FILE* source = nullptr; // upload source
    QByteArray* buffer = nullptr; // listing
    // Compared with the announced length once the download ends.
    qint64 written = 0;
    // Saved at once, because libcurl itself reports just a general write error.
    int writeErrno = 0;
};

// A set buffer takes precedence over fd. Returning anything but the full chunk size makes libcurl
// fail the transfer.
size_t ftpWriteToTarget(char* data, size_t size, size_t count, void* user)
{
    auto* st = static_cast<FtpTransferState*>(user);
    const size_t n = size * count;
    if (st->buffer) {
        st->buffer->append(data, qsizetype(n));
        return n;
    }
    size_t done = 0;
    while (done < n) {
        // write() may take less than asked: if it accepts 10000 of 16384 bytes, the next pass
        // writes the other 6384.
        const ssize_t w = ::write(st->fd, data + done, n - done);
        if (w < 0) {
            if (errno == EINTR)
                continue;
            st->writeErrno = errno;
            return 0; // libcurl ends the transfer with a write error
        }
        done += size_t(w);
    }
    st->written += qint64(n);
    return n;
}

size_t ftpReadFromSource(char* data, size_t size, size_t count, void* user)
{
    auto* st = static_cast<FtpTransferState*>(user);
    const size_t n = std::fread(data, 1, size * count, st->source);
    // A return of 0 means end of file to libcurl, so a read error needs its own code or it would
    // pass for a finished file.
    if (n == 0 && std::ferror(st->source))
        return CURL_READFUNC_ABORT;
    return n;
}

// Requests without a body still hand libcurl's made-up headers to the write callback.
size_t ftpDiscard(char*, size_t size, size_t count, void*) { return size * count; }

// A nonzero return makes libcurl abort the transfer. The callback gets the amount done first and
// the total second, the reverse of libcurl's order.
int ftpProgress(void* user, curl_off_t dlTotal, curl_off_t dlNow, curl_off_t ulTotal, curl_off_t ulNow)
{
    auto* st = static_cast<FtpTransferState*>(user);
    if (!st->progress || !*st->progress)
        return 0;
    const bool go = st->upload ? (*st->progress)(qint64(ulNow), qint64(ulTotal)) : (*st->progress)(qint64(dlNow), qint64(dlTotal));
    if (!go) {
        st->cancelled = true;
        return 1;
    }
    return 0;
}

} // namespace

// The easy handle runs inside a multi handle of its own, which keeps the logged-in control
// connection between requests (dropping the multi handle ends it with QUIT).
struct FtpSession::Curl {
    CURL* handle = nullptr;
    CURLM* multi = nullptr;
    // libcurl writes here while a request runs, so the buffer lives beside the handle.
    char error[CURL_ERROR_SIZE] = {};
    QString lastReply;
    FtpSession* owner = nullptr;
    // libcurl keeps only the pointer, so the list must outlast the request that uses it; remove()
    // replaces it and the destructor frees the last one.
    curl_slist* quote = nullptr;

    ~Curl()
    {
        close();
        if (quote)
            curl_slist_free_all(quote);
    }
    void open()
    {
        handle = curl_easy_init();
        multi = curl_multi_init();
    }
    // ftpRun has detached the easy handle by now, so each can be freed by itself. Nulling both
    // lets the destructor close again after disconnect() without a double free.
    void close()
    {
        if (multi)
            curl_multi_cleanup(multi);
        if (handle)
            curl_easy_cleanup(handle);
        multi = nullptr;
        handle = nullptr;
    }
};

namespace {

// Server replies only (never what we sent: that holds the password).
int ftpTrace(CURL*, curl_infotype type, char* data, size_t size, void* user)
{
    if (type != CURLINFO_HEADER_IN)
        return 0;
    auto* owner = static_cast<FtpSession*>(user);
    QString line = QString::fromUtf8(data, qsizetype(size)).trimmed();
    if (line.isEmpty())
        return 0;
    // onStatus is the caller's code and may throw, but an exception must not unwind through
    // libcurl's C frames.
    try {
        ftpSessionReply(owner, line);
    } catch (...) {
    }
    return 0;
}

} // namespace

void ftpSessionReply(FtpSession* session, const QString& line)
{
    // Stored before the callback runs, so perform still has the reply if onStatus throws.
    session->m_curl->lastReply = line;
    if (session->onStatus)
        session->onStatus(line);
}

// Sends nothing yet; the login happens in connect(). If a check throws, the m_curl member is
// destroyed and frees its handles.
FtpSession::FtpSession(const FtpLogin& login) : m_login(login), m_curl(std::make_unique<Curl>())
{
    // Creating the Curl holder above makes no libcurl call, so this still comes before the first
    // one, in open().
    ensureCurlInitialized();
    m_curl->owner = this;
    m_curl->open();
    if (!m_curl->handle || !m_curl->multi)
        throw FtpError(QStringLiteral("libcurl could not start a session"));
    QString host = m_login.host.trimmed();
    if (host.isEmpty())
        throw FtpError(QStringLiteral("No FTP server given"));
}

FtpSession::~FtpSession() = default;

// FTP commands end at a line break, so a name holding one would split into two commands. The error
// text shows each control character as "?": a tab in "a b" gives "a?b".
void FtpSession::checkRemoteName(const QString& name)
{
    if (name.isEmpty())
        throw FtpError(QStringLiteral("Empty file name"));
    for (QChar c : name)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            throw FtpError(QStringLiteral("File name with control characters refused: %1").arg(QString(name).replace(QRegularExpression(QStringLiteral("[\\x00-\\x1f\\x7f]")), QStringLiteral("?"))));
}

// Stricter than checkRemoteName, for names that also become local files: "a/b", "a\b" and ".."
// fail, while "..a" passes.
bool FtpSession::isPlainFileName(const QString& name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    for (QChar c : name)
        if (c == u'/' || c == u'\\' || c.unicode() < 0x20 || c.unicode() == 0x7f)
            return false;
    return true;
}

QString FtpSession::url(const QString& name, bool folder) const
{
    QString host = m_login.host.trimmed();
    for (const char* scheme : { "ftp://", "ftps://", "ftpes://" })
        if (host.startsWith(QLatin1String(scheme), Qt::CaseInsensitive))
            host = host.mid(int(std::strlen(scheme)));
    while (host.endsWith(u'/'))
        host.chop(1);
    QString u = QStringLiteral("ftp://%1:%2/").arg(host).arg(m_login.port > 0 ? m_login.port : 21);
    // The encoded slash starts the path at the server's root; without it libcurl counts from the
    // login folder.
    if (m_absolute)
        u += QStringLiteral("%2F");
    // Each segment is encoded by itself, so that "#", "?" or a space in a folder name stays part
    // of the path. The closing slash marks the URL as a folder.
    for (const QString& seg : m_path)
        u += QString::fromLatin1(QUrl::toPercentEncoding(seg)) + u'/';
    if (!name.isEmpty())
        u += QString::fromLatin1(QUrl::toPercentEncoding(name));
    if (!folder && name.isEmpty())
        u.chop(1);
    return u;
}

// Segments a and b read "/a/b" when absolute and "a/b" when relative to the login folder.
QString FtpSession::currentPath() const { return (m_absolute ? QStringLiteral("/") : QString()) + m_path.join(u'/'); }

namespace {

bool ftpWantsTls(const QString& host)
{
    return host.trimmed().startsWith(QLatin1String("ftps://"), Qt::CaseInsensitive)
        || host.trimmed().startsWith(QLatin1String("ftpes://"), Qt::CaseInsensitive);
}

} // namespace

namespace {

// libcurl (7.88) leaves a data connection unstarted, with no socket or timer to wait for,
// when the PASV/EPSV reply arrives at once on a reused control connection: its own
// curl_easy_perform then sleeps a whole second before connecting. Waking at least this
// often bounds that stall; a busy transfer wakes on its sockets anyway.
constexpr int kFtpIdleWakeMs = 5;

// Blocks until h has finished. The connection stays in the multi handle's cache afterwards, ready
// for the next request.
CURLcode ftpRun(CURLM* multi, CURL* h)
{
    if (curl_multi_add_handle(multi, h) != CURLM_OK)
        return CURLE_FAILED_INIT;
    CURLcode result = CURLE_OK;
    for (bool done = false; !done;) {
        int running = 0;
        if (curl_multi_perform(multi, &running) != CURLM_OK) {
            result = CURLE_OUT_OF_MEMORY;
            break;
        }
        int left = 0;
        // A transfer's result comes only through these messages, so the queue is emptied after
        // each step.
        while (CURLMsg* msg = curl_multi_info_read(multi, &left))
            if (msg->msg == CURLMSG_DONE && msg->easy_handle == h) {
                result = msg->data.result;
                done = true;
            }
        if (!done && curl_multi_poll(multi, nullptr, 0, kFtpIdleWakeMs, nullptr) != CURLM_OK) {
            result = CURLE_OUT_OF_MEMORY;
            break;
        }
    }
    // Also reached after a break: h must be detached before the next request can add it again.
    curl_multi_remove_handle(multi, h);
    return result;
}

} // namespace

// Success marks the session connected. A failure leaves m_connected as it was, which is why
// connect() clears it first.
void FtpSession::perform(const QString& what)
{
    CURL* h = m_curl->handle;
    m_curl->error[0] = 0;
    // Otherwise a refusal from an earlier request could be given as the reason for this failure.
    m_curl->lastReply.clear();
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, m_curl->error);
    curl_easy_setopt(h, CURLOPT_DEBUGFUNCTION, ftpTrace);
    curl_easy_setopt(h, CURLOPT_DEBUGDATA, this);
    // The debug function is called only in verbose mode, and it is the one source of lastReply and
    // onStatus.
    curl_easy_setopt(h, CURLOPT_VERBOSE, 1L);
    const CURLcode rc = ftpRun(m_curl->multi, h);
    if (rc == CURLE_OK) {
        m_connected = true;
        return;
    }
    // The server's own words when it refused; else what libcurl saw.
    QString reason;
    const QString& reply = m_curl->lastReply;
    // FTP codes starting with 4 or 5 are refusals, so "550 No such file" becomes the reason. After
    // "150 Opening connection" and a dropped line, libcurl's own text is used.
    if (!reply.isEmpty() && (reply.startsWith(u'4') || reply.startsWith(u'5')))
        reason = reply;
    else if (m_curl->error[0])
        reason = QString::fromUtf8(m_curl->error);
    else
        reason = QString::fromUtf8(curl_easy_strerror(rc));
    throw FtpError(what.isEmpty() ? reason : what + QStringLiteral(": ") + reason);
}

namespace {

// Must come first in each request, as the reset would wipe options set before it.
void ftpCommonOptions(CURL* h, const FtpLogin& login, const QString& host)
{
    // Removes what the last request left, such as NOBODY or callback pointers into a stack frame
    // that is gone. Live connections survive a reset.
    curl_easy_reset(h);
    // These locals may go at the end of the function, because libcurl copies string options.
    const QByteArray user = login.user.toUtf8(), pass = login.password.toUtf8();
    curl_easy_setopt(h, CURLOPT_USERNAME, user.constData());
    curl_easy_setopt(h, CURLOPT_PASSWORD, pass.constData());
    // Keeps libcurl from using signals for timeouts, which would disturb a program with several
    // threads.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, 15L);
    curl_easy_setopt(h, CURLOPT_SERVER_RESPONSE_TIMEOUT, 60L);
    // Together with the next option this ends a stalled transfer: under 1 byte per second for 60
    // seconds.
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, 60L);
    curl_easy_setopt(h, CURLOPT_FTP_FILEMETHOD, long(CURLFTPMETHOD_MULTICWD));
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, ftpDiscard);
    // Data connections go to the server the control connection reached, whatever address
    // its PASV answer names.
    curl_easy_setopt(h, CURLOPT_FTP_SKIP_PASV_IP, 1L);
    // Active mode: the server connects back to us, and "-" lets libcurl pick the local address.
    if (!login.passive)
        curl_easy_setopt(h, CURLOPT_FTPPORT, "-");
    if (ftpWantsTls(host)) {
        // Demands TLS for control and data connections; a server that cannot do it fails the
        // request instead of getting the password in plain text.
        curl_easy_setopt(h, CURLOPT_USE_SSL, long(CURLUSESSL_ALL));
        applyTlsOptions(h);
    }
}

} // namespace

void FtpSession::connect()
{
    CURL* h = m_curl->handle;
    ftpCommonOptions(h, m_login, m_login.host);
    const QByteArray u = url(QString(), true).toUtf8();
    curl_easy_setopt(h, CURLOPT_URL, u.constData());
    // Without a body the request only logs in and enters the folder; no listing is fetched.
    curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
    m_connected = false;
    perform(QString());
}

void FtpSession::disconnect()
{
    // Fresh handles drop the connection (QUIT) and the walked path.
    m_curl->close();
    m_curl->open();
    m_connected = false;
}

// Works out the new path locally, then lets the server confirm it with a bodiless request. From
// a/b, "../c" leads to a/c and "/x" to /x.
void FtpSession::changeDir(const QString& dir)
{
    checkRemoteName(dir);
    const QStringList before = m_path;
    const bool wasAbsolute = m_absolute;
    if (dir.startsWith(u'/')) {
        m_path.clear();
        m_absolute = true;
    }
    for (const QString& seg : dir.split(u'/', Qt::SkipEmptyParts)) {
        // ".." cancels the last known segment. With none left to cancel it is kept as a segment,
        // for the server to resolve above the login folder.
        if (seg == QLatin1String("..") && !m_path.isEmpty() && m_path.last() != QLatin1String(".."))
            m_path.removeLast();
        else if (seg != QLatin1String("."))
            m_path << seg;
    }
    CURL* h = m_curl->handle;
    ftpCommonOptions(h, m_login, m_login.host);
    const QByteArray u = url(QString(), true).toUtf8();
    curl_easy_setopt(h, CURLOPT_URL, u.constData());
    curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
    try {
        perform(QString());
    } catch (...) {
        // The server refused, so later URLs must again be built from the last folder that worked.
        m_path = before;
        m_absolute = wasAbsolute;
        throw;
    }
}

// Gives -1 when the request fails or the server names no size, so an unknown size does not stop a
// download. A bad name still throws.
qint64 FtpSession::size(const QString& name)
{
    checkRemoteName(name);
    CURL* h = m_curl->handle;
    ftpCommonOptions(h, m_login, m_login.host);
    const QByteArray u = url(name, false).toUtf8();
    curl_easy_setopt(h, CURLOPT_URL, u.constData());
    curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
    try {
        perform(QString());
    } catch (const FtpError&) {
        return -1;
    }
    curl_off_t len = -1;
    curl_easy_getinfo(h, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &len);
    return qint64(len);
}

void FtpSession::upload(const QString& localFile, const QString& remoteName, const Progress& progress)
{
    checkRemoteName(remoteName);
    FILE* f = std::fopen(QFile::encodeName(localFile).constData(), "rb");
    if (!f)
        throw FtpError(QStringLiteral("%1: %2").arg(localFile, QString::fromLocal8Bit(std::strerror(errno))));
    // Closes the file on each way out, including the throws below.
    struct Closer {
        FILE* f;
        ~Closer() { std::fclose(f); }
    } closer{ f };
    // Asks the open file, not the path, so the size belongs to the very file being read.
    struct stat st {};
    ::fstat(fileno(f), &st);
    FtpTransferState state;
    state.progress = &progress;
    state.upload = true;
    state.source = f;
    CURL* h = m_curl->handle;
    ftpCommonOptions(h, m_login, m_login.host);
    const QByteArray u = url(remoteName, false).toUtf8();
    curl_easy_setopt(h, CURLOPT_URL, u.constData());
    curl_easy_setopt(h, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(h, CURLOPT_READFUNCTION, ftpReadFromSource);
    curl_easy_setopt(h, CURLOPT_READDATA, &state);
    curl_easy_setopt(h, CURLOPT_INFILESIZE_LARGE, curl_off_t(st.st_size));
    curl_easy_setopt(h, CURLOPT_UPLOAD_BUFFERSIZE, 512L * 1024);
    // libcurl leaves its progress callback uncalled unless this is switched off.
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, ftpProgress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &state);
    try {
        perform(QString());
    } catch (const FtpError& e) {
        if (state.cancelled)
            throw FtpError(QStringLiteral("Cancelled"));
        throw;
    }
}

// Receives into a hidden temporary file and gives it the final name only when complete, so
// localFile never shows a partial download. An existing file is refused, not overwritten.
void FtpSession::download(const QString& remoteName, const QString& localFile, const Progress& progress, bool durable)
{
    checkRemoteName(remoteName);
    const QByteArray target = QFile::encodeName(localFile);
    struct stat existing {};
    // Checked early to spare a useless transfer. lstat also counts a dangling symbolic link as
    // taken.
    if (::lstat(target.constData(), &existing) == 0)
        throw FtpError(QStringLiteral("The local file exists already: %1").arg(localFile));
    const QFileInfo info(localFile);
    // /in/a.txt is received as /in/.a.txt.part-XXXXXX. It shares the target's folder because
    // link() cannot cross file systems.
    QByteArray temp = QFile::encodeName(info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".part-XXXXXX"));
    // Fills in the six X's within temp itself, so the path is copied into tempFile only
    // afterwards.
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        throw FtpError(QStringLiteral("%1: %2").arg(info.absolutePath(), QString::fromLocal8Bit(std::strerror(errno))));
    struct TempFile {
        int fd;
        QByteArray path;
        bool keep = false;
        ~TempFile()
        {
            if (fd >= 0)
                ::close(fd);
            // Runs after success too: by then link() has given the data a second name, and only
            // the temporary one goes.
            if (!keep)
                ::unlink(path.constData());
        }
    } tempFile{ fd, temp };

    FtpTransferState state;
    state.progress = &progress;
    state.fd = fd;
    CURL* h = m_curl->handle;
    ftpCommonOptions(h, m_login, m_login.host);
    const QByteArray u = url(remoteName, false).toUtf8();
    curl_easy_setopt(h, CURLOPT_URL, u.constData());
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, ftpWriteToTarget);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &state);
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, ftpProgress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &state);
    try {
        perform(QString());
    } catch (const FtpError& e) {
        if (state.cancelled)
            throw FtpError(QStringLiteral("Cancelled"));
        if (state.writeErrno)
            throw FtpError(QStringLiteral("%1: %2").arg(localFile, QString::fromLocal8Bit(std::strerror(state.writeErrno))));
        throw;
    }
    curl_off_t announced = -1;
    curl_easy_getinfo(h, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
    // A server that announces no length gives -1, and the check is skipped.
    if (announced >= 0 && announced != state.written)
        throw FtpError(QStringLiteral("Transfer ended after %1 of %2 bytes").arg(state.written).arg(qint64(announced)));
    // Before link(), so that the final name appears only once the data is on disk.
    if (durable && ::fsync(fd) != 0)
        throw FtpError(QStringLiteral("%1: %2").arg(localFile, QString::fromLocal8Bit(std::strerror(errno))));
    // link() never replaces: a file that appeared meanwhile is kept.
    if (::link(temp.constData(), target.constData()) != 0)
        throw FtpError(QStringLiteral("%1: %2").arg(localFile, QString::fromLocal8Bit(std::strerror(errno))));
}

QStringList FtpSession::list(bool details)
{
    QByteArray buffer;
    FtpTransferState state;
    state.buffer = &buffer;
    CURL* h = m_curl->handle;
    ftpCommonOptions(h, m_login, m_login.host);
    const QByteArray u = url(QString(), true).toUtf8();
    curl_easy_setopt(h, CURLOPT_URL, u.constData());
    // Without details the server is asked for bare names (NLST), otherwise for its full LIST
    // lines.
    curl_easy_setopt(h, CURLOPT_DIRLISTONLY, details ? 0L : 1L);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, ftpWriteToTarget);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &state);
    perform(QString());
    return splitListing(buffer);
}

// libcurl sends QUOTE commands ahead of the URL's folder changes, so the bare name refers to the
// folder the connection already stands in; changeDir must have gone there first.
void FtpSession::remove(const QString& remoteName)
{
    checkRemoteName(remoteName);
    CURL* h = m_curl->handle;
    ftpCommonOptions(h, m_login, m_login.host);
    const QByteArray u = url(QString(), true).toUtf8();
    curl_easy_setopt(h, CURLOPT_URL, u.constData());
    curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
    // The old list can go now, since the reset in ftpCommonOptions made the handle forget it.
    if (m_curl->quote)
        curl_slist_free_all(m_curl->quote);
    m_curl->quote = curl_slist_append(nullptr, (QStringLiteral("DELE ") + remoteName).toUtf8().constData());
    curl_easy_setopt(h, CURLOPT_QUOTE, m_curl->quote);
    perform(QString());
}

} // namespace vmo::indy
