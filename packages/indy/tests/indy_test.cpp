// vmo_Indy against real peers on loopback: pyftpdlib for the FTP routines (upload, download,
// listing, delete, a refused login, a wrong folder, a dropped transfer, names that would leave
// the download folder) and aiosmtpd with STARTTLS and AUTH LOGIN for Send_email.

#include "packages/indy/ftp_form.h"
#include "packages/indy/indy_routines.h"
#include "packages/indy/smtp_mail.h"
#include "packages/indy/speed_line.h"
#include "packages/indy/tests/peer_process.h"

#include "platform/base/prompter.h"
#include "platform/rtti/registry.h"
#include "platform/script/scripter.h"
#include "platform/vcl/application.h"
#include "platform/vcl/binding_types.h"
#include "platform/vcl/stdctrls.h"
#include "platform/vcl/strings.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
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

QApplication* indyGuiApp()
{
    static int argc = 1;
    static char name[] = "packages_tests";
    static char* argv[] = { name, nullptr };
    if (!QCoreApplication::instance())
        new QApplication(argc, argv);
    return qobject_cast<QApplication*>(QCoreApplication::instance());
}

QByteArray randomBytes(int size)
{
    QByteArray b(size, Qt::Uninitialized);
    auto* gen = QRandomGenerator::global();
    for (int i = 0; i < size; ++i)
        b[i] = char(gen->generate() & 0xff);
    return b;
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

struct StringsOf {
    explicit StringsOf(const QStringList& items)
    {
        for (const QString& s : items)
            list.add(s);
    }
    vcl::StringList list;
};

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
    EXPECT_EQ(parseRecipients(QStringLiteral("a@x; b@x, \"Doe, J\" <c@x>")), (QStringList{ "a@x", "b@x", "c@x" }));
    for (const char* bad : { "a@x\r\nBcc: evil@y", "a@x>, <evil@y", "", " ; ", "no-at-sign" })
        EXPECT_THROW(parseRecipients(QString::fromUtf8(bad)), MailError) << bad;
    EXPECT_THROW(encodeHeaderText(QStringLiteral("Hi\r\nBcc: evil@y")), MailError);
    EXPECT_EQ(encodeHeaderText(QStringLiteral("Plain")), QByteArray("Plain"));
    EXPECT_EQ(encodeHeaderText(QStringLiteral("Отчёт")), QByteArray("=?windows-1251?B?") + QByteArray("\xce\xf2\xf7\xb8\xf2").toBase64() + "?=");
}

class FtpPeerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        indyGuiApp();
        ASSERT_TRUE(root.isValid() && local.isValid());
        start({});
    }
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

    QTemporaryDir root, local;
    std::unique_ptr<PeerProcess> peer;
    FtpLogin login;
};

