// The package vmi_fiscalmd as scripts meet it: its classes, constants and variable present
// after loading and gone after unloading, a DelphiScript in the loader selling through the
// component on the printer model and using the log file's lists and streams, and the demo
// shop taking the printer there.
#include "framework/project/item_factory.h"
#include "framework/project/item_kinds.h"
#include "framework/testing/app_file_builder.h"

#include "platform/base/codepage.h"
#include "platform/rtti/registration.h"
#include "platform/rtti/registry.h"
#include "platform/vcl/package_loader.h"
#include "tools/simulators/vsim-fiscal/fiscal_device.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <mutex>

namespace vmo::fiscal {
namespace {

using namespace std::chrono_literals;

// Asks the process-wide registry, so the answer covers whatever earlier tests in the same process
// left registered.
bool known(const char* name) { return rtti::Registry::instance().findGlobal(QString::fromLatin1(name)) != nullptr; }

// Calls a member by name in two steps, as a late-bound caller does: lookup fills ref, then the
// dispatch is called through it. A value without a dispatch and a name that is not found end in
// the same rtti::Error, so a misspelt member fails the test instead of returning an empty Variant.
Variant call(const Variant& obj, const char* name, std::vector<Variant> args = {})
{
    rtti::Dispatch* d = rtti::dispatchOf(obj);
    rtti::MemberRef ref;
    if (!d || !d->lookup(QString::fromLatin1(name), ref))
        throw rtti::Error(QStringLiteral("Unknown identifier: %1").arg(QLatin1String(name)));
    // CallArgs gets a pointer into args and a count, here 0 when no arguments were passed. Taking
    // args by value gives this call its own storage, alive until the call returns.
    rtti::CallArgs a(args.data(), int(args.size()));
    return d->call(ref, a);
}

TEST(FiscalPackage, RegisteredAfterLoadAndGoneAfterUnload)
{
    vcl::TDCPackageLoader loader;
    loader.addTrustedFolder(QStringLiteral(FISCAL_PACKAGE_DIR));
    // Without this check the names found below could be left over from elsewhere and would say
    // nothing about the load.
    ASSERT_FALSE(known("TwDatecsFP3530"));
    // The name is given with .bpl although the file in the folder is vmi_fiscalmd.so, so the
    // checks below also depend on the loader mapping one to the other. The index is kept for
    // unloading.
    const int index = loader.RegisterPackage(QStringLiteral("vmi_fiscalmd.bpl"), true);
    for (const char* name : { "TwDatecsFP3530", "TwLogFile", "cAlertEnabledModeON", "wDatecsFP3530", "llTRACE", "InitFPport",
                              "CloseFPport", "Register" })
        EXPECT_TRUE(known(name)) << name;
    const auto methods = [](const char* cls) {
        return rtti::GetRegisteredClassInfo(rtti::GetClassInfoIndex(QString::fromLatin1(cls))).methods;
    };
    const QStringList printer = methods("TwDatecsFP3530");
    // Pins the order of the two methods, not just their presence. If both were absent this would
    // compare -1 with 0 and still fail.
    EXPECT_EQ(printer.indexOf(QStringLiteral("CompareArticles")), printer.indexOf(QStringLiteral("GetRegistratorDateTime")) + 1);
    for (const char* name : { "Prepare", "Add", "AddFile", "AddStrings", "AddFromStream", "SaveToStream", "LoadFromIniFile" })
        EXPECT_TRUE(methods("TwLogFile").contains(QLatin1String(name))) << name;

    // TwDatecsFP3530.Create(nil) as a script does it; a new component is printer-less.
    const rtti::GlobalEntry* g = rtti::Registry::instance().findGlobal(QStringLiteral("TwDatecsFP3530"));
    ASSERT_TRUE(g && g->kind == rtti::GlobalKind::Class);
    // The cast relies on the kind tested in the line above; info has no type of its own to tell a
    // class entry from a variable entry.
    auto cls = rtti::ClassReference::of(static_cast<const rtti::ClassInfo*>(g->info.get()));
    rtti::MemberRef create;
    ASSERT_TRUE(cls->lookup(QStringLiteral("Create"), create));
    // A single empty Variant plays the part of nil for the owner argument, so Create is called
    // with one argument, not none.
    Variant none[] = { Variant() };
    rtti::CallArgs a(none, 1);
    Variant fp = cls->call(create, a);
    EXPECT_TRUE(call(fp, "Report_X").toBool());
    EXPECT_EQ(call(fp, "GetLastReceiptNo").toInt(), 0);
    const rtti::GlobalEntry* var = rtti::Registry::instance().findGlobal(QStringLiteral("wDatecsFP3530"));
    ASSERT_TRUE(var && var->kind == rtti::GlobalKind::Variable);
    // Creating the component must also have set the package's global variable. The two are
    // compared as object pointers, so an equal but different object would not pass.
    EXPECT_EQ(rtti::VarToObject(static_cast<const rtti::VarInfo*>(var->info.get())->get()), rtti::VarToObject(fp));
    // The component's code comes from the package, so it has to be freed while the package is
    // still loaded.
    call(fp, "Free");

    loader.SetPackageLoaded(index, false);
    for (const char* name : { "TwDatecsFP3530", "TwLogFile", "cAlertEnabledModeON", "wDatecsFP3530", "llTRACE" })
        EXPECT_FALSE(known(name)) << name;
}

// Runs the real loader as a child process against a printer model living in the test process.
// SetUp builds a private installation in a temporary folder and starts the model on a
// pseudo-terminal; a test then writes shop.vlap and shop.ini, calls runLoader, and compares the
// child's output with the state the model ended in. The two processes meet only through that
// folder, the environment and the port.
class FiscalLoader : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // Creates the parent folders as well, which the copy into install/lib further down relies
        // on.
        QDir().mkpath(path(QStringLiteral("install/lib/velmora/packages")));
        QDir().mkpath(path(QStringLiteral("etc")));
        QFile reg(path(QStringLiteral("etc/registry.conf")));
        ASSERT_TRUE(reg.open(QIODevice::WriteOnly));
        // The child finds this file because runLoader points VELMORA_SYSCONFDIR at etc; InstallDir
        // then leads it to the copied package instead of an installation on the machine.
        reg.write(QStringLiteral("[SOFTWARE\\Velmora]\nInstallDir=%1\n").arg(path(QStringLiteral("install"))).toUtf8());
        reg.close();
        ASSERT_TRUE(QFile::copy(QStringLiteral(FISCAL_PACKAGE_DIR "/vmi_fiscalmd.so"),
                                path(QStringLiteral("install/lib/velmora/packages/vmi_fiscalmd.so"))));
        // Where an installation keeps the library the package links.
        ASSERT_TRUE(QFile::copy(QStringLiteral(FPRINTERLIB_FILE), path(QStringLiteral("install/lib/libfprinterlib.so.1"))));
        std::string error;
        // The port name and the dev folder must agree with the rest: the script opens
        // SerialPortNumber 7, and runLoader passes the same folder as VELMORA_DEVDIR.
        peer = sim::PtyPeer::open("COM7", path(QStringLiteral("dev")).toStdString(), &error);
        ASSERT_TRUE(peer) << error;
        device = std::make_unique<vsim::FiscalDevice>(printer, faults, vsim::FiscalTiming {});
        // Set before the runner starts so that no printed line is missed. The lines arrive in the
        // printer's code page and are decoded here, under the same lock printedPaper takes.
        device->setPaperSink([this](const std::vector<std::string>& lines) {
            std::lock_guard<std::mutex> lock(paperMutex);
            for (const std::string& line : lines)
                paper << vmo::decode(QByteArrayView(line.data(), qsizetype(line.size())));
        });
        runner = std::make_unique<sim::Runner>(*peer, *device, faults, sim::RunnerOptions {});
        ASSERT_TRUE(runner->start(&error)) << error;
    }
    void TearDown() override
    {
        // The runner goes first because it was built on references to the peer and the device.
        // Both resets do nothing on null pointers, which matters when SetUp stopped early.
        runner.reset();
        peer.reset();
    }
    // An empty name gives the temporary folder itself, which runLoader uses for the working and
    // runtime directories. Names must be relative: QTemporaryDir answers an absolute one with an
    // empty string.
    QString path(const QString& name) const { return dir.filePath(name); }

