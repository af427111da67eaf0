// Both update protocols against the real update database on a loopback Firebird server:
// the requests each sends (read back from the server's journals), what the engine makes of
// the answers, and what it does when the server misbehaves or is away.

#include "framework/update/sp_sys_protocol.h"
#include "framework/update/ver_info_res.h"
#include "platform/base/clock.h"
#include "platform/base/named_mutex.h"
#include "platform/base/prompter.h"
#include "platform/base/testing/elf_with_section.h"
#include "platform/db/client/transaction.h"
#include "updater/core/get_update_protocol.h"
#include "updater/tests/update_fixture.h"
#include "updater/testsupport/file_server.h"
#include "updater/updateservice/update_service.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vmo::kx;
using namespace vmo::updater;
using namespace vmo::updater::testing;

namespace {

// A missing file reads as empty text. A check that the log does not contain something therefore
// proves little alone and needs a check beside it that the log was written.
QString readText(const QString& file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Fixed values let the tests spell out whole requests. The spaces around the computer name are
// deliberate: one protocol trims them and the other sends them as they are. The two adapter
// addresses are separated by a line break, which both protocols must keep.
MachineIdentity testIdentity()
{
    MachineIdentity m;
    m.computerName = QStringLiteral(" shop-pc ");
    m.adapterAddress = QStringLiteral("52-54-00-12-34-56");
    m.furtherValue = QStringLiteral("Debian GNU/Linux 12");
    m.adapterAddresses = QStringLiteral("52-54-00-12-34-56\n52-54-00-AB-CD-EF");
    m.identifier = QStringLiteral("0123456789ABCDEF0123456789ABCDEF");
    return m;
}

} // namespace

TEST(SpSysCodec, FieldsAndRequestTexts)
{
    const struct {
        const char* text;
        int n;
        const char* field;
    } rows[] = {
        { "|2.0|http://h/a.zip|ABC|New|", 0, "2.0" },
        { "|2.0|http://h/a.zip|ABC|New|", 3, "New" },
        { "|2.0|http://h/a.zip|ABC|New|", 4, "" },   // past the end
        { "2.0|http://h/a.zip|", 0, "http://h/a.zip" }, // without the leading bar the first field is lost
        { "|2.0", 0, "" },                            // no closing bar
        { "", 0, "" },
    };
    for (const auto& r : rows)
        EXPECT_EQ(ExtractWord(QString::fromLatin1(r.text), r.n), QString::fromLatin1(r.field)) << r.text << " " << r.n;
    // The 3000-character cut of each skip.
    const QString longText = u'|' + QString(3500, u'x') + QStringLiteral("|end|");
    // The skip over the first bar keeps 3000 characters of the rest, all of them x, so no bar is
    // left to close the field.
    EXPECT_EQ(ExtractWord(longText, 0), QString()) << "the cut rest has no closing bar";
    // After the first skip 2990 x and "|end|" remain, 2995 characters in all. That is within the
    // cut, so field 1 is still whole.
    EXPECT_EQ(ExtractWord(u'|' + QString(2990, u'x') + QStringLiteral("|end|"), 1), "end");
    // The documented example, and a field holding the separator.
    EXPECT_EQ(joinRequestFields({ "ID", "A", "1.0", "Velmora", "4.0" }), "|ID|A|1.0|Velmora|4.0|");
    // There is no escape for the separator. A value that holds a bar makes the whole request
    // empty, because the server would read the fields after it one place off.
    EXPECT_EQ(joinRequestFields({ "ID", "A|B", "1.0" }), QString());
}

// Gives each test its own database server, temporary folder and file names. The settings and log
// files don't exist yet: a test writes the settings itself before it creates an engine. Engines
// are locals of the tests and so are gone before the server is.
class UpdateDb : public ::testing::Test {
protected:
    void SetUp() override
    {
        isolateEnvironment();
        server = std::make_unique<UpdateServer>();
        ini = dir.filePath("engine.ini");
        log = dir.filePath("engine.log");
    }
    std::unique_ptr<UpdateServer> server;
    QTemporaryDir dir;
    QString ini;
    QString log;
};

// The identifier the server knows a machine by: the first half of HMAC-SHA256 of the machine
// id under our key, as every earlier version sent it (the value is from another HMAC tool).
TEST(MachineIdentityCodec, IdentifierIsTheKeyedDigest)
{
    // The result is 32 upper-case hex digits, that is 16 of the 32 bytes of the digest. Any change
    // to the key, the cut or the letter case would make known machines look new to the server.
    EXPECT_EQ(MachineIdentity::identifierFor("0123456789abcdef0123456789abcdef"),
              QStringLiteral("55520C949CBE95D7399F564DF8436C62"));
}

// The blocks run in order on one engine, one connection and one set of server tables. Each block
// that counts calls empties the journal first, and the answers left by one block are changed by
// the next.
TEST_F(UpdateDb, StdProtocol)
{
    Installation inst;
    const QString root = inst.registerKernel("Velmora");
    Installation::writeAppFile(root + "apps/shop/shop.vlpl", "Shop", "1.0");
    Installation::writeAppFile(root + "lib/kassa.vlapl", "Kassa", "2.0");
    Installation::writeAppFile(root + "apps/notes.txt.vlpl", "Notes|x", "1.0"); // a "|" in the data
    QDir().mkpath(root + "apps/loop");
    QFile::link(root + "apps", root + "apps/loop/back"); // a symlink loop is not followed
    server->writeSettings(ini, "savelog=1\n");

    auto engine = createStdUpdater(ini, log);
    engine->setIdentity(testIdentity());
    const QString id = testIdentity().identifier;

    {
        SCOPED_TRACE("the scan");
        EXPECT_TRUE(engine->SearchFileList());
        QStringList seen;
        for (const TFileItem& i : engine->FileList)
            seen << QStringLiteral("%1 %2 %3 %4 %5").arg(QDir(root).relativeFilePath(i.FileName), i.AppName, i.AppVersion, i.KernelName, i.KernelVersion);
        // The order in which a folder's entries are read isn't fixed, so the list is sorted before
        // the comparison.
        seen.sort();
        EXPECT_EQ(seen, QStringList({ "apps/notes.txt.vlpl Notes|x 1.0 Velmora 4.1.0.7", "apps/shop/shop.vlpl Shop 1.0 Velmora 4.1.0.7",
                                      "lib/kassa.vlapl Kassa 2.0 Velmora 4.1.0.7" }));
    }

    vmo::ScriptedPrompter prompter;
    vmo::PrompterScope scope(prompter);
    {
        SCOPED_TRACE("versions: an update for Shop, none for Kassa");
        // The answer is stored under the exact request text. Its own fields are the version, the
        // address, the digest and the description, in that order.
        server->exec(QStringLiteral("INSERT INTO SP_SYS_ANSWERS (IO, IOTYPE, IOTEXT, TEXTVALUE, IOSTOP) VALUES (0, 4, '|%1|Shop|1.0|Velmora|4.1.0.7|',"
                                    " '|2.0|https://files/shop-2.0.sh|0123456789abcdef0123456789abcdef|Faster receipts|', 0)").arg(id));
        // The version offered equals the installed 2.0, so this answer is no update and the
        // positive result below has to come from Shop.
        server->exec(QStringLiteral("INSERT INTO SP_SYS_ANSWERS (IO, IOTYPE, IOTEXT, TEXTVALUE, IOSTOP) VALUES (0, 4, '|%1|Kassa|2.0|Velmora|4.1.0.7|',"
                                    " '|2.0|https://files/kassa-2.0.sh|0123456789abcdef0123456789abcdef||', 0)").arg(id));
        EXPECT_TRUE(engine->IsUpdatesExists()) << readText(log).toStdString();
        for (const TFileItem& i : engine->FileList) {
            if (i.AppName == "Shop") {
                EXPECT_EQ(i.UrlVer, "2.0");
                EXPECT_EQ(i.UrlFile, "https://files/shop-2.0.sh");
                EXPECT_EQ(i.AppVersionDescription, "Faster receipts");
            } else if (i.AppName == "Notes|x") {
                EXPECT_TRUE(i.UrlFile.isEmpty()) << "never asked: the separator would shift the fields";
            }
        }
        const auto calls = server->rows("SELECT IO, IOTYPE, IOTEXT FROM SP_SYS_CALLS ORDER BY ID");
        std::vector<QString> sorted(calls.begin(), calls.end());
        std::sort(sorted.begin(), sorted.end());
        // The columns are joined with bars, and the request begins with one of its own, hence the
        // double bar after "0|4". Two rows for three files show that the item with the bar in its
        // name sent nothing.
        EXPECT_EQ(sorted, (std::vector<QString> { QStringLiteral("0|4||%1|Kassa|2.0|Velmora|4.1.0.7|").arg(id),
                                                  QStringLiteral("0|4||%1|Shop|1.0|Velmora|4.1.0.7|").arg(id) }));
    }
    {
        SCOPED_TRACE("registration counts only when the server answered");
        server->exec("DELETE FROM SP_SYS_CALLS");
        // No answer is stored for this request yet, so the registration doesn't count. The call
        // still reaches the journal, which is why two calls are expected below and the second is
        // examined.
        EXPECT_FALSE(engine->FBRegComputer());
        server->exec("INSERT INTO SP_SYS_ANSWERS (IO, IOTYPE, TEXTVALUE, IOSTOP) VALUES (1, 1, 'ok', 0)");
        EXPECT_TRUE(engine->FBRegComputer());
        const auto calls = server->rows("SELECT IOTEXT FROM SP_SYS_CALLS ORDER BY ID");
        ASSERT_EQ(calls.size(), 2u);
        EXPECT_EQ(calls[1], QStringLiteral("|shop-pc|52-54-00-12-34-56|Debian GNU/Linux 12|52-54-00-12-34-56\n52-54-00-AB-CD-EF|%1|").arg(id))
            << "each value trimmed";
    }
    {
        SCOPED_TRACE("server messages: information, and a stop after which the check asks nothing more");
        // The earlier answer is removed so that only one row is left for the registration, which
        // the updates below then change step by step.
        server->exec("DELETE FROM SP_SYS_ANSWERS WHERE IO = 1");
        server->exec("INSERT INTO SP_SYS_ANSWERS (IO, IOTYPE, TEXTVALUE, ERRMESSAGE, IOSTOP) VALUES (1, 1, 'ok', 'Licence renewed', 1)");
        // Two dialogs are answered in advance, one for the information and one for the stop. The
        // count of shown dialogs below checks that no other call opens one.
        prompter.answer(vmo::mrOk).answer(vmo::mrOk);
        EXPECT_TRUE(engine->FBRegComputer());
        EXPECT_FALSE(engine->serverStopped());
        // With 1 the message is information and the registration still succeeds. With 2 it is an
        // error: the call fails and the engine remembers the stop.
        server->exec("UPDATE SP_SYS_ANSWERS SET IOSTOP = 2, ERRMESSAGE = 'Licence expired' WHERE IO = 1");
        EXPECT_FALSE(engine->FBRegComputer());
        EXPECT_TRUE(engine->serverStopped());
        // The count is taken after the stop, so an unchanged count proves that the next
        // registration fails without sending a request.
        const QString callsAtStop = server->rows("SELECT COUNT(*) FROM SP_SYS_CALLS")[0];
        EXPECT_FALSE(engine->FBRegComputer());
        EXPECT_EQ(server->rows("SELECT COUNT(*) FROM SP_SYS_CALLS")[0], callsAtStop);
        // Ends the check that was stopped, so the calls below start on a new connection.
        engine->CloseConnection();
        // A stop value other than 0, 1 or 2 counts as a failure. The stored message is still
        // "Licence expired", yet no dialog is shown for it.
        server->exec("UPDATE SP_SYS_ANSWERS SET IOSTOP = 7 WHERE IO = 1");
        EXPECT_FALSE(engine->FBRegComputer());
        // The stop value is back to 0, so here the failure comes from the error raised in the
        // procedure. The engine turns it into a false result and doesn't let it through to the
        // caller.
        server->exec("UPDATE SP_SYS_ANSWERS SET IOSTOP = 0, RAISE_IT = 1 WHERE IO = 1");
        EXPECT_FALSE(engine->FBRegComputer());
        ASSERT_EQ(prompter.calls().size(), 2u);
        EXPECT_EQ(prompter.calls()[0].text, "Licence renewed");
        EXPECT_EQ(prompter.calls()[0].type, vmo::MsgDlgType::mtInformation);
        EXPECT_EQ(prompter.calls()[1].text, "Licence expired");
        EXPECT_EQ(prompter.calls()[1].type, vmo::MsgDlgType::mtError);
        EXPECT_TRUE(readText(log).contains("Licence expired"));
    }
    {
        SCOPED_TRACE("the client user may only execute the procedures");
        // This attachment is separate from the engine's and uses the same restricted user. Both
        // direct writes must be refused by the server's rights, so the test doesn't depend on what
        // the engine chooses to send.
        vmo::db::client::ConnectParams p;
        p.database = server->databaseUrl();
        p.user = server->updUser();
        p.password = server->updPassword();
        auto att = vmo::db::client::Attachment::open(p);
        vmo::db::client::Transaction tra(att);
        tra.start();
        EXPECT_THROW(tra.executeImmediate("DELETE FROM SP_SYS_CALLS"), std::exception);
        EXPECT_THROW(tra.executeImmediate("INSERT INTO SP_SYS_ANSWERS (IO) VALUES (9)"), std::exception);
        tra.rollback();
        att->close();
    }
    {
        SCOPED_TRACE("kernel report");
        server->exec("DELETE FROM SP_SYS_CALLS");
        engine->CheckKernel();
        const auto calls = server->rows("SELECT IO, IOTYPE, IOTEXT FROM SP_SYS_CALLS");
        ASSERT_EQ(calls.size(), 1u);
        // The kernel is named in lower case in this report, whereas the version requests above
        // send "Velmora".
        EXPECT_TRUE(calls[0].startsWith(QStringLiteral("1|3||%1|velmora|4.1.0.7|").arg(id))) << calls[0].toStdString();
        // The last field is checked by length only: 33 characters must follow the known beginning,
        // closing bar included.
        EXPECT_EQ(calls[0].size(), QStringLiteral("1|3||%1|velmora|4.1.0.7|").arg(id).size() + 33);
    }
    {
        SCOPED_TRACE("a wrong password: no connection, one log line, no password in it");
        // An open connection would go on working with the old password. Closing it forces the next
        // check to log in with the settings written below.
        engine->CloseConnection();
        server->writeSettings(ini, "savelog=1\n");
        QString text = readText(ini);
        text.replace(server->updPassword(), "NotThePassword42");
        QFile f(ini);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text.toUtf8());
        // Closing writes the buffered text out, so the engine reads the complete settings.
        f.close();
        // Starts an empty log, so the checks below see only what the failed login wrote.
        QFile::remove(log);
        EXPECT_FALSE(engine->IsUpdatesExists());
        const QString logged = readText(log);
        // The text is matched exactly as the engine writes it, spelling and tab included, and so
        // is the line end checked below. Changing either in the engine breaks this test.
        EXPECT_TRUE(logged.contains("Connetion \t")) << logged.toStdString();
        EXPECT_FALSE(logged.contains("NotThePassword42"));
        EXPECT_TRUE(logged.endsWith("\r\r\n"));
    }
    {
        SCOPED_TRACE("a closed port: no updates, quickly, and no log without savelog");
        QFile::remove(log);
        QFile f(ini);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // These settings have no savelog line, and the old log was removed, so a log file found
        // afterwards could only come from this engine.
        f.write("[Database Setting]\nServer=127.0.0.1\nport=1\nDataBase=x\n");
        f.close();
        auto offline = createStdUpdater(ini, log);
        EXPECT_FALSE(offline->IsUpdatesExists());
        EXPECT_FALSE(QFile::exists(log));
    }
}

