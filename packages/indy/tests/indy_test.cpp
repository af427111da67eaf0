// vmo_Indy against real peers on loopback: pyftpdlib for the FTP routines (upload, download,
// listing, delete, a refused login, a wrong folder, a dropped transfer, names that would leave
// the download folder, FTP over TLS) and aiosmtpd with STARTTLS and AUTH LOGIN for Send_email;
// the palette's client components TIdFTP, TIdAntiFreeze, TIdSMTP and TIdMessage.

#include "packages/indy/ftp_form.h"
#include "packages/indy/indy_components.h"
#include "packages/indy/indy_routines.h"
#include "packages/indy/smtp_mail.h"
#include "packages/indy/speed_line.h"
#include "packages/indy/tests/peer_process.h"

#include "platform/base/prompter.h"
#include "platform/rtti/dispatch.h"
#include "platform/rtti/registry.h"
#include "platform/script/scripter.h"
#include "platform/vcl/application.h"
#include "platform/vcl/binding_types.h"
#include "platform/vcl/palette.h"
#include "platform/vcl/stdctrls.h"
#include "platform/vcl/strings.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

namespace vmo::indy {
namespace {

using testing::PeerProcess;

// Creates the application object on first use and leaves it alive for the tests that follow. argc
// and argv are static because QApplication keeps referring to them after its constructor returns.
QApplication* indyGuiApp()
{
    static int argc = 1;
    static char name[] = "packages_tests";
    static char* argv[] = { name, nullptr };
    if (!QCoreApplication::instance())
        new QApplication(argc, argv);
    return qobject_cast<QApplication*>(QCoreApplication::instance());
}

// Random content covers zeros, CR and LF as well, so a transfer that translated line ends or
// stopped at a zero byte would show up in a byte comparison.
QByteArray randomBytes(int size)
{
    QByteArray b(size, Qt::Uninitialized);
    auto* gen = QRandomGenerator::global();
    for (int i = 0; i < size; ++i)
        b[i] = char(gen->generate() & 0xff);
    return b;
}

// Replaces an existing file. A short write counts as failure, so a test does not go on with a
// truncated fixture.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// A file that cannot be opened reads as empty, so comparing with non-empty content also proves
// that the file exists.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Turns a literal list into the vcl::StringList that the routines take by pointer. The object owns
// the list, so it has to outlive the call that receives its address.
struct StringsOf {
    explicit StringsOf(const QStringList& items)
    {
        for (const QString& s : items)
            list.add(s);
    }
    vcl::StringList list;
};

// The first case moves 10 KB in 1 s with 650 KB left, which is 65 s or 0:1:5. The second moves 1
// KB in 1 s with 3600 KB left, exactly one hour. The last two reach speed 0 by different ways, no
// bytes done and no time elapsed, and both drop the remaining time but keep the semicolon.
TEST(IndySpeedLine, FormatsRemainingTimeWithBlanksAndSpeed)
{
    struct Case {
        bool download;
        qint64 done, total;
        double elapsed;
        const char* text;
    } cases[] = {
        { true, 10240, 10240 * 66, 1.0, "Скорость загрузки Осталось времени  0: 1: 5; 10.00 KB/s" },
        { false, 1024, 1024 * 3601 * 1, 1.0, "Скорость выгрузки Осталось времени  1: 0: 0; 1.00 KB/s" },
        { true, 0, 1000, 2.0, "Скорость загрузки ; 0.00 KB/s" },
        { false, 512, 512, 0.0, "Скорость выгрузки ; 0.00 KB/s" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(speedLine(c.download, c.done, c.total, c.elapsed), QString::fromUtf8(c.text)) << c.text;
}

TEST(IndyWireText, RecipientsAndHeadersRefuseInjection)
{
    // The comma inside the quoted display name must not split the entry, while semicolons and
    // commas outside quotes do. Display names are dropped and bare addresses remain.
    EXPECT_EQ(parseRecipients(QStringLiteral("a@x; b@x, \"Doe, J\" <c@x>")), (QStringList{ "a@x", "b@x", "c@x" }));
    // Line breaks, a bracket that would close the address early, lists without an address and an
    // entry without an at sign each raise MailError instead of yielding a shortened list.
    for (const char* bad : { "a@x\r\nBcc: evil@y", "a@x>, <evil@y", "", " ; ", "no-at-sign" })
        EXPECT_THROW(parseRecipients(QString::fromUtf8(bad)), MailError) << bad;
    EXPECT_THROW(encodeHeaderText(QStringLiteral("Hi\r\nBcc: evil@y")), MailError);
    EXPECT_EQ(encodeHeaderText(QStringLiteral("Plain")), QByteArray("Plain"));
    // ASCII text passes through unchanged, whereas Cyrillic becomes Windows-1251 bytes in base64
    // within an encoded word. The expected value is assembled from the five raw bytes,
    // independently of the encoder under test.
    EXPECT_EQ(encodeHeaderText(QStringLiteral("Отчёт")), QByteArray("=?windows-1251?B?") + QByteArray("\xce\xf2\xf7\xb8\xf2").toBase64() + "?=");
}

// Gives each test its own FTP server process, a served folder (root), a client folder (local) and
// a login that matches the server. Files placed in root by plain file access are what the server
// offers, and uploads are checked there the same way, without going through the client code again.
class FtpPeerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        indyGuiApp();
        ASSERT_TRUE(root.isValid() && local.isValid());
        start({});
    }
    // Tests call this again to restart the server with extra options. The old peer is released
    // before the new one is created, and the port is read again because the new process may listen
    // elsewhere. root is kept, so files already in it survive the restart.
    void start(const QStringList& extra)
    {
        peer.reset();
        peer = std::make_unique<PeerProcess>(QStringLiteral("ftp_peer.py"),
                                             QStringList{ root.path(), QStringLiteral("clerk"), QStringLiteral("s3cret-Pw") } + extra);
        ASSERT_GT(peer->port(), 0) << peer->error().toStdString();
        login.host = QStringLiteral("127.0.0.1");
        login.user = QStringLiteral("clerk");
        login.password = QStringLiteral("s3cret-Pw");
        login.port = peer->port();
        login.passive = true;
    }
    QString remote(const QString& name) const { return root.path() + u'/' + name; }
    QString at(const QString& name) const { return local.path() + u'/' + name; }

    // Members are destroyed in reverse order, so the server goes before the folders it works in
    // are removed.
    QTemporaryDir root, local;
    std::unique_ptr<PeerProcess> peer;
    FtpLogin login;
};

TEST_F(FtpPeerTest, UploadListDownloadDeleteKeepBytesAndNeverLogThePassword)
{
    ASSERT_TRUE(QDir(root.path()).mkpath(QStringLiteral("in/day")));
    // 3145745 bytes is deliberately no multiple of a usual block size, so a lost last partial
    // block would change the result.
    const QByteArray big = randomBytes(3 * 1024 * 1024 + 17);
    ASSERT_TRUE(writeFile(at(QStringLiteral("data.bin")), big));
    ASSERT_TRUE(writeFile(at(QStringLiteral("a b.txt")), "line\r\n"));

    TftpForm form;
    // The entries are entered one after the other, not as alternatives: "in" and then "day" lead
    // to in/day.
    StringsOf dirs({ "in", "day" });
    StringsOf up({ at(QStringLiteral("data.bin")), at(QStringLiteral("a b.txt")) });
    ASSERT_TRUE(form.PutFiles(login, &dirs.list, &up.list, true)) << form.logLines().join('\n').toStdString();
    EXPECT_EQ(readFile(remote(QStringLiteral("in/day/data.bin"))), big) << "binary mode, nothing cut";
    // One completion line is expected for each of the two uploaded files.
    EXPECT_EQ(form.logLines().filter(QStringLiteral("Готово!")).size(), 2);
    EXPECT_TRUE(form.logLines().contains(QStringLiteral("Соединение установлено...")));
    EXPECT_FALSE(form.logLines().filter(QStringLiteral(" >>")).isEmpty()) << "server replies are logged";

    vcl::StringList names, details;
    ASSERT_TRUE(form.GetFileList(login, &dirs.list, &names, false));
    QStringList got;
    for (int i = 0; i < names.count(); ++i)
        got << names.get(i);
    // The server's listing order is not part of the contract, so the names are sorted before they
    // are compared.
    got.sort();
    EXPECT_EQ(got, (QStringList{ "a b.txt", "data.bin" }));
    ASSERT_TRUE(form.GetFileList(login, &dirs.list, &details, true));
    ASSERT_EQ(details.count(), 2);
    // The layout of a detailed line belongs to the server, so the check accepts either a link
    // count of 1 or the leading dash of a plain file.
    EXPECT_TRUE(details.get(0).contains(QStringLiteral(" 1 ")) || details.get(0).startsWith(u'-')) << details.get(0).toStdString();

    QDir(local.path()).mkdir(QStringLiteral("got"));
    StringsOf down({ "data.bin" });
    // The first flag after the file list asks for deletion on the server. The content check and
    // the missing remote file together show that deletion followed a complete download.
    ASSERT_TRUE(form.GetFiles(login, at(QStringLiteral("got")), &dirs.list, &down.list, true, true))
        << form.logLines().join('\n').toStdString();
    EXPECT_EQ(readFile(at(QStringLiteral("got/data.bin"))), big);
    EXPECT_FALSE(QFile::exists(remote(QStringLiteral("in/day/data.bin")))) << "deleted after a whole download";

    StringsOf del({ "a b.txt" });
    ASSERT_TRUE(form.DelFiles(login, &dirs.list, &del.list, true));
    EXPECT_FALSE(QFile::exists(remote(QStringLiteral("in/day/a b.txt"))));
    EXPECT_TRUE(form.logLines().filter(login.password).isEmpty()) << "the password never reaches the log";
}

TEST_F(FtpPeerTest, RefusedLoginAndWrongFolderGiveFalseWithTheServersReason)
{
    TftpForm form;
    // Only the password differs from the working login, so the 530 reply can be put down to it and
    // not to the host or port.
    FtpLogin wrong = login;
    wrong.password = QStringLiteral("not-it");
    StringsOf none({});
    // A null folder list means that no folder is changed after login.
    EXPECT_FALSE(form.GetFileList(wrong, nullptr, &none.list, false));
    const QStringList failed = form.logLines().filter(QStringLiteral("Ошибка соединения с сервером "));
    ASSERT_EQ(failed.size(), 1) << form.logLines().join('\n').toStdString();
    EXPECT_TRUE(failed[0].contains(QStringLiteral("530"))) << failed[0].toStdString();

    // A wrong folder stops the files, and the folders after it are still walked.
    ASSERT_TRUE(QDir(root.path()).mkpath(QStringLiteral("good/sub")));
    ASSERT_TRUE(writeFile(at(QStringLiteral("x.txt")), "x"));
    TftpForm second;
    // "sub" exists only inside "good". After "missing" fails, the walk must still be in "good" and
    // enter "sub" from there; had it fallen back to the root, "sub" would fail too and the log
    // would hold two 5xx errors instead of one.
    StringsOf dirs({ "good", "missing", "sub" });
    StringsOf files({ at(QStringLiteral("x.txt")) });
    EXPECT_FALSE(second.PutFiles(login, &dirs.list, &files.list, true));
    EXPECT_EQ(second.logLines().filter(QRegularExpression(QStringLiteral("^Ошибка 5\\d\\d"))).size(), 1)
        << second.logLines().join('\n').toStdString();
    // Once a folder has failed, no upload may even begin. The two checks below cover the folder
    // where the walk ended and the root, the places where a stray file could land.
    EXPECT_TRUE(second.logLines().filter(QStringLiteral("Выгрузка файла")).isEmpty());
    EXPECT_FALSE(QFile::exists(remote(QStringLiteral("good/sub/x.txt"))));
    EXPECT_FALSE(QFile::exists(remote(QStringLiteral("x.txt"))));
}

TEST_F(FtpPeerTest, DownloadsNeverOverwriteNorLeaveTheFolder)
{
    ASSERT_TRUE(writeFile(remote(QStringLiteral("one.txt")), "server one"));
    ASSERT_TRUE(writeFile(remote(QStringLiteral("two.txt")), "server two"));
    ASSERT_TRUE(writeFile(at(QStringLiteral("one.txt")), "mine"));
    TftpForm form;
    // The first name collides with a local file, the second points above the download folder and
    // the third is fine. The bad names come first and in between, so the arrival of two.txt shows
    // that a failed file does not stop the rest, although the overall result is false.
    StringsOf files({ "one.txt", "../escape.txt", "two.txt" });
    EXPECT_FALSE(form.GetFiles(login, local.path(), nullptr, &files.list, true, true));
    EXPECT_EQ(readFile(at(QStringLiteral("one.txt"))), QByteArray("mine"));
    EXPECT_EQ(readFile(at(QStringLiteral("two.txt"))), QByteArray("server two"));
    EXPECT_TRUE(QFile::exists(remote(QStringLiteral("one.txt")))) << "not downloaded, so not deleted";
    EXPECT_FALSE(QFile::exists(remote(QStringLiteral("two.txt"))));
    EXPECT_EQ(form.logLines().filter(QStringLiteral("Ошибка при скачивании файла ")).size(), 2);
    // The two files are the untouched one.txt and the downloaded two.txt. Hidden files are counted
    // so that a temporary file with a leading dot would be noticed too.
    EXPECT_EQ(QDir(local.path()).entryList(QDir::Files | QDir::Hidden).size(), 2) << "no partial files";

    // A name carrying a second command is never sent.
    TftpForm del;
    ASSERT_TRUE(writeFile(remote(QStringLiteral("keep.txt")), "k"));
    // Sent as it stands, this name would end the first command at the line break and make the
    // server read a second DELE for keep.txt. The surviving file shows that the name was refused
    // before reaching the connection.
    StringsOf evil({ "nothing\r\nDELE keep.txt" });
    EXPECT_FALSE(del.DelFiles(login, nullptr, &evil.list, true));
    EXPECT_TRUE(QFile::exists(remote(QStringLiteral("keep.txt"))));
}

TEST_F(FtpPeerTest, DroppedTransferLeavesNoPartialFile)
{
    // The limit of 200000 bytes is far below the 4194304 bytes of the file, so the connection
    // breaks in the middle of the data and not at the end.
    start({ QStringLiteral("--die-after"), QStringLiteral("200000") });
    ASSERT_TRUE(writeFile(remote(QStringLiteral("big.bin")), randomBytes(4 * 1024 * 1024)));
    TftpForm form;
    StringsOf files({ "big.bin" });
    EXPECT_FALSE(form.GetFiles(login, local.path(), nullptr, &files.list, true, true));
    EXPECT_EQ(form.logLines().filter(QStringLiteral("Ошибка при скачивании файла ")).size(), 1)
        << form.logLines().join('\n').toStdString();
    EXPECT_TRUE(QDir(local.path()).entryList(QDir::Files | QDir::Hidden).isEmpty()) << "no partial file";
    // Deletion was requested, but it depends on a complete download, so the server's copy must
    // remain.
    EXPECT_TRUE(QFile::exists(remote(QStringLiteral("big.bin"))));
}

// ftps:// asks for TLS (AUTH TLS) on the control and the data connections, with the server's
// certificate verified; the server takes neither a login nor a transfer in the clear.
TEST_F(FtpPeerTest, FtpsHostTransfersOverVerifiedTls)
{
    // The server's certificate is found here as cert.pem once the peer has started, and the client
    // is pointed at it further down.
    QTemporaryDir certs;
    start({ QStringLiteral("--tls"), certs.path() });
    const QByteArray body = randomBytes(1024 * 1024 + 7);
    ASSERT_TRUE(writeFile(at(QStringLiteral("t.bin")), body));
    FtpLogin tls = login;
    // The scheme in the host is what selects TLS. The change is made on a copy, so the plain login
    // stays available for the last check.
    tls.host = QStringLiteral("ftps://127.0.0.1");
    StringsOf up({ at(QStringLiteral("t.bin")) });
    {
        // No authority file is set yet, so the peer's certificate is unknown and verification has
        // to fail. A single log line about the certificate shows that this was the cause, and the
        // file check after the block shows that nothing was sent.
        TftpForm form;
        EXPECT_FALSE(form.PutFiles(tls, nullptr, &up.list, true)) << "an unknown authority is refused";
        EXPECT_EQ(form.logLines().filter(QStringLiteral("certificate")).size(), 1) << form.logLines().join('\n').toStdString();
    }
    EXPECT_FALSE(QFile::exists(remote(QStringLiteral("t.bin"))));

    qputenv("VELMORA_CA_FILE", (certs.path() + QStringLiteral("/cert.pem")).toLocal8Bit());
    // Resets the variable on every way out, including the early return of a failed ASSERT, so
    // later tests do not inherit this authority.
    struct Unset {
        ~Unset() { qunsetenv("VELMORA_CA_FILE"); }
    } unset;
    TftpForm form;
    ASSERT_TRUE(form.PutFiles(tls, nullptr, &up.list, true)) << form.logLines().join('\n').toStdString();
    EXPECT_EQ(readFile(remote(QStringLiteral("t.bin"))), body);
    // These are the server's own replies: 234 accepts TLS on the control connection, and the 200
    // line confirms that data connections are encrypted as well.
    EXPECT_TRUE(form.logLines().contains(QStringLiteral(" >>234 AUTH SSL successful."))) << form.logLines().join('\n').toStdString();
    EXPECT_TRUE(form.logLines().contains(QStringLiteral(" >>200 Protection set to Private")));

    vcl::StringList names;
    ASSERT_TRUE(form.GetFileList(tls, nullptr, &names, false)) << form.logLines().join('\n').toStdString();
    ASSERT_EQ(names.count(), 1);
    EXPECT_EQ(names.get(0), QStringLiteral("t.bin"));

    ASSERT_TRUE(QDir(local.path()).mkdir(QStringLiteral("got")));
    StringsOf down({ "t.bin" });
    // Deletion is switched off here, so t.bin is still on the server for the explicit delete
    // below.
    ASSERT_TRUE(form.GetFiles(tls, at(QStringLiteral("got")), nullptr, &down.list, false, true))
        << form.logLines().join('\n').toStdString();
    EXPECT_EQ(readFile(at(QStringLiteral("got/t.bin"))), body);

    ASSERT_TRUE(form.DelFiles(tls, nullptr, &down.list, true)) << form.logLines().join('\n').toStdString();
    EXPECT_FALSE(QFile::exists(remote(QStringLiteral("t.bin"))));
    EXPECT_TRUE(form.logLines().filter(login.password).isEmpty());

    TftpForm plain;
    EXPECT_FALSE(plain.PutFiles(login, nullptr, &up.list, true)) << "the server takes no login in the clear";
}

// Closing the window stops the transfer under way and removes its partial file.
TEST_F(FtpPeerTest, ClosingTheWindowCancelsTheTransfer)
{
    start({ QStringLiteral("--throttle"), QStringLiteral("262144") });
    ASSERT_TRUE(writeFile(remote(QStringLiteral("slow.bin")), randomBytes(2 * 1024 * 1024)));
    TftpForm form;
    form.show();
    // The timer fires inside GetFiles, which lets events run while it waits. The form is captured
    // by reference and lives until the end of the test, so the callback cannot outlast it.
    QTimer::singleShot(300, [&form] { form.close(); });
    StringsOf files({ "slow.bin" });
    QElapsedTimer t;
    t.start();
    EXPECT_FALSE(form.GetFiles(login, local.path(), nullptr, &files.list, true, true));
    // The limit has meaning because the throttled server needs longer than this to send 2 MiB.
    // Without the throttle the file could finish before the window closes.
    EXPECT_LT(t.elapsed(), 4000) << "stopped, not finished";
    EXPECT_EQ(form.logLines().filter(QStringLiteral("Ошибка при скачивании файла Cancelled")).size(), 1)
        << form.logLines().join('\n').toStdString();
    // Hidden files are included, so a dot-named temporary file left by the cancelled download
    // would fail the check.
    EXPECT_TRUE(QDir(local.path()).entryList(QDir::Files | QDir::Hidden).isEmpty()) << "no partial file";
    EXPECT_TRUE(QFile::exists(remote(QStringLiteral("slow.bin"))));
}

// A script timer that calls an FTP routine while a transfer runs (the window lets events run)
// is refused with False; the transfer under way and its window carry on untouched.
TEST_F(FtpPeerTest, ARoutineCalledDuringATransferIsRefusedAndTheTransferGoesOn)
{
    start({ QStringLiteral("--throttle"), QStringLiteral("262144") });
    const QByteArray big = randomBytes(600 * 1024);
    ASSERT_TRUE(writeFile(at(QStringLiteral("big.bin")), big));
    ASSERT_TRUE(writeFile(at(QStringLiteral("small.txt")), "small"));
    StringsOf bigFile({ at(QStringLiteral("big.bin")) });
    StringsOf smallFile({ at(QStringLiteral("small.txt")) });
    StringsOf none({});
    QList<bool> nested;
    QTimer timer;
    timer.setInterval(300);
    // Each tick adds two results, one for an upload and one for a listing, and both use the valid
    // login. A false can therefore only come from the routine already running, not from a bad
    // connection.
    QObject::connect(&timer, &QTimer::timeout, [&] {
        nested << PutFilesToFtp(login, nullptr, &smallFile.list, true, true);
        vcl::StringList names;
        nested << GetFtpList(login, nullptr, &names, false, true);
    });
    timer.start();
    const bool outer = PutFilesToFtp(login, nullptr, &bigFile.list, true, true);
    // Stopped before the checks, so no further tick can start a routine once the window is idle
    // and add a true result.
    timer.stop();
    EXPECT_TRUE(outer);
    EXPECT_EQ(readFile(remote(QStringLiteral("big.bin"))), big);
    // Four results mean at least two ticks. The second tick matters because it shows that the
    // first refusal did not disturb the transfer or clear the busy state.
    ASSERT_GE(nested.size(), 4) << "the timer ran during the transfer";
    EXPECT_FALSE(nested.contains(true)) << "refused while the window is busy";
    EXPECT_FALSE(QFile::exists(remote(QStringLiteral("small.txt"))));
    EXPECT_EQ(findFtpForm(), nullptr) << "the window went with the routine that made it";
    // Idle again, the next routine runs.
    EXPECT_TRUE(PutFilesToFtp(login, nullptr, &smallFile.list, false, false));
    // The same small upload that was refused before now succeeds, so the busy state ended with the
    // outer routine.
    EXPECT_TRUE(QFile::exists(remote(QStringLiteral("small.txt"))));
}

// A full disk (here: the process's file size limit) fails the file with the system's reason
// and leaves no partial file.
TEST_F(FtpPeerTest, FullDiskLeavesNoPartialFile)
{
    // Written before the limit is lowered, because the limit would stop this process from creating
    // the 2 MiB file as well. The server is a separate process started earlier and keeps its own
    // limit.
    ASSERT_TRUE(writeFile(remote(QStringLiteral("big.bin")), randomBytes(2 * 1024 * 1024)));
    struct rlimit old {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    // Puts back both the limit and the signal handler, even after a failed ASSERT. SIGXFSZ would
    // by default end the process when the limit is passed; while it is ignored, the write fails
    // with an ordinary error that the download can report.
    struct Restore {
        rlimit limit;
        void (*handler)(int);
        ~Restore()
        {
            ::setrlimit(RLIMIT_FSIZE, &limit);
            std::signal(SIGXFSZ, handler);
        }
    } restore{ old, std::signal(SIGXFSZ, SIG_IGN) };
    // Copying the old value keeps the hard limit, and only the soft one drops to 256 KiB. An
    // unprivileged process can raise the soft limit again but not a lowered hard one.
    struct rlimit small = old;
    small.rlim_cur = 256 * 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    TftpForm form;
    StringsOf files({ "big.bin" });
    // The result is stored and the limit lifted before the checks run, so the test program's own
    // output is not held to 256 KiB.
    const bool ok = form.GetFiles(login, local.path(), nullptr, &files.list, true, true);
    ::setrlimit(RLIMIT_FSIZE, &old);
    EXPECT_FALSE(ok);
    EXPECT_EQ(form.logLines().filter(QStringLiteral("File too large")).size(), 1) << form.logLines().join('\n').toStdString();
    EXPECT_TRUE(QDir(local.path()).entryList(QDir::Files | QDir::Hidden).isEmpty()) << "no partial file";
    EXPECT_TRUE(QFile::exists(remote(QStringLiteral("big.bin")))) << "kept on the server";
}

TEST_F(FtpPeerTest, RoutinesFromAScriptAndTheListWindow)
{
    vcl::registerComponentClasses();
    initializeIndyUnits();
    // Balances the counted registration. It is declared before the scripter and so destroyed after
    // it, which keeps the classes registered while script objects may still exist.
    struct Units {
        ~Units() { finalizeIndyUnits(); }
    } units;
    ASSERT_TRUE(rtti::Registry::instance().findGlobal(QStringLiteral("PutFilesToFtp")));
    ASSERT_TRUE(writeFile(at(QStringLiteral("s.txt")), "from a script"));
    script::Scripter s;
    ASSERT_TRUE(s.SetLanguage(QStringLiteral("DelphiScript")));
    // The first arg call fills %1 with the local path and the second fills both places of %2 with
    // the port. The folder argument is nil, so upload and listing work in the login folder. Ok
    // ends true only if both routines succeed and the listing is exactly one name with CR LF.
    s.setScriptText(QStringLiteral("var Ok, Names, Files;\n"
                                   "begin\n"
                                   "  Files := TStringList.Create;\n"
                                   "  Files.Add('%1');\n"
                                   "  Names := TStringList.Create;\n"
                                   "  Ok := PutFilesToFtp('127.0.0.1', 'clerk', 's3cret-Pw', %2, True, nil, Files, False, False)\n"
                                   "    and GetFtpList('127.0.0.1', 'clerk', 's3cret-Pw', %2, True, nil, Names, False, False);\n"
                                   "  Ok := Ok and (Names.Text = 's.txt' + #13#10);\n"
                                   "end.")
                        .arg(at(QStringLiteral("s.txt")))
                        .arg(login.port));
    s.Run();
    // The script's global variables can still be read after Run, which is how the result gets back
    // to the test.
    EXPECT_TRUE(s.Evaluate(QStringLiteral("Ok")).toBool());
    EXPECT_EQ(readFile(remote(QStringLiteral("s.txt"))), QByteArray("from a script"));
    EXPECT_EQ(findFtpForm(), nullptr) << "freed after the routine";

    vcl::StringList names;
    // With the last flag set, the listing window outlives the routine, unlike the upload window in
    // the timer test, which disappears although it was shown.
    EXPECT_TRUE(GetFtpList(login, nullptr, &names, false, true));
    TftpForm* open = findFtpForm();
    ASSERT_NE(open, nullptr) << "shown, the list window stays";
    EXPECT_TRUE(open->isShowing());
    // The picture is kept for people to look at; no check depends on whether it could be saved.
    const QString artifacts = qEnvironmentVariable("VELMORA_BINARY_DIR") + QStringLiteral("/artifacts/packages");
    QDir().mkpath(artifacts);
    open->widget()->grab().save(artifacts + QStringLiteral("/ftp_form.png"));
    // The window that stays open has to be freed here, otherwise findFtpForm would still find it
    // in a later test that expects none.
    delete open;
}

// TIdFTP as a form or script drives it: one login, folders, put, list, size, get, delete;
// errors raise with the server's reason.
TEST_F(FtpPeerTest, IdFtpComponentTransfersAndRaisesTheServersReason)
{
    vcl::registerComponentClasses();
    initializeIndyUnits();
    struct Units {
        ~Units() { finalizeIndyUnits(); }
    } units;
    // The folder exists before the script runs because the script only enters it and never creates
    // it.
    ASSERT_TRUE(QDir(root.path()).mkpath(QStringLiteral("in")));
    const QByteArray body = randomBytes(300000);
    ASSERT_TRUE(writeFile(at(QStringLiteral("c.bin")), body));
    script::Scripter s;
    ASSERT_TRUE(s.SetLanguage(QStringLiteral("DelphiScript")));
    // One connection carries the whole sequence, so each step relies on the state left by the one
    // before: the folder change decides where Put stores copy.bin, and List, Size, Get and Delete
    // then find it by its bare name. The download goes to another local name because existing
    // files are not overwritten.
    s.setScriptText(QStringLiteral("var Ftp, Names, Bytes, Dir;\n"
                                   "begin\n"
                                   "  Ftp := TIdFTP.Create(nil);\n"
                                   "  Ftp.Host := '127.0.0.1'; Ftp.Port := %1;\n"
                                   "  Ftp.Username := 'clerk'; Ftp.Password := 's3cret-Pw';\n"
                                   "  Ftp.Connect;\n"
                                   "  Ftp.ChangeDir('in');\n"
                                   "  Ftp.Put('%2', 'copy.bin');\n"
                                   "  Names := TStringList.Create;\n"
                                   "  Ftp.List(Names, '', False);\n"
                                   "  Bytes := Ftp.Size('copy.bin');\n"
                                   "  Dir := Ftp.RetrieveCurrentDir;\n"
                                   "  Ftp.Get('copy.bin', '%3');\n"
                                   "  Ftp.Delete('copy.bin');\n"
                                   "  Ftp.Disconnect;\n"
                                   "  Ftp.Free;\n"
                                   "end.")
                        .arg(login.port)
                        .arg(at(QStringLiteral("c.bin")), at(QStringLiteral("back.bin"))));
    s.Run();
    EXPECT_EQ(s.Evaluate(QStringLiteral("Names.Text")).toString(), QStringLiteral("copy.bin\r\n"));
    EXPECT_EQ(s.Evaluate(QStringLiteral("Bytes")).toInt(), body.size());
    // The current folder comes back relative to the login folder, without a leading slash.
    EXPECT_EQ(s.Evaluate(QStringLiteral("Dir")).toString(), QStringLiteral("in"));
    EXPECT_EQ(readFile(at(QStringLiteral("back.bin"))), body);
    EXPECT_FALSE(QFile::exists(remote(QStringLiteral("in/copy.bin"))));

    // The second half drives the component directly from C++, where each failure arrives as
    // rtti::Error and its message can be inspected.
    TIdFTP ftp;
    ftp.setHost(QStringLiteral("127.0.0.1"));
    ftp.setPort(login.port);
    ftp.setUsername(login.user);
    EXPECT_THROW(ftp.put(at(QStringLiteral("c.bin")), QString()), rtti::Error) << "not connected";
    ftp.setPassword(QStringLiteral("wrong"));
    try {
        ftp.connect();
        ADD_FAILURE() << "a wrong password logs in";
    } catch (const rtti::Error& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("530"))) << e.message().toStdString();
    }
    ftp.setPassword(login.password);
    // The same object connects after a refused login, so a failure must leave it reusable with a
    // corrected password.
    ftp.connect();
    try {
        ftp.changeDir(QStringLiteral("missing"));
        ADD_FAILURE() << "a missing folder is entered";
    } catch (const rtti::Error& e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("550"))) << e.message().toStdString();
    }
    // The failed folder change left the session in the root, where the remote file of the same
    // name lies. The refusal therefore comes from the local file being there already.
    ASSERT_TRUE(writeFile(at(QStringLiteral("mine.bin")), "mine"));
    ASSERT_TRUE(writeFile(remote(QStringLiteral("mine.bin")), "theirs"));
    EXPECT_THROW(ftp.get(QStringLiteral("mine.bin"), at(QStringLiteral("mine.bin"))), rtti::Error);
    EXPECT_EQ(readFile(at(QStringLiteral("mine.bin"))), QByteArray("mine")) << "never overwritten";
}

