#pragma once
// Downloads of update files: libcurl into a private temporary file beside the target, the
// digest checked while the bytes arrive, and the file renamed into place only when it
// matched. A failure leaves neither a partial file nor a changed target.

#include <QString>

#include <chrono>
#include <functional>

namespace vmo::kx {

struct DownloadOptions {
    // Extra trust anchors (PEM); the system store is used as well.
    QString caFile;
    std::chrono::milliseconds connectTimeout { 3000 };
    // The longest pause without a received byte.
    std::chrono::milliseconds readTimeout { 3000 };
    // The longest whole transfer.
    std::chrono::milliseconds totalTimeout { std::chrono::hours(1) };
    // The largest file taken: a larger announced size is refused before anything is
    // written, a body that grows past it is cut off. 0: no limit.
    qint64 maxBytes = 0;
    // A transfer that gets fewer than lowSpeedBytesPerSecond on average over any
    // lowSpeedTime is given up (a trickle that never pauses long enough for readTimeout).
    qint64 lowSpeedBytesPerSecond = 0;
    std::chrono::milliseconds lowSpeedTime { 30000 };
    // Asked while the transfer runs; true cancels it.
    std::function<bool()> cancelled;
    // Basic authentication only when a user is configured.
    QString user;
    QString password;
    // (0, size) at the start, (bytes, size) while receiving, (0, size) at the end.
    std::function<void(qint64 position, qint64 maximum)> progress;
};

struct DownloadResult {
    bool ok = false;
    QString error; // why not, for the log and the user (never holds credentials)
    qint64 bytes = 0;
    QString digest; // the computed digest, upper-case hexadecimal
};

// The file name an update URL stands for: the last segment of the URL's path, with "+" as
// a blank and %XX decoded. Empty (refused) when that name is empty, ".", "..", or holds a
// "/", "\", NUL or another control character.
QString updateFileName(const QString& url);

// Checks that `digest` is 32 (MD5) or 64 (SHA-256) hexadecimal digits.
bool isDigestText(const QString& digest);

// MD5 of a file as 32 upper-case hexadecimal digits; empty when it cannot be read.
QString MD5HashFile(const QString& fileName);
// The digest of the kind `expected` names (by its length); empty when unreadable.
QString fileDigestLike(const QString& fileName, const QString& expected);

// Fetches url into targetFile. The digest is required (MD5 or SHA-256, any letter case);
// an https URL may be redirected only to https. The bytes go to a private temporary file
// beside the target (".<name>.XXXXXX.part"), renamed into place only once checked.
DownloadResult downloadVerified(const QString& url, const QString& targetFile, const QString& digest,
                                const DownloadOptions& options);

// Removes what downloads of an earlier run left when their program was killed: the
// temporary files of downloadVerified in folder. Answers how many went.
int removeStalePartFiles(const QString& folder);

} // namespace vmo::kx
