// Downloads against the loopback file server: every fault leaves nothing behind and says why.

#include "framework/update/update_download.h"
#include "updater/testsupport/file_server.h"
#include "updater/tests/update_fixture.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vmo::kx;
using vmo::updater::testing::FileServer;
using vmo::updater::testing::md5Hex;

namespace {

// Byte i is the low eight bits of i * 131 + 7, so the start is 7, 138, 13. The content is the same
// on each run, and since 131 is odd the pattern repeats only after 256 bytes, so lost or shifted
// data changes the digest.
QByteArray payload(qsizetype size)
{
    QByteArray b(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        b[i] = char((i * 131 + 7) & 0xff);
    return b;
}

// A file that can't be opened reads as "<missing>" rather than as empty, so a deleted target fails
// the comparison with a message that shows the cause.
QByteArray readAll(const QString& file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

} // namespace

TEST(UpdateFileName, OnlyAPlainNameInsideTheFolder)
{
    // An empty name means the URL is refused. The query is cut off before the last slash is looked
    // for, so "x.sh?y=1&z=/etc/passwd" gives "x.sh". Percent codes are decoded before the check,
    // so "a%2Fb" is seen as "a/b" and refused instead of being shortened to "b".
    const struct {
        const char* url;
        const char* name;
    } rows[] = {
        { "https://h/files/setup.sh", "setup.sh" },
        { "https://h/files/a%20b.zip", "a b.zip" },
        { "https://h/files/a+b.zip", "a b.zip" },
        { "https://h/files/x.sh?y=1&z=/etc/passwd", "x.sh" },
        { "https://h/files/..%2F..%2Fx.sh", "" },
        { "https://h/files/%2e%2e", "" },
        { "https://h/files/%2E%2E%5Cx", "" },
        { "https://h/files/a%2Fb", "" },
        { "https://h/files/a%5Cb", "" },
        { "https://h/files/a%00b", "" },
        { "https://h/files/", "" },
        { "https://h/files/.", "" },
    };
    for (const auto& r : rows)
        EXPECT_EQ(updateFileName(QString::fromLatin1(r.url)), QString::fromUtf8(r.name)) << r.url;
}

TEST(Downloads, FaultsLeaveNothingAndSayWhy)
{
    FileServer https(true);
    FileServer http(false);
    const QByteArray body = payload(300000);
    const QString md5 = md5Hex(body);
    const QString sha256 = QString::fromLatin1(QCryptographicHash::hash(body, QCryptographicHash::Sha256).toHex());
    https.serve("/ok.bin", body);
    https.status("/missing.bin", 404);
    https.status("/broken.bin", 500);
    https.truncated("/short.bin", body, 1000);
    // The pause of 2500 ms is longer than the read time-out of 800 ms set below, so the download
    // has to give up during the first silence.
    https.slow("/stall.bin", body, 1000, std::chrono::milliseconds(2500));
    https.redirect("/moved.bin", https.url("/ok.bin"));
    https.redirect("/downgrade.bin", http.url("/ok.bin"));
    http.serve("/ok.bin", body);

    QTemporaryDir dir;
    const QString target = dir.filePath("app.bin");
    // Stands in the target before each row. A failed download must leave exactly these bytes, and
    // a good one must replace them.
    const QByteArray old = "the installed version";

    struct Row {
        const char* what;
        QString url;
        QString digest;
        bool trusted;
        bool ok;
        // Compared without regard to case. An empty reason matches any text, so for those rows
        // only a non-empty error is required.
        const char* reason; // part of the error text
    };
    // The fault rows for status, truncation, stall, redirect and certificate carry the correct
    // MD5, so their failure has to come from the transfer and not from a digest mismatch. The
    // wrong digest is 32 zeros, which is well formed and gets as far as the comparison, while
    // "abc" is refused for its form.
    const Row rows[] = {
        { "md5, upper case", https.url("/ok.bin"), md5.toUpper(), true, true, "" },
        { "md5, lower case", https.url("/ok.bin"), md5, true, true, "" },
        { "sha-256", https.url("/ok.bin"), sha256, true, true, "" },
        { "plain http when the server says so", http.url("/ok.bin"), md5, true, true, "" },
        { "https to https redirect", https.url("/moved.bin"), md5, true, true, "" },
        { "wrong digest", https.url("/ok.bin"), QString(32, u'0'), true, false, "digest" },
        { "empty digest", https.url("/ok.bin"), QString(), true, false, "no digest" },
        { "malformed digest", https.url("/ok.bin"), QStringLiteral("abc"), true, false, "not a digest" },
        { "404", https.url("/missing.bin"), md5, true, false, "404" },
        { "500", https.url("/broken.bin"), md5, true, false, "500" },
        { "truncated body", https.url("/short.bin"), md5, true, false, "" },
        { "stalled body", https.url("/stall.bin"), md5, true, false, "sent nothing" },
        { "https to http redirect", https.url("/downgrade.bin"), md5, true, false, "https" },
        { "untrusted certificate", https.url("/ok.bin"), md5, false, false, "" },
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // A successful row has put the downloaded body here, so the old content is written afresh
        // for each row.
        QFile::remove(target);
        {
            // The inner block closes the file, which writes the buffered bytes to disk before the
            // download looks at the target.
            QFile f(target);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(old);
        }
        DownloadOptions o;
        // Without the server's CA file its certificate can't be verified, which is the whole fault
        // in the last row.
        o.caFile = r.trusted ? https.caFile() : QString();
        o.readTimeout = std::chrono::milliseconds(800);
        std::vector<std::pair<qint64, qint64>> progress;
        o.progress = [&](qint64 p, qint64 m) { progress.emplace_back(p, m); };
        const DownloadResult res = downloadVerified(r.url, target, r.digest, o);
        EXPECT_EQ(res.ok, r.ok) << res.error.toStdString();
        if (r.ok) {
            EXPECT_EQ(readAll(target), body);
            // The expected reports are (0, 300000) at the start, a position of 300000 once all
            // bytes are there, and (0, 300000) again to reset the display. That makes at least
            // three, with the full position next to last.
            ASSERT_GE(progress.size(), 3u);
            EXPECT_EQ(progress.front(), std::make_pair(qint64(0), qint64(body.size())));
            EXPECT_EQ(progress.back(), std::make_pair(qint64(0), qint64(body.size())));
            EXPECT_EQ(progress[progress.size() - 2].first, body.size());
        } else {
            EXPECT_EQ(readAll(target), old) << "the installed file stays as it was";
            EXPECT_FALSE(res.error.isEmpty());
            EXPECT_TRUE(res.error.contains(QString::fromLatin1(r.reason), Qt::CaseInsensitive)) << res.error.toStdString();
        }
        // No partial file is left in the folder.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList { "app.bin" });
    }
    for (const auto& req : https.requests())
        EXPECT_FALSE(req.authorization) << "no credentials are sent unless configured: " << req.path.toStdString();
}

// A file larger than the limit (announced, or growing past it unannounced), a trickle that
// never pauses long enough to count as stalled, and a cancel: each gives up at once, says
// why and leaves nothing behind.
TEST(Downloads, SizeLimitLowSpeedAndCancelGiveUpAndLeaveNothing)
{
    FileServer http(false);
    // At 3 MiB the body is three times the limit of 1 MiB set below, so the chunked answer must be
    // stopped on the way. Its digest is never reached in these rows.
    const QByteArray body = payload(3 * 1024 * 1024);
    http.declared("/huge.bin", qint64(1000000000000), body.left(200000));
    http.chunked("/unannounced.bin", body);
    // One byte every 100 ms is about 10 bytes a second. No gap comes near the 3000 ms read
    // time-out, so only the low speed rule of 1000 bytes a second can end it before its 40 seconds
    // are over.
    http.slow("/trickle.bin", body.left(400), 1, std::chrono::milliseconds(100));
    // About 160000 bytes a second and 800000 bytes in total stay clear of both the speed and the
    // size limit. The transfer would take about five seconds, which leaves time for the cancel
    // after 300 ms.
    http.slow("/slow.bin", body.left(800000), 16384, std::chrono::milliseconds(100));
    const QString md5 = md5Hex(body);

    QTemporaryDir dir;
    const QString target = dir.filePath("app.bin");
    QElapsedTimer clock;
    const struct {
        const char* what;
        const char* path;
        bool cancel;
        const char* reason;
    } rows[] = {
        { "announced beyond the limit", "/huge.bin", false, "too large (1000000000000 bytes" },
        { "growing beyond the limit", "/unannounced.bin", false, "too large (more than 1048576 bytes)" },
        { "a trickle", "/trickle.bin", false, "slower than 1000 bytes a second" },
        { "cancelled", "/slow.bin", true, "cancelled" },
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        DownloadOptions o;
        o.maxBytes = 1024 * 1024;
        o.readTimeout = std::chrono::milliseconds(3000);
        o.lowSpeedBytesPerSecond = 1000;
        o.lowSpeedTime = std::chrono::milliseconds(800);
        clock.start();
        // Asked during the transfer. It reads the clock started just above, so the clock must be
        // started before the download.
        o.cancelled = [&] { return r.cancel && clock.elapsed() > 300; };
        qint64 written = 0;
        // The highest position is kept, because the position can return to 0 at the end, as the
        // successful downloads above show.
        o.progress = [&](qint64 p, qint64) { written = std::max(written, p); };
        const DownloadResult res = downloadVerified(http.url(QString::fromLatin1(r.path)), target, md5, o);
        EXPECT_FALSE(res.ok);
        EXPECT_TRUE(res.error.contains(QString::fromLatin1(r.reason))) << res.error.toStdString();
        EXPECT_LT(clock.elapsed(), 10000) << "given up at once, not at the end";
        // The limit itself is allowed, but no position beyond it may be reported, even when the
        // server didn't announce the size.
        EXPECT_LE(written, 1024 * 1024);
        // Hidden files are listed too, since partial downloads have names that begin with a dot.
        // No target existed beforehand here, so the folder must be empty.
        EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty())
            << "nothing left behind";
    }
}

// Unfinished downloads of a killed run are removed by name pattern, and nothing else is.
TEST(Downloads, StalePartFilesOfAnEarlierRunAreRemoved)
{
    QTemporaryDir dir;
    // The first two have the full form: a dot, the file name, a six-character piece and ".part".
    // "notes.part" lacks the leading dot and ".x.part" lacks the middle piece, so both must
    // survive.
    const QStringList names { ".setup.sh.Ab12Cd.part", ".a b.zip.XyZ123.part", "notes.part", ".x.part",
        "setup.sh" };
    for (const QString& n : names) {
        QFile f(dir.filePath(n));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    EXPECT_EQ(removeStalePartFiles(dir.path()), 2);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name),
        QStringList({ ".x.part", "notes.part", "setup.sh" }));
}
