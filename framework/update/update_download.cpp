/*
 * Downloads a file over http or https and puts it in place only when its digest matches the
 * expected one. downloadVerified drives the transfer, while libcurl calls back into onHeader,
 * onBody and onProgress; these share one Transfer, write and hash the data as it arrives, and
 * record there why they stopped. The data goes to a hidden part file beside the target, which is
 * renamed at the very end, so a failed download leaves an existing target as it was. The other
 * functions derive file names from addresses, hash local files and remove leftover part files.
 */
#include "framework/update/update_download.h"

#include "platform/base/system_library.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <curl/curl.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace vmo::kx {

namespace {

// The server's digest is SHA-256 (64 hex digits) or, from older servers, MD5 (32).
struct DigestState {
    // Empty until init() has chosen the algorithm by the length of the expected digest; update()
    // and final() use it unchecked, so init() must come first.
    std::optional<QCryptographicHash> hash;
    void init(const QString& expected) { hash.emplace(expected.size() == 64 ? QCryptographicHash::Sha256 : QCryptographicHash::Md5); }
    void update(const void* data, size_t size) { hash->addData(QByteArrayView(static_cast<const char*>(data), qsizetype(size))); }
    QString final() { return QString::fromLatin1(hash->result().toHex().toUpper()); }
};

// libcurl and the two dozen libraries under it are opened at the first download only.
struct Curl {
    decltype(&curl_global_init) globalInit = nullptr;
    decltype(&curl_easy_init) init = nullptr;
    // Variadic: the compiler does not convert the values, so callers must pass the exact type
    // libcurl reads, as in 1L or long(...).
    CURLcode (*setopt)(CURL*, CURLoption, ...) = nullptr;
    CURLcode (*getinfo)(CURL*, CURLINFO, ...) = nullptr;
    decltype(&curl_easy_perform) perform = nullptr;
    decltype(&curl_easy_cleanup) cleanup = nullptr;
    decltype(&curl_easy_strerror) strerror = nullptr;
};

// Null with the reason in *error when libcurl is not installed; asked again at the next call.
const Curl* curlApi(QString* error)
{
    static std::mutex mutex;
    static Curl loaded;
    const std::lock_guard lock(mutex);
    // The table is assigned only after a complete load, so a set perform means that the other
    // entries are set too.
    if (loaded.perform)
        return &loaded;
    SystemLibrary library("libcurl.so.4", "libcurl4");
    // Resolved into a local table first, so a failed attempt leaves nothing behind and the next
    // call starts afresh.
    Curl c;
    library.resolve("curl_global_init", c.globalInit);
    library.resolve("curl_easy_init", c.init);
    library.resolve("curl_easy_setopt", c.setopt);
    library.resolve("curl_easy_getinfo", c.getinfo);
    library.resolve("curl_easy_perform", c.perform);
    library.resolve("curl_easy_cleanup", c.cleanup);
    library.resolve("curl_easy_strerror", c.strerror);
    if (!library.ok()) {
        *error = library.error();
        return nullptr;
    }
    // Runs once per process, still under the lock, before a handle can be created.
    c.globalInit(CURL_GLOBAL_DEFAULT);
    loaded = c;
    return &loaded;
}

// The text in like only selects the algorithm by its length; its value is not compared. An empty
// result means that the file could not be opened or read.
QString hashFile(const QString& fileName, const QString& like)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    DigestState d;
    d.init(like);
    QByteArray block(64 * 1024, Qt::Uninitialized);
    for (;;) {
        const qint64 n = f.read(block.data(), block.size());
        if (n < 0)
            return QString();
        if (n == 0)
            break;
        d.update(block.constData(), size_t(n));
    }
    return d.final();
}

// The state of one transfer, shared by the callbacks. The flags keep the reason for an abort,
// because libcurl itself reports only that a callback ended the transfer.
struct Transfer {
    int fd = -1;
    DigestState digest;
    qint64 bytes = 0;
    // -1 until announced, then the expected size, or 0 when the server gave none.
    qint64 size = -1;
    bool started = false;
    bool writeFailed = false;
    bool stalled = false;
    bool tooSlow = false;
    bool tooLarge = false;
    qint64 refusedSize = -1; // the announced size that was too large
    bool cancelled = false;
    const Curl* api = nullptr;
    CURL* curl = nullptr;
    const DownloadOptions* options = nullptr;
    std::chrono::steady_clock::time_point lastData;
    // The low-speed window: since when, and how many bytes had come by then.
    std::chrono::steady_clock::time_point windowStart;
    qint64 windowBytes = 0;
};