    // shop.vlap running the script in its main item, and its side INI listing the package.
    void writeScriptApplication(const QString& script)
    {
        QFile side(path(QStringLiteral("shop.ini")));
        ASSERT_TRUE(side.open(QIODevice::WriteOnly));
        side.write("[Packages]\n0=Fiscal,vmi_fiscalmd.so,1\n");
        side.close();
        vmo::kx::testing::AppFileBuilder app(vmo::kx::ITEMID_MAINFORM, QStringLiteral("Shop"));
        app.root().script(script);
        // A failed ASSERT leaves only this helper, not the test that called it; the test goes on
        // and fails again at its own checks.
        ASSERT_EQ(app.write(path(QStringLiteral("shop.vlap"))), S_OK);
    }

    // The loader offscreen on an application in the private folder, with the private
    // configuration, printer port and installation; bounded by 30 s.
    void runLoader(const QString& application, QString& out, QString& err, const QStringList& extraEnv = {})
    {
        // Starts from the caller's environment so the child still finds its system libraries, then
        // overrides the variables that would lead it to the user's own files.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("VELMORA_SYSCONFDIR"), path(QStringLiteral("etc")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), path(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), path(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_STATE_HOME"), path(QStringLiteral("state")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), path(QString()));
        env.insert(QStringLiteral("VELMORA_DEVDIR"), path(QStringLiteral("dev")));
        env.insert(QStringLiteral("VELMORA_DEBUG_PRINT"), QStringLiteral("1"));
        // Splits at the first equals sign only, so "A=b=c" sets A to "b=c". Coming after the fixed
        // settings, an extra entry replaces one of the same name.
        for (const QString& kv : extraEnv)
            env.insert(kv.section(u'=', 0, 0), kv.section(u'=', 1));
        env.remove(QStringLiteral("DISPLAY"));
        QProcess p;
        p.setProcessEnvironment(env);
        // Lets callers pass a bare "shop.vlap": the child resolves it against this folder.
        p.setWorkingDirectory(path(QString()));
        p.start(QStringLiteral(VELMORA_LOADER), { application });
        ASSERT_TRUE(p.waitForStarted(5000));
        if (!p.waitForFinished(30000)) {
            // After the kill the process is waited for, so that p is not destroyed while the child
            // still runs. FAIL then returns with out and err untouched.
            p.kill();
            p.waitForFinished(5000);
            FAIL() << "the loader did not end within 30 s";
        }
        out = QString::fromUtf8(p.readAllStandardOutput());
        err = QString::fromUtf8(p.readAllStandardError());
        // Checked besides the exit code because QProcess gives a meaningful code only after a
        // normal exit.
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << err.toStdString();
        EXPECT_EQ(p.exitCode(), 0) << err.toStdString();
    }
    QStringList printedPaper()
    {
        std::lock_guard<std::mutex> lock(paperMutex);
        return paper;
    }

