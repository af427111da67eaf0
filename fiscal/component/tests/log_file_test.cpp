// The daily log file: level filter and marks, day rollover with a fake clock, kept open or
// opened per line, copying streams and files in and out, settings from an INI section,
// private permissions, and many threads writing at once.
#include "fiscal/component/log_file.h"

#include "platform/base/clock.h"
#include "platform/rtti/dispatch.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace vmo::fiscal {
namespace {

// A file that cannot be opened reads as "<missing>", so a comparison tells it apart from one that
// exists but is empty.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Each test gets a new fixture, and so its own directory, clock and log. Nothing that one test
// writes or sets is seen by another.
class LogFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        log.setClock(&clock);
        log.setFileDir(dir.path());
        log.setFileName(QStringLiteral("Log"));
        log.setFileExt(QStringLiteral(".log"));
        log.setFormatDateStr(QStringLiteral("_yyyy_MM_dd"));
        // "nn" gives the minutes here: the rollover test expects stamps such as 23:59 and 00:01.
        log.setFormatDateTimeToLog(QStringLiteral("hh:nn"));
        log.setActive(true);
    }
    // Puts the name together by hand from the pieces given in SetUp, so the checks do not lean on
    // the log's own naming: "2024_03_05" gives <dir>/Log_2024_03_05.log.
    QString file(const char* day) const { return dir.path() + QStringLiteral("/Log_") + QLatin1String(day) + QStringLiteral(".log"); }

    // Members are destroyed in reverse order, so the log goes first, while the clock it points to
    // and the directory it writes in still exist. Keep it declared last.
    QTemporaryDir dir;
    vmo::FakeClock clock { QDateTime(QDate(2024, 3, 5), QTime(23, 59)) };
    TwLogFile log;
};

TEST_F(LogFileTest, LevelFilterAndMarks)
{
    struct Case {
        int logLevel;
        QByteArray expected;
    };
    // Every row sends the same four messages and lets one more through than the row before. The
    // llInfinity message carries no type mark even though marks are on.
    const Case cases[] = {
        { llINFO, "I info\r\n" },
        { llERROR, "I info\r\nE error\r\n" },
        { llTRACE, "I info\r\nE error\r\nT trace\r\n" },
        { llInfinity, "I info\r\nE error\r\nT trace\r\nall\r\n" },
    };
    log.setAddMessageTypeToLog(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.logLevel);
        // Without this the lines of the previous row would still stand in front of the expected
        // ones.
        QFile::remove(file("2024_03_05"));
        log.setLogLevel(c.logLevel);
        log.Add(llINFO, QStringLiteral("info"));
        log.Add(llERROR, QStringLiteral("error"));
        log.Add(llTRACE, QStringLiteral("trace"));
        log.Add(llInfinity, QStringLiteral("all"));
        EXPECT_EQ(readAll(file("2024_03_05")), c.expected);
    }
    // The level is still llInfinity from the last row, so only the inactive state can hold this
    // line back, and the file has to keep that row's text.
    log.setActive(false);
    log.Add(llINFO, QStringLiteral("not written"));
    EXPECT_EQ(readAll(file("2024_03_05")), cases[3].expected);
}

TEST_F(LogFileTest, DayRolloverKeptOpenAndPerLine)
{
    for (bool keep : { true, false }) {
        SCOPED_TRACE(keep);
        // The second pass writes to the same two names, so both files must go. The clock is also
        // set back, as the first pass left it at 00:01 on 6 March.
        QFile::remove(file("2024_03_05"));
        QFile::remove(file("2024_03_06"));
        clock.setNow(QDateTime(QDate(2024, 3, 5), QTime(23, 59)));
        log.setKeepOpened(keep);
        log.setAddDateTimeToLog(true);
        log.setAddMessageTypeToLog(true);
        log.setLogLevel(llTRACE);
        ASSERT_TRUE(log.Prepare());
        // Prepare succeeds in both modes, but the file stays open after it only when keeping open
        // is on. The same must hold after a line is written.
        EXPECT_EQ(log.isFileOpen(), keep);
        log.Add(llERROR, QStringLiteral("Ошибка"));
        EXPECT_EQ(log.isFileOpen(), keep);
        // 23:59 plus two minutes is 00:01 on 6 March. No second Prepare is called, so Add itself
        // has to notice the new day and change files.
        clock.advance(std::chrono::minutes(2));
        log.Add(llINFO, QStringLiteral("next day"));
        EXPECT_EQ(readAll(file("2024_03_05")), QByteArray("23:59 E Ошибка\r\n"));
        EXPECT_EQ(readAll(file("2024_03_06")), QByteArray("00:01 I next day\r\n"));
        EXPECT_EQ(log.currentFileName(), file("2024_03_06"));
    }
}