void announce(Transfer& t)
{
    // Called for each block of the body, but only the first call reads the size and reports the
    // start.
    if (t.started)
        return;
    t.started = true;
    curl_off_t length = -1;
    t.api->getinfo(t.curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    t.size = length > 0 ? qint64(length) : 0;
    if (t.options->progress)
        t.options->progress(0, t.size);
}

size_t onBody(char* data, size_t size, size_t count, void* user)
{
    auto& t = *static_cast<Transfer*>(user);
    // Any return value other than this count makes libcurl end the transfer with an error.
    const size_t n = size * count;
    announce(t);
    const qint64 limit = t.options->maxBytes;
    // The second test covers a body without an announced size: with a limit of 1000 and 900 bytes
    // received, a block of 200 is refused before any of it is written.
    if (limit > 0 && (t.size > limit || t.bytes + qint64(n) > limit)) {
        t.tooLarge = true;
        return 0; // aborts the transfer
    }
    size_t done = 0;
    // write() may take only part of the block, so the rest is offered again.
    while (done < n) {
        const ssize_t w = ::write(t.fd, data + done, n - done);
        if (w < 0) {
            if (errno == EINTR)
                continue;
            t.writeFailed = true;
            return 0;
        }
        done += size_t(w);
    }
    // Hashed only after the whole block was written, so digest and file cover the same bytes.
    t.digest.update(data, n);
    t.bytes += qint64(n);
    t.lastData = std::chrono::steady_clock::now();
    if (t.options->progress)
        t.options->progress(t.bytes, t.size);
    return n;
}

// libcurl calls this also while no data comes, which is why cancelling, stalls and low speed are
// noticed here and not in onBody.
int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    auto& t = *static_cast<Transfer*>(user);
    const auto now = std::chrono::steady_clock::now();
    if (t.options->cancelled && t.options->cancelled()) {
        t.cancelled = true;
        return 1; // aborts the transfer
    }
    if (now - t.lastData > t.options->readTimeout) {
        t.stalled = true;
        return 1;
    }
    const auto window = t.options->lowSpeedTime;
    if (t.options->lowSpeedBytesPerSecond > 0 && window.count() > 0 && now - t.windowStart >= window) {
        // At 1000 bytes a second and a window of 30000 ms, at least 30000 bytes must have come
        // since the window began. The windows follow one another, so a fast start does not make up
        // for a slow later window.
        const qint64 wanted = t.options->lowSpeedBytesPerSecond * window.count() / 1000;
        if (t.bytes - t.windowBytes < wanted) {
            t.tooSlow = true;
            return 1;
        }
        t.windowStart = now;
        t.windowBytes = t.bytes;
    }
    return 0;
}

// A size announced larger than the limit is refused before the body comes.
size_t onHeader(char* data, size_t size, size_t count, void* user)
{
    auto& t = *static_cast<Transfer*>(user);
    const size_t n = size * count;
    // A view of libcurl's buffer, which is not zero-terminated and is valid only during this call.
    const QByteArray line = QByteArray::fromRawData(data, qsizetype(n)).trimmed();
    static const QByteArray name("content-length:");
    if (t.options->maxBytes > 0 && line.size() > name.size() && line.left(name.size()).toLower() == name) {
        bool ok = false;
        const qint64 length = line.mid(name.size()).trimmed().toLongLong(&ok);
        // A redirection's own body is not the file.
        long status = 0;
        // The status line comes before the other headers, so the status is already known here.
        t.api->getinfo(t.curl, CURLINFO_RESPONSE_CODE, &status);
        if (ok && length > t.options->maxBytes && (status < 300 || status >= 400)) {
            t.refusedSize = length;
            t.tooLarge = true;
            return 0; // aborts the transfer
        }
    }
    return n;
}

} // namespace

QString updateFileName(const QString& url)
{
    // The path alone: a query or fragment never becomes part of the name.
    const QUrl parsed(url);
    // Kept encoded while the last segment is cut off, so an encoded slash does not split the path:
    // "a%2Fb" stays one segment, decodes to "a/b" and is then refused below.
    QString path = parsed.isValid() ? parsed.path(QUrl::FullyEncoded) : url;
    const int slash = path.lastIndexOf(u'/');
    QString segment = slash >= 0 ? path.mid(slash + 1) : path;
    // Done before decoding, so an encoded plus survives: "My+App%2B" becomes "My App+".
    segment.replace(u'+', u' ');
    const QString name = QUrl::fromPercentEncoding(segment.toUtf8());
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return QString();
    // Checks the decoded name, since decoding can bring in separators and control characters.
    for (const QChar c : name) {
        if (c == u'/' || c == u'\\' || c.unicode() < 0x20 || c.unicode() == 0x7f)
            return QString();
    }
    return name;
}