// Events run during a blocking TIdFTP transfer only while an active TIdAntiFreeze exists;
// then an event can abort the transfer or free the component, and the partial file goes.
TEST_F(FtpPeerTest, IdAntiFreezeLetsAnEventAbortATransfer)
{
    start({ QStringLiteral("--throttle"), QStringLiteral("262144") });
    ASSERT_TRUE(writeFile(remote(QStringLiteral("small.bin")), randomBytes(600000)));
    ASSERT_TRUE(writeFile(remote(QStringLiteral("slow.bin")), randomBytes(2 * 1024 * 1024)));
    TIdFTP ftp;
    ftp.setHost(QStringLiteral("127.0.0.1"));
    ftp.setPort(login.port);
    ftp.setUsername(login.user);
    ftp.setPassword(login.password);
    ftp.connect();

    // No anti-freeze object exists yet, so this timer cannot fire during get and the file arrives
    // whole.
    QTimer::singleShot(100, [&ftp] { ftp.abort(); });
    ftp.get(QStringLiteral("small.bin"), at(QStringLiteral("small.bin")));
    EXPECT_EQ(QFileInfo(at(QStringLiteral("small.bin"))).size(), 600000) << "no events ran without an anti-freeze";
    // Delivers the overdue abort now, while no transfer is running. Left in the queue, it would
    // strike the next get ahead of its own timer and blur what that part proves.
    QCoreApplication::processEvents();

    // From here to the end of the test this object lets events run during transfers; its mere
    // existence is enough, as nothing links it to ftp.
    TIdAntiFreeze antiFreeze;
    antiFreeze.setIdleTimeOut(20);
    QTimer::singleShot(300, [&ftp] { ftp.abort(); });
    QElapsedTimer t;
    t.start();
    try {
        ftp.get(QStringLiteral("slow.bin"), at(QStringLiteral("slow.bin")));
        ADD_FAILURE() << "the transfer was not aborted";
    } catch (const rtti::Error& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Cancelled"));
    }
    EXPECT_LT(t.elapsed(), 4000) << "stopped, not finished";
    // small.bin remains from the first part, so the directory must hold exactly that one file
    // after the abort.
    EXPECT_EQ(QDir(local.path()).entryList(QDir::Files | QDir::Hidden), QStringList{ "small.bin" }) << "no partial file";

    // An event that frees the component (its form closed) stops the transfer as well.
    auto* owned = new TIdFTP;
    owned->setHost(QStringLiteral("127.0.0.1"));
    owned->setPort(login.port);
    owned->setUsername(login.user);
    owned->setPassword(login.password);
    owned->connect();
    QTimer::singleShot(300, [owned] { delete owned; });
    EXPECT_THROW(owned->get(QStringLiteral("slow.bin"), at(QStringLiteral("freed.bin"))), rtti::Error);
    EXPECT_FALSE(QFile::exists(at(QStringLiteral("freed.bin"))));
}