    // Members are destroyed in reverse order. The folder comes first so that it outlives
    // everything using it, and printer and faults stand before the device and runner that refer to
    // them.
    QTemporaryDir dir;
    std::mutex paperMutex;
    QStringList paper;
    vsim::FiscalPrinter printer;
    sim::FaultPlan faults;
    std::unique_ptr<vsim::FiscalDevice> device;
    std::unique_ptr<sim::PtyPeer> peer;
    std::unique_ptr<sim::Runner> runner;
};

TEST_F(FiscalLoader, ADelphiScriptSellsThroughTheComponent)
{
    // KeepOpened holds one connection for the whole receipt. The third sale has three decimals in
    // its price, 2.255, and must be refused without disturbing the open receipt. Close at the end
    // lets the loader finish before runLoader's time limit.
    writeScriptApplication(QStringLiteral(
        "var FP: TwDatecsFP3530;\n"
        "begin\n"
        "  FP := TwDatecsFP3530.Create(nil);\n"
        "  if wDatecsFP3530 = FP then Debug.Print('current');\n"
        "  FP.Enabled := True;\n"
        "  FP.SerialPortNumber := 7;\n"
        "  FP.BaudRate := 19200;\n"
        "  FP.CurrentOperatorNumber := 1;\n"
        "  FP.CurrentOperatorPassword := '0000';\n"
        "  FP.KeepOpened := True;\n"
        "  FP.Connect;\n"
        "  if FP.FiscalReceiptOpen(True) then Debug.Print('opened');\n"
        "  if FP.SaleItemMoldova('Хлеб', 'а', 1.5, 2, 0) then Debug.Print('sold');\n"
        "  if FP.SaleItemMoldova('Чай', 'Б', 2.25, 1, -10) then Debug.Print('sold');\n"
        "  if not FP.SaleItemMoldova('Чай', 'Б', 2.255, 1, 0) then Debug.Print('refused');\n"
        "  if FP.FiscalReceiptTotalMoldova(10, 'P') then Debug.Print('paid');\n"
        "  if FP.FiscalReceiptClose(True) then Debug.Print('closed');\n"
        "  FP.KeepOpened := False;\n"
        "  FP.DisConnect;\n"
        "  Debug.Print('receipt ' + IntToStr(FP.GetLastReceiptNo));\n"
        "  FP.Free;\n"
        "  Close;\n"
        "end."));

    QString out, err;
    runLoader(QStringLiteral("shop.vlap"), out, err);
    // The whole list is compared, so a missing, extra or reordered line fails. A step that answers
    // False prints nothing and shows up as a gap.
    EXPECT_EQ(out.split(u'\n', Qt::SkipEmptyParts),
              QStringList({ QStringLiteral("current"), QStringLiteral("opened"), QStringLiteral("sold"), QStringLiteral("sold"),
                            QStringLiteral("refused"), QStringLiteral("paid"), QStringLiteral("closed"),
                            QStringLiteral("receipt 1") }))
        << err.toStdString();
    // The cash is 5.02 although 10 was paid: the drawer keeps the receipt's total, not the amount
    // handed over. It also shows that the refused line added nothing.
    EXPECT_EQ(printer.cash(), 300 + 202); // 2.25 less 10 %, cut to kopecks by the printer
    EXPECT_EQ(printer.receiptNumber(), 1);
}

