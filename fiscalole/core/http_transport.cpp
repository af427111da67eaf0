/*
 * Sends one HTTP request at a time through libcurl and returns the outcome as a value, with
 * failures described in transferError. perform() first checks that the address may carry
 * credentials, then sets up a fresh easy handle, whose callbacks collect the status line and body
 * in a local Exchange. What lasts between requests is the share handle in Shared, which lets a new
 * easy handle reuse earlier connections.
 */
#include "fiscalole/core/http_transport.h"

#include <QUrl>

#include <curl/curl.h>

#include <mutex>

namespace vmo::fiscal {

HttpTransport::~HttpTransport() = default;

namespace {

// curl_global_init() has to run once per process and before other curl calls, however many
// transports are created.
std::once_flag g_curlInit;

struct Exchange {
    QByteArray body;
    QString statusLine;
};

// curl may call this many times for one body. Returning any number other than the one received
// makes it abort the transfer.
size_t onBody(char* data, size_t size, size_t count, void* user)
{
    auto* ex = static_cast<Exchange*>(user);
    ex->body.append(data, qsizetype(size * count));
    return size * count;
}

size_t onHeader(char* data, size_t size, size_t count, void* user)
{
    auto* ex = static_cast<Exchange*>(user);
    const QByteArray line = QByteArray(data, qsizetype(size * count)).trimmed();
    // Every response (100 Continue, redirects, the final one) starts with its status line;
    // the last one wins.
    if (line.startsWith("HTTP/")) {
        ex->statusLine = QString::fromLatin1(line);
        // Drops what an earlier response left, so the body always belongs to the status line kept
        // beside it.
        ex->body.clear();
    }
    return size * count;
}

// Accepts localhost, ::1 and four-part addresses that start with 127. Each part must be a number
// up to 255, so a last part of 300 is refused, as is a host name that merely begins with 127.
bool isLoopbackHost(const QString& host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0 || host == QLatin1String("::1"))
        return true;
    const QStringList parts = host.split(QLatin1Char('.'));
    if (parts.size() != 4 || parts[0] != QLatin1String("127"))
        return false;
    for (const QString& p : parts) {
        bool ok = false;
        const uint n = p.toUInt(&ok);
        if (!ok || n > 255)
            return false;
    }
    return true;
}

} // namespace

// Keeps connections, TLS sessions and DNS results between requests. No lock callbacks are set, and
// libcurl then requires that handles using this share do not run at the same time.
struct CurlTransport::Shared {
    CURLSH* share = nullptr;
    Shared()
    {
        share = curl_share_init();
        curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
        curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
        curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    }
    // A share can be freed only when no easy handle uses it; perform() cleans up its handle before
    // it returns.
    ~Shared() { curl_share_cleanup(share); }
};

CurlTransport::CurlTransport(HttpOptions options)
    : m_options(std::move(options))
{
    std::call_once(g_curlInit, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    m_shared = std::make_unique<Shared>();
}

CurlTransport::~CurlTransport() = default;

// An HTTP error such as 404 is still a completed exchange and comes back with its status.
// transferError is filled only when the request was refused here or the transfer failed.
HttpResponse CurlTransport::perform(const HttpRequest& request)
{
    HttpResponse response;
    // Passwords and tokens travel in these requests: plain HTTP only to this computer.
    const QUrl target(request.url);
    if (target.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0
        && !(target.scheme().compare(QLatin1String("http"), Qt::CaseInsensitive) == 0
            && isLoopbackHost(target.host()))) {
        // User info, path and query are cut from the address, so login data or ids in it do not
        // reach the message.
        response.transferError = QStringLiteral("незахищена адреса сервісу %1: потрібен https://")
                                     .arg(target.toString(QUrl::RemoveUserInfo | QUrl::RemovePath | QUrl::RemoveQuery));
        return response;
    }
    CURL* curl = curl_easy_init();
    if (!curl) {
        response.transferError = QStringLiteral("cannot create an HTTP client");
        return response;
    }
    Exchange ex;
    // Starts zeroed so that the first byte later tells whether curl wrote a detailed message. curl
    // keeps pointers to this buffer and to ex, so both must outlive the transfer.
    char errorBuffer[CURL_ERROR_SIZE] = {};
    const QByteArray url = request.url.toUtf8();
    const QByteArray caFile = m_options.caFile.toLocal8Bit();

    curl_slist* headers = nullptr;
    for (const QString& h : request.headers)
        headers = curl_slist_append(headers, h.toUtf8().constData());
    // curl adds "Expect: 100-continue" for larger bodies; the service does not need it.
    headers = curl_slist_append(headers, "Expect:");

    curl_easy_setopt(curl, CURLOPT_SHARE, m_shared->share);
    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
    // Keeps curl from using signals for time-outs, which would disturb a program with several
    // threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    // A redirect is returned as an ordinary response, so the token and body are not sent on to
    // another address.
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_SSLVERSION, long(CURL_SSLVERSION_TLSv1_2));
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!caFile.isEmpty())
        curl_easy_setopt(curl, CURLOPT_CAINFO, caFile.constData());
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, long(m_options.connectTimeout.count()));
    // This limit covers the whole transfer, connecting included.
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, long(m_options.totalTimeout.count()));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &ex);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &ex);
    if (request.method.compare(QLatin1String("GET"), Qt::CaseInsensitive) == 0) {
        curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    } else {
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
        // The size must be set before COPYPOSTFIELDS, which copies that many bytes at once.
        // Without it curl would measure the text up to the first zero byte.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request.body.size()));
        curl_easy_setopt(curl, CURLOPT_COPYPOSTFIELDS, request.body.constData());
    }

    const CURLcode rc = curl_easy_perform(curl);
    if (rc == CURLE_OK) {
        long status = 0;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        response.status = int(status);
        response.statusLine = ex.statusLine;
        response.body = ex.body;
    } else {
        // A response that was cut off counts as none: its body cannot be trusted.
        response.status = -1;
        response.statusLine = ex.statusLine;
        response.body = ex.body;
        // The buffer has the more exact text; the general text for the code is used when curl left
        // it empty.
        response.transferError
            = errorBuffer[0] ? QString::fromUtf8(errorBuffer) : QString::fromUtf8(curl_easy_strerror(rc));
    }
    // curl does not copy the header list, so it may be freed only after the transfer.
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    return response;
}

} // namespace vmo::fiscal