// The designer's palette: the client classes the package backs, on their page while the
// package is loaded, gone with it.
TEST(IndyPalette, PutsItsClientClassesOnTheirPage)
{
    indyGuiApp();
    vcl::registerComponentClasses();
    initializeIndyUnits();
    rtti::Registry& r = rtti::Registry::instance();
    {
        // Entries registered inside this scope are tied to the module vmo_Indy. That link is what
        // lets unregisterModule find and remove them further down.
        rtti::ModuleScope scope(QStringLiteral("vmo_Indy"));
        registerIndyPalette();
    }
    QStringList onPalette;
    for (const vcl::PaletteEntry& e : vcl::ComponentPalette::instance().entries(indyPalettePage()))
        onPalette << e.className;
    // The comparison covers the order too, so adding or moving a palette class means changing this
    // list.
    EXPECT_EQ(onPalette, QStringList({ "TIdFTP", "TIdSMTP", "TIdMessage", "TIdAntiFreeze" }));
    EXPECT_EQ(indyPalettePage(), QStringLiteral("Indy Clients"));
    const rtti::ClassInfo* ftp = r.findClass(QStringLiteral("TIdFTP"));
    ASSERT_NE(ftp, nullptr);
    // Scripts look methods up by name at run time, so a renamed or missing one would otherwise
    // show only when a script runs. Case is ignored in the comparison.
    for (const char* m : { "Connect", "Disconnect", "ChangeDir", "Put", "Get", "List", "Delete", "Size", "Abort" })
        EXPECT_TRUE(r.methodNames(ftp).contains(QLatin1String(m), Qt::CaseInsensitive)) << m;
    // Palette entries and classes are withdrawn by separate calls, and the two checks below cover
    // one each. Because registration is counted, the class disappears only if earlier tests have
    // balanced their own calls.
    vcl::ComponentPalette::instance().unregisterModule(r.moduleId(QStringLiteral("vmo_Indy")));
    finalizeIndyUnits();
    EXPECT_FALSE(vcl::ComponentPalette::instance().pages().contains(indyPalettePage()));
    EXPECT_EQ(r.findClass(QStringLiteral("TIdFTP")), nullptr);
}