// The log file's string list and stream members and the printer's article comparison, from
// a DelphiScript in the loader; Register puts both classes on the palette.
TEST_F(FiscalLoader, TheLogFileTakesListsAndStreamsFromScripts)
{
    // The log folder replaces %1 inside a quoted script string, so the script can hold no other
    // %1. Pos gives 0 for absent text, so the first comparison is False when the second line is
    // missing or comes before the first.
    writeScriptApplication(QStringLiteral(
        "var Log: TwLogFile; FP: TwDatecsFP3530; L: TStringList; S, Copy: TStringStream;\n"
        "begin\n"
        "  Log := TwLogFile.Create(nil);\n"
        "  Log.FileDir := '%1'; Log.FileName := 'shop'; Log.FileExt := '.log';\n"
        "  Log.LogLevel := llInfinity; Log.Active := True;\n"
        "  L := TStringList.Create; L.Add('first line'); L.Add('second line');\n"
        "  Log.AddStrings(llINFO, L);\n"
        "  S := TStringStream.Create('streamed one' + #13#10 + 'streamed two');\n"
        "  Log.AddFromStream(llINFO, S, 0);\n"
        "  Copy := TStringStream.Create('');\n"
        "  Log.SaveToStream(Copy, '');\n"
        "  Debug.Print(BoolToStr(Pos('second line', Copy.DataString) > Pos('first line', Copy.DataString), True) + ' '\n"
        "    + BoolToStr(Pos('streamed two', Copy.DataString) > 0, True));\n"
        "  FP := TwDatecsFP3530.Create(nil);\n"
        "  if not FP.CompareArticles(nil, nil) then Debug.Print('no articles');\n"
        "  Register;\n"
        "  FP.Free; Log.Free; L.Free; S.Free; Copy.Free;\n"
        "  Close;\n"
        "end.").arg(path(QStringLiteral("logs"))));
    QString out, err;
    runLoader(QStringLiteral("shop.vlap"), out, err);
    EXPECT_EQ(out.split(u'\n', Qt::SkipEmptyParts), QStringList({ QStringLiteral("True True"), QStringLiteral("no articles") }))
        << err.toStdString();
}