// The blocks build on each other through one engine and its file list. Later blocks use positions
// in that list, 2 being Velmora's Shop, so the scan order checked first is a condition for the
// rest.
TEST_F(UpdateDb, UpdaterProtocolAndFullUpdate)
{
    Installation inst;
    // Velmora is registered first, yet the scan below lists Zuvel3 first: the order comes from the
    // engine's own kernel list and not from the registration.
    const QString velmora = inst.registerKernel("Velmora", "velmora");
    const QString zuvel = inst.registerKernel("Zuvel3", "zuvel3");
    Installation::writeAppFile(velmora + "apps/shop/shop.vlap", "Shop", "1.0");
    Installation::writeAppFile(velmora + "apps/shop/shop.vlte", "ShopT", "2.1");
    Installation::writeAppFile(zuvel + "apps/shop/shop.vlap", "Shop", "0.9");
    Installation::writeAppFile(zuvel + "apps/reports/reports.zvl", "Reports", "3.0");
    server->writeSettings(ini);

    FileServer files(true);
    // Lies outside both kernel roots, so the scan doesn't list it. The installer copies it into
    // place.
    const QString newShop = inst.path("new/shop.vlap");
    Installation::writeAppFile(newShop, "Shop", "2.0");
    // The installer puts the new file in place the way an installer should: beside, then renamed.
    const QByteArray installer = QStringLiteral("#!/bin/sh\nset -e\ncp '%1' '%2.new'\nmv -f '%2.new' '%2'\n")
                                     .arg(newShop, velmora + "apps/shop/shop.vlap").toUtf8();
    files.serve("/velmora/shop-2.0.sh", installer);
    // The settings are written again now that the file server's certificate file is known. The
    // engine needs it to accept the https download.
    server->writeSettings(ini, QStringLiteral("CAFile=%1\n").arg(files.caFile()));
    // Only the pair of Shop and Velmora has an update. The Shop under Zuvel3 has the same name but
    // must stay without one, which shows that the kernel takes part in the lookup.
    server->exec(QStringLiteral("INSERT INTO UPD_AVAILABLE VALUES ('Shop', 'Velmora', '%1', '%2', '2.0')")
                     .arg(files.url("/velmora/shop-2.0.sh"), md5Hex(installer).toUpper()));

    auto engine = createUpdaterEngine(ini, log);
    engine->setIdentity(testIdentity());
    {
        SCOPED_TRACE("both kernels, their roots and versions; the wide version text");
        // The list isn't sorted here, because its order is part of the contract: first by kernel,
        // then by the candidate table, with IDs counting up from 0.
        EXPECT_TRUE(engine->SearchFileList());
        QStringList seen;
        for (const TFileItem& i : engine->FileList)
            seen << QStringLiteral("%1 %2 %3 %4 %5").arg(i.ID).arg(QDir(inst.root()).relativeFilePath(i.FileName), i.AppName, i.AppVersion, i.KernelName);
        EXPECT_EQ(seen, QStringList({ "0 zuvel3/apps/shop/shop.vlap Shop 0.9 Zuvel3", "1 zuvel3/apps/reports/reports.zvl Reports 3.0 Zuvel3",
                                      "2 velmora/apps/shop/shop.vlap Shop 1.0 Velmora", "3 velmora/apps/shop/shop.vlte ShopT 2.1 Velmora" }));
    }
    {
        SCOPED_TRACE("SP_GETUPDATE per item; no row is no update but still an answer");
        EXPECT_TRUE(engine->IsUpdatesExists());
        const auto calls = server->rows("SELECT COMPID, APPNAME, APPVER, KERNELNAME, KERNELVER FROM UPD_CALLS ORDER BY ID");
        ASSERT_EQ(calls.size(), 4u);
        EXPECT_EQ(calls[0], testIdentity().identifier + "|Shop|0.9|Zuvel3|4.1.0.7");
        EXPECT_EQ(calls[2], testIdentity().identifier + "|Shop|1.0|Velmora|4.1.0.7");
        // True means that the server answered, not that there is an update. Reports has no row, so
        // its address stays empty.
        EXPECT_TRUE(engine->FBGetVersion(1));
        EXPECT_TRUE(engine->FileList[1].UrlFile.isEmpty());
        EXPECT_EQ(engine->FileList[2].UrlVer, "2.0");
    }
    {
        SCOPED_TRACE("registration: untrimmed values, addresses one per line");
        // The spaces around the computer name arrive in the table, unlike in the other protocol,
        // which trims them.
        EXPECT_TRUE(engine->FBRegComputer());
        const auto rows = server->rows("SELECT COMPNAME, COMPMAC, COMPPF, COMPMACS, COMPID FROM USERLOG");
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0], " shop-pc |52-54-00-12-34-56|Debian GNU/Linux 12|52-54-00-12-34-56\n52-54-00-AB-CD-EF|" + testIdentity().identifier);
    }
    {
        SCOPED_TRACE("a lost connection is made again once");
        // The owner ends the client's attachment, as a server restart or an administrator would.
        server->exec("DELETE FROM MON$ATTACHMENTS WHERE MON$USER = 'VMO_UPD'");
        // The log's length is remembered so that only the text added by the lost connection is
        // searched.
        const qsizetype logged = readText(log).size();
        EXPECT_TRUE(engine->FBRegComputer());
        // One row is from the block above and one from this call. The attempt on the lost
        // connection left no row, and the repeat added exactly one.
        EXPECT_EQ(server->rows("SELECT COUNT(*) FROM USERLOG")[0], "2");
        EXPECT_TRUE(readText(log).mid(logged).contains("shutdown", Qt::CaseInsensitive)) << readText(log).mid(logged).toStdString();
    }
    {
        SCOPED_TRACE("a full update: download, verified start, the new version read back");
        engine->CloseConnection();
        QTemporaryDir downloads;
        TFileItem& shop = engine->FileList[2];
        // The download folder doesn't exist yet and is created on the way. The file name is taken
        // from the address.
        ASSERT_TRUE(engine->DownloadFile(downloads.path() + "/Download/", shop)) << engine->lastDownloadError().toStdString();
        EXPECT_EQ(shop.Downloadfile, downloads.path() + "/Download/shop-2.0.sh");
        EXPECT_FALSE(engine->RunWizard(newShop, true)) << "only verified downloads run";
        // The installer must have finished when this returns. Otherwise the check on the next line
        // would still read version 1.0 from the file and report the update again.
        ASSERT_TRUE(engine->RunWizard(shop.Downloadfile, true));
        // The files are read again, so Shop is now 2.0, the same as the version offered, and
        // nothing is left to update.
        EXPECT_FALSE(engine->IsUpdatesExists());
        EXPECT_EQ(engine->FileList[2].AppVersion, "2.0");
        engine->CloseConnection();

        SCOPED_TRACE("a file changed after its check is not started");
        // The item is taken from the list again, because the check above has refreshed the list
        // and the earlier reference shouldn't be relied on.
        TFileItem& again = engine->FileList[2];
        ASSERT_TRUE(engine->DownloadFile(downloads.path() + "/Download/", again));
        QFile f(again.Downloadfile);
        ASSERT_TRUE(f.open(QIODevice::Append));
        // One more line is enough to change the digest. The file passed its check when it was
        // downloaded, so the refusal below shows that it is checked again right before the start.
        f.write("touch /tmp/owned\n");
        f.close();
        EXPECT_FALSE(engine->RunWizard(again.Downloadfile, true));
    }
    {
        SCOPED_TRACE("the log is written without any setting");
        // The settings of this test have no savelog line. The text comes from the starts refused
        // above.
        EXPECT_TRUE(readText(log).contains("not started"));
    }
}

