// The package vmi_fiscalmd as scripts meet it: its classes, constants and variable present
// after loading and gone after unloading, and a DelphiScript in the loader selling through
// the component on the printer model.
#include "framework/project/item_factory.h"
#include "framework/project/item_kinds.h"
#include "framework/testing/app_file_builder.h"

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

namespace vmo::fiscal {
namespace {

using namespace std::chrono_literals;

bool known(const char* name) { return rtti::Registry::instance().findGlobal(QString::fromLatin1(name)) != nullptr; }

Variant call(const Variant& obj, const char* name, std::vector<Variant> args = {})
{
    rtti::Dispatch* d = rtti::dispatchOf(obj);
    rtti::MemberRef ref;
    if (!d || !d->lookup(QString::fromLatin1(name), ref))
        throw rtti::Error(QStringLiteral("Unknown identifier: %1").arg(QLatin1String(name)));
    rtti::CallArgs a(args.data(), int(args.size()));
    return d->call(ref, a);
}

TEST(FiscalPackage, RegisteredAfterLoadAndGoneAfterUnload)
{
    vcl::TDCPackageLoader loader;
    loader.addTrustedFolder(QStringLiteral(FISCAL_PACKAGE_DIR));
    ASSERT_FALSE(known("TwDatecsFP3530"));
    const int index = loader.RegisterPackage(QStringLiteral("vmi_fiscalmd.bpl"), true);
    for (const char* name : { "TwDatecsFP3530", "TwLogFile", "cAlertEnabledModeON", "wDatecsFP3530", "llTRACE", "InitFPport" })
        EXPECT_TRUE(known(name)) << name;

    // TwDatecsFP3530.Create(nil) as a script does it; a new component is printer-less.
    const rtti::GlobalEntry* g = rtti::Registry::instance().findGlobal(QStringLiteral("TwDatecsFP3530"));
    ASSERT_TRUE(g && g->kind == rtti::GlobalKind::Class);
    auto cls = rtti::ClassReference::of(static_cast<const rtti::ClassInfo*>(g->info.get()));
    rtti::MemberRef create;
    ASSERT_TRUE(cls->lookup(QStringLiteral("Create"), create));
    Variant none[] = { Variant() };
    rtti::CallArgs a(none, 1);
    Variant fp = cls->call(create, a);
    EXPECT_TRUE(call(fp, "Report_X").toBool());
    EXPECT_EQ(call(fp, "GetLastReceiptNo").toInt(), 0);
    const rtti::GlobalEntry* var = rtti::Registry::instance().findGlobal(QStringLiteral("wDatecsFP3530"));
    ASSERT_TRUE(var && var->kind == rtti::GlobalKind::Variable);
    EXPECT_EQ(rtti::VarToObject(static_cast<const rtti::VarInfo*>(var->info.get())->get()), rtti::VarToObject(fp));
    call(fp, "Free");

    loader.SetPackageLoaded(index, false);
    for (const char* name : { "TwDatecsFP3530", "TwLogFile", "cAlertEnabledModeON", "wDatecsFP3530", "llTRACE" })
        EXPECT_FALSE(known(name)) << name;
}

class FiscalLoader : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        QDir().mkpath(path(QStringLiteral("install/lib/velmora/packages")));
        QDir().mkpath(path(QStringLiteral("etc")));
        QFile reg(path(QStringLiteral("etc/registry.conf")));
        ASSERT_TRUE(reg.open(QIODevice::WriteOnly));
        reg.write(QStringLiteral("[SOFTWARE\\Velmora]\nInstallDir=%1\n").arg(path(QStringLiteral("install"))).toUtf8());
        reg.close();
        ASSERT_TRUE(QFile::copy(QStringLiteral(FISCAL_PACKAGE_DIR "/vmi_fiscalmd.so"),
                                path(QStringLiteral("install/lib/velmora/packages/vmi_fiscalmd.so"))));
        std::string error;
        peer = sim::PtyPeer::open("COM7", path(QStringLiteral("dev")).toStdString(), &error);
        ASSERT_TRUE(peer) << error;
        device = std::make_unique<vsim::FiscalDevice>(printer, faults, vsim::FiscalTiming {});
        runner = std::make_unique<sim::Runner>(*peer, *device, faults, sim::RunnerOptions {});
        ASSERT_TRUE(runner->start(&error)) << error;
    }
    void TearDown() override
    {
        runner.reset();
        peer.reset();
    }
    QString path(const QString& name) const { return dir.filePath(name); }

    QTemporaryDir dir;
    vsim::FiscalPrinter printer;
    sim::FaultPlan faults;
    std::unique_ptr<vsim::FiscalDevice> device;
    std::unique_ptr<sim::PtyPeer> peer;
    std::unique_ptr<sim::Runner> runner;
};

TEST_F(FiscalLoader, ADelphiScriptSellsThroughTheComponent)
{
    QFile side(path(QStringLiteral("shop.ini")));
    ASSERT_TRUE(side.open(QIODevice::WriteOnly));
    side.write("[Packages]\n0=Fiscal,vmi_fiscalmd.so,1\n");
    side.close();
    vmo::kx::testing::AppFileBuilder app(vmo::kx::ITEMID_MAINFORM, QStringLiteral("Shop"));
    app.root().script(QStringLiteral(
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
    ASSERT_EQ(app.write(path(QStringLiteral("shop.vlap"))), S_OK);

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("VELMORA_SYSCONFDIR"), path(QStringLiteral("etc")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), path(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), path(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_STATE_HOME"), path(QStringLiteral("state")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), path(QString()));
    env.insert(QStringLiteral("VELMORA_DEVDIR"), path(QStringLiteral("dev")));
    env.insert(QStringLiteral("VELMORA_DEBUG_PRINT"), QStringLiteral("1"));
    env.remove(QStringLiteral("DISPLAY"));
    QProcess p;
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(path(QString()));
    p.start(QStringLiteral(VELMORA_LOADER), { QStringLiteral("shop.vlap") });
    ASSERT_TRUE(p.waitForStarted(5000));
    if (!p.waitForFinished(30000)) {
        p.kill();
        p.waitForFinished(5000);
        FAIL() << "the loader did not end within 30 s";
    }
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    const QString err = QString::fromUtf8(p.readAllStandardError());
    EXPECT_EQ(p.exitCode(), 0) << err.toStdString();
    EXPECT_EQ(out.split(u'\n', Qt::SkipEmptyParts),
              QStringList({ QStringLiteral("current"), QStringLiteral("opened"), QStringLiteral("sold"), QStringLiteral("sold"),
                            QStringLiteral("refused"), QStringLiteral("paid"), QStringLiteral("closed"),
                            QStringLiteral("receipt 1") }))
        << err.toStdString();
    EXPECT_EQ(printer.cash(), 300 + 202); // 2.25 less 10 %, cut to kopecks by the printer
    EXPECT_EQ(printer.receiptNumber(), 1);
}

} // namespace
} // namespace vmo::fiscal

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    vmo::kx::InitKXItems();
    ::testing::InitGoogleTest(&argc, argv);
    const int rc = RUN_ALL_TESTS();
    vmo::kx::DoneKXItems();
    return rc;
}