TEST_F(FtpPeerTest, UploadListDownloadDeleteKeepBytesAndNeverLogThePassword)
{
    ASSERT_TRUE(QDir(root.path()).mkpath(QStringLiteral("in/day")));
    const QByteArray big = randomBytes(3 * 1024 * 1024 + 17);
    ASSERT_TRUE(writeFile(at(QStringLiteral("data.bin")), big));
    ASSERT_TRUE(writeFile(at(QStringLiteral("a b.txt")), "line\r\n"));

    TftpForm form;
    StringsOf dirs({ "in", "day" });
    StringsOf up({ at(QStringLiteral("data.bin")), at(QStringLiteral("a b.txt")) });
    ASSERT_TRUE(form.PutFiles(login, &dirs.list, &up.list, true)) << form.logLines().join('\n').toStdString();
    EXPECT_EQ(readFile(remote(QStringLiteral("in/day/data.bin"))), big) << "binary mode, nothing cut";
    EXPECT_EQ(form.logLines().filter(QStringLiteral("Готово!")).size(), 2);
    EXPECT_TRUE(form.logLines().contains(QStringLiteral("Соединение установлено...")));
    EXPECT_FALSE(form.logLines().filter(QStringLiteral(" >>")).isEmpty()) << "server replies are logged";

    vcl::StringList names, details;
    ASSERT_TRUE(form.GetFileList(login, &dirs.list, &names, false));
    QStringList got;
    for (int i = 0; i < names.count(); ++i)
        got << names.get(i);
    got.sort();
    EXPECT_EQ(got, (QStringList{ "a b.txt", "data.bin" }));
    ASSERT_TRUE(form.GetFileList(login, &dirs.list, &details, true));
    ASSERT_EQ(details.count(), 2);
    EXPECT_TRUE(details.get(0).contains(QStringLiteral(" 1 ")) || details.get(0).startsWith(u'-')) << details.get(0).toStdString();

    QDir(local.path()).mkdir(QStringLiteral("got"));
    StringsOf down({ "data.bin" });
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
    FtpLogin wrong = login;
    wrong.password = QStringLiteral("not-it");
    StringsOf none({});
    EXPECT_FALSE(form.GetFileList(wrong, nullptr, &none.list, false));
    const QStringList failed = form.logLines().filter(QStringLiteral("Ошибка соединения с сервером "));
    ASSERT_EQ(failed.size(), 1) << form.logLines().join('\n').toStdString();
    EXPECT_TRUE(failed[0].contains(QStringLiteral("530"))) << failed[0].toStdString();

    // A wrong folder stops the files, and the folders after it are still walked.
    ASSERT_TRUE(QDir(root.path()).mkpath(QStringLiteral("good/sub")));
    ASSERT_TRUE(writeFile(at(QStringLiteral("x.txt")), "x"));
    TftpForm second;
    StringsOf dirs({ "good", "missing", "sub" });
    StringsOf files({ at(QStringLiteral("x.txt")) });
    EXPECT_FALSE(second.PutFiles(login, &dirs.list, &files.list, true));
    EXPECT_EQ(second.logLines().filter(QRegularExpression(QStringLiteral("^Ошибка 5\\d\\d"))).size(), 1)
        << second.logLines().join('\n').toStdString();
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
    StringsOf files({ "one.txt", "../escape.txt", "two.txt" });
    EXPECT_FALSE(form.GetFiles(login, local.path(), nullptr, &files.list, true, true));
    EXPECT_EQ(readFile(at(QStringLiteral("one.txt"))), QByteArray("mine"));
    EXPECT_EQ(readFile(at(QStringLiteral("two.txt"))), QByteArray("server two"));
    EXPECT_TRUE(QFile::exists(remote(QStringLiteral("one.txt")))) << "not downloaded, so not deleted";
    EXPECT_FALSE(QFile::exists(remote(QStringLiteral("two.txt"))));
    EXPECT_EQ(form.logLines().filter(QStringLiteral("Ошибка при скачивании файла ")).size(), 2);
    EXPECT_EQ(QDir(local.path()).entryList(QDir::Files | QDir::Hidden).size(), 2) << "no partial files";

    // A name carrying a second command is never sent.
    TftpForm del;
    ASSERT_TRUE(writeFile(remote(QStringLiteral("keep.txt")), "k"));
    StringsOf evil({ "nothing\r\nDELE keep.txt" });
    EXPECT_FALSE(del.DelFiles(login, nullptr, &evil.list, true));
    EXPECT_TRUE(QFile::exists(remote(QStringLiteral("keep.txt"))));
}

TEST_F(FtpPeerTest, DroppedTransferLeavesNoPartialFile)
{
    start({ QStringLiteral("--die-after"), QStringLiteral("200000") });
    ASSERT_TRUE(writeFile(remote(QStringLiteral("big.bin")), randomBytes(4 * 1024 * 1024)));
    TftpForm form;
    StringsOf files({ "big.bin" });
    EXPECT_FALSE(form.GetFiles(login, local.path(), nullptr, &files.list, true, true));
    EXPECT_EQ(form.logLines().filter(QStringLiteral("Ошибка при скачивании файла ")).size(), 1)
        << form.logLines().join('\n').toStdString();
    EXPECT_TRUE(QDir(local.path()).entryList(QDir::Files | QDir::Hidden).isEmpty()) << "no partial file";
    EXPECT_TRUE(QFile::exists(remote(QStringLiteral("big.bin"))));
}