// With true the call takes the mutex if it is free, and with false it only looks. The result is
// true when another holder exists. Destroying the first engine releases the mutex, and the last
// line also shows that the earlier looks by the second engine and the probe didn't take it.
TEST(UpdaterLock, OneHolderAtATime)
{
    isolateEnvironment();
    Installation inst;
    QTemporaryDir dir;
    auto first = createUpdaterEngine(dir.filePath("a.ini"), dir.filePath("a.log"));
    auto second = createUpdaterEngine(dir.filePath("a.ini"), dir.filePath("a.log"));
    EXPECT_FALSE(first->isRunnig(true));
    EXPECT_TRUE(second->isRunnig(false));
    vmo::NamedMutex probe(QString::fromLatin1(UpdaterMutexName));
    EXPECT_TRUE(probe.isRunnig(false));
    first.reset();
    EXPECT_FALSE(second->isRunnig(false));
}

// TVerInfoRes: each way a file can lack version information raises its own error; a good
// one gives its versions, strings, target system text and flags.
TEST(VerInfoRes, ErrorsVersionsSystemAndFlags)
{
    QTemporaryDir dir;
    // Returns the path, and the file is closed by then, so the reader sees all bytes. EXPECT is
    // used because ASSERT can't be used in a function that returns a value.
    const auto write = [&](const QString& name, const QByteArray& bytes) {
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return dir.filePath(name);
    };
    vmo::FixedFileInfo fixed;
    fixed.signature = vmo::FixedFileInfo::Signature;
    // Each 32-bit value holds two parts of the version, the higher one in the upper 16 bits.
    // 0x40000 is 4.0 and 239 is 0.239, together 4.0.0.239. For the product 0x20001 is 2.1, and the
    // zero half after it is left out of the text.
    fixed.fileVersionMS = 0x40000;
    fixed.fileVersionLS = 239;
    fixed.productVersionMS = 0x20001;
    fixed.productVersionLS = 0;
    fixed.fileOS = 0x40004;
    // A flag is reported only if it is both in the mask and set. Private build is in the mask but
    // not set, and special build is set but not in the mask, so only the other two remain.
    fixed.fileFlagsMask = vmo::VS_FF_PRERELEASE | vmo::VS_FF_DEBUG | vmo::VS_FF_PRIVATEBUILD;
    fixed.fileFlags
        = vmo::VS_FF_DEBUG | vmo::VS_FF_PRERELEASE | vmo::VS_FF_SPECIALBUILD; // special is not valid
    const QByteArray good = vmo::VersionInfo::buildSection(fixed,
        { { { 0x0422, 1251 },
            { { "ProductName", "Каса" }, { "FileVersion", "4.0.0.239" }, { "Build", "nightly" } } } });
    // Differs from the good block only in the signature, so the error in the last row below can
    // have no other cause.
    vmo::FixedFileInfo noSignature = fixed;
    noSignature.signature = 0;

    // A shell script isn't an ELF file and counts as having no version information. The damaged
    // file is cut to 40 bytes, inside the ELF header, and gives a different error. The last row
    // includes a translation so that it passes the language check and fails on the fixed part.
    const struct {
        const char* what;
        QByteArray file;
        const char* errorClass;
        const char* message;
    } failures[] = {
        { "no version information", "#!/bin/sh\n", "ENoVerInfoError", "No Version Info Available." },
        { "damaged", vmo::testing::elfWithSection(good).left(40), "EVerInfoError",
            "Cannot obtain version info." },
        { "no translation", vmo::testing::elfWithSection(vmo::VersionInfo::buildSection(fixed, {})),
            "EVerInfoError", "No language info." },
        { "no fixed part",
            vmo::testing::elfWithSection(
                vmo::VersionInfo::buildSection(noSignature, { { { 0x0409, 1252 }, {} } })),
            "eNoFixeVerInfo", "No fixed file info" },
    };
    for (const auto& f : failures) {
        SCOPED_TRACE(f.what);
        try {
            // The constructor does the reading and raises the error. The same file name is
            // overwritten by each row.
            TVerInfoRes info(write(QStringLiteral("bad"), f.file));
            ADD_FAILURE() << "no error raised";
        } catch (const vmo::rtti::Error& e) {
            EXPECT_EQ(e.className(), QString::fromLatin1(f.errorClass));
            EXPECT_EQ(e.message(), QString::fromLatin1(f.message));
        }
    }

    const TVerInfoRes info(write(QStringLiteral("good"), vmo::testing::elfWithSection(good)));
    EXPECT_EQ(info.GetFileVersion(), "4.0.0.239");
    EXPECT_EQ(info.GetProductVersion(), "2.1");
    EXPECT_EQ(info.GetProductName(), "Каса");
    EXPECT_EQ(info.GetPreDefKeyString(TVerInfoType::viFileVersion), "4.0.0.239");
    // A known key that the file doesn't hold gives empty text and not an error.
    EXPECT_EQ(info.GetPreDefKeyString(TVerInfoType::viCompanyName), "");
    EXPECT_EQ(info.GetUserDefKeyString("Build"), "nightly");
    EXPECT_EQ(info.GetFileOS(), "Designed for Win32 API, running on Windows/NT");
    EXPECT_EQ(info.FileFlags(), QStringList({ "Pre-release", "Debug" }))
        << "set and valid, in the fixed order";
    // All six flag bits are set and valid, but only four have a text. Debug comes last although
    // its bit is the lowest, so the order is that of the texts and not of the bits.
    EXPECT_EQ(TVerInfoRes::fileFlagsText(0x3F, 0x3F),
        QStringList({ "Pre-release", "Private build", "Special build", "Debug" }));

    // The value is looked up as a whole and not bit by bit. 0x40000 and 4 each have a text, and so
    // does their sum 0x40004 above, but 0x40001 is "Unknown".
    const struct {
        uint32_t os;
        const char* text;
    } systems[] = {
        { 1, "Designed for 16-bit Windows" },
        { 4, "Designed for 32-bit Windows" },
        { 0x10000, "Designed for MS-DOS" },
        { 0x30003, "Designed for 32-bit PM, running on 32-bit OS/2" },
        { 0x40000, "Designed for Windows NT" },
        { 0, "Unknown" },
        { 0x40001, "Unknown" },
    };
    for (const auto& s : systems)
        EXPECT_EQ(TVerInfoRes::fileOSText(s.os), QString::fromLatin1(s.text)) << s.os;
    // The engine reads the same and lists a program without any as "none".
    EXPECT_EQ(TVelmoraUpdater::GetExeAttributes(dir.filePath("good"), "version"), "2.1");
    // "bad" still holds the file of the last failure row, the one without a signature. The engine
    // turns that error into "none" so that a scan can go on.
    EXPECT_EQ(TVelmoraUpdater::GetExeAttributes(dir.filePath("bad"), "productname"), "none");
}