// The demo shop in the loader takes the printer only when its INI file lists the package.
// Its receipt is unpaid when the offscreen demonstration closes it: the question nobody can
// answer keeps the receipt, the demonstration still ends, and nothing is fiscalised.
TEST_F(FiscalLoader, TheDemoShopTakesThePrinterWhenItsIniListsThePackageAndPrintsNothingUnpaid)
{
    // Copied once for both cases, since QFile::copy does not overwrite; only the INI file changes
    // between the runs.
    ASSERT_TRUE(QFile::copy(QStringLiteral(SHOP_APPLICATION), path(QStringLiteral("shop.vlap"))));
    struct Case {
        const char* ini;
        bool printer;
    } cases[] = {
        { "", false },
        { "[Packages]\n0=Fiscal,vmi_fiscalmd.so,1\n", true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ini);
        QFile side(path(QStringLiteral("shop.ini")));
        ASSERT_TRUE(side.open(QIODevice::WriteOnly | QIODevice::Truncate));
        side.write(c.ini);
        side.close();
        QString out, err;
        runLoader(QStringLiteral("shop.vlap"), out, err, { QStringLiteral("VELMORA_DEMO_SECONDS=1") });
        const QStringList lines = out.split(u'\n', Qt::SkipEmptyParts);
        EXPECT_TRUE(lines.contains(QStringLiteral("Closing the shop: receipt total 6.40"))) << out.toStdString() << err.toStdString();
        // Checks both directions: the line must appear with the package listed and must be absent
        // without it.
        EXPECT_EQ(lines.contains(QStringLiteral("Fiscal printer on COM7")), c.printer) << out.toStdString();
        EXPECT_TRUE(lines.contains(QStringLiteral("The shop stays open"))) << out.toStdString();
        EXPECT_TRUE(err.contains(QStringLiteral("The receipt of 6.40 is not paid."))) << err.toStdString();
        EXPECT_TRUE(err.contains(QStringLiteral("velmora: the application kept its main form open; it ends here")))
            << err.toStdString();
    }
    // Both runs share one printer model, so these zeros cover the two together. The empty paper
    // adds that not even a non-fiscal line was printed.
    EXPECT_EQ(printer.receiptNumber(), 0);
    EXPECT_EQ(printer.cash(), 0);
    EXPECT_TRUE(printedPaper().isEmpty()) << printedPaper().join(u'\n').toStdString();
}

} // namespace
} // namespace vmo::fiscal

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // The item kinds are set up before any test builds an application file and released only after
    // the last one, which is why the result is held in rc instead of being returned directly.
    vmo::kx::InitKXItems();
    ::testing::InitGoogleTest(&argc, argv);
    const int rc = RUN_ALL_TESTS();
    vmo::kx::DoneKXItems();
    return rc;
}