// ftps:// asks for TLS (AUTH TLS), with the server's certificate verified.
TEST_F(FtpPeerTest, FtpsHostUsesVerifiedTls)
{
    QTemporaryDir certs;
    start({ QStringLiteral("--tls"), certs.path() });
    ASSERT_TRUE(writeFile(at(QStringLiteral("t.txt")), "over tls"));
    FtpLogin tls = login;
    tls.host = QStringLiteral("ftps://127.0.0.1");
    StringsOf files({ at(QStringLiteral("t.txt")) });
    {
        TftpForm form;
        EXPECT_FALSE(form.PutFiles(tls, nullptr, &files.list, true)) << "an unknown authority is refused";
        EXPECT_EQ(form.logLines().filter(QStringLiteral("certificate")).size(), 1) << form.logLines().join('\n').toStdString();
    }
    // The login itself goes over the verified connection; pyftpdlib's TLS data channel
    // refuses libcurl's (curl's own tool fails there the same way), so no transfer here.
    qputenv("VELMORA_CA_FILE", (certs.path() + QStringLiteral("/cert.pem")).toLocal8Bit());
    vcl::StringList names;
    TftpForm form;
    form.GetFileList(tls, nullptr, &names, false);
    qunsetenv("VELMORA_CA_FILE");
    EXPECT_TRUE(form.logLines().contains(QStringLiteral(" >>234 AUTH SSL successful."))) << form.logLines().join('\n').toStdString();
    EXPECT_TRUE(form.logLines().contains(QStringLiteral("Соединение установлено...")));
    TftpForm plain;
    EXPECT_FALSE(plain.PutFiles(login, nullptr, &files.list, true)) << "the server takes no login in the clear";
}

// Closing the window stops the transfer under way and removes its partial file.
TEST_F(FtpPeerTest, ClosingTheWindowCancelsTheTransfer)
{
    start({ QStringLiteral("--throttle"), QStringLiteral("262144") });
    ASSERT_TRUE(writeFile(remote(QStringLiteral("slow.bin")), randomBytes(2 * 1024 * 1024)));
    TftpForm form;
    form.show();
    QTimer::singleShot(300, [&form] { form.close(); });
    StringsOf files({ "slow.bin" });
    QElapsedTimer t;
    t.start();
    EXPECT_FALSE(form.GetFiles(login, local.path(), nullptr, &files.list, true, true));
    EXPECT_LT(t.elapsed(), 4000) << "stopped, not finished";
    EXPECT_EQ(form.logLines().filter(QStringLiteral("Ошибка при скачивании файла Cancelled")).size(), 1)
        << form.logLines().join('\n').toStdString();
    EXPECT_TRUE(QDir(local.path()).entryList(QDir::Files | QDir::Hidden).isEmpty()) << "no partial file";
    EXPECT_TRUE(QFile::exists(remote(QStringLiteral("slow.bin"))));
}