// A server that takes the connection and then says nothing (its processes stopped): each
// wait is bounded by the settings, and one check waits for such a server once, not once per
// file. The next check tries again.
TEST_F(UpdateDb, AServerThatStopsAnsweringCostsOneBoundedWaitPerCheck)
{
    Installation inst;
    const QString root = inst.registerKernel("Velmora");
    // Several files are needed to tell one wait per check from one wait per file.
    for (int i = 0; i < 4; ++i)
        Installation::writeAppFile(
            root + QStringLiteral("apps/app%1.vlpl").arg(i), QStringLiteral("App%1").arg(i), "1.0");
    server->writeSettings(ini, "savelog=1\nConnectTimeout=1000\nQueryTimeout=1000\n");
    server->exec("INSERT INTO SP_SYS_ANSWERS (IO, IOTYPE, TEXTVALUE, IOSTOP) VALUES (1, 1, 'ok', 0)");
    auto engine = createStdUpdater(ini, log);
    // Resumes the server even when an ASSERT leaves the test early. It is declared after the
    // engine and so runs before the engine is destroyed, and before the fixture takes the server
    // down. It also runs after a normal end, so resuming a running server must do no harm.
    struct Resume {
        UpdateServer& server;
        ~Resume() { server.resume(); }
    } resume { *server };
    // The log grows through the whole test, so these counts are totals: the time-out line is
    // expected once after the second block and twice after the last.
    const auto lines = [&](const char* text) { return readText(log).count(QString::fromLatin1(text)); };
    QElapsedTimer t;
    {
        SCOPED_TRACE("stopped before the connection: the attachment gives up after the connect time-out");
        server->pause();
        t.start();
        EXPECT_FALSE(engine->IsUpdatesExists());
        EXPECT_FALSE(engine->FBRegComputer());
        EXPECT_LT(t.elapsed(), 10000);
        // Two calls were made but only one failed connection is logged, so the second call gave up
        // without trying again.
        EXPECT_EQ(lines("Connetion \t"), 1) << readText(log).toStdString();
        // Closing ends the failed check. Without it the engine would go on refusing, and the next
        // block couldn't connect.
        engine->CloseConnection();
        server->resume();
    }
    {
        SCOPED_TRACE("stopped while connected: the statement gives up after the query time-out");
        // The connection has to exist before the server is paused, or the connect time-out would
        // be tested again instead of the query time-out.
        ASSERT_TRUE(engine->FbIsConnected()) << readText(log).toStdString();
        server->pause();
        t.start();
        EXPECT_FALSE(engine->FBRegComputer());
        // The registration above has used up the one wait, so this must fail at once. The single
        // time-out line checked below proves it.
        EXPECT_FALSE(engine->IsUpdatesExists());
        EXPECT_LT(t.elapsed(), 10000);
        EXPECT_EQ(lines("did not answer within 1000 ms"), 1) << readText(log).toStdString();
        engine->CloseConnection();
        server->resume();
    }
    {
        SCOPED_TRACE("the next check connects again");
        EXPECT_TRUE(engine->FBRegComputer()) << readText(log).toStdString();
        engine->CloseConnection();
    }
    {
        SCOPED_TRACE("the update service's check on the updaters' protocol, stopped while connected");
        // The updaters' protocol looks for other file names than the .vlpl files above, so without
        // this file the service would have nothing to ask about.
        Installation::writeAppFile(root + "apps/shop/shop.vlap", "Shop", "1.0");
        // The service gets a fake clock, while the time limit below is measured in real time,
        // since the wait for the server is real.
        vmo::FakeClock clock;
        Tsrvupd service(createUpdaterEngine(ini, log), clock, Tsrvupd::Hooks {});
        ASSERT_TRUE(service.engine()->FbIsConnected());
        server->pause();
        t.start();
        service.check();
        EXPECT_LT(t.elapsed(), 10000) << "the service's stop waits for a check";
        EXPECT_EQ(lines("did not answer within 1000 ms"), 2) << readText(log).toStdString();
        // For the service a server that doesn't answer ends the check as one without updates, and
        // no error leaves check().
        EXPECT_TRUE(readText(log).contains("Updates not found"));
        server->resume();
    }
}