// Runs an SMTP server process for each test. The folder box is shared with it: the server's
// certificate is read from there, and accepted messages appear as msg-N.eml, numbered from 1, with
// the envelope beside them in msg-N.env.
class SmtpPeerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        indyGuiApp();
        ASSERT_TRUE(box.isValid());
        start({});
    }
    void start(const QStringList& extra)
    {
        peer.reset();
        peer = std::make_unique<PeerProcess>(QStringLiteral("smtp_peer.py"),
            QStringList { box.path(), QStringLiteral("mailer"), QStringLiteral("m@il-Pw") } + extra);
        ASSERT_GT(peer->port(), 0) << peer->error().toStdString();
        // Set after the start, when the peer's certificate is in the folder, so that clients in
        // this process accept this server by default.
        qputenv("VELMORA_CA_FILE", (box.path() + QStringLiteral("/cert.pem")).toLocal8Bit());
    }
    // The variable belongs to the whole process, so it is removed after each test to keep the
    // setting from reaching others.
    void TearDown() override { qunsetenv("VELMORA_CA_FILE"); }
    // The message as Python's e-mail package reads it: subject, body, attachment name and digest.
    QString parsed(int n)
    {
        // An independent parser reads the message, so an encoding error shared by sender and
        // checker cannot hide. Attachments are printed as name and SHA-256 digest, which makes
        // binary content comparable as text. Error output is appended, so a script failure shows
        // up in the failed check.
        QProcess py;
        py.start(QStringLiteral("/usr/bin/python3"),
                 { QStringLiteral("-c"),
                   QStringLiteral("import sys,email,email.policy,hashlib\n"
                                  "m=email.message_from_binary_file(open(sys.argv[1],'rb'),policy=email.policy.default)\n"
                                  "print(m['subject'])\n"
                                  "for p in m.walk():\n"
                                  "  if p.get_content_maintype()=='multipart': continue\n"
                                  "  if p.get_filename(): print('FILE',p.get_filename(),hashlib.sha256(p.get_payload(decode=True)).hexdigest())\n"
                                  "  else: print('BODY',p.get_content().strip())\n"),
                   box.path() + QStringLiteral("/msg-%1.eml").arg(n) });
        py.waitForFinished(10000);
        return QString::fromUtf8(py.readAllStandardOutput() + py.readAllStandardError());
    }
    QTemporaryDir box;
    std::unique_ptr<PeerProcess> peer;
};