bool isDigestText(const QString& digest)
{
    if (digest.size() != 32 && digest.size() != 64)
        return false;
    for (const QChar c : digest) {
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F')))
            return false;
    }
    return true;
}

QString MD5HashFile(const QString& fileName)
{
    // Only the length of this text matters: 32 characters select MD5.
    return hashFile(fileName, QString(32, u'0'));
}

QString fileDigestLike(const QString& fileName, const QString& expected)
{
    return hashFile(fileName, expected);
}

DownloadResult downloadVerified(const QString& url, const QString& targetFile, const QString& digest,
                                const DownloadOptions& options)
{
    DownloadResult result;
    const QString expected = digest.trimmed();
    // Checked before anything is created or requested, as the length also selects the hash
    // algorithm.
    if (!isDigestText(expected)) {
        result.error = expected.isEmpty() ? QStringLiteral("the server gave no digest for the file")
                                          : QStringLiteral("the server's digest is not a digest");
        return result;
    }
    const QUrl parsed(url);
    const QString scheme = parsed.scheme().toLower();
    if (!parsed.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        result.error = QStringLiteral("not an http or https address");
        return result;
    }
    const QFileInfo target(targetFile);
    if (!QDir().mkpath(target.absolutePath())) {
        result.error = QStringLiteral("cannot create the folder %1").arg(target.absolutePath());
        return result;
    }
    const Curl* api = curlApi(&result.error);
    if (!api)
        return result;

    // In the target's own folder, so that the final rename stays within one file system. The 5
    // given to mkstemps is the length of ".part", which follows the six replaced characters.
    QByteArray tmp = QFile::encodeName(target.absolutePath() + QStringLiteral("/.") + target.fileName()
                                       + QStringLiteral(".XXXXXX.part"));
    Transfer t;
    t.options = &options;
    t.fd = mkstemps(tmp.data(), 5);
    if (t.fd < 0) {
        result.error = QStringLiteral("cannot create a file in %1: %2")
                           .arg(target.absolutePath(), QString::fromLocal8Bit(std::strerror(errno)));
        return result;
    }
    // The rename keeps this mode, so the finished file is also open to its owner only.
    fchmod(t.fd, 0600);
    t.digest.init(expected);

    CURL* curl = api->init();
    t.api = api;
    t.curl = curl;
    // libcurl writes here during the transfer, so it has to outlive the handle. Zeroed, so that an
    // empty text can be told apart and the general error text used instead.
    char errorBuffer[CURL_ERROR_SIZE] = {};
    const QByteArray urlBytes = parsed.toEncoded();
    const QByteArray caFile = QFile::encodeName(options.caFile);
    const QByteArray user = options.user.toUtf8();
    const QByteArray password = options.password.toUtf8();
    api->setopt(curl, CURLOPT_URL, urlBytes.constData());
    api->setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
    // Keeps libcurl from using signals for its time-outs, which would disturb a program with
    // several threads.
    api->setopt(curl, CURLOPT_NOSIGNAL, 1L);
    api->setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    // Once on https, never back to plain http.
    api->setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, scheme == QLatin1String("https") ? "https" : "http,https");
    api->setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    api->setopt(curl, CURLOPT_MAXREDIRS, 5L);
    // Turns a status of 400 or more into an error, so the server's error page is not taken for the
    // file.
    api->setopt(curl, CURLOPT_FAILONERROR, 1L);
    api->setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    api->setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!caFile.isEmpty())
        api->setopt(curl, CURLOPT_CAINFO, caFile.constData());
    if (!user.isEmpty()) {
        api->setopt(curl, CURLOPT_HTTPAUTH, long(CURLAUTH_BASIC));
        api->setopt(curl, CURLOPT_USERNAME, user.constData());
        api->setopt(curl, CURLOPT_PASSWORD, password.constData());
    }
    api->setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, long(options.connectTimeout.count()));
    // For libcurl a total time-out of 0 means no limit.
    api->setopt(curl, CURLOPT_TIMEOUT_MS, long(options.totalTimeout.count()));
    api->setopt(curl, CURLOPT_WRITEFUNCTION, onBody);
    api->setopt(curl, CURLOPT_WRITEDATA, &t);
    // Without this libcurl never calls the progress function, and cancelling and the stall checks
    // would not work.
    api->setopt(curl, CURLOPT_NOPROGRESS, 0L);
    api->setopt(curl, CURLOPT_XFERINFOFUNCTION, onProgress);
    api->setopt(curl, CURLOPT_XFERINFODATA, &t);
    api->setopt(curl, CURLOPT_HEADERFUNCTION, onHeader);
    api->setopt(curl, CURLOPT_HEADERDATA, &t);
    api->setopt(curl, CURLOPT_BUFFERSIZE, 256L * 1024);
    // Both clocks must start right before the transfer; left at their default, the first
    // onProgress call could take the server for stalled.
    t.lastData = std::chrono::steady_clock::now();
    t.windowStart = t.lastData;
    const CURLcode rc = api->perform(curl);
    long status = 0;
    api->getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    api->cleanup(curl);
    announce(t);
    if (options.progress)
        options.progress(0, t.size);

    bool ok = rc == CURLE_OK && !t.writeFailed;
    // The flags set by the callbacks are tested before the result code, as they name the actual
    // cause of an abort.
    if (rc != CURLE_OK) {
        if (t.cancelled)
            result.error = QStringLiteral("cancelled");
        else if (t.tooLarge)
            result.error = t.refusedSize > 0
                ? QStringLiteral("the file is too large (%1 bytes, at most %2 are taken)")
                      .arg(t.refusedSize)
                      .arg(options.maxBytes)
                : QStringLiteral("the file is too large (more than %1 bytes)").arg(options.maxBytes);
        else if (t.tooSlow)
            result.error = QStringLiteral("the transfer was slower than %1 bytes a second for %2 ms")
                               .arg(options.lowSpeedBytesPerSecond)
                               .arg(options.lowSpeedTime.count());
        else if (t.stalled)
            result.error = QStringLiteral("the server sent nothing for %1 ms").arg(options.readTimeout.count());
        else if (t.writeFailed)
            result.error = QStringLiteral("cannot write the downloaded file");
        else if (rc == CURLE_HTTP_RETURNED_ERROR)
            result.error = QStringLiteral("the server answered %1").arg(status);
        else if (rc == CURLE_UNSUPPORTED_PROTOCOL && scheme == QLatin1String("https"))
            result.error = QStringLiteral("refused a redirection away from https (%1)").arg(QString::fromUtf8(errorBuffer));
        else
            result.error = errorBuffer[0] ? QString::fromUtf8(errorBuffer) : QString::fromUtf8(api->strerror(rc));
    }
    result.bytes = t.bytes;
    if (ok) {
        result.digest = t.digest.final();
        // Our digest is in upper case, while the server's may come in either.
        if (result.digest.compare(expected, Qt::CaseInsensitive) != 0) {
            ok = false;
            result.error = QStringLiteral("the file's digest %1 differs from the server's %2").arg(result.digest, expected.toUpper());
        }
    }
    // The data must be on disk before the rename; otherwise a crash could leave the target's name
    // on an incomplete file.
    if (ok && ::fsync(t.fd) != 0) {
        ok = false;
        result.error = QStringLiteral("cannot write the downloaded file");
    }
    ::close(t.fd);
    // Replaces an existing target in one step, so a reader sees either the old file or the
    // complete new one.
    if (ok && ::rename(tmp.constData(), QFile::encodeName(target.absoluteFilePath()).constData()) != 0) {
        ok = false;
        result.error = QStringLiteral("cannot put the file in place: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
    }
    if (!ok)
        ::unlink(tmp.constData());
    result.ok = ok;
    return result;
}

// Run it only while no download into this folder is under way, since a part file in use matches as
// well. Returns how many files were removed.
int removeStalePartFiles(const QString& folder)
{
    int removed = 0;
    const QDir dir(folder);
    // The names begin with a dot, so they are listed only with the Hidden filter.
    const QFileInfoList entries
        = dir.entryInfoList({ QStringLiteral(".*.part") }, QDir::Files | QDir::Hidden | QDir::NoSymLinks);
    for (const QFileInfo& e : entries) {
        // Only names downloadVerified makes: ".<name>.XXXXXX.part", owned by us.
        const QString name = e.fileName();
        // Searches back from just before ".part". In ".a.vlpl.Ab12Cd.part", 19 characters long,
        // the dot is found at 7, and 19 - 5 - 7 - 1 = 6 characters lie between the dots, as
        // required.
        const int dot = int(name.lastIndexOf(u'.', name.size() - 6));
        if (dot < 1 || name.size() - 5 - dot - 1 != 6 || e.ownerId() != ::geteuid())
            continue;
        if (QFile::remove(e.absoluteFilePath()))
            ++removed;
    }
    return removed;
}

} // namespace vmo::kx