TEST_F(LogFileTest, StreamsFilesAndCopies)
{
    log.setKeepOpened(true);
    log.setLogLevel(llINFO);
    QBuffer in;
    in.setData("first line\r\nsecond line");
    in.open(QIODevice::ReadOnly);
    // The stream stands at position 5, yet the expected text holds "first line" whole: the copy
    // starts from the beginning of the stream.
    in.seek(5);
    log.AddFromStream(llINFO, &in, 3);
    const QString source = dir.path() + QStringLiteral("/source.txt");
    {
        // The inner block closes the file, which flushes it, before AddFile reads it.
        QFile f(source);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("a\nb\n");
    }
    log.AddFile(llINFO, source);
    log.AddStrings(llINFO, { QStringLiteral("x"), QStringLiteral("y") });
    // Each source is announced by its own heading line. Line ends come out as CRLF, whether the
    // input had "\n" as in the file or none at all as after "second line".
    const QByteArray expected = QByteArray(kInfoAddFromStream) + "\r\nfirst line\r\nsecond line\r\n" + kInfoAddToLogFile
        + source.toUtf8() + "\r\na\r\nb\r\nx\r\ny\r\n";
    EXPECT_EQ(readAll(file("2024_03_05")), expected);
    EXPECT_THROW(log.AddFile(llINFO, dir.path() + QStringLiteral("/missing.txt")), rtti::Error);

    QBuffer out;
    out.open(QIODevice::WriteOnly);
    out.write("head:");
    log.SaveToStream(&out);
    EXPECT_TRUE(log.isFileOpen()); // open again for the next line
    // The copy is taken before "after" is logged. Cutting the 7 bytes of "after\r\n" from the
    // final file then gives the log as it was at the copy, and also shows that the reopened log
    // goes on at the end.
    const QByteArray copied = out.data();
    log.Add(llINFO, QStringLiteral("after"));
    EXPECT_EQ(copied, "head:" + readAll(file("2024_03_05")).chopped(int(strlen("after\r\n"))));
    // A null stream has to be accepted quietly; an exception here would fail the test.
    log.SaveToStream(nullptr);
}

TEST_F(LogFileTest, PrivateFilesAndNoSymlinks)
{
    const QString sub = dir.path() + QStringLiteral("/a/b");
    // Neither "a" nor "b" exists yet, so both levels have to be created by the time the first line
    // is written.
    log.setFileDir(sub);
    EXPECT_EQ(log.FileDir(), sub + QLatin1Char('/'));
    log.Add(llINFO, QStringLiteral("x"));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(sub).constData(), &st), 0);
    // The mask drops the file type bits and leaves the permissions: owner only, for the directory
    // and for the file.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat(QFile::encodeName(log.GetLogFileName()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // A link planted under tomorrow's name is not followed.
    const QString target = dir.path() + QStringLiteral("/victim");
    { QFile f(target); ASSERT_TRUE(f.open(QIODevice::WriteOnly)); }
    // One hour after 23:59 is 00:59 on 6 March, so GetLogFileName already gives the next day's
    // name and the link is in place before the log opens it.
    clock.advance(std::chrono::hours(1));
    ASSERT_TRUE(QFile::link(target, log.GetLogFileName()));
    EXPECT_THROW(log.Add(llINFO, QStringLiteral("y")), rtti::Error);
    // Empty, and not "<missing>", means that the target still exists and nothing was written
    // through the link.
    EXPECT_EQ(readAll(target), QByteArray());
    // The lock was released: another thread can still write elsewhere.
    log.setFileName(QStringLiteral("Other"));
    // A lock still held by this thread would block the worker, and join would not return. It takes
    // a second thread to see this, because a recursive lock would let its owner in again.
    std::thread([&] { log.Add(llINFO, QStringLiteral("z")); }).join();
    EXPECT_TRUE(QFileInfo::exists(log.GetLogFileName()));
}

TEST_F(LogFileTest, ThreadsNeverMixLines)
{
    log.setKeepOpened(true);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([this, t] {
            // The fixed tail of 40 "=" makes a cut or interleaved line easy to recognise.
            for (int i = 0; i < 500; ++i)
                log.Add(llINFO, QStringLiteral("thread %1 line %2 ").arg(t).arg(i) + QString(40, QLatin1Char('=')));
        });
    for (auto& th : threads)
        th.join();
    const QList<QByteArray> lines = readAll(file("2024_03_05")).split('\n');
    // Splitting at "\n" gives one empty piece after the last line break, hence 4000 + 1. This has
    // to be an ASSERT, because the loop below indexes the list.
    ASSERT_EQ(lines.size(), 8 * 500 + 1);
    // Only the shape of each line is checked, since the order among threads is not fixed. The "\r"
    // is still there because the split was at "\n" alone.
    for (int i = 0; i < 8 * 500; ++i)
        ASSERT_TRUE(lines[i].startsWith("thread ") && lines[i].endsWith(QByteArray(40, '=') + '\r')) << lines[i].constData();
}

TEST_F(LogFileTest, SettingsFromIniSection)
{
    // A separate object is used because SetUp has already given names and formats to the fixture's
    // log.
    TwLogFile fresh;
    fresh.setClock(&clock);
    fresh.setFileName(QStringLiteral("x"));
    EXPECT_EQ(fresh.GetLogFileName(), QStringLiteral("x_2024_03_05")); // no format: still one file a day
    // Nothing can be loaded until both the INI file and the section are named.
    EXPECT_FALSE(fresh.LoadFromIniFile());
    const QString ini = dir.path() + QStringLiteral("/app.ini");
    {
        QFile f(ini);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[Log]\nActive=1\nLogLevel=1\n");
    }
    fresh.setIniFileName(ini);
    fresh.setIniFileSectionName(QStringLiteral("Log"));
    EXPECT_TRUE(fresh.LoadFromIniFile());
    // The section gives only Active and LogLevel, yet the name changes from "x" to "Log", the
    // directory becomes that of the INI file and ".log" is added. Settings left out of the section
    // do not simply keep their earlier values.
    EXPECT_EQ(fresh.GetLogFileName(), dir.path() + QStringLiteral("/Log_2024_03_05.log"));
    EXPECT_TRUE(fresh.KeepOpened());
    ASSERT_TRUE(fresh.Prepare());
    fresh.Add(llERROR, QStringLiteral("text"));
    fresh.Add(llTRACE, QStringLiteral("dropped"));
    // Level 1 lets llERROR through and drops llTRACE. With no date format in the section, the
    // stamp in the line has the same form as the date in the file name.
    EXPECT_EQ(readAll(fresh.GetLogFileName()), QByteArray("_2024_03_05 E text\r\n"));
}

} // namespace
} // namespace vmo::fiscal