TEST_F(SmtpPeerTest, CyrillicSubjectAndAttachmentArriveIntactOverStartTls)
{
    const QByteArray report = randomBytes(70000);
    // The non-ASCII file name also tests how the attachment's name is encoded, apart from its
    // content.
    const QString attachment = box.path() + QStringLiteral("/отчёт.bin");
    ASSERT_TRUE(writeFile(attachment, report));
    // Collects the messages Send_email would show to the user, so the test neither blocks on a
    // dialog nor loses the reason for a failure. An empty list at the end means that nothing was
    // reported.
    ScriptedPrompter prompter;
    PrompterScope scope(prompter);
    ASSERT_TRUE(Send_email(QStringLiteral("shop@example.org"), QStringLiteral("Отчёт за день"),
                           QStringLiteral("boss@example.org; Bookkeeper <books@example.org>"), QStringLiteral("127.0.0.1"),
                           peer->port(), QStringLiteral("mailer"), QStringLiteral("m@il-Pw"), QStringLiteral("Выручка: 100 грн"),
                           attachment))
        << (prompter.calls().empty() ? std::string() : prompter.calls()[0].text.toStdString());
    // The envelope is compared as a whole: the display name is gone, each recipient has its own
    // RCPT line in the given order, and the session was encrypted.
    const QString env = QString::fromUtf8(readFile(box.path() + QStringLiteral("/msg-1.env")));
    EXPECT_EQ(env, QStringLiteral("FROM shop@example.org\nRCPT boss@example.org\nRCPT books@example.org\nTLS yes\n"));
    const QString got = parsed(1);
    EXPECT_TRUE(got.startsWith(QStringLiteral("Отчёт за день\n"))) << got.toStdString();
    EXPECT_TRUE(got.contains(QStringLiteral("BODY Выручка: 100 грн"))) << got.toStdString();
    EXPECT_TRUE(got.contains(QStringLiteral("FILE отчёт.bin ")
                             + QString::fromLatin1(QCryptographicHash::hash(report, QCryptographicHash::Sha256).toHex())))
        << got.toStdString();

    // A missing attachment is skipped; the message still goes.
    ASSERT_TRUE(Send_email(QStringLiteral("shop@example.org"), QStringLiteral("No file"), QStringLiteral("boss@example.org"),
                           QStringLiteral("127.0.0.1"), peer->port(), QStringLiteral("mailer"), QStringLiteral("m@il-Pw"),
                           QStringLiteral("text"), box.path() + QStringLiteral("/missing.pdf")));
    // The second accepted message has number 2, and the absence of a FILE line shows that no empty
    // part was sent in place of the missing file.
    EXPECT_FALSE(parsed(2).contains(QStringLiteral("FILE")));
    EXPECT_TRUE(prompter.calls().empty());
}