// A full disk (here: the process's file size limit) fails the file with the system's reason
// and leaves no partial file.
TEST_F(FtpPeerTest, FullDiskLeavesNoPartialFile)
{
    ASSERT_TRUE(writeFile(remote(QStringLiteral("big.bin")), randomBytes(2 * 1024 * 1024)));
    struct rlimit old {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    struct Restore {
        rlimit limit;
        void (*handler)(int);
        ~Restore()
        {
            ::setrlimit(RLIMIT_FSIZE, &limit);
            std::signal(SIGXFSZ, handler);
        }
    } restore{ old, std::signal(SIGXFSZ, SIG_IGN) };
    struct rlimit small = old;
    small.rlim_cur = 256 * 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    TftpForm form;
    StringsOf files({ "big.bin" });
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
    struct Units {
        ~Units() { finalizeIndyUnits(); }
    } units;
    ASSERT_TRUE(rtti::Registry::instance().findGlobal(QStringLiteral("PutFilesToFtp")));
    ASSERT_TRUE(writeFile(at(QStringLiteral("s.txt")), "from a script"));
    script::Scripter s;
    ASSERT_TRUE(s.SetLanguage(QStringLiteral("DelphiScript")));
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
    EXPECT_TRUE(s.Evaluate(QStringLiteral("Ok")).toBool());
    EXPECT_EQ(readFile(remote(QStringLiteral("s.txt"))), QByteArray("from a script"));
    EXPECT_EQ(findFtpForm(), nullptr) << "freed after the routine";

    vcl::StringList names;
    EXPECT_TRUE(GetFtpList(login, nullptr, &names, false, true));
    TftpForm* open = findFtpForm();
    ASSERT_NE(open, nullptr) << "shown, the list window stays";
    EXPECT_TRUE(open->isShowing());
    const QString artifacts = qEnvironmentVariable("VELMORA_BINARY_DIR") + QStringLiteral("/artifacts/packages");
    QDir().mkpath(artifacts);
    open->widget()->grab().save(artifacts + QStringLiteral("/ftp_form.png"));
    delete open;
}

class SmtpPeerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        indyGuiApp();
        ASSERT_TRUE(box.isValid());
        peer = std::make_unique<PeerProcess>(QStringLiteral("smtp_peer.py"),
                                             QStringList{ box.path(), QStringLiteral("mailer"), QStringLiteral("m@il-Pw") });
        ASSERT_GT(peer->port(), 0) << peer->error().toStdString();
        qputenv("VELMORA_CA_FILE", (box.path() + QStringLiteral("/cert.pem")).toLocal8Bit());
    }
    void TearDown() override { qunsetenv("VELMORA_CA_FILE"); }
    // The message as Python's e-mail package reads it: subject, body, attachment name and digest.
    QString parsed(int n)
    {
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
    const QString attachment = box.path() + QStringLiteral("/отчёт.bin");
    ASSERT_TRUE(writeFile(attachment, report));
    ScriptedPrompter prompter;
    PrompterScope scope(prompter);
    ASSERT_TRUE(Send_email(QStringLiteral("shop@example.org"), QStringLiteral("Отчёт за день"),
                           QStringLiteral("boss@example.org; Bookkeeper <books@example.org>"), QStringLiteral("127.0.0.1"),
                           peer->port(), QStringLiteral("mailer"), QStringLiteral("m@il-Pw"), QStringLiteral("Выручка: 100 грн"),
                           attachment))
        << (prompter.calls().empty() ? std::string() : prompter.calls()[0].text.toStdString());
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
    EXPECT_FALSE(parsed(2).contains(QStringLiteral("FILE")));
    EXPECT_TRUE(prompter.calls().empty());
}

TEST_F(SmtpPeerTest, WrongPasswordInjectionAndUntrustedServerFailWithOneMessage)
{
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
        if (!c.trusted)
            qunsetenv("VELMORA_CA_FILE");
        ScriptedPrompter prompter;
        PrompterScope scope(prompter);
        EXPECT_FALSE(Send_email(QStringLiteral("shop@example.org"), QStringLiteral("s"), c.recipients, QStringLiteral("127.0.0.1"),
                                peer->port(), QStringLiteral("mailer"), c.password, QStringLiteral("b"), QString()))
            << c.what;
        ASSERT_EQ(prompter.calls().size(), 1u) << c.what;
        EXPECT_FALSE(prompter.calls()[0].text.contains(c.password)) << c.what;
        EXPECT_LT(t.elapsed(), 10000) << c.what << ": answered, not timed out";
    }
    EXPECT_FALSE(QFile::exists(box.path() + QStringLiteral("/msg-1.eml"))) << "nothing was accepted";
}

} // namespace
} // namespace vmo::indy
