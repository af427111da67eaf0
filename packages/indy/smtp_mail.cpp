/*
 * Builds one mail message and hands it to libcurl in a single blocking transfer, raising MailError
 * when the input is refused or the transfer fails. Addresses and subject are checked and encoded
 * first, so bad text ends the call before a session exists. Then the server URL, TLS mode, login,
 * envelope and headers are set on one handle, the body and an optional attachment become MIME
 * parts, and the transfer runs. One local holder owns the handle and its lists and frees them on
 * return and on a throw alike.
 */
#include "packages/indy/smtp_mail.h"

#include "packages/indy/curl_setup.h"

#include "platform/base/codepage.h"

#include <QDateTime>
#include <QFileInfo>
#include <QFile>
#include <QUuid>

#include <curl/curl.h>

#include <memory>

namespace vmo::indy {

namespace {

// True for a code below 0x20 or for 0x7f, so a line break inside the host never reaches the URL.
bool mailHostHasControl(const QString& s)
{
    for (QChar c : s)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return true;
    return false;
}

} // namespace

namespace {

// libcurl keeps pointers to the two lists and the MIME tree instead of copying them, so they must
// outlive curl_easy_perform. The handle goes last because the other parts are attached to it.
struct CurlMailParts {
    CURL* handle = nullptr;
    curl_mime* mime = nullptr;
    curl_slist* headers = nullptr;
    curl_slist* rcpt = nullptr;
    ~CurlMailParts()
    {
        if (mime)
            curl_mime_free(mime);
        if (headers)
            curl_slist_free_all(headers);
        if (rcpt)
            curl_slist_free_all(rcpt);
        if (handle)
            curl_easy_cleanup(handle);
    }
};

} // namespace

void sendMail(const MailMessage& m)
{
    const QString from = checkedAddress(m.from);
    const QStringList to = parseRecipients(m.recipients);
    const QByteArray subject = encodeHeaderText(m.subject);

    ensureCurlInitialized();
    CurlMailParts p;
    p.handle = curl_easy_init();
    if (!p.handle)
        throw MailError(QStringLiteral("libcurl could not start a session"));
    CURL* h = p.handle;

    QString host = m.host.trimmed();
    bool implicitTls = m.port == 465;
    if (host.startsWith(QLatin1String("smtps://"), Qt::CaseInsensitive)) {
        implicitTls = true;
        host = host.mid(8);
    } else if (host.startsWith(QLatin1String("smtp://"), Qt::CaseInsensitive)) {
        host = host.mid(7);
    }
    if (host.isEmpty() || mailHostHasControl(host))
        throw MailError(QStringLiteral("No mail server given"));
    const QByteArray url = QStringLiteral("%1://%2:%3").arg(implicitTls ? QStringLiteral("smtps") : QStringLiteral("smtp"), host).arg(m.port > 0 ? m.port : 25).toUtf8();
    curl_easy_setopt(h, CURLOPT_URL, url.constData());
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, 15L);
    curl_easy_setopt(h, CURLOPT_SERVER_RESPONSE_TIMEOUT, 60L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, 60L);
    applyTlsOptions(h);
    const bool auth = !m.user.isEmpty();
    if (!implicitTls)
        curl_easy_setopt(h, CURLOPT_USE_SSL, long(auth ? CURLUSESSL_ALL : CURLUSESSL_TRY));
    const QByteArray user = m.user.toUtf8(), pass = m.password.toUtf8();
    if (auth) {
        curl_easy_setopt(h, CURLOPT_USERNAME, user.constData());
        curl_easy_setopt(h, CURLOPT_PASSWORD, pass.constData());
        curl_easy_setopt(h, CURLOPT_LOGIN_OPTIONS, "AUTH=LOGIN");
    }
    // This is the envelope sender given to the server, separate from the From header below.
    // libcurl copies string options, so the byte arrays need not outlive the call.
    const QByteArray fromBytes = ('<' + from + '>').toUtf8();
    curl_easy_setopt(h, CURLOPT_MAIL_FROM, fromBytes.constData());
    for (const QString& r : to)
        p.rcpt = curl_slist_append(p.rcpt, ('<' + r + '>').toUtf8().constData());
    curl_easy_setopt(h, CURLOPT_MAIL_RCPT, p.rcpt);

    const QString date = QDateTime::currentDateTime().toString(Qt::RFC2822Date);
    const QString domain = from.mid(from.indexOf(u'@') + 1);
    const QByteArray headers[] = {
        "Date: " + date.toLatin1(),
        "From: <" + from.toUtf8() + ">",
        "To: " + ('<' + to.join(QStringLiteral(">, <")) + '>').toUtf8(),
        "Subject: " + subject,
        "Message-ID: <" + QUuid::createUuid().toString(QUuid::WithoutBraces).toLatin1() + "@" + domain.toUtf8() + ">",
        "MIME-Version: 1.0",
    };
    for (const QByteArray& line : headers)
        p.headers = curl_slist_append(p.headers, line.constData());
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, p.headers);

    p.mime = curl_mime_init(h);
    curl_mimepart* text = curl_mime_addpart(p.mime);
    // The charset label below must follow the same choice as the bytes, or the reader decodes the
    // text wrongly.
    const bool cp1251 = canEncode(m.body, CodePage::Windows1251);
    const QByteArray body = cp1251 ? encode(m.body, CodePage::Windows1251) : m.body.toUtf8();
    curl_mime_data(text, body.constData(), size_t(body.size()));
    curl_mime_type(text, cp1251 ? "text/plain; charset=windows-1251" : "text/plain; charset=UTF-8");
    curl_mime_encoder(text, "quoted-printable");
    const QFileInfo attachment(m.attachmentPath);
    if (!m.attachmentPath.isEmpty() && attachment.isFile()) {
        curl_mimepart* file = curl_mime_addpart(p.mime);
        const QByteArray path = QFile::encodeName(attachment.absoluteFilePath());
        if (curl_mime_filedata(file, path.constData()) != CURLE_OK)
            throw MailError(QStringLiteral("Cannot read the attachment %1").arg(m.attachmentPath));
        curl_mime_filename(file, encodeHeaderText(attachment.fileName()).constData());
        curl_mime_type(file, "application/octet-stream");
        curl_mime_encoder(file, "base64");
    }
    curl_easy_setopt(h, CURLOPT_MIMEPOST, p.mime);

    char error[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error);
    const CURLcode rc = curl_easy_perform(h);
    if (rc != CURLE_OK) {
        long code = 0;
        curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &code);
        // The buffer holds the detailed text when libcurl wrote one; otherwise the general text
        // for the result code is used.
        QString reason = error[0] ? QString::fromUtf8(error) : QString::fromUtf8(curl_easy_strerror(rc));
        if (rc == CURLE_USE_SSL_FAILED)
            reason = QStringLiteral("The mail server offers no TLS; the password is not sent in the clear (%1)").arg(reason);
        throw MailError(reason);
    }
}

} // namespace vmo::indy