// Send_email runs its transfer off the window's thread: while a slow server takes its time,
// timers fire and windows paint, and the message still goes.
TEST_F(SmtpPeerTest, SendEmailLetsEventsRunWhileTheServerTakesItsTime)
{
    // The server's delay makes the call last long enough for the timer to be observed.
    start({ QStringLiteral("--delay"), QStringLiteral("1.5") });
    ScriptedPrompter prompter;
    PrompterScope scope(prompter);
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(50);
    QElapsedTimer t;
    t.start();
    EXPECT_TRUE(Send_email(QStringLiteral("shop@example.org"), QStringLiteral("Slow"),
        QStringLiteral("boss@example.org"), QStringLiteral("127.0.0.1"), peer->port(),
        QStringLiteral("mailer"), QStringLiteral("m@il-Pw"), QStringLiteral("text"), QString()));
    // The bound lies slightly under the 1.5 s delay to allow for timer tolerance. It shows that
    // Send_email returned only after the server had answered, not as soon as the work was handed
    // over.
    EXPECT_GE(t.elapsed(), 1400);
    // A 50 ms timer could fire about 30 times in 1.5 s. Asking for 10 leaves room for a busy
    // machine and still fails if events were blocked.
    EXPECT_GE(ticks, 10) << "events ran while the message went";
    EXPECT_TRUE(prompter.calls().empty());
    EXPECT_TRUE(QFile::exists(box.path() + QStringLiteral("/msg-1.eml")));
}

// TIdSMTP sends a TIdMessage: the same message Send_email sends, errors raised.
TEST_F(SmtpPeerTest, IdSmtpSendsAnIdMessageWithItsAttachment)
{
    const QByteArray report = randomBytes(20000);
    const QString attachment = box.path() + QStringLiteral("/day.bin");
    ASSERT_TRUE(writeFile(attachment, report));
    TIdMessage msg;
    msg.setFrom(QStringLiteral("shop@example.org"));
    msg.setRecipients(QStringLiteral("boss@example.org"));
    msg.setSubject(QStringLiteral("Касса"));
    // The body is a list of lines, and the parser strips the surrounding white space, so a
    // trailing line break does not affect the comparison.
    msg.body()->add(QStringLiteral("Итого 5"));
    msg.setAttachmentFile(attachment);
    TIdSMTP smtp;
    smtp.setHost(QStringLiteral("127.0.0.1"));
    smtp.setPort(peer->port());
    smtp.setUsername(QStringLiteral("mailer"));
    smtp.setPassword(QStringLiteral("m@il-Pw"));
    smtp.send(&msg);
    const QString got = parsed(1);
    EXPECT_TRUE(got.startsWith(QStringLiteral("Касса\n"))) << got.toStdString();
    EXPECT_TRUE(got.contains(QStringLiteral("BODY Итого 5"))) << got.toStdString();
    EXPECT_TRUE(got.contains(QStringLiteral("FILE day.bin ")
                             + QString::fromLatin1(QCryptographicHash::hash(report, QCryptographicHash::Sha256).toHex())))
        << got.toStdString();

    // The message and the component are reused with only the password changed. The first send
    // produced msg-1, so a second accepted message would have appeared as msg-2.
    smtp.setPassword(QStringLiteral("nope"));
    EXPECT_THROW(smtp.send(&msg), rtti::Error);
    EXPECT_FALSE(QFile::exists(box.path() + QStringLiteral("/msg-2.eml")));
}

TEST_F(SmtpPeerTest, WrongPasswordInjectionAndUntrustedServerFailWithOneMessage)
{
    // Each case breaks one thing and leaves the rest valid: the password, the recipient text or
    // the trust in the server's certificate.
    struct Case {
        const char* what;
        QString recipients;
        QString password;
        bool trusted;
    } cases[] = {
        { "wrong password", QStringLiteral("boss@example.org"), QStringLiteral("nope"), true },
        { "header injection", QStringLiteral("boss@example.org\r\nBcc: all@example.org"), QStringLiteral("m@il-Pw"), true },
        { "unknown authority", QStringLiteral("boss@example.org"), QStringLiteral("m@il-Pw"), false },
    };
    for (const Case& c : cases) {
        QElapsedTimer t;
        t.start();
        // Nothing in the loop sets the variable again, so the untrusted case has to stay last; a
        // case added after it would run without the authority file too.
        if (!c.trusted)
            qunsetenv("VELMORA_CA_FILE");
        // A new prompter for each case keeps the count of messages separate.
        ScriptedPrompter prompter;
        PrompterScope scope(prompter);
        EXPECT_FALSE(Send_email(QStringLiteral("shop@example.org"), QStringLiteral("s"), c.recipients, QStringLiteral("127.0.0.1"),
                                peer->port(), QStringLiteral("mailer"), c.password, QStringLiteral("b"), QString()))
            << c.what;
        // Exactly one message is required, since a silent failure would be as wrong as a repeated
        // report. ASSERT also protects the access to the first entry below.
        ASSERT_EQ(prompter.calls().size(), 1u) << c.what;
        EXPECT_FALSE(prompter.calls()[0].text.contains(c.password)) << c.what;
        EXPECT_LT(t.elapsed(), 10000) << c.what << ": answered, not timed out";
    }
    // The three cases share one server, so the absence of its first message covers them together.
    EXPECT_FALSE(QFile::exists(box.path() + QStringLiteral("/msg-1.eml"))) << "nothing was accepted";
}

} // namespace
} // namespace vmo::indy
